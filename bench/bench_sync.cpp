// The synchronisation run against the loopback cloud double: installation A
// pushes N new customers in one run, installation B pulls them in its first,
// full run, for N = 1,000 and 10,000. Reports each run's time, its requests
// and the time of B's master-data merge alone; then the tombstones applied,
// the quotations, and the first document pull of 500 suppliers and 2,000
// sourcing requests; and the first pull of 1,000 and 10,000 rows of every
// table beside its bare baseline. Run through bench/sync.sh, which starts the
// double as the tests do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/documents.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/quotes.h"
#include "cloud/session.h"
#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/payment_push.h"
#include "cloud/sync/sync_run.h"
#include "db/catalog_writes.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/merge_master.h"
#include "db/b2b_ops/sync_local/tombstones.h"
#include "models/cloud_documents.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/curl_global.h"

namespace {

using namespace zarem;
using Clock = std::chrono::steady_clock;

// Clock is steady_clock, so a wall-clock adjustment during a run cannot turn the result negative
// or stretch it. The value keeps its fraction: 1,250 ms comes back as 1.25.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Writes n customers in one immediate transaction and leaves their cloud_id out, so they start
// with no link to the cloud. Each failure returns before the commit, and the caller then skips the
// benchmark instead of timing a partly filled database. Names, phones and tax codes all carry the
// loop number, so no two rows share a tax code.
bool insert_customers(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto st = (*db)->prepare("INSERT INTO customers (name, phone, tax_code, updated_at) VALUES (?1, ?2, ?3, '')");
    if (!st) return false;
    for (int i = 0; i < n; ++i) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before bind_all. On the first pass the statement is fresh and the
        // reset changes nothing. The other insert loops below follow the same order.
        st->reset();
        const std::string k = std::to_string(i);
        if (!st->bind_all("Khách hàng " + k, "09" + k, "MST-" + k) || !st->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

// Gives the length of the project's request log so far, not the requests of one run. A caller that
// wants one run's share takes a reading before and after and subtracts: 12 after the push and 40
// after the pull make 28 for the pull. A log that cannot be read counts as 0.
std::size_t request_count(const test::CloudProject& p) {
    auto log = p.requests();
    return log ? log->size() : 0;
}

// Each pass builds a new cloud project with two users, lets A push its n local customers through a
// whole sync run, then lets B pull them through another. After that it repeats two parts of B's
// work on their own, the fetch and the merge, so that their share of the pull can be read off. The
// counts are checked after each run, because a run that moved fewer rows would report a time that
// looks good and means nothing.
void BM_SyncCustomers(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    test::CloudDouble cloud;
    // SkipWithError marks the benchmark as failed but does not leave the function, so it is joined
    // with a return. Returning the call's void result from a void function is allowed in C++ and
    // keeps this on one line. Without the return the code would go on with a double that is not
    // there.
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

        // The directory is held by pointer so that the end of the pass can release it at a chosen
        // moment. On an early return the locals are destroyed in reverse order of declaration, so
        // each database, declared after its directory, goes before it. Keep that order when adding
        // another installation.
        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        // load_cloud_session takes no argument, so the session it returns depends on the sign-in
        // that came before. A's session must therefore be copied here, before B signs in below;
        // loading both at the end would give the same user twice.
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Sales, "Sơn")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_customers(db_a, n)) return state.SkipWithError("local customers");

        // Seeding, both sign-ins and the local inserts are finished by now, so the clock covers
        // the sync run alone. The elapsed time is read before the request log, which keeps the
        // cost of reading the log out of it.
        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        // The first half catches a run that failed, the second a run that succeeded but sent fewer
        // or more customers than were inserted. The message then tells the two apart, with the
        // run's own error text in the first case. The temporary string behind c_str lives until
        // the end of the full expression, which is long enough for the call.
        if (!pushed || pushed->pushed_customers != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every customer pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, false);
        const double pull_s = seconds_since(started);
        // The log covers both installations, since they share one project, so the reading taken
        // after the push is subtracted to leave what came in since.
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled || pulled->pulled_customers != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pulled ? "not every customer pulled" : pulled.error().full_text().c_str());

        // The customer fetch alone, all pages, as B's push step makes it.
        cloud::CloudSession fetching = session_b;
        started = Clock::now();
        auto fetched = cloud::fetch_all_cloud_customers(fetching);
        const double fetch_s = seconds_since(started);
        // The fetch has to bring back exactly n rows, otherwise a missing page would make fetch_s
        // look better than it is.
        if (!fetched || fetched->size() != static_cast<std::size_t>(n)) return state.SkipWithError("fetch");

        // B's merge alone: the same pulled rows into a fresh database.
        db::PulledMasterData data;
        // The database gets a file name of its own inside B's directory, so it starts without the
        // rows that B's pull has just written to cloud_online.db. Merging into db_b again would
        // measure rows that are already there.
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        // The rows are built by hand before the clock starts, so merge_s holds neither network
        // time nor the cost of making the records. Both ids run from 1 to n and are distinct, and
        // name and phone follow the pattern of insert_customers.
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
        // Per-row figures let the two sizes be compared directly. A push of 2.5 s for 1,000
        // customers gives 2.5 ms per row; the merge is far finer and is given in microseconds, so
        // 0.05 s for 1,000 rows gives 50.
        state.counters["push_ms_per_row"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_row"] = pull_s * 1000.0 / n;
        state.counters["fetch_s"] = fetch_s;
        state.counters["merge_s"] = merge_s;
        state.counters["merge_us_per_row"] = merge_s * 1e6 / n;
        // The database handles are cleared first and the directories after them, newest first, so
        // no handle of this pass is left when the directory of its file goes. The same closing
        // order is used by the other benchmarks that open databases here.
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
// One pass per size, because each pass needs a new project and new databases. The timer is not
// paused for that set-up, so the benchmark's own time column includes it; the figures to read are
// the counters. They are plain assignments, so with more passes the last one would stand.
BENCHMARK(BM_SyncCustomers)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// The pulled tombstones of a busy day applied to a large catalog: 2,000
// tombstones (1,000 catalog items, 200 of them by AUTO code, 500 customers,
// 500 quotations) against 10,000 catalog items, 2,000 of them without SKU.
// Goal: under 2 s. Needs no double.
void BM_ApplyCloudTombstones(benchmark::State& state) {
    // The first 8,000 items get a SKU and the remaining 2,000 an empty one. Every tenth item gets
    // a tombstone, which makes 800 with a SKU and 200 without, 1,000 in all. Changing this
    // constant shifts those shares and the totals given above.
    constexpr int kItems = 10000;
    for (auto _ : state) {
        // Building the catalog takes a good deal of work and is not what is measured, so the timer
        // stands still until the tombstones are ready.
        state.PauseTiming();
        auto dir = std::make_unique<test::TempDataDir>();
        db::SharedDatabase shared = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        std::vector<SyncTombstone> tombstones;
        {
            // The inner block ends the lock, the statements and the transaction object before the
            // apply step is handed the same shared database.
            auto db = db::lock_database(shared);
            if (!db) return state.SkipWithError("lock");
            auto tx = db::Transaction::immediate(**db);
            auto item = (*db)->prepare("INSERT INTO catalog_items (sku, name, updated_at) VALUES (?1, ?2, ?3)");
            auto customer = (*db)->prepare("INSERT INTO customers (cloud_id, name, updated_at) VALUES (?1, ?2, ?3)");
            auto quote = (*db)->prepare(
                "INSERT INTO quotes (quote_code, version, issue_date, updated_at) VALUES (?1, 1, '2026-01-01', ?2)");
            // The transaction and the three statements are tested together before the first use,
            // since a failure of any one of them leaves nothing worth timing.
            if (!tx || !item || !customer || !quote) return state.SkipWithError("prepare");
            // The rows are dated 1 January and the tombstones 1 February, so each deletion is
            // later than the last change of the row it names. Keep that order when changing either
            // date, since the dates are what tells a deletion from an older state of the row.
            const std::string old = "2026-01-01T00:00:00Z";
            for (int i = 0; i < kItems; ++i) {
                item->reset();
                const std::string sku = i < 8000 ? "SKU-" + std::to_string(i) : "";
                const std::string name = "Vật tư số " + std::to_string(i);
                if (!item->bind_all(sku, name, old) || !item->run()) return state.SkipWithError("item");
                // The key is built by the product's own helper from the same SKU and name as the
                // row, so it fits both kinds of item, also where the SKU is empty. The list holds
                // nothing but catalog tombstones at this point, so its size is their count; with
                // 10,000 items the limit of 1,000 is reached exactly by item 9,990 and cuts
                // nothing off.
                if (i % 10 == 0 && tombstones.size() < 1000)
                    tombstones.push_back({"catalog", db::catalog_tombstone_key(sku, name), "2026-02-01T00:00:00Z"});
            }
            // One customer and one quotation per pass, each with its tombstone. Customers are
            // named by cloud id and quotations by code and version, so for i = 7 the keys are
            // "cloud:8" and "BG-7:1". The customer key uses i + 1 because that is the cloud_id
            // bound to the row; if the two drift apart, the tombstone names another row or none.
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
        // From here to the next pause is the whole timed section, one call. The test of its result
        // and the release of the database come after the pause.
        state.ResumeTiming();
        auto applied = db::apply_cloud_tombstones_locally(shared, tombstones);
        state.PauseTiming();
        if (!applied) return state.SkipWithError(applied.error().full_text().c_str());
        state.counters["tombstones"] = static_cast<double>(tombstones.size());
        // The number of changes the apply step reports is shown beside the number of tombstones,
        // 2,000 here (1,000 + 500 + 500), so that a run that hardly deleted anything can be told
        // from a fast one.
        state.counters["changes"] = static_cast<double>(*applied);
        shared = {};
        dir.reset();
        // The timer must be running again when the pass ends, because the library stops it itself
        // after the last one and expects pause and resume in pairs.
        state.ResumeTiming();
    }
}
// Here the timer is paused around the set-up, so the benchmark's time column is the apply step
// itself, averaged over three passes that each start from a newly filled database.
BENCHMARK(BM_ApplyCloudTombstones)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// N quotations of ten lines each, in one transaction.
bool insert_quotes(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    // The amounts are fixed to fit the lines written below: ten lines of quantity 1 at 1,000 make
    // the subtotal of 10,000. A change in the number of lines needs a change here too.
    auto quote = (*db)->prepare("INSERT INTO quotes (quote_code, version, status, issue_date, subtotal, total_amount, "
                                "updated_at) VALUES (?1, 1, 'draft', '2026-03-01', 10000, 11000, '')");
    auto line = (*db)->prepare("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                               "line_total) VALUES (?1, ?2, ?3, ?4, 1, 1000, 1000)");
    if (!quote || !line) return false;
    for (int i = 0; i < n; ++i) {
        quote->reset();
        if (!quote->bind_all("BG-20260301-" + std::to_string(1000 + i)) || !quote->run()) return false;
        // The quotation's id is read before its lines are written, because each further insert on
        // this connection replaces the last row id. Read inside the line loop, it would give the
        // id of the previous line from the second line on.
        const std::int64_t id = (*db)->last_insert_rowid();
        // The counter starts at 1 and serves as the sort order as well as the number in SKU and
        // item name, so the lines of a quotation are numbered 1 to 10 and the same ten SKUs return
        // in each quotation.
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

        // As with the customers, A's session is loaded before B signs in, and each database is
        // opened in its own directory, so the two installations share nothing but the cloud
        // project.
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
        // The check counts quotations, not their lines. All later figures are divided by n, so
        // they are per quotation with its ten lines, not per row.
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
        // The run's summary gives counts, so the quotations are fetched once more to have the
        // records themselves. This happens outside the clock of the merge, and a short result
        // stops the pass before it can make the merge look cheap.
        auto bundles = cloud::fetch_cloud_quotes_and_items(fetching, {}, std::nullopt);
        if (!bundles || bundles->size() != static_cast<std::size_t>(n)) return state.SkipWithError("fetch");
        db::PulledMasterData data;
        // The bundles are moved, not copied, since nothing reads them afterwards. The other lists
        // of the pulled data stay empty, so the merge below deals with quotations and nothing
        // else.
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
        // For example, a merge of 0.4 s over 1,000 quotations gives 400 microseconds each, lines
        // included.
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
    // The records are made in memory with the values a pull would bring, so the merge can be timed
    // without the cloud. Supplier and request ids both run from 1, each in its own list, and the
    // requests point at suppliers by these ids, so the two loops belong together.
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
        // Quantities go round from 1 to 7, so they are never zero. The seeded cloud rows and the
        // local copies use the same formula, which is what lets a request be compared by content:
        // request 9 has quantity 3 in all three places.
        r.requested_qty = 1 + i % 7;
        r.status = SourcingStatus::Priced;
        // Suppliers are shared out in turn, and the result stays within 1 to suppliers, so each
        // request names a supplier in the list above. With 500 suppliers, request index 499 gets
        // supplier 500 and index 500 starts again at 1. The remainder needs at least one supplier
        // as soon as there are requests.
        r.supplier_id = 1 + i % suppliers;
        r.cost_price = 100000 + i;
        r.updated_at = "2026-03-01T10:00:00Z";
        t.sourcing_requests.push_back(std::move(r));
        // The requester is kept beside the request in a separate table, keyed by the request's id,
        // so i + 1 here must stay equal to r.id. Five user names are used in turn, u-0 to u-4.
        t.sourcing_requesters[i + 1] = "u-" + std::to_string(i % 5);
    }
    return t;
}

// Fills a database with rows that answer to the same keys as bench_documents but carry no
// cloud_id, so the merge has to look for them by content. Tax codes and SKUs are written in lower
// case here and in upper case there, so a plain comparison of the strings would not find them. The
// loop limits must be the ones given to bench_documents.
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
        // The quantity is bound as a floating-point value, while the formula itself works in
        // integers and repeats that of bench_documents.
        if (!r->bind_all("sku-" + std::to_string(i), "Vật tư", static_cast<double>(1 + i % 7)) || !r->run())
            return false;
    }
    return static_cast<bool>(tx->commit());
}

// The two arguments are the number of suppliers and the number of sourcing requests. The cloud is
// seeded with them directly, so there is no installation A; one buyer signs in and pulls. The
// document merge is then timed twice on the same records, once into an empty database and once
// into one that holds unlinked copies, and the difference shows what finding the rows costs.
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
        // Both arrays exist before the loops, so push_back appends to them and a size of zero
        // still sends an empty array for the table. The columns given are the few that tell the
        // rows apart.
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
        // Suppliers and requests are counted together as documents, so the arguments 500 and 2,000
        // must give 2,500.
        if (!pulled || pulled->pulled_documents != static_cast<std::uint64_t>(suppliers + requests))
            return state.SkipWithError(pulled ? "not every document pulled" : pulled.error().full_text().c_str());
        const std::size_t run_requests = request_count(*project);

        // Declared const because the same records serve both merges below; the second must not
        // start from something the first has changed.
        const CloudDocumentTables data = bench_documents(suppliers, requests);
        auto db_c = test::open_test_database(*dir, "merge_only.db");
        started = Clock::now();
        if (!db::merge_cloud_documents_into_local(db_c, data, false, true)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);

        auto db_d = test::open_test_database(*dir, "merge_matched.db");
        // The copies are written before the clock starts, so merge_matched_s contains the search
        // for them but not their insertion.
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
// The pair reaches the function as range(0) and range(1), suppliers first.
BENCHMARK(BM_SyncDocumentsFirstPull)->Args({500, 2000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Catalog and stock movements ----
// Installation A holds N new catalog items, each with one pending "in"
// movement: its run sends the items in batches of 200 and posts the N
// movements one call each. Installation B's first, full run pulls the N
// items and the N movements and merges and imports them; the merge and the
// import are then timed alone on the same rows.
namespace {

// Writes each item and then its one movement, so the movement can take the item's row id. The
// figures agree with each other: a stock of 6 after a movement of plus 1. The movement is marked
// as not synced, which makes it pending for the push, and has an event id made from its SKU, so no
// two movements share one.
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
        // Starting at 100,000 keeps the SKUs at six digits for both sizes, VT-100000 to VT-104999
        // at most. The list of movements built for the import alone repeats this formula, so the
        // two have to change together.
        const std::string sku = "VT-" + std::to_string(100000 + i);
        const std::string name = "Vật tư " + std::to_string(i);
        item->reset();
        if (!item->bind_all(sku, name) || !item->run()) return false;
        move->reset();
        // The last row id is still that of the item here, because the arguments are evaluated
        // before the movement itself is run.
        if (!move->bind_all((*db)->last_insert_rowid(), sku, name, "ev-" + sku) || !move->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

// Failure to lock or to query gives -1, which cannot equal the expected count, so the caller's
// single comparison covers errors as well. The result is tested twice because the query can fail
// and, apart from that, its value can be null.
int count_movements(const db::SharedDatabase& shared) {
    auto db = db::lock_database(shared);
    if (!db) return -1;
    auto n = (*db)->query_i64("SELECT COUNT(*) FROM inventory_movements");
    return n && *n ? static_cast<int>(**n) : -1;
}

// A signs in as administrator and pushes, B signs in as purchasing and pulls. The summaries
// confirm the items; the movements are confirmed by counting them in B's database. The merge of
// the items and the import of the movements are then timed one after the other on the same fresh
// database.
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

        // pulled_catalog_items says nothing about movements, so they are counted where they must
        // have arrived. Without this, a run that brought the items and dropped the movements would
        // pass.
        if (count_movements(db_b) != n) return state.SkipWithError("not every movement imported");

        // B's catalog merge and movement import alone, into a fresh database:
        // the same rows as the pull brought them.
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        db::PulledMasterData data;
        std::vector<cloud::CloudInventoryMovementRow> moves;
        // Items are listed in rising order and movements in falling order, each movement still
        // matching its item. With n = 1,000 and i = 0 the movement has id 1,000 and SKU VT-100999,
        // which is the item added in the last pass. Item j has the SKU number 100000 + j - 1, and
        // n - 1 - i keeps to that.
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
            // The event id is read from m.sku while m still owns its text; the move into the list
            // has to stay the last step.
            m.event_id = "ev-" + m.sku;
            moves.push_back(std::move(m));
        }
        started = Clock::now();
        // The merge must come before the import, since the movements name catalog items that this
        // call puts into the empty database. The clock is started anew in between, so each has its
        // own figure.
        if (!db::merge_cloud_master_data_into_local(db_c, data)) return state.SkipWithError("merge");
        const double merge_s = seconds_since(started);
        started = Clock::now();
        auto imported = cloud::import_cloud_inventory_movements(db_c, moves, UserRole::Purchasing);
        const double import_s = seconds_since(started);
        // The import returns how many movements it took in, and fewer than n would make the time
        // per movement below wrong.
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


// ---- Payments ----
// Installation A (the accountant) holds N new receipts on 500 orders already
// on the cloud: half pay one order, half are "multi" vouchers over two
// orders, so N vouchers carry 1.5 N allocations, each voucher with its
// allocations in one call. Installation B (an admin) then takes them in its
// first, full run with the orders, and the merge recomputes every order.
// N = 1,000 and 2,000 (2,000 vouchers, 3,000 allocations).
bool insert_vouchers(const db::SharedDatabase& shared, const std::vector<std::int64_t>& cloud_orders, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    // The order's local id is set explicitly to i + 1 and paired with the cloud id at position i.
    // BM_SyncPayments builds its id map by the same rule, so the local ids must not be left to the
    // database.
    auto order = (*db)->prepare("INSERT INTO sales_orders (id, cloud_id, so_code, total_amount, updated_at) "
                                "VALUES (?1, ?2, ?3, 100000000, '2026-01-01T00:00:00Z')");
    auto voucher = (*db)->prepare("INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date, "
                                  "event_id, synced) VALUES ('ar', ?1, ?2, ?3, '2026-03-01', ?4, 0)");
    auto allocation = (*db)->prepare(
        "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (?1, 'so', ?2, ?3)");
    if (!order || !voucher || !allocation) return false;
    // The vouchers go round the orders by remainder, so the list must not be empty, and it needs
    // two orders at least for the two halves of a "multi" voucher to fall on different ones.
    const auto k = static_cast<std::int64_t>(cloud_orders.size());
    for (std::int64_t i = 0; i < k; ++i) {
        order->reset();
        if (!order->bind_all(i + 1, cloud_orders[static_cast<std::size_t>(i)], "SO-" + std::to_string(i)) ||
            !order->run())
            return false;
    }
    for (int i = 0; i < n; ++i) {
        const bool multi = i % 2 == 1;
        // Order ids start at 1, hence the + 1 after the remainder. With 500 orders, voucher 7
        // covers orders 8 and 9, and voucher 499 covers order 500 and, wrapping round, order 1.
        const std::int64_t first = i % k + 1, second = (i + 1) % k + 1;
        voucher->reset();
        // A voucher over several orders has no single order to point at, so its ref_id is 0 and
        // the orders are found through the allocations. The event id carries the voucher's number
        // and is different for each.
        if (!voucher->bind_all(multi ? "multi" : "so", multi ? 0 : first, 20000, "ev-bench-" + std::to_string(i)) ||
            !voucher->run())
            return false;
        const std::int64_t id = (*db)->last_insert_rowid();
        // The allocated amounts add up to the voucher's 20,000 in both cases, once 20,000 or twice
        // 10,000. The temporary list lives as long as the loop over it. The voucher's id was taken
        // before the loop, since each allocation inserted here changes the last row id.
        for (const std::int64_t o : multi ? std::vector<std::int64_t>{first, second} : std::vector<std::int64_t>{first}) {
            allocation->reset();
            if (!allocation->bind_all(id, o, multi ? 10000 : 20000) || !allocation->run()) return false;
        }
    }
    return static_cast<bool>(tx->commit());
}

// The orders are seeded on the cloud first and read back, because their cloud ids are needed to
// link A's local copies. A then pushes its vouchers through the payment step directly, not through
// a whole run, so push_s holds no other table's work. B takes vouchers and orders together in a
// whole run, and its database is checked by count.
void BM_SyncPayments(benchmark::State& state) {
    init_curl_once();
    const int n = static_cast<int>(state.range(0));
    constexpr int kOrders = 500;
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser accountant;
        accountant.email = "kt@zarem.test";
        accountant.role = UserRole::Accountant;
        accountant.full_name = "Khánh";
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        admin.full_name = "An";
        nlohmann::json rows = {{"sales_orders", nlohmann::json::array()}};
        for (int i = 0; i < kOrders; ++i)
            rows["sales_orders"].push_back({{"so_code", "SO-" + std::to_string(i)}, {"total_amount", 100000000}});
        auto users = project->seed({accountant, admin}, rows);
        if (!users) return state.SkipWithError("seed failed");
        // Local SO-i is cloud row "SO-i": read the ids back by code.
        auto by_code = project->sql("SELECT so_code, id FROM public.sales_orders");
        if (!by_code) return state.SkipWithError("orders");
        std::vector<std::int64_t> cloud_orders(kOrders);
        // The ids are placed by the number in the code and not by the order of the rows, as the
        // query asks for no order. "SO-12" loses its first three characters and gives position 12.
        // The vector has its full size beforehand, so a position can be written in any order.
        for (const auto& r : *by_code)
            cloud_orders[std::stoul(r["so_code"].get<std::string>().substr(3))] = r["id"].get<std::int64_t>();

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Accountant, "Khánh")) return state.SkipWithError("sign-in A");
        cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Admin, "An")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_vouchers(db_a, cloud_orders, n)) return state.SkipWithError("local vouchers");
        // Maps local order ids to cloud ids, 1 to the id of "SO-0", 2 to that of "SO-1" and so on.
        // The push input below keeps a pointer to this map, so it has to live until the push has
        // returned.
        db::IdMap so_ids;
        for (int i = 0; i < kOrders; ++i) so_ids[i + 1] = cloud_orders[static_cast<std::size_t>(i)];

        cloud::PaymentPushInput in;
        in.role = UserRole::Accountant;
        in.so_ids = &so_ids;
        auto started = Clock::now();
        auto pushed = cloud::push_payment_records_to_cloud(session_a, db_a, in);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed || pushed->pushed != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every voucher pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, true);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled) return state.SkipWithError(pulled.error().full_text().c_str());
        {
            // The block gives back the lock on B's database before the handles are cleared at the
            // end of the pass.
            auto merged = db::lock_database(db_b);
            if (!merged) return state.SkipWithError("lock");
            // Two counts are packed into one number, vouchers times 10,000 plus allocations. For n
            // = 2,000 that is 20,003,000: 2,000 vouchers and 3,000 allocations. The two parts stay
            // separate as long as there are fewer than 10,000 allocations, so a much larger n
            // would need a larger factor.
            auto count = (*merged)->query_i64("SELECT (SELECT COUNT(*) FROM payment_records) * 10000 + "
                                              "(SELECT COUNT(*) FROM payment_allocations)");
            if (!count || !*count || **count != static_cast<std::int64_t>(n) * 10000 + n * 3 / 2)
                return state.SkipWithError("not every voucher and allocation merged");
        }

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_voucher"] = push_s * 1000.0 / n;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_voucher"] = pull_s * 1000.0 / n;
        db_a = {};
        db_b = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncPayments)->Arg(1000)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Sales orders and purchase orders ----
// Installation A holds S new sales orders of 4 lines and P new purchase
// orders of 3 lines (one customer, one supplier): its run creates each order
// and posts its lines. Installation B's first, full run pulls and merges
// them. Two sizes, so that the time per order of the larger can be set
// against the smaller.
namespace {

// Writes one customer, one supplier and then the orders with their lines in a single transaction.
// The creator's user id is put on each order; the caller passes the id of A's own session, so the
// orders belong to the user who pushes them.
bool insert_orders(const db::SharedDatabase& shared, int sales, int purchases, const std::string& creator) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    if (!(*db)->execute("INSERT INTO customers (name, updated_at) VALUES ('Công ty Hòa Bình', '')") ||
        !(*db)->execute("INSERT INTO suppliers (name, updated_at) VALUES ('NCC Đông Á', '')"))
        return false;
    // The customer is found by a subquery without a condition, which is enough because the insert
    // above has put the single customer into a fresh database. The purchase orders find their
    // supplier the same way. The amounts fit the lines: four of 2 at 50,000 make 400,000, and
    // three of 3 at 10,000 make 90,000.
    auto so = (*db)->prepare("INSERT INTO sales_orders (so_code, customer_id, customer_name, status, subtotal, "
                             "total_amount, created_by_id, updated_at) VALUES (?1, (SELECT id FROM customers), "
                             "'Công ty Hòa Bình', 'confirmed', 400000, 400000, ?2, '')");
    auto so_line = (*db)->prepare("INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, unit_price, "
                                  "net_unit_price, line_total) VALUES (?1, ?2, ?3, 2, 50000, 50000, 100000)");
    auto po = (*db)->prepare("INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, "
                             "total_amount, created_by_id, updated_at) VALUES (?1, (SELECT id FROM suppliers), "
                             "'NCC Đông Á', 'ordered', '2026-03-01', 90000, ?2, '')");
    auto po_line = (*db)->prepare("INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, unit_cost, "
                                  "line_total) VALUES (?1, ?2, ?3, 3, 10000, 30000)");
    if (!so || !so_line || !po || !po_line) return false;
    for (int i = 0; i < sales; ++i) {
        so->reset();
        if (!so->bind_all("SO-20260301-" + std::to_string(1000 + i), creator) || !so->run()) return false;
        const std::int64_t id = (*db)->last_insert_rowid();
        for (int k = 0; k < 4; ++k) {
            so_line->reset();
            // The same few SKUs return in each order, VT-0 to VT-3 for sales and VT-0 to VT-2 for
            // purchases, so lines are told apart by their order and not by their SKU.
            const std::string sku = "VT-" + std::to_string(k);
            if (!so_line->bind_all(id, sku, "Vật tư " + sku) || !so_line->run()) return false;
        }
    }
    for (int i = 0; i < purchases; ++i) {
        po->reset();
        if (!po->bind_all("PO-20260301-" + std::to_string(1000 + i), creator) || !po->run()) return false;
        const std::int64_t id = (*db)->last_insert_rowid();
        for (int k = 0; k < 3; ++k) {
            po_line->reset();
            const std::string sku = "VT-" + std::to_string(k);
            if (!po_line->bind_all(id, sku, "Vật tư " + sku) || !po_line->run()) return false;
        }
    }
    return static_cast<bool>(tx->commit());
}

// Takes any query that yields one number and gives -1 on failure or null. Each caller compares
// with a count that is zero or more, so an error shows up as a mismatch.
std::int64_t count_of(const db::SharedDatabase& shared, const char* sql) {
    auto db = db::lock_database(shared);
    if (!db) return -1;
    auto n = (*db)->query_i64(sql);
    return n && *n ? **n : -1;
}

// The arguments are sales orders and purchase orders; 250 and 75 make 325 orders with 1,225 lines.
// Pushing, pulling, fetching and merging are timed apart, which shows in which part a rise of the
// time per order at the larger size lies. Orders and lines are counted on the cloud and in B's
// database, since an order could arrive without its lines.
void BM_SyncOrders(benchmark::State& state) {
    init_curl_once();
    const int sales = static_cast<int>(state.range(0));
    const int purchases = static_cast<int>(state.range(1));
    const int orders = sales + purchases;
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        test::SeedUser manager;
        manager.email = "b@zarem.test";
        manager.role = UserRole::Manager;
        auto users = project->seed({admin, manager});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Manager, "Minh")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_orders(db_a, sales, purchases, session_a.user_id)) return state.SkipWithError("local orders");

        auto started = Clock::now();
        auto pushed = cloud::run_cloud_sync_steps(db_a, session_a, false);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project);
        if (!pushed) return state.SkipWithError(pushed.error().full_text().c_str());
        auto on_cloud = project->sql(
            "SELECT (SELECT count(*) FROM public.sales_orders)::int AS so, "
            "(SELECT count(*) FROM public.sales_order_items)::int AS soi, "
            "(SELECT count(*) FROM public.purchase_orders)::int AS po, "
            "(SELECT count(*) FROM public.purchase_order_items)::int AS poi");
        // An empty answer is ruled out before its first row is read, and the conditions are
        // evaluated from left to right, so that order matters. The lines must come to four per
        // sales order and three per purchase order.
        if (!on_cloud || on_cloud->empty() || (*on_cloud)[0]["so"] != sales || (*on_cloud)[0]["po"] != purchases ||
            (*on_cloud)[0]["soi"] != 4 * sales || (*on_cloud)[0]["poi"] != 3 * purchases) {
            // The message carries the counts found, or the query's error if it failed, so a
            // failure can be understood from the output alone. The text is kept in a named string
            // while the message is put together.
            const std::string seen = on_cloud ? on_cloud->dump() : on_cloud.error().full_text();
            return state.SkipWithError(("not every order pushed: " + seen).c_str());
        }

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db_b, session_b, false);
        const double pull_s = seconds_since(started);
        const std::size_t pull_requests = request_count(*project) - push_requests;
        if (!pulled) return state.SkipWithError(pulled.error().full_text().c_str());
        if (count_of(db_b, "SELECT COUNT(*) FROM sales_orders") != sales ||
            count_of(db_b, "SELECT COUNT(*) FROM purchase_orders") != purchases ||
            count_of(db_b, "SELECT COUNT(*) FROM sales_order_items") != 4 * sales ||
            count_of(db_b, "SELECT COUNT(*) FROM purchase_order_items") != 3 * purchases)
            return state.SkipWithError("not every order or line pulled");

        // The document fetch alone, every table and line, as B's first run reads it.
        cloud::CloudSession fetching = session_b;
        started = Clock::now();
        auto fetched = cloud::fetch_cloud_documents(fetching, UserRole::Manager, {}, {}, {}, {}, std::nullopt);
        const double fetch_s = seconds_since(started);
        // Order counts are compared here, not line counts. The lines were counted in B's database
        // just before, after a run over the same cloud rows.
        if (!fetched || fetched->sales_orders.size() != static_cast<std::size_t>(sales) ||
            fetched->purchase_orders.size() != static_cast<std::size_t>(purchases))
            return state.SkipWithError("fetch");

        // B's document merge alone: the same orders into a fresh database.
        CloudDocumentTables data;
        for (int i = 0; i < sales; ++i) {
            PulledSalesOrder o;
            o.order.id = i + 1;
            o.order.so_code = "SO-20260301-" + std::to_string(1000 + i);
            o.order.customer_name = "Công ty Hòa Bình";
            o.order.status = "confirmed";
            o.order.updated_at = "2026-03-01T10:00:00Z";
            for (int k = 0; k < 4; ++k) {
                SalesOrderItem l;
                // Line ids must differ across the whole table and not just within an order. Order
                // 0 takes 1 to 4 and order 1 takes 5 to 8; the purchase lines do the same in steps
                // of three. A change in the number of lines must change the factor as well, or ids
                // would repeat.
                l.id = 4 * i + k + 1;
                l.sku = "VT-" + std::to_string(k);
                l.item_name = "Vật tư " + l.sku;
                l.ordered_qty = 2;
                o.items.push_back(std::move(l));
            }
            data.sales_orders.push_back(std::move(o));
        }
        for (int i = 0; i < purchases; ++i) {
            PulledPurchaseOrder o;
            o.order.id = i + 1;
            o.order.po_code = "PO-20260301-" + std::to_string(1000 + i);
            o.order.supplier_name = "NCC Đông Á";
            o.order.updated_at = "2026-03-01T10:00:00Z";
            for (int k = 0; k < 3; ++k) {
                PurchaseOrderItem l;
                l.id = 3 * i + k + 1;
                l.sku = "VT-" + std::to_string(k);
                l.item_name = "Vật tư " + l.sku;
                l.ordered_qty = 3;
                o.items.push_back(std::move(l));
            }
            data.purchase_orders.push_back(std::move(o));
        }
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        started = Clock::now();
        auto merged = db::merge_cloud_documents_into_local(db_c, data, false, true);
        const double merge_s = seconds_since(started);
        if (!merged) return state.SkipWithError(merged.error().full_text().c_str());
        // The line count is read after the clock has stopped and shows that the merge wrote lines
        // as well as orders.
        if (count_of(db_c, "SELECT COUNT(*) FROM sales_order_items") != 4 * sales)
            return state.SkipWithError("merge alone");

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        // Divided by sales and purchase orders together, so the figure is a mean over both kinds.
        // The two registered sizes have nearly the same mix, 250 to 75 and 1,000 to 300, which
        // keeps their means comparable.
        state.counters["push_ms_per_order"] = push_s * 1000.0 / orders;
        state.counters["fetch_s"] = fetch_s;
        state.counters["fetch_ms_per_order"] = fetch_s * 1000.0 / orders;
        state.counters["merge_s"] = merge_s;
        state.counters["merge_us_per_order"] = merge_s * 1e6 / orders;
        state.counters["pull_s"] = pull_s;
        state.counters["pull_requests"] = static_cast<double>(pull_requests);
        state.counters["pull_ms_per_order"] = pull_s * 1000.0 / orders;
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
BENCHMARK(BM_SyncOrders)->Args({250, 75})->Args({1000, 300})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Every table of a busy installation, both ways ----
// Installation A (Admin) holds C new customers, I new catalog items and O new
// sales orders of 4 lines each, and pushes them all in one run; installation
// B (Manager) pulls them in its first, full run. 10,000 changed rows (4,000
// customers, 1,000 items, 1,000 orders, 4,000 lines), then 1,000 (400, 100,
// 100, 400). Each run reports its time, its requests, the time spent waiting
// on the double (summed around each transfer) beside the client's own share;
// B's merges are timed alone on the rows its pull brought, into a fresh
// database. The larger size also reports the growth of the time per row
// against the smaller one, which runs first. Goal: each run under 2 minutes
// at 10,000 rows, the time per row there within 1.5x of that at 1,000.
namespace {

// Every transfer of the process passes through the loaded library's
// perform call; wrapping that one pointer times the wait without touching
// the client.
std::atomic<std::int64_t> g_wait_ns{0};
// Holds the library's own perform function while timed_perform stands in its place. It is null
// until time_every_transfer has run, and timed_perform calls through it without a test, so it has
// to be set before the exchange.
CURLcode (*g_real_perform)(CURL*) = nullptr;

// Has the same signature as the function it replaces and hands its result back unchanged, so
// callers notice nothing. Failed transfers add their time too. The sum is atomic because transfers
// may come from several threads; overlapping ones each add their full wait, so the sum can then
// exceed the time that passed.
CURLcode timed_perform(CURL* curl) {
    const auto started = Clock::now();
    const CURLcode rc = g_real_perform(curl);
    g_wait_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
    return rc;
}

bool time_every_transfer() {
    // A static initialised by a lambda runs once per process, however often the function is
    // called. A second exchange would store timed_perform as the real function, and it would then
    // call itself without end. The outcome is remembered too, so after a failure later calls also
    // return false.
    static const bool wrapped = [] {
        // The library struct is a plain static: only the handed-out pointer is const.
        auto* lib = const_cast<CurlLibrary*>(curl_library());
        if (!lib || !lib->easy_perform) return false;
        // The old pointer is saved before the new one is put in place; the other way round the
        // original would be lost. Nothing puts it back, so later transfers in this process pass
        // through the wrapper as well, at the cost of two clock readings each.
        g_real_perform = lib->easy_perform;
        lib->easy_perform = timed_perform;
        return true;
    }();
    return wrapped;
}

double waited_s() { return static_cast<double>(g_wait_ns.load()) / 1e9; }

// Fills three tables that refer to each other, customers and items first because orders and lines
// name them by row id. It relies on a fresh database, where those ids run from 1 without gaps.
// Customers and items must both be more than zero, as orders are shared out among them by
// remainder.
bool insert_busy_installation(const db::SharedDatabase& shared, int customers, int items, int orders) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    auto customer = (*db)->prepare(
        "INSERT INTO customers (name, phone, tax_code, updated_at) VALUES (?1, ?2, ?3, '')");
    auto item = (*db)->prepare(
        "INSERT INTO catalog_items (sku, name, stock_qty, sell_price, updated_at) VALUES (?1, ?2, 50, 150000, '')");
    auto order = (*db)->prepare(
        "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, note, updated_at) "
        "VALUES (?1, ?2, ?3, 'confirmed', 'Đơn thử tải', '')");
    auto line = (*db)->prepare(
        "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, unit_price, "
        "net_unit_price, line_total) VALUES (?1, ?2, ?3, ?4, 2, 150000, 150000, 300000)");
    if (!customer || !item || !order || !line) return false;
    for (int i = 0; i < customers; ++i) {
        const std::string k = std::to_string(i);
        customer->reset();
        if (!customer->bind_all("Khách hàng " + k, "09" + k, "MST-" + k) || !customer->run()) return false;
    }
    for (int i = 0; i < items; ++i) {
        item->reset();
        if (!item->bind_all("VT-" + std::to_string(200000 + i), "Vật tư " + std::to_string(i)) || !item->run())
            return false;
    }
    for (int o = 0; o < orders; ++o) {
        // Row ids start at 1 and the numbers in the names at 0, so the customer with id 1 is
        // "Khách hàng 0", and the name below is built from the id less one. With 400 customers and
        // 100 orders, each order has a customer of its own.
        const std::int64_t customer_id = 1 + o % customers;
        order->reset();
        if (!order->bind_all("SO-TAI-" + std::to_string(10000 + o), customer_id,
                             "Khách hàng " + std::to_string(customer_id - 1)) ||
            !order->run())
            return false;
        const std::int64_t so_id = (*db)->last_insert_rowid();
        for (int l = 0; l < 4; ++l) {
            // Lines run through the catalog in order and start again at its end: with 100 items,
            // order 25 begins at item 0 once more. At both registered sizes an item is used by
            // four lines, so the larger size has more rows but not more lines per item.
            const int k = (o * 4 + l) % items;
            line->reset();
            if (!line->bind_all(so_id, std::int64_t{k + 1}, "VT-" + std::to_string(200000 + k),
                                "Vật tư " + std::to_string(k)) ||
                !line->run())
                return false;
        }
    }
    return static_cast<bool>(tx->commit());
}

// A query that fails gives -1, a null value gives 0. The callers compare with the expected number
// of lines, so neither can pass for a full result.
std::int64_t count_rows(const db::SharedDatabase& shared, std::string_view sql) {
    auto db = db::lock_database(shared);
    if (!db) return -1;
    auto n = (*db)->query_i64(sql);
    return n ? n->value_or(0) : -1;
}

// The figures of one sync run, filled in by the measuring lambda below. The wait is part of run_s,
// not an addition to it, which is why the client's share is found by subtraction.
struct RunFigures {
    double run_s = 0;
    double wait_s = 0;
    std::size_t requests = 0;
};

// The per-row times of the smaller size, for the growth of the larger one.
double g_push_ms_per_row_small = 0;
// These values outlive a single call because each size is a call of its own. They stay at zero
// until the smaller size has finished, and the larger size takes zero to mean that there is
// nothing to compare with.
double g_pull_ms_per_row_small = 0;
double g_push_client_s_small = 0;
double g_pull_client_s_small = 0;
int g_rows_small = 0;

// The three arguments are customers, items and orders. A whole push and a whole pull are measured
// with the waits on the cloud double set apart, then B's merges are repeated alone. What matters
// is how the time per row changes with size, so the smaller size leaves its figures behind for the
// larger one.
void BM_SyncEveryTableBothWays(benchmark::State& state) {
    init_curl_once();
    const int customers = static_cast<int>(state.range(0));
    const int items = static_cast<int>(state.range(1));
    const int orders = static_cast<int>(state.range(2));
    // An order counts as five rows, itself and its four lines: 400 + 100 + 5 x 100 = 1,000, and
    // 4,000 + 1,000 + 5 x 1,000 = 10,000.
    const int rows = customers + items + orders * 5;
    test::CloudDouble cloud;
    if (!cloud.available()) return state.SkipWithError("cloud double not available (run bench/sync.sh)");
    // The wrapper must be in place before the first measured run. Without it the wait would read
    // zero and the whole run would be charged to the client, so the benchmark stops here instead.
    if (!time_every_transfer()) return state.SkipWithError("no libcurl");
    for (auto _ : state) {
        auto project = cloud.new_project();
        if (!project) return state.SkipWithError("no project");
        test::SeedUser admin;
        admin.email = "a@zarem.test";
        admin.role = UserRole::Admin;
        admin.full_name = "An";
        test::SeedUser manager;
        manager.email = "b@zarem.test";
        manager.role = UserRole::Manager;
        manager.full_name = "Bình";
        auto users = project->seed({admin, manager});
        if (!users) return state.SkipWithError("seed failed");

        auto dir_a = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in A");
        const cloud::CloudSession session_a = cloud::load_cloud_session();
        auto db_a = test::open_test_database(*dir_a, "cloud_online.db");
        auto dir_b = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[1], UserRole::Manager, "Bình")) return state.SkipWithError("sign-in B");
        const cloud::CloudSession session_b = cloud::load_cloud_session();
        auto db_b = test::open_test_database(*dir_b, "cloud_online.db");
        if (!insert_busy_installation(db_a, customers, items, orders)) return state.SkipWithError("local rows");

        // Push and pull go through the same lambda, so they are measured alike. Log length and
        // summed wait both keep growing, so each is read before and after the run and the
        // difference kept. The log is read outside the timed stretch, and the run's result is
        // handed on for the caller to check.
        const auto measured = [&](const db::SharedDatabase& db, const cloud::CloudSession& session,
                                  RunFigures& out) -> Result<cloud::CloudSyncSummary> {
            const std::size_t requests_before = request_count(*project);
            const std::int64_t wait_before = g_wait_ns.load();
            const auto started = Clock::now();
            auto summary = cloud::run_cloud_sync_steps(db, session, false);
            out.run_s = seconds_since(started);
            out.wait_s = static_cast<double>(g_wait_ns.load() - wait_before) / 1e9;
            out.requests = request_count(*project) - requests_before;
            return summary;
        };

        RunFigures push;
        auto pushed = measured(db_a, session_a, push);
        if (!pushed) return state.SkipWithError(pushed.error().full_text().c_str());
        // Customers and items must match exactly, while documents need only reach the number of
        // orders, as that count may take in more than sales orders. The pull is checked in the
        // same way, and its order lines are counted in the database afterwards.
        if (pushed->pushed_customers != static_cast<std::uint64_t>(customers) ||
            pushed->pushed_catalog_items != static_cast<std::uint64_t>(items) ||
            pushed->pushed_documents < static_cast<std::uint64_t>(orders))
            return state.SkipWithError("not every row pushed");

        RunFigures pull;
        auto pulled = measured(db_b, session_b, pull);
        if (!pulled) return state.SkipWithError(pulled.error().full_text().c_str());
        if (pulled->pulled_customers != static_cast<std::uint64_t>(customers) ||
            pulled->pulled_catalog_items != static_cast<std::uint64_t>(items) ||
            pulled->pulled_documents < static_cast<std::uint64_t>(orders))
            return state.SkipWithError("not every row pulled");
        if (count_rows(db_b, "SELECT COUNT(*) FROM sales_order_items") != orders * 4)
            return state.SkipWithError("not every line pulled");

        // B's merges alone: the rows its pull brought, fetched again, into a
        // fresh database, master data first as in the run.
        auto db_c = test::open_test_database(*dir_b, "merge_only.db");
        cloud::CloudSyncRunState again(db_c, session_b, true);
        // The state is built by hand here, not by a run, so the role that the document steps work
        // with has to be filled in.
        again.role = UserRole::Manager;
        auto cloud_customers = cloud::fetch_all_cloud_customers(again.session);
        auto cloud_items = cloud::fetch_cloud_catalog_items(again.session, std::nullopt);
        auto sku_map = cloud::fetch_cloud_catalog_sku_map(again.session);
        if (!cloud_customers || !cloud_items || !sku_map) return state.SkipWithError("fetch for the merge");
        // Customers, items and the SKU map are placed in the state before the document step is
        // called with it, in the same order of work as a run: master data first, documents after.
        again.customers.rows = std::move(*cloud_customers);
        again.pulled_catalog_items = std::move(*cloud_items);
        again.catalog_sku_map = std::move(*sku_map);
        if (!cloud::pull_cloud_documents_step(again)) return state.SkipWithError("document fetch");
        db::PulledMasterData master;
        master.customers = cloud::customers_for_merge(again.customers, std::nullopt);
        // The items are copied and not moved, so the state still holds them when the document
        // merge uses it further down.
        master.catalog_items = again.pulled_catalog_items;
        auto started = Clock::now();
        if (!db::merge_cloud_master_data_into_local(db_c, master)) return state.SkipWithError("master merge");
        const double master_merge_s = seconds_since(started);
        started = Clock::now();
        // This works on db_c through the state and follows the master merge, so the customers and
        // items that the orders refer to are already in the database.
        if (!cloud::merge_cloud_documents_step(again)) return state.SkipWithError("document merge");
        const double document_merge_s = seconds_since(started);

        const double push_ms_per_row = push.run_s * 1000.0 / rows;
        const double pull_ms_per_row = pull.run_s * 1000.0 / rows;
        state.counters["rows"] = rows;
        state.counters["push_s"] = push.run_s;
        state.counters["push_requests"] = static_cast<double>(push.requests);
        state.counters["push_wait_s"] = push.wait_s;
        // What remains of the run once the transfers are taken out: reading and writing the local
        // database, building requests and parsing answers.
        state.counters["push_client_s"] = push.run_s - push.wait_s;
        state.counters["push_ms_per_row"] = push_ms_per_row;
        state.counters["pull_s"] = pull.run_s;
        state.counters["pull_requests"] = static_cast<double>(pull.requests);
        state.counters["pull_wait_s"] = pull.wait_s;
        state.counters["pull_client_s"] = pull.run_s - pull.wait_s;
        state.counters["pull_ms_per_row"] = pull_ms_per_row;
        state.counters["merge_master_s"] = master_merge_s;
        state.counters["merge_documents_s"] = document_merge_s;
        // The smaller size stores its figures, the larger one compares itself with them. If the
        // larger size is run alone, for instance through a filter, the stored values are still
        // zero and the growth counters are left out. A growth of 1.2 means that a row costs a
        // fifth more at 10,000 rows than at 1,000.
        if (rows <= 1000) {
            g_push_ms_per_row_small = push_ms_per_row;
            g_pull_ms_per_row_small = pull_ms_per_row;
            g_push_client_s_small = push.run_s - push.wait_s;
            g_pull_client_s_small = pull.run_s - pull.wait_s;
            g_rows_small = rows;
        } else if (g_push_ms_per_row_small > 0 && g_pull_ms_per_row_small > 0) {
            state.counters["push_growth"] = push_ms_per_row / g_push_ms_per_row_small;
            state.counters["pull_growth"] = pull_ms_per_row / g_pull_ms_per_row_small;
            // The client's own share per row, the double's waits left out.
            const double scale = static_cast<double>(g_rows_small) / rows;
            // The larger run's client time is scaled down to the smaller row count before the
            // division. With 1,000 and 10,000 rows the scale is 0.1, so 25 s against 2 s gives 25
            // x 0.1 / 2 = 1.25. The test keeps a stored share of zero or less out of the divisor.
            if (g_push_client_s_small > 0)
                state.counters["push_client_growth"] = (push.run_s - push.wait_s) * scale / g_push_client_s_small;
            if (g_pull_client_s_small > 0)
                state.counters["pull_client_growth"] = (pull.run_s - pull.wait_s) * scale / g_pull_client_s_small;
        }
        db_a = {};
        db_b = {};
        db_c = {};
        dir_b.reset();
        dir_a.reset();
    }
}
// The smaller size must be registered first, since the larger one needs the figures it leaves
// behind. A size between the two would be compared with the smaller one as well and would not
// replace its figures.
BENCHMARK(BM_SyncEveryTableBothWays)
    ->Args({400, 100, 100})
    ->Args({4000, 1000, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

// The delivery-note push alone: N new delivered notes of 4 lines on one
// order linked to the cloud, for N = 250 and 1,000, and what a second run
// costs when every note is on the cloud already. The time per note at the
// larger size should stay within 1.5x of the smaller.
namespace {

// Writes one order with four lines and then n notes on it, each delivering one piece of each line.
// The 9,000 ordered leave room for this: 1,000 notes deliver 1,000 of each. The order and its
// lines have fixed ids, 1 and 1 to 4, to which the notes, their lines and the caller's id map
// refer.
bool insert_delivery_notes(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    if (!db) return false;
    auto tx = db::Transaction::immediate(**db);
    if (!tx) return false;
    if (!(*db)->exec("INSERT INTO sales_orders (id, so_code, customer_name, updated_at) VALUES (1, 'SO-1', 'Khách', '');"
                     "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
                     "(1, 1, 'SKU-1', 'Hàng 1', 9000), (2, 1, 'SKU-2', 'Hàng 2', 9000), "
                     "(3, 1, 'SKU-3', 'Hàng 3', 9000), (4, 1, 'SKU-4', 'Hàng 4', 9000)"))
        return false;
    auto note = (*db)->prepare("INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_name, status, updated_at) "
                               "VALUES (?1, 1, 'SO-1', 'Khách', 'delivered', '')");
    auto line = (*db)->prepare("INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, ordered_qty, "
                               "delivered_qty, serial_numbers) VALUES (?1, ?2, ?3, ?4, 9000, 1, '[]')");
    if (!note || !line) return false;
    for (int i = 0; i < n; ++i) {
        note->reset();
        if (!note->bind_all("DN-" + std::to_string(i)) || !note->run()) return false;
        const std::int64_t dn = (*db)->last_insert_rowid();
        for (int k = 1; k <= 4; ++k) {
            line->reset();
            if (!line->bind_all(dn, std::int64_t{k}, "SKU-" + std::to_string(k), "Hàng " + std::to_string(k)) ||
                !line->run())
                return false;
        }
    }
    return static_cast<bool>(tx->commit());
}


// The order is written to the cloud directly and linked to the local one by an id map, so the
// delivery-note step can be called alone, without a whole run pushing the order first. The step is
// then called a second time with the same input, to show what it costs when there is nothing left
// to send.
void BM_PushDeliveryNotes(benchmark::State& state) {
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
        auto users = project->seed({admin});
        if (!users) return state.SkipWithError("seed failed");
        auto dir = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in");
        cloud::CloudSession session = cloud::load_cloud_session();
        auto shared = test::open_test_database(*dir, "cloud_online.db");
        auto order = project->sql("INSERT INTO public.sales_orders (so_code, created_by, customer_name) "
                                  "VALUES ('SO-1', $1::uuid, 'Khách') RETURNING id",
                                  nlohmann::json::array({users->users[0].id}));
        if (!order || order->empty()) return state.SkipWithError("cloud order");
        const std::int64_t so = (*order)[0]["id"];
        // The cloud order gets the same four lines as the local one, with equal SKUs, names and
        // quantities. The number k gives the sort order and the ending of the SKU, 1 to 4.
        if (!project->sql("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty) "
                          "SELECT $1, k, 'SKU-' || k, 'Hàng ' || k, 9000 FROM generate_series(1, 4) k",
                          nlohmann::json::array({so})))
            return state.SkipWithError("cloud order lines");
        if (!insert_delivery_notes(shared, n)) return state.SkipWithError("local notes");
        // Local order 1 is the order whose cloud id was returned above. The push input points at
        // this map, so it must stay alive through both calls.
        db::IdMap so_ids{{1, so}};
        cloud::DeliveryNotePushInput in;
        in.role = UserRole::Admin;
        in.so_ids = &so_ids;

        // The set-up has already talked to the project, so the log is read here and this reading
        // subtracted after the push.
        const std::size_t before = request_count(*project);
        auto started = Clock::now();
        auto pushed = cloud::push_delivery_notes_to_cloud(session, shared, in);
        const double push_s = seconds_since(started);
        const std::size_t push_requests = request_count(*project) - before;
        if (!pushed || pushed->pushed != static_cast<std::uint64_t>(n))
            return state.SkipWithError(pushed ? "not every note pushed" : pushed.error().full_text().c_str());

        started = Clock::now();
        auto again = cloud::push_delivery_notes_to_cloud(session, shared, in);
        const double again_s = seconds_since(started);
        // A second run that sends notes again would mean that the first had not marked them as
        // sent, and second_run_s would then measure something else. The benchmark therefore stops
        // instead of reporting it.
        if (!again || again->pushed != 0) return state.SkipWithError("second run sent notes");

        state.counters["push_s"] = push_s;
        state.counters["push_requests"] = static_cast<double>(push_requests);
        state.counters["push_ms_per_note"] = push_s * 1000.0 / n;
        state.counters["second_run_s"] = again_s;
        shared = {};
        dir.reset();
    }
}
BENCHMARK(BM_PushDeliveryNotes)->Arg(250)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// ---- Goods receipts: installation A pushes N receipts of one purchase
// order (a line each) in one run, installation B (Purchasing) takes them in
// its first full run, for N = 100 and 300.
namespace {

// Writes a supplier, one purchase order with one line, and n receipts for that line. Each receipt
// takes in 2 pieces worth 2 x 450,000 = 900,000. The order is for 100,000 pieces, so even 300
// receipts with 600 pieces leave it partly received, which is the status it is given.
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
    // The receipt's lines are stored as JSON text, the same for each receipt. Quantity and value
    // repeat the totals in the insert statement above, and po_item_id 1 is the order line written
    // first, so a change in one place needs the others changed too.
    const std::string lines =
        R"([{"po_item_id":1,"catalog_item_id":null,"sku":"VAN-01","item_name":"Van bi","unit":"Cái",)"
        R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000}])";
    for (int i = 0; i < n; ++i) {
        st->reset();
        std::string number = std::to_string(i + 1);
        // Pads the number with zeros to three digits: 7 becomes "007" and 300 stays as it is. The
        // size is tested before the subtraction because it is unsigned, and 3 - 4 would wrap round
        // to a huge count for a number of four digits.
        number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
        if (!st->bind_all("GRN-PO-20260301-001-" + number, lines) || !st->run()) return false;
    }
    return static_cast<bool>(tx->commit());
}

// Both sides are checked by counting, on the cloud after the push and in B's database after the
// pull, and not from the summaries. All receipts belong to one purchase order, so a cost that
// grows with the receipts of an order would show as a higher time per row at 300 than at 100.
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
            // Only rows with a cloud id are counted, so a receipt that is in B's database without
            // its link to the cloud does not pass for a pulled one.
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

// The first pull of a new installation when the cloud already holds N rows
// of every table it reads (documents with one line each, vouchers with one
// allocation, tombstones), for N = 1,000 and 10,000, written straight into
// the cloud so that only the pull is timed. Beside it, its bare baseline:
// the same tables read page by page as ids alone, the server's and the
// transport's share with nothing parsed or merged. The time per row at
// 10,000 should stay within 1.2x of that at 1,000 (offset pages made a late
// page cost the server its whole offset).
namespace {

// These 19 tables are read by the baseline, and their number times n is taken as the row count of
// the pull. fill_every_table writes n rows into each, so a table added here has to be added there
// too, or the time per row would be divided by the wrong number.
constexpr const char* kEveryTable[] = {
    "customers",        "suppliers",           "catalog_items",       "inventory_movements", "quotes",
    "quote_items",      "sales_orders",        "sales_order_items",   "purchase_orders",     "purchase_order_items",
    "goods_receipts",   "delivery_notes",      "delivery_note_items", "payment_records",     "payment_allocations",
    "rma_tickets",      "rma_ticket_items",    "sourcing_requests",   "deleted_records"};

// Fills the cloud with a single SQL text, parents before children, because child rows are selected
// from the tables filled just before. Quotes and orders find their customer as the lowest id plus
// g - 1, which relies on ids without gaps; purchase orders do the same with suppliers. The
// tombstones name quotation codes beginning BG-CU-, which no quotation written here has, so they
// have to be read but remove none of these rows.
bool fill_every_table(const test::CloudProject& project, int n) {
    const std::string sql = fmt::format(R"SQL(
SET app.keep_client_timestamps = 'on';
INSERT INTO public.customers (name, updated_at) SELECT 'Khách ' || g, now() FROM generate_series(1, {0}) g;
INSERT INTO public.suppliers (name, updated_at) SELECT 'NCC ' || g, now() FROM generate_series(1, {0}) g;
INSERT INTO public.catalog_items (sku, name, stock_qty, updated_at)
  SELECT 'VT-' || g, 'Vật tư ' || g, 10, now() FROM generate_series(1, {0}) g;
INSERT INTO public.inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after,
                                        event_id, created_at)
  SELECT c.id, c.sku, c.name, 'in', 1, 10, 'ev-' || c.id, now() FROM public.catalog_items c;
INSERT INTO public.quotes (quote_code, customer_id, updated_at)
  SELECT 'BG-20260301-' || g, (SELECT min(id) FROM public.customers) + g - 1, now() FROM generate_series(1, {0}) g;
INSERT INTO public.quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price)
  SELECT q.id, 1, 'VT-1', 'Vật tư 1', 1, 1000 FROM public.quotes q;
INSERT INTO public.sales_orders (so_code, customer_id, customer_name, status, updated_at)
  SELECT 'SO-' || g, (SELECT min(id) FROM public.customers) + g - 1, 'Khách ' || g, 'confirmed', now()
    FROM generate_series(1, {0}) g;
INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty, unit_price, net_unit_price,
                                      line_total)
  SELECT o.id, 1, 'VT-1', 'Vật tư 1', 1, 1000, 1000, 1000 FROM public.sales_orders o;
INSERT INTO public.purchase_orders (po_code, supplier_id, supplier_name, updated_at)
  SELECT 'PO-' || g, (SELECT min(id) FROM public.suppliers) + g - 1, 'NCC ' || g, now() FROM generate_series(1, {0}) g;
INSERT INTO public.purchase_order_items (po_id, sort_order, sku, item_name, ordered_qty, unit_cost, line_total)
  SELECT p.id, 1, 'VT-1', 'Vật tư 1', 1, 700, 700 FROM public.purchase_orders p;
INSERT INTO public.goods_receipts (grn_code, po_id) SELECT 'GRN-' || p.id, p.id FROM public.purchase_orders p;
INSERT INTO public.delivery_notes (dn_code, so_id, customer_name, updated_at)
  SELECT 'PX-' || o.id, o.id, o.customer_name, now() FROM public.sales_orders o;
INSERT INTO public.delivery_note_items (dn_id, sort_order, sku, item_name, ordered_qty, delivered_qty)
  SELECT d.id, 1, 'VT-1', 'Vật tư 1', 1, 1 FROM public.delivery_notes d;
INSERT INTO public.payment_records (direction, ref_type, ref_id, ref_code, amount, payment_date, event_id)
  SELECT 'ar', 'so', o.id, o.so_code, 1000, '2026-03-01', 'pay-' || o.id FROM public.sales_orders o;
INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
  SELECT r.id, 'so', r.ref_id, 1000 FROM public.payment_records r;
INSERT INTO public.rma_tickets (rma_code, customer_name) SELECT 'RMA-' || g, 'Khách ' || g FROM generate_series(1, {0}) g;
INSERT INTO public.rma_ticket_items (rma_id, sku, item_name) SELECT t.id, 'VT-1', 'Vật tư 1' FROM public.rma_tickets t;
INSERT INTO public.sourcing_requests (sku, item_name) SELECT 'VT-' || g, 'Vật tư ' || g FROM generate_series(1, {0}) g;
INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at)
  SELECT 'quote', 'BG-CU-' || g || ':1', now() FROM generate_series(1, {0}) g;
RESET app.keep_client_timestamps;
)SQL",
                                        n);
    auto done = project.sql(sql);
    // The caller learns only that it failed, so the database's own message is printed here; with
    // so many statements in one text it is the way to find the one at fault.
    if (!done) std::cerr << done.error().full_text() << "\n";
    return static_cast<bool>(done);
}

// Kept from the size of 1,000 for the one of 10,000, as with the figures of the benchmark for all
// tables both ways. Zero means that the smaller size has not run.
double g_first_pull_ms_per_row_small = 0;
double g_bare_ms_per_row_small = 0;

// Reads the ids of each table as a baseline and then makes the first full run into an empty
// database, both against the same filled project. The baseline writes nothing locally, so the pull
// still starts from nothing. Comparing the growth of the two shows whether a rise comes from the
// server and the transport or from the client's own work.
void BM_FirstPullEveryTable(benchmark::State& state) {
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
        auto users = project->seed({admin});
        if (!users) return state.SkipWithError("seed failed");
        if (!fill_every_table(*project, n)) return state.SkipWithError("cloud rows");
        auto dir = std::make_unique<test::TempDataDir>();
        if (!project->sign_in(users->users[0], UserRole::Admin, "An")) return state.SkipWithError("sign-in");
        cloud::CloudSession session = cloud::load_cloud_session();
        auto db = test::open_test_database(*dir, "cloud_online.db");
        const int rows = n * static_cast<int>(std::size(kEveryTable));

        // The baseline: every table as ids, page after page.
        auto started = Clock::now();
        // Rows are counted as they arrive, so the baseline's time per row rests on what was really
        // read and not on the expected 19 x n.
        std::size_t bare_rows = 0;
        for (const char* table : kEveryTable) {
            auto ids = cloud::fetch_cloud_rows_paged(session, fmt::format("/rest/v1/{}?select=id&order=id.asc", table),
                                                     "bench");
            if (!ids) return state.SkipWithError(ids.error().full_text().c_str());
            bare_rows += ids->size();
            // With the variable set, a line is printed after each table. The seconds count from
            // the start of the baseline, so the time of one table is the difference from the line
            // before.
            if (std::getenv("ZAREM_BENCH_TABLES"))
                std::cerr << table << " " << seconds_since(started) << "\n";
        }
        const double bare_s = seconds_since(started);

        started = Clock::now();
        auto pulled = cloud::run_cloud_sync_steps(db, session, false);
        const double pull_s = seconds_since(started);
        if (!pulled) return state.SkipWithError(pulled.error().full_text().c_str());
        // Two samples stand for the whole pull, the customers from the summary and the order lines
        // from the database. The lines are a good sign, as they can be there only if the documents
        // were merged with their children.
        if (pulled->pulled_customers != static_cast<std::uint64_t>(n))
            return state.SkipWithError("not every customer pulled");
        if (count_rows(db, "SELECT COUNT(*) FROM sales_order_items") != n)
            return state.SkipWithError("not every order line pulled");

        const double pull_ms_per_row = pull_s * 1000.0 / rows;
        const double bare_ms_per_row = bare_s * 1000.0 / static_cast<double>(bare_rows);
        state.counters["rows"] = rows;
        state.counters["bare_rows"] = static_cast<double>(bare_rows);
        state.counters["pull_s"] = pull_s;
        state.counters["pull_ms_per_row"] = pull_ms_per_row;
        state.counters["bare_s"] = bare_s;
        state.counters["bare_ms_per_row"] = bare_ms_per_row;
        // The test is on n, the rows per table, not on the total, which is 19,000 at the smaller
        // size already.
        if (n <= 1000) {
            g_first_pull_ms_per_row_small = pull_ms_per_row;
            g_bare_ms_per_row_small = bare_ms_per_row;
        } else if (g_first_pull_ms_per_row_small > 0 && g_bare_ms_per_row_small > 0) {
            // For example, 0.050 ms per row at 1,000 and 0.055 at 10,000 give 1.1, within the goal
            // of 1.2. If bare_growth is as high, the rise lies in reading the pages and not in
            // parsing or merging.
            state.counters["pull_growth"] = pull_ms_per_row / g_first_pull_ms_per_row_small;
            state.counters["bare_growth"] = bare_ms_per_row / g_bare_ms_per_row_small;
        }
        db = {};
        dir.reset();
    }
}
// The order of the two sizes matters, since the second reports its growth against the first.
BENCHMARK(BM_FirstPullEveryTable)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
