// The customers view: a reload over 20,000 customers and 100,000 sales
// orders (list, receivable summaries, counts, owners) beside the bare list
// read; one key stroke's in-memory pass beside a plain substring scan of the
// same rows; and, over 100,000 customers, the form's duplicate check beside
// the bare scan of its columns, and the export workbook beside the list
// read. The view's load and Excel tables use no widget, so their sources
// compile in directly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_data_folder.h"
#include "../src/ui/customers/customer_excel.cpp"
#include "../src/ui/customers/customers_load.cpp"
#include "db/customers.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::ui::customers;

// Indexed with i % 8, and the companies with i % 4, so the arrays must keep at least eight and
// four entries. The searches below rely on the words: entry 0 of the companies holds "Phúc Thịnh",
// entry 4 here is "Bảo".
const char* const kGiven[] = {"Tuấn", "Lan", "Hùng", "Mai", "Bảo", "Vy", "Nam", "Hoa"};
const char* const kCompany[] = {"Cơ khí Phúc Thịnh", "Tự động hóa Minh An", "Điện lạnh Sao Việt", "Xây dựng Hải Long"};

// The constructor takes the sizes, so one type serves both data sets. With no orders the second
// loop does not run; customers must not be zero once there are orders, because it is the divisor
// there.
struct Fixture : bench::BenchDataFolder {
    Fixture(int customers, int orders) : BenchDataFolder("customers") {
        auto db = db::lock_database(shared);
        auto tx = db::Transaction::immediate(**db);
        auto st = (*db)->prepare(
            "INSERT INTO customers (name, company_name, tax_code, phone, email, address, owner_sales_id, "
            "owner_sales_name, credit_limit, payment_terms_days, extra_contacts) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        if (!tx || !st) std::abort();
        for (int i = 0; i < customers; ++i) {
            st->reset();
            // Every fourth customer gets one contact, the others an empty JSON list. Since i is
            // then a multiple of 4, the name is "Kế toán Tuấn" or "Kế toán Bảo", the latter for 4,
            // 12, 20 and so on: the text that the search "ke toan bao" aims at. Doubled braces are
            // fmt's way of writing a literal one.
            const std::string contacts =
                i % 4 ? std::string("[]")
                      : fmt::format(R"([{{"name":"Kế toán {}","role_title":"Kế toán","phone":"0909{:06}","email":""}}])",
                                    kGiven[i % 8], i);
            // The running number makes name, tax code, phone and email differ for each customer,
            // while owner, credit limit and terms repeat in short cycles. Customer 7, for example,
            // gets "0901 000007", owner u-7, a limit of 100,000,000 and 45 days.
            if (!st->bind_all(fmt::format("Anh {} {}", kGiven[i % 8], i), fmt::format("Công ty TNHH {} {}", kCompany[i % 4], i),
                              fmt::format("03{:08}", i), fmt::format("0901 {:06}", i), fmt::format("kh{}@congty.vn", i),
                              fmt::format("KCN {} , Bình Dương", i % 50), fmt::format("u-{}", i % 12),
                              fmt::format("Sales {}", i % 12), std::int64_t{(i % 5) * 50'000'000}, i % 4 * 15, contacts) ||
                !st->run())
                std::abort();
        }
        auto so = (*db)->prepare(
            "INSERT INTO sales_orders (so_code, customer_id, status, total_amount, created_by_id, created_at) "
            "VALUES (?1, ?2, 'confirmed', ?3, ?4, '2025-02-01 08:00:00')");
        if (!so) std::abort();
        for (int i = 0; i < orders; ++i) {
            so->reset();
            // The orders refer to customers by number, counting on ids that run from 1 to
            // customers. Order 0 goes to customer 1, order 1 to customer 8, and 100,000 orders
            // over 20,000 customers come to five each.
            if (!so->bind_all(fmt::format("SO-{:07}", i), std::int64_t{1 + (i * 7) % customers},
                              std::int64_t{1'000'000 + i}, fmt::format("u-{}", i % 12)) ||
                !so->run())
                std::abort();
        }
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

// Each of the two fixtures is built when a benchmark first asks for it, so a run filtered to the
// 20k benchmarks does not pay for the 100,000 customers.
Fixture& reload_fixture() {
    static Fixture f(20'000, 100'000);
    return f;
}
Fixture& large_fixture() {
    static Fixture f(100'000, 0);
    return f;
}

void BM_CustomersListRead20k(benchmark::State& s) {
    auto& f = reload_fixture();
    for (auto _ : s) {
        auto rows = db::list_customers(f.shared);
        if (!rows) return s.SkipWithError(rows.error().message.c_str());
        benchmark::DoNotOptimize(rows->data());
    }
}

// The request is made anew on each pass, so nothing kept in it by one reload can speed up the
// next. Both roles load as the same user, u-3, which leaves the role and the search text as the
// only differences.
void run_reload(benchmark::State& s, UserRole role, std::string search) {
    auto& f = reload_fixture();
    for (auto _ : s) {
        CustomerListRequest r;
        r.role = role;
        r.search = search;
        r.user = {"u-3", "Sales 3", "", false};
        auto done = run_customer_list_load(f.shared, r);
        if (!done) return s.SkipWithError(done.error().message.c_str());
        s.counters["rows"] = static_cast<double>(done->rows.size());
        s.counters["summaries"] = static_cast<double>(done->summaries->size());
    }
}
void BM_CustomersReloadAdmin20k(benchmark::State& s) { run_reload(s, UserRole::Admin, ""); }
void BM_CustomersReloadSales20k(benchmark::State& s) { run_reload(s, UserRole::Sales, ""); }
void BM_CustomersReloadSearch20k(benchmark::State& s) { run_reload(s, UserRole::Admin, "ke toan bao"); }

// One key stroke's in-memory pass (the rows already read): fold, match,
// count. Beside it the bare pass: one raw substring test per row.
void BM_CustomersKeystrokePass20k(benchmark::State& s) {
    auto& f = reload_fixture();
    // Read once, before the loop: the pass under test starts from rows already in memory.
    const auto rows = *db::list_customers(f.shared);
    // An empty summary map keeps receivable figures out of this measurement.
    auto map = std::make_shared<const CreditSummaryMap>();
    CustomerListRequest r;
    r.role = UserRole::Admin;
    // Typed without accents, so it can match "Phúc Thịnh 12" only by way of folded text.
    r.search = "phuc thinh 12";
    for (auto _ : s) {
        auto done = filter_customer_list(rows, map, r);
        s.counters["rows"] = static_cast<double>(done.rows.size());
    }
}
// The same pass with the folded texts kept from the previous load (every
// key stroke after the first).
void BM_CustomersKeystrokePassCached20k(benchmark::State& s) {
    auto& f = reload_fixture();
    const auto rows = *db::list_customers(f.shared);
    auto map = std::make_shared<const CreditSummaryMap>();
    CustomerListRequest r;
    r.role = UserRole::Admin;
    r.search = "phuc thinh";
    // The cache hangs on the request and is filled by the untimed pass below. That pass uses the
    // shorter text, as if the user had typed it just before.
    r.search_cache = std::make_shared<CustomerSearchCache>();
    (void)filter_customer_list(rows, map, r);
    // Only the search text changes; the request keeps its cache, so the timed passes find it
    // filled by the same rows.
    r.search = "phuc thinh 12";
    for (auto _ : s) {
        auto done = filter_customer_list(rows, map, r);
        s.counters["rows"] = static_cast<double>(done.rows.size());
    }
}
void BM_CustomersKeystrokeBare20k(benchmark::State& s) {
    auto& f = reload_fixture();
    const auto rows = *db::list_customers(f.shared);
    for (auto _ : s) {
        std::size_t n = 0;
        // A plain byte comparison, so the needle must carry its accents. Each hit adds 1 to n, as
        // a bool converts to 0 or 1.
        for (const Customer& c : rows) n += c.company_name.find("Phúc Thịnh 12") != std::string::npos;
        benchmark::DoNotOptimize(n);
    }
}

void BM_CustomersDuplicateCheck100k(benchmark::State& s) {
    // The last customer has i = 99,999 and the stored phone "0901 099999". The number searched for
    // has a dot where the stored one has a space, so a hit also shows that separators are ignored.
    auto& f = large_fixture();
    for (auto _ : s) {
        // The last customer's phone: the scan walks every row.
        auto w = db::find_customer_duplicate_warning(f.shared, false, 0, "", "0901.099999");
        // Finding no duplicate is an error here, because the time would then belong to a check
        // that missed its row.
        if (!w || !*w) return s.SkipWithError("no duplicate found");
        benchmark::DoNotOptimize(w->value().size());
    }
}
void BM_CustomersDuplicateBareScan100k(benchmark::State& s) {
    auto& f = large_fixture();
    for (auto _ : s) {
        auto db = db::lock_database(f.shared);
        // Reads the picker's own statement and takes one text column per row. Summing the lengths
        // makes use of each text, so the read cannot be dropped.
        auto st = (*db)->prepare(db::kCustomerPickerSql);
        std::size_t n = 0;
        while (*st->step()) n += st->text_or(4).size();
        benchmark::DoNotOptimize(n);
    }
}

void BM_CustomersListRead100k(benchmark::State& s) {
    auto& f = large_fixture();
    for (auto _ : s) {
        auto rows = db::list_customers(f.shared);
        benchmark::DoNotOptimize(rows->data());
    }
}
void BM_CustomersExport100k(benchmark::State& s) {
    auto& f = large_fixture();
    // The workbook goes into the fixture's own folder, next to the database.
    const fs::path out = f.dir / "export.xlsx";
    for (auto _ : s) {
        auto rows = db::list_customers(f.shared);
        // Reading the list and building the table are both timed, so the bare list read above can
        // be subtracted to see what the export adds.
        CustomerExcelTable table = customer_export_table(*rows, customer_export_scope(UserRole::Admin, {}));
        // Destroys the customers before the workbook is written, so the list and the table do not
        // both fill memory during the write. This holds only as long as the table owns its texts
        // and does not point into the rows.
        rows->clear();
        auto done = excel::export_table_xlsx(out, kCustomerSheet, table.headers, table.rows, table.kinds);
        if (!done) return s.SkipWithError(done.error().message.c_str());
    }
}

}  // namespace

// Benchmarks run in the order registered here, so in a full run the first one fills the small
// database and the duplicate check fills the large one, both outside the timed loops.
BENCHMARK(BM_CustomersListRead20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersReloadAdmin20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersReloadSales20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersReloadSearch20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersKeystrokePass20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersKeystrokePassCached20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersKeystrokeBare20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersDuplicateCheck100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersDuplicateBareScan100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersListRead100k)->Unit(benchmark::kMillisecond);
// A single pass, as each one writes a workbook of 100,000 customers.
BENCHMARK(BM_CustomersExport100k)->Unit(benchmark::kMillisecond)->Iterations(1);
