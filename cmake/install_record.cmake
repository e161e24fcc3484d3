# Runs at the beginning and at the end of every install from this build.
# At the beginning it finds where the install lands, as `cmake --install`
# itself does, and notes the folders the install is about to make; at the end
# it gives those folders mode 0755, whatever the umask of who installs
# (Debian Policy 10.9; each file's mode is its rule's), and writes down every
# file the install put in place, with its checksum, and those folders, for
# the `uninstall` target. Each install is added to the ones recorded before
# it, until an uninstall takes them all back. The Debian package's staging
# install is not a user's install and leaves the record alone.
#
# Paths go into CMake lists and the record in their record forms
# (record_path.cmake), so that any character a folder's name may have is
# kept.
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/record_path.cmake)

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
  else()
    set(agent_packaging FALSE)
  endif()

  # Every folder from the installed one up to the first that exists; the
  # root always does, and is its own parent. The package has every folder
  # below its staging root, which cpack may have made before.
  set(agent_made_dirs "")
  agent_landing(/ agent_root)
  if(agent_packaging)
    list(APPEND agent_installed_dirs ${agent_packaged_dirs})
  endif()
  foreach(dir IN LISTS agent_installed_dirs)
    agent_final_path("${dir}" path)
    agent_landing("${path}" path)
    while(NOT EXISTS "${path}" OR (agent_packaging AND NOT path STREQUAL agent_root))
      agent_record_form("${path}" form)
      list(APPEND agent_made_dirs "${form}")
      cmake_path(GET path PARENT_PATH parent)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
  return()
endif()

foreach(form IN LISTS agent_made_dirs)
  agent_path_of_form("${form}" dir)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
if(agent_packaging)
  return()
endif()

# The manifest is a CMake list, and a `;` or a bracket in the prefix would
# split or join its paths. Every path in it lies under the prefix, which is
# taken out of them while the list is read, and put back in each.
string(ASCII 1 agent_prefix_mark)
string(REPLACE "${agent_final_prefix}/" "${agent_prefix_mark}/" agent_manifest "${CMAKE_INSTALL_MANIFEST_FILES}")

# Lines of the record: `file SHA256 PATH` and `folder PATH`, in record forms.
set(agent_files "")
set(agent_record "")
foreach(file IN LISTS agent_manifest)
  string(REPLACE "${agent_prefix_mark}" "${agent_final_prefix}" file "${file}")
  agent_final_path("${file}" path)
  agent_landing("${path}" path)
  agent_record_form("${path}" form)
  if(NOT form IN_LIST agent_files)
    list(APPEND agent_files "${form}")
    file(SHA256 "${path}" checksum)
    string(APPEND agent_record "file ${checksum} ${form}\n")
  endif()
endforeach()

set(agent_folders "${agent_made_dirs}")
if(EXISTS "${agent_install_record}")
  agent_read_record("${agent_install_record}" agent_recorded)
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
