#include "ui/app/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "utils/app_paths.h"
#include "utils/clock.h"

namespace zarem::app {
namespace fs = std::filesystem;

std::string format_crash_log_line(std::string_view tag, std::string_view message) {
    std::string line;
    line.reserve(32 + tag.size() + message.size());
    line += '[';
    line += now_local_datetime_text();
    line += "] ";
    line += tag;
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

fs::path fallback_crash_log_path() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (fs::is_directory(runtime, ec)) return fs::path(runtime) / kFallbackCrashLogFile;
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / kFallbackCrashLogFile;
}

Status append_text_to_file(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path() && !path.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    // One write call per line: with O_APPEND the kernel places it whole at
    // the end even when several threads or processes log at once.
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        off += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(std::strerror(errno));
    return {};
}

void write_crash_log(std::string_view tag, std::string_view message) {
    try {
        const std::string line = format_crash_log_line(tag, message);
        if (auto dir = app_data_dir()) {
            if (append_text_to_file(*dir / kCrashLogFile, line)) return;
        }
        (void)append_text_to_file(fallback_crash_log_path(), line);
    } catch (...) {
        // Best effort by contract: the crash log must never become a second fault.
    }
}

std::string format_panic_text(const PanicReport& report) {
    std::string text = "panicked at " + report.file + ":" + std::to_string(report.line) + ":" +
                       std::to_string(report.column);
    if (report.message) {
        text += ":\n";
        text += *report.message;
    }
    return text;
}

PanicReport panic_report_for(std::exception_ptr error, std::source_location where) {
    PanicReport report;
    report.file = where.file_name();
    report.line = where.line();
    report.column = where.column();
    if (!error) return report;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report.message = e.what();
    } catch (const char* text) {
        if (text) report.message = std::string(text);
    } catch (const std::string& text) {
        report.message = text;
    } catch (...) {
        // A payload that is not a text: the location alone is reported.
    }
    return report;
}

void log_panic(std::exception_ptr error, std::source_location where) {
    write_crash_log(kCrashTagPanic, format_panic_text(panic_report_for(error, where)));
}

namespace {
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_in_terminate{false};

[[noreturn]] void zarem_terminate() {
    // A second terminate while logging (a fault inside the writer) goes
    // straight to the previous handler.
    if (!g_in_terminate.exchange(true)) {
        PanicReport report = panic_report_for(std::current_exception());
        report.file = "std::terminate";
        report.line = 0;
        report.column = 0;
        write_crash_log(kCrashTagPanic, format_panic_text(report));
    }
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}
}  // namespace

// ---------------------------------------------------------------------------
// Fatal signals. Everything the handler touches is set up beforehand: the
// descriptor, the time offset and the alternate stack.

namespace {
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The crash log's path, copied at installation; opened (open is
// async-signal-safe) only when a signal comes, so a clean run leaves no file.
char g_signal_log_path[4096] = {};
long g_utc_offset_seconds = 0;
alignas(16) char g_signal_stack[64 * 1024];

char* put_digits(char* out, long value, int width) {
    char digits[20];
    int n = 0;
    if (value < 0) value = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    while (n < width) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

char* put_text(char* out, const char* text) {
    while (*text) *out++ = *text++;
    return out;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), in plain arithmetic.
void civil_from_days(long z, long& year, long& month, long& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

extern "C" void zarem_on_fatal_signal(int signal_number) {
    const int saved_errno = errno;
    const char* name = fatal_signal_name(signal_number);
    // A terminate that got this far has already logged its PANIC line.
    if (g_signal_log_path[0] && name && !g_in_terminate.load(std::memory_order_relaxed)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long local = static_cast<long>(now.tv_sec) + g_utc_offset_seconds;
        long days = local / 86400;
        long secs = local % 86400;
        if (secs < 0) {
            secs += 86400;
            days -= 1;
        }
        long year = 0, month = 0, day = 0;
        civil_from_days(days, year, month, day);
        char line[128];
        char* p = line;
        *p++ = '[';
        p = put_digits(p, year, 4);
        *p++ = '-';
        p = put_digits(p, month, 2);
        *p++ = '-';
        p = put_digits(p, day, 2);
        *p++ = ' ';
        p = put_digits(p, secs / 3600, 2);
        *p++ = ':';
        p = put_digits(p, secs / 60 % 60, 2);
        *p++ = ':';
        p = put_digits(p, secs % 60, 2);
        p = put_text(p, "] ");
        p = put_text(p, kCrashTagPanic);
        p = put_text(p, ": fatal signal ");
        p = put_text(p, name);
        *p++ = '\n';
        // One write: with O_APPEND the line lands whole.
        const int fd = ::open(g_signal_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!::write(fd, line, static_cast<std::size_t>(p - line));
            ::close(fd);
        }
    }
    errno = saved_errno;
    // The handler was reset on entry (SA_RESETHAND) and the signal is not
    // blocked (SA_NODEFER): this ends the process with the default action.
    ::raise(signal_number);
}
}  // namespace

const char* fatal_signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return nullptr;
    }
}

bool install_fatal_signal_log(const fs::path& file) {
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
    }
    // The folder must take the file: probe it without leaving one behind.
    const std::string path = file.string();
    if (path.empty() || path.size() >= sizeof g_signal_log_path) return false;
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    std::memcpy(g_signal_log_path, path.c_str(), path.size() + 1);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) g_utc_offset_seconds = local.tm_gmtoff;

    stack_t stack{};
    stack.ss_sp = g_signal_stack;
    stack.ss_size = sizeof g_signal_stack;
    (void)::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = zarem_on_fatal_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int signal_number : kFatalSignals) (void)::sigaction(signal_number, &action, nullptr);
    return true;
}

void install_panic_hook() {
    std::terminate_handler previous = std::set_terminate(zarem_terminate);
    if (previous != zarem_terminate) g_previous_terminate = previous;
    try {
        bool installed = false;
        if (auto dir = app_data_dir()) installed = install_fatal_signal_log(*dir / kCrashLogFile);
        if (!installed) (void)install_fatal_signal_log(fallback_crash_log_path());
    } catch (...) {
        // Best effort, as every crash-log write: start-up goes on without it.
    }
}

}  // namespace zarem::app
