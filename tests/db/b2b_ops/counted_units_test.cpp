// Every operation that takes a quantity holds the counted-unit rule itself:
// "4,5 Cái" is refused with "…phải là số nguyên với đơn vị "Cái"" and
// writes nothing, whatever form, cell, import or peer the number came from;
// "4,5 m" is taken.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/delivery_notes.h"
#include "db/b2b_ops/direct_sales_order.h"
#include "db/b2b_ops/dispatch_request.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/purchase_order_changes.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/b2b_ops/stock_movements.h"
#include "db/catalog_writes.h"
#include "models/online_access.h"
#include "procure_fixture.h"
#include "zarem_source_dir.h"

namespace zarem::b2b {
namespace {

using test_support::kAdmin;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;

// The part of the refusal that is the same for any unit. The quoted unit follows it and is checked
// separately.
constexpr const char* kWholeRefusal = "phải là số nguyên với đơn vị";

// One document of each kind with a line in a counted unit ("Cái") and one
// in a unit that takes fractions ("m").
class CountedUnitsTest : public ProcureTest {
protected:
    // Holds the ids of two matching rows, one per kind of unit, so a case can pick its row from
    // the same flag that picks its unit.
    struct Pair {
        std::int64_t counted = 0, fractional = 0;
        std::int64_t of(bool counted_unit) const { return counted_unit ? counted : fractional; }
    };
    Pair item, so_line, po_line, draft_po_line, quote_line;
    std::int64_t supplier = 0, so = 0, po = 0, draft_po = 0, quote = 0;

    // Items and supplier come first because the order, purchase and quotation lines store their
    // ids. The rows are written directly, so the operations under test play no part in preparing
    // their own input.
    void SetUp() override {
        item = {add_catalog_item("CB-10", "Cầu dao", 100), add_catalog_item("CAP-2", "Cáp điện", 100)};
        // add_catalog_item takes no unit, so the cable's is set afterwards. CB-10 keeps the column
        // default, which has to be "Cái" for the refusals expected below.
        exec("UPDATE catalog_items SET unit = 'm' WHERE sku = 'CAP-2'");
        supplier = add_supplier("NCC Ánh Dương");
        OrderRow o;
        o.so_code = "SO-U-1";
        so = add_order(o);
        // Ten are ordered and ten reserved on each line. The delivery note and the dispatch
        // request both draw on these lines, and their accepted runs together ask for 4 + 4 = 8 Cái
        // and 4.5 + 4.5 = 9 m, which stays within ten.
        for (bool counted : {true, false}) {
            LineRow l;
            l.catalog_item_id = item.of(counted);
            l.sku = counted ? "CB-10" : "CAP-2";
            l.item_name = counted ? "Cầu dao" : "Cáp điện";
            l.ordered_qty = 10;
            l.reserved_qty = 10;
            l.unit_price = 1000;
            l.net_unit_price = 1000;
            l.line_total = 10000;
            (counted ? so_line.counted : so_line.fractional) = add_line(so, l);
        }
        // LineRow has no unit, so the cable's order line is corrected by SKU once it exists.
        // Without this, the 4.5 m cases would run against the column's default unit.
        exec("UPDATE sales_order_items SET unit = 'm' WHERE sku = 'CAP-2'");
        PurchaseOrderRow p;
        p.supplier_id = supplier;
        po = add_po(p);
        // The same row struct is used twice: first with its default status for the order that
        // receives goods, then as a draft for the case that changes an order's lines.
        p.status = "draft";
        draft_po = add_po(p);
        // Each pass writes the same line to both purchase orders. Ten are ordered, so the goods
        // receipt's 4 Cái and 4.5 m fit within their lines.
        for (bool counted : {true, false}) {
            PurchaseLineRow l;
            l.catalog_item_id = item.of(counted);
            l.sku = counted ? "CB-10" : "CAP-2";
            l.item_name = counted ? "Cầu dao" : "Cáp điện";
            l.ordered_qty = 10;
            l.unit_cost = 500;
            l.line_total = 5000;
            (counted ? po_line.counted : po_line.fractional) = add_po_line(po, l);
            (counted ? draft_po_line.counted : draft_po_line.fractional) = add_po_line(draft_po, l);
        }
        // Matches by SKU only, so it sets the unit on the cable line of both purchase orders.
        exec("UPDATE purchase_order_items SET unit = 'm' WHERE sku = 'CAP-2'");
        quote = insert("INSERT INTO quotes (quote_code, version, status, issue_date, discount_type) "
                       "VALUES ('BG-U-1', 1, 'sent', '2025-03-01', 'amount')");
        // Here the unit is written with the row, so no later update is needed. Both lines have 10
        // at 1000, hence a line total of 10000.
        for (bool counted : {true, false})
            (counted ? quote_line.counted : quote_line.fractional) = insert(
                "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, quantity, "
                "unit_price, cost_price, line_total, vat_percent, sourcing_status) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 10, 1000, 500, 10000, 10, 'ready')",
                quote, counted ? 1 : 2, item.of(counted), counted ? "CB-10" : "CAP-2",
                counted ? "Cầu dao" : "Cáp điện", counted ? "Cái" : "m");
    }
    static std::string unit_of(bool counted) { return counted ? "Cái" : "m"; }
};

// What an operation answered, as one status.
template <class T>
Status status_of(const Result<T>& r) {
    // Drops the value and keeps the error, so operations with different result types fit the
    // single signature of Run. An empty Status means success.
    if (r) return {};
    return std::unexpected(r.error());
}

// Each operation gets the same three calls: 4.5 of a counted unit, 4 of a counted unit and 4.5 m.
// All cases share one database and run in order, so what an accepted call writes is there for the
// cases after it. An operation that newly takes a quantity needs a case here.
TEST_F(CountedUnitsTest, EveryOperationTakingAQuantityRefusesAFractionOfACountedUnit) {
    using Run = std::function<Status(bool counted, double qty)>;
    struct Case {
        const char* name;
        Run run;
    };
    const std::vector<Case> cases = {
        {"a new item's opening stock",
         [&](bool counted, double qty) {
             // The quantity goes in as the opening stock. The name depends on the unit, so the two
             // accepted saves make two differently named items.
             CatalogItem c;
             c.name = counted ? "Aptomat mới" : "Dây mới";
             c.unit = unit_of(counted);
             c.stock_qty = qty;
             return status_of(db::save_catalog_item(shared, kAdmin, OnlineAccess{}, c, std::nullopt));
         }},
        {"a quotation's line",
         [&](bool counted, double qty) {
             SaveQuoteInput in;
             // A separate code for each unit lets both accepted saves make a quotation of their
             // own.
             in.header.quote_code = counted ? "BG-N-1" : "BG-N-2";
             in.header.issue_date = "2025-03-01";
             in.header.created_by_id = kAdmin.user_id;
             // The line is described in words and is given no catalog item here, so its unit is
             // the one set on the line.
             QuoteItem l;
             l.item_name = "Cầu dao";
             l.unit = unit_of(counted);
             l.quantity = qty;
             l.unit_price = 1000;
             in.lines = {l};
             in.target = QuoteStatus::Draft;
             return status_of(save_quote_with_price_check(shared, kAdmin, in));
         }},
        {"the conversion to an order",
         [&](bool counted, double qty) {
             // Only a line id and a quantity are passed. The unit named in the refusal therefore
             // has to come from what is stored, not from the caller. The two accepted runs convert
             // the same quotation in two steps, one line each.
             QuoteConversionRequest r;
             r.quote_id = quote;
             r.lines = {{quote_line.of(counted), qty}};
             return status_of(convert_quote_to_sales_order(shared, kAdmin, r));
         }},
        {"a direct order",
         [&](bool counted, double qty) {
             // As with the quotation, item and unit are given on the line itself, and no customer
             // is set on the order.
             DirectSalesOrderRequest r;
             DirectSalesOrderLine l;
             l.item_name = "Cầu dao";
             l.unit = unit_of(counted);
             l.quantity = qty;
             l.unit_price = 1000;
             l.cost_price = 500;
             r.lines = {l};
             return status_of(create_direct_sales_order(shared, kAdmin, r));
         }},
        {"a stock purchase order",
         [&](bool counted, double qty) {
             // The two runs share the item name and differ in catalog item and unit, so the name
             // cannot decide the outcome.
             NewPurchaseOrder o;
             o.supplier_id = supplier;
             NewPurchaseOrderLine l;
             l.catalog_item_id = item.of(counted);
             l.item_name = "Vật tư";
             l.unit = unit_of(counted);
             l.ordered_qty = qty;
             l.unit_cost = 500;
             o.lines = {l};
             return status_of(create_standalone_purchase_order(shared, kPurchasing, o));
         }},
        {"a purchase order's lines",
         [&](bool counted, double qty) {
             // Works on the draft order and leaves the other one untouched for the goods receipt
             // that comes next.
             NewPurchaseOrderLine l;
             l.catalog_item_id = item.of(counted);
             l.item_name = "Vật tư";
             l.unit = unit_of(counted);
             l.ordered_qty = qty;
             l.unit_cost = 500;
             return status_of(update_purchase_order_lines(shared, kPurchasing, draft_po, {l}));
         }},
        {"a goods receipt",
         [&](bool counted, double qty) {
             // Names the purchase line by id and gives no unit, so the rule has to use the stored
             // one. This is why the cable's purchase lines are set to "m" in SetUp.
             GoodsReceiptRequest r;
             r.po_id = po;
             r.lines = {{po_line.of(counted), qty, 0, 0}};
             return status_of(receive_purchase_order_goods(shared, kPurchasing, r, 0, ""));
         }},
        {"a manual stock-in",
         [&](bool counted, double qty) -> Status {
             // The movement function works inside a transaction that its caller opens and commits.
             // ZTRY returns an error from the lambda at once, so a refused quantity never reaches
             // the commit. The lambda's return type is spelled out so that these early returns and
             // the commit's result agree.
             auto db = ZTRY(db::lock_database(shared));
             auto tx = ZTRY(db::Transaction::immediate(*db));
             StockMovementInput in;
             in.catalog_item_id = item.of(counted);
             in.kind = MovementKind::In;
             in.qty = qty;
             ZTRY(record_stock_movement_in_tx(*db, kAdmin, in));
             return tx.commit();
         }},
        {"a delivery note",
         [&](bool counted, double qty) {
             // Passes an order line id without a unit, so the refusal depends on the unit stored
             // on the order line.
             DeliveryNoteInput in;
             in.so_id = so;
             in.lines = {{so_line.of(counted), qty, {}}};
             return status_of(create_delivery_note_from_sales_order_locked(shared, kAdmin, in, true));
         }},
        {"a dispatch request",
         [&](bool counted, double qty) {
             // Asks for more of the order lines the delivery note has just used, which is why
             // SetUp orders ten of each.
             PendingDispatchRequest r;
             r.so_id = so;
             r.lines = {{so_line.of(counted), qty, {}}};
             return status_of(request_pending_dispatch_dn(shared, kAdmin, nullptr, r));
         }},
        {"a commercial return",
         [&](bool counted, double qty) {
             // Unlike the two cases before it, a return line gives its own item, name and unit and
             // does not refer to an order line by id.
             NewSalesReturn r;
             r.so_id = so;
             NewSalesReturnLine l;
             l.catalog_item_id = item.of(counted);
             l.item_name = counted ? "Cầu dao" : "Cáp điện";
             l.unit = unit_of(counted);
             l.qty = qty;
             l.unit_refund_price = 1000;
             r.lines = {l};
             return status_of(create_sales_return_ticket(shared, kAdmin, r));
         }},
        {"a standalone sourcing request",
         [&](bool counted, double qty) {
             // Runs as a sales user and takes its unit from the line; no catalog item is given.
             StandaloneSourcingLine l;
             l.item_name = "Cầu dao";
             l.unit = unit_of(counted);
             l.requested_qty = qty;
             return status_of(create_standalone_sourcing_requests(shared, kSales, {l}));
         }},
        // Last: a count moves the stock the rows above deliver from.
        {"a warranty claim",
         [&](bool counted, double qty) {
             // The ticket carries a catalog item and a quantity but no unit, so the refusal has to
             // find the unit through the item.
             NewRmaTicket r;
             r.catalog_item_id = item.of(counted);
             r.ticket_type = "warranty_repair";
             r.qty = qty;
             return status_of(create_rma_ticket(shared, kAdmin, r));
         }},
        {"a stocktake workbook's count",
         [&](bool counted, double qty) -> Status {
             auto db = ZTRY(db::lock_database(shared));
             auto tx = ZTRY(db::Transaction::immediate(*db));
             imports::StocktakeEntry row;
             row.sku = counted ? "CB-10" : "CAP-2";
             // A count replaces the stock figure instead of adding to it. Adding 50 keeps the
             // fraction, giving 54.5 or 54, and keeps the count well above the ten held on each
             // order line.
             row.counted_qty = qty + 50;
             ZTRY(apply_stocktake_in_tx(*db, kAdmin, {row}, "kiem-ke.xlsx"));
             return tx.commit();
         }},
    };
    // The refused call comes first in each round, so the snapshot comparison is not mixed up with
    // what the accepted calls write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the accepted calls of earlier cases have already
        // changed the tables.
        const std::string before = full_snapshot();
        const Status refused = c.run(true, 4.5);
        // Must be an ASSERT: the lines below read refused.error(), which exists only if the call
        // failed. It ends the whole test, so later cases do not run.
        ASSERT_FALSE(refused) << "4,5 Cái was taken";
        EXPECT_NE(refused.error().message.find(kWholeRefusal), std::string::npos) << refused.error().message;
        // The quotes are part of the search, so the message has to show the unit as a quoted name.
        EXPECT_NE(refused.error().message.find("\"Cái\""), std::string::npos) << refused.error().message;
        EXPECT_EQ(full_snapshot(), before) << "a refusal wrote";
        // The same request with a whole number must pass. This shows that the refusal came from
        // the fraction and not from some other fault in the request.
        const Status whole = c.run(true, 4);
        EXPECT_TRUE(whole) << "4 Cái: " << whole.error().message;
        // The same fraction in metres must pass, which shows that the rule depends on the unit.
        // The text after << is evaluated only on failure, so error() is read only when there is
        // one.
        const Status fraction = c.run(false, 4.5);
        EXPECT_TRUE(fraction) << "4,5 m: " << fraction.error().message;
    }
}

// Every quantity an operation of the database layer is handed, found in its
// headers: a number taken from a user (or a peer) is checked where it is
// taken; a figure the layer works out or reads back is no input. A new
// quantity field must be given its kind here the day it is written.
TEST(CountedUnitsGuard, EveryQuantityFieldOfTheDatabaseLayerIsClassified) {
    namespace fs = std::filesystem;
    // Checked means that a source file has to contain the counted-unit check. Figure means that
    // the field only has to be listed.
    enum class Kind { Checked, Figure };
    struct Known {
        Kind kind;
        const char* checked_in = "";  // the file that holds the check, for Checked
    };
    // Keys have the form header:Struct.field, with the header's path relative to src/db. The
    // checking file need not sit beside the header: StocktakeEntry is declared under imports but
    // checked in stock_movements.cpp.
    const std::map<std::string, Known> known = {
        {"b2b_ops/delivery_notes.h:DeliveryNoteLineInput.qty", {Kind::Checked, "b2b_ops/delivery_notes.cpp"}},
        {"b2b_ops/dispatch_request.h:PendingDispatchLine.quantity", {Kind::Checked, "b2b_ops/dispatch_request.cpp"}},
        {"b2b_ops/direct_sales_order.h:DirectSalesOrderLine.quantity",
         {Kind::Checked, "b2b_ops/direct_sales_order.cpp"}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptLineInput.received_qty", {Kind::Checked, "b2b_ops/goods_receipts.cpp"}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptLineInput.rejected_qty", {Kind::Checked, "b2b_ops/goods_receipts.cpp"}},
        {"b2b_ops/purchase_orders.h:NewPurchaseOrderLine.ordered_qty",
         {Kind::Checked, "b2b_ops/po_line_completion.cpp"}},
        {"b2b_ops/quote_conversion.h:QuoteLineSelection.quantity", {Kind::Checked, "b2b_ops/quote_conversion.cpp"}},
        {"b2b_ops/rma_tickets.h:NewRmaTicket.qty", {Kind::Checked, "b2b_ops/rma_tickets.cpp"}},
        {"b2b_ops/sales_returns.h:NewSalesReturnLine.qty", {Kind::Checked, "b2b_ops/sales_returns.cpp"}},
        {"b2b_ops/sourcing_requests.h:StandaloneSourcingLine.requested_qty",
         {Kind::Checked, "b2b_ops/sourcing_requests.cpp"}},
        {"b2b_ops/stock_movements.h:StockMovementInput.qty", {Kind::Checked, "b2b_ops/stock_movements.cpp"}},
        {"imports/stocktake_import.h:StocktakeEntry.counted_qty", {Kind::Checked, "b2b_ops/stock_movements.cpp"}},
        // Worked out or read back.
        {"b2b_ops/dispatch_cloud.h:RequestPendingDispatchDnLineRpc.delivered_qty", {Kind::Figure}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptOutcome.reserved_qty", {Kind::Figure}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptOutcome.total_received_qty", {Kind::Figure}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptOutcome.total_rejected_qty", {Kind::Figure}},
        {"b2b_ops/goods_receipts.h:GoodsReceiptOutcome.unreserved_qty", {Kind::Figure}},
        {"b2b_ops/movement_cloud.h:RecordInventoryMovementRpcPayload.p_qty", {Kind::Figure}},
        {"b2b_ops/po_confirmation.h:ReorderSuggestionLine.incoming_qty", {Kind::Figure}},
        {"b2b_ops/po_line_completion.h:CompletedPoLine.ordered_qty", {Kind::Figure}},
        {"b2b_ops/sales_returns.h:ReturnedOrderLinePrice.ordered_qty", {Kind::Figure}},
        {"b2b_ops/shortages.h:StockShortageLine.delivered_qty", {Kind::Figure}},
        {"b2b_ops/shortages.h:StockShortageLine.on_po_qty", {Kind::Figure}},
        {"b2b_ops/shortages.h:StockShortageLine.ordered_qty", {Kind::Figure}},
        {"b2b_ops/shortages.h:StockShortageLine.reserved_qty", {Kind::Figure}},
        {"b2b_ops/shortages.h:StockShortageLine.shortage_qty", {Kind::Figure}},
        {"b2b_ops/stock_card_reads.h:ReservedOrderLine.delivered_qty", {Kind::Figure}},
        {"b2b_ops/stock_card_reads.h:ReservedOrderLine.ordered_qty", {Kind::Figure}},
        {"b2b_ops/stock_card_reads.h:ReservedOrderLine.reserved_qty", {Kind::Figure}},
        {"b2b_ops/stock_movements.h:StockMovementOutcome.qty_delta", {Kind::Figure}},
        {"catalog_writes.h:CatalogReferenceCounts.reserved_qty", {Kind::Figure}},
        {"catalog_writes.h:CatalogReferenceCounts.stock_qty", {Kind::Figure}},
        {"catalog_writes.h:CatalogReferenceCounts.warranty_hold_qty", {Kind::Figure}},
        {"imports/stocktake_import.h:StocktakeAdjustment.counted_qty", {Kind::Figure}},
        {"imports/stocktake_import.h:StocktakeAdjustment.system_qty", {Kind::Figure}},
        {"imports/stocktake_import.h:StocktakeReservedConflict.counted_qty", {Kind::Figure}},
        {"imports/stocktake_import.h:StocktakeReservedConflict.reserved_qty", {Kind::Figure}},
        {"inventory_movements.h:LocalMovementInput.qty_delta", {Kind::Figure}},
        {"inventory_movements.h:InventoryMovement.qty_delta", {Kind::Figure}},
    };
    // The headers are read when the test runs, so the source tree must still be present at this
    // path.
    const fs::path root = fs::path(ZAREM_SOURCE_DIR) / "src" / "db";
    // Matches a line that begins with struct and has no semicolon. This skips forward declarations
    // such as "struct A;" and also structs written on one line.
    const std::regex struct_head(R"(^\s*struct\s+(\w+)\b[^;]*$)");
    // Takes a plain double whose lower-case name contains qty or quantity, one per line, with or
    // without an initial value: "double received_qty = 0;" yields received_qty. To be found, a new
    // quantity has to be declared in this form; an optional<double> or two names in one
    // declaration are passed over.
    const std::regex field(R"(^\s*double\s+(\w*(?:qty|quantity)\w*)\s*(?:=[^;,]*)?;)");
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".h") continue;
        // generic_string writes forward slashes on every platform, so the keys also match on
        // Windows.
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string line, current;
        while (std::getline(in, line)) {
            std::smatch m;
            // The last struct head seen names the owner of the fields after it. Closing braces are
            // not tracked, so a field that follows a nested struct is listed under the nested
            // name.
            if (std::regex_search(line, m, struct_head)) current = m[1];
            // Builds the same key as the table, for example
            // b2b_ops/rma_tickets.h:NewRmaTicket.qty.
            if (std::regex_search(line, m, field)) found.insert(rel + ":" + current + "." + std::string(m[1]));
        }
    }
    // A scan that finds almost nothing stops here with one clear message, before the last loop
    // reports each known field as gone.
    ASSERT_GE(found.size(), 12u) << "the scan reads too few headers";
    for (const std::string& key : found) {
        const auto k = known.find(key);
        if (k == known.end()) {
            ADD_FAILURE() << key << ": a quantity of unknown kind (checked where taken, or a figure?)";
            // Goes on after an unlisted field, so one run reports all of them.
            continue;
        }
        if (k->second.kind != Kind::Checked) continue;
        // A file that cannot be opened reads as empty text, so a wrong or outdated checked_in name
        // fails the expectation below.
        std::ifstream in(root / k->second.checked_in);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Either function name anywhere in the file is enough, so received_qty and rejected_qty of
        // a goods receipt are both met by the same match. It is a text search; the test above is
        // the one that runs the rule.
        EXPECT_TRUE(text.find("check_whole_unit_quantity") != std::string::npos ||
                    text.find("unit_counts_whole") != std::string::npos)
            << key << ": " << k->second.checked_in << " takes it without the counted-unit rule";
    }
    // The opposite direction: a listed field that was renamed, moved or removed fails here, so the
    // table cannot keep entries the headers no longer have.
    for (const auto& [key, kind] : known) EXPECT_TRUE(found.contains(key)) << key << " is gone: drop it here";
}

}  // namespace
}  // namespace zarem::b2b
