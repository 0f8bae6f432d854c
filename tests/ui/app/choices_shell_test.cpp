// No choice is made for the user. Every dialog that offers a pick among
// several (a supplier, a status, a rate) is opened over the running shell
// with three suppliers and nothing that names one of them; every chip and
// combo box it shows is read back, and each one that starts chosen must be of
// a kind the program chooses for a reason (a rate from a setting, the
// ticket's own status). A partner chosen without a reason fails, and so does
// a chosen chip of a kind this guard does not know: a new family of chips
// must be given its kind the day it is written.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_dialogs.h"
#include "ui/procurement/logic/option_chip_rules.h"
#include "ui/procurement/po_changes.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/shortage_po_dialog.h"

namespace zarem::ui {
namespace {

using quote_builder::testing::settle;
using quote_builder::testing::wait_until;

enum class ChoiceKind {
    Partner,   // who a document goes to: only an existing value or a sole option
    Default,   // a rate or a date the settings or the partner's terms propose
    Existing,  // the record's own state shown as the starting point
};

struct Family {
    QString prefix;
    ChoiceKind kind;
};

// The chip families, taken from the program where it keeps them as data.
std::vector<Family> chip_families() {
    using procurement::ChipKind;
    std::vector<Family> out;
    for (std::size_t i = 0; i < procurement::kProcurementChipCount; ++i) {
        const auto spec = procurement::procurement_chip_spec(static_cast<procurement::ProcurementChip>(i));
        const QString prefix = QString::fromUtf8(spec.prefix.data(), static_cast<qsizetype>(spec.prefix.size())) + '-';
        out.push_back({prefix, spec.kind == ChipKind::Supplier ? ChoiceKind::Partner : ChoiceKind::Default});
    }
    // The return ticket's progress: its vendor list, the status it stands at
    // and the outcome its type implies.
    out.push_back({QStringLiteral("rma-adv-vendor-sup-"), ChoiceKind::Partner});
    out.push_back({QStringLiteral("rma-adv-st-"), ChoiceKind::Existing});
    out.push_back({QStringLiteral("rma-closure-outcome-"), ChoiceKind::Existing});
    return out;
}

const Family* family_of(const QString& id, const std::vector<Family>& families) {
    const Family* best = nullptr;
    for (const Family& f : families)
        if (id.startsWith(f.prefix) && (!best || f.prefix.size() > best->prefix.size())) best = &f;
    return best;
}

// What is chosen in the dialog that the user did not choose, one line each.
std::vector<std::string> premade_choices(const QDialog& d, const std::vector<QString>& with_reason) {
    const std::vector<Family> families = chip_families();
    std::vector<std::string> faults;
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&d) || !b->property("selected").toBool()) continue;
        const QString id = b->objectName();
        if (std::find(with_reason.begin(), with_reason.end(), id) != with_reason.end()) continue;
        const Family* f = family_of(id, families);
        if (!f)
            faults.push_back(id.toStdString() + " (\"" + b->text().toStdString() +
                             "\") starts chosen and is of no known kind of choice");
        else if (f->kind == ChoiceKind::Partner)
            faults.push_back(id.toStdString() + " (\"" + b->text().toStdString() + "\") is chosen for the user");
    }
    for (const QComboBox* c : d.findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(&d) || c->count() < 2 || c->currentIndex() < 0) continue;
        if (std::find(with_reason.begin(), with_reason.end(), c->objectName()) != with_reason.end()) continue;
        faults.push_back(c->objectName().toStdString() + " starts on \"" + c->currentText().toStdString() + "\"");
    }
    return faults;
}

QDialog* shown_dialog(const QString& id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == id) return d;
    return nullptr;
}

QString all_text(const QDialog& d) {
    QString out;
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisibleTo(&d)) out += l->text() + '\n';
    return out;
}

class ChoicesShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO suppliers (id, name, company_name, default_vat_percent) VALUES "
                "  (1, 'Anh Ba', 'Công ty UX Kiểm thử', 8), (2, 'Chị Tư', 'Công ty CP Thiết bị Phương Nam', 10),"
                "  (3, 'Ông Năm', 'Công ty TNHH Van Công nghiệp', 5);"
                "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, min_stock_qty, cost_price) "
                "  VALUES (1, 'VAN-1', 'Van điện từ', 'Cái', 3, 1, 10, 250000);"));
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
    void TearDown() override {
        settle();
        window.reset();
    }
    void click(QWidget* in, const QString& id) {
        auto* b = in->findChild<QAbstractButton*>(id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        ASSERT_TRUE(b->isVisible()) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(ChoicesShellTest, NoDialogChoosesASupplierTheUserDidNotChoose) {
    click(window.get(), QStringLiteral("nav-group-procurement"));
    click(window.get(), QStringLiteral("nav-proc-suppliers"));
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    ASSERT_TRUE(wait_until([&] { return procurement->all_suppliers.size() == 3; }));
    click(window.get(), QStringLiteral("nav-group-inventory"));
    click(window.get(), QStringLiteral("nav-inv-dn"));
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return inventory->suppliers.size() == 3; }));

    b2b::StockShortageLine shortage;
    shortage.so_id = 1;
    shortage.so_code = "SO-20270101-001";
    shortage.so_item_id = 11;
    shortage.sku = "TU-DK";
    shortage.item_name = "Tủ điều khiển bơm 3 pha";
    shortage.unit = "Bộ";
    shortage.ordered_qty = 2;
    shortage.shortage_qty = 2;
    RmaTicket warranty;
    warranty.id = 1;
    warranty.rma_code = "RMA-0001";
    warranty.ticket_type = "warranty_repair";
    warranty.status = "received";
    warranty.item_name = "Máy bơm ly tâm";
    warranty.qty = 1;

    struct Case {
        const char* name;
        std::function<void()> open;
        const char* dialog;
        std::function<void(QDialog&)> step;  // what the user does before the choice is read
        const char* ok;                      // saving with nothing chosen is refused ...
        const char* refusal;                 // ... naming the field
        const char* placeholder;             // the empty choice says so
    };
    const Case cases[] = {
        {"stock purchase order", [&] { procurement::open_standalone_po_dialog(*procurement); }, "spo-dialog", {},
         "spo-create-ok", "Vui lòng chọn Nhà cung cấp.", "Chọn Nhà cung cấp bên dưới"},
        {"purchase order from a shortage",
         [&] {
             procurement->backorder_lines = {shortage};
             procurement->selected_backorder_ids = {shortage.so_item_id};
             procurement::open_create_po_from_shortage(*procurement);
         },
         "po-create-dialog", {}, "po-create-ok", "Vui lòng chọn Nhà cung cấp.", "NCC: Chọn Nhà cung cấp bên dưới"},
        {"return sent to its vendor", [&] { inventory::open_rma_progress_dialog(*inventory, warranty); },
         "rma-progress-dialog",
         [&](QDialog& d) {
             for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
                 if (b->objectName().startsWith(QStringLiteral("rma-adv-st-")) &&
                     b->text() == QStringLiteral("Đã gửi NCC / Hãng")) {
                     QTest::mouseClick(b, Qt::LeftButton);
                     settle();
                     return;
                 }
             ADD_FAILURE() << "no \"Đã gửi NCC / Hãng\" status";
         },
         "rma-adv-ok",
         "Vui lòng chọn Nhà cung cấp / Hãng tiếp nhận bảo hành trước khi chuyển trạng thái Đã gửi NCC / Hãng.",
         "Chưa chọn Nhà cung cấp / Hãng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QString::fromLatin1(c.dialog))) != nullptr; }));
        settle();
        if (c.step) c.step(*d);
        for (const std::string& f : premade_choices(*d, {})) ADD_FAILURE() << c.dialog << ": " << f;
        EXPECT_TRUE(all_text(*d).contains(QString::fromUtf8(c.placeholder)))
            << "the empty choice is not shown as such";
        click(d, QString::fromLatin1(c.ok));
        EXPECT_TRUE(wait_until([&] { return all_text(*d).contains(QString::fromUtf8(c.refusal)); }))
            << "saved without a supplier and not refused";
        EXPECT_TRUE(d->isVisible());
        d->reject();
        settle();
    }
}

// A supplier the record already has, or the only one there is, is a
// reason: those dialogs start on it.
TEST_F(ChoicesShellTest, ASoleSupplierOrTheRecordsOwnStartsChosen) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec("DELETE FROM suppliers WHERE id > 1;"));
    }
    click(window.get(), QStringLiteral("nav-group-procurement"));
    click(window.get(), QStringLiteral("nav-proc-suppliers"));
    auto* procurement = window->findChild<procurement::ProcurementView*>();
    ASSERT_NE(procurement, nullptr);
    ASSERT_TRUE(wait_until([&] { return procurement->all_suppliers.size() == 1; }));
    procurement::open_standalone_po_dialog(*procurement);
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = shown_dialog(QStringLiteral("spo-dialog"))) != nullptr; }));
    settle();
    auto* sole = d->findChild<QAbstractButton*>(QStringLiteral("spo-pick-sup-1"));
    ASSERT_NE(sole, nullptr);
    EXPECT_TRUE(sole->property("selected").toBool());
    d->reject();
    settle();

    click(window.get(), QStringLiteral("nav-group-inventory"));
    click(window.get(), QStringLiteral("nav-inv-dn"));
    auto* inventory = window->findChild<inventory::InventoryView*>();
    ASSERT_NE(inventory, nullptr);
    ASSERT_TRUE(wait_until([&] { return inventory->suppliers.size() == 1; }));
    RmaTicket t;
    t.id = 1;
    t.rma_code = "RMA-0001";
    t.ticket_type = "warranty_repair";
    t.status = "received";
    auto* progress = inventory::open_rma_progress_dialog(*inventory, t);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->state().vendor_supplier_id, std::optional<std::int64_t>(1));
    progress->close();
    settle();
}

}  // namespace
}  // namespace zarem::ui
