/*
 * Checks what a quotation row shows and offers, first through the free functions and then through
 * QuotesListModel, which hands the same answers out by role. quote_action_cell derives the open
 * label, the approve button and the menu from role, user and status; quote_list_cell_badges
 * derives the badges from the quote and today. The tests start from one sample quote and change
 * only the fields a case is about. Display text stays plain even where a cell is drawn as badges.
 */
#include "ui/quote_builder/list/quotes_list_model.h"

#include <QFont>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/quote_builder/list/quote_list.h"

namespace zarem::ui::quote_builder {
namespace {

// Owned by u1, which is what makes the draft editable for Sales user u1 and view-only for u2. The
// blanks around the creator's name are there to be trimmed by the cell text.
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
        // more means the menu has entries, approve the one-click button, and del an entry for
        // deleting in that menu.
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
    // A busy view keeps the approve button in the cell and only disables it; Admin gets the button
    // just as Manager does.
    EXPECT_TRUE(busy.approve_button);
    EXPECT_FALSE(busy.approve_enabled);
    auto sales_other = quote_action_cell(UserRole::Sales, "u2", sample(QuoteStatus::Draft), false);
    EXPECT_EQ(sales_other.open_label, "Xem");
    auto mgr = quote_action_cell(UserRole::Manager, "u1", sample(QuoteStatus::Draft), false);
    // Two entries, the separator, then delete. The action's label carries the version too: BG-7
    // with version 2 gives BG-7.2.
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
    // The long reason keeps its first 16 characters, the trailing blank included, and gets an
    // ellipsis; a short one comes back unchanged.
    EXPECT_EQ(shorten_lost_reason("Giá cao hơn đối thủ cạnh tranh 10%"), "Giá cao hơn đối …");

    QuotesListModel model;
    model.set_rows({q});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QString::fromUtf8("1.234.567 đ"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Khách hàng"));
    // Only row 0 exists, so asking for row 3 must give an invalid value rather than read past the
    // rows.
    EXPECT_FALSE(model.data(model.index(3, 0)).isValid());
}

// The drawn cells against the list's own cases: shown status, overdue and
// lost-reason badges, weights, muted columns and tooltips.
TEST(QuotesListModel, DrawnCellsBadgesAndTones) {
    const std::string today = "2026-03-10";
    struct Case {
        const char* name;
        QuoteStatus status;
        const char* valid_until;
        const char* response_deadline;
        const char* lost_reason;
        std::vector<CellBadge> customer;
        std::vector<CellBadge> status_cell;
    };
    const auto sent = quote_status_badge_tone(QuoteStatus::Sent);
    const auto expired = quote_status_badge_tone(QuoteStatus::Expired);
    const auto approved = quote_status_badge_tone(QuoteStatus::Approved);
    const auto rejected = quote_status_badge_tone(QuoteStatus::Rejected);
    // Against 2026-03-10, a sent quote valid until 03-01 shows as expired but an approved one
    // keeps its label, and a deadline of 03-09 adds a second badge. The lost reason is drawn only
    // on rejected quotes and only if something is left after trimming.
    const std::vector<Case> cases = {
        {"sent and valid", QuoteStatus::Sent, "2026-03-20", "", "", {}, {{"Đã gửi", sent}}},
        {"sent past its validity", QuoteStatus::Sent, "2026-03-01", "", "", {}, {{"Hết hiệu lực", expired}}},
        {"approved past its validity", QuoteStatus::Approved, "2026-03-01", "", "", {}, {{"Đã duyệt", approved}}},
        {"sent, response overdue", QuoteStatus::Sent, "2026-03-20", "2026-03-09", "", {},
         {{"Đã gửi", sent}, {"Quá hạn PH", BadgeTone::Danger}}},
        {"rejected with a long reason", QuoteStatus::Rejected, "", "", "  Giá cao hơn đối thủ cạnh tranh 12%  ",
         {{"Giá cao hơn đối …", BadgeTone::Danger}}, {{"Từ chối", rejected}}},
        {"rejected with a short reason", QuoteStatus::Rejected, "", "", "Hết ngân sách",
         {{"Hết ngân sách", BadgeTone::Danger}}, {{"Từ chối", rejected}}},
        {"rejected without a reason", QuoteStatus::Rejected, "", "", "   ", {}, {{"Từ chối", rejected}}},
        {"a reason kept on a sent quotation", QuoteStatus::Sent, "", "", "cũ", {}, {{"Đã gửi", sent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quote q = sample(c.status);
        q.valid_until = c.valid_until;
        q.response_deadline = c.response_deadline;
        q.lost_reason = c.lost_reason;
        EXPECT_EQ(quote_list_cell_badges(q, 2, today), c.customer);
        auto status_badges = quote_list_cell_badges(q, 5, today);
        ASSERT_EQ(status_badges.size(), c.status_cell.size());
        for (std::size_t i = 0; i < status_badges.size(); ++i) {
            EXPECT_EQ(status_badges[i].tone, c.status_cell[i].tone) << i;
            // The first badge's text is compared after the loop with the label of the shown
            // status, so the table's text is used only from the second badge on.
            if (i > 0) { EXPECT_EQ(status_badges[i].text, c.status_cell[i].text); }
        }
        EXPECT_EQ(status_badges[0].text, quote_status_label(quote_shown_status(q, today)));

        QuotesListModel model;
        model.set_today(today);
        model.set_rows({q});
        EXPECT_EQ(cell_badges_of(model.data(model.index(0, 5), kCellBadgesRole)), status_badges);
        // The badges carry the status, so the drawn text is empty while the display role still
        // returns the word.
        EXPECT_TRUE(model.data(model.index(0, 5), kCellDrawnTextRole).toString().isEmpty());
        // The badge may be shortened, so the tooltip holds the whole reason, trimmed. No badge
        // means no tooltip.
        if (!c.customer.empty())
            EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(),
                      QString::fromUtf8(c.lost_reason).trimmed());
        else
            EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
        // Wrapped in string_view because comparing two char pointers would compare addresses, not
        // text.
        if (std::string_view(c.response_deadline) == "2026-03-09") {
            EXPECT_EQ(model.data(model.index(0, 5), Qt::ToolTipRole).toString().toStdString(),
                      "Hạn phản hồi khách: 09/03/2026");
        }
    }

    QuotesListModel model;
    model.set_today(today);
    model.set_rows({sample(QuoteStatus::Draft)});
    // Code and total are semi-bold, version and issue date have their own text colour, and the
    // remaining columns checked here set no font.
    for (int col : {0, 6}) EXPECT_EQ(model.data(model.index(0, col), Qt::FontRole).value<QFont>().weight(), QFont::DemiBold) << col;
    for (int col : {1, 4}) EXPECT_TRUE(model.data(model.index(0, col), Qt::ForegroundRole).isValid()) << col;
    for (int col : {2, 3, 5}) EXPECT_FALSE(model.data(model.index(0, col), Qt::FontRole).isValid()) << col;
    // Plain text stays what copying and searching see.
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), QString::fromUtf8("Nháp"));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
