/*
 * Drives the catalog view through its widgets and checks the table model's cells and the clone
 * helper on plain values. CatalogShellTest opens the main window on a generated catalog and
 * reaches the view through the sidebar, while CatalogViewLoads builds the view alone, mostly with
 * a loader that a Gate can hold or make fail. Loads finish outside the calls that start them, so a
 * test must let the event loop run, through settle or wait_until, before it reads rows or texts.
 * The last test saves pictures and is skipped unless a folder is named.
 */
#include "ui/catalog/catalog_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/catalog/catalog_table.h"
#include "ui/common/theme.h"
#include "ui/catalog/catalog_test_support.h"

namespace zarem::ui::catalog {
namespace {

// Keeps the event loop turning while it waits, since a blocked test thread would also block the
// view it is waiting for. The condition is tested once more at the end, so one that comes true
// just as the time runs out still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Tries a label first, then a button. An unknown id comes back as a readable text, so a comparison
// fails with the id in its message and no null pointer is followed. Hidden widgets give their text
// too.
QString text_of(QWidget* root, const char* id) {
    if (auto* l = root->findChild<QLabel*>(QString::fromLatin1(id))) return l->text();
    if (auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(id))) return b->text();
    return QStringLiteral("<missing %1>").arg(QString::fromLatin1(id));
}

// The catalog reached from the real shell's sidebar.
class CatalogShellTest : public ::testing::Test {
protected:
    // The order matters: the rows and the offline session are in place before the window opens,
    // and the window is exposed before the click, because click demands a visible button. An
    // ASSERT that fails here ends open() but not the test that called it.
    void open(int items) {
        test::insert_generated_catalog(database, items);
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window; were Qt to delete it on close as well, it would be freed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-directory");
        ASSERT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("catalog-view"));
        view = qobject_cast<CatalogView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        settle();
    }
    // Returns at once if no load is running, so the action that starts a load has to have run
    // before this is called.
    void settle() {
        ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); }));
        QCoreApplication::processEvents();
    }
    // Checks visible and enabled first, so that a click which could not reach its button fails
    // here with the id and not later as a puzzling count.
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // An id that does not exist counts as not shown, and so does a widget inside a hidden parent.
    bool shown(const char* id) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(id));
        return w && w->isVisible();
    }

    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "catalog.db", StorageMode::Offline);
    // Declared after the database, so it is destroyed first and the views in it never outlive the
    // database handle of the fixture. The two raw pointers below point into this window and own
    // nothing.
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    CatalogView* view = nullptr;
};

TEST_F(CatalogShellTest, PagerChipsSearchAndReset) {
    // 45 rows at 20 a page make three pages of 20, 20 and 5. Page numbers in the ids and in
    // page_index() start at 0, so catalog-page-2 is the one labelled 3/3.
    open(45);
    EXPECT_EQ(view->role(), UserRole::Admin);
    EXPECT_EQ(text_of(view, "catalog-subtitle"), QStringLiteral("45 vật tư · Mã SKU, vị trí kho, giá vốn BQGQ và bảng giá bán"));
    EXPECT_EQ(text_of(view, "catalog-range"), QStringLiteral("Hiển thị 1–20 / 45 mục"));
    EXPECT_EQ(text_of(view, "catalog-pages"), QStringLiteral("Trang 1/3"));
    EXPECT_FALSE(window->findChild<QAbstractButton*>("catalog-prev")->isEnabled());
    EXPECT_EQ(view->model().rowCount(), 20);
    EXPECT_TRUE(shown("edit-cat-0"));
    EXPECT_TRUE(shown("cat-more-19"));
    EXPECT_EQ(window->findChild<QWidget*>("edit-cat-20"), nullptr);  // only the shown page's rows

    // Compared again after the page change, to show that a page is cut from rows already held.
    const std::uint64_t before = view->applied_loads();
    click("catalog-page-2");
    QCoreApplication::processEvents();
    EXPECT_EQ(text_of(view, "catalog-range"), QStringLiteral("Hiển thị 41–45 / 45 mục"));
    EXPECT_EQ(text_of(view, "catalog-pages"), QStringLiteral("Trang 3/3"));
    EXPECT_FALSE(window->findChild<QAbstractButton*>("catalog-next")->isEnabled());
    EXPECT_EQ(view->model().rowCount(), 5);
    EXPECT_EQ(view->applied_loads(), before);  // paging never reloads
    click("catalog-prev");
    EXPECT_EQ(view->page_index(), 1u);
    // A new page size goes back to the first page: page 1 of 20 rows each would have no
    // counterpart when 50 fit on one page.
    click("catalog-size-50");
    EXPECT_EQ(view->page_index(), 0u);
    EXPECT_EQ(text_of(view, "catalog-range"), QStringLiteral("Hiển thị 1–45 / 45 mục"));
    click("catalog-size-20");

    // Chips: on, and again off. The counts are over the whole catalog.
    click("cat-op-low");
    settle();
    EXPECT_EQ(view->op_filter(), CatalogOpFilter::LowStock);
    // The rows without stock are 7, 14, 21, 28, 35 and 42, hence six.
    EXPECT_EQ(text_of(view, "cat-op-low"), QStringLiteral("Tồn thấp/Hết (6)"));  // stock i % 7 == 0
    EXPECT_EQ(view->rows().size(), 6u);
    EXPECT_TRUE(shown("cat-clear-filters"));
    click("cat-op-low");
    settle();
    EXPECT_EQ(view->op_filter(), CatalogOpFilter::All);
    // The generated costs are dated 2025-03-01, six days before the fixture's clock, so none is
    // stale.
    EXPECT_EQ(text_of(view, "cat-op-stale-cost"), QStringLiteral("Giá vốn >30n (0)"));

    // The group dropdown: a group, then the same group again clears it.
    EXPECT_EQ(text_of(view, "cat-group-dropdown"), QStringLiteral("Nhóm hàng: Tất cả (3)"));
    auto pick_group = [&](const char* id) {
        auto* action = view->findChild<QAction*>(QString::fromLatin1(id));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
        // Gives work posted by the action a turn first; settle would otherwise pass on the state
        // from before the pick.
        QCoreApplication::processEvents();
        settle();
    };
    // Indexes start at 0 and follow the sorted names, Aptomat, Nguồn, PLC. 45 rows over three
    // groups give 15 each.
    pick_group("cat-group-2");
    EXPECT_EQ(view->group_filter(), std::optional<std::string>("PLC"));
    EXPECT_EQ(view->rows().size(), 15u);
    EXPECT_EQ(text_of(view, "cat-group-dropdown"), QStringLiteral("Nhóm hàng: PLC"));
    pick_group("cat-group-2");
    EXPECT_EQ(view->group_filter(), std::nullopt);
    EXPECT_EQ(view->rows().size(), 45u);

    // Search, then a reset with text: reloaded without it, the box emptied on the next turn.
    QTest::keyClicks(view->search_input(), "vat tu 4");
    settle();
    EXPECT_EQ(view->rows().size(), 10u);  // 4, 14, 24, 34, 40..45 (in the name or the SKU)
    EXPECT_EQ(text_of(view, "catalog-filter-summary"), QStringLiteral("Đang lọc: 10 / 45"));
    view->reset_catalog_filters();
    EXPECT_FALSE(view->search_input()->text().isEmpty());
    ASSERT_TRUE(wait_until([&] { return view->search_input()->text().isEmpty(); }));
    settle();
    EXPECT_EQ(view->rows().size(), 45u);
    EXPECT_EQ(text_of(view, "catalog-filter-summary"), QStringLiteral("Hiển thị 45 mục"));

    // No match, and its "Xóa lọc".
    QTest::keyClicks(view->search_input(), "zzz");
    settle();
    EXPECT_TRUE(shown("catalog-no-match"));
    EXPECT_EQ(text_of(view, "catalog-no-match-text"),
              QStringLiteral("Từ khóa \"zzz\" không khớp với vật tư nào trong danh mục."));
    // With no rows to page through, the pager gives way to the message and its own clear button.
    EXPECT_FALSE(shown("catalog-pager"));
    click("empty-clear-cat-filter");
    settle();
    EXPECT_EQ(view->rows().size(), 45u);
}

TEST_F(CatalogShellTest, RolesRoutesAndNavigation) {
    open(3);
    // The chip is set as Admin on purpose: Sales may not see cost ages, so the change of role has
    // to drop the filter along with its button, or the list would stay filtered with no way to
    // tell why.
    view->toggle_chip(CatalogOpFilter::StaleCost);
    settle();
    EXPECT_EQ(view->op_filter(), CatalogOpFilter::StaleCost);
    view->apply_catalog_user_role(UserRole::Sales);
    settle();
    EXPECT_EQ(view->op_filter(), CatalogOpFilter::All);
    EXPECT_FALSE(shown("cat-op-stale-cost"));
    EXPECT_FALSE(shown("add-catalog-item"));
    EXPECT_TRUE(shown("view-cat-0"));
    EXPECT_EQ(text_of(view, "catalog-subtitle"), QStringLiteral("3 vật tư · Chế độ chỉ xem (Kinh doanh)"));
    // The generation shows whether a load was asked for at all, even one that has not finished.
    const std::uint64_t generation = view->load_generation();
    view->apply_catalog_user_role(UserRole::Sales);
    EXPECT_EQ(view->load_generation(), generation);  // the same role again does nothing
    view->apply_catalog_user_role(UserRole::Admin);
    settle();

    // The shell's catalog route with a search text fills the box.
    shell->controller().on_route_event(app::ShellRoute::of(app::ShellRoute::Kind::Catalog, "SP-002"));
    settle();
    EXPECT_EQ(view->search_input()->text(), QStringLiteral("SP-002"));
    ASSERT_EQ(view->rows().size(), 1u);

    // The item detail's two buttons reach the shell as its routes.
    view->request_stock_card("SP-002");
    EXPECT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("inventory-view"));
    // Back to the catalog first, so that the next check sees a change made by the purchase order
    // request from the catalog page.
    click("nav-group-directory");
    view->request_purchase_orders("SP-002");
    EXPECT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("procurement-view"));
}

// The view alone with a loader the test controls.
class CatalogViewLoads : public ::testing::Test {
protected:
    // Shared between the test thread and the loader. open is guarded by m because the condition
    // variable waits on it; calls and fail are atomics and are read without the lock.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = true;
        std::atomic<int> calls{0};
        std::atomic<bool> fail{false};
    };
    CatalogLoader loader() {
        // Captures its own shared_ptr to the gate and not the fixture, so the gate lives as long
        // as any copy of the loader.
        return [gate = gate](const db::SharedDatabase&, CatalogLoadRequest req) -> Result<CatalogLoadResult> {
            // Counted before the wait, so a test can see that a load has started while it is still
            // held.
            const int n = ++gate->calls;
            {
                std::unique_lock lock(gate->m);
                // The predicate lets a load pass straight through while the gate is open and sends
                // it back to waiting after a spurious wake-up.
                gate->cv.wait(lock, [&] { return gate->open; });
            }
            if (gate->fail) return std::unexpected(Error("ổ đĩa bị khóa"));
            CatalogLoadResult r;
            CatalogItem i;
            i.id = n;
            // The SKU tells which request produced the row: the search text if there is one,
            // otherwise L and the number of the call, so the first load gives L1.
            i.sku = req.search.empty() ? fmt::format("L{}", n) : req.search;
            i.stock_qty = 5;
            r.rows.push_back(i);
            r.total_count = 1;
            return r;
        };
    }
    void settle(CatalogView& v) {
        ASSERT_TRUE(wait_until([&] { return v.loaded() && !v.load_running(); }));
    }
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "catalog.db", StorageMode::Offline);
};

TEST_F(CatalogViewLoads, AnOlderLoadFinishingLastIsDroppedAndWaitingLoadsCollapse) {
    CatalogView view(database, nullptr, loader());
    settle(view);
    EXPECT_EQ(view.rows().at(0).sku, "L1");
    {
        // The view has to be settled before this, or the first load could be the one that is held.
        std::lock_guard lock(gate->m);
        gate->open = false;
    }
    view.reload_catalog_items();  // runs, held
    // Makes sure the second load is already inside the loader. Had it not started, the search
    // below might replace it and the count of three would no longer hold.
    ASSERT_TRUE(wait_until([&] { return gate->calls == 2; }));
    view.search_input()->setText(QStringLiteral("A"));  // waits
    view.search_input()->setText(QStringLiteral("AB"));  // replaces the waiting one
    {
        // Changed under the lock so that a waiting loader can't miss it between testing the
        // predicate and going to sleep.
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    // Covers two loads, the released one and the waiting "AB". The calls are then 1 for L1, 2 for
    // the held load and 3 for "AB"; "A" never reaches the loader.
    settle(view);
    EXPECT_EQ(gate->calls, 3);  // the held load, then only the latest waiting one
    EXPECT_EQ(view.rows().at(0).sku, "AB");
}

TEST_F(CatalogViewLoads, AFailedLoadShowsTheCalloutAndKeepsTheRows) {
    CatalogView view(database, nullptr, loader());
    view.resize(1000, 600);
    // isVisible() is false for children of a window that is not shown, so the checks on the
    // callout and the pager need this.
    view.show();
    settle(view);
    gate->fail = true;
    view.reload_catalog_items();
    // Waits for the error itself, since loaded() may still hold from the first load.
    ASSERT_TRUE(wait_until([&] { return view.load_error().has_value(); }));
    EXPECT_EQ(*view.load_error(), "Không thể tải danh mục vật tư: ổ đĩa bị khóa");
    // The one row is L1 from the first load. A failure adds the callout but takes nothing away
    // from what was read before.
    EXPECT_EQ(view.rows().size(), 1u);
    auto* callout = view.findChild<QWidget*>("catalog-load-error");
    EXPECT_TRUE(callout->isVisible());
    EXPECT_EQ(text_of(&view, "catalog-load-error-text"), QStringLiteral("Không thể tải danh mục vật tư: ổ đĩa bị khóa"));
    EXPECT_FALSE(view.findChild<QWidget*>("catalog-pager")->isVisible());
    // Cleared before the click, because the retry calls the same loader and would fail again.
    gate->fail = false;
    QTest::mouseClick(view.findChild<QAbstractButton*>("cat-retry-load"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !view.load_error().has_value(); }));
    EXPECT_TRUE(view.table()->isVisible());
}

TEST_F(CatalogViewLoads, EmptyCatalogTextsPerRole) {
    // No loader is passed, so the view reads the fixture's database itself, into which no rows
    // were put.
    CatalogView view(database);
    view.resize(1000, 600);
    view.show();
    struct Case {
        UserRole role;
        bool buttons;
        const char* text;
    };
    const Case cases[] = {
        {UserRole::Purchasing, true,
         "Lưu sẵn mã SKU, giá vốn, giá sàn, giá bán, tồn kho, hình ảnh và thuộc tính kỹ thuật để tra cứu nhanh khi lập "
         "báo giá."},
        {UserRole::Accountant, false,
         "Chưa có vật tư nào trong danh mục. Liên hệ bộ phận Mua hàng & Kho hoặc Quản lý để cập nhật."},
    };
    // One view goes through both roles, so this also checks that the text and the three buttons
    // change when the role does.
    for (const Case& c : cases) {
        view.apply_catalog_user_role(c.role);
        settle(view);
        EXPECT_TRUE(view.findChild<QWidget*>("catalog-empty")->isVisible());
        EXPECT_EQ(text_of(&view, "catalog-empty-text"), QString::fromUtf8(c.text));
        for (const char* id : {"empty-download-catalog-csv-template", "empty-import-catalog", "empty-add-catalog"})
            EXPECT_EQ(view.findChild<QWidget*>(id)->isVisible(), c.buttons) << id;
    }
}

// ---------------------------------------------------------------------------
// The table

TEST(CatalogTable, ColumnsPerRole) {
    struct Case {
        UserRole role;
        std::vector<std::string> keys;
        int name_width;
        int actions_width;
    };
    const std::vector<std::string> sales = {"sku", "name", "category", "unit", "available", "floor", "sell", "actions"};
    const std::vector<std::string> full = {"sku",   "name", "category", "unit",  "available",
                                           "cost",  "floor", "sell",   "margin", "actions"};
    const Case cases[] = {
        {UserRole::Sales, sales, 330, 72},       {UserRole::Accountant, full, 176, 72},
        {UserRole::Purchasing, full, 150, 98},   {UserRole::Admin, full, 150, 98},
        {UserRole::Manager, full, 150, 98},
    };
    for (const Case& c : cases) {
        CatalogTableModel model;
        model.set_role(c.role);
        EXPECT_EQ(column_keys(model.columns()), c.keys) << static_cast<int>(c.role);
        // name stands second and actions last in both lists, which is why these fixed positions
        // work for each role.
        EXPECT_EQ(model.columns()[1].width, c.name_width);
        EXPECT_EQ(model.columns().back().width, c.actions_width);
        EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QStringLiteral("Tên vật tư / Dịch vụ"));
    }
}

TEST(CatalogTable, CellTextsLooksAndTooltips) {
    const CatalogPermissions admin = catalog_permissions_for_role(UserRole::Admin);
    const CatalogPermissions sales = catalog_permissions_for_role(UserRole::Sales);
    const CatalogLabelMap labels = build_catalog_label_map({{"brand", "Hãng SX", true}}, {});
    // Starts from an item with a padded SKU and no prices or stock, so a case names just the
    // fields that matter to it.
    auto with = [](auto fn) {
        CatalogItem i;
        i.sku = " AB-1 ";
        i.name = "PLC S7";
        fn(i);
        return i;
    };
    const std::string today = "2025-03-07";
    struct Case {
        CatalogItem item;
        const char* key;
        CatalogPermissions perms;
        // The plain value of the cell, or nullopt where it has none, such as a cost for Sales or a
        // margin without a selling price.
        std::optional<std::string> text;
        // What is painted, which may differ from the text: a padded SKU is trimmed, a blank
        // category becomes a dash, a floor price of 0 is left empty and reserved stock is added as
        // "(G:2)".
        CatalogCellLook look;
    };
    auto look = [](std::string text, CellInk ink, BadgeTone tone, bool badge, int weight, std::string tip = {}) {
        CatalogCellLook l;
        l.text = std::move(text);
        l.ink = ink;
        l.tone = tone;
        l.badge = badge;
        l.weight = weight;
        l.tooltip = std::move(tip);
        return l;
    };
    // Margin is taken on the selling price: (100000 - 120000) / 100000 = -20,0%, and a cost of 0
    // gives 100,0%. For stock, 0 of a minimum 5 is danger and 4 of 5 a warning, but 0 with no
    // minimum stays neutral, although is_low_stock_item calls it low. "origin" gets the label
    // "Xuất xứ" without being among the labels passed in above.
    const std::vector<Case> cases = {
        {with([](CatalogItem& i) { i.bin_location = " K1-02 "; }), "sku", admin, " AB-1 ",
         look("AB-1", CellInk::Secondary, BadgeTone::Neutral, false, 400, "Vị trí kho (Kệ): K1-02")},
        {with([](CatalogItem& i) { i.stock_qty = 5; i.reserved_qty = 2; }), "available", admin, "3",
         look("3 (G:2)", CellInk::Normal, BadgeTone::Neutral, false, 500)},
        {with([](CatalogItem& i) { i.min_stock_qty = 5; }), "available", admin, "0",
         look("0", CellInk::Tone, BadgeTone::Danger, true, 600, "Hết hàng khả dụng (định mức tối thiểu: 5)")},
        {with([](CatalogItem& i) { i.stock_qty = 4; i.min_stock_qty = 5; }), "available", admin, "4",
         look("4", CellInk::Tone, BadgeTone::Warning, true, 600, "Tồn khả dụng thấp (định mức tối thiểu: 5)")},
        {with([](CatalogItem&) {}), "available", admin, "0", look("0", CellInk::Secondary, BadgeTone::Neutral, false, 500)},
        {with([](CatalogItem& i) { i.cost_price = 120000; i.sell_price = 100000; }), "margin", admin, "-20,0%",
         look("-20,0%", CellInk::Tone, BadgeTone::Danger, false, 600)},
        {with([](CatalogItem& i) { i.sell_price = 100000; }), "margin", admin, "100,0%",
         look("100,0%", CellInk::Tone, BadgeTone::Success, false, 500)},
        {with([](CatalogItem&) {}), "margin", admin, std::nullopt, look("", CellInk::Normal, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem& i) { i.cost_price = 120000; i.sell_price = 100000; }), "margin", sales, std::nullopt,
         look("", CellInk::Normal, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem& i) { i.cost_price = 120000; }), "cost", sales, std::nullopt,
         look("", CellInk::Normal, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem& i) { i.cost_price = 120000; i.cost_updated_at = "2025-01-02 09:00"; }), "cost", admin,
         "120.000",
         look("120.000", CellInk::Tone, BadgeTone::Warning, true, 400,
              "Giá vốn quá 30 ngày chưa cập nhật (gần nhất: 02/01/2025)")},
        {with([](CatalogItem& i) { i.cost_price = 1; }), "cost", admin, "1",
         look("1", CellInk::Tone, BadgeTone::Warning, true, 400, "Giá vốn quá 30 ngày chưa cập nhật (gần nhất: Chưa cập nhật)")},
        {with([](CatalogItem&) {}), "floor", admin, "0", look("", CellInk::Normal, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem& i) { i.floor_price = 95000; }), "floor", sales, "95.000",
         look("95.000", CellInk::Tone, BadgeTone::Info, false, 500)},
        {with([](CatalogItem& i) { i.custom_fields = {{"brand", "ABB"}, {"origin", "Đức"}}; }), "custom", admin,
         "Hãng SX: ABB · Xuất xứ: Đức", look("Hãng SX: ABB · Xuất xứ: Đức", CellInk::Secondary, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem& i) { i.category = "  "; }), "category", admin, "  ",
         look("—", CellInk::Faded, BadgeTone::Neutral, false, 400)},
        {with([](CatalogItem&) {}), "actions", admin, std::nullopt, look("", CellInk::Normal, BadgeTone::Neutral, false, 400)},
    };
    for (const Case& c : cases) {
        // Text and look are computed separately from the same item, key and permissions, so a
        // change to one has to be matched by a look at the other.
        EXPECT_EQ(catalog_cell_text(c.item, c.key, c.perms, labels), c.text) << c.key << " " << c.text.value_or("-");
        EXPECT_EQ(catalog_cell_look(c.item, c.key, c.perms, labels, today), c.look)
            << c.key << " " << c.text.value_or("-");
    }

    // The model gives the same text as its display role and the tooltip as its tooltip role.
    CatalogTableModel model;
    model.set_role(UserRole::Admin);
    // The first case is the SKU cell with a shelf, and sku is column 0 for Admin, so index (0, 0)
    // must show that case's text and tooltip. The element id is built from the column key and the
    // row, as "cat-sku-0".
    model.set_page({cases[0].item}, nullptr, labels);
    EXPECT_EQ(model.index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral(" AB-1 "));
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Vị trí kho (Kệ): K1-02"));
    EXPECT_EQ(model.index(0, 0).data(CatalogTableModel::kElementIdRole).toString(), QStringLiteral("cat-sku-0"));
}

// Fields get nonzero, differing values so that one lost or mixed up in the copy shows.
TEST(CatalogTable, CloneRecord) {
    CatalogItem i;
    i.id = 7;
    i.sku = " AB-1 ";
    i.name = "Nguồn 24V";
    i.category = "Nguồn";
    i.unit = "Bộ";
    i.bin_location = "K2";
    i.description = "Mô tả";
    i.image_hash = std::string(64, 'a');
    i.cost_price = 10;
    i.latest_sourcing_cost = 11;
    i.sell_price = 12;
    i.floor_price = 9;
    i.min_stock_qty = 3;
    i.stock_qty = 20;
    i.reserved_qty = 2;
    i.warranty_hold_qty = 1;
    i.cost_updated_at = "2025-01-01";
    i.custom_fields = {{"brand", "ABB"}};
    i.serial_tracked = true;
    i.preferred_supplier_id = 4;
    // The clone keeps descriptions, prices, the minimum and the supplier, but starts as a new
    // item: no id, no stock of any kind and no cost date. The SKU is trimmed before "-COPY" is
    // added.
    CatalogItem expected = i;
    expected.id = 0;
    expected.sku = "AB-1-COPY";
    expected.stock_qty = expected.reserved_qty = expected.warranty_hold_qty = 0;
    expected.cost_updated_at.clear();
    const CatalogItem c = prepare_catalog_clone(i);
    EXPECT_EQ(c.sku, expected.sku);
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(serialize_custom_field_values_json(c.custom_fields), R"({"brand":"ABB"})");
    // Both lists must name the same fields in the same order. A field added to CatalogItem goes
    // unchecked until it is put into both.
    EXPECT_EQ(std::tie(c.name, c.category, c.unit, c.bin_location, c.description, c.image_hash, c.cost_price,
                       c.latest_sourcing_cost, c.sell_price, c.floor_price, c.min_stock_qty, c.serial_tracked,
                       c.preferred_supplier_id, c.stock_qty, c.reserved_qty, c.warranty_hold_qty, c.cost_updated_at),
              std::tie(expected.name, expected.category, expected.unit, expected.bin_location, expected.description,
                       expected.image_hash, expected.cost_price, expected.latest_sourcing_cost, expected.sell_price,
                       expected.floor_price, expected.min_stock_qty, expected.serial_tracked,
                       expected.preferred_supplier_id, expected.stock_qty, expected.reserved_qty,
                       expected.warranty_hold_qty, expected.cost_updated_at));
    // A blank SKU stays blank; it must not turn into a bare "-COPY".
    i.sku = "  ";
    EXPECT_EQ(prepare_catalog_clone(i).sku, "");
}

}  // namespace
}  // namespace zarem::ui::catalog

namespace zarem::ui::catalog {
namespace {

// Pictures of the catalog in the running shell, light and dark, with its
// dialogs: only when ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(CatalogShellTest, ScreenshotsInBothThemes) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    // Comes before open() so that an ordinary run does not build a window for nothing. An unset
    // variable and an empty one both skip.
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    open(45);
    window->resize(1440, 900);
    auto save = [&](QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        // Leaves time for layout and painting before the grab. The folder must already exist, as
        // saving a picture does not create it, and a failed save is reported under the picture's
        // name.
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(QString::fromUtf8(out) + "/" + name + ".png")) << name.toStdString();
    };
    for (bool dark : {false, true}) {
        apply_theme(*qApp, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        save(window.get(), "catalog-" + theme);
        view->open_item_form(CatalogFormMode::Edit, view->rows()[0]);
        save(view->open_dialog(), "catalog-form-" + theme);
        view->open_item_detail(view->rows()[1]);
        // open_dialog() is asked again after each open call, because the dialog on screen is a
        // different one each time.
        save(view->open_dialog(), "catalog-detail-" + theme);
        view->open_delete_confirmation(view->rows()[2].id, view->rows()[2].name);
        // The confirmation gets 300 ms on top of the 150 in save.
        QTest::qWait(300);
        save(view->open_dialog(), "catalog-delete-" + theme);
        // Closed so that the next round starts with the bare window for its first picture.
        view->open_dialog()->close();
    }
    // The theme belongs to the application and not to this window, so it is set back to light for
    // tests that run later in the same process.
    apply_theme(*qApp, false);
}

}  // namespace
}  // namespace zarem::ui::catalog
