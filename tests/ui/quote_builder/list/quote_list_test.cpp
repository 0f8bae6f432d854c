/*
 * Checks the quotation list rules without any widgets: the date rules, the preset filters, the
 * mine-only switch, the search and the counts. Today is passed in as a fixed string, so results do
 * not depend on the clock. Quotes go into a QuoteListIndex through load, which takes the user and
 * the date, and filter then answers with positions in the loaded vector. One test compares those
 * answers with the free rule functions, so the two ways of deciding cannot drift apart.
 */
#include "ui/quote_builder/list/quote_list.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

constexpr std::string_view kToday = "2026-03-10";

// Starts every quote with id 1, code BG-001 and version 2, so tests tell quotes apart by their
// position in the loaded list. An empty date means the field is not set.
Quote quote(QuoteStatus status, std::string valid_until = "", std::string issue = "",
            std::string deadline = "") {
    Quote q;
    q.id = 1;
    q.quote_code = "BG-001";
    q.version = 2;
    q.status = status;
    q.valid_until = std::move(valid_until);
    q.issue_date = std::move(issue);
    q.response_deadline = std::move(deadline);
    return q;
}

TEST(QuoteList, DateRulesAgainstInjectedToday) {
    struct Case {
        const char* name;
        Quote q;
        bool expired, follow_up, expiring;
    };
    using S = QuoteStatus;
    // Validity counts through its last day: on 2026-03-10 a draft valid until 03-09 is expired,
    // one valid until 03-10 or 03-17 (0 to 7 days left) is expiring soon, and 03-18 is too far
    // off. A sent quote is due for follow-up when issued four days ago, on 03-06, but not yet at
    // three days, on 03-07. Approved quotes are neither expired nor expiring by date, and text
    // that cannot be read as a date triggers nothing.
    const Case cases[] = {
        {"sent valid until yesterday", quote(S::Sent, "2026-03-09"), true, false, false},
        {"approved past validity", quote(S::Approved, "2026-01-01"), false, false, false},
        {"stored expired", quote(S::Expired), true, false, false},
        {"sent issued 3 days ago", quote(S::Sent, "", "2026-03-07"), false, false, false},
        {"sent issued 4 days ago", quote(S::Sent, "", "2026-03-06"), false, true, false},
        {"negotiating deadline yesterday", quote(S::Negotiating, "", "2026-03-10", "2026-03-09"), false, true, false},
        {"draft deadline yesterday no follow-up", quote(S::Draft, "", "2026-01-01", "2026-03-09"), false, false, false},
        {"draft valid today", quote(S::Draft, "2026-03-10"), false, false, true},
        {"draft valid today+7", quote(S::Draft, "2026-03-17"), false, false, true},
        {"draft valid today+8", quote(S::Draft, "2026-03-18"), false, false, false},
        {"draft valid until yesterday", quote(S::Draft, "2026-03-09"), true, false, false},
        {"typed day first", quote(S::Draft, "12/03/2026"), false, false, true},
        {"typed day first past", quote(S::Sent, "05/01/2026"), true, false, false},
        {"unreadable validity", quote(S::Sent, "soon"), false, false, false},
        {"approved expiring never", quote(S::Approved, "2026-03-12"), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_quote_expired(c.q, kToday), c.expired) << c.name;
        EXPECT_EQ(quote_follow_up_due(c.q, kToday), c.follow_up) << c.name;
        EXPECT_EQ(quote_expiring_soon(c.q, kToday), c.expiring) << c.name;
    }
    // The index derives its preset answers once per load; they must equal the rules.
    std::vector<Quote> all;
    for (const auto& c : cases) all.push_back(c.q);
    QuoteListIndex index;
    index.load(all, "", kToday);
    for (std::uint8_t preset = 0; preset <= kListPresetExpiring; ++preset) {
        QuoteListFilter f;
        f.preset = preset;
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (quote_matches_list_filter(all[i], preset, kToday)) expected.push_back(i);
        EXPECT_EQ(index.filter(f), expected) << "preset " << int(preset);
    }
    // The deadline rule by itself covers drafts too; it is quote_follow_up_due that leaves them
    // out, as the draft case in the table shows.
    EXPECT_TRUE(quote_response_overdue("2026-03-09", S::Draft, kToday));
    EXPECT_FALSE(quote_response_overdue("", S::Sent, kToday));
    EXPECT_FALSE(quote_response_overdue("2026-03-09", S::Approved, kToday));
}

TEST(QuoteList, ExpiredSentQuoteIsClosedNotActive) {
    Quote q = quote(QuoteStatus::Sent, "2026-03-09");
    EXPECT_TRUE(quote_matches_list_filter(q, kListPresetClosed, kToday));
    EXPECT_FALSE(quote_matches_list_filter(q, kListPresetActive, kToday));
    EXPECT_TRUE(quote_matches_list_filter(q, static_cast<std::uint8_t>(QuoteStatus::Expired), kToday));
    // The Sent preset goes by the stored status, so the quote matches both it and Expired, while
    // quote_shown_status gives just Expired.
    EXPECT_TRUE(quote_matches_list_filter(q, static_cast<std::uint8_t>(QuoteStatus::Sent), kToday));
    EXPECT_EQ(quote_shown_status(q, kToday), QuoteStatus::Expired);
    EXPECT_EQ(quote_shown_status(quote(QuoteStatus::Approved, "2026-01-01"), kToday), QuoteStatus::Approved);
}

TEST(QuoteList, PresetsFromShortcutsAndBadge) {
    EXPECT_EQ(quote_list_preset_for_status(std::nullopt), kListPresetAll);
    EXPECT_EQ(quote_list_preset_for_status(QuoteStatus::Draft), kListPresetDraft);
    EXPECT_EQ(quote_list_preset_for_status(QuoteStatus::PendingApproval), kListPresetPending);
    EXPECT_EQ(quote_list_preset_for_status(QuoteStatus::Approved), kListPresetApproved);
    EXPECT_EQ(quote_list_preset_for_status(QuoteStatus::Sent), 2);
    EXPECT_EQ(quote_list_filter_badge(2).value_or(""), "Lọc: Đã gửi");
    EXPECT_FALSE(quote_list_filter_badge(kListPresetPending).has_value());
}

TEST(QuoteList, MineSwitchIgnoresCaseAndBlanksAndSalesRole) {
    QuoteListIndex index;
    Quote a = quote(QuoteStatus::Draft);
    a.created_by_id = "  User-7 ";
    Quote b = quote(QuoteStatus::Draft);
    b.created_by_id = "other";
    // The count of own quotes is taken for the user given here. "  User-7 " matches "user-7" once
    // blanks and case are set aside.
    index.load({a, b}, "user-7", kToday);
    EXPECT_EQ(index.counts().mine, 1u);
    QuoteListFilter f;
    f.mine_only = true;
    f.user_id = " user-7";
    EXPECT_EQ(index.filter(f), std::vector<std::size_t>{0});
    f.role = UserRole::Sales;
    EXPECT_EQ(index.filter(f).size(), 2u) << "Sales lists are scoped by the query";
    f.role = UserRole::Manager;
    f.user_id = "  ";
    EXPECT_EQ(index.filter(f).size(), 2u) << "nobody signed in";
    EXPECT_FALSE(quote_mine_chip_shown(UserRole::Sales, "u"));
    EXPECT_FALSE(quote_mine_chip_shown(UserRole::Admin, " "));
    EXPECT_TRUE(quote_mine_chip_shown(UserRole::Admin, "u"));
}

TEST(QuoteList, SearchFindsDocumentReferenceAndCountsOncePerLoad) {
    QuoteListIndex index;
    Quote a = quote(QuoteStatus::Sent, "2026-03-09");
    Quote b = quote(QuoteStatus::PendingApproval);
    b.quote_code = "BG-777";
    b.customer_name = "Công ty Hòa Bình";
    index.load({a, b}, "", kToday);
    QuoteListFilter f;
    // The reference is the code, a dot and the version: BG-001 with version 2 is found as
    // bg-001.2.
    f.search = "bg-001.2";
    EXPECT_EQ(index.filter(f), std::vector<std::size_t>{0});
    f.search = "hoa binh";
    EXPECT_EQ(index.filter(f), std::vector<std::size_t>{1});
    f.search = "";
    f.preset = kListPresetPending;
    EXPECT_EQ(index.filter(f), std::vector<std::size_t>{1});
    EXPECT_EQ(index.counts().all, 2u);
    EXPECT_EQ(index.counts().closed, 1u);
    EXPECT_EQ(index.counts().pending, 1u);
    // The sent quote ran out on 03-09 and counts as closed, and a pending one is not counted as
    // active, which leaves zero.
    EXPECT_EQ(index.counts().active, 0u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
