// The program around the exercise: its command line, the run on the
// process's channels, and what it reports. The platform's entry point
// calls it (main.cpp, main_windows.cpp).
#pragma once

#include "exercise/command_line.h"

namespace agent {

// `argv` holds the arguments as the command line's parser reads them, in
// UTF-8 where the system keeps them as characters; `style` is the system's.
// Returns the exit status.
int program(int argc, const char* const* argv, conventions style);

}  // namespace agent
