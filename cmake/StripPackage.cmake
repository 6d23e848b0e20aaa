# Run by CPack on the staged files before it packs them: strips every ELF
# file as Debian's dh_strip does, the symbols not needed for linking and
# the .comment and .note sections, which only name the tools that built it.
# The build's own strip (CPACK_QPI_STRIP), for a cross build's files.
if(CPACK_QPI_STRIP)
  set(QPI_STRIP ${CPACK_QPI_STRIP})
else()
  find_program(QPI_STRIP NAMES strip REQUIRED)
endif()
find_program(QPI_FILE NAMES file REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  execute_process(COMMAND ${QPI_FILE} -b "${path}"
                  OUTPUT_VARIABLE type COMMAND_ERROR_IS_FATAL ANY)
  if(type MATCHES "^ELF")
    execute_process(
      COMMAND ${QPI_STRIP} --remove-section=.comment --remove-section=.note
              --strip-unneeded "${path}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
