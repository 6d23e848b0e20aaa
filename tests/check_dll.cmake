# Included by check_library.cmake for a DLL, with `headers` holding the
# output of objdump -p: the DLL imports only the system DLLs that
# res/dll-imports.txt allows, exports the names of res/exports.txt,
# undecorated, at their ordinals, and stays small once stripped. A stray
# piece of the C++ run-time (std::string, operator new, thread_local) pulls
# in hundreds of KB and libwinpthread-1.dll, and the size ceiling catches
# it before Wine refuses to load the DLL.
set(res ${CMAKE_CURRENT_LIST_DIR}/../res)
file(STRINGS ${res}/dll-imports.txt allowed REGEX "^[^#]")
list(TRANSFORM allowed TOLOWER)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
set(found)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND found ${dll})
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, not a system DLL")
  endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST found)
  message(FATAL_ERROR "no imports found in ${LIBRARY}")
endif()

# The export table's names as objdump lists them ("[index] name"): the
# names of the list, undecorated, and nothing else; the ordinal base is
# the list's lowest ordinal (dll_tests looks each ordinal up).
file(STRINGS ${res}/exports.txt exports REGEX "^[^#]")
set(want)
set(lowest)
foreach(line IN LISTS exports)
  string(REGEX MATCH "^([^ ]+) +([0-9]+)" _ "${line}")
  list(APPEND want ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if("${lowest}" STREQUAL "" OR ordinal LESS lowest)
    set(lowest ${ordinal})
  endif()
endforeach()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)"
       _ "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
list(TRANSFORM rows REPLACE "^\\[ *[0-9]+\\] +" "")
list(TRANSFORM rows STRIP)
list(SORT rows)
list(SORT want)
if(NOT rows STREQUAL want)
  message(FATAL_ERROR "export names are '${rows}', want '${want}'")
endif()
string(REGEX MATCH "Ordinal Base[^0-9]*([0-9]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 EQUAL lowest)
  message(FATAL_ERROR "ordinal base is ${CMAKE_MATCH_1}, want ${lowest}")
endif()
message(STATUS "imports: ${found}; exports: ${rows} from ordinal ${lowest}")

# The ceiling is for the stripped file; the x86-64 DLL's code is larger.
if(headers MATCHES "file format pei-i386")
  set(ceiling 49152) # 48 KiB
else()
  set(ceiling 65536) # 64 KiB
endif()
get_filename_component(name "${LIBRARY}" NAME)
set(stripped "${CMAKE_CURRENT_BINARY_DIR}/stripped-${name}")
execute_process(COMMAND ${STRIP} -o "${stripped}" "${LIBRARY}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} ${LIBRARY} failed")
endif()
file(SIZE "${stripped}" size)
file(REMOVE "${stripped}")
if(size GREATER ceiling)
  message(FATAL_ERROR
          "stripped ${name} is ${size} bytes, over its ceiling of ${ceiling}")
endif()
message(STATUS "stripped ${name}: ${size} bytes (ceiling ${ceiling})")
