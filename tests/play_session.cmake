# Plays one scripted session through the program, in code page 866, in
# UTF-8 and from its UTF-8 file as it is, and compares what the program
# writes to standard output and standard error, and its exit status, with
# the session's files byte for byte:
#   cmake -D SESSIONS_DIR=... -D NAME=... -D WORK_DIR=...
#         -D "PROGRAM=[EMULATOR;...;]AGENT" -P play_session.cmake
# NAME.in holds the keys typed and NAME.out the screen, as UTF-8 text: the
# program reads and writes their CP866 bytes, and with --encoding=utf-8 the
# text itself, since every rule counts characters alike; with no option it
# reads the UTF-8 file as it is, which is UTF-8 and so read as such, and
# writes the screen as CP866 bytes. NAME.err holds what goes to standard
# error, and the folder's index the exit status.
# AGENT_UPDATE_SESSIONS=1 in the environment rewrites NAME.out and NAME.err
# from the program, for review.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/cp866.cmake)

if(NOT PROGRAM)
  message(FATAL_ERROR "no program to play the session with: PROGRAM names it")
endif()

# The index's lines: a name and an exit status, then what the session
# shows; "#" starts a comment line.
set(mistakes "")
file(STRINGS "${SESSIONS_DIR}/index" index_lines REGEX "^${NAME}( |$)")
if(index_lines MATCHES "^${NAME} +([0-9]+)")
  set(expected_status ${CMAKE_MATCH_1})
else()
  string(APPEND mistakes "\nsessions/index gives ${NAME} no exit status")
endif()
if(NOT EXISTS "${SESSIONS_DIR}/${NAME}.in")
  string(APPEND mistakes "\nsessions/index names ${NAME}, which has no ${NAME}.in")
endif()
if(mistakes)
  message("${mistakes}")
  message(FATAL_ERROR "${NAME} is not a whole session")
endif()

set(errors "${SESSIONS_DIR}/${NAME}.err")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT EXISTS "${errors}")
  set(errors "${WORK_DIR}/no.err")
  file(WRITE "${errors}" "")
endif()

# Appends to `report` how `actual` differs from `expected`, shown as UTF-8
# text against `shown_expected`, the session's own file; `bytes` says what
# `actual` holds (cp866 or utf-8).
function(compare what run expected actual bytes shown_expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${expected}" "${actual}" RESULT_VARIABLE differs)
  if(NOT differs)
    return()
  endif()
  set(shown "${actual}")
  if(bytes STREQUAL "cp866")
    execute_process(COMMAND iconv -f CP866 -t UTF-8 "${actual}" OUTPUT_FILE "${actual}.utf-8")
    set(shown "${actual}.utf-8")
  endif()
  execute_process(COMMAND diff --text -u "${shown_expected}" "${shown}" OUTPUT_VARIABLE diff)
  set(report "${report}\n${what} (${run}) differs:\n${diff}" PARENT_SCOPE)
endfunction()

set(report "")
# auto: the input, a UTF-8 file, read as UTF-8 without being told; the
# output, a file, in CP866.
foreach(encoding cp866 utf-8 auto)
  set(dir "${WORK_DIR}/${encoding}")
  file(MAKE_DIRECTORY "${dir}")
  set(keys "${SESSIONS_DIR}/${NAME}.in")
  set(screen "${SESSIONS_DIR}/${NAME}.out")
  set(arguments)
  set(written cp866)
  if(encoding STREQUAL "cp866")
    copy_as_cp866("${keys}" "${dir}/keys")
    set(keys "${dir}/keys")
  endif()
  if(encoding STREQUAL "utf-8")
    set(arguments --encoding=utf-8)
    set(written utf-8)
  else()
    copy_as_cp866("${screen}" "${dir}/expected.out")
    set(screen "${dir}/expected.out")
  endif()
  execute_process(COMMAND ${PROGRAM} ${arguments}
    INPUT_FILE "${keys}" OUTPUT_FILE "${dir}/out" ERROR_FILE "${dir}/err"
    RESULT_VARIABLE status)
  if(NOT status STREQUAL expected_status)
    string(APPEND report "\nthe exit status (${encoding}) is ${status}, not ${expected_status}")
  endif()
  compare("standard output" ${encoding} "${screen}" "${dir}/out" ${written} "${SESSIONS_DIR}/${NAME}.out")
  # Its messages are ASCII, the same bytes in either.
  compare("standard error" ${encoding} "${errors}" "${dir}/err" utf-8 "${errors}")
endforeach()

if(DEFINED ENV{AGENT_UPDATE_SESSIONS})
  # The UTF-8 run wrote the files' own form.
  configure_file("${WORK_DIR}/utf-8/out" "${SESSIONS_DIR}/${NAME}.out" COPYONLY)
  file(SIZE "${WORK_DIR}/utf-8/err" error_bytes)
  if(error_bytes GREATER 0)
    configure_file("${WORK_DIR}/utf-8/err" "${SESSIONS_DIR}/${NAME}.err" COPYONLY)
  endif()
endif()

if(report)
  # As it is: an error's message would be wrapped and spaced.
  message("${report}")
  message(FATAL_ERROR "${NAME} differs from its session; what it wrote is in ${WORK_DIR}")
endif()
