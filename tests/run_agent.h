// Runs the program as a separate process with its standard channels wired to
// files, the way a scripted session runs it.
#pragma once

#include <string>
#include <vector>

#include "text.h"

namespace testing_support {

struct run_result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;
    long input_taken = 0;  // how far the program read into its input
};

struct run_options {
    const char* stdin_path = nullptr;   // instead of the input bytes
    const char* stdout_path = nullptr;  // instead of a file that is read back
    bool close_stdin = false;
    bool stdin_write_only = false;  // stdin_path, or the input bytes' file, opened for writing only
    bool stdout_to_closed_pipe = false;  // a pipe whose reader has gone
    enum class disposition { inherited, ignored, blocked };
    disposition sigpipe = disposition::inherited;  // how the program is started with SIGPIPE
    std::vector<std::string> arguments = {};
};

run_result run_agent(const std::string& input, const run_options& options = {});

}  // namespace testing_support
