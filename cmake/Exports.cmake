# The export list, res/exports.txt, in every form the build and the
# packages need. Each line there is "NAME ORDINAL STDCALL-BYTES SINCE".
#
#   QPI_EXPORT_MAP       the ELF version script (the names global, the rest
#                        local)
#   QPI_DLL_DEF          the .def the DLL is linked with: the plain names at
#                        their ordinals
#   QPI_LINK_DEF_X86     the .def for linking a 32-bit program: the
#                        __stdcall names (NAME@BYTES), from which an import
#                        library imports the plain names (lib /def, or
#                        dlltool -k)
#   QPI_LINK_DEF_X64     the .def for linking a 64-bit program: the plain
#                        names, x64 having one calling convention
#
# debian/libr-ediv32-1.symbols lists the same names, each with its SINCE;
# the package build fails when the library exports other ones, and the
# package checks hold the file to this list.
set(QPI_EXPORT_LIST ${PROJECT_SOURCE_DIR}/res/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${QPI_EXPORT_LIST})
file(STRINGS ${QPI_EXPORT_LIST} qpi_export_lines REGEX "^[^#]")

set(map_names "")
set(dll_lines "")
set(x86_lines "")
set(x64_lines "")
set(QPI_EXPORT_NAMES "")
foreach(line IN LISTS qpi_export_lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) +([0-9]+) +([0-9]+) +([0-9.]+)$")
    message(FATAL_ERROR "res/exports.txt: cannot read the line '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  set(bytes ${CMAKE_MATCH_3})
  set(since ${CMAKE_MATCH_4})
  list(APPEND QPI_EXPORT_NAMES ${name})
  string(APPEND map_names "    ${name};\n")
  string(APPEND dll_lines "    ${name} @${ordinal}\n")
  string(APPEND x86_lines "    ${name}@${bytes} @${ordinal}\n")
  string(APPEND x64_lines "    ${name} @${ordinal}\n")
endforeach()
if(QPI_EXPORT_NAMES STREQUAL "")
  message(FATAL_ERROR "res/exports.txt names no export")
endif()

set(QPI_EXPORT_DIR ${PROJECT_BINARY_DIR}/res)
set(QPI_EXPORT_MAP ${QPI_EXPORT_DIR}/r_ediv32.map)
set(QPI_DLL_DEF ${QPI_EXPORT_DIR}/R_EDIV32.def)
set(QPI_LINK_DEF_X86 ${QPI_EXPORT_DIR}/link-x86/R_EDIV32.def)
set(QPI_LINK_DEF_X64 ${QPI_EXPORT_DIR}/link-x64/R_EDIV32.def)
# file(CONFIGURE) writes only when the text changes, so nothing relinks
# for a configure run alone.
file(CONFIGURE OUTPUT ${QPI_EXPORT_MAP} CONTENT
"/* Symbols exported by libr_ediv32.so (written from res/exports.txt). */
{
  global:
${map_names}  local:
    *;
};
" @ONLY)
file(CONFIGURE OUTPUT ${QPI_DLL_DEF} CONTENT
"; Exports of R_EDIV32.DLL under their plain names, at fixed ordinals.
LIBRARY R_EDIV32.DLL
EXPORTS
${dll_lines}" @ONLY)
file(CONFIGURE OUTPUT ${QPI_LINK_DEF_X86} CONTENT
"; Exports of the 32-bit (x86) R_EDIV32.DLL, for linking a program against
; it. The names are the __stdcall symbols a 32-bit program's objects
; reference; an import library made from this file imports the plain names
; the DLL exports:
;   lib /def:R_EDIV32.def /machine:x86 /out:R_EDIV32.lib
;   llvm-dlltool -k -m i386 -d R_EDIV32.def -l R_EDIV32.lib
LIBRARY R_EDIV32.DLL
EXPORTS
${x86_lines}" @ONLY)
file(CONFIGURE OUTPUT ${QPI_LINK_DEF_X64} CONTENT
"; Exports of the 64-bit (x64) R_EDIV32.DLL, for linking a program against
; it. x64 has one calling convention and no decorated names:
;   lib /def:R_EDIV32.def /machine:x64 /out:R_EDIV32.lib
;   llvm-dlltool -m i386:x86-64 -d R_EDIV32.def -l R_EDIV32.lib
LIBRARY R_EDIV32.DLL
EXPORTS
${x64_lines}" @ONLY)
