# Installs the manual page made for this install: its examples name the
# example session where this install puts it, so that they work from any
# folder. It goes out compressed without a time stamp, so that the same
# source gives the same package.
cmake_policy(VERSION 3.20)
agent_final_path("${agent_examples_dir}" agent_examples)
# The path as roff text: a hyphen is `\-`, the minus that pastes as one;
# a long path may break after a slash (`\:`), never inside a name (`\%`).
string(REPLACE "\\" "\\e" AGENT_EXAMPLES "${agent_examples}")
string(REPLACE "-" "\\-" AGENT_EXAMPLES "${AGENT_EXAMPLES}")
string(REPLACE "/" "/\\:\\%" AGENT_EXAMPLES "\\%${AGENT_EXAMPLES}")
set(PROJECT_VERSION "${agent_version}")
set(AGENT_RELEASE_DAY "${agent_release_day}")
configure_file("${agent_manual_source}" "${agent_manual_dir}/agent.1" @ONLY)
execute_process(COMMAND "${agent_gzip}" -9n -c "${agent_manual_dir}/agent.1"
  OUTPUT_FILE "${agent_manual_dir}/agent.1.gz" RESULT_VARIABLE agent_gzip_failed)
if(agent_gzip_failed)
  message(FATAL_ERROR "gzip could not compress the manual page")
endif()
agent_final_path("${agent_manual_section_dir}" agent_manual_destination)
file(INSTALL "${agent_manual_dir}/agent.1.gz" DESTINATION "${agent_manual_destination}")
