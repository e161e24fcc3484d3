// Runs the program as a separate process with its standard channels wired to
// files, the way a scripted session runs it.
#pragma once

#include <string>

namespace testing_support {

struct run_result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;
};

struct run_options {
    const char* stdin_path = nullptr;   // instead of the input bytes
    const char* stdout_path = nullptr;  // instead of a file that is read back
    bool close_stdin = false;
    bool stdout_to_closed_pipe = false;  // a pipe whose reader has gone
};

run_result run_agent(const std::string& input, const run_options& options = {});

std::string read_file(const std::string& path);

// CP866 bytes from UTF-8 text, and back, by the system's converter.
std::string to_cp866(const std::string& utf8);
std::string from_cp866(const std::string& cp866);

}  // namespace testing_support
