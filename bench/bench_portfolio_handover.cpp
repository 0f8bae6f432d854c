// The sales-portfolio hand-over over 20,000 customers of the old owner (and
// 5,000 of others), 100,000 quotations, 100,000 sales orders, 100,000
// sourcing requests and 50,000 delivery notes, half of each of the old
// owner's: the preview's five counts beside the same five scans with plain
// equality, and the hand-over in one transaction beside the same five
// updates with plain equality. The owner columns have no index on their
// trimmed, lower-cased form, so every statement reads its table whole.
// Each hand-over iteration moves the portfolio to the other person and the
// next one back, so every iteration moves the same rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bench_data_folder.h"
#include "db/b2b_ops/portfolio_handover.h"
#include "db/connection.h"
#include "db/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;

const Actor kAdmin{UserRole::Admin, "u-admin", "Quản trị", ""};

struct Fixture : bench::BenchDataFolder {
    Fixture() : BenchDataFolder("handover") {
        auto db = db::lock_database(shared);
        auto tx = db::Transaction::immediate(**db);
        if (!tx) std::abort();
        auto run = [&](std::string_view sql, int n, auto bind) {
            auto st = (*db)->prepare(sql);
            if (!st) std::abort();
            for (int i = 0; i < n; ++i) {
                st->reset();
                if (!bind(*st, i) || !st->run()) std::abort();
            }
        };
        auto owner = [](int i) { return i % 2 ? std::string("u-other") : std::string("u-old"); };
        run("INSERT INTO customers (name, owner_sales_id, owner_sales_name) VALUES (?1, ?2, ?3)", 25'000,
            [](db::Statement& st, int i) {
                return st.bind_all(fmt::format("Khách {}", i), i < 20'000 ? "u-old" : "u-other",
                                   i < 20'000 ? "Lan" : "Hùng");
            });
        run("INSERT INTO quotes (quote_code, issue_date, status, created_by_id, created_by_name, sender_name) "
            "VALUES (?1, '2025-03-01', ?2, ?3, 'Lan', 'Lan')",
            100'000, [&](db::Statement& st, int i) {
                return st.bind_all(fmt::format("BG-{:07}", i), i % 5 ? "draft" : "approved", owner(i));
            });
        run("INSERT INTO sales_orders (so_code, status, created_by_id, created_by_name) VALUES (?1, ?2, ?3, 'Lan')",
            100'000, [&](db::Statement& st, int i) {
                return st.bind_all(fmt::format("SO-{:07}", i), i % 5 ? "confirmed" : "delivered", owner(i));
            });
        run("INSERT INTO sourcing_requests (item_name, status, requested_by_id, requested_by) "
            "VALUES ('Cảm biến', ?1, ?2, 'Lan')",
            100'000, [&](db::Statement& st, int i) {
                return st.bind_all(i % 5 ? "pending_sourcing" : "ordered", owner(i));
            });
        run("INSERT INTO delivery_notes (dn_code, so_id, status, created_by_id) VALUES (?1, ?2, ?3, 'u-kho')", 50'000,
            [](db::Statement& st, int i) {
                return st.bind_all(fmt::format("PX-{:07}", i), std::int64_t{1 + 2 * i},
                                   i % 3 ? "pending_dispatch" : "delivered");
            });
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_HandoverPreview(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto counts = b2b::count_portfolio_scope(f.shared, "u-old", "Lan", true);
        if (!counts) return s.SkipWithError(counts.error().message.c_str());
        s.counters["customers"] = static_cast<double>(counts->customers);
        s.counters["quotes"] = static_cast<double>(counts->quotations);
        s.counters["notes"] = static_cast<double>(counts->delivery_notes);
    }
}

// The bare baseline: the same five scans with plain equality (no trimming,
// no case folding, no sender or order conditions).
void BM_HandoverPreviewBareCounts(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto db = db::lock_database(f.shared);
        std::int64_t n = 0;
        for (const char* sql : {"SELECT COUNT(*) FROM customers WHERE owner_sales_id = ?1",
                                "SELECT COUNT(*) FROM quotes WHERE created_by_id = ?1 AND status <> 'approved'",
                                "SELECT COUNT(*) FROM sales_orders WHERE created_by_id = ?1 AND status <> 'delivered'",
                                "SELECT COUNT(*) FROM sourcing_requests WHERE requested_by_id = ?1 AND status <> 'ordered'",
                                "SELECT COUNT(*) FROM delivery_notes WHERE created_by_id = ?1 AND status = "
                                "'pending_dispatch'"})
            n += (*db)->query_i64(sql, std::string("u-old"))->value_or(0);
        benchmark::DoNotOptimize(n);
    }
}

void BM_HandoverLocal(benchmark::State& s) {
    auto& f = fixture();
    bool forth = true;
    for (auto _ : s) {
        const b2b::PortfolioHandover h = forth ? b2b::PortfolioHandover{"u-old", "Lan", "u-new", "Tú", true}
                                               : b2b::PortfolioHandover{"u-new", "Tú", "u-old", "Lan", true};
        auto moved = b2b::reassign_sales_portfolio_locally(f.shared, kAdmin, h);
        if (!moved) return s.SkipWithError(moved.error().message.c_str());
        forth = !forth;
        s.counters["customers"] = static_cast<double>(moved->customers);
        s.counters["orders"] = static_cast<double>(moved->sales_orders);
        s.counters["notes"] = static_cast<double>(moved->delivery_notes);
    }
    // An odd number of runs leaves the portfolio with the other person.
    if (!forth) (void)b2b::reassign_sales_portfolio_locally(f.shared, kAdmin, {"u-new", "Tú", "u-old", "Lan", true});
}

// The bare baseline: the same five updates with plain equality and no
// sender rule, in one transaction.
void bare_updates(Fixture& f, bool forth) {
    const std::string from = forth ? "u-old" : "u-bare";
    const std::string to = forth ? "u-bare" : "u-old";
    auto db = db::lock_database(f.shared);
    auto tx = db::Transaction::immediate(**db);
    std::int64_t n = 0;
    n += *(*db)->execute("UPDATE customers SET owner_sales_id = ?1, updated_at = 'x' WHERE owner_sales_id = ?2", to,
                         from);
    n += *(*db)->execute(
        "UPDATE quotes SET created_by_id = ?1, updated_at = 'x' WHERE created_by_id = ?2 AND status = 'draft'", to,
        from);
    n += *(*db)->execute("UPDATE delivery_notes SET updated_at = 'x' WHERE status = 'pending_dispatch' AND so_id IN "
                         "(SELECT id FROM sales_orders WHERE created_by_id = ?1)",
                         from);
    n += *(*db)->execute("UPDATE sales_orders SET created_by_id = ?1, updated_at = 'x' WHERE created_by_id = ?2 AND "
                         "status = 'confirmed'",
                         to, from);
    n += *(*db)->execute("UPDATE sourcing_requests SET requested_by_id = ?1, updated_at = 'x' WHERE requested_by_id = "
                         "?2 AND status = 'pending_sourcing'",
                         to, from);
    if (!tx->commit()) std::abort();
    benchmark::DoNotOptimize(n);
}

void BM_HandoverBareUpdates(benchmark::State& s) {
    auto& f = fixture();
    bool forth = true;
    for (auto _ : s) {
        bare_updates(f, forth);
        forth = !forth;
    }
    if (!forth) bare_updates(f, false);
}

}  // namespace

BENCHMARK(BM_HandoverPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandoverPreviewBareCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandoverLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandoverBareUpdates)->Unit(benchmark::kMillisecond);
