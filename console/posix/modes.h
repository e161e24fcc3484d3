// The modes of a POSIX terminal's reads, from the modes found before them:
// plain computations over termios, kept apart from the calls that get and
// set them.
#pragma once

#include <termios.h>

#include <optional>

#include "console/keys.h"

namespace console {

// The program acts on the keys that interrupt and quit itself when the
// terminal would send their signals (ISIG) but cannot reach the program:
// it is not the program's controlling terminal (a program started under
// setsid, or reading the terminal of another session). With ISIG off they
// are keys like any other, wherever the program runs.
bool takes_signal_keys(const termios& found, bool signals_reach_program);

// What the keyboard needs to know of the modes found.
terminal_modes keyboard_modes(const termios& found, bool signals_reach_program);

// The modes that a read sets, from the modes found; nothing when those
// serve it as they are.
// - A key wait: one key at a time, without echo, Enter as a carriage
//   return, flow control off, and the signal keys as keys when the program
//   takes them.
// - A line read, only where the program takes the signal keys: the
//   terminal's own line editing stays, and the keys that interrupt and quit
//   end the line (as end-of-line characters; the second needs IEXTEN, as it
//   always has), so that the read hands them over as soon as they are
//   typed. The terminal echoes them as it does a signal's key.
std::optional<termios> read_modes(read_mode mode, const termios& found, bool signals_reach_program);

}  // namespace console
