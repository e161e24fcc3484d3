# Plays one scripted session through the program, as its files say, and
# compares what the program writes to standard output and standard error,
# and its exit status, with them byte for byte:
#   cmake -D SESSIONS_DIR=... -D NAME=... -D ENCODING=cp866|utf-8|auto -D WORK_DIR=...
#         -D "PROGRAM=[EMULATOR;...;]AGENT" -P play_session.cmake
# NAME.in holds the keys typed and NAME.out the screen, as UTF-8 text, read
# and written as CP866 bytes under cp866, as UTF-8 under utf-8
# (--encoding=utf-8); under auto (no option) the UTF-8 file is read as it
# is, and the screen written as CP866 bytes. NAME.err holds what goes to
# standard error, and the index the exit status.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/cp866.cmake)

if(NOT PROGRAM)
  message(FATAL_ERROR "no program to play the session with: PROGRAM names it")
endif()

# The index's lines: a name and an exit status, then what the session
# shows; "#" starts a comment line.
file(STRINGS "${SESSIONS_DIR}/index" index_lines REGEX "^${NAME} ")
if(NOT index_lines MATCHES "^${NAME} +([0-9]+)")
  message(FATAL_ERROR "${NAME} has no exit status in sessions/index")
endif()
set(expected_status ${CMAKE_MATCH_1})

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(keys "${SESSIONS_DIR}/${NAME}.in")
set(screen "${SESSIONS_DIR}/${NAME}.out")
set(arguments)
if(ENCODING STREQUAL "utf-8")
  set(arguments --encoding=utf-8)
elseif(ENCODING STREQUAL "cp866")
  copy_as_cp866("${keys}" "${WORK_DIR}/keys")
  copy_as_cp866("${screen}" "${WORK_DIR}/expected.out")
  set(keys "${WORK_DIR}/keys")
  set(screen "${WORK_DIR}/expected.out")
elseif(ENCODING STREQUAL "auto")
  copy_as_cp866("${screen}" "${WORK_DIR}/expected.out")
  set(screen "${WORK_DIR}/expected.out")
else()
  message(FATAL_ERROR "ENCODING is cp866, utf-8 or auto, not \"${ENCODING}\"")
endif()
set(errors "${SESSIONS_DIR}/${NAME}.err")
if(NOT EXISTS "${errors}")
  file(WRITE "${WORK_DIR}/expected.err" "")
  set(errors "${WORK_DIR}/expected.err")
endif()

execute_process(COMMAND ${PROGRAM} ${arguments}
  INPUT_FILE "${keys}" OUTPUT_FILE "${WORK_DIR}/out" ERROR_FILE "${WORK_DIR}/err"
  RESULT_VARIABLE status)

set(report "")
if(NOT status STREQUAL expected_status)
  string(APPEND report "\nthe exit status is ${status}, not ${expected_status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${screen}" "${WORK_DIR}/out" RESULT_VARIABLE differs)
if(differs)
  # Shown as UTF-8 text, against the session's own file.
  set(shown "${WORK_DIR}/out")
  if(NOT ENCODING STREQUAL "utf-8")
    execute_process(COMMAND iconv -f CP866 -t UTF-8 "${shown}" OUTPUT_FILE "${WORK_DIR}/out.utf-8")
    set(shown "${WORK_DIR}/out.utf-8")
  endif()
  execute_process(COMMAND diff --text -u "${SESSIONS_DIR}/${NAME}.out" "${shown}" OUTPUT_VARIABLE diff)
  string(APPEND report "\nstandard output differs from ${NAME}.out:\n${diff}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${errors}" "${WORK_DIR}/err" RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff --text -u "${errors}" "${WORK_DIR}/err" OUTPUT_VARIABLE diff)
  string(APPEND report "\nstandard error differs from the session's:\n${diff}")
endif()
if(report)
  # As it is: an error's message would be wrapped and spaced.
  message("${report}")
  message(FATAL_ERROR "${NAME} (${ENCODING}) differs from its session; what it wrote is in ${WORK_DIR}")
endif()
