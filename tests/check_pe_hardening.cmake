cmake_minimum_required(VERSION 3.25)
# Each Windows file, as built and once stripped (as the packages ship it),
# asks the loader for ASLR and DEP: DYNAMIC_BASE with the base relocations
# that it needs to move the image, NX_COMPAT, and on x64 HIGH_ENTROPY_VA.
#   -DFILES=a.dll|b.exe -DOBJDUMP=objdump -DSTRIP=strip
string(REPLACE "|" ";" files "${FILES}")
set(bits_DYNAMIC_BASE 64)     # 0x0040
set(bits_NX_COMPAT 256)       # 0x0100
set(bits_HIGH_ENTROPY_VA 32)  # 0x0020

function(qpi_check_pe file shown)
  execute_process(COMMAND ${OBJDUMP} -p "${file}"
                  OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed")
  endif()
  if(NOT headers MATCHES "\nDllCharacteristics[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "objdump -p ${file} shows no DllCharacteristics")
  endif()
  set(value "0x${CMAKE_MATCH_1}")
  set(want DYNAMIC_BASE NX_COMPAT)
  if(headers MATCHES "file format pei-x86-64")
    list(APPEND want HIGH_ENTROPY_VA)
  endif()
  foreach(flag IN LISTS want)
    math(EXPR set "${value} & ${bits_${flag}}")
    if(NOT set)
      message(FATAL_ERROR "${shown} lacks ${flag} (DllCharacteristics ${value})")
    endif()
  endforeach()
  # Without its relocations an image cannot be moved, whatever it asks.
  if(NOT headers MATCHES "\nEntry 5 [0-9a-fA-F]+ 0*[1-9a-fA-F][0-9a-fA-F]* Base Relocation")
    message(FATAL_ERROR "${shown} has no base relocations: DYNAMIC_BASE cannot move it")
  endif()
  message(STATUS "${shown}: DllCharacteristics ${value}: ${want}, with base relocations")
endfunction()

foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  qpi_check_pe("${file}" "${name}")
  set(stripped "${CMAKE_CURRENT_BINARY_DIR}/hardening-stripped-${name}")
  execute_process(COMMAND ${STRIP} -o "${stripped}" "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${STRIP} ${file} failed")
  endif()
  qpi_check_pe("${stripped}" "${name}, stripped")
  file(REMOVE "${stripped}")
endforeach()
