// Two installations meeting through one project of the double over a
// quotation that becomes an order: one user converts it while another edits
// it, in either order of their pushes, and a Sales user's conversion holds
// stock another installation must see by its next ordinary run. After the
// quiet phase the cloud and every installation read one closed quotation
// and one order.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/shared_cases.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;

// One run that has to end with status 0. A fatal check leaves only this function, so callers wrap
// the call in ASSERT_NO_FATAL_FAILURE; without that the test would go on with a run that failed.
void sync(const std::filesystem::path& folder, const char* who) {
    const test::DriverRun r = test::run_sync_driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

// How the notice of a quotation's edit that gave way begins.
std::string unkept_edit_text_prefix(const std::string& code) {
    // Only the fixed beginning, with the code filled in. The fields that were given up come later
    // in the notice and are looked for separately. The wording has to match the notice letter for
    // letter, since the test searches for it as plain text.
    return fmt::format("Báo giá {} đã được người khác lưu trên Cloud trước khi thay đổi của bạn được gửi lên", code);
}

// Gives a copy of the first row whose key holds the value. A row that lacks the key reads as empty
// text and is passed over.
json by_key(const json& rows, const char* key, const std::string& value) {
    for (const auto& r : rows)
        if (r.value(key, std::string()) == value) return r;
    // A text and not a null. Asking a json text for a key throws, so a lost quotation fails the
    // test, while a null would turn into an object whose status is not "approved" and would pass
    // wherever an open quotation is expected.
    return json("(missing)");
}

// A quotation line whose item name is simply its sku. The price is a whole number, the quantity
// may have a fraction.
json line(const char* sku, double qty, std::int64_t price) {
    return json{{"sku", sku}, {"item_name", sku}, {"quantity", qty}, {"unit_price", price}};
}

// Seeded in the Admin's or the Manager's folder and sent from there; the Sales user gets it by a
// run. No stock is reserved at the start, so whatever is held later comes from an order made in
// the test.
const json kMasterData = {
    {"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
    {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 20}},
                                   {{"sku", "VAN-01"}, {"name", "Van bi"}, {"stock_qty", 10}}})}};

// One figure of an installation's own file, read as the screens read it.
std::string local_text(const std::filesystem::path& folder, const std::string& sql) {
    // Reads the first column of the first row straight from the database file, without a run and
    // without the driver. The texts in brackets tell the failures from a real value: "(no file)"
    // when it cannot be opened, "(none)" when the statement is not accepted or finds no row,
    // "(null)" when the value is null.
    sqlite3* db = nullptr;
    const std::string path = (folder / "Zarem" / "cloud_online.db").string();
    // Without the create flag a wrong path is an error and does not leave a new empty database
    // behind.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually gives out a handle even when opening fails, and it has to be closed all
        // the same.
        sqlite3_close(db);
        return "(no file)";
    }
    std::string out = "(none)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        // This text belongs to the statement and is gone once that is finalized, so it is copied
        // into out first.
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "(null)";
    }
    // Finalized before the close, because SQLite refuses to close a connection with an open
    // statement. When the statement could not be prepared the pointer is null and this does
    // nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The Admin converts a Sales user's quotation while that user edits its
// notes. Whichever push reaches the cloud first, the order's arrival closes
// the quotation there, the edit is kept, and no installation holds the
// quotation open to a second conversion.
TEST(ConversionMeetsEditOnline, AConversionConcurrentWithAnotherUsersEditStaysClosed) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    // The cases differ only in which of two runs comes first; the state expected afterwards is the
    // same for both.
    struct Case {
        const char* name;
        bool sales_pushes_first;
    };
    const Case cases[] = {
        {"the Sales edit reaches the cloud first", true},
        {"the Admin's order reaches the cloud first", false},
    };
    const char* code = "BG-20260301-001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, which is why both can use the same quotation code.
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
            {"An", "Sơn"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], S = (*installations)[1];
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quotes", json::array({{{"quote_code", code},
                                             {"notes", "bản đầu"},
                                             {"lines", json::array({line("MAY-01", 2, 5000000)})}}})}}));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the draft"));
        // The Admin needs this run to have a copy of the draft to convert.
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, reads the draft"));

        // The conversion and the edit are each made in their own folder with no run between them,
        // so neither user knows of the other's change. A run here would make them follow one
        // another instead of meeting.
        ASSERT_NO_FATAL_FAILURE(
            test::driver_seed(A, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quote_edits", json::array({{{"quote_code", code}, {"notes", "giao trước 10h"}}})}}));
        if (c.sales_pushes_first) {
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the edit"));
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, the order"));
        } else {
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, the order"));
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the edit"));
        }
        // Two rounds, because an installation reads only what was sent before its own run: what
        // the Admin sends at the end of the first reaches the Sales user in the second.
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
        }

        auto on_cloud = project->sql("SELECT q.status, (SELECT count(*)::int FROM public.sales_orders o "
                                     "WHERE o.quote_id = q.id) AS orders FROM public.quotes q");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        // Comparing the whole array also shows that there is one quotation and not a second copy
        // of it beside the closed one.
        EXPECT_EQ(*on_cloud, json::parse(R"([{"status": "approved", "orders": 1}])"));
        // The cloud being right is not enough. An installation that still showed the quotation
        // open would offer it for a second conversion, so both folders are read, each with the one
        // order.
        for (const auto& [folder, who] : {std::pair{A, "admin"}, {S, "sales"}}) {
            const json d = test::driver_dump(folder);
            EXPECT_EQ(by_key(d["quotes"], "quote_code", code)["status"], "approved")
                << who << "\n" << d["quotes"].dump(2);
            EXPECT_EQ(d["sales_orders"].size(), 1u) << who;
        }
    }
}

// Writes to an installation's database directly, for a state that seeding does not produce. The
// file has to exist already, as it is opened without the create flag.
void local_exec(const std::filesystem::path& folder, const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string path = (folder / "Zarem" / "cloud_online.db").string();
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases it; the pointer stays null when there is no error. The
    // result is checked only after the close, since a failed ASSERT returns at once and would
    // leave the connection open.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Like sync, but hands back what the run reported. It checks with EXPECT because a fatal check
// cannot be used in a function that returns a value.
json sync_out(const std::filesystem::path& folder, const char* who) {
    const test::DriverRun r = test::run_sync_driver(folder, "sync");
    EXPECT_EQ(r.status, 0) << who << ": " << r.out;
    // With exceptions turned off, output that is not JSON gives a discarded value, which is not an
    // object. The caller then gets an empty object and can still ask it for a key with a default.
    const json out = json::parse(r.out, nullptr, false);
    return out.is_object() ? out : json::object();
}

// The Admin converts his copy of a Sales user's draft while that user's next
// save reaches the cloud first, case by case from the table the schema suite
// runs too: an order made from a copy whose lines the cloud has since changed
// is refused there, and the Admin's installation gives its stock back, drops
// the order and names it; every installation then holds the quotation open
// at the Sales user's lines and no order. A save of the notes alone, or of
// the same lines, keeps the order.
TEST(ConversionMeetsEditOnline, AnOrderMadeFromAnOlderCopyOfItsQuotationFollowsTheCloud) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    // The lines of this table are what the Sales user's draft is made of, and the edits below are
    // worked out from them.
    const json table = test::shared_cases("quote_conversion_versions.json");
    const json lines = table.value("lines", json::array());
    // What the Sales user saves for each edit name in the table. A null means that he saves
    // nothing; the lines of an edit are the full new list, not a difference, so "removed_line" is
    // the first line alone.
    std::map<std::string, json> edits = {
        {"none", json()},
        {"notes", json{{"notes", "giao trước 10h"}}},
        {"same_lines", json{{"lines", lines}}},
        {"lines", json{{"lines", [&] { json l = lines; l[0]["quantity"] = 5; return l; }()}}},
        {"added_line",
         json{{"lines", [&] { json l = lines; l.push_back({{"sku", "MAY-01"}, {"item_name", "Máy nén khí phụ"},
                                                           {"quantity", 1}, {"unit_price", 90000}}); return l; }()}}},
        {"removed_line", json{{"lines", json::array({lines[0]})}}},
    };
    int n = 0;
    for (const json& c : table.value("cases", json::array())) {
        const std::string name = c.value("name", std::string());
        SCOPED_TRACE(name);
        const std::string edit = c.value("edit", std::string());
        // Looking up an unknown name with operator[] would add a null entry, and the case would
        // run as if it were "none".
        ASSERT_TRUE(edits.contains(edit)) << "an edit this test does not know: " << edit;
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
            {"An", "Sơn"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], S = (*installations)[1];
        // Counted up before use, so the first case has BG-20260302-001.
        const std::string code = fmt::format("BG-20260302-{:03}", ++n);
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quotes", json::array({{{"quote_code", code}, {"notes", "bản đầu"}, {"lines", lines}}})}}));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the draft"));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, reads the draft"));

        ASSERT_NO_FATAL_FAILURE(
            test::driver_seed(A, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
        // An installation of before sends no version.
        if (c.value("version", std::string()) == "none")
            ASSERT_NO_FATAL_FAILURE(local_exec(A, "UPDATE sales_orders SET quote_version_at = ''"));
        // Read before the order is sent: a refused order is dropped from this file, and its code
        // is needed to recognise the notice.
        const std::string so_code = local_text(A, "SELECT so_code FROM sales_orders");
        if (!edits[edit].is_null()) {
            // A copy, so that the code of this case does not stay in the map, where another case
            // may use the same edit.
            json e = edits[edit];
            e["quote_code"] = code;
            ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, json{{"quote_edits", json::array({e})}}));
            // Only the Sales user runs here. The Admin's order is therefore still the one made
            // from the lines he read before.
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the edit first"));
        }
        // The notice is looked for in the output of this run, the one that sends the order; what
        // the quiet runs report is not kept.
        const json told = sync_out(A, "admin, the order");
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
        }

        // Every check below follows from this one flag, and any word other than "kept" counts as
        // refused.
        const bool kept = c.value("order", std::string()) == "kept";
        // Gives the lines as one text in their sort order, for example "MAY-01 x1" for the line
        // that "added_line" puts at the end.
        auto on_cloud = project->sql("SELECT q.status, (SELECT count(*)::int FROM public.sales_orders o "
                                     "WHERE o.quote_id = q.id) AS orders, (SELECT string_agg(i.sku || ' x' || "
                                     "i.quantity::int, ', ' ORDER BY i.sort_order, i.id) FROM public.quote_items i "
                                     "WHERE i.quote_id = q.id) AS lines FROM public.quotes q");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        ASSERT_EQ(on_cloud->size(), 1u);
        EXPECT_EQ((*on_cloud)[0]["orders"], kept ? 1 : 0) << on_cloud->dump();
        // Checks both ways: a kept order closes the quotation, and a refused one must not leave it
        // approved.
        EXPECT_EQ((*on_cloud)[0]["status"] == "approved", kept) << on_cloud->dump();
        if (!kept) {
            // The Sales user's save stands, lines and all.
            std::string stated;
            // Builds the expected text from the saved edit in the form the query uses, with the
            // comma only from the second line on. It reads the lines of the edit, so a case that
            // refuses the order has to be one whose edit states them.
            for (const auto& l : edits[edit]["lines"])
                stated += fmt::format("{}{} x{}", stated.empty() ? "" : ", ", l["sku"].get<std::string>(),
                                      l["quantity"].get<int>());
            EXPECT_EQ((*on_cloud)[0]["lines"], stated) << on_cloud->dump();
        }
        const json unkept = told.value("unkept_edits", json::array());
        // The notice must begin with both codes and say further on that the order was not saved on
        // the cloud. What stands between is left open.
        const std::string notice = fmt::format("Đơn hàng {} chốt từ báo giá {}", so_code, code);
        bool named = false;
        for (const auto& t : unkept)
            named = named || (t.get<std::string>().starts_with(notice) &&
                              t.get<std::string>().find("không được lưu lên Cloud") != std::string::npos);
        // A kept order must not be announced as lost, so the notice is wrong in that case just as
        // its absence is in the other.
        EXPECT_EQ(named, !kept) << unkept.dump();
        for (const auto& [folder, who] : {std::pair{A, "admin"}, {S, "sales"}}) {
            const json d = test::driver_dump(folder);
            // Both folders follow the cloud: a refused order is gone from the Admin's too,
            // although it was made there.
            EXPECT_EQ(d["sales_orders"].size(), kept ? 1u : 0u) << who;
            EXPECT_EQ(by_key(d["quotes"], "quote_code", code)["status"] == "approved", kept) << who;
        }
        // No stock stays held for an order that is gone.
        if (!kept)
            EXPECT_EQ(local_text(A, "SELECT group_concat(sku || ':' || reserved_qty, ' ') FROM "
                                    "(SELECT sku, reserved_qty FROM catalog_items ORDER BY sku)"),
                      "MAY-01:0.0 VAN-01:0.0");
    }
}

// The Admin changes the notes of a Sales draft and converts it here while
// the Sales user's own save reaches the cloud first: his copy of the
// quotation gives way to that save, and with it what he changed before
// converting, which he is told by the quotation's code and the fields. A
// conversion with nothing else changed names no quotation field.
TEST(ConversionMeetsEditOnline, TheAdminsOwnEditsMadeBeforeAConversionThatGivesWayAreNamedToHim) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const json lines = test::shared_cases("quote_conversion_versions.json").value("lines", json::array());
    struct Case {
        const char* name;
        json sales_edit;           // saved by Sales and synced before the Admin's order
        const char* admin_notes;   // the Admin's own change before converting; none when null
        bool order_kept;
    };
    // A copy with the first quantity changed to 5. The draft is still made from the unchanged
    // lines.
    json more = lines;
    more[0]["quantity"] = 5;
    // The fate of the order and the notice about the quotation are separate. In the first case the
    // order is refused and the notes are named, in the second the order stays but the notes are
    // still named, and in the third the order is refused with nothing of the quotation to name.
    const Case cases[] = {
        {"Sales changed a quantity, the Admin the notes", json{{"lines", more}}, "giao trước 10h", false},
        {"Sales changed the notes too, the Admin the notes", json{{"notes", "ghi chú của Sơn"}}, "giao trước 10h", true},
        {"Sales changed a quantity, the Admin nothing", json{{"lines", more}}, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
            {"An", "Sơn"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], S = (*installations)[1];
        const std::string code = fmt::format("BG-20260303-{:03}", ++n);
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quotes", json::array({{{"quote_code", code}, {"notes", "bản đầu"}, {"lines", lines}}})}}));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the draft"));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, reads the draft"));

        // His change comes before the conversion, while the quotation is still an open draft in
        // his folder.
        if (c.admin_notes)
            ASSERT_NO_FATAL_FAILURE(test::driver_seed(
                A, json{{"quote_edits", json::array({{{"quote_code", code}, {"notes", c.admin_notes}}})}}));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
        json e = c.sales_edit;
        e["quote_code"] = code;
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, json{{"quote_edits", json::array({e})}}));
        // Sent before the Admin's next run, so that his copy of the quotation is the older one
        // when his order goes up.
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the edit first"));
        const json told = sync_out(A, "admin, the order");
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
        }

        // The whole list as one text, so it does not matter which notice comes first. The dump
        // writes Vietnamese letters as they are and not as escapes, which the searches below
        // depend on.
        const std::string unkept = told.value("unkept_edits", json::array()).dump();
        const std::string named = unkept_edit_text_prefix(code);
        // In the third case the list may well hold a notice of the refused order; only one that
        // begins like a quotation's lost edit is ruled out.
        EXPECT_EQ(unkept.find(named) != std::string::npos, c.admin_notes != nullptr) << unkept;
        // With its brackets closed right after it, the label shows that the notes are the only
        // field named.
        if (c.admin_notes) EXPECT_NE(unkept.find("(Ghi chú)"), std::string::npos) << unkept;
        auto on_cloud = project->sql("SELECT notes, (SELECT count(*)::int FROM public.sales_orders) AS orders "
                                     "FROM public.quotes");
        ASSERT_TRUE(on_cloud && on_cloud->size() == 1u);
        // When the Sales user changed only lines, his notes are still those of the draft, "bản
        // đầu". The Admin's text is thus expected nowhere in any case.
        const std::string sales_notes = c.sales_edit.value("notes", std::string("bản đầu"));
        EXPECT_EQ((*on_cloud)[0]["notes"], sales_notes) << "the Sales user's save stands";
        EXPECT_EQ((*on_cloud)[0]["orders"], c.order_kept ? 1 : 0);
        // Includes the Admin's own folder, where his changed notes have to be replaced by the
        // Sales user's.
        for (const auto& [folder, who] : {std::pair{A, "admin"}, {S, "sales"}})
            EXPECT_EQ(by_key(test::driver_dump(folder)["quotes"], "quote_code", code)["notes"], sales_notes) << who;
    }
}

// A Sales user converts a quotation the Manager approved; the order holds
// stock of two items. The Manager's next ordinary run (no full pull) shows
// the items held, as the cloud counts them.
TEST(ConversionMeetsEditOnline, ASalesReservationReachesTheOtherInstallationByAnOrdinaryRun) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("manager@zarem.test", UserRole::Manager, "Minh"),
                   test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
        {"Minh", "Sơn"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path M = (*installations)[0], S = (*installations)[1];
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(M, kMasterData));
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager"));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));

    const char* code = "BG-20260301-002";
    // Two lines with different quantities, 2 and 3, so that the figures held for the two items
    // cannot be confused.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        S, json{{"quotes", json::array({{{"quote_code", code},
                                         {"status", "sent"},
                                         {"lines", json::array({line("MAY-01", 2, 5000000),
                                                                line("VAN-01", 3, 200000)})}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, sends"));
    // The approval is written straight to the cloud and not through the Manager's folder. The
    // Sales user needs the run after it to learn of the approval before converting.
    ASSERT_TRUE(project->sql("UPDATE public.quotes SET status = 'sent', approved_by = 'Minh', "
                             "approved_at = '2026-03-01T09:00:00Z'"));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, reads the approval"));
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager, before the conversion"));
    // The starting point: nothing is held in the Manager's folder although he has already read the
    // quotation. What he sees later can then only come from the conversion. The decimal point is
    // how SQLite writes a real number as text.
    ASSERT_EQ(local_text(M, "SELECT group_concat(sku || ':' || reserved_qty, ' ') FROM "
                            "(SELECT sku, reserved_qty FROM catalog_items ORDER BY sku)"),
              "MAY-01:0.0 VAN-01:0.0");

    ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, converted"));
    auto held = project->sql("SELECT string_agg(sku || ':' || reserved_qty::int, ' ' ORDER BY sku) AS v "
                             "FROM public.catalog_items");
    ASSERT_TRUE(held) << held.error().full_text();
    // Settled first and fatally, since the Manager's figures would prove nothing if the cloud
    // itself did not count the order. The cast to int gives 2 here where the local file gives 2.0.
    ASSERT_EQ((*held)[0]["v"], "MAY-01:2 VAN-01:3") << "the cloud counts what the order holds";

    // A single run, with no quiet rounds: the reserved stock has to arrive in the very next one.
    ASSERT_NO_FATAL_FAILURE(sync(M, "manager, ordinary run"));
    EXPECT_EQ(local_text(M, "SELECT group_concat(sku || ':' || reserved_qty, ' ') FROM "
                            "(SELECT sku, reserved_qty FROM catalog_items ORDER BY sku)"),
              "MAY-01:2.0 VAN-01:3.0");
}

// The same meeting in random orders, as the convergence runs found it: the
// Admin's conversion, the Sales user's note edits and both installations'
// runs interleaved at random. The seed is random unless ZAREM_SYNC_SEED gives
// one; a failure prints it and every step.
TEST(ConversionMeetsEditOnline, RandomOrdersOfAConversionAndAnotherUsersEditsEndClosed) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    std::uint64_t seed = std::random_device{}();
    // Read as a decimal number; text that does not start with one gives seed 0.
    if (const char* given = std::getenv("ZAREM_SYNC_SEED")) seed = std::strtoull(given, nullptr, 10);
    // One generator serves all four rounds, so a given seed repeats every draw. A failure in a
    // later round is repeated by running the earlier ones before it, as the test does.
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> steps;
        // Takes the steps by reference and builds the text when called, so a failure prints what
        // was done up to that moment.
        const auto trace = [&] {
            std::string out = fmt::format("ZAREM_SYNC_SEED={} round {}:", seed, round);
            for (const auto& s : steps) out += "\n  " + s;
            return out;
        };
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn")},
            {"An", "Sơn"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], S = (*installations)[1];
        const std::string code = fmt::format("BG-20260301-{:03}", round + 1);
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quotes", json::array({{{"quote_code", code},
                                             {"notes", "bản đầu"},
                                             {"lines", json::array({line("MAY-01", 1, 5000000)})}}})}}));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the draft"));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, reads the draft"));

        bool converted = false;
        int edits = 0;
        // At least eight steps, and more until the conversion has been drawn. Without the second
        // condition a round could end with no order, and the expected state would not hold.
        for (int step = 0; step < 8 || !converted; ++step) {
            // A plain remainder of the generator's output, which the standard fixes, so a seed
            // gives the same steps with every library; the standard distributions do not promise
            // that.
            switch (rng() % 4) {
                case 0:
                    if (!converted) {
                        steps.push_back("A converts");
                        ASSERT_NO_FATAL_FAILURE(
                            test::driver_seed(A, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}))
                            << trace();
                        converted = true;
                        break;
                    }
                    // A quotation is converted once. Later draws of 0 become another edit, so
                    // after the conversion half of the draws are edits.
                    [[fallthrough]];
                case 1: {
                    // The counter gives every edit a different text, so each of them is a real
                    // change to send.
                    const std::string note = fmt::format("Sơn sửa {}", ++edits);
                    steps.push_back("S notes " + note);
                    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
                        S, json{{"quote_edits", json::array({{{"quote_code", code}, {"notes", note}}})}}))
                        << trace();
                    break;
                }
                case 2:
                    steps.push_back("A sync");
                    ASSERT_NO_FATAL_FAILURE(sync(A, "admin")) << trace();
                    break;
                default:
                    steps.push_back("S sync");
                    ASSERT_NO_FATAL_FAILURE(sync(S, "sales")) << trace();
            }
        }
        // The steps may end with a conversion or an edit not yet sent. The first round sends what
        // is left on both sides, and the second lets each installation read what the other sent.
        for (int quiet = 0; quiet < 2; ++quiet) {
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet")) << trace();
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet")) << trace();
        }
        auto on_cloud = project->sql("SELECT q.status, (SELECT count(*)::int FROM public.sales_orders o "
                                     "WHERE o.quote_id = q.id) AS orders FROM public.quotes q");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        // The notes are not compared, because which edit comes last on the cloud depends on the
        // order drawn. The closed status and the single order must hold for every order.
        EXPECT_EQ(*on_cloud, json::parse(R"([{"status": "approved", "orders": 1}])")) << trace();
        for (const auto& [folder, who] : {std::pair{A, "admin"}, {S, "sales"}}) {
            const json d = test::driver_dump(folder);
            EXPECT_EQ(by_key(d["quotes"], "quote_code", code)["status"], "approved") << who << "\n" << trace();
            EXPECT_EQ(d["sales_orders"].size(), 1u) << who << "\n" << trace();
        }
    }
}

}  // namespace
}  // namespace zarem
