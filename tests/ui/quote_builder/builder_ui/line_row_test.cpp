/*
 * Builds the view model of one quotation row from a QuoteItem and a LineRowInputs, and compares
 * the texts, tones and flags that come out with fixed Vietnamese strings. A row test starts from
 * base_line(), changes the fields it is about, wraps the line with inputs_for() and passes that to
 * build_line_row_model. The inputs point at the line and the sourcing request, so several tests
 * change those objects afterwards and build again without making new inputs. The last tests cover
 * the VAT menu labels and the layout of name and SKU in a real LineItemCell.
 */
#include "ui/quote_builder/builder_ui/line_row.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

// The amounts agree with each other: 2 x 110.000 = 220.000. A test that changes the quantity or
// price leaves line_total as it is here, so it must set the total itself if its result depends on
// it.
QuoteItem base_line() {
    QuoteItem l;
    l.item_name = "Máy bơm";
    l.unit = "Cái";
    l.quantity = 2;
    l.unit_price = 110000;
    l.line_total = 220000;
    l.vat_percent = 10;
    return l;
}

// Keeps the address of the line, so the line must outlive the inputs; a temporary passed here
// would leave a dangling pointer. The fixed value of today keeps the validity tests independent of
// the clock.
LineRowInputs inputs_for(const QuoteItem& line) {
    LineRowInputs in;
    in.index = 0;
    in.line = &line;
    in.line_count = 1;
    in.editable = true;
    in.has_inputs = true;
    in.today = "2025-03-07";
    return in;
}

// Gives the first match, or null when no badge has the prefix. The pointer goes into m.badges and
// is good only until the model is reassigned or destroyed, so tests that rebuild the model look
// the badge up again.
const RowBadge* badge_starting(const LineRowModel& m, std::string_view prefix) {
    for (const RowBadge& b : m.badges)
        if (b.text.starts_with(prefix)) return &b;
    return nullptr;
}

TEST(LineRow, NamesUnitAndNumber) {
    QuoteItem line = base_line();
    // A name of blanks counts as missing and gives the placeholder, while the SKU is shown without
    // its outer blanks. The index counts from 0 and the shown number from 1, so 4 reads "#5".
    line.item_name = "  ";
    line.sku = " SKU-1 ";
    LineRowInputs in = inputs_for(line);
    in.index = 4;
    in.line_count = 9;
    const LineRowModel m = build_line_row_model(in);
    EXPECT_EQ(m.number, "#5");
    EXPECT_EQ(m.name, "(Chưa đặt tên hạng mục)");
    EXPECT_TRUE(m.name_missing);
    EXPECT_EQ(m.sku, "SKU-1");
    EXPECT_EQ(m.unit, "(Cái)");
    EXPECT_EQ(m.total_text, "220.000 đ");
    EXPECT_EQ(m.vat_text, "10%");
    ASSERT_FALSE(m.badges.empty());
    EXPECT_EQ(m.badges.front().text, "Sẵn sàng");
    EXPECT_TRUE(m.badges.front().dot);
}

TEST(LineRow, StockBadgeTones) {
    // Stock 0 is Danger whatever the quantity, stock below the quantity is Warning, and stock
    // equal to it (3 of 3) is already Success. A line with no catalog id, or with id 0, has no
    // stock to show and gets no badge even though 5 is passed in.
    struct Case {
        std::optional<std::int64_t> catalog_id;
        double stock, qty;
        std::optional<BadgeTone> tone;
        const char* text;
    } cases[] = {
        {1, 0, 1, BadgeTone::Danger, "Khả dụng: 0 Cái"},
        {1, 2, 3, BadgeTone::Warning, "Khả dụng: 2 Cái"},
        {1, 3, 3, BadgeTone::Success, "Khả dụng: 3 Cái"},
        {std::nullopt, 5, 1, std::nullopt, ""},
        {0, 5, 1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        QuoteItem line = base_line();
        line.catalog_item_id = c.catalog_id;
        line.quantity = c.qty;
        LineRowInputs in = inputs_for(line);
        in.available_stock = c.stock;
        const LineRowModel m = build_line_row_model(in);
        const RowBadge* b = badge_starting(m, "Khả dụng");
        // No expected tone means the badge must be absent; the continue keeps the checks below
        // from reading through a null pointer.
        if (!c.tone) {
            EXPECT_EQ(b, nullptr) << c.stock;
            continue;
        }
        ASSERT_NE(b, nullptr) << c.stock;
        EXPECT_EQ(b->tone, *c.tone) << c.stock << " / " << c.qty;
        EXPECT_EQ(b->text, c.text);
    }
}

TEST(LineRow, FloorAgainstNetValueAfterTheDiscountShare) {
    QuoteItem line = base_line();
    // The floor is per unit, so it is compared as 100.000 x 2 = 200.000. The unit price of 110.000
    // is above the floor by itself; the discount share alone turns the row to Danger.
    line.floor_price = 100000;
    LineRowInputs in = inputs_for(line);
    in.editable = false;
    in.discount_share = 30000;  // 220.000 - 30.000 = 190.000 < 200.000
    LineRowModel m = build_line_row_model(in);
    ASSERT_NE(badge_starting(m, "Giá sàn"), nullptr);
    EXPECT_EQ(badge_starting(m, "Giá sàn")->text, "Giá sàn: 100.000 đ");
    EXPECT_EQ(badge_starting(m, "Giá sàn")->tone, BadgeTone::Danger);
    EXPECT_TRUE(m.price_danger);
    EXPECT_EQ(m.price_text, "110.000 đ");
    // Without a share the net value is 220.000, above 200.000. The floor badge stays but falls
    // back to Info, so its presence alone is no warning.
    in.discount_share = 0;
    m = build_line_row_model(in);
    EXPECT_EQ(badge_starting(m, "Giá sàn")->tone, BadgeTone::Info);
    EXPECT_FALSE(m.price_danger);
}

TEST(LineRow, InternalWarningOnlyForRolesThatSeeCosts) {
    QuoteItem line = base_line();
    line.unit_price = 100000;
    line.cost_price = 120000;
    LineRowInputs in = inputs_for(line);
    // The price of 100.000 is below the cost of 120.000 in both of the first two builds; the role
    // flag alone decides whether the cost appears in the text.
    in.sees_internal_cost = true;
    EXPECT_EQ(build_line_row_model(in).internal_warning,
              "Cảnh báo nội bộ: Đơn giá thấp hơn giá vốn (120.000 đ)");
    in.sees_internal_cost = false;
    EXPECT_EQ(build_line_row_model(in).internal_warning, "");
    // The inputs point at this line, so the new cost reaches the next build. A cost of 0 gives no
    // warning.
    line.cost_price = 0;
    in.sees_internal_cost = true;
    EXPECT_EQ(build_line_row_model(in).internal_warning, "");
}

TEST(LineRow, SupplierPriceValidity) {
    // A price is still valid on its last day: with today at 2025-03-07 that date is Neutral and
    // the day before is expired. A price that ends before the quotation does is a Warning, and one
    // that ends on the same day is not. Dates may be stored as 2026-05-20 or 20/05/2026 and show
    // alike. The request's date is used when the line has none.
    struct Case {
        const char* line_validity;
        const char* request_validity;
        const char* quote_valid_until;
        const char* text;
        BadgeTone tone;
    } cases[] = {
        {"2025-03-07", "", "", "Hạn giá NCC: 07/03/2025", BadgeTone::Neutral},
        {"2025-03-06", "", "", "Hết hạn giá NCC: 06/03/2025", BadgeTone::Danger},
        {"2026-05-20", "", "2026-05-30", "Hạn giá NCC: 20/05/2026", BadgeTone::Warning},
        {"20/05/2026", "", "2026-05-30", "Hạn giá NCC: 20/05/2026", BadgeTone::Warning},
        {"2026-05-30", "", "2026-05-30", "Hạn giá NCC: 30/05/2026", BadgeTone::Neutral},
        {"", "2026-01-01", "", "Hạn giá NCC: 01/01/2026", BadgeTone::Neutral},
    };
    for (const Case& c : cases) {
        QuoteItem line = base_line();
        line.id = 3;
        line.price_valid_until = c.line_validity;
        SourcingRequest request;
        request.price_valid_until = c.request_validity;
        LineRowInputs in = inputs_for(line);
        in.sourcing = &request;
        in.valid_until = c.quote_valid_until;
        const LineRowModel m = build_line_row_model(in);
        // The single letter matches both "Hạn giá NCC" and "Hết hạn giá NCC", so one lookup serves
        // valid and expired cases.
        const RowBadge* b = badge_starting(m, "H");
        ASSERT_NE(b, nullptr) << c.line_validity;
        EXPECT_EQ(b->text, c.text) << c.line_validity;
        EXPECT_EQ(b->tone, c.tone) << c.line_validity << " against " << c.quote_valid_until;
    }
}

TEST(LineRow, PurchasingAnswerAndLeadTime) {
    QuoteItem line = base_line();
    // With no note from purchasing the callout gives a standard sentence, and the lead time comes
    // from the line's own custom field.
    line.sourcing_status = SourcingStatus::NoSource;
    line.custom_fields["lead_time"] = "3 tuần";
    SourcingRequest request;
    LineRowInputs in = inputs_for(line);
    in.sourcing = &request;
    LineRowModel m = build_line_row_model(in);
    ASSERT_TRUE(m.callout);
    EXPECT_EQ(m.callout->tone, BadgeTone::Danger);
    EXPECT_EQ(m.callout->text, "Mua hàng báo Không nguồn — vui lòng liên hệ Mua hàng hoặc đổi mã thay thế.");
    EXPECT_EQ(badge_starting(m, "Tiến độ")->text, "Tiến độ: 3 tuần");
    EXPECT_EQ(m.badges.front().tone, BadgeTone::Danger);

    // The note now replaces the standard advice, and the request's lead time of 5 days wins over
    // the 3 weeks on the line.
    request.public_note = "Hãng ngừng sản xuất";
    request.lead_time = "5 ngày";
    m = build_line_row_model(in);
    EXPECT_EQ(m.callout->text, "Mua hàng báo Không nguồn: Hãng ngừng sản xuất");
    EXPECT_EQ(badge_starting(m, "Tiến độ")->text, "Tiến độ: 5 ngày");

    // The same note under a Priced status is an Info answer instead of a Danger one. The
    // responder's name stands in brackets, and the brackets go too when the name is empty.
    line.sourcing_status = SourcingStatus::Priced;
    request.responded_by = "Bình";
    m = build_line_row_model(in);
    EXPECT_EQ(m.callout->tone, BadgeTone::Info);
    EXPECT_EQ(m.callout->text, "Phản hồi Mua hàng (Bình): Hãng ngừng sản xuất");
    request.responded_by = "";
    EXPECT_EQ(build_line_row_model(in).callout->text, "Phản hồi Mua hàng: Hãng ngừng sản xuất");
}

// A line note and purchasing's answer stored with attribute keys (made
// before the labels were used, or by another copy of the program) read as
// the catalog labels them, the company's own columns included.
TEST(LineRow, NotesWithAttributeKeysReadUnderTheCatalogLabels) {
    QuoteItem line = base_line();
    line.note = "bao_hanh: 12 tháng | xuat_xu: Việt Nam";
    line.sourcing_status = SourcingStatus::Priced;
    SourcingRequest request;
    request.public_note = "brand: Siemens | cap_ip: 65 | Gấp";
    // No column given here has the key bao_hanh or xuat_xu, yet the line note must still read
    // under their labels. The part "Gấp" has no key and passes through unchanged.
    const CatalogLabelMap labels = build_catalog_label_map(
        {{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", true}}, {{"cap_ip", "Cấp bảo vệ", true}});
    LineRowInputs in = inputs_for(line);
    in.sourcing = &request;
    in.labels = &labels;
    const LineRowModel m = build_line_row_model(in);
    EXPECT_EQ(m.note, "Ghi chú: Bảo hành: 12 tháng | Xuất xứ: Việt Nam");
    ASSERT_TRUE(m.callout);
    EXPECT_EQ(m.callout->text, "Phản hồi Mua hàng: Hãng SX: Siemens | Cấp bảo vệ: 65 | Gấp");
}

TEST(LineRow, CustomValuesNoteAndCells) {
    QuoteItem line = base_line();
    // The empty origin is left out of the joined text, with no stray separator, while model
    // appears although its column flag is false.
    line.custom_fields = {{"brand", "ABB"}, {"origin", ""}, {"model", "X1"}};
    line.note = " giao trước Tết ";
    const std::vector<ColumnDef> columns = {
        {"brand", "Hãng SX", true}, {"origin", "Xuất xứ", true}, {"model", "Model", false}};
    LineRowInputs in = inputs_for(line);
    in.columns = columns;
    // One line above the limit: at 21 lines the steppers go and the quantity column is 74 wide; at
    // 20 they are back.
    in.line_count = 21;
    LineRowModel m = build_line_row_model(in);
    EXPECT_EQ(m.custom_values, "Hãng SX: ABB | Model: X1");
    EXPECT_EQ(m.note, "Ghi chú: giao trước Tết");
    EXPECT_FALSE(m.steppers);
    EXPECT_EQ(m.widths, (LineColumnWidths{74, line_price_column_width(true), 56}));
    in.line_count = 20;
    m = build_line_row_model(in);
    EXPECT_TRUE(m.steppers);
    EXPECT_FALSE(m.dec_disabled);
    line.quantity = 1;
    EXPECT_TRUE(build_line_row_model(in).dec_disabled);
    // NaN compares false with every number, so a plain "quantity <= 1" test would leave the minus
    // button enabled here.
    line.quantity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(build_line_row_model(in).dec_disabled);
}

TEST(LineRow, VatMenuKeepsTheOddRateAtTheEnd) {
    auto labels = [](std::int32_t current) {
        std::vector<std::string> out;
        for (const VatMenuEntry& e : vat_rate_menu(current)) out.push_back(e.label);
        return out;
    };
    // 7 is not among the standard rates, so it is added at the end and marked as chosen. 8 is, so
    // it is marked in its place and the menu stays at four entries.
    EXPECT_EQ(labels(7),
              (std::vector<std::string>{"VAT 0%", "VAT 5%", "VAT 8%", "VAT 10%", "VAT 7% (đang chọn)"}));
    EXPECT_EQ(labels(8), (std::vector<std::string>{"VAT 0%", "VAT 5%", "VAT 8% (đang chọn)", "VAT 10%"}));
}

// A long SKU yields its place beside the name: where the cell has room for
// the name alone, the name shows whole whatever the SKU's length, and a
// short SKU that fits beside it costs no extra line.
TEST(LineRow, LongSkuLeavesTheNameWhole) {
    const std::string name = "Máy bơm ly tâm trục ngang Ebara 3M 40-200/7.5 kW";
    struct Case {
        std::size_t sku_chars;
        int width;
    };
    const std::vector<Case> cases = {{10, 420}, {18, 420}, {25, 420}, {32, 420}, {40, 420},
                                     {10, 700}, {25, 520}, {40, 560}, {40, 900}};
    for (const Case& c : cases) {
        std::string sku = "HTKT-";
        // sku_chars is the whole length with the prefix: 10 gives "HTKT-ABCDE". The letters start
        // again at A after Z.
        for (std::size_t i = 0; sku.size() < c.sku_chars; ++i) sku += static_cast<char>('A' + i % 26);
        QuoteItem line = base_line();
        line.item_name = name;
        line.sku = sku;
        const LineRowModel m = build_line_row_model(inputs_for(line));
        LineItemCell cell;
        cell.set_model(m);
        // The cell gets the height it asks for at this width, so name_whole() judges the layout a
        // row would really use.
        cell.resize(c.width, cell.heightForWidth(c.width));
        const QFont name_font = [] {
            QFont f;
            f.setPixelSize(13);
            f.setWeight(QFont::Medium);
            return f;
        }();
        SCOPED_TRACE(sku + " at " + std::to_string(c.width) + " px");
        EXPECT_TRUE(cell.name_whole()) << "the name is cut to \"…\" beside its SKU";
        // The same line without an SKU gives the height that the name needs alone, the measure for
        // both checks below.
        LineItemCell no_sku;
        line.sku.clear();
        no_sku.set_model(build_line_row_model(inputs_for(line)));
        // Name, unit and SKU must fit on one line with 40 px to spare. The text is measured with
        // the font built above, so a change of the cell's name font has to be repeated there, or
        // this picks the wrong branch.
        const bool beside = QFontMetrics(name_font).horizontalAdvance(QString::fromStdString(name + " (Cái)")) +
                                QFontMetrics(name_font).horizontalAdvance(QString::fromStdString(sku)) + 40 <
                            c.width;
        if (beside)
            EXPECT_EQ(cell.heightForWidth(c.width), no_sku.heightForWidth(c.width))
                << "an SKU with room beside the name takes no line of its own";
        else
            EXPECT_GT(cell.heightForWidth(c.width), no_sku.heightForWidth(c.width)) << "the SKU takes its own line";
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
