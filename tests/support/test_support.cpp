/*
 * Gives each test its own home and data folders, a settable clock and a database file. TempDataDir
 * and TestClock change process-wide state in their constructors and undo it in their destructors,
 * so their lifetimes should not overlap with another of the same kind. The TempDataDir comes
 * first, since open_test_database builds its path from it.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <random>
#include <string_view>

namespace zarem::test {
namespace fs = std::filesystem;

// Copies the value because a later setenv may invalidate getenv's pointer; nullopt keeps unset
// apart from empty, so restore_env can unset it again.
static std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}
static void restore_env(const char* name, const std::optional<std::string>& v) {
    if (v)
        ::setenv(name, v->c_str(), 1);
    else
        ::unsetenv(name);
}

TempDataDir::TempDataDir() {
    std::random_device rd;
    std::string name = "zarem-test-" + std::to_string(rd()) + std::to_string(rd());
    root_ = fs::temp_directory_path() / name;
    fs::create_directories(root_);
    old_appdata_ = get_env("APPDATA");
    old_xdg_ = get_env("XDG_DATA_HOME");
    old_home_ = get_env("HOME");
    ::setenv("APPDATA", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
}

TempDataDir::~TempDataDir() {
    restore_env("APPDATA", old_appdata_);
    restore_env("XDG_DATA_HOME", old_xdg_);
    restore_env("HOME", old_home_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Subtracting the offset turns local time into UTC: 10:00:00 at +7 hours gives 03:00:00. Fields
// that sscanf does not reach keep their defaults, so a bare date means midnight.
std::chrono::system_clock::time_point parse_local(const std::string& local,
                                                  std::chrono::seconds offset) {
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    std::sscanf(local.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    using namespace std::chrono;
    sys_days days = year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)};
    return system_clock::time_point(days) + hours(h) + minutes(mi) + seconds(s) - offset;
}

TestClock::TestClock(const std::string& local, std::chrono::seconds offset)
    : offset_(offset), clock_(std::make_shared<FixedClock>(parse_local(local, offset), offset)) {
    set_clock(clock_);
}
TestClock::~TestClock() { set_clock(nullptr); }
void TestClock::set_local(const std::string& local) { clock_->set(parse_local(local, offset_)); }
void TestClock::advance(std::chrono::nanoseconds by) { clock_->advance(by); }

// Throws instead of returning a Result, so a caller never goes on without an open database.
db::SharedDatabase open_test_database(const TempDataDir& dir, const std::string& name,
                                      StorageMode mode) {
    auto shared = db::open_database_at_path(dir.data_dir() / name, mode);
    if (!shared) throw std::runtime_error("open_test_database: " + shared.error().full_text());
    return *shared;
}

bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && (std::string_view(ci) == "true" || std::string_view(ci) == "1");
}

}  // namespace zarem::test
