/*
 * Starts a child process with posix_spawn, collects what it writes to its two output pipes, and
 * turns its wait status into an exit code. run_process prepares the pipes and spawn settings,
 * starts the child, then loops on poll while read_some moves the bytes into the result. The order
 * matters: the parent gives up its write ends before reading, and reaps the child only after the
 * loop, so the pid used for a time-out kill still belongs to it. Small guard structs release the
 * descriptors and spawn objects on every return.
 */
#include "export/pdf/process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace zarem::pdf {
namespace {

// Owns one descriptor, with -1 for none, so reset() can be called early and again by the
// destructor without closing a number twice. Copying is deleted because two owners would both
// close it.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
    posix_spawnattr_t attr;
    SpawnAttr() { posix_spawnattr_init(&attr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// Drains a non-blocking descriptor until it would block, ends or fails; the last two clear `open`.
// Bytes past `cap` are still read and then dropped, because a child writing to a full pipe would
// block. With a cap of 100 and 90 held, a read of 30 keeps 10.
void read_some(int fd, std::string& sink, std::size_t cap, bool& open) {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::size_t room = sink.size() < cap ? cap - sink.size() : 0;
            sink.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n == 0) open = false;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) open = false;
        return;
    }
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessRequest& request) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        return fail(fmt::format("Không chạy được {}", request.program), std::strerror(errno));
    Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        return fail(fmt::format("Không chạy được {}", request.program), std::strerror(errno));
    Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

    SpawnActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 leaves the copies on 1 and 2 without close-on-exec, while the pipe descriptors
    // themselves disappear at exec.
    posix_spawn_file_actions_adddup2(&fa.actions, out_w.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, err_w.fd, STDERR_FILENO);
    if (!request.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&fa.actions, request.working_dir.c_str());

    // Its own process group, so that a time-out kills whatever the tool
    // started too (our typst command is a script that starts node).
    SpawnAttr sa;
    // Blocked and ignored signals survive exec, so the child is given an empty mask and the
    // default SIGPIPE action whatever the caller has set.
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                           POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&sa.attr, 0);
    posix_spawnattr_setsigmask(&sa.attr, &no_signals);
    posix_spawnattr_setsigdefault(&sa.attr, &default_signals);

    std::vector<std::string> argv_store;
    argv_store.reserve(request.args.size() + 1);
    argv_store.push_back(request.program);
    for (const auto& a : request.args) argv_store.push_back(a);
    std::vector<char*> argv;
    // These pointers lead into argv_store, which must stay unchanged until the spawn call returns.
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool has_slash = request.program.find('/') != std::string::npos;
    const int rc = has_slash
        ? ::posix_spawn(&pid, request.program.c_str(), &fa.actions, &sa.attr, argv.data(), environ)
        : ::posix_spawnp(&pid, request.program.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) return fail(fmt::format("Không chạy được {}", request.program), std::strerror(rc));
    // A pipe reports its end only once all write ends are closed, the parent's included; without
    // this the loop would run until the deadline.
    out_w.reset();
    err_w.reset();
    ::fcntl(out_r.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(err_r.fd, F_SETFL, O_NONBLOCK);

    ProcessOutput output;
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + request.timeout;
    bool out_open = true, err_open = true, killed = false;
    while (out_open || err_open) {
        const auto now = clock::now();
        // The first expiry kills the group and grants two more seconds to drain what is left in
        // the pipes; the second expiry leaves the loop.
        if (now >= deadline) {
            if (killed) break;  // something it left behind still holds the pipes
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            output.timed_out = true;
            deadline = now + std::chrono::seconds(2);
            continue;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (out_open) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_open) fds[n++] = {err_r.fd, POLLIN, 0};
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The extra millisecond makes up for truncation: with 0.4 ms left, poll waits 1 ms instead
        // of spinning on 0. A wait cut short at 1000 just goes round again.
        const int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(wait_ms + 1, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (fds[i].fd == out_r.fd) read_some(out_r.fd, output.std_out, request.max_output_bytes, out_open);
            else read_some(err_r.fd, output.std_err, request.max_output_bytes, err_open);
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 0;
            break;
        }
    }
    // A child ended by SIGKILL (9) is reported as 137.
    if (WIFEXITED(status))
        output.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        output.exit_code = 128 + WTERMSIG(status);
    return output;
}

}  // namespace zarem::pdf
