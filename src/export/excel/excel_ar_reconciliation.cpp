/*
 * Builds the receivables reconciliation sheet for one customer from a credit summary, sales
 * orders, payments and return tickets. The lists are filtered and the shared figures worked out
 * once, then a single lambda writes the whole sheet from top to bottom, each section placed by the
 * row where the one above it ended. That lambda runs twice: the first run, on a workbook that is
 * dropped, yields row heights and table positions, from which the page breaks and the headers to
 * write again are planned. The second run writes those extra headers, and the breaks are shifted
 * to match before the workbook is saved. Both runs must therefore print the same lines in the same
 * order.
 */
#include "export/excel/excel_ar_reconciliation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "export/receivable_rules.h"
#include "models/codes.h"
#include "models/customer_code.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

// Zero-based index of the last column. It must stay one less than the number of entries in
// kWidths, since the width loop and the header loop of the orders table run from 0 through it.
constexpr std::uint16_t kLastCol = 8;  // I
constexpr double kWidths[] = {6, 18, 13, 22, 16, 17, 17, 15, 18};

// Surrounding spaces and letter case are ignored, so " Cancelled " counts as cancelled too.
bool is_cancelled(std::string_view status) { return equals_ignore_ascii_case(trim_text(status), "cancelled"); }

// Callers pass band as true for odd zero-based indexes, so the second, fourth and later
// even-numbered lines of a table get the shaded format.
lxw_format* pick(bool band, lxw_format* plain, lxw_format* banded) { return band ? banded : plain; }

// The statement's tables: orders, receipts, and the credit notes when there
// are any.
constexpr std::size_t kTableOrders = 0, kTablePayments = 1, kTableCredits = 2;

// Where the sheet's rows went: its tables and the closing blocks under the
// last one, for its page plan.
struct StatementLayout {
    // Each entry holds the section title row, the header row, the first line row and the total
    // row, all zero-based. The entries are pushed in the order of the kTable constants, because
    // the plan's table index is used as the first half of a RewrittenHeaders key.
    std::vector<XlsxPageRows::Table> tables;
    std::vector<std::uint32_t> block_starts;
};

// Lines (by table and index in it) that begin a printed page: each gets
// its table's header written again in a row just above it.
using RewrittenHeaders = std::set<std::pair<std::size_t, std::size_t>>;

}  // namespace

Status export_ar_reconciliation_xlsx(const CompanySettings& settings, const Customer& customer,
                                     const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                     std::span<const PaymentRecord> payments, const std::filesystem::path& path) {
    return export_ar_reconciliation_xlsx_full(settings, customer, summary, orders, payments, {}, path);
}

// Every step that can fail returns its error through ZTRY, and the save is the last statement, so
// a failure on the way leaves before anything is saved. The printed lists hold pointers into the
// caller's spans, which must stay alive for the whole call.
Status export_ar_reconciliation_xlsx_full(const CompanySettings& settings, const Customer& customer,
                                          const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                          std::span<const PaymentRecord> payments,
                                          std::span<const RmaTicket> rma_tickets, const std::filesystem::path& path) {
    // The lists as printed.
    std::vector<const SalesOrder*> open_orders;
    for (const auto& o : orders)
        if (!is_cancelled(o.status)) open_orders.push_back(&o);
    // Voided payments and the two offset methods are left out of section III and of its total. The
    // paid column of section II is not affected, as it takes each order's stored paid_amount.
    std::vector<const PaymentRecord*> receipts;
    for (const auto& p : payments) {
        const std::string method = ascii_lower(trim_text(p.method));
        if (is_voided_status(p.status) || method == "offset" || method == "cn_offset") continue;
        receipts.push_back(&p);
    }
    // This filtered list feeds section IV only. The per-order credits come from OrderCreditNotes,
    // which is given the full ticket span.
    std::vector<const RmaTicket*> credits;
    for (const auto& t : rma_tickets)
        if (counts_as_order_credit_note(t)) credits.push_back(&t);

    // Derived figures.
    const std::string today = today_date_text();
    // The date is read once, outside the lambda, so both writings and the aging carry the same day
    // even when the export runs across midnight.
    const std::string recon_date = format_iso_date_vn(today);
    const std::string customer_name = join_nonempty_with_dash(customer.name, customer.company_name, summary.customer_name);
    // The summary's terms win when they are at least 1 day, otherwise the customer's own are used.
    // If neither is positive the text stays empty, while the raw value still goes to the aging.
    const std::int32_t terms = summary.payment_terms_days >= 1 ? summary.payment_terms_days : customer.payment_terms_days;
    const std::string terms_text = terms >= 1 ? fmt::format("Net {} ngày", terms) : std::string();
    // A positive backlog in the summary is taken as it is. Otherwise it is ordered less delivered,
    // floored at 0: 100 ordered and 70 delivered give 30, and 120 delivered gives 0.
    const std::int64_t backlog =
        summary.undelivered_so_backlog >= 1
            ? summary.undelivered_so_backlog
            : std::max<std::int64_t>(sub_money_saturating(summary.total_so_value, summary.total_delivered_value), 0);
    // Without a positive figure in the summary, the advance is paid less delivered plus credit
    // notes, floored at 0. Paid 500, delivered 400 and credit notes of 50 give 150.
    const std::int64_t advance =
        summary.customer_advance_credit >= 1
            ? summary.customer_advance_credit
            : std::max<std::int64_t>(
                  add_money_saturating(sub_money_saturating(summary.total_paid_ar, summary.total_delivered_value),
                                       summary.total_credit_notes),
                  0);
    const OrderCreditNotes credit_notes(rma_tickets);
    // Aging gets the whole orders span, cancelled ones included, and not the filtered open_orders
    // list.
    const ArAgingBuckets aging = compute_ar_aging_buckets(summary, orders, terms, today, credit_notes);

    // The sheet is written twice: once aside to learn where its rows fall
    // and how tall they are, then for good with each table's header written
    // again above a line that begins a printed page. The title rows repeat
    // above every page, and no single repeated header could serve four
    // tables.
    const auto write_sheet = [&](XlsxWorkbook& book, const RewrittenHeaders& rewritten)
        -> Result<std::pair<lxw_worksheet*, StatementLayout>> {
    // Rows below 18 are fixed, and everything after them is counted from the running position, so
    // an extra header pushes down all that follows. The layout returned describes the rows of this
    // particular writing.
    StatementLayout layout;
    lxw_worksheet* ws = ZTRY(book.add_sheet("DoiChieuCongNo"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    // The title and the customer's lines head every printed page, and stay
    // in view while the sections scroll.
    ZTRY(apply_xlsx_print_setup_plain(ws));
    // Rows count from 0 here: rows 0 to 7 stay on screen, while only rows 4 to 7 repeat in print.
    // The page plan's repeated_first and repeated_end have to name the same printed rows, or the
    // space left on each page would be miscounted.
    worksheet_freeze_panes(ws, 8, 0);
    ZTRY(xlsx_check(worksheet_repeat_rows(ws, 4, 7), "lặp dòng tiêu đề khi in"));
    ZTRY(write_xlsx_company_header(ws, settings, kLastCol, f, kWidths));
    const std::string subtitle = join_nonempty_with_pipe({{"Ngày đối chiếu", recon_date},
                                                          {"Khách hàng", customer_name},
                                                          {"MST", customer.tax_code},
                                                          {"Điều khoản TT", terms_text}});
    ZTRY(write_xlsx_title_rows(ws, kLastCol, "BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ KHÁCH HÀNG", subtitle, f));
    // Long names and addresses wrap in their merged rows, each row as tall
    // as its text: one line holds about the sheet's width in characters.
    constexpr std::size_t kLineChars = 118;
    ZTRY(xlsx_set_row_height_points(ws, 5, std::max(estimate_wrapped_row_height(subtitle, kLineChars + 10) - 4, 18.0)));
    const std::string party = fmt::format("Đơn vị / Khách hàng: {}", customer_name);
    ZTRY(xlsx_set_row_height_points(ws, 6, std::max(estimate_wrapped_row_height(party, kLineChars - 12), 18.0)));
    ZTRY(write_xlsx_merged_text(ws, 6, 0, kLastCol, party, f.bold_wrapped));
    if (auto contact = join_nonempty_with_pipe({{"MST", customer.tax_code},
                                                {"ĐT", customer.phone},
                                                {"Email", customer.email},
                                                {"Đ/C", customer.address}});
        !contact.empty()) {
        ZTRY(xlsx_set_row_height_points(ws, 7, std::max(estimate_wrapped_row_height(contact, kLineChars), 18.0)));
        ZTRY(write_xlsx_merged_text(ws, 7, 0, kLastCol, contact, f.plain_wrapped));
    }
    for (std::uint16_t c = 0; c <= kLastCol; ++c) ZTRY(xlsx_set_column_width(ws, c, kWidths[c]));

    // Section I: summary and aging.
    ZTRY(xlsx_set_row_height_pixels(ws, 8, 29));
    ZTRY(write_xlsx_merged_text(ws, 8, 0, kLastCol, "I. TỔNG HỢP CÔNG NỢ PHẢI THU (VNĐ)", f.section_title));
    // One printed row with two label and amount pairs: the left label spans A to C with its amount
    // in D, the right label spans E to G with its amount in H.
    struct InfoRow {
        std::uint32_t row, height;
        const char* left_label;
        std::int64_t left;
        const char* right_label;
        std::int64_t right;
        bool highlight_right;
    };
    // Received is what came in less what went back. The summary floors it
    // at 0, so a customer refunded beyond his receipts would read "0"
    // beside a balance that counts the refund: then the signed figure that
    // gives the balance is printed instead.
    const std::int64_t net_balance = statement_net_balance(summary.outstanding_ar, advance);
    // Solves the balance for the receipts: delivered less credit notes less the net balance. With
    // 100 delivered, no credit notes and a net balance of 120, the result is -20, meaning 20 more
    // went back than came in.
    const std::int64_t received_net = sub_money_saturating(
        sub_money_saturating(summary.total_delivered_value, summary.total_credit_notes), net_balance);
    // The signed figure is used only when the summary shows no receipts and the derived one is
    // negative. In every other case the summary's own total is printed.
    const std::int64_t received = summary.total_paid_ar >= 1 || received_net >= 0 ? summary.total_paid_ar : received_net;
    // Row 12 is skipped because the balance in words is written there after the loop. The
    // delivered, received and credit note figures must keep their places in rows 9 and 10, since
    // the balance formula points at those cells.
    const InfoRow info[] = {
        {9, 28, "Hạn mức tín dụng:", summary.credit_limit, "Tổng đã giao hàng (DN):", summary.total_delivered_value,
         false},
        {10, 28, "Tổng đã thu thanh toán (AR):", received, "Credit Note (Giảm trừ trả hàng):",
         summary.total_credit_notes, false},
        {11, 29, "Tổng giá trị đơn hàng đã chốt (SO):", summary.total_so_value, "SỐ DƯ CÔNG NỢ PHẢI THU:",
         summary.outstanding_ar, true},
        {13, 28, "0–30 ngày:", aging.days_0_30, "31–60 ngày:", aging.days_31_60, false},
        {14, 28, "> 60 ngày:", aging.over_60, "Quá hạn AR:", std::max<std::int64_t>(summary.overdue_ar, 0), false},
        {15, 28, "Đơn hàng chờ giao (Backlog):", backlog, "Tiền ứng trước (Dư có KH):", advance, false},
    };
    // The balance is delivered less received less credit notes, written as
    // that formula of the cells above it. A summary whose figures do not
    // give its balance that way (receipts refunded beyond what came in)
    // keeps its balance as a number: the formula would recalculate to
    // another figure than the one printed.
    const bool balance_adds_up =
        sub_money_saturating(sub_money_saturating(summary.total_delivered_value, received),
                             summary.total_credit_notes) == summary.outstanding_ar;
    for (const auto& r : info) {
        ZTRY(xlsx_set_row_height_pixels(ws, r.row, r.height));
        ZTRY(write_xlsx_merged_text(ws, r.row, 0, 2, r.left_label, f.info_label));
        ZTRY(write_xlsx_number(ws, r.row, 3, static_cast<double>(r.left), f.info_money));
        ZTRY(write_xlsx_merged_text(ws, r.row, 4, 6, r.right_label, r.highlight_right ? f.highlight_label : f.info_label));
        lxw_format* money = r.highlight_right ? f.highlight_money : f.info_money;
        // The formula reads =H10-D11-H11, that is delivered less received less credit notes. The
        // summary's balance is passed along as the formula's result, which is why balance_adds_up
        // must hold first.
        if (r.highlight_right && balance_adds_up)
            ZTRY(write_xlsx_formula(ws, r.row, 7,
                                    fmt::format("={}-{}-{}", xlsx_cell_name(9, 7), xlsx_cell_name(10, 3),
                                                xlsx_cell_name(10, 7)),
                                    money, static_cast<double>(r.right)));
        else
            ZTRY(write_xlsx_number(ws, r.row, 7, static_cast<double>(r.right), money));
    }
    ZTRY(write_xlsx_note_row(ws, 12, kLastCol,
                             fmt::format("Bằng chữ (Số dư công nợ phải thu): {}",
                                         amount_in_vietnamese_words(summary.outstanding_ar)),
                             f));

    // Section II: sales orders.
    ZTRY(xlsx_set_row_height_pixels(ws, 16, 29));
    ZTRY(write_xlsx_merged_text(ws, 16, 0, kLastCol, "II. DANH SÁCH ĐƠN HÀNG BÁN (SALES ORDERS)", f.section_title));
    // Delivered less paid less the order's credit notes is what it still
    // owes: the credit has its own column, so the row adds up as read and
    // its formula names cells only.
    const char* order_headers[] = {"STT",
                                   "Mã đơn hàng (SO)",
                                   "Ngày lập",
                                   "PO KH / Báo giá",
                                   "Trạng thái",
                                   "Thực giao (DN) (VNĐ)",
                                   "Đã thanh toán (VNĐ)",
                                   "Credit Note (VNĐ)",
                                   "Còn phải thu (DN) (VNĐ)"};
    // Used for the table's first header and again for each header repeated at the top of a page,
    // so both look the same and take exactly one row.
    const auto order_header = [&](std::uint32_t row) -> Status {
        ZTRY(xlsx_set_row_height_pixels(ws, row, 35));
        for (std::uint16_t c = 0; c <= kLastCol; ++c)
            ZTRY(write_xlsx_string(ws, row, c, order_headers[c], f.table_header));
        return {};
    };
    ZTRY(order_header(17));
    // Totals are added up in code as well, because each SUM formula is written together with its
    // result. The excess has no column of its own and is used only by the reconciling lines under
    // the total.
    std::int64_t sum_delivered = 0, sum_paid = 0, sum_credit = 0, sum_remaining = 0, sum_excess = 0;
    std::uint32_t next_row = 18;
    for (std::size_t i = 0; i < open_orders.size(); ++i) {
        const SalesOrder& o = *open_orders[i];
        // A repeated header takes the next row and pushes its line one further down. With {0, 30}
        // in the set and no earlier header, the header lands on row 48 and the 31st order on row
        // 49. The printed number comes from i, so it does not jump.
        if (rewritten.count({kTableOrders, i})) ZTRY(order_header(next_row++));
        const auto row = next_row++;
        // Formulas count rows from 1 while the write calls count from 0, so the line on row 18
        // gives =MAX(0,F19-G19-H19).
        const std::uint64_t R = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        const std::string reference = join_nonempty_with_pipe({{"PO", o.customer_po_no}, {"BG", o.quote_code}});
        const std::string so_code = trim_text(o.so_code);
        // The row takes the taller of the two wrapped texts, so neither the reference nor a long
        // order code is cut off.
        ZTRY(xlsx_set_row_height_points(
            ws, row, std::max(estimate_wrapped_row_height(reference, 20), estimate_wrapped_row_height(so_code, 16))));
        const std::int64_t delivered = sales_order_delivered_value(summary, o);
        // Splits the order into the credit counted, what remains due and the excess. Delivered
        // 100, paid 70 and credit 10 leave 20. The remaining amount has to agree with the MAX
        // formula in column I, or the cell would change when the sheet is recalculated.
        const SalesOrderOwed owed = sales_order_owed(delivered, o.paid_amount, credit_notes.of(o));
        const std::int64_t credit = owed.credited, remaining = owed.remaining();
        sum_delivered = add_money_saturating(sum_delivered, delivered);
        sum_paid = add_money_saturating(sum_paid, o.paid_amount);
        sum_credit = add_money_saturating(sum_credit, credit);
        sum_remaining = add_money_saturating(sum_remaining, remaining);
        sum_excess = add_money_saturating(sum_excess, owed.excess());
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_string(ws, row, 1, so_code, pick(band, f.table_text, f.table_text_band)));
        ZTRY(write_xlsx_string(ws, row, 2, format_timestamp_date_vn(o.created_at),
                               pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_string(ws, row, 3, reference, pick(band, f.table_text_alt, f.table_text_alt_band)));
        ZTRY(write_xlsx_string(ws, row, 4, so_status_label_for_export(o.status),
                               pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_number(ws, row, 5, static_cast<double>(delivered), pick(band, f.money, f.money_band)));
        ZTRY(write_xlsx_number(ws, row, 6, static_cast<double>(o.paid_amount), pick(band, f.money, f.money_band)));
        ZTRY(write_xlsx_number(ws, row, 7, static_cast<double>(credit),
                               pick(band, f.money, f.money_band)));
        ZTRY(write_xlsx_formula(ws, row, 8, fmt::format("=MAX(0,F{0}-G{0}-H{0})", R),
                                pick(band, f.money_bold, f.money_bold_band), static_cast<double>(remaining)));
    }
    // S is the zero-based row of the total line, which is also the one-based number of the row
    // just above it. The formulas below use it both ways: three orders on rows 18 to 20 give S =
    // 21 and =SUM(F19:F21). An empty table has its message on row 18 and its total on row 19.
    std::uint32_t S = 0;
    if (open_orders.empty()) {
        ZTRY(write_xlsx_merged_text(ws, 18, 0, kLastCol, "Chưa có đơn hàng bán phát sinh.", f.empty_note));
        S = 19;
    } else {
        S = next_row;
    }
    layout.tables.push_back({16, 17, 18, S});
    ZTRY(write_xlsx_merged_text(ws, S, 0, 4, "TỔNG CỘNG ĐƠN HÀNG:", f.total_label));
    if (open_orders.empty()) {
        ZTRY(write_xlsx_number(ws, S, 5, 0, f.total_money));
        ZTRY(write_xlsx_number(ws, S, 6, 0, f.total_money));
        ZTRY(write_xlsx_number(ws, S, 7, 0, f.total_money));
        ZTRY(write_xlsx_number(ws, S, 8, 0, f.grand_money));
    } else {
        // Headers repeated inside the range do no harm, because SUM skips text cells.
        ZTRY(write_xlsx_formula(ws, S, 5, fmt::format("=SUM(F19:F{})", S), f.total_money,
                                static_cast<double>(sum_delivered)));
        ZTRY(write_xlsx_formula(ws, S, 6, fmt::format("=SUM(G19:G{})", S), f.total_money, static_cast<double>(sum_paid)));
        ZTRY(write_xlsx_formula(ws, S, 7, fmt::format("=SUM(H19:H{})", S), f.total_money,
                                static_cast<double>(sum_credit)));
        ZTRY(write_xlsx_formula(ws, S, 8, fmt::format("=SUM(I19:I{})", S), f.grand_money,
                                static_cast<double>(sum_remaining)));
    }

    // Under the totals, what carries the orders' column to the balance: a
    // row floors at 0, so an order paid beyond its delivery gives its excess
    // a line of its own, and so does money no listed order accounts for.
    // Written only when there is such a line; the last one is the balance,
    // the sum of the column's total and the lines above it.
    std::uint32_t P = S;
    // P is the last row used by section II, and section III is placed from it. It stays at S when
    // there are no orders or nothing to reconcile.
    if (!open_orders.empty()) {
        const auto recon = reconcile_statement_orders(sum_remaining, sum_excess,
                                                      statement_net_balance(summary.outstanding_ar, advance),
                                                      summary.outstanding_ar, "SỐ DƯ CÔNG NỢ PHẢI THU:");
        if (recon.has_adjustments()) {
            for (std::size_t k = 1; k < recon.lines.size(); ++k) {
                const auto row = static_cast<std::uint32_t>(S + k);
                const bool last = k + 1 == recon.lines.size();
                ZTRY(write_xlsx_merged_text(ws, row, 0, kLastCol - 1, recon.lines[k].label,
                                            last ? f.total_label : f.info_label));
                if (last)
                    ZTRY(write_xlsx_formula(ws, row, kLastCol, fmt::format("=SUM(I{}:I{})", S + 1, row),
                                            f.grand_money, static_cast<double>(recon.lines[k].amount)));
                else
                    ZTRY(write_xlsx_number(ws, row, kLastCol, static_cast<double>(recon.lines[k].amount),
                                           f.total_money));
                P = row;
            }
        }
    }

    // Section III: payment history.
    ZTRY(xlsx_set_row_height_pixels(ws, P + 2, 29));
    ZTRY(write_xlsx_merged_text(ws, P + 2, 0, kLastCol, "III. LỊCH SỬ THANH TOÁN (AR PAYMENTS)", f.section_title));
    const char* payment_headers[] = {"STT",          "Mã phiếu",        "Ngày thanh toán", "Chứng từ tham chiếu",
                                     "Hình thức TT", "Mã GD ngân hàng", "Số tiền (VNĐ)",   "Ghi chú"};
    const auto payment_header = [&](std::uint32_t row) -> Status {
        ZTRY(xlsx_set_row_height_pixels(ws, row, 35));
        // The note spans the last two columns.
        for (std::uint16_t c = 0; c < 7; ++c) ZTRY(write_xlsx_string(ws, row, c, payment_headers[c], f.table_header));
        return write_xlsx_merged_text(ws, row, 7, kLastCol, payment_headers[7], f.table_header);
    };
    ZTRY(payment_header(P + 3));
    std::int64_t sum_received = 0;
    next_row = P + 4;
    for (std::size_t j = 0; j < receipts.size(); ++j) {
        const PaymentRecord& p = *receipts[j];
        if (rewritten.count({kTablePayments, j})) ZTRY(payment_header(next_row++));
        const auto row = next_row++;
        const bool band = j % 2 == 1;
        // The row height is set only when the note needs more than 24 points; shorter notes leave
        // the row at its default height.
        if (const double h = estimate_wrapped_row_height(b2b::printable_note(p.note), 22); h > 24) ZTRY(xlsx_set_row_height_points(ws, row, h));
        const bool refund = equals_ignore_ascii_case(trim_text(p.direction), "ar_refund");
        // A refund counts as negative whichever sign it was stored with, so 50 and -50 both print
        // as -50. The smallest 64-bit value has no positive counterpart, so it is kept as it is
        // instead of going through llabs. A receipt below 1 counts as 0.
        const std::int64_t amount = refund ? (p.amount == std::numeric_limits<std::int64_t>::min()
                                                  ? std::numeric_limits<std::int64_t>::min()
                                                  : -std::llabs(p.amount))
                                           : (p.amount < 1 ? 0 : p.amount);
        sum_received = add_money_saturating(sum_received, amount);
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(j + 1), pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_string(ws, row, 1, payment_voucher_code(p.direction, p.id, p.cloud_id),
                               pick(band, f.table_text, f.table_text_band)));
        ZTRY(write_xlsx_string(ws, row, 2, format_timestamp_date_vn(p.payment_date),
                               pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_string(ws, row, 3, trim_text(p.ref_code), pick(band, f.table_text, f.table_text_band)));
        ZTRY(write_xlsx_string(ws, row, 4, payment_method_label(p.method), pick(band, f.cell_center, f.cell_center_band)));
        ZTRY(write_xlsx_string(ws, row, 5, trim_text(p.bank_ref), pick(band, f.table_text, f.table_text_band)));
        ZTRY(write_xlsx_number(ws, row, 6, static_cast<double>(amount), pick(band, f.money, f.money_band)));
        ZTRY(write_xlsx_merged_text(ws, row, 7, kLastCol, b2b::printable_note(p.note),
                                    pick(band, f.table_text_alt, f.table_text_alt_band)));
    }
    // T is the payment total's row and plays the same double part as S. With P = 21 and two
    // receipts on rows 25 and 26, T is 27 and the formula reads =SUM(G26:G27).
    std::uint32_t T = 0;
    if (receipts.empty()) {
        ZTRY(write_xlsx_merged_text(ws, P + 4, 0, kLastCol, "Chưa có lịch sử thanh toán phát sinh.", f.empty_note));
        T = P + 5;
    } else {
        T = next_row;
    }
    layout.tables.push_back({P + 2, P + 3, P + 4, T});
    ZTRY(write_xlsx_merged_text(ws, T, 0, 5, "TỔNG CỘNG ĐÃ THANH TOÁN:", f.total_label));
    if (receipts.empty())
        ZTRY(write_xlsx_number(ws, T, 6, 0, f.grand_money));
    else
        ZTRY(write_xlsx_formula(ws, T, 6, fmt::format("=SUM(G{}:G{})", P + 5, T), f.grand_money,
                                static_cast<double>(sum_received)));
    ZTRY(write_xlsx_merged_text(ws, T, 7, kLastCol, "", f.total_blank));

    // Section IV: credit notes from returns.
    std::uint32_t next = T + 2;
    // Without credit notes the section takes no rows and adds no table to the layout, and the
    // closing blocks begin two rows below the payment total instead.
    if (!credits.empty()) {
        ZTRY(xlsx_set_row_height_pixels(ws, T + 2, 29));
        ZTRY(write_xlsx_merged_text(ws, T + 2, 0, kLastCol, "IV. BẢNG KÊ BÙ TRỪ / CREDIT NOTE TRẢ HÀNG (RMA)",
                                    f.section_title));
        const auto credit_header = [&](std::uint32_t row) -> Status {
            ZTRY(xlsx_set_row_height_pixels(ws, row, 35));
            ZTRY(write_xlsx_string(ws, row, 0, "STT", f.table_header));
            ZTRY(write_xlsx_string(ws, row, 1, "Mã RMA / CN", f.table_header));
            ZTRY(write_xlsx_string(ws, row, 2, "Ngày lập", f.table_header));
            ZTRY(write_xlsx_string(ws, row, 3, "Đơn hàng (SO)", f.table_header));
            ZTRY(write_xlsx_merged_text(ws, row, 4, 6, "Nội dung trả hàng / Bù trừ", f.table_header));
            return write_xlsx_string(ws, row, 7, "Giá trị giảm trừ (VNĐ)", f.table_header);
        };
        ZTRY(credit_header(T + 3));
        std::int64_t sum_credit = 0;
        next_row = T + 4;
        for (std::size_t k = 0; k < credits.size(); ++k) {
            const RmaTicket& t = *credits[k];
            if (rewritten.count({kTableCredits, k})) ZTRY(credit_header(next_row++));
            const auto row = next_row++;
            const bool band = k % 2 == 1;
            const std::string item = trim_text(t.item_name), sku = trim_text(t.sku), note = trim_text(t.note);
            // The item name comes first, with the SKU in brackets when there is one, then the
            // ticket's note, then a fixed text. A SKU without an item name is not printed.
            std::string content;
            if (!item.empty())
                content = sku.empty() ? item : fmt::format("[{}] {}", sku, item);
            else if (!note.empty())
                content = note;
            else
                content = "Bù trừ / Credit Note trả hàng thương mại";
            ZTRY(xlsx_set_row_height_points(ws, row, estimate_wrapped_row_height(content, 36)));
            sum_credit = add_money_saturating(sum_credit, t.credit_note_amount);
            ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(k + 1), pick(band, f.cell_center, f.cell_center_band)));
            ZTRY(write_xlsx_string(ws, row, 1, trim_text(t.rma_code), pick(band, f.table_text, f.table_text_band)));
            ZTRY(write_xlsx_string(ws, row, 2, format_timestamp_date_vn(t.created_at),
                                   pick(band, f.cell_center, f.cell_center_band)));
            ZTRY(write_xlsx_string(ws, row, 3, trim_text(t.so_code), pick(band, f.table_text, f.table_text_band)));
            ZTRY(write_xlsx_merged_text(ws, row, 4, 6, content, pick(band, f.table_text_alt, f.table_text_alt_band)));
            ZTRY(write_xlsx_number(ws, row, 7, static_cast<double>(t.credit_note_amount),
                                   pick(band, f.money, f.money_band)));
        }
        // U is the total row. The first line sits on zero-based row T + 4, hence T + 5 in the
        // formula.
        const auto U = next_row;
        layout.tables.push_back({T + 2, T + 3, T + 4, U});
        ZTRY(write_xlsx_merged_text(ws, U, 0, 6, "TỔNG GIÁ TRỊ CREDIT NOTE:", f.total_label));
        ZTRY(write_xlsx_formula(ws, U, 7, fmt::format("=SUM(H{}:H{})", T + 5, U), f.grand_money,
                                static_cast<double>(sum_credit)));
        next = U + 2;
    }

    // Closing: the account to pay into when money is owed, and signatures.
    layout.block_starts.push_back(next);
    // The bank block is printed only for a balance of at least 1. Its transfer text carries the
    // tax code, or else a display code made from the customer's id, with the summary's customer_id
    // standing in when the record has no positive id.
    if (summary.outstanding_ar >= 1) {
        const std::string tax = trim_text(customer.tax_code);
        const std::int64_t id = customer.id >= 1 ? customer.id : summary.customer_id;
        const std::string transfer = fmt::format("TT CONG NO {}", tax.empty() ? customer_display_code(id, customer.cloud_id) : tax);
        next = ZTRY(write_xlsx_bank_payment_block(ws, next, kLastCol, settings, true, summary.outstanding_ar, transfer,
                                                  std::string_view("Số dư công nợ cần thanh toán"), 115, f));
        // The signatures become a block start of their own only when the bank block precedes them;
        // otherwise the start pushed above already marks their row.
        layout.block_starts.push_back(next);
    }
    ZTRY(write_xlsx_signature_block(ws, next, kLastCol, today,
                                    {{"XÁC NHẬN CỦA KHÁCH HÀNG", "(Ký, ghi rõ họ tên, đóng dấu)", std::nullopt},
                                     {"KẾ TOÁN CÔNG NỢ", "(Ký, ghi rõ họ tên)", std::nullopt}},
                                    f));
    // The worksheet belongs to the workbook passed in, so the pointer may be used only while that
    // workbook is alive.
    return std::pair{ws, layout};
    };

    // Where the pages break, from the sheet as first written.
    XlsxPageRows plan;
    {
        // The scope ends the first workbook once its heights and layout have been copied into the
        // plan. Its worksheet pointer must not be carried past the closing brace.
        auto aside = ZTRY(XlsxWorkbook::create(path));
        auto [ws, layout] = ZTRY(write_sheet(aside, {}));
        plan.heights = ZTRY(xlsx_fix_row_heights(ws));
        plan.tables = layout.tables;
        plan.block_starts = layout.block_starts;
    }  // dropped unsaved: nothing is written
    // The end is exclusive: rows 4 to 7 are the repeated ones, and they use up space on the pages
    // that repeat them.
    plan.repeated_first = 4;
    plan.repeated_end = 8;
    plan.page_points = xlsx_page_capacity_points(false, kWidths);
    const auto breaks = xlsx_page_breaks(plan);
    RewrittenHeaders rewritten;
    std::vector<std::uint32_t> lines_rewritten;  // the first rows of the lines, in the first writing
    for (const auto& [row, table] : xlsx_rewritten_headers(plan, breaks)) {
        // The first writing has no extra headers, so a table's lines are contiguous and the row
        // less the first line row is the line's index: row 48 in the orders table, which starts at
        // 18, is index 30.
        rewritten.insert({table, row - plan.tables[table].first_line});
        // The searches below need this list in ascending order, so the headers have to arrive in
        // row order.
        lines_rewritten.push_back(row);
    }
    // In the sheet written for good each written-again header moves the rows
    // under it down by one, and a page that begins with a line begins with
    // the header above it.
    std::vector<std::uint32_t> moved;
    for (const auto b : breaks) {
        const auto before = static_cast<std::uint32_t>(
            std::upper_bound(lines_rewritten.begin(), lines_rewritten.end(), b) - lines_rewritten.begin());
        const bool at_line = std::binary_search(lines_rewritten.begin(), lines_rewritten.end(), b);
        moved.push_back(b + before - (at_line ? 1 : 0));
    }

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(write_sheet(book, rewritten)).first;
    // Heights are fixed again because this is a new sheet and its rows have shifted. The breaks
    // are given in this sheet's row numbers, so the moved list is used and not the planned one.
    ZTRY(xlsx_fix_row_heights(ws));
    ZTRY(xlsx_write_page_breaks(ws, moved));
    return book.save();
}

}  // namespace zarem::excel
