/*
 * Checks the RPC call layer without a server: how a stock movement is recognised as a sales-order
 * reservation, the exact text of request bodies, and the refusals given before a request goes out.
 * The first two tests run tables of cases whose names label a failure. The offline and signed-out
 * tests tell one guard from another by its full message. The last test works on process-wide
 * tables of calls, so it empties them before each pass and again at the end.
 */
#include "cloud/sync/rpc_calls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cloud/rpc_actions.h"
#include "models/json_columns.h"

namespace zarem::cloud {
namespace {

TEST(RpcCalls, SalesOrderReservationMovementsByReferenceOrNote) {
    // The set holds codes in key form, trimmed and lower-case. The reference "  DH-0007 "
    // therefore has to be brought to "dh-0007" before the lookup, or the first case would miss.
    const std::set<std::string> known = {"dh-0007"};
    struct Case {
        const char* name;
        const char* reference;
        const char* note;
        const char* prefix;
        bool expected;
    };
    // Every text starts with an empty prefix, so an empty one has to be ruled out explicitly:
    // "DH-X1" with "" stays false, while " dh-" is trimmed and matches it in any case. With a
    // quotation reference or none, the note decides, accents and capitals included.
    const Case cases[] = {
        {"a known order code, any case and blanks", "  DH-0007 ", "", "", true},
        {"an unknown code starting so-", " SO-2025-99 ", "", "", true},
        {"the company's prefix", "DH-X1", "", " dh-", true},
        {"an empty prefix matches nothing", "DH-X1", "", "", false},
        {"a quotation reference", "BG-01.3", "", "so-", false},
        {"empty reference, accented note", "", "HỦY ĐƠN theo yêu cầu khách", "", true},
        {"release note", "BG-02.1", "Giải phóng giữ chỗ tự động", "", true},
        {"an ordinary note", "BG-02.1", "Khách đổi ý", "", false},
    };
    for (const Case& c : cases) {
        db::InventoryMovement m;
        // The movement type is the same in every case, so the reference, the note and the prefix
        // alone decide the outcome.
        m.movement_type = MovementKind::QuoteRelease;
        m.reference_code = c.reference;
        m.note = c.note;
        EXPECT_EQ(is_sales_order_reservation_movement(m, known, c.prefix), c.expected) << c.name;
    }
}

TEST(RpcCalls, BodiesKeepTheProcedureOrderAndWriteNullsOut) {
    struct Case {
        const char* name;
        std::string got;
        const char* expected;
    };
    // A status of two blanks counts as missing and goes out as "priced". This payload sets no base
    // time, and its expected body has no p_base_updated_at key at all, not a null one.
    RespondSourcingRequestRpcPayload blank_status;
    blank_status.status = "  ";
    RespondSourcingRequestRpcPayload onto_version;
    onto_version.request_id = 7;
    onto_version.base_updated_at = " 2027-01-03T08:00:00.123456Z ";
    b2b::RecordInventoryMovementRpcPayload plain;
    plain.p_sku = "A";
    plain.p_movement_type = "adjust";
    plain.p_qty = -0.5;
    // The bodies are compared as text, so key order, nulls and number format all count. An unset
    // event or cost is written as null while an unset reference is "", and -0.5 keeps its sign and
    // fraction. The payloads must be filled before this table, because its rows build their bodies
    // on the spot.
    const Case cases[] = {
        {"deduction", write_deduct_quote_inventory_rpc_payload("  BG-1 ", 3), R"({"p_quote_code":"BG-1","p_version":3})"},
        {"movement without event or cost", write_record_inventory_movement_rpc_payload(plain),
         R"({"p_sku":"A","p_movement_type":"adjust","p_qty":-0.5,"p_reference_code":"","p_note":"","p_event_id":null,"p_unit_cost":null})"},
        {"tidy with both blank still writes both", dump_compact(standardize_sourcing_item_meta_payload(4, " ", "")),
         R"({"p_request_id":4,"p_sku":null,"p_unit":null})"},
        {"dispatch without lines", write_request_pending_dispatch_dn_rpc_payload({}),
         R"({"p_dn_code":"","p_so_id":0,"p_delivery_date":"","p_receiver_name":"","p_note":"","p_lines":[]})"},
        {"finance defaults", dump_compact(update_supplier_finance_fields_payload({})),
         R"({"p_supplier_id":0,"p_payment_terms":"","p_bank_bin":"","p_bank_account_no":"","p_bank_account_holder":"","p_updated_at":"","p_default_vat_percent":10})"},
        {"sourcing answer with a blank status", dump_compact(respond_sourcing_request_payload(blank_status)),
         R"({"p_request_id":0,"p_supplier_id":null,"p_supplier_name":"","p_cost_price":0,"p_vendor_quote_ref":"","p_vendor_quotes_json":"[]","p_suggested_sell_price":0,"p_floor_price":0,"p_lead_time":"","p_price_valid_until":"","p_public_note":"","p_status":"priced","p_update_catalog":false})"},
        {"sourcing answer onto the version it was made on",
         dump_compact(respond_sourcing_request_payload(onto_version)),
         R"({"p_request_id":7,"p_supplier_id":null,"p_supplier_name":"","p_cost_price":0,"p_vendor_quote_ref":"","p_vendor_quotes_json":"[]","p_suggested_sell_price":0,"p_floor_price":0,"p_lead_time":"","p_price_valid_until":"","p_public_note":"","p_status":"priced","p_update_catalog":false,"p_base_updated_at":"2027-01-03T08:00:00.123456Z"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(RpcCalls, OfflineStockMembersRefuseWithoutTheNetwork) {
    CloudSession s;
    s.storage_mode = StorageMode::Offline;
    // With the highest role in the session, the refusal has to come from the storage mode, which
    // both expected messages name.
    s.role = UserRole::Admin;
    auto deduct = call_deduct_quote_inventory_rpc(s, "BG-1", 1);
    ASSERT_FALSE(deduct);
    EXPECT_EQ(deduct.error().message, "Ứng dụng đang ở Chế độ Offline (Cục bộ), không trừ tồn kho báo giá trên Cloud.");
    auto side = make_movement_cloud(s);
    EXPECT_FALSE(side->has_signed_in_user());
    b2b::RecordInventoryMovementRpcPayload m;
    m.p_sku = "A";
    auto moved = side->call_record_inventory_movement_rpc(m);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, "Ứng dụng đang ở Chế độ Offline (Cục bộ), không gửi biến động kho lên Cloud.");
}


TEST(RpcCalls, InstallersKeepEachOthersCallsInEitherOrder) {
    CloudSession signed_out;
    signed_out.storage_mode = StorageMode::Online;
    signed_out.role = UserRole::Admin;
    const std::string guard =
        "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang Chế độ "
        "Offline trong Cài đặt trước khi ";
    // Both orders are tried because an installer that replaced the whole table, instead of filling
    // in its own entries, would pass in one order and lose the other's calls in the second.
    for (const bool sync_first : {true, false}) {
        // Starting from empty tables keeps entries of the previous pass from hiding a call that
        // this order fails to install.
        set_cloud_rpc_calls({});
        set_quote_status_cloud_steps({});
        if (sync_first) {
            install_cloud_sync_rpc_calls();
            install_cloud_rpc_actions();
        } else {
            install_cloud_rpc_actions();
            install_cloud_sync_rpc_calls();
        }
        const CloudRpcCalls calls = installed_cloud_rpc_calls();
        // A signed-out online session makes a call stop at its guard, so the ending of the message
        // shows which function sits in the slot without a request being needed.
        auto finance = calls.update_supplier_finance_fields_rpc(signed_out, nlohmann::ordered_json::object());
        ASSERT_FALSE(finance);
        EXPECT_EQ(finance.error().message, guard + "cập nhật thông tin tài chính NCC trên Cloud.") << sync_first;
        auto payment = calls.record_payment(signed_out, RecordPaymentRpcPayload{});
        ASSERT_FALSE(payment);
        EXPECT_EQ(payment.error().message, guard + "ghi nhận thanh toán công nợ trên Cloud.") << sync_first;
        b2b::RecordInventoryMovementRpcPayload m;
        m.p_sku = "A";
        auto moved = calls.movement_cloud(signed_out)->call_record_inventory_movement_rpc(m);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, "Vui lòng đăng nhập Cloud trước khi ghi nhận biến động kho trực tuyến.")
            << sync_first;
        // The call gets its own copy, so whatever it does to the session cannot reach the next
        // pass.
        CloudSession s = signed_out;
        auto status = installed_quote_status_cloud_steps().call_submit_or_approve_quote_rpc(s, 1, "submit", "");
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, guard + "xử lý trạng thái báo giá trên Cloud.") << sync_first;
    }
    set_cloud_rpc_calls({});
    set_quote_status_cloud_steps({});
}

}  // namespace
}  // namespace zarem::cloud
