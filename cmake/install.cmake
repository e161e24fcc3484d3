# What `cmake --install` puts in place, and the `uninstall` target, which
# takes back what the installs from this build put in place.
include(GNUInstallDirs)

set(agent_installed_dirs
  ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}/examples)
# Only the package's checker reads the lintian overrides, so only the package
# has them.
set(agent_packaged_dirs "")
if(agent_static_link)
  set(agent_packaged_dirs ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
endif()
set(agent_install_record "${CMAKE_BINARY_DIR}/install_record.txt")
install(CODE "set(agent_install_step begin)
  set(agent_installed_dirs \"${agent_installed_dirs}\")
  set(agent_packaged_dirs \"${agent_packaged_dirs}\")
  set(agent_install_record \"${agent_install_record}\")
  set(agent_package_staging \"${CMAKE_BINARY_DIR}/_CPack_Packages/\")")
install(SCRIPT cmake/install_record.cmake)

install(TARGETS agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT EMSCRIPTEN)
  # The compiler's notes and comments tell a user nothing.
  install(CODE "agent_final_path(\"${CMAKE_INSTALL_BINDIR}/agent\" agent_program)
    agent_landing(\"\${agent_program}\" agent_program)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\${agent_program}\" COMMAND_ERROR_IS_FATAL ANY)")
endif()

# The manual is made at install time (cmake/install_manual.cmake), the
# changelog when the program is built; both go out compressed without a time
# stamp, so that the same source gives the same package.
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "gzip is needed to install the manual")
endif()
install(CODE "set(agent_manual_source \"${CMAKE_CURRENT_SOURCE_DIR}/man/agent.1.in\")
  set(agent_manual_dir \"${CMAKE_CURRENT_BINARY_DIR}/man\")
  set(agent_manual_section_dir \"${CMAKE_INSTALL_MANDIR}/man1\")
  set(agent_examples_dir \"${CMAKE_INSTALL_DOCDIR}/examples\")
  set(agent_version \"${PROJECT_VERSION}\")
  set(agent_release_day \"${AGENT_RELEASE_DAY}\")
  set(agent_gzip \"${GZIP_PROGRAM}\")")
install(SCRIPT cmake/install_manual.cmake)
set(changelog "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog")
add_custom_command(OUTPUT changelog.gz
  COMMAND "${GZIP_PROGRAM}" -9n -c "${changelog}" > changelog.gz
  DEPENDS "${changelog}" VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS changelog.gz)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz" packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES tests/sessions/typical.in DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples RENAME typical-session.txt)
if(agent_packaged_dirs)
  install(CODE "if(agent_packaging)
      file(INSTALL \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides\" RENAME agent
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${agent_packaged_dirs}\")
    endif()")
endif()

install(CODE "set(agent_install_step end)")
install(SCRIPT cmake/install_record.cmake)

set(agent_uninstall_kept "${CMAKE_BINARY_DIR}/uninstall_kept.txt")
set(agent_nothing_kept "${CMAKE_BINARY_DIR}/CMakeFiles/uninstall_nothing_kept.txt")
file(WRITE "${agent_nothing_kept}" "")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D "record=${agent_install_record}" -D "kept=${agent_uninstall_kept}"
    -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake"
  # Fails, with nothing more to say, when a changed file was kept.
  COMMAND ${CMAKE_COMMAND} -E compare_files "${agent_uninstall_kept}" "${agent_nothing_kept}"
  COMMENT "Removing what the installs from this build put in place")
