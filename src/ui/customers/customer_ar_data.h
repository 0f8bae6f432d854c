#pragma once
// The receivables desk of one customer, without widgets: the background
// load with its role-scoped reads, the figures of one sales order (what is
// left to collect, the deposit still missing), the order the desk selects,
// the VietQR preview and its transfer texts, the labels of the lists, and
// what the reconciliation statement and the single voucher take. Everything
// here can be tested and benchmarked without a dialog.
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::customers {

using b2b::CustomerCreditSummary;

// What a load (and every reload of the same desk) asks for.
struct CustomerArLoadRequest {
    std::string user_id;  // the signed-in cloud user; blank when nobody is
    std::string customer_name;  // the desk's display name, for an empty summary
    std::int64_t customer_id = 0;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    UserRole role = UserRole::Sales;
};

struct CustomerArData {
    CustomerCreditSummary summary;
    std::vector<SalesOrder> sales_orders;  // newest first
    std::vector<PaymentRecord> payments;   // receipts and refunds, newest first
    std::vector<Quote> quotes;             // newest first
    std::vector<RmaTicket> rma_tickets;    // newest first, never a supplier return
    CompanySettings company_settings;
};

// The figures with every amount 0, carrying what the request knows.
CustomerCreditSummary empty_ar_summary(const CustomerArLoadRequest& request);

// Reads what the desk shows for the request's role. A Sales user sees only
// his own orders, receipts, quotations and tickets, and nothing at all
// without a user id. A failed summary, order or payment read fails the load;
// a failed quotation or ticket read gives an empty list; failed settings the
// defaults. Writes nothing.
Result<CustomerArData> load_customer_ar_data(const db::SharedDatabase& shared, const CustomerArLoadRequest& request);

// "cancelled" in any letter case (the text as stored, not trimmed).
bool ar_order_is_cancelled(std::string_view status);

// What is still to collect on the order: the unpaid part less the credit
// notes of the order's sales returns that are not cancelled; never below 0.
std::int64_t sales_order_remaining_receivable(const SalesOrder& order, std::span<const RmaTicket> tickets);
// max(deposit required − deposit paid, 0).
std::int64_t sales_order_deposit_shortfall(const SalesOrder& order);

// The order the desk selects after a load: the current one while it is
// still listed and not cancelled, else the first with something to collect,
// else the first not cancelled, else none.
std::optional<std::int64_t> choose_ar_selected_order(std::span<const SalesOrder> orders,
                                                     std::optional<std::int64_t> current,
                                                     std::span<const RmaTicket> tickets);
// The selected order as the form sees it: listed and not exactly "cancelled".
const SalesOrder* find_ar_selected_order(std::span<const SalesOrder> orders, std::optional<std::int64_t> selected);

// "TT {code}", or "TT KH-{id}" when the code is absent or blank.
std::string ar_transfer_note(std::optional<std::string_view> so_code, std::int64_t customer_id);
// "COC {code}", or "COC KH-{id}" when the order has no code at all.
std::string ar_deposit_note(std::string_view so_code, std::int64_t customer_id);

// What a load pre-fills: the amount on the VietQR and in both amount inputs
// (empty when there is none) and the transfer text.
struct ArDefaultQr {
    bool has_amount = false;
    std::int64_t amount = 0;
    std::string note;
    bool operator==(const ArDefaultQr&) const = default;
};
ArDefaultQr ar_default_qr(const CustomerArData& data, std::optional<std::int64_t> selected, std::int64_t customer_id);

// The VietQR preview of the desk: rebuilt only when the bank account, the
// amount or the transfer text change.
struct BankQrPreview {
    bool has_amount = false;
    std::int64_t amount = 0;
    std::string note;
    std::string cache_key;
    std::optional<QImage> image;
    std::uint64_t builds = 0;  // how many times the image was made
    // Why no code is drawn: the typed amount does not read.
    std::optional<std::string> refusal;
};
// Returns whether the image was rebuilt.
bool update_bank_qr_preview(BankQrPreview& preview, const CompanySettings& settings, bool include_amount,
                            std::int64_t amount, std::string_view transfer_text);

// Labels of the desk's lists.
std::string ar_so_status_label(std::string_view status);
std::string ar_payment_method_label(std::string_view method);
std::string ar_rma_type_label(std::string_view ticket_type);
bool is_ar_refund(const PaymentRecord& record);

// The colour of the balance figure.
enum class ArBalanceTone : std::uint8_t { Success, Warning, Danger };
ArBalanceTone ar_balance_tone(const CustomerCreditSummary& summary);
// "Không áp trần HM · …", "HM: … đ · …" or "Vượt HM!: … đ · …".
std::string ar_limit_line(const CustomerCreditSummary& summary);
std::string ar_terms_label(std::int32_t payment_terms_days);

// The history heading with the valid and voided counts.
std::string ar_history_heading(std::span<const PaymentRecord> payments);

// ---------------------------------------------------------------------------
// Documents

// The rows a reconciliation statement keeps: orders not cancelled, receipts
// and refunds not voided, credit notes of sales returns not cancelled.
struct ArStatementRows {
    std::vector<SalesOrder> orders;
    std::vector<PaymentRecord> payments;
    std::vector<RmaTicket> credit_notes;
};
ArStatementRows collect_ar_statement_rows(std::span<const SalesOrder> orders, std::span<const PaymentRecord> payments,
                                          std::span<const RmaTicket> tickets);
// "DoiChieuCongNo_{tax code kept to ASCII}_{YYYYMMDD}.{pdf|xlsx}", the
// customer id form when nothing of the tax code is left.
std::string ar_statement_file_name(const Customer& customer, std::string_view compact_date, bool as_pdf);

// The voucher of one payment record, by its direction.
struct VoucherKind {
    std::string_view title;
    std::string_view stem;
    bool operator==(const VoucherKind&) const = default;
};
VoucherKind voucher_kind_for_direction(std::string_view direction);
// "{stem}_{code}.{pdf|xlsx}".
std::string voucher_file_name(const PaymentRecord& record, bool as_pdf);
// The record to print: an empty partner name becomes the customer's company
// name, else its contact name.
PaymentRecord voucher_record_for_customer(PaymentRecord record, const Customer& customer);

}  // namespace zarem::ui::customers
