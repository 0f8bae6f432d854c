/*
 * Loads one customer's orders, payments, quotations and tickets in a single pass over the
 * database, then answers questions about the result with functions that touch no database. The
 * usual path is load_customer_ar_data, then choose_ar_selected_order on the loaded orders, then
 * ar_default_qr for the chosen id, whose amount and note can feed update_bank_qr_preview. Nothing
 * is remembered between calls here: the QR cache lives in the preview object the caller passes in.
 * Order figures depend on the tickets as well as on the order, so both should come from the same
 * load.
 */
#include "ui/customers/customer_ar_data.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/payments.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/company_settings_store.h"
#include "db/quotes.h"
#include "export/receivable_rules.h"
#include "ui/finance/ar_statement_document.h"
#include "utils/bank_qr_image.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }

// The only two ticket types whose credit notes reduce what an order owes; repairs, swaps and
// supplier returns do not pass.
bool is_sales_return(std::string_view ticket_type) {
    const std::string t = ascii_lower(trim_text(ticket_type));
    return t == "sales_return_good" || t == "sales_return_defective";
}

bool trimmed_cancelled(std::string_view status) { return equals_ignore_ascii_case(trim_text(status), "cancelled"); }

}  // namespace

// Only the customer's identity and credit terms are filled in; the money fields keep the defaults
// of the struct.
CustomerCreditSummary empty_ar_summary(const CustomerArLoadRequest& request) {
    CustomerCreditSummary s;
    s.customer_id = request.customer_id;
    s.customer_name = request.customer_name;
    s.credit_limit = request.credit_limit;
    s.payment_terms_days = request.payment_terms_days;
    return s;
}

// Each ZTRY leaves at once with the error, so a half-filled CustomerArData never reaches the
// caller. The reads after the payments are tested with a plain if instead, and their failure only
// leaves the list empty.
Result<CustomerArData> load_customer_ar_data(const db::SharedDatabase& shared, const CustomerArLoadRequest& request) {
    CustomerArData data;
    const std::int64_t id = request.customer_id;
    const std::string uid = trim_text(request.user_id);
    if (request.role == UserRole::Sales) {
        // Own orders only; the scoped readers give nothing to a Sales user
        // without an id, so an unidentified session sees no receivable.
        auto own = ZTRY(b2b::load_customer_credit_summary_for_role(shared, id, request.role, uid));
        // The scoped reader can succeed and still hold no summary; the desk then gets zero amounts
        // with the name, limit and terms taken from the request.
        data.summary = own ? std::move(*own) : empty_ar_summary(request);
        auto bundles = ZTRY(b2b::load_customer_order_history_for_role(shared, id, request.role, uid));
        data.sales_orders.reserve(bundles.size());
        for (auto& b : bundles) data.sales_orders.push_back(std::move(b.order));
    } else {
        data.summary = ZTRY(b2b::load_customer_credit_exposure(shared, id));
        auto bundles = ZTRY(b2b::load_customer_order_history(shared, id));
        data.sales_orders.reserve(bundles.size());
        for (auto& b : bundles) data.sales_orders.push_back(std::move(b.order));
    }
    data.payments = ZTRY(b2b::list_customer_ar_payments_for_role(shared, id, request.role, uid));
    if (auto quotes = db::list_customer_quote_summaries(shared, id, request.role, uid)) {
        for (auto& q : *quotes)
            if (q.customer_id && *q.customer_id == id) data.quotes.push_back(std::move(q));
    }
    // This reader is given the role and user but no customer, so its rows can belong to others:
    // tickets with a different customer id, or none, are dropped here.
    if (auto tickets = b2b::list_customer_rma_tickets_scoped(shared, request.role, uid)) {
        for (auto& t : *tickets)
            if (t.customer_id && *t.customer_id == id && !equals_ignore_ascii_case(t.ticket_type, "rtv"))
                data.rma_tickets.push_back(std::move(t));
    }
    auto settings = load_company_settings(shared);
    data.company_settings = settings ? std::move(*settings) : default_company_settings();
    return data;
}

bool ar_order_is_cancelled(std::string_view status) { return equals_ignore_ascii_case(status, "cancelled"); }

// Filters the tickets down to sales returns before the credit notes are matched to the order, so a
// warranty or swap ticket cannot lower the debt whatever amount it carries.
std::int64_t sales_order_remaining_receivable(const SalesOrder& order, std::span<const RmaTicket> tickets) {
    // The statement's rule: only the sales returns' credit notes count.
    std::vector<RmaTicket> returns;
    for (const auto& t : tickets)
        if (is_sales_return(t.ticket_type)) returns.push_back(t);
    return sales_order_owed(order.total_amount, order.paid_amount, OrderCreditNotes(returns).of(order)).remaining();
}

std::int64_t sales_order_deposit_shortfall(const SalesOrder& order) {
    // An overpaid deposit counts as nothing missing: 3,000,000 required and 5,000,000 paid gives
    // 0, not -2,000,000.
    return std::max<std::int64_t>(order.deposit_required - order.deposit_paid, 0);
}

std::optional<std::int64_t> choose_ar_selected_order(std::span<const SalesOrder> orders,
                                                     std::optional<std::int64_t> current,
                                                     std::span<const RmaTicket> tickets) {
    if (current)
        for (const auto& o : orders)
            if (o.id == *current && o.status != "cancelled") return o.id;
    // Reached when there is no current order or it is gone or cancelled. The first match wins, so
    // with the loader's newest-first list this picks the newest order that still owes money.
    for (const auto& o : orders)
        if (o.status != "cancelled" && sales_order_remaining_receivable(o, tickets) != 0) return o.id;
    for (const auto& o : orders)
        if (o.status != "cancelled") return o.id;
    return std::nullopt;
}

// The result points into the caller's storage and is valid only as long as that list is neither
// changed nor destroyed; reloading the desk means looking the order up again.
const SalesOrder* find_ar_selected_order(std::span<const SalesOrder> orders, std::optional<std::int64_t> selected) {
    if (!selected) return nullptr;
    for (const auto& o : orders)
        if (o.id == *selected) return o.status == "cancelled" ? nullptr : &o;
    return nullptr;
}

std::string ar_transfer_note(std::optional<std::string_view> so_code, std::int64_t customer_id) {
    if (so_code && !is_blank(*so_code)) return "TT " + trim_text(*so_code);
    return fmt::format("TT KH-{}", customer_id);
}

// Only an empty code falls back to the customer id, and the code is inserted untrimmed, unlike in
// ar_transfer_note.
std::string ar_deposit_note(std::string_view so_code, std::int64_t customer_id) {
    if (!so_code.empty()) return fmt::format("COC {}", so_code);
    return fmt::format("COC KH-{}", customer_id);
}

ArDefaultQr ar_default_qr(const CustomerArData& data, std::optional<std::int64_t> selected, std::int64_t customer_id) {
    const SalesOrder* order = nullptr;
    if (selected)
        for (const auto& o : data.sales_orders)
            if (o.id == *selected) order = &o;
    const std::int64_t remaining = order ? sales_order_remaining_receivable(*order, data.rma_tickets) : 0;
    ArDefaultQr out;
    // The order's own remainder takes precedence over the customer's whole debt. With 5,000,000
    // outstanding and 2,000,000 left on the selected order the amount is 2,000,000; once that
    // order is settled it becomes the 5,000,000, while the note still names the order.
    out.amount = order && remaining > 0 ? remaining : data.summary.outstanding_ar;
    out.has_amount = data.summary.outstanding_ar > 0 || (order && remaining > 0);
    out.note = ar_transfer_note(order ? std::optional<std::string_view>(order->so_code) : std::nullopt, customer_id);
    return out;
}

bool update_bank_qr_preview(BankQrPreview& preview, const CompanySettings& settings, bool include_amount,
                            std::int64_t amount, std::string_view transfer_text) {
    // An amount below 1 is treated as no amount, so the code is built without one. The preview
    // keeps the raw figure beside has_amount, so read the flag first.
    const bool effective = include_amount && amount >= 1;
    preview.has_amount = effective;
    preview.amount = amount;
    preview.note = std::string(transfer_text);
    const std::string sep = "\x1f";
    // The separator keeps neighbouring fields apart: without it "12" followed by "3" and "1"
    // followed by "23" would give the same key. An excluded amount enters as 0, so typing a new
    // figure while the amount is switched off rebuilds nothing.
    const std::string key = trim_text(settings.bank_bin) + sep + trim_text(settings.bank_account_no) + sep +
                            trim_text(settings.bank_account) + sep + std::to_string(effective ? amount : 0) + sep +
                            trim_text(transfer_text);
    if (key == preview.cache_key) return false;
    // The key is stored before the build, so a failed build is not retried until some input
    // changes. The old image is dropped first as well, which keeps a code for the previous account
    // or amount from staying on screen.
    preview.cache_key = key;
    preview.image.reset();
    ++preview.builds;
    if (auto png = build_bank_transfer_qr(settings, effective, amount, transfer_text, 4)) {
        QImage image;
        if (image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) preview.image = std::move(image);
    }
    // True means a build was attempted, not that it succeeded; preview.image is empty when no code
    // could be made.
    return true;
}

// Any status not listed, an empty one included, reads as an open order.
std::string ar_so_status_label(std::string_view status) {
    const std::string s = ascii_lower(trim_text(status));
    if (s == "confirmed") return "Đã xác nhận";
    if (s == "partially_delivered") return "Giao 1 phần";
    if (s == "delivered") return "Đã giao đủ";
    if (s == "cancelled") return "Đã hủy";
    return "Đang mở";
}

std::string ar_payment_method_label(std::string_view method) {
    // Lower-casing the Vietnamese words needs more than ASCII: "Tiền Mặt".
    const std::string m = QString::fromUtf8(trim_text(method)).toLower().toStdString();
    if (m == "cash" || m == "tien_mat" || m == "tiền mặt") return "Tiền mặt";
    // A record without a method is shown as a bank transfer, not as "Khác"; only a non-empty
    // unknown word gets that label.
    if (m.empty() || m == "bank_transfer" || m == "chuyen_khoan" || m == "chuyển khoản") return "Chuyển khoản";
    if (m == "offset" || m == "bu_tru" || m == "cn_offset") return "Bù trừ công nợ";
    return "Khác";
}

std::string ar_rma_type_label(std::string_view ticket_type) {
    const std::string t = ascii_lower(trim_text(ticket_type));
    if (t == "sales_return_good") return "Trả hàng nguyên vẹn";
    if (t == "sales_return_defective") return "Trả hàng lỗi";
    if (t == "warranty_repair") return "Bảo hành sửa chữa";
    if (t == "hot_swap") return "Đổi nóng BH 0đ";
    if (t == "rtv") return "Trả hàng NCC (RTV)";
    return "RMA";
}

bool is_ar_refund(const PaymentRecord& record) { return equals_ignore_ascii_case(trim_text(record.direction), "ar_refund"); }

// The tests run from worst to mildest, so any overdue amount is Danger even within the limit. A
// limit of 0 or less means no ceiling. With a limit of 10,000,000 and nothing overdue, owing
// exactly that much is Warning and one đồng more is Danger.
ArBalanceTone ar_balance_tone(const CustomerCreditSummary& s) {
    if (s.overdue_ar > 0) return ArBalanceTone::Danger;
    if (s.credit_limit > 0 && s.outstanding_ar > s.credit_limit) return ArBalanceTone::Danger;
    if (s.outstanding_ar > 0) return ArBalanceTone::Warning;
    return ArBalanceTone::Success;
}

std::string ar_terms_label(std::int32_t days) {
    if (days < 1) return "Kỳ hạn: Thanh toán ngay (0n)";
    return fmt::format("Kỳ hạn: {} ngày", days);
}

std::string ar_limit_line(const CustomerCreditSummary& s) {
    if (s.credit_limit < 1) return "Không áp trần HM · " + ar_terms_label(s.payment_terms_days);
    // The comparison is strict, as in ar_balance_tone, so a debt equal to the limit still reads
    // "HM".
    return fmt::format("{}: {} · {}", s.credit_limit < s.outstanding_ar ? "Vượt HM!" : "HM", money(s.credit_limit),
                       ar_terms_label(s.payment_terms_days));
}

std::string ar_history_heading(std::span<const PaymentRecord> payments) {
    const auto voided = static_cast<std::size_t>(
        std::count_if(payments.begin(), payments.end(), [](const PaymentRecord& p) { return is_voided_status(p.status); }));
    // The split form appears only when something was voided: five records with two voided read "3
    // hiệu lực · 2 đã hủy", and without voided ones the total stands alone.
    if (voided == 0) return fmt::format("Lịch sử thu tiền AR ({})", format_count(payments.size()));
    return fmt::format("Lịch sử thu tiền AR ({} hiệu lực · {} đã hủy)", format_count(payments.size() - voided), voided);
}

ArStatementRows collect_ar_statement_rows(std::span<const SalesOrder> orders, std::span<const PaymentRecord> payments,
                                          std::span<const RmaTicket> tickets) {
    ArStatementRows rows;
    for (const auto& o : orders)
        if (!trimmed_cancelled(o.status)) rows.orders.push_back(o);
    for (const auto& p : payments)
        if (!is_voided_status(p.status)) rows.payments.push_back(p);
    // A return must also carry a positive credit note amount, so one with no credit granted adds
    // no row. The kept rows are copies in their original order.
    for (const auto& t : tickets)
        if (!trimmed_cancelled(t.status) && (t.ticket_type == "sales_return_good" || t.ticket_type == "sales_return_defective") &&
            t.credit_note_amount > 0)
            rows.credit_notes.push_back(t);
    return rows;
}

std::string ar_statement_file_name(const Customer& customer, std::string_view compact_date, bool as_pdf) {
    return fmt::format("DoiChieuCongNo_{}_{}.{}", finance::ar_statement_file_stem(customer.tax_code, customer),
                       compact_date, as_pdf ? "pdf" : "xlsx");
}

// Every direction not named here, blank or unknown ones included, is treated as a receipt. The
// returned views point at string literals, so they outlive the call.
VoucherKind voucher_kind_for_direction(std::string_view direction) {
    const std::string d = ascii_lower(trim_text(direction));
    if (d == "ar_refund") return {"Phiếu hoàn tiền", "PhieuHoanTien"};
    if (d == "ap") return {"Phiếu chi", "PhieuChi"};
    if (d == "expense") return {"Phiếu chi phí", "PhieuChiPhi"};
    return {"Phiếu thu tiền", "PhieuThu"};
}

std::string voucher_file_name(const PaymentRecord& record, bool as_pdf) {
    return fmt::format("{}_{}.{}", voucher_kind_for_direction(record.direction).stem,
                       payment_voucher_code(record.direction, record.id, record.cloud_id), as_pdf ? "pdf" : "xlsx");
}

// The record is taken by value, so filling in the name changes only the printed copy. A partner
// name already on the record wins over the customer's current names.
PaymentRecord voucher_record_for_customer(PaymentRecord record, const Customer& customer) {
    if (is_blank(record.partner_name)) {
        const std::string company = trim_text(customer.company_name);
        record.partner_name = company.empty() ? trim_text(customer.name) : company;
    }
    return record;
}

}  // namespace zarem::ui::customers
