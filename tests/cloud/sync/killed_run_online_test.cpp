// A synchronisation run killed outright (SIGKILL, as a power cut or the task
// manager would) at the worst points of a document's push: after the header
// was written on the cloud but before its lines, and after the server ran a
// write but before the installation learnt of it (the cloud id never written
// back). The next runs must lose, double and orphan nothing, and the file
// must stay sound.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

// Runs the sync driver as a process of its own, because SIGKILL cannot be caught and would end the
// test too if the sync ran inside it. Each case has the cloud double hold one request, kills the
// driver while it waits, syncs both folders again and counts rows on the cloud and in the dumps.
// The order matters: the hook is set before the driver starts, the kill waits for the request log
// to show the held request, and the process is reaped before its folder is opened.
extern char** environ;

namespace zarem {
namespace {

using nlohmann::json;

// The driver's sync of `folder`, started and left running; its process id.
pid_t start_sync(const std::filesystem::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child, so the driver's output is dropped while the test's own
    // streams stay as they are.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv takes writable char pointers, so the three texts are named strings that must outlive
    // the posix_spawn call.
    std::string program = ZAREM_SYNC_DRIVER, dir = folder.string(), action = "sync";
    char* argv[] = {program.data(), dir.data(), action.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number and leaves pid unspecified on failure, hence the
    // explicit -1. The caller must check it before the kill: kill(-1, SIGKILL) would signal every
    // process this user may signal.
    return rc == 0 ? pid : -1;
}

// Waits (at most 20 s) until the double logs a request of `method` on a
// path starting with `prefix` that is held: not yet run, or run with its
// answer waiting.
bool wait_until_held(const test::CloudProject& project, const std::string& method, const std::string& prefix,
                     bool ran) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // A log that cannot be read counts as "not held yet" and is read again after the pause,
        // until the deadline.
        auto log = project.requests();
        if (log)
            for (const auto& e : *log) {
                const std::string path = e.value("path", std::string());
                // Matching starts at /rest/v1/, so whatever stands before it in the logged path
                // does not matter.
                const auto at = path.find("/rest/v1/");
                if (e.value("method", std::string()) != method || at == std::string::npos) continue;
                // A null status means no answer has been given yet. The prefix
                // "/rest/v1/sales_orders" does not catch "/rest/v1/sales_order_items", since the
                // two differ right after "order", so a header case cannot stop at the lines.
                if (!path.substr(at).starts_with(prefix) || !e["status"].is_null()) continue;
                // For a lost answer it is not enough that the request waits: killing before the
                // write ran would test the other kind of case.
                if (!ran || e.value("ran", false)) return true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What the file says of itself.
std::string integrity_of(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() != db::kOnlineDatabaseFile) continue;
        // An open error comes back as text, as does a missing file, so the callers' comparison
        // with "ok" fails and shows the reason.
        auto shared = db::open_database_at_path(entry.path(), StorageMode::Online);
        if (!shared) return shared.error().full_text();
        return db::test_sync::text_of(*shared, "PRAGMA integrity_check");
    }
    return "no database file";
}

TEST(KilledRunOnline, NothingLostDoubledOrOrphanedAndTheFileSound) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const json quote = {{"quotes", json::array({{{"quote_code", "BG-20260301-001"},
                                                 {"notes", "ba dòng"},
                                                 {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"},
                                                                         {"quantity", 2}, {"unit_price", 1000}},
                                                                        {{"sku", "VAN-1"}, {"item_name", "Van"},
                                                                         {"quantity", 1}, {"unit_price", 5000}},
                                                                        {{"sku", "CO-1"}, {"item_name", "Co"},
                                                                         {"quantity", 4}, {"unit_price", 200}}})}}})}};
    const json order = {
        {"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
        {"sales_orders", json::array({{{"so_code", "DH-20260301-001"},
                                       {"customer_name", "Công ty Hòa Bình"},
                                       {"note", "ba dòng"},
                                       {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"},
                                                               {"quantity", 2}, {"unit_price", 1000}},
                                                              {{"sku", "VAN-1"}, {"item_name", "Van"},
                                                               {"quantity", 1}, {"unit_price", 5000}},
                                                              {{"sku", "CO-1"}, {"item_name", "Co"},
                                                               {"quantity", 4}, {"unit_price", 200}}})}}})}};
    // A delivery note of that order and an RMA ticket, each of three lines.
    json note = order;
    // The copied order supplies the so_code this note refers to. The delivered quantities 1, 1 and
    // 2 stay within the ordered 2, 1 and 4.
    note["delivery_notes"] = json::array({{{"dn_code", "PX-20260301-001"},
                                           {"so_code", "DH-20260301-001"},
                                           {"note", "ba dòng"},
                                           {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"},
                                                                   {"delivered_qty", 1}},
                                                                  {{"sku", "VAN-1"}, {"item_name", "Van"},
                                                                   {"delivered_qty", 1}},
                                                                  {{"sku", "CO-1"}, {"item_name", "Co"},
                                                                   {"delivered_qty", 2}}})}}});
    const json ticket = {
        {"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
        {"rma_tickets", json::array({{{"rma_code", "RMA-20260301-001"},
                                      {"customer_name", "Công ty Hòa Bình"},
                                      {"note", "ba dòng"},
                                      {"sku", "ONG-1"},
                                      {"item_name", "Ống"},
                                      {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"}, {"qty", 1}},
                                                             {{"sku", "VAN-1"}, {"item_name", "Van"}, {"qty", 1}},
                                                             {{"sku", "CO-1"}, {"item_name", "Co"}, {"qty", 2}}})}}})}};
    struct Case {
        const char* name;
        json seed;
        const char* method;
        const char* path;  // the held request
        bool ran;          // held after it ran (its answer lost), or before
        // These three go into the counting SQL as table and column names; headers is also the key
        // of the same documents in the driver's dump.
        const char* headers;
        const char* lines;
        const char* parent;
    };
    // With ran false the header is on the cloud and its lines are not. With ran true the write is
    // done but the folder does not know it: after a held POST to /rest/v1/sales_orders the order
    // row exists, and a blind second insert would make the header count 2.
    const std::vector<Case> cases = {
        {"quotation: killed between its header and its lines", quote, "POST", "/rest/v1/rpc/replace_quote_items",
         false, "quotes", "quote_items", "quote_id"},
        {"quotation: killed before the header's cloud id is written back", quote, "POST", "/rest/v1/quotes", true,
         "quotes", "quote_items", "quote_id"},
        {"quotation: killed after its lines ran", quote, "POST", "/rest/v1/rpc/replace_quote_items", true, "quotes",
         "quote_items", "quote_id"},
        {"order: killed between its header and its lines", order, "POST", "/rest/v1/sales_order_items", false,
         "sales_orders", "sales_order_items", "so_id"},
        {"order: killed before the header's cloud id is written back", order, "POST", "/rest/v1/sales_orders", true,
         "sales_orders", "sales_order_items", "so_id"},
        {"delivery note: killed between its header and its lines", note, "POST", "/rest/v1/delivery_note_items",
         false, "delivery_notes", "delivery_note_items", "dn_id"},
        {"delivery note: killed before the header's cloud id is written back", note, "POST",
         "/rest/v1/delivery_notes", true, "delivery_notes", "delivery_note_items", "dn_id"},
        {"RMA ticket: killed between its header and its lines", ticket, "POST", "/rest/v1/rma_ticket_items", false,
         "rma_tickets", "rma_ticket_items", "rma_id"},
        {"RMA ticket: killed before the header's cloud id is written back", ticket, "POST", "/rest/v1/rma_tickets",
         true, "rma_tickets", "rma_ticket_items", "rma_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // wait_until_held reads the request log, so this project has to keep one.
        auto project = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
            {"An", "Minh"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        // A makes the document and is the one killed. B is never seeded, so what it shows of the
        // document came through the cloud.
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, c.seed));

        json rule = {{"match", {{"method", c.method}, {"path_prefix", c.path}}}};
        if (c.ran) rule["hold_answer_ms"] = 20000;
        else {
            // The double still has the request after its sender is dead. Ending the delay with 503
            // keeps the write from landing late, which would turn this into the case where it ran.
            rule["delay_ms"] = 20000;
            rule["status"] = 503;  // never runs
        }
        ASSERT_TRUE(project->hook("POST", "fail", rule));
        const pid_t run = start_sync(A);
        ASSERT_GT(run, 0);
        // The result is checked only after the kill and the wait, so a timeout does not leave a
        // driver running on the folder.
        const bool held = wait_until_held(*project, c.method, c.path, c.ran);
        ::kill(run, SIGKILL);
        // waitpid returns once the process is gone, so it no longer has the database open when the
        // file is checked.
        int status = 0;
        ::waitpid(run, &status, 0);
        ASSERT_TRUE(held) << "the run never reached " << c.path;
        // A driver that ended by itself before the signal was not interrupted, and the case would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        // Checked before the next sync, so damage found here comes from the kill and not from the
        // recovery.
        EXPECT_EQ(integrity_of(A), "ok") << "right after the kill";

        // The first run has to complete the interrupted push; the second would expose a run that
        // sends the same rows again. B follows, so it pulls the settled state.
        for (const char* who : {"A again", "A quiet"}) ASSERT_FALSE(test::driver_sync(A, who).is_null());
        ASSERT_FALSE(test::driver_sync(B, "B").is_null());

        // Table names cannot be bound as SQL parameters, so they are formatted in. Whole tables
        // can be counted because each case has a new project. An orphan is a line whose parent
        // column matches no header id.
        auto counts = project->sql(fmt::format(
            "SELECT (SELECT count(*) FROM public.{0})::int AS headers, (SELECT count(*) FROM public.{1})::int AS lines, "
            "(SELECT count(*) FROM public.{1} l WHERE NOT EXISTS (SELECT 1 FROM public.{0} h WHERE h.id = l.{2}))::int "
            "AS orphans",
            c.headers, c.lines, c.parent));
        ASSERT_TRUE(counts) << counts.error().full_text();
        EXPECT_EQ((*counts)[0]["headers"], 1) << "nothing doubled on the cloud";
        EXPECT_EQ((*counts)[0]["lines"], 3) << "no line lost or doubled on the cloud";
        EXPECT_EQ((*counts)[0]["orphans"], 0);
        EXPECT_EQ(integrity_of(A), "ok");
        const json da = test::driver_dump(A), db = test::driver_dump(B);
        EXPECT_EQ(da[c.headers], db[c.headers]) << "A:\n" << da[c.headers].dump(2) << "\nB:\n" << db[c.headers].dump(2);
        // Two empty lists would also be equal, so the size is checked as well. It is an ASSERT
        // because the next line reads element 0.
        ASSERT_EQ(da[c.headers].size(), 1u) << da[c.headers].dump(2);
        EXPECT_EQ(da[c.headers][0].value("lines", json::array()).size(), 3u) << da[c.headers].dump(2);
    }
}

}  // namespace
}  // namespace zarem
