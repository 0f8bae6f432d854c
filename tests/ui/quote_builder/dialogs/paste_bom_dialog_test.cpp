/*
 * Checks the import of a bill of materials into a quotation, from the wording of its labels to the
 * lines, toasts and rows it leaves behind. Two tests call the text functions directly; the others
 * work the dialog inside a real main window on a temporary offline database with one catalog item.
 * A table goes in as pasted text or through a scripted file chooser, the preview is read back, and
 * then the quotation builder is inspected. Some steps finish in the background, so tests settle or
 * wait for a visible result before checking, and the teardown drains the pool before the window is
 * destroyed.
 */
#include "ui/quote_builder/dialogs/paste_bom_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "db/b2b_ops/database_tools.h"
#include "export/excel/xlsx_workbook.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/elided_label.h"
#include "ui/common/file_chooser.h"
#include "ui/common/widget_text.h"
#include "cloud/session.h"
#include "utils/import_table.h"
#include <QLineEdit>

namespace zarem::ui::quote_builder {
namespace {

namespace fs = std::filesystem;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// The total counts every refused row, the list stops after six numbers, and only the first row's
// reason is quoted. An empty list gives an empty text, not a count of zero.
TEST(BomDialogTexts, RefusedRowsListSixNumbersThenDots) {
    EXPECT_EQ(bom_refused_rows_text({}), "");
    EXPECT_EQ(bom_refused_rows_text({{4, "Thiếu cả Mã SKU và Tên vật tư"}}),
              "Bỏ qua 1 dòng lỗi (dòng 4) — VD dòng 4: Thiếu cả Mã SKU và Tên vật tư");
    std::vector<BomRowError> seven;
    // Rows 2 to 8 are seven errors: 2 to 7 are listed and row 8 becomes the dots.
    for (std::size_t r = 2; r <= 8; ++r) seven.push_back({r, "SL không hợp lệ (\"x\")"});
    EXPECT_EQ(bom_refused_rows_text(seven),
              "Bỏ qua 7 dòng lỗi (dòng 2, 3, 4, 5, 6, 7, ...) — VD dòng 2: SL không hợp lệ (\"x\")");
    // Without row 8 exactly six remain, the most that fit, so the dots must go.
    seven.pop_back();
    EXPECT_EQ(bom_refused_rows_text(seven),
              "Bỏ qua 6 dòng lỗi (dòng 2, 3, 4, 5, 6, 7) — VD dòng 2: SL không hợp lệ (\"x\")");
}

TEST(BomDialogTexts, ColumnButtonLabels) {
    struct Case {
        std::size_t column;
        const char* header;
        BomColumnRole role;
        const char* want;
    };
    // Columns count from zero: 0 is A, 1 is B, and 27 is AB because 26 is AA. A blank header, or
    // one that is already the generated "Cột C", gives the plain column name with nothing in
    // brackets. The long header is cut to "Tên vật tư / Quy".
    const Case cases[] = {
        {0, "Mã hiệu", BomColumnRole::Sku, "A (Mã hiệu): Mã SKU / Model"},
        {1, "  ", BomColumnRole::Skip, "Cột B: Bỏ qua"},
        {2, "Cột C", BomColumnRole::Qty, "Cột C: Số lượng"},
        {27, "Tên vật tư / Quy cách kỹ thuật", BomColumnRole::Name, "AB (Tên vật tư / Quy): Tên hàng / Quy cách"},
    };
    for (const Case& c : cases) EXPECT_EQ(bom_column_button_label(c.column, c.header, c.role), c.want) << c.header;
}

// Stands in for the system's file dialogs and answers at once with one stored path. Open, save and
// folder requests share that answer, so a test sets it before each click that asks for a file;
// while it is unset the result is nullopt.
class ScriptedChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return answer; }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return answer; }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return answer; }
};

// From the real shell: a new quotation, the toolbar's "Nhập / Dán BOM".
class PasteBomInShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chooser is set outside the window, so TearDown has to put it back to null. The
        // fixture keeps its own shared pointer and can change the answer while the chooser is in
        // use.
        set_file_chooser(chooser);
        // The offline session is saved before the window opens, in the same storage mode as the
        // database and the window.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        {
            // The lock lives only in this block and is released before the window is opened on the
            // same database. Item 11 is the one catalog entry: a pasted ZX200-CPU row finds it,
            // and the cable row finds nothing.
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec("INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, "
                                    "sell_price) VALUES (11, 'ZX200-CPU', 'Bộ điều khiển ZX-200', 'Bộ', 10, 0, "
                                    "5000000);"));
        }
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing it also deleted it, reset() would delete it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        // click() insists on visible buttons, so the window has to be on screen before the first
        // one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "nav-sales-quotes");
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        click(window.get(), "new-quote-btn");
        // The builder page may come up after the click has returned, so its toolbar button is
        // waited for.
        ASSERT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>("paste-bom-btn");
            return b && b->isVisible();
        }));
    }
    // The order matters. The pool is drained first, then a second settle handles whatever the
    // finished tasks posted while the window still exists, and only then is the window destroyed.
    void TearDown() override {
        settle();
        ui::background_pool().waitForDone();
        settle();
        window.reset();
        set_file_chooser(nullptr);
    }
    // Sends a real mouse click. Qt ignores a click on a disabled button, so the state is asserted
    // first; otherwise the failure would appear only in some later check. A failed ASSERT leaves
    // this helper, not the calling test.
    static void click(QWidget* in, const char* id) {
        auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Hidden dialogs are skipped, so nullptr means that none is on screen. The tests use this to
    // see that the dialog has closed.
    static QWidget* dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(kPasteBomDialogId) && w->isVisible()) return w;
        return nullptr;
    }
    QWidget* open_dialog() {
        click(window.get(), "paste-bom-btn");
        QWidget* d = nullptr;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The caller has to check for null.
        EXPECT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
        settle();  // the catalog load of the opening
        return d;
    }
    static QString label_text(QWidget* d, const char* id) {
        auto* l = d->findChild<QLabel*>(QString::fromLatin1(id));
        // A missing label gives a text that no expectation uses, so the comparison fails with a
        // readable message and not with a crash.
        return l ? l->text() : QStringLiteral("<none>");
    }
    static void paste(QWidget* d, const char* text) {
        // setPlainText replaces the whole content, so a second paste in the same dialog starts
        // afresh and does not append.
        d->findChild<QPlainTextEdit*>("paste-bom-input")->setPlainText(QString::fromUtf8(text));
        settle();
    }
    static void pick_role(QWidget* d, std::size_t column, const QString& role_label) {
        auto* b = d->findChild<QPushButton*>(QStringLiteral("bom-col-role-%1").arg(column));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->menu(), nullptr);
        // The action is triggered directly, without opening the menu. The label must match the
        // menu text exactly, or no role is changed.
        for (QAction* a : b->menu()->actions())
            if (a->text() == role_label) a->trigger();
        settle();
    }
    // Writes a cover sheet with one row, then a BOM sheet with a heading and two items. The cover
    // comes first, so a reader that simply took the first sheet would miss the items.
    void write_workbook(const fs::path& path) {
        auto wb = excel::XlsxWorkbook::create(path);
        ASSERT_TRUE(wb);
        auto cover = wb->add_sheet("Bia");
        ASSERT_TRUE(cover);
        ASSERT_TRUE(excel::write_xlsx_string(*cover, 0, 0, "Dự án nhà máy nước", nullptr));
        auto bom = wb->add_sheet("BOM");
        ASSERT_TRUE(bom);
        const char* heads[] = {"STT", "Tên vật tư", "ĐVT", "SL", "Mã hiệu"};
        for (std::uint16_t c = 0; c < 5; ++c) ASSERT_TRUE(excel::write_xlsx_string(*bom, 0, c, heads[c], nullptr));
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 1, 0, 1, nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 1, "Bộ điều khiển ZX-200", nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 2, "Bộ", nullptr));
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 1, 3, 2, nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 1, 4, "ZX200-CPU", nullptr));
        // The cable row leaves the code column unwritten, as a customer's list does for an item
        // without a code.
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 2, 0, 2, nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 2, 1, "Cáp điều khiển 4x1.5mm2", nullptr));
        ASSERT_TRUE(excel::write_xlsx_string(*bom, 2, 2, "Mét", nullptr));
        ASSERT_TRUE(excel::write_xlsx_number(*bom, 2, 3, 250, nullptr));
        ASSERT_TRUE(wb->save());
    }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    // Members are destroyed in reverse order, so the window goes before the database and the
    // database before its directory. The database is also opened from dir, which therefore has to
    // be declared above it.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "bom.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

// A heading and two items. The first is catalog item 11 with its code in lower case; the second
// ends in an empty code cell and is not in the catalog.
constexpr const char* kTwoRows =
    "STT\tTên vật tư / Quy cách\tĐVT\tSL\tMã hiệu\n"
    "1\tBộ điều khiển ZX-200\tBộ\t2\tzx200-cpu\n"
    "2\tCáp điều khiển 4x1.5mm2\tMét\t250\t\n";

TEST_F(PasteBomInShellTest, PastedTableIsPreviewedAndAddedThenMergedOnASecondImport) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // Before anything is pasted there are no valid rows, and the apply button is disabled.
    EXPECT_EQ(label_text(d, "paste-bom-preview-heading"),
              QString::fromUtf8("Phân loại tự động & Xem trước (0 dòng hợp lệ)"));
    EXPECT_FALSE(d->findChild<QPushButton*>("paste-bom-apply")->isEnabled());
    paste(d, kTwoRows);
    EXPECT_EQ(label_text(d, "paste-bom-preview-heading"),
              QString::fromUtf8("Phân loại tự động & Xem trước (2 dòng hợp lệ)"));
    // Role buttons are numbered from zero, so number 4 is column E, recognised as the code column
    // by its heading.
    auto* sku_col = d->findChild<QPushButton*>("bom-col-role-4");
    ASSERT_NE(sku_col, nullptr);
    EXPECT_EQ(sku_col->text(), QString::fromUtf8("E (Mã hiệu): Mã SKU / Model"));
    EXPECT_TRUE(d->findChild<QCheckBox*>("bom-has-header-chk")->isChecked());
    // A new item needs sourcing, and this role may ask: the two-button footer.
    auto* apply = d->findChild<QPushButton*>("paste-bom-apply");
    EXPECT_EQ(shown_button_text(apply->text()), QString::fromUtf8("Thêm & Hỏi giá ngay"));
    EXPECT_TRUE(d->findChild<QWidget*>("paste-bom-needed-by")->isVisible());
    click(d, "bom-split-sr-needed-date-7d");
    EXPECT_FALSE(d->findChild<QLineEdit*>("paste-bom-needed-by")->text().isEmpty());

    // Adds the lines without asking for prices, although one item is new. The quotation changes
    // only in the builder, which is why it is dirty afterwards.
    click(d, "paste-bom-add-only");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    ASSERT_EQ(quotes->builder().lines().size(), 2u);
    EXPECT_EQ(quotes->builder().lines()[0].catalog_item_id, std::optional<std::int64_t>(11));
    EXPECT_EQ(quotes->builder().lines()[0].quantity, 2.0);
    // The pasted table has no price column, so the 5.000.000 can only come from the catalog item.
    EXPECT_EQ(quotes->builder().lines()[0].unit_price, 5'000'000);
    // The unknown item becomes a line without a catalog id and keeps the unit from the text.
    EXPECT_FALSE(quotes->builder().lines()[1].catalog_item_id);
    EXPECT_EQ(quotes->builder().lines()[1].unit, "Mét");
    EXPECT_TRUE(quotes->builder().dirty());
    const auto toasts = toast_texts(window.get());
    EXPECT_NE(std::find(toasts.begin(), toasts.end(),
                        "Đã nhập BOM: 1 mã khớp kho, 0 dòng cộng dồn SL, 1 mã ngoài kho."),
              toasts.end());

    // The same item again adds to its line.
    d = open_dialog();
    ASSERT_NE(d, nullptr);
    // Only the known item this time. Nothing needs sourcing, so the main button falls back to
    // plain adding.
    paste(d, "STT\tTên vật tư / Quy cách\tĐVT\tSL\tMã hiệu\n1\tBộ điều khiển ZX-200\tBộ\t3\tZX200-CPU\n");
    EXPECT_EQ(d->findChild<QPushButton*>("paste-bom-apply")->text(), QString::fromUtf8("Thêm vào Báo giá"));
    click(d, "paste-bom-apply");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    ASSERT_EQ(quotes->builder().lines().size(), 2u);
    // 2 from the first import and 3 from this one, on the same line. The count above stays at two.
    EXPECT_EQ(quotes->builder().lines()[0].quantity, 5.0);
}

TEST_F(PasteBomInShellTest, RoleChangeAndHeaderBoxRepreviewAndLongListsAreCut) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    paste(d, kTwoRows);
    // Without a quantity column every row counts one.
    pick_role(d, 3, QString::fromUtf8("Bỏ qua"));
    // Looked up again after the role change, which must leave a dialog open.
    d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QPushButton*>("bom-col-role-3")->text(), QString::fromUtf8("D (SL): Bỏ qua"));
    pick_role(d, 3, QString::fromUtf8("Số lượng"));
    // The header row as data: its quantity "SL" is refused.
    d->findChild<QCheckBox*>("bom-has-header-chk")->setChecked(false);
    settle();
    // Rows are numbered from the top of the pasted text, so the heading is row 1 once it counts as
    // data.
    auto* refused = d->findChild<QLabel*>("paste-bom-refused");
    ASSERT_TRUE(refused->isVisible());
    EXPECT_TRUE(refused->text().startsWith(QString::fromUtf8("Bỏ qua 1 dòng lỗi (dòng 1) — VD dòng 1:"))) <<
        refused->text().toStdString();

    // Thirteen items against a preview of twelve: rows 0 to 11 exist, row 12 does not, and the
    // remaining one is only counted.
    std::string many = "Tên\tSL\n";
    for (int i = 1; i <= 13; ++i) many += "Vật tư số " + std::to_string(i) + "\t1\n";
    paste(d, many.c_str());
    EXPECT_EQ(label_text(d, "paste-bom-more"), QString::fromUtf8("... và 1 dòng nữa."));
    EXPECT_NE(d->findChild<QWidget*>("paste-bom-row-11"), nullptr);
    EXPECT_EQ(d->findChild<QWidget*>("paste-bom-row-12"), nullptr);
    // The picture is written only when the variable is set and not empty; it has no part in the
    // result.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        d->grab().save(QDir(QString::fromUtf8(out)).filePath(QStringLiteral("paste-bom-dialog.png")));
    // Everything before this was preview. Cancelling must leave the builder without a line.
    click(d, "paste-bom-cancel");
    EXPECT_TRUE(quotes->builder().lines().empty());
}

TEST_F(PasteBomInShellTest, WorkbookOpensOnTheBomSheetAndABadFileIsRefused) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    const fs::path junk = dir.root() / "cu.xlsx";
    {
        // The block closes the stream, so the bytes are on disk before the dialog reads them. The
        // name says .xlsx but the content is not a workbook.
        std::ofstream f(junk, std::ios::binary);
        f << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old workbook";
    }
    chooser->answer = junk;
    click(d, "paste-bom-pick-file");
    ASSERT_TRUE(wait_until([&] {
        auto* e = d->findChild<QLabel*>();
        (void)e;
        // Searches every visible label for the start of the refusal; the reason that follows is
        // left open.
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QString::fromUtf8("Không thể đọc tệp: "))) return true;
        return false;
    }));

    const fs::path book = dir.root() / "bom khach.xlsx";
    write_workbook(book);
    // The dialog that refused the first file takes the second one, without being reopened.
    chooser->answer = book;
    click(d, "paste-bom-pick-file");
    ASSERT_TRUE(wait_until([&] { return d->findChild<QPushButton*>("paste-bom-sheet-picker")->isVisible(); }));
    // The second sheet is chosen unasked. Its 3 rows include the heading, so the preview below has
    // 2 valid ones.
    EXPECT_EQ(d->findChild<QPushButton*>("paste-bom-sheet-picker")->text(), QString::fromUtf8("Sheet: BOM (3 dòng)"));
    EXPECT_EQ(label_text(d, "paste-bom-file-box"), QString::fromUtf8("Tệp đang nạp: bom khach.xlsx\n3 dòng thô trong Sheet"));
    EXPECT_FALSE(d->findChild<QPlainTextEdit*>("paste-bom-input")->isVisible());
    EXPECT_EQ(label_text(d, "paste-bom-preview-heading"),
              QString::fromUtf8("Phân loại tự động & Xem trước (2 dòng hợp lệ)"));
    // The cover sheet from the menu: nothing to import there.
    for (QAction* a : d->findChild<QPushButton*>("paste-bom-sheet-picker")->menu()->actions())
        if (a->text().startsWith(QStringLiteral("Bia"))) a->trigger();
    settle();
    EXPECT_EQ(d->findChild<QPushButton*>("paste-bom-sheet-picker")->text(), QString::fromUtf8("Sheet: Bia (1 dòng)"));
    // Going back drops the file's rows: the text box returns empty, the sheet picker disappears
    // and the preview counts zero.
    click(d, "paste-bom-back-to-paste");
    EXPECT_TRUE(d->findChild<QPlainTextEdit*>("paste-bom-input")->isVisible());
    EXPECT_FALSE(d->findChild<QPushButton*>("paste-bom-sheet-picker")->isVisible());
    EXPECT_EQ(label_text(d, "paste-bom-preview-heading"),
              QString::fromUtf8("Phân loại tự động & Xem trước (0 dòng hợp lệ)"));
}

TEST_F(PasteBomInShellTest, SourcingFailureClosesWithTheLinesMergedOnceAndTheQuoteSaved) {
    // Only the sourcing job is replaced, and it fails at once. Saving the quotation still runs for
    // real, which is what lets the test tell the two steps apart.
    quotes->jobs.request_sourcing = [](const db::SharedDatabase&, const Actor&, std::int64_t,
                                       const std::vector<std::int64_t>&, std::string_view, std::string_view,
                                       std::string_view) -> Result<std::vector<SourcingRequest>> {
        return fail("Mất kết nối");
    };
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    paste(d, kTwoRows);
    // Not a date, so the dialog stays open. The check has to come before the merge, as the builder
    // must still be empty.
    d->findChild<QLineEdit*>("paste-bom-needed-by")->setText("ngày mai");
    click(d, "paste-bom-apply");
    EXPECT_EQ(dialog(), d);
    EXPECT_TRUE(quotes->builder().lines().empty());
    d->findChild<QLineEdit*>("paste-bom-needed-by")->setText("15/03/2025");
    click(d, "paste-bom-apply");
    // The dialog closes although sourcing failed, because the lines are already in the builder.
    // Applying again from an open dialog would add the quantities a second time, making 2 into 4.
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    settle();
    ASSERT_EQ(quotes->builder().lines().size(), 2u);
    EXPECT_EQ(quotes->builder().lines()[0].quantity, 2.0);
    // The save landed: the builder holds its id, so the next save updates it.
    EXPECT_GT(quotes->builder().quote().id, 0);
    // The message has to say both things: the lines were added, and the request was not sent.
    const auto toasts = toast_texts(window.get());
    EXPECT_NE(std::find(toasts.begin(), toasts.end(),
                        "Đã thêm BOM vào Báo giá nhưng gửi hỏi giá thất bại: Mất kết nối"),
              toasts.end());
}

TEST_F(PasteBomInShellTest, CancelDuringTheSourcingStepLeavesAndTheStepStillEnds) {
    // Both flags are shared between the test and the worker thread, hence atomic. The job holds
    // its own shared pointers, so they stay valid even if a failed ASSERT ends the test early.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<std::atomic<bool>>(false);
    // Copied before the job is replaced, so the wrapper can hold the step back and then let the
    // real one run.
    auto real = quotes->jobs.request_sourcing;
    quotes->jobs.request_sourcing = [release, entered, real](const db::SharedDatabase& db, const Actor& actor,
                                                             std::int64_t quote_id, const std::vector<std::int64_t>& ids,
                                                             std::string_view needed, std::string_view by,
                                                             std::string_view by_id) {
        entered->store(true);
        // Waits for the release, but for 1000 x 5 ms at most, about five seconds, so a test that
        // stops early does not leave TearDown waiting for ever.
        for (int i = 0; i < 1000 && !release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return real(db, actor, quote_id, ids, needed, by, by_id);
    };
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    paste(d, kTwoRows);
    click(d, "paste-bom-apply");
    // From here the job is known to be held, so the busy text and the disabled buttons are checked
    // while the work is really under way.
    ASSERT_TRUE(wait_until([&] { return entered->load(); }));
    auto* apply = d->findChild<QPushButton*>("paste-bom-apply");
    EXPECT_EQ(shown_button_text(apply->text()), QString::fromUtf8("Đang lưu & gửi hỏi giá..."));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>("paste-bom-add-only")->isEnabled());
    // "Hủy" stays usable while the quotation is saved and sent.
    click(d, "paste-bom-cancel");
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_EQ(quotes->builder().lines().size(), 2u) << "the lines are in the builder already";
    // Released only after the dialog has gone, so the step has to finish without it.
    release->store(true);
    // The result is announced in the main window, which outlives the dialog.
    ASSERT_TRUE(wait_until([&] {
        const auto toasts = toast_texts(window.get());
        return std::find(toasts.begin(), toasts.end(),
                         "Đã nhập BOM (1 khớp kho, 1 ngoài kho), lưu Báo giá & gửi ngay 1 dòng hỏi giá sang Mua "
                         "hàng.") != toasts.end();
    }));
    EXPECT_GT(quotes->builder().quote().id, 0);
    EXPECT_EQ(quotes->builder().lines().size(), 2u);
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // One request, for the cable; the catalog item needs none. A failed query becomes nullopt
        // and does not pass for 1.
        EXPECT_EQ((*db)->query_i64("SELECT COUNT(*) FROM sourcing_requests").value_or(std::nullopt), 1);
    }
}

TEST_F(PasteBomInShellTest, TemplateButtonSavesTheWorkbookWithItsExtension) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // Given without an extension, while the wait below looks for mau_bom.xlsx: the extension has
    // to be added on saving.
    chooser->answer = dir.root() / "mau_bom";
    click(d, "paste-bom-download-template");
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir.root() / "mau_bom.xlsx"); }));
    // The file can be there before the end of the save has reached the window, so pending events
    // are handled before the toasts are read.
    settle();
    // Read with the import reader itself, which shows that the written template can be imported
    // again.
    auto sheets = read_import_table_file(dir.root() / "mau_bom.xlsx");
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->front().source_name, "MauNhapBOM");
    const auto toasts = toast_texts(window.get());
    EXPECT_NE(std::find(toasts.begin(), toasts.end(),
                        "Đã tải file mẫu BOM Excel (.xlsx). Điền danh sách vật tư rồi bấm Chọn file Excel (.xlsx)."),
              toasts.end());
    // Loading it back through the dialog gives the three example lines.
    chooser->answer = dir.root() / "mau_bom.xlsx";
    click(d, "paste-bom-pick-file");
    ASSERT_TRUE(wait_until([&] {
        return label_text(d, "paste-bom-preview-heading") ==
               QString::fromUtf8("Phân loại tự động & Xem trước (3 dòng hợp lệ)");
    }));
}

// A paste with refused rows tells them in the refusal's band, kept from the
// first frame: the box pasted into and the buttons over it stay where they
// were (the note pushed them 38 px down), the note reads whole or cut with
// "…" and whole in its tooltip, and the band is no taller than its longest
// refusal needs.
TEST_F(PasteBomInShellTest, RefusedRowsAndRefusalsShareOneBandThatMovesNothing) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // The refusal label is found by the dialog's id plus "-error". The band is kept by this
    // label's minimum height, which the checks below use as its size.
    auto* error = d->findChild<QLabel*>(QString::fromLatin1(kPasteBomDialogId) + QStringLiteral("-error"));
    auto* note = d->findChild<QLabel*>("paste-bom-refused");
    ASSERT_TRUE(error && note);
    std::vector<std::pair<const char*, QWidget*>> held;
    for (const char* id : {"paste-bom-input", "paste-bom-pick-file", "paste-bom-download-template"}) {
        QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id));
        ASSERT_NE(w, nullptr) << id;
        held.emplace_back(id, w);
    }
    // Measured before the first case and in screen coordinates, so a shift of the whole dialog
    // counts as a move too. Each case is compared with this start, not with the case before.
    std::map<std::string, QRect> at;
    for (const auto& [id, w] : held) at[id] = QRect(w->mapToGlobal(QPoint()), w->size());
    const fs::path junk = dir.root() / "cu.xlsx";
    {
        std::ofstream f(junk, std::ios::binary);
        f << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old workbook";
    }
    // Nine rows whose quantity is 300 letters. Each is refused, and quoting such a cell makes the
    // note far too long for the band.
    std::string long_rows = "STT\tTên vật tư\tĐVT\tSL\n";
    for (int i = 1; i <= 9; ++i)
        long_rows += fmt::format("{}\tVan cổng {}\tCái\t{}\n", i, i, std::string(300, 'x'));
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // The order is part of the test: the pastes show the note first, then the unreadable file
    // makes the refusal take its place.
    const Case cases[] = {
        {"one refused row", [&] { paste(d, "STT\tTên vật tư\tĐVT\tSL\n1\tBộ điều khiển ZX-200\tBộ\tabc\n2\tCáp\tMét\t250\n"); }},
        {"nine refused rows quoting long cells", [&] { paste(d, long_rows.c_str()); }},
        {"a file that cannot be read",
         [&] {
             chooser->answer = junk;
             click(d, "paste-bom-pick-file");
             ASSERT_TRUE(wait_until([&] { return error->isVisible(); }));
         }},
    };
    // Collects the greatest height that any case needs, for the upper limit after the loop.
    int longest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        settle();
        for (const auto& [id, w] : held) {
            const QRect now(w->mapToGlobal(QPoint()), w->size());
            EXPECT_TRUE(now == at[id]) << id << " moved from " << at[id].x() << "," << at[id].y() << " "
                                       << at[id].width() << "x" << at[id].height() << " to " << now.x() << ","
                                       << now.y() << " " << now.width() << "x" << now.height();
        }
        // On two bools != means that exactly one is visible: neither both at once nor an empty
        // band.
        EXPECT_TRUE(note->isVisible() != error->isVisible()) << "the note and the refusal take the one band in turn";
        if (note->isVisible()) {
            longest = std::max(longest, note->sizeHint().height());
            // An ElidedLabel may hold a cut text, so the whole one comes from full_text(). A plain
            // label has only its text. Either the note shows everything or its tooltip does.
            const QString whole = qobject_cast<ElidedLabel*>(note) ? qobject_cast<ElidedLabel*>(note)->full_text() : note->text();
            EXPECT_TRUE(note->text() == whole || note->toolTip() == whole) << "the note is cut and not whole in its tooltip";
            // The note must fit the height reserved for the refusal, or showing it would push down
            // the widgets below.
            EXPECT_LE(note->height(), error->minimumHeight());
        }
        if (error->isVisible()) {
            // The height the wrapped text needs at the label's present width. Less than that would
            // hide its last lines.
            const int needs = error->heightForWidth(error->width());
            longest = std::max(longest, needs);
            EXPECT_GE(error->height(), needs) << "the refusal is cut";
        }
    }
    // The other side of the checks above: the reserved height may not exceed the tallest need
    // seen, so enlarging the band is no way to pass them.
    EXPECT_LE(error->minimumHeight(), longest) << "the band is taller than its longest refusal";
}

}  // namespace
}  // namespace zarem::ui::quote_builder
