#include "cloud/sync/delivery_note_push.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/pull/documents.h"
#include "cloud/pull/line_keys.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/creation_match.h"
#include "cloud/sync/document_pusher.h"
#include "cloud/sync/line_patches.h"
#include "cloud/sync/rpc_calls.h"
#include "db/record_cloud_ids.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// The failure text of the dispatch procedure; with " (HTTP 409)" after it the
// server says the code belongs to another creator's or another order's note.
constexpr std::string_view kDispatchFailure = "Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại";

double held_at_zero(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }
std::int64_t at_least_zero(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

std::string folded(std::string_view s) { return ascii_lower(trim_text(s)); }

bool waits_for_dispatch(std::string_view status) {
    const std::string s = folded(status);
    return s == "pending_dispatch" || s == "draft";
}

// Admin, Manager and Purchasing write whole notes and their lines.
bool delivery_note_push_writes_lines(UserRole role) {
    return role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
}

std::optional<std::int64_t> mapped(const db::IdMap* map, std::optional<std::int64_t> id) {
    if (!map) return std::nullopt;
    return db::translate(*map, id);
}

bool is_taken_code_answer(const Error& e) {
    return e.message.starts_with(fmt::format("{} (HTTP 409)", kDispatchFailure));
}

using SoLineMap = std::unordered_map<std::int64_t, std::int64_t>;

struct OrderLines {
    std::vector<CloudItemLookupRow> keys;
    SoLineMap map;  // local order line -> cloud order line
};

// The delivery note for the document pusher. A note waiting for dispatch
// goes up through the dispatch request, which makes the note and its lines
// in one; any other is posted with its lines.
using DeliveryNoteFields =
    HeaderWithLines<b2b::DeliveryNoteBundle, &b2b::DeliveryNoteBundle::note, &DeliveryNote::dn_code>;

class DeliveryNoteDocument : public DeliveryNoteFields {
public:
    using Row = CloudDeliveryNoteRow;
    using Out = DeliveryNotePushResult;
    static constexpr std::string_view kTable = "delivery_notes";
    // The change marks of kTable are this file's.
    const db::SharedDatabase& marks_shared() const { return shared_; }
    static constexpr std::string_view kCreateFailure = "Không thể đẩy phiếu xuất {} lên Cloud";
    static constexpr std::string_view kUpdateFailure = "Không thể cập nhật phiếu xuất {} lên Cloud";
    static constexpr bool kWaitsWithoutNewCode = false;
    static constexpr auto kIds = &Out::dn_ids;
    static constexpr bool kLinksBeforeLines = false;

    DeliveryNoteDocument(CloudSession& session, const db::SharedDatabase& shared, const DeliveryNotePushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    static const std::string& row_code_of(const Row& row) { return row.dn_code; }

    bool runs() const { return true; }
    Result<std::vector<Row>> read_cloud() {
        return fetch_cloud_delivery_notes(session_, "/rest/v1/delivery_notes?select=*&order=id.asc");
    }
    Result<std::vector<Local>> read_local() {
        std::vector<Local> locals = ZTRY(b2b::list_delivery_notes_unscoped(shared_));
        ZTRY(keys_.load(shared_));
        return locals;
    }
    void start(const std::vector<Local>&) { now_ = utc_now_rfc3339(); }

    // Whether this role sends a note of this status that the cloud lacks.
    bool creates(const Local& n) const {
        if (waits_for_dispatch(n.note.status)) return in_.role != UserRole::Accountant;
        return delivery_note_push_writes_lines(in_.role);
    }
    bool writes_lines() const { return delivery_note_push_writes_lines(in_.role); }
    // The row of the code is this note's own creation only when it carries
    // this note's key; a note made before keys is still judged by its
    // creator and order against a row made before keys too.
    bool same(const Local& n, const Row& row) const {
        switch (keys_.judge(n.note.id, row.creation_key)) {
            case CreationVerdict::ThisDocument: return true;
            case CreationVerdict::AnotherDocument: return false;
            case CreationVerdict::JudgeTheOldWay: break;
        }
        return is_same_delivery_note(n, row, session_, in_);
    }
    // Who holds a code the cloud refused this note: a note made before keys
    // whose earlier creation reached the cloud without its reply, and whose
    // row the run's list did not show yet, is judged by the same rule as
    // when the list shows it (its creator and order), never taken for
    // another's at once and renumbered into a second note.
    Result<RefusedCodeHolder> holder_of_refused(const Local& n, const std::string& code, const NewDocumentSend& sent) {
        RefusedCodeHolder found;
        const bool taken = sent.outcome == NewDocumentSend::Outcome::Refused || sent.reply.status == 403 ||
                           sent.reply.status == 409;
        if (!taken) return found;
        const std::vector<Row> rows = ZTRY(fetch_cloud_delivery_notes(
            session_, fmt::format("/rest/v1/delivery_notes?select=*&dn_code=eq.{}&order=id.asc",
                                  percent_encode_url_component(code))));
        // A note this role cannot read: the refusal is taken as it was.
        if (rows.empty()) return found;
        const Row& row = rows.back();
        found.cloud_id = row.id;
        found.holder = same(n, row) ? RefusedCodeHolder::Holder::ThisDocument : RefusedCodeHolder::Holder::Another;
        return found;
    }

    // The next code free here and on the cloud; the note's RMA tickets and
    // unsynced stock movements follow.
    Result<std::optional<db::DocumentRenumbering>> renumber(const Local& n,
                                                             const std::unordered_set<std::string>& codes) {
        return std::optional<db::DocumentRenumbering>(
            ZTRY(db::renumber_local_document(shared_, db::CodedDocumentKind::DeliveryNote, n.note.id, codes)));
    }

    Result<NewDocumentSend> send_new(const Local& n, const std::string& code) {
        if (waits_for_dispatch(n.note.status)) return dispatch(n, code);
        const auto so = mapped(in_.so_ids, n.note.so_id);
        if (!so) return NewDocumentSend{};
        CloudDeliveryNotePush record = delivery_note_push_record(n.note, in_, effective_updated_at(n.note));
        record.dn_code = code;
        // Stored before the request leaves: a retry after a lost reply
        // sends, and finds its row by, the same key.
        record.creation_key = ZTRY(keys_.give(shared_, n.note.id));
        return post_document_header(session_, kTable, ZTRY(serialize_cloud_delivery_note_push_json(record)));
    }

    // `row`: the cloud note of an interrupted creation; none for a note
    // just posted, whose order is the mapped local one.
    Status post_lines_if_missing(const Local& n, std::int64_t cloud_id, const Row* row, const std::string& code) {
        const bool has_lines =
            ZTRY(cloud_query_has_rows(session_, cloud_lines_probe_path(CloudLineTable::DeliveryNoteItems, cloud_id),
                                      "Không thể kiểm tra chi tiết phiếu xuất trên Cloud"));
        if (has_lines || n.items.empty()) return {};
        const std::int64_t cloud_so_id = row ? row->so_id : mapped(in_.so_ids, n.note.so_id).value_or(0);
        const OrderLines* order = ZTRY(order_lines_of(
            n.note.so_id, cloud_so_id, "Không thể tải chi tiết đơn hàng trên Cloud để ánh xạ dòng xuất kho"));
        const auto& keys = order->keys;
        const SoLineMap& so_lines = order->map;
        std::unordered_set<std::int64_t> used;
        std::vector<CloudDeliveryNoteItemPush> lines;
        lines.reserve(n.items.size());
        for (std::size_t k = 0; k < n.items.size(); ++k) {
            const DeliveryNoteItem& line = n.items[k];
            CloudDeliveryNoteItemPush r;
            r.dn_id = cloud_id;
            r.so_item_id = cloud_order_line(line, k, keys, so_lines, used);
            const std::string key = imports::lower_trimmed_key(line.sku);
            if (!key.empty() && in_.catalog_sku_ids) {
                const auto it = in_.catalog_sku_ids->find(key);
                if (it != in_.catalog_sku_ids->end()) r.catalog_item_id = it->second;
            }
            r.sort_order = static_cast<std::int32_t>(k + 1);
            r.sku = trim_text(line.sku);
            r.item_name = trimmed_or_default(line.item_name, "—");
            r.unit = trimmed_or_default(line.unit, "Cái");
            r.ordered_qty = held_at_zero(line.ordered_qty);
            r.delivered_qty = held_at_zero(line.delivered_qty);
            r.returned_qty = held_at_zero(line.returned_qty);
            r.actual_unit_cost = at_least_zero(line.actual_unit_cost);
            r.serial_numbers = trimmed_or_default(line.serial_numbers, "[]");
            lines.push_back(std::move(r));
        }
        const std::string body = ZTRY(serialize_cloud_dn_item_pushes_json(lines));
        auto reply =
            ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/delivery_note_items", kDocumentMinimalHeaders, body));
        if (!document_reply_ok(reply))
            return fail(document_http_failure("Không thể đẩy chi tiết phiếu xuất {} lên Cloud", code, reply));
        return {};
    }

    Result<std::optional<std::string>> patch_body(const Local& n, const Row& row, const std::string& code) const {
        const std::string upd = effective_updated_at(n.note);
        switch (in_.role) {
            case UserRole::Accountant: {
                const auto patch = delivery_note_accountant_patch_record(n.note, row, upd);
                if (!patch) return std::optional<std::string>{};
                return serialize_cloud_delivery_note_accountant_patch_json(*patch);
            }
            case UserRole::Purchasing:
                return serialize_cloud_delivery_note_purchasing_patch_json(
                    delivery_note_purchasing_patch_record(n.note, row, upd));
            default: {
                // Two different e-invoice numbers: the Manager's copy does not
                // overwrite the one the Accountant entered on the cloud.
                if (in_.role == UserRole::Manager) {
                    const std::string mine = trim_text(n.note.einvoice_no);
                    const std::string theirs = trim_text(row.einvoice_no);
                    if (!mine.empty() && !theirs.empty() && mine != theirs) return std::optional<std::string>{};
                }
                if (!mapped(in_.so_ids, n.note.so_id)) return std::optional<std::string>{};
                CloudDeliveryNotePush record = delivery_note_push_record(n.note, in_, upd);
                record.dn_code = code;
                return serialize_cloud_delivery_note_push_json(record);
            }
        }
    }

    Status patch_lines(const Local& n, std::int64_t cloud_id, const std::string& code) {
        ZTRY(patch_cloud_lines_by_key(
            session_, CloudLineTable::DeliveryNoteItems, "delivery_note_items", cloud_id, n.items,
            "Không thể tải chi tiết phiếu xuất trên Cloud để cập nhật",
            fmt::format("Không thể cập nhật chi tiết phiếu xuất {} lên Cloud", code), [](const DeliveryNoteItem& line) {
                return serialize_cloud_dn_item_qty_patch_json(dn_item_qty_patch_record(line));
            }));
        return {};
    }

    Status store_cloud_id(const Local& n, std::int64_t cloud_id) {
        return db::set_delivery_note_cloud_id(shared_, n.note.id, cloud_id);
    }
    Status take_cloud_edit_time(const Local& n, const std::string& at) {
        return db::take_cloud_edit_time(shared_, db::PatchedDocument::DeliveryNote, n.note.id, n.note.updated_at, at);
    }

private:
    std::string effective_updated_at(const DeliveryNote& n) const { return trimmed_or_default(n.updated_at, now_); }

    Result<NewDocumentSend> dispatch(const Local& n, const std::string& code) {
        const auto so = mapped(in_.so_ids, n.note.so_id);
        if (!so || n.items.empty()) return NewDocumentSend{};
        const OrderLines* order = ZTRY(
            order_lines_of(n.note.so_id, *so, "Không thể tải chi tiết đơn hàng trên Cloud cho yêu cầu xuất kho"));
        const auto& keys = order->keys;
        const SoLineMap& so_lines = order->map;

        b2b::RequestPendingDispatchDnRpcPayload request;
        request.p_dn_code = code;
        request.p_so_id = *so;
        request.p_delivery_date = trim_text(n.note.delivery_date);
        request.p_receiver_name = trim_text(n.note.receiver_name);
        request.p_note = trim_text(n.note.note);
        std::unordered_set<std::int64_t> used;
        for (std::size_t k = 0; k < n.items.size(); ++k) {
            const DeliveryNoteItem& line = n.items[k];
            // Nothing to dispatch on this line: the server refuses a zero.
            if (!std::isfinite(line.delivered_qty) || line.delivered_qty <= 1e-9) continue;
            request.p_lines.push_back({cloud_order_line(line, k, keys, so_lines, used), trim_text(line.sku),
                                       trim_text(line.item_name), held_at_zero(line.delivered_qty)});
        }
        if (request.p_lines.empty()) return NewDocumentSend{};
        request.p_creation_key = ZTRY(keys_.give(shared_, n.note.id));

        auto answer = call_request_pending_dispatch_dn_rpc(session_, request);
        NewDocumentSend sent;
        if (!answer) {
            // Created meanwhile by another creator or for another order.
            if (!is_taken_code_answer(answer.error())) return std::unexpected(std::move(answer).error());
            sent.outcome = NewDocumentSend::Outcome::Refused;
            sent.refusal = std::move(answer).error();
            return sent;
        }
        if (!*answer || !(*answer)->is_object()) return sent;
        const auto it = (*answer)->find("dn_id");
        if (it == (*answer)->end() || !it->is_number_integer()) return sent;
        sent.outcome = NewDocumentSend::Outcome::Linked;
        sent.cloud_id = it->get<std::int64_t>();
        return sent;
    }

    // The cloud lines of an order and the map of the local order's lines to
    // them, read once per order and run: the step adds notes, never order
    // lines, and an order with many notes would otherwise be read per note.
    Result<const OrderLines*> order_lines_of(std::int64_t so_id, std::int64_t cloud_so_id, std::string_view label) {
        const auto key = std::pair{so_id, cloud_so_id};
        if (const auto it = orders_.find(key); it != orders_.end()) return &it->second;
        OrderLines lines;
        lines.keys = ZTRY(
            fetch_cloud_line_keys(session_, cloud_line_keys_path(CloudLineTable::SalesOrderItems, cloud_so_id), label));
        lines.map = ZTRY(order_line_map(so_id, lines.keys));
        return &orders_.emplace(key, std::move(lines)).first->second;
    }

    // Local order line -> cloud order line, by the local order's lines.
    Result<SoLineMap> order_line_map(std::int64_t so_id, const std::vector<CloudItemLookupRow>& keys) {
        SoLineMap out;
        const auto order = ZTRY(b2b::load_sales_order_with_customer_locked(shared_, so_id));
        if (!order) return out;
        std::unordered_set<std::int64_t> used;
        for (std::size_t j = 0; j < order->items.size(); ++j) {
            const SalesOrderItem& line = order->items[j];
            const auto match = match_cloud_line_key(keys, used, j, line.sku, line.item_name);
            if (!match) continue;
            used.insert(*match);
            out[line.id] = *match;
        }
        return out;
    }

    static std::optional<std::int64_t> cloud_order_line(const DeliveryNoteItem& line, std::size_t position,
                                                        const std::vector<CloudItemLookupRow>& keys,
                                                        const SoLineMap& so_lines,
                                                        std::unordered_set<std::int64_t>& used) {
        std::optional<std::int64_t> found;
        if (const auto it = so_lines.find(line.so_item_id); it != so_lines.end()) found = it->second;
        else found = match_cloud_line_key(keys, used, position, line.sku, line.item_name);
        if (found) used.insert(*found);
        return found;
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const DeliveryNotePushInput& in_;
    std::map<std::pair<std::int64_t, std::int64_t>, OrderLines> orders_;
    RunCreationKeys keys_{db::KeyedDocument::DeliveryNote};
    std::string now_;
};

}  // namespace

CloudDeliveryNotePush delivery_note_push_record(const DeliveryNote& n, const DeliveryNotePushInput& in,
                                                const std::string& updated_at) {
    CloudDeliveryNotePush r;
    r.dn_code = trim_text(n.dn_code);
    r.so_id = mapped(in.so_ids, n.so_id).value_or(0);
    r.so_code = trim_text(n.so_code);
    r.customer_id = mapped(in.customer_ids, n.customer_id);
    r.customer_name = trim_text(n.customer_name);
    r.delivery_date = trim_text(n.delivery_date);
    r.receiver_name = trim_text(n.receiver_name);
    std::string status = trimmed_or_default(n.status, "delivered");
    if (in.role == UserRole::Purchasing) {
        // The e-invoice is the Accountant's: Purchasing's copy creates the
        // note as delivered and without one.
        if (folded(status) == "invoiced") status = "delivered";
    } else {
        r.einvoice_no = trim_text(n.einvoice_no);
        r.einvoice_date = trim_text(n.einvoice_date);
    }
    const CloudDeliveryNoteStatus states = delivery_note_status_for_cloud(status);
    r.status = states.status;
    r.dispatch_state = states.dispatch_state;
    r.note = trim_text(n.note);
    r.updated_at = updated_at;
    return r;
}

std::string delivery_note_purchasing_status(std::string_view local_status, const CloudDeliveryNoteRow& row) {
    const std::string local = folded(local_status);
    const std::string cloud = folded(row.status);
    const bool pending = cloud == "draft" || folded(row.dispatch_state) == "pending_dispatch";
    if (local == "cancelled" && cloud != "invoiced") return "cancelled";
    if (pending) return local == "delivered" ? "delivered" : "pending_dispatch";
    return cloud.empty() ? "delivered" : cloud;
}

CloudDeliveryNotePurchasingPatch delivery_note_purchasing_patch_record(const DeliveryNote& n,
                                                                       const CloudDeliveryNoteRow& row,
                                                                       const std::string& updated_at) {
    const CloudDeliveryNoteStatus states =
        delivery_note_status_for_cloud(delivery_note_purchasing_status(n.status, row));
    CloudDeliveryNotePurchasingPatch p;
    p.status = states.status;
    p.dispatch_state = states.dispatch_state;
    p.delivery_date = trim_text(n.delivery_date);
    p.receiver_name = trim_text(n.receiver_name);
    p.note = trim_text(n.note);
    p.updated_at = updated_at;
    return p;
}

std::optional<CloudDeliveryNoteAccountantPatch> delivery_note_accountant_patch_record(
    const DeliveryNote& n, const CloudDeliveryNoteRow& row, const std::string& updated_at) {
    const std::string local = trim_text(n.einvoice_no);
    const std::string cloud = trim_text(row.einvoice_no);
    CloudDeliveryNoteAccountantPatch p;
    if (!local.empty()) {
        if (!cloud.empty()) return std::nullopt;
        p.status = "invoiced";
        p.dispatch_state = "invoiced";
        p.einvoice_no = local;
        p.einvoice_date = trim_text(n.einvoice_date);
    } else {
        // A number cleared here takes the cloud note back to delivered, only
        // when the cloud note is invoiced with one.
        if (cloud.empty() || folded(row.status) != "invoiced") return std::nullopt;
        p.status = "delivered";
        p.dispatch_state = "delivered";
    }
    p.note = trim_text(n.note);
    p.updated_at = updated_at;
    return p;
}

CloudDnItemQtyPatch dn_item_qty_patch_record(const DeliveryNoteItem& line) {
    CloudDnItemQtyPatch p;
    p.returned_qty = held_at_zero(line.returned_qty);
    p.serial_numbers = trimmed_or_default(line.serial_numbers, "[]");
    if (line.actual_unit_cost > 0) p.actual_unit_cost = line.actual_unit_cost;
    return p;
}

bool is_same_delivery_note(const b2b::DeliveryNoteBundle& local, const CloudDeliveryNoteRow& row,
                           const CloudSession& session, const DeliveryNotePushInput& in) {
    const std::string me = trim_text(session.user_id);
    if (me.empty() || !row.created_by || trim_text(*row.created_by) != me) return false;
    if (const auto so = mapped(in.so_ids, local.note.so_id); so && *so != row.so_id) return false;
    const auto customer = mapped(in.customer_ids, local.note.customer_id);
    if (customer && row.customer_id) return *customer == *row.customer_id;
    return imports::lower_trimmed_key(local.note.customer_name) == imports::lower_trimmed_key(row.customer_name);
}

Result<DeliveryNotePushResult> push_delivery_notes_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                            const DeliveryNotePushInput& in) {
    DeliveryNoteDocument notes(session, shared, in);
    return DocumentPusher(session, in.role, TakenCodeKind::DeliveryNote, notes).run();
}

}  // namespace zarem::cloud
