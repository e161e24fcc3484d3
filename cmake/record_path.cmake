# A path as the install record writes it, and as a CMake list holds it:
# the characters that a list or a line of the record takes for its own
# (`;`, brackets, a backslash, a line feed) and `%` are written as `%XX`,
# so that a path keeps them, and every other byte as it is. A folder's form
# begins every form of a path inside it.
cmake_policy(VERSION 3.20)

# The codes written as %XX, `%` first, so that it is read back last.
set(agent_record_escapes 25 3B 5B 5D 5C 0A)

function(agent_record_form path out)
  foreach(code IN LISTS agent_record_escapes)
    math(EXPR byte "0x${code}")
    string(ASCII ${byte} character)
    string(REPLACE "${character}" "%${code}" path "${path}")
  endforeach()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(agent_path_of_form form out)
  set(codes ${agent_record_escapes})
  list(REVERSE codes)
  foreach(code IN LISTS codes)
    math(EXPR byte "0x${code}")
    string(ASCII ${byte} character)
    string(REPLACE "%${code}" "${character}" form "${form}")
  endforeach()
  set(${out} "${form}" PARENT_SCOPE)
endfunction()

# The record's lines, each of which holds only forms.
function(agent_read_record record out)
  file(READ "${record}" text)
  string(REPLACE "\n" ";" lines "${text}")
  list(REMOVE_ITEM lines "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
