/*
 * Follows a supplier price request from the list to the saved answer. The list half covers the
 * status chips, the accent-free search, the grouping by quotation code and the cache that holds
 * their result. The dialog half covers the prefilled fields, the profit figures, the supplier
 * match, the vendor quotes written as JSON, the checks before saving and the message afterwards.
 * Dates such as today are passed in as text, and each test builds its own rows, so no test depends
 * on the clock or on another test.
 */
#include "ui/procurement/logic/sourcing_rules.h"

#include <gtest/gtest.h>

#include "ui/procurement/logic/option_chip_rules.h"

namespace zarem::ui::procurement {
namespace {

// The status defaults to pending, so a row made without one is accepted by chip 0. The item name
// is never empty, which matters to the search test; the dates, people and notes are left for each
// test to set.
SourcingRequest req(std::int64_t id, std::optional<std::int64_t> quote_id, std::string code,
                    SourcingStatus status = SourcingStatus::PendingSourcing) {
    SourcingRequest r;
    r.id = id;
    r.quote_id = quote_id;
    r.quote_code = std::move(code);
    r.status = status;
    r.item_name = "Hàng " + std::to_string(id);
    return r;
}

// Chip 0 is pending, 1 priced, 2 no source and 3 everything. A request falls under just one of the
// first three, so 2 + 2 + 1 gives the 5 of the last chip. The filter must put Ready under chip 1
// as the count does, or a chip would show another number than its rows.
TEST(SourcingFilterRules, ChipsCountEveryRequestAndReadyCountsAsPriced) {
    using S = SourcingStatus;
    const std::vector<SourcingRequest> rows = {req(1, 1, "A", S::PendingSourcing), req(2, 1, "A", S::Ready),
                                               req(3, 1, "A", S::Priced), req(4, 1, "A", S::NoSource),
                                               req(5, 1, "A", S::PendingSourcing)};
    const SourcingCounts c = count_sourcing_statuses(rows);
    EXPECT_EQ(c.of(0), 2u);
    EXPECT_EQ(c.of(1), 2u);
    EXPECT_EQ(c.of(2), 1u);
    EXPECT_EQ(c.of(3), 5u);
    struct Case {
        std::uint8_t filter;
        S status;
        bool shown;
    };
    const Case cases[] = {{0, S::PendingSourcing, true}, {0, S::Priced, false}, {1, S::Ready, true},
                          {1, S::Priced, true},          {1, S::NoSource, false}, {2, S::NoSource, true},
                          {2, S::Ready, false},          {3, S::NoSource, true}};
    // The casts keep a failure readable: a std::uint8_t would be streamed as a raw character.
    for (const Case& k : cases)
        EXPECT_EQ(sourcing_filter_accepts(k.filter, k.status), k.shown) << int(k.filter) << "/" << int(k.status);
}

// One field at a time holds the text, so a field left out of the search fails under its own name.
// The stored text has accents and capitals, the query has neither.
TEST(SourcingFilterRules, SearchReadsTheEightFieldsInOrderWithoutAccents) {
    SourcingRequest base = req(1, 3, "");
    struct Case {
        const char* field;
        // A pointer to member lets one loop write to each of the eight fields in turn.
        std::string SourcingRequest::*member;
    };
    const Case cases[] = {{"quote_code", &SourcingRequest::quote_code},     {"sku", &SourcingRequest::sku},
                          {"item_name", &SourcingRequest::item_name},       {"supplier", &SourcingRequest::supplier_name},
                          {"requested_by", &SourcingRequest::requested_by}, {"responded_by", &SourcingRequest::responded_by},
                          {"vendor_ref", &SourcingRequest::vendor_quote_ref}, {"note", &SourcingRequest::public_note}};
    for (const Case& k : cases) {
        SourcingRequest r = base;
        // The helper has filled in the item name; once it is cleared, the field under test is the
        // only one with text. The item_name case writes it again on the next line.
        r.item_name.clear();
        r.*(k.member) = "Đồng hồ Ánh Dương";
        const std::vector<SourcingRequest> rows = {r};
        // The walk reads and moves this position, so it goes back to 0 before the second query;
        // otherwise that miss could come from having reached the end of the list.
        std::size_t pos = 0;
        EXPECT_TRUE(next_matching_sourcing_request(rows, pos, 3, "anh duong")) << k.field;
        pos = 0;
        EXPECT_FALSE(next_matching_sourcing_request(rows, pos, 3, "bien tan")) << k.field;
    }
    // The chip first, then the query; the walk goes on past a miss.
    const std::vector<SourcingRequest> rows = {req(1, 1, "BG-1", SourcingStatus::Priced), req(2, 1, "BG-1"),
                                               req(3, 1, "BG-2")};
    // One position runs through all the calls. Request 1 matches "bg-" but is priced, so chip 0
    // passes over it; then come 2 and 3, and the last call finds the list used up.
    std::size_t pos = 0;
    auto first = next_matching_sourcing_request(rows, pos, 0, "bg-");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 2);
    auto second = next_matching_sourcing_request(rows, pos, 0, "bg-");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 3);
    EXPECT_FALSE(next_matching_sourcing_request(rows, pos, 0, "bg-"));
}

// Requests share a group when their trimmed codes are equal, and a blank code is replaced by one
// made from the quotation id. Those without a quotation are never merged, not even with each
// other. The six rows therefore give four groups in order of first appearance: 9, then 8 and 4,
// then 7 and 5, then 6.
TEST(SourcingGroupRules, KeysTitlesAndFirstAppearanceOrder) {
    std::vector<SourcingRequest> rows = {
        req(9, std::nullopt, "BG-X"),  // standalone: its own group whatever its code
        req(8, 12, "  "),              // blank code: BG-#12
        req(7, 5, " BG-2026-01 "),
        req(6, 0, ""),                 // quote id 0 counts as none
        req(5, 6, "BG-2026-01"),       // another quotation, the same code
        req(4, 12, ""),
    };
    // Rows 1 and 5 are requests 8 and 4, both in group BG-#12. The later row holds the earlier
    // date and the only requester, so taking either from the group's first row would fail.
    rows[1].needed_by = "2026-03-10";
    rows[5].needed_by = " 2026-03-02 ";
    rows[5].requested_by = " Lan ";
    rows[5].status = SourcingStatus::Priced;
    const auto groups = group_sourcing_requests(rows);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_TRUE(groups[0].is_standalone);
    EXPECT_EQ(groups[0].title, "Hỏi giá sản phẩm mới (Độc lập)");
    // A group without a quotation carries 0 here.
    EXPECT_EQ(groups[0].quote_id, 0);
    EXPECT_EQ(groups[1].title, "BG-#12");
    ASSERT_EQ(groups[1].requests.size(), 2u);
    EXPECT_EQ(groups[1].requests[1].id, 4);
    EXPECT_EQ(groups[1].earliest_needed_by, "2026-03-02");
    EXPECT_EQ(groups[1].requester, "Lan");
    // Request 4 was set to priced above, which leaves only request 8 pending.
    EXPECT_EQ(groups[1].pending_count, 1u);
    EXPECT_EQ(groups[2].title, "BG-2026-01");
    EXPECT_EQ(groups[2].quote_id, 5);  // the first request's
    EXPECT_EQ(groups[2].requests.size(), 2u);
    EXPECT_TRUE(groups[3].is_standalone);
    EXPECT_EQ(groups[3].requests.front().id, 6);
}

// A request needed today is not late yet: 9 May is overdue on 10 May, 10 May is not. Spaces around
// the date are ignored, a blank date is never overdue, and an answered request is not overdue
// however old its date.
TEST(SourcingGroupRules, OverdueOnlyWhilePendingAndStrictlyBeforeToday) {
    struct Case {
        const char* needed;
        SourcingStatus status;
        bool overdue;
    };
    const Case cases[] = {{"2026-05-09", SourcingStatus::PendingSourcing, true},
                          {"2026-05-10", SourcingStatus::PendingSourcing, false},
                          {" 2026-05-09 ", SourcingStatus::PendingSourcing, true},
                          {"  ", SourcingStatus::PendingSourcing, false},
                          {"2026-01-01", SourcingStatus::Priced, false},
                          {"2026-01-01", SourcingStatus::NoSource, false}};
    for (const Case& k : cases) {
        SourcingRequest r = req(1, 1, "A", k.status);
        r.needed_by = k.needed;
        EXPECT_EQ(sourcing_request_overdue(r, "2026-05-10"), k.overdue) << k.needed;
    }
}

// The refresh returns true when it rebuilt and false when it kept what it had. The steps change
// the chip, then the query, then the rows together with a higher data version.
TEST(SourcingGroupRules, CacheRebuildsOnlyOnAChange) {
    std::vector<SourcingRequest> rows = {req(1, 1, "A"), req(2, 2, "B", SourcingStatus::Priced)};
    SourcingTabCache cache;
    EXPECT_TRUE(refresh_sourcing_tab_cache(cache, rows, 1, 0, ""));
    // Chip 0 hides the priced request of B; chip 3 below brings its group back.
    EXPECT_EQ(cache.groups.size(), 1u);
    EXPECT_FALSE(refresh_sourcing_tab_cache(cache, rows, 1, 0, ""));
    EXPECT_TRUE(refresh_sourcing_tab_cache(cache, rows, 1, 3, ""));
    EXPECT_EQ(cache.groups.size(), 2u);
    EXPECT_TRUE(refresh_sourcing_tab_cache(cache, rows, 1, 3, "b"));
    ASSERT_EQ(cache.groups.size(), 1u);
    EXPECT_EQ(cache.groups[0].key, "B");
    rows.push_back(req(3, 3, "C"));
    EXPECT_TRUE(refresh_sourcing_tab_cache(cache, rows, 2, 3, ""));
    EXPECT_EQ(cache.counts.all, 3u);
    EXPECT_EQ(cache.groups.size(), 3u);

    // Rows folded by the load are taken as they are; a list of another
    // length is not.
    std::vector<PreparedSearchRow> folded;
    // One prepared row for each request, in the same order as the list.
    for (const auto& r : rows) folded.push_back(prepare_sourcing_search_row(r));
    // Two prepared rows for three requests are turned down, and the cache stays at version 2.
    // Taking them would leave a request without its search text.
    adopt_sourcing_haystacks(cache, rows, std::vector<PreparedSearchRow>(folded.begin(), folded.end() - 1), 3);
    EXPECT_EQ(cache.data_version, 2u);
    adopt_sourcing_haystacks(cache, rows, folded, 3);
    EXPECT_EQ(cache.data_version, 3u);
    // Adopting the rows records version 3 but does not stand in for a refresh: the next call, here
    // with a new query too, still rebuilds. Only the repeat after it finds nothing to do.
    EXPECT_TRUE(refresh_sourcing_tab_cache(cache, rows, 3, 3, "c"));
    ASSERT_EQ(cache.groups.size(), 1u);
    EXPECT_EQ(cache.groups[0].key, "C");
    EXPECT_FALSE(refresh_sourcing_tab_cache(cache, rows, 3, 3, "c"));
}

// The code shown keeps the quotation title as it is, slash and spaces included; only the file name
// replaces such characters. Standalone requests share one fixed code, as their title is a
// sentence.
TEST(SourcingRfqRules, CodeAndFileSafeName) {
    SourcingRequestGroup standalone;
    standalone.is_standalone = true;
    standalone.title = kStandaloneGroupTitle;
    EXPECT_EQ(sourcing_rfq_code(standalone), "RFQ-HANG-MOI");
    SourcingRequestGroup quoted;
    quoted.title = "BG/2026 #7";
    EXPECT_EQ(sourcing_rfq_code(quoted), "BG/2026 #7");
    struct Case {
        const char* code;
        const char* name;
    };
    // Each character other than a plain letter, digit, underscore or hyphen becomes one hyphen,
    // and hyphens at the ends are cut. "/2026 #7" thus keeps two in a row, while "###" leaves
    // nothing. Đ takes two bytes in UTF-8 but gives a single hyphen in "A-B", so the replacement
    // goes by character and not by byte.
    const Case cases[] = {{"BG/2026 #7", "RFQ-NCC-BG-2026--7.xlsx"},
                          {"BG/2026 01#7", "RFQ-NCC-BG-2026-01-7.xlsx"},
                          {"###", "RFQ-NCC-.xlsx"},
                          {"ĐƠN-1", "RFQ-NCC-N-1.xlsx"},
                          {"AĐB", "RFQ-NCC-A-B.xlsx"},
                          {"bg_2026_x", "RFQ-NCC-bg_2026_x.xlsx"},
                          {"RFQ-HANG-MOI", "RFQ-NCC-RFQ-HANG-MOI.xlsx"}};
    for (const Case& k : cases) EXPECT_EQ(sourcing_rfq_file_name(k.code), k.name) << k.code;
}

// An amount of 0 or less opens as an empty field, and a blank unit falls back to "Cái".
TEST(SourcingDialogRules, Prefill) {
    EXPECT_EQ(money_input_text(0), "");
    EXPECT_EQ(money_input_text(-5), "");
    EXPECT_EQ(money_input_text(1500000), "1.500.000");
    EXPECT_EQ(unit_input_text("   "), "Cái");
    EXPECT_EQ(unit_input_text(" Bộ "), "Bộ");
    // Only NoSource is kept when the dialog opens; the other statuses, pending included, start on
    // Priced.
    EXPECT_EQ(initial_response_status(SourcingStatus::NoSource), SourcingStatus::NoSource);
    for (SourcingStatus s : {SourcingStatus::Ready, SourcingStatus::PendingSourcing, SourcingStatus::Priced})
        EXPECT_EQ(initial_response_status(s), SourcingStatus::Priced);

    struct Case {
        const char* name;
        std::optional<std::int64_t> quote_id;
        const char* note;
        const char* responded;
        bool spec_note;
        const char* placeholder;
        const char* text;
    };
    // A note that is not blank counts as the specification from sales while nobody has responded.
    // Only for a standalone request does that also empty the answer field and change its
    // placeholder; for a quotation the same note is still prefilled. A blank note is prefilled as
    // it stands, spaces included.
    const Case cases[] = {
        {"standalone unanswered", std::nullopt, " Loại 3 pha ", "", true, kStandaloneNotePlaceholder, ""},
        {"standalone answered", std::nullopt, "Giao 3 ngày", "Mua", false, kPublicNotePlaceholder, "Giao 3 ngày"},
        {"quotation unanswered", 4, "Loại 3 pha", "", true, kPublicNotePlaceholder, "Loại 3 pha"},
        {"standalone blank note", std::nullopt, "  ", "", false, kPublicNotePlaceholder, "  "},
    };
    for (const Case& k : cases) {
        SourcingRequest r = req(1, k.quote_id, "");
        r.public_note = k.note;
        r.responded_by = k.responded;
        EXPECT_EQ(sales_spec_note_of(r).has_value(), k.spec_note) << k.name;
        const PublicNotePrefill p = public_note_prefill(r);
        EXPECT_EQ(p.placeholder, k.placeholder) << k.name;
        EXPECT_EQ(p.text, k.text) << k.name;
    }
}

// The two names are compared after trimming, so spaces alone keep the supplier linked, while one
// missing letter drops the link. Typing never creates a link where there was none.
TEST(SourcingDialogRules, TypedNameUnlinksOnlyWhenItDiffers) {
    EXPECT_EQ(supplier_id_after_typing(7, " Ánh Dương ", "Ánh Dương"), 7);
    EXPECT_EQ(supplier_id_after_typing(7, "Ánh Dương", "Ánh Dươn"), std::nullopt);
    EXPECT_EQ(supplier_id_after_typing(std::nullopt, "", "X"), std::nullopt);
}

// The margin is a share of the selling price, not of the cost: 250.000 / 1.250.000 is 20 %, and a
// loss of 200.000 on 800.000 is -25 %. Cost and suggested price must both be above 0, or nothing
// is shown and the figures stay 0. The warning needs a floor that is set and lies below the cost;
// a floor of 0 counts as not set.
TEST(SourcingDialogRules, FiguresAndFloorWarning) {
    struct Case {
        std::int64_t cost, suggested, floor;
        bool shown;
        std::int64_t profit;
        double margin;
        bool warning;
    };
    const Case cases[] = {{1000000, 1250000, 0, true, 250000, 20.0, false},
                          {1000000, 1250000, 900000, true, 250000, 20.0, true},
                          {800000, 1000000, 0, true, 200000, 20.0, false},
                          {600000, 1000000, 500000, true, 400000, 40.0, true},
                          {1000000, 800000, 0, true, -200000, -25.0, false},
                          {0, 900000, 500000, false, 0, 0.0, false},
                          {400000, 0, 500000, false, 0, 0.0, false}};
    for (const Case& k : cases) {
        const SourcingFigures f = sourcing_response_figures(k.cost, k.suggested, k.floor);
        EXPECT_EQ(f.shown, k.shown) << k.cost << "/" << k.suggested;
        EXPECT_EQ(f.profit, k.profit) << k.cost << "/" << k.suggested;
        EXPECT_DOUBLE_EQ(f.margin_percent, k.margin) << k.cost << "/" << k.suggested;
        EXPECT_EQ(f.floor_below_cost, k.warning) << k.cost << "/" << k.suggested;
    }
    // The preset of the dialog: below 1.000 đ left as it is.
    EXPECT_EQ(preset_markup_price(850, 15), 978);
    // 1.234.567 plus 20 % is 1.481.480,4, which comes down to whole thousands. The 977,5 of the
    // case above is under 1.000, so it is only rounded to a whole đồng.
    EXPECT_EQ(preset_markup_price(1234567, 20), 1481000);
    EXPECT_EQ(preset_markup_price(0, 20), 0);
}

// Company names are tried across the whole list before any contact name. Case is ignored for
// accented letters too, and so are the spaces around a name. The whole name has to match: "Bình
// Minh" alone does not find "Công ty Bình Minh", and a blank text finds nobody.
TEST(SourcingDialogRules, SupplierMatchingByCompanyThenName) {
    Supplier a;
    a.id = 1;
    a.name = "Ánh Dương";
    a.company_name = "Công ty Bình Minh";
    Supplier b;
    b.id = 2;
    b.name = "Chị Hoa";
    b.company_name = " ÁNH DƯƠNG ";
    const std::vector<Supplier> list = {a, b};
    EXPECT_EQ(match_supplier_by_name(list, "ánh dương"), 2);  // a company name wins over an earlier contact name
    EXPECT_EQ(match_supplier_by_name(list, "CHỊ HOA"), 2);
    EXPECT_EQ(match_supplier_by_name(list, "công ty bình minh"), 1);
    EXPECT_EQ(match_supplier_by_name(list, "Bình Minh"), std::nullopt);
    EXPECT_EQ(match_supplier_by_name(list, "  "), std::nullopt);
}

// The lowest cost is worked out once and each quote is then compared with it, so equal quotes are
// all marked. A cost of 0 means no price was given: it neither wins over 700 nor gets marked when
// it stands alone.
TEST(SourcingDialogRules, BestPriceTiesAndZeroCost) {
    auto q = [](std::int64_t cost) {
        VendorQuoteOption o;
        o.supplier_name = "NCC";
        o.unit_cost = cost;
        return o;
    };
    struct Case {
        const char* name;
        std::vector<std::int64_t> costs;
        // One flag for each cost, in the same order; the loop below uses one index for both.
        std::vector<bool> marked;
    };
    const Case cases[] = {{"lowest", {1200000, 1150000}, {false, true}},
                          {"tie", {900, 900, 1000}, {true, true, false}},
                          {"one", {5}, {true}},
                          {"zero never", {0, 700}, {false, true}},
                          {"only zero", {0}, {false}}};
    for (const Case& k : cases) {
        std::vector<VendorQuoteOption> quotes;
        for (auto c : k.costs) quotes.push_back(q(c));
        const auto best = best_vendor_quote_cost(quotes);
        for (std::size_t i = 0; i < quotes.size(); ++i)
            EXPECT_EQ(is_best_vendor_quote(quotes[i], best), k.marked[i]) << k.name << " #" << i;
    }
}

// A supplier id, a supplier name or a quote reference alone is enough to keep a row; a note alone
// is not. The result is compared as text, so the order of the keys is checked along with the
// values.
TEST(SourcingDialogRules, StoredQuotesDropEmptyRowsAndKeepKeyOrder) {
    VendorQuoteOption empty;
    empty.note = "chỉ ghi chú";
    VendorQuoteOption only_ref;
    only_ref.quote_ref = " Q-1 ";
    VendorQuoteOption only_id;
    only_id.supplier_id = 4;
    VendorQuoteOption negative;
    negative.supplier_name = " NCC A ";
    // The name keeps this row, and its cost below zero is written as 0.
    negative.unit_cost = -3;
    const std::vector<VendorQuoteOption> rows = {empty, only_ref, only_id, negative};
    EXPECT_EQ(vendor_quotes_json_of(rows),
              "[{\"supplier_id\":null,\"supplier_name\":\"\",\"unit_cost\":0,\"lead_time\":\"\",\"quote_ref\":\"Q-1\","
              "\"note\":\"\"},"
              "{\"supplier_id\":4,\"supplier_name\":\"\",\"unit_cost\":0,\"lead_time\":\"\",\"quote_ref\":\"\","
              "\"note\":\"\"},"
              "{\"supplier_id\":null,\"supplier_name\":\"NCC A\",\"unit_cost\":0,\"lead_time\":\"\",\"quote_ref\":\"\","
              "\"note\":\"\"}]");
    // When every row is dropped the result is still a JSON array, the same as for no rows at all.
    EXPECT_EQ(vendor_quotes_json_of(std::vector<VendorQuoteOption>{empty}), "[]");
    EXPECT_EQ(vendor_quotes_json_of(std::vector<VendorQuoteOption>{}), "[]");
}

// The date is checked before the prices: the first case lacks both and must be refused for its
// date. A priced answer needs a cost or a suggested price, and a suggested price above 0 may not
// lie below the floor: 450.000 under 500.000 is refused, while 0 under 700.000 passes. An answer
// of no source needs a note, and prices typed beside it do not make up for a missing one.
TEST(SourcingDialogRules, SubmitChecksInOrder) {
    using S = SourcingStatus;
    struct Case {
        const char* name;
        // Filled by position: status, validity date, cost, suggested price, floor price, note.
        TwoLayerCheck check;
        std::optional<std::string> refusal;
        // What a passing check returns: the typed date as YYYY-MM-DD, or an empty text when none
        // was typed.
        std::string date;
    };
    const Case cases[] = {
        {"bad date first", {S::Priced, "31-12", 0, 0, 0, ""}, kValidityDateMessage, ""},
        {"dmy", {S::Priced, "31/12/2026", 1, 0, 0, ""}, std::nullopt, "2026-12-31"},
        {"iso", {S::Priced, " 2026-12-31 ", 1, 0, 0, ""}, std::nullopt, "2026-12-31"},
        {"no price", {S::Priced, "", 0, 0, 500000, ""}, kNeedPriceMessage, ""},
        {"below floor", {S::Priced, "", 400000, 450000, 500000, ""}, kBelowFloorMessage, ""},
        {"suggested 0 with floor", {S::Priced, "", 500000, 0, 700000, ""}, std::nullopt, ""},
        {"cost 0 suggested set", {S::Priced, "", 0, 900000, 0, ""}, std::nullopt, ""},
        {"no source without note", {S::NoSource, "", 100, 200, 0, ""}, kNoSourceNoteMessage, ""},
        {"no source with note", {S::NoSource, "", 0, 0, 0, "Hãng ngừng sản xuất"}, std::nullopt, ""},
    };
    for (const Case& k : cases) {
        auto r = check_two_layer_answer(k.check);
        if (k.refusal) {
            ASSERT_FALSE(r) << k.name;
            EXPECT_EQ(r.error().message, *k.refusal) << k.name;
        } else {
            // An ASSERT, so that the value below is not read from a refusal. The streamed error is
            // evaluated only on failure, when there is one to read.
            ASSERT_TRUE(r) << k.name << ": " << r.error().message;
            EXPECT_EQ(*r, k.date) << k.name;
        }
    }
}

// The first flag marks a standalone request. For it the second flag chooses between the catalog
// wording and a plain reply to sales, while a quotation's text stays the same with either value.
// The third adds the Cloud note before the full stop.
TEST(SourcingDialogRules, SuccessMessagesByKind) {
    EXPECT_EQ(two_layer_success_message("Van", false, true, false), "Đã trả giá 2 lớp cho \"Van\" và đồng bộ về Báo giá.");
    EXPECT_EQ(two_layer_success_message("Van", false, false, true),
              "Đã trả giá 2 lớp cho \"Van\" và đồng bộ về Báo giá · Đã đồng bộ Cloud.");
    EXPECT_EQ(two_layer_success_message("Van", true, true, false),
              "Đã trả giá 2 lớp cho \"Van\" và đồng bộ vào Danh mục Vật tư.");
    EXPECT_EQ(two_layer_success_message("Van", true, false, false), "Đã phản hồi hỏi giá sản phẩm mới \"Van\" cho Sales.");
}

}  // namespace
}  // namespace zarem::ui::procurement
