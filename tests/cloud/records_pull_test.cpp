// The strict readers of the rows and token answers the cloud sends.
#include <gtest/gtest.h>

#include <string>

#include "cloud/records_pull.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {
namespace {

// A case: a body and either the start of the expected error or nothing.
struct Case {
    const char* name;
    std::string body;
    // A case written with only two values, such as "extra keys" below, leaves this null and so
    // expects success.
    const char* error = nullptr;  // part of the message; nullptr: the read succeeds
};

// Parse can be any reader that takes the body and returns a result with an error message, so all
// readers go through the same checks. The ASSERT returns from this helper only: the remaining
// cases of that call are skipped, but the calling test goes on.
template <class Parse>
void run_cases(const char* suite, Parse parse, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        auto r = parse(c.body);
        if (!c.error) {
            EXPECT_TRUE(r) << suite << " / " << c.name << ": " << (r ? "" : r.error().message);
        } else {
            ASSERT_FALSE(r) << suite << " / " << c.name;
            // A substring is enough, so a case can pin just the field name, just the expected
            // kind, or the position as well.
            EXPECT_NE(r.error().message.find(c.error), std::string::npos)
                << suite << " / " << c.name << ": " << r.error().message;
            // Besides its own text, each refusal must carry the common opening and a position. A
            // body of blanks cannot be listed as a case here, because its message names no line;
            // that one is compared whole in the last test.
            EXPECT_TRUE(r.error().message.starts_with("Dữ liệu JSON không hợp lệ: ")) << c.name;
            EXPECT_NE(r.error().message.find("(dòng "), std::string::npos) << c.name;
        }
    }
}

// The readers return different row types, so each is wrapped in a lambda that reduces its answer
// to 1 for accepted and 0 for refused. The unary plus turns the lambdas into plain function
// pointers of one type, without which they could not stand in one braced list.
TEST(RecordsPull, EveryRowParserReadsAnEmptyListAndRefusesOtherTopLevels) {
    for (auto parse : {+[](std::string_view b) { return parse_user_profile_rows_json(b).has_value() ? std::size_t{1} : 0; },
                       +[](std::string_view b) { return parse_cloud_id_rows_json(b).has_value() ? std::size_t{1} : 0; },
                       +[](std::string_view b) { return parse_cloud_customer_rows_json(b).has_value() ? std::size_t{1} : 0; },
                       +[](std::string_view b) { return parse_cloud_supplier_rows_json(b).has_value() ? std::size_t{1} : 0; },
                       +[](std::string_view b) { return parse_cloud_quote_status_rows_json(b).has_value() ? std::size_t{1} : 0; },
                       +[](std::string_view b) { return parse_cloud_company_settings_rows_json(b).has_value() ? std::size_t{1} : 0; }}) {
        // Blanks around the list are allowed, and no rows is a valid answer.
        EXPECT_EQ(parse(" [] "), 1u);
        EXPECT_EQ(parse(R"({"code":"PGRST116","message":"x"})"), 0u);  // a PostgREST error object
        // Null is not taken for an empty list, a row must be an object, and nothing but blanks may
        // follow the closing bracket.
        EXPECT_EQ(parse("null"), 0u);
        EXPECT_EQ(parse("[1]"), 0u);
        EXPECT_EQ(parse("[] x"), 0u);
        // An empty reply is an error too, so it cannot be mistaken for "the server has no rows".
        EXPECT_EQ(parse(""), 0u);
    }
}

// A profile needs only its id. Other fields fall back to a default when absent, yet a value that
// is present must have the right type, and null does not count as absent.
TEST(RecordsPull, UserProfiles) {
    auto rows = parse_user_profile_rows_json(
        R"([{"id":"u1","email":"a@b","full_name":"Lan","phone":"09","role":"admin","active":false,"created_at":"x"},
            {"id":"u2"}])");
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    // The key created_at has no member in the row and is passed over.
    EXPECT_EQ((*rows)[0], (UserProfileRow{"u1", "a@b", "Lan", "09", "admin", false}));
    // A profile without the key `active` counts as active, so only an explicit false switches it
    // off.
    EXPECT_EQ((*rows)[1], (UserProfileRow{"u2", "", "", "", "", true}));
    // Key names are case-sensitive, and a repeated key is refused at any depth, even inside an
    // object that is otherwise ignored, since picking either value would be a guess. In the
    // malformed case the stray comma is character 11, and the error points to the brace after it,
    // column 12.
    run_cases("profiles", parse_user_profile_rows_json,
              {{"active null", R"([{"id":"u","active":null}])", "cần true hoặc false"},
               {"active 1", R"([{"id":"u","active":1}])", "cần true hoặc false"},
               {"no id", R"([{"email":"a"}])", "thiếu trường `id`"},
               {"ID is not id", R"([{"ID":"u"}])", "thiếu trường `id`"},
               {"null text", R"([{"id":"u","email":null}])", "trường `email`"},
               {"duplicate", R"([{"id":"u","role":"a","role":"b"}])", "trường `role` xuất hiện hai lần"},
               {"duplicate in an unknown nested object", R"([{"id":"u","x":{"k":1,"k":2}}])",
                "trường `k` xuất hiện hai lần"},
               {"malformed", R"([{"id":"u",}])", "sai cú pháp (dòng 1, cột 12)"},
               {"extra keys", R"([{"id":"u","deleted_at":null,"x":[1,{"y":2}]}])"}});
}

TEST(RecordsPull, ErrorsNameLineAndColumn) {
    auto r = parse_cloud_id_rows_json("[\n  {\"id\": 1},\n  {\"id\": 1.0}\n]");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("(dòng 3, cột 4)"), std::string::npos) << r.error().message;
    auto dup = parse_cloud_id_rows_json("[{\"id\":1,\n\"id\":2}]");
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().message.find("(dòng 2, cột 1)"), std::string::npos) << dup.error().message;
}

// Ids are whole numbers from 1 to the largest 64-bit value, and both ends are read exactly,
// without a detour through floating point.
TEST(RecordsPull, IdRowsAndIntegerRanges) {
    auto rows = parse_cloud_id_rows_json(R"([{"id":9223372036854775807},{"id":1}])");
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ((*rows)[0].id, INT64_MAX);
    EXPECT_EQ((*rows)[1].id, 1);
    // Type is judged before range. 9223372036854775808 does not fit 64 bits and gets the integer
    // error, while -9223372036854775808 fits and is refused only for being below 1. The written
    // form counts as well: 100.0 and 1e2 are whole in value but still refused. One bad row fails
    // the whole list, so a caller cannot get half of it.
    run_cases("ids", parse_cloud_id_rows_json,
              {{"too big", R"([{"id":9223372036854775808}])", "cần số nguyên (64 bit)"},
               {"the smallest integer", R"([{"id":-9223372036854775808}])", "cần mã số nguyên từ 1 trở lên"},
               {"zero", R"([{"id":0}])", "cần mã số nguyên từ 1 trở lên (dòng 1, cột 3)"},
               {"decimal point", R"([{"id":100.0}])", "cần số nguyên (64 bit)"},
               {"exponent", R"([{"id":1e2}])", "cần số nguyên (64 bit)"},
               {"string", R"([{"id":"1"}])", "cần số nguyên (64 bit)"},
               {"missing", R"([{}])", "thiếu trường `id`"},
               {"all or nothing", R"([{"id":1},{"id":null}])", "cần số nguyên (64 bit)"}});
}

TEST(RecordsPull, Customers) {
    auto rows = parse_cloud_customer_rows_json(R"([{"id":5,"name":"Hòa Bình","credit_limit":1500000,
        "payment_terms_days":30,"created_by_name":"x"}])");
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ((*rows)[0].name, "Hòa Bình");
    EXPECT_EQ((*rows)[0].credit_limit, 1500000);
    EXPECT_EQ((*rows)[0].payment_terms_days, 30);
    // The default is the text "[]", not an empty string, so whoever parses the member as JSON gets
    // a list.
    EXPECT_EQ((*rows)[0].extra_contacts, "[]");
    // 3000000000 fits 64 bits but lies above the 32-bit limit of 2147483647. Cut down to 32 bits
    // it would become -1294967296 days, so the reader has to check the range before narrowing. An
    // amount with a decimal point is refused even when the fraction is zero.
    run_cases("customers", parse_cloud_customer_rows_json,
              {{"extra_contacts null", R"([{"id":1,"extra_contacts":null}])", "trường `extra_contacts`"},
               {"credit limit with point", R"([{"id":1,"credit_limit":1500000.0}])", "trường `credit_limit`"},
               {"terms beyond 32 bits", R"([{"id":1,"payment_terms_days":3000000000}])", "cần số nguyên (32 bit)"},
               {"terms below 32 bits", R"([{"id":1,"payment_terms_days":-3000000000}])", "cần số nguyên (32 bit)"},
               {"terms at the edge", R"([{"id":1,"payment_terms_days":2147483647}])"}});
}

TEST(RecordsPull, SuppliersAndQuoteStatus) {
    auto suppliers = parse_cloud_supplier_rows_json(R"([{"id":1,"name":"NCC"}])");
    ASSERT_TRUE(suppliers);
    // An absent VAT rate is read as 10, not 0.
    EXPECT_EQ((*suppliers)[0].default_vat_percent, 10);
    // Numbers sent as text are not converted.
    run_cases("suppliers", parse_cloud_supplier_rows_json,
              {{"vat as text", R"([{"id":1,"default_vat_percent":"8"}])", "trường `default_vat_percent`"}});

    auto quotes = parse_cloud_quote_status_rows_json(
        R"([{"id":1,"quote_code":"BG-1","created_by":null},{"id":2,"quote_code":"BG-2","version":3,"created_by":"u","inventory_deducted":true}])");
    ASSERT_TRUE(quotes) << quotes.error().message;
    // A missing version means the first one.
    EXPECT_EQ((*quotes)[0].version, 1);
    // For created_by null is a legal value and gives an empty optional, unlike the plain text
    // fields of a profile.
    EXPECT_FALSE((*quotes)[0].created_by);
    EXPECT_FALSE((*quotes)[0].inventory_deducted);
    EXPECT_EQ((*quotes)[1].created_by, "u");
    EXPECT_EQ((*quotes)[1].version, 3);
    EXPECT_TRUE((*quotes)[1].inventory_deducted);
    EXPECT_FALSE((*quotes)[0].customer_id) << "a row without customer_id still reads";
    // A null customer and an absent one end up the same, as an empty optional.
    auto with_customer = parse_cloud_quote_status_rows_json(
        R"([{"id":1,"quote_code":"a","customer_id":7},{"id":2,"quote_code":"b","customer_id":null}])");
    ASSERT_TRUE(with_customer) << with_customer.error().message;
    EXPECT_EQ((*with_customer)[0].customer_id, 7);
    EXPECT_FALSE((*with_customer)[1].customer_id);
    // The optional members are lenient about null only: a value of another type is still refused.
    // The quote code has no default, so a row without it fails.
    run_cases("quotes", parse_cloud_quote_status_rows_json,
              {{"no code", R"([{"id":1}])", "thiếu trường `quote_code`"},
               {"created_by number", R"([{"id":1,"quote_code":"a","created_by":4}])", "trường `created_by`"},
               {"customer_id text", R"([{"id":1,"quote_code":"a","customer_id":"7"}])", "trường `customer_id`"}});
}

TEST(RecordsPull, CompanySettingsDefaultsAndTypes) {
    // This is the one row type here that accepts an object without an id; the id then becomes 1,
    // and all other members take the defaults checked below.
    auto rows = parse_cloud_company_settings_rows_json("[{}]");
    ASSERT_TRUE(rows) << rows.error().message;
    const auto& r = (*rows)[0];
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.name, "");
    // Absent columns stay JSON null and do not become an empty list, so the two can be told apart.
    EXPECT_TRUE(r.default_custom_columns.is_null());
    EXPECT_EQ(r.min_margin_pct, 0.0);
    EXPECT_EQ(r.sales_max_discount_pct, 0.0);
    EXPECT_EQ(r.default_reservation_hours, 72);
    EXPECT_EQ(r.credit_control_mode, "soft");
    EXPECT_EQ(r.bank_fee_tolerance_vnd, 50000);
    EXPECT_FALSE(r.quote_qr_include_amount);

    auto typed = parse_cloud_company_settings_rows_json(
        R"([{"min_margin_pct":12,"sales_max_discount_pct":7.5,"default_custom_columns":[{"key":"a"}]}])");
    ASSERT_TRUE(typed);
    // A percentage may be written as an integer and is widened to a double. The opposite is not
    // allowed: 72.0 for the hours is refused below.
    EXPECT_EQ((*typed)[0].min_margin_pct, 12.0);
    EXPECT_EQ((*typed)[0].sales_max_discount_pct, 7.5);
    EXPECT_TRUE((*typed)[0].default_custom_columns.is_array());
    // The custom columns are kept as whatever JSON value arrives, so a text passes here just as an
    // array does; their shape has to be checked where they are used.
    run_cases("settings", parse_cloud_company_settings_rows_json,
              {{"margin as text", R"([{"min_margin_pct":"12"}])", "trường `min_margin_pct`"},
               {"qr as 0", R"([{"quote_qr_include_amount":0}])", "cần true hoặc false"},
               {"hours 72.0", R"([{"default_reservation_hours":72.0}])", "cần số nguyên (64 bit)"},
               {"columns as text", R"([{"default_custom_columns":"[]"}])"}});
}

// The answer is one object, not a list. Tokens missing from it become empty strings and missing
// objects become empty optionals.
TEST(RecordsPull, AuthTokenAnswer) {
    auto only = parse_auth_token_response_json(R"({"access_token":"a","token_type":"bearer","expires_in":3600})");
    ASSERT_TRUE(only) << only.error().message;
    EXPECT_EQ(only->access_token, "a");
    EXPECT_EQ(only->refresh_token, "");
    EXPECT_FALSE(only->user);
    EXPECT_FALSE(only->session);

    // The nested session keeps its own tokens beside those at the top. Unknown keys such as aud
    // and x are ignored at each level.
    auto full = parse_auth_token_response_json(R"({"access_token":"a","refresh_token":"r",
        "user":{"id":"u","email":"e@x","user_metadata":{"full_name":"Lan","x":1},"identities":[{"id":"i1"},{}],"aud":"x"},
        "session":{"access_token":"sa","refresh_token":"sr"}})");
    ASSERT_TRUE(full) << full.error().message;
    ASSERT_TRUE(full->user);
    EXPECT_EQ(full->user->id, "u");
    EXPECT_EQ(full->user->email, "e@x");
    ASSERT_TRUE(full->user->user_metadata);
    EXPECT_EQ(full->user->user_metadata->full_name, "Lan");
    ASSERT_TRUE(full->user->identities);
    // The second identity is an empty object and still counts: an identity needs no id, whereas
    // the user does.
    EXPECT_EQ(full->user->identities->size(), 2u);
    EXPECT_EQ((*full->user->identities)[0].id, "i1");
    ASSERT_TRUE(full->session);
    EXPECT_EQ(full->session->refresh_token, "sr");

    // Null is accepted where a whole object or list is optional, but not for the tokens, as the
    // case "token null" shows.
    auto nulls = parse_auth_token_response_json(
        R"({"access_token":"a","user":{"id":"u","user_metadata":null,"identities":null},"session":null})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->user->user_metadata);
    EXPECT_FALSE(nulls->user->identities);
    EXPECT_FALSE(nulls->session);
    // Even the access token may be missing, so a successful read does not promise that there is
    // one.
    EXPECT_TRUE(parse_auth_token_response_json(R"({"user":null})"));

    // Each nested object gets its own duplicate case, because a check at the top level would not
    // prove anything about the inner ones.
    run_cases("auth", parse_auth_token_response_json,
              {{"array at top", "[]", "cần đối tượng"},
               {"user without id", R"({"user":{"email":"e"}})", "thiếu trường `id`"},
               {"token null", R"({"access_token":null})", "trường `access_token`"},
               {"duplicate at top", R"({"access_token":"a","access_token":"b"})", "trường `access_token` xuất hiện hai lần"},
               {"duplicate in user", R"({"user":{"id":"u","id":"v"}})", "trường `id` xuất hiện hai lần"},
               {"duplicate in metadata", R"({"user":{"id":"u","user_metadata":{"full_name":"a","full_name":"b"}}})",
                "trường `full_name` xuất hiện hai lần"},
               {"duplicate in session", R"({"session":{"refresh_token":"a","refresh_token":"b"}})",
                "trường `refresh_token` xuất hiện hai lần"},
               {"duplicate in an identity", R"({"user":{"id":"u","identities":[{"id":"a","id":"b"}]}})",
                "trường `id` xuất hiện hai lần"},
               {"metadata not an object", R"({"user":{"id":"u","user_metadata":"x"}})", "trường `user_metadata`"},
               {"identity not an object", R"({"user":{"id":"u","identities":[1]}})", "cần đối tượng"}});
}

// Replies from a server (or from whatever answers in its place): every error
// says in the user's words what was wrong and where, is text, and stays short
// however large the reply.
TEST(RecordsPull, ErrorsOfHostileRepliesAreVietnameseAndBounded) {
    // The size is far beyond any sensible message, so a reader that quoted the value whole would
    // break the limit below.
    const std::string big(100'000, 'z');
    struct Hostile {
        const char* name;
        std::string body;
        std::string expected;  // the whole message
    };
    const std::string head = "Dữ liệu JSON không hợp lệ: ";
    // A quoted value is cut after 40 characters and marked with an ellipsis.
    const std::string shown = "\"" + std::string(40, 'z') + "…\"";
    // Columns can be recounted from the bodies. For the repeated key, the first nine characters
    // end at the comma, the long key with its quotes takes 10 to 100011, and ":1," ends at 100014,
    // so the second key starts at 100015. The long number is refused as syntax at its last digit,
    // column 100008. Elements are numbered from 0, so "phần tử 1" is the second one.
    for (const Hostile& c : std::vector<Hostile>{
             {"not JSON", "<html>\xFF\xFE Bad gateway</html>", head + "sai cú pháp (dòng 1, cột 1)"},
             {"a byte that is not UTF-8", "[{\"id\":\"a\xFF\"}]", head + "sai cú pháp (dòng 1, cột 10)"},
             {"cut short", "[{\"id\":1", head + "văn bản kết thúc giữa chừng (dòng 1, cột 9)"},
             {"empty", " ", head + "văn bản trống"},
             {"a 100 KB field of the wrong type", "[{\"id\":\"" + big + "\"}]",
              head + "trường `id` sai kiểu: nhận chuỗi " + shown + ", cần số nguyên (64 bit) (dòng 1, cột 3)"},
             {"a 100 KB key given twice", "[{\"id\":1,\"" + big + "\":1,\"" + big + "\":2}]",
              head + "trường `" + std::string(40, 'z') + "…` xuất hiện hai lần (dòng 1, cột 100015)"},
             {"a 100 KB number", "[{\"id\":1" + std::string(100'000, '0') + "}]",
              head + "sai cú pháp (dòng 1, cột 100008)"},
             {"an element that is no object", "[{\"id\":1}, \"" + big + "\"]",
              head + "phần tử 1 sai kiểu: nhận chuỗi " + shown + ", cần đối tượng (dòng 1, cột 12)"},
             {"an object at the top", "{\"message\":\"" + big + "\"}",
              head + "sai kiểu: nhận đối tượng, cần mảng (dòng 1, cột 1)"}}) {
        auto r = parse_cloud_id_rows_json(c.body);
        ASSERT_FALSE(r) << c.name;
        const std::string& m = r.error().message;
        // The reply may hold broken bytes, and its pieces are quoted in the message, so the
        // message must still be valid text.
        EXPECT_TRUE(is_valid_utf8(m)) << c.name;
        EXPECT_LE(m.size(), 1200u) << c.name;
        // EXPECT_TRUE with an excerpt is used instead of EXPECT_EQ, which would print both texts
        // whole on a failure.
        EXPECT_TRUE(is_valid_utf8(m) && m == c.expected) << c.name << ": " << shown_excerpt(m, 400);
    }
    auto auth = parse_auth_token_response_json("<html>\xC3</html>");
    ASSERT_FALSE(auth);
    EXPECT_EQ(auth.error().message, head + "sai cú pháp (dòng 1, cột 1)");
    // For an array the message names only the kind, so 50001 elements add nothing to its length.
    std::string list = "[";
    for (int i = 0; i < 50'000; ++i) list += "1,";
    auto token = parse_auth_token_response_json("{\"access_token\":" + list + "1]}");
    ASSERT_FALSE(token);
    EXPECT_TRUE(is_valid_utf8(token.error().message));
    EXPECT_EQ(token.error().message, head + "trường `access_token` sai kiểu: nhận mảng, cần chuỗi (dòng 1, cột 2)");
}

}  // namespace
}  // namespace zarem::cloud
