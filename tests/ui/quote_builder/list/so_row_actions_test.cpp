/*
 * Feeds a hand-built list row through so_table_action_for and handle_sales_order_row_action and
 * checks where each action ends up. Shell requests leave as shell_event signals, the detail goes
 * through a loader and then a view hook, and a cancel goes to an opener set by a free function.
 * Replacing the loader, the hook and the opener lets one test watch all three routes without a
 * real dialog.
 */
#include "ui/quote_builder/list/so_row_actions.h"

#include "../quote_view_support.h"

namespace zarem::ui::quote_builder {
namespace {

class SoRowActions : public testing::QuoteViewTest {};

TEST_F(SoRowActions, NavigationDetailAndDialogHook) {
    b2b::SalesOrderListRow row;
    row.order.id = 12;
    row.order.so_code = "SO-12";
    row.order.quote_id = 4;
    row.order.customer_id = 9;

    std::vector<ShellRequest> shell;
    QObject::connect(view.get(), &QuotesView::shell_event, [&](const ShellRequest& r) { shell.push_back(r); });
    // Both actions come from the same row, but the id differs by kind: the delivery note carries
    // the order's 12, the receivables request the customer's 9.
    handle_sales_order_row_action(*view, so_table_action_for(row, SoTableActionKind::ShellRequest,
                                                             SoShellRequestKind::CreateDeliveryNote));
    handle_sales_order_row_action(*view, so_table_action_for(row, SoTableActionKind::ShellRequest,
                                                             SoShellRequestKind::CustomerReceivables));
    ASSERT_EQ(shell.size(), 2u);
    EXPECT_EQ(shell[0].kind, ShellRequest::Kind::CreateDeliveryNoteForOrder);
    EXPECT_EQ(shell[0].id, 12);
    EXPECT_EQ(shell[0].code, "SO-12");
    EXPECT_EQ(shell[1].kind, ShellRequest::Kind::OpenCustomerReceivables);
    EXPECT_EQ(shell[1].id, 9);
    EXPECT_TRUE(shell[1].flag_second) << "the customer's own receivables desk, not the finance list";

    std::vector<std::string> opened;
    view->hooks.open_so_detail_dialog = [&](QuotesView&, const b2b::SalesOrderBundle& b) {
        opened.push_back(b.order.so_code);
        EXPECT_EQ(b.items.size(), 1u) << "the detail opens on the whole order, read for it";
    };
    // The row holds no lines: the detail waits for the order to be read.
    view->loaders.sales_order_detail = [](const db::SharedDatabase&, std::int64_t id, UserRole, const std::string&) {
        b2b::SalesOrderBundle b;
        b.order.id = id;
        b.order.so_code = "SO-" + std::to_string(id);
        b.items.resize(1);
        return Result<std::optional<b2b::SalesOrderBundle>>(std::move(b));
    };
    handle_sales_order_row_action(*view, so_table_action_for(row, SoTableActionKind::OpenDetail,
                                                             SoShellRequestKind::None));
    // The order is handed over later, so the hook need not have run when the handler returns.
    ASSERT_TRUE(testing::wait_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"SO-12"});

    std::vector<SoTableActionKind> dialogs;
    set_sales_order_dialog_opener([&](QuotesView&, const SoTableAction& a) { dialogs.push_back(a.kind); });
    handle_sales_order_row_action(*view, so_table_action_for(row, SoTableActionKind::CancelOrder,
                                                             SoShellRequestKind::None));
    // With an empty opener the second cancel has nowhere to go and must pass quietly, so dialogs
    // still holds one entry. Emptying it also drops the lambda that refers to this test's locals.
    set_sales_order_dialog_opener({});
    handle_sales_order_row_action(*view, so_table_action_for(row, SoTableActionKind::CancelOrder,
                                                             SoShellRequestKind::None));
    EXPECT_EQ(dialogs, std::vector<SoTableActionKind>{SoTableActionKind::CancelOrder});
}

}  // namespace
}  // namespace zarem::ui::quote_builder
