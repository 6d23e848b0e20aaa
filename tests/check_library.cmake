cmake_minimum_required(VERSION 3.25)
# Checks what the built library exports (and, for a DLL, imports).
#   -DLIBRARY=path -DOBJDUMP=objdump -DNM=nm -DSTRIP=strip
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

# What the library needs at run time: the C library and its loader alone,
# never the C++ run-time or the unwinder, nor libcups; a sanitizer build
# adds its own run-time.
string(REGEX MATCHALL "NEEDED +[^\n ]+" needed_lines "${headers}")
set(needed)
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE "NEEDED +" "" lib "${line}")
  list(APPEND needed ${lib})
  if(lib MATCHES "^lib(stdc\\+\\+|gcc_s)\\.")
    message(FATAL_ERROR "${LIBRARY} needs ${lib}: the C++ run-time crept in")
  endif()
  if(lib MATCHES "^libcups")
    message(FATAL_ERROR "${LIBRARY} links ${lib}: it speaks to CUPS itself")
  endif()
  if(NOT lib MATCHES "^(libc|libdl|libpthread)\\.so\\.[0-9]+$" AND
     NOT lib MATCHES "^ld-linux[-a-z0-9_]*\\.so\\.[0-9]+$" AND
     NOT lib MATCHES "^lib(asan|ubsan|tsan)\\.so\\.[0-9]+$")
    message(FATAL_ERROR "${LIBRARY} needs ${lib}, which it has no use for")
  endif()
endforeach()
# No thread, lock or once-guard of the library's own: it may not even
# import the functions that make them.
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D --undefined-only ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[^\n]+" import_lines "${imports}")
foreach(line IN LISTS import_lines)
  if(line MATCHES " U (pthread_(create|once|mutex_[a-z_]+|cond_[a-z_]+))(@|$)")
    message(FATAL_ERROR "${LIBRARY} imports ${CMAKE_MATCH_1}: the library "
                        "starts no thread and takes no lock of its own")
  endif()
  # Nor does it load a library: what it loads may do either.
  if(line MATCHES " U (dlopen|dlmopen|dlsym|dlvsym)(@|$)")
    message(FATAL_ERROR "${LIBRARY} imports ${CMAKE_MATCH_1}: the library "
                        "loads no library")
  endif()
endforeach()
# No name of libcups in it either, nor of its functions, to be loaded by a
# way round the imports.
file(STRINGS ${LIBRARY} cups_names REGEX "libcups|cupsServer|ippReadIO|ippNew")
if(cups_names)
  message(FATAL_ERROR "${LIBRARY} holds '${cups_names}': the library "
                      "names no part of libcups")
endif()

# Full RELRO, in every build: a read-only relocation segment, and bound
# at load: DF_BIND_NOW (8) in the dynamic FLAGS or DF_1_NOW (1) in
# FLAGS_1, which objdump prints in hex.
if(NOT headers MATCHES "\n *RELRO ")
  message(FATAL_ERROR "${LIBRARY} has no RELRO segment: it is not linked with -z relro")
endif()
set(now 0)
foreach(tag FLAGS:8 FLAGS_1:1)
  string(REPLACE ":" ";" tag "${tag}")
  list(GET tag 0 name)
  list(GET tag 1 bit)
  if(headers MATCHES "\n *${name} +(0x[0-9a-fA-F]+)")
    math(EXPR set "${CMAKE_MATCH_1} & ${bit}")
    if(set)
      set(now 1)
    endif()
  endif()
endforeach()
if(NOT now)
  message(FATAL_ERROR "${LIBRARY} is not bound at load: it is not linked with -z now")
endif()

if(NOT "libc.so.6" IN_LIST needed)
  message(FATAL_ERROR "${LIBRARY} does not name libc.so.6 among '${needed}'")
endif()
message(STATUS "exports: ${exported}; SONAME libr_ediv32.so.1; needs ${needed}; full RELRO")
