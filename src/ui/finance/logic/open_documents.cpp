/*
 * Works out what sales and purchase orders still owe and turns the open ones into rows a voucher
 * can be allocated to. Small per-order functions give the credit, the remaining amount, the
 * deposit and the delivered or received value. The row builders combine these for one partner, and
 * the collect functions then move rows with a due amount to the front. Money is subtracted with
 * saturating helpers and clamped at 0 where a negative figure would have no meaning. Everything is
 * computed from the arguments, with no state kept between calls.
 */
#include "ui/finance/logic/open_documents.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

// Trims the stored status and ignores ASCII case, so " Cancelled " matches "cancelled". The code
// itself is not trimmed, so pass it without spaces.
bool has_status(std::string_view stored, std::string_view code) {
    return equals_ignore_ascii_case(trim_text(stored), code);
}

// Returns a reference, either into the map or to a static empty vector. The static is needed
// because a reference to a local would dangle. A reference into the map lasts as long as that
// entry does.
const std::vector<GoodsReceipt>& receipts_of(const ReceiptsByPo& receipts, std::int64_t po_id) {
    static const std::vector<GoodsReceipt> kNone;
    auto it = receipts.find(po_id);
    return it == receipts.end() ? kNone : it->second;
}

std::string vnd(std::int64_t amount) { return format_thousands_dot(amount); }

// The partition is stable, so both groups keep their list order: due amounts 0, 5, 0, 3 become 5,
// 3, 0, 0. A sort by amount would lose that order.
void due_first(std::vector<OpenDocumentRow>& rows) {
    std::stable_partition(rows.begin(), rows.end(), [](const OpenDocumentRow& r) { return r.due_amount > 0; });
}

}  // namespace

// Adds up credit for one order. With sales-return tickets of 200 and -50 and a cancelled one of
// 300, the result is 200.
std::int64_t so_return_credit(std::int64_t so_id, std::span<const RmaTicket> tickets) {
    std::int64_t sum = 0;
    for (const auto& t : tickets) {
        // A ticket that is linked to no sales order counts for none of them.
        if (!t.so_id || *t.so_id != so_id) continue;
        if (has_status(t.status, "cancelled")) continue;
        // Tickets of other types do not reduce the debt, even if they carry a credit note amount.
        if (!has_status(t.ticket_type, "sales_return_good") && !has_status(t.ticket_type, "sales_return_defective"))
            continue;
        if (t.credit_note_amount > 0) sum = add_money_saturating(sum, t.credit_note_amount);
    }
    return sum;
}

// Measured on the whole order total, not on what was delivered. Total 1,000 with credit 200 and
// 300 paid leaves 500; with 900 paid the sum is -100 and the result is 0.
std::int64_t so_remaining_amount(const SalesOrder& order, std::span<const RmaTicket> tickets) {
    const std::int64_t left =
        sub_money_saturating(sub_money_saturating(order.total_amount, so_return_credit(order.id, tickets)),
                             order.paid_amount);
    return std::max<std::int64_t>(left, 0);
}

std::int64_t so_deposit_due(const SalesOrder& order, std::int64_t remaining) {
    // A stored deposit_paid may lag a receipt recorded elsewhere; whatever
    // was paid on the order went to its deposit first.
    const std::int64_t paid = std::max(order.deposit_paid, order.paid_amount);
    // Example: 300 required, deposit_paid 0 and paid_amount 100 gives 200 still due. A deposit
    // paid in excess gives 0.
    const std::int64_t due = std::max<std::int64_t>(sub_money_saturating(order.deposit_required, paid), 0);
    // The cap keeps the deposit from asking more than the order still owes: 200 due with 150
    // remaining gives 150. A negative remaining counts as 0.
    return std::min(due, std::max<std::int64_t>(remaining, 0));
}

// Prefers the line items, and falls back to the order's quantity totals just when there are none.
// The two ways can differ, since lines carry their own value and VAT while the fallback scales the
// order total.
std::int64_t so_delivered_value_with_vat(const SalesOrderBundle& bundle) {
    const SalesOrder& order = bundle.order;
    if (has_status(order.status, "cancelled")) return 0;
    // The subtotal must be above 0, otherwise an order with subtotal 0 and discount 0 would count
    // as fully discounted.
    const bool fully_discounted = order.subtotal > 0 && order.discount_amount >= order.subtotal;
    if (!bundle.items.empty()) {
        std::int64_t sum = 0;
        for (const auto& item : bundle.items) {
            // Skips quantities that are not finite and those at or below 1e-9, which treats tiny
            // floating-point residue as nothing delivered.
            if (!std::isfinite(item.delivered_qty) || item.delivered_qty <= 1e-9) continue;
            const std::int64_t v =
                so_item_value_for_qty(item, std::max(item.delivered_qty, 0.0), fully_discounted);
            // VAT is rounded line by line before summing, so the result can differ slightly from
            // VAT taken on the total. A line worth 1,000 at 10 percent adds 1,100. A negative
            // percentage counts as 0.
            sum = add_money_saturating(
                sum, add_money_saturating(v, percent_of_amount_rounded(v, std::max(item.vat_percent, 0))));
        }
        return sum;
    }
    // Without line records, the order's own sums of ordered and delivered quantity.
    const double ordered = order.tot_ord;
    // Guards the division below: no ordered quantity means there is no share to compute.
    if (!std::isfinite(ordered) || ordered <= 1e-9) return 0;
    // The share is held between 0 and 1. With 4 of 10 delivered and a total of 1,000,000 the value
    // is 400,000; with 12 of 10 it stays at the full total.
    const double share = std::min(std::max(order.tot_del, 0.0) / ordered, 1.0);
    // A NaN delivered quantity passes through both max and min above, because comparisons with NaN
    // are false. It has to be caught here, before the rounding to an integer.
    if (!std::isfinite(share)) return 0;
    return round_money(static_cast<double>(std::max<std::int64_t>(order.total_amount, 0)) * share);
}

std::int64_t po_received_value(const PurchaseOrderBundle& order, std::span<const GoodsReceipt> receipts) {
    return b2b::compute_po_received_value_with_vat(order, receipts).received_value;
}

// Paying ahead of receipt does not show as a negative debt: 700 received with 900 paid gives 0.
std::int64_t po_open_received_debt(const PurchaseOrderBundle& order, std::span<const GoodsReceipt> receipts) {
    if (has_status(order.order.status, "cancelled") || has_status(order.order.status, "draft")) return 0;
    return std::max<std::int64_t>(
        sub_money_saturating(po_received_value(order, receipts), order.order.ap_paid_amount), 0);
}

std::vector<OpenDocumentRow> so_open_document_rows(std::span<const SalesOrderBundle> orders,
                                                   std::int64_t customer_id, std::span<const RmaTicket> tickets) {
    std::vector<OpenDocumentRow> rows;
    for (const auto& b : orders) {
        const SalesOrder& o = b.order;
        if (!o.customer_id || *o.customer_id != customer_id) continue;
        if (equals_ignore_ascii_case(o.status, "cancelled")) continue;
        const std::int64_t delivered = so_delivered_value_with_vat(b);
        // Kept signed on purpose of the test below: with nothing delivered and 300 paid it is
        // -300, which means no debt on delivered goods yet.
        const std::int64_t owed =
            sub_money_saturating(sub_money_saturating(delivered, so_return_credit(o.id, tickets)), o.paid_amount);
        const std::int64_t remaining = so_remaining_amount(o, tickets);
        // An order is dropped when neither figure is open. Both need testing, because delivered
        // value above the order total can leave owed positive while remaining is 0.
        if (owed <= 0 && remaining == 0) continue;
        OpenDocumentRow row;
        row.code = o.so_code;
        row.kind = "so";
        row.document_id = o.id;
        // The balance covers the whole order, while due_amount below covers delivered goods. An
        // automatic split works on the balance, so the two must not be swapped.
        row.balance = remaining;
        row.deposit_due = so_deposit_due(o, remaining);
        // Example: total 1,000, delivered 600 and paid 200 gives owed 400 and remaining 800, so
        // the row has due and fill 400 and balance 800.
        if (owed > 0) {
            row.detail = fmt::format("Nợ thực giao (DN): {} đ · Đã giao: {} đ / Còn HĐ SO: {} đ", vnd(owed),
                                     vnd(delivered), vnd(remaining));
            row.due_amount = row.fill_amount = owed;
        } else {
            // The deposit and the balance are two figures under two names: a
            // cashier collecting the deposit must not be handed the balance.
            if (o.deposit_required <= 0)
                row.detail = fmt::format("Chưa giao hàng (DN: 0 đ) · Còn HĐ SO: {} đ", vnd(remaining));
            else if (row.deposit_due > 0)
                row.detail = fmt::format("Chưa giao hàng (DN: 0 đ) · Cọc còn thiếu: {} đ / Còn HĐ SO: {} đ",
                                         vnd(row.deposit_due), vnd(remaining));
            else
                row.detail = fmt::format("Chưa giao hàng (DN: 0 đ) · Đã đủ cọc / Còn HĐ SO: {} đ", vnd(remaining));
            // A due amount of 0 sends the row behind the due ones in due_first, while the fill
            // still offers the rest of the order. With total 1,000, nothing delivered and 300
            // paid, the fill is 700.
            row.due_amount = 0;
            row.fill_amount = remaining;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<OpenDocumentRow> po_open_document_rows(std::span<const PurchaseOrderBundle> orders,
                                                   std::int64_t supplier_id, const ReceiptsByPo& receipts) {
    std::vector<OpenDocumentRow> rows;
    for (const auto& b : orders) {
        const PurchaseOrder& o = b.order;
        if (!o.supplier_id || *o.supplier_id != supplier_id) continue;
        if (has_status(o.status, "cancelled") || has_status(o.status, "draft")) continue;
        const auto& got = receipts_of(receipts, o.id);
        const std::int64_t received = po_received_value(b, got);
        const std::int64_t debt = po_open_received_debt(b, got);
        // May be negative after an overpayment, so it is clamped wherever it goes into a row.
        const std::int64_t open = sub_money_saturating(o.total_amount, o.ap_paid_amount);
        // Example: total, received and paid all 500 gives no row. With 600 received the debt is
        // 100, so the row stays although its balance is 0.
        if (debt == 0 && open <= 0) continue;
        OpenDocumentRow row;
        row.code = o.po_code;
        row.kind = "po";
        row.document_id = o.id;
        row.balance = std::max<std::int64_t>(open, 0);
        if (debt > 0) {
            row.detail = fmt::format("Nợ thực nhập (TK 331): {} đ · Đã nhập: {} đ / Đặt PO: {} đ", vnd(debt),
                                     vnd(received), vnd(o.total_amount));
            // The fill settles the received goods, not the full order, which is what the balance
            // is for.
            row.due_amount = row.fill_amount = debt;
        } else {
            const std::int64_t left = std::max<std::int64_t>(open, 0);
            row.detail = fmt::format("Chưa nhập kho (TK 331: 0 đ) · Còn theo HĐ PO (tạm ứng): {} đ", vnd(left));
            row.due_amount = 0;
            row.fill_amount = left;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<OpenDocumentRow> collect_open_so_rows(std::span<const SalesOrderBundle> orders,
                                                  std::int64_t customer_id, std::span<const RmaTicket> tickets) {
    auto rows = so_open_document_rows(orders, customer_id, tickets);
    due_first(rows);
    return rows;
}

std::vector<OpenDocumentRow> collect_open_po_rows(std::span<const PurchaseOrderBundle> orders,
                                                  std::int64_t supplier_id, const ReceiptsByPo& receipts) {
    auto rows = po_open_document_rows(orders, supplier_id, receipts);
    due_first(rows);
    return rows;
}

// Each key decides just when the ones before it are equal. A customer with overdue 10 and
// outstanding 10 comes before one with overdue 0 and outstanding 900.
void sort_customer_summaries(std::vector<CustomerCreditSummary>& summaries) {
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const CustomerCreditSummary& a, const CustomerCreditSummary& b) {
                         if (a.overdue_ar != b.overdue_ar) return a.overdue_ar > b.overdue_ar;
                         if (a.outstanding_ar != b.outstanding_ar) return a.outstanding_ar > b.outstanding_ar;
                         return a.customer_name < b.customer_name;
                     });
}

// Follows the same key order as the customer sort, so both aging lists read alike; keep the two
// comparators in step.
void sort_supplier_summaries(std::vector<SupplierApSummary>& summaries) {
    std::stable_sort(summaries.begin(), summaries.end(), [](const SupplierApSummary& a, const SupplierApSummary& b) {
        if (a.overdue_ap != b.overdue_ap) return a.overdue_ap > b.overdue_ap;
        if (a.outstanding_ap != b.outstanding_ap) return a.outstanding_ap > b.outstanding_ap;
        return a.name < b.name;
    });
}

// Copies the notes it keeps, in their input order, so the result does not depend on the lifetime
// of the span.
std::vector<DeliveryNoteWithItems> profit_report_delivery_notes(std::span<const DeliveryNoteWithItems> notes) {
    std::vector<DeliveryNoteWithItems> out;
    for (const auto& n : notes)
        if (!has_status(n.note.status, "cancelled") && !has_status(n.note.status, "pending_dispatch"))
            out.push_back(n);
    return out;
}

}  // namespace zarem::ui::finance
