// The whole exercise over an in-memory console, with arbitrary bytes typed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/streams.h"
#include "tests/memory_devices.h"
#include "exercise/agent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::script_input in(std::string(reinterpret_cast<const char*>(data), size), 13);
    testing_support::memory_output out;
    console::session io(in, out);
    try {
        const int status = agent::run(io);
        if (status < 0 || status > 255) std::abort();
    } catch (const console::fp_overflow&) {
        // The run stops on an overflowing sum or number.
    }
    io.cout.flush();
    return 0;
}
