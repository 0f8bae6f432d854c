// The synchronisation run against the loopback cloud double: installation A
// pushes N new customers in one run, installation B pulls them in its first,
// full run, for N = 1,000 and 10,000. Reports each run's time, its requests
// and the time of B's master-data merge alone; then the tombstones applied,
// the quotations, and the first document pull of 500 suppliers and 2,000
// sourcing requests. Run through bench/sync.sh, which starts the double as the
// tests do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/pull/master_data.h"
#include "cloud/pull/quotes.h"
#include "cloud/session.h"
#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/sync_run.h"
#include "db/catalog_writes.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "db/sync_local/merge_documents/merge_documents.h"
#include "db/sync_local/merge_master.h"
#include "db/sync_local/tombstones.h"
#include "models/cloud_documents.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/curl_global.h"

namespace {

using namespace zarem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool insert_customers(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto st = (*db)->prepare("INSERT INTO customers (name, phone, tax_code, updated_at) VALUES (?1, ?2, ?3, '')");
    if (!st) return false;
    for (int i = 0; i < n; ++i) {
        st->reset();
        const std::string k = std::to_string(i);
        if (!st->bind_all("Khách hàng " + k, "09" + k, "MST-" + k) || !st->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

std::size_t request_count(const test::CloudProject& p) {
    auto log = p.requests();
    return log ? log->size() : 0;
}

void BM_SyncCustomers(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        admin.full_name = "An";
        test::SeedUser sales;
        sales.email = "b@zarem.test";
        sales.full_name = "Sơn";
        auto users = project->seed({admin, sales});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Sales, "Sơn")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_customers(db_a, n)) return state.SkipWithError("local customers");

        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed || pushed->pushed_customers != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every customer pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, false);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled || pulled->pulled_customers != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pulled ? "not every customer pulled" : pulled.error().full_text().c_str());

        // The customer fetch alone, all pages, as B's push step makes it.
        cloud::CloudSession fetching = session_b;
        started = Clock::now();
        auto fetched = cloud::fetch_all_cloud_customers(fetching);
        const double fetch_s = seconds_since(started);
        if (!fetched || fetched->size() != static_cast<std::size_t>(n)) return state.SkipWithError("fetch");

        // B's merge alone: the same pulled rows into a fresh database.
        db::PulledMasterData data;
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        for (int i = 0; i < n; ++i) {
            Customer c;
            c.id = i + 1;
            c.cloud_id = i + 1;
            c.name = "Khách hàng " + std::to_string(i);
            c.phone = "09" + std::to_string(i);
            c.updated_at = "2026-03-01T10:00:00Z";
            data.customers.push_back(std::move(c));
        }
        started = Clock::now();
        if (!db::merge_cloud_master_data_into_local(db_c, data)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_row"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_row"] = pull_s * 1000.0 / n;
        state.counters["fetch_s"] = fetch_s;
        state.counters["merge_s"] = merge_s;
        state.counters["merge_us_per_row"] = merge_s * 1e6 / n;
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncCustomers)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// The pulled tombstones of a busy day applied to a large catalog: 2,000
// tombstones (1,000 catalog items, 200 of them by AUTO code, 500 customers,
// 500 quotations) against 10,000 catalog items, 2,000 of them without SKU.
// Goal: under 2 s. Needs no double.
void BM_ApplyCloudTombstones(benchmark::State& state) {
    constexpr int kItems = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<test::TempDataDir>();
        db::SharedDatabase shared = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        std::vector<SyncTombstone> tombstones;
        {
            auto db = db::lock_database(shared);
            if (!db) return state.SkipWithError("lock");
            auto tx = db::Transaction::immediate(**db);
            auto item = (*db)->prepare("INSERT INTO catalog_items (sku, name, updated_at) VALUES (?1, ?2, ?3)");
            auto customer = (*db)->prepare("INSERT INTO customers (cloud_id, name, updated_at) VALUES (?1, ?2, ?3)");
            auto quote = (*db)->prepare(
                "INSERT INTO quotes (quote_code, version, issue_date, updated_at) VALUES (?1, 1, '2026-01-01', ?2)");
            if (!tx || !item || !customer || !quote) return state.SkipWithError("prepare");
            const std::string old = "2026-01-01T00:00:00Z";
            for (int i = 0; i < kItems; ++i) {
                item->reset();
                const std::string sku = i < 8000 ? "SKU-" + std::to_string(i) : "";
                const std::string name = "Vật tư số " + std::to_string(i);
                if (!item->bind_all(sku, name, old) || !item->run()) return state.SkipWithError("item");
                if (i % 10 == 0 && tombstones.size() < 1000)
                    tombstones.push_back({"catalog", db::catalog_tombstone_key(sku, name), "2026-02-01T00:00:00Z"});
            }
            for (int i = 0; i < 500; ++i) {
                customer->reset();
                quote->reset();
                if (!customer->bind_all(static_cast<std::int64_t>(i + 1), "Khách " + std::to_string(i), old) ||
                    !customer->run() || !quote->bind_all("BG-" + std::to_string(i), old) || !quote->run())
                    return state.SkipWithError("rows");
                tombstones.push_back({"customer", "cloud:" + std::to_string(i + 1), "2026-02-01T00:00:00Z"});
                tombstones.push_back({"quote", "BG-" + std::to_string(i) + ":1", "2026-02-01T00:00:00Z"});
            }
            if (!tx->commit()) return state.SkipWithError("commit");
        }
        state.ResumeTiming();
        auto applied = db::apply_cloud_tombstones_locally(shared, tombstones);
        state.PauseTiming();
        if (!applied) return state.SkipWithError(applied.error().full_text().c_str());
        state.counters["tombstones"] = static_cast<double>(tombstones.size());
        state.counters["changes"] = static_cast<double>(*applied);
        shared = {};
        dir.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyCloudTombstones)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// N quotations of ten lines each, in one transaction.
bool insert_quotes(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto quote = (*db)->prepare("INSERT INTO quotes (quote_code, version, status, issue_date, subtotal, total_amount, "
                                "updated_at) VALUES (?1, 1, 'draft', '2026-03-01', 10000, 11000, '')");
    auto line = (*db)->prepare("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                               "line_total) VALUES (?1, ?2, ?3, ?4, 1, 1000, 1000)");
    if (!quote || !line) return false;
    for (int i = 0; i < n; ++i) {
        quote->reset();
        if (!quote->bind_all("BG-20260301-" + std::to_string(1000 + i)) || !quote->run()) return false;
        const std::int64_t id = (*db)->last_insert_rowid();
        for (int l = 1; l <= 10; ++l) {
            line->reset();
            if (!line->bind_all(id, l, "SKU-" + std::to_string(l), "Hạng mục " + std::to_string(l)) || !line->run())
                return false;
        }
    }
    return static_cast<bool>(tx->commit());
}

// Installation A pushes N quotations of ten lines; installation B, another
// admin, pulls them in its first run; then the merge of the pulled
// quotations alone into a fresh database.
void BM_SyncQuotes(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser first, second;
        first.email = "a@zarem.test";
        first.role = UserRole::Admin;
        second.email = "b@zarem.test";
        second.role = UserRole::Admin;
        auto users = project->seed({first, second});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Admin, "Bình")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_quotes(db_a, n)) return state.SkipWithError("local quotations");

        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed || pushed->pushed_quotes != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every quotation pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, false);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled || pulled->pulled_quotes != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pulled ? "not every quotation pulled" : pulled.error().full_text().c_str());

        // The merge alone: the pulled quotations again, into a fresh database.
        cloud::CloudSession fetching = session_b;
        auto bundles = cloud::fetch_cloud_quotes_and_items(fetching, {}, std::nullopt);
        if (!bundles || bundles->size() != static_cast<std::size_t>(n)) return state.SkipWithError("fetch");
        db::PulledMasterData data;
        data.quotes = std::move(*bundles);
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        started = Clock::now();
        if (!db::merge_cloud_master_data_into_local(db_c, data)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_quote"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["merge_s"] = merge_s;
        state.counters["merge_us_per_quote"] = merge_s * 1e6 / n;
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncQuotes)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Documents: installation B (purchasing) pulls 500 suppliers and 2,000
// sourcing requests in its first run. Reports the run and the document merge
// alone, into an empty database and into one whose rows the pull must find
// by their keys (suppliers by tax code, requests by content).

CloudDocumentTables bench_documents(int suppliers, int requests) {
    CloudDocumentTables t;
    for (int i = 0; i < suppliers; ++i) {
        Supplier s;
        s.id = i + 1;
        s.cloud_id = i + 1;
        s.name = "Nhà cung cấp " + std::to_string(i);
        s.tax_code = "MST-NCC-" + std::to_string(i);
        s.phone = "028" + std::to_string(i);
        s.updated_at = "2026-03-01T10:00:00Z";
        t.suppliers.push_back(std::move(s));
    }
    for (int i = 0; i < requests; ++i) {
        SourcingRequest r;
        r.id = i + 1;
        r.cloud_id = i + 1;
        r.quote_id = 0;
        r.sku = "SKU-" + std::to_string(i);
        r.item_name = "Vật tư " + std::to_string(i);
        r.unit = "Cái";
        r.requested_qty = 1 + i % 7;
        r.status = SourcingStatus::Priced;
        r.supplier_id = 1 + i % suppliers;
        r.cost_price = 100000 + i;
        r.updated_at = "2026-03-01T10:00:00Z";
        t.sourcing_requests.push_back(std::move(r));
        t.sourcing_requesters[i + 1] = "u-" + std::to_string(i % 5);
    }
    return t;
}

bool insert_unlinked_copies(const db::SharedDatabase& shared, int suppliers, int requests) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto s = (*db)->prepare("INSERT INTO suppliers (name, tax_code, updated_at) VALUES (?1, ?2, '')");
    auto r = (*db)->prepare("INSERT INTO sourcing_requests (sku, item_name, requested_qty, updated_at) "
                            "VALUES (?1, ?2, ?3, '')");
    if (!s || !r) return false;
    for (int i = 0; i < suppliers; ++i) {
        s->reset();
        if (!s->bind_all("NCC " + std::to_string(i), "mst-ncc-" + std::to_string(i)) || !s->run()) return false;
    }
    for (int i = 0; i < requests; ++i) {
        r->reset();
        if (!r->bind_all("sku-" + std::to_string(i), "Vật tư", static_cast<double>(1 + i % 7)) || !r->run())
            return false;
    }
    return static_cast<bool>(tx->commit());
}

void BM_SyncDocumentsFirstPull(benchmark::State& state) {
    init_curl_once();
    const int suppliers = static_cast<int>(state.range(0));
    const int requests = static_cast<int>(state.range(1));
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser buyer;
        buyer.email = "mua@zarem.test";
        buyer.role = UserRole::Purchasing;
        buyer.full_name = "Phúc";
        nlohmann::json rows = {{"suppliers", nlohmann::json::array()}, {"sourcing_requests", nlohmann::json::array()}};
        for (int i = 0; i < suppliers; ++i)
            rows["suppliers"].push_back({{"name", "Nhà cung cấp " + std::to_string(i)},
                                         {"tax_code", "MST-NCC-" + std::to_string(i)}});
        for (int i = 0; i < requests; ++i)
            rows["sourcing_requests"].push_back({{"sku", "SKU-" + std::to_string(i)},
                                                 {"item_name", "Vật tư " + std::to_string(i)},
                                                 {"requested_qty", 1 + i % 7},
                                                 {"cost_price", 100000 + i}});
        auto users = project->seed({buyer}, rows);
        if (!users) return state.SkipWithError("seed failed");

        auto dir = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Purchasing, "Phúc")) return state.SkipWithError("sign-in");
        const cloud::CloudSession session = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir, "cloud_online.db");
        auto started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session, false);
        const double run_s = seconds_since(started);
        if (!pulled || pulled->pulled_documents != static_cast<std::uint64_t>(suppliers + requests))
            return state.SkipWithError(pulled ? "not every document pulled" : pulled.error().full_text().c_str());
        const std::size_t run_requests = request_count(*project);

        const CloudDocumentTables data = bench_documents(suppliers, requests);
        auto db_c = test::open_test_database(*dir, "merge_only.db");
        started = Clock::now();
        if (!db::merge_cloud_documents_into_local(db_c, data, false, true)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);

        auto db_d = test::open_test_database(*dir, "merge_matched.db");
        if (!insert_unlinked_copies(db_d, suppliers, requests)) return state.SkipWithError("local copies");
        started = Clock::now();
        auto matched = db::merge_cloud_documents_into_local(db_d, data, false, true);
        const double matched_s = seconds_since(started);
        if (!matched) return state.SkipWithError(matched.error().full_text().c_str());

        state.counters["run_s"] = run_s;
        state.counters["run_requests"] = static_cast<double>(run_requests);
        state.counters["merge_s"] = merge_s;
        state.counters["merge_matched_s"] = matched_s;
        db_b = {};
        db_c = {};
        db_d = {};
        dir.reset();
    }
}
BENCHMARK(BM_SyncDocumentsFirstPull)->Args({500, 2000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Catalog and stock movements ----
// Installation A holds N new catalog items, each with one pending "in"
// movement: its run sends the items in batches of 200 and posts the N
// movements one call each. Installation B's first, full run pulls the N
// items and the N movements and merges and imports them; the merge and the
// import are then timed alone on the same rows.
namespace {

bool insert_items_with_movements(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto item = (*db)->prepare("INSERT INTO catalog_items (sku, name, stock_qty, sell_price, updated_at) "
                               "VALUES (?1, ?2, 6, 150000, '')");
    auto move = (*db)->prepare("INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, "
                               "qty_delta, stock_after, created_at, event_id, synced) "
                               "VALUES (?1, ?2, ?3, 'in', 1, 6, '2026-01-01 08:00:00', ?4, 0)");
    if (!item || !move) return false;
    for (int i = 0; i < n; ++i) {
        const std::string sku = "VT-" + std::to_string(100000 + i);
        const std::string name = "Vật tư " + std::to_string(i);
        item->reset();
        if (!item->bind_all(sku, name) || !item->run()) return false;
        move->reset();
        if (!move->bind_all((*db)->last_insert_rowid(), sku, name, "ev-" + sku) || !move->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

int count_movements(const db::SharedDatabase& shared) {
    auto db = db::lock_database(shared);
    if (!db) return -1;
    auto n = (*db)->query_i64("SELECT COUNT(*) FROM inventory_movements");
    return n && *n ? static_cast<int>(**n) : -1;
}

void BM_SyncCatalogAndMovements(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        test::SeedUser kho;
        kho.email = "b@zarem.test";
        kho.role = UserRole::Purchasing;
        auto users = project->seed({admin, kho});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Purchasing, "Kho")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_items_with_movements(db_a, n)) return state.SkipWithError("local catalog");

        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed || pushed->pushed_catalog_items != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every item pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, false);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled || pulled->pulled_catalog_items != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pulled ? "not every item pulled" : pulled.error().full_text().c_str());

        if (count_movements(db_b) != n) return state.SkipWithError("not every movement imported");

        // B's catalog merge and movement import alone, into a fresh database:
        // the same rows as the pull brought them.
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        db::PulledMasterData data;
        std::vector<cloud::CloudInventoryMovementRow> moves;
        for (int i = 0; i < n; ++i) {
            CatalogItem item;
            item.id = i + 1;
            item.sku = "VT-" + std::to_string(100000 + i);
            item.name = "Vật tư " + std::to_string(i);
            item.unit = "Cái";
            item.stock_qty = 6;
            item.updated_at = "2026-03-01T10:00:00Z";
            data.catalog_items.push_back(std::move(item));
            cloud::CloudInventoryMovementRow m;
            m.id = n - i;
            m.catalog_item_id = n - i;
            m.sku = "VT-" + std::to_string(100000 + n - 1 - i);
            m.item_name = "Vật tư";
            m.movement_type = "in";
            m.qty_delta = 1;
            m.stock_after = 6;
            m.created_at = "2026-03-01T10:00:00+00:00";
            m.event_id = "ev-" + m.sku;
            moves.push_back(std::move(m));
        }
        started = Clock::now();
        if (!db::merge_cloud_master_data_into_local(db_c, data)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);
        started = Clock::now();
        auto imported = cloud::import_cloud_inventory_movements(db_c, moves, UserRole::Purchasing);
        const double import_s = seconds_since(started);
        if (!imported || *imported != static_cast<std::uint64_t>(n)) return state.SkipWithError("import");

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_item"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_item"] = pull_s * 1000.0 / n;
        state.counters["merge_s"] = merge_s;
        state.counters["merge_us_per_item"] = merge_s * 1e6 / n;
        state.counters["import_s"] = import_s;
        state.counters["import_us_per_movement"] = import_s * 1e6 / n;
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncCatalogAndMovements)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Goods receipts: installation A pushes N receipts of one purchase
// order (a line each) in one run, installation B (Purchasing) takes them in
// its first full run, for N = 100 and 300.
namespace {

bool insert_receipts(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    if (!(*db)->exec("INSERT INTO suppliers (id, name, updated_at) VALUES (1, 'NCC Đông Á', '');"
                     "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, updated_at) "
                     "VALUES (1, 'PO-20260301-001', 1, 'NCC Đông Á', 'partially_received', '');"
                     "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty, unit_cost) "
                     "VALUES (1, 1, 'VAN-01', 'Van bi', 100000, 450000)"))
        return false;
    auto st = (*db)->prepare(
        "INSERT INTO goods_receipts (grn_code, po_id, po_code, supplier_name, receipt_date, lines_json, "
        "total_received_qty, total_received_value, updated_at) VALUES (?1, 1, 'PO-20260301-001', 'NCC Đông Á', "
        "'2026-03-02', ?2, 2, 900000, '')");
    if (!st) return false;
    const std::string lines =
        R"([{"po_item_id":1,"catalog_item_id":null,"sku":"VAN-01","item_name":"Van bi","unit":"Cái",)"
        R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000}])";
    for (int i = 0; i < n; ++i) {
        st->reset();
        std::string number = std::to_string(i + 1);
        number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
        if (!st->bind_all("GRN-PO-20260301-001-" + number, lines) || !st->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

void BM_SyncGoodsReceipts(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        test::SeedUser kho;
        kho.email = "b@zarem.test";
        kho.role = UserRole::Purchasing;
        auto users = project->seed({admin, kho});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Purchasing, "Phúc")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_receipts(db_a, n)) return state.SkipWithError("local receipts");

        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed) return state.SkipWithError(pushed.error().full_text().c_str());
        auto on_cloud = project->sql("SELECT count(*)::int AS n FROM public.goods_receipts");
        if (!on_cloud || (*on_cloud)[0]["n"] != n) return state.SkipWithError("not every receipt pushed");

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, true);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled) return state.SkipWithError(pulled.error().full_text().c_str());
        {
            auto db = db::lock_database(db_b);
            if (!db) return state.SkipWithError("lock B");
            auto held = (*db)->query_i64("SELECT count(*) FROM goods_receipts WHERE cloud_id IS NOT NULL");
            if (!held || held->value_or(0) != n) return state.SkipWithError("not every receipt pulled");
        }

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_row"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_row"] = pull_s * 1000.0 / n;
        db_a = {};
        db_b = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncGoodsReceipts)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
