// The delivery-note dialogs: their rules as tables, and the dialogs driven
// from the real shell (sidebar → Kho → Phiếu xuất kho → dialog).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QMenu>
#include <QTest>
#include <QThread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/b2b_ops/delivery_notes.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/inventory/dn_dialogs.h"
#include "ui/inventory/dn_rules.h"
#include "ui/inventory/inventory_view.h"

namespace zarem::ui::inventory {
namespace {

// Builds an order line with nothing delivered or reserved unless stated. The unit is not set here,
// yet the detail texts expected below print "Cái".
SalesOrderItem so_line(std::int64_t id, std::optional<std::int64_t> item, const char* sku, double ordered,
                       double delivered = 0, double reserved = 0) {
    SalesOrderItem l;
    l.id = id;
    l.catalog_item_id = item;
    l.sku = sku;
    l.item_name = std::string("Hàng ") + sku;
    l.ordered_qty = ordered;
    l.delivered_qty = delivered;
    l.reserved_qty = reserved;
    return l;
}

// Builds a stock item. Free stock is stock minus reserved, and the reserved figure includes what
// the order's own lines hold.
CatalogItem catalog(std::int64_t id, const char* sku, double stock, double reserved, const char* bin = "") {
    CatalogItem c;
    c.id = id;
    c.sku = sku;
    c.name = std::string("Kho ") + sku;
    c.stock_qty = stock;
    c.reserved_qty = reserved;
    c.bin_location = bin;
    return c;
}

// Lines draw on the stock of their item in order. With 5 in stock, the first line takes its 4 and
// leaves 1 for the second, which wanted 3. A line's own reservation is added back: 3 in stock and
// 3 reserved leave 0 free, plus its own 3 makes 3 available. A line without a stock item is
// offered all that remains to deliver, 6 - 2 = 4.
TEST(DnRules, LineRowsAllocation) {
    struct Case {
        const char* name;
        std::vector<SalesOrderItem> lines;
        std::vector<CatalogItem> items;
        // These lists run parallel to the rows produced, not to the input lines, because a fully
        // delivered line yields no row.
        std::vector<double> defaults, available;
        std::vector<std::string> details;
    };
    const Case cases[] = {
        {"two lines of one item served in order",
         {so_line(1, 7, "A", 4), so_line(2, 7, "A", 3)},
         {catalog(7, "A", 5, 0)},
         {4, 1},
         {5, 1},
         {"Đặt: 4 · Đã giao: 0 · Còn giao: 4 Cái · Đang giữ: 0 · Có thể xuất: 5",
          "Đặt: 3 · Đã giao: 0 · Còn giao: 3 Cái · Đang giữ: 0 · Có thể xuất: 1"}},
        {"own reservation counted",
         {so_line(1, 7, "A", 5, 0, 3)},
         {catalog(7, "A", 3, 3)},
         {3},
         {3},
         {"Đặt: 5 · Đã giao: 0 · Còn giao: 5 Cái · Đang giữ: 3 · Có thể xuất: 3"}},
        {"unmatched line takes what is left",
         {so_line(1, std::nullopt, "ZZ", 6, 2)},
         {catalog(7, "A", 3, 0)},
         {4},
         {0},
         {"Đặt: 6 · Đã giao: 2 · Còn giao: 4 Cái · Đang giữ: 0"}},
        {"matched by SKU ignoring case, no stock",
         {so_line(1, std::nullopt, "a ", 2)},
         {catalog(7, "A", 0, 0)},
         {0},
         {0},
         {"Đặt: 2 · Đã giao: 0 · Còn giao: 2 Cái · Đang giữ: 0 · Hết tồn khả dụng (0)"}},
        {"fully delivered line skipped", {so_line(1, 7, "A", 2, 2)}, {catalog(7, "A", 9, 0)}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = build_delivery_note_line_rows(c.lines, c.items);
        // The loop indexes the expected lists by row, so a difference in length has to stop the
        // case here.
        ASSERT_EQ(rows.size(), c.defaults.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_DOUBLE_EQ(rows[i].default_qty, c.defaults[i]);
            // A line without a stock item has no availability to compare; the 0 in its table row
            // is a filler.
            if (rows[i].has_catalog_item) {
                EXPECT_DOUBLE_EQ(rows[i].available_qty, c.available[i]);
            }
            bool danger = false;
            EXPECT_EQ(dn_line_detail_text(rows[i], &danger), c.details[i]);
            // The danger flag goes with the out-of-stock text, the one detail here that ends in
            // "(0)".
            EXPECT_EQ(danger, c.details[i].ends_with("(0)"));
        }
    }
}

TEST(DnRules, GateLabelsSoftModeAndGateMessages) {
    struct Case {
        std::int64_t required, paid, tolerance;
        const char* override_by;
        const char* label;
        const char* suffix;
    };
    // The first order is short by 10.000.000 - 9.960.000 = 40.000, which a tolerance of 50.000
    // covers; with a tolerance of 0 the same order counts as lacking its deposit. A named approver
    // turns the shortage into an exception, and the name is trimmed. An order that requires no
    // deposit passes.
    const Case cases[] = {
        {10000000, 9960000, 50000, "", "Đủ điều kiện", ""},
        {10000000, 9960000, 0, "", "Thiếu cọc 9.960.000/10.000.000 đ", " · Chờ cọc"},
        {10000000, 0, 0, " Quản lý B ", "Ngoại lệ (Quản lý B)", " · Ngoại lệ CN"},
        {0, 0, 0, "", "Đủ điều kiện", ""},
    };
    for (const auto& c : cases) {
        SalesOrder o;
        o.deposit_required = c.required;
        o.deposit_paid = c.paid;
        o.credit_override_by = c.override_by;
        EXPECT_EQ(dn_gate_label(o, c.tolerance), c.label);
        EXPECT_EQ(dn_gate_suffix(o, c.tolerance), c.suffix);
    }
    // The mode is compared as a whole word after trimming and ignoring case, so "softer" and an
    // empty text are not soft.
    for (auto [text, soft] : std::vector<std::pair<const char*, bool>>{
             {"soft", true}, {" Soft ", true}, {"SOFT", true}, {"strict", false}, {"", false}, {"softer", false}})
        EXPECT_EQ(is_soft_credit_mode(text), soft) << text;
    // Gate refusals are told from other errors by their text. The wording therefore matters: the
    // lower-case sentence below is not recognised, and neither is a shortage of stock.
    EXPECT_TRUE(is_dispatch_gate_block_message(std::string(b2b::kDepositGatePrefix) + ": x"));
    EXPECT_TRUE(is_dispatch_gate_block_message(std::string(b2b::kCreditGatePrefix) + ": x"));
    EXPECT_TRUE(is_dispatch_gate_block_message("Cổng Tín dụng chặn thực xuất"));
    EXPECT_FALSE(is_dispatch_gate_block_message("cổng tài chính chặn xuất kho"));
    EXPECT_FALSE(is_dispatch_gate_block_message("Không đủ tồn thực trong kho"));
}

TEST(DnRules, PickerSearchAndReceivers) {
    std::vector<b2b::SalesOrderBundle> orders(3);
    orders[0].order.so_code = "SO-001";
    orders[0].order.customer_name = "Công ty Ánh Dương";
    orders[1].order.so_code = "SO-002";
    orders[1].order.customer_po_no = "PO-KH-9";
    orders[2].order.so_code = "SO-003";
    orders[2].items = {so_line(1, std::nullopt, "VAN-DN50", 1)};
    // The haystacks keep the order of the input, so the matches are indexes into the list of
    // orders.
    const auto hay = dn_picker_haystacks(orders);
    EXPECT_EQ(dn_picker_matches(hay, "").size(), 3u);
    // Accents and case are ignored, so the plain spelling finds "Ánh Dương".
    EXPECT_EQ(dn_picker_matches(hay, "anh duong"), std::vector<std::size_t>{0});
    EXPECT_EQ(dn_picker_matches(hay, "po-kh-9"), std::vector<std::size_t>{1});
    // Each word is looked for on its own and all must be found. "so" fits all three codes, and
    // only the third order also has the SKU on a line.
    EXPECT_EQ(dn_picker_matches(hay, "so van-dn50"), std::vector<std::size_t>{2});
    EXPECT_TRUE(dn_picker_matches(hay, "không có").empty());

    Customer c;
    c.name = "Anh Minh";
    c.phone = "0901";
    // The extra contacts are JSON text. The repeated main contact and the blank name are dropped,
    // a name without a phone stands alone, and the list stops at six, which leaves out F.
    c.extra_contacts = R"([{"name":"Anh Minh","phone":"0901"},{"name":" "},{"name":"Chị Lan"},)"
                       R"({"name":"B"},{"name":"C"},{"name":"D"},{"name":"E"},{"name":"F"}])";
    EXPECT_EQ(dn_quick_receivers(c),
              (std::vector<std::string>{"Anh Minh (0901)", "Chị Lan", "B", "C", "D", "E"}));
    EXPECT_TRUE(dn_quick_receivers(std::nullopt).empty());
}

// Runs the event loop until the condition holds or the time is up. Sleeping alone would not do,
// since clicks, timers and repaints are handled on this same thread. The condition is called many
// times, so it must bear repetition. It is asked once more at the end, so that a change in the
// last round still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Keeps the loop from spinning at full speed while there are no events.
        QThread::msleep(1);
    }
    return done();
}

// Drives the dialogs in a real main window over a fresh temporary database. SetUp fills the tables
// first, then a test adds its own rows or settings, and open_dn_tab opens the window and goes to
// the delivery notes. From there, widgets are found by object name and clicked, and results are
// read both from the dialog's state and from the database.
class DnDialogsShell : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        // Saved before any window opens, so that the shell starts in offline mode.
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // The expected numbers of the tests come from these rows. The item has 12 in stock, 2 of
        // them reserved by SO-0001. SO-0001 orders 4 and needs no deposit. SO-0002 orders 2 and
        // has paid 100.000 of a 500.000 deposit. Note 50 waits to send 1 piece of SO-0001, and so
        // far has changed neither the stock nor the delivered quantity.
        exec("INSERT INTO customers (id, name, phone, credit_limit) VALUES (1, 'Anh Minh', '0901', 0);"
             "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, cost_price, bin_location) VALUES "
             "(1, 'VAN-01', 'Van bướm DN50', 'Cái', 12, 2, 350000, 'A3');"
             "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
             "deposit_required, deposit_paid) VALUES (1, 'SO-0001', 1, 'Công ty Ánh Dương', 'confirmed', 1000000, "
             "1100000, 0, 0), (2, 'SO-0002', 1, 'Công ty Ánh Dương', 'confirmed', 500000, 550000, 500000, 100000);"
             "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, reserved_qty, "
             "unit_price, net_unit_price, vat_percent, line_total) VALUES "
             "(1, 1, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 4, 2, 250000, 250000, 10, 1000000),"
             "(2, 2, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 2, 0, 250000, 250000, 10, 500000);"
             "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, status, "
             "delivery_date) VALUES (50, 'DN-PEND', 1, 'SO-0001', 1, 'Công ty Ánh Dương', 'pending_dispatch', "
             "'2025-03-01');"
             "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty) "
             "VALUES (50, 1, 1, 'VAN-01', 'Van bướm DN50', 1);");
    }
    // A failed ASSERT leaves this helper but not its caller: the test is marked as failed and goes
    // on.
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->exec(sql));
    }
    std::string text(const char* sql) {
        auto db = db::lock_database(database);
        // Quantities are REAL: read them as SQLite writes them.
        auto v = (*db)->query_text(fmt::format("SELECT CAST(({}) AS TEXT)", sql));
        return v && *v ? **v : std::string("<none>");
    }
    // Opens the window and reaches the tab by the same clicks a user makes. Returns null when the
    // inventory view does not come up, so callers check the result first.
    InventoryView* open_dn_tab() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        EXPECT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing also deleted it, it would be destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-inventory");
        auto* view = qobject_cast<InventoryView*>(shell->content()->currentWidget());
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        // The first load has to be finished and drawn before the tab is changed, so that the click
        // does not land in a view that is still being built.
        EXPECT_TRUE(wait_until([&] { return view->loaded_once && !view->render_pending(); }));
        click("nav-inv-dn");
        EXPECT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::DeliveryNotes; }));
        return view;
    }
    // Looks through the widgets of the whole application, so buttons in dialogs are found as well.
    // Hidden ones of the same name are passed over. Waits up to five seconds and then returns
    // null, so looking for a button that should be absent costs that full time.
    QAbstractButton* find_button(const QString& id) {
        QAbstractButton* b = nullptr;
        wait_until([&] {
            for (auto* c : QApplication::allWidgets())
                if (auto* btn = qobject_cast<QAbstractButton*>(c); btn && btn->objectName() == id && btn->isVisible())
                    b = btn;
            return b != nullptr;
        });
        return b;
    }
    // Sends a real mouse click, which a disabled button ignores. When the button is missing, the
    // failure names it and only this helper is left.
    void click(const char* id) {
        QAbstractButton* b = find_button(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Waits for a visible top-level window with this name. One of another type casts to null and
    // the wait goes on, so a wrong T ends as null after the timeout.
    template <class T>
    T* top(const char* id) {
        T* found = nullptr;
        wait_until([&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(id) && w->isVisible()) found = qobject_cast<T*>(w);
            return found != nullptr;
        });
        return found;
    }
    void shot(QWidget* w, const char* name) {
        // Pictures are taken only when the environment names a folder; in other runs this does
        // nothing.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes before the database it uses, and the directory that holds the file goes last.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
};

// Follows one dialog through two refusals to a successful dispatch: no quantity, then too much,
// then 2 pieces. The same dialog is kept throughout, so each step starts from the state the
// previous one left.
TEST_F(DnDialogsShell, CreateFromTheDeliveryNoteTab) {
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    click("dn-open-create-from-so");
    auto* dialog = top<CreateDnDialog>("dn-create-dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->offered().size(), 2u);
    // The picker lists the newest order first; SO-0001 is the second.
    click("dn-so-pick1");
    // The selection is a position in the offered list, not an order id.
    ASSERT_TRUE(wait_until([&] { return dialog->state.selected_so == 1; }));
    // SO-0001: 4 ordered, 1 waiting on the pending note does not change the
    // offered rows; its own reservation of 2 plus 10 free gives 12.
    ASSERT_EQ(dialog->qty_inputs.size(), 1u);
    // The smaller of the 4 still to deliver and the 12 available.
    EXPECT_EQ(dialog->qty_inputs[0]->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->receiver_input->text(), QStringLiteral("Công ty Ánh Dương"));
    EXPECT_TRUE(dialog->search_input->isVisible());
    // The rows are numbered after filtering. One order matches, so it becomes row 0 and no row 1
    // is left on screen.
    QTest::keyClicks(dialog->search_input, QStringLiteral("so-0001"));
    EXPECT_TRUE(wait_until([&] { return dialog->findChild<QWidget*>("dn-so-pick1") == nullptr ||
                                        !dialog->findChild<QWidget*>("dn-so-pick1")->isVisible(); }));
    dialog->search_input->clear();
    // The chips come from the customer record, so the first is its main contact with the phone,
    // while the field started with the customer name of the order.
    click("dn-recv-chip0");
    EXPECT_EQ(dialog->receiver_input->text(), QStringLiteral("Anh Minh (0901)"));
    click("dn-zero-all");
    EXPECT_EQ(dialog->qty_inputs[0]->text(), QStringLiteral("0"));
    click("dn-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog->state.error_text.has_value(); }));
    EXPECT_EQ(dialog->state.error_text.value_or(""), "Vui lòng nhập SL xuất giao > 0 cho ít nhất 1 dòng hàng.");
    // The error drawn above the lines in the scrolling body is in view.
    EXPECT_TRUE(wait_until([&] {
        auto* error = dialog->findChild<QWidget*>(QStringLiteral("dn-create-error"));
        auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        if (!error || !error->isVisible() || !body) return false;
        // The error's corner is mapped into viewport coordinates first; being visible is not
        // enough, as a widget scrolled out of sight still counts as visible in Qt.
        return body->viewport()->rect().contains(QRect(error->mapTo(body->viewport(), QPoint(0, 0)), error->size()));
    }));
    // More than remains to deliver: the quantity takes the focus, selected,
    // and stays where it was while the refusal shows.
    dialog->qty_inputs[0]->setText(QStringLiteral("9"));
    // Lets the layout settle, so that the positions noted next are the final ones before the
    // click.
    QTest::qWait(20);
    const int field_at = dialog->qty_inputs[0]->mapTo(dialog, QPoint(0, 0)).y();
    const QRect dialog_at = dialog->geometry();
    click("dn-dlg-confirm");
    ASSERT_TRUE(wait_until([&] {
        return dialog->state.error_text.value_or("").find("vượt SL còn phải giao") != std::string::npos;
    })) << dialog->state.error_text.value_or("");
    // The focus is moved through the event loop and may arrive after the error text is set.
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == dialog->qty_inputs[0]; }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // With the old quantity selected, the next key typed replaces it.
    EXPECT_EQ(dialog->qty_inputs[0]->selectedText(), QStringLiteral("9"));
    EXPECT_EQ(dialog->qty_inputs[0]->mapTo(dialog, QPoint(0, 0)).y(), field_at) << "the line moved";
    EXPECT_EQ(dialog->geometry(), dialog_at) << "the dialog moved or changed size";
    click("dn-fill-avail-all");
    EXPECT_EQ(dialog->qty_inputs[0]->text(), QStringLiteral("4"));
    dialog->qty_inputs[0]->setText(QStringLiteral("2"));
    shot(dialog, "dn-create-dialog.png");
    // The dialog may be deleted when it closes. The guarded pointer turns null then, while the
    // plain one must not be used after this click.
    QPointer<CreateDnDialog> guard(dialog);
    click("dn-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(text("SELECT COUNT(*) FROM delivery_notes WHERE status = 'delivered'"), "1");
    // Sending 2 takes the delivered quantity from 0 to 2 and the stock from 12 to 10. The waiting
    // note is left alone, so one note counts as delivered.
    EXPECT_EQ(text("SELECT delivered_qty FROM sales_order_items WHERE id = 1"), "2.0");
    EXPECT_EQ(text("SELECT stock_qty FROM catalog_items WHERE id = 1"), "10.0");
    EXPECT_EQ(text("SELECT receiver_name FROM delivery_notes WHERE status = 'delivered'"), "Anh Minh (0901)");
    // The list is reloaded after the write; it now holds the seeded note and the new one.
    ASSERT_TRUE(wait_until([&] { return view->delivery_notes.size() == 2; }));
    // The counter already stands at the number of the next toast, so the one just shown is one
    // lower.
    EXPECT_NE(find_button(QString::fromLatin1("toast-next-step-%1").arg(next_step_toast_number() - 1)), nullptr);
}

// A note asked for one order never opens over another: an order with
// nothing left to send, a cancelled one or one gone says so and opens nothing.
TEST_F(DnDialogsShell, AnOrderAskedForThatWaitsForNothingOpensNoOtherOrder) {
    // SO-0003 has its single piece delivered, and SO-0004 still has one open but is cancelled. The
    // rows go in before the window opens, so its first load sees them.
    exec("INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
         "deposit_required, deposit_paid) VALUES (3, 'SO-0003', 1, 'Công ty Ánh Dương', 'confirmed', 250000, 275000, "
         "0, 0), (4, 'SO-0004', 1, 'Công ty Ánh Dương', 'cancelled', 250000, 275000, 0, 0);"
         "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, delivered_qty, "
         "unit_price, net_unit_price, vat_percent, line_total) VALUES "
         "(3, 3, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 1, 1, 250000, 250000, 10, 250000),"
         "(4, 4, 1, 'VAN-01', 'Van bướm DN50', 'Cái', 1, 0, 250000, 250000, 10, 250000);");
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    struct Case {
        std::int64_t so_id;
        const char* notice;  // empty: the dialog opens over that order
        const char* title_code;
    };
    // The fully delivered order has its own message. The cancelled one and id 99, which does not
    // exist, share the general one. The last row shows that the call does open for an order with
    // goods left.
    const Case cases[] = {
        {3, "Đơn hàng đã được xuất giao đủ toàn bộ dòng hàng.", ""},
        {4, "Hiện không có Đơn hàng (SO) nào còn hàng chờ xuất kho.", ""},
        {99, "Hiện không có Đơn hàng (SO) nào còn hàng chờ xuất kho.", ""},
        {1, "", "SO-0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.so_id);
        // Toasts of the previous case are closed first. Cases 4 and 99 expect the same text, so a
        // leftover toast could make the second one pass wrongly.
        for (ToastWidget* t : ToastHost::for_window(window.get())->toasts()) t->close_toast();
        QTest::qWait(10);
        CreateDnDialog* dialog = inventory::open_create_delivery_note_dialog(*view, c.so_id);
        if (*c.notice) {
            // The title is read only when the check fails, and then the dialog is not null; the
            // streamed part is not evaluated otherwise.
            EXPECT_EQ(dialog, nullptr) << "opened over " << dialog->windowTitle().toStdString();
            QStringList shown;
            for (ToastWidget* t : ToastHost::for_window(window.get())->toasts()) shown << t->message();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.notice))) << shown.join(u'|').toStdString();
            continue;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->windowTitle().endsWith(QString::fromLatin1(c.title_code)))
            << dialog->windowTitle().toStdString();
        // The dialog is closed so that it does not stay open over the window when the test ends.
        dialog->close();
    }
}

// In soft mode a missing deposit does not lock the confirm button. The first click is refused with
// a warning, and the order goes out once the switch is on.
TEST_F(DnDialogsShell, SoftGateWarnsThenTheSwitchLetsItThrough) {
    // Written with blanks and mixed case on purpose, as the mode must be recognised in that form.
    // With a tolerance of 0, the missing 400.000 cannot be overlooked.
    exec("UPDATE company_settings SET credit_control_mode = ' Soft ', bank_fee_tolerance_vnd = 0 WHERE id = 1");
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    click("dn-open-create-from-so");
    auto* dialog = top<CreateDnDialog>("dn-create-dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->soft_mode());
    // Row 0 is SO-0002, the newer order and the one whose deposit is short.
    click("dn-so-pick0");
    ASSERT_TRUE(wait_until([&] { return dialog->state.selected_so == 0; }));
    EXPECT_NE(find_button(QStringLiteral("dn-soft-bypass-toggle")), nullptr);
    // Strict would disable the confirm; soft keeps it and asks for the switch first.
    EXPECT_TRUE(dialog->confirm_button()->isEnabled());
    click("dn-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog->state.error_text.has_value(); }));
    EXPECT_EQ(*dialog->state.error_text,
              "Đơn hàng SO-0002 chưa đủ tiền cọc (100.000/500.000 đ). Bật công tắc \"Xác nhận vẫn xuất kho (Mềm)\" "
              "bên dưới để tiếp tục.");
    EXPECT_TRUE(dialog->isVisible());
    // The one note is the seeded one, so the refused click wrote nothing.
    EXPECT_EQ(text("SELECT COUNT(*) FROM delivery_notes"), "1");
    click("dn-soft-bypass-toggle");
    ASSERT_TRUE(wait_until([&] { return dialog->state.soft_bypass; }));
    // Another order and back: the confirmation does not carry over.
    click("dn-so-pick1");
    ASSERT_TRUE(wait_until([&] { return dialog->state.selected_so == 1; }));
    EXPECT_FALSE(dialog->state.soft_bypass);
    EXPECT_FALSE(dialog->state.soft_warning);
    EXPECT_FALSE(dialog->state.error_text);
    click("dn-so-pick0");
    ASSERT_TRUE(wait_until([&] { return dialog->state.selected_so == 0; }));
    // The switch was reset by the change of order and has to be turned on again before the
    // dispatch.
    click("dn-soft-bypass-toggle");
    ASSERT_TRUE(wait_until([&] { return dialog->state.soft_bypass; }));
    EXPECT_EQ(dialog->confirm_button()->text(), QString::fromUtf8("Xác nhận Xuất kho (Cảnh báo mềm)"));
    shot(dialog, "dn-create-dialog-soft.png");
    QPointer<CreateDnDialog> guard(dialog);
    click("dn-dlg-confirm");
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    // The override leaves its mark in the note's text, so that the record shows the deposit was
    // short.
    EXPECT_NE(text("SELECT note FROM delivery_notes WHERE so_id = 2").find("[Cảnh báo mềm - Cọc]"), std::string::npos);
}

// Dispatches the seeded note from the list. Its 1 piece takes the stock from 12 to 11 and the
// delivered quantity from 0 to 1.
TEST_F(DnDialogsShell, ConfirmAWaitingNoteFromItsRow) {
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    // The button exists only after the rows have been drawn, which can be later than the change of
    // tab.
    ASSERT_TRUE(wait_until([&] { return view->findChild<QPushButton*>("dn-row-confirm") != nullptr; }));
    click("dn-row-confirm");
    ASSERT_TRUE(wait_until([&] { return text("SELECT status FROM delivery_notes WHERE id = 50") == "delivered"; }));
    EXPECT_EQ(text("SELECT stock_qty FROM catalog_items WHERE id = 1"), "11.0");
    EXPECT_EQ(text("SELECT delivered_qty FROM sales_order_items WHERE id = 1"), "1.0");
    // The database changes before the view has finished, so the end of the work and the reloaded
    // list are waited for separately.
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    // The detail of the note now reads delivered, without a confirm button.
    ASSERT_TRUE(wait_until([&] {
        return !view->delivery_notes.empty() && view->delivery_notes.front().note.status == "delivered" &&
               view->findChild<QPushButton*>("dn-row-view") != nullptr;
    }));
    click("dn-row-view");
    auto* detail = top<QDialog>("dn-detail-dialog");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->findChild<QPushButton*>("dn-det-confirm"), nullptr);
    detail->close();
}

// Checks the refusals at both levels: the view's entry point, which returns when work is running
// or the role lacks the right, and the dispatch function itself.
TEST_F(DnDialogsShell, DispatchRefusedWithoutTheRightOrWhileBusy) {
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    // The id and the code are enough here, since none of these calls should get as far as sending
    // goods.
    b2b::DeliveryNoteBundle note;
    note.note.id = 50;
    note.note.dn_code = "DN-PEND";
    view->set_busy(true);
    confirm_delivery_note_dispatch(*view, note, false);
    // Gives a dispatch started by mistake the time to reach the database before the status is
    // read.
    QTest::qWait(100);
    EXPECT_EQ(text("SELECT status FROM delivery_notes WHERE id = 50"), "pending_dispatch");
    view->set_busy(false);
    view->role = UserRole::Sales;
    confirm_delivery_note_dispatch(*view, note, false);
    // The view would be busy if work had been started, so this shows that the call returned at
    // once.
    EXPECT_FALSE(view->busy);
    view->role = UserRole::Admin;
    // A role without the right is refused by the body as well, before any write.
    auto r = dispatch_delivery_note(view->database(), UserRole::Accountant, {50, false});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, b2b::kActionNotAllowedMessage);
}

// Answers the save prompt with a fixed path.
class FixedChooser : public FileChooser {
public:
    // Returned unchanged to the caller; left empty, it stands for a prompt closed without a
    // choice.
    std::optional<std::filesystem::path> answer;
    // The latest save request, kept so that a test can check the proposed name and the title.
    FileDialogRequest last;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        last = r;
        return answer;
    }
    // The other two prompts give no path, so code that asks for one gets the same answer as after
    // a cancel.
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

TEST_F(DnDialogsShell, TheRowMenuWritesThePriceFreeWorkbook) {
    auto chooser = std::make_shared<FixedChooser>();
    chooser->answer = dir.root() / "giao-hang";  // no extension: the workbook's is added
    // The chooser is shared by the whole process, so it is replaced before the menu is used and
    // put back at the end. The test keeps its own pointer to read the last request.
    set_file_chooser(chooser);
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    QToolButton* more = nullptr;
    // The condition also stores the button it finds, so the pointer is ready when the wait ends.
    ASSERT_TRUE(wait_until([&] { return (more = view->findChild<QToolButton*>("dn-row-more")) != nullptr; }));
    QAction* excel = nullptr;
    // The entry is found by its caption, and the assertion after the loop fails when the menu does
    // not offer it.
    for (QAction* a : more->menu()->actions())
        if (a->text() == QString::fromUtf8("Xuất Picking (Excel)")) excel = a;
    ASSERT_NE(excel, nullptr);
    excel->trigger();
    const std::filesystem::path written = dir.root() / "giao-hang.xlsx";
    // The file can appear before it is complete, so the view must be idle as well. Writing a
    // workbook gets a longer limit than the usual five seconds.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(written) && !view->busy; }, 15000));
    // The proposed name comes from the code of the note, while the file is written to the path the
    // chooser answered.
    EXPECT_EQ(chooser->last.suggested_name, QStringLiteral("DN-PEND.xlsx"));
    EXPECT_EQ(chooser->last.title, QString::fromUtf8("Xuất Excel Phiếu xuất kho / Biên bản bàn giao (Không giá)"));
    EXPECT_GT(std::filesystem::file_size(written), 0u);
    set_file_chooser(nullptr);
}

TEST_F(DnDialogsShell, HeadersPerTabAndTheCancelDialogFromTheRowMenu) {
    InventoryView* view = open_dn_tab();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(find_button(QStringLiteral("dn-header-open-einv-hub")), nullptr);
    // The caption counts the orders that still have goods to send, here both seeded ones.
    ASSERT_NE(find_button(QStringLiteral("dn-open-create-from-so")), nullptr);
    EXPECT_EQ(find_button(QStringLiteral("dn-open-create-from-so"))->text(),
              QString::fromUtf8("Lập Phiếu xuất từ SO (2 đơn chờ)"));
    // Gives the page time to settle before its picture is taken.
    QTest::qWait(400);
    shot(window.get(), "inventory-header-dn.png");
    // These tabs are opened and photographed; the check here is that their navigation buttons can
    // be found and clicked.
    for (const auto& [nav, name] : std::vector<std::pair<const char*, const char*>>{
             {"nav-inv-stock", "inventory-header-stock.png"},
             {"nav-inv-ledger", "inventory-header-ledger.png"},
             {"nav-inv-rma", "inventory-header-rma.png"}}) {
        click(nav);
        QTest::qWait(400);
        shot(window.get(), name);
    }
    // The row menu belongs to the delivery note list, so that tab has to be active again.
    click("nav-inv-dn");
    ASSERT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::DeliveryNotes; }));

    // The waiting note's menu opens the cancel dialog; a blank reason is refused.
    QToolButton* more = nullptr;
    ASSERT_TRUE(wait_until([&] { return (more = view->findChild<QToolButton*>("dn-row-more")) != nullptr; }));
    QAction* cancel = nullptr;
    for (QAction* a : more->menu()->actions())
        if (a->text() == QString::fromUtf8("Hủy Phiếu xuất (Đảo kho)")) cancel = a;
    ASSERT_NE(cancel, nullptr);
    cancel->trigger();
    auto* dialog = top<CancelDnDialog>("dn-cancel-dialog");
    ASSERT_NE(dialog, nullptr);
    // The note has not been dispatched, so the dialog takes its form for a waiting note, with its
    // own title and its own message for a blank reason.
    EXPECT_TRUE(dialog->pending());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Hủy phiếu chờ xuất kho — DN-PEND"));
    // No reason has been typed, so the dialog stays open and shows the error instead of
    // cancelling.
    click("dn-cancel-yes");
    ASSERT_TRUE(wait_until([&] { return dialog->state.error.has_value(); }));
    EXPECT_EQ(*dialog->state.error, "Vui lòng nhập lý do hủy phiếu chờ xuất kho.");
    shot(dialog, "dn-cancel-dialog-shell.png");
    QPointer<CancelDnDialog> guard(dialog);
    // Leaving by "no" closes the dialog, and the note is still waiting afterwards.
    click("dn-cancel-no");
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(text("SELECT status FROM delivery_notes WHERE id = 50"), "pending_dispatch");
}

}  // namespace
}  // namespace zarem::ui::inventory
