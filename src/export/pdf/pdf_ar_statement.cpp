/*
 * Builds a customer's receivables statement and renders it to PDF through a Typst template. The
 * export functions pass a callback to the rendering pipeline; it builds a payload from the credit
 * summary, orders, payments and tickets, then converts it to JSON for the template. Amounts are
 * formatted as text while the payload is built, so the arithmetic is finished before the template
 * sees it. The order rows also feed running totals that the closing reconciliation needs, so the
 * rows must be built before it. Balances come from the summary, and the adjustment lines explain
 * where the printed figures would otherwise not add up.
 */
#include "export/pdf/pdf_ar_statement.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/export_labels.h"
#include "db/catalog.h"
#include "models/codes.h"
#include "models/customer_code.h"
#include "models/money.h"
#include "utils/numbers.h"
#include "utils/vn_currency.h"
#include "export/receivable_rules.h"
#include "export/typst_templates/typst_templates.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace {


// Trimming and ignoring case lets " Cancelled " count as cancelled too.
bool is_cancelled(std::string_view status) { return equals_ignore_ascii_case(trim_text(status), "cancelled"); }

// Used where a negative result means there is nothing to show, such as a backlog or a debt.
std::int64_t positive_or_zero(std::int64_t v) { return v > 0 ? v : 0; }

// A line's amount as it adds: taken off with its minus, added plain.
std::string signed_dot(std::int64_t v) { return v < 0 ? format_deduction_dot(v) : format_thousands_dot(v); }

// The key names here and in the converters below are the template's input, so renaming one means
// changing the template with it.
Json to_json(const PdfArBalanceLine& l) {
    Json j = Json::object();
    j["label"] = l.label;
    j["amount_fmt"] = l.amount_fmt;
    return j;
}

Json lines_json(const std::vector<PdfArBalanceLine>& lines) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json a = Json::array();
    for (const auto& l : lines) a.push_back(to_json(l));
    return a;
}

// With a name the text reads like "[A1] Pump (SL: 2)", or "Pump (SL: 2)" without a SKU. A SKU
// without a name is not printed: the note takes its place, and failing that the fixed text below.
std::string item_summary(const RmaTicket& t) {
    const std::string name = trim_text(t.item_name), sku = trim_text(t.sku), note = trim_text(t.note);
    if (!name.empty()) {
        if (!sku.empty()) return fmt::format("[{}] {} (SL: {})", sku, name, format_quantity(t.qty));
        return fmt::format("{} (SL: {})", name, format_quantity(t.qty));
    }
    if (!note.empty()) return note;
    return "Bù trừ / Credit Note trả hàng thương mại";
}

}  // namespace

// The overdue amount is sent both as a number and as formatted text, and the open order count as a
// plain number; the other figures are text only.
Json to_json(const PdfArStatementSummary& s) {
    Json j = Json::object();
    j["credit_limit_fmt"] = s.credit_limit_fmt;
    j["payment_terms_label"] = s.payment_terms_label;
    j["total_delivered_value_fmt"] = s.total_delivered_value_fmt;
    j["total_paid_ar_fmt"] = s.total_paid_ar_fmt;
    j["total_credit_notes_fmt"] = s.total_credit_notes_fmt;
    j["outstanding_ar_fmt"] = s.outstanding_ar_fmt;
    j["outstanding_in_words"] = s.outstanding_in_words;
    j["undelivered_so_backlog_fmt"] = s.undelivered_so_backlog_fmt;
    j["customer_advance_credit_fmt"] = s.customer_advance_credit_fmt;
    j["overdue_ar"] = s.overdue_ar;
    j["overdue_ar_fmt"] = s.overdue_ar_fmt;
    j["open_so_count"] = s.open_so_count;
    j["balance_adjustments"] = lines_json(s.balance_adjustments);
    return j;
}

Json to_json(const PdfArAgingBuckets& a) {
    Json j = Json::object();
    j["bucket_0_30_fmt"] = a.bucket_0_30_fmt;
    j["bucket_31_60_fmt"] = a.bucket_31_60_fmt;
    j["bucket_over_60_fmt"] = a.bucket_over_60_fmt;
    return j;
}

// Every field of a row is text already formatted by the payload builder, so nothing is
// recalculated here.
Json to_json(const PdfArStatementOrderRow& r) {
    Json j = Json::object();
    j["so_code"] = r.so_code;
    j["created_date"] = r.created_date;
    j["customer_po_no"] = r.customer_po_no;
    j["status_label"] = r.status_label;
    j["delivery_progress"] = r.delivery_progress;
    j["delivered_amount_fmt"] = r.delivered_amount_fmt;
    j["total_amount_fmt"] = r.total_amount_fmt;
    j["paid_amount_fmt"] = r.paid_amount_fmt;
    j["credit_amount_fmt"] = r.credit_amount_fmt;
    j["remaining_amount_fmt"] = r.remaining_amount_fmt;
    return j;
}

Json to_json(const PdfArStatementPaymentRow& r) {
    Json j = Json::object();
    j["payment_date"] = r.payment_date;
    j["voucher_code"] = r.voucher_code;
    j["ref_code"] = r.ref_code;
    j["method_label"] = r.method_label;
    j["reference_note"] = r.reference_note;
    j["amount_fmt"] = r.amount_fmt;
    return j;
}

Json to_json(const PdfArCreditNoteRow& r) {
    Json j = Json::object();
    j["rma_code"] = r.rma_code;
    j["ticket_date"] = r.ticket_date;
    j["so_code"] = r.so_code;
    j["item_summary"] = r.item_summary;
    j["amount_fmt"] = r.amount_fmt;
    return j;
}

Json to_json(const PdfArStatementPayload& p) {
    Json j = Json::object();
    j["statement_code"] = p.statement_code;
    j["statement_date"] = p.statement_date;
    j["sign_date_text"] = p.sign_date_text;
    j["owner_sales_name"] = p.owner_sales_name;
    j["show_payment_qr"] = p.show_payment_qr;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    j["customer"] = to_json(p.customer);
    j["summary"] = to_json(p.summary);
    j["aging"] = to_json(p.aging);
    // Rows keep the order of the payload vectors, which follows the order of the input lists.
    Json orders = Json::array(), payments = Json::array(), notes = Json::array();
    for (const auto& r : p.orders) orders.push_back(to_json(r));
    for (const auto& r : p.payments) payments.push_back(to_json(r));
    for (const auto& r : p.credit_notes) notes.push_back(to_json(r));
    j["orders"] = std::move(orders);
    j["payments"] = std::move(payments);
    j["credit_notes"] = std::move(notes);
    j["order_balance_lines"] = lines_json(p.order_balance_lines);
    j["bank"] = to_json(p.bank);
    return j;
}

PdfArStatementPayload build_ar_statement_payload(const ArStatementPdfInput& input,
                                                 const std::filesystem::path& work_dir, std::string logo_file,
                                                 const BankQrServices& bank_services) {
    const Customer& customer = input.customer;
    const ExportCreditSummary& summary = input.summary;
    PdfArStatementPayload p;

    // 1. Code and date.
    const std::int64_t customer_id = customer.id >= 1 ? customer.id : summary.customer_id;
    // Today's date is read once and used for the printed date, the signature line and the aging,
    // so the three cannot disagree if midnight passes during the build.
    const std::string statement_date = today_date_text();
    // The number every installation reads for this customer, not this file's row id.
    const std::int64_t shared_number = customer_shared_number(customer_id, customer.cloud_id);
    p.statement_code = fmt::format("CN-{}", customer_display_code(customer_id, customer.cloud_id));
    p.statement_date = format_iso_date_vn(statement_date);
    p.sign_date_text = format_signature_date_line(statement_date);
    p.owner_sales_name = trim_text(customer.owner_sales_name);

    // 2. Customer, terms, limit.
    const std::int32_t terms = summary.payment_terms_days >= 1 ? summary.payment_terms_days : customer.payment_terms_days;
    // As with the terms above, a summary value below 1 counts as not set and the customer record's
    // value is used.
    const std::int64_t credit_limit = summary.credit_limit >= 1 ? summary.credit_limit : customer.credit_limit;
    // The balance is kept with its sign: the QR test and the reconciliation need the raw figure,
    // while the printed debt is cut at zero further down.
    const std::int64_t balance = summary.outstanding_ar;
    p.customer = build_pdf_customer(customer);
    // This replaces the name set by build_pdf_customer. The customer record comes first, then the
    // summary, then the fixed text for a customer without a name.
    p.customer.name = trimmed_or_default(customer.name, trimmed_or_default(summary.customer_name, "Khách lẻ"));

    // 3. Credit notes per order, by id or else by code (never both).
    const OrderCreditNotes credit_notes(input.rma_tickets);

    // 4. Orders.
    std::int64_t rows_remaining = 0, rows_excess = 0;
    // These totals cover exactly the orders that get a row: a cancelled order is skipped before it
    // can add to either, so the table and its closing lines agree.
    for (const auto& order : input.orders) {
        if (is_cancelled(order.status)) continue;
        const std::string code = trim_text(order.so_code);
        const std::int64_t delivered = sales_order_delivered_value(summary, order);
        // The credit notes matched to this order are settled against it together with its
        // payments; the credited figure printed below comes from this result.
        const SalesOrderOwed owed = sales_order_owed(delivered, order.paid_amount, credit_notes.of(order));
        PdfArStatementOrderRow row;
        row.so_code = code;
        row.created_date = format_leading_date_vn(order.created_at);
        row.customer_po_no = trim_text(order.customer_po_no);
        row.status_label = so_status_label_for_pdf(order.status);
        // Delivered over ordered quantity, for example "3/10".
        row.delivery_progress = format_quantity(order.tot_del) + "/" + format_quantity(order.tot_ord);
        row.delivered_amount_fmt = format_thousands_dot(delivered);
        row.total_amount_fmt = format_thousands_dot(order.total_amount);
        row.paid_amount_fmt = format_thousands_dot(order.paid_amount);
        row.credit_amount_fmt = format_thousands_dot(owed.credited);
        // Saturating addition stops at the limits of the type, where plain signed overflow would
        // be undefined behaviour.
        rows_remaining = add_money_saturating(rows_remaining, owed.remaining());
        rows_excess = add_money_saturating(rows_excess, owed.excess());
        row.remaining_amount_fmt = format_thousands_dot(owed.remaining());
        p.orders.push_back(std::move(row));
    }

    // 5. Payments: voided ones and offsets (which are credit notes) are left out.
    for (const auto& pay : input.payments) {
        if (is_voided_status(pay.status)) continue;
        // The method is trimmed and lower-cased before the test, so "Offset" and "CN_OFFSET" are
        // left out as well. Printing them here would show the same credit twice.
        const std::string method = ascii_lower(trim_text(pay.method));
        if (method == "offset" || method == "cn_offset") continue;
        PdfArStatementPaymentRow row;
        // A payment without its own date is shown under the date it was recorded.
        row.payment_date = format_leading_date_vn(trimmed_or_default(pay.payment_date, trim_text(pay.created_at)));
        row.voucher_code = payment_voucher_code(pay.direction, pay.id, pay.cloud_id);
        row.ref_code = trim_text(pay.ref_code);
        row.method_label = payment_method_label(pay.method);
        const std::string bank_ref = trim_text(pay.bank_ref), note = b2b::printable_note(pay.note);
        // The separator appears only when both parts exist; with one part that part stands alone,
        // and with neither the text is empty.
        row.reference_note = !bank_ref.empty() && !note.empty() ? bank_ref + " — " + note
                             : !bank_ref.empty()                ? bank_ref
                                                                : note;
        // A refund is printed as a deduction whichever sign it was stored with: -500 and 500 both
        // give a magnitude of 500. The saturating subtraction also covers the lowest 64-bit value,
        // whose plain negation would overflow.
        if (equals_ignore_ascii_case(trim_text(pay.direction), "ar_refund")) {
            const std::int64_t magnitude = pay.amount < 0 ? sub_money_saturating(0, pay.amount) : pay.amount;
            row.amount_fmt = format_deduction_dot(magnitude);
        } else {
            row.amount_fmt = format_thousands_dot(pay.amount);
        }
        p.payments.push_back(std::move(row));
    }

    // 6. Bank block; a QR for the exact balance only when money is owed.
    const std::string tax_code = trim_text(customer.tax_code);
    // The text names the customer by tax code. Without one it uses the shared number and not the
    // local row id, so the transfer can be recognised on every installation.
    const std::string transfer_text =
        fmt::format("TT CONG NO {}", tax_code.empty() ? std::to_string(shared_number) : tax_code);
    p.show_payment_qr = balance >= 1;
    // This may write an image into work_dir, so the directory must exist by now and last until the
    // document has been rendered.
    p.bank = write_bank_qr_asset(input.settings, work_dir, p.show_payment_qr, balance, transfer_text,
                                 p.show_payment_qr, bank_services);

    // 7. Summary and aging.
    auto& s = p.summary;
    s.credit_limit_fmt = format_thousands_dot(credit_limit);
    // Terms below 1 here mean that neither the summary nor the customer gives a number of days.
    s.payment_terms_label = terms >= 1 ? fmt::format("{} ngày", terms) : "Thanh toán ngay / Theo đơn hàng";
    s.total_delivered_value_fmt = format_thousands_dot(summary.total_delivered_value);
    s.total_paid_ar_fmt = format_thousands_dot(summary.total_paid_ar);
    s.total_credit_notes_fmt = format_thousands_dot(summary.total_credit_notes);
    // A customer in credit, say with a balance of -200, is printed as owing 0, and the amount in
    // words is taken from the same 0.
    const std::int64_t outstanding = positive_or_zero(balance);
    s.outstanding_ar_fmt = format_thousands_dot(outstanding);
    s.outstanding_in_words = amount_in_vietnamese_words(outstanding);
    // Without a backlog in the summary, it is ordered less delivered value, and 0 when more was
    // delivered than ordered.
    const std::int64_t backlog =
        summary.undelivered_so_backlog >= 1
            ? summary.undelivered_so_backlog
            : positive_or_zero(sub_money_saturating(summary.total_so_value, summary.total_delivered_value));
    s.undelivered_so_backlog_fmt = format_thousands_dot(backlog);
    // Without an advance in the summary, it is what credits and receipts exceed deliveries by:
    // credits of 300 plus 900 received less 1000 delivered give 200.
    const std::int64_t advance =
        summary.customer_advance_credit >= 1
            ? summary.customer_advance_credit
            : positive_or_zero(sub_money_saturating(add_money_saturating(summary.total_credit_notes, summary.total_paid_ar),
                                              summary.total_delivered_value));
    s.customer_advance_credit_fmt = format_thousands_dot(advance);
    // The summary adds up as printed: delivered less received less credited,
    // then whatever brings that to the balance printed.
    const std::int64_t net = statement_net_balance(balance, advance);
    // The result a reader gets from the three printed totals: 1000 delivered less 900 received
    // less 300 credited is -200.
    const std::int64_t face = sub_money_saturating(
        sub_money_saturating(summary.total_delivered_value, summary.total_paid_ar), summary.total_credit_notes);
    // The two possible lines bridge face to net and net to outstanding, so face plus both
    // differences always lands on the printed debt. With face and net at -200 and a debt of 0,
    // this line is left out and the next one adds 200. A difference of zero prints no line.
    if (net != face) s.balance_adjustments.push_back({kStatementOtherLabel, signed_dot(sub_money_saturating(net, face))});
    if (outstanding != net)
        s.balance_adjustments.push_back({kStatementAdvanceLabel, signed_dot(sub_money_saturating(outstanding, net))});
    // The order table gets its own closing lines, starting from the row totals gathered in step 4
    // and ending at the same net and outstanding figures as the summary.
    for (const auto& line :
         reconcile_statement_orders(rows_remaining, rows_excess, net, outstanding, "DƯ NỢ PHẢI THU HIỆN TẠI:").lines)
        p.order_balance_lines.push_back({line.label, signed_dot(line.amount)});
    s.overdue_ar = summary.overdue_ar;
    s.overdue_ar_fmt = format_thousands_dot(summary.overdue_ar);
    s.open_so_count = summary.open_so_count;
    // Aging is given the terms, date and credit-note matching already used above, so its buckets
    // rest on the same basis as the order rows.
    const ArAgingBuckets aging = compute_ar_aging_buckets(summary, input.orders, terms, statement_date, credit_notes);
    p.aging = {format_thousands_dot(aging.days_0_30), format_thousands_dot(aging.days_31_60),
               format_thousands_dot(aging.over_60)};

    // 8. Credit-note rows, in ticket order.
    for (const auto& t : input.rma_tickets) {
        // Tickets that do not count as an order credit note get no row, whatever amount they
        // carry.
        if (!counts_as_order_credit_note(t)) continue;
        p.credit_notes.push_back({trim_text(t.rma_code), format_leading_date_vn(t.created_at), trim_text(t.so_code),
                                  item_summary(t), format_thousands_dot(t.credit_note_amount)});
    }

    p.accent_color = normalize_hex_color(input.settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(input.settings.export_font_family);
    // The path was taken by value, so it can be moved into the payload; it must not be read after
    // this line.
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(input.settings);
    return p;
}

Status export_ar_statement_pdf_full(const ArStatementPdfInput& input, const std::filesystem::path& output,
                                    const PdfRenderOptions& options) {
    const PdfDocumentSpec spec{"ar_pdf", "ar_statement", std::string(kArStatementLabel),
                               templates::ar_statement_typ()};
    // The payload is built inside the callback because the work directory and the logo file name
    // are known only once the pipeline supplies them. The callback holds `input` and `options` by
    // reference.
    return render_pdf_document(
        spec, input.settings.logo_path, output,
        [&](const std::filesystem::path& work, const std::string& logo_file) -> Result<Json> {
            return to_json(build_ar_statement_payload(input, work, logo_file, options.bank));
        },
        options);
}

Status export_ar_statement_pdf(const ArStatementPdfInput& input, const std::filesystem::path& output,
                               const PdfRenderOptions& options) {
    // The tickets are cleared on a copy, leaving the caller's input untouched. Without them there
    // are no credit-note rows and no credits matched to orders, while the credit-note total is
    // still printed from the summary.
    ArStatementPdfInput without_tickets = input;
    without_tickets.rma_tickets.clear();
    return export_ar_statement_pdf_full(without_tickets, output, options);
}

}  // namespace zarem::pdf
