// Installations meeting through one project of the double while the cloud's
// rows change in ways no single installation sees whole: a status the server
// set, a line written between a pull of its order's header and of its lines,
// two voids of one order's receipts, a quotation converted by Sales, a
// quotation code another user took between a conversion and the next run.
// After the quiet phase every installation reads what the cloud reads.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;

void sync(const std::filesystem::path& folder, const char* who) {
    const test::DriverRun r = test::run_sync_driver(folder, "sync");
    ASSERT_EQ(r.status, 0) << who << ": " << r.out;
}

json by_key(const json& rows, const char* key, const std::string& value) {
    for (const auto& r : rows)
        if (r.value(key, std::string()) == value) return r;
    return json("(missing)");
}

// What an installation shows of an order: status, note, paid figure and lines.
json order_of(const json& dump, const std::string& code) {
    json o = by_key(dump["sales_orders"], "so_code", code);
    if (!o.is_object()) return o;
    json lines = json::array();
    for (const auto& l : o["lines"]) lines.push_back(json{{"sku", l["sku"]}, {"ordered_qty", l["ordered_qty"]}});
    return json{{"status", o["status"]}, {"note", o["note"]}, {"paid_amount", o["paid_amount"]}, {"lines", lines}};
}

// The same read from the cloud.
json cloud_order(const test::CloudProject& project, const std::string& code) {
    auto rows = project.sql(
        "SELECT o.status, o.note, o.paid_amount, coalesce((SELECT json_agg(json_build_object('sku', i.sku, "
        "'ordered_qty', i.ordered_qty) ORDER BY i.id) FROM public.sales_order_items i WHERE i.so_id = o.id), "
        "'[]'::json) AS lines FROM public.sales_orders o WHERE o.so_code = $1",
        json::array({code}));
    if (!rows || rows->empty()) return json("(missing)");
    json r = (*rows)[0];
    return json{{"status", r["status"]}, {"note", r["note"]}, {"paid_amount", r["paid_amount"]}, {"lines", r["lines"]}};
}

json order_seed(const std::string& code, const std::vector<json>& lines) {
    return json{{"sales_orders", json::array({{{"so_code", code},
                                               {"customer_name", "Công ty Hòa Bình"},
                                               {"lines", lines}}})}};
}

json line(const char* sku, double qty, std::int64_t price) {
    return json{{"sku", sku}, {"item_name", sku}, {"quantity", qty}, {"unit_price", price}};
}

const json kMasterData = {
    {"customers", json::array({{{"name", "Công ty Hòa Bình"}}})},
    {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 10}},
                                   {{"sku", "VAN-01"}, {"name", "Van bi"}, {"stock_qty", 10}}})}};

// An Accountant holds an order whose local copy its own receipt made newer;
// meanwhile the cloud's order changes without the Accountant's help. The
// Accountant's copy meets the cloud's, lines and all, and stays so.
TEST(LateWritesOnline, AnOrderChangedOnTheCloudReachesTheInstallationHoldingItNewer) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    struct Case {
        const char* name;
        // Run on the cloud before the Accountant's receipt.
        const char* before_receipt;
        // Run during the Accountant's next run, just before it asks for the
        // order lines (after the headers came).
        const char* between_header_and_lines;
    };
    const Case cases[] = {
        {"a status set on the cloud", "UPDATE public.sales_orders SET status = 'delivered' WHERE so_code = 'SO-1'",
         nullptr},
        {"a paid figure the server recomputed and a status set together",
         "UPDATE public.sales_orders SET status = 'delivered', paid_amount = 0 WHERE so_code = 'SO-1'", nullptr},
        {"a line written between the header and its lines", nullptr,
         "INSERT INTO public.sales_order_items (so_id, sku, item_name, ordered_qty, unit_price, net_unit_price, "
         "line_total, sort_order) SELECT id, 'VAN-01', 'VAN-01', 2, 100000, 100000, 200000, 2 "
         "FROM public.sales_orders WHERE so_code = 'SO-1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh")},
            {"An", "Khánh"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], K = (*installations)[1];

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, order_seed("SO-1", {line("MAY-01", 1, 5000000)})));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));

        if (c.before_receipt) {
            ASSERT_TRUE(project->sql(c.before_receipt)) << c.before_receipt;
        }
        ASSERT_NO_FATAL_FAILURE(
            test::driver_seed(K, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 1000000}}})}}));
        if (c.between_header_and_lines) {
            ASSERT_TRUE(project->hook(
                "POST", "when",
                json{{"match", {{"method", "GET"}, {"path_prefix", "/rest/v1/sales_order_items_safe"}}},
                     {"sql", c.between_header_and_lines}}));
        }
        ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
            ASSERT_NO_FATAL_FAILURE(sync(K, "accountant, quiet"));
        }

        const json on_cloud = cloud_order(*project, "SO-1");
        EXPECT_EQ(on_cloud["paid_amount"], 1000000) << on_cloud.dump();
        const json a = test::driver_dump(A), k = test::driver_dump(K);
        EXPECT_EQ(order_of(a, "SO-1"), on_cloud) << "admin\n" << a["sales_orders"].dump(2);
        EXPECT_EQ(order_of(k, "SO-1"), on_cloud) << "accountant\n" << k["sales_orders"].dump(2);
    }
}

// A header that reached the cloud without its lines (the run that posted it
// stopped there) is pulled bare by the other installation; the lines that
// follow on the next run reach it too.
TEST(LateWritesOnline, LinesPostedAfterTheirHeaderWasPulledReachTheOtherInstallation) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh")},
        {"An", "Khánh"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], K = (*installations)[1];
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant"));

    ASSERT_NO_FATAL_FAILURE(
        test::driver_seed(A, order_seed("SO-2", {line("MAY-01", 1, 5000000), line("VAN-01", 3, 100000)})));
    ASSERT_TRUE(project->hook("POST", "fail",
                              json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/sales_order_items"}}},
                                   {"status", 503},
                                   {"times", 1}}));
    const test::DriverRun stopped = test::run_sync_driver(A, "sync");
    ASSERT_NE(stopped.status, 0) << "the lines' post fails: " << stopped.out;
    ASSERT_NO_FATAL_FAILURE(sync(K, "accountant, the bare header"));
    ASSERT_EQ(order_of(test::driver_dump(K), "SO-2")["lines"], json::array());
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin, the lines"));
    for (int round = 0; round < 2; ++round) ASSERT_NO_FATAL_FAILURE(sync(K, "accountant, quiet"));

    const json on_cloud = cloud_order(*project, "SO-2");
    ASSERT_EQ(on_cloud["lines"].size(), 2u) << on_cloud.dump();
    EXPECT_EQ(order_of(test::driver_dump(K), "SO-2"), on_cloud);
    EXPECT_EQ(order_of(test::driver_dump(A), "SO-2"), on_cloud);
}

// Two accountants void two receipts of one order at nearly the same time:
// the order's note keeps both void lines, on the cloud and everywhere.
TEST(LateWritesOnline, TwoVoidsOfOneOrderKeepBothNoteLines) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                   test::seed_user("ketoan1@zarem.test", UserRole::Accountant, "Khánh"),
                   test::seed_user("ketoan2@zarem.test", UserRole::Accountant, "Hà")},
        {"An", "Khánh", "Hà"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], K1 = (*installations)[1], K2 = (*installations)[2];
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, order_seed("SO-1", {line("MAY-01", 1, 5000000)})));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        A, json{{"payments", json::array({{{"so_code", "SO-1"}, {"amount", 1000000}, {"note", "đợt 1"}},
                                          {{"so_code", "SO-1"}, {"amount", 2000000}, {"note", "đợt 2"}}})}}));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        A, json{{"sales_order_edits", json::array({{{"so_code", "SO-1"}, {"note", "giao trước Tết"}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
    ASSERT_NO_FATAL_FAILURE(sync(K1, "first accountant"));
    ASSERT_NO_FATAL_FAILURE(sync(K2, "second accountant"));

    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        K1, json{{"payment_voids", json::array({{{"so_code", "SO-1"}, {"amount", 1000000}, {"reason", "chuyển nhầm"}}})}}));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        K2, json{{"payment_voids", json::array({{{"so_code", "SO-1"}, {"amount", 2000000}, {"reason", "trùng phiếu"}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(K1, "first accountant"));
    ASSERT_NO_FATAL_FAILURE(sync(K2, "second accountant"));
    for (int round = 0; round < 2; ++round)
        for (const auto& [folder, who] : {std::pair{A, "admin"}, {K1, "first"}, {K2, "second"}})
            ASSERT_NO_FATAL_FAILURE(sync(folder, who));

    const json on_cloud = cloud_order(*project, "SO-1");
    const std::string note = on_cloud["note"].get<std::string>();
    EXPECT_EQ(note.rfind("giao trước Tết", 0), 0u) << note;
    EXPECT_NE(note.find("chuyển nhầm"), std::string::npos) << note;
    EXPECT_NE(note.find("trùng phiếu"), std::string::npos) << note;
    std::size_t lines = 0;
    for (std::size_t at = note.find("[Hủy chứng từ PT-"); at != std::string::npos;
         at = note.find("[Hủy chứng từ PT-", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << "one line per void, none twice\n" << note;
    EXPECT_EQ(on_cloud["paid_amount"], 0);
    for (const auto& [folder, who] : {std::pair{A, "admin"}, {K1, "first"}, {K2, "second"}})
        EXPECT_EQ(order_of(test::driver_dump(folder), "SO-1"), on_cloud) << who;
}

// Sales sends a quotation, the Manager approves its price, Sales converts
// it: the quotation reads approved on the cloud and on both installations.
TEST(LateWritesOnline, AQuotationSalesConvertedReadsApprovedEverywhere) {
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

    const char* code = "BG-20260301-001";
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        S, json{{"quotes", json::array({{{"quote_code", code},
                                         {"status", "sent"},
                                         {"lines", json::array({line("MAY-01", 1, 5000000)})}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, sends"));
    ASSERT_EQ((*project->sql("SELECT status FROM public.quotes"))[0]["status"], "pending_approval")
        << "a price without its cost waits for the Manager";
    // The Manager's approval of the price, as its procedure writes it.
    ASSERT_TRUE(project->sql("UPDATE public.quotes SET status = 'sent', approved_by = 'Minh', "
                             "approved_at = '2026-03-01T09:00:00Z'"));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, reads the approval"));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, converted"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(sync(M, "manager, quiet"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
    }

    auto on_cloud = project->sql("SELECT q.status, (SELECT count(*)::int FROM public.sales_orders o "
                                 "WHERE o.quote_id = q.id) AS orders FROM public.quotes q");
    ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
    EXPECT_EQ(*on_cloud, json::parse(R"([{"status": "approved", "orders": 1}])"));
    for (const auto& [folder, who] : {std::pair{M, "manager"}, {S, "sales"}}) {
        const json d = test::driver_dump(folder);
        EXPECT_EQ(by_key(d["quotes"], "quote_code", code)["status"], "approved") << who << "\n" << d["quotes"].dump(2);
        ASSERT_EQ(d["sales_orders"].size(), 1u) << who;
        EXPECT_EQ(d["sales_orders"][0]["linked_quote_status"], "approved") << who;
    }
}

// The Admin makes a quotation and converts it between two runs; meanwhile a
// Sales user's new quotation takes the same code and reaches the cloud
// first. The Admin's quotation goes up under a new code and its order names
// that code and links to it, on the cloud and on both installations.
TEST(LateWritesOnline, AnOrderFollowsItsRenumberedQuotation) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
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

    const char* code = "BG-20260301-003";
    const auto quote = [&](const char* note) {
        return json{{"quotes", json::array({{{"quote_code", code},
                                             {"notes", note},
                                             {"lines", json::array({line("MAY-01", 1, 5000000)})}}})}};
    };
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, quote("của An")));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"quote_conversions", json::array({{{"quote_code", code}}})}}));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, quote("của Sơn")));
    ASSERT_NO_FATAL_FAILURE(sync(S, "sales, first"));
    ASSERT_NO_FATAL_FAILURE(sync(A, "admin, renumbers"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
    }

    auto on_cloud = project->sql(
        "SELECT o.quote_code, q.quote_code AS linked_code, q.notes, q.status FROM public.sales_orders o "
        "JOIN public.quotes q ON q.id = o.quote_id");
    ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
    ASSERT_EQ(on_cloud->size(), 1u) << on_cloud->dump();
    const json row = (*on_cloud)[0];
    EXPECT_NE(row["linked_code"], code) << row.dump();
    EXPECT_EQ(row["quote_code"], row["linked_code"].get<std::string>() + ".1")
        << "the order names the quotation it links to, by code and version\n" << row.dump();
    EXPECT_EQ(row["notes"], "của An") << row.dump();
    EXPECT_EQ(row["status"], "approved") << row.dump();
    const json a = test::driver_dump(A);
    ASSERT_EQ(a["sales_orders"].size(), 1u) << a["sales_orders"].dump(2);
    EXPECT_EQ(a["sales_orders"][0]["quote_code"], row["quote_code"]);
    EXPECT_EQ(a["sales_orders"][0]["linked_quote_status"], "approved");
    EXPECT_EQ(by_key(test::driver_dump(S)["quotes"], "quote_code", code)["status"], "draft")
        << "the Sales user's own quotation stays its draft";
}


// The Admin's quotation BG-…-003 never reached the cloud when it became an
// order; a Sales user's own new quotation took BG-…-003 there first. Before,
// after or during the Admin's conversion, and with a second quotation
// converted before the Admin's run: every order the Admin made names and
// links the Admin's quotation on the cloud and on both installations, never
// the Sales user's draft that holds the code it first carried.
TEST(LateWritesOnline, AnOrderLinksItsOwnQuotationInEveryOrderOfEvents) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    enum class SalesPush { BeforeConversion, AfterConversion, DuringAdminRun };
    struct Case {
        const char* name;
        SalesPush when;
    };
    const Case cases[] = {
        {"the Sales push after the conversion", SalesPush::AfterConversion},
        {"the Sales push before the conversion", SalesPush::BeforeConversion},
        {"the Sales row landing inside the Admin's run, after its list was read", SalesPush::DuringAdminRun},
    };
    const char* code = "BG-20260301-003";
    const char* second = "BG-20260301-004";
    const auto quote = [](const char* c, const char* note) {
        return json{{"quotes", json::array({{{"quote_code", c},
                                             {"notes", note},
                                             {"lines", json::array({line("MAY-01", 1, 5000000)})}}})}};
    };
    const auto convert = [](const char* c) {
        return json{{"quote_conversions", json::array({{{"quote_code", c}}})}};
    };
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
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, kMasterData));
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin"));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales"));

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, quote(code, "của An")));
        if (c.when == SalesPush::BeforeConversion) {
            ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, quote(code, "của Sơn")));
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, first"));
        }
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, convert(code)));
        if (c.when == SalesPush::AfterConversion) {
            ASSERT_NO_FATAL_FAILURE(test::driver_seed(S, quote(code, "của Sơn")));
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, first"));
        }
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, quote(second, "của An, thứ hai")));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, convert(second)));
        if (c.when == SalesPush::DuringAdminRun) {
            // The Sales user's draft, as its push writes it, just before the
            // Admin's first quotation is posted.
            ASSERT_TRUE(project->hook(
                "POST", "when",
                json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/quotes"}}},
                     {"sql", "INSERT INTO public.quotes (quote_code, version, status, notes, created_by) "
                             "VALUES ($1, 1, 'draft', 'của Sơn', $2::uuid)"},
                     {"params", json::array({code, installations->user(1).id})}}));
        }
        ASSERT_NO_FATAL_FAILURE(sync(A, "admin, renumbers"));
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(sync(S, "sales, quiet"));
            ASSERT_NO_FATAL_FAILURE(sync(A, "admin, quiet"));
        }

        auto on_cloud = project->sql(
            "SELECT o.so_code, o.quote_code, q.quote_code AS linked_code, q.notes, q.status "
            "FROM public.sales_orders o LEFT JOIN public.quotes q ON q.id = o.quote_id ORDER BY q.notes");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        ASSERT_EQ(on_cloud->size(), 2u) << on_cloud->dump();
        const char* notes[] = {"của An", "của An, thứ hai"};
        for (std::size_t i = 0; i < 2; ++i) {
            const json& row = (*on_cloud)[i];
            EXPECT_EQ(row["notes"], notes[i]) << "the order links the quotation it was made from\n" << row.dump();
            EXPECT_EQ(row["status"], "approved") << row.dump();
            ASSERT_TRUE(row["linked_code"].is_string()) << row.dump();
            EXPECT_EQ(row["quote_code"], row["linked_code"].get<std::string>() + ".1")
                << "the order names the quotation it links to\n" << row.dump();
        }
        EXPECT_NE((*on_cloud)[0]["linked_code"], code) << "the code the Sales draft holds";
        auto draft = project->sql("SELECT q.status, q.notes, (SELECT count(*)::int FROM public.sales_orders o "
                                  "WHERE o.quote_id = q.id) AS orders FROM public.quotes q WHERE q.quote_code = $1",
                                  json::array({code}));
        ASSERT_TRUE(draft) << draft.error().full_text();
        EXPECT_EQ(*draft, json::parse(R"([{"status": "draft", "notes": "của Sơn", "orders": 0}])"));

        const json a = test::driver_dump(A);
        ASSERT_EQ(a["sales_orders"].size(), 2u) << a["sales_orders"].dump(2);
        for (const json& o : a["sales_orders"]) {
            EXPECT_EQ(o["linked_quote_status"], "approved") << o.dump();
            EXPECT_NE(o["quote_code"].get<std::string>().rfind(code, 0), 0u) << o.dump();
        }
        EXPECT_EQ(by_key(a["quotes"], "quote_code", code)["notes"], "của Sơn")
            << "the Admin's copy of the code is the Sales draft\n" << a["quotes"].dump(2);
        EXPECT_EQ(by_key(test::driver_dump(S)["quotes"], "quote_code", code)["status"], "draft")
            << "the Sales user's own quotation stays its draft";
    }
}


// A Sales user edits its own quotation; the Manager decides on it on the
// cloud while the Sales user's run is under way, after that run read the
// cloud's statuses, so the edit meets a row no longer the Sales user's to
// change, at the header or at its lines. The refused edit gives way to the
// cloud as every refused edit does: the run goes on, the user is told in
// Vietnamese which quotation and why, the local copy takes the cloud's row
// and nothing is left to send.
TEST(LateWritesOnline, ASalesEditOfAQuotationDecidedMeanwhileGivesWayWithoutEndingTheRun) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    struct Case {
        const char* name;
        const char* decision;  // what the Manager's action writes; $1 the code
        const char* refused_at;  // the request the decision lands just before
        const char* cloud_status;
    };
    const Case cases[] = {
        {"approved, before the header", "UPDATE public.quotes SET status = 'approved', approved_by = 'Minh' "
                                        "WHERE quote_code = $1", "/rest/v1/quotes", "approved"},
        {"sent for the customer, before the header", "UPDATE public.quotes SET status = 'sent' WHERE quote_code = $1",
         "/rest/v1/quotes", "sent"},
        {"superseded by a newer version, before the header",
         "UPDATE public.quotes SET status = 'superseded' WHERE quote_code = $1", "/rest/v1/quotes", "superseded"},
        {"converted to an order, before the header",
         "WITH q AS (UPDATE public.quotes SET status = 'approved', approved_by = 'Minh' WHERE quote_code = $1 "
         "RETURNING id, quote_code) INSERT INTO public.sales_orders (so_code, quote_id, quote_code, customer_id) "
         "SELECT 'SO-20260301-009', q.id, q.quote_code || '.1', (SELECT id FROM public.customers LIMIT 1) FROM q",
         "/rest/v1/quotes", "approved"},
        {"approved, between the header and its lines",
         "UPDATE public.quotes SET status = 'approved', approved_by = 'Minh' WHERE quote_code = $1",
         "/rest/v1/rpc/replace_quote_items", "approved"},
    };
    const char* code = "BG-20260301-001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            S, json{{"quotes", json::array({{{"quote_code", code},
                                             {"notes", "bản đầu"},
                                             {"lines", json::array({line("MAY-01", 1, 5000000)})}}})}}));
        ASSERT_NO_FATAL_FAILURE(sync(S, "sales, the draft"));

        ASSERT_NO_FATAL_FAILURE(
            test::driver_seed(S, json{{"quote_edits", json::array({{{"quote_code", code}, {"notes", "bản sửa"}}})}}));
        // The header of a quotation the cloud holds goes up as a write onto
        // its version; its lines by the procedure.
        const char* method = std::string(c.refused_at) == "/rest/v1/quotes" ? "PATCH" : "POST";
        ASSERT_TRUE(project->hook("POST", "when",
                                  json{{"match", {{"method", method}, {"path_prefix", c.refused_at}}},
                                       {"sql", c.decision},
                                       {"params", json::array({code})}}));
        const json run = test::driver_sync(S, "sales, the edit");
        ASSERT_FALSE(run.is_null()) << "the refusal does not end the run";
        EXPECT_EQ(run["unsent_quote_edits"], json::array({code})) << run.dump();
        const std::string told = run["summary_text"].get<std::string>();
        EXPECT_NE(told.find(std::string("báo giá ") + code + " không được áp dụng vì báo giá đã được xử lý trên Cloud"),
                  std::string::npos)
            << told;
        for (const char* english : {"row-level", "policy", "violates", "HTTP"})
            EXPECT_EQ(told.find(english), std::string::npos) << english << " in: " << told;

        auto on_cloud = project->sql("SELECT status, notes FROM public.quotes WHERE quote_code = $1",
                                     json::array({code}));
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        ASSERT_EQ(on_cloud->size(), 1u);
        EXPECT_EQ((*on_cloud)[0]["status"], c.cloud_status);
        const json s = by_key(test::driver_dump(S)["quotes"], "quote_code", code);
        EXPECT_EQ(s["status"], (*on_cloud)[0]["status"]) << "the local copy takes the cloud's row\n" << s.dump();
        EXPECT_EQ(s["notes"], (*on_cloud)[0]["notes"]) << s.dump();

        const json again = test::driver_sync(S, "sales, quiet");
        ASSERT_FALSE(again.is_null());
        EXPECT_EQ(again["pushed_quotes"], 0) << "nothing left to send: " << again.dump();
        EXPECT_EQ(again["unsent_quote_edits"], json::array()) << again.dump();
    }
}

}  // namespace
}  // namespace zarem
