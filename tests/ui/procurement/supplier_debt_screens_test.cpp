// Every place that shows what a supplier is owed reads one ledger, the
// supplier payables of the database, over the shapes a book takes: a plain
// debt, a vendor credit above the debt, an overpayment kept as an advance.
// The guard's list of places is taken from the source: a file that reads a
// payable figure and is not classified here fails it.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarem_source_dir.h"
#include "support/test_support.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/procurement/logic/procurement_figures.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "ui/procurement/logic/supplier_ap_ledger_rules.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

namespace fs = std::filesystem;

// The ledger's answer is one net sum split by its sign: received less vendor_credit less paid. A
// positive net goes to owed and a negative one to credit, so a shape does not carry both. The last
// two fields are written by hand and not computed, so a new shape has to keep this arithmetic
// itself.
struct Shape {
    const char* name;
    std::int64_t received;       // one order received, VAT 0
    std::int64_t vendor_credit;  // a warranty claim closed as an AP offset
    std::int64_t paid;           // one voucher
    std::int64_t allocated;      // of it set against the order (0: the voucher names the order)
    std::int64_t owed, credit;   // what the ledger must say
};

// By numbers: 1000000 less 400000 leaves 600000 owed. 2231250 less 12500000 is below zero by
// 10268750, so nothing is owed and that sum is credit. 2435000 less 5000000 is below zero by
// 2565000, again credit. In the last row the allocated sum equals the received one, which settles
// the order in full.
constexpr Shape kShapes[] = {
    {"plain", 1'000'000, 0, 400'000, 0, 600'000, 0},
    {"vendor credit above the debt", 2'231'250, 12'500'000, 0, 0, 0, 10'268'750},
    {"overpayment kept as an advance", 2'435'000, 0, 5'000'000, 2'435'000, 0, 2'565'000},
};

// Works on a database file in a temporary directory, so the figures pass through the load the
// screens use and not through summaries built by hand. The rows are written as plain SQL, past the
// functions that would normally store an order or a voucher.
class SupplierDebtScreens : public ::testing::Test {
protected:
    // A failed ASSERT leaves this helper but not the test that called it: the failure is recorded
    // and the caller goes on. The lock is a local, so it is let go at return, before the load is
    // handed the same database.
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(sql)) << sql;
    }
    // One supplier of the shape, with id 1 and an order with id 10.
    void book(const Shape& s) {
        // The ids are fixed and the rows point at each other by number (supplier 1, order 10,
        // voucher 5), so the tables have to be empty when this runs.
        exec("INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Hưng Thịnh');");
        // {0} puts the same amount in the order's total, the unit cost, the line total and the
        // receipt's value. With quantity 1 and VAT 0 these agree, so the received sum is
        // s.received whichever of them is read.
        exec(fmt::format("INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, "
                         "total_amount) VALUES (10, 'PO-10', 1, 'Công ty Hưng Thịnh', 'received', '2025-03-01', {0});"
                         "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, unit_cost, "
                         "line_total, vat_percent) VALUES (10, 'SKU-1', 'Van', 1, 1, {0}, {0}, 0);"
                         "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
                         "VALUES ('GRN-PO-10-01', 10, '2025-03-03', {0}, '[]');",
                         s.received));
        // The amount stands in vendor_ap_credit_amount while credit_note_amount stays 0. The
        // ticket names the supplier and no order, so the credit counts against the supplier's
        // balance as a whole.
        if (s.vendor_credit > 0)
            exec(fmt::format("INSERT INTO rma_tickets (rma_code, ticket_type, status, closure_outcome, "
                             "credit_note_amount, vendor_ap_credit_amount, supplier_id) VALUES "
                             "('RMA-1', 'warranty_repair', 'closed', 'vendor_ap_credit', 0, {}, 1);",
                             s.vendor_credit));
        if (s.paid > 0) {
            // A voucher takes one of two forms. Unsplit, it names its order itself, with ref_type
            // 'po' and ref_id 10. Split, it says 'multi' with ref_id 0, and its allocation rows
            // tell what it pays.
            const bool split = s.allocated > 0;
            exec(fmt::format("INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, "
                             "partner_name, amount, payment_date, method, status) VALUES (5, 'ap', '{}', {}, "
                             "'PO-10', 1, 'Công ty Hưng Thịnh', {}, '2025-03-04', 'bank_transfer', 'posted');",
                             split ? "multi" : "po", split ? 0 : 10, s.paid));
            // payment_id 5 is the id given to the voucher above. For the overpayment, 2435000 of
            // the 5000000 is set against order 10; the other 2565000 gets no allocation row, and
            // that rest is the advance.
            if (split)
                exec(fmt::format("INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount, "
                                 "created_at) VALUES (5, 'po', 10, {}, '2025-03-04T01:00:00Z');",
                                 s.allocated));
        }
    }
    // Declared before the database because members are destroyed in reverse order: the database
    // handle goes first, then the directory that holds its file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "no-ncc.db", StorageMode::Offline);
};

// Formats the expected texts and also the raw figures of the two PO places. The suppliers page and
// the supplier ledger return finished text, so for them a change in the grouping or the currency
// suffix shows up as a mismatch.
std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }

// What each place shows of the supplier, given the ledger as the load read
// it; `expected` is what it must show for the ledger's figures.
struct Place {
    const char* name;
    // Gets the loaded snapshot, while expected gets the Shape alone. The two sides share no
    // figures, so an error in the load cannot reach both and cancel out.
    std::function<std::string(const ProcurementSnapshot&)> shown;
    std::function<std::string(const Shape&)> expected;
};

// The lambdas capture nothing and take their data as arguments, so the same list serves each
// shape. A new place needs a name, a call into the screen's own logic and the text due for a
// shape.
std::vector<Place> places() {
    return {
        {"suppliers page, Công nợ AP",
         [](const ProcurementSnapshot& r) {
             // Only the id is filled in: the cell has to find its figure in ap_by_supplier under
             // that id, not in the supplier row. A credit replaces the debt in the expected text,
             // so the second shape shows 10268750 as Dư có NCC and no zero debt beside it.
             Supplier s;
             s.id = 1;
             return supplier_cell_text(s, r.ap_by_supplier, "ap_outstanding");
         },
         [](const Shape& s) { return s.credit > 0 ? "Dư có NCC: " + money(s.credit) : money(s.owed); }},
        {"PO page header, Phải trả NCC (AP)",
         [](const ProcurementSnapshot& r) { return money(ap_payable_total(r.ap_by_supplier)); },
         [](const Shape& s) { return money(s.owed); }},
        {"PO list, Còn nợ AP of the order",
         [](const ProcurementSnapshot& r) {
             // The ledger goes in along with the orders and receipts because an order's own
             // vouchers do not tell the whole story. In the second shape the order has no voucher,
             // yet 0 must remain, since the vendor credit covers its 2231250.
             const auto cache = prepare_po_list_cache(r.purchase_orders, r.receipts_by_po, "2025-03-07", &r.ap_by_supplier);
             // The one order book() writes is at index 0. With no figures at() throws, which gtest
             // reports as a failure.
             return money(cache->figures.at(0).ap.ap_remaining);
         },
         [](const Shape& s) { return money(s.owed); }},
        {"supplier ledger, Còn nợ and the credit",
         [](const ProcurementSnapshot& r) {
             std::string text;
             // Just the strong lines are compared, joined in order with a bar after each. A strong
             // line that is missing, added or moved changes the text, while the wording of the
             // other lines is left free.
             for (const auto& line : supplier_ap_summary_lines(r.ap_by_supplier.at(1)))
                 if (line.strong) text += line.text + "|";
             return text;
         },
         [](const Shape& s) {
             std::string text = fmt::format("Còn nợ: {} (Quá hạn: 0 đ)|", money(s.owed));
             // The debt line is expected even at 0, and the credit line joins it only above 0. The
             // third shape thus gives two parts, Còn nợ with 0 and Dư có NCC with 2565000, and the
             // plain one gives a single part.
             if (s.credit > 0) text += fmt::format("Dư có NCC: {} (trừ vào các lần nhập sau)|", money(s.credit));
             return text;
         }},
    };
}

// The shapes share one database and one set of ids, so each round empties the tables, books its
// shape, loads once and holds the places to that one snapshot.
TEST_F(SupplierDebtScreens, EveryPlaceReadsTheOneLedgerOverEveryShape) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // Rows that point at others go first: allocations before vouchers, receipts and items
        // before orders, suppliers last. Without this step the next shape would meet the fixed ids
        // again, and its sums would take in the rows of the one before.
        exec("DELETE FROM payment_allocations; DELETE FROM payment_records; DELETE FROM rma_tickets; "
             "DELETE FROM goods_receipts; DELETE FROM purchase_order_items; DELETE FROM purchase_orders; "
             "DELETE FROM suppliers;");
        book(shape);
        auto r = load_procurement_data(database, "");
        ASSERT_TRUE(r) << r.error().message;
        // A load can succeed as a whole and still list reads that failed. This is checked before
        // the figures, so that a table that could not be read is not taken for a supplier with
        // nothing owed.
        ASSERT_TRUE(r->failed_reads.empty());
        // at(1) throws when the ledger has no entry for the supplier, so a supplier whose debt is
        // 0 must still have one. The ledger's own figures are compared before the places: when
        // these fail too, the cause lies in the load and not in a screen.
        const b2b::SupplierApSummary& s = r->ap_by_supplier.at(1);
        EXPECT_EQ(s.outstanding_ap, shape.owed);
        EXPECT_EQ(s.credit_balance, shape.credit);
        // EXPECT and not ASSERT, so that one run names all the places that disagree.
        for (const Place& p : places()) EXPECT_EQ(p.shown(*r), p.expected(shape)) << p.name;
    }
}

// The files that read a payable figure of a supplier or an order, each with
// where it is held to the ledger. A new one fails the guard until it is
// given its place.
const std::map<std::string, std::string>& classified_readers() {
    // A key is the path from the source root with forward slashes, and it has to match exactly.
    // The text beside it is for the reader; the guard looks at the keys alone. The map is static
    // because the guard asks for it once per file found.
    static const std::map<std::string, std::string> m = {
        {"src/db/b2b_ops/payable_summaries.cpp", "the ledger itself (PayableSummaries tests)"},
        {"src/db/b2b_ops/payable_summaries.h", "the ledger itself"},
        {"src/db/b2b_ops/po_figures.cpp", "an order's own receipts less its own payments, capped by the ledger"},
        {"src/db/b2b_ops/po_figures.h", "an order's own receipts less its own payments, capped by the ledger"},
        {"src/db/b2b_ops/dashboard_stats.cpp", "the sum of the ledger's outstanding_ap (dashboard tests)"},
        {"src/export/excel/excel_finance_reports.cpp", "the ledger's columns, credits included"},
        {"src/ui/finance/aging_tables.cpp", "AP row: received, paid, credits, owed or Dư có (AgingTablesTest)"},
        {"src/ui/finance/aging_tabs.cpp", "AP cards: sums of the ledger's outstanding_ap"},
        {"src/ui/finance/logic/finance_filters.cpp", "filters on the ledger's outstanding_ap"},
        {"src/ui/finance/logic/open_documents.cpp", "orders to settle, sorted by the ledger"},
        {"src/ui/finance/partner_dialogs.cpp", "the supplier's AP dialog: the ledger's tiles, Dư có NCC included"},
        {"src/ui/procurement/ap_payment_dialog.cpp",
         "the ledger's debt of the order and the supplier's credit; a voucher pays what the invoice leaves"},
        {"src/ui/procurement/logic/po_tab_logic.cpp", "PO list: the ledger's open amount of the order (above)"},
        {"src/ui/procurement/logic/procurement_figures.cpp", "PO page header (above)"},
        {"src/ui/procurement/logic/receipt_ap_rules.cpp", "a voucher against one order (its cap)"},
        {"src/ui/procurement/logic/supplier_ap_ledger_rules.cpp", "supplier ledger lines (above)"},
        {"src/ui/procurement/logic/supplier_rules.cpp", "suppliers page text (above)"},
        {"src/ui/procurement/po_detail.cpp", "PO page: the ledger's open amount of the order, as on the list"},
        {"src/ui/procurement/po_tab.cpp", "PO list cells of the figures above"},
        {"src/ui/procurement/supplier_ap_ledger_dialog.cpp", "supplier ledger header chip and order rows: the ledger's"},
        {"src/ui/procurement/supplier_profile_dialog.cpp", "supplier profile header: owed or Dư có NCC"},
        {"src/ui/procurement/suppliers_tab.cpp", "suppliers page cells of the text above"},
        {"src/ui/procurement/ap_payment_dialog.h", "the dialog's ledger and the order's figures it holds"},
        {"src/ui/procurement/logic/receipt_ap_rules.h", "a voucher's cap and the ledger's standing (ApRules)"},
        {"src/ui/procurement/logic/po_tab_logic.h", "PO list figures, held to the ledger (above)"},
        {"src/ui/procurement/po_detail.h", "PO page figures, held to the ledger (above)"},
        {"src/ui/finance/dialog_rows.cpp", "the supplier's AP dialog rows: the ledger's open amount (FinanceDialogRows)"},
        {"src/ui/finance/dialog_rows.h", "the supplier's AP dialog rows (above)"},
        {"src/ui/finance/logic/open_documents.h", "what a voucher may allocate to an order, not a debt shown"},
        {"src/ui/dashboard/dashboard_figures.cpp", "the dashboard's paid sum beside the ledger's outstanding_ap"},
        {"src/db/b2b_ops/dashboard_stats.h", "the dashboard's paid sum (above)"},
        {"src/ui/procurement/logic/po_change_rules.cpp", "whether a paid order may still change: no figure shown"},
        // The order's stored paid amount and the receipts' values: stored,
        // synced, merged and settled, never shown as a debt.
        {"src/cloud/pull/document_records.cpp", "a pulled order's stored paid amount"},
        {"src/cloud/pull/document_rows.h", "a pulled order's stored paid amount"},
        {"src/cloud/pull/document_rows_fields.h", "a pulled order's stored paid amount"},
        {"src/cloud/pull/documents_fields.h", "a pulled receipt's stored value"},
        {"src/cloud/records_push.h", "an order's stored paid amount as sent"},
        {"src/cloud/records_push_fields.h", "an order's stored paid amount as sent"},
        {"src/cloud/records_push_receipts.h", "a receipt's stored value as sent"},
        {"src/cloud/sync/goods_receipt_push.cpp", "a receipt's stored value as sent"},
        {"src/cloud/sync/purchase_order_push.cpp", "an order's stored paid amount as sent"},
        {"src/db/b2b_ops/document_payments.cpp", "a voucher writes the order's paid amount"},
        {"src/db/b2b_ops/goods_receipts.cpp", "a receipt's stored value; a refusal naming what was paid"},
        {"src/db/b2b_ops/local_wipe.cpp", "clears a wiped copy"},
        {"src/db/b2b_ops/merge/merge_orders.cpp", "merges stored orders"},
        {"src/db/b2b_ops/payments.cpp", "a voucher writes the order's paid amount"},
        {"src/db/b2b_ops/purchase_orders.cpp", "reads stored orders"},
        {"src/db/b2b_ops/settlement.cpp", "rebuilds the order's paid amount from its vouchers"},
        {"src/db/b2b_ops/settlement.h", "rebuilds the order's paid amount from its vouchers"},
        {"src/db/b2b_ops/sync_local/order_merge.cpp", "merges stored orders"},
        {"src/db/b2b_ops/vat_reports.cpp", "input VAT of the receipts, no debt"},
        {"src/db/business_records.cpp", "reads stored receipts"},
        {"src/db/business_records.h", "the stored receipt"},
        {"src/db/schema_sql.h", "the columns"},
    };
    return m;
}

// A text search over the source tree, so the sources must be present under ZAREM_SOURCE_DIR when
// the test runs. It works one way: a matching file must be in the map, while an entry whose file
// no longer matches raises nothing and has to be taken out by hand.
TEST(SupplierDebtReaders, EveryFileReadingAPayableFigureIsClassified) {
    const fs::path root(ZAREM_SOURCE_DIR);
    std::vector<std::string> found;
    // Other directories are not searched. If one of these is missing the iterator throws, so
    // renaming it fails the test instead of quietly narrowing the search.
    for (const char* top : {"src/db", "src/export", "src/ui", "src/cloud"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The file is searched as plain text, so a name that stands in a comment or a string
            // counts as a read too.
            const std::string body = text.str();
            // The ledger's fields, and what a screen could work a debt out
            // from on its own: the order's paid amount, the receipts' values,
            // an order's own figures and their readers.
            static const std::regex payable_word(
                R"(\b(outstanding_ap|ap_remaining|credit_balance|open_by_po|ledger_open_on_po|total_vendor_credits|)"
                R"(total_paid_ap|ap_paid_amount|ap_paid|received_value|total_received_value|PoApFigures|)"
                R"(po_open_received_debt|po_received_value)\b)");
            // The pattern asks for whole words, and an underscore is part of a word: ap_paid does
            // not match inside ap_paid_amount, which is why both are listed. A new payable field
            // or reader has to be added to the pattern to be noticed.
            if (!std::regex_search(body, payable_word)) continue;
            // generic_string gives forward slashes on Windows as well, so the path has the form of
            // the map's keys.
            found.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    // With nothing found, the loop below would check nothing and pass. An empty list therefore
    // counts as a failure of the search itself.
    ASSERT_FALSE(found.empty());
    for (const std::string& file : found)
        EXPECT_TRUE(classified_readers().contains(file))
            << file << " reads a supplier's payable figure: hold it to the ledger and classify it here";
}

}  // namespace
}  // namespace zarem::ui::procurement
