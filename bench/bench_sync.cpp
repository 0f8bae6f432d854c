// The synchronisation run against the loopback cloud double: installation A
// pushes N new customers in one run, installation B pulls them in its first,
// full run, for N = 1,000 and 10,000. Reports each run's time, its requests
// and the time of B's master-data merge alone. Run through bench/sync.sh,
// which starts the double as the tests do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "cloud/pull/master_data.h"
#include "cloud/session.h"
#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/sync_run.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "db/sync_local/merge_master.h"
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
