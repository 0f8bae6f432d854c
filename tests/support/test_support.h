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

}  // namespace zarem::test
