/*
 * Builds the "PhieuNhapKho" sheet of one receiving batch from top to bottom: letterhead, title,
 * supplier rows, line table, totals, words, note and signatures. Codes, labels, date and lines are
 * settled first; one loop then writes the line rows and sums the same figures in C++, which are
 * handed over beside the formulas as their results. Row indexes count from 0 while formula text
 * counts from 1, so the code keeps separate variables for the two. Where the blocks under the
 * table start depends on the number of lines and batches, so a row added there has to move the row
 * counter along.
 */
#include "export/document_words.h"
#include "export/excel/excel_goods_receipt.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "export/goods_receipt_batch.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

constexpr std::uint16_t kLastCol = 9;  // J
// Counted from 0, as the worksheet calls count: 9 is the row Excel shows as 10, and the first line
// is Excel row 11. Rows 6 to 8 above hold the supplier, contact and reference texts, so the header
// cannot move up without colliding with them.
constexpr std::uint32_t kHeaderRow = 9;
constexpr std::uint32_t kFirstLineRow = 10;

struct ColumnSpec {
    const char* header;
    double width;
};
constexpr ColumnSpec kColumns[] = {
    {"STT", 6},           {"Mã SKU", 22}, {"Tên hàng hóa / Quy cách", 32}, {"ĐVT", 10},
    {"SL đặt", 10},       {"SL đạt nhập kho", 13}, {"SL lỗi từ chối", 13}, {"Đơn giá nhập", 15},
    {"VAT (%)", 9},       {"Thành tiền thực nhập", 18},
};

}  // namespace

Status export_grn_batch_xlsx(const GoodsReceiptBatchInput& input, const std::filesystem::path& path) {
    const PurchaseOrder& po = input.purchase_order;
    const std::string po_code = trim_text(po.po_code);
    // The same batch list is used twice: it shapes the lines of the table here, and further down
    // it decides whether the landed cost is one figure or a sum over one row per batch.
    const auto batches = pdf::goods_receipt_note_batches_of(input);
    const auto lines = goods_receipt_batch_lines(input.items, input.receipts, batches);
    // A document code given by the caller wins; a blank one is replaced by a code worked out from
    // the receipts, the batch code and the order code. This has to come before the batch label,
    // which takes the finished code as an argument.
    const std::string receipt_code = is_blank(input.document_code)
                                         ? goods_receipt_batch_code(input.receipts, input.batch_code, po_code)
                                         : trim_text(input.document_code);
    const std::string batch =
        pdf::goods_receipt_batches_label(input, goods_receipt_batch_label(input.receipts, input.batch_code, receipt_code));
    const std::string note = goods_receipt_batch_note(input.receipts, po.note);

    // The workbook dates the receipt by the dialog's date, else the order's
    // last change, else its order date. A zoned time stamp is first moved to
    // the local date: a receipt at 00:30 local time is not dated the day before.
    std::string receipt_date = trim_text(input.receipt_date);
    // The tests come after trimming, so a date made of spaces also falls through to the next
    // source. With all three sources blank, the text stays empty through the conversion and the
    // formatting.
    if (receipt_date.empty()) receipt_date = trim_text(po.updated_at);
    if (receipt_date.empty()) receipt_date = trim_text(po.order_date);
    receipt_date = local_date_of_zoned_timestamp(receipt_date);

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("PhieuNhapKho"));
    const XlsxFormats f = build_xlsx_formats(book.get(), input.settings);
    // The flag asks for printing across the page. The pages record at the end opens with the same
    // value, and the two have to agree, or the breaks would be worked out for the other
    // orientation.
    ZTRY(apply_xlsx_print_setup(ws, true, kFirstLineRow));
    ZTRY(write_xlsx_company_header(ws, input.settings, kLastCol, f));

    const std::string receipt_date_text = format_timestamp_date_vn(receipt_date);
    const std::string order_date_text = format_iso_date_vn(po.order_date);
    ZTRY(write_xlsx_title_rows(ws, kLastCol, kGoodsReceiptTitle,
                               join_nonempty_with_pipe({{"Số phiếu", receipt_code},
                                                        {"Lô / Đợt nhập", batch},
                                                        {"Ngày kiểm nhận", receipt_date_text},
                                                        {"Theo PO", po_code},
                                                        {"Ngày đặt PO", order_date_text},
                                                        {"Số HĐ NCC", po.vendor_invoice_no}}),
                               f));

    // Without a supplier record an empty one stands in, so the code below can read its fields
    // without a test. The name line then has just the order's own supplier_name to show, and the
    // contact row drops out.
    const Supplier supplier = input.supplier.value_or(Supplier{});
    ZTRY(write_xlsx_merged_text(
        ws, 6, 0, kLastCol,
        fmt::format("Nhà cung cấp: {}", join_nonempty_with_dash(supplier.name, supplier.company_name, po.supplier_name)),
        f.bold));
    // Rows 7 and 8 are written when they have text and otherwise stay empty; the rows below do not
    // move up, because the table header sits at a fixed row.
    if (auto contact = join_nonempty_with_pipe({{"MST", supplier.tax_code},
                                                {"ĐT", supplier.phone},
                                                {"Email", supplier.email},
                                                {"Đ/C", supplier.address}});
        !contact.empty())
        ZTRY(write_xlsx_merged_text(ws, 7, 0, kLastCol, contact, f.plain));
    if (auto refs = join_nonempty_with_pipe({{"Chứng từ PO gốc", po_code},
                                             {"Mã lô / Đợt nhập", batch},
                                             {"Số hóa đơn NCC", po.vendor_invoice_no},
                                             {"Điều khoản thanh toán", supplier.payment_terms}});
        !refs.empty())
        ZTRY(write_xlsx_merged_text(ws, 8, 0, kLastCol, refs, f.plain));

    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 35));
    // The bound is inclusive because kLastCol is an index, not a count. The hidden VAT column lies
    // outside this loop and gets its header and width separately.
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, kColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumns[c].width));
    }
    // A working column right of the printed table, hidden: each line's VAT,
    // rounded line by line as the stored receipt and the PDF round it, which
    // the VAT total adds up.
    constexpr std::uint16_t kLineVatCol = kLastCol + 1;  // K
    ZTRY(write_xlsx_string(ws, kHeaderRow, kLineVatCol, "Tiền thuế", f.table_header));
    ZTRY(xlsx_hide_columns(ws, kLineVatCol, kLineVatCol, 16));

    // What the sheet computes: J of each row, their sum, the VAT of each line.
    std::int64_t subtotal = 0, vat = 0;
    // Tells apart a receipt with no VAT rate at all, whose VAT total is written as a plain 0, from
    // one whose rates happen to round to 0, which keeps its formula.
    bool any_vat_rate = false;
    double ordered_sum = 0, accepted_sum = 0, rejected_sum = 0;
    const std::size_t n = lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GoodsReceiptBatchLine& line = lines[i];
        const auto row = static_cast<std::uint32_t>(kFirstLineRow + i);
        // The Excel number of this row for use in formula text. The first line has row 10 and r
        // 11, so its amount reads =ROUND(F11*H11,0).
        const std::uint64_t r = std::uint64_t{row} + 1;
        const bool band = i % 2 == 1;
        // Must stay the same calculation as the formula in column J, since the value is passed
        // with it as the result. 3 accepted at 12,500 gives 37,500; rejected goods do not enter
        // the amount.
        const std::int64_t value = xlsx_round(static_cast<double>(line.unit_cost) * line.accepted_qty);
        subtotal = add_money_saturating(subtotal, value);
        // A line that leaves its ordered cell empty is left out of this sum too, so ordered_sum
        // equals what the SUM over column E finds.
        if (line.shows_ordered) ordered_sum += line.ordered_qty;
        accepted_sum += line.accepted_qty;
        rejected_sum += line.rejected_qty;
        // Taken from the already rounded amount, as the formula in column K does. 8 percent of
        // 37,500 is 3,000; working from an unrounded product could differ by one dong.
        const std::int64_t line_vat = percent_of_amount_rounded(value, line.vat_percent);
        vat = add_money_saturating(vat, line_vat);
        any_vat_rate = any_vat_rate || line.vat_percent > 0;

        // A line of one batch among several names it, as the PDF does.
        const std::string name = line.batch.empty() ? line.item_name : line.item_name + "\nĐợt " + line.batch;
        // The name and the SKU are the texts that may wrap, so the taller of the two sets the row.
        // A batch line adds a line break to the name, which is why the height is measured on name
        // and not on item_name.
        const double height = std::max(xlsx_wrapped_cell_height(name, kColumns[2].width),
                                       xlsx_wrapped_cell_height(line.sku, kColumns[1].width));
        // A row whose text fits in 24 points keeps the height it has; setting it regardless would
        // shrink rows with short texts.
        if (height > 24) ZTRY(xlsx_set_row_height_points(ws, row, height));
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_string(ws, row, 1, line.sku, band ? f.table_text_band : f.table_text));
        ZTRY(write_xlsx_string(ws, row, 2, name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 3, line.unit, band ? f.cell_center_band : f.cell_center));
        // The ordered quantity once per item: its later batch's line leaves
        // the cell empty, so the column's sum is what was ordered.
        if (line.shows_ordered)
            ZTRY(write_xlsx_number(ws, row, 4, line.ordered_qty, band ? f.qty_band : f.qty));
        else
            ZTRY(write_xlsx_string(ws, row, 4, "", band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 5, line.accepted_qty, band ? f.qty_bold_band : f.qty_bold));
        ZTRY(write_xlsx_number(ws, row, 6, line.rejected_qty, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 7, static_cast<double>(line.unit_cost), band ? f.money_band : f.money));
        ZTRY(write_xlsx_number(ws, row, 8, line.vat_percent, band ? f.cell_center_band : f.cell_center));
        // Rounding each row in the sheet keeps the total equal to the sum of the amounts a reader
        // sees, and equal to subtotal, which adds the same rounded values.
        ZTRY(write_xlsx_formula(ws, row, 9, fmt::format("=ROUND(F{0}*H{0},0)", r), band ? f.money_band : f.money,
                                static_cast<double>(value)));
        ZTRY(write_xlsx_formula(ws, row, kLineVatCol, fmt::format("=ROUND(J{0}*I{0}/100,0)", r), f.money,
                                static_cast<double>(line_vat)));
    }

    // Row T sums the quantities; the money rows follow, each labelled for
    // the one figure it holds.
    const auto T = static_cast<std::uint32_t>(kFirstLineRow + n);
    // T counts from 0, so as an Excel number it points to the row just above the total row, the
    // last line. With 3 lines T is 13 and the range runs from 11 to 13.
    const std::uint64_t first = kFirstLineRow + 1, last = T;  // Excel rows of the first and last line
    ZTRY(write_xlsx_merged_text(ws, T, 0, 3, "Tổng số lượng:", f.total_label));
    const double qty_sums[] = {ordered_sum, accepted_sum, rejected_sum};
    for (std::uint16_t c = 4; c <= 6; ++c) {
        const std::string L = xlsx_column_letters(c);
        // With no lines first is 11 and last is 10, and the total row itself is Excel row 11. A
        // SUM over that range would include its own cell, so a plain 0 is written.
        if (n == 0)
            ZTRY(write_xlsx_number(ws, T, c, 0, f.total_qty));
        else
            ZTRY(write_xlsx_formula(ws, T, c, fmt::format("=SUM({0}{1}:{0}{2})", L, first, last), f.total_qty,
                                    qty_sums[c - 4]));
    }
    // The range reaches to T, so the total row is covered along with the lines. This runs after
    // the quantities are written.
    ZTRY(xlsx_whole_quantities(ws, kFirstLineRow, T, 4, 6, f));
    for (std::uint16_t c = 7; c <= 9; ++c) ZTRY(write_xlsx_string(ws, T, c, "", f.total_blank));

    const std::uint32_t goods_row = T + 1;
    const std::uint64_t x_goods = std::uint64_t{goods_row} + 1;
    ZTRY(write_xlsx_merged_text(ws, goods_row, 0, 8, "Tiền hàng thực nhập (chưa VAT):", f.total_label));
    if (n == 0)
        ZTRY(write_xlsx_number(ws, goods_row, 9, 0, f.total_money));
    else
        ZTRY(write_xlsx_formula(ws, goods_row, 9, fmt::format("=SUM(J{}:J{})", first, last), f.total_money,
                                static_cast<double>(subtotal)));

    // A note of several batches shows each batch's landed cost under the
    // total, which adds them up.
    const std::int64_t landed = std::max<std::int64_t>(pdf::goods_receipt_note_landed_cost(input), 0);
    // The rows from here on depend on what stands above. With 3 lines the goods row is 14 and this
    // one 15, or Excel rows 15 and 16.
    const std::uint32_t landed_row = goods_row + 1;
    const std::uint64_t x_landed = std::uint64_t{landed_row} + 1;
    ZTRY(write_xlsx_merged_text(ws, landed_row, 0, 8, "Chi phí mua hàng phân bổ (Landed Cost):", f.total_label));
    std::uint32_t row = landed_row + 1;
    // The batch rows have to be written before the landed cost formula, whose range ends at the
    // last of them. The label in landed_row is already there; its figure is filled in once row has
    // passed the batches.
    if (!batches.empty()) {
        std::int64_t batches_sum = 0;
        for (const auto& b : batches) {
            // Negative costs count as 0, both in the batch row and in the sum, so the formula and
            // batches_sum see the same figures.
            const std::int64_t cost = std::max<std::int64_t>(b.landed_cost, 0);
            batches_sum = add_money_saturating(batches_sum, cost);
            ZTRY(write_xlsx_merged_text(ws, row, 0, 8, fmt::format("— Đợt {}:", b.name), f.total_label));
            ZTRY(write_xlsx_number(ws, row, 9, static_cast<double>(cost), f.total_money));
            ++row;
        }
        // After the loop row is the index of the next free row, which is also the Excel number of
        // the last batch row. With landed_row 15 and two batches, row is 18 and the formula
        // =SUM(J17:J18).
        ZTRY(write_xlsx_formula(ws, landed_row, 9, fmt::format("=SUM(J{}:J{})", x_landed + 1, std::uint64_t{row}),
                                f.total_money, static_cast<double>(batches_sum)));
    } else {
        ZTRY(write_xlsx_number(ws, landed_row, 9, static_cast<double>(landed), f.total_money));
    }

    ZTRY(write_xlsx_merged_text(ws, row, 0, 8, "Giá trị nhập kho WAC (TK 156: Tiền hàng + Chi phí mua):",
                                f.total_label));
    // Adds just the goods and landed cost cells. The batch rows between them are left out, since
    // the landed cost cell already contains them.
    ZTRY(write_xlsx_formula(ws, row, 9, fmt::format("=J{}+J{}", x_goods, x_landed), f.total_money,
                            static_cast<double>(add_money_saturating(subtotal, landed))));
    ++row;

    const std::uint32_t vat_row = row;
    ZTRY(write_xlsx_merged_text(ws, vat_row, 0, 8, "Thuế GTGT đầu vào (TK 133):", f.total_label));
    if (n == 0 || !any_vat_rate)
        ZTRY(write_xlsx_number(ws, vat_row, 9, 0, f.total_money));
    else
        ZTRY(write_xlsx_formula(ws, vat_row, 9, fmt::format("=SUM(K{}:K{})", first, last), f.total_money,
                                static_cast<double>(vat)));

    // Goods plus VAT without the landed cost, which belongs to the inventory value above but is
    // not part of this supplier's total.
    const std::int64_t payable = add_money_saturating(subtotal, vat);
    const std::uint32_t payable_row = vat_row + 1;
    ZTRY(write_xlsx_merged_text(ws, payable_row, 0, 8, "TỔNG THANH TOÁN NCC (TK 331: Tiền hàng + VAT):",
                                f.total_label));
    ZTRY(write_xlsx_formula(ws, payable_row, 9, fmt::format("=J{}+J{}", x_goods, std::uint64_t{vat_row} + 1),
                            f.grand_money, static_cast<double>(payable)));

    // The words are spelt from the figure the supplier-total cell shows.
    ZTRY(write_xlsx_note_row(
        ws, payable_row + 1, kLastCol,
        fmt::format("Bằng chữ (TK 331): {}", amount_in_vietnamese_words(std::max<std::int64_t>(payable, 0))), f));
    // The note block returns the row where the next block may start, because its height depends on
    // the note. The signatures take that row.
    const std::uint32_t S = ZTRY(
        write_xlsx_titled_note_block(ws, payable_row + 3, kLastCol, "Ghi chú kiểm nhận đợt nhập:", note, 128, f));
    ZTRY(write_xlsx_signature_block(ws, S, kLastCol, receipt_date,
                                    xlsx_signers(goods_receipt_signers()),
                                    f));
    // The record names the header, the line rows up to but not including T, and the rows where the
    // totals, the note and the signatures begin. It is filled last because S is known only after
    // the note is written.
    XlsxDocumentPages pages{true, {}, kHeaderRow, kFirstLineRow, T, {T, payable_row + 3, S}};
    // Just the printed columns are listed; the hidden VAT column takes no room on the page.
    for (std::uint16_t c = 0; c <= kLastCol; ++c) pages.printed_widths.push_back(kColumns[c].width);
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

}  // namespace zarem::excel
