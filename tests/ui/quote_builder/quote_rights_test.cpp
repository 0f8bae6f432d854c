#include "ui/quote_builder/quote_rights.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quote_view_support.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

constexpr QuoteStatus kAllStatuses[] = {
    QuoteStatus::Draft,    QuoteStatus::PendingApproval, QuoteStatus::Sent,    QuoteStatus::Negotiating,
    QuoteStatus::Approved, QuoteStatus::Rejected,        QuoteStatus::Expired, QuoteStatus::Superseded,
};

// The statuses a role may pick, as codes joined by blanks.
std::string settable_statuses(UserRole role) {
    std::string out;
    for (QuoteStatus s : kAllStatuses)
        if (role_may_set_quote_status(role, s)) out += (out.empty() ? "" : " ") + std::string(quote_status_code(s));
    return out;
}

TEST(QuoteRights, RightsMatrixOfRoleOwnerAndSavedStatus) {
    const auto A = UserRole::Admin, M = UserRole::Manager, S = UserRole::Sales, P = UserRole::Purchasing,
               K = UserRole::Accountant;
    const std::string editor = "draft sent negotiating rejected";
    const std::string approver = "draft sent negotiating approved rejected";
    using St = std::optional<QuoteStatus>;
    struct Case {
        UserRole role;
        const char* owner;  // created_by_id; the user is always "u-1"
        std::int64_t id;
        St saved;
        bool can_edit;
        std::string settable;
    };
    const Case cases[] = {
        // An unsaved quotation is never locked by its status.
        {S, "u-1", 0, QuoteStatus::Sent, true, editor},
        {S, "", 0, std::nullopt, true, editor},
        {S, " U-1 ", 5, QuoteStatus::Draft, true, editor},
        {S, "u-2", 5, QuoteStatus::Draft, false, editor},
        {S, "u-2", 0, std::nullopt, false, editor},
        {S, "", 5, QuoteStatus::Draft, true, editor},
        {S, "u-1", 5, QuoteStatus::PendingApproval, false, editor},
        {S, "u-1", 5, QuoteStatus::Negotiating, true, editor},
        {S, "u-1", 5, QuoteStatus::Rejected, true, editor},
        {S, "u-1", 5, QuoteStatus::Expired, true, editor},
        {S, "u-1", 5, QuoteStatus::Sent, false, editor},
        {S, "u-1", 5, QuoteStatus::Approved, false, editor},
        {S, "u-1", 5, QuoteStatus::Superseded, false, editor},
        {M, "u-2", 5, QuoteStatus::Draft, true, approver},
        {M, "u-2", 5, QuoteStatus::PendingApproval, true, approver},
        {M, "u-2", 5, QuoteStatus::Sent, false, approver},
        {M, "u-2", 5, QuoteStatus::Superseded, false, approver},
        {A, "u-2", 5, QuoteStatus::PendingApproval, true, approver},
        {A, "u-2", 5, QuoteStatus::Approved, false, approver},
        {A, "u-2", 0, QuoteStatus::Approved, true, approver},
        {P, "u-1", 0, std::nullopt, false, ""},
        {P, "u-1", 5, QuoteStatus::Draft, false, ""},
        {K, "", 5, QuoteStatus::Draft, false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = fmt::format("{} owner '{}' id {} saved {}", user_role_code(c.role), c.owner, c.id,
                                             c.saved ? quote_status_code(*c.saved) : "none");
        EXPECT_EQ(can_edit_open_quote(c.role, c.id, c.saved, c.owner, "u-1"), c.can_edit) << name;
        // The refusal text exists exactly when editing is refused.
        EXPECT_EQ(quote_edit_refusal(c.role, c.id, c.saved, c.owner, "u-1").has_value(), !c.can_edit) << name;
        EXPECT_EQ(settable_statuses(c.role), c.settable) << name;
    }
}

TEST(QuoteRights, StatusChangeRefusalsComeInOrder) {
    using Kind = StatusChangeGate::Kind;
    struct Case {
        const char* name;
        UserRole role;
        const char* owner;
        std::int64_t id;
        std::optional<QuoteStatus> saved;
        QuoteStatus target;
        const char* lost_reason;
        Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"no edit right before everything", UserRole::Accountant, "u-2", 5, QuoteStatus::Sent, QuoteStatus::Approved,
         "", Kind::Refused, "Vai trò Kế toán & Công nợ không có quyền chỉnh sửa hoặc lưu báo giá."},
        {"another sales user's before the lock", UserRole::Sales, "u-2", 5, QuoteStatus::Sent, QuoteStatus::Approved,
         "", Kind::Refused, kOtherSalesQuoteMessage},
        {"locked status before the target", UserRole::Sales, "u-1", 5, QuoteStatus::Approved, QuoteStatus::Approved,
         "", Kind::Refused, kLockedStatusMessage},
        {"pending lock for sales", UserRole::Sales, "u-1", 5, QuoteStatus::PendingApproval, QuoteStatus::Approved, "",
         Kind::Refused, kPendingApprovalLockMessage},
        {"sales may not approve", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Approved, "",
         Kind::Refused, kSalesCannotApproveMessage},
        {"manager approves", UserRole::Manager, "u-2", 5, QuoteStatus::PendingApproval, QuoteStatus::Approved, "",
         Kind::Proceed, ""},
        {"rejection without reason asks", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Rejected, "  ",
         Kind::AskLostReason, ""},
        {"rejection with reason saves", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Rejected,
         "Giá cao", Kind::Proceed, ""},
        {"unsaved sent may be saved", UserRole::Sales, "u-1", 0, QuoteStatus::Sent, QuoteStatus::Sent, "",
         Kind::Proceed, ""},
    };
    for (const Case& c : cases) {
        Quote q;
        q.id = c.id;
        q.created_by_id = c.owner;
        q.lost_reason = c.lost_reason;
        const StatusChangeGate gate = check_quote_status_change(c.role, q, c.saved, "u-1", c.target);
        EXPECT_EQ(gate.kind, c.kind) << c.name;
        EXPECT_EQ(gate.message, c.message) << c.name;
    }
}

TEST(QuoteRights, SaveFlagsByRoleAndTarget) {
    struct Case {
        UserRole role;
        QuoteStatus target;
        bool send, direct;
        QuoteSaveFlags flags;
    };
    const Case cases[] = {
        {UserRole::Sales, QuoteStatus::Sent, true, false, {true, true, true, false}},
        {UserRole::Sales, QuoteStatus::Negotiating, false, false, {true, true, false, false}},
        {UserRole::Sales, QuoteStatus::Draft, false, false, {false, true, false, false}},
        {UserRole::Sales, QuoteStatus::Rejected, false, false, {false, true, false, false}},
        {UserRole::Manager, QuoteStatus::Sent, true, true, {false, false, true, true}},
        {UserRole::Admin, QuoteStatus::Approved, false, false, {false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote_save_flags(c.role, c.target, c.send, c.direct), c.flags)
            << user_role_code(c.role) << " " << quote_status_code(c.target);
}

TEST(QuoteRights, NamesOfTheActingUser) {
    EXPECT_EQ(current_user_display_name("  Lan ", "lan@zarem.vn", UserRole::Sales), "Lan");
    EXPECT_EQ(current_user_display_name(" ", " lan@zarem.vn ", UserRole::Sales), "lan@zarem.vn");
    EXPECT_EQ(current_user_display_name("", "", UserRole::Manager), "Quản lý");

    cloud::CloudSession offline;
    offline.full_name = "Người Cloud";
    cloud::CloudSession online = offline;
    online.access_token = "tok";
    online.user_id = "u-9";
    online.storage_mode = StorageMode::Online;
    EXPECT_FALSE(cloud_signed_in_online(offline));
    EXPECT_TRUE(cloud_signed_in_online(online));
    EXPECT_EQ(actor_name_or_local(" Hà ", online), "Hà");
    EXPECT_EQ(actor_name_or_local("", online), "Người Cloud");
    EXPECT_EQ(actor_name_or_local("", offline), "local");

    Quote q;
    ensure_quote_sales_owner(q, " u-1 ", " Lan ");
    EXPECT_EQ(q.created_by_id, "u-1");
    EXPECT_EQ(q.created_by_name, "Lan");
    ensure_quote_sales_owner(q, "u-2", "Hà");
    EXPECT_EQ(q.created_by_id, "u-1");  // an owner once set stays
}

// ---------------------------------------------------------------------------
// change_quote_status on the view

class ChangeQuoteStatusTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        view->jobs.save = [this](const db::SharedDatabase&, SaveQuoteInput in) -> Result<SaveQuoteResult> {
            std::lock_guard lock(mutex);
            started.push_back(in);
            return fail("không lưu trong phép thử");
        };
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "u-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    std::size_t saves() {
        std::lock_guard lock(mutex);
        return started.size();
    }
    std::mutex mutex;
    std::vector<SaveQuoteInput> started;
};

TEST_F(ChangeQuoteStatusTest, RefusalsAreWarningsAndStartNothing) {
    view->quote.id = 5;
    view->quote.created_by_id = "u-2";
    view->saved_status = QuoteStatus::Draft;
    change_quote_status(*view, QuoteStatus::Sent, true, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kOtherSalesQuoteMessage}));
    EXPECT_EQ(saves(), 0u);
}

TEST_F(ChangeQuoteStatusTest, ARejectionWithoutReasonOpensTheReasonDialog) {
    int opened = 0;
    view->dialogs.open_reject_reason = [&](QuotesView&) { ++opened; };
    change_quote_status(*view, QuoteStatus::Rejected, false, false);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(saves(), 0u);
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(ChangeQuoteStatusTest, ABadTypedValueOnTheVisiblePageStopsAtItsLine) {
    open_lines(3);
    qty_input(1)->setText("0");
    price_input(2)->setText("abc");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Dòng #2 có số lượng không hợp lệ"}));
    EXPECT_TRUE(view->marks.invalid_qty_lines.contains(1));
    EXPECT_EQ(qty_input(1)->text().toStdString(), "0");  // the typed text stays in its row
    EXPECT_EQ(saves(), 0u);

    qty_input(1)->setText("4");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()).back(), "Dòng #3 có đơn giá không hợp lệ");
    EXPECT_FALSE(view->marks.invalid_qty_lines.contains(1));
    EXPECT_DOUBLE_EQ(view->lines[1].quantity, 4.0);
    EXPECT_EQ(view->lines[1].line_total, 8000);
    EXPECT_EQ(saves(), 0u);
}

TEST_F(ChangeQuoteStatusTest, AMarkedLineOnAnotherPageMovesThePagerThere) {
    open_lines(60);
    ASSERT_EQ(view->line_pager.page, 0u);
    view->marks.mark_price(55, "12,,3");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(view->line_pager.page, 1u);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Dòng #56 có đơn giá không hợp lệ"}));
    EXPECT_EQ(saves(), 0u);
    // The rows of that page show the rejected text.
    EXPECT_EQ(price_input(55)->text().toStdString(), "12,,3");
}

TEST_F(ChangeQuoteStatusTest, ABlankCodeIsRefusedAfterTheInputsAreRead) {
    open_lines(1);
    view->code_input->setText("   ");
    request_quote_status_change(*view, QuoteStatus::Draft, false);
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kMissingQuoteCodeMessage}));
    EXPECT_EQ(saves(), 0u);
}

TEST_F(ChangeQuoteStatusTest, TheSaveGetsTheTargetTheFlagsAndTheOwner) {
    open_lines(2);
    view->quote.created_by_id.clear();
    view->quote.created_by_name.clear();
    view->code_input->setText(" BG-TỰ-GÕ ");
    request_quote_status_change(*view, QuoteStatus::Sent, true);
    ASSERT_TRUE(wait_until([&] { return saves() == 1u && !view->busy; }));
    settle();
    const SaveQuoteInput& in = started[0];
    EXPECT_EQ(in.target, QuoteStatus::Sent);
    EXPECT_EQ(in.header.status, QuoteStatus::Sent);
    EXPECT_EQ(in.header.quote_code, "BG-TỰ-GÕ");
    EXPECT_EQ(in.header.created_by_id, "u-1");
    EXPECT_EQ(in.header.created_by_name, "Lan");
    EXPECT_TRUE(in.pricing_check);
    EXPECT_TRUE(in.cloud_submit);
    EXPECT_TRUE(in.redact);
    EXPECT_EQ(in.lines.size(), 2u);
    // The failure is told, the quotation stays as edited.
    EXPECT_EQ(toast_texts(view.get()).back(), "Lỗi lưu báo giá: không lưu trong phép thử");
    EXPECT_FALSE(view->saving);
}

TEST_F(ChangeQuoteStatusTest, AManagerSendingBelowTheFloorSignsTheApproval) {
    set_quotes_view_role(*view, UserRole::Manager);
    set_quotes_view_current_user(*view, "boss", "  ", "boss@zarem.vn", "");
    settle();
    open_lines(1);
    view->lines[0].floor_price = 5000;  // the line sells at 1000
    view->quote.created_by_id = "boss";
    request_quote_status_change(*view, QuoteStatus::Sent, true);
    ASSERT_TRUE(wait_until([&] { return saves() == 1u; }));
    settle();
    EXPECT_EQ(started[0].header.approved_by, "boss@zarem.vn");
    EXPECT_EQ(started[0].header.approved_at, "2025-03-07T03:00:00Z");
    EXPECT_FALSE(started[0].pricing_check);
}

TEST_F(ChangeQuoteStatusTest, TheStatusPickerStoresOnlyWhatTheRoleMaySet) {
    pick_quote_status(*view, QuoteStatus::Approved);
    EXPECT_EQ(view->quote.status, QuoteStatus::Draft);
    EXPECT_FALSE(view->dirty);
    pick_quote_status(*view, QuoteStatus::Negotiating);
    EXPECT_EQ(view->quote.status, QuoteStatus::Negotiating);
    EXPECT_TRUE(view->dirty);
    EXPECT_EQ(saves(), 0u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
