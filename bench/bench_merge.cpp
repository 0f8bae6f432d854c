// Merge of a large data file: 20,000 customers, 20,000 catalog items and
// 10,000 quotations of 5 lines merged into a database of the same size, a
// quarter of whose customers, items and quotations the file shares. Each
// run merges into a fresh copy of the same target. Goal: under 60 s.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "db/connection.h"
#include "db/b2b_ops/merge/merge.h"

namespace fs = std::filesystem;
using namespace zarem;

namespace {

// Two files are generated by fill_file from overlapping key ranges, one as the merge source and
// one as a template for the target. Both are built on first use, before the timed loop, and kept
// for the rest of the process. Each iteration copies the template, opens the copy and times only
// the import of the source into it, then releases and deletes the copy. The summary of the last
// merge supplies the counters.
constexpr int kCustomers = 20'000;
constexpr int kItems = 20'000;
constexpr int kQuotes = 10'000;
constexpr int kLinesPerQuote = 5;

// The path initializer runs before the constructor body, so the directory is created under the
// finished name, which the process id keeps apart from parallel runs. Cleanup takes an error_code
// because an exception leaving a destructor would end the program.
struct BenchDir {
    fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-merge-{}", ::getpid());
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
} g_dir;

// Turns a failed result into an exception that names the step. On success the value is moved out
// and returned by value, so it outlives the temporary result; a result without a value returns
// nothing.
template <class R>
auto must(R&& r, const char* what) {
    if (!r) throw std::runtime_error(fmt::format("{}: {}", what, r.error().message));
    if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
        return std::move(*r);
}

// The reset comes first so that one prepared statement can serve a whole table of rows.
template <class... A>
void insert_row(db::Statement& st, A&&... args) {
    st.reset();
    must(st.bind_all(std::forward<A>(args)...), "bind");
    must(st.run(), "insert");
}

// Both files hold keys from a different start: customers by tax code and
// items by SKU from `first_party`, quotations by code from `first_quote`, so
// two files share the keys where their ranges overlap. Every quotation's
// customer is one of the shared customers, so a shared quotation has the
// same customer in both files and is linked, not renamed.
constexpr int kSharedPartyStart = kCustomers * 3 / 4;

// Row ids start at 1 in both files while keys start at first_party, so equal ids mean different
// records: customer id 1 is key 0 in the source but key 15,000 in the target. Only tax codes, SKUs
// and quotation codes tie the files together.
void fill_file(const fs::path& path, int first_party, int first_quote) {
    auto shared = must(db::open_database_at_path(path, StorageMode::Online), "open");
    auto db = must(db::lock_database(shared), "lock");
    auto tx = must(db::Transaction::immediate(*db), "begin");

    auto customer = must(db->prepare("INSERT INTO customers (id, name, company_name, tax_code, "
                                     "phone, address) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                         "prepare");
    for (int i = 0; i < kCustomers; ++i) {
        const int k = first_party + i;
        insert_row(customer, std::int64_t{i + 1}, fmt::format("Khách hàng {}", k),
                   fmt::format("Công ty TNHH Thiết bị {}", k), fmt::format("03{:08}", k),
                   fmt::format("09{:08}", k), fmt::format("{} Lê Lợi, Quận 1, TP.HCM", k % 300));
    }
    auto item = must(db->prepare("INSERT INTO catalog_items (id, sku, name, category, unit, "
                                 "cost_price, sell_price, stock_qty) "
                                 "VALUES (?1, ?2, ?3, ?4, 'Cái', ?5, ?6, ?7)"),
                     "prepare");
    for (int i = 0; i < kItems; ++i) {
        const int k = first_party + i;
        insert_row(item, std::int64_t{i + 1}, fmt::format("SKU-{:06}", k),
                   fmt::format("Van điều khiển DN{} loại {}", k % 200, k),
                   fmt::format("Nhóm {}", k % 40), std::int64_t{100'000 + k},
                   std::int64_t{150'000 + k}, static_cast<double>(k % 50));
    }
    auto quote = must(db->prepare("INSERT INTO quotes (id, quote_code, version, customer_id, "
                                  "status, issue_date, subtotal, total_amount) "
                                  "VALUES (?1, ?2, 1, ?3, 'sent', '2025-02-01', ?4, ?5)"),
                      "prepare");
    auto line = must(db->prepare("INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, "
                                 "sku, item_name, quantity, unit_price, line_total) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                     "prepare");
    const int shared_parties = kCustomers - kSharedPartyStart;
    for (int q = 0; q < kQuotes; ++q) {
        const int k = first_quote + q;
        // Keys stay within 15,000 to 19,999, which both files hold. Quotation 7,500 gets customer
        // key 17,500, stored as id 17,501 in the source and 2,501 in the target.
        const int customer_key = kSharedPartyStart + k % shared_parties;
        insert_row(quote, std::int64_t{q + 1}, fmt::format("BG-2025-{:06}", k),
                   std::int64_t{customer_key - first_party + 1}, std::int64_t{750'000},
                   std::int64_t{825'000});
        for (int l = 0; l < kLinesPerQuote; ++l) {
            // Five neighbouring items per quotation: for k = 7,500 these are keys 17,500 to 17,504
            // in either file.
            const int item_key = kSharedPartyStart + (k * kLinesPerQuote + l) % shared_parties;
            insert_row(line, std::int64_t{q + 1}, l, std::int64_t{item_key - first_party + 1},
                       fmt::format("SKU-{:06}", item_key),
                       fmt::format("Van điều khiển loại {}", item_key), 1.0 + l,
                       std::int64_t{150'000}, std::int64_t{150'000 * (1 + l)});
        }
    }
    // All 100,000 rows go in with this one commit instead of paying for a commit per row.
    must(tx.commit(), "commit");
}

const fs::path& source_file() {
    static const fs::path p = [] {
        fs::path f = g_dir.path / "source.db";
        fill_file(f, 0, 0);
        return f;
    }();
    return p;
}

const fs::path& target_template() {
    static const fs::path p = [] {
        fs::path f = g_dir.path / "target_template.db";
        // Shares a quarter of the file's customers, items and quotations.
        fill_file(f, kSharedPartyStart, kQuotes * 3 / 4);
        return f;
    }();
    return p;
}

void BM_MergeLargeFile(benchmark::State& state) {
    const fs::path& source = source_file();
    const fs::path& tmpl = target_template();
    const zarem::Actor admin{UserRole::Admin, "u-admin", "Quản trị", ""};
    db::DataFileImportSummary last;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A merge changes its target, so a second run into the same file would find the source's
        // records already there.
        const fs::path target = g_dir.path / fmt::format("target_{}.db", run++);
        fs::copy_file(tmpl, target, fs::copy_options::overwrite_existing);
        auto shared = db::open_database_at_path(target, StorageMode::Offline);
        if (!shared) {
            state.SkipWithError(shared.error().message.c_str());
            return;
        }
        state.ResumeTiming();
        auto r = db::import_data_from_database_file(*shared, admin, source);
        state.PauseTiming();
        if (!r) {
            state.SkipWithError(r.error().full_text().c_str());
            return;
        }
        last = *r;
        // Gives up this function's handle before the file under it is deleted.
        shared = {};
        fs::remove(target);
        state.ResumeTiming();
    }
    // By construction the source brings 15,000 customers, 15,000 items and 7,500 quotations that
    // the target lacks; counters far from these point to a change in matching, not in speed.
    state.counters["customers_added"] = static_cast<double>(last.customers_added);
    state.counters["customers_matched"] = static_cast<double>(last.customers_matched);
    state.counters["items_added"] = static_cast<double>(last.catalog_items_added);
    state.counters["quotes_added"] = static_cast<double>(last.quotes_added);
    state.counters["quotes_skipped"] = static_cast<double>(last.quotes_skipped);
}
BENCHMARK(BM_MergeLargeFile)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
