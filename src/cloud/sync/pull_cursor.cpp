/*
 * Decides how far back a synchronisation run has to fetch, and moves that boundary forward once
 * the run is done. The window is prepared first from the stored values; the two server readings go
 * through parsers that accept only a well-formed 2xx answer; the commit writes the readings back.
 * The window carries the state between these steps, so the caller has to put the readings into it
 * before the commit. Edit times and change marks are handled apart: either may be missing while
 * the other still limits its own fetch.
 */
#include "cloud/sync/pull_cursor.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "models/json_strict.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// A stored value trimmed; blank counts as absent.
std::optional<std::string> present(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string text = trim_text(*value);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string cloud_pull_scope(const CloudSession& session, UserRole verified_role) {
    // Any one part that differs, such as the same user with another role, makes the stored scope
    // unequal and so forces a full pull. Trimming keeps stray blanks around the URL or user id
    // from doing that.
    return fmt::format("{}|{}|{}|{}", trim_text(session.project_url), trim_text(session.user_id),
                       user_role_code(verified_role), kCloudPulledTablesMark);
}

Result<CloudPullWindow> prepare_cloud_pull_window(const db::SharedDatabase& shared, const CloudSession& session,
                                                  UserRole verified_role, bool force_full_pull) {
    CloudPullWindow window;
    window.scope = cloud_pull_scope(session, verified_role);
    window.stored_cursor = present(ZTRY(db::get_app_meta_value(shared, kCloudLastPullCursorKey)));
    const bool linked = ZTRY(db::any_table_has_cloud_linked_rows(shared));
    const std::optional<std::string> stored_scope =
        present(ZTRY(db::get_app_meta_value(shared, kCloudPullCursorScopeKey)));
    window.scope_matches = stored_scope && *stored_scope == window.scope;

    // A database that never met this account, or met it under another
    // project, user or role, holds nothing the cursor could speak for.
    window.full_pull = !linked || force_full_pull || !window.scope_matches;
    // Both limits are still empty here, which is what makes the pull full. The stored cursor and
    // the scope result are filled in before this return because the commit needs them.
    if (window.full_pull) return window;
    if (const auto mark = present(ZTRY(db::get_app_meta_value(shared, kCloudLastPullMarkKey)))) {
        // The filter is strictly greater-than, so a stored mark of 42 gives 41 and rows at 42 come
        // again. A mark of 0 or one that does not parse sets no limit.
        if (const std::int64_t value = read_stored_integer(*mark).value_or(0); value >= 1)
            window.since_mark = std::to_string(value - 1);
    }
    if (!window.stored_cursor) return window;
    const std::optional<Instant> at = parse_timestamp_text(*window.stored_cursor);
    if (!at) return window;  // incremental in name, but everything is fetched
    Instant earlier = *at;
    // A cursor at 10:00:03 gives a window from 09:59:58.
    earlier.seconds -= kCloudPullOverlapSeconds;
    window.since = format_rfc3339_utc(earlier);
    return window;
}

std::optional<std::string> parse_cloud_server_clock_reply(std::uint16_t status, std::string_view body) {
    if (status < 200 || status > 299) return std::nullopt;
    const nlohmann::json reply = parse_json_within_depth(body);
    if (reply.is_discarded() || !reply.is_string()) return std::nullopt;
    std::string text = trim_text(reply.get<std::string>());
    if (text.empty() || !parse_timestamp_text(text)) return std::nullopt;
    return text;
}

std::optional<std::string> read_cloud_server_clock(CloudSession& session) {
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    auto reply = cloud_rest_request(session, "POST", "/rest/v1/rpc/get_server_utc_now", headers, std::string("{}"));
    if (!reply) return std::nullopt;
    return parse_cloud_server_clock_reply(reply->status, reply->body);
}

std::optional<std::string> parse_cloud_pull_mark_reply(std::uint16_t status, std::string_view body) {
    if (status < 200 || status > 299) return std::nullopt;
    const nlohmann::json reply = parse_json_within_depth(body);
    // Tested before the signed case, so a number above the signed 64-bit range keeps its value.
    // Fractions and numbers in quotes fail both tests.
    if (reply.is_number_unsigned()) return std::to_string(reply.get<std::uint64_t>());
    if (reply.is_number_integer() && reply.get<std::int64_t>() >= 0) return std::to_string(reply.get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::string> read_cloud_pull_mark(CloudSession& session) {
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    auto reply = cloud_rest_request(session, "POST", "/rest/v1/rpc/get_pull_mark", headers, std::string("{}"));
    if (!reply) return std::nullopt;
    return parse_cloud_pull_mark_reply(reply->status, reply->body);
}

Status commit_cloud_pull_cursor(const db::SharedDatabase& shared, const CloudPullWindow& window) {
    if (window.next_mark) {
        ZTRY(db::set_app_meta_value(shared, kCloudLastPullMarkKey, *window.next_mark));
    } else if (!window.scope_matches) {
        // Deleted without asking whether one is stored: a full pull returns before the mark is
        // read, so the window cannot tell.
        ZTRY(db::delete_app_meta_value(shared, kCloudLastPullMarkKey));
    }
    if (window.next_cursor) {
        ZTRY(db::set_app_meta_value(shared, kCloudLastPullCursorKey, *window.next_cursor));
    } else if (window.stored_cursor && !window.scope_matches) {
        ZTRY(db::delete_app_meta_value(shared, kCloudLastPullCursorKey));
    }
    // Written last: if an earlier write fails after a change of scope, the old scope stays stored
    // and the next run is again a full pull.
    return db::set_app_meta_value(shared, kCloudPullCursorScopeKey, window.scope);
}

bool changed_since(std::string_view updated_at, const std::optional<std::string>& since) {
    // The window's start goes first, so a row changed exactly at that time is still taken.
    return !since || is_timestamp_not_newer(*since, updated_at);
}

}  // namespace zarem::cloud
