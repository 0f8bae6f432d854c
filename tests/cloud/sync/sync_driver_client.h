#pragma once
// Runs the sync driver (tests/tools/sync_driver) as one installation whose
// data folder is `folder`: seeds rows, runs a synchronisation, dumps the
// business tables.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zarem::test {

struct DriverRun {
    int status = -1;
    std::string out;
};

inline DriverRun run_sync_driver(const std::filesystem::path& folder, const std::string& args) {
    DriverRun r;
    const std::string command = std::string(ZAREM_SYNC_DRIVER) + " '" + folder.string() + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) r.out += chunk.data();
    r.status = ::pclose(pipe);
    return r;
}

// Fails the test when the seed is refused (call through ASSERT_NO_FATAL_FAILURE).
inline void driver_seed(const std::filesystem::path& folder, const nlohmann::json& rows) {
    const std::filesystem::path file = folder / "seed.json";
    std::ofstream(file) << rows.dump();
    const DriverRun r = run_sync_driver(folder, "seed '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
}

// The run's summary; null (and a failure) when the run failed.
inline nlohmann::json driver_sync(const std::filesystem::path& folder, const std::string& who) {
    const DriverRun r = run_sync_driver(folder, "sync");
    EXPECT_EQ(r.status, 0) << who << ": " << r.out;
    if (r.status != 0) return nullptr;
    return nlohmann::json::parse(r.out, nullptr, false);
}

inline nlohmann::json driver_dump(const std::filesystem::path& folder) {
    const DriverRun r = run_sync_driver(folder, "dump");
    EXPECT_EQ(r.status, 0) << r.out;
    return nlohmann::json::parse(r.out, nullptr, false);
}

}  // namespace zarem::test
