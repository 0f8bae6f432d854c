/*
 * Runs fixed SELECTs under the database lock and turns the rows into plain result structs. The
 * price history takes purchase-order lines and answered sourcing requests from two queries and
 * sorts them together in memory, while delivery notes and their lines are matched through a map.
 * The linked-documents call builds on the delivery-note list and takes the lock anew for its own
 * reads. An error leaves a function at once through ZTRY, without a partial result.
 */
#include "db/b2b_ops/price_history.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/document_payments.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kPurchasePricesSql =
    "SELECT po.po_code, po.supplier_name, poi.unit_cost, po.order_date "
    "FROM purchase_order_items poi "
    "INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE poi.catalog_item_id = ?1 "
    "AND po.status <> 'cancelled' "
    "AND poi.unit_cost > 0 "
    "ORDER BY po.order_date DESC, po.id DESC";
// The first ten characters cut an RFC 3339 timestamp to its YYYY-MM-DD day, so that it compares
// with an order date. The full updated_at still sorts the rows here, and the stable sort later
// keeps that order among equal entries.
constexpr std::string_view kSourcingPricesSql =
    "SELECT id, quote_code, supplier_name, cost_price, substr(updated_at, 1, 10) "
    "FROM sourcing_requests "
    "WHERE catalog_item_id = ?1 "
    "AND status = 'priced' "
    "AND cost_price > 0 "
    "ORDER BY updated_at DESC, id DESC";

std::string cols(std::string_view columns) { return std::string(columns); }

// The text is built on the first call and kept for the life of the program; C++ lets one thread
// build such a static while others wait.
const std::string& sourcing_requests_sql() {
    static const std::string s =
        "SELECT " + cols(db::kSourcingRequestColumns) + " FROM sourcing_requests ORDER BY id DESC";
    return s;
}
const std::string& notes_of_order_sql() {
    static const std::string s = "SELECT " + cols(db::kDeliveryNoteColumns) +
                                 " FROM delivery_notes WHERE so_id = ?1 ORDER BY id DESC";
    return s;
}
// The lines come ordered by note and then by id, so appending them to a map by note keeps each
// note's lines in id order.
const std::string& note_lines_of_order_sql() {
    static const std::string s =
        "SELECT " + db::qualified_columns("dni", db::kDeliveryNoteItemColumns) +
        " FROM delivery_note_items dni INNER JOIN delivery_notes dn ON dn.id = dni.dn_id "
        "WHERE dn.so_id = ?1 ORDER BY dni.dn_id ASC, dni.id ASC";
    return s;
}
// The tickets of the order or of one of its delivery notes; the same list
// as filtering every ticket, without reading them all.
const std::string& tickets_of_order_sql() {
    static const std::string s =
        "SELECT " + cols(db::kRmaTicketColumns) +
        " FROM rma_tickets WHERE so_id = ?1 "
        "OR dn_id IN (SELECT id FROM delivery_notes WHERE so_id = ?1) ORDER BY id DESC";
    return s;
}

}  // namespace

Result<std::vector<PriceHistoryEntry>> load_item_purchase_price_history(
    const db::SharedDatabase& shared, std::int64_t catalog_item_id) {
    std::vector<PriceHistoryEntry> out;
    {
        // This block ends the hold of the lock before the sort, which needs no database.
        auto db = ZTRY(db::lock_database(shared));
        {
            auto st = ZTRY(db->prepare(kPurchasePricesSql));
            ZTRY(st.bind(1, catalog_item_id));
            while (ZTRY(st.step()))
                out.push_back({ZTRY(st.get_text(0)), ZTRY(st.get_text(1)), ZTRY(st.get_i64(2)),
                               ZTRY(st.get_text(3))});
        }
        auto st = ZTRY(db->prepare(kSourcingPricesSql));
        ZTRY(st.bind(1, catalog_item_id));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::string quote_code = trim_text(ZTRY(st.get_text(1)));
            std::string reference = quote_code.empty() ? fmt::format("SR#{}", id)
                                                       : fmt::format("SR#{} ({})", id, quote_code);
            out.push_back({std::move(reference), ZTRY(st.get_text(2)), ZTRY(st.get_i64(3)),
                           ZTRY(st.get_text(4))});
        }
    }
    // The orders and the requests arrive as two separate runs, so they need one sort together.
    // Both keys compare as text: YYYY-MM-DD dates sort by day, but SR#9 comes before SR#10 on the
    // same day, because the character 9 is greater than 1. Entries equal in both keep the order in
    // which they were read.
    std::stable_sort(out.begin(), out.end(), [](const PriceHistoryEntry& a, const PriceHistoryEntry& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.reference > b.reference;
    });
    return out;
}

Result<std::vector<SourcingRequest>> list_sourcing_requests(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(sourcing_requests_sql()));
    return db::collect_sourcing_request_rows(st);
}

Result<CustomerCreditSummary> load_customer_credit_exposure(const db::SharedDatabase& shared,
                                                            std::int64_t customer_id) {
    if (auto one = ZTRY(compute_customer_credit_summary(shared, customer_id, std::nullopt))) return std::move(*one);
    return fail(fmt::format("Không tìm thấy khách hàng (ID #{})", customer_id));
}

Result<std::vector<DeliveryNoteWithItems>> list_delivery_notes_for_sales_order(
    const db::SharedDatabase& shared, std::int64_t so_id) {
    // One hold covers both queries, so no other holder of this lock can change the notes between
    // reading them and reading their lines.
    auto db = ZTRY(db::lock_database(shared));
    std::vector<DeliveryNote> notes;
    {
        auto st = ZTRY(db->prepare(notes_of_order_sql()));
        ZTRY(st.bind(1, so_id));
        notes = ZTRY(db::collect_delivery_note_rows(st));
    }
    std::vector<DeliveryNoteWithItems> out;
    if (notes.empty()) return out;

    std::unordered_map<std::int64_t, std::vector<DeliveryNoteItem>> lines;
    {
        auto st = ZTRY(db->prepare(note_lines_of_order_sql()));
        ZTRY(st.bind(1, so_id));
        while (auto line = ZTRY(db::next_delivery_note_item_row(st))) {
            const std::int64_t dn_id = line->dn_id;
            lines[dn_id].push_back(std::move(*line));
        }
    }
    out.reserve(notes.size());
    for (auto& note : notes) {
        std::vector<DeliveryNoteItem> items;
        // A note without lines is still returned, with an empty list. The vector can be moved out
        // because a note id occurs once.
        if (auto it = lines.find(note.id); it != lines.end()) items = std::move(it->second);
        out.push_back(DeliveryNoteWithItems{std::move(note), std::move(items)});
    }
    return out;
}

Result<SalesOrderLinkedDocuments> load_sales_order_linked_documents(const db::SharedDatabase& shared,
                                                                    std::int64_t so_id) {
    SalesOrderLinkedDocuments out;
    out.delivery_notes = ZTRY(list_delivery_notes_for_sales_order(shared, so_id));
    out.payments = ZTRY(list_payments_for_document(shared, "so", so_id));
    {
        // load_purchase_orders_for_sales_order works on an open connection, so the lock is taken
        // here; list_delivery_notes_for_sales_order takes it itself and is called with no hold.
        auto db = ZTRY(db::lock_database(shared));
        out.purchase_orders = ZTRY(load_purchase_orders_for_sales_order(*db, so_id));
    }
    {
        auto db = ZTRY(db::lock_database(shared));
        auto st = ZTRY(db->prepare(tickets_of_order_sql()));
        ZTRY(st.bind(1, so_id));
        out.rma_tickets = ZTRY(db::collect_rma_ticket_rows(st));
    }
    return out;
}

}  // namespace zarem::b2b
