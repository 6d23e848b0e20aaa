# Renders a manual page as a Windows text file: no bold, underlining,
# hyphenation or escape sequences, Latin-1 (the same characters as code
# page 1252), lines filled but not stretched, each ending in CR LF. A
# character that groff cannot render fails the build instead of vanishing
# from the text.
#
#   cmake -DGROFF=groff -DPAGE=qpi-info.1 -DOUTPUT=qpi-info.txt -P manual.cmake
foreach(var GROFF PAGE OUTPUT)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "manual.cmake: -D${var}= is missing")
  endif()
endforeach()

# Left-aligned: a justified line stretches the blanks of a path such as
# C:\Program Files\, which a reader then cannot copy.
file(READ ${PAGE} page)
file(WRITE ${OUTPUT}.roff ".ad l\n${page}")
execute_process(COMMAND ${GROFF} -man -Tlatin1 -P-cbou -rHY=0 -ww
                        ${OUTPUT}.roff
                OUTPUT_VARIABLE text ERROR_VARIABLE errors
                RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.roff)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "" OR text STREQUAL "")
  message(FATAL_ERROR "groff cannot render ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
