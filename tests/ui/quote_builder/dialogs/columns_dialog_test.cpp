/*
 * Tests the extra columns of a quote at two levels: plain functions that derive keys and add or
 * toggle columns in a vector, and the dialog that drives them inside a running main window. A
 * column is identified by its key, so duplicates are judged on the key even when labels differ.
 * The dialog cases open a new quote through the real navigation, click by object name and then
 * read the builder, since edits land there at once and mark it unsaved.
 */
#include "ui/quote_builder/dialogs/columns_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::settle;
using testing::wait_until;

// Reduces the columns to their keys in order, so one comparison checks both membership and
// position.
std::vector<std::string> keys(const std::vector<ColumnDef>& columns) {
    std::vector<std::string> out;
    for (const auto& c : columns) out.push_back(c.key);
    return out;
}

TEST(QuoteColumns, KeyFromLabel) {
    struct Case {
        const char* label;
        const char* key;
    };
    // Marks are stripped, including the barred Đ, letters are lowercased, and a run of other
    // characters becomes one underscore with none at the ends: " -- (" shrinks to a single "_". A
    // label with nothing usable falls back to custom_col.
    const Case cases[] = {
        {"Tiến độ", "tien_do"},
        {"  Thời gian giao hàng!! ", "thoi_gian_giao_hang"},
        {"%%%", "custom_col"},
        {"Đường kính -- (mm)", "duong_kinh_mm"},
        {"Hãng SX", "hang_sx"},
        {"Model 2", "model_2"},
    };
    for (const auto& c : cases) EXPECT_EQ(custom_column_key_from_label(c.label), c.key) << c.label;
}

TEST(QuoteColumns, AddRefusesByKeyNotLabel) {
    std::vector<ColumnDef> columns;
    toggle_quote_column_preset(columns, quote_column_presets()[4]);  // lead_time "Tiến độ"
    EXPECT_EQ(add_custom_quote_column(columns, "Tiến độ"), std::nullopt) << "tien_do is not lead_time";
    EXPECT_EQ(add_custom_quote_column(columns, " Hãng SX "), std::nullopt);
    // nullopt means the column was added; otherwise the result is the message to show. "Hãng sx"
    // and "Hãng SX" both give hang_sx, so the second is refused.
    EXPECT_EQ(add_custom_quote_column(columns, "Hãng sx"), std::optional<std::string>("Cột \"Hãng sx\" đã tồn tại trong báo giá."));
    EXPECT_EQ(add_custom_quote_column(columns, "!!"), std::nullopt);
    // "!!" took the fallback key custom_col just before, so a second label made only of symbols
    // collides with it.
    EXPECT_EQ(add_custom_quote_column(columns, "%%"), std::optional<std::string>("Cột \"%%\" đã tồn tại trong báo giá."));
    // A blank label gets its own message, not the duplicate one, although custom_col is already
    // taken: the blank check comes first.
    EXPECT_EQ(add_custom_quote_column(columns, "   "), std::optional<std::string>("Vui lòng nhập tên cột muốn thêm."));
    EXPECT_EQ(keys(columns), (std::vector<std::string>{"lead_time", "tien_do", "hang_sx", "custom_col"}));
    EXPECT_EQ(columns[2].label, "Hãng SX") << "the label stored trimmed";
    EXPECT_TRUE(columns[2].visible_in_export);
}

TEST(QuoteColumns, PresetToggleRemovesTheFirstThenAppendsAtTheEnd) {
    std::vector<ColumnDef> columns = {{"brand", "Hãng", false}, {"x", "X", true}, {"brand", "Hãng 2", true}};
    // Only the first brand goes, leaving "Hãng 2". The next toggle removes that one too, and the
    // third finds no brand left and appends the preset.
    toggle_quote_column_preset(columns, quote_column_presets()[0]);
    EXPECT_EQ(keys(columns), (std::vector<std::string>{"x", "brand"}));
    EXPECT_EQ(columns[1].label, "Hãng 2");
    toggle_quote_column_preset(columns, quote_column_presets()[0]);
    toggle_quote_column_preset(columns, quote_column_presets()[0]);
    EXPECT_EQ(keys(columns), (std::vector<std::string>{"x", "brand"}));
    EXPECT_EQ(columns[1], (ColumnDef{"brand", "Hãng SX", true})) << "the preset appended, shown in exports";
}

// Runs the dialog in a full offline main window over a temporary database. Members are destroyed
// in reverse order, so the database goes before the directory declared above it, and TearDown
// drops the window before either.
class ColumnsDialogInShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window; if closing also deleted it, the pointer would be left
        // dangling and delete it again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "nav-sales-quotes");
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        click(window.get(), "new-quote-btn");
        ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("custom-cols-btn") &&
                                            window->findChild<QAbstractButton*>("custom-cols-btn")->isVisible(); }));
        // Starts each test with no extra columns, whatever a new quote brings, and then clears the
        // dirty flag so that a later true comes from the test's own action.
        change_open_quote(quotes->builder(), [&](Quote& q) { q.column_config.clear(); });
        quotes->builder().set_dirty(false);
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    // Sends a real mouse click, so the button must be visible, and lets the UI settle before the
    // caller looks at the result. The ASSERT macros need a void function, which is why it returns
    // nothing.
    static void click(QWidget* in, const char* id) {
        auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Gives null if the dialog does not show up in time, so callers check the pointer before using
    // it.
    QWidget* open_dialog() {
        click(window.get(), "custom-cols-btn");
        QWidget* d = nullptr;
        wait_until([&] { return (d = find_dialog(kColumnsDialogId)) != nullptr; });
        return d;
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

TEST_F(ColumnsDialogInShellTest, EditsTheBuilderCopyAndMarksItUnsaved) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Tùy chỉnh cột động báo giá"));
    click(d, "q-preset-0");
    EXPECT_TRUE(quotes->builder().dirty());
    EXPECT_EQ(keys(quotes->builder().quote().column_config), (std::vector<std::string>{"brand"}));
    auto* input = d->findChild<QLineEdit*>("q-new-col-input");
    ASSERT_NE(input, nullptr);
    input->setText("Tiến độ");
    click(d, "q-add-col");
    EXPECT_EQ(keys(quotes->builder().quote().column_config), (std::vector<std::string>{"brand", "tien_do"}));
    EXPECT_TRUE(input->text().isEmpty());
    // A duplicate key is refused in the dialog; typing clears the error.
    input->setText("Tien do");
    // "Tien do" has no marks but yields the same key, tien_do, as the column just added. The
    // message quotes the label as typed.
    click(d, "q-add-col");
    auto* error = d->findChild<QLabel*>("cols-dlg-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QString::fromUtf8("Cột \"Tien do\" đã tồn tại trong báo giá."));
    // setText emits textChanged but not textEdited, so the error has to clear on any change of the
    // text, not just on key presses.
    input->setText("Bảo trì");
    EXPECT_FALSE(error->isVisible());

    // Row actions: bounds, order, removal.
    EXPECT_FALSE(d->findChild<QAbstractButton*>("q-col-up-0")->isEnabled());
    EXPECT_FALSE(d->findChild<QAbstractButton*>("q-col-dn-1")->isEnabled());
    click(d, "q-col-dn-0");
    EXPECT_EQ(keys(quotes->builder().quote().column_config), (std::vector<std::string>{"tien_do", "brand"}));
    // Resets the flag after the move, so the check below proves that the removal marks the quote
    // unsaved by itself. Row ids follow position: after the move, row 1 is brand.
    quotes->builder().set_dirty(false);
    click(d, "q-col-del-1");
    EXPECT_EQ(keys(quotes->builder().quote().column_config), (std::vector<std::string>{"tien_do"}));
    EXPECT_TRUE(quotes->builder().dirty());
    // The preset chip appends the preset again at the end.
    click(d, "q-preset-0");
    EXPECT_EQ(keys(quotes->builder().quote().column_config), (std::vector<std::string>{"tien_do", "brand"}));

    click(d, "cols-dlg-done");
    // Polls until the dialog can no longer be found, so d must not be used after this.
    EXPECT_TRUE(wait_until([&] { return !find_dialog(kColumnsDialogId); }));
}

TEST_F(ColumnsDialogInShellTest, Screenshot) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    // Takes part only when an output directory is given, so ordinary runs skip it.
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    window->resize(1440, 900);
    quotes->builder().set_columns({{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", false}});
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // Gives the dialog time to lay out and paint before it is grabbed.
    QTest::qWait(150);
    // save returns false if the image cannot be written, and it does not create directories, so
    // the target must already exist.
    EXPECT_TRUE(d->grab().save(QString::fromUtf8(out) + "/quote-columns.png"));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
