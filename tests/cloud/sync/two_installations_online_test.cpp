// Two installations, each its own data folder and database, synchronising
// through one project of the double: what one writes the other receives, the
// later edit wins, and nothing is duplicated on the server.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/pull_cursor.h"
#include "support/cloud_double.h"
#include "installations.h"
#include "sync_driver_client.h"
#include "support/test_support.h"

namespace zarem {
namespace {

using nlohmann::json;

using test::DriverRun;

// An installation is nothing but its data folder here: each command names the folder it works on,
// so two folders act as two machines within one test.
DriverRun driver(const std::filesystem::path& folder, const std::string& args) {
    return test::run_sync_driver(folder, args);
}

// Changes the folder's local data as its user would, without any exchange with the cloud; the rows
// wait for that folder's next sync. The tests rely on this to let two users act before either
// hears of the other.
void seed(const std::filesystem::path& folder, const json& rows) { test::driver_seed(folder, rows); }

// ASSERT_EQ inside a helper leaves only the helper, so after a failed run the test is marked as
// failed but goes on. `who` tells which installation's run it was.
void sync(const std::filesystem::path& folder, const char* who) {
    const DriverRun r = driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

json dump(const std::filesystem::path& folder) { return test::driver_dump(folder); }

// A customer that is not there gives `(missing)`, which a check can tell apart from one whose note
// is empty.
std::string note_of(const json& d, const std::string& name) {
    for (const auto& c : d["customers"])
        if (c["name"] == name) return c["note"];
    return "(missing)";
}

// Three customers stand for three cases: one edited on A only, one on B only, and one on both from
// the same version. In the end both dumps and the cloud must agree.
TEST(TwoInstallationsOnline, CustomersMeetThroughTheCloud) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
        {"An", "Sơn"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    // The folders come in the order of the users above: A is the admin's, B the salesman's.
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    seed(A, json{{"customers",
                  json::array({{{"name", "Công ty Hòa Bình"}, {"tax_code", "0101"}, {"credit_limit", 5000000}},
                               {{"name", "Xưởng Tú"}, {"phone", "0909"}},
                               {{"name", "Chị Lan"}, {"email", "lan@x.vn"}}})}});
    // A goes first because the customers exist only there; B starts without them and receives them
    // from the cloud.
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["customers"].size(), 3u) << dump(B).dump(2);

    seed(A, json{{"customer_edits", json::array({{{"name", "Công ty Hòa Bình"}, {"note", "A sửa"}},
                                                 {{"name", "Chị Lan"}, {"note", "A sửa trước"}}})}});
    // B makes this edit before it has pulled A's new notes. They concern other customers, so both
    // sides' edits must survive.
    seed(B, json{{"customer_edits", json::array({{{"name", "Xưởng Tú"}, {"note", "B sửa"}}})}});
    sync(A, "A");
    // B changes the customer A changed, later, but on the version it held
    // before A's save: A's save, on the cloud first, stays (B is told, see
    // TheSecondOfTwoSavesOfOneCustomerVersionIsToldWhatWasKept).
    seed(B, json{{"customer_edits", json::array({{{"name", "Chị Lan"}, {"note", "B sửa sau"}}})}});
    sync(B, "B");
    // A has not yet seen what B's run just sent, so it runs again; B's last run then lets both
    // copies settle before they are compared.
    sync(A, "A");
    sync(B, "B");

    const json da = dump(A), db = dump(B);
    // The dumps are compared whole, so any difference in what they show fails the test, not only
    // one in the notes checked below.
    EXPECT_EQ(da, db) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(note_of(da, "Công ty Hòa Bình"), "A sửa");
    EXPECT_EQ(note_of(da, "Xưởng Tú"), "B sửa");
    EXPECT_EQ(note_of(da, "Chị Lan"), "A sửa trước") << "a save on a version already replaced does not win";
    // `n` counts rows and `d` distinct names. Both being 3 shows that sending an edited customer
    // again updated its row instead of adding another.
    auto on_cloud = project->sql("SELECT count(*)::int AS n, count(DISTINCT name)::int AS d FROM public.customers");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["n"], 3);
    EXPECT_EQ((*on_cloud)[0]["d"], 3);
}

// Keeps the order of the dump, so the expected lists must follow it too: `NCC Sao Việt` stands
// before `NCC Đông Á`, since Đ comes after S in UTF-8 bytes.
std::vector<std::string> names_in(const json& d, const char* table) {
    std::vector<std::string> out;
    for (const auto& r : d[table]) out.push_back(r["name"]);
    return out;
}

std::string supplier_note(const json& d, const std::string& name) {
    for (const auto& r : d["suppliers"])
        if (r["name"] == name) return r["note"];
    return "(missing)";
}

// Follows three deletions and a change of settings from A to B. One of the deletions meets an edit
// made on B in the meantime and has to give way to it.
TEST(TwoInstallationsOnline, DeletionsAndSettingsMeetThroughTheCloud) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
        {"An", "Minh"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // Both machines hold the same suppliers; the customers start on A.
    const json suppliers = json::array({{{"name", "NCC Bình Minh"}, {"tax_code", "0301"}},
                                        {{"name", "NCC Đông Á"}, {"tax_code", "0302"}},
                                        {{"name", "NCC Sao Việt"}, {"tax_code", "0303"}}});
    seed(A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}, {"tax_code", "0101"}},
                                            {{"name", "Xưởng Tú"}, {"phone", "0909"}}})},
                 {"suppliers", suppliers}});
    sync(A, "A");
    // B enters the same three suppliers by itself before its first run, so neither side got them
    // from the other. The sync has to recognise them as the same ones; otherwise the cloud's list
    // at the end would hold them twice.
    seed(B, json{{"suppliers", suppliers}});
    sync(B, "B");
    ASSERT_EQ(names_in(dump(B), "customers"), (std::vector<std::string>{"Công ty Hòa Bình", "Xưởng Tú"}));

    // The admin deletes a customer and two suppliers and renames the company;
    // afterwards the manager edits one of those suppliers and syncs first.
    seed(A, json{{"delete_customers", json::array({"Xưởng Tú"})},
                 {"delete_suppliers", json::array({"NCC Bình Minh", "NCC Sao Việt"})},
                 {"settings", {{"name", "Công ty Zarem Việt Nam"}, {"so_prefix", "DH-"}}}});
    seed(B, json{{"supplier_edits", json::array({{{"name", "NCC Sao Việt"}, {"note", "B sửa sau khi A xóa"}}})}});
    // B has to run before A: the supplier's new version is then on the cloud when A's deletion
    // arrives, made on the version before it.
    sync(B, "B");
    // A's deletion of the supplier B saved since gives way, and A is told
    // by the supplier's name.
    const DriverRun told = driver(A, "sync");
    // A deletion that gives way is not a failure: the run still ends with status 0, and the user
    // learns of it from the notice in the output.
    ASSERT_EQ(told.status, 0) << told.out;
    EXPECT_NE(told.out.find("NCC Sao Việt"), std::string::npos) << told.out;
    EXPECT_NE(told.out.find("lệnh xóa của bạn không được thực hiện"), std::string::npos) << told.out;
    sync(B, "B");

    const json da = dump(A), dB = dump(B);
    EXPECT_EQ(names_in(dB, "customers"), (std::vector<std::string>{"Công ty Hòa Bình"})) << dB.dump(2);
    EXPECT_EQ(names_in(dB, "suppliers"), (std::vector<std::string>{"NCC Sao Việt", "NCC Đông Á"}))
        << "the deleted supplier is gone; the one edited after its deletion stays\n"
        << dB.dump(2);
    EXPECT_EQ(supplier_note(dB, "NCC Sao Việt"), "B sửa sau khi A xóa");
    // A had removed this supplier from its own database. The same run that reports the refusal, or
    // A's copy with it, must bring the supplier back with B's note.
    EXPECT_EQ(names_in(da, "suppliers"), (std::vector<std::string>{"NCC Sao Việt", "NCC Đông Á"})) << da.dump(2);
    EXPECT_EQ(supplier_note(da, "NCC Sao Việt"), "B sửa sau khi A xóa");
    EXPECT_EQ(dB["company_settings"], (json{{"name", "Công ty Zarem Việt Nam"}, {"so_prefix", "DH-"}}));
    // The deletion that gave way is settled as well: no tombstone is left waiting, so it is not
    // tried again in later runs.
    EXPECT_EQ(da["unsynced_tombstones"], "0");
    EXPECT_EQ(dB["unsynced_tombstones"], "0");
    // A deleted one customer and two suppliers, three records in all. One deletion gave way, so 3
    // - 1 = 2 tombstones are expected on the cloud.
    auto on_cloud = project->sql(
        "SELECT (SELECT string_agg(name, ',' ORDER BY name) FROM public.customers) AS customers, "
        "(SELECT string_agg(name, ',' ORDER BY name) FROM public.suppliers) AS suppliers, "
        "(SELECT count(*)::int FROM public.deleted_records) AS tombstones, "
        "(SELECT name FROM public.company_settings WHERE id = 1) AS company");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["customers"], "Công ty Hòa Bình");
    EXPECT_EQ((*on_cloud)[0]["suppliers"], "NCC Sao Việt,NCC Đông Á");
    // The deletion that gave way is not recorded: no installation removes
    // the supplier the cloud keeps.
    EXPECT_EQ((*on_cloud)[0]["tombstones"], 2);
    EXPECT_EQ((*on_cloud)[0]["company"], "Công ty Zarem Việt Nam");
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

double stock_of(const json& d, const std::string& sku) {
    for (const auto& c : d["catalog_items"])
        if (c["sku"] == sku) return c["stock_qty"];
    return -1;
}

// B's "out" reaches the cloud; A, which has not pulled since, then edits the
// item's price and sends the item with its older stock. The cloud keeps
// the stock its ledger gave it, and every copy ends at 10 - 3.
TEST(TwoInstallationsOnline, AStaleItemCopyNeverUndoesAnotherInstallationsMovement) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, ""),
                   test::seed_user("kho@zarem.test", UserRole::Purchasing, "")},
        {"An", "Kho"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // The stock of 10 comes with the item itself, without a movement. That is why the movements
    // counted on the cloud below are B's alone.
    seed(A, json{{"catalog_items", json::array({{{"sku", "MK-1"}, {"name", "Máy khoan"}, {"stock_qty", 10},
                                                 {"sell_price", 1000}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(stock_of(dump(B), "MK-1"), 10) << dump(B).dump(2);

    // The movement brings B's stock to 10 - 3 = 7, and B's run takes it to the cloud while A still
    // holds 10.
    seed(B, json{{"movements", json::array({{{"sku", "MK-1"}, {"movement_type", "out"}, {"qty", 3}}})}});
    sync(B, "B");
    // Only the price is edited, but A's copy of the item still says 10. If the cloud took the
    // stock from that copy, B's movement would be undone.
    seed(A, json{{"catalog_edits", json::array({{{"sku", "MK-1"}, {"sell_price", 1200}}})}});
    sync(A, "A");
    // B fetches the new price, and A's extra run gives it another chance to take the cloud's stock
    // before the copies are compared.
    sync(B, "B");
    sync(A, "A");

    auto on_cloud = project->sql("SELECT stock_qty, sell_price FROM public.catalog_items");
    ASSERT_TRUE(on_cloud);
    ASSERT_EQ(on_cloud->size(), 1u);
    EXPECT_EQ((*on_cloud)[0]["stock_qty"], 7);
    EXPECT_EQ((*on_cloud)[0]["sell_price"], 1200);
    // One movement and no more: B's second run did not send its own again, and A's older stock was
    // not entered as a correction.
    auto moves = project->sql("SELECT count(*)::int AS n FROM public.inventory_movements");
    ASSERT_TRUE(moves);
    EXPECT_EQ((*moves)[0]["n"], 1);
    const json da = dump(A), db = dump(B);
    EXPECT_EQ(stock_of(da, "MK-1"), 7) << da.dump(2);
    EXPECT_EQ(stock_of(db, "MK-1"), 7) << db.dump(2);
    // Beyond the stock, the items and the movement lists must be the same on both sides, price
    // included.
    EXPECT_EQ(da["catalog_items"], db["catalog_items"]);
    EXPECT_EQ(da["inventory_movements"], db["inventory_movements"]);
}

// A later save of an item made on the version another user's save replaced:
// what only the later user changed still goes up, what both changed stays as
// the first saved it, and the later user is told of that field by its label.
TEST(TwoInstallationsOnline, TheSecondOfTwoSavesOfOneItemVersionKeepsWhatOnlyItChanged) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    struct Case {
        const char* name;
        json first;   // the edit that reaches the cloud first
        json second;  // the edit made on the same version, sent after
        std::int64_t price;
        const char* description;
        const char* told;  // a label the second user is told of; empty: told nothing
    };
    // A null description is left out of the edit altogether, so that the edit touches the price
    // alone; passing a text names the field as well.
    const auto edit = [](std::int64_t price, const char* description) {
        json e = {{"sku", "MK-1"}, {"sell_price", price}};
        if (description) e["description"] = description;
        return json{{"catalog_edits", json::array({e})}};
    };
    // The item starts at 200000. In the first case the second edit repeats that price, so its only
    // real change is the description: both edits land and nothing is told. In the others both
    // change the price: 250000, first on the cloud, stays, and 260000 is what the second user is
    // told about.
    const Case cases[] = {
        {"different fields", edit(250000, nullptr), edit(200000, "mô tả của M"), 250000, "mô tả của M", ""},
        {"the same field", edit(250000, nullptr), edit(260000, nullptr), 250000, "", "Giá bán"},
        {"one field of two shared", edit(250000, nullptr), edit(260000, "mô tả của M"), 250000, "mô tả của M",
         "Giá bán"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a project of its own within the one double, so that `MK-1` is new to the
        // cloud every time.
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
            {"An", "Minh"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], M = (*installations)[1];
        seed(A, json{{"catalog_items", json::array({{{"sku", "MK-1"}, {"name", "Máy khoan"}, {"sell_price", 200000}}})}});
        sync(A, "A");
        sync(M, "M");
        // Both edits are made before either side runs again, so both rest on the version pulled
        // just above. A sync between them would turn the second into an ordinary later edit.
        seed(A, c.first);
        seed(M, c.second);
        sync(A, "A");
        // M is second to reach the cloud, so this is the run whose summary has to carry the
        // notice.
        const json told = test::driver_sync(M, "M");
        ASSERT_TRUE(told.is_object());
        // M's description reached the cloud after A's last run, so A has to fetch it before the
        // copies can be equal.
        sync(A, "A");
        sync(M, "M");

        auto on_cloud = project->sql("SELECT sell_price, description FROM public.catalog_items WHERE sku = 'MK-1'");
        ASSERT_TRUE(on_cloud && on_cloud->size() == 1u);
        EXPECT_EQ((*on_cloud)[0]["sell_price"], c.price);
        EXPECT_EQ((*on_cloud)[0]["description"], c.description);
        const json da = dump(A), dm = dump(M);
        EXPECT_EQ(da["catalog_items"], dm["catalog_items"]) << "both copies end equal";
        const std::string notices = told["unkept_edits"].dump();
        // Tests the first character, so an empty label means that no notice at all is expected.
        if (*c.told) {
            EXPECT_NE(notices.find("MK-1"), std::string::npos) << notices;
            EXPECT_NE(notices.find(c.told), std::string::npos) << notices;
            EXPECT_EQ(notices.find("Mô tả"), std::string::npos) << "only what both changed: " << notices;
        } else {
            EXPECT_EQ(told["unkept_edits"].size(), 0u) << notices;
        }
    }
}

// Both machines hand out the last unit before either hears of the other:
// the cloud's ledger goes one below zero, and every copy shows that same
// shortage rather than a stock nobody counted.
TEST(TwoInstallationsOnline, TwoOutsOfTheLastUnitShowTheSameShortageEverywhere) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, ""),
                   test::seed_user("kho@zarem.test", UserRole::Purchasing, "")},
        {"An", "Kho"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // One unit in stock, which both sides then hand out. Each local step is a plain 1 - 1 = 0, and
    // the shortage appears only where the two movements meet.
    seed(A, json{{"catalog_items", json::array({{{"sku", "MK-1"}, {"name", "Máy khoan"}, {"stock_qty", 1},
                                                 {"sell_price", 1000}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(stock_of(dump(B), "MK-1"), 1) << dump(B).dump(2);

    seed(A, json{{"movements", json::array({{{"sku", "MK-1"}, {"movement_type", "out"}, {"qty", 1}}})}});
    seed(B, json{{"movements", json::array({{{"sku", "MK-1"}, {"movement_type", "out"}, {"qty", 1}}})}});
    // A's movement takes the cloud from 1 to 0 and B's then from 0 to -1. A has to run again,
    // because it last heard from the cloud before B's movement.
    sync(A, "A");
    sync(B, "B");
    sync(A, "A");

    auto on_cloud = project->sql("SELECT stock_qty FROM public.catalog_items");
    ASSERT_TRUE(on_cloud);
    ASSERT_EQ(on_cloud->size(), 1u);
    // Both movements count: 1 - 1 - 1 = -1. The second is not refused, and the result is not
    // raised to 0.
    EXPECT_EQ((*on_cloud)[0]["stock_qty"], -1);
    const json da = dump(A), db = dump(B);
    EXPECT_EQ(stock_of(da, "MK-1"), -1) << da.dump(2);
    EXPECT_EQ(stock_of(db, "MK-1"), -1) << db.dump(2);
    EXPECT_EQ(da["catalog_items"], db["catalog_items"]);
}

// For tests that read the run's summary. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value. With exceptions turned off, output that is not JSON comes back as
// a discarded value instead of throwing out of the test.
json sync_summary(const std::filesystem::path& folder, const char* who) {
    const DriverRun r = driver(folder, "sync");
    EXPECT_EQ(r.status, 0) << who << ": " << r.out;
    return json::parse(r.out, nullptr, false);
}

// Codes are numbered per installation: two machines that both made
// BG-20260301-001 before synchronising end with two quotations, the second
// to reach the cloud under the next free number, its lines its own.
TEST(TwoInstallationsOnline, QuotationCodesGivenTwiceBecomeTwoQuotations) {
    struct Case {
        const char* name;
        UserRole role;  // both installations
        // Whether the role may read the other user's quotations. Two admins both end with both;
        // two Sales users each keep only their own, and so B cannot see beforehand that the code
        // is taken.
        bool see_each_other;
    };
    const Case cases[] = {
        {"two admins: the status list shows the taken code", UserRole::Admin, true},
        {"two Sales users: the cloud refuses the other's row", UserRole::Sales, false},
    };
    for (const Case& c : cases) {
        // A new double for each case, so that the quotations and accounts of one case are not
        // there in the next.
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("mot@zarem.test", c.role, ""),
                       test::seed_user("hai@zarem.test", c.role, "")},
            {"Một", "Hai"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

        // The code is the same for both sides, while the note and the SKU tell them apart. A
        // header joined to the other side's lines would show at once.
        const auto quote = [](const char* notes, const char* sku) {
            return json{{"quotes", json::array({{{"quote_code", "BG-20260301-001"},
                                                 {"notes", notes},
                                                 {"lines", json::array({{{"sku", sku},
                                                                         {"item_name", sku},
                                                                         {"quantity", 2},
                                                                         {"unit_price", 1000}}})}}})}};
        };
        seed(A, quote("của A", "MAY-A"));
        seed(B, quote("của B", "MAY-B"));
        // A is first on the cloud and keeps its number, so its summary names no renumbering.
        const json sa = sync_summary(A, "A");
        EXPECT_EQ(sa["renumbered_codes"], json::array()) << c.name;
        // Each entry is a pair of the old and the new code. B learns here that its -001 now goes
        // by -002.
        const json sb = sync_summary(B, "B");
        EXPECT_EQ(sb["renumbered_codes"], json::array({json::array({"BG-20260301-001", "BG-20260301-002"})}))
            << c.name << ": " << sb.dump();
        // The renumbered quotation counts as one pushed, however the run found out that its code
        // was taken.
        EXPECT_EQ(sb["pushed_quotes"], 1) << c.name;
        sync(A, "A");
        sync(B, "B");

        // Puts code, note and SKUs into one text per quotation, such as `BG-20260301-002:của
        // B:MAY-B`. Lines that ended up under the wrong header would appear in its list.
        auto on_cloud = project->sql(
            "SELECT q.quote_code || ':' || q.notes || ':' || string_agg(i.sku, ',') AS r FROM public.quotes q "
            "JOIN public.quote_items i ON i.quote_id = q.id GROUP BY q.id ORDER BY q.quote_code");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        ASSERT_EQ(on_cloud->size(), 2u) << c.name << ": " << on_cloud->dump();
        EXPECT_EQ((*on_cloud)[0]["r"], "BG-20260301-001:của A:MAY-A") << c.name;
        EXPECT_EQ((*on_cloud)[1]["r"], "BG-20260301-002:của B:MAY-B") << c.name;

        const json da = dump(A), db = dump(B);
        if (c.see_each_other) {
            EXPECT_EQ(da, db) << c.name << "\nA:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
            EXPECT_EQ(da["quotes"].size(), 2u) << c.name;
        } else {
            // The Sales users do not receive each other's quotation, so each copy holds one. B's
            // must carry the new code locally too; otherwise its user would go on quoting the
            // number that is A's on the cloud.
            ASSERT_EQ(da["quotes"].size(), 1u) << c.name << da.dump(2);
            ASSERT_EQ(db["quotes"].size(), 1u) << c.name << db.dump(2);
            EXPECT_EQ(da["quotes"][0]["quote_code"], "BG-20260301-001") << c.name;
            EXPECT_EQ(db["quotes"][0]["quote_code"], "BG-20260301-002") << c.name;
            EXPECT_EQ(db["quotes"][0]["lines"][0]["sku"], "MAY-B") << c.name;
        }
    }
}

// Sales on A asks, purchasing on B answers; each holds what its role may.
TEST(TwoInstallationsOnline, SourcingRequestsAskedOnOneMachineAreAnsweredOnTheOther) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn"),
                   test::seed_user("mua@zarem.test", UserRole::Purchasing, "Phúc")},
        {"Sơn", "Phúc"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // The two requests fill in different fields: one a quantity, the other a unit and a date. They
    // are told apart by SKU from here on.
    seed(A, json{{"sourcing_requests",
                  json::array({{{"sku", "VAN-1"}, {"item_name", "Van bi"}, {"requested_qty", 4}},
                               {{"sku", "BOM-2"}, {"item_name", "Bơm"}, {"unit", "Bộ"}, {"needed_by", "2026-05-01"}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["sourcing_requests"].size(), 2u) << dump(B).dump(2);
    // One request is answered with prices and a supplier, the other with a status alone.
    seed(B, json{{"sourcing_answers",
                  json::array({{{"sku", "VAN-1"},
                                {"supplier_name", "Đông Á"},
                                {"cost_price", 1500000},
                                {"vendor_quote_ref", "VQ-7"},
                                {"suggested_sell_price", 2000000},
                                {"floor_price", 1800000}},
                               {{"sku", "BOM-2"}, {"status", "no_source"}}})}});
    // The first round carries B's answers to A. The second runs after A holds the answered rows,
    // so that anything A's copy would send back, or create anew, shows in the checks.
    for (int round = 0; round < 2; ++round) {
        sync(B, "B");
        sync(A, "A");
    }

    const auto by_sku = [](const json& d, const std::string& sku) {
        for (const auto& r : d["sourcing_requests"])
            if (r["sku"] == sku) return r;
        return json();
    };
    const json da = dump(A), db = dump(B);
    ASSERT_EQ(da["sourcing_requests"].size(), 2u) << da.dump(2);
    ASSERT_EQ(db["sourcing_requests"].size(), 2u) << db.dump(2);
    const json a_van = by_sku(da, "VAN-1"), b_van = by_sku(db, "VAN-1");
    // The same cloud id on both sides shows that the two copies are one request, not two that look
    // alike.
    EXPECT_EQ(a_van["cloud_id"], b_van["cloud_id"]);
    // The answer to VAN-1 named no status, only prices and a supplier; `priced` follows from it on
    // the way.
    EXPECT_EQ(a_van["status"], "priced");
    EXPECT_EQ(a_van["suggested_sell_price"], 2000000);
    EXPECT_EQ(a_van["floor_price"], 1800000);
    // Sales receives the selling and floor prices but not what lies behind them: the cost arrives
    // as 0, and the supplier and its quotation reference as empty text.
    EXPECT_EQ(a_van["cost_price"], 0) << "Sales holds no cost";
    EXPECT_EQ(a_van["supplier_name"], "");
    EXPECT_EQ(a_van["vendor_quote_ref"], "");
    EXPECT_EQ(b_van["cost_price"], 1500000);
    EXPECT_EQ(b_van["supplier_name"], "Đông Á");
    EXPECT_EQ(b_van["vendor_quote_ref"], "VQ-7");
    EXPECT_EQ(by_sku(da, "BOM-2")["status"], "no_source");
    EXPECT_EQ(by_sku(da, "BOM-2")["unit"], "Bộ");
    auto on_cloud = project->sql(
        "SELECT count(*)::int AS n, max(cost_price)::int AS cost, string_agg(DISTINCT requested_by, ',') AS by "
        "FROM public.sourcing_requests");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["n"], 2) << "nothing created twice";
    // A has run again since its copy took 0 for the cost. The cloud still holding 1500000 shows
    // that the reduced copy did not overwrite the full one.
    EXPECT_EQ((*on_cloud)[0]["cost"], 1500000);
    // DISTINCT leaves one name, so both requests still belong to the one who asked; answering them
    // did not put Phúc in his place.
    EXPECT_EQ((*on_cloud)[0]["by"], "Sơn");
}

// Both installations give out SO-20260301-001 and PO-20260301-001 before
// either synchronises. The second to reach the cloud sends its orders under
// the next free numbers, and what it holds that names them by code (delivery
// notes, receipts, payments) follows, so no note is left naming the other
// installation's order.
TEST(TwoInstallationsOnline, OrderCodesGivenTwiceBecomeFourOrders) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("mot@zarem.test", UserRole::Admin, ""),
                   test::seed_user("hai@zarem.test", UserRole::Admin, "")},
        {"Một", "Hai"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // Customer and supplier are shared first, so that the orders made on both sides refer to the
    // same partners and only the order codes collide.
    seed(A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"suppliers", json::array({{{"name", "NCC Đông Á"}}})}});
    sync(A, "A");
    sync(B, "B");

    // Builds the same set of papers for either side: a sales and a purchase order, and a note, a
    // receipt and two payments that name them by code. `paid` makes the amounts differ (700
    // against 710, 300 against 310), since the payments are looked up by amount at the end.
    const auto orders = [](const char* who, const char* sku, int paid) {
        const std::string note = std::string("của ") + who;
        return json{
            {"sales_orders", json::array({{{"so_code", "SO-20260301-001"},
                                           {"customer_name", "Công ty Hòa Bình"},
                                           {"note", note},
                                           {"lines", json::array({{{"sku", sku},
                                                                   {"item_name", sku},
                                                                   {"quantity", 2},
                                                                   {"unit_price", 1000}}})}}})},
            {"purchase_orders", json::array({{{"po_code", "PO-20260301-001"},
                                              {"supplier_name", "NCC Đông Á"},
                                              {"note", note},
                                              {"lines", json::array({{{"sku", sku},
                                                                      {"item_name", sku},
                                                                      {"quantity", 3},
                                                                      {"unit_cost", 500}}})}}})},
            {"order_delivery_notes",
             json::array({{{"dn_code", std::string("DN-") + who}, {"so_code", "SO-20260301-001"}}})},
            {"order_goods_receipts",
             json::array({{{"grn_code", "GRN-PO-20260301-001-001"}, {"po_code", "PO-20260301-001"}}})},
            {"order_payments",
             json::array({{{"ref_type", "so"}, {"ref_code", "SO-20260301-001"}, {"amount", 700 + paid}},
                          {{"ref_type", "po"}, {"ref_code", "PO-20260301-001"}, {"amount", 300 + paid}}})}};
    };
    seed(A, orders("A", "MAY-A", 0));
    seed(B, orders("B", "MAY-B", 10));
    // Stock received on each side's order, waiting for the push like the order.
    const auto received = [](const char* sku) {
        // The movement names the purchase order by its code. It has to follow the renumbering like
        // the other papers, or B's stock would count as received on A's order.
        return json{{"catalog_items", json::array({{{"sku", sku}, {"name", sku}}})},
                    {"movements", json::array({{{"sku", sku},
                                                {"movement_type", "po_receipt"},
                                                {"qty", 3},
                                                {"reference_code", "PO-20260301-001"}}})}};
    };
    seed(A, received("MAY-A"));
    seed(B, received("MAY-B"));

    const json sa = sync_summary(A, "A");
    EXPECT_EQ(sa["renumbered_codes"], json::array()) << sa.dump();
    // The payments' vouchers collide as well. Their two kinds draw on one count: 1 and 2 are taken
    // by A's, so B's `PT-1` and `PC-2` become `PT-3` and `PC-4`.
    const json sb = sync_summary(B, "B");
    // B's vouchers were shown under B's own numbers until the cloud, which
    // had A's first, numbered them after A's: that is named too.
    EXPECT_EQ(sb["renumbered_codes"], json::array({json::array({"SO-20260301-001", "SO-20260301-002"}),
                                                   json::array({"PO-20260301-001", "PO-20260301-002"}),
                                                   json::array({"PT-1", "PT-3"}), json::array({"PC-2", "PC-4"})}))
        << sb.dump();
    sync(A, "A");

    // Code, note and SKUs of an order in one text. Each order must keep its own note and its own
    // line under whichever code it ends with.
    auto sales = project->sql(
        "SELECT o.so_code || ':' || o.note || ':' || string_agg(i.sku, ',') AS r FROM public.sales_orders o "
        "JOIN public.sales_order_items i ON i.so_id = o.id GROUP BY o.id ORDER BY o.so_code");
    ASSERT_TRUE(sales) << sales.error().full_text();
    EXPECT_EQ(*sales, json::parse(R"([{"r": "SO-20260301-001:của A:MAY-A"}, {"r": "SO-20260301-002:của B:MAY-B"}])"));
    auto purchases = project->sql(
        "SELECT o.po_code || ':' || o.note || ':' || string_agg(i.sku, ',') AS r FROM public.purchase_orders o "
        "JOIN public.purchase_order_items i ON i.po_id = o.id GROUP BY o.id ORDER BY o.po_code");
    ASSERT_TRUE(purchases) << purchases.error().full_text();
    // Compared with the whole result, so a third order, left over from a first attempt under the
    // old code, would fail the test as well.
    EXPECT_EQ(*purchases,
              json::parse(R"([{"r": "PO-20260301-001:của A:MAY-A"}, {"r": "PO-20260301-002:của B:MAY-B"}])"));

    // B's receipt went up in the same run as its order, under the order's new code.
    auto receipts = project->sql(
        "SELECT sku || ':' || reference_code AS r FROM public.inventory_movements WHERE movement_type = 'po_receipt' "
        "ORDER BY sku");
    ASSERT_TRUE(receipts) << receipts.error().full_text();
    EXPECT_EQ(*receipts, json::parse(R"([{"r": "MAY-A:PO-20260301-001"}, {"r": "MAY-B:PO-20260301-002"}])"));

    const json da = dump(A), db = dump(B);
    // A ran after B, so by now both hold all four orders, those of the other side included.
    EXPECT_EQ(da["sales_orders"], db["sales_orders"]) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(da["purchase_orders"], db["purchase_orders"]);
    ASSERT_EQ(db["sales_orders"].size(), 2u) << db.dump(2);
    ASSERT_EQ(db["purchase_orders"].size(), 2u) << db.dump(2);
    // An order without a cloud id would be one the installation still takes for unsent, and it
    // could go up a second time.
    for (const auto& o : db["sales_orders"]) EXPECT_FALSE(o["cloud_id"].is_null()) << o.dump();
    for (const auto& o : db["purchase_orders"]) EXPECT_FALSE(o["cloud_id"].is_null()) << o.dump();

    // Each installation's own rows name its own order (looked up by their
    // own codes: the other installation's rows may arrive too).
    const auto code_named_by = [](const json& d, const char* table, const std::string& key) -> std::string {
        // Each pair is a paper's own key and the order code it names. The tests ask for the key
        // and compare the code.
        for (const auto& pair : d["order_code_copies"][table])
            if (pair[0] == key) return pair[1];
        return "(missing)";
    };
    // The delivery note keeps its own code, `DN-B`, because no other note has it; only the order
    // it names changes.
    EXPECT_EQ(code_named_by(db, "delivery_notes", "DN-B"), "SO-20260301-002") << db["order_code_copies"].dump();
    // A receipt's code contains its order's code, so here the key itself changes too:
    // `GRN-PO-20260301-001-001` becomes `GRN-PO-20260301-002-001`.
    EXPECT_EQ(code_named_by(db, "goods_receipts", "GRN-PO-20260301-002-001"), "PO-20260301-002");
    // The key is the kind of order and the amount: B's sales payment is 700 + 10 = 710.
    EXPECT_EQ(code_named_by(db, "payments", "so:710"), "SO-20260301-002");
    EXPECT_EQ(code_named_by(db, "payments", "po:310"), "PO-20260301-002");
    // A's papers must stay as they were. Pulling B's orders, which had the same codes at first,
    // must not move them to -002.
    EXPECT_EQ(code_named_by(da, "delivery_notes", "DN-A"), "SO-20260301-001") << da["order_code_copies"].dump();
    EXPECT_EQ(code_named_by(da, "goods_receipts", "GRN-PO-20260301-001-001"), "PO-20260301-001");
    EXPECT_EQ(code_named_by(da, "payments", "so:700"), "SO-20260301-001");
    EXPECT_EQ(code_named_by(da, "payments", "po:300"), "PO-20260301-001");
}

// `(missing)` for a customer that is not there, as in note_of.
std::string phone_of(const json& d, const std::string& name) {
    for (const auto& c : d["customers"])
        if (c["name"] == name) return c["phone"];
    return "(missing)";
}

// Two users save one customer, both on the version they pulled, before
// either syncs. The first save to reach the cloud stays everywhere; the
// other user is told, by the customer's name, what he typed and what was
// kept. A later edit on the version kept goes up as before, told nothing.
TEST(TwoInstallationsOnline, TheSecondOfTwoSavesOfOneCustomerVersionIsToldWhatWasKept) {
    // The three cases share all steps and expectations. They differ in the second user's role and
    // in whether B's file had lost its versions before the edits.
    struct Case {
        const char* name;
        UserRole second;
        bool earlier_build = false;  // B's file kept no versions: its next run reads them off the cloud
    };
    const Case cases[] = {{"Admin and Manager", UserRole::Manager},
                          {"Admin and Sales", UserRole::Sales},
                          {"Admin and Manager, B's file from an earlier build", UserRole::Manager, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("hai@zarem.test", c.second, "Hai")},
            {"An", "Hai"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

        seed(A, json{{"customers", json::array({{{"name", "Chị Lan"},
                                                 {"phone", "0901"},
                                                 {"note", "gốc"},
                                                 {"owner_sales_id", installations->user(1).id},
                                                 {"owner_sales_name", "Hai"}}})}});
        // After these two runs both sides hold the same version of the customer, which is the one
        // both edits below are made on.
        sync(A, "A");
        sync(B, "B");
        ASSERT_EQ(note_of(dump(B), "Chị Lan"), "gốc") << dump(B).dump(2);
        if (c.earlier_build) {
            // A run past the pull's overlap, so that the runs after it do not
            // pull the unchanged row again (which would hand the copy its
            // version).
            std::this_thread::sleep_for(std::chrono::seconds(cloud::kCloudPullOverlapSeconds + 1));
            sync(B, "B");
            // Clears the versions on B to bring about that state. The run after it has to get them
            // back before B's edit; without one, B's save could not be recognised as made on a
            // version already replaced.
            seed(B, json{{"forget_customer_versions", true}});
            sync(B, "B");
        }

        // Both change the note, but only B changes the phone. The note is therefore in dispute,
        // while the phone can be taken from B.
        seed(A, json{{"customer_edits", json::array({{{"name", "Chị Lan"}, {"note", "A sửa"}}})}});
        seed(B, json{{"customer_edits", json::array({{{"name", "Chị Lan"}, {"note", "B sửa"}, {"phone", "0902"}}})}});
        // A reaches the cloud first, so its save replaces the version both started from, and there
        // is nothing to tell A.
        const json first = sync_summary(A, "A");
        EXPECT_EQ(first["unkept_customer_edits"], json::array()) << first.dump();
        const json second = sync_summary(B, "B");
        // One notice for one customer, although B changed two of its fields.
        ASSERT_EQ(second["unkept_customer_edits"].size(), 1u) << second.dump();
        const std::string told = second["unkept_customer_edits"][0];
        // The notice has to give the field's label, what B typed and what was kept, so that B can
        // enter his text again without looking for it.
        for (const char* part : {"Chị Lan", "Ghi chú nội bộ: \"B sửa\" (bản được giữ: \"A sửa\")"})
            EXPECT_NE(told.find(part), std::string::npos) << part << " in " << told;
        // The phone only B changed is no part of the yield: it goes up.
        EXPECT_EQ(told.find("Số điện thoại"), std::string::npos) << told;
        // B's phone went up after A's last run, and A has to fetch it before the copies are read.
        sync(A, "A");

        const json da = dump(A), dB = dump(B);
        EXPECT_EQ(note_of(da, "Chị Lan"), "A sửa");
        EXPECT_EQ(note_of(dB, "Chị Lan"), "A sửa") << "B's copy takes the save that stayed";
        // B's own phone survives on B although the note was replaced by A's: the yield is by field
        // and does not take the whole row.
        EXPECT_EQ(phone_of(dB, "Chị Lan"), "0902");
        EXPECT_EQ(phone_of(da, "Chị Lan"), "0902");
        auto on_cloud = project->sql("SELECT note, phone FROM public.customers");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        EXPECT_EQ(*on_cloud, json::parse(R"([{"note": "A sửa", "phone": "0902"}])"));

        // B edits the version it now holds: nothing to tell, and it stays.
        seed(B, json{{"customer_edits", json::array({{{"name", "Chị Lan"}, {"note", "B sửa lại"}}})}});
        // B's copy took over the cloud's version when it yielded. An edit on it is an ordinary
        // later save, so no notice may come.
        const json again = sync_summary(B, "B");
        EXPECT_EQ(again["unkept_customer_edits"], json::array()) << again.dump();
        // Nothing was edited since the last run, so nothing may go up. A copy that still counted
        // as changed after its save was taken would be sent in every run.
        const json third = sync_summary(B, "B");
        EXPECT_EQ(third["pushed_customers"], 0) << "a save the cloud took is not sent again: " << third.dump();
        sync(A, "A");
        EXPECT_EQ(note_of(dump(A), "Chị Lan"), "B sửa lại");
    }
}

// Sorted, so that the order in which lines arrived does not matter. Duplicates are kept, so a line
// that came twice shows. An order that is not there gives an empty list.
std::vector<std::string> order_skus(const json& d, const std::string& code) {
    std::vector<std::string> out;
    for (const auto& o : d["sales_orders"])
        if (o["so_code"] == code)
            for (const auto& l : o["lines"]) out.push_back(l["sku"]);
    std::sort(out.begin(), out.end());
    return out;
}

// Two users add a line each to one order already on the cloud before either
// syncs: the first to sync sends the newer header, the second's header is
// then older than the cloud's, and its line still goes up. Neither line
// takes the other's place, on the cloud or on either installation.
TEST(TwoInstallationsOnline, LinesAddedOnTwoInstallationsToOneOrderBothReachEveryone) {
    struct Case {
        const char* name;
        UserRole second;
    };
    const Case cases[] = {{"Admin and Manager", UserRole::Manager}, {"Admin and Purchasing", UserRole::Purchasing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("hai@zarem.test", c.second, "Hai")},
            {"An", "Hai"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];
        const std::string code = "SO-20260301-001";

        // The order starts with one line, ONG-1, and must be on the cloud and on both sides before
        // anyone adds to it.
        seed(A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                     {"sales_orders", json::array({{{"so_code", code},
                                                    {"customer_name", "Công ty Hòa Bình"},
                                                    {"lines", json::array({{{"sku", "ONG-1"},
                                                                            {"item_name", "Ống"},
                                                                            {"quantity", 2},
                                                                            {"unit_price", 1000}}})}}})}});
        sync(A, "A");
        sync(B, "B");
        ASSERT_EQ(order_skus(dump(B), code), std::vector<std::string>{"ONG-1"}) << dump(B).dump(2);

        // Adds one line to the order by its code; `code` is captured, so both sides write to the
        // same order.
        const auto line = [&](const char* sku, const char* name) {
            return json{{"sales_order_lines", json::array({{{"so_code", code},
                                                            {"sku", sku},
                                                            {"item_name", name},
                                                            {"quantity", 1},
                                                            {"unit_price", 500}}})}};
        };
        // Both lines are added before either side syncs, so on each installation the new line is
        // the second one of the order. Lines matched by their position would replace one another.
        seed(A, line("VAN-1", "Van"));
        seed(B, line("CUT-1", "Cút"));
        sync(A, "A");
        sync(B, "B");
        // B's line reached the cloud after A's run, so A needs another one to receive it.
        sync(A, "A");

        // In alphabetical order, because order_skus sorts and the query below orders by SKU.
        const std::vector<std::string> all{"CUT-1", "ONG-1", "VAN-1"};
        auto on_cloud = project->sql(
            "SELECT i.sku FROM public.sales_order_items i JOIN public.sales_orders o ON o.id = i.so_id "
            "WHERE o.so_code = 'SO-20260301-001' ORDER BY i.sku");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        std::vector<std::string> cloud_skus;
        for (const auto& r : *on_cloud) cloud_skus.push_back(r["sku"]);
        // The query does not remove duplicates, so a line stored twice would make the list longer
        // than three.
        EXPECT_EQ(cloud_skus, all) << "each line once on the cloud";
        const json da = dump(A), dB = dump(B);
        EXPECT_EQ(order_skus(da, code), all) << da.dump(2);
        EXPECT_EQ(order_skus(dB, code), all) << dB.dump(2);
        // Still one order: adding to it from two sides did not lead to a second order or a new
        // code.
        ASSERT_EQ(dB["sales_orders"].size(), 1u) << dB.dump(2);
    }
}

// A and B deliver on their own copies of one order under the same note code
// before syncing: the second to sync takes the next code, and the cloud
// holds both notes.
TEST(TwoInstallationsOnline, DeliveryNotesOfTheSameCodeOnOneOrderBothReachTheCloud) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("manager@zarem.test", UserRole::Manager, "Minh")},
        {"An", "Minh"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // Four pieces are ordered, and the two deliveries below take 1 + 2 = 3 of them. Neither side
    // delivers too much, so the clash of codes is the only thing to be settled.
    seed(A, json{{"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
                 {"sales_orders",
                  json::array({{{"so_code", "SO-20260301-001"},
                                {"customer_name", "Công ty Hòa Bình"},
                                {"lines", json::array({{{"sku", "MAY-01"}, {"item_name", "Máy nén khí"},
                                                        {"quantity", 4}, {"unit_price", 1000000}}})}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["sales_orders"].size(), 1u) << dump(B).dump(2);

    // Both notes get the same code on the same order. Receiver and quantity differ and show later
    // which note is which.
    const auto note = [](const char* receiver, double qty) {
        return json{{"delivery_notes",
                     json::array({{{"dn_code", "DN-20260301-001"},
                                   {"so_code", "SO-20260301-001"},
                                   {"receiver_name", receiver},
                                   {"lines", json::array({{{"sku", "MAY-01"}, {"item_name", "Máy nén khí"},
                                                           {"delivered_qty", qty}}})}}})}};
    };
    seed(A, note("Anh Nam", 1));
    seed(B, note("Chị Hoa", 2));
    sync(A, "A");
    sync(B, "B");
    sync(A, "A");

    // The lines are gathered in a subquery per note, so each note stays one row, with its lines as
    // text such as `MAY-01:2`.
    auto on_cloud = project->sql(
        "SELECT dn.dn_code, dn.receiver_name, so.so_code, "
        "(SELECT string_agg(i.sku || ':' || i.delivered_qty::text, ',') FROM public.delivery_note_items i "
        " WHERE i.dn_id = dn.id) AS lines "
        "FROM public.delivery_notes dn JOIN public.sales_orders so ON so.id = dn.so_id ORDER BY dn.dn_code");
    ASSERT_TRUE(on_cloud);
    // The second note has the new code but still its own receiver and quantity, and both notes
    // belong to the one order, which was not renumbered.
    EXPECT_EQ(*on_cloud, (json::array({{{"dn_code", "DN-20260301-001"}, {"receiver_name", "Anh Nam"},
                                        {"so_code", "SO-20260301-001"}, {"lines", "MAY-01:1"}},
                                       {{"dn_code", "DN-20260301-002"}, {"receiver_name", "Chị Hoa"},
                                        {"so_code", "SO-20260301-001"}, {"lines", "MAY-01:2"}}})));
    const json da = dump(A), db = dump(B);
    ASSERT_FALSE(db["delivery_notes"].empty()) << db.dump(2);
    // At this point the other side's note may or may not have arrived. -001 sorts before -002, so
    // B's own note is the last on B, and A's own the first on A, in either case.
    EXPECT_EQ(db["delivery_notes"].back()["dn_code"], "DN-20260301-002") << db.dump(2);
    EXPECT_EQ(db["delivery_notes"].back()["receiver_name"], "Chị Hoa");
    EXPECT_FALSE(db["delivery_notes"].back()["cloud_id"].is_null());
    EXPECT_EQ(da["delivery_notes"].front()["dn_code"], "DN-20260301-001") << da.dump(2);
    EXPECT_FALSE(da["delivery_notes"].front()["cloud_id"].is_null());

    // One more run on each side: each pulls the other's note under the code
    // the cloud gave it, and neither note is taken for the other's copy.
    sync(B, "B");
    sync(A, "A");
    const json a_after = dump(A), b_after = dump(B);
    // Two notes on each side: A's -001 must not have been overwritten by B's note, which bore that
    // code when it was made.
    ASSERT_EQ(a_after["delivery_notes"].size(), 2u) << a_after.dump(2);
    EXPECT_EQ(a_after["delivery_notes"], b_after["delivery_notes"])
        << "A:\n" << a_after.dump(2) << "\nB:\n" << b_after.dump(2);
    EXPECT_EQ(a_after["delivery_notes"][0]["dn_code"], "DN-20260301-001");
    EXPECT_EQ(a_after["delivery_notes"][0]["receiver_name"], "Anh Nam");
    EXPECT_EQ(a_after["delivery_notes"][1]["dn_code"], "DN-20260301-002");
    EXPECT_EQ(a_after["delivery_notes"][1]["receiver_name"], "Chị Hoa");
    // The orders the notes deliver on must agree too, after each side has taken in a delivery it
    // did not make itself.
    EXPECT_EQ(a_after["sales_orders"], b_after["sales_orders"]);
}

// Both installations receive goods on one purchase order before either
// syncs, and both give the receipt the same code.
TEST(TwoInstallationsOnline, ReceiptsOfOneOrderGivenOneCodeBecomeTwoReceipts) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("mua@zarem.test", UserRole::Purchasing, "Phúc")},
        {"An", "Phúc"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

    // The order for 10 pieces is shared first. The receipts below take 2 and 3 of them, so both
    // fit on it.
    seed(A, json{{"suppliers", json::array({{{"name", "NCC Đông Á"}}})},
                 {"catalog_items", json::array({{{"sku", "VAN-01"}, {"name", "Van bi"}}})},
                 {"purchase_orders", json::array({{{"po_code", "PO-20260301-001"},
                                                   {"supplier_name", "NCC Đông Á"},
                                                   {"lines", json::array({{{"sku", "VAN-01"},
                                                                           {"item_name", "Van bi"},
                                                                           {"quantity", 10},
                                                                           {"unit_cost", 450000}}})}}})}});
    sync(A, "A");
    sync(B, "B");
    ASSERT_EQ(dump(B)["purchase_orders"].size(), 1u) << dump(B).dump(2);

    // No receipt code is given: the installation forms it from the order's code and a number of
    // its own, which is how the two come to be the same.
    const auto receive = [](double qty, const char* note) {
        return json{{"goods_receipts",
                     json::array({{{"po_code", "PO-20260301-001"},
                                   {"note", note},
                                   {"lines", json::array({{{"sku", "VAN-01"}, {"received_qty", qty}}})}}})}};
    };
    seed(A, receive(2, "A nhận"));
    seed(B, receive(3, "B nhận"));
    // Makes sure the clash really exists before the runs: B numbered its receipt -01 by itself,
    // not knowing of A's. Without that the test would pass without testing anything.
    ASSERT_EQ(dump(B)["goods_receipts"][0]["grn_code"], "GRN-PO-20260301-001-01");
    sync(A, "A");
    const json sb = sync_summary(B, "B");
    // Only the receipt's closing number moves on, from -01 to -02; the order's code within it
    // stays, since both receipts belong to the same order.
    EXPECT_EQ(sb["renumbered_codes"],
              json::array({json::array({"GRN-PO-20260301-001-01", "GRN-PO-20260301-001-02"})}))
        << sb.dump();
    // B's receipt was not yet on the cloud in A's first run, so A runs again to fetch it under its
    // new code.
    sync(A, "A");

    const json da = dump(A), db = dump(B);
    ASSERT_EQ(da["goods_receipts"].size(), 2u) << da.dump(2);
    EXPECT_EQ(da["goods_receipts"], db["goods_receipts"]) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(da["goods_receipts"][0]["grn_code"], "GRN-PO-20260301-001-01");
    EXPECT_EQ(da["goods_receipts"][0]["note"], "A nhận");
    EXPECT_EQ(da["goods_receipts"][1]["grn_code"], "GRN-PO-20260301-001-02");
    EXPECT_EQ(da["goods_receipts"][1]["note"], "B nhận") << "the second to sync is renumbered";
    // The quantity came along with the note: 3 is B's, while A received 2. The renumbered receipt
    // was not mixed with A's.
    EXPECT_EQ(da["goods_receipts"][1]["total_received_qty"], 3.0);
    // Code and note side by side, ordered by code, show on the cloud which side got which number,
    // and the count shows that no third receipt was left behind.
    auto on_cloud = project->sql(
        "SELECT count(*)::int AS n, string_agg(grn_code || '=' || note, ',' ORDER BY grn_code) AS codes "
        "FROM public.goods_receipts");
    ASSERT_TRUE(on_cloud);
    EXPECT_EQ((*on_cloud)[0]["n"], 2);
    EXPECT_EQ((*on_cloud)[0]["codes"], "GRN-PO-20260301-001-01=A nhận,GRN-PO-20260301-001-02=B nhận");
}

}  // namespace
}  // namespace zarem
