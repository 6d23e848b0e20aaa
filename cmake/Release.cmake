# The release's version and date, worked out once for the whole build.
#
#   PROJECT_VERSION        from project(), the version's only home
#   QPI_SOURCE_DATE_EPOCH  the build's date, in seconds: SOURCE_DATE_EPOCH
#                          when the environment sets it (dpkg-buildpackage
#                          sets it from debian/changelog), else the time of
#                          the last commit, else, in a release tarball
#                          without git, the date of NEWS's newest release
#                          (at noon UTC); so two builds of one commit or of
#                          one tarball agree wherever and whenever they run
#   QPI_BUILD_YEAR         that date's year (UTC), for copyright lines
#   QPI_RC_VERSION         the version resource's numbers, "1, 0, 0, 0"
#   QPI_RC_VERSION_STRING  its text: major.mm, the minor version in two
#                          digits ("1.00")
#
# The scripts ask the build for the version and the date instead of
# working them out again: <build>/release.env holds both as shell
# assignments (QPI_VERSION=..., QPI_SOURCE_DATE_EPOCH=...).

set(QPI_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(QPI_SOURCE_DATE_EPOCH STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE QPI_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT QPI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  # NEWS starts with the newest release: "r_ediv32 VERSION (YYYY-MM-DD)".
  file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS qpi_news REGEX "^r_ediv32 " LIMIT_COUNT 1)
  if(qpi_news MATCHES "^r_ediv32 [0-9.]+ \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_1} 12:00:00" +%s
                    OUTPUT_VARIABLE QPI_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT QPI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP QPI_SOURCE_DATE_EPOCH "%s" UTC)
  message(STATUS "No commit or NEWS to date the build by: it takes "
                 "today's date; set SOURCE_DATE_EPOCH for a build that can "
                 "be repeated")
endif()
# string(TIMESTAMP) reads the same variable.
set(ENV{SOURCE_DATE_EPOCH} ${QPI_SOURCE_DATE_EPOCH})
string(TIMESTAMP QPI_BUILD_YEAR "%Y" UTC)

# The version resource's forms of the version.
if(PROJECT_VERSION_MINOR GREATER 99)
  message(FATAL_ERROR "The version resource shows the minor version in two "
                      "digits; ${PROJECT_VERSION_MINOR} does not fit")
endif()
set(QPI_RC_VERSION_PARTS)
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

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release.env CONTENT
"QPI_VERSION=${PROJECT_VERSION}
QPI_SOURCE_DATE_EPOCH=${QPI_SOURCE_DATE_EPOCH}
")
