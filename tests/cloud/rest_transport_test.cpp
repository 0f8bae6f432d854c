// The transport's pure rules: error texts, the project URL rule and
// percent-encoding. The exchanges themselves are tested against the double.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cloud/rest_transport.h"

namespace zarem::cloud {
namespace {

// Feeds tables of inputs to the transport's helper functions and compares the Vietnamese texts or
// encoded strings that come back. The later tests call the request functions themselves with input
// that must be turned down, and the wording of the error tells a refusal from a failed connection.
// No server is needed and the tests share no state, so they run in any order. Most texts are
// compared whole, so changing a user-facing sentence means changing it here as well; where an
// expectation is just the start of a text, the check uses starts_with.
TEST(RestTransport, DescribeCloudHttpErrorPicksTheDetailAndTheFriendlyText) {
    // A body that is not JSON and far too long to show. The case that uses it expects a general
    // text chosen by the status 502, with none of the page in it.
    const std::string html = "<html><body>" + std::string(1000, 'x') + "</body></html>";
    // 33,333 plain letters. The case that uses it puts "ế" in front, which makes the message count
    // as Vietnamese, so it is shown, shortened, instead of being replaced.
    const std::string long_vn(100'000 / 3, 'm');
    struct Case {
        const char* name;
        // Chooses the general text when the message itself is not shown: the same run of "m"
        // letters reads as a duplicate record with 409 and as missing rights with 403. Known
        // wording can outrank it: the row security message gives the missing-rights text even with
        // 400, and "rate limit" gives the text of 429.
        std::uint16_t status;
        // Several keys may hold the detail. "msg" wins over "message" and "error_description" over
        // "error", whatever their order in the body. A key that is blank or not a string is passed
        // over, so {"msg":5,"error":"lỗi"} yields "lỗi". An empty or blank body has a text of its
        // own, saying that the server gave no detail.
        std::string body;
        // The whole message, starting with the label and the status. A shown detail is cut after
        // 240 characters and gets "…": 238 letters "m" plus "ếếế" make 241 characters, so 238 and
        // two "ế" stay. The count is in characters, not bytes; "ế" takes three bytes in UTF-8, and
        // a cut by bytes could split it.
        std::string expected;
    };
    // The deciding question is whether the server's message is Vietnamese. If so it is shown, and
    // on a 403 it stands in brackets after the missing-rights text. Known English phrases get
    // their own translation and other English falls back to the status. A Vietnamese value quoted
    // inside an English message, such as "Hòa Bình", does not make that message Vietnamese. Codes
    // 40P01 and 40001 give the lock conflict text under 500 as well as 409, while 40003 does not.
    // One body uses R"j(...)j" because its text contains )" and would end a plain raw string
    // early.
    const Case cases[] = {
        // The server's own refusals are Vietnamese and are shown as they are.
        {"msg before message", 400, R"({"message":"thứ hai","msg":"thứ nhất"})", "L (HTTP 400): thứ nhất"},
        {"error_description before error", 400, R"({"error":"lỗi sau","error_description":"lỗi trước"})",
         "L (HTTP 400): lỗi trước"},
        {"blank key skipped", 400, R"({"msg":"  ","details":"chi tiết"})", "L (HTTP 400): chi tiết"},
        {"non-string key skipped", 400, R"({"msg":5,"error":"lỗi"})", "L (HTTP 400): lỗi"},
        {"a procedure's refusal", 400, R"({"code":"P0001","message":"Không tìm thấy báo giá id=7 trên Cloud."})",
         "L (HTTP 400): Không tìm thấy báo giá id=7 trên Cloud."},
        {"a role refusal in the server's words", 403,
         R"({"code":"42501","message":"Kinh doanh không thể sửa chi tiết báo giá đã gửi, đã duyệt hoặc đã được thay thế."})",
         "L (HTTP 403): Tài khoản không đủ quyền thực hiện thao tác này (Kinh doanh không thể sửa chi tiết báo giá đã "
         "gửi, đã duyệt hoặc đã được thay thế.)."},
        {"a Vietnamese message cut on a character", 409, R"({"message":")" + std::string(238, 'm') + "ếếế" + R"("})",
         "L (HTTP 409): " + std::string(238, 'm') + "ếế…"},
        {"a 100 KB Vietnamese message cut", 409, R"({"message":"ế)" + long_vn + R"("})",
         "L (HTTP 409): ế" + std::string(239, 'm') + "…"},
        {"empty body", 502, "", "L (HTTP 502): Máy chủ không trả về chi tiết lỗi."},
        {"blank body", 502, "  \n", "L (HTTP 502): Máy chủ không trả về chi tiết lỗi."},
        // The auth service's English, each in the user's words.
        {"credentials", 400, R"({"msg":"Invalid login credentials"})",
         "L (HTTP 400): Email hoặc mật khẩu không chính xác."},
        {"not confirmed", 400, R"({"msg":"Email not confirmed"})",
         "L (HTTP 400): Tài khoản chưa xác nhận email. Vui lòng kiểm tra hộp thư đến để kích hoạt tài khoản."},
        {"registered", 422, R"({"msg":"User already registered"})",
         "L (HTTP 422): Địa chỉ email này đã được đăng ký tài khoản."},
        {"been registered", 422, R"({"msg":"A user with this email address has already been registered"})",
         "L (HTTP 422): Địa chỉ email này đã được đăng ký tài khoản."},
        {"password", 422, R"({"msg":"Password should be at least 6 characters"})",
         "L (HTTP 422): Mật khẩu phải có tối thiểu 6 ký tự."},
        {"api key", 401, R"({"message":"Invalid API key"})",
         "L (HTTP 401): Publishable Key không hợp lệ. Vui lòng kiểm tra lại cấu hình máy chủ Supabase."},
        {"no api key", 401, R"({"message":"No API key found in request"})",
         "L (HTTP 401): Publishable Key không hợp lệ. Vui lòng kiểm tra lại cấu hình máy chủ Supabase."},
        {"jwt expired", 401, R"({"message":"JWT expired"})",
         "L (HTTP 401): Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại."},
        {"refresh not found", 400, R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})",
         "L (HTTP 400): Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại."},
        {"429", 429, "Too many", "L (HTTP 429): Máy chủ Cloud tạm giới hạn tần suất yêu cầu. Vui lòng thử lại sau ít phút."},
        {"rate limit text", 400, R"({"msg":"Email rate limit exceeded"})",
         "L (HTTP 400): Máy chủ Cloud tạm giới hạn tần suất yêu cầu. Vui lòng thử lại sau ít phút."},
        // The database's, PostgREST's or a proxy's English never reaches the
        // user: a Vietnamese text by what the answer means.
        {"a 403 in English", 403, R"({"message":"Permission Denied"})",
         "L (HTTP 403): Tài khoản không đủ quyền thực hiện thao tác này."},
        {"the row security with any status", 400,
         R"({"message":"new row violates row-level security policy for table \"quotes\""})",
         "L (HTTP 400): Tài khoản không đủ quyền thực hiện thao tác này."},
        {"the row security's USING refusal", 403,
         R"({"code":"42501","message":"new row violates row-level security policy (USING expression) for table \"quotes\""})",
         "L (HTTP 403): Tài khoản không đủ quyền thực hiện thao tác này."},
        {"a duplicate key", 409,
         R"({"code":"23505","message":"duplicate key value violates unique constraint \"quotes_code_version\"","details":"Key (quote_code)=(BG-Đà) already exists."})",
         "L (HTTP 409): Dữ liệu trùng với một bản ghi đã có trên Cloud."},
        {"a quoted Vietnamese value inside English", 400,
         R"({"code":"22P02","message":"invalid input syntax for type bigint: \"Hòa Bình\""})",
         "L (HTTP 400): Cloud từ chối dữ liệu gửi lên vì không hợp lệ."},
        {"a value too long", 400, R"j({"code":"22001","message":"value too long for type character varying(120)"})j",
         "L (HTTP 400): Cloud từ chối dữ liệu gửi lên vì không hợp lệ."},
        {"a missing procedure", 404,
         R"({"code":"PGRST202","message":"Could not find the function public.x without parameters in the schema cache"})",
         "L (HTTP 404): Không tìm thấy dữ liệu hoặc chức năng cần dùng trên Cloud."},
        {"an English 401", 401, R"({"message":"permission denied for role anon"})",
         "L (HTTP 401): Phiên đăng nhập không hợp lệ. Vui lòng đăng nhập lại."},
        {"a body too large", 413, R"({"message":"Payload Too Large"})",
         "L (HTTP 413): Dữ liệu gửi lên Cloud quá lớn."},
        {"an object without keys", 500, R"({"code":"x"})",
         "L (HTTP 500): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau."},
        {"a proxy's HTML page", 502, html, "L (HTTP 502): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau."},
        {"a statement time-out", 500, R"({"code":"57014","message":"canceling statement due to statement timeout"})",
         "L (HTTP 500): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau."},
        {"a 100 KB English message", 409, R"({"message":")" + std::string(100'000, 'm') + R"("})",
         "L (HTTP 409): Dữ liệu trùng với một bản ghi đã có trên Cloud."},
        {"a 100 KB English message on a 403", 403, R"({"msg":")" + std::string(100'000, 'm') + R"("})",
         "L (HTTP 403): Tài khoản không đủ quyền thực hiện thao tác này."},
        {"any other refusal", 418, R"({"message":"I'm a teapot"})", "L (HTTP 418): Máy chủ Cloud từ chối yêu cầu."},
        // Two calls that met on the same rows: the server undid this one and
        // a later run sends it again.
        {"deadlock", 500,
         R"({"code":"40P01","details":"Process 7 waits for ShareLock on transaction 9; blocked by process 8.",)"
         R"("hint":"See server log for query details.","message":"deadlock detected"})",
         std::string("L (HTTP 500): ") + kCloudLockConflictText},
        {"deadlock as 409", 409, R"({"code":"40P01","message":"deadlock detected"})",
         std::string("L (HTTP 409): ") + kCloudLockConflictText},
        {"serialization failure", 500,
         R"({"code":"40001","message":"could not serialize access due to concurrent update"})",
         std::string("L (HTTP 500): ") + kCloudLockConflictText},
        {"another class 40 code in English", 500, R"({"code":"40003","message":"statement completion unknown"})",
         "L (HTTP 500): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau."},
    };
    for (const auto& c : cases) {
        // "L" stands where a caller's own label goes, so each expected text begins with "L (HTTP
        // ...)". The case name is printed on failure, since some bodies are far too long to read.
        EXPECT_EQ(describe_cloud_http_error("L", c.status, c.body).message, c.expected) << c.name;
    }
}

TEST(RestTransport, ProjectUrlRule) {
    struct Case {
        const char* input;
        const char* expected;  // the URL, or the start of the error
        // Also decides how the expected text is read: as the full URL when true, as the beginning
        // of the error when false.
        bool ok;
    };
    // Shared by the cases with a wrong or missing scheme and by those that only look like
    // loopback.
    const char* kHttps = "Project URL phải bắt đầu bằng https://";
    const Case cases[] = {
        {"  https://abc.supabase.co/// ", "https://abc.supabase.co", true},
        {"HTTPS://Abc.Supabase.co", "HTTPS://Abc.Supabase.co", true},
        {"http://localhost:54321", "http://localhost:54321", true},
        {"http://localhost", "http://localhost", true},
        {"HTTP://127.0.0.1", "HTTP://127.0.0.1", true},
        {"http://127.0.0.1:8080/p/3/", "http://127.0.0.1:8080/p/3", true},
        {"", "Vui lòng nhập địa chỉ Supabase Project URL.", false},
        {" /// ", "Vui lòng nhập địa chỉ Supabase Project URL.", false},
        {"https://a b.co", "Địa chỉ Project URL chứa ký tự khoảng trắng", false},
        {"https://ab.co\x01", "Địa chỉ Project URL chứa ký tự khoảng trắng", false},
        {"https://ab\xC2\x85.co", "Địa chỉ Project URL chứa ký tự khoảng trắng", false},
        {"https://ab\xE3\x80\x80.co", "Địa chỉ Project URL chứa ký tự khoảng trắng", false},
        {"https://ab.co?x=1", "Địa chỉ Project URL không được chứa tham số truy vấn", false},
        {"https://ab.co#top", "Địa chỉ Project URL không được chứa tham số truy vấn", false},
        {"http://example.com", kHttps, false},
        {"ftp://ab.co", kHttps, false},
        {"abc.supabase.co", kHttps, false},
        // The loopback names only with a port and a path after them.
        {"http://127.0.0.1:1@evil.example", kHttps, false},
        {"http://localhost:99@evil.example/", kHttps, false},
        {"http://localhost.evil.example", kHttps, false},
        {"http://127.0.0.1.evil.example", kHttps, false},
        {"http://localhost:", kHttps, false},
        {"http://localhost:80x", kHttps, false},
        {"http://localhost@evil.example", kHttps, false},
        // Bytes that are not text, and characters no host name has.
        {"https://a\xFF.co", "Địa chỉ Project URL chứa byte không hợp lệ (không phải văn bản UTF-8).", false},
        {"https://ab.co/\xC3", "Địa chỉ Project URL chứa byte không hợp lệ (không phải văn bản UTF-8).", false},
        {"https://user@ab.co", "Tên máy chủ trong Project URL chứa ký tự không hợp lệ", false},
        {"https://ảb.co", "Tên máy chủ trong Project URL chứa ký tự không hợp lệ", false},
        {"https://a_b.co", "Tên máy chủ trong Project URL chứa ký tự không hợp lệ", false},
        {"https:///x", "Tên máy chủ trong Project URL chứa ký tự không hợp lệ", false},
    };
    for (const auto& c : cases) {
        auto r = validate_supabase_project_url(c.input);
        if (c.ok) {
            // Asserted before the value is read, as a failed result has no URL to compare.
            ASSERT_TRUE(r) << c.input << ": " << r.error().message;
            EXPECT_EQ(*r, c.expected) << c.input;
        } else {
            ASSERT_FALSE(r) << c.input;
            // The error texts go on after the part listed in the table, so the start is what
            // counts.
            EXPECT_TRUE(r.error().message.starts_with(c.expected)) << c.input << ": " << r.error().message;
        }
    }
}

// Letters, digits and "-._~" stay as they are; other bytes become "%" and two capital hex digits.
// The work goes byte by byte over UTF-8, so "ê" turns into two groups, "%C3%AA". A slash is
// encoded too, which makes the function fit for a single value and not for a whole path or URL.
TEST(RestTransport, PercentEncoding) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // "eq.1&x=2" shows why this matters for query values: left alone, the "&" would end the value
    // and start a parameter named x; encoded, it stays one value. "%" must be encoded as well, or
    // "100%" could be read as the start of an escape, and "+" because form decoding turns it into
    // a blank.
    const Case cases[] = {
        {"a b/ê", "a%20b%2F%C3%AA"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"", ""},
        {"eq.1&x=2", "eq.1%26x%3D2"},
        {"100%", "100%25"},
        {"a+b,c", "a%2Bb%2Cc"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode_url_component(c.input), c.expected) << c.input;
}

TEST(RestTransport, ControlCharactersAreRefusedBeforeAnythingIsSent) {
    // Port 9 on loopback: were anything sent, the error would be a
    // connection failure instead.
    const std::string refused = "Cấu hình kết nối Cloud chứa ký tự điều khiển không hợp lệ.";
    // Covers a line break in a value, one in a name and a zero byte in a value. The last needs the
    // explicit length 3: built from the literal alone, the string would stop at the zero byte and
    // hold just "a", which is a valid header value.
    for (const HttpHeader& h : {HttpHeader{"X-A", "1\r\nX-B: 2"}, HttpHeader{"X-A\n", "1"},
                                HttpHeader{"X-A", std::string("a\0b", 3)}}) {
        auto r = run_curl_request("GET", "http://127.0.0.1:9/x", {h}, std::nullopt);
        ASSERT_FALSE(r);
        // Compared whole, so a connection failure, whose text starts differently, cannot pass for
        // the refusal.
        EXPECT_EQ(r.error().message, refused);
    }
}

// Calls the lower function directly, without the project URL check in front, so the limit on
// addresses has to hold there too.
TEST(RestTransport, OnlyHttpsOrTheAdmittedLoopbackIsReached) {
    // Each address breaks the limit in another way: a loopback name that is really a user name
    // before "@", plain http to another host, a local file, and a loopback host with a scheme
    // other than http.
    for (const char* url : {"http://127.0.0.1:1@evil.example/x", "http://example.com/x", "file:///etc/passwd",
                            "ftp://127.0.0.1/x"}) {
        auto r = run_curl_request("GET", url, {}, std::nullopt);
        ASSERT_FALSE(r) << url;
        // These refusals carry the same opening words as a failed connection. Only that opening is
        // checked, not the reason after it.
        EXPECT_TRUE(r.error().message.starts_with("Không thể kết nối tới máy chủ Supabase Cloud")) << url;
    }
}

// Checks the second half of the connection error, the reason that follows the common opening
// words. The function needs no transfer, so failures that are hard to bring about can be covered
// by passing their codes.
TEST(RestTransport, EachTransferFailureHasItsOwnVietnameseTextNamingTheServer) {
    struct Case {
        const char* name;
        // The result code of the transfer, in libcurl's numbering; the case names say what each
        // one means. A code without a text of its own falls through to the last row, which prints
        // the number so that it can be looked up.
        int code;
        // The certificate check's own result, which tells two kinds of code 60 apart. With 0 or 62
        // the certificate belongs to another name, with 20 it is not trusted. The other rows pass
        // 0.
        long verify;
        const char* expected;
    };
    const Case cases[] = {
        {"host not found", 6, 0,
         "không tìm thấy máy chủ ab.supabase.co (tên máy chủ không tồn tại hoặc mạng chưa truy cập được Internet)."},
        {"cannot connect", 7, 0,
         "máy chủ ab.supabase.co không nhận kết nối (máy chủ chưa chạy, sai cổng hoặc bị tường lửa chặn)."},
        {"certificate for another name", 60, 0,
         "chứng chỉ bảo mật của máy chủ ab.supabase.co không cấp cho tên máy chủ này; kết nối đã bị hủy để bảo vệ "
         "dữ liệu."},
        {"certificate for another name, said by the chain check", 60, 62,
         "chứng chỉ bảo mật của máy chủ ab.supabase.co không cấp cho tên máy chủ này; kết nối đã bị hủy để bảo vệ "
         "dữ liệu."},
        {"certificate not trusted", 60, 20,
         "chứng chỉ bảo mật của máy chủ ab.supabase.co không được tin cậy (hết hạn hoặc không do tổ chức cấp chứng "
         "chỉ đáng tin cậy cấp); kết nối đã bị hủy để bảo vệ dữ liệu."},
        {"handshake", 35, 0, "không thiết lập được kết nối bảo mật (TLS) với máy chủ ab.supabase.co."},
        {"timed out", 28, 0, "máy chủ ab.supabase.co không phản hồi trong 60 giây."},
        {"empty reply", 52, 0,
         "kết nối tới máy chủ ab.supabase.co bị ngắt giữa chừng, máy chủ không trả lời đầy đủ."},
        {"cut while reading", 56, 0,
         "kết nối tới máy chủ ab.supabase.co bị ngắt giữa chừng, máy chủ không trả lời đầy đủ."},
        {"anything else", 16, 0, "lỗi truyền dữ liệu với máy chủ ab.supabase.co (mã lỗi 16)."},
    };
    // The server name appears in each text, while the 60 seconds show up only in the row for a
    // time-out.
    for (const Case& c : cases)
        EXPECT_EQ(transfer_failure_text(c.code, c.verify, "ab.supabase.co", std::chrono::seconds(60)), c.expected)
            << c.name;
}

TEST(RestTransport, RequestsRefusedOfflineOrSignedOut) {
    // This session has neither a sign-in nor a server address set here, yet the error speaks of
    // offline mode. That check therefore has to come before the ones for sign-in and address.
    CloudSession offline;
    offline.storage_mode = StorageMode::Offline;
    auto r = cloud_rest_request(offline, "GET", "/rest/v1/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Ứng dụng đang ở Chế độ Offline (Cục bộ), không gửi yêu cầu tới máy chủ Supabase Cloud.");
    // The refresh has its own check and its own wording, so calling it directly does not get round
    // offline mode.
    auto refresh = refresh_cloud_session_token(offline);
    ASSERT_FALSE(refresh);
    EXPECT_EQ(refresh.error().message,
              "Ứng dụng đang ở Chế độ Offline (Cục bộ), không làm mới phiên đăng nhập Cloud.");
    // Mode, address and key are filled in so that the missing sign-in is the one thing left to
    // refuse. As nothing is expected to listen on that port, a request that went out would end in
    // the connection text instead.
    CloudSession signed_out;
    signed_out.storage_mode = StorageMode::Online;
    signed_out.project_url = "http://127.0.0.1:9";
    signed_out.publishable_key = "k";
    r = cloud_rest_request(signed_out, "GET", "/rest/v1/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Bạn chưa đăng nhập tài khoản Supabase Cloud.");
}

}  // namespace
}  // namespace zarem::cloud
