// Which codes of a base the cloud holds, asked of the loopback double: the
// whole table whatever the role reads, and an answer treated as outside
// input.
#include "cloud/sync/taken_codes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/sync_online_fixture.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

class TakenCodesOnline : public test_online::SyncStepOnline {};

// The rows belong to a second Sales user, so the codes have to come from the procedure and not
// from a read of the quotations under the caller's own role.
TEST_F(TakenCodesOnline, ASalesUserLearnsTheCodesOfQuotationsItCannotRead) {
    sign_in_as(UserRole::Sales);
    auto other = project.seed({test::SeedUser{"kd2@zarem.test", UserRole::Sales}});
    ASSERT_TRUE(other) << other.error().full_text();
    // Each row tries one rule: 001 has two versions yet must come back once, 20260302 lies under
    // another base, and the XBG code contains the base without starting with it.
    ASSERT_TRUE(project.sql("INSERT INTO public.quotes (quote_code, version, created_by) VALUES "
                            "('BG-20260301-001', 1, $1::uuid), ('BG-20260301-001', 2, $1::uuid), "
                            "('BG-20260301-002', 1, $1::uuid), ('BG-20260302-001', 1, $1::uuid), "
                            "('XBG-20260301-003', 1, $1::uuid)",
                            json::array({other->users[0].id})));
    // Without this, requests logged during the setup could count towards the single one expected
    // below.
    clear_requests();
    // The serial is cut off before asking: BG-20260301-007 goes up as the base BG-20260301-, which
    // 001 and 002 share. 007 itself is not stored, so it is not in the result.
    auto taken = fetch_taken_cloud_codes(session, TakenCodeKind::Quote, "BG-20260301-007");
    ASSERT_TRUE(taken) << taken.error().full_text();
    EXPECT_EQ(*taken, (std::vector<std::string>{"BG-20260301-001", "BG-20260301-002"}));
    const json sent = log();
    ASSERT_EQ(sent.size(), 1u);
    // Compared from "/rest/" on, so whatever the log puts before it does not matter. A path
    // without it makes substr throw, which fails the test.
    EXPECT_EQ(sent[0]["path"].get<std::string>().substr(sent[0]["path"].get<std::string>().find("/rest/")),
              "/rest/v1/rpc/taken_document_codes");
    EXPECT_EQ(json::parse(sent[0]["body"].get<std::string>()),
              (json{{"p_kind", "quote"}, {"p_base", "BG-20260301-"}}));
}

TEST_F(TakenCodesOnline, AnAnswerIsReadAsOutsideInput) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> codes;
        const char* error;  // "": read
    };
    // The 404 row counts as a successful read: the code passed to the fetch below comes back as
    // the one taken, so the two literals must change together.
    const Case cases[] = {
        {"codes trimmed; blanks, non-texts and overlong texts left out", 200,
         json::array({1, " SO-1 ", "", nullptr, std::string(201, 'S'), json::object(), "SO-2"}).dump(),
         {"SO-1", "SO-2"}, ""},
        {"null: none", 200, "null", {}, ""},
        {"a backend without the procedure: the refused code alone", 404,
         R"({"code":"PGRST202","message":"Could not find the function"})", {"SO-20260301-001"}, ""},
        {"an object", 200, R"({"codes":["SO-1"]})", {}, "Không thể kiểm tra mã chứng từ đã dùng trên Cloud"},
        {"not JSON", 200, "<html>", {}, "Không thể kiểm tra mã chứng từ đã dùng trên Cloud"},
        {"a refusal", 500, R"({"message":"boom"})", {},
         "Không thể kiểm tra mã chứng từ đã dùng trên Cloud (HTTP 500)"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(UserRole::Admin);
        // The "fail" hook also serves the 200 rows: it puts the case's status and body in place of
        // the procedure's answer.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/rpc/taken_document_codes"}}},
                                      {"status", c.status},
                                      {"content_type", "application/json"},
                                      {"body", c.body}}));
        auto taken = fetch_taken_cloud_codes(session, TakenCodeKind::SalesOrder, "SO-20260301-001");
        if (*c.error) {
            ASSERT_FALSE(taken) << c.name;
            // Only the start of the message is compared, so the HTTP status is pinned by the 500
            // row alone.
            EXPECT_TRUE(taken.error().message.starts_with(c.error)) << c.name << ": " << taken.error().message;
            continue;
        }
        ASSERT_TRUE(taken) << c.name << ": " << taken.error().full_text();
        EXPECT_EQ(*taken, c.codes) << c.name;
    }
}

TEST_F(TakenCodesOnline, ABaseTooShortAsksNothing) {
    sign_in_as(UserRole::Admin);
    // "7" is all serial and leaves no base; like the blank codes it gives an empty list, not an
    // error.
    for (const char* code : {"7", "", "  "}) {
        auto taken = fetch_taken_cloud_codes(session, TakenCodeKind::Quote, code);
        ASSERT_TRUE(taken) << code;
        EXPECT_TRUE(taken->empty()) << code;
    }
    // The log is not cleared first, so this also relies on sign_in_as leaving nothing in it.
    EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zarem::cloud
