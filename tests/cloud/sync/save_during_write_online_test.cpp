// A save made on an installation while its own sync run's write of that row
// is on the way: the run's answer acknowledges only what it sent, so the
// second save stays marked, is never overwritten by the run's pull, and goes
// up with the next run.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"
#include "synced_tables.h"

namespace zarem {
namespace {

using nlohmann::json;
using test::Table;
using test::text_of;
using test::value_for;

pid_t start_sync(const std::filesystem::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = ZAREM_SYNC_DRIVER, dir = folder.string(), action = "sync";
    char* argv[] = {program.data(), dir.data(), action.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A run whose printed summary is kept in the folder, for captured_output.
pid_t start_sync_capturing(const std::filesystem::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (folder / "run_output.json").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = ZAREM_SYNC_DRIVER, dir = folder.string(), action = "sync";
    char* argv[] = {program.data(), dir.data(), action.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string captured_output(const std::filesystem::path& folder) {
    std::ifstream in(folder / "run_output.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (at most 20 s) until the double holds a request of `method` on a
// path starting with `prefix`: before it runs, or (`ran`) with its answer.
bool wait_until_held(const test::CloudProject& project, const std::string& method, const std::string& prefix,
                     bool ran) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto log = project.requests())
            for (const auto& e : *log) {
                const std::string path = e.value("path", std::string());
                const auto at = path.find("/rest/v1/");
                if (e.value("method", std::string()) != method || at == std::string::npos) continue;
                if (path.substr(at).starts_with(prefix) && e["status"].is_null() && (!ran || e.value("ran", false)))
                    return true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SaveDuringWriteOnline, ASecondSaveWhileTheRunsWriteIsOnTheWayGoesUpNext) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const std::vector<Table> all = test::synced_tables();
    struct Moment {
        const char* name;
        bool ran;  // the write already ran on the server, its answer on the way
    };
    for (const Moment& moment : {Moment{"before the write runs", false}, Moment{"while its answer is on the way", true}})
    for (const Table& t : all) {
        SCOPED_TRACE(std::string(t.name) + ", " + moment.name);
        auto project = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(project) << project.error().full_text();
        auto inst = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
            {"An", "Minh"});
        ASSERT_TRUE(inst) << inst.error().full_text();
        const std::filesystem::path A = (*inst)[0], M = (*inst)[1];
        // Every table's row (an order needs its customer, supplier and item).
        for (const Table& each : all) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, each.seed));
        ASSERT_FALSE(test::driver_sync(A, "A").is_null());

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, "lần 1", "210000"))));
        ASSERT_TRUE(project->hook("DELETE", "requests"));
        ASSERT_TRUE(project->hook(
            "POST", "fail",
            json{{"match", {{"method", t.write_method}, {"path_prefix", t.write_path}}},
                 {moment.ran ? "hold_answer_ms" : "delay_ms", 3000}}));
        const pid_t run = start_sync(A);
        ASSERT_GT(run, 0);
        const bool held = wait_until_held(*project, t.write_method, t.write_path, moment.ran);
        // The user saves again while the answer is on its way.
        if (held) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, "lần 2", "220000"))));
        int status = 0;
        ::waitpid(run, &status, 0);
        ASSERT_TRUE(held) << "the run never wrote " << t.write_path;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        for (const char* who : {"A again", "A quiet"}) ASSERT_FALSE(test::driver_sync(A, who).is_null());
        ASSERT_FALSE(test::driver_sync(M, "M").is_null());
        const std::string want = value_for(t, "lần 2", "220000");
        auto rows = project->sql(t.cloud_sql);
        ASSERT_TRUE(rows && !rows->empty());
        EXPECT_EQ(text_of((*rows)[0]["v"]), want) << "on the cloud";
        EXPECT_EQ(t.local(test::driver_dump(A)), want) << "on A";
        EXPECT_EQ(t.local(test::driver_dump(M)), want) << "on M";
    }
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// Another user saves the row on the server after this run read it and before
// its write runs: the write lands on no version, so the other user's save
// stays everywhere and this user is told by the record's name or code.
TEST(SaveDuringWriteOnline, AnotherUsersSaveBetweenTheRunsReadAndItsWriteStays) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const std::vector<Table> all = test::synced_tables();
    for (const Table& t : all) {
        if (!t.yields || !t.write_holds_version) continue;
        SCOPED_TRACE(t.name);
        auto project = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(project) << project.error().full_text();
        auto inst = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
            {"An", "Minh"});
        ASSERT_TRUE(inst) << inst.error().full_text();
        const std::filesystem::path A = (*inst)[0], M = (*inst)[1];
        for (const Table& each : all) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, each.seed));
        ASSERT_FALSE(test::driver_sync(A, "A").is_null());
        ASSERT_FALSE(test::driver_sync(M, "M").is_null());

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, "của A", "210000"))));
        ASSERT_TRUE(project->hook("DELETE", "requests"));
        ASSERT_TRUE(project->hook(
            "POST", "fail",
            json{{"match", {{"method", t.write_method}, {"path_prefix", t.write_path}}}, {"delay_ms", 3000}}));
        const std::string theirs = value_for(t, "của người khác", "230000");
        const pid_t run = start_sync_capturing(A);
        ASSERT_GT(run, 0);
        const bool held = wait_until_held(*project, t.write_method, t.write_path, false);
        // The other user's save reaches the server while A's write waits.
        bool written = false;
        if (held) {
            auto done = project->sql(t.cloud_write_sql, json::array({theirs}));
            written = static_cast<bool>(done);
            EXPECT_TRUE(done) << (done ? std::string() : done.error().full_text());
        }
        int status = 0;
        ::waitpid(run, &status, 0);
        ASSERT_TRUE(held) << "the run never wrote " << t.write_path;
        ASSERT_TRUE(written);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Told by that run, or by the next one, which finds the newer version
        // when it reads the list again.
        std::string told = captured_output(A);
        const json again = test::driver_sync(A, "A again");
        ASSERT_FALSE(again.is_null());
        told += again.dump();
        EXPECT_NE(told.find(t.told), std::string::npos) << "not told: " << told;

        ASSERT_FALSE(test::driver_sync(A, "A quiet").is_null());
        ASSERT_FALSE(test::driver_sync(M, "M").is_null());
        auto rows = project->sql(t.cloud_sql);
        ASSERT_TRUE(rows && !rows->empty());
        EXPECT_EQ(text_of((*rows)[0]["v"]), theirs) << "on the cloud";
        EXPECT_EQ(t.local(test::driver_dump(A)), theirs) << "on A";
        EXPECT_EQ(t.local(test::driver_dump(M)), theirs) << "on M";
    }
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// Another user saves the row on the server just after this run's write ran,
// while its answer is on the way, and this user saves it again here
// meanwhile (so the run's pull leaves his row alone): the version his copy
// then stands on is the one its own write left, never the other user's,
// which his second save never saw. So his second save gives way to the
// other user's and he is told; nothing of the other user's is overwritten.
TEST(SaveDuringWriteOnline, AnotherUsersSaveJustAfterTheRunsWriteIsNotThisCopysBase) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const std::vector<Table> all = test::synced_tables();
    struct Write {
        const char* method;
        const char* path;
    };
    for (const Table& t : all) {
        if (!t.yields || !t.version_from_write) continue;
        // Every write of the run's push of that row; a quotation's lines
        // follow its header.
        std::vector<Write> writes = {{t.write_method, t.write_path}};
        if (std::string(t.name) == "quotes") writes.push_back({"POST", "/rest/v1/rpc/replace_quote_items"});
        if (t.lines_path) writes.push_back({"POST", t.lines_path});
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(t.name) + ", after " + w.method + " " + w.path);
            auto project = cloud.new_project(test::RequestLog::kept);
            ASSERT_TRUE(project) << project.error().full_text();
            auto inst = test::Installations::signed_in(
                *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                           test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
                {"An", "Minh"});
            ASSERT_TRUE(inst) << inst.error().full_text();
            const std::filesystem::path A = (*inst)[0], M = (*inst)[1];
            for (const Table& each : all) ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, each.seed));
            ASSERT_FALSE(test::driver_sync(A, "A").is_null());
            ASSERT_FALSE(test::driver_sync(M, "M").is_null());

            ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, "của A", "210000"))));
            ASSERT_TRUE(project->hook("DELETE", "requests"));
            ASSERT_TRUE(project->hook(
                "POST", "fail",
                json{{"match", {{"method", w.method}, {"path_prefix", w.path}}}, {"hold_answer_ms", 3000}}));
            const std::string theirs = value_for(t, "của người khác", "230000");
            const pid_t run = start_sync_capturing(A);
            ASSERT_GT(run, 0);
            const bool held = wait_until_held(*project, w.method, w.path, true);
            bool written = false;
            if (held) {
                auto done = project->sql(t.cloud_write_sql, json::array({theirs}));
                written = static_cast<bool>(done);
                EXPECT_TRUE(done) << (done ? std::string() : done.error().full_text());
                // This user saves again before his copy has seen the other save.
                ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, "A lần 2", "220000"))));
            }
            int status = 0;
            ::waitpid(run, &status, 0);
            ASSERT_TRUE(held) << "the run never wrote " << w.path;
            ASSERT_TRUE(written);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

            std::string told = captured_output(A);
            const json again = test::driver_sync(A, "A again");
            ASSERT_FALSE(again.is_null());
            told += again.dump();
            EXPECT_NE(told.find(t.told), std::string::npos) << "not told: " << told;

            ASSERT_FALSE(test::driver_sync(A, "A quiet").is_null());
            ASSERT_FALSE(test::driver_sync(M, "M").is_null());
            auto rows = project->sql(t.cloud_sql);
            ASSERT_TRUE(rows && !rows->empty());
            EXPECT_EQ(text_of((*rows)[0]["v"]), theirs) << "on the cloud";
            EXPECT_EQ(t.local(test::driver_dump(A)), theirs) << "on A";
            EXPECT_EQ(t.local(test::driver_dump(M)), theirs) << "on M";
        }
    }
}

}  // namespace
}  // namespace zarem
