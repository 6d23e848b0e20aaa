# Where `cmake --install` and the packages put things.
#
# Linux (GNUInstallDirs), in three components that are the three Debian
# packages:
#   runtime      libr-ediv32-1: the library in a directory of its own under
#                the library directory, where it looks for description
#                files, and its SONAME link in the library directory itself;
#                the example description files as documentation
#   development  libr-ediv32-dev: the header, the link the linker finds,
#                r_ediv32.pc, the CMake package and QPI_GetInfo(3)
#   tool         qpi-info: the tool and its manual pages
#
# The library's directory is shipped empty. Description files are the
# administrator's: no package ever installs, replaces or removes one.
#
# The package documentation folders (the copyright, the changelog,
# README.Debian) are Debian's: their rules are left out of a plain
# `cmake --install` (EXCLUDE_FROM_ALL) and installed only component by
# component, as CPack does. A plain install puts the licence, the README and
# the examples into the project's own documentation folder instead (the
# component "doc", which no package holds).
#
# Without the tool (QPI_BUILD_TOOLS off), the tool component is empty.
#
# Windows: one flat folder, the tool beside the DLL, with what a program
# needs to link against it and the examples in examples/; its .zip and
# .msi (cmake/WindowsPackage.cmake).
include(CMakePackageConfigHelpers)

file(GLOB QPI_INSTALL_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/descfiles/*.DAT)

# The packagers' name and address for the packages and their changelog.
set(QPI_MAINTAINER "r_ediv32 maintainers <maintainers@r-ediv32.example.org>"
    CACHE STRING "Maintainer of the packages: Name <address>")
# The fixed date of this version's changelog entry (RFC 5322).
set(QPI_RELEASE_DATE "Wed, 23 Dec 2026 12:00:00 +0000")

set(QPI_RUNTIME_PACKAGE libr-ediv32-${PROJECT_VERSION_MAJOR})
set(QPI_DEV_PACKAGE libr-ediv32-dev)
set(QPI_TOOL_PACKAGE qpi-info)

# ---- Manual pages, titled with the project version -----------------------
# Installed gzipped (gzip -9n: no name, no time stamp, the same bytes on
# every build).
set(QPI_MAN_PAGES qpi-info.1 QPI_GetInfo.3 qpi-descfile.5)
set(QPI_MAN_DIR ${PROJECT_BINARY_DIR}/doc)
# Files under /usr/share are the same in every architecture's package, so
# that the packages of several architectures install side by side: for a
# multiarch library directory the pages name it as /usr/lib/<triplet>, not
# with this build's own triplet.
function(qpi_configure_man_page page)
  if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR MATCHES
     "/${CMAKE_LIBRARY_ARCHITECTURE}$")
    string(REGEX REPLACE "/${CMAKE_LIBRARY_ARCHITECTURE}$" "/<triplet>"
           CMAKE_INSTALL_FULL_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.in ${QPI_MAN_DIR}/${page}
                 @ONLY)
endfunction()
foreach(page IN LISTS QPI_MAN_PAGES)
  qpi_configure_man_page(${page})
endforeach()
set(QPI_MAN_PAGE ${QPI_MAN_DIR}/qpi-info.1)

find_program(QPI_GZIP gzip)
function(qpi_gzip_file input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QPI_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsPackage.cmake)
else()
  set(QPI_INSTALL_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/${QPI_LIBRARY_SUBDIR})
  set(QPI_SONAME libr_ediv32.so.${PROJECT_VERSION_MAJOR})
  set(QPI_REAL_NAME libr_ediv32.so.${PROJECT_VERSION})
  install(TARGETS r_ediv32
          LIBRARY DESTINATION ${QPI_INSTALL_LIBRARY_DIR}
          COMPONENT runtime NAMELINK_SKIP)

  # The links in the library directory point at the library's file itself,
  # where it lies: the dynamic linker and the packaging tools see a library
  # in their path. The library resolves its own path through them, so a
  # program that loads libr_ediv32.so.1 still finds the description files
  # in r_ediv32/.
  set(QPI_LINK_DIR ${PROJECT_BINARY_DIR}/package/links)
  file(MAKE_DIRECTORY ${QPI_LINK_DIR})
  foreach(link ${QPI_SONAME} libr_ediv32.so)
    file(CREATE_LINK ${QPI_LIBRARY_SUBDIR}/${QPI_REAL_NAME}
         ${QPI_LINK_DIR}/${link} SYMBOLIC)
  endforeach()
  install(FILES ${QPI_LINK_DIR}/${QPI_SONAME}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  install(FILES ${QPI_LINK_DIR}/libr_ediv32.so
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

  # Each package's documentation folder is named after the package.
  set(QPI_DOC_ROOT ${CMAKE_INSTALL_DATAROOTDIR}/doc)
  set(QPI_RUNTIME_DOCDIR ${QPI_DOC_ROOT}/${QPI_RUNTIME_PACKAGE})
  install(FILES ${QPI_INSTALL_EXAMPLES}
          DESTINATION ${QPI_RUNTIME_DOCDIR}/examples COMPONENT runtime
          EXCLUDE_FROM_ALL)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT doc)
  install(FILES ${QPI_INSTALL_EXAMPLES}
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT doc)

  install(FILES include/r_ediv32.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT development)

  # pkg-config and the CMake package, both for the library in the linker's
  # path.
  set(QPI_PC_FILE ${PROJECT_BINARY_DIR}/package/r_ediv32.pc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/r_ediv32.pc.in ${QPI_PC_FILE}
                 @ONLY)
  install(FILES ${QPI_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
  set(QPI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/r_ediv32)
  configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/r_ediv32Config.cmake.in
    ${PROJECT_BINARY_DIR}/package/r_ediv32Config.cmake
    INSTALL_DESTINATION ${QPI_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
  write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/r_ediv32ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/r_ediv32Config.cmake
                ${PROJECT_BINARY_DIR}/package/r_ediv32ConfigVersion.cmake
          DESTINATION ${QPI_CMAKE_DIR} COMPONENT development)

  if(TARGET qpi-info)
    install(TARGETS qpi-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT tool)
  endif()

  # Manual pages: the call's with the header, the tool's and the file
  # format's with the tool.
  set(QPI_MAN_GZ)
  foreach(page IN LISTS QPI_MAN_PAGES)
    qpi_gzip_file(${QPI_MAN_DIR}/${page} ${QPI_MAN_DIR}/${page}.gz)
    list(APPEND QPI_MAN_GZ ${QPI_MAN_DIR}/${page}.gz)
  endforeach()
  install(FILES ${QPI_MAN_DIR}/QPI_GetInfo.3.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  if(TARGET qpi-info)
    install(FILES ${QPI_MAN_DIR}/qpi-info.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    install(FILES ${QPI_MAN_DIR}/qpi-descfile.5.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tool)
  endif()

  # Every package's folder: the copyright (machine-readable, from LICENSE)
  # and the changelog; the README with the tool, and README.Debian, where
  # an administrator's description files go, with the library.
  set(QPI_DEB_DIR ${PROJECT_BINARY_DIR}/package/debian)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE QPI_LICENSE_TEXT)
  string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" QPI_LICENSE_TEXT
         "${QPI_LICENSE_TEXT}")
  string(REGEX REPLACE "\n+$" "" QPI_LICENSE_TEXT "${QPI_LICENSE_TEXT}")
  string(REPLACE "\n\n" "\n.\n" QPI_LICENSE_TEXT "${QPI_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " QPI_LICENSE_TEXT " ${QPI_LICENSE_TEXT}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
                 ${QPI_DEB_DIR}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
                 ${QPI_DEB_DIR}/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/README.Debian.in
                 ${QPI_DEB_DIR}/README.Debian @ONLY)
  qpi_gzip_file(${QPI_DEB_DIR}/changelog ${QPI_DEB_DIR}/changelog.gz)
  # The README goes compressed, as Debian Policy 12.3 wants.
  qpi_gzip_file(${PROJECT_SOURCE_DIR}/README.md ${QPI_DEB_DIR}/README.md.gz)
  add_custom_target(qpi_compressed_docs ALL
    DEPENDS ${QPI_MAN_GZ} ${QPI_DEB_DIR}/changelog.gz
            ${QPI_DEB_DIR}/README.md.gz)
  set(QPI_COMPONENTS runtime development tool)
  set(QPI_PACKAGES ${QPI_RUNTIME_PACKAGE} ${QPI_DEV_PACKAGE} ${QPI_TOOL_PACKAGE})
  foreach(component package IN ZIP_LISTS QPI_COMPONENTS QPI_PACKAGES)
    install(FILES ${QPI_DEB_DIR}/copyright ${QPI_DEB_DIR}/changelog.gz
            DESTINATION ${QPI_DOC_ROOT}/${package} COMPONENT ${component}
            EXCLUDE_FROM_ALL)
  endforeach()
  install(FILES ${QPI_DEB_DIR}/README.Debian
          DESTINATION ${QPI_RUNTIME_DOCDIR} COMPONENT runtime EXCLUDE_FROM_ALL)
  install(FILES ${QPI_DEB_DIR}/README.md.gz
          DESTINATION ${QPI_DOC_ROOT}/${QPI_TOOL_PACKAGE}
          COMPONENT tool EXCLUDE_FROM_ALL)

  # The library's control files: its symbols and shlibs for the programs
  # built against it, and the dynamic linker's cache refreshed on install
  # and removal.
  foreach(file symbols shlibs)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${file}.in
                   ${QPI_DEB_DIR}/control/${file} @ONLY)
  endforeach()
  file(CONFIGURE OUTPUT ${QPI_DEB_DIR}/control/triggers
       CONTENT "activate-noawait ldconfig\n")
endif()

# ---- Packages: three .debs on Linux, a .zip and an .msi for Windows -----
# Only the project at the top builds packages; a project that includes this
# one keeps its own CPack set-up.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_PACKAGE_NAME r-ediv32)
set(CPACK_PACKAGE_VENDOR "r_ediv32 project")
set(CPACK_PACKAGE_CONTACT "${QPI_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # Made by the target qpi_windows_packages (cmake/WindowsPackage.cmake),
  # with fixed time stamps and order, not by CPack.
  return()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  if(TARGET qpi-info)
    list(APPEND CPACK_COMPONENTS_ALL tool)
  endif()
  # A cross build packs for the architecture it builds for.
  if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(
      COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE r-ediv32)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QPI_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Strips every ELF file of the staged packages as dh_strip does, with
  # the build's own strip.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripPackage.cmake)
  set(CPACK_QPI_STRIP ${CMAKE_STRIP})
  # The library's packages are Multi-Arch: same; CPack cannot say so, the
  # script adds the field to the finished packages. It also packs every
  # package again with dpkg-deb, whose archives are reproducible: entries
  # sorted, owned by root, their times no later than SOURCE_DATE_EPOCH.
  # That is taken from the environment when set, else from the last commit
  # at configure time, else from the changelog's date.
  set(CPACK_QPI_MULTIARCH_SAME_PACKAGES ${QPI_RUNTIME_PACKAGE} ${QPI_DEV_PACKAGE})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE CPACK_QPI_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE qpi_git_result)
  if(NOT qpi_git_result EQUAL 0 OR NOT CPACK_QPI_SOURCE_DATE_EPOCH MATCHES
     "^[0-9]+$")
    execute_process(COMMAND date -d "${QPI_RELEASE_DATE}" +%s
                    OUTPUT_VARIABLE CPACK_QPI_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(CPACK_POST_BUILD_SCRIPTS
      ${PROJECT_SOURCE_DIR}/cmake/MultiArchPackages.cmake)

  # Each package's description starts with its own summary line; no
  # CPACK_PACKAGE_DESCRIPTION_SUMMARY is set for the .debs, which CPack
  # would put before it.
  set(QPI_DEB_SUMMARY_TAIL
      "QPI_GetInfo finds the description file that names a printer's driver\n\
and packs that file's name and its four component values (Q_PRUN, Q_PENV,\n\
Q_PTMS, Q_PRCV) into the caller's buffer. On Linux the driver name comes\n\
from CUPS. Description files are the administrator's: they go into\n\
/usr/lib/<triplet>/r_ediv32/, which no package touches.")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QPI_RUNTIME_PACKAGE})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # The library opens libcups at run time (dlopen), so dpkg-shlibdeps does
  # not see it: named here.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libcups2 (>= 2.2)")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "printer description lookup library\n${QPI_DEB_SUMMARY_TAIL}\n\
\n\
This package holds the shared library.")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
      ${QPI_DEB_DIR}/control/shlibs ${QPI_DEB_DIR}/control/symbols
      ${QPI_DEB_DIR}/control/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QPI_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${QPI_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "printer description lookup library - development files\n\
${QPI_DEB_SUMMARY_TAIL}\n\
\n\
This package holds the header, the pkg-config file, the CMake package\n\
(target r_ediv32::r_ediv32) and the manual page of QPI_GetInfo.")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${QPI_TOOL_PACKAGE})
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS
      "${QPI_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOL_DESCRIPTION
      "explains what the printer description library answers\n\
qpi-info asks the r_ediv32 library for a printer's record as a program\n\
does, lists the printers CUPS knows with what the library makes of each,\n\
and checks a directory of description files line by line, naming every\n\
entry the library passes over and why.")
endif()
include(CPack)
