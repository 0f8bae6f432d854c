// The quotation's documents: the PDF data file (golden files of two small
// quotations), the line pictures, the work folder and its failures, the
// embedded template, the export rights, the default file names and the
// view's two export tasks; one real compile when `typst` is at hand.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <map>

#include "zarem_source_dir.h"
#include "db/catalog.h"
#include "export/excel_sheet_reader.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/process_runner.h"
#include "ui/quote_builder/export_test_support.h"
#include "ui/quote_builder/quote_export.h"
#include "ui/quote_builder/quote_view_support.h"

namespace zarem::ui::quote_builder {
namespace {
namespace fs = std::filesystem;
using namespace testing;
using namespace zarem::pdf;

// ---------------------------------------------------------------------------
// Fixtures

CompanySettings company() {
    CompanySettings s;
    // The blanks around the name and the accent colour, and the colour's capitals, are there to be
    // cleaned up: the golden files have the name trimmed and the colour as "#1d4ed8".
    s.name = "  Công ty TNHH Thiết bị Ánh Dương ";
    s.tax_code = "0312345678";
    s.address = "12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh";
    s.phone = "028 3822 1234";
    s.fax = "";
    s.email = "sales@anhduong.vn";
    s.bank_account = "CN Sài Gòn";
    s.bank_bin = "970436";
    s.bank_account_no = "0123456789";
    s.bank_account_holder = "CONG TY ANH DUONG";
    s.export_accent_color = " #1D4ED8 ";
    // With no font family set, the golden files show "Segoe UI".
    s.export_font_family = "";
    s.quote_qr_include_amount = true;
    return s;
}

// Sets the fields that the table rows share. Notes and custom fields are added by the caller
// afterwards, and a line without an image argument has an empty hash, meaning no picture.
QuoteItem item(std::string sku, std::string name, std::string unit, double qty, std::int64_t price,
               std::int32_t vat, std::string image = {}) {
    QuoteItem l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.unit = std::move(unit);
    l.quantity = qty;
    l.unit_price = price;
    l.vat_percent = vat;
    l.image_hash = std::move(image);
    return l;
}

// Two custom columns shown (landscape), pictures in the table, a picture
// shared by two lines, a BMP picture, a missing one, a line with a quantity
// that is no number and a negative price, a customer record.
QuoteBundle landscape_quote() {
    QuoteBundle b;
    Quote& q = b.quote;
    q.quote_code = "BG-20250307-001";
    q.version = 2;
    q.customer_name = "Hòa Bình";
    q.issue_date = "2025-03-07";
    q.valid_until = "2025-03-22";
    // The third value says whether the column is shown. "warranty" is hidden, so the first line's
    // value for it must not reach the data file, and the two columns left are enough for
    // landscape.
    q.column_config = {{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", false}, {"origin", "Xuất xứ", true}};
    q.image_mode = QuoteImageMode::InTable;
    q.discount_is_amount = false;
    // Ten percent of the subtotal 3.780.863 is 378.086,3, which the data file shows as 378.086.
    q.discount_value = 10;
    q.created_by_name = "Nguyễn Văn A";
    // A blank sender name makes the creator's name appear as the sender, while the phone and email
    // below are still taken from the sender fields.
    q.sender_name = "  ";
    q.sender_phone = " 0909 123 456 ";
    q.sender_email = "a@anhduong.vn";
    q.notes = "Kính gửi (Attn): Anh Minh\nGiao hàng tại công trình ";
    q.terms = "Thanh toán 100% trước khi giao.";
    // The customer record takes precedence over the quotation's own customer_name: the golden file
    // shows "Anh Minh", trimmed, and not "Hòa Bình".
    Customer c;
    c.name = " Anh Minh ";
    c.company_name = "Công ty CP Xây dựng Hòa Bình";
    c.tax_code = "0301234567";
    c.phone = "0903 000 111";
    c.address = "";
    b.customer = c;
    // The first two lines name the same picture once the blanks around the second hash are
    // trimmed. The third line's quantity, price and VAT rate each become 0, so it adds nothing to
    // the subtotal. The fourth gives 2,5 x 12.345 = 30.862,5, rounded to 30.863.
    b.items = {item(" AD-01 ", "Máy khoan Bosch", "Cái", 2, 1'500'000, 10, "hash-a"),
               item("AD-02", "Mũi khoan 6 ly", "Bộ", 3, 250'000, 8, " hash-a "),
               item("", "Phí lắp đặt", "Lần", std::nan(""), -5'000, -5, "hash-bmp"),
               item("AD-04", "Dây điện", "m", 2.5, 12'345, 0, "hash-missing")};
    // The fields stand in a different set and order than the columns. The printed values follow
    // column_config, and a shown column without a value gives an empty string, as the second
    // line's "origin" does.
    b.items[0].custom_fields = {{"brand", "Bosch"}, {"origin", "Đức"}, {"warranty", "12 tháng"}};
    b.items[0].note = "Giao trước";
    b.items[1].custom_fields = {{"brand", "Bosch"}};
    return b;
}

// One custom column shown (compact portrait), pictures in the appendix, no
// customer and no names, an amount discount of 0, no validity date, an
// issue date that is no real date, and no bank settings.
QuoteBundle portrait_quote() {
    QuoteBundle b;
    Quote& q = b.quote;
    q.quote_code = "BG/002";
    q.version = 1;
    // Blank here and no customer record either, so the data file falls back to "Khách lẻ".
    q.customer_name = " ";
    // A date that cannot be read is printed as it was typed, and the signing line gets dots in
    // place of day, month and year.
    q.issue_date = "2025-02-30";
    q.column_config = {{"brand", "Hãng SX", true}};
    q.image_mode = QuoteImageMode::Appendix;
    q.discount_is_amount = true;
    // A discount given as an amount is labelled "VNĐ" even when it is 0.
    q.discount_value = 0;
    // A quantity of -1 and an infinite one both count as 0. The unit prices are still printed, but
    // the line totals, the VAT and the grand total are 0.
    b.items = {item("X-1", "Ổ cắm", "Cái", -1, 80'000, 10, "hash-png"),
               item("X-2", "Công tắc", "Cái", std::numeric_limits<double>::infinity(), 50'000, 10)};
    return b;
}

// Without the four bank fields the data file has an empty bank block and the work folder no
// bank_qr.png. The transfer content is still filled, as it comes from the quotation's reference.
CompanySettings no_bank() {
    CompanySettings s = company();
    s.bank_account = s.bank_bin = s.bank_account_no = s.bank_account_holder = "";
    return s;
}

struct MediaStore {
    std::map<std::string, std::vector<unsigned char>> assets;
    // Shared, so that the loader's log can be read through the store after the export, even though
    // the loader is copied about as a function object.
    std::shared_ptr<std::vector<std::string>> loads = std::make_shared<std::vector<std::string>>();
    excel::QuoteMediaLoader loader() const {
        // The loader owns its own copy of the pictures and a share of the log, so it stays valid
        // when the store was a temporary, as in pictures().loader(). Pictures added to the store
        // later are not seen by a loader made earlier.
        auto copy = assets;
        auto log = loads;
        return [copy, log](std::string_view hash) -> Result<std::optional<MediaAsset>> {
            log->emplace_back(hash);
            auto it = copy.find(std::string(hash));
            // An unknown hash is a success with no picture, not an error, so one missing picture
            // does not end an export.
            if (it == copy.end()) return std::optional<MediaAsset>();
            MediaAsset a;
            a.hash = it->first;
            a.data = it->second;
            return std::optional<MediaAsset>(a);
        };
    }
};

// "hash-missing", which the landscape quotation uses, is left out on purpose: that line must end
// up with an empty image_file.
MediaStore pictures() {
    MediaStore m;
    m.assets["hash-a"] = image_bytes("PNG");
    m.assets["hash-bmp"] = image_bytes("BMP");
    m.assets["hash-png"] = image_bytes("PNG");
    return m;
}

// The expected text in full, compared character by character, so key order and indentation count.
// The discount is taken off before VAT: 3.000.000 x 90 % x 10 % = 270.000 and 750.000 x 90 % x 8 %
// = 54.000. The total is 3.780.863 - 378.086 + 324.000 = 3.726.777, the same amount as in the bank
// block.
constexpr const char* kLandscapeGolden = R"J({
  "quote_code": "BG-20250307-001",
  "version": 2,
  "issue_date": "07/03/2025",
  "valid_until": "22/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "is_landscape": true,
  "image_mode": "in_table",
  "has_images": true,
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "sales@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  },
  "sender": {
    "name": "Nguyễn Văn A",
    "phone": "0909 123 456",
    "email": "a@anhduong.vn"
  },
  "bank": {
    "bank_name": "Vietcombank - Ngân hàng TMCP Ngoại thương Việt Nam",
    "account_no": "0123456789",
    "account_holder": "CONG TY ANH DUONG",
    "note": "CN Sài Gòn",
    "summary": "Vietcombank - 0123456789 (CONG TY ANH DUONG) — CN Sài Gòn",
    "qr_file": "bank_qr.png",
    "qr_amount_fmt": "3.726.777",
    "transfer_content": "BG-20250307-001.2"
  },
  "customer": {
    "name": "Anh Minh",
    "company_name": "Công ty CP Xây dựng Hòa Bình",
    "tax_code": "0301234567",
    "phone": "0903 000 111",
    "address": ""
  },
  "visible_columns": [
    {
      "key": "brand",
      "label": "Hãng SX"
    },
    {
      "key": "origin",
      "label": "Xuất xứ"
    }
  ],
  "items": [
    {
      "sku": "AD-01",
      "item_name": "Máy khoan Bosch",
      "unit": "Cái",
      "custom_values": [
        "Bosch",
        "Đức"
      ],
      "quantity_fmt": "2",
      "unit_price_fmt": "1.500.000",
      "line_total_fmt": "3.000.000",
      "vat_percent": 10,
      "note": "Giao trước",
      "image_file": "img_0.png"
    },
    {
      "sku": "AD-02",
      "item_name": "Mũi khoan 6 ly",
      "unit": "Bộ",
      "custom_values": [
        "Bosch",
        ""
      ],
      "quantity_fmt": "3",
      "unit_price_fmt": "250.000",
      "line_total_fmt": "750.000",
      "vat_percent": 8,
      "note": "",
      "image_file": "img_0.png"
    },
    {
      "sku": "",
      "item_name": "Phí lắp đặt",
      "unit": "Lần",
      "custom_values": [
        "",
        ""
      ],
      "quantity_fmt": "0",
      "unit_price_fmt": "0",
      "line_total_fmt": "0",
      "vat_percent": 0,
      "note": "",
      "image_file": "img_1.png"
    },
    {
      "sku": "AD-04",
      "item_name": "Dây điện",
      "unit": "m",
      "custom_values": [
        "",
        ""
      ],
      "quantity_fmt": "2,5",
      "unit_price_fmt": "12.345",
      "line_total_fmt": "30.863",
      "vat_percent": 0,
      "note": "",
      "image_file": ""
    }
  ],
  "totals": {
    "discount_amount": 378086
  },
  "subtotal_fmt": "3.780.863",
  "discount_label": "10%",
  "discount_amount_fmt": "378.086",
  "vat_breakdown": [
    {
      "rate": 0,
      "amount_fmt": "0"
    },
    {
      "rate": 8,
      "amount_fmt": "54.000"
    },
    {
      "rate": 10,
      "amount_fmt": "270.000"
    }
  ],
  "vat_amount_fmt": "324.000",
  "total_amount_fmt": "3.726.777",
  "total_in_words": "Ba triệu bảy trăm hai mươi sáu nghìn bảy trăm bảy mươi bảy đồng.",
  "notes": "Kính gửi (Attn): Anh Minh\nGiao hàng tại công trình ",
  "terms": "Thanh toán 100% trước khi giao."
})J";

// The counterpart with hardly anything filled in. Missing texts appear as empty strings rather
// than missing keys, and the rate of 10 keeps its row in the VAT breakdown although its amount is
// 0.
constexpr const char* kPortraitGolden = R"J({
  "quote_code": "BG/002",
  "version": 1,
  "issue_date": "2025-02-30",
  "valid_until": "",
  "sign_date_text": "Ngày ..... tháng ..... năm .........",
  "is_landscape": false,
  "image_mode": "appendix",
  "has_images": true,
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "sales@anhduong.vn",
    "bank_account": ""
  },
  "sender": {
    "name": "",
    "phone": "",
    "email": ""
  },
  "bank": {
    "bank_name": "",
    "account_no": "",
    "account_holder": "",
    "note": "",
    "summary": "",
    "qr_file": "",
    "qr_amount_fmt": "",
    "transfer_content": "BG/002.1"
  },
  "customer": {
    "name": "Khách lẻ",
    "company_name": "",
    "tax_code": "",
    "phone": "",
    "address": ""
  },
  "visible_columns": [
    {
      "key": "brand",
      "label": "Hãng SX"
    }
  ],
  "items": [
    {
      "sku": "X-1",
      "item_name": "Ổ cắm",
      "unit": "Cái",
      "custom_values": [
        ""
      ],
      "quantity_fmt": "0",
      "unit_price_fmt": "80.000",
      "line_total_fmt": "0",
      "vat_percent": 10,
      "note": "",
      "image_file": "img_0.png"
    },
    {
      "sku": "X-2",
      "item_name": "Công tắc",
      "unit": "Cái",
      "custom_values": [
        ""
      ],
      "quantity_fmt": "0",
      "unit_price_fmt": "50.000",
      "line_total_fmt": "0",
      "vat_percent": 10,
      "note": "",
      "image_file": ""
    }
  ],
  "totals": {
    "discount_amount": 0
  },
  "subtotal_fmt": "0",
  "discount_label": "VNĐ",
  "discount_amount_fmt": "0",
  "vat_breakdown": [
    {
      "rate": 10,
      "amount_fmt": "0"
    }
  ],
  "vat_amount_fmt": "0",
  "total_amount_fmt": "0",
  "total_in_words": "Không đồng chẵn.",
  "notes": "",
  "terms": ""
})J";

// ---------------------------------------------------------------------------
// The data file

class QuotePdfExport : public ::testing::Test {
protected:
    // Declared before typst, which is built from dir.root(): members are initialised in the order
    // of their declaration.
    test::TempDataDir dir;
    FakeTypst typst{dir.root() / "typst"};
    fs::path out() const { return dir.root() / "out" / "bao-gia.pdf"; }
};

TEST_F(QuotePdfExport, GoldenDataFiles) {
    struct Case {
        const char* name;
        CompanySettings settings;
        QuoteBundle quote;
        const char* golden;
        std::vector<std::string> folder;  // the work folder when the typesetter ran
    };
    const std::vector<Case> cases = {
        {"landscape, pictures in the table", company(), landscape_quote(), kLandscapeGolden,
         {"bank_qr.png", "default_quote.typ", "default_quote_data.json", "img_0.png", "img_1.png"}},
        {"portrait, appendix, nothing filled", no_bank(), portrait_quote(), kPortraitGolden,
         {"default_quote.typ", "default_quote_data.json", "img_0.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps the load log and the pictures of one case out of the
        // next.
        const MediaStore store = pictures();
        auto done = export_quote_pdf_with(c.settings, c.quote, store.loader(), out(), typst.options());
        ASSERT_TRUE(done) << done.error().full_text();
        // The fake typesetter keeps a copy of the data file and a listing of the work folder,
        // since the folder itself must be gone once the export returns.
        EXPECT_EQ(typst.data_copy(), c.golden);
        EXPECT_EQ(typst.listing(), c.folder);
        EXPECT_EQ(read_file(out()), "%PDF-1.7 fake");
        EXPECT_TRUE(typst.work_folders_gone());
    }
}

TEST(QuotePdfPayload, DiscountLabelAndOrientation) {
    QuoteBundle b = portrait_quote();
    // One plain line in place of the fixture's two, with no picture, so the cases below depend on
    // the values they set themselves.
    b.items = {item("A", "A", "Cái", 1, 1000, 10)};
    struct Case {
        const char* name;
        bool is_amount;
        std::int64_t value;
        std::string label;
    };
    // The percentage in the label is held between 0 and 100, so 150 gives "100%" and -3 gives
    // "0%". For an amount the value does not show in the label.
    for (const auto& c : std::vector<Case>{{"percent above 100", false, 150, "100%"},
                                           {"negative percent", false, -3, "0%"},
                                           {"amount", true, 500, "VNĐ"}}) {
        SCOPED_TRACE(c.name);
        b.quote.discount_is_amount = c.is_amount;
        b.quote.discount_value = c.value;
        EXPECT_EQ(build_quote_pdf_payload(company(), b, "", {}, {}).discount_label, c.label);
    }

    // Pictures turn the page only in the table; two shown columns always do.
    struct Orientation {
        const char* name;
        QuoteImageMode mode;
        bool has_images;
        std::size_t visible;
        bool landscape;
    };
    for (const auto& c : std::vector<Orientation>{{"table with pictures", QuoteImageMode::InTable, true, 0, true},
                                                  {"table without pictures", QuoteImageMode::InTable, false, 1, false},
                                                  {"appendix pictures", QuoteImageMode::Appendix, true, 1, false},
                                                  {"two columns", QuoteImageMode::None, false, 2, true}}) {
        SCOPED_TRACE(c.name);
        b.quote.image_mode = c.mode;
        b.quote.column_config.clear();
        for (std::size_t i = 0; i < c.visible; ++i)
            b.quote.column_config.push_back({"k" + std::to_string(i), "K", true});
        // Each case also gets a hidden column, which must not count. With one shown column the
        // configuration holds two, and the page still stays portrait.
        b.quote.column_config.push_back({"hidden", "H", false});
        QuoteImageFiles images;
        // No line uses the key "x". That the map is not empty is enough for the quotation to count
        // as having pictures.
        if (c.has_images) images["x"] = "img_0.png";
        const auto p = build_quote_pdf_payload(company(), b, "", images, {});
        EXPECT_EQ(p.is_landscape, c.landscape);
        EXPECT_EQ(p.visible_columns.size(), c.visible);
    }
}

// The printed line note shows attribute keys under their labels.
TEST(QuotePdfPayload, LineNoteKeysUnderTheirLabels) {
    QuoteBundle b;
    b.items.push_back(item("A", "Van", "Cái", 1, 10, 0, ""));
    // The quotation has no columns configured, so the labels do not come from its own
    // column_config. Parts are separated by " | ", and a part without a key is left as it is.
    b.items[0].note = "warranty: 12 tháng | xuat_xu: Đức | giao tại kho";
    const auto p = build_quote_pdf_payload(company(), b, "", {}, {});
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].note, "Bảo hành: 12 tháng | Xuất xứ: Đức | giao tại kho");
}

TEST(QuotePdfPayload, LinePicturesOncePerKey) {
    test::TempDataDir dir;
    MediaStore store = pictures();
    store.assets["hash-gif"] = {'G', 'I', 'F', '8', '9', 'a'};  // a header and nothing else: unreadable
    store.assets["hash-empty"] = {};
    // The landscape quotation brings hash-a twice, hash-bmp and hash-missing. The lines added
    // below bring two unreadable pictures and a second use of the BMP.
    QuoteBundle b = landscape_quote();
    b.items.push_back(item("G", "G", "Cái", 1, 1, 0, "hash-gif"));
    b.items.push_back(item("E", "E", "Cái", 1, 1, 0, "hash-empty"));
    b.items.push_back(item("B2", "B2", "Cái", 1, 1, 0, "hash-bmp"));
    const auto files = write_quote_line_images(b, store.loader(), dir.root());
    // File numbers are given to pictures that were written, not to lines or hashes. The missing,
    // broken and empty ones take no number and have no entry, so the BMP is img_1.png.
    EXPECT_EQ(files, (QuoteImageFiles{{"hash-a", "img_0.png"}, {"hash-bmp", "img_1.png"}}));
    // Every key is asked for once, however many lines show it.
    EXPECT_EQ(*store.loads, (std::vector<std::string>{"hash-a", "hash-bmp", "hash-missing", "hash-gif", "hash-empty"}));
    // The PNG is copied as it is; the BMP became a PNG.
    EXPECT_EQ(read_file(dir.root() / "img_0.png"),
              std::string(store.assets["hash-a"].begin(), store.assets["hash-a"].end()));
    // The first four bytes of the PNG signature. Together with the BMP source they show that the
    // picture was converted and not just renamed.
    EXPECT_EQ(read_file(dir.root() / "img_1.png").substr(0, 4), "\x89PNG");

    // With pictures switched off the result is empty even though the lines still carry hashes.
    b.quote.image_mode = QuoteImageMode::None;
    EXPECT_TRUE(write_quote_line_images(b, store.loader(), dir.root() / "none").empty());
}

TEST_F(QuotePdfExport, TypstFailureNamesTheQuotationAndLeavesNothing) {
    // Arms the fake to fail its next run, after the data file and the pictures have been prepared,
    // so the clean-up on the error path is tested too.
    typst.fail_next();
    auto done = export_quote_pdf_with(company(), landscape_quote(), pictures().loader(), out(), typst.options());
    ASSERT_FALSE(done);
    // The message is a prefix naming the kind of document, followed by the typesetter's own error
    // text.
    EXPECT_EQ(done.error().message, "Typst biên dịch PDF Báo giá thất bại: error: unknown variable: foo");
    EXPECT_TRUE(typst.work_folders_gone());
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(QuotePdfExport, MissingToolEndsTheExportWithItsMessage) {
    auto options = typst.options();
    // Replaces just the step that finds the tool. Its message must reach the user unchanged,
    // without the prefix that a failed compile gets.
    options.ensure_tool = []() -> Result<std::string> { return fail("Không tải được Typst CLI: mất kết nối"); };
    auto done = export_quote_pdf_with(company(), landscape_quote(), pictures().loader(), out(), options);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "Không tải được Typst CLI: mất kết nối");
    EXPECT_TRUE(typst.work_folders_gone());
}

TEST_F(QuotePdfExport, StoredSettingsAndPicturesFromTheDatabase) {
    auto shared = test::open_test_database(dir, "quotes.db", StorageMode::Offline);
    {
        // The inner block gives the lock back before the insert and the export below use the same
        // shared database.
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->execute("UPDATE company_settings SET name = ?1, export_accent_color = ?2 WHERE id = 1",
                                   std::string("Công ty Lưu Trữ"), std::string("#ABCDEF")));
    }
    MediaAsset asset;
    asset.hash = "hash-a";
    asset.mime = "image/png";
    asset.data = image_bytes("PNG");
    ASSERT_TRUE(db::insert_media_asset(shared, asset));
    // This entry point takes neither settings nor a loader and has to read both from the database.
    // The other tests of this fixture pass them in.
    auto done = export_quote_pdf(landscape_quote(), out(), shared, typst.options());
    ASSERT_TRUE(done) << done.error().full_text();
    // Parsed and checked field by field, since the rest of the data file is already covered by the
    // golden texts.
    const auto data = pdf::Json::parse(typst.data_copy());
    EXPECT_EQ(data["company"]["name"], "Công ty Lưu Trữ");
    EXPECT_EQ(data["accent_color"], "#abcdef");
    EXPECT_EQ(data["items"][0]["image_file"], "img_0.png");
    EXPECT_EQ(data["items"][2]["image_file"], "");  // the BMP is not in this store
}

TEST(QuotePdfTemplate, WrittenTemplateIsTheSourceFile) {
    const fs::path source = fs::path(ZAREM_SOURCE_DIR) / "src" /
                            "export" / "pdf" / "default_quote.typ";
    ASSERT_TRUE(fs::exists(source)) << source;
    // The built-in template must match the .typ file in the source tree byte for byte, so a change
    // in one that has not reached the other fails here.
    EXPECT_EQ(default_quote_typ_source(), read_file(source));
    const std::string_view full = default_quote_typ();
    // The full template is the source file with one line in front that binds data to the JSON
    // file. The name in it has to match the file that the export writes into the work folder.
    EXPECT_EQ(full.substr(0, full.find('\n') + 1), "#let data = json(\"default_quote_data.json\")\n");
    EXPECT_TRUE(full.ends_with(default_quote_typ_source()));
}

// ---------------------------------------------------------------------------
// Rights and names

TEST(QuoteExportRules, RefusalsByRoleOwnerAndStatus) {
    // The exporting user is "u1" in each case. For Sales, ownership is checked before the pending
    // status, and creator ids are compared without regard to case or outer blanks: " U1" is the
    // user's own quotation, "U2 " is not. The refusal for a pending quotation depends on the kind
    // of export, and the other four roles are not refused.
    struct Case {
        const char* name;
        UserRole role;
        const char* creator;
        QuoteStatus status;
        QuoteExportKind kind;
        std::optional<std::string_view> refusal;
    };
    const std::vector<Case> cases = {
        {"own draft", UserRole::Sales, "u1", QuoteStatus::Draft, QuoteExportKind::Pdf, std::nullopt},
        {"other sales user", UserRole::Sales, "u2", QuoteStatus::Sent, QuoteExportKind::Pdf,
         kExportOtherSalesQuoteMessage},
        {"other sales user, pending: ownership first", UserRole::Sales, "U2 ", QuoteStatus::PendingApproval,
         QuoteExportKind::Xlsx, kExportOtherSalesQuoteMessage},
        {"own pending, PDF", UserRole::Sales, "u1", QuoteStatus::PendingApproval, QuoteExportKind::Pdf,
         kExportPendingPdfMessage},
        {"own pending, Excel", UserRole::Sales, " U1", QuoteStatus::PendingApproval, QuoteExportKind::Xlsx,
         kExportPendingXlsxMessage},
        {"no creator is no one's", UserRole::Sales, "", QuoteStatus::Approved, QuoteExportKind::Xlsx, std::nullopt},
        {"manager, pending", UserRole::Manager, "u2", QuoteStatus::PendingApproval, QuoteExportKind::Pdf,
         std::nullopt},
        {"admin, pending", UserRole::Admin, "u2", QuoteStatus::PendingApproval, QuoteExportKind::Xlsx, std::nullopt},
        {"accountant, pending", UserRole::Accountant, "u2", QuoteStatus::PendingApproval, QuoteExportKind::Pdf,
         std::nullopt},
        {"purchasing, pending", UserRole::Purchasing, "u2", QuoteStatus::PendingApproval, QuoteExportKind::Pdf,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote_export_refusal(c.role, c.creator, "u1", c.status, c.kind), c.refusal);
    }
}

TEST(QuoteExportRules, DefaultFileNames) {
    struct Case {
        const char* text;
        const char* fallback;
        const char* extension;
        const char* expected;
    };
    // The name is trimmed, each character that a file name may not hold becomes one "-", and the
    // fallback is used when nothing is left. Letters with accents and inner blanks stay, so "
    // BG/2025:01.3  " gives "BG-2025-01.3.xlsx".
    const std::vector<Case> cases = {
        {"BG-001.2", "RovUda", "pdf", "BG-001.2.pdf"},
        {"  BG/2025:01.3  ", "RovUda", "xlsx", "BG-2025-01.3.xlsx"},
        {"a\\b*c?d\"e<f>g|h", "RovUda", "pdf", "a-b-c-d-e-f-g-h.pdf"},
        {".1", "RovUda", "pdf", ".1.pdf"},  // a blank code still has its version
        {"   ", "RovUda", "pdf", "RovUda.pdf"},
        {"", "SO-42", "xlsx", "SO-42.xlsx"},
        {"SO/2025/7", "SO-7", "pdf", "SO-2025-7.pdf"},
        {"Báo giá Ánh Dương", "RovUda", "pdf", "Báo giá Ánh Dương.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(default_export_file_name(c.text, c.fallback, c.extension), c.expected);
    }
    // With an empty code and version 3 the reference is ".3", which is not blank, so the fallback
    // does not step in.
    EXPECT_EQ(default_export_file_name(quote_document_reference("", 3), "RovUda", "pdf"), ".3.pdf");
    // The extension is added only where the file name lacks it. Capitals count as a match, so
    // ".PDF" is kept, and a dot in a folder name is no extension: "/x.y/bao-gia" still gets
    // ".xlsx".
    EXPECT_EQ(with_extension_if_missing("/x/bao-gia", "pdf"), fs::path("/x/bao-gia.pdf"));
    EXPECT_EQ(with_extension_if_missing("/x/bao-gia.PDF", "pdf"), fs::path("/x/bao-gia.PDF"));
    EXPECT_EQ(with_extension_if_missing("/x.y/bao-gia", "xlsx"), fs::path("/x.y/bao-gia.xlsx"));
}

// ---------------------------------------------------------------------------
// The view's tasks

class QuoteExportView : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        view->role = UserRole::Sales;
        view->user_id = "u1";
        view->builder().set_quote(landscape_quote().quote);
        // The creator and the id are missing from the landscape quotation. Without "u1" as creator
        // the ownership rule would have nothing to compare for this Sales user.
        change_open_quote(view->builder(), [&](Quote& q) {
            q.created_by_id = "u1";
            q.id = 5;
        });
        // Saved and current status start out equal. The tests below change the current one alone,
        // and that is enough to change what may be exported.
        view->builder().set_saved_status(QuoteStatus::Sent);
        view->builder().set_status(QuoteStatus::Sent);
        view->builder().set_lines(landscape_quote().items);
        write_quote_into_builder_inputs(*view);
        QuoteExportWriters writers;
        // The PDF writer is a fake that records its arguments and answers with pdf_result, so no
        // typesetter is needed. A test chooses failure by setting pdf_result before the export
        // starts.
        writers.pdf = [this](const QuoteBundle& snapshot, const fs::path& path, const db::SharedDatabase&) -> Status {
            pdf_calls.push_back({snapshot, path});
            if (!pdf_result) return std::unexpected(pdf_result.error());
            return {};
        };
        // Records the call as well, but then runs the real job, so the Excel test can open the
        // workbook that was written.
        writers.xlsx = [this](const db::SharedDatabase& shared, const QuoteBundle& snapshot, const fs::path& path) {
            xlsx_calls.push_back({snapshot, path});
            return export_quote_xlsx_job(shared, snapshot, path);
        };
        set_quote_export_writers(writers);
    }
    void TearDown() override {
        // The writers capture this fixture, so work still under way gets time to end before they
        // are removed and the view is taken down.
        settle(20);
        set_quote_export_writers({});
        QuoteViewTest::TearDown();
    }
    // What a writer was given: the quotation as it stood at the start of the export, and the final
    // path after the extension was added.
    struct Call {
        QuoteBundle snapshot;
        fs::path path;
    };
    std::vector<Call> pdf_calls, xlsx_calls;
    // A default Status is a success, so a test that does not touch it gets a successful PDF
    // export.
    Status pdf_result;
    // Puts a fake in place of the save dialog. It keeps the requests it gets, and with no answer
    // set it behaves like a dialog that was cancelled.
    ChooserGuard chooser;
};

TEST_F(QuoteExportView, RefusedExportsWarnAndStartNothing) {
    // Three refusals in turn: another user's quotation, then the user's own pending one as PDF and
    // as Excel. The creator is set back in between, because ownership is checked first and would
    // hide the other two.
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u2"; });
    start_quote_pdf_export(*view);
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u1"; });
    view->builder().set_status(QuoteStatus::PendingApproval);
    start_quote_pdf_export(*view);
    start_quote_xlsx_export(*view);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kExportOtherSalesQuoteMessage,
                                                                 kExportPendingPdfMessage,
                                                                 kExportPendingXlsxMessage}));
    // A refusal comes before the dialog, so the user is not asked for a path that would then go
    // unused.
    EXPECT_TRUE(chooser.chooser->requests.empty());
    EXPECT_FALSE(view->busy);
}

TEST_F(QuoteExportView, CancelledDialogClearsBusyWithoutAToast) {
    view->role = UserRole::Manager;  // a manager exports a pending quotation
    view->builder().set_status(QuoteStatus::PendingApproval);
    start_quote_pdf_export(*view);
    ASSERT_EQ(chooser.chooser->requests.size(), 1u);
    const FileDialogRequest& r = chooser.chooser->requests[0];
    EXPECT_EQ(r.title.toStdString(), "Xuất báo giá ra PDF");
    // The suggested name is the quotation's code and version joined by a dot, plus the extension.
    EXPECT_EQ(r.suggested_name.toStdString(), "BG-20250307-001.2.pdf");
    EXPECT_EQ(r.filter.toStdString(), "Tài liệu PDF (*.pdf)");
    // Checked before settle: a cancelled dialog must free the view by the time the call returns,
    // not at some later event.
    EXPECT_FALSE(view->busy);
    settle();
    EXPECT_TRUE(toast_texts(view.get()).empty());
    EXPECT_TRUE(pdf_calls.empty());
}

TEST_F(QuoteExportView, PdfExportOfTheBuilderAsItStands) {
    // Given without an extension. The writer must receive the path with ".pdf" added.
    chooser.chooser->answer = dir.root() / "out" / "bao-gia";
    // unsaved edits are what is printed
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l.pop_back();
    });
    start_quote_pdf_export(*view);
    EXPECT_TRUE(view->busy);
    // A second start while the first runs is ignored.
    start_quote_xlsx_export(*view);
    // Still one request: the second export was turned away by the busy flag before it could open
    // its dialog.
    EXPECT_EQ(chooser.chooser->requests.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    ASSERT_EQ(pdf_calls.size(), 1u);
    EXPECT_EQ(pdf_calls[0].path, dir.root() / "out" / "bao-gia.pdf");
    // The fixture loads four lines and one was removed in the builder without saving, so three
    // show that the snapshot comes from the builder.
    EXPECT_EQ(pdf_calls[0].snapshot.items.size(), 3u);
    EXPECT_EQ(pdf_calls[0].snapshot.quote.quote_code, "BG-20250307-001");
    const std::string saved = "Đã xuất PDF: " + (dir.root() / "out" / "bao-gia.pdf").string();
    // The progress notification goes when the work ends.
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{saved}));
}

TEST_F(QuoteExportView, PdfFailureIsAnErrorToast) {
    chooser.chooser->answer = dir.root() / "bao-gia.pdf";
    // Set before the start, because the writer reads it while the export runs.
    pdf_result = fail("Typst biên dịch PDF Báo giá thất bại: lỗi");
    start_quote_pdf_export(*view);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    // The writer's message appears behind a short prefix, and no progress notification is left
    // beside it.
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Lỗi xuất PDF: Typst biên dịch PDF Báo giá thất bại: lỗi"}));
}

TEST_F(QuoteExportView, ResetDuringTheExportKeepsTheNewBusyState) {
    chooser.chooser->answer = dir.root() / "bao-gia.pdf";
    start_quote_pdf_export(*view);
    // A reset meanwhile: new epoch, and some other work holds the flag now.
    view->view_epoch += 1;
    // Set by hand to stand for the other work. The export started under the old epoch, so its end
    // must not clear a flag that no longer belongs to it.
    view->busy = true;
    // The result alone: the progress notification went with the work's end.
    ASSERT_TRUE(wait_until([&] {
        // Waiting on busy would not work here, since it has to stay true. A single toast that is
        // not the starting message shows that the export has ended and reported, which it does
        // even after a reset.
        const auto texts = toast_texts(view.get());
        return texts.size() == 1 && texts[0] != kQuotePdfStartingMessage;
    }));
    EXPECT_TRUE(view->busy);
    view->busy = false;
}

TEST_F(QuoteExportView, ExcelExportWritesTheWorkbook) {
    chooser.chooser->answer = dir.root() / "bao-gia";
    start_quote_xlsx_export(*view);
    // A longer limit than in the PDF tests, since this export writes and saves a real workbook.
    ASSERT_TRUE(wait_until([&] { return !view->busy; }, 8000));
    settle();
    const fs::path path = dir.root() / "bao-gia.xlsx";
    ASSERT_EQ(xlsx_calls.size(), 1u);
    EXPECT_EQ(xlsx_calls[0].path, path);
    EXPECT_EQ(chooser.chooser->requests[0].title.toStdString(), "Xuất báo giá ra Excel (.xlsx)");
    EXPECT_EQ(chooser.chooser->requests[0].filter.toStdString(), "Sổ tính Excel (*.xlsx)");
    // No toast before the Excel export starts, the saved one after.
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã xuất Excel: " + path.string()}));
    // The file is opened again with a reader, so the test covers what was stored and not just the
    // path and the toast.
    const auto book = test::read_xlsx_book(path);
    EXPECT_EQ(book.sheet("RovUda").text("A5"), "BẢNG BÁO GIÁ");
}

TEST_F(QuoteExportView, MenuItemsFollowTheBusyFlag) {
    QToolButton* button = make_quote_export_dropdown(*view, view.get());
    EXPECT_EQ(button->objectName().toStdString(), "export-quote-dropdown");
    EXPECT_EQ(button->text().toStdString(), "Xuất");
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    auto* pdf = menu->findChild<QAction*>("export-quote-pdf");
    auto* xlsx = menu->findChild<QAction*>("export-quote-xlsx");
    ASSERT_TRUE(pdf && xlsx);
    EXPECT_EQ(pdf->text().toStdString(), "Xuất PDF (A4)");
    EXPECT_EQ(xlsx->text().toStdString(), "Xuất Excel (.xlsx)");
    EXPECT_TRUE(pdf->isEnabled() && xlsx->isEnabled());

    // Setting the flag does not touch the menu by itself. Its items take the new state when the
    // menu is rendered again.
    view->busy = true;
    render_quote_export_menu(*view, *menu);
    // Looked up again by name, since rendering the menu may have replaced the earlier actions and
    // left the old pointer dangling.
    pdf = menu->findChild<QAction*>("export-quote-pdf");
    EXPECT_FALSE(pdf->isEnabled());
    view->busy = false;

    // The item starts the export (here cancelled in the dialog).
    render_quote_export_menu(*view, *menu);
    // The trigger only queues the export. The dialog opens once events are processed, after the
    // menu's own handling of the click has returned.
    menu->findChild<QAction*>("export-quote-xlsx")->trigger();
    EXPECT_TRUE(chooser.chooser->requests.empty()) << "the dialog waits for the menu's click to return";
    QCoreApplication::processEvents();
    EXPECT_EQ(chooser.chooser->requests.size(), 1u);
    EXPECT_FALSE(view->busy);

    // Optional picture for looking at by eye. With the variable unset or empty nothing is written,
    // and the result of the test does not depend on it.
    if (const char* shots = std::getenv("ZAREM_UI_REVIEW_DIR"); shots && *shots) {
        fs::create_directories(shots);
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        menu->grab().save(QString::fromStdString((fs::path(shots) / "quote-export-menu.png").string()));
        menu->hide();
    }
}

// A save dialog that behaves like a real one: it runs an event loop of its
// own, in which the view redraws, before it answers.
class SpinningChooser : public FakeChooser {
public:
    // Not owned, and may stay null, in which case the chooser still spins its loop but asks for no
    // redraw.
    QuotesView* view = nullptr;
    std::optional<std::filesystem::path> choose_save_path(QWidget* parent, const FileDialogRequest& request) override {
        // One redraw is requested before the loop starts and one 40 ms into it. The loop ends
        // another 40 ms later, so both can be carried out while the dialog counts as open.
        if (view) view->request_redraw();
        QEventLoop loop;
        QTimer::singleShot(40, &loop, [&] {
            if (view) view->request_redraw();
            QTimer::singleShot(40, &loop, &QEventLoop::quit);
        });
        // Blocks the caller as a modal dialog does, while events for the view go on being handled.
        loop.exec();
        return FakeChooser::choose_save_path(parent, request);
    }
};

TEST_F(QuoteExportView, HeaderMenuExportsSurviveTheRedrawsOfTheOpenDialog) {
    auto spinning = std::make_shared<SpinningChooser>();
    spinning->view = view.get();
    // Takes the place of the fake that the fixture installed, so requests and answers are read
    // from spinning in this test.
    set_file_chooser(spinning);
    view->tab = kBuilderTab;
    view->request_redraw();
    // The view has to be shown with a real size: the clicks below aim at positions inside the
    // button and the menu.
    view->resize(1280, 820);
    view->show();
    settle();

    // The PDF export comes a second time at the end, to show that the header still works after two
    // earlier dialogs and their redraws.
    for (const char* action : {"export-quote-pdf", "export-quote-xlsx", "export-quote-pdf"}) {
        SCOPED_TRACE(action);
        spinning->answer = dir.root() / (std::string(action) + ".out");
        // A QPointer turns null when its object is deleted, so the checks at the end of the round
        // can tell whether a redraw destroyed the button or the menu.
        QPointer<QToolButton> button = view->findChild<QToolButton*>("export-quote-dropdown");
        ASSERT_TRUE(button);
        QPointer<QMenu> menu = button->menu();
        ASSERT_TRUE(menu);
        bool clicked = false;
        // Clicked as a user does, while the menu runs its own loop.
        QTimer::singleShot(30, menu, [&] {
            auto* item = menu->findChild<QAction*>(action);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->isEnabled());
            const QPoint at = menu->actionGeometry(item).center();
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            // A failed ASSERT leaves the lambda alone and not the test, so this flag tells the
            // outer code that the item was really clicked.
            clicked = true;
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(clicked);
        // Both conditions are needed: the dialog opens after the click has returned, so busy alone
        // could be false simply because the export had not started.
        ASSERT_TRUE(wait_until([&] { return spinning->requests.size() == 1 && !view->busy; }, 8000));
        settle();
        // The dropdown whose item started the export is the one still shown.
        EXPECT_TRUE(button);
        EXPECT_TRUE(menu);
        EXPECT_EQ(view->findChild<QToolButton*>("export-quote-dropdown"), button.data());
        // Empties the list so that the next round again waits for exactly one request.
        spinning->requests.clear();
    }
    EXPECT_EQ(pdf_calls.size(), 2u);
    EXPECT_EQ(xlsx_calls.size(), 1u);
    // Removes the chooser while the view it points to still exists.
    set_file_chooser(nullptr);
}

// ---------------------------------------------------------------------------
// One real compile

TEST(QuotePdfRender, RealTypstCompilesBothLayouts) {
    const auto tool = real_typst();
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    test::TempDataDir dir;
    const fs::path out = review_dir(dir.root() / "out");
    pdf::PdfRenderOptions options = pdf::default_pdf_render_options();
    // Hands out the path of the tool already found, copied into the lambda, so nothing has to be
    // looked up or fetched during the export.
    options.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
    // A folder of its own, so the check further down that it is empty shows that the export
    // removed its work folder.
    options.temp_root = dir.root() / "tmp";
    struct Case {
        const char* file;
        CompanySettings settings;
        QuoteBundle quote;
        // Texts expected on the page. They include labels from the template as well as values from
        // the data file, so a block that was not rendered is noticed.
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"quote-landscape.pdf", company(), landscape_quote(),
         {"BẢNG BÁO GIÁ", "Hiệu lực đến", "Máy khoan Bosch", "Xuất xứ", "TỔNG CỘNG", "Chiết khấu (10%)",
          "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG", "Mã VietQR động", "ĐẠI DIỆN CÔNG TY", "Nguyễn Văn A"}},
        {"quote-appendix.pdf", no_bank(), portrait_quote(),
         {"BẢNG BÁO GIÁ", "Khách lẻ", "PHỤ LỤC HÌNH ẢNH SẢN PHẨM", "Ổ cắm", "Ngày ..... tháng"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto done = export_quote_pdf_with(c.settings, c.quote, pictures().loader(), out / c.file, options);
        ASSERT_TRUE(done) << done.error().full_text();
        EXPECT_EQ(read_file(out / c.file).substr(0, 5), "%PDF-");
        EXPECT_TRUE(fs::is_empty(options.temp_root));
        // The "-" makes pdftotext write to standard output, and -layout keeps the words of a line
        // together as they stand on the page.
        auto text = pdf::run_process({"pdftotext", {"-layout", (out / c.file).string(), "-"}, {},
                                      std::chrono::seconds(30)});
        // Without pdftotext, or when it fails, the text check and the page pictures are left out
        // for this case. The compile, the file header and the clean-up have been checked by then.
        if (!text || text->exit_code != 0) continue;  // no pdftotext here
        for (const auto& t : c.texts) EXPECT_NE(text->std_out.find(t), std::string::npos) << t;
        (void)pdf::run_process({"pdftoppm", {"-png", "-r", "60", (out / c.file).string(),
                                             (out / fs::path(c.file).stem()).string()},
                                {}, std::chrono::seconds(30)});
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
