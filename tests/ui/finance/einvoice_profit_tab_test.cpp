// The profit, VAT and e-invoice tab and the finance workbook exports, driven
// from the real shell (sidebar, then the tab) and, where a loader must be
// counted, from a view with fake loaders.
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "export/excel/xlsx_workbook.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_exports.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::finance {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until the predicate holds or the time is up, so queued signals and finished
// background loads can reach the widgets. The predicate runs once more for the return value, also
// after success, so it must bear being repeated; predicates that store a pointer leave the one
// from that last run.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Stands in for the native file dialog: it hands back the preset answer at once and keeps the
// requests, so a test can check title, proposed name and filter. An empty answer plays the user
// dismissing the dialog.
class FixedChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    std::vector<FileDialogRequest> asked;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        asked.push_back(r);
        return answer;
    }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

QString u8(const char* s) { return QString::fromUtf8(s); }

// The visible widget of that name (an earlier draw may still be on its way out).
template <class T = QWidget>
T* shown(QWidget* root, const QString& name) {
    // A widget counts as visible only when its ancestors are shown too, so the lookup finds
    // nothing until the window is up.
    for (auto* w : root->findChildren<T*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// Keeps the order of the host's list; the tests read the last entry as the newest message.
std::vector<QString> toast_texts(QWidget* window) {
    std::vector<QString> out;
    for (auto* t : ToastHost::for_window(window)->toasts()) out.push_back(t->message());
    return out;
}

// Opens the real main window on a seeded offline database and goes to the tab by clicking. SetUp
// fills the database, open_tab then builds the window, and the tests work through button and
// click.
class EinvoiceTabShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offline session is stored before a test calls open_tab, so the window starts with it
        // in place.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        set_file_chooser(chooser);
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // SO 1: 22 notes of one unit at 100.000 đ + 10 %, cost 60.000 đ; note 3
        // is invoiced and has a live return; note 22 came back whole.
        // SO 2: fully discounted, one note.
        std::string sql =
            "INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount) "
            "VALUES (1, 'SO-2026/07 01', 1, 'Công ty Ánh Dương', 'delivered', 10000000, 11000000);"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, unit_price, net_unit_price, "
            "line_total, vat_percent) VALUES (11, 1, 'VAN-10', 'Van', 100, 100000, 100000, 10000000, 10);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, discount_amount) "
            "VALUES (2, 'SO-2', 1, 'Công ty Ánh Dương', 'delivered', 500000, 500000);"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, unit_price, net_unit_price, "
            "line_total, vat_percent) VALUES (21, 2, 'X', 'Quà tặng', 1, 500000, 500000, 500000, 10);";
        // All 22 notes share one order line and one date, so their place in the list depends on
        // the order among equal dates. Note 3 has an invoice number, and note 22 has its single
        // unit returned.
        for (int i = 1; i <= 22; ++i) {
            const std::string id = std::to_string(i);
            sql += "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date, status, "
                   "einvoice_no) VALUES (" +
                   id + ", 'DN-" + id + "', 1, 'SO-2026/07 01', 'Công ty Ánh Dương', '2025-03-05', 'delivered', '" +
                   (i == 3 ? "0000003" : "") + "');";
            sql += "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, returned_qty, "
                   "actual_unit_cost) VALUES (" +
                   id + ", 11, 'Van', 1, " + (i == 22 ? "1" : "0") + ", 60000);";
        }
        // Note 23 is dated a day later and therefore heads the list. Note 24 waits for dispatch:
        // it is loaded, which makes 24 notes, but not listed, which leaves 23.
        sql += "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date, status) "
               "VALUES (23, 'DN-23', 2, 'SO-2', 'Công ty Ánh Dương', '2025-03-06', 'delivered');"
               "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, actual_unit_cost) "
               "VALUES (23, 21, 'Quà tặng', 1, 300000);"
               "INSERT INTO delivery_notes (id, dn_code, so_id, status) VALUES (24, 'DN-24', 1, 'pending_dispatch');";
        ASSERT_TRUE((*db)->exec(sql));
    }
    void TearDown() override {
        // The chooser and the writers are set through free functions and would carry over into the
        // next test, so both are put back. The pool is then drained while the database and the
        // temporary folder still exist, because the members are destroyed after TearDown.
        set_file_chooser(nullptr);
        set_finance_export_writers({});
        background_pool().waitForDone();
    }
    // Returns null when the window or the finance view cannot be had, so callers assert on the
    // result before using it.
    FinanceView* open_tab() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        EXPECT_TRUE(opened);
        if (!opened) return nullptr;
        window.reset(*opened);
        // The unique_ptr owns the window. If closing also deleted it, the pointer would be left
        // dangling and the window deleted twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1440, 900);
        shell = app::install_app_shell(*window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-finance");
        auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        click("nav-fin-einvoice");
        // Waits for the load and the drawing together: 24 notes in memory do not yet mean that the
        // table is on screen.
        EXPECT_TRUE(wait_until([&] {
            return view->tab == FinanceTab::EinvoiceProfit && !view->loading && view->delivery_notes.size() == 24 &&
                   shown<QTableView>(view, "einv-table") != nullptr;
        }));
        return view;
    }
    QAbstractButton* button(const char* id) { return shown<QAbstractButton>(window.get(), QString::fromLatin1(id)); }
    void click(const char* id) {
        // The pointer is filled inside the predicate. A failed ASSERT here leaves this helper
        // only: the test is marked as failed but its body goes on.
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] { return (b = button(id)) != nullptr; })) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Handles what is already queued without waiting for a condition. It serves the places where
    // nothing is expected to appear and there is nothing to wait for.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The amounts in the order findChildren meets the labels, which the tests index by position.
    // Empty while the tab is not shown.
    std::vector<QString> card_values(FinanceView* view) {
        std::vector<QString> out;
        auto* tab = shown(view, "fin-einv-tab");
        if (!tab) return out;
        for (auto* l : tab->findChildren<QLabel*>("fin-kpi-value")) out.push_back(l->text());
        return out;
    }

    // Members are destroyed in reverse order: the window goes before the database, and the
    // database before its folder and the clock. The export names expected below carry 2025-03-07,
    // which is not the date of any seeded note.
    test::TestClock clock;
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::shared_ptr<FixedChooser> chooser = std::make_shared<FixedChooser>();
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
};

TEST_F(EinvoiceTabShellTest, ListCardsRowsAndSelection) {
    FinanceView* view = open_tab();
    ASSERT_NE(view, nullptr);
    std::vector<std::vector<std::int64_t>> marked;
    // Keeps the ids passed to the dialog instead of opening it, so the batch button can be checked
    // by its argument.
    view->hooks.open_einvoice_number_modal = [&](const std::vector<std::int64_t>& ids) { marked.push_back(ids); };
    view->hooks.open_unlock_einvoice_modal = [](const DeliveryNoteWithItems&, const EinvoiceProfitRow&) {};
    // Pages of 20 split the 23 notes into 20 and 3. Row r of the unfiltered list is note 23 - r:
    // row 0 is note 23, row 1 the returned 22, row 2 note 21, and row 20, the first on the second
    // page, is note 3.
    view->set_einvoice_page({0, 20});
    ASSERT_TRUE(wait_until([&] { return shown<QTableView>(view, "einv-table") != nullptr; }));

    // Gives an empty list when the button is not visible or has no menu, so waiting for a size of
    // 3 also waits for the redraw.
    auto menu_texts = [&](const char* id) {
        std::vector<QString> out;
        auto* more = shown<QToolButton>(view, QString::fromLatin1(id));
        if (!more || !more->menu()) return out;
        for (auto* a : more->menu()->actions()) out.push_back(a->text());
        return out;
    };
    // Drawn again with the dialog hooks in place.
    ASSERT_TRUE(wait_until([&] { return menu_texts("einv-more-2").size() == 3; }));

    // 23 listed notes (the one waiting for dispatch is not), newest first: 21
    // sold units, the returned note and the discounted one worth nothing.
    const auto values = card_values(view);
    ASSERT_EQ(values.size(), 4u);
    // 21 × 100.000. Of the 22 notes of the first order one came back whole, and the discounted
    // note adds 0.
    EXPECT_EQ(values[0], u8("2.100.000 đ"));
    EXPECT_EQ(values[2], u8("1.560.000 đ"));  // 21 × 60.000 + 300.000
    // 2.100.000 - 1.560.000. The cost of the fully discounted note still counts, so it lowers the
    // profit by its 300.000.
    EXPECT_EQ(values[3], u8("540.000 đ"));
    // A narrow card wraps its hint; an amount never leaves its "đ" alone on
    // the next line.
    int amounts = 0;
    // The pattern looks for a digit, a plain space and "đ"; the amounts must use the no-break
    // space U+00A0 instead, which is counted here.
    for (const QLabel* hint : view->findChildren<QLabel*>(QStringLiteral("fin-kpi-hint"))) {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d \u0111")).match(hint->text()).hasMatch())
            << hint->text().toStdString();
        amounts += static_cast<int>(hint->text().count(QStringLiteral("\u00A0\u0111")));
    }
    // Without this the loop would also pass if the hints held no amount at all.
    EXPECT_GT(amounts, 0);
    auto* table = shown<QTableView>(view, "einv-table");
    EXPECT_EQ(table->model()->rowCount(), 20);
    auto cell = [&](int row, int col) { return table->model()->index(row, col).data().toString(); };
    EXPECT_EQ(cell(0, 1), u8("DN-23\n06/03/2025"));
    EXPECT_EQ(cell(0, 4), u8("0 đ\nVAT: 0 đ"));  // the order's discount takes everything
    EXPECT_EQ(cell(0, 5), u8("300.000 đ"));
    // Revenue is 0, so the loss equals the whole cost, and the margin is shown as 0,0% where a
    // division by zero would have no result.
    EXPECT_EQ(cell(0, 6), u8("-300.000 đ\n0,0%"));
    EXPECT_EQ(cell(2, 1), u8("DN-21\n05/03/2025"));
    EXPECT_EQ(cell(2, 2), u8("Công ty Ánh Dương\nSO: SO-2026/07 01"));
    EXPECT_EQ(cell(2, 4), u8("100.000 đ\nVAT: 10.000 đ"));
    // 100.000 - 60.000 = 40.000, which is 40 % of the revenue.
    EXPECT_EQ(cell(2, 6), u8("40.000 đ\n40,0%"));
    EXPECT_EQ(table->model()->index(2, 0).data(Qt::UserRole).toString(), u8("einv-profit-row-2"));
    // A negative profit is drawn in the danger colour, here the -300.000 of row 0.
    EXPECT_EQ(table->model()->index(0, 6).data(Qt::ForegroundRole).value<QColor>(),
              theme_tone_colors(BadgeTone::Danger).text.to_qcolor());

    // The waiting row offers both actions; the returned note neither.
    EXPECT_NE(button("einv-exp-btn-2"), nullptr);
    EXPECT_EQ(menu_texts("einv-more-2"),
              (std::vector<QString>{u8("Ghi HĐĐT"), u8("Mở Phiếu xuất (DN)"), u8("Mở Đơn hàng (SO)")}));
    // Row 1 is note 22: with nothing left to invoice it loses the export button and the "Ghi HĐĐT"
    // entry, but can still open its note and order.
    EXPECT_EQ(button("einv-exp-btn-1"), nullptr);
    EXPECT_EQ(menu_texts("einv-more-1"), (std::vector<QString>{u8("Mở Phiếu xuất (DN)"), u8("Mở Đơn hàng (SO)")}));
    EXPECT_EQ(table->model()->index(1, 3).data(Qt::ToolTipRole).toString(), u8("Đã hoàn trả 100%"));
    EXPECT_NE(shown(view, "einv-status-1"), nullptr);

    // The header box ticks the page only.
    click("einv-select-all");
    ASSERT_TRUE(wait_until([&] { return button("einv-clear-sel") != nullptr; }));
    EXPECT_EQ(view->einvoice_selection.size(), 20u);
    EXPECT_EQ(button("einv-clear-sel")->text(), u8("Bỏ chọn (20)"));
    EXPECT_EQ(button("einv-batch-export")->text(), u8("Xuất Excel HĐĐT (20)"));
    EXPECT_EQ(button("einv-batch-mark")->text(), u8("Ghi HĐĐT (19)"));  // note 22 came back whole
    // Check boxes are named by note id, unlike the buttons, which are named by row. Note 5 is row
    // 18 and so lies on the ticked page.
    EXPECT_TRUE(shown<QCheckBox>(view, "einv-chk-5")->isChecked());

    click("fin-einv-next");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_page.page_index == 1 && shown<QCheckBox>(view, "einv-chk-3"); }));
    // The selection still holds 20 notes, but none of them is on this page, so its header box is
    // clear.
    EXPECT_FALSE(shown<QCheckBox>(view, "einv-select-all")->isChecked());
    // The invoiced note: a plain export button, the unlock item, no "Ghi HĐĐT".
    EXPECT_NE(button("einv-exp-btn-20"), nullptr);
    EXPECT_EQ(menu_texts("einv-more-20"),
              (std::vector<QString>{u8("Mở Phiếu xuất (DN)"), u8("Mở Đơn hàng (SO)"), u8("Mở khóa HĐĐT")}));
    // Adds one note from the second page to the 20 of the first; the selection spans pages.
    click("einv-chk-3");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_selection.size() == 21u && button("einv-clear-sel") &&
                                        button("einv-clear-sel")->text() == u8("Bỏ chọn (21)"); }));
    // A picture is saved only when the variable is set and not empty. The checks that follow do
    // not depend on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(600);
        window->grab().save(QString::fromUtf8(out) + QStringLiteral("/finance-einvoice-selection.png"));
    }
    // With one of the page's three notes ticked, the header box adds the other two, 21 + 2 = 23.
    // The next click takes the whole page out, 23 - 3 = 20, and note 3 goes with it.
    click("einv-select-all");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_selection.size() == 23u; }));
    click("einv-select-all");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_selection.size() == 20u; }));
    EXPECT_FALSE(view->einvoice_selection.contains(3));

    // A chip returns to page one and keeps the selection.
    click("einv-filter-chip-2");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_filter == kEinvoiceAwaiting && button("einv-clear-filters"); }));
    EXPECT_EQ(view->einvoice_page.page_index, 0u);
    EXPECT_EQ(view->einvoice_selection.size(), 20u);
    EXPECT_EQ(card_values(view)[0], u8("2.000.000 đ"));  // 20 waiting units (note 3 is invoiced)
    EXPECT_EQ(view->einvoice_page.page_index, 0u);

    click("einv-batch-mark");
    ASSERT_TRUE(wait_until([&] { return marked.size() == 1; }));
    // The 20 selected notes are 4 to 23; note 22 is left out because it came back whole. The ids
    // arrive in ascending order, so 4 is first.
    EXPECT_EQ(marked[0].size(), 19u);
    EXPECT_EQ(marked[0].front(), 4);

    click("einv-clear-sel");
    ASSERT_TRUE(wait_until([&] { return view->einvoice_selection.empty() && !button("einv-clear-sel"); }));

    // Last, since the shell then leaves for the note and the order.
    // The menu asks the shell for the note and its order.
    std::vector<app::ShellRoute> routes;
    QObject::connect(view, &FinanceView::route_requested, view, [&](const app::ShellRoute& r) { routes.push_back(r); });
    QToolButton* more = nullptr;
    ASSERT_TRUE(wait_until([&] { return (more = shown<QToolButton>(view, "einv-more-2")) != nullptr; }));
    // Entry 0 is "Ghi HĐĐT", 1 the note and 2 the order, as checked earlier. trigger() fires the
    // action without opening the menu, which would wait for input.
    more->menu()->actions()[1]->trigger();
    more->menu()->actions()[2]->trigger();
    ASSERT_TRUE(wait_until([&] { return routes.size() == 2; }));
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::DeliveryNote);
    EXPECT_EQ(routes[0].search, "DN-20");
    // Row 2 is now note 20, not 21: the awaiting filter is still on and drops the returned note
    // 22, so the rows begin 23, 21, 20.
    EXPECT_EQ(routes[0].id, 20);
    EXPECT_EQ(routes[0].secondary_id, 1);
    EXPECT_EQ(routes[1].kind, app::ShellRoute::Kind::SalesOrders);
    EXPECT_EQ(routes[1].search, "SO-2026/07 01");
    EXPECT_EQ(routes[1].id, 1);
    // The lambda writes to a local vector that ends with this test, while the window lives until
    // the fixture is destroyed.
    QObject::disconnect(view, &FinanceView::route_requested, view, nullptr);
}

// A search without a match must replace the table with the empty state, and the button there must
// bring the rows back.
TEST_F(EinvoiceTabShellTest, EmptyStateClearsTheFilters) {
    FinanceView* view = open_tab();
    ASSERT_NE(view, nullptr);
    auto* search = shown<QLineEdit>(view, "fin-einv-search");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("khong-co-dau"));
    ASSERT_TRUE(wait_until([&] { return shown(view, "einv-empty") != nullptr; }));
    // The cards sum the filtered list, so they fall to zero with it.
    EXPECT_EQ(card_values(view)[0], u8("0 đ"));
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(600);
        window->grab().save(QString::fromUtf8(out) + QStringLiteral("/finance-einvoice-empty.png"));
    }
    click("einv-empty-clear-filters");
    ASSERT_TRUE(wait_until([&] { return shown<QTableView>(view, "einv-table") != nullptr; }));
    EXPECT_TRUE(view->einvoice_search_input->text().isEmpty());
}

TEST_F(EinvoiceTabShellTest, EinvoiceDataExportFromTheSelectionAndFromARow) {
    FinanceView* view = open_tab();
    ASSERT_NE(view, nullptr);
    // Notes 1 and 2 belong to the first order and note 23 to the second. The proposed name counts
    // orders, not notes, hence "2SO" for three notes.
    view->set_einvoice_page_selected({1, 2, 23}, true);
    ASSERT_TRUE(wait_until([&] { return button("einv-batch-export") != nullptr; }));

    // Dismissed: nothing written, no toast.
    chooser->answer = std::nullopt;
    click("einv-batch-export");
    ASSERT_TRUE(wait_until([&] { return chooser->asked.size() == 1; }));
    EXPECT_EQ(chooser->asked[0].title, u8("Xuất dữ liệu Hóa đơn điện tử (Excel)"));
    EXPECT_EQ(chooser->asked[0].suggested_name, u8("BangKe_HDDT_2SO_2025-03-07.xlsx"));
    EXPECT_EQ(chooser->asked[0].filter, u8("Sổ tính Excel (*.xlsx)"));
    // Gives a toast raised by mistake the chance to show up before the list is checked for being
    // empty.
    settle();
    EXPECT_TRUE(toast_texts(window.get()).empty());

    // The name has no extension, so the file must land at bang_ke.xlsx, and the toast must give
    // that final path.
    chooser->answer = dir.root() / "out" / "bang_ke";
    click("einv-batch-export");
    const fs::path written = dir.root() / "out" / "bang_ke.xlsx";
    ASSERT_TRUE(wait_until([&] { return !toast_texts(window.get()).empty(); }));
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(toast_texts(window.get()).front(), QString::fromStdString("Đã xuất bảng kê Excel HĐĐT: " + written.string()));
    const auto book = test::read_xlsx_book(written);
    // All cell values are joined into one text, so the check does not depend on where the sheet
    // places the codes.
    std::string all;
    for (const auto& s : book.sheets)
        for (const auto& [ref, cell] : s.cells) all += cell.value + "\n";
    for (const char* code : {"DN-1", "DN-2", "SO-2026/07 01"}) EXPECT_NE(all.find(code), std::string::npos) << code;

    // One row's button: its order's code in the proposed name.
    chooser->answer = std::nullopt;
    // No selection is needed for the button of a row. The order code "SO-2026/07 01" becomes
    // "SO-2026_07_01", because a slash would split the file name.
    click("einv-exp-btn-2");
    ASSERT_TRUE(wait_until([&] { return chooser->asked.size() == 3; }));
    EXPECT_EQ(chooser->asked[2].suggested_name, u8("HDDT_SO-2026_07_01.xlsx"));

    // Skipped items come after the saved file, joined.
    set_finance_export_writers({.cash_book = {}, .aging = {}, .profit = {}, .einvoice = [](const EinvoiceDataExport&, const fs::path& p)
                                    -> Result<std::vector<std::string>> {
        std::ofstream(p) << "x";
        return std::vector<std::string>{"DN-1", "DN-2"};
    }});
    chooser->answer = dir.root() / "skip.xlsx";
    click("einv-exp-btn-2");
    // Three toasts: one left from the batch export, then the saved message and the skipped message
    // of this export. The skipped one must be last.
    ASSERT_TRUE(wait_until([&] { return toast_texts(window.get()).size() >= 3; }));
    EXPECT_EQ(toast_texts(window.get()).back(), u8("Đã bỏ qua 2 mục khi xuất HĐĐT: DN-1 · DN-2"));

    // Nothing loaded among the ids: the first warning, no dialog.
    view->export_einvoice_data({404});
    // Read without waiting, so the warning has to be raised inside the call itself.
    EXPECT_EQ(toast_texts(window.get()).back(), u8("Vui lòng chọn ít nhất 1 Phiếu xuất kho (DN) để xuất HĐĐT."));
    // Two dialogs came from the batch button and two from the row button; the unknown id must not
    // add a fifth.
    EXPECT_EQ(chooser->asked.size(), 4u);
}

// Runs the three exports through the same steps, first dismissed and then accepted, so they are
// held to the same dialog, toast and file behaviour.
TEST_F(EinvoiceTabShellTest, TheThreeReportWorkbooks) {
    FinanceView* view = open_tab();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* nav;
        const char* button;
        const char* answer;  // relative to the data folder
        // Differs from the answer only for "lg", which gains .xlsx. An extension already given is
        // kept, so "sq.ods" stays as it is, though its content is read back as an xlsx workbook.
        const char* written;
        const char* title;
        const char* proposed;
        const char* sheet;
        const char* saved;
    };
    const std::vector<Case> cases = {
        {"nav-fin-einvoice", "export-profit-einv-excel", "lg", "lg.xlsx", "Xuất Báo cáo Lãi gộp & HĐĐT (Excel)",
         "BaoCao_LaiGop_HDDT_20250307.xlsx", "BaoCaoLaiLo_HDDT", "Đã xuất Báo cáo Lãi gộp & HĐĐT: "},
        {"nav-fin-cashbook", "export-cashbook-excel", "sq.ods", "sq.ods", "Xuất Sổ quỹ Thu – Chi (Excel)",
         "SoQuy_ThuChi_20250307.xlsx", "SoQuyThuChi", "Đã xuất Sổ quỹ Thu – Chi: "},
        {"nav-fin-ar", "fin-export-aging-excel", "cn.xlsx", "cn.xlsx", "Xuất Báo cáo Tuổi nợ AR / AP (Excel)",
         "BaoCao_CongNo_AR_AP_20250307.xlsx", "CongNoPhaiThu_AR", "Đã xuất Báo cáo Công nợ AR/AP: "},
    };
    for (const auto& c : cases) {
        click(c.nav);
        settle();
        ASSERT_TRUE(wait_until([&] { return !view->loading && button(c.button) != nullptr; })) << c.button;
        // Dismissed: no file, no toast.
        const std::size_t before = toast_texts(window.get()).size();
        const std::size_t asked = chooser->asked.size();
        chooser->answer = std::nullopt;
        click(c.button);
        ASSERT_TRUE(wait_until([&] { return chooser->asked.size() == asked + 1; })) << c.button;
        settle();
        EXPECT_EQ(toast_texts(window.get()).size(), before) << c.button;
        // Set before the second click, since the chooser returns whatever it holds at the moment
        // it is asked.
        chooser->answer = dir.root() / c.answer;
        click(c.button);
        ASSERT_TRUE(wait_until([&] { return toast_texts(window.get()).size() > before; })) << c.button;
        const fs::path written = dir.root() / c.written;
        EXPECT_EQ(toast_texts(window.get()).back(), QString::fromStdString(c.saved + written.string())) << c.button;
        EXPECT_EQ(chooser->asked.back().title, u8(c.title));
        EXPECT_EQ(chooser->asked.back().suggested_name, u8(c.proposed));
        EXPECT_EQ(chooser->asked.back().filter, u8("Sổ tính Excel (*.xlsx)"));
        // Opening the file proves that it is a readable workbook, and the sheet has to hold at
        // least one cell.
        const auto book = test::read_xlsx_book(written);
        EXPECT_FALSE(book.sheet(c.sheet).cells.empty()) << c.button;
    }
    // The profit report holds the listed notes: 23 rows, 1 of them invoiced.
    const auto profit_book = test::read_xlsx_book(dir.root() / "lg.xlsx");
    const auto& s = profit_book.sheet("BaoCaoLaiLo_HDDT");
    // 23 and not 24, because the note waiting for dispatch is not in the report. The one invoiced
    // is note 3.
    EXPECT_EQ(s.text("L33"), "Đã xuất HĐĐT: 1/23");
}

// Calls the finishing functions with ready-made results, so the texts for success and failure are
// checked without running an export.
TEST(FinanceExportFinishers, SavedAndFailedTexts) {
    test::TempDataDir dir;
    QWidget window;
    window.resize(800, 600);
    window.show();
    using Finisher = void (*)(QWidget*, const Result<fs::path>&);
    struct Case {
        Finisher finish;
        const char* saved;
        const char* failed;
    };
    const std::vector<Case> cases = {
        {finish_cash_book_export, "Đã xuất Sổ quỹ Thu – Chi: /tmp/a.xlsx", "Lỗi xuất Sổ quỹ Excel: Hết chỗ"},
        {finish_ar_ap_aging_export, "Đã xuất Báo cáo Công nợ AR/AP: /tmp/a.xlsx", "Lỗi xuất Báo cáo AR/AP: Hết chỗ"},
        {finish_profit_einvoice_export, "Đã xuất Báo cáo Lãi gộp & HĐĐT: /tmp/a.xlsx",
         "Lỗi xuất Báo cáo Lãi gộp & HĐĐT: Hết chỗ"},
    };
    for (const auto& c : cases) {
        // The path is used as text for the message; the test writes no such file.
        c.finish(&window, fs::path("/tmp/a.xlsx"));
        EXPECT_EQ(toast_texts(&window).back(), u8(c.saved));
        // The failure text is a prefix of its own for the report, followed by the error's message
        // unchanged.
        c.finish(&window, std::unexpected(Error("Hết chỗ")));
        EXPECT_EQ(toast_texts(&window).back(), u8(c.failed));
        EXPECT_EQ(ToastHost::for_window(&window)->toasts().back()->kind(), ToastKind::Error);
    }
    // The e-invoice export has its own function, since its result also carries the skipped items.
    apply_einvoice_export_result(&window, std::unexpected(Error("Không ghi được")));
    EXPECT_EQ(toast_texts(&window).back(), u8("Lỗi xuất Excel HĐĐT: Không ghi được"));
    // The extension is added only where there is none, so a .csv typed by the user is left alone.
    EXPECT_EQ(xlsx_path_with_extension("/a/b"), fs::path("/a/b.xlsx"));
    EXPECT_EQ(xlsx_path_with_extension("/a/b.csv"), fs::path("/a/b.csv"));
}

// A view with fake loaders: the report reload is counted.
class EinvoiceTabViewTest : public ::testing::Test {
protected:
    // The fake loaders hold a pointer to the fixture, so background work must end before the
    // fixture is destroyed.
    void TearDown() override {
        set_file_chooser(nullptr);
        set_finance_export_writers({});
        background_pool().waitForDone();
    }
    // The loader copies data when it runs, so a test fills data before calling this. Returns once
    // the first load is over and the tab is on screen.
    std::unique_ptr<FinanceView> make(UserRole role) {
        FinanceLoaders l;
        l.full = [this](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                        const std::string&) -> Result<FinanceLoadResult> { return data; };
        l.cash_book = [this](const db::SharedDatabase&, const CashBookQuery&) -> Result<std::vector<PaymentRecord>> {
            return data.cash_entries;
        };
        l.report = [this](const db::SharedDatabase&, const std::string&, const std::string&) -> Result<ProfitReportData> {
            // Counts the separate report reloads; the full load goes through another loader and
            // leaves the number alone.
            ++report_calls;
            return ProfitReportData{};
        };
        // The view is built for Sales and given the tested role before the tab is opened, so the
        // tab is drawn with the rights of that role.
        auto v = std::make_unique<FinanceView>(database, UserRole::Sales, nullptr, l);
        v->resize(1280, 800);
        v->set_finance_user_role(role);
        v->set_finance_tab(3);
        v->show();
        EXPECT_TRUE(wait_until([&] { return !v->loading && shown(v.get(), "fin-einv-tab"); }));
        return v;
    }
    test::TestClock clock;
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    FinanceLoadResult data;
    // Atomic, so the test can read it while a load is running on another thread.
    std::atomic<int> report_calls{0};
};

TEST_F(EinvoiceTabViewTest, ClearFiltersReloadsTheReportOnceAndKeepsTheSelection) {
    DeliveryNoteWithItems n;
    n.note.id = 7;
    n.note.dn_code = "DN-7";
    n.note.status = "delivered";
    n.note.delivery_date = "2025-03-05";
    data.delivery_notes = {n};
    auto v = make(UserRole::Accountant);
    // Set directly on the view, so the end of the test can tell whether clearing the filters
    // touched it.
    v->einvoice_selection = {7};
    v->report_from_input->setText(QStringLiteral("01/03/2025"));
    v->report_to_input->setText(QStringLiteral("31/03/2025"));
    v->einvoice_search_input->setText(QStringLiteral("DN"));
    v->set_einvoice_filter(kEinvoiceInvoiced);
    // Moved off the first page by hand, so the 0 expected later shows a real reset.
    v->einvoice_page.page_index = 2;
    // The two date texts bring the count to 2. Waiting for that keeps a late reload from being
    // taken for one caused by the clear button.
    ASSERT_TRUE(wait_until([&] { return report_calls == 2 && shown<QAbstractButton>(v.get(), "einv-clear-filters"); }));
    const int before = report_calls;
    QTest::mouseClick(shown<QAbstractButton>(v.get(), "einv-clear-filters"), Qt::LeftButton);
    // Both dates are emptied by one click, yet the report may be loaded only once, not once for
    // each field.
    ASSERT_TRUE(wait_until([&] { return report_calls == before + 1; }));
    // A second reload could arrive late, so events are handled for another 20 rounds of at least 2
    // ms before the count is checked again.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(report_calls, before + 1);
    EXPECT_EQ(v->einvoice_filter, kEinvoiceAll);
    EXPECT_TRUE(v->report_from_input->text().isEmpty());
    EXPECT_TRUE(v->report_to_input->text().isEmpty());
    EXPECT_TRUE(v->einvoice_search_input->text().isEmpty());
    EXPECT_EQ(v->einvoice_page.page_index, 0u);
    EXPECT_EQ(v->einvoice_selection, (std::set<std::int64_t>{7}));
    ASSERT_TRUE(wait_until([&] { return shown<QAbstractButton>(v.get(), "einv-clear-filters") == nullptr; }));
}

// Checks that three roles get the export and marking buttons, then uses the same data for an
// export that fails.
TEST_F(EinvoiceTabViewTest, ButtonsByRole) {
    DeliveryNoteWithItems n;
    n.note.id = 7;
    n.note.status = "delivered";
    // One delivered unit with nothing returned gives the note something to invoice, which the
    // row's export button and the marking button need.
    n.items = {DeliveryNoteItem{}};
    n.items[0].delivered_qty = 1;
    data.delivery_notes = {n};
    for (UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Accountant}) {
        auto v = make(role);
        // Installed after the view was first drawn; selecting the note then redraws the tab with
        // the hook in place.
        v->hooks.open_einvoice_number_modal = [](const std::vector<std::int64_t>&) {};
        v->set_einvoice_selected(7, true);
        ASSERT_TRUE(wait_until([&] { return shown<QAbstractButton>(v.get(), "einv-clear-sel") != nullptr; }));
        EXPECT_NE(shown<QAbstractButton>(v.get(), "export-profit-einv-excel"), nullptr);
        EXPECT_NE(shown<QAbstractButton>(v.get(), "einv-batch-export"), nullptr);
        EXPECT_NE(shown<QAbstractButton>(v.get(), "einv-batch-mark"), nullptr);
        EXPECT_NE(shown<QAbstractButton>(v.get(), "einv-exp-btn-0"), nullptr);
    }
    // A failed write keeps the earlier file where it was.
    auto chooser = std::make_shared<FixedChooser>();
    set_file_chooser(chooser);
    const fs::path target = dir.root() / "lg.xlsx";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // export starts.
    std::ofstream(target) << "the earlier file";
    chooser->answer = target;
    set_finance_export_writers({.cash_book = {}, .aging = {}, .profit = [](const ProfitEinvoiceExport&, const fs::path& p) -> Status {
        auto book = excel::XlsxWorkbook::create(p);
        if (!book) return std::unexpected(book.error());
        // Excel does not allow a slash in a sheet name, so this step fails after the workbook was
        // created for the target path. save() is never reached, and the error goes back to the
        // view.
        auto bad = book->add_sheet("Tên/sai");
        if (!bad) return std::unexpected(bad.error());
        return book->save();
    }, .einvoice = {}});
    // Declared before the view, so the view is destroyed first and leaves its parent. In the other
    // order the window would delete a child that the unique_ptr also owns.
    QWidget window;
    auto v = make(UserRole::Admin);
    // setParent hides a widget, which is why the view is shown again after its window. The toast
    // is then looked up on that window.
    v->setParent(&window);
    window.show();
    v->show();
    v->export_profit_requested();
    ASSERT_TRUE(wait_until([&] { return !toast_texts(&window).empty(); }));
    // The first 35 characters cover the 33 of the prefix and the start of the error, so the rest
    // of its wording is not tied down.
    EXPECT_EQ(toast_texts(&window).back().left(35), u8("Lỗi xuất Báo cáo Lãi gộp & HĐĐT: Kh"));
    std::ifstream in(target);
    // The old content must be intact to the byte, so a failed export may not empty or replace the
    // file the user chose.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the earlier file");
}

}  // namespace
}  // namespace zarem::ui::finance
