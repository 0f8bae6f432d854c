// Saves made while a sync run's write of the row is on the way, by this user
// here or by another user on the server: the run's answer acknowledges only
// what it sent, and a save the run never saw is never overwritten by it. One
// table of moments, each a ctest test over every synchronised table.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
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

// What happens to the row while the run's write of it is held at the
// double, and whose value must stand everywhere after.
struct Case {
    const char* name;
    // Which synchronised tables the moment can be told apart on.
    bool (*applies)(const Table&);
    // Also every later write of the row's push (a quotation's or an order's
    // lines after its header), each held in turn.
    bool every_write;
    // The write already ran on the server and its answer is held; else the
    // write itself waits before it runs.
    bool answer_held;
    // The other installation has the row before this user edits it.
    bool other_synced_first;
    // This user's first and (when `second` is set) second save, as a text
    // and, for a table whose field is a number, a number.
    const char* first;
    const char* first_number;
    const char* second;
    const char* second_number;
    // Another user saves the row on the server while the write is held:
    // his save stands everywhere and this user is told by the row's name.
    bool theirs_saved;
};

const Case kCases[] = {
    // A second save while the run's own write is on the way is never taken
    // as sent: it stays marked, survives the run's pull, and goes up next.
    {"ASecondSaveBeforeTheRunsWriteRunsGoesUpNext", [](const Table&) { return true; }, false, false, false,
     "lần 1", "210000", "lần 2", "220000", false},
    {"ASecondSaveWhileTheRunsAnswerIsOnTheWayGoesUpNext", [](const Table&) { return true; }, false, true,
     false, "lần 1", "210000", "lần 2", "220000", false},
    // Another user saves after this run read the row and before its write
    // runs: the write lands on no version, so the other user's save stays.
    {"AnotherUsersSaveBetweenTheRunsReadAndItsWriteStays",
     [](const Table& t) { return t.yields && t.write_holds_version; }, false, false, true, "của A", "210000", nullptr,
     nullptr, true},
    // Another user saves just after this run's write ran, while its answer
    // is on the way, and this user saves again here meanwhile (so the run's
    // pull leaves his row alone): the version his copy then stands on is the
    // one its own write left, never the other user's, which his second save
    // never saw. So his second save gives way and he is told.
    {"AnotherUsersSaveJustAfterTheRunsWriteIsNotThisCopysBase",
     [](const Table& t) { return t.yields && t.version_from_write; }, true, true, true, "của A", "210000", "A lần 2",
     "220000", true},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SaveDuringWriteOnline : public ::testing::TestWithParam<Case> {};

TEST_P(SaveDuringWriteOnline, TheRightSaveStandsEverywhere) {
    const Case& c = GetParam();
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const std::vector<Table> all = test::synced_tables();
    struct Write {
        const char* method;
        const char* path;
    };
    int ran = 0;
    for (const Table& t : all) {
        if (!c.applies(t)) continue;
        std::vector<Write> writes = {{t.write_method, t.write_path}};
        if (c.every_write && std::string(t.name) == "quotes")
            writes.push_back({"POST", "/rest/v1/rpc/replace_quote_items"});
        if (c.every_write && t.lines_path) writes.push_back({"POST", t.lines_path});
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(c.name) + ": " + t.name + ", held at " + w.method + " " + w.path);
            ++ran;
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
            if (c.other_synced_first) ASSERT_FALSE(test::driver_sync(M, "M").is_null());

            ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, c.first, c.first_number))));
            ASSERT_TRUE(project->hook("DELETE", "requests"));
            ASSERT_TRUE(project->hook(
                "POST", "fail",
                json{{"match", {{"method", w.method}, {"path_prefix", w.path}}},
                     {c.answer_held ? "hold_answer_ms" : "delay_ms", 3000}}));
            const std::string theirs = value_for(t, "của người khác", "230000");
            const pid_t run = start_sync_capturing(A);
            ASSERT_GT(run, 0);
            const bool held = wait_until_held(*project, w.method, w.path, c.answer_held);
            bool written = false;
            if (held && c.theirs_saved) {
                auto done = project->sql(t.cloud_write_sql, json::array({theirs}));
                written = static_cast<bool>(done);
                EXPECT_TRUE(done) << (done ? std::string() : done.error().full_text());
            }
            // This user saves again before his copy has seen the run's answer.
            if (held && c.second)
                ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, t.edit(value_for(t, c.second, c.second_number))));
            int status = 0;
            ::waitpid(run, &status, 0);
            ASSERT_TRUE(held) << "the run never wrote " << w.path;
            if (c.theirs_saved) ASSERT_TRUE(written);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

            // Told by that run, or by the next one, which finds the newer
            // version when it reads the list again.
            std::string told = captured_output(A);
            const json again = test::driver_sync(A, "A again");
            ASSERT_FALSE(again.is_null());
            told += again.dump();
            if (c.theirs_saved) EXPECT_NE(told.find(t.told), std::string::npos) << "not told: " << told;

            ASSERT_FALSE(test::driver_sync(A, "A quiet").is_null());
            ASSERT_FALSE(test::driver_sync(M, "M").is_null());
            const std::string want = c.theirs_saved ? theirs : value_for(t, c.second, c.second_number);
            auto rows = project->sql(t.cloud_sql);
            ASSERT_TRUE(rows && !rows->empty());
            EXPECT_EQ(text_of((*rows)[0]["v"]), want) << "on the cloud";
            EXPECT_EQ(t.local(test::driver_dump(A)), want) << "on A";
            EXPECT_EQ(t.local(test::driver_dump(M)), want) << "on M";
        }
    }
    EXPECT_GT(ran, 0) << "no synchronised table takes " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Moments, SaveDuringWriteOnline, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarem
