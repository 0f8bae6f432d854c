// The automatic sync worker with an injected run: debounce, reruns, the
// end of a chain, the status and the run lock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include "cloud/account/account_tasks.h"
#include "cloud/auto_sync.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using namespace std::chrono_literals;

// Each test starts signed in and Online with a database of its own, and installs the run it needs
// in place of a real sync. The run from install_run captures the fixture, so TearDown removes it
// before the fixture is destroyed.
class AutoSyncWorker : public ::testing::Test {
protected:
    void SetUp() override {
        reset_cloud_auto_sync_for_tests();
        sign_in(StorageMode::Online);
        database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    }
    void TearDown() override {
        reset_cloud_auto_sync_for_tests();
        set_run_cloud_sync({});
        set_auto_sync_thread_starter_for_tests({});
    }
    // Saves the session because request_cloud_auto_sync is given only a database. The address is
    // loopback, so a stray request stays on this machine. Static, so that case tables can call it
    // from lambdas that capture nothing.
    static void sign_in(StorageMode mode) {
        CloudSession s;
        s.project_url = "http://127.0.0.1:9";
        s.publishable_key = "k";
        s.access_token = "a";
        s.refresh_token = "r";
        s.user_id = "u1";
        s.cloud_bound = true;
        s.storage_mode = mode;
        ASSERT_TRUE(save_cloud_session(s));
    }
    // Counts runs; each lasts `run_time` and succeeds unless told otherwise.
    void install_run(std::chrono::milliseconds run_time = 0ms) {
        set_run_cloud_sync([this, run_time](const db::SharedDatabase&, const CloudSession&, bool full_pull) -> Result<CloudSyncSummary> {
            const int now = ++running;
            // Raises max_running to the number of runs now active without a lock. A failed
            // exchange reloads seen, so the loop ends once this thread or another has stored a
            // value at least as high. With runs overlapping, the second sees now == 2 and leaves 2
            // behind for the test to find.
            int seen = max_running.load();
            while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
            }
            // The automatic worker is expected to ask for an ordinary run and not a full pull.
            EXPECT_FALSE(full_pull);
            std::this_thread::sleep_for(run_time);
            // Lowered before runs is raised, so for a moment both can read zero after a first run.
            // Loops that wait for either one simply poll again.
            --running;
            const int n = ++runs;
            // The run's number goes into the message, so a test can tell which run left the error.
            // The flag is read in each run and can be switched between requests.
            if (fail_runs) return fail("Lỗi thử " + std::to_string(n));
            CloudSyncSummary summary;
            // Carries the run's number into the status, where it shows which run the stored
            // summary came from.
            summary.pushed_customers = static_cast<std::uint64_t>(n);
            return summary;
        });
    }
    // Polls until the worker is gone and gives false at the limit. Calling it straight after a
    // request works because the request marks the worker as running before it returns; otherwise
    // this could report idle before the run had begun.
    static bool wait_idle(std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!read_cloud_sync_status().worker_running) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Declared before the database handle, so the handle is destroyed first and the directory
    // after it.
    test::TempDataDir dir;
    db::SharedDatabase database;
    std::atomic<int> runs{0};
    std::atomic<int> running{0};
    std::atomic<int> max_running{0};
    std::atomic<bool> fail_runs{false};
};

TEST_F(AutoSyncWorker, ABurstWithinTheFirstDelayGivesOneRunAfterThatDelay) {
    install_run();
    // Taken before the first request, so the lower bound of 150 ms holds however slowly the loop
    // runs.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) request_cloud_auto_sync(database, 150ms);
    // Read right after the requests, while the worker is still in its first wait: the status
    // counts that wait as running.
    EXPECT_TRUE(read_cloud_sync_status().worker_running);
    ASSERT_TRUE(wait_idle());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(runs.load(), 1);
    const auto status = read_cloud_sync_status();
    EXPECT_EQ(status.success_count, 1u);
    ASSERT_TRUE(status.last_summary);
    EXPECT_EQ(status.last_summary->pushed_customers, 1u);
    EXPECT_TRUE(status.last_success_at);
    EXPECT_FALSE(status.last_error);
    EXPECT_FALSE(status.last_run_manual);
}

TEST_F(AutoSyncWorker, RequestsDuringARunGiveExactlyOneMoreRun) {
    // The first run lasts 200 ms so that the requests below land inside it.
    install_run(200ms);
    request_cloud_auto_sync(database, 20ms);
    while (runs.load() == 0 && running.load() == 0) std::this_thread::sleep_for(2ms);
    // Three requests during one run fold into a single rerun, giving two runs in total and not
    // four.
    for (int i = 0; i < 3; ++i) request_cloud_auto_sync(database, 120ms);
    EXPECT_TRUE(read_cloud_sync_status().rerun_requested);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(max_running.load(), 1);
    EXPECT_EQ(cloud_sync_success_count(), 2u);
}

TEST_F(AutoSyncWorker, TheRerunWaitsTheLatestRequestsDelayClamped) {
    struct Case {
        std::chrono::milliseconds asked;
        std::chrono::milliseconds pause;
    };
    // The rerun's delay is held between 50 and 1000 ms: 5 becomes 50 and 3000 becomes 1000, while
    // 120 and 250 pass unchanged.
    const Case cases[] = {{120ms, 120ms}, {250ms, 250ms}, {5ms, 50ms}, {3000ms, 1000ms}};
    for (const auto& c : cases) {
        // The spans are written on the worker's thread. Both locals belong to one case, and the
        // run that refers to them is idle before the next case replaces it.
        std::mutex m;
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> spans;
        set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession&, bool) -> Result<CloudSyncSummary> {
            const auto begin = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(100ms);
            std::lock_guard lock(m);
            spans.emplace_back(begin, std::chrono::steady_clock::now());
            return CloudSyncSummary{};
        });
        request_cloud_auto_sync(database, 10ms);
        std::this_thread::sleep_for(50ms);  // inside the first run
        request_cloud_auto_sync(database, 250ms);
        request_cloud_auto_sync(database, c.asked);  // the latest one counts
        ASSERT_TRUE(wait_idle());
        std::lock_guard lock(m);
        ASSERT_EQ(spans.size(), 2u) << c.asked.count();
        // Measured from the end of the first run to the start of the second, so the run's own 100
        // ms does not count.
        const auto pause = spans[1].first - spans[0].second;
        // A little slack below and plenty above for a busy machine. For 3000 ms the pause must lie
        // between 995 and 1700 ms, which neither the earlier request's 250 ms nor an unclamped
        // 3000 ms would meet.
        EXPECT_GE(pause, c.pause - 5ms) << c.asked.count();
        EXPECT_LT(pause, c.pause + 700ms) << c.asked.count();
    }
}

TEST_F(AutoSyncWorker, AFailedRunEndsTheChainAndTheNextRequestStartsANewWorker) {
    fail_runs = true;
    // Long enough for the second request to arrive while the failing run is still active.
    install_run(150ms);
    request_cloud_auto_sync(database, 10ms);
    while (running.load() == 0) std::this_thread::sleep_for(2ms);
    request_cloud_auto_sync(database, 10ms);  // dropped with the failed run
    ASSERT_TRUE(wait_idle());
    // A success would have led to a rerun for the pending request; after a failure that request is
    // discarded with the chain.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(read_cloud_sync_status().last_error, "Lỗi thử 1");

    fail_runs = false;
    // Needs a new worker, as the old one has ended. Two runs have then taken place but only one
    // succeeded, hence a success count of 1.
    request_cloud_auto_sync(database, 10ms);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(runs.load(), 2);
    const auto status = read_cloud_sync_status();
    EXPECT_FALSE(status.last_error);  // cleared by the success
    EXPECT_EQ(status.success_count, 1u);
}

// A run the server undid on a lock conflict is run again by itself, a few
// times and each later; any other failure is not.
TEST_F(AutoSyncWorker, ALockConflictIsRunAgainLaterAFewTimes) {
    struct Case {
        const char* name;
        int conflicts;  // runs that lose the conflict before one passes
        int runs;
        bool ends_failed;
    };
    // A hundred conflicts outlast the retries, so that case counts the first run plus
    // kLockConflictRetries more and ends with the error kept. In the first case the second run
    // passes and no error remains.
    const Case cases[] = {
        {"one conflict, then a pass", 1, 2, false},
        {"conflicts every time: the third failure ends the chain", 100, 1 + kLockConflictRetries, true},
    };
    for (const Case& c : cases) {
        // Each case starts without the status or retries of the one before.
        reset_cloud_auto_sync_for_tests();
        std::atomic<int> n{0};
        std::vector<std::chrono::steady_clock::time_point> at;
        std::mutex at_mutex;
        set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession&, bool) -> Result<CloudSyncSummary> {
            {
                std::lock_guard lock(at_mutex);
                at.push_back(std::chrono::steady_clock::now());
            }
            // Only the error's text marks it as a lock conflict, and it stands behind a prefix, so
            // it has to be recognised inside a longer message.
            if (++n <= c.conflicts)
                return fail(std::string("Không thể đồng bộ (HTTP 500): ") + kCloudLockConflictText);
            return CloudSyncSummary{};
        });
        request_cloud_auto_sync(database, 10ms);
        // Allows more than the usual five seconds because the waits between the retries add up.
        ASSERT_TRUE(wait_idle(10s)) << c.name;
        EXPECT_EQ(n.load(), c.runs) << c.name;
        const auto status = read_cloud_sync_status();
        EXPECT_EQ(status.last_error.has_value(), c.ends_failed) << c.name;
        std::lock_guard lock(at_mutex);
        // The wait grows with each retry: at least one kLockConflictRetryDelay before the first
        // and two before the second, less 50 ms of slack.
        for (std::size_t i = 1; i < at.size(); ++i)
            EXPECT_GE(at[i] - at[i - 1], kLockConflictRetryDelay * static_cast<int>(i) - 50ms) << c.name << " " << i;
    }
}

TEST_F(AutoSyncWorker, SuccessThenFailureKeepsTheSuccessAndShowsTheFailure) {
    // Outcomes are stored directly here, without a worker. The two flags say whether the run was
    // manual and whether it was a full pull.
    store_cloud_sync_outcome(CloudSyncSummary{.pushed_quotes = 4}, true, true);
    // A snapshot to compare with: the failure may replace the error and the run's flags, but not
    // the summary, the time of success or the count.
    const auto after_success = read_cloud_sync_status();
    store_cloud_sync_outcome(fail("Mất kết nối"), false, false);
    const auto s = read_cloud_sync_status();
    ASSERT_TRUE(s.last_summary);
    EXPECT_EQ(s.last_summary->pushed_quotes, 4u);
    EXPECT_EQ(s.last_success_at, after_success.last_success_at);
    EXPECT_EQ(s.last_error, "Mất kết nối");
    EXPECT_EQ(s.success_count, 1u);
    EXPECT_FALSE(s.last_run_manual);
    EXPECT_TRUE(after_success.last_run_manual);
    EXPECT_TRUE(after_success.last_run_full_pull);
}

TEST_F(AutoSyncWorker, CodesAutomaticRunsChangedWaitToBeAnnouncedOnce) {
    CloudSyncSummary first;
    // Each pair holds the code before the change and the code after it.
    first.renumbered_codes = {{"BG-1", "BG-2"}};
    CloudSyncSummary second;
    second.renumbered_codes = {{"SO-1", "SO-3"}};
    CloudSyncSummary manual;
    manual.renumbered_codes = {{"PO-1", "PO-2"}};
    store_cloud_sync_outcome(first, false, false);
    store_cloud_sync_outcome(manual, true, false);  // the panel names its own run's codes
    store_cloud_sync_outcome(second, false, false);
    store_cloud_sync_outcome(fail("Mất kết nối"), false, false);
    // The two automatic runs' codes are gathered in the order the runs ended. The manual run's PO
    // pair is left out, and the failed run at the end does not drop what is waiting.
    EXPECT_EQ(take_unannounced_renumberings(),
              (std::vector<RenumberedDocumentCode>{{"BG-1", "BG-2"}, {"SO-1", "SO-3"}}));
    // Taking the list empties it, so no change is announced twice.
    EXPECT_TRUE(take_unannounced_renumberings().empty());

    record_account_lock_notice("Tài khoản đã bị khóa");
    EXPECT_EQ(take_account_lock_notice(), "Tài khoản đã bị khóa");
    // The lock notice follows the same rule and is gone once taken.
    EXPECT_FALSE(take_account_lock_notice());
}

TEST_F(AutoSyncWorker, RowsAutomaticRunsSetAsideAreAnnouncedOnlyWhenTheSetChanges) {
    const SetAsideRows one{{"Khách hàng", "#7", "Mã Cloud đã thuộc một khách hàng khác."}};
    const SetAsideRows two{one[0], {"Vật tư", "VT-1", "Mã Cloud đã thuộc một vật tư khác."}};
    struct Run {
        std::optional<SetAsideRows> rows;  // none: the run failed
        bool manual = false;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        SetAsideRows announced;
    };
    // The cases share one status and are not reset in between, so their order matters. "same set
    // again" is silent because the first case already announced that set, and "set grew" is news
    // because it differs from it. Reordering or removing a case changes what the later ones
    // expect.
    const std::vector<Case> cases{
        {"first set", {{one}}, one},
        {"same set again", {{one}, {one}}, {}},
        {"set grew", {{two}}, two},
        {"a failed run between", {{std::nullopt}, {two}}, {}},
        {"the panel showed it", {{one, true}, {one}}, {}},
        {"cleared, then back", {{SetAsideRows{}}, {one}}, one},
        {"latest set wins", {{two}, {one}}, one},
    };
    // A run is news only against the last known set. A failure leaves that set as it was, a manual
    // run replaces it silently, and an empty set clears it. So one is announced again after the
    // clearing, though the panel case before it had left the same set known.
    for (const Case& c : cases) {
        for (const Run& r : c.runs) {
            if (!r.rows) {
                store_cloud_sync_outcome(fail("Mất kết nối"), r.manual, false);
                continue;
            }
            CloudSyncSummary s;
            s.set_aside_rows = *r.rows;
            store_cloud_sync_outcome(s, r.manual, false);
        }
        // For "latest set wins" both sets arrive before this call, and only the newer one is
        // handed out.
        EXPECT_EQ(take_unannounced_set_aside_rows(), c.announced) << c.name;
        EXPECT_TRUE(take_unannounced_set_aside_rows().empty()) << c.name;
    }
}

TEST_F(AutoSyncWorker, RequestsThatMayNotSyncLeaveEverythingUntouched) {
    install_run();
    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"offline", [] { sign_in(StorageMode::Offline); }},
        {"signed out",
         [] {
             CloudSession s = load_cloud_session();
             ASSERT_TRUE(clear_cloud_sign_in_and_save(s));
         }},
    };
    for (const auto& c : cases) {
        // Starts each case from a session that may sync, so the setup alone is what stops the
        // request.
        sign_in(StorageMode::Online);
        c.setup();
        request_cloud_auto_sync(database, 10ms);
        // No wait is needed, since a request that is accepted shows as running as soon as it
        // returns.
        const auto s = read_cloud_sync_status();
        EXPECT_FALSE(s.worker_running) << c.name;
        EXPECT_FALSE(s.last_error) << c.name;
    }
    // The Offline file attached to the handle.
    sign_in(StorageMode::Online);
    // The session may sync here, so the attached file alone has to stop the request.
    auto offline = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    ASSERT_TRUE(db::is_offline_database_attached(offline.path));
    request_cloud_auto_sync(offline, 10ms);
    EXPECT_FALSE(read_cloud_sync_status().worker_running);
    // Five times the requested delay, so a run started by mistake would have been counted by now.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(AutoSyncWorker, SigningOutDuringTheFirstWaitEndsQuietly) {
    install_run();
    // The delay leaves room to sign out before the run is due. The worker must look at the session
    // again after its wait and not rely on the check made when the request came in.
    request_cloud_auto_sync(database, 150ms);
    CloudSession s = load_cloud_session();
    ASSERT_TRUE(clear_cloud_sign_in_and_save(s));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(runs.load(), 0);
    // Signing out is the user's own choice, so it must not show up as a failed sync.
    EXPECT_FALSE(read_cloud_sync_status().last_error);
}

TEST_F(AutoSyncWorker, AThreadThatCannotStartLeavesItsMessage) {
    install_run();
    // This starter drops the worker's body and returns an error text; an empty optional would mean
    // the thread had started.
    set_auto_sync_thread_starter_for_tests([](std::function<void()>) { return std::optional<std::string>("hết tài nguyên"); });
    request_cloud_auto_sync(database, 10ms);
    const auto s = read_cloud_sync_status();
    EXPECT_FALSE(s.worker_running);
    EXPECT_EQ(s.last_error, "Không thể khởi chạy luồng đồng bộ tự động: hết tài nguyên");
    // An empty function brings back the usual starter. The run that follows shows that the failed
    // start did not leave the worker marked as running, which would have blocked later requests.
    set_auto_sync_thread_starter_for_tests({});
    request_cloud_auto_sync(database, 10ms);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(AutoSyncWorker, TheRunLockSerialisesManualAndAutomaticRuns) {
    install_run(100ms);
    {
        std::lock_guard manual(cloud_sync_lock());
        request_cloud_auto_sync(database, 10ms);
        // The 10 ms delay is long over by now, so only the held lock can be keeping the run back.
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(running.load(), 0);  // the worker waits for the manual run
    }
    while (running.load() == 0 && runs.load() == 0) std::this_thread::sleep_for(2ms);
    // Taken early in the worker's 100 ms run, so the lock below should take well over the 20 ms
    // demanded to come free.
    const auto asked = std::chrono::steady_clock::now();
    {
        std::lock_guard manual(cloud_sync_lock());  // waits for the worker's run
        // The worker keeps the lock until its run has returned, so the count is already up when
        // the lock is gained.
        EXPECT_EQ(runs.load(), 1);
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 20ms);
    }
    ASSERT_TRUE(wait_idle());
}

// A loopback listener that takes connections into its backlog and never
// answers: a request sent to it waits for its whole time-out.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        // The address was bound with port 0, which lets the system pick a free port; getsockname
        // reads back which one it chose.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/rest/v1/quotes"; }
};

// The worker retries a server that never answers: what the user asks for in
// the foreground (a sync now, a sign-out) takes over within a moment instead
// of waiting out the time-out, and the abandoned run leaves no failure of its
// own behind.
TEST_F(AutoSyncWorker, AForegroundClaimAbandonsARunStuckOnASilentServer) {
    SilentServer server;
    TransportSettings slow;
    // Far above the five seconds allowed for the takeover, so waiting out the time-out cannot pass
    // the test.
    slow.total_timeout = 30s;
    set_transport_settings(slow);
    std::atomic<bool> in_transfer{false};
    set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession&, bool) -> Result<CloudSyncSummary> {
        ++running;
        in_transfer = true;
        auto reply = run_curl_request("GET", server.url(), {}, std::nullopt);
        --running;
        ++runs;
        // The cut-off transfer does return an error here; it is the worker that must recognise the
        // abandoned run and keep this error out of the status.
        if (!reply) return fail(reply.error());
        return CloudSyncSummary{};
    });
    struct Case {
        const char* name;
        std::function<void()> take_over;
    };
    const Case cases[] = {
        {"the run lock claimed", [] { (void)claim_cloud_sync_lock(); }},
        {"a sign-out", [this] {
             const CloudSignOutOutcome out = run_cloud_sign_out_task(database, load_cloud_session(), true);
             EXPECT_FALSE(out.save_error);
             EXPECT_FALSE(out.wipe_error_text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A takeover may have signed the session out, so each case signs in again.
        sign_in(StorageMode::Online);
        in_transfer = false;
        request_cloud_auto_sync(database, 0ms);
        const auto asked = std::chrono::steady_clock::now();
        while (!in_transfer && std::chrono::steady_clock::now() - asked < 5s) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(in_transfer);
        std::this_thread::sleep_for(200ms);  // inside the transfer, waiting for an answer
        const auto started = std::chrono::steady_clock::now();
        c.take_over();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        ASSERT_TRUE(wait_idle());
        // The streamed error is evaluated only when the check fails, which is when there is one to
        // read.
        EXPECT_FALSE(read_cloud_sync_status().last_error) << *read_cloud_sync_status().last_error;
    }
    // The session was signed out by the second case.
    EXPECT_FALSE(has_cloud_sign_in(load_cloud_session()));
    // The settings outlive this test, so the defaults are put back for those that follow.
    set_transport_settings(TransportSettings{});
}

// A run the user started ("Thử lại ngay") on a server that never answers
// holds nothing the user asks next: a sign-out or the removal of the
// project claims the run lock within a moment, the run gives up without a
// failure of its own, and its outcome says it was given up.
TEST_F(AutoSyncWorker, AForegroundClaimAbandonsAManualRunStuckOnASilentServer) {
    SilentServer server;
    TransportSettings slow;
    slow.total_timeout = 30s;
    set_transport_settings(slow);
    std::atomic<bool> in_transfer{false};
    set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession&, bool) -> Result<CloudSyncSummary> {
        in_transfer = true;
        auto reply = run_curl_request("GET", server.url(), {}, std::nullopt);
        if (!reply) return fail(reply.error());
        return CloudSyncSummary{};
    });
    struct Case {
        const char* name;
        // Handed to the manual run, so giving up is tried with a full pull as well as an ordinary
        // run.
        bool full_pull;
        std::function<void()> take_over;
    };
    const Case cases[] = {
        {"the run lock claimed", false, [] { (void)claim_cloud_sync_lock(); }},
        {"removing the project", true, [this] {
             EXPECT_TRUE(run_clear_cloud_config_task(database, load_cloud_session(), false));
         }},
        {"a sign-out", false, [this] {
             const CloudSignOutOutcome out = run_cloud_sign_out_task(database, load_cloud_session(), true);
             EXPECT_FALSE(out.save_error);
             EXPECT_FALSE(out.wipe_error_text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in(StorageMode::Online);
        in_transfer = false;
        std::optional<ManualCloudSyncOutcome> manual;
        // The manual task blocks until its run ends, so it needs a thread of its own while this
        // one makes the claim.
        std::thread run([&] { manual = run_manual_cloud_sync_task(database, load_cloud_session(), c.full_pull); });
        const auto asked = std::chrono::steady_clock::now();
        while (!in_transfer && std::chrono::steady_clock::now() - asked < 5s) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(in_transfer);
        std::this_thread::sleep_for(200ms);  // inside the transfer, waiting for an answer
        const auto started = std::chrono::steady_clock::now();
        c.take_over();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // After the join the outcome can be read without a lock, as its only writer has ended.
        run.join();
        ASSERT_TRUE(manual.has_value());
        EXPECT_TRUE(manual->abandoned);
        // A run that was given up has neither a summary nor an error, which lets the caller tell
        // it from a failed one.
        EXPECT_FALSE(manual->outcome.has_value());
        EXPECT_FALSE(read_cloud_sync_status().last_error) << *read_cloud_sync_status().last_error;
    }
    set_transport_settings(TransportSettings{});
}

TEST_F(AutoSyncWorker, ManyRequestingThreadsNeverGiveTwoWorkersAtOnce) {
    install_run(5ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 40; ++i) {
                // Delays of 0 to 2 ms and pauses of 0 to 3 ms against runs of 5 ms spread the 320
                // requests over the worker's waits, its runs and the moments when it is ending.
                // That last point is where a second worker could slip in.
                request_cloud_auto_sync(database, std::chrono::milliseconds(i % 3));
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(max_running.load(), 1);
    // How many runs the requests fold into depends on timing, so only the lower bound is fixed.
    EXPECT_GE(runs.load(), 1);
}

TEST_F(AutoSyncWorker, WithoutAnInstalledSyncTheStatusSaysSo) {
    // This test installs no run, so the worker starts as usual and finds nothing to call.
    request_cloud_auto_sync(database, 10ms);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(read_cloud_sync_status().last_error, kCloudSyncUnavailable);
}

TEST_F(AutoSyncWorker, AnInstalledSchedulerTurnsALandedWritersRequestIntoARun) {
    install_run();
    // Holds its own copy of the database handle, because a writer's call to
    // schedule_cloud_auto_sync passes no database.
    set_cloud_auto_sync_scheduler([db = database](std::chrono::milliseconds delay) { request_cloud_auto_sync(db, delay); });
    schedule_cloud_auto_sync();
    ASSERT_TRUE(wait_idle());
    // Also releases the copy of the handle kept in the scheduler.
    set_cloud_auto_sync_scheduler({});
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(AutoSyncWorker, QuitEndsTheWaitsAtOnce) {
    install_run();
    // The wait is longer than the two seconds allowed, so the shutdown has to wake the worker.
    request_cloud_auto_sync(database, 5000ms);
    const auto started = std::chrono::steady_clock::now();
    shutdown_cloud_auto_sync();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(read_cloud_sync_status().worker_running);
    // The pending run is dropped at shutdown and not carried out early.
    EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace zarem::cloud
