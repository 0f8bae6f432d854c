/*
 * Pins down the arithmetic and lookups behind the procurement chips: ids, labels, markup prices,
 * VAT limits and bank presets. The first tests walk whole option tables, so a newly added chip,
 * rate or markup is covered without a new case. The later ones are tables of worked inputs, where
 * prices are whole đồng and rounding goes half up. The chip functions are called on plain values,
 * with no widget or database, so the cases can run in any order.
 */
#include "ui/procurement/logic/option_chip_rules.h"

#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zarem::ui::procurement {
namespace {

TEST(ProcurementChipRules, EveryMemberHasItsOwnPrefix) {
    // Holds views, not copies, so every prefix must point at text that outlives the loop's local
    // spec.
    std::set<std::string_view> prefixes;
    std::size_t dates = 0;
    for (std::size_t i = 0; i < kProcurementChipCount; ++i) {
        const auto spec = procurement_chip_spec(static_cast<ProcurementChip>(i));
        EXPECT_FALSE(spec.prefix.empty()) << i;
        EXPECT_TRUE(prefixes.insert(spec.prefix).second) << spec.prefix;
        if (spec.kind == ChipKind::QuickDate) ++dates;
    }
    EXPECT_EQ(dates, 10u);
}

TEST(ProcurementChipRules, PerLineRowsNeverShareAnId) {
    // Lines 1..30 of one dialog, each with the four VAT chips (and the markups).
    std::set<std::int64_t> vat_ids, markup_ids;
    for (std::int64_t line = 0; line < 30; ++line) {
        // Rates and markups go into separate sets, so a VAT chip and a markup chip of one line may
        // carry the same number.
        for (int rate : kVatRateOptions) EXPECT_TRUE(vat_ids.insert(line_chip_number(line, rate)).second) << line;
        for (int mk : kMarkupOptions) EXPECT_TRUE(markup_ids.insert(line_chip_number(line, mk)).second) << line;
    }
    // Fits line * 100 + value: 3 * 100 + 10. With that scheme an option of 100 or more would run
    // into the ids of the next line.
    EXPECT_EQ(line_chip_number(3, 10), 310);
    EXPECT_EQ(supplier_chip_number(42), 42);
    EXPECT_EQ(supplier_chip_number(-1), 0);
}

TEST(ProcurementChipRules, Labels) {
    EXPECT_EQ(vat_chip_label(0), "0%");
    EXPECT_EQ(vat_chip_label(10), "10%");
    EXPECT_EQ(markup_chip_label(15), "+15%");
}

TEST(ProcurementChipRules, PresetMarkupRoundsToTheDongThenTheThousand) {
    struct Case {
        std::int64_t cost;
        int markup;
        std::int64_t expected;
    };
    // The rounding step follows the marked-up price, not the cost: 999 is under 1000, but its
    // price of 1149 is not, so it goes to the thousand. Zero and negative costs give 0.
    const Case cases[] = {
        {999, 15, 1000},              // 1149 -> from 1000 up, to the thousand
        {500, 15, 575},               // below 1000: to the đồng only
        {1'000'000, 20, 1'200'000},
        {1'234'567, 25, 1'543'000},   // 1 543 208.75 -> 1 543 209 -> 1 543 000
        {1'234'600, 25, 1'543'000},   // 1 543 250 -> half up stays below 1 543 500
        {1'235'600, 25, 1'545'000},   // 1 544 500 -> half up
        {0, 15, 0},
        {-5, 15, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preset_markup_price(c.cost, c.markup), c.expected) << c.cost << " +" << c.markup;
}

TEST(ProcurementChipRules, BatchMarkupGivesTheTwoPricesRoundedToTheThousand) {
    struct Case {
        std::int64_t cost;
        int markup;
        std::int64_t suggested;
        std::int64_t floor;
    };
    // The floor price uses the markup less 5 points, so 20 gives 15% and 1 150 000. Each price is
    // rounded by itself, which is why small costs can end with both equal.
    const Case cases[] = {
        {1'000'000, 20, 1'200'000, 1'150'000},
        {1'000'000, 15, 1'150'000, 1'100'000},
        {1'000'000, 10, 1'100'000, 1'050'000},  // below 11 the floor markup is 5
        {1'300, 25, 2'000, 2'000},               // 1 625 and 1 560, each half up to 2 000
        {1'160, 25, 1'000, 1'000},               // 1 450 and 1 392
        {0, 20, 0, 0},
    };
    for (const Case& c : cases) {
        const auto [s, f] = batch_markup_prices(c.cost, c.markup);
        EXPECT_EQ(s, c.suggested) << c.cost << " +" << c.markup;
        EXPECT_EQ(f, c.floor) << c.cost << " +" << c.markup;
    }
    EXPECT_EQ(batch_markup_prices(1'200, 25).first, 2'000);  // exactly 1 500: half up
    EXPECT_EQ(floor_markup_of(11), 6);
    EXPECT_EQ(floor_markup_of(10), 5);
    // No overflow on absurd costs.
    EXPECT_GT(preset_markup_price(std::numeric_limits<std::int64_t>::max() / 2, 25), 0);
    // The price itself, about 0.625 of the 64-bit range, still fits, but cost * 125 would not, so
    // a plain 64-bit product cannot be used on the way.
    EXPECT_GT(batch_markup_prices(std::numeric_limits<std::int64_t>::max() / 2, 25).first, 0);
}

TEST(ProcurementChipRules, VatClamp) {
    struct Case {
        std::int64_t in;
        std::int32_t out;
    };
    // The input is wider than the result, so the limit to 0..100 must be applied before narrowing.
    for (const Case c : {Case{150, 100}, Case{-3, 0}, Case{8, 8}, Case{100, 100}, Case{0, 0}})
        EXPECT_EQ(clamp_vat_percent(c.in), c.out) << c.in;
}

TEST(ProcurementChipRules, BankPresetsAreTheFirstTenBanksAndMatchTheBinExactly) {
    const std::vector<std::string_view> bins = {"970436", "970415", "970418", "970405", "970407",
                                                "970422", "970416", "970432", "970423", "970403"};
    const auto presets = bank_preset_options();
    // Must stop the test on a mismatch, because the loop below indexes presets by the length of
    // bins.
    ASSERT_EQ(presets.size(), bins.size());
    for (std::size_t i = 0; i < bins.size(); ++i) EXPECT_EQ(presets[i].bin, bins[i]) << i;
    EXPECT_EQ(presets[0].short_name, "Vietcombank");
    EXPECT_TRUE(bank_chip_selected("970436", presets[0]));
    // The comparison neither trims nor accepts a longer number that merely starts with the BIN.
    EXPECT_FALSE(bank_chip_selected(" 970436", presets[0]));
    EXPECT_FALSE(bank_chip_selected("9704360", presets[0]));
    EXPECT_FALSE(bank_chip_selected("", presets[0]));
}

}  // namespace
}  // namespace zarem::ui::procurement
