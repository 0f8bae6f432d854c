// Two installations, each its own data folder and database, meeting through
// one project of the double over receipts and a void: what the accountant
// records and voids on one shows on the other with the same paid figures.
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

void seed(const std::filesystem::path& folder, const json& rows) { test::driver_seed(folder, rows); }

void sync(const std::filesystem::path& folder, const char* who) {
    const test::DriverRun r = test::run_sync_driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

json dump(const std::filesystem::path& folder) { return test::driver_dump(folder); }

// [ref_code, amount, the code the program shows] of each voucher.
json voucher_codes(const std::filesystem::path& folder) {
    const test::DriverRun r = test::run_sync_driver(folder, "voucher_codes");
    EXPECT_EQ(r.status, 0) << r.out;
    return json::parse(r.out, nullptr, false);
}

// What each side shows of an order's money.
json money_of(const json& d, const std::string& code) {
    for (const auto& o : d["sales_orders"])
        if (o["so_code"] == code) return json{{"paid_amount", o["paid_amount"]}, {"deposit_status", o["deposit_status"]}};
    return json("(missing)");
}

TEST(TwoInstallationsPaymentsOnline, AReceiptAndAVoidShowTheSamePaidFiguresEverywhere) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh"),
                   test::seed_user("admin@zarem.test", UserRole::Admin, "An")},
        {"Khánh", "An"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // The admin on B enters the orders and a first receipt on SO-2.
    const json line = {{"sku", "MAY-01"}, {"item_name", "Máy nén khí"}, {"quantity", 1}, {"unit_price", 5000000}};
    seed(B, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 10}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-1"},
                                                {"customer_name", "Công ty Hòa Bình"},
                                                {"deposit_required", 2000000},
                                                {"lines", json::array({line})}},
                                               {{"so_code", "SO-2"},
                                                {"customer_name", "Công ty Hòa Bình"},
                                                {"deposit_required", 1000000},
                                                {"lines", json::array({line})}}})}});
    seed(B, json{{"payments", json::array({{{"so_code", "SO-2"}, {"amount", 1000000}}})}});
    sync(B, "B");
    sync(A, "A");
    ASSERT_EQ(money_of(dump(A), "SO-2"), (json{{"paid_amount", 1000000}, {"deposit_status", "paid"}}))
        << dump(A).dump(2);

    // The accountant on A records a receipt on SO-1 and voids B's receipt.
    seed(A, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 1960000}}})},
                 {"payment_voids", json::array({{{"so_code", "SO-2"}, {"reason", "khách chuyển nhầm"}}})}});
    const json before_sync = dump(A);
    sync(A, "A");
    sync(B, "B");

    const json da = dump(A), db = dump(B);
    for (const char* code : {"SO-1", "SO-2"})
        EXPECT_EQ(money_of(da, code), money_of(db, code)) << code << "\nA:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(money_of(before_sync, "SO-1"), money_of(da, "SO-1")) << "A's own figures survive its sync";
    EXPECT_EQ(money_of(db, "SO-1"), (json{{"paid_amount", 1960000}, {"deposit_status", "paid"}}));
    EXPECT_EQ(money_of(db, "SO-2"), (json{{"paid_amount", 0}, {"deposit_status", "unpaid"}}));
    EXPECT_EQ(da["payment_records"], db["payment_records"]) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);

    // The void's line in the order's note goes wherever the order goes.
    const auto note_of = [](const json& d, const std::string& code) {
        for (const auto& o : d["sales_orders"])
            if (o["so_code"] == code) return o["note"].get<std::string>();
        return std::string("(missing)");
    };
    const std::string voided_note = note_of(da, "SO-2");
    EXPECT_NE(voided_note.find("[Hủy chứng từ PT-"), std::string::npos) << voided_note;
    EXPECT_NE(voided_note.find("khách chuyển nhầm"), std::string::npos) << voided_note;
    EXPECT_EQ(note_of(db, "SO-2"), voided_note);
    auto cloud_note = project->sql("SELECT note FROM public.sales_orders WHERE so_code = 'SO-2'");
    ASSERT_TRUE(cloud_note);
    EXPECT_EQ(*cloud_note, (json::array({{{"note", voided_note}}})));

    auto on_cloud = project->sql(
        "SELECT so_code, paid_amount, deposit_status FROM public.sales_orders ORDER BY so_code");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ(*on_cloud, json::parse(R"([{"so_code":"SO-1","paid_amount":1960000,"deposit_status":"paid"},
                                         {"so_code":"SO-2","paid_amount":0,"deposit_status":"unpaid"}])"));
    auto vouchers = project->sql(
        "SELECT count(*)::int AS n, count(*) FILTER (WHERE status = 'voided')::int AS voided, "
        "count(DISTINCT event_id)::int AS events FROM public.payment_records");
    ASSERT_TRUE(vouchers);
    EXPECT_EQ((*vouchers)[0], (json{{"n", 2}, {"voided", 1}, {"events", 2}}));
}

// A receipt recorded and voided before its first sync is still a number of
// the cash book: every installation shows it, voided, with its reason, and
// the cloud counts it in no paid figure.
TEST(TwoInstallationsPaymentsOnline, AVoucherVoidedBeforeItsFirstSyncShowsVoidedEverywhere) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh"),
                   test::seed_user("admin@zarem.test", UserRole::Admin, "An")},
        {"Khánh", "An"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    const json line = {{"sku", "MAY-01"}, {"item_name", "Máy nén khí"}, {"quantity", 1}, {"unit_price", 5000000}};
    seed(B, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 10}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-1"},
                                                {"customer_name", "Công ty Hòa Bình"},
                                                {"deposit_required", 1000000},
                                                {"lines", json::array({line})}}})}});
    sync(B, "B");
    sync(A, "A");
    seed(A, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 1000000}}})}});
    seed(A, json{{"payment_voids", json::array({{{"so_code", "SO-1"}, {"reason", "ghi nhầm đơn"}}})}});
    sync(A, "A");
    sync(B, "B");
    sync(A, "A");

    const json da = dump(A), db = dump(B);
    ASSERT_EQ(db["payment_records"].size(), 1u) << db.dump(2);
    EXPECT_EQ(db["payment_records"][0]["status"], "voided");
    EXPECT_EQ(db["payment_records"][0]["void_reason"], "ghi nhầm đơn");
    EXPECT_EQ(da["payment_records"], db["payment_records"]) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(money_of(db, "SO-1"), (json{{"paid_amount", 0}, {"deposit_status", "unpaid"}}));
    auto on_cloud = project->sql("SELECT status, void_reason, amount FROM public.payment_records");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ(*on_cloud, json::parse(R"([{"status":"voided","void_reason":"ghi nhầm đơn","amount":1000000}])"));
}


// A voucher is known by one number once it is on the cloud: the Accountant
// who made it, the Manager whose own voucher took the cloud's next place
// later, and an Admin signing in afresh with a voucher of its own waiting
// (both holding it under other local ids) all show it alike, and the line
// its void leaves in the order's note (the Admin's own before its run, the
// server's after) names that number too.
TEST(TwoInstallationsPaymentsOnline, AVoucherShowsOneNumberOnEveryInstallationAndInItsVoidLine) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh"),
                   test::seed_user("quanly@zarem.test", UserRole::Manager, "Minh"),
                   test::seed_user("admin@zarem.test", UserRole::Admin, "An")},
        {"Khánh", "Minh", "An"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path K = (*installations)[0], M = (*installations)[1], A = (*installations)[2];

    const json line = {{"sku", "MAY-01"}, {"item_name", "Máy nén khí"}, {"quantity", 1}, {"unit_price", 5000000}};
    seed(M, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 10}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-1"}, {"customer_name", "Công ty Hòa Bình"},
                                                {"lines", json::array({line})}},
                                               {{"so_code", "SO-2"}, {"customer_name", "Công ty Hòa Bình"},
                                                {"lines", json::array({line})}}})}});
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager"));
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));

    // The Manager's and the Admin's receipts wait while the Accountant's
    // goes up first.
    seed(M, json{{"payments", json::array({{{"so_code", "SO-2"}, {"amount", 2000000}}})}});
    seed(A, json{{"payments", json::array({{{"so_code", "SO-2"}, {"amount", 500000}}})}});
    seed(K, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 1000000}}})}});
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager"));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant, quiet"));
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager, quiet"));

    auto ids = project->sql("SELECT (SELECT o.so_code FROM public.sales_orders o WHERE o.id = p.ref_id) AS so, "
                            "p.amount, 'PT-' || p.id AS code FROM public.payment_records p ORDER BY so, p.amount");
    ASSERT_TRUE(ids) << ids.error().full_text();
    ASSERT_EQ(ids->size(), 3u) << ids->dump();
    json expected = json::array();
    for (const json& r : *ids) expected.push_back(json::array({r["so"], r["amount"], r["code"]}));
    for (const auto& [folder, who] : {std::pair{K, "accountant"}, {M, "manager"}, {A, "admin"}})
        EXPECT_EQ(voucher_codes(folder), expected) << who;

    // The Admin voids the Accountant's voucher: its own line, then the
    // server's, name the number every installation shows.
    seed(A, json{{"payment_voids", json::array({{{"so_code", "SO-1"}, {"reason", "nhầm"}}})}});
    const std::string void_line =
        "[Hủy chứng từ " + (*ids)[0]["code"].get<std::string>() + " - 1.000.000 đ]";
    const auto note_of = [](const json& d) {
        for (const auto& o : d["sales_orders"])
            if (o["so_code"] == "SO-1") return o["note"].get<std::string>();
        return std::string("(missing)");
    };
    EXPECT_NE(note_of(dump(A)).find(void_line), std::string::npos) << "before the run: " << note_of(dump(A));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin, the void"));
    for (const auto& [folder, who] : {std::pair{K, "accountant"}, {M, "manager"}, {A, "admin"}})
        ASSERT_NO_FATAL_FAILURE(sync(folder, who));
    for (const auto& [folder, who] : {std::pair{K, "accountant"}, {M, "manager"}, {A, "admin"}}) {
        const json d = dump(folder);
        const std::string note = note_of(d);
        EXPECT_NE(note.find(void_line), std::string::npos) << who << ": " << note;
        EXPECT_EQ(note.find("[Hủy chứng từ", note.find(void_line) + 1), std::string::npos)
            << who << ": one void line\n" << note;
        EXPECT_EQ(voucher_codes(folder), expected) << who;
    }
}

// Two installations each save a voucher before either has synchronised (the
// same second): the Manager's receipt reaches the cloud first, so the
// Accountant's expense, shown here until then under this installation's own
// number, takes the cloud's next. Its run names the change, the number
// every list shows is then the cloud's, and nothing is renumbered again.
TEST(TwoInstallationsPaymentsOnline, AVoucherTheCloudNumbersDifferentlyIsAnnounced) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh"),
                   test::seed_user("quanly@zarem.test", UserRole::Manager, "Minh")},
        {"Khánh", "Minh"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path K = (*installations)[0], M = (*installations)[1];

    const json line = {{"sku", "MAY-01"}, {"item_name", "Máy nén khí"}, {"quantity", 1}, {"unit_price", 5000000}};
    seed(M, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-1"}, {"customer_name", "Công ty Hòa Bình"},
                                                {"lines", json::array({line})}}})}});
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager"));
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));

    // Both before either runs: the Accountant's expense is CP-1 here, the
    // Manager's receipt PT-1 there.
    seed(K, json{{"expenses", json::array({{{"amount", 300000}, {"note", "xăng xe"}}})}});
    seed(M, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 2000000}}})}});
    const json before = voucher_codes(K);
    ASSERT_EQ(before.size(), 1u) << before.dump();
    const std::string shown = before[0][2];
    ASSERT_EQ(shown.rfind("CP-", 0), 0u) << shown;

    const json manager_run = test::driver_sync(M, "manager");
    ASSERT_FALSE(manager_run.is_null());
    const json accountant_run = test::driver_sync(K, "accountant");
    ASSERT_FALSE(accountant_run.is_null());
    auto ids = project->sql("SELECT direction, id FROM public.payment_records ORDER BY id");
    ASSERT_TRUE(ids) << ids.error().full_text();
    ASSERT_EQ(ids->size(), 2u) << ids->dump();
    ASSERT_EQ((*ids)[1]["direction"], "expense") << ids->dump();
    const std::string kept = "CP-" + std::to_string((*ids)[1]["id"].get<std::int64_t>());
    ASSERT_NE(kept, shown) << "the double gave the expense the number it already had";

    EXPECT_EQ(manager_run["renumbered_codes"], json::array()) << manager_run.dump();
    EXPECT_EQ(accountant_run["renumbered_codes"], json::array({json::array({shown, kept})})) << accountant_run.dump();
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager, quiet"));
    for (const auto& [folder, who] : {std::pair{K, "accountant"}, {M, "manager"}}) {
        bool found = false;
        for (const json& v : voucher_codes(folder)) found = found || v[2] == kept;
        EXPECT_TRUE(found) << who << ": " << voucher_codes(folder).dump();
        const json again = test::driver_sync(folder, who);
        ASSERT_FALSE(again.is_null()) << who;
        EXPECT_EQ(again["renumbered_codes"], json::array()) << who;
    }
}

}  // namespace
}  // namespace zarem
