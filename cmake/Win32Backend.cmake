# The Windows backend of the platform layer, and how the DLL is linked.
enable_language(RC)

set(QPI_PLATFORM_SOURCES
  src/platform/win32/find.cpp
  src/platform/win32/memory.cpp
  src/platform/win32/module.cpp
  src/platform/win32/printer.cpp
  src/platform/win32/profile.cpp
  src/platform/win32/textfile.cpp)
set(QPI_ENTRY_SOURCES src/platform/win32/entry.cpp)
set(QPI_PLATFORM_LIBS winspool)

# R_EDIV32.DLL: the export definition, the version resource, and no
# run-time DLL beyond the system's.
function(qpi_configure_dll target)
  target_sources(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/res/R_EDIV32.def
    ${PROJECT_SOURCE_DIR}/res/r_ediv32.rc)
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
