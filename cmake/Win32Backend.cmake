# How R_EDIV32.DLL is built around the Windows backend: its version
# resource and its link. The backend's sources are listed with the POSIX
# backend's, in the top-level CMakeLists.txt.
enable_language(RC)

# One template for the version resource of every Windows file; the
# version's forms and the year come from cmake/Release.cmake.
function(qpi_version_resource output file_name internal_name file_type
         description)
  set(QPI_RC_FILE_NAME ${file_name})
  set(QPI_RC_INTERNAL_NAME ${internal_name})
  set(QPI_RC_FILETYPE ${file_type})
  set(QPI_RC_DESCRIPTION ${description})
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${output} @ONLY)
endfunction()
qpi_version_resource(${PROJECT_BINARY_DIR}/res/r_ediv32.rc R_EDIV32.DLL
                     R_EDIV32 VFT_DLL "Printer description lookup")
qpi_version_resource(${PROJECT_BINARY_DIR}/res/qpi-info.rc qpi-info.exe
                     qpi-info VFT_APP
                     "What the printer description lookup answers, and why")

# R_EDIV32.DLL: the export definition, the version resource, and no
# run-time DLL beyond the system's.
function(qpi_configure_dll target)
  target_sources(${target} PRIVATE
    ${QPI_DLL_DEF}
    ${PROJECT_BINARY_DIR}/res/r_ediv32.rc)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME R_EDIV32
    SUFFIX .DLL)
  if(MINGW)
    # The .def names the plain QPI_GetInfo; on 32-bit x86 the object holds
    # the decorated QPI_GetInfo@24, which the fix-up links it to.
    target_link_options(${target} PRIVATE
      -static-libgcc -static-libstdc++
      "LINKER:--enable-stdcall-fixup"
      "LINKER:--no-undefined")
  endif()
endfunction()
