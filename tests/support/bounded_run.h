#pragma once
// Runs a piece of work in a forked child and reports what it cost: the growth
// of the child's peak resident memory over what it inherited, the wall time
// and the child's CPU time. A limit on the cost of the work itself is checked
// on the CPU time: on a machine shared with other builds and tests the wall
// time also counts the time the child waited for a core. The child is killed when it overruns its time limit, so a regression
// fails the test instead of hanging or swapping the machine.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zarem::test {

struct BoundedRun {
    bool finished = false;       // the work returned and the child exited normally
    bool work_ok = false;        // what the work itself returned
    long peak_growth_kib = 0;    // peak RSS growth inside the child
    double seconds = 0;          // wall time, fork to exit
    double cpu_seconds = 0;      // the child's user and system time
};

// CPU time of the calling thread, for a cost limit on work run in-process.
inline double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

inline long current_rss_kib() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// `work` returns whether the outcome was the expected one. `time_limit_s`
// kills the child past that many seconds.
inline BoundedRun run_bounded(const std::function<bool()>& work, unsigned time_limit_s) {
    BoundedRun out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(time_limit_s);
        const long before = current_rss_kib();
        const bool ok = work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long report[2] = {ok ? 1L : 0L, usage.ru_maxrss - before};
        [[maybe_unused]] auto n = write(fds[1], report, sizeof report);
        _exit(0);
    }
    close(fds[1]);
    long report[2] = {0, 0};
    const bool got = pid > 0 && read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(fds[0]);
    int status = 0;
    rusage child{};
    if (pid > 0) wait4(pid, &status, 0, &child);
    const auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    out.cpu_seconds = seconds_of(child.ru_utime) + seconds_of(child.ru_stime);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.finished = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.work_ok = report[0] == 1;
    out.peak_growth_kib = report[1];
    return out;
}

}  // namespace zarem::test
