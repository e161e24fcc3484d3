// The command line of the program around the exercise. The exercise itself
// reads no arguments; these only choose the channels' character set or ask
// the program about itself.
#pragma once

#include <string>
#include <string_view>

#include "console/channels.h"

namespace agent {

// The conventions of the system whose command line is read: a Windows
// program also answers `/?` (and `-?`) with its usage, and its usage names
// what Windows has of the manual.
enum class conventions { posix, windows };

struct command_line {
    enum class request { run, help, version, mistake };
    request what = request::run;
    // For `run` the channels'; for `mistake` the one chosen before it, in
    // which the mistake is written.
    console::encoding charset = console::encoding::automatic;
    std::string mistake;  // for `mistake`: the line that says what was wrong
};

// Reads the arguments after the program's name. Options may stand anywhere
// among the other arguments, and `--` ends them; a long option's name may be
// cut to any start that no other name shares, and its value follows "=" or
// comes as the next argument. Options are taken left to right: `--help` and
// `--version` answer when they are met, whatever follows, and a wrong option
// met before them is the mistake. Any argument that is not an option is a
// mistake once no option has answered. On Windows `/?` and `-?` answer as
// `--help` does.
command_line read_command_line(int argc, const char* const* argv, conventions style);

// What `--help` and `--version` print.
std::string usage(conventions style);
std::string version_text();

}  // namespace agent
