// A keyboard and a screen in memory, for running the console, or the whole
// exercise, without a process: the tests, the fuzzers and the benchmarks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/streams.h"

namespace testing_support {

// A scripted keyboard: the bytes of a whole session, handed over `chunk`
// bytes at a time as a pipe might, in UTF-8 or as CP866 bytes.
class script_input final : public console::byte_stream_input {
public:
    explicit script_input(std::string bytes, std::size_t chunk = 4096, bool utf8 = false)
        : byte_stream_input(utf8), bytes_(std::move(bytes)), chunk_(chunk ? chunk : 1) {}
    // How many bytes it has handed over.
    std::size_t taken() const { return taken_; }

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override;
    std::string bytes_;
    std::size_t chunk_;
    std::size_t taken_ = 0;
};

// A screen in memory. `interactive` decides the flushing rules it gets; each
// write is kept apart so that tests can see when output was flushed.
class memory_output final : public console::output_device {
public:
    explicit memory_output(bool interactive = false) : interactive_(interactive) {}
    void write(std::string_view bytes) override;
    bool interactive() const override { return interactive_; }
    void clear_screen() override { ++clears; }

    std::string text;  // everything written
    std::size_t writes = 0;
    std::size_t clears = 0;

private:
    bool interactive_;
};

}  // namespace testing_support
