# Runs at the beginning and at the end of every install from this build:
# first it notes the folders that the install is about to make, then it
# writes down everything the install put in place, for the `uninstall`
# target. The Debian package's staging install is not a user's install and
# leaves the record alone.
set(agent_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(FIND "${agent_destination}" "${agent_package_staging}" agent_staging_at)
if(agent_staging_at EQUAL 0)
  return()
endif()

if(agent_install_step STREQUAL "begin")
  set(agent_made_dirs "")
  foreach(dir IN LISTS agent_installed_dirs)
    set(path "${agent_destination}/${dir}")
    while(NOT EXISTS "${path}")
      list(APPEND agent_made_dirs "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  return()
endif()

# The manifest's paths leave out DESTDIR; the record has them as they are.
set(agent_record "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(APPEND agent_record "$ENV{DESTDIR}${file}\n")
endforeach()
list(REMOVE_DUPLICATES agent_made_dirs)
foreach(dir IN LISTS agent_made_dirs)
  string(APPEND agent_record "${dir}/\n")
endforeach()
file(WRITE "${agent_install_record}" "${agent_record}")
