// Record storage at the size of a large customer file: 100,000 customers and
// 100,000 catalog items. Each search and list is measured beside the bare
// SQLite query it wraps (same statement, rows stepped without building
// records), so the cost of the mapping and of the second search stage shows
// as a ratio. The quotation save writes 200 lines in one transaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/customers.h"
#include "db/fts.h"
#include "db/quotes.h"
#include "db/search_index.h"
#include "db/two_stage_search.h"
#include "utils/search.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::db;

// Measures customer and catalog searches, full lists, index builds and quotation saves against one
// temporary database that the first benchmark to need it creates and fills. run_search times the
// search functions as callers use them, run_bare steps raw SQL for the lower bound, and
// run_scan_search drives the two-stage search with a row-by-row second stage. The benchmarks share
// that database for the whole process: the index builds write to it through a second connection,
// and the quotation saves leave their rows in it.
constexpr int kRows = 100'000;

// The search texts further down are made of words from these tables, so changing an entry can
// change how many rows a benchmark finds and which search stage answers it.
const char* const kFamily[] = {"Nguyễn", "Trần", "Lê",  "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ",
                               "Võ",     "Đặng", "Bùi", "Đỗ",   "Hồ",    "Ngô",   "Dương", "Lý"};
const char* const kMiddle[] = {"Văn", "Thị", "Hữu", "Minh", "Thanh", "Quốc", "Ngọc"};
// "Đức" is absent here and from kMiddle on purpose of the counts: it comes into the data through
// the special case in fill() alone, which fixes the number of "Nguyễn Đức" rows at 200.
const char* const kGiven[] = {"An",   "Bình", "Châu", "Dũng", "Giang", "Hà",  "Hải",  "Hùng",
                              "Khánh", "Lan", "Long", "Mai",  "Nam",   "Phúc", "Quân", "Sơn",
                              "Tâm",  "Thảo", "Trung", "Tú",  "Vy",    "Yến"};
const char* const kFirm[] = {"Minh Phát", "Đông Á",    "Hòa Bình", "Thành Công", "Sao Việt",
                             "Phú Gia",   "Tân Thịnh", "An Khang", "Bảo Long",   "Việt Tiến"};
const char* const kCity[] = {"Quận 1, TP. Hồ Chí Minh", "Cầu Giấy, Hà Nội", "Hải Châu, Đà Nẵng",
                             "Ninh Kiều, Cần Thơ", "Lê Chân, Hải Phòng"};
const char* const kProduct[] = {"Van bi",         "Van cổng",          "Đồng hồ áp suất",
                                "Bơm ly tâm",     "Ống thép mạ kẽm",   "Cảm biến nhiệt độ",
                                "Khởi động từ",   "Biến tần",          "Công tắc hành trình",
                                "Rơ le trung gian", "Aptomat",          "Cáp điện"};
const char* const kBrand[] = {"Omron", "Schneider", "Siemens", "Mitsubishi", "LS", "Shinyi"};

// The index wraps around the array length, which is deduced from the argument, so callers can pass
// any number. pick(kMiddle, 9) is element 2, "Hữu".
template <class T, std::size_t N>
const T& pick(const T (&a)[N], std::size_t i) {
    return a[i % N];
}

// Owns the temporary directory and the open database for the life of the process. Construction
// fills the tables and then runs one search on each, so the benchmarks start with the folded
// indexes already built. A failed step aborts, since no figure would mean anything without the
// data.
struct Fixture {
    fs::path dir;
    SharedDatabase shared;

    Fixture() {
        // mkdtemp replaces the six X characters in place and creates the directory, so it needs a
        // writable buffer; the string holds the final path afterwards.
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-records-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = open_database_at_path(dir / "bench.db", StorageMode::Online);
        if (!opened) std::abort();
        shared = *opened;
        fill();
        // The folded indexes are built by the first search that needs them
        // (off the UI thread); their build is measured on its own below.
        (void)search_customers(shared, "zzz qqq");
        (void)search_catalog_items(shared, "zzz qqq");
    }
    ~Fixture() {
        // The handle is dropped before the directory is removed, so that the database is not held
        // open here while its files are deleted. The error_code form of remove_all keeps a failed
        // cleanup from throwing out of a destructor.
        shared = {};
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void fill() {
        auto db = lock_database(shared);
        if (!db) std::abort();
        // One immediate transaction takes the write lock at the start and covers all 200,000
        // inserts, instead of a commit for each row.
        auto tx = Transaction::immediate(**db);
        if (!tx) std::abort();
        auto customer = (*db)->prepare(
            "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        auto item = (*db)->prepare(
            "INSERT INTO catalog_items (sku, name, category, cost_price, sell_price, "
            "custom_fields, description, bin_location) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!customer || !item) std::abort();
        for (int i = 0; i < kRows; ++i) {
            // Multiplying by 7919 and dividing by a different number for each table keeps the word
            // lists from advancing in step. For i = 1, k is 7919: family index 7919 % 16 = 15,
            // middle 2639 % 7 = 0 and given 1583 % 22 = 21, which gives "Lý Văn Yến".
            const std::size_t k = static_cast<std::size_t>(i) * 7919u;
            // One customer in 500 is a "Nguyễn Đức …": a rare name typed
            // with or without its diacritics.
            std::string person = i % 500 == 0 ? fmt::format("Nguyễn Đức {}", pick(kGiven, k / 5))
                                              : fmt::format("{} {} {}", pick(kFamily, k), pick(kMiddle, k / 3),
                                                            pick(kGiven, k / 5));
            // Every third customer has a company name; for the others it is empty. The row number
            // at the end makes each name distinct, as in "Công ty TNHH Minh Phát 0" for the first
            // row.
            std::string company = i % 3 == 0 ? fmt::format("Công ty TNHH {} {}", pick(kFirm, k / 7), i)
                                             : std::string();
            customer->reset();
            // Tax code, phone and email are built from the row number and so are unique. The note
            // "khách quen" goes to every fiftieth customer, 2,000 in total.
            if (!customer->bind_all(person, company, fmt::format("03{:08}", i),
                                    fmt::format("09{:08}", i), fmt::format("kh{}@example.vn", i),
                                    pick(kCity, k / 11), i % 50 == 0 ? "khách quen" : "") ||
                !customer->run())
                std::abort();

            // The size runs from DN15 to DN110 in steps of 5 and repeats after 20 rows, so many
            // items share a name and the SKU is what tells them apart.
            std::string name = fmt::format("{} DN{}", pick(kProduct, k / 3), 15 + (i % 20) * 5);
            // The doubled braces are how fmt writes a literal brace. The first item gets
            // {"brand":"Omron","origin":"Nhật"}.
            std::string custom = fmt::format(R"({{"brand":"{}","origin":"Nhật"}})", pick(kBrand, k / 13));
            item->reset();
            // The shelf letter is converted back to char because 'A' + i % 6 is an int and would
            // be printed as a number. Item 7 is on "Kệ B7".
            if (!item->bind_all(fmt::format("SKU-{:06}", i), name, pick(kProduct, k / 3),
                                std::int64_t{100'000 + i}, std::int64_t{150'000 + i}, custom,
                                "Hàng chính hãng", fmt::format("Kệ {}{}", char('A' + i % 6), i % 40)) ||
                !item->run())
                std::abort();
        }
        // The planner statistics are gathered after the commit, over the full tables. Their result
        // is ignored because the queries work without them.
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

Fixture& fixture() {
    // Built on the first call and destroyed at normal exit, which removes the directory. The
    // benchmarks call this before their timed loops, so the fill is not measured.
    static Fixture f;
    return f;
}

// The bare statement: prepare, bind, step every row and read every column
// in place (no copy, no record), which is what SQLite itself must do.
void run_bare(benchmark::State& state, const std::string& sql, const std::string& param) {
    auto& f = fixture();
    for (auto _ : state) {
        // The lock and the prepare are repeated in each iteration, so the bare figure includes
        // them along with the stepping.
        auto db = lock_database(f.shared);
        auto st = (*db)->prepare(sql);
        if (!st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
        // An empty parameter stands for a statement without a placeholder, which is how the two
        // list benchmarks call this.
        if (!param.empty()) (void)st->bind(1, param);
        std::int64_t rows = 0, sum = 0;
        sqlite3_stmt* raw = st->raw();
        const int columns = sqlite3_column_count(raw);
        while (*st->step()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                // The type is tested first so that a number is not converted to text, which would
                // add work to the baseline. A NULL goes to the integer branch and adds 0.
                if (sqlite3_column_type(raw, c) == SQLITE_TEXT) {
                    // The address and the length are added to the sum to give each read a visible
                    // use. The total has no meaning of its own.
                    sum += reinterpret_cast<std::intptr_t>(sqlite3_column_text(raw, c));
                    sum += sqlite3_column_bytes(raw, c);
                } else {
                    sum += sqlite3_column_int64(raw, c);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        state.counters["rows"] = static_cast<double>(rows);
    }
}

// Times one of the search functions from the query text to the finished vector of records,
// including whatever it does to split the text and lock the database. An error marks the benchmark
// as skipped with its message instead of reporting a time.
template <class Search>
void run_search(benchmark::State& state, Search&& search, std::string_view text) {
    auto& f = fixture();
    for (auto _ : state) {
        auto found = search(f.shared, text);
        if (!found) {
            state.SkipWithError(found.error().message.c_str());
            return;
        }
        state.counters["rows"] = static_cast<double>(found->size());
        benchmark::DoNotOptimize(found->data());
    }
}

std::string customer_fts_sql() {
    // The column list carries the prefix c because two tables are joined. Its order also matters
    // to run_scan_search, which passes this SQL together with read_customer_row. The limit of 200
    // is the same number that is given to the two-stage search there.
    return fmt::format(
        "SELECT {} FROM customers_fts f JOIN customers c ON c.id = f.rowid "
        "WHERE customers_fts MATCH ?1 ORDER BY rank LIMIT 200",
        qualified_columns("c", kCustomerColumns));
}
std::string catalog_fts_sql() {
    // The catalog counterpart, under the same rules: the columns have to suit
    // read_catalog_item_row, and the limit matches the 200 used in run_scan_search.
    return fmt::format(
        "SELECT {} FROM catalog_fts f JOIN catalog_items c ON c.id = f.rowid "
        "WHERE catalog_fts MATCH ?1 ORDER BY rank LIMIT 200",
        qualified_columns("c", kCatalogItemColumns));
}

// Two words the index answers with 200 or more rows: stage 2 never runs.
constexpr std::string_view kCustomerWords = "minh phát";
// "Van bi" is one of the twelve products and is stored in both the name and the category, so
// thousands of items match.
constexpr std::string_view kCatalogWords = "van bi";
// Two words the index misses (ễ is not folded by FTS5's tokenizer) but the
// folded scan finds among the newest rows, so it stops early.
constexpr std::string_view kCustomerAccentFree = "nguyen van";
// Two words matching few rows: the scan walks the whole table.
constexpr std::string_view kCustomerRare = "khach quen";

void BM_CustomerSearchTwoWords(benchmark::State& s) { run_search(s, search_customers, kCustomerWords); }
void BM_CustomerBareFts(benchmark::State& s) {
    // The MATCH expression is built once, before run_bare starts its loop, so the baseline leaves
    // out the cost of turning words into a query. The full search pays that cost in each
    // iteration.
    run_bare(s, customer_fts_sql(), build_fts_match_expression(kCustomerWords));
}
void BM_CustomerSearchAccentFree(benchmark::State& s) {
    run_search(s, search_customers, kCustomerAccentFree);
}
void BM_CustomerBareFtsAccentFree(benchmark::State& s) {
    run_bare(s, customer_fts_sql(), build_fts_match_expression(kCustomerAccentFree));
}
void BM_CustomerSearchFullScan(benchmark::State& s) { run_search(s, search_customers, kCustomerRare); }
// 200 rows of 100,000: the index answers the accented name, the folded
// stage the accent-free one (the goal: at most twice the accented time).
constexpr std::string_view kCustomerRareName = "Nguyễn Đức";
constexpr std::string_view kCustomerRareNameAccentFree = "nguyen duc";
void BM_CustomerSearchRareName(benchmark::State& s) { run_search(s, search_customers, kCustomerRareName); }
void BM_CustomerSearchRareNameAccentFree(benchmark::State& s) {
    run_search(s, search_customers, kCustomerRareNameAccentFree);
}
void BM_CustomerBareFtsFullScan(benchmark::State& s) {
    run_bare(s, customer_fts_sql(), build_fts_match_expression(kCustomerRare));
}
// An empty text matches no words and is used here to get the plain list, which is then compared
// with stepping kCustomerListSql.
void BM_CustomerListAll(benchmark::State& s) { run_search(s, search_customers, ""); }
void BM_CustomerBareSelect(benchmark::State& s) { run_bare(s, std::string(kCustomerListSql), ""); }

void BM_CatalogSearchTwoWords(benchmark::State& s) {
    run_search(s, search_catalog_items, kCatalogWords);
}
void BM_CatalogBareFts(benchmark::State& s) {
    run_bare(s, catalog_fts_sql(), build_fts_match_expression(kCatalogWords));
}
// The same words with and without diacritics: the accent-free search must
// find the same rows at index speed (the folded in-memory index), the
// accented one is its baseline.
constexpr std::string_view kCustomerAccented = "Nguyễn Văn";
constexpr std::string_view kCustomerRareAccented = "khách quen";
// The three words are the start of "Đồng hồ áp suất", and the next constant is the same text with
// its diacritics removed, so both are looking for the same products.
constexpr std::string_view kCatalogAccented = "Đồng hồ áp";
constexpr std::string_view kCatalogAccentFree = "dong ho ap";
void BM_CustomerSearchAccented(benchmark::State& s) { run_search(s, search_customers, kCustomerAccented); }
void BM_CustomerSearchRareAccented(benchmark::State& s) {
    run_search(s, search_customers, kCustomerRareAccented);
}
void BM_CatalogSearchAccented(benchmark::State& s) { run_search(s, search_catalog_items, kCatalogAccented); }
void BM_CatalogSearchAccentFree(benchmark::State& s) {
    run_search(s, search_catalog_items, kCatalogAccentFree);
}
void BM_CatalogBareFtsAccented(benchmark::State& s) {
    run_bare(s, catalog_fts_sql(), build_fts_match_expression(kCatalogAccented));
}

// The same searches with the second stage scanning and folding every row,
// as they ran before the folded index: the figure the index removes.
void run_scan_search(benchmark::State& state, bool catalog, std::string_view text) {
    auto& f = fixture();
    // The words and the MATCH expression are prepared once, outside the loop. What is timed is the
    // index query and then, where the second stage runs, reading and folding rows.
    const std::vector<std::string> words = search_query_words(text);
    const std::string expression = build_fts_match_expression(text);
    for (auto _ : state) {
        auto db = lock_database(f.shared);
        std::size_t rows = 0;
        if (catalog) {
            auto found = detail::two_stage_search<CatalogItem>(
                **db, catalog_fts_sql(), kCatalogListSql, expression, 200, read_catalog_item_row,
                [](const CatalogItem& c) { return c.id; },
                [&words](const CatalogItem& c) {
                    // The values of the custom fields are joined into one text for matching. The
                    // space between them keeps the end of one value and the start of the next from
                    // forming a word that neither contains; the keys are not searched.
                    std::string custom;
                    for (const auto& [key, value] : c.custom_fields) {
                        if (!custom.empty()) custom += ' ';
                        custom += value;
                    }
                    return search_tokens_match_fields(
                        {c.sku, c.name, c.category, c.bin_location, c.description, custom}, words);
                });
            // A failed search counts as 0 rows here and does not skip the benchmark, so a rows
            // counter of 0 is the sign to look for.
            rows = found ? found->size() : 0;
        } else {
            auto found = detail::two_stage_search<Customer>(
                **db, customer_fts_sql(), kCustomerListSql, expression, 200, read_customer_row,
                [](const Customer& c) { return c.id; },
                [&words](const Customer& c) {
                    return search_tokens_match_fields(
                        {c.name, c.company_name, c.tax_code, c.phone, c.email, c.address, c.note}, words);
                });
            rows = found ? found->size() : 0;
        }
        state.counters["rows"] = static_cast<double>(rows);
    }
}
void BM_CustomerSearchAccentFreeFoldedScan(benchmark::State& s) { run_scan_search(s, false, kCustomerAccentFree); }
void BM_CustomerSearchRareFoldedScan(benchmark::State& s) { run_scan_search(s, false, kCustomerRare); }
void BM_CatalogSearchAccentFreeFoldedScan(benchmark::State& s) { run_scan_search(s, true, kCatalogAccentFree); }

// A write by another connection makes the next search rebuild the index:
// the cost of one build, and the index's size.
template <class IndexOf>
void run_index_build(benchmark::State& state, const char* touch_sql, IndexOf&& index_of) {
    // Each iteration first makes the current index stale with a small write and then asks for the
    // index again. index_of chooses the customer or the catalog index, and touch_sql has to write
    // to the database for the request to cause a build.
    auto& f = fixture();
    auto path = current_database_path(f.shared.path);
    // A separate connection does the write, since a change from outside is what is being
    // simulated. It is opened once and stays open across the iterations.
    auto other = Connection::open(path->string());
    if (!other) {
        state.SkipWithError(other.error().message.c_str());
        return;
    }
    std::size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        // The clock is stopped for the write, so the figure is the lock and the build alone.
        state.PauseTiming();
        (void)other->exec(touch_sql);
        state.ResumeTiming();
        // The lock is taken after the write and released at the end of the iteration, so this
        // benchmark does not hold the shared database while the other connection writes to it.
        auto db = lock_database(f.shared);
        auto index = index_of(**db);
        // Two things can be missing: the call may have failed, or it may have succeeded without an
        // index. Both are tested before the pointer is used.
        if (!index || !*index) {
            state.SkipWithError("index not built");
            return;
        }
        bytes = (*index)->memory_bytes();
        rows = (*index)->size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
void BM_CustomerIndexBuild(benchmark::State& s) {
    // The statement assigns the column to itself, so the data stays the same for later benchmarks
    // while SQLite still records a write.
    run_index_build(s, "UPDATE customers SET note = note WHERE id = 1", customer_search_index);
}
void BM_CatalogIndexBuild(benchmark::State& s) {
    run_index_build(s, "UPDATE catalog_items SET sku = sku WHERE id = 1", catalog_search_index);
}

void BM_CatalogListAll(benchmark::State& s) { run_search(s, search_catalog_items, ""); }
void BM_CatalogBareSelect(benchmark::State& s) { run_bare(s, std::string(kCatalogListSql), ""); }

std::vector<QuoteItem> quote_lines(int n) {
    std::vector<QuoteItem> items;
    for (int i = 0; i < n; ++i) {
        QuoteItem l;
        l.item_name = fmt::format("{} DN{}", pick(kProduct, i), 15 + i);
        l.unit = "Cái";
        l.quantity = 1 + i % 7;
        l.unit_price = 150'000 + i * 1000;
        l.vat_percent = i % 4 == 0 ? 8 : 10;
        // With 200 lines the largest id is 1 + 199 * 37 = 7,364, well inside the 100,000 items of
        // the catalog. A much larger n would run past the last item.
        l.catalog_item_id = 1 + i * 37;  // linked: the cost comes from the catalog
        l.custom_fields = {{"brand", pick(kBrand, i)}};
        items.push_back(std::move(l));
    }
    return items;
}

Quote quote_header(int n) {
    Quote q;
    // The number is padded to at least three digits and grows beyond that: 1 gives BG-20250307-001
    // and 5001 gives BG-20250307-5001.
    q.quote_code = fmt::format("BG-20250307-{:03}", n);
    q.issue_date = "2025-03-07";
    q.created_by_id = "bench";
    // The key "brand" is the one quote_lines puts into the custom fields of each line, so the
    // configured column has values to show.
    q.column_config = {{"brand", "Hãng SX", true}};
    return q;
}

// A new quotation of 200 lines: header and every line inserted.
void BM_QuoteSaveNew200(benchmark::State& state) {
    auto& f = fixture();
    static int n = 0;  // the runner calls this more than once: codes stay unique
    for (auto _ : state) {
        // The header and its lines are built inside the loop because each save needs a fresh
        // quotation, so their construction is part of the measured time.
        Quote q = quote_header(++n);
        auto items = quote_lines(200);
        if (auto st = save_quote(f.shared, q, items); !st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
    }
}

// The same quotation saved again: every line updated in place by id.
void BM_QuoteSaveAgain200(benchmark::State& state) {
    auto& f = fixture();
    // Counting from 5000 puts these codes above the ones BM_QuoteSaveNew200 counts up from 1, so
    // the two benchmarks do not start on the same codes.
    static int n = 5000;
    Quote q = quote_header(++n);
    auto items = quote_lines(200);
    // The first save is outside the loop and creates the quotation. The loop then passes the same
    // q and items again, so what it times is the repeated save.
    if (!save_quote(f.shared, q, items)) {
        state.SkipWithError("first save failed");
        return;
    }
    for (auto _ : state) {
        // One quantity changes before each save, so no iteration stores exactly what is already
        // there.
        items[0].quantity += 1;
        if (auto st = save_quote(f.shared, q, items); !st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
    }
}

// The machine that runs these is shared; the fastest repetition is the
// figure least disturbed by other work.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The "min" statistic is reported when a benchmark is repeated. No repetition count is set here,
// so it has to come from the command line, as with --benchmark_repetitions=10.
BENCHMARK(BM_CustomerSearchTwoWords)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerBareFts)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchAccentFree)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerBareFtsAccentFree)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchAccented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchRareAccented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchFullScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchRareName)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchRareNameAccentFree)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerBareFtsFullScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerListAll)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerBareSelect)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogSearchTwoWords)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogBareFts)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogSearchAccented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogSearchAccentFree)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogBareFtsAccented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchAccentFreeFoldedScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CustomerSearchRareFoldedScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogSearchAccentFreeFoldedScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
// The count is fixed at three because an iteration is a whole index build over 100,000 rows; no
// minimum is computed for these two.
BENCHMARK(BM_CustomerIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogListAll)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_CatalogBareSelect)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
// The saves are registered last, so in registration order the quotations they add come after the
// searches have been measured.
BENCHMARK(BM_QuoteSaveNew200)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_QuoteSaveAgain200)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

}  // namespace
