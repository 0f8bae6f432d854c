#pragma once
// The pull window of one synchronisation run: whether it pulls everything or
// only what changed since the stored cursor, the `since` text the pull steps
// filter on, and the cursor the run stores when it succeeds.
//
// The new cursor is the server's clock read once before the first push, not
// the newest time stamp pulled: the tables are fetched minutes apart, and a
// row another user changes after its own table was fetched carries a time
// older than the newest row of a table fetched later. Offered to the cursor
// it would fall behind it and stay unpulled until a full pull. The server's
// clock at the start is before every change a later fetch may miss.
#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr std::string_view kCloudLastPullCursorKey = "cloud_last_pull_cursor";
inline constexpr std::string_view kCloudPullCursorScopeKey = "cloud_pull_cursor_scope";
// The server's change mark read at the start of the last successful run
// (get_pull_mark): the documents are pulled by it, not by their edit time,
// which the server keeps unchanged through changes of its own.
inline constexpr std::string_view kCloudLastPullMarkKey = "cloud_last_pull_mark";
// Rows changed in the last seconds before the stored cursor are fetched
// again; the merges take a row twice without harm.
inline constexpr int kCloudPullOverlapSeconds = 5;

// Which tables the run pulls. A cursor stored by a run that pulled fewer
// tables says nothing about the others: rows of a newly pulled table that
// changed before it would never come. So the mark is part of the scope and
// goes up whenever the run pulls a table it did not pull before; the first
// run of such a program then pulls everything.
inline constexpr std::string_view kCloudPulledTablesMark = "pull-2";

struct CloudPullWindow {
    // Project URL, user id (both trimmed), role code and the pulled-tables
    // mark, joined by "|".
    std::string scope;
    // The cursor of the previous successful run, trimmed; none when blank.
    std::optional<std::string> stored_cursor;
    // The stored scope was present and equal to `scope`.
    bool scope_matches = false;
    bool full_pull = false;
    // Rows changed after this time are pulled; none pulls everything.
    std::optional<std::string> since;
    // The server's clock read right after the preparation; stored as the
    // new cursor when the run succeeds. None when it could not be read.
    std::optional<std::string> next_cursor;
    // The stored change mark minus one, the value of the documents'
    // "pull_mark=gt." filter (rows at or above the mark come); none on a
    // full pull, without a stored mark or with one that does not parse,
    // and then every document is fetched.
    std::optional<std::string> since_mark;
    // get_pull_mark read right after the preparation; stored when the run
    // succeeds.
    std::optional<std::string> next_mark;
};

std::string cloud_pull_scope(const CloudSession& session, UserRole verified_role);

// Reads the stored cursor and scope and whether anything here is linked to
// the cloud; `next_cursor` stays empty (read_cloud_server_clock fills it).
// A database error ends the run before anything is sent.
Result<CloudPullWindow> prepare_cloud_pull_window(const db::SharedDatabase& shared, const CloudSession& session,
                                                  UserRole verified_role, bool force_full_pull);

// The time of an answer of get_server_utc_now (a JSON string) when the
// status is 2xx and the text is a time stamp, trimmed; otherwise none.
std::optional<std::string> parse_cloud_server_clock_reply(std::uint16_t status, std::string_view body);
// Asks the server once. Every failure (transport, status, body) gives none:
// the run goes on and keeps the stored cursor.
std::optional<std::string> read_cloud_server_clock(CloudSession& session);

// The mark of an answer of get_pull_mark (a JSON integer of at least 0)
// when the status is 2xx, as decimal text; otherwise none.
std::optional<std::string> parse_cloud_pull_mark_reply(std::uint16_t status, std::string_view body);
// Asks the server once; every failure gives none (the run goes on, and the
// next one fetches the documents from the stored mark or all of them).
std::optional<std::string> read_cloud_pull_mark(CloudSession& session);

// At the end of a successful run: the mark read at the start is stored,
// then the server clock of the start becomes the cursor, then the scope is
// stored. Without a reading the stored mark or cursor stays (none stays
// none, so the next run fetches everything), and one kept from another
// scope is dropped, since that project's or account's clock says nothing
// about this one. The first failing write
// ends the call (the scope is then not written).
Status commit_cloud_pull_cursor(const db::SharedDatabase& shared, const CloudPullWindow& window);

// Whether a fetched row with this `updated_at` falls into the window:
// always without `since` or when `since` does not parse, else when the row
// changed at or after it (a row whose time does not parse does not).
bool changed_since(std::string_view updated_at, const std::optional<std::string>& since);

}  // namespace zarem::cloud
