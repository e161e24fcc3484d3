// Starts a program in this console and types into it as the console's own
// keyboard would, by writing key events into the console's input: a test
// can so press keys that no terminal can send through Wine (a dead key, a
// key held down), at the moment the program waits for them.
//
//   console_launcher [--mode=HEX] PROGRAM [ARGUMENT...] -- STEP...
//
// --mode sets the console's input mode before the program starts, as an
// earlier program may have left it. Each step waits or types:
//   screen:TEXT    waits until the console's screen shows TEXT
//   key-wait       waits until the console's input has no line input
//   line-read      waits until it has line input
//   type:TEXT      each character pressed and released; a line feed is Enter
//   down:VK:UNIT   one key event, its virtual key and UTF-16 unit in hex
//   up:VK:UNIT
// Then it waits for the program and exits with its status, or with 125 when
// the program left the console in another input mode than the one it found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

void write_event(bool down, WORD virtual_key, wchar_t unit) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.uChar.UnicodeChar = unit;
    DWORD written = 0;
    WriteConsoleInputW(input_handle(), &record, 1, &written);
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
    unsigned key = 0, unit = 0;
    if (std::swscanf(rest.c_str(), L"%x:%x", &key, &unit) != 2) return false;
    write_event(down, static_cast<WORD>(key), static_cast<wchar_t>(unit));
    return true;
}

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
    return step_result::not_understood;
}

// One argument of a command line, quoted as the C runtime reads it back.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

int fail(const char* what) {
    std::fprintf(stderr, "console_launcher: %s\n", what);
    return launcher_failed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int next = 1;
    const std::wstring_view mode_option = L"--mode=";
    if (next < argc && std::wstring_view(argv[next]).substr(0, mode_option.size()) == mode_option) {
        const DWORD mode = std::wcstoul(argv[next] + mode_option.size(), nullptr, 16);
        if (!SetConsoleMode(input_handle(), mode)) return fail("the console's input mode cannot be set");
        ++next;
    }
    std::wstring command;
    for (; next < argc && std::wstring_view(argv[next]) != L"--"; ++next) {
        if (!command.empty()) command += L' ';
        append_quoted(command, argv[next]);
    }
    if (command.empty() || next == argc) return fail("usage: console_launcher [--mode=HEX] PROGRAM [ARGUMENT...] -- STEP...");
    const DWORD mode_before = input_mode();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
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
    if (input_mode() != mode_before) {
        std::fprintf(stderr, "console_launcher: the input mode was left at %lx, not %lx\n", input_mode(), mode_before);
        return left_mode_changed;
    }
    return static_cast<int>(status);
}
