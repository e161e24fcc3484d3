// The Windows layer's own calls into the system, shared among its files:
// the raw reads and writes of the process's handles (io.cpp), the console's
// input and its modes (console_calls.cpp), its control events, Ctrl-C
// among them (control_handler.cpp), and the process's channels and their
// character sets over them (channels.cpp). Only that layer includes it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/streams.h"
#include "console/windows/console_events.h"

namespace console {

// ---------------------------------------------------------------- raw I/O

bool is_console(HANDLE h, DWORD& mode);
bool is_console(HANDLE h);

// The system's text for an error code, in the system's own language.
std::string system_message(DWORD code);

// Writes every byte to a file or a pipe; a failure throws output_error.
void write_all(HANDLE h, std::string_view bytes);
// Shows characters on a console, whatever its code page.
void write_console(HANDLE h, std::u16string_view text);

// A redirected standard input (a file or a pipe): one byte stream.
std::unique_ptr<input_device> open_redirected_input(HANDLE h, bool utf8);
// Whether a file on disk holds UTF-8 text from where it is read on
// (cp866::utf8_text_check); a pipe or a device is never looked at.
bool disk_file_is_utf8(HANDLE h);

// ---------------------------------------------------------------- console

// The console's calls beneath its keyboard (console_events.h). What the
// keyboard shows of its own goes to `screen`, or, when that is null, to the
// console's screen opened at the first need.
std::unique_ptr<console_calls> open_console_calls(HANDLE input, HANDLE screen);

// ---------------------------------------------------------------- control events

// A read that changes the console's input mode keeps the one it found,
// where the control handler can put it back before the process ends.
void keep_callers_mode(HANDLE input, DWORD mode);
// Puts back the mode kept, if a read still holds it.
void put_back_callers_mode();
void install_control_handler();

// Ends the process whose standard output or error has lost its reader, with
// the console's mode put back: 141, the status a shell shows for a Linux
// program that SIGPIPE ended (128 + 13), so that a script tells it from
// success as it does there.
[[noreturn]] void end_for_reader_gone();

}  // namespace console
