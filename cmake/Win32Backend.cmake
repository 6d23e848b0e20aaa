# How R_EDIV32.DLL is built around the Windows backend: its version
# resource and its link. The backend's sources are listed with the POSIX
# backend's, in the top-level CMakeLists.txt.
enable_language(RC)

# The version resource carries the project's version: numerically as
# major, minor, patch, tweak, and as the string "major.mm", the minor
# version in two digits (1.0.0 is "1.00").
if(PROJECT_VERSION_MINOR GREATER 99)
  message(FATAL_ERROR "The version resource shows the minor version in two "
                      "digits; ${PROJECT_VERSION_MINOR} does not fit")
endif()
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND QPI_RC_VERSION_PARTS ${number})
endforeach()
list(JOIN QPI_RC_VERSION_PARTS ", " QPI_RC_VERSION)
set(QPI_RC_MINOR ${PROJECT_VERSION_MINOR})
if(QPI_RC_MINOR LESS 10)
  set(QPI_RC_MINOR 0${QPI_RC_MINOR})
endif()
set(QPI_RC_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${QPI_RC_MINOR}")

# The build's date, for the copyright year and the packages' time stamps:
# SOURCE_DATE_EPOCH when the environment sets it, else the time of the
# last commit, so that two builds of one commit agree wherever and
# whenever they run. string(TIMESTAMP) reads the same variable.
set(QPI_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(QPI_SOURCE_DATE_EPOCH STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE QPI_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT QPI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP QPI_SOURCE_DATE_EPOCH "%s" UTC)
  message(STATUS "No commit to date the build by: it takes today's date; "
                 "set SOURCE_DATE_EPOCH for a build that can be repeated")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${QPI_SOURCE_DATE_EPOCH})
string(TIMESTAMP QPI_BUILD_YEAR "%Y" UTC)

# One template for the version resource of every Windows file.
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
