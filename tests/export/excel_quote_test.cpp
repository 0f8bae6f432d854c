// The quotation workbook read back: layout, exact formulas, the figures the
// formulas compute, and the amount in words agreeing with "TỔNG CỘNG".
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/catalog.h"
#include "export/excel/excel_quote.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "models/money.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

QuoteItem line(std::string sku, std::string name, double qty, std::int64_t price, std::int32_t vat) {
    QuoteItem item;
    item.sku = std::move(sku);
    item.item_name = std::move(name);
    item.unit = "Cái";
    item.quantity = qty;
    item.unit_price = price;
    item.vat_percent = vat;
    return item;
}

// Lines at 10 %, 8 % and 0 % with a 7 % discount: spreading the discount
// line by line and rounding VAT per line gives one đồng more than the
// sheet, which rounds the VAT once per rate.
QuoteBundle mixed_vat_quote() {
    QuoteBundle b;
    b.quote.quote_code = "BG-20250307-001";
    b.quote.issue_date = "2025-03-07";
    b.quote.valid_until = "2025-03-22";
    b.quote.discount_is_amount = false;
    b.quote.discount_value = 7;
    b.quote.column_config = {{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", false}};
    b.quote.image_mode = QuoteImageMode::None;
    b.quote.notes = "  Giao hàng trong 7 ngày làm việc.  ";
    b.quote.terms = "Thanh toán 100% trước khi giao.";
    b.quote.sender_name = "Trần Thị Mai";
    b.quote.sender_phone = "0909 111 222";
    b.quote.sender_email = "mai@zarem.vn";
    b.items = {line("BOM-01", "Máy bơm ly tâm 2HP", 1, 1000005, 10), line("BOM-02", "Máy bơm chìm", 1, 1000005, 10),
               line("TU-01", "Tủ điều khiển", 1, 1000005, 10), line("ONG-90", "Ống nhựa D90", 2, 333335, 8),
               line("CONG", "=Công lắp đặt", 1, 15, 0)};
    b.items[0].custom_fields["brand"] = "Ebara";
    b.items[0].note = "Bảo hành 12 tháng";
    Customer c;
    c.name = "Nguyễn Văn An";
    c.company_name = "Công ty CP Minh Long";
    c.tax_code = "0101234567";
    c.phone = "024 3333 4444";
    c.address = "Hà Nội";
    b.customer = c;
    return b;
}

TEST(ExcelQuote, MixedVatDiscountedQuotationWordsAgreeWithTheTotalFormula) {
    test::ScratchDir dir;
    const auto path = dir / "bao_gia.xlsx";
    const QuoteBundle bundle = mixed_vat_quote();
    ASSERT_TRUE(export_quote_xlsx_with_media(test::company_with_bank(), bundle, nullptr, path));
    const auto book = read_xlsx_book(path);
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"RovUda"});
    const auto& s = book.sheet("RovUda");

    // Print setup: portrait with one exported custom column, header row 10 repeated.
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.print_titles, "RovUda!$10:$10");
    EXPECT_EQ(s.pane_top_left, "A11");
    EXPECT_EQ(s.odd_footer, "&CTrang &P / &N");

    EXPECT_EQ(s.text("A5"), "BẢNG BÁO GIÁ");
    EXPECT_EQ(s.text("A6"), "Số: BG-20250307-001.1 | Ngày lập: 07/03/2025 | Hiệu lực đến: 22/03/2025");
    EXPECT_EQ(s.text("A7"), "Kính gửi: Công ty CP Minh Long - Nguyễn Văn An");
    EXPECT_EQ(s.text("A8"), "MST: 0101234567 | ĐT: 024 3333 4444 | Đ/C: Hà Nội");
    EXPECT_EQ(s.text("A9"), "Người gửi: Trần Thị Mai | ĐT: 0909 111 222 | Email: mai@zarem.vn");
    EXPECT_TRUE(s.merged("A7:J7"));

    const std::vector<std::pair<std::string, double>> header = {
        {"STT", 6},      {"Mã SKU", 22},  {"Tên hàng hóa / Dịch vụ", 36}, {"ĐVT", 10}, {"Hãng SX", 16},
        {"Số lượng", 12}, {"Đơn giá", 16}, {"Thành tiền", 18},             {"VAT (%)", 9}, {"Ghi chú", 22}};
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + "10";
        EXPECT_EQ(s.text(ref), header[c].first) << ref;
        EXPECT_NEAR(s.col_widths.at(static_cast<std::uint32_t>(c + 1)), header[c].second, 0.72) << ref;
    }
    EXPECT_EQ(*s.height(10), 24);  // 32 px

    // Lines: numbers as numbers, texts as texts, the line total as a formula.
    EXPECT_EQ(s.number("A11"), 1);
    EXPECT_EQ(s.text("E11"), "Ebara");
    EXPECT_EQ(s.text("J11"), "Bảo hành 12 tháng");
    EXPECT_EQ(s.number("F14"), 2);
    EXPECT_EQ(s.number("G14"), 333335);
    EXPECT_EQ(s.number("I14"), 8);
    EXPECT_EQ(s.formula("H11"), "=ROUND(F11*G11,0)");
    EXPECT_EQ(s.formula("H15"), "=ROUND(F15*G15,0)");
    EXPECT_EQ(s.text("C15"), "=Công lắp đặt");
    EXPECT_EQ(s.formula("C15"), "");
    EXPECT_EQ(s.text("E12"), "");  // no value for that column: an empty (bordered) cell

    // Totals.
    EXPECT_EQ(s.text("A16"), "Tạm tính:");
    EXPECT_TRUE(s.merged("A16:G16"));
    EXPECT_EQ(s.formula("H16"), "=SUM(H11:H15)");
    EXPECT_EQ(s.text("A17"), "Chiết khấu (7%):");
    // The percent stands in the rate column of its row; the discount is a formula of it.
    EXPECT_EQ(s.number("I17"), 7);
    // One row, one figure: the rate never beyond the subtotal, shown taken off.
    EXPECT_EQ(s.formula("H17"), "=MIN(ROUND(H16*I17/100,0),H16)");
    EXPECT_EQ(book.style_of(s, "H17").num_format, "\\-#,##0;#,##0;0");
    // One VAT row per rate, as the PDF lists them: the rate in the rate
    // column, the VAT of the lines at that rate, each on its share of the
    // discount (the way the stored quotation and its PDF round).
    for (const auto& [row, rate] : std::vector<std::pair<std::string, double>>{{"18", 0}, {"19", 8}, {"20", 10}}) {
        EXPECT_EQ(s.text("A" + row), "Thuế VAT:") << row;
        EXPECT_EQ(s.number("I" + row), rate) << row;
        EXPECT_EQ(s.formula("H" + row), "=SUMIF(I$11:I$15,I" + row + ",L$11:L$15)") << row;
    }
    EXPECT_EQ(s.text("K10"), "CK phân bổ");
    EXPECT_EQ(s.text("L10"), "Tiền thuế");
    EXPECT_EQ(s.text("M10"), "CK phần dư");
    EXPECT_EQ(s.formula("L11"), "=ROUND(MAX(0,H11-K11)*I11/100,0)");
    // The share of the discount is a formula of the line values and of the
    // discount applied, never a number fixed when the file was written.
    EXPECT_EQ(s.formula("K11").rfind("=IF(SUMIF(H$11:H$15,\">0\")=0,0,", 0), 0u) << s.formula("K11");
    EXPECT_NE(s.formula("K11").find("$H$17"), std::string::npos) << s.formula("K11");
    EXPECT_NE(s.formula("M11").find("$H$17"), std::string::npos) << s.formula("M11");
    EXPECT_EQ(s.text("A21"), "TỔNG CỘNG:");
    EXPECT_EQ(s.formula("H21"), "=MAX(0,H16-H17)+SUM(H18:H20)");

    // The figures, worked out here the way a spreadsheet evaluates the formulas.
    double subtotal = 0, shares = 0, vat = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string r = std::to_string(11 + i);
        const double line_total = std::round(s.number("F" + r) * s.number("G" + r));
        EXPECT_EQ(s.number("H" + r), line_total) << r;
        subtotal += line_total;
        shares += s.number("K" + r);
        const double line_vat = std::round(std::max(0.0, line_total - s.number("K" + r)) * s.number("I" + r) / 100);
        EXPECT_EQ(s.number("L" + r), line_vat) << r;
        vat += line_vat;
    }
    const double discount = std::min(std::round(subtotal * 7 / 100), subtotal);
    EXPECT_EQ(shares, discount) << "the shares add up to the discount";
    const double net = std::max(0.0, subtotal - discount);
    EXPECT_EQ(s.number("H16"), subtotal);
    EXPECT_EQ(s.number("H17"), discount);
    EXPECT_EQ(s.number("H18") + s.number("H19") + s.number("H20"), vat);
    EXPECT_EQ(s.number("H21"), net + vat);

    // One total: the sheet's, the stored quotation's (and so the PDF's).
    const auto model = compute_quote_totals(bundle.items, false, 7);
    EXPECT_EQ(model.grand_total, 3738633);
    EXPECT_EQ(s.number("H21"), 3738633);
    EXPECT_EQ(compute_quote_sheet_totals(quote_sheet_lines(bundle), false, 7).grand_total, 3738633);
    EXPECT_EQ(s.text("A22"), "Bằng chữ: " + amount_in_vietnamese_words(3738633));
    EXPECT_TRUE(s.merged("A22:J22"));

    // Notes, terms, bank block and signatures below.
    EXPECT_EQ(s.text("A24"), "Ghi chú:");
    EXPECT_EQ(s.text("A25"), "Giao hàng trong 7 ngày làm việc.");
    EXPECT_EQ(s.text("A27"), "Điều khoản:");
    EXPECT_EQ(s.text("A30"), "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG:");
    // The transfer text of the quotation's PDF, so a payment arrives under one reference.
    EXPECT_NE(s.text("C31").find("Nội dung chuyển khoản: BG-20250307-001.1"), std::string::npos) << s.text("C31");
    EXPECT_EQ(s.text("A33"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A34"), "ĐẠI DIỆN KHÁCH HÀNG");
    EXPECT_TRUE(s.merged("A34:E34"));
    EXPECT_EQ(s.text("F34"), "ĐẠI DIỆN CÔNG TY");
    EXPECT_EQ(s.text("F35"), "(Ký, đóng dấu)");
}

// The number the customer reads is the one the PDF and the transfer QR
// carry: the code with its version.
// Every line row whose texts wrap gets the height they need, whichever
// column wraps: in a 30-line quotation the rows whose only long text was the
// SKU kept no height, and the codes printed over the next rows.
TEST(ExcelQuote, EveryWrappedLineGetsItsHeight) {
    const std::string codes[] = {"HDD-SURV-8TB-SATA-7200/256MB", "SFP-10G-SR-MM-850NM-300M", "BOM-01",
                                 "CAMERA-IP-4MP-DOME-IR30M-POE", "UPS-ONLINE-3KVA-RACK-2U-LCD"};
    QuoteBundle b = mixed_vat_quote();
    b.items.clear();
    for (int i = 0; i < 30; ++i) {
        const std::string& code = codes[i % 5];
        // The first ten lines have long names, the others short ones.
        b.items.push_back(line(code, i < 10 ? "Thiết bị lưu trữ giám sát chuyên dụng cho hệ thống camera 24/7" : "Ổ cứng",
                               1, 1'000'000, 10));
    }
    test::ScratchDir dir;
    ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, nullptr, dir / "q.xlsx"));
    const auto book = read_xlsx_book(dir / "q.xlsx");
    const auto& s = book.sheet(book.sheets.front().name);
    for (int i = 0; i < 30; ++i) {
        const auto row = static_cast<std::uint32_t>(11 + i);
        const std::string& code = codes[i % 5];
        SCOPED_TRACE(fmt::format("dòng {} {}", i + 1, code));
        ASSERT_EQ(s.text(fmt::format("B{}", row)), code);
        const std::size_t lines = std::max(xlsx_wrapped_line_count(code, 22),
                                           xlsx_wrapped_line_count(s.text(fmt::format("C{}", row)), 36));
        if (lines > 1) {
            ASSERT_TRUE(s.height(row).has_value()) << "a wrapped row keeps the default height";
            EXPECT_GE(*s.height(row), 16.0 * static_cast<double>(lines) + 6.0 - 0.76);
        }
    }
}

TEST(ExcelQuote, NumberCarriesItsVersion) {
    struct Case {
        std::int32_t version;
        const char* line;
    };
    for (const Case c : {Case{1, "Số: BG-20270102-001.1 | "}, Case{3, "Số: BG-20270102-001.3 | "}}) {
        SCOPED_TRACE(c.version);
        test::ScratchDir dir;
        QuoteBundle b = mixed_vat_quote();
        b.quote.quote_code = " BG-20270102-001 ";
        b.quote.version = c.version;
        ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, nullptr, dir / "bg.xlsx"));
        const auto book = read_xlsx_book(dir / "bg.xlsx");
        EXPECT_EQ(book.sheet("RovUda").text("A6").rfind(c.line, 0), 0u) << book.sheet("RovUda").text("A6");
    }
}

TEST(ExcelQuote, DiscountAboveTheSubtotalIsCapped) {
    struct Case {
        const char* name;
        bool is_amount;
        std::int64_t value;
        const char* label;
        const char* discount_formula;
        double raw_discount;
    };
    const Case cases[] = {
        {"150 percent", false, 150, "Chiết khấu (150%):", "=MIN(ROUND(G12*H13/100,0),G12)", 3000000},
        {"an amount above the subtotal", true, 5000000, "Chiết khấu (VNĐ):", "=MIN(5000000,G12)", 5000000},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        QuoteBundle b;
        b.quote.quote_code = "BG-1";
        b.quote.discount_is_amount = c.is_amount;
        b.quote.discount_value = c.value;
        b.items = {line("A", "Hàng A", 2, 1000000, 10)};
        ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, nullptr, dir / "q.xlsx")) << c.name;
        const auto book = read_xlsx_book(dir / "q.xlsx");
        const auto& s = book.sheet("RovUda");
        EXPECT_EQ(s.text("A13"), c.label) << c.name;
        // One row: what was asked, capped at the subtotal in the same formula.
        EXPECT_EQ(s.formula("G13"), c.discount_formula) << c.name;
        if (!c.is_amount) {
            EXPECT_EQ(s.number("H13"), c.value) << c.name;
        }
        EXPECT_LT(2000000, c.raw_discount) << c.name;
        EXPECT_EQ(s.number("G13"), 2000000) << c.name;  // MIN caps it at the subtotal
        EXPECT_EQ(s.text("A14"), "Thuế VAT:") << c.name;
        EXPECT_EQ(s.number("G14"), 0) << c.name;
        EXPECT_EQ(s.number("G15"), 0) << c.name;
        EXPECT_EQ(s.text("A16"), "Bằng chữ: Không đồng chẵn.") << c.name;
    }
}

TEST(ExcelQuote, PicturesInTheTableAndTheAppendix) {
    test::ScratchDir dir;
    const auto png = test::make_png(400, 300);
    std::map<std::string, MediaAsset> store;
    store["h1"] = MediaAsset{"h1", "image/png", 400, 300, png};
    const QuoteMediaLoader loader = [&](std::string_view hash) -> Result<std::optional<MediaAsset>> {
        auto it = store.find(std::string(hash));
        if (it == store.end()) return std::optional<MediaAsset>();
        return std::optional<MediaAsset>(it->second);
    };
    QuoteBundle b;
    b.quote.quote_code = "BG-2";
    b.quote.image_mode = QuoteImageMode::InTable;
    b.items = {line("A1", "Hàng có ảnh", 1, 100, 10), line("B2", "Ảnh không còn trong kho", 1, 100, 10),
               line("C3", "Không ảnh", 1, 100, 10)};
    b.items[0].image_hash = "h1";
    b.items[1].image_hash = "missing";
    ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, loader, dir / "anh.xlsx"));
    const auto book = read_xlsx_book(dir / "anh.xlsx");
    ASSERT_EQ(book.sheet_names(), (std::vector<std::string>{"RovUda", "PhuLucHinhAnh"}));

    const auto& s = book.sheet("RovUda");
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.text("B10"), "Hình ảnh");
    EXPECT_NEAR(s.col_widths.at(2), 15, 0.72);
    EXPECT_EQ(s.text("C10"), "Mã SKU");
    EXPECT_EQ(s.formula("H11"), "=ROUND(F11*G11,0)");  // the columns move right by one
    EXPECT_TRUE(s.merged("A14:G14"));
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_EQ(s.pictures[0].row, 10u);
    EXPECT_EQ(s.pictures[0].col, 1u);
    EXPECT_NEAR(static_cast<double>(s.pictures[0].cy) / 9525, 74, 1);  // 400 x 300 into 100 x 74
    EXPECT_LE(s.pictures[0].cx, 100 * 9525);
    EXPECT_EQ(*s.height(11), 62.25);  // 62 points, whole pixels
    // A short line without a picture has one line's height of its own, not
    // the printing machine's automatic one.
    EXPECT_EQ(s.height(12), 15.75);

    const auto& app = book.sheet("PhuLucHinhAnh");
    EXPECT_EQ(app.text("A1"), "PHỤ LỤC HÌNH ẢNH SẢN PHẨM");
    EXPECT_EQ(app.text("A2"), "Kèm theo báo giá số: BG-2.1");
    EXPECT_TRUE(app.merged("A1:D1"));
    EXPECT_EQ(app.text("D3"), "Hình ảnh");
    EXPECT_NEAR(app.col_widths.at(4), 34, 0.72);
    EXPECT_EQ(app.text("B4"), "A1");
    EXPECT_EQ(app.number("A4"), 1);
    EXPECT_FALSE(app.has("B5"));  // only lines with a picture
    EXPECT_EQ(*app.height(4), 120);  // 160 px
    ASSERT_EQ(app.pictures.size(), 1u);
    EXPECT_EQ(app.pictures[0].row, 3u);
    EXPECT_EQ(app.pictures[0].col, 3u);
    EXPECT_NEAR(static_cast<double>(app.pictures[0].cx) / 9525, 200, 1);  // into 210 x 150 at 0.5
    EXPECT_NEAR(static_cast<double>(app.pictures[0].cy) / 9525, 150, 1);
    EXPECT_EQ(app.print_titles, "PhuLucHinhAnh!$3:$3");

    // The same quotation with the option off has neither column nor appendix.
    b.quote.image_mode = QuoteImageMode::None;
    ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, loader, dir / "khong.xlsx"));
    const auto plain = read_xlsx_book(dir / "khong.xlsx");
    EXPECT_EQ(plain.sheet_names(), std::vector<std::string>{"RovUda"});
    EXPECT_EQ(plain.sheet("RovUda").text("B10"), "Mã SKU");
    EXPECT_EQ(plain.sheet("RovUda").orientation, "portrait");
}

TEST(ExcelQuote, TwoExportedColumnsPrintLandscape) {
    test::ScratchDir dir;
    QuoteBundle b;
    b.quote.column_config = {{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", true}, {"x", "Ẩn", false}};
    b.items = {line("A", "Hàng", 1, 10, 10)};
    ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, nullptr, dir / "q.xlsx"));
    const auto book = read_xlsx_book(dir / "q.xlsx");
    const auto& s = book.sheet("RovUda");
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.text("E10"), "Hãng SX");
    EXPECT_EQ(s.text("F10"), "Xuất xứ");
    EXPECT_EQ(s.text("K10"), "Ghi chú");  // last column: 8 + 2 custom columns
    EXPECT_EQ(s.text("A7"), "Kính gửi: Quý khách hàng");
}

// The customer reads the line note: attribute keys a purchasing note
// brought in print under the catalog's labels and the company's own.
TEST(ExcelQuote, LineNoteKeysPrintUnderTheirLabels) {
    test::ScratchDir dir;
    QuoteBundle b;
    b.items = {line("A", "Hàng", 1, 10, 10)};
    b.items[0].note = "bao_hanh: 12 tháng | xuat_xu: Việt Nam | cap_ip: 65";
    CompanySettings settings;
    settings.default_custom_columns = {{"cap_ip", "Cấp bảo vệ", true}};
    ASSERT_TRUE(export_quote_xlsx_with_media(settings, b, nullptr, dir / "q.xlsx"));
    const auto book = read_xlsx_book(dir / "q.xlsx");
    const auto& s = book.sheet("RovUda");
    EXPECT_EQ(s.text("I10"), "Ghi chú");
    EXPECT_EQ(s.text("I11"), "Bảo hành: 12 tháng | Xuất xứ: Việt Nam | Cấp bảo vệ: 65");
}

TEST(ExcelQuote, EmptyQuotationAndAFailingMediaStore) {
    test::ScratchDir dir;
    QuoteBundle b;
    ASSERT_TRUE(export_quote_xlsx_with_media(CompanySettings{}, b, nullptr, dir / "rong.xlsx"));
    const auto book = read_xlsx_book(dir / "rong.xlsx");
    const auto& s = book.sheet("RovUda");
    EXPECT_EQ(s.text("A11"), "Tạm tính:");
    EXPECT_EQ(s.formula("G11"), "");
    EXPECT_EQ(s.number("G11"), 0);
    EXPECT_EQ(s.formula("G13"), "");  // no VAT terms
    EXPECT_EQ(s.text("A15"), "Bằng chữ: Không đồng chẵn.");

    b.quote.image_mode = QuoteImageMode::Appendix;
    b.items = {line("A", "Hàng", 1, 10, 10)};
    b.items[0].image_hash = "h";
    const QuoteMediaLoader broken = [](std::string_view) -> Result<std::optional<MediaAsset>> {
        return fail("Lỗi khóa kết nối SQLite");
    };
    auto result = export_quote_xlsx_with_media(CompanySettings{}, b, broken, dir / "loi.xlsx");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().full_text().find("Lỗi khóa kết nối SQLite"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "loi.xlsx"));
}

TEST(ExcelQuote, PicturesFromTheMediaStore) {
    test::TempDataDir data;
    auto shared = test::open_test_database(data);
    const auto png = test::make_png(80, 60);
    ASSERT_TRUE(db::insert_media_asset(shared, MediaAsset{"abc123", "image/png", 80, 60, png}));
    QuoteBundle b;
    b.quote.image_mode = QuoteImageMode::InTable;
    b.items = {line("A", "Hàng", 1, 10, 10)};
    b.items[0].image_hash = "abc123";
    const auto path = data.root() / "q.xlsx";
    ASSERT_TRUE(export_quote_xlsx(shared, CompanySettings{}, b, path));
    const auto book = read_xlsx_book(path);
    EXPECT_EQ(book.sheet("RovUda").pictures.size(), 1u);
    EXPECT_EQ(book.sheet("PhuLucHinhAnh").pictures.size(), 1u);
}

}  // namespace
}  // namespace zarem::excel
