/*
 * Writes three finance workbooks: the cash book, the receivable and payable aging, and the gross
 * profit report with its e-invoice status. They share one pattern: company header and title,
 * column headers, one row per record with alternating bands, a totals row, signatures two rows
 * below it, and page breaks at the end. Money is summed in C++ with saturating arithmetic while
 * the sheet gets live formulas, and the C++ sums go in as the formulas' cached results. For
 * profit, delivery lines are first matched to order lines through an index, which supplies the
 * price and VAT behind the revenue.
 */
#include "export/excel/excel_finance_reports.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/payments.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

using b2b::CustomerCreditSummary;
using b2b::DeliveryNoteBundle;
using b2b::SalesOrderBundle;
using b2b::SupplierApSummary;

// A table's column list is indexed by sheet column: it supplies the header texts, the column
// widths and the widths used to estimate wrapped row heights.
struct Column {
    const char* header;
    double width;
};

// A report's pages: its rows under the repeated header, the totals row
// with the signatures two rows below it kept with the last row.
Status break_report_pages(lxw_worksheet* ws, std::span<const Column> cols, std::uint32_t first_row,
                          std::uint32_t total_row) {
    // This relies on the callers' layout: the header row is directly above first_row, and the
    // signature block is written at total_row + 2. A report that moves either one has to change
    // this line too.
    XlsxDocumentPages pages{true, {}, first_row - 1, first_row, total_row, {total_row, total_row + 2}};
    for (const Column& c : cols) pages.printed_widths.push_back(c.width);
    return xlsx_break_document_pages(ws, pages);
}

const std::string kSignHint = "(Ký, ghi rõ họ tên)";
const std::string kStampHint = "(Ký, đóng dấu)";

// The first two signers get the "sign and write full name" hint and the third the "sign and stamp"
// hint, so the order of the arguments matters. No names are printed under the signatures.
std::vector<XlsxSigner> signers(const char* a, const char* b, const char* c) {
    return {{a, kSignHint, std::nullopt}, {b, kSignHint, std::nullopt}, {c, kStampHint, std::nullopt}};
}

std::int64_t non_negative(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

// A formula spread over merged cells, its value cached for readers that do
// not recalculate.
Status write_merged_formula(lxw_worksheet* ws, std::uint32_t row, std::uint16_t first, std::uint16_t last,
                            const std::string& formula, double value, lxw_format* format) {
    // libxlsxwriter refuses to merge a single cell, hence the test. The merge must come before the
    // formula, because it writes its own empty string into the first cell and would otherwise
    // overwrite the formula.
    if (first < last)
        ZTRY(xlsx_check(worksheet_merge_range(ws, row, first, row, last, "", format),
                        fmt::format("gộp ô {}", xlsx_cell_name(row, first))));
    return write_xlsx_formula(ws, row, first, formula, format, value);
}

// Also sets the column widths, so a sheet needs no separate pass for them. Column c of the sheet
// is cols[c], starting at column A.
Status write_headers(lxw_worksheet* ws, std::uint32_t row, std::uint32_t height_px, std::span<const Column> cols,
                     const XlsxFormats& f) {
    ZTRY(xlsx_set_row_height_pixels(ws, row, height_px));
    for (std::uint16_t c = 0; c < cols.size(); ++c) {
        ZTRY(write_xlsx_string(ws, row, c, cols[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, cols[c].width));
    }
    return {};
}

// "=SUM(I12:I20)" over the data rows (1-based `first`..`last`), or 0 when
// there is none.
Status write_sum_cell(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, std::size_t count,
                      std::uint32_t first_data_row, double value, lxw_format* format) {
    // With no records the range would run backwards, for example I12:I11, and take in the header
    // row, so a constant 0 is written.
    if (count == 0) return write_xlsx_number(ws, row, col, 0, format);
    const std::string letters = xlsx_column_letters(col);
    // first_data_row is 0-based while formulas count from 1. For first_data_row 11 and nine
    // records, first is 12 and last is 11 + 9 = 20, which gives I12:I20.
    const std::uint64_t first = std::uint64_t{first_data_row} + 1, last = first_data_row + count;
    return write_xlsx_formula(ws, row, col, fmt::format("=SUM({}{}:{}{})", letters, first, letters, last), format,
                              value);
}

// The functions below compare against lower-case words without trimming, so a raw direction has to
// pass through here first: " AP " becomes "ap".
std::string direction_of(const PaymentRecord& r) { return ascii_lower(trim_text(r.direction)); }

// Decides the side of the cash book. Whatever is not one of these three words, an empty direction
// included, is treated as money coming in.
bool is_payment_direction(std::string_view d) { return d == "ap" || d == "expense" || d == "ar_refund"; }

// Must stay in step with is_payment_direction: the three outgoing directions have their own label,
// and the rest fall through to the receipt label, just as their amounts fall into the "Thu"
// column.
std::string_view cash_type_label(std::string_view d) {
    if (d == "ap") return "Chi (AP)";
    if (d == "expense") return "Chi phí";
    if (d == "ar_refund") return "Hoàn tiền KH";
    return "Thu (AR)";
}

// Tags are put in front of the note from the inside out: the expense category first, then the
// status. A voided expense with note "Xăng", category "Vận chuyển" and reason "Nhập sai" reads
// "[Đã hủy: Nhập sai] [Vận chuyển] Xăng". A voided record returns before the offset test, so it
// never carries both status tags.
std::string cash_note_text(const PaymentRecord& r, std::string_view direction) {
    std::string t = trim_text(r.note);
    const std::string category = trim_text(r.expense_category);
    if (direction == "expense" && !category.empty())
        t = t.empty() ? fmt::format("[{}]", category) : fmt::format("[{}] {}", category, t);
    if (is_voided_status(r.status)) {
        const std::string reason = trim_text(r.void_reason);
        if (!reason.empty()) return t.empty() ? fmt::format("[Đã hủy: {}]", reason) : fmt::format("[Đã hủy: {}] {}", reason, t);
        return t.empty() ? std::string("[Đã hủy]") : fmt::format("[Đã hủy] {}", t);
    }
    if (is_offset_payment_method(r.method))
        return t.empty() ? std::string("[Bù trừ công nợ — Không tính dòng tiền]") : fmt::format("[Bù trừ] {}", t);
    return t;
}

}  // namespace

// The cash book uses this to keep settlements without cash out of its totals. Case and surrounding
// blanks are ignored, so " Offset " matches as well.
bool is_offset_payment_method(std::string_view method) {
    const std::string m = ascii_lower(trim_text(method));
    return m == "offset" || m == "cn_offset";
}

// ---------------------------------------------------------------------------
// Cash book

Status write_cash_book_xlsx(const CompanySettings& settings, std::span<const PaymentRecord> entries,
                            std::string_view from, std::string_view to, const std::filesystem::path& path) {
    // Column positions are also written out as numbers below: 8 is "Thu", 9 is "Chi", and the
    // height estimate uses 4, 5, 6, 7 and 10. Inserting a column means adjusting those, `last` and
    // the merged ranges.
    static constexpr Column cols[] = {{"STT", 6},           {"Mã phiếu", 12},       {"Ngày chứng từ", 13},
                                      {"Loại", 14},         {"Chứng từ gốc", 18},   {"Đối tác (KH / NCC)", 26},
                                      {"Hình thức TT", 15}, {"Mã GD / UNC", 18},    {"Thu (VNĐ)", 16},
                                      {"Chi (VNĐ)", 16},    {"Ghi chú / Hạng mục", 26}};
    constexpr std::uint16_t last = 10;
    // 0-based, so the summary is in Excel row 8, the headers in row 11 and the first voucher in
    // row 12. kFirstRow has to stay kHeaderRow + 1, because break_report_pages finds the header
    // that way.
    constexpr std::uint32_t kSummaryRow = 7, kHeaderRow = 10, kFirstRow = 11;
    // Read once, so that the title and the signature block carry the same date even if the report
    // is written around midnight.
    const std::string today = today_date_text();

    // Held in memory, not streamed: its page breaks need every row's
    // height, which a streamed sheet no longer has once a row is written
    // (100 000 vouchers still write in about a second and a half).
    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("SoQuyThuChi"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    ZTRY(apply_xlsx_print_setup(ws, true, kFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    const std::string period = format_period_range_label(from, to);
    const std::string made = format_iso_date_vn(today);
    const std::string count = std::to_string(entries.size());
    ZTRY(write_xlsx_title_rows(
        ws, last, "SỔ QUỸ THU / CHI TIỀN MẶT & NGÂN HÀNG",
        join_nonempty_with_pipe({{"Kỳ báo cáo", period}, {"Ngày lập", made}, {"Số chứng từ", count}}), f));

    // What each record moves: voided and offset records are listed but
    // move no money.
    const auto moved = [](const PaymentRecord& r) -> std::pair<std::int64_t, std::int64_t> {
        const std::string d = direction_of(r);
        const bool counted = !is_voided_status(r.status) && !is_offset_payment_method(r.method);
        // A negative amount counts as 0, it does not switch sides. A voided receipt of 500 000
        // also gives 0, so it cannot reach the totals.
        const std::int64_t amount = counted ? non_negative(r.amount) : 0;
        // The pair is (in, out), and at most one half is above zero: an "ap" record of 300 gives
        // {0, 300}, a receipt of 300 gives {300, 0}.
        return is_payment_direction(d) ? std::pair<std::int64_t, std::int64_t>{0, amount}
                                       : std::pair<std::int64_t, std::int64_t>{amount, 0};
    };
    // The summary block is written before the rows, so its figures need a pass of their own. Both
    // this pass and the row loop call `moved`, which keeps the cached totals equal to the sum of
    // the printed cells.
    std::int64_t sum_in = 0, sum_out = 0;
    for (const auto& r : entries) {
        const auto [in, out] = moved(r);
        sum_in = add_money_saturating(sum_in, in);
        sum_out = add_money_saturating(sum_out, out);
    }
    const bool empty = entries.empty();
    // An empty report still uses one row, for the "no vouchers" text. Nine entries put the totals
    // at 11 + 9 = 20, Excel row 21; no entries put them at 12, Excel row 13.
    const auto total = static_cast<std::uint32_t>(kFirstRow + (empty ? 1 : entries.size()));

    // The summary above the table reads the table's own totals, so a figure
    // corrected in a row carries through to it; its cached values are
    // summed first.
    const std::string thu = xlsx_cell_name(total, 8), chi = xlsx_cell_name(total, 9);
    ZTRY(xlsx_set_row_height_pixels(ws, kSummaryRow, 29));
    ZTRY(write_xlsx_merged_text(ws, kSummaryRow, 0, 2, "Tổng Thu (AR):", f.info_label));
    ZTRY(write_xlsx_formula(ws, kSummaryRow, 3, "=" + thu, f.info_money, static_cast<double>(sum_in)));
    ZTRY(write_xlsx_merged_text(ws, kSummaryRow, 4, 5, "Tổng Chi (AP / CP / HT):", f.info_label));
    ZTRY(write_xlsx_formula(ws, kSummaryRow, 6, "=" + chi, f.info_money, static_cast<double>(sum_out)));
    ZTRY(write_xlsx_merged_text(ws, kSummaryRow, 7, 8, "Chênh lệch Thu - Chi:", f.highlight_label));
    // The difference is taken from the two summary cells in the same row, D8 and G8, not from the
    // table, and is spread over columns J and K. It may be negative when more was paid than
    // received.
    ZTRY(write_merged_formula(ws, kSummaryRow, 9, 10,
                              fmt::format("={}-{}", xlsx_cell_name(kSummaryRow, 3), xlsx_cell_name(kSummaryRow, 6)),
                              static_cast<double>(sub_money_saturating(sum_in, sum_out)), f.highlight_money));

    ZTRY(write_headers(ws, kHeaderRow, 35, cols, f));

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PaymentRecord& r = entries[i];
        const auto row = static_cast<std::uint32_t>(kFirstRow + i);
        const bool band = i % 2 == 1;
        const std::string d = direction_of(r);
        const auto [in, out] = moved(r);
        const std::string partner = trim_text(r.partner_name);
        const std::string note = cash_note_text(r, d);
        const std::string method = payment_method_label(r.method);
        // Five columns can wrap, and the row takes the height of the tallest. The heights also
        // feed the page breaks, so a further wrapping column belongs in this list.
        ZTRY(xlsx_set_row_height_points(
            ws, row, std::max({xlsx_wrapped_cell_height(partner, cols[5].width), xlsx_wrapped_cell_height(note, cols[10].width),
                          xlsx_wrapped_cell_height(trim_text(r.ref_code), cols[4].width),
                          xlsx_wrapped_cell_height(trim_text(r.bank_ref), cols[7].width),
                          xlsx_wrapped_cell_height(method, cols[6].width)})));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* text = band ? f.table_text_band : f.table_text;
        lxw_format* wrapped = band ? f.table_text_alt_band : f.table_text_alt;
        lxw_format* money = band ? f.money_band : f.money;
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), center));
        ZTRY(write_xlsx_string(ws, row, 1, payment_voucher_code(r.direction, r.id, r.cloud_id), center));
        ZTRY(write_xlsx_string(ws, row, 2, format_timestamp_date_vn(r.payment_date), center));
        ZTRY(write_xlsx_string(ws, row, 3, cash_type_label(d), center));
        ZTRY(write_xlsx_string(ws, row, 4, b2b::printed_voucher_ref_or_dash(r.ref_code), text));
        ZTRY(write_xlsx_string(ws, row, 5, partner, wrapped));
        // "Bù trừ Credit Note (RMA)" is wider than the column: it wraps.
        ZTRY(write_xlsx_string(ws, row, 6, method, band ? f.cell_center_wrap_band : f.cell_center_wrap));
        ZTRY(write_xlsx_string(ws, row, 7, trim_text(r.bank_ref), text));
        // A receipt has nothing in "Chi", a payment nothing in "Thu": that
        // cell stays empty, not 0. A voided or offset record moves no money
        // either way and reads "—" in both, as on the other documents.
        const bool counted = !is_voided_status(r.status) && !is_offset_payment_method(r.method);
        const bool outgoing = is_payment_direction(d);
        for (const auto& [col, amount, side] : {std::tuple{std::uint16_t{8}, in, !outgoing},
                                                std::tuple{std::uint16_t{9}, out, outgoing}}) {
            if (!counted)
                ZTRY(write_xlsx_string(ws, row, col, "—", center));
            else if (side)
                ZTRY(write_xlsx_number(ws, row, col, static_cast<double>(amount), money));
            else
                ZTRY(xlsx_check(worksheet_write_blank(ws, row, col, money), "ghi ô trống"));
        }
        ZTRY(write_xlsx_string(ws, row, 10, note, wrapped));
    }

    if (empty)
        ZTRY(write_xlsx_merged_text(ws, kFirstRow, 0, last, "Không có chứng từ thu/chi phát sinh trong kỳ.",
                                    f.empty_note));
    ZTRY(write_xlsx_merged_text(ws, total, 0, 7, "TỔNG CỘNG PHÁT SINH:", f.total_label));
    // The values passed here are those already cached in the summary row, so the two places agree
    // before the first recalculation.
    ZTRY(write_sum_cell(ws, total, 8, entries.size(), kFirstRow, static_cast<double>(sum_in), f.grand_money));
    ZTRY(write_sum_cell(ws, total, 9, entries.size(), kFirstRow, static_cast<double>(sum_out), f.grand_money));
    ZTRY(write_xlsx_string(ws, total, 10, "", f.total_blank));

    ZTRY(write_xlsx_signature_block(ws, total + 2, last, today,
                                    signers("NGƯỜI LẬP BIỂU", "KẾ TOÁN TRƯỞNG", "GIÁM ĐỐC"), f));
    // Runs after the signature block, because the rows from the totals to the signatures are to
    // stay with the last voucher and must exist by then.
    ZTRY(break_report_pages(ws, cols, kFirstRow, total));
    return book.save();
}

// ---------------------------------------------------------------------------
// AR / AP aging

namespace {

// Used by both aging sheets. In Excel's count the headers are in row 9 and the data starts in row
// 10; the second value must remain one above the first for break_report_pages.
constexpr std::uint32_t kAgingHeaderRow = 8, kAgingFirstRow = 9;

// Fills the receivables sheet: four leading columns for number, customer, credit limit and terms,
// then eleven amounts per customer taken from an array. The ages and balances come ready-made from
// the summaries; nothing is aged or recalculated here except the column totals.
Status write_ar_sheet(lxw_worksheet* ws, const CompanySettings& settings, std::span<const CustomerCreditSummary> rows,
                      const XlsxFormats& f, const std::string& today) {
    static constexpr Column cols[] = {{"STT", 5.5},          {"Khách hàng", 22},   {"Hạn mức TD", 13.5},
                                      {"Kỳ hạn (ngày)", 9.5}, {"Đã chốt SO", 14},   {"Đã giao DN", 14},
                                      {"Đã xuất HĐĐT", 14},  {"Đã thu AR", 14},    {"Credit Note", 13},
                                      {"0–30 ngày", 13.5},   {"31–60 ngày", 13.5}, {">60 ngày", 13.5},
                                      {"Quá hạn", 13.5},     {"Còn phải thu", 14.5}, {"Dư hoàn trả", 13}};
    constexpr std::uint16_t last = 14;
    ZTRY(apply_xlsx_print_setup(ws, true, kAgingFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    ZTRY(write_xlsx_title_rows(ws, last, "BÁO CÁO TUỔI NỢ PHẢI THU KHÁCH HÀNG (AR AGING)",
                               fmt::format("Ngày chốt sổ: {}  |  Số khách hàng: {}", format_iso_date_vn(today),
                                           rows.size()),
                               f));
    ZTRY(write_headers(ws, kAgingHeaderRow, 37, cols, f));

    // Columns E..O, in order, from the summary's fields.
    auto values = [](const CustomerCreditSummary& s) {
        // The array order is the column order: element k lands in column 4 + k, so total_so_value
        // goes to E and excess_over_orders to O. Swapping two fields would put amounts under the
        // wrong header without a compile error.
        return std::array<std::int64_t, 11>{s.total_so_value,      s.total_delivered_value, s.total_invoiced_value,
                                            s.total_paid_ar,       s.total_credit_notes,    s.bucket_0_30,
                                            s.bucket_31_60,        s.bucket_over_60,        s.overdue_ar,
                                            s.outstanding_ar,      s.excess_over_orders};
    };
    std::array<std::int64_t, 11> sums{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CustomerCreditSummary& s = rows[i];
        const auto row = static_cast<std::uint32_t>(kAgingFirstRow + i);
        const bool band = i % 2 == 1;
        const std::string name = trim_text(s.customer_name);
        ZTRY(xlsx_set_row_height_points(ws, row, xlsx_wrapped_cell_height(name, cols[1].width)));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* money = band ? f.money_band : f.money;
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), center));
        ZTRY(write_xlsx_string(ws, row, 1, name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_number(ws, row, 2, static_cast<double>(s.credit_limit), money));
        ZTRY(write_xlsx_number(ws, row, 3, static_cast<double>(s.payment_terms_days), center));
        const auto v = values(s);
        for (std::size_t k = 0; k < v.size(); ++k) {
            const auto col = static_cast<std::uint16_t>(4 + k);
            // The summaries' figures as they stand.
            const std::int64_t amount = v[k];
            // Saturating addition holds the total at the limit of the 64-bit type where a plain
            // sum would overflow, which is undefined for signed integers.
            sums[k] = add_money_saturating(sums[k], amount);
            // Column 13 is element 9, outstanding_ar. It is set in bold here and gets the
            // grand-total format in the last row.
            lxw_format* fmt_ = col == 13 ? (band ? f.money_bold_band : f.money_bold) : money;
            ZTRY(write_xlsx_number(ws, row, col, static_cast<double>(amount), fmt_));
        }
    }
    const bool empty = rows.empty();
    if (empty)
        ZTRY(write_xlsx_merged_text(ws, kAgingFirstRow, 0, last, "Không có dữ liệu công nợ phải thu.", f.empty_note));
    const auto total = static_cast<std::uint32_t>(kAgingFirstRow + (empty ? 1 : rows.size()));
    // The label covers A to D, so the credit limit and the payment terms are deliberately without
    // a total. The sums start at E, the same offset of 4 as in the rows.
    ZTRY(write_xlsx_merged_text(ws, total, 0, 3, "TỔNG CỘNG AR:", f.total_label));
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const auto col = static_cast<std::uint16_t>(4 + k);
        // The formula range follows the number of customers: two of them occupy Excel rows 10 and
        // 11, so column N is totalled as SUM(N10:N11) in row 12.
        ZTRY(write_sum_cell(ws, total, col, rows.size(), kAgingFirstRow, static_cast<double>(sums[k]),
                            col == 13 ? f.grand_money : f.total_money));
    }
    ZTRY(write_xlsx_signature_block(ws, total + 2, last, today,
                                    signers("KẾ TOÁN CÔNG NỢ", "KẾ TOÁN TRƯỞNG", "BAN GIÁM ĐỐC"), f));
    return break_report_pages(ws, cols, kAgingFirstRow, total);
}

// Mirrors the receivables sheet with a different split: five leading columns, among them the two
// order counts, and ten amounts from column F on. A change to the shared layout usually has to be
// made in both functions.
Status write_ap_sheet(lxw_worksheet* ws, const CompanySettings& settings, std::span<const SupplierApSummary> rows,
                      const XlsxFormats& f, const std::string& today) {
    static constexpr Column cols[] = {{"STT", 5.5},       {"Nhà cung cấp", 24}, {"Điều khoản TT", 13},
                                      {"Số PO", 7.5},     {"PO mở", 7.5},       {"Tổng đặt mua", 15},
                                      {"Đã nhập kho", 15}, {"Đã chi AP", 15},   {"Credit RTV", 13.5},
                                      {"0–30 ngày", 15},  {"31–60 ngày", 15},   {">60 ngày", 15},
                                      {"Quá hạn AP", 15}, {"Còn phải trả", 15}, {"Dư có NCC", 15}};
    // The last column is the ledger's credit: what the supplier holds of ours
    // beyond the debt (never above 0 together with "Còn phải trả").
    constexpr std::uint16_t last = 14;
    ZTRY(apply_xlsx_print_setup(ws, true, kAgingFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    ZTRY(write_xlsx_title_rows(ws, last, "BÁO CÁO TUỔI NỢ PHẢI TRẢ NHÀ CUNG CẤP (AP AGING)",
                               fmt::format("Ngày chốt sổ: {}  |  Số nhà cung cấp: {}", format_iso_date_vn(today),
                                           rows.size()),
                               f));
    ZTRY(write_headers(ws, kAgingHeaderRow, 37, cols, f));

    auto values = [](const SupplierApSummary& s) {
        // Element k goes to column 5 + k, not 4 + k as on the receivables sheet. That puts
        // outstanding_ap, element 8, again in column 13, which is why the bold test is the same in
        // both.
        return std::array<std::int64_t, 10>{s.total_po_value, s.total_received_value, s.total_paid_ap,
                                            s.total_vendor_credits, s.bucket_0_30, s.bucket_31_60,
                                            s.bucket_over_60, s.overdue_ap, s.outstanding_ap, s.credit_balance};
    };
    std::array<std::int64_t, 10> sums{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SupplierApSummary& s = rows[i];
        const auto row = static_cast<std::uint32_t>(kAgingFirstRow + i);
        const bool band = i % 2 == 1;
        const std::string company = trim_text(s.company_name);
        // The company name is preferred, and the supplier's own name is shown when the company
        // name is blank after trimming. If both are blank the cell is empty but the row is still
        // printed and counted.
        const std::string shown = company.empty() ? trim_text(s.name) : company;
        // Terms written out ("Thanh toán 30 ngày kể từ ngày nhận hóa đơn")
        // wrap in their narrow column.
        const std::string terms = trim_text(s.payment_terms);
        // Name and terms are the two wrapping columns; the higher of the two sets the row.
        ZTRY(xlsx_set_row_height_points(ws, row, std::max(xlsx_wrapped_cell_height(shown, cols[1].width),
                                                          xlsx_wrapped_cell_height(terms, cols[2].width))));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* money = band ? f.money_band : f.money;
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), center));
        ZTRY(write_xlsx_string(ws, row, 1, shown, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 2, terms, band ? f.cell_center_wrap_band : f.cell_center_wrap));
        ZTRY(write_xlsx_number(ws, row, 3, static_cast<double>(s.po_count), center));
        ZTRY(write_xlsx_number(ws, row, 4, static_cast<double>(s.open_po_count), center));
        const auto v = values(s);
        for (std::size_t k = 0; k < v.size(); ++k) {
            const auto col = static_cast<std::uint16_t>(5 + k);
            // The summaries' figures as they stand.
            const std::int64_t amount = v[k];
            sums[k] = add_money_saturating(sums[k], amount);
            lxw_format* fmt_ = col == 13 ? (band ? f.money_bold_band : f.money_bold) : money;
            ZTRY(write_xlsx_number(ws, row, col, static_cast<double>(amount), fmt_));
        }
    }
    const bool empty = rows.empty();
    if (empty)
        ZTRY(write_xlsx_merged_text(ws, kAgingFirstRow, 0, last, "Không có dữ liệu công nợ phải trả NCC.",
                                    f.empty_note));
    const auto total = static_cast<std::uint32_t>(kAgingFirstRow + (empty ? 1 : rows.size()));
    // The label spans A to E, so the order counts in D and E are not totalled.
    ZTRY(write_xlsx_merged_text(ws, total, 0, 4, "TỔNG CỘNG AP:", f.total_label));
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const auto col = static_cast<std::uint16_t>(5 + k);
        // The number of rows, not the sum, decides between formula and constant 0: suppliers whose
        // amounts are all 0 still get a SUM formula.
        ZTRY(write_sum_cell(ws, total, col, rows.size(), kAgingFirstRow, static_cast<double>(sums[k]),
                            col == 13 ? f.grand_money : f.total_money));
    }
    ZTRY(write_xlsx_signature_block(ws, total + 2, last, today,
                                    signers("KẾ TOÁN THANH TOÁN", "KẾ TOÁN TRƯỞNG", "BAN GIÁM ĐỐC"), f));
    return break_report_pages(ws, cols, kAgingFirstRow, total);
}

}  // namespace

// Both sheets share one workbook, one set of formats and one closing date. They are written one
// after the other, and an error in either ends the function before save(). An empty list still
// yields its sheet, with the "no data" row and zero totals.
Status write_ar_ap_aging_xlsx(const CompanySettings& settings, std::span<const CustomerCreditSummary> ar_rows,
                              std::span<const SupplierApSummary> ap_rows, const std::filesystem::path& path) {
    const std::string today = today_date_text();
    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ar = ZTRY(book.add_sheet("CongNoPhaiThu_AR"));
    lxw_worksheet* ap = ZTRY(book.add_sheet("CongNoPhaiTra_AP"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    ZTRY(write_ar_sheet(ar, settings, ar_rows, f, today));
    ZTRY(write_ap_sheet(ap, settings, ap_rows, f, today));
    return book.save();
}

// ---------------------------------------------------------------------------
// Gross profit and e-invoice reconciliation

namespace {

// Lookup tables from order id and order line id to the caller's records. They hold plain pointers
// and own nothing, so the order bundles must outlive the index and must not be moved or resized
// while it is in use.
struct ProfitIndex {
    std::unordered_map<std::int64_t, const SalesOrderBundle*> orders;
    std::unordered_map<std::int64_t, const SalesOrderItem*> lines;
};

// One pass over the orders and their lines replaces a search for each delivery line. The loops
// bind by reference, as a copy would leave the stored pointers dangling. emplace keeps the first
// entry when an id occurs twice.
ProfitIndex index_orders(std::span<const SalesOrderBundle> orders) {
    ProfitIndex index;
    for (const auto& o : orders) {
        index.orders.emplace(o.order.id, &o);
        for (const auto& line : o.items) index.lines.emplace(line.id, &line);
    }
    return index;
}

// Finds the order line that prices a delivery line, trying the strongest link first: the stored
// line id across all given orders, then the catalog item within the note's own order, then the SKU
// within that order. Returns null when none of them fits; with several candidates in the order,
// the first one wins.
const SalesOrderItem* find_order_line(const DeliveryNoteItem& line, const SalesOrderBundle* own,
                                      const ProfitIndex& index) {
    if (auto it = index.lines.find(line.so_item_id); it != index.lines.end()) return it->second;
    if (!own) return nullptr;
    // Tested before comparing, because otherwise two lines that both lack a catalog item would
    // count as equal.
    if (line.catalog_item_id) {
        for (const auto& l : own->items)
            if (l.catalog_item_id == line.catalog_item_id) return &l;
    }
    const std::string sku = trim_text(line.sku);
    // A blank SKU must not match, or a free-text line would take the price of the first order line
    // that has no SKU either.
    if (sku.empty()) return nullptr;
    for (const auto& l : own->items)
        if (equals_ignore_ascii_case(trim_text(l.sku), sku)) return &l;
    return nullptr;
}

// Adds up revenue, VAT and cost of one note from what the customer kept. Called once per note by
// the report and through profit_sheet_figures for a single note, so both give the same numbers.
ProfitSheetFigures figures_of(const DeliveryNoteBundle& note, const ProfitIndex& index) {
    ProfitSheetFigures out;
    const SalesOrderBundle* own = nullptr;
    if (auto it = index.orders.find(note.note.so_id); it != index.orders.end()) own = it->second;
    // True only when the discount takes up the whole subtotal: 1 000 000 off 1 000 000 sets it,
    // 100 000 off 1 000 000 does not. It is passed on to the line valuation. A subtotal below 1
    // leaves it false, as does a note whose order is not in the list.
    const bool discounted = own && own->order.subtotal >= 1 && own->order.discount_amount >= own->order.subtotal;
    for (const DeliveryNoteItem& line : note.items) {
        // Returned goods are taken off first, so 5 delivered and 2 returned count as 3. The next
        // test drops fully returned lines, rounding remains such as 1e-12, and NaN or infinite
        // quantities, which could not be turned into money.
        const double qty = line.delivered_qty - line.returned_qty;
        if (!std::isfinite(qty) || !(qty > 1e-9)) continue;
        // Cost is added before the order line is looked up, so goods without a matching line still
        // weigh on the profit: 3 pieces at 120 000 add 360 000 of cost and no revenue. Each line
        // is rounded on its own, and a negative unit cost counts as 0.
        out.cogs = add_money_saturating(
            out.cogs, round_money(qty * static_cast<double>(std::max<std::int64_t>(line.actual_unit_cost, 0))));
        const SalesOrderItem* so_line = find_order_line(line, own, index);
        if (!so_line) continue;
        // Revenue comes from the order line and the net quantity; the delivery line itself
        // contributes no price.
        const std::int64_t value = so_item_value_for_qty(*so_line, qty, discounted);
        out.revenue = add_money_saturating(out.revenue, value);
        // VAT is rounded per line and then added, so lines with different rates can stand in one
        // note. A value of 1 000 000 at 10 percent adds 100 000; rates below 1 add nothing.
        if (so_line->vat_percent >= 1)
            out.vat = add_money_saturating(out.vat, percent_of_amount_rounded(value, so_line->vat_percent));
    }
    return out;
}

// Cancelled notes and notes still waiting for dispatch stay out of the report. The test excludes
// just these two, so an unknown or empty status is reported.
bool reported(const DeliveryNote& note) {
    const std::string status = trim_text(note.status);
    return !equals_ignore_ascii_case(status, "cancelled") && !equals_ignore_ascii_case(status, "pending_dispatch");
}

// The invoice number decides: without it the text says that no e-invoice was issued, even if a
// date is present. With a number, the date follows in brackets when there is one.
std::string einvoice_text(const DeliveryNote& note) {
    const std::string number = trim_text(note.einvoice_no);
    if (number.empty()) return "Chưa xuất HĐĐT";
    if (is_blank(note.einvoice_date)) return number;
    return fmt::format("{} ({})", number, format_timestamp_date_vn(note.einvoice_date));
}

}  // namespace

// Builds a fresh index over all orders on each call, which suits a single note. For a list, build
// the index once and call figures_of, as the report below does.
ProfitSheetFigures profit_sheet_figures(const DeliveryNoteBundle& note, std::span<const SalesOrderBundle> orders) {
    return figures_of(note, index_orders(orders));
}

Status write_profit_einvoice_xlsx(const CompanySettings& settings, std::span<const DeliveryNoteBundle> notes,
                                  std::span<const SalesOrderBundle> orders, std::string_view from,
                                  std::string_view to, const std::filesystem::path& path) {
    static constexpr Column cols[] = {{"STT", 6},
                                      {"Mã PXK (DN)", 17},
                                      {"Ngày giao", 12},
                                      {"Mã đơn hàng (SO)", 17},
                                      {"Khách hàng", 24},
                                      {"Doanh thu thuần (chưa VAT)", 18},
                                      {"Thuế VAT (VNĐ)", 15},
                                      {"Tổng doanh thu (gồm VAT)", 18},
                                      {"Giá vốn thực xuất (COGS)", 18},
                                      {"Lãi gộp (VNĐ)", 17},
                                      {"Biên lãi (%)", 12},
                                      {"Số HĐĐT / Trạng thái", 20}};
    constexpr std::uint16_t last = 11;
    constexpr std::uint32_t kHeaderRow = 8, kFirstRow = 9;
    const std::string today = today_date_text();

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("BaoCaoLaiLo_HDDT"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    // The percent cells are this sheet's own: the shared set has none.
    const std::string font = xlsx_font_family(settings);
    // Creates a new format in this workbook on each call, so it is called for the three variants
    // below and not once per row. The cell holds a fraction: 0.25 is shown as 25.0%. Without a
    // fill value the background is left unset.
    auto percent_format = [&](std::optional<std::uint32_t> fill, bool bold) {
        lxw_format* p = workbook_add_format(book.get());
        format_set_font_name(p, font.c_str());
        format_set_num_format(p, "0.0%");
        format_set_align(p, LXW_ALIGN_RIGHT);
        format_set_align(p, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(p, LXW_BORDER_THIN);
        if (bold) format_set_bold(p);
        if (fill) {
            format_set_pattern(p, LXW_PATTERN_SOLID);
            format_set_bg_color(p, xlsx_color(*fill));
        }
        return p;
    };
    // The three variants are for plain rows, banded rows and the bold totals row.
    lxw_format* percent = percent_format(std::nullopt, false);
    lxw_format* percent_band = percent_format(0xF8FAFC, false);
    lxw_format* percent_total = percent_format(0xF1F5F9, true);

    ZTRY(apply_xlsx_print_setup(ws, true, kFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    ZTRY(write_xlsx_title_rows(ws, last, "BÁO CÁO DOANH THU, GIÁ VỐN, LÃI GỘP & ĐỐI SOÁT HÓA ĐƠN ĐIỆN TỬ",
                               fmt::format("Kỳ báo cáo: {}  |  Ngày lập: {}", format_period_range_label(from, to),
                                           format_iso_date_vn(today)),
                               f));
    ZTRY(write_headers(ws, kHeaderRow, 37, cols, f));

    // Built once for the whole report; it points into `orders`, which stays alive for the length
    // of this call.
    const ProfitIndex index = index_orders(orders);
    std::int64_t sum_revenue = 0, sum_vat = 0, sum_cogs = 0;
    std::size_t count = 0, invoiced = 0;
    // Rows follow `count`, not the position in `notes`. If the second of three notes is cancelled,
    // the first and third stand in Excel rows 10 and 11, numbered 1 and 2, with no gap and with
    // the bands still alternating.
    for (const DeliveryNoteBundle& note : notes) {
        if (!reported(note.note)) continue;
        const ProfitSheetFigures fig = figures_of(note, index);
        const auto row = static_cast<std::uint32_t>(kFirstRow + count);
        // r is the 1-based number used in formulas: the first note has row 9 and r 10, so its
        // gross cell reads =F10+G10. It is taken before `count` goes up, whereas column A prints
        // `count` afterwards and so starts at 1.
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = count % 2 == 1;
        ++count;
        if (!trim_text(note.note.einvoice_no).empty()) ++invoiced;
        sum_revenue = add_money_saturating(sum_revenue, fig.revenue);
        sum_vat = add_money_saturating(sum_vat, fig.vat);
        sum_cogs = add_money_saturating(sum_cogs, fig.cogs);
        // Profit is revenue less cost, both without VAT, and is negative when goods were sold
        // below cost.
        const std::int64_t profit = sub_money_saturating(fig.revenue, fig.cogs);
        const std::string customer = trim_text(note.note.customer_name);
        ZTRY(xlsx_set_row_height_points(ws, row, xlsx_wrapped_cell_height(customer, cols[4].width)));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* text = band ? f.table_text_band : f.table_text;
        lxw_format* wrapped = band ? f.table_text_alt_band : f.table_text_alt;
        lxw_format* money = band ? f.money_band : f.money;
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(count), center));
        ZTRY(write_xlsx_string(ws, row, 1, trim_text(note.note.dn_code), text));
        ZTRY(write_xlsx_string(ws, row, 2, format_timestamp_date_vn(note.note.delivery_date), center));
        ZTRY(write_xlsx_string(ws, row, 3, trim_text(note.note.so_code), text));
        ZTRY(write_xlsx_string(ws, row, 4, customer, wrapped));
        ZTRY(write_xlsx_number(ws, row, 5, static_cast<double>(fig.revenue), money));
        ZTRY(write_xlsx_number(ws, row, 6, static_cast<double>(fig.vat), money));
        ZTRY(write_xlsx_formula(ws, row, 7, fmt::format("=F{0}+G{0}", r), money,
                                static_cast<double>(add_money_saturating(fig.revenue, fig.vat))));
        ZTRY(write_xlsx_number(ws, row, 8, static_cast<double>(fig.cogs), money));
        ZTRY(write_xlsx_formula(ws, row, 9, fmt::format("=F{0}-I{0}", r), band ? f.money_bold_band : f.money_bold,
                                static_cast<double>(profit)));
        // The margin is based on revenue before VAT, and the IF avoids a division by zero for
        // notes without revenue. Revenue 1 000 000 and cost 750 000 leave 250 000, or 0.25. The
        // cached value follows the same rule, so it matches what Excel calculates.
        ZTRY(write_xlsx_formula(ws, row, 10, fmt::format("=IF(F{0}>0,J{0}/F{0},0)", r), band ? percent_band : percent,
                                fig.revenue > 0 ? static_cast<double>(profit) / static_cast<double>(fig.revenue) : 0.0));
        ZTRY(write_xlsx_string(ws, row, 11, einvoice_text(note.note), wrapped));
    }

    if (count == 0)
        ZTRY(write_xlsx_merged_text(ws, kFirstRow, 0, last, "Không có phiếu xuất kho hiệu lực trong kỳ báo cáo.",
                                    f.empty_note));
    // The number of reported notes sets the totals row, since skipped notes take no space. Two
    // notes give total = 11 and t = 12, with the columns summed over rows 10 and 11; no notes
    // leave one row for the message.
    const auto total = static_cast<std::uint32_t>(kFirstRow + (count == 0 ? 1 : count));
    const std::uint64_t t = std::uint64_t{total} + 1;
    // Gross and profit totals are derived from the three column sums. They are cached results for
    // columns H and J, whose formulas add up the row values.
    const std::int64_t sum_gross = add_money_saturating(sum_revenue, sum_vat);
    const std::int64_t sum_profit = sub_money_saturating(sum_revenue, sum_cogs);
    ZTRY(write_xlsx_merged_text(ws, total, 0, 4, "TỔNG CỘNG KỲ BÁO CÁO:", f.total_label));
    ZTRY(write_sum_cell(ws, total, 5, count, kFirstRow, static_cast<double>(sum_revenue), f.total_money));
    ZTRY(write_sum_cell(ws, total, 6, count, kFirstRow, static_cast<double>(sum_vat), f.total_money));
    ZTRY(write_sum_cell(ws, total, 7, count, kFirstRow, static_cast<double>(sum_gross), f.total_money));
    ZTRY(write_sum_cell(ws, total, 8, count, kFirstRow, static_cast<double>(sum_cogs), f.total_money));
    ZTRY(write_sum_cell(ws, total, 9, count, kFirstRow, static_cast<double>(sum_profit), f.grand_money));
    // The margin of the totals, not a sum of margins.
    ZTRY(write_xlsx_formula(ws, total, 10, fmt::format("=IF(F{0}>0,J{0}/F{0},0)", t), percent_total,
                            sum_revenue > 0 ? static_cast<double>(sum_profit) / static_cast<double>(sum_revenue) : 0.0));
    // Shows how many of the reported notes have an e-invoice number, for example 3/5. Both numbers
    // are plain text and do not change when a cell above is edited.
    ZTRY(write_xlsx_string(ws, total, 11, fmt::format("Đã xuất HĐĐT: {}/{}", invoiced, count), f.total_label));

    ZTRY(write_xlsx_signature_block(ws, total + 2, last, today,
                                    signers("NGƯỜI LẬP BÁO CÁO", "KẾ TOÁN TRƯỞNG", "BAN GIÁM ĐỐC"), f));
    // The signatures have to be in place first; afterwards the breaks are set from the same first
    // row and totals row as the formulas.
    ZTRY(break_report_pages(ws, cols, kFirstRow, total));
    return book.save();
}

}  // namespace zarem::excel
