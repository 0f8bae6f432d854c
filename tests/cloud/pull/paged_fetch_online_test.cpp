// The paged fetch against a project of the cloud double: which pages it asks
// for (read back from the double's request log) and what a failing page
// leaves of the rows already read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// Runs the paged fetch over real requests against the cloud double. open_project comes first in a
// test or case: it makes a project, signs in an Admin, fills the customers table and empties the
// request log. A test then plants rules through project.hook, such as a forced reply or SQL run at
// the second page, loads the session and fetches. queries() reads the log back, so the tests can
// compare the requests made as well as the rows or error returned. The fixture's project is
// replaced by each open_project call, which lets the table loops start every case afresh.
class PagedFetchOnline : public ::testing::Test {
protected:
    void SetUp() override { ZAREM_REQUIRE_CLOUD_DOUBLE(cloud); }

    // A fresh project with `customers` rows, signed in as an Admin.
    void open_project(int customers) {
        // The log has to be kept for this project because queries() works from it.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser admin;
        admin.email = "admin@zarem.test";
        admin.role = UserRole::Admin;
        auto seeded = project.seed({admin});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Admin));
        if (customers > 0) {
            // The names run from "Khách 1" upward, and the existence probe test relies on that
            // first name.
            auto made = project.sql(
                "INSERT INTO public.customers (name) SELECT 'Khách ' || g FROM generate_series(1, $1::int) g",
                json::array({customers}));
            ASSERT_TRUE(made) << made.error().full_text();
        }
        // Comes last so that nothing the setup sent is counted as a request of the fetch.
        ASSERT_TRUE(project.hook("DELETE", "requests"));
    }

    // The query texts of the REST requests the project saw, in order.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        // ASSERT macros need a function that returns void, so the check above is an EXPECT and
        // this return keeps a missing log from being read.
        if (!log) return out;
        for (const auto& entry : *log) {
            const std::string path = entry["path"].get<std::string>();
            if (path.find("/rest/v1/") == std::string::npos) continue;
            // These three checks run for every REST request in the log, so any test that calls
            // queries() also proves that the fetch sent plain reads without a body.
            EXPECT_EQ(entry["method"], "GET") << path;
            EXPECT_EQ(entry["headers"].value("accept", ""), "application/json") << path;
            EXPECT_EQ(entry["body"], "") << path;
            // The raw query is still percent-encoded, so the expected strings check the encoding
            // too. Whatever stands before "/rest/v1/" in the path is cut off.
            out.push_back(path.substr(path.find("/rest/v1/")) + "?" + entry["raw_query"].get<std::string>());
        }
        return out;
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
};

// Heads the messages for a refused request, a page out of order and a passed limit. A reply that
// cannot be read has its own text without it.
const char* const kLabel = "Không thể đối soát danh sách khách hàng trên Cloud";

TEST_F(PagedFetchOnline, AsksPageAfterPageUntilAShortOne) {
    struct Case {
        const char* name;
        const char* path;
        int rows;
        // The request paths; "{k}" stands for the id of the k-th row (1-based).
        std::vector<std::string> expected_requests;
    };
    const std::string ordered = "/rest/v1/customers?select=id&order=id.asc";
    const std::string newest = "/rest/v1/customers?select=id&order=id.desc";
    // Pages hold 500 rows, and fewer than that means the end. Going down through 1250 rows, the
    // first page covers the 1250th to the 751st, so the next asks for ids below the 751st. That
    // one ends at the 251st, and the last page brings 250 rows and stops the fetch. Exactly 500
    // rows need a second, empty page, because a full page cannot show that nothing follows.
    const std::vector<Case> cases = {
        {"a path without a query is ordered by id", "/rest/v1/customers", 3,
         {"/rest/v1/customers?order=id.asc&limit=500"}},
        {"an empty table costs one request", ordered.c_str(), 0, {ordered + "&limit=500"}},
        {"a short page ends the fetch", ordered.c_str(), 499, {ordered + "&limit=500"}},
        {"exactly one full page costs two", ordered.c_str(), 500,
         {ordered + "&limit=500", ordered + "&id=gt.{500}&limit=500"}},
        {"1,250 rows in three pages, each after the last id read", ordered.c_str(), 1250,
         {ordered + "&limit=500", ordered + "&id=gt.{500}&limit=500", ordered + "&id=gt.{1000}&limit=500"}},
        {"newest first pages down from the last id", newest.c_str(), 1250,
         {newest + "&limit=500", newest + "&id=lt.{751}&limit=500", newest + "&id=lt.{251}&limit=500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(c.rows);
        // The real ids are read back instead of being taken as 1, 2, 3, and the ORDER BY makes
        // index k - 1 the k-th row.
        auto listed = project.sql("SELECT id FROM public.customers ORDER BY id");
        ASSERT_TRUE(listed) << listed.error().full_text();
        std::vector<std::int64_t> ids_in_order;
        for (const auto& row : (*listed)) ids_in_order.push_back(row["id"].get<std::int64_t>());
        std::vector<std::string> expected;
        for (std::string request : c.expected_requests) {
            // Replaces one placeholder per request: "{500}" becomes the id at index 499. A k
            // beyond the table makes at() throw instead of reading past the end.
            const auto open = request.find('{');
            if (open != std::string::npos) {
                const auto close = request.find('}', open);
                const auto k = std::stoul(request.substr(open + 1, close - open - 1));
                request.replace(open, close - open + 1, std::to_string(ids_in_order.at(k - 1)));
            }
            expected.push_back(request);
        }
        // Loaded again for each case, after open_project has signed in to the new project.
        CloudSession session = load_cloud_session();
        auto ids = fetch_cloud_rows_paged(session, c.path, kLabel);
        ASSERT_TRUE(ids) << ids.error().full_text();
        EXPECT_EQ(ids->size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(queries(), expected);
    }
}

// Another user deletes or adds rows while the pages are read. Every row
// present for the whole fetch is read, whatever the pages already read lost
// or gained: an offset would shift the later pages and skip rows for good.
TEST_F(PagedFetchOnline, RowsDeletedOrAddedMidFetchSkipNoRowThatStayed) {
    struct Case {
        const char* name;
        const char* path;
        // Run before the second page is answered, with $1 the first id read
        // plus (ascending) or minus (descending) `deleted`: the rows of the
        // first page that go.
        const char* deletion;
        int deleted;
        int added;  // new rows made at the same moment
    };
    const std::vector<Case> cases = {
        {"rows of the first page deleted", "/rest/v1/customers?select=id&order=id.asc",
         "DELETE FROM public.customers WHERE id < $1::bigint", 100, 0},
        {"rows of the first page deleted, newest first", "/rest/v1/customers?select=id&order=id.desc",
         "DELETE FROM public.customers WHERE id > $1::bigint", 100, 0},
        {"rows added and others deleted, newest first", "/rest/v1/customers?select=id&order=id.desc",
         "DELETE FROM public.customers WHERE id > $1::bigint", 100, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(1250);
        auto bounds = project.sql("SELECT min(id) AS lo, max(id) AS hi FROM public.customers");
        ASSERT_TRUE(bounds) << bounds.error().full_text();
        const std::int64_t lo = (*bounds)[0]["lo"].get<std::int64_t>();
        const std::int64_t hi = (*bounds)[0]["hi"].get<std::int64_t>();
        const bool newest_first = std::string_view(c.path).ends_with("desc");
        // With ids 1 to 1250, ascending gives 1 + 100 = 101 and "id < 101" removes 1 to 100.
        // Descending gives 1250 - 100 = 1150 and "id > 1150" removes 1151 to 1250. Both lie inside
        // the first page of 500.
        const std::int64_t pivot = newest_first ? hi - c.deleted : lo + c.deleted;
        // By the second request the first page has been read and its last id is fixed. With ids 1
        // to 1250 and the first 100 gone, an offset of 500 would start at 601 and lose 501 to 600,
        // while "id=gt.500" still starts at 501.
        const json on_second_page = {{"path_prefix", "/rest/v1/customers"}, {"nth", 2}};
        ASSERT_TRUE(project.hook("POST", "when",
                                 json{{"match", on_second_page}, {"sql", c.deletion}, {"params", json::array({pivot})}}));
        if (c.added > 0)
            ASSERT_TRUE(project.hook("POST", "when",
                                     json{{"match", on_second_page},
                                          {"sql", "INSERT INTO public.customers (name) "
                                                  "SELECT 'Mới ' || g FROM generate_series(1, $1::int) g"},
                                          {"params", json::array({c.added})}}));
        CloudSession session = load_cloud_session();
        auto ids = fetch_cloud_rows_paged(session, c.path, kLabel);
        ASSERT_TRUE(ids) << ids.error().full_text();
        // The bounds were taken before the fetch, so rows added meanwhile stay out of the
        // comparison.
        auto stayed = project.sql("SELECT id FROM public.customers WHERE id BETWEEN $1::bigint AND $2::bigint",
                                  json::array({lo, hi}));
        ASSERT_TRUE(stayed) << stayed.error().full_text();
        // Shows that the deletion really ran. Without this check a rule that never fired would
        // leave all 1250 rows, and the test would pass without having tried anything. The count
        // holds only while the ids have no gaps.
        ASSERT_EQ((*stayed).size(), 1250u - c.deleted);
        std::size_t missing = 0;
        for (const auto& row : (*stayed)) missing += ids->contains(row["id"].get<std::int64_t>()) ? 0 : 1;
        EXPECT_EQ(missing, 0u) << "of " << (*stayed).size() << " rows that stayed";
    }
}

TEST_F(PagedFetchOnline, AnyFailingPageFailsTheWholeFetch) {
    const std::string path = "/rest/v1/customers?select=id&order=id.asc";
    struct Case {
        const char* name;
        json rule;
        std::size_t requests;
        std::string message;
        // A refusal by status says everything in its message, while a body that cannot be read
        // adds the reason as a cause.
        bool has_cause;
    };
    // The object case has no "nth", so the first request already meets the bad body. In the last
    // case the body is valid JSON and 206 is a success status, but the id is the text "7" and not
    // a number, which is enough to fail the page.
    const std::vector<Case> cases = {
        {"a refused second page",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}, {"nth", 2}}}, {"status", 500},
              {"body", {{"message", "boom"}}}},
         2, fmt::format("{} (HTTP 500): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau.", kLabel), false},
        {"a JSON object where rows belong",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"status", 200}, {"body", {{"id", 1}}}}, 1,
         "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)", true},
        {"a second page that does not parse",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}, {"nth", 2}}}, {"status", 206},
              {"body", json::array({{{"id", "7"}}})}},
         2, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 206)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 600 rows need two pages, so a rule on the second one strikes after 500 good rows. The
        // caller must get the error and not those rows.
        open_project(600);
        ASSERT_TRUE(project.hook("POST", "fail", c.rule));
        CloudSession session = load_cloud_session();
        auto ids = fetch_cloud_rows_paged(session, path, kLabel);
        ASSERT_FALSE(ids);
        EXPECT_EQ(ids.error().message, c.message);
        EXPECT_EQ(!ids.error().cause.empty(), c.has_cause) << ids.error().cause;
        // A second try of the failing page would raise this count.
        EXPECT_EQ(queries().size(), c.requests);
    }
}

// The server alone says when the pages end: one that answers full pages
// forever, more rows than a page holds, or pages whose ids do not run on
// from the last one read, must not keep the run reading.
TEST_F(PagedFetchOnline, AServerThatNeverEndsItsPagesIsStopped) {
    const std::string path = "/rest/v1/customers?select=id&order=id.asc";
    // The ids start at first and move by step: rows_of(500, 500, -1) runs from 500 down to 1.
    const auto rows_of = [](int first, int n, int step) {
        json rows = json::array();
        for (int i = 0; i < n; ++i) rows.push_back({{"id", first + i * step}});
        return rows;
    };
    const std::string out_of_order =
        fmt::format("{}: máy chủ Cloud trả về một trang không theo thứ tự id, không thể đọc tiếp", kLabel);
    struct Case {
        const char* name;
        int table_rows;                 // real rows, read when no reply is forced
        std::optional<json> reply;      // the body every page gets instead
        std::size_t requests;
        std::string message;
    };
    // Three full pages of the 1600 rows reach the bound of 1500, and the fetch fails without
    // asking for a fourth. The repeated page passes once, ending at id 500, and is refused on the
    // second request because it starts again at 1. The backward page breaks the order within
    // itself, so one request is enough.
    const std::vector<Case> cases = {
        {"full pages of real rows stop at the bound", 1600, std::nullopt, 3,
         fmt::format("{}: máy chủ Cloud trả về hơn 1500 dòng, đã dừng đọc", kLabel)},
        {"the same full page again", 0, rows_of(1, 500, 1), 2, out_of_order},
        {"a full page going backwards", 0, rows_of(500, 500, -1), 1, out_of_order},
        {"a full page with a row without id", 0,
         [&] {
             json rows = rows_of(1, 500, 1);
             // Only the last row lacks its id, and that is the row the next page would have to
             // start after.
             rows[499] = json{{"name", "không có id"}};
             return rows;
         }(),
         1, out_of_order},
        {"a page longer than asked", 0, rows_of(1, 501, 1), 1,
         fmt::format("{}: máy chủ Cloud trả về 501 dòng trong một trang chỉ hỏi 500 dòng", kLabel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(c.table_rows);
        // Without a forced reply the real rows answer. The rule lasts for 100 requests, far more
        // than the bound allows, so it is the fetch that ends the reading and not the rule running
        // out.
        if (c.reply)
            ASSERT_TRUE(project.hook("POST", "fail",
                                     json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"times", 100},
                                          {"status", 200}, {"body", *c.reply}}));
        CloudSession session = load_cloud_session();
        // The callback only counts the rows of a page, so the checks on id order and page length
        // have to come from fetch_cloud_pages itself. The last argument is the bound on rows, set
        // low here so that a small table can pass it.
        auto done = fetch_cloud_pages(
            session, path, kLabel,
            [](std::string_view body) -> Result<std::size_t> { return json::parse(body).size(); },
            1500);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, c.message);
        EXPECT_EQ(queries().size(), c.requests);
    }
}

// Only the row key gives a page that no other order's ties or changes can
// shift; a path ordered otherwise is refused before anything is asked.
TEST_F(PagedFetchOnline, APathOrderedByAnythingButIdIsRefused) {
    open_project(3);
    CloudSession session = load_cloud_session();
    // The id as a tie-breaker is not enough. If a page sorted by name ended at id 900, asking for
    // ids above 900 would skip later names with lower ids.
    auto ids = fetch_cloud_rows_paged(session, "/rest/v1/customers?select=id&order=name.asc,id.asc", kLabel);
    ASSERT_FALSE(ids);
    EXPECT_EQ(ids.error().message,
              fmt::format("{}: đường dẫn đọc theo trang phải sắp theo id, không theo \"name.asc,id.asc\"", kLabel));
    EXPECT_TRUE(queries().empty());
}

TEST_F(PagedFetchOnline, ExistenceProbeAsksOnceAsGiven) {
    open_project(2);
    CloudSession session = load_cloud_session();
    // The encoded name is "Khách 1" in UTF-8, one of the two rows made above.
    const std::string probe = "/rest/v1/customers?name=eq.Kh%C3%A1ch%201&select=id&limit=1";
    auto found = cloud_query_has_rows(session, probe, kLabel);
    ASSERT_TRUE(found) << found.error().full_text();
    EXPECT_TRUE(*found);
    auto none = cloud_query_has_rows(session, "/rest/v1/customers?name=eq.none&select=id&limit=1", kLabel);
    ASSERT_TRUE(none) << none.error().full_text();
    EXPECT_FALSE(*none);
    // Both paths must arrive exactly as given, without the page limit of 500 that the paged fetch
    // appends.
    EXPECT_EQ(queries(), (std::vector<std::string>{probe, "/rest/v1/customers?name=eq.none&select=id&limit=1"}));

    // Planted after the log was compared. The forced reply does hold a row, but one without an id,
    // and that must be an error rather than a yes.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"status", 200},
                                  {"body", json::array({{{"name", "không có id"}}})}}));
    auto unreadable = cloud_query_has_rows(session, probe, kLabel);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)");
    EXPECT_NE(unreadable.error().cause.find("`id`"), std::string::npos) << unreadable.error().cause;
}

TEST_F(PagedFetchOnline, ACursorAsksOnlyForLaterRows) {
    open_project(3);
    // Stamps of the test's choosing: the trigger keeps them only while the
    // session asks it to.
    auto stamped = project.sql(
        "SET app.keep_client_timestamps = 'on'; "
        "UPDATE public.customers SET updated_at = CASE WHEN id = (SELECT max(id) FROM public.customers) "
        "THEN '2031-01-01T00:00:00Z'::timestamptz ELSE '2030-01-01T00:00:00Z'::timestamptz END; "
        "RESET app.keep_client_timestamps");
    ASSERT_TRUE(stamped) << stamped.error().full_text();
    CloudSession session = load_cloud_session();
    // The outer blanks must go, and the offset's plus sign must be encoded, since a bare "+" in a
    // query is commonly read as a blank. The paged fetch then puts its limit behind this filter.
    const std::string path = append_query_param("/rest/v1/customers?select=id&order=id.asc", "updated_at",
                                                std::string(" 2030-06-01T00:00:00+00:00 "));
    auto ids = fetch_cloud_rows_paged(session, path, kLabel);
    ASSERT_TRUE(ids) << ids.error().full_text();
    // The cursor of June 2030 lies between the two stamps: the row with the highest id is from
    // 2031 and passes, the other two are from January 2030 and stay out.
    EXPECT_EQ(ids->size(), 1u);
    EXPECT_EQ(queries(), (std::vector<std::string>{"/rest/v1/customers?select=id&order=id.asc&updated_at=gt."
                                                   "2030-06-01T00%3A00%3A00%2B00%3A00&limit=500"}));
}

}  // namespace
}  // namespace zarem::cloud
