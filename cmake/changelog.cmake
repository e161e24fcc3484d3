# The latest entry of packaging/changelog: its version, which must be the
# project's, and its date, which every file of a package or release carries
# and the manual shows, as a Debian build dates them. The same source gives
# the same bytes, from a checkout or from a tarball.
# Run as a script, it prints the version and the date in seconds since 1970:
#   cmake -P cmake/changelog.cmake
set(agent_changelog "${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog")

# Seconds since 1970 of a changelog entry's date: "Tue, 22 Dec 2026 12:00:00 +0000".
function(agent_changelog_epoch date out)
  if(NOT date MATCHES "^[A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "packaging/changelog: \"${date}\" is not a date as \"Tue, 22 Dec 2026 12:00:00 +0000\"")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month \"${CMAKE_MATCH_2}\" in \"${date}\"")
  endif()
  # Years counted from March, so that a leap day is the last day of its year.
  if(month LESS 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 10")
  else()
    math(EXPR month "${month} - 2")
  endif()
  math(EXPR days "365 * ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds} - (${offset})")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

file(STRINGS "${agent_changelog}" agent_changelog_head LIMIT_COUNT 1)
if(NOT agent_changelog_head MATCHES "^agent \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not begin with \"agent (VERSION)\"")
endif()
set(AGENT_RELEASE_VERSION "${CMAKE_MATCH_1}")
file(STRINGS "${agent_changelog}" agent_changelog_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" agent_changelog_date "${agent_changelog_trailer}")
agent_changelog_epoch("${agent_changelog_date}" AGENT_RELEASE_EPOCH)

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${AGENT_RELEASE_VERSION} ${AGENT_RELEASE_EPOCH}")
  return()
endif()

if(NOT AGENT_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${agent_changelog}")
# The day in UTC, as the manual's header shows it.
set(agent_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${AGENT_RELEASE_EPOCH})
string(TIMESTAMP AGENT_RELEASE_DAY "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${agent_saved_epoch}")
