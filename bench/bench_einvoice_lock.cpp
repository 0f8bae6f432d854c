// Recording one e-invoice number for 200 delivery notes of one customer
// with 2,000 lines (10 per note, over 400 order lines), in one transaction,
// beside the bare baseline: the same 200 note updates alone. Each iteration
// unlocks the notes again outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_data_folder.h"
#include "db/b2b_ops/einvoice_lock.h"
#include "db/connection.h"
#include "db/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;

// Passed to record_einvoice_number as the one who acts; the baseline writes its SQL directly and
// needs no actor.
const Actor kAccountant{UserRole::Accountant, "u-acc", "Kế toán", ""};

// Fills the database once and keeps the note ids, which both benchmarks then update. It stays
// valid across iterations only because reset() follows each of them.
struct Fixture : bench::BenchDataFolder {
    std::vector<std::int64_t> ids;
    Fixture() : BenchDataFolder("einvoice") {
        auto db = db::lock_database(shared);
        // One transaction around all the inserts avoids a commit per row.
        auto tx = db::Transaction::immediate(**db);
        if (!tx) std::abort();
        // Any failed insert stops the program, so no timing is ever taken on a half-filled
        // database.
        auto ok = [](auto r) {
            if (!r) std::abort();
        };
        ok((*db)->exec("INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Tuấn', 'Cơ khí An');"));
        // 20 orders of 20 lines; each note ships 10 lines of one order.
        for (int o = 1; o <= 20; ++o) {
            // Order ids are set by hand while line ids are handed out in insertion order. Order o
            // therefore owns lines (o - 1) * 20 + 1 to o * 20, and first_line below relies on
            // that.
            ok((*db)->execute("INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status) "
                              "VALUES (?1, ?2, 1, 'Cơ khí An', 'delivered')",
                              std::int64_t{o}, fmt::format("SO-{}", o)));
            for (int l = 0; l < 20; ++l)
                ok((*db)->execute("INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) "
                                  "VALUES (?1, ?2, 'Cảm biến', 100)",
                                  std::int64_t{o}, fmt::format("S-{}-{}", o, l)));
        }
        for (int n = 0; n < 200; ++n) {
            const int order = n % 20 + 1;
            ok((*db)->execute("INSERT INTO delivery_notes (dn_code, so_id, customer_id, customer_name, status) "
                              "VALUES (?1, ?2, 1, 'Cơ khí An', 'delivered')",
                              fmt::format("PX-{:04}", n), std::int64_t{order}));
            // Taken before the note's lines are inserted, since each of those changes the last row
            // id.
            const std::int64_t dn = (*db)->last_insert_rowid();
            ids.push_back(dn);
            const std::int64_t first_line = (order - 1) * 20 + 1 + (n / 20 % 2) * 10;
            for (int l = 0; l < 10; ++l)
                ok((*db)->execute("INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) "
                                  "VALUES (?1, ?2, 'Cảm biến', 1)",
                                  dn, first_line + l));
        }
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
    // Puts back the note status, number and date and the invoiced quantities, so the next
    // iteration again starts from notes without an invoice. It takes the database lock itself, so
    // callers must have let go of it.
    void reset() {
        auto db = db::lock_database(shared);
        (void)(*db)->exec("UPDATE delivery_notes SET status = 'delivered', einvoice_no = '', einvoice_date = ''; "
                          "UPDATE sales_order_items SET invoiced_qty = 0;");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EinvoiceRecord200Notes(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto done = b2b::record_einvoice_number(f.shared, kAccountant, {f.ids, "1C26TAA-0000123", "2025-03-07"});
        // Leaving the loop early is allowed once SkipWithError has been called.
        if (!done) return s.SkipWithError(done.error().message.c_str());
        s.PauseTiming();
        f.reset();
        s.ResumeTiming();
    }
}

// Writes just the number and the status; the invoice date and the invoiced quantities of the order
// lines are left alone.
void BM_EinvoiceBareNoteUpdates200(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        {
            // The inner block ends the transaction and the lock before reset() asks for the lock
            // again.
            auto db = db::lock_database(f.shared);
            auto tx = db::Transaction::immediate(**db);
            for (std::int64_t id : f.ids)
                (void)(*db)->execute("UPDATE delivery_notes SET einvoice_no = ?1, status = 'invoiced' WHERE id = ?2",
                                     "1C26TAA-0000123", id);
            (void)tx->commit();
        }
        s.PauseTiming();
        f.reset();
        s.ResumeTiming();
    }
}

}  // namespace

// No fixed iteration count is needed, because each iteration leaves the data as it found it.
BENCHMARK(BM_EinvoiceRecord200Notes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EinvoiceBareNoteUpdates200)->Unit(benchmark::kMillisecond);
