// The return-ticket table and detail: rights, cells, the row menu and main
// button as one matrix, the named tones, the detail's strip, facts, lines
// and buttons, and the rows and detail driven offscreen through a recording
// fake of the dialogs.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_dialogs.h"
#include "ui/inventory/rma_table.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::inventory {
namespace {

// A complete ticket with a customer, an order, a note and a quantity of 2, but no supplier. Tests
// blank or replace single fields to reach one case at a time. The code follows the id: 1 gives
// RMA-1.
RmaTicket ticket(std::int64_t id, const char* type, const char* status = "received") {
    RmaTicket t;
    t.id = id;
    t.rma_code = "RMA-" + std::to_string(id);
    t.ticket_type = type;
    t.status = status;
    t.customer_name = "Công ty Ánh Dương";
    t.so_code = "SO-7";
    t.so_id = 7;
    t.dn_code = "DN-9";
    t.dn_id = 9;
    t.item_name = "Máy bơm";
    t.sku = "BOM-02";
    t.qty = 2;
    return t;
}

// Names are neither trimmed nor case-folded: "Green" and " blue" fall back to Neutral, just like
// an unknown name.
TEST(RmaTable, ToneByNameIsExact) {
    struct Case {
        const char* name;
        BadgeTone tone;
    };
    for (const Case& c : std::vector<Case>{{"green", BadgeTone::Success}, {"amber", BadgeTone::Warning},
                                           {"blue", BadgeTone::Info}, {"red", BadgeTone::Danger},
                                           {"accent", BadgeTone::Accent}, {"Green", BadgeTone::Neutral},
                                           {" blue", BadgeTone::Neutral}, {"neutral", BadgeTone::Neutral}})
        EXPECT_EQ(tone_by_name(c.name), c.tone) << c.name;
    // The widget is made without a parent, so the caller owns it and the test has to delete it.
    QWidget* b = tone_color_by_name(QStringLiteral("AR -5 đ"), "green");
    ASSERT_NE(b, nullptr);
    delete b;
}

TEST(RmaTable, CellsPerRole) {
    RmaTicket t = ticket(1, "rtv");
    t.customer_name = " ";
    t.supplier_name = " NCC Minh Phát ";
    t.so_code = "";
    // The flag says whether supplier names may be shown. With a blank customer the supplier stands
    // in as partner, trimmed and prefixed. The order code is empty, so the note code follows it.
    EXPECT_EQ(rma_partner_cell_text(t, true), "NCC: NCC Minh Phát · DN-9");
    // With suppliers hidden the name is left out entirely, and the note code remains as the whole
    // text.
    EXPECT_EQ(rma_partner_cell_text(t, false), "DN-9");
    // A code of blanks counts as missing. When no part is left, the cell shows a dash instead of
    // staying empty.
    t.dn_code = "  ";
    EXPECT_EQ(rma_partner_cell_text(t, false), "—");
    t.supplier_name.clear();
    EXPECT_EQ(rma_partner_cell_text(t, true), "—");
    // This ticket has both an order and a note code, and the order code is the one shown.
    EXPECT_EQ(rma_partner_cell_text(ticket(2, "hot_swap"), false), "Công ty Ánh Dương · SO-7");
    EXPECT_EQ(rma_item_cell_text(ticket(2, "hot_swap")), "[BOM-02] Máy bơm (SL: 2)");
    // A blank SKU drops the brackets too, and a fractional quantity is written with a decimal
    // comma: 1.5 becomes 1,5.
    RmaTicket no_sku = ticket(3, "hot_swap");
    no_sku.sku = " ";
    no_sku.qty = 1.5;
    EXPECT_EQ(rma_item_cell_text(no_sku), "Máy bơm (SL: 1,5)");
    struct Badge {
        const char* type;
        const char* text;
        BadgeTone tone;
    };
    // Badge types are matched exactly: "RTV" in capitals gets the fallback text and the neutral
    // tone, although the rights further down accept " RTV " for processing.
    for (const Badge& b : std::vector<Badge>{{"sales_return_good", "Trả hàng tốt", BadgeTone::Success},
                                             {"sales_return_defective", "Trả hàng lỗi", BadgeTone::Danger},
                                             {"warranty_repair", "Bảo hành 0đ", BadgeTone::Info},
                                             {"hot_swap", "Đổi nóng 0đ", BadgeTone::Info},
                                             {"rtv", "Trả NCC (RTV)", BadgeTone::Accent},
                                             {"RTV", "Khác", BadgeTone::Neutral}}) {
        EXPECT_EQ(rma_type_badge(b.type).text, b.text) << b.type;
        EXPECT_EQ(rma_type_badge(b.type).tone, b.tone) << b.type;
    }

    // The plain texts of the cells, none out of range.
    RmaTableDelegate table;
    // The model is read directly, without a view. Its cell texts aren't the badge texts: the type
    // cell gives the long "Đổi nóng bảo hành (0đ)", while the badge says "Đổi nóng 0đ".
    RmaTicket swap = ticket(4, "hot_swap", "resolved");
    table.set_rows({swap}, UserRole::Admin, false);
    EXPECT_EQ(table.cell_text(0, 0).value_or("?"), "RMA-4");
    EXPECT_EQ(table.cell_text(0, 1).value_or("?"), "Đổi nóng bảo hành (0đ)");
    EXPECT_EQ(table.cell_text(0, 2).value_or("?"), "Công ty Ánh Dương");
    EXPECT_EQ(table.cell_text(0, 3).value_or("?"), "Máy bơm");
    EXPECT_EQ(table.cell_text(0, 4).value_or("?"), "");
    EXPECT_EQ(table.cell_text(0, 5).value_or("?"), "Đã đổi / Chờ gửi hãng");  // resolved but still held
    // There is one row and seven columns, so row 1 and column 7 are the first positions outside.
    // Both give no value instead of an empty text.
    EXPECT_FALSE(table.cell_text(1, 0));
    EXPECT_FALSE(table.cell_text(0, 7));
    // The order of the keys matters as much as the widths, because cells are addressed by
    // position: partner has to stay at 2 and status at 5 for the checks above to hold.
    const std::vector<std::pair<const char*, int>> widths = {{"rma_code", 100}, {"ticket_type", 106}, {"partner", 146},
                                                             {"item", 140},     {"accounting", 140},  {"status", 146},
                                                             {"actions", 126}};
    // Asserted first, since the loop below indexes the columns by the length of the expected list.
    ASSERT_EQ(table.columns().size(), widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        EXPECT_EQ(table.columns()[i].key, widths[i].first);
        EXPECT_EQ(table.columns()[i].width, widths[i].second) << widths[i].first;
    }
    EXPECT_TRUE(table.data(table.index(0, 0), Qt::FontRole).value<QFont>().bold());
}

// Expected menus are put together from four blocks in a fixed order: detail, customer copy, vendor
// copy, links. The detail entry appears exactly in the cases where the row may be processed. In
// the others the row's main button already opens the detail.
TEST(RmaTable, RowMenuAndMainButtonMatrix) {
    const std::vector<std::string> customer = {"In Phiếu RMA — Giao Khách (PDF)", "Phiếu RMA — Giao Khách (Excel)"};
    const std::vector<std::string> vendor = {"In Phiếu RMA — Gửi Hãng/NCC (PDF)", "Phiếu RMA — Gửi Hãng/NCC (Excel)"};
    // Joins the blocks in the order given. The menus are compared as whole lists, so a moved entry
    // fails just as a missing one does.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<std::string> detail = {"Xem chi tiết RMA"};
    const std::vector<std::string> links = {"Mở Đơn hàng SO", "Mở Phiếu xuất DN"};
    struct Case {
        UserRole role;
        const char* type;
        const char* status;
        bool process;
        std::vector<std::string> menu;
    };
    // The Accountant processes commercial returns and RTV but not warranty tickets, and Sales gets
    // the customer copy alone. " RTV " still counts for the Accountant's right to process, yet it
    // keeps the customer copies that the exact "rtv" rows go without. " Cancelled " is recognised
    // despite its spaces and capital.
    const std::vector<Case> cases = {
        {UserRole::Admin, "warranty_repair", "received", true, join({detail, customer, vendor, links})},
        {UserRole::Purchasing, "rtv", "received", true, join({detail, vendor, links})},
        {UserRole::Accountant, "sales_return_good", "inspecting", true, join({detail, customer, vendor, links})},
        {UserRole::Accountant, " RTV ", "received", true, join({detail, customer, vendor, links})},
        {UserRole::Accountant, "warranty_repair", "received", false, join({customer, vendor, links})},
        {UserRole::Sales, "warranty_repair", "received", false, join({customer, links})},
        {UserRole::Sales, "sales_return_good", "received", false, join({customer, links})},
        {UserRole::Manager, "hot_swap", "closed", false, join({customer, vendor, links})},
        {UserRole::Admin, "rtv", " Cancelled ", false, join({vendor, links})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(user_role_code(c.role)) + " " + c.type + " " + c.status);
        const RmaTicket t = ticket(1, c.type, c.status);
        // Rights depend on role and type. The status comes in afterwards, when the ticket itself
        // is checked, so a closed ticket keeps its exports and loses the processing.
        const RmaRowRights r = rma_row_rights(c.role, c.type);
        EXPECT_EQ(rma_row_may_process(t, r), c.process);
        std::vector<std::string> labels;
        for (const auto& e : rma_row_menu(t, r)) labels.push_back(e.label);
        EXPECT_EQ(labels, c.menu);
    }
    // Sales is never offered an RTV export, whatever the case of the type.
    EXPECT_FALSE(rma_row_rights(UserRole::Sales, " rtv").export_voucher);
    EXPECT_FALSE(rma_row_rights(UserRole::Sales, "rtv").see_suppliers);
    // No order or note code: no links.
    RmaTicket bare = ticket(2, "hot_swap");
    // Only the codes are blanked and the ids stay 7 and 9, so this pins that the links depend on
    // the codes.
    bare.so_code = " ";
    bare.dn_code.clear();
    for (const auto& e : rma_row_menu(bare, rma_row_rights(UserRole::Admin, bare.ticket_type)))
        EXPECT_TRUE(e.entry != RmaRowEntry::OpenOrder && e.entry != RmaRowEntry::OpenNote);
}

TEST(RmaTable, DetailStripFactsLinesAndButtons) {
    struct Strip {
        const char* status;
        std::array<std::uint8_t, 5> states;
        const char* last;
    };
    // For an open ticket a single 1 marks the current step, with 0 before it and 2 after it. It
    // sits at index 1 for received, 2 for inspecting or sent_vendor and 3 for resolved, whatever
    // the capitals. A closed ticket is 0 throughout, and an unknown status has no current step.
    // Cancelling uses values of its own and renames the last step.
    for (const Strip& s : std::vector<Strip>{{"received", {0, 1, 2, 2, 2}, "Đóng phiếu"},
                                             {"inspecting", {0, 0, 1, 2, 2}, "Đóng phiếu"},
                                             {"sent_vendor", {0, 0, 1, 2, 2}, "Đóng phiếu"},
                                             {"Resolved", {0, 0, 0, 1, 2}, "Đóng phiếu"},
                                             {"closed", {0, 0, 0, 0, 0}, "Đóng phiếu"},
                                             {"cancelled", {0, 3, 4, 4, 3}, "Đã hủy"},
                                             {"whatever", {0, 0, 2, 2, 2}, "Đóng phiếu"}}) {
        const RmaDetailStrip got = rma_detail_strip(s.status);
        EXPECT_EQ(got.states, s.states) << s.status;
        EXPECT_EQ(got.last_label, s.last) << s.status;
    }

    // Fills every fact that a supplier or vendor can add, so the two lists below differ by the
    // role alone.
    RmaTicket t = ticket(1, "rtv", "sent_vendor");
    t.serial_no = "SN-1";
    t.supplier_name = "NCC Minh Phát";
    t.vendor_sent_date = "2025-03-04";
    t.vendor_tracking_note = "VD-555";
    t.vendor_ap_credit_amount = 1500000;
    t.note = "Hàng về kho";
    // The vendor's name is passed in separately and may differ from the ticket's supplier, so both
    // lines appear. The stored date 2025-03-04 is shown day first, as 04/03/2025.
    const std::vector<std::string> admin = {"[BOM-02] Máy bơm · SL: 2",
                                            "Khách hàng: Công ty Ánh Dương",
                                            "Serial nhận: SN-1",
                                            "Liên kết RTV NCC: NCC Minh Phát",
                                            "Gửi hãng / NCC: Hãng A (04/03/2025) · VD-555",
                                            "Hãng đối trừ công nợ AP: 1.500.000 đ",
                                            "Ghi chú: Hàng về kho"};
    EXPECT_EQ(rma_detail_fact_lines(t, std::string("Hãng A"), UserRole::Admin), admin);
    // Sales loses the three lines about supplier, vendor and payable credit, which takes the list
    // from 7 to 4. The others keep their order.
    const std::vector<std::string> sales = {"[BOM-02] Máy bơm · SL: 2", "Khách hàng: Công ty Ánh Dương",
                                            "Serial nhận: SN-1", "Ghi chú: Hàng về kho"};
    EXPECT_EQ(rma_detail_fact_lines(t, std::string("Hãng A"), UserRole::Sales), sales);

    struct Amount {
        double qty;
        std::int64_t price;
        std::int64_t amount;
    };
    // Halves round away from zero: 1.5 × 3 = 4.5 gives 5, 2.5 gives 3 and -2.5 gives -3. Rounding
    // halves to even would give 4, 2 and -2 and fail here.
    for (const Amount& a : std::vector<Amount>{{1.5, 3, 5}, {2.5, 1, 3}, {0.5, 1, 1}, {-2.5, 1, -3}, {3, 100000, 300000}})
        EXPECT_EQ(rma_line_amount(a.qty, a.price), a.amount) << a.qty << " " << a.price;
    RmaTicketItem line;
    line.qty = 2;
    line.unit_refund_price = 1250000;
    // The unit hasn't been set on this line, so it reads "Cái". The price shown is per unit and
    // isn't multiplied by the 2.
    EXPECT_EQ(rma_detail_line_text(line), "SL: 2 Cái · Đơn giá hoàn: 1.250.000 đ");
    line.unit = "Bộ";
    EXPECT_EQ(rma_detail_line_text(line), "SL: 2 Bộ · Đơn giá hoàn: 1.250.000 đ");

    struct Buttons {
        UserRole role;
        const char* type;
        const char* status;
        RmaDetailButtons want;
    };
    // The first flag follows the rule for processing a row: the Accountant has it for returns and
    // RTV but not for warranty, and closed or cancelled tickets lose it. The second drops out for
    // an RTV and the third for Sales, as the customer and vendor copies do in the row menu.
    for (const Buttons& b : std::vector<Buttons>{
             {UserRole::Admin, "warranty_repair", "received", {true, true, true, true, true}},
             {UserRole::Accountant, "warranty_repair", "received", {false, true, true, true, true}},
             {UserRole::Accountant, "sales_return_defective", "received", {true, true, true, true, true}},
             {UserRole::Accountant, "rtv", "received", {true, false, true, true, true}},
             {UserRole::Sales, "sales_return_good", "received", {false, true, false, true, true}},
             {UserRole::Manager, "hot_swap", "closed", {false, true, true, true, true}},
             {UserRole::Purchasing, "hot_swap", "cancelled", {false, true, true, true, true}}}) {
        EXPECT_EQ(rma_detail_buttons(ticket(1, b.type, b.status), b.role), b.want)
            << user_role_code(b.role) << " " << b.type << " " << b.status;
    }
    // As in the row menu, an empty code and a blank one both remove their button although the ids
    // are still set.
    RmaTicket bare = ticket(2, "hot_swap");
    bare.so_code.clear();
    bare.dn_code = " ";
    const RmaDetailButtons none = rma_detail_buttons(bare, UserRole::Admin);
    EXPECT_FALSE(none.open_order);
    EXPECT_FALSE(none.open_note);
}

// Keeps the event loop running until the condition holds or the time is up. Sleeping alone would
// not do, because loads and renders are finished by events on this thread. The condition is called
// many times, so it must have no side effects, and it is asked once more at the end so that a
// change in the last round still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Gives other threads a moment between rounds instead of spinning.
        QThread::msleep(1);
    }
    return done();
}

// Stands in for the real dialogs: a request to open one is noted with the ticket's code and no
// window appears. The texts "detail" and "adv" tell the two entries apart, and the vector keeps
// the order of the clicks.
struct RecordingRmaDialogs : InventoryViewDialogs {
    std::vector<std::string> calls;
    void open_rma_detail_dialog(InventoryView&, const RmaTicket& t) override { calls.push_back("detail " + t.rma_code); }
    void open_rma_progress_dialog(InventoryView&, const RmaTicket& t) override { calls.push_back("adv " + t.rma_code); }
};

class RmaTableView : public ::testing::Test {
protected:
    // Builds the view on loaders that return the given tickets, then moves to the return tab and
    // waits until it is settled. Tests call it first, since view is null until then.
    void make(UserRole role, std::vector<RmaTicket> tickets) {
        InventoryLoaders l;
        // The tickets are captured by value, because the view may call the loader again for a
        // reload long after the argument is gone.
        l.full = [tickets](const db::SharedDatabase&, const InventoryLoadRequest&) -> Result<InventoryViewData> {
            InventoryViewData d;
            d.rma_tickets = tickets;
            return d;
        };
        // Stock and ledger come back empty, so what the tests see depends on the given tickets and
        // not on the database file.
        l.stock = [](const db::SharedDatabase&, StockPillFilter, std::string) -> Result<StockListData> {
            return StockListData{};
        };
        l.ledger = [](const db::SharedDatabase&, const InventoryLoaders::LedgerArgs&) -> Result<LedgerData> {
            return LedgerData{};
        };
        view = std::make_unique<InventoryView>(database, role, nullptr, l, &dialogs);
        view->resize(1280, 800);
        // Needs both conditions: the first load has arrived, and the render it caused is done.
        ASSERT_TRUE(wait_until([&] { return view->loaded_once && !view->render_pending(); }));
        view->switch_inventory_tab(3);
        // The tab's own reload lands before any row button is taken.
        QTest::qWait(100);
        // The reload may have asked for another render, so the flag is checked again after the
        // wait. A button looked up before that could be replaced by the new rows.
        ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    }
    // Finds a widget by its object name and type. The result is null when either doesn't match,
    // which the tests use to show that a button is absent.
    template <class T = QWidget>
    T* child(const QString& id) {
        return view->findChild<T*>(id);
    }
    // Reads the entries from the button's menu without opening it. A row without that button gives
    // an empty list.
    std::vector<QString> menu_of(int row) {
        std::vector<QString> out;
        if (auto* more = child<QToolButton>(QStringLiteral("rma-row-more-%1").arg(row)))
            for (QAction* a : more->menu()->actions()) out.push_back(a->text());
        return out;
    }

    // The order of these members matters on teardown, which runs backwards: the view goes first,
    // while the dialogs and the database it was given still exist, and the folder with the
    // database file goes last.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
    RecordingRmaDialogs dialogs;
    std::unique_ptr<InventoryView> view;
};

TEST_F(RmaTableView, RowsOfferTheirActionsAndLinks) {
    make(UserRole::Accountant, {ticket(1, "sales_return_good"), ticket(2, "warranty_repair")});
    ASSERT_EQ(view->rma_table->rowCount(), 2);
    // Commercial return: processed; warranty: only viewed.
    ASSERT_NE(child<QPushButton>(QStringLiteral("rma-row-adv-0")), nullptr);
    ASSERT_NE(child<QPushButton>(QStringLiteral("rma-row-view-1")), nullptr);
    EXPECT_EQ(child<QPushButton>(QStringLiteral("rma-row-adv-1")), nullptr);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("rma-row-adv-0")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("rma-row-view-1")), Qt::LeftButton);
    // The requests may arrive after the clicks return, so the test waits for both before it
    // compares their order.
    ASSERT_TRUE(wait_until([&] { return dialogs.calls.size() == 2; }));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"adv RMA-1", "detail RMA-2"}));
    // Row 1 can't be processed, so its menu starts with the customer copy instead of the detail
    // entry.
    EXPECT_EQ(menu_of(1).front(), QString::fromUtf8("In Phiếu RMA — Giao Khách (PDF)"));

    std::vector<app::ShellRoute> routes;
    QObject::connect(view.get(), &InventoryView::route_requested, [&](const app::ShellRoute& r) { routes.push_back(r); });
    auto* more = child<QToolButton>(QStringLiteral("rma-row-more-0"));
    // Triggers the entries in menu order, order first and note second, which fixes the positions
    // in routes checked below.
    for (QAction* a : more->menu()->actions())
        if (a->text() == QString::fromUtf8("Mở Đơn hàng SO") || a->text() == QString::fromUtf8("Mở Phiếu xuất DN"))
            a->trigger();
    ASSERT_TRUE(wait_until([&] { return routes.size() == 2; }));
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::SalesOrders);
    EXPECT_EQ(routes[0].search, "SO-7");
    EXPECT_EQ(routes[0].id, std::optional<std::int64_t>(7));
    EXPECT_EQ(routes[1].kind, app::ShellRoute::Kind::DeliveryNote);
    EXPECT_EQ(routes[1].search, "DN-9");
    EXPECT_EQ(routes[1].id, std::optional<std::int64_t>(9));
    // The note's route also carries the id of its order, 7, next to its own id, 9.
    EXPECT_EQ(routes[1].secondary_id, std::optional<std::int64_t>(7));
    // Saves a picture when the variable names a folder. The result isn't checked, so the test
    // passes or fails the same way without it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        view->grab().save(QString::fromUtf8(out) + QStringLiteral("/rma-tab-accountant.png"));
}

TEST_F(RmaTableView, SalesSeesNoSupplierNoVendorCopyNoRtv) {
    // The supplier is the one partner left on this ticket and both codes are gone, so hiding the
    // supplier leaves nothing to show.
    RmaTicket supplier_only = ticket(3, "warranty_repair");
    supplier_only.customer_name.clear();
    supplier_only.supplier_name = "NCC Minh Phát";
    supplier_only.so_code.clear();
    supplier_only.dn_code.clear();
    make(UserRole::Sales, {ticket(1, "rtv"), ticket(2, "hot_swap"), supplier_only});
    // Three tickets go in and the RTV is filtered out, so the ticket with just a supplier moves
    // from position 2 to row 1.
    ASSERT_EQ(view->rma_table->rowCount(), 2);  // no RTV row
    // Looks for the part of the label that the PDF and Excel vendor copies share.
    for (int r = 0; r < 2; ++r)
        for (const QString& label : menu_of(r)) EXPECT_FALSE(label.contains(QStringLiteral("Gửi Hãng"))) << label.toStdString();
    EXPECT_EQ(view->rma_table->data(view->rma_table->index(1, 2)).toString(), QString::fromUtf8("—"));
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        view->grab().save(QString::fromUtf8(out) + QStringLiteral("/rma-tab-sales.png"));
}

TEST_F(RmaTableView, TypeChipsAndClearButtonsResetThePage) {
    std::vector<RmaTicket> many;
    // Odd numbers become hot swaps and even ones returns: 23 and 22 of the 45.
    for (int i = 1; i <= 45; ++i) many.push_back(ticket(i, i % 2 ? "hot_swap" : "sales_return_good"));
    make(UserRole::Admin, many);
    // Pages count from 0, so at 20 rows this is the third and last page, with 5 tickets. The 23
    // warranty tickets fill just two pages, and keeping page 2 after the filter would show
    // nothing.
    view->set_rma_page(2, 20);
    ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("rma-flt-war")), Qt::LeftButton);
    // Waits for the filter and the render together, because the click changes the filter before
    // the rows are rebuilt.
    ASSERT_TRUE(wait_until([&] { return view->rma_type_filter == RmaTypeFilter::Warranty && !view->render_pending(); }));
    EXPECT_EQ(view->rma_pager.page, 0u);
    EXPECT_EQ(view->shown_rma_tickets.size(), 23u);
    // Adds a search on top of the type filter, so the clear button has two things to reset.
    view->rma_search_input->setText(QStringLiteral("RMA-1"));
    ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("rma-clear-filters")), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->rma_type_filter == RmaTypeFilter::All && !view->render_pending(); }));
    EXPECT_TRUE(view->rma_search_input->text().isEmpty());
    EXPECT_EQ(view->shown_rma_tickets.size(), 45u);
    // Matches no ticket, which brings up the empty state with a clear button of its own. That
    // button has to restore all 45 rows as well.
    view->rma_search_input->setText(QStringLiteral("khong co"));
    ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("rma-empty-clear-filters")), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->shown_rma_tickets.size() == 45u && !view->render_pending(); }));
    // The number in the button's name is the page index from 0, so this one leads to the second
    // page.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("inv-rma-page-1")), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->rma_pager.page == 1u; }));
}

TEST_F(RmaTableView, DetailShowsTheTicketAndItsLinksCloseIt) {
    // The view has no tickets at all: the dialog works from the ticket handed to it and uses the
    // view for routes and for opening the progress.
    make(UserRole::Admin, {});
    RmaTicket t = ticket(5, "sales_return_defective", "cancelled");
    t.created_at = "2025-03-04 09:30:00";
    t.closure_outcome = "scrap_writeoff";
    RmaTicketItem line;
    line.sku = "BOM-02";
    line.item_name = "Máy bơm";
    line.qty = 1.5;
    line.unit_refund_price = 3;
    line.condition = "defective";
    // Created on the heap and set to delete itself on close, so the test never deletes it and must
    // not touch d after a click that closes it.
    auto* d = new RmaDetailDialog(*view, t, {line}, std::nullopt, view.get());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chi tiết Phiếu RMA — RMA-5"));
    EXPECT_GE(d->minimumWidth(), 760);
    // 1.5 × 3 = 4.5 is rounded to 5 for the amount, while the detail line keeps the quantity and
    // unit price as they are.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("rma-det-line-amount"))->text(), QString::fromUtf8("5 đ"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("rma-det-line-detail"))->text(),
              QString::fromUtf8("SL: 1,5 Cái · Đơn giá hoàn: 3 đ"));
    EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("rma-det-adv")), nullptr);  // cancelled
    bool outcome = false;
    // Searches all labels by text, and so proves that the stored code scrap_writeoff is shown in
    // words.
    for (auto* l : d->findChildren<QLabel*>()) outcome |= l->text() == QString::fromUtf8("Kết quả: Thanh lý / Hủy");
    EXPECT_TRUE(outcome);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        d->grab().save(QString::fromUtf8(out) + QStringLiteral("/rma-detail-dialog.png"));
    std::vector<app::ShellRoute> routes;
    QObject::connect(view.get(), &InventoryView::route_requested, [&](const app::ShellRoute& r) { routes.push_back(r); });
    // Turns null once the dialog is destroyed, so the wait below can ask about it without using a
    // dead pointer.
    QPointer<RmaDetailDialog> guard(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("rma-det-dn")), Qt::LeftButton);
    // Accepts a hidden dialog as well as a deleted one, because deletion on close is deferred to
    // the event loop.
    ASSERT_TRUE(wait_until([&] { return routes.size() == 1 && (guard.isNull() || !guard->isVisible()); }));
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::DeliveryNote);
    // Lets the events run a little longer so that a second route from the same click would be
    // seen.
    QTest::qWait(20);
    EXPECT_EQ(routes.size(), 1u);

    // The progress button closes the detail and opens the progress through the entry.
    RmaTicket open = ticket(6, "warranty_repair", "received");
    d = new RmaDetailDialog(*view, open, {}, std::nullopt, view.get());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    // Points the guard at the new dialog. The old one may be gone already.
    guard = d;
    ASSERT_NE(d->findChild<QPushButton*>(QStringLiteral("rma-det-adv")), nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("rma-det-adv")), Qt::LeftButton);
    // Nothing has been recorded up to here, since following the note link opens no dialog, so the
    // first entry must come from this click.
    ASSERT_TRUE(wait_until([&] { return !dialogs.calls.empty(); }));
    EXPECT_EQ(dialogs.calls.back(), "adv RMA-6");
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

}  // namespace
}  // namespace zarem::ui::inventory
