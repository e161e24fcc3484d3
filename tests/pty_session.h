// A program on a pseudo-terminal of 80 x 25 cells, driven as a person at the
// keyboard would: started as a job of a small job shell or as the
// terminal's own command, typed at, its screen read, and watched as the
// kernel sees it: asleep in a read of its terminal, stopped, or ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_model.h"

namespace testing_support {

// How standard input reaches the terminal.
enum class input_channel {
    shared,     // the terminal itself, as for output and errors
    read_only,  // `agent < /dev/pts/N`: the terminal's device, for reading only
    dev_tty,    // `agent < /dev/tty`: the controlling terminal, for reading only
};

// How the terminal is set up, and how the program is started on it.
struct terminal_setup {
    const char* locale = "C.UTF-8";  // LC_ALL; nullptr: no locale variable at all
    const char* term = "xterm";
    bool iutf8 = false;             // the terminal's own UTF-8 flag
    bool igncr = false;             // `stty igncr`: a carriage return typed is dropped
    bool nonblocking = false;       // input left in O_NONBLOCK by an earlier program
    bool stdout_to_pipe = false;    // `agent | tee`: output read by the test
    input_channel input = input_channel::shared;
    bool own_session = false;       // `setsid -w agent`: no controlling terminal
    bool interrupt_blocked = false;  // started with SIGINT blocked
    // The terminal's own command, as under `tmux new agent`: the program
    // leads the terminal's session, with no shell, and its process group is
    // orphaned.
    bool terminal_command = false;
    // A command that the program is started under, its path the next
    // argument: `unshare --fork --pid`, or `sh -c SCRIPT` with the path as $0.
    std::array<const char*, 3> started_under = {};
    const char* program = nullptr;   // looked up on PATH; nullptr: the program under test
    const char* argument = nullptr;  // one, for a program that runs another
    std::vector<std::string> more_arguments = {};  // after it
    std::chrono::seconds patience = std::chrono::seconds(10);  // how long one wait may take
};

// What a process on the terminal is doing, as the kernel tells it.
enum class activity { busy, waiting_for_line, waiting_for_key, stopped, ended };

struct sighting {
    activity now = activity::busy;
    long sleeps = -1;  // how often it had gone to sleep, when seen waiting
};

// Waiting with no time limit for what is typed, in line mode or key mode.
inline bool waiting(const sighting& seen) {
    return seen.now == activity::waiting_for_line || seen.now == activity::waiting_for_key;
}

class pty_session {
public:
    // `setup.program` must name the program.
    explicit pty_session(const terminal_setup& setup);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    // Types `bytes`, taking the output while the terminal can take no more;
    // false when the program ended, or nothing held the terminal any more,
    // before all of them were typed. Nothing is typed after that.
    bool type(std::string_view bytes);
    // Whether the program ever took a pause in typing for the end of what
    // was typed: the typing, or the terminal's own taking of it, stopped
    // for want of the processor longer than a key wait waits for more of a
    // paste (10 ms), and the terminal went back from key mode to line mode,
    // or the program ended, before all of it was typed. The rest of a paste
    // is then echoed as typed in line mode.
    bool paste_broken() const { return paste_broken_; }

    // Takes what the program wrote, on the terminal or to its pipe, within
    // `timeout_ms`; false when nothing came.
    bool take_output(int timeout_ms);
    // Takes what the program writes until it is quiet.
    void take_all_output();
    // Takes the output until `done`, for at most the setup's patience: false
    // when it never was.
    bool wait_until(const std::function<bool()>& done);

    // Everything the terminal has shown, carriage returns dropped; its cells;
    // the program's output when it goes to a pipe.
    const std::string& shown() const { return shown_; }
    std::string rendered() const { return rendered_.text(); }
    const std::string& piped() const { return piped_; }

    termios modes() const;
    bool modes_as_before() const;
    // The modes a shell puts back for itself while a job is stopped.
    void put_back_modes_as_a_shell_does();

    // The process started on the terminal: the job, or the terminal's command.
    pid_t job() const { return job_; }
    // The job shell's `fg` and `kill %1` for the stopped job.
    void fg() { command('f'); }
    void kill_job() { command('k'); }

    // The process of the job (the job, or one it started) whose executable
    // is `program`; -1 when none is.
    pid_t running(const std::string& program) const;
    // What `pid`, the job or a process it started, is doing. It waits only
    // when asleep in a read of standard input or a poll with no time limit,
    // before and after it is looked at, without having slept in between,
    // with no signal on its way and not on its way out: the kernel tells
    // the system call of a process that is about to run too.
    sighting look_at(pid_t pid);
    // How often `pid` has gone to sleep so far.
    static long sleeps(pid_t pid);

    bool ended();
    // The exit status, or 128 + the signal that ended the program; -1 while
    // it runs.
    int status() const { return status_; }

private:
    // Some process (the program, one it started, a stopped job) has the
    // terminal open; the test itself never does.
    bool terminal_held() const;
    bool take_screen();
    bool take_piped();
    void command(char c);

    int master_ = -1;
    bool paste_broken_ = false;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    int commands_[2] = {-1, -1};
    int output_ = -1;
    std::chrono::seconds patience_;
    termios before_{};
    std::string shown_;
    screen_model rendered_;
    std::string piped_;
};

}  // namespace testing_support
