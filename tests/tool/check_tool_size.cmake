cmake_minimum_required(VERSION 3.25)
# The Windows qpi-info.exe, stripped, stays within 500,000 bytes: it writes
# through stdio, and neither iostreams nor std::filesystem may creep back in.
#   -DTOOL=path -DSTRIP=strip
get_filename_component(name "${TOOL}" NAME)
set(stripped "${CMAKE_CURRENT_BINARY_DIR}/stripped-${name}")
execute_process(COMMAND ${STRIP} -o "${stripped}" "${TOOL}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} ${TOOL} failed")
endif()
file(SIZE "${stripped}" size)
file(REMOVE "${stripped}")
set(ceiling 500000)
if(size GREATER ceiling)
  message(FATAL_ERROR
          "stripped ${name} is ${size} bytes, over its ceiling of ${ceiling}")
endif()
message(STATUS "stripped ${name}: ${size} bytes (ceiling ${ceiling})")
