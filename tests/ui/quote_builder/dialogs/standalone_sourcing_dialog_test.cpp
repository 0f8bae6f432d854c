/*
 * Checks the dialog that sends price requests to purchasing without a quote, first through its
 * plain functions and then through the running shell. The function tests use literal rows and
 * compare merged rows, joined notes and validated lines. The shell tests share a fixture that
 * opens the main window on a temporary database, clicks through to the sourcing tab, drives the
 * dialog by widget object names and reads the results back with SQL. Submissions and file reads
 * finish later than the click that starts them, so tests wait for a visible effect before they
 * check the stored rows. Offline mode and a scripted file chooser have to be in place before the
 * window opens.
 */
#include "ui/quote_builder/dialogs/standalone_sourcing_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/session.h"
#include "export/excel/xlsx_workbook.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"

namespace zarem::ui::quote_builder {
namespace {

namespace fs = std::filesystem;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

using Rows = std::vector<StandaloneSourcingRow>;

// The defaults for unit and quantity match what the dialog shows in a new row, so a test names
// just the cells it cares about.
StandaloneSourcingRow row(std::string sku, std::string name, std::string unit = "Cái", std::string qty = "1",
                          std::string spec = "") {
    return {std::move(sku), std::move(name), std::move(unit), std::move(qty), std::move(spec)};
}

// A blank row gives way to an import when it is the sole row and both SKU and name are blank. Unit
// and quantity do not count as content, since a new row already has them filled in. Two blank rows
// are both kept.
TEST(StandaloneSourcingRows, ImportedRowsReplaceOnlyALoneBlankRow) {
    const Rows imported = {row("ZX-1", "Bộ nguồn ZX", "Bộ", "2"), row("", "Cáp 4x1.5", "Mét", "250")};
    struct Case {
        const char* name;
        Rows before;
        // Also the index where the first imported row must land. With two blank rows kept is 2, so
        // the merged list has 4 rows and the import starts at index 2.
        std::size_t kept;  // rows of `before` still in front
    };
    const std::vector<Case> cases = {
        {"fresh dialog", {StandaloneSourcingRow{}}, 0},
        {"lone row of blanks, unit and quantity changed", {row("  ", " ", "Bộ", "5")}, 0},
        {"lone row with only a SKU", {row("PX-9", "")}, 1},
        {"lone row with only a name", {row("", "Van bướm")}, 1},
        {"two blank rows", {StandaloneSourcingRow{}, StandaloneSourcingRow{}}, 2},
    };
    for (const Case& c : cases) {
        const Rows merged = merge_imported_sourcing_rows(c.before, imported);
        ASSERT_EQ(merged.size(), c.kept + imported.size()) << c.name;
        for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(merged[i], c.before[i]) << c.name;
        EXPECT_EQ(merged[c.kept], imported[0]) << c.name;
        EXPECT_EQ(merged.back(), imported[1]) << c.name;
    }
}

// The first line of the pasted table is a header that names the columns, so three lines give two
// rows. Quantities stay text at this stage and are parsed when the rows are submitted.
TEST(StandaloneSourcingRows, PastedListBecomesRowsWithoutCatalog) {
    const Rows got = sourcing_rows_from_bom_lines(
        bom_lines_without_catalog({{"Mã SKU", "Tên hàng", "ĐVT", "SL", "Ghi chú"},
                                   {"ZX200-CPU", "Bộ điều khiển ZX-200", "Bộ", "2", "Hàng chính hãng"},
                                   {"", "Cáp điều khiển 4x1.5mm2", "Mét", "12,5", ""}}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], row("ZX200-CPU", "Bộ điều khiển ZX-200", "Bộ", "2", "Hàng chính hãng"));
    EXPECT_EQ(got[1].name, "Cáp điều khiển 4x1.5mm2");
    EXPECT_EQ(got[1].qty, "12,5");  // as pasted, not turned into "12.5"
}

// Both parts are trimmed and joined with " | ". When one part is blank after trimming, the other
// stands alone without a separator, and two blank parts give an empty note.
TEST(StandaloneSourcingRows, NoteJoinsSpecAndBatchNote) {
    struct Case {
        const char* spec;
        const char* batch;
        const char* want;
    };
    const Case cases[] = {{" DN50, PN16 ", " Gấp cho dự án A ", "DN50, PN16 | Gấp cho dự án A"},
                          {"DN50", "", "DN50"},
                          {"  ", "Gấp", "Gấp"},
                          {"", " ", ""}};
    for (const Case& c : cases) EXPECT_EQ(standalone_sourcing_note(c.spec, c.batch), c.want) << c.spec << "/" << c.batch;
}

// Validation stops at the first problem and returns no lines at all. The date is checked before
// the rows, and rows are named by a number that starts at 1, so index 1 is reported as #2.
TEST(StandaloneSourcingRows, SubmissionChecksInOrderAndBuildsTheLines) {
    // The empty first field is the date text, which each case overwrites below. The batch note,
    // requester name and requester id stay the same for all cases and must turn up on the accepted
    // line.
    StandaloneSourcingSubmission sub{"", "Gấp", "Lan (Kinh doanh)", "u-7"};
    struct Case {
        const char* name;
        Rows rows;
        const char* needed_by;
        std::string error;  // empty: accepted
    };
    // The first case has a blank name as well as a bad date, and the second has blank names in
    // rows 2 and 3. Each expects a single message, which pins down the order of the checks.
    const std::vector<Case> cases = {
        {"bad date before any row", {row("", "")}, "31/02/2025",
         "Hạn cần phản hồi: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."},
        {"blank name on the second row", {row("A", "Van"), row("B", "  "), row("C", "")}, "",
         "Vui lòng nhập Tên sản phẩm / Model ở dòng #2."},
        {"quantity zero", {row("", "Van", "Cái", "0")}, "", "Số lượng dự kiến ở dòng #1 phải lớn hơn 0."},
        {"quantity text", {row("", "Van"), row("", "Bơm", "Cái", "vài")}, "",
         "Số lượng dự kiến ở dòng #2 phải lớn hơn 0."},
        {"quantity negative", {row("", "Van", "Cái", "-1")}, "", "Số lượng dự kiến ở dòng #1 phải lớn hơn 0."},
        {"accepted", {row(" PX-9 ", " Cảm biến ", "  ", "1,5", "Dải 0-10 bar")}, "5/3/2025", ""},
    };
    for (const Case& c : cases) {
        sub.needed_by_text = c.needed_by;
        auto lines = standalone_sourcing_lines(c.rows, sub);
        if (!c.error.empty()) {
            ASSERT_FALSE(lines) << c.name;
            EXPECT_EQ(lines.error().message, c.error) << c.name;
            // Rejected cases have no lines to look at, so the field checks below run just for the
            // accepted one.
            continue;
        }
        ASSERT_TRUE(lines) << c.name << ": " << lines.error().message;
        ASSERT_EQ(lines->size(), 1u);
        const b2b::StandaloneSourcingLine& l = lines->front();
        EXPECT_EQ(l.sku, "PX-9");
        EXPECT_EQ(l.item_name, "Cảm biến");
        // A unit of two spaces is trimmed to empty and accepted, unlike a blank name, which is
        // refused.
        EXPECT_EQ(l.unit, "") << "left for the store to fill";
        // The decimal comma in "1,5" is read as a decimal point. The exact comparison works
        // because 1.5 has an exact binary representation.
        EXPECT_EQ(l.requested_qty, 1.5);
        // The date is read day first and stored in ISO order, so "5/3/2025" is 5 March and gets
        // its leading zeros.
        EXPECT_EQ(l.needed_by, "2025-03-05");
        EXPECT_EQ(l.public_note, "Dải 0-10 bar | Gấp");
        EXPECT_EQ(l.requested_by, "Lan (Kinh doanh)");
        EXPECT_EQ(l.requested_by_id, "u-7");
        EXPECT_FALSE(l.catalog_item_id);
    }
}

// Stands in for the file dialog and answers at once, so a click that picks a file does not wait
// for a user. An empty answer means that no file was chosen.
class ScriptedChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return answer; }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest& r) override {
        // Recorded for open requests alone, so a test can check which prompt the dialog asked for.
        last_title = r.title;
        return answer;
    }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return answer; }
    QString last_title;
};

// From the real shell: the quotation view's sourcing tab and its button.
class StandaloneSourcingInShellTest : public ::testing::Test {
protected:
    // The order matters: the chooser, the stored session and the catalog item are in place before
    // the window is opened, and the window has to be exposed before any click, because click
    // insists on visible buttons.
    void SetUp() override {
        set_file_chooser(chooser);
        store_session(false);
        // The one catalog item. Its SKU is in upper case while the workbook rows use lower case,
        // so the link checked later has to ignore case.
        exec("INSERT INTO catalog_items (id, sku, name, unit) VALUES (11, 'ZX200-CPU', 'Bộ điều khiển ZX-200', 'Bộ');");
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If Qt also deleted it on close, it would be freed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "nav-sales-quotes");
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        // What the shell's price-request route does for the sales menu's
        // "Hỏi giá sản phẩm" (that entry is shown to Sales only).
        show_sourcing_requests_with_search(*quotes, std::nullopt);
        // The button appears some time after the route call, and open_dialog clicks it without
        // waiting, so SetUp ends once it is visible.
        ASSERT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>("sr-new-standalone-btn");
            return b && b->isVisible();
        }));
    }
    // Workers are waited for while the window still exists, and the second settle lets what they
    // posted be handled before the window is destroyed. The chooser is cleared last so that it
    // does not carry over into another test.
    void TearDown() override {
        settle();
        ui::background_pool().waitForDone();
        settle();
        window.reset();
        set_file_chooser(nullptr);
    }
    // Online mode here has a project address and key but no signed-in user, which is the state
    // that the online guard must refuse. It can be called again during a test to switch modes
    // under an open dialog.
    static void store_session(bool online) {
        cloud::CloudSession s;
        s.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
        s.project_url = "https://demo.supabase.co";
        s.publishable_key = "pk";
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    // Runs setup SQL behind the dialog's back. The database lock is held until the function
    // returns, so it must not be called from code that already holds it.
    void exec(std::string_view sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text();
    }
    // Returns -1 when the query fails or gives no value, which no COUNT can produce. It uses
    // EXPECT because gtest's ASSERT macros need a function that returns void.
    std::int64_t count(std::string_view sql) {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        auto v = (*db)->query_i64(sql);
        EXPECT_TRUE(v);
        return v && *v ? **v : -1;
    }
    std::string text(std::string_view sql) {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        auto v = (*db)->query_text(sql);
        EXPECT_TRUE(v);
        return v && *v ? **v : std::string("<none>");
    }
    // Insists that the button could be used by a person, since QTest would also send the event to
    // a disabled one. A failed ASSERT leaves this helper but not the calling test, which carries
    // on.
    static void click(QWidget* in, const char* id) {
        auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Looks among the visible top-level widgets, so a closed dialog counts as gone even if its
    // object still exists. The tests take nullptr to mean that the dialog has closed.
    static QWidget* dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(kStandaloneSourcingDialogId) && w->isVisible()) return w;
        return nullptr;
    }
    // Returns nullptr after a timeout, so callers assert on the result before they use it.
    QWidget* open_dialog() {
        click(window.get(), "sr-new-standalone-btn");
        QWidget* d = nullptr;
        EXPECT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
        return d;
    }
    // Row widgets are named by a position that starts at 0, such as sr-bom-name-0. The result is
    // null past the last row, and row_count relies on that to stop.
    static QLineEdit* input(QWidget* d, const char* name, std::size_t i) {
        return d->findChild<QLineEdit*>(QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(i));
    }
    // The row must already exist, because the inputs are used without a null check. Unit and spec
    // are left as they were.
    static void type_row(QWidget* d, std::size_t i, const char* sku, const char* name, const char* qty = "1") {
        input(d, "sr-bom-sku", i)->setText(QString::fromUtf8(sku));
        input(d, "sr-bom-name", i)->setText(QString::fromUtf8(name));
        input(d, "sr-bom-qty", i)->setText(QString::fromUtf8(qty));
    }
    // Counts name inputs from 0 up to the first gap, so it relies on rows being renumbered after a
    // deletion. findChild also finds hidden widgets, so rows behind the open paste box are
    // counted.
    static std::size_t row_count(QWidget* d) {
        std::size_t n = 0;
        while (input(d, "sr-bom-name", n)) ++n;
        return n;
    }
    // A hidden error label reads as no error, whatever text it still holds.
    static QString error_text(QWidget* d) {
        auto* l = d->findChild<QLabel*>(QString::fromLatin1(kStandaloneSourcingDialogId) + QStringLiteral("-error"));
        return l && l->isVisible() ? l->text() : QString();
    }
    static QString confirm_text(QWidget* d) { return d->findChild<QPushButton*>("standalone-sr-confirm")->text(); }
    // Needs the whole text to match, so the row counts and product names inside a message are
    // checked too.
    bool toasted(const std::string& text) {
        const auto toasts = toast_texts(window.get());
        return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
    }
    // Builds a book whose first sheet is a cover without a table, so the import has to find the
    // BOM sheet itself. Row and column numbers start at 0, with the headings in row 0 and two
    // items below.
    void write_workbook(const fs::path& path) {
        auto wb = excel::XlsxWorkbook::create(path);
        ASSERT_TRUE(wb);
        auto cover = wb->add_sheet("Bia");
        ASSERT_TRUE(cover);
        ASSERT_TRUE(excel::write_xlsx_string(*cover, 0, 0, "Danh mục vật tư dự án", nullptr));
        auto bom = wb->add_sheet("BOM");
        ASSERT_TRUE(bom);
        const char* heads[] = {"Mã hiệu", "Tên vật tư", "ĐVT", "SL", "Ghi chú"};
        for (std::uint16_t c = 0; c < 5; ++c) ASSERT_TRUE(excel::write_xlsx_string(*bom, 0, c, heads[c], nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 0, "zx200-cpu", nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 1, "Bộ điều khiển ZX-200", nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 2, "Bộ", nullptr));
        // Written as a number cell, so the reader has to turn a numeric quantity into row text.
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 1, 3, 2, nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 4, "Bản 24VDC", nullptr));
        // This item has no SKU and no note cell. It must still be imported, and with no SKU it
        // gets no catalog link.
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 2, 1, "Cảm biến áp suất PX-9", nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 2, 2, "Chiếc", nullptr));
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 2, 3, 4, nullptr));
        ASSERT_TRUE(wb->save());
    }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    // Declared before the database, which is created inside it. Members are destroyed in reverse
    // order, so the database goes before its directory.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "sr.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

// Follows one batch from the first empty row to the stored requests: add, validate, delete, send
// and reopen. Each refusal has to leave the dialog open with its rows, since the next step goes on
// from there.
TEST_F(StandaloneSourcingInShellTest, RowsAreEditedThenSentTogetherAndTheListReloads) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(row_count(d), 1u);
    EXPECT_EQ(input(d, "sr-bom-unit", 0)->text(), QString::fromUtf8("Cái"));
    EXPECT_EQ(input(d, "sr-bom-qty", 0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(d->findChild<QPushButton*>("sr-bom-del-0")->isHidden()) << "no delete with one row";
    EXPECT_EQ(confirm_text(d), QString::fromUtf8("Gửi hỏi giá Mua hàng"));

    click(d, "sr-bom-add-row");
    click(d, "sr-bom-add-row");
    ASSERT_EQ(row_count(d), 3u);
    EXPECT_EQ(confirm_text(d), QString::fromUtf8("Gửi tất cả dòng hỏi giá"));
    EXPECT_FALSE(d->findChild<QPushButton*>("sr-bom-del-2")->isHidden());
    // Rows 0 and 2 are filled and row 1 is left empty on purpose, so the error must name row #2
    // and no request may be stored for the two valid rows.
    type_row(d, 0, "", "Van bướm DN50", "2");
    type_row(d, 2, "", "Bơm ly tâm", "1");
    // The empty middle row blocks the whole submission.
    click(d, "standalone-sr-confirm");
    EXPECT_EQ(error_text(d), QString::fromUtf8("Vui lòng nhập Tên sản phẩm / Model ở dòng #2."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 0);
    click(d, "sr-bom-del-1");
    ASSERT_EQ(row_count(d), 2u);
    // The pump was typed into index 2 and is now at index 1, so the inputs were renumbered and
    // kept their text.
    EXPECT_EQ(input(d, "sr-bom-name", 1)->text(), QString::fromUtf8("Bơm ly tâm")) << "the rows after it move up";
    EXPECT_TRUE(error_text(d).isEmpty());

    input(d, "sr-bom-spec", 0)->setText(QString::fromUtf8("Tay gạt, PN16"));
    d->findChild<QPlainTextEdit*>("standalone-sr-note")->setPlainText(QString::fromUtf8("Dự án nhà máy nước"));
    d->findChild<QLineEdit*>("standalone-sr-needed")->setText(QStringLiteral("ngày mai"));
    click(d, "standalone-sr-confirm");
    EXPECT_EQ(error_text(d), QString::fromUtf8("Hạn cần phản hồi: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."));
    click(d, "standalone-sr-needed-date-7d");
    // A fixed date can be expected here because the fixture holds a test clock. The shortcut also
    // replaces the unreadable text typed before it.
    EXPECT_EQ(d->findChild<QLineEdit*>("standalone-sr-needed")->text(), QStringLiteral("14/03/2025"));
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        d->grab().save(QDir(QString::fromUtf8(out)).filePath(QStringLiteral("standalone-sourcing-dialog.png")));

    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    settle();
    // The one date field applies to both rows, and it is stored in ISO form. The null quote_id
    // marks requests that belong to no quote.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests WHERE quote_id IS NULL AND needed_by = '2025-03-14'"), 2);
    EXPECT_EQ(text("SELECT public_note FROM sourcing_requests WHERE item_name = 'Van bướm DN50'"),
              "Tay gạt, PN16 | Dự án nhà máy nước");
    // This row has no spec, so its note is the batch note without a separator.
    EXPECT_EQ(text("SELECT public_note FROM sourcing_requests WHERE item_name = 'Bơm ly tâm'"), "Dự án nhà máy nước");
    EXPECT_TRUE(toasted("Đã gửi 2 dòng sản phẩm hỏi giá sang bộ phận Mua hàng."));
    ASSERT_TRUE(wait_until([&] { return quotes->sourcing_requests().rows().size() == 2; })) << "the list reloads";

    // Reopening starts from one empty row again.
    d = open_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(row_count(d), 1u);
    EXPECT_TRUE(input(d, "sr-bom-name", 0)->text().isEmpty());
    EXPECT_TRUE(d->findChild<QLineEdit*>("standalone-sr-needed")->text().isEmpty());
    click(d, "standalone-sr-cancel");
    EXPECT_EQ(dialog(), nullptr);
}

// Takes rows from a paste and then from a workbook. The paste replaces the untouched first row,
// while the workbook rows follow the two pasted ones, which gives 4 rows in all.
TEST_F(StandaloneSourcingInShellTest, PastedAndWorkbookRowsReplaceOrFollowAndACatalogSkuLinksTheItem) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->findChild<QWidget*>("sr-bom-paste-box")->isVisible());
    click(d, "sr-bom-toggle-paste");
    ASSERT_TRUE(d->findChild<QWidget*>("sr-bom-paste-box")->isVisible());
    EXPECT_EQ(d->findChild<QPushButton*>("sr-bom-toggle-paste")->text(), QString::fromUtf8("Ẩn ô dán nhanh"));
    auto* paste = d->findChild<QPlainTextEdit*>("sr-bom-paste-input");
    // Blank text must give an error and leave the box open, as the next paste goes into the same
    // box.
    paste->setPlainText(QStringLiteral("   \n"));
    click(d, "sr-bom-apply-paste");
    EXPECT_EQ(error_text(d), QString::fromUtf8("Chưa nhận diện được dòng vật tư hợp lệ nào từ dữ liệu dán."));
    // The headings cover name, unit and quantity alone, so columns are matched by heading and not
    // by a fixed position.
    paste->setPlainText(QString::fromUtf8("Tên vật tư\tĐVT\tSL\nỐng PPR 20\tCây\t50\nCo PPR 20\tCái\t20\n"));
    click(d, "sr-bom-apply-paste");
    ASSERT_EQ(row_count(d), 2u) << "the fresh empty row is replaced";
    EXPECT_EQ(input(d, "sr-bom-name", 0)->text(), QString::fromUtf8("Ống PPR 20"));
    EXPECT_EQ(input(d, "sr-bom-unit", 0)->text(), QString::fromUtf8("Cây"));
    EXPECT_EQ(input(d, "sr-bom-qty", 1)->text(), QStringLiteral("20"));
    EXPECT_FALSE(d->findChild<QWidget*>("sr-bom-paste-box")->isVisible());
    EXPECT_EQ(paste->toPlainText().isEmpty(), false) << "the pasted text stays";
    EXPECT_TRUE(toasted("Đã nạp 2 dòng sản phẩm vào phiếu hỏi giá."));

    // A file that is not a workbook is refused with the reader's message.
    const fs::path junk = dir.root() / "cu.xlsx";
    std::ofstream(junk, std::ios::binary) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old workbook";
    chooser->answer = junk;
    click(d, "sr-bom-pick-file");
    EXPECT_EQ(chooser->last_title, QString::fromUtf8("Chọn file BOM Excel (.xlsx) để hỏi giá"));
    // The file is read after the click returns, so the error has to be waited for. Just the prefix
    // is compared, because the rest comes from the workbook reader.
    ASSERT_TRUE(wait_until([&] { return error_text(d).startsWith(QString::fromUtf8("Không thể đọc tệp: ")); }));
    // A refused file must leave the rows already in the list alone.
    EXPECT_EQ(row_count(d), 2u);

    const fs::path book = dir.root() / "bom du an.xlsx";
    write_workbook(book);
    chooser->answer = book;
    // Read while the paste box is open: the rows read are shown in its place.
    click(d, "sr-bom-toggle-paste");
    ASSERT_TRUE(d->findChild<QWidget*>("sr-bom-paste-box")->isVisible());
    click(d, "sr-bom-pick-file");
    ASSERT_TRUE(wait_until([&] { return row_count(d) == 4; })) << "appended after the typed rows";
    EXPECT_FALSE(d->findChild<QWidget*>("sr-bom-paste-box")->isVisible());
    EXPECT_TRUE(input(d, "sr-bom-name", 0)->isVisible()) << "the rows read are hidden under the paste box";
    EXPECT_TRUE(error_text(d).isEmpty());
    EXPECT_EQ(input(d, "sr-bom-sku", 2)->text(), QStringLiteral("zx200-cpu"));
    EXPECT_EQ(input(d, "sr-bom-spec", 2)->text(), QString::fromUtf8("Bản 24VDC"));
    EXPECT_EQ(input(d, "sr-bom-name", 3)->text(), QString::fromUtf8("Cảm biến áp suất PX-9"));
    EXPECT_TRUE(toasted("Đã nạp 2 dòng sản phẩm từ tệp vào danh sách hỏi giá."));
    // The catalog item's unit where the row has none.
    input(d, "sr-bom-unit", 2)->clear();

    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 4);
    // 11 is the id inserted in SetUp, found although the row spells the SKU in lower case.
    EXPECT_EQ(count("SELECT catalog_item_id FROM sourcing_requests WHERE sku = 'zx200-cpu'"), 11);
    // The unit was cleared in the dialog, so this value comes from the catalog item.
    EXPECT_EQ(text("SELECT unit FROM sourcing_requests WHERE sku = 'zx200-cpu'"), "Bộ");
    // The two pasted rows and the pressure sensor have no SKU, so they are stored without a link.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests WHERE catalog_item_id IS NULL"), 3);
}

TEST_F(StandaloneSourcingInShellTest, AFailureStoresNoRequestAndKeepsEveryRowForTheRetry) {
    // The trigger refuses the third of five rows, after two valid ones. In SQLite, ABORT by itself
    // undoes just the failing statement, so a count of 0 below means that the whole batch is
    // rolled back.
    exec("CREATE TRIGGER refuse_third BEFORE INSERT ON sourcing_requests WHEN NEW.item_name = 'Vật tư 3' "
         "BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END;");
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // The dialog starts with one row, so four clicks make five.
    for (std::size_t i = 1; i < 5; ++i) click(d, "sr-bom-add-row");
    for (std::size_t i = 0; i < 5; ++i) type_row(d, i, "", fmt::format("Vật tư {}", i + 1).c_str(), "3");
    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return !error_text(d).isEmpty(); }));
    EXPECT_TRUE(error_text(d).startsWith(QString::fromUtf8("Không thể gửi hỏi giá: "))) << error_text(d).toStdString();
    // The same dialog object is still open, so the retry sends the rows as typed and nothing is
    // entered again.
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(row_count(d), 5u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 0);
    EXPECT_TRUE(d->findChild<QPushButton*>("standalone-sr-confirm")->isEnabled());

    exec("DROP TRIGGER refuse_third;");
    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 5);
}

// The stored mode is read again at each submission: the same open dialog is refused while online
// and accepted once the session is offline, without being reopened.
TEST_F(StandaloneSourcingInShellTest, OneRowQuotesTheProductAndTheOnlineGuardAndRoleApply) {
    store_session(true);  // Online without a signed-in user
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    type_row(d, 0, "PX-9", "Cảm biến áp suất PX-9", "4");
    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return !error_text(d).isEmpty(); }));
    EXPECT_EQ(error_text(d), QString::fromUtf8("Không thể gửi hỏi giá: Đang ở Chế độ Online nhưng chưa đăng nhập "
                                               "Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang Chế độ Offline "
                                               "trước khi gửi hỏi giá Mua hàng."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 0);
    store_session(false);
    click(d, "standalone-sr-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    // A single row is announced by its product name, where a larger batch is announced by its row
    // count.
    EXPECT_TRUE(toasted("Đã gửi yêu cầu hỏi giá \"Cảm biến áp suất PX-9\" sang bộ phận Mua hàng."));
    EXPECT_EQ(text("SELECT unit FROM sourcing_requests"), "Cái");

    set_quotes_view_role(*quotes, UserRole::Purchasing);
    settle();
    // Called directly and not through the button, so the refusal has to come from the function
    // that opens the dialog.
    open_standalone_sourcing_dialog(*quotes);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(toasted("Vai trò Mua hàng & Kho không có quyền gửi yêu cầu hỏi giá sản phẩm mới."));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
