/*
 * Decides which credit summaries, delivery notes and orders a finance list keeps, and gives the
 * display text of the filter pills. Each row test combines a business rule with a text search, and
 * the list functions run that test over a span and return either references or copies. The
 * receivable and payable lists also have a faster path: the search texts are prepared once per
 * loaded list, then the overloads taking prepared rows pair them with the summaries by position.
 * Those prepared rows must therefore come from the same list in the same order, and be built again
 * when it changes. Nothing is remembered between calls and the input lists stay untouched.
 */
#include "ui/finance/logic/finance_filters.h"

#include <algorithm>

#include "db/b2b_ops/po_figures.h"
#include "ui/voucher_form/form_utils.h"
#include "models/money.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::ui::finance {
namespace {

// Only the stored status is trimmed, so the code must be passed without blanks around it.
bool status_is(std::string_view stored, std::string_view code) {
    return equals_ignore_ascii_case(trim_text(stored), code);
}

// The first ten bytes of a trimmed date text when byte 10 starts a character
// (so "2025-03-05T08:00:00" compares as "2025-03-05"); else the whole text.
std::string date_key(std::string_view text) {
    std::string t = trim_text(text);
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so cutting in front of one would
    // leave half a character behind. Without the cut, "2025-03-05T08:00:00" would sort after the
    // bound "2025-03-05" and a note delivered on the last day of a period would drop out.
    if (t.size() > 10 && (static_cast<unsigned char>(t[10]) & 0xC0) != 0x80) t.resize(10);
    return t;
}

// The result points into the caller's rows, so it must not be used after that list is reloaded,
// resized or destroyed.
template <class T, class Pred>
std::vector<std::reference_wrapper<const T>> keep_refs(std::span<const T> rows, Pred pass) {
    std::vector<std::reference_wrapper<const T>> out;
    for (const T& row : rows)
        if (pass(row)) out.emplace_back(row);
    return out;
}

// Copies stay valid after the source list is replaced, at the price of copying each row that
// passes.
template <class T, class Pred>
std::vector<T> keep_copies(std::span<const T> rows, Pred pass) {
    std::vector<T> out;
    for (const T& row : rows)
        if (pass(row)) out.push_back(row);
    return out;
}

// Gives null for an unknown id; otherwise the pointer stays valid only while the entry remains in
// the map.
const Customer* find_customer(const CustomersById& customers, std::int64_t id) {
    auto it = customers.find(id);
    return it == customers.end() ? nullptr : &it->second;
}


// A filter value outside the enum matches no case and leaves the row in, the same as the All pill.
bool ar_rule_passes(const CustomerCreditSummary& s, ArAgingFilter filter) {
    bool pass = true;
    switch (filter) {
        // An open order is enough on its own, so a customer who owes 0 but has one open order is
        // still listed.
        case ArAgingFilter::WithDebt: pass = s.outstanding_ar >= 1 || s.open_so_count >= 1; break;
        case ArAgingFilter::Overdue: pass = s.overdue_ar >= 1; break;
        // A limit below 1 means no limit, so such a customer is never over it.
        case ArAgingFilter::OverLimit: pass = s.credit_limit >= 1 && s.credit_limit < s.outstanding_ar; break;
        case ArAgingFilter::RefundBalance:
            // Either kind of credit qualifies: money beyond the customer's orders, or an advance
            // still held.
            pass = s.excess_over_orders > 0 || s.customer_advance_credit > 0;
            break;
        case ArAgingFilter::All: pass = true; break;
    }
    return pass;
}

// Payable counterpart of the receivable rule; here too an open order counts as debt and an unknown
// filter value keeps the row.
bool ap_rule_passes(const SupplierApSummary& s, ApAgingFilter filter) {
    switch (filter) {
        case ApAgingFilter::WithDebt: return s.outstanding_ap >= 1 || s.open_po_count >= 1;
        case ApAgingFilter::Overdue: return s.overdue_ap >= 1;
        case ApAgingFilter::All: return true;
    }
    return true;
}

// The fields each search looks at.
std::vector<std::string_view> ar_search_fields(const CustomerCreditSummary& s, const Customer* customer) {
    // The returned views borrow their text from the summary and the customer, so both must outlive
    // the search that reads them.
    if (!customer) return {s.customer_name};
    return {s.customer_name, customer->name, customer->company_name, customer->tax_code, customer->phone};
}
std::vector<std::string_view> ap_search_fields(const SupplierApSummary& s) {
    return {s.name, s.company_name, s.payment_terms, s.bank_account_no};
}

}  // namespace

// The return after the switch covers a value outside the enum with the label of the first pill;
// the other two label functions do the same.
std::string_view ar_aging_filter_label(ArAgingFilter filter) {
    switch (filter) {
        case ArAgingFilter::WithDebt: return "Tất cả có nợ";
        case ArAgingFilter::Overdue: return "Quá hạn";
        case ArAgingFilter::OverLimit: return "Vượt hạn mức";
        case ArAgingFilter::RefundBalance: return "Có số dư hoàn trả";
        case ArAgingFilter::All: return "Tất cả KH";
    }
    return "Tất cả có nợ";
}

std::string_view ap_aging_filter_label(ApAgingFilter filter) {
    switch (filter) {
        case ApAgingFilter::WithDebt: return "Tất cả có nợ AP";
        case ApAgingFilter::Overdue: return "Quá hạn AP";
        case ApAgingFilter::All: return "Tất cả NCC";
    }
    return "Tất cả có nợ AP";
}

std::string_view cash_book_direction_label(CashBookDirectionFilter filter) {
    switch (filter) {
        case CashBookDirectionFilter::All: return "Tất cả";
        case CashBookDirectionFilter::Receipts: return "Phiếu thu AR";
        case CashBookDirectionFilter::Payments: return "Phiếu chi AP";
        case CashBookDirectionFilter::Expenses: return "Chi phí";
        case CashBookDirectionFilter::Refunds: return "Hoàn tiền";
    }
    return "Tất cả";
}

bool dn_is_invoiced(const DeliveryNote& note) {
    // Either sign is enough: a note with an e-invoice number counts as invoiced whatever its
    // status says.
    return status_is(note.status, "invoiced") || !trim_text(note.einvoice_no).empty();
}

bool dn_fully_returned(const DeliveryNoteWithItems& note) {
    // all_of is true for an empty range, so without this test a note with no lines would count as
    // fully returned.
    if (note.items.empty()) return false;
    return std::all_of(note.items.begin(), note.items.end(), [](const DeliveryNoteItem& line) {
        // The tolerance absorbs rounding in fractional quantities. A line with 5 delivered and 7
        // returned gives 0 and counts as returned, and so does a line with nothing delivered.
        return std::max(0.0, line.delivered_qty - line.returned_qty) <= 0.000001;
    });
}

bool matches_ar_filter(const CustomerCreditSummary& s, const Customer* customer, ArAgingFilter filter,
                       std::string_view search) {
    // The number tests run first, so the text search is spent only on rows the pill already keeps.
    if (!ar_rule_passes(s, filter)) return false;
    if (is_blank(search)) return true;
    auto fields = ar_search_fields(s, customer);
    return search_text_matches(std::span<const std::string_view>(fields), trim_text(search));
}

bool matches_ap_filter(const SupplierApSummary& s, ApAgingFilter filter, std::string_view search) {
    if (!ap_rule_passes(s, filter)) return false;
    if (is_blank(search)) return true;
    auto fields = ap_search_fields(s);
    return search_text_matches(std::span<const std::string_view>(fields), trim_text(search));
}

bool matches_einvoice_filter(const DeliveryNoteWithItems& row, EinvoiceListFilter filter, std::string_view from,
                             std::string_view to, std::string_view search) {
    const DeliveryNote& note = row.note;
    // These two statuses are dropped under every filter value, kEinvoiceAll included.
    if (status_is(note.status, "cancelled") || status_is(note.status, "pending_dispatch")) return false;
    if (filter == kEinvoiceInvoiced) {
        if (!dn_is_invoiced(note)) return false;
    } else if (filter != kEinvoiceAll) {
        // A fully returned note has nothing left to invoice, so it leaves the awaiting list, yet
        // it can still appear among all notes or the invoiced ones.
        if (dn_is_invoiced(note) || dn_fully_returned(row)) return false;
    }
    const std::string key = date_key(note.delivery_date);
    // A note without a delivery date skips both bounds and stays listed for any period.
    if (!key.empty()) {
        // Text order equals date order for "YYYY-MM-DD", and both bounds are inclusive: with `to`
        // at "2025-03-05", a note of "2025-03-05T08:00:00" is kept because both keys are equal.
        if (!is_blank(from) && key < date_key(from)) return false;
        if (!is_blank(to) && key > date_key(to)) return false;
    }
    if (is_blank(search)) return true;
    return search_text_matches({std::string_view(note.dn_code), std::string_view(note.so_code),
                                std::string_view(note.customer_name), std::string_view(note.einvoice_no),
                                std::string_view(note.einvoice_date), std::string_view(note.delivery_date)},
                               trim_text(search));
}

std::vector<std::reference_wrapper<const CustomerCreditSummary>> filter_ar_summaries(
    std::span<const CustomerCreditSummary> summaries, const CustomersById& customers, ArAgingFilter filter,
    std::string_view search) {
    return keep_refs(summaries, [&](const CustomerCreditSummary& s) {
        return matches_ar_filter(s, find_customer(customers, s.customer_id), filter, search);
    });
}

std::vector<CustomerCreditSummary> filter_ar_summaries_copy(std::span<const CustomerCreditSummary> summaries,
                                                            const CustomersById& customers,
                                                            ArAgingFilter filter, std::string_view search) {
    return keep_copies(summaries, [&](const CustomerCreditSummary& s) {
        return matches_ar_filter(s, find_customer(customers, s.customer_id), filter, search);
    });
}

std::vector<PreparedSearchRow> prepare_ar_search_rows(std::span<const CustomerCreditSummary> summaries,
                                                      const CustomersById& customers) {
    std::vector<PreparedSearchRow> rows;
    rows.reserve(summaries.size());
    // One row is pushed per summary with no skipping, since the filter later finds a summary's
    // text by its index alone.
    for (const auto& s : summaries) {
        auto fields = ar_search_fields(s, find_customer(customers, s.customer_id));
        rows.push_back(prepare_search_row(std::span<const std::string_view>(fields)));
    }
    return rows;
}

std::vector<PreparedSearchRow> prepare_ap_search_rows(std::span<const SupplierApSummary> summaries) {
    std::vector<PreparedSearchRow> rows;
    rows.reserve(summaries.size());
    for (const auto& s : summaries) {
        auto fields = ap_search_fields(s);
        rows.push_back(prepare_search_row(std::span<const std::string_view>(fields)));
    }
    return rows;
}

std::vector<std::reference_wrapper<const CustomerCreditSummary>> filter_ar_summaries(
    std::span<const CustomerCreditSummary> summaries, std::span<const PreparedSearchRow> prepared,
    ArAgingFilter filter, std::string_view search) {
    std::vector<std::reference_wrapper<const CustomerCreditSummary>> out;
    const bool any = !is_blank(search);
    // The query is prepared once ahead of the loop rather than for each row.
    const PreparedSearchQuery query = prepare_search_query(trim_text(search));
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (!ar_rule_passes(summaries[i], filter)) continue;
        // With a search, a summary lacking a prepared row is dropped; with a blank search the
        // prepared rows are not consulted. Given 3 summaries and 2 prepared rows, the third shows
        // only while the search box is blank.
        if (any && (i >= prepared.size() || !prepared_row_matches(prepared[i], query))) continue;
        out.emplace_back(summaries[i]);
    }
    return out;
}

std::vector<std::reference_wrapper<const SupplierApSummary>> filter_ap_summaries(
    std::span<const SupplierApSummary> summaries, std::span<const PreparedSearchRow> prepared,
    ApAgingFilter filter, std::string_view search) {
    std::vector<std::reference_wrapper<const SupplierApSummary>> out;
    const bool any = !is_blank(search);
    const PreparedSearchQuery query = prepare_search_query(trim_text(search));
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (!ap_rule_passes(summaries[i], filter)) continue;
        // Same index pairing and same handling of a short `prepared` as in the receivable
        // overload.
        if (any && (i >= prepared.size() || !prepared_row_matches(prepared[i], query))) continue;
        out.emplace_back(summaries[i]);
    }
    return out;
}

std::vector<std::reference_wrapper<const SupplierApSummary>> filter_ap_summaries(
    std::span<const SupplierApSummary> summaries, ApAgingFilter filter, std::string_view search) {
    return keep_refs(summaries, [&](const SupplierApSummary& s) { return matches_ap_filter(s, filter, search); });
}

std::vector<SupplierApSummary> filter_ap_summaries_copy(std::span<const SupplierApSummary> summaries,
                                                        ApAgingFilter filter, std::string_view search) {
    return keep_copies(summaries,
                       [&](const SupplierApSummary& s) { return matches_ap_filter(s, filter, search); });
}

std::vector<std::reference_wrapper<const DeliveryNoteWithItems>> filter_einvoice_rows(
    std::span<const DeliveryNoteWithItems> rows, EinvoiceListFilter filter, std::string_view from,
    std::string_view to, std::string_view search) {
    return keep_refs(rows, [&](const DeliveryNoteWithItems& r) {
        return matches_einvoice_filter(r, filter, from, to, search);
    });
}

std::vector<DeliveryNoteWithItems> filter_einvoice_rows_copy(std::span<const DeliveryNoteWithItems> rows,
                                                             EinvoiceListFilter filter, std::string_view from,
                                                             std::string_view to, std::string_view search) {
    return keep_copies(rows, [&](const DeliveryNoteWithItems& r) {
        return matches_einvoice_filter(r, filter, from, to, search);
    });
}

std::vector<DeliveryNoteWithItems> select_delivery_notes_by_id(std::span<const DeliveryNoteWithItems> rows,
                                                               const std::set<std::int64_t>& selected) {
    // Walks the loaded rows rather than the selection, so a selected id that is not loaded yields
    // nothing.
    return keep_copies(rows, [&](const DeliveryNoteWithItems& r) { return selected.contains(r.note.id); });
}

std::vector<SalesOrderBundle> open_sales_orders_of_customer(std::span<const SalesOrderBundle> orders,
                                                            std::int64_t customer_id) {
    return keep_copies(orders, [&](const SalesOrderBundle& b) {
        // An order without a customer belongs to nobody's list; the optional must be tested before
        // it is read.
        return b.order.customer_id && *b.order.customer_id == customer_id &&
               !equals_ignore_ascii_case(b.order.status, "cancelled");
    });
}

std::vector<PurchaseOrderBundle> payable_purchase_orders_of_supplier(std::span<const PurchaseOrderBundle> orders,
                                                                     std::int64_t supplier_id,
                                                                     const ReceiptsByPo& receipts) {
    // A lasting empty list lets `got` be a reference in both cases, so an order without receipts
    // needs no special path and existing receipts are not copied.
    static const std::vector<GoodsReceipt> kNone;
    return keep_copies(orders, [&](const PurchaseOrderBundle& b) {
        if (!b.order.supplier_id || *b.order.supplier_id != supplier_id) return false;
        if (status_is(b.order.status, "cancelled") || status_is(b.order.status, "draft")) return false;
        auto it = receipts.find(b.order.id);
        const auto& got = it == receipts.end() ? kNone : it->second;
        const auto figures = b2b::compute_po_received_value_with_vat(b, got);
        // The second test keeps orders payable before goods arrive: a total of 1,000,000 with
        // 400,000 paid leaves 600,000, so the order is offered even with nothing received.
        return figures.ap_remaining > 0 || sub_money_saturating(b.order.total_amount, b.order.ap_paid_amount) > 0;
    });
}

std::string normalize_date_filter_text(std::string_view text) {
    std::string t = trim_text(text);
    // The empty result is what the date tests read as no bound.
    if (t.empty()) return t;
    if (auto date = parse_user_date_input(t)) return *date;
    // As digits sort before letters, a text such as "abc" used as `from` hides every note dated
    // "YYYY-MM-DD", while as `to` it hides none of them.
    return t;
}

}  // namespace zarem::ui::finance
