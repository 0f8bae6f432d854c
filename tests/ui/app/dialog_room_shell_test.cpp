// Every dialog of the shell's dialog table, opened over the running shell at
// the two window sizes users have (1280 by 820, and 1366 by 768 on a laptop)
// with a file of long names and big amounts: a customer of 120 characters, a
// quotation of 33 lines whose name runs to 168 characters, an SKU of 40 and
// amounts near 10^12 đ. Each dialog keeps its primary buttons inside the
// window and in view, cuts no label or field text while it has room, opens
// its scrolling bodies and lists at a whole row, names no kind by the
// program's own code for it, and opens with no partner chosen for the user.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <set>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "cut_text_faults.h"
#include "identifier_faults.h"
#include "program_theme.h"
#include "shell_dialog_table.h"
#include "support/test_support.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui {
namespace {

using quote_builder::testing::settle;
using quote_builder::testing::wait_until;

constexpr const char* kCustomer =
    "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Công nghiệp và Xây dựng Hạ tầng Điện nước Minh Phát Sài Gòn Chi "
    "nhánh Bến Tre";
constexpr const char* kLongLine =
    "Máy bơm ly tâm trục ngang đa tầng cánh inox 304 công suất 3HP điện áp 380V ba pha kèm tủ điều khiển biến "
    "tần, phao điện, rơ le bảo vệ và bộ khớp nối mềm chống rung DN50";
constexpr const char* kLongSku = "BOM-CNP-CDLF-3HP-380V-INOX304-DN50-KIT01";
constexpr const char* kSupplier =
    "Công ty Cổ phần Thiết bị Công nghiệp và Tự động hóa Kỹ thuật Điện Cơ Miền Nam Việt Nam Chi nhánh Thành phố "
    "Hồ Chí Minh";
constexpr int kLines = 33;
constexpr std::int64_t kBigPrice = 999'999'999'999;  // the last line's price and total

QRect global_rect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

QDialog* shown_dialog(const QString& id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == id) return d;
    return nullptr;
}

// Whether `w` is whole inside every scrolling view around it, up to `d`.
bool wholly_in_view(const QWidget* w, const QDialog& d) {
    const QRect at = global_rect(w);
    for (QWidget* p = w->parentWidget(); p && p != &d; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            if (!global_rect(area->viewport()).contains(at)) return false;
    return global_rect(&d).contains(at);
}

// The room a line edit gives its text: the style's contents less the text
// margins and the 2 px QLineEdit keeps each side.
int text_room(const QLineEdit& input) {
    QStyleOptionFrame opt;
    opt.initFrom(&input);
    opt.rect = input.rect();
    opt.lineWidth = input.hasFrame() ? input.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &input) : 0;
    const QMargins tm = input.textMargins();
    return input.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &input).width() - tm.left() - tm.right() -
           2 * 2;
}

// A field whose value is cut: a quantity, a price, a code or a date (text a
// third of the room or shorter, which any dialog has room for) wider than
// its box. Free text longer than that scrolls inside its box as it is typed.
void field_text_faults(const QWidget& d, const QRect& room, std::vector<std::string>& faults) {
    for (const QLineEdit* input : d.findChildren<QLineEdit*>()) {
        if (!input->isVisibleTo(&d) || input->text().isEmpty() || input->echoMode() != QLineEdit::Normal) continue;
        if (test::scrolled_out_of_view(d, input)) continue;
        const int needs = input->fontMetrics().horizontalAdvance(input->text());
        if (needs > room.width() / 3) continue;
        if (needs > text_room(*input))
            faults.push_back(test::widget_name(input) + ": \"" + input->text().toStdString() + "\" needs " +
                             std::to_string(needs) + " px, its box shows " + std::to_string(text_room(*input)));
    }
}

// A list that opens cut through a row: scrolled to the top, its view ends
// inside a row instead of below one.
void list_fold_faults(const QDialog& d, std::vector<std::string>& faults) {
    for (const QAbstractItemView* list : d.findChildren<QAbstractItemView*>()) {
        if (!list->isVisibleTo(&d) || !list->model() || list->verticalScrollBar()->maximum() == 0) continue;
        if (list->verticalScrollBar()->value() != 0) continue;
        const int fold = list->viewport()->height();
        const QModelIndex at = list->indexAt(QPoint(1, fold - 1));
        if (!at.isValid()) continue;
        const QRect row = list->visualRect(at);
        if (row.bottom() > fold - 1 && row.top() < fold - 1)
            faults.push_back(test::widget_name(list) + " opens cut through row " + std::to_string(at.row() + 1) +
                             ": its fold at " + std::to_string(fold) + " px, the row from " +
                             std::to_string(row.top()) + " to " + std::to_string(row.bottom() + 1));
    }
}

// The partners of the file (customers and suppliers, by name and company).
std::set<QString> partner_names(db::SharedDatabase& database) {
    std::set<QString> out;
    auto db = db::lock_database(database);
    if (!db) return out;
    for (const char* sql : {"SELECT name FROM suppliers", "SELECT company_name FROM suppliers",
                            "SELECT name FROM customers", "SELECT company_name FROM customers"}) {
        auto st = (*db)->prepare(sql);
        if (!st) continue;
        while (true) {
            auto row = st->step();
            if (!row || !*row) break;
            auto text = st->get_text(0);
            const QString name = text ? QString::fromStdString(*text).trimmed() : QString();
            if (!name.isEmpty()) out.insert(name);
        }
    }
    return out;
}

// A choice made for the user: a list of partners opened on one of them, or
// a partner's chip already ticked, in a dialog the user has not touched.
void pre_made_choice_faults(const QDialog& d, const std::set<QString>& partners, std::vector<std::string>& faults) {
    for (const QComboBox* box : d.findChildren<QComboBox*>()) {
        if (!box->isVisibleTo(&d) || box->count() < 2) continue;
        const QString chosen = box->currentText().trimmed();
        for (const QString& p : partners)
            if (!chosen.isEmpty() && chosen.contains(p)) {
                faults.push_back(test::widget_name(box) + ": opens on \"" + chosen.toStdString() +
                                 "\", a partner the user did not choose");
                break;
            }
    }
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&d) || !b->isCheckable() || !b->isChecked()) continue;
        for (const QString& p : partners)
            if (b->text().contains(p)) {
                faults.push_back(test::widget_name(b) + ": \"" + b->text().toStdString() +
                                 "\" is ticked, a partner the user did not choose");
                break;
            }
    }
}

// Counts the presses inside dialogs: a dialog its opener has worked in (a
// partner picked) keeps its size under the pointer, its fold where it falls.
class PressCount : public QObject {
public:
    PressCount() { qApp->installEventFilter(this); }
    ~PressCount() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            if (auto* w = qobject_cast<QWidget*>(watched); w && qobject_cast<QDialog*>(w->window())) ++presses;
        return false;
    }
};

// Everything wrong with an opened dialog, one line per fault.
enum class Use { Opened, Worked };
std::vector<std::string> room_faults(const QDialog& d, const QRect& window, const char* primary, Use use) {
    std::vector<std::string> faults;
    const QRect frame = d.frameGeometry();
    if (!window.contains(frame))
        faults.push_back(fmt::format("the dialog {}x{} at {},{} leaves the window", frame.width(), frame.height(),
                                     frame.x(), frame.y()));
    if (*primary) {
        auto* press = d.findChild<QAbstractButton*>(QString::fromLatin1(primary));
        if (!press || !press->isVisibleTo(&d))
            faults.push_back(std::string(primary) + " is not shown");
        else if (!wholly_in_view(press, d) || !window.contains(global_rect(press)))
            faults.push_back(std::string(primary) + " is out of view");
    }
    // The buttons outside the scrolling bodies: whole, inside the dialog and
    // never lying over a body.
    const auto bodies = d.findChildren<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&d) || b->objectName().isEmpty()) continue;
        bool scrolls = false;
        for (const QWidget* p = b->parentWidget(); p && p != &d; p = p->parentWidget())
            scrolls = scrolls || qobject_cast<const QAbstractScrollArea*>(p);
        if (b->width() < b->minimumSizeHint().width())
            faults.push_back(fmt::format("{} is {} px wide, its text needs {}", b->objectName().toStdString(),
                                         b->width(), b->minimumSizeHint().width()));
        if (scrolls) {
            // Read without scrolling sideways: a button in view is whole across its list.
            for (const QWidget* p = b->parentWidget(); p && p != &d; p = p->parentWidget())
                if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
                    const QRect view = global_rect(area->viewport());
                    const QRect at = global_rect(b);
                    if (at.bottom() >= view.top() && at.top() <= view.bottom() &&
                        (at.left() < view.left() || at.right() > view.right()))
                        faults.push_back(b->objectName().toStdString() + " is cut on the side of its list");
                    break;
                }
            continue;
        }
        if (!global_rect(&d).contains(global_rect(b)) || !window.contains(global_rect(b)))
            faults.push_back(b->objectName().toStdString() + " lies outside its dialog or the window");
        for (const QScrollArea* body : bodies)
            if (body->isVisibleTo(&d) && global_rect(b).intersects(global_rect(body)))
                faults.push_back(b->objectName().toStdString() + " lies over the scrolling body");
    }
    for (std::string& f : test::cut_text_faults(d)) faults.push_back(std::move(f));
    field_text_faults(d, dialog_room(d), faults);
    test::identifier_faults(d, faults);
    if (use == Use::Opened) {
        test::fold_row_faults(d, faults);
        list_fold_faults(d, faults);
    }
    return faults;
}

void picture(QWidget& d, const QString& name) {
    const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QSaveFile file(QString::fromUtf8(dir) + QStringLiteral("/room-%1.png").arg(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && d.grab().save(&file, "PNG") && file.commit()) << name.toStdString();
}

class DialogRoomShellTest : public ::testing::Test, public DialogShell {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(fmt::format(
                "INSERT INTO customers (id, name, company_name, phone, tax_code) VALUES "
                "  (1, 'Lê Văn Bình', '{0}', '0281234567', '0101234567');"
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount) VALUES "
                "  (1, 'BG-20270103-0001', 1, '2027-01-03', 'superseded', 1, 25000000),"
                "  (2, 'BG-20270103-0001', 2, '2027-01-03', 'draft', 1, {1});"
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  line_total) VALUES (1, 0, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Cái', 2, 12500000, "
                "  25000000);"
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  deposit_required, deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
                "  (1, 'SO-20270103-0001', 2, 'BG-20270103-0001', 1, '{0}', 'confirmed', 300000000000, 0, "
                "   'pending', {1}, {1}, 'u-1');",
                kCustomer, quote_total())));
            // The quotation's lines and the order's: the first named at
            // length, the last one at the biggest price.
            for (int i = 0; i < kLines; ++i) {
                const bool last = i == kLines - 1;
                const std::string sku = i == 0 ? kLongSku : fmt::format("VT-{:03}", i);
                const std::string name = i == 0 ? kLongLine : fmt::format("Van bướm tay gạt DN{} thân gang", 50 + i);
                const std::int64_t qty = last ? 1 : 12;
                const std::int64_t price = last ? kBigPrice : 1'250'000 + i;
                auto st = (*db)->prepare(
                    "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                    "  line_total) VALUES (2, ?1, ?2, ?3, 'Cái', ?4, ?5, ?4 * ?5)");
                ASSERT_TRUE(st);
                ASSERT_TRUE(st->bind(1, i) && st->bind(2, sku) && st->bind(3, name) && st->bind(4, qty) &&
                            st->bind(5, price));
                ASSERT_TRUE(st->run());
                auto so = (*db)->prepare(
                    "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
                    "  net_unit_price, line_total) VALUES (?1, 1, ?2, ?3, ?4, 0, ?5, ?5, ?4 * ?5)");
                ASSERT_TRUE(so);
                ASSERT_TRUE(so->bind(1, i + 1) && so->bind(2, sku) && so->bind(3, name) && so->bind(4, qty) &&
                            so->bind(5, price));
                ASSERT_TRUE(so->run());
            }
        }
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A window of `size` fits the screen the tests run on (a real X screen
    // of 1280 by 820 under Xvfb holds only the smaller size; a window
    // manager's frame takes its own share, and the window keeps to what is left).
    bool fits_the_screen(const QSize size) const {
        const QRect area = screen_area_of(*window);
        if (area.width() >= size.width() && area.height() >= size.height()) return true;
        if (area.width() >= size.width() - 40 && area.height() >= size.height() - 80) return true;
        std::fprintf(stderr, "%dx%d does not fit the screen's %dx%d: left out\n", size.width(), size.height(),
                     area.width(), area.height());
        return false;
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    static std::int64_t quote_total() {
        std::int64_t total = kBigPrice;
        for (int i = 0; i < kLines - 1; ++i) total += 12 * (1'250'000 + i);
        return total;
    }

    app::MainWindow& shell_window() override { return *window; }
    db::SharedDatabase& shell_database() override { return database; }
    void click(const char* id) override {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    quote_builder::QuotesView* quotes_on_quote_two() override {
        click("nav-sales-quotes");
        auto* quotes = window->findChild<quote_builder::QuotesView*>();
        EXPECT_NE(quotes, nullptr);
        if (!quotes) return nullptr;
        EXPECT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>(QStringLiteral("open-q-0"));
            return b && b->isVisible();
        }));
        click("open-q-0");
        EXPECT_TRUE(wait_until([&] { return quotes->builder().quote().id == 2; }));
        settle();
        return quotes;
    }
    b2b::SalesOrderBundle order() override {
        auto b = b2b::load_sales_order_with_customer_locked(database, 1);
        EXPECT_TRUE(b && *b);
        return b && *b ? **b : b2b::SalesOrderBundle{};
    }
    // A supplier of a long name, an order to it for the first line, and a
    // delivered note of the sales order carrying the order's first lines.
    void seed_documents() override {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(fmt::format(
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Trần Bình', '{0}');"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "  VALUES (1, 'PO-20270103-0001', 1, '{0}', 'ordered', '2027-01-03', 900000000000);"
            "INSERT INTO purchase_order_items (po_id, sku, item_name, unit, ordered_qty, unit_cost, line_total) "
            "  VALUES (1, '{1}', '{2}', 'Bộ', 12, 75000000000, 900000000000);",
            kSupplier, kLongSku, kLongLine)));
        // Delivered notes enough to fill the list a return is picked from.
        for (int n = 1; n <= 12; ++n) {
            auto st = (*db)->prepare(
                "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
                "  status) VALUES (?1, printf('DN-20270103-%04d', ?1), 1, 'SO-20270103-0001', 1, ?2, '2027-01-03', "
                "  'delivered')");
            ASSERT_TRUE(st);
            ASSERT_TRUE(st->bind(1, n) && st->bind(2, std::string(kCustomer)));
            ASSERT_TRUE(st->run());
            auto item = (*db)->prepare(
                "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, unit, ordered_qty, delivered_qty) "
                "  SELECT ?1, id, sku, item_name, 'Cái', ordered_qty, 1 FROM sales_order_items WHERE id <= 3");
            ASSERT_TRUE(item);
            ASSERT_TRUE(item->bind(1, n));
            ASSERT_TRUE(item->run());
        }
    }

    test::ProgramTheme theme;
    test::TempDataDir dir;
    test::TestClock clock{"2027-01-03 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
};

// A fault the guard finds and that is not mended at once waits here, as
// "dialog/widget": counted, not failed, and failing once mended so the
// entry cannot linger. Empty: every dialog of the table keeps its room.
const std::set<std::string> kRoomFaultsNotYetMended = {
};

TEST_F(DialogRoomShellTest, EveryDialogKeepsItsButtonsAndTextsWholeAtBothWindowSizes) {
    std::set<std::string> not_yet_mended = kRoomFaultsNotYetMended;
    std::set<std::string> seen;
    const QSize sizes[] = {{1280, 820}, {1366, 768}};
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        const std::set<QString> partners = partner_names(database);
        for (const QSize size : sizes) {
            const std::string at = fmt::format("{}x{}", size.width(), size.height());
            SCOPED_TRACE(at);
            if (!fits_the_screen(size)) continue;
            window->resize(size);
            settle();
            for (const GuardDialog& g : table) {
                SCOPED_TRACE(g.id);
                PressCount count;
                g.open();
                QDialog* d = nullptr;
                ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; }))
                    << g.id << " did not open";
                settle();
                QTest::qWait(20);
                settle();
                std::vector<std::string> faults =
                    room_faults(*d, window->frameGeometry(), g.primary, count.presses > 0 ? Use::Worked : Use::Opened);
                if (count.presses == 0) pre_made_choice_faults(*d, partners, faults);
                for (const std::string& f : faults) {
                    std::string widget = f.substr(0, f.find(' '));
                    if (!widget.empty() && widget.back() == ':') widget.pop_back();
                    if (const std::string key = std::string(g.id) + "/" + widget; not_yet_mended.contains(key)) {
                        seen.insert(key);
                        continue;
                    }
                    ADD_FAILURE() << at << " " << g.id << " (" << d->width() << "x" << d->height() << "): " << f;
                }
                picture(*d, QStringLiteral("%1-%2").arg(QString::fromLatin1(g.id), QString::fromStdString(at)));
                d->reject();
                settle();
                if (g.after) g.after();
            }
        }
    });
    for (const std::string& k : kRoomFaultsNotYetMended)
        EXPECT_TRUE(seen.contains(k)) << "mended: take it off the list: " << k;
}

// Where a notice is seen: shown, whole inside the window that draws it, and
// not under `dialog` unless it is drawn by that dialog.
std::string notice_fault(const ToastWidget* toast, const QDialog* dialog) {
    if (!toast) return "no notice was made";
    if (!toast->isVisible()) return "the notice is hidden";
    const QWidget* drawn_by = toast->window();
    const QRect in_window(toast->mapTo(drawn_by, QPoint(0, 0)), toast->size());
    if (!QRect(QPoint(0, 0), drawn_by->size()).contains(in_window))
        return fmt::format("the notice ({},{} {}x{}) is cut by {} ({}x{})", in_window.x(), in_window.y(),
                           in_window.width(), in_window.height(), drawn_by->objectName().toStdString(),
                           drawn_by->width(), drawn_by->height());
    if (dialog && drawn_by != dialog) {
        const QRect global(toast->mapToGlobal(QPoint(0, 0)), toast->size());
        if (global.intersects(dialog->frameGeometry()))
            return fmt::format("the notice is drawn by {} under the dialog", drawn_by->objectName().toStdString());
    }
    return {};
}

// A notice raised while a dialog of the table is open, from every place
// notices come from then (the window that opened it, as background work and
// most dialogs report; the dialog itself), is seen whole over the dialog or
// beside it, never drawn under it; and it outlives the dialog: once the
// dialog closes, it shows on the window.
TEST_F(DialogRoomShellTest, EveryDialogShowsTheNoticesRaisedWhileItIsOpen) {
    const int delay = ToastHost::auto_hide_delay_ms();
    ToastHost::set_auto_hide_delay_ms(600000);
    const QSize sizes[] = {{1280, 820}, {1366, 768}};
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        for (const QSize size : sizes) {
            const std::string at = fmt::format("{}x{}", size.width(), size.height());
            SCOPED_TRACE(at);
            if (!fits_the_screen(size)) continue;
            window->resize(size);
            settle();
            for (const GuardDialog& g : table) {
                SCOPED_TRACE(g.id);
                g.open();
                QDialog* d = nullptr;
                ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; }))
                    << g.id << " did not open";
                settle();
                struct From {
                    const char* name;
                    QWidget* widget;
                };
                const From froms[] = {{"the window", window.get()},
                                      {"the dialog's opener", d->parentWidget() ? d->parentWidget()->window() : d},
                                      {"the dialog", d}};
                std::vector<QPointer<ToastWidget>> raised;
                for (const From& from : froms) {
                    raised.emplace_back(push_error_toast(
                        from.widget, QStringLiteral("Không lưu được: kiểm tra lại dữ liệu (%1).")
                                         .arg(QString::fromLatin1(from.name))));
                    settle();
                    if (const std::string f = notice_fault(raised.back(), d); !f.empty())
                        ADD_FAILURE() << at << " " << g.id << " (" << d->width() << "x" << d->height()
                                      << "), raised on " << from.name << ": " << f;
                }
                picture(*d, QStringLiteral("notice-%1-%2").arg(QString::fromLatin1(g.id), QString::fromStdString(at)));
                d->reject();
                settle();
                if (g.after) g.after();
                settle();
                for (std::size_t i = 0; i < raised.size(); ++i) {
                    if (const std::string f = notice_fault(raised[i], nullptr); !f.empty())
                        ADD_FAILURE() << at << " " << g.id << ", raised on " << froms[i].name
                                      << ", after the dialog closed: " << f;
                    if (raised[i]) raised[i]->close_toast();
                }
                settle();
            }
        }
    });
    ToastHost::set_auto_hide_delay_ms(delay);
}

// The builder over the same quotation, opened by a Manager while it waits
// for the price review: the header keeps the quotation's code whole beside
// its actions, and the last line, the biggest, reads its price and total
// whole, as do the totals under the lines.
// The sender's name, phone and e-mail under the quotation, as a sales
// department fills them: each reads whole in its box at both window sizes
// (the e-mail once showed "on.kinhdoanh@cty.vn" of its address).
TEST_F(DialogRoomShellTest, TheBuilderShowsTheSendersDetailsWholeAtBothWindowSizes) {
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    struct Field {
        const char* what;
        QLineEdit* input;
        const char* text;
    };
    const Field fields[] = {
        {"name", quotes->builder().sender_name_input(), "Nguyễn Thị Thanh Hương"},
        {"phone", quotes->builder().sender_phone_input(), "0903 123 456"},
        {"e-mail", quotes->builder().sender_email_input(), "phong.kinhdoanh@cty.vn"},
    };
    for (const Field& f : fields) {
        ASSERT_NE(f.input, nullptr) << f.what;
        f.input->setText(QString::fromUtf8(f.text));
        f.input->setCursorPosition(0);
    }
    const QSize sizes[] = {{1280, 820}, {1366, 768}};
    for (const QSize size : sizes) {
        const std::string at = fmt::format("{}x{}", size.width(), size.height());
        if (!fits_the_screen(size)) continue;
        window->resize(size);
        settle();
        QTest::qWait(30);
        settle();
        for (QWidget* p = fields[0].input->parentWidget(); p; p = p->parentWidget())
            if (auto* page = qobject_cast<QScrollArea*>(p)) {
                page->ensureWidgetVisible(fields[0].input, 50, 200);
                break;
            }
        settle();
        picture(*window, QStringLiteral("builder-sender-%1").arg(QString::fromStdString(at)));
        for (const Field& f : fields) {
            ASSERT_TRUE(f.input->isVisible()) << at << " " << f.what;
            const int needs = f.input->fontMetrics().horizontalAdvance(f.input->text());
            EXPECT_LE(needs, text_room(*f.input))
                << at << " the sender's " << f.what << " \"" << f.text << "\" needs " << needs << " px, its box ("
                << f.input->width() << " px) shows " << text_room(*f.input);
        }
    }
}

TEST_F(DialogRoomShellTest, TheBuilderReadsItsCodeLinesAndTotalsWholeAtBothWindowSizes) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // Past its validity and its reply date, and reviewed once before:
        // every badge the header can show beside the code.
        ASSERT_TRUE((*db)->exec(
            "UPDATE quotes SET status = 'pending_approval', valid_until = '2027-01-01', "
            "  response_deadline = '2027-01-02', approved_by = 'Nguyễn Thị Quản Lý Kinh Doanh' WHERE id = 2"));
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quotes->role = UserRole::Manager;
    const QSize sizes[] = {{1280, 820}, {1366, 768}};
    for (const QSize size : sizes) {
        const std::string at = fmt::format("{}x{}", size.width(), size.height());
        SCOPED_TRACE(at);
        if (!fits_the_screen(size)) continue;
        window->resize(size);
        settle();
        QTest::qWait(30);
        settle();
        auto* header = window->findChild<QWidget*>(QStringLiteral("builder-header-bar"));
        ASSERT_NE(header, nullptr);
        ASSERT_TRUE(header->isVisible());
        ASSERT_NE(header->findChild<QWidget*>(QStringLiteral("approve-margin-btn")), nullptr)
            << "the header of a quotation waiting for its review";
        std::vector<std::string> faults = test::cut_text_faults(*header);
        const QRect bar = global_rect(header);
        for (const QAbstractButton* b : header->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(header) || b->objectName().isEmpty()) continue;
            if (b->width() < b->minimumSizeHint().width() || !bar.contains(global_rect(b)))
                faults.push_back(fmt::format("{} is cut: {} px of {} at {}", b->objectName().toStdString(), b->width(),
                                             b->minimumSizeHint().width(), global_rect(b).x()));
        }
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("builder-scroll"));
        ASSERT_NE(scroll, nullptr);
        auto* last = scroll->findChild<QWidget*>(QStringLiteral("item-row-%1").arg(kLines - 1));
        ASSERT_NE(last, nullptr);
        scroll->ensureWidgetVisible(last, 0, 0);
        settle();
        for (std::string& f : test::cut_text_faults(*last)) faults.push_back(std::move(f));
        // The row paints its figures itself, eliding what its cell cannot hold.
        for (const quote_builder::PaintedText* t : last->findChildren<quote_builder::PaintedText*>())
            if (t->isVisible() && t->width() < t->sizeHint().width())
                faults.push_back(fmt::format("{}: \"{}\" needs {} px, has {}", test::widget_name(t),
                                             t->text().toStdString(), t->sizeHint().width(), t->width()));
        field_text_faults(*last, dialog_room(*window), faults);
        if (auto* price = last->findChild<QLineEdit*>(QStringLiteral("price-text-%1").arg(kLines - 1)))
            EXPECT_EQ(price->text().remove(QLatin1Char('.')).toStdString(), std::to_string(kBigPrice));
        // The totals under the lines.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        for (std::string& f : test::cut_text_faults(*scroll->widget())) faults.push_back(std::move(f));
        for (const std::string& f : faults) ADD_FAILURE() << at << ": " << f;
        if (const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR"); !dir.isEmpty()) {
            header->grab().save(QString::fromUtf8(dir) +
                                QStringLiteral("/room-builder-header-%1.png").arg(QString::fromStdString(at)));
            scroll->ensureWidgetVisible(last, 0, 0);
            settle();
            window->grab().save(QString::fromUtf8(dir) + QStringLiteral("/room-builder-%1.png").arg(QString::fromStdString(at)));
        }
    }
}

}  // namespace
}  // namespace zarem::ui
