/*
 * Checks the replaceable table of cloud calls and the identity taken from a session. Code asks for
 * the table with installed_cloud_rpc_calls() and calls its members; set_cloud_rpc_calls() swaps
 * members in, and those left empty fall back to defaults that send nothing offline and refuse
 * online. The installed table outlives a single test, so the fixture resets it after each one. The
 * last test needs no table and maps sessions to actors.
 */
#include "cloud/rpc_hooks.h"

#include <gtest/gtest.h>

#include "cloud/actor_identity.h"

namespace zarem::cloud {
namespace {

// The user id and email carry spaces on purpose, so the identity test can see them trimmed.
CloudSession session_of(std::optional<StorageMode> mode, bool signed_in) {
    CloudSession s;
    s.storage_mode = mode;
    if (signed_in) {
        s.access_token = "token";
        s.user_id = "  u-1 ";
        s.user_email = " an@example.vn ";
    }
    return s;
}

class RpcHooks : public ::testing::Test {
protected:
    // Installing an empty table brings the defaults back. It runs even when an assertion ends a
    // test early, so a lambda holding a reference to a finished test's local does not stay
    // installed.
    void TearDown() override { set_cloud_rpc_calls({}); }
};

TEST_F(RpcHooks, DefaultsSendNothingOfflineAndRefuseOnline) {
    const CloudRpcCalls calls = installed_cloud_rpc_calls();
    const CloudSession offline = session_of(StorageMode::Offline, false);
    const CloudSession online = session_of(StorageMode::Online, true);

    const auto off = calls.record_payment(offline, RecordPaymentRpcPayload{});
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->has_value());

    // The empty braces are default payloads, and the refusal has to come regardless of them.
    const std::vector<CloudRpcResult> refused = {
        calls.record_payment(online, {}),
        calls.release_sales_order_reservation(online, {}),
        calls.set_sales_order_credit_override(online, 4, "lý do"),
        calls.update_supplier_finance_fields_rpc(online, {}),
        calls.respond_sourcing_request(online, {}),
        calls.standardize_sourcing_item_meta(online, {}),
    };
    for (const CloudRpcResult& r : refused) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kCloudRpcUnavailableMessage);
    }

    // Getting the dispatch object succeeds even online; the refusal comes only when a call is made
    // on it. The object still reports whether its session has a signed-in user.
    auto dispatch = calls.dispatch_cloud(online);
    ASSERT_TRUE(dispatch);
    EXPECT_TRUE(dispatch->has_signed_in_user());
    EXPECT_FALSE(dispatch->call_request_pending_dispatch_dn_rpc({}));
    EXPECT_FALSE(calls.dispatch_cloud(offline)->has_signed_in_user());
}

TEST_F(RpcHooks, InstallingKeepsDefaultsForEmptyMembers) {
    int calls_made = 0;
    CloudRpcCalls mine;
    mine.set_sales_order_credit_override = [&](const CloudSession&, std::int64_t so_id, const std::string&) {
        ++calls_made;
        // The optional is spelled out so the JSON lands in the inner layer, as a success with a
        // value.
        return CloudRpcResult(std::optional<nlohmann::json>(nlohmann::json{{"so_id", so_id}}));
    };
    set_cloud_rpc_calls(mine);
    const CloudRpcCalls calls = installed_cloud_rpc_calls();
    const CloudSession online = session_of(StorageMode::Online, true);
    const auto r = calls.set_sales_order_credit_override(online, 7, "x");
    ASSERT_TRUE(r && r->has_value());
    // The first star opens the result, the second the optional inside it.
    EXPECT_EQ((**r)["so_id"], 7);
    EXPECT_EQ(calls_made, 1);
    // This member was left empty in the installed table, so it must be callable and behave as the
    // refusing default.
    ASSERT_TRUE(calls.record_payment);
    EXPECT_FALSE(calls.record_payment(online, {}));

    // Each install starts again from the defaults and does not add to the previous table, so the
    // override refuses again.
    set_cloud_rpc_calls({});
    EXPECT_FALSE(installed_cloud_rpc_calls().set_sales_order_credit_override(online, 7, "x"));
}

TEST(ActorIdentity, OnlySignedInOnlineSessionsNameTheUser) {
    struct Case {
        std::optional<StorageMode> mode;
        bool signed_in;
        const char* full_name;
        CloudActor actor;
        const char* display;
    };
    // The display name is the trimmed full name, then the email if that is blank. Without an
    // online sign-in it is the label of the role passed in, even when a full name such as "Lan" is
    // set.
    const Case cases[] = {
        {StorageMode::Offline, false, "", {}, "Kế toán & Công nợ"},
        {StorageMode::Offline, true, "Lan", {}, "Kế toán & Công nợ"},
        {StorageMode::Online, false, "Lan", {}, "Kế toán & Công nợ"},
        {StorageMode::Online, true, "  Lan  ", {"u-1", "an@example.vn"}, "Lan"},
        {StorageMode::Online, true, "   ", {"u-1", "an@example.vn"}, "an@example.vn"},
    };
    for (const Case& c : cases) {
        CloudSession s = session_of(c.mode, c.signed_in);
        s.full_name = c.full_name;
        EXPECT_EQ(current_cloud_actor(s), c.actor);
        const Actor a = session_actor_identity(s, UserRole::Accountant);
        EXPECT_EQ(a.role, UserRole::Accountant);
        EXPECT_EQ(a.user_id, c.actor.user_id);
        EXPECT_EQ(a.email, c.actor.user_email);
        EXPECT_EQ(a.name, c.display);
    }
    // A user id without a token is not signed in.
    CloudSession half = session_of(StorageMode::Online, true);
    half.access_token.clear();
    EXPECT_EQ(current_cloud_actor(half), CloudActor{});
}

}  // namespace
}  // namespace zarem::cloud
