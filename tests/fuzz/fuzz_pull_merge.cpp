// The whole pull as another user's rows reach it: scripted reply bodies in
// place of the network (one per pulled table, split by the byte 0x1E, the
// first byte picking the role), read by their row formats and merged into a
// real local file made by the program's own schema step: the master merge,
// the stock-movement import and the document merge, in the run's order.
// After each step: nothing crashed; a failed step left every table as it
// was and said so in Vietnamese, without SQLite's English; the file passes
// integrity_check and foreign_key_check; and the local rows that no reply
// names are as they were.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/pull/document_records.h"
#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/documents.h"
#include "cloud/pull/quotes.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/records_pull.h"
#include "cloud/row_reader.h"
#include "cloud/sync/catalog_pull.h"
#include "db/connection.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/merge_master.h"
#include "fuzz_support.h"
#include "utils/text.h"

namespace {

using namespace zarem;
using namespace zarem::cloud;

// Positions of the reply bodies in one input. replies_of gives the piece at position i to slot i,
// so this order is the input format: moving or inserting a name makes saved inputs feed other
// tables. kReplyCount stays last because it sizes the list.
enum Reply : std::size_t {
    kCustomers,
    kCatalog,
    kQuotes,
    kQuoteItems,
    kMovements,
    kSuppliers,
    kSourcing,
    kSalesOrders,
    kSalesOrderItems,
    kPurchaseOrders,
    kPurchaseOrderItems,
    kGoodsReceipts,
    kDeliveryNotes,
    kDeliveryNoteItems,
    kPayments,
    kAllocations,
    kRmaTickets,
    kRmaItems,
    kReplyCount,
};

// Rows of this machine no reply names unless it spells one of these.
constexpr const char* kBystanderSeed =
    "INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (9001, 880000001, 'Khách Bystander', "
    "'2026-01-01T00:00:00Z');"
    "INSERT INTO quotes (id, cloud_id, quote_code, version, customer_id, issue_date, notes, updated_at) VALUES "
    "(9001, 880000003, 'BG-BYSTANDER', 1, 9001, '2026-01-01', 'của máy này', '2026-01-01T00:00:00Z');"
    "INSERT INTO quote_items (quote_id, sku, item_name, quantity, unit_price) VALUES "
    "(9001, 'SKU-BYSTANDER', 'Hàng Bystander', 2, 1000);"
    "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, customer_name, deposit_required, note, "
    "updated_at) VALUES (9001, 880000002, 'SO-BYSTANDER', 9001, 'Khách Bystander', 100, 'của máy này', "
    "'2026-01-01T00:00:00Z');"
    "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, unit_price) VALUES "
    "(9001, 'SKU-BYSTANDER', 'Hàng Bystander', 2, 1000);"
    "INSERT INTO payment_records (cloud_id, direction, ref_type, ref_id, amount, event_id, updated_at) VALUES "
    "(880000004, 'ar', 'so', 9001, 100, 'ev-bystander', '2026-01-01T00:00:00Z');";
// Keep these in step with kBystanderSeed: each query finds its rows by the ids seeded there, and a
// query that matches nothing would compare equal before and after and check nothing. SELECT *
// makes a change in any column count.
constexpr const char* kBystanderRows[] = {
    "SELECT * FROM customers WHERE id = 9001",
    "SELECT * FROM quotes WHERE id = 9001",
    "SELECT * FROM quote_items WHERE quote_id = 9001",
    "SELECT * FROM sales_orders WHERE id = 9001",
    "SELECT * FROM sales_order_items WHERE so_id = 9001",
    "SELECT * FROM payment_records WHERE cloud_id = 880000004",
};

[[noreturn]] void broken(const char* what, const std::string& detail = {}) { fuzz::contract_broken(what, detail); }

// Flattens a query's answer into one string for comparison. Each value ends with 0x1F and each row
// with a line break, and NULL is written as 0x01 so that it differs from an empty text: the row
// (1, NULL, '') becomes 1, 0x1F, 0x01, 0x1F, 0x1F, line break.
std::string rows_text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) broken("snapshot query", sql);
    std::string out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* text = sqlite3_column_text(st, i);
            out += text ? reinterpret_cast<const char*>(text) : "\x01";
            out += '\x1f';
        }
        out += '\n';
    }
    sqlite3_finalize(st);
    return out;
}

// Every table of the file, in name order.
std::string whole_file(sqlite3* db) {
    std::string out;
    // SQLite's own tables, such as sqlite_sequence, are left out of the comparison.
    const std::string names =
        rows_text(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::size_t at = 0;
    while (at < names.size()) {
        const std::size_t end = names.find('\n', at);
        const std::string line = names.substr(at, end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        // rows_text ends the single column with 0x1F, so "customers\x1f" is cut back to
        // "customers" before it goes into the next query.
        const std::string table = line.substr(0, line.find('\x1f'));
        // The table name heads its rows, so equal rows in two different tables still give
        // different text.
        if (!table.empty()) out += table + ":\n" + rows_text(db, "SELECT * FROM \"" + table + "\"");
    }
    return out;
}

std::string bystanders(sqlite3* db) {
    std::string out;
    for (const char* sql : kBystanderRows) out += rows_text(db, sql);
    return out;
}

void check_file(sqlite3* db) {
    // integrity_check answers a single row "ok" for a sound file, which rows_text renders with its
    // two end marks. foreign_key_check answers one row per violation, so there an empty text is
    // the pass.
    if (rows_text(db, "PRAGMA integrity_check") != "ok\x1f\n") broken("integrity_check", rows_text(db, "PRAGMA integrity_check"));
    if (!rows_text(db, "PRAGMA foreign_key_check").empty()) broken("foreign_key_check", rows_text(db, "PRAGMA foreign_key_check"));
}

// The two databases shared by all inputs of the process. The steps write to work; pristine is
// opened read-only and serves as the source of each restore.
struct Files {
    db::SharedDatabase work;
    sqlite3* pristine = nullptr;  // the seeded file every input starts from
};

Files& files() {
    // Runs once, on the first input, so the schema step is not repeated for each one. Later inputs
    // pay only for the page copy in restore_pristine.
    static Files f = [] {
        Files out;
        const auto seed_path = fuzz::scratch_dir() / "pull_seed.db";
        {
            // The seed's handle and lock end with this block, before the same file is reopened
            // read-only below.
            auto seeded = db::open_database_at_path(seed_path, StorageMode::Online);
            if (!seeded) broken("seed database", seeded.error().full_text());
            auto db = db::lock_database(*seeded);
            if (!db || !(*db)->exec(kBystanderSeed)) broken("bystander rows");
        }
        if (sqlite3_open_v2(seed_path.c_str(), &out.pristine, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            broken("seed reopen");
        // What this file holds after opening does not matter, since restore_pristine overwrites it
        // before the first step. Opening it the normal way gives the steps the connection type
        // they expect.
        auto work = db::open_database_at_path(fuzz::scratch_dir() / "pull_work.db", StorageMode::Online);
        if (!work) broken("work database", work.error().full_text());
        out.work = std::move(*work);
        return out;
    }();
    return f;
}

// Puts the work file back to the seeded state through SQLite's backup interface, schema and rows
// alike, so nothing an earlier input merged can influence this one. It must run before the first
// snapshot is taken.
void restore_pristine(Files& f) {
    auto db = db::lock_database(f.work);
    if (!db) broken("lock");
    sqlite3_backup* b = sqlite3_backup_init((*db)->raw(), "main", f.pristine, "main");
    // A page count of -1 copies the whole file in one call, and success is then SQLITE_DONE; a
    // busy or locked answer ends the run rather than leaving a half-restored file to test.
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE) broken("restore");
    sqlite3_backup_finish(b);
}

// ZAREM_FUZZ_TRACE=1 tells on stderr what each input reached.
void trace(const std::string& what) {
    static const bool on = std::getenv("ZAREM_FUZZ_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "%s\n", what.c_str());
}

// Adds to the shared error text check a search for SQLite's own phrases, such as "UNIQUE
// constraint failed: customers.cloud_id". The search is case sensitive and runs over full_text(),
// not the message alone. A successful result passes straight through.
template <class T>
void check_failure(const Result<T>& r) {
    if (r) return;
    trace("failed: " + r.error().full_text());
    fuzz::check_error_text(r.error());
    const std::string shown = r.error().full_text();
    for (const char* english : {"constraint failed", "UNIQUE", "NOT NULL", "FOREIGN KEY"})
        if (shown.find(english) != std::string::npos) broken("SQLite's English reaches the user", shown);
}

// One step on the file: whatever it answers, the file stays sound; failed,
// it is as it was; the rows no reply names are untouched either way.
template <class Step>
void step_on_file(Files& f, bool bystanders_named, Step&& step) {
    std::string before, named_before;
    {
        // The lock ends with this block, before the step gets the same SharedDatabase to work on.
        auto db = db::lock_database(f.work);
        before = whole_file((*db)->raw());
        named_before = bystanders((*db)->raw());
    }
    const auto r = step();
    trace(r ? "step done" : "step failed");
    check_failure(r);
    auto db = db::lock_database(f.work);
    sqlite3* raw = (*db)->raw();
    // Only a failed step is held to the whole-file comparison, as a successful one is expected to
    // change rows. It catches a merge that stops halfway without rolling back.
    if (!r && whole_file(raw) != before) broken("a failed step left changes", r.error().full_text());
    check_file(raw);
    // This applies to successful steps too, and is skipped when the input may address the seeded
    // rows, because a change to them is then legitimate.
    if (!bystanders_named && bystanders(raw) != named_before) broken("a row no reply names changed");
}

// Errs towards true: a needless true only switches off the bystander comparison for this input,
// while a wrong false could report a legitimate change as a broken contract. The digits 88000000
// are the common start of the seeded cloud ids 880000001 to 880000004, so a new seed row needs an
// id with that start or a search of its own.
bool names_a_bystander(std::string_view input) {
    std::string folded(input);
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 up would be where char is signed.
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    // An escape may spell a name without its letters.
    return folded.find("bystander") != std::string::npos || folded.find("88000000") != std::string::npos ||
           folded.find('\\') != std::string::npos;
}

// Splits the body into one view per table. Missing and empty pieces become "[]", so a short input
// still reaches the later steps: "X", 0x1E, 0x1E, "Y" gives customers X, catalog "[]", quotes Y
// and "[]" for the rest. Pieces beyond kReplyCount are ignored. The views point into the input,
// which must outlive them.
std::vector<std::string_view> replies_of(std::string_view body) {
    std::vector<std::string_view> out(kReplyCount, "[]");
    for (std::size_t i = 0; i < kReplyCount && !body.empty(); ++i) {
        const std::size_t cut = body.find('\x1e');
        out[i] = body.substr(0, cut);
        if (out[i].empty()) out[i] = "[]";
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed, and the last
        // piece would be repeated in every slot that remains.
        if (cut == std::string_view::npos) break;
        body.remove_prefix(cut + 1);
    }
    return out;
}

Customer customer_of(const CloudCustomerRow& r) {
    Customer c;
    // The reply's one id fills both the local and the cloud field.
    c.id = r.id;
    c.cloud_id = r.id;
    c.name = r.name;
    c.company_name = r.company_name;
    c.tax_code = r.tax_code;
    c.phone = r.phone;
    c.email = r.email;
    c.address = r.address;
    c.note = r.note;
    c.owner_sales_id = r.owner_sales_id;
    c.owner_sales_name = r.owner_sales_name;
    c.credit_limit = r.credit_limit;
    c.payment_terms_days = r.payment_terms_days;
    c.extra_contacts = trimmed_or_default(r.extra_contacts, "[]");
    c.created_at = r.created_at;
    c.updated_at = r.updated_at;
    return c;
}

// A row format's reply: its rows, or none after its error was checked.
template <class T>
std::optional<std::vector<T>> read(Result<std::vector<T>> r) {
    check_failure(r);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Groups lines under their parent's id. A multimap keeps equal keys in insertion order, so the
// lines of one parent stay in reply order. Lines whose parent is not in the reply are never looked
// up and so do not reach the merge.
template <class Line, class Parent>
std::multimap<std::int64_t, Line> by_parent(const std::vector<Line>& lines, Parent parent) {
    std::multimap<std::int64_t, Line> out;
    for (const Line& l : lines) out.emplace(parent(l), l);
    return out;
}

}  // namespace

// Runs the three steps on one file, so each later step meets what the earlier ones wrote. A reply
// that cannot be read ends the input, but a step that fails does not: step_on_file has then
// confirmed the file is unchanged, and the next step runs on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no role byte, and size - 1 below would wrap around.
    if (size == 0) return 0;
    // Only the lowest bit counts: '0' (0x30) gives Admin and '1' (0x31) gives Sales, so inputs can
    // be written by hand.
    const UserRole role = data[0] & 1 ? UserRole::Sales : UserRole::Admin;
    const bool sales = role == UserRole::Sales;
    const std::string_view body = fuzz::bytes_of(data + 1, size - 1);
    const auto replies = replies_of(body);
    // Taken over the whole body, so a bystander named only in the payments reply also lifts the
    // check for the master merge.
    const bool named = names_a_bystander(body);
    Files& f = files();
    restore_pristine(f);

    // The master data: customers, catalog, quotations with their lines.
    auto customers = read(parse_cloud_customer_rows_json(replies[kCustomers]));
    auto catalog = read(parse_cloud_catalog_rows_json(replies[kCatalog]));
    auto quotes = read(parse_cloud_quote_rows_json(replies[kQuotes]));
    auto quote_items = read(parse_cloud_quote_item_rows_json(replies[kQuoteItems]));
    // All four replies are read before this test, so the error text of each bad one is checked,
    // not just the first.
    if (!customers || !catalog || !quotes || !quote_items) return 0;  // the step fails before the file
    db::PulledMasterData master;
    master.restrict_to_sales = sales;
    for (const auto& c : *customers) master.customers.push_back(customer_of(c));
    for (const auto& item : *catalog) master.catalog_items.push_back(catalog_item_from_cloud_row(item));
    const auto lines = by_parent(*quote_items, [](const CloudQuoteItemRow& l) { return l.quote_id; });
    for (const auto& q : *quotes) {
        QuoteBundle bundle{quote_from_cloud_row(q), std::nullopt, {}};
        // Two quotes with the same id in the reply each get a full copy of the lines, which puts
        // duplicates before the merge.
        for (auto [it, end] = lines.equal_range(q.id); it != end; ++it)
            bundle.items.push_back(quote_item_from_cloud_row(it->second));
        master.quotes.push_back(std::move(bundle));
    }
    step_on_file(f, named, [&] { return db::merge_cloud_master_data_into_local(f.work, master); });

    // The stock movements.
    auto movements = read(parse_cloud_inventory_movement_rows_json(replies[kMovements]));
    if (!movements) return 0;
    step_on_file(f, named, [&] { return import_cloud_inventory_movements(f.work, *movements, role); });

    // The documents, with the lookups the earlier steps give the run.
    auto suppliers = read(parse_cloud_supplier_rows_json(replies[kSuppliers]));
    auto sourcing = read(read_pulled_rows<kCloudSourcingRequestRowPulled>(replies[kSourcing]));
    auto orders = read(read_pulled_rows<kCloudSalesOrderRowPulled>(replies[kSalesOrders]));
    auto order_lines = read(read_pulled_rows<kCloudSalesOrderItemRowPulled>(replies[kSalesOrderItems]));
    auto purchases = read(read_pulled_rows<kCloudPurchaseOrderRowPulled>(replies[kPurchaseOrders]));
    auto purchase_lines = read(read_pulled_rows<kCloudPurchaseOrderItemRowPulled>(replies[kPurchaseOrderItems]));
    auto receipts = read(parse_cloud_goods_receipt_rows_json(replies[kGoodsReceipts]));
    auto notes = read(read_pulled_rows<kCloudDeliveryNoteRowPulled>(replies[kDeliveryNotes]));
    auto note_lines = read(read_pulled_rows<kCloudDeliveryNoteItemRowPulled>(replies[kDeliveryNoteItems]));
    auto payments = read(read_pulled_rows<kCloudPaymentRecordRowPulled>(replies[kPayments]));
    auto allocations = read(parse_cloud_payment_allocation_rows_json(replies[kAllocations]));
    auto tickets = read(read_pulled_rows<kCloudRmaTicketRowPulled>(replies[kRmaTickets]));
    auto ticket_lines = read(parse_cloud_rma_ticket_item_rows_json(replies[kRmaItems]));
    if (!suppliers || !sourcing || !orders || !order_lines || !purchases || !purchase_lines || !receipts || !notes ||
        !note_lines || !payments || !allocations || !tickets || !ticket_lines)
        return 0;
    CloudDocumentTables tables;
    // The lookups are built from the customers and quotes in master, not from a query of the file,
    // so they are there even when the master merge failed.
    fill_document_lookup_maps(role, master.customers, master.quotes, {}, {}, tables);
    // For Sales the suppliers are left out here, though their reply was still parsed above and a
    // malformed one has already ended the input.
    if (!sales)
        for (const auto& s : *suppliers) tables.suppliers.push_back(supplier_from_cloud_row(s));
    for (const auto& s : *sourcing) tables.sourcing_requests.push_back(sourcing_request_from_cloud_row(s, role));
    const auto so_lines = by_parent(*order_lines, [](const CloudSalesOrderItemRow& l) { return l.so_id; });
    for (const auto& o : *orders) {
        PulledSalesOrder pulled{sales_order_from_cloud_row(o), {}};
        for (auto [it, end] = so_lines.equal_range(o.id); it != end; ++it)
            pulled.items.push_back(sales_order_item_from_cloud_row(it->second, role));
        // Needs the complete item list, so it comes after the loop and before the order is moved
        // away.
        set_sales_order_line_totals(pulled.order, pulled.items);
        tables.sales_orders.push_back(std::move(pulled));
    }
    const auto po_lines = by_parent(*purchase_lines, [](const CloudPurchaseOrderItemRow& l) { return l.po_id; });
    for (const auto& o : *purchases) {
        PulledPurchaseOrder pulled{purchase_order_from_cloud_row(o), {}};
        for (auto [it, end] = po_lines.equal_range(o.id); it != end; ++it)
            pulled.items.push_back(purchase_order_item_from_cloud_row(it->second));
        tables.purchase_orders.push_back(std::move(pulled));
    }
    // The defaults are filled in place, so this must come before the rows are copied into tables.
    for (auto& r : *receipts) apply_goods_receipt_defaults(r);
    tables.goods_receipts = *receipts;
    const auto dn_lines = by_parent(*note_lines, [](const CloudDeliveryNoteItemRow& l) { return l.dn_id; });
    // Covers every line in the reply, including those whose note is absent from it. When two lines
    // share an id, the last one wins.
    for (const auto& line : *note_lines)
        tables.delivery_note_item_refs.insert_or_assign(line.id, CloudDeliveryNoteItemRef{line.sku, line.item_name, line.dn_id});
    for (const auto& n : *notes) {
        PulledDeliveryNote pulled{delivery_note_from_cloud_row(n), {}};
        for (auto [it, end] = dn_lines.equal_range(n.id); it != end; ++it)
            pulled.items.push_back(delivery_note_item_from_cloud_row(it->second, role));
        tables.delivery_notes.push_back(std::move(pulled));
    }
    // The conversion depends on the role and may answer with nothing, in which case the payment is
    // left out; allocations and tickets are filtered by role in the same way below.
    for (const auto& p : *payments)
        if (auto record = payment_record_from_cloud_row(p, role)) tables.payment_records.push_back(std::move(*record));
    for (const auto& a : *allocations)
        if (keeps_payment_allocation(a, role)) tables.payment_allocations.push_back(a);
    for (const auto& t : *tickets)
        if (auto ticket = rma_ticket_from_cloud_row(t, role)) tables.rma_tickets.push_back(std::move(*ticket));
    for (auto& l : *ticket_lines) apply_rma_ticket_item_defaults(l);
    // Unlike order and delivery lines, these stay a flat list and are not grouped under their
    // tickets.
    tables.rma_ticket_items = *ticket_lines;
    SetAsideRows set_aside;
    step_on_file(f, named, [&] {
        return db::merge_cloud_documents_into_local(f.work, tables, sales, !sales, &set_aside);
    });
    // Rows set aside are reported apart from the step's own result, so check_failure does not see
    // their reasons. They get the same demands here: valid UTF-8, a letter outside ASCII in the
    // reason, and none of SQLite's wording.
    for (const SetAsideRow& r : set_aside) {
        trace("set aside: " + r.table + " " + r.code + ": " + r.why);
        if (!is_valid_utf8(r.table) || !is_valid_utf8(r.code) || !is_valid_utf8(r.why) || !fuzz::has_non_ascii(r.why))
            broken("set-aside row not in the user's words", r.why);
        if (r.why.find("constraint") != std::string::npos) broken("SQLite's English in a set-aside row", r.why);
    }
    return 0;
}
