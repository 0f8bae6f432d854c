/*
 * Holds the rules behind the goods-receipt and supplier-payment dialogs, from what opens them to
 * the wording of the result. A receipt runs from next_grn_line_rows through initial_grn_row_texts
 * and check_grn_submit to receive_goods_action; rows and typed texts are paired by index, so both
 * must keep the same order. A payment is suggested by ap_fill_amount, checked by check_ap_submit
 * against ap_payable_cap, and stored by save_ap_invoice_payment_action, which commits locally
 * before it tries the cloud. The voucher functions at the end fill the gaps of a payment record
 * and hand it to the document writer.
 */
#include "ui/procurement/logic/receipt_ap_rules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/vat_reports.h"
#include "db/b2b_ops/vendor_invoice_payment.h"
#include "db/company_settings_store.h"
#include "db/record_cloud_ids.h"
#include "db/suppliers.h"
#include "export/export_labels.h"
#include "export/payment_voucher_document.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/bank_qr.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {

// ---------------------------------------------------------------------------
// Goods receipt

std::vector<GrnLineRow> next_grn_line_rows(const b2b::PurchaseOrderBundle& po) {
    std::vector<GrnLineRow> rows;
    for (const PurchaseOrderItem& item : po.items) {
        // Rejected goods use up the ordered quantity just as accepted ones do: 10 ordered, 6
        // received and 1 rejected leave 3 open.
        const double open = item.ordered_qty - item.received_qty - item.rejected_qty;
        // An over-received line or a figure that is not finite counts as nothing open, so neither
        // reaches the dialog as a quantity.
        const double open_qty = std::isfinite(open) && open > 0 ? open : 0.0;
        // The epsilon drops lines where only a rounding remainder is left; they would otherwise
        // keep a finished order open for receipt.
        if (!(open_qty > kGrnOpenEpsilon)) continue;
        GrnLineRow r;
        r.sku = item.sku;
        r.item_name = item.item_name;
        r.unit = item.unit;
        r.po_item_id = item.id;
        r.unit_cost = item.unit_cost;
        r.ordered_qty = item.ordered_qty;
        r.received_qty = item.received_qty;
        r.rejected_qty = item.rejected_qty;
        r.open_qty = open_qty;
        rows.push_back(std::move(r));
    }
    return rows;
}

GrnOpening grn_opening_for(const ProcurementPermissions& perms, const b2b::PurchaseOrderBundle& po) {
    if (!perms.can_access || !perms.can_receive_goods) return GrnOpening::Nothing;
    // Exact comparison: the stored codes are what the operation itself checks.
    const std::string& status = po.order.status;
    // Status is judged before the lines, so a draft gets its warning even when it has no open
    // line, and a closed order yields nothing at all.
    if (status == "cancelled" || status == "received") return GrnOpening::Nothing;
    if (status == "draft") return GrnOpening::DraftWarning;
    // Reached when the status still allows a receipt but no line has anything left, which includes
    // an order without lines.
    if (next_grn_line_rows(po).empty()) return GrnOpening::AllReceived;
    return GrnOpening::Open;
}

std::string grn_draft_warning_text(std::string_view po_code) {
    return fmt::format(
        "PO {} đang ở trạng thái Nháp — vui lòng bấm \"Xác nhận\" đặt hàng NCC trước khi nhập kho (GRN).", po_code);
}

std::string grn_all_received_text(std::string_view po_code) {
    return fmt::format("Đơn mua hàng {} đã hoàn tất nhập kho toàn bộ dòng hàng.", po_code);
}

GrnRowTexts initial_grn_row_texts(const GrnLineRow& row) {
    GrnRowTexts t;
    // The whole open quantity is offered as accepted, so submitting the boxes unchanged receives
    // the rest of the order. A unit cost below 1 leaves its box blank instead of showing a zero.
    t.received = format_quantity_box(row.open_qty);
    t.rejected = "0";
    t.unit_cost = row.unit_cost >= 1 ? format_thousands_dot(row.unit_cost) : std::string();
    return t;
}

Result<std::vector<b2b::GoodsReceiptLineInput>> check_grn_submit(const std::vector<GrnLineRow>& rows,
                                                                 const std::vector<GrnRowTexts>& texts) {
    std::vector<b2b::GoodsReceiptLineInput> lines;
    // Stops at the shorter list, so a row without texts is left out and not read past the end.
    for (std::size_t i = 0; i < rows.size() && i < texts.size(); ++i) {
        const GrnLineRow& row = rows[i];
        const auto received = parse_non_negative_decimal_input(texts[i].received);
        if (!received)
            return fail(fmt::format("Số lượng nhập đạt không hợp lệ (hoặc âm) cho \"{}\".", row.item_name));
        const auto rejected = parse_non_negative_decimal_input(texts[i].rejected);
        if (!rejected)
            return fail(fmt::format("Số lượng từ chối / lỗi không hợp lệ (hoặc âm) cho \"{}\".", row.item_name));
        // Both quantities are checked apart, before they are added, since two fractions could sum
        // to a whole number: 0.5 and 0.5 make 1.
        ZTRY(check_whole_unit_quantity(*received, row.unit, fmt::format("Số lượng nhập đạt của \"{}\"", row.item_name)));
        ZTRY(check_whole_unit_quantity(*rejected, row.unit, fmt::format("Số lượng từ chối của \"{}\"", row.item_name)));
        const double sum = *received + *rejected;
        // An untouched row is skipped before its cost is read, so a bad price there does not block
        // the other rows.
        if (sum <= 1e-9) continue;
        // Accepted and rejected share one limit: with 3 open, 2 and 1 pass while 2 and 2 are
        // refused. The epsilon keeps a rounding difference from refusing a full receipt.
        if (sum > row.open_qty + kGrnOpenEpsilon)
            return fail(fmt::format("\"{}\": Tổng SL nhập ({}) + từ chối ({}) vượt SL còn lại ({}).", row.item_name,
                                    format_quantity(*received), format_quantity(*rejected),
                                    format_quantity(row.open_qty)));
        const std::int64_t unit_cost =
            ZTRY(read_money_field(texts[i].unit_cost, fmt::format("Đơn giá nhập của \"{}\"", row.item_name)));
        lines.push_back({row.po_item_id, std::max(*received, 0.0), std::max(*rejected, 0.0), unit_cost});
    }
    // Rows of zeros alone end here, so a returned list has at least one line.
    if (lines.empty()) return fail("Vui lòng nhập ít nhất 1 dòng có SL nhập đạt hoặc SL từ chối > 0.");
    return lines;
}

std::string grn_received_by(const Actor& actor) {
    // The email goes first and the name stands in for it; with both blank the result is empty.
    std::string email = trim_text(actor.email);
    return email.empty() ? trim_text(actor.name) : email;
}

Result<b2b::GoodsReceiptOutcome> receive_goods_action(const db::SharedDatabase& shared,
                                                      const ProcurementActionContext& ctx,
                                                      b2b::GoodsReceiptRequest request, std::int64_t landed_cost,
                                                      std::string_view batch_code) {
    // Overwrites whatever name the request carried, so the receipt is signed by the acting user of
    // the context and not by dialog input.
    request.received_by = grn_received_by(ctx.actor);
    const std::string batch = trim_text(batch_code);
    // With neither a landed cost nor a batch code the plain form is used. If either is given both
    // go along, and a negative cost is raised to 0: -5 with batch "A" is passed as 0 and "A".
    if (landed_cost < 1 && batch.empty()) return b2b::receive_purchase_order_goods(shared, ctx.actor, request, 0, {});
    return b2b::receive_purchase_order_goods(shared, ctx.actor, request, std::max<std::int64_t>(landed_cost, 0),
                                             batch);
}

std::string grn_success_text(std::string_view po_code, const b2b::GoodsReceiptOutcome& o) {
    return fmt::format("Nhập kho {} thành công: nhận {} (tự giữ chỗ SO: {}, tồn khả dụng mới: {}, từ chối: {}).",
                       po_code, format_quantity(o.total_received_qty), format_quantity(o.reserved_qty),
                       format_quantity(o.unreserved_qty), format_quantity(o.total_rejected_qty));
}

// Only goods reserved for sales orders can go out on a delivery note at once; the epsilon ignores
// a reservation that is mere rounding.
bool grn_offers_delivery_note(const b2b::GoodsReceiptOutcome& o) { return o.reserved_qty > kGrnOpenEpsilon; }

// ---------------------------------------------------------------------------
// Vendor invoice and AP payment

bool ap_dialog_opens(const ProcurementPermissions& perms, const b2b::PurchaseOrderBundle& po) {
    // Cancelled is the only status shut out: a draft can take an advance payment and a received
    // order can still be paid.
    return perms.can_access && perms.can_record_ap && po.order.status != "cancelled";
}

std::int64_t ap_payable_cap(const b2b::PoApFigures& f) {
    const std::int64_t open = sub_money_saturating(f.po_total, f.ap_paid);
    // Takes the larger of what remains and what the order total leaves unpaid, so goods can be
    // paid for ahead of receipt. A total of 1000 with 300 paid and 200 remaining gives 700; an
    // overpaid order with nothing remaining gives 0.
    return std::max<std::int64_t>({f.ap_remaining, open, 0});
}

std::int64_t ap_fill_amount(const b2b::PoApFigures& f) {
    // What remains is suggested before the unpaid part of the total: 200 remaining is offered even
    // where 700 is unpaid, and the 700 only once nothing remains. Either figure lies within
    // ap_payable_cap, so the suggestion passes the check on submit.
    if (f.ap_remaining >= 1) return f.ap_remaining;
    const std::int64_t open = sub_money_saturating(f.po_total, f.ap_paid);
    return open >= 1 ? open : 0;
}

std::optional<std::int64_t> ap_qr_amount(std::string_view amount_text, const b2b::PoApFigures& f) {
    const Result<std::int64_t> typed = read_money_field(amount_text, "Số tiền thanh toán", BlankField::Zero,
                                                        std::max<std::int64_t>(ap_payable_cap(f), 0));
    if (!typed) return std::nullopt;
    // Blank or zero falls back to what remains. That may be 0, which build_ap_payment_vietqr_image
    // turns into a code without an amount.
    return *typed > 0 ? *typed : std::max<std::int64_t>(f.ap_remaining, 0);
}

ApLedgerStanding ap_ledger_standing(const b2b::PoApFigures& now, const std::optional<b2b::SupplierApSummary>& ledger,
                                    std::int64_t po_id, std::int64_t paid_then) {
    // With no ledger the order's own figure stands and no credit is shown.
    if (!ledger) return {std::max<std::int64_t>(now.ap_remaining, 0), 0};
    const std::int64_t open = std::max<std::int64_t>(b2b::ledger_open_on_po(*ledger, po_id), 0);
    // What the supplier is owed outside this order; a payment beyond this order's share is set
    // against it before any of it becomes credit.
    const std::int64_t elsewhere = std::max<std::int64_t>(sub_money_saturating(ledger->outstanding_ap, open), 0);
    std::int64_t credit = std::max<std::int64_t>(ledger->credit_balance, 0);
    // The ledger was computed when `paid_then` was paid on this order. Only the change since then
    // is applied, so payments already in the ledger are not counted twice.
    const std::int64_t delta = sub_money_saturating(now.ap_paid, paid_then);
    if (delta >= 0) {
        const std::int64_t here = std::min(delta, open);
        const std::int64_t beyond = sub_money_saturating(delta, here);
        // Example: 500 open here, 200 elsewhere and 800 newly paid. Here takes 500, 300 goes
        // beyond, elsewhere absorbs 200, and the credit grows by 100.
        credit = add_money_saturating(credit, std::max<std::int64_t>(sub_money_saturating(beyond, elsewhere), 0));
        return {sub_money_saturating(open, here), credit};
    }
    // Less is paid now than when the ledger was made, so money comes back out: first from the
    // credit, then as debt on this order. With 400 back, a credit of 100 and nothing open, the
    // order owes 300 and the credit is 0.
    const std::int64_t back = sub_money_saturating(0, delta);
    const std::int64_t from_credit = std::min(back, credit);
    return {add_money_saturating(open, sub_money_saturating(back, from_credit)), sub_money_saturating(credit, from_credit)};
}

std::optional<std::string> ap_ledger_credit_line(const ApLedgerStanding& standing, const b2b::PoApFigures& now) {
    const std::int64_t invoice_left = std::max<std::int64_t>(now.ap_remaining, 0);
    // Silent when the supplier holds no credit and the ledger owes at least what the order itself
    // shows, as there is then no difference to explain.
    if (standing.supplier_credit < 1 && standing.owed >= invoice_left) return std::nullopt;
    std::string line;
    if (standing.supplier_credit >= 1)
        line = fmt::format("{}: {} — NCC đang giữ khoản này, trừ vào các lần nhập sau.", b2b::kSupplierCreditLabel,
                           format_thousands_dot(standing.supplier_credit) + " đ");
    else
        line = fmt::format("Giảm trừ/tạm ứng NCC đã bù cho PO này: {}.",
                           format_thousands_dot(sub_money_saturating(invoice_left, standing.owed)) + " đ");
    // Added after either wording, because the order's invoice may still be paid although the
    // ledger counts it as covered.
    if (invoice_left >= 1)
        line += fmt::format(" HĐ của PO vẫn còn {} có thể chi.", format_thousands_dot(invoice_left) + " đ");
    return line;
}

std::string ap_qr_content(std::string_view po_code) { return fmt::format("TT {}", po_code); }

std::optional<PngBytes> build_ap_payment_vietqr_image(std::string_view bin, std::string_view account,
                                                      std::optional<std::int64_t> amount,
                                                      std::string_view transfer_text) {
    // No amount, zero and a negative one all give a code that leaves the sum to the payer. A
    // payload or image that cannot be built gives none.
    const bool with_amount = amount && *amount > 0;
    const auto payload =
        build_vietqr_payload(trim_text(bin), trim_text(account), with_amount, with_amount ? *amount : 0, transfer_text);
    if (!payload) return std::nullopt;
    auto png = render_qr_code_png(*payload, 5);
    if (!png) return std::nullopt;
    return std::move(*png);
}

Result<ApInvoicePaymentRequest> check_ap_submit(const ApSubmitTexts& texts, const b2b::PoApFigures& figures,
                                                bool has_invoice_info, std::string_view method,
                                                std::string_view today, std::string* at_fault) {
    // Names the box at fault for the dialog when it asked for it. Checking stops at the first
    // fault, and on success `at_fault` is not touched, so a reused string keeps its old value.
    const auto refused = [&](const char* field, Error error) -> Result<ApInvoicePaymentRequest> {
        if (at_fault) *at_fault = field;
        return std::unexpected(std::move(error));
    };
    // The texts carry no order id: `po_id` and `po_cloud_id` are not set here, and the save reads
    // both from the request.
    ApInvoicePaymentRequest r;
    r.invoice_no = trim_text(texts.invoice_no);
    const std::string due = trim_text(texts.due_date);
    const std::string amount_text = trim_text(texts.amount);
    const std::string pdate = trim_text(texts.payment_date);
    r.bank_ref = trim_text(texts.bank_ref);
    r.note = trim_text(texts.note);
    r.method = std::string(method);
    if (!due.empty()) {
        auto parsed = parse_user_date_input(due);
        if (!parsed)
            return refused("ap-due-date", Error("Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."));
        r.ap_due_date = *parsed;
    }
    auto amount = read_money_field(amount_text, "Số tiền thanh toán");
    if (!amount) return refused("ap-amount", std::move(amount).error());
    r.amount = *amount;
    // A typed 0 is refused, while a blank box means that only the invoice data is saved.
    if (r.amount == 0 && !amount_text.empty())
        return refused("ap-amount",
                       Error("Số tiền thanh toán phải lớn hơn 0 (hoặc để trống nếu chỉ lưu số hóa đơn / hạn AP)."));
    // A date typed wrong is refused even where no payment uses it: saving
    // the invoice alone would drop it without a word.
    std::optional<std::string> payment_date;
    if (!pdate.empty()) {
        payment_date = parse_user_date_input(pdate);
        if (!payment_date)
            return refused("ap-payment-date",
                           Error("Ngày thanh toán phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."));
    }
    if (r.amount == 0) {
        // An order that had invoice data may be saved blank: that clears it.
        if (!has_invoice_info && r.invoice_no.empty() && r.ap_due_date.empty())
            return refused("ap-amount",
                           Error("Vui lòng nhập Số hóa đơn đầu vào, Hạn AP hoặc Số tiền thanh toán NCC (> 0)."));
        return r;
    }
    // A blank payment date becomes `today`. This comes after the return for no payment, so an
    // invoice-only request keeps its payment date empty.
    r.payment_date = payment_date.value_or(std::string(today));
    const std::int64_t cap = ap_payable_cap(figures);
    // The cap itself is allowed: with 700 open, 700 passes and 701 is refused.
    if (r.amount > cap)
        return refused("ap-amount", Error(fmt::format("Số tiền chi ({} đ) vượt quá phần còn lại tối đa của PO ({} đ).",
                                                      format_thousands_dot(r.amount), format_thousands_dot(cap))));
    return r;
}

namespace {

// The payment's id in the procedure's reply, when it is an integer.
std::optional<std::int64_t> reply_payment_id(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find("payment_id");
    // A text like "12" or a fraction gives none; such a reply still counts as synced, only its id
    // is not stored.
    if (it == reply.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace

Result<ApInvoicePaymentOutcome> save_ap_invoice_payment_action(const db::SharedDatabase& shared,
                                                               const ProcurementActionContext& ctx,
                                                               const ApInvoicePaymentRequest& request,
                                                               const cloud::CloudRpcCalls& calls) {
    b2b::VendorInvoiceApPaymentInput in;
    in.po_id = request.po_id;
    in.vendor_invoice_no = request.invoice_no;
    in.ap_due_date = request.ap_due_date;
    in.amount = request.amount;
    in.payment_date = request.payment_date;
    in.method = request.method;
    in.bank_ref = request.bank_ref;
    in.note = request.note;
    // The one step whose failure fails the action. An empty result means that the invoice data was
    // saved without a payment.
    const std::optional<PaymentRecord> payment =
        ZTRY(b2b::save_vendor_invoice_and_ap_payment(shared, ctx.actor, in));

    // From here the write is committed: nothing below turns it into a failure.
    ApInvoicePaymentOutcome out;
    out.amount = payment ? payment->amount : 0;
    // Read after the write so that it shows the new state; it serves both the cloud id below and
    // the figures at the end.
    auto bundle = b2b::load_purchase_order_bundle(shared, request.po_id);
    if (payment) {
        // The id from the request comes first, then the one on the stored order. If neither is at
        // least 1 the push is skipped and no cloud error is set.
        std::int64_t cloud_id = request.po_cloud_id.value_or(0);
        if (cloud_id < 1 && bundle && *bundle && (*bundle)->order.cloud_id) cloud_id = *(*bundle)->order.cloud_id;
        const auto [push, ref] = cloud_push_ref_if_online(ctx.session, true, cloud_id);
        if (push) {
            cloud::RecordPaymentRpcPayload payload;
            payload.direction = "ap";
            payload.ref_type = "po";
            payload.ref_id = ref;
            // Values come from the stored record and not from the request, so the cloud is told
            // what was actually saved.
            payload.amount = payment->amount;
            payload.payment_date = payment->payment_date;
            payload.method = payment->method;
            payload.bank_ref = payment->bank_ref;
            payload.note = payment->note;
            payload.event_id = payment->event_id;
            // An unset call is turned into a failed reply and so ends up in `cloud_error` like any
            // other failure.
            auto reply = calls.record_payment ? calls.record_payment(ctx.session, payload)
                                              : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
            // Three outcomes: an error is kept for the notice, a reply with content counts as
            // synced, and an empty reply sets neither, so the message carries no cloud suffix.
            if (!reply) {
                out.cloud_error = reply.error().message;
            } else if (*reply) {
                out.synced = true;
                // If storing the id fails, `synced` stays true beside `cloud_error`: the payment
                // did reach the cloud, and ap_save_notice adds the reason.
                if (auto id = reply_payment_id(**reply); id && *id >= 1)
                    if (auto stored = db::set_payment_record_cloud_id(shared, payment->id, *id); !stored)
                        out.cloud_error = stored.error().message;
            }
        }
    }
    // A history or order that cannot be read back leaves its part of the outcome at the default.
    if (auto list = b2b::list_payments_for_document(shared, "po", request.po_id)) out.payments = std::move(*list);
    if (bundle && *bundle) {
        std::vector<GoodsReceipt> receipts;
        if (auto list = b2b::list_goods_receipts(shared, request.po_id)) receipts = std::move(*list);
        out.figures = b2b::compute_po_received_value_with_vat(**bundle, receipts);
    }
    return out;
}

std::string ap_save_message(std::string_view po_code, const ApInvoicePaymentOutcome& o) {
    if (o.amount < 1) return fmt::format("Đã cập nhật Hóa đơn đầu vào / Hạn AP cho {}.", po_code);
    // Synced is tested first, so a payment that reached the cloud is not called local-only when
    // just its id could not be stored.
    const char* suffix = o.synced ? " · Đã đồng bộ Cloud" : o.cloud_error ? " · Đã lưu cục bộ (chưa đồng bộ Cloud)" : "";
    return fmt::format(
        "Đã ghi nhận chi trả AP {} đ cho {}{}. Bạn có thể bấm \"In Phiếu chi (PDF/Excel)\" ở lịch sử bên dưới ngay "
        "lập tức.",
        format_thousands_dot(o.amount), po_code, suffix);
}

std::string ap_save_notice(std::string_view po_code, const ApInvoicePaymentOutcome& o) {
    const std::string message = ap_save_message(po_code, o);
    if (o.cloud_error) return fmt::format("{} ({})", message, *o.cloud_error);
    return message;
}

bool is_ap_direction(const PaymentRecord& payment) {
    // Case and outer blanks are ignored, so " AP " counts as well.
    return equals_ignore_ascii_case(trim_text(payment.direction), "ap");
}

std::string ap_history_main_line(const PaymentRecord& p) {
    return fmt::format("{} · {} · {} đ ({})", payment_voucher_code("ap", p.id, p.cloud_id), format_iso_date_vn(p.payment_date),
                       format_thousands_dot(p.amount), payment_method_label(p.method));
}

std::string ap_history_detail_line(const PaymentRecord& p) {
    std::vector<std::string> parts;
    // The void note goes first, ahead of the bank reference, the confirmer and the note. Blank
    // fields are left out so that no empty separators appear.
    if (is_voided_status(p.status)) {
        const std::string reason = trim_text(p.void_reason);
        parts.push_back(reason.empty() ? std::string("Đã hủy (Void)") : "Lý do hủy: " + reason);
    }
    if (std::string v = trim_text(p.bank_ref); !v.empty()) parts.push_back("UNC: " + v);
    if (std::string v = trim_text(p.confirmed_by); !v.empty()) parts.push_back("XN: " + v);
    if (std::string v = trim_text(p.note); !v.empty()) parts.push_back(std::move(v));
    if (parts.empty()) return "—";
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
    return out;
}

// ---------------------------------------------------------------------------
// Payment voucher export

std::string ap_voucher_stem(const PaymentRecord& payment) {
    // The same code as in ap_history_main_line, so the file can be matched with its history row.
    return payment_voucher_code("ap", payment.id, payment.cloud_id);
}

PaymentRecord ap_voucher_record(PaymentRecord payment, std::string_view po_code, std::string_view supplier_name) {
    // Only blank fields are filled; a code or name already on the record wins over the arguments.
    if (trim_text(payment.ref_code).empty()) payment.ref_code = std::string(po_code);
    if (trim_text(payment.partner_name).empty()) payment.partner_name = std::string(supplier_name);
    return payment;
}

Status export_ap_payment_voucher_file(const db::SharedDatabase& shared, ApVoucherFileInput input) {
    VoucherDocumentJob job;
    auto settings = load_company_settings(shared);
    // Settings that cannot be loaded do not stop the voucher; it is written with default ones.
    job.settings = settings ? std::move(*settings) : CompanySettings{};
    const bool gaps = trim_text(input.payment.partner_name).empty() || trim_text(input.partner_tax_code).empty() ||
                      trim_text(input.partner_address).empty();
    // The supplier is looked up only when one of the three texts is blank and the payment names a
    // partner, so a complete voucher costs no query.
    if (gaps && input.payment.partner_id && *input.payment.partner_id > 0) {
        // A failed or empty lookup leaves the texts as they are.
        if (auto found = db::get_supplier_by_id(shared, *input.payment.partner_id); found && *found) {
            const Supplier& s = **found;
            // Tested again one by one, because a single gap triggers the lookup and texts the
            // caller supplied must survive it.
            if (trim_text(input.partner_tax_code).empty()) input.partner_tax_code = s.tax_code;
            if (trim_text(input.partner_address).empty()) input.partner_address = s.address;
            if (trim_text(input.payment.partner_name).empty())
                input.payment.partner_name = trim_text(s.company_name).empty() ? s.name : s.company_name;
        }
    }
    // Moved only now, since the lookup above still reads and fills `input.payment`.
    job.record = std::move(input.payment);
    job.partner_tax_code = std::move(input.partner_tax_code);
    job.partner_address = std::move(input.partner_address);
    job.path = input.path;
    job.as_pdf = input.pdf;
    return write_payment_voucher_document(shared, job);
}

}  // namespace zarem::ui::procurement
