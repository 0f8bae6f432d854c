// The builder's glue around the quotation operations, driven through a real
// view on a real database file: inputs locked while a save runs, results
// installed and told, stale results dropped, and the toasts' texts.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <latch>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "db/quotes.h"
#include "models/money.h"
#include "quote_task_support.h"
#include "quote_view_support.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteSeed;
using testing::quote_cloud_calls_of;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Works through save_outcome_notice as a table: the kind picks the sentence, the send flag picks
// between the "sent" and "saved" wording, and a cloud message is added at the end in brackets. The
// warning flag follows the kind alone. A cloud message does not raise it here, unlike in
// approval_outcome_notice.
TEST(SaveQuoteTask, OutcomeNoticeTable) {
    using K = ApprovalIssues::Kind;
    struct Case {
        K kind;
        // Whether the user asked to send the quotation. It makes no difference for Waiting, whose
        // two rows without a cloud message expect the same text.
        bool send;
        // Empty when the cloud has nothing to report; otherwise the message quoted after "Cloud
        // RPC:".
        std::optional<std::string> cloud;
        bool warning;
        std::string text;
    };
    // Passed with send off expects the plain "saved" text: the auto-pass wording belongs to a
    // send. So {Passed, true} mentions the floor check and the move to sent, while {Passed, false}
    // reads exactly like {NotRun, false}.
    const Case cases[] = {
        {K::NotRun, true, {}, false, "Đã lưu và chuyển BG-7.2 sang Đã gửi."},
        {K::NotRun, false, {}, false, "Đã lưu báo giá BG-7.2."},
        {K::Passed, true, {}, false, "Đạt chuẩn giá sàn (Auto-pass) — đã chuyển BG-7.2 sang Đã gửi."},
        {K::Passed, false, {}, false, "Đã lưu báo giá BG-7.2."},
        {K::Waiting, true, {}, true,
         "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu)."},
        {K::Waiting, false, {}, true,
         "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu)."},
        {K::NotRun, true, "Mất kết nối", false, "Đã lưu và chuyển BG-7.2 sang Đã gửi. (Cloud RPC: Mất kết nối)"},
        {K::Passed, true, "Hết hạn phiên", false,
         "Đạt chuẩn giá sàn (Auto-pass) — đã chuyển BG-7.2 sang Đã gửi. (Cloud RPC: Hết hạn phiên)"},
        {K::Waiting, true, "x", true,
         "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu). (Cloud RPC: x)"},
    };
    for (const Case& c : cases) {
        // No reasons are filled in, so the Waiting rows also pin the fallback: a wait without a
        // stated reason is worded as a floor or discount breach.
        ApprovalIssues issues;
        issues.kind = c.kind;
        const BuilderNotice notice = save_outcome_notice(issues, c.send, "BG-7.2", c.cloud);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.warning, c.warning) << c.text;
    }
}

// The reasons inside a waiting result decide the wording. The missing-costs text is expected when
// the masked-cost message stands alone; as soon as a real breach is listed next to it, the breach
// is what the user is told.
TEST(SaveQuoteTask, AWaitingQuotationNamesWhyItWaits) {
    struct Case {
        const char* name;
        std::vector<std::string> reasons;
        std::string text;
    };
    // Stands for an ordinary breach, told apart from the masked-cost case by not being
    // kMaskedQuoteCostViolationMessage.
    const std::string floor = "Dòng #1: \"Van\" có đơn giá dưới giá sàn 1.200.000 đ";
    const Case cases[] = {
        // A Sales account holds no costs: its prices may all be above the
        // floor and the quotation still waits for a Manager.
        {"Sales without costs", {kMaskedQuoteCostViolationMessage},
         "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (tài khoản Kinh doanh không nắm giá vốn nên chưa tự kiểm được "
         "biên lợi nhuận — cần Quản lý duyệt giá bán)."},
        {"a floor breach", {floor}, "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu)."},
        {"a floor breach and unknown costs", {floor, kMaskedQuoteCostViolationMessage},
         "Đã lưu BG-7.2 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu)."},
    };
    for (const Case& c : cases) {
        const BuilderNotice notice =
            save_outcome_notice(ApprovalIssues::waiting(c.reasons), true, "BG-7.2", std::nullopt);
        EXPECT_EQ(notice.text, c.text) << c.name;
        EXPECT_TRUE(notice.warning) << c.name;
    }
}

// An approval that went through can still leave two things undone, the cloud call and the reload
// of the quotation. Either one keeps the success sentence, adds its own bracketed note and turns
// the notice into a warning.
TEST(ApproveTask, OutcomeNotices) {
    struct Case {
        // cloud is the failure text of the cloud call, reload that of reading the quotation back;
        // both empty means a clean success.
        std::optional<std::string> cloud, reload;
        bool warning;
        std::string text;
    };
    const Case cases[] = {
        {{}, {}, false, "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi)."},
        {"Mất mạng", {}, true,
         "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi). (Chưa đồng bộ Cloud RPC: Mất mạng)"},
        {{}, "ổ đĩa", true,
         "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi). (Không tải lại được báo giá: ổ đĩa)"},
    };
    for (const Case& c : cases) {
        const BuilderNotice n = approval_outcome_notice("BG-1.2", c.cloud, c.reload);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.warning, c.warning) << c.text;
    }
}

TEST(QuoteVersions, ComparisonRowTexts) {
    using K = VersionDiffKind;
    // Arguments come in left/right pairs: quantities, unit prices, line totals. An empty optional
    // means the line does not exist on that side. SKU and VAT stay unset, which is why the loop
    // below expects empty sku_line and vat_note.
    auto row = [](K kind, std::optional<double> lq, std::optional<double> rq, std::optional<std::int64_t> lp,
                  std::optional<std::int64_t> rp, std::int64_t lt, std::int64_t rt) {
        VersionDiffRow r;
        r.kind = kind;
        r.left_qty = lq;
        r.right_qty = rq;
        r.left_unit_price = lp;
        r.right_unit_price = rp;
        r.left_line_total = lt;
        r.right_line_total = rt;
        r.item_name = "Máy bơm";
        r.unit = "Bộ";
        return r;
    };
    struct Case {
        const char* name;
        VersionDiffRow row;
        std::string badge, quantity, price, change;
        // Direction of the change in line total: 1 for up, -1 for down, 0 for none.
        int sign;
    };
    // The change is right total minus left total: 4200 - 2000 gives "+2.200" with sign 1, and 0 -
    // 2000 gives "-2.000" with sign -1. Numbers use Vietnamese separators, so 3.5 reads "3,5".
    // Quantities 2 and 2.0000001 count as equal and show once, without an arrow; a value missing
    // on both sides shows as a dash.
    const Case cases[] = {
        {"equal quantities", row(K::Unchanged, 2, 2.0000001, 1500000, 1500000, 3000000, 3000000), "= Giữ", "2",
         "1.500.000", "0", 0},
        {"changed", row(K::Changed, 2, 3.5, 1000, 1200, 2000, 4200), "~ Sửa", "2 → 3,5", "1.000 → 1.200",
         "+2.200", 1},
        {"removed", row(K::Removed, 4, std::nullopt, 500, std::nullopt, 2000, 0), "- Bỏ", "-4", "500", "-2.000",
         -1},
        {"added", row(K::Added, std::nullopt, 1, std::nullopt, 800, 0, 800), "+ Mới", "+1", "800", "+800", 1},
        {"empty", row(K::Changed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0), "~ Sửa", "—", "—",
         "0", 0},
    };
    for (const Case& c : cases) {
        const VersionCompareRowTexts t = version_compare_row_texts(c.row);
        EXPECT_EQ(t.badge, c.badge) << c.name;
        EXPECT_EQ(t.quantity, c.quantity) << c.name;
        EXPECT_EQ(t.unit_price, c.price) << c.name;
        EXPECT_EQ(t.change, c.change) << c.name;
        EXPECT_EQ(t.change_sign, c.sign) << c.name;
        // The unit "Bộ" is set on these rows, yet the line stays empty: the unit is shown as an
        // addition to a SKU, not by itself.
        EXPECT_EQ(t.sku_line, "") << c.name;
        EXPECT_EQ(t.vat_note, "") << c.name;
    }
    // Quantity, price and total are the same on both sides, so the VAT note must come from the two
    // rates and not from a difference in money.
    VersionDiffRow vat = row(K::Changed, 1, 1, 10, 10, 10, 10);
    // The surrounding blanks must be trimmed before the SKU is put into the text.
    vat.sku = " MB-01 ";
    vat.left_vat = 8;
    vat.right_vat = 10;
    const auto t = version_compare_row_texts(vat);
    EXPECT_EQ(t.sku_line, "SKU: MB-01 (Bộ)");
    EXPECT_EQ(t.vat_note, "VAT: 8% → 10%");
    EXPECT_EQ(version_diff_kind_tone(K::Removed), BadgeTone::Danger);
    // With the flag true, unchanged rows are left out: of one Unchanged and one Changed row, one
    // remains. With false both stay.
    EXPECT_EQ(version_compare_rows({row(K::Unchanged, 1, 1, 1, 1, 1, 1), vat}, true).size(), 1u);
    EXPECT_EQ(version_compare_rows({row(K::Unchanged, 1, 1, 1, 1, 1, 1), vat}, false).size(), 2u);
}

// ---------------------------------------------------------------------------
// The view's part

class SaveQuoteViewTest : public testing::QuoteViewTest {
protected:
    // The base SetUp has to run first, since the seed is built on its database and the role and
    // user are set on its view. The tests then act as a Sales user.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(quote_cloud_calls_of(fake));
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "sales-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        // set_quote_cloud_calls takes no view, so what it installs is shared beyond this fixture.
        // Clearing it keeps this test's fake from being used by a later one.
        set_quote_cloud_calls({});
    }
    // Opens a stored quotation in the builder as a load would.
    void open_stored(const Quote& q) {
        // Reading the quotation back from the database gives the builder the stored updated_at,
        // which a later save needs to match.
        QuoteBundle bundle = seed.load(q.id);
        load_quote_into_builder(*view, bundle, default_company_settings(), {});
        settle();
    }

    QuoteSeed seed;  // on the view's database, from SetUp
    testing::FakeCloud fake;
};

// Holds a save open on a latch to look at the view in the middle of it, then lets it finish and
// checks that the locks are gone and the builder holds what was stored.
TEST_F(SaveQuoteViewTest, InputsAreReadOnlyWhileASaveRunsAndTheStoredQuotationComesBack) {
    Quote q = seed.store_quote("BG-V", 1, {QuoteSeed::line_of({}, "Dịch vụ", 2, 100)});
    open_stored(q);
    // Shared ownership, because the job's function keeps its own reference to the latch and may
    // outlive this scope.
    auto release = std::make_shared<std::latch>(1);
    // Copied before the replacement below, so that the wrapper can call the real save and not
    // itself.
    auto real = view->jobs.save;
    view->jobs.save = [release, real](const db::SharedDatabase& shared, const Actor& actor,
                                      const SaveQuoteInput& in) {
        // Blocks the thread running the job, not the test's. That is what lets the checks below
        // run while the save is still under way.
        release->wait();
        return real(shared, actor, in);
    };
    view->builder().notes_input()->setPlainText("Giao trong tuần");
    ASSERT_TRUE(view->builder().dirty());
    // The selected status is still Draft, so this is a plain save of the edited notes.
    apply_selected_quote_status(*view);
    // True as soon as the request returns, without running the event loop: the locks must be in
    // place before the user can type again.
    ASSERT_TRUE(view->builder().saving());
    EXPECT_TRUE(view->builder().code_input()->isReadOnly());
    EXPECT_TRUE(view->builder().notes_input()->isReadOnly());
    EXPECT_TRUE(qty_input(0)->isReadOnly());
    EXPECT_FALSE(can_edit_builder_quote(*view));
    // Whatever still reaches the quotation meanwhile changes nothing.
    adjust_line_quantity(*view, 0, 1.0);
    // Still the 2 the line was stored with.
    EXPECT_DOUBLE_EQ(view->builder().lines()[0].quantity, 2.0);
    apply_selected_quote_status(*view);  // busy: a second save does not start

    release->count_down();
    ASSERT_TRUE(wait_until([&] { return !view->builder().saving(); }));
    settle();
    EXPECT_FALSE(view->busy);
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_FALSE(view->builder().code_input()->isReadOnly());
    EXPECT_FALSE(qty_input(0)->isReadOnly());
    EXPECT_EQ(seed.load(q.id).quote.notes, "Giao trong tuần");
    // The builder has to take over the new stamp. With the old one, its next save would be refused
    // as changed elsewhere, as in the stale-save test below.
    EXPECT_EQ(view->builder().quote().updated_at, seed.load(q.id).quote.updated_at);
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Draft);
    // Exactly one toast: neither the refused edit nor the second save request added one.
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã lưu báo giá BG-V.1."}));
}

// A save is refused when the stored updated_at differs from the one the builder loaded. The
// refusal must leave the user's text in place and the builder dirty, so nothing typed is lost.
TEST_F(SaveQuoteViewTest, AStaleSaveIsShownAsAnErrorAndKeepsTheEdits) {
    Quote q = seed.store_quote("BG-W", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    open_stored(q);
    clock.advance(std::chrono::seconds(5));
    // Plays another user's write by changing the stamp straight in the database, behind the
    // builder's back.
    seed.exec("UPDATE quotes SET updated_at = 'khác' WHERE id = " + std::to_string(q.id));
    view->builder().notes_input()->setPlainText("Của tôi");
    apply_selected_quote_status(*view);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "Của tôi");
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{std::string("Lỗi lưu báo giá: ") + kQuoteChangedElsewhereMessage}));
}

// The user asks for Sent, but a line priced at 900 breaks the floor of its item, so the save
// itself succeeds with PendingApproval instead. The builder must show the status that was stored,
// not the one requested.
TEST_F(SaveQuoteViewTest, SendingBelowTheFloorWaitsAndShowsTheReasons) {
    const std::int64_t item = seed.add_item("MAY-05", 800, 1000);
    Quote q = seed.store_quote("BG-X", 1, {QuoteSeed::line_of(item, "Máy", 1, 900)});
    open_stored(q);
    request_quote_status_change(*view, QuoteStatus::Sent, true);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::PendingApproval);
    ASSERT_EQ(view->builder().price_notice().size(), 1u);
    // Looks for the key words alone, so the rest of the reason's wording may change.
    EXPECT_NE(view->builder().price_notice()[0].find("giá sàn"), std::string::npos);
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{
                  "Đã lưu BG-X.1 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu)."}));
    // Now locked for Sales until a manager decides.
    EXPECT_FALSE(can_edit_builder_quote(*view));
}

// A reset while a save is running must unlock the builder at once, and the late result must
// neither bring the old quotation back nor raise a toast.
TEST_F(SaveQuoteViewTest, AResultAfterAResetIsDropped) {
    Quote q = seed.store_quote("BG-Y", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    open_stored(q);
    auto release = std::make_shared<std::latch>(1);
    auto real = view->jobs.save;
    view->jobs.save = [release, real](const db::SharedDatabase& shared, const Actor& actor,
                                      const SaveQuoteInput& in) {
        release->wait();
        return real(shared, actor, in);
    };
    view->builder().notes_input()->setPlainText("Sửa");
    apply_selected_quote_status(*view);
    // The job is still held at the latch here, so its result is certain to arrive after the reset.
    reset_quotes_view(*view);
    EXPECT_FALSE(view->builder().code_input()->isReadOnly());
    release->count_down();
    // A dropped result leaves no sign to wait for, so the test simply gives it time to arrive.
    settle(150);
    // Id 0 means that no stored quotation is open.
    EXPECT_EQ(view->builder().quote().id, 0);
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

// ---------------------------------------------------------------------------
// The view's action

class ApproveViewTest : public testing::QuoteViewTest {
protected:
    // Same set-up as for saving, but acting as a Manager, who may approve. The name given here is
    // what ends up in approved_by.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(quote_cloud_calls_of(testing::FakeCloud{}));
        set_quotes_view_role(*view, UserRole::Manager);
        set_quotes_view_current_user(*view, "boss", "Chị Hà", "ha@zarem.vn", "");
        settle();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        set_quote_cloud_calls({});
    }
    QuoteSeed seed;  // on the view's database, from SetUp
};

TEST_F(ApproveViewTest, SalesIsWarnedAndNothingStarts) {
    set_quotes_view_role(*view, UserRole::Sales);
    int started = 0;
    view->jobs.approve = [&](const db::SharedDatabase&, const Actor&,
                             const ApproveQuoteInput&) -> Result<ApproveQuoteResult> {
        ++started;
        return ApproveQuoteResult{};
    };
    // The last argument tells where the request came from: true for the builder's banner, false
    // for the list.
    approve_open_quote_price_exception(*view, 5, "BG-1.1", false);
    settle();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kApproveNotAllowedMessage}));
}

// Approving the open quotation from the banner loads it again, so status, approver and notice in
// the builder all have to come from the approved state.
TEST_F(ApproveViewTest, FromTheBannerTheApprovedQuotationIsReloadedInTheBuilder) {
    Quote q = seed.store_quote("BG-B", 3, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    // Put there by hand so that the test can see the reload clear it.
    view->builder().set_price_notice({"Dòng #1 dưới giá sàn"});
    settle();
    approve_open_quote_price_exception(*view, q.id, "BG-B.3", true);
    // Busy must already be set when the call returns; otherwise the wait below would end before
    // the job had begun.
    EXPECT_TRUE(view->busy);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Sent);
    // The display name is stored as approver, not the user id "boss".
    EXPECT_EQ(view->builder().quote().approved_by, "Chị Hà");
    EXPECT_TRUE(view->builder().price_notice().empty());
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã duyệt ngoại lệ giá cho báo giá BG-B.3 (chuyển sang Đã gửi)."}));
}

// Approving from the list while the same quotation has unsaved edits must not reload over them.
// The builder is left with an outdated copy, and the stamp check then stops that copy from
// overwriting the approval.
TEST_F(ApproveViewTest, FromTheListADirtyBuilderKeepsItsEditsAndItsSaveIsThenRefused) {
    Quote q = seed.store_quote("BG-L", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();
    view->builder().notes_input()->setPlainText("Đang sửa");
    ASSERT_TRUE(view->builder().dirty());
    // Moves the test clock on, so the approval's write gets a later time than the one the builder
    // loaded.
    clock.advance(std::chrono::seconds(1));
    approve_open_quote_price_exception(*view, q.id, "BG-L.1", false);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    // Outdated on purpose: the database already says sent, but showing that would have meant
    // replacing the edits.
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::PendingApproval);
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "Đang sửa");
    apply_selected_quote_status(*view);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    // The last toast is the one checked, because the approval before it raised its own.
    EXPECT_EQ(toast_texts(view.get()).back(), std::string("Lỗi lưu báo giá: ") + kQuoteChangedElsewhereMessage);
    // The refused save has not set the approved quotation back to pending.
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

// The role is allowed, so here the job does run; the operation itself refuses, because the
// quotation is a draft and only pending ones can be approved. The operation's message follows the
// view's own prefix.
TEST_F(ApproveViewTest, AFailedApprovalIsAnError) {
    Quote q = seed.store_quote("BG-E", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    approve_open_quote_price_exception(*view, q.id, "BG-E.1", false);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{std::string("Không thể duyệt ngoại lệ giá: ") + kApproveOnlyPendingMessage}));
}

// ---------------------------------------------------------------------------
// The view's side

class VersionsViewTest : public testing::QuoteViewTest {
protected:
    // Acts as Sales, who may make new versions and copies; the deletion test switches to Manager
    // itself.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(quote_cloud_calls_of(testing::FakeCloud{}));
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "sales-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        set_quote_cloud_calls({});
    }
    QuoteSeed seed;  // on the view's database, from SetUp
};

// A sent quotation cannot be edited, so a change goes into a new version. The result is another
// row with version 1 + 1 = 2, opened as an editable draft on the builder tab.
TEST_F(VersionsViewTest, ANewVersionOpensInTheBuilder) {
    Quote src = seed.store_quote("BG-NV", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::Sent);
    request_new_version(*view, src.id);
    EXPECT_TRUE(view->busy);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_NE(view->builder().quote().id, src.id);
    EXPECT_EQ(view->builder().quote().version, 2);
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Draft);
    EXPECT_EQ(view->tab, kBuilderTab);
    EXPECT_TRUE(can_edit_builder_quote(*view));
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã tạo phiên bản mới BG-NV.2 (Nháp)."}));
}

TEST_F(VersionsViewTest, ACopyThatCannotBeReadBackIsAWarning) {
    // Reports a copy with id 41 without writing any row, so the load that follows finds nothing.
    // The copy still counts as made, and the toast can name it only by its id, as no code was
    // read.
    view->jobs.copy = [](const db::SharedDatabase&, const Actor&, const QuoteCopyInput&) -> Result<QuoteCopyResult> {
        QuoteCopyResult r;
        r.new_id = 41;
        return r;
    };
    request_quote_copy(*view, 3);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    // Nothing half loaded is left in the builder.
    EXPECT_EQ(view->builder().quote().id, 0);
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã tạo bản sao báo giá #41 nhưng không tải được chi tiết."}));
}

TEST_F(VersionsViewTest, DeletionFromTheListResetsTheBuilderWhenItWasOpen) {
    set_quotes_view_role(*view, UserRole::Manager);
    Quote q = seed.store_quote("BG-DL", 2, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();
    start_quote_deletion(*view, q.id, "BG-DL.2");
    // No toast has been shown before, so the first one marks the end of the deletion.
    ASSERT_TRUE(wait_until([&] { return !toast_texts(view.get()).empty(); }));
    settle();
    // The builder must let go of the deleted quotation; keeping it open would leave edits with no
    // row to be saved to.
    EXPECT_EQ(view->builder().quote().id, 0);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã xóa báo giá BG-DL.2."}));
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 0);

    // A role without the right starts nothing, and says nothing.
    Quote kept = seed.store_quote("BG-KE", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    set_quotes_view_role(*view, UserRole::Sales);
    start_quote_deletion(*view, kept.id, "BG-KE.1");
    settle();
    // Still the one toast from the first deletion.
    EXPECT_EQ(toast_texts(view.get()).size(), 1u);
    EXPECT_EQ(seed.number("SELECT COUNT(*) FROM quotes"), 1);
}

// ---------------------------------------------------------------------------
// End to end: the builder's own buttons against the real operations

class BuilderJobsEndToEndTest : public testing::QuoteViewTest {
protected:
    // Sets no role or user; the test does that through act_as, since it changes hands halfway.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(quote_cloud_calls_of(testing::FakeCloud{}));
        view->show();
        settle();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        set_quote_cloud_calls({});
    }
    // Switches role and user together, as two people would at the same screen, and settles so that
    // the view has adapted before a button is looked up.
    void act_as(UserRole role, const std::string& id, const std::string& name) {
        set_quotes_view_role(*view, role);
        set_quotes_view_current_user(*view, id, name, id + "@zarem.vn", "");
        settle();
    }
    template <class W>
    W* find(const char* name) {
        // Searches all descendants by object name and type, and gives null when there is none, so
        // callers check the pointer before clicking.
        return view->findChild<W*>(QString::fromLatin1(name));
    }
    // Clicks and waits until the job it started has come back.
    void run(const std::function<void()>& click) {
        // The counter is not reset between tests or steps, so it is compared with its value before
        // the click and not with a fixed number.
        const std::uint64_t syncs = cloud::cloud_auto_sync_request_count();
        click();
        ASSERT_TRUE(wait_until([&] { return !view->busy; }));
        settle();
        // Every landed write asks for a sync run.
        EXPECT_GT(cloud::cloud_auto_sync_request_count(), syncs);
    }
    QuoteSeed seed;
};

// Takes one quotation through its life by the real buttons: Sales sends it below the floor, a
// manager approves it, and the manager makes version 2. After each step both the database and the
// builder are checked, as either could be right alone.
TEST_F(BuilderJobsEndToEndTest, SaveApprovalAndNewVersionFromTheBuildersButtons) {
    act_as(UserRole::Sales, "sales-1", "Lan");
    const std::int64_t item = seed.add_item("MAY-E2E", 800, 1000);
    // The price of 900 is under the item's floor, which is what turns the send into a wait for
    // approval.
    Quote q = seed.store_quote("BG-E2E", 1, {QuoteSeed::line_of(item, "Máy", 1, 900)});
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();

    // A Sales user sends it below the floor: the save waits for a manager.
    auto* send = find<QPushButton>("save-send-quote");
    ASSERT_NE(send, nullptr);
    run([&] { send->click(); });
    EXPECT_EQ(seed.status_of(q.id), "pending_approval");
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::PendingApproval);
    EXPECT_EQ(toast_texts(view.get()).back(),
              "Đã lưu BG-E2E.1 ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết khấu).");

    // A manager approves it from the header.
    act_as(UserRole::Manager, "boss", "Chị Hà");
    auto* approve = find<QPushButton>("approve-margin-btn");
    ASSERT_NE(approve, nullptr);
    run([&] { approve->click(); });
    EXPECT_EQ(seed.status_of(q.id), "sent");
    EXPECT_EQ(seed.text("SELECT approved_by FROM quotes WHERE id = " + std::to_string(q.id)), "Chị Hà");
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Sent);
    EXPECT_EQ(toast_texts(view.get()).back(),
              "Đã duyệt ngoại lệ giá cho báo giá BG-E2E.1 (chuyển sang Đã gửi).");

    // Sent is locked: the header's menu makes the next version, a draft of the manager's.
    auto* more = find<QToolButton>("builder-more-actions");
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->menu(), nullptr);
    QAction* next = nullptr;
    // The action is found by its full label, which contains the next version number. A menu
    // offering another number than 2 leaves the pointer null and fails the check below.
    for (QAction* a : more->menu()->actions())
        if (a->text() == QStringLiteral("Tạo phiên bản mới (.2)")) next = a;
    ASSERT_NE(next, nullptr);
    run([&] { next->trigger(); });
    EXPECT_NE(view->builder().quote().id, q.id);
    EXPECT_EQ(view->builder().quote().quote_code, "BG-E2E");
    EXPECT_EQ(view->builder().quote().version, 2);
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Draft);
    EXPECT_EQ(seed.status_of(view->builder().quote().id), "draft");
    // Ownership goes to whoever makes the version: the manager's id, although the first version
    // was saved and sent by Sales.
    EXPECT_EQ(seed.text("SELECT created_by_id FROM quotes WHERE id = " +
                        std::to_string(view->builder().quote().id)),
              "boss");
    // The source version keeps its status; making a new one does not touch it.
    EXPECT_EQ(seed.status_of(q.id), "sent");
    EXPECT_EQ(toast_texts(view.get()).back(), "Đã tạo phiên bản mới BG-E2E.2 (Nháp).");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
