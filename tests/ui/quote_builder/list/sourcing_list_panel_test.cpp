/*
 * Checks the purchase price requests shown to sales users, first as card content and then as a tab
 * in a real view. The card tests call sourcing_card_content with a role, flags and a fixed day,
 * and compare texts, tones and the offered action. The tab tests swap the view's loader for one
 * that returns the fixture's rows, then click through merging, filtering, paging and failed loads.
 * Redraws may replace widgets, so the tests settle after a click and look widgets up by name
 * again.
 */
#include "ui/quote_builder/list/sourcing_list_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "ui/quote_builder/list/list_tabs.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::wait_until;

// Without a quote_id the request stands alone, which decides whether it can be merged into a new
// quotation. Name and sku contain the id, so a builder line can be traced back to its request: id
// 3 gives "Máy bơm 3".
SourcingRequest request(std::int64_t id, SourcingStatus status, std::optional<std::int64_t> quote_id = std::nullopt) {
    SourcingRequest r;
    r.id = id;
    r.status = status;
    r.quote_id = quote_id;
    r.item_name = "Máy bơm " + std::to_string(id);
    r.sku = "MB-" + std::to_string(id);
    r.unit = "Cái";
    r.requested_qty = 2;
    return r;
}

// Keeps the order of the badges, so comparing the result also checks their sequence.
std::vector<std::string> texts(const std::vector<SourcingCardBadge>& badges) {
    std::vector<std::string> out;
    for (const auto& b : badges) out.push_back(b.text);
    return out;
}

// Matches the start only, because label and value share one string, as in "Giá vốn: 900.000 đ".
bool has_text(const std::vector<SourcingCardBadge>& badges, std::string_view prefix) {
    for (const auto& b : badges)
        if (b.text.starts_with(prefix)) return true;
    return false;
}

TEST(SourcingCard, WhatEachRequestShows) {
    // The day is passed in as text, so the results do not depend on when the test runs.
    constexpr const char* kToday = "2026-03-10";
    struct Case {
        const char* name;
        SourcingRequest request;
        UserRole role;
        bool merge_box;
        SourcingCardAction action;
        const char* action_text;
        std::optional<const char*> note;
    };
    SourcingRequest priced_alone = request(1, SourcingStatus::Priced);
    SourcingRequest priced_of_quote = request(2, SourcingStatus::Priced, 7);
    priced_of_quote.quote_code = "BG-7";
    SourcingRequest no_source = request(3, SourcingStatus::NoSource);
    SourcingRequest no_source_noted = no_source;
    // The blanks around the note must be gone from the card text expected below.
    no_source_noted.public_note = " Hãng ngừng sản xuất ";
    SourcingRequest pending_answered = request(4, SourcingStatus::PendingSourcing);
    pending_answered.public_note = "Đang hỏi hãng";
    pending_answered.responded_by = "Minh (Mua hàng)";
    SourcingRequest pending_asked = pending_answered;
    // Same note as before, but a responder of blanks counts as nobody. The note is then labelled
    // as the requester's own and not as an answer.
    pending_asked.responded_by = "  ";
    SourcingRequest ready = request(5, SourcingStatus::Ready);
    const std::vector<Case> cases = {
        {"priced standalone", priced_alone, UserRole::Sales, true, SourcingCardAction::CreateQuote, "Lập Báo giá", {}},
        {"priced standalone, read-only role", priced_alone, UserRole::Accountant, false, SourcingCardAction::None,
         "Chỉ xem", {}},
        {"priced of a quotation", priced_of_quote, UserRole::Manager, false, SourcingCardAction::OpenQuote,
         "Mở báo giá", {}},
        {"no source without note", no_source, UserRole::Admin, false, SourcingCardAction::None, "Không nguồn",
         "Mua hàng báo Không nguồn — vui lòng trao đổi với Mua hàng hoặc chọn mã thay thế."},
        {"no source with note", no_source_noted, UserRole::Admin, false, SourcingCardAction::None, "Không nguồn",
         "Mua hàng báo Không nguồn: Hãng ngừng sản xuất"},
        {"pending, answered", pending_answered, UserRole::Sales, false, SourcingCardAction::None, "Đang chờ Mua hàng",
         "Phản hồi Mua hàng: Đang hỏi hãng"},
        {"pending, still the requester's note", pending_asked, UserRole::Sales, false, SourcingCardAction::None,
         "Đang chờ Mua hàng", "Thông số / Ghi chú yêu cầu: Đang hỏi hãng"},
        {"ready", ready, UserRole::Admin, false, SourcingCardAction::None, "Chỉ xem", {}},
    };
    for (const Case& c : cases) {
        // Accountant and Purchasing may not edit. This is why the priced standalone request offers
        // Sales a quotation and a merge box, but shows an Accountant a read-only text.
        const bool edit = c.role != UserRole::Accountant && c.role != UserRole::Purchasing;
        const SourcingCard card = sourcing_card_content(c.request, c.role, edit, true, false, kToday);
        EXPECT_EQ(card.merge_box, c.merge_box) << c.name;
        EXPECT_EQ(card.action, c.action) << c.name;
        EXPECT_EQ(card.action_text, c.action_text) << c.name;
        EXPECT_EQ(card.note.has_value(), c.note.has_value()) << c.name;
        // The line above reports a note that is missing or unexpected; this guard keeps the test
        // from reading an optional that is empty.
        if (card.note && c.note) {
            EXPECT_EQ(card.note->text, *c.note) << c.name;
            EXPECT_EQ(card.note->tone, c.request.status == SourcingStatus::NoSource ? BadgeTone::Danger : BadgeTone::Info)
                << c.name;
        }
        EXPECT_EQ(card.danger_border, c.request.status == SourcingStatus::NoSource) << c.name;
    }
    // Where the request came from: the quotation's code when it has one, otherwise a fixed text
    // for a standalone request.
    EXPECT_EQ(sourcing_card_content(priced_of_quote, UserRole::Admin, true, false, false, kToday).origin,
              (SourcingCardBadge{"BG: BG-7", BadgeTone::Neutral}));
    EXPECT_EQ(sourcing_card_content(priced_alone, UserRole::Admin, true, false, false, kToday).origin,
              (SourcingCardBadge{"Hỏi giá độc lập", BadgeTone::Info}));
    EXPECT_FALSE(sourcing_card_content(priced_alone, UserRole::Admin, true, false, true, kToday).action_enabled)
        << "busy";
}

TEST(SourcingCard, BadgesPricesValidityAndTheSalesMask) {
    SourcingRequest r = request(1, SourcingStatus::Priced);
    r.needed_by = "2026-03-20";
    r.suggested_sell_price = 1'250'000;
    r.floor_price = 1'100'000;
    r.lead_time = " 2 tuần ";
    r.cost_price = 900'000;
    r.supplier_name = "Công ty Hòa Phát";
    r.requested_by = "Lan";
    r.responded_by = "Minh";

    struct Case {
        const char* valid_until;
        const char* expected;
        BadgeTone tone;
    };
    // The day is 2026-03-10. A price valid until the 9th has expired, while one valid until the
    // 10th still holds on its last day. The third date is already in day-first form; compared as
    // plain text, "15/03/2026" would sort before "2026-03-10" and wrongly look expired.
    for (const Case& c : {Case{"2026-03-09", "Hết hạn giá NCC: 09/03/2026", BadgeTone::Danger},
                          Case{"2026-03-10", "Hạn giá NCC: 10/03/2026", BadgeTone::Neutral},
                          Case{"15/03/2026", "Hạn giá NCC: 15/03/2026", BadgeTone::Neutral}}) {
        r.price_valid_until = c.valid_until;
        const SourcingCard card = sourcing_card_content(r, UserRole::Manager, true, false, false, "2026-03-10");
        // The full list in display order; the validity badge sits at index 4, which the tone check
        // below relies on.
        EXPECT_EQ(texts(card.badges),
                  (std::vector<std::string>{"Hạn cần: 20/03/2026", "Giá đề xuất: 1.250.000 đ", "Giá sàn: 1.100.000 đ",
                                            "Tiến độ: 2 tuần", c.expected, "Giá vốn: 900.000 đ",
                                            "NCC: Công ty Hòa Phát"}))
            << c.valid_until;
        EXPECT_EQ(card.badges[4].tone, c.tone) << c.valid_until;
        EXPECT_EQ(card.footer, (std::vector<std::string>{"Người yêu cầu: Lan", "Phản hồi bởi: Minh"}));
        EXPECT_EQ(card.quantity, "SL: 2 Cái");
    }
    // The same request as a Manager just saw in full. For Sales the cost and the supplier
    // disappear, while the suggested selling price stays.
    const SourcingCard sales = sourcing_card_content(r, UserRole::Sales, true, false, false, "2026-03-10");
    EXPECT_FALSE(has_text(sales.badges, "Giá vốn"));
    EXPECT_FALSE(has_text(sales.badges, "NCC:"));
    EXPECT_TRUE(has_text(sales.badges, "Giá đề xuất"));
}

// The tab in a real view: rows from the view's own load, filters and the
// selection held by the view.
class SourcingTabTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        // Returns a copy of rows as they are at the time of the call. A test can therefore change
        // rows and press reload to act out an answer that has changed on the server.
        view->loaders.sourcing = [this](const db::SharedDatabase&, UserRole, const std::string&, bool) {
            return Result<std::vector<SourcingRequest>>(rows);
        };
        // Set after the loader is replaced, so a load started by the role change already uses the
        // test rows.
        set_quotes_view_role(*view, UserRole::Sales);
        view->show();
    }
    void show_tab() {
        set_quotes_view_tab(*view, kSourcingTab);
        settle();
    }
    // Dereferences without a check, so the tab has to be shown before this is called.
    SourcingListPanel& panel() { return *sourcing_list_panel_of(*view); }
    template <class W>
    W* find(const QString& id) {
        return view->findChild<W*>(id);
    }
    QString merge_text() { return find<QPushButton>("sr-merge-to-quote-btn")->text(); }
    // The widget a redraw on a busy machine may still be making: waited for,
    // so that a late one fails the test instead of crashing it.
    template <class W>
    W* made(const char* id) {
        const QString name = QString::fromLatin1(id);
        // The result of the wait is not used: when the time runs out, the lookup below returns
        // null and the caller's ASSERT reports it.
        wait_until([&] { return find<W>(name) != nullptr; }, 4000);
        return find<W>(name);
    }

    std::vector<SourcingRequest> rows;
};

TEST_F(SourcingTabTest, MergeCountFollowsRequestsThatStillQualify) {
    // Widget names use the position in the list, not the request id. Position 3 is request 9,
    // which belongs to quotation 4 and so offers to open that quotation instead of a merge box.
    rows = {request(3, SourcingStatus::Priced), request(2, SourcingStatus::Priced), request(1, SourcingStatus::Priced),
            request(9, SourcingStatus::Priced, 4)};
    show_tab();
    ASSERT_EQ(panel().filtered().size(), 4u);
    EXPECT_EQ(find<QCheckBox>("sr-merge-chk-3"), nullptr) << "a request of a quotation is not merged";
    ASSERT_NE(find<QPushButton>("sr-open-quote-3"), nullptr);
    EXPECT_TRUE(find<QPushButton>("sr-merge-to-quote-btn")->isHidden());
    for (int i = 0; i < 3; ++i) {
        // Looked up anew in each round, because ticking a box may redraw the cards and replace the
        // boxes.
        find<QCheckBox>(QStringLiteral("sr-merge-chk-%1").arg(i))->click();
        settle();
    }
    EXPECT_FALSE(find<QPushButton>("sr-merge-to-quote-btn")->isHidden());
    EXPECT_EQ(merge_text(), QString::fromUtf8("Gộp vào 1 Báo giá (3)"));

    // Purchasing answers one again and takes it out of "priced".
    rows[1].status = SourcingStatus::PendingSourcing;
    // Position 1 is request 2, now pending again. It stays ticked but no longer qualifies, so the
    // button counts 2 while the selection still holds 3 ids.
    find<QPushButton>("sr-reload-btn")->click();
    settle();
    EXPECT_EQ(merge_text(), QString::fromUtf8("Gộp vào 1 Báo giá (2)"));
    EXPECT_EQ(view->sourcing_requests().selected_ids(), (std::set<std::int64_t>{1, 2, 3})) << "nobody unticked it";

    // While the view is busy the merge, create and open buttons are all disabled; busy is a plain
    // field, so the redraw has to be requested by hand.
    view->busy = true;
    view->request_redraw();
    settle();
    EXPECT_FALSE(find<QPushButton>("sr-merge-to-quote-btn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("sr-create-quote-0")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("sr-open-quote-3")->isEnabled());
    view->busy = false;
    view->request_redraw();
    settle();

    // Merging skips the ticked request 2 and takes 3 and 1 in list order, giving two builder
    // lines. Afterwards the selection is emptied, including the id that was left out.
    find<QPushButton>("sr-merge-to-quote-btn")->click();
    settle();
    EXPECT_EQ(view->tab, kBuilderTab);
    ASSERT_EQ(view->builder().lines().size(), 2u);
    EXPECT_EQ(view->builder().lines()[0].item_name, "Máy bơm 3");
    EXPECT_EQ(view->builder().lines()[1].item_name, "Máy bơm 1");
    EXPECT_TRUE(view->sourcing_requests().selected_ids().empty());
}

TEST_F(SourcingTabTest, OneRequestOpensTheBuilderAndTheChipsPageBack) {
    // Ids run down from 60 to 1, odd ones priced and even ones pending, which makes 30 of each.
    // The first card is therefore pending and the second priced.
    for (int i = 60; i >= 1; --i)
        rows.push_back(request(i, i % 2 ? SourcingStatus::Priced : SourcingStatus::PendingSourcing));
    show_tab();
    auto* priced = made<QPushButton>("sr-f-priced");
    auto* all = made<QPushButton>("sr-f-all");
    auto* next = made<QPushButton>("sales-sourcing-next");
    ASSERT_TRUE(priced && all && next);
    EXPECT_EQ(priced->text(), QString::fromUtf8("Đã có giá (30)"));
    EXPECT_EQ(all->text(), QString::fromUtf8("Tất cả (60)"));
    next->click();
    settle();
    // The pager may have been rebuilt by the first click, so the old pointer is not clicked again.
    ASSERT_NE(next = made<QPushButton>("sales-sourcing-next"), nullptr);
    next->click();
    settle();
    // Pages count from zero: two clicks on next lead to the third page, items 41 to 60.
    EXPECT_EQ(view->sourcing_requests().pager().page, 2u);
    ASSERT_NE(priced = made<QPushButton>("sr-f-priced"), nullptr);
    priced->click();
    settle();
    // The filter must go back to the first page. With 20 items a page, 30 priced requests fill
    // only two, and page index 2 would lie beyond the end.
    EXPECT_EQ(view->sourcing_requests().pager().page, 0u);
    auto* range = made<QLabel>("sales-sourcing-range");
    auto* clear = made<QPushButton>("clear-sr-filters");
    ASSERT_TRUE(range && clear);
    EXPECT_EQ(range->text(), QString::fromUtf8("Hiển thị 1–20 / 30 mục"));
    EXPECT_FALSE(clear->isHidden());

    // A search that matches nothing brings up the empty state with its own reset button, and the
    // pager has nothing to page through.
    view->sourcing_requests().search_input()->setText("zzz");
    settle();
    auto* reset = made<QPushButton>("empty-reset-sr-filters");
    auto* pager = made<QWidget>("sales-sourcing-pager");
    ASSERT_TRUE(reset && pager);
    EXPECT_FALSE(reset->isHidden());
    EXPECT_TRUE(pager->isHidden());
    reset->click();
    settle();
    // One reset undoes both the status chip and the search text, so the list starts again from
    // request 60.
    EXPECT_EQ(view->sourcing_requests().status_filter(), kSourcingFilterAll);
    EXPECT_TRUE(view->sourcing_requests().search_input()->text().isEmpty());

    // The first card (id 60, pending) waits; the second (59) is priced.
    auto* muted = made<QLabel>("sr-muted-0");
    ASSERT_NE(muted, nullptr);
    EXPECT_EQ(muted->text(), QString::fromUtf8("Đang chờ Mua hàng"));
    // Position 1 is request 59, the first priced one, and the builder line below has to carry its
    // name.
    auto* create = made<QPushButton>("sr-create-quote-1");
    ASSERT_NE(create, nullptr);
    create->click();
    settle();
    EXPECT_EQ(view->tab, kBuilderTab);
    ASSERT_EQ(view->builder().lines().size(), 1u);
    EXPECT_EQ(view->builder().lines()[0].item_name, "Máy bơm 59");
}

TEST_F(SourcingTabTest, ErrorEmptyAndRoleTexts) {
    // No rows are set yet, so the tab opens in its empty state, which has a second button for a
    // new request.
    show_tab();
    EXPECT_FALSE(find<QPushButton>("empty-new-standalone-sourcing")->isHidden());
    EXPECT_TRUE(find<QLabel>("sourcing-list-subtitle")->text().contains(QString::fromUtf8("của tôi")));
    int opened = 0;
    // Replaces the dialog with a counter. Both buttons, in the toolbar and in the empty state,
    // must reach it, hence 2.
    view->dialogs.open_standalone_sourcing = [&](QuotesView&) { ++opened; };
    find<QPushButton>("sr-new-standalone-btn")->click();
    find<QPushButton>("empty-new-standalone-sourcing")->click();
    settle();
    EXPECT_EQ(opened, 2);

    // One row is loaded successfully first, so that the failing reload afterwards has something to
    // keep.
    rows = {request(1, SourcingStatus::Priced)};
    find<QPushButton>("sr-reload-btn")->click();
    settle();
    // From here each load fails with an error text, which has to reach the error label unchanged.
    view->loaders.sourcing = [](const db::SharedDatabase&, UserRole, const std::string&, bool) {
        return Result<std::vector<SourcingRequest>>(std::unexpected(Error{"Hết bộ nhớ"}));
    };
    find<QPushButton>("sr-reload-btn")->click();
    settle();
    EXPECT_FALSE(find<QWidget>("sourcing-list-error")->isHidden());
    EXPECT_EQ(find<QLabel>("sourcing-list-error-text")->text(), QString::fromUtf8("Hết bộ nhớ"));
    // A failed reload must not empty the list: the row from the last good load stays in the index,
    // though the pager is hidden.
    EXPECT_EQ(panel().index().rows().size(), 1u) << "the rows stay";
    EXPECT_TRUE(find<QWidget>("sales-sourcing-pager")->isHidden());

    // An Accountant may not create requests, so the button goes, and the subtitle no longer speaks
    // of the user's own requests.
    set_quotes_view_role(*view, UserRole::Accountant);
    settle();
    EXPECT_TRUE(find<QPushButton>("sr-new-standalone-btn")->isHidden());
    EXPECT_TRUE(find<QLabel>("sourcing-list-subtitle")->text().contains(QString::fromUtf8("gửi sang bộ phận Mua hàng")));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
