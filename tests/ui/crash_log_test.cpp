/*
 * Checks what the crash log says and where it ends up, from direct writes to processes killed by a
 * signal. The fixture gives each test its own folders and a set clock, so whole files can be
 * compared. The hook tests fork: the child installs the hook and dies, while the parent waits for
 * it and then reads the log it left in the shared folder. This keeps the hook and the fatal signal
 * out of the test process.
 */
#include "ui/app/crash_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::app {
namespace {
namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets an environment variable for its lifetime, then puts back the earlier value. It keeps the
// name pointer without copying the text, so the name must outlive the object, as a literal does.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which the destructor restores by unsetting it; a
    // variable set to "" comes back as "".
    std::optional<std::string> old_;
};

// The member order matters: runtime and runtime_env are built from dir, so dir must come first.
// Destruction runs the other way, restoring the variable before dir goes.
class CrashLogTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    fs::path runtime = dir.root() / "runtime";
    ScopedEnv runtime_env{"XDG_RUNTIME_DIR", (dir.root() / "runtime").string()};
    fs::path log() const { return dir.data_dir() / "crash.log"; }
    fs::path fallback() const { return runtime / "zarem_crash.log"; }
    void SetUp() override { fs::create_directories(runtime); }
};

TEST_F(CrashLogTest, LinesCarryLocalTimeTagAndMessage) {
    EXPECT_EQ(format_crash_log_line("STARTUP_ERROR", "Không thể khởi tạo cơ sở dữ liệu SQLite: x"),
              "[2025-03-07 10:00:00] STARTUP_ERROR: Không thể khởi tạo cơ sở dữ liệu SQLite: x\n");
    write_crash_log(kCrashTagWindow, "một");
    clock.set_local("2025-03-08 23:59:59");
    // A line break in the message is written as it is, so one entry can cover two lines of the
    // file.
    write_crash_log(kCrashTagPanic, "hai\nba");
    EXPECT_EQ(read_all(log()), "[2025-03-07 10:00:00] WINDOW_ERROR: một\n"
                               "[2025-03-08 23:59:59] PANIC: hai\nba\n");
    EXPECT_FALSE(fs::exists(fallback()));
}

TEST_F(CrashLogTest, PanicTextNamesTheLocationAndTextPayloadsOnly) {
    // With no message the text stops after the column, without the closing colon.
    PanicReport r{"src/db/x.cpp", 12, 5, std::nullopt};
    EXPECT_EQ(format_panic_text(r), "panicked at src/db/x.cpp:12:5");
    r.message = "boom";
    EXPECT_EQ(format_panic_text(r), "panicked at src/db/x.cpp:12:5:\nboom");

    struct Case {
        const char* name;
        std::exception_ptr error;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"std::exception", std::make_exception_ptr(std::runtime_error("hỏng")), "hỏng"},
        {"C string", std::make_exception_ptr("văn bản"), "văn bản"},
        {"std::string", std::make_exception_ptr(std::string("chuỗi")), "chuỗi"},
        {"number", std::make_exception_ptr(42), std::nullopt},
        {"nothing", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        PanicReport report = panic_report_for(c.error);
        EXPECT_EQ(report.message, c.message) << c.name;
        // The reported place is this call in the test, not a line inside the crash log's own
        // source.
        EXPECT_NE(report.file.find("crash_log_test.cpp"), std::string::npos) << c.name;
        EXPECT_GT(report.line, 0u) << c.name;
    }
}

TEST_F(CrashLogTest, UnwritableDataFolderMovesTheLogToTheFallback) {
    // A folder where the log file should be: the data folder cannot take it.
    fs::create_directories(log());
    // Opening a folder for writing fails for every user, root included, which removed write
    // permission would not ensure.
    write_crash_log(kCrashTagStartup, "a");
    EXPECT_EQ(read_all(fallback()), "[2025-03-07 10:00:00] STARTUP_ERROR: a\n");

    // No data folder at all (no APPDATA, XDG_DATA_HOME or HOME).
    fs::remove_all(log());
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // The fallback is appended to, so the earlier "a" line stays. XDG_RUNTIME_DIR is still set
    // here, which keeps the fallback within reach.
    write_crash_log(kCrashTagPanic, "b");
    EXPECT_EQ(read_all(fallback()), "[2025-03-07 10:00:00] STARTUP_ERROR: a\n[2025-03-07 10:00:00] PANIC: b\n");
}

TEST_F(CrashLogTest, PlantedLinkIsNotFollowed) {
    const fs::path target = dir.root() / "elsewhere.txt";
    { std::ofstream(target) << "keep"; }
    fs::create_directories(dir.data_dir());
    fs::create_symlink(target, log());
    // The entry must not be lost either: it is refused at the link and goes to the fallback.
    write_crash_log(kCrashTagPanic, "x");
    EXPECT_EQ(read_all(target), "keep");
    EXPECT_NE(read_all(fallback()).find("PANIC: x"), std::string::npos);
}

// Each thread writes its own letter 200 times, so mixed writes show as a wrong length or as two
// letters in one line. 8 threads with 50 lines each make the 400 counted at the end.
TEST_F(CrashLogTest, ConcurrentWritersNeverSplitALine) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) write_crash_log(kCrashTagPanic, std::string(200, static_cast<char>('a' + t)));
        });
    for (auto& th : threads) th.join();
    std::istringstream lines(read_all(log()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // The prefix has 29 characters, so a whole line has 229. This has to stop the test on a
        // mismatch, because with a shorter line the size minus 200 below would wrap around and
        // substr would throw.
        ASSERT_EQ(line.size(), std::string("[2025-03-07 10:00:00] PANIC: ").size() + 200) << line;
        const char c = line.back();
        EXPECT_EQ(line.substr(line.size() - 200), std::string(200, c));
    }
    EXPECT_EQ(count, 400);
}

TEST_F(CrashLogTest, UncaughtFaultIsLoggedThenTheDefaultReportRuns) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception escaping a thread ends the process through std::terminate.
        (void)std::freopen("/dev/null", "w", stderr);  // keep the default report out of the test output
        install_panic_hook();
        // Thrown in a thread because GoogleTest catches exceptions that leave a test body on its
        // own thread. If the process survived, _exit(0) would end it normally and fail the
        // WIFSIGNALED check.
        std::thread([] { throw std::runtime_error("lỗi ngoài dự kiến"); }).join();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));  // the previous handler still aborts
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    // The place is std::terminate with zeros for line and column. Comparing the whole file also
    // shows that the SIGABRT which follows adds no second entry.
    EXPECT_EQ(read_all(log()),
              "[2025-03-07 10:00:00] PANIC: panicked at std::terminate:0:0:\nlỗi ngoài dự kiến\n");
}

TEST_F(CrashLogTest, FatalSignalsLeaveOnePanicLineNamingThem) {
    for (const auto& [signal_number, name] : std::vector<std::pair<int, std::string>>{
             {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}}) {
        SCOPED_TRACE(name);
        // Each signal starts with no log, since the pattern below must match the whole file and so
        // allows one line only.
        fs::remove(log());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)std::freopen("/dev/null", "w", stderr);
            install_panic_hook();
            ::raise(signal_number);
            ::_exit(0);  // not reached: the default action ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        const std::string text = read_all(log());
        // The time is matched by shape only: the signal line carries the real time, not the
        // fixture's clock.
        EXPECT_TRUE(std::regex_match(
            text, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] PANIC: fatal signal )" + name + "\n")))
            << text;
        EXPECT_EQ(fatal_signal_name(signal_number), name);
    }
    // SIGTERM is not among the signals reported as a crash, so it has no name here.
    EXPECT_EQ(fatal_signal_name(SIGTERM), nullptr);
}

TEST_F(CrashLogTest, SignalLineCarriesTheLocalTime) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)std::freopen("/dev/null", "w", stderr);
        ::setenv("TZ", "ICT-7", 1);  // seven hours east of UTC, no zone files needed
        ::tzset();
        install_panic_hook();
        ::raise(SIGFPE);
        ::_exit(0);
    }
    const std::time_t before = std::time(nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = read_all(log());
    // 21 characters are the 19 of the stamp and its two brackets; the substr below skips the first
    // bracket.
    ASSERT_GE(text.size(), 21u) << text;
    // The stamp is the UTC time seven hours on.
    std::tm stamp{};
    ASSERT_NE(::strptime(text.substr(1, 19).c_str(), "%Y-%m-%d %H:%M:%S", &stamp), nullptr) << text;
    // timegm reads the local stamp as if it were UTC, so seven hours come off: 17:00:00 in the log
    // becomes 10:00:00 UTC.
    const std::time_t as_utc = ::timegm(&stamp) - 7 * 3600;
    // The parent reads its clock after the fork, while the child is already running, so either
    // time may be the earlier one.
    EXPECT_LE(std::abs(static_cast<long>(as_utc - before)), 5L) << text;
}

}  // namespace
}  // namespace zarem::app
