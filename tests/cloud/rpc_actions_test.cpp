// The single-action procedures before anything is sent: the guard, the role
// and the argument checks in their order, and the payload bytes.
#include "cloud/rpc_actions.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::cloud {
namespace {

// The access token and user id are both filled, so this session passes the sign-in guard and what
// happens next depends on the role and the arguments.
CloudSession signed_in(UserRole role) {
    CloudSession s;
    // Nothing listens here: a check that let a call through would fail
    // with a transport error instead of its own text.
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "pk";
    s.access_token = "tok";
    s.refresh_token = "ref";
    s.user_id = "u-1";
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return s;
}

// Keeps the tokens and the Sales role of a signed-in session and changes only the mode. A success
// without a value therefore comes from the mode, not from absent credentials.
CloudSession offline() {
    CloudSession s = signed_in(UserRole::Sales);
    s.storage_mode = StorageMode::Offline;
    return s;
}

// Online mode with the token and user id left empty, so the guard has to refuse before the role is
// looked at.
CloudSession online_signed_out() {
    CloudSession s;
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "pk";
    s.storage_mode = StorageMode::Online;
    return s;
}

// The label sits inside the sentence and the full stop follows it, so a row built with the wrong
// label constant fails on the whole text.
std::string guard_text(const char* label) {
    return std::string("Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc "
                       "chuyển sang Chế độ Offline trong Cài đặt trước khi ") +
           label + ".";
}

// Direction and reference type are fixed, which leaves the id and the amount as the only arguments
// that can be refused.
RecordPaymentRpcPayload payment(std::int64_t ref_id, std::int64_t amount) {
    RecordPaymentRpcPayload p;
    p.direction = "ar";
    p.ref_type = "so";
    p.ref_id = ref_id;
    p.amount = amount;
    return p;
}

// Most rows pass arguments that would also fail a later check, so the message that comes back
// shows which check ran first. Moving a check in the code under test changes the message of at
// least one row.
TEST(RpcActions, GuardThenRoleThenArguments) {
    using Call = std::function<CloudRpcResult(const CloudSession&)>;
    // Both numbers are zero. The accountant row gets the reference message for this call, which
    // puts the id check ahead of the amount check.
    const Call pay_bad = [](const CloudSession& s) { return record_payment_on_cloud(s, payment(0, 0)); };
    // Id 4 passes the reference check, so the zero amount is the first thing wrong.
    const Call pay_no_amount = [](const CloudSession& s) { return record_payment_on_cloud(s, payment(4, 0)); };
    const Call release_bad = [](const CloudSession& s) {
        return release_sales_order_reservation_on_cloud(s, ReleaseSoReservationRpcPayload{});
    };
    // The order id and the reason are both bad; the admin row expects the order message, so the id
    // is checked first.
    const Call override_bad = [](const CloudSession& s) {
        return set_sales_order_credit_override_on_cloud(s, 0, "");
    };
    // Order 3 is accepted and the reason is three spaces, so a reason of blanks has to count as
    // missing.
    const Call override_blank = [](const CloudSession& s) {
        return set_sales_order_credit_override_on_cloud(s, 3, "   ");
    };
    struct Case {
        const char* name;
        Call call;
        CloudSession session;
        // Held as a std::string because guard_text() returns a temporary; a const char* taken from
        // it would dangle.
        std::string message;  // empty: success without a value
    };
    const Case cases[] = {
        {"offline payment, any arguments", pay_bad, offline(), ""},
        {"offline release", release_bad, offline(), ""},
        {"offline override", override_bad, offline(), ""},
        {"signed out payment", pay_bad, online_signed_out(), guard_text(kRecordPaymentLabel)},
        {"signed out release", release_bad, online_signed_out(), guard_text(kReleaseReservationLabel)},
        {"signed out override", override_bad, online_signed_out(), guard_text(kCreditOverrideLabel)},
        {"sales payment with bad arguments", pay_bad, signed_in(UserRole::Sales), kRecordPaymentRoleMessage},
        {"purchasing payment", pay_bad, signed_in(UserRole::Purchasing), kRecordPaymentRoleMessage},
        {"accountant payment, bad ref", pay_bad, signed_in(UserRole::Accountant), kInvalidRefIdMessage},
        {"manager payment, no amount", pay_no_amount, signed_in(UserRole::Manager), kInvalidAmountMessage},
        {"sales release", release_bad, signed_in(UserRole::Sales), kReleaseReservationRoleMessage},
        {"accountant release", release_bad, signed_in(UserRole::Accountant), kReleaseReservationRoleMessage},
        {"purchasing release, bad order", release_bad, signed_in(UserRole::Purchasing), kInvalidSoIdMessage},
        {"purchasing override", override_bad, signed_in(UserRole::Purchasing), kCreditOverrideRoleMessage},
        {"admin override, bad order", override_bad, signed_in(UserRole::Admin), kInvalidSoIdMessage},
        {"manager override, blank reason", override_blank, signed_in(UserRole::Manager),
         kMissingOverrideReasonMessage},
    };
    for (const Case& c : cases) {
        CloudRpcResult r = c.call(c.session);
        // The result has two layers: the outer one tells success from error, the inner optional
        // holds the returned JSON. Offline gives an outer success with an empty inner optional.
        if (c.message.empty()) {
            // ASSERT leaves the test at once, so r-> below is not reached on an error. The
            // streamed r.error() is evaluated only when the assertion fails, which is when an
            // error exists.
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
            EXPECT_FALSE(r->has_value()) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().message, c.message) << c.name;
        }
    }
}

// Comparing whole strings pins the key order, the lack of spaces between tokens and the use of
// null, as well as the values. The padded inputs show which texts are trimmed.
TEST(RpcActions, PayloadBytes) {
    RecordPaymentRpcPayload p;
    p.direction = " ar ";
    p.ref_type = "so";
    p.ref_id = 12;
    p.amount = 1500000;
    p.payment_date = " 2025-03-07 ";
    // A blank method is sent as "bank_transfer", not as an empty text.
    p.method = "  ";
    p.bank_ref = " FT25066 ";
    p.note = " Cọc \"đợt 1\" ";
    // A blank event id becomes JSON null, not "".
    p.event_id = "   ";
    EXPECT_EQ(write_record_payment_rpc_payload(p),
              "{\"p_direction\":\"ar\",\"p_ref_type\":\"so\",\"p_ref_id\":12,\"p_amount\":1500000,"
              "\"p_payment_date\":\"2025-03-07\",\"p_method\":\"bank_transfer\",\"p_bank_ref\":\"FT25066\","
              "\"p_note\":\"Cọc \\\"đợt 1\\\"\",\"p_event_id\":null}");
    p.method = " cash ";
    p.event_id = " ev-1 ";
    EXPECT_NE(write_record_payment_rpc_payload(p).find("\"p_method\":\"cash\""), std::string::npos);
    // The closing brace in the searched text also checks that the event id is the last key.
    EXPECT_NE(write_record_payment_rpc_payload(p).find("\"p_event_id\":\"ev-1\"}"), std::string::npos);

    // The event id is left unset here and is still written, as null.
    ReleaseSoReservationRpcPayload r;
    r.so_id = 7;
    r.cancel_so = true;
    r.note = " Khách hủy ";
    EXPECT_EQ(write_release_so_reservation_rpc_payload(r),
              "{\"p_so_id\":7,\"p_cancel_so\":true,\"p_note\":\"Khách hủy\",\"p_event_id\":null}");
    EXPECT_EQ(write_credit_override_rpc_payload(7, "  Khách quen  "), "{\"p_so_id\":7,\"p_reason\":\"Khách quen\"}");
    // The action is trimmed and put in lower case, so " APPROVE " becomes "approve". An empty lost
    // reason stays "" and does not become null.
    EXPECT_EQ(write_submit_or_approve_quote_rpc_payload(9, " APPROVE ", ""),
              "{\"p_quote_id\":9,\"p_action\":\"approve\",\"p_lost_reason\":\"\"}");
    // A blank action means "submit", and the lost reason is sent along even then.
    EXPECT_EQ(write_submit_or_approve_quote_rpc_payload(9, "  ", " Giá cao "),
              "{\"p_quote_id\":9,\"p_action\":\"submit\",\"p_lost_reason\":\"Giá cao\"}");
}

// The role depends on the action asked for, so the action has to be normalised before the role
// check; the id check and the local lookup come after both.
TEST(RpcActions, QuoteStatusChecksBeforeAnyLookup) {
    // Declared before the database so that it is destroyed after it, once the database object is
    // gone.
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "quotes.db", StorageMode::Online);
    struct Case {
        const char* name;
        CloudSession session;
        std::int64_t id;
        std::string action;
        std::string message;  // empty: success without a value
    };
    // Id 0 in the three role rows would fail the id check, so a role message proves the order. "
    // Approve " must already be read as "approve" to give the approval message. Id 404 passes the
    // earlier checks and stops at the local lookup, whose text includes the id.
    const Case cases[] = {
        {"offline", offline(), 0, "submit", ""},
        {"signed out", online_signed_out(), 1, "submit", guard_text(kQuoteStatusLabel)},
        {"sales approving", signed_in(UserRole::Sales), 0, " Approve ", kQuoteApproveRoleMessage},
        {"accountant submitting", signed_in(UserRole::Accountant), 0, "", kQuoteActionRoleMessage},
        {"purchasing rejecting", signed_in(UserRole::Purchasing), 0, "reject", kQuoteActionRoleMessage},
        {"bad id", signed_in(UserRole::Sales), 0, "submit", kInvalidQuoteIdMessage},
        {"missing quotation", signed_in(UserRole::Manager), 404, "approve",
         "Không tìm thấy báo giá cục bộ id=404."},
    };
    for (const Case& c : cases) {
        CloudRpcResult r = change_quote_status_on_cloud(database, c.session, c.id, c.action, "");
        if (c.message.empty()) {
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
            EXPECT_FALSE(r->has_value()) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().message, c.message) << c.name;
        }
    }
}

// The session is online and signed in as admin, so the refusal can only come from the database
// having been opened on the offline file. This test stores no quotation 1 either, and the answer
// is still the offline-file message, not the one for a missing quotation.
TEST(RpcActions, TheOfflineFileIsNeverPushed) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, db::kOfflineDatabaseFile, StorageMode::Offline);
    auto r = change_quote_status_on_cloud(database, signed_in(UserRole::Admin), 1, "submit", "");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, kQuoteStatusOfflineFileMessage);
}

}  // namespace
}  // namespace zarem::cloud
