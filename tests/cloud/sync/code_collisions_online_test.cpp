// Installations that give out the same document code, each through its own
// data folder and a real synchronisation run against one project of the
// double: a code held on the cloud, seen or not, never ends a run, and a new
// document never lands on another installation's row.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "sync_driver_client.h"

namespace zarem {
namespace {

using nlohmann::json;

// Gives the rows of one statement on the cloud, its parameters bound in order from $1. A statement
// that fails is recorded here with its text and its error, and the empty array returned in its
// place then fails the caller's comparison too, since every caller in these tests expects at least
// two rows.
json rows_of(const test::CloudProject& project, const std::string& sql, const json& params = json::array()) {
    auto rows = project.sql(sql, params);
    EXPECT_TRUE(rows) << sql << ": " << (rows ? "" : rows.error().full_text());
    return rows ? *rows : json::array();
}

// Three Sales users each made quotation BG-20260301-001 and order
// SO-20260301-001 before synchronising. A Sales user reads none of the
// others' documents, so the codes it can list are only its own; the third
// to synchronise still takes the next free codes in its first run.
TEST(CodeCollisionsOnline, ThreeSalesInstallationsEachTakeAFreeCodeInOneRun) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    // User i, folder i and letter who[i] belong together all through this test, so the order of
    // the users here decides which document carries which letter and who is expected to keep the
    // first codes.
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("mot@zarem.test", UserRole::Sales, ""),
                   test::seed_user("hai@zarem.test", UserRole::Sales, ""),
                   test::seed_user("ba@zarem.test", UserRole::Sales, "")},
        {"Một", "Hai", "Ba"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::vector<std::filesystem::path> folders = {(*installations)[0], (*installations)[1],
                                                        (*installations)[2]};
    const std::vector<std::string> who = {"A", "B", "C"};

    // The customer is made in A's folder and sent by A's run before the others run. Each
    // installation's order below names Hòa Bình, so the partner has to be on the cloud, and read
    // by B and C, before those orders are made.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(folders[0], json{{"customers", json::array({{{"name", "Hòa Bình"}}})}}));
    ASSERT_FALSE(test::driver_sync(folders[0], "A").is_null());
    // Starts at 1 because A has just had its run.
    for (std::size_t i = 1; i < folders.size(); ++i) ASSERT_FALSE(test::driver_sync(folders[i], who[i]).is_null());

    // No installation synchronises between these seeds. All three therefore hold the same two
    // codes unsent when the runs below begin, which is the collision under test.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The letter goes into the note of the header and into the sku of the line. A cloud row
        // that reads "của B" beside MAY-A would thus show that one installation's header had
        // received another's lines.
        const std::string note = "của " + who[i];
        const json line = {{"sku", "MAY-" + who[i]}, {"item_name", "Máy"}, {"quantity", 1}, {"unit_price", 1000}};
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            folders[i],
            json{{"quotes", json::array({{{"quote_code", "BG-20260301-001"}, {"notes", note}, {"lines", json::array({line})}}})},
                 {"sales_orders", json::array({{{"so_code", "SO-20260301-001"},
                                                {"customer_name", "Hòa Bình"},
                                                {"note", note},
                                                {"lines", json::array({line})}}})}}));
    }
    // Entry i is for folder i, and each pair is the code before and the code after, quotation
    // first. A runs first and keeps 001, B finds 001 held and takes 002, C finds 001 and 002 held
    // and takes 003. C reports one pair from 001 to 003, with no step by way of 002.
    const std::vector<json> expected = {
        json::array(),
        json::array({json::array({"BG-20260301-001", "BG-20260301-002"}),
                     json::array({"SO-20260301-001", "SO-20260301-002"})}),
        json::array({json::array({"BG-20260301-001", "BG-20260301-003"}),
                     json::array({"SO-20260301-001", "SO-20260301-003"})}),
    };
    // The runs go one after another in the order A, B, C; the expected codes depend on that order.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const json run = test::driver_sync(folders[i], who[i]);
        // Fatal, because reading a key of a constant json null throws in the next check and would
        // hide which installation failed.
        ASSERT_FALSE(run.is_null()) << who[i] << ": the run ends without an error";
        EXPECT_EQ(run["renumbered_codes"], expected[i]) << who[i] << ": " << run.dump();
    }
    // A second run has nothing left to send or renumber.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // By now all three sets of codes are on the cloud. An empty list here means that each
        // installation takes its own row, C's 003 for example, for its own document and not for
        // another collision.
        const json again = test::driver_sync(folders[i], who[i]);
        ASSERT_FALSE(again.is_null()) << who[i];
        EXPECT_EQ(again["renumbered_codes"], json::array()) << who[i];
    }

    // The inner join and the grouping by quotation make one text for each header with its lines. A
    // quotation without lines would be absent from the result, and one whose line was sent twice
    // would read "MAY-A,MAY-A".
    const json quotes = rows_of(*project,
                                "SELECT q.quote_code || ':' || q.notes || ':' || string_agg(i.sku, ',') AS r "
                                "FROM public.quotes q JOIN public.quote_items i ON i.quote_id = q.id "
                                "GROUP BY q.id ORDER BY q.quote_code");
    // The whole array is compared in the order of the codes, so an extra quotation fails as surely
    // as a missing or mixed one.
    EXPECT_EQ(quotes, json::parse(R"([{"r": "BG-20260301-001:của A:MAY-A"}, {"r": "BG-20260301-002:của B:MAY-B"},
                                      {"r": "BG-20260301-003:của C:MAY-C"}])"));
    // Orders are read apart from quotations because each kind has its own table, its own code
    // series and its own lines; a right result for one says nothing of the other.
    const json orders = rows_of(*project,
                                "SELECT o.so_code || ':' || o.note || ':' || string_agg(i.sku, ',') AS r "
                                "FROM public.sales_orders o JOIN public.sales_order_items i ON i.so_id = o.id "
                                "GROUP BY o.id ORDER BY o.so_code");
    EXPECT_EQ(orders, json::parse(R"([{"r": "SO-20260301-001:của A:MAY-A"}, {"r": "SO-20260301-002:của B:MAY-B"},
                                      {"r": "SO-20260301-003:của C:MAY-C"}])"));
    // The renumbering has to reach C's own folder as well. One quotation under 003 means that the
    // old 001 did not stay beside it and that no other user's quotation came down. The size is
    // checked first, as the next line reads element 0.
    const json c = test::driver_dump(folders[2]);
    ASSERT_EQ(c["quotes"].size(), 1u) << c.dump(2);
    EXPECT_EQ(c["quotes"][0]["quote_code"], "BG-20260301-003");
}

// Another installation (the Admin's) creates a document under the code this
// Manager's new document carries, after the Manager's run read the cloud's
// list and before its creation reaches the server. The Manager may change
// other users' documents, and its creation used to land on the Admin's row:
// two documents became one. Now the Admin's row stays as it was and the
// Manager's document goes up under the next free code in the same run.
TEST(CodeCollisionsOnline, ACreationNeverLandsOnARowAnotherInstallationMadeMeanwhile) {
    // One kind of document in the race. The table and column names are joined into the SQL text,
    // since names cannot be bound as parameters, while the two codes and the Admin's id are bound.
    struct Case {
        const char* name;
        json seed;               // the Manager's new document
        // The bare name, without a schema: it is put after /rest/v1/ for the hook and after
        // "public." for the query.
        const char* table;       // its cloud table
        const char* code_column;
        const char* note_column;
        const char* code;
        const char* insert_sql;  // the Admin's row: $1 the Admin's id
        // The number after code in the same series, 001 to 002, because the Admin's row is the
        // only one there that holds a code of that series.
        const char* next_code;
    };
    // Also the line of the order SO-20260302-001 seeded below. That order is for 2, and the
    // delivery note case delivers 1 of them.
    const json line = {{"sku", "MAY-1"}, {"item_name", "Máy"}, {"quantity", 2}, {"unit_price", 1000}};
    // In each case the Manager's document says "của B" and the Admin's row "của A", which tells
    // them apart at the end. Apart from the quotation's, the inserts select the partner or the
    // order from the cloud, so they would add no row at all if that had not been sent before the
    // race.
    const Case cases[] = {
        {"quotation",
         {{"quotes", json::array({{{"quote_code", "BG-20260301-001"}, {"notes", "của B"}, {"lines", json::array({line})}}})}},
         "quotes", "quote_code", "notes", "BG-20260301-001",
         "INSERT INTO public.quotes (quote_code, version, notes, created_by) "
         "VALUES ('BG-20260301-001', 1, 'của A', $1::uuid)",
         "BG-20260301-002"},
        {"sales order",
         {{"sales_orders", json::array({{{"so_code", "SO-20260301-001"},
                                         {"customer_name", "Hòa Bình"},
                                         {"note", "của B"},
                                         {"lines", json::array({line})}}})}},
         "sales_orders", "so_code", "note", "SO-20260301-001",
         "INSERT INTO public.sales_orders (so_code, customer_id, note, created_by) "
         "SELECT 'SO-20260301-001', id, 'của A', $1::uuid FROM public.customers LIMIT 1",
         "SO-20260301-002"},
        {"purchase order",
         {{"purchase_orders", json::array({{{"po_code", "PO-20260301-001"},
                                            {"supplier_name", "NCC Đông Á"},
                                            {"note", "của B"},
                                            {"lines", json::array({{{"sku", "MAY-1"},
                                                                    {"item_name", "Máy"},
                                                                    {"quantity", 3},
                                                                    {"unit_cost", 500}}})}}})}},
         "purchase_orders", "po_code", "note", "PO-20260301-001",
         "INSERT INTO public.purchase_orders (po_code, supplier_id, note, created_by) "
         "SELECT 'PO-20260301-001', id, 'của A', $1::uuid FROM public.suppliers LIMIT 1",
         "PO-20260301-002"},
        {"delivery note",
         {{"delivery_notes", json::array({{{"dn_code", "DN-20260301-001"},
                                           {"so_code", "SO-20260302-001"},
                                           {"note", "của B"},
                                           {"lines", json::array({{{"sku", "MAY-1"},
                                                                   {"item_name", "Máy"},
                                                                   {"delivered_qty", 1}}})}}})}},
         "delivery_notes", "dn_code", "note", "DN-20260301-001",
         "INSERT INTO public.delivery_notes (dn_code, so_id, note, created_by) "
         "SELECT 'DN-20260301-001', id, 'của A', $1::uuid FROM public.sales_orders WHERE so_code = 'SO-20260302-001'",
         "DN-20260301-002"},
        {"RMA ticket",
         {{"rma_tickets", json::array({{{"rma_code", "RMA-20260301-001"},
                                        {"customer_name", "Hòa Bình"},
                                        {"note", "của B"},
                                        {"sku", "MAY-1"},
                                        {"item_name", "Máy"}}})}},
         "rma_tickets", "rma_code", "note", "RMA-20260301-001",
         "INSERT INTO public.rma_tickets (rma_code, customer_id, note, created_by) "
         "SELECT 'RMA-20260301-001', id, 'của A', $1::uuid FROM public.customers LIMIT 1",
         "RMA-20260301-002"},
    };
    // Each kind gets a double and a project of its own, so neither a hook nor a row of one case
    // can touch the next.
    for (const Case& c : cases) {
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        // The Admin's folder is never run here. Only his id is used, as the creator of the
        // inserted row; the hook plays his part in the race.
        auto installations = test::Installations::signed_in(
            *project, {test::seed_user("admin@zarem.test", UserRole::Admin, ""),
                       test::seed_user("quanly@zarem.test", UserRole::Manager, "")},
            {"An", "Minh"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path B = (*installations)[1];

        // The partners, and the order the delivery note is for, on the cloud
        // and here before the race.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            B, json{{"customers", json::array({{{"name", "Hòa Bình"}}})},
                    {"suppliers", json::array({{{"name", "NCC Đông Á"}}})},
                    {"sales_orders", json::array({{{"so_code", "SO-20260302-001"},
                                                   {"customer_name", "Hòa Bình"},
                                                   {"lines", json::array({line})}}})}}));
        ASSERT_FALSE(test::driver_sync(B, "B").is_null()) << c.name;
        // Made only after the first run. Seeded together with the partners it would have gone up
        // in that run, before the hook was there, and no race would take place.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(B, c.seed));

        // The Manager's own creation request sets off the Admin's insert, so the race does not
        // hang on timing. The prefix matches the header's table alone: /rest/v1/quotes, for
        // example, is not the beginning of /rest/v1/quote_items.
        ASSERT_TRUE(project->hook(
            "POST", "when",
            json{{"match", {{"method", "POST"}, {"path_prefix", std::string("/rest/v1/") + c.table}}},
                 {"sql", c.insert_sql},
                 {"params", json::array({installations->user(0).id})}}))
            << c.name;
        const json run = test::driver_sync(B, "B");
        ASSERT_FALSE(run.is_null()) << c.name;
        // Exactly one pair: the collision is settled within this run, and the order sent earlier
        // keeps its code.
        EXPECT_EQ(run["renumbered_codes"], json::array({json::array({c.code, c.next_code})}))
            << c.name << ": " << run.dump();

        // Each row reads code, note and whether the Admin made it, such as "BG-20260301-001:của
        // A:true". Had the creation landed on the Admin's row, the first code would carry the note
        // "của B" or the second row would be missing. The filter on two codes leaves
        // SO-20260302-001 out of the sales order case.
        const std::string list = std::string("SELECT ") + c.code_column + " || ':' || " + c.note_column +
                                 " || ':' || (created_by = $1::uuid)::text AS r FROM public." + c.table +
                                 " WHERE " + c.code_column + " IN ($2, $3) ORDER BY 1";
        EXPECT_EQ(rows_of(*project, list, json::array({installations->user(0).id, c.code, c.next_code})),
                  json::array({{{"r", std::string(c.code) + ":của A:true"}},
                               {{"r", std::string(c.next_code) + ":của B:false"}}}))
            << c.name << ": the Admin's document is kept as it was";
    }
}

// Two purchasers each receive the rest of one purchase order, the same
// quantity at the same cost, and each installation numbers its receipt
// GRN-<order>-01. Alike in all but their creator, they are two receipts:
// the second to synchronise goes up under the next code, never linked to
// the first.
TEST(CodeCollisionsOnline, TwoInstallationsReceivingAlikeKeepTwoReceipts) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations = test::Installations::signed_in(
        *project, {test::seed_user("admin@zarem.test", UserRole::Admin, ""),
                   test::seed_user("kho1@zarem.test", UserRole::Purchasing, ""),
                   test::seed_user("kho2@zarem.test", UserRole::Purchasing, "")},
        {"An", "Phúc", "Phong"});
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1], C = (*installations)[2];

    // The order is for 4 and each receipt below takes 2, so the two together just fill it.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        A, json{{"suppliers", json::array({{{"name", "NCC Đông Á"}}})},
                {"catalog_items", json::array({{{"sku", "VAN-01"}, {"name", "Van bi"}, {"stock_qty", 0}}})},
                {"purchase_orders", json::array({{{"po_code", "PO-20260301-001"},
                                                  {"supplier_name", "NCC Đông Á"},
                                                  {"lines", json::array({{{"sku", "VAN-01"},
                                                                          {"item_name", "Van bi"},
                                                                          {"quantity", 4},
                                                                          {"unit_cost", 150000}}})}}})}}));
    // A goes first to send the purchase order; B and C then read it, because their receipts refer
    // to it by its code.
    ASSERT_FALSE(test::driver_sync(A, "A").is_null());
    ASSERT_FALSE(test::driver_sync(B, "B").is_null());
    ASSERT_FALSE(test::driver_sync(C, "C").is_null());

    // Carries no receipt code. The same json goes to both installations, and each works out the
    // number itself, which is how both arrive at 01.
    const json receipt = {{"goods_receipts", json::array({{{"po_code", "PO-20260301-001"},
                                                           {"lines", json::array({{{"sku", "VAN-01"},
                                                                                   {"received_qty", 2}}})}}})}};
    // Both receipts are made before either is sent. If B synchronised first, C could already know
    // of the 01 and there might be no collision.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(B, receipt));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(C, receipt));
    const json b = test::driver_sync(B, "B");
    ASSERT_FALSE(b.is_null());
    EXPECT_EQ(b["renumbered_codes"], json::array()) << b.dump();
    const json c = test::driver_sync(C, "C");
    ASSERT_FALSE(c.is_null());
    // A receipt taken for B's would leave this list empty, and the cloud with a single row.
    EXPECT_EQ(c["renumbered_codes"],
              json::array({json::array({"GRN-PO-20260301-001-01", "GRN-PO-20260301-001-02"})}))
        << c.dump();

    // The creator's address is the one thing that differs between the two receipts apart from the
    // code, so the query brings it in. Two rows of 2 are expected, not one of 4.
    const json on_cloud = rows_of(*project,
                                  "SELECT g.grn_code || ':' || g.total_received_qty::text || ':' || p.email AS r "
                                  "FROM public.goods_receipts g JOIN public.user_profiles p ON p.id = g.created_by "
                                  "ORDER BY g.grn_code");
    EXPECT_EQ(on_cloud, json::parse(R"([{"r": "GRN-PO-20260301-001-01:2:kho1@zarem.test"},
                                        {"r": "GRN-PO-20260301-001-02:2:kho2@zarem.test"}])"));
}

}  // namespace
}  // namespace zarem
