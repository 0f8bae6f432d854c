// Export labels, document dates and the receivable rules (delivered value,
// aging buckets) shared by the PDF documents and the workbooks.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_labels.h"
#include "export/receivable_rules.h"
#include "support/test_support.h"

namespace zarem {
namespace {

// Pins the shared text and money rules with tables of inputs and exact results, each run through
// one loop that prints the failing input. The first group covers calendar days, the date formats,
// the labels for stored codes, the output folder and the font default. The second builds sales
// orders with the order helper and checks how much of an order counts as delivered, then how an
// outstanding balance is spread over three age ranges. That spreading rests on the delivered value
// less what was paid, so a change to the first rule also shows in the second.
TEST(ExportLabels, DaysInMonth) {
    struct Case { unsigned y, m, days; };
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 is one. Months 0 and 13 give 0
    // days, so no day can pass as valid in them.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2025, 4, 30},
                          {2025, 12, 31}, {2025, 0, 0}, {2025, 13, 0}};
    for (const auto& c : cases) EXPECT_EQ(days_in_month(c.y, c.m), c.days) << c.y << "-" << c.m;
}

TEST(ExportLabels, DateTexts) {
    // One input goes through three formatters that differ in what they accept after the date: iso
    // takes a bare date, timestamp also a date followed by a time, and leading looks just at the
    // start of the text.
    struct Case { const char* input; const char* iso; const char* timestamp; const char* leading; };
    // "2024-05-01 08:30" shows the first step between them: iso leaves it alone and the other two
    // print 01/05/2024. With "X08" behind the date, leading alone still converts. Text that is no
    // real date comes back exactly as given, outer blanks included, as " 2024-02-30 " shows.
    const Case cases[] = {
        {"2024-02-29", "29/02/2024", "29/02/2024", "29/02/2024"},
        {"2023-02-29", "2023-02-29", "2023-02-29", "2023-02-29"},
        {"2024-13-01", "2024-13-01", "2024-13-01", "2024-13-01"},
        {"0000-01-01", "0000-01-01", "0000-01-01", "0000-01-01"},
        {"1900-02-29", "1900-02-29", "1900-02-29", "1900-02-29"},
        {"2000-02-29", "29/02/2000", "29/02/2000", "29/02/2000"},
        {"  2024-05-01 ", "01/05/2024", "01/05/2024", "01/05/2024"},
        {" 2024-02-30 ", " 2024-02-30 ", " 2024-02-30 ", " 2024-02-30 "},
        {"2024-05-01 08:30", "2024-05-01 08:30", "01/05/2024", "01/05/2024"},
        {"2024-05-01X08", "2024-05-01X08", "2024-05-01X08", "01/05/2024"},
        {"07/03/2025", "07/03/2025", "07/03/2025", "07/03/2025"},
        {"2024-5-1", "2024-5-1", "2024-5-1", "2024-5-1"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_iso_date_vn(c.input), c.iso) << "iso of [" << c.input << "]";
        EXPECT_EQ(format_timestamp_date_vn(c.input), c.timestamp) << "timestamp of [" << c.input << "]";
        EXPECT_EQ(format_leading_date_vn(c.input), c.leading) << "leading of [" << c.input << "]";
    }
}

TEST(ExportLabels, ZonedTimestampsAreDatedInLocalTime) {
    // The second argument sets local time seven hours ahead of UTC; without it the results would
    // depend on the machine's time zone.
    test::TestClock clock("2025-03-07 10:00:00", std::chrono::hours(7));
    // 10:22 UTC is 17:22 local time, still the same day.
    EXPECT_EQ(format_leading_date_vn("2025-03-07T10:22:00Z"), "07/03/2025");
    // 17:30 UTC is already the next morning in Vietnam.
    EXPECT_EQ(format_leading_date_vn("2025-03-06T17:30:00Z"), "07/03/2025");
    // The offset is part of the input: 23:30 at +07:00 is already local time, so the day stays the
    // 6th.
    EXPECT_EQ(format_leading_date_vn("2025-03-06T23:30:00+07:00"), "06/03/2025");
    EXPECT_EQ(local_date_of_zoned_timestamp(" 2025-03-06T17:30:00Z "), "2025-03-07");
    // Without a zone there is nothing to convert, and the text comes back whole, time included.
    EXPECT_EQ(local_date_of_zoned_timestamp("2025-03-06 17:30:00"), "2025-03-06 17:30:00");
}

TEST(ExportLabels, SignatureDateLine) {
    const std::string blank = "Ngày ..... tháng ..... năm .........";
    struct Case { const char* input; std::string line; };
    // Both date orders are read, but a time is accepted just behind the year-first form:
    // "01/05/2024 08:30" gives the blank line. So does an impossible day such as 31/02, which
    // leaves dots to be filled in by hand and prints no wrong date.
    const Case cases[] = {
        {"2024-05-01", "Ngày 01 tháng 05 năm 2024"},
        {"01/05/2024", "Ngày 01 tháng 05 năm 2024"},
        {"2024-05-01T08:30:00Z", "Ngày 01 tháng 05 năm 2024"},
        {" 2024-05-01 08:30 ", "Ngày 01 tháng 05 năm 2024"},
        {"01/05/2024 08:30", blank},
        {"31/02/2024", blank},
        {"", blank},
        {"hôm nay", blank},
    };
    for (const auto& c : cases) EXPECT_EQ(format_signature_date_line(c.input), c.line) << "[" << c.input << "]";
}

TEST(ExportLabels, CodeLabels) {
    // The label functions are held as plain pointers, so a function added to the table must have
    // this same signature.
    struct Case { std::string (*fn)(std::string_view); const char* code; const char* label; };
    // Codes are matched without regard to outer blanks and case, and "TIỀN MẶT" needs lowercasing
    // that knows Vietnamese letters. An empty code and an unknown one are different things: an
    // empty payment method means "Chuyển khoản", an unknown one "Khác". An unknown RMA status
    // reads "Đang xử lý", and a sales order status such as "draft" falls back to "Đang mở".
    const Case cases[] = {
        {payment_method_label, "  Tiền Mặt ", "Tiền mặt"},
        {payment_method_label, "TIỀN MẶT", "Tiền mặt"},
        {payment_method_label, "", "Chuyển khoản"},
        {payment_method_label, "Chuyển Khoản", "Chuyển khoản"},
        {payment_method_label, "POS", "Thẻ ngân hàng"},
        {payment_method_label, "bu_tru", "Bù trừ công nợ"},
        {payment_method_label, "cn_offset", "Bù trừ Credit Note (RMA)"},
        {payment_method_label, "momo", "Khác"},
        {rma_status_label, "", "Đã tiếp nhận"},
        {rma_status_label, " Repairing", "Đang kiểm tra / Sửa chữa"},
        {rma_status_label, "sent_vendor", "Đã gửi NCC/Hãng"},
        {rma_status_label, "RESOLVED", "Đã hoàn tất"},
        {rma_status_label, "cancelled", "Đã hủy"},
        {rma_status_label, "on_hold", "Đang xử lý"},
        {rma_kind_label, "hot_swap", "Đổi nóng bảo hành (0đ)"},
        {rma_kind_label, "RTV", "Trả hàng Nhà cung cấp (RTV)"},
        {rma_kind_label, "x", "Khác"},
        {so_status_label_for_export, "Partially_Delivered", "Giao 1 phần"},
        {so_status_label_for_export, "pending_deposit", "Đang mở"},
        {so_status_label_for_pdf, " completed ", "Hoàn tất"},
        {so_status_label_for_pdf, "draft", "Đang mở"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.code), c.label) << "[" << c.code << "]";
}

TEST(ExportLabels, EnsureParentDirCreatesMissingFolders) {
    test::TempDataDir dir;
    const auto out = dir.root() / "a" / "b" / "x.pdf";
    ASSERT_TRUE(ensure_parent_dir_exists(out));
    EXPECT_TRUE(std::filesystem::is_directory(dir.root() / "a" / "b"));
    // A bare file name has no parent path, so there is nothing to create and the call succeeds.
    EXPECT_TRUE(ensure_parent_dir_exists("x.pdf"));
    // A file standing where the folder should be is the OS error.
    const auto blocked = dir.root() / "a" / "b" / "x.pdf" / "y.pdf";
    std::filesystem::create_directories(dir.root() / "a" / "b");
    { std::FILE* f = std::fopen(out.c_str(), "w"); std::fclose(f); }
    // The parent of y.pdf is the x.pdf just written as a file, so the folder cannot be made and
    // the message must say so.
    auto r = ensure_parent_dir_exists(blocked);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Không tạo được thư mục"), std::string::npos);
}

TEST(ExportLabels, FontFallsBackToSegoeUi) {
    // A name of blanks counts as none; a real name is trimmed.
    EXPECT_EQ(pdf_font_family_or_default("  "), "Segoe UI");
    EXPECT_EQ(pdf_font_family_or_default(" Roboto "), "Roboto");
}

// Builds an order from the few fields the receivable rules are tested with. The two quantities
// stand next to each other as ordered, then delivered; swapping them compiles but changes the
// value.
SalesOrder order(std::string status, std::int64_t total, double ordered, double delivered,
                 std::string created = "", std::int64_t paid = 0) {
    SalesOrder o;
    o.status = std::move(status);
    o.total_amount = total;
    o.tot_ord = ordered;
    o.tot_del = delivered;
    o.created_at = std::move(created);
    o.paid_amount = paid;
    return o;
}

TEST(ReceivableRules, DeliveredValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; SalesOrder o; std::int64_t value; };
    // The value is the total times the delivered share, rounded to whole đồng: 1001 x 5 / 10 =
    // 500,5 gives 501. With no ordered quantity there is no share, so the status decides:
    // delivered and completed count in full, confirmed and reserved count 0. The largest total
    // halved gives 4611686018427387904, which a plain integer product of total and quantity could
    // not reach without overflow.
    const Case cases[] = {
        {"cancelled counts nothing", order(" CANCELLED ", 1000, 10, 10), 0},
        {"half delivered", order("partially_delivered", 1001, 10, 5), 501},
        {"nothing delivered", order("confirmed", 1000, 5, 0), 0},
        {"fully delivered", order("delivered", 1000, 3, 3), 1000},
        {"over-delivered is capped", order("delivered", 1000, 3, 4), 1000},
        {"within 1e-6 of the whole", order("delivered", 999, 3, 2.9999999), 999},
        {"negative total is 0", order("delivered", -50, 3, 3), 0},
        {"NaN delivered is 0", order("delivered", 1000, 3, nan), 0},
        {"no quantities, confirmed", order("confirmed", 1000, 0, 0), 0},
        {"no quantities, reserved", order("Reserved", 1000, 0, 0), 0},
        {"no quantities, delivered", order("delivered", 1000, 0, 0), 1000},
        {"no quantities, completed", order("completed", 1000, nan, 0), 1000},
        {"huge total stays in range", order("partially_delivered", std::numeric_limits<std::int64_t>::max(), 2, 1),
         4611686018427387904},
    };
    for (const auto& c : cases) EXPECT_EQ(sales_order_delivered_value(c.o), c.value) << c.name;
}

TEST(ReceivableRules, AgingBuckets) {
    using B = ArAgingBuckets;
    // Buckets left at 0 mean that nothing was computed beforehand, which is what sends the
    // function to the orders.
    auto summary = [](std::int64_t balance, std::int64_t b0 = 0, std::int64_t b1 = 0, std::int64_t b2 = 0) {
        ExportCreditSummary s;
        s.outstanding_ar = balance;
        s.bucket_0_30 = b0;
        s.bucket_31_60 = b1;
        s.bucket_over_60 = b2;
        return s;
    };
    // An order's open amount is its delivered value less what was paid: 10.000 - 4.000 = 6.000 for
    // the first, and half of 8.000 for the third. The ages in the notes hold for 30 days of terms
    // and the statement date 2025-03-07.
    const std::vector<SalesOrder> orders = {
        order("delivered", 10'000, 1, 1, "2025-01-05 09:00:00", 4'000),  // due 02-04, 31 days: 6.000
        order("delivered", 5'000, 1, 1, "2024-12-01"),                   // due 12-31, 66 days: 5.000
        order("partially_delivered", 8'000, 2, 1, "2025-03-01"),         // due 03-31, -24 days: 4.000
        order("Cancelled", 9'000, 1, 1, "2024-01-01"),                   // never counts
        order("delivered", 3'000, 1, 1, "2025-01-01", 3'000),            // fully paid: skipped
    };
    struct Case { const char* name; ExportCreditSummary s; std::vector<SalesOrder> orders; std::int32_t terms;
                  std::string date; B expected; };
    // The open amounts add up to 15.000. A balance of 7.000 is filled from the oldest, 5.000 and
    // then 2.000; one of 20.000 puts the extra 5.000 into 0-30, so 4.000 becomes 9.000. With terms
    // of 0 the first order is 61 days old and joins the oldest bucket: 6.000 + 5.000 = 11.000.
    // Amounts computed beforehand are taken over with negatives set to 0, and a date in another
    // format leaves the whole balance in 0-30.
    const Case cases[] = {
        {"no balance", summary(0), orders, 30, "2025-03-07", {0, 0, 0}},
        {"precomputed amounts win", summary(100, -5, 30, 70), orders, 30, "2025-03-07", {0, 30, 70}},
        {"aged from due dates", summary(15'000), orders, 30, "2025-03-07", {4'000, 6'000, 5'000}},
        {"fitted to a smaller balance, oldest first", summary(7'000), orders, 30, "2025-03-07", {0, 2'000, 5'000}},
        {"fitted to a larger balance", summary(20'000), orders, 30, "2025-03-07", {9'000, 6'000, 5'000}},
        {"negative terms count as 0", summary(15'000), orders, -10, "2025-03-07", {4'000, 0, 11'000}},
        {"no usable statement date", summary(15'000), orders, 30, "07/03/2025", {15'000, 0, 0}},
        {"nothing open: all in 0-30", summary(900), {orders[4]}, 30, "2025-03-07", {900, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compute_ar_aging_buckets(c.s, c.orders, c.terms, c.date), c.expected) << c.name;
}

}  // namespace
}  // namespace zarem
