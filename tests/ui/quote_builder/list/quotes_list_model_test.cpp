#include "ui/quote_builder/list/quotes_list_model.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

Quote sample(QuoteStatus status) {
    Quote q;
    q.id = 5;
    q.quote_code = "BG-7";
    q.version = 2;
    q.customer_name = "ACME";
    q.status = status;
    q.issue_date = "2026-01-05";
    q.total_amount = 1'234'567;
    q.created_by_id = "u1";
    q.created_by_name = " Lan ";
    return q;
}

bool has_entry(const QuoteActionCell& cell, std::string_view label) {
    for (const auto& e : cell.menu)
        if (e.label == label) return true;
    return false;
}

TEST(QuotesListModel, ActionCellByRoleAndStatus) {
    struct Case {
        const char* name;
        UserRole role;
        QuoteStatus status;
        bool more, approve, del;
        const char* open;
    };
    using R = UserRole;
    using S = QuoteStatus;
    const Case cases[] = {
        {"purchasing", R::Purchasing, S::Draft, false, false, false, "Xem"},
        {"accountant", R::Accountant, S::PendingApproval, false, false, false, "Xem"},
        {"sales own draft", R::Sales, S::Draft, true, false, false, "Mở/Sửa"},
        {"sales pending", R::Sales, S::PendingApproval, true, false, false, "Xem"},
        {"manager pending", R::Manager, S::PendingApproval, true, true, true, "Mở"},
        {"manager draft", R::Manager, S::Draft, true, false, true, "Mở/Sửa"},
        {"manager sent", R::Manager, S::Sent, true, false, true, "Xem"},
    };
    for (const auto& c : cases) {
        auto cell = quote_action_cell(c.role, "u1", sample(c.status), false);
        EXPECT_EQ(!cell.menu.empty(), c.more) << c.name;
        EXPECT_EQ(cell.approve_button, c.approve) << c.name;
        EXPECT_EQ(has_entry(cell, "Xóa báo giá"), c.del) << c.name;
        EXPECT_EQ(cell.open_label, c.open) << c.name;
    }
    auto busy = quote_action_cell(UserRole::Admin, "u1", sample(QuoteStatus::PendingApproval), true);
    EXPECT_TRUE(busy.approve_button);
    EXPECT_FALSE(busy.approve_enabled);
    auto sales_other = quote_action_cell(UserRole::Sales, "u2", sample(QuoteStatus::Draft), false);
    EXPECT_EQ(sales_other.open_label, "Xem");
    auto mgr = quote_action_cell(UserRole::Manager, "u1", sample(QuoteStatus::Draft), false);
    ASSERT_EQ(mgr.menu.size(), 4u);
    EXPECT_TRUE(mgr.menu[2].label.empty()) << "separator before delete";
    EXPECT_EQ(mgr.menu[3].action->label, "BG-7.2");
}

TEST(QuotesListModel, CellTextsAndModel) {
    Quote q = sample(QuoteStatus::Sent);
    EXPECT_EQ(quote_list_cell_text(q, 0), "BG-7");
    EXPECT_EQ(quote_list_cell_text(q, 1), ".2");
    EXPECT_EQ(quote_list_cell_text(q, 3), "Lan");
    EXPECT_EQ(quote_list_cell_text(q, 4), "05/01/2026");
    EXPECT_EQ(quote_list_cell_text(q, 5), "Đã gửi");
    EXPECT_EQ(quote_list_cell_text(q, 6), "1.234.567");
    EXPECT_EQ(quote_list_cell_text(q, 9), "");
    EXPECT_EQ(shorten_lost_reason("ngắn"), "ngắn");
    EXPECT_EQ(shorten_lost_reason("Giá cao hơn đối thủ cạnh tranh 10%"), "Giá cao hơn đối …");

    QuotesListModel model;
    model.set_rows({q});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QString::fromUtf8("1.234.567 đ"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Khách hàng"));
    EXPECT_FALSE(model.data(model.index(3, 0)).isValid());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
