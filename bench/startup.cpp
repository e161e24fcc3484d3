// Start-up cost of the program: a whole scripted session against an empty
// static program (the floor of starting a process) and /bin/true, started
// the same way, in interleaved runs, as whole processes.
//   startup_bench AGENT SESSION.in [rounds]
// The session is kept as UTF-8 and fed to both as the program's CP866.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp866.h"

extern char** environ;

namespace {

// Returns the wall time in microseconds from just before the spawn until the child has ended. A
// program that cannot be started ends the whole benchmark, since its times would mean nothing.
double run_once(const char* program, const char* input_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the input itself, so each run reads it from the beginning. Both outputs go
    // to /dev/null, which keeps the speed of a terminal out of the figures.
    posix_spawn_file_actions_addopen(&actions, 0, input_path, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    // The clock starts after the file actions are prepared, so their cost is not counted.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program);
        std::exit(2);
    }
    int status;
    // Waits for the child's end, which closes the measured span, and reaps it so that no zombies
    // pile up over the rounds.
    waitpid(pid, &status, 0);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return took.count();
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: index 150 of 300.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s AGENT SESSION.in [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 300;
    std::ifstream session(argv[2], std::ios::binary);
    std::ostringstream text;
    text << session.rdbuf();
    char input_path[] = "/tmp/startup-bench-XXXXXX";
    // mkstemp writes the chosen name over the X's, which is why the path is a writable array.
    const int fd = mkstemp(input_path);
    const std::string input = console::cp866::from_utf8(text.str());
    if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return 2;
    close(fd);

    const char* const programs[] = {argv[1], EMPTY_PROGRAM, "/bin/true"};
    std::vector<double> times[3];
    // These runs are thrown away: they bring the programs and the input into the page cache before
    // anything is recorded.
    for (int i = 0; i < 20; ++i)
        for (const char* program : programs) run_once(program, input_path);
    // Each round runs all three programs in turn, so a slow change in the machine's load or clock
    // speed touches them alike.
    for (int i = 0; i < rounds; ++i)
        for (int p = 0; p < 3; ++p) times[p].push_back(run_once(programs[p], input_path));
    // Removed only after the last run, because each child opens the file by its name.
    unlink(input_path);
    const double agent = median(times[0]), floor = median(times[1]), bare = median(times[2]);
    std::printf("%d interleaved runs, medians: agent %.0f us, empty static program %.0f us, /bin/true %.0f us\n"
                "agent / empty static program %.2f, agent / /bin/true %.2f\n",
                rounds, agent, floor, bare, agent / floor, agent / bare);
    return 0;
}
