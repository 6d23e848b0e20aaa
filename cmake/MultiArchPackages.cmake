# Run by CPack on the finished .debs. Marks the library's packages
# "Multi-Arch: same", a field CPack's own control file lacks, so that the
# library of several architectures installs side by side, and packs every
# package again with dpkg-deb, whose archives are reproducible: members
# in sorted order, files owned by root, and every time stamp (the ar
# members' and the files') SOURCE_DATE_EPOCH. Two builds of
# one commit give the same bytes, wherever they were built.
find_program(QPI_DPKG_DEB dpkg-deb REQUIRED)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch "${CPACK_QPI_SOURCE_DATE_EPOCH}")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND ${QPI_DPKG_DEB} -f ${deb} Package
                  OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${QPI_DPKG_DEB} -R ${deb} ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  if(package IN_LIST CPACK_QPI_MULTIARCH_SAME_PACKAGES)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: same\n"
           control "\n${control}")
    string(REGEX REPLACE "^\n" "" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
            ${QPI_DPKG_DEB} --root-owner-group -Zxz -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
