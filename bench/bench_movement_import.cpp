// Importing 20,000 stock movements into a ledger of 100,000: a quarter of them
// are movements the ledger already holds (spelled with blanks around the
// SKU, without cloud or event ids, so only their content can tell), the
// rest are new. Measured three ways:
//   - BM_ImportIndexed: the batch form with one content index, as the data
//     file merge uses it; one transaction, rolled back after each run;
//   - BM_ImportCallByCall: the single form, which compares every movement
//     with the whole ledger (500 movements; the full 20,000 only when
//     ZAREM_BENCH_SLOW=1, it takes minutes);
//   - BM_MergeFileOfMovements: the whole data-file merge of a file holding
//     those 20,000 movements into a fresh copy of the 100,000-row database.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "db/connection.h"
#include "db/inventory_movements.h"
#include "db/b2b_ops/merge/merge.h"

namespace fs = std::filesystem;
using namespace zarem;

namespace {

// Everything is derived from movement(n), which computes a ledger row from its number, so the
// ledger and the imported list can overlap by choice of n. The function-level benchmarks share one
// open working copy and undo each run with a rollback; the merge benchmark takes a fresh file copy
// per run instead. Databases and lists are prepared outside the timed part. For 20,000 imports the
// data holds 5,000 repeats and 15,000 new movements, which the counters can be checked against.
constexpr int kLedger = 100'000;
constexpr int kImported = 20'000;
constexpr int kItems = 2'000;
constexpr int kLinesPerDocument = 5;

// Built during static initialization, before the function-local databases and paths that use it.
// Statics are destroyed in reverse order, so the handle in working_copy() goes before this
// destructor removes the directory.
struct BenchDir {
    fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-movements-{}", ::getpid());
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
} g_dir;

template <class R>
auto must(R&& r, const char* what) {
    if (!r) throw std::runtime_error(fmt::format("{}: {}", what, r.error().full_text()));
    if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
        return std::move(*r);
}

// Movement n of a ledger whose documents write five lines each at one time.
db::InventoryMovement movement(int n) {
    static const MovementKind kKinds[] = {MovementKind::PoReceipt, MovementKind::DeliveryOut,
                                          MovementKind::Adjust, MovementKind::QuoteReserve,
                                          MovementKind::In};
    const int doc = n / kLinesPerDocument;
    // 7919 shares no factor with 2,000, so any 2,000 consecutive numbers touch each item once. The
    // product must fit an int: the largest n used here, 119,999, gives 950,272,081, but an n above
    // 271,181 would overflow.
    const int item = 1 + (n * 7919) % kItems;
    const int minutes = doc * 7;
    // Documents are 7 minutes apart in a calendar of 28-day months and 336-day years, which yields
    // only valid dates. For n = 12,345, doc is 2,469 and minutes 17,283, so day is 12 and the time
    // reads 2024-01-13 00:03:00.
    const int day = minutes / 1440;
    db::InventoryMovement m;
    m.sku = fmt::format("VT-{:05}", item);
    m.item_name = fmt::format("Van bi inox loại {}", item);
    m.movement_type = kKinds[doc % 5];
    // Kind and sign depend on the document, so its five lines agree; only deliveries, at doc % 5
    // == 1, are negative.
    m.qty_delta = doc % 5 == 1 ? -2.0 : 3.0 + n % 4;
    m.stock_after = 10.0 + n % 13;
    m.reference_code = fmt::format("PN-{:06}", doc);
    m.note = fmt::format("Dòng {} của phiếu {}", n % kLinesPerDocument + 1, doc);
    m.actor_email = fmt::format("kho{}@example.vn", doc % 7);
    m.created_at = fmt::format("{}-{:02}-{:02} {:02}:{:02}:00", 2024 + day / 336, 1 + day / 28 % 12,
                               1 + day % 28, minutes / 60 % 24, minutes % 60);
    m.unit_cost = 100'000 + item;
    return m;
}

// Every fourth imported movement is a ledger row spelled differently; the
// others continue the ledger with new documents.
std::vector<db::InventoryMovement> imported_movements(int count) {
    std::vector<db::InventoryMovement> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        if (j % 4 == 0) {
            // Steps of 20 through the ledger: j = 0 picks row 3, j = 4 row 23, j = 19,996 row
            // 99,983. With 20,000 imports the modulo does not wrap, so the 5,000 repeats are
            // different rows.
            db::InventoryMovement m = movement((j * 5 + 3) % kLedger);
            m.sku = "  " + m.sku + " ";
            // The note differs from the ledger's as well, so the row passes for a repeat only if
            // the comparison leaves notes aside.
            m.note = "ghi chú đã sửa";
            out.push_back(std::move(m));
        } else {
            out.push_back(movement(kLedger + j));
        }
    }
    return out;
}

void fill_items(db::Connection& c) {
    auto item = must(c.prepare("INSERT INTO catalog_items (sku, name, stock_qty) VALUES (?1, ?2, 5)"),
                     "prepare");
    for (int i = 1; i <= kItems; ++i) {
        item.reset();
        must(item.bind_all(fmt::format("VT-{:05}", i), fmt::format("Van bi inox loại {}", i)), "bind");
        must(item.run(), "item");
    }
}

// Needs fill_items first, because the subquery finds each item by SKU and yields NULL when there
// is none. It trims the SKU for that lookup only; the sku column keeps the surrounding blanks,
// which is how the source file gets its odd spellings.
void fill_movements(db::Connection& c, const std::vector<db::InventoryMovement>& list) {
    auto mv = must(c.prepare("INSERT INTO inventory_movements (catalog_item_id, sku, item_name, "
                             "movement_type, qty_delta, stock_after, unit_cost, reference_code, "
                             "note, actor_email, created_at, event_id, synced) VALUES ((SELECT id "
                             "FROM catalog_items WHERE sku = TRIM(?1)), ?1, ?2, ?3, ?4, ?5, ?6, "
                             "?7, ?8, ?9, ?10, '', 1)"),
                   "prepare");
    for (const auto& m : list) {
        mv.reset();
        must(mv.bind_all(m.sku, m.item_name, movement_kind_code(m.movement_type), m.qty_delta,
                         m.stock_after, m.unit_cost, m.reference_code, m.note, m.actor_email,
                         m.created_at),
             "bind");
        must(mv.run(), "movement");
    }
}

const fs::path& target_template() {
    static const fs::path p = [] {
        fs::path f = g_dir.path / "ledger.db";
        auto shared = must(db::open_database_at_path(f, StorageMode::Offline), "open");
        auto db = must(db::lock_database(shared), "lock");
        auto tx = must(db::Transaction::immediate(*db), "begin");
        fill_items(*db);
        std::vector<db::InventoryMovement> ledger;
        ledger.reserve(kLedger);
        // Numbers 0 to 99,999 are the ledger; new imported movements start at 100,000 and so
        // cannot collide with it.
        for (int n = 0; n < kLedger; ++n) ledger.push_back(movement(n));
        fill_movements(*db, ledger);
        must(tx.commit(), "commit");
        return f;
    }();
    return p;
}

const fs::path& source_file() {
    static const fs::path p = [] {
        fs::path f = g_dir.path / "source.db";
        auto shared = must(db::open_database_at_path(f, StorageMode::Offline), "open");
        auto db = must(db::lock_database(shared), "lock");
        auto tx = must(db::Transaction::immediate(*db), "begin");
        fill_items(*db);
        fill_movements(*db, imported_movements(kImported));
        must(tx.commit(), "commit");
        return f;
    }();
    return p;
}

// One working copy of the ledger for the function-level runs; they roll
// back, so it keeps its 100,000 rows.
db::SharedDatabase& working_copy() {
    // Opened once and shared by the indexed and call-by-call runs, so a run that kept its rows
    // would turn the next run's new movements into repeats.
    static db::SharedDatabase shared = [] {
        const fs::path f = g_dir.path / "work.db";
        fs::copy_file(target_template(), f, fs::copy_options::overwrite_existing);
        return must(db::open_database_at_path(f, StorageMode::Offline), "open");
    }();
    return shared;
}

void run_imports(benchmark::State& state, bool indexed) {
    const auto list = imported_movements(static_cast<int>(state.range(0)));
    auto& shared = working_copy();
    std::int64_t inserted = 0;
    for (auto _ : state) {
        auto db = must(db::lock_database(shared), "lock");
        auto tx = must(db::Transaction::immediate(*db), "begin");
        // Created anew in each iteration, since an index kept across the rollback could describe
        // rows that are gone. Being inside the timed part, its cost counts towards the result.
        db::MovementContentIndex index;
        inserted = 0;
        for (const auto& m : list) {
            auto r = indexed ? db::import_inventory_movement_deduplicated(*db, m, index)
                             : db::import_inventory_movement_deduplicated(*db, m);
            if (!r) {
                state.SkipWithError(r.error().full_text().c_str());
                return;
            }
            // A true result counts as inserted, the rest as skipped: 375 and 125 are expected for
            // 500 movements.
            inserted += *r ? 1 : 0;
        }
        state.PauseTiming();
        tx.rollback();
        state.ResumeTiming();
    }
    state.counters["inserted"] = static_cast<double>(inserted);
    state.counters["skipped"] = static_cast<double>(static_cast<std::int64_t>(list.size()) - inserted);
    // The inverted rate gives seconds per movement: 20,000 movements in 2 s come to 100
    // microseconds each. This makes the 500-movement run comparable with the 20,000 one.
    state.counters["per_movement"] = benchmark::Counter(
        static_cast<double>(list.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void BM_ImportIndexed(benchmark::State& state) { run_imports(state, true); }
BENCHMARK(BM_ImportIndexed)->Arg(kImported)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportCallByCall(benchmark::State& state) { run_imports(state, false); }
BENCHMARK(BM_ImportCallByCall)->Arg(500)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The variable exists so that the lambda runs during static initialization, in time to register
// before the benchmarks start. The null test must precede the std::string, which may not be built
// from a null pointer; any value but "1" leaves the slow run out. Its argument sets it apart from
// the 500 run of the same name.
const bool g_slow_registered = [] {
    const char* slow = std::getenv("ZAREM_BENCH_SLOW");
    if (slow && std::string(slow) == "1")
        benchmark::RegisterBenchmark("BM_ImportCallByCall", BM_ImportCallByCall)
            ->Arg(kImported)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    return true;
}();

void BM_MergeFileOfMovements(benchmark::State& state) {
    const fs::path& source = source_file();
    const fs::path& tmpl = target_template();
    const zarem::Actor admin{UserRole::Admin, "u-admin", "Quản trị", ""};
    std::int64_t added = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = g_dir.path / fmt::format("target_{}.db", run++);
        fs::copy_file(tmpl, target, fs::copy_options::overwrite_existing);
        auto shared = must(db::open_database_at_path(target, StorageMode::Offline), "open");
        state.ResumeTiming();
        auto r = db::import_data_from_database_file(shared, admin, source);
        state.PauseTiming();
        if (!r) {
            state.SkipWithError(r.error().full_text().c_str());
            return;
        }
        {
            // The inner block ends the lock before the handle is released and the file deleted.
            // Subtracting the ledger leaves what the merge added: 115,000 rows give 15,000 if
            // every repeat was recognised.
            auto db = must(db::lock_database(shared), "lock");
            added = must(db->query_i64("SELECT COUNT(*) FROM inventory_movements"), "count")
                        .value_or(0) - kLedger;
        }
        shared = {};
        fs::remove(target);
        state.ResumeTiming();
    }
    state.counters["movements_added"] = static_cast<double>(added);
}
// Wall-clock time is reported, so waiting for the disk is included, which CPU time would leave
// out.
BENCHMARK(BM_MergeFileOfMovements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
