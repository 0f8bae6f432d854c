// One staff member on two installations (an office PC and a laptop), both
// without the network for a while, makes a document of the same code for
// the same customer on each: after the syncs they are two documents
// everywhere, each with its own lines, total and receipts, the second under
// the next free code.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "installations.h"
#include "support/cloud_double.h"
#include "sync_driver_client.h"
#include "support/test_support.h"

namespace zarem {
namespace {

using nlohmann::json;

// A sales or quotation line for the driver. The SKU doubles as the item name, so a row read back
// can be traced to its installation by SKU alone. Purchase lines take "unit_cost" instead of
// "unit_price", so they are written out where they are needed.
json line(const char* sku, int quantity, std::int64_t price) {
    return json{{"sku", sku}, {"item_name", sku}, {"quantity", quantity}, {"unit_price", price}};
}

// Runs a query on the project's cloud database and hands back its rows. It returns a value, so it
// cannot use ASSERT. A failed query is recorded with its error and SQL, and the empty array
// returned then also fails the caller's row check.
json cloud_rows(const test::CloudProject& project, const std::string& sql) {
    auto rows = project.sql(sql);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text()) << "\n" << sql;
    return rows ? *rows : json::array();
}

TEST(MadeApartOnline, TwoDocumentsOfOneCodeCustomerAndCreatorStayTwo) {
    struct Case {
        const char* name;
        UserRole role;
        bool from_quotation;  // made by converting a quotation made there too
    };
    const Case cases[] = {
        {"sales orders", UserRole::Admin, false},
        {"quotations converted offline", UserRole::Manager, true},
    };
    // Each case gets its own cloud, project and pair of installations, so codes start afresh and
    // the row counts below see only that case's documents.
    for (const Case& c : cases) {
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::one_user_on(
            *project, test::seed_user("minh@zarem.test", c.role, "Minh"), "Minh", 2);
        ASSERT_TRUE(installations) << c.name << ": " << installations.error().full_text();
        // Both folders belong to the same signed-in user, which is what makes the creator equal on
        // the two documents. A is also the one that syncs first all through the test.
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"customers", json::array({{{"name", "Công ty K1"}}})}}));
        // The customer is seeded on A only, so A has to sync before B: its run sends the customer
        // up and B's run brings it down. Without this B's offline order would name a customer it
        // does not hold.
        ASSERT_TRUE(test::driver_sync(A, "A").is_object()) << c.name;
        ASSERT_TRUE(test::driver_sync(B, "B").is_object()) << c.name;

        // Both offline: the same code, customer and creator on each.
        const auto made = [&](const char* note, json lines, std::int64_t paid) {
            // Gives back the seed together with the receipt amount, passed through untouched, so
            // one structured binding below names both for an installation. The receipt cannot be
            // part of this seed because a converted order's code is not known yet.
            json seed;
            if (c.from_quotation) {
                seed["quotes"] = json::array({{{"quote_code", "BG-20270103-001"},
                                               {"customer_name", "Công ty K1"},
                                               {"notes", note},
                                               {"lines", std::move(lines)}}});
                // The conversion is named by the quotation's code in the same seed, and no order
                // code is given here. The sales order and its code come out of the conversion,
                // which is why the code is read from the dump later.
                seed["quote_conversions"] = json::array({{{"quote_code", "BG-20270103-001"}}});
            } else {
                seed["sales_orders"] = json::array({{{"so_code", "SO-20270103-001"},
                                                     {"customer_name", "Công ty K1"},
                                                     {"note", note},
                                                     {"lines", std::move(lines)}}});
            }
            return std::make_pair(seed, paid);
        };
        // The two orders differ in SKU, quantity, price and receipt: 2 of VT-X at 110000 with
        // 100000 paid, against 3 of VT-Y at 220000 with 200000 paid. Any line, total or receipt
        // landing on the wrong order therefore shows in the result.
        const auto [seed_a, paid_a] = made("đơn A", json::array({line("VT-X", 2, 110000)}), 100000);
        const auto [seed_b, paid_b] = made("đơn B", json::array({line("VT-Y", 3, 220000)}), 200000);
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, seed_a));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(B, seed_b));
        // A receipt on each installation's own order.
        const auto order_on = [](const std::filesystem::path& folder) -> json {
            // An empty list gives an empty object rather than element 0 of an empty array, which
            // must not be read. The code then comes out as an empty string and the assertion below
            // stops the test with the case's name.
            const json d = test::driver_dump(folder);
            return d["sales_orders"].empty() ? json::object() : d["sales_orders"][0];
        };
        const json order_a = order_on(A), order_b = order_on(B);
        // Both codes are read before the syncs, while each installation still holds just its own
        // order. The dumped orders are kept as well, since their totals are the expected values
        // for the cloud.
        const std::string so_a = order_a.value("so_code", ""), so_b = order_b.value("so_code", "");
        ASSERT_FALSE(so_a.empty()) << c.name;
        // The precondition of the whole test. If the codes differed, nothing would collide in the
        // syncs and two orders would come out without the renumbering being tried at all.
        ASSERT_EQ(so_a, so_b) << c.name << ": both installations gave out one code";
        // Swaps the last digit for 2, so SO-20270103-001 becomes SO-20270103-002. This gives the
        // next free code only because the colliding order is the first of its series and its code
        // ends in 1.
        const std::string so_next = so_a.substr(0, so_a.size() - 1) + "2";
        // The receipt names its order by code, so it must be seeded before any sync, while that
        // code means this installation's own order. When B's order is renumbered later, its
        // receipt has to follow the order and not stay with the code.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            A, json{{"order_payments", json::array({{{"ref_type", "so"}, {"ref_code", so_a}, {"amount", paid_a}}})}}));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            B, json{{"order_payments", json::array({{{"ref_type", "so"}, {"ref_code", so_b}, {"amount", paid_b}}})}}));

        // The order of the runs decides who keeps the code. A sends first and holds 001, then B
        // meets the taken code and moves to 002. The second round lets A pull B's order and runs B
        // once more over the settled state.
        for (const auto& [who, folder] : {std::pair{"A", A}, std::pair{"B", B}, std::pair{"A", A}, std::pair{"B", B}})
            ASSERT_TRUE(test::driver_sync(folder, who).is_object()) << c.name << ": " << who;

        // On the cloud: two orders, each with its own lines, its own total
        // and its own receipt.
        const json orders = cloud_rows(
            *project,
            "SELECT o.so_code || '|' || string_agg(i.sku || 'x' || i.ordered_qty::int, ',' ORDER BY i.sku) || '|' || "
            "o.total_amount || '|' || coalesce((SELECT string_agg(p.amount::text, ',') FROM public.payment_records p "
            "WHERE p.ref_type = 'so' AND p.ref_id = o.id), '') AS r "
            "FROM public.sales_orders o JOIN public.sales_order_items i ON i.so_id = o.id GROUP BY o.id "
            "ORDER BY o.so_code");
        // The inner join drops an order that has no lines, so two rows also mean that both orders
        // have some. This is an ASSERT because the checks below index both rows.
        ASSERT_EQ(orders.size(), 2u) << c.name << ": " << orders.dump();
        // A row reads code|SKUxquantity|total|receipts, here starting SO-20270103-001|VT-Xx2 when
        // that is the code. The total is compared with the one A had before syncing, not worked
        // out again. Had both receipts gone to this order, the last field would list two amounts.
        EXPECT_EQ(orders[0]["r"], so_a + "|VT-Xx2|" + std::to_string(order_a["total_amount"].get<std::int64_t>()) +
                                      "|100000")
            << c.name;
        // B's order under the next code, still with B's lines, the total B showed offline and B's
        // own 200000. An empty last field here would mean the receipt was lost or stayed with the
        // order that kept the first code.
        EXPECT_EQ(orders[1]["r"], so_next + "|VT-Yx3|" +
                                      std::to_string(order_b["total_amount"].get<std::int64_t>()) + "|200000")
            << c.name;
        if (c.from_quotation) {
            // The quotations collided on their code just as the orders did, so they are checked in
            // the same way. Notes and SKU together show that the lines stayed with the quotation
            // they were written on.
            const json quotes = cloud_rows(
                *project,
                "SELECT q.quote_code || '|' || q.notes || '|' || string_agg(i.sku, ',') AS r FROM public.quotes q "
                "JOIN public.quote_items i ON i.quote_id = q.id GROUP BY q.id ORDER BY q.quote_code");
            ASSERT_EQ(quotes.size(), 2u) << c.name << ": " << quotes.dump();
            EXPECT_EQ(quotes[0]["r"], "BG-20270103-001|đơn A|VT-X") << c.name;
            EXPECT_EQ(quotes[1]["r"], "BG-20270103-002|đơn B|VT-Y") << c.name;
        }

        // Both installations hold the same two orders.
        const json da = test::driver_dump(A), db = test::driver_dump(B);
        // Compares everything the driver dumps for the orders, not just their codes, so a
        // difference in lines, totals or cloud ids between the two installations fails too. Both
        // full dumps are printed to show where they part.
        EXPECT_EQ(da["sales_orders"], db["sales_orders"]) << c.name << "\nA:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
        // Equality alone would also hold if both installations had lost the same order, so the
        // count is checked separately.
        EXPECT_EQ(db["sales_orders"].size(), 2u) << c.name;
        if (c.from_quotation) EXPECT_EQ(da["quotes"], db["quotes"]) << c.name;
    }
}

// The same for purchase orders: one purchaser's order of one code and
// supplier made on two installations apart.
TEST(MadeApartOnline, TwoPurchaseOrdersOfOneCodeSupplierAndCreatorStayTwo) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    auto installations =
        test::Installations::one_user_on(*project, test::seed_user("an@zarem.test", UserRole::Admin, "An"), "An", 2);
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0], B = (*installations)[1];
    // As with the customer above, the supplier goes up from A and down to B before the split, so
    // both offline orders refer to one and the same supplier.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"suppliers", json::array({{{"name", "NCC Đông Á"}}})}}));
    ASSERT_TRUE(test::driver_sync(A, "A").is_object());
    ASSERT_TRUE(test::driver_sync(B, "B").is_object());

    const auto made = [](const char* note, const char* sku, int quantity, std::int64_t paid) {
        // The purchase order's code is given outright, so the order and its payment can share one
        // seed, the payment pointing at the order by that code. Both calls below use the same code
        // and supplier and differ in note, SKU, quantity and amount paid.
        return json{{"purchase_orders", json::array({{{"po_code", "PO-20270103-001"},
                                                      {"supplier_name", "NCC Đông Á"},
                                                      {"note", note},
                                                      {"lines", json::array({{{"sku", sku},
                                                                              {"item_name", sku},
                                                                              {"quantity", quantity},
                                                                              {"unit_cost", 50000}}})}}})},
                    {"order_payments",
                     json::array({{{"ref_type", "po"}, {"ref_code", "PO-20270103-001"}, {"amount", paid}}})}};
    };
    // Each order is paid only in part: A's is 2 x 50000 = 100000 with 30000 paid, B's is 3 x 50000
    // = 150000 with 40000 paid. The unequal payments tell which order each one ended up on.
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, made("đơn A", "VT-X", 2, 30000)));
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(B, made("đơn B", "VT-Y", 3, 40000)));
    for (const auto& [who, folder] : {std::pair{"A", A}, std::pair{"B", B}, std::pair{"A", A}, std::pair{"B", B}})
        ASSERT_TRUE(test::driver_sync(folder, who).is_object()) << who;

    const json orders = cloud_rows(
        *project,
        "SELECT o.po_code || '|' || o.note || '|' || string_agg(i.sku || 'x' || i.ordered_qty::int, ',') || '|' || "
        "coalesce((SELECT string_agg(p.amount::text, ',') FROM public.payment_records p WHERE p.ref_type = 'po' "
        "AND p.ref_id = o.id), '') AS r FROM public.purchase_orders o JOIN public.purchase_order_items i ON "
        "i.po_id = o.id GROUP BY o.id ORDER BY o.po_code");
    // One row per order, and only for orders that have lines, because of the inner join. The rows
    // are sorted by code, so the order that kept its code comes first.
    ASSERT_EQ(orders.size(), 2u) << orders.dump();
    EXPECT_EQ(orders[0]["r"], "PO-20270103-001|đơn A|VT-Xx2|30000");
    // B synced second, so its order is the one that moves to 002, and its note, line and payment
    // must all move with it.
    EXPECT_EQ(orders[1]["r"], "PO-20270103-002|đơn B|VT-Yx3|40000");
    const json da = test::driver_dump(A), db = test::driver_dump(B);
    EXPECT_EQ(da["purchase_orders"], db["purchase_orders"]) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
    EXPECT_EQ(db["purchase_orders"].size(), 2u);
}

// The same for the documents made on an order: a delivery note (posted
// whole, or sent as a dispatch request), an RMA ticket with its lines, and
// a goods receipt, each of one code, parent and creator, made by one user
// on two installations apart. Each stays its own document with its own
// lines on the cloud and on both installations.
TEST(MadeApartOnline, TwoNotesTicketsAndReceiptsOfOneCodeParentAndCreatorStayTwo) {
    // One kind of document made on a parent order. The test body is the same for each kind: it
    // calls made for either installation, reads the local list under dump and compares the rows of
    // on_cloud, whose column must be named r.
    struct Case {
        const char* name;
        const char* dump;  // the driver's table
        // A std::function and not a plain function pointer, because the delivery note makers carry
        // a captured status while the other makers capture nothing.
        std::function<json(const char* note, const char* sku)> made;
        const char* on_cloud;  // one row per document: its note and its lines
    };
    // Returns a maker with the status fixed in it. The status is captured by value because the
    // inner lambda outlives this call. The pointer it copies refers to a string literal, which
    // lives as long as the program.
    const auto note_of = [](const char* status) {
        return [status](const char* note, const char* sku) {
            return json{{"delivery_notes", json::array({{{"dn_code", "PX-20270103-001"},
                                                         {"so_code", "SO-20270103-001"},
                                                         {"status", status},
                                                         {"note", note},
                                                         {"lines", json::array({{{"sku", sku},
                                                                                 {"item_name", sku},
                                                                                 {"delivered_qty", 1}}})}}})}};
        };
    };
    // The code is not in the row, it only sorts the rows, so the document that kept the first code
    // must come first. Shared by both delivery note cases, which differ only in how the note is
    // sent.
    const char* notes_on_cloud =
        "SELECT d.note || '|' || string_agg(i.sku || 'x' || i.delivered_qty::int, ',' ORDER BY i.sku) AS r "
        "FROM public.delivery_notes d JOIN public.delivery_note_items i ON i.dn_id = d.id GROUP BY d.id "
        "ORDER BY d.dn_code";
    const std::vector<Case> cases = {
        {"delivery notes posted whole", "delivery_notes", note_of("delivered"), notes_on_cloud},
        {"delivery notes sent as dispatch requests", "delivery_notes", note_of("pending_dispatch"), notes_on_cloud},
        {"RMA tickets with their lines", "rma_tickets",
         [](const char* note, const char* sku) {
             // The ticket carries a SKU of its own besides its lines. Only the lines are read back
             // from the cloud, so the check fails if a ticket arrives without them or with the
             // other ticket's.
             return json{{"rma_tickets", json::array({{{"rma_code", "RMA-20270103-001"},
                                                      {"ticket_type", "warranty_repair"},
                                                      {"so_code", "SO-20270103-001"},
                                                      {"customer_name", "Công ty K1"},
                                                      {"note", note},
                                                      {"sku", sku},
                                                      {"item_name", sku},
                                                      {"lines", json::array({{{"sku", sku},
                                                                              {"item_name", sku},
                                                                              {"qty", 1}}})}}})}};
         },
         "SELECT t.note || '|' || string_agg(i.sku || 'x' || i.qty::int, ',' ORDER BY i.sku) AS r "
         "FROM public.rma_tickets t JOIN public.rma_ticket_items i ON i.rma_id = t.id GROUP BY t.id "
         "ORDER BY t.rma_code"},
        // Alike in all the old test asked: the creator, the order and the totals.
        {"goods receipts", "goods_receipts",
         [](const char* note, const char* sku) {
             // No receipt code is given here, only the purchase order's. The query for this case
             // reads the SKU from the first element of the stored lines and the quantity from the
             // receipt's total, which agree because each receipt has one line of 1.
             return json{{"goods_receipts", json::array({{{"po_code", "PO-20270103-001"},
                                                         {"note", note},
                                                         {"lines", json::array({{{"sku", sku},
                                                                                 {"received_qty", 1},
                                                                                 {"unit_cost", 50000}}})}}})}};
         },
         "SELECT g.note || '|' || (g.lines_json::jsonb -> 0 ->> 'sku') || 'x' || g.total_received_qty::int AS r "
         "FROM public.goods_receipts g ORDER BY g.grn_code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::one_user_on(
            *project, test::seed_user("minh@zarem.test", UserRole::Admin, "Minh"), "Minh", 2);
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0], B = (*installations)[1];

        // The parents on the cloud and on both installations first.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            A, json{{"customers", json::array({{{"name", "Công ty K1"}}})},
                    {"suppliers", json::array({{{"name", "NCC Đông Á"}}})},
                    {"sales_orders", json::array({{{"so_code", "SO-20270103-001"},
                                                   {"customer_name", "Công ty K1"},
                                                   {"lines", json::array({line("VT-X", 5, 110000),
                                                                          line("VT-Y", 5, 220000)})}}})},
                    {"purchase_orders", json::array({{{"po_code", "PO-20270103-001"},
                                                      {"supplier_name", "NCC Đông Á"},
                                                      {"lines", json::array({{{"sku", "VT-X"},
                                                                              {"item_name", "VT-X"},
                                                                              {"quantity", 5},
                                                                              {"unit_cost", 50000}},
                                                                             {{"sku", "VT-Y"},
                                                                              {"item_name", "VT-Y"},
                                                                              {"quantity", 5},
                                                                              {"unit_cost", 50000}}})}}})}}));
        // The parents must be on the cloud and on both installations before the documents are
        // made, so that both documents hang on the same order. Each parent has 5 of both SKUs,
        // which leaves room for either installation's single unit.
        ASSERT_TRUE(test::driver_sync(A, "A").is_object());
        ASSERT_TRUE(test::driver_sync(B, "B").is_object());

        // Both offline: one code, one parent, one creator.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, c.made("phiếu A", "VT-X")));
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(B, c.made("phiếu B", "VT-Y")));
        // Taken before the syncs to prove that each seed really made one document. Otherwise a
        // seed that made nothing would only show up later as a wrong count on the cloud.
        const json before_a = test::driver_dump(A)[c.dump], before_b = test::driver_dump(B)[c.dump];
        ASSERT_EQ(before_a.size(), 1u) << before_a.dump(2);
        ASSERT_EQ(before_b.size(), 1u) << before_b.dump(2);

        for (const auto& [who, folder] : {std::pair{"A", A}, std::pair{"B", B}, std::pair{"A", A}, std::pair{"B", B}})
            ASSERT_TRUE(test::driver_sync(folder, who).is_object()) << who;

        // The same expectation serves every case: A's document first with VT-X, B's second with
        // VT-Y, one unit each. A merged pair would give a single row, and mixed lines would give
        // something like "VT-Xx1,VT-Yx1" in one of them.
        EXPECT_EQ(cloud_rows(*project, c.on_cloud),
                  json::array({{{"r", "phiếu A|VT-Xx1"}}, {{"r", "phiếu B|VT-Yx1"}}}))
            << "each keeps its own lines, the first its code";
        const json da = test::driver_dump(A)[c.dump], db = test::driver_dump(B)[c.dump];
        EXPECT_EQ(da, db) << "A:\n" << da.dump(2) << "\nB:\n" << db.dump(2);
        EXPECT_EQ(db.size(), 2u) << db.dump(2);
    }
}

// An order the run does not send (its quotation does not go up in it)
// meets, in the same run's pull, an order of its code and creator that
// another installation sent meanwhile: it is another order, never merged
// into; it keeps its own lines and stays unsent here, to be renumbered when
// it goes up.
TEST(MadeApartOnline, AnOrderWaitingForItsQuotationIsNeverMergedIntoAnotherOfItsCodeAndCreator) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    // One installation is enough here. The other one is played by the hook below, which writes its
    // order straight into the cloud under this user's id.
    auto installations = test::Installations::one_user_on(
        *project, test::seed_user("son@zarem.test", UserRole::Sales, "Sơn"), "Sơn", 1);
    ASSERT_TRUE(installations) << installations.error().full_text();
    const std::filesystem::path A = (*installations)[0];
    ASSERT_NO_FATAL_FAILURE(test::driver_seed(A, json{{"customers", json::array({{{"name", "Công ty K1"}}})}}));
    ASSERT_TRUE(test::driver_sync(A, "A").is_object());

    ASSERT_NO_FATAL_FAILURE(test::driver_seed(
        A, json{{"quotes", json::array({{{"quote_code", "BG-20270103-001"},
                                         {"customer_name", "Công ty K1"},
                                         {"notes", "đơn A"},
                                         {"lines", json::array({line("VT-X", 2, 110000)})}}})},
                {"sales_orders", json::array({{{"so_code", "SO-20270103-001"},
                                               {"customer_name", "Công ty K1"},
                                               {"note", "đơn A"},
                                               {"lines", json::array({line("VT-X", 2, 110000)})}}})}}));
    // Also passed to the hook's SQL as $1, so the order inserted on the cloud has exactly the code
    // of the local one.
    const std::string code = "SO-20270103-001";
    // The order was made from the quotation, which stands closed here and
    // never went up: this run sends neither it nor, waiting for it, the
    // order.
    bool closed = false;
    // Searches the installation's folder for its online database by file name, so the test does
    // not depend on where in the folder it lies. The flag set at the end proves that at least one
    // was found and changed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(A)) {
        if (entry.path().filename() != db::kOnlineDatabaseFile) continue;
        auto shared = db::open_database_at_path(entry.path(), StorageMode::Online);
        ASSERT_TRUE(shared) << shared.error().full_text();
        // The lock and the database handle are local to this pass of the loop, so both are
        // released before the sync that follows works on the same data.
        auto conn = db::lock_database(*shared);
        ASSERT_TRUE(conn);
        // The quotation and the order were seeded side by side with no link between them. This
        // closes the first and ties the second to it, looking the quotation's id up by its code,
        // since the id is not known here.
        ASSERT_TRUE((*conn)->exec(
            "UPDATE quotes SET status = 'superseded' WHERE quote_code = 'BG-20270103-001';"
            "UPDATE sales_orders SET quote_code = 'BG-20270103-001', "
            "quote_id = (SELECT id FROM quotes WHERE quote_code = 'BG-20270103-001') WHERE so_code = 'SO-20270103-001'"));
        closed = true;
    }
    ASSERT_TRUE(closed);
    // Read after the link is set and before the sync, so the later comparison of lines covers just
    // what the sync did.
    const json before = test::driver_dump(A)["sales_orders"];
    ASSERT_EQ(before.size(), 1u) << before.dump(2);

    // The same user's laptop sends an order of that code for the same
    // customer after this run read the orders and before it pulls.
    ASSERT_TRUE(project->hook(
        "POST", "when",
        json{{"match", {{"method", "GET"}, {"path_prefix", "/rest/v1/delivery_notes"}}},
             {"sql",
              "WITH o AS (INSERT INTO public.sales_orders (so_code, customer_id, customer_name, note, created_by, "
              "creation_key) SELECT $1, id, name, 'đơn B', $2::uuid, 'khoa-may-b-00000001' FROM public.customers "
              "LIMIT 1 RETURNING id) INSERT INTO public.sales_order_items (so_id, sku, item_name, ordered_qty, "
              "unit_price) SELECT id, 'VT-Y', 'VT-Y', 3, 220000 FROM o"},
             {"params", json::array({code, installations->user(0).id})}}));
    // A single run covers the whole sequence: it reads the orders, its read of the delivery notes
    // sets off the insert, and its pull then meets an order of the same code, customer and creator
    // but with another creation key.
    ASSERT_TRUE(test::driver_sync(A, "A").is_object());

    const json after = test::driver_dump(A)["sales_orders"];
    // Still one order, so the pulled one was not put beside the local one under the code they
    // share. The next two checks show that the remaining order is the local one.
    ASSERT_EQ(after.size(), 1u) << after.dump(2);
    EXPECT_TRUE(after[0]["cloud_id"].is_null()) << "not linked to the other order: " << after.dump(2);
    // VT-X x 2 must still be there. Had the pull merged the two, the lines would have become, or
    // come to include, the other order's VT-Y x 3.
    EXPECT_EQ(after[0]["lines"], before[0]["lines"]) << after.dump(2);
    // One row, with only the other order's note and line, shows two things: this run did not send
    // the waiting order, and it did not write its lines onto the order already there.
    EXPECT_EQ(cloud_rows(*project, "SELECT o.note || '|' || string_agg(i.sku || 'x' || i.ordered_qty::int, ',') AS r "
                                   "FROM public.sales_orders o JOIN public.sales_order_items i ON i.so_id = o.id "
                                   "GROUP BY o.id"),
              json::array({{{"r", "đơn B|VT-Yx3"}}}))
        << "the other order is kept as it was";
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// A delivery request made before creation keys whose earlier creation
// reached the cloud without its reply (an older build sent it, with no key),
// and whose row appears only after this run read the list: the cloud refuses
// the request's code, and the note is taken for that row, by its creator and
// order as when the list shows it, never renumbered into a second note.
TEST(MadeApartOnline, ANoteMadeBeforeKeysWhoseLostCreationAppearsAfterTheListIsLinkedNotDoubled) {
    struct Case {
        const char* name;
        bool made_before_keys;
        // A note with a key of its own never takes a row made without one.
        bool renumbered;
    };
    // The two cases share the same note and the same row landing on the cloud, and differ only in
    // whether the note has a creation key. Their outcomes are opposite: link to the row, or become
    // a second note.
    for (const Case& c : {Case{"made before keys", true, false}, Case{"made with a key", false, true}}) {
        SCOPED_TRACE(c.name);
        test::CloudDouble cloud;
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        auto installations = test::Installations::one_user_on(
            *project, test::seed_user("minh@zarem.test", UserRole::Admin, "Minh"), "Minh", 1);
        ASSERT_TRUE(installations) << installations.error().full_text();
        const std::filesystem::path A = (*installations)[0];
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            A, json{{"customers", json::array({{{"name", "Công ty K1"}}})},
                    {"sales_orders", json::array({{{"so_code", "SO-20270103-001"},
                                                   {"customer_name", "Công ty K1"},
                                                   {"lines", json::array({line("VT-X", 5, 110000)})}}})}}));
        // The order has to be on the cloud before the hook fires. The hook's insert selects it by
        // code, as well as its item, and would add no note if it found none.
        ASSERT_TRUE(test::driver_sync(A, "A").is_object());

        const std::string code = "PX-20270103-001";
        // The status sends this note up as a dispatch request, which is the call the hook below
        // waits for. Its code, order, note text and line are the same as those of the row the hook
        // inserts.
        ASSERT_NO_FATAL_FAILURE(test::driver_seed(
            A, json{{"delivery_notes", json::array({{{"dn_code", code},
                                                     {"so_code", "SO-20270103-001"},
                                                     {"status", "pending_dispatch"},
                                                     {"note", "giao 1"},
                                                     {"lines", json::array({{{"sku", "VT-X"},
                                                                             {"item_name", "VT-X"},
                                                                             {"delivered_qty", 1}}})}}})}}));
        // Made before creation keys.
        bool marked = !c.made_before_keys;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(A)) {
            // With a key the loop skips every file and the flag starts out true, so the note stays
            // as the driver made it. Otherwise the online database must be found, or the assertion
            // after the loop stops the test.
            if (!c.made_before_keys || entry.path().filename() != db::kOnlineDatabaseFile) continue;
            auto shared = db::open_database_at_path(entry.path(), StorageMode::Online);
            ASSERT_TRUE(shared) << shared.error().full_text();
            auto conn = db::lock_database(*shared);
            ASSERT_TRUE(conn);
            // Done after the seed and before the sync, so the request of the next run already goes
            // out for a note in this state.
            ASSERT_TRUE((*conn)->exec("UPDATE delivery_notes SET creation_key = '' WHERE dn_code = 'PX-20270103-001'"));
            marked = true;
        }
        ASSERT_TRUE(marked);

        // The earlier creation's row lands just before this run's request.
        ASSERT_TRUE(project->hook(
            "POST", "when",
            json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/rpc/request_pending_dispatch_dn_rpc"}}},
                 {"sql",
                  "WITH n AS (INSERT INTO public.delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
                  "status, dispatch_state, note, created_by) SELECT $1, o.id, o.so_code, o.customer_id, o.customer_name, "
                  "'draft', 'pending_dispatch', 'giao 1', $2::uuid FROM public.sales_orders o "
                  "WHERE o.so_code = 'SO-20270103-001' RETURNING id, so_id) "
                  "INSERT INTO public.delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) "
                  "SELECT n.id, i.id, 'VT-X', 'VT-X', 1 FROM n JOIN public.sales_order_items i ON i.so_id = n.so_id"},
                 {"params", json::array({code, installations->user(0).id})}}));
        // The first run's result is kept because the renumbering, if there is one, happens and is
        // reported in it. The second run checks that a later sync over the settled state adds no
        // further note.
        const json run = test::driver_sync(A, "A");
        ASSERT_TRUE(run.is_object());
        ASSERT_TRUE(test::driver_sync(A, "A again").is_object());
        const json notes = test::driver_dump(A)["delivery_notes"];
        if (!c.renumbered) {
            // A missing key and an empty list both read as no renumbering, because the default is
            // an empty array.
            EXPECT_EQ(run.value("renumbered_codes", json::array()), json::array()) << run.dump();
            // The left join with count(i.id) keeps a note without lines in the result as "|0"
            // instead of dropping it, so "PX-20270103-001|1" means one note with exactly one line.
            EXPECT_EQ(cloud_rows(*project, "SELECT d.dn_code || '|' || count(i.id) AS r FROM public.delivery_notes d "
                                           "LEFT JOIN public.delivery_note_items i ON i.dn_id = d.id GROUP BY d.id"),
                      json::array({{{"r", code + "|1"}}}))
                << "one note of the code, with its line";
            ASSERT_EQ(notes.size(), 1u) << notes.dump(2);
            EXPECT_EQ(notes[0].value("dn_code", std::string()), code) << notes.dump(2);
            // A cloud id on the local note shows that it was tied to the row already there, and
            // not just left unsent under the same code.
            EXPECT_FALSE(notes[0]["cloud_id"].is_null()) << notes.dump(2);
        } else {
            // Each entry is a pair of old code and new code: PX-20270103-001 became
            // PX-20270103-002, and nothing else was renumbered in the run.
            EXPECT_EQ(run.value("renumbered_codes", json::array()),
                      json::array({json::array({code, "PX-20270103-002"})}))
                << run.dump();
            // The row that landed first keeps the code and its line, while this installation's
            // note goes up beside it under the next code with a line of its own.
            EXPECT_EQ(cloud_rows(*project, "SELECT d.dn_code || '|' || count(i.id) AS r FROM public.delivery_notes d "
                                           "LEFT JOIN public.delivery_note_items i ON i.dn_id = d.id GROUP BY d.id "
                                           "ORDER BY d.dn_code"),
                      json::array({{{"r", code + "|1"}}, {{"r", "PX-20270103-002|1"}}}));
            // The installation ends with both: its own renumbered note and the other one, brought
            // down from the cloud.
            EXPECT_EQ(notes.size(), 2u) << notes.dump(2);
        }
    }
}

}  // namespace
}  // namespace zarem
