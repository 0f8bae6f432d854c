// The supplier request for quotation read back.
#include <cmath>

#include <gtest/gtest.h>

#include "export/excel/excel_supplier_rfq.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Writes the supplier quotation workbook into a scratch folder, reads it back with read_xlsx_book
// and checks the cells, styles and print setup it finds. One test feeds three awkward requests
// built by this helper, the other an empty list with blank header values. Both hold a TestClock
// while exporting, because the expected sent date 07/03/2025 is not among the arguments.
SourcingRequest request(std::int64_t id, std::string sku, std::string name, std::string unit, double qty,
                        std::string note = {}) {
    SourcingRequest r;
    r.id = id;
    r.sku = std::move(sku);
    r.item_name = std::move(name);
    r.unit = std::move(unit);
    r.requested_qty = qty;
    r.public_note = std::move(note);
    return r;
}

TEST(ExcelSupplierRfq, RequestsReadBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    // Each request probes one clean-up: blanks around a SKU, a blank unit with a negative
    // quantity, and a quantity that is not a number. They land in rows 10, 11 and 12 in this
    // order.
    const std::vector<SourcingRequest> requests = {
        request(41, " PLC-S7 ", "Bộ điều khiển PLC S7-1200", "Bộ", 2, "Kèm cáp lập trình"),
        request(42, "", "Biến tần 7.5kW", "  ", -1),
        request(43, "X", "Cảm biến", "Cái", std::nan("")),
    };
    ASSERT_TRUE(export_supplier_rfq_xlsx(test::company_with_bank(), " RFQ-2025-03 ", "Công ty Hùng Phát",
                                         "2025-03-15", requests, dir / "rfq.xlsx"));
    const auto book = read_xlsx_book(dir / "rfq.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"YeuCauChaoGiaNCC"});
    const auto& s = book.sheet("YeuCauChaoGiaNCC");
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.print_titles, "YeuCauChaoGiaNCC!$9:$9");
    EXPECT_EQ(s.pane_top_left, "A10");
    EXPECT_EQ(s.text("A5"), "YÊU CẦU CHÀO GIÁ NHÀ CUNG CẤP (RFQ)");
    // The code loses its outer blanks and the ISO deadline 2025-03-15 is turned into
    // day/month/year.
    EXPECT_EQ(s.text("A6"),
              "Mã đợt hỏi giá: RFQ-2025-03 | Kính gửi NCC: Công ty Hùng Phát | Hạn phản hồi: 15/03/2025 | "
              "Ngày gửi: 07/03/2025");
    EXPECT_EQ(s.text("G9"), "Đơn giá chào NCC (VNĐ)");
    EXPECT_NEAR(s.col_widths.at(1), 5.5, 0.8);  // stored with the writer's pixel padding
    EXPECT_NEAR(s.col_widths.at(4), 38, 0.72);

    EXPECT_EQ(s.text("B10"), "SR#41");
    EXPECT_EQ(s.text("C10"), "PLC-S7");
    EXPECT_EQ(s.text("E10"), "Bộ");
    EXPECT_EQ(s.number("F10"), 2);
    EXPECT_EQ(s.text("I10"), "Kèm cáp lập trình");
    EXPECT_EQ(s.text("E11"), "Cái");  // a blank unit
    EXPECT_EQ(s.number("F11"), 0);    // negative quantity
    EXPECT_EQ(s.number("F12"), 0);    // not a number
    // The cells the supplier fills are there, bordered and banded like the rest.
    EXPECT_TRUE(s.has("G10") && s.has("H10") && s.has("G11"));
    EXPECT_EQ(s.text("G10"), "");
    EXPECT_TRUE(book.style_of(s, "G11").bordered);
    EXPECT_EQ(book.style_of(s, "G11").fill_color, "FFF8FAFC");
    EXPECT_EQ(book.style_of(s, "G11").num_format, "#,##0");
    EXPECT_TRUE(s.height(10).has_value());

    // One empty row, then the guidance.
    EXPECT_FALSE(s.has("A13"));
    // rfind with position 0 can match only at the start, so this is a prefix test. Three requests
    // end at row 12, which puts the guidance at 14.
    EXPECT_EQ(s.text("A14").rfind("Hướng dẫn NCC: Quý đối tác vui lòng điền trực tiếp cột", 0), 0u);
    EXPECT_TRUE(s.merged("A14:I14"));
    EXPECT_EQ(*s.height(14), 24);  // 32 px
}

TEST(ExcelSupplierRfq, NoRequestsAndBlankHeaderValues) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(export_supplier_rfq_xlsx(CompanySettings{}, "  ", "", " ", {}, dir / "rfq.xlsx"));
    const auto book = read_xlsx_book(dir / "rfq.xlsx");
    const auto& s = book.sheet("YeuCauChaoGiaNCC");
    // A blank code and a blank deadline get fallback wording, while an empty supplier drops its
    // whole segment, separator included.
    EXPECT_EQ(s.text("A6"), "Mã đợt hỏi giá: RFQ-NOI-BO | Hạn phản hồi: Sớm nhất có thể | Ngày gửi: 07/03/2025");
    // The notice takes row 10 as a request would, so the guidance moves to row 12 after the same
    // one-row gap.
    EXPECT_EQ(s.text("A10"), "Không có dòng vật tư cần hỏi giá.");
    EXPECT_EQ(s.text("A12").rfind("Hướng dẫn NCC:", 0), 0u);

    // A deadline that is not a date is printed as typed.
    ASSERT_TRUE(export_supplier_rfq_xlsx(CompanySettings{}, "R", "", "cuối tháng", {}, dir / "rfq2.xlsx"));
    EXPECT_NE(read_xlsx_book(dir / "rfq2.xlsx").sheet("YeuCauChaoGiaNCC").text("A6").find("Hạn phản hồi: cuối tháng"),
              std::string::npos);
}

}  // namespace
}  // namespace zarem::excel
