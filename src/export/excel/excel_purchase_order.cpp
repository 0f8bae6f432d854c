/*
 * Writes two sheets from the same order input: the purchase order itself and a goods receipt
 * worked straight from the order's lines. Both go the same way, from letterhead, title and
 * supplier rows through the line table and totals to the words, note, signatures and page breaks,
 * and share write_supplier_rows and ColumnSpec. The order sheet has a changing set of columns, so
 * its formulas take their letters from PoSheetColumns, while the receipt sheet has fixed ones. In
 * both, each formula is written with a figure computed here by the same rule, and a change to one
 * side must be made to the other.
 */
#include "export/document_words.h"
#include "export/excel/excel_purchase_order.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

// One printed column: heading and width. Its place in the list is the column number, and the
// widths also serve for measuring wrapped text and for the page breaks.
struct ColumnSpec {
    const char* header;
    double width;
};

// Where each figure of a line stands. An order nothing was received on
// shows the ordered quantity as the one billed.
struct PoSheetColumns {
    // The defaults describe the narrow sheet: ordered, received, rejected and billed all point to
    // column E, so a formula that multiplies the billed quantity finds the ordered one there.
    std::uint16_t ordered = 4, received = 4, rejected = 4, billed = 4, cost = 5, vat = 6, total = 7, line_vat = 8;
};
PoSheetColumns po_sheet_columns(bool touched) {
    if (!touched) return {};
    return {4, 5, 6, 7, 8, 9, 10, 11};
}

// Row 7: the supplier; rows 8 and 9 only when they have something to say.
Status write_supplier_rows(lxw_worksheet* ws, std::uint16_t last_col, const Supplier& supplier,
                           const PurchaseOrder& po, std::string_view refs, const XlsxFormats& f) {
    // The supplier line is written even when the record is nearly empty, as the order's own
    // supplier_name is one of its sources. The caller prepares refs, because the two sheets quote
    // different references.
    ZTRY(write_xlsx_merged_text(
        ws, 6, 0, last_col,
        fmt::format("Nhà cung cấp: {}", join_nonempty_with_dash(supplier.name, supplier.company_name, po.supplier_name)),
        f.bold));
    if (auto contact = join_nonempty_with_pipe(
            {{"MST", supplier.tax_code}, {"ĐT", supplier.phone}, {"Email", supplier.email}, {"Đ/C", supplier.address}});
        !contact.empty())
        ZTRY(write_xlsx_merged_text(ws, 7, 0, last_col, contact, f.plain));
    if (!refs.empty()) ZTRY(write_xlsx_merged_text(ws, 8, 0, last_col, refs, f.plain));
    return {};
}

// A dash that stands for "no date" is taken off before formatting, so that it is not read as a
// date.
std::string date_vn(std::string_view text) { return format_iso_date_vn(trim_dash_placeholder(text)); }

}  // namespace

Status export_purchase_order_xlsx(const PurchaseOrderDocumentInput& input, const std::filesystem::path& path) {
    const PurchaseOrder& po = input.purchase_order;
    const std::string po_code = trim_text(po.po_code);
    // Compared in trimmed lower case. A status other than "cancelled" or "draft" gives a sheet
    // without a banner.
    const std::string status = ascii_lower(trim_text(po.status));
    const bool cancelled = status == "cancelled";
    const bool draft = status == "draft";
    const Supplier supplier = po_document_supplier_or_default(input.supplier, po);
    // Values the order once for the whole sheet. Its touched flag picks the layout, its lines give
    // quantities and rates by item index, and its VAT total and groups decide which total rows
    // appear; the printed money is added up again below from the rows.
    const PoDocumentTotals totals = value_purchase_order_document(po, input.items);

    // Every line reads quantity x price = amount. Once goods were received or
    // rejected, the amount is for what is still owed, so the sheet shows the
    // received and rejected quantities and the quantity billed worked from
    // them beside the ordered one.
    const PoSheetColumns cols = po_sheet_columns(totals.touched);
    // Ends at the amount column, index 7 or 10, so the header loop and the merged rows stop before
    // the hidden VAT column.
    const std::uint16_t kLastCol = cols.total;
    // Has to be built in the same order as PoSheetColumns numbers the columns. It ends with 8
    // entries on the narrow sheet and 11 on the wide one, kLastCol + 1 in both cases.
    std::vector<ColumnSpec> columns = {{"STT", 6}, {"Mã SKU", 22}, {"Tên hàng hóa / Quy cách", 36}, {"ĐVT", 10},
                                       {"SL đặt", 12}};
    if (totals.touched) {
        columns.push_back({"SL đã nhận", 11});
        columns.push_back({"SL từ chối", 11});
        columns.push_back({"SL tính tiền", 12});
    }
    columns.push_back({"Đơn giá nhập", 16});
    columns.push_back({"VAT (%)", 10});
    columns.push_back({"Thành tiền", 18});
    // The letters for the formulas. On the narrow sheet they are E, F, G, H and I, on the wide one
    // H, I, J, K and L.
    const std::string L_qty = xlsx_column_letters(cols.billed), L_cost = xlsx_column_letters(cols.cost),
                      L_vat = xlsx_column_letters(cols.vat), L_total = xlsx_column_letters(cols.total),
                      L_line_vat = xlsx_column_letters(cols.line_vat);

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("DonMuaHang"));
    const XlsxFormats f = build_xlsx_formats(book.get(), input.settings);
    // A draft or cancelled order carries its banner in row 10 and the table
    // moves down one row.
    const std::uint32_t header_row = (cancelled || draft) ? 10 : 9;
    // Everything below is counted from this row, so the shift caused by the banner reaches the
    // lines, totals and signatures without further tests.
    const std::uint32_t first_row = header_row + 1;
    // With the received, rejected and billed quantities the sheet is too wide
    // to print upright at a readable size: it prints across the page.
    ZTRY(apply_xlsx_print_setup(ws, totals.touched, first_row));
    ZTRY(write_xlsx_company_header(ws, input.settings, kLastCol, f));
    ZTRY(write_xlsx_title_rows(ws, kLastCol, "ĐƠN ĐẶT HÀNG (PURCHASE ORDER)",
                               join_nonempty_with_pipe({{"Số PO", po_code},
                                                        {"Ngày đặt", date_vn(po.order_date)},
                                                        {"Dự kiến giao", date_vn(po.expected_date)},
                                                        {"Hạn TT", date_vn(po.ap_due_date)}}),
                               f));
    const std::string vendor_invoice = trim_dash_placeholder(po.vendor_invoice_no);
    ZTRY(write_supplier_rows(ws, kLastCol, supplier, po,
                             join_nonempty_with_pipe({{"Điều khoản thanh toán", supplier.payment_terms},
                                                      {"Số HĐ NCC", vendor_invoice}}),
                             f));
    // Uses row 9, which is free because header_row was moved to 10 under the same condition. The
    // two tests have to stay alike, or the banner and the header would share a row.
    if (cancelled || draft) {
        ZTRY(xlsx_set_row_height_points(ws, 9, 32));
        ZTRY(write_xlsx_merged_text(
            ws, 9, 0, kLastCol,
            cancelled ? "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC"
                      : "BẢN NHÁP (DRAFT) — CHƯA XÁC NHẬN ĐẶT HÀNG CHÍNH THỨC",
            cancelled ? xlsx_banner_format(book.get(), input.settings, 0xB91C1C, 0xFEF2F2)
                      : xlsx_banner_format(book.get(), input.settings, 0xB45309, 0xFFFBEB)));
        // A cancelled order also carries its mark in the page header, so that printed pages after
        // the first show it; a draft has the banner alone.
        if (cancelled) ZTRY(set_xlsx_void_page_header(ws, "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC"));
    }

    ZTRY(xlsx_set_row_height_points(ws, header_row, 32));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, header_row, c, columns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, columns[c].width));
    }
    // A working column right of the printed table, hidden: each line's VAT,
    // rounded line by line as the stored order and the PDF round it, which
    // the VAT rows add up.
    ZTRY(write_xlsx_string(ws, header_row, cols.line_vat, "Tiền thuế", f.table_header));
    ZTRY(xlsx_hide_columns(ws, cols.line_vat, cols.line_vat, 16));

    // What the sheet computes: the amount of each row, their sum and the VAT
    // of each line, so that the words state the total the sheet shows.
    std::int64_t sheet_subtotal = 0, sheet_vat = 0;
    // The line VATs gathered by rate, which give the result for each rate's row. The rows
    // themselves are listed from totals.vat_groups, not from this map.
    std::map<std::int32_t, std::int64_t> sheet_vat_by_rate;
    const std::size_t n = input.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PurchaseOrderItem& item = input.items[i];
        // Items and valued lines are matched by index, so totals.lines must have an entry for each
        // item in the same order.
        const PoDocumentLine& line = totals.lines[i];
        const auto row = static_cast<std::uint32_t>(first_row + i);
        // The Excel number of the row for formula text. Without a banner the first line has row 10
        // and r 11; with one, 11 and 12.
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        // A negative price counts as 0, in the cell as well as in the amount, so the formula and
        // its result start from the same figure.
        const double unit_cost = static_cast<double>(std::max<std::int64_t>(item.unit_cost, 0));
        const std::string sku = trim_text(item.sku);

        const double height =
            std::max(xlsx_wrapped_cell_height(item.item_name, columns[2].width),
                     xlsx_wrapped_cell_height(sku, columns[1].width));
        // The height is set just for text that needs more than 22 points; other rows keep the
        // height they have.
        if (height > 22) ZTRY(xlsx_set_row_height_points(ws, row, height));
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_string(ws, row, 1, sku, band ? f.table_text_band : f.table_text));
        ZTRY(write_xlsx_string(ws, row, 2, item.item_name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 3, item.unit, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_number(ws, row, cols.ordered, line.ordered, band ? f.qty_band : f.qty));
        // The formula reads received, ordered and rejected in that order, for instance
        // =MAX(0,F11,E11-G11). Ordered 10, received 4 and rejected 2 bills 8; received 10 and
        // rejected 1 bills 10; received 0 and rejected 12 bills 0, not a negative quantity. On the
        // narrow sheet the billed column is the ordered one, and writing here would overwrite it.
        if (totals.touched) {
            ZTRY(write_xlsx_number(ws, row, cols.received, line.received, band ? f.qty_band : f.qty));
            ZTRY(write_xlsx_number(ws, row, cols.rejected, line.rejected, band ? f.qty_band : f.qty));
            // Still owed for: what came in, or what was ordered less what was
            // sent back, whichever is more.
            ZTRY(write_xlsx_formula(ws, row, cols.billed,
                                    fmt::format("=MAX(0,{0}{3},{1}{3}-{2}{3})", xlsx_column_letters(cols.received),
                                                xlsx_column_letters(cols.ordered), xlsx_column_letters(cols.rejected),
                                                r),
                                    band ? f.qty_bold_band : f.qty_bold, line.effective_qty));
        }
        ZTRY(write_xlsx_number(ws, row, cols.cost, unit_cost, band ? f.money_band : f.money));
        ZTRY(write_xlsx_number(ws, row, cols.vat, line.vat_rate, band ? f.cell_center_band : f.cell_center));
        // The billed quantity, not the ordered one, times the price. 8 at 12,500 gives 100,000,
        // the same figure the ROUND formula yields.
        const std::int64_t value = xlsx_round(line.effective_qty * unit_cost);
        ZTRY(write_xlsx_formula(ws, row, cols.total, fmt::format("=ROUND({0}{2}*{1}{2},0)", L_qty, L_cost, r),
                                band ? f.money_band : f.money, static_cast<double>(value)));
        sheet_subtotal = add_money_saturating(sheet_subtotal, value);
        const std::int64_t line_vat = percent_of_amount_rounded(value, line.vat_rate);
        sheet_vat = add_money_saturating(sheet_vat, line_vat);
        // The first use of a rate creates its entry at 0, so no separate start value is needed.
        sheet_vat_by_rate[line.vat_rate] = add_money_saturating(sheet_vat_by_rate[line.vat_rate], line_vat);
        // Works from the rounded amount, as line_vat does: 8 percent of 100,000 is 8,000. The VAT
        // total rows depend on this hidden column.
        ZTRY(write_xlsx_formula(ws, row, cols.line_vat, fmt::format("=ROUND({0}{2}*{1}{2}/100,0)", L_total, L_vat, r),
                                f.money, static_cast<double>(line_vat)));
    }

    const auto T = static_cast<std::uint32_t>(first_row + n);
    // first counts from 1, last needs no shift, because T is the index just after the last line
    // and so equals that line's Excel number. Two lines without a banner give T 12 and the range
    // 11 to 12.
    const std::uint64_t first = first_row + 1, last = T;  // sheet rows of the first and last line
    // Stops at T - 1 because row T holds money here, not quantities. Without lines T - 1 would be
    // the header row, hence the test.
    if (n > 0) ZTRY(xlsx_whole_quantities(ws, first_row, T - 1, cols.ordered, cols.billed, f));
    // Merges from column A to the given column, so a VAT row can end its label earlier and leave
    // room for the rate.
    const auto label_to = [&](std::uint32_t row, std::uint16_t last_label_col, std::string_view text) {
        return write_xlsx_merged_text(ws, row, 0, last_label_col, text, f.total_label);
    };
    // Stays 0 for an order without lines, which the words then spell out; the other cases set it
    // below.
    std::int64_t sheet_total = 0;
    std::uint32_t last_total_row = T;
    // Decides between two layouts: net amount, VAT rows and grand total, or a single total row. An
    // order whose VAT comes to less than 1 takes the short form.
    if (totals.vat_total >= 1 && n > 0) {
        sheet_total = add_money_saturating(sheet_subtotal, sheet_vat);
        ZTRY(label_to(T, cols.total - 1, "Tiền hàng chưa thuế:"));
        ZTRY(write_xlsx_formula(ws, T, cols.total, fmt::format("=SUM({0}{1}:{0}{2})", L_total, first, last),
                                f.total_money, static_cast<double>(sheet_subtotal)));
        // One row per VAT rate the PDF lists: the rate in the VAT column, its
        // VAT the line VATs of that rate.
        std::uint32_t row = T + 1;
        // The iterator is handed to the helper on every turn and keeps the place in the groups;
        // the loop ends when the helper returns no group.
        auto pos = totals.vat_groups.cbegin();
        while (auto group = next_po_pdf_vat_group(totals.vat_groups, pos)) {
            ZTRY(label_to(row, cols.vat - 1, "Thuế GTGT đầu vào (VAT):"));
            ZTRY(write_xlsx_number(ws, row, cols.vat, group->rate, f.total_rate));
            // The formula picks its lines by comparing with the rate cell in this same row, which
            // is why the rate is written as a number and the reference uses row + 1. The result
            // comes from the line VATs gathered under that rate.
            ZTRY(write_xlsx_formula(
                ws, row, cols.total,
                xlsx_vat_of_rate_formula(L_vat, L_line_vat, first, last, fmt::format("{}{}", L_vat, std::uint64_t{row} + 1)),
                f.total_money, static_cast<double>(sheet_vat_by_rate[group->rate])));
            ++row;
        }
        ZTRY(label_to(row, cols.total - 1, "TỔNG GIÁ TRỊ PO:"));
        // Adds the net amount in row T and the VAT rows after it. With T 12 and two rates, row is
        // 15 and the formula on the narrow sheet is =H13+SUM(H14:H15).
        ZTRY(write_xlsx_formula(ws, row, cols.total,
                                fmt::format("={0}{1}+SUM({0}{2}:{0}{3})", L_total, std::uint64_t{T} + 1,
                                            std::uint64_t{T} + 2, std::uint64_t{row}),
                                f.grand_money, static_cast<double>(sheet_total)));
        // The words, the note and the signatures are placed from this row, so it has to follow the
        // number of VAT rows.
        last_total_row = row;
    } else {
        ZTRY(label_to(T, cols.total - 1, "TỔNG GIÁ TRỊ PO:"));
        // Without lines the range would run backwards, from the total's own row up to the header,
        // so a plain 0 takes the formula's place.
        if (n == 0) {
            ZTRY(write_xlsx_number(ws, T, cols.total, 0, f.grand_money));
        } else {
            sheet_total = sheet_subtotal;
            ZTRY(write_xlsx_formula(ws, T, cols.total, fmt::format("=SUM({0}{1}:{0}{2})", L_total, first, last),
                                    f.grand_money, static_cast<double>(sheet_total)));
        }
    }

    // sheet_total is the figure passed with the grand total cell in either layout, so the words
    // agree with it. The note starts two rows further on, leaving an empty row between.
    ZTRY(write_xlsx_note_row(
        ws, last_total_row + 1, kLastCol,
        fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(std::max<std::int64_t>(sheet_total, 0))), f));
    const std::uint32_t S =
        ZTRY(write_xlsx_titled_note_block(ws, last_total_row + 3, kLastCol, "Ghi chú đặt hàng:", b2b::printable_note(po.note), 120, f));
    ZTRY(write_xlsx_signature_block(ws, S, kLastCol, po.order_date,
                                    {{"ĐẠI DIỆN NHÀ CUNG CẤP", "(Xác nhận đơn hàng, ký tên)", std::nullopt},
                                     {"ĐẠI DIỆN BÊN MUA", "(Ký, đóng dấu)", std::nullopt}},
                                    f));
    // The orientation flag is the one given to the print setup. The rows T, the note and S are
    // where the pages may part the blocks below the lines.
    XlsxDocumentPages pages{totals.touched, {}, header_row, first_row, T, {T, last_total_row + 3, S}};
    for (std::uint16_t c = 0; c <= kLastCol; ++c) pages.printed_widths.push_back(columns[c].width);
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

// Makes a receipt from the quantities on the order's own lines, without separate receipt records.
// The money follows the received quantity, not the billed one of the order sheet, and the table
// has no changing columns, so the formulas name their letters directly.
Status export_po_lines_goods_receipt_xlsx(const PurchaseOrderDocumentInput& input,
                                          const std::filesystem::path& path) {
    constexpr std::uint16_t kLastCol = 9;  // J
    constexpr std::uint16_t kLineVatCol = kLastCol + 1;  // K, hidden
    constexpr std::uint32_t kHeaderRow = 9;
    constexpr std::uint32_t kFirstRow = 10;
    constexpr ColumnSpec kColumns[] = {
        {"STT", 6},     {"Mã SKU", 22},          {"Tên hàng hóa / Quy cách", 32}, {"ĐVT", 9},
        {"SL đặt", 11}, {"SL đạt nhập kho", 14}, {"SL lỗi từ chối", 14},          {"Đơn giá nhập", 15},
        {"VAT (%)", 9}, {"Thành tiền thực nhập", 18},
    };
    const PurchaseOrder& po = input.purchase_order;
    const std::string po_code = trim_text(po.po_code);
    // The receipt has no number of its own here, so one is formed from the order's: PO-15 would
    // give GRN-PO-15.
    const std::string grn_code = fmt::format("GRN-{}", po_code);
    const Supplier supplier = po_document_supplier_or_default(input.supplier, po);
    const std::string vendor_invoice = trim_text(po.vendor_invoice_no);

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("PhieuNhapKho"));
    const XlsxFormats f = build_xlsx_formats(book.get(), input.settings);
    // This receipt prints upright, and the pages record at the end says the same with its first
    // value.
    ZTRY(apply_xlsx_print_setup(ws, false, kFirstRow));
    ZTRY(write_xlsx_company_header(ws, input.settings, kLastCol, f));
    // The order's last change serves as the inspection date; the order date steps in when that is
    // blank.
    const std::string checked_on = format_timestamp_date_vn(is_blank(po.updated_at) ? po.order_date : po.updated_at);
    ZTRY(write_xlsx_title_rows(ws, kLastCol, kGoodsReceiptTitle,
                               join_nonempty_with_pipe({{"Số phiếu", grn_code},
                                                        {"Ngày kiểm nhận", checked_on},
                                                        {"Theo PO", po_code},
                                                        {"Ngày đặt PO", format_iso_date_vn(po.order_date)},
                                                        {"Số HĐ NCC", vendor_invoice}}),
                               f));
    ZTRY(write_supplier_rows(ws, kLastCol, supplier, po,
                             join_nonempty_with_pipe({{"Chứng từ tham chiếu", po_code},
                                                      {"Số hóa đơn NCC", vendor_invoice},
                                                      {"Điều khoản thanh toán", supplier.payment_terms}}),
                             f));

    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 35));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, kColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumns[c].width));
    }
    // Each line's VAT, rounded line by line as the PDF rounds it, in a hidden
    // working column the VAT total adds up.
    ZTRY(write_xlsx_string(ws, kHeaderRow, kLineVatCol, "Tiền thuế", f.table_header));
    ZTRY(xlsx_hide_columns(ws, kLineVatCol, kLineVatCol, 16));

    std::int64_t subtotal = 0, vat_total = 0;
    double ordered_sum = 0, received_sum = 0, rejected_sum = 0;
    const std::size_t n = input.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PurchaseOrderItem& item = input.items[i];
        const auto row = static_cast<std::uint32_t>(kFirstRow + i);
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        const double ordered = po_document_quantity(item.ordered_qty);
        const double received = po_document_quantity(item.received_qty);
        const double rejected = po_document_quantity(item.rejected_qty);
        const double unit_cost = static_cast<double>(std::max<std::int64_t>(item.unit_cost, 0));
        const std::int64_t value = xlsx_round(received * unit_cost);
        // Rates outside 0 to 100 are brought to the nearer end: 120 becomes 100 and -5 becomes 0.
        // The rate cell shows the limited value, so the VAT formula multiplies by the same rate.
        const std::int32_t rate = std::clamp<std::int32_t>(item.vat_percent, 0, 100);
        const std::int64_t line_vat = value >= 1 ? percent_of_amount_rounded(value, rate) : 0;
        // A line worth less than 1 after rounding adds nothing to either total and has no VAT; its
        // quantities are still counted below.
        if (value >= 1) {
            subtotal = add_money_saturating(subtotal, value);
            vat_total = add_money_saturating(vat_total, line_vat);
        }
        ordered_sum += ordered;
        received_sum += received;
        rejected_sum += rejected;
        const std::string sku = trim_text(item.sku);

        const double height =
            std::max(xlsx_wrapped_cell_height(item.item_name, kColumns[2].width),
                     xlsx_wrapped_cell_height(sku, kColumns[1].width));
        if (height > 24) ZTRY(xlsx_set_row_height_points(ws, row, height));
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_string(ws, row, 1, sku, band ? f.table_text_band : f.table_text));
        ZTRY(write_xlsx_string(ws, row, 2, item.item_name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 3, item.unit, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_number(ws, row, 4, ordered, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 5, received, band ? f.qty_bold_band : f.qty_bold));
        ZTRY(write_xlsx_number(ws, row, 6, rejected, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 7, unit_cost, band ? f.money_band : f.money));
        ZTRY(write_xlsx_number(ws, row, 8, rate, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_formula(ws, row, 9, fmt::format("=ROUND(F{0}*H{0},0)", r), band ? f.money_band : f.money,
                                static_cast<double>(value)));
        ZTRY(write_xlsx_formula(ws, row, kLineVatCol, fmt::format("=ROUND(J{0}*I{0}/100,0)", r), f.money,
                                static_cast<double>(line_vat)));
    }

    // Row T sums the quantities; the money rows follow, each labelled for
    // the one figure it holds.
    const auto T = static_cast<std::uint32_t>(kFirstRow + n);
    // The same shift as on the order sheet: T, an index from 0, is the Excel number of the last
    // line. With 2 lines the range is 11 to 12 and the total stands in Excel row 13.
    const std::uint64_t first = kFirstRow + 1, last = T;
    // Chooses the labels, the format of the goods row and whether two more rows follow. It is
    // worked from the summed VAT, so rates on lines that were not received do not bring the VAT
    // rows out.
    const bool with_vat = vat_total >= 1;
    ZTRY(write_xlsx_merged_text(ws, T, 0, 3, "Tổng số lượng:", f.total_label));
    const double qty_sums[] = {ordered_sum, received_sum, rejected_sum};
    for (std::uint16_t c = 4; c <= 6; ++c) {
        const std::string L = xlsx_column_letters(c);
        // Without lines, a range from 11 to 10 would take in the total row itself, Excel row 11,
        // so the cell gets a plain 0.
        if (n == 0)
            ZTRY(write_xlsx_number(ws, T, c, 0, f.total_qty));
        else
            ZTRY(write_xlsx_formula(ws, T, c, fmt::format("=SUM({0}{1}:{0}{2})", L, first, last), f.total_qty,
                                    qty_sums[c - 4]));
    }
    // Includes row T, which holds quantity totals on this sheet, and is therefore valid even when
    // there are no lines.
    ZTRY(xlsx_whole_quantities(ws, kFirstRow, T, 4, 6, f));
    for (std::uint16_t c = 7; c <= kLastCol; ++c) ZTRY(write_xlsx_string(ws, T, c, "", f.total_blank));
    const std::uint32_t goods_row = T + 1;
    const std::uint64_t x_goods = std::uint64_t{goods_row} + 1;
    ZTRY(write_xlsx_merged_text(ws, goods_row, 0, 8,
                                with_vat ? "TỔNG TIỀN HÀNG THỰC NHẬP (TK 156 - CHƯA VAT):" : "TỔNG CỘNG THỰC NHẬP:",
                                f.total_label));
    // Without VAT the goods row is the final total and takes the grand format; with VAT that
    // format passes to the supplier total two rows below.
    lxw_format* sum_format = with_vat ? f.total_money : f.grand_money;
    if (n == 0)
        ZTRY(write_xlsx_number(ws, goods_row, 9, 0, sum_format));
    else
        ZTRY(write_xlsx_formula(ws, goods_row, 9, fmt::format("=SUM(J{}:J{})", first, last), sum_format,
                                static_cast<double>(subtotal)));
    std::uint32_t last_total_row = goods_row;
    // VAT needs at least one line to reach 1, so the range in the VAT formula is not empty here
    // and no test for n is needed.
    if (with_vat) {
        ZTRY(write_xlsx_merged_text(ws, goods_row + 1, 0, 8, "Thuế GTGT đầu vào (TK 133):", f.total_label));
        ZTRY(write_xlsx_formula(ws, goods_row + 1, 9, fmt::format("=SUM(K{}:K{})", first, last), f.total_money,
                                static_cast<double>(vat_total)));
        ZTRY(write_xlsx_merged_text(ws, goods_row + 2, 0, 8, "TỔNG THANH TOÁN NCC (TK 331 - GỒM VAT):", f.total_label));
        // The goods amount and the VAT directly under it. With 2 lines goods_row is 13 and x_goods
        // 14, which gives =J14+J15.
        ZTRY(write_xlsx_formula(ws, goods_row + 2, 9, fmt::format("=J{}+J{}", x_goods, x_goods + 1), f.grand_money,
                                static_cast<double>(add_money_saturating(subtotal, vat_total))));
        last_total_row = goods_row + 2;
    }
    // Serves both layouts: without the VAT rows vat_total is 0, so the words spell the goods
    // total, and with them they spell the supplier total.
    const std::int64_t payable = std::max<std::int64_t>(add_money_saturating(subtotal, vat_total), 0);
    ZTRY(write_xlsx_note_row(ws, last_total_row + 1, kLastCol,
                             fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(payable)), f));
    const std::uint32_t S =
        ZTRY(write_xlsx_titled_note_block(ws, last_total_row + 3, kLastCol, "Ghi chú kiểm nhận:", b2b::printable_note(po.note), 120, f));
    // The signature date comes from its own helper on the order, not from the checked_on text in
    // the title, which is already formatted.
    ZTRY(write_xlsx_signature_block(ws, S, kLastCol, po_lines_receipt_date_source(po),
                                    xlsx_signers(goods_receipt_signers()),
                                    f));
    // Row T, the note and the signatures are the block starts. last_total_row + 3 must match the
    // row the note block was given above, or a page could part in the wrong place.
    XlsxDocumentPages pages{false, {}, kHeaderRow, kFirstRow, T, {T, last_total_row + 3, S}};
    for (std::uint16_t c = 0; c <= kLastCol; ++c) pages.printed_widths.push_back(kColumns[c].width);
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

}  // namespace zarem::excel
