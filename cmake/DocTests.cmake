# Tests of the documentation, cheap CMake scripts (included from
# tests/CMakeLists.txt):
#   public_text  the header's version is the library's, and the header,
#                QPI_GetInfo(3) and the Windows README carry the table of
#                last errors of doc/last-errors.txt (cmake/PublicText.cmake)
#   doc_links    every relative link of README.md, doc/*.md and the other
#                pages leads to a file or directory that exists, and its
#                #fragment to a heading (tests/check_links.cmake)
if(WIN32)
  set(qpi_windows_readme ${PROJECT_BINARY_DIR}/package/windows/README.txt)
else()
  set(qpi_windows_readme "")
endif()
add_test(NAME public_text
  COMMAND ${CMAKE_COMMAND} -DQPI_MODE=check
          -DQPI_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DQPI_VERSION=${PROJECT_VERSION}
          -DQPI_LIBRARY=$<TARGET_FILE:r_ediv32>
          -DQPI_MAN_PAGE=${PROJECT_BINARY_DIR}/doc/QPI_GetInfo.3
          -DQPI_WINDOWS_README=${qpi_windows_readme}
          -P ${PROJECT_SOURCE_DIR}/cmake/PublicText.cmake)
add_test(NAME doc_links
  COMMAND ${CMAKE_COMMAND} -DQPI_SOURCE_DIR=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/tests/check_links.cmake)
