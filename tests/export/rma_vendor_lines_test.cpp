// A vendor voucher (a return to the supplier, or a claim the vendor offset
// against payables) is read by the supplier: every line it prints must add
// up to the total it claims, in the PDF's data and in the workbook alike,
// whatever the customer was refunded for the same goods.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "export/excel/excel_rma_voucher.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
using namespace test::stock_samples;

// "1.234.567 đ" → 1234567; none for "—" and other texts.
std::optional<std::int64_t> dong_amount(std::string s) {
    const std::string unit = " đ";
    if (!s.ends_with(unit)) return std::nullopt;
    std::string digits;
    for (char c : s.substr(0, s.size() - unit.size())) {
        if (c == '.') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digits += c;
    }
    return digits.empty() ? std::nullopt : std::optional<std::int64_t>(std::stoll(digits));
}

TEST(RmaVendorVoucher, EveryLineAddsUpToTheClaimedTotal) {
    struct Case {
        const char* name;
        const char* type;
        const char* outcome;
        std::int64_t credit_note, vendor_credit;
        std::vector<RmaTicketItem> items;
    };
    const Case cases[] = {
        // The customer was refunded 5.335.000 a unit; the supplier owes 6.500.000.
        {"RTV, vendor amount below the refunds", "rtv", "", 0, 6'500'000,
         {rma_item("CAM-01", 2, "defective", 5'335'000, "S1, S2")}},
        {"RTV, two rows sharing the amount", "rtv", "", 0, 1'000'001,
         {rma_item("CAM-01", 3, "defective", 200'000, ""), rma_item("CAM-02", 1, "good", 100'000, "")}},
        {"RTV, rows without a refund price", "rtv", "", 4'000'000, 0,
         {rma_item("CAM-01", 1, "defective", 0, ""), rma_item("CAM-02", 2, "defective", 0, "")}},
        {"claim offset against payables", "warranty_repair", "vendor_ap_credit", 0, 2'750'000,
         {rma_item("BOM-01", 1, "defective", 3'100'000, "SN-9")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rma_sources(c.type, c.items);
        s.ticket.closure_outcome = c.outcome;
        s.ticket.credit_note_amount = c.credit_note;
        s.ticket.vendor_ap_credit_amount = c.vendor_credit;
        const RmaVoucherDocument doc = build_rma_voucher_document(s, true);
        ASSERT_TRUE(doc.vendor_voucher());
        const std::int64_t total = doc.voucher_amount;
        ASSERT_GE(total, 1);

        // PDF data: the lines' values and the total printed under them.
        const auto p = pdf::build_rma_voucher_payload(doc, "");
        std::int64_t lines = 0;
        for (const auto& it : p.items) {
            EXPECT_EQ(it.unit_refund_display, "—") << it.sku << ": a customer's refund price on the vendor copy";
            lines += dong_amount(it.credit_note_display).value_or(0);
        }
        EXPECT_EQ(lines, total) << "PDF lines against " << p.credit_note_amount_fmt;
        EXPECT_EQ(p.credit_note_amount_fmt, format_thousands_dot(total));

        // Workbook: the line values (column G) and the total row under them.
        test::ScratchDir dir;
        ASSERT_TRUE(excel::write_rma_voucher_xlsx(doc, dir / "rma.xlsx"));
        const auto book = test::read_xlsx_book(dir / "rma.xlsx");
        const auto& sheet = book.sheet("PhieuRMA");
        double sheet_lines = 0;
        std::uint32_t r = 11;
        for (std::size_t i = 0; i < c.items.size(); ++i, ++r) {
            sheet_lines += sheet.number("G" + std::to_string(r));
            EXPECT_NE(sheet.text("F" + std::to_string(r)), std::to_string(c.items[i].unit_refund_price))
                << "row " << r << " prints the customer's refund price";
        }
        EXPECT_EQ(sheet.text("A" + std::to_string(r)), doc.xlsx_credit_summary);
        EXPECT_DOUBLE_EQ(sheet.number("G" + std::to_string(r)), static_cast<double>(total));
        EXPECT_DOUBLE_EQ(sheet_lines, static_cast<double>(total)) << "workbook lines against their total";
        EXPECT_EQ(sheet.formula("G" + std::to_string(r)), "=SUM(G11:G" + std::to_string(r - 1) + ")");
    }
}

}  // namespace
}  // namespace zarem
