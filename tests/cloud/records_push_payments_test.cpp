// Golden bytes of the voucher bodies: members in order, absent ones null.
#include "cloud/records_push_payments.h"

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

// This serializer returns a plain string, not a Result, so it is compared directly. p_ref_id is
// left unset and goes out as 0, while the unset partner and event go out as null with their keys
// kept.
TEST(RecordsPushPayments, VoucherWithAllocations) {
    RecordPaymentVoucherV2RpcPayload p;
    p.p_direction = "ar";
    p.p_ref_type = "multi";
    p.p_ref_code = "SO-1";
    p.p_partner_name = "Công ty \"Hòa Bình\"";
    p.p_amount = 3000000;
    p.p_payment_date = "2026-12-31";
    p.p_method = "bank_transfer";
    // The line feed must come out as the two characters \n; the accented letters around it stay
    // raw UTF-8.
    p.p_note = "đợt 1\n";
    // An allocation of 0 is still sent, and the list keeps its order.
    p.p_allocations = {{"so", 90, 1000000}, {"po", 95, 0}};
    EXPECT_EQ(serialize_record_payment_voucher_v2_payload_json(p),
              R"({"p_direction":"ar","p_ref_type":"multi","p_ref_id":0,"p_ref_code":"SO-1","p_partner_id":null,)"
              R"("p_partner_name":"Công ty \"Hòa Bình\"","p_amount":3000000,"p_payment_date":"2026-12-31",)"
              R"("p_method":"bank_transfer","p_bank_ref":"","p_expense_category":"","p_note":"đợt 1\n",)"
              R"("p_event_id":null,"p_allocations":[{"ref_type":"so","ref_id":90,"allocated_amount":1000000},)"
              R"({"ref_type":"po","ref_id":95,"allocated_amount":0}]})");

    // The same payload is changed in place, so just the changed members are searched for. The
    // closing brace in the second search pins an emptied list as [] at the very end of the body.
    p.p_partner_id = 70;
    p.p_event_id = "ev-1";
    p.p_allocations.clear();
    const std::string with = serialize_record_payment_voucher_v2_payload_json(p);
    EXPECT_NE(with.find(R"("p_partner_id":70,)"), std::string::npos) << with;
    EXPECT_NE(with.find(R"("p_event_id":"ev-1","p_allocations":[]})"), std::string::npos) << with;
}

TEST(RecordsPushPayments, VoidAndLaterAllocations) {
    EXPECT_EQ(serialize_void_payment_record_payload_json({501, "nhập sai"}),
              R"({"p_payment_id":501,"p_reason":"nhập sai"})");
    EXPECT_EQ(serialize_cloud_payment_allocation_pushes_json(
                  {{501, "so", 90, 200, "2026-01-01T00:00:00Z"}, {501, "po", 95, 0, "2026-01-02T00:00:00Z"}}),
              R"([{"payment_id":501,"ref_type":"so","ref_id":90,"allocated_amount":200,)"
              R"("created_at":"2026-01-01T00:00:00Z"},{"payment_id":501,"ref_type":"po","ref_id":95,)"
              R"("allocated_amount":0,"created_at":"2026-01-02T00:00:00Z"}])");
    // No allocations gives an empty array, not an empty string or null.
    EXPECT_EQ(serialize_cloud_payment_allocation_pushes_json({}), "[]");
}

}  // namespace
}  // namespace zarem::cloud
