// The REST transport against a project of the cloud double: what goes on
// the wire, the single-use token refresh and the error mapping.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using test::CloudDouble;
using test::CloudProject;

// Sends real HTTP requests through the transport and judges them by what the double's request log,
// the caller's session and the stored session hold afterwards. The fixture gives a test a fresh
// project, a signed-in user and a temporary data directory, so the stored tokens are ones that
// project issued. A test arms expiry, delays or failures through hooks, then sends, then reads the
// log; arming after the send would miss the request. Transport settings and the abort switch
// outlive a single call, so the fixture puts them back after the test.
constexpr const char* kProfiles = "/rest/v1/user_profiles?select=id";

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable. The environment belongs to the whole process, so the
    // change reaches code on other threads too while the object lives.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string first, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts back the earlier value, or removes the variable if it did not exist before. Objects in
    // one scope are undone in reverse order.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; string literals do.
    const char* name_;
    // Empty means the variable was unset, which is not the same as set to an empty string.
    std::optional<std::string> old_;
};

class RestTransportOnline : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, while TearDown still runs.
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser u;
        u.email = "nv@zarem.test";
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        user = seeded->users[0];
        // Leaves the signed-in session in the local store, where load_cloud_session finds it. The
        // name "Lan" is looked for again after a refresh, to show that renewing tokens keeps the
        // rest of the session.
        ASSERT_TRUE(project.sign_in(user, UserRole::Sales, "Lan"));
    }
    // The settings and the abort switch are not tied to a session or fixture. Without this, a 300
    // ms time-out, an 8-byte reply cap or an abort would carry over into the next test of the same
    // process.
    void TearDown() override {
        set_transport_settings(TransportSettings{});
        resume_cloud_transfers_for_tests();
    }

    // The log with its objects in the order the double wrote them.
    ordered_json log() const {
        // If the hook fails, the expectation marks the test as failed and an empty array is
        // returned, so a check for zero requests cannot pass unnoticed on a log that was not read.
        auto reply = project.hook("GET", "requests");
        EXPECT_TRUE(reply);
        return reply ? ordered_json::parse(reply->body) : ordered_json::array();
    }
    // Counts by the end of the path, since logged paths start with the project's own "/p/..."
    // part. The query is logged apart, so it does not disturb the match.
    std::size_t refresh_requests() const {
        std::size_t n = 0;
        for (const auto& e : log())
            if (e["path"].get<std::string>().ends_with("/auth/v1/token")) ++n;
        return n;
    }
    // Without an id it expires the fixture's user. The ASSERT leaves only this helper: the calling
    // test goes on, already marked as failed.
    void expire_token(const std::string& id = {}) const {
        ASSERT_TRUE(project.hook("POST", "token/expire", json{{"user", id.empty() ? user.id : id}}));
    }
    // The next request under `prefix` waits `ms` before it is answered.
    void hold(const std::string& prefix, int ms) const {
        // Only a delay is set and no status, so the request gets its normal answer once the wait
        // is over. The prefix is written without the project's "/p/..." part.
        ASSERT_TRUE(project.hook("POST", "fail", json{{"match", {{"path_prefix", prefix}}}, {"delay_ms", ms}}));
    }

    CloudDouble cloud;
    // Holds the session file of this one test; the refresh test reads that file directly to look
    // at the stored bytes.
    test::TempDataDir dir;
    CloudProject project;
    // Keeps the tokens as they were first issued. They do not follow a refresh, so tests compare
    // against them to see that the stored ones changed.
    test::SeededUser user;
};

// Four requests cover a GET with headers, a GET without a leading slash, a POST with a body and a
// POST with an empty one. Their order matters, as the log entries are checked by index.
TEST_F(RestTransportOnline, HeadersPathsAndBodiesGoOutAsGiven) {
    // Only this copy gets the extra slashes; the stored session keeps its URL.
    CloudSession session = load_cloud_session();
    session.project_url += "//";  // trailing slashes never double the separator
    auto a = cloud_rest_request(session, "GET", kProfiles, {{"Accept", "application/json"}, {"Prefer", "count=none"}});
    ASSERT_TRUE(a) << a.error().full_text();
    EXPECT_EQ(a->status, 200);
    EXPECT_NE(a->body.find(user.id), std::string::npos);
    // Without its first character the path reads "rest/v1/...", so the transport has to add the
    // separator itself. Both GETs must end up at the same logged path.
    auto b = cloud_rest_request(session, "GET", std::string(kProfiles).substr(1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->status, 200);
    auto c = cloud_rest_request(session, "POST", "/rest/v1/rpc/get_server_utc_now",
                                {{"Content-Type", "application/json"}}, std::string("{}"));
    ASSERT_TRUE(c) << c.error().full_text();
    auto d = cloud_rest_request(session, "POST", "/rest/v1/rpc/get_server_utc_now", {}, std::string());
    ASSERT_TRUE(d);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 4u);
    const std::string base_path = "/p/" + project.url().substr(project.url().rfind('/') + 1);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(entries[i]["path"], base_path + "/rest/v1/user_profiles") << i;
        EXPECT_EQ(entries[i]["raw_query"], "select=id") << i;
        // Both GETs were sent without a body, which must show as a missing length, not as a length
        // of 0.
        EXPECT_FALSE(entries[i]["headers"].contains("content-length")) << i;
        EXPECT_FALSE(entries[i]["headers"].contains("content-type")) << i;
    }
    std::vector<std::string> order;
    // This works because log() parses into ordered_json; plain json would sort the keys by name
    // and lose the order of sending.
    for (const auto& [k, v] : entries[0]["headers"].items()) order.push_back(k);
    // The transport's own two headers come first, then the caller's in the order given. An
    // additional logged header would fail the comparison too.
    EXPECT_EQ(order, (std::vector<std::string>{"apikey", "authorization", "accept", "prefer"}));
    EXPECT_EQ(entries[0]["headers"]["apikey"], "present");
    // The log shows a tag after "bearer #" in place of the token. The refresh test relies on that
    // tag changing with the token.
    EXPECT_EQ(entries[0]["headers"]["authorization"].get<std::string>().rfind("bearer #", 0), 0u);
    EXPECT_EQ(entries[0]["headers"]["accept"], "application/json");
    EXPECT_EQ(entries[0]["headers"]["prefer"], "count=none");
    EXPECT_EQ(entries[2]["body"], "{}");
    EXPECT_EQ(entries[2]["headers"]["content-type"], "application/json");
    EXPECT_EQ(entries[2]["headers"]["content-length"], "2");
    // An empty body is sent as one, without libcurl's form type.
    EXPECT_EQ(entries[3]["body"], "");
    // An empty string is a body of length 0, unlike the absent body of the two GETs, so the length
    // header has to be there.
    EXPECT_EQ(entries[3]["headers"]["content-length"], "0");
    EXPECT_FALSE(entries[3]["headers"].contains("content-type"));
}

// Follows one call through its three exchanges: the refused GET, the token request and the
// repeated GET. The caller sees only the last reply.
TEST_F(RestTransportOnline, AnExpiredTokenIsRefreshedOnceAndTheRequestRepeated) {
    // Blanks around the stored refresh token are not sent.
    ASSERT_TRUE(update_cloud_session([](CloudSession& s) { s.refresh_token = "  " + s.refresh_token + " \n"; }));
    expire_token();
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 200);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["status"], 401);
    EXPECT_EQ(entries[1]["method"], "POST");
    EXPECT_TRUE(entries[1]["path"].get<std::string>().ends_with("/auth/v1/token"));
    EXPECT_EQ(entries[1]["raw_query"], "grant_type=refresh_token");
    // The token request carries no bearer header; the expired access token has no part in renewing
    // it.
    EXPECT_EQ(entries[1]["headers"]["authorization"], "absent");
    EXPECT_EQ(entries[1]["headers"]["content-type"], "application/json");
    EXPECT_EQ(entries[1]["status"], 200);
    EXPECT_EQ(entries[2]["status"], 200);
    // A different tag shows that the repeat went out with the new token and not with the refused
    // one.
    EXPECT_NE(entries[2]["headers"]["authorization"], entries[0]["headers"]["authorization"]);

    const CloudSession stored = load_cloud_session();
    EXPECT_NE(stored.access_token, user.access_token);
    // The session passed in is updated along with the stored one, so the caller's next request
    // already uses the new pair.
    EXPECT_EQ(stored.access_token, session.access_token);
    EXPECT_EQ(stored.refresh_token, session.refresh_token);
    EXPECT_NE(stored.refresh_token, user.refresh_token);
    // The refresh replaces the tokens and leaves the identity saved at sign-in alone.
    EXPECT_EQ(stored.user_id, user.id);
    EXPECT_EQ(stored.full_name, "Lan");
    // Sealed at rest.
    std::ifstream in(dir.data_dir() / "cloud_session.json");
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str().find(stored.access_token), std::string::npos);
    EXPECT_EQ(file.str().find(stored.refresh_token), std::string::npos);
}

TEST_F(RestTransportOnline, ASecond401IsReturnedUnchanged) {
    // Two failures are armed, one for the first GET and one for its repeat. The access token
    // itself is still valid, so the 401 comes from the hook alone.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", 401},
                                  {"body", {{"message", "JWT expired"}}}, {"times", 2}}));
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_NE(reply->body.find("JWT expired"), std::string::npos);
    // GET, refresh, GET: after the repeat fails the transport stops. Refreshing on each 401 would
    // loop as long as the server kept refusing.
    EXPECT_EQ(log().size(), 3u);
    EXPECT_EQ(refresh_requests(), 1u);
}

// For 400 and 403 the message decides: wording about expiry is matched without regard to case and
// leads to a refresh, other messages do not. A 404 stays as it is even with "JWT expired" in its
// body.
TEST_F(RestTransportOnline, Only400And403NamingExpiryRefresh) {
    struct Case {
        int status;
        const char* message;
        bool refreshes;
    };
    const Case cases[] = {
        {400, "JWT EXPIRED", true},
        {403, "exp claim timestamp check failed", true},
        {400, "PGRST301 something", true},
        {400, "bad request", false},
        {403, "permission denied for table quotes", false},
        {404, "JWT expired", false},
    };
    for (const auto& c : cases) {
        // Empties the log so that the count below covers this case alone.
        ASSERT_TRUE(project.hook("DELETE", "requests"));
        // No "times" is given, and the failure hits one request: after a refresh the repeat
        // reaches the real answer, hence the 200 expected below.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", c.status},
                                      {"body", {{"message", c.message}}}}));
        // Loaded anew in each round, because an earlier case that refreshed has replaced the
        // stored tokens.
        CloudSession session = load_cloud_session();
        auto reply = cloud_rest_request(session, "GET", kProfiles);
        ASSERT_TRUE(reply) << c.message;
        EXPECT_EQ(refresh_requests(), c.refreshes ? 1u : 0u) << c.message;
        EXPECT_EQ(reply->status, c.refreshes ? 200 : c.status) << c.message;
    }
}

// With nothing to refresh with, the 401 comes back as an ordinary reply, not as an error, and the
// single log entry shows that neither a token request nor a repeat was sent.
TEST_F(RestTransportOnline, ABlankRefreshTokenMeansNoRefresh) {
    ASSERT_TRUE(update_cloud_session([](CloudSession& s) { s.refresh_token = " "; }));
    expire_token();
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_EQ(log().size(), 1u);
}

// The refresh token works once, so a thread that gets a 401 while another is refreshing must take
// up the renewed tokens instead of sending the old one again.
TEST_F(RestTransportOnline, ThreadsHitBy401TogetherRefreshOnce) {
    expire_token();
    constexpr int kThreads = 6;
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Each thread needs its own copy, since a refresh writes into the session it is given.
            CloudSession session = load_cloud_session();
            auto reply = cloud_rest_request(session, "GET", kProfiles);
            if (reply && reply->status == 200) ++ok;
        });
    }
    for (auto& t : threads) t.join();
    // Counting 200s shows that the threads which did not refresh also got their data, not merely
    // that they kept quiet.
    EXPECT_EQ(ok.load(), kThreads);
    EXPECT_EQ(refresh_requests(), 1u);
}

// fork gives the second copy its own memory, so a lock held inside one process cannot coordinate
// the two. They share the data directory, and the later one has to find the renewed tokens there.
TEST_F(RestTransportOnline, TwoRunningCopiesRefreshOnceAndNeverSpendASpentToken) {
    expire_token();
    // The second copy starts while the first one's refresh is held.
    hold("/auth/v1/token", 600);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child reports through its exit code, as a failed expectation would be lost with its
    // memory. Leaving by _exit keeps it out of the rest of the test, the fixture's teardown and
    // the exit handlers.
    if (child == 0) {
        CloudSession session = load_cloud_session();
        auto reply = cloud_rest_request(session, "GET", kProfiles);
        ::_exit(reply && reply->status == 200 ? 0 : 1);
    }
    // Lets the child reach its held refresh: at 150 ms about 450 ms of the 600 ms remain, so this
    // copy still loads the old tokens and meets the 401 itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    int status = 0;
    // Waits for the child before the reply is asserted, so that a failing reply does not leave it
    // running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(refresh_requests(), 1u);
    for (const auto& e : log())
        if (e["path"].get<std::string>().ends_with("/auth/v1/token")) {
            // A refresh token sent a second time would be refused here.
            EXPECT_EQ(e["status"], 200);
        }
}

// The change is made while the worker's token request is held. When the answer arrives, the new
// tokens must be dropped and the call must fail with the text that fits the new state.
TEST_F(RestTransportOnline, ASignOutOrOfflineSwitchDuringARefreshSurvivesIt) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* error;
        std::function<void(const CloudSession&)> check;
    };
    const Case cases[] = {
        {"sign-out",
         [] {
             CloudSession s = load_cloud_session();
             ASSERT_TRUE(clear_cloud_sign_in_and_save(s));
         },
         "Bạn chưa đăng nhập tài khoản Supabase Cloud.",
         [](const CloudSession& s) { EXPECT_FALSE(has_cloud_sign_in(s)); }},
        {"offline",
         [] { ASSERT_TRUE(update_cloud_session([](CloudSession& s) { s.storage_mode = StorageMode::Offline; })); },
         "Ứng dụng đang ở Chế độ Offline (Cục bộ), không làm mới phiên đăng nhập Cloud.",
         [](const CloudSession& s) { EXPECT_FALSE(is_cloud_online_mode(s)); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A user of its own for each case: the previous case spent its tokens.
        test::SeedUser u;
        u.email = "nv" + std::to_string(++n) + "@zarem.test";
        auto fresh = project.seed({u});
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(project.sign_in(fresh->users[0], UserRole::Sales, "Lan"));
        // The id is passed because the user signed in now is not the fixture's own.
        expire_token(fresh->users[0].id);
        hold("/auth/v1/token", 700);
        // Gives the result a value before the worker assigns it. Its text matches neither expected
        // error, so an unassigned result would fail. It is read after the join, not before.
        Result<CloudHttpResponse> reply = fail("chưa chạy");
        std::thread worker([&] {
            CloudSession session = load_cloud_session();
            reply = cloud_rest_request(session, "GET", kProfiles);
        });
        // Puts the change at about 250 ms, inside the 700 ms for which the refresh is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        c.change();
        worker.join();
        ASSERT_FALSE(reply) << c.name;
        EXPECT_EQ(reply.error().message, c.error) << c.name;
        // Loads from the store again: the point is what was saved, not what the worker's copy
        // holds.
        c.check(load_cloud_session());
    }
}

// The store changes under a running refresh, this time to other tokens. The late answer belongs to
// the older pair, so saving it would throw away the newer one. The worker's reply is ignored
// because "newer-access" is not a token the project issued.
TEST_F(RestTransportOnline, TokensSavedByAnotherWriterDuringARefreshAreNeverOverwritten) {
    expire_token();
    hold("/auth/v1/token", 700);
    std::thread worker([&] {
        CloudSession session = load_cloud_session();
        (void)cloud_rest_request(session, "GET", kProfiles);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(update_cloud_session([](CloudSession& s) {
        s.access_token = "newer-access";
        s.refresh_token = "newer-refresh";
    }));
    worker.join();
    const CloudSession stored = load_cloud_session();
    EXPECT_EQ(stored.access_token, "newer-access");
    EXPECT_EQ(stored.refresh_token, "newer-refresh");
}

TEST_F(RestTransportOnline, AUserNameInTheLoopbackUrlIsRefusedAndNothingIsSent) {
    // libcurl would read "127.0.0.1" as a user name and connect to the host
    // after "@", with the bearer token in clear.
    const std::string url = project.url();
    const std::string evil = "http://127.0.0.1:1@" + url.substr(std::string("http://").size());
    ASSERT_TRUE(update_cloud_session([&](CloudSession& s) { s.project_url = evil; }));
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("Project URL phải bắt đầu bằng https://"));
    // The lower call takes no session and has to refuse the address on its own.
    auto raw = run_curl_request("GET", evil + kProfiles, {}, std::nullopt);
    EXPECT_FALSE(raw);
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(RestTransportOnline, AHeaderWithALineFeedIsRefusedAndNothingIsSent) {
    CloudSession session = load_cloud_session();
    // The line feed would end the header and turn the rest into a second one.
    auto reply = cloud_rest_request(session, "GET", kProfiles, {{"Prefer", "a\nX-Injected: 1"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "Cấu hình kết nối Cloud chứa ký tự điều khiển không hợp lệ.");
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(RestTransportOnline, ConnectionFailuresBecomeTheConnectText) {
    const std::string prefix =
        "Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project URL): ";
    std::string host = project.url().substr(std::string("http://").size());
    host = host.substr(0, host.find('/'));
    auto closed = run_curl_request("GET", "http://127.0.0.1:1/x", {}, std::nullopt);
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().message.starts_with(prefix)) << closed.error().message;
    EXPECT_EQ(closed.error().message,
              prefix + "máy chủ 127.0.0.1:1 không nhận kết nối (máy chủ chưa chạy, sai cổng hoặc bị tường lửa chặn).");

    ASSERT_TRUE(project.hook("POST", "drop", json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"kind", "close"}}));
    CloudSession session = load_cloud_session();
    auto dropped = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(dropped.error().message.starts_with(prefix)) << dropped.error().message;
    EXPECT_EQ(dropped.error().message,
              prefix + "kết nối tới máy chủ " + host + " bị ngắt giữa chừng, máy chủ không trả lời đầy đủ.");

    TransportSettings quick;
    // The time-out of 300 ms falls well before the held answer at 2000 ms. Finishing within 1500
    // ms shows that the time-out ended the call.
    quick.total_timeout = std::chrono::milliseconds(300);
    set_transport_settings(quick);
    hold("/rest/v1/", 2000);
    const auto started = std::chrono::steady_clock::now();
    auto stalled = cloud_rest_request(session, "GET", kProfiles);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().message.starts_with(prefix)) << stalled.error().message;
    // A limit of 300 ms is shown as 1 second, not as 0.
    EXPECT_EQ(stalled.error().message, prefix + "máy chủ " + host + " không phản hồi trong 1 giây.");
    // Neither the text nor the cause carries a token, nor the library's words.
    for (const auto& e : {closed.error(), dropped.error(), stalled.error()}) {
        EXPECT_EQ(e.full_text().find(session.access_token), std::string::npos);
        EXPECT_TRUE(e.cause.empty()) << e.cause;
    }
}

TEST_F(RestTransportOnline, AReplyOverTheCapIsRefused) {
    TransportSettings small;
    // The reply lists the user's id and is longer than 8 bytes, so the transfer fails even though
    // the server answers properly.
    small.max_reply_bytes = 8;
    set_transport_settings(small);
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "Không thể đọc dữ liệu phản hồi từ máy chủ Cloud");
}

TEST_F(RestTransportOnline, QuittingEndsARunningTransfer) {
    // The answer would take 5 seconds and the abort comes at about 200 ms, so returning within 2
    // seconds can only come from the abort.
    hold("/rest/v1/", 5000);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort_cloud_transfers();
    });
    CloudSession session = load_cloud_session();
    const auto started = std::chrono::steady_clock::now();
    auto reply = cloud_rest_request(session, "GET", kProfiles);
    stopper.join();
    EXPECT_FALSE(reply);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
}

// The double is reached over HTTPS by two addresses. Trusting its CA is enough for the first and
// not for the second, whose name the certificate does not cover; without the CA both must fail.
TEST_F(RestTransportOnline, TlsNeedsTheTrustedCaAndTheRightName) {
    ASSERT_FALSE(project.https_url().empty());
    const HttpHeaders key{{"apikey", project.publishable_key()}};
    {
        ScopedEnv file("SSL_CERT_FILE", cloud.ca_file().c_str());
        // Folders that do not exist add no certificates, which leaves the CA file set above. The
        // scope ends before the second half, so the variables are put back first.
        ScopedEnv folder("SSL_CERT_DIR", "/nonexistent-a:/nonexistent-b");
        auto trusted = run_curl_request("GET", project.https_url() + kProfiles, key, std::nullopt);
        ASSERT_TRUE(trusted) << trusted.error().full_text();
        EXPECT_EQ(trusted->status, 401);  // reached: anonymous callers read nothing
        auto other = run_curl_request("GET", project.https_other_url() + kProfiles, key, std::nullopt);
        ASSERT_FALSE(other);
        std::string other_host = project.https_other_url().substr(std::string("https://").size());
        other_host = other_host.substr(0, other_host.find('/'));
        EXPECT_EQ(other.error().message,
                  "Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project URL): chứng chỉ "
                  "bảo mật của máy chủ " + other_host +
                      " không cấp cho tên máy chủ này; kết nối đã bị hủy để bảo vệ dữ liệu.");
    }
    {
        // A null value unsets the variables, so the double's CA is no longer offered and the first
        // address fails on trust, not on its name.
        ScopedEnv file("SSL_CERT_FILE", nullptr);
        ScopedEnv folder("SSL_CERT_DIR", nullptr);
        auto untrusted = run_curl_request("GET", project.https_url() + kProfiles, key, std::nullopt);
        ASSERT_FALSE(untrusted);
        EXPECT_NE(untrusted.error().message.find("không được tin cậy"), std::string::npos)
            << untrusted.error().message;
        EXPECT_FALSE(run_curl_request("GET", project.https_other_url() + kProfiles, key, std::nullopt));
    }
}

}  // namespace
}  // namespace zarem::cloud
