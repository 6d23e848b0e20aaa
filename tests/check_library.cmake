cmake_minimum_required(VERSION 3.25)
# Checks what the built library exports (and, for a DLL, imports).
#   -DLIBRARY=path -DOBJDUMP=objdump -DNM=nm [-DALLOWED_IMPORTS=a;b]
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p ${LIBRARY} failed")
endif()

if(LIBRARY MATCHES "\\.[dD][lL][lL]$")
  include(${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)
  return()
endif()

# ELF: SONAME, and QPI_GetInfo as the only defined dynamic symbol.
string(REGEX MATCH "SONAME +([^\n ]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "libr_ediv32.so.1")
  message(FATAL_ERROR "SONAME is '${CMAKE_MATCH_1}', want libr_ediv32.so.1")
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT exported STREQUAL "T QPI_GetInfo")
  message(FATAL_ERROR "exports are '${exported}', want 'T QPI_GetInfo' alone")
endif()
message(STATUS "exports: ${exported}; SONAME libr_ediv32.so.1")
