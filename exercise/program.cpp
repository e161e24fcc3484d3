/*
 * Carries out what the command line asked for: text on standard output, a mistake reported with
 * status 2, or a run of the exercise on channels opened in the chosen character set. Of the run's
 * outcomes, the exercise's own result becomes the exit status, an overflow gives 3, and a failed
 * read or write gives 1.
 */
#include "exercise/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/channels.h"
#include "exercise/agent.h"
#include "exercise/command_line.h"

namespace {

// Help and the version go to standard output; a failure to write them is
// reported as for the exercise's own output.
int print(std::string_view text) {
    // Output is buffered, so a full disk may show only at the flush; both results are needed
    // before 0 is returned.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    std::fputs(console::output_error_message({std::strerror(errno)}).c_str(), stderr);
    return 1;
}

// The inner handlers flush as well, and that flush may fail in turn; the outer handler catches the
// output error from there as from the run.
int play(console::encoding charset) {
    console::channels process(charset);
    console::session io(process.keyboard(), process.screen());
    try {
        try {
            const int last_key = agent::run(io);
            io.cout.flush();
            return last_key;
        } catch (const console::fp_overflow&) {
            // What was already shown must not be lost with the stop.
            io.cout.flush();
            process.report_overflow();
            return 3;
        } catch (const console::input_error& error) {
            io.cout.flush();
            process.report_input_error(error);
            return 1;
        }
    } catch (const console::output_error& error) {
        process.report_output_error(error);
        return 1;
    }
}

}  // namespace

int agent::program(int argc, const char* const* argv) {
    const agent::command_line command = agent::read_command_line(argc, argv);
    switch (command.what) {
    case agent::command_line::request::help: return print(agent::usage());
    case agent::command_line::request::version: return print(agent::version_text());
    case agent::command_line::request::mistake:
        console::report_command_line_mistake(command.mistake + "\n", command.charset);
        return 2;
    case agent::command_line::request::run: break;
    }
    return play(command.charset);
}
