# Run by CPack on the finished .debs: marks the library's packages
# "Multi-Arch: same", a field CPack's own control file lacks, so that the
# library of several architectures installs side by side. Each package is
# unpacked with dpkg-deb, given the field after its Architecture, and
# packed again, its files owned by root as before.
find_program(QPI_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND ${QPI_DPKG_DEB} -f ${deb} Package
                  OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT package IN_LIST CPACK_QPI_MULTIARCH_SAME_PACKAGES)
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${QPI_DPKG_DEB} -R ${deb} ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: same\n"
         control "\n${control}")
  string(REGEX REPLACE "^\n" "" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(
    COMMAND ${QPI_DPKG_DEB} --root-owner-group -Zxz -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
