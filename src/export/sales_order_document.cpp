// The sales-order PDF and workbook.
#include "db/b2b_ops/note_markers.h"
#include "export/sales_order_document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include <fmt/format.h>

#include "db/b2b_ops/ar_credit_notes.h"
#include "db/company_settings_store.h"
#include "db/catalog.h"
#include "export/document_words.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "export/receivable_rules.h"
#include "export/typst_templates/typst_templates.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace fs = std::filesystem;
using pdf::Json;

namespace {

// The included file is pasted in as the initializer, so it must read as a C++ string literal at
// this spot; a plain template without the literal's wrapper would not compile.
constexpr std::string_view kEmbeddedSalesOrderTemplate =
#include "export/pdf/sales_order.typ"
    ;

// The literal's own opening and closing are not part of its value. sales_order_typ_source puts
// these two pieces back around the embedded text.
constexpr std::string_view kEmbedHead = "/*/*/ R\"TYPST(";
constexpr std::string_view kEmbedTail = ")TYPST\"\n";

std::int64_t at_least_zero(std::int64_t v) { return v < 0 ? 0 : v; }

constexpr const char* kAwaitingDepositLabel = "Chờ đặt cọc";
constexpr const char* kSoCreditNotesLabel = "Giảm trừ công nợ (Credit Note):";

}  // namespace

// ---------------------------------------------------------------------------
// Figures

SoDocumentFigures compute_so_document_figures(const b2b::SalesOrderBundle& bundle) {
    return compute_so_document_figures(bundle.order, bundle.items, bundle.credit_notes);
}

// Works out every figure of the order once, for both formats. Stored order amounts win when they
// are at least 1, and the lines fill in for what is absent. One output line is pushed per item,
// without skipping any, so callers may use the same index for items and lines.
SoDocumentFigures compute_so_document_figures(const SalesOrder& order, const std::vector<SalesOrderItem>& items,
                                              std::int64_t credit_notes) {
    SoDocumentFigures f;
    for (const SalesOrderItem& item : items) {
        SoDocumentLine line;
        line.quantity = std::isfinite(item.ordered_qty) && item.ordered_qty > 0 ? item.ordered_qty : 0.0;
        line.price = at_least_zero(item.unit_price);
        std::int64_t total = round_money(line.quantity * static_cast<double>(line.price));
        // A line without a usable quantity or price keeps its stored total: quantity 0 at price
        // 50,000 with a stored 120,000 counts as 120,000, not 0.
        if (total < 1) total = item.line_total;
        line.total = at_least_zero(total);
        line.vat_rate = std::max<std::int32_t>(item.vat_percent, 0);
        f.lines_sum = add_money_saturating(f.lines_sum, line.total);
        f.lines.push_back(line);
    }
    f.subtotal = order.subtotal >= 1 ? order.subtotal : f.lines_sum;
    // The lower bound cannot exceed the upper one, since the subtotal is either at least 1 or a
    // sum of non-negative line totals. A discount larger than the subtotal is cut to it.
    f.discount = std::clamp<std::int64_t>(order.discount_amount, 0, f.subtotal);

    // VAT bases: an order that already holds discounted line totals keeps
    // them; otherwise the discount is spread over the lines by their totals.
    std::vector<std::int64_t> bases;
    for (const auto& l : f.lines) bases.push_back(l.total);
    if (f.discount > 0 && !f.lines.empty()) {
        // Stored line totals count as already discounted only if each lies between 0 and its
        // recomputed total and together they make exactly the line sum less the discount. Lines of
        // 100,000 and 300,000 with a discount of 40,000 pass when stored as 90,000 and 270,000,
        // which add up to 360,000.
        bool stored_fit = true;
        std::int64_t stored_sum = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].line_total < 0 || items[i].line_total > f.lines[i].total) stored_fit = false;
            stored_sum = add_money_saturating(stored_sum, items[i].line_total);
        }
        if (stored_fit && stored_sum == std::max<std::int64_t>(sub_money_saturating(f.lines_sum, f.discount), 0)) {
            for (std::size_t i = 0; i < items.size(); ++i) bases[i] = items[i].line_total;
        } else {
            // The same two lines stored undiscounted add up to 400,000, not 360,000, so the
            // discount is spread here: shares of 10,000 and 30,000 leave bases of 90,000 and
            // 270,000.
            const auto shares = apportion_amount_by_weights(bases, f.discount);
            for (std::size_t i = 0; i < bases.size(); ++i)
                bases[i] = std::max<std::int64_t>(sub_money_saturating(bases[i], shares[i]), 0);
        }
    }
    // VAT is rounded on each line before it is added to its rate. The map also keeps the rates in
    // ascending order, which is the order they are printed in.
    std::map<std::int32_t, std::int64_t> by_rate;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        f.lines[i].vat_base = bases[i];
        auto& slot = by_rate[f.lines[i].vat_rate];
        slot = add_money_saturating(slot, percent_of_amount_rounded(bases[i], f.lines[i].vat_rate));
    }
    std::int64_t vat_sum = 0;
    for (const auto& [rate, amount] : by_rate) {
        f.vat_by_rate.emplace_back(rate, amount);
        vat_sum = add_money_saturating(vat_sum, amount);
    }
    // A stored VAT of 0 is believed when the order has a stored total, so an order without VAT
    // does not gain one from its lines. Only when both are absent does the line VAT count. The
    // breakdown by rate comes from the lines in either case.
    f.vat = (order.vat_amount >= 1 || order.total_amount >= 1) ? at_least_zero(order.vat_amount) : vat_sum;
    f.total = order.total_amount >= 1
                  ? order.total_amount
                  : std::max<std::int64_t>(sub_money_saturating(add_money_saturating(f.vat, f.subtotal), f.discount), 0);
    f.deposit_required = at_least_zero(order.deposit_required);
    f.deposit_paid = at_least_zero(order.deposit_paid);
    // The larger of the two, not their sum, because the paid amount is taken to include the
    // deposit: a deposit of 300,000 with 500,000 paid counts as 500,000, and with nothing recorded
    // as paid it still counts as 300,000.
    f.paid = std::max(f.deposit_paid, order.paid_amount);
    f.credited = at_least_zero(credit_notes);
    // A cancelled order owes nothing: what was paid stays a fact on it, but
    // a balance printed beside the total would read as a bill.
    f.remaining = is_cancelled_so_status(order.status) ? 0 : sales_order_owed(f.total, f.paid, f.credited).remaining();
    return f;
}

// The stored status decides the label, and the amounts are looked at only when it is empty or
// "none". An empty result means there is nothing to say about a deposit.
std::string so_deposit_status_label(std::string_view deposit_status, std::int64_t deposit_required,
                                    std::int64_t deposit_paid) {
    const std::string s = ascii_lower(trim_text(deposit_status));
    if (s == "paid") return "Đã đủ cọc";
    if (s == "partial") return "Đã cọc một phần";
    if (s == "pending" || s == "unpaid") return kAwaitingDepositLabel;
    if (s == "waived") return "Miễn đặt cọc";
    if (s == "not_required") return "Không yêu cầu đặt cọc";
    if (s == "overridden") return "Đã duyệt ngoại lệ xuất hàng";
    if (s.empty() || s == "none") {
        if (deposit_required < 1) return "";
        if (deposit_paid >= deposit_required) return "Đã đủ cọc";
        if (deposit_paid >= 1) return "Đã cọc một phần";
        return kAwaitingDepositLabel;
    }
    // An unknown status is shown as its own trimmed, lower-case text rather than dropped.
    return s;
}

bool is_cancelled_so_status(std::string_view status) { return equals_ignore_ascii_case(trim_text(status), "cancelled"); }

// Only a cancelled order yields a reason, so a cancellation marker left in the note of a live
// order is not printed.
std::string so_void_reason(const SalesOrder& order) {
    if (!is_cancelled_so_status(order.status)) return {};
    return b2b::marker_line_reason(order.note, b2b::kNoteMarkerOrderCancelled);
}

// Decides what the payment block asks for, in this order: nothing for a cancelled or settled
// order, the missing part of the deposit, or else the whole balance. The caller passes the totals
// in, so that each format asks for the balance it prints itself.
SoPaymentRequest so_payment_request(const SalesOrder& order, std::int64_t total, std::int64_t paid,
                                    std::int64_t deposit_required, std::int64_t deposit_paid,
                                    std::int64_t credit_notes) {
    const std::string code = trim_text(order.so_code);
    // The answer when no amount is asked for: has_amount is false, while the transfer text is
    // still the order code. The balance request below reuses that text and label, and only the
    // deposit request replaces them.
    SoPaymentRequest request{false, 0, code, kSoBalanceAmountLabel};
    // A void document asks for no money.
    if (is_cancelled_so_status(order.status)) return request;
    // What was credited back is never asked for again.
    const std::int64_t remaining = sales_order_owed(total, paid, credit_notes).remaining();
    if (remaining < 1) return request;
    if (deposit_paid < deposit_required) {
        // A deposit larger than what is left to pay (the order was partly paid
        // outside the deposit) never asks for more than the balance.
        request.has_amount = true;
        // With 300,000 required, 100,000 deposited and 150,000 left to pay, the missing deposit is
        // 200,000 but the request is 150,000.
        request.amount = std::min(sub_money_saturating(deposit_required, deposit_paid), remaining);
        request.transfer_text = code.empty() ? "DAT COC" : fmt::format("DAT COC {}", code);
        request.label = kSoDepositAmountLabel;
        return request;
    }
    request.has_amount = true;
    request.amount = remaining;
    return request;
}

// ---------------------------------------------------------------------------
// PDF

Json to_json(const PdfSalesOrderItem& item) {
    Json j = Json::object();
    j["sku"] = item.sku;
    j["item_name"] = item.item_name;
    j["unit"] = item.unit;
    j["ordered_qty_fmt"] = item.ordered_qty_fmt;
    j["unit_price_fmt"] = item.unit_price_fmt;
    j["vat_percent"] = item.vat_percent;
    j["line_total_fmt"] = item.line_total_fmt;
    return j;
}

// The template binds sales_order_data.json to `data` and finds the values by these key names, so a
// key renamed here has to be renamed there too. Keys ending in _fmt carry text ready to print;
// discount_amount, deposit_required and credit_amount also go out as plain numbers.
Json to_json(const PdfSalesOrderPayload& p) {
    Json j = Json::object();
    j["so_code"] = p.so_code;
    j["quote_code"] = p.quote_code;
    j["customer_po_no"] = p.customer_po_no;
    j["order_date"] = p.order_date;
    j["sign_date_text"] = p.sign_date_text;
    j["status_label"] = p.status_label;
    j["is_cancelled"] = p.is_cancelled;
    j["void_reason"] = p.void_reason;
    j["deposit_status_label"] = p.deposit_status_label;
    j["created_by_name"] = p.created_by_name;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = pdf::to_json(p.company);
    j["customer"] = pdf::to_json(p.customer);
    j["bank"] = pdf::to_json(p.bank);
    Json items = Json::array();
    for (const auto& i : p.items) items.push_back(to_json(i));
    j["items"] = std::move(items);
    j["subtotal_fmt"] = p.subtotal_fmt;
    j["discount_amount"] = p.discount_amount;
    j["discount_amount_fmt"] = p.discount_amount_fmt;
    Json vat = Json::array();
    for (const auto& v : p.vat_breakdown) vat.push_back(pdf::to_json(v));
    j["vat_breakdown"] = std::move(vat);
    j["vat_amount_fmt"] = p.vat_amount_fmt;
    j["total_amount_fmt"] = p.total_amount_fmt;
    j["deposit_required"] = p.deposit_required;
    j["deposit_required_fmt"] = p.deposit_required_fmt;
    j["paid_amount_fmt"] = p.paid_amount_fmt;
    j["credit_amount"] = p.credit_amount;
    j["credit_amount_fmt"] = p.credit_amount_fmt;
    j["remaining_amount_fmt"] = p.remaining_amount_fmt;
    j["total_in_words"] = p.total_in_words;
    j["note"] = p.note;
    // The signers come from the words both formats print.
    j["signers"] = pdf::to_json(sales_order_signers());
    return j;
}

// Fills the record the template prints, with every amount taken from the computed figures and not
// from the raw order fields. The bank block and the logo file name come from the caller, since
// they belong to the rendering run.
PdfSalesOrderPayload build_sales_order_pdf_payload(const CompanySettings& settings,
                                                   const b2b::SalesOrderBundle& bundle,
                                                   const std::string& logo_file, pdf::PdfBank bank) {
    const SalesOrder& order = bundle.order;
    const SoDocumentFigures f = compute_so_document_figures(bundle);
    PdfSalesOrderPayload p;
    p.so_code = trim_text(order.so_code);
    p.quote_code = trim_text(order.quote_code);
    p.customer_po_no = trim_text(order.customer_po_no);
    // A blank creation time falls back to today for the order date. The signature line takes the
    // local date of the same timestamp and has no such fallback here.
    p.order_date = format_leading_date_vn(trimmed_or_default(order.created_at, today_date_text()));
    p.sign_date_text = format_signature_date_line(local_date_of_zoned_timestamp(order.created_at));
    p.status_label = so_status_label_for_pdf(order.status);
    p.is_cancelled = is_cancelled_so_status(order.status);
    p.void_reason = so_void_reason(order);
    p.deposit_status_label = so_deposit_status_label(order.deposit_status, f.deposit_required, f.deposit_paid);
    // A cancelled order waits for no deposit; what was deposited stays named.
    if (p.is_cancelled && p.deposit_status_label == kAwaitingDepositLabel) p.deposit_status_label.clear();
    p.created_by_name = trim_text(order.created_by_name);
    p.accent_color = normalize_hex_color(settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(settings.export_font_family);
    p.logo_file = logo_file;
    p.company = db::build_pdf_company(settings);
    if (bundle.customer) p.customer = pdf::build_pdf_customer(*bundle.customer);
    // The name comes from the customer record, then from the name kept on the order, then "Khách
    // lẻ", so an order without a linked customer still names a buyer.
    if (p.customer.name.empty()) p.customer.name = trimmed_or_default(order.customer_name, "Khách lẻ");
    p.bank = std::move(bank);
    for (std::size_t i = 0; i < bundle.items.size(); ++i) {
        const SalesOrderItem& item = bundle.items[i];
        const SoDocumentLine& line = f.lines[i];
        p.items.push_back({trim_text(item.sku), item.item_name, item.unit, format_quantity(line.quantity),
                           format_thousands_dot(line.price), line.vat_rate, format_thousands_dot(line.total)});
    }
    p.subtotal_fmt = format_thousands_dot(f.subtotal);
    p.discount_amount = f.discount;
    p.discount_amount_fmt = format_thousands_dot(f.discount);
    for (const auto& [rate, amount] : f.vat_by_rate) p.vat_breakdown.push_back({rate, format_thousands_dot(amount)});
    p.vat_amount_fmt = format_thousands_dot(f.vat);
    p.total_amount_fmt = format_thousands_dot(f.total);
    p.deposit_required = f.deposit_required;
    p.deposit_required_fmt = format_thousands_dot(f.deposit_required);
    p.paid_amount_fmt = format_thousands_dot(f.paid);
    p.credit_amount = f.credited;
    p.credit_amount_fmt = format_thousands_dot(f.credited);
    p.remaining_amount_fmt = format_thousands_dot(f.remaining);
    p.total_in_words = amount_in_vietnamese_words(f.total);
    p.note = b2b::printable_note(order.note);
    return p;
}

std::string_view sales_order_typ_source() {
    // Built on the first call and kept for the whole run, which is what lets the function return a
    // view; a view of a local string would dangle.
    static const std::string text =
        std::string(kEmbedHead) + std::string(kEmbeddedSalesOrderTemplate) + std::string(kEmbedTail);
    return text;
}

std::string_view sales_order_typ() {
    // The data binding comes first, because Typst resolves names in order and code further down
    // can use `data` only once it is defined.
    static const std::string text = std::string("#let data = json(\"sales_order_data.json\")\n") +
                                    std::string(pdf::templates::prelude()) + std::string(sales_order_typ_source());
    return text;
}

Status export_sales_order_pdf_file(const CompanySettings& settings, const b2b::SalesOrderBundle& bundle,
                                   const fs::path& output, const pdf::PdfRenderOptions& options) {
    const pdf::PdfDocumentSpec spec{"so_pdf", "sales_order", kSalesOrderPdfLabel, sales_order_typ()};
    return pdf::render_pdf_document(
        spec, settings.logo_path, output,
        [&](const fs::path& work_dir, const std::string& logo_file) -> Result<Json> {
            // The payload builder computes these figures again from the same bundle, so the amount
            // in the QR and the printed balance agree. The QR is written into the work directory
            // before the payload takes over the bank record.
            const SoDocumentFigures f = compute_so_document_figures(bundle);
            const SoPaymentRequest request =
                so_payment_request(bundle.order, f.total, f.paid, f.deposit_required, f.deposit_paid, f.credited);
            // A void order carries no payment block at all: a QR on it would
            // still take a transfer for an order that no longer exists.
            pdf::PdfBank bank;
            if (!is_cancelled_so_status(bundle.order.status))
                bank = pdf::write_bank_qr_asset(settings, work_dir, request.has_amount, request.amount,
                                                request.transfer_text, true, options.bank);
            return to_json(build_sales_order_pdf_payload(settings, bundle, logo_file, std::move(bank)));
        },
        options);
}

// ---------------------------------------------------------------------------
// Workbook

SoSheetTotals compute_so_sheet_totals(const SalesOrder& order, const SoDocumentFigures& figures) {
    SoSheetTotals t;
    for (const SoDocumentLine& line : figures.lines) {
        // =ROUND(E*F,0) over the quantity and price cells.
        const std::int64_t value = excel::xlsx_round(line.quantity * static_cast<double>(line.price));
        t.line_values.push_back(value);
        t.subtotal = add_money_saturating(t.subtotal, value);
        // The VAT of each line on its discounted total, rounded line by line
        // as the stored order was: one rounding per rate over the whole
        // discounted subtotal would miss the stored total by a đồng or two.
        const std::int64_t share = std::max<std::int64_t>(sub_money_saturating(line.total, line.vat_base), 0);
        t.discount_shares.push_back(share);
        const std::int64_t vat =
            percent_of_amount_rounded(std::max<std::int64_t>(sub_money_saturating(value, share), 0), line.vat_rate);
        t.line_vats.push_back(vat);
        t.vat = add_money_saturating(t.vat, vat);
    }
    t.discount = at_least_zero(order.discount_amount);
    // Without lines there is nothing to add up, so the subtotal and the VAT come from the order
    // and the sheet writes them as plain numbers.
    if (figures.lines.empty()) {
        t.subtotal = figures.subtotal;
        t.vat = at_least_zero(order.vat_amount);
    }
    // The floor at 0 applies to the subtotal less the discount, before VAT is added, just as in
    // the grand total formula of the sheet.
    const std::int64_t net = std::max<std::int64_t>(sub_money_saturating(t.subtotal, t.discount), 0);
    t.total = add_money_saturating(net, t.vat);
    t.paid = figures.paid;
    t.credited = figures.credited;
    t.remaining = is_cancelled_so_status(order.status) ? 0 : sales_order_owed(t.total, t.paid, t.credited).remaining();
    return t;
}

namespace {

constexpr std::uint16_t kSoLastCol = 7;  // H
// A cancelled order carries its void banner in row 10 and the table moves
// down one row.
constexpr std::uint32_t kSoBannerRow = 9;
constexpr std::size_t kSoNoteCharsPerLine = 96;

struct SoColumn {
    const char* header;
    double width;
};
// The position in this table is the zero-based column number, and the formulas name the columns by
// letter: quantity E, price F, VAT rate G, line total H. Moving an entry means changing those
// formulas and the cell writes, and the table needs kSoLastCol + 1 entries.
constexpr SoColumn kSoColumns[] = {
    {"STT", 6},  {"Mã SKU", 22},  {"Tên hàng hóa / Quy cách", 36}, {"ĐVT", 9},
    {"SL đặt", 11}, {"Đơn giá", 15}, {"VAT (%)", 9},               {"Thành tiền", 18},
};

}  // namespace

// Writes the sheet from top to bottom, each block starting where the one before it ended. Each
// formula is stored together with its value from compute_so_sheet_totals, for programs that show a
// workbook without recalculating it. The first step that fails ends the export before the save.
Status export_sales_order_xlsx_file(const CompanySettings& settings, const b2b::SalesOrderBundle& bundle,
                                    const fs::path& output) {
    using namespace excel;
    const SalesOrder& order = bundle.order;
    const SoDocumentFigures fig = compute_so_document_figures(bundle);
    const SoSheetTotals sheet = compute_so_sheet_totals(order, fig);
    const std::string code = trim_text(order.so_code);

    const bool cancelled = is_cancelled_so_status(order.status);
    const std::uint32_t header_row = cancelled ? kSoBannerRow + 1 : kSoBannerRow;
    const std::uint32_t first_line_row = header_row + 1;

    auto book = ZTRY(XlsxWorkbook::create(output));
    lxw_worksheet* ws = ZTRY(book.add_sheet("DonHangBan"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    ZTRY(apply_xlsx_print_setup(ws, false, first_line_row));
    ZTRY(write_xlsx_company_header(ws, settings, kSoLastCol, f));
    const std::string created = format_leading_date_vn(order.created_at);
    const std::string status = so_status_label_for_export(order.status);
    const std::string quote_code = trim_text(order.quote_code);
    const std::string po_no = trim_text(order.customer_po_no);
    ZTRY(write_xlsx_title_rows(ws, kSoLastCol, "ĐƠN ĐẶT HÀNG BÁN (SALES ORDER)",
                               join_nonempty_with_pipe({{"Số đơn hàng", code},
                                                        {"Ngày lập", created},
                                                        {"Trạng thái", status},
                                                        {"Báo giá gốc", quote_code},
                                                        {"PO KH", po_no}}),
                               f));

    const std::string customer_text =
        bundle.customer
            ? join_nonempty_with_dash(bundle.customer->name, bundle.customer->company_name, order.customer_name)
            : trim_text(order.customer_name);
    std::vector<double> widths;
    for (const auto& col : kSoColumns) widths.push_back(col.width);
    ZTRY(write_xlsx_head_line(ws, 6, kSoLastCol, fmt::format("Khách hàng: {}", customer_text), true, widths, f));
    // Rows 6, 7 and 8 are fixed places for customer, contact and references. An empty contact or
    // reference line leaves its row blank, and the table does not move up.
    if (bundle.customer) {
        const Customer& c = *bundle.customer;
        const std::string contact = join_nonempty_with_pipe(
            {{"MST", c.tax_code}, {"ĐT", c.phone}, {"Email", c.email}, {"Đ/C", c.address}});
        if (!contact.empty()) ZTRY(write_xlsx_head_line(ws, 7, kSoLastCol, contact, false, widths, f));
    }
    const std::string hold = format_leading_date_vn(order.reservation_expires_at);
    if (const std::string refs = join_nonempty_with_pipe(
            {{"Nhân viên kinh doanh", order.created_by_name}, {"PO khách hàng", po_no}, {"Hạn giữ hàng", hold}});
        !refs.empty())
        ZTRY(write_xlsx_head_line(ws, 8, kSoLastCol, refs, false, widths, f));
    if (cancelled) {
        constexpr const char* kVoid = "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN HÀNG KHÔNG CÒN HIỆU LỰC";
        ZTRY(write_xlsx_void_banner(book.get(), ws, settings, kSoBannerRow, kSoLastCol,
                                    xlsx_void_banner_text(kVoid, so_void_reason(order)), kVoid));
    }

    ZTRY(xlsx_set_row_height_pixels(ws, header_row, 35));
    for (std::uint16_t c = 0; c <= kSoLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, header_row, c, kSoColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kSoColumns[c].width));
    }
    // Working columns right of the printed table, hidden: each line's share
    // of the discount, its VAT and the remainder the share is worked from,
    // which the VAT rows add up.
    ZTRY(write_xlsx_string(ws, header_row, 8, "CK phân bổ", f.table_header));
    ZTRY(write_xlsx_string(ws, header_row, 9, "Tiền thuế", f.table_header));
    ZTRY(write_xlsx_string(ws, header_row, 10, "CK phần dư", f.table_header));
    ZTRY(excel::xlsx_hide_columns(ws, 8, 10, 16));

    const std::size_t n = bundle.items.size();
    // Totals: zero-based row t, spreadsheet rows counted from 1 in formulas.
    const auto t = static_cast<std::uint32_t>(first_line_row + n);
    // Library rows count from 0 and formula rows from 1. For a live order with three lines,
    // first_line_row is 10 and t is 13; the lines are spreadsheet rows 11 to 13, the subtotal is
    // row 14, the discount row 15, and the VAT rows start at 16.
    const std::uint64_t first = first_line_row + 1, last = t;  // spreadsheet rows of the lines
    const std::uint64_t xt = std::uint64_t{t} + 1;              // spreadsheet row of "Tạm tính"
    // The shares are formulas of the line values and the discount cell when
    // they are what spreading the discount over the lines gives; an order
    // whose stored lines were discounted otherwise keeps its own shares.
    const std::int64_t spread =
        std::clamp<std::int64_t>(sheet.discount, 0, std::accumulate(sheet.line_values.begin(), sheet.line_values.end(),
                                                                    std::int64_t{0}, [](std::int64_t a, std::int64_t v) {
                                                                        return add_money_saturating(a, std::max<std::int64_t>(v, 0));
                                                                    }));
    // Formulas are used only if they would reproduce every share exactly. Otherwise a
    // recalculation would change the shares, and with them the VAT, so plain numbers go in and the
    // remainder column stays empty.
    const bool live_shares = apportion_amount_by_weights(sheet.line_values, spread) == sheet.discount_shares;
    const std::vector<std::int64_t> remainders = xlsx_share_remainders(sheet.line_values, spread);
    // The discount cell is absolute ($H$15 in the example above), since all line rows refer to the
    // one cell. Changing the discount in the sheet then moves the shares, the VAT and the total
    // along with it.
    const XlsxShareFormulas shares{"H", "K", first, last, fmt::format("$H${}", xt + 1)};
    for (std::size_t i = 0; i < n; ++i) {
        const SalesOrderItem& item = bundle.items[i];
        const SoDocumentLine& line = fig.lines[i];
        const auto row = static_cast<std::uint32_t>(first_line_row + i);
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        const std::string sku = trim_text(item.sku);
        // The wrap widths 34 and 20 lie just under the column widths 36 and 22 in kSoColumns and
        // should change with them. Only an estimate above 24 points sets a height.
        const double height =
            std::max(estimate_wrapped_row_height(item.item_name, 34), estimate_wrapped_row_height(sku, 20));
        if (height > 24) ZTRY(xlsx_set_row_height_points(ws, row, height));
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_string(ws, row, 1, sku, band ? f.table_text_band : f.table_text));
        ZTRY(write_xlsx_string(ws, row, 2, item.item_name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 3, item.unit, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_number(ws, row, 4, line.quantity, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 5, static_cast<double>(line.price), band ? f.money_band : f.money));
        ZTRY(write_xlsx_number(ws, row, 6, line.vat_rate, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_formula(ws, row, 7, fmt::format("=ROUND(E{0}*F{0},0)", r), band ? f.money_band : f.money,
                                static_cast<double>(sheet.line_values[i])));
        if (live_shares) {
            ZTRY(write_xlsx_formula(ws, row, 10, xlsx_share_remainder_formula(shares, r), f.money,
                                    static_cast<double>(remainders[i])));
            ZTRY(write_xlsx_formula(ws, row, 8, xlsx_share_formula(shares, r), f.money,
                                    static_cast<double>(sheet.discount_shares[i])));
        } else {
            ZTRY(write_xlsx_number(ws, row, 8, static_cast<double>(sheet.discount_shares[i]), f.money));
        }
        // A line of 100,000 with a share of 10,000 at 8% gives 7,200. Rounding on each line
        // matters: two lines of 106 at 10% give 11 and 11, together 22, while 10% of 212 would
        // round to 21.
        ZTRY(write_xlsx_formula(ws, row, 9, fmt::format("=ROUND(MAX(0,H{0}-I{0})*G{0}/100,0)", r), f.money,
                                static_cast<double>(sheet.line_vats[i])));
    }

    const auto label = [&](std::uint32_t row, std::string_view text) {
        return write_xlsx_merged_text(ws, row, 0, kSoLastCol - 1, text, f.total_label);
    };

    ZTRY(label(t, "Tạm tính:"));
    // With no lines, `last` is one less than `first`, and the SUM range would take in this very
    // cell, a circular reference. The plain number avoids that.
    if (n == 0)
        ZTRY(write_xlsx_number(ws, t, 7, static_cast<double>(sheet.subtotal), f.total_money));
    else
        ZTRY(write_xlsx_formula(ws, t, 7, fmt::format("=SUM(H{}:H{})", first, last), f.total_money,
                                static_cast<double>(sheet.subtotal)));

    // Taken off, as the PDF prints it: "-1,234,567".
    ZTRY(label(t + 1, "Chiết khấu:"));
    // The cell holds the discount as a positive number: the grand total subtracts it and the share
    // formulas read it, so a negative value here would turn the deduction into an addition.
    ZTRY(write_xlsx_number(ws, t + 1, 7, static_cast<double>(sheet.discount), f.total_deduction));

    // One VAT row per rate, as the PDF lists them: the rate in the VAT
    // column, its VAT the line VATs of that rate.
    std::uint32_t vat_end = t + 2;
    if (n == 0) {
        ZTRY(label(vat_end, "Thuế GTGT (VAT):"));
        ZTRY(write_xlsx_number(ws, vat_end, 7, static_cast<double>(sheet.vat), f.total_money));
        ++vat_end;
    } else {
        std::map<std::int32_t, std::int64_t> vat_by_rate;
        for (std::size_t i = 0; i < n; ++i)
            vat_by_rate[fig.lines[i].vat_rate] = add_money_saturating(vat_by_rate[fig.lines[i].vat_rate], sheet.line_vats[i]);
        for (const auto& [rate, vat] : vat_by_rate) {
            // The label is merged one column short of the others, up to F, because G holds the
            // rate. The formula beside it reads that cell to pick the line VATs to add up.
            ZTRY(write_xlsx_merged_text(ws, vat_end, 0, kSoLastCol - 2, "Thuế GTGT (VAT):", f.total_label));
            ZTRY(write_xlsx_number(ws, vat_end, 6, rate, f.total_rate));
            ZTRY(write_xlsx_formula(ws, vat_end, 7,
                                    xlsx_vat_of_rate_formula("G", "J", first, last,
                                                             fmt::format("G{}", std::uint64_t{vat_end} + 1)),
                                    f.total_money, static_cast<double>(vat)));
            ++vat_end;
        }
    }

    const std::uint32_t total_row = vat_end;
    const std::uint64_t x_total = std::uint64_t{total_row} + 1;
    ZTRY(label(total_row, "TỔNG GIÁ TRỊ ĐƠN HÀNG:"));
    // With three lines and two VAT rates this is =MAX(0,H14-H15)+SUM(H16:H17) in row 18. At least
    // one VAT row is always written, so the SUM range is never empty or reversed.
    ZTRY(write_xlsx_formula(ws, total_row, 7,
                            fmt::format("=MAX(0,H{}-H{})+SUM(H{}:H{})", xt, xt + 1, xt + 2, x_total - 1),
                            f.grand_money, static_cast<double>(sheet.total)));

    // A void order asks for nothing: no deposit request row (what was paid
    // stays on the sheet).
    std::uint32_t row = total_row + 1;
    if (!is_cancelled_so_status(order.status)) {
        ZTRY(label(row, "Yêu cầu đặt cọc:"));
        ZTRY(write_xlsx_number(ws, row, 7, static_cast<double>(fig.deposit_required), f.total_money));
        ++row;
    }
    // This row depends on the required deposit and not on the status, so a cancelled order still
    // shows what was deposited.
    if (fig.deposit_required >= 1) {
        ZTRY(label(row, "Đã đặt cọc:"));
        ZTRY(write_xlsx_number(ws, row, 7, static_cast<double>(fig.deposit_paid), f.total_money));
        ++row;
    }
    const std::uint32_t paid_row = row;
    ZTRY(label(paid_row, "Đã thanh toán:"));
    ZTRY(write_xlsx_number(ws, paid_row, 7, static_cast<double>(sheet.paid), f.total_money));
    // The order's credit notes have a row of their own, so the balance
    // formula takes them off as the statement does.
    std::uint32_t p = paid_row + 1;
    std::string credit_term;
    if (sheet.credited >= 1) {
        ZTRY(label(p, kSoCreditNotesLabel));
        ZTRY(write_xlsx_number(ws, p, 7, static_cast<double>(sheet.credited), f.total_deduction));
        credit_term = fmt::format("-H{}", std::uint64_t{p} + 1);
        ++p;
    }
    ZTRY(label(p, "Còn lại phải thanh toán:"));
    if (is_cancelled_so_status(order.status)) {
        // A plain 0, not the balance formula: recalculated, the formula would
        // bring back a balance the cancelled order no longer owes.
        ZTRY(write_xlsx_number(ws, p, 7, 0, f.grand_money));
    } else {
        // Continuing that example with a deposit and credit notes: deposit rows 19 and 20, paid
        // row 21, credit row 22, so the balance is =MAX(0,H18-H21-H22). The deposit row is not
        // subtracted, since the paid amount already covers it. Without credit notes credit_term is
        // empty and the formula ends after H21.
        ZTRY(write_xlsx_formula(ws, p, 7,
                                fmt::format("=MAX(0,H{}-H{}{})", x_total, std::uint64_t{paid_row} + 1, credit_term),
                                f.grand_money, static_cast<double>(sheet.remaining)));
    }

    // Spelt from the total the sheet itself shows, so words and cell agree.
    ZTRY(write_xlsx_note_row(ws, p + 1, kSoLastCol,
                             fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(sheet.total)), f));
    const std::uint32_t after_note = ZTRY(write_xlsx_titled_note_block(ws, p + 3, kSoLastCol, "Ghi chú đơn hàng:",
                                                                       b2b::printable_note(order.note), kSoNoteCharsPerLine, f));
    // Uses the sheet's own total and not the order's, so the amount asked for matches the balance
    // cell above it.
    const SoPaymentRequest request =
        so_payment_request(order, sheet.total, sheet.paid, fig.deposit_required, fig.deposit_paid, sheet.credited);
    // A cancelled order has no payment block, so the signatures start right where the note ended.
    const std::uint32_t after_bank =
        is_cancelled_so_status(order.status)
            ? after_note
            : ZTRY(write_xlsx_bank_payment_block(ws, after_note, kSoLastCol, settings, request.has_amount,
                                                 request.amount, request.transfer_text, request.label,
                                                 kSoNoteCharsPerLine, f));
    ZTRY(write_xlsx_signature_block(ws, after_bank, kSoLastCol, local_date_of_zoned_timestamp(order.created_at),
                                    xlsx_signers(sales_order_signers(), {std::nullopt, trim_text(order.created_by_name)}),
                                    f));
    // Comes last because it needs the start rows of the totals, note, payment and signature
    // blocks, which are known only once all are written. On a cancelled order the last two are the
    // same row.
    ZTRY(excel::xlsx_break_document_pages(
        ws, {false, widths, header_row, first_line_row, t, {t, p + 3, after_note, after_bank}}));
    return book.save();
}

// ---------------------------------------------------------------------------

Result<std::string> write_so_document(const db::SharedDatabase& shared, std::int64_t so_id, const fs::path& output,
                                      SoDocumentKind kind, const pdf::PdfRenderOptions& options) {
    // Unreadable settings fall back to the defaults, but a failed order query or an unknown id
    // ends the export with an error before the exporters run.
    const CompanySettings settings = load_company_settings(shared).value_or(default_company_settings());
    auto loaded = ZTRY(b2b::load_sales_order_with_customer_locked(shared, so_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy Đơn hàng (ID #{}).", so_id));
    b2b::SalesOrderBundle bundle = std::move(*loaded);
    // The statement's credit notes of the customer, set against this order
    // the way the statement sets them.
    if (bundle.order.customer_id && *bundle.order.customer_id >= 1) {
        // A failure here stops the export as well: printed without its credit notes, the document
        // would ask the customer for too much. An order without a valid customer id skips the
        // lookup.
        const auto tickets = ZTRY(b2b::list_customer_credit_note_tickets(shared, *bundle.order.customer_id));
        bundle.credit_notes = OrderCreditNotes(tickets).of(bundle.order);
    }
    // No document for the customer carries a cost.
    for (SalesOrderItem& item : bundle.items) item.estimated_cost_price = 0;
    if (kind == SoDocumentKind::Pdf)
        ZTRY(export_sales_order_pdf_file(settings, bundle, output, options));
    else
        ZTRY(export_sales_order_xlsx_file(settings, bundle, output));
    return bundle.order.so_code;
}

}  // namespace zarem
