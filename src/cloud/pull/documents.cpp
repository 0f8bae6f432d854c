/*
 * Reads the business document tables from the cloud into one CloudDocumentTables, and folds status
 * texts between cloud and local codes. fetch_cloud_documents fills the lookup maps first, then
 * gives the same output to a DocumentPull, whose run calls one method per table and stops at the
 * first failed Status. Those methods share the session, the role, the cursor and the choice of
 * filter column. For sales orders, purchase orders and delivery notes the order of steps matters:
 * fetch headers, add the parents of changed lines, fetch lines for the resulting ids, leave out
 * held documents, then join each remaining header with its lines.
 */
#include "cloud/pull/documents.h"

#include <algorithm>
#include <unordered_set>

#include "cloud/pull/document_records.h"
#include "cloud/pull/document_rows.h"
#include "cloud/pull/documents_fields.h"
#include "cloud/pull/line_groups.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/row_reader.h"
#include "utils/import_files.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

// Only ASCII letters change case, so accented letters keep theirs. A text of blanks comes back
// empty, which is what the callers test before they choose a fallback.
std::string folded(std::string_view text) { return ascii_lower(trim_text(text)); }

// The first of two texts that is not blank, folded.
std::string folded_first_given(std::string_view preferred, std::string_view fallback) {
    // The test for empty comes after trimming, so a preferred text of two spaces with the fallback
    // "OUT" gives "out". When both are blank the result is empty and the caller decides what that
    // means.
    std::string first = folded(preferred);
    return first.empty() ? folded(fallback) : first;
}

}  // namespace

// The field list is a template argument, and fetch_cloud_goods_receipts uses the same one, so a
// key added to the list reaches both the page reader and the pull.
Result<std::vector<CloudGoodsReceiptRow>> parse_cloud_goods_receipt_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudGoodsReceiptRowPulled>(body);
}
Result<std::vector<CloudPaymentAllocationRow>> parse_cloud_payment_allocation_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudPaymentAllocationRowPulled>(body);
}
Result<std::vector<CloudRmaTicketItemRow>> parse_cloud_rma_ticket_item_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudRmaTicketItemRowPulled>(body);
}

std::string fold_cloud_payment_status(std::string_view status) {
    std::string s = folded(status);
    return s.empty() ? std::string("posted") : s;
}

std::string fold_cloud_payment_direction(std::string_view ledger_direction, std::string_view direction) {
    // There is no default here, unlike the status: two blank texts give an empty direction.
    return folded_first_given(ledger_direction, direction);
}

std::string fold_cloud_payment_ref_type(std::string_view ledger_ref_type, std::string_view ref_type) {
    return folded_first_given(ledger_ref_type, ref_type);
}

std::string fold_cloud_rma_status(std::string_view workflow_status, std::string_view status) {
    // The default is applied only after both texts proved blank: a blank workflow status with "
    // Closed " gives "closed", while two blanks give "received".
    std::string s = folded_first_given(workflow_status, status);
    return s.empty() ? std::string("received") : s;
}

std::string delivery_note_status_from_cloud(std::string_view status, std::string_view dispatch_state) {
    const std::string s = folded(status);
    const std::string d = folded(dispatch_state);
    // Tested first, because the next line would return "draft" as it stands. A "draft" with a
    // blank state becomes "pending_dispatch", but a "draft" with the state "delivered" falls
    // through and stays "draft".
    if (s == "draft" && (d.empty() || d == "pending_dispatch" || d == "draft")) return "pending_dispatch";
    // The status outranks the dispatch state: "invoiced" with "delivered" gives "invoiced". The
    // state counts only when the status is blank, and "delivered" is the answer when both are.
    if (!s.empty()) return s;
    if (!d.empty()) return d;
    return "delivered";
}

void fill_document_lookup_maps(UserRole role, std::span<const Customer> customers,
                               std::span<const QuoteBundle> quotes, const KnownCustomerNames& known_names,
                               const KnownQuoteRefs& known_quote_refs, CloudDocumentTables& out) {
    // The sum is an upper bound, since an id in both sources takes one entry.
    out.customer_names.reserve(known_names.size() + customers.size());
    for (const auto& [id, name] : known_names) {
        std::string trimmed = trim_text(name);
        if (id >= 1 && !trimmed.empty()) out.customer_names.insert_or_assign(id, std::move(trimmed));
    }
    for (const auto& customer : customers) {
        std::string trimmed = trim_text(customer.name);
        // Skipping blanks also protects what is already there: a customer whose name is blank
        // leaves the known name for that id in place instead of erasing it.
        if (customer.id >= 1 && !trimmed.empty()) out.customer_names.insert_or_assign(customer.id, std::move(trimmed));
    }

    out.quote_refs.reserve(known_quote_refs.size() + quotes.size());
    // Both sources of quotation refs go through this one lambda, so the same id, code and version
    // rules hold for each. A version of 0 is stored as 1, and a blank code stores nothing.
    const auto add_ref = [&](std::int64_t id, std::string_view code, std::int32_t version) {
        std::string trimmed = trim_text(code);
        if (id < 1 || trimmed.empty()) return;
        out.quote_refs.insert_or_assign(id, CloudQuoteRef{std::move(trimmed), std::max<std::int32_t>(version, 1)});
    };
    for (const auto& [id, ref] : known_quote_refs) add_ref(id, ref.quote_code, ref.version);
    // Must come after the known refs: insert_or_assign lets the last writer win, so a quotation
    // pulled in this run replaces what was known about the same id.
    for (const auto& bundle : quotes) add_ref(bundle.quote.id, bundle.quote.quote_code, bundle.quote.version);

    // For Sales the name to cloud id map stays empty; the two maps above are filled for every
    // role.
    if (role == UserRole::Sales) return;
    for (const auto& customer : customers) {
        // This map yields the cloud id, whereas customer_names above is keyed by customer.id, so
        // customers without a cloud id are skipped. Where two customers share a folded name, the
        // later one in the span wins.
        if (!customer.cloud_id || *customer.cloud_id < 1 || is_blank(customer.name)) continue;
        out.customer_ids_by_name.insert_or_assign(imports::lower_trimmed_key(customer.name), *customer.cloud_id);
    }
}

namespace {

Result<std::vector<CloudGoodsReceiptRow>> fetch_cloud_goods_receipts(CloudSession& session, std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudGoodsReceiptRowPulled>(session, path,
                                                                "Không thể tải danh sách phiếu nhập kho (GRN) từ Cloud");
}

Result<std::vector<CloudPaymentAllocationRow>> fetch_cloud_payment_allocations(CloudSession& session,
                                                                              std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudPaymentAllocationRowPulled>(
        session, path, "Không thể tải phân bổ thanh toán (payment_allocations) từ Cloud");
}

Result<std::vector<CloudRmaTicketItemRow>> fetch_cloud_rma_ticket_items(CloudSession& session, std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudRmaTicketItemRowPulled>(session, path,
                                                                 "Không thể tải chi tiết dòng phiếu RMA từ Cloud");
}

// Each entry pairs a line table with the column that holds its document's id. The "_safe" ending
// matters: add_parents_of_changed_lines cuts it off before asking for held documents, and the
// calls to leave_out_held_documents spell the bare name, so a renamed table has to be changed in
// both places.
constexpr LineTable kSalesOrderLines{"sales_order_items_safe", "so_id"};
constexpr LineTable kPurchaseOrderLines{"purchase_order_items", "po_id"};
constexpr LineTable kDeliveryNoteLines{"delivery_note_items_safe", "dn_id"};

template <class Row>
std::vector<std::int64_t> ids_of(const std::vector<Row>& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
}

// Meant for a single run into fresh tables: most methods append to the output lists, so a second
// run into the same tables would repeat rows.
class DocumentPull {
public:
    // The session and the cursor are kept by reference and must outlive the object, so a temporary
    // cursor must not be passed.
    DocumentPull(CloudSession& session, UserRole role, const std::optional<std::string>& cursor, CloudPullKey key)
        : session_(session), role_(role), cursor_(cursor), sales_(role == UserRole::Sales),
          by_mark_(key == CloudPullKey::ChangeMark) {}

    // Sales makes no request for suppliers, purchase orders or goods receipts, and those lists
    // stay empty. After a failure the output may be partly filled; fetch_cloud_documents then
    // discards it.
    Status run(CloudDocumentTables& out) {
        if (!sales_) {
            if (auto s = suppliers(out); !s) return s;
        }
        if (auto s = sourcing_requests(out); !s) return s;
        if (auto s = sales_orders(out); !s) return s;
        if (!sales_) {
            if (auto s = purchase_orders(out); !s) return s;
            if (auto s = goods_receipts(out); !s) return s;
        }
        if (auto s = delivery_notes(out); !s) return s;
        if (auto s = payment_records(out); !s) return s;
        if (auto s = payment_allocations(out); !s) return s;
        if (auto s = rma_tickets(out); !s) return s;
        return rma_ticket_items(out);
    }

private:
    // Headers and changed lines both take their filter from here, which keeps the two reads of one
    // pull on the same column and cursor.
    std::string filtered(std::string_view path) const {
        return append_query_param(path, by_mark_ ? "pull_mark" : "updated_at", cursor_);
    }

    // By the mark, the documents whose lines changed while they did not
    // (a line touched without its document, a write that reached the server
    // after the document's own) are fetched too, by id, and the headers put
    // back in id order; their lines then come with the others'.
    template <class Line, class Header, class FetchLines, class FetchHeaders, class ParentOf>
    Status add_parents_of_changed_lines(const LineTable& lines, std::string_view header_table,
                                        std::vector<Header>& headers, FetchLines fetch_lines,
                                        FetchHeaders fetch_headers, ParentOf parent_of) {
        // By edit time, or without a cursor, the headers stay as fetched and no further request is
        // made.
        if (!by_mark_ || !cursor_) return {};
        // These lines serve only to learn their parents' ids and are then dropped. lines_of later
        // reads the lines again for whole documents, since a document needs its unchanged lines
        // too.
        auto changed = fetch_lines(session_, filtered(full_line_path(lines)));
        if (!changed) return fail(changed.error());
        // One set does two jobs: insert reports true only for an id not seen before, which skips
        // headers already received and removes duplicates. With headers 4 and 7 and changed lines
        // of 7, 9 and 9, only 9 ends up in missing.
        std::unordered_set<std::int64_t> held;
        for (const Header& h : headers) held.insert(h.id);
        std::vector<std::int64_t> missing;
        for (const Line& l : *changed)
            if (held.insert(parent_of(l)).second) missing.push_back(parent_of(l));
        // A changed line set aside brings its document too, to be held back
        // and named with it.
        std::string_view line_table = lines.table;
        // Five is the length of "_safe": "sales_order_items_safe" becomes "sales_order_items", the
        // name later given to leave_out_held_documents. "purchase_order_items" has no such ending
        // and stays whole.
        if (line_table.ends_with("_safe")) line_table.remove_suffix(5);
        for (const std::int64_t parent : held_documents_of(line_table))
            if (held.insert(parent).second) missing.push_back(parent);
        if (missing.empty()) return {};
        std::sort(missing.begin(), missing.end());
        // The path builder for lines is reused for headers by naming "id" as the parent column, so
        // each header is selected by its own id. The ids may be spread over several paths, and a
        // failure in one of them ends the pull.
        for (const std::string& path : line_paths_by_parent(LineTable{header_table, "id"}, missing)) {
            auto more = fetch_headers(session_, path);
            if (!more) return fail(more.error());
            headers.insert(headers.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
        }
        // The added headers were appended at the end: 3, 8, 12 followed by 5 has to become 3, 5,
        // 8, 12.
        std::stable_sort(headers.begin(), headers.end(), [](const Header& a, const Header& b) { return a.id < b.id; });
        return {};
    }

    template <class Line, class Fetch>
    Result<std::vector<Line>> lines_of(const LineTable& table, const std::vector<std::int64_t>& parents, Fetch fetch) {
        // What counts is whether a cursor exists, not its text. The parents must therefore already
        // include the headers added for changed lines, or those documents would arrive without
        // lines.
        auto lines = fetch_lines_by_parent<Line>(table, parents, cursor_.has_value(),
                                                 [&](const std::string& path) { return fetch(session_, path); });
        // Sorting happens only on success; a failed result is returned untouched for the caller to
        // check.
        if (lines) sort_lines_by_place(*lines);
        return lines;
    }

    Status suppliers(CloudDocumentTables& out) {
        // This fetch takes the cursor and the column name instead of a finished path, so the
        // choice made in filtered is repeated here and the two must stay the same.
        auto rows = fetch_cloud_suppliers(session_, cursor_, by_mark_ ? "pull_mark" : "updated_at");
        if (!rows) return fail(rows.error());
        out.suppliers.reserve(rows->size());
        for (const auto& row : *rows) out.suppliers.push_back(supplier_from_cloud_row(row));
        return {};
    }

    Status sourcing_requests(CloudDocumentTables& out) {
        auto rows = fetch_cloud_sourcing_requests(session_, filtered("/rest/v1/sourcing_requests_safe?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        out.sourcing_requests.reserve(rows->size());
        for (const auto& row : *rows) {
            out.sourcing_requests.push_back(sourcing_request_from_cloud_row(row, role_));
            // The requester is kept beside the request, under the request's id. A request with a
            // missing or blank requester has no entry, so a lookup must allow for that.
            if (row.requested_by_id && !is_blank(*row.requested_by_id))
                out.sourcing_requesters.insert_or_assign(row.id, trim_text(*row.requested_by_id));
        }
        return {};
    }

    Status sales_orders(CloudDocumentTables& out) {
        auto rows = fetch_cloud_sales_orders(session_, filtered("/rest/v1/sales_orders?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        // The headers are passed to be changed: parents found through their lines are added to
        // *rows, so ids_of must be called after this step.
        if (auto s = add_parents_of_changed_lines<CloudSalesOrderItemRow>(
                kSalesOrderLines, "sales_orders", *rows, fetch_cloud_sales_order_items, fetch_cloud_sales_orders,
                [](const CloudSalesOrderItemRow& l) { return l.so_id; });
            !s)
            return s;
        auto lines = lines_of<CloudSalesOrderItemRow>(kSalesOrderLines, ids_of(*rows), fetch_cloud_sales_order_items);
        if (!lines) return fail(lines.error());
        // Done before the join, so that a held order is not built from an incomplete set of lines.
        // The lambda supplies the code the order is named by.
        leave_out_held_documents(*rows, "sales_order_items", "sales_orders",
                                 [](const CloudSalesOrderRow& r) { return r.so_code; });
        // The lines are moved away here; nothing below may read them.
        auto groups = group_lines_by_parent(std::move(*lines), [](const CloudSalesOrderItemRow& l) { return l.so_id; });
        out.sales_orders.reserve(rows->size());
        for (const auto& row : *rows) {
            PulledSalesOrder pulled{sales_order_from_cloud_row(row), {}, row.creation_key};
            for (const auto& line : take_lines_of(groups, row.id))
                pulled.items.push_back(sales_order_item_from_cloud_row(line, role_));
            // Needs the complete item list, so it has to follow the loop above.
            set_sales_order_line_totals(pulled.order, pulled.items);
            out.sales_orders.push_back(std::move(pulled));
        }
        return {};
    }

    // Follows the same steps as sales_orders, but converts items without regard to the role, since
    // run does not call it for Sales, and sets no line totals.
    Status purchase_orders(CloudDocumentTables& out) {
        auto rows = fetch_cloud_purchase_orders(session_, filtered("/rest/v1/purchase_orders?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        if (auto s = add_parents_of_changed_lines<CloudPurchaseOrderItemRow>(
                kPurchaseOrderLines, "purchase_orders", *rows, fetch_cloud_purchase_order_items,
                fetch_cloud_purchase_orders, [](const CloudPurchaseOrderItemRow& l) { return l.po_id; });
            !s)
            return s;
        auto lines = lines_of<CloudPurchaseOrderItemRow>(kPurchaseOrderLines, ids_of(*rows),
                                                         fetch_cloud_purchase_order_items);
        if (!lines) return fail(lines.error());
        leave_out_held_documents(*rows, "purchase_order_items", "purchase_orders",
                                 [](const CloudPurchaseOrderRow& r) { return r.po_code; });
        auto groups = group_lines_by_parent(std::move(*lines), [](const CloudPurchaseOrderItemRow& l) { return l.po_id; });
        out.purchase_orders.reserve(rows->size());
        for (const auto& row : *rows) {
            PulledPurchaseOrder pulled{purchase_order_from_cloud_row(row), {}, row.creation_key};
            for (const auto& line : take_lines_of(groups, row.id))
                pulled.items.push_back(purchase_order_item_from_cloud_row(line));
            out.purchase_orders.push_back(std::move(pulled));
        }
        return {};
    }

    Status goods_receipts(CloudDocumentTables& out) {
        auto rows = fetch_cloud_goods_receipts(session_, filtered("/rest/v1/goods_receipts?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        // A receipt carries its lines inside its own row, as lines_json, so there is no line table
        // to fetch or join. Defaults are filled in place before the whole vector is handed over.
        for (auto& row : *rows) apply_goods_receipt_defaults(row);
        out.goods_receipts = std::move(*rows);
        return {};
    }

    Status delivery_notes(CloudDocumentTables& out) {
        auto rows = fetch_cloud_delivery_notes(session_, filtered("/rest/v1/delivery_notes?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        if (auto s = add_parents_of_changed_lines<CloudDeliveryNoteItemRow>(
                kDeliveryNoteLines, "delivery_notes", *rows, fetch_cloud_delivery_note_items,
                fetch_cloud_delivery_notes, [](const CloudDeliveryNoteItemRow& l) { return l.dn_id; });
            !s)
            return s;
        auto lines = lines_of<CloudDeliveryNoteItemRow>(kDeliveryNoteLines, ids_of(*rows),
                                                        fetch_cloud_delivery_note_items);
        if (!lines) return fail(lines.error());
        out.delivery_note_item_refs.reserve(lines->size());
        // Has to run before the lines are moved into groups. It also precedes the removal of held
        // notes, so the refs cover every line fetched, including those of notes that are then left
        // out.
        for (const auto& line : *lines)
            out.delivery_note_item_refs.insert_or_assign(line.id, CloudDeliveryNoteItemRef{line.sku, line.item_name, line.dn_id});
        leave_out_held_documents(*rows, "delivery_note_items", "delivery_notes",
                                 [](const CloudDeliveryNoteRow& r) { return r.dn_code; });
        auto groups = group_lines_by_parent(std::move(*lines), [](const CloudDeliveryNoteItemRow& l) { return l.dn_id; });
        out.delivery_notes.reserve(rows->size());
        for (const auto& row : *rows) {
            PulledDeliveryNote pulled{delivery_note_from_cloud_row(row), {}, row.creation_key};
            for (const auto& line : take_lines_of(groups, row.id))
                pulled.items.push_back(delivery_note_item_from_cloud_row(line, role_));
            out.delivery_notes.push_back(std::move(pulled));
        }
        return {};
    }

    Status payment_records(CloudDocumentTables& out) {
        auto rows = fetch_cloud_payment_records(session_, filtered("/rest/v1/payment_records?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        // The conversion may yield nothing for this role; such a row is skipped and is not an
        // error, so the list can be shorter than the rows received.
        for (const auto& row : *rows)
            if (auto record = payment_record_from_cloud_row(row, role_)) out.payment_records.push_back(std::move(*record));
        return {};
    }

    Status payment_allocations(CloudDocumentTables& out) {
        auto rows = fetch_cloud_payment_allocations(session_, filtered("/rest/v1/payment_allocations?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        // A row is moved from only once the role check has accepted it.
        for (auto& row : *rows)
            if (keeps_payment_allocation(row, role_)) out.payment_allocations.push_back(std::move(row));
        return {};
    }

    Status rma_tickets(CloudDocumentTables& out) {
        auto rows = fetch_cloud_rma_tickets(session_, filtered("/rest/v1/rma_tickets_safe?select=*&order=id.asc"),
                                            "Không thể tải danh sách phiếu RMA từ Cloud");
        if (!rows) return fail(rows.error());
        for (const auto& row : *rows)
            if (auto ticket = rma_ticket_from_cloud_row(row, role_)) {
                // Stored only for tickets that passed the conversion and only when the row has a
                // key, so a missing entry means that no key was received for a kept ticket.
                if (row.creation_key) out.rma_ticket_creation_keys[row.id] = *row.creation_key;
                out.rma_tickets.push_back(std::move(*ticket));
            }
        return {};
    }

    // Lines are chosen by their own updated_at and kept whatever the role:
    // the lines of a return to vendor a Sales user does not hold stay too.
    Status rma_ticket_items(CloudDocumentTables& out) {
        auto rows = fetch_cloud_rma_ticket_items(session_, filtered("/rest/v1/rma_ticket_items?select=*&order=id.asc"));
        if (!rows) return fail(rows.error());
        // Paged by id; taken ticket by ticket, as the merge expects them.
        std::stable_sort(rows->begin(), rows->end(),
                         [](const CloudRmaTicketItemRow& a, const CloudRmaTicketItemRow& b) { return a.rma_id < b.rma_id; });
        for (auto& row : *rows) apply_rma_ticket_item_defaults(row);
        out.rma_ticket_items = std::move(*rows);
        return {};
    }

    CloudSession& session_;
    UserRole role_;
    const std::optional<std::string>& cursor_;
    bool sales_;
    // True filters by "pull_mark" and turns on the search for parents of changed lines; false
    // filters by "updated_at" and skips that search.
    bool by_mark_;
};

}  // namespace

Result<CloudDocumentTables> fetch_cloud_documents(CloudSession& session, UserRole role,
                                                  std::span<const Customer> customers,
                                                  std::span<const QuoteBundle> quotes,
                                                  const KnownCustomerNames& known_customer_names,
                                                  const KnownQuoteRefs& known_quote_refs,
                                                  const std::optional<std::string>& cursor, CloudPullKey key) {
    CloudDocumentTables out;
    fill_document_lookup_maps(role, customers, quotes, known_customer_names, known_quote_refs, out);
    DocumentPull pull(session, role, cursor, key);
    // The tables are returned only when every step succeeded, so a caller cannot mistake a partial
    // pull for a complete one.
    if (auto s = pull.run(out); !s) return fail(s.error());
    return out;
}

CloudDeliveryNoteStatus delivery_note_status_for_cloud(std::string_view local_status) {
    const std::string s = folded(local_status);
    // Both local names are sent as one pair, which delivery_note_status_from_cloud reads back as
    // "pending_dispatch".
    if (s == "pending_dispatch" || s == "draft") return {"draft", "pending_dispatch"};
    if (s == "invoiced") return {"invoiced", "invoiced"};
    if (s == "cancelled") return {"cancelled", "cancelled"};
    // Any other text, a blank one included, is sent as delivered, so a new local status needs its
    // own line above to reach the cloud under its own name.
    return {"delivered", "delivered"};
}

}  // namespace zarem::cloud
