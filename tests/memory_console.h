// A console over a scripted input and an in-memory screen.
#pragma once

#include <string>

#include "console/streams.h"
#include "tests/memory_devices.h"

namespace testing_support {

struct memory_console {
    explicit memory_console(std::string input = "", bool interactive = false, std::size_t chunk = 4096,
                            bool utf8 = false)
        : in(std::move(input), chunk, utf8), out(interactive) {}
    script_input in;
    memory_output out;
    console::session io{in, out};
};

}  // namespace testing_support
