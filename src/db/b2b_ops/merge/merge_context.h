#pragma once
// What the steps of one merge share: the source file and its shape, the
// target transaction, the maps from source ids to local ids, the sets of
// orders whose paid amounts are recomputed, and the counts. Internal to the
// merge; the callers use db/merge/merge.h.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/id_map.h"
#include "db/b2b_ops/merge/merge.h"
#include "db/b2b_ops/merge/source_file.h"
#include "db/sqlite.h"

namespace zarem::db::merge {

// Tables that older files may lack. Each flag of a document with lines is
// set only when both its tables exist.
struct DataFileSourceShape {
    bool media_assets = false;
    bool deleted_records = false;
    bool inventory_movements = false;
    bool suppliers = false;
    bool sourcing_requests = false;
    bool sales_orders = false;
    bool purchase_orders = false;
    bool goods_receipts = false;
    bool delivery_notes = false;
    bool payment_records = false;
    bool payment_allocations = false;
    bool rma_tickets = false;
    bool rma_ticket_items = false;
    // "table.column" of every optional column the source has.
    std::unordered_set<std::string> columns;

    bool has_column(std::string_view table, std::string_view column) const;
};

// The column when the source table has it, else the literal that stands in
// for it. Both are the program's own texts.
std::string_view column_or(const DataFileSourceShape& shape, std::string_view table,
                           std::string_view column, std::string_view fallback);

// Source id -> local id.
using db::IdMap;
using db::translate;

struct DataFileImportContext {
    DataFileImportContext(SourceDatabase& src, Connection& tgt, DataFileSourceShape sh)
        : source(src), target(tgt), shape(std::move(sh)) {}

    SourceDatabase& source;
    Connection& target;  // inside the merge transaction
    DataFileSourceShape shape;

    IdMap customers, catalog_items, quotes, quote_items, suppliers, sales_orders,
        sales_order_items, purchase_orders, delivery_notes, delivery_note_items, payment_records,
        rma_tickets;
    // (local catalog item, source supplier) of items inserted with a
    // preferred supplier, set once the suppliers are mapped.
    std::vector<std::pair<std::int64_t, std::int64_t>> pending_preferred_suppliers;
    std::set<std::int64_t> sales_orders_to_refresh;
    std::set<std::int64_t> purchase_orders_to_refresh;
    // Source documents that stand here under another code than in the file
    // (source id -> local code), so the copies of that code on other rows
    // (a delivery note's so_code, a payment's ref_code ...) follow it.
    std::unordered_map<std::int64_t, std::string> renamed_quote_codes, renamed_so_codes,
        renamed_po_codes, renamed_dn_codes;

    DataFileImportSummary summary;
};

// Reads of the value kinds of a source row. A value outside the kind fails
// the row, as a value of the wrong storage class does.
Result<std::int32_t> get_i32(const Statement& row, int i);
Result<std::uint32_t> get_u32(const Statement& row, int i);

// The in-memory form of "equal" for text keys: trimmed, ASCII letters folded.
std::string text_key(std::string_view text);

// ---- Document codes taken by another partner's document ----

enum class CodedDocument : std::uint8_t { Quote, SalesOrder, PurchaseOrder, DeliveryNote, RmaTicket };

// "-" for none, else the id; an RMA ticket joins its customer and supplier.
std::string partner_key(std::optional<std::int64_t> partner);
std::string partner_key(std::optional<std::int64_t> first, std::optional<std::int64_t> second);

// The local code a source document of `source_code` and this (mapped)
// partner was given by an earlier merge, when one was.
Result<std::optional<std::string>> renamed_document_code(Connection& target, CodedDocument kind,
                                                         std::string_view source_code,
                                                         std::string_view partner);
// A fresh code of the local sequence for the kind (today, the prefix of the
// settings), remembered for this source code and partner so that the next
// merge of the same file finds the document again.
Result<std::string> rename_document_code(Connection& target, CodedDocument kind,
                                         std::string_view source_code, std::string_view partner);

// The local documents of one kind by code: the first row of the code and
// its partner key.
struct CodedRow {
    std::int64_t id = 0;
    std::string partner;
};
using CodeIndex = std::unordered_map<std::string, CodedRow>;

// Where a source document of `code` and (mapped) `partner` belongs: the
// local document of that code when its partner is the same, else the one an
// earlier merge renamed it to; otherwise it is inserted, under its own code
// when that is free here and under a fresh one (`needs_fresh_code`) when
// another partner's document holds it.
struct CodeDecision {
    std::optional<std::int64_t> local_id;
    std::string code;
    bool needs_fresh_code = false;
};
Result<CodeDecision> decide_document_code(Connection& target, const CodeIndex& index,
                                          CodedDocument kind, const std::string& code,
                                          const std::string& partner);

// The code a row of the file names another document by: the local code when
// that document was renamed, else the text as the file has it.
std::string code_for(const std::unordered_map<std::int64_t, std::string>& renamed,
                     std::optional<std::int64_t> source_id, const std::string& source_code);

// ---- The steps, in the order they run ----

Status merge_file_media_assets(DataFileImportContext& ctx);
Status merge_file_tombstones(DataFileImportContext& ctx);
Status merge_file_customers(DataFileImportContext& ctx);
Status merge_file_catalog_items(DataFileImportContext& ctx);
Status merge_file_quotes(DataFileImportContext& ctx);
Status merge_file_inventory_movements(DataFileImportContext& ctx);
Status merge_file_suppliers(DataFileImportContext& ctx);
Status merge_file_sourcing_requests(DataFileImportContext& ctx);
Status merge_file_sales_orders(DataFileImportContext& ctx);
Status merge_file_purchase_orders(DataFileImportContext& ctx);
Status merge_file_goods_receipts(DataFileImportContext& ctx);
Status merge_file_delivery_notes(DataFileImportContext& ctx);
Status merge_file_payment_records(DataFileImportContext& ctx);
Status merge_file_payment_allocations(DataFileImportContext& ctx);
Status refresh_merged_order_payments(DataFileImportContext& ctx);
Status merge_file_rma_tickets(DataFileImportContext& ctx);
Status merge_file_rma_ticket_items(DataFileImportContext& ctx);

// ---- Customers and suppliers recognised by tax code, phone or names ----

enum class PartyTable : std::uint8_t { Customers, Suppliers };

// The local parties of one table held as key maps, built once per step and
// told about every row the step inserts.
class LocalPartyIndex {
public:
    static Result<LocalPartyIndex> load(Connection& target, PartyTable table);
    void add(std::int64_t id, std::string_view tax_code, std::string_view phone,
             std::string_view name, std::string_view company_name);

private:
    friend std::optional<std::int64_t> find_local_party_id(const LocalPartyIndex&, std::string_view,
                                                           std::string_view, std::string_view,
                                                           std::string_view);
    std::unordered_map<std::string, std::int64_t> by_tax_code_, by_phone_, by_names_;
};

// The first local party with the same trimmed tax code, else the same
// trimmed phone, else the same trimmed names ignoring ASCII case (also when
// both names are blank). Tax code and phone count only when not blank.
std::optional<std::int64_t> find_local_party_id(const LocalPartyIndex& index,
                                                std::string_view tax_code, std::string_view phone,
                                                std::string_view name,
                                                std::string_view company_name);

}  // namespace zarem::db::merge
