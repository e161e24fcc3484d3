/*
 * Runs the program once with its input, output and errors on files, waits for it to end, and
 * builds the result from those files and the wait status. The input is written in full before the
 * start, and output goes to files by default, so a plain wait is enough and no pipe has to be
 * drained meanwhile. SIGPIPE may be ignored in the whole calling process for the moment of the
 * spawn, so concurrent calls could affect each other.
 */
#include "run_agent.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

std::string temp_path(const char* what) {
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/agent-" + what + "-XXXXXX";
    // Fills in the X's in place and creates the file, which must exist since the later opens for
    // writing do not pass O_CREAT.
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    return path;
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the program starts.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

run_result run_agent(const std::string& input, const run_options& options) {
    const std::string in_path = temp_path("in");
    const std::string out_path = temp_path("out");
    const std::string err_path = temp_path("err");
    write_file(in_path, input);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened here and shared with the program, so that its offset afterwards
    // tells how much the program read.
    const int input_fd = options.close_stdin ? -1
                                             : open(options.stdin_path ? options.stdin_path : in_path.c_str(),
                                                    options.stdin_write_only ? O_WRONLY : O_RDONLY);
    if (options.close_stdin)
        posix_spawn_file_actions_addclose(&actions, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    int broken_pipe[2] = {-1, -1};
    if (options.stdout_to_closed_pipe) {
        if (pipe(broken_pipe) != 0) throw std::runtime_error("pipe");
        // With the read end closed before the spawn, even the program's first write finds no
        // reader.
        close(broken_pipe[0]);
        posix_spawn_file_actions_adddup2(&actions, broken_pipe[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path ? options.stdout_path : out_path.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> argv{const_cast<char*>(AGENT_PATH)};
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A spawned program inherits an ignored signal, and is given a blocked one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t sigpipe_only;
    sigemptyset(&sigpipe_only);
    sigaddset(&sigpipe_only, SIGPIPE);
    if (options.sigpipe == run_options::disposition::blocked) {
        posix_spawnattr_setsigmask(&attributes, &sigpipe_only);
        // The mask takes effect only with this flag, and replaces the inherited one: SIGPIPE alone
        // is blocked.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    const bool ignored = options.sigpipe == run_options::disposition::ignored;
    if (ignored) sigaction(SIGPIPE, &ignore, &before);
    pid_t pid;
    const int spawned = posix_spawn(&pid, AGENT_PATH, &actions, &attributes, argv.data(), environ);
    if (ignored) sigaction(SIGPIPE, &before, nullptr);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("cannot start " AGENT_PATH);
    posix_spawn_file_actions_destroy(&actions);
    if (broken_pipe[1] >= 0) close(broken_pipe[1]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    run_result result;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    // An exit with 3 gives status 3 and signal 0; an end by SIGPIPE leaves status at -1 and sets
    // signal.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    if (input_fd >= 0) {
        // A program that read 10 of 25 bytes gives 10, but 25 if it buffered ahead; input that
        // cannot seek, such as a pipe, gives -1.
        result.input_taken = lseek(input_fd, 0, SEEK_CUR);
        close(input_fd);
    }
    for (const std::string& p : {in_path, out_path, err_path}) std::remove(p.c_str());
    return result;
}

}  // namespace testing_support
