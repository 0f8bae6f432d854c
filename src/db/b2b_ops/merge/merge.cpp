/*
 * Copies the business data of another data file into the attached database and reports what was
 * added. The source is checked from outside first, then opened and probed for its tables and
 * optional columns; that shape decides which merge steps run. The steps share one context and one
 * write transaction, in a fixed order, so a failing step commits nothing. A document code that
 * clashes with another partner's document is replaced by a fresh one, and app_meta remembers the
 * pair for later merges. After the commit a separate stock repair runs, and its failure becomes a
 * warning in the summary.
 */
#include "db/b2b_ops/merge/merge.h"

#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/document_codes.h"
#include "db/b2b_ops/merge/merge_context.h"
#include "db/row_reads.h"
#include "db/stock_allocation.h"
#include "models/permissions.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::db {
namespace fs = std::filesystem;

namespace merge {
namespace {

// The tables every data file of the program has had from the start.
constexpr std::string_view kRequiredTables[] = {"customers", "catalog_items", "quotes",
                                                "quote_items"};

// The optional columns looked up, by table, and whether the lookup depends
// on a table the source may lack.
enum class WhenPresent : std::uint8_t {
    // Apart from `Always`, each value stands for a flag of the source shape. A new value needs its
    // case in `probe_applies`, otherwise its columns count as absent.
    Always, InventoryMovements, Suppliers, PurchaseOrders, GoodsReceipts, SourcingRequests,
    PaymentRecords, RmaTickets
};
// One group of columns to look up in one table, with the condition under which that table is known
// to exist.
struct ProbedColumns {
    const char* table;
    WhenPresent when;
    std::vector<const char*> columns;
};
// Built once, on the first call, and shared afterwards. A column missing from this list is never
// looked up, so `has_column` answers false for it even when the source has it; a merge step that
// starts to read another optional column needs it added here.
const std::vector<ProbedColumns>& probed_columns() {
    static const std::vector<ProbedColumns> list = {
        {"customers", WhenPresent::Always,
         {"owner_sales_id", "owner_sales_name", "credit_limit", "payment_terms_days",
          "extra_contacts", "created_at", "updated_at"}},
        {"catalog_items", WhenPresent::Always,
         {"image_hash", "stock_qty", "min_stock_qty", "floor_price", "cost_updated_at",
          "reserved_qty", "warranty_hold_qty", "serial_tracked", "latest_sourcing_cost",
          "preferred_supplier_id", "bin_location", "updated_at"}},
        {"quotes", WhenPresent::Always,
         {"image_mode", "inventory_deducted", "created_by_id", "created_by_name", "sender_name",
          "sender_email", "sender_phone", "response_deadline", "lost_reason", "approved_by",
          "approved_at", "internal_review_note", "updated_at"}},
        {"quote_items", WhenPresent::Always,
         {"vat_percent", "image_hash", "catalog_item_id", "sku", "floor_price", "sourcing_status",
          "price_valid_until"}},
        {"inventory_movements", WhenPresent::InventoryMovements, {"event_id", "unit_cost"}},
        {"suppliers", WhenPresent::Suppliers,
         {"bank_bin", "bank_account_no", "bank_account_holder", "default_vat_percent"}},
        {"purchase_order_items", WhenPresent::PurchaseOrders, {"vat_percent"}},
        {"goods_receipts", WhenPresent::GoodsReceipts, {"landed_cost", "batch_code", "updated_at"}},
        {"sourcing_requests", WhenPresent::SourcingRequests, {"requested_by_id"}},
        {"payment_records", WhenPresent::PaymentRecords,
         {"status", "void_reason", "voided_by", "voided_at", "expense_category"}},
        {"rma_tickets", WhenPresent::RmaTickets,
         {"hold_released", "closure_outcome", "vendor_supplier_id", "vendor_sent_date",
          "vendor_tracking_note", "vendor_ap_credit_amount"}},
    };
    return list;
}

// Relies on the table flags of `s` being filled in already, which is why `read_source_shape` looks
// up the tables before the columns.
bool probe_applies(const DataFileSourceShape& s, WhenPresent when) {
    switch (when) {
        case WhenPresent::Always: return true;
        case WhenPresent::InventoryMovements: return s.inventory_movements;
        case WhenPresent::Suppliers: return s.suppliers;
        case WhenPresent::PurchaseOrders: return s.purchase_orders;
        case WhenPresent::GoodsReceipts: return s.goods_receipts;
        case WhenPresent::SourcingRequests: return s.sourcing_requests;
        case WhenPresent::PaymentRecords: return s.payment_records;
        case WhenPresent::RmaTickets: return s.rma_tickets;
    }
    // Reached only by a value outside the enumeration; the cases above cover each named one.
    return false;
}

// Table flags first, then the columns that depend on them. Any failed lookup ends the probe with
// its error, so a table that could not be checked is not mistaken for one that is absent.
Result<DataFileSourceShape> read_source_shape(SourceDatabase& src) {
    DataFileSourceShape s;
    s.media_assets = ZTRY(src.table_exists("media_assets"));
    s.deleted_records = ZTRY(src.table_exists("deleted_records"));
    s.inventory_movements = ZTRY(src.table_exists("inventory_movements"));
    s.suppliers = ZTRY(src.table_exists("suppliers"));
    s.sourcing_requests = ZTRY(src.table_exists("sourcing_requests"));
    // Header and line table count as one: a file with `sales_orders` but no `sales_order_items`
    // gets false, and its sales orders are skipped as a whole. Purchase orders and delivery notes
    // follow the same rule.
    s.sales_orders = ZTRY(src.table_exists("sales_orders")) &&
                     ZTRY(src.table_exists("sales_order_items"));
    s.purchase_orders = ZTRY(src.table_exists("purchase_orders")) &&
                        ZTRY(src.table_exists("purchase_order_items"));
    s.goods_receipts = ZTRY(src.table_exists("goods_receipts"));
    s.delivery_notes = ZTRY(src.table_exists("delivery_notes")) &&
                       ZTRY(src.table_exists("delivery_note_items"));
    s.payment_records = ZTRY(src.table_exists("payment_records"));
    // Kept apart from `payment_records`, so payments without an allocation table still merge;
    // `run_steps` tests both flags before it merges allocations. RMA tickets and their items are
    // split in the same way.
    s.payment_allocations = ZTRY(src.table_exists("payment_allocations"));
    s.rma_tickets = ZTRY(src.table_exists("rma_tickets"));
    s.rma_ticket_items = ZTRY(src.table_exists("rma_ticket_items"));
    for (const auto& group : probed_columns()) {
        if (!probe_applies(s, group.when)) continue;
        for (const char* column : group.columns)
            if (ZTRY(src.table_has_column(group.table, column)))
                s.columns.insert(fmt::format("{}.{}", group.table, column));
    }
    return s;
}

// These words become part of keys stored in app_meta. Changing one would make the codes recorded
// by earlier merges impossible to find again.
std::string_view document_kind_name(CodedDocument kind) {
    switch (kind) {
        case CodedDocument::Quote: return "quote";
        case CodedDocument::SalesOrder: return "so";
        case CodedDocument::PurchaseOrder: return "po";
        case CodedDocument::DeliveryNote: return "dn";
        case CodedDocument::RmaTicket: return "rma";
    }
    return "";
}

// app_meta keeps which fresh code a source document was given, so a second
// merge of the same file links to it instead of adding it once more.
std::string renamed_code_key(CodedDocument kind, std::string_view source_code,
                             std::string_view partner) {
    // The source code comes last because it is free text: the kind and the keys built by
    // `partner_key` hold no colon, so a colon inside a code cannot make two different keys equal.
    // Sales order "A1" of partner 7 gives "merge_renamed_code:so:7:A1".
    return fmt::format("merge_renamed_code:{}:{}:{}", document_kind_name(kind), partner,
                       source_code);
}

// Runs the steps in dependency order: customers and catalog items before the quotes, orders before
// receipts and delivery notes, payments before their allocations. The first error stops the run
// and reaches the caller, which then never gets to its commit.
Status run_steps(DataFileImportContext& ctx) {
    const auto& s = ctx.shape;
    if (s.media_assets) ZTRY(merge_file_media_assets(ctx));
    if (s.deleted_records) ZTRY(merge_file_tombstones(ctx));
    // Customers, catalog items and quotes need no flag: the import has already refused a source
    // that lacks one of the required tables.
    ZTRY(merge_file_customers(ctx));
    ZTRY(merge_file_catalog_items(ctx));
    ZTRY(merge_file_quotes(ctx));
    if (s.inventory_movements) ZTRY(merge_file_inventory_movements(ctx));
    if (s.suppliers) ZTRY(merge_file_suppliers(ctx));
    if (s.sourcing_requests) ZTRY(merge_file_sourcing_requests(ctx));
    if (s.sales_orders) ZTRY(merge_file_sales_orders(ctx));
    if (s.purchase_orders) ZTRY(merge_file_purchase_orders(ctx));
    if (s.goods_receipts) ZTRY(merge_file_goods_receipts(ctx));
    if (s.delivery_notes) ZTRY(merge_file_delivery_notes(ctx));
    if (s.payment_records) ZTRY(merge_file_payment_records(ctx));
    if (s.payment_records && s.payment_allocations) ZTRY(merge_file_payment_allocations(ctx));
    // Comes after the allocations so that they are in place when the order payments are refreshed.
    // It depends on the payments alone, so it also runs for a file that has no allocation table.
    if (s.payment_records) ZTRY(refresh_merged_order_payments(ctx));
    if (s.rma_tickets) ZTRY(merge_file_rma_tickets(ctx));
    if (s.rma_tickets && s.rma_ticket_items) ZTRY(merge_file_rma_ticket_items(ctx));
    return {};
}

// Tells whether the chosen file is the one already open, also when it is reached by another
// spelling or a link. With no known attached path the answer is false.
bool is_attached_database(const fs::path& chosen, const std::optional<fs::path>& attached) {
    if (!attached || attached->empty()) return false;
    std::error_code ec;
    // Compares the files themselves. An error here also gives false, and the comparison of
    // resolved paths below then decides.
    if (fs::equivalent(chosen, *attached, ec)) return true;
    fs::path a = fs::weakly_canonical(chosen, ec);
    // When the path cannot be resolved, its absolute form is used instead, so the comparison still
    // has something to work on.
    if (ec) a = fs::absolute(chosen, ec);
    fs::path b = fs::weakly_canonical(*attached, ec);
    if (ec) b = fs::absolute(*attached, ec);
    return a == b;
}

}  // namespace

// Answers from the set filled by the probe and does not query the source. False means either that
// the column is absent or that it was not looked up.
bool DataFileSourceShape::has_column(std::string_view table, std::string_view column) const {
    return columns.contains(fmt::format("{}.{}", table, column));
}

// The result is a view of `column` or of `fallback`, not a copy, so the argument's text must
// outlive its use.
std::string_view column_or(const DataFileSourceShape& shape, std::string_view table,
                           std::string_view column, std::string_view fallback) {
    return shape.has_column(table, column) ? column : fallback;
}

Result<std::int32_t> get_i32(const Statement& row, int i) { return db::get_i32(row, i); }

Result<std::uint32_t> get_u32(const Statement& row, int i) { return db::get_u32(row, i); }

// Makes texts that differ in outer blanks or letter case compare equal: " Acme " and "acme" share
// one key.
std::string text_key(std::string_view text) { return ascii_lower(trim_text(text)); }

// A missing partner becomes "-", which no number can produce, so two documents without a partner
// match each other but never one that has a partner.
std::string partner_key(std::optional<std::int64_t> partner) {
    return partner ? std::to_string(*partner) : std::string("-");
}

// For documents identified by two partners. The slash keeps the numbers apart (1 and 23 give
// "1/23", 12 and 3 give "12/3"), and the order counts: 7 with none is "7/-", none with 7 is "-/7".
std::string partner_key(std::optional<std::int64_t> first, std::optional<std::int64_t> second) {
    return partner_key(first) + "/" + partner_key(second);
}

// Empty when no rename was recorded. The lookup finds a code only with the same kind, source code
// and partner text that `rename_document_code` was given.
Result<std::optional<std::string>> renamed_document_code(Connection& target, CodedDocument kind,
                                                         std::string_view source_code,
                                                         std::string_view partner) {
    return target.query_text("SELECT value FROM app_meta WHERE key = ?1",
                             renamed_code_key(kind, source_code, partner));
}

// Picks the next free code of the kind in the target and records it under the source code and
// partner. The record is written through `target`, so inside an open transaction it is kept or
// dropped together with the merged documents.
Result<std::string> rename_document_code(Connection& target, CodedDocument kind,
                                         std::string_view source_code, std::string_view partner) {
    std::string code;
    switch (kind) {
        // Quotes take their code from their own generator with the company's prefix, "BG-" being
        // the default; the other kinds share `next_document_code`.
        case CodedDocument::Quote:
            code = ZTRY(next_quote_code_on(
                target, read_company_setting_text(target, CompanyTextSetting::QuotePrefix, "BG-")));
            break;
        case CodedDocument::SalesOrder:
            code = ZTRY(next_document_code(target, DocumentKind::SalesOrder));
            break;
        case CodedDocument::PurchaseOrder:
            code = ZTRY(next_document_code(target, DocumentKind::PurchaseOrder));
            break;
        case CodedDocument::DeliveryNote:
            code = ZTRY(next_document_code(target, DocumentKind::DeliveryNote));
            break;
        case CodedDocument::RmaTicket:
            code = ZTRY(next_document_code(target, DocumentKind::RmaTicket));
            break;
    }
    // Overwrites an earlier record. That happens when the document once added under the recorded
    // code is no longer found, and the source document is given a new code.
    ZTRY(target.execute("INSERT INTO app_meta (key, value) VALUES (?1, ?2) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                        renamed_code_key(kind, source_code, partner), code));
    return code;
}

// Decides whether a source document already exists in the target. The result carries the id of the
// match, if there is one, the code to use, and true when the document needs a fresh code. Nothing
// is written here.
Result<CodeDecision> decide_document_code(Connection& target, const CodeIndex& index,
                                          CodedDocument kind, const std::string& code,
                                          const std::string& partner) {
    auto it = index.find(code);
    // The code is free in the target: the document is new and keeps it.
    if (it == index.end()) return CodeDecision{std::nullopt, code, false};
    // Same code and same partner count as the same document, so its id is returned and no second
    // copy is needed.
    if (it->second.partner == partner) return CodeDecision{it->second.id, code, false};
    // The code is another partner's document here: not the same document.
    if (auto alias = ZTRY(renamed_document_code(target, kind, code, partner))) {
        // The recorded code must still exist and belong to this partner. Say the file's "SO-5" of
        // partner 7 clashes with partner 3 and "SO-9" was recorded: if "SO-9" is partner 7's here,
        // its id is returned; if it was deleted or is someone else's, the record is ignored.
        if (auto a = index.find(*alias); a != index.end() && a->second.partner == partner)
            return CodeDecision{a->second.id, *alias, false};
    }
    // No match and no usable code: the code stays empty and the last value asks for a new one.
    return CodeDecision{std::nullopt, std::string{}, true};
}

// Translates a code quoted by another record. With 12 renamed to "SO-9", a reference to source id
// 12 written "SO-5" becomes "SO-9"; a missing id or one not renamed keeps the text of the source.
std::string code_for(const std::unordered_map<std::int64_t, std::string>& renamed,
                     std::optional<std::int64_t> source_id, const std::string& source_code) {
    if (source_id)
        if (auto it = renamed.find(*source_id); it != renamed.end()) return it->second;
    return source_code;
}

}  // namespace merge

// Adds up the results of several merges. A counter added to the summary must be added here as
// well, or its total is lost.
DataFileImportSummary& DataFileImportSummary::operator+=(const DataFileImportSummary& o) {
    customers_added += o.customers_added;
    customers_matched += o.customers_matched;
    catalog_items_added += o.catalog_items_added;
    catalog_items_skipped += o.catalog_items_skipped;
    quotes_added += o.quotes_added;
    quotes_skipped += o.quotes_skipped;
    suppliers_added += o.suppliers_added;
    sourcing_requests_added += o.sourcing_requests_added;
    sales_orders_added += o.sales_orders_added;
    purchase_orders_added += o.purchase_orders_added;
    delivery_notes_added += o.delivery_notes_added;
    payment_records_added += o.payment_records_added;
    rma_tickets_added += o.rma_tickets_added;
    media_assets_skipped += o.media_assets_skipped;
    documents_renamed += o.documents_renamed;
    // Warnings are joined by a line break, and an empty one adds nothing, so the text has no blank
    // first or last line.
    if (!o.repair_warning.empty())
        repair_warning = repair_warning.empty() ? o.repair_warning
                                                : repair_warning + "\n" + o.repair_warning;
    return *this;
}

// The first three groups are shown even at zero; the later ones appear only when something was
// added. Two suppliers and one RMA ticket end the sentence with "; +2 NCC, +1 phiếu RMA.".
std::string data_file_import_summary_text(const DataFileImportSummary& s) {
    std::string head = fmt::format(
        "Đã gộp dữ liệu: +{} khách hàng (khớp {}), +{} vật tư (bỏ qua {}), +{} báo giá (bỏ qua {})",
        s.customers_added, s.customers_matched, s.catalog_items_added, s.catalog_items_skipped,
        s.quotes_added, s.quotes_skipped);
    const std::pair<std::uint64_t, const char*> later[] = {
        {s.suppliers_added, "+{} NCC"},
        {s.sourcing_requests_added, "+{} hỏi giá"},
        {s.sales_orders_added, "+{} đơn hàng SO"},
        {s.purchase_orders_added, "+{} đơn mua PO"},
        {s.delivery_notes_added, "+{} phiếu xuất DN"},
        {s.payment_records_added, "+{} phiếu thu/chi"},
        {s.rma_tickets_added, "+{} phiếu RMA"},
    };
    std::vector<std::string> parts;
    for (const auto& [count, pattern] : later)
        if (count > 0) parts.push_back(fmt::format(fmt::runtime(pattern), count));
    // Without later groups the sentence closes here, so no stray semicolon is left.
    if (parts.empty()) return head + ".";
    return fmt::format("{}; {}.", head, fmt::join(parts, ", "));
}

// Carries what the summary sentence leaves out: renamed documents, skipped pictures and the stock
// warning. An empty list means there is nothing to add.
std::vector<std::string> data_file_import_notes(const DataFileImportSummary& s) {
    std::vector<std::string> notes;
    if (s.documents_renamed > 0)
        notes.push_back(fmt::format(
            "{} chứng từ có mã trùng với chứng từ của đối tác khác đã được thêm với mã mới.",
            s.documents_renamed));
    if (s.media_assets_skipped > 0)
        notes.push_back(fmt::format(
            "Bỏ qua {} ảnh không hợp lệ (dữ liệu không khớp mã hash hoặc không phải ảnh).",
            s.media_assets_skipped));
    if (!s.repair_warning.empty()) notes.push_back(s.repair_warning);
    return notes;
}

namespace merge {
namespace {

// Every table a merge step reads from the source.
constexpr std::string_view kReadTables[] = {
    "customers", "catalog_items", "quotes", "quote_items", "media_assets", "deleted_records",
    "inventory_movements", "suppliers", "sourcing_requests", "sales_orders", "sales_order_items",
    "purchase_orders", "purchase_order_items", "goods_receipts", "delivery_notes",
    "delivery_note_items", "payment_records", "payment_allocations", "rma_tickets", "rma_ticket_items"};

// A failure shown to the user: the path and the file's own names in it may
// be any bytes, so both texts are made valid UTF-8 and bounded.
Error shown_error(Error e) {
    return Error(shown_excerpt(e.message, 600), shown_excerpt(e.cause, 300));
}

// A null `expected_attached` skips the check of the target. A pointer to an empty optional still
// checks: it expects that no attached path is known.
Result<DataFileImportSummary> import_from_file(const SharedDatabase& shared, const zarem::Actor& actor,
                                               const fs::path& path, std::chrono::milliseconds budget,
                                               const std::optional<fs::path>* expected_attached) {
    if (!settings_permissions_for_role(actor.role).can_replace_database)
        return fail(kMergeNotAllowedMessage);

    const std::string shown = path.string();
    std::error_code ec;
    // The error code keeps a path that cannot be examined from throwing; it is reported as
    // missing.
    if (path.empty() || !fs::exists(path, ec)) return fail(kMergeSourceMissingMessage);
    if (merge::is_attached_database(path, current_database_path(shared.path)))
        return fail(fmt::format(
            "Không thể gộp trực tiếp với tệp cơ sở dữ liệu đang mở ({}). Vui lòng chọn tệp khác.",
            shown));
    // The header is read only once the path is known to be a regular file, so a folder is refused
    // without trying to read it.
    if (!fs::is_regular_file(path, ec) || !ZTRY(merge::has_sqlite_header(path)))
        return fail(fmt::format("File `{}` không phải là cơ sở dữ liệu SQLite", shown));
    // A log beside the file may hold changes not yet in the file itself, so merging now could miss
    // them.
    if (auto log = merge::pending_log_beside(path))
        return fail(fmt::format(
            "File `{}` đang được mở ở nơi khác hoặc chưa được đóng hẳn (còn nhật ký ghi `{}`). "
            "Hãy đóng chương trình đang dùng file này rồi thử lại.",
            shown, log->filename().string()));

    auto source = ZTRY(merge::SourceDatabase::open(path, budget));
    // Before any step: a hostile file must not get to run its expressions.
    ZTRY(source.check_plain_tables(kReadTables));
    for (std::string_view table : merge::kRequiredTables)
        if (!ZTRY(source.table_exists(table)))
            return fail(fmt::format("File `{}` không hợp lệ (thiếu bảng `{}`)", shown, table));
    // Read after the check for required tables, since the columns of those four tables are looked
    // up without a condition.
    merge::DataFileSourceShape shape = ZTRY(merge::read_source_shape(source));

    DataFileImportSummary summary;
    {
        // The target is locked only now, so a refused source never holds up other users of the
        // database. The block ends before the stock repair, which is handed the shared database
        // rather than this connection.
        auto db = ZTRY(lock_database(shared));
        // A sign-in or a mode switch since the user confirmed attaches another file.
        if (expected_attached && current_database_path(shared.path) != *expected_attached)
            return fail(kMergeTargetChangedMessage);
        // IMMEDIATE rather than deferred: the write lock is taken at once, so
        // a busy file fails before any step instead of in the middle.
        auto tx = ZTRY(Transaction::immediate(*db));
        // `shape` is moved into the context and must not be used after this line.
        merge::DataFileImportContext ctx(source, *db, std::move(shape));
        ZTRY(merge::run_steps(ctx));
        ZTRY(tx.commit());
        // Taken out after the commit, because the context ends with the block.
        summary = std::move(ctx.summary);
    }

    // The merged lines of open orders hold nothing yet; they take free stock
    // here, in the same priority as every other reservation. The data is
    // committed by now, so a failure is a warning, not a failed merge.
    if (auto repaired = repair_open_order_stock_links(shared); !repaired)
        summary.repair_warning = fmt::format(
            "Dữ liệu đã được gộp nhưng chưa cập nhật được giữ hàng cho các đơn hàng đang mở: {}. "
            "Việc giữ hàng sẽ được thử lại khi mở lại chương trình.",
            repaired.error().message);
    return summary;
}

}  // namespace
}  // namespace merge

// For callers that set their own time budget; the target is whatever file is attached when the
// lock is taken.
Result<DataFileImportSummary> import_data_from_database_file(const SharedDatabase& shared,
                                                             const zarem::Actor& actor,
                                                             const fs::path& path,
                                                             std::chrono::milliseconds budget) {
    auto merged = merge::import_from_file(shared, actor, path, budget, nullptr);
    if (!merged) return fail(merge::shown_error(std::move(merged).error()));
    return merged;
}

// For a merge the user confirmed against a certain attached file: it is refused when another one
// is attached by then. The time budget is the fixed default.
Result<DataFileImportSummary> import_data_from_database_file(const SharedDatabase& shared, const zarem::Actor& actor,
                                                             const fs::path& path,
                                                             const std::optional<fs::path>& expected_attached) {
    auto merged = merge::import_from_file(shared, actor, path, kMergeSourceTimeBudget, &expected_attached);
    if (!merged) return fail(merge::shown_error(std::move(merged).error()));
    return merged;
}

}  // namespace zarem::db
