/*
 * Builds the ledger's display texts from a supplier, its AP summary and its purchase orders and
 * payments, and decides what an order still owes and whether it is overdue. The functions keep no
 * state: a summary comes from the loaded map or is filled from the supplier record, and the text
 * and debt functions then read it. An order's debt comes from the ledger through one function,
 * which both the overdue test and the amounts line call, so the two cannot disagree.
 */
#include "ui/procurement/logic/supplier_ap_ledger_rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "export/export_labels.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/bank_qr.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// Trims before the test, so a field holding only spaces also shows the dash.
std::string or_dash(std::string_view text) {
    std::string t = trim_text(text);
    return t.empty() ? std::string("—") : t;
}

std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }

}  // namespace

b2b::SupplierApSummary supplier_ap_summary_or_default(const ApBySupplier& ap, const Supplier& supplier) {
    // A summary found in the map is returned as it stands; the supplier's own fields are read only
    // when there is none.
    if (auto it = ap.find(supplier.id); it != ap.end()) return it->second;
    b2b::SupplierApSummary s;
    s.supplier_id = supplier.id;
    s.name = supplier.name;
    s.company_name = supplier.company_name;
    s.payment_terms = supplier.payment_terms;
    s.bank_bin = supplier.bank_bin;
    s.bank_account_no = supplier.bank_account_no;
    s.bank_account_holder = supplier.bank_account_holder;
    return s;
}

std::string supplier_ap_ledger_subtitle(const Supplier& supplier) {
    return fmt::format("MST: {} · ĐKTT: {}", or_dash(supplier.tax_code), or_dash(supplier.payment_terms));
}

std::optional<std::string> supplier_ap_bank_line(const Supplier& supplier) {
    const std::string bin = trim_text(supplier.bank_bin);
    const std::string account = trim_text(supplier.bank_account_no);
    if (bin.empty() && account.empty()) return std::nullopt;
    std::string bank;
    // The lookup uses the trimmed BIN; a BIN the bank table does not know is shown as its number,
    // so the line still says where the money goes.
    if (auto found = find_vietqr_bank_by_bin(bin))
        bank = found->short_name;
    else
        bank = "BIN " + bin;
    return fmt::format("TK thanh toán NCC: {} · STK: {} · Chủ TK: {}", bank, account,
                       or_dash(supplier.bank_account_holder));
}

std::vector<SupplierApSummaryLine> supplier_ap_summary_lines(const b2b::SupplierApSummary& s) {
    std::vector<SupplierApSummaryLine> out;
    out.push_back({"Tổng đặt PO: " + money(s.total_po_value)});
    out.push_back({"Đã nhập GRN: " + money(s.total_received_value)});
    out.push_back({"Đã chi AP: " + money(s.total_paid_ap)});
    // Zero credits leave the line out.
    if (s.total_vendor_credits >= 1) out.push_back({"Giảm trừ RTV: " + money(s.total_vendor_credits)});
    out.push_back({fmt::format("Còn nợ: {} (Quá hạn: {})", money(s.outstanding_ap), money(s.overdue_ap)), true,
                   s.overdue_ap >= 1});
    // Credits and advances beyond the debt stay the supplier's: said, so that
    // "Còn nợ: 0 đ" never hides them.
    if (s.credit_balance >= 1)
        out.push_back({fmt::format("{}: {} (trừ vào các lần nhập sau)", b2b::kSupplierCreditLabel, money(s.credit_balance)),
                       true});
    // One filled bucket is enough to print all three: 0, 500.000 and 0 give "0–30n: 0 đ · 31–60n:
    // 500.000 đ · >60n: 0 đ".
    if (s.bucket_0_30 >= 1 || s.bucket_31_60 >= 1 || s.bucket_over_60 >= 1)
        out.push_back({fmt::format("Tuổi nợ AP — 0–30n: {} · 31–60n: {} · >60n: {}", money(s.bucket_0_30),
                                   money(s.bucket_31_60), money(s.bucket_over_60))});
    return out;
}

std::int64_t supplier_ap_po_remaining(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger) {
    if (order.status == "cancelled") return 0;
    // A negative open amount counts as nothing owed: -200.000 in the ledger gives 0.
    return std::max<std::int64_t>(b2b::ledger_open_on_po(ledger, order.id), 0);
}

bool supplier_ap_po_overdue(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger, std::string_view today) {
    if (order.status == "cancelled" || supplier_ap_po_remaining(order, ledger) <= 0) return false;
    const std::string due = trim_text(order.ap_due_date);
    // Text order equals date order for "YYYY-MM-DD": "2024-05-09" sorts before "2024-05-10". An
    // empty due date would sort before every day, so it is ruled out first.
    return !due.empty() && std::string_view(due) < today;
}

std::string supplier_ap_po_order_line(const b2b::PurchaseOrderBundle& po) {
    return fmt::format("Đặt: {} · {} dòng", format_iso_date_vn(po.order.order_date), format_count(po.items.size()));
}

std::string supplier_ap_po_amounts_line(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger) {
    // Total and paid are the order's own fields while the debt is the ledger's, which counts
    // received goods, so total less paid need not equal the debt shown.
    return fmt::format("Tổng: {} · Đã chi: {} · Nợ: {}", money(order.total_amount), money(order.ap_paid_amount),
                       money(supplier_ap_po_remaining(order, ledger)));
}

std::string supplier_ap_voucher_title(const PaymentRecord& p) {
    std::string reference = trim_text(p.ref_code);
    if (reference.empty()) reference = fmt::format("PO-#{}", p.ref_id);
    return fmt::format("{} · {} · {} ({})", payment_voucher_code("ap", p.id, p.cloud_id),
                       format_iso_date_vn(p.payment_date), reference,
                       payment_method_label(p.method));
}

std::string supplier_ap_voucher_amount_line(const PaymentRecord& p) {
    // A voided payment keeps its amount on the line but shows the void reason in place of the bank
    // reference.
    if (is_voided_status(p.status)) {
        const std::string reason = trim_text(p.void_reason);
        return fmt::format("{} (Đã hủy{})", money(p.amount), reason.empty() ? std::string() : ": " + reason);
    }
    const std::string bank_ref = trim_text(p.bank_ref);
    return money(p.amount) + (bank_ref.empty() ? std::string() : " · UNC: " + bank_ref);
}

}  // namespace zarem::ui::procurement
