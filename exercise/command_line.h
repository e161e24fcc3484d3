// The command line of the program around the exercise. The exercise itself
// reads no arguments; these only choose the channels' character set or ask
// the program about itself.
#pragma once

#include <string>
#include <string_view>

#include "console/terminal.h"

namespace agent {

struct command_line {
    enum class request { run, help, version, mistake };
    request what = request::run;
    console::encoding charset = console::encoding::automatic;
    std::string mistake;  // for `mistake`: the line that says what was wrong
};

// Reads the arguments after the program's name, left to right: `--help` and
// `--version` answer at once, and the first argument that is not understood
// is the mistake.
command_line read_command_line(int argc, const char* const* argv);

// What `--help` and `--version` print.
std::string_view usage();
std::string version_line();

}  // namespace agent
