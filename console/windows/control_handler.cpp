// The ways the process ends from outside: the console's control events
// (Ctrl-C, Ctrl-Break, closing the window, logging off), each by the
// system's own handler on a thread of its own, and a reader of its output
// that has gone. The console gets its input mode back first.
#include "console/windows/system.h"

namespace console {
namespace {

// The input mode in force before a read set its own, kept where the
// control handler can reach it.
HANDLE read_input = nullptr;
DWORD callers_mode = 0;
volatile LONG in_read_mode = 0;

BOOL WINAPI on_console_event(DWORD) {
    put_back_callers_mode();
    return FALSE;
}

}  // namespace

void keep_callers_mode(HANDLE input, DWORD mode) {
    read_input = input;
    callers_mode = mode;
    InterlockedExchange(&in_read_mode, 1);
}

void put_back_callers_mode() {
    if (InterlockedCompareExchange(&in_read_mode, 0, 1) == 1) SetConsoleMode(read_input, callers_mode);
}

void install_control_handler() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void end_for_reader_gone() {
    constexpr UINT reader_gone_status = 128 + 13;
    put_back_callers_mode();
    ExitProcess(reader_gone_status);
}

}  // namespace console
