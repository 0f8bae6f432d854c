// The module lists in the shell at the default 1280×820: row buttons show
// their whole text and code and money cells are never elided.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyle>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "cut_text_faults.h"
#include "program_theme.h"
#include "ui/common/column_sets.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/elided_label.h"
#include "support/run_sql.h"
#include "support/sidebar_pages.h"

namespace zarem::app {
namespace {

// A picture for a reviewer, taken once the section fade has ended: grab()
// of a widget under an opacity effect draws its empty areas as garbage,
// which the screen itself never shows.
bool save_picture(QWidget& window, const QString& path) {
    if (auto* fade = window.findChild<QPropertyAnimation*>(QStringLiteral("section-fade"))) {
        QElapsedTimer t;
        t.start();
        while (fade->state() != QAbstractAnimation::Stopped && t.elapsed() < 2000) QTest::qWait(10);
    }
    QTest::qWait(20);
    return window.grab().save(path);
}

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

class ListFitShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        {
            auto g = db::lock_database(database);
            ASSERT_TRUE(g);
            // Long codes and ten-digit sums: what a year of real work looks like.
            ASSERT_TRUE((*g)->exec(
                "INSERT INTO customers (name, company_name, tax_code, phone, credit_limit) VALUES "
                "  ('Nguyễn Văn An', 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', '0312345678-001', "
                "   '0909123456', 51589940000);"
                "INSERT INTO suppliers (name, company_name, tax_code, phone, payment_terms) VALUES "
                "  ('Trần Bình', 'Công ty CP Tự động hóa Đông Dương', '0109876543-002', '0912345678', "
                "   'Công nợ 30 ngày');"
                "INSERT INTO catalog_items (sku, name, category, sell_price, cost_price, floor_price, stock_qty) "
                "  VALUES ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'Biến tần', 51589940, "
                "          41589940, 45589940, 1234567);"
                "INSERT INTO quotes (quote_code, customer_id, status, issue_date, total_amount, sender_name) "
                "  VALUES ('BG-20270101-0001', 1, 'pending_approval', '2027-01-01', 51589940000, 'Lê Chi');"
                "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, total_amount) "
                "  VALUES ('SO-20270101-0001', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', "
                "          'confirmed', 51589940000);"
                "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, "
                "                             expected_date, total_amount) "
                "  VALUES ('PO-20270101-0001', 1, 'Công ty CP Tự động hóa Đông Dương', 'ordered', "
                "          '2027-01-01', '2027-01-15', 51589940000),"
                // A draft's row leads with "Xác nhận", the widest main button.
                "         ('PO-20270101-0002', 1, 'Công ty CP Tự động hóa Đông Dương', 'draft', "
                "          '2027-01-01', '2027-01-15', 51589940000);"
                // A receipt above what was delivered shows as an advance chip; a voided one as its badge.
                "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
                "                             payment_date, method, status, void_reason) VALUES "
                "  ('ar', 'so', 1, 'SO-20270101-0001', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 700000000, "
                "   '2027-01-02', 'bank_transfer', 'posted', ''),"
                "  ('ar', 'so', 1, 'SO-20270101-0001', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 700000000, "
                "   '2027-01-02', 'cash', 'voided', 'Ghi trùng');"
                "INSERT INTO customers (name, company_name) VALUES ('Trần Thị Hoa', 'Công ty CP Cơ điện Hoàng Gia');"
                "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, total_amount) "
                "  VALUES ('SO-20270102-0002', 2, 'Công ty CP Cơ điện Hoàng Gia', 'delivered', 124000000);"
                "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
                "                               net_unit_price, line_total) "
                "  VALUES (2, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 2, 62000000, 62000000, "
                "          124000000);"
                // Held for its deposit, with goods still to deliver: "Duyệt CN", "Xem" and the menu in one cell.
                "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, deposit_required, "
                "                          deposit_paid, deposit_status, total_amount) "
                "  VALUES ('SO-20270102-0003', 2, 'Công ty CP Cơ điện Hoàng Gia', 'confirmed', 37200000, 0, "
                "          'pending', 124000000);"
                "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
                "                               net_unit_price, line_total) "
                "  VALUES (3, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 0, 62000000, 62000000, "
                "          124000000);"
                "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
                "                            status, einvoice_no, einvoice_date) "
                "  VALUES ('DN-20270102-0001', 2, 'SO-20270102-0002', 2, 'Công ty CP Cơ điện Hoàng Gia', "
                "          '2027-01-02', 'delivered', '00012345', '2027-01-02');"
                "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, ordered_qty, delivered_qty, "
                "                                 actual_unit_cost) "
                "  VALUES (1, 1, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 2, 41589940);"
                "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, unit_cost, "
                "                                 reference_code, note, created_at) "
                "  VALUES ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'out', -2, 1234565, 41589940, "
                "          'DN-20270102-0001', 'Xuất giao SO-20270102-0002', '2027-01-02T08:00:00Z'),"
                // A receipt's badge beside the delivery's: "Nhập theo PO" once read "Nhập thec".
                "  ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'po_receipt', 10, 1234575, 41589940, "
                "   'PO-20270101-0001', 'Nhập PO-20270101-0001', '2027-01-03T08:00:00Z');"));
        }
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1280, 820);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Measured in the program's own look: its paddings widen every button and header.
    test::ProgramTheme theme;
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;

    void rows_whole_at_1280x820(bool widest);
    void seed_widest();
    void rows_whole_seeded(bool widest);
    void sidebar_pages_made(QStringList& pages, QWidget** sidebar_shell = nullptr);
    void on_every_page_at_both_sizes(const QStringList& pages, const char* pictures,
                                     const std::function<void(const QString&, QSize)>& judge,
                                     const std::function<void()>& first_frame = {});
};

// Clicks a sidebar entry as a user does, unfolding groups until it shows.
void go_to(QWidget& window, const char* id) {
    auto* nav = window.findChild<QAbstractButton*>(QString::fromLatin1(id));
    ASSERT_NE(nav, nullptr) << id;
    for (auto* g : window.findChildren<QAbstractButton*>())
        if (!nav->isVisible() && g->objectName().startsWith(QStringLiteral("nav-group-")) && g->isVisible())
            QTest::mouseClick(g, Qt::LeftButton);
    ASSERT_TRUE(nav->isVisible()) << id;
    QTest::mouseClick(nav, Qt::LeftButton);
}

int column_titled(const QTableView& table, const QString& title) {
    for (int c = 0; c < table.model()->columnCount(); ++c)
        // A header the fitter put on two lines is still the column's title.
        if (table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().replace(QLatin1Char('\n'), QLatin1Char(' ')) ==
            title)
            return c;
    return -1;
}

void ListFitShellTest::rows_whole_at_1280x820(bool widest) {
    if (widest) seed_widest();
    if (HasFatalFailure()) return;
    rows_whole_seeded(widest);
}

void ListFitShellTest::seed_widest() {
    {
        // A year at its widest: a customer and a supplier of long names,
        // sums up to a trillion, and a PO received in three lots (its
        // progress reads "1.234.567/2.000.000 (3 đợt)").
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (name, company_name) VALUES ('Phạm Quốc Bảo', "
            "  'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát Đông Nam Á Chi nhánh Thành phố Hồ Chí Minh');"
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, deposit_required, deposit_paid, "
            "                          deposit_status, total_amount) "
            "  VALUES ('SO-20270103-0004', 3, "
            "          'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát Đông Nam Á Chi nhánh Thành phố Hồ Chí Minh', "
            "          'confirmed', 299999999999, 0, 'pending', 999999999999);"
            "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
            "                               net_unit_price, line_total) "
            "  VALUES (4, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 1234567, 234567, 810000, 810000, "
            "          999999999999);"
            "INSERT INTO suppliers (name, company_name) VALUES ('Đỗ Minh Tuấn', "
            "  'Công ty Cổ phần Thiết bị Điện và Tự động hóa Công nghiệp Thái Bình Dương Việt Nam');"
            "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, expected_date, "
            "                             total_amount) "
            "  VALUES ('PO-20270103-0003', 2, "
            "          'Công ty Cổ phần Thiết bị Điện và Tự động hóa Công nghiệp Thái Bình Dương Việt Nam', "
            "          'partially_received', '2027-01-03', '2027-02-15', 999999999999);"
            "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, unit_cost, line_total) "
            "  VALUES (3, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2000000, 1234567, 499999, "
            "          999999999999);"
            "INSERT INTO goods_receipts (grn_code, po_id, po_code, supplier_name, receipt_date, total_received_qty, "
            "                            total_received_value) VALUES "
            "  ('GRN-20270103-0001', 3, 'PO-20270103-0003', 'Thái Bình Dương', '2027-01-03', 400000, 199999600000),"
            "  ('GRN-20270103-0002', 3, 'PO-20270103-0003', 'Thái Bình Dương', '2027-01-03', 400000, 199999600000),"
            "  ('GRN-20270103-0003', 3, 'PO-20270103-0003', 'Thái Bình Dương', '2027-01-03', 434567, 217282999433);"
            // A swap handed over while the faulty unit still waits for the vendor.
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
            "                         customer_name, sku, item_name, serial_no, qty, status, hold_released) "
            "  VALUES ('RMA-20270103-0001', 'hot_swap', 2, 'SO-20270102-0002', 1, 'DN-20270102-0001', 2, "
            "          'Công ty CP Cơ điện Hoàng Gia', 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', "
            "          'SN-ACS580-000123', 1, 'resolved', 0);"
            // A receipt's note names its PO in full.
            "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, unit_cost, "
            "                                 reference_code, note, created_at) "
            "  VALUES ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'po_receipt', 434567, 1669142, 499999, "
            "          'PO-20270103-0003', 'Nhập PO-20270103-0003 đợt 3', '2027-01-03T09:00:00Z');"));
    }
}

// The pages the sidebar opens, taken from the sidebar itself: the closed
// groups' rows are made after the first frame.
void ListFitShellTest::sidebar_pages_made(QStringList& pages, QWidget** sidebar_shell) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    auto* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar-shell"));
    ASSERT_NE(sidebar, nullptr);
    if (sidebar_shell) *sidebar_shell = sidebar;
    ASSERT_TRUE(wait_until([&] {
        pages = test::sidebar_pages(sidebar);
        return pages.size() >= 12;
    })) << pages.size() << " pages";
}

// Opens each page at 1280x820 and, on a screen that holds it, 1366x768, and
// hands it to `judge` once its loads and their redraws are in. `first_frame`,
// when given, sees the page's first frame, before the loads. With
// ZAREM_SCREENSHOT_DIR set every page is kept for a reviewer, its picture
// named "<pictures>-<page>-<size>.png".
void ListFitShellTest::on_every_page_at_both_sizes(const QStringList& pages, const char* pictures,
                                                   const std::function<void(const QString&, QSize)>& judge,
                                                   const std::function<void()>& first_frame) {
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        window->resize(size);
        QTest::qWait(50);
        if (window->size() != size) continue;  // a screen too small for it
        for (const QString& page : pages) {
            SCOPED_TRACE(page.toStdString() + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            go_to(*window, page.toLatin1().constData());
            if (first_frame) {
                QCoreApplication::processEvents();
                first_frame();
            }
            ui::background_pool().waitForDone(3000);
            QTest::qWait(120);
            judge(page, size);
            if (HasFatalFailure()) return;
            if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
                EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/%2-%3-%4x%5.png")
                                                      .arg(QString::fromUtf8(out), QString::fromLatin1(pictures), page)
                                                      .arg(size.width())
                                                      .arg(size.height())));
            }
        }
    }
}

void ListFitShellTest::rows_whole_seeded(bool widest) {
    struct Case {
        const char* nav;
        const char* table;
        std::vector<const char*> whole;  // headers of columns read whole
        bool row_buttons = true;
    };
    std::vector<Case> cases = {
        {"nav-sales-quotes", "quote-table", {"Mã báo giá", "Tổng tiền"}},
        {"nav-sales-orders", "so-table", {"Mã SO", "Tổng đơn", "Còn thu"}},
        {"nav-proc-po", "po-table", {"Mã PO", "Tổng tiền PO", "Còn nợ AP"}},
        {"nav-proc-suppliers", "sup-table", {"MST"}},
        {"nav-inv-stock", "inv-stock-table", {"Mã SKU", "Tồn thực", "Khả dụng", "Giá vốn"}},
        {"nav-catalog", "catalog-table", {"Mã SKU", "Giá vốn", "Giá sàn", "Giá bán"}},
        {"nav-customers", "customers-table", {"MST", "Điện thoại", "Hạn mức nợ"}},
        {"nav-inv-ledger", "inv-ledger-table", {"Mã SKU", "Chứng từ", "Giá vốn"}, false},
        {"nav-fin-cashbook", "cb-table", {"Chứng từ gốc", "Số tiền"}},
        {"nav-fin-einvoice", "einv-table", {"Phiếu xuất (DN)", "DT / VAT", "Giá vốn", "Lãi gộp"}},
    };
    if (widest) cases.push_back({"nav-inv-rma", "inv-rma-table", {"Mã RMA", "Trạng thái"}});
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nav);
        go_to(*window, c.nav);
        QTableView* table = nullptr;
        ASSERT_TRUE(wait_until([&] {
            table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            return table && table->isVisible() && table->model()->rowCount() > 0;
        }));
        // The refit waits one event for the row widgets, and a view may
        // redraw its tab once more (a second load, the badge refresh after
        // the seeded writes): read the table that stays.
        ASSERT_TRUE(wait_until([&] {
            QPointer<QTableView> seen = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            QTest::qWait(50);
            table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            return seen && seen == table && table->isVisible() && table->model()->rowCount() > 0;
        }));
        const QFontMetrics fm = table->fontMetrics();
        // The style elides a cell's text once it is wider than the cell less
        // this margin on each side.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (const char* title : c.whole) {
            const int col = column_titled(*table, QString::fromUtf8(title));
            ASSERT_GE(col, 0) << title;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QString text = table->model()->index(r, col).data(Qt::DisplayRole).toString();
                for (const QString& line : text.split(QLatin1Char('\n')))
                    EXPECT_LE(fm.horizontalAdvance(line) + 2 * margin, table->columnWidth(col))
                        << title << " row " << r << ": \"" << line.toStdString() << "\" is cut";
            }
        }
        // Every header whole, every code, date, money and badge cell whole,
        // and the last column in view: nothing scrolls sideways at 1280x820.
        std::vector<int> content;
        if (auto* columns = dynamic_cast<const ui::ColumnSetModel*>(table->model()))
            for (int col = 0; col < static_cast<int>(columns->columns().size()); ++col)
                if (columns->columns()[static_cast<std::size_t>(col)].fit == ui::ColumnFit::Content &&
                    !table->indexWidget(table->model()->index(0, col)))
                    content.push_back(col);
        // A quantity pair on more lines is whole when every line fits its
        // column and its row is as tall as its lines.
        if (auto* columns = dynamic_cast<const ui::ColumnSetModel*>(table->model()))
            for (int col = 0; col < static_cast<int>(columns->columns().size()); ++col) {
                if (columns->columns()[static_cast<std::size_t>(col)].fit != ui::ColumnFit::Lines) continue;
                for (int r = 0; r < table->model()->rowCount(); ++r) {
                    const QModelIndex index = table->model()->index(r, col);
                    const QVariant font = index.data(Qt::FontRole);
                    const QFontMetrics cell(font.isValid() ? font.value<QFont>() : table->font());
                    const QString text = index.data(Qt::DisplayRole).toString();
                    const int room = table->columnWidth(col) - 2 * margin;
                    const QRect lines = cell.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
                    EXPECT_LE(lines.width(), room) << text.toStdString() << " is cut";
                    EXPECT_LE(lines.height(), table->rowHeight(r)) << text.toStdString() << " has fewer lines than it needs";
                }
            }
        // A note or other free text of a list whose rows wrap splits no word:
        // a code in it goes on to the next line at a hyphen ("Nhập
        // PO-20270103-0003 đợt 3" read "Nhập PO-202…"), its row as tall as its lines.
        if (auto* columns = dynamic_cast<const ui::ColumnSetModel*>(table->model()); columns && table->wordWrap())
            for (int col = 0; col < static_cast<int>(columns->columns().size()); ++col) {
                const ui::TableColumn& column = columns->columns()[static_cast<std::size_t>(col)];
                if (column.fit != ui::ColumnFit::Set || column.fixed || table->isColumnHidden(col)) continue;
                for (int r = 0; r < table->model()->rowCount(); ++r) {
                    const QModelIndex index = table->model()->index(r, col);
                    if (table->indexWidget(index)) continue;
                    const QString text = index.data(Qt::DisplayRole).toString();
                    const int room = table->columnWidth(col) - 2 * margin;
                    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        for (const QString& piece : word.replace(QStringLiteral("-"), QStringLiteral("-\n")).split('\n'))
                            EXPECT_LE(fm.horizontalAdvance(piece), room)
                                << "\"" << piece.toStdString() << "\" of \"" << text.toStdString() << "\" is split";
                    QString breaks = text;
                    breaks.replace(QStringLiteral("-"), QStringLiteral("-\u200B"));
                    const QRect lines = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, breaks);
                    EXPECT_LE(lines.height(), table->rowHeight(r)) << text.toStdString() << " has fewer lines than it needs";
                }
            }
        std::vector<std::string> faults;
        test::table_faults(*table, faults, content);
        for (const std::string& f : faults) ADD_FAILURE() << f;
        int widths = 0;
        std::string each;  // what each column takes, for the one who mends it
        for (int col = 0; col < table->model()->columnCount(); ++col)
            if (!table->isColumnHidden(col)) {
                widths += table->columnWidth(col);
                each += " \"" + table->model()->headerData(col, Qt::Horizontal).toString().toStdString() +
                        "\" " + std::to_string(table->columnWidth(col));
            }
        EXPECT_LE(widths, table->viewport()->width()) << "the last columns lie past the list's edge:" << each;
        int buttons = 0;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (int col = 0; col < table->model()->columnCount(); ++col) {
                QWidget* cell = table->indexWidget(table->model()->index(r, col));
                if (!cell) continue;
                // A badge over the cell is whole ("Nhập theo PO" clipped to "Nhập thec").
                for (QLabel* badge : cell->findChildren<QLabel*>()) {
                    if (!badge->isVisibleTo(cell) || badge->text().isEmpty()) continue;
                    EXPECT_GE(badge->width(), badge->sizeHint().width())
                        << "\"" << badge->text().toStdString() << "\" is squeezed to " << badge->width() << " px";
                    EXPECT_TRUE(cell->rect().contains(badge->geometry()))
                        << "\"" << badge->text().toStdString() << "\" runs out of its cell";
                }
                for (QAbstractButton* b : cell->findChildren<QAbstractButton*>()) {
                    if (!b->isVisibleTo(cell)) continue;
                    ++buttons;
                    const QString id = b->objectName();
                    EXPECT_GE(b->width(), b->sizeHint().width()) << id.toStdString() << " \"" << b->text().toStdString() << "\" is squeezed";
                    EXPECT_TRUE(cell->rect().contains(b->geometry()))
                        << id.toStdString() << " runs out of its cell";
                    EXPECT_LE(cell->width(), table->columnWidth(col)) << id.toStdString();
                }
            }
        if (c.row_buttons) {
            EXPECT_GT(buttons, 0) << "the list shows no row buttons";
        }
        // With ZAREM_SCREENSHOT_DIR set the screens are kept for a reviewer.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/list-%2-%3x%4.png")
                                                  .arg(QString::fromUtf8(out), QString::fromLatin1(c.table))
                                                  .arg(window->width())
                                                  .arg(window->height())));
        }
    }
}

TEST_F(ListFitShellTest, RowButtonsAndCodeAndMoneyCellsAreWholeAt1280x820) { rows_whole_at_1280x820(false); }

// The same at the widest a year brings, at 1280x820 and 1366x768: the
// order list needed 1038 px of its 1000 and the PO list 1137 of its 978
// (money in trillions, "1.234.567/2.000.000 (3 đợt)"), so "Thao tác" lay
// past the edge. Headers wider than their cells and the quantity pairs go
// on to a second line instead.
TEST_F(ListFitShellTest, RowButtonsAndCodeAndMoneyCellsAreWholeAt1280x820WithTheWidestRows) {
    rows_whole_at_1280x820(true);
}

TEST_F(ListFitShellTest, RowButtonsAndCodeAndMoneyCellsAreWholeAt1366x768WithTheWidestRows) {
    window->resize(1366, 768);
    QTest::qWait(50);
    // A screen narrower than the window keeps it to its own width.
    if (window->width() != 1366) GTEST_SKIP() << "the screen holds no 1366 px window (ZAREM_XVFB_SCREEN=1366x820)";
    rows_whole_at_1280x820(true);
}

// The widest line of `text` laid out `width` wide with breaks after its
// "/", and how many lines it takes.
std::pair<int, int> laid_out_pair(const QFontMetrics& fm, const QString& text, int width) {
    QString breaks = text;
    breaks.replace(QStringLiteral("/"), QStringLiteral("/\u200B"));
    const QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, breaks);
    return {r.width(), std::max(1, (r.height() + fm.leading()) / fm.lineSpacing())};
}

// Room given where a name needs it: every header reads whole in its
// section, and a name column narrower than it reads well in (its set
// width, at most 160 px) leaves no other column with room to give: a
// header wider than its cells still on one line ("Tiến độ GRN" over pairs
// of three lines beside "Nhà cung / cấp"), a quantity pair on one line
// where two would do ("1.234.567/2.000.000 (3 đợt)" beside a supplier of
// eight lines). Pixels a column could give below this are noise.
void room_faults(const QTableView& table, const ui::ColumnSet& columns, int margin) {
    constexpr int kGive = 16;
    const QAbstractItemModel* model = table.model();
    const QHeaderView* header = table.horizontalHeader();
    const QFontMetrics header_fm(header->font());
    int fill = -1;
    for (int col = 0; col < model->columnCount() && col < static_cast<int>(columns.size()); ++col) {
        if (table.isColumnHidden(col)) continue;
        const QString title = model->headerData(col, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(col), header->sectionSizeHint(col))
            << "the header \"" << title.toStdString() << "\" is cut: " << header->sectionSize(col) << " px of its "
            << header->sectionSizeHint(col);
        if (columns[static_cast<std::size_t>(col)].fit == ui::ColumnFit::Fill && fill < 0) fill = col;
    }
    if (fill < 0) return;
    const int wants = std::min(columns[static_cast<std::size_t>(fill)].width, 160);
    const int has = table.columnWidth(fill);
    if (has >= wants) return;
    for (int col = 0; col < model->columnCount() && col < static_cast<int>(columns.size()); ++col) {
        const ui::TableColumn& c = columns[static_cast<std::size_t>(col)];
        if (col == fill || table.isColumnHidden(col) || c.fixed) continue;
        const int width = table.columnWidth(col);
        if (c.fit == ui::ColumnFit::Set) {
            // A plain column keeps its words whole; its header may go on to two lines.
            const QString title = model->headerData(col, Qt::Horizontal).toString();
            if (title.contains(QLatin1Char('\n')) || !title.contains(QLatin1Char(' '))) continue;
            int words = 0;
            bool widgets = false;
            for (int r = 0; r < model->rowCount() && !widgets; ++r) {
                const QModelIndex index = model->index(r, col);
                widgets = table.indexWidget(index) != nullptr;
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table.font());
                for (const QString& word : index.data(Qt::DisplayRole).toString().split(QRegularExpression(QStringLiteral("[\\s-]")), Qt::SkipEmptyParts))
                    words = std::max(words, fm.horizontalAdvance(word) + 1);
            }
            if (widgets) continue;
            const int pad = header->sectionSizeHint(col) - header_fm.horizontalAdvance(title);
            int broken = 0;
            for (const QString& line : ui::broken_header(title).split(QLatin1Char('\n')))
                broken = std::max(broken, header_fm.horizontalAdvance(line));
            const int give = width - std::max(broken + pad, words + 2 * margin + 1);
            EXPECT_LT(give, kGive) << "the name column has " << has << " px of the " << wants << " it reads well in, and \""
                                   << title.toStdString() << "\" could give " << give << " px on two header lines";
            continue;
        }
        if (c.fit != ui::ColumnFit::Content && c.fit != ui::ColumnFit::Lines) continue;
        int cells = 0;      // what the cells need as they are laid out now
        int two_lines = 0;  // what a pair needs on two lines
        bool one_line = true;
        bool widgets = false;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, col);
            if (table.indexWidget(index)) {
                widgets = true;
                break;
            }
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table.font());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (c.fit == ui::ColumnFit::Content) {
                // As wide as its delegate draws it (a badge, a figure with its runs).
                cells = static_cast<const QAbstractItemView&>(table).sizeHintForColumn(col);
                continue;
            }
            const auto [now, lines] = laid_out_pair(fm, text, width - 2 * margin);
            cells = std::max(cells, now + 2 * margin);
            one_line = one_line && lines == 1;
            int lo = 1;
            int hi = std::max(1, fm.horizontalAdvance(text));
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (laid_out_pair(fm, text, mid).second <= 2) hi = mid;
                else lo = mid + 1;
            }
            two_lines = std::max(two_lines, laid_out_pair(fm, text, lo).first + 2 * margin);
        }
        if (widgets) continue;
        const QString title = model->headerData(col, Qt::Horizontal).toString();
        const std::string name = title.toStdString();
        if (!title.contains(QLatin1Char('\n')) && title.contains(QLatin1Char(' '))) {
            // What the header would take on two lines, with its section's padding.
            const int pad = header->sectionSizeHint(col) - header_fm.horizontalAdvance(title);
            int broken = 0;
            for (const QString& line : ui::broken_header(title).split(QLatin1Char('\n')))
                broken = std::max(broken, header_fm.horizontalAdvance(line));
            const int give = width - std::max(broken + pad, cells);
            EXPECT_LT(give, kGive) << "the name column has " << has << " px of the " << wants << " it reads well in, and \""
                                   << name << "\" could give " << give << " px on two header lines";
        }
        if (c.fit == ui::ColumnFit::Lines && one_line && two_lines > 0) {
            const int give = width - std::max(two_lines, header->sectionSizeHint(col));
            EXPECT_LT(give, kGive) << "the name column has " << has << " px of the " << wants << " it reads well in, and \""
                                   << name << "\" keeps its pairs on one line where two would give " << give << " px";
        }
    }
}

// Every visible cell of every list of every page the sidebar opens, with
// the long names and trillion-đồng sums, at 1280x820 and (on a screen that
// holds it) 1366x768: each column is judged by what the program says it is.
// Codes, money, dates and badges read whole on one line; quantity pairs
// whole on their lines; names and notes whole, on more lines where the
// rows wrap, or cut with their whole text as the tooltip; row widgets
// whole inside their cells. A list whose columns the program does not
// describe fails: the guard cannot tell what may give way.
TEST_F(ListFitShellTest, EveryCellOfEveryListReadsWholeOrCarriesItsText) {
    seed_widest();
    ASSERT_FALSE(HasFatalFailure());
    QStringList pages;
    ASSERT_NO_FATAL_FAILURE(sidebar_pages_made(pages));
    int judged = 0;
    ASSERT_NO_FATAL_FAILURE(on_every_page_at_both_sizes(pages, "page", [&](const QString& page, QSize size) {
        for (QTableView* table : window->findChildren<QTableView*>()) {
            if (!table->isVisible() || !table->model() || table->model()->rowCount() == 0) continue;
            const std::string where = page.toStdString() + " " + test::widget_name(table) + " at " +
                                      std::to_string(size.width()) + "x" + std::to_string(size.height());
            SCOPED_TRACE(where);
            const ui::ColumnSet* columns = ui::fitted_column_set(table);
            if (!columns) {
                ADD_FAILURE() << "the program does not say what the columns of " << where << " are";
                continue;
            }
            const QAbstractItemModel* model = table->model();
            const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
            std::vector<std::string> faults;
            test::table_faults(*table, faults);
            for (const std::string& f : faults) ADD_FAILURE() << f;
            // Every column in view: the last ones ("Thao tác") never lie past the edge.
            int widths = 0;
            for (int col = 0; col < model->columnCount(); ++col)
                if (!table->isColumnHidden(col)) widths += table->columnWidth(col);
            EXPECT_LE(widths, table->viewport()->width()) << "the last columns lie past the list's edge";
            room_faults(*table, *columns, margin);
            for (int col = 0; col < model->columnCount(); ++col) {
                if (table->isColumnHidden(col)) continue;
                const std::string title = model->headerData(col, Qt::Horizontal).toString().toStdString();
                if (col >= static_cast<int>(columns->size())) {
                    ADD_FAILURE() << "column \"" << title << "\" is not in the list's column set";
                    continue;
                }
                const ui::TableColumn& column = (*columns)[static_cast<std::size_t>(col)];
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QModelIndex index = model->index(r, col);
                    const int width = table->columnWidth(col);
                    if (QWidget* cell = table->indexWidget(index)) {
                        ++judged;
                        for (const QAbstractButton* b : cell->findChildren<QAbstractButton*>())
                            if (b->isVisibleTo(cell)) {
                                EXPECT_GE(b->width(), b->sizeHint().width()) << title << ": " << b->text().toStdString();
                                EXPECT_TRUE(cell->rect().contains(b->geometry())) << title << ": " << b->text().toStdString();
                            }
                        for (const QLabel* l : cell->findChildren<QLabel*>())
                            if (l->isVisibleTo(cell) && !l->text().isEmpty() && !l->wordWrap())
                                EXPECT_GE(l->width(), l->sizeHint().width()) << title << ": " << l->text().toStdString();
                        EXPECT_LE(cell->width(), width) << title;
                        continue;
                    }
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (text.isEmpty()) continue;
                    ++judged;
                    const QVariant font = index.data(Qt::FontRole);
                    const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table->font());
                    const int room = width - 2 * margin;
                    int one_line = 0;
                    for (const QString& line : text.split(QLatin1Char('\n')))
                        one_line = std::max(one_line, fm.horizontalAdvance(line));
                    // Free texts break at blanks and hyphens, quantity pairs after their "/".
                    const auto wrapped_whole = [&] {
                        QString breaks = text;
                        if (column.fit == ui::ColumnFit::Lines)
                            breaks.replace(QStringLiteral("/"), QStringLiteral("/\u200B"));
                        else
                            breaks.replace(QStringLiteral("-"), QStringLiteral("-\u200B"));
                        const QRect lines = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, breaks);
                        return table->wordWrap() && lines.width() <= room && lines.height() <= table->rowHeight(r);
                    };
                    switch (column.fit) {
                        case ui::ColumnFit::Content:
                            EXPECT_LE(one_line, room) << title << ": \"" << text.toStdString() << "\" is cut";
                            break;
                        case ui::ColumnFit::Lines:
                            EXPECT_TRUE(one_line <= room || wrapped_whole())
                                << title << ": \"" << text.toStdString() << "\" is cut";
                            break;
                        case ui::ColumnFit::Fill:
                        case ui::ColumnFit::Set:
                            EXPECT_TRUE(one_line <= room || wrapped_whole() ||
                                        index.data(Qt::ToolTipRole).toString() == text)
                                << title << ": \"" << text.toStdString()
                                << "\" is cut and its tooltip does not hold it";
                            break;
                        default:
                            ADD_FAILURE() << title << ": a column the guard cannot classify";
                    }
                }
            }
        }
    }));
    EXPECT_GT(judged, 200) << "too few cells were judged: the guard shows little";
}

// Every list's filter chips wrap under its search box in a window too narrow
// for one line (the default window, then as narrow as the window goes):
// none sits under the box, past the edge or squeezed, and none is cut by the
// row it sits in.
TEST_F(ListFitShellTest, FilterChipsWrapBesideTheSearchBoxAt1280x820) {
    struct Case {
        const char* nav;
        const char* search;
        const char* chip_prefix;
        int chips;  // at least this many shown
    };
    const Case cases[] = {{"nav-sales-quotes", "quote-search-input", "f-", 5},
                          {"nav-sales-orders", "so-search-input", "so-f-", 5},
                          {"nav-proc-po", "po-search", "po-f-", 5},
                          {"nav-proc-sourcing", "src-search", "src-filter-", 4},
                          {"nav-catalog", "catalog-search", "cat-op-", 3},
                          {"nav-customers", "customers-search", "cust-filter-", 4},
                          {"nav-inv-stock", "inv-stock-search", "inv-pill-", 4},
                          {"nav-inv-dn", "inv-dn-search", "dn-filter-", 4},
                          {"nav-inv-rma", "inv-rma-search", "rma-flt-", 5}};
    for (const int width : {1280, 900})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nav);
        SCOPED_TRACE(width);
        window->resize(width, 820);
        go_to(*window, c.nav);
        QWidget* search = nullptr;
        ASSERT_TRUE(wait_until([&] {
            search = window->findChild<QWidget*>(QString::fromLatin1(c.search));
            return search && search->isVisible();
        }));
        QTest::qWait(50);
        const QRect box(search->mapTo(window.get(), QPoint(0, 0)), search->size());
        int chips = 0;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->objectName().startsWith(QString::fromLatin1(c.chip_prefix)) || !b->isVisible()) continue;
            ++chips;
            const std::string name = b->objectName().toStdString();
            const QRect r(b->mapTo(window.get(), QPoint(0, 0)), b->size());
            EXPECT_FALSE(r.intersects(box)) << name << " sits under the search box";
            EXPECT_LE(r.right(), window->width() - 1) << name << " runs past the window";
            EXPECT_GE(b->width(), b->sizeHint().width()) << name << " is squeezed";
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << name << " is cut by what holds it";
        }
        EXPECT_GE(chips, c.chips);
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out && width == 1280) {
            EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/chips-%2-1280x820.png")
                                                  .arg(QString::fromUtf8(out), QString::fromLatin1(c.nav))));
        }
    }
}

// Every entry of the sidebar reads whole at the default width, each group
// open, its count badge beside it.
TEST_F(ListFitShellTest, SidebarLabelsAreWholeAt1280x820) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    for (const char* nav : {"nav-sales-orders", "nav-proc-po", "nav-inv-dn", "nav-fin-cashbook", "nav-customers"})
        go_to(*window, nav);
    QTest::qWait(50);
    int labels = 0;
    for (const ui::ElidedLabel* label : window->findChildren<ui::ElidedLabel*>()) {
        if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
        ++labels;
        EXPECT_FALSE(label->elided()) << label->objectName().toStdString() << ": \""
                                      << label->full_text().toStdString() << "\" shows as \""
                                      << label->text().toStdString() << "\"";
    }
    EXPECT_GE(labels, 12);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/sidebar-1280x820.png").arg(QString::fromUtf8(out))));
    }
}

// With every group open the rows are taller than the window: the scroll
// bar that shows takes its own room, not the labels' width.
TEST_F(ListFitShellTest, SidebarLabelsAreWholeWithEveryGroupOpen) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    const std::vector<std::pair<const char*, const char*>> groups = {
        {"nav-group-sales", "nav-sales-orders"},     {"nav-group-procurement", "nav-proc-po"},
        {"nav-group-inventory", "nav-inv-dn"},       {"nav-group-finance", "nav-fin-cashbook"},
        {"nav-group-directory", "nav-customers"}};
    for (const auto& [group, item] : groups) {
        auto* entry = window->findChild<QAbstractButton*>(QString::fromLatin1(item));
        if (entry && entry->isVisible()) continue;
        auto* head = window->findChild<QAbstractButton*>(QString::fromLatin1(group));
        ASSERT_NE(head, nullptr) << group;
        QTest::mouseClick(head, Qt::LeftButton);
    }
    for (const auto& [group, item] : groups)
        ASSERT_TRUE(wait_until([&, item = item] {
            auto* entry = window->findChild<QAbstractButton*>(QString::fromLatin1(item));
            return entry && entry->isVisible();
        })) << item << " stays folded";
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("sidebar-scroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(wait_until([&] { return scroll->verticalScrollBar()->isVisible(); }))
        << "every group open fits the window: the case shows nothing";
    QTest::qWait(50);
    int labels = 0;
    for (const ui::ElidedLabel* label : window->findChildren<ui::ElidedLabel*>()) {
        if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
        ++labels;
        EXPECT_FALSE(label->elided()) << label->objectName().toStdString() << ": \""
                                      << label->full_text().toStdString() << "\" shows as \""
                                      << label->text().toStdString() << "\"";
    }
    EXPECT_GE(labels, 17);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        EXPECT_TRUE(
            save_picture(*window, QStringLiteral("%1/sidebar-open-groups-1280x820.png").arg(QString::fromUtf8(out))));
    }
}

// No cell is cut while its list has room for every column whole: the
// columns follow their content and the name column takes what is left,
// at the default window and maximised ("Nguyễn Thị L…" beside a
// "Sales phụ trách" column holding "—").
TEST_F(ListFitShellTest, CellsAreWholeWhileTheListHasRoom) {
    {
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (name, company_name, tax_code, phone) VALUES "
            "  ('Nguyễn Thị Lan Hương', 'Trường THPT Nguyễn Thị Minh Khai', '0301234567', '0283822111');"
            "INSERT INTO catalog_items (sku, name, category, sell_price, cost_price, floor_price, stock_qty) "
            "  VALUES ('SIE-6ES7214', 'Bộ lập trình PLC Siemens S7-1200 CPU 1214C', 'PLC', 9800000, 7600000, "
            "          8200000, 12);"));
    }
    struct Case {
        const char* nav;
        const char* table;
    };
    const Case cases[] = {
        {"nav-sales-quotes", "quote-table"}, {"nav-sales-orders", "so-table"},
        {"nav-proc-suppliers", "sup-table"}, {"nav-catalog", "catalog-table"},
        {"nav-customers", "customers-table"}, {"nav-proc-po", "po-table"},
    };
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-customers"); }));
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "1280x820");
        if (maximised) window->showMaximized();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.nav);
            go_to(*window, c.nav);
            QTableView* table = nullptr;
            ASSERT_TRUE(wait_until([&] {
                QPointer<QTableView> seen = window->findChild<QTableView*>(QString::fromLatin1(c.table));
                QTest::qWait(50);
                table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
                return seen && seen == table && table->isVisible() && table->model()->rowCount() > 0;
            }));
            std::vector<std::string> faults;
            test::roomy_table_faults(*table, faults);
            for (const std::string& f : faults) ADD_FAILURE() << f;
            if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
                EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/room-%2-%3.png")
                                                      .arg(QString::fromUtf8(out), QString::fromLatin1(c.table),
                                                           maximised ? QStringLiteral("max") : QStringLiteral("1280"))));
            }
        }
    }
}

// At 1280x820 the customer list needs more than its width: a name its
// column cannot hold goes on to further lines of a taller row ("Trường THPT
// Nguyễn Thị Minh Khai" read "Trường THP…"). Rows whose texts fit keep one
// line's height.
TEST_F(ListFitShellTest, NamesTooWideForTheirColumnGoOnToMoreLines) {
    {
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (name, company_name, tax_code, phone) VALUES "
            "  ('Nguyễn Thị Lan Hương', 'Trường THPT Nguyễn Thị Minh Khai', '0301234567', '0283822111');"
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, total_amount) VALUES "
            "  ('SO-20270102-0009', 1, 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát Đông Nam Á', "
            "   'confirmed', 1000000);"
            "INSERT INTO catalog_items (sku, name, category, sell_price, cost_price, floor_price, stock_qty) "
            "  VALUES ('SIE-6ES7214', 'Bộ lập trình PLC Siemens S7-1200 CPU 1214C DC/DC/DC kèm mô-đun mở rộng', "
            "          'PLC', 9800000, 7600000, 8200000, 12);"));
    }
    struct Case {
        const char* nav;
        const char* table;
    };
    const Case cases[] = {
        {"nav-customers", "customers-table"}, {"nav-sales-orders", "so-table"},
        {"nav-sales-quotes", "quote-table"},  {"nav-catalog", "catalog-table"},
        {"nav-fin-ar", "ar-table"},
    };
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-customers"); }));
    int wrapped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nav);
        go_to(*window, c.nav);
        QTableView* table = nullptr;
        ASSERT_TRUE(wait_until([&] {
            QPointer<QTableView> seen = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            QTest::qWait(50);
            table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            return seen && seen == table && table->isVisible() && table->model()->rowCount() > 0;
        }));
        QTest::qWait(50);
        const QAbstractItemModel* model = table->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            int needs = 0;
            for (int col = 0; col < model->columnCount(); ++col) {
                if (table->isColumnHidden(col) || table->indexWidget(model->index(r, col))) continue;
                const QModelIndex index = model->index(r, col);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table->font());
                const int room = table->columnWidth(col) - 12;
                if (text.isEmpty() || fm.horizontalAdvance(text) <= room) continue;
                ++wrapped;
                needs = std::max(needs, fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text).height());
                EXPECT_TRUE(table->wordWrap()) << text.toStdString();
            }
            if (needs > 0)
                EXPECT_GE(table->rowHeight(r), needs + 4)
                    << "row " << r << " is " << table->rowHeight(r) << " px, its wrapped names need " << needs;
            else
                EXPECT_LE(table->rowHeight(r), 40) << "row " << r << " holds its texts on one line";
        }
    }
    EXPECT_GT(wrapped, 0) << "no name was too wide: the case proves nothing";
}

// The screens' subtitles beside their cards and buttons read whole at
// 1280x820 and narrower: they go on to a second line ("Theo dõi đặt hàng
// NCC, nhập kho từng đợt (GR…" in the orders, "…đối chiếu hóa đơ…" in the
// delivery notes).
TEST_F(ListFitShellTest, TabSubtitlesReadWholeBesideTheirCards) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-proc-po"); }));
    for (const char* nav : {"nav-proc-po", "nav-proc-sourcing", "nav-proc-backorders", "nav-proc-suppliers",
                            "nav-fin-cashbook", "nav-fin-ar", "nav-fin-ap", "nav-fin-einvoice", "nav-inv-stock",
                            "nav-inv-ledger", "nav-inv-dn", "nav-inv-rma", "nav-dashboard", "nav-catalog",
                            "nav-customers"})
      for (const int width : {1280, 1100}) {
        SCOPED_TRACE(std::string(nav) + " at " + std::to_string(width) + " px");
        window->resize(width, window->height());
        go_to(*window, nav);
        QTest::qWait(100);
        const QLabel* subtitle = nullptr;
        for (const QLabel* l : window->findChildren<QLabel*>(QStringLiteral("panel-subtitle")))
            if (l->isVisible()) subtitle = l;
        if (!subtitle) continue;  // a screen of its own header
        const auto* elided = qobject_cast<const ui::ElidedLabel*>(subtitle);
        // A label that cuts its own text keeps the whole of it as its tooltip.
        const QString whole = elided                           ? elided->full_text()
                              : subtitle->toolTip().isEmpty() ? subtitle->text()
                                                               : subtitle->toolTip();
        EXPECT_TRUE(!elided || !elided->elided()) << whole.toStdString() << " shows as " << subtitle->text().toStdString();
        if (subtitle->wordWrap())
            EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()))
                << whole.toStdString() << " has fewer lines than it needs";
        else
            EXPECT_GE(subtitle->width() + 1, subtitle->fontMetrics().horizontalAdvance(whole))
                << whole.toStdString() << " shows as " << subtitle->text().toStdString();
      }
}

// The date inputs of the lists show their whole placeholder at the
// default window ("Từ ngày (DD/MM/YYYY)" was cut in the cash book).
TEST_F(ListFitShellTest, DateInputsShowTheirWholePlaceholder) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    go_to(*window, "nav-sales-quotes");
    for (const char* nav : {"nav-fin-cashbook", "nav-fin-einvoice", "nav-inv-ledger"}) {
        SCOPED_TRACE(nav);
        go_to(*window, nav);
        // The view's filter line is placed once its first rows are read.
        int dates = 0;
        ASSERT_TRUE(wait_until([&] {
            dates = 0;
            for (const QLineEdit* input : window->findChildren<QLineEdit*>())
                if (input->isVisible() && input->placeholderText().contains(QStringLiteral("DD/MM/YYYY"))) ++dates;
            return dates >= 2;
        })) << "the date inputs never show: " << [&] {
            std::string seen;
            for (const QLineEdit* input : window->findChildren<QLineEdit*>())
                seen += input->objectName().toStdString() + (input->isVisible() ? "+ " : "- ");
            return seen;
        }();
        QTest::qWait(50);
        std::vector<std::string> faults;
        test::placeholder_faults(*window, faults, QStringLiteral("DD/MM/YYYY"));
        for (const std::string& f : faults) ADD_FAILURE() << f;
    }
}

// A name or company narrower than its column at 1280x820 reads whole on
// hover: the cell's tooltip is its whole text.
TEST_F(ListFitShellTest, CutNamesCarryTheirWholeTextAsTooltip) {
    struct Case {
        const char* nav;
        const char* table;
        std::vector<const char*> columns;
    };
    const Case cases[] = {
        {"nav-sales-orders", "so-table", {"Khách hàng"}},
        {"nav-catalog", "catalog-table", {}},
        {"nav-customers", "customers-table", {"Tên liên hệ", "Công ty"}},
    };
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nav);
        go_to(*window, c.nav);
        QTableView* table = nullptr;
        ASSERT_TRUE(wait_until([&] {
            table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
            return table && table->isVisible() && table->model()->rowCount() > 0;
        }));
        QTest::qWait(50);
        table = window->findChild<QTableView*>(QString::fromLatin1(c.table));
        const QFontMetrics fm = table->fontMetrics();
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        int cut = 0;
        for (const char* title : c.columns) {
            const int col = column_titled(*table, QString::fromUtf8(title));
            ASSERT_GE(col, 0) << title;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QModelIndex index = table->model()->index(r, col);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (fm.horizontalAdvance(text) + 2 * margin <= table->columnWidth(col)) continue;
                ++cut;
                EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), text) << title << " row " << r;
            }
        }
        if (!c.columns.empty()) {
            EXPECT_GT(cut, 0) << "no name is cut: the case proves nothing";
        }
    }
}

// Lists drawn as rows of labels (the dashboard's recent documents) are no
// table views, so the cell guard above never sees them. Every page the
// sidebar opens, at 1280x820 and 1366x768, with the long names: every
// one-line label outside a table either reads whole or ends in "…" with its
// whole text as the tooltip. A label cut with no "…" reads as another one
// ("BG/2027/20270103-" twice, "Kỹ thuật Mir").
TEST_F(ListFitShellTest, EveryLabelOfEveryPageReadsWholeOrEndsInAnEllipsis) {
    seed_widest();
    ASSERT_FALSE(HasFatalFailure());
    // Quotes of one day for the dashboard's recent documents, one with a
    // customer name far wider than its column.
    ASSERT_TRUE(test::run_sql(
        database,
        "INSERT INTO quotes (quote_code, customer_id, status, issue_date, total_amount) VALUES "
        "  ('BG/2027/20270103-0001', 3, 'draft', '2027-01-03', 999999999999),"
        "  ('BG/2027/20270103-0002', 2, 'sent', '2027-01-03', 124000000);"));
    QStringList pages;
    ASSERT_NO_FATAL_FAILURE(sidebar_pages_made(pages));
    ASSERT_TRUE(pages.contains(QStringLiteral("nav-dashboard")));
    int judged = 0;
    int cut = 0;
    ASSERT_NO_FATAL_FAILURE(on_every_page_at_both_sizes(pages, "labels", [&](const QString& page, QSize size) {
        const std::string where = page.toStdString() + " at " + std::to_string(size.width()) + "x" +
                                  std::to_string(size.height());
        for (const QLabel* l : window->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText ||
                !l->pixmap().isNull() || l->text().contains(QLatin1Char('\n')) || l->window() != window.get())
                continue;
            bool in_list = false;
            for (const QWidget* p = l->parentWidget(); p && !in_list; p = p->parentWidget())
                in_list = qobject_cast<const QAbstractItemView*>(p) != nullptr;
            if (in_list || test::scrolled_out_of_view(*window, l)) continue;
            ++judged;
            const QString shown = l->text();
            const int needs = l->fontMetrics().horizontalAdvance(shown) + 2 * l->margin() +
                              l->contentsMargins().left() + l->contentsMargins().right();
            const bool ellipsis = shown.endsWith(QChar(0x2026));
            if (ellipsis && l->toolTip().size() > shown.size() - 1 &&
                l->toolTip().startsWith(shown.chopped(1)))
                ++cut;
            if (l->width() + 1 >= needs) {
                if (ellipsis && !shown.startsWith(QChar(0x2026)) && shown != QStringLiteral("…") &&
                    l->toolTip().isEmpty() && qobject_cast<const ui::ElidedLabel*>(l))
                    ADD_FAILURE() << where << " " << test::widget_name(l) << ": \"" << shown.toStdString()
                                  << "\" is cut and its tooltip does not hold it";
                continue;
            }
            ADD_FAILURE() << where << " " << test::widget_name(l) << ": \"" << shown.toStdString() << "\" needs "
                          << needs << " px, has " << l->width() << ", and is cut with no \"…\"";
        }
    }));
    EXPECT_GT(judged, 200) << "too few labels were judged: the guard shows little";
    EXPECT_GT(cut, 0) << "no label is cut with its \"…\": the long names prove nothing";
}

// A key figure of a page: a finance or dashboard card, or a figure chip
// beside a list's title ("PO chờ nhập: 3", the stock value).
bool is_key_figure(const QWidget* w) {
    return w->objectName() == QStringLiteral("fin-kpi-card") || w->property("kpi_card").toBool() ||
           w->objectName().contains(QStringLiteral("-kpi-"));
}

bool inside_key_figure(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (is_key_figure(p)) return true;
    return false;
}

// Every page the sidebar opens, taken from the sidebar itself, at 1280x820
// and (on a screen that holds it) 1366x768, with the long names and
// trillion-đồng sums: every key figure reads whole (figures of 10^11 đ keep
// their "đ" and closing bracket) and keeps the height of the frame it first
// showed in when its totals arrive. A headline sum on a page that is none
// of the key figures the guard knows fails it: it cannot tell what holds it.
TEST_F(ListFitShellTest, EveryPageKeepsItsCardsWholeAndOfTheirFirstHeight) {
    seed_widest();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(test::run_sql(
        database,
        "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
        "                             payment_date, method, status, void_reason) VALUES "
        "  ('ar', 'so', 1, 'SO-20270101-0001', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 216428500000, "
        "   '2027-01-03', 'bank_transfer', 'posted', ''),"
        "  ('ar', 'so', 1, 'SO-20270101-0001', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 146667950000, "
        "   '2027-01-03', 'cash', 'posted', '');"));
    QStringList pages;
    ASSERT_NO_FATAL_FAILURE(sidebar_pages_made(pages));
    // A sum in đồng as a headline shows it: digits with thousands dots and its "đ".
    const QRegularExpression sum(QStringLiteral("\\d{1,3}(\\.\\d{3})+\\s?đ"));
    int figures = 0;
    // The first frame of the page, then its totals.
    std::map<const QWidget*, int> first;
    const auto first_frame = [&] {
        first.clear();
        for (const QWidget* card : window->findChildren<QWidget*>())
            if (card->isVisible() && is_key_figure(card)) first[card] = card->height();
    };
    ASSERT_NO_FATAL_FAILURE(on_every_page_at_both_sizes(
        pages, "cards",
        [&](const QString&, QSize) {
            for (const QWidget* card : window->findChildren<QWidget*>()) {
                if (!card->isVisible() || !is_key_figure(card)) continue;
                ++figures;
                std::vector<std::string> faults;
                test::label_faults(*card, faults);
                // A chip that is itself the label or the button.
                if (const auto* l = qobject_cast<const QLabel*>(card); l && !l->wordWrap() && !l->text().isEmpty()) {
                    const int needs = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin() +
                                      l->contentsMargins().left() + l->contentsMargins().right();
                    if (l->width() + 1 < needs)
                        faults.push_back(test::widget_name(l) + ": \"" + l->text().toStdString() + "\" needs " +
                                         std::to_string(needs) + " px, has " + std::to_string(l->width()));
                }
                if (const auto* b = qobject_cast<const QAbstractButton*>(card); b && b->width() < b->sizeHint().width())
                    faults.push_back(test::widget_name(b) + ": \"" + b->text().toStdString() + "\" is squeezed to " +
                                     std::to_string(b->width()) + " px of " + std::to_string(b->sizeHint().width()));
                for (const std::string& f : faults) ADD_FAILURE() << f;
                if (auto at = first.find(card); at != first.end())
                    EXPECT_EQ(card->height(), at->second) << test::widget_name(card) << " grew when its totals came";
            }
            // Headline sums outside every key figure the guard knows.
            for (const QLabel* l : window->findChildren<QLabel*>()) {
                if (!l->isVisible() || inside_key_figure(l) || !sum.match(l->text()).hasMatch()) continue;
                const QFont f = l->font();
                const bool headline = f.pixelSize() >= 16 || f.pointSizeF() >= 12 || f.weight() >= QFont::Bold;
                bool in_list = false;
                for (const QWidget* p = l->parentWidget(); p && !in_list; p = p->parentWidget())
                    in_list = qobject_cast<const QAbstractItemView*>(p) != nullptr;
                if (headline && !in_list)
                    ADD_FAILURE() << test::widget_name(l) << ": the headline sum \"" << l->text().toStdString()
                                  << "\" is in no key figure the guard knows";
            }
        },
        first_frame));
    EXPECT_GT(figures, 20) << "too few key figures were judged: the guard shows little";
}

// The sidebar has one width on every page the sidebar opens (taken from
// the sidebar itself), at the default window and at 1366x768: it went 260,
// 303, 318, 330 and 360 px from page to page and moved everything right of
// it. Every label reads whole, on a second line where it needs one.
TEST_F(ListFitShellTest, SidebarKeepsOneWidthOnEveryPage) {
    QStringList pages;
    QWidget* sidebar = nullptr;
    ASSERT_NO_FATAL_FAILURE(sidebar_pages_made(pages, &sidebar));
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        window->resize(size);
        for (const QString& page : pages) {
            SCOPED_TRACE(page.toStdString() + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            go_to(*window, page.toLatin1().constData());
            ui::background_pool().waitForDone(3000);
            QTest::qWait(60);
            EXPECT_EQ(sidebar->width(), sidebar->minimumWidth()) << "the sidebar is still moving";
            EXPECT_EQ(sidebar->width(), 260);
            for (const ui::ElidedLabel* label : sidebar->findChildren<ui::ElidedLabel*>()) {
                if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
                EXPECT_FALSE(label->elided()) << label->full_text().toStdString() << " shows as "
                                              << label->text().toStdString();
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->full_text().toStdString() << " has fewer lines than it needs";
                EXPECT_GE(label->parentWidget()->height(), label->geometry().bottom() + 1)
                    << label->full_text().toStdString() << " runs out of its row";
            }
        }
    }
}

// With "Kho vận" and "Tài chính" open at 1280×820 and 1366×768 (on a screen
// that holds it), "Cài đặt" is still in view below them: no scroll needed
// to reach the settings.
TEST_F(ListFitShellTest, SettingsStaysInViewWithTwoGroupsOpen) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    int sizes = 0;
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        window->resize(size);
        QTest::qWait(50);
        if (window->size() != size) continue;  // a screen too small for it
        ++sizes;
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        for (const auto& [group, item] : {std::pair{"nav-group-inventory", "nav-inv-dn"},
                                          std::pair{"nav-group-finance", "nav-fin-cashbook"}}) {
            auto* entry = window->findChild<QAbstractButton*>(QString::fromLatin1(item));
            if (entry && entry->isVisible()) continue;
            auto* head = window->findChild<QAbstractButton*>(QString::fromLatin1(group));
            ASSERT_NE(head, nullptr) << group;
            QTest::mouseClick(head, Qt::LeftButton);
            ASSERT_TRUE(wait_until([&, item = item] {
                auto* e = window->findChild<QAbstractButton*>(QString::fromLatin1(item));
                return e && e->isVisible();
            }));
        }
        QTest::qWait(80);
        for (const char* item : {"nav-inv-dn", "nav-fin-cashbook"}) {
            auto* entry = window->findChild<QAbstractButton*>(QString::fromLatin1(item));
            ASSERT_TRUE(entry && entry->isVisible()) << item << " folded";
        }
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("sidebar-scroll"));
        auto* settings = window->findChild<QAbstractButton*>(QStringLiteral("nav-settings"));
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(settings, nullptr);
        // The groups unfold over several event turns; a loaded machine may
        // need more than the pause above before the sidebar is laid out.
        const auto view_of = [&] { return QRect(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size()); };
        const auto at_of = [&] { return QRect(settings->mapToGlobal(QPoint(0, 0)), settings->size()); };
        (void)wait_until([&] { return view_of().contains(at_of()); });
        const QRect view = view_of();
        const QRect at = at_of();
        EXPECT_TRUE(view.contains(at)) << "\"Cài đặt\" lies at " << at.y() << "+" << at.height()
                                       << ", the view ends at " << view.bottom();
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/sidebar-two-groups-%2x%3.png")
                                                  .arg(QString::fromUtf8(out))
                                                  .arg(size.width())
                                                  .arg(size.height())));
        }
    }
    EXPECT_GE(sizes, 1);
}

}  // namespace
}  // namespace zarem::app
