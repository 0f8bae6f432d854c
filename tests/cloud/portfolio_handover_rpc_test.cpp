/*
 * Checks the cloud step of a portfolio hand-over against a recording fake instead of a network.
 * Each case builds its own Fixture, puts a session and sometimes a reply into the shared state,
 * calls reassign_sales_portfolio_on_cloud and then reads back what the fake recorded. The result
 * has three outcomes: false when the session is not online and signed in, an error when the
 * hand-over is refused or fails, and true when the server accepted it. The number of recorded
 * requests is checked beside the result, because skipped and refused hand-overs must send nothing.
 */
#include "cloud/portfolio_handover_rpc.h"

#include <gtest/gtest.h>

#include "cloud/fake_portfolio_cloud.h"

namespace zarem::cloud {
namespace {

using test_support::FakePortfolioCloud;
using test_support::FakePortfolioCloudState;
using test_support::signed_in_session;

// state has to stay declared before cloud: members are initialised in declaration order and cloud
// takes a copy of the pointer. Both then share one state, so a test sets the session through
// f.state and reads the requests there.
struct Fixture {
    std::shared_ptr<FakePortfolioCloudState> state = std::make_shared<FakePortfolioCloudState>();
    FakePortfolioCloud cloud{state};
};

TEST(PortfolioHandoverRpc, BodyKeepsTheKeyOrder) {
    // The expected text is compared as a whole, so a changed key order, an unescaped quote or an
    // escaped non-ASCII letter fails the test.
    EXPECT_EQ(reassign_sales_portfolio_rpc_body({"u-lan", "u-tú", "Tú \"Anh\"", false}),
              R"({"p_from_user_id":"u-lan","p_to_user_id":"u-tú","p_to_user_name":"Tú \"Anh\"","p_include_open_docs":false})");
}

TEST(PortfolioHandoverRpc, NoCloudStepUnlessOnlineAndSignedIn) {
    struct Case {
        const char* what;
        CloudSession session;
    };
    CloudSession offline = signed_in_session(UserRole::Admin);
    offline.storage_mode = StorageMode::Offline;
    CloudSession signed_out = signed_in_session(UserRole::Admin);
    // A token of one space counts as no token, so a plain emptiness check on it would not be
    // enough.
    signed_out.access_token = " ";
    CloudSession no_user = signed_in_session(UserRole::Admin);
    no_user.user_id.clear();
    const Case cases[] = {{"offline", offline}, {"signed out", signed_out}, {"no user id", no_user}};
    for (const Case& c : cases) {
        Fixture f;
        // The session is set before the call because the function loads it through the fake.
        f.state->session = c.session;
        // Even ids that the Online rules would refuse: nothing is asked.
        auto done = reassign_sales_portfolio_on_cloud(f.cloud, {"", "", "", true});
        ASSERT_TRUE(done) << c.what << ": " << done.error().message;
        // Success holding false means that no cloud step took place. It differs from an error,
        // which would stop the hand-over.
        EXPECT_FALSE(*done) << c.what;
        EXPECT_EQ(f.state->sent_count(), 0u) << c.what;
    }
}

TEST(PortfolioHandoverRpc, RefusalsComeBeforeAnyRequest) {
    struct Case {
        const char* what;
        UserRole role;
        PortfolioHandoverTarget target;
        const char* error;
    };
    // Ids are compared after trimming and case folding: " u-lan" and "U-LAN " are one person and
    // are refused. An id of one space counts as missing, just as an empty one does.
    const Case cases[] = {
        {"from id missing", UserRole::Admin, {"", "u-tu", "Tú", true}, kPortfolioOnlineNeedsAccountsMessage},
        {"to id missing", UserRole::Manager, {"u-lan", " ", "Tú", true}, kPortfolioOnlineNeedsAccountsMessage},
        {"Sales", UserRole::Sales, {"u-lan", "u-tu", "Tú", true},
         "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales."},
        {"Purchasing", UserRole::Purchasing, {"u-lan", "u-tu", "Tú", true},
         "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales."},
        {"Accountant", UserRole::Accountant, {"u-lan", "u-tu", "Tú", true},
         "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales."},
        {"same person", UserRole::Admin, {" u-lan", "U-LAN ", "Lan", true},
         "Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.state->session = signed_in_session(c.role);
        auto done = reassign_sales_portfolio_on_cloud(f.cloud, c.target);
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error().message, c.error) << c.what;
        // The count shows that the refusal was made locally; an error alone could also have come
        // from a reply.
        EXPECT_EQ(f.state->sent_count(), 0u) << c.what;
    }
}

TEST(PortfolioHandoverRpc, PostsThePayloadAndJudgesTheReply) {
    struct Case {
        const char* what;
        Result<CloudHttpResponse> reply;
        const char* error;  // nullptr: the cloud step succeeded
    };
    const std::string refused = R"({"code":"42501","message":"Chỉ Admin hoặc Quản lý mới có quyền."})";
    // For a 2xx reply the body decides: empty or parseable JSON passes, even null, while text that
    // is not JSON is an error despite status 200.
    const Case cases[] = {
        {"204 without body", CloudHttpResponse{"", 204}, nullptr},
        {"200 with an empty body", CloudHttpResponse{"", 200}, nullptr},
        {"200 with JSON", CloudHttpResponse{R"({"customers":3})", 200}, nullptr},
        {"200 with JSON null", CloudHttpResponse{"null", 200}, nullptr},
        {"200 with text", CloudHttpResponse{"<html>ok</html>", 200},
         "Phản hồi JSON từ RPC reassign_sales_portfolio_rpc không hợp lệ"},
        {"403", CloudHttpResponse{refused, 403},
         nullptr},  // checked below against describe_cloud_http_error
        {"transport", std::unexpected(Error("Không thể kết nối tới máy chủ Cloud.")),
         "Không thể kết nối tới máy chủ Cloud."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.state->session = signed_in_session(UserRole::Manager);
        f.state->reply = c.reply;
        // The ids and the name are padded here and bare in the expected body, so trimming happens
        // before the payload is built.
        auto done = reassign_sales_portfolio_on_cloud(f.cloud, {" u-lan ", " u-tu ", " Tú ", true});
        // This has to be an ASSERT, since sent[0] is read right after it. The count of one also
        // holds for the failing replies, so a failure is not sent again.
        ASSERT_EQ(f.state->sent_count(), 1u) << c.what;
        const auto& sent = f.state->sent[0];
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, "/rest/v1/rpc/reassign_sales_portfolio_rpc");
        ASSERT_EQ(sent.headers.size(), 2u);
        EXPECT_EQ(sent.headers[0].name, "Content-Type");
        EXPECT_EQ(sent.headers[0].value, "application/json");
        EXPECT_EQ(sent.headers[1].name, "Accept");
        EXPECT_EQ(sent.headers[1].value, "application/json");
        EXPECT_EQ(sent.body,
                  R"({"p_from_user_id":"u-lan","p_to_user_id":"u-tu","p_to_user_name":"Tú","p_include_open_docs":true})");
        // string_view compares the characters; == on two const char* would compare addresses. This
        // branch must come before the c.error test, because the 403 row carries nullptr and would
        // otherwise be taken for a success.
        if (std::string_view(c.what) == "403") {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message,
                      describe_cloud_http_error("Bàn giao danh mục Sales trên Cloud thất bại", 403, refused).message);
            EXPECT_TRUE(done.error().message.starts_with("Bàn giao danh mục Sales trên Cloud thất bại (HTTP 403)"))
                << done.error().message;
        } else if (c.error) {
            ASSERT_FALSE(done) << c.what;
            EXPECT_EQ(done.error().message, c.error) << c.what;
        } else {
            ASSERT_TRUE(done) << c.what << ": " << done.error().message;
            EXPECT_TRUE(*done) << c.what;
        }
    }
}

}  // namespace
}  // namespace zarem::cloud
