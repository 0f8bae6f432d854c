// RMA tickets between two installations through one project of the double,
// with the sync driver as each installation: what the admin opens the
// accountant receives with its lines, and the accountant's settlement comes
// back.
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/cloud_double.h"
#include "installations.h"
#include "sync_driver_client.h"
#include "support/test_support.h"

namespace zarem {
namespace {

using nlohmann::json;

// Runs the sync driver on two data folders that share one cloud project and compares what each
// holds afterwards. Data enters through seed(), moves when sync() runs the driver on a folder, and
// is read back as JSON by tickets(). A change needs one sync on its own side to go up and a later
// sync on the other side to come down, so the order of the sync calls is part of the test.
void seed(const std::filesystem::path& folder, const json& rows) { test::driver_seed(folder, rows); }

// A failed ASSERT leaves just this helper, so the test goes on to its comparisons; the name passed
// in tells which installation's run failed.
void sync(const std::filesystem::path& folder, const char* who) {
    const test::DriverRun r = test::run_sync_driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

// A dump that is not an object, or has no tickets, gives null. The loops then do nothing, and the
// size check in the test reports it.
json tickets(const std::filesystem::path& folder) {
    json d = test::driver_dump(folder);
    json t = d.is_object() ? d["rma_tickets"] : json();
    // Whether a line still waits is each installation's own business.
    for (auto& ticket : t)
        for (auto& line : ticket["lines"]) line.erase("unsent");
    return t;
}

TEST(RmaSyncOnline, TicketsAndLinesMeetAndTheAccountantsSettlementComesBack) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Kế")},
        {"An", "Kế"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    // The folders come in the order of the accounts, so A belongs to the admin and B to the
    // accountant.
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    seed(A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"suppliers", json::array({{{"name", "NCC Bình Minh"}}})},
                 {"catalog_items", json::array({{{"sku", "MAY-IN"}, {"name", "Máy in"}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-1"},
                                                {"customer_name", "Công ty Hòa Bình"},
                                                {"lines", json::array({{{"sku", "MAY-IN"}, {"item_name", "Máy in"},
                                                                        {"quantity", 2}, {"unit_price", 1000}}})}}})},
                 {"rma_tickets",
                  json::array({{{"rma_code", "RMA-1"},
                                {"ticket_type", "sales_return_good"},
                                {"so_code", "SO-1"},
                                {"customer_name", "Công ty Hòa Bình"},
                                {"status", "inspecting"},
                                {"credit_note_amount", 2000},
                                {"sku", "MAY-IN"},
                                {"lines", json::array({{{"sku", "MAY-IN"}, {"item_name", "Máy in"}, {"qty", 1}},
                                                       {{"sku", "MAY-IN"}, {"item_name", "Máy in"}, {"qty", 1},
                                                        {"condition", "defective"}}})}},
                               {{"rma_code", "RMA-2"},
                                {"ticket_type", "rtv"},
                                {"supplier_name", "NCC Bình Minh"},
                                {"status", "sent_vendor"},
                                {"credit_note_amount", 500}}})}});
    // A must go first: its run uploads the tickets that B's run then fetches. In the other order B
    // would find an empty cloud.
    sync(A, "A");
    sync(B, "B");
    const json after_first = tickets(A);
    ASSERT_EQ(after_first.size(), 2u) << after_first.dump(2);
    EXPECT_EQ(tickets(B), after_first) << "A:\n" << after_first.dump(2) << "\nB:\n" << tickets(B).dump(2);
    EXPECT_EQ(after_first[0]["order"], "SO-1");
    EXPECT_EQ(after_first[0]["lines"].size(), 2u);
    EXPECT_EQ(after_first[1]["supplier"], "NCC Bình Minh");

    // The accountant settles; the admin edits the other ticket.
    seed(B, json{{"rma_ticket_edits", json::array({{{"rma_code", "RMA-1"}, {"status", "resolved"},
                                                    {"note", "Đã lập phiếu giảm trừ"}}})}});
    seed(A, json{{"rma_ticket_edits", json::array({{{"rma_code", "RMA-2"}, {"note", "Gửi lại NCC"}}})}});
    // Three runs are needed. B sends its settlement of RMA-1, then A fetches that and sends its
    // note on RMA-2, and the last run lets B fetch the note. Without it the two dumps would differ
    // in RMA-2.
    sync(B, "B");
    sync(A, "A");
    sync(B, "B");
    const json da = tickets(A), db = tickets(B);
    EXPECT_EQ(da, db) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(da[0]["status"], "resolved");
    EXPECT_EQ(da[0]["note"], "Đã lập phiếu giảm trừ");
    EXPECT_EQ(da[1]["note"], "Gửi lại NCC");
    auto on_cloud = project->sql("SELECT (SELECT count(*) FROM public.rma_tickets)::int AS t, "
                                 "(SELECT count(*) FROM public.rma_ticket_items)::int AS l");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["t"], 2);
    // RMA-1 has two lines and RMA-2 has none. After five runs in total the cloud must still hold
    // 2, so no later sync may add the lines again.
    EXPECT_EQ((*on_cloud)[0]["l"], 2) << "lines went once";
}

}  // namespace
}  // namespace zarem
