// The return and warranty dialogs: their rules, and the dialogs as a user
// reaches them from the shell (sidebar, Kho, the RMA tab, a row or the
// create button).
#include "ui/inventory/rma_dialogs.h"

#include <algorithm>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_voucher_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::inventory {
namespace {

// Makes a delivery line whose SKU and name come from its id. The second argument is the order line
// it refers to, which need not exist in the map handed to the code under test.
DeliveryNoteItem dn_line(std::int64_t id, std::int64_t so_item, double delivered, double returned) {
    DeliveryNoteItem d;
    d.id = id;
    d.so_item_id = so_item;
    d.sku = "SKU-" + std::to_string(id);
    d.item_name = "Hàng " + std::to_string(id);
    d.unit = "Cái";
    d.delivered_qty = delivered;
    d.returned_qty = returned;
    return d;
}

TEST(RmaReturnLines, SkipsReturnedLinesAndValuesFromTheOrder) {
    SalesOrderItem priced;
    priced.id = 7;
    priced.ordered_qty = 10;
    priced.unit_price = 100000;
    priced.net_unit_price = 100000;
    priced.vat_percent = 10;
    const std::unordered_map<std::int64_t, SalesOrderItem> so{{7, priced}};
    const std::vector<DeliveryNoteItem> dn = {dn_line(1, 7, 5, 2), dn_line(2, 7, 3, 3), dn_line(3, 99, 4, 0)};
    auto lines = build_commercial_return_lines(dn, so);
    ASSERT_EQ(lines.size(), 2u);  // the fully returned line is skipped
    EXPECT_DOUBLE_EQ(lines[0].max_qty, 3);
    EXPECT_EQ(lines[0].qty_text, "0");
    EXPECT_EQ(lines[0].condition, "good");
    EXPECT_EQ(lines[0].unit_net_refund, 100000);
    // The net price plus VAT: 100000 + 10 % = 110000. The estimates below are multiples of this
    // figure.
    EXPECT_EQ(lines[0].unit_gross_refund, 110000);
    // No order line: returnable at zero value with VAT 10.
    EXPECT_FALSE(lines[1].so_item);
    EXPECT_EQ(lines[1].unit_net_refund, 0);
    EXPECT_EQ(lines[1].vat_percent, 10);
    EXPECT_EQ(commercial_return_estimate(lines), 0);
    struct Case {
        const char* qty;
        std::optional<std::int64_t> estimate;  // none: a quantity above what may be returned
    };
    // With 3 pieces returnable at 110000 each, "2" gives 220000 and "1,5" gives 165000. An
    // unreadable or negative text counts as 0 here; refusing it is left to the confirm. A quantity
    // above 3 gives no estimate at all, so the dialog cannot show a credit that could not be
    // granted. The second line adds nothing, being worth 0.
    for (const Case& c : {Case{"2", 220000}, Case{"abc", 0}, Case{"-1", 0}, Case{"1,5", 165000}, Case{"3", 330000},
                          Case{"3,5", std::nullopt}, Case{"30", std::nullopt}}) {
        lines[0].qty_text = c.qty;
        EXPECT_EQ(commercial_return_estimate(lines), c.estimate) << c.qty;
    }
    lines[0].qty_text = "0";
    // Saturation instead of a wrapped sign.
    lines[1].so_item.reset();
    // Half the largest value times 4 is about twice what the type can hold, so the sum must stop
    // at the maximum. The quantity 4 is exactly what this line may return; a higher one would give
    // no estimate. The first line was set to 0 above so that it adds nothing.
    lines[1].unit_net_refund = std::numeric_limits<std::int64_t>::max() / 2;
    lines[1].qty_text = "4";
    EXPECT_EQ(commercial_return_estimate(lines), std::numeric_limits<std::int64_t>::max());
}

TEST(RmaSources, RtvListsQuarantinedSourcesFirstInStableOrder) {
    std::vector<CatalogItem> items(4);
    const char* names[] = {"Van A", "Van B", "Van C", "Bơm D"};
    for (int i = 0; i < 4; ++i) {
        items[i].id = i + 1;
        items[i].sku = "S" + std::to_string(i);
        items[i].name = names[i];
    }
    // Two of the four items are held, at indexes 1 and 2, with different quantities. The order
    // below keeps 1 before 2, so it follows the list and not the amount held alone.
    items[1].warranty_hold_qty = 2;
    items[2].warranty_hold_qty = 1;
    const auto entries = rma_source_entries(items);
    // The result holds indexes into entries, not the entries themselves. For "van" the pump at
    // index 3 drops out, and rtv lifts the held items 1 and 2 above 0. Another ticket type leaves
    // the list order as it is, and an empty query keeps all four.
    EXPECT_EQ(rma_source_order(entries, "van", "rtv"), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(rma_source_order(entries, "van", "warranty_repair"), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(rma_source_order(entries, "", "rtv"), (std::vector<std::size_t>{1, 2, 0, 3}));
    EXPECT_EQ(first_quarantined_source(entries), 1u);
    EXPECT_EQ(entries[1].qty_text, "2");
}

TEST(RmaProgressRules, RoleGateAndDefaultOutcome) {
    struct Gate {
        UserRole role;
        const char* type;
        RmaProgressGate gate;
    };
    // The second value of each pair is the money right, and it depends on role and type together:
    // an Admin may work on a hot swap but gets no money right there, while an Accountant has it
    // for rtv and for a defective return, and gets neither right for a hot swap. Purchasing can
    // move an rtv ticket on without the money right.
    const Gate gates[] = {
        {UserRole::Sales, "sales_return_good", {false, false}},
        {UserRole::Purchasing, "warranty_repair", {true, false}},
        {UserRole::Purchasing, "rtv", {true, false}},
        {UserRole::Accountant, "rtv", {true, true}},
        {UserRole::Accountant, "hot_swap", {false, false}},
        {UserRole::Accountant, "sales_return_defective", {true, true}},
        {UserRole::Admin, "hot_swap", {true, false}},
        {UserRole::Manager, "sales_return_good", {true, true}},
        // Exact comparison: a padded type is not a money type.
        {UserRole::Manager, " rtv", {true, false}},
    };
    for (const Gate& g : gates)
        EXPECT_EQ(rma_progress_gate(g.role, g.type), g.gate) << static_cast<int>(g.role) << " " << g.type;

    struct Outcome {
        const char* type;
        const char* stored;
        const char* expected;
    };
    // Without a stored outcome the ticket type picks the default. A stored one wins if it is
    // known, after trimming and lowercasing; "bogus" is not, so the type decides again. Here the
    // type is trimmed as well, unlike in the gate above.
    const Outcome outcomes[] = {{"rtv", "", "vendor_ap_credit"},
                                {"hot_swap", "", "vendor_replace_to_stock"},
                                {"warranty_repair", "", "return_repaired_to_customer"},
                                {" RTV ", "bogus", "vendor_ap_credit"},
                                {"rtv", " SCRAP_WRITEOFF ", "scrap_writeoff"}};
    for (const Outcome& o : outcomes) {
        RmaTicket t;
        t.ticket_type = o.type;
        t.closure_outcome = o.stored;
        EXPECT_EQ(default_rma_closure_outcome(t), o.expected) << o.type << "/" << o.stored;
    }
    // The vendor's name never reaches Sales.
    Supplier s;
    s.id = 4;
    s.name = " Hãng ";
    RmaTicket t;
    t.vendor_supplier_id = 4;
    // The span is a view of the one local supplier, so the company name set further down is seen
    // by the last call without building a new list. The short name is trimmed, and a company name
    // takes precedence over it once there is one.
    EXPECT_EQ(rma_vendor_name(t, std::span<const Supplier>(&s, 1), UserRole::Purchasing), "Hãng");
    EXPECT_EQ(rma_vendor_name(t, std::span<const Supplier>(&s, 1), UserRole::Sales), std::nullopt);
    s.company_name = "Công ty Hãng";
    EXPECT_EQ(rma_vendor_name(t, std::span<const Supplier>(&s, 1), UserRole::Admin), "Công ty Hãng");
}


TEST(RmaProgressRules, TheStepStripFollowsTheCurrentStatus) {
    using S = FlowStepState;
    struct Case {
        const char* status;
        std::array<FlowStepState, 4> steps;
    };
    // "received" already counts step one as done and makes step two current. "inspecting"
    // completes step two but leaves no step current, since nothing has gone to the vendor yet. An
    // empty status is treated as "received", and " Sent_Vendor " shows that padding and case are
    // ignored.
    const Case cases[] = {
        {"received", {S::Done, S::Current, S::Pending, S::Pending}},
        {"inspecting", {S::Done, S::Done, S::Pending, S::Pending}},
        {" Sent_Vendor ", {S::Done, S::Done, S::Current, S::Pending}},
        {"resolved", {S::Done, S::Done, S::Done, S::Current}},
        {"closed", {S::Done, S::Done, S::Done, S::Done}},
        {"", {S::Done, S::Current, S::Pending, S::Pending}},
    };
    for (const Case& c : cases) EXPECT_EQ(rma_progress_steps(c.status), c.steps) << "'" << c.status << "'";
}

TEST(RmaVoucher, CopyKindsAndFileNames) {
    struct Case {
        const char* code;
        std::int64_t id;
        const char* type;
        bool pdf, vendor, unmasked;
        const char* file_name;
        const char* label;
        const char* title;
    };
    // For an rtv ticket the copy is the same whichever value the vendor flag has; for other types
    // the flag chooses, unless the reader is masked. The code is made fit for a file name: "/"
    // becomes "-" and the control character is dropped, so the second last row gives RMA-2025-3. A
    // blank code falls back on the id, giving RMA-42.
    const Case cases[] = {
        {"RMA-0007", 7, "warranty_repair", true, false, true, "RMA-0007_GiaoKhach.pdf", "Giao Khách",
         "In Phiếu RMA — Giao Khách RMA-0007 (PDF)"},
        {"RMA-0007", 7, "warranty_repair", false, true, true, "RMA-0007_GuiHang.xlsx", "Gửi Hãng/NCC",
         "Xuất Excel Phiếu RMA — Gửi Hãng/NCC RMA-0007"},
        // Sales asking for the vendor copy gets the customer copy.
        {"RMA-0007", 7, "hot_swap", true, true, false, "RMA-0007_GiaoKhach.pdf", "Giao Khách",
         "In Phiếu RMA — Giao Khách RMA-0007 (PDF)"},
        {"RMA-9", 9, " RTV ", true, false, true, "RMA-9_RTV.pdf", "Trả NCC (RTV)", "In Phiếu RMA — Trả NCC (RTV) RMA-9 (PDF)"},
        {"RMA-9", 9, "rtv", false, true, true, "RMA-9_RTV.xlsx", "Trả NCC (RTV)", "Xuất Excel Phiếu RMA — Trả NCC (RTV) RMA-9"},
        {"RMA/2025\x01/3", 3, "warranty_repair", true, false, true, "RMA-2025-3_GiaoKhach.pdf", "Giao Khách",
         "In Phiếu RMA — Giao Khách RMA-2025-3 (PDF)"},
        {"  ", 42, "warranty_repair", false, false, true, "RMA-42_GiaoKhach.xlsx", "Giao Khách",
         "Xuất Excel Phiếu RMA — Giao Khách RMA-42"},
    };
    for (const Case& c : cases) {
        RmaTicket t;
        t.id = c.id;
        t.rma_code = c.code;
        t.ticket_type = c.type;
        const RmaVoucherRequest r = rma_voucher_request(t, c.pdf, c.vendor, c.unmasked);
        EXPECT_EQ(r.file_name, c.file_name) << c.code;
        EXPECT_EQ(r.copy_label, c.label) << c.code;
        EXPECT_EQ(r.title, c.title) << c.code;
    }
    // The extension is added when the path has none and not doubled when it is already there.
    EXPECT_EQ(with_voucher_extension("/tmp/phieu", "pdf"), std::filesystem::path("/tmp/phieu.pdf"));
    EXPECT_EQ(with_voucher_extension("/tmp/phieu.xlsx", "xlsx"), std::filesystem::path("/tmp/phieu.xlsx"));
}

// Polls a condition while keeping the event loop running, so timers, redraws and queued results
// can arrive in the meantime. The condition may be evaluated many times and once more for the
// return value, so it must be harmless to repeat. After the time limit the result is whatever
// holds at that moment, normally false, and callers wrap it in an assertion to stop there.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Gives each test its own database in a temporary directory, filled with one customer, supplier,
// order, delivery note and ticket. A test may change that data with exec() and then calls open(),
// which sets window, shell and view; the helpers that click or look for dialogs need those and
// must come after it.
class RmaShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // The tests count on these figures. The delivery note covers 2 valves at 500000 plus 10 %
        // VAT, so one returned piece is worth 550000 and both 1100000. The pump costs 4200000 and
        // has 1 piece in the warranty hold. The single ticket has id 1, which is why tickets
        // created later are read back as 2 and 3.
        exec(
            "INSERT INTO customers (id, name, company_name) VALUES (1, 'Nguyễn Văn A', 'Công ty An Phát');"
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Hãng A', 'Công ty Hãng A');"
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, cost_price, warranty_hold_qty) "
            "VALUES (1, 'VAN-01', 'Van bướm DN50', 'Cái', 12, 0, 350000, 0),"
            "(2, 'BOM-02', 'Máy bơm ly tâm', 'Bộ', 3, 0, 4200000, 1);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount) "
            "VALUES (1, 'SO-100', 1, 'Công ty An Phát', 'delivered', 1000000, 1100000);"
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, "
            "delivered_qty, unit_price, net_unit_price, vat_percent, line_total) "
            "VALUES (1, 1, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 2, 2, 500000, 500000, 10, 1000000);"
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, status) "
            "VALUES (1, 'DN-100', 1, 'SO-100', 1, 'Công ty An Phát', 'delivered');"
            "INSERT INTO delivery_note_items (id, dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
            "delivered_qty) VALUES (1, 1, 1, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 2);"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, status, catalog_item_id, sku, item_name, qty, "
            "customer_name) VALUES (1, 'RMA-0001', 'warranty_repair', 'received', 2, 'BOM-02', 'Máy bơm ly tâm', 1, "
            "'Công ty An Phát');");
    }
    // Takes the lock for this one call, so the window's own database work is not held up
    // afterwards. A failed assertion leaves this helper but not the test that called it; the test
    // goes on with the failure recorded.
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->exec(sql));
    }
    std::string ticket_text(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : std::string("<none>");
    }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The window belongs to the unique_ptr. If Qt deleted it on close as well, it would be
        // destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click_in(window.get(), "nav-group-inventory");
        view = qobject_cast<InventoryView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // Waits for the first load and for the redraw that follows it, so the tab is clicked on a
        // settled view. The second wait needs a ticket in the list, so a test that removed them
        // all could not use open().
        ASSERT_TRUE(wait_until([&] { return view->loaded_once && !view->render_pending(); }));
        click_in(window.get(), "nav-inv-rma");
        ASSERT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::Rma && !view->rma_tickets.empty(); }));
    }
    // Waits for a visible button with this object name. Hidden ones are passed over, because a
    // form may keep parts that are not on show, and if several are visible the last one found
    // wins. The pointer is cleared at each try so that a button deleted between two tries is never
    // returned. Null means that none appeared in time.
    QAbstractButton* button(QWidget* root, const QString& id) {
        QAbstractButton* b = nullptr;
        wait_until([&] {
            b = nullptr;
            for (auto* c : root->findChildren<QAbstractButton*>(id))
                if (c->isVisible()) b = c;
            return b != nullptr;
        });
        return b;
    }
    // The processable ticket's main button is "Xử lý": its detail is in the menu.
    void open_detail_from_the_row_menu() {
        QToolButton* more = nullptr;
        ASSERT_TRUE(wait_until([&] { return (more = view->findChild<QToolButton*>("rma-row-more-0")) != nullptr; }));
        // Triggers the action without opening the menu. An open popup would run its own event
        // handling and get in the way of the test.
        for (QAction* a : more->menu()->actions())
            if (a->text() == QString::fromUtf8("Xem chi tiết RMA")) a->trigger();
    }
    // Clicks as a user would, through mouse events sent to the button. As with exec(), a button
    // that is not found fails this helper while the calling test runs on, so tests follow a click
    // with a wait for its effect.
    void click_in(QWidget* root, const char* id) {
        QAbstractButton* b = button(root, QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Finds the visible dialog of a given class below the main window. A dialog closed earlier can
    // linger as a hidden child until it is deleted, so visibility is what tells the new one from
    // the old. Null after the time limit; callers assert before using it.
    template <class D>
    D* wait_dialog() {
        D* d = nullptr;
        wait_until([&] {
            d = nullptr;
            for (auto* c : window->findChildren<D*>())
                if (c->isVisible()) d = c;
            return d != nullptr;
        });
        return d;
    }
    // Does nothing unless ZAREM_SCREENSHOT_DIR is set and not empty, so an ordinary run neither
    // waits the 300 ms nor writes a file.
    void shot(QWidget* w, const char* name) {
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(300);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }

    // The order of these members matters, as they are destroyed from last to first: the window
    // goes before the database it works on, and the database before the directory that holds its
    // file. shell and view are plain pointers to widgets of the running window and own nothing.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    InventoryView* view = nullptr;
};

TEST_F(RmaShellTest, DetailAndProgressFromTheRow) {
    open();
    shot(window.get(), "inventory-rma-tab.png");
    open_detail_from_the_row_menu();
    auto* detail = wait_dialog<RmaDetailDialog>();
    ASSERT_NE(detail, nullptr);
    auto* item = detail->findChild<QLabel*>("rma-det-fact-0");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("[BOM-02] Máy bơm ly tâm · SL: 1"));

    // The detail leads on to the progress dialog.
    QPointer<RmaDetailDialog> gone(detail);
    click_in(detail, "rma-det-adv");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    // A QPointer turns null when its object is destroyed, so this waits for the detail dialog to
    // be really gone and not merely hidden.
    EXPECT_TRUE(wait_until([&] { return gone.isNull(); }));
    // Nothing is stored on the ticket yet, so this is the default for a warranty repair.
    EXPECT_EQ(progress->state().closure_outcome, "return_repaired_to_customer");
    EXPECT_EQ(progress->state().vendor_supplier_id, 1);  // the view's sole supplier
    EXPECT_EQ(progress->sent_date_input()->text().toStdString(), format_date_dmy(today_date_text()));

    // Send to the vendor: the status chip, then the confirm.
    click_in(progress, "rma-adv-st-2");
    ASSERT_TRUE(wait_until([&] { return progress->state().target_status == "sent_vendor"; }));
    ASSERT_TRUE(progress->vendor_block_shown());
    // Sets the sending date to today plus 7 days, which is read back from vendor_sent_date after
    // the confirm.
    click_in(progress, "rma-adv-vendor-date-7d");
    // The padding is there to be removed: the stored note must be "VD-555".
    progress->tracking_input()->setText(QStringLiteral("  VD-555  "));
    shot(progress, "inventory-rma-progress.png");
    QPointer<RmaProgressDialog> closing(progress);
    click_in(progress, "rma-adv-ok");
    // A closed dialog may already be deleted or just hidden, depending on how far the event loop
    // has come. Checking the guard first keeps isVisible() from being called on a deleted object.
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    EXPECT_EQ(ticket_text("SELECT status FROM rma_tickets WHERE id = 1"), "sent_vendor");
    EXPECT_EQ(ticket_text("SELECT vendor_tracking_note FROM rma_tickets WHERE id = 1"), "VD-555");
    EXPECT_EQ(ticket_text("SELECT vendor_sent_date FROM rma_tickets WHERE id = 1"), add_days_to_date_text(today_date_text(), 7));
    // The list has to show the new status before the row is clicked again, since the next dialog
    // is opened from the row's ticket.
    ASSERT_TRUE(wait_until([&] { return !view->rma_tickets.empty() && view->rma_tickets.front().status == "sent_vendor"; }));

    // A claim at the vendor offers no cancellation; closing asks for an outcome.
    click_in(window.get(), "rma-row-adv-0");
    progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    for (auto* b : progress->findChildren<QAbstractButton*>())
        EXPECT_NE(b->text(), QStringLiteral("Đã hủy"));
    progress->set_target("closed");
    ASSERT_TRUE(progress->outcome_required());
    click_in(progress, "rma-closure-outcome-3");
    ASSERT_TRUE(wait_until([&] { return progress->state().closure_outcome == "scrap_writeoff"; }));
    closing = progress;
    click_in(progress, "rma-adv-ok");
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    EXPECT_EQ(ticket_text("SELECT status FROM rma_tickets WHERE id = 1"), "closed");
    EXPECT_EQ(ticket_text("SELECT closure_outcome FROM rma_tickets WHERE id = 1"), "scrap_writeoff");

    // A finished ticket only warns.
    ASSERT_TRUE(wait_until([&] { return view->rma_tickets.front().status == "closed"; }));
    // The ticket passed in is closed, so no dialog is created and null comes back.
    EXPECT_EQ(open_rma_progress_dialog(*view, view->rma_tickets.front()), nullptr);
}

TEST_F(RmaShellTest, ProgressStripChipsAndWhatTheToastsName) {
    // An outcome stored by an earlier close must not be named by a move that asks for none.
    exec("UPDATE rma_tickets SET closure_outcome = 'scrap_writeoff' WHERE id = 1");
    open();
    click_in(window.get(), "rma-row-adv-0");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    struct Step {
        const char* id;
        const char* label;
        const char* mark;
        FlowStepState state;
    };
    // The seeded ticket is "received", so the first step is done and the second is current,
    // matching the table of the step strip rule.
    const Step steps[] = {{"rma-st-1", "Tiếp nhận", "RMA", FlowStepState::Done},
                          {"rma-st-2", "Kiểm tra", "KT", FlowStepState::Current},
                          {"rma-st-3", "Gửi hãng", "NCC", FlowStepState::Pending},
                          {"rma-st-4", "Đóng / 4 kết quả", "ĐÓNG", FlowStepState::Pending}};
    for (const Step& st : steps) {
        auto* w = progress->findChild<QWidget*>(QString::fromLatin1(st.id));
        ASSERT_NE(w, nullptr) << st.id;
        // The state is published as a dynamic property holding the enum's number, so it can be
        // compared without looking at colours.
        EXPECT_EQ(w->property("flowState").toInt(), static_cast<int>(st.state)) << st.id;
        auto* label = w->findChild<QLabel*>("step-label");
        auto* mark = w->findChild<QLabel*>("step-hint");
        ASSERT_TRUE(label && mark) << st.id;
        EXPECT_EQ(label->text(), QString::fromUtf8(st.label)) << st.id;
        EXPECT_EQ(mark->text(), QString::fromUtf8(st.mark)) << st.id;
    }
    // Collects the texts of the notices now held for this window. It is called anew at each look,
    // because notices come and go while the test waits.
    auto toasts = [&] {
        QStringList out;
        for (auto* t : ToastHost::for_window(window.get())->toasts()) out << t->message();
        return out;
    };

    click_in(progress, "rma-adv-st-1");  // "Đang kiểm tra": no outcome asked
    ASSERT_TRUE(wait_until([&] { return progress->state().target_status == "inspecting"; }));
    ASSERT_FALSE(progress->outcome_required());
    QPointer<RmaProgressDialog> closing(progress);
    click_in(progress, "rma-adv-ok");
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    // A notice raised while the dialog was open moves to the window once it closes.
    wait_until([&] { return toasts().contains(QStringLiteral("Đã cập nhật phiếu RMA-0001 → Đang kiểm tra / Sửa chữa.")); });
    // The wait above is not asserted, so that a failure here can list the notices that did appear.
    // The text names the new status and not the stored outcome "scrap_writeoff".
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã cập nhật phiếu RMA-0001 → Đang kiểm tra / Sửa chữa."))) << toasts().join(" | ").toStdString();

    // The hand-over names the supplier that took the unit.
    ASSERT_TRUE(wait_until([&] { return !view->rma_tickets.empty() && view->rma_tickets.front().status == "inspecting"; }));
    click_in(window.get(), "rma-row-adv-0");
    progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->findChild<QWidget*>("rma-st-2")->property("flowState").toInt(),
              static_cast<int>(FlowStepState::Done));
    click_in(progress, "rma-adv-st-2");
    ASSERT_TRUE(wait_until([&] { return progress->state().target_status == "sent_vendor"; }));
    closing = progress;
    click_in(progress, "rma-adv-ok");
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    wait_until([&] { return toasts().contains(QStringLiteral("Đã cập nhật gửi hãng / NCC trên phiếu RMA-0001 → Công ty Hãng A.")); });
    // The supplier is named by its company name, although the ticket had none when it was seeded:
    // the dialog chose the view's sole supplier.
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã cập nhật gửi hãng / NCC trên phiếu RMA-0001 → Công ty Hãng A.")))
        << toasts().join(" | ").toStdString();

    // The send right trims and ignores case: a padded good return is never sent to a supplier.
    ASSERT_TRUE(wait_until([&] { return view->rma_tickets.front().status == "sent_vendor"; }));
    // A copy changed in memory alone. The rule is tested on the opened dialog without writing such
    // a ticket to the database.
    RmaTicket good = view->rma_tickets.front();
    good.status = "received";
    good.ticket_type = " Sales_Return_Good ";
    progress = open_rma_progress_dialog(*view, good);
    ASSERT_NE(progress, nullptr);
    for (auto* b : progress->findChildren<QAbstractButton*>())
        EXPECT_NE(b->text(), QStringLiteral("Đã gửi NCC / Hãng"));
    progress->close();
}

// The credit-note estimate as the header card shows it.
QLabel* estimate_chip(QWidget& create) {
    // Looks inside the header card, so a label of the same name elsewhere in the form is not
    // mistaken for the estimate. A missing card gives null, which the callers assert on.
    QWidget* header = create.findChild<QWidget*>("rma-comm-header");
    return header ? header->findChild<QLabel*>("meta-value") : nullptr;
}

// A quantity above what the note may still return gives no credit-note
// estimate, and the refusal it earned goes as soon as the quantity is
// corrected.
TEST_F(RmaShellTest, OverTheMaximumNoEstimateAndTheRefusalClearsOnceCorrected) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    auto* qty = create->findChild<QLineEdit*>("rma-line-qty-0");
    auto* estimate = estimate_chip(*create);
    auto* error = create->findChild<QLabel*>("rma-create-error");
    ASSERT_NE(qty, nullptr);
    ASSERT_NE(estimate, nullptr);
    ASSERT_NE(error, nullptr);
    // Where the focus goes is judged in an active window: on a real display
    // a dialog just shown is not active yet, and nothing of it has the focus.
    create->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(create));
    // Selecting first makes the typed digits replace the "0" the field starts with; otherwise they
    // would be added to it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("30"));  // the note delivered 2
    EXPECT_EQ(create->estimate(), std::nullopt);
    EXPECT_EQ(estimate->text(), QStringLiteral("—"));
    // The height of the field before the refusal, compared afterwards to show that the message did
    // not push the line down.
    const int field_at = qty->mapTo(create, QPoint(0, 0)).y();
    click_in(create, "rma-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return create->state().error.has_value(); }));
    EXPECT_TRUE(error->isVisible());
    // The refused quantity has the focus, selected, and has not moved.
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == qty; }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // With the refused text selected, the next key press replaces it: typing "2" below gives 2 and
    // not 302.
    EXPECT_EQ(qty->selectedText(), QStringLiteral("30"));
    EXPECT_EQ(qty->mapTo(create, QPoint(0, 0)).y(), field_at) << "the line moved when the refusal showed";
    QTest::keyClicks(qty, QStringLiteral("2"));
    // The message after << is evaluated when the check fails, so the optional is read just when it
    // holds a refusal.
    EXPECT_FALSE(create->state().error.has_value()) << *create->state().error;
    EXPECT_FALSE(error->isVisible());
    // Both pieces: 2 × 550000.
    EXPECT_EQ(estimate->text(), QStringLiteral("1.100.000 đ"));
    create->reject();
}

TEST_F(RmaShellTest, CreationOfBothTracks) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    // Starts on the commercial track with the delivered note chosen.
    EXPECT_EQ(create->state().track, kRmaTrackCommercial);
    ASSERT_EQ(create->state().return_lines.size(), 1u);
    auto* qty = create->findChild<QLineEdit*>("rma-line-qty-0");
    ASSERT_NE(qty, nullptr);
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("1"));
    EXPECT_EQ(create->estimate(), std::optional<std::int64_t>(550000));  // 500.000 + VAT 10 at once
    auto* estimate = estimate_chip(*create);
    ASSERT_NE(estimate, nullptr);
    EXPECT_EQ(estimate->text(), QStringLiteral("550.000 đ"));
    // The header card alone shows the estimate: no second label under it.
    int shown = 0;
    // Counts the labels showing the amount anywhere in the dialog. isVisibleTo() asks whether a
    // label would be visible with the dialog, so hidden leftovers do not count.
    for (QLabel* l : create->findChildren<QLabel*>())
        if (l->isVisibleTo(create) && l->text() == QStringLiteral("550.000 đ")) ++shown;
    EXPECT_EQ(shown, 1);
    click_in(create, "rma-line-def-0");
    ASSERT_TRUE(wait_until([&] { return create->state().return_lines[0].condition == "defective"; }));
    shot(create, "inventory-rma-create-commercial.png");
    QPointer<CreateRmaDialog> closing(create);
    click_in(create, "rma-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    // The condition chosen for the line decides the ticket type, and the new ticket is number 2
    // after the seeded one.
    EXPECT_EQ(ticket_text("SELECT ticket_type FROM rma_tickets WHERE id = 2"), "sales_return_defective");
    EXPECT_EQ(ticket_text("SELECT CAST(credit_note_amount AS TEXT) FROM rma_tickets WHERE id = 2"), "550000");
    // The returned quantity is written back to the delivery line, which is what lowers the amount
    // that can still be returned. The column holds a real number, so its text is "1.0".
    EXPECT_EQ(ticket_text("SELECT CAST(returned_qty AS TEXT) FROM delivery_note_items WHERE id = 1"), "1.0");

    // The warranty track: "rtv" picks the quarantined pump and offers the suppliers.
    click_in(window.get(), "rma-create-btn");
    create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    click_in(create, "rma-track-warranty");
    ASSERT_TRUE(wait_until([&] { return create->state().track == kRmaTrackWarranty; }));
    EXPECT_EQ(create->findChild<QAbstractButton*>(QStringLiteral("rma-sup-opt-1")), nullptr);  // only for rtv
    click_in(create, "rma-type-opt-2");
    ASSERT_TRUE(wait_until([&] { return create->state().ticket_type == "rtv"; }));
    // The first source held in quarantine is taken (the pump, or the valve
    // once the return above has reached the loaded list).
    const auto held = first_quarantined_source(create->sources());
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(create->state().source_index, held);
    EXPECT_EQ(create->findChild<QLineEdit*>("rma-create-sku")->text().toStdString(), create->sources()[*held].sku);
    click_in(create, "rma-sup-opt-1");  // named by the supplier's id
    ASSERT_TRUE(wait_until([&] { return create->state().selected_supplier == 1; }));
    shot(create, "inventory-rma-create-warranty.png");
    closing = create;
    click_in(create, "rma-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return closing.isNull() || !closing->isVisible(); }));
    EXPECT_EQ(ticket_text("SELECT ticket_type FROM rma_tickets WHERE id = 3"), "rtv");
    EXPECT_EQ(ticket_text("SELECT CAST(supplier_id AS TEXT) FROM rma_tickets WHERE id = 3"), "1");
}

// The vendor's AP credit is read as money and bounded by what the ticket's
// goods cost (one pump at 4.200.000 đ): a text that does not read and an
// amount above the goods are refused naming the amount box, which takes the
// focus; the ticket stays as it was until an amount within the goods closes it.
TEST_F(RmaShellTest, VendorCreditReadAsMoneyAndBoundedByTheTicketsGoods) {
    // Puts the ticket at the vendor before the window loads it, so the test can go straight to
    // closing it.
    exec("UPDATE rma_tickets SET status = 'sent_vendor', supplier_id = 1, vendor_supplier_id = 1, "
         "supplier_name = 'Công ty Hãng A', hold_released = 1 WHERE id = 1");
    open();
    click_in(window.get(), "rma-row-adv-0");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    QPointer<RmaProgressDialog> guard(progress);
    click_in(progress, "rma-adv-st-4");
    ASSERT_TRUE(wait_until([&] { return progress->state().target_status == "closed"; }));
    click_in(progress, "rma-closure-outcome-2");
    ASSERT_TRUE(wait_until([&] { return progress->state().closure_outcome == "vendor_ap_credit"; }));
    auto* credit = progress->findChild<QLineEdit*>("rma-adv-credit");
    ASSERT_NE(credit, nullptr);
    ASSERT_TRUE(wait_until([&] { return credit->isVisible(); }));
    struct Case {
        const char* text;
        const char* message_part;
    };
    // The first four fail as amounts: unreadable, negative, shorthand, and above the general
    // limit. The last reads well but is one đồng over the cost of the single pump, 1 × 4.200.000,
    // and is refused with a message that names the ticket.
    const Case cases[] = {
        {"abc", "Giá trị Credit Note / đối trừ (VNĐ) không hợp lệ"},
        {"-5", "Giá trị Credit Note / đối trừ (VNĐ) không được âm"},
        {"5tr", "Giá trị Credit Note / đối trừ (VNĐ) không hợp lệ"},
        {"999999999999999", "Giá trị Credit Note / đối trừ (VNĐ) vượt quá 1.000.000.000.000 đ"},
        {"4.200.001", "Giá trị hãng đối trừ công nợ AP (4.200.001 đ) vượt quá giá vốn hàng trên phiếu RMA "
                      "RMA-0001 (4.200.000 đ)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        credit->setText(QString::fromUtf8(c.text));
        click_in(progress, "rma-adv-ok");
        // Waits for this case's own text and not for just any error, because the refusal of the
        // previous case may still be shown. The table keeps neighbouring messages different, so an
        // old one cannot satisfy the wait.
        ASSERT_TRUE(wait_until([&] {
            return !progress->state().busy && progress->state().error &&
                   progress->state().error->find(c.message_part) != std::string::npos;
        })) << progress->state().error.value_or("<no error>");
        EXPECT_TRUE(wait_until([&] { return progress->focusWidget() == credit; }))
            << "the focus is on "
            << (progress->focusWidget() ? progress->focusWidget()->objectName().toStdString() : "nothing");
        // Status and amount are read together: a refused confirm must leave both as they were.
        EXPECT_EQ(ticket_text("SELECT status || ' ' || vendor_ap_credit_amount FROM rma_tickets WHERE id = 1"),
                  "sent_vendor 0");
    }
    credit->setText(QStringLiteral("4.200.000"));
    click_in(progress, "rma-adv-ok");
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    // An amount equal to the cost is still allowed, and it is stored with the same write that
    // closes the ticket as far as this row shows.
    EXPECT_EQ(ticket_text("SELECT status || ' ' || vendor_ap_credit_amount FROM rma_tickets WHERE id = 1"),
              "closed 4200000");
}

// A warranty claim taken from a delivery line of two valves may not claim
// more than the line delivered, nor half a valve.
TEST_F(RmaShellTest, WarrantyClaimHeldToItsLineAndToWholePieces) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    click_in(create, "rma-track-warranty");
    ASSERT_TRUE(wait_until([&] { return create->state().track == kRmaTrackWarranty; }));
    ASSERT_FALSE(create->sources().empty());
    ASSERT_TRUE(create->sources()[0].dn_id.has_value()) << "the delivery line comes first";
    // The dialog takes the first source by itself when the track opens, so the limits of the
    // delivery line apply without a click.
    ASSERT_TRUE(wait_until([&] { return create->state().source_index == std::optional<std::size_t>(0); }));
    auto* qty = create->findChild<QLineEdit*>("rma-create-qty");
    ASSERT_NE(qty, nullptr);
    struct Case {
        const char* text;
        const char* message;
    };
    // The line delivered 2 and none came back. 4,5 is both fractional and too many, and is
    // reported as too many, so the limit is checked before the whole-piece rule; 1,5 is within the
    // limit and meets the second rule.
    const Case cases[] = {
        {"4,5", "Số lượng RMA vượt SL còn trên DN (4,5 > 2)."},
        {"3", "Số lượng RMA vượt SL còn trên DN (3 > 2)."},
        {"1,5", "Số lượng RMA phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qty->setText(QString::fromUtf8(c.text));
        click_in(create, "rma-dlg-confirm");
        ASSERT_TRUE(wait_until([&] { return create->state().error.has_value(); }));
        EXPECT_EQ(*create->state().error, c.message);
        EXPECT_TRUE(wait_until([&] { return create->focusWidget() == qty; }));
        // Still the one seeded ticket, so the refusals wrote nothing.
        EXPECT_EQ(ticket_text("SELECT CAST(COUNT(*) AS TEXT) FROM rma_tickets"), "1");
    }
    create->close();
}

// The warranty track's source list narrowed by a search keeps the height
// it had (the form does not move under the pointer), and the rows left sit
// together at its top at their own height: they were spread over it, each
// ~100 px from the next, between bands of nothing.
TEST_F(RmaShellTest, ANarrowedSourceListKeepsItsRowsTogetherAtItsTop) {
    // Builds one statement with 14 more items, CB-101 to CB-114, so the list is long before it is
    // narrowed. The last row ends the statement with a semicolon instead of a comma.
    std::string sql = "INSERT INTO catalog_items (sku, name, unit, stock_qty) VALUES ";
    for (int i = 1; i <= 14; ++i)
        sql += "('CB-" + std::to_string(100 + i) + "', 'Cảm biến áp suất " + std::to_string(i) + "', 'Cái', 5)" +
               (i < 14 ? "," : ";");
    exec(sql.c_str());
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    click_in(create, "rma-track-warranty");
    ASSERT_TRUE(wait_until([&] { return create->state().track == kRmaTrackWarranty; }));
    // The visible source rows from top to bottom. Sorting by position is needed because the order
    // of child objects need not be the order on screen.
    auto shown_rows = [&] {
        std::vector<QAbstractButton*> rows;
        for (QAbstractButton* b : create->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->objectName().startsWith(QStringLiteral("rma-src-opt-"))) rows.push_back(b);
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return rows;
    };
    // More than ten rows first and fewer than ten after the search: the two bounds make sure the
    // wait in the loop ends on the narrowed list and not on the full one.
    ASSERT_TRUE(wait_until([&] { return shown_rows().size() > 10; }));
    auto* search = create->findChild<QLineEdit*>("rma-create-search");
    ASSERT_NE(search, nullptr);
    for (const char* query : {"VAN-01", "CB-111"}) {
        SCOPED_TRACE(query);
        search->setText(QString::fromUtf8(query));
        ASSERT_TRUE(wait_until([&] { return !shown_rows().empty() && shown_rows().size() < 10; }));
        QTest::qWait(50);
        const std::vector<QAbstractButton*> rows = shown_rows();
        int bottom = 0;
        // Positions are relative to the list, and bottom starts at 0, so the first row must lie
        // within 4 px of the top and each next one within 4 px of the row above. The height check
        // catches rows that are stretched to fill the room instead of leaving a gap.
        for (QAbstractButton* b : rows) {
            EXPECT_LE(b->height(), b->sizeHint().height() + 1)
                << b->text().toStdString() << " is drawn " << b->height() << " px tall";
            EXPECT_LE(b->y() - bottom, 4) << b->text().toStdString() << " lies " << b->y() - bottom
                                          << " px below the row above";
            bottom = b->y() + b->height();
        }
    }
    create->close();
}

// A refusal in the warranty track, with a source list long enough that the
// form scrolls: the field refused is focused and wholly in view together
// with the refusal, inside the dialog and inside every scrolling view around
// them. The refusal sat at the top of the form, the quantity under the
// source list, and the form kept the message in view and the field out.
TEST_F(RmaShellTest, AWarrantyRefusalShowsBesideTheFieldItConcerns) {
    std::string sql = "INSERT INTO catalog_items (sku, name, unit, stock_qty) VALUES ";
    for (int i = 1; i <= 14; ++i)
        sql += "('CB-" + std::to_string(100 + i) + "', 'Cảm biến áp suất " + std::to_string(i) + "', 'Cái', 5)" +
               (i < 14 ? "," : ";");
    exec(sql.c_str());
    open();
    // Each size runs the whole scenario with a dialog of its own, opened after the window has
    // taken that size, so the form is laid out for it.
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window->resize(size);
    ASSERT_TRUE(wait_until([&] { return window->size() == size; }));
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    click_in(create, "rma-track-warranty");
    ASSERT_TRUE(wait_until([&] { return create->state().track == kRmaTrackWarranty; }));
    // The first two cases rely on the SKU and name that come with the chosen source, so one has to
    // be chosen before they start.
    ASSERT_TRUE(wait_until([&] { return create->state().source_index.has_value(); }));
    auto* error = create->findChild<QWidget*>("rma-create-error");
    ASSERT_NE(error, nullptr);
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // Where `w` is not wholly shown: outside the dialog, or cut by a view around it.
    const auto hidden_by = [&](const QWidget* w) -> std::string {
        // Walks from the widget up to the dialog and names the first scrolling view whose visible
        // part does not hold it whole. An empty text means fully shown. Comparing in screen
        // coordinates avoids converting between nested parents.
        if (!global(create).contains(global(w))) return "the dialog";
        for (QWidget* p = w->parentWidget(); p && p != create; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() &&
                                                           !global(area->viewport()).contains(global(w)))
                return "the scrolling view " + area->objectName().toStdString();
        return {};
    };
    struct Case {
        const char* sku;
        const char* name;
        const char* qty;
        const char* refused;  // the field the refusal concerns
    };
    // A null SKU or name leaves the field as the source filled it, while an empty string clears
    // it. The row that clears both stays last, because nothing fills them again within the round
    // and the quantity cases need them.
    const Case cases[] = {
        {nullptr, nullptr, "abc", "rma-create-qty"},
        {nullptr, nullptr, "0", "rma-create-qty"},
        {"", "", "1", "rma-create-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qty);
        if (c.sku) create->findChild<QLineEdit*>("rma-create-sku")->setText(QString::fromUtf8(c.sku));
        if (c.name) create->findChild<QLineEdit*>("rma-create-name")->setText(QString::fromUtf8(c.name));
        create->findChild<QLineEdit*>("rma-create-qty")->setText(QString::fromUtf8(c.qty));
        // Each case starts from the top of the form, as a user who has just chosen the source.
        for (auto* area : create->findChildren<QScrollArea*>()) area->verticalScrollBar()->setValue(0);
        auto* field = create->findChild<QWidget*>(QString::fromLatin1(c.refused));
        ASSERT_NE(field, nullptr);
        click_in(create, "rma-dlg-confirm");
        ASSERT_TRUE(wait_until([&] { return create->state().error.has_value(); }));
        EXPECT_TRUE(wait_until([&] { return create->focusWidget() == field; }))
            << c.refused << " is not focused after \"" << *create->state().error << "\"";
        // Gives the form a moment to finish scrolling before positions are measured.
        QTest::qWait(30);
        EXPECT_TRUE(error->isVisible());
        const std::string field_hidden = hidden_by(field);
        const std::string error_hidden = hidden_by(error);
        EXPECT_EQ(field_hidden, "") << c.refused << " is cut by " << field_hidden << " (at y=" << global(field).y()
                                    << ", the dialog " << global(create).y() << "–" << global(create).bottom() << ")";
        EXPECT_EQ(error_hidden, "") << "the refusal is cut by " << error_hidden;
        shot(create, ("rma-warranty-refusal-" + std::to_string(size.width()) + ".png").c_str());
    }
    // None of the three refused confirms in either round may have stored a ticket.
    EXPECT_EQ(ticket_text("SELECT CAST(COUNT(*) AS TEXT) FROM rma_tickets"), "1");
    QPointer<CreateRmaDialog> gone(create);
    create->close();
    // The next round looks for a visible dialog of the same class, so this one has to be gone
    // first.
    ASSERT_TRUE(wait_until([&] { return gone.isNull() || !gone->isVisible(); }));
    }
}

TEST_F(RmaShellTest, AFailedCreationStaysOpenWithItsError) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    // Replaces the job that would write the return with one that fails. The form's own checks
    // still run before it, and the dialog is expected to put its own words in front of the job's
    // message.
    create->jobs.commercial_return = [](const db::SharedDatabase&, const b2b::NewSalesReturn&) -> Result<RmaTicket> {
        return std::unexpected(Error("Phiếu xuất đã bị hủy"));
    };
    create->findChild<QLineEdit*>("rma-line-qty-0")->setText(QStringLiteral("1"));
    click_in(create, "rma-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return create->state().error.has_value() && !create->state().busy; }));
    EXPECT_EQ(*create->state().error, "Không thể tạo phiếu trả hàng thương mại: Phiếu xuất đã bị hủy");
    EXPECT_TRUE(create->isVisible());
    // Too many units are refused before any write.
    create->findChild<QLineEdit*>("rma-line-qty-0")->setText(QStringLiteral("5"));
    // The quantity check answers within the call, so the error can be read at once, with no wait
    // as for the job. 5 is above the 2 delivered.
    create->confirm();
    ASSERT_TRUE(create->state().error.has_value());
    EXPECT_EQ(*create->state().error, "\"Van bướm DN50\" vượt SL còn có thể trả trên DN (5 > 2).");
    create->close();
}

// A refusal far longer than its band (the database's words, a long name
// quoted) keeps the band as it was from the first frame, on either track:
// nothing under it moves and the dialog keeps its size; the band shows the
// start of it cut with "…" and the whole of it in its tooltip and its
// accessible name. The band grew line by line and pushed the note and the
// footer down.
TEST_F(RmaShellTest, ALongRefusalKeepsItsBandAndMovesNothing) {
    open();
    // Repeats a phrase until it is long enough and cuts it to exactly 600 characters. This text
    // offers places to break a line; the 300 X below offer none, so the two exercise different
    // ways of cutting.
    QString words;
    while (words.size() < 600) words += QStringLiteral("Kho đích đang khóa sổ kiểm kê cuối kỳ, ");
    words.truncate(600);
    const QString unbroken(300, QLatin1Char('X'));
    struct Case {
        const char* what;
        bool commercial;
        QString message;
    };
    const Case cases[] = {
        {"600 characters, commercial", true, words},
        {"600 characters, warranty", false, words},
        {"a 300-character word, commercial", true, unbroken},
        {"a 300-character word, warranty", false, unbroken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click_in(window.get(), "rma-create-btn");
        auto* create = wait_dialog<CreateRmaDialog>();
        ASSERT_NE(create, nullptr);
        // The jobs capture a copy of the text, so they do not depend on the loop's variables when
        // they run.
        const std::string said = c.message.toStdString();
        create->jobs.commercial_return = [said](const db::SharedDatabase&, const b2b::NewSalesReturn&) -> Result<RmaTicket> {
            return std::unexpected(Error(said));
        };
        create->jobs.create_rma = [said](const db::SharedDatabase&, const b2b::NewRmaTicket&) -> Result<RmaTicket> {
            return std::unexpected(Error(said));
        };
        // The commercial track starts with quantity 0 and would be refused by the form itself, so
        // a valid quantity is needed to reach the failing job. The warranty track passes with the
        // source it has chosen.
        if (c.commercial) {
            create->findChild<QLineEdit*>("rma-line-qty-0")->setText(QStringLiteral("1"));
        } else {
            click_in(create, "rma-track-warranty");
            ASSERT_TRUE(wait_until([&] { return create->state().track == kRmaTrackWarranty; }));
        }
        QTest::qWait(20);
        auto* error = create->findChild<QLabel*>("rma-create-error");
        ASSERT_NE(error, nullptr);
        const auto at = [&](const char* id) {
            auto* w = create->findChild<QWidget*>(QString::fromLatin1(id));
            return w ? QRect(w->mapTo(create, QPoint(0, 0)), w->size()) : QRect();
        };
        // Band, note, confirm button and dialog size are taken before the press. They have to be
        // measured here, while no refusal is shown, to serve as the state nothing may depart from.
        const QRect band(error->mapTo(create, QPoint(0, 0)), error->size());
        const QRect note = at("rma-create-note");
        const QRect press = at("rma-dlg-confirm");
        const QSize size = create->size();
        click_in(create, "rma-dlg-confirm");
        ASSERT_TRUE(wait_until([&] { return create->state().error.has_value() && !create->state().busy; }));
        QTest::qWait(30);
        ASSERT_TRUE(error->isVisible());
        const QString whole = QString::fromStdString(*create->state().error);
        // The dialog puts its own introduction before the job's text, so the end is compared and
        // not the whole.
        ASSERT_TRUE(whole.endsWith(c.message));
        EXPECT_EQ(QRect(error->mapTo(create, QPoint(0, 0)), error->size()), band) << "the band grew or moved";
        EXPECT_EQ(at("rma-create-note"), note) << "the note moved";
        EXPECT_EQ(at("rma-dlg-confirm"), press) << "the confirm moved";
        EXPECT_EQ(create->size(), size) << "the dialog grew";
        // What the band shows fits in it; the rest reads whole elsewhere.
        error->grab();  // drawn as the user sees it
        // Must come after the grab, which makes the label paint. An empty list stands for a text
        // drawn whole, which these lengths rule out.
        const std::vector<QString> lines = kept_band_shown_lines(*error);
        ASSERT_FALSE(lines.empty()) << "the band draws the whole text: " << error->text().toStdString();
        QString shown;
        for (const QString& line : lines) shown += line;
        const QFontMetrics fm(error->font());
        // The space left for text: the label's contents without its margin on each side. Both the
        // height of the lines together and the width of each must stay within it.
        const QRect room = error->contentsRect().adjusted(error->margin(), error->margin(), -error->margin(), -error->margin());
        EXPECT_LE(static_cast<int>(lines.size()) * fm.lineSpacing(), room.height()) << shown.toStdString();
        // A line broken between words keeps its space at the end, which draws nothing.
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line.trimmed()), room.width()) << line.toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without the "…" the shown text has to be the beginning of the message. It is trimmed
        // because the cut may fall just after a space.
        EXPECT_TRUE(whole.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
        // What was cut must remain reachable, by pointing at the band and for a screen reader.
        EXPECT_EQ(error->toolTip(), whole);
        EXPECT_EQ(error->accessibleName(), whole);
        shot(create, c.commercial ? "rma-long-refusal-commercial.png" : "rma-long-refusal-warranty.png");
        QPointer<CreateRmaDialog> gone(create);
        create->close();
        ASSERT_TRUE(wait_until([&] { return gone.isNull() || !gone->isVisible(); }));
    }
}

// A redraw while a field is being typed in (the dialog redraws on every
// choice, refusal and result): the field is the same widget afterwards and
// keeps its focus, its text and its selection, and its edit is not finished.
TEST_F(RmaShellTest, ARedrawLeavesTheFieldBeingTypedInAlone) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    create->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(create));
    // Types into a field, runs the given redraw and checks that nothing about the field changed.
    // It asserts inside a lambda, so a failure ends this one field and the test carries on with
    // the next. The field is looked up by name once, before the redraw, because the same widget
    // has to survive it.
    auto typed_through_a_redraw = [](QWidget* dialog, const char* id, const std::function<void()>& redraw) {
        SCOPED_TRACE(id);
        // If the redraw deletes the field, this turns null and the check after it fails cleanly,
        // where a plain pointer would be left dangling.
        QPointer<QLineEdit> e = dialog->findChild<QLineEdit*>(QString::fromLatin1(id));
        ASSERT_FALSE(e.isNull());
        ASSERT_TRUE(e->isVisible());
        e->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(e->hasFocus());
        e->clear();
        QTest::keyClicks(e, QStringLiteral("12"));
        e->selectAll();
        // A line edit reports its edit as finished when it loses focus. Counting that catches a
        // redraw which takes the focus away and gives it back, something the focus check alone
        // would miss.
        int finished = 0;
        const auto c = QObject::connect(e, &QLineEdit::editingFinished, [&] { ++finished; });
        redraw();
        QTest::qWait(20);  // whatever the redraw left to the event loop
        ASSERT_FALSE(e.isNull());
        // The handler refers to the local counter, so it must be removed before this call ends:
        // the field loses its focus later, when the next one is tried.
        QObject::disconnect(c);
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->text(), QStringLiteral("12"));
        EXPECT_EQ(e->selectedText(), QStringLiteral("12"));
        EXPECT_EQ(finished, 0);
    };
    typed_through_a_redraw(create, "rma-line-qty-0", [&] { create->render(); });
    // The typed text also reached the dialog's state, so a redraw that fills fields from the state
    // keeps it.
    EXPECT_EQ(create->state().return_lines[0].qty_text, "12");
    typed_through_a_redraw(create, "rma-create-search", [&] { create->render(); });
    create->set_track(kRmaTrackWarranty);
    QTest::qWait(20);
    // Here the redraw comes from changing the ticket type, not from a direct call to render().
    typed_through_a_redraw(create, "rma-create-qty", [&] { create->set_ticket_type("hot_swap"); });
    create->close();

    click_in(window.get(), "rma-row-adv-0");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    progress->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(progress));
    // The tracking field and the supplier search belong to the step of sending to the vendor, so
    // this target has to be set before they are looked for.
    progress->set_target("sent_vendor");
    QTest::qWait(20);
    typed_through_a_redraw(progress, "rma-adv-tracking", [&] { progress->render(); });
    typed_through_a_redraw(progress, "rma-adv-vendor-search", [&] { progress->render(); });
    progress->close();
}

// A choice acts at once, in its own click, and the button clicked is still
// the dialog's afterwards: the redraw it asks for updates the buttons rather
// than deleting them under the click (run under the sanitizer as well).
TEST_F(RmaShellTest, AChoiceActsInItsClickAndKeepsItsButton) {
    open();
    click_in(window.get(), "rma-create-btn");
    auto* create = wait_dialog<CreateRmaDialog>();
    ASSERT_NE(create, nullptr);
    // Another source than the one chosen, among those listed.
    const auto other_source = [&] {
        // Returns the name of the first visible source button whose index is not the chosen one.
        // It reads the state when called, so it must run after the warranty track is open.
        for (auto* b : create->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->objectName().startsWith(QStringLiteral("rma-src-opt-")) &&
                b->objectName() != QStringLiteral("rma-src-opt-%1").arg(create->state().source_index.value_or(0)))
                return b->objectName();
        return QString();
    };
    // The name is a function so that it can be worked out when its turn comes; the other source is
    // not known while the table is being built. done tells whether the click had its effect.
    struct Case {
        std::function<QString()> id;
        std::function<bool()> done;
    };
    const auto fixed = [](const char* id) { return [id] { return QString::fromLatin1(id); }; };
    QString picked;
    // One dialog goes through all rows, so each builds on the one before: the type buttons need
    // the warranty track, and the supplier buttons need rtv. The supplier is clicked twice because
    // a second click takes the choice back. The fallback 99 keeps a missing source from passing as
    // the picked one.
    const Case creation[] = {
        {fixed("rma-line-def-0"), [&] { return create->state().return_lines[0].condition == "defective"; }},
        {fixed("rma-line-good-0"), [&] { return create->state().return_lines[0].condition == "good"; }},
        {fixed("rma-track-warranty"), [&] { return create->state().track == kRmaTrackWarranty; }},
        {fixed("rma-type-opt-1"), [&] { return create->state().ticket_type == "hot_swap"; }},
        {[&] { return picked = other_source(); },
         [&] { return QStringLiteral("rma-src-opt-%1").arg(create->state().source_index.value_or(99)) == picked; }},
        {fixed("rma-type-opt-2"), [&] { return create->state().ticket_type == "rtv"; }},
        {fixed("rma-sup-opt-1"), [&] { return create->state().selected_supplier == 1; }},
        {fixed("rma-sup-opt-1"), [&] { return !create->state().selected_supplier.has_value(); }},
        {fixed("rma-track-commercial"), [&] { return create->state().track == kRmaTrackCommercial; }},
        {fixed("rma-comm-dn-0"), [&] { return create->state().selected_dn_index == 0u; }},
    };
    for (const Case& c : creation) {
        const QString id = c.id();
        SCOPED_TRACE(id.toStdString());
        QPointer<QAbstractButton> b = button(create, id);
        ASSERT_FALSE(b.isNull());
        QTest::mouseClick(b, Qt::LeftButton);
        // Checked without a wait: the state must have changed by the time the click returns.
        // Waiting here would hide a choice that is put off to the event loop.
        EXPECT_TRUE(c.done());
        QTest::qWait(20);
        // After the event loop has run, a button scheduled for deletion would be gone and the
        // guard null.
        EXPECT_FALSE(b.isNull());
    }
    create->close();

    click_in(window.get(), "rma-row-adv-0");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    // The order matters here as well: the supplier buttons come with "sent_vendor" and the
    // outcomes with "closed".
    const Case advance[] = {
        {fixed("rma-adv-st-2"), [&] { return progress->state().target_status == "sent_vendor"; }},
        {fixed("rma-adv-vendor-sup-0"), [&] { return progress->state().vendor_supplier_id == 1; }},
        {fixed("rma-adv-st-4"), [&] { return progress->state().target_status == "closed"; }},
        {fixed("rma-closure-outcome-2"), [&] { return progress->state().closure_outcome == "vendor_ap_credit"; }},
        {fixed("rma-adv-st-1"), [&] { return progress->state().target_status == "inspecting"; }},
    };
    for (const Case& c : advance) {
        const QString id = c.id();
        SCOPED_TRACE(id.toStdString());
        QPointer<QAbstractButton> b = button(progress, id);
        ASSERT_FALSE(b.isNull());
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(c.done());
        QTest::qWait(20);
        EXPECT_FALSE(b.isNull());
    }
    progress->close();
}

// Picking a status or an outcome shows other parts of the form; the dialog
// opens as tall as the tallest of them, so a pick moves neither the dialog
// nor its buttons (the next click lands where the user aims), and picking
// back keeps it where it was.
TEST_F(RmaShellTest, APickMovesNeitherTheProgressDialogNorItsButtons) {
    open();
    click_in(window.get(), "rma-row-adv-0");
    auto* progress = wait_dialog<RmaProgressDialog>();
    ASSERT_NE(progress, nullptr);
    QTest::qWait(700);  // past the placing that follows the opening
    // Taken once the dialog has settled, and with the window frame included, so both a move and a
    // change of size show up. The two buttons are recorded in screen coordinates for the same
    // reason.
    const QRect frame = progress->frameGeometry();
    QAbstractButton* ok = button(progress, QStringLiteral("rma-adv-ok"));
    QAbstractButton* cancel = button(progress, QStringLiteral("rma-adv-cancel"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    const auto at = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect ok_at = at(ok);
    const QRect cancel_at = at(cancel);
    // Every chip the dialog offers, each status with each outcome after it.
    std::vector<QString> picks;
    // Keeps the names and not the buttons, and sorts them so that the statuses are picked in a
    // fixed order.
    for (QAbstractButton* b : progress->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("rma-adv-st-"))) picks.push_back(b->objectName());
    std::sort(picks.begin(), picks.end());
    ASSERT_GE(picks.size(), 4u);
    // Finds the button anew by its name, clicks it, lets the layout settle and compares the dialog
    // and both buttons with the recorded places. It is used for statuses and outcomes alike.
    const auto pick = [&](const QString& id) {
        SCOPED_TRACE(id.toStdString());
        QAbstractButton* b = nullptr;
        for (QAbstractButton* c : progress->findChildren<QAbstractButton*>(id))
            if (c->isVisible()) b = c;
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_EQ(progress->frameGeometry(), frame) << "the dialog moved or resized";
        EXPECT_EQ(at(ok), ok_at) << "the confirm button moved";
        EXPECT_EQ(at(cancel), cancel_at) << "the cancel button moved";
        // The cancel warning is the program's own text: it reads whole in the
        // room kept for it, never cut to a tooltip.
        if (auto* warning = progress->findChild<QLabel*>(QStringLiteral("rma-adv-cancel-warning"));
            warning && warning->isVisible()) {
            EXPECT_TRUE(warning->toolTip().isEmpty()) << "the cancel warning is cut";
            // The height the text needs at its present width must fit in the label's real height,
            // or its last line would be cut off.
            EXPECT_LE(warning->heightForWidth(warning->contentsRect().width()), warning->height());
            shot(progress, "rma-progress-cancel-warning.png");
        }
    };
    // Each status, then each outcome it asks for, then the next status.
    for (int round = 0; round < 2; ++round)
        for (const QString& st : picks) {
            // The outcomes are collected after this click, so the loop below covers those the
            // status has brought up. The second round starts from the last status and goes back to
            // the first, which tests the way back as well.
            pick(st);
            for (QAbstractButton* b : progress->findChildren<QAbstractButton*>())
                if (b->objectName().startsWith(QStringLiteral("rma-closure-outcome-")) && b->isVisible())
                    pick(b->objectName());
        }
    progress->close();
}

// Answers the save dialog with a path and, while "open", asks the view for
// a second export as a user clicking again would.
class ScriptedChooser : public FileChooser {
public:
    // An empty answer stands for a cancelled dialog, and that is the state a new chooser starts
    // in.
    std::optional<std::filesystem::path> answer;
    std::function<void()> while_open;
    int asked = 0;
    FileDialogRequest last;
    // Records the request, runs while_open and then answers. Since the callback runs before this
    // returns, the export that asked is still waiting for its path, just as it would be with a
    // dialog open on the screen.
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        ++asked;
        last = r;
        if (while_open) while_open();
        return answer;
    }
    // Opening a file or a folder plays no part in the export, so both act as cancelled.
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

TEST_F(RmaShellTest, VoucherExportFromTheDetail) {
    std::vector<std::tuple<std::filesystem::path, bool, bool>> written;
    set_rma_voucher_writer([&](const db::SharedDatabase&, const RmaTicket&, const std::filesystem::path& p, bool pdf,
                               bool vendor) -> Result<std::filesystem::path> {
        written.emplace_back(p, pdf, vendor);
        return p;
    });
    auto chooser = std::make_shared<ScriptedChooser>();
    set_file_chooser(chooser);
    open();
    open_detail_from_the_row_menu();
    auto* detail = wait_dialog<RmaDetailDialog>();
    ASSERT_NE(detail, nullptr);
    // Cancel: nothing written, the view free again.
    click_in(detail, "rma-det-vendor-pdf");
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 1; }));
    EXPECT_EQ(chooser->last.suggested_name, QStringLiteral("RMA-0001_GuiHang.pdf"));
    EXPECT_EQ(chooser->last.filter, QStringLiteral("Tài liệu PDF (*.pdf)"));
    // A cancelled dialog must clear the flag, or the next export would be turned away.
    EXPECT_FALSE(view->busy);
    // A path without extension gets the format's; a second request while the
    // dialog is open is ignored.
    const std::filesystem::path target = std::filesystem::path(dir.root()) / "phieu";
    chooser->answer = target;
    // Starts as true, so finding false later proves two things: the callback did run, and the
    // second export was refused.
    bool second = true;
    chooser->while_open = [&] { second = export_rma_voucher(*view, view->rma_tickets.front(), true, false); };
    click_in(detail, "rma-det-excel");
    ASSERT_TRUE(wait_until([&] { return !written.empty() && !view->busy; }));
    EXPECT_FALSE(second);
    // One request for the cancelled export and one for this one. The nested export was turned away
    // before it reached the chooser.
    EXPECT_EQ(chooser->asked, 2);
    ASSERT_EQ(written.size(), 1u);
    // The chosen path had no extension and gets ".xlsx"; the two flags below show the Excel format
    // and the customer's copy.
    EXPECT_EQ(std::get<0>(written[0]), std::filesystem::path(target.string() + ".xlsx"));
    EXPECT_FALSE(std::get<1>(written[0]));
    EXPECT_FALSE(std::get<2>(written[0]));
    detail->close();
    // The chooser and the writer are set for the whole program, not for this fixture, so they are
    // put back here for the tests that follow.
    set_file_chooser(nullptr);
    set_rma_voucher_writer({});
}

}  // namespace
}  // namespace zarem::ui::inventory
