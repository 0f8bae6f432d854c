/*
 * Checks which titles, badges, buttons and menu entries the header offers for a role, a status and
 * the state of the quotation, and what its actions do. Most page tests follow one path: sign in,
 * store a quotation, set its lines, adjust dates or owner, clear the dirty flag if needed and draw
 * a frame. They then read the HeaderModel, which holds the decisions, and the widgets built from
 * it. That order matters, since saved_quote() sets the owner to the signed-in user and set_lines()
 * overwrites the quotation's id. Refused actions are checked through toasts, permitted ones
 * through replaced dialog openers.
 */
#include "ui/quote_builder/builder_ui/header_bar.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "db/connection.h"
#include "models/quote_rights.h"
#include "ui/common/elided_label.h"
#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;
using testing::toast_texts;

// Separators become a dash, so one comparison covers the wording, the order and the place of the
// separator.
std::vector<std::string> menu_labels(const HeaderModel& m) {
    std::vector<std::string> out;
    for (const HeaderMenuEntry& e : m.menu)
        out.push_back(e.item == HeaderMenuItem::Separator ? "—" : e.label);
    return out;
}

TEST(HeaderBarRules, LostReasonIsCutAtThirtyTwoCharacters) {
    EXPECT_EQ(lost_reason_badge_text("Giá cao"), "Lý do: Giá cao");
    const std::string forty = "Khách hàng chọn phương án của đối thủ rẻ";  // 40 characters
    // The limit counts characters, not bytes, and most of these Vietnamese letters with marks take
    // several bytes in UTF-8. The cut falls after the 32nd character, inside a word, and the
    // ellipsis is added on top.
    EXPECT_EQ(lost_reason_badge_text(forty), "Lý do: Khách hàng chọn phương án của đố…");
    const std::string exactly = std::string(32, 'x');
    // Exactly 32 characters stay whole. The 33rd in the next check is what brings the ellipsis.
    EXPECT_EQ(lost_reason_badge_text(exactly), "Lý do: " + exactly);
    EXPECT_EQ(lost_reason_badge_text(exactly + "y"), "Lý do: " + exactly + "…");
}

TEST(HeaderBarRules, StatusChoicesNeverTheCurrentOne) {
    using S = QuoteStatus;
    // Admin and Manager may choose among draft, negotiating and approved, less the current status.
    // Sales is never offered approved, and an Accountant gets no choice at all.
    EXPECT_EQ(status_menu_choices(UserRole::Admin, S::Draft), (std::vector<S>{S::Negotiating, S::Approved}));
    EXPECT_EQ(status_menu_choices(UserRole::Manager, S::Negotiating),
              (std::vector<S>{S::Draft, S::Approved}));
    EXPECT_EQ(status_menu_choices(UserRole::Sales, S::Draft), (std::vector<S>{S::Negotiating}));
    EXPECT_EQ(status_menu_choices(UserRole::Sales, S::Approved), (std::vector<S>{S::Draft, S::Negotiating}));
    EXPECT_TRUE(status_menu_choices(UserRole::Accountant, S::Draft).empty());
}

TEST(HeaderBarRules, VersionPairs) {
    auto row = [](std::int64_t id, const char* code, std::int32_t version) {
        Quote q;
        q.id = id;
        q.quote_code = code;
        q.version = version;
        return q;
    };
    // The rows are out of version order, one code has spaces around it and one belongs to another
    // quotation. Pairing therefore has to match trimmed codes and go by version, not by position.
    const std::vector<Quote> rows = {row(3, "BG-1", 3), row(1, "BG-1", 1), row(9, "BG-2", 1),
                                     row(2, " BG-1 ", 2)};
    // A version is paired with the one before it: version 2 gives ids 1 and 2. The first version
    // has none before it and is paired with the next, which gives the same two ids.
    EXPECT_EQ(version_compare_pair(row(2, "BG-1", 2), rows), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    EXPECT_EQ(version_compare_pair(row(1, "BG-1", 1), rows), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    // Id 77 is not among the rows, so the last two listed versions are compared, ids 2 and 3.
    EXPECT_EQ(version_compare_pair(row(77, "BG-1", 4), rows), (std::pair<std::int64_t, std::int64_t>{2, 3}));
    EXPECT_EQ(version_compare_pair(row(9, "BG-2", 1), rows), std::nullopt);
    EXPECT_TRUE(quote_has_versions(row(1, "BG-1", 1), rows));
    EXPECT_FALSE(quote_has_versions(row(9, "BG-2", 1), rows));
    // Id 0 is a quotation not saved yet. It has no versions, even though its code matches stored
    // rows.
    EXPECT_FALSE(quote_has_versions(row(0, "BG-1", 1), rows));
}

using HeaderBar = BuilderUiTest;

TEST_F(HeaderBar, NewQuotationHasOnlyStatusItemsAndNoConvertOrReload) {
    sign_in(UserRole::Admin);
    set_lines(1);
    view->builder().set_dirty(true);
    frame();
    const HeaderModel& m = page->header_bar()->model();
    // The title follows the code input, so a code just typed shows before it is stored.
    EXPECT_EQ(m.title, view->builder().code_input()->text().toStdString());
    EXPECT_FALSE(m.show_convert);
    EXPECT_FALSE(m.show_reload);
    EXPECT_TRUE(m.show_unsaved);
    EXPECT_EQ(menu_labels(m),
              (std::vector<std::string>{"Đặt trạng thái: Đang thương lượng", "Đặt trạng thái: Đã duyệt"}));
    EXPECT_EQ(find("convert-to-so-btn"), nullptr);
    EXPECT_EQ(find("reload-quote-from-db"), nullptr);
    EXPECT_NE(find("header-unsaved"), nullptr);
    EXPECT_NE(find("builder-more-actions"), nullptr);
    EXPECT_NE(find("export-quote-dropdown"), nullptr);
    EXPECT_TRUE(find<QPushButton>("save-quote")->property("variant").toString() == QStringLiteral("primary"));

    // Without any status item there is no more-actions button.
    sign_in(UserRole::Sales);
    // The current status is left out and approved is not for Sales, so draft is the one choice
    // left.
    view->builder().set_status(QuoteStatus::Negotiating);
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-1"; });
    frame();
    EXPECT_EQ(menu_labels(page->header_bar()->model()), (std::vector<std::string>{"Đặt trạng thái: Nháp"}));
}

TEST_F(HeaderBar, TitleFallsBackToTheStoredCodeThenANewQuotation) {
    // The input is emptied so that the title has to fall back to the stored code. Spaces alone
    // count as no code further down, and the wording for a new quotation takes over.
    view->builder().code_input()->clear();
    view->builder().set_quote_code("BG-9");
    change_open_quote(view->builder(), [&](Quote& q) { q.version = 2; });
    frame();
    EXPECT_EQ(label_text("header-title"), QStringLiteral("BG-9"));
    EXPECT_EQ(label_text("header-version"), QStringLiteral(".2"));
    view->builder().set_quote_code("  ");
    frame();
    EXPECT_EQ(label_text("header-title"), QStringLiteral("Báo giá mới"));
}

TEST_F(HeaderBar, OtherSalesQuotationIsViewOnlyButMayBeCopied) {
    sign_in(UserRole::Sales, "u-1");
    saved_quote(QuoteStatus::Sent);
    // This has to follow saved_quote(), which makes the signed-in user the owner. Another owner id
    // turns the quotation into a colleague's.
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-2"; });
    frame();
    const HeaderModel& m = page->header_bar()->model();
    EXPECT_EQ(m.state_badge, "Báo giá của Sales khác (Chỉ xem)");
    EXPECT_FALSE(m.show_save);
    EXPECT_EQ(find("save-quote"), nullptr);
    EXPECT_EQ(find("save-send-quote"), nullptr);
    EXPECT_EQ(badge_text("header-state-badge"), QStringLiteral("Báo giá của Sales khác (Chỉ xem)"));
    const auto labels = menu_labels(m);
    // A copy becomes a new quotation and is still offered, while rejecting would change the
    // colleague's own and is not.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Tạo bản sao BG mới"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Từ chối báo giá"), labels.end());
}

TEST_F(HeaderBar, PendingApprovalForAManagerAndForSales) {
    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::PendingApproval);
    // The id is passed again because set_lines() writes it to the quotation, and its default of 0
    // would turn the saved quotation into a new one.
    set_lines(2, 7);
    frame();
    // A copy, not a reference, because the variable is assigned again after the role changes.
    HeaderModel m = page->header_bar()->model();
    EXPECT_TRUE(m.show_approve);
    EXPECT_FALSE(m.save_primary);
    EXPECT_FALSE(m.show_convert);
    ASSERT_NE(find<QPushButton>("approve-margin-btn"), nullptr);
    EXPECT_EQ(find<QPushButton>("approve-margin-btn")->text(), QStringLiteral("Duyệt ngoại lệ giá"));
    EXPECT_EQ(find<QPushButton>("return-draft-btn")->text(), QStringLiteral("Trả về chỉnh sửa"));
    EXPECT_NE(find<QPushButton>("save-quote")->property("variant").toString(), QStringLiteral("primary"));
    std::vector<std::pair<std::int64_t, std::string>> returned;
    page->openers.open_return_draft_dialog = [&](QuotesView&, std::int64_t id, std::string ref) {
        returned.emplace_back(id, ref);
    };
    find<QPushButton>("return-draft-btn")->click();
    EXPECT_EQ(returned, (std::vector<std::pair<std::int64_t, std::string>>{{7, "BG-20250307-001.1"}}));

    sign_in(UserRole::Sales);
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-1"; });
    frame();
    m = page->header_bar()->model();
    EXPECT_FALSE(m.show_approve);
    EXPECT_EQ(m.state_badge, "Chờ Quản lý duyệt (Tạm khóa sửa)");
    EXPECT_FALSE(m.show_save);
}

TEST_F(HeaderBar, ConvertLabelTooltipDisabledAndPrimary) {
    sign_in(UserRole::Admin);
    saved_quote(QuoteStatus::Draft);
    set_lines(2, 7);
    // The lines get ids so that ordered quantities can be matched to them later in this test.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].id = 71;
        l[1].id = 72;
    });
    view->builder().valid_until_input()->setText(QStringLiteral("30/03/2025"));
    change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-03-30"; });
    // Setting up the dates and lines counts as editing. With unsaved changes the convert button
    // would be disabled, so the flag is cleared before drawing.
    view->builder().set_dirty(false);
    frame();
    HeaderModel m = page->header_bar()->model();
    EXPECT_TRUE(m.show_convert);
    EXPECT_EQ(m.convert_label, "Chốt Đơn hàng (SO)");
    EXPECT_EQ(m.convert_tooltip, "");
    EXPECT_FALSE(m.convert_disabled);
    EXPECT_TRUE(m.convert_primary);
    EXPECT_FALSE(m.save_primary) << "one primary action at a time";
    EXPECT_EQ(find<QPushButton>("convert-to-so-btn")->property("variant").toString(),
              QStringLiteral("primary"));

    // Every line in stock from the catalog: the quick-dispatch label.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].catalog_item_id = 1;
        l[1].catalog_item_id = 2;
    });
    // The lines ask for 1 and 2 pieces and the stock is 100 of each item, so everything can be
    // delivered at once.
    view->builder().set_builder_catalog({{1, 100.0}, {2, 100.0}});
    frame();
    EXPECT_EQ(page->header_bar()->model().convert_label, "Chốt Đơn hàng (SO) / Giao ngay");
    EXPECT_EQ(find<QPushButton>("convert-to-so-btn")->text(),
              QStringLiteral("Chốt Đơn hàng (SO) / Giao ngay"));

    // Unsaved edits: not ready, not highlighted, save is primary again.
    view->builder().set_dirty(true);
    frame();
    m = page->header_bar()->model();
    EXPECT_TRUE(m.convert_disabled);
    EXPECT_FALSE(m.convert_primary);
    EXPECT_TRUE(m.save_primary);
    EXPECT_EQ(m.convert_label, "Chốt Đơn hàng (SO)");
    view->builder().set_dirty(false);
    // A busy view disables conversion as well, here with no unsaved edits left to explain it.
    view->busy = true;
    frame();
    EXPECT_TRUE(page->header_bar()->model().convert_disabled);
    view->busy = false;

    // Approved and all ordered: disabled with the 100 % tooltip, and no
    // expiry badge even past the date.
    saved_quote(QuoteStatus::Approved);
    // Keyed by line id. Ten pieces ordered cover the 1 and 2 pieces quoted, so nothing is left to
    // convert.
    view->builder().set_ordered_qty_by_line({{71, 10.0}, {72, 10.0}});
    view->builder().valid_until_input()->setText(QStringLiteral("01/03/2025"));
    change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-03-01"; });
    frame();
    m = page->header_bar()->model();
    EXPECT_TRUE(m.convert_disabled);
    EXPECT_EQ(m.convert_tooltip, "Báo giá đã được chốt đủ 100% sang Đơn hàng (SO)");
    EXPECT_EQ(find<QPushButton>("convert-to-so-btn")->toolTip(),
              QStringLiteral("Báo giá đã được chốt đủ 100% sang Đơn hàng (SO)"));
    EXPECT_FALSE(m.expired_badge);

    // Approved but past its validity with something left: not ready, expired.
    view->builder().set_ordered_qty_by_line({});
    frame();
    m = page->header_bar()->model();
    EXPECT_TRUE(m.convert_disabled);
    EXPECT_EQ(m.expired_badge, "Hết hiệu lực (01/03/2025)");
}

TEST_F(HeaderBar, ExpiredAndOverdueBadgesOnADraft) {
    sign_in(UserRole::Sales);
    change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id = "u-1"; });
    // Today is 2025-03-07 in these tests, so both dates have already passed.
    view->builder().valid_until_input()->setText(QStringLiteral("06/03/2025"));
    view->builder().response_deadline_input()->setText(QStringLiteral("05/03/2025"));
    frame();
    // Typed and not saved yet, the dates say so on the page's notice line;
    // the badges, which would wrap the bar under the pointer, come with the
    // saved dates.
    ASSERT_TRUE(view->builder().dirty());
    EXPECT_EQ(find("header-expired-badge"), nullptr);
    EXPECT_EQ(find("header-overdue-badge"), nullptr);
    // The label may shorten its text to fit the width, so the full text is checked and not what is
    // drawn.
    auto* notice = qobject_cast<ElidedLabel*>(find("builder-typed-notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->full_text().contains(QStringLiteral("(05/03/2025)"))) << notice->full_text().toStdString();
    EXPECT_TRUE(notice->full_text().contains(QStringLiteral("(06/03/2025)"))) << notice->full_text().toStdString();
    // Stands in for saving: with the flag off the typed dates count as saved and move from the
    // notice to the badges.
    view->builder().set_dirty(false);
    frame();
    EXPECT_EQ(badge_text("header-expired-badge"), QStringLiteral("Hết hiệu lực (06/03/2025)"));
    EXPECT_EQ(badge_text("header-overdue-badge"), QStringLiteral("Quá hạn PH (05/03/2025)"));
    // A rejected quotation no longer waits for an answer or an order, so the reason for the loss
    // takes the place of both date badges.
    view->builder().set_status(QuoteStatus::Rejected);
    change_open_quote(view->builder(), [&](Quote& q) {
        q.lost_reason = "Khách hàng chọn phương án của đối thủ rẻ";
    });
    frame();
    EXPECT_EQ(find("header-expired-badge"), nullptr);
    EXPECT_EQ(find("header-overdue-badge"), nullptr);
    EXPECT_EQ(badge_text("header-lost-reason-badge"),
              QStringLiteral("Lý do: Khách hàng chọn phương án của đố…"));
}

TEST_F(HeaderBar, SavingShowsItsLabelAndDisablesEverything) {
    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::Draft);
    set_lines(1, 7);
    // Both flags are needed for the picture of a running save: busy holds back the actions, saving
    // changes the label. They are reset at the end of the test.
    view->busy = true;
    view->builder().set_saving(true);
    frame();
    const HeaderModel& m = page->header_bar()->model();
    EXPECT_EQ(m.save_label, "Đang lưu...");
    auto* save = find<QPushButton>("save-quote");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Đang lưu..."));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(find<QPushButton>("save-send-quote")->isEnabled());
    for (const HeaderMenuEntry& e : m.menu)
        EXPECT_TRUE(e.disabled || e.item == HeaderMenuItem::Separator) << e.label;
    view->busy = false;
    view->builder().set_saving(false);
}

TEST_F(HeaderBar, ReadOnlyRolesGetTheBadgeAndSavedMenusTheRest) {
    sign_in(UserRole::Accountant);
    saved_quote(QuoteStatus::Draft);
    frame();
    EXPECT_EQ(page->header_bar()->model().read_only_badge, "Chế độ chỉ xem (Kế toán & Công nợ)");
    EXPECT_EQ(badge_text("read-only-badge"), QStringLiteral("Chế độ chỉ xem (Kế toán & Công nợ)"));
    EXPECT_EQ(find("builder-more-actions"), nullptr);

    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::Sent);
    // Two rows with the same code and different versions are loaded into the list, which is what
    // makes the comparison entry appear.
    std::vector<Quote> versions = {view->builder().quote(), view->builder().quote()};
    versions[1].id = 8;
    versions[1].version = 2;
    view->quote_list().apply_load(std::move(versions), std::nullopt);
    frame();
    EXPECT_EQ(menu_labels(page->header_bar()->model()),
              (std::vector<std::string>{"Tạo phiên bản mới (.2)", "Tạo bản sao BG mới", "So sánh phiên bản",
                                        "—", "Từ chối báo giá"}));
    EXPECT_EQ(badge_text("header-state-badge"), QStringLiteral("Đã khóa sửa trực tiếp"));
}

TEST_F(HeaderBar, MenuActionsAndConvertRefusals) {
    sign_in(UserRole::Admin);
    saved_quote(QuoteStatus::Draft);
    set_lines(1, 7);
    frame();
    // Picking a status stores it in the editor only.
    run_header_menu_entry(*view, {HeaderMenuItem::SetStatus, "", QuoteStatus::Negotiating, false, false});
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Negotiating);
    EXPECT_TRUE(view->builder().dirty());
    // The changed status queues a new drawing. Once it has run, the status just chosen is no
    // longer among the entries.
    settle();
    const auto labels = menu_labels(page->header_bar()->model());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Đặt trạng thái: Đang thương lượng"), labels.end());

    // The refusals are cleared one after another: first the unsaved changes, then the expired
    // date. The dialog opens when neither is left.
    convert_quote_from_header(*view);
    EXPECT_EQ(toast_texts(view.get()).back(),
              "Báo giá có thay đổi chưa lưu. Vui lòng bấm \"Lưu báo giá\" trước khi chốt đơn.");
    view->builder().set_dirty(false);
    change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-03-01"; });
    convert_quote_from_header(*view);
    EXPECT_EQ(toast_texts(view.get()).back(),
              "Báo giá đã hết hiệu lực. Vui lòng gia hạn hoặc tạo phiên bản mới trước khi chốt Đơn hàng.");
    change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-04-01"; });
    int opened = 0;
    page->openers.open_convert_so_dialog = [&](QuotesView&) { ++opened; };
    convert_quote_from_header(*view);
    EXPECT_EQ(opened, 1);

    // The quotation list holds no second version here, so there is nothing to compare and a toast
    // says so.
    compare_quote_versions(*view);
    EXPECT_EQ(toast_texts(view.get()).back(), kNeedTwoVersionsMessage);

    // The rule behind the button, called with its inputs alone. The role is refused first, and
    // after it a quotation with id 0, even for an Admin.
    EXPECT_EQ(convert_refusal(UserRole::Purchasing, view->builder().quote(), view->builder().lines(), {},
                              false, "2025-03-07"),
              "Vai trò hiện tại không có quyền chốt Đơn hàng (SO).");
    Quote unsaved = view->builder().quote();
    unsaved.id = 0;
    EXPECT_EQ(convert_refusal(UserRole::Admin, unsaved, view->builder().lines(), {}, false, "2025-03-07"),
              "Vui lòng lưu báo giá có hạng mục trước khi chốt đơn.");
}

// A seller is not offered a conversion the conversion would refuse: a
// quotation whose prices nobody approved, with a line that has no cost to
// check its margin with (a seller's copy holds none). The button is off
// with the reason, and a click through the shortcut is refused before the
// dialog.
TEST_F(HeaderBar, SalesIsNotOfferedAConversionItWouldBeRefused) {
    struct Case {
        const char* name;
        UserRole role;
        const char* approved_by;
        std::int64_t cost;  // of every line
        bool refused;
    };
    // Without costs, a Sales user needs an approver's name. The cost of 500000 is far above the
    // prices of 1.000 and 2.000 and conversion is still offered, so what counts in this check is
    // that a cost is there, not the margin it gives.
    const Case cases[] = {
        {"Sales, a draft nobody priced", UserRole::Sales, "", 0, true},
        {"Sales, approved by the Manager", UserRole::Sales, "Quản lý A", 0, false},
        {"Sales, lines with costs", UserRole::Sales, "", 500000, false},
        {"Manager, a draft", UserRole::Manager, "", 0, false},
        {"Admin, a draft", UserRole::Admin, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves all the cases, so each pass sets up role, quotation, lines and flags
        // again and nothing carries over from the case before.
        sign_in(c.role, "u-1");
        saved_quote(QuoteStatus::Draft);
        set_lines(2, 7);
        change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
            for (std::size_t i = 0; i < l.size(); ++i) {
                l[i].id = static_cast<std::int64_t>(71 + i);
                l[i].cost_price = c.cost;
            }
        });
        view->builder().valid_until_input()->setText(QStringLiteral("30/03/2025"));
        change_open_quote(view->builder(), [&](Quote& q) {
            q.valid_until = "2025-03-30";
            q.created_by_id = "u-1";
            // Written in each pass, blank or not, because saved_quote() does not touch it and an
            // earlier approval would otherwise stay.
            q.approved_by = c.approved_by;
        });
        view->builder().set_dirty(false);
        frame();
        const HeaderModel& m = page->header_bar()->model();
        ASSERT_TRUE(m.show_convert);
        EXPECT_EQ(m.convert_disabled, c.refused);
        // Compares two booleans, so it also fails when the approval tooltip shows up on a case
        // that is not refused.
        EXPECT_EQ(m.convert_tooltip == kSalesConversionNeedsApproval, c.refused);
        int opened = 0;
        page->openers.open_convert_so_dialog = [&](QuotesView&) { ++opened; };
        // Called directly, as a shortcut would, so the action has to refuse by itself and not rely
        // on the disabled button.
        convert_quote_from_header(*view);
        EXPECT_EQ(opened, c.refused ? 0 : 1);
        if (c.refused) { EXPECT_EQ(toast_texts(view.get()).back(), kSalesConversionNeedsApproval); }
    }
}

// On a Sales user's Online file no line holds a cost, so the costs cannot
// decide: the server's review does, carried by the quotation's status. A
// quotation the server passed and stored as sent is converted; a draft it
// never saw is sent for its review first; a Manager's approval lets any
// status through. Every cell of the shared table's Online rows.
TEST_F(HeaderBar, OnTheOnlineFileTheServersReviewDecidesASellersConversion) {
    // Has to come before the first frame of the loop, because the storage mode of this database
    // decides which rule applies to a seller.
    view->database = test::open_test_database(dir, db::kOnlineDatabaseFile, StorageMode::Online);
    struct Case {
        const char* name;
        QuoteStatus status;
        const char* approved_by;
        const char* refusal;  // blank: offered
    };
    // The lines have no cost in any case, so the outcome turns on the status and the approver. The
    // same unapproved draft was refused above for lack of approval and is refused here for lack of
    // a review, with a different message.
    const Case cases[] = {
        {"sent after the server's review", QuoteStatus::Sent, "", ""},
        {"a draft the server never reviewed", QuoteStatus::Draft, "", kSalesConversionNeedsReviewMessage},
        {"negotiating, never reviewed", QuoteStatus::Negotiating, "", kSalesConversionNeedsReviewMessage},
        {"a draft the Manager approved", QuoteStatus::Draft, "Quản lý A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in(UserRole::Sales, "u-1");
        saved_quote(c.status);
        set_lines(2, 7);
        change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
            for (std::size_t i = 0; i < l.size(); ++i) {
                l[i].id = static_cast<std::int64_t>(71 + i);
                l[i].cost_price = 0;  // the pull leaves a seller none
            }
        });
        // Far in the future, so expiry cannot be the reason for a refusal.
        view->builder().valid_until_input()->setText(QStringLiteral("30/03/2099"));
        change_open_quote(view->builder(), [&](Quote& q) {
            q.valid_until = "2099-03-30";
            q.created_by_id = "u-1";
            q.approved_by = c.approved_by;
        });
        view->builder().set_dirty(false);
        frame();
        const HeaderModel& m = page->header_bar()->model();
        ASSERT_TRUE(m.show_convert);
        // The expected message doubles as the switch: without one the case must end with the
        // dialog opened once.
        const bool refused = *c.refusal != '\0';
        EXPECT_EQ(m.convert_disabled, refused);
        if (refused) EXPECT_EQ(m.convert_tooltip, c.refusal);
        int opened = 0;
        page->openers.open_convert_so_dialog = [&](QuotesView&) { ++opened; };
        convert_quote_from_header(*view);
        EXPECT_EQ(opened, refused ? 0 : 1);
        // The toast has to give the same reason as the tooltip, so the button and the direct call
        // cannot disagree.
        if (refused) { EXPECT_EQ(toast_texts(view.get()).back(), c.refusal); }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
