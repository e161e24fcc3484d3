# Read by cpack before it makes each package: the date that every file in it
# carries, and for the Debian package the fields that name the Debian source
# packages the program was linked with statically, at the versions linked.
cmake_policy(VERSION 3.20)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_AGENT_SOURCE_DATE_EPOCH}")
endif()

if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_AGENT_LINK_INPUTS)
  return()
endif()
if(NOT EXISTS "${CPACK_AGENT_LINK_INPUTS}")
  message(FATAL_ERROR "${CPACK_AGENT_LINK_INPUTS} is missing: build the program before packaging it")
endif()

# The list is a make rule, "agent: input input ...", continued with
# backslashes; empty rules for each input follow it.
function(agent_linked_files out)
  file(READ "${CPACK_AGENT_LINK_INPUTS}" rule)
  string(REGEX REPLACE "\n\n.*" "" rule "${rule}")
  string(REPLACE "\\\n" " " rule "${rule}")
  separate_arguments(inputs UNIX_COMMAND "${rule}")
  list(REMOVE_AT inputs 0)
  set(files "")
  foreach(input IN LISTS inputs)
    if(IS_ABSOLUTE "${input}" AND EXISTS "${input}")
      file(REAL_PATH "${input}" input)
      string(FIND "${input}" "${CPACK_AGENT_BUILD_DIR}/" own)
      if(NOT own EQUAL 0)
        list(APPEND files "${input}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The binary packages that hold the files; dpkg-query names each owner
# "package:architecture: path", several of them with commas between.
function(agent_owning_packages files out)
  execute_process(COMMAND "${CPACK_AGENT_DPKG_QUERY}" --search ${files}
    OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REPLACE "\n" ";" owners "${owners}")
  set(packages "")
  foreach(line IN LISTS owners)
    string(FIND "${line}" ": /" path_at)
    if(path_at LESS 0 OR line MATCHES "^diversion ")
      continue()
    endif()
    string(SUBSTRING "${line}" 0 ${path_at} names)
    string(REPLACE ", " ";" names "${names}")
    list(APPEND packages ${names})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${out} "${packages}" PARENT_SCOPE)
endfunction()

# The packages' fields as dpkg-query shows them in FORMAT, one item for each
# comma-separated entry; WHAT is what the failure says it could not do.
function(agent_package_fields format what packages out)
  execute_process(COMMAND "${CPACK_AGENT_DPKG_QUERY}" --show "--showformat=${format}\\n" ${packages}
    OUTPUT_VARIABLE fields RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-query could not ${what} ${packages}")
  endif()
  string(REGEX REPLACE "[,\n] *" ";" fields "${fields}")
  list(REMOVE_ITEM fields "")
  set(${out} "${fields}" PARENT_SCOPE)
endfunction()

# "source (= version)" for each package, as the Built-Using fields have them.
function(agent_source_packages packages out)
  agent_package_fields("\${source:Package} (= \${source:Version})" "name the source of" "${packages}" sources)
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# The sources that the packages name in their own Built-Using: a cross
# toolchain's packages are built from a source of their own (the C library
# for aarch64 from cross-toolchain-base), which names there the sources it
# holds (glibc).
function(agent_sources_built_into packages out)
  agent_package_fields("\${Built-Using}" "read the Built-Using of" "${packages}" sources)
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

agent_linked_files(linked)
agent_owning_packages("${linked}" packages)
if(NOT packages)
  return()
endif()
agent_source_packages("${packages}" static_sources)
agent_sources_built_into("${packages}" built_into)
set(licence_sources "")
foreach(source IN LISTS static_sources built_into)
  string(REGEX REPLACE " .*" "" name "${source}")
  if(name IN_LIST CPACK_AGENT_SOURCES_KEPT_FOR_LICENCE)
    list(APPEND licence_sources "${source}")
  endif()
endforeach()
list(REMOVE_DUPLICATES licence_sources)
list(SORT licence_sources)

# cpack writes the fields it knows and nothing else, each value as given:
# these two follow the section's line.
list(JOIN static_sources ", " static_sources)
set(fields "\nStatic-Built-Using: ${static_sources}")
if(licence_sources)
  list(JOIN licence_sources ", " licence_sources)
  set(fields "\nBuilt-Using: ${licence_sources}${fields}")
endif()
string(APPEND CPACK_DEBIAN_PACKAGE_SECTION "${fields}")
