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
# The packages are built by debian/ (dpkg-buildpackage), from a plain
# install: the package documentation folders (the copyright, the
# changelog, README.Debian, the examples) are debhelper's. A plain install
# puts the licence, the README and the examples into the project's own
# documentation folder (the component "doc", which no package holds:
# debian/not-installed).
#
# Without the tool (QPI_BUILD_TOOLS off), the tool component is empty.
#
# Windows: one flat folder, the tool beside the DLL, with what a program
# needs to link against it and the examples in examples/; its .zip and
# .msi (cmake/WindowsPackage.cmake).
include(CMakePackageConfigHelpers)

file(GLOB QPI_INSTALL_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/descfiles/*.DAT)

# ---- Manual pages, titled with the project version -----------------------
# Installed gzipped (gzip -9n: no name, no time stamp, the same bytes on
# every build).
set(QPI_MAN_PAGES qpi-info.1 QPI_GetInfo.3 qpi-descfile.5)
set(QPI_MAN_DIR ${PROJECT_BINARY_DIR}/doc)
# Files under /usr/share are the same in every architecture's package, so
# that the packages of several architectures install side by side: for a
# multiarch library directory the pages name it as /usr/lib/<triplet>, not
# with this build's own triplet.
# (A multiarch directory is lib/ and a triplet such as x86_64-linux-gnu,
# as debhelper and GNUInstallDirs give it; a cross build's compiler does
# not always tell CMake its triplet.)
function(qpi_configure_man_page page)
  if(CMAKE_INSTALL_LIBDIR MATCHES "^(.*/)?lib/[^/]+-[^/]+-[^/]+$")
    string(REGEX REPLACE "/[^/]+$" "/<triplet>"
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
  add_custom_target(qpi_compressed_docs ALL DEPENDS ${QPI_MAN_GZ})
  install(FILES ${QPI_MAN_DIR}/QPI_GetInfo.3.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  if(TARGET qpi-info)
    install(FILES ${QPI_MAN_DIR}/qpi-info.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    install(FILES ${QPI_MAN_DIR}/qpi-descfile.5.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tool)
  endif()
endif()
