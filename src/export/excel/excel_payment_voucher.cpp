/*
 * Writes one payment as a "PhieuThuChi" sheet, and both exported functions end in the same code,
 * the shorter one passing no allocations. The direction, trimmed and in lower case, picks the
 * wording, and the row H of the detail header is the anchor from which the detail line, total,
 * words and note are counted. Below the note a running row r takes over: it passes the optional
 * allocation table, the optional confirmation line and then reaches the signatures. The page
 * record is built along the way and is handed over once the last block's row is known.
 */
#include "export/excel/excel_payment_voucher.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "db/b2b_ops/payments.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/document_words.h"
#include "export/export_labels.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

// An index, not a count: the sheet has kLastCol + 1 columns, and both kColumnWidths and the
// headers list below need that many entries for the header loop.
constexpr std::uint16_t kLastCol = 5;  // F
// The widths of columns A..F, which the header rows wrap within.
constexpr double kColumnWidths[] = {6, 18, 36, 16, 20, 18};

// The wordings that change with the direction of the money. The pointers refer to string literals,
// so the struct can be copied and returned freely.
struct DirectionTexts {
    const char* title;
    const char* party;
    const char* total;
    const char* left_signer;
};

// Compares exactly, so the caller has to pass the direction trimmed and in lower case: " AP "
// becomes "ap" before it gets here.
DirectionTexts texts_for(const std::string& direction) {
    if (direction == "ap")
        return {"PHIẾU CHI TIỀN (PAYMENT VOUCHER)", "Đơn vị nhận tiền (NCC)", "TỔNG SỐ TIỀN CHI:", "NGƯỜI NHẬN TIỀN"};
    if (direction == "expense")
        return {"PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)", "Đối tượng nhận chi", "TỔNG SỐ TIỀN CHI:",
                "NGƯỜI NHẬN TIỀN"};
    if (direction == "ar_refund")
        return {"PHIẾU CHI HOÀN TIỀN KHÁCH HÀNG (REFUND VOUCHER)", "Khách hàng nhận hoàn tiền",
                "TỔNG SỐ TIỀN HOÀN TRẢ:", "NGƯỜI NHẬN TIỀN"};
    // The receipt wording is also the fallback: an empty or unknown direction prints as money
    // coming in.
    return {"PHIẾU THU TIỀN (RECEIPT VOUCHER)", "Đơn vị nộp tiền (Khách hàng)", "TỔNG SỐ TIỀN THU:", "NGƯỜI NỘP TIỀN"};
}

// The detail line reads as the PDF's: the advance wording for an advance,
// else the direction's description; the note is printed under the total.
std::string description_for(const PaymentRecord& p, const std::string& direction) {
    // An advance voucher whose direction has no advance wording does not return here; it goes on
    // to the general description below.
    if (b2b::is_advance_voucher_ref(p.ref_code))
        if (std::string advance = b2b::advance_voucher_description(direction); !advance.empty()) return advance;
    return payment_voucher_description(direction, b2b::printed_voucher_ref(p.ref_code), trim_text(p.expense_category));
}

// Does its own trimming and lower-casing, so "SO", " so " and "sales_order" give the same label. A
// type it does not know gets the general debt-document label and is not left blank.
std::string allocation_type_label(std::string_view ref_type) {
    const std::string t = ascii_lower(trim_text(ref_type));
    if (t == "so" || t == "sales_order") return "Đơn hàng bán (SO)";
    if (t == "po" || t == "purchase_order") return "Đơn mua hàng (PO)";
    return "Chứng từ công nợ";
}

}  // namespace

// Runs the full export with an empty allocation list, so the allocation table and its unallocated
// row are skipped and the rest of the layout is shared.
Status export_payment_voucher_xlsx(const CompanySettings& settings, const PaymentRecord& payment,
                                   std::string_view partner_tax_code, std::string_view partner_address,
                                   const std::filesystem::path& path, bool provisional_number) {
    return export_payment_voucher_xlsx_with_allocations(settings, payment, partner_tax_code, partner_address, {}, path,
                                                        provisional_number);
}

Status export_payment_voucher_xlsx_with_allocations(const CompanySettings& settings, const PaymentRecord& payment,
                                                    std::string_view partner_tax_code,
                                                    std::string_view partner_address,
                                                    std::span<const ExportPaymentAllocation> allocations,
                                                    const std::filesystem::path& path, bool provisional_number) {
    // Normalised once here; the voucher code, the texts and the description are all worked from
    // this form, so they cannot disagree about the direction.
    const std::string direction = ascii_lower(trim_text(payment.direction));
    const bool voided = is_voided_status(payment.status);
    const std::string voucher_code = printed_voucher_code(direction, payment.id, payment.cloud_id, provisional_number);
    // A negative amount prints as 0. The detail line, the total, the words and the unallocated
    // rest use this value and not payment.amount.
    const std::int64_t amount = std::max<std::int64_t>(payment.amount, 0);
    // The void banner takes row 9, so the table header of a voided voucher moves from 9 to 10.
    // Everything counted from H moves with it.
    const std::uint32_t H = voided ? 10 : 9;
    const DirectionTexts texts = texts_for(direction);
    const std::string method = payment_method_label(payment.method);
    const std::string ref = b2b::printed_voucher_ref(payment.ref_code);
    // A zoned time stamp is dated in local time.
    const std::string date = local_date_of_zoned_timestamp(payment.payment_date);

    // Holds pointers into the caller's span, not copies, so the span's data must stay alive during
    // the export. Filtering first matters: whether the table exists at all depends on the lines
    // left, not on the lines passed in.
    std::vector<const ExportPaymentAllocation*> shown;
    for (const auto& a : allocations)
        if (is_printed_payment_allocation(a)) shown.push_back(&a);

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("PhieuThuChi"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    // A sheet repeats one block of rows at the top of its pages. With allocations that has to be
    // the allocation header, whose row is not known yet, so the plain setup is used here and the
    // repeat is set further down.
    if (shown.empty())
        ZTRY(apply_xlsx_print_setup(ws, false, H + 1));
    else
        ZTRY(apply_xlsx_print_setup_plain(ws));
    ZTRY(write_xlsx_company_header(ws, settings, kLastCol, f, kColumnWidths));
    ZTRY(write_xlsx_title_rows(ws, kLastCol, texts.title,
                               join_nonempty_with_pipe({{"Số phiếu", voucher_code},
                                                        {"Ngày chứng từ", format_timestamp_date_vn(date)},
                                                        {"Hình thức TT", method},
                                                        {"Chứng từ tham chiếu", ref}}),
                               f));
    ZTRY(write_xlsx_head_line(ws, 6, kLastCol, fmt::format("{}: {}", texts.party, trim_text(payment.partner_name)),
                              true, kColumnWidths, f));
    // The rows for partner and references are skipped when empty, but the rows below keep their
    // place because H does not depend on them.
    if (auto partner = join_nonempty_with_pipe({{"MST", partner_tax_code}, {"Địa chỉ", partner_address}});
        !partner.empty())
        ZTRY(write_xlsx_head_line(ws, 7, kLastCol, partner, false, kColumnWidths, f));
    if (auto refs = join_nonempty_with_pipe({{"Chứng từ gốc", ref},
                                             {"Mã giao dịch / UNC", payment.bank_ref},
                                             {"Người xác nhận", payment.confirmed_by}});
        !refs.empty())
        ZTRY(write_xlsx_head_line(ws, 8, kLastCol, refs, false, kColumnWidths, f));

    if (voided) {
        // A voided voucher without a reason still gets a full banner: a blank reason switches to
        // the general wording, so no label is left with nothing after it.
        const std::string reason = trim_text(payment.void_reason);
        ZTRY(write_xlsx_void_banner(book.get(), ws, settings, 9, kLastCol,
                                    reason.empty() ? std::string("CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN")
                                                   : fmt::format("CHỨNG TỪ ĐÃ HỦY (VOID) — Lý do: {}", reason),
                                    "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN"));
    }

    constexpr const char* headers[] = {"STT", "Chứng từ tham chiếu", "Nội dung / Diễn giải", "Hình thức TT",
                                       "Mã GD ngân hàng", "Số tiền (VNĐ)"};
    ZTRY(xlsx_set_row_height_pixels(ws, H, 35));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, H, c, headers[c], f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumnWidths[c]));
    }

    const std::string description = description_for(payment, direction);
    // The height is the largest need of the four columns whose text may be long, each measured
    // against its own column width. A new text in this row has to be added to the list, or it may
    // be cut off.
    ZTRY(xlsx_set_row_height_points(
        ws, H + 1,
        std::max({xlsx_wrapped_cell_height(description, kColumnWidths[2]), xlsx_wrapped_cell_height(ref, kColumnWidths[1]),
                  xlsx_wrapped_cell_height(trim_text(payment.bank_ref), kColumnWidths[4]),
                  xlsx_wrapped_cell_height(method, kColumnWidths[3])})));
    ZTRY(write_xlsx_number(ws, H + 1, 0, 1, f.cell_center));
    ZTRY(write_xlsx_string(ws, H + 1, 1, ref, f.table_text));
    ZTRY(write_xlsx_string(ws, H + 1, 2, description, f.table_text));
    // An offset's method ("Bù trừ Credit Note (RMA)") is wider than its column: it wraps.
    ZTRY(write_xlsx_string(ws, H + 1, 3, method, f.cell_center_wrap));
    ZTRY(write_xlsx_string(ws, H + 1, 4, trimmed_or_default(payment.bank_ref, "—"), f.table_text));
    ZTRY(write_xlsx_number(ws, H + 1, 5, static_cast<double>(amount), f.money_bold));

    ZTRY(write_xlsx_merged_text(ws, H + 2, 0, 4, texts.total, f.total_label));
    // H counts from 0, so H + 2 is the Excel number of the detail line at index H + 1. With H 9
    // the formula is =SUM(F11:F11), and it stands in Excel row 12.
    ZTRY(write_xlsx_formula(ws, H + 2, 5, fmt::format("=SUM(F{0}:F{0})", H + 2), f.grand_money,
                            static_cast<double>(amount)));
    ZTRY(write_xlsx_note_row(ws, H + 3, kLastCol, fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(amount)), f));

    // The note block returns the first row after itself, since its length varies with the note.
    // From here on r is the next free row, and the later blocks move it along.
    std::uint32_t r = ZTRY(
        write_xlsx_titled_note_block(ws, H + 5, kLastCol, "Ghi chú kế toán:", b2b::printable_note(payment.note), 96, f));
    // The voucher's own line, or the allocation lines when there are any,
    // are the table the pages break in.
    XlsxDocumentPages pages{false, {std::begin(kColumnWidths), std::end(kColumnWidths)}, H, H + 1, H + 2,
                            {H + 2, H + 5, r}};
    // The allocation table becomes the table the pages break in, so the three row bounds are
    // replaced and the block list starts afresh. With r 16 and two lines the header is row 17, the
    // lines are 18 and 19, and the end is 20, the total row.
    if (!shown.empty()) {
        pages.header_row = r + 1;
        pages.first_line = r + 2;
        pages.end_line = static_cast<std::uint32_t>(r + 2 + shown.size());
        pages.block_starts = {pages.end_line};
        // A page the allocations go on to begins with their own header.
        ZTRY(xlsx_check(worksheet_repeat_rows(ws, r + 1, r + 1), "lặp dòng tiêu đề khi in"));
        ZTRY(xlsx_set_row_height_pixels(ws, r, 29));
        ZTRY(write_xlsx_merged_text(ws, r, 0, kLastCol, "BẢNG PHÂN BỔ THANH TOÁN THEO CHỨNG TỪ (SO / PO)",
                                    f.section_title));
        // Two lines of bold headings ("Số tiền phân bổ (VNĐ)") need 28 points.
        ZTRY(xlsx_set_row_height_pixels(ws, r + 1, 37));
        ZTRY(write_xlsx_string(ws, r + 1, 0, "STT", f.table_header));
        ZTRY(write_xlsx_merged_text(ws, r + 1, 1, 2, "Loại chứng từ", f.table_header));
        ZTRY(write_xlsx_merged_text(ws, r + 1, 3, 4, "Mã chứng từ (SO / PO)", f.table_header));
        ZTRY(write_xlsx_string(ws, r + 1, 5, "Số tiền phân bổ (VNĐ)", f.table_header));
        // Adds the lines in shown, which are the ones written to the sheet, so the sum matches the
        // SUM formula below the table.
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto row = static_cast<std::uint32_t>(r + 2 + i);
            const bool band = i % 2 == 1;
            sum = add_money_saturating(sum, shown[i]->amount);
            ZTRY(xlsx_set_row_height_pixels(ws, row, 28));
            ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
            ZTRY(write_xlsx_merged_text(ws, row, 1, 2, allocation_type_label(shown[i]->ref_type),
                                        band ? f.table_text_band : f.table_text));
            ZTRY(write_xlsx_merged_text(ws, row, 3, 4, trim_text(shown[i]->ref_code),
                                        band ? f.table_text_band : f.table_text));
            ZTRY(write_xlsx_number(ws, row, 5, static_cast<double>(shown[i]->amount), band ? f.money_band : f.money));
        }
        // The same row as pages.end_line: the first one after the allocation lines.
        const auto total_row = static_cast<std::uint32_t>(r + 2 + shown.size());
        ZTRY(write_xlsx_merged_text(ws, total_row, 0, 4, "TỔNG SỐ TIỀN PHÂN BỔ:", f.total_label));
        // The first line has index r + 2 and so Excel number r + 3; total_row, read as an Excel
        // number, is the last line. With r 16 and two lines this gives =SUM(F19:F20).
        ZTRY(write_xlsx_formula(ws, total_row, 5, fmt::format("=SUM(F{}:F{})", r + 3, total_row), f.total_money,
                                static_cast<double>(sum)));
        // Leaves one empty row under the total. If a rest row follows, that row takes this place
        // and r is set again below it.
        r = total_row + 2;
        // What the allocations leave of the amount stays with the partner.
        if (const std::int64_t rest = unallocated_payment_amount(amount, allocations); rest > 0) {
            const std::uint32_t rest_row = total_row + 1;
            ZTRY(write_xlsx_merged_text(ws, rest_row, 0, 4, fmt::format("{}:", kUnallocatedPaymentLabel),
                                        f.total_label));
            // Starts from the amount on the detail line and takes off the allocation total. Of
            // 10,000,000 with 7,500,000 allocated, 2,500,000 remains; with H 9 and total_row 20
            // the formula is =MAX(0,F11-F21).
            ZTRY(write_xlsx_formula(ws, rest_row, 5,
                                    fmt::format("=MAX(0,F{}-F{})", H + 2, std::uint64_t{total_row} + 1),
                                    f.total_money, static_cast<double>(rest)));
            r = rest_row + 2;
        }
    }
    // Marks what follows the table as a block of its own, be it the confirmation line or, when
    // nobody confirmed, the signatures.
    pages.block_starts.push_back(r);
    const std::string confirmed_by = trim_text(payment.confirmed_by);
    if (!confirmed_by.empty()) {
        ZTRY(write_xlsx_merged_text(ws, r, 0, kLastCol, fmt::format("Xác nhận kế toán: {}", confirmed_by), f.plain));
        // One row for the text and one empty row before the signatures. Without a confirmation r
        // stays put and the signatures move up into this place.
        r += 2;
    }
    // The accountant's entry passes confirmed_by even when it is empty, while the other two
    // signers pass no value.
    ZTRY(write_xlsx_signature_block(ws, r, kLastCol, date,
                                    {{texts.left_signer, "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"KẾ TOÁN THANH TOÁN", "(Ký, ghi rõ họ tên)", confirmed_by},
                                     {"THỦ QUỸ / QUẢN LÝ", "(Ký, đóng dấu)", std::nullopt}},
                                    f, kColumnWidths));
    // If there was no confirmation line, r has not moved and the same row is listed a second time.
    pages.block_starts.push_back(r);
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

}  // namespace zarem::excel
