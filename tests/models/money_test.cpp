/*
 * Pins down the money rules for quotations and sales orders: rounding, percentages, apportioning,
 * quote totals, pricing policy messages, their masking by role, catalog codes and accent colours.
 * Small builders make lines and turn results into text, so one table can compare numbers, lists
 * and totals as strings. The line structs declared here and the storage records go through the
 * same functions, which therefore depend on member names rather than on one type. Two tests take
 * their inputs and expected texts from shared JSON cases, and the others carry them inline. The
 * tests share no mutable state, but within a test a policy object may be changed step by step, so
 * the order of its checks matters.
 */
#include "models/money.h"

#include "models/business_records.h"
#include "models/quote_records.h"
#include "models/records.h"

#include <gtest/gtest.h>

#include "support/shared_cases.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zarem {
namespace {

// The ends of the 64-bit range, used both as inputs and as the results expected when a value
// saturates.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Lines as the records layer holds them: owned texts and extra fields.
struct TestQuoteLine {
    // No helper or case sets this, so it stays 0.
    std::int64_t id = 0;
    std::string sku;
    std::string item_name;
    double quantity = 0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;
    std::int64_t floor_price = 0;
    int vat_percent = 0;
};

// Quantity and price come first because nearly all cases need only those; VAT, cost and floor
// default to 0. Cost and floor are neighbouring integers of the same type, so swapping them
// compiles silently and changes which policy rule reports. The SKU is left empty and has to be set
// afterwards where a case needs one.
TestQuoteLine line(double qty, std::int64_t price, int vat = 0, std::int64_t cost = 0,
                   std::int64_t floor = 0, std::string name = "Hàng") {
    TestQuoteLine l;
    l.item_name = std::move(name);
    l.quantity = qty;
    l.unit_price = price;
    l.cost_price = cost;
    l.floor_price = floor;
    l.vat_percent = vat;
    return l;
}

// Filled by position in so_value, so the order of the members is part of its use: moving one would
// put a price where a total belongs without a compile error.
struct TestSoLine {
    double ordered_qty = 0;
    std::int64_t unit_price = 0;
    std::int64_t net_unit_price = 0;
    std::int64_t line_total = 0;
    double reserved_qty = 0;
};

// Shares are whole numbers, and what rounding down leaves over goes to the largest fractions. With
// 10 over 100 and 200 the exact shares are 3.33 and 6.67; 3 and 6 leave 1 over, which goes to the
// second line, giving 3 and 7. On equal fractions the larger weight wins, then the earlier line.
// No share exceeds its weight, so 10 over 1, 1, 1 hands out just 3.
std::string shares(const std::vector<std::int64_t>& weights, std::int64_t amount) {
    return fmt::format("{}", apportion_amount_by_weights(weights, amount));
}

// The VAT groups are written in the order they are returned, so a case also fails when the rates
// are no longer ascending. The margin is cut to four decimals, which keeps floating-point noise
// out of the comparison.
std::string totals_text(const QuoteTotals& t) {
    std::string vat;
    for (const auto& [rate, amount] : t.vat_lines) vat += fmt::format("({},{})", rate, amount);
    return fmt::format("sub={} disc={} net={} vat={}{} grand={} cost={} gp={} margin={:.4f}", t.subtotal,
                       t.discount_amount, t.net_amount, t.vat_total, vat, t.grand_total, t.cost_total,
                       t.gross_profit, t.margin_pct);
}

// With amount true, value is money; with false it is a percentage. For 1,000,000 at 10% VAT plus 2
// x 250,000 at 8%, a 10% discount takes 150,000 off 1,500,000 and is split 100,000 and 50,000. VAT
// is then due on 900,000 and 450,000, giving 90,000 and 36,000. Gross profit is the net 1,350,000
// less the cost 800,000, so 550,000, or 40.7407% of net.
std::string totals(const std::vector<TestQuoteLine>& lines, bool amount, std::int64_t value) {
    return totals_text(compute_quote_totals(lines, amount, value));
}

// The value follows the line total where there is one: 1.5 of 3 units worth 100,001 is 50,000.5,
// rounded to 50,001. Without a total, the quantity is multiplied by the net price, or by the list
// price when the net price is 0. An ordered quantity of 0 cannot give a proportion, so the price
// is used even though a total exists: 2 x 30,000 is 60,000, not a part of 90,000.
std::string so_value(double ordered, std::int64_t unit, std::int64_t net, std::int64_t total, double qty,
                     bool excluded = false) {
    return std::to_string(so_item_value_for_qty(TestSoLine{ordered, unit, net, total, 0}, qty, excluded));
}

std::string i(std::int64_t v) { return std::to_string(v); }

TEST(Money, Cases) {
    // Not a number has no nearest amount and becomes 0, both when rounded and as a quantity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinities saturate at the ends of the integer range, as does a finite 1e19; converting such
    // a double to an integer directly would be undefined behaviour.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // Held as a callable so that the calculation runs in the loop below, next to the name of
        // its case, and not while the table is being built.
        std::function<std::string()> actual;
        std::string expected;
    };
    // Halves round away from zero on both sides: 10% of 1,000,005 is 100,000.5 and gives 100,001,
    // and the negative amount mirrors it. Percentages are held to 0 to 100, so 150% of 1,000 is
    // 1,000 and -5% gives 0. VAT rates are clamped before they are grouped: lines at 150 and at
    // 100 end up in one group of 2,000, and -5 joins rate 0.
    const Case cases[] = {
        // Money rounding
        {"round 2.5", [] { return i(round_money(2.5)); }, "3"},
        {"round -2.5", [] { return i(round_money(-2.5)); }, "-3"},
        {"round just below a half", [] { return i(round_money(0.49999999999999994)); }, "0"},
        {"round NaN", [nan] { return i(round_money(nan)); }, "0"},
        {"round above the range", [] { return i(round_money(1e19)); }, i(kMax)},
        {"round infinity", [inf] { return i(round_money(inf)); }, i(kMax)},
        {"round below the range", [inf] { return i(round_money(-inf)); }, i(kMin)},
        {"round -2^63 exactly", [] { return i(round_money(-9223372036854775808.0)); }, i(kMin)},

        // Percentages
        {"1,000,005 at 10%", [] { return i(percent_of_amount_rounded(1000005, 10)); }, "100001"},
        {"-1,000,005 at 10%", [] { return i(percent_of_amount_rounded(-1000005, 10)); }, "-100001"},
        {"250 at 1%", [] { return i(percent_of_amount_rounded(250, 1)); }, "3"},
        {"-250 at 1%", [] { return i(percent_of_amount_rounded(-250, 1)); }, "-3"},
        {"at 0%", [] { return i(percent_of_amount_rounded(123456, 0)); }, "0"},
        {"at -5%", [] { return i(percent_of_amount_rounded(123456, -5)); }, "0"},
        {"1,000 at 150%", [] { return i(percent_of_amount_rounded(1000, 150)); }, "1000"},
        {"largest amount at 50%", [] { return i(percent_of_amount_rounded(kMax, 50)); }, "4611686018427387904"},
        {"smallest amount at 100%", [] { return i(percent_of_amount_rounded(kMin, 100)); }, i(kMin)},

        // Apportioning
        {"10 over 5,5,5", [] { return shares({5, 5, 5}, 10); }, "[4, 3, 3]"},
        {"10 over 1,1,1", [] { return shares({1, 1, 1}, 10); }, "[1, 1, 1]"},
        {"10 over 100,200,0,-50", [] { return shares({100, 200, 0, -50}, 10); }, "[3, 7, 0, 0]"},
        {"1,000 over 300,200", [] { return shares({300, 200}, 1000); }, "[300, 200]"},
        {"equal fractions to the larger weight", [] { return shares({1, 3}, 2); }, "[0, 2]"},
        {"equal fractions and weights to the earlier line", [] { return shares({1, 2, 1}, 2); }, "[1, 1, 0]"},
        {"no weights", [] { return shares({}, 10); }, "[]"},
        {"negative amount", [] { return shares({5, 5}, -3); }, "[0, 0]"},
        {"only non-positive weights", [] { return shares({0, -4}, 3); }, "[0, 0]"},
        // Beyond 2^53 a double product loses digits; the shares still add up.
        {"exact beyond double precision", [] { return shares({9007199254740993, 1}, 9007199254740993); },
         "[9007199254740992, 1]"},
        {"huge weights", [] { return shares({kMax, kMax}, kMax); }, "[4611686018427387904, 4611686018427387903]"},

        // Quote totals
        {"10% over two VAT rates",
         [] { return totals({line(1, 1000000, 10, 600000), line(2, 250000, 8, 100000)}, false, 10); },
         "sub=1500000 disc=150000 net=1350000 vat=126000(8,36000)(10,90000) grand=1476000 cost=800000 "
         "gp=550000 margin=40.7407"},
        {"percentage 250 acts as 100", [] { return totals({line(1, 1000, 10, 400)}, false, 250); },
         "sub=1000 disc=1000 net=0 vat=0(10,0) grand=0 cost=400 gp=-400 margin=0.0000"},
        {"amount discount cut to the subtotal", [] { return totals({line(3, 1000)}, true, 5000); },
         "sub=3000 disc=3000 net=0 vat=0(0,0) grand=0 cost=0 gp=0 margin=0.0000"},
        {"negative discount gives none", [] { return totals({line(1, 1000, 10)}, true, -500); },
         "sub=1000 disc=0 net=1000 vat=100(10,100) grand=1100 cost=0 gp=1000 margin=100.0000"},
        {"VAT rates clamped and grouped ascending",
         [] { return totals({line(1, 1000, 150), line(1, 1000, -5), line(1, 1000, 5), line(1, 1000, 100)}, true, 0); },
         "sub=4000 disc=0 net=4000 vat=2050(0,0)(5,50)(100,2000) grand=6050 cost=0 gp=4000 margin=100.0000"},
        {"line value rounded half away from zero", [] { return totals({line(0.5, 5)}, true, 0); },
         "sub=3 disc=0 net=3 vat=0(0,0) grand=3 cost=0 gp=3 margin=100.0000"},
        {"no lines", [] { return totals({}, false, 10); },
         "sub=0 disc=0 net=0 vat=0 grand=0 cost=0 gp=0 margin=0.0000"},

        // Value of part of a sales-order line
        {"whole ordered quantity is the line total", [] { return so_value(3, 40000, 40000, 100001, 3.0000005); },
         "100001"},
        {"half of 3 units worth 100,001", [] { return so_value(3, 40000, 40000, 100001, 1.5); }, "50001"},
        {"excluded", [] { return so_value(3, 40000, 40000, 100001, 3, true); }, "0"},
        {"quantity not above 1e-9", [] { return so_value(3, 40000, 40000, 100001, 1e-10); }, "0"},
        {"quantity NaN", [nan] { return so_value(3, 40000, 40000, 100001, nan); }, "0"},
        {"no line total: net price", [] { return so_value(3, 40000, 35000, 0, 2); }, "70000"},
        {"no net price: list price", [] { return so_value(3, 40000, 0, 0, 2); }, "80000"},
        {"no price at all", [] { return so_value(3, 0, 0, 0, 2); }, "0"},
        {"unusable ordered quantity", [] { return so_value(0, 40000, 30000, 90000, 2); }, "60000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.name;
}

// Checks the rules that hold for whatever weights are given, where the table above checks exact
// splits. Each share lies between 0 and its weight, and together they make up the amount or, if
// that is less, the sum of the positive weights. For 3, 0, -1, 3, 3 that sum is 9: an amount of 7
// is handed out whole, while 1,000,003 yields 9.
TEST(Money, ApportionedSharesAlwaysAddUp) {
    // Three times kMax / 3 is kMax - 1 because of the integer division, so the amount kMax meets
    // the cap by a single unit there.
    const std::vector<std::vector<std::int64_t>> weight_sets{
        {1, 2, 3, 4, 5}, {999999937, 1, 123456789012, 7}, {kMax / 3, kMax / 3, kMax / 3}, {3, 0, -1, 3, 3}};
    for (const auto& ws : weight_sets)
        for (std::int64_t amount : {std::int64_t{1}, std::int64_t{7}, std::int64_t{1000003}, kMax}) {
            auto s = apportion_amount_by_weights(ws, amount);
            // Sums of 64-bit values could overflow, which is undefined for signed integers, so
            // both totals are kept in 128 bits. The __extension__ prefix stops pedantic warnings
            // about the non-standard type.
            __extension__ typedef __int128 i128;
            i128 positive = 0, sum = 0;
            // Negative weights count as 0, so they do not lower the cap for the other lines.
            for (auto w : ws) positive += std::max<std::int64_t>(w, 0);
            for (std::size_t k = 0; k < ws.size(); ++k) {
                // Shares are matched to weights by position, so a line with a zero or negative
                // weight still needs its own entry of 0.
                EXPECT_LE(s[k], std::max<std::int64_t>(ws[k], 0));
                EXPECT_GE(s[k], 0);
                sum += s[k];
            }
            // Compared inside EXPECT_TRUE because the standard streams have no output operator for
            // __int128; the message shows the 64-bit inputs instead.
            EXPECT_TRUE(sum == std::min<i128>(amount, positive)) << fmt::format("{} over {}", amount, ws);
        }
}

// One policy is tightened as the test goes on: first the floor price alone, then a discount cap,
// then a margin floor as well. Later checks rely on the limits set before them, so moving a block
// changes which messages it must expect.
TEST(Money, PolicyMessages) {
    SalesPolicy policy;
    policy.min_margin_pct = 0;
    // A cap of 0 means no cap: the first check below discounts 30,000 of 200,000, which is 15%,
    // and expects only the floor price message.
    policy.sales_max_discount_pct = 0;

    // Floor price: 2 x 100,000 with 30,000 off is 85,000 a unit, below 90,000.
    std::vector<TestQuoteLine> lines{line(2, 100000, 10, 50000, 90000, "Máy bơm")};
    EXPECT_EQ(check_pricing_policy(lines, true, 30000, policy),
              (std::vector<std::string>{
                  "Dòng #1: \"Máy bơm\" có giá net sau CK (85.000 đ) thấp hơn giá sàn (90.000 đ)"}));
    // 20,000 off leaves exactly 90,000 a unit. A price equal to the floor passes; only one below
    // it is reported.
    EXPECT_EQ(check_pricing_policy(lines, true, 20000, policy), std::nullopt);
    // The amounts read as money, grouped by dots like every figure on screen.
    EXPECT_EQ(check_pricing_policy(std::vector<TestQuoteLine>{line(1, 2500000, 10, 0, 2700000, "Tủ điện")}, true, 0,
                                   policy),
              (std::vector<std::string>{
                  "Dòng #1: \"Tủ điện\" có giá net sau CK (2.500.000 đ) thấp hơn giá sàn (2.700.000 đ)"}));

    // Names: item name, else SKU, else the position; floor 0 or quantity 0 never report.
    std::vector<TestQuoteLine> named{line(1, 100, 0, 0, 0, ""), line(0, 100, 0, 0, 500, ""),
                                     line(1, 100, 0, 0, 500, "  ")};
    named.push_back(line(1, 100, 0, 0, 500, ""));
    // The builder takes no SKU, so it is set on the stored element.
    named.back().sku = "SKU-9";
    EXPECT_EQ(check_pricing_policy(named, true, 0, policy),
              (std::vector<std::string>{
                  "Dòng #3: \"Dòng 3\" có giá net sau CK (100 đ) thấp hơn giá sàn (500 đ)",
                  "Dòng #4: \"SKU-9\" có giá net sau CK (100 đ) thấp hơn giá sàn (500 đ)"}));

    // Discount cap with its 1e-6 allowance.
    policy.sales_max_discount_pct = 10;
    // On 200,000,000 a discount of 20,000,001 is 10.0000005%, which is over the cap by less than
    // the allowance and passes. 20,020,000 is 10.01% and is reported, with a decimal comma in the
    // text.
    std::vector<TestQuoteLine> big{line(1, 200000000)};
    EXPECT_EQ(check_pricing_policy(big, true, 20000001, policy), std::nullopt);
    EXPECT_EQ(check_pricing_policy(big, true, 20020000, policy),
              (std::vector<std::string>{"Chiết khấu thực tế (10,01%) vượt trần cho phép (10,00%)"}));

    // Margin floor: a net amount of 0 counts as -100%; messages come in rule order.
    policy.min_margin_pct = 20;
    // The full discount brings the net to 0 against a cost of 900, so all three rules report at
    // once. The -100% belongs to the policy check: compute_quote_totals gives a margin of 0 for a
    // net amount of 0, so the two figures are not interchangeable.
    std::vector<TestQuoteLine> costly{line(1, 1000, 0, 900, 800, "Van")};
    EXPECT_EQ(check_pricing_policy(costly, false, 100, policy),
              (std::vector<std::string>{
                  "Dòng #1: \"Van\" có giá net sau CK (0 đ) thấp hơn giá sàn (800 đ)",
                  "Chiết khấu thực tế (100,00%) vượt trần cho phép (10,00%)",
                  "Biên lợi nhuận gộp (-100,00%) thấp hơn mức tối thiểu (20,00%)"}));
    // A cost of 850 against a net of 1,000 leaves 15%, under the 20% floor. The line has no floor
    // price and no discount, so the margin message stands alone.
    EXPECT_EQ(check_pricing_policy(std::vector<TestQuoteLine>{line(1, 1000, 0, 850)}, true, 0, policy),
              (std::vector<std::string>{"Biên lợi nhuận gộp (15,00%) thấp hơn mức tối thiểu (20,00%)"}));
    // Without costs the margin floor is not tested.
    EXPECT_EQ(check_pricing_policy(std::vector<TestQuoteLine>{line(1, 1000)}, true, 0, policy), std::nullopt);
}

// The server writes the same messages for a quotation it is sent
// (tests/double/test/schema/policy_messages.test.mjs reads these cases too):
// a message that reads one way on the screen and another in the approval
// list makes a manager think the quotation changed.
TEST(Money, PolicyMessagesAsTheServerWritesThem) {
    const auto doc = test::shared_cases("policy_messages.json");
    // Fatal checks, since the loop below would have nothing valid to walk through without the
    // list.
    ASSERT_TRUE(doc.contains("cases"));
    // A lower bound on the number of cases keeps a file that has lost its entries from passing
    // with nothing compared.
    ASSERT_GE(doc["cases"].size(), 20u);
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        std::vector<TestQuoteLine> lines;
        for (const auto& l : c["lines"]) {
            // The position and VAT are not taken from the shared case: the id and rate keep their
            // default of 0.
            TestQuoteLine t;
            t.item_name = l["item_name"].get<std::string>();
            t.sku = l["sku"].get<std::string>();
            t.quantity = l["quantity"].get<double>();
            t.unit_price = l["unit_price"].get<std::int64_t>();
            t.cost_price = l["cost_price"].get<std::int64_t>();
            t.floor_price = l["floor_price"].get<std::int64_t>();
            lines.push_back(std::move(t));
        }
        SalesPolicy policy;
        policy.min_margin_pct = c["min_margin_pct"].get<double>();
        policy.sales_max_discount_pct = c["sales_max_discount_pct"].get<double>();
        const auto expected = c["messages"].get<std::vector<std::string>>();
        // Any discount type other than "amount" is taken as a percentage.
        const auto got = check_pricing_policy(lines, c["discount_type"].get<std::string>() == "amount",
                                              c["discount_value"].get<std::int64_t>(), policy);
        EXPECT_EQ(got.value_or(std::vector<std::string>{}), expected) << name;
        // The comparison before this treats no value and an empty list alike. This one tells them
        // apart: a quotation without violations must return no value at all.
        EXPECT_EQ(got.has_value(), !expected.empty()) << name;
    }
}

// Sales reads the same masked messages from the server as from this
// program (tests/double/test/schema/cost_secrecy.test.mjs reads these cases
// too): a reason the server masked one way and the screen another would
// show Sales what one of them hides.
TEST(Money, CostMaskingAsTheServerMasks) {
    const auto doc = test::shared_cases("cost_masking.json");
    ASSERT_GE(doc["cases"].size(), 10u);
    // The notices are compared as text, so rewording one here means changing the shared cases and
    // the server with it.
    EXPECT_EQ(doc["quote_notice"].get<std::string>(), kMaskedQuoteCostViolationMessage);
    EXPECT_EQ(doc["order_notice"].get<std::string>(), kMaskedCostViolationMessage);
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        const auto messages = c["messages"].get<std::vector<std::string>>();
        // Only "quote" selects the quotation wording; any other kind of document is read as an
        // order.
        const PricedDocument document =
            c["document"].get<std::string>() == "quote" ? PricedDocument::Quotation : PricedDocument::Order;
        EXPECT_EQ(mask_cost_violations_for_role(UserRole::Sales, messages, document),
                  c["sales"].get<std::vector<std::string>>())
            << name;
        // These roles must get the list back unchanged, in the same order and with nothing
        // replaced.
        for (auto role : {UserRole::Admin, UserRole::Manager, UserRole::Purchasing, UserRole::Accountant})
            EXPECT_EQ(mask_cost_violations_for_role(role, messages, document), messages) << name;
    }
    // What Sales reads of every policy case is what the server answers it.
    for (const auto& c : test::shared_cases("policy_messages.json")["cases"])
        EXPECT_EQ(mask_cost_violations_for_role(UserRole::Sales, c["messages"].get<std::vector<std::string>>(),
                                                PricedDocument::Quotation),
                  c["sales_messages"].get<std::vector<std::string>>())
            << c["name"].get<std::string>();
}

TEST(Money, SalesSeesNoMarginOrCost) {
    // Entries 1, 2 and 4 reveal margin or cost, in different spellings: a margin sentence, the
    // Vietnamese term in capitals and a raw field name. Entries 0 and 3 speak of floor price and
    // discount, which Sales may read.
    const std::vector<std::string> messages{
        "Dòng #1: \"Van\" có giá net sau CK (0 đ) thấp hơn giá sàn (800 đ)",
        "Biên lợi nhuận gộp (-100.00%) thấp hơn mức tối thiểu (20.00%)",
        "Dòng 2 chưa có GIÁ VỐN",
        "Chiết khấu thực tế (12.00%) vượt trần cho phép (10.00%)",
        "cost_price = 0",
    };
    // The three revealing entries collapse into a single notice at the place of the first one, so
    // the result has three entries, not five. Without a document argument the order wording is
    // used.
    EXPECT_EQ(mask_cost_violations_for_role(UserRole::Sales, messages),
              (std::vector<std::string>{messages[0], "Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận.",
                                        messages[3]}));
    for (auto role : {UserRole::Admin, UserRole::Manager, UserRole::Purchasing, UserRole::Accountant})
        EXPECT_EQ(mask_cost_violations_for_role(role, messages), messages);
    // On a quotation the notice speaks of the quotation, which is sent to
    // the customer rather than confirmed.
    EXPECT_EQ(mask_cost_violations_for_role(UserRole::Sales, messages, PricedDocument::Quotation),
              (std::vector<std::string>{messages[0],
                                        "Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.",
                                        messages[3]}));
    // Both wordings must be recognised as notices, whichever document they came from.
    for (const char* notice : {kMaskedCostViolationMessage, kMaskedQuoteCostViolationMessage})
        EXPECT_TRUE(is_masked_cost_violation_message(notice));
    EXPECT_FALSE(is_masked_cost_violation_message(messages[0]));
}

// Each message loses its outer blanks and closing full stop, the ones left empty are dropped, and
// the rest are joined with a semicolon. The text can then be placed inside a larger sentence that
// brings its own punctuation.
TEST(Money, PolicyMessagesJoinIntoOneClauseWithoutDoubledFullStops) {
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        std::string expected;
    };
    const Case cases[] = {
        {"the masked notice ends with a full stop", {"Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận."},
         "Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận"},
        {"two, one with a stop", {"Dòng #1 thấp hơn giá sàn.", "Chiết khấu vượt trần"},
         "Dòng #1 thấp hơn giá sàn; Chiết khấu vượt trần"},
        {"blank ones left out", {"", " . ", "A"}, "A"},
        {"none", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(join_policy_messages(c.messages), c.expected) << c.name;
    // The sentence around it then ends once.
    const std::string sentence = fmt::format("Chính sách duyệt giá chặn: {}. Vui lòng…",
                                             join_policy_messages(mask_cost_violations_for_role(
                                                 UserRole::Sales, {"Dòng 2 chưa có GIÁ VỐN"})));
    // The format string puts a full stop right after the joined text, so a notice that kept its
    // own would show up as two in a row. The closing ellipsis is one character and does not match
    // this search.
    EXPECT_EQ(sentence.find(".."), std::string::npos) << sentence;
}

// A SKU that is not blank is used, trimmed. Otherwise the code is derived from the name after
// trimming and case folding, so "abc" and "  ABC " share one code. The codes are written out as
// literals so that a change in how they are derived is noticed.
TEST(Money, CatalogAutoKeys) {
    struct Item {
        std::string sku, name;
    };
    struct Case {
        Item item;
        std::string expected;
    };
    const Case cases[] = {
        {{"", "abc"}, "AUTO-BA7816BF8F"},
        {{"  ", "  ABC "}, "AUTO-BA7816BF8F"},
        {{"", ""}, "AUTO-E3B0C44298"},
        {{" X-1 ", "abc"}, "X-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog_sku_or_auto_code(c.item), c.expected) << c.item.name;
    // Case folding covers Vietnamese capitals too.
    EXPECT_EQ(catalog_sku_or_auto_code(Item{"", "MÁY BƠM ĐIỆN"}), catalog_sku_or_auto_code(Item{"", "máy bơm điện"}));
    // Accents are kept when the name is folded, so names that differ only in their diacritics stay
    // separate items.
    EXPECT_NE(catalog_sku_or_auto_code(Item{"", "máy bơm"}), catalog_sku_or_auto_code(Item{"", "may bom"}));
}

// Runs the real records through the functions tested above with the local structs, so renaming a
// record member breaks the build here.
TEST(Money, RecordTypesOfTheStorageLayerFitTheRules) {
    QuoteItem a;
    a.item_name = "Bơm";
    a.quantity = 2;
    a.unit_price = 500;
    a.vat_percent = 10;
    // Copied before the rate is changed, so the two lines differ only in VAT and share the
    // discount equally.
    QuoteItem b = a;
    b.vat_percent = 8;
    const std::vector<QuoteItem> items{a, b};
    const QuoteTotals t = compute_quote_totals(items, false, 10);
    EXPECT_EQ(t.subtotal, 2000);
    // 10% off 2,000 leaves 1,800, or 900 a line: 90 of VAT at 10% and 72 at 8%.
    EXPECT_EQ(t.grand_total, 1800 + 90 + 72);
    // The company settings are passed where the other tests pass a SalesPolicy, so they must offer
    // the same limits.
    EXPECT_EQ(check_pricing_policy(items, false, 10, default_company_settings()), std::nullopt);

    SalesOrderItem so;
    so.ordered_qty = 4;
    so.line_total = 1001;
    // Half of 1,001 is 500.5, which rounds up to 501.
    EXPECT_EQ(so_item_value_for_qty(so, 2, false), 501);

    CatalogItem item;
    item.name = "abc";
    EXPECT_EQ(catalog_sku_or_auto_code(item), "AUTO-BA7816BF8F");
}

// Six hex digits are read in either case, with or without leading # signs. Text that does not fit,
// such as the three-digit short form, a letter beyond f or nothing at all, yields the fallback
// colour 0x0F172A instead of an error.
TEST(Money, AccentColours) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    const Case cases[] = {{"#ABCDEF", 0xABCDEF}, {"abcdef", 0xABCDEF}, {"##abcdef", 0xABCDEF},
                          {" #0f172a ", 0x0F172A}, {"#abc", 0x0F172A}, {"#abcdeg", 0x0F172A},
                          {"", 0x0F172A}};
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color_rgb(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace zarem
