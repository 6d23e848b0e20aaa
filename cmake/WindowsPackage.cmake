# Windows: the tool's version resource, the install layout, and the
# packages, one .zip and one .msi for the build's architecture.
#
# The install is one flat folder: the DLL, the tool and its manual page
# (as text) beside it, what a program needs to link against the DLL (the
# header, the .def, MinGW's and Microsoft's import libraries), the Windows
# README and the licence, and the examples in examples/. The folder of the DLL is where an
# administrator puts the description files; no package holds one there.
#
# The packages (target qpi_windows_packages, cross builds on a Unix host):
# both are made from one staged install, with every time stamp taken from
# the build's date (QPI_SOURCE_DATE_EPOCH, cmake/Release.cmake) and
# every name in a fixed order, so that two builds of one commit give the
# same bytes.
target_sources(qpi-info PRIVATE ${PROJECT_BINARY_DIR}/res/qpi-info.rc)
# qpi-info links the C++ run-time statically (-static: Windows has none to
# share); most of its size is that run-time's locale and stream code. Its
# own code is optimised for size in a release build, which saves a tenth.
foreach(target qpi-info qpi_tool)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
endforeach()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QPI_WINDOWS_ARCH x86)
  set(QPI_WINDOWS_BITS 32)
  set(QPI_LINK_DEF ${QPI_LINK_DEF_X86})
  set(QPI_LLVM_MACHINE i386)
else()
  set(QPI_WINDOWS_ARCH x64)
  set(QPI_WINDOWS_BITS 64)
  set(QPI_LINK_DEF ${QPI_LINK_DEF_X64})
  set(QPI_LLVM_MACHINE i386:x86-64)
endif()

install(TARGETS r_ediv32 RUNTIME DESTINATION . COMPONENT runtime)
install(TARGETS qpi-info RUNTIME DESTINATION . COMPONENT tool)
install(FILES include/r_ediv32.h ${QPI_LINK_DEF} DESTINATION .
        COMPONENT development)

# The import libraries, both made from the .def for linking: with -k the
# __stdcall symbol of a 32-bit caller (QPI_GetInfo@24) imports the plain
# name the DLL exports. The one the DLL's own link leaves names the plain
# symbol, which a caller of the __stdcall function never references.
set(QPI_IMPORT_LIBRARIES)
if(MINGW)
  find_program(QPI_DLLTOOL NAMES ${QPI_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
  set(QPI_MINGW_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/package/libR_EDIV32.dll.a)
  # dlltool names the library's symbols after the output path it is
  # given: a bare file name keeps the build's folder out of them.
  add_custom_command(OUTPUT ${QPI_MINGW_IMPORT_LIBRARY}
    COMMAND ${QPI_DLLTOOL} -k -d ${QPI_LINK_DEF} -l libR_EDIV32.dll.a
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/package
    DEPENDS ${QPI_LINK_DEF}
    VERBATIM)
  list(APPEND QPI_IMPORT_LIBRARIES ${QPI_MINGW_IMPORT_LIBRARY})
  # Microsoft's format, for link.exe and lld-link, which refuse MinGW's
  # (LLVM's dlltool, from the package group of scripts/install-deps.sh).
  find_program(QPI_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(QPI_LLVM_DLLTOOL)
    set(QPI_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/package/R_EDIV32.lib)
    add_custom_command(OUTPUT ${QPI_MSVC_IMPORT_LIBRARY}
      COMMAND ${QPI_LLVM_DLLTOOL} -k -m ${QPI_LLVM_MACHINE} -d ${QPI_LINK_DEF}
              -l ${QPI_MSVC_IMPORT_LIBRARY}
      DEPENDS ${QPI_LINK_DEF}
      VERBATIM)
    list(APPEND QPI_IMPORT_LIBRARIES ${QPI_MSVC_IMPORT_LIBRARY})
  else()
    message(STATUS "No llvm-dlltool: R_EDIV32.lib is not made")
  endif()
  add_custom_target(qpi_import_libraries ALL DEPENDS ${QPI_IMPORT_LIBRARIES})
  install(FILES ${QPI_IMPORT_LIBRARIES} DESTINATION . COMPONENT development)
else()
  # Microsoft's linker writes R_EDIV32.lib beside the DLL itself.
  install(TARGETS r_ediv32 ARCHIVE DESTINATION . COMPONENT development)
endif()

# The Windows README and the licence as Windows text files (CR LF).
set(QPI_WINDOWS_DOCS ${PROJECT_BINARY_DIR}/package/windows)
configure_file(${PROJECT_SOURCE_DIR}/doc/windows/README.txt.in
               ${QPI_WINDOWS_DOCS}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${QPI_WINDOWS_DOCS}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${QPI_WINDOWS_DOCS}/README.txt ${QPI_WINDOWS_DOCS}/LICENSE.txt
        DESTINATION . COMPONENT runtime)

# qpi-info's reference beside it: its manual page rendered as a Windows
# text file, qpi-info.txt. The page names the Linux package's paths as
# Linux's, whatever this build's own install folders are.
function(qpi_windows_manual)
  find_program(QPI_GROFF groff)
  if(NOT QPI_GROFF)
    message(STATUS "No groff: qpi-info.txt, the tool's manual page, is not made")
    return()
  endif()
  set(CMAKE_INSTALL_FULL_LIBDIR /usr/lib/<triplet>)
  configure_file(${PROJECT_SOURCE_DIR}/doc/qpi-info.1.in
                 ${QPI_WINDOWS_DOCS}/qpi-info.1 @ONLY)
  set(text ${QPI_WINDOWS_DOCS}/qpi-info.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${QPI_GROFF}
            -DPAGE=${QPI_WINDOWS_DOCS}/qpi-info.1 -DOUTPUT=${text}
            -P ${PROJECT_SOURCE_DIR}/packaging/windows/manual.cmake
    DEPENDS ${QPI_WINDOWS_DOCS}/qpi-info.1
            ${PROJECT_SOURCE_DIR}/packaging/windows/manual.cmake
    VERBATIM)
  add_custom_target(qpi_windows_manual ALL DEPENDS ${text})
  install(FILES ${text} DESTINATION . COMPONENT tool)
endfunction()
qpi_windows_manual()
install(FILES ${QPI_INSTALL_EXAMPLES} DESTINATION examples COMPONENT runtime)

if(NOT MINGW OR NOT CMAKE_HOST_UNIX OR NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

# ---- The .zip and the .msi ------------------------------------------------
find_program(QPI_WIXL wixl)
find_program(QPI_ZIP zip)
find_package(Python3 COMPONENTS Interpreter)
if(NOT QPI_WIXL OR NOT QPI_ZIP OR NOT Python3_FOUND OR NOT QPI_LLVM_DLLTOOL
   OR NOT QPI_GROFF)
  message(STATUS "Windows packages: need wixl, zip, python3, llvm-dlltool "
                 "and groff (scripts/install-deps.sh package); not made")
  return()
endif()

set(QPI_PACKAGE_NAME r-ediv32-${PROJECT_VERSION}-${QPI_WINDOWS_ARCH})
set(QPI_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
set(QPI_STAGE_DIR ${QPI_PACKAGE_DIR}/stage)

# The installer's identities. The upgrade code names the product line of
# one architecture and never changes; the product code is new with each
# version, so that a newer package replaces an older one (a major
# upgrade); each component keeps its GUID for good. All are name-based
# UUIDs, the same in every build.
set(QPI_UUID_NAMESPACE 6f1c2b7e-3d0a-4e59-9b1c-2a7d4e8f0c11)
function(qpi_uuid out name)
  string(UUID uuid NAMESPACE ${QPI_UUID_NAMESPACE} NAME "${name}" TYPE SHA1
         UPPER)
  set(${out} ${uuid} PARENT_SCOPE)
endfunction()
qpi_uuid(QPI_MSI_UPGRADE_CODE "upgrade-${QPI_WINDOWS_ARCH}")
qpi_uuid(QPI_MSI_PRODUCT_CODE "product-${PROJECT_VERSION}-${QPI_WINDOWS_ARCH}")
qpi_uuid(QPI_MSI_PACKAGE_CODE
         "package-${PROJECT_VERSION}-${QPI_WINDOWS_ARCH}-${QPI_SOURCE_DATE_EPOCH}")

# The files of the installed folder and of its examples/, as staged.
set(QPI_MSI_FILES R_EDIV32.DLL qpi-info.exe qpi-info.txt r_ediv32.h
    R_EDIV32.def R_EDIV32.lib libR_EDIV32.dll.a README.txt LICENSE.txt)
set(QPI_MSI_EXAMPLES)
foreach(example IN LISTS QPI_INSTALL_EXAMPLES)
  get_filename_component(name ${example} NAME)
  list(APPEND QPI_MSI_EXAMPLES ${name})
endforeach()
list(SORT QPI_MSI_EXAMPLES)

if(QPI_WINDOWS_ARCH STREQUAL x64)
  set(QPI_MSI_WIN64 yes)
  set(QPI_MSI_PROGRAM_FILES ProgramFiles64Folder)
else()
  set(QPI_MSI_WIN64 no)
  set(QPI_MSI_PROGRAM_FILES ProgramFilesFolder)
endif()
# One component per file, each file its key path.
function(qpi_msi_components out folder)
  set(text "")
  set(refs "")
  foreach(file IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${folder}_${file}" id)
    qpi_uuid(guid "component-${QPI_WINDOWS_ARCH}-${folder}/${file}")
    string(APPEND text
      "          <Component Id=\"c_${id}\" Guid=\"${guid}\" Win64=\"${QPI_MSI_WIN64}\">\n"
      "            <File Id=\"f_${id}\" Name=\"${file}\" KeyPath=\"yes\"\n"
      "                  Source=\"$(var.StageDir)/${folder}${file}\"/>\n"
      "          </Component>\n")
    string(APPEND refs "      <ComponentRef Id=\"c_${id}\"/>\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
  set(${out}_REFS "${refs}" PARENT_SCOPE)
endfunction()
qpi_msi_components(QPI_MSI_MAIN_COMPONENTS "" ${QPI_MSI_FILES})
qpi_msi_components(QPI_MSI_EXAMPLE_COMPONENTS "examples/" ${QPI_MSI_EXAMPLES})
set(QPI_MSI_SOURCE ${QPI_PACKAGE_DIR}/r_ediv32.wxs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/r_ediv32.wxs.in
               ${QPI_MSI_SOURCE} @ONLY)

set(QPI_ZIP_FILE ${QPI_PACKAGE_DIR}/${QPI_PACKAGE_NAME}.zip)
set(QPI_MSI_FILE ${QPI_PACKAGE_DIR}/${QPI_PACKAGE_NAME}.msi)
# The files whose File table entry carries the version of their resource.
string(MAKE_C_IDENTIFIER "_R_EDIV32.DLL" qpi_dll_id)
string(MAKE_C_IDENTIFIER "_qpi-info.exe" qpi_tool_id)
set(QPI_MSI_VERSIONED "f_${qpi_dll_id}=R_EDIV32.DLL,f_${qpi_tool_id}=qpi-info.exe")
find_program(QPI_MSIBUILD msibuild REQUIRED)
add_custom_target(qpi_windows_packages
  COMMAND ${CMAKE_COMMAND}
          -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DSTAGE_DIR=${QPI_STAGE_DIR}
          -DPACKAGE_NAME=${QPI_PACKAGE_NAME}
          -DZIP_FILE=${QPI_ZIP_FILE}
          -DZIP=${QPI_ZIP}
          -DEPOCH=${QPI_SOURCE_DATE_EPOCH}
          -P ${PROJECT_SOURCE_DIR}/packaging/windows/stage.cmake
  COMMAND ${CMAKE_COMMAND}
          -DWIXL=${QPI_WIXL} -DMSIBUILD=${QPI_MSIBUILD}
          -DPYTHON=${Python3_EXECUTABLE}
          -DSCRIPTS=${PROJECT_SOURCE_DIR}/packaging/windows
          -DWXS=${QPI_MSI_SOURCE} -DSTAGE=stage/${QPI_PACKAGE_NAME}
          -DMSI=${QPI_MSI_FILE} -DARCH=${QPI_WINDOWS_ARCH}
          -DVERSION=${PROJECT_VERSION} -DPRODUCT_CODE=${QPI_MSI_PRODUCT_CODE}
          -DPACKAGE_CODE=${QPI_MSI_PACKAGE_CODE}
          -DEPOCH=${QPI_SOURCE_DATE_EPOCH}
          -DICON=${PROJECT_SOURCE_DIR}/res/r_ediv32.ico
          -DVERSIONED=${QPI_MSI_VERSIONED}
          -P ${PROJECT_SOURCE_DIR}/packaging/windows/msi.cmake
  WORKING_DIRECTORY ${QPI_PACKAGE_DIR}
  BYPRODUCTS ${QPI_ZIP_FILE} ${QPI_MSI_FILE}
  COMMENT "Windows packages: ${QPI_PACKAGE_NAME}.zip and .msi"
  VERBATIM)
add_dependencies(qpi_windows_packages r_ediv32 qpi-info qpi_import_libraries
                 qpi_windows_manual)
