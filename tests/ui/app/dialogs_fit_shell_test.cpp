// The dialogs a user meets first, opened over the running shell in the
// default 1280 by 820 window: each lies inside the window, and every button
// it shows is whole and inside it (a button in a scrolling body may be
// below the fold, never cut on the right).
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QTextEdit>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QTimer>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QClipboard>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <cstdlib>
#include <unistd.h>
#include <fnmatch.h>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/imports/import_access.h"
#include "support/shared_cases.h"
#include "support/test_support.h"
#include "cut_text_faults.h"
#include "../common/scroll_bar_flip_guard.h"
#include "program_theme.h"
#include "shell_dialog_table.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "db/b2b_ops/purchase_orders.h"
#include "ui/catalog/catalog_import_dialog.h"
#include "ui/catalog/catalog_view.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/common/file_chooser.h"
#include "ui/common/import_preview_dialog.h"
#include "ui/customers/customers_view.h"
#include "ui/procurement/goods_receipt_dialog.h"
#include "ui/procurement/ap_payment_dialog.h"
#include "ui/procurement/sourcing_response_dialog.h"
#include "ui/procurement/shortage_po_dialog.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/supplier_ap_ledger_dialog.h"
#include "ui/procurement/supplier_profile_dialog.h"
#include "db/b2b_ops/rma_tickets.h"
#include "ui/quote_builder/dialogs/credit_override_dialog.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/common/dialog_fit.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/finance/finance_action_modals.h"
#include "ui/finance/finance_modals.h"
#include "ui/finance/partner_dialogs.h"
#include "ui/customers/customer_ar_dialog.h"
#include "ui/customers/void_payment_dialog.h"
#include "ui/finance/finance_view.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/dn_dialogs.h"
#include "ui/inventory/rma_dialogs.h"
#include "ui/inventory/stock_movement_dialog.h"
#include "ui/inventory/stocktake_dialog.h"
#include "ui/inventory/stock_movement_dialog.h"
#include "ui/quote_builder/builder_ui/header_bar.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/procurement/po_changes.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_form_dialog.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/purchase_exception_dialog.h"
#include "ui/procurement/supplier_delete_dialog.h"
#include "ui/procurement/supplier_finance_dialog.h"
#include "ui/quote_builder/dialogs/convert_so_dialog.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/edit_row_dialog.h"
#include "ui/quote_builder/dialogs/paste_bom_dialog.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/standalone_so_dialog.h"
#include "ui/quote_builder/dialogs/version_compare_dialog.h"
#include "ui/quote_builder/dialogs/columns_dialog.h"
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"
#include "ui/quote_builder/dialogs/quote_status_dialogs.h"
#include "ui/quote_builder/dialogs/standalone_sourcing_dialog.h"
#include "ui/quote_builder/pickers/picker_openers.h"
#include "ui/inventory/stock_card_dialog.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "zarem_source_dir.h"
#include "support/run_sql.h"
#include "support/bare_rows.h"
#include "support/sidebar_pages.h"

namespace zarem::ui {
namespace {

using quote_builder::testing::settle;
using quote_builder::testing::wait_until;

QDialog* shown_dialog(const QString& id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && (id.isEmpty() || d->objectName() == id))
            return d;
    return nullptr;
}

// A picture of the dialog for the screenshot run, only when
// ZAREM_SCREENSHOT_DIR names a folder.
void picture(QWidget& d, const QString& name, QSize window = QSize(1280, 820)) {
    const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // Written whole or not at all: the screenshot run reads this folder while
    // the suites running beside it are still writing their pictures.
    QSaveFile file(QString::fromUtf8(dir) +
                   QStringLiteral("/dialog-%1-%2x%3.png").arg(name).arg(window.width()).arg(window.height()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && d.grab().save(&file, "PNG") && file.commit()) << name.toStdString();
}

QRect global_rect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The first shown button of `d` whose name starts with `prefix`, as the
// user sees the first chip of a list.
QAbstractButton* first_shown_button(QWidget& d, const QString& prefix) {
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(prefix) && b->isVisible()) return b;
    return nullptr;
}

// What is wrong with the dialog's fit, one line per fault; empty when it fits.
// A dialog the user has worked in may have its fold through a row: it never
// shrinks under the pointer to move it.
enum class Use { Opened, Worked };
// Whether `w` is part of a notice (a toast shown over the dialog).
bool in_a_notice(const QWidget& w) {
    for (const QWidget* p = &w; p; p = p->parentWidget())
        if (p->objectName() == QStringLiteral("toast-host")) return true;
    return false;
}

std::vector<std::string> fit_faults(const QDialog& d, const QRect& screen, Use use = Use::Opened) {
    std::vector<std::string> faults;
    const QRect frame = d.frameGeometry();
    if (!screen.contains(frame))
        faults.push_back("dialog " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " at " +
                         std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " leaves the window");
    // A body taller than its dialog runs its rows on under the buttons.
    for (const QScrollArea* area : d.findChildren<QScrollArea*>(QStringLiteral("dialog-scroll-body"))) {
        if (!area->isVisibleTo(&d)) continue;
        const QRect at(area->mapTo(&d, QPoint(0, 0)), area->size());
        if (!d.rect().contains(at))
            faults.push_back("the scrolling body (" + std::to_string(at.top()) + " to " + std::to_string(at.bottom()) +
                             ") reaches past its dialog of " + std::to_string(d.height()) + " px");
        for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(&d) || area->isAncestorOf(b)) continue;
            // A notice floats over the dialog for its few seconds, as it does
            // over a page: its buttons are none of the dialog's own rows.
            if (in_a_notice(*b)) continue;
            if (QRect(b->mapTo(&d, QPoint(0, 0)), b->size()).intersects(at))
                faults.push_back(b->objectName().toStdString() + " lies over the scrolling body");
        }
    }
    for (const QScrollArea* area : d.findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(&d) || !area->widget() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            continue;
        const int needs = area->widget()->minimumSizeHint().width();
        if (needs > area->viewport()->width())
            faults.push_back(area->objectName().toStdString() + "'s content needs " + std::to_string(needs) +
                             " px, its view is " + std::to_string(area->viewport()->width()));
    }
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&d) || b->objectName().isEmpty()) continue;
        const std::string name = b->objectName().toStdString();
        const QRect at = global_rect(b);
        if (b->width() < b->minimumSizeHint().width())
            faults.push_back(name + " is " + std::to_string(b->width()) + " px wide, its text needs " +
                             std::to_string(b->minimumSizeHint().width()));
        // The nearest scrolling body decides what "in view" means.
        const QAbstractScrollArea* area = nullptr;
        for (QWidget* p = b->parentWidget(); p && p != &d; p = p->parentWidget())
            if (auto* a = qobject_cast<QAbstractScrollArea*>(p)) {
                area = a;
                break;
            }
        if (area && qobject_cast<const QScrollArea*>(area) &&
            area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            const QRect view = global_rect(area->viewport());
            if (at.left() < view.left() || at.right() > view.right())
                faults.push_back(name + " is cut on the side of its scrolling body");
            if (at.left() < screen.left() || at.right() > screen.right())
                faults.push_back(name + " lies past the side of the window");
        } else if (!area) {
            if (!screen.contains(at)) faults.push_back(name + " lies outside the window");
            if (!global_rect(&d).contains(at)) faults.push_back(name + " lies outside its dialog");
        }
    }
    // A window manager draws the title in bold beside its buttons: the
    // dialog is as wide as its whole title needs, within the window.
    QFont bold = d.font();
    bold.setBold(true);
    const int title = d.windowTitle().isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(d.windowTitle()) + 140;
    if (d.width() < std::min(title, screen.width() - 2 * kDialogRoomMargin))
        faults.push_back("the title \"" + d.windowTitle().toStdString() + "\" needs " + std::to_string(title) +
                         " px of title bar, the dialog is " + std::to_string(d.width()));
    for (std::string& f : test::cut_text_faults(d)) faults.push_back(std::move(f));
    if (use == Use::Opened) test::fold_row_faults(d, faults);
    return faults;
}

class DialogsFitShellTest : public ::testing::Test, public DialogShell {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO customers (id, name, company_name, phone, tax_code) VALUES "
                "  (1, 'Lê Văn Bình', 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', '0281234567', "
                "   '0101234567');"
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount) VALUES "
                "  (1, 'BG-20270101-001', 1, '2027-01-01', 'superseded', 1, 25000000),"
                "  (2, 'BG-20270101-001', 2, '2027-01-01', 'draft', 1, 51589940);"
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  line_total) VALUES "
                "  (1, 0, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Cái', 2, 12500000, 25000000),"
                "  (2, 0, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Cái', 3, 12500000, 37500000),"
                "  (2, 1, 'TU-DK', 'Tủ điều khiển bơm 3 pha', 'Bộ', 1, 14089940, 14089940);"
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  deposit_required, deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
                "  (1, 'SO-20270101-001', 2, 'BG-20270101-001', 1, "
                "   'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', 15476982, 0, 'pending', "
                "   51589940, 51589940, 'u-1');"
                "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
                "  net_unit_price, line_total) VALUES "
                "  (1, 1, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 3, 1, 12500000, 12500000, 37500000),"
                "  (2, 1, 'TU-DK', 'Tủ điều khiển bơm 3 pha', 1, 0, 14089940, 14089940, 14089940);"));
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
        // A window manager on a screen of the window's own size may take the
        // frame's room from the window a moment after the map, on a loaded
        // machine only; asked again, it gives the window its size.
        if (qEnvironmentVariableIsSet("ZAREM_WINDOW_MANAGER") && window->size() != QSize(1280, 820)) {
            settle();
            window->resize(1280, 820);
            wait_until([&] { return window->size() == QSize(1280, 820); }, 3000);
        }
        ASSERT_EQ(window->size(), QSize(1280, 820));
    }
    void TearDown() override {
        settle();
        window.reset();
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
    // A supplier, an order to it, and a delivered note of the sales order.
    void seed_documents() override {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "UPDATE sales_order_items SET sku = 'BT-FR-075' WHERE id = 2;"
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Trần Bình', 'Công ty CP Tự động hóa');"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "  VALUES (1, 'PO-20270101-0001', 1, 'Công ty CP Tự động hóa', 'ordered', '2027-01-01', 25000000);"
            "INSERT INTO purchase_order_items (po_id, sku, item_name, unit, ordered_qty, unit_cost, line_total) "
            "  VALUES (1, 'BT-FR-075', 'Bộ điều khiển bơm tần số FR-075', 'Bộ', 2, 12500000, 25000000);"
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, status) "
            "  VALUES (1, 'DN-20270101-0001', 1, 'SO-20270101-001', 1, "
            "          'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', '2027-01-01', 'delivered');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, unit, ordered_qty, delivered_qty) "
            "  VALUES (1, 2, 'BT-FR-075', 'Tủ điều khiển bơm 3 pha', 'Bộ', 1, 1);"
            // Orders of one and of six lines beside the two-line ones: a pick
            // between them must move nothing under the lines.
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, deposit_required, "
            "  deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
            "  (4, 'SO-20270101-004', 1, 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', "
            "   0, 0, 'paid', 12500000, 12500000, 'u-1'),"
            "  (5, 'SO-20270101-005', 1, 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', "
            "   0, 0, 'paid', 18000000, 18000000, 'u-1');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, "
            "  unit_price, net_unit_price, line_total) VALUES "
            "  (9041, 4, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 1, 1, 12500000, 12500000, 12500000),"
            "  (9051, 5, 'VAN-01', 'Van bướm tay gạt DN100', 3, 3, 1000000, 1000000, 3000000),"
            "  (9052, 5, 'VAN-02', 'Van một chiều lá lật DN80', 3, 3, 1000000, 1000000, 3000000),"
            "  (9053, 5, 'KHOP-01', 'Khớp nối mềm inox DN100', 3, 3, 1000000, 1000000, 3000000),"
            "  (9054, 5, 'DH-01', 'Đồng hồ áp suất 0-10 bar', 3, 3, 1000000, 1000000, 3000000),"
            "  (9055, 5, 'CB-01', 'Cảm biến áp suất 4-20mA', 3, 3, 1000000, 1000000, 3000000),"
            "  (9056, 5, 'RL-01', 'Rơ le nhiệt bảo vệ động cơ', 3, 3, 1000000, 1000000, 3000000);"
            // Delivered notes of twelve and of two lines beside the one-line
            // note: a return picked between them must move nothing under its
            // lines. The two-line note is the newest, listed first, so the
            // twelve-line one is picked after a shorter one.
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, status) "
            "  VALUES (2, 'DN-20270101-0002', 5, 'SO-20270101-005', 1, "
            "          'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', '2027-01-01', 'delivered'),"
            "         (3, 'DN-20270101-0003', 5, 'SO-20270101-005', 1, "
            "          'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', '2027-01-01', 'delivered');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, unit, ordered_qty, delivered_qty, "
            "  serial_numbers) VALUES "
            "  (2, 9051, 'VAN-01', 'Van bướm tay gạt DN100', 'Cái', 3, 1, '[\"VB-0001\"]'),"
            "  (2, 9051, 'VAN-01', 'Van bướm tay gạt DN100', 'Cái', 3, 1, '[\"VB-0002\"]'),"
            "  (2, 9052, 'VAN-02', 'Van một chiều lá lật DN80', 'Cái', 3, 1, '[\"VM-0001\"]'),"
            "  (2, 9052, 'VAN-02', 'Van một chiều lá lật DN80', 'Cái', 3, 1, '[\"VM-0002\"]'),"
            "  (2, 9053, 'KHOP-01', 'Khớp nối mềm inox DN100', 'Cái', 3, 1, '[\"KN-0001\"]'),"
            "  (2, 9053, 'KHOP-01', 'Khớp nối mềm inox DN100', 'Cái', 3, 1, '[\"KN-0002\"]'),"
            "  (2, 9054, 'DH-01', 'Đồng hồ áp suất 0-10 bar', 'Cái', 3, 1, '[\"DH-0001\"]'),"
            "  (2, 9054, 'DH-01', 'Đồng hồ áp suất 0-10 bar', 'Cái', 3, 1, '[\"DH-0002\"]'),"
            "  (2, 9055, 'CB-01', 'Cảm biến áp suất 4-20mA', 'Cái', 3, 1, '[\"CB-0001\"]'),"
            "  (2, 9055, 'CB-01', 'Cảm biến áp suất 4-20mA', 'Cái', 3, 1, '[\"CB-0002\"]'),"
            "  (2, 9056, 'RL-01', 'Rơ le nhiệt bảo vệ động cơ', 'Cái', 3, 1, '[\"RL-0001\"]'),"
            "  (2, 9056, 'RL-01', 'Rơ le nhiệt bảo vệ động cơ', 'Cái', 3, 1, '[\"RL-0002\"]'),"
            "  (3, 9051, 'VAN-01', 'Van bướm tay gạt DN100', 'Cái', 3, 1, '[\"VB-0003\"]'),"
            "  (3, 9052, 'VAN-02', 'Van một chiều lá lật DN80', 'Cái', 3, 1, '[\"VM-0003\"]');"));
    }
    // The cash book, opened from the sidebar as a user opens it, once its
    // "new voucher" button shows.
    void open_cashbook() {
        if (auto* b = window->findChild<QAbstractButton*>(QStringLiteral("nav-fin-cashbook")); !b || !b->isVisible())
            click("nav-group-finance");
        click("nav-fin-cashbook");
        ASSERT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>(QStringLiteral("cb-new-voucher"));
            return b && b->isVisible();
        }));
    }
    // A new voucher opened over the cash book, past the placing that
    // follows its opening.
    void open_new_voucher(QDialog*& d) {
        ASSERT_NO_FATAL_FAILURE(open_cashbook());
        click("cb-new-voucher");
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("voucher-modal"))) != nullptr; }));
        QTest::qWait(700);
        settle();
    }
    // The delivery notes' page, once the seeded documents' three notes are in.
    void delivery_notes_loaded(inventory::InventoryView*& inventory) {
        ASSERT_NO_FATAL_FAILURE(seed_documents());
        click("nav-group-inventory");
        click("nav-inv-dn");
        inventory = window->findChild<inventory::InventoryView*>();
        ASSERT_NE(inventory, nullptr);
        ASSERT_TRUE(wait_until([&] { return inventory->delivery_notes.size() >= 3; }));
    }
    // The return dialog opened over them in a window of `size`, past the
    // placing that follows its opening.
    void open_rma_creation(inventory::InventoryView& inventory, QSize size, QDialog*& d) {
        window->resize(size);
        settle();
        ASSERT_NE(inventory::open_create_rma_dialog(inventory), nullptr);
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("rma-create-dialog"))) != nullptr; }));
        QTest::qWait(300);
        settle();
    }
    // Waits for the dialog, checks its fit, closes it. With `fills`, a body
    // that scrolls is at least most of its cap high: ending between rows
    // never gives away more than a row or two.
    static constexpr bool kBodyFillsItsCap = true;
    void check(const char* id, bool fills = false) {
        SCOPED_TRACE(id);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(id))) != nullptr; }));
        settle();
        QTest::qWait(20);
        settle();
        for (const std::string& f : fit_faults(*d, window->frameGeometry())) ADD_FAILURE() << id << ": " << f;
        if (auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
            fills && body && body->verticalScrollBar()->maximum() > 0)
            EXPECT_GE(body->viewport()->height(), dialog_scroll_body_height_cap(*body) * 3 / 4)
                << id << ": the body shows " << body->viewport()->height() << " px of its "
                << dialog_scroll_body_height_cap(*body);
        picture(*d, QString::fromLatin1(id));
        d->reject();
        settle();
    }

    test::ProgramTheme theme;
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(DialogsFitShellTest, QuotationAndOrderDialogsFitTheDefaultWindow) {
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_edit_row_dialog(*quotes, true, 0);
    check(quote_builder::kEditRowDialogId);
    quote_builder::open_paste_bom_dialog(*quotes);
    check(quote_builder::kPasteBomDialogId);
    quote_builder::open_version_compare_dialog(*quotes, 1, 2);
    check(quote_builder::kVersionCompareDialogId);
    quote_builder::open_blank_standalone_so_dialog(*quotes, 1);
    check(quote_builder::kStandaloneSoDialogId);
    // Converted as the approved quotation it would be by then.
    quotes->builder().set_status(QuoteStatus::Approved);
    quote_builder::open_convert_so_dialog(*quotes);
    check(quote_builder::kConvertSoDialogId);
    quote_builder::open_so_detail_dialog(*quotes, order());
    check(quote_builder::kSoDetailDialogId);
    quote_builder::open_deposit_qr_dialog(*quotes, order());
    check(quote_builder::kDepositQrDialogId);
}

TEST_F(DialogsFitShellTest, SupplierFormAndVoucherFitTheDefaultWindow) {
    click("nav-group-procurement");
    click("nav-proc-suppliers");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    procurement::open_supplier_form_dialog(*procurement, std::nullopt);
    check("sup-form-dialog");
    ASSERT_NO_FATAL_FAILURE(open_cashbook());
    click("cb-new-voucher");
    check("voucher-modal");
}

// In the window's own size: picking the customer brings in the split of
// his open orders, and an amount typed key by key past what he owes brings
// the note beside the buttons; the buttons stay under the pointer and the
// dialog keeps its size through both.
TEST_F(DialogsFitShellTest, PickingTheVoucherCustomerAndTypingAnOverpaymentMoveNoButton) {
    seed_documents();  // three open orders: the note speaks of them all
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        settle();
        QDialog* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_new_voucher(d));
        auto* list = d->findChild<QWidget*>(QStringLiteral("ma-partner-list"));
        ASSERT_NE(list, nullptr);
        QAbstractButton* row = nullptr;
        for (auto* b : list->findChildren<QAbstractButton*>())
            if (b->isVisible()) {
                row = b;
                break;
            }
        ASSERT_NE(row, nullptr) << "no customer to pick";
        auto* ok = d->findChild<QAbstractButton*>(QStringLiteral("fin-ma-ok"));
        auto* amount = d->findChild<QLineEdit*>(QStringLiteral("ma-amount"));
        ASSERT_TRUE(ok && amount);
        const QRect was = global_rect(ok);
        const QRect frame = d->frameGeometry();
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        QTest::qWait(100);
        settle();
        EXPECT_EQ(global_rect(ok), was) << "picking the customer moved the confirm button from y=" << was.y() << " to "
                                        << global_rect(ok).y();
        EXPECT_EQ(d->frameGeometry().height(), frame.height()) << "picking the customer changed the dialog's height";
        amount->setFocus();
        const std::string typed = "99999999999";
        for (std::size_t i = 0; i < typed.size(); ++i) {
            QTest::keyClick(amount, typed[i]);
            settle();
            if (global_rect(ok) != was || d->frameGeometry() != frame) {
                ADD_FAILURE() << "after \"" << typed.substr(0, i + 1) << "\" the confirm button went from y=" << was.y()
                              << " to " << global_rect(ok).y() << ", the dialog from " << frame.height() << " to "
                              << d->frameGeometry().height() << " px";
                break;
            }
        }
        auto* note = d->findChild<QLabel*>(QStringLiteral("ma-advance-note"));
        EXPECT_TRUE(note && note->isVisible()) << "no note for an amount past what is owed";
        picture(*d, QStringLiteral("voucher-overpaid-%1").arg(size.width()));
        d->reject();
        settle();
    }
}

// Where a dialog is taller than it shows: the empty band above or below its
// scrolling body, or the body's own empty space under content that fits.
// Empty when the dialog is as tall as what it shows (or fills its room and
// scrolls).
std::vector<std::string> band_faults(const QDialog& d) {
    std::vector<std::string> faults;
    auto* area = d.findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    QLayout* layout = d.layout();
    if (!area || !layout || !area->widget() || !area->widget()->layout()) return {"no scrolling body"};
    constexpr int kSlack = 16;  // spacing and margins, not a band
    int at = layout->indexOf(area);
    const QRect inside = layout->contentsRect();
    const int above = at > 0 ? area->geometry().top() - layout->itemAt(at - 1)->geometry().bottom() - 1
                             : area->geometry().top() - inside.top();
    const int below = at + 1 < layout->count() ? layout->itemAt(at + 1)->geometry().top() - area->geometry().bottom() - 1
                                               : inside.bottom() - area->geometry().bottom();
    if (above > kSlack) faults.push_back("a band of " + std::to_string(above) + " px above the body");
    if (below > kSlack) faults.push_back("a band of " + std::to_string(below) + " px below the body");
    QLayoutItem* first = area->widget()->layout()->itemAt(0);
    if (first && first->widget() && area->verticalScrollBar()->maximum() == 0) {
        const int unused = area->viewport()->height() - first->widget()->geometry().bottom() - 1;
        if (unused > kSlack) faults.push_back("the body leaves " + std::to_string(unused) + " px empty under its content");
    }
    return faults;
}

// The VietQR dialog and the supplier form are as big as their content asks
// within the window: their headers' titles whole, no empty band.
TEST_F(DialogsFitShellTest, VietQrAndSupplierFormSizeToTheirContent) {
    const QRect screen = window->frameGeometry();
    auto expect_sized = [&](const char* id) {
        SCOPED_TRACE(id);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(id))) != nullptr; }));
        settle();
        QTest::qWait(20);
        settle();
        for (const std::string& f : fit_faults(*d, screen)) ADD_FAILURE() << id << ": " << f;
        for (const std::string& f : band_faults(*d)) ADD_FAILURE() << id << ": " << f;
        auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        ASSERT_NE(body, nullptr);
        if (body->verticalScrollBar()->maximum() > 0) {
            EXPECT_GE(d->frameGeometry().height(),
                      screen.height() - 2 * kDialogRoomMargin - 16 - test::row_height_under_fold(*body))
                << id << ": the body scrolls " << body->verticalScrollBar()->maximum()
                << " px while the window has room below the dialog";
        }
        const QList<ElidedLabel*> titles = d->findChildren<ElidedLabel*>(QStringLiteral("header-title"));
        EXPECT_FALSE(titles.isEmpty()) << id << ": no header title";
        for (const ElidedLabel* label : titles) {
            EXPECT_FALSE(label->isVisible() && label->elided())
                << id << ": the title \"" << label->full_text().toStdString() << "\" shows as \""
                << label->text().toStdString() << "\"";
        }
        picture(*d, QString::fromLatin1(id) + QStringLiteral("-sized"));
        d->reject();
        settle();
    };
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_deposit_qr_dialog(*quotes, order());
    expect_sized(quote_builder::kDepositQrDialogId);

    click("nav-group-procurement");
    click("nav-proc-suppliers");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    procurement::open_supplier_form_dialog(*procurement, std::nullopt);
    expect_sized("sup-form-dialog");
}

// The RMA progress dialog at its fullest — a claim back from the supplier,
// to be closed against the supplier's credit, with the suppliers to pick
// from — and after each status it offers: every button inside the window.
TEST_F(DialogsFitShellTest, RmaProgressFitsTheDefaultWindowAtEveryStep) {
    ASSERT_TRUE(test::run_sql(
        database,
        "INSERT INTO suppliers (id, name, company_name) VALUES "
        "  (1, 'Trần Bình', 'Công ty CP Tự động hóa và Thiết bị Điện Đông Dương'),"
        "  (2, 'Phạm Chi', 'Trung tâm Bảo hành Ủy quyền Hãng ABB Việt Nam - Chi nhánh Miền Nam');"));
    click("nav-group-inventory");
    click("nav-inv-rma");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return inventory->suppliers.size() == 2; }));
    RmaTicket ticket;
    ticket.id = 1;
    ticket.rma_code = "RMA-20270101-0001";
    ticket.ticket_type = "sales_return_defective";
    ticket.status = "sent_vendor";
    ticket.customer_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát";
    ticket.sku = "ABB-ACS580-01-12A7-4";
    ticket.item_name = "Biến tần ABB ACS580 5.5kW";
    ticket.qty = 1;
    ticket.supplier_id = 2;
    ticket.vendor_ap_credit_amount = 51589940;
    inventory::RmaProgressDialog* progress = inventory::open_rma_progress_dialog(*inventory, ticket);
    ASSERT_NE(progress, nullptr);
    const QRect screen = window->frameGeometry();
    auto expect_fits = [&](const std::string& step) {
        SCOPED_TRACE(step);
        settle();
        QTest::qWait(20);
        settle();
        const Use use = step == "opened" ? Use::Opened : Use::Worked;
        for (const std::string& f : fit_faults(*progress, screen, use)) ADD_FAILURE() << step << ": " << f;
        for (const ElidedLabel* title : progress->findChildren<ElidedLabel*>(QStringLiteral("header-title")))
            EXPECT_FALSE(title->isVisible() && title->elided())
                << step << ": the title \"" << title->full_text().toStdString() << "\" shows as \""
                << title->text().toStdString() << "\"";
    };
    expect_fits("opened");
    int steps = 0;
    for (int i = 0;; ++i) {
        auto* status = progress->findChild<QPushButton*>(QStringLiteral("rma-adv-st-%1").arg(i));
        if (!status) break;
        ++steps;
        const std::string label = status->text().toStdString();
        QTest::mouseClick(status, Qt::LeftButton);
        expect_fits(label);
        if (progress->outcome_required()) {
            auto* credit = progress->findChild<QPushButton*>(QStringLiteral("rma-closure-outcome-2"));
            ASSERT_NE(credit, nullptr) << label;
            QTest::mouseClick(credit, Qt::LeftButton);
            expect_fits(label + " / " + credit->text().toStdString());
            picture(*progress, QStringLiteral("rma-progress-closing"));
        }
    }
    EXPECT_GE(steps, 4);
    progress->reject();
    settle();
}

// The receipt and payment voucher after a refused confirm, after a customer
// is picked and when opened a second time: the header stays one card high
// and the confirm button stays in the window.
TEST_F(DialogsFitShellTest, VoucherKeepsItsHeaderAndButtonsThroughRedraws) {
    ASSERT_NO_FATAL_FAILURE(open_cashbook());
    const QRect screen = window->frameGeometry();
    auto expect_fits = [&](QDialog* d, const char* step) {
        SCOPED_TRACE(step);
        settle();
        QTest::qWait(20);
        settle();
        auto* header = d->findChild<QWidget*>(QStringLiteral("dialog-title-header"));
        ASSERT_NE(header, nullptr);
        EXPECT_LE(header->height(), header->sizeHint().height()) << step;
        const Use use = std::string(step) == "opened" ? Use::Opened : Use::Worked;
        for (const std::string& f : fit_faults(*d, screen, use)) ADD_FAILURE() << step << ": " << f;
    };
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        click("cb-new-voucher");
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("voucher-modal"))) != nullptr; }));
        expect_fits(d, "opened");
        const int opened_height = d->height();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("fin-ma-ok")), Qt::LeftButton);
        settle();
        ASSERT_TRUE(wait_until([&] { return d->findChild<QWidget*>(QStringLiteral("ma-error")) != nullptr; }));
        expect_fits(d, "refused");
        if (open == 2) picture(*d, QStringLiteral("voucher-modal-refused-second-open"));
        EXPECT_GE(d->height(), opened_height) << "the banner never shrinks the dialog";
        EXPECT_LE(d->height(), std::max(opened_height, d->sizeHint().height()) + 2)
            << "no taller than the form and its banner ask";
        QAbstractButton* customer = nullptr;
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QStringLiteral("ma-cust-")) && b->isVisible()) customer = b;
        ASSERT_NE(customer, nullptr);
        QTest::mouseClick(customer, Qt::LeftButton);
        settle();
        expect_fits(d, "customer picked");
        d->reject();
        settle();
    }
}

// A receipt allocated over its amount by hand, refused, corrected and
// refused again: the voucher keeps its size through each refusal and each
// correction, and the allocation at fault is focused and wholly in view.
TEST_F(DialogsFitShellTest, VoucherKeepsItsSizeThroughAllocationRefusals) {
    ASSERT_TRUE(test::run_sql(
        database,
        "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
        "  total_amount, subtotal, created_by_id) VALUES (2, 'SO-20270101-002', 2, 'BG-20270101-001', 1, "
        "  'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', 600000, 600000, 'u-1');"));
    QDialog* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_new_voucher(d));
    const auto press = [&](const QString& id) {
        QAbstractButton* b = nullptr;
        for (QAbstractButton* c : d->findChildren<QAbstractButton*>(id))
            if (c->isVisible()) b = c;
        ASSERT_NE(b, nullptr) << id.toStdString();
        const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        settle();
    };
    press(QStringLiteral("ma-cust-1"));
    press(QStringLiteral("ma-auto-fifo"));
    auto* amount = d->findChild<QLineEdit*>(QStringLiteral("ma-amount"));
    auto* first = d->findChild<QLineEdit*>(QStringLiteral("ma-row-amount-0"));
    auto* second = d->findChild<QLineEdit*>(QStringLiteral("ma-row-amount-1"));
    ASSERT_TRUE(amount && first && second);
    ASSERT_TRUE(first->isVisible() && second->isVisible());
    amount->setText(QStringLiteral("1000000"));
    first->setText(QStringLiteral("600000"));
    second->setText(QStringLiteral("300000"));
    settle();
    QTest::qWait(50);
    settle();
    const QRect frame = d->frameGeometry();
    struct Step {
        const char* name;
        const char* second_amount;
        bool refused;
    };
    const Step steps[] = {
        {"allocated over the amount", "500000", true},
        {"corrected", "400000", false},
        {"over the amount again", "700000", true},
        {"over by more still", "900000000", true},
        {"corrected again", "100000", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        second->setText(QString::fromLatin1(s.second_amount));
        settle();
        if (s.refused) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("fin-ma-ok")), Qt::LeftButton);
            settle();
            QTest::qWait(30);
            settle();
            auto* error = d->findChild<QLabel*>(QStringLiteral("ma-error"));
            ASSERT_NE(error, nullptr);
            ASSERT_TRUE(error->isVisible());
            QWidget* focused = d->focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(focused->objectName().startsWith(QStringLiteral("ma-row-amount-")))
                << focused->objectName().toStdString();
            // Wholly in the view of every scrolling body around it.
            for (QWidget* p = focused->parentWidget(); p && p != d; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p))
                    EXPECT_TRUE(global_rect(area->viewport()).contains(global_rect(focused)))
                        << area->objectName().toStdString() << " half-hides the field at fault";
        }
        QTest::qWait(30);
        settle();
        EXPECT_EQ(d->frameGeometry(), frame) << "the voucher went from " << frame.height() << " to "
                                             << d->frameGeometry().height() << " px";
    }
    d->reject();
    settle();
}

// The order detail's receipt form, once its button is pressed, shows whole
// in the body's view (up to its confirm button) where the user looks next,
// in the default window and the small laptop's: it opened with only its
// title and methods in view, the amount and the confirm button under the fold.
TEST_F(DialogsFitShellTest, OrderReceiptFormOpensWholeInView) {
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        settle();
        quote_builder::QuotesView* quotes = quotes_on_quote_two();
        ASSERT_NE(quotes, nullptr);
        quote_builder::open_so_detail_dialog(*quotes, order());
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(quote_builder::kSoDetailDialogId))); }));
        QTest::qWait(300);  // past the placing and the documents' load
        settle();
        auto* toggle = d->findChild<QPushButton*>(QStringLiteral("so-det-toggle-ar"));
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
        QTest::qWait(20);
        settle();
        auto* form = d->findChild<QWidget*>(QStringLiteral("so-ar-form"));
        auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        ASSERT_TRUE(form && body);
        ASSERT_TRUE(form->isVisible());
        const QRect view(body->viewport()->mapToGlobal(QPoint(0, 0)), body->viewport()->size());
        for (const char* id : {"so-ar-amount", "so-ar-date", "so-ar-ref", "so-ar-note", "so-ar-submit-btn"}) {
            auto* w = d->findChild<QWidget*>(QString::fromLatin1(id));
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(view.contains(global_rect(w))) << id << " is out of the body's view: " << global_rect(w).y()
                                                       << "+" << w->height() << " under a view ending at "
                                                       << view.bottom();
        }
        picture(*d, QStringLiteral("so-detail-receipt-open"), size);
        d->reject();
        settle();
    }
}

// The receipt form of the order detail is as wide as its dialog and its
// confirm button whole; recording the receipt does not shrink the dialog.
TEST_F(DialogsFitShellTest, OrderReceiptFormFitsAndTheDialogKeepsItsSize) {
    {
        // An order as a real one reads: a stock hold with its deadline, the
        // customer's PO, its maker and ten-digit sums.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "UPDATE sales_orders SET reservation_expires_at = '2099-01-05T10:00:00Z', "
            "  customer_po_no = 'PO-KH-2027-0001234', created_by_name = 'Nguyễn Thị Thanh Hương', "
            "  subtotal = 1653421685, total_amount = 1653421685, deposit_required = 496026506, "
            "  deposit_paid = 0 WHERE id = 1;"));
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_so_detail_dialog(*quotes, order());
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(quote_builder::kSoDetailDialogId))); }));
    settle();
    auto* toggle = d->findChild<QPushButton*>(QStringLiteral("so-det-toggle-ar"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    auto* submit = d->findChild<QPushButton*>(QStringLiteral("so-ar-submit-btn"));
    ASSERT_NE(submit, nullptr);
    ASSERT_TRUE(wait_until([&] { return submit->isVisible(); }));
    settle();
    QTest::qWait(20);
    settle();
    // Opened by a click: the user has the dialog, which only grows now.
    for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << "form open: " << f;
    const int open_height = d->height();
    auto* amount = d->findChild<QLineEdit*>(QStringLiteral("so-ar-amount"));
    ASSERT_NE(amount, nullptr);
    amount->setText(QStringLiteral("0"));
    QTest::mouseClick(submit, Qt::LeftButton);
    settle();
    QTest::qWait(20);
    settle();
    ASSERT_TRUE(d->findChild<QWidget*>(QStringLiteral("so-detail-dialog-error"))->isVisible());
    for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << "refused: " << f;
    picture(*d, QStringLiteral("so-detail-receipt-refused"));
    amount->setText(QStringLiteral("5000000"));
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !submit->isVisible(); }));
    settle();
    QTest::qWait(20);
    settle();
    EXPECT_GE(d->height(), open_height) << "the dialog keeps its size after the receipt";
    for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << "after receipt: " << f;
    picture(*d, QStringLiteral("so-detail-after-receipt"));
}

// The BOM dialog after a paste whose headers are long, as a customer's file
// has them: the column buttons and the counts wrap inside the dialog.
TEST_F(DialogsFitShellTest, PasteBomFitsAfterAPasteWithLongHeaders) {
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_paste_bom_dialog(*quotes);
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(quote_builder::kPasteBomDialogId))); }));
    auto* input = d->findChild<QPlainTextEdit*>(QStringLiteral("paste-bom-input"));
    ASSERT_NE(input, nullptr);
    input->setPlainText(QString::fromUtf8(
        "STT\tTên vật tư / Quy cách kỹ thuật chi tiết\tĐơn vị tính\tSố lượng yêu cầu\tMã hiệu / Model nhà sản xuất\t"
        "Đơn giá dự kiến (VNĐ)\tGhi chú của chủ đầu tư\n"
        "1\tBiến tần ABB ACS580 5.5kW\tCái\t2\tABB-ACS580-01-12A7-4\t51589940\tLắp tủ điện tầng 3\n"
        "2\tKhởi động từ Schneider 32A\tCái\t10\tSCH-LC1D32M7\t1250000\t\n"));
    settle();
    QTest::qWait(20);
    settle();
    for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << "after the paste: " << f;
    picture(*d, QStringLiteral("paste-bom-after-paste"));
    d->reject();
    settle();
}

// The builder's line rows with two-digit line numbers and nine-digit totals:
// the number and the amount are drawn whole in the row's own font.
TEST_F(DialogsFitShellTest, BuilderLineNumbersAndTotalsAreWhole) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        for (int i = 2; i < 12; ++i)
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, line_total) "
                "VALUES (2, " + std::to_string(i) + ", 'VAN-24', 'Van điện từ 24V', 'Cái', 10, 12400000, 124000000);"));
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    ASSERT_TRUE(wait_until([&] { return quotes->builder().lines().size() == 12; }));
    settle();
    QTest::qWait(20);
    settle();
    int numbers = 0, totals = 0;
    for (const quote_builder::PaintedText* t : window->findChildren<quote_builder::PaintedText*>()) {
        if (!t->isVisible() || t->text().isEmpty()) continue;
        if (t->text().startsWith(QLatin1Char('#'))) ++numbers;
        if (t->text().endsWith(QStringLiteral(" đ"))) ++totals;
        // The painter cuts the text once its advance passes the width.
        EXPECT_GE(t->width() + 2, t->sizeHint().width()) << "\"" << t->text().toStdString() << "\" is cut";
    }
    EXPECT_GE(numbers, 12);
    EXPECT_GE(totals, 12);
    if (const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(dir) + QStringLiteral("/builder-lines-1280x820.png")));
    }
}

// The delivery-note creation dialog over the default window: its content
// fits its width (no body wider than the dialog), headers and rows whole.
TEST_F(DialogsFitShellTest, DeliveryNoteCreationFitsTheDefaultWindow) {
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    settle();
    ASSERT_NE(inventory::open_create_delivery_note_dialog(*inventory, 1), nullptr);
    check("dn-create-dialog");
}


// The return dialog on each delivered note, of one, two and twelve lines, and
// on each warranty type, in both window sizes: every text whole, and each line reached inside the
// lines' own room (the last one, scrolled to the end, lies wholly in it).
TEST_F(DialogsFitShellTest, RmaCreationShowsNotesOfEveryLengthWhole) {
    inventory::InventoryView* inventory = nullptr;
    ASSERT_NO_FATAL_FAILURE(delivery_notes_loaded(inventory));
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QDialog* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_rma_creation(*inventory, size, d));
        auto* area = d->findChild<QScrollArea*>(QStringLiteral("rma-rows-area"));
        ASSERT_NE(area, nullptr);
        auto* create = qobject_cast<inventory::CreateRmaDialog*>(d);
        ASSERT_NE(create, nullptr);
        std::set<std::size_t> lengths;
        for (std::size_t i = 0; i < create->candidates().size(); ++i) {
            auto* pick = d->findChild<QAbstractButton*>(QStringLiteral("rma-comm-dn-%1").arg(i));
            ASSERT_NE(pick, nullptr) << i;
            QTest::mouseClick(pick, Qt::LeftButton);
            settle();
            const std::size_t lines = create->state().return_lines.size();
            lengths.insert(lines);
            SCOPED_TRACE(std::to_string(lines) + " lines");
            for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << f;
            auto* last = d->findChild<QWidget*>(QStringLiteral("rma-line-qty-%1").arg(lines - 1));
            ASSERT_NE(last, nullptr);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            settle();
            EXPECT_TRUE(global_rect(area->viewport()).contains(global_rect(last->parentWidget())))
                << "the last line is cut by its room";
            picture(*d, QStringLiteral("rma-create-%1-lines").arg(lines), size);
            area->verticalScrollBar()->setValue(0);
        }
        EXPECT_EQ(lengths, (std::set<std::size_t>{1, 2, 12}));
        // And each warranty type beside them, in the same rooms.
        for (int type = 0; type < 3; ++type) {
            SCOPED_TRACE("warranty type " + std::to_string(type));
            for (const QString& id : {QStringLiteral("rma-track-warranty"), QStringLiteral("rma-type-opt-%1").arg(type)}) {
                auto* pick = d->findChild<QAbstractButton*>(id);
                ASSERT_NE(pick, nullptr) << id.toStdString();
                QTest::mouseClick(pick, Qt::LeftButton);
                settle();
            }
            for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Worked)) ADD_FAILURE() << f;
            picture(*d, QStringLiteral("rma-create-warranty-%1").arg(type), size);
        }
        d->reject();
        settle();
    }
}

// RMA creation's commercial track under the room kept for the warranty
// track's header and types: what the track and each line's condition book
// fill it, and no more than two rows of text stand bare between its header
// and "1. Chọn Phiếu xuất kho…", in both window sizes.
TEST_F(DialogsFitShellTest, RmaCreationsCommercialTrackLeavesNoBareRoomAboveItsFirstStep) {
    seed_documents();
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return inventory->delivery_notes.size() >= 3; }));
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        ASSERT_NE(inventory::open_create_rma_dialog(*inventory), nullptr);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("rma-create-dialog"))) != nullptr; }));
        QTest::qWait(300);
        settle();
        QWidget* header = d->findChild<QWidget*>(QStringLiteral("rma-comm-header"));
        QLabel* step = nullptr;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QStringLiteral("1. Chọn Phiếu xuất kho"))) step = l;
        ASSERT_TRUE(header && header->isVisible());
        ASSERT_NE(step, nullptr);
        const int bare = test::bare_rows_between(*d, *header, *step);
        EXPECT_LE(bare, 2 * d->fontMetrics().height()) << bare << " px bare above \"" << step->text().toStdString() << "\"";
        for (const std::string& f : fit_faults(*d, window->frameGeometry(), Use::Opened)) ADD_FAILURE() << f;
        d->reject();
        settle();
    }
}

// The stock movement dialogs of an item with a long name and every figure
// chip: the header's title (the item's name) is whole, as every other text.
TEST_F(DialogsFitShellTest, StockMovementDialogsShowTheItemWhole) {
    click("nav-group-inventory");
    click("nav-inv-stock");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    settle();
    CatalogItem item;
    item.id = 1;
    item.sku = "SIE-6ES7214-1AG40-0XB0";
    item.name = "Bộ lập trình PLC Siemens S7-1200 CPU 1214C DC/DC/DC";
    item.unit = "Bộ";
    item.stock_qty = 1234;
    item.reserved_qty = 12;
    item.min_stock_qty = 20;
    item.cost_price = 7600000;
    const auto recorder = [](const inventory::StockMovementRequest&) -> Result<inventory::RecordedStockMovement> {
        return inventory::RecordedStockMovement{};
    };
    for (const MovementKind kind : {MovementKind::In, MovementKind::Out, MovementKind::Adjust}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_NE(inventory::open_stock_movement_dialog(*inventory, item, kind, recorder), nullptr);
        check("inv-movement-dialog");
    }
}

// The stocktake preview of a file with a long name: its title, the file
// name and the three figures whole.
TEST_F(DialogsFitShellTest, StocktakePreviewFitsTheDefaultWindow) {
    click("nav-group-inventory");
    click("nav-inv-stock");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    imports::StocktakePreview preview;
    preview.file_name = "kiem_ke_kho_tong_thang_01_2027_ban_cuoi.xlsx";
    imports::StocktakeAdjustment a;
    a.sku = "ABB-ACS580-01-12A7-4";
    a.name = "Biến tần ABB ACS580 5.5kW";
    a.system_qty = 12;
    a.counted_qty = 10;
    a.difference = -2;
    // A long name beside its figures: the row wraps the name rather than
    // push "(-1)" past the list's edge (once cut to "(-:").
    imports::StocktakeAdjustment long_name = a;
    long_name.sku = "SIE-6ES7214-1AG40-0XB0";
    long_name.name = "Bộ lập trình PLC Siemens S7-1200 CPU 1214C DC/DC/DC kèm module mở rộng SM1223 và màn hình HMI";
    long_name.system_qty = 3;
    long_name.counted_qty = 2;
    long_name.difference = -1;
    preview.adjustments = {a, a, long_name};
    preview.unchanged_count = 1234;
    preview.not_found = {"SCH-LC1D32M7"};
    preview.blank_count = 12;
    ASSERT_NE(inventory::open_stocktake_preview_dialog(*inventory, preview.file_name, preview), nullptr);
    {
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("stocktake-prev-dialog"))) != nullptr; }));
        settle();
        for (const QScrollArea* area : d->findChildren<QScrollArea*>())
            if (area->isVisibleTo(d))
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                    << area->objectName().toStdString() << " scrolls sideways";
        for (const QLabel* delta : d->findChildren<QLabel*>(QStringLiteral("stocktake-diff-delta"))) {
            const QRect at(delta->mapToGlobal(QPoint(0, 0)), delta->size());
            const QRect dialog_at(d->mapToGlobal(QPoint(0, 0)), d->size());
            EXPECT_TRUE(dialog_at.contains(at)) << "\"" << delta->text().toStdString() << "\" lies past the dialog";
            EXPECT_GE(delta->width(), delta->sizeHint().width()) << "\"" << delta->text().toStdString() << "\" is cut";
        }
    }
    check("stocktake-prev-dialog");
}

// The order detail with its costs and its five steps: every amount of the
// line table on one line, the steps all in view without a sideways bar.
TEST_F(DialogsFitShellTest, OrderDetailShowsItsAmountsAndStepsWhole) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec("UPDATE sales_order_items SET estimated_cost_price = 8500000 WHERE id = 1;"
                                "UPDATE sales_order_items SET estimated_cost_price = 11289940 WHERE id = 2;"));
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_so_detail_dialog(*quotes, order());
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(quote_builder::kSoDetailDialogId))); }));
    settle();
    QTest::qWait(20);
    settle();
    for (const std::string& f : fit_faults(*d, window->frameGeometry())) ADD_FAILURE() << f;
    auto* flow = d->findChild<QScrollArea*>(QStringLiteral("so-det-flow"));
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->horizontalScrollBar()->maximum(), 0)
        << "the steps need " << flow->widget()->width() << " px, they are shown in " << flow->viewport()->width();
    picture(*d, QStringLiteral("so-detail-costs"));
    d->reject();
    settle();
}

// The forms whose body scrolls are as tall as what they show within the
// window, with no empty band above or below the body, and their rows
// whole: the SKU of a delivery line is never split over two lines.
TEST_F(DialogsFitShellTest, FormsAreAsTallAsTheirContentAndKeepTheirCodesWhole) {
    seed_documents();
    const QRect screen = window->frameGeometry();
    auto expect_sized = [&](const char* id) {
        SCOPED_TRACE(id);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(id))) != nullptr; }));
        settle();
        QTest::qWait(20);
        settle();
        for (const std::string& f : fit_faults(*d, screen)) ADD_FAILURE() << id << ": " << f;
        for (const std::string& f : band_faults(*d)) ADD_FAILURE() << id << ": " << f;
        auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        if (body && body->verticalScrollBar()->maximum() > 0) {
            EXPECT_GE(d->frameGeometry().height(),
                      screen.height() - 2 * kDialogRoomMargin - 16 - test::row_height_under_fold(*body))
                << id << ": the body scrolls " << body->verticalScrollBar()->maximum()
                << " px while the window has room below the dialog";
        }
        picture(*d, QString::fromLatin1(id) + QStringLiteral("-sized"));
        d->reject();
        settle();
    };
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return !inventory->delivery_notes.empty(); }));
    settle();
    ASSERT_NE(inventory::open_create_delivery_note_dialog(*inventory, 1), nullptr);
    expect_sized("dn-create-dialog");
    ASSERT_NE(inventory::open_create_rma_dialog(*inventory), nullptr);
    expect_sized("rma-create-dialog");

    click("nav-group-directory");
    click("nav-catalog");
    auto* catalog = window->findChild<catalog::CatalogView*>();
    ASSERT_NE(catalog, nullptr);
    catalog->open_item_form(catalog::CatalogFormMode::Add, std::nullopt);
    expect_sized("catalog-item-form");

    click("nav-customers");
    auto* customers = window->findChild<customers::CustomersView*>();
    ASSERT_NE(customers, nullptr);
    customers->open_customer_form(std::nullopt);
    expect_sized("customer-form");

    click("nav-group-procurement");
    click("nav-proc-po");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    std::optional<b2b::PurchaseOrderBundle> po;
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto loaded = b2b::load_purchase_order_with_supplier(**db, 1);
        ASSERT_TRUE(loaded && *loaded);
        po = **loaded;
    }
    ASSERT_NE(procurement::open_goods_receipt_dialog(*procurement, *po), nullptr);
    expect_sized("grn-dialog");
}

// Where each input and the dialog itself lie on the screen, by name.
std::map<std::string, QRect> input_places(const QDialog& d) {
    std::map<std::string, QRect> out;
    out["(dialog)"] = d.geometry();
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(&d)) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            out[w->objectName().toStdString()] = global_rect(w);
    }
    return out;
}

// A refusal in every form, opened centred over the window: the field it is
// about takes the focus with its text selected, so what is typed next replaces what was refused; the
// message shows inside the form's scrolling body; and neither the dialog
// nor any of its fields moves or changes size when the message appears
// (the next click would land on another field).
TEST_F(DialogsFitShellTest, RefusalsTakeTheFocusToTheFieldAtFaultAndMoveNothing) {
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* dialog;
        std::vector<std::pair<const char*, const char*>> typed;
        const char* press;      // a button, or the field Enter is pressed in
        const char* at_fault;   // the field that must have the focus
        const char* error;      // the message's box
    };
    seed_documents();
    std::optional<b2b::PurchaseOrderBundle> po;
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto loaded = b2b::load_purchase_order_with_supplier(**db, 1);
        ASSERT_TRUE(loaded && *loaded);
        po = **loaded;
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    click("nav-group-directory");
    click("nav-customers");
    auto* customers = window->findChild<customers::CustomersView*>();
    ASSERT_NE(customers, nullptr);
    click("nav-group-procurement");
    click("nav-proc-suppliers");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    click("nav-group-finance");
    click("nav-fin-cashbook");
    auto* finance = window->findChild<finance::FinanceView*>();
    ASSERT_NE(finance, nullptr);
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    CatalogItem stocked;
    stocked.id = 4;
    stocked.sku = "VAN-01";
    stocked.name = "Van bướm tay gạt DN100";
    stocked.unit = "Cái";
    stocked.stock_qty = 10;
    stocked.reserved_qty = 2;
    stocked.cost_price = 125000;
    // A refusal never reaches the recorder.
    const auto open_movement = [&](MovementKind kind) {
        return [&, kind] {
            inventory::open_stock_movement_dialog(
                *inventory, stocked, kind, [](const inventory::StockMovementRequest&)
                    -> Result<inventory::RecordedStockMovement> { return std::unexpected(Error("không ghi")); });
        };
    };
    PaymentRecord receipt;
    receipt.id = 7;
    receipt.direction = "in";
    receipt.ref_code = "SO-20270101-001";
    receipt.partner_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát";
    receipt.amount = 15'476'982;
    receipt.payment_date = "2027-01-01";
    const auto open_customer = [&] { customers->open_customer_form(std::nullopt); };
    const auto open_supplier = [&] { procurement::open_supplier_form_dialog(*procurement, std::nullopt); };
    const Case cases[] = {
        {"customer without a contact name", open_customer, "customer-form", {}, "cust-dlg-ok", "cust-name",
         "cust-dlg-error"},
        {"customer with an unreadable credit limit", open_customer, "customer-form",
         {{"cust-name", "Bà Sáu"}, {"cust-credit-limit", "abc"}}, "cust-dlg-ok", "cust-credit-limit", "cust-dlg-error"},
        {"customer saved with Enter from the e-mail", open_customer, "customer-form", {{"cust-email", "a@b.vn"}},
         "cust-email", "cust-name", "cust-dlg-error"},
        {"supplier without a name", open_supplier, "sup-form-dialog", {}, "sup-dlg-ok", "sup-f-name", "sup-f-error"},
        {"supplier with letters in its account", open_supplier, "sup-form-dialog",
         {{"sup-f-name", "Trần Bình"}, {"sup-f-account", "1903ab4567"}}, "sup-dlg-ok", "sup-f-account", "sup-f-error"},
        {"order cancelled without a reason",
         [&] { quote_builder::open_cancel_so_dialog(*quotes, 1, "SO-20270101-001", std::nullopt); },
         quote_builder::kCancelSoDialogId, {}, "cancel-so-confirm", "cancel-so-reason", "cancel-so-dialog-error"},
        {"receipt voided without a reason",
         [&] { finance::open_void_payment_modal(*finance, receipt, "Quản trị", "PT-20270101-0007", "PT"); },
         "void-payment-dialog", {}, "void-payment-confirm-btn", "void-payment-reason", "void-payment-error"},
        {"stock in with letters in its quantity", open_movement(MovementKind::In), "inv-movement-dialog",
         {{"inv-dlg-qty", "5x"}}, "inv-dlg-confirm", "inv-dlg-qty", "inv-dlg-error"},
        {"stock in with a cost that does not read", open_movement(MovementKind::In), "inv-movement-dialog",
         {{"inv-dlg-qty", "5"}, {"inv-dlg-cost", "abc"}}, "inv-dlg-confirm", "inv-dlg-cost", "inv-dlg-error"},
        {"stock out above what is free", open_movement(MovementKind::Out), "inv-movement-dialog",
         {{"inv-dlg-qty", "9"}}, "inv-dlg-confirm", "inv-dlg-qty", "inv-dlg-error"},
        {"order header with a date that does not read",
         [&] { procurement::open_edit_po_meta_dialog(*procurement, *po); }, "po-edit-meta-dialog",
         {{"po-edit-exp", "32/13/2027"}}, "po-edit-ok", "po-edit-exp", "po-change-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(c.dialog))) != nullptr; }));
        // Past the placing that follows the opening.
        QTest::qWait(700);
        settle();
        for (const auto& [id, text] : c.typed) {
            QWidget* field = d->findChild<QWidget*>(QString::fromLatin1(id));
            ASSERT_NE(field, nullptr) << id;
            if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(QString::fromUtf8(text));
            if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setPlainText(QString::fromUtf8(text));
        }
        settle();
        // Opened centred over the window, frame and all.
        const QPoint off = d->frameGeometry().center() - window->frameGeometry().center();
        EXPECT_LE(std::abs(off.x()), 2) << "opened " << off.x() << " px off centre";
        EXPECT_LE(std::abs(off.y()), 2) << "opened " << off.y() << " px off centre";
        // As tall as its content where the window has the room: nothing to
        // scroll to, but the row its fold was moved above to stay whole.
        if (auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
            body && body->verticalScrollBar()->maximum() > 0)
            EXPECT_GE(d->frameGeometry().height(), window->frameGeometry().height() - 2 * kDialogRoomMargin - 16 -
                                                       test::row_height_under_fold(*body))
                << "the body scrolls " << body->verticalScrollBar()->maximum()
                << " px while the window has room below the dialog";
        const auto before = input_places(*d);
        QWidget* press = d->findChild<QWidget*>(QString::fromLatin1(c.press));
        ASSERT_NE(press, nullptr) << c.press;
        if (auto* button = qobject_cast<QAbstractButton*>(press)) {
            button->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            press->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(press, Qt::Key_Return);
        }
        settle();
        QTest::qWait(30);
        settle();
        // The dialog's own focus: without a window manager an X window is not activated.
        QWidget* focused = d->focusWidget();
        EXPECT_EQ(focused ? focused->objectName().toStdString() : std::string("(none)"), c.at_fault);
        if (auto* line = qobject_cast<QLineEdit*>(focused); line && !line->text().isEmpty())
            EXPECT_EQ(line->selectedText(), line->text()) << "what is typed next must replace the refused text";
        QWidget* error = d->findChild<QWidget*>(QString::fromLatin1(c.error));
        ASSERT_NE(error, nullptr) << c.error;
        EXPECT_TRUE(error->isVisible()) << "no message shown";
        for (QWidget* p = error->parentWidget(); p && p != d; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                EXPECT_TRUE(global_rect(area->viewport()).contains(global_rect(error)))
                    << "the message lies outside the scrolled view";
                break;
            }
        const auto after = input_places(*d);
        for (const auto& [id, place] : before) {
            const auto now = after.find(id);
            if (now == after.end()) continue;
            EXPECT_EQ(now->second, place) << id << " moved from " << place.y() << "+" << place.height() << " to "
                                          << now->second.y() << "+" << now->second.height();
        }
        picture(*d, QString::fromLatin1(c.dialog) + QStringLiteral("-refused"));
        d->reject();
        settle();
    }
}

// Every dialog that heads a body sized to its content with a title card —
// the deposit QR, the delivery note and RMA creation, the catalog,
// customer and supplier forms and the goods receipt — opened over windows
// of several sizes for customers' names of 0 to 120 characters and deposits
// from 0 to 10^12 đ: none lays its body out without end (the deposit QR
// dialog once did, until the stack overflowed), each is caught and failed.
TEST_F(DialogsFitShellTest, HeadedDialogsNeverLayOutWithoutEnd) {
    seed_documents();
    const QString long_name = QStringLiteral(
        "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát Sài Gòn Hà Nội Đà Nẵng Cần Thơ Hải Phòng Nha Trang Huế ");
    const QSize windows[] = {{1280, 820}, {1366, 768}, {1920, 1080}, {1024, 700}};
    // Each view once: the dialogs open over the window whichever page shows.
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return !inventory->delivery_notes.empty(); }));
    click("nav-group-directory");
    click("nav-catalog");
    auto* catalog = window->findChild<catalog::CatalogView*>();
    ASSERT_NE(catalog, nullptr);
    click("nav-customers");
    auto* customers = window->findChild<customers::CustomersView*>();
    ASSERT_NE(customers, nullptr);
    click("nav-group-procurement");
    click("nav-proc-po");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    std::optional<b2b::PurchaseOrderBundle> po;
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto loaded = b2b::load_purchase_order_with_supplier(**db, 1);
        ASSERT_TRUE(loaded && *loaded);
        po = **loaded;
    }
    zarem::ui::testing::ScrollBarFlipGuard guard;
    const auto opened = [&](const char* id) {
        SCOPED_TRACE(id);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(id))) != nullptr; }));
        settle();
        EXPECT_FALSE(guard.looped()) << id << ": its body was laid out " << guard.flips() << " times";
        d->reject();
        settle();
        guard.reset();
    };
    for (const QSize size : windows) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        // The deposit's header: the customer's name as its subtitle, the deposit as its chip.
        const int step = size == QSize(1280, 820) ? 3 : 12;
        for (const std::int64_t deposit : {std::int64_t{2'000'000}, std::int64_t{123'456'789'012}})
            for (int length = 0; length <= 120; length += step) {
                const std::string name = long_name.left(length).toStdString();
                SCOPED_TRACE("name of " + std::to_string(length) + ", deposit " + std::to_string(deposit));
                {
                    auto db = db::lock_database(database);
                    ASSERT_TRUE(db);
                    auto st = (*db)->prepare(
                        "UPDATE sales_orders SET customer_name = ?1, deposit_required = ?2, total_amount = ?2 + 51589940");
                    ASSERT_TRUE(st);
                    ASSERT_TRUE(st->bind(1, name));
                    ASSERT_TRUE(st->bind(2, deposit));
                    ASSERT_TRUE(st->run());
                }
                guard.reset();
                quote_builder::open_deposit_qr_dialog(*quotes, order());
                opened(quote_builder::kDepositQrDialogId);
            }
        ASSERT_NE(inventory::open_create_delivery_note_dialog(*inventory, 1), nullptr);
        opened("dn-create-dialog");
        ASSERT_NE(inventory::open_create_rma_dialog(*inventory), nullptr);
        opened("rma-create-dialog");
        catalog->open_item_form(catalog::CatalogFormMode::Add, std::nullopt);
        opened("catalog-item-form");
        customers->open_customer_form(std::nullopt);
        opened("customer-form");
        procurement::open_supplier_form_dialog(*procurement, std::nullopt);
        opened("sup-form-dialog");
        ASSERT_NE(procurement::open_goods_receipt_dialog(*procurement, *po), nullptr);
        opened("grn-dialog");
    }
}

// Saving a quotation whose line holds a quantity that does not read: the
// save stops at that line, and its quantity takes the focus with the text
// selected, so what is typed next corrects it.
TEST_F(DialogsFitShellTest, AQuotationSavedWithABadQuantityFocusesItsLine) {
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    auto* qty = window->findChild<QLineEdit*>(QStringLiteral("line-qty-input-0"));
    ASSERT_NE(qty, nullptr);
    ASSERT_TRUE(qty->isVisible());
    qty->setText(QStringLiteral("ba"));
    settle();
    click("save-quote");
    // The window's own focus: without a window manager an X window is not activated.
    ASSERT_TRUE(wait_until([&] {
        auto* now = window->findChild<QLineEdit*>(QStringLiteral("line-qty-input-0"));
        return now && window->focusWidget() == now;
    })) << "the focus is on "
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "nothing");
    auto* now = window->findChild<QLineEdit*>(QStringLiteral("line-qty-input-0"));
    EXPECT_EQ(now->text(), QStringLiteral("ba"));
    EXPECT_EQ(now->selectedText(), QStringLiteral("ba"));
}

// An order of many lines: each dialog listing them opens with its body
// ending at a whole row, never through a line (the conversion dialog opened
// with its fourth line's caption under the fold). The count of lines moves
// the fold through every part of a row.
TEST_F(DialogsFitShellTest, OrderDialogsOfManyLinesOpenAtAWholeRow) {
    int lines = 2;
    for (const int wanted : {4, 5, 6, 7, 9, 12, 16, 24}) {
        SCOPED_TRACE("lines: " + std::to_string(wanted));
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            for (; lines < wanted; ++lines)
                ASSERT_TRUE((*db)->exec(fmt::format(
                    "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                    "  line_total) VALUES (2, {0}, 'VT-{0:03}', 'Van bướm tay gạt DN{0}', 'Cái', 2, 1500000, 3000000);"
                    "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
                    "  net_unit_price, line_total) VALUES (1, 'VT-{0:03}', 'Van bướm tay gạt DN{0}', 2, 0, 1500000, "
                    "  1500000, 3000000);",
                    lines)));
        }
        quote_builder::QuotesView* quotes = quotes_on_quote_two();
        ASSERT_NE(quotes, nullptr);
        ASSERT_EQ(quotes->builder().lines().size(), static_cast<std::size_t>(wanted));
        quotes->builder().set_status(QuoteStatus::Approved);
        quote_builder::open_convert_so_dialog(*quotes);
        check(quote_builder::kConvertSoDialogId, kBodyFillsItsCap);
        quote_builder::open_so_detail_dialog(*quotes, order());
        check(quote_builder::kSoDetailDialogId, kBodyFillsItsCap);
        quote_builder::open_request_dispatch_dialog(*quotes, order());
        check(quote_builder::kRequestDispatchDialogId);
        quote_builder::open_cancel_so_dialog(*quotes, 1, "SO-20270101-001", std::nullopt);
        check(quote_builder::kCancelSoDialogId);
        quote_builder::open_release_reservation_dialog(*quotes, 1, "SO-20270101-001", std::nullopt);
        check(quote_builder::kReleaseResDialogId);
        quote_builder::open_edit_so_meta_dialog(*quotes, order());
        check(quote_builder::kEditSoMetaDialogId);
        // Back to the list before the next count reopens the quotation.
        quotes->builder().mark_stored_status(QuoteStatus::Draft);
    }
}

// The credit exception's header names its whole order code.
TEST_F(DialogsFitShellTest, CreditExceptionHeaderIsWhole) {
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    quote_builder::open_credit_override_dialog(*quotes, 1, "SO-20270102-0001", std::nullopt);
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(quote_builder::kCreditOverrideDialogId))); }));
    settle();
    QTest::qWait(20);
    settle();
    for (const std::string& f : fit_faults(*d, window->frameGeometry())) ADD_FAILURE() << f;
    picture(*d, QStringLiteral("credit-override"));
    d->reject();
    settle();
}


// ---------------------------------------------------------------------------
// The refusal guard: every dialog the program can open, every input in it.
//
// The dialogs are found in the sources (every class that derives from a
// dialog and every dialog made in place), so a dialog written tomorrow fails
// the guard until the table below opens it. Each input a dialog shows is
// given its kind by its object name; an input of no known kind fails the
// guard until it is given one. For every field of a kind that reads a number
// or an identity, the bad texts of that kind are typed and the dialog's
// primary button pressed: the dialog must refuse naming the field, leave the
// focus on it with its text selected, store nothing, and move neither its
// primary button nor the field; the message and the field both in view.

enum class FieldKind {
    Money,         // whole đồng
    Quantity,      // a quantity, decimals allowed
    WholeQuantity, // a count of pieces
    Percent,       // 0..100 with decimals
    WholePercent,  // a VAT rate, a percentage discount
    Markup,        // a whole markup over cost, 0..500 %
    TaxCode,
    Account,
    BankBin,  // six digits, as a VietQR code carries it
    Phone,
    Email,
    Date,
    Text,    // free text: a name, a note, a reason, a code
    Search,  // filters a list, never stored
    Choice,  // a list, a check box, a radio button
};

const char* kind_name(FieldKind k) {
    switch (k) {
        case FieldKind::Money: return "money";
        case FieldKind::Quantity: return "quantity";
        case FieldKind::WholeQuantity: return "whole quantity";
        case FieldKind::Percent: return "percent";
        case FieldKind::WholePercent: return "whole percent";
        case FieldKind::Markup: return "markup";
        case FieldKind::TaxCode: return "tax code";
        case FieldKind::Account: return "account";
        case FieldKind::BankBin: return "bank BIN";
        case FieldKind::Phone: return "phone";
        case FieldKind::Email: return "e-mail";
        case FieldKind::Date: return "date";
        case FieldKind::Text: return "free text";
        case FieldKind::Search: return "search";
        case FieldKind::Choice: return "choice";
    }
    return "?";
}

// The texts no field of a kind may take: the table the import guard runs
// over every import's cells too. Blanks of every kind are refused where the
// field is required.
const char* case_kind(FieldKind k) {
    switch (k) {
        case FieldKind::Money: return "money";
        case FieldKind::Quantity: return "quantity";
        case FieldKind::WholeQuantity: return "whole_quantity";
        case FieldKind::Percent: return "percent";
        case FieldKind::WholePercent: return "whole_percent";
        case FieldKind::Markup: return "markup";
        case FieldKind::BankBin: return "bank_bin";
        case FieldKind::TaxCode: return "tax_code";
        case FieldKind::Account: return "account";
        case FieldKind::Phone: return "phone";
        case FieldKind::Email: return "email";
        case FieldKind::Date: return "date";
        default: return nullptr;
    }
}

std::vector<std::string> bad_texts(FieldKind k, bool required) {
    static const nlohmann::json table = test::shared_cases("field_bad_texts.json");
    std::vector<std::string> out;
    if (const char* name = case_kind(k)) {
        const auto texts = table.value("kinds", nlohmann::json::object()).value(name, nlohmann::json::array());
        EXPECT_FALSE(texts.empty()) << "no bad texts for \"" << name << "\" in tests/cases/field_bad_texts.json";
        out = texts.get<std::vector<std::string>>();
    }
    if (required && k != FieldKind::Search && k != FieldKind::Choice)
        for (const auto& blank : table.value("blanks", nlohmann::json::array())) out.push_back(blank.get<std::string>());
    return out;
}

// Every input the dialogs show, by object name: its kind, a part of the
// name the refusal must give, whether a blank is refused. A name ending in
// "*" covers the inputs numbered after it (one per line of a list).
struct FieldClass {
    const char* name;
    FieldKind kind;
    const char* label = "";
    bool required = false;
    bool live = false;  // read as it is typed, refused beside it without a press
};
// A quantity in a line's unit is a whole quantity here: every line, item
// and new line of the shell's data is counted in "Cái", so "4,5" must be
// refused beside it like any other text the field cannot take. (A unit that
// takes fractions is judged by the forms' and operations' own tests.)
const FieldClass kFieldClasses[] = {
    // The quotation's line dialog.
    {"row-sku", FieldKind::Text},
    {"row-name", FieldKind::Text},
    {"row-unit", FieldKind::Text},
    {"row-note", FieldKind::Text},
    {"row-qty", FieldKind::WholeQuantity, "Số lượng"},
    {"row-price", FieldKind::Money, "Đơn giá"},
    {"row-floor", FieldKind::Money, "Giá sàn"},
    {"row-cost", FieldKind::Money, "Giá vốn"},
    {"row-vat", FieldKind::WholePercent, "VAT"},
    {"row-custom-*", FieldKind::Text},
    // The order conversion.
    {"so-conv-deposit", FieldKind::Money, "Tiền cọc"},
    {"so-conv-qty-*", FieldKind::WholeQuantity, "SL chốt dòng"},
    {"so-conv-order-note", FieldKind::Text},
    {"so-conv-po", FieldKind::Text},
    {"so-conv-note", FieldKind::Text},
    {"so-conv-date", FieldKind::Date},
    // The deposit VietQR.
    {"so-qr-amount", FieldKind::Money, "Số tiền"},
    {"so-qr-text", FieldKind::Text},
    // Customers.
    {"cust-name", FieldKind::Text, "", true},
    {"cust-company", FieldKind::Text},
    {"cust-address", FieldKind::Text},
    {"cust-tax-code", FieldKind::TaxCode, "Mã số thuế"},
    {"cust-owner", FieldKind::Text},
    {"cust-note", FieldKind::Text},
    {"cust-phone", FieldKind::Phone, "điện thoại"},
    {"cust-email", FieldKind::Email, "mail"},
    {"cust-credit-limit", FieldKind::Money, "Hạn mức nợ"},
    {"cust-payment-terms", FieldKind::WholeQuantity, "công nợ"},
    {"cust-notes", FieldKind::Text},
    {"cust-extra-name-*", FieldKind::Text},
    {"cust-extra-role-*", FieldKind::Text},
    {"cust-extra-phone-*", FieldKind::Phone, "điện thoại của liên hệ phụ"},
    {"cust-extra-email-*", FieldKind::Email, "Email của liên hệ phụ"},
    // Suppliers.
    {"sup-f-name", FieldKind::Text, "", true},
    {"sup-f-company", FieldKind::Text},
    {"sup-f-address", FieldKind::Text},
    {"sup-f-tax", FieldKind::TaxCode, "Mã số thuế"},
    {"sup-f-phone", FieldKind::Phone, "điện thoại"},
    {"sup-f-email", FieldKind::Email, "mail"},
    {"sup-f-bank", FieldKind::Text},
    {"sup-f-bin", FieldKind::BankBin, "BIN"},
    {"sup-f-account", FieldKind::Account, "tài khoản"},
    {"sup-f-holder", FieldKind::Text},
    {"sup-f-notes", FieldKind::Text},
    {"sup-f-note", FieldKind::Text},
    {"sup-f-terms", FieldKind::Text},
    {"sup-f-brands", FieldKind::Text},
    // A backorder's exception: the reason is kept in the audit log.
    {"bo-exception-reason", FieldKind::Text, "lý do", true},
    // A supplier's finance fields: the terms are free text as in the full form.
    {"sup-fin-terms", FieldKind::Text},
    {"sup-fin-bin", FieldKind::BankBin, "BIN"},
    {"sup-fin-account", FieldKind::Account, "tài khoản"},
    {"sup-fin-holder", FieldKind::Text},
    // Stock in and out.
    {"inv-dlg-qty", FieldKind::WholeQuantity, "Số lượng", true},
    {"inv-dlg-cost", FieldKind::Money, "Giá"},
    {"inv-dlg-note", FieldKind::Text},
    {"inv-dlg-ref", FieldKind::Text},
    // Reasons.
    {"cancel-so-reason", FieldKind::Text, "", true},
    {"rel-res-reason", FieldKind::Text, "", true},
    {"void-payment-reason", FieldKind::Text, "", true},
    // Headers and dates.
    {"po-edit-exp", FieldKind::Date, "ngày"},
    {"po-edit-note", FieldKind::Text},
    {"po-edit-ref", FieldKind::Text},
    {"edit-so-deposit", FieldKind::Money, "cọc"},
    {"edit-so-po", FieldKind::Text},
    {"edit-so-note", FieldKind::Text},
    {"edit-so-date", FieldKind::Date},
    {"po-edit-due", FieldKind::Date, "Hạn thanh toán"},
    // The order made without a quotation.
    {"sso-po", FieldKind::Text},
    {"sso-note", FieldKind::Text},
    {"sso-discount", FieldKind::WholePercent, "Chiết khấu"},
    {"sso-deposit", FieldKind::Money, "Tiền cọc"},
    {"sso-cat-search", FieldKind::Search},
    {"sso-line-name-*", FieldKind::Text},
    {"sso-line-unit-*", FieldKind::Text},
    {"sso-line-qty-*", FieldKind::WholeQuantity, "Số lượng"},
    {"sso-line-price-*", FieldKind::Money, "Đơn giá"},
    {"sso-line-vat-*", FieldKind::WholePercent, "VAT"},
    // Sourcing requests.
    {"standalone-sr-note", FieldKind::Text},
    {"standalone-sr-needed", FieldKind::Date, "Hạn cần phản hồi"},
    {"sr-bom-unit-*", FieldKind::Text},
    {"sr-bom-spec-*", FieldKind::Text},
    {"sr-bom-sku-*", FieldKind::Text},
    {"sr-bom-name-*", FieldKind::Text},
    {"sr-bom-qty-*", FieldKind::Quantity, "Số lượng"},
    {"quote-sr-needed", FieldKind::Date, "Hạn cần phản hồi"},
    {"paste-bom-input", FieldKind::Text},
    // Delivery: the request from the order and the note itself.
    {"req-dn-receiver", FieldKind::Text},
    {"req-dn-qty-*", FieldKind::WholeQuantity, "SL đề nghị"},
    {"req-dn-note", FieldKind::Text},
    {"req-dn-date-input", FieldKind::Date, "Ngày giao"},
    {"dn-line-qty*", FieldKind::WholeQuantity, "Số lượng"},
    {"dn-create-receiver", FieldKind::Text},
    {"dn-create-note", FieldKind::Text},
    {"dn-so-search", FieldKind::Search},
    {"dn-create-date", FieldKind::Date, "Ngày"},
    // Returns.
    {"rma-line-qty-*", FieldKind::WholeQuantity, "Số lượng"},
    {"rma-create-search", FieldKind::Search},
    {"rma-create-note", FieldKind::Text},
    // Goods receipt.
    {"grn-recv-*", FieldKind::WholeQuantity, "Số lượng"},
    {"grn-rej-*", FieldKind::WholeQuantity, "Số lượng"},
    {"grn-cost-*", FieldKind::Money, "Đơn giá nhập"},
    {"grn-landed", FieldKind::Money, "Chi phí"},
    {"grn-note", FieldKind::Text},
    {"grn-batch", FieldKind::Text},
    // The supplier's invoice and the AP payment of an order.
    {"ap-invoice-no", FieldKind::Text},
    {"ap-due-date", FieldKind::Date, "Hạn thanh toán"},
    {"ap-amount", FieldKind::Money, "Số tiền"},
    {"ap-payment-date", FieldKind::Date, "Ngày thanh toán"},
    {"ap-bank-ref", FieldKind::Text},
    {"ap-note", FieldKind::Text},
    // The two-layer answer to a sourcing request.
    {"src-sup-search", FieldKind::Search},
    {"src-sku", FieldKind::Text},
    {"src-unit", FieldKind::Text},
    {"src-sup-name", FieldKind::Text},
    {"src-cost", FieldKind::Money, "Giá vốn"},
    {"src-vendor-ref", FieldKind::Text},
    {"src-vq-name", FieldKind::Text},
    {"src-vq-cost", FieldKind::Money, "Giá vốn"},
    {"src-vq-lead", FieldKind::Text},
    {"src-vq-ref", FieldKind::Text},
    {"src-vq-note", FieldKind::Text},
    {"src-suggested", FieldKind::Money, "Giá bán đề xuất"},
    {"src-floor", FieldKind::Money, "Giá sàn"},
    {"src-lead", FieldKind::Text},
    {"src-valid-until", FieldKind::Date, "hiệu lực"},
    {"src-note", FieldKind::Text},
    // A purchase order made from the shortages.
    {"po-create-sup-search", FieldKind::Search},
    {"po-create-expected", FieldKind::Date, "Ngày dự kiến"},
    {"po-create-due", FieldKind::Date, "Hạn thanh toán"},
    {"po-create-note", FieldKind::Text},
    {"po-line-qty-*", FieldKind::WholeQuantity, "Số lượng"},
    {"po-line-cost-*", FieldKind::Money, "Đơn giá vốn"},
    // The answer of a whole group of sourcing requests.
    {"bsrc-sup-search", FieldKind::Search},
    {"bsrc-sup-name", FieldKind::Text},
    {"bsrc-valid-until", FieldKind::Date, "hiệu lực"},
    {"bsrc-note", FieldKind::Text},
    {"bsrc-paste", FieldKind::Text},
    {"bsrc-all-mk-suggested", FieldKind::Markup, "Đề xuất"},
    {"bsrc-all-mk-floor", FieldKind::Markup, "sàn"},
    {"bsrc-sku-*", FieldKind::Text},
    {"bsrc-unit-*", FieldKind::Text},
    {"bsrc-cost-*", FieldKind::Money, "Giá vốn"},
    {"bsrc-suggested-*", FieldKind::Money, "Đề xuất"},
    {"bsrc-floor-*", FieldKind::Money, "Giá sàn"},
    {"bsrc-lead-*", FieldKind::Text},
    // A return's progress.
    {"rma-adv-credit", FieldKind::Money, "Credit Note"},
    {"rma-adv-vendor-search", FieldKind::Search},
    {"rma-adv-sent-date", FieldKind::Date, "Ngày gửi hãng"},
    {"rma-adv-tracking", FieldKind::Text},
    {"rma-adv-note", FieldKind::Text},
    // Status reasons, columns, pickers.
    {"rej-reason-input", FieldKind::Text, "", true},
    {"ret-draft-note", FieldKind::Text},
    {"dn-cancel-reason", FieldKind::Text, "", true},
    {"cred-ov-reason", FieldKind::Text, "", true},
    {"q-new-col-input", FieldKind::Text},
    {"cust-picker-search", FieldKind::Search},
    {"cat-picker-search", FieldKind::Search},
    // The catalog item form.
    {"cat-form-sku", FieldKind::Text},
    {"cat-form-name", FieldKind::Text},
    {"cat-form-unit", FieldKind::Text},
    {"cat-form-category", FieldKind::Text},
    {"cat-form-bin", FieldKind::Text},
    {"cat-form-quick-attrs", FieldKind::Text},
    {"cat-form-description", FieldKind::Text},
    {"cat-attr-*", FieldKind::Text},
    {"cat-form-supplier-search", FieldKind::Search},
    {"cat-form-stock", FieldKind::WholeQuantity, "tồn kho"},
    {"cat-form-min-stock", FieldKind::Quantity, "tối thiểu"},
    {"cat-form-cost", FieldKind::Money, "Giá vốn"},
    {"cat-form-floor", FieldKind::Money, "Giá sàn"},
    {"cat-form-sell", FieldKind::Money, "Giá bán"},
    // The finance action modals.
    {"einv-mark-number", FieldKind::Text, "", true},
    {"einv-mark-date-input", FieldKind::Date, "Ngày"},
    {"unlock-einvoice-reason", FieldKind::Text, "", true},
    {"ap-inv-number", FieldKind::Text},
    {"ap-inv-due-input", FieldKind::Date, "Hạn thanh toán"},
    {"ar-lim-limit", FieldKind::Money, "Hạn mức"},
    {"ar-lim-terms", FieldKind::WholeQuantity, "Kỳ hạn"},
    // The void of a receipt from the receivables desk.
    {"cust-void-pay-reason", FieldKind::Text, "", true},
    // The receivables desk: the code's amount is read as it is typed.
    {"ar-qr-amount", FieldKind::Money, "Số tiền khóa trên QR", false, true},
    {"ar-pay-amount", FieldKind::Money, "Số tiền thu"},
    {"ar-pay-date", FieldKind::Date, "Ngày thu"},
    {"ar-pay-ref", FieldKind::Text},
    {"ar-pay-note", FieldKind::Text},
    // The portfolio handover.
    {"reassign-new-receiver-name", FieldKind::Text},
    // The quick jump and the pickers of settings.
    {"quick-jump-input", FieldKind::Search},
    {"bank-picker-dialog-search", FieldKind::Search},
    // The receipt and payment voucher.
    {"ma-search", FieldKind::Search},
    {"ma-note", FieldKind::Text},
    {"ma-bank-ref", FieldKind::Text},
    {"ma-date", FieldKind::Date, "Ngày"},
    {"ma-amount", FieldKind::Money, "Số tiền"},
};

std::optional<FieldClass> field_class(const QString& name) {
    const std::string n = name.toStdString();
    for (const FieldClass& c : kFieldClasses) {
        const std::string_view pattern = c.name;
        if (pattern.ends_with('*') ? n.starts_with(pattern.substr(0, pattern.size() - 1)) : n == pattern) return c;
    }
    return std::nullopt;
}

// The inputs of a dialog a user types into or chooses with: line inputs
// that belong to a spin box or an editable list are that box's.
std::vector<QWidget*> dialog_inputs(const QDialog& d) {
    std::vector<QWidget*> out;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&d)) continue;
        const bool owned = qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                           qobject_cast<QComboBox*>(w->parentWidget());
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !owned && !line->isReadOnly()) out.push_back(w);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->isReadOnly()) out.push_back(w);
        else if (auto* rich = qobject_cast<QTextEdit*>(w); rich && !rich->isReadOnly()) out.push_back(w);
        else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) out.push_back(w);
    }
    return out;
}

// The dialogs of the sources: "folder/Class" for every class deriving from
// a dialog (a class other dialogs derive from is their base, not one that
// opens), "folder/file.cpp#n" for the n-th dialog a file makes in place.
std::set<std::string> dialogs_in_sources() {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ZAREM_SOURCE_DIR) / "src" / "ui";
    const std::regex derived(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))");
    const std::regex in_place(R"(new\s+QDialog\s*\()");
    std::map<std::string, std::string> base_of;  // class -> base
    std::vector<std::pair<std::string, std::string>> classes;  // folder, class (one name may live in two folders)
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        const std::string folder = fs::relative(entry.path().parent_path(), root).generic_string();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), derived); it != std::sregex_iterator(); ++it) {
            base_of[(*it)[1]] = (*it)[2];
            classes.emplace_back(folder, (*it)[1]);
        }
        int n = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), in_place); it != std::sregex_iterator(); ++it)
            out.insert(rel + "#" + std::to_string(++n));
    }
    // A dialog class: QDialog, or a dialog class, is its base.
    std::function<bool(const std::string&, int)> is_dialog = [&](const std::string& c, int depth) {
        if (c == "QDialog") return true;
        const auto b = base_of.find(c);
        return depth < 8 && b != base_of.end() && is_dialog(b->second, depth + 1);
    };
    std::set<std::string> bases;
    for (const auto& [c, b] : base_of)
        if (is_dialog(c, 0)) bases.insert(b);
    for (const auto& [folder, c] : classes)
        if (is_dialog(c, 0) && !bases.contains(c)) out.insert(folder + "/" + c);
    return out;
}

// Dialogs the guard does not open yet, each with what it needs first. The
// lead empties this list as openers are written; nothing else is excused.
const std::set<std::string> kDialogsAwaitingAnOpener = {
};

// Fields whose refusals are still open in forms whose mend is under way
// elsewhere, as "dialog/field": their faults are counted, not failed. The
// list is emptied once those forms read their fields with the field readers;
// a field on it that no longer fails fails the guard, so it cannot linger.
const std::set<std::string> kKnownOpenRefusals = {};

// What the guard found on its first runs and is not mended yet, as
// "dialog/field", failing once mended like the list above; emptied as
// each is mended.
const std::set<std::string> kFoundNotYetMended = {};

std::set<QString> visible_texts(const QWidget& top) {
    std::set<QString> out;
    for (QLabel* l : top.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) out.insert(l->text());
    return out;
}

// A visible label of the dialog or a toast of the window that was not there
// when the dialog opened and names the field.
QLabel* refusal_naming(const QDialog& d, QWidget& window, const std::set<QString>& opened, const QString& label) {
    for (QWidget* top : {static_cast<QWidget*>(const_cast<QDialog*>(&d)), &window})
        for (QLabel* l : top->findChildren<QLabel*>())
            if (l->isVisible() && !opened.contains(l->text()) && l->text().contains(label, Qt::CaseInsensitive))
                return l;
    return nullptr;
}

// What a refusal that does not name the field typed into names instead: the
// input of the dialog whose label a new message holds (the longest such
// label), or the message no input's label is found in.
std::string refusal_tie(const QDialog& d, QWidget& window, const std::set<QString>& opened) {
    std::vector<QString> shown;
    for (QWidget* top : {static_cast<QWidget*>(const_cast<QDialog*>(&d)), &window})
        for (QLabel* l : top->findChildren<QLabel*>())
            if (l->isVisible() && !opened.contains(l->text()) && !l->text().trimmed().isEmpty())
                shown.push_back(l->text());
    std::string named;
    qsizetype longest = 0;
    for (QWidget* w : dialog_inputs(d))
        if (const std::optional<FieldClass> c = field_class(w->objectName()); c && *c->label)
            for (const QString& text : shown)
                if (const QString label = QString::fromUtf8(c->label);
                    label.size() > longest && text.contains(label, Qt::CaseInsensitive)) {
                    longest = label.size();
                    named = w->objectName().toStdString();
                }
    if (!named.empty()) return "the refusal names " + named + " instead";
    if (shown.empty()) return "no message was shown";
    return "a refusal the guard cannot tie to a field: \"" + shown.front().left(80).toStdString() + "\"";
}

// Whether `w` is whole inside every scrolling view around it and its dialog.
bool wholly_in_view(const QWidget* w, const QDialog& d) {
    const QRect at = global_rect(w);
    for (QWidget* p = w->parentWidget(); p && p != &d; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            if (!global_rect(area->viewport()).contains(at)) return false;
    return global_rect(&d).contains(at) || w->window() != &d;
}

// Scrolls `w` into the view of every scrolling body around it, as a user
// does before typing into it or pressing it.
void scroll_to(QWidget* w, const QWidget& d) {
    for (QWidget* p = w->parentWidget(); p && p != &d; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget()) {
            const QRect at(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
            const QRect view(-area->widget()->pos(), area->viewport()->size());
            if (view.contains(at)) continue;
            if (at.bottom() > view.bottom()) area->verticalScrollBar()->setValue(at.bottom() - view.height() + 9);
            else area->verticalScrollBar()->setValue(at.top() - 8);
        }
    settle();
}

// Scrolls every scrolling body around `w` to its far end from `w`, so that
// `w` is out of view; false where no body around it scrolls far enough.
bool scroll_away_from(QWidget* w, const QDialog& d) {
    bool away = false;
    for (QWidget* p = w->parentWidget(); p && p != &d; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w)) {
            QScrollBar* bar = area->verticalScrollBar();
            if (bar->maximum() <= 0) continue;
            const QRect at(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
            bar->setValue(at.center().y() < area->widget()->height() / 2 ? bar->maximum() : bar->minimum());
        }
    settle();
    if (!wholly_in_view(w, d)) away = true;
    return away;
}

std::int64_t changes_stored(db::SharedDatabase& database) {
    auto db = db::lock_database(database);
    if (!db) return -1;
    auto n = (*db)->query_i64("SELECT total_changes()");
    return n && *n ? **n : -1;
}

void set_input_text(QWidget* w, const std::string& text) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(QString::fromStdString(text));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->setPlainText(QString::fromStdString(text));
}

QString input_text(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->toPlainText();
    return {};
}

// An open dialog that answers with one file.
class OneFileChooser : public FileChooser {
public:
    explicit OneFileChooser(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return file_; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }

private:
    std::filesystem::path file_;
};

// The texts the typing guard gives a box of a kind, each typed key by key
// the way a user types it, then the long pastes a user drops into it: what
// it takes, what it refuses, and 300 characters of digits and of words.
struct TypedText {
    QString text;
    bool pasted = false;
};
std::vector<TypedText> typed_texts(FieldKind k) {
    static const nlohmann::json table = test::shared_cases("field_bad_texts.json");
    std::vector<TypedText> out;
    const char* name = k == FieldKind::Text ? "text" : k == FieldKind::Search ? "search" : case_kind(k);
    if (!name) return out;
    const auto accepted = table.value("accepted", nlohmann::json::object());
    EXPECT_TRUE(accepted.contains(name)) << "no accepted text for \"" << name << "\" in tests/cases/field_bad_texts.json";
    if (accepted.contains(name)) out.push_back({QString::fromStdString(accepted[name].get<std::string>())});
    for (const std::string& bad : bad_texts(k, false)) out.push_back({QString::fromStdString(bad)});
    const auto long_texts = table.value("long", nlohmann::json::object());
    const int length = long_texts.value("length", 0);
    EXPECT_GT(length, 0) << "no long texts in tests/cases/field_bad_texts.json";
    for (const auto& run : long_texts.value("runs", nlohmann::json::array())) {
        const QString r = QString::fromStdString(run.get<std::string>());
        QString text;
        while (!r.isEmpty() && text.size() < length) text += r;
        out.push_back({text.left(length), true});
    }
    return out;
}

// Where every button, input and list of `top` lies on the screen, as a
// user aims at it; with `lists_filter`, what lies inside a list the typed
// text filters is left out (its rows are what the typing changes).
// Keyed by object name, so that a chip drawn afresh under its name is the
// same target; an unnamed one by its address while it lives (a new widget
// may take a deleted one's address).
struct AimedAt {
    QPointer<QWidget> widget;
    QRect at;
};
std::map<std::string, AimedAt> aim_places(QWidget& top, bool lists_filter) {
    std::map<std::string, AimedAt> out;
    for (QWidget* w : top.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const bool aimed = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QAbstractItemView*>(w);
        if (!aimed) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (lists_filter) {
            bool listed = false;
            for (const QWidget* p = w->parentWidget(); p && p != &top; p = p->parentWidget())
                if (qobject_cast<const QAbstractScrollArea*>(p) &&
                    p->objectName() != QStringLiteral("dialog-scroll-body"))
                    listed = true;
            if (listed) continue;
        }
        const std::string key = w->objectName().isEmpty()
                                    ? fmt::format("{}@{}", w->metaObject()->className(), static_cast<const void*>(w))
                                    : w->objectName().toStdString();
        out.emplace(key, AimedAt{w, global_rect(w)});
    }
    return out;
}

// One key as the keyboard sends it to the focused box: a character, or a
// key with its modifiers (the select-all before each text).
void press_key(QWidget* field, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(field, &up);
}

// The keys of `text` one by one: a character outside the basic plane is
// one key, both its halves.
std::vector<QString> keys_of(const QString& text) {
    std::vector<QString> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            out.push_back(text.mid(i, 2));
            ++i;
        } else {
            out.push_back(text.mid(i, 1));
        }
    }
    return out;
}

// What a key (or a paste) moved: the dialog's frame, any button, input or
// list of it, and the frame's leaving its screen. `what` names the key.
void moved_faults(const QWidget& d, const QRect& frame, const std::map<std::string, AimedAt>& before,
                  const std::map<std::string, AimedAt>& now, const QString& field, const std::string& what,
                  std::map<std::string, std::string>& faults) {
    const auto add = [&](const std::string& widget, const std::string& fault) {
        faults.emplace(field.toStdString() + " " + widget, what + ": " + fault);
    };
    if (d.frameGeometry() != frame)
        add("dialog", fmt::format("the dialog went from {}x{} at {},{} to {}x{} at {},{}", frame.width(),
                                  frame.height(), frame.x(), frame.y(), d.frameGeometry().width(),
                                  d.frameGeometry().height(), d.frameGeometry().x(), d.frameGeometry().y()));
    if (const QRect screen = screen_area_of(d); screen.isValid() && !screen.contains(d.frameGeometry()))
        add("screen", fmt::format("the dialog's frame {}x{} at {},{} leaves the screen", d.frameGeometry().width(),
                                  d.frameGeometry().height(), d.frameGeometry().x(), d.frameGeometry().y()));
    for (const auto& [key, was] : before) {
        const auto it = now.find(key);
        if (it == now.end() || it->second.at == was.at) continue;
        // An unnamed widget gone since: another one took its address.
        if (key.find('@') != std::string::npos && was.widget != it->second.widget) continue;
        const QRect at = was.at;
        const QRect to = it->second.at;
        add(key, fmt::format("{} moved from {},{} {}x{} to {},{} {}x{}", key, at.x(), at.y(), at.width(), at.height(),
                             to.x(), to.y(), to.width(), to.height()));
    }
}

// Lets what a key asks arrive without waiting on timers: the field's own
// redraw, the layouts it requests and the dialog's fit queued after them.
void after_key() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Types into every box of `top` (a dialog) each text its kind is given, key
// by key, and looks after every key at what moved. One fault per box and
// widget, keyed "box widget".
std::map<std::string, std::string> typing_faults(QWidget& top, std::string& unclassified) {
    std::map<std::string, std::string> faults;
    QPointer<QWidget> d = &top;
    std::set<std::string> patterns_typed;
    std::set<QString> pictured;
    std::vector<QPointer<QWidget>> fields;
    for (QWidget* w : dialog_inputs(*qobject_cast<QDialog*>(&top)))
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            fields.emplace_back(w);
    for (const QPointer<QWidget>& field : fields) {
        if (!d || !d->isVisible()) break;
        if (!field || !field->isVisible() || !field->isEnabled()) continue;
        const QString name = field->objectName();
        const std::optional<FieldClass> c = field_class(name);
        if (!c) {
            unclassified += fmt::format(" \"{}\"", name.toStdString());
            continue;
        }
        // One box of a numbered run stands for the rest: they are laid out alike.
        if (std::string_view(c->name).ends_with('*') && !patterns_typed.insert(c->name).second) continue;
        const QString good = input_text(field);
        scroll_to(field, *qobject_cast<QDialog*>(d.data()));
        field->setFocus(Qt::MouseFocusReason);
        settle();
        const QRect frame = d->frameGeometry();
        const auto before = aim_places(*d, c->kind == FieldKind::Search);
        for (const TypedText& t : typed_texts(c->kind)) {
            if (!d || !field) break;
            const auto look = [&](const std::string& what) {
                if (!d) return;
                const std::size_t had = faults.size();
                moved_faults(*d, frame, before, aim_places(*d, c->kind == FieldKind::Search), name, what, faults);
                // The first key that moves something, as the user sees it.
                if (faults.size() > had && pictured.insert(name).second)
                    picture(*d, QStringLiteral("typed-%1-%2").arg(d->objectName(), name));
            };
            press_key(field, Qt::Key_A, Qt::ControlModifier, QString());
            after_key();
            look("the select-all before \"" + t.text.left(40).toStdString() + "\"");
            if (t.pasted) {
                QApplication::clipboard()->setText(t.text);
                press_key(field, Qt::Key_V, Qt::ControlModifier, QString());
                after_key();
                if (field && !input_text(field).contains(t.text.left(20)))
                    if (auto* line = qobject_cast<QLineEdit*>(field.data()); line && line->maxLength() >= t.text.size())
                        faults.emplace(name.toStdString() + " paste", "a paste of " + std::to_string(t.text.size()) +
                                                                          " characters did not reach it");
                settle();
                look(fmt::format("a paste of {} characters \"{}…\"", t.text.size(), t.text.left(20).toStdString()));
                continue;
            }
            QString typed;
            for (const QString& key : keys_of(t.text)) {
                if (!d || !field) break;
                typed += key;
                // A printable ASCII key reads as its own key code, as a keyboard sends it.
                const char16_t u = key.size() == 1 ? key[0].toUpper().unicode() : 0;
                press_key(field, u >= 0x20 && u < 0x7f ? Qt::Key(u) : Qt::Key_unknown, Qt::NoModifier, key);
                after_key();
                look("\"" + typed.toStdString() + "\" typed");
            }
            settle();
            look("\"" + t.text.toStdString() + "\" typed and settled");
        }
        if (field) set_input_text(field, good.toStdString());
        settle();
    }
    return faults;
}

// The guard runs in the default window and in one of a 1366 by 768 screen,
// where less of a long form is in view.
bool shows_whole(const QLabel& label, const QString& text);
bool named_as_message(const QString& name);

// What a refusal the program itself says lacks in the band that shows it:
// its band keeps a fixed room, and the longest thing the dialog can say
// there must read whole in it (only a quoted paste may be cut, with the
// whole in the tooltip). Empty when it reads whole or is no band.
std::string cut_in_its_band(const QLabel* message) {
    if (!message) return {};
    QString text;
    if (auto* elided = qobject_cast<const ElidedLabel*>(message)) text = elided->full_text();
    else if (message->property(kKeptBandProperty).toBool()) text = message->text();
    else return {};
    if (text.isEmpty() || shows_whole(*message, text)) return {};
    return fmt::format("the refusal \"{}\" is cut in its band of {}x{}", text.toStdString(), message->width(),
                       message->height());
}

class RefusalGuardShellTest : public DialogsFitShellTest, public ::testing::WithParamInterface<QSize> {
protected:
    // One dialog: opened, its inputs classified, each bad text of each
    // field typed and refused. Faults are returned, one line each.
    std::vector<std::string> guard(const GuardDialog& g) {
        std::vector<std::string> faults;
        // The dialog may close and delete itself on a press it should have refused.
        auto open = [&]() -> QPointer<QDialog> {
            g.open();
            QDialog* d = nullptr;
            if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) return nullptr;
            QTest::qWait(700);  // past the placing that follows the opening
            settle();
            for (const auto& [id, text] : g.good)
                if (QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id))) set_input_text(w, text);
            settle();
            return d;
        };
        QPointer<QDialog> d = open();
        if (!d) return {"did not open"};
        auto baseline = [&] {
            std::set<QString> texts = visible_texts(*d);
            texts.merge(visible_texts(*window));
            return texts;
        };
        std::set<QString> opened = baseline();
        std::vector<std::pair<QString, FieldClass>> checked;
        for (QWidget* w : dialog_inputs(*d)) {
            const QString name = w->objectName();
            const std::optional<FieldClass> c = field_class(name);
            if (!c) {
                QString hint;
                if (auto* line = qobject_cast<QLineEdit*>(w)) hint = line->placeholderText();
                faults.push_back(fmt::format("input \"{}\" ({}, \"{}\") has no kind", name.toStdString(),
                                             w->metaObject()->className(), hint.toStdString()));
                continue;
            }
            if (!bad_texts(c->kind, c->required).empty() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)))
                checked.emplace_back(name, *c);
        }
        if (g.no_inputs)
            for (QWidget* w : dialog_inputs(*d))
                faults.push_back(fmt::format("input \"{}\" ({}) in a dialog held to have none",
                                             w->objectName().toStdString(), w->metaObject()->className()));
        if (!*g.primary) {
            d->reject();
            settle();
            return faults;
        }
        for (const auto& [name, c] : checked) {
            for (const std::string& bad : bad_texts(c.kind, c.required)) {
                if (!d || !d->isVisible()) {
                    d = open();
                    if (!d) return faults;
                    opened = baseline();
                }
                QWidget* field = d->findChild<QWidget*>(name);
                auto* press = d->findChild<QAbstractButton*>(QString::fromLatin1(g.primary));
                if (!field || !press) {
                    faults.push_back(fmt::format("{} or {} is gone", name.toStdString(), g.primary));
                    break;
                }
                const QString good = input_text(field);
                if (c.live) {
                    // Read as typed: the refusal shows beside it, the focus stays, nothing is stored.
                    const std::int64_t changes = changes_stored(database);
                    scroll_to(field, *d);
                    field->setFocus(Qt::OtherFocusReason);
                    set_input_text(field, bad);
                    settle();
                    const std::string what = fmt::format("{} \"{}\" ({})", name.toStdString(), bad, kind_name(c.kind));
                    if (changes_stored(database) != changes) faults.push_back(what + ": stored");
                    QLabel* message = refusal_naming(*d, *window, opened, QString::fromUtf8(c.label));
                    if (!message) faults.push_back(fmt::format("{}: no refusal naming \"{}\"", what, c.label));
                    else if (!wholly_in_view(message, *d))
                        faults.push_back(fmt::format("{}: the message \"{}\" is out of view", what,
                                                     message->text().left(60).toStdString()));
                    if (const std::string cut = cut_in_its_band(message); !cut.empty())
                        faults.push_back(what + ": " + cut);
                    picture(*d, QStringLiteral("guard-%1-%2").arg(QString::fromLatin1(g.id), name), window->size());
                    set_input_text(field, good.toStdString());
                    settle();
                    continue;
                }
                set_input_text(field, bad);
                settle();
                // A button below the fold is scrolled to before it is pressed.
                if (!wholly_in_view(press, *d)) scroll_to(press, *d);
                const QRect field_at = global_rect(field);
                // A field below the fold is scrolled in: only one in view must not move.
                const bool was_in_view = wholly_in_view(field, *d);
                const QRect press_at = global_rect(press);
                const std::int64_t changes = changes_stored(database);
                const std::string what = fmt::format("{} \"{}\" ({})", name.toStdString(), bad, kind_name(c.kind));
                press->setFocus(Qt::MouseFocusReason);
                QTest::mouseClick(press, Qt::LeftButton);
                settle();
                QTest::qWait(30);
                settle();
                if (changes_stored(database) != changes) faults.push_back(what + ": stored");
                if (!d || !d->isVisible()) {
                    faults.push_back(what + ": accepted, the dialog closed");
                    d = nullptr;
                    continue;
                }
                // A dialog that draws itself afresh on a refusal rebuilds its widgets under the same names.
                field = d->findChild<QWidget*>(name);
                press = d->findChild<QAbstractButton*>(QString::fromLatin1(g.primary));
                if (!field || !press) {
                    faults.push_back(fmt::format("{}: {} or {} is gone after the refusal", what, name.toStdString(),
                                                 g.primary));
                    d->reject();
                    settle();
                    d = nullptr;
                    continue;
                }
                QLabel* message = refusal_naming(*d, *window, opened, QString::fromUtf8(c.label));
                if (!message)
                    faults.push_back(fmt::format("{}: no refusal naming \"{}\" ({})", what, c.label,
                                                 refusal_tie(*d, *window, opened)));
                else if (!wholly_in_view(message, *d)) faults.push_back(what + ": the message is out of view");
                if (const std::string cut = cut_in_its_band(message); !cut.empty()) faults.push_back(what + ": " + cut);
                QWidget* focused = d->focusWidget();
                if (focused != field)
                    faults.push_back(fmt::format("{}: the focus is on {}", what,
                                                 focused ? focused->objectName().toStdString() : "nothing"));
                else if (auto* line = qobject_cast<QLineEdit*>(field);
                         line && !line->text().isEmpty() && line->selectedText() != line->text())
                    faults.push_back(what + ": its text is not selected");
                if (!wholly_in_view(field, *d)) faults.push_back(what + ": the field is out of view");
                if (was_in_view && global_rect(field) != field_at)
                    faults.push_back(fmt::format("{}: the field moved {},{} -> {},{}", what, field_at.x(), field_at.y(),
                                                 global_rect(field).x(), global_rect(field).y()));
                if (global_rect(press) != press_at)
                    faults.push_back(fmt::format("{}: {} moved {},{} -> {},{}", what, g.primary, press_at.x(),
                                                 press_at.y(), global_rect(press).x(), global_rect(press).y()));
                picture(*d, QStringLiteral("guard-%1-%2").arg(QString::fromLatin1(g.id), name), window->size());
                // Pressed again with the body scrolled away from the field, as
                // after the user read the form's other end: the refusal brings
                // the field it names into view, focused, beside its message.
                std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
                if (d)
                    for (QScrollArea* area : d->findChildren<QScrollArea*>())
                        scrolled.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
                if (d && d->isVisible() && field && press && scroll_away_from(field, *d)) {
                    if (!wholly_in_view(press, *d)) scroll_to(press, *d);
                    press->setFocus(Qt::MouseFocusReason);
                    QTest::mouseClick(press, Qt::LeftButton);
                    settle();
                    QTest::qWait(30);
                    settle();
                    const std::string away = what + " (pressed with the field scrolled away)";
                    if (!d || !d->isVisible()) {
                        faults.push_back(away + ": accepted, the dialog closed");
                        d = nullptr;
                        continue;
                    }
                    field = d->findChild<QWidget*>(name);
                    if (!field) {
                        faults.push_back(away + ": the field is gone");
                        continue;
                    }
                    QLabel* again = refusal_naming(*d, *window, opened, QString::fromUtf8(c.label));
                    if (!again)
                        faults.push_back(fmt::format("{}: no refusal naming \"{}\" ({})", away, c.label,
                                                     refusal_tie(*d, *window, opened)));
                    else if (!wholly_in_view(again, *d)) faults.push_back(away + ": the message is out of view");
                    if (QWidget* focused = d->focusWidget(); focused != field)
                        faults.push_back(fmt::format("{}: the focus is on {}", away,
                                                     focused ? focused->objectName().toStdString() : "nothing"));
                    if (!wholly_in_view(field, *d)) faults.push_back(away + ": the field is out of view");
                    picture(*d, QStringLiteral("guard-away-%1-%2").arg(QString::fromLatin1(g.id), name),
                            window->size());
                }
                // The next text is pressed from where the body was, as the first press of this one was.
                for (const auto& [bar, value] : scrolled)
                    if (bar) bar->setValue(value);
                set_input_text(field, good.toStdString());
                settle();
            }
        }
        if (d && d->isVisible()) {
            d->reject();
            settle();
        }
        if (g.after) g.after();
        return faults;
    }
};

}  // namespace

void with_shell_dialog_table(DialogShell& shell, const std::function<void(std::span<const GuardDialog>)>& use) {
    app::MainWindow* const window = &shell.shell_window();
    db::SharedDatabase& database = shell.shell_database();
    const auto click = [&](const char* id) { shell.click(id); };
    const auto seed_documents = [&] { shell.seed_documents(); };
    const auto quotes_on_quote_two = [&] { return shell.quotes_on_quote_two(); };
    const auto order = [&] { return shell.order(); };
    seed_documents();
    std::optional<b2b::PurchaseOrderBundle> po;
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto loaded = b2b::load_purchase_order_with_supplier(**db, 1);
        ASSERT_TRUE(loaded && *loaded);
        po = **loaded;
    }
    quote_builder::QuotesView* quotes = quotes_on_quote_two();
    ASSERT_NE(quotes, nullptr);
    click("nav-group-directory");
    click("nav-customers");
    auto* customers = window->findChild<customers::CustomersView*>();
    ASSERT_NE(customers, nullptr);
    click("nav-catalog");
    auto* catalog = window->findChild<catalog::CatalogView*>();
    ASSERT_NE(catalog, nullptr);
    click("nav-group-procurement");
    click("nav-proc-suppliers");
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    click("nav-group-finance");
    click("nav-fin-cashbook");
    auto* finance = window->findChild<finance::FinanceView*>();
    ASSERT_NE(finance, nullptr);
    click("nav-group-inventory");
    click("nav-inv-dn");
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return !inventory->delivery_notes.empty(); }));
    CatalogItem stocked;
    stocked.id = 4;
    stocked.sku = "VAN-01";
    stocked.name = "Van bướm tay gạt DN100";
    stocked.unit = "Cái";
    stocked.stock_qty = 10;
    stocked.reserved_qty = 2;
    stocked.cost_price = 125000;
    std::int64_t movements = 0;
    cloud::CloudSession panel_session_before_sign_out;
    const auto movement = [&](MovementKind kind) {
        return [&, kind] {
            inventory::open_stock_movement_dialog(
                *inventory, stocked, kind,
                [&](const inventory::StockMovementRequest&) -> Result<inventory::RecordedStockMovement> {
                    ++movements;
                    return std::unexpected(Error("không ghi"));
                });
        };
    };
    PaymentRecord receipt;
    receipt.id = 7;
    receipt.direction = "in";
    receipt.ref_code = "SO-20270101-001";
    receipt.partner_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát";
    receipt.amount = 15'476'982;
    receipt.payment_date = "2027-01-01";
    // An order whose deposit is paid, so that a note from it reaches its
    // quantities and its date rather than the deposit gate.
    const auto paid_order = [&]() -> std::int64_t {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        if (!db) return 0;
        EXPECT_TRUE((*db)->exec(
            "INSERT OR IGNORE INTO sales_orders (id, so_code, customer_id, customer_name, status, deposit_required, "
            "  deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
            "  (3, 'SO-20270101-003', 1, 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', "
            "   5000000, 5000000, 'paid', 51589940, 51589940, 'u-1');"
            "INSERT OR IGNORE INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, "
            "  unit_price, net_unit_price, line_total) VALUES "
            "  (9031, 3, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 3, 3, 12500000, 12500000, 37500000),"
            "  (9032, 3, 'TU-DK', 'Tủ điều khiển bơm 3 pha', 1, 1, 14089940, 14089940, 14089940);"));
        return 3;
    };
    // The delivered note of the seeded documents, as the notes tab lists it.
    const auto delivered_note = [&]() -> b2b::DeliveryNoteBundle {
        for (const b2b::DeliveryNoteBundle& n : inventory->delivery_notes)
            if (n.note.id == 1) return n;
        ADD_FAILURE() << "the notes tab does not list note 1";
        return {};
    };
    // A faulty return taken back on the delivered note, for its progress.
    const auto returned_ticket = [&]() -> RmaTicket {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        if (!db) return {};
        EXPECT_TRUE((*db)->exec(
            "INSERT OR IGNORE INTO rma_tickets (id, rma_code, ticket_type, so_id, so_code, dn_id, dn_code, "
            "  customer_id, customer_name, sku, item_name, qty, status, created_at, updated_at) VALUES "
            "  (7, 'RMA-20270101-001', 'sales_return_defective', 1, 'SO-20270101-001', 1, 'DN-20270101-0001', 1, "
            "   'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'BT-FR-075', 'Tủ điều khiển bơm 3 pha', 1, "
            "   'received', '2027-01-01 08:00:00', '2027-01-01T01:00:00Z');"));
        auto t = b2b::rma::load_ticket(**db, 7);
        EXPECT_TRUE(t) << (t ? "" : t.error().message);
        return t ? *t : RmaTicket{};
    };
    // A line of the quotation sent for sourcing, waiting for its price.
    const auto sourcing_request = [&]() -> SourcingRequest {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        if (!db) return {};
        EXPECT_TRUE((*db)->exec(
            "INSERT OR IGNORE INTO sourcing_requests (id, quote_id, quote_code, sku, item_name, unit, requested_qty) "
            "  VALUES (5, 2, 'BG-20270101-001', 'TU-DK', 'Tủ điều khiển bơm 3 pha', 'Bộ', 1);"));
        SourcingRequest r;
        r.id = 5;
        r.quote_id = 2;
        r.quote_code = "BG-20270101-001";
        r.sku = "TU-DK";
        r.item_name = "Tủ điều khiển bơm 3 pha";
        r.unit = "Bộ";
        r.requested_qty = 1;
        return r;
    };
    // A shortage of the order's second line, bought from the one supplier
    // the user picks (nothing is picked for them); the other guards find the
    // supplier picked, as the user first meets it none is.
    const auto shortage_po = [&](bool pick_supplier) {
        b2b::StockShortageLine shortage;
        shortage.so_id = 1;
        shortage.so_code = "SO-20270101-001";
        shortage.so_item_id = 2;
        shortage.sku = "BT-FR-075";
        shortage.item_name = "Tủ điều khiển bơm 3 pha";
        shortage.unit = "Bộ";
        shortage.ordered_qty = 1;
        shortage.shortage_qty = 1;
        procurement->backorder_lines = {shortage};
        procurement->selected_backorder_ids = {shortage.so_item_id};
        procurement::open_create_po_from_shortage(*procurement);
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("po-create-dialog"))) != nullptr; }));
        settle();
        if (!pick_supplier) return;
        QAbstractButton* pick = first_shown_button(*d, QStringLiteral("po-pick-sup"));
        ASSERT_NE(pick, nullptr);
        QTest::mouseClick(pick, Qt::LeftButton);
        settle();
    };
    // The rows the directory's and the finance view's dialogs open over.
    Customer debtor;
    debtor.id = 1;
    debtor.name = "Lê Văn Bình";
    debtor.company_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát";
    debtor.tax_code = "0101234567";
    debtor.credit_limit = 100'000'000;
    debtor.payment_terms_days = 30;
    b2b::CustomerCreditSummary debtor_summary;
    debtor_summary.customer_id = debtor.id;
    debtor_summary.customer_name = debtor.company_name;
    debtor_summary.credit_limit = debtor.credit_limit;
    debtor_summary.outstanding_ar = 51'589'940;
    b2b::SupplierApSummary creditor_summary;
    creditor_summary.supplier_id = 1;
    creditor_summary.name = "Trần Bình";
    creditor_summary.company_name = "Công ty CP Tự động hóa";
    creditor_summary.outstanding_ap = 37'675'500;
    DeliveryNote invoiced_note;
    invoiced_note.id = 1;
    invoiced_note.dn_code = "DN-20270101-001";
    invoiced_note.so_id = 1;
    invoiced_note.customer_name = debtor.company_name;
    invoiced_note.einvoice_no = "1C26TAA-0000123";
    invoiced_note.einvoice_date = "2027-01-02";
    QPointer<customers::CustomerArDialog> desk;
    QuoteStatus status_before_return = QuoteStatus::Draft;
    std::string mode_before_soft;
    const auto open_voucher = [&](bool with_partner) {
        if (auto* page = window->findChild<QAbstractButton*>(QStringLiteral("nav-fin-cashbook"));
            !page || !page->isVisible())
            click("nav-group-finance");
        click("nav-fin-cashbook");
        ASSERT_TRUE(wait_until([&] {
            auto* b = window->findChild<QAbstractButton*>(QStringLiteral("cb-new-voucher"));
            return b && b->isVisible();
        }));
        click("cb-new-voucher");
        if (!with_partner) return;
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("voucher-modal"))) != nullptr; }));
        settle();
        QAbstractButton* partner = first_shown_button(*d, QStringLiteral("ma-cust-"));
        ASSERT_NE(partner, nullptr);
        QTest::mouseClick(partner, Qt::LeftButton);
        settle();
    };
    const GuardDialog table[] = {
        // Over the quotation's first line, its fields filled from it; the
        // user first meets it blank, as "+ Dòng trống" opens it.
        {"quote_builder/dialogs/EditRowDialog", quote_builder::kEditRowDialogId, "edit-row-ok",
         [&] { quote_builder::open_edit_row_dialog(*quotes, true, 0); }, {}, {}, false,
         [&] { quote_builder::open_edit_row_dialog(*quotes, false, 0); }},
        opens_as_first_met({"quote_builder/dialogs/ConvertSoDialog", quote_builder::kConvertSoDialogId, "so-conv-ok",
         [&] {
             quotes->builder().set_status(QuoteStatus::Approved);
             quote_builder::open_convert_so_dialog(*quotes);
         }}),
        // A quotation waiting for a price approval, returned by the header's own action.
        opens_as_first_met({"quote_builder/dialogs/ReturnDraftDialog", quote_builder::kReturnDraftDialogId,
         "ret-draft-ok",
         [&] {
             status_before_return = quotes->builder().quote().status;
             quotes->builder().set_status(QuoteStatus::PendingApproval);
             quote_builder::open_return_draft_from_header(*quotes);
         },
         {},
         [&] {
             quotes->builder().set_status(status_before_return);
             quotes->request_redraw();
             settle();
         }}),
        opens_as_first_met({"quote_builder/dialogs/DepositQrDialog", quote_builder::kDepositQrDialogId, "",
         [&] { quote_builder::open_deposit_qr_dialog(*quotes, order()); }}),
        opens_as_first_met({"quote_builder/dialogs/EditSoMetaDialog", quote_builder::kEditSoMetaDialogId,
         "edit-so-save",
         [&] { quote_builder::open_edit_so_meta_dialog(*quotes, order()); }}),
        opens_as_first_met({"quote_builder/dialogs/GiveBackDialog", quote_builder::kCancelSoDialogId,
         "cancel-so-confirm",
         [&] { quote_builder::open_cancel_so_dialog(*quotes, 1, "SO-20270101-001", std::nullopt); }}),
        opens_as_first_met({"customers/CustomerForm", "customer-form", "cust-dlg-ok",
         [&] { customers->open_customer_form(std::nullopt); }, {{"cust-name", "Bà Sáu"}}}),
        opens_as_first_met({"procurement/SupplierFormDialog", "sup-form-dialog", "sup-dlg-ok",
         [&] { procurement::open_supplier_form_dialog(*procurement, std::nullopt); }, {{"sup-f-name", "Trần Bình"}}}),
        opens_as_first_met({"finance/VoidPaymentDialog", "void-payment-dialog", "void-payment-confirm-btn",
         [&] { finance::open_void_payment_modal(*finance, receipt, "Quản trị", "PT-20270101-0007", "PT"); }}),
        // The finance action modals, each over the row it acts on.
        opens_as_first_met({"finance/FinanceActionModal", "einv-mark-modal", "einv-mark-ok",
         [&] { finance::open_einvoice_number_modal(*finance, {1}); }, {{"einv-mark-number", "1C26TAA-0000123"}}}),
        opens_as_first_met({"finance/FinanceActionModal", "unlock-einvoice-modal", "unlock-einvoice-confirm-btn",
         [&] { finance::open_unlock_einvoice_modal(*finance, invoiced_note); }}),
        opens_as_first_met({"finance/FinanceActionModal", "ap-inv-modal", "ap-inv-ok",
         [&] { finance::open_supplier_invoice_modal(*finance, po->order); }}),
        opens_as_first_met({"finance/FinanceActionModal", "ar-lim-modal", "ar-lim-ok",
         [&] { finance::open_credit_terms_modal(*finance, debtor); }}),
        // The receivables and payables cards of the finance view.
        opens_as_first_met({"finance/CustomerArDialog", "customer-ar-dialog", "",
         [&] { finance::open_customer_ar_dialog(*finance, debtor_summary); }, {}, {}, true}),
        opens_as_first_met({"finance/SupplierApDialog", "supplier-ap-dialog", "",
         [&] { finance::open_supplier_ap_dialog(*finance, creditor_summary); }, {}, {}, true}),
        // The customers' receivables desk, and the void of a receipt over it.
        {"customers/CustomerArDialog", customers::kCustomerArDialogId, "ar-confirm-payment-btn",
         [&] {
             // Loaded, with its order chosen: the receipt then reads its fields.
             customers->open_customer_ar_dialog(debtor);
             customers::CustomerArDialog* opened = nullptr;
             ASSERT_TRUE(wait_until([&] {
                 opened = qobject_cast<customers::CustomerArDialog*>(
                     shown_dialog(QString::fromLatin1(customers::kCustomerArDialogId)));
                 return opened && !opened->state().loading && !opened->state().sales_orders.empty();
             }));
             opened->select_ar_sales_order(0);
             settle();
         },
         {{"ar-pay-amount", "1000000"}}, {}, false,
         // As the user first meets it: loaded, no order chosen yet.
         [&] {
             customers->open_customer_ar_dialog(debtor);
             ASSERT_TRUE(wait_until([&] {
                 auto* opened = qobject_cast<customers::CustomerArDialog*>(
                     shown_dialog(QString::fromLatin1(customers::kCustomerArDialogId)));
                 return opened && !opened->state().loading && !opened->state().sales_orders.empty();
             }));
         }},
        opens_as_first_met({"customers/VoidPaymentDialog", customers::kVoidPaymentDialogId, "cust-void-pay-ok",
         [&] {
             if (!desk) {
                 customers->open_customer_ar_dialog(debtor);
                 ASSERT_TRUE(wait_until([&] {
                     desk = qobject_cast<customers::CustomerArDialog*>(
                         shown_dialog(QString::fromLatin1(customers::kCustomerArDialogId)));
                     return desk && !desk->state().loading;
                 }));
             }
             desk->open_void_payment_dialog(receipt);
         },
         {},
         [&] {
             if (desk) desk->reject();
             settle();
         }}),
        // The directory's sheets and deletions over a stored row.
        // The customer form with an extra contact, whose phone and e-mail are read as the main ones.
        {"customers/CustomerForm", "customer-form", "cust-dlg-ok",
         [&] {
             customers->open_customer_form(std::nullopt);
             QDialog* d = nullptr;
             ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("customer-form"))) != nullptr; }));
             auto* add = d->findChild<QAbstractButton*>(QStringLiteral("cust-add-extra-contact"));
             ASSERT_NE(add, nullptr);
             QTest::mouseClick(add, Qt::LeftButton);
             settle();
         },
         {{"cust-name", "Bà Sáu"}}, {}, false,
         // The user meets the form with one contact; the extra one is his press.
         [&] { customers->open_customer_form(std::nullopt); }},
        opens_as_first_met({"customers/CustomerDetailDialog", "customer-detail", "",
         [&] { customers->open_customer_detail(debtor); },
         {}, {}, true}),
        opens_as_first_met({"customers/CustomerDeleteDialog", "customer-delete-dialog", "",
         [&] { customers->open_customer_delete_dialog(debtor.id, debtor.name); }, {}, {}, true}),
        opens_as_first_met({"customers/ReassignPortfolioDialog", "reassign-portfolio-dialog", "reassign-sales-ok",
         [&] { customers->open_reassign_portfolio_dialog(); }}),
        // The previews of an import read from a file: what would be written and every row refused.
        opens_as_first_met({"catalog/CatalogImportPreviewDialog", "catalog-import-prev-dialog", "",
         [&] {
             imports::CatalogImportPreview preview;
             preview.file_name = "vat-tu.xlsx";
             imports::CatalogImportRow row;
             row.sku = "VAN-02";
             row.name = "Van cổng";
             row.row_number = 2;
             preview.rows.push_back(row);
             preview.refused.push_back({3, "Giá vốn", "5tr", "Giá vốn không hợp lệ"});
             preview.refused_rows = 1;
             preview.to_insert = 1;
             auto* dialog = new catalog::CatalogImportPreviewDialog(*catalog, preview, window);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->show();
         },
         {}, {}, true}),
        opens_as_first_met({"common/ImportPreviewDialog", "guard-import-preview", "",
         [&] {
             ImportPreviewContent content;
             content.id = QStringLiteral("guard-import-preview");
             content.badge = QStringLiteral("NCC");
             content.title = QStringLiteral("Nhập file giá NCC");
             content.file_name = "gia-ncc.xlsx";
             content.summary = "Cập nhật 1 dòng.";
             content.refused.push_back({3, "Giá", "5tr", "Giá không hợp lệ"});
             content.writes = 1;
             open_import_preview(window, content, [] {});
         },
         {}, {}, true}),
        // The shell's own questions, the quick jump, the sign-out with rows unsynced.
        opens_as_first_met({"app/QuickJumpDialog", "quick-jump-dialog", "",
         [&] {
             if (auto* shell = window->findChild<app::AppShell*>()) shell->open_quick_jump();
         }}),
        opens_as_first_met({"app/app_shell.cpp#1", "settings-dirty-dialog", "",
         [&] {
             if (auto* shell = window->findChild<app::AppShell*>()) shell->open_dialog(app::ShellDialog::UnsavedSettings);
         },
         {}, {}, true}),
        opens_as_first_met({"app/app_shell.cpp#1", "storage-mode-dirty-dialog", "",
         [&] {
             if (auto* shell = window->findChild<app::AppShell*>()) shell->open_dialog(app::ShellDialog::StorageModeDirty);
         },
         {}, {}, true}),
        opens_as_first_met({"app/app_shell.cpp#1", "unsynced-rows-dialog", "",
         [&] {
             if (auto* shell = window->findChild<app::AppShell*>()) shell->open_dialog(app::ShellDialog::UnsyncedRows);
         },
         {}, {}, true}),
        // The sign-out question of the cloud panel: the panel holds an
        // Online session (the shell's own file stays Offline) and is asked
        // to sign out, and the rows of the shell's file no run has sent
        // bring the question up.
        opens_as_first_met({"cloud_panel/cloud_panel_view.cpp#1", "cloud-sign-out-unsynced-dialog", "",
         [&] {
             click("footer-zarem-cloud");
             auto* panel = window->findChild<cloud_panel::CloudPanelView*>();
             ASSERT_NE(panel, nullptr);
             cloud::CloudSession online = panel->controller().state().session;
             online.storage_mode = StorageMode::Online;
             online.cloud_bound = true;
             online.project_url = "http://127.0.0.1:9";
             online.publishable_key = "key";
             online.access_token = "tok";
             online.user_id = "u-1";
             online.user_email = "binh@example.com";
             online.role = UserRole::Sales;
             panel_session_before_sign_out = panel->controller().state().session;
             panel->controller().state_for_tests().session = online;
             panel->controller().request_cloud_sign_out();
         },
         {},
         [&] {
             if (auto* panel = window->findChild<cloud_panel::CloudPanelView*>())
                 panel->controller().state_for_tests().session = panel_session_before_sign_out;
         },
         true}),
        opens_as_first_met({"common/ConfirmDialog", "guard-discard-typed", "",
         [&] {
             ConfirmDialog* confirm = build_discard_typed_dialog(window, "dòng báo giá", [] {});
             confirm->setObjectName(QStringLiteral("guard-discard-typed"));
             confirm->show();
         },
         {}, {}, true}),
        // The restore's question, once the backup chosen has been read.
        opens_as_first_met({"settings/db_tools.cpp#1", "settings-restore-dialog", "",
         [&] {
             const std::filesystem::path backup = std::filesystem::temp_directory_path() /
                                                  ("zarem-guard-backup-" + std::to_string(::getpid()) + ".db");
             std::filesystem::remove(backup);
             {
                 auto db = db::lock_database(database);
                 ASSERT_TRUE(db);
                 auto st = (*db)->prepare("VACUUM INTO ?1");
                 ASSERT_TRUE(st);
                 ASSERT_TRUE(st->bind(1, backup.string()));
                 ASSERT_TRUE(st->run());
             }
             set_file_chooser(std::make_shared<OneFileChooser>(backup));
             click("nav-settings");
             ASSERT_TRUE(wait_until([&] {
                 auto* b = window->findChild<QAbstractButton*>(QStringLiteral("restore-db"));
                 return b && b->isVisible() && b->isEnabled();
             }));
             click("restore-db");
         },
         {},
         [&] {
             set_file_chooser(nullptr);
             std::filesystem::remove(std::filesystem::temp_directory_path() /
                                     ("zarem-guard-backup-" + std::to_string(::getpid()) + ".db"));
         },
         true}),
        opens_as_first_met({"settings/settings_picker.cpp#1", "bank-picker-dialog", "",
         [&] {
             click("nav-settings");
             ASSERT_TRUE(wait_until([&] {
                 auto* b = window->findChild<QAbstractButton*>(QStringLiteral("pick-vietqr-bank"));
                 return b && b->isVisible();
             }));
             click("pick-vietqr-bank");
         }}),
        opens_as_first_met({"catalog/CatalogDetailDialog", "catalog-item-detail", "",
         [&] { catalog->open_item_detail(stocked); }, {}, {},
         true}),
        opens_as_first_met({"catalog/CatalogDeleteDialog", "catalog-delete-dialog", "",
         [&] { catalog->open_delete_confirmation(stocked.id, stocked.name); }, {}, {}, true}),
        opens_as_first_met({"inventory/StockMovementDialog", "inv-movement-dialog", "inv-dlg-confirm",
         movement(MovementKind::In),
         {{"inv-dlg-qty", "5"}}}),
        opens_as_first_met({"procurement/po_change_dialogs.cpp#1", "po-edit-meta-dialog", "po-edit-ok",
         [&] { procurement::open_edit_po_meta_dialog(*procurement, *po); }}),
        opens_as_first_met({"quote_builder/dialogs/CreditOverrideDialog", quote_builder::kCreditOverrideDialogId,
         "cred-ov-ok",
         [&] { quote_builder::open_credit_override_dialog(*quotes, 1, "SO-20270102-0001", std::nullopt); }}),
        opens_as_first_met({"quote_builder/dialogs/PasteBomDialog", quote_builder::kPasteBomDialogId, "paste-bom-apply",
         [&] { quote_builder::open_paste_bom_dialog(*quotes); }}),
        opens_as_first_met({"quote_builder/dialogs/VersionCompareDialog", quote_builder::kVersionCompareDialogId, "",
         [&] { quote_builder::open_version_compare_dialog(*quotes, 1, 2); }}),
        {"quote_builder/dialogs/StandaloneSoDialog", quote_builder::kStandaloneSoDialogId, "sso-confirm",
         // As a reorder opens it: with the old order's lines, so that its
         // header fields are read rather than the empty list refused.
         [&] { quote_builder::open_standalone_so_dialog(*quotes, quote_builder::reorder_standalone_so_preset(order())); },
         {}, {}, false,
         // As "Tạo Đơn đặt hàng trực tiếp" first opens it: no customer and no
         // line, the customers and an item on offer, where the user's first
         // pick lands (the rows decide where the focus goes on from it).
         [&] {
             {
                 auto db = db::lock_database(database);
                 ASSERT_TRUE(db);
                 ASSERT_TRUE((*db)->exec(
                     "INSERT OR IGNORE INTO catalog_items (id, sku, name, unit, sell_price, cost_price, stock_qty, "
                     "  reserved_qty) VALUES (9101, 'BOM-1', 'Máy bơm', 'Cái', 1000000, 600000, 10, 4);"));
             }
             quote_builder::open_standalone_so_dialog(*quotes, quote_builder::blank_standalone_so_preset(std::nullopt));
         }},
        opens_as_first_met({"quote_builder/dialogs/SoDetailDialog", quote_builder::kSoDetailDialogId, "",
         [&] { quote_builder::open_so_detail_dialog(*quotes, order()); }}),
        opens_as_first_met({"quote_builder/dialogs/RequestDispatchDialog", quote_builder::kRequestDispatchDialogId,
         "req-dn-submit",
         [&] { quote_builder::open_request_dispatch_dialog(*quotes, order()); }}),
        opens_as_first_met({"quote_builder/dialogs/ColumnsDialog", quote_builder::kColumnsDialogId, "",
         [&] { quote_builder::open_columns_dialog(*quotes); }}),
        opens_as_first_met({"quote_builder/dialogs/RejectReasonDialog", quote_builder::kRejectReasonDialogId,
         "rej-confirm",
         [&] { quote_builder::open_reject_reason_dialog(*quotes); }}),
        // From a line's own button, that line ticked; the toolbar's "Gửi hỏi
        // giá Mua hàng" opens it with the lines ticked for the user to change.
        {"quote_builder/dialogs/QuoteSourcingDialog", quote_builder::kQuoteSourcingDialogId, "src-confirm",
         [&] { quote_builder::open_quote_sourcing_dialog(*quotes, true, 0); }, {}, {}, false,
         [&] { quote_builder::open_quote_sourcing_dialog(*quotes, false, 0); }},
        opens_as_first_met({"quote_builder/dialogs/StandaloneSourcingDialog",
         quote_builder::kStandaloneSourcingDialogId,
         "standalone-sr-confirm", [&] { quote_builder::open_standalone_sourcing_dialog(*quotes); },
         {{"sr-bom-name-0", "Cáp điều khiển 4x1.5mm2"}, {"sr-bom-qty-0", "5"}}}),
        opens_as_first_met({"quote_builder/pickers/CustomerPickerDialog", "customer-picker", "",
         [&] { quote_builder::open_customer_picker(*quotes); }}),
        opens_as_first_met({"quote_builder/pickers/CatalogPickerDialog", "catalog-picker", "",
         [&] { quote_builder::open_catalog_picker(*quotes); }}),
        opens_as_first_met({"inventory/CreateDnDialog", "dn-create-dialog", "dn-dlg-confirm",
         [&] { inventory::open_create_delivery_note_dialog(*inventory, paid_order()); }}),
        opens_as_first_met({"inventory/CreateRmaDialog", "rma-create-dialog", "rma-dlg-confirm",
         [&] { inventory::open_create_rma_dialog(*inventory); }}),
        opens_as_first_met({"inventory/StockCardDialog", "stock-card-dialog", "",
         [&] { inventory::open_stock_card_dialog(*inventory, stocked); }}),
        // The delivered note of the order, from its row of the notes tab: its
        // detail, its cancel (a reason only: a blank one is refused, so the
        // note stays), and the soft gate's question after a refused dispatch.
        opens_as_first_met({"inventory/dn_dialogs.cpp#2", "dn-detail-dialog", "",
         [&] { inventory->dialogs()->open_delivery_note_dialog(*inventory, delivered_note()); }, {}, {}, true}),
        opens_as_first_met({"inventory/CancelDnDialog", "dn-cancel-dialog", "dn-cancel-yes",
         [&] { inventory->dialogs()->open_cancel_delivery_note_dialog(*inventory, delivered_note()); }}),
        // Only asks: pressing it would dispatch the note.
        opens_as_first_met({"inventory/dn_dialogs.cpp#1", "dn-soft-confirm-dialog", "",
         [&] {
             mode_before_soft = inventory->credit_control_mode;
             inventory->credit_control_mode = "soft";
             inventory::apply_dn_dispatch_result(
                 *inventory, delivered_note(), false,
                 std::unexpected(Error("Cổng Tài chính chặn xuất kho: Đơn hàng SO-20270101-001 mới thu cọc 0 / "
                                       "15.476.982 đ.")));
         },
         {},
         [&] { inventory->credit_control_mode = mode_before_soft; },
         true}),
        // The stocktake's preview of a read file: what would change and the lines refused.
        opens_as_first_met({"inventory/StocktakePreviewDialog", "stocktake-prev-dialog", "",
         [&] {
             imports::StocktakePreview preview;
             preview.file_name = "kiem_ke_kho_thang_01_2027.xlsx";
             imports::StocktakeAdjustment a;
             a.sku = "VAN-01";
             a.name = stocked.name;
             a.system_qty = 10;
             a.counted_qty = 8;
             a.difference = -2;
             preview.adjustments = {a};
             preview.entries_to_apply = {{stocked.id, a.sku, a.name, "", a.counted_qty}};
             preview.invalid_rows.push_back({"VAN-02", "abc", "Số lượng kiểm kê không hợp lệ", 4});
             preview.unchanged_count = 12;
             preview.not_found = {"SCH-LC1D32M7"};
             preview.blank_count = 1;
             inventory::open_stocktake_preview_dialog(*inventory, preview.file_name, preview);
         },
         {}, {}, true}),
        opens_as_first_met({"catalog/CatalogItemForm", "catalog-item-form", "cat-dlg-ok",
         [&] { catalog->open_item_form(catalog::CatalogFormMode::Add, std::nullopt); },
         {{"cat-form-sku", "VAN-02"}, {"cat-form-name", "Van cổng"}}}),
        opens_as_first_met({"procurement/GoodsReceiptDialog", "grn-dialog", "grn-dlg-ok",
         [&] { procurement::open_goods_receipt_dialog(*procurement, *po); }}),
        opens_as_first_met({"procurement/ApPaymentDialog", "ap-dialog", "ap-dlg-ok",
         [&] { procurement::open_ap_invoice_payment_dialog(*procurement, *po); }}),
        opens_as_first_met({"procurement/SourcingResponseDialog", "src-dlg", "src-dlg-ok",
         [&] { procurement::open_sourcing_response_dialog(*procurement, sourcing_request()); },
         {{"src-cost", "1500000"}}}),
        {"procurement/shortage_po_dialog.cpp#1", "po-create-dialog", "po-create-ok", [&] { shortage_po(true); }, {}, {},
         false, [&] { shortage_po(false); }},
        opens_as_first_met({"procurement/BatchSourcingResponseDialog", "bsrc-dlg", "bsrc-ok",
         [&] {
             procurement::SourcingRequestGroup group;
             group.title = "BG-20270101-001";
             group.quote_id = 2;
             group.requests = {sourcing_request()};
             group.pending_count = 1;
             procurement::open_batch_sourcing_response_dialog(*procurement, group);
         },
         {{"bsrc-cost-0", "1500000"}}}),
        // Only asks: pressing it would confirm the order.
        opens_as_first_met({"procurement/po_confirm.cpp#1", "po-confirm-dialog", "",
         [&] { procurement::open_confirm_po_order_dialog(*procurement, 1, "PO-20270101-0001"); }}),
        // The supplier's cards and a ticket's detail only show.
        opens_as_first_met({"procurement/SupplierProfileDialog", "sup-detail-dialog", "",
         [&] { procurement::open_supplier_profile_dialog(*procurement, *po->supplier); }}),
        opens_as_first_met({"procurement/SupplierApLedgerDialog", "sup-ap-dialog", "",
         [&] { procurement::open_supplier_ap_ledger_dialog(*procurement, *po->supplier); }}),
        // Procurement: a supplier's finance fields and deletion, a backorder's
        // panel and its exception, a purchase order's detail, each over the
        // seeded supplier 1, order 1 and purchase order 1 as the tabs open them.
        opens_as_first_met({"procurement/SupplierFinanceDialog", "sup-fin-dialog", "sup-fin-ok",
         [&] { procurement::open_supplier_finance_dialog(*procurement, *po->supplier); }}),
        // Only asks: pressing it would delete the supplier.
        opens_as_first_met({"procurement/SupplierDeleteDialog", "sup-del-dialog", "",
         [&] {
             procurement::open_supplier_delete_dialog(*procurement, procurement::supplier_display_name(*po->supplier),
                                                      po->supplier->id);
         },
         {}, {}, true}),
        opens_as_first_met({"procurement/backorders_tab.cpp#1", "bo-panel-dialog", "",
         [&] {
             const b2b::SalesOrderBundle o = order();
             procurement::BackorderRow row;
             row.line.so_id = o.order.id;
             row.line.so_code = o.order.so_code;
             row.line.so_item_id = o.items.empty() ? 1 : o.items.front().id;
             row.line.customer_name = o.order.customer_name;
             row.line.sku = o.items.empty() ? "BOM-3HP" : o.items.front().sku;
             row.line.item_name = o.items.empty() ? "Máy bơm" : o.items.front().item_name;
             row.line.unit = "Cái";
             row.line.ordered_qty = 3;
             row.line.on_po_qty = 1;
             row.line.shortage_qty = 2;
             row.line.estimated_cost_price = 999'999'999'999;
             row.line.deposit_required = o.order.deposit_required;
             row.line.deposit_paid = 0;
             row.line.deposit_status = "unpaid";
             procurement::open_backorder_panel(*procurement, row);
         },
         {}, {}, true}),
        opens_as_first_met({"procurement/purchase_exception_dialog.cpp#1", "bo-exception-dialog", "bo-exception-ok",
                            [&] {
                                const b2b::SalesOrderBundle o = order();
                                procurement::open_purchase_exception_dialog(*procurement, o.order.id, o.order.so_code,
                                                                            o.order.customer_name);
                            }}),
        opens_as_first_met({"procurement/po_detail.cpp#1", "po-detail-dialog", "",
                            [&] { procurement::open_po_detail_dialog(*procurement, *po); }, {}, {}, true}),
        opens_as_first_met({"inventory/RmaDetailDialog", "rma-detail-dialog", "",
                            [&] { inventory::open_rma_detail_dialog(*inventory, returned_ticket()); }}),
        opens_as_first_met({"inventory/RmaProgressDialog", "rma-progress-dialog", "rma-adv-ok",
                            [&] { inventory::open_rma_progress_dialog(*inventory, returned_ticket()); }}),
        // A partner picked: the voucher then reaches its date. As the user
        // first meets it no partner is chosen, and his pick is what brings
        // in the split of the partner's open documents.
        {"finance/VoucherModal", "voucher-modal", "fin-ma-ok", [&] { open_voucher(true); },
         {{"ma-amount", "1000000"}}, {}, false, [&] { open_voucher(false); }},
    };
    use(table);
    EXPECT_EQ(movements, 0) << "a refused stock movement reached the recorder";
}

namespace {

TEST_P(RefusalGuardShellTest, EveryDialogRefusesWhatItCannotReadAtTheFieldAtFault) {
    window->resize(GetParam());
    settle();
    ASSERT_EQ(window->size(), GetParam());
    const std::set<std::string>& found_not_yet_mended = kFoundNotYetMended;
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        // Complete by construction: every dialog of the sources is opened here
        // or waits, by name, for its opener.
        std::set<std::string> tabled;
        for (const GuardDialog& g : table) tabled.insert(g.source);
        for (const std::string& source : dialogs_in_sources())
            if (!tabled.contains(source) && !kDialogsAwaitingAnOpener.contains(source))
                ADD_FAILURE() << source << ": a dialog the guard does not open";
        for (const std::string& source : kDialogsAwaitingAnOpener)
            EXPECT_FALSE(tabled.contains(source)) << source << " is opened: take it off the awaiting list";

        // ZAREM_GUARD_ONLY="id,id" opens only those dialogs, for a quick run
        // while one is mended; the lists below are then not judged.
        const QStringList only = QString::fromLocal8Bit(qgetenv("ZAREM_GUARD_ONLY")).split(u',', Qt::SkipEmptyParts);
        std::set<std::string> known_seen;
        for (const GuardDialog& g : table) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(g.id))) continue;
            SCOPED_TRACE(g.id);
            for (const std::string& f : guard(g)) {
                const std::string field = std::string(g.id) + "/" + f.substr(0, f.find(' '));
                if (kKnownOpenRefusals.contains(field) || found_not_yet_mended.contains(field)) {
                    known_seen.insert(field);
                    continue;
                }
                ADD_FAILURE() << g.id << ": " << f;
            }
        }
        if (!only.isEmpty()) return;
        for (const std::string& k : kKnownOpenRefusals)
            EXPECT_TRUE(known_seen.contains(k)) << "mended: take it off the known-open list: " << k;
        for (const std::string& k : found_not_yet_mended)
            EXPECT_TRUE(known_seen.contains(k)) << "mended: take it off the found list: " << k;
    });
}

// The refusal a form gives when its primary button is pressed as it opened,
// before anything is typed (the first thing a hurried user meets), reads
// whole in the band that shows it, at the window's size and the system font.
// A press the form takes closes it or opens its next step: that dialog is
// done with, and what it opened over the shell is closed again.
TEST_P(RefusalGuardShellTest, EveryRefusalOfAFormPressedAsItOpenedReadsWholeInItsBand) {
    window->resize(GetParam());
    settle();
    ASSERT_EQ(window->size(), GetParam());
    int refused = 0;
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        const QStringList only = QString::fromLocal8Bit(qgetenv("ZAREM_GUARD_ONLY")).split(u',', Qt::SkipEmptyParts);
        std::set<std::string> done;
        for (const GuardDialog& g : table) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(g.id))) continue;
            if (!*g.primary || !done.insert(g.id).second) continue;
            SCOPED_TRACE(g.id);
            g.open();
            QPointer<QDialog> d;
            if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) {
                if (g.after) g.after();
                continue;  // an earlier dialog's press changed what opens it
            }
            QTest::qWait(700);  // past the placing that follows the opening
            settle();
            auto* press = d->findChild<QAbstractButton*>(QString::fromLatin1(g.primary));
            if (press && press->isEnabled() && press->isVisible()) {
                if (!wholly_in_view(press, *d)) scroll_to(press, *d);
                QTest::mouseClick(press, Qt::LeftButton);
                settle();
                QTest::qWait(100);
                settle();
            }
            if (d && d->isVisible()) {
                bool said = false;
                for (QLabel* l : d->findChildren<QLabel*>()) {
                    if (!l->isVisible() || l->window() != d.data()) continue;
                    const bool elided = qobject_cast<ElidedLabel*>(l) && named_as_message(l->objectName());
                    if (!elided && !l->property(kKeptBandProperty).toBool()) continue;
                    const QString text = elided ? qobject_cast<ElidedLabel*>(l)->full_text() : l->text();
                    if (text.trimmed().isEmpty()) continue;
                    said = true;
                    if (const std::string cut = cut_in_its_band(l); !cut.empty())
                        ADD_FAILURE() << g.id << "/" << l->objectName().toStdString() << ": " << cut;
                }
                if (said) {
                    ++refused;
                    picture(*d, QStringLiteral("opened-press-%1").arg(QString::fromLatin1(g.id)), window->size());
                }
            }
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QDialog*>(top); open && open->isVisible()) open->reject();
            settle();
            if (g.after) g.after();
        }
    });
    // The table holds forms that refuse a blank press: a walk that met none judged nothing.
    if (qEnvironmentVariableIsEmpty("ZAREM_GUARD_ONLY")) EXPECT_GT(refused, 0);
}

// Every entry of the table says how the user first meets its dialog: the
// walk from a state the opener chose alone misses what the first pick moves.
void expect_every_entry_says_how_it_is_first_met(std::span<const GuardDialog> table) {
    for (const GuardDialog& g : table)
        if (static_cast<bool>(g.first_met) == g.opens_as_first_met)
            ADD_FAILURE() << g.id << " (" << g.source << "): "
                          << (g.opens_as_first_met
                                  ? "says both that its opener is the first meeting and gives another"
                                  : "says neither how the user first meets it (first_met) nor that its "
                                    "opener is that meeting (opens_as_first_met)");
}

// The typing guard: every dialog of the table, every box of it given the
// texts of its kind key by key as a user types them (what it takes, what it
// refuses, a paste of 300 characters): after each key no button, input or
// list of the dialog has moved or changed size, and its frame stays on the
// screen. A banner, warning or preview that appears while typing takes room
// kept for it from the first frame. The table is walked in shards, each its
// own test, so that a run stays short.
constexpr int kTypingShards = 3;
class TypingGuardShellTest : public DialogsFitShellTest,
                             public ::testing::WithParamInterface<std::tuple<QSize, int>> {};

// Found by the typing guard and not mended yet, as "dialog/box": counted,
// not failed, and failing once mended so that an entry cannot linger.
const std::set<std::string> kTypingMovesNotYetMended = {};

TEST_P(TypingGuardShellTest, TypingKeyByKeyIntoEveryBoxMovesNothing) {
    const auto [size, shard] = GetParam();
    window->resize(size);
    settle();
    ASSERT_EQ(window->size(), size);
    std::set<std::string> seen;
    std::set<std::string> listed;
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        const QStringList only = QString::fromLocal8Bit(qgetenv("ZAREM_GUARD_ONLY")).split(u',', Qt::SkipEmptyParts);
        // A dialog the table opens twice (with and without an extra line) is
        // typed into by one shard, which alone judges its entries below.
        std::map<std::string, std::size_t> first_at;
        for (std::size_t i = 0; i < table.size(); ++i) first_at.emplace(table[i].id, i);
        expect_every_entry_says_how_it_is_first_met(table);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const GuardDialog& g = table[i];
            const int its_shard = static_cast<int>(first_at.at(g.id) % kTypingShards);
            if (only.isEmpty() ? its_shard != shard : !only.contains(QString::fromLatin1(g.id))) continue;
            SCOPED_TRACE(g.id);
            g.open();
            QPointer<QDialog> d;
            if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) {
                ADD_FAILURE() << g.id << ": did not open";
                continue;
            }
            QTest::qWait(700);  // past the placing that follows the opening
            settle();
            for (const auto& [id, text] : g.good)
                if (QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id))) set_input_text(w, text);
            settle();
            std::string unclassified;
            for (const auto& [key, fault] : typing_faults(*d, unclassified)) {
                const std::string box = std::string(g.id) + "/" + key.substr(0, key.find(' '));
                if (only.isEmpty() && kTypingMovesNotYetMended.contains(box)) {
                    seen.insert(box);
                    continue;
                }
                ADD_FAILURE() << g.id << "/" << key << ": " << fault;
            }
            if (!unclassified.empty()) ADD_FAILURE() << g.id << ": boxes of no kind:" << unclassified;
            picture(*d, QStringLiteral("typed-%1").arg(QString::fromLatin1(g.id)), window->size());
            if (d && d->isVisible()) {
                d->reject();
                settle();
            }
            if (g.after) g.after();
            listed.insert(std::string(g.id));
        }
    });
    // Judged only by the shard that opens the entry's dialog.
    for (const std::string& k : kTypingMovesNotYetMended)
        if (listed.contains(k.substr(0, k.find('/'))))
            EXPECT_TRUE(seen.contains(k)) << "mended: take it off the list: " << k;
}

INSTANTIATE_TEST_SUITE_P(Windows, TypingGuardShellTest,
                         ::testing::Combine(::testing::Values(QSize(1280, 820), QSize(1366, 768)),
                                            ::testing::Range(0, kTypingShards)),
                         [](const ::testing::TestParamInfo<std::tuple<QSize, int>>& info) {
                             const QSize s = std::get<0>(info.param);
                             return std::to_string(s.width()) + "x" + std::to_string(s.height()) + "_shard" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The pick guard, the typing guard's twin for what a user chooses and
// presses: every dialog of the table, every list (each of its items), check
// box, radio button, date box and every button that leaves the dialog open
// is picked or pressed in turn, as a user does, and after each nothing the
// user may aim at next has moved or changed size and the frame stays on the
// screen. A part that shows after a pick (a status's own fields, a line a
// button inserts, a refusal) takes room kept for it from the first frame.

// What pressing a button does, as the pick guard sorts it.
enum class Press {
    Shows,    // changes what the dialog shows: pressed, nothing may move
    Leaves,   // stores, accepts or leaves the dialog: not pressed here (the refusal guard presses the primary)
    Chooses,  // asks for a file: pressed against a chooser that answers nothing
    Opens,    // opens a menu or another dialog over this one, closed again at once
};
struct PressClass {
    const char* name;  // object name, or «text» for an unnamed button; "*" stands for any run
    Press press;
};
const PressClass kPressClasses[] = {
    // Opening another dialog or a menu over this one.
    {"reassign-*-dropdown", Press::Opens},
    // Leaving for another dialog opened in this one's place.
    {"so-det-create-dn", Press::Leaves},
    {"so-det-edit-meta", Press::Leaves},
    {"po-dlg-grn", Press::Leaves},
    {"rma-det-adv", Press::Leaves},
    {"ar-dlg-credit", Press::Leaves},
    {"ap-dlg-pay", Press::Leaves},
    {"po-dlg-ap", Press::Leaves},
    {"bo-dlg-override", Press::Leaves},
    {"dn-det-cancel", Press::Leaves},
    {"ar-dlg-pay", Press::Leaves},
    {"ap-dlg-po-inv-*", Press::Leaves},
    {"ap-dlg-jump-*", Press::Leaves},
    // Leaving: the dialog's own ending buttons, by the names every dialog gives them.
    {"*-cancel", Press::Leaves},
    {"*-cancel-btn", Press::Leaves},
    {"*-close", Press::Leaves},
    {"*-ok", Press::Leaves},
    {"*-confirm", Press::Leaves},
    {"*-apply", Press::Leaves},
    {"*-done", Press::Leaves},
    {"dn-cancel-no", Press::Leaves},
    {"settings-dirty-*", Press::Leaves},
    {"unsynced-stay", Press::Leaves},
    {"unsynced-switch-offline", Press::Leaves},
    {"quick-jump-open-first", Press::Leaves},
    // Leaving for another page or document: a jump closes the dialog.
    {"so-det-jump-*", Press::Leaves},
    {"stock-card-jump-*", Press::Leaves},
    {"stock-card-res-so-*", Press::Leaves},
    {"cat-detail-open-ledger", Press::Leaves},
    {"cat-detail-create-po", Press::Leaves},
    {"sup-detail-open-ap", Press::Leaves},
    {"ap-dlg-open-sup", Press::Leaves},
    {"bo-dlg-open-so", Press::Leaves},
    {"rma-det-so", Press::Leaves},
    {"rma-det-dn", Press::Leaves},
    {"cust-det-new-*", Press::Leaves},
    {"cust-ar-new-*", Press::Leaves},
    {"cust-ar-open-q-*", Press::Leaves},
    {"so-det-open-dn-*", Press::Leaves},
    {"ar-so-open-*", Press::Leaves},
    {"ar-dlg-so-jump-*", Press::Leaves},
    {"cmp-open-*", Press::Leaves},
    // Leaving with what is picked: a picker's row takes its pick back to the opener.
    {"pick-cust-*", Press::Leaves},
    {"vietqr-bank-*", Press::Leaves},
    // Stores at once.
    {"so-det-extend-72h", Press::Leaves},
    {"so-ar-submit-btn", Press::Leaves},
    {"cust-qc-save", Press::Leaves},
    // Asking for a file to write or to read.
    {"*-pdf", Press::Chooses},
    {"*-excel", Press::Chooses},
    {"*-xlsx", Press::Chooses},
    {"*-export-template", Press::Chooses},
    {"*-download-template", Press::Chooses},
    {"*-pick-file", Press::Chooses},
    {"*-import-file", Press::Chooses},
    {"*-pick-img", Press::Chooses},
    // Showing: chips that fill a box, presets, toggles, lines added or taken away.
    {"*-date-0d", Press::Shows},
    {"*-date-7d", Press::Shows},
    {"*-date-15d", Press::Shows},
    {"*-date-30d", Press::Shows},
    {"*-date-m1d", Press::Shows},
    {"*-vat-*", Press::Shows},
    {"*-method-*", Press::Shows},
    {"*-preset-*", Press::Shows},
    {"*-pct-*", Press::Shows},
    {"ar-terms-chip-*", Press::Shows},
    {"ar-qr-preset-*", Press::Shows},
    {"ar-so-row-*", Press::Shows},
    {"ap-fill-remaining", Press::Shows},
    {"ma-fill-open-total", Press::Shows},
    {"ma-dir-pill-*", Press::Shows},
    {"ma-cust-*", Press::Shows},
    {"bsrc-all-mk-*", Press::Shows},
    {"bsrc-mk-*", Press::Shows},
    {"bsrc-ns-*", Press::Shows},
    {"bsrc-sup-*", Press::Shows},
    {"bsrc-toggle-paste", Press::Shows},
    {"src-sup-pick-*", Press::Shows},
    {"src-sup-clear", Press::Shows},
    {"src-st-*", Press::Shows},
    {"src-vq-add", Press::Shows},
    {"cat-pref-sup-*", Press::Shows},
    {"cmp-left-*", Press::Shows},
    {"cmp-right-*", Press::Shows},
    {"cmp-only-changed-toggle", Press::Shows},
    {"q-add-col", Press::Shows},
    {"cust-add-extra-contact", Press::Shows},
    {"cust-rm-extra-contact-*", Press::Shows},
    {"cust-owner-assign-me", Press::Shows},
    {"cust-toggle-quick-create", Press::Shows},
    {"dn-so-pick*", Press::Shows},
    {"dn-recv-chip*", Press::Shows},
    {"dn-fill-avail-all", Press::Shows},
    {"dn-zero-all", Press::Shows},
    {"grn-fill-all", Press::Shows},
    {"grn-zero-all", Press::Shows},
    {"po-pick-sup-*", Press::Shows},
    {"rma-adv-st-*", Press::Shows},
    {"rma-track-*", Press::Shows},
    {"rma-comm-dn-*", Press::Shows},
    {"rma-line-good-*", Press::Shows},
    {"rma-line-def-*", Press::Shows},
    {"so-conv-deselect-all", Press::Shows},
    {"so-det-toggle-ar", Press::Shows},
    {"sso-clear-cust", Press::Shows},
    {"sso-disc-*", Press::Shows},
    {"sso-del-line-*", Press::Shows},
    {"sso-add-custom-line", Press::Shows},
    {"sr-bom-add-row", Press::Shows},
    {"sr-bom-toggle-paste", Press::Shows},
    {"sup-fin-bank-*", Press::Shows},
    {"so-ar-m-*", Press::Shows},
    {"cust-qc-back-footer", Press::Shows},
    {"rma-type-opt-*", Press::Shows},
    {"rma-src-opt-*", Press::Shows},
    {"rma-sup-opt-*", Press::Shows},
    {"so-conv-select-all", Press::Shows},
    {"sso-cust-pick-*", Press::Shows},
    {"sso-cat-pick-*", Press::Shows},
    {"sr-bom-apply-paste", Press::Shows},
    {"sr-bom-del-*", Press::Shows},
    {"bsrc-apply-paste", Press::Shows},
    {"dn-soft-bypass-toggle", Press::Shows},
};

std::optional<Press> press_class(const std::string& key) {
    for (const PressClass& c : kPressClasses) {
        if (fnmatch(c.name, key.c_str(), 0) == 0) return c.press;
    }
    return std::nullopt;
}

// A dialog's button, list, check box, radio or date box by the name the
// guard finds it again by: its object name, or its class and text.
std::string pick_key(const QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    return fmt::format("«{}»", text.remove(u'&').toStdString());
}

struct PickTarget {
    std::string key;
    enum Kind { Button, Check, Radio, List, DateBox } kind;
};

// What a user may pick or press in `d`, in the order of the dialog's children.
std::vector<PickTarget> pick_targets(const QDialog& d) {
    std::vector<PickTarget> out;
    std::set<std::string> keys;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&d) || !w->isEnabled()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        PickTarget::Kind kind;
        if (qobject_cast<QCheckBox*>(w)) kind = PickTarget::Check;
        else if (qobject_cast<QRadioButton*>(w)) kind = PickTarget::Radio;
        else if (qobject_cast<QComboBox*>(w)) kind = PickTarget::List;
        else if (qobject_cast<QDateTimeEdit*>(w)) kind = PickTarget::DateBox;
        else if (qobject_cast<QAbstractButton*>(w)) kind = PickTarget::Button;
        else continue;
        // The scroll arrows and the line edit's own clear buttons are the box's, not the form's.
        if (kind == PickTarget::Button && (qobject_cast<QLineEdit*>(w->parentWidget()) ||
                                           qobject_cast<QAbstractScrollArea*>(w->parentWidget()) ||
                                           qobject_cast<QScrollBar*>(w->parentWidget())))
            continue;
        const std::string key = pick_key(w);
        if (keys.insert(key).second) out.push_back({key, kind});
    }
    return out;
}

QWidget* find_pick(QDialog& d, const PickTarget& t) {
    for (QWidget* w : d.findChildren<QWidget*>())
        if (w->isVisible() && pick_key(w) == t.key) return w;
    return nullptr;
}

// A chooser that answers nothing and counts what it was asked.
class RefusingChooser : public FileChooser {
public:
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest&) override {
        ++asked;
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override {
        ++asked;
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

// Closes, while a press runs, what it opens over the dialog: a menu, a
// message, another dialog, and names each.
class OverDialogCloser {
public:
    explicit OverDialogCloser(QDialog& d) : d_(&d) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before_.insert(w);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* p = QApplication::activePopupWidget()) {
                opened.push_back(p->metaObject()->className());
                p->close();
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* o = qobject_cast<QDialog*>(w); o && o != d_ && o->isVisible() && !before_.contains(o)) {
                    opened.push_back(o->objectName().isEmpty() ? o->metaObject()->className()
                                                               : o->objectName().toStdString());
                    o->reject();
                }
        });
        timer_.start(60);
    }
    std::vector<std::string> opened;

private:
    QPointer<QDialog> d_;
    std::set<QWidget*> before_;
    QTimer timer_;
};

class PickGuardShellTest : public DialogsFitShellTest, public ::testing::WithParamInterface<std::tuple<QSize, int>> {
protected:
    // Every pick and press of `g`'s dialog; faults keyed "target what".
    std::map<std::string, std::string> pick_faults(const GuardDialog& g, std::string& unclassified) {
        std::map<std::string, std::string> faults;
        const auto open = [&]() -> QPointer<QDialog> {
            g.open();
            QDialog* d = nullptr;
            if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) return nullptr;
            QTest::qWait(700);  // past the placing that follows the opening
            settle();
            for (const auto& [id, text] : g.good)
                if (QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id))) set_input_text(w, text);
            settle();
            // The user's dialog has the keyboard: what he presses takes the
            // focus, and where the focus goes when that part hides (down the
            // tab chain, the body scrolling after it) is a move like any
            // other. A window that is not active moves no focus at all.
            d->activateWindow();
            if (!QTest::qWaitForWindowActive(d)) return nullptr;
            settle();
            return d;
        };
        QPointer<QDialog> d = open();
        if (!d) return {{"dialog", "did not open"}};
        auto chooser = std::make_shared<RefusingChooser>();
        const std::shared_ptr<FileChooser> was_chooser = file_chooser();
        set_file_chooser(chooser);
        // Keys picked at least once: a target an earlier pick of its round hid
        // or disabled is tried again on the dialog opened afresh.
        std::set<std::string> pressed;
        // One pick: the baseline just before it, the pick, and what it moved.
        const auto pick = [&](const PickTarget& t, const std::string& what, const std::function<void(QWidget*)>& act) {
            if (!d || !d->isVisible()) {
                if (g.after) g.after();
                d = open();
                if (!d) return;
            }
            QWidget* w = find_pick(*d, t);
            if (!w || !w->isEnabled()) return;
            pressed.insert(t.key);
            scroll_to(w, *d);
            const QRect frame = d->frameGeometry();
            const auto before = aim_places(*d, false);
            const int asked = chooser->asked;
            std::vector<std::string> opened;
            {
                OverDialogCloser closer(*d);
                act(w);
                after_key();
                settle();
                opened = closer.opened;
            }
            settle();
            const std::string at = t.key + " " + what;
            if (chooser->asked != asked && press_class(t.key) != Press::Chooses)
                faults.emplace(at + " file", "asked for a file: sort it as Press::Chooses");
            if (!opened.empty() && press_class(t.key) != Press::Opens)
                faults.emplace(at + " opened", "opened " + opened.front() + ": sort it as Press::Opens");
            if (!d || !d->isVisible()) {
                faults.emplace(at + " closed", "the dialog closed");
                return;
            }
            const std::size_t had = faults.size();
            moved_faults(*d, frame, before, aim_places(*d, false), QString::fromStdString(t.key), what, faults);
            if (faults.size() > had) picture(*d, QStringLiteral("picked-%1-%2").arg(d->objectName(), QString::fromStdString(t.key)));
        };
        const auto visit = [&](const PickTarget& t) {
            switch (t.kind) {
                case PickTarget::Check:
                    for (const char* what : {"checked", "checked again"})
                        pick(t, what, [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); });
                    break;
                case PickTarget::Radio:
                    pick(t, "picked", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); });
                    break;
                case PickTarget::List: {
                    QWidget* w = d ? find_pick(*d, t) : nullptr;
                    auto* combo = qobject_cast<QComboBox*>(w);
                    if (!combo) break;
                    const int n = combo->count();
                    const int was = combo->currentIndex();
                    for (int i = 0; i <= n; ++i) {
                        const int item = i < n ? i : was;  // and back to where it was
                        if (item < 0) continue;
                        pick(t, fmt::format("item {} picked", item), [item](QWidget* w) {
                            auto* c = qobject_cast<QComboBox*>(w);
                            if (!c || item >= c->count()) return;
                            c->setCurrentIndex(item);
                            Q_EMIT c->activated(item);
                            Q_EMIT c->textActivated(c->itemText(item));
                        });
                    }
                    break;
                }
                case PickTarget::DateBox: {
                    QWidget* w = d ? find_pick(*d, t) : nullptr;
                    auto* box = qobject_cast<QDateTimeEdit*>(w);
                    if (!box) break;
                    const QDate was = box->date();
                    for (const auto& [what, date] : std::initializer_list<std::pair<const char*, QDate>>{
                             {"a year back picked", was.addYears(-1)},
                             {"a year on picked", was.addYears(1)},
                             {"the date back", was}})
                        pick(t, what, [date](QWidget* w) {
                            if (auto* b = qobject_cast<QDateTimeEdit*>(w)) b->setDate(date);
                        });
                    break;
                }
                case PickTarget::Button: {
                    QWidget* w = d ? find_pick(*d, t) : nullptr;
                    QPointer<QAbstractButton> b = qobject_cast<QAbstractButton*>(w);
                    if (!b) break;
                    const bool checkable = b->isCheckable();
                    std::optional<Press> press = press_class(t.key);
                    if (t.key == g.primary) press = Press::Leaves;
                    if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
                        const auto role = box->buttonRole(b);
                        if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole ||
                            role == QDialogButtonBox::YesRole || role == QDialogButtonBox::NoRole)
                            press = Press::Leaves;
                    }
                    if (!press) {
                        unclassified += fmt::format(" \"{}\" ({})", t.key, b->metaObject()->className());
                        break;
                    }
                    if (*press == Press::Leaves) break;
                    pick(t, "pressed", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); });
                    if (checkable) pick(t, "pressed again", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); });
                    break;
                }
            }
        };
        // What the dialog offers as it opens, then what a pick brought in
        // (a status's outcomes, a line's own buttons), a few rounds deep.
        std::set<std::string> visited;
        std::vector<PickTarget> round = pick_targets(*d);
        std::vector<PickTarget> met;
        for (int depth = 0; depth < 3 && !round.empty(); ++depth) {
            for (const PickTarget& t : round)
                if (visited.insert(t.key).second) {
                    met.push_back(t);
                    visit(t);
                }
            round.clear();
            if (d && d->isVisible())
                for (const PickTarget& t : pick_targets(*d))
                    if (!visited.contains(t.key)) round.push_back(t);
        }
        // What was met but never picked, because a pick before it in its
        // round hid or disabled it: picked on a fresh dialog, where what it
        // brings in is found the same way.
        std::vector<PickTarget> missed;
        for (const PickTarget& t : met)
            if (!pressed.contains(t.key)) missed.push_back(t);
        if (!missed.empty()) {
            if (d && d->isVisible()) {
                d->reject();
                settle();
            }
            if (g.after) g.after();
            d = open();
            std::set<std::string> again;
            for (int depth = 0; d && depth < 3 && !missed.empty(); ++depth) {
                for (const PickTarget& t : missed)
                    if (again.insert(t.key).second) visit(t);
                missed.clear();
                if (d && d->isVisible())
                    for (const PickTarget& t : pick_targets(*d))
                        if (!visited.contains(t.key)) {
                            visited.insert(t.key);
                            missed.push_back(t);
                        }
            }
        }
        // What brings in a part (a partner's split, a customer's page) is
        // often the first thing the user does: made after other presses it
        // meets a dialog that already grew for them. Each such press is made
        // again as the first one on a dialog opened afresh.
        for (const PickTarget& t : met) {
            if (t.kind != PickTarget::Button || press_class(t.key) != Press::Shows) continue;
            if (d && d->isVisible()) {
                d->reject();
                settle();
            }
            if (g.after) g.after();
            d = open();
            if (!d) break;
            visit(t);
        }
        set_file_chooser(was_chooser);
        if (d && d->isVisible()) {
            d->reject();
            settle();
        }
        if (g.after) g.after();
        return faults;
    }
};

constexpr int kPickShards = 3;

// Found by the pick guard and not mended yet, as "dialog/target": counted,
// not failed, and failing once mended so that an entry cannot linger. A
// button that ends the dialog moving is excused only by its own entry,
// "dialog/target button".
const std::set<std::string> kPickMovesNotYetMended = {
};

TEST_P(PickGuardShellTest, EveryPickAndPressMovesNothing) {
    const auto [size, shard] = GetParam();
    window->resize(size);
    settle();
    ASSERT_EQ(window->size(), size);
    std::set<std::string> seen;
    std::set<std::string> listed;
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        const QStringList only = QString::fromLocal8Bit(qgetenv("ZAREM_GUARD_ONLY")).split(u',', Qt::SkipEmptyParts);
        std::map<std::string, std::size_t> first_at;
        for (std::size_t i = 0; i < table.size(); ++i) first_at.emplace(table[i].id, i);
        expect_every_entry_says_how_it_is_first_met(table);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const GuardDialog& g = table[i];
            const int its_shard = static_cast<int>(first_at.at(g.id) % kPickShards);
            if (only.isEmpty() ? its_shard != shard : !only.contains(QString::fromLatin1(g.id))) continue;
            SCOPED_TRACE(g.id);
            std::string unclassified;
            std::map<std::string, std::string> faults = pick_faults(g, unclassified);
            if (g.first_met) {
                // The dialog as the user first meets it, before the choices
                // the opener makes for the other guards.
                GuardDialog bare = g;
                bare.open = g.first_met;
                bare.good = {};
                for (auto& [key, fault] : pick_faults(bare, unclassified)) faults.emplace(key, "first met: " + fault);
            }
            for (const auto& [key, fault] : faults) {
                const std::string target = std::string(g.id) + "/" + key.substr(0, key.find(' '));
                // What ends the dialog is where the user's next click goes
                // after any pick: its moving is never excused by the list.
                const std::string moved = key.substr(key.find(' ') + 1);
                const bool ending = moved == g.primary || press_class(moved) == Press::Leaves;
                const std::string entry = ending ? target + " " + moved : target;
                if (only.isEmpty() && kPickMovesNotYetMended.contains(entry)) {
                    seen.insert(entry);
                    continue;
                }
                ADD_FAILURE() << g.id << "/" << key << ": " << fault;
            }
            if (!unclassified.empty()) ADD_FAILURE() << g.id << ": buttons of no kind:" << unclassified;
            listed.insert(std::string(g.id));
        }
    });
    if (!qEnvironmentVariableIsEmpty("ZAREM_GUARD_ONLY")) return;
    for (const std::string& k : kPickMovesNotYetMended)
        if (listed.contains(k.substr(0, k.find('/'))))
            EXPECT_TRUE(seen.contains(k)) << "mended: take it off the list: " << k;
}

INSTANTIATE_TEST_SUITE_P(Windows, PickGuardShellTest,
                         ::testing::Combine(::testing::Values(QSize(1280, 820), QSize(1366, 768)),
                                            ::testing::Range(0, kPickShards)),
                         [](const ::testing::TestParamInfo<std::tuple<QSize, int>>& info) {
                             const QSize s = std::get<0>(info.param);
                             return std::to_string(s.width()) + "x" + std::to_string(s.height()) + "_shard" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A line of the twelve-line note refused, deep in the lines' room, among
// lines of the same item (one per serial batch): the refused line takes the
// focus with its text selected, wholly in view inside the room and the body,
// beside its refusal, and nothing outside the room moves. The focus went to
// the first line of that name, and the refusal scrolled the body.
TEST_F(DialogsFitShellTest, RmaCreationRefusesALineOfALongNoteAtThatLine) {
    inventory::InventoryView* inventory = nullptr;
    ASSERT_NO_FATAL_FAILURE(delivery_notes_loaded(inventory));
    struct Case {
        int line;
        const char* typed;
    };
    const Case cases[] = {
        {11, "abc"},  // the second of two lines of one item
        {10, "abc"},  // the first of them
        {9, "5"},     // more than the line may return
        {11, "1,5"},  // half a piece
    };
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QDialog* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_rma_creation(*inventory, size, d));
        auto* create = qobject_cast<inventory::CreateRmaDialog*>(d);
        ASSERT_NE(create, nullptr);
        std::optional<std::size_t> twelve;
        for (std::size_t i = 0; i < create->candidates().size(); ++i)
            if (create->candidates()[i].items.size() == 12) twelve = i;
        ASSERT_TRUE(twelve);
        auto* pick = d->findChild<QAbstractButton*>(QStringLiteral("rma-comm-dn-%1").arg(*twelve));
        ASSERT_NE(pick, nullptr);
        QTest::mouseClick(pick, Qt::LeftButton);
        settle();
        auto* press = d->findChild<QAbstractButton*>(QStringLiteral("rma-dlg-confirm"));
        ASSERT_NE(press, nullptr);
        for (const char* id : {"rma-rows-area", "rma-create-note", "rma-create-search"})
            ASSERT_NE(d->findChild<QWidget*>(QString::fromLatin1(id)), nullptr) << id;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.line) + " \"" + c.typed + "\"");
            for (int k = 0; k < 12; ++k)
                set_input_text(d->findChild<QWidget*>(QStringLiteral("rma-line-qty-%1").arg(k)), "0");
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("rma-line-qty-%1").arg(c.line));
            ASSERT_NE(field, nullptr);
            scroll_to(field, *d);
            set_input_text(field, c.typed);
            settle();
            const QRect field_at = global_rect(field);
            std::map<std::string, QRect> outside;
            for (const char* id : {"rma-rows-area", "rma-create-note", "rma-dlg-confirm", "rma-create-search"})
                outside[id] = global_rect(d->findChild<QWidget*>(QString::fromLatin1(id)));
            QTest::mouseClick(press, Qt::LeftButton);
            settle();
            QTest::qWait(30);
            settle();
            ASSERT_TRUE(create->state().error.has_value());
            auto* error = d->findChild<QLabel*>(QStringLiteral("rma-create-error"));
            ASSERT_NE(error, nullptr);
            EXPECT_TRUE(error->isVisible() && wholly_in_view(error, *d)) << *create->state().error;
            EXPECT_EQ(d->focusWidget(), field) << "the focus is on "
                                               << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
            EXPECT_EQ(field->selectedText(), field->text());
            EXPECT_TRUE(wholly_in_view(field, *d)) << "the refused line is out of view";
            EXPECT_EQ(global_rect(field), field_at) << "the refused line moved";
            for (const auto& [id, at] : outside)
                EXPECT_EQ(global_rect(d->findChild<QWidget*>(QString::fromLatin1(id.c_str()))), at) << id << " moved";
        }
        picture(*d, QStringLiteral("rma-create-refused-line"), size);
        d->reject();
        settle();
    }
}

// Every amount the program writes into a money box before the user types is
// written the way the box reads money, "1.000.480.005.951": raw digits are
// read back alike but are hard to check by eye. Walks every dialog of the
// table as it opens; a money box holding any other text fails it.
TEST_F(DialogsFitShellTest, EveryPrefilledMoneyBoxShowsTheAmountGrouped) {
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        int prefilled = 0;
        for (const GuardDialog& g : table) {
            SCOPED_TRACE(g.id);
            g.open();
            QDialog* d = nullptr;
            if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) {
                ADD_FAILURE() << g.id << ": did not open";
                continue;
            }
            QTest::qWait(300);  // past the placing and the loads that follow the opening
            settle();
            for (QWidget* w : dialog_inputs(*d)) {
                auto* line = qobject_cast<QLineEdit*>(w);
                const std::optional<FieldClass> c = field_class(w->objectName());
                if (!line || !c || c->kind != FieldKind::Money || line->text().isEmpty()) continue;
                ++prefilled;
                const std::string text = line->text().toStdString();
                const std::optional<std::int64_t> amount = parse_money_input(text);
                if (!amount) ADD_FAILURE() << g.id << "/" << w->objectName().toStdString() << ": \"" << text
                                           << "\" does not read as money";
                else EXPECT_EQ(text, format_thousands_dot(*amount))
                    << g.id << "/" << w->objectName().toStdString() << ": not written as the box reads money";
            }
            if (d->isVisible()) {
                d->reject();
                settle();
            }
            if (g.after) g.after();
        }
        // The table opens dialogs with amounts in them (the receipt, the VietQR, the
        // stock movement's cost): a walk that saw none judged nothing.
        EXPECT_GT(prefilled, 0);
    });
}

// The supplier's finance form shows every empty box's hint whole in the
// default window (the BIN's example once stopped at "Mã BIN (VD: 9704").
TEST_F(DialogsFitShellTest, SupplierFinanceHintsAreWhole) {
    with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
        const auto g = std::find_if(table.begin(), table.end(),
                                    [](const GuardDialog& e) { return std::string_view(e.id) == "sup-fin-dialog"; });
        ASSERT_NE(g, table.end());
        g->open();
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("sup-fin-dialog"))) != nullptr; }));
        QTest::qWait(300);
        settle();
        auto* bin = d->findChild<QLineEdit*>(QStringLiteral("sup-fin-bin"));
        ASSERT_NE(bin, nullptr);
        bin->clear();
        settle();
        std::vector<std::string> faults;
        test::placeholder_faults(*d, faults, QString());
        for (const std::string& f : faults) ADD_FAILURE() << f;
        picture(*d, QStringLiteral("sup-fin-hints"));
        d->reject();
        settle();
        if (g->after) g->after();
    });
}

// The band guard: every label of every dialog that holds a refusal, a
// warning or a notice the dialog writes as it goes. Their texts come from
// the database, the cloud and other users' rows (a customer's name, a code
// quoted in the message), so their length is nobody's to choose: each band
// is given a short refusal, one of 600 characters and one with a word of 300
// characters, and must keep its place and size, move nothing named in the
// dialog, leave the dialog as it was, and keep the whole text reachable (in
// view, or in its tooltip when the band shows it cut). A label waiting
// hidden whose name says it holds such a message and that is no kept band
// fails the guard.
struct BandText {
    const char* what;
    QString text;
};
std::vector<BandText> band_texts() {
    QString long_text;
    while (long_text.size() < 600)
        long_text += QStringLiteral("Không thể xác nhận phiếu của \"Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh "
                                    "Phát\" vì hạn mức công nợ đã vượt quá mức cho phép; ");
    QString word;
    while (word.size() < 300) word += QStringLiteral("BTG1207K5");
    return {{"a short refusal", QStringLiteral("Không thể lưu: Mã SKU đã tồn tại.")},
            {"a refusal of 600 characters", long_text.left(600)},
            {"a refusal with a word of 300 characters",
             QStringLiteral("Mã vật tư không hợp lệ: \"%1\" không có trong danh mục.").arg(word.left(300))}};
}

// Whether a label's name says it holds a message written as the dialog goes.
bool named_as_message(const QString& name) {
    static const QRegularExpression message(QStringLiteral("error|warn|refus|notice|invalid"),
                                            QRegularExpression::CaseInsensitiveOption);
    return message.match(name).hasMatch();
}

// Whether `text` shows whole in `label` as a word-wrapped label lays it out.
bool shows_whole(const QLabel& label, const QString& text) {
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const QRect needs = QFontMetrics(label.font()).boundingRect(room, Qt::TextWordWrap | label.alignment(), text);
    return needs.width() <= room.width() && needs.height() <= room.height();
}

class BandGuardShellTest : public DialogsFitShellTest, public ::testing::WithParamInterface<QSize> {
protected:
    // Every band of `d`; faults keyed "band what".
    std::map<std::string, std::string> band_faults(QWidget& d, int& bands, std::string& unclassified) {
        std::map<std::string, std::string> faults;
        std::vector<QPointer<QLabel>> found;
        for (QLabel* l : d.findChildren<QLabel*>()) {
            // A page's walk leaves the dialogs over it to the dialogs' walk.
            if (l->window() != &d) continue;
            // A one-line band that cuts its text with the whole in its tooltip
            // is the other kind of band.
            if (l->property(kKeptBandProperty).toBool() ||
                (qobject_cast<ElidedLabel*>(l) && named_as_message(l->objectName())))
                found.emplace_back(l);
            // One shown as the dialog opens is part of what the dialog was
            // sized to (the typing and pick guards watch what changes it);
            // one waiting hidden is a message that comes later and needs a band.
            else if (named_as_message(l->objectName()) && !in_a_notice(*l) && l->isHidden())
                unclassified += fmt::format(" \"{}\"", l->objectName().toStdString());
        }
        for (const QPointer<QLabel>& band : found) {
            if (!band || !band->parentWidget() || !band->parentWidget()->isVisible()) continue;
            ++bands;
            const std::string name =
                band->objectName().isEmpty() ? std::string("(unnamed band)") : band->objectName().toStdString();
            auto* elided = qobject_cast<ElidedLabel*>(band.data());
            const auto set_text = [&](const QString& text) {
                if (elided) elided->set_full_text(text);
                else band->setText(text);
            };
            const QString was_text = elided ? elided->full_text() : band->text();
            const bool was_shown = band->isVisibleTo(band->parentWidget());
            scroll_to(band, d);
            const QRect frame = d.frameGeometry();
            const auto before = aim_places(d, false);
            // A band that waited hidden without a room of its own has its
            // place once its first text shows; the longer ones must keep it.
            std::optional<QRect> band_at;
            if (was_shown) band_at = global_rect(band);
            const std::vector<BandText> texts = band_texts();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const BandText& t = texts[i];
                set_text(t.text);
                band->show();
                after_key();
                settle();
                if (!band) break;
                band->grab();  // drawn as the user sees it: a cut text carries its whole in the tooltip
                const std::size_t had = faults.size();
                moved_faults(d, frame, before, aim_places(d, false), QString::fromStdString(name), t.what, faults);
                if (!band_at) band_at = global_rect(band);
                else if (global_rect(band) != *band_at)
                    faults.emplace(name + " " + t.what + " band",
                                   fmt::format("{}: the band went from {},{} {}x{} to {},{} {}x{}", t.what, band_at->x(),
                                               band_at->y(), band_at->width(), band_at->height(), global_rect(band).x(),
                                               global_rect(band).y(), band->width(), band->height()));
                if (!shows_whole(*band, t.text) && band->toolTip() != t.text && band->accessibleName() != t.text)
                    faults.emplace(name + " " + t.what + " reach",
                                   fmt::format("{}: shown cut in a band of {}x{}, and the whole text is in neither its "
                                               "tooltip nor its accessible name",
                                               t.what, band->width(), band->height()));
                if (faults.size() > had || i > 0)
                    picture(d, QStringLiteral("band-%1-%2-%3").arg(d.objectName(), QString::fromStdString(name)).arg(i),
                            window->size());
            }
            if (band) {
                set_text(was_text);
                band->setVisible(was_shown);
                settle();
            }
        }
        return faults;
    }

    // Each dialog of the shell's table that `wanted` takes, once, opened and
    // settled for `judge`, then closed with what its opening left open.
    void on_each_table_dialog(const std::function<bool(const GuardDialog&)>& wanted,
                              const std::function<void(const GuardDialog&, QDialog&)>& judge) {
        with_shell_dialog_table(*this, [&](std::span<const GuardDialog> table) {
            std::set<std::string> done;
            for (const GuardDialog& g : table) {
                if (!wanted(g) || !done.insert(g.id).second) continue;
                SCOPED_TRACE(g.id);
                g.open();
                QDialog* d = nullptr;
                if (!wait_until([&] { return (d = shown_dialog(QString::fromLatin1(g.id))) != nullptr; })) {
                    ADD_FAILURE() << g.id << ": did not open";
                    if (g.after) g.after();
                    continue;
                }
                QTest::qWait(500);  // past the placing and the loads that follow the opening
                settle();
                judge(g, *d);
                if (d->isVisible()) {
                    d->reject();
                    settle();
                }
                if (g.after) g.after();
            }
        });
    }
};

TEST_P(BandGuardShellTest, EveryKeptBandHoldsAnyMessageInItsRoom) {
    const QSize size = GetParam();
    window->resize(size);
    settle();
    ASSERT_EQ(window->size(), size);
    int bands = 0;
    const QStringList only = QString::fromLocal8Bit(qgetenv("ZAREM_GUARD_ONLY")).split(u',', Qt::SkipEmptyParts);
    on_each_table_dialog(
        [&](const GuardDialog& g) { return only.isEmpty() || only.contains(QString::fromLatin1(g.id)); },
        [&](const GuardDialog& g, QDialog& d) {
            std::string unclassified;
            for (const auto& [key, fault] : band_faults(d, bands, unclassified))
                ADD_FAILURE() << g.id << "/" << key << ": " << fault;
            if (!unclassified.empty())
                ADD_FAILURE() << g.id << ": messages in labels that are no kept band:" << unclassified;
        });
    // The table opens forms with refusal bands: a walk that met none judged nothing.
    if (qEnvironmentVariableIsEmpty("ZAREM_GUARD_ONLY")) EXPECT_GT(bands, 0);
}

// The longest refusal a write dialog says on its own is the one of a seat
// Online whose sign-in has lapsed: the write's prefix, then the guard's text
// naming the write. Each dialog's refusal band holds it whole at the
// window's size and the system font (a band cut with "…" hides the way out,
// "đăng nhập hoặc chuyển sang Chế độ Offline").
struct SignedOutRefusal {
    const char* dialog;
    const char* band;
    const char* prefix;  // what the dialog puts before the guard's text
    const char* action;  // how the write names itself to the guard
};
const SignedOutRefusal kSignedOutRefusals[] = {
    {"ap-inv-modal", "ap-inv-modal-error", "Không thể lưu số HĐ NCC: ", "cập nhật hóa đơn nhà cung cấp"},
    {"einv-mark-modal", "einv-mark-modal-error", "Không thể ghi nhận HĐĐT: ", "ghi nhận số hóa đơn điện tử"},
    {"unlock-einvoice-modal", "unlock-einvoice-modal-error", "Không thể mở khóa HĐĐT: ", "mở khóa hóa đơn điện tử"},
    {"ar-lim-modal", "ar-lim-modal-error", "Không thể lưu hạn mức: ", "cập nhật hạn mức công nợ khách hàng"},
    {"cancel-so-dialog", "cancel-so-dialog-error", "", "hủy Đơn hàng (SO)"},
    {"ret-draft-dialog", "ret-draft-dialog-error", "Không thể trả về nháp: ", "trả báo giá về nháp"},
    {"rej-dialog", "rej-dialog-error", "Không thể cập nhật: ", "đánh dấu báo giá thất bại"},
    {"edit-so-meta-dialog", "edit-so-meta-dialog-error", "", "cập nhật thông tin đơn hàng"},
    {"cred-ov-dialog", "cred-ov-dialog-error", "", "duyệt ngoại lệ công nợ"},
    {"cust-void-pay-dialog", "cust-void-pay-error", "Không thể hủy phiếu hoàn tiền: ", "hủy phiếu thu"},
    {"void-payment-dialog", "void-payment-error", "Không thể hủy phiếu: ", "hủy chứng từ thu/chi"},
    {"sup-form-dialog", "sup-f-error", "Không thể lưu nhà cung cấp: ", "lưu nhà cung cấp"},
    {"bo-exception-dialog", "bo-exception-error", "Không thể duyệt ngoại lệ: ", "duyệt ngoại lệ đặt hàng"},
};

TEST_P(BandGuardShellTest, EveryWriteDialogsBandHoldsTheSignedOutRefusalWhole) {
    const QSize size = GetParam();
    window->resize(size);
    settle();
    ASSERT_EQ(window->size(), size);
    std::set<std::string> met;
    const auto refusal_of = [](const GuardDialog& g) {
        return std::find_if(std::begin(kSignedOutRefusals), std::end(kSignedOutRefusals),
                            [&](const SignedOutRefusal& r) { return std::string_view(r.dialog) == g.id; });
    };
    on_each_table_dialog(
        [&](const GuardDialog& g) { return refusal_of(g) != std::end(kSignedOutRefusals); },
        [&](const GuardDialog& g, QDialog& d) {
            const auto* c = refusal_of(g);
            const Status refused = imports::ensure_signed_in_for_import(OnlineAccess{true, false}, c->action);
            ASSERT_FALSE(refused);
            const QString text = QString::fromUtf8(c->prefix) + QString::fromStdString(refused.error().message);
            if (auto* band = d.findChild<QLabel*>(QString::fromLatin1(c->band))) {
                met.insert(g.id);
                const QString was = band->text();
                const bool was_shown = band->isVisibleTo(band->parentWidget());
                band->setText(text);
                band->show();
                settle();
                if (!shows_whole(*band, text))
                    ADD_FAILURE() << g.id << "/" << c->band << ": \"" << text.toStdString() << "\" is cut in a band of "
                                  << band->width() << "x" << band->height();
                picture(d, QStringLiteral("signed-out-%1").arg(QString::fromLatin1(g.id)), window->size());
                band->setText(was);
                band->setVisible(was_shown);
                settle();
            } else {
                ADD_FAILURE() << g.id << ": no band " << c->band;
            }
        });
    // Every dialog of the table above is met: a renamed one is judged again.
    for (const SignedOutRefusal& r : kSignedOutRefusals) EXPECT_TRUE(met.contains(r.dialog)) << r.dialog;
}

// The same for every page the sidebar opens, each as it first shows.
TEST_P(BandGuardShellTest, EveryKeptBandOfEveryPageHoldsAnyMessageInItsRoom) {
    const QSize size = GetParam();
    window->resize(size);
    settle();
    ASSERT_EQ(window->size(), size);
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    const QStringList listed = test::sidebar_pages(window.get());
    std::vector<QString> pages(listed.begin(), listed.end());
    ASSERT_GE(pages.size(), 15u) << "the sidebar's pages";
    int bands = 0;
    for (const QString& id : pages) {
        SCOPED_TRACE(id.toStdString());
        auto* nav = window->findChild<QAbstractButton*>(id);
        ASSERT_NE(nav, nullptr);
        test::unfold_sidebar_to(*window, *nav, [] { settle(); });
        if (!nav->isVisible()) continue;  // a group this seat does not reach
        QTest::mouseClick(nav, Qt::LeftButton);
        settle();
        QTest::qWait(300);  // past the page's loads
        settle();
        std::string unclassified;
        for (const auto& [key, fault] : band_faults(*window, bands, unclassified))
            ADD_FAILURE() << id.toStdString() << "/" << key << ": " << fault;
        if (!unclassified.empty())
            ADD_FAILURE() << id.toStdString() << ": messages in labels that are no kept band:" << unclassified;
    }
    // The settings keep bands for their refusals: a walk that met none judged nothing.
    EXPECT_GT(bands, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, BandGuardShellTest, ::testing::Values(QSize(1280, 820), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Windows, RefusalGuardShellTest, ::testing::Values(QSize(1280, 820), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace zarem::ui
