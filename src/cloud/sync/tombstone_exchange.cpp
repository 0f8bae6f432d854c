/*
 * Exchanges deletions with the cloud in both directions. The push loads the unsynced tombstones,
 * posts them in batches, splits each batch by the server's answer into deletions taken and
 * deletions that gave way, sends the supplier DELETEs still needed, and then settles the batch in
 * the local database. The pull reads the cloud's tombstones, orders them by deletion time and
 * hands them to the local apply. Both report an optional list of sentences for the user, and both
 * stop at the first error.
 */
#include "cloud/sync/tombstone_exchange.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/records_push.h"
#include "cloud/rest_transport.h"
#include "db/b2b_ops/sync_local/tombstones.h"
#include "models/json_strict.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// Paged by id, the one key no deletion recorded meanwhile can shift; the
// deletions are then applied oldest first (see fetch_cloud_tombstones).
constexpr std::string_view kTombstonesPath =
    "/rest/v1/deleted_records?select=id,entity_type,entity_key,deleted_at&order=id.asc";

bool ok_status(const CloudHttpResponse& r) { return r.status >= 200 && r.status <= 299; }

// Both the local tombstones and the server's entries pass through this fold, so they compare equal
// whatever their outer blanks or ASCII case.
std::string folded_key(std::string_view text) { return ascii_lower(trim_text(text)); }

using UnkeptAnswer = std::vector<std::pair<std::pair<std::string, std::string>, std::string>>;

// The deletions of the answer that gave way, by kind and key as folded, each
// with the record's name on the cloud. None for the answer of a server that
// does not judge deletions by their version yet (a count): it took every
// deletion by its time and left suppliers to their own DELETE.
std::optional<UnkeptAnswer> unkept_of_answer(std::string_view body) {
    // No value and an empty list mean different things to the push: an empty "kept" array shows a
    // server that judges versions and refused nothing, while no value makes the push send DELETEs
    // for versioned suppliers too.
    UnkeptAnswer out;
    const nlohmann::json answer = parse_json_within_depth(body);
    if (!answer.is_object() || !answer.contains("kept") || !answer["kept"].is_array()) return std::nullopt;
    for (const nlohmann::json& k : answer["kept"]) {
        if (!k.is_object()) continue;
        const auto text = [&](const char* field) {
            // A missing or non-text field reads as empty, so one incomplete entry does not throw
            // or discard the rest of the answer.
            return k.contains(field) && k[field].is_string() ? k[field].get<std::string>() : std::string();
        };
        out.push_back({{folded_key(text("entity_type")), folded_key(text("entity_key"))}, trim_text(text("name"))});
    }
    return out;
}

}  // namespace

// The kind is compared folded, but the key keeps its own case because it may be shown. A kind not
// listed here is named by its bare key and the general word for a record.
std::string unkept_deletion_text(const SyncTombstone& t, std::string_view cloud_name) {
    const std::string kind = folded_key(t.entity_type);
    const std::string key = trim_text(t.entity_key);
    const std::string name = cloud_name.empty() ? key : std::string(cloud_name);
    std::string record = key;
    std::string open = "bản ghi";
    if (kind == "customer") {
        record = fmt::format("Khách hàng \"{}\"", name);
        open = "khách hàng";
    } else if (kind == "supplier") {
        record = fmt::format("Nhà cung cấp \"{}\"", name);
        open = "nhà cung cấp";
    } else if (kind == "catalog") {
        record = fmt::format("Vật tư {}", name);
        open = "vật tư";
    } else if (kind == "quote") {
        // "code:version": a later version is named as the builder names it.
        const std::size_t colon = key.rfind(':');
        // The last colon splits the key: "Q-7:2" with the cloud name "Q-7" reads "Báo giá Q-7
        // (v2)", while version 1 or a key without a colon gets no suffix.
        const std::string version = colon == std::string::npos ? std::string() : trim_text(key.substr(colon + 1));
        record = version.empty() || version == "1" ? fmt::format("Báo giá {}", name)
                                                   : fmt::format("Báo giá {} (v{})", name, version);
        open = "báo giá";
    }
    return fmt::format("{} đã được người khác sửa trên Cloud sau khi máy này tải về: bản trên Cloud được giữ, lệnh "
                       "xóa của bạn không được thực hiện và {} được tải lại về máy này. Vui lòng xem lại và xóa lại "
                       "nếu vẫn cần.",
                       record, open);
}

// A key "cloud:42" gives a path filtered by id=eq.42. The prefix is matched in lower case only,
// and a key without it yields no path.
std::optional<std::string> supplier_delete_path(const SyncTombstone& t) {
    if (ascii_lower(trim_text(t.entity_type)) != "supplier") return std::nullopt;
    const std::string key = trim_text(t.entity_key);
    constexpr std::string_view prefix = "cloud:";
    if (!key.starts_with(prefix)) return std::nullopt;
    const std::string rest = trim_text(std::string_view(key).substr(prefix.size()));
    // An id that does not read becomes 0 and is turned away with the other ids below 1, so no
    // DELETE is built from it.
    const std::int64_t id = read_stored_integer(rest).value_or(0);
    if (id < 1) return std::nullopt;
    const std::string at = trim_text(t.deleted_at);
    if (at.empty()) return fmt::format("/rest/v1/suppliers?id=eq.{}", id);
    // The time is percent-encoded because a raw "+" of a zone offset would be read as a blank in a
    // query.
    return fmt::format("/rest/v1/suppliers?id=eq.{}&updated_at=lte.{}", id, percent_encode_url_component(at));
}

Result<std::uint64_t> push_tombstones_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                               UserRole role, std::vector<std::string>* unkept_deletions) {
    std::vector<SyncTombstone> due = ZTRY(db::load_unsynced_tombstones(shared));
    // Returning before any call leaves the tombstones as they are, still due for a later run.
    if (due.empty() || (role != UserRole::Admin && role != UserRole::Manager)) return 0u;

    std::uint64_t pushed = 0;
    // With 2500 due, the batches hold 1000, 1000 and 500. Each is settled before the next is sent.
    for (std::size_t start = 0; start < due.size(); start += kTombstonePushBatchSize) {
        const std::size_t end = std::min(due.size(), start + kTombstonePushBatchSize);
        ApplySyncTombstonesRpcPayload payload;
        // The batch is moved out of `due`, whose size stays the same, so the loop bounds hold;
        // from here the payload owns these tombstones.
        payload.p_tombstones.assign(std::make_move_iterator(due.begin() + static_cast<std::ptrdiff_t>(start)),
                                    std::make_move_iterator(due.begin() + static_cast<std::ptrdiff_t>(end)));
        const std::string body = ZTRY(serialize_apply_sync_tombstones_rpc_payload_json(payload));
        const CloudHttpResponse reply =
            ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rpc/apply_sync_tombstones",
                                    {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body));
        if (!ok_status(reply)) return fail(describe_cloud_http_error(kTombstonePushLabel, reply.status, reply.body));

        // Kept as an optional beside the plain list: the list finds the refused deletions, and
        // `answered` tells further down whether the server judged versions at all.
        const std::optional<UnkeptAnswer> answered = unkept_of_answer(reply.body);
        const UnkeptAnswer unkept_answer = answered.value_or(UnkeptAnswer{});
        std::vector<SyncTombstone> taken, unkept;
        for (SyncTombstone& t : payload.p_tombstones) {
            const std::pair<std::string, std::string> key{folded_key(t.entity_type), folded_key(t.entity_key)};
            const auto gave_way = std::find_if(unkept_answer.begin(), unkept_answer.end(),
                                               [&](const auto& k) { return k.first == key; });
            // A tombstone without a version counts as taken even when the answer lists it; only
            // one made onto a version can give way.
            if (t.base_updated_at && gave_way != unkept_answer.end()) {
                // The sentence is built before the move below, which empties the tombstone it
                // reads.
                if (unkept_deletions) unkept_deletions->push_back(unkept_deletion_text(t, gave_way->second));
                unkept.push_back(std::move(t));
            } else {
                taken.push_back(std::move(t));
            }
        }
        for (const SyncTombstone& t : taken) {
            // A deletion onto a version was judged by the procedure itself,
            // when the server judges by versions.
            if (t.base_updated_at && answered) continue;
            // Reached by tombstones without a version, and by versioned ones when the server does
            // not judge versions. Those that are not suppliers with a cloud id give no path and
            // need no further call.
            const std::optional<std::string> path = supplier_delete_path(t);
            if (!path) continue;
            const CloudHttpResponse gone =
                ZTRY(cloud_rest_request(session, "DELETE", *path, {{"Prefer", "return=minimal"}}));
            if (!ok_status(gone))
                return fail(describe_cloud_http_error(kSupplierDeleteLabel, gone.status, gone.body));
        }
        // Marked only once the procedure and every supplier delete of the
        // batch went through: a run that fails in between sends the same
        // tombstones again, the batches before it stay marked.
        ZTRY(db::mark_pushed_tombstones_synced(shared, taken));
        // Deletions that gave way are forgotten rather than marked synced, and they stay out of
        // the returned count.
        ZTRY(db::forget_unkept_tombstones(shared, unkept));
        pushed += taken.size();
    }
    return pushed;
}

Result<std::vector<SyncTombstone>> fetch_cloud_tombstones(CloudSession& session) {
    auto rows = fetch_cloud_pulled_rows<kCloudTombstoneRowPulled>(session, kTombstonesPath, kTombstonePullLabel);
    if (!rows) return rows;
    // Oldest deletion first, ties in id order as read; a time that does not
    // read goes first, as the oldest.
    std::vector<std::pair<std::optional<Instant>, std::size_t>> keys;
    keys.reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) keys.emplace_back(parse_timestamp_text((*rows)[i].deleted_at), i);
    // An empty optional compares less than a time, which puts unreadable times first. For ids 1, 2
    // and 3 with times 10:00, unreadable and 09:00, the order becomes 2, 3, 1. The sort must be
    // stable to keep ties in id order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SyncTombstone> ordered;
    ordered.reserve(rows->size());
    // Each index occurs once in `keys`, so no row is moved from twice.
    for (const auto& key : keys) ordered.push_back(std::move((*rows)[key.second]));
    return ordered;
}

Result<std::uint64_t> pull_and_apply_cloud_tombstones(CloudSession& session, const db::SharedDatabase& shared,
                                                      std::vector<std::string>* unkept_edits) {
    const std::vector<SyncTombstone> pulled = ZTRY(fetch_cloud_tombstones(session));
    // Collected in a local list first, so the caller's list is extended only after the apply
    // succeeded, and what it already held stays.
    std::vector<std::string> unkept;
    const std::uint64_t changes = ZTRY(db::apply_cloud_tombstones_locally(shared, pulled, unkept));
    if (unkept_edits) unkept_edits->insert(unkept_edits->end(), unkept.begin(), unkept.end());
    return changes;
}

}  // namespace zarem::cloud
