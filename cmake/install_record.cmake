# Runs at the beginning and at the end of every install from this build.
# At the beginning it finds where the install lands, as `cmake --install`
# itself does, and notes the folders the install is about to make; at the end
# it writes down every file the install put in place, with its checksum, and
# those folders, for the `uninstall` target. Each install is added to the
# ones recorded before it, until an uninstall takes them all back. The Debian
# package's staging install is not a user's install and leaves the record
# alone.
cmake_policy(VERSION 3.20)

if(agent_install_step STREQUAL "begin")
  # A relative prefix or DESTDIR is taken from the folder the install runs
  # in, the base that file(INSTALL) gives a relative destination.
  function(agent_absolute path base out)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${base}" NORMALIZE OUTPUT_VARIABLE path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  endfunction()

  # Where a path under the prefix (or an absolute one) is once installed:
  # what the installed files say of each other, and what the install
  # manifest holds.
  function(agent_final_path path out)
    agent_absolute("${CMAKE_INSTALL_PREFIX}" "${CMAKE_CURRENT_BINARY_DIR}" prefix)
    agent_absolute("${path}" "${prefix}" path)
    set(${out} "${path}" PARENT_SCOPE)
  endfunction()

  # Where the install writes a final path: DESTDIR goes before it.
  function(agent_landing final out)
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      agent_absolute("$ENV{DESTDIR}" "${CMAKE_CURRENT_BINARY_DIR}" destdir)
      agent_absolute("${destdir}/${final}" / final)
    endif()
    set(${out} "${final}" PARENT_SCOPE)
  endfunction()

  agent_final_path(. agent_final_prefix)
  agent_landing("${agent_final_prefix}" agent_destination)
  string(FIND "${agent_destination}/" "${agent_package_staging}" agent_staging_at)
  if(agent_staging_at EQUAL 0)
    set(agent_packaging TRUE)
    return()
  endif()
  set(agent_packaging FALSE)

  # Every folder from the installed one up to the first that exists; the
  # root always does, and is its own parent.
  set(agent_made_dirs "")
  foreach(dir IN LISTS agent_installed_dirs)
    agent_final_path("${dir}" path)
    agent_landing("${path}" path)
    while(NOT EXISTS "${path}")
      list(APPEND agent_made_dirs "${path}")
      cmake_path(GET path PARENT_PATH parent)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
  return()
endif()

if(agent_packaging)
  return()
endif()

# Lines of the record: `file SHA256 PATH` and `folder PATH`.
set(agent_files "")
set(agent_record "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  agent_final_path("${file}" path)
  agent_landing("${path}" path)
  if(NOT path IN_LIST agent_files)
    list(APPEND agent_files "${path}")
    file(SHA256 "${path}" checksum)
    string(APPEND agent_record "file ${checksum} ${path}\n")
  endif()
endforeach()

set(agent_folders "${agent_made_dirs}")
if(EXISTS "${agent_install_record}")
  file(STRINGS "${agent_install_record}" agent_recorded)
  foreach(entry IN LISTS agent_recorded)
    if(entry MATCHES "^file [0-9a-f]+ (.*)$")
      # A file this install put in place again is recorded as it is now.
      if(NOT CMAKE_MATCH_1 IN_LIST agent_files)
        string(APPEND agent_record "${entry}\n")
      endif()
    elseif(entry MATCHES "^folder (.*)$")
      list(APPEND agent_folders "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES agent_folders)
list(SORT agent_folders)
foreach(dir IN LISTS agent_folders)
  string(APPEND agent_record "folder ${dir}\n")
endforeach()
file(WRITE "${agent_install_record}" "${agent_record}")
