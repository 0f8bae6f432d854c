// Where the main window and its dialogs land on a 1280 by 820 screen once a
// desktop window manager frames them: every frame, title bar included,
// inside the screen's available area, and each dialog opening centred over
// the window. Run by tests/ui/placement_openbox.sh, which starts the
// manager; elsewhere (no frames to see) the tests skip.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QLabel>
#include <QVBoxLayout>
#include <QTimer>
#include <QWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "support/test_support.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/startup.h"
#include "ui/catalog/catalog_dialogs.h"
#include "ui/catalog/catalog_view.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_form_dialog.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui {
namespace {

using quote_builder::testing::settle;
using quote_builder::testing::wait_until;

// What a window manager's buttons and margins take from the title bar.
constexpr int kTitleBarButtons = 140;

std::string text_of(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// The manager has put its frame around the window (and the fits that follow have run).
bool framed(const QWidget& w) {
    const bool done = wait_until([&] { return w.frameGeometry() != w.geometry(); }, 3000);
    settle(300);
    return done;
}

QDialog* shown_dialog(const QString& id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == id) return d;
    return nullptr;
}

void picture(QWidget& w, const QString& name) {
    const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The whole screen: the frames the manager drew are what is looked at.
    const QPixmap shot = w.screen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QStringLiteral("/placement-%1.png").arg(name)));
}

class WindowPlacementWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("ZAREM_WINDOW_MANAGER"))
            GTEST_SKIP() << "no window manager (tests/ui/placement_openbox.sh runs these)";
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO customers (id, name, company_name) VALUES (1, 'Lê Văn Bình', 'Công ty TNHH Minh Phát');"
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount) VALUES "
                "  (1, 'BG-20270101-001', 1, '2027-01-01', 'approved', 1, 25000000);"
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  line_total) VALUES (1, 0, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Cái', 2, 12500000, 25000000);"
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  deposit_required, deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
                "  (1, 'SO-20270101-001', 1, 'BG-20270101-001', 1, 'Công ty TNHH Minh Phát', 'confirmed', "
                "   7500000, 0, 'pending', 25000000, 25000000, 'u-1');"
                "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
                "  net_unit_price, line_total) VALUES "
                "  (1, 1, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 2, 0, 12500000, 12500000, 25000000);"));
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
        ASSERT_TRUE(framed(*window)) << "the window manager never framed the window";
        area = window->screen()->availableGeometry();
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // The dialog's frame inside the screen and the window, its title bar
    // on the screen, its middle over the window's (within the room it has).
    void expect_placed(const char* id, const QString& suffix = {}) {
        SCOPED_TRACE(id);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(id))) != nullptr; }));
        ASSERT_TRUE(framed(*d)) << id << ": never framed";
        const QRect frame = d->frameGeometry();
        const QRect over = window->frameGeometry() & area;
        EXPECT_TRUE(area.contains(frame)) << id << ": frame " << text_of(frame) << " leaves the screen "
                                          << text_of(area);
        EXPECT_TRUE(over.contains(frame)) << id << ": frame " << text_of(frame) << " leaves the window "
                                          << text_of(over);
        EXPECT_GT(d->geometry().top(), area.top()) << id << ": the title bar is above the screen";
        constexpr int kSlack = 4;
        if (frame.width() < over.width() - 2 * kSlack) {
            EXPECT_LE(std::abs(frame.center().x() - over.center().x()), kSlack)
                << id << ": frame " << text_of(frame) << " is not centred across the window " << text_of(over);
        }
        if (frame.height() < over.height() - 2 * kSlack) {
            EXPECT_LE(std::abs(frame.center().y() - over.center().y()), kSlack)
                << id << ": frame " << text_of(frame) << " is not centred down the window " << text_of(over);
        }
        // The manager draws the title beside its buttons: the dialog is
        // wide enough for the whole title ("Hủy Đơn hàng (SO) — SO-... m —").
        QFont bold = d->font();
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + kTitleBarButtons;
        EXPECT_GE(d->width(), std::min(title, area.width() - 2 * 8))
            << id << ": \"" << d->windowTitle().toStdString() << "\" needs " << title << " px of title bar";
        picture(*d, QString::fromLatin1(id) + suffix);
        d->reject();
        settle();
    }
    quote_builder::QuotesView* quotes() {
        click("nav-sales-quotes");
        return window->findChild<quote_builder::QuotesView*>();
    }
    b2b::SalesOrderBundle order() {
        auto b = b2b::load_sales_order_with_customer_locked(database, 1);
        EXPECT_TRUE(b && *b);
        return b && *b ? **b : b2b::SalesOrderBundle{};
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "placement.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QRect area;
};

TEST_F(WindowPlacementWmTest, MainWindowFrameAndTitleBarStayOnTheScreen) {
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << text_of(frame) << " on the screen " << text_of(area);
    EXPECT_GT(window->geometry().top(), area.top()) << "the title bar is above the screen";
    // It still takes the screen it is given: no band left around it.
    EXPECT_GE(frame.width(), area.width() - 2 * 8);
    EXPECT_GE(frame.height(), area.height() - 2 * 8);
    picture(*window, QStringLiteral("main-window"));
}

TEST_F(WindowPlacementWmTest, DialogsOpenCentredOverTheWindowWithTheirTitleBarOnTheScreen) {
    quote_builder::QuotesView* view = quotes();
    ASSERT_NE(view, nullptr);
    quote_builder::open_so_detail_dialog(*view, order());
    expect_placed(quote_builder::kSoDetailDialogId);
    quote_builder::open_deposit_qr_dialog(*view, order());
    expect_placed(quote_builder::kDepositQrDialogId);

    click("nav-group-procurement");
    click("nav-proc-suppliers");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    procurement::open_supplier_form_dialog(*procurement, std::nullopt);
    expect_placed("sup-form-dialog");
}

// Every dialog of the table over the window at its default size and
// maximised (where the manager drops the window's borders, so its frame
// no longer tells a dialog's): each frame inside the screen, each title
// whole ("Thêm vật tư mới" once opened 9 px below an 820-px screen).
TEST_F(WindowPlacementWmTest, DialogsStayOnTheScreenOverTheWindowMaximisedOrNot) {
    struct Case {
        const char* id;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"catalog-item-form",
         [&] {
             click("nav-group-directory");
             click("nav-catalog");
             auto* catalog = window->findChild<catalog::CatalogView*>();
             ASSERT_NE(catalog, nullptr);
             catalog->open_item_form(catalog::CatalogFormMode::Add, std::nullopt);
         }},
        {quote_builder::kCancelSoDialogId,
         [&] {
             quote_builder::QuotesView* view = quotes();
             ASSERT_NE(view, nullptr);
             quote_builder::open_cancel_so_dialog(*view, 1, "SO-20270101-001", std::nullopt);
         }},
        {quote_builder::kReleaseResDialogId,
         [&] {
             quote_builder::QuotesView* view = quotes();
             ASSERT_NE(view, nullptr);
             quote_builder::open_release_reservation_dialog(*view, 1, "SO-20270101-001", std::nullopt);
         }},
        {quote_builder::kSoDetailDialogId,
         [&] {
             quote_builder::QuotesView* view = quotes();
             ASSERT_NE(view, nullptr);
             quote_builder::open_so_detail_dialog(*view, order());
         }},
    };
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "default window");
        if (maximised) {
            window->showMaximized();
            ASSERT_TRUE(wait_until([&] { return window->isMaximized(); }, 3000));
            settle(500);
        }
        for (const Case& c : cases) {
            c.open();
            expect_placed(c.id, maximised ? QStringLiteral("-max") : QString());
        }
    }
}

// "Sửa" on a catalog item whose content makes its form wider than an empty
// one, opened again and again as a user does: each time centred with its
// frame and title bar on the screen (one such form once opened at the
// screen's corner without its title bar, most times of eight).
// The title the window manager was handed for `w`, as it draws it.
QString title_the_manager_shows(const QWidget& w) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(5000)) return QStringLiteral("<xprop did not answer>");
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype from = out.indexOf(u'"');
    return from < 0 || !out.endsWith(u'"') ? out : out.mid(from + 1, out.size() - from - 2);
}

// The program names itself as it starts; the manager then draws each
// dialog's title as the dialog gives it. A name added after every title
// ("… — Zarem — Quản lý & Lập Báo giá") made the manager cut a narrow
// dialog's title in its middle, where the document's code stands.
TEST_F(WindowPlacementWmTest, TheManagerDrawsEveryTitleAsTheProgramGivesIt) {
    const QString name = QCoreApplication::applicationName();
    const QString organisation = QCoreApplication::organizationName();
    app::name_the_program();
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"the main window", [&]() -> QWidget* { return window.get(); }},
        {"the catalog form", [&]() -> QWidget* {
             click("nav-group-directory");
             click("nav-catalog");
             auto* catalog = window->findChild<catalog::CatalogView*>();
             if (!catalog) return nullptr;
             catalog->open_item_form(catalog::CatalogFormMode::Add, std::nullopt);
             QDialog* d = nullptr;
             wait_until([&] { return (d = shown_dialog(QStringLiteral("catalog-item-form"))) != nullptr; });
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr) << c.what;
        ASSERT_TRUE(framed(*w)) << c.what;
        // A title set again reaches the manager anew.
        const QString title = w->windowTitle();
        w->setWindowTitle(title + QStringLiteral(" "));
        w->setWindowTitle(title);
        settle(300);
        EXPECT_EQ(title_the_manager_shows(*w).toStdString(), w->windowTitle().toStdString()) << c.what;
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
            settle();
        }
    }
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organisation);
    // The test program has no name of its own to add to titles: an empty
    // one adds nothing.
    QGuiApplication::setApplicationDisplayName(QString());
}

TEST_F(WindowPlacementWmTest, AWideCatalogItemOpensFramedEveryTime) {
    CatalogItem item;
    item.id = 7;
    item.sku = "BT-G120-7K5-INOX304-DN50-KIT01-380V-3HP";
    item.name = "Biến tần G120 7,5kW ba pha 380V kèm bộ lọc EMC, cuộn kháng đầu vào và màn hình vận hành BOP-2";
    item.unit = "Bộ";
    item.category = "Biến tần & Khởi động mềm";
    item.cost_price = 45'250'000;
    item.floor_price = 52'000'000;
    item.sell_price = 58'900'000;
    click("nav-group-directory");
    click("nav-catalog");
    auto* catalog = window->findChild<catalog::CatalogView*>();
    ASSERT_NE(catalog, nullptr);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("opening " + std::to_string(i + 1));
        catalog->open_item_form(catalog::CatalogFormMode::Edit, item);
        expect_placed("catalog-item-form", QStringLiteral("-wide-%1").arg(i + 1));
    }
}

// A dialog whose content widens it after it is shown (pictures or prices
// that arrive later) is still framed and centred, whenever the widening
// lands: before the manager's frame is known, just after, or much later.
TEST_F(WindowPlacementWmTest, ADialogWidenedAfterItIsShownStaysFramed) {
    for (int delay : {0, 1, 5, 20, 50, 120, 400}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("widened after " + std::to_string(delay) + " ms, round " + std::to_string(round + 1));
            auto* d = new QDialog(window.get());
            d->setObjectName(QStringLiteral("widened-dialog"));
            d->setWindowTitle(QStringLiteral("Sửa vật tư"));
            d->setAttribute(Qt::WA_DeleteOnClose);
            auto* l = new QVBoxLayout(d);
            auto* body = new QLabel(QStringLiteral("Biến tần"), d);
            l->addWidget(body);
            d->resize(734, 600);
            d->show();
            QPointer<QLabel> guard(body);
            const auto widen = [guard] {
                if (guard) guard->setMinimumWidth(748);
            };
            if (delay == 0)
                widen();
            else
                QTimer::singleShot(delay, body, widen);
            settle(delay + 50);
            expect_placed("widened-dialog", QStringLiteral("-after-%1-%2").arg(delay).arg(round));
        }
    }
}

// A dialog that widens after it is shown and is then placed again at the
// screen's corner by something other than the user (a manager that places
// a window it sees resized after its map; 748-px catalog forms opened at
// (1,20), over the sidebar with no title bar on the screen): while the user
// has not worked in it, it goes back centred over its window, framed, its
// title bar on the screen. Early (while it opens) and late (after the
// program's last look at its placement).
TEST_F(WindowPlacementWmTest, ADialogPlacedAtTheCornerAfterItWidensGoesBackOverItsWindow) {
    for (int delay : {100, 2600}) {
        SCOPED_TRACE("placed at the corner after " + std::to_string(delay) + " ms");
        auto* d = new QDialog(window.get());
        d->setObjectName(QStringLiteral("cornered-dialog"));
        d->setWindowTitle(QStringLiteral("Sửa vật tư"));
        d->setAttribute(Qt::WA_DeleteOnClose);
        auto* l = new QVBoxLayout(d);
        auto* body = new QLabel(QStringLiteral("Biến tần"), d);
        l->addWidget(body);
        d->resize(734, 600);
        d->show();
        settle(50);
        QPointer<QDialog> guard(d);
        const QPoint corner = area.topLeft();
        QTimer::singleShot(delay, d, [guard, corner] {
            if (!guard) return;
            if (auto* label = guard->findChild<QLabel*>()) label->setMinimumWidth(748);
            guard->windowHandle()->setFramePosition(corner);
        });
        settle(delay + 400);
        expect_placed("cornered-dialog", QStringLiteral("-cornered-%1").arg(delay));
    }
}

}  // namespace
}  // namespace zarem::ui
