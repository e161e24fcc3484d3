// The signals of a program that changes its terminal's modes: each one that
// would end or stop the process puts the modes found back first, and a
// stopped wait gets its own again when it is continued. What the kernel
// does not do for a signal's default action (for a namespace's init, or a
// stop it drops), the program does itself.
#pragma once

#include <termios.h>

namespace console {

// Installs the handlers, once, for a program whose keyboard is a terminal.
// A signal that the process was started with ignored (nohup) stays ignored,
// and one that already has a handler (a sanitizer's) keeps it.
void install_signal_guards();

// A namespace's init (PID 1 of a container started without one) gets no
// default action from the kernel for a signal that would end it: it gets
// the handlers that act as those defaults, with a terminal or without one.
// Anywhere else this does nothing.
void install_guards_of_init();

// The modes a read sets on the terminal `fd`, from those it found there,
// kept where the handlers can reach them until put_back_found_modes.
void set_guarded_modes(int fd, const termios& found, const termios& wanted);
// Puts the found modes back, unless the process is a background job of
// the terminal (whose modes its shell owns then); nothing when no read has
// changed them.
void put_back_found_modes();
// The modes found by the read that has changed them; null when none has.
const termios* guarded_found_modes();

bool ignored(int signal_number);

// Ends the process by `signal_number` as its default action would, the
// terminal's modes put back first.
[[noreturn]] void end_by_signal(int signal_number);

// A key that interrupts or quits, which the terminal left to the program:
// the modes go back and the signal acts as the terminal's would have.
// Returns only when the program ignores that signal.
void act_on_typed_signal(int signal_number);

}  // namespace console
