// The raw reads and writes of the process's descriptors, and the port
// beneath the keyboard of a terminal, which reads it in the modes of each
// read (modes.h) while the signals guard them (signals.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "console/keys.h"
#include "console/streams.h"

namespace console {

// Writes every byte; a descriptor left non-blocking is waited for. A
// failure throws output_error, but for a reader that has gone away, which
// ends the program quietly, as SIGPIPE does, unless that is ignored.
void write_all(int fd, std::string_view bytes);

// One read(): the count, 0 at the end of input; a descriptor left
// non-blocking is waited for. A failure throws input_error.
std::size_t read_some(int fd, char* buffer, std::size_t size);

// The port of the terminal `fd` as the keyboard. It shows typed bytes
// that the terminal did not echo, and reports to `errors` once when it
// cannot.
std::unique_ptr<terminal_port> terminal_port_of(int fd, output_device& errors);

}  // namespace console
