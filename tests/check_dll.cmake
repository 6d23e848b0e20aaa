# Included by check_library.cmake for a DLL, with `headers` holding the
# output of objdump -p: the DLL imports system DLLs alone and exports
# QPI_GetInfo, undecorated, at ordinal 1.
set(allowed kernel32.dll user32.dll winspool.drv msvcrt.dll)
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

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)"
       _ "${headers}")
string(STRIP "${CMAKE_MATCH_1}" table)
if(NOT table MATCHES "^\\[ *0\\] QPI_GetInfo$")
  message(FATAL_ERROR "export names are '${table}', want QPI_GetInfo alone")
endif()
string(REGEX MATCH "Ordinal Base[^0-9]*([0-9]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 EQUAL 1)
  message(FATAL_ERROR "ordinal base is ${CMAKE_MATCH_1}, want 1")
endif()
message(STATUS "imports: ${found}; exports: QPI_GetInfo @1")
