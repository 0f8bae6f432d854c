#pragma once
// The crash log: one line per event, appended to "crash.log" in the
// application data folder, or to "zarem_crash.log" in the user's runtime or
// temporary folder when the data folder cannot take it. Best effort: a line
// that neither file accepts is lost, and writing never throws.
//
// Line format: "[%Y-%m-%d %H:%M:%S] TAG: message\n" in local time.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "models/result.h"

namespace zarem::app {

inline constexpr const char* kCrashTagPanic = "PANIC";
inline constexpr const char* kCrashTagStartup = "STARTUP_ERROR";
inline constexpr const char* kCrashTagWindow = "WINDOW_ERROR";
inline constexpr const char* kCrashLogFile = "crash.log";
inline constexpr const char* kFallbackCrashLogFile = "zarem_crash.log";

// "[2025-03-07 10:00:00] TAG: message\n" with the installed clock's local time.
std::string format_crash_log_line(std::string_view tag, std::string_view message);

// The fallback file: $XDG_RUNTIME_DIR/zarem_crash.log when that variable names
// a folder, else the temporary folder's zarem_crash.log.
std::filesystem::path fallback_crash_log_path();

// Appends `bytes` in one write, creating the file (and its parent) when
// missing. Opened with O_APPEND|O_NOFOLLOW and mode 0600 so that concurrent
// writers never interleave inside a line and a planted symbolic link is not
// followed. Returns the OS error text on failure.
Status append_text_to_file(const std::filesystem::path& path, std::string_view bytes);

// Writes one line to the first crash log file that accepts it. Never fails.
void write_crash_log(std::string_view tag, std::string_view message);

// What a panic reports: where it was caught and, when the fault carried a
// text, that text.
struct PanicReport {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::optional<std::string> message;
};

// "panicked at {file}:{line}:{column}", followed by ":\n{message}" when the
// panic carries a text.
std::string format_panic_text(const PanicReport& report);

// The report for the exception `error` caught at `where`; a std::exception
// gives its what() as the message, any other payload gives none.
PanicReport panic_report_for(std::exception_ptr error,
                             std::source_location where = std::source_location::current());

// Logs a fault caught at a task boundary under the tag "PANIC".
void log_panic(std::exception_ptr error,
               std::source_location where = std::source_location::current());

// Installs the process's panic hook: a terminate handler that writes the
// PANIC line for the exception in flight (if any) and then calls the handler
// that was installed before, so the default report and abort still happen;
// and the fatal-signal log below, on the crash log file.
void install_panic_hook();

// The name of a fatal signal ("SIGSEGV"), or null for another signal.
const char* fatal_signal_name(int signal_number);

// Keeps `file` (its folder created now) and installs handlers for SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE and SIGILL (on a stack of their own, so a stack
// overflow is reported too). The handler appends one line
// "[time] PANIC: fatal signal SIGSEGV" with async-signal-safe calls only
// (open, clock_gettime, write, close; the path and the local time offset
// are taken at installation, nothing is allocated), then dies by the
// signal's default action. An abort that follows a logged terminate adds no
// second line. Returns false when the folder cannot take the file (no
// handler is installed then).
bool install_fatal_signal_log(const std::filesystem::path& file);

}  // namespace zarem::app
