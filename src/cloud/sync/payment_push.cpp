#include "cloud/sync/payment_push.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/list_limits.h"
#include "cloud/pull/document_rows.h"
#include "cloud/records_push_payments.h"
#include "cloud/rest_transport.h"
#include "cloud/rpc_actions.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/document_payments.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/sync_local/payment_push_rows.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kCloudPaymentsPath =
    "/rest/v1/payment_records?select=id,direction,ref_type,ref_id,ledger_direction,ledger_ref_type,ref_code,amount,"
    "payment_date,bank_ref,event_id,status,void_reason,voided_by,voided_at,updated_at&order=id.asc";
constexpr std::string_view kAllocationsPath = "/rest/v1/payment_allocations?on_conflict=payment_id,ref_type,ref_id";
const HttpHeaders kAllocationHeaders = {{"Content-Type", "application/json"},
                                        {"Prefer", "resolution=ignore-duplicates,return=minimal"}};

constexpr std::string_view kVoidLabel = "hủy chứng từ thanh toán trên Cloud";
constexpr std::string_view kVoidRoleMessage =
    "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền hủy chứng từ thanh toán (void).";
constexpr std::string_view kVoidIdMessage = "Mã chứng từ thanh toán Cloud (payment_id) không hợp lệ.";
constexpr std::string_view kVoidFailure = "Hủy chứng từ thanh toán trên Cloud thất bại";
constexpr std::string_view kCreateLabel = "ghi nhận chứng từ thu/chi trên Cloud";
constexpr std::string_view kCreateRoleMessage = "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền lập chứng từ Thu/Chi.";
constexpr std::string_view kCreateAmountMessage = "Số tiền chứng từ thu/chi phải lớn hơn 0.";
constexpr std::string_view kCreateFailure = "Đồng bộ chứng từ Thu/Chi lên Cloud thất bại";
constexpr std::string_view kAllocationFailure = "Không thể đồng bộ phân bổ thanh toán (payment_allocations) lên Cloud";

bool may_write_vouchers(UserRole role) {
    return role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Accountant;
}

std::string folded(std::string_view text) { return ascii_lower(trim_text(text)); }

// The map's entry, else (when the run handed no usable map) the stored link.
Result<std::optional<std::int64_t>> cloud_id_of(const db::SharedDatabase& shared, const db::IdMap* map,
                                                db::LinkedTable table, std::int64_t local_id) {
    if (local_id < 1) return std::optional<std::int64_t>{};
    if (map) {
        const auto it = map->find(local_id);
        if (it != map->end()) return std::optional<std::int64_t>{it->second};
        if (!map->empty()) return std::optional<std::int64_t>{};
    }
    return db::stored_cloud_id(shared, table, local_id);
}

// The cloud order of an allocation or reference type ("so" or "po"); none
// for another type or an order not on the cloud.
Result<std::optional<std::int64_t>> cloud_order_id(const db::SharedDatabase& shared, const PaymentPushInput& in,
                                                   std::string_view ref_type, std::int64_t local_id) {
    if (ref_type == "so") return cloud_id_of(shared, in.so_ids, db::LinkedTable::SalesOrders, local_id);
    if (ref_type == "po") return cloud_id_of(shared, in.po_ids, db::LinkedTable::PurchaseOrders, local_id);
    return std::optional<std::int64_t>{};
}

class PaymentPush {
public:
    PaymentPush(CloudSession& session, const db::SharedDatabase& shared, const PaymentPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    Result<PaymentPushResult> run() {
        if (!may_write_vouchers(in_.role)) return PaymentPushResult{};
        const auto rows = ZTRY(fetch_cloud_payment_records(session_, kCloudPaymentsPath));
        for (const CloudPaymentRecordRow& row : rows) {
            std::string status = folded(row.status);
            status_[row.id] = status.empty() ? "posted" : std::move(status);
            const std::string ev = row.event_id ? trim_text(*row.event_id) : std::string();
            if (!ev.empty()) by_event_[ev] = row.id;
            cloud_codes_.insert(payment_voucher_code(row.direction, row.id));
        }
        const auto vouchers = ZTRY(db::list_payment_records_for_push(shared_));
        for (const PaymentRecord& p : vouchers) {
            if (p.amount <= 0) continue;
            if (is_voided_status(p.status)) {
                ZTRY(push_void(p));
            } else {
                ZTRY(push_posted(p));
            }
        }
        for (const auto& [id, status] : status_) out_.live_ids.insert(id);
        out_.live_ids_complete = true;
        return std::move(out_);
    }

private:
    std::optional<std::int64_t> by_event(const std::string& ev) const {
        if (ev.empty()) return std::nullopt;
        const auto it = by_event_.find(ev);
        if (it == by_event_.end()) return std::nullopt;
        return it->second;
    }

    bool on_cloud(const std::optional<std::int64_t>& cloud_id) const { return cloud_id && status_.contains(*cloud_id); }

    // The cloud takes no allocation onto a voided voucher; the pull brings
    // the void here, and the void step then marks the allocations.
    Status push_allocations(const PaymentRecord& p, std::int64_t cloud_id) {
        const auto it = status_.find(cloud_id);
        if (it != status_.end() && is_voided_status(it->second)) return {};
        return push_payment_allocations_to_cloud(shared_, session_, p.id, cloud_id, in_);
    }

    Status link(const PaymentRecord& p, std::int64_t cloud_id) {
        if (!p.cloud_id || *p.cloud_id != cloud_id) ZTRY(db::set_payment_record_cloud_id(shared_, p.id, cloud_id));
        note_number(p, cloud_id);
        out_.payment_ids[p.id] = cloud_id;
        return {};
    }

    // Until the cloud keeps a voucher, every list here (and the toast of its
    // save) names it by this installation's id; from now on by the cloud's.
    // The cloud keeps that number when no voucher holds it, so a renumbering
    // is told only where the number was taken: by a voucher the cloud held
    // before this run, or (`taken`) by one that reached it meanwhile. Any
    // other was a provisional number an older cloud replaced.
    void note_number(const PaymentRecord& p, std::int64_t cloud_id, bool taken = false) {
        std::string shown = payment_voucher_code(p.direction, p.id, p.cloud_id);
        std::string kept = payment_voucher_code(p.direction, p.id, cloud_id);
        const bool duplicated = taken || cloud_codes_.contains(shown);
        cloud_codes_.insert(kept);
        if (shown == kept) return;
        note_renumbering(out_.renumbered, shown, std::move(kept));
        for (RenumberedDocumentCode& r : out_.renumbered)
            if (r.old_code == shown) r.provisional = !duplicated;
    }

    Status push_void(const PaymentRecord& p) {
        std::optional<std::int64_t> target;
        if (on_cloud(p.cloud_id)) target = p.cloud_id;
        else target = by_event(trim_text(p.event_id));
        if (!target) {
            // Recorded and voided here between two runs: its number belongs
            // to the books of every installation, so it goes up as recorded
            // and is then voided like any later void. A cut between the two
            // calls is finished by the next run through the event id.
            target = ZTRY(create(p));
            // Not sent yet (what it names is not on the cloud, or not Online):
            // left unmarked for the next run.
            if (!target) return {};
        } else {
            ZTRY(link(p, *target));
        }
        const auto it = status_.find(*target);
        if (it == status_.end() || !is_voided_status(it->second)) {
            // Not Online: the void waits, unmarked, for a run that can send it.
            if (!ZTRY(ensure_cloud_signed_in_if_online_settings_hint(session_, kVoidLabel))) return {};
            if (!may_write_vouchers(effective_cloud_role(session_))) return fail(std::string(kVoidRoleMessage));
            if (*target < 1) return fail(std::string(kVoidIdMessage));
            const std::string body = serialize_void_payment_record_payload_json(
                VoidPaymentRecordRpcPayload{*target, trim_text(p.void_reason)});
            ZTRY(post_cloud_rpc(session_, "void_payment_record_rpc", body, kVoidFailure));
            status_[*target] = "voided";
            ++out_.pushed;
        }
        ZTRY(db::mark_payment_record_synced(shared_, p.id));
        ZTRY(db::mark_payment_allocations_pushed(shared_, p.id));
        return {};
    }

    Status push_posted(const PaymentRecord& p) {
        if (on_cloud(p.cloud_id)) {
            out_.payment_ids[p.id] = *p.cloud_id;
            ZTRY(push_allocations(p, *p.cloud_id));
            return db::mark_payment_record_synced(shared_, p.id);
        }
        if (const auto found = by_event(trim_text(p.event_id))) {
            if (p.cloud_id && *p.cloud_id == *found) ZTRY(db::mark_payment_record_synced(shared_, p.id));
            else ZTRY(db::set_payment_record_cloud_id(shared_, p.id, *found));
            note_number(p, *found);
            out_.payment_ids[p.id] = *found;
            return push_allocations(p, *found);
        }
        // Linked to a cloud row that is gone: the reconcile step decides.
        if (p.cloud_id) return {};
        ZTRY(create(p));
        return {};
    }

    // The payload, or none when something it names is not on the cloud yet.
    Result<std::optional<RecordPaymentVoucherV2RpcPayload>> payload_of(const PaymentRecord& p) {
        using Out = std::optional<RecordPaymentVoucherV2RpcPayload>;
        RecordPaymentVoucherV2RpcPayload r;
        r.p_direction = folded(p.direction);
        const std::string& d = r.p_direction;
        if (d != "ar" && d != "ap" && d != "expense" && d != "ar_refund") return Out{};
        r.p_ref_type = folded(p.ref_type);
        const std::string& rt = r.p_ref_type;
        if ((rt == "so" || rt == "po") && p.ref_id >= 1) {
            const auto order = ZTRY(cloud_order_id(shared_, in_, rt, p.ref_id));
            if (!order) return Out{};
            r.p_ref_id = *order;
        }
        if (p.partner_id && (d == "ar" || d == "ar_refund")) {
            r.p_partner_id = ZTRY(cloud_id_of(shared_, in_.customer_ids, db::LinkedTable::Customers, *p.partner_id));
            if (!r.p_partner_id && rt == "customer") return Out{};
        } else if (p.partner_id && d == "ap") {
            r.p_partner_id = ZTRY(cloud_id_of(shared_, in_.supplier_ids, db::LinkedTable::Suppliers, *p.partner_id));
            if (!r.p_partner_id && rt == "supplier") return Out{};
        }
        const auto allocations = ZTRY(b2b::list_payment_allocations_for_payment(shared_, p.id));
        for (const PaymentAllocation& a : allocations) {
            if (a.allocated_amount < 1) continue;
            const std::string type = folded(a.ref_type);
            const auto order = ZTRY(cloud_order_id(shared_, in_, type, a.ref_id));
            if (!order) return Out{};
            r.p_allocations.push_back({type, *order, a.allocated_amount});
        }
        if (r.p_allocations.size() > kAllocationsLimit)
            return fail(allocations_over_limit_message(r.p_allocations.size()));
        r.p_ref_code = trim_text(p.ref_code);
        r.p_partner_name = trim_text(p.partner_name);
        r.p_amount = p.amount;
        r.p_payment_date = trim_text(p.payment_date);
        r.p_method = trimmed_or_default(p.method, "bank_transfer");
        r.p_bank_ref = trim_text(p.bank_ref);
        r.p_expense_category = trim_text(p.expense_category);
        r.p_note = trim_text(p.note);
        return Out{std::move(r)};
    }

    // The cloud id of the voucher created, or none when it was not sent.
    Result<std::optional<std::int64_t>> create(const PaymentRecord& p) {
        using Out = std::optional<std::int64_t>;
        auto payload = ZTRY(payload_of(p));
        if (!payload) return Out{};
        if (!ZTRY(ensure_cloud_signed_in_if_online_settings_hint(session_, kCreateLabel))) return Out{};
        if (!may_write_vouchers(effective_cloud_role(session_))) return fail(std::string(kCreateRoleMessage));
        if (p.amount < 1) return fail(std::string(kCreateAmountMessage));
        // Stored before the call: when the answer is lost after the cloud
        // kept the voucher, the next run finds it by this id instead of
        // creating a second one.
        std::string ev = trim_text(p.event_id);
        if (ev.empty()) ev = trim_text(ZTRY(db::fill_blank_payment_event_id(shared_, p.id, new_event_id())));
        if (!ev.empty()) payload->p_event_id = ev;
        payload->p_proposed_id = p.id;
        const auto reply = ZTRY(post_cloud_rpc(session_, "record_payment_voucher_v2",
                                               serialize_record_payment_voucher_v2_payload_json(*payload),
                                               kCreateFailure));
        if (!reply.is_object()) return Out{};
        const auto it = reply.find("payment_id");
        if (it == reply.end() || !it->is_number_integer()) return Out{};
        const std::int64_t cloud_id = it->get<std::int64_t>();
        ZTRY(db::set_payment_record_cloud_id(shared_, p.id, cloud_id));
        note_number(p, cloud_id, cloud_id != p.id);
        // The allocations of no amount stayed out of the call and never go
        // up (the cloud takes only allocations above 0); the mark skips them.
        ZTRY(db::mark_payment_allocations_pushed(shared_, p.id));
        status_[cloud_id] = "posted";
        if (!ev.empty()) by_event_[ev] = cloud_id;
        out_.payment_ids[p.id] = cloud_id;
        ++out_.pushed;
        return Out{cloud_id};
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const PaymentPushInput& in_;
    std::unordered_map<std::int64_t, std::string> status_;
    std::unordered_map<std::string, std::int64_t> by_event_;
    std::unordered_set<std::string> cloud_codes_;  // the numbers the cloud's vouchers hold, as codes
    PaymentPushResult out_;
};

}  // namespace

Status push_payment_allocations_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                         std::int64_t payment_id, std::int64_t cloud_payment_id,
                                         const PaymentPushInput& in) {
    if (!ZTRY(db::payment_has_unsynced_allocations(shared, payment_id))) return {};
    const auto allocations = ZTRY(b2b::list_payment_allocations_for_payment(shared, payment_id));
    const std::string now = utc_now_rfc3339();
    std::vector<CloudPaymentAllocationPush> rows;
    rows.reserve(allocations.size());
    for (const PaymentAllocation& a : allocations) {
        // The cloud takes only allocations above 0, as a new voucher sends them.
        if (a.allocated_amount < 1) continue;
        const std::string type = folded(a.ref_type);
        const auto order = ZTRY(cloud_order_id(shared, in, type, a.ref_id));
        if (!order) return {};
        rows.push_back({cloud_payment_id, type, *order, a.allocated_amount, trimmed_or_default(a.created_at, now)});
    }
    if (rows.empty()) return db::mark_payment_allocations_pushed(shared, payment_id);
    const auto reply = ZTRY(cloud_rest_request(session, "POST", std::string(kAllocationsPath), kAllocationHeaders,
                                               serialize_cloud_payment_allocation_pushes_json(rows)));
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error(kAllocationFailure, reply.status, reply.body));
    return db::mark_payment_allocations_pushed(shared, payment_id);
}

Result<PaymentPushResult> push_payment_records_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                        const PaymentPushInput& in) {
    return PaymentPush(session, shared, in).run();
}

}  // namespace zarem::cloud
