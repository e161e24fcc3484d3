#include "exercise/program.h"

#include "console/channels.h"
#include "exercise/agent.h"
#include "exercise/command_line.h"

namespace {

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

int agent::program(int argc, const char* const* argv, conventions style) {
    const agent::command_line command = agent::read_command_line(argc, argv, style);
    switch (command.what) {
    case agent::command_line::request::help: return console::write_answer(agent::usage(style)) ? 0 : 1;
    case agent::command_line::request::version: return console::write_answer(agent::version_text()) ? 0 : 1;
    case agent::command_line::request::mistake:
        console::report_command_line_mistake(command.mistake + "\n", command.charset);
        return 2;
    case agent::command_line::request::run: break;
    }
    return play(command.charset);
}
