#pragma once
// The rules of the goods-receipt and the vendor-invoice/AP-payment dialogs,
// free of widgets: which order opens which dialog, the rows of a receipt,
// the checks of both submits in their order, the payable cap, the VietQR
// image of the payee and the history lines. The background actions of both
// dialogs are here too, so that they can run against a real database alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/po_figures.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/permissions.h"
#include "models/result.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "utils/bank_qr_image.h"

namespace zarem::ui::procurement {

// ---------------------------------------------------------------------------
// Goods receipt

inline constexpr double kGrnOpenEpsilon = 1e-6;

// One line of the order that still has something to receive.
struct GrnLineRow {
    std::string sku;
    std::string item_name;
    std::string unit;
    std::int64_t po_item_id = 0;
    std::int64_t unit_cost = 0;
    double ordered_qty = 0.0;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    double open_qty = 0.0;  // max(ordered − received − rejected, 0) at opening
};

// The lines with more than 1e-6 open, in the order's line order.
std::vector<GrnLineRow> next_grn_line_rows(const b2b::PurchaseOrderBundle& po);

// What a click on "Nhập kho" does for an order.
enum class GrnOpening : std::uint8_t { Nothing, DraftWarning, AllReceived, Open };
GrnOpening grn_opening_for(const ProcurementPermissions& perms, const b2b::PurchaseOrderBundle& po);
std::string grn_draft_warning_text(std::string_view po_code);
std::string grn_all_received_text(std::string_view po_code);

// The three texts of one row as typed; the initial texts of a row.
struct GrnRowTexts {
    std::string received;
    std::string rejected;
    std::string unit_cost;
};
GrnRowTexts initial_grn_row_texts(const GrnLineRow& row);

// The submit's line checks, row by row in order; the first bad row decides
// the message. Rows at 0 and 0 are left out; with none left, the "at least
// one line" message.
Result<std::vector<b2b::GoodsReceiptLineInput>> check_grn_submit(const std::vector<GrnLineRow>& rows,
                                                                 const std::vector<GrnRowTexts>& texts);

// Who received, for the receipt and its movements: the e-mail, else the name.
std::string grn_received_by(const Actor& actor);

// The database action "nhập kho theo PO (GRN)", inside the action frame.
Result<b2b::GoodsReceiptOutcome> receive_goods_action(const db::SharedDatabase& shared,
                                                      const ProcurementActionContext& ctx,
                                                      b2b::GoodsReceiptRequest request, std::int64_t landed_cost,
                                                      std::string_view batch_code);

std::string grn_success_text(std::string_view po_code, const b2b::GoodsReceiptOutcome& outcome);
// Whether the success offers "Lập Phiếu xuất (DN)".
bool grn_offers_delivery_note(const b2b::GoodsReceiptOutcome& outcome);

// ---------------------------------------------------------------------------
// Vendor invoice and AP payment

bool ap_dialog_opens(const ProcurementPermissions& perms, const b2b::PurchaseOrderBundle& po);

// The largest instalment: max(remaining, total − paid, 0).
std::int64_t ap_payable_cap(const b2b::PoApFigures& f);
// "Điền đủ số còn nợ": remaining when at least 1, else total − paid when at
// least 1, else 0.
std::int64_t ap_fill_amount(const b2b::PoApFigures& f);
// The amount the QR code carries: a typed positive amount, else the remaining;
// none (no code at all) when the text does not read or is above the cap.
std::optional<std::int64_t> ap_qr_amount(std::string_view amount_text, const b2b::PoApFigures& f);

// What the supplier ledger says of this order while the dialog is open: what
// it leaves owed on the order and the credit the supplier holds. `ledger` is
// the supplier's summary as the view read it, when the order's paid amount
// was `paid_then`; a payment made since settles this order first (the
// ledger's own rule), the rest the supplier's other receipts, then his
// credit; a payment voided since takes back his credit first. Without a
// ledger, the order's own figure.
struct ApLedgerStanding {
    std::int64_t owed = 0;
    std::int64_t supplier_credit = 0;
    bool operator==(const ApLedgerStanding&) const = default;
};
ApLedgerStanding ap_ledger_standing(const b2b::PoApFigures& now, const std::optional<b2b::SupplierApSummary>& ledger,
                                    std::int64_t po_id, std::int64_t paid_then);
// Said under "Còn nợ AP" when the ledger owes less on the order than its
// invoice leaves, or the supplier holds a credit: a voucher of this order may
// still pay the invoice, and the screen says what the supplier holds.
std::optional<std::string> ap_ledger_credit_line(const ApLedgerStanding& standing, const b2b::PoApFigures& now);

// The transfer text of the code.
std::string ap_qr_content(std::string_view po_code);
// The PNG of the VietQR payload, or none when the bank data give no payload.
std::optional<PngBytes> build_ap_payment_vietqr_image(std::string_view bin, std::string_view account,
                                                      std::optional<std::int64_t> amount,
                                                      std::string_view transfer_text);

struct ApSubmitTexts {
    std::string invoice_no;
    std::string due_date;
    std::string amount;
    std::string payment_date;
    std::string bank_ref;
    std::string note;
};

// What the submit hands to the save.
struct ApInvoicePaymentRequest {
    std::optional<std::int64_t> po_cloud_id;
    std::int64_t po_id = 0;
    std::string invoice_no;
    std::string ap_due_date;   // YYYY-MM-DD or empty
    std::string payment_date;  // YYYY-MM-DD or empty (no payment)
    std::string method = "bank_transfer";
    std::string bank_ref;
    std::string note;
    std::int64_t amount = 0;  // 0: no payment
};

// The submit's checks in their order; `today` is YYYY-MM-DD. On a refusal
// `at_fault`, when given, gets the object name of the input it is about
// ("ap-due-date", "ap-amount", "ap-payment-date"; empty for none).
Result<ApInvoicePaymentRequest> check_ap_submit(const ApSubmitTexts& texts, const b2b::PoApFigures& figures,
                                                bool has_invoice_info, std::string_view method,
                                                std::string_view today, std::string* at_fault = nullptr);

struct ApInvoicePaymentOutcome {
    std::optional<b2b::PoApFigures> figures;
    std::vector<PaymentRecord> payments;
    std::int64_t amount = 0;
    bool synced = false;
    std::optional<std::string> cloud_error;
};

// The database action "lưu HĐ đầu vào & chi trả AP": invoice and payment in
// one transaction, then the cloud call when a push is allowed (its failure
// only a warning), then the read-back.
Result<ApInvoicePaymentOutcome> save_ap_invoice_payment_action(const db::SharedDatabase& shared,
                                                               const ProcurementActionContext& ctx,
                                                               const ApInvoicePaymentRequest& request,
                                                               const cloud::CloudRpcCalls& calls);

// The result line and the notice of a save.
std::string ap_save_message(std::string_view po_code, const ApInvoicePaymentOutcome& outcome);
std::string ap_save_notice(std::string_view po_code, const ApInvoicePaymentOutcome& outcome);

// A payment's direction, trimmed, is "ap" in any ASCII case.
bool is_ap_direction(const PaymentRecord& payment);
// "PC-{number} · {date} · {amount} đ ({method})" and the detail line; the
// number is the cloud id once the voucher is on the cloud.
std::string ap_history_main_line(const PaymentRecord& payment);
std::string ap_history_detail_line(const PaymentRecord& payment);

// ---------------------------------------------------------------------------
// Payment voucher export

std::string ap_voucher_stem(const PaymentRecord& payment);  // "PC-{number}"
// The copy printed: a blank reference takes the order's code, a blank
// partner the order's supplier name.
PaymentRecord ap_voucher_record(PaymentRecord payment, std::string_view po_code, std::string_view supplier_name);

// Fills the partner's blank tax code, address and name from the supplier
// record and writes the voucher (the writer chosen by the allocations).
struct ApVoucherFileInput {
    PaymentRecord payment;
    std::string partner_tax_code;
    std::string partner_address;
    std::string path;
    bool pdf = true;
};
Status export_ap_payment_voucher_file(const db::SharedDatabase& shared, ApVoucherFileInput input);

}  // namespace zarem::ui::procurement
