# Included by ctest when it lists the tests (TEST_INCLUDE_FILES): every
# session of the folder, and every name of its index, is a test of its own
# (label sessions) that play_session.cmake runs. Listed then, a session
# added to the folder is a test at once, and one without the other is a
# failing test rather than a missing one. The including file sets
# SESSIONS_DIR, PROGRAM (the emulator, if any, and the program), WORK_DIR,
# CMAKE_PROGRAM and RUNNER (play_session.cmake).
file(GLOB scripts "${SESSIONS_DIR}/*.in")
set(names)
foreach(script IN LISTS scripts)
  get_filename_component(name "${script}" NAME_WE)
  list(APPEND names ${name})
endforeach()
file(STRINGS "${SESSIONS_DIR}/index" index_lines REGEX "^[^# ]")
foreach(line IN LISTS index_lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
foreach(name IN LISTS names)
  add_test(Session.${name} "${CMAKE_PROGRAM}" -D "SESSIONS_DIR=${SESSIONS_DIR}" -D "NAME=${name}"
           -D "WORK_DIR=${WORK_DIR}/${name}" "-DPROGRAM=${PROGRAM}"
           -P "${RUNNER}")
  set_tests_properties(Session.${name} PROPERTIES LABELS sessions)
endforeach()
