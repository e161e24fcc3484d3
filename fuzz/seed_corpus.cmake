# Makes each fuzzer's corpus afresh from its seeds: the readers' and the
# renderer's from fuzz/seeds, the whole session's and the keyboard's from
# the scripted sessions (the bytes the program reads, and the keys as kept);
# the line discipline's starts from nothing.
#   cmake -D SOURCE_DIR=... -D CORPUS_DIR=... -P seed_corpus.cmake
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/tests/cp866.cmake)

file(REMOVE_RECURSE "${CORPUS_DIR}")
foreach(target keys line_discipline readers render session)
  file(MAKE_DIRECTORY "${CORPUS_DIR}/${target}")
endforeach()
foreach(target readers render)
  file(GLOB seeds "${SOURCE_DIR}/fuzz/seeds/${target}/*")
  file(COPY ${seeds} DESTINATION "${CORPUS_DIR}/${target}")
endforeach()
file(GLOB scripts "${SOURCE_DIR}/tests/sessions/*.in")
foreach(script IN LISTS scripts)
  get_filename_component(name "${script}" NAME_WE)
  copy_as_cp866("${script}" "${CORPUS_DIR}/session/${name}")
  configure_file("${script}" "${CORPUS_DIR}/keys/${name}" COPYONLY)
endforeach()
