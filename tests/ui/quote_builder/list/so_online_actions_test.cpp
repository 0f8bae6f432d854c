// Every action the sales-order list offers a role on an order the cloud
// holds, walked from the list's own cells: on the Online file each one reads
// only, reaches the cloud (by a procedure of the server that the role may
// call, or by the role's own push), or is refused before the user types,
// with nothing written. An action this table cannot classify fails it.
#include <QDialog>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/so_reservation_release.h"
#include "db/connection.h"
#include "models/codes.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/list/so_table_model.h"
#include "../dialogs/dialog_test_support.h"
#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::toast_texts;

enum class OnlineFate { Reads, Procedure, Push, RefusedFirst };

const char* fate_word(OnlineFate f) {
    switch (f) {
        case OnlineFate::Reads: return "reads only";
        case OnlineFate::Procedure: return "a server procedure";
        case OnlineFate::Push: return "the role's push";
        case OnlineFate::RefusedFirst: return "refused before typing";
    }
    return "?";
}

// What becomes of the action on an order the cloud holds. None: unknown here.
std::optional<OnlineFate> online_fate(SoTableActionKind kind, SoShellRequestKind shell, UserRole role) {
    using K = SoTableActionKind;
    const bool sales = role == UserRole::Sales;
    const bool releases = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
    switch (kind) {
        case K::OpenDetail:
        case K::ExportPdf:
        case K::ExportXlsx:
        case K::DepositQr: return OnlineFate::Reads;
        case K::ShellRequest:
            switch (shell) {
                case SoShellRequestKind::OpenQuote:
                case SoShellRequestKind::CustomerReceivables: return OnlineFate::Reads;
                // A new delivery note: the delivery-note push of the roles that make them.
                case SoShellRequestKind::CreateDeliveryNote:
                    if (releases) return OnlineFate::Push;
                    return std::nullopt;
                case SoShellRequestKind::None: return std::nullopt;
            }
            return std::nullopt;
        // request_pending_dispatch_dn: Sales' own procedure.
        case K::RequestDispatch: return sales ? std::optional(OnlineFate::Procedure) : std::nullopt;
        // set_sales_order_credit_override: Admin and Manager.
        case K::CreditOverride:
            if (role == UserRole::Admin || role == UserRole::Manager) return OnlineFate::Procedure;
            return std::nullopt;
        // A new order: created by the push, as every role that makes orders may.
        case K::Reorder: return OnlineFate::Push;
        // The server takes no column of a Sales user's order after its creation.
        case K::EditHeader: return sales ? OnlineFate::RefusedFirst : OnlineFate::Push;
        case K::ExtendReservation: return sales ? OnlineFate::RefusedFirst : OnlineFate::Push;
        // release_sales_order_reservation: Admin, Manager and Purchasing.
        case K::ReleaseReservation: return releases ? std::optional(OnlineFate::Procedure) : std::nullopt;
        case K::CancelOrder:
            if (sales) return OnlineFate::RefusedFirst;
            if (releases) return OnlineFate::Procedure;
            return std::nullopt;
    }
    return std::nullopt;
}

class SoOnlineActions : public OrderDialogTest {
protected:
    void SetUp() override {
        OrderDialogTest::SetUp();
        view->database = test::open_test_database(dir, db::kOnlineDatabaseFile, StorageMode::Online);
    }
    void seed_order() {
        auto db = db::lock_database(view->database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items;"
            "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (5, 'VT-1', 'Van', 10, 2);"
            "INSERT INTO sales_orders (id, so_code, cloud_id, customer_id, customer_name, quote_id, status, note, "
            "  reservation_expires_at, created_by_id, updated_at) VALUES (1, 'SO-1', 41, NULL, 'Công ty K1', NULL, "
            "  'confirmed', 'Ghi chú', '2099-01-01T00:00:00Z', 'u-1', '2027-01-03T00:00:00Z');"
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
            "  VALUES (1, 5, 'VT-1', 'Van', 2, 2);"));
    }
    std::string order_state() {
        auto db = db::lock_database(view->database);
        EXPECT_TRUE(db);
        auto v = (*db)->query_text(
            "SELECT status || '|' || note || '|' || reservation_expires_at || '|' || customer_po_no || '|' || "
            "(SELECT group_concat(reserved_qty) FROM sales_order_items WHERE so_id = 1) FROM sales_orders WHERE id = 1");
        return v && *v ? **v : std::string("<none>");
    }
    // The operation behind a refused action, run as `role` on the order.
    Result<bool> run_refused(SoTableActionKind kind, UserRole role) {
        const Actor actor{role, "u-1", "Minh", "minh@cty.vn"};
        switch (kind) {
            case SoTableActionKind::EditHeader:
                ZTRY(b2b::update_sales_order_header(view->database, actor, {1, "PO-2", 0, "Sửa"}));
                return true;
            case SoTableActionKind::ExtendReservation:
                ZTRY(b2b::extend_sales_order_reservation(view->database, actor, 1));
                return true;
            case SoTableActionKind::CancelOrder:
                ZTRY(b2b::cancel_sales_order(view->database, actor, 1, "Khách đổi ý"));
                return true;
            default: return false;
        }
    }
};

TEST_F(SoOnlineActions, EveryActionOnACloudOrderReachesTheCloudOrIsRefusedBeforeTyping) {
    const UserRole roles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                              UserRole::Accountant};
    int refused_seen = 0;
    for (const UserRole role : roles) {
        const std::string who(user_role_code(role));
        ASSERT_NO_FATAL_FAILURE(seed_order());
        SalesOrder o;
        o.id = 1;
        o.so_code = "SO-1";
        o.cloud_id = 41;
        o.quote_id = 3;
        o.customer_id = 9;
        o.status = "confirmed";
        o.tot_ord = 2;
        o.tot_res = 2;
        const SoActionCell cell = so_action_cell(role, o, std::nullopt, false);
        std::vector<SoButton> offered{cell.main};
        for (const auto& entry : cell.menu) offered.push_back({"", entry.label, false, false, entry.kind, entry.shell});
        for (const SoButton& b : offered) {
            const std::string name = who + " / \"" + b.label + "\"";
            const auto fate = online_fate(b.kind, b.shell, role);
            ASSERT_TRUE(fate) << name << ": an action this guard cannot classify";
            SCOPED_TRACE(name + ": " + fate_word(*fate));
            if (*fate != OnlineFate::RefusedFirst) continue;
            ++refused_seen;
            // Refused by the operation itself, nothing written.
            ASSERT_NO_FATAL_FAILURE(seed_order());
            const std::string before = order_state();
            auto r = run_refused(b.kind, role);
            ASSERT_TRUE(!r || *r) << "no operation known for the action";
            EXPECT_FALSE(r) << "done on this installation only";
            EXPECT_EQ(order_state(), before) << "nothing is written";
        }
    }
    EXPECT_GT(refused_seen, 0);
}

// A Sales user's "Hủy đơn (SO)" of an order the cloud holds opens no reason
// box: the user is told at once, as for the order's header.
TEST_F(SoOnlineActions, ASellersCancelOfACloudOrderIsRefusedBeforeTheReasonIsTyped) {
    struct Case {
        const char* name;
        UserRole role;
        std::optional<std::int64_t> cloud_id;
        bool opens;
    };
    const Case cases[] = {
        {"Sales, an order on the cloud", UserRole::Sales, 41, false},
        {"Sales, an order not yet sent", UserRole::Sales, std::nullopt, true},
        {"Manager, an order on the cloud", UserRole::Manager, 41, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seed_order());
        set_quotes_view_role(*view, c.role);
        settle();
        const std::size_t toasts_before = toast_texts(view.get()).size();
        open_cancel_so_dialog(*view, 1, "SO-1", c.cloud_id);
        settle();
        QWidget* d = find_dialog(kCancelSoDialogId);
        EXPECT_EQ(d != nullptr, c.opens);
        const auto toasts = toast_texts(view.get());
        if (c.opens) {
            if (auto* dialog = qobject_cast<QDialog*>(d)) {
                dialog->reject();
                settle();
            }
        } else {
            ASSERT_EQ(toasts.size(), toasts_before + 1);
            EXPECT_EQ(toasts.back(), b2b::kSalesOrderCancelStaysLocalMessage);
        }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
