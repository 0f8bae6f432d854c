#pragma once
// What the supplier AP ledger shows and decides, without widgets: the
// summary it opens with, its header and summary lines, and each purchase
// order's and voucher's row texts. An order's debt here is the one the
// supplier ledger leaves open on it, as on every other screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/purchase_orders.h"
#include "models/business_records.h"
#include "models/records.h"
#include "ui/procurement/logic/procurement_loads.h"

namespace zarem::ui::procurement {

// The view's summary of the supplier, else one of zeros carrying the
// supplier's own name, terms and bank fields.
b2b::SupplierApSummary supplier_ap_summary_or_default(const ApBySupplier& ap, const Supplier& supplier);

// "MST: {} · ĐKTT: {}", each trimmed or "—".
std::string supplier_ap_ledger_subtitle(const Supplier& supplier);
// "TK thanh toán NCC: {bank} · STK: {} · Chủ TK: {}", none when both the BIN
// and the account number are blank.
std::optional<std::string> supplier_ap_bank_line(const Supplier& supplier);

struct SupplierApSummaryLine {
    std::string text;
    bool strong = false;  // the balance line
    bool danger = false;  // the balance line with something overdue
    bool operator==(const SupplierApSummaryLine&) const = default;
};
// The summary card's lines; the RTV line and the aging line only when one
// of their amounts is at least 1.
std::vector<SupplierApSummaryLine> supplier_ap_summary_lines(const b2b::SupplierApSummary& summary);

// What the supplier's ledger leaves owed on the order (what was received,
// less what paid it, less the credits the ledger sets against it); 0 for an
// order whose status is exactly "cancelled".
std::int64_t supplier_ap_po_remaining(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger);
// Not cancelled, something owed and a due date (trimmed) before `today`
// ("YYYY-MM-DD", text order: due today is not overdue).
bool supplier_ap_po_overdue(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger, std::string_view today);
// "Đặt: DD/MM/YYYY · n dòng".
std::string supplier_ap_po_order_line(const b2b::PurchaseOrderBundle& po);
// "Tổng: {} đ · Đã chi: {} đ · Nợ: {} đ", the debt as the ledger has it.
std::string supplier_ap_po_amounts_line(const PurchaseOrder& order, const b2b::SupplierApSummary& ledger);

// "PC-{number} · DD/MM/YYYY · {reference} ({method})" (the cloud id once on
// the cloud); the reference is the
// trimmed code, else "PO-#{ref_id}".
std::string supplier_ap_voucher_title(const PaymentRecord& payment);
// Live: "{} đ" and " · UNC: {}" with a bank reference; voided:
// "{} đ (Đã hủy)" or "{} đ (Đã hủy: reason)".
std::string supplier_ap_voucher_amount_line(const PaymentRecord& payment);

}  // namespace zarem::ui::procurement
