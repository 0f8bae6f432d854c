// The document pull against a project of the double: the requests each role
// sends, in which order, and what the tables it returns hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/pull/documents.h"
#include "cloud/pull/documents_fields.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/pull_online_support.h"
#include "cloud/pull/quotes_fields.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using test_pull::kOldCursor;

// The resource of a REST path: "/rest/v1/sales_orders?…" gives "sales_orders".
std::string resource_of(const std::string& path) {
    // The prefix is assumed, not checked: callers pass paths below /rest/v1/. A path shorter than
    // these nine characters would make substr throw.
    const std::string head = "/rest/v1/";
    const auto end = path.find('?');
    // The length is counted from the end of the prefix. For the example above the question mark
    // stands at 21, so 21 - 9 = 12 characters are taken. Without a query the rest of the path is
    // taken.
    return path.substr(head.size(), end == std::string::npos ? std::string::npos : end - head.size());
}

// Order and repeats are kept, so comparing the result with a list checks the sequence of requests
// and not just which tables were read.
std::vector<std::string> resources_of(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(resource_of(p));
    return out;
}

// One of everything, on both sides of the business: a customer order with
// lines and one without, a purchase with its receipt, a delivery, a receipt
// and a supplier payment, a warranty ticket and a return to vendor.
struct Scenario {
    // The project assigns these ids during seeding. The tests compare against them instead of
    // fixed numbers, and 0 means not seeded yet.
    std::int64_t customer = 0, supplier = 0, sourcing = 0, order = 0, empty_order = 0;
    std::vector<std::int64_t> order_lines;
    std::int64_t po = 0, po_line = 0, grn = 0, dn = 0, dn_line = 0;
    std::int64_t ar_payment = 0, ap_payment = 0, so_allocation = 0, po_allocation = 0;
    std::int64_t warranty = 0, rtv = 0, warranty_line = 0, rtv_line = 0;
};

// Adds the document scenario and a short form of the pull to the general pull fixture. A test
// starts with ZAREM_PULL_START, then seeds, then pulls, and finally reads the tables and the
// logged paths.
class DocumentsPullOnline : public test_pull::PullOnline {
protected:
    // Call it after ZAREM_PULL_START, because it reads seeded.users[0]. Parents are added before
    // their children, since each child row carries the id its parent was given. Many values are
    // blank, padded or capitalised on purpose, so that the pull has defaults to fill and text to
    // fold.
    Scenario seed_scenario() {
        Scenario s;
        const std::string user = seeded.users[0].id;
        s.customer = add_rows("customers", json::array({{{"name", "Công ty Ánh Dương"}}}))[0];
        s.supplier = add_rows("suppliers", json::array({{{"name", "NCC Hòa Phát"}, {"default_vat_percent", 10}}}))[0];
        // A VAT of 150 %, as an older project may hold it: the server takes
        // no such value now, so it is written past the bound.
        sql("ALTER TABLE public.suppliers DROP CONSTRAINT default_vat_percent_in_range");
        // The trigger is off for this one update and on again afterwards. The dropped constraint
        // stays away, since PostgreSQL would refuse to add it back while the row holds 150.
        sql("ALTER TABLE public.suppliers DISABLE TRIGGER zarem_89_bounded_amounts");
        sql("UPDATE public.suppliers SET default_vat_percent = 150");
        sql("ALTER TABLE public.suppliers ENABLE TRIGGER zarem_89_bounded_amounts");
        // The blank unit, the empty quotes list and the absent quote id each have a default that
        // the Admin test looks for. The supplier fields and the cost are filled so that the Sales
        // test can see them disappear.
        s.sourcing = add_rows("sourcing_requests", json::array({{{"sku", "VT-1"},
                                                                 {"unit", "  "},
                                                                 {"status", "Priced"},
                                                                 {"supplier_id", s.supplier},
                                                                 {"supplier_name", "NCC Hòa Phát"},
                                                                 {"cost_price", 700},
                                                                 {"vendor_quote_ref", "BG-NCC-9"},
                                                                 {"vendor_quotes_json", ""},
                                                                 {"suggested_sell_price", 1000},
                                                                 {"floor_price", 900},
                                                                 {"requested_by_id", user}}}))[0];
        // SO-2 has neither customer nor lines. It shows that an order without lines is still
        // pulled and gets zero totals.
        const auto orders = add_rows("sales_orders", json::array({{{"so_code", "SO-1"}, {"customer_id", s.customer}},
                                                                 {{"so_code", "SO-2"}}}));
        s.order = orders[0];
        s.empty_order = orders[1];
        // Both lines carry all four quantities, and the sums 5.5, 3, 2 and 1.5 all differ. A total
        // that skipped a line or read a neighbouring column would therefore be noticed.
        s.order_lines = add_rows("sales_order_items",
                                 json::array({{{"so_id", s.order},
                                               {"sort_order", 1},
                                               {"unit", ""},
                                               {"ordered_qty", 3},
                                               {"reserved_qty", 2},
                                               {"delivered_qty", 1},
                                               {"invoiced_qty", 0.5},
                                               {"estimated_cost_price", 400}},
                                              {{"so_id", s.order},
                                               {"sort_order", 2},
                                               {"ordered_qty", 2.5},
                                               {"reserved_qty", 1},
                                               {"delivered_qty", 1},
                                               {"invoiced_qty", 1},
                                               {"estimated_cost_price", 300}}}));
        s.po = add_rows("purchase_orders", json::array({{{"po_code", "PO-1"}, {"supplier_id", s.supplier}}}))[0];
        s.po_line = add_rows("purchase_order_items", json::array({{{"po_id", s.po}, {"vat_percent", 8}, {"unit", " "}}}))[0];
        s.grn = add_rows("goods_receipts", json::array({{{"grn_code", "GRN-1"}, {"po_id", s.po}, {"lines_json", "  "}}}))[0];
        s.dn = add_rows("delivery_notes", json::array({{{"dn_code", "DN-1"}, {"so_id", s.order}, {"status", "draft"}}}))[0];
        // sku and item_name matter beyond the line itself: the pull also returns them in a lookup
        // keyed by the line's id.
        s.dn_line = add_rows("delivery_note_items", json::array({{{"dn_id", s.dn},
                                                                  {"so_item_id", s.order_lines[0]},
                                                                  {"sku", "VT-1"},
                                                                  {"item_name", "Bơm"},
                                                                  {"actual_unit_cost", 450},
                                                                  {"serial_numbers", ""}}}))[0];
        // In the first payment the plain columns say supplier and purchase while the ledger
        // columns say customer and sales order; the ledger must win. The second has no ledger
        // values, so its padded " AP " counts. The statuses "  " and "Voided " should read as
        // "posted" and "voided".
        const auto payments = add_rows(
            "payment_records",
            json::array({{{"direction", "ap"}, {"ledger_direction", "AR"}, {"ref_type", "po"}, {"ledger_ref_type", "SO"},
                          {"ref_id", s.order}, {"amount", 500}, {"status", "  "}},
                         {{"direction", " AP "}, {"ref_type", "po"}, {"ref_id", s.po}, {"amount", 700}, {"status", "Voided "}}}));
        s.ar_payment = payments[0];
        s.ap_payment = payments[1];
        // Both shares belong to the same customer receipt, one for the sales order and one for the
        // purchase order. Sales may keep the first alone, so the choice has to be made on the
        // share's own reference and not on its payment.
        const auto allocations = add_rows("payment_allocations",
                                          json::array({{{"payment_id", s.ar_payment}, {"ref_type", "so"}, {"ref_id", s.order}},
                                                       {{"payment_id", s.ar_payment}, {"ref_type", "po"}, {"ref_id", s.po}}}));
        s.so_allocation = allocations[0];
        s.po_allocation = allocations[1];
        // The first ticket has a padded workflow status and a supplier credit. The second is a
        // return to vendor with no status, which reads as "received".
        const auto tickets = add_rows("rma_tickets", json::array({{{"rma_code", "RMA-1"},
                                                                    {"ticket_type", "warranty_repair"},
                                                                    {"so_id", s.order},
                                                                    {"workflow_status", " Vendor_Sent "},
                                                                    {"supplier_id", s.supplier},
                                                                    {"supplier_name", "NCC Hòa Phát"},
                                                                    {"vendor_ap_credit_amount", 90},
                                                                    {"closure_outcome", "vendor_ap_credit"}},
                                                                   {{"rma_code", "RMA-2"},
                                                                    {"ticket_type", "rtv"},
                                                                    {"so_id", s.order},
                                                                    {"supplier_id", s.supplier}}}));
        s.warranty = tickets[0];
        s.rtv = tickets[1];
        const auto ticket_lines = add_rows("rma_ticket_items",
                                           json::array({{{"rma_id", s.warranty}, {"condition", ""}, {"dn_item_id", s.dn_line}},
                                                        {{"rma_id", s.rtv}, {"condition", "defective"}}}));
        s.warranty_line = ticket_lines[0];
        s.rtv_line = ticket_lines[1];
        // Must stay the last step: it empties the request log, so the paths read after a pull are
        // those of the pull and not of the seeding.
        clear_log();
        return s;
    }

    // Runs the pull with no local records to match against. A cursor asks for what changed after
    // it, nullopt for everything.
    Result<CloudDocumentTables> pull(UserRole role, const std::optional<std::string>& cursor) {
        return fetch_cloud_documents(session, role, {}, {}, {}, {}, cursor);
    }
};

// Takes the field list itself as a template argument, by reference, so it must be an object with
// static storage. The lambda is generic because entries of one list may differ in type; each just
// needs a key.
template <const auto& List>
std::vector<std::string> keys_of() {
    std::vector<std::string> out;
    for_each_entry(List, [&](const auto& p) { out.emplace_back(p.key); });
    return out;
}

// A key that is no column would read as its default on every row, silently.
TEST_F(DocumentsPullOnline, EveryKeyReadIsAColumnOfItsResource) {
    ZAREM_PULL_START(UserRole::Admin, json::object());
    struct Case {
        const char* resource;
        std::vector<std::string> keys;
    };
    // Quotes and their lines are described in three pieces: a head, one key on its own, and a
    // tail. They are joined here so that the check covers the complete set.
    auto quote_keys = keys_of<kQuoteHead>();
    quote_keys.push_back(kQuoteAnyKey);
    for (auto& k : keys_of<kQuoteTail>()) quote_keys.push_back(k);
    auto line_keys = keys_of<kQuoteItemHead>();
    line_keys.push_back(kQuoteItemAnyKey);
    for (auto& k : keys_of<kQuoteItemTail>()) line_keys.push_back(k);
    const std::vector<Case> cases{
        {"quotes", quote_keys},
        {"quote_items_safe", line_keys},
        {"goods_receipts", keys_of<kCloudGoodsReceiptRowPulled>()},
        {"payment_allocations", keys_of<kCloudPaymentAllocationRowPulled>()},
        {"rma_ticket_items", keys_of<kCloudRmaTicketItemRowPulled>()},
    };
    for (const auto& c : cases) {
        // The table name is passed as a parameter. information_schema.columns describes views as
        // well as tables, so one query serves each resource.
        auto columns = project.sql(
            "SELECT column_name AS name FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1",
            json::array({c.resource}));
        ASSERT_TRUE(columns) << c.resource << ": " << columns.error().full_text();
        std::vector<std::string> names;
        for (const auto& row : *columns) names.push_back(row["name"].get<std::string>());
        // An unknown table name gives no rows rather than an error. Without this check each key
        // would be reported as missing and hide the real cause.
        ASSERT_FALSE(names.empty()) << c.resource;
        for (const auto& key : c.keys)
            EXPECT_NE(std::find(names.begin(), names.end(), key), names.end()) << c.resource << " has no column " << key;
    }
    // The totals pin the size of both lists, so a key lost from a list is noticed too; the loop
    // above could not see that. Adding or removing a field means changing these numbers.
    EXPECT_EQ(quote_keys.size(), 28u);
    EXPECT_EQ(line_keys.size(), 18u);
}

// Seeds once and pulls twice, with and without a cursor. Both runs must give the same tables; they
// differ only in how the requests are filtered.
TEST_F(DocumentsPullOnline, AnAdminReadsEveryTableInOrder) {
    ZAREM_PULL_START(UserRole::Admin, json::object());
    const Scenario s = seed_scenario();
    struct Case {
        const char* name;
        std::optional<std::string> cursor;
        std::string order_lines_path;  // the sales-order line request
        std::string po_lines_path;
        std::string dn_lines_path;
    };
    // With a cursor the lines are requested by the ids of the parents just pulled, not by their
    // own time stamp, so a changed order arrives with its full set of lines. SO-2 is in the list
    // as well, since it is not yet known to have no lines. A full pull needs no such filter.
    const std::vector<Case> cases{
        {"incremental", std::string(kOldCursor),
         "/rest/v1/sales_order_items_safe?select=*&so_id=in.(" + std::to_string(s.order) + "," +
             std::to_string(s.empty_order) + ")&order=id.asc&limit=500",
         "/rest/v1/purchase_order_items?select=*&po_id=in.(" + std::to_string(s.po) +
             ")&order=id.asc&limit=500",
         "/rest/v1/delivery_note_items_safe?select=*&dn_id=in.(" + std::to_string(s.dn) +
             ")&order=id.asc&limit=500"},
        {"full", std::nullopt,
         "/rest/v1/sales_order_items_safe?select=*&order=id.asc&limit=500",
         "/rest/v1/purchase_order_items?select=*&order=id.asc&limit=500",
         "/rest/v1/delivery_note_items_safe?select=*&order=id.asc&limit=500"},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case; otherwise the second run's paths would follow the
        // first run's and the list would not match.
        clear_log();
        auto tables = pull(UserRole::Admin, c.cursor);
        ASSERT_TRUE(tables) << c.name << ": " << tables.error().full_text();
        const auto paths = rest_paths();
        // The order is part of the contract: a line request lists the ids of its parents, so the
        // parents have to be read first.
        EXPECT_EQ(resources_of(paths),
                  (std::vector<std::string>{"suppliers", "sourcing_requests_safe", "sales_orders", "sales_order_items_safe",
                                            "purchase_orders", "purchase_order_items", "goods_receipts", "delivery_notes",
                                            "delivery_note_items_safe", "payment_records", "payment_allocations",
                                            "rma_tickets_safe", "rma_ticket_items"}))
            << c.name;
        // Guards the fixed positions used below, the highest being 12.
        ASSERT_EQ(paths.size(), 13u) << c.name;
        EXPECT_EQ(paths[3], c.order_lines_path) << c.name;
        EXPECT_EQ(paths[5], c.po_lines_path) << c.name;
        EXPECT_EQ(paths[8], c.dn_lines_path) << c.name;
        // Ticket lines are not requested by the ids of their tickets, unlike the lines of the
        // other documents.
        EXPECT_TRUE(paths[12].starts_with("/rest/v1/rma_ticket_items?select=*&order=id.asc&"))
            << c.name << ": " << paths[12];
        // All positions except 3, 5 and 8, which are the lines fetched by parent. These ten carry
        // the time filter when there is a cursor and lack it in a full pull.
        for (std::size_t i : {0u, 1u, 2u, 4u, 6u, 7u, 9u, 10u, 11u, 12u})
            EXPECT_EQ(paths[i].find("updated_at=gt.") != std::string::npos, c.cursor.has_value()) << c.name << ": " << paths[i];

        const auto& t = *tables;
        ASSERT_EQ(t.suppliers.size(), 1u);
        EXPECT_EQ(t.suppliers[0].id, s.supplier);
        EXPECT_EQ(t.suppliers[0].cloud_id, s.supplier);
        // The stored 150 is brought down to 100 by the pull.
        EXPECT_EQ(t.suppliers[0].default_vat_percent, 100);
        ASSERT_EQ(t.sourcing_requests.size(), 1u);
        const auto& sr = t.sourcing_requests[0];
        EXPECT_EQ(sr.cloud_id, s.sourcing);
        EXPECT_EQ(sr.unit, "Cái");
        EXPECT_EQ(sr.status, SourcingStatus::Priced);
        EXPECT_EQ(sr.vendor_quotes_json, "[]");
        EXPECT_EQ(sr.quote_id, std::optional<std::int64_t>(0));
        EXPECT_EQ(sr.supplier_id, s.supplier);
        EXPECT_EQ(sr.cost_price, 700);
        // The requester is not looked up on the record but in a separate map keyed by the sourcing
        // request's id.
        EXPECT_EQ(t.sourcing_requesters.at(s.sourcing), seeded.users[0].id);
        ASSERT_EQ(t.purchase_orders.size(), 1u);
        ASSERT_EQ(t.purchase_orders[0].items.size(), 1u);
        EXPECT_EQ(t.purchase_orders[0].items[0].unit, "Cái");
        EXPECT_EQ(t.purchase_orders[0].items[0].vat_percent, 8);
        ASSERT_EQ(t.goods_receipts.size(), 1u);
        EXPECT_EQ(t.goods_receipts[0].lines_json, "[]");
        EXPECT_EQ(t.goods_receipts[0].po_id, s.po);
        ASSERT_EQ(t.delivery_notes.size(), 1u);
        EXPECT_EQ(t.delivery_notes[0].note.status, "pending_dispatch");
        ASSERT_EQ(t.delivery_notes[0].items.size(), 1u);
        EXPECT_EQ(t.delivery_notes[0].items[0].actual_unit_cost, 450);
        EXPECT_EQ(t.delivery_notes[0].items[0].serial_numbers, "[]");
        // Keyed by the delivery line's id, the entry holds the sku, the item name and the note the
        // line belongs to.
        EXPECT_EQ(t.delivery_note_item_refs.at(s.dn_line), (CloudDeliveryNoteItemRef{"VT-1", "Bơm", s.dn}));
        ASSERT_EQ(t.payment_records.size(), 2u);
        // The ledger's "AR" and "SO" won over the plain "ap" and "po" of the same row, and the
        // blank status became "posted".
        EXPECT_EQ(t.payment_records[0].direction, "ar");
        EXPECT_EQ(t.payment_records[0].ref_type, "so");
        EXPECT_EQ(t.payment_records[0].status, "posted");
        EXPECT_EQ(t.payment_records[1].direction, "ap");
        EXPECT_EQ(t.payment_records[1].status, "voided");
        EXPECT_EQ(t.payment_allocations.size(), 2u);
        ASSERT_EQ(t.rma_tickets.size(), 2u);
        EXPECT_EQ(t.rma_tickets[0].status, "vendor_sent");
        EXPECT_EQ(t.rma_tickets[0].supplier_id, s.supplier);
        EXPECT_EQ(t.rma_tickets[0].vendor_ap_credit_amount, 90);
        // RMA-2 was added without a workflow status, so this is the default.
        EXPECT_EQ(t.rma_tickets[1].status, "received");
        ASSERT_EQ(t.rma_ticket_items.size(), 2u);
        EXPECT_EQ(t.rma_ticket_items[0].condition, "good");
        EXPECT_EQ(t.rma_ticket_items[1].condition, "defective");
    }
}

TEST_F(DocumentsPullOnline, SalesOrderTotalsOverItsLines) {
    ZAREM_PULL_START(UserRole::Manager, json::object());
    const Scenario s = seed_scenario();
    auto tables = pull(UserRole::Manager, std::string(kOldCursor));
    ASSERT_TRUE(tables) << tables.error().full_text();
    ASSERT_EQ(tables->sales_orders.size(), 2u);
    const auto& order = tables->sales_orders[0];
    EXPECT_EQ(order.order.id, s.order);
    EXPECT_EQ(order.order.cloud_id, s.order);
    EXPECT_EQ(order.order.customer_id, s.customer);
    ASSERT_EQ(order.items.size(), 2u);
    EXPECT_EQ(order.items[0].id, s.order_lines[0]);
    EXPECT_EQ(order.items[0].unit, "Cái");
    EXPECT_EQ(order.items[0].estimated_cost_price, 400);
    // Summed over the two lines: 3 + 2.5 ordered, 2 + 1 reserved, 1 + 1 delivered and 0.5 + 1
    // invoiced.
    EXPECT_DOUBLE_EQ(order.order.tot_ord, 5.5);
    EXPECT_DOUBLE_EQ(order.order.tot_res, 3.0);
    EXPECT_DOUBLE_EQ(order.order.tot_del, 2.0);
    EXPECT_DOUBLE_EQ(order.order.tot_inv, 1.5);
    const auto& empty = tables->sales_orders[1];
    // The order without lines keeps its place in the result, with an empty list and zero totals.
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.order.tot_ord + empty.order.tot_res + empty.order.tot_del + empty.order.tot_inv, 0.0);
    EXPECT_TRUE(empty.order.created_by_id.empty());
}

TEST_F(DocumentsPullOnline, ASalesUserNeverAsksForTheSupplierSide) {
    ZAREM_PULL_START(UserRole::Sales, json::object());
    const Scenario s = seed_scenario();
    // The local id 4 and the cloud id are set apart, so the test can tell which of them the name
    // lookup uses.
    Customer known;
    known.id = 4;
    known.cloud_id = s.customer;
    known.name = "Công ty Ánh Dương";
    const std::vector<Customer> customers{known};
    // Calls the fetch directly because pull passes an empty customer list, and this test needs one
    // known customer.
    auto tables = fetch_cloud_documents(session, UserRole::Sales, customers, {}, {}, {}, std::string(kOldCursor));
    ASSERT_TRUE(tables) << tables.error().full_text();
    // Nine requests instead of the Admin's thirteen: suppliers, purchase orders, their lines and
    // goods receipts are not even asked for. Leaving the tables empty after reading them would not
    // satisfy this check.
    EXPECT_EQ(resources_of(rest_paths()),
              (std::vector<std::string>{"sourcing_requests_safe", "sales_orders", "sales_order_items_safe", "delivery_notes",
                                        "delivery_note_items_safe", "payment_records", "payment_allocations",
                                        "rma_tickets_safe", "rma_ticket_items"}));
    const auto& t = *tables;
    EXPECT_TRUE(t.suppliers.empty());
    EXPECT_TRUE(t.purchase_orders.empty());
    EXPECT_TRUE(t.goods_receipts.empty());
    EXPECT_TRUE(t.customer_ids_by_name.empty());
    // The name is found under the local id, not under the cloud id.
    EXPECT_EQ(t.customer_names.at(4), "Công ty Ánh Dương");

    ASSERT_EQ(t.sourcing_requests.size(), 1u);
    const auto& sr = t.sourcing_requests[0];
    EXPECT_FALSE(sr.supplier_id);
    EXPECT_EQ(sr.supplier_name, "");
    EXPECT_EQ(sr.vendor_quote_ref, "");
    EXPECT_EQ(sr.vendor_quotes_json, "[]");
    EXPECT_EQ(sr.cost_price, 0);
    EXPECT_EQ(sr.suggested_sell_price, 1000);
    EXPECT_EQ(sr.floor_price, 900);

    ASSERT_EQ(t.sales_orders.size(), 2u);
    // The seeded costs were 400 and 300, so a zero here means they were withheld.
    for (const auto& line : t.sales_orders[0].items) EXPECT_EQ(line.estimated_cost_price, 0);
    ASSERT_EQ(t.delivery_notes.size(), 1u);
    ASSERT_EQ(t.delivery_notes[0].items.size(), 1u);
    EXPECT_EQ(t.delivery_notes[0].items[0].actual_unit_cost, 0);

    ASSERT_EQ(t.payment_records.size(), 1u);
    EXPECT_EQ(t.payment_records[0].id, s.ar_payment);
    ASSERT_EQ(t.payment_allocations.size(), 1u) << "the purchase-order share of a receipt stays on the server";
    EXPECT_EQ(t.payment_allocations[0].id, s.so_allocation);

    ASSERT_EQ(t.rma_tickets.size(), 1u);
    // The warranty ticket survives without its supplier, and its closure "vendor_ap_credit" is
    // emptied because it would tell of the supplier's credit.
    const auto& ticket = t.rma_tickets[0];
    EXPECT_EQ(ticket.id, s.warranty);
    EXPECT_FALSE(ticket.supplier_id);
    EXPECT_FALSE(ticket.vendor_supplier_id);
    EXPECT_EQ(ticket.supplier_name, "");
    EXPECT_EQ(ticket.vendor_ap_credit_amount, 0);
    EXPECT_EQ(ticket.closure_outcome, "");
    // The server hands Sales only the lines of the tickets it may see.
    ASSERT_EQ(t.rma_ticket_items.size(), 1u);
    EXPECT_EQ(t.rma_ticket_items[0].id, s.warranty_line);
}

// A project whose rules hand a Sales user more than it may hold: the pull
// itself keeps the user to the customer side, and keeps the ticket lines
// whatever their ticket.
TEST_F(DocumentsPullOnline, ASalesUserKeepsOnlyTheCustomerSideOfWhatALooserServerSends) {
    ZAREM_PULL_START(UserRole::Sales, json::object());
    // Makes the double answer one resource with status 200 and a chosen body, despite the hook's
    // name. Matching is by prefix, yet "sales_orders" does not catch "sales_order_items_safe",
    // because the two part after "sales_order". A failed ASSERT inside the lambda leaves the
    // lambda only, not the test.
    const auto reply = [&](const char* resource, const char* body) {
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", std::string("/rest/v1/") + resource}}},
                                      {"status", 200},
                                      {"body", body}}));
    };
    reply("sourcing_requests_safe",
          R"([{"id":31,"supplier_id":8,"supplier_name":"NCC","cost_price":700,"vendor_quote_ref":"R-9",)"
          R"("vendor_quotes_json":"[{\"unit_cost\":700}]","suggested_sell_price":1000,"requested_by_id":" u-1 "}])");
    reply("sales_orders", R"([{"id":41,"so_code":"SO-1"}])");
    // The second line names order 99, which is not among the orders sent; its quantity of 7 must
    // not reach any total.
    reply("sales_order_items_safe", R"([{"id":51,"so_id":41,"estimated_cost_price":400,"ordered_qty":2},)"
                                    R"({"id":52,"so_id":99,"ordered_qty":7}])");
    // The status is empty, so the padded dispatch state " Invoiced " has to supply it.
    reply("delivery_notes", R"([{"id":61,"dn_code":"DN-1","so_id":41,"status":"","dispatch_state":" Invoiced "}])");
    reply("delivery_note_items_safe", R"([{"id":71,"dn_id":61,"sku":"VT-1","item_name":"Bơm","actual_unit_cost":450}])");
    // Payment 81 is kept because its ledger says AR, 82 is a supplier payment once trimmed and
    // goes, and 83 is a customer refund despite its mixed case and stays.
    reply("payment_records", R"([{"id":81,"direction":"ap","ledger_direction":"AR"},{"id":82,"direction":" AP "},)"
                             R"({"id":83,"direction":"Ar_Refund","status":"Voided "}])");
    reply("payment_allocations", R"([{"id":91,"payment_id":81,"ref_type":" SO "},{"id":92,"payment_id":81,"ref_type":"po"}])");
    reply("rma_tickets_safe", R"([{"id":101,"rma_code":"RMA-1","ticket_type":"warranty_repair","supplier_id":8,)"
                              R"("vendor_supplier_id":8,"supplier_name":"NCC","vendor_sent_date":"2025-03-01",)"
                              R"("vendor_tracking_note":"VN1","vendor_ap_credit_amount":90,"closure_outcome":"vendor_ap_credit"},)"
                              R"({"id":102,"rma_code":"RMA-2","ticket_type":"RTV"}])");
    reply("rma_ticket_items", R"([{"id":111,"rma_id":101},{"id":112,"rma_id":102,"condition":"defective"}])");

    auto tables = pull(UserRole::Sales, std::string(kOldCursor));
    ASSERT_TRUE(tables) << tables.error().full_text();
    const auto& t = *tables;
    ASSERT_EQ(t.sourcing_requests.size(), 1u);
    EXPECT_FALSE(t.sourcing_requests[0].supplier_id);
    EXPECT_EQ(t.sourcing_requests[0].supplier_name, "");
    EXPECT_EQ(t.sourcing_requests[0].vendor_quote_ref, "");
    EXPECT_EQ(t.sourcing_requests[0].vendor_quotes_json, "[]");
    EXPECT_EQ(t.sourcing_requests[0].cost_price, 0);
    EXPECT_EQ(t.sourcing_requests[0].suggested_sell_price, 1000);
    // The requester's id arrives as " u-1 " and is trimmed.
    EXPECT_EQ(t.sourcing_requesters.at(31), "u-1");

    ASSERT_EQ(t.sales_orders.size(), 1u);
    ASSERT_EQ(t.sales_orders[0].items.size(), 1u) << "a line of an order not pulled is dropped";
    EXPECT_EQ(t.sales_orders[0].items[0].estimated_cost_price, 0);
    // Only the line of order 41 counts: 2, not 2 + 7.
    EXPECT_DOUBLE_EQ(t.sales_orders[0].order.tot_ord, 2.0);

    ASSERT_EQ(t.delivery_notes.size(), 1u);
    EXPECT_EQ(t.delivery_notes[0].note.status, "invoiced");
    ASSERT_EQ(t.delivery_notes[0].items.size(), 1u);
    EXPECT_EQ(t.delivery_notes[0].items[0].actual_unit_cost, 0);
    EXPECT_EQ(t.delivery_note_item_refs.at(71), (CloudDeliveryNoteItemRef{"VT-1", "Bơm", 61}));

    ASSERT_EQ(t.payment_records.size(), 2u);
    // Payment 82 was dropped from the middle, so 83 moves up to the second place.
    EXPECT_EQ(t.payment_records[0].id, 81);
    EXPECT_EQ(t.payment_records[0].direction, "ar");
    EXPECT_EQ(t.payment_records[1].id, 83);
    EXPECT_EQ(t.payment_records[1].direction, "ar_refund");
    EXPECT_EQ(t.payment_records[1].status, "voided");
    ASSERT_EQ(t.payment_allocations.size(), 1u);
    EXPECT_EQ(t.payment_allocations[0].id, 91);

    ASSERT_EQ(t.rma_tickets.size(), 1u);
    const auto& ticket = t.rma_tickets[0];
    EXPECT_EQ(ticket.id, 101);
    EXPECT_FALSE(ticket.supplier_id);
    EXPECT_FALSE(ticket.vendor_supplier_id);
    EXPECT_EQ(ticket.supplier_name, "");
    EXPECT_EQ(ticket.vendor_sent_date, "");
    EXPECT_EQ(ticket.vendor_tracking_note, "");
    EXPECT_EQ(ticket.vendor_ap_credit_amount, 0);
    EXPECT_EQ(ticket.closure_outcome, "");
    ASSERT_EQ(t.rma_ticket_items.size(), 2u) << "the lines of a return to vendor stay";
    EXPECT_EQ(t.rma_ticket_items[0].condition, "good");
    EXPECT_EQ(t.rma_ticket_items[1].rma_id, 102);

    // The looser replies do not change what is asked: the same nine resources in the same order.
    EXPECT_EQ(resources_of(rest_paths()),
              (std::vector<std::string>{"sourcing_requests_safe", "sales_orders", "sales_order_items_safe", "delivery_notes",
                                        "delivery_note_items_safe", "payment_records", "payment_allocations",
                                        "rma_tickets_safe", "rma_ticket_items"}));
}

TEST_F(DocumentsPullOnline, AFailingTableEndsThePullWithItsErrorAlone) {
    ZAREM_PULL_START(UserRole::Admin, json::object());
    seed_scenario();
    // Here the body is a JSON object with a message, and only the allocations request is made to
    // fail; the tables before it are read normally.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/payment_allocations"}}},
                                  {"status", 500},
                                  {"body", {{"message", "hỏng"}}}}));
    auto tables = pull(UserRole::Admin, std::string(kOldCursor));
    ASSERT_FALSE(tables);
    // Only the beginning is compared, since details of the server's reply may follow. It must name
    // the table and the status.
    EXPECT_TRUE(tables.error().message.starts_with(
        "Không thể tải phân bổ thanh toán (payment_allocations) từ Cloud (HTTP 500)"))
        << tables.error().message;
    const auto resources = resources_of(rest_paths());
    // back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(resources.empty());
    EXPECT_EQ(resources.back(), "payment_allocations") << "no later table is asked for";
    // One request means that the failing table was not tried a second time.
    EXPECT_EQ(std::count(resources.begin(), resources.end(), "payment_allocations"), 1);
}

TEST_F(DocumentsPullOnline, AGoodsReceiptWithoutPurchaseOrderFailsThePull) {
    ZAREM_PULL_START(UserRole::Admin, json::object());
    // The reply is valid JSON with status 200, but the receipt has no po_id. That field is
    // required and gets no default, unlike the blank lines_json elsewhere.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/goods_receipts"}}},
                                  {"status", 200},
                                  {"body", R"([{"id":1,"grn_code":"GRN-1"}])"}}));
    auto tables = pull(UserRole::Admin, std::string(kOldCursor));
    ASSERT_FALSE(tables);
    // The message stays general and shows status 200, because the request itself succeeded. The
    // name of the field is found in the cause.
    EXPECT_EQ(tables.error().message, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)");
    EXPECT_NE(tables.error().cause.find("po_id"), std::string::npos) << tables.error().cause;
    EXPECT_EQ(resources_of(rest_paths()).back(), "goods_receipts");
}

TEST_F(DocumentsPullOnline, ALineChangedAloneIsPulledByTheNextRun) {
    ZAREM_PULL_START(UserRole::Admin, json::object());
    const Scenario s = seed_scenario();
    auto first = pull(UserRole::Admin, std::string(kOldCursor));
    ASSERT_TRUE(first) << first.error().full_text();
    // The run's cursor: the latest stamp of everything it pulled.
    std::string cursor;
    // Orders, purchases and delivery notes contribute the stamp of their header; the stamps of
    // their lines are not read. Ticket lines contribute their own, since they are pulled
    // independently of their tickets.
    for (const auto& x : first->suppliers) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->sourcing_requests) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->sales_orders) replace_with_nonempty_text(cursor, x.order.updated_at);
    for (const auto& x : first->purchase_orders) replace_with_nonempty_text(cursor, x.order.updated_at);
    for (const auto& x : first->goods_receipts) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->delivery_notes) replace_with_nonempty_text(cursor, x.note.updated_at);
    for (const auto& x : first->payment_records) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->payment_allocations) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->rma_tickets) replace_with_nonempty_text(cursor, x.updated_at);
    for (const auto& x : first->rma_ticket_items) replace_with_nonempty_text(cursor, x.updated_at);
    ASSERT_FALSE(cursor.empty());
    {
        // The time filter asks for stamps greater than the cursor, so rows stamped exactly with it
        // do not come back. This gives the cases below a quiet starting point.
        auto quiet = pull(UserRole::Admin, cursor);
        ASSERT_TRUE(quiet) << quiet.error().full_text();
        EXPECT_TRUE(quiet->sales_orders.empty() && quiet->purchase_orders.empty() && quiet->delivery_notes.empty() &&
                    quiet->rma_ticket_items.empty())
            << "nothing changed since the cursor";
    }

    // Each case changes one line and nothing else. For the first three, the line request is built
    // from the parents just pulled, so the change can only arrive if updating the line also moves
    // its parent's stamp. The ticket line is found by its own stamp.
    struct Case {
        const char* name;
        const char* table;
        std::int64_t line;
        // The changed line's name as the next pull returns it; empty when absent.
        std::string (*pulled)(const CloudDocumentTables&);
    };
    const Case cases[] = {
        {"sales-order line", "sales_order_items", s.order_lines[1],
         [](const CloudDocumentTables& t) {
             // Both lines are expected although one was changed: the order comes back with its
             // full set. The size checks also protect the index, and a mismatch gives an empty
             // name that fails the comparison.
             return t.sales_orders.size() == 1 && t.sales_orders[0].items.size() == 2 ? t.sales_orders[0].items[1].item_name
                                                                                      : std::string();
         }},
        {"purchase-order line", "purchase_order_items", s.po_line,
         [](const CloudDocumentTables& t) {
             return t.purchase_orders.size() == 1 && t.purchase_orders[0].items.size() == 1
                        ? t.purchase_orders[0].items[0].item_name
                        : std::string();
         }},
        {"delivery-note line", "delivery_note_items", s.dn_line,
         [](const CloudDocumentTables& t) {
             return t.delivery_notes.size() == 1 && t.delivery_notes[0].items.size() == 1
                        ? t.delivery_notes[0].items[0].item_name
                        : std::string();
         }},
        {"RMA line", "rma_ticket_items", s.rtv_line,
         [](const CloudDocumentTables& t) {
             // Ticket lines come one by one, so only the changed line is expected and not its
             // ticket's other lines.
             return t.rma_ticket_items.size() == 1 ? t.rma_ticket_items[0].item_name : std::string();
         }},
    };
    for (const auto& c : cases) {
        // The name differs from case to case, so text left over from an earlier update cannot pass
        // for the new one.
        const std::string name = std::string("Đã sửa ") + c.name;
        // The table name comes from the fixed list above and is joined into the text, because SQL
        // takes no parameter there; the name and the id are passed as parameters.
        sql(std::string("UPDATE public.") + c.table + " SET item_name = $1 WHERE id = $2", json::array({name, c.line}));
        auto next = pull(UserRole::Admin, cursor);
        ASSERT_TRUE(next) << c.name << ": " << next.error().full_text();
        EXPECT_EQ(c.pulled(*next), name) << c.name;
        // The next case starts from this run's cursor.
        for (const auto& x : next->sales_orders) replace_with_nonempty_text(cursor, x.order.updated_at);
        // Only the tables that the cases can touch are read here; suppliers, sourcing requests,
        // receipts and payments are left out.
        for (const auto& x : next->purchase_orders) replace_with_nonempty_text(cursor, x.order.updated_at);
        for (const auto& x : next->delivery_notes) replace_with_nonempty_text(cursor, x.note.updated_at);
        for (const auto& x : next->rma_tickets) replace_with_nonempty_text(cursor, x.updated_at);
        for (const auto& x : next->rma_ticket_items) replace_with_nonempty_text(cursor, x.updated_at);
    }
}

}  // namespace
}  // namespace zarem::cloud
