/*
 * Checks how a cloud pull decides what to ask for and what it remembers for the next run. The
 * state between runs sits in three app_meta keys: the scope, the cursor and the change mark.
 * prepare_cloud_pull_window reads them and returns a window holding the full or incremental choice
 * and the lower bounds; next_cursor is set on it afterwards, and commit_cloud_pull_cursor writes
 * cursor and scope back. The two reply parsers and changed_since take plain values and need no
 * database. Cases that do need one open their own, so that keys left by one case cannot decide
 * another.
 */
#include "cloud/sync/pull_cursor.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;

CloudSession session_of(const std::string& url = " https://p.example.test ", const std::string& user = " u-1 ") {
    CloudSession s;
    s.project_url = url;
    s.user_id = user;
    return s;
}

// The key is pasted into the SQL, so it must hold no quote character. For a key that is absent the
// result is the text "no row", which the commit cases compare against.
std::string meta(const db::SharedDatabase& shared, const std::string& key) {
    return text_of(shared, "SELECT value FROM app_meta WHERE key = '" + key + "'");
}

TEST(PullCursor, ScopeIsTrimmedUrlUserRoleCodeAndPulledTables) {
    // The scope is one string compared as a whole, so a change in one part makes the stored cursor
    // foreign. The last part stands for the set of tables pulled and has to change with it: a
    // stored "pull-1" no longer matches "pull-2" and leads to a full pull.
    EXPECT_EQ(cloud_pull_scope(session_of(), UserRole::Accountant), "https://p.example.test|u-1|accountant|pull-2");
}

TEST(PullCursor, FullOrIncrementalAndTheSinceSent) {
    // What session_of() gives for the Sales role. It must outlive the table below, whose rows keep
    // pointers from scope.c_str().
    const std::string scope = "https://p.example.test|u-1|sales|pull-2";
    struct Case {
        const char* name;
        bool linked;
        const char* stored_scope;   // nullptr: no key
        const char* stored_cursor;  // nullptr: no key
        bool force;
        bool full;
        // Empty for a full pull, but also for an incremental one whose cursor is absent or
        // unreadable, so full_pull cannot be derived from it.
        std::optional<std::string> since;
    };
    // The since sent is the cursor less five seconds, with its fraction kept: 10:00:03.25 gives
    // 09:59:58.25. The subtraction works on the date too: 2 seconds past midnight on 1 March less
    // 5 gives 23:59:57 on 28 February. The full pulls further down keep a readable cursor, which
    // shows that it is ignored and not merely missing.
    const Case cases[] = {
        {"incremental, five seconds before the cursor", true, scope.c_str(), "2026-03-01T10:00:03.25Z", false,
         false, "2026-03-01T09:59:58.25Z"},
        {"cursor across midnight", true, scope.c_str(), " 2026-03-01T00:00:02Z ", false, false,
         "2026-02-28T23:59:57Z"},
        {"nothing linked pulls everything", false, scope.c_str(), "2026-03-01T10:00:00Z", false, true,
         std::nullopt},
        {"forced", true, scope.c_str(), "2026-03-01T10:00:00Z", true, true, std::nullopt},
        {"another role", true, "https://p.example.test|u-1|admin|pull-2", "2026-03-01T10:00:00Z", false, true,
         std::nullopt},
        {"another project", true, "https://q.example.test|u-1|sales|pull-2", "2026-03-01T10:00:00Z", false, true,
         std::nullopt},
        // A cursor of a program that pulled fewer tables.
        {"fewer tables pulled", true, "https://p.example.test|u-1|sales", "2026-03-01T10:00:00Z", false, true,
         std::nullopt},
        // The program that pulled only customers and settings: its cursor
        // would skip every older document of the tables pulled since.
        {"customers-only program's cursor", true, "https://p.example.test|u-1|sales|pull-1",
         "2026-03-01T10:00:00Z", false, true, std::nullopt},
        {"no scope stored", true, nullptr, "2026-03-01T10:00:00Z", false, true, std::nullopt},
        {"blank scope stored", true, "  ", "2026-03-01T10:00:00Z", false, true, std::nullopt},
        {"unparsable cursor: incremental, no since", true, scope.c_str(), "hôm qua", false, false, std::nullopt},
        {"no cursor: incremental, no since", true, scope.c_str(), nullptr, false, false, std::nullopt},
        {"blank cursor", true, scope.c_str(), "   ", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Declared before the database, so it is destroyed after it and the folder outlives the
        // open file.
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir);
        // One row with a cloud_id is what makes this database count as linked. Without it a
        // matching scope and a good cursor still end in a full pull, since there is nothing here
        // for an incremental one to build on.
        if (c.linked) exec(shared, "INSERT INTO sales_orders (so_code, cloud_id) VALUES ('SO', 4)");
        // nullptr leaves the key out, while the blank-scope case stores two spaces. These are
        // different states of the table, and both must end in a full pull.
        if (c.stored_scope) {
            ASSERT_TRUE(db::set_app_meta_value(shared, kCloudPullCursorScopeKey, c.stored_scope));
        }
        if (c.stored_cursor) {
            ASSERT_TRUE(db::set_app_meta_value(shared, kCloudLastPullCursorKey, c.stored_cursor));
        }
        auto window = prepare_cloud_pull_window(shared, session_of(), UserRole::Sales, c.force);
        ASSERT_TRUE(window) << c.name << ": " << window.error().full_text();
        // The window carries the scope of the present session even where another one was stored,
        // because this is the value the commit writes.
        EXPECT_EQ(window->scope, scope) << c.name;
        EXPECT_EQ(window->full_pull, c.full) << c.name;
        EXPECT_EQ(window->since, c.since) << c.name;
        // The preparation does not choose the next cursor. It stays empty until a server time is
        // put there, and a commit without one stores no new time.
        EXPECT_FALSE(window->next_cursor) << c.name;
    }
}

TEST(PullCursor, AnUnreadableDatabaseEndsThePreparation) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    // One missing table must surface as an error. Taken for "nothing linked", it would quietly
    // turn the run into a full pull.
    exec(shared, "DROP TABLE rma_tickets");
    EXPECT_FALSE(prepare_cloud_pull_window(shared, session_of(), UserRole::Admin, false));
}

TEST(PullCursor, ServerClockReplies) {
    struct Case {
        const char* name;
        std::uint16_t status;
        const char* body;
        std::optional<std::string> expected;
    };
    // The body is JSON, so a time needs its own quotes inside the C++ string. An accepted time
    // comes back as text with its fraction untouched, only trimmed. An object holding a good time
    // is refused, as is a good time under status 503.
    const Case cases[] = {
        {"a JSON string", 200, "\"2030-02-03T04:05:06.000000Z\"", "2030-02-03T04:05:06.000000Z"},
        {"trimmed", 200, "\" 2030-02-03T04:05:06Z \"", "2030-02-03T04:05:06Z"},
        {"an error status", 503, "\"2030-02-03T04:05:06Z\"", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
        {"not a string", 200, "{\"now\":\"2030-02-03T04:05:06Z\"}", std::nullopt},
        {"blank", 200, "\"  \"", std::nullopt},
        {"not a time", 200, "\"bây giờ\"", std::nullopt},
        {"empty body", 204, "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cloud_server_clock_reply(c.status, c.body), c.expected) << c.name;
}

TEST(PullCursor, TheStoredChangeMarkChoosesTheDocuments) {
    const std::string scope = "https://p.example.test|u-1|sales|pull-2";
    struct Case {
        const char* name;
        const char* stored_scope;
        const char* stored_mark;  // nullptr: no key
        bool force;
        // One less than the stored mark, as text: "7342" gives "7341", so a strictly-greater
        // comparison still takes the rows at 7342 itself.
        std::optional<std::string> since_mark;
    };
    // "12a" is refused whole and not read as 12, and "0" counts as no mark. An absent since_mark
    // leaves the documents without a lower bound, so a bad value costs a larger pull and not
    // missed rows.
    const Case cases[] = {
        {"rows at or above the stored mark", scope.c_str(), "7342", false, "7341"},
        {"trimmed", scope.c_str(), " 12 ", false, "11"},
        {"no mark: every document", scope.c_str(), nullptr, false, std::nullopt},
        {"not a number", scope.c_str(), "12a", false, std::nullopt},
        {"below 1", scope.c_str(), "0", false, std::nullopt},
        {"a full pull has no mark", scope.c_str(), "7342", true, std::nullopt},
        {"another scope's mark says nothing", "https://q.example.test|u-1|sales|pull-2", "7342", false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir);
        // Linked in each case, so only the force flag or a foreign scope can turn the pull into a
        // full one and drop the mark.
        exec(shared, "INSERT INTO sales_orders (so_code, cloud_id) VALUES ('SO', 4)");
        ASSERT_TRUE(db::set_app_meta_value(shared, kCloudPullCursorScopeKey, c.stored_scope));
        ASSERT_TRUE(db::set_app_meta_value(shared, kCloudLastPullCursorKey, "2026-03-01T10:00:00Z"));
        if (c.stored_mark) {
            ASSERT_TRUE(db::set_app_meta_value(shared, kCloudLastPullMarkKey, c.stored_mark));
        }
        auto window = prepare_cloud_pull_window(shared, session_of(), UserRole::Sales, c.force);
        ASSERT_TRUE(window) << c.name << ": " << window.error().full_text();
        EXPECT_EQ(window->since_mark, c.since_mark) << c.name;
    }
}

TEST(PullCursor, ChangeMarkReplies) {
    struct Case {
        const char* name;
        std::uint16_t status;
        const char* body;
        std::optional<std::string> expected;
    };
    // Unlike the clock reply this is a bare JSON integer: the quoted "7342" is refused, and 7342.5
    // is not rounded. Zero is a valid reply, although a stored zero later gives no since_mark.
    const Case cases[] = {
        {"a JSON integer", 200, "7342", "7342"},
        {"zero", 200, "0", "0"},
        {"negative", 200, "-3", std::nullopt},
        {"a string", 200, "\"7342\"", std::nullopt},
        {"a fraction", 200, "7342.5", std::nullopt},
        {"an error status", 404, "7342", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
        {"empty body", 204, "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cloud_pull_mark_reply(c.status, c.body), c.expected) << c.name;
}

TEST(PullCursor, CommitStoresTheServerClockOrKeepsTheStoredCursor) {
    struct Case {
        const char* name;
        const char* stored_cursor;  // nullptr: no key
        // Whether the stored cursor was written under the window's scope. It is set by hand here,
        // since no preparation runs before the commit.
        bool scope_matches;
        std::optional<std::string> next_cursor;
        const char* expected_cursor;
    };
    // A server time wins whether or not the scope matched. Without one, the stored cursor survives
    // only under its own scope; otherwise its row is removed. The scope is rewritten in all five
    // cases, so a foreign cursor left in place would pass for this scope's own on the next run.
    const Case cases[] = {
        {"the clock of the start becomes the cursor", "2026-03-01T10:00:00Z", true, "2026-03-02T08:00:00Z",
         "2026-03-02T08:00:00Z"},
        {"also on the first run", nullptr, false, "2026-03-02T08:00:00Z", "2026-03-02T08:00:00Z"},
        {"no clock keeps the cursor", "2026-03-01T10:00:00Z", true, std::nullopt, "2026-03-01T10:00:00Z"},
        {"no clock and no cursor: still none", nullptr, false, std::nullopt, "no row"},
        {"no clock and a cursor of another scope: dropped", "2026-03-01T10:00:00Z", false, std::nullopt,
         "no row"},
    };
    for (const Case& c : cases) {
        test::TestClock clock("2027-01-01 10:00:00");  // never the cursor: the local clock is not trusted
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir);
        if (c.stored_cursor) {
            ASSERT_TRUE(db::set_app_meta_value(shared, kCloudLastPullCursorKey, c.stored_cursor));
        }
        CloudPullWindow window;
        window.scope = "https://p.example.test|u-1|admin";
        // The window has to mirror what app_meta holds, as it would after a preparation.
        if (c.stored_cursor) window.stored_cursor = c.stored_cursor;
        window.scope_matches = c.scope_matches;
        window.next_cursor = c.next_cursor;
        auto done = commit_cloud_pull_cursor(shared, window);
        ASSERT_TRUE(done) << c.name << ": " << done.error().full_text();
        // The key names are spelled out instead of using the constants, so changing a constant's
        // text fails here: existing databases hold their cursor under these names.
        EXPECT_EQ(meta(shared, "cloud_last_pull_cursor"), c.expected_cursor) << c.name;
        EXPECT_EQ(meta(shared, "cloud_pull_cursor_scope"), window.scope) << c.name;
    }
}

TEST(PullCursor, AFailingCursorWriteLeavesTheScopeUnwritten) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    ASSERT_TRUE(db::set_app_meta_value(shared, kCloudLastPullCursorKey, "2026-03-01T10:00:00Z"));
    // Both rows go in before the triggers exist, because afterwards the cursor could not be stored
    // at all.
    ASSERT_TRUE(db::set_app_meta_value(shared, kCloudPullCursorScopeKey, "old|scope|admin"));
    // Both UPDATE and INSERT are refused, so the test holds whichever way the commit writes the
    // key. The triggers look at the cursor key alone; a scope write would still succeed and show
    // up below.
    exec(shared,
         "CREATE TRIGGER no_cursor BEFORE UPDATE ON app_meta WHEN new.key = 'cloud_last_pull_cursor' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
         "CREATE TRIGGER no_cursor_insert BEFORE INSERT ON app_meta WHEN new.key = 'cloud_last_pull_cursor' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    CloudPullWindow window;
    window.scope = "new|scope|admin";
    window.next_cursor = "2026-03-02T08:00:00Z";
    EXPECT_FALSE(commit_cloud_pull_cursor(shared, window));
    EXPECT_EQ(meta(shared, "cloud_last_pull_cursor"), "2026-03-01T10:00:00Z");
    // New scope with old cursor is the dangerous mix: the next run would find its scope matching
    // and pull incrementally from a time that belongs to another scope.
    EXPECT_EQ(meta(shared, "cloud_pull_cursor_scope"), "old|scope|admin");
}

TEST(PullCursor, RowsInTheWindow) {
    struct Case {
        const char* name;
        const char* updated_at;
        std::optional<std::string> since;
        bool expected;
    };
    // The bound is inclusive and compares instants: 17:00 at +07:00 is 10:00Z, equal to since, and
    // counts as changed. The two unreadable values go opposite ways: a bad since sets no limit,
    // while a bad row time under a good since leaves the row out.
    const Case cases[] = {
        {"no since", "2020-01-01T00:00:00Z", std::nullopt, true},
        {"after", "2026-03-01T10:00:01Z", "2026-03-01T10:00:00Z", true},
        {"at", "2026-03-01T17:00:00+07:00", "2026-03-01T10:00:00Z", true},
        {"before", "2026-03-01T09:59:59Z", "2026-03-01T10:00:00Z", false},
        {"unparsable since", "2020-01-01T00:00:00Z", "hôm qua", true},
        {"unparsable row time", "", "2026-03-01T10:00:00Z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(changed_since(c.updated_at, c.since), c.expected) << c.name;
}

}  // namespace
}  // namespace zarem::cloud
