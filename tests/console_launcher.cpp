// Starts a program in this console and types into it as the console's own
// keyboard would, by writing key events into the console's input: a test
// can so press keys that no terminal can send through Wine (a dead key, a
// key held down), at the moment the program waits for them.
//
//   console_launcher [OPTION...] PROGRAM [ARGUMENT...] -- STEP...
//
// Options:
//   --mode=HEX      the console's input mode before the program starts, as
//                   an earlier program may have left it
//   --screen=FILE   once the program has ended, its screen is written to
//                   FILE: each row as UTF-8, without the spaces that end it
//   --stdin=screen  the program's standard input is the console's screen,
//                   which no console read can read
// Each step waits or types:
//   screen:TEXT    waits until the console's screen shows TEXT
//   key-wait       waits until the console's input has no line input
//   line-read      waits until it has line input
//   type:TEXT      each character pressed and released; a line feed is Enter
//   down:VK:UNIT[:STATE]  one key event: its virtual key, UTF-16 unit and
//   up:VK:UNIT[:STATE]    control-key state, in hex
//   ctrl-c         Ctrl+C pressed and released, which the console takes
//                  for its interrupt; the launcher itself ignores it
// Then it waits for the program and exits with its status, or with 125 when
// the program left the console in another input mode than the one it found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "quoted_argument.h"

namespace {

using testing_support::append_quoted;

constexpr int left_mode_changed = 125;
constexpr int launcher_failed = 126;

HANDLE input_handle() { return GetStdHandle(STD_INPUT_HANDLE); }

DWORD input_mode() {
    DWORD mode = 0;
    GetConsoleMode(input_handle(), &mode);
    return mode;
}

HANDLE program = nullptr;

bool program_ended() { return WaitForSingleObject(program, 0) == WAIT_OBJECT_0; }

// A state of the console that the program brings about, looked at again
// until it holds, as the program gets there in its own time; false when the
// program has ended without it.
template <class Condition>
bool wait_until(Condition holds) {
    while (!holds()) {
        if (program_ended()) return false;
        Sleep(5);
    }
    return true;
}

bool screen_shows(std::wstring_view text) {
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring shown(cells, L' ');
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &got)) return false;
    shown.resize(got);
    return shown.find(text) != std::wstring::npos;
}

void write_event(bool down, WORD virtual_key, wchar_t unit, DWORD control_keys = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.uChar.UnicodeChar = unit;
    key.dwControlKeyState = control_keys;
    DWORD written = 0;
    WriteConsoleInputW(input_handle(), &record, 1, &written);
}

// The console's screen, row by row, as UTF-8 without the spaces that end
// each row, and without the empty rows at its end.
std::string screen_text() {
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return {};
    std::string text;
    std::size_t kept = 0;
    for (SHORT row = 0; row < info.dwSize.Y; ++row) {
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, row}, &got);
        cells.resize(got);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        const int size = WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()), nullptr, 0,
                                             nullptr, nullptr);
        std::string line(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()), line.data(), size, nullptr,
                            nullptr);
        text += line + "\n";
        if (!line.empty()) kept = text.size();
    }
    text.resize(kept);
    return text;
}

bool save_screen(const wchar_t* path) {
    FILE* file = _wfopen(path, L"wb");
    if (!file) return false;
    const std::string text = screen_text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The virtual key that types a character on a US layout, where it has one.
WORD virtual_key_of(wchar_t c) {
    if (c >= L'a' && c <= L'z') return static_cast<WORD>(c - L'a' + 'A');
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L' ') return static_cast<WORD>(c);
    if (c == L'.') return VK_OEM_PERIOD;
    if (c == L'-') return VK_OEM_MINUS;
    return 0;
}

void type(std::wstring_view text) {
    for (const wchar_t c : text) {
        const wchar_t unit = c == L'\n' ? L'\r' : c;
        const WORD key = c == L'\n' ? VK_RETURN : virtual_key_of(c);
        write_event(true, key, unit);
        write_event(false, key, unit);
    }
}

bool key_event(std::wstring_view step, bool down) {
    const std::wstring rest(step.substr(step.find(L':') + 1));
    unsigned key = 0, unit = 0, state = 0;
    if (std::swscanf(rest.c_str(), L"%x:%x:%x", &key, &unit, &state) < 2) return false;
    write_event(down, static_cast<WORD>(key), static_cast<wchar_t>(unit), state);
    return true;
}

// The console interrupts every process on it; the launcher goes on.
BOOL WINAPI ignore_interrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

enum class step_result { done, program_ended, not_understood };

step_result run_step(std::wstring_view step) {
    const auto starts = [&](std::wstring_view prefix) { return step.substr(0, prefix.size()) == prefix; };
    const auto waited = [](bool held) { return held ? step_result::done : step_result::program_ended; };
    if (starts(L"screen:")) {
        const std::wstring_view text = step.substr(7);
        return waited(wait_until([&] { return screen_shows(text); }));
    }
    if (step == L"key-wait") return waited(wait_until([] { return (input_mode() & ENABLE_LINE_INPUT) == 0; }));
    if (step == L"line-read") return waited(wait_until([] { return (input_mode() & ENABLE_LINE_INPUT) != 0; }));
    if (starts(L"type:")) {
        type(step.substr(5));
        return step_result::done;
    }
    if ((starts(L"down:") || starts(L"up:")) && key_event(step, starts(L"down:"))) return step_result::done;
    if (step == L"ctrl-c") {
        write_event(true, 'C', L'\x03', LEFT_CTRL_PRESSED);
        write_event(false, 'C', L'\x03', LEFT_CTRL_PRESSED);
        return step_result::done;
    }
    return step_result::not_understood;
}

int fail(const char* what) {
    std::fprintf(stderr, "console_launcher: %s\n", what);
    return launcher_failed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int next = 1;
    const wchar_t* screen_file = nullptr;
    bool stdin_screen = false;
    for (; next < argc && std::wstring_view(argv[next]).substr(0, 2) == L"--" && std::wstring_view(argv[next]) != L"--";
         ++next) {
        const std::wstring_view option = argv[next];
        const auto value_of = [&](std::wstring_view name) {
            return option.substr(0, name.size()) == name ? argv[next] + name.size() : nullptr;
        };
        if (const wchar_t* mode = value_of(L"--mode=")) {
            if (!SetConsoleMode(input_handle(), std::wcstoul(mode, nullptr, 16)))
                return fail("the console's input mode cannot be set");
        } else if (const wchar_t* file = value_of(L"--screen=")) {
            screen_file = file;
        } else if (option == L"--stdin=screen") {
            stdin_screen = true;
        } else {
            return fail("an option is not understood");
        }
    }
    SetConsoleCtrlHandler(ignore_interrupt, TRUE);
    std::wstring command;
    for (; next < argc && std::wstring_view(argv[next]) != L"--"; ++next) {
        if (!command.empty()) command += L' ';
        append_quoted(command, argv[next]);
    }
    if (command.empty() || next == argc) return fail("usage: console_launcher [OPTION...] PROGRAM [ARGUMENT...] -- STEP...");
    const DWORD mode_before = input_mode();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (stdin_screen) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return fail("the program cannot be started");
    program = process.hProcess;
    // A program that ends before a step it was to bring about has its
    // status looked at all the same: the test sees what it did instead.
    for (++next; next < argc; ++next) {
        const step_result result = run_step(argv[next]);
        if (result == step_result::not_understood) return fail("a step is not understood");
        if (result == step_result::program_ended) break;
    }
    WaitForSingleObject(program, INFINITE);
    DWORD status = launcher_failed;
    GetExitCodeProcess(program, &status);
    if (screen_file && !save_screen(screen_file)) return fail("the screen cannot be saved");
    if (input_mode() != mode_before) {
        std::fprintf(stderr, "console_launcher: the input mode was left at %lx, not %lx\n", input_mode(), mode_before);
        return left_mode_changed;
    }
    return static_cast<int>(status);
}
