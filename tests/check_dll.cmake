# Included by check_library.cmake for a DLL, with `headers` holding the
# output of objdump -p: the DLL imports KERNEL32, msvcrt and WINSPOOL alone,
# exports QPI_GetInfo, undecorated, at ordinal 1, and stays small once
# stripped. A stray piece of the C++ run-time (std::string, operator new,
# thread_local) pulls in hundreds of KB and libwinpthread-1.dll, and the
# size ceiling catches it before Wine refuses to load the DLL.
set(allowed kernel32.dll winspool.drv msvcrt.dll)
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
