#include "cloud/sync/quote_push.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/change_marks.h"
#include "cloud/list_limits.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/rpc_actions.h"
#include "cloud/sync/creation_match.h"
#include "cloud/sync/partner_match.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/version_write.h"
#include "cloud/sync/taken_codes.h"
#include "db/creation_keys.h"
#include "db/inventory_movements.h"
#include "db/quotes.h"
#include "db/record_cloud_ids.h"
#include "models/json_strict.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "utils/clock.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kStatusListPath =
    "/rest/v1/quotes?select=id,quote_code,version,status,inventory_deducted,created_by,updated_at,customer_id,"
    "creation_key"
    "&order=id.asc";
constexpr std::string_view kStatusListLabel = "Không thể kiểm tra trạng thái báo giá trên Cloud";
constexpr std::string_view kHeaderPath = "/rest/v1/quotes?on_conflict=quote_code,version";
// A new quotation is a plain insert: a code another document took since the
// list was read is refused, never merged into that document.
constexpr std::string_view kCreatePath = "/rest/v1/quotes";
constexpr std::string_view kLinesPath = "/rest/v1/rpc/replace_quote_items";

using QuoteKey = std::pair<std::string, std::int32_t>;

std::int32_t version_key(std::int32_t v) { return std::max<std::int32_t>(v, 1); }
std::int64_t clamped(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

bool rejected_without_reason(const Quote& q) { return q.status == QuoteStatus::Rejected && is_blank(q.lost_reason); }

bool same_user(const std::optional<std::string>& created_by, std::string_view user_id) {
    const std::string creator = created_by ? trim_text(*created_by) : std::string();
    return creator.empty() || equals_ignore_ascii_case(creator, trim_text(user_id));
}

// Only this user's own row completes an interrupted creation; a row nobody
// is recorded as making is not this installation's to take over.
bool made_by(const std::optional<std::string>& created_by, std::string_view user_id) {
    const std::string creator = created_by ? trim_text(*created_by) : std::string();
    const std::string me = trim_text(user_id);
    return !creator.empty() && !me.empty() && equals_ignore_ascii_case(creator, me);
}

// `create`: a quotation the cloud is not known to hold, inserted; otherwise
// the upsert on code and version that edits the row this installation holds.
Result<CloudHttpResponse> post_header(CloudSession& session, const CloudQuotePush& record, bool create = false) {
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Prefer", create ? "return=representation"
                                                   : "resolution=merge-duplicates,return=representation"}};
    return cloud_rest_request(session, "POST", create ? kCreatePath : kHeaderPath, headers,
                              ZTRY(serialize_cloud_quote_push_json(record)));
}

// The header of a quotation the cloud holds, written only onto the version
// `base`: an empty answer means another user saved it first.
Result<CloudHttpResponse> patch_header_onto(CloudSession& session, std::int64_t cloud_id,
                                            const CloudQuotePush& record, const std::string& base) {
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Prefer", "return=representation"}};
    return cloud_rest_request(session, "PATCH", onto_version(fmt::format("/rest/v1/quotes?id=eq.{}", cloud_id), base),
                              headers, ZTRY(serialize_cloud_quote_push_json(record)));
}

// The `updated_at` of the first row of a write's answer; empty when none.
std::string first_row_updated_at(const std::string& body) {
    const nlohmann::json rows = parse_json_within_depth(body);
    if (!rows.is_array() || rows.empty() || !rows.front().is_object()) return std::string();
    const auto at = rows.front().find("updated_at");
    return at != rows.front().end() && at->is_string() ? trim_text(at->get<std::string>()) : std::string();
}

// The quotation's edit time on the cloud as it stands; empty when unread.
Result<std::string> quote_edit_time_on_cloud(CloudSession& session, std::int64_t cloud_id, std::string_view code) {
    const CloudHttpResponse reply =
        ZTRY(cloud_rest_request(session, "GET", fmt::format("/rest/v1/quotes?id=eq.{}&select=updated_at", cloud_id),
                                {{"Accept", "application/json"}}));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(
            fmt::format("Không thể đồng bộ báo giá {} lên Cloud", code), reply.status, reply.body));
    return first_row_updated_at(reply.body);
}

// What the row security (or a procedure checking the same rule) answers a
// write of a row that is not, or no longer, the caller's to change.
bool refused_by_row_rules(std::uint16_t status) { return status == 403; }

// What became of a quotation's lines sent onto the version its header's
// write left.
struct LinesAnswer {
    enum class Kind { Taken, LeftHands, VersionMoved } kind = Kind::Taken;
    std::string updated_at;  // the version the lines left, when the answer says it
};

// `LeftHands` when `may_give_way` and the server refused the lines because
// the quotation left the caller's hands meanwhile; `VersionMoved` when
// another user saved it after the header's write: the caller gives way.
Result<LinesAnswer> post_lines(CloudSession& session, const ReplaceQuoteItemsRpcPayload& payload,
                               std::string_view code, bool may_give_way = false) {
    if (payload.p_items.size() > kQuoteLinesLimit) return fail(quote_lines_over_limit_message(payload.p_items.size()));
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(
        session, "POST", kLinesPath, headers, ZTRY(serialize_replace_quote_items_rpc_payload_json(payload))));
    LinesAnswer out;
    if (may_give_way && refused_by_row_rules(reply.status)) {
        out.kind = LinesAnswer::Kind::LeftHands;
        return out;
    }
    if (reply.status == 400 && !trim_text(payload.p_base_updated_at).empty()) {
        const nlohmann::json e = parse_json_within_depth(reply.body);
        if (e.is_object() && e.value("hint", nlohmann::json()) == "quote_version_moved") {
            out.kind = LinesAnswer::Kind::VersionMoved;
            return out;
        }
    }
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(
            fmt::format("Không thể cập nhật chi tiết hạng mục báo giá {} lên Cloud", code), reply.status, reply.body));
    if (!trim_text(payload.p_base_updated_at).empty()) {
        const nlohmann::json answer = parse_json_within_depth(reply.body);
        if (answer.is_object())
            if (const auto at = answer.find("updated_at"); at != answer.end() && at->is_string())
                out.updated_at = trim_text(at->get<std::string>());
    }
    return out;
}

// The conversion of a quotation to an order, closed on the cloud by the
// server's own procedure (Sales may not write the status itself). False
// when the server refuses it (its pricing policy, a status that moved on
// there): the local copy then gives way like any edit the cloud will not
// take.
Result<bool> convert_on_cloud(CloudSession& session, std::int64_t cloud_quote_id) {
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const CloudHttpResponse reply =
        ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rpc/mark_quote_converted", headers,
                                fmt::format(R"({{"p_quote_id":{}}})", cloud_quote_id)));
    if (reply.status >= 200 && reply.status <= 299) return true;
    if (reply.status == 400) return false;
    return fail(describe_cloud_http_error("Không thể chốt báo giá đã chuyển thành đơn hàng trên Cloud", reply.status,
                                          reply.body));
}

Error header_refused(std::string_view code, const CloudHttpResponse& reply) {
    return describe_cloud_http_error(fmt::format("Không thể đồng bộ báo giá {} lên Cloud", code), reply.status,
                                     reply.body);
}

// What one run knows of the cloud's quotations.
class StatusList {
public:
    explicit StatusList(std::vector<CloudQuoteStatusRow> rows) {
        for (CloudQuoteStatusRow& r : rows) {
            r.status = ascii_lower(trim_text(r.status));
            codes_.insert(trim_text(r.quote_code));
            live_.insert(r.id);
            put(std::move(r));
        }
    }
    CloudQuoteStatusRow* find(const QuoteKey& key) {
        const auto it = at_.find(key);
        return it == at_.end() ? nullptr : &rows_[it->second];
    }
    void put(CloudQuoteStatusRow row) {
        QuoteKey key{trim_text(row.quote_code), version_key(row.version)};
        codes_.insert(key.first);
        live_.insert(row.id);
        if (const auto it = at_.find(key); it != at_.end()) {
            rows_[it->second] = std::move(row);  // a later row replaces
            return;
        }
        at_.emplace(std::move(key), rows_.size());
        rows_.push_back(std::move(row));
    }
    const std::unordered_set<std::string>& codes() const { return codes_; }
    void add_code(const std::string& code) { codes_.insert(code); }
    std::vector<CloudQuoteStatusRow> take_rows() { return std::move(rows_); }
    const std::set<std::int64_t>& live() const { return live_; }

private:
    std::vector<CloudQuoteStatusRow> rows_;
    std::map<QuoteKey, std::size_t> at_;
    std::unordered_set<std::string> codes_;
    std::set<std::int64_t> live_;
};

// The cloud customer the run sends for a quotation (none for a walk-in).
std::optional<std::int64_t> run_customer_of(const QuoteBundle& b, const CustomerPushResult& customers) {
    if (auto mapped = db::translate(customers.customer_ids, b.quote.customer_id)) return mapped;
    if (b.customer) {
        if (const CloudCustomerRow* row = find_cloud_customer_match(customers.rows, *b.customer)) return row->id;
    }
    return std::nullopt;
}

Status deduct_on_cloud(CloudSession& session, const db::SharedDatabase& shared, std::string_view code,
                       std::int32_t version) {
    ZTRY(call_deduct_quote_inventory_rpc(session, code, version));
    return db::mark_quote_reserve_movements_synced(shared, code, version);
}

}  // namespace

CloudQuotePush quote_push_record(const QuoteBundle& bundle, std::string_view code,
                                 std::optional<std::int64_t> customer_id, std::string status,
                                 bool inventory_deducted, UserRole role, const std::string& now,
                                 const std::string& today) {
    const Quote& q = bundle.quote;
    CloudQuotePush r;
    r.quote_code = std::string(code);
    r.version = version_key(q.version);
    r.customer_id = customer_id;
    r.customer_name = q.customer_name;
    r.status = std::move(status);
    r.issue_date = trimmed_or_default(q.issue_date, today);
    r.valid_until = q.valid_until;
    r.discount_type = q.discount_is_amount ? "amount" : "percent";
    r.discount_value = q.discount_value;
    r.vat_percent = q.vat_percent;
    r.subtotal = q.subtotal;
    r.total_amount = q.total_amount;
    r.column_config = q.column_config;
    r.image_mode = std::string(quote_image_mode_code(q.image_mode));
    r.inventory_deducted = inventory_deducted;
    r.notes = q.notes;
    r.terms = q.terms;
    r.created_by_name = q.created_by_name;
    r.sender_name = q.sender_name;
    r.sender_email = q.sender_email;
    r.sender_phone = q.sender_phone;
    r.response_deadline = trim_text(q.response_deadline);
    r.lost_reason = trim_text(q.lost_reason);
    if (role != UserRole::Sales) {
        r.approved_by = trim_text(q.approved_by);
        r.approved_at = trim_text(q.approved_at);
    }
    r.updated_at = trimmed_or_default(q.updated_at, now);
    return r;
}

ReplaceQuoteItemsRpcPayload quote_items_payload(const QuoteBundle& bundle, std::int64_t cloud_quote_id,
                                                const CloudCatalogSkuMap& sku_map, UserRole role) {
    ReplaceQuoteItemsRpcPayload p;
    p.p_quote_id = cloud_quote_id;
    p.p_items.reserve(bundle.items.size());
    std::int32_t position = 0;
    for (const QuoteItem& l : bundle.items) {
        ++position;
        CloudQuoteItemPush i;
        i.quote_id = cloud_quote_id;
        i.sort_order = l.sort_order >= 1 ? l.sort_order : position;
        if (const std::string key = imports::lower_trimmed_key(l.sku); !key.empty()) {
            if (const auto it = sku_map.find(key); it != sku_map.end()) i.catalog_item_id = it->second;
        }
        i.sku = trim_text(l.sku);
        i.item_name = is_blank(l.item_name) ? std::string("—") : l.item_name;
        i.unit = is_blank(l.unit) ? std::string("Cái") : l.unit;
        i.quantity = std::isfinite(l.quantity) ? l.quantity : 0.0;
        i.unit_price = l.unit_price;
        i.cost_price = role == UserRole::Sales ? 0 : clamped(l.cost_price);
        i.floor_price = clamped(l.floor_price);
        i.line_total = l.line_total;
        i.vat_percent = l.vat_percent;
        i.sourcing_status = std::string(sourcing_status_code(l.sourcing_status));
        i.price_valid_until = trim_text(l.price_valid_until);
        i.custom_fields = l.custom_fields;
        i.image_hash = l.image_hash;
        i.note = l.note;
        p.p_items.push_back(std::move(i));
    }
    return p;
}

std::string quote_field_label(std::string_view column) {
    static const std::map<std::string_view, std::string_view> kLabels = {
        {"customer_id", "Khách hàng"},
        {"status", "Trạng thái"},
        {"issue_date", "Ngày báo giá"},
        {"valid_until", "Hiệu lực đến"},
        {"discount_type", "Chiết khấu"},
        {"discount_value", "Chiết khấu"},
        {"vat_percent", "Thuế VAT"},
        // The totals follow the lines: a change of them is a change of the lines.
        {"subtotal", "Hạng mục báo giá"},
        {"total_amount", "Hạng mục báo giá"},
        {"column_config", "Cột hiển thị"},
        {"image_mode", "Cách hiển thị hình ảnh"},
        {"notes", "Ghi chú"},
        {"terms", "Điều khoản"},
        {"sender_name", "Người gửi"},
        {"sender_email", "Người gửi"},
        {"sender_phone", "Người gửi"},
        {"response_deadline", "Hạn phản hồi"},
        {"lost_reason", "Lý do không thành công"},
    };
    const auto it = kLabels.find(column);
    return it == kLabels.end() ? std::string() : std::string(it->second);
}

namespace {

// Two of the cloud's stamps of a row name one version (the same moment,
// however written).
bool same_version(const std::string& a, const std::string& b) {
    const auto x = parse_timestamp_text(trim_text(a));
    const auto y = parse_timestamp_text(trim_text(b));
    if (x && y) return *x == *y;
    return trim_text(a) == trim_text(b);
}

}  // namespace

Result<QuotePushResult> push_quotes_to_cloud(CloudSession& session, const db::SharedDatabase& shared, UserRole role,
                                             const CustomerPushResult& customers,
                                             const CloudCatalogSkuMap& sku_map) {
    StatusList cloud(ZTRY(fetch_cloud_rows<CloudQuoteStatusRow>(session, kStatusListPath, kStatusListLabel,
                                                                 parse_cloud_quote_status_rows_json)));
    // The marks before the quotations: a save between the two goes up again.
    const db::RowChanges marks = ZTRY(db::load_row_changes(shared, "quotes"));
    std::vector<QuoteBundle> locals = ZTRY(db::load_quote_push_snapshot(shared));
    std::unordered_map<std::int64_t, db::CreationKey> keys =
        ZTRY(db::unlinked_creation_keys(shared, db::KeyedDocument::Quote));
    // A quotation the cloud holds goes up only with a change of its own the
    // cloud has not acknowledged; no clock decides it.
    const auto marked = [&](std::int64_t id) {
        const auto it = marks.find(id);
        return it != marks.end() && it->second.unacknowledged();
    };

    // The stored cloud ids, and the codes of which some version is linked:
    // such a code is this installation's on the cloud already and is never
    // renumbered.
    std::vector<std::optional<std::int64_t>> stored(locals.size());
    std::unordered_set<std::string> linked_codes;
    for (std::size_t i = 0; i < locals.size(); ++i) {
        stored[i] = ZTRY(db::get_quote_cloud_id(shared, locals[i].quote.id));
        if (stored[i]) linked_codes.insert(trim_text(locals[i].quote.quote_code));
    }

    QuotePushResult out;
    const bool writes = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Sales;
    const bool sales = role == UserRole::Sales;
    const bool manages = role == UserRole::Admin || role == UserRole::Manager;
    const std::string now = utc_now_rfc3339();
    const std::string today = today_date_text();
    // Local codes this step changed: the later versions of a renumbered
    // quotation follow it.
    std::unordered_map<std::string, std::string> renamed;

    // An edit the cloud will not take gives way: the local copy takes the
    // cloud's row in this run's pull, and the user is told which quotation.
    auto give_way = [&](std::int64_t local_id, const std::string& code, std::int32_t version,
                        std::int64_t cloud_id, const std::string& cloud_updated_at) -> Status {
        ZTRY(db::yield_quote_edit_to_cloud(shared, local_id, cloud_updated_at));
        out.unsent_edits.push_back(version > 1 ? fmt::format("{} (v{})", code, version) : code);
        out.yielded_ids.insert(cloud_id);
        return {};
    };

    auto renumber = [&](QuoteBundle& b, std::string& code) -> Result<bool> {
        if (linked_codes.contains(code)) return false;
        const db::DocumentRenumbering r = ZTRY(
            db::renumber_local_document(shared, db::CodedDocumentKind::Quote, b.quote.id, cloud.codes()));
        note_renumbering(out.renumbered, r.old_code, r.new_code);
        for (auto& [from, to] : renamed)
            if (to == r.old_code) to = r.new_code;
        renamed[r.old_code] = r.new_code;
        cloud.add_code(r.new_code);
        code = r.new_code;
        b.quote.quote_code = r.new_code;
        b.quote.updated_at = r.updated_at;
        return true;
    };

    for (std::size_t i = 0; i < locals.size(); ++i) {
        QuoteBundle& b = locals[i];
        std::string code = trim_text(b.quote.quote_code);
        if (code.empty()) continue;
        if (const auto it = renamed.find(code); it != renamed.end()) {
            code = it->second;
            b.quote.quote_code = code;
        }
        const std::int32_t version = version_key(b.quote.version);
        const Quote& q = b.quote;
        const std::optional<std::int64_t> customer_id = run_customer_of(b, customers);

        CloudQuoteStatusRow* e = cloud.find({code, version});
        bool resend = false;  // an interrupted push of this installation
        if (e && !stored[i] && !linked_codes.contains(code)) {
            // Its own creation only when the row carries its creation key;
            // a quotation made before keys is still judged by its creator
            // and customer against a row made before keys too.
            const auto key = keys.find(q.id);
            const CreationVerdict verdict =
                judge_creation(key == keys.end() ? db::CreationKey{} : key->second, e->creation_key);
            const bool same = verdict == CreationVerdict::ThisDocument ||
                              (verdict == CreationVerdict::JudgeTheOldWay && made_by(e->created_by, session.user_id) &&
                               e->customer_id == customer_id);
            if (same) {
                resend = true;
            } else if (writes) {
                if (!ZTRY(renumber(b, code))) continue;
                e = nullptr;
            } else {
                continue;  // another document; not this role's to send or link
            }
        }
        if (e && !resend) {
            (void)db::set_quote_cloud_id(shared, q.id, e->id);
            out.quote_ids[q.id] = e->id;
        }
        if (!writes) {
            if (e && resend) {
                (void)db::set_quote_cloud_id(shared, q.id, e->id);
                out.quote_ids[q.id] = e->id;
            }
            continue;
        }

        // Converted here from a copy the cloud has moved on from (another
        // user saved the quotation after this copy was read): this copy,
        // lines and status, does not go over that save. The order decides:
        // the cloud takes it when the quotation's lines are still those the
        // order was made from (and its arrival closes the quotation there),
        // and refuses it otherwise; either way this copy takes the cloud's.
        if (e && manages && !resend && marked(q.id) && q.status == QuoteStatus::Approved &&
            (e->status == "draft" || e->status == "negotiating" || e->status == "sent" ||
             e->status == "pending_approval") &&
            !same_version(marks.at(q.id).base_at, e->updated_at) && ZTRY(db::quote_has_live_orders(shared, q.id))) {
            out.quote_ids[q.id] = e->id;
            // What this user changed of the quotation before converting it
            // gives way with it (the status is the conversion's own): he is
            // told which fields, as for any edit that gives way.
            std::vector<std::string> fields;
            for (const std::string& col : ZTRY(db::columns_changed_here(shared, "quotes", q.id, {"status"})))
                if (std::string label = quote_field_label(col); !label.empty()) fields.push_back(std::move(label));
            if (!fields.empty())
                out.unkept_edits.push_back(unkept_edit_text(
                    fmt::format("Báo giá {}", version > 1 ? fmt::format("{} (v{})", code, version) : code), "báo giá",
                    fields));
            ZTRY(db::yield_quote_edit_to_cloud(shared, q.id, e->updated_at));
            out.yielded_ids.insert(e->id);
            continue;
        }

        bool submit_after = false;
        bool convert_after = false;
        std::string sent_status;  // blank: the quotation's own
        if (e) {
            if (sales) {
                const bool others = !same_user(e->created_by, session.user_id);
                const std::string& s = e->status;
                const bool open = s == "draft" || s == "negotiating" || s == "pending_approval";
                const bool local_open = q.status == QuoteStatus::Draft || q.status == QuoteStatus::PendingApproval ||
                                        (q.status == QuoteStatus::Rejected && !is_blank(q.lost_reason));
                const bool local_closed = q.status == QuoteStatus::Approved || q.status == QuoteStatus::Superseded ||
                                          rejected_without_reason(q);
                // Converted here to an order: the server's conversion closes
                // it there; a draft edited here goes up first as it stands.
                bool converted = !others && q.status == QuoteStatus::Approved &&
                                 (s == "draft" || s == "negotiating" || s == "sent") &&
                                 ZTRY(db::quote_has_live_orders(shared, q.id));
                if (converted && (s == "sent" || (!resend && !marked(q.id)))) {
                    if (resend) (void)db::set_quote_cloud_id(shared, q.id, e->id);
                    out.quote_ids[q.id] = e->id;
                    PendingQuoteConversion c{q.id, e->id, version > 1 ? fmt::format("{} (v{})", code, version) : code,
                                             std::nullopt};
                    if (marked(q.id)) c.yield_to = e->updated_at;
                    out.conversions.push_back(std::move(c));
                    continue;
                }
                if (converted) {
                    convert_after = true;
                    sent_status = s;
                } else if (others || !open || (s == "pending_approval" && !local_open) ||
                    ((s == "draft" || s == "negotiating") && local_closed)) {
                    if (resend) {
                        (void)db::set_quote_cloud_id(shared, q.id, e->id);
                        out.quote_ids[q.id] = e->id;
                    }
                    // An edit made here that the cloud can no longer take
                    // (someone decided on the quotation there, or the two
                    // copies went opposite ways: closed here, still open
                    // there) cannot go up: kept, it would look newer than
                    // the cloud's row for good and the two copies would
                    // never meet again. The local copy takes the cloud's row
                    // in this run's pull.
                    if (!others && marked(q.id))
                        ZTRY(give_way(q.id, code, version, e->id, e->updated_at));
                    continue;
                }
            }
            if (!resend && !marked(q.id)) {
                if (manages && q.inventory_deducted && !e->inventory_deducted && e->status == "approved") {
                    ZTRY(deduct_on_cloud(session, shared, code, version));
                    e->inventory_deducted = true;
                }
                continue;
            }
            submit_after = sales && q.status == QuoteStatus::Sent;
        } else {
            if (stored[i]) continue;  // the cloud row is gone, or its code or version changed
            // Converted here before it ever went up: it goes up as a draft
            // and the server's conversion closes it.
            if (sales && q.status == QuoteStatus::Approved && ZTRY(db::quote_has_live_orders(shared, q.id))) {
                convert_after = true;
                sent_status = "draft";
            } else if (sales && (q.status == QuoteStatus::Approved || q.status == QuoteStatus::Superseded ||
                                 rejected_without_reason(q))) {
                continue;
            }
            submit_after = sales && q.status == QuoteStatus::Sent;
        }

        const bool sent_deducted = e ? e->inventory_deducted : false;
        const std::string status = !sent_status.empty() ? sent_status
                                   : submit_after       ? std::string("draft")
                                                        : std::string(quote_status_code(q.status));
        CloudQuotePush header = quote_push_record(b, code, customer_id, status, sent_deducted, role, now, today);
        // A creation, or the retry of one, goes with the quotation's key,
        // stored before the request leaves.
        std::optional<std::string> creation_key;
        if (!e || resend) {
            const auto known = keys.find(q.id);
            if (!e || (known != keys.end() && known->second.state == db::CreationKey::State::Given))
                creation_key = ZTRY(db::ensure_creation_key(shared, db::KeyedDocument::Quote, q.id));
        }
        header.creation_key = creation_key;
        // An edit of the quotation this copy is linked to goes up onto the
        // version it was made on: another user's save since stays.
        const auto mark = marks.find(q.id);
        const std::string base =
            e && !resend && stored[i] == e->id && mark != marks.end() ? mark->second.base_at : std::string();
        CloudHttpResponse reply = base.empty() ? ZTRY(post_header(session, header, !e))
                                               : ZTRY(patch_header_onto(session, e->id, header, base));
        if (!base.empty() && reply.status >= 200 && reply.status <= 299 &&
            ZTRY(parse_cloud_id_rows_json(reply.body)).empty()) {
            std::vector<std::string> fields;
            for (const std::string& col : ZTRY(db::columns_changed_here(shared, "quotes", q.id)))
                fields.push_back(quote_field_label(col));
            out.unkept_edits.push_back(unkept_edit_text(
                fmt::format("Báo giá {}", version > 1 ? fmt::format("{} (v{})", code, version) : code), "báo giá",
                fields));
            out.quote_ids[q.id] = e->id;
            ZTRY(give_way(q.id, code, version, e->id, e->updated_at));
            continue;
        }
        if (e && sales && refused_by_row_rules(reply.status)) {
            // Decided on by someone else (approved, sent, converted or
            // replaced) after this run read the cloud's statuses, or handed
            // to another portfolio: no longer this user's to change, which
            // is no reason to end the run.
            out.quote_ids[q.id] = e->id;
            if (resend) (void)db::set_quote_cloud_id(shared, q.id, e->id);
            ZTRY(give_way(q.id, code, version, e->id, e->updated_at));
            continue;
        }
        for (int attempt = 1; !e && refused_as_taken(reply.status); ++attempt) {
            // The code may be held by a quotation this user cannot see: the
            // cloud says which codes of its base are taken. A refusal of a
            // code nobody holds is no collision and renumbering would not
            // cure it.
            const std::vector<std::string> taken = ZTRY(fetch_taken_cloud_codes(session, TakenCodeKind::Quote, code));
            if (attempt >= kCreationAttempts || std::find(taken.begin(), taken.end(), code) == taken.end())
                return fail(header_refused(code, reply));
            for (const std::string& t : taken) cloud.add_code(t);
            if (!ZTRY(renumber(b, code))) return fail(header_refused(code, reply));
            header = quote_push_record(b, code, customer_id, status, sent_deducted, role, now, today);
            header.creation_key = creation_key;
            reply = ZTRY(post_header(session, header, true));
        }
        if (reply.status < 200 || reply.status > 299) return fail(header_refused(code, reply));
        const std::vector<CloudIdRow> ids = ZTRY(parse_cloud_id_rows_json(reply.body));
        if (ids.empty()) continue;
        const std::int64_t c = ids.front().id;

        // The lines go onto the version the header's write left: a save
        // another user makes in between stays, and the version this copy
        // stands on is the one the lines' own answer names.
        ReplaceQuoteItemsRpcPayload lines_payload = quote_items_payload(b, c, sku_map, role);
        lines_payload.p_base_updated_at = first_row_updated_at(reply.body);
        const LinesAnswer lines = ZTRY(post_lines(session, lines_payload, code, static_cast<bool>(e)));
        ZTRY(db::set_quote_cloud_id(shared, q.id, c));
        out.quote_ids[q.id] = c;
        if (lines.kind == LinesAnswer::Kind::VersionMoved) {
            std::vector<std::string> fields;
            for (const std::string& col : ZTRY(db::columns_changed_here(shared, "quotes", q.id)))
                fields.push_back(quote_field_label(col));
            out.unkept_edits.push_back(unkept_edit_text(
                fmt::format("Báo giá {}", version > 1 ? fmt::format("{} (v{})", code, version) : code), "báo giá",
                fields));
            ZTRY(give_way(q.id, code, version, c, ""));
            continue;
        }
        if (lines.kind == LinesAnswer::Kind::LeftHands) {
            // The header went up, then the quotation left this user's hands
            // before its lines: the cloud's row, lines and all, comes back.
            ZTRY(give_way(q.id, code, version, c, header.updated_at));
            continue;
        }
        CloudQuoteStatusRow sent;
        sent.id = c;
        sent.quote_code = code;
        sent.version = version;
        sent.status = header.status;
        sent.inventory_deducted = header.inventory_deducted;
        sent.created_by = trim_text(session.user_id);
        sent.updated_at = header.updated_at;
        sent.customer_id = header.customer_id;
        sent.creation_key = header.creation_key;
        cloud.put(std::move(sent));

        if (submit_after) ZTRY(call_submit_or_approve_quote_rpc(session, c, "submit", ""));
        // Up as the draft (or the open status) it was; refused, the pull
        // brings that back here.
        if (convert_after)
            out.conversions.push_back(
                {q.id, c, version > 1 ? fmt::format("{} (v{})", code, version) : code, header.updated_at, true});
        if (manages && q.inventory_deducted && !header.inventory_deducted && q.status == QuoteStatus::Approved) {
            ZTRY(deduct_on_cloud(session, shared, code, version));
            if (CloudQuoteStatusRow* now_row = cloud.find({code, version})) now_row->inventory_deducted = true;
        }
        // The lines restamp the header: the version this copy stands on is
        // the one they left (a save made meanwhile stays marked).
        if (mark != marks.end())
            ZTRY(db::acknowledge_row_change(
                shared, "quotes", q.id, mark->second.local_rev,
                !lines.updated_at.empty() ? lines.updated_at : ZTRY(quote_edit_time_on_cloud(session, c, code))));
        ++out.pushed;
    }
    out.live_ids = cloud.live();
    out.status_rows = cloud.take_rows();
    return out;
}

Status close_converted_quotes_on_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                       const std::vector<PendingQuoteConversion>& conversions,
                                       std::vector<CloudQuoteStatusRow>& status_rows, std::uint64_t& pushed,
                                       std::vector<std::string>& unsent_edits, std::set<std::int64_t>& yielded_ids) {
    for (const PendingQuoteConversion& c : conversions) {
        if (ZTRY(convert_on_cloud(session, c.cloud_id))) {
            for (CloudQuoteStatusRow& row : status_rows)
                if (row.id == c.cloud_id) row.status = "approved";
            if (!c.header_sent) ++pushed;
        } else if (c.yield_to) {
            ZTRY(db::yield_quote_edit_to_cloud(shared, c.local_id, *c.yield_to));
            unsent_edits.push_back(c.label);
            yielded_ids.insert(c.cloud_id);
        }
    }
    return {};
}

Result<std::int64_t> push_quote_with_customer_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                                       UserRole role, const QuoteBundle& bundle,
                                                       const std::string& status, bool inventory_deducted) {
    const std::string code = trim_text(bundle.quote.quote_code);

    std::optional<std::int64_t> customer_id;
    if (const std::optional<Customer>& c = bundle.customer) {
        if (c->cloud_id && *c->cloud_id >= 1) {
            customer_id = c->cloud_id;
        } else if (!is_blank(c->name) || !is_blank(c->company_name)) {
            const std::vector<CloudCustomerRow> rows = ZTRY(fetch_all_cloud_customers(session));
            if (const CloudCustomerRow* row = find_cloud_customer_match(rows, *c)) {
                ZTRY(db::set_customer_cloud_id(shared, c->id, row->id));
                customer_id = row->id;
            } else if (role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Sales) {
                const std::string now = utc_now_rfc3339();
                const std::string updated_at = trimmed_or_default(c->updated_at, now);
                const std::string body =
                    role == UserRole::Sales
                        ? ZTRY(serialize_cloud_customer_sales_insert_json(
                              customer_sales_insert_record(*c, session, updated_at)))
                        : ZTRY(serialize_cloud_customer_push_json(customer_push_record(*c, updated_at)));
                const HttpHeaders headers = {{"Content-Type", "application/json"},
                                             {"Accept", "application/json"},
                                             {"Prefer", "return=representation"}};
                const CloudHttpResponse reply =
                    ZTRY(cloud_rest_request(session, "POST", "/rest/v1/customers", headers, body));
                if (reply.status < 200 || reply.status > 299)
                    return fail(describe_cloud_http_error("Không thể đồng bộ khách hàng của báo giá lên Cloud",
                                                          reply.status, reply.body));
                const std::vector<CloudCustomerRow> made = ZTRY(parse_cloud_customer_rows_json(reply.body));
                if (!made.empty()) {
                    ZTRY(db::set_customer_cloud_id(shared, c->id, made.front().id));
                    customer_id = made.front().id;
                }
            }
        }
    }

    CloudQuotePush header = quote_push_record(bundle, code, customer_id, status, inventory_deducted, role,
                                              utc_now_rfc3339(), today_date_text());
    // The quotation's creation key goes with it (made now for one that
    // never went up), so that the upsert can never land on, and answer for,
    // another quotation of its code and version: the cloud refuses a row
    // another key. One linked to a row another installation made, or made
    // before keys, sends none.
    {
        const db::CreationKey key = ZTRY(db::creation_key_of(shared, db::KeyedDocument::Quote, bundle.quote.id));
        const bool linked = ZTRY(db::get_quote_cloud_id(shared, bundle.quote.id)).has_value();
        if (key.state == db::CreationKey::State::Given)
            header.creation_key = key.key;
        else if (key.state == db::CreationKey::State::NeverSent && !linked)
            header.creation_key = ZTRY(db::ensure_creation_key(shared, db::KeyedDocument::Quote, bundle.quote.id));
    }
    header.lost_reason = trim_text(status) == "rejected" ? trim_text(bundle.quote.lost_reason) : std::string();
    header.approved_by.clear();
    header.approved_at.clear();
    const CloudHttpResponse reply = ZTRY(post_header(session, header));
    if (reply.status < 200 || reply.status > 299) return fail(header_refused(code, reply));
    const std::vector<CloudIdRow> ids = ZTRY(parse_cloud_id_rows_json(reply.body));
    if (ids.empty()) return fail(fmt::format("Cloud không trả về mã định danh cho báo giá {}.", code));
    const std::int64_t q = ids.front().id;

    const bool any_sku = std::any_of(bundle.items.begin(), bundle.items.end(),
                                     [](const QuoteItem& l) { return !is_blank(l.sku); });
    const CloudCatalogSkuMap sku_map = any_sku ? ZTRY(fetch_cloud_catalog_sku_map(session)) : CloudCatalogSkuMap{};
    (void)ZTRY(post_lines(session, quote_items_payload(bundle, q, sku_map, role), code));
    // Stored once the lines are there, as the run does: a header without
    // its lines is sent again rather than taken as done.
    ZTRY(db::set_quote_cloud_id(shared, bundle.quote.id, q));
    return q;
}

void install_quote_status_push() {
    QuoteStatusCloudSteps steps = installed_quote_status_cloud_steps();
    steps.push_quote_with_customer_to_cloud = push_quote_with_customer_to_cloud;
    set_quote_status_cloud_steps(std::move(steps));
}

}  // namespace zarem::cloud
