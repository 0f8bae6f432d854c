/*
 * Checks the dialog that edits one quotation line, from its plain rules up to the running shell.
 * The rule tests pass typed texts, role rights and the line's opening values to functions that
 * return figures, preview texts or a refusal, with no window involved. The dialog tests open it
 * from a builder row or the toolbar, type and click, then read the builder's lines, because a save
 * changes the builder's copy and not the quotation tables. Pictures take another way: a picked
 * file is stored as a media asset at once, and a pin keeps it while an unsaved line refers to it.
 * The last fixture drives the same dialog through the main window.
 */
#include "ui/quote_builder/dialogs/edit_row_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "../builder_ui/builder_test_support.h"
#include "db/catalog.h"
#include "dialog_test_support.h"
#include "utils/image_media.h"
#include "db/b2b_ops/database_tools.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/file_chooser.h"
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"
#include "utils/media_pins.h"

namespace zarem::ui::quote_builder {
namespace {

namespace fs = std::filesystem;
using testing::BuilderUiTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// ---------------------------------------------------------------------------
// Plain rules

TEST(EditRowRules, CustomValuesMergeTrimmedAndBlankRemoves) {
    // The key gone_column stands for a value whose column no longer exists. It has no input, so it
    // is missing from the second argument and must survive; a result built from the inputs alone
    // would lose it.
    const CustomFieldValues old = {{"brand", "Ostral"}, {"origin", "VN"}, {"gone_column", "giữ"}};
    // The brand is trimmed, the blank origin is removed, model is new, and the blank warranty must
    // not leave an empty entry.
    const CustomFieldValues merged =
        merge_custom_field_inputs(old, {{"brand", "  Kiro "}, {"origin", "   "}, {"model", "M-2"}, {"warranty", ""}});
    EXPECT_EQ(merged, (CustomFieldValues{{"brand", "Kiro"}, {"gone_column", "giữ"}, {"model", "M-2"}}));
    EXPECT_EQ(merge_custom_field_inputs({}, {{"a", " "}}), CustomFieldValues{});
}

// Price and VAT are readable here, so a refusal in a test comes from the text which that test
// changed.
EditRowTexts texts_with(std::string name, std::string qty) {
    EditRowTexts t;
    t.name = std::move(name);
    t.qty = std::move(qty);
    t.price = "100000";
    t.vat = "10";
    return t;
}

// "0" used to be taken here while the inline cell refused it, leaving a
// line at 0 đ; and 4,5 of a counted unit was stored.
TEST(EditRowRules, NameAndQuantityRefusals) {
    const EditRowRights admin = edit_row_rights_for_role(UserRole::Admin);
    struct Case {
        const char* name;
        const char* qty;
        const char* unit;
        const char* error;  // none: accepted
        double quantity;
    };
    // A blank unit is read as "Cái", which is why 4,5 without a unit is refused with that name in
    // the message. The unit "m" takes fractions, so " 2,5 " becomes 2.5 after trimming, with a
    // comma as the decimal sign. Zero is refused for "m" too, so that rule does not depend on the
    // unit.
    const Case cases[] = {
        {"  ", "1", "", kEditRowNameMissingMessage, 0},
        {"Van", "-1", "", kEditRowQtyInvalidMessage, 0},
        {"Van", "abc", "", kEditRowQtyInvalidMessage, 0},
        {"Van", "", "", kEditRowQtyInvalidMessage, 0},
        {"Van", "0", "", kEditRowQtyInvalidMessage, 0},
        {"Van", "0", "m", kEditRowQtyInvalidMessage, 0},
        {"Van", " 2,5 ", "m", nullptr, 2.5},
        {"Van", "4,5", "bộ", "Số lượng phải là số nguyên với đơn vị \"bộ\" (vd: 5).", 0},
        {"Van", "4,5", "", "Số lượng phải là số nguyên với đơn vị \"Cái\" (vd: 5).", 0},
        {"Van", "4", "bộ", nullptr, 4.0},
    };
    for (const Case& c : cases) {
        EditRowTexts t = texts_with(c.name, c.qty);
        t.unit = c.unit;
        // The last two arguments are the floor price and the VAT rate the line had at opening.
        // They count where the role may not type a floor or the VAT text is blank.
        auto r = read_edit_row_inputs(t, admin, 0, 10);
        if (c.error) {
            ASSERT_FALSE(r) << c.name << "/" << c.qty;
            EXPECT_EQ(r.error().message, c.error) << c.qty << " " << c.unit;
        } else {
            ASSERT_TRUE(r) << c.qty << ": " << r.error().message;
            EXPECT_DOUBLE_EQ(r->quantity, c.quantity) << c.qty;
        }
    }
    // The name is stored trimmed, and the blank unit is replaced rather than refused.
    EditRowTexts t = texts_with(" Van bi ", "1");
    t.unit = "  ";
    auto r = read_edit_row_inputs(t, admin, 0, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "Van bi");
    EXPECT_EQ(r->unit, "Cái") << "a blank unit";
    // An unreadable price is refused by name, never saved as 0.
    t.price = "mười nghìn";
    r = read_edit_row_inputs(t, admin, 0, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Đơn giá bán không hợp lệ: \"mười nghìn\" không phải số tiền (nhập số đồng, vd: 1.500.000).");
}

// A blank VAT keeps the opening rate; one that does not read as a whole
// percentage 0..100 is refused (it was once clamped or kept silently).
TEST(EditRowRules, VatReadOrTheOpeningValueOrRefused) {
    struct Case {
        const char* typed;
        std::int32_t opening;
        std::optional<std::int32_t> saved;  // none: refused
    };
    // A typed 0 is a value of its own: " 0 " gives 0 and not the opening 10, unlike the empty
    // text. A percent sign is accepted with or without a space before it, while 8,5 is refused
    // because the rate is a whole number.
    const Case cases[] = {{"150", 8, std::nullopt}, {"-5", 8, std::nullopt}, {"8%", 10, 8},
                          {"abc", 5, std::nullopt},  {"", 8, 8},             {" 0 ", 10, 0},
                          {"8,5", 10, std::nullopt}, {"10 %", 8, 10}};
    for (const Case& c : cases) {
        EditRowTexts t = texts_with("Van", "1");
        t.vat = c.typed;
        auto r = read_edit_row_inputs(t, edit_row_rights_for_role(UserRole::Sales), 0, c.opening);
        if (!c.saved) {
            ASSERT_FALSE(r) << c.typed;
            // The end of the message depends on the reason, so the field name at its start is what
            // gets compared.
            EXPECT_TRUE(r.error().message.starts_with("VAT (%)")) << r.error().message;
            continue;
        }
        ASSERT_TRUE(r) << c.typed;
        EXPECT_EQ(r->vat_percent, *c.saved) << "'" << c.typed << "'";
    }
}

TEST(EditRowRules, RolesDecideFloorAndCost) {
    struct Case {
        UserRole role;
        bool floor_editable;
        bool cost_visible;
        std::int64_t floor;  // typed 90000, opening 70000
        std::int64_t cost;   // typed 60000
    };
    // A floor typed by a role that may not edit it is ignored and the opening 70000 stays. For
    // Sales the cost reads as 0 because the field is hidden from them, so the save must keep the
    // line's own cost instead of writing this 0; a dialog test below checks that.
    const Case cases[] = {
        {UserRole::Admin, true, true, 90000, 60000},
        {UserRole::Manager, true, true, 90000, 60000},
        {UserRole::Sales, false, false, 70000, 0},
        {UserRole::Purchasing, false, true, 70000, 60000},
        {UserRole::Accountant, false, true, 70000, 60000},
    };
    for (const Case& c : cases) {
        const EditRowRights rights = edit_row_rights_for_role(c.role);
        EXPECT_EQ(rights.floor_price_editable, c.floor_editable) << user_role_code(c.role);
        EXPECT_EQ(rights.cost_visible, c.cost_visible) << user_role_code(c.role);
        EditRowTexts t = texts_with("Van", "1");
        // Filled in for the roles without the right too, to show that the rights decide and not
        // the absence of a text.
        t.floor_price = "90000";
        t.cost = "60000";
        auto r = read_edit_row_inputs(t, rights, 70000, 10);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->floor_price, c.floor) << user_role_code(c.role);
        EXPECT_EQ(r->cost_price, c.cost) << user_role_code(c.role);
    }
}

TEST(EditRowRules, PreviewsOfFloorAndMargin) {
    const EditRowRights admin = edit_row_rights_for_role(UserRole::Admin);
    EditRowTexts t = texts_with("Van", "2");
    t.price = "100000";
    t.cost = "80000";
    EditRowFigures f = edit_row_figures(t, admin, 0);
    EXPECT_EQ(f.total, 200000);
    EXPECT_EQ(edit_row_price_preview(f), "= 100.000 đ (Thành tiền: 200.000 đ)");
    // The margin is taken on the selling price: (100000 - 80000) / 100000 = 20 %. Taken on the
    // cost it would be 25 %.
    EXPECT_EQ(edit_row_cost_preview(f), "= 80.000 đ • Lãi/ĐV: +20.000 đ (20,0%)");

    // Both limits now lie above the price of 100000. Each warning takes the place of the total or
    // the margin in its preview text.
    t.floor_price = "120000";
    t.cost = "150000";
    f = edit_row_figures(t, admin, 0);
    EXPECT_TRUE(f.below_floor);
    EXPECT_TRUE(f.below_cost);
    EXPECT_EQ(edit_row_price_preview(f), "= 100.000 đ — Thấp hơn giá sàn (120.000 đ)!");
    EXPECT_EQ(edit_row_cost_preview(f), "= 150.000 đ — Cảnh báo: Đơn giá bán thấp hơn giá vốn!");

    // Sales: the floor is the line's, the cost never counts.
    f = edit_row_figures(t, edit_row_rights_for_role(UserRole::Sales), 1);
    // The text 120000 is still in t, yet the opening floor of 1 counts for Sales, so a price of
    // 100000 is not below the floor.
    EXPECT_EQ(f.floor, 1);
    EXPECT_FALSE(f.below_floor);
    EXPECT_FALSE(f.below_cost);
    t.qty = "x";
    t.cost = "0";
    f = edit_row_figures(t, admin, 0);
    // The preview is milder than the save: read_edit_row_inputs refuses such a quantity, whereas
    // the figures have to show something while the user is still typing.
    EXPECT_EQ(f.total, 0) << "an unreadable quantity counts as 0";
    // With a cost of 0 the margin is left out; it would otherwise read as 100 %.
    EXPECT_EQ(edit_row_cost_preview(f), "= 0 đ");
}

TEST(EditRowRules, SourcingContextPrefersTheRequestLeadTimeAndTheLineValidity) {
    QuoteItem line;
    line.custom_fields = {{"lead_time", " 2 tuần "}};
    // No request exists for this line, so the lead time comes from its custom field, trimmed.
    EXPECT_EQ(edit_row_sourcing_context(line, nullptr).lead_time, "2 tuần");
    SourcingRequest r;
    r.lead_time = " 4-6 tuần ";
    r.price_valid_until = "2025-04-30";
    r.public_note = "  Hàng đặt  ";
    r.responded_by = " Mua hàng ";
    EditRowSourcingContext c = edit_row_sourcing_context(line, &r);
    EXPECT_EQ(c.lead_time, "4-6 tuần");
    // The line has no validity date yet, so the one from the request is shown.
    EXPECT_EQ(c.price_valid_until, "2025-04-30");
    EXPECT_EQ(c.purchasing_note, "Hàng đặt");
    EXPECT_EQ(c.responded_by, "Mua hàng");
    line.price_valid_until = " 2025-05-15 ";
    // The two fields rank their sources the other way round: the line's own validity date wins
    // over the request, while the request's lead time wins over the line.
    EXPECT_EQ(edit_row_sourcing_context(line, &r).price_valid_until, "2025-05-15");
    // A lead time of blanks counts as missing and lets the line's value through again.
    r.lead_time = "  ";
    EXPECT_EQ(edit_row_sourcing_context(line, &r).lead_time, "2 tuần");
}

// ---------------------------------------------------------------------------
// The dialog over a builder

QWidget* edit_row_dialog() { return testing::find_dialog(kEditRowDialogId); }

// Answers an open question with the path set by the test, without showing a window. An empty
// answer means that the user cancelled; questions for a save path or a folder are answered that
// way too.
class OneFileChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    int asked = 0;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest& request) override {
        ++asked;
        // Kept so that a test can check which file types the dialog asked for.
        last_filter = request.filter;
        return answer;
    }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    QString last_filter;
};

// The dialog works on the builder of the view from the base fixture, so the tests prepare lines
// there and read the outcome from the same place.
class EditRowDialogTest : public BuilderUiTest {
protected:
    // The base comes first because it provides the view on which the dialogs are installed. Admin
    // is the starting role; a test that needs another signs in again.
    void SetUp() override {
        BuilderUiTest::SetUp();
        install_quote_view_dialogs(*view);
        set_file_chooser(chooser);
        sign_in(UserRole::Admin);
    }
    // A dialog left open by a failed test is closed while its view still exists, and the chooser
    // is taken out before the base goes down.
    void TearDown() override {
        if (QWidget* d = dialog()) d->close();
        set_file_chooser(nullptr);
        BuilderUiTest::TearDown();
    }
    QWidget* dialog() const { return edit_row_dialog(); }
    // The button's id counts rows from 0 while the window title counts from 1, so row 1 opens
    // "Chỉnh sửa dòng #2". Returns null when no dialog came up.
    QWidget* open_from_row(std::size_t i) {
        frame();
        auto* edit = find<QPushButton>("edit-row-" + std::to_string(i));
        EXPECT_NE(edit, nullptr);
        if (!edit) return nullptr;
        QTest::mouseClick(edit, Qt::LeftButton);
        settle();
        return dialog();
    }
    // Accepts a null dialog and reports nothing when the widget is missing, so a test can also use
    // it to show that a field is absent.
    template <class W = QWidget>
    W* in(QWidget* d, const char* id) {
        return d ? d->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    void type(QWidget* d, const char* id, const QString& text) {
        auto* input = in<QLineEdit>(d, id);
        ASSERT_NE(input, nullptr) << id;
        // Replaces the whole text, as if the old content had been selected and typed over.
        input->setText(text);
    }
    // A failed ASSERT leaves this helper alone; the test that called it goes on, so later checks
    // may report the same cause again.
    void press(QWidget* d, const char* id) {
        auto* b = in<QAbstractButton>(d, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // A hidden label gives an empty text even if it still holds an earlier message, since the user
    // cannot see it.
    QString error_of(QWidget* d) {
        auto* e = in<QLabel>(d, "edit-row-dialog-error");
        return e && !e->isHidden() ? e->text() : QString();
    }
    fs::path picture(const char* name, Qt::GlobalColor colour) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const fs::path path = dir.root() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    // Returns -1 when the query yields nothing. A count(*) cannot be negative, so the comparison
    // in the test then fails instead of passing by chance.
    std::int64_t count(const char* sql) {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        auto v = (*db)->query_i64(sql);
        EXPECT_TRUE(v);
        return v && *v ? **v : -1;
    }

    // The fixture keeps its own hold on the chooser, so a test can change the answer after it was
    // installed.
    std::shared_ptr<OneFileChooser> chooser = std::make_shared<OneFileChooser>();
};

TEST_F(EditRowDialogTest, EditFromTheRowButtonChangesOnlyTheBuilderCopy) {
    set_lines(2, 0);
    // The custom inputs are numbered by column position: brand is row-cf-0 and origin is row-cf-1.
    view->builder().set_columns({{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", false}});
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        // The key old_key has no column and therefore no input. It has to come through the save
        // untouched.
        l[1].custom_fields = {{"brand", "Ostral"}, {"old_key", "giữ"}};
        l[1].cost_price = 500;
        l[1].floor_price = 1500;
    });
    // Clears the mark left by the preparation, so the dirty state checked at the end comes from
    // the dialog's save.
    view->builder().set_dirty(false);
    QWidget* d = open_from_row(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), 640);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chỉnh sửa dòng #2"));
    EXPECT_EQ(in<QLineEdit>(d, "row-name")->text(), QString::fromUtf8("Hàng 2"));
    EXPECT_EQ(in<QLineEdit>(d, "row-price")->text(), QStringLiteral("2.000"));
    EXPECT_EQ(in<QLineEdit>(d, "row-cf-0")->text(), QStringLiteral("Ostral"));
    EXPECT_EQ(in<QLineEdit>(d, "row-cf-1")->placeholderText(), QString::fromUtf8("Xuất xứ"));

    // The blank name is refused in the dialog, typing a name clears it.
    type(d, "row-name", "  ");
    press(d, "edit-row-ok");
    // The same pointer shows that the refused save left the dialog open with its content.
    ASSERT_EQ(dialog(), d);
    EXPECT_EQ(error_of(d), QString::fromUtf8(kEditRowNameMissingMessage));
    type(d, "row-name", "Van bi DN50");
    EXPECT_TRUE(error_of(d).isEmpty());

    type(d, "row-qty", "3");
    type(d, "row-price", "1000");
    // Below the floor: the preview warns, the save is still allowed.
    EXPECT_EQ(in<QLabel>(d, "row-price-preview")->text(),
              QString::fromUtf8("= 1.000 đ — Thấp hơn giá sàn (1.500 đ)!"));
    // A blank removes the brand from the line, just as in the plain merge rule.
    type(d, "row-cf-0", " ");
    type(d, "row-cf-1", "Việt Nam");
    press(d, "edit-row-ok");
    EXPECT_EQ(dialog(), nullptr);
    const QuoteItem& l = view->builder().lines()[1];
    EXPECT_EQ(l.item_name, "Van bi DN50");
    EXPECT_DOUBLE_EQ(l.quantity, 3.0);
    // 3 x 1000: the total follows the two typed figures and is not a field of its own.
    EXPECT_EQ(l.line_total, 3000);
    EXPECT_EQ(l.custom_fields, (CustomFieldValues{{"old_key", "giữ"}, {"origin", "Việt Nam"}}));
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(view->builder().lines().size(), 2u);
    EXPECT_EQ(count("SELECT count(*) FROM quote_items"), 0) << "nothing written";
    frame();
    EXPECT_EQ(find<QLineEdit>("line-qty-input-1")->text(), QStringLiteral("3")) << "the row shows the new quantity";
    screenshot("edit-row-dialog-after");
}

TEST_F(EditRowDialogTest, SalesEditKeepsTheCostAndANewLineGetsNone) {
    sign_in(UserRole::Sales, "u-7", "Kinh doanh");
    set_lines(1, 0);
    // Makes the quotation one that the signed-in user u-7 created.
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-7"; });
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].cost_price = 700;
        l[0].floor_price = 900;
    });
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    // The fields are not built at all for Sales, rather than shown as disabled.
    EXPECT_EQ(in<QLineEdit>(d, "row-cost"), nullptr) << "no cost field for Sales";
    EXPECT_EQ(in<QLabel>(d, "row-cost-preview"), nullptr);
    EXPECT_EQ(in<QLineEdit>(d, "row-floor"), nullptr);
    type(d, "row-price", "800");
    press(d, "edit-row-ok");
    // Reading the inputs gives Sales a cost of 0, so this 700 proves that the save kept the line's
    // own value. The price of 800 lies below the floor of 900 and is saved nevertheless.
    EXPECT_EQ(view->builder().lines()[0].cost_price, 700);
    EXPECT_EQ(view->builder().lines()[0].floor_price, 900);
    EXPECT_EQ(view->builder().lines()[0].unit_price, 800);

    // A new line from the toolbar, on the last page, with no cost.
    view->builder().set_vat_percent(8);
    set_lines(50, 0);
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-7"; });
    frame();
    QTest::mouseClick(find<QPushButton>("add-blank-row-btn"), Qt::LeftButton);
    settle();
    d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Thêm dòng hạng mục mới"));
    EXPECT_EQ(in<QLineEdit>(d, "row-unit")->text(), QString::fromUtf8("Cái"));
    EXPECT_EQ(in<QLineEdit>(d, "row-qty")->text(), QStringLiteral("1"));
    // The new line takes over the rate of 8 set on the builder above.
    EXPECT_EQ(in<QLineEdit>(d, "row-vat")->text(), QStringLiteral("8"));
    type(d, "row-name", "Dịch vụ lắp đặt");
    type(d, "row-qty", "0");
    type(d, "row-unit", " ");
    press(d, "edit-row-ok");
    // A line of 0 is refused here as in the inline cell (it used to be added at 0 đ).
    EXPECT_EQ(view->builder().lines().size(), 50u);
    // The refusal keeps the dialog open, so the next quantity goes into the same one with the name
    // already typed.
    ASSERT_EQ(dialog(), d);
    type(d, "row-qty", "2");
    press(d, "edit-row-ok");
    ASSERT_EQ(view->builder().lines().size(), 51u);
    const QuoteItem& added = view->builder().lines().back();
    EXPECT_EQ(added.item_name, "Dịch vụ lắp đặt");
    EXPECT_EQ(added.unit, "Cái");
    // No price was typed, so the total is 0. A price of 0 is accepted; it is the quantity that may
    // not be 0.
    EXPECT_EQ(added.line_total, 0);
    EXPECT_EQ(added.cost_price, 0);
    EXPECT_EQ(added.vat_percent, 8);
    // One past the 50 lines that were there, which puts the new line at the end.
    EXPECT_EQ(added.sort_order, 51);
    EXPECT_EQ(added.id, 0);
    // Pages count from 0, so with 51 lines the pager has moved on to the page that shows the new
    // one.
    EXPECT_EQ(view->builder().line_pager().page, 1u) << "the last page";
}

TEST_F(EditRowDialogTest, ManagerTypesFloorAndCostAndSeesTheMargin) {
    sign_in(UserRole::Purchasing);
    set_lines(1, 0);
    // Purchasing cannot edit quotations: nothing opens.
    open_edit_row_dialog(*view, true, 0);
    settle();
    EXPECT_EQ(dialog(), nullptr);

    sign_in(UserRole::Manager);
    set_lines(1, 0);
    // With the floor at 0 the badge looked for below can only come from the typed 120000.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[0].floor_price = 0; });
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    type(d, "row-price", "100000");
    type(d, "row-cost", "80000");
    EXPECT_EQ(in<QLabel>(d, "row-cost-preview")->text(), QString::fromUtf8("= 80.000 đ • Lãi/ĐV: +20.000 đ (20,0%)"));
    type(d, "row-floor", "120000");
    // The badge is searched by its text, after the floor was typed, so the match also proves that
    // it follows the input at once.
    bool danger_floor_badge = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("Giá sàn: 120.000 đ")) danger_floor_badge = true;
    EXPECT_TRUE(danger_floor_badge);
    press(d, "edit-row-ok");
    // The price of 100000 is below this floor, and the save goes through: the badge warns and does
    // not block.
    EXPECT_EQ(view->builder().lines()[0].floor_price, 120000);
    EXPECT_EQ(view->builder().lines()[0].cost_price, 80000);
}

// Every figure of the line editor refuses a text it cannot read: the dialog
// stays, the refusal names the field and the builder's line keeps its
// values (a VAT "abc" once closed the dialog and kept 10 %).
TEST_F(EditRowDialogTest, UnreadableFiguresAreRefusedAndTheLineKept) {
    sign_in(UserRole::Manager);
    set_lines(1, 0);
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].vat_percent = 10;
        l[0].floor_price = 500;
        l[0].cost_price = 400;
    });
    // A copy, not a reference, so the comparison after each refusal is made with the values from
    // before the loop.
    const QuoteItem before = view->builder().lines()[0];
    struct Case {
        const char* field;
        const char* typed;
        const char* message_start;
    };
    // The start of each message names the field and the kind of refusal: unreadable, not whole,
    // negative or out of range. Money is read as whole đồng, so 4,5 is refused as a price, and
    // short forms such as 5tr or 1e9 are not expanded. The long run of nines is readable but above
    // the limit.
    const Case cases[] = {
        {"row-vat", "abc", "VAT (%) không hợp lệ"},
        {"row-vat", "8,5", "VAT (%) phải là số nguyên"},
        {"row-vat", "-5", "VAT (%) không được âm"},
        {"row-vat", "101", "VAT (%) phải từ 0 đến 100%"},
        {"row-vat", "10 ngày", "VAT (%) không hợp lệ"},
        {"row-price", "3,2trieu", "Đơn giá bán không hợp lệ"},
        {"row-price", "5tr", "Đơn giá bán không hợp lệ"},
        {"row-price", "-1000000", "Đơn giá bán không được âm"},
        {"row-price", "99.999.999.999.999.999", "Đơn giá bán vượt quá"},
        {"row-floor", "10 ngày", "Giá sàn không hợp lệ"},
        {"row-cost", "mười triệu", "Giá vốn nội bộ không hợp lệ"},
        {"row-price", "4,5", "Đơn giá bán không hợp lệ"},
        {"row-price", "abc", "Đơn giá bán không hợp lệ"},
        {"row-floor", "1e9", "Giá sàn không hợp lệ"},
        {"row-qty", "abc", "Số lượng không hợp lệ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " [" + c.typed + "]");
        // Each case opens the dialog anew, so a text typed for one field cannot cause the refusal
        // of the next.
        QWidget* d = open_from_row(0);
        ASSERT_NE(d, nullptr);
        type(d, c.field, QString::fromUtf8(c.typed));
        press(d, "edit-row-ok");
        ASSERT_EQ(dialog(), d) << "the dialog stays open";
        EXPECT_TRUE(error_of(d).startsWith(QString::fromUtf8(c.message_start))) << error_of(d).toStdString();
        // The refused field has the focus with its text selected: the next
        // key typed replaces it (a "7" after "abc" once went nowhere).
        settle();
        auto* field = d->findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        // Asks the dialog for its own focus widget, which does not depend on the window being the
        // active one on the test machine.
        EXPECT_EQ(d->focusWidget(), field) << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(field->selectedText(), field->text());
        const QuoteItem& now = view->builder().lines()[0];
        EXPECT_EQ(now.vat_percent, before.vat_percent);
        EXPECT_EQ(now.unit_price, before.unit_price);
        EXPECT_EQ(now.floor_price, before.floor_price);
        EXPECT_EQ(now.cost_price, before.cost_price);
        // Closed over what was typed: asked first, and the user lets it go.
        d->close();
        settle();
        // The question is a window of its own and not a child looked up in the dialog, hence the
        // search over the top-level widgets.
        QWidget* ask = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QStringLiteral("discard-typed-dialog")) ask = w;
        ASSERT_NE(ask, nullptr) << "typed figures were dropped without asking";
        QTest::mouseClick(ask->findChild<QAbstractButton*>(QStringLiteral("discard-typed-dialog-confirm")), Qt::LeftButton);
        settle();
        // Agreeing to drop the text closes the dialog as well; one left open would be mistaken for
        // the next case's.
        ASSERT_EQ(dialog(), nullptr);
    }
    // A blank VAT keeps the line's rate; a readable one is taken.
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    type(d, "row-vat", " 8 % ");
    press(d, "edit-row-ok");
    // Spaces around the figure and before the percent sign do not matter: " 8 % " is taken as 8.
    EXPECT_EQ(view->builder().lines()[0].vat_percent, 8);
}

// The confirm button says what it does (adding a line, or updating one),
// and Hủy drops typed content only once the user agrees; an untouched
// dialog closes at once.
TEST_F(EditRowDialogTest, TheButtonSaysAddOrUpdateAndHuyAsksBeforeDroppingWhatWasTyped) {
    // One line at the start and, as no case confirms its dialog, one line after each case.
    set_lines(1, 0);
    const auto discard_question = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QStringLiteral("discard-typed-dialog")) return w;
        // The cast gives both returns the type QWidget*. Without a declared return type the lambda
        // could not mix that with a bare nullptr.
        return static_cast<QWidget*>(nullptr);
    };
    struct Case {
        const char* name;
        bool adding;
        const char* typed;  // nullptr: nothing typed
        const char* answer;  // the question's button, when asked
        bool stays_open;
    };
    // An entry without typed text names no answer, since no question is expected there. The two
    // adding cases with text differ only in the answer, which decides whether the dialog stays.
    const Case cases[] = {
        {"new line, untouched", true, nullptr, nullptr, false},
        {"new line, typed, keep typing", true, "Dịch vụ lắp đặt", "discard-typed-dialog-cancel", true},
        {"new line, typed, drop it", true, "Dịch vụ lắp đặt", "discard-typed-dialog-confirm", false},
        {"edited line, untouched", false, nullptr, nullptr, false},
        {"edited line, typed, drop it", false, "Tên mới", "discard-typed-dialog-confirm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* d = nullptr;
        if (c.adding) {
            frame();
            QTest::mouseClick(find<QPushButton>("add-blank-row-btn"), Qt::LeftButton);
            settle();
            d = dialog();
        } else {
            d = open_from_row(0);
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(in<QAbstractButton>(d, "edit-row-ok")->text(),
                  c.adding ? QStringLiteral("Thêm dòng") : QStringLiteral("Cập nhật"));
        if (c.typed) type(d, "row-name", QString::fromUtf8(c.typed));
        press(d, "edit-row-cancel");
        QWidget* ask = discard_question();
        // The question must appear exactly in the cases that name an answer, so both a missing and
        // a needless question fail here.
        EXPECT_EQ(ask != nullptr, c.answer != nullptr) << "asked: " << (ask != nullptr);
        if (ask && c.answer) {
            QTest::mouseClick(ask->findChild<QAbstractButton*>(QString::fromLatin1(c.answer)), Qt::LeftButton);
            settle();
        }
        EXPECT_EQ(dialog() != nullptr, c.stays_open);
        if (c.stays_open) {
            EXPECT_EQ(in<QLineEdit>(d, "row-name")->text(), QString::fromUtf8(c.typed)) << "what was typed is kept";
            // Leave it for the next case.
            press(d, "edit-row-cancel");
            // The text is still typed, so the second Hủy asks again and has to be confirmed before
            // the dialog goes away.
            if (QWidget* again = discard_question())
                QTest::mouseClick(again->findChild<QAbstractButton*>(QStringLiteral("discard-typed-dialog-confirm")),
                                  Qt::LeftButton);
            settle();
        }
        ASSERT_EQ(view->builder().lines().size(), 1u) << "nothing was added";
    }
}

TEST_F(EditRowDialogTest, ASaveAfterAResetIsDroppedWithAWarning) {
    set_lines(1, 0);
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    type(d, "row-name", "Đổi tên");
    // The dialog was opened under the earlier epoch, so its row index may no longer mean the same
    // line. Its save must then close it and change nothing.
    ++view->view_epoch;  // what a sign-in change does to the view
    press(d, "edit-row-ok");
    EXPECT_EQ(dialog(), nullptr);
    // The line keeps its old name, and the toast below tells the user that the typed change was
    // lost.
    EXPECT_EQ(view->builder().lines()[0].item_name, "Hàng 1");
    const auto toasts = toast_texts(view->window());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), kEditRowDroppedMessage);
}

TEST_F(EditRowDialogTest, PickedPictureIsStoredPinnedAndKeptOnCancel) {
    set_lines(1, 0);
    // An unreadable file: the error in the dialog, the line unchanged.
    const fs::path junk = dir.root() / "junk.png";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the dialog reads the file.
    std::ofstream(junk, std::ios::binary) << "not a picture";
    chooser->answer = junk;
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    // The button for removing the picture is shown only while there is one, so the test uses it as
    // the sign that a picture is set.
    EXPECT_FALSE(in<QAbstractButton>(d, "row-clear-img")->isVisible());
    press(d, "row-pick-img");
    EXPECT_EQ(chooser->last_filter, QStringLiteral("Hình ảnh (*.png *.jpg *.jpeg *.webp *.bmp)"));
    // Looked up once and used again below: after a successful pick the label is hidden, not
    // replaced.
    auto* image_error = in<QLabel>(d, "edit-row-image-error");
    // The result of the pick may arrive after the click has returned, so the test waits for it.
    // The same goes for the picture below.
    ASSERT_TRUE(wait_until([&] { return image_error->isVisible(); }));
    EXPECT_TRUE(image_error->text().startsWith(QString::fromUtf8("Lỗi ảnh: ")));

    // A real picture: stored at once, pinned, shown.
    chooser->answer = picture("red.png", Qt::red);
    press(d, "row-pick-img");
    ASSERT_TRUE(wait_until([&] { return in<QAbstractButton>(d, "row-clear-img")->isVisible(); }));
    EXPECT_FALSE(image_error->isVisible());
    // One row, so the unreadable file left nothing in the table.
    EXPECT_EQ(count("SELECT count(*) FROM media_assets"), 1);
    EXPECT_FALSE(in<QLabel>(d, "row-img-box")->pixmap().isNull());
    // Cancelled: the line keeps no picture, the asset stays stored.
    press(d, "edit-row-cancel");
    // The cancel closes at once: a picked picture alone does not raise the question about dropping
    // typed content.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(view->builder().lines()[0].image_hash.empty());
    EXPECT_EQ(count("SELECT count(*) FROM media_assets"), 1);

    // Picked and saved: the view holds the pin until the quotation is saved.
    d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    press(d, "row-pick-img");
    ASSERT_TRUE(wait_until([&] { return in<QAbstractButton>(d, "row-clear-img")->isVisible(); }));
    press(d, "edit-row-ok");
    const std::string hash = view->builder().lines()[0].image_hash;
    ASSERT_EQ(hash.size(), 64u);
    // Exactly one pin remains after the save, so the dialog's own hold has not been added to the
    // view's.
    EXPECT_EQ(media_pin_count(hash), 1u);
    EXPECT_TRUE(view->builder().thumbnails().contains(hash));
    Actor admin;
    admin.role = UserRole::Admin;
    // The line exists only in the builder, so no stored row refers to the picture. The pin is what
    // keeps this run from removing it.
    auto run = db::optimize_database_and_clean_media(database, admin);
    ASSERT_TRUE(run) << run.error().full_text();
    EXPECT_EQ(count("SELECT count(*) FROM media_assets"), 1) << "an unsaved line's picture survives a clean-up";

    // Cancelling a new pick over it, then clearing, leaves the line as it was.
    chooser->answer.reset();
    d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    press(d, "row-pick-img");
    EXPECT_TRUE(in<QAbstractButton>(d, "row-clear-img")->isVisible()) << "a cancelled choice keeps the picture";
    press(d, "row-clear-img");
    EXPECT_FALSE(in<QAbstractButton>(d, "row-clear-img")->isVisible());
    press(d, "edit-row-cancel");
    // The dialog clears its own copy of the picture, so the cancel leaves the line with the hash
    // it had.
    EXPECT_EQ(view->builder().lines()[0].image_hash, hash);
}

TEST_F(EditRowDialogTest, OpeningLoadsTheStoredPictureAndShowsTheSourcingContext) {
    set_lines(1, 0);
    // A stored picture the view has no cache entry for.
    MediaAsset asset;
    {
        // The asset goes into the database directly and not through the dialog, so the view has
        // had no chance to keep a thumbnail of it.
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::green);
        const fs::path p = dir.root() / "g.png";
        ASSERT_TRUE(image.save(QString::fromStdString(p.string()), "PNG"));
        auto prepared = prepare_image_for_media_store(p);
        ASSERT_TRUE(prepared);
        asset = *prepared;
        ASSERT_TRUE(db::insert_media_asset(database, asset));
    }
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        // The id ties the line to its sourcing request; it has to match quote_item_id and the key
        // passed to set_line_sourcing.
        l[0].id = 41;
        l[0].image_hash = asset.hash;
        l[0].sourcing_status = SourcingStatus::NoSource;
    });
    SourcingRequest r;
    r.quote_item_id = 41;
    r.lead_time = "6 tuần";
    // A date long past, so the label reads as expired whatever day the test runs on.
    r.price_valid_until = "2000-01-31";
    view->builder().set_line_sourcing(41, r);
    // Makes sure that the picture shown afterwards was loaded from the database.
    view->builder().clear_thumbnails();
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_until([&] { return !in<QLabel>(d, "row-img-box")->pixmap().isNull(); }));
    // The loaded picture also goes into the view's own store, where the builder row can use it.
    EXPECT_TRUE(view->builder().thumbnails().contains(asset.hash));
    std::vector<QString> texts;
    for (QLabel* l : d->findChildren<QLabel*>()) texts.push_back(l->text());
    auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), QString::fromUtf8(t)) != texts.end(); };
    EXPECT_TRUE(has("Tiến độ: 6 tuần"));
    EXPECT_TRUE(has("Hết hạn giá NCC: 31/01/2000"));
    EXPECT_TRUE(has("Mua hàng báo Không nguồn — vui lòng liên hệ Mua hàng hoặc đổi mã thay thế."));
    screenshot("edit-row-dialog-context");
    // Saves a picture of the dialog for people to look at when the variable is set. The test's
    // result does not depend on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        d->grab().save(QDir(QString::fromUtf8(out)).filePath(QStringLiteral("edit-row-dialog.png")));
}

// A line note and purchasing's answer stored with attribute keys open under
// the catalog's labels and the company's own column: the user edits (and
// saves) what the row shows.
TEST_F(EditRowDialogTest, NotesWithAttributeKeysOpenUnderTheirLabels) {
    set_lines(1, 0);
    {
        // The settings are copied, changed and handed back as a whole, so the other settings stay
        // as they were.
        CompanySettings settings = view->builder().settings();
        settings.default_custom_columns = {{"cap_ip", "Cấp bảo vệ", true}};
        view->builder().set_settings(std::move(settings));
    }
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].id = 42;
        // Two sources of labels are covered: cap_ip gets its label from the company column set
        // above, bao_hanh from the catalog.
        l[0].note = "bao_hanh: 12 tháng | cap_ip: 65";
        l[0].sourcing_status = SourcingStatus::Priced;
    });
    SourcingRequest r;
    r.quote_item_id = 42;
    r.public_note = "xuat_xu: Việt Nam | Gấp";
    view->builder().set_line_sourcing(42, r);
    QWidget* d = open_from_row(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(in<QLineEdit>(d, "row-note")->text().toStdString(), "Bảo hành: 12 tháng | Cấp bảo vệ: 65");
    bool answer_shown = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        answer_shown = answer_shown || l->text() == QStringLiteral("Phản hồi Mua hàng: Xuất xứ: Việt Nam | Gấp");
    EXPECT_TRUE(answer_shown);
}

// From the real shell: the toolbar's blank line and the row's edit button.
class EditRowInShellTest : public ::testing::Test {
protected:
    // The offline session is saved before the window opens. After that the order is fixed: show
    // the shell, go to the quotations, start a new one, and wait until the toolbar can be clicked.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing also deleted it, the window would be
        // destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "nav-sales-quotes");
        // A plain pointer into the window's widget tree, valid as long as the window lives.
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        click(window.get(), "new-quote-btn");
        ASSERT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>("add-blank-row-btn");
            return b && b->isVisible();
        }));
    }
    // Waiting events run while the window still exists; after that it is destroyed ahead of the
    // database it uses.
    void TearDown() override {
        settle();
        window.reset();
    }
    static void click(QWidget* in, const char* id) {
        auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    static QWidget* dialog() { return edit_row_dialog(); }

    // Members are destroyed in reverse order, so the window goes first, then the database, and the
    // folder that holds its file goes last.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

TEST_F(EditRowInShellTest, BlankLineThenEdit) {
    click(window.get(), "add-blank-row-btn");
    QWidget* d = nullptr;
    // The dialog may come up after the click has returned; the condition stores it in d as soon as
    // it is there.
    ASSERT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
    d->findChild<QLineEdit*>("row-name")->setText(QString::fromUtf8("Cảm biến áp suất"));
    d->findChild<QLineEdit*>("row-qty")->setText("2");
    d->findChild<QLineEdit*>("row-price")->setText("1.250.000");
    click(d, "edit-row-ok");
    ASSERT_EQ(quotes->builder().lines().size(), 1u);
    // 2 x 1250000. The dots in the typed price are read as thousands separators.
    EXPECT_EQ(quotes->builder().lines()[0].line_total, 2'500'000);
    EXPECT_TRUE(quotes->builder().dirty());
    // The row's edit button has to appear for the new line before it can be clicked.
    ASSERT_TRUE(wait_until([&] {
        auto* b = window->findChild<QAbstractButton*>("edit-row-0");
        return b && b->isVisible();
    }));
    click(window.get(), "edit-row-0");
    ASSERT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
    // Opening the line again shows the stored number grouped with dots, in the form in which it
    // was typed.
    EXPECT_EQ(d->findChild<QLineEdit*>("row-price")->text(), QStringLiteral("1.250.000"));
    auto* vat = d->findChild<QLineEdit*>("row-vat");
    vat->setText("8%");
    // Enter in an input saves the line.
    QTest::keyClick(vat, Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    // The rate shows that the key press saved the line and did not merely close the dialog.
    EXPECT_EQ(quotes->builder().lines()[0].vat_percent, 8);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
