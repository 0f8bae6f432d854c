// The Realtime client against the loopback double, timings shrunk: the join
// and heartbeats as the double logs them, change signals turned into sync
// requests, token updates, the ends of a connection with their waits, idling,
// quitting, and TLS through the double's HTTPS listeners.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/realtime/realtime_channel.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls every 5 ms and asks once more after the limit, so a result that arrives during the last
// sleep still counts. It only reports; the caller decides whether a false is a failure.
template <class Pred>
bool wait_for(Pred done, std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return done();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A loopback port with nothing listening on it.
int closed_port() {
    // The system picks a free port, which is read back before the socket is closed. It never
    // listens, so a connection to the port is refused at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The address holds the port in network byte order.
    return ntohs(a.sin_port);
}

// A loopback listener that takes connections into its backlog and never
// answers: an upgrade sent to it waits for its whole limit.
struct SilentListener {
    int fd = -1;
    int port = 0;
    // The system completes TCP connections for a listening socket even if nobody accepts them. The
    // client therefore connects at once and then waits for an answer to its upgrade.
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // The port stays occupied for as long as the object lives, so it must outlive the attempt made
    // against it.
    ~SilentListener() { ::close(fd); }
};

// Runs the real worker against a project of its own on the double. The two hooks in the settings
// record what the worker asks for, and the double's logs show what it sent; tests compare the two
// with the timings of `shrunk`.
class RealtimeOnline : public ::testing::Test {
protected:
    // The order counts: the users must exist before the sign-in, and the settings go in before a
    // test starts the worker. Tests rely on `users[0]` being the admin and `users[1]` the other
    // user.
    void SetUp() override {
        if (!cloud.available()) GTEST_SKIP() << cloud.reason();
        reset_realtime_for_tests();
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().message;
        project = *p;
        test::SeedUser a;
        a.email = "admin@zarem.test";
        a.role = UserRole::Admin;
        test::SeedUser b;
        b.email = "nv@zarem.test";
        auto seeded = project.seed({a, b});
        ASSERT_TRUE(seeded) << seeded.error().message;
        users = seeded->users;
        ASSERT_TRUE(project.sign_in(users[0], UserRole::Admin));
        database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        set_realtime_settings(shrunk());
    }
    // Runs even when a test stopped halfway, so a sync flag left set does not reach the next test.
    // It also comes before the members are destroyed, which matters because the hooks in the
    // settings hold `this`.
    void TearDown() override {
        cloud_sync_in_progress = false;
        reset_realtime_for_tests();
    }

    RealtimeSettings shrunk() {
        RealtimeSettings s;
        s.idle_wait = 30s;  // a change must end it, not its time
        // Five waits that differ, so a test can tell from a recorded wait which step of the table
        // was used.
        s.backoff = {40ms, 80ms, 120ms, 160ms, 200ms};
        // The expected values below pass the same 20 to `realtime_backoff_jitter`; change them
        // together.
        s.jitter_modulus_ms = 20;
        s.connect_timeout = 2s;
        s.io_timeout = 3s;
        s.read_turn = 20ms;
        // Limits how long a changed session goes unnoticed. The one-second bounds on closing rest
        // on this value.
        s.session_check = 150ms;
        s.heartbeat = 400ms;
        // Three heartbeats long, so one late answer does not end a connection.
        s.silence_limit = 1200ms;
        // Takes the place of a real sync: it only records the delay and checks that the request is
        // for the registered database. It takes the lock because the test reads the list from its
        // own thread.
        s.request_sync = [this](const db::SharedDatabase& db, std::chrono::milliseconds delay) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(db.connection, database.connection);
            delays.push_back(delay);
        };
        s.on_backoff = [this](std::chrono::milliseconds delay) {
            std::lock_guard lock(mutex);
            backoffs.push_back(delay);
        };
        return s;
    }
    std::size_t request_count() {
        std::lock_guard lock(mutex);
        return delays.size();
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // adding.
    std::vector<std::chrono::milliseconds> backoff_list() {
        std::lock_guard lock(mutex);
        return backoffs;
    }
    void start() {
        // Registered before the worker starts, so its first look already finds a database and it
        // does not begin with an idle wait.
        set_realtime_listener(database);
        ASSERT_TRUE(start_realtime_worker());
    }
    // The frames the client sent, oldest first.
    std::vector<nlohmann::json> sent_frames() {
        // Directions are as the double sees them, so `in` is what the client sent. A log that
        // cannot be read gives an empty list, which a waiting test simply asks for again.
        std::vector<nlohmann::json> out;
        auto log = project.ws_log();
        if (!log) return out;
        for (const auto& e : *log)
            if (e.value("direction", "") == "in") out.push_back(e);
        return out;
    }
    // Counts attempts, not successes: a join that the double refuses is in the log as well.
    std::size_t joins() {
        std::size_t n = 0;
        for (const auto& e : sent_frames())
            if (e.value("frame", "").find("\"phx_join\"") != std::string::npos) ++n;
        return n;
    }
    // Counts the token refreshes by their query text in the double's request log.
    std::size_t refreshes() {
        std::size_t n = 0;
        if (auto log = project.requests())
            for (const auto& e : *log)
                if (e.value("raw_query", "").find("grant_type=refresh_token") != std::string::npos) ++n;
        return n;
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    std::vector<test::SeededUser> users;
    db::SharedDatabase database;
    // Guards `delays` and `backoffs`, which the hooks fill while the test is running.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::chrono::milliseconds> backoffs;
};

TEST_F(RealtimeOnline, JoinsWithTheStoredTokenThenHeartbeatsPulsesAndTokenUpdates) {
    start();
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }));
    // The join and two heartbeats, which takes about 800 ms at one heartbeat every 400 ms.
    ASSERT_TRUE(wait_for([&] { return sent_frames().size() >= 3; }));
    auto frames = sent_frames();
    // The double shows tokens by number; everything else byte for byte.
    const std::string join = frames[0].value("frame", "");
    // Only the token's number is taken from the frame. The whole join is then rebuilt with that
    // number and compared, so any other difference in the text still fails.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(join, m, std::regex(R"re("access_token":"(#\d+)")re"))) << join;
    EXPECT_EQ(join, build_realtime_join_frame(m[1].str()));
    EXPECT_EQ(frames[1].value("frame", ""), build_realtime_heartbeat_frame(2));
    EXPECT_EQ(frames[2].value("frame", ""), build_realtime_heartbeat_frame(3));
    // The first acknowledged join requests nothing.
    EXPECT_EQ(request_count(), 0u);

    // A signal: one request with 120 ms; one as well while this machine
    // pushes, since it may be a colleague's change rather than the echo.
    ASSERT_TRUE(project.pulse());
    ASSERT_TRUE(wait_for([&] { return request_count() == 1; }));
    EXPECT_EQ(delays[0], 120ms);
    cloud_sync_in_progress = true;
    std::this_thread::sleep_for(250ms);  // past the double's gap between signals
    ASSERT_TRUE(project.pulse());
    ASSERT_TRUE(wait_for([&] { return request_count() == 2; }));
    EXPECT_EQ(delays[1], 120ms);
    cloud_sync_in_progress = false;
    std::this_thread::sleep_for(250ms);

    // A committed write on the double reaches the worker as one request.
    CloudSession session = load_cloud_session();
    // An ordinary write through the REST interface, with no pulse from the test: the signal has to
    // come from the double itself.
    auto written = cloud_rest_request(session, "POST", "/rest/v1/quotes", {{"Prefer", "return=minimal"}},
                                      std::string(R"({"quote_code":"RT-1"})"));
    ASSERT_TRUE(written) << written.error().message;
    ASSERT_LT(written->status, 300) << written->body;
    ASSERT_TRUE(wait_for([&] { return request_count() == 3; }));
    // Leaves time for a second request to show up, since the count of three must also hold
    // afterwards.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(request_count(), 3u);

    // A token renewed by the transport reaches the channel once.
    ASSERT_TRUE(refresh_cloud_session_token(session));
    // Matches the event name followed by the payload. The join also contains `access_token`, but
    // as a key with its value after it, so it is not counted.
    auto token_updates = [&] {
        std::vector<std::string> out;
        for (const auto& f : sent_frames())
            if (f.value("frame", "").find("\"access_token\",\"payload\"") != std::string::npos)
                out.push_back(f.value("frame", ""));
        return out;
    };
    ASSERT_TRUE(wait_for([&] { return token_updates().size() == 1; }, 2s));
    // Four session checks long: a worker that sent the token again at every check would be caught.
    std::this_thread::sleep_for(600ms);
    const auto updates = token_updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find(R"("topic":"realtime:zarem:sync","event":"access_token")"), std::string::npos);
    // The closing quote belongs to the search: without it #1 would also be found in #12.
    EXPECT_EQ(updates[0].find(m[1].str() + "\""), std::string::npos);  // the new token, not the joined one
    // References go on from the heartbeats: every ref after "1" is the next number.
    std::uint64_t expected_ref = 2;
    // Heartbeats and the token update share one counter. With two heartbeats before it, the update
    // would be 4 and the next heartbeat 5; a gap or a repeat fails at that frame.
    for (const auto& f : sent_frames()) {
        const auto j = nlohmann::json::parse(f.value("frame", "{}"));
        if (j.value("event", "") == "phx_join") continue;
        EXPECT_EQ(j.value("ref", ""), std::to_string(expected_ref)) << j.dump();
        ++expected_ref;
    }
    EXPECT_TRUE(realtime_connected.load());
    // Still a single join: the new token went over the open connection and did not cause a new
    // one.
    EXPECT_EQ(joins(), 1u);
}

TEST_F(RealtimeOnline, SessionChangesCloseWithinOneCheck) {
    // `reconnects` separates the two outcomes: another user is a reason to join again, while a
    // lost sign-in, Offline or a missing registration leaves nothing to connect for.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool reconnects;  // else idles
    };
    const std::vector<Case> cases = {
        {"sign-out", [] { CloudSession s = load_cloud_session(); ASSERT_TRUE(clear_cloud_sign_in_and_save(s)); }, false},
        {"another user", [this] { ASSERT_TRUE(project.sign_in(users[1], UserRole::Sales)); }, true},
        {"Offline", [] { ASSERT_TRUE(update_cloud_session([](CloudSession& s) { s.storage_mode = StorageMode::Offline; })); }, false},
        {"Offline file attached", [this] { ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Offline)); }, false},
        {"registration cleared", [] { set_realtime_listener(std::nullopt); }, false},
    };
    start();
    for (const auto& c : cases) {
        // Undoes what the previous case changed: the sign-in, the storage mode and the
        // registration. One worker runs through all the cases, so without this a case would start
        // from idle.
        ASSERT_TRUE(project.sign_in(users[0], UserRole::Admin)) << c.name;
        ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Online)) << c.name;
        set_realtime_listener(database);
        // The connection of the registration just made, not the one before
        // it (still open until its next session check, then replaced by a
        // join that would land after `before` is read).
        ASSERT_TRUE(wait_for([] {
            return realtime_connected.load() &&
                   realtime_connected_generation.load() == current_realtime_listener().generation;
        })) << c.name;
        const std::size_t before = joins();
        const auto t = Clock::now();
        c.change();
        // The bound leaves room for one session check of 150 ms, the close and the new join.
        if (c.reconnects) {
            ASSERT_TRUE(wait_for([&] { return joins() == before + 1; }, 3s)) << c.name;
            EXPECT_LT(Clock::now() - t, 1500ms) << c.name;
            ASSERT_TRUE(wait_for([] { return realtime_connected.load(); })) << c.name;
        } else {
            ASSERT_TRUE(wait_for([] { return !realtime_connected.load(); }, 2s)) << c.name;
            EXPECT_LT(Clock::now() - t, 1s) << c.name;
            // Longer than the longest wait of the table, 200 ms plus jitter, so a worker that was
            // retrying instead of idling would have joined again by now.
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(joins(), before) << c.name;  // idle: no attempt
            EXPECT_FALSE(realtime_connected.load()) << c.name;
        }
    }
    // None of these changes is a failure, so none of them may use a wait from the table.
    EXPECT_TRUE(backoff_list().empty());
}

TEST_F(RealtimeOnline, TokenRefusalsRefreshAndArePaced) {
    // One refusal: refresh through the double and connect again at once.
    ASSERT_TRUE(project.hook("POST", "ws/join", nlohmann::json{{"reason", "Unauthorized"}, {"times", 1}}));
    start();
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }));
    // The refused join and the one after the refresh. The empty list of waits below shows that
    // nothing was waited for between them.
    EXPECT_EQ(joins(), 2u);
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_TRUE(backoff_list().empty());

    // Three in a row: the first reconnects at once, the later ones wait the
    // table from its start, each after a refresh.
    ASSERT_TRUE(project.hook("POST", "ws/join", nlohmann::json{{"reason", "invalid JWT"}, {"times", 3}}));
    ASSERT_TRUE(project.hook("POST", "ws/drop", nlohmann::json::object()));
    // Two joins from before, three refused and one accepted make six. The connected flag is asked
    // for too, since the count alone would already hold before the sixth is answered.
    ASSERT_TRUE(wait_for([&] { return joins() == 6u && realtime_connected.load(); }, 8s));
    const auto s = realtime_settings();
    // The jitter is computed from the process id and the attempt number, so the test can work out
    // the exact waits.
    const auto pid = static_cast<std::uint32_t>(::getpid());
    // The drop backs off first (the counter reset by the earlier join).
    const std::vector<std::chrono::milliseconds> expected = {
        s.backoff[0] + realtime_backoff_jitter(pid, 0, 20),
        s.backoff[0] + realtime_backoff_jitter(pid, 0, 20),
        s.backoff[1] + realtime_backoff_jitter(pid, 1, 20),
    };
    // The drop takes the first wait. The first refusal then reconnects without one, the second
    // takes the table's first wait and the third its second, which makes three waits for four
    // failures.
    EXPECT_EQ(backoff_list(), expected);
    // One from the first part and one for each of the three refusals.
    EXPECT_EQ(refreshes(), 4u);

    // A refusal without a response: no refresh, back-off.
    ASSERT_TRUE(project.hook("POST", "ws/join", nlohmann::json{{"mode", "bare"}, {"times", 1}}));
    ASSERT_TRUE(project.hook("POST", "ws/drop", nlohmann::json::object()));
    // The drop costs one wait and the bare refusal another, so the joins go from six to eight and
    // the waits from three to five.
    ASSERT_TRUE(wait_for([&] { return joins() == 8u && realtime_connected.load(); }, 8s));
    EXPECT_EQ(refreshes(), 4u);
    EXPECT_EQ(backoff_list().size(), 5u);
}

TEST_F(RealtimeOnline, SilenceACloseAResetAndAServerFrameBackOffThenReJoinWithACatchUp) {
    start();
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }));
    const auto pid = static_cast<std::uint32_t>(::getpid());
    // Every case below must give this same wait: each connection had joined before it ended, which
    // starts the table again.
    const auto first_wait = realtime_settings().backoff[0] + realtime_backoff_jitter(pid, 0, 20);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"silence", [this] { ASSERT_TRUE(project.hook("POST", "ws/silence", nlohmann::json{{"on", true}})); }},
        {"close", [this] { ASSERT_TRUE(project.hook("POST", "ws/drop", nlohmann::json::object())); }},
        {"reset", [this] { ASSERT_TRUE(project.hook("POST", "ws/drop", nlohmann::json{{"kind", "reset"}})); }},
        {"channel closed",
         [this] {
             // Unlike the others this leaves the connection itself open and only closes the
             // channel on it, and it must be treated as an end all the same.
             ASSERT_TRUE(project.hook("POST", "ws/send",
                                      nlohmann::json{{"frame", {{"topic", kRealtimeTopic}, {"event", "phx_close"}, {"payload", nlohmann::json::object()}}}}));
         }},
    };
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        const std::size_t waits = backoff_list().size();
        c.act();
        // The limit has to cover the silence case, which is only noticed after 1200 ms without a
        // frame.
        ASSERT_TRUE(wait_for([&] { return backoff_list().size() == waits + 1; }, 4s)) << c.name;
        // A connection that had joined: the first wait of the table.
        EXPECT_EQ(backoff_list().back(), first_wait) << c.name;
        // Switched off before waiting for the new join, which needs an answer from the double.
        if (std::string(c.name) == "silence") {
            ASSERT_TRUE(project.hook("POST", "ws/silence", nlohmann::json{{"on", false}}));
        }
        ASSERT_TRUE(wait_for([] { return realtime_connected.load(); })) << c.name;
        // Every re-join while active asks for one catch-up.
        ++expected_requests;
        // Exactly one more for each case. The very first join asked for none, so the count starts
        // at zero.
        ASSERT_TRUE(wait_for([&] { return request_count() == expected_requests; })) << c.name;
        EXPECT_EQ(delays.back(), 120ms) << c.name;
    }
}

TEST_F(RealtimeOnline, AnUnreachablePortWaitsTheTableWithTheJitterAndAChangeEndsALongWait) {
    const std::string good_url = project.url();
    ASSERT_TRUE(update_cloud_session(
        [&](CloudSession& s) { s.project_url = "http://127.0.0.1:" + std::to_string(closed_port()); }));
    start();
    // Seven failures go two past the five entries of the table, so the waits after its end are
    // checked as well.
    ASSERT_TRUE(wait_for([&] { return backoff_list().size() >= 7; }, 5s));
    const auto s = realtime_settings();
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const auto got = backoff_list();
    // Attempts count from 0, and each wait is the base for its number plus the jitter for the same
    // number.
    for (std::uint64_t a = 0; a < 7; ++a)
        EXPECT_EQ(got[a], realtime_backoff_base(s, a) + realtime_backoff_jitter(pid, a, 20)) << a;
    EXPECT_FALSE(realtime_connected.load());

    // A long wait (the table's values lengthened) ends at the next change.
    RealtimeSettings slow = shrunk();
    // All five are long, so it does not matter which step the worker has reached by now.
    slow.backoff = {20s, 20s, 20s, 20s, 20s};
    set_realtime_settings(slow);
    // Now inside a 20 s wait.
    ASSERT_TRUE(wait_for([&] { return backoff_list().back() >= 20s; }, 5s));
    // Gives the worker time to go from reporting the wait to actually waiting.
    std::this_thread::sleep_for(100ms);
    // The session is saved first and the registration made after it, so that the worker finds the
    // good address when the registration wakes it.
    ASSERT_TRUE(update_cloud_session([&](CloudSession& st) { st.project_url = good_url; }));
    const auto t = Clock::now();
    set_realtime_listener(database);
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }, 5s));
    // Far below the 20 s of the wait, so the connection can only come from the wait having been
    // cut short.
    EXPECT_LT(Clock::now() - t, 3s);
}

TEST_F(RealtimeOnline, IdleWithoutARegistrationOrProjectAndARegistrationEndsTheIdleWait) {
    // Each change spoils one thing in a session that is otherwise signed in and usable.
    struct Case {
        const char* name;
        std::function<void(CloudSession&)> change;
    };
    const std::vector<Case> cases = {
        {"empty project URL", [](CloudSession& s) { s.project_url = "  "; }},
        {"empty key", [](CloudSession& s) { s.publishable_key = ""; }},
        {"refused URL", [](CloudSession& s) { s.project_url = "http://example.com"; }},
    };
    // Started before anything is registered, so the worker must begin by idling.
    ASSERT_TRUE(start_realtime_worker());  // nothing registered
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(joins(), 0u);
    EXPECT_FALSE(realtime_connected.load());
    for (const auto& c : cases) {
        // Gives the case a usable session again before its own change is applied to it.
        ASSERT_TRUE(project.sign_in(users[0], UserRole::Admin));
        ASSERT_TRUE(update_cloud_session(c.change));
        set_realtime_listener(database);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(joins(), 0u) << c.name;
        EXPECT_FALSE(realtime_connected.load()) << c.name;
    }
    // A session that cannot be used is idled on and not retried, so no wait of the table is taken.
    EXPECT_TRUE(backoff_list().empty());
    // A registration with a usable session: connected at once, not after 30 s.
    ASSERT_TRUE(project.sign_in(users[0], UserRole::Admin));
    const auto t = Clock::now();
    set_realtime_listener(database);
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }, 5s));
    // The idle wait is set to 30 s, so connecting within 3 s shows that the registration ended it.
    EXPECT_LT(Clock::now() - t, 3s);
}

TEST_F(RealtimeOnline, QuitDuringAConnectAndDuringAnOpenConnectionEndsWithinTwoSeconds) {
    {
        SilentListener silent;
        ASSERT_TRUE(update_cloud_session(
            [&](CloudSession& s) { s.project_url = "http://127.0.0.1:" + std::to_string(silent.port); }));
        RealtimeSettings s = shrunk();
        // Longer than the 2 s allowed for quitting: a worker that sat out the upgrade would miss
        // the bound.
        s.io_timeout = 10s;
        set_realtime_settings(s);
        start();
        std::this_thread::sleep_for(300ms);  // inside the upgrade's 10 s limit
        // No wait yet means that the first attempt is still pending, so the quit does fall inside
        // it.
        EXPECT_TRUE(backoff_list().empty());
        const auto t = Clock::now();
        EXPECT_TRUE(shutdown_realtime_worker());
        EXPECT_LT(Clock::now() - t, 2s);
    }
    // The second half starts a new worker after a shutdown, so the state is reset and the
    // settings, cleared or changed above, are given again.
    reset_realtime_for_tests();
    set_realtime_settings(shrunk());
    // Brings back a session for the double's address in place of the silent listener's.
    ASSERT_TRUE(project.sign_in(users[0], UserRole::Admin));
    start();
    ASSERT_TRUE(wait_for([] { return realtime_connected.load(); }));
    const auto t = Clock::now();
    EXPECT_TRUE(shutdown_realtime_worker());
    EXPECT_LT(Clock::now() - t, 2s);
    EXPECT_FALSE(realtime_connected.load());
}

// ---------------------------------------------------------------------------
// TLS: the configuration is cached per process, so each case runs in a
// process of its own (gtest's re-executing death-test style).

// Runs `body` in a fresh process; it passes when the body returns "".
#define ZAREM_IN_OWN_PROCESS(body)                                                   \
    do {                                                                             \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                              \
        EXPECT_EXIT(                                                                 \
            {                                                                        \
                const std::string problem = (body)();                                \
                std::fprintf(stderr, "%s\n", problem.empty() ? "OK" : problem.c_str()); \
                std::fflush(stderr);                                                 \
                std::_Exit(problem.empty() ? 0 : 1);                                 \
            },                                                                       \
            ::testing::ExitedWithCode(0), "OK");                                     \
    } while (0)

// Adds a way to make a single connection attempt without the worker, so that a test can look at
// the result or the error of that one attempt.
class RealtimeTlsOnline : public RealtimeOnline {
protected:
    // One connection attempt, run on this thread until it fails or joins
    // (then the registration is cleared so it returns).
    std::string attempt(const std::string& project_url, Result<RealtimeConnectionEnd>& out) {
        CloudSession s = load_cloud_session();
        // An address that the builder refuses is returned as text, before a thread is started or
        // `out` is touched.
        auto url = build_realtime_websocket_url(project_url, s.publishable_key);
        if (!url) return "url: " + url.error().message;
        set_realtime_listener(database);
        std::atomic<bool> done{false};
        // An accepted connection would go on without end, so this thread waits for it and then
        // clears the registration, which ends it at the next session check. `done` lets the thread
        // finish early when the attempt failed.
        std::thread clearer([&] {
            wait_for([&] { return realtime_connected.load() || done.load(); }, 5s);
            set_realtime_listener(std::nullopt);
        });
        bool joined = false;
        bool was = false;
        // Carries the generation of the registration made above, so that the clearing from the
        // other thread counts as a change.
        out = run_realtime_connection({*url, s.access_token, s.project_url, s.user_id, database,
                                       current_realtime_listener().generation},
                                      joined, was);
        // Set before the join, or the thread would wait out its full 5 s after every failed
        // attempt.
        done = true;
        clearer.join();
        // A blank text means that the attempt ended without a join; the reason is then in `out`.
        return joined ? "joined" : "";
    }
};

TEST_F(RealtimeTlsOnline, TheLocalhostListenerWithTheTestCaTrustedConnects) {
    if (project.https_url().empty()) GTEST_SKIP() << "no HTTPS listener";
    // The new process runs the fixture's SetUp again and has a double and a project of its own.
    // The variables are set before its first secure attempt, because the trust configuration is
    // loaded once; without the directory variable the file is what names the CA.
    ZAREM_IN_OWN_PROCESS(([&]() -> std::string {
        ::setenv("SSL_CERT_FILE", cloud.ca_file().c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        // The stored session must name the address that is used, or the session check would see a
        // change of project.
        if (!update_cloud_session([&](CloudSession& s) { s.project_url = project.https_url(); })) return "session";
        Result<RealtimeConnectionEnd> end = fail("not run");
        const std::string joined = attempt(project.https_url(), end);
        if (joined != "joined") return "no join: " + (end ? std::string("ended") : end.error().full_text());
        // Clearing the registration ends the connection as `Reconnect` and not as an error.
        if (!end || *end != RealtimeConnectionEnd::Reconnect) return "end";
        // The other name on the same CA is refused by the host check.
        Result<RealtimeConnectionEnd> other = fail("not run");
        (void)attempt(project.https_other_url(), other);
        if (other) return "the other name connected";
        // A search limited to position 0 asks whether the message begins with this text; what
        // follows it comes from the TLS library.
        if (other.error().message.rfind("Bắt tay WebSocket Realtime thất bại: ", 0) != 0)
            return "other: " + other.error().message;
        return "";
    }));
}

TEST_F(RealtimeTlsOnline, AnEmptyTrustStoreFailsEverySecureAttemptWithTheCachedTextWhileWsConnects) {
    if (project.https_url().empty()) GTEST_SKIP() << "no HTTPS listener";
    ZAREM_IN_OWN_PROCESS(([&]() -> std::string {
        // A path inside the test's own directory where no file is created, so loading it must
        // fail.
        const std::string missing = (dir.root() / "no-such-ca.pem").string();
        ::setenv("SSL_CERT_FILE", missing.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        const std::string text = "Không nạp được chứng chỉ gốc hệ thống cho kết nối Realtime TLS (1 lỗi)";
        // The first attempt fails on the missing file. The second has a good file in the variable
        // and must still give the very same text, which shows that the first result was kept.
        for (int i = 0; i < 2; ++i) {
            Result<RealtimeConnectionEnd> end = fail("not run");
            (void)attempt(project.https_url(), end);
            if (end || end.error().message != text) return "secure attempt " + std::to_string(i);
            // Trusting the CA now changes nothing until the program restarts.
            ::setenv("SSL_CERT_FILE", cloud.ca_file().c_str(), 1);
        }
        // In the same process, with the failed trust store still cached: a plain connection does
        // not need it and must join.
        Result<RealtimeConnectionEnd> plain = fail("not run");
        if (attempt(project.url(), plain) != "joined") return "ws did not join";
        return "";
    }));
}

}  // namespace
}  // namespace zarem::cloud
