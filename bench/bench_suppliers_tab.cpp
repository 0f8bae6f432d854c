// The suppliers tab over 100,000 suppliers: the supplier reload of a
// two-word search beside the bare search it runs (goal within 1.5x); the
// same keystroke typed without diacritics beside the bare full-text
// statement of the accented words (goal within 2x), with the folded scan it
// replaced; the folded index's build and resident size (MiB counter); and
// the page rebuild after a page change beside a bare copy of the same page
// with its summaries (goal under 5 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include <fmt/format.h>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "db/connection.h"
#include "db/fts.h"
#include "db/reader_pool.h"
#include "db/row_reads.h"
#include "db/search_index.h"
#include "db/suppliers.h"
#include "utils/search.h"
#include "utils/text.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/suppliers_tab.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;
namespace fs = std::filesystem;

constexpr std::size_t kSuppliers = 100'000;
// Two words, both in many rows, the pair in few: the search reads its hits
// and then walks the whole list for the rest, its slowest path.
constexpr const char* kTwoWords = "Minh 4217";
// A name typed as office staff type it, without diacritics: the full-text
// index does not fold ấ, so every hit comes from the second stage, which
// walks the whole table for a handful of rows.
constexpr const char* kAccentFree = "tuan 4217";
constexpr const char* kAccented = "Tuấn 4217";

void ensure_app() { bench::ensure_offscreen_app("bench_suppliers_tab"); }

const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened =
            db::open_database_at_path(bench::run_data_folder("suppliers") / "ncc.db", StorageMode::Offline);
        if (!opened) std::abort();
        {
            auto db = db::lock_database(*opened);
            const char* seed =
                "BEGIN;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO suppliers (id, name, company_name, tax_code, phone, payment_terms, brands_note) "
                "SELECT i, 'Anh ' || CASE i % 3 WHEN 0 THEN 'Minh' WHEN 1 THEN 'Tuấn' ELSE 'Hùng' END || ' ' || i, "
                "CASE i % 4 WHEN 0 THEN '' ELSE 'Công ty Thiết bị Điện ' || i END, printf('01%08d', i), "
                "printf('09%08d', i), 'Net 30', 'Biến tần, rơ-le' FROM n;"
                "COMMIT;";
            if (auto ok = db->connection().exec(seed); !ok) {
                std::fprintf(stderr, "seed: %s\n", ok.error().full_text().c_str());
                std::abort();
            }
        }
        // Any index built on first use is built here, not in a measurement.
        if (!db::search_suppliers(*opened, kTwoWords)) std::abort();
        return *opened;
    }();
    return shared;
}

void BM_LoadSupplierListTwoWords(benchmark::State& state) {
    const auto& shared = database();
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = load_supplier_list(shared, kTwoWords);
        if (!r) std::abort();
        found = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_LoadSupplierListTwoWords)->Unit(benchmark::kMillisecond);

void BM_SearchSuppliersTwoWordsBare(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto r = db::search_suppliers(shared, kTwoWords);
        if (!r) std::abort();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SearchSuppliersTwoWordsBare)->Unit(benchmark::kMillisecond);

void BM_LoadSupplierListAccentFree(benchmark::State& state) {
    const auto& shared = database();
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = load_supplier_list(shared, kAccentFree);
        if (!r) std::abort();
        found = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_LoadSupplierListAccentFree)->Unit(benchmark::kMillisecond);

void BM_SearchSuppliersAccented(benchmark::State& state) {
    const auto& shared = database();
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = db::search_suppliers(shared, kAccented);
        if (!r) std::abort();
        found = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchSuppliersAccented)->Unit(benchmark::kMillisecond);

// The tab's own path: its loads read on a reader the pool lends (the
// procurement view's supplier reload), so the folded index is the reader's.
// The accent-free keystroke beside the accented one on the same path.
void run_on_reader(benchmark::State& state, const char* text) {
    const auto& shared = database();
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return load_supplier_list(d, text); });
        if (!r) std::abort();
        found = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = static_cast<double>(found);
}
void BM_LoadSupplierListAccentFreeOnReader(benchmark::State& state) { run_on_reader(state, kAccentFree); }
BENCHMARK(BM_LoadSupplierListAccentFreeOnReader)->Unit(benchmark::kMillisecond);
void BM_LoadSupplierListAccentedOnReader(benchmark::State& state) { run_on_reader(state, kAccented); }
BENCHMARK(BM_LoadSupplierListAccentedOnReader)->Unit(benchmark::kMillisecond);

// The bare full-text statement of the search: prepare, bind, step every
// row and touch every column in place, no record built.
void run_bare_fts(benchmark::State& state, const char* text) {
    const auto& shared = database();
    const std::string sql = fmt::format(
        "SELECT {} FROM suppliers_fts f JOIN suppliers s ON s.id = f.rowid "
        "WHERE suppliers_fts MATCH ?1 ORDER BY rank LIMIT 200",
        db::qualified_columns("s", db::kSupplierColumns));
    const std::string expression = db::build_fts_match_expression(text);
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        if (!db) std::abort();
        auto st = (*db)->prepare(sql);
        if (!st || !st->bind(1, expression)) std::abort();
        sqlite3_stmt* raw = st->raw();
        const int columns = sqlite3_column_count(raw);
        std::int64_t sum = 0;
        rows = 0;
        while (*st->step()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(raw, c) == SQLITE_TEXT) {
                    sum += reinterpret_cast<std::intptr_t>(sqlite3_column_text(raw, c));
                    sum += sqlite3_column_bytes(raw, c);
                } else {
                    sum += sqlite3_column_int64(raw, c);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
void BM_SupplierBareFtsAccented(benchmark::State& state) { run_bare_fts(state, kAccented); }
BENCHMARK(BM_SupplierBareFtsAccented)->Unit(benchmark::kMillisecond);
void BM_SupplierBareFtsTwoWords(benchmark::State& state) { run_bare_fts(state, kTwoWords); }
BENCHMARK(BM_SupplierBareFtsTwoWords)->Unit(benchmark::kMillisecond);

// The search's second stage as it ran before the folded index: the whole
// list read and folded on every keystroke. The figure the index removes.
void BM_SearchSuppliersAccentFreeFoldedScan(benchmark::State& state) {
    const auto& shared = database();
    const std::string text = trim_text(kAccentFree);
    const std::string expression = db::build_fts_match_expression(text);
    const std::string sql = fmt::format(
        "SELECT {} FROM suppliers_fts f JOIN suppliers s ON s.id = f.rowid "
        "WHERE suppliers_fts MATCH ?1 ORDER BY rank LIMIT 200",
        db::qualified_columns("s", db::kSupplierColumns));
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<Supplier> out;
        std::unordered_set<std::int64_t> seen;
        {
            auto db = db::lock_database(shared);
            if (!db) std::abort();
            auto st = (*db)->prepare(sql);
            if (!st || !st->bind(1, expression)) std::abort();
            auto hits = db::collect_supplier_rows(*st);
            if (!hits) std::abort();
            for (auto& s : *hits)
                if (seen.insert(s.id).second) out.push_back(std::move(s));
        }
        auto all = db::list_suppliers(shared);
        if (!all) std::abort();
        for (auto& s : *all) {
            if (out.size() >= 200) break;
            if (seen.contains(s.id)) continue;
            if (!search_text_matches({s.name, s.company_name, s.tax_code, s.phone, s.email, s.address,
                                      s.brands_note, s.note},
                                     text))
                continue;
            seen.insert(s.id);
            out.push_back(std::move(s));
        }
        found = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchSuppliersAccentFreeFoldedScan)->Unit(benchmark::kMillisecond);

// A write by another connection makes the next search rebuild the folded
// index (off the UI thread, as every search runs): the cost of one build
// and the index's resident size on 100,000 suppliers.
void BM_SupplierIndexBuild(benchmark::State& state) {
    const auto& shared = database();
    auto path = db::current_database_path(shared.path);
    if (!path) std::abort();
    auto other = db::Connection::open(path->string());
    if (!other) std::abort();
    std::size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!other->exec("UPDATE suppliers SET note = note WHERE id = 1")) std::abort();
        state.ResumeTiming();
        auto db = db::lock_database(shared);
        if (!db) std::abort();
        auto index = db::supplier_search_index(**db);
        if (!index || !*index) std::abort();
        bytes = (*index)->memory_bytes();
        rows = (*index)->size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SupplierIndexBuild)->Unit(benchmark::kMillisecond);

// Every supplier with a summary, as a full load leaves the view.
struct Loaded {
    std::vector<Supplier> suppliers;
    ApBySupplier ap;
};
const Loaded& loaded() {
    static const Loaded l = [] {
        Loaded out;
        auto all = db::list_suppliers(database());
        if (!all || all->size() != kSuppliers) std::abort();
        out.suppliers = std::move(*all);
        out.ap.reserve(out.suppliers.size());
        for (const Supplier& s : out.suppliers) {
            b2b::SupplierApSummary a;
            a.supplier_id = s.id;
            a.name = s.name;
            a.company_name = s.company_name;
            a.payment_terms = s.payment_terms;
            a.outstanding_ap = s.id * 1000;
            a.overdue_ap = s.id % 5 == 0 ? 1000 : 0;
            out.ap.emplace(s.id, std::move(a));
        }
        return out;
    }();
    return l;
}

void BM_RebuildSupplierRows100k(benchmark::State& state) {
    ensure_app();
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database(), UserRole::Admin, nullptr, none);
    view.hooks.warn = {};
    view.suppliers = loaded().suppliers;
    view.all_suppliers = view.suppliers;
    view.ap_by_supplier = loaded().ap;
    std::size_t page = 0;
    for (auto _ : state) {
        view.supplier_pager = {page++ % 1000, 100};
        view.rebuild_supplier_rows();
    }
    state.counters["suppliers"] = static_cast<double>(view.suppliers.size());
}
BENCHMARK(BM_RebuildSupplierRows100k)->Unit(benchmark::kMicrosecond);

// The same page copied with its summaries, nothing around it.
void BM_SupplierPageCopyBare(benchmark::State& state) {
    const Loaded& l = loaded();
    std::size_t page = 0;
    for (auto _ : state) {
        const std::size_t first = (page++ % 1000) * 100;
        std::vector<Supplier> rows(l.suppliers.begin() + static_cast<std::ptrdiff_t>(first),
                                   l.suppliers.begin() + static_cast<std::ptrdiff_t>(first + 100));
        ApBySupplier ap;
        for (const Supplier& s : rows)
            if (auto it = l.ap.find(s.id); it != l.ap.end()) ap.emplace(it->first, it->second);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(ap);
    }
}
BENCHMARK(BM_SupplierPageCopyBare)->Unit(benchmark::kMicrosecond);

}  // namespace
