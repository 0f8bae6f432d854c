#pragma once
// Shared test fixtures: a fresh data folder per test, a fixed clock, and a
// database file built in that folder.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "utils/clock.h"

namespace zarem::test {

// Points APPDATA (and XDG_DATA_HOME, HOME) at a fresh temp folder for the
// life of the object and removes the folder afterwards.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    const std::filesystem::path& root() const { return root_; }
    // The application data folder ($APPDATA/Zarem).
    std::filesystem::path data_dir() const { return root_ / "Zarem"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> old_appdata_, old_xdg_, old_home_;
};

// Installs a fixed clock (local time UTC+7 by default) for the life of the object.
class TestClock {
public:
    // `local` is "YYYY-MM-DD HH:MM:SS" in the clock's local time.
    explicit TestClock(const std::string& local = "2025-03-07 10:00:00",
                       std::chrono::seconds offset = std::chrono::hours(7));
    ~TestClock();
    void set_local(const std::string& local);
    void advance(std::chrono::nanoseconds by);
    std::shared_ptr<FixedClock> clock() const { return clock_; }

private:
    std::chrono::seconds offset_;
    std::shared_ptr<FixedClock> clock_;
};

std::chrono::system_clock::time_point parse_local(const std::string& local,
                                                  std::chrono::seconds offset);

// A database opened (created and migrated) at data_dir/name.
db::SharedDatabase open_test_database(const TempDataDir& dir, const std::string& name = "test.db",
                                      StorageMode mode = StorageMode::Online);

// True when the tests run in CI (CI=true): there a test that needs an outside
// tool fails when the tool is missing, instead of skipping as it does on a
// developer's machine that lacks it.
bool running_in_ci();

}  // namespace zarem::test

// Skips the test (or fails it in CI) unless `present` holds; `what` says
// which tool is missing.
#define ZAREM_REQUIRE_TOOL(present, what)                                   \
    do {                                                                    \
        if (!(present)) {                                                   \
            if (::zarem::test::running_in_ci()) GTEST_FAIL() << (what);     \
            GTEST_SKIP() << (what);                                         \
        }                                                                   \
    } while (false)
