// The deposit gate, the chip and search filter, the eligible selection and
// the finance badge of a shortage line, as one table of cases.
#include <limits>

#include <gtest/gtest.h>

#include "ui/procurement/logic/backorder_rules.h"

namespace zarem::ui::procurement {
namespace {

// Builds a shortage line whose texts follow from its id: 4 gives "SO-4" and "VAN-4", which the
// search cases count on. Without the last two arguments the line has neither a deposit status nor
// an approver, so the amounts alone decide.
b2b::StockShortageLine line(std::int64_t id, std::int64_t required, std::int64_t paid, std::string status = "",
                            std::string approver = "") {
    b2b::StockShortageLine l;
    l.so_item_id = id;
    l.so_id = id * 10;
    l.so_code = "SO-" + std::to_string(id);
    l.customer_name = "Công ty Hòa Bình";
    l.sku = "VAN-" + std::to_string(id);
    l.item_name = "Van điện từ";
    l.deposit_required = required;
    l.deposit_paid = paid;
    l.deposit_status = std::move(status);
    l.credit_override_by = std::move(approver);
    return l;
}

// The largest amount the type holds, used to push paid plus tolerance past its end.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A deposit is enough when paid plus tolerance reaches what is required: 9,000,000 + 50,000 covers
// 9,020,000, while 9,000,000 + 0 does not. In the saturating case kMax - 1 + 10 stays at kMax and
// still covers kMax; a wrapped sum would be negative and block the line.
TEST(BackorderRules, DepositGateAndFinanceBadge) {
    struct Case {
        const char* name;
        b2b::StockShortageLine line;
        std::int64_t tolerance;
        bool passes;
        BackorderFinanceBadge badge;
    };
    const Case cases[] = {
        {"no deposit due, whatever the status", line(1, 0, 0, "pending"), 0, true, BackorderFinanceBadge::NoDeposit},
        {"negative deposit counts as none", line(2, -5, 0), 0, true, BackorderFinanceBadge::NoDeposit},
        {"bank fee within tolerance", line(3, 9'020'000, 9'000'000), 50'000, true, BackorderFinanceBadge::DepositPaid},
        {"no tolerance blocks the short deposit", line(4, 9'020'000, 9'000'000), 0, false,
         BackorderFinanceBadge::Blocked},
        {"negative tolerance counts as 0", line(5, 9'020'000, 9'000'000), -50'000, false,
         BackorderFinanceBadge::Blocked},
        {"sum saturates instead of wrapping", line(6, kMax, kMax - 1), 10, true, BackorderFinanceBadge::DepositPaid},
        {"approver passes", line(7, 5'000'000, 0, "pending", "Chị Lan"), 0, true, BackorderFinanceBadge::Exception},
        {"blank approver does not pass", line(8, 5'000'000, 0, "pending", "   "), 0, false,
         BackorderFinanceBadge::Blocked},
        // The status alone lets the line be ticked, but the badge ignores it.
        {"status overridden with blanks passes", line(9, 5'000'000, 0, "  overridden "), 0, true,
         BackorderFinanceBadge::Blocked},
        {"capitalised status does not pass", line(10, 5'000'000, 0, "Overridden"), 0, false,
         BackorderFinanceBadge::Blocked},
    };
    for (const Case& c : cases) {
        // Gate and badge are checked side by side because they may differ: an "overridden" status
        // opens the gate while the badge still says Blocked.
        EXPECT_EQ(backorder_line_passes_deposit_gate(c.line, c.tolerance), c.passes) << c.name;
        EXPECT_EQ(backorder_finance_badge(c.line, c.tolerance), c.badge) << c.name;
    }
}

// Four ways to the same list must agree: the test of a single line, the cached indexes, and the
// eligible ids collected with and without the cache.
TEST(BackorderRules, FilterSelectionAndCacheAgree) {
    std::vector<b2b::StockShortageLine> lines;
    // Each third line owes 1,000,000 with nothing paid, so at tolerance 0 there are 15 blocked
    // lines and 30 open ones out of 45.
    for (std::int64_t i = 1; i <= 45; ++i) lines.push_back(line(i, i % 3 == 0 ? 1'000'000 : 0, 0));
    // Index 4 is the line with id 5, which owes nothing, so the search for this customer finds one
    // line and that line is eligible.
    lines[4].customer_name = "Nhà máy Đồng Nai";
    struct Case {
        std::uint8_t filter;
        const char* search;
        std::size_t listed;
        std::size_t eligible;
    };
    const Case cases[] = {
        {0, "", 45, 30}, {1, "", 30, 30}, {2, "", 15, 0}, {7, "", 15, 0},  // other values act as blocked
        {0, "dong nai", 1, 1},  // folded search over the customer
        {0, "SO-4", 7, 5},      // SO-4 and SO-40..45; 42 and 45 are blocked
        {1, "khong co", 0, 0},
    };
    // Prepared with tolerance 0, the same as the direct calls below pass. The cached calls take no
    // tolerance, so a different one here would make the two sides disagree.
    const BackorderListCache cache = prepare_backorder_list_cache(lines, 0, 1);
    EXPECT_EQ(cache.eligible, 30u);
    for (const Case& c : cases) {
        std::size_t listed = 0;
        for (const auto& l : lines) listed += backorder_line_matches_filter(l, c.filter, c.search, 0) ? 1 : 0;
        EXPECT_EQ(listed, c.listed) << int(c.filter) << " " << c.search;
        EXPECT_EQ(filter_backorder_indexes(cache, c.filter, c.search).size(), c.listed) << c.search;
        const auto ids = collect_eligible_backorder_ids(lines, c.filter, c.search, 0);
        EXPECT_EQ(ids.size(), c.eligible) << int(c.filter) << " " << c.search;
        // The id lists are compared whole, so the cached variant must return the same order as
        // well.
        EXPECT_EQ(collect_eligible_backorder_ids(lines, cache, c.filter, c.search), ids) << c.search;
    }
}

TEST(BackorderRules, CellTextsStepsAndPanelGate) {
    // The deposit is 10,000 short, which a tolerance of 20,000 covers and a tolerance of 0 does
    // not. The same line thus gives both panel texts below.
    auto l = line(1, 5'000'000, 4'990'000);
    l.sku = "";
    l.unit = " ";
    l.shortage_qty = 2.5;
    EXPECT_EQ(backorder_cell_text(l, "item"), " · Van điện từ");  // the plain text keeps the separator
    EXPECT_EQ(backorder_unit_label(l), "Cái");
    EXPECT_EQ(backorder_cell_text(l, "actions"), "");
    EXPECT_EQ(backorder_panel_gate(l, 20'000).text, "Đã đủ cọc (4.990.000 đ)");
    EXPECT_EQ(backorder_panel_gate(l, 0).text, "Chặn PO · Cọc 4.990.000/5.000.000 đ");
    EXPECT_EQ(backorder_panel_gate(l, 0).tone, 4);
    // The approver's name is shown without its blanks, and it takes the place of the blocked text
    // even at tolerance 0.
    l.credit_override_by = " Anh Minh ";
    EXPECT_EQ(backorder_panel_gate(l, 0).text, "Ngoại lệ: Anh Minh");

    // Indexes count from 0, so these checks cover the third to fifth steps. Closing the gate
    // changes the states of all three.
    const auto blocked = backorder_flow_steps(false, 0.0);
    ASSERT_EQ(blocked.size(), 5u);
    EXPECT_EQ(blocked[2].state, 3);
    EXPECT_EQ(blocked[3].state, 2);
    EXPECT_EQ(blocked[4].state, 2);
    const auto open = backorder_flow_steps(true, 1.0);
    EXPECT_EQ(open[2].state, 0);
    EXPECT_EQ(open[3].state, 1);
    EXPECT_EQ(open[4].state, 0);
}

}  // namespace
}  // namespace zarem::ui::procurement
