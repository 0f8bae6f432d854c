/*
 * Builds the JSON request bodies for vouchers, voids and later allocations. Fields are copied by
 * hand into an ordered_json, which keeps insertion order, so the sequence of assignments here is
 * the sequence of keys sent. No value is checked on the way.
 */
#include "cloud/records_push_payments.h"

#include <nlohmann/json.hpp>

#include "models/json_columns.h"

namespace zarem::cloud {

namespace {

using nlohmann::ordered_json;

// Both arms are spelled out as ordered_json because a number and nullptr have no common type for
// the conditional. An id of 0 is present and goes out as 0, not null.
ordered_json optional_id(const std::optional<std::int64_t>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

}  // namespace

std::string serialize_record_payment_voucher_v2_payload_json(const RecordPaymentVoucherV2RpcPayload& r) {
    // Started as an array so that a voucher without allocations sends [] and not null.
    ordered_json allocations = ordered_json::array();
    for (const PaymentAllocationRpcItem& a : r.p_allocations) {
        ordered_json item;
        item["ref_type"] = a.ref_type;
        item["ref_id"] = a.ref_id;
        item["allocated_amount"] = a.allocated_amount;
        allocations.push_back(std::move(item));
    }
    ordered_json j;
    j["p_direction"] = r.p_direction;
    j["p_ref_type"] = r.p_ref_type;
    j["p_ref_id"] = r.p_ref_id;
    j["p_ref_code"] = r.p_ref_code;
    j["p_partner_id"] = optional_id(r.p_partner_id);
    j["p_partner_name"] = r.p_partner_name;
    j["p_amount"] = r.p_amount;
    j["p_payment_date"] = r.p_payment_date;
    j["p_method"] = r.p_method;
    j["p_bank_ref"] = r.p_bank_ref;
    j["p_expense_category"] = r.p_expense_category;
    j["p_note"] = r.p_note;
    j["p_event_id"] = r.p_event_id ? ordered_json(*r.p_event_id) : ordered_json(nullptr);
    j["p_allocations"] = std::move(allocations);
    // The one key that can be missing from the body: partner and event ids go out as null when
    // absent.
    if (r.p_proposed_id) j["p_proposed_id"] = *r.p_proposed_id;
    return dump_compact(j);
}

std::string serialize_void_payment_record_payload_json(const VoidPaymentRecordRpcPayload& r) {
    ordered_json j;
    j["p_payment_id"] = r.p_payment_id;
    j["p_reason"] = r.p_reason;
    return dump_compact(j);
}

std::string serialize_cloud_payment_allocation_pushes_json(const std::vector<CloudPaymentAllocationPush>& rows) {
    // An empty list still gives the text [].
    ordered_json out = ordered_json::array();
    for (const CloudPaymentAllocationPush& a : rows) {
        ordered_json j;
        j["payment_id"] = a.payment_id;
        j["ref_type"] = a.ref_type;
        j["ref_id"] = a.ref_id;
        j["allocated_amount"] = a.allocated_amount;
        j["created_at"] = a.created_at;
        out.push_back(std::move(j));
    }
    return dump_compact(out);
}

}  // namespace zarem::cloud
