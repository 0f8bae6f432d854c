// The stock card / movement journal workbook read back, with and without
// the cost columns, and the time texts of its movements.
#include <gtest/gtest.h>

#include "export/excel/excel_stock_ledger.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Builds a movement from the fields the tests vary and fixes the rest. The reference code is
// padded with spaces on purpose: the journal has to show it trimmed.
db::InventoryMovement movement(std::string sku, std::string name, MovementKind kind, double qty, double after,
                               std::int64_t cost, std::string created_at) {
    db::InventoryMovement m;
    m.sku = std::move(sku);
    m.item_name = std::move(name);
    m.movement_type = kind;
    m.qty_delta = qty;
    m.stock_after = after;
    m.unit_cost = cost;
    m.created_at = std::move(created_at);
    m.reference_code = " DN-20240506-001 ";
    m.actor_email = "kho@zarem.vn";
    m.note = "Xuất giao phiếu DN-20240506-001";
    return m;
}

TEST(ExcelStockLedger, TimeTexts) {
    test::TestClock clock;  // UTC+7
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The first two stamps carry a zone and move by seven hours: 07:08 becomes 14:08, and 20:00
    // becomes 03:00 on the next day. Fractions of a second are dropped, a stamp without a time
    // shows the date alone, and text that is no valid date, such as month 13, comes back
    // unchanged.
    const Case cases[] = {
        {"2024-05-06T07:08:09.123Z", "06/05/2024 14:08:09"},  // a zoned stamp in local time
        {"2024-05-06T20:00:00+00:00", "07/05/2024 03:00:00"},
        {"2024-05-06 07:08:09", "06/05/2024 07:08:09"},       // local stamps as written
        {"2024-05-06T07:08:09.5", "06/05/2024 07:08:09"},
        {" 2024-05-06 ", "06/05/2024"},
        {"2024-05-06 T ", "06/05/2024"},
        {"2024-13-06 07:08", "2024-13-06 07:08"},
        {"không rõ", "không rõ"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stock_ledger_time_text(c.stored), c.shown) << c.stored;
}

TEST(ExcelStockLedger, WithCostsReadsBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    // The second row holds the awkward input: a padded SKU, a fractional quantity, a negative cost
    // and a UTC stamp that has to show as 09:00 local time.
    const std::vector<db::InventoryMovement> moves = {
        movement("VAN-10", "Van điện từ", MovementKind::DeliveryOut, -3, 7, 1250000, "2025-03-06 09:15:00"),
        movement(" CB-8 ", "Cảm biến", MovementKind::PoReceipt, 2.5, 4.5, -100, "2025-03-06T02:00:00Z"),
    };
    ASSERT_TRUE(export_stock_ledger_xlsx(test::company_with_bank(), moves, true, "Thẻ kho VAN-10", dir / "kho.xlsx"));
    const auto book = read_xlsx_book(dir / "kho.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"TheKhoXuatNhapTon"});
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    EXPECT_EQ(s.orientation, "landscape");
    // The column headers sit in row 9 and the data starts in row 10, so the pane freezes above A10
    // and row 9 repeats on each printed page.
    EXPECT_EQ(s.pane_top_left, "A10");
    EXPECT_EQ(s.print_titles, "TheKhoXuatNhapTon!$9:$9");
    EXPECT_EQ(s.text("A5"), "SỔ CHI TIẾT / NHẬT KÝ XUẤT - NHẬP - TỒN KHO");
    EXPECT_EQ(s.text("A6"), "Phạm vi: Thẻ kho VAN-10 | Ngày xuất: 07/03/2025 | Số bút toán: 2");
    EXPECT_TRUE(s.merged("A1:L1"));
    EXPECT_FALSE(s.has("A7"));
    EXPECT_EQ(*s.height(9), 27.75);  // 37 px

    const char* headers[] = {"STT",      "Thời gian", "Mã SKU",            "Tên vật tư / Hàng hóa",
                             "Loại biến động", "SL (+/-)", "Tồn sau", "Đơn giá vốn (VNĐ)",
                             "Giá trị (VNĐ)", "Chứng từ", "Người thao tác", "Ghi chú"};
    const double widths[] = {6, 18, 22, 28, 18, 11, 11, 16, 18, 18, 20, 26};
    for (int c = 0; c < 12; ++c) {
        // Column letters are built from c, so 0 gives "A9" and 11 gives "L9". Widths are keyed
        // from 1, hence c + 1 below, and are compared with some leeway instead of exactly.
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + "9";
        EXPECT_EQ(s.text(ref), headers[c]) << ref;
        EXPECT_NEAR(s.col_widths.at(static_cast<std::uint32_t>(c + 1)), widths[c], 0.72) << ref;
    }

    EXPECT_EQ(s.number("A10"), 1);
    EXPECT_EQ(s.text("B10"), "06/03/2025 09:15:00");
    EXPECT_EQ(s.text("B11"), "06/03/2025 09:00:00");
    EXPECT_EQ(s.text("C11"), "CB-8");
    EXPECT_EQ(s.text("E10"), "Xuất giao DN");
    EXPECT_EQ(s.text("E11"), "Nhập theo PO");
    EXPECT_EQ(s.number("F10"), -3);
    EXPECT_EQ(s.number("G11"), 4.5);
    EXPECT_EQ(s.number("H11"), 0);  // a negative cost shows 0
    EXPECT_EQ(s.formula("I10"), "=ROUND(F10*H10,0)");
    // The result saved beside the formula has to agree with it: -3 * 1250000 = -3750000. Row 11
    // gives 2.5 * 0 = 0, because its cost was raised to 0.
    EXPECT_EQ(s.number("I10"), -3750000);
    EXPECT_EQ(s.number("I11"), 0);
    EXPECT_EQ(s.text("J10"), "DN-20240506-001");
    EXPECT_EQ(s.text("K10"), "kho@zarem.vn");
    EXPECT_TRUE(s.height(10).has_value());  // always set

    EXPECT_EQ(s.text("A12"), "TỔNG BIẾN ĐỘNG:");
    EXPECT_TRUE(s.merged("A12:E12"));
    EXPECT_EQ(s.formula("F12"), "=SUM(F10:F11)");
    // -3 + 2.5, again the saved result and not one calculated by the reader.
    EXPECT_EQ(s.number("F12"), -0.5);
    EXPECT_EQ(s.formula("I12"), "=SUM(I10:I11)");
    // Total cells without a figure must still exist to carry the fill. has() is checked as well
    // because style_of falls back to the first style for an absent cell.
    for (const char* ref : {"G12", "H12", "J12", "K12", "L12"}) {
        EXPECT_TRUE(s.has(ref)) << ref;
        EXPECT_EQ(book.style_of(s, ref).fill_color, "FFF1F5F9") << ref;
    }
    EXPECT_EQ(s.text("A14"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A15"), "THỦ KHO");
    EXPECT_EQ(s.text("E15"), "KẾ TOÁN KHO");
    EXPECT_EQ(s.text("I16"), "(Ký, duyệt)");
}

TEST(ExcelStockLedger, WithoutCostsHasTenColumns) {
    test::TestClock clock;
    test::ScratchDir dir;
    // The movement has a cost of 999 although costs are switched off, so the export has something
    // to leave out.
    const std::vector<db::InventoryMovement> moves = {
        movement("A", "Hàng A", MovementKind::In, 5, 5, 999, "2025-03-01")};
    ASSERT_TRUE(export_stock_ledger_xlsx(CompanySettings{}, moves, false, "", dir / "kho.xlsx"));
    const auto book = read_xlsx_book(dir / "kho.xlsx");
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    // An empty scope text drops the "Phạm vi" part together with its separator; compare A6 in the
    // test with costs.
    EXPECT_EQ(s.text("A6"), "Ngày xuất: 07/03/2025 | Số bút toán: 1");
    EXPECT_EQ(s.text("H9"), "Chứng từ");
    EXPECT_EQ(s.text("J9"), "Ghi chú");
    EXPECT_FALSE(s.has("K9"));
    EXPECT_NEAR(s.col_widths.at(4), 30, 0.72);
    for (const auto& [ref, cell] : s.cells) EXPECT_EQ(cell.formula.find("I"), std::string::npos) << ref;
    EXPECT_EQ(s.formula("F11"), "=SUM(F10:F10)");
    for (const char* ref : {"G11", "H11", "I11", "J11"}) EXPECT_EQ(s.text(ref), "") << ref;
    EXPECT_TRUE(s.merged("A1:J1"));
}

TEST(ExcelStockLedger, NoMovements) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(export_stock_ledger_xlsx(CompanySettings{}, {}, true, "Tháng 3", dir / "kho.xlsx"));
    const auto book = read_xlsx_book(dir / "kho.xlsx");
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    EXPECT_EQ(s.text("A10"), "Không có biến động tồn kho trong phạm vi đã chọn.");
    // The message takes the place of the data in row 10 and spans all twelve columns, which puts
    // the totals in row 11.
    EXPECT_TRUE(s.merged("A10:L10"));
    EXPECT_EQ(s.text("A11"), "TỔNG BIẾN ĐỘNG:");
    // With no data rows there is no range to sum, so the total is a plain 0 without a formula.
    EXPECT_EQ(s.formula("F11"), "");
    EXPECT_EQ(s.number("F11"), 0);
    EXPECT_EQ(s.number("I11"), 0);
    EXPECT_EQ(s.text("A13"), "Ngày 07 tháng 03 năm 2025");  // signatures from row 12 (zero-based)
}

}  // namespace
}  // namespace zarem::excel
