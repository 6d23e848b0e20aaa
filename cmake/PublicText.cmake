# The texts that several public files share, each written once:
#
#   doc/last-errors.txt       the table of last errors, rendered as roff for
#                             QPI_GetInfo(3) (@QPI_LAST_ERRORS_ROFF@), as
#                             plain text for the Windows README
#                             (@QPI_LAST_ERRORS_TEXT@) and as a C comment in
#                             include/r_ediv32.h
#   project()'s version       the version macros of include/r_ediv32.h
#
# The header stays a plain C file in the source tree, the one that every
# build and package includes; its two generated blocks lie between marker
# lines, and the target qpi_public_header writes them again:
#
#   cmake --build build/default --target qpi_public_header
#
# The test public_text fails while the header, the configured manual page
# or the Windows README does not carry what these sources say.
#
# Included from CMakeLists.txt (sets the two variables above), or run as a
# script:
#   cmake -DQPI_MODE=update -DQPI_SOURCE_DIR=dir -DQPI_VERSION=x.y.z -P PublicText.cmake
#   cmake -DQPI_MODE=check  -DQPI_SOURCE_DIR=dir -DQPI_VERSION=x.y.z
#         -DQPI_LIBRARY=file -DQPI_MAN_PAGE=file [-DQPI_WINDOWS_README=file]
#         -P PublicText.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Escapes one line of plain text for roff.
function(qpi_roff_line line out)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Reads doc/last-errors.txt and sets, in the caller's scope, the table as
# roff (roff), as plain text indented for the Windows README (text), and as
# the lines of a C comment (c).
function(qpi_render_last_errors source roff text c)
  file(READ ${source} whole)
  foreach(bad ";" "[" "]")
    string(FIND "${whole}" "${bad}" at)
    if(at GREATER_EQUAL 0)
      message(FATAL_ERROR "${source}: a '${bad}', which CMake's lists take apart")
    endif()
  endforeach()
  file(STRINGS ${source} lines)
  set(r "")
  set(t "")
  set(h "")
  set(part "")
  set(headings "") # roff of the number lines of the current entry
  foreach(line IN LISTS lines)
    if(line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^  (.*)$")
      set(body "${CMAKE_MATCH_1}")
      qpi_roff_line("${body}" rbody)
      if(part STREQUAL "error" AND NOT headings STREQUAL "")
        string(APPEND r ".TP\n${headings}\n")
        set(headings "")
      endif()
      string(APPEND r "${rbody}\n")
      if(part STREQUAL "error")
        string(APPEND t "        ${body}\n")
        string(APPEND h "         ${body}\n")
      else()
        string(APPEND t "${body}\n")
        string(APPEND h " ${body}\n")
      endif()
    elseif(line STREQUAL "intro")
      set(part intro)
    elseif(line STREQUAL "none")
      set(part none)
      string(APPEND r ".PP\n")
      string(APPEND t "\n")
      string(APPEND h "\n")
    elseif(line MATCHES "^error ([0-9]+) ([A-Z_]+) ([A-Z,-]+)$")
      set(number ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      set(errnos ${CMAKE_MATCH_3})
      if(NOT part STREQUAL "error")
        # The table begins: a blank line before it.
        string(APPEND t "\n")
        string(APPEND h "\n")
      elseif(headings STREQUAL "")
        # A new entry: a blank line between entries.
        string(APPEND t "\n")
        string(APPEND h "\n")
      endif()
      set(part error)
      string(LENGTH "${number}" width)
      math(EXPR pad "5 - ${width}")
      string(REPEAT " " ${pad} gap)
      if(errnos STREQUAL "-")
        set(rerr "\; Windows only")
        set(terr " (Windows only)")
      else()
        string(REPLACE "," ", " errlist "${errnos}")
        string(REGEX REPLACE "([A-Z]+)" "\\\\fB\\1\\\\fR" rerr "${errlist}")
        set(rerr "; errno ${rerr}")
        set(terr " (errno ${errlist})")
      endif()
      set(rname "${name}")
      # Further numbers of one entry are further tags (.TQ).
      if(NOT headings STREQUAL "")
        string(APPEND headings "\n.TQ\n")
      endif()
      string(APPEND headings "\\fB${rname}\\fR (${number}${rerr})")
      string(APPEND t "  ${number}${gap} ${name}${terr}\n")
      string(APPEND h "   ${number}${gap} ${name}${terr}\n")
    else()
      message(FATAL_ERROR "${source}: a line this file cannot hold: '${line}'")
    endif()
  endforeach()
  # The C comment: " * " before every line, " *" before a blank one.
  string(REGEX REPLACE "\n$" "" h "${h}")
  string(REPLACE "\n" ";" hlines "${h}")
  set(comment "")
  foreach(hl IN LISTS hlines)
    if(hl STREQUAL "")
      string(APPEND comment " *\n")
    else()
      string(APPEND comment " *${hl}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" r "${r}")
  string(REGEX REPLACE "\n$" "" t "${t}")
  set(${roff} "${r}" PARENT_SCOPE)
  set(${text} "${t}" PARENT_SCOPE)
  set(${c} "${comment}" PARENT_SCOPE)
endfunction()

# The lines of `file` from the first that matches `first` to the one
# before the first later line that matches `stop` (to the end when `stop`
# is ""), each indented by two blanks, blank lines left empty.
function(qpi_file_section file first stop out)
  file(READ ${file} text)
  string(REPLACE "\r" "" text "${text}")
  # Lines are cut at each newline; CMake's lists would also cut at ';'
  # and join across '[' ']', so those travel as placeholders.
  string(REPLACE ";" "@SEMI@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(section "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(NOT inside AND line MATCHES "${first}")
      set(inside TRUE)
    elseif(inside AND NOT stop STREQUAL "" AND line MATCHES "${stop}")
      break()
    endif()
    if(inside)
      if(line STREQUAL "")
        string(APPEND section "\n")
      else()
        string(APPEND section "  ${line}\n")
      endif()
    endif()
  endforeach()
  if(NOT inside)
    message(FATAL_ERROR "${file} has no line matching '${first}'")
  endif()
  string(REGEX REPLACE "\n+$" "" section "${section}")
  string(REPLACE "@SEMI@" ";" section "${section}")
  string(REPLACE "@OPEN@" "[" section "${section}")
  string(REPLACE "@CLOSE@" "]" section "${section}")
  set(${out} "${section}" PARENT_SCOPE)
endfunction()

# The identifiers of the reasons of `qpi-info check`, in the tool's order:
# the X(Name, "id", ...) rows of QPI_CHECK_REASONS in
# tools/qpi-info/check_reasons.h, where QPI_PASSED_VERDICTS(X) stands for
# those rows of src/descfile/trace.h.
function(qpi_check_reason_ids source_dir out)
  qpi_macro_items(${source_dir}/src/descfile/trace.h QPI_PASSED_VERDICTS
                  passed)
  qpi_macro_items(${source_dir}/tools/qpi-info/check_reasons.h
                  QPI_CHECK_REASONS items)
  set(ids "")
  foreach(item IN LISTS items)
    if(item STREQUAL "QPI_PASSED_VERDICTS")
      list(APPEND ids ${passed})
    else()
      list(APPEND ids ${item})
    endif()
  endforeach()
  set(${out} "${ids}" PARENT_SCOPE)
endfunction()

# The items of the X-macro `name` defined in `file`: the identifier of each
# X(Name, "id", ...) row, or the name of a macro used there as a row.
function(qpi_macro_items file name out)
  file(READ ${file} text)
  string(REPLACE "\r" "" text "${text}")
  # The definition: its first line and every line after one that ends in
  # a backslash.
  string(REGEX MATCH "\n#define ${name}\\(X\\)([^\n]*\\\\\n)*[^\n]*" body
         "${text}")
  string(REGEX REPLACE "^\n#define ${name}\\(X\\)" "" body "${body}")
  string(REGEX MATCHALL "X\\([A-Za-z]+,[ \n\\\\]*\"[a-z-]+\"|QPI_[A-Z_]+\\(X\\)"
         rows "${body}")
  set(items "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^X\\([A-Za-z]+,[ \n\\\\]*\"([a-z-]+)\"$")
      list(APPEND items ${CMAKE_MATCH_1})
    elseif(row MATCHES "^(QPI_[A-Z_]+)\\(X\\)$")
      list(APPEND items ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(items STREQUAL "")
    message(FATAL_ERROR "${file}: no rows of ${name}")
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# The REASONS of qpi-info(1) as roff: a tag and its paragraph for each
# reason of doc/check-reasons.txt, in its order, which must name every
# reason of the tool once and no other.
function(qpi_render_check_reasons source_dir out)
  set(source ${source_dir}/doc/check-reasons.txt)
  qpi_check_reason_ids(${source_dir} ids)
  file(READ ${source} text)
  string(REPLACE "\r" "" text "${text}")
  # Cut at each newline; ';' and '[' ']' travel as placeholders.
  string(REPLACE ";" "@SEMI@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(known "")
  set(id "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    elseif(line MATCHES "^reason ([a-z-]+)$")
      set(id ${CMAKE_MATCH_1})
      if(NOT id IN_LIST ids)
        message(FATAL_ERROR "${source}: '${id}' is no reason of qpi-info check")
      elseif(id IN_LIST known)
        message(FATAL_ERROR "${source}: the reason '${id}' twice")
      endif()
      list(APPEND known ${id})
      set(paragraph_${id} "")
    elseif(line MATCHES "^  (.+)$" AND NOT id STREQUAL "")
      string(APPEND paragraph_${id} "${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${source}: a line this file cannot hold: '${line}'")
    endif()
  endforeach()
  foreach(id IN LISTS ids)
    if(NOT id IN_LIST known OR paragraph_${id} STREQUAL "")
      message(FATAL_ERROR "${source}: no paragraph for the reason '${id}'")
    endif()
  endforeach()
  set(roff "")
  set(width " 22")
  foreach(id IN LISTS known)
    string(APPEND roff ".TP${width}\n.B ${id}\n${paragraph_${id}}")
    set(width "")
  endforeach()
  string(REGEX REPLACE "\n$" "" roff "${roff}")
  string(REPLACE "@SEMI@" ";" roff "${roff}")
  string(REPLACE "@OPEN@" "[" roff "${roff}")
  string(REPLACE "@CLOSE@" "]" roff "${roff}")
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# The declarations of examples/bindings/ that the Windows README shows:
# QPI_BINDING_CSHARP, _PYTHON, _PASCAL and _VB6 in the caller's scope.
function(qpi_render_bindings source_dir)
  set(b ${source_dir}/examples/bindings)
  qpi_file_section(${b}/csharp/Qpi.cs "^using System" "" cs)
  qpi_file_section(${b}/python/qpi.py "^import ctypes" "^def main" py)
  qpi_file_section(${b}/pascal/qpi.pas "^const" "^implementation" pas)
  qpi_file_section(${b}/vb6/Qpi.bas "^' pPrinterName" "^Private Declare Sub" vb)
  set(QPI_BINDING_CSHARP "${cs}" PARENT_SCOPE)
  set(QPI_BINDING_PYTHON "${py}" PARENT_SCOPE)
  set(QPI_BINDING_PASCAL "${pas}" PARENT_SCOPE)
  set(QPI_BINDING_VB6 "${vb}" PARENT_SCOPE)
endfunction()

# The header's version macros for `version` (MAJOR.MINOR.PATCH).
function(qpi_render_version_block version out)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  set(patch ${CMAKE_MATCH_3})
  if(minor GREATER 99 OR patch GREATER 99)
    message(FATAL_ERROR "QPI_VERSION_NUMBER holds minor and patch below 100")
  endif()
  math(EXPR number "${major} * 10000 + ${minor} * 100 + ${patch}")
  set(${out} "#define QPI_VERSION \"${version}\"
#define QPI_VERSION_MAJOR ${major}
#define QPI_VERSION_MINOR ${minor}
#define QPI_VERSION_PATCH ${patch}
#define QPI_VERSION_NUMBER ${number}
" PARENT_SCOPE)
endfunction()

# `text` with the lines between the marker lines of block `name` replaced
# by `block`.
set(QPI_BLOCK_BEGIN "/* -- begin generated block ")
set(QPI_BLOCK_END "/* -- end generated block ")
function(qpi_replace_block text name block out)
  set(begin "${QPI_BLOCK_BEGIN}${name}")
  set(end "${QPI_BLOCK_END}${name} */\n")
  string(FIND "${text}" "${begin}" at)
  string(FIND "${text}" "${end}" stop)
  if(at LESS 0 OR stop LESS at)
    message(FATAL_ERROR "include/r_ediv32.h has lost the markers of block '${name}'")
  endif()
  # Keep the whole begin line.
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "\n" eol)
  math(EXPR head_end "${at} + ${eol} + 1")
  string(SUBSTRING "${text}" 0 ${head_end} head)
  string(SUBSTRING "${text}" ${stop} -1 tail)
  set(${out} "${head}${block}${tail}" PARENT_SCOPE)
endfunction()

# The header as the sources say it should be.
function(qpi_expected_header source_dir version out)
  file(READ ${source_dir}/include/r_ediv32.h text)
  qpi_render_last_errors(${source_dir}/doc/last-errors.txt roff plain c)
  qpi_render_version_block(${version} v)
  qpi_replace_block("${text}" version "${v}" text)
  qpi_replace_block("${text}" last-errors "/*
 * Last errors of QPI_GetInfo (from doc/last-errors.txt, as QPI_GetInfo(3)
 * and the Windows README give them).
 *
${c} */
" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT QPI_SOURCE_DIR OR NOT QPI_VERSION)
    message(FATAL_ERROR "PublicText.cmake needs QPI_SOURCE_DIR and QPI_VERSION")
  endif()
  set(header ${QPI_SOURCE_DIR}/include/r_ediv32.h)
  qpi_expected_header(${QPI_SOURCE_DIR} ${QPI_VERSION} expected)
  file(READ ${header} actual)
  if(QPI_MODE STREQUAL "update")
    if(NOT actual STREQUAL expected)
      file(WRITE ${header} "${expected}")
      message(STATUS "Wrote the generated blocks of ${header}")
    endif()
    return()
  endif()
  if(NOT QPI_MODE STREQUAL "check")
    message(FATAL_ERROR "QPI_MODE is update or check")
  endif()

  set(failures "")
  if(NOT actual STREQUAL expected)
    string(APPEND failures "  include/r_ediv32.h: its version or last-error block is not what project() and doc/last-errors.txt say; run: cmake --build <build> --target qpi_public_header\n")
  endif()

  # The version the header gives is the built library's: on Linux its
  # file's real name carries the version, on Windows its version resource
  # (dll_tests reads that back) is made from the same project().
  string(REGEX MATCH "#define QPI_VERSION \"([^\"]*)\"" _ "${actual}")
  set(header_version "${CMAKE_MATCH_1}")
  string(REGEX MATCH "#define QPI_VERSION_NUMBER ([0-9]+)" _ "${actual}")
  set(header_number "${CMAKE_MATCH_1}")
  if(NOT header_version STREQUAL QPI_VERSION)
    string(APPEND failures "  the header says version '${header_version}', the library is ${QPI_VERSION}\n")
  endif()
  if(QPI_LIBRARY)
    get_filename_component(real "${QPI_LIBRARY}" REALPATH)
    get_filename_component(real "${real}" NAME)
    if(real MATCHES "\\.so\\.(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL header_version)
      string(APPEND failures "  the library's file is ${real}, the header says ${header_version}\n")
    endif()
  endif()
  if(header_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    math(EXPR want "${CMAKE_MATCH_1} * 10000 + ${CMAKE_MATCH_2} * 100 + ${CMAKE_MATCH_3}")
    if(NOT header_number STREQUAL want)
      string(APPEND failures "  QPI_VERSION_NUMBER is '${header_number}', want ${want}\n")
    endif()
  endif()

  # Each of the three carries the table.
  qpi_render_last_errors(${QPI_SOURCE_DIR}/doc/last-errors.txt roff plain c)
  string(FIND "${actual}" "${c}" at)
  if(at LESS 0)
    string(APPEND failures "  include/r_ediv32.h does not carry the table of last errors\n")
  endif()
  if(QPI_MAN_PAGE)
    file(READ ${QPI_MAN_PAGE} man)
    string(FIND "${man}" "${roff}" at)
    if(at LESS 0)
      string(APPEND failures "  ${QPI_MAN_PAGE} does not carry the table of last errors\n")
    endif()
  endif()
  if(NOT QPI_WINDOWS_README OR NOT EXISTS "${QPI_WINDOWS_README}")
    # A build for Linux configures no Windows README: configure it here, in
    # memory (a file would land in whatever folder cmake -P runs in, the
    # source tree too).
    set(QPI_LAST_ERRORS_TEXT "${plain}")
    qpi_render_bindings(${QPI_SOURCE_DIR})
    set(PROJECT_VERSION ${QPI_VERSION})
    set(QPI_WINDOWS_README ${QPI_SOURCE_DIR}/doc/windows/README.txt.in)
    file(READ ${QPI_WINDOWS_README} readme)
    string(CONFIGURE "${readme}" readme @ONLY)
  else()
    file(READ ${QPI_WINDOWS_README} readme)
    # A README written for Windows ends every line in CR LF, the lines of
    # the texts put into it too. (file(READ) gives text without its CRs:
    # the line ends are counted in the bytes.)
    file(READ ${QPI_WINDOWS_README} bytes HEX)
    string(REGEX REPLACE "(..)" " \\1" bytes "${bytes}")
    string(REGEX MATCHALL " 0a" lf "${bytes}")
    string(REGEX MATCHALL " 0d 0a" crlf "${bytes}")
    list(LENGTH lf lf)
    list(LENGTH crlf crlf)
    if(crlf GREATER 0 AND NOT crlf EQUAL lf)
      string(APPEND failures "  ${QPI_WINDOWS_README} has lines that end in LF alone\n")
    endif()
  endif()
  string(REPLACE "\r" "" readme "${readme}")
  string(FIND "${readme}" "${plain}" at)
  if(at LESS 0)
    string(APPEND failures "  ${QPI_WINDOWS_README} does not carry the table of last errors\n")
  endif()
  qpi_render_bindings(${QPI_SOURCE_DIR})
  foreach(lang CSHARP PYTHON PASCAL VB6)
    string(FIND "${readme}" "${QPI_BINDING_${lang}}" at)
    if(at LESS 0)
      string(APPEND failures "  ${QPI_WINDOWS_README} does not show the ${lang} declarations of examples/bindings/\n")
    endif()
  endforeach()
  if(NOT failures STREQUAL "")
    message(FATAL_ERROR "public text:\n${failures}")
  endif()
  message(STATUS "The header, QPI_GetInfo(3) and the Windows README carry the last errors of doc/last-errors.txt, the README the bindings' declarations; the header's version is ${header_version}")
endif()
