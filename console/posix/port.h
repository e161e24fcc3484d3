// The raw reads and writes of the process's descriptors, and the port
// beneath the keyboard of a terminal, which reads it in the modes of each
// read (modes.h) while the signals guard them (signals.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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

// The port of a POSIX terminal's keyboard, which the process's channels
// may also ask, before they are open, whether the terminal uses UTF-8.
class posix_port : public terminal_port {
public:
    // Asks the terminal, which `screen` shows too, with the question of
    // charset_probe.h, and waits a moment for its answer. Keys typed
    // meanwhile are the next read's. Nothing when it does not answer, or
    // answers nothing that tells.
    virtual std::optional<bool> ask_whether_utf8(int screen) = 0;
};

// The port of the terminal `fd` as the keyboard. It shows typed bytes
// that the terminal did not echo, and once when it cannot, says why with
// `report`, which is called only once a read has begun.
std::unique_ptr<posix_port> terminal_port_of(int fd, std::function<void(std::string_view)> report);

// One terminal behind both descriptors.
bool same_terminal(int a, int b);

}  // namespace console
