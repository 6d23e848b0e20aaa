# Where `cmake --install` and the packages put things.
#
# Linux (GNUInstallDirs): the library in a directory of its own under the
# library directory, with the description files beside it, where it looks
# for them; links to it in the library directory itself, so that programs
# load it by its SONAME; the header, qpi-info and its manual page in the
# usual places.
#
# Windows: one flat folder, the tool beside the DLL beside its files.
file(GLOB QPI_INSTALL_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/descfiles/*.DAT)

if(WIN32)
  install(TARGETS r_ediv32 RUNTIME DESTINATION .)
  install(TARGETS qpi-info RUNTIME DESTINATION .)
  install(FILES include/r_ediv32.h ${QPI_INSTALL_EXAMPLES} README.md
          DESTINATION .)
else()
  set(QPI_INSTALL_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/${QPI_LIBRARY_SUBDIR})
  install(TARGETS r_ediv32 LIBRARY DESTINATION ${QPI_INSTALL_LIBRARY_DIR})
  install(FILES ${QPI_INSTALL_EXAMPLES} DESTINATION ${QPI_INSTALL_LIBRARY_DIR})
  # The library resolves its own path through links, so a program that
  # loads libr_ediv32.so.1 from the library directory still finds the
  # description files in r_ediv32/.
  set(QPI_SONAME libr_ediv32.so.${PROJECT_VERSION_MAJOR})
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
    foreach(link ${QPI_SONAME} libr_ediv32.so)
      message(STATUS \"Installing: \${dir}/\${link}\")
      file(CREATE_LINK ${QPI_LIBRARY_SUBDIR}/${QPI_SONAME} \${dir}/\${link}
           SYMBOLIC)
    endforeach()")
  install(TARGETS qpi-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES include/r_ediv32.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${QPI_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# ---- Packages: a .deb on Linux, a .zip for Windows -----------------------
set(CPACK_PACKAGE_NAME r-ediv32)
set(CPACK_PACKAGE_VENDOR "r_ediv32 project")
set(CPACK_PACKAGE_CONTACT "r_ediv32 project <r_ediv32@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Printer description lookup library (QPI_GetInfo) and qpi-info")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The library opens libcups at run time (dlopen), so dpkg-shlibdeps does
  # not see it: named here.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2 (>= 2.2)")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "QPI_GetInfo finds the description file beside the library that names a\n\
printer's driver and packs its component values into the caller's buffer.\n\
qpi-info explains what the library answers and why.")
endif()
include(CPack)
