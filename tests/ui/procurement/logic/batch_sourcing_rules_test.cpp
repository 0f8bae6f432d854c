/*
 * Pins down the rules for answering many sourcing requests at once: which lines start ticked, how
 * a markup turns a cost into suggested and floor prices, how typed texts become answers or a
 * refusal, and which imported sheet fits the requests best. The tests work on values built in
 * place, with no database or window, so they share no state and can run in any order. Line texts
 * and group values meet in build_batch_sourcing_answers, which gives one answer for each ticked
 * line or a single error. The error texts are compared in full, so rewording a message means
 * changing it here too.
 */
#include "ui/procurement/logic/batch_sourcing_rules.h"

#include <gtest/gtest.h>

namespace zarem::ui::procurement {
namespace {

// The supplier, validity, note and quote reference are filled with recognisable old values. A test
// can then tell whether an answer took the group's value or fell back to the request's.
SourcingRequest req(std::int64_t id, SourcingStatus status, std::string name = "Van") {
    SourcingRequest r;
    r.id = id;
    r.status = status;
    r.item_name = std::move(name);
    r.supplier_id = 5;
    r.supplier_name = "NCC cũ";
    r.price_valid_until = "2026-01-31";
    r.public_note = "Ghi chú cũ";
    r.vendor_quote_ref = "Q-OLD";
    r.vendor_quotes_json = "[]";
    return r;
}

// One pending request is enough to leave the others unticked; with none pending, all lines start
// ticked.
TEST(BatchSourcingRules, InitialSelection) {
    using S = SourcingStatus;
    EXPECT_EQ(initial_batch_selection({req(1, S::Priced), req(2, S::Priced), req(3, S::Ready)}),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ(initial_batch_selection({req(1, S::Priced), req(2, S::PendingSourcing), req(3, S::NoSource)}),
              (std::vector<bool>{false, true, false}));
}

TEST(BatchSourcingRules, MarkupsRoundToThousands) {
    struct Case {
        std::int64_t cost;
        int percent;
        std::int64_t suggested, floor;
    };
    // The results go to the nearest thousand. For 1,234,567 at 20%, the suggested price is
    // 1,481,480 and becomes 1,481,000, while the floor at 15% is 1,419,752 and becomes 1,420,000.
    // For 1,000 at 10%, 1,100 and 1,050 both come down to 1,000.
    const Case cases[] = {{1234567, 20, 1481000, 1420000},  // floor at +15%
                          {1234000, 20, 1481000, 1419000},
                          {300, 15, 0, 0},  // under 500 rounds to 0
                          {1000, 10, 1000, 1000},  // floor percent 5 below 11
                          {0, 20, 0, 0}};
    for (const Case& k : cases) {
        const auto [s, f] = apply_batch_line_markup(k.cost, k.percent);
        EXPECT_EQ(s, k.suggested) << k.cost << " +" << k.percent;
        EXPECT_EQ(f, k.floor) << k.cost << " +" << k.percent;
    }
    EXPECT_EQ(group_chip_percents(20), (std::pair<int, int>{20, 15}));
    EXPECT_EQ(group_chip_percents(10), (std::pair<int, int>{10, 5}));
    struct Percents {
        const char* s;
        const char* f;
        int suggested, floor;
    };
    // Empty boxes stand for 20 and 10. The floor is held down to the suggested percent, so 30 with
    // 40 gives 30 and 30, and 0 with 3 gives 0 and 0. Blanks, a percent sign and a zero decimal
    // part are accepted, and 500 is still within range.
    const Percents inputs[] = {{"30", "40", 30, 30}, {"", "", 20, 10},      {"0", "3", 0, 0},
                               {"500", "12", 500, 12}, {" 25 ", "", 25, 10}, {"25%", "1.0", 25, 1},
                               {"4,0", "2", 4, 2}};
    for (const Percents& k : inputs) {
        const auto got = group_markup_percents(k.s, k.f);
        ASSERT_TRUE(got) << k.s << "/" << k.f << ": " << got.error().message;
        EXPECT_EQ(*got, (std::pair<int, int>{k.suggested, k.floor})) << k.s << "/" << k.f;
    }
    // What cannot be read is refused naming its box, never guessed as 20 %,
    // 0 % or 500 %.
    struct Refused {
        const char* s;
        const char* f;
        const char* message;
    };
    const Refused refused[] = {
        {"abc", "10", "Đề xuất % không hợp lệ: \"abc\" (nhập số nguyên từ 0 đến 500, vd: 20)."},
        {"4,5", "10", "Đề xuất % phải là số nguyên từ 0 đến 500 (vd: 20)."},
        {"-5", "3", "Đề xuất % không được âm."},
        {"999999999999999", "10", "Đề xuất % phải từ 0 đến 500%."},
        {"900", "12", "Đề xuất % phải từ 0 đến 500%."},
        {"20", "x", "Sàn % không hợp lệ: \"x\" (nhập số nguyên từ 0 đến 500, vd: 20)."},
        {"20", "-1", "Sàn % không được âm."},
    };
    for (const Refused& k : refused) {
        const auto got = group_markup_percents(k.s, k.f);
        ASSERT_FALSE(got) << k.s << "/" << k.f;
        EXPECT_EQ(got.error().message, k.message) << k.s << "/" << k.f;
    }
    // With no line to apply to, the percents are not mentioned and a separate notice is returned.
    EXPECT_EQ(batch_markup_notice(30, 30, 2), "Đã áp biên +30% (Giá đề xuất) / +30% (Giá sàn) cho 2 dòng có Giá vốn.");
    EXPECT_EQ(batch_markup_notice(20, 15, 0), kBatchNoCostNotice);
}

// Three lines go in: one with prices, one marked as having no source and one not ticked. Two
// answers come out, in the order of the lines. Both cases use the same lines and change only the
// group values.
TEST(BatchSourcingRules, AnswersTakeTheGroupValuesBeforeTheRequests) {
    using S = SourcingStatus;
    // The fields are set by position: request, ticked, no source, SKU, unit, cost, suggested
    // price, floor, lead time. The cost is written with grouping dots and the suggested price
    // without, and both must read as amounts.
    BatchLineInput priced{req(1, S::PendingSourcing), true, false, " VT-1 ", "Bộ", "1.000.000", "1200000", "", " 3 ngày "};
    // The price texts and the lead time are filled in on purpose, to show that a line without a
    // source drops them.
    BatchLineInput none{req(2, S::PendingSourcing), true, true, "X", "Y", "100", "50", "900", "lâu"};
    // Ticked, this line would be refused for having no price; unticked, it is passed over without
    // being checked.
    BatchLineInput skipped{req(3, S::PendingSourcing), false, false, "", "", "", "", "", ""};
    struct Case {
        const char* name;
        BatchCommonInput common;
        std::optional<std::int64_t> supplier_id;
        std::string supplier_name, valid, note;
    };
    // A group text made of blanks counts as not given, so the second case falls back to supplier 5
    // and the old date and note. A date typed as 31/12/2026 is stored as 2026-12-31.
    const Case cases[] = {
        {"group values", {9, " NCC mới ", "31/12/2026", " Giao tại kho ", true}, 9, "NCC mới", "2026-12-31", "Giao tại kho"},
        {"request values", {std::nullopt, " ", "", "  ", true}, 5, "NCC cũ", "2026-01-31", "Ghi chú cũ"},
    };
    for (const Case& k : cases) {
        auto out = build_batch_sourcing_answers(k.common, {priced, none, skipped});
        ASSERT_TRUE(out) << k.name << ": " << out.error().message;
        ASSERT_EQ(out->size(), 2u) << k.name;
        const b2b::BatchSourcingAnswer& p = (*out)[0];
        EXPECT_EQ(p.response.supplier_id, k.supplier_id) << k.name;
        EXPECT_EQ(p.response.supplier_name, k.supplier_name) << k.name;
        EXPECT_EQ(p.response.price_valid_until, k.valid) << k.name;
        EXPECT_EQ(p.response.public_note, k.note) << k.name;
        EXPECT_EQ(p.response.cost_price, 1000000) << k.name;
        EXPECT_EQ(p.response.lead_time, "3 ngày") << k.name;
        EXPECT_TRUE(p.response.apply_to_catalog) << k.name;
        EXPECT_EQ(p.response.vendor_quote_ref, "Q-OLD") << k.name;
        EXPECT_TRUE(p.standardise) << k.name;
        EXPECT_EQ(p.sku, "VT-1") << k.name;
        const b2b::BatchSourcingAnswer& n = (*out)[1];
        EXPECT_EQ(n.response.status, S::NoSource) << k.name;
        EXPECT_EQ(n.response.supplier_id, std::nullopt) << k.name;
        EXPECT_EQ(n.response.supplier_name, "") << k.name;
        EXPECT_EQ(n.response.cost_price, 0) << k.name;
        EXPECT_EQ(n.response.floor_price, 0) << k.name;  // a floor above the price is no matter here
        EXPECT_EQ(n.response.lead_time, "") << k.name;
        EXPECT_FALSE(n.response.apply_to_catalog) << k.name;
        EXPECT_FALSE(n.standardise) << k.name;
        EXPECT_EQ(n.response.public_note, k.note) << k.name;
    }
}

// The first fault found is the one reported: the validity date before the lines, then the lines in
// their given order.
TEST(BatchSourcingRules, RefusalsInOrder) {
    using S = SourcingStatus;
    BatchLineInput empty{req(1, S::PendingSourcing, "Van A"), true, false, "", "", "", "", "", ""};
    BatchLineInput below{req(2, S::PendingSourcing, "Bơm B"), true, false, "", "", "100", "450000", "500000", ""};
    BatchLineInput fine{req(3, S::PendingSourcing), true, false, "", "", "100", "", "", ""};
    BatchLineInput off{req(4, S::PendingSourcing), false, false, "", "", "", "", "", ""};
    struct Case {
        const char* name;
        std::string validity;
        std::vector<BatchLineInput> lines;
        std::string message;
    };
    // The first case pairs the bad date with a line that would be refused as well, and the second
    // puts two faulty lines after a good one. The message then shows which check ran first.
    const Case cases[] = {
        {"date first", "31-12", {empty}, kBatchValidityMessage},
        {"no price", "", {fine, empty, below},
         "Dòng \"Van A\": vui lòng nhập Giá vốn hoặc Giá bán đề xuất (hoặc bỏ tick / chuyển Không nguồn)."},
        {"below floor", "", {below}, "Dòng \"Bơm B\": Giá sàn (500.000 đ) không được cao hơn giá bán đề xuất (450.000 đ)."},
        {"nothing ticked", "", {off}, kBatchNothingSelectedMessage},
        // A price that does not read is refused by its line and field, never
        // stored as "Giá sàn: 0 đ".
        {"floor in words", "",
         {BatchLineInput{req(5, S::PendingSourcing, "Van C"), true, false, "", "", "100", "", "10 ngày", ""}},
         "Dòng \"Van C\": Giá sàn không hợp lệ: \"10 ngày\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"negative cost", "",
         {BatchLineInput{req(6, S::PendingSourcing, "Van D"), true, false, "", "", "-100", "", "", ""}},
         "Dòng \"Van D\": Giá vốn không được âm."},
        {"suggested shorthand", "",
         {BatchLineInput{req(7, S::PendingSourcing, "Van E"), true, false, "", "", "100", "5tr", "", ""}},
         "Dòng \"Van E\": Giá bán đề xuất không hợp lệ: \"5tr\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
    };
    for (const Case& k : cases) {
        BatchCommonInput common;
        common.validity = k.validity;
        auto out = build_batch_sourcing_answers(common, k.lines);
        ASSERT_FALSE(out) << k.name;
        EXPECT_EQ(out.error().message, k.message) << k.name;
    }
    EXPECT_EQ(batch_success_message(3, "BG-1"), "Đã trả giá đồng loạt 3 dòng cho BG-1.");
}

TEST(BatchSourcingRules, MostMatchesWinsAndTheLaterSheetOnATie) {
    SourcingRequest a = req(1, SourcingStatus::PendingSourcing, "Van");
    a.sku = "SKU-A";
    SourcingRequest b = req(2, SourcingStatus::PendingSourcing, "Bơm");
    b.sku = "SKU-B";
    const std::vector<SourcingRequest> requests = {a, b};
    // Puts the header row first, so a sheet with an empty body still has one row but nothing to
    // match.
    auto sheet = [](std::string name, std::vector<std::vector<std::string>> body) {
        ImportTable t;
        t.source_name = std::move(name);
        t.rows.push_back({"Mã SKU", "Đơn giá NCC"});
        for (auto& r : body) t.rows.push_back(std::move(r));
        return t;
    };
    const ImportTable only_a = sheet("A", {{"SKU-A", "100"}});
    const ImportTable only_b = sheet("B", {{"SKU-B", "200"}});
    const ImportTable both = sheet("AB", {{"SKU-A", "300"}, {"SKU-B", "400"}});
    const ImportTable none = sheet("Trống", {});

    // A and B match one request each, so the later one, B, wins, and its row points at
    // requests[1]. The empty sheet comes last and still does not win, since it matches nothing.
    auto tie = best_price_sheet(requests, {only_a, only_b, none});
    ASSERT_TRUE(tie);
    ASSERT_EQ(tie->rows.size(), 1u);
    EXPECT_EQ(tie->rows[0].request_index, 1u);  // the later of the two
    // Here the sheet with two matches comes first and still beats the later one with a single
    // match, so position matters only on a tie.
    auto most = best_price_sheet(requests, {both, only_b});
    ASSERT_TRUE(most);
    ASSERT_EQ(most->rows.size(), 2u);
    EXPECT_EQ(most->rows[0].unit_price, 300);
    // With no match in any sheet there is no result at all, rather than one with zero rows.
    EXPECT_FALSE(best_price_sheet(requests, {none}));
}

}  // namespace
}  // namespace zarem::ui::procurement
