// The quotation pull against a project of the double: which requests it
// sends and what the bundles hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/quotes.h"
#include "cloud/pull/pull_online_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using test_pull::joined;
using test_pull::kOldCursor;

// Seeds quotations and lines, runs fetch_cloud_quotes_and_items and compares the logged request
// paths and the returned bundles with what was planted. The fetch reads the quotations first and
// lets them decide the line requests: none without a changed quotation, groups of a hundred parent
// ids with a cursor, one unfiltered read without one. Tests that compare paths clear the log after
// their last seeding, so that it holds the requests of the pull alone. Line ids and sort orders
// are planted in opposite order, which lets the tests tell which of the two a bundle follows.
constexpr const char* kLinesOrder = "&order=id.asc";

// Codes count up from first without padding: quote_rows(3) gives BG-20250301-1 to BG-20250301-3. A
// second batch in the same project needs a higher first to avoid repeating codes.
json quote_rows(std::size_t n, std::size_t first = 1) {
    json rows = json::array();
    for (std::size_t i = first; i < first + n; ++i)
        rows.push_back({{"quote_code", "BG-20250301-" + std::to_string(i)}, {"version", 1}});
    return rows;
}

// The sort order counts down while the rows are inserted in sequence: with n = 2 the first line
// gets 2 and the second gets 1.
json line_rows(std::int64_t quote_id, std::size_t n) {
    json rows = json::array();
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({{"quote_id", quote_id}, {"sort_order", static_cast<int>(n - i)}, {"item_name", "Dòng " + std::to_string(i)}});
    return rows;
}

class QuotesPullOnline : public test_pull::PullOnline {};

TEST_F(QuotesPullOnline, NoChangedQuotationSendsNoLineRequest) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(3)}}));
    add_rows("quote_items", line_rows(seeded.rows["quotes"][0], 2));
    clear_log();
    // The cursor lies far after the time of any seeded row, so the quotation request comes back
    // empty and there is no parent id to ask lines for.
    auto bundles = fetch_cloud_quotes_and_items(session, {}, std::string("2999-01-01T00:00:00Z"));
    ASSERT_TRUE(bundles) << bundles.error().full_text();
    EXPECT_TRUE(bundles->empty());
    EXPECT_EQ(rest_paths(), std::vector<std::string>{"/rest/v1/quotes?select=*&order=id.asc&updated_at=gt."
                                                     "2999-01-01T00%3A00%3A00Z&limit=500"});
}

TEST_F(QuotesPullOnline, ChangedQuotationsAskForTheirLinesByHundredsInReceivedOrder) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(230)}}));
    const auto ids = seeded.rows["quotes"];
    ASSERT_EQ(ids.size(), 230u);
    // The first group holds more than one page of lines.
    add_rows("quote_items", line_rows(ids[0], 501));
    // Index 150 falls in the second group (100 to 199) and 229 is the last id of the third (200 to
    // 229), so each group has lines to hand back to the right parent.
    add_rows("quote_items", line_rows(ids[150], 2));
    add_rows("quote_items", line_rows(ids[229], 3));
    clear_log();

    auto bundles = fetch_cloud_quotes_and_items(session, {}, std::string(kOldCursor));
    ASSERT_TRUE(bundles) << bundles.error().full_text();

    const auto paths = rest_paths();
    // OFFSET 499 picks the 500th line by id, the last one of a full first page. The next page
    // continues after that id, so the expected path needs the real value from the database.
    auto page_end = project.sql("SELECT id FROM public.quote_items WHERE quote_id = $1::bigint ORDER BY id "
                                "OFFSET 499 LIMIT 1",
                                json::array({ids[0]}));
    ASSERT_TRUE(page_end) << page_end.error().full_text();
    const std::string after_first_page =
        "&id=gt." + std::to_string((*page_end)[0]["id"].get<std::int64_t>());
    const std::string group = "/rest/v1/quote_items_safe?select=*&quote_id=in.(";
    // The 230 quotations fit one page of 500 and split into groups of 100, 100 and 30. The 501
    // lines of the first group need a full page and a second one with the last line, which makes
    // five requests in this order.
    const std::vector<std::string> expected{
        "/rest/v1/quotes?select=*&order=id.asc&updated_at=gt.2000-01-01T00%3A00%3A00Z&limit=500",
        group + joined(ids, 0, 100) + ")" + kLinesOrder + "&limit=500",
        group + joined(ids, 0, 100) + ")" + kLinesOrder + after_first_page + "&limit=500",
        group + joined(ids, 100, 100) + ")" + kLinesOrder + "&limit=500",
        group + joined(ids, 200, 30) + ")" + kLinesOrder + "&limit=500",
    };
    EXPECT_EQ(paths, expected);

    ASSERT_EQ(bundles->size(), 230u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ((*bundles)[i].quote.id, ids[i]) << i;
    const auto& first = (*bundles)[0].items;
    ASSERT_EQ(first.size(), 501u);
    // The lines are requested by id, where the sort orders run from 501 down to 1, yet the bundle
    // lists them from 1 to 501. The line from the second page therefore comes first.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].quote_id, ids[0]);
        EXPECT_EQ(first[i].sort_order, static_cast<std::int32_t>(i + 1)) << "server order kept";
    }
    EXPECT_EQ((*bundles)[150].items.size(), 2u);
    EXPECT_EQ((*bundles)[229].items.size(), 3u);
    // A quotation without lines still gets its bundle, with an empty list.
    EXPECT_TRUE((*bundles)[1].items.empty());
}

TEST_F(QuotesPullOnline, WithoutCursorOneFetchOfEveryLine) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(3)}}));
    const auto ids = seeded.rows["quotes"];
    add_rows("quote_items", line_rows(ids[0], 2));
    add_rows("quote_items", line_rows(ids[2], 1));
    struct Case {
        const char* name;
        std::optional<std::string> cursor;
        std::vector<std::string> paths;
    };
    // A blank cursor still counts as a cursor. It adds no time filter to the quotations, but the
    // lines are asked for by parent id, unlike the case with no cursor at all.
    const std::vector<Case> cases{
        {"no cursor: every line at once",
         std::nullopt,
         {"/rest/v1/quotes?select=*&order=id.asc&limit=500",
          std::string("/rest/v1/quote_items_safe?select=*") + kLinesOrder + "&limit=500"}},
        {"blank cursor: no filter, lines still by parent",
         std::string("  "),
         {"/rest/v1/quotes?select=*&order=id.asc&limit=500",
          "/rest/v1/quote_items_safe?select=*&quote_id=in.(" + joined(ids, 0, 3) + ")" + kLinesOrder +
              "&limit=500"}},
    };
    for (const auto& c : cases) {
        // Cleared per case, otherwise the second comparison would also see the requests of the
        // first.
        clear_log();
        auto bundles = fetch_cloud_quotes_and_items(session, {}, c.cursor);
        ASSERT_TRUE(bundles) << c.name << ": " << bundles.error().full_text();
        EXPECT_EQ(rest_paths(), c.paths) << c.name;
        ASSERT_EQ(bundles->size(), 3u) << c.name;
        EXPECT_EQ((*bundles)[0].items.size(), 2u) << c.name;
        EXPECT_TRUE((*bundles)[1].items.empty()) << c.name;
        EXPECT_EQ((*bundles)[2].items.size(), 1u) << c.name;
    }
}

TEST_F(QuotesPullOnline, BundleCustomerIsTheCallersCopyOrNone) {
    ZAREM_PULL_START(UserRole::Admin, json({{"customers", json::array({{{"name", "Ánh Dương"}}, {{"name", "Hòa Bình"}}})}}));
    const auto cust = seeded.rows["customers"];
    const auto quotes = add_rows("quotes", json::array({
                                               {{"quote_code", "BG-1"}, {"customer_id", cust[0]}},
                                               {{"quote_code", "BG-2"}, {"customer_id", cust[1]}},
                                               {{"quote_code", "BG-3"}},
                                           }));
    // A version 0, as a server stored it before versions started at 1 (this
    // project's rule is lifted to plant it).
    sql("ALTER TABLE public.quotes DROP CONSTRAINT version_from_one, "
        "DISABLE TRIGGER zarem_03_discount_kind_and_version; "
        "UPDATE public.quotes SET version = 0 WHERE quote_code = 'BG-1'");
    Customer local;
    local.id = 12;
    local.cloud_id = cust[0];
    local.name = "Ánh Dương (máy này)";
    // The map is keyed by cloud id, not by the local id 12, because the pulled quotation refers to
    // its customer by cloud id.
    const std::unordered_map<std::int64_t, Customer> by_cloud_id{{cust[0], local}};

    auto bundles = fetch_cloud_quotes_and_items(session, by_cloud_id, std::nullopt);
    ASSERT_TRUE(bundles) << bundles.error().full_text();
    ASSERT_EQ(bundles->size(), 3u);
    ASSERT_TRUE((*bundles)[0].customer);
    // The customer in the bundle is the caller's own record with its local id and name, while
    // quote.customer_id keeps the cloud id. The two ids must not be mixed up.
    EXPECT_EQ((*bundles)[0].customer->id, 12);
    EXPECT_EQ((*bundles)[0].customer->name, "Ánh Dương (máy này)");
    EXPECT_EQ((*bundles)[0].quote.customer_id, cust[0]);
    EXPECT_EQ((*bundles)[0].quote.id, quotes[0]);
    EXPECT_EQ((*bundles)[0].quote.version, 1);  // stored 0
    EXPECT_FALSE((*bundles)[1].customer) << "a customer the caller does not hold";
    // The reference survives even though no customer record is attached, so the link is not lost
    // for a customer the caller has yet to receive.
    EXPECT_EQ((*bundles)[1].quote.customer_id, cust[1]);
    EXPECT_FALSE((*bundles)[2].customer);
    EXPECT_FALSE((*bundles)[2].quote.customer_id);
}

TEST_F(QuotesPullOnline, CustomFieldsInEveryShapeTheServerHolds) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(1)}}));
    const auto quote = seeded.rows["quotes"][0];
    struct Case {
        const char* name;
        std::string sql_value;  // a jsonb expression over $1
        std::string param;
        CustomFieldValues expected;
    };
    // A real object accepts numbers and nulls and turns them into text, 42 into "42" and null into
    // "". An object held inside a text must have string values only, or nothing of it is read. The
    // repeated key is planted as text because jsonb would drop the first copy of an object key by
    // itself.
    const std::vector<Case> cases{
        {"object with a number and a null", "$1::jsonb", R"({"size":42,"note":null,"color":"red"})",
         {{"color", "red"}, {"note", ""}, {"size", "42"}}},
        {"text holding an object of strings", "to_jsonb($1::text)", R"({"color":"red"})", {{"color", "red"}}},
        {"text holding an object with a number", "to_jsonb($1::text)", R"({"size":42})", {}},
        {"text with a repeated key", "to_jsonb($1::text)", R"({"a":"1","a":"2"})", {{"a", "2"}}},
        {"null", "$1::jsonb", "null", {}},
    };
    std::vector<std::int64_t> line_ids;
    // One line per case with sort order i + 1, so the bundle returns the lines in case order and
    // items[i] belongs to cases[i].
    for (std::size_t i = 0; i < cases.size(); ++i)
        line_ids.push_back(add_rows("quote_items", json::array({{{"quote_id", quote}, {"sort_order", i + 1}}}))[0]);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        sql("UPDATE public.quote_items SET custom_fields = " + c.sql_value + " WHERE id = $2",
            json::array({c.param, line_ids[i]}));
    }
    auto bundles = fetch_cloud_quotes_and_items(session, {}, std::string(kOldCursor));
    ASSERT_TRUE(bundles) << bundles.error().full_text();
    ASSERT_EQ(bundles->size(), 1u);
    const auto& items = (*bundles)[0].items;
    ASSERT_EQ(items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(items[i].custom_fields, cases[i].expected) << cases[i].name;
}

TEST_F(QuotesPullOnline, ALineChangedAloneIsPulledByTheNextRun) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(2)}}));
    const auto ids = seeded.rows["quotes"];
    const auto lines = add_rows("quote_items", line_rows(ids[1], 2));
    auto first = fetch_cloud_quotes_and_items(session, {}, std::string(kOldCursor));
    ASSERT_TRUE(first) << first.error().full_text();
    std::string cursor;
    for (const auto& b : *first) replace_with_nonempty_text(cursor, b.quote.updated_at);
    ASSERT_FALSE(cursor.empty());

    // The statement changes only the line, while the pull filters on the quotation's updated_at.
    // The quotation can come back only if the server moves the parent's time along with the line.
    sql("UPDATE public.quote_items SET item_name = 'Đã sửa' WHERE id = $1", json::array({lines[1]}));
    auto next = fetch_cloud_quotes_and_items(session, {}, cursor);
    ASSERT_TRUE(next) << next.error().full_text();
    ASSERT_EQ(next->size(), 1u);
    EXPECT_EQ((*next)[0].quote.id, ids[1]);
    // The bundle holds both lines, not just the changed one: a changed quotation is delivered with
    // its full set.
    ASSERT_EQ((*next)[0].items.size(), 2u);
    const auto& changed = (*next)[0].items[0];  // its sort order is 1
    EXPECT_EQ(changed.id, lines[1]);
    EXPECT_EQ(changed.item_name, "Đã sửa");
}

TEST_F(QuotesPullOnline, AFailingLineGroupFailsThePull) {
    ZAREM_PULL_START(UserRole::Admin, json({{"quotes", quote_rows(120)}}));
    // 120 quotations make two line groups, 100 and 20. The second line request fails, after the
    // first has already delivered its part.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/quote_items_safe"}, {"nth", 2}}},
                                  {"status", 503},
                                  {"body", {{"message", "bận"}}}}));
    auto bundles = fetch_cloud_quotes_and_items(session, {}, std::string(kOldCursor));
    ASSERT_FALSE(bundles);
    EXPECT_TRUE(bundles.error().message.starts_with("Không thể tải chi tiết hạng mục báo giá từ Cloud (HTTP 503)"))
        << bundles.error().message;
    // One quotation request and two line requests: the failed group is not sent again within the
    // pull.
    EXPECT_EQ(rest_paths().size(), 3u);
}

}  // namespace
}  // namespace zarem::cloud
