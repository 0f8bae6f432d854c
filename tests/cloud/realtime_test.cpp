// The Realtime client's rules without a network: the frames it sends, how
// received frames are classified, the back-off table and jitter, the socket
// URL, and the channel loop driven by a scripted socket on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/auto_sync.h"
#include "cloud/realtime/realtime_channel.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/realtime/realtime_socket.h"
#include "cloud/session.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using namespace std::chrono_literals;
using Kind = RealtimeEvent::Kind;

// The frames are compared as whole strings, so a changed key order or an added blank fails the
// test even though the JSON would mean the same. The token holds a quote, which must come out
// escaped as \" or the frame would stop being valid JSON.
TEST(RealtimeFrames, JoinTokenUpdateAndHeartbeatAreCompactWithTheirKeysInOrder) {
    EXPECT_EQ(build_realtime_join_frame("tok\"1"),
              R"({"topic":"realtime:zarem:sync","event":"phx_join","payload":{"config":{"private":true,)"
              R"("broadcast":{"ack":false,"self":false},"presence":{"key":""},"postgres_changes":[]},)"
              R"("access_token":"tok\"1"},"ref":"1","join_ref":"1"})");
    EXPECT_EQ(build_realtime_token_frame("t2", 7),
              R"({"topic":"realtime:zarem:sync","event":"access_token","payload":{"access_token":"t2"},"ref":"7"})");
    // The heartbeat goes to the topic "phoenix" rather than the channel's own topic, and its
    // number is sent as text, like the other refs.
    EXPECT_EQ(build_realtime_heartbeat_frame(12), R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"12"})");
}

// Feeds raw frame texts to the classifier. A bad frame is an ordinary input here: broken JSON, an
// array or a topic that is not text must come back as Ignore, not as an error.
TEST(RealtimeFrames, ClassificationOfReceivedText) {
    struct Case {
        const char* name;
        std::string text;
        Kind kind;
        // For a refusal this is the text of response.reason, or the whole response written out as
        // JSON when that holds no text reason, or "unknown" when there is no response. That is why
        // the plain text response "token gone" is expected with its quotes.
        std::string reason;
        // True when the refusal speaks of a token, JWT, "unauthorized" or 401, whatever the letter
        // case. The channel loop turns this into RefreshToken instead of Backoff, so a missed word
        // would mean retrying with the same token.
        bool auth_error;
    };
    // The topic member without braces. Each case that uses it adds the opening brace and the rest,
    // so only the part under test varies.
    const std::string t = R"("topic":"realtime:zarem:sync")";
    // A phx_reply answers the join only if its ref is the text "1", the ref of the join frame. Ref
    // "3", a missing ref and the number 1 all give Ignore, so a late error reply to a token update
    // cannot end the channel. In the two 100 KB cases 240 characters stay before the ellipsis: 240
    // times r, or the two characters [" followed by 238 times q.
    const std::vector<Case> cases = {
        {"join ok", "{" + t + R"(,"event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})", Kind::JoinOk,
         "", false},
        {"join OK in capitals", "{" + t + R"(,"event":"phx_reply","payload":{"status":"OK"},"ref":"1"})", Kind::JoinOk,
         "", false},
        {"token reason", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":"Invalid JWT: token has expired"}},"ref":"1"})",
         Kind::JoinRejected, "Invalid JWT: token has expired", true},
        {"UNAUTHORIZED", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":"UNAUTHORIZED"}},"ref":"1"})",
         Kind::JoinRejected, "UNAUTHORIZED", true},
        {"jWt", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":"bad jWt"}},"ref":"1"})",
         Kind::JoinRejected, "bad jWt", true},
        {"401", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":"code 401"}},"ref":"1"})",
         Kind::JoinRejected, "code 401", true},
        {"other reason", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":"Too many"}},"ref":"1"})",
         Kind::JoinRejected, "Too many", false},
        {"no response", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error"},"ref":"1"})", Kind::JoinRejected,
         "unknown", false},
        {"no payload", "{" + t + R"(,"event":"phx_reply","ref":"1"})", Kind::JoinRejected, "unknown", false},
        {"reason not text", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"code":7}},"ref":"1"})",
         Kind::JoinRejected, R"({"code":7})", false},
        {"response a text", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":"token gone"},"ref":"1"})",
         Kind::JoinRejected, R"("token gone")", true},
        {"reply to a token update", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error"},"ref":"3"})", Kind::Ignore,
         "", false},
        {"reply without ref", "{" + t + R"(,"event":"phx_reply","payload":{"status":"ok"}})", Kind::Ignore, "", false},
        {"ref as a number", "{" + t + R"(,"event":"phx_reply","payload":{"status":"ok"},"ref":1})", Kind::Ignore, "", false},
        {"broadcast", "{" + t + R"(,"event":"broadcast","payload":{"event":"db_pulse"},"ref":null})", Kind::Pulse, "", false},
        {"db_pulse", "{" + t + R"(,"event":"db_pulse"})", Kind::Pulse, "", false},
        {"phx_error", "{" + t + R"(,"event":"phx_error","ref":"1"})", Kind::ChannelClosed, "", false},
        {"phx_close", "{" + t + R"(,"event":"phx_close"})", Kind::ChannelClosed, "", false},
        {"presence", "{" + t + R"(,"event":"presence_state","payload":{}})", Kind::Ignore, "", false},
        {"heartbeat reply", R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok"},"ref":"1"})", Kind::Ignore,
         "", false},
        {"other topic pulse", R"({"topic":"realtime:other","event":"broadcast"})", Kind::Ignore, "", false},
        {"topic not text", R"({"topic":5,"event":"broadcast"})", Kind::Ignore, "", false},
        {"not JSON", "{oops", Kind::Ignore, "", false},
        {"an array", "[1,2]", Kind::Ignore, "", false},
        // A reason as large as the frame is cut; the token is still seen past the cut.
        {"a 100 KB reason", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":{"reason":")" +
                                std::string(100'000, 'r') + R"( token"}},"ref":"1"})",
         Kind::JoinRejected, std::string(240, 'r') + "…", true},
        {"a 100 KB response", "{" + t + R"(,"event":"phx_reply","payload":{"status":"error","response":[")" +
                                  std::string(100'000, 'q') + R"("]},"ref":"1"})",
         Kind::JoinRejected, "[\"" + std::string(238, 'q') + "…", false},
    };
    for (const auto& c : cases) {
        const RealtimeEvent e = classify_realtime_frame(c.text);
        EXPECT_EQ(e.kind, c.kind) << c.name;
        // The reason and the flag are compared for refusals only; in the other rows those two
        // columns are not checked.
        if (c.kind == Kind::JoinRejected) {
            EXPECT_EQ(e.reason, c.reason) << c.name;
            EXPECT_EQ(e.auth_error, c.auth_error) << c.name;
        }
    }
}

TEST(RealtimeBackoff, TableThenItsLastEntryPlusTheJitterOfTheSameAttempt) {
    const RealtimeSettings s;
    // Attempts 0 to 4 read the five table entries. Attempts 5 and 6 lie past the end and must
    // repeat the last one, 30000 ms.
    const std::vector<std::int64_t> expected = {1000, 2000, 5000, 15000, 30000, 30000, 30000};
    for (std::uint64_t a = 0; a < expected.size(); ++a)
        EXPECT_EQ(realtime_backoff_base(s, a).count(), expected[a]) << a;
    // The largest attempt number must be clamped like the others; used directly as an index, or
    // after adding one, it would read out of range or wrap to 0.
    EXPECT_EQ(realtime_backoff_base(s, ~std::uint64_t{0}).count(), 30000);

    struct Case {
        std::uint32_t pid;
        std::uint64_t attempt;
        std::int64_t jitter;
    };
    // The jitter is (pid * 31 + attempt * 137) % 500 milliseconds. For pid 12345 at attempt 0 that
    // is 382695 % 500 = 195, and at attempt 3 it is 383106 % 500 = 106. Pid 4294967295 needs the
    // product in 64 bits, since 32 bits would overflow. In the last row the attempt times 137
    // wraps to minus 137, so 217 - 137 leaves 80.
    const std::vector<Case> cases = {
        {0, 0, 0},
        {1, 0, 31},
        {12345, 0, (12345ull * 31) % 500},
        {12345, 3, (12345ull * 31 + 3 * 137) % 500},
        {4294967295u, 9, (4294967295ull * 31 + 9 * 137) % 500},
        // Wrap-around of the unsigned 64-bit arithmetic.
        {7, ~std::uint64_t{0}, static_cast<std::int64_t>((7ull * 31 + ~std::uint64_t{0} * 137ull) % 500)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realtime_backoff_jitter(c.pid, c.attempt).count(), c.jitter) << c.pid << "/" << c.attempt;
    // With a third argument of 0 the answer must be 0; taking a remainder by zero would be
    // undefined behaviour.
    EXPECT_EQ(realtime_backoff_jitter(5, 5, 0).count(), 0);
}

// The scheme is matched in either letter case and mapped from https to wss and from http to ws.
// Outer blanks and the trailing slash go, while the host's letters and a path such as /p/2 stay.
// The key is percent-encoded byte by byte except for letters, digits and ~._-, so the two UTF-8
// bytes of é become %C3%A9 and a plus sign cannot be read as a blank.
TEST(RealtimeUrl, SocketUrlFromTheProjectUrlAndKey) {
    struct Case {
        std::string project;
        std::string key;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"https://abc.supabase.co", "sb_pk", "wss://abc.supabase.co/realtime/v1/websocket?apikey=sb_pk&vsn=1.0.0"},
        {"  HTTPS://Abc.Supabase.co/ ", " sb_pk ",
         "wss://Abc.Supabase.co/realtime/v1/websocket?apikey=sb_pk&vsn=1.0.0"},
        {"http://127.0.0.1:54321", "k", "ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
        {"https://x.co/p/2", "a+b/c=d é~._-",
         "wss://x.co/p/2/realtime/v1/websocket?apikey=a%2Bb%2Fc%3Dd%20%C3%A9~._-&vsn=1.0.0"},
    };
    for (const auto& c : cases) {
        auto url = build_realtime_websocket_url(c.project, c.key);
        // The assertion comes before the dereference because a failed result holds no URL. Its
        // message is streamed only on failure, which is the only time error() may be read.
        ASSERT_TRUE(url) << c.project << ": " << url.error().message;
        EXPECT_EQ(*url, c.url);
    }
    // Plain http only where the URL rule admits it.
    EXPECT_FALSE(build_realtime_websocket_url("http://abc.supabase.co", "k"));
    EXPECT_FALSE(build_realtime_websocket_url("ftp://x", "k"));
    // An address that is not text never reaches the socket address or its errors.
    auto bytes = build_realtime_websocket_url("https://a\xFF.co", "k");
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "Địa chỉ Project URL chứa byte không hợp lệ (không phải văn bản UTF-8).");
}

TEST(RealtimeUrl, ParseSchemeHostPortAndTarget) {
    struct Case {
        std::string url;
        // When false, only the error column is compared, and the other columns of the row are
        // fillers.
        bool ok;
        bool secure;
        // An IPv6 address is expected here without its brackets, the form used for connecting; the
        // host header puts them back.
        std::string host;
        // The value has to fit 16 bits, so 99999 is refused instead of being cut down to another
        // port. An empty port after the colon is refused as well.
        std::uint16_t port;
        // The port shows up only in the rows where it differs from the scheme's default: 9000 and
        // 8080 are written out, 443 and 80 are not.
        std::string host_header;
        std::string target;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"wss://a.co/realtime/v1/websocket?apikey=k&vsn=1.0.0", true, true, "a.co", 443, "a.co",
         "/realtime/v1/websocket?apikey=k&vsn=1.0.0", ""},
        {"ws://127.0.0.1/x", true, false, "127.0.0.1", 80, "127.0.0.1", "/x", ""},
        {"WS://127.0.0.1:9000/x?y", true, false, "127.0.0.1", 9000, "127.0.0.1:9000", "/x?y", ""},
        {"ws://[::1]:8080/r", true, false, "::1", 8080, "[::1]:8080", "/r", ""},
        {"wss://[::1]/r", true, true, "::1", 443, "[::1]", "/r", ""},
        {"wss://a.co", true, true, "a.co", 443, "a.co", "/", ""},
        {"wss://a.co?apikey=k", true, true, "a.co", 443, "a.co", "/?apikey=k", ""},
        {"http://a.co/x", false, false, "", 0, "", "", "Giao thức WebSocket không được hỗ trợ: http"},
        {"ws:///x", false, false, "", 0, "", "", "Thiếu tên máy chủ trong địa chỉ Realtime WebSocket"},
        {"ws://:80/x", false, false, "", 0, "", "", "Thiếu tên máy chủ trong địa chỉ Realtime WebSocket"},
        {"ws://a.co:99999/x?apikey=secret", false, false, "", 0, "", "",
         "Địa chỉ WebSocket Realtime không hợp lệ: ws://a.co:99999/x"},
        {"ws://a.co:/x", false, false, "", 0, "", "", "Địa chỉ WebSocket Realtime không hợp lệ: ws://a.co:/x"},
        {"ws://[::1/x", false, false, "", 0, "", "", "Địa chỉ WebSocket Realtime không hợp lệ: ws://[::1/x"},
        {"a.co/x", false, false, "", 0, "", "", "Địa chỉ WebSocket Realtime không hợp lệ: a.co/x"},
    };
    for (const auto& c : cases) {
        auto parts = parse_realtime_url(c.url);
        // A fatal assertion, because the lines below read either the error or the parts, and each
        // exists only for its own outcome.
        ASSERT_EQ(parts.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_EQ(parts.error().message, c.error) << c.url;
            // The query carries the key: never in a message.
            EXPECT_EQ(parts.error().message.find("secret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(parts->secure, c.secure) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(realtime_host_header(*parts), c.host_header) << c.url;
        EXPECT_EQ(parts->target, c.target) << c.url;
    }
}

TEST(RealtimeTls, CertificateFoldersAndServerNames) {
    // Both the semicolon and the colon separate folders, and empty pieces are dropped, so the
    // trailing ";;:" adds nothing. An empty piece that was kept would become a folder with an
    // empty path.
    EXPECT_EQ(split_realtime_cert_dirs("/a;/b:/c;;:"), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_TRUE(split_realtime_cert_dirs("").empty());
    // IP addresses are accepted next to host names, including an IPv6 address without brackets,
    // which is how the URL parser hands over its host.
    for (const char* ok : {"localhost", "abc.supabase.co", "127.0.0.1", "::1", "a-b.c"})
        EXPECT_TRUE(is_valid_realtime_tls_host(ok)) << ok;
    // Refused are the empty name, empty labels (a double or leading dot), a blank, a slash and
    // letters outside ASCII.
    for (const char* bad : {"", "a..b", ".a", "a b", "a/b", "xn--é.com"})
        EXPECT_FALSE(is_valid_realtime_tls_host(bad)) << bad;
}

// ---------------------------------------------------------------------------
// The channel loop on a scripted socket and a fake clock

class ScriptedSocket : public RealtimeSocket {
public:
    using Time = std::chrono::steady_clock::time_point;
    // One scripted event: either a frame to hand to the loop or an action to run between two
    // reads. An action step looks like a read that timed out, so the loop goes on with its
    // periodic checks.
    struct Step {
        std::chrono::milliseconds at;  // since the start
        std::optional<RealtimeFrame> frame;
        std::function<void()> action;
    };
    struct Sent {
        std::chrono::milliseconds at;
        std::string text;
    };

    // The fake clock moves only inside read_frame. It starts an hour after the epoch, so an
    // interval subtracted from it does not fall below zero. It must be declared before start,
    // which copies it, because members are initialised in declaration order.
    Time now = Time{} + std::chrono::hours(1);
    Time start = now;
    std::deque<Step> steps;
    std::vector<Sent> sent;
    // Counts the closes asked for by the loop itself. Tests expect 1 when the loop decides to
    // leave and 0 when the socket had already closed or failed.
    int closes = 0;
    int reads = 0;
    // Takes effect once something has been sent, so the join goes through and the next send fails,
    // whether it is a heartbeat or a token update.
    bool fail_sends_after_join = false;
    bool fail_join = false;

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    }
    // Steps are kept in time order; steps of the same time in the order given.
    void at(std::chrono::milliseconds t, RealtimeFrame frame) { insert({t, std::move(frame), {}}); }
    void at(std::chrono::milliseconds t, std::function<void()> action) { insert({t, std::nullopt, std::move(action)}); }
    void insert(Step step) {
        // upper_bound puts a new step behind those of the same time. The push test relies on this:
        // at 300ms it first sets the busy flag and then delivers a pulse, and lower_bound would
        // swap the two.
        auto it = std::upper_bound(steps.begin(), steps.end(), step.at,
                                   [](std::chrono::milliseconds t, const Step& s) { return t < s.at; });
        steps.insert(it, std::move(step));
    }

    // Records the text with the fake time at which it was sent. Sending takes no fake time, and a
    // refused send leaves no record.
    Status send_text(const std::string& text) override {
        if (fail_join || (fail_sends_after_join && !sent.empty())) return fail("broken pipe");
        sent.push_back({elapsed(), text});
        return {};
    }
    // Stands in for waiting. A due step is delivered at a cost of 1 ms; otherwise the clock jumps
    // by the whole wait. A step can therefore arrive up to one wait late: with a 500 ms wait, a
    // step set for 100ms is seen at 500ms. This is why the tests use lower bounds and some slack
    // instead of exact times.
    RealtimeFrame read_frame(std::chrono::milliseconds wait) override {
        if (++reads > 100000) return {RealtimeFrame::Kind::Failed, {}};  // a runaway loop ends the test
        if (!steps.empty() && elapsed() >= steps.front().at) {
            // The step is taken out of the queue before its action runs, so an action may add
            // steps without invalidating the one being executed.
            Step s = std::move(steps.front());
            steps.pop_front();
            if (s.action) s.action();
            now += 1ms;
            if (s.frame) return *s.frame;
            return {RealtimeFrame::Kind::TimedOut, {}};
        }
        now += wait;
        return {RealtimeFrame::Kind::TimedOut, {}};
    }
    void close() override { ++closes; }
};

RealtimeFrame text(std::string t) { return {RealtimeFrame::Kind::Text, std::move(t)}; }
// The ref "1" matches the join frame's ref; with another ref the reply would be ignored and the
// channel would never count as joined.
const std::string kJoinOk = R"({"topic":"realtime:zarem:sync","event":"phx_reply","payload":{"status":"ok"},"ref":"1"})";
const std::string kPulse = R"({"topic":"realtime:zarem:sync","event":"broadcast","payload":{},"ref":null})";

// Runs the real channel loop against the scripted socket with a saved session and a registered
// database. The starting state is one the loop accepts: signed in, Online, bound, and with the
// Online file attached. Each test then changes one part of it.
class RealtimeChannel : public ::testing::Test {
public:
    // Also called by hand inside tests that run several cases, so it has to work on top of an
    // earlier call. It resets the shared realtime state first and writes the session anew, but
    // leaves the socket, the recorded requests and the two join flags alone; a test that needs
    // those fresh resets them itself.
    void SetUp() override {
        reset_realtime_for_tests();
        session.project_url = "http://127.0.0.1:9";
        session.publishable_key = "k";
        session.access_token = "tok-1";
        session.refresh_token = "r";
        session.user_id = "u1";
        session.cloud_bound = true;
        session.storage_mode = StorageMode::Online;
        ASSERT_TRUE(save_cloud_session(session));
        database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        set_realtime_listener(database);
        // The loop must read the same clock that read_frame advances; with the real clock,
        // heartbeats and silence would never fall due. The lambda reads the member socket on each
        // call, so it still works after a new ScriptedSocket is assigned.
        settings.now = [this] { return socket.now; };
        // Records the request instead of syncing, and checks that the loop passes on the very
        // database it was registered with.
        settings.request_sync = [this](const db::SharedDatabase& db, std::chrono::milliseconds delay) {
            EXPECT_EQ(db.connection, database.connection);
            requests.push_back({socket.elapsed(), delay});
        };
    }
    // The busy flag is shared by the process, so it is cleared here in case a test stopped between
    // setting and clearing it.
    void TearDown() override {
        cloud_sync_in_progress = false;
        reset_realtime_for_tests();
    }
    // Takes the identity as it is at the start, including the current generation. Scripted changes
    // go to the stored session or the registration, not to this fixture's copy, so the loop sees a
    // difference. The two flags are updated by the loop, also while it runs.
    Result<RealtimeConnectionEnd> run() {
        const RealtimeChannelIdentity identity{session.project_url, session.user_id, database,
                                               current_realtime_listener().generation};
        return run_realtime_channel(socket, session.access_token, identity, joined, was_connected, settings);
    }
    void change_session(const std::function<void(CloudSession&)>& change) {
        ASSERT_TRUE(update_cloud_session(change));
    }
    // Ends a run that would otherwise go on: the registration is cleared.
    void end_at(std::chrono::milliseconds t) {
        // The loop notices this at its next check, so a run ends somewhat after t, with Reconnect.
        socket.at(t, [] { set_realtime_listener(std::nullopt); });
    }
    std::vector<std::string> sent_texts() const {
        std::vector<std::string> out;
        for (const auto& s : socket.sent) out.push_back(s.text);
        return out;
    }

    // Declared first, so the folder is destroyed last, after the database handle that has its file
    // inside.
    test::TempDataDir dir;
    CloudSession session;
    db::SharedDatabase database;
    RealtimeSettings settings;
    ScriptedSocket socket;
    struct Request {
        std::chrono::milliseconds at;
        std::chrono::milliseconds delay;
    };
    std::vector<Request> requests;
    bool joined = false;
    bool was_connected = false;
};

TEST_F(RealtimeChannel, JoinIsSentFirstAndItsAcknowledgementCountsOnce) {
    socket.at(100ms, text(R"({"topic":"realtime:zarem:sync","event":"phx_reply","payload":{"status":"OK"},"ref":"1"})"));
    socket.at(200ms, text(kJoinOk));  // a repeated acknowledgement does nothing
    // The flags are checked in the middle of the run because ending it clears the registration,
    // and that also forces realtime_connected off.
    socket.at(300ms, [this] {
        EXPECT_TRUE(realtime_connected.load());
        EXPECT_TRUE(joined);
        EXPECT_TRUE(was_connected);
    });
    end_at(1000ms);
    auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, RealtimeConnectionEnd::Reconnect);
    ASSERT_FALSE(socket.sent.empty());
    EXPECT_EQ(socket.sent[0].text, build_realtime_join_frame("tok-1"));
    // The first acknowledged join since the client became active: no catch-up.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(socket.closes, 1);
}

TEST_F(RealtimeChannel, AReJoinAfterAnEarlierConnectionAsksForOneCatchUp) {
    // Pretends an earlier connection existed. The first acknowledgement then asks for a sync to
    // fetch what was missed in the gap, and the repeated one must not ask again.
    was_connected = true;
    socket.at(100ms, text(kJoinOk));
    socket.at(150ms, text(kJoinOk));
    end_at(500ms);
    ASSERT_TRUE(run());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].delay, 120ms);
}

TEST_F(RealtimeChannel, PulsesCountOnlyAfterTheJoinAndAlsoWhileThisMachinePushes) {
    socket.at(50ms, text(kPulse));  // before the acknowledgement: nothing
    socket.at(100ms, text(kJoinOk));
    socket.at(200ms, text(kPulse));
    // A colleague's change may land while this machine pushes: dropping its
    // signal as an echo left the row out until some other change.
    socket.at(300ms, [] { cloud_sync_in_progress = true; });
    socket.at(300ms, text(R"({"topic":"realtime:zarem:sync","event":"db_pulse"})"));
    socket.at(400ms, [] { cloud_sync_in_progress = false; });
    socket.at(400ms, text(R"({"topic":"realtime:zarem:sync","event":"db_pulse"})"));
    socket.at(450ms, text(R"({"topic":"realtime:other","event":"broadcast"})"));
    end_at(1000ms);
    ASSERT_TRUE(run());
    // The three requests come from the pulses at 200ms, 300ms and 400ms. The join adds none
    // because was_connected starts false, and the pulse for another topic is ignored.
    ASSERT_EQ(requests.size(), 3u);
    for (const Request& r : requests) EXPECT_EQ(r.delay, 120ms);
    EXPECT_GE(requests[0].at, 200ms);
    EXPECT_GE(requests[1].at, 300ms);
    EXPECT_GE(requests[2].at, 400ms);
}

// Join, heartbeats and token updates share one counter. The join takes 1, the heartbeat at about
// 25 s takes 2, the new token 3, and the heartbeats at about 50 s and 75 s take 4 and 5 before the
// end at 80 s.
TEST_F(RealtimeChannel, HeartbeatsEveryIntervalAndTokenUpdatesTakeNumbersInBetween) {
    socket.at(10ms, text(kJoinOk));
    // A heartbeat reply keeps the connection from falling silent.
    for (int s = 20; s <= 80; s += 20)
        socket.at(std::chrono::seconds(s), text(R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok"},"ref":"2"})"));
    socket.at(30s, [this] { change_session([](CloudSession& s) { s.access_token = "tok-2"; }); });
    // The reply to the token update changes nothing, even as an error.
    socket.at(33s, text(R"({"topic":"realtime:zarem:sync","event":"phx_reply","payload":{"status":"error"},"ref":"3"})"));
    end_at(80s);
    auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, RealtimeConnectionEnd::Reconnect);

    std::vector<std::string> expected = {build_realtime_join_frame("tok-1"), build_realtime_heartbeat_frame(2),
                                         build_realtime_token_frame("tok-2", 3), build_realtime_heartbeat_frame(4),
                                         build_realtime_heartbeat_frame(5)};
    EXPECT_EQ(sent_texts(), expected);
    ASSERT_EQ(socket.sent.size(), expected.size());
    EXPECT_GE(socket.sent[1].at, 25s);
    EXPECT_LT(socket.sent[1].at, 25'600ms);
    // The token update within one session check of the change.
    EXPECT_GE(socket.sent[2].at, 30s);
    EXPECT_LE(socket.sent[2].at, 32'600ms);
    // Measured from heartbeat to heartbeat: the token update in between must not bring the next
    // one forward.
    EXPECT_GE(socket.sent[3].at - socket.sent[1].at, 25s);
}

// The token changes long before the acknowledgement at 5 s, so session checks pass in between and
// must hold the update back. It gets number 2 because the run ends before the first heartbeat is
// due.
TEST_F(RealtimeChannel, NoTokenUpdateBeforeTheJoinIsAcknowledged) {
    socket.at(100ms, [this] { change_session([](CloudSession& s) { s.access_token = "tok-2"; }); });
    socket.at(5s, text(kJoinOk));
    end_at(9s);
    ASSERT_TRUE(run());
    // Once joined, the stored token differs from the join's: one update.
    EXPECT_EQ(sent_texts(),
              (std::vector<std::string>{build_realtime_join_frame("tok-1"), build_realtime_token_frame("tok-2", 2)}));
}

// Each case changes one thing 5 s into a joined connection. Registering the same database again
// counts as a change because it raises the generation, while a project address or user id that
// differs only in letter case or outer blanks does not.
TEST_F(RealtimeChannel, ChangesOfTheSessionOrRegistrationReconnectWithinOneCheck) {
    struct Case {
        const char* name;
        std::function<void(RealtimeChannel&)> change;
        bool reconnects;
    };
    const std::vector<Case> cases = {
        {"sign-out", [](RealtimeChannel& t) { t.change_session([](CloudSession& s) { s.access_token.clear(); s.user_id.clear(); }); }, true},
        {"another user", [](RealtimeChannel& t) { t.change_session([](CloudSession& s) { s.user_id = "u2"; }); }, true},
        {"another project", [](RealtimeChannel& t) { t.change_session([](CloudSession& s) { s.project_url = "http://127.0.0.1:10"; }); }, true},
        {"Offline", [](RealtimeChannel& t) { t.change_session([](CloudSession& s) { s.storage_mode = StorageMode::Offline; }); }, true},
        {"registration cleared", [](RealtimeChannel&) { set_realtime_listener(std::nullopt); }, true},
        {"registered again", [](RealtimeChannel& t) { set_realtime_listener(t.database); }, true},
        {"same project in other letters and blanks",
         [](RealtimeChannel& t) { t.change_session([](CloudSession& s) { s.project_url = " HTTP://127.0.0.1:9 "; s.user_id = "U1"; }); }, false},
    };
    for (const auto& c : cases) {
        SetUp();
        // A new socket also restarts the fake clock. Assigning into the member keeps the lambdas
        // in settings valid.
        socket = ScriptedSocket{};
        joined = false;
        was_connected = false;
        socket.at(100ms, text(kJoinOk));
        socket.at(5s, [&] { c.change(*this); });
        // Heartbeat replies keep the unchanged case alive until the end.
        socket.at(20s, text(R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok"},"ref":"2"})"));
        socket.at(40s, [] { set_realtime_listener(std::nullopt); });
        auto end = run();
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(*end, RealtimeConnectionEnd::Reconnect) << c.name;
        if (c.reconnects) {
            // The change at 5 s plus a little over 2.5 s, the longest time until the next session
            // check is seen. Only the unchanged case reaches the clearing at 40 s.
            EXPECT_LE(socket.elapsed(), 7'600ms) << c.name;
        } else {
            EXPECT_GE(socket.elapsed(), 40s) << c.name;
        }
        EXPECT_EQ(socket.closes, 1) << c.name;
        TearDown();
    }
}

// Here the test touches neither the stored session nor the registration. Only the file behind the
// database handle changes, and the loop has to notice that in its regular check too.
TEST_F(RealtimeChannel, TheOfflineFileAttachedReconnects) {
    socket.at(100ms, text(kJoinOk));
    socket.at(3s, [this] { ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Offline)); });
    auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, RealtimeConnectionEnd::Reconnect);
    EXPECT_LE(socket.elapsed(), 5'600ms);
}

// Maps the ways a connection can end to what the caller should do next. No run is ended from
// outside: each case must stop by itself.
TEST_F(RealtimeChannel, HowEachEndIsReported) {
    const std::string refused = R"({"topic":"realtime:zarem:sync","event":"phx_reply","payload":{"status":"error","response":{"reason":"%"}},"ref":"1"})";
    // Works on a copy of the template, so its placeholder is still there for the next case.
    auto refusal = [&](const std::string& reason) {
        std::string out = refused;
        out.replace(out.find('%'), 1, reason);
        return out;
    };
    struct Case {
        const char* name;
        std::optional<RealtimeFrame> frame;  // none: nothing at all arrives
        RealtimeConnectionEnd end;
        int closes;
    };
    // Token refusals ask for a new token first, and the rest back off. The loop closes the socket
    // itself except after a Closed or Failed read, where zero closes are expected.
    const std::vector<Case> cases = {
        {"token refusal", text(refusal("Invalid JWT: token has expired")), RealtimeConnectionEnd::RefreshToken, 1},
        {"unauthorized", text(refusal("unauthorized")), RealtimeConnectionEnd::RefreshToken, 1},
        {"other refusal", text(refusal("Too many channels")), RealtimeConnectionEnd::Backoff, 1},
        {"refusal without response",
         text(R"({"topic":"realtime:zarem:sync","event":"phx_reply","payload":{"status":"error"},"ref":"1"})"),
         RealtimeConnectionEnd::Backoff, 1},
        {"channel error", text(R"({"topic":"realtime:zarem:sync","event":"phx_error"})"), RealtimeConnectionEnd::Backoff, 1},
        {"channel closed", text(R"({"topic":"realtime:zarem:sync","event":"phx_close"})"), RealtimeConnectionEnd::Backoff, 1},
        {"server close frame", RealtimeFrame{RealtimeFrame::Kind::Closed, {}}, RealtimeConnectionEnd::Backoff, 0},
        {"read error", RealtimeFrame{RealtimeFrame::Kind::Failed, {}}, RealtimeConnectionEnd::Backoff, 0},
        {"silence", std::nullopt, RealtimeConnectionEnd::Backoff, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        socket = ScriptedSocket{};
        if (c.frame) socket.at(1s, *c.frame);
        auto end = run();
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(*end, c.end) << c.name;
        EXPECT_EQ(socket.closes, c.closes) << c.name;
        EXPECT_FALSE(joined) << c.name;
        // With nothing received, the loop gives up after 65 s. The upper bound leaves room for the
        // clock moving in whole read waits.
        if (!c.frame) {
            EXPECT_GE(socket.elapsed(), 65s) << c.name;
            EXPECT_LT(socket.elapsed(), 66s) << c.name;
        }
        TearDown();
    }
}

// No text arrives after the join here. If none of these other frames counted as a sign of life,
// the run would end at about 65 s with Backoff instead of lasting until 120 s.
TEST_F(RealtimeChannel, PingsPongsAndBinaryFramesKeepItFromFallingSilent) {
    socket.at(10ms, text(kJoinOk));
    socket.at(30s, RealtimeFrame{RealtimeFrame::Kind::Ping, {}});
    socket.at(60s, RealtimeFrame{RealtimeFrame::Kind::Pong, {}});
    socket.at(90s, RealtimeFrame{RealtimeFrame::Kind::Binary, "x"});
    end_at(120s);
    auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, RealtimeConnectionEnd::Reconnect);
    EXPECT_GE(socket.elapsed(), 120s);
}

// The two failures are reported differently. A join that cannot be sent is an error carrying the
// socket's own message as its cause, while a send that fails later is an ordinary end with
// Backoff.
TEST_F(RealtimeChannel, FailedSendsEndIt) {
    socket.fail_join = true;
    auto end = run();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message, "Không gửi được gói phx_join lên Supabase Realtime");
    EXPECT_EQ(end.error().cause, "broken pipe");

    SetUp();
    socket = ScriptedSocket{};
    socket.fail_sends_after_join = true;
    socket.at(10ms, text(kJoinOk));
    end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, RealtimeConnectionEnd::Backoff);  // the heartbeat's send failed
    EXPECT_EQ(socket.closes, 0);
    EXPECT_GE(socket.elapsed(), 25s);
}

// ---------------------------------------------------------------------------
// The slot

TEST(RealtimeSlot, GenerationWaitsAndTheConnectedFlag) {
    reset_realtime_for_tests();
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    const auto g0 = current_realtime_listener().generation;
    set_realtime_listener(database);
    auto l1 = current_realtime_listener();
    EXPECT_EQ(l1.generation, g0 + 1);
    ASSERT_TRUE(l1.database);
    EXPECT_EQ(l1.database->connection, database.connection);
    set_realtime_listener(database);  // the same handle still counts as a change
    EXPECT_EQ(current_realtime_listener().generation, g0 + 2);

    // A wait on an old generation returns at once; on the current one it
    // waits its time, or until a change.
    auto t = std::chrono::steady_clock::now();
    wait_realtime_listener_change(g0, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - t, 1s);
    t = std::chrono::steady_clock::now();
    wait_realtime_listener_change(g0 + 2, 100ms);
    EXPECT_GE(std::chrono::steady_clock::now() - t, 100ms);
    // Clears the registration while the main thread waits. Should the clearing come first, the
    // wait below is on an old generation and returns at once, so the order of the two threads does
    // not matter.
    std::thread clearer([] {
        std::this_thread::sleep_for(50ms);
        set_realtime_listener(std::nullopt);
    });
    t = std::chrono::steady_clock::now();
    wait_realtime_listener_change(g0 + 2, 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - t, 5s);
    // Joined before the scope ends, since destroying a thread that is still joinable terminates
    // the program.
    clearer.join();
    EXPECT_FALSE(current_realtime_listener().database);

    realtime_connected = true;
    set_realtime_listener(database);
    EXPECT_TRUE(realtime_connected.load());  // registering does not touch it
    set_realtime_listener(std::nullopt);
    EXPECT_FALSE(realtime_connected.load());  // clearing forces it off
    reset_realtime_for_tests();
}

TEST(RealtimeSlot, OneWorkerPerProcessAndAFailedStartIsUndone) {
    reset_realtime_for_tests();
    int starts = 0;
    // Replaces the way the worker's thread is created. Returning false stands for a thread that
    // could not be started.
    set_realtime_thread_starter_for_tests([&](std::function<void()>) {
        ++starts;
        return false;
    });
    EXPECT_FALSE(start_realtime_worker());
    EXPECT_FALSE(start_realtime_worker());  // the failed start left it free to try again
    EXPECT_EQ(starts, 2);

    // Kept outside the starter so that the test can join the thread after the shutdown.
    std::thread worker;
    set_realtime_thread_starter_for_tests([&](std::function<void()> body) {
        ++starts;
        worker = std::thread(std::move(body));
        return true;
    });
    test::TempDataDir dir;  // no session: the worker idles
    EXPECT_TRUE(start_realtime_worker());
    EXPECT_TRUE(start_realtime_worker());
    // Two failed starts and one that worked. The second successful call found the worker running
    // and returned true without using the starter.
    EXPECT_EQ(starts, 3);
    const auto t = std::chrono::steady_clock::now();
    // The idle worker must be woken from its wait to finish within the 2 s limit. It is joined
    // before the reset, so it no longer runs while the shared state is cleared.
    EXPECT_TRUE(shutdown_realtime_worker());
    EXPECT_LT(std::chrono::steady_clock::now() - t, 2s);
    worker.join();
    reset_realtime_for_tests();
}

}  // namespace
}  // namespace zarem::cloud
