// The terminal modes of the waits, from the modes found before them: plain
// computations over termios, kept apart from the calls that set them.
#pragma once

#include <termios.h>

namespace console {

// A key wait: one key at a time, without echo. `own_signals`: the terminal
// cannot send the program its signals, so the keys that would send them
// come as keys (ISIG off).
termios key_modes(const termios& line, bool own_signals);

// A line read on a terminal that cannot send the program its signals: the
// terminal's own line editing stays, and the keys that interrupt and quit
// end the line (as end-of-line characters; the second needs IEXTEN, as it
// always has), so that the read hands them over as soon as they are typed.
// The terminal echoes them as it does a signal's key.
termios line_read_modes(const termios& line);

}  // namespace console
