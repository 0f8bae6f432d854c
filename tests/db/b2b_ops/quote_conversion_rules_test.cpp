// The conversion's rules as the installation applies them, from the table
// the server's schema suite runs too (tests/cases/quote_conversion_rules.json).
// A copy without costs is a Sales user's Online file: the lines hold no
// cost, as the pull leaves them.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/b2b_ops/b2b_fixture.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/connection.h"
#include "models/quote_rights.h"
#include "support/shared_cases.h"
#include "support/test_support.h"

namespace zarem::b2b {
namespace {

using namespace test_support;

// An unknown role throws instead of falling back to some actor, so a role newly added to the
// shared table fails loudly rather than being tested as another.
const Actor& actor_of(const std::string& role) {
    if (role == "admin") return kAdmin;
    if (role == "manager") return kManager;
    if (role == "sales") return kSales;
    if (role == "purchasing") return kPurchasing;
    if (role == "accountant") return kAccountant;
    throw std::runtime_error("vai trò lạ trong bảng: " + role);
}

// What the installation's conversion did, in the table's words.
std::string outcome_of(const Result<QuoteConversionResult>& r) {
    if (r) return "converts";
    // Two refusals have fixed texts and are matched whole; the other two are matched by their
    // opening words because the rest of the message may vary. Anything else comes back with its
    // full text, which then appears in the failed comparison.
    const std::string& m = r.error().message;
    if (m == kConvertNotAllowedMessage) return "refused_role";
    if (m == kSalesConversionNeedsReviewMessage) return "needs_review";
    if (m.starts_with("Không thể chốt đơn hàng từ báo giá ở trạng thái")) return "refused_status";
    if (m.starts_with("Chính sách duyệt giá chặn chốt đơn hàng")) return "needs_approval";
    return "error: " + m;
}

TEST(QuoteConversionRules, EveryCaseOfTheSharedTable) {
    const nlohmann::json table = test::shared_cases("quote_conversion_rules.json");
    // An empty table would pass the loop without checking anything.
    ASSERT_TRUE(table.contains("cases") && !table.at("cases").empty());
    for (const nlohmann::json& c : table.at("cases")) {
        const std::string name = c.at("name").get<std::string>();
        // All cases share one test, so the name is needed to tell which one failed.
        SCOPED_TRACE(name);
        const bool holds_costs = c.at("copy_holds_costs").get<bool>();
        // Every case gets its own directory and database, which is why the fixed quotation id 1
        // can be used each time. The directory is declared first so that it outlives the open
        // database.
        test::TempDataDir dir;
        test::TestClock clock;
        db::SharedDatabase shared =
            test::open_test_database(dir, holds_costs ? "test.db" : db::kOnlineDatabaseFile, StorageMode::Online);
        const nlohmann::json& line = table.at("policies").at(c.at("policy").get<std::string>());
        {
            // The lock ends with this block, before the conversion is given the shared database.
            auto conn = db::lock_database(shared);
            ASSERT_TRUE(conn);
            ASSERT_TRUE((*conn)->execute("UPDATE company_settings SET min_margin_pct = 10"));
            // The quotation is created by the sales actor in every case, whichever role then
            // converts it.
            ASSERT_TRUE((*conn)->execute(
                "INSERT INTO quotes (id, quote_code, version, status, issue_date, approved_by, created_by_id) "
                "VALUES (1, 'BG-1', 1, ?1, '2025-03-01', ?2, ?3)",
                c.at("status").get<std::string>(), c.at("approved").get<bool>() ? "Quản lý B" : "", kSales.user_id));
            // Without costs the line stores 0 as its cost but keeps its floor price, so the two
            // kinds of copy differ in cost and file name alone.
            ASSERT_TRUE((*conn)->execute(
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, cost_price, "
                "floor_price, sourcing_status) VALUES (1, 1, 'MAY-01', 'Máy nén khí', 1, ?1, ?2, ?3, 'ready')",
                line.at("unit_price").get<std::int64_t>(),
                holds_costs ? line.at("cost_price").get<std::int64_t>() : std::int64_t{0},
                line.at("floor_price").get<std::int64_t>()));
        }
        QuoteConversionRequest request;
        request.quote_id = 1;
        const auto r = convert_quote_to_sales_order(shared, actor_of(c.at("role").get<std::string>()), request);
        EXPECT_EQ(outcome_of(r), c.at("program").get<std::string>());
    }
}

}  // namespace
}  // namespace zarem::b2b
