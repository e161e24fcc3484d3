// The Windows program as a process, where the Windows tree's tests run
// (under Wine in CI): its answers and its ends on redirected channels, and
// on a console of its own, which the console launcher types into as the
// console's keyboard would.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "exercise/command_line.h"
#include "quoted_argument.h"
#include "session_steps.h"
#include "text.h"

namespace {

using testing_support::launcher_steps;
using testing_support::session_plan;
using testing_support::session_steps;
using testing_support::to_cp866;

std::wstring wide(std::string_view utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// The build puts the console launcher beside this test, and the program one
// folder up.
std::wstring tests_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/"));
}
std::wstring agent_path() { return tests_folder() + L"\\..\\agent.exe"; }
std::wstring launcher_path() { return tests_folder() + L"\\console_launcher.exe"; }

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& arguments) {
    std::wstring line;
    testing_support::append_quoted(line, program);
    for (const std::string& argument : arguments) {
        line += L' ';
        testing_support::append_quoted(line, wide(argument));
    }
    return line;
}

// A file's name of its own, for a process to write; gone with this.
class temporary_path {
public:
    temporary_path() {
        std::wstring folder(MAX_PATH, L'\0');
        folder.resize(GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
        path_.resize(MAX_PATH);
        GetTempFileNameW(folder.c_str(), L"agt", 0, path_.data());
        path_.resize(path_.find(L'\0'));
    }
    ~temporary_path() { DeleteFileW(path_.c_str()); }
    temporary_path(const temporary_path&) = delete;
    temporary_path& operator=(const temporary_path&) = delete;

    const std::wstring& path() const { return path_; }
    std::string read_all() const {
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string text;
        char buffer[4096];
        for (DWORD got = 0; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;) text.append(buffer, got);
        CloseHandle(file);
        return text;
    }

private:
    std::wstring path_;
};

// A file of its own, open for a process to inherit as a standard channel:
// gone once closed.
class temporary_file {
public:
    temporary_file() {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        handle_ = CreateFileW(name_.path().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    ~temporary_file() { CloseHandle(handle_); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    HANDLE handle() const { return handle_; }
    void write(std::string_view bytes) {
        DWORD written = 0;
        WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    }
    std::string read_all() const {
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        std::string text;
        char buffer[4096];
        for (DWORD got = 0; ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got > 0;) text.append(buffer, got);
        return text;
    }

private:
    temporary_path name_;
    HANDLE handle_;
};

// A pipe whose read end is the program's, or whose write end is.
struct pipe_ends {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    explicit pipe_ends(bool program_reads) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        CreatePipe(&read, &write, &inherited, 1 << 16);
        SetHandleInformation(program_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~pipe_ends() {
        close(read);
        close(write);
    }
    pipe_ends(const pipe_ends&) = delete;
    pipe_ends& operator=(const pipe_ends&) = delete;
    static void close(HANDLE& h) {
        if (h) CloseHandle(h);
        h = nullptr;
    }
};

// The console launcher's own statuses.
constexpr DWORD launcher_saw_the_mode_changed = 125;
constexpr DWORD launcher_failed = 126;

struct process_result {
    DWORD status = 0;
    std::string out;  // standard output, or the console's screen
    std::string err;
};

// Waits for a process; one that does not end in time is ended, with the
// processes it started (all of them in `job`), and fails the test.
DWORD wait_for(const PROCESS_INFORMATION& process, HANDLE job) {
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end";
        TerminateJobObject(job, 1);
    }
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// A job whose processes end when it is closed: nothing a test starts outlives it.
struct job_object {
    HANDLE handle = CreateJobObjectW(nullptr, nullptr);
    job_object() {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    ~job_object() { CloseHandle(handle); }
    job_object(const job_object&) = delete;
    job_object& operator=(const job_object&) = delete;
};

// Started in `job`: with a console of its own that has no window, or with
// none, whose standard channels are all redirected.
bool start(std::wstring line, STARTUPINFOW& startup, bool redirected, HANDLE job, PROCESS_INFORMATION& process) {
    const DWORD console = redirected ? DETACHED_PROCESS : CREATE_NO_WINDOW;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, redirected, console | CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return false;
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    return true;
}

// How the program's standard channels are redirected.
struct redirection {
    enum class input_kind { file, pipe, closed };
    input_kind input = input_kind::file;
    bool reader_gone = false;  // standard output is a pipe whose reader has closed it
};

// The program with its standard channels redirected: `input` on standard
// input, its output and errors read back.
process_result run_redirected(const std::vector<std::string>& arguments, std::string_view input = "",
                              redirection how = {}) {
    temporary_file in_file, out_file, err_file;
    pipe_ends in_pipe(true), out_pipe(false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err_file.handle();
    switch (how.input) {
    case redirection::input_kind::file:
        in_file.write(input);
        startup.hStdInput = in_file.handle();
        break;
    case redirection::input_kind::pipe: {
        DWORD written = 0;
        WriteFile(in_pipe.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        pipe_ends::close(in_pipe.write);  // the writer is done: the pipe ends after the input
        startup.hStdInput = in_pipe.read;
        break;
    }
    case redirection::input_kind::closed: startup.hStdInput = nullptr; break;
    }
    if (how.reader_gone) {
        pipe_ends::close(out_pipe.read);
        startup.hStdOutput = out_pipe.write;
    } else {
        startup.hStdOutput = out_file.handle();
    }
    job_object job;
    PROCESS_INFORMATION process{};
    process_result result;
    if (!start(command_line(agent_path(), arguments), startup, true, job.handle, process)) {
        ADD_FAILURE() << "agent.exe cannot be started: error " << GetLastError();
        return result;
    }
    result.status = wait_for(process, job.handle);
    result.out = out_file.read_all();
    result.err = err_file.read_all();
    return result;
}

// The program started by the console launcher in a console of its own (one
// without a window), which the launcher types into by `steps`; `out` is the
// console's screen at the end, as UTF-8.
process_result launched(const launcher_steps& steps, const std::vector<std::string>& options = {},
                        const std::vector<std::string>& arguments = {}) {
    const temporary_path screen;
    std::wstring line;
    testing_support::append_quoted(line, launcher_path());
    for (const std::string& option : options) {
        line += L' ';
        testing_support::append_quoted(line, wide(option));
    }
    line += L" ";
    testing_support::append_quoted(line, L"--screen=" + screen.path());
    line += L' ' + command_line(agent_path(), arguments) + L" --";
    for (const std::string& step : steps) {
        line += L' ';
        testing_support::append_quoted(line, wide(step));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    job_object job;
    PROCESS_INFORMATION process{};
    process_result result;
    if (!start(line, startup, false, job.handle, process)) {
        ADD_FAILURE() << "the console launcher cannot be started: error " << GetLastError();
        return result;
    }
    result.status = wait_for(process, job.handle);
    EXPECT_NE(result.status, launcher_failed) << "the console launcher could not do its part";
    result.out = screen.read_all();
    return result;
}


// The typical session, its keys typed after the lines, as a script gives it.
std::string typical_session() { return "Италия\n350\nk" + testing_support::matrix_rows(1) + "kkq"; }

TEST(WindowsProgram, TheUsageAndTheVersionAreTheBytesOfLinux) {
    const std::string usage = agent::usage(agent::conventions::windows);
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, usage}, {{"/?"}, usage}, {{"-?"}, usage}, {{"foo", "/?"}, usage},
        {{"--version"}, agent::version_text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const process_result result = run_redirected(c.arguments);
        EXPECT_EQ(result.status, 0u);
        EXPECT_EQ(result.out, c.out) << "a line feed became CR LF, or the text is another";
        EXPECT_EQ(result.err, "");
    }
}

// A pager that quits before the end: the program ends as SIGPIPE ends it
// on Linux, quietly, with the status a shell shows for that.
TEST(WindowsProgram, AReaderGoneEndsItQuietlyWith141) {
    const std::vector<std::vector<std::string>> runs = {{}, {"--help"}, {"--version"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.empty() ? "a session" : arguments.front());
        const process_result result = run_redirected(arguments, to_cp866(typical_session()), {.reader_gone = true});
        EXPECT_EQ(result.status, 141u);
        EXPECT_EQ(result.err, "");
    }
}

// A pipe's end (its writer closed it) is the input's end, as a file's is:
// the same session gives the same bytes and status through either.
TEST(WindowsProgram, APipeEndsAsAFileDoes) {
    const std::string session = to_cp866(typical_session());
    const process_result through_file = run_redirected({}, session);
    const process_result through_pipe = run_redirected({}, session, {.input = redirection::input_kind::pipe});
    EXPECT_EQ(through_file.status, static_cast<DWORD>('q'));
    EXPECT_EQ(through_pipe.status, static_cast<DWORD>('q'));
    EXPECT_EQ(through_pipe.err, "") << "the pipe's end was taken for a read error";
    EXPECT_EQ(through_pipe.out, through_file.out);
    EXPECT_NE(through_file.out.find(to_cp866("В 6-ой строке элементов нет.")), std::string::npos) << through_file.out;
    // Without the last key the input ends at the last wait: 4, the end's key.
    const process_result cut = run_redirected({}, session.substr(0, session.size() - 1),
                                              {.input = redirection::input_kind::pipe});
    EXPECT_EQ(cut.status, 4u);
    EXPECT_EQ(cut.err, "");
}

TEST(WindowsProgram, AClosedStandardInputIsAReadError) {
    const process_result result = run_redirected({}, "", {.input = redirection::input_kind::closed});
    EXPECT_EQ(result.status, 1u);
    EXPECT_TRUE(result.err.starts_with("agent: cannot read standard input: ")) << result.err;
    EXPECT_EQ(result.err.find("\r"), std::string::npos) << result.err;
}

// Redirected, a wrong argument is named in the channel's own text: CP866
// bytes, with "?" for what CP866 lacks, or UTF-8 where it is chosen.
TEST(WindowsProgram, AWrongArgumentIsNamedInTheChannelsText) {
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"日本語"}, "agent: unexpected argument '?\?\?' (try 'agent --help')\n"},
        {{"Рим"}, to_cp866("agent: unexpected argument 'Рим' (try 'agent --help')\n")},
        {{"--encoding=utf-8", "日本語"}, "agent: unexpected argument '日本語' (try 'agent --help')\n"},
        {{"日本語", "--encoding=utf-8"}, "agent: unexpected argument '日本語' (try 'agent --help')\n"},
        {{"--encoding=утф8"}, to_cp866("agent: unknown encoding 'утф8' (try 'agent --help')\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const process_result result = run_redirected(c.arguments);
        EXPECT_EQ(result.status, 2u);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(WindowsConsole, AWrongArgumentShowsAsTyped) {
    const process_result result = launched({}, {}, {"日本語"});
    EXPECT_EQ(result.status, 2u);
    EXPECT_NE(result.out.find("agent: unexpected argument '日本語' (try 'agent --help')"), std::string::npos)
        << result.out;
}

// A console read that fails (here the console's screen given as standard
// input, which no read can read) is a read error, as on Linux, not the end
// of the input, which would play every scene through.
TEST(WindowsConsole, AFailedReadIsAReadError) {
    const process_result result = launched({}, {"--stdin=screen"});
    EXPECT_EQ(result.status, 1u);
    EXPECT_NE(result.out.find("agent: cannot read standard input: "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Массив M"), std::string::npos) << "the session played on:\n" << result.out;
}

// The keys that the console types otherwise than a Linux terminal, as the
// last key: the status is the Linux program's code for them.
TEST(WindowsConsole, TheLastKeyGivesTheLinuxCode) {
    const struct {
        const char* what;
        launcher_steps events;  // virtual key, UTF-16 unit, control-key state
        DWORD code;
    } cases[] = {
        {"Backspace", {"down:8:8", "up:8:8"}, 127},
        {"Ctrl+Backspace", {"down:11:0:8", "down:8:7f:8", "up:8:7f:8", "up:11:0"}, 8},
        {"Shift+Tab", {"down:10:0:10", "down:9:9:10", "up:9:9:10", "up:10:0"}, 0},
        {"Ctrl+Tab", {"down:11:0:8", "down:9:0:8", "up:9:0:8", "up:11:0"}, 9},
        {"Ctrl+Space", {"down:11:0:8", "down:20:20:8", "up:20:20:8", "up:11:0"}, 0},
        {"Ctrl+8", {"down:11:0:8", "down:38:0:8", "up:38:0:8", "up:11:0"}, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const process_result result = launched(testing_support::typed_ahead_session(c.events));
        EXPECT_EQ(result.status, c.code);
        EXPECT_NE(result.out.find("В 6-ой строке элементов нет."), std::string::npos) << result.out;
    }
}

// Ctrl-C ends the program at a key wait and in a line read, and the console
// keeps the input mode it had before: the launcher would end with 125.
TEST(WindowsConsole, CtrlCLeavesTheInputModeAsItWas) {
    const struct {
        const char* what;
        launcher_steps steps;
        std::vector<std::string> options;
    } cases[] = {
        {"at a key wait", {"screen:страны:", "type:Италия\n350\n", "screen:поездки!", "key-wait", "ctrl-c"}, {}},
        // A console left without line input: the line read sets it.
        {"in a line read", {"screen:страны:", "line-read", "ctrl-c"}, {"--mode=1f1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const process_result result = launched(c.steps, c.options);
        EXPECT_NE(result.status, launcher_saw_the_mode_changed) << "the console's input mode is not the one found";
        EXPECT_EQ(result.out.find("Массив M"), std::string::npos) << "Ctrl-C was taken for a key:\n" << result.out;
    }
}

// The table of a typical session played key by key, on the console's screen.
TEST(WindowsConsole, ATypicalSessionShowsItsTable) {
    const process_result result = launched(session_steps(session_plan{}));
    EXPECT_EQ(result.status, static_cast<DWORD>('q'));
    EXPECT_NE(result.out.find("║        7e+00║        2e+00║        3e+00║        4e+00║            5║"),
              std::string::npos)
        << result.out;
}

}  // namespace
