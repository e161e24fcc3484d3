// The console's readers over arbitrary bytes. The first bytes choose a
// sequence of reads and key waits; the rest is the typed input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/streams.h"
#include "tests/memory_devices.h"
#include "tests/stream_state.h"

namespace {

// Aborts rather than asserts, so the check also holds in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t steps = provider.ConsumeIntegralInRange<std::size_t>(0, 24);
    // Holds fewer than `steps` bytes when the data runs short, so the loop goes over the string
    // and not over the count.
    std::string operations = provider.ConsumeBytesAsString(steps);
    // Small reads, so that lines span several of them.
    testing_support::script_input in(provider.ConsumeRemainingBytesAsString(), 7);
    testing_support::memory_output out;
    console::session io(in, out);

    for (const char op : operations) {
        // Nothing in the loop clears the stream, so after one failed read each later step runs the
        // checks for a failed stream.
        const bool failed_before = console::stream_state::rdstate(io.cin) != console::istream::goodbit;
        const std::string buffered_before(console::stream_state::buffered(io.cin));
        const std::size_t taken_before = in.taken();
        try {
            switch (static_cast<unsigned char>(op) % 4) {
                case 0: {
                    char name[40];
                    // Filled with a byte other than zero, so that a terminator found below was
                    // written by getline.
                    std::memset(name, '#', sizeof name);
                    io.cin.getline(name, 40);
                    const void* end = std::memchr(name, '\0', sizeof name);
                    check(end != nullptr);  // terminated, so at most 39 characters
                    // A failed stream still stores an empty string instead of leaving the buffer
                    // as it was.
                    if (failed_before) check(name[0] == '\0');
                    break;
                }
                case 1: {
                    // A value to recognise: a read on a stream that had already failed must leave
                    // it untouched.
                    std::int16_t price = 1234;
                    io.cin >> price;
                    if (failed_before) check(price == 1234);
                    break;
                }
                case 2: {
                    console::single x = 7.0f;
                    io.cin >> x;
                    check(std::isfinite(x.value()) && std::fabs(x.value()) <= FLT_MAX);
                    if (failed_before) check(x.value() == 7.0f);
                    break;
                }
                default: {
                    const int key = io.getch();
                    check(key >= 0 && key <= 255);
                    check(console::stream_state::buffered(io.cin) == buffered_before);  // keys bypass the line buffer
                    // Skips the checks after the switch: they want `taken()` unchanged once the
                    // stream has failed, and a key wait may still take input then.
                    continue;
                }
            }
        } catch (const console::fp_overflow&) {
            return 0;  // the run would stop here
        }
        if (failed_before) {
            check(console::stream_state::buffered(io.cin) == buffered_before);
            check(in.taken() == taken_before);
            check(io.cin.fail());
        }
    }
    return 0;
}
