// Every list of every page, with rows whose names, terms and numbers are
// the long and 300-character texts users paste: no row grows past four
// lines (a code in a narrow note takes four), no row shows blank while its model has text, the actions and the
// money stay in view at 1280 px, a cut text never sits beside a column with
// room to give, and a cut cell ends in "…" with its whole text on hover.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "program_theme.h"
#include "support/shared_cases.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/cell_text.h"
#include "ui/common/column_sets.h"
#include "support/sidebar_pages.h"

namespace zarem::app {
namespace {

// Pumps the event loop until done() holds or ms have passed, so that queued slots and timers which
// done() depends on can run. The predicate is called again for the result, which counts a
// condition met during the last pass; it must therefore be cheap and bear being repeated.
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

// A picture for a reviewer, taken once the section fade has ended: grab()
// of a widget under an opacity effect draws its empty areas as garbage.
bool save_picture(QWidget& window, const QString& path) {
    // A window without a section-fade animation skips this wait. The wait is capped at 2 seconds,
    // so a fade that never stops delays the picture but does not hang the test.
    if (auto* fade = window.findChild<QPropertyAnimation*>(QStringLiteral("section-fade"))) {
        QElapsedTimer t;
        t.start();
        while (fade->state() != QAbstractAnimation::Stopped && t.elapsed() < 2000) QTest::qWait(10);
    }
    // Gives the window one more turn of the event loop, so that repaints queued by the end of the
    // fade are done before the grab.
    QTest::qWait(20);
    return window.grab().save(path);
}

// The 300-character pastes of the shared table of bad texts.
std::vector<std::string> long_texts() {
    // Builds one text for each entry of "runs" by repeating the run until it reaches "length",
    // then cutting it there. With length 300 and a run of 7 characters, 43 repeats give 301
    // characters and the cut leaves 300. Absent keys give an empty list or empty texts instead of
    // throwing; SetUp checks how many came back.
    const nlohmann::json table = test::shared_cases("field_bad_texts.json");
    const auto long_part = table.value("long", nlohmann::json::object());
    const std::size_t length = long_part.value("length", 0);
    std::vector<std::string> out;
    for (const auto& run : long_part.value("runs", nlohmann::json::array())) {
        // An empty run could never reach the length, which is why the loop below also tests for
        // it; it yields an empty text.
        const QString r = QString::fromStdString(run.get<std::string>());
        QString text;
        while (!r.isEmpty() && static_cast<std::size_t>(text.size()) < length) text += r;
        // Trimming comes after the cut, so a text whose cut falls on a space ends up slightly
        // shorter than length.
        out.push_back(text.left(static_cast<qsizetype>(length)).trimmed().toStdString());
    }
    return out;
}

// What a cell shows as text, without the breaks the lists allow themselves.
QString shown_text(const QModelIndex& index) {
    // U+200B is a break with no width and U+00A0 is a space that does not break. Normalising both
    // lets the same text be measured, tested for blankness and looked up in the tooltip.
    QString text = index.data(Qt::DisplayRole).toString();
    text.remove(QChar(0x200B));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// Opens the real main window with the app shell over a seeded offline database in a temporary
// directory. A fatal failure in SetUp skips the test body but still runs TearDown, so TearDown has
// to cope with a window that was never made.
class ListRowsShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offline session is saved before the window is opened, and the same storage mode is
        // given to the test database and to open_main_window, so that all three agree.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        const std::vector<std::string> texts = long_texts();
        ASSERT_EQ(texts.size(), 2u) << "tests/cases/field_bad_texts.json lost its long texts";
        const std::string& digits = texts[0];
        const std::string& name = texts[1];
        // Both pastes are spliced as they are into single-quoted SQL literals below, where an
        // apostrophe would end the literal early and break the whole script.
        ASSERT_EQ(name.find('\''), std::string::npos);
        ASSERT_EQ(digits.find('\''), std::string::npos);
        // A row of every kind whose free texts are a 300-character paste
        // beside one of short texts, and a number pasted as long.
        std::string sql =
            "INSERT INTO customers (name, company_name, tax_code, phone, credit_limit) VALUES "
            "  ('Nguyễn Văn An', 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', '0312345678', '0909123456', 500000000),"
            "  ('@N', '@N', '0312345679', '0909123457', 51589940000);"
            "INSERT INTO suppliers (name, company_name, tax_code, phone, payment_terms, brands_note) VALUES "
            "  ('Trần Bình', 'Công ty CP Tự động hóa Đông Dương', '0109876543', '0912345678', 'Công nợ 30 ngày', 'ABB'),"
            "  ('@N', '@N', '0109876544', '0912345679', '@N', '@N');"
            "INSERT INTO catalog_items (sku, name, category, sell_price, cost_price, floor_price, stock_qty) VALUES "
            "  ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'Biến tần', 51589940, 41589940, 45589940, 0),"
            "  ('SIE-6ES7214', '@N', '@N', 9800000, 7600000, 8200000, 0);"
            "INSERT INTO quotes (quote_code, customer_id, status, issue_date, total_amount, sender_name) VALUES "
            "  ('BG-20270101-0001', 2, 'pending_approval', '2027-01-01', 51589940000, '@N'),"
            "  ('BG-20270101-0002', 1, 'draft', '2027-01-01', 1000000, 'Lê Chi');"
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, total_amount) VALUES "
            "  ('SO-20270101-0001', 2, '@N', 'confirmed', 51589940000),"
            "  ('SO-20270101-0002', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 'delivered', 124000000);"
            // Goods still to buy for both: the shortage list.
            "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
            "                               net_unit_price, line_total) VALUES "
            "  (1, 'SIE-6ES7214', '@N', 5, 0, 9800000, 9800000, 49000000),"
            "  (1, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 0, 62000000, 62000000, 124000000),"
            "  (2, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 2, 62000000, 62000000, 124000000);"
            "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, expected_date, "
            "                             total_amount) VALUES "
            "  ('PO-20270101-0001', 2, '@N', 'ordered', '2027-01-01', '2027-01-15', 51589940000),"
            "  ('PO-20270101-0002', 1, 'Công ty CP Tự động hóa Đông Dương', 'draft', '2027-01-01', '2027-01-15', 100000);"
            "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, unit_cost, line_total) "
            "  VALUES (1, 'SIE-6ES7214', '@N', 10, 0, 7600000, 76000000);"
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, delivery_date, status, "
            "                            einvoice_no, einvoice_date) VALUES "
            "  ('DN-20270102-0001', 2, 'SO-20270101-0002', 2, '@N', '2027-01-02', 'delivered', '@D', '2027-01-02'),"
            "  ('DN-20270102-0002', 2, 'SO-20270101-0002', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', "
            "   '2027-01-02', 'delivered', '00012345', '2027-01-02');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, ordered_qty, delivered_qty, "
            "                                 actual_unit_cost) VALUES "
            "  (1, 3, 'ABB-ACS580-01-12A7-4', '@N', 2, 2, 41589940),"
            "  (2, 3, 'ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 2, 2, 41589940);"
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
            "                             payment_date, method, status, note) VALUES "
            "  ('ar', 'so', 1, 'SO-20270101-0001', 2, '@N', 700000000, '2027-01-02', 'bank_transfer', 'posted', '@N'),"
            "  ('ar', 'so', 2, 'SO-20270101-0002', 1, 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', 1000000, "
            "   '2027-01-02', 'cash', 'posted', '');"
            "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, unit_cost, "
            "                                 reference_code, note, created_at) VALUES "
            "  ('SIE-6ES7214', '@N', 'in', 3, 3, 7600000, 'PO-20270101-0001', '@N', '2027-01-02T08:00:00Z'),"
            "  ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'out', -2, 0, 41589940, 'DN-20270102-0002', "
            "   'Xuất giao SO-20270101-0002', '2027-01-02T09:00:00Z');";
        // Warranty tickets and returns: the warranty chip shows one of many.
        sql += "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
               "customer_name, sku, item_name, serial_no, qty, status) VALUES ";
        // Spreads the variants by remainders: a ticket number divisible by 3 gets the short
        // customer name, an odd one the long item name. Ticket 6 is a defective return with both
        // texts short; ticket 7 is the warranty one with both long. The zero padding is right for
        // one and two digits (0009, 0010), and the last row closes the statement with a semicolon,
        // so the bound 14 appears twice.
        for (int i = 1; i <= 14; ++i) {
            // Exactly one ticket of the fourteen is a warranty repair, which leaves a filter on
            // that type a single row.
            const bool warranty = i == 7;
            sql += "('RMA-20270103-" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + "', '" +
                   (warranty ? "warranty_repair" : i % 2 ? "sales_return_good" : "sales_return_defective") +
                   "', 2, 'SO-20270101-0002', 1, 'DN-20270102-0001', 2, '" + (i % 3 ? "@N" : "Trần Thị Hoa") +
                   "', 'SIE-6ES7214', '" + (i % 2 ? "@N" : "Biến tần") + "', 'SN-" + std::to_string(i) +
                   "', 1, 'received')" + (i < 14 ? "," : ";");
        }
        // Each pass removes one marker and searches again from the start, so the loop ends only as
        // long as the paste itself does not contain "@N". The same holds for "@D" and the digits.
        for (std::size_t at; (at = sql.find("@N")) != std::string::npos;) sql.replace(at, 2, name);
        for (std::size_t at; (at = sql.find("@D")) != std::string::npos;) sql.replace(at, 2, digits);
        {
            // The inner scope releases the database lock before the main window is opened on the
            // same shared database.
            auto g = db::lock_database(database);
            ASSERT_TRUE(g);
            // The rows refer to one another by number and so rely on ids counted from 1 in
            // insertion order: customer_id 2 is the customer with the long name, and so_item_id 3
            // is the third order line, the delivered one of order 2. A row inserted ahead of these
            // shifts every reference after it.
            ASSERT_TRUE((*g)->exec(sql));
        }
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        // The fixture takes ownership of the window that open_main_window returned.
        window.reset(*opened);
        // The unique_ptr is the one owner. If closing also deleted the window, the pointer would
        // dangle and TearDown would delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1280, 820);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // Sizes and pixels are measured later, so the test must not start before the window is
        // really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The order matters. The window goes first, then the background tasks still running are
        // waited for, while the database member is still alive. Last, objects handed to
        // deleteLater are destroyed by hand, because no event loop runs afterwards to do it.
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The declaration order is part of the set-up: database is opened inside dir, so dir must be
    // constructed first. Destruction runs backwards, so the database goes before its directory.
    test::ProgramTheme theme;
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
};

// Clicks the sidebar button with this object name, unfolding groups first if it is hidden. A
// failed ASSERT leaves this helper alone and does not stop the caller.
void go_to(QWidget& window, const QString& id) {
    auto* nav = window.findChild<QAbstractButton*>(id);
    ASSERT_NE(nav, nullptr) << id.toStdString();
    // Visibility is tested again before each group, so the clicking stops as soon as the page's
    // button has appeared; a further click on its group could fold it away again.
    for (auto* g : window.findChildren<QAbstractButton*>())
        if (!nav->isVisible() && g->objectName().startsWith(QStringLiteral("nav-group-")) && g->isVisible())
            QTest::mouseClick(g, Qt::LeftButton);
    ASSERT_TRUE(nav->isVisible()) << id.toStdString();
    QTest::mouseClick(nav, Qt::LeftButton);
}

// Whether the inside of `cell` on the list's picture holds anything but
// its background: a cell with text that shows none is blank.
bool has_ink(const QImage& picture, QRect cell) {
    // The rectangle is in pixels of the picture, not in widget units. Taking 3 pixels off each
    // side keeps grid lines and cell borders from counting as ink.
    cell = cell.adjusted(3, 3, -3, -3).intersected(picture.rect());
    if (cell.isEmpty()) return true;  // nothing of it is on the screen
    // The background is sampled from the cell itself, so that selected, striped or coloured rows
    // are each judged against their own ground.
    const QRgb ground = picture.pixel(cell.topLeft());
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            // The differences of the three channels are added up and must pass 60. On white, a
            // grey of 240 gives 45 and counts as ground, while 230 gives 75 and counts as ink, so
            // faint shading is not taken for text.
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                    std::abs(qBlue(p) - qBlue(ground)) > 60)
                return true;
        }
    return false;
}

// One list as it is shown now; one line per fault, naming the list, the
// row and the column.
void list_faults(QTableView& table, bool wide_window, std::vector<std::string>& faults) {
    const std::string list = table.objectName().isEmpty() ? std::string("(unnamed list)") : table.objectName().toStdString();
    const QAbstractItemModel* model = table.model();
    // The column set says which columns are fixed, how they align and how they fit. The checks
    // below depend on it, so a list without one is reported and left.
    const ui::ColumnSet* set = ui::fitted_column_set(&table);
    if (!set) {
        faults.push_back(list + ": its columns are kept by nothing the guard knows (no column set)");
        return;
    }
    // The set is indexed by the model's column number from here on; with differing counts that
    // would read past its end or describe the wrong column.
    if (static_cast<int>(set->size()) != model->columnCount()) {
        faults.push_back(list + ": " + std::to_string(model->columnCount()) + " columns beside a set of " +
                         std::to_string(set->size()));
        return;
    }
    const QHeaderView* header = table.horizontalHeader();
    // The space a Qt style leaves beside an item's text: the focus frame margin plus one pixel, on
    // each side.
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    const QFontMetrics fm = table.fontMetrics();
    // The tallest height allowed. With a line spacing of 16 it is 4 * 16 + 14 = 78 px, unless the
    // list's default row height is already larger.
    const int tall = std::max(table.verticalHeader()->defaultSectionSize(), 4 * fm.lineSpacing() + 14);
    const auto title = [&](int col) {
        // Headers may be broken over two lines; the break becomes a space so that a fault stays on
        // one line.
        return "\"" + model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString().replace('\n', ' ').toStdString() + "\"";
    };
    // The actions and the money in view without scrolling sideways.
    if (!wide_window)
        for (int col = 0; col < model->columnCount(); ++col) {
            const ui::TableColumn& c = (*set)[static_cast<std::size_t>(col)];
            // A right-aligned column sized to its content is taken for money; fixed columns are
            // checked along with it.
            const bool money = c.align == ui::ColumnAlign::Right && c.fit == ui::ColumnFit::Content;
            if (table.isColumnHidden(col) || !(c.fixed || money)) continue;
            // sectionPosition does not depend on scrolling, so this is the right edge as seen with
            // the list scrolled fully left. A column starting at 1000 and 120 wide ends at 1120,
            // which is a fault in a viewport of 1100.
            const int right = header->sectionPosition(col) + header->sectionSize(col);
            if (right > table.viewport()->width()) {
                std::string each;  // what each column takes, for the one who mends it
                for (int k = 0; k < model->columnCount(); ++k)
                    if (!table.isColumnHidden(k)) each += " " + title(k) + " " + std::to_string(table.columnWidth(k));
                faults.push_back(list + ": " + title(col) + " ends at " + std::to_string(right) +
                                 " px, past the list's " + std::to_string(table.viewport()->width()) + ":" + each);
            }
        }
    // What each column could give: its width past its header and widest cell.
    std::vector<int> spare(static_cast<std::size_t>(model->columnCount()), 0);
    // Hidden and fixed columns keep a spare of 0, so they are never blamed for holding back room.
    // For the others a negative value means that something in the column is already cut: width 200
    // with needs of 260 gives -60.
    for (int col = 0; col < model->columnCount(); ++col) {
        if (table.isColumnHidden(col) || (*set)[static_cast<std::size_t>(col)].fixed) continue;
        int needs = header->sectionSizeHint(col);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, col);
            // A badge or button over the cell needs its own width and the room it is placed with.
            if (const QWidget* w = table.indexWidget(index)) {
                // The widget covers the cell, so the model's text beneath it does not count
                // towards the width.
                needs = std::max(needs, w->sizeHint().width() + 4);
                continue;
            }
            const QVariant f = index.data(Qt::FontRole);
            const QFontMetrics cell(f.isValid() ? f.value<QFont>() : table.font());
            // The cell's own font is used, since a bold cell needs more room than the table's font
            // would suggest. The width is that of the text unwrapped on one line.
            needs = std::max(needs, cell.horizontalAdvance(shown_text(index)) + 2 * margin + 1);
        }
        // A cell its delegate draws (badges, runs of figures) needs what the delegate says.
        needs = std::max(needs, static_cast<const QAbstractItemView&>(table).sizeHintForColumn(col));
        spare[static_cast<std::size_t>(col)] = table.columnWidth(col) - needs;
    }
    // One picture of the viewport serves all rows. On a scaled screen it has more pixels than the
    // widget has units, so the ratio is kept to convert cell positions.
    const QImage picture = table.viewport()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (table.isRowHidden(r)) continue;
        const int height = table.rowHeight(r);
        const std::string row = list + " row " + std::to_string(r);
        if (height > tall)
            faults.push_back(row + " is " + std::to_string(height) + " px tall, more than four lines (" +
                             std::to_string(tall) + ")");
        const int y = table.rowViewportPosition(r);
        // Both flags cover the whole row: it counts as blank when at least one cell with text was
        // fully in view and none of those cells showed ink.
        bool texted = false;
        bool inked = false;
        for (int col = 0; col < model->columnCount(); ++col) {
            if (table.isColumnHidden(col)) continue;
            const QModelIndex index = model->index(r, col);
            if (QWidget* cell = table.indexWidget(index)) {
                // A badge or button over the cell is whole and inside it.
                for (const QWidget* part : cell->findChildren<QWidget*>()) {
                    const auto* label = qobject_cast<const QLabel*>(part);
                    const auto* button = qobject_cast<const QAbstractButton*>(part);
                    // isVisibleTo asks whether the part would show if the cell widget did, so
                    // parts hidden on purpose are passed over.
                    if ((!label && !button) || !part->isVisibleTo(cell)) continue;
                    if (label && label->text().isEmpty()) continue;
                    const std::string what = row + " " + title(col) + " \"" +
                                             (label ? label->text() : button->text()).toStdString() + "\"";
                    if (part->width() < part->sizeHint().width())
                        faults.push_back(what + " is squeezed to " + std::to_string(part->width()) + " px of " +
                                         std::to_string(part->sizeHint().width()));
                    // The part's position is mapped to the cell widget, since it may sit inside
                    // nested layouts, and is then compared with the column width and row height.
                    // In a column of 120, a button at 100 that is 40 wide runs out.
                    const QRect at(part->mapTo(cell, QPoint(0, 0)), part->size());
                    if (!QRect(QPoint(0, 0), QSize(table.columnWidth(col), height)).contains(at))
                        faults.push_back(what + " runs out of its cell");
                }
                // A cell covered by a widget takes no part in the ink and cut checks, which read
                // the model's text.
                continue;
            }
            const QString text = shown_text(index);
            if (text.trimmed().isEmpty()) continue;
            const QRect cell(table.columnViewportPosition(col), y, table.columnWidth(col), height);
            // The ink test needs the whole cell in the picture, so rows scrolled out or cut by the
            // lower edge are left out of it. They still go through the cut checks below.
            if (y >= 0 && y + height <= table.viewport()->height() && cell.right() < table.viewport()->width()) {
                texted = true;
                // From widget units to picture pixels: at a ratio of 1.5, a cell starting at 100
                // and 80 wide becomes 150 and 120.
                const QRect at(QPoint(qRound(cell.left() * ratio), qRound(cell.top() * ratio)),
                               QSize(qRound(cell.width() * ratio), qRound(cell.height() * ratio)));
                inked = inked || has_ink(picture, at);
            }
            // Cut: wider than its cell on one line, and not whole on the
            // lines its row gives it.
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.isValid() ? f.value<QFont>() : table.font();
            const int room = table.columnWidth(col) - 2 * margin;
            // Text that fits on one line is whole, whatever the row's height.
            if (QFontMetrics(font).horizontalAdvance(text) <= room) continue;
            // shown_text has taken the zero-width breaks out, so the text goes through
            // hyphen_breaks before its wrapped height is measured. Four pixels of the row are held
            // back: a row of 50 px holds at most 46 px of text.
            if (table.wordWrap() && ui::wrapped_cell_text_height(font, ui::hyphen_breaks(text), room) <= height - 4) continue;
            // The first 24 characters are enough to recognise the cell without printing the whole
            // paste.
            const std::string what = row + " " + title(col) + " (\"" + text.left(24).toStdString() + "…\")";
            // The tooltip is searched for the normalised text, so it must contain it with ordinary
            // spaces and no zero-width breaks in between.
            if (!ui::cell_tooltip(&table, index).contains(text))
                faults.push_back(what + " is cut and its tooltip does not hold its whole text");
            if (table.textElideMode() == Qt::ElideNone)
                faults.push_back(what + " is cut with no \"…\"");
            // Any column of the row with room is beside it: the fitter can hand its room on.
            for (int other = 0; other < model->columnCount(); ++other) {
                if (other == col) continue;
                // Less than 24 px is too little to count. Every column with more is reported
                // separately, so one cut cell can give several faults.
                if (spare[static_cast<std::size_t>(other)] >= 24)
                    faults.push_back(what + " is cut beside " + title(other) + ", which has " +
                                     std::to_string(spare[static_cast<std::size_t>(other)]) + " px to spare");
            }
        }
        if (texted && !inked) faults.push_back(row + " shows blank while its model has text");
    }
}

// Every list the sidebar's pages show, and again after each of their
// filter chips, at 1280x820 and 1366x768 (on a screen that holds it).
TEST_F(ListRowsShellTest, EveryListOfEveryPageHoldsItsLongRowsReadably) {
    // The shell may fill its sidebar after the window is shown, so the test waits for a known
    // button before it looks anything up.
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    QWidget* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar-shell"));
    ASSERT_NE(sidebar, nullptr);
    QStringList pages;
    // The predicate refills pages on each call, so the list kept is the one from the last call.
    // Waiting for at least 12 avoids walking a sidebar that is only partly filled.
    ASSERT_TRUE(wait_until([&] {
        pages = test::sidebar_pages(sidebar);
        return pages.size() >= 12;
    })) << pages.size() << " pages";
    // Collects the names of lists seen with rows over both sizes, all pages and all chips, for the
    // check at the end.
    std::set<std::string> judged;
    int sizes = 0;
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        window->resize(size);
        QTest::qWait(50);
        // The size is read back after the event loop has run, because the window system may have
        // refused or clipped it. Such a size is skipped, since its measurements would be for
        // another width.
        if (window->size() != size) continue;  // a screen too small for it
        ++sizes;
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (const QString& page : pages) {
            SCOPED_TRACE(page.toStdString() + " at " + at);
            go_to(*window, page);
            // Waiting on the pool blocks this thread, so whatever the tasks posted back to it is
            // handled only in the waits that follow; the lists are not filled before those have
            // run.
            ui::background_pool().waitForDone(3000);
            // Until the fade ends the page left is still shown.
            if (auto* fade = window->findChild<QPropertyAnimation*>(QStringLiteral("section-fade")))
                wait_until([fade] { return fade->state() == QAbstractAnimation::Stopped; }, 2000);
            QTest::qWait(120);
            // The page's filters, as the lists mark their chips.
            std::vector<QPointer<QPushButton>> chips;
            // The chips are gathered once, before any is clicked. A click may rebuild the page,
            // and QPointer turns null when its button is destroyed, which the loop below tests.
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->isVisible() && b->property("filter_chip").toBool())
                    chips.emplace_back(b);
            // The page as it opens, then after each chip.
            for (std::size_t step = 0; step <= chips.size(); ++step) {
                // Step 0 clicks nothing and step n clicks chip n - 1, so a page with 3 chips is
                // judged in 4 states. Nothing is reset in between: each click acts on the state
                // the one before it left.
                std::string state = "as it opens";
                if (step > 0) {
                    QPushButton* chip = chips[step - 1];
                    // An earlier click can remove or hide a chip; that state is then skipped
                    // without a failure.
                    if (!chip || !chip->isVisible()) continue;
                    state = "after " + chip->objectName().toStdString();
                    QTest::mouseClick(chip, Qt::LeftButton);
                    ui::background_pool().waitForDone(3000);
                    QTest::qWait(120);
                }
                SCOPED_TRACE(state);
                for (QTableView* table : window->findChildren<QTableView*>()) {
                    // The search also finds the tables of pages not on show, and empty lists have
                    // no rows to judge.
                    if (!table->isVisible() || !table->model() || table->model()->rowCount() == 0) continue;
                    // Noted before the faults are gathered, so a list with faults still counts as
                    // reached.
                    judged.insert(table->objectName().toStdString());
                    std::vector<std::string> faults;
                    // The check that actions and money are in view applies at 1280 px alone; at
                    // 1366 px wide_window turns it off, while the other checks run at both sizes.
                    list_faults(*table, size.width() > 1280, faults);
                    for (const std::string& f : faults) ADD_FAILURE() << f;
                }
                // Pictures are taken only when the variable is set and not empty, and after the
                // checks, so the waiting inside save_picture does not affect them.
                if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
                    // The chip's name keeps the pictures of one page apart: the opening state
                    // gives "rows-<page>-1280x820.png" and the others carry "-<chip>" after the
                    // page. All four parts go into one arg() call, so a percent sign in a name is
                    // not taken for a placeholder.
                    const QString chip = step == 0 ? QString() : QStringLiteral("-") + chips[step - 1]->objectName();
                    EXPECT_TRUE(save_picture(*window, QStringLiteral("%1/rows-%2%3-%4.png")
                                                          .arg(QString::fromUtf8(out), page, chip,
                                                               QString::fromStdString(at))));
                }
            }
        }
    }
    // If both sizes were skipped, the loop would end without judging anything; this turns that
    // into a failure.
    EXPECT_GE(sizes, 1);
    // Lists without rows are passed over silently above, so a seed row that stops reaching its
    // page would go unnoticed. Requiring five lists by name prevents that for them, and the joined
    // names show in the failure what was reached instead.
    std::string seen;
    for (const std::string& s : judged) seen += " " + s;
    // Each list named in the faults must have been reached with rows.
    for (const char* list : {"sup-table", "customers-table", "inv-rma-table", "einv-table", "bo-table"})
        EXPECT_TRUE(judged.count(list)) << list << " was never judged with rows; judged:" << seen;
}

}  // namespace
}  // namespace zarem::app
