#include "ui/app/crash_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

void install_panic_hook() {
    std::terminate_handler previous = std::set_terminate(zarem_terminate);
    if (previous != zarem_terminate) g_previous_terminate = previous;
}

}  // namespace zarem::app
