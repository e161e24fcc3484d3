// The program on a pseudo-terminal, driven as a person at the keyboard
// would: what the screen shows, what is echoed, and the terminal's modes
// before, during and after the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "run_agent.h"
#include "session_steps.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using testing_support::activity;
using testing_support::input_channel;
using testing_support::terminal_setup;

// The program in the foreground of its own terminal, started by a small job
// shell (pty_session.h), or the terminal's own command, with no shell.
class terminal_run {
public:
    explicit terminal_run(const char* locale) : terminal_run(terminal_setup{.locale = locale}) {}
    explicit terminal_run(const terminal_setup& setup)
        : native_(!setup.program || std::strcmp(setup.program, AGENT_PATH) == 0), pty_(with_program(setup)) {}

    void type(const std::string& bytes) { ASSERT_TRUE(pty_.type(bytes)) << "the program ended before it was all typed"; }

    // Reads the screen until `text` appears (carriage returns dropped);
    // returns everything read since the previous wait.
    std::string wait_for(const std::string& text) {
        pty_.wait_until([&] { return pty_.shown().find(text, consumed_) != std::string::npos; });
        const std::string& screen = pty_.shown();
        const std::size_t at = screen.find(text, consumed_);
        EXPECT_NE(at, std::string::npos) << "never shown: " << text << "\nscreen:\n" << screen;
        const std::size_t end = at == std::string::npos ? screen.size() : at + text.size();
        std::string part = screen.substr(consumed_, end - consumed_);
        consumed_ = end;
        return part;
    }

    // Reads the screen until its rendered cells show `text`.
    bool wait_rendered(const std::string& text) {
        const bool shown = pty_.wait_until([&] { return pty_.rendered().find(text) != std::string::npos; });
        EXPECT_TRUE(shown) << "never shown: " << text << "\nscreen:\n" << pty_.rendered();
        return shown;
    }
    std::string rendered() const { return pty_.rendered(); }

    // Waits until the program waits for a key (or for a line): in key mode
    // (or line mode), and asleep in its read. The modes alone come too
    // early: a key wait sets key mode, then takes what has already arrived
    // as typed in line mode and echoed by the terminal, so what came with a
    // key typed in between would never be shown. A program not ours (Wine's
    // console) is known by its modes alone.
    bool wait_key_mode(bool wanted) {
        if (!native_)
            return wait_modes([wanted](const termios& now) { return ((now.c_lflag & ICANON) == 0) == wanted; });
        const activity waited = wanted ? activity::waiting_for_key : activity::waiting_for_line;
        return pty_.wait_until([&] {
            const pid_t program = reader();
            return program > 0 && pty_.look_at(program).now == waited;
        });
    }

    // Waits until the terminal leaves its signal keys to the program (ISIG
    // off), as it does for a wait of a program it cannot signal.
    bool wait_signal_keys_left_to_the_program() {
        return wait_modes([](const termios& now) { return (now.c_lflag & ISIG) == 0; });
    }

    bool wait_stopped() {
        return pty_.wait_until([&] { return pty_.look_at(job()).now == activity::stopped; });
    }

    template <class Wanted>
    bool wait_modes(Wanted wanted) {
        return pty_.wait_until([&] { return wanted(pty_.modes()); });
    }

    pid_t job() const { return pty_.job(); }

    // How often the program has gone to sleep so far: a wait for the
    // terminal is one sleep.
    long sleeps() { return pty_.sleeps(reader()); }

    // Waits until the program, woken after `before` sleeps (by a key, or a
    // signal), is asleep again in a wait for the terminal.
    bool wait_asleep_again(long before) {
        return pty_.wait_until([&] {
            const testing_support::sighting seen = pty_.look_at(reader());
            return waiting(seen) && seen.sleeps > before;
        });
    }

    // The shell's `fg` and `kill %1` for the stopped job.
    void fg() { pty_.fg(); }
    void kill_job() { pty_.kill_job(); }
    void signal_job(int signal_number) { kill(job(), signal_number); }
    // To the program under test, wherever in the job it runs.
    void signal_program(int signal_number) {
        ASSERT_TRUE(pty_.wait_until([&] { return reader() > 0; })) << "the program never ran";
        kill(reader(), signal_number);
    }

    // From now on the program can open no file: its lowest free descriptor
    // becomes its limit.
    void forbid_new_files() {
        const std::string fds = "/proc/" + std::to_string(job()) + "/fd/";
        int lowest_free = 0;
        while (std::filesystem::symlink_status(fds + std::to_string(lowest_free)).type() !=
               std::filesystem::file_type::not_found)
            ++lowest_free;
        rlimit limit{};
        ASSERT_EQ(prlimit(job(), RLIMIT_NOFILE, nullptr, &limit), 0);
        limit.rlim_cur = static_cast<rlim_t>(lowest_free);
        ASSERT_EQ(prlimit(job(), RLIMIT_NOFILE, &limit, nullptr), 0);
    }

    // The exit status, or 128 + the signal that ended the program; -1 when
    // it has not ended within the patience of the setup.
    int wait_exit() {
        if (!pty_.wait_until([&] { return pty_.ended(); })) return -1;
        pty_.take_all_output();
        return pty_.status();
    }

    // Reads the program's redirected output until `text` appears.
    bool piped_output_shows(const std::string& text) {
        return pty_.wait_until([&] { return pty_.piped().find(text) != std::string::npos; });
    }

    void put_back_modes_as_a_shell_does() { pty_.put_back_modes_as_a_shell_does(); }
    bool modes_as_before() const { return pty_.modes_as_before(); }
    const std::string& screen() const { return pty_.shown(); }
    const std::string& piped() const { return pty_.piped(); }

private:
    static terminal_setup with_program(terminal_setup setup) {
        if (!setup.program) setup.program = AGENT_PATH;
        return setup;
    }
    // The program under test, in the job or started by it, once it runs.
    pid_t reader() {
        if (reader_ <= 0) reader_ = pty_.running(AGENT_PATH);
        return reader_;
    }

    bool native_;
    testing_support::pty_session pty_;
    std::size_t consumed_ = 0;
    pid_t reader_ = -1;
};

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The process that `parent` started, once it has; -1 when none came.
pid_t child_of(pid_t parent) {
    const auto deadline = clock_type::now() + 10s;
    while (clock_type::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            std::getline(stat, text);
            const std::size_t name_end = text.rfind(')');
            if (name_end == std::string::npos) continue;
            std::istringstream fields(text.substr(name_end + 1));
            std::string state;
            pid_t ppid = -1;
            fields >> state >> ppid;
            if (ppid == parent) return std::stoi(entry.path().filename().string());
        }
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

bool running(pid_t pid) { return kill(pid, 0) == 0; }

using testing_support::matrix_rows;

// Ended by `signal_number`, as a shell sees it (128 + its number), with the
// terminal's modes as they were.
void expect_ended_by(terminal_run& run, int signal_number) {
    EXPECT_EQ(run.wait_exit(), 128 + signal_number);
    EXPECT_TRUE(run.modes_as_before());
}

TEST(Terminal, Utf8SessionFromStartToEnd) {
    terminal_run run("C.UTF-8");
    EXPECT_TRUE(run.wait_for("\x1b[H\x1b[2J").size() == 7) << "the screen is cleared first";
    run.wait_for("Пожалуйста, введите название любой страны:\n");
    run.type("Италия\n");
    run.wait_for(" - Да, например, Италия.\n\n - Италия? Очень интересно! А сколько стоит тур?");
    run.type("350 7\n");  // the 7 stays in the line buffer for the matrix
    run.wait_for("350 - это дорого для такой крохотной поездки!");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("k");
    const std::string after_key = run.wait_for("Массив M: \n\n7   ");
    EXPECT_EQ(after_key.find('k'), std::string::npos) << "the key was echoed: " << after_key;
    EXPECT_TRUE(after_key.starts_with("\x1b[H\x1b[2J")) << after_key;

    run.type(matrix_rows(2));
    run.wait_for("Сумма элементов массива = 826");  // 7 in place of 1
    const std::string table = run.wait_for("╚═════════════╩═════════════╩═════════════╩═════════════╩═════════════╝\n");
    ASSERT_TRUE(run.wait_key_mode(true));
    int framed_lines = 0;
    for (std::size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = table.substr(start, end - start);
        if (!line.starts_with("╔") && !line.starts_with("║") && !line.starts_with("╟") &&
            !line.starts_with("╠") && !line.starts_with("╚"))
            continue;
        ++framed_lines;
        const std::u32string columns = [&] {
            std::u32string out;
            for (std::size_t i = 0; i < line.size(); ++i)
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) out.push_back(U'x');
            return out;
        }();
        EXPECT_EQ(columns.size(), 71u) << line;
    }
    EXPECT_EQ(framed_lines, 3 + 8 + 8);  // borders and captions, rows, separators
    EXPECT_EQ(run.screen().find("строке"), std::string::npos) << "the search shows before the key";

    run.type("k");
    run.wait_for("\nВ 0-ой строке выводится 7\n\nВ 2-ой строке элементов нет.\n"
                 "\nВ 4-ой строке элементов нет.\n\nВ 6-ой строке элементов нет.\n");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("q\x1b[A");  // an arrow is one key, and gives no character
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.modes_as_before());
}

TEST(Terminal, Cp866BytesUnderTheCLocaleAndCtrlCAtAKeyWait) {
    terminal_run run("C");
    run.wait_for(testing_support::to_cp866("страны:\n"));
    run.type(testing_support::to_cp866("Италия\n"));
    run.wait_for(testing_support::to_cp866(" - Да, например, Италия."));
    run.type("350\n");
    run.wait_for(testing_support::to_cp866("поездки!"));
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x03");
    expect_ended_by(run, SIGINT);
}

TEST(Terminal, CtrlZAtAKeyWaitGivesTheTerminalBackUntilContinued) {
    terminal_run run("C.UTF-8");
    run.wait_for("страны:\n");
    run.type("Ital\xFFя\n");  // malformed UTF-8 is shown as "?"
    run.wait_for(" - Да, например, Ital?я.");
    run.type("0\n");
    run.wait_for("покупаю!");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x1a");
    ASSERT_TRUE(run.wait_stopped());
    EXPECT_TRUE(run.modes_as_before());
    run.fg();
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\r");
    run.wait_for("Массив M: ");
    run.type(matrix_rows(1));
    run.wait_for("╚");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x04");  // Ctrl-D is an ordinary key in a key wait
    run.wait_for("6-ой строке");
    run.type("ab");
    EXPECT_EQ(run.wait_exit(), 'b');
    EXPECT_TRUE(run.modes_as_before());
}

// The dialogue up to its key wait, on a UTF-8 terminal.
void reach_first_key_wait(terminal_run& run) {
    run.wait_for("страны:\n");
    run.type("Италия\n");
    run.wait_for(" - Да, например, Италия.");
    run.type("350\n");
    run.wait_for("поездки!");
    ASSERT_TRUE(run.wait_key_mode(true));
}

// From the first key wait to the end, a key at each wait: the exit status.
// From the first key wait to the third, a key at each wait and the array.
void reach_third_key_wait(terminal_run& run) {
    run.type("k");
    run.wait_for("Массив M: ");
    EXPECT_TRUE(run.wait_key_mode(false)) << "line mode is back for the array";
    run.type(matrix_rows(1));
    run.wait_for("Сумма элементов массива = 820");
    run.wait_for("╚");
    EXPECT_TRUE(run.wait_key_mode(true));
    run.type("k");
    run.wait_for("6-ой строке элементов нет.");
    EXPECT_TRUE(run.wait_key_mode(true));
}

int play_on_to_the_end(terminal_run& run) {
    reach_third_key_wait(run);
    run.type("kq");
    return run.wait_exit();
}

// A signal that ends the program where it waits, typed or sent to it.
struct ending_signal {
    const char* what;
    bool at_key_wait;  // or at the first line read
    int signal;
    const char* key;  // nullptr: the signal comes from outside
};

void expect_ends_by(const terminal_setup& setup, const ending_signal& c) {
    SCOPED_TRACE(c.what);
    terminal_run run(setup);
    if (c.at_key_wait) reach_first_key_wait(run);
    else run.wait_for("страны:\n");
    if (c.key) run.type(c.key);
    else run.signal_program(c.signal);
    expect_ended_by(run, c.signal);
}

// Whether `screen` is `a` and `b` interleaved, each whole and in its order.
bool interleaving_of(const std::string& screen, const std::string& a, const std::string& b) {
    if (screen.size() != a.size() + b.size()) return false;
    // Row by row of a: reachable[j] when the screen's first i + j bytes are
    // a's first i and b's first j.
    std::vector<char> reachable(b.size() + 1, 0);
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 && j == 0) {
                reachable[0] = 1;
                continue;
            }
            const char c = screen[i + j - 1];
            const bool after_a = i > 0 && reachable[j] && a[i - 1] == c;
            const bool after_b = j > 0 && reachable[j - 1] && b[j - 1] == c;
            reachable[j] = after_a || after_b;
        }
    }
    return reachable[b.size()] != 0;
}

TEST(Terminal, APastedSessionEndsByItselfWithTheScreenOfThePipeRun) {
    const std::string script = testing_support::read_file(SESSIONS_DIR "/typical.in");
    const std::string piped = testing_support::from_cp866(
        testing_support::run_agent(testing_support::to_cp866(script)).out);
    terminal_run run("C.UTF-8");
    run.wait_for("страны:\n");
    run.type(script);
    EXPECT_EQ(run.wait_exit(), 'q');
    EXPECT_TRUE(run.modes_as_before());
    // The screen is the pipe run's text and the paste's echo, both whole.
    // The terminal echoes the paste as it takes it, which may go on after
    // the program has read the first lines and answered them.
    std::string screen = run.screen();
    for (std::size_t at; (at = screen.find("\x1b[H\x1b[2J")) != std::string::npos;) screen.erase(at, 7);
    EXPECT_TRUE(interleaving_of(screen, piped, script)) << screen;
}

// The terminal holds at most about 4 KiB of typed lines; the rest of a longer
// paste arrives as the program reads, some of it while a key wait reads its
// key, in key mode, unechoed and with its Enter a carriage return. Nothing
// of it is lost, and its lines end.
TEST(Terminal, APasteLongerThanTheTerminalsLineBufferPlaysToTheEnd) {
    std::string session = "Рим\n350\nk";
    for (int i = 1; i <= 40; ++i) session += std::to_string(i) + "." + std::string(150, '0') + "\n";
    session += "kkq";
    terminal_run run("C.UTF-8");
    run.wait_for("страны:\n");
    run.type(session);
    run.wait_for("Сумма элементов массива = 820");
    EXPECT_EQ(run.wait_exit(), 'q');
}

// An interactive shell reads the next command line itself, once the program
// has ended: what was typed after the last key is its own, Enter and all.
TEST(Terminal, WhatIsTypedAfterTheLastKeyIsLeftForTheShell) {
    ASSERT_TRUE(on_path("bash"));
    struct Case {
        const char* what;
        std::string at_third_wait;
        std::string at_last_wait;
    } cases[] = {
        {"with the last key", "k", "qecho status $?\r"},
        {"with the key before it", "kqecho status $?\r", ""},
        {"with the last key, a UTF-8 one", "k", "йecho status $?\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(terminal_setup{
            .started_under = {"sh", "-c", "export AGENT=\"$0\"; exec bash --norc --noprofile -i"}});
        run.type("\"$AGENT\"\r");
        reach_first_key_wait(run);
        reach_third_key_wait(run);
        run.type(c.at_third_wait);
        if (!c.at_last_wait.empty()) {
            ASSERT_TRUE(run.wait_key_mode(true));
            run.type(c.at_last_wait);
        }
        const std::string code = std::to_string(c.at_last_wait.starts_with("й") ? 0xA9 : 'q');
        run.wait_for("status " + code + "\n");  // its $? once the program has ended
        run.type("exit\r");
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_TRUE(run.modes_as_before());
    }
}

TEST(Terminal, WhatCameWithTheKeyIsShownAndReadWithTheNextLine) {
    terminal_run run("C.UTF-8");
    reach_first_key_wait(run);
    run.type("k1");  // in one burst
    run.wait_for("Массив M: \n\n1");  // shown where the line begins
    run.type("2 3 4 5\n");
    run.wait_for("2 3 4 5\n12   3   4   5   ");
}

// The terminal hands what a key wait left to the next line read as one
// piece, and a NUL at its end looks like the place of a Ctrl-D there: it is
// a byte of the line all the same, as on a pipe, not the end of input.
TEST(Terminal, ANulTypedRightAfterTheKeyIsAByteOfTheNextLine) {
    terminal_run run("C.UTF-8");
    reach_first_key_wait(run);
    run.type(std::string("k\0", 2));  // Ctrl-Space
    // Shown where the line begins, once the line read takes it; typed
    // before that, the rest would be echoed ahead of it.
    run.wait_for("Массив M: \n\n^@");
    run.type("1 2 3 4 5\n");
    run.wait_for("1 2 3 4 5\n");
    run.wait_for("Сумма элементов массива = 0");  // a NUL is no number
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("kkq");
    EXPECT_EQ(run.wait_exit(), 'q');
}

TEST(Terminal, EveryKeyIsReadWholeAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // typed 200 ms apart
        int code;
    } cases[] = {
        {"Alt+й", {"\x1bй"}, 0},
        {"Linux console F1", {"\x1b[[A"}, 0},
        {"й in two pieces", {"\xd0", "\xb9"}, 0xA9},
        // A Meta key that sends Esc puts one before the whole sequence.
        {"Alt+Up", {"\x1b\x1b[A"}, 0},
        {"Alt+F5", {"\x1b\x1b[15~"}, 0},
        {"Alt+F1", {"\x1b\x1bOP"}, 0},
        // Keys, not flow control, while a key is waited for.
        {"Ctrl-S", {"\x13"}, 19},
        {"Ctrl-Q", {"\x11"}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run("C.UTF-8");
        const auto press = [&] {
            ASSERT_TRUE(run.wait_key_mode(true));
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(200ms);
                run.type(c.pieces[i]);
            }
        };
        reach_first_key_wait(run);
        press();
        run.wait_for("Массив M: ");
        run.type(matrix_rows(1));
        run.wait_for("Сумма элементов массива = 820");  // nothing of the key reached a number
        run.wait_for("╚");
        ASSERT_TRUE(run.wait_key_mode(true));
        run.type("kk");
        run.wait_for("6-ой строке");
        press();
        EXPECT_EQ(run.wait_exit(), c.code);
        EXPECT_TRUE(run.modes_as_before());
    }
}

TEST(Terminal, WithoutAControllingTerminalTheModesComeBackAllTheSame) {
    {
        SCOPED_TRACE("the normal end");
        terminal_run run(terminal_setup{.own_session = true});
        reach_first_key_wait(run);
        EXPECT_EQ(play_on_to_the_end(run), 'q');
        EXPECT_TRUE(run.modes_as_before());
    }
    expect_ends_by({.own_session = true}, {"SIGTERM at a key wait", true, SIGTERM, nullptr});
}

// `setsid -w agent` from a shell with job control: the terminal cannot send
// the program its signals, so the program takes Ctrl-C and Ctrl-\ itself;
// then nothing of it is left, and the shell reads what is typed next.
TEST(Terminal, UnderSetsidCtrlCEndsItAndTheShellGetsTheNextLine) {
    ASSERT_TRUE(on_path("setsid"));
    const char* script = "set -m; setsid -w \"$0\"; echo \"status $?\"; read line; echo \"the shell read: $line\"";
    struct Case {
        const char* what;
        bool at_key_wait;
        std::string typed;  // the key, after what is typed before it
        std::string echoed;
    } cases[] = {
        {"Ctrl-C at a key wait", true, "\x03", ""},
        {"Ctrl-C at a line read, a word typed and erased in part", false, "Итал\x7f\x03", "Ита^C"},
        {"Ctrl-\\ at a key wait", true, "\x1c", ""},
        {"Ctrl-\\ at a line read", false, "\x1c", "^\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(terminal_setup{.iutf8 = true, .started_under = {"sh", "-c", script}});
        const pid_t program = child_of(child_of(run.job()));  // sh, setsid's waiter, the program
        ASSERT_GT(program, 0);
        if (c.at_key_wait) reach_first_key_wait(run);
        else run.wait_for("страны:\n");
        ASSERT_TRUE(run.wait_signal_keys_left_to_the_program());
        run.type(c.typed);
        run.wait_for("status ");
        EXPECT_NE(run.rendered().find(c.echoed), std::string::npos) << "echoed as the terminal does:\n" << run.rendered();
        EXPECT_FALSE(running(program));
        EXPECT_TRUE(run.modes_as_before());
        run.type("echo typed next\n");
        run.wait_for("the shell read: echo typed next");
        EXPECT_EQ(run.wait_exit(), 0);
    }
}

// Started with SIGINT blocked, the program still ends at a Ctrl-C that it
// takes itself, as the key says, with the terminal's modes as they were.
TEST(Terminal, UnderSetsidCtrlCEndsItThoughSigintIsBlocked) {
    for (const bool at_key_wait : {true, false}) {
        SCOPED_TRACE(at_key_wait ? "at a key wait" : "at a line read");
        terminal_run run(terminal_setup{.own_session = true, .interrupt_blocked = true});
        if (at_key_wait) reach_first_key_wait(run);
        else run.wait_for("страны:\n");
        ASSERT_TRUE(run.wait_signal_keys_left_to_the_program());
        run.type("\x03");
        expect_ended_by(run, SIGINT);
    }
}

// Typed in one burst with the price: the terminal ends a line at the
// Ctrl-C, but a key wait between them merges what it holds into one piece.
// The Ctrl-C still ends the program where it stands, also with more after it.
TEST(Terminal, UnderSetsidCtrlCTypedAheadOfAKeyWaitStillEndsIt) {
    const struct {
        const char* what;
        const char* typed;
    } cases[] = {{"the Ctrl-C last", "350\rk\x03"}, {"more after the Ctrl-C", "350\rk\x03" "1 2"}};
    for (const auto& [what, typed] : cases) {
        SCOPED_TRACE(what);
        terminal_run run(terminal_setup{.own_session = true});
        run.wait_for("страны:\n");
        run.type("Италия\n");
        run.wait_for("долларах США:\n");
        ASSERT_TRUE(run.wait_signal_keys_left_to_the_program());
        run.type(typed);
        expect_ended_by(run, SIGINT);
    }
}

// A program started with SIGINT ignored stays deaf to Ctrl-C there too:
// the key is dropped, and at a line read so is the line it interrupted.
TEST(Terminal, UnderSetsidAnIgnoredCtrlCDoesNothing) {
    ASSERT_TRUE(on_path("setsid"));
    terminal_run run(terminal_setup{.started_under = {"sh", "-c", "trap '' INT; exec setsid -w \"$0\""}});
    run.wait_for("страны:\n");
    ASSERT_TRUE(run.wait_signal_keys_left_to_the_program());
    run.type("Рим\x03Италия\n350\n");
    run.wait_for(" - Да, например, Италия.");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x03");
    run.type("k");
    run.wait_for("Массив M: ");
}

// Each key that signals in a piece merged over a key wait acts, not only the
// first: an ignored Ctrl-C, then a Ctrl-\ that quits, with more after it.
TEST(Terminal, UnderSetsidEveryKeyThatSignalsInAMergedPieceActs) {
    terminal_run run(terminal_setup{.own_session = true, .started_under = {"sh", "-c", "trap '' INT; exec \"$0\""}});
    run.wait_for("страны:\n");
    run.type("Италия\n");
    run.wait_for("долларах США:\n");
    ASSERT_TRUE(run.wait_signal_keys_left_to_the_program());
    run.type("350\rk\x03" "1 2\x1c" "3 4");
    expect_ended_by(run, SIGQUIT);
}

// The terminal's own command (`tmux new agent`, `ssh -t host agent`): its
// process group is orphaned, and the kernel drops a stop from the keyboard.
TEST(Terminal, CtrlZThatCannotStopTheProgramLeavesTheKeyWaitInKeyMode) {
    terminal_run run(terminal_setup{.terminal_command = true});
    reach_first_key_wait(run);
    const long sleeps = run.sleeps();
    run.type("\x1a");
    ASSERT_TRUE(run.wait_asleep_again(sleeps)) << "the stop was taken";
    EXPECT_EQ(play_on_to_the_end(run), 'q');  // one key ends the wait, no Enter
    EXPECT_TRUE(run.modes_as_before());
}

// Why unshare cannot make a PID namespace here, or "" when it can.
std::string pid_namespace_refused() {
    FILE* probe = popen("unshare --fork --pid true 2>&1", "r");
    if (!probe) return "cannot run unshare";
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, probe)) said += buffer;
    return pclose(probe) == 0 ? "" : "unshare --fork --pid is not allowed here: " + said;
}

// PID 1 of a PID namespace (a container started without an init): the
// kernel drops every signal whose default action would end it.
TEST(Terminal, AsANamespacesInitCtrlCAndSigtermStillEndIt) {
    const std::string refused = pid_namespace_refused();
    if (!refused.empty()) GTEST_SKIP() << refused;
    const ending_signal cases[] = {
        {"Ctrl-C at a key wait", true, SIGINT, "\x03"},
        {"Ctrl-C at a line read", false, SIGINT, "\x03"},
        {"SIGTERM at a key wait", true, SIGTERM, nullptr},
        {"SIGTERM at a line read", false, SIGTERM, nullptr},
    };
    for (const ending_signal& c : cases) expect_ends_by({.started_under = {"unshare", "--fork", "--pid"}}, c);
}

// The same init with no terminal (`docker run -i IMAGE agent < session`),
// its input a pipe that is still open: it waits for the country, and the
// signal of `docker stop` or Ctrl-C ends it as it would any other process.
TEST(Terminal, AsANamespacesInitOnAPipeSigtermAndSigintStillEndIt) {
    const std::string refused = pid_namespace_refused();
    if (!refused.empty()) GTEST_SKIP() << refused;
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        int input[2], output[2];
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(output), 0);
        const pid_t unshare = fork();
        if (unshare == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
            signal(SIGINT, SIG_DFL);
            execlp("unshare", "unshare", "--fork", "--pid", AGENT_PATH, nullptr);
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        std::string said;
        const std::string prompt = testing_support::to_cp866("страны:\n");
        char buffer[256];
        for (ssize_t n; said.find(prompt) == std::string::npos && (n = read(output[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        EXPECT_NE(said.find(prompt), std::string::npos) << "the program never asked";
        const pid_t program = child_of(unshare);
        ASSERT_GT(program, 0);
        kill(program, signal_number);
        int status = 0;
        const auto deadline = clock_type::now() + 10s;
        while (waitpid(unshare, &status, WNOHANG) == 0 && clock_type::now() < deadline) std::this_thread::sleep_for(5ms);
        if (running(program)) {
            kill(program, SIGKILL);
            waitpid(unshare, &status, 0);
            ADD_FAILURE() << "the signal did not end it";
        } else {
            // unshare ends itself by the signal that ended its child.
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number))
                << "status " << status;
        }
        close(input[1]);
        close(output[0]);
    }
}

// `stty igncr`: a carriage return typed in line mode is dropped, and Enter
// is 13 at a key wait all the same.
TEST(Terminal, EnterEndsAKeyWaitWhenTheTerminalDropsCarriageReturns) {
    terminal_run run(terminal_setup{.igncr = true});
    reach_first_key_wait(run);
    run.type("\r");
    run.wait_for("Массив M: ");
    run.type(matrix_rows(1));
    run.wait_for("╚");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("kk");
    run.wait_for("6-ой строке элементов нет.");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\r");
    EXPECT_EQ(run.wait_exit(), 13);
    EXPECT_TRUE(run.modes_as_before());
}

TEST(Terminal, InputReadOnlyStillShowsWhatCameWithTheKey) {
    struct Case {
        const char* what;
        terminal_setup setup;
        bool no_more_files;  // the program can open no file once it waits for the key
        std::string shown;   // on the terminal after the burst
    } cases[] = {
        {"< /dev/tty, output on the terminal, shown there without opening it",
         {.input = input_channel::dev_tty}, true, "Массив M: \n\n1"},
        {"< the terminal, output to a pipe: shown on the terminal opened for writing",
         {.stdout_to_pipe = true, .input = input_channel::read_only}, false, "350\n1"},
        {"< the terminal, output to a pipe, and the terminal cannot be opened",
         {.stdout_to_pipe = true, .input = input_channel::read_only}, true,
         "350\nagent: cannot show typed text on the terminal: Too many open files\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(c.setup);
        run.type("Италия\n350\n");
        ASSERT_TRUE(run.wait_key_mode(true));
        if (c.no_more_files) run.forbid_new_files();
        run.type("k1");  // in one burst
        run.wait_for(c.shown);
        run.type("2 3 4 5\n");
        if (c.setup.stdout_to_pipe)
            EXPECT_TRUE(run.piped_output_shows(testing_support::to_cp866("\n\n12   3   4   5   ")));
        else
            run.wait_for("2 3 4 5\n12   3   4   5   ");
    }
}

TEST(Terminal, AStoppedJobEndsAtOnceWhenKilled) {
    terminal_run run("C.UTF-8");
    reach_first_key_wait(run);
    run.type("\x1a");
    ASSERT_TRUE(run.wait_stopped());
    run.kill_job();  // SIGTERM, then SIGCONT, with the shell in the foreground
    expect_ended_by(run, SIGTERM);
}

TEST(Terminal, AKeyWaitStoppedFromOutsideIsInKeyModeAgainInTheForeground) {
    terminal_run run("C.UTF-8");
    reach_first_key_wait(run);
    run.signal_job(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    run.put_back_modes_as_a_shell_does();
    run.fg();
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("k");  // one key, no Enter
    run.wait_for("Массив M: ");
}

TEST(Terminal, ASignalThatEndsTheProgramPutsTheModesBackFirst) {
    const ending_signal cases[] = {
        {"SIGUSR1", true, SIGUSR1, nullptr},
        {"SIGUSR2", true, SIGUSR2, nullptr},
        {"SIGALRM", true, SIGALRM, nullptr},
        {"SIGRTMIN + 1", true, SIGRTMIN + 1, nullptr},
    };
    for (const ending_signal& c : cases) expect_ends_by({}, c);
}

TEST(Terminal, InputLeftNonBlockingStillWaitsForTheUser) {
    terminal_run run(terminal_setup{.nonblocking = true});
    reach_first_key_wait(run);
    EXPECT_EQ(play_on_to_the_end(run), 'q');
}

TEST(Terminal, TheCharacterSetFollowsTheLocaleItsNameOrTheTerminal) {
    struct Case {
        const char* what;
        terminal_setup setup;
        bool utf8;
    } cases[] = {
        {"a UTF-8 locale that is not installed", {.locale = "en_US.UTF-8"}, true},
        {"another one, its name in lower case", {.locale = "ru_RU.utf8"}, true},
        {"a KOI8-R locale that is not installed", {.locale = "ru_RU.KOI8-R", .iutf8 = true}, false},
        {"no locale, a UTF-8 terminal", {.locale = nullptr, .iutf8 = true}, true},
        {"no locale, another terminal", {.locale = nullptr}, false},
        {"the C locale on a UTF-8 terminal", {.locale = "C", .iutf8 = true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = [&](const std::string& utf8) {
            return c.utf8 ? utf8 : testing_support::to_cp866(utf8);
        };
        terminal_run run(c.setup);
        run.wait_for(text("страны:\n"));
        run.type(text("Италия\n"));
        run.wait_for(text(" - Да, например, Италия."));
    }
}

// Where neither the locale nor the terminal's flag says (a container's
// terminal, `env -i agent`), the terminal is asked: it answers as a UTF-8
// terminal, as an 8-bit one, or not at all. What is typed meanwhile, before
// the answer and after it, is the country's line; the question leaves
// nothing on the screen.
TEST(Terminal, ATerminalThatNothingSaysIsAskedForItsCharacterSet) {
    using testing_support::to_cp866;
    struct Case {
        const char* what;
        const char* answer;  // nullptr: none
        bool utf8;
    } cases[] = {
        {"a UTF-8 terminal", "\x1b[1;2R", true},
        {"an 8-bit terminal", "\x1b[1;3R", false},
        {"no answer", nullptr, false},
        {"an answer that tells nothing", "\x1b[1;1R", false},
    };
    const std::string question = "\xD0\xB6\x1b[6n";  // at the start of the line
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = [&](const std::string& utf8) { return c.utf8 ? utf8 : to_cp866(utf8); };
        terminal_run run(terminal_setup{.locale = nullptr});
        run.wait_for(question);
        run.type(text("Ит") + (c.answer ? c.answer : "") + text("алия\r"));
        run.wait_for(text("страны:\nИталия\n - Да, например, Италия."));
        for (const char* trace : {"Ð¶", "^[", "[1;"})
            EXPECT_EQ(run.rendered().find(trace), std::string::npos) << trace << " on the screen:\n" << run.rendered();
        run.type("350\r");
        run.wait_for(text("поездки!"));
    }
}

// The question goes only to a terminal that is both the keyboard and the
// screen, understands control sequences, and of which nothing else says.
TEST(Terminal, NoOtherIsAskedForItsCharacterSet) {
    struct Case {
        const char* what;
        terminal_setup setup;
        bool utf8;
    } cases[] = {
        {"the locale says", {.locale = "C.UTF-8"}, true},
        {"the terminal's flag says", {.locale = nullptr, .iutf8 = true}, true},
        {"a dumb terminal", {.locale = nullptr, .term = "dumb"}, false},
        {"output to a pipe", {.locale = nullptr, .stdout_to_pipe = true}, false},
        {"input from a file", {.locale = nullptr, .started_under = {"sh", "-c", "exec \"$0\" < /dev/null"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(c.setup);
        const std::string prompt = c.utf8 ? "страны:\n" : testing_support::to_cp866("страны:\n");
        EXPECT_TRUE(c.setup.stdout_to_pipe ? run.piped_output_shows(prompt) : !run.wait_for(prompt).empty());
        EXPECT_EQ(run.screen().find("\x1b[6n"), std::string::npos) << run.screen();
        EXPECT_EQ(run.piped().find("\x1b[6n"), std::string::npos) << run.piped();
    }
}

// An answers file on a UTF-8 screen: a file is read as UTF-8 when it is
// UTF-8, as code page 866 bytes otherwise; a pipe carries CP866 bytes, as
// does everything under --encoding=cp866.
TEST(Terminal, AnAnswersFileIsReadInTheCharacterSetItHas) {
    const std::string session = testing_support::read_file(SESSIONS_DIR "/typical.in");
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string utf8_file = folder / ("agent-answers-utf8-" + std::to_string(getpid()));
    const std::string cp866_file = folder / ("agent-answers-cp866-" + std::to_string(getpid()));
    std::ofstream(utf8_file, std::ios::binary) << session;
    std::ofstream(cp866_file, std::ios::binary) << testing_support::to_cp866(session);
    const std::string italy = " - Да, например, Италия.";
    struct Case {
        const char* what;
        std::string script;  // $0 is the program
        std::string shown;
        int status;
    } cases[] = {
        {"a UTF-8 file", "exec \"$0\" < " + utf8_file, italy, 'q'},
        {"a CP866 file", "exec \"$0\" < " + cp866_file, italy, 'q'},
        // The country's line was read before: the price is no number.
        {"a UTF-8 file read from where the input stands", "(read -r line; exec \"$0\") < " + utf8_file,
         " - Да, например, 350.", ' '},
        {"a UTF-8 pipe", "cat " + utf8_file + " | \"$0\"", " - Да, например, ╨Ш╤В╨░╨╗╨╕╤П.", 'q'},
        // Every channel carries CP866: the screen gets the file's bytes as they are.
        {"a UTF-8 file under --encoding=cp866", "exec \"$0\" --encoding=cp866 < " + utf8_file,
         testing_support::to_cp866(" - Да, например, ") + "Италия.", 'q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(terminal_setup{.started_under = {"sh", "-c", c.script.c_str()}});
        run.wait_for(c.shown);
        EXPECT_EQ(run.wait_exit(), c.status);
    }
    std::filesystem::remove(utf8_file);
    std::filesystem::remove(cp866_file);
}

TEST(Terminal, AChosenCharacterSetHoldsWhateverTheLocaleSays) {
    struct Case {
        terminal_setup setup;
        bool utf8;
    } cases[] = {
        {{.locale = "C.UTF-8", .argument = "--encoding=cp866"}, false},
        {{.locale = "C", .argument = "--encoding=utf-8"}, true},
        {{.locale = "C.UTF-8", .stdout_to_pipe = true, .argument = "--encoding=utf-8"}, true},  // | tee
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.argument);
        const auto text = [&](const std::string& utf8) {
            return c.utf8 ? utf8 : testing_support::to_cp866(utf8);
        };
        terminal_run run(c.setup);
        const auto shows = [&](const std::string& utf8) {
            return c.setup.stdout_to_pipe ? run.piped_output_shows(text(utf8)) : !run.wait_for(text(utf8)).empty();
        };
        ASSERT_TRUE(shows("страны:\n"));
        run.type(text("Жё\n"));
        EXPECT_TRUE(shows(" - Да, например, Жё."));
    }
}

TEST(Terminal, OutputToAPipeHasEachTextBeforeItsKeyIsAskedFor) {
    terminal_run run(terminal_setup{.stdout_to_pipe = true});
    using testing_support::to_cp866;
    ASSERT_TRUE(run.piped_output_shows(to_cp866("страны:\n")));
    run.type("Италия\n350\n");
    EXPECT_TRUE(run.piped_output_shows(to_cp866("350 - это дорого для такой крохотной поездки!")));
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("k");
    run.type(matrix_rows(1));
    ASSERT_TRUE(run.piped_output_shows(to_cp866("╚")));
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("k");
    EXPECT_TRUE(run.piped_output_shows(to_cp866("В 6-ой строке элементов нет.\n")));
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("kq");
    EXPECT_EQ(run.wait_exit(), 'q');
}

TEST(Terminal, ADumbTerminalIsNotCleared) {
    terminal_run run(terminal_setup{.term = "dumb"});
    reach_first_key_wait(run);
    run.type("k");
    run.wait_for("Массив M: ");
    EXPECT_EQ(run.screen().find("\x1b["), std::string::npos);
}

// Where Wine finds a file of this system: on its drive Z:, the root.
std::string wine_path(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

// The Windows program under Wine, whose console on a terminal passes its
// text as UTF-8 and hands keys to the console's key events. Runs when
// AGENT_WINE_EXE names the program; then a missing program or Wine fails.
// The console launcher (console_launcher.cpp, AGENT_WINE_LAUNCHER, by
// default beside the program in tests/) types the keys that a terminal
// cannot send through Wine's console.
class WineConsole : public testing::Test {
protected:
    void SetUp() override {
        exe_ = std::getenv("AGENT_WINE_EXE");
        if (!exe_) GTEST_SKIP() << "AGENT_WINE_EXE is not set";
        ASSERT_EQ(access(exe_, R_OK), 0) << "AGENT_WINE_EXE names no program: " << exe_;
        ASSERT_TRUE(on_path("wine")) << "Wine is not installed";
        const char* launcher = std::getenv("AGENT_WINE_LAUNCHER");
        launcher_ = launcher ? std::string(launcher)
                             : (std::filesystem::path(exe_).parent_path() / "tests/console_launcher.exe").string();
    }
    terminal_setup setup(std::vector<std::string> arguments = {}) const {
        return {.program = "wine", .argument = exe_, .more_arguments = std::move(arguments), .patience = 60s};
    }
    // The program started by the launcher, which takes `steps` (its own
    // first arguments in `options`).
    terminal_setup launched(const std::vector<std::string>& steps, const std::vector<std::string>& options = {}) const {
        std::vector<std::string> arguments = options;
        arguments.push_back(wine_path(exe_));
        arguments.push_back("--");
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        return {.program = "wine", .argument = launcher_.c_str(), .more_arguments = arguments, .patience = 60s};
    }
    bool launcher_built() const { return access(launcher_.c_str(), R_OK) == 0; }
    const char* exe_ = nullptr;
    std::string launcher_;
};

using testing_support::launcher_steps;
using testing_support::session_plan;
using testing_support::session_steps;

// Enter sends a carriage return, as a terminal's keyboard does.
std::string enter_as_cr(std::string keys) {
    for (char& c : keys)
        if (c == '\n') c = '\r';
    return keys;
}

// Plays the console launcher's steps (session_steps.h) on the terminal, as
// a person at it would: a screen step waits until the screen shows its
// text, a wait step until the program waits so, and a typed text goes out
// as the terminal's keyboard sends it, Enter as a carriage return (`keys:`
// sends its bytes as they are). Wine's console keeps the terminal raw while
// it reads, whatever the program's read, and takes what comes before that
// through the terminal's own line mode: there each typing waits until the
// console reads, and the wait steps tell nothing. Key events that no
// terminal sends (down:, up:) are the launcher's alone.
void play(terminal_run& run, const launcher_steps& steps, bool wine_console) {
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        if (step.starts_with("screen:")) {
            ASSERT_TRUE(run.wait_rendered(step.substr(7)));
        } else if (step == "key-wait" || step == "line-read") {
            if (!wine_console) {
                ASSERT_TRUE(run.wait_key_mode(step == "key-wait"));
            }
        } else if (step.starts_with("type:") || step.starts_with("keys:")) {
            if (wine_console) {
                std::this_thread::sleep_for(300ms);
                ASSERT_TRUE(run.wait_key_mode(true));
            }
            const std::string text = step.substr(5);
            run.type(step.starts_with("type:") ? enter_as_cr(text) : text);
        } else {
            FAIL() << "no terminal can play this step";
        }
    }
}

// `added` played just before `before`.
launcher_steps with_step(launcher_steps steps, const std::string& added, const std::string& before) {
    const auto at = std::find(steps.begin(), steps.end(), before);
    EXPECT_NE(at, steps.end()) << before;
    steps.insert(at, added);
    return steps;
}

TEST_F(WineConsole, ATypicalSessionShowsTheScreenOfTheLinuxProgram) {
    const launcher_steps session = session_steps(session_plan{});
    terminal_run native(terminal_setup{});
    play(native, session, false);
    EXPECT_EQ(native.wait_exit(), 'q');
    terminal_run wine(setup());
    play(wine, session, true);
    EXPECT_EQ(wine.wait_exit(), 'q');
    EXPECT_EQ(wine.rendered(), native.rendered());
    EXPECT_NE(wine.rendered().find("║        7e+00║        2e+00║        3e+00║        4e+00║            5║"),
              std::string::npos)
        << "the key was taken from the line, or the box characters are wrong:\n" << wine.rendered();
}

TEST_F(WineConsole, CtrlCEndsItAtAKeyWait) {
    terminal_run run(setup());
    play(run, testing_support::dialogue_steps(session_plan{.price = "350\n"}), true);
    const auto pressed = clock_type::now();
    play(run, {"keys:\x03"}, true);
    EXPECT_NE(run.wait_exit(), -1) << "still running after Ctrl-C";
    // A start of Wine takes about a second; a key wait that took Ctrl-C for
    // a key would be waiting for the array's first line instead.
    EXPECT_LT(clock_type::now() - pressed, 10s) << "Ctrl-C did not end it at once";
    EXPECT_EQ(run.rendered().find("Массив M"), std::string::npos) << "Ctrl-C was taken as a key:\n"
                                                                  << run.rendered();
    EXPECT_TRUE(run.modes_as_before());
}

TEST_F(WineConsole, AnEmojiIsOneCharacterInALineAndAtAKeyWait) {
    launcher_steps session = session_steps({.country = "Рим😀\n",
                                            .price = "350\n",
                                            .first_key = {"type:😀"},
                                            .rows = matrix_rows(1),
                                            .last_key = {"type:😀"}});
    session = with_step(session, "screen: - Да, например, Рим?.", "screen:тур?");  // one place of 39, not two
    // Nothing of the key reached a number.
    session = with_step(session, "screen:Сумма элементов массива = 820", "screen:╚═════════════╩");
    terminal_run run(setup());
    play(run, session, true);
    EXPECT_EQ(run.wait_exit(), '?');
}

TEST_F(WineConsole, CtrlJEndsALineAndWhatFollowsIsTheNextOne) {
    terminal_run run(setup());
    play(run, {"screen:страны:", "keys:Рим\n150\r", "screen:150 - нормальная цена, но у меня не хватает денег. Приду завтра."},
         true);
    EXPECT_NE(run.rendered().find(" - Рим? Очень интересно! А сколько стоит тур?"), std::string::npos)
        << run.rendered();
}

// The keys as a terminal sends them, as the last key, typed ahead up to it:
// the console keeps them in order.
TEST_F(WineConsole, TheLastKeyGivesTheCodeItGivesOnLinux) {
    struct Case {
        const char* what;
        const char* keys;
        int code;
    } cases[] = {
        {"Alt+x", "\x1bx", 0},
        {"Esc", "\x1b", 27},
        {"Ctrl-J", "\n", 13},
        {"Backspace", "\x7f", 127},
        {"Shift+Tab", "\x1b[Z", 0},
        {"Ctrl-H", "\b", 8},
        {"Tab", "\t", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_run run(setup());
        play(run, testing_support::typed_ahead_session({std::string("keys:") + c.keys}), true);
        EXPECT_EQ(run.wait_exit(), c.code);
    }
}

// US-International's dead ', then e: the console gives é with the E.
const launcher_steps dead_key_then_e = {"down:de:0", "up:de:0", "down:45:e9", "up:45:e9"};

TEST_F(WineConsole, ADeadKeyAtAKeyWaitIsTheKeyItComposesAsOnLinux) {
    ASSERT_TRUE(launcher_built()) << "no console launcher: " << launcher_;
    terminal_run run(launched(session_steps({.first_key = dead_key_then_e, .last_key = dead_key_then_e})));
    // The last key: dead, then é, which CP866 lacks, as Linux gives it.
    EXPECT_EQ(run.wait_exit(), 63);
    EXPECT_NE(run.rendered().find("║        7e+00║        2e+00║"), std::string::npos)
        << "the composed letter went into the array's line:\n" << run.rendered();
}

TEST_F(WineConsole, AKeyHeldAtAKeyWaitIsOneKeyAsOnLinux) {
    ASSERT_TRUE(launcher_built()) << "no console launcher: " << launcher_;
    // At the first wait the repeats and the release come once the wait has
    // ended; at the third, together with the press.
    const launcher_steps held_k = {"down:4b:6b", "down:4b:6b", "down:4b:6b", "up:4b:6b"};
    launcher_steps session = session_steps({.first_key = {"down:4b:6b"}, .third_key = held_k});
    const auto array = std::find(session.begin(), session.end(), "screen:Массив M:");
    session.insert(array + 1, held_k.begin() + 1, held_k.end());
    terminal_run run(launched(session));
    EXPECT_EQ(run.wait_exit(), 'q') << "a repeat answered the fourth wait";
    EXPECT_NE(run.rendered().find("║        7e+00║        2e+00║"), std::string::npos)
        << "the repeats went into the array's line:\n" << run.rendered();
}

TEST_F(WineConsole, AConsoleLeftWithoutLineInputPlaysTheTypicalSession) {
    ASSERT_TRUE(launcher_built()) << "no console launcher: " << launcher_;
    terminal_run native(terminal_setup{});
    play(native, session_steps(session_plan{}), false);
    EXPECT_EQ(native.wait_exit(), 'q');
    // 0x1f1: what a key wait leaves when its process is killed. The launcher
    // fails (125) when the program leaves another mode.
    terminal_run wine(launched(session_steps({.line_reads = true}), {"--mode=1f1"}));
    EXPECT_EQ(wine.wait_exit(), 'q');
    EXPECT_EQ(wine.rendered(), native.rendered());
}

TEST_F(WineConsole, AnOptionMistakeShowsItsArgumentAsTyped) {
    {
        SCOPED_TRACE("on the console");
        terminal_run run(setup({"--encoding=утф8"}));
        EXPECT_EQ(run.wait_exit(), 2);
        EXPECT_NE(run.rendered().find("agent: unknown encoding 'утф8' (try 'agent --help')"), std::string::npos)
            << run.rendered();
    }
    {
        SCOPED_TRACE("redirected: in CP866, as every other channel");
        const std::string command =
            "LC_ALL=C.UTF-8 WINEDEBUG=-all wine '" + std::string(exe_) + "' --encoding=утф8 2>&1 >/dev/null </dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) err.append(buffer, n);
        EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 2);
        EXPECT_EQ(err, testing_support::to_cp866("agent: unknown encoding 'утф8' (try 'agent --help')\n"));
    }
}

}  // namespace
