# Stages the Windows install and packs it into the .zip, so that two builds
# of one commit give the same bytes, whoever builds them: every folder
# 0755 and every file 0644 whatever the builder's umask, every file and
# folder with the build's date, the entries in byte order, without folder
# entries or the extra fields that carry owners and times, and with the
# times in UTC.
#
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DPACKAGE_NAME=... -DZIP_FILE=...
#         -DZIP=zip -DEPOCH=seconds -P stage.cmake
foreach(var BUILD_DIR STAGE_DIR PACKAGE_NAME ZIP_FILE ZIP EPOCH)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "stage.cmake: -D${var}= is missing")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${STAGE_DIR}/${PACKAGE_NAME} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(CHMOD_RECURSE ${STAGE_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${STAGE_DIR}
     ${STAGE_DIR}/*)
list(SORT files)
set(entries)
foreach(path IN LISTS files)
  if(NOT IS_DIRECTORY ${STAGE_DIR}/${path})
    list(APPEND entries ${path})
  endif()
endforeach()
execute_process(COMMAND touch -h -d @${EPOCH} ${PACKAGE_NAME} ${files}
                WORKING_DIRECTORY ${STAGE_DIR} COMMAND_ERROR_IS_FATAL ANY)

file(REMOVE ${ZIP_FILE})
set(ENV{TZ} UTC)
execute_process(COMMAND ${ZIP} -X -D -q -9 ${ZIP_FILE} ${entries}
                WORKING_DIRECTORY ${STAGE_DIR} COMMAND_ERROR_IS_FATAL ANY)
