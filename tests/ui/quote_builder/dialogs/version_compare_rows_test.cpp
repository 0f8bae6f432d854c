/*
 * Checks how compute_version_compare_rows pairs the lines of two quotation versions and what it
 * reports for each pair. item() builds the input lines, the function turns two lists into rows,
 * and shape() squeezes those rows into short strings, so one comparison covers kind, order and
 * shown name together. The figures that shape() leaves out, quantities, prices and totals, are
 * read straight from the rows in the second test.
 */
#include "ui/quote_builder/dialogs/version_compare_rows.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

// line_total is worked out once, here, with the fraction cut off by the cast: 2 × 500 gives 1000.
// A quantity or price changed afterwards leaves it as it was, which lets a case differ in exactly
// one field.
QuoteItem item(std::string sku, std::string name, double qty = 1, std::int64_t price = 1000) {
    QuoteItem i;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Cái";
    i.quantity = qty;
    i.unit_price = price;
    i.line_total = static_cast<std::int64_t>(qty * static_cast<double>(price));
    return i;
}

// "<kind letter><name>" per row: A added, R removed, C changed, U unchanged.
std::vector<std::string> shape(const std::vector<VersionDiffRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        // Any kind other than the three tested for ends up as U.
        const char k = r.kind == VersionDiffKind::Added     ? 'A'
                       : r.kind == VersionDiffKind::Removed ? 'R'
                       : r.kind == VersionDiffKind::Changed ? 'C'
                                                            : 'U';
        out.push_back(std::string(1, k) + r.item_name);
    }
    return out;
}

TEST(VersionCompareRows, Pairing) {
    // Takes the line by value, so the change lands on a copy and the caller's line stays as built.
    auto with = [](QuoteItem i, auto change) {
        change(i);
        return i;
    };
    struct Case {
        const char* name;
        std::vector<QuoteItem> left, right;
        std::vector<std::string> rows;
    };
    // In the last case the left line without a SKU goes first and takes the right line P1 by its
    // name. The left P1 then finds its SKU partner gone and pairs by name with the blank-SKU line.
    // Both rows are U, so a differing SKU alone does not make a pair Changed.
    const std::vector<Case> cases = {
        {"same SKU pairs in order, a third right line is Added",
         {item("P1", "a", 1), item("P1", "b", 2)},
         {item("P1", "a", 1), item("P1", "b", 2), item("P1", "c", 3)},
         {"Ua", "Ub", "Ac"}},
        {"blanked SKU still pairs by an unchanged name",
         {item("P1", "Cảm biến")},
         {item("", "Cảm biến")},
         {"UCảm biến"}},
        {"new name, same SKU: Changed, the right name shown",
         {item("P1", "Cũ")},
         {item("P1", "Mới")},
         {"CMới"}},
        {"case and surrounding blanks ignored (Unicode too)",
         {item(" p1 ", "ĐỒNG HỒ")},
         {item("P1", "  đồng hồ ")},
         {"U  đồng hồ "}},
        {"names compared case-free when no SKU",
         {item("", "BƠM NƯỚC")},
         {item("", "bơm nước")},
         {"Ubơm nước"}},
        {"quantities within 1e-6 are equal",
         {item("P1", "a", 2.0)},
         {with(item("P1", "a", 2.0), [](QuoteItem& i) { i.quantity = 2.0000005; })},
         {"Ua"}},
        {"2 to 2.1 is Changed",
         {item("P1", "a", 2.0)},
         {with(item("P1", "a", 2.0), [](QuoteItem& i) { i.quantity = 2.1; })},
         {"Ca"}},
        {"note, cost, image and custom columns ignored",
         {item("P1", "a")},
         {with(item("P1", "a"),
               [](QuoteItem& i) {
                   i.note = "ghi chú";
                   i.cost_price = 999;
                   i.image_hash = "abc";
                   i.custom_fields["x"] = "1";
               })},
         {"Ua"}},
        {"price, VAT, total and unit each change a pair",
         {item("P1", "a"), item("P2", "b"), item("P3", "c"), item("P4", "d")},
         {with(item("P1", "a"), [](QuoteItem& i) { i.unit_price = 2000; }),
          with(item("P2", "b"), [](QuoteItem& i) { i.vat_percent = 8; }),
          with(item("P3", "c"), [](QuoteItem& i) { i.line_total = 7; }),
          with(item("P4", "d"), [](QuoteItem& i) { i.unit = "Bộ"; })},
         {"Ca", "Cb", "Cc", "Cd"}},
        {"left lines in order, Removed in place, Added last",
         {item("P1", "a"), item("P2", "b"), item("P3", "c")},
         {item("P9", "z"), item("P3", "c"), item("P1", "a")},
         {"Ua", "Rb", "Uc", "Az"}},
        {"greedy in left order: a name match takes the first free line, the SKU line pairs by name after",
         {item("", "x"), item("P1", "x")},
         {item("P1", "x"), item("", "x")},
         {"Ux", "Ux"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(compute_version_compare_rows(c.left, c.right)), c.rows) << c.name;
}

// P1 is on both sides, P2 only on the left and P3 only on the right, which gives one Changed, one
// Removed and one Added row, in that order.
TEST(VersionCompareRows, FiguresOfEachKind) {
    const auto rows = compute_version_compare_rows({item("P1", "a", 2, 500), item("P2", "b", 1, 300)},
                                                   {item("P1", "a", 3, 500), item("P3", "c", 4, 100)});
    // Fatal on purpose: the checks below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].left_qty, std::optional(2.0));
    EXPECT_EQ(rows[0].right_qty, std::optional(3.0));
    EXPECT_EQ(rows[0].left_line_total, 1000);
    EXPECT_EQ(rows[0].right_line_total, 1500);
    EXPECT_FALSE(rows[1].right_qty.has_value()) << "Removed has no right side";
    // An absent side has an empty quantity but a plain 0 as its total, so only the quantity tells
    // a missing side from a line worth 0.
    EXPECT_EQ(rows[1].right_line_total, 0);
    EXPECT_FALSE(rows[2].left_qty.has_value()) << "Added has no left side";
    EXPECT_EQ(rows[2].left_line_total, 0);
    EXPECT_EQ(rows[2].right_unit_price, std::optional<std::int64_t>(100));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
