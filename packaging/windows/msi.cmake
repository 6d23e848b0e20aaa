# Builds the .msi from the staged install: wixl, then the File table's
# versions, then the fixed package code and times (msi_stamp.py), so that
# two builds of one commit give the same bytes.
#
#   cmake -DWIXL=... -DMSIBUILD=... -DPYTHON=... -DSCRIPTS=<this folder>
#         -DWXS=r_ediv32.wxs -DSTAGE=stage/NAME -DMSI=NAME.msi -DARCH=x86|x64
#         -DVERSION=1.0.0 -DPRODUCT_CODE=... -DPACKAGE_CODE=... -DEPOCH=...
#         -DICON=r_ediv32.ico [-DVERSIONED=FILE-ID=NAME,...] -P msi.cmake
#
# Run in the folder that STAGE is relative to. The estimated size that
# Programs and Features shows (ARPSIZE, in KiB) is the staged files' sum.
# wixl leaves the File table's Version empty; the DLL's and the tool's are
# read from their version resources (pe_version.py), with the resources'
# language, US English.
foreach(var WIXL MSIBUILD PYTHON SCRIPTS WXS STAGE MSI ARCH VERSION
        PRODUCT_CODE PACKAGE_CODE EPOCH ICON)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "msi.cmake: -D${var}= is missing")
  endif()
endforeach()

file(GLOB_RECURSE staged LIST_DIRECTORIES false ${STAGE}/*)
set(bytes 0)
foreach(path IN LISTS staged)
  file(SIZE ${path} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")

# wixl takes the icon by a path relative to the .wxs.
get_filename_component(wxs_dir ${WXS} DIRECTORY)
file(COPY_FILE ${ICON} ${wxs_dir}/r_ediv32.ico ONLY_IF_DIFFERENT)
execute_process(
  COMMAND ${WIXL} -a ${ARCH} -D Version=${VERSION} -D ProductCode=${PRODUCT_CODE}
          -D StageDir=${STAGE} -D Size=${kib} -D Icon=r_ediv32.ico -o ${MSI} ${WXS}
  COMMAND_ERROR_IS_FATAL ANY)

string(REPLACE "," ";" VERSIONED "${VERSIONED}")
foreach(entry IN LISTS VERSIONED)
  string(REGEX MATCH "^([^=]+)=(.+)$" entry_match "${entry}")
  set(id ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  execute_process(COMMAND ${PYTHON} ${SCRIPTS}/pe_version.py ${STAGE}/${name}
                  OUTPUT_VARIABLE file_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${MSIBUILD} ${MSI} -q
            "UPDATE `File` SET `Version` = '${file_version}', `Language` = '1033' WHERE `File` = '${id}'"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

execute_process(
  COMMAND ${PYTHON} ${SCRIPTS}/msi_stamp.py ${MSI} ${PACKAGE_CODE} ${EPOCH}
  COMMAND_ERROR_IS_FATAL ANY)
