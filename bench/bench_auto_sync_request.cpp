// What a sync request costs the thread that makes it (the UI thread among
// them): the fresh session read and the short state lock, beside the bare
// session read it is built on. The worker is held as running, so every
// request only flags it, as during a burst of writes.
#include <benchmark/benchmark.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "support/test_support.h"

namespace {

using namespace zarem;

struct Setup {
    test::TempDataDir dir;
    db::SharedDatabase database;
    Setup() {
        cloud::CloudSession s;
        s.project_url = "https://abc.supabase.co";
        s.publishable_key = "k";
        s.access_token = std::string(900, 'a');  // a real access token's size
        s.refresh_token = "r";
        s.user_id = "5f0c8a52-6f1e-4a3b-9f7e-0d1c2b3a4f5e";
        s.cloud_bound = true;
        s.storage_mode = StorageMode::Online;
        (void)cloud::save_cloud_session(s);
        database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        // A worker that never ends: each request is a flag on it.
        cloud::set_auto_sync_thread_starter_for_tests([](std::function<void()>) { return std::nullopt; });
        cloud::request_cloud_auto_sync(database, std::chrono::milliseconds(250));
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_BareSessionRead(benchmark::State& state) {
    setup();
    for (auto _ : state) benchmark::DoNotOptimize(cloud::load_cloud_session());
}

void BM_RequestCloudAutoSync(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) cloud::request_cloud_auto_sync(s.database, std::chrono::milliseconds(250));
}

BENCHMARK(BM_BareSessionRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestCloudAutoSync)->Unit(benchmark::kMicrosecond);

}  // namespace
