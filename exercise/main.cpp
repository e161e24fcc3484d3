#include "console/terminal.h"
#include "exercise/agent.h"

int main() {
    console::terminal term;
    console::console io(term.keyboard(), term.screen());
    try {
        try {
            const int last_key = agent::run(io);
            io.cout.flush();
            return last_key;
        } catch (const console::fp_overflow&) {
            // What was already shown must not be lost with the stop.
            io.cout.flush();
            term.report_overflow();
            return 3;
        }
    } catch (const console::output_error& error) {
        term.report_output_error(error);
        return 1;
    }
}
