// From a committed write on the loopback cloud double to the sync request
// that the Realtime worker makes for its change signal (the request's own
// 120 ms delay is not part of it: the request is timed when it is made).
// Beside it, the bare write alone. Run through bench/realtime_signal.sh,
// which starts the double as the tests do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/realtime/realtime_client.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/curl_global.h"

namespace {

using namespace zarem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Setup {
    test::TempDataDir dir;
    test::CloudDouble cloud;
    test::CloudProject project;
    cloud::CloudSession session;
    db::SharedDatabase database;
    std::mutex mutex;
    std::condition_variable requested;
    std::uint64_t requests = 0;
    Clock::time_point last_request;
    std::uint64_t seq = 0;
    bool ok = false;

    Setup() {
        init_curl_once();
        if (!cloud.available()) return;
        auto p = cloud.new_project();
        if (!p) return;
        project = *p;
        test::SeedUser u;
        u.email = "bench@zarem.test";
        u.role = UserRole::Admin;
        auto seeded = project.seed({u});
        if (!seeded || !project.sign_in(seeded->users[0], UserRole::Admin)) return;
        session = cloud::load_cloud_session();
        database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        cloud::RealtimeSettings s;
        s.request_sync = [this](const db::SharedDatabase&, std::chrono::milliseconds) {
            std::lock_guard lock(mutex);
            ++requests;
            last_request = Clock::now();
            requested.notify_all();
        };
        cloud::set_realtime_settings(s);
        cloud::set_realtime_listener(database);
        if (!cloud::start_realtime_worker()) return;
        const auto end = Clock::now() + 10s;
        while (!cloud::realtime_connected.load() && Clock::now() < end) std::this_thread::sleep_for(5ms);
        ok = cloud::realtime_connected.load();
    }
    ~Setup() { cloud::shutdown_realtime_worker(); }

    bool write() {
        const std::string body = R"({"quote_code":"BENCH-)" + std::to_string(++seq) + R"("})";
        auto r = cloud::cloud_rest_request(session, "POST", "/rest/v1/quotes", {{"Prefer", "return=minimal"}}, body);
        return r && r->status < 300;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The double sends at most one signal per socket every 200 ms: each
// iteration waits that gap out before its clock starts.
void BM_BareCommittedWrite(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) return state.SkipWithError("cloud double not available (run bench/realtime_signal.sh)");
    for (auto _ : state) {
        std::this_thread::sleep_for(250ms);
        const auto t0 = Clock::now();
        if (!s.write()) return state.SkipWithError("write failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

void BM_CommittedWriteToSyncRequest(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) return state.SkipWithError("cloud double not available (run bench/realtime_signal.sh)");
    for (auto _ : state) {
        std::this_thread::sleep_for(250ms);
        std::uint64_t before = 0;
        {
            std::lock_guard lock(s.mutex);
            before = s.requests;
        }
        const auto t0 = Clock::now();
        if (!s.write()) return state.SkipWithError("write failed");
        std::unique_lock lock(s.mutex);
        if (!s.requested.wait_for(lock, 5s, [&] { return s.requests > before; }))
            return state.SkipWithError("no sync request");
        state.SetIterationTime(std::chrono::duration<double>(s.last_request - t0).count());
    }
}

BENCHMARK(BM_BareCommittedWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_CommittedWriteToSyncRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
