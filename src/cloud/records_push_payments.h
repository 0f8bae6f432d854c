#pragma once
// The bodies that bring receipt and payment vouchers to the cloud: a new
// voucher with its allocations in one procedure call, a void, and the later
// allocations of a voucher already there. Compact JSON, keys in the order
// below, every member written (an absent one as null).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarem::cloud {

struct PaymentAllocationRpcItem {
    std::string ref_type;  // "so" or "po"
    std::int64_t ref_id = 0;  // cloud id of the order
    std::int64_t allocated_amount = 0;
};

struct RecordPaymentVoucherV2RpcPayload {
    std::string p_direction;
    std::string p_ref_type;
    std::int64_t p_ref_id = 0;
    std::string p_ref_code;
    std::optional<std::int64_t> p_partner_id;
    std::string p_partner_name;
    std::int64_t p_amount = 0;
    std::string p_payment_date;
    std::string p_method;
    std::string p_bank_ref;
    std::string p_expense_category;
    std::string p_note;
    std::optional<std::string> p_event_id;
    std::vector<PaymentAllocationRpcItem> p_allocations;
    // The number this installation printed the voucher with (its own id):
    // the cloud keeps it when no voucher holds it. Left out when none.
    std::optional<std::int64_t> p_proposed_id;
};

struct VoidPaymentRecordRpcPayload {
    std::int64_t p_payment_id = 0;
    std::string p_reason;
};

struct CloudPaymentAllocationPush {
    std::int64_t payment_id = 0;
    std::string ref_type;
    std::int64_t ref_id = 0;
    std::int64_t allocated_amount = 0;
    std::string created_at;
};

std::string serialize_record_payment_voucher_v2_payload_json(const RecordPaymentVoucherV2RpcPayload& r);
std::string serialize_void_payment_record_payload_json(const VoidPaymentRecordRpcPayload& r);
std::string serialize_cloud_payment_allocation_pushes_json(const std::vector<CloudPaymentAllocationPush>& rows);

}  // namespace zarem::cloud
