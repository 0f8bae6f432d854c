// 1,000 sequential authenticated GETs against the loopback cloud double:
// the transport (cloud_rest_request) beside a bare libcurl loop making the
// same fresh-handle requests. Run through bench/cloud_transport.sh, which
// starts the double as the tests do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <curl/curl.h>

#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/curl_global.h"

namespace {

using namespace zarem;

constexpr int kRequests = 1000;
constexpr const char* kPath = "/rest/v1/user_profiles?select=id";

// Prepares a signed-in session for both benchmarks. Any failed step returns early with ok still
// false, which the benchmarks must check before using session. Members are destroyed in reverse
// order, so dir outlives the cloud, project and session declared after it.
struct Setup {
    test::TempDataDir dir;
    test::CloudDouble cloud;
    test::CloudProject project;
    cloud::CloudSession session;
    bool ok = false;
    Setup() {
        init_curl_once();
        if (!cloud.available()) return;
        auto p = cloud.new_project();
        if (!p) return;
        project = *p;
        test::SeedUser u;
        u.email = "bench@zarem.test";
        auto seeded = project.seed({u});
        if (!seeded || !project.sign_in(seeded->users[0], UserRole::Sales)) return;
        // Takes nothing from the sign-in call directly, so it has to come after sign_in has
        // succeeded.
        session = cloud::load_cloud_session();
        ok = true;
    }
};

// Built on the first call and then shared, so seeding and sign-in happen once per process; a
// failed setup is not retried.
Setup& setup() {
    static Setup s;
    return s;
}

// libcurl may deliver one body in several chunks, hence the append. Returning any count other than
// size * n would make the transfer fail with a write error.
size_t sink(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

void BM_TransportGets(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) return state.SkipWithError("cloud double not available (run bench/cloud_transport.sh)");
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            auto r = cloud::cloud_rest_request(s.session, "GET", kPath, {{"Accept", "application/json"}});
            // A failed call and a non-200 reply both end the benchmark, so error responses never
            // count as timed work.
            if (!r || r->status != 200) return state.SkipWithError("request failed");
            benchmark::DoNotOptimize(r->body.data());
        }
    }
    // Counts single requests, so the reported rate is per GET and not per batch of 1,000.
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_BareLibcurlGets(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) return state.SkipWithError("cloud double not available (run bench/cloud_transport.sh)");
    const std::string url = s.session.project_url + kPath;
    const std::string key = "apikey: " + s.session.publishable_key;
    const std::string auth = "Authorization: Bearer " + s.session.access_token;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            // A new handle for each request starts with an empty connection cache, so no
            // connection is reused between GETs.
            CURL* curl = curl_easy_init();
            curl_slist* h = curl_slist_append(nullptr, key.c_str());
            h = curl_slist_append(h, auth.c_str());
            h = curl_slist_append(h, "Accept: application/json");
            std::string body;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // libcurl keeps only the pointer to this list, so it must stay alive until the
            // transfer ends and is freed after that.
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, h);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            const CURLcode code = curl_easy_perform(curl);
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            curl_slist_free_all(h);
            curl_easy_cleanup(curl);
            // Checked only after the list and handle are released, so the early return leaks
            // neither. Without a response, status remains 0.
            if (code != CURLE_OK || status != 200) return state.SkipWithError("request failed");
            benchmark::DoNotOptimize(body.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

// A fixed count of 3 replaces the library's time-based choice, giving 3 * 1,000 = 3,000 requests
// for each benchmark.
BENCHMARK(BM_BareLibcurlGets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransportGets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
