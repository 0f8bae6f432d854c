/*
 * Writes a list of stock movements as a landscape ledger, one row for each movement in the order
 * given, with totals and three signatures beneath. One column table drives the headers, widths and
 * cells, and leaving out costs removes two columns from that table. Each movement is cleaned and
 * summed in the same pass that writes it, so the sums handed over with the total formulas come
 * from the same figures as the cells. The formulas name columns by letter and therefore depend on
 * the order of the table. An empty list still gives a complete sheet, with a message in place of
 * the rows and plain zeros as totals.
 */
#include "export/excel/excel_stock_ledger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::excel {
namespace {

// Counted from 0, so the header is row 9 and the first movement row 10 as Excel shows them.
constexpr std::uint32_t kHeaderRow = 8;
constexpr std::uint32_t kFirstRow = 9;

// Names a column by its content, since its position differs between the two layouts: the reference
// is the tenth column with costs and the eighth without.
enum class Col { Stt, Time, Sku, Name, Kind, Qty, After, Cost, Value, Ref, Actor, Note };

struct Column {
    Col kind;
    const char* header;
    double width;
};

// Cost and value are absent from the second layout altogether, not merely blank. The first seven
// columns keep the same order in both, which keeps the quantity in F. With costs, the unit cost
// must stay in H and the value in I, because the formulas spell out those letters.
std::vector<Column> ledger_columns(bool with_costs) {
    if (with_costs)
        return {{Col::Stt, "STT", 6},           {Col::Time, "Thời gian", 18},
                {Col::Sku, "Mã SKU", 22},       {Col::Name, "Tên vật tư / Hàng hóa", 28},
                {Col::Kind, "Loại biến động", 18}, {Col::Qty, "SL (+/-)", 11},
                {Col::After, "Tồn sau", 11},    {Col::Cost, "Đơn giá vốn (VNĐ)", 16},
                {Col::Value, "Giá trị (VNĐ)", 18}, {Col::Ref, "Chứng từ", 18},
                {Col::Actor, "Người thao tác", 20}, {Col::Note, "Ghi chú", 26}};
    return {{Col::Stt, "STT", 6},           {Col::Time, "Thời gian", 18},
            {Col::Sku, "Mã SKU", 22},       {Col::Name, "Tên vật tư / Hàng hóa", 30},
            {Col::Kind, "Loại biến động", 18}, {Col::Qty, "SL (+/-)", 12},
            {Col::After, "Tồn sau", 12},    {Col::Ref, "Chứng từ", 18},
            {Col::Actor, "Người thao tác", 22}, {Col::Note, "Ghi chú", 28}};
}

// Keeps one NaN or infinite quantity from spoiling the running sum and from reaching a cell, which
// cannot hold such a number.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The first `n` characters (not bytes) of a text.
std::string first_chars(std::string_view text, std::size_t n) {
    // Counts characters while moving by bytes. In "Tồn" the middle letter takes three bytes, so
    // asking for two characters returns four bytes and never half a letter.
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < n) {
        // Steps over the lead byte, then over the continuation bytes (binary 10xxxxxx) that belong
        // to the same character.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        ++count;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace

// Tries the stored text as a full timestamp first and shows it in the clock's local time. Text
// that does not parse is split by position into date and time, with no shift of time zone, and
// whatever does not begin with a date goes to the general date formatter.
std::string stock_ledger_time_text(std::string_view created_at) {
    const std::string t = trim_text(created_at);
    if (const auto instant = parse_timestamp_text(t)) {
        // Only whole seconds are carried over, so a fraction in the stored time is dropped.
        const auto tp = std::chrono::system_clock::time_point(std::chrono::seconds(instant->seconds));
        const LocalDateTime l = current_clock()->local_at(tp);
        return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", l.day, l.month, l.year, l.hour, l.minute, l.second);
    }
    // The split below cuts after byte 10. Shorter text has no full date, and a continuation byte
    // at that place would mean cutting through a character.
    if (t.size() < 10 || (t.size() > 10 && (static_cast<unsigned char>(t[10]) & 0xC0) == 0x80))
        return format_timestamp_date_vn(t);
    const std::string date_part = t.substr(0, 10);
    const std::string date = format_iso_date_vn(date_part);
    // An unchanged result is taken to mean that the ten bytes were not a date.
    if (date == date_part) return format_timestamp_date_vn(t);
    std::string_view rest = std::string_view(t).substr(10);
    while (!rest.empty() && (rest.front() == 'T' || rest.front() == 't' || rest.front() == ' ')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) rest.remove_suffix(1);
    const std::string time = trim_text(rest);
    if (time.empty()) return date;
    // Eight characters hold hh:mm:ss, so a remainder such as "07:08:09.123" loses its fraction.
    return date + " " + first_chars(time, 8);
}

Status export_stock_ledger_xlsx(const CompanySettings& settings, std::span<const db::InventoryMovement> movements,
                                bool with_costs, std::string_view scope, const std::filesystem::path& path) {
    const auto cols = ledger_columns(with_costs);
    // Looks the width up by kind because the same column may be wider in one layout. The four
    // kinds asked for below exist in both, so the 0 is not reached.
    auto width_of = [&cols](Col kind) {
        for (const Column& c : cols)
            if (c.kind == kind) return c.width;
        return 0.0;
    };
    const auto last = static_cast<std::uint16_t>(cols.size() - 1);
    // Read once, so the title and the signature block carry the same date even if the export runs
    // past midnight.
    const std::string today = today_date_text();

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("TheKhoXuatNhapTon"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    ZTRY(apply_xlsx_print_setup(ws, true, kFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    const std::string count = std::to_string(movements.size());
    const std::string export_date = format_iso_date_vn(today);
    ZTRY(write_xlsx_title_rows(
        ws, last, "SỔ CHI TIẾT / NHẬT KÝ XUẤT - NHẬP - TỒN KHO",
        join_nonempty_with_pipe({{"Phạm vi", scope}, {"Ngày xuất", export_date}, {"Số bút toán", count}}), f));

    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 37));
    for (std::uint16_t c = 0; c <= last; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, cols[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, cols[c].width));
    }

    double qty_sum = 0;
    std::int64_t value_sum = 0;
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const db::InventoryMovement& m = movements[i];
        const auto row = static_cast<std::uint32_t>(kFirstRow + i);
        // The same row as formula text counts it, from 1.
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        const double qty = finite_or_zero(m.qty_delta);
        // A negative unit cost is written and valued as 0, while the quantity keeps its sign: -3
        // pieces at 15,000 give -45,000.
        const std::int64_t cost = std::max<std::int64_t>(m.unit_cost, 0);
        // Rounded line by line, as the cell's own formula does, so that the total adds rounded
        // values. Rounding only the final sum could differ from what the column shows.
        const std::int64_t value = xlsx_round(qty * static_cast<double>(cost));
        qty_sum += qty;
        value_sum = add_money_saturating(value_sum, value);
        const std::string sku = trim_text(m.sku);
        // The row takes the tallest of the four texts that may wrap, each measured against its
        // column's width in the current layout.
        ZTRY(xlsx_set_row_height_points(ws, row,
                                        std::max({xlsx_wrapped_cell_height(m.item_name, width_of(Col::Name)),
                                                  xlsx_wrapped_cell_height(m.note, width_of(Col::Note)),
                                                  xlsx_wrapped_cell_height(sku, width_of(Col::Sku)),
                                                  xlsx_wrapped_cell_height(trim_text(m.reference_code),
                                                                           width_of(Col::Ref))})));
        for (std::uint16_t c = 0; c <= last; ++c) {
            // Choosing by kind lets one loop fill both layouts; without costs, the Cost and Value
            // cases simply do not occur.
            switch (cols[c].kind) {
                case Col::Stt:
                    ZTRY(write_xlsx_number(ws, row, c, static_cast<double>(i + 1),
                                           band ? f.cell_center_band : f.cell_center));
                    break;
                case Col::Time:
                    ZTRY(write_xlsx_string(ws, row, c, stock_ledger_time_text(m.created_at),
                                           band ? f.cell_center_band : f.cell_center));
                    break;
                case Col::Sku:
                    ZTRY(write_xlsx_string(ws, row, c, sku, band ? f.table_text_band : f.table_text));
                    break;
                case Col::Name:
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(m.item_name),
                                           band ? f.table_text_alt_band : f.table_text_alt));
                    break;
                case Col::Kind:
                    ZTRY(write_xlsx_string(ws, row, c, movement_kind_label(m.movement_type),
                                           band ? f.cell_center_band : f.cell_center));
                    break;
                case Col::Qty:
                    ZTRY(write_xlsx_number(ws, row, c, qty, band ? f.qty_band : f.qty));
                    break;
                case Col::After:
                    ZTRY(write_xlsx_number(ws, row, c, finite_or_zero(m.stock_after), band ? f.qty_band : f.qty));
                    break;
                case Col::Cost:
                    ZTRY(write_xlsx_number(ws, row, c, static_cast<double>(cost), band ? f.money_band : f.money));
                    break;
                case Col::Value:
                    // F and H are the quantity and unit cost of the layout with costs, the only
                    // one that has this column.
                    ZTRY(write_xlsx_formula(ws, row, c, fmt::format("=ROUND(F{0}*H{0},0)", r),
                                            band ? f.money_band : f.money, static_cast<double>(value)));
                    break;
                case Col::Ref:
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(m.reference_code),
                                           band ? f.table_text_band : f.table_text));
                    break;
                case Col::Actor:
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(m.actor_email),
                                           band ? f.table_text_band : f.table_text));
                    break;
                case Col::Note:
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(m.note),
                                           band ? f.table_text_alt_band : f.table_text_alt));
                    break;
            }
        }
    }

    const bool empty = movements.empty();
    if (empty)
        ZTRY(write_xlsx_merged_text(ws, kFirstRow, 0, last, "Không có biến động tồn kho trong phạm vi đã chọn.",
                                    f.empty_note));
    // With an empty list the message takes the first body row and the total goes to row 10. With
    // five movements T is 14, which is also the last movement's row counted from 1, so the sum
    // covers F10:F14.
    const auto T = static_cast<std::uint32_t>(empty ? kFirstRow + 1 : kFirstRow + movements.size());
    const std::uint64_t first = kFirstRow + 1, last_row = T;
    // The movement, the stock after it and the total are quantities.
    ZTRY(xlsx_whole_quantities(ws, kFirstRow, T, 5, 6, f));
    ZTRY(write_xlsx_merged_text(ws, T, 0, 4, "TỔNG BIẾN ĐỘNG:", f.total_label));
    // The empty sheet has only the message row above the total, so a plain 0 is written instead of
    // a sum.
    if (empty)
        ZTRY(write_xlsx_number(ws, T, 5, 0, f.total_qty));
    else
        ZTRY(write_xlsx_formula(ws, T, 5, fmt::format("=SUM(F{}:F{})", first, last_row), f.total_qty, qty_sum));
    // The stock after each movement gets a blank cell, as adding up running balances would mean
    // nothing.
    for (std::uint16_t c = 6; c <= last; ++c) {
        // Position 8 is the value column only with costs; without them the same position holds the
        // person who made the movement, hence the double test.
        if (with_costs && c == 8) {
            if (empty)
                ZTRY(write_xlsx_number(ws, T, c, 0, f.grand_money));
            else
                ZTRY(write_xlsx_formula(ws, T, c, fmt::format("=SUM(I{}:I{})", first, last_row), f.grand_money,
                                        static_cast<double>(value_sum)));
        } else {
            ZTRY(write_xlsx_string(ws, T, c, "", f.total_blank));
        }
    }

    // Starts two rows down, leaving one blank row under the total. The page layout below repeats T
    // + 2, so both must change together.
    ZTRY(write_xlsx_signature_block(ws, T + 2, last, today,
                                    {{"THỦ KHO", "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"KẾ TOÁN KHO", "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"QUẢN LÝ", "(Ký, duyệt)", std::nullopt}},
                                    f));
    XlsxDocumentPages pages{true, {}, kHeaderRow, kFirstRow, T, {T, T + 2}};
    // The widths follow the layout in use, so the page calculation sees ten or twelve columns as
    // printed.
    for (const Column& c : cols) pages.printed_widths.push_back(c.width);
    ZTRY(xlsx_break_document_pages(ws, pages));
    // The save comes after all the cells and page breaks are in place; an earlier error returns
    // before reaching it.
    return book.save();
}

}  // namespace zarem::excel
