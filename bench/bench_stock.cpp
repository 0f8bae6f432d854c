// The stock card over a ledger of 100,000 movements (newest 200; one item's
// card; folded searches that must read the whole ledger), the shortage
// computation over 10,000 open order lines, and the split of 1,000 of those
// lines into draft purchase orders beside its two bare parts (the shortage
// read with preferred suppliers, and the raw insert of as many order lines).
// The query plans are printed once so that a lost index shows up next to the
// figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/shortage_split.h"
#include "db/b2b_ops/shortages.h"
#include "db/connection.h"
#include "db/inventory_movements.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

constexpr int kMovements = 100000;
constexpr int kItems = 2000;
constexpr int kOrders = 2500;
constexpr int kLinesPerOrder = 4;  // 10,000 open lines
// Also written as a literal 7 in the first printed query plan, so change both together.
constexpr std::int64_t kBusyItem = 7;  // one item in twenty movements

fs::path make_temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "zarem-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable buffer; the returned string then holds
    // the real folder name.
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// Seeding stops the program at the first failure, since figures from a half-filled database would
// mean nothing. The overload below does the same for calls that return a number, which it ignores.
void must(const Status& s, const char* what) {
    if (!s) {
        std::fprintf(stderr, "%s: %s\n", what, s.error().full_text().c_str());
        std::abort();
    }
}

void must(const Result<int>& r, const char* what) {
    if (!r) {
        std::fprintf(stderr, "%s: %s\n", what, r.error().full_text().c_str());
        std::abort();
    }
}

// For the reader of the output only: a statement that fails to prepare is passed over and a
// failing step just ends the listing. The query itself is not run.
void print_plan(db::Connection& conn, const std::string& sql) {
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    if (!st) return;
    std::fprintf(stderr, "plan of %.70s...\n", sql.c_str());
    while (st->step().value_or(false)) std::fprintf(stderr, "    %s\n", st->text_or(3).c_str());
}

// Seeds items, movements, purchase orders and then sales orders with their lines, all in one
// transaction, and prints the plans once the data is committed and analyzed. The benchmarks below
// share this one database, so whatever one of them writes is seen by the next.
struct Fixture {
    fs::path dir;
    db::SharedDatabase shared;

    Fixture() {
        dir = make_temp_dir();
        auto opened = db::open_database_at_path(dir / "stock.db", StorageMode::Online);
        if (!opened) std::abort();
        shared = *opened;
        // Held until the constructor returns, so the benchmarks can lock the database only after
        // the seeding is complete.
        auto db = db::lock_database(shared);
        // About 117,500 rows go in below; outside a transaction SQLite would commit each insert on
        // its own.
        auto tx = db::Transaction::immediate(**db);
        if (!tx) std::abort();
        db::Connection& c = **db;

        auto item = c.prepare(
            "INSERT INTO catalog_items (sku, name, stock_qty, reserved_qty) VALUES (?1, ?2, ?3, ?4)");
        for (int i = 1; i <= kItems; ++i) {
            item->reset();
            // Stock runs from 0 to 6, so every seventh item has none.
            must(item->bind_all(fmt::format("VT-{:05}", i), fmt::format("Van bi inox DN{} loại {}", i % 80, i),
                                static_cast<double>(i % 7), 0.0),
                 "item");
            must(item->run(), "item");
        }

        static const char* kKinds[] = {"po_receipt", "delivery_out", "adjust", "quote_reserve", "in"};
        // Runs parallel to kKinds: entry k of both describes the same movement.
        static const char* kNotes[] = {"Nhập kho theo phiếu nhập", "Xuất giao phiếu theo đơn",
                                       "Điều chỉnh kiểm kê định kỳ", "Giữ chỗ báo giá", "Nhập trả hàng"};
        auto mv = c.prepare(
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, "
            "qty_delta, stock_after, reference_code, note, actor_email, created_at, event_id, synced) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1)");
        for (int i = 0; i < kMovements; ++i) {
            // Multiples of 20 give item 7 its 5,000 movements. 7919 shares no factor with 2000, so
            // the other rows spread evenly, 50 to an item, and item 7 ends with 5,050. Items 1,
            // 21, 41 and so on get none, as only the multiples of 20 would lead to them. The
            // largest product, about 792 million, still fits an int.
            const std::int64_t it = (i % 20 == 0) ? kBusyItem : 1 + (i * 7919) % kItems;
            const int k = i % 5;
            mv->reset();
            // Only delivery_out takes stock away. The dates cycle through the year and do not rise
            // with the id, so newest here means the highest id. The event id is the row number as
            // 32 hex digits, which keeps it unique.
            must(mv->bind_all(it, fmt::format("VT-{:05}", it), fmt::format("Van bi inox loại {}", it),
                              kKinds[k], k == 1 ? -2.0 : 3.0, 10.0 + i % 13,
                              fmt::format("DN-2025{:04}-{:03}", i % 365, i % 1000),
                              fmt::format("{} số {}", kNotes[k], i), "kho@example.vn",
                              fmt::format("2025-{:02}-{:02} 08:{:02}:00", 1 + i % 12, 1 + i % 28, i % 60),
                              fmt::format("{:032x}", i)),
                 "movement");
            must(mv->run(), "movement");
        }

        auto so = c.prepare(
            "INSERT INTO sales_orders (so_code, customer_name, deposit_required, deposit_paid, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        auto line = c.prepare(
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        auto po = c.prepare("INSERT INTO purchase_orders (po_code) VALUES (?1)");
        auto poi = c.prepare(
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty) "
            "VALUES (?1, ?2, 'x', ?3)");
        constexpr int kPurchaseOrders = 500;
        for (int p = 1; p <= kPurchaseOrders; ++p) {
            po->reset();
            must(po->bind_all(fmt::format("PO-{:05}", p)), "po");
            must(po->run(), "po");
        }
        for (int o = 1; o <= kOrders; ++o) {
            so->reset();
            // Every third order asks for a deposit of 1,000,000 with nothing paid, which gives the
            // deposit gate in split_ids something to decide on.
            must(so->bind_all(fmt::format("SO-{:06}", o), fmt::format("Khách {}", o % 300),
                              std::int64_t{o % 3 == 0 ? 1000000 : 0}, std::int64_t{0},
                              fmt::format("2025-{:02}-{:02} 09:00:00", 1 + o % 12, 1 + o % 28)),
                 "order");
            must(so->run(), "order");
            // Must be read before the lines are inserted, because each insert on this connection
            // moves the last row id.
            const std::int64_t so_id = c.last_insert_rowid();
            for (int l = 0; l < kLinesPerOrder; ++l) {
                // Runs from 4 to 10,003 without gaps or repeats, one value per line.
                const int n = o * kLinesPerOrder + l;
                // One line in ten, 1,000 in all, names its item by SKU only.
                const bool unlinked = n % 10 == 0;
                // 31 shares no factor with 2000, so each item is named by exactly five lines.
                // Those five order the same quantity, 2 to 6 each, so an item faces a demand of 10
                // to 30 against a stock of at most 6.
                const std::int64_t it = 1 + (n * 31) % kItems;
                line->reset();
                must(line->bind_all(so_id, unlinked ? std::optional<std::int64_t>{} : std::optional{it},
                                    fmt::format("VT-{:05}", it), "Hàng", 2.0 + n % 5),
                     "line");
                must(line->run(), "line");
                // True for the first line of each order only, as n is o * 4 + l. That line gets 1
                // unit on a purchase order, less than the 2 or more it orders, so some of it stays
                // uncovered.
                if (n % 4 == 0) {
                    poi->reset();
                    const std::int64_t po_id = 1 + n % kPurchaseOrders;
                    // Here the last row id is the sales order line just inserted, so it has to be
                    // bound before the purchase line is run.
                    must(poi->bind_all(po_id, c.last_insert_rowid(), 1.0), "po line");
                    must(poi->run(), "po line");
                }
            }
        }
        must(tx->commit(), "commit");
        // Gathers the planner's statistics from the full tables, before the plans are printed and
        // the queries timed.
        must(c.exec("ANALYZE"), "analyze");

        const std::string columns(db::kInventoryMovementColumns);
        print_plan(c, "SELECT " + columns +
                          " FROM inventory_movements WHERE catalog_item_id = 7 ORDER BY id DESC LIMIT 200");
        print_plan(c, "SELECT " + columns + " FROM inventory_movements ORDER BY id DESC LIMIT 200");
        // The inner sum runs once per open line, so a missing index on sales_order_item_id would
        // show here as a scan of the purchase lines.
        print_plan(c, "SELECT COALESCE((SELECT SUM(poi.ordered_qty) FROM purchase_order_items poi "
                      "INNER JOIN purchase_orders po ON po.id = poi.po_id WHERE "
                      "poi.sales_order_item_id = soi.id AND po.status NOT IN ('cancelled', "
                      "'received', 'closed')), 0.0) FROM sales_order_items soi INNER JOIN "
                      "sales_orders so ON so.id = soi.so_id WHERE so.status NOT IN ('cancelled', "
                      "'delivered', 'completed') AND (soi.ordered_qty - soi.reserved_qty - "
                      "soi.delivered_qty) > 1e-6 ORDER BY so.created_at, soi.id");
    }
    ~Fixture() {
        // Lets go of the database before its folder is deleted.
        shared = {};
        fs::remove_all(dir);
    }
};

// Seeded on the first call. The benchmarks call it ahead of their loops, which keeps the seeding
// out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Shared body of the stock card benchmarks, which differ only in the query. The rows counter comes
// from the last successful read and shows whether a query returned as much as expected.
void run_card(benchmark::State& state, const db::StockCardQuery& q) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = db::query_stock_card_movements(f.shared, q);
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        rows = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_StockCardNewest200(benchmark::State& state) {
    db::StockCardQuery q;
    q.limit = 200;
    run_card(state, q);
}
BENCHMARK(BM_StockCardNewest200)->Unit(benchmark::kMillisecond);

void BM_StockCardOneItem200(benchmark::State& state) {
    db::StockCardQuery q;
    q.catalog_item_id = kBusyItem;
    q.limit = 200;
    run_card(state, q);
}
BENCHMARK(BM_StockCardOneItem200)->Unit(benchmark::kMillisecond);

void BM_StockCardOneItemAll(benchmark::State& state) {
    db::StockCardQuery q;
    q.catalog_item_id = kBusyItem;
    run_card(state, q);
}
BENCHMARK(BM_StockCardOneItemAll)->Unit(benchmark::kMillisecond);

// Matches the newest rows quickly: the limit ends the read early.
void BM_StockCardSearchCommon200(benchmark::State& state) {
    db::StockCardQuery q;
    q.limit = 200;
    // Both words stand in the note of every delivery_out movement, though in the other order, and
    // that is one movement in five.
    q.search = "phieu xuat";
    run_card(state, q);
}
BENCHMARK(BM_StockCardSearchCommon200)->Unit(benchmark::kMillisecond);

// Matches a single movement: every row of the ledger is read and tested.
void BM_StockCardSearchRare200(benchmark::State& state) {
    db::StockCardQuery q;
    q.limit = 200;
    // Movement 99,997 leaves remainder 2 when divided by 5, so it carries the stock-check note
    // that these words name. It lies near the newest end, but a single match never fills the limit
    // of 200, so the read goes on to the oldest row.
    q.search = "kiem ke so 99997";
    run_card(state, q);
}
BENCHMARK(BM_StockCardSearchRare200)->Unit(benchmark::kMillisecond);

void BM_StockCardSearchOneItem(benchmark::State& state) {
    db::StockCardQuery q;
    q.catalog_item_id = kBusyItem;
    q.limit = 200;
    // Item and text together: the words are looked for among the item's 5,050 movements instead of
    // all 100,000.
    q.search = "dieu chinh";
    run_card(state, q);
}
BENCHMARK(BM_StockCardSearchOneItem)->Unit(benchmark::kMillisecond);

// Every movement, no limit: the cost of reading the ledger itself.
void BM_StockCardWholeLedger(benchmark::State& state) { run_card(state, db::StockCardQuery{}); }
BENCHMARK(BM_StockCardWholeLedger)->Unit(benchmark::kMillisecond);

void BM_ShortagesOf10000OpenLines(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = b2b::compute_stock_shortages_for_open_orders(f.shared);
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        rows = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    state.counters["short_lines"] = static_cast<double>(rows);
}
BENCHMARK(BM_ShortagesOf10000OpenLines)->Unit(benchmark::kMillisecond);

constexpr int kSuppliers = 20;
constexpr std::size_t kSplitLines = 1000;

// Every item bought from one of twenty suppliers; the 1,000 requested lines
// are the first eligible ones of the shortage list. Made once.
const std::vector<std::int64_t>& split_ids() {
    // The first call also changes the shared database: it adds the suppliers and gives every item
    // a preferred one. Benchmarks that need either must call this before their loop.
    static const std::vector<std::int64_t> ids = [] {
        auto& f = fixture();
        {
            // The inner block gives the lock back before the suggestions are read through the same
            // shared database.
            auto db = db::lock_database(f.shared);
            if (!db) std::abort();
            auto tx = db::Transaction::immediate(**db);
            if (!tx) std::abort();
            for (int s = 1; s <= kSuppliers; ++s)
                must((*db)->execute("INSERT INTO suppliers (id, name, default_vat_percent) VALUES (?1, ?2, 10)",
                                    std::int64_t{s}, fmt::format("NCC {}", s)),
                     "supplier");
            // Item 7 goes to supplier 8 and item 20 to supplier 1, which makes 100 items for each
            // of the twenty.
            must((*db)->execute("UPDATE catalog_items SET preferred_supplier_id = 1 + id % ?1",
                                std::int64_t{kSuppliers}),
                 "preferred");
            must(tx->commit(), "commit");
        }
        auto rows = b2b::suggest_reorders_by_preferred_supplier(f.shared);
        if (!rows) std::abort();
        std::vector<std::int64_t> out;
        for (const auto& r : *rows) {
            // Stops at 1,000. With fewer eligible lines the list is simply shorter, and the
            // benchmarks work with what there is.
            if (out.size() == kSplitLines) break;
            if (r.preferred_supplier_id && b2b::backorder_line_passes_deposit_gate(r.shortage, 0))
                out.push_back(r.shortage.so_item_id);
        }
        return out;
    }();
    return ids;
}

// Puts the database back between iterations by removing every draft, whoever made it.
void drop_drafts(const db::SharedDatabase& shared) {
    auto db = db::lock_database(shared);
    if (!db) std::abort();
    // Lines first: they are found through the status of their order, so deleting the orders first
    // would leave them behind.
    must((*db)->exec("DELETE FROM purchase_order_items WHERE po_id IN (SELECT id FROM purchase_orders WHERE status = "
                     "'draft'); DELETE FROM purchase_orders WHERE status = 'draft';"),
         "drop drafts");
}

// Bare part one: the shortages with their preferred suppliers, read once.
void BM_BareReorderSuggestionsOf10000OpenLines(benchmark::State& state) {
    auto& f = fixture();
    // Called for its effect on the database, not for the ids: without it no item would have been
    // given a supplier here.
    split_ids();
    for (auto _ : state) {
        auto rows = b2b::suggest_reorders_by_preferred_supplier(f.shared);
        if (!rows) {
            state.SkipWithError(rows.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(rows->data());
    }
}
BENCHMARK(BM_BareReorderSuggestionsOf10000OpenLines)->Unit(benchmark::kMillisecond);

// Bare part two: as many order lines written raw in one transaction, with
// none of the checks, codes or read-backs.
void BM_BareInsertOf1000PoLines(benchmark::State& state) {
    auto& f = fixture();
    const auto& ids = split_ids();
    for (auto _ : state) {
        {
            // Statement, transaction and lock end with this block, before drop_drafts takes the
            // lock for itself.
            auto db = db::lock_database(f.shared);
            auto tx = db::Transaction::immediate(**db);
            // The status is what lets drop_drafts find this order again, and so the fixed code is
            // free for the next iteration.
            must((*db)->execute("INSERT INTO purchase_orders (po_code, status) VALUES ('BARE', 'draft')"), "po");
            const std::int64_t po = (*db)->last_insert_rowid();
            auto st = (*db)->prepare(
                "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty, unit_cost, "
                "line_total, vat_percent) VALUES (?1, ?2, 'x', 1, 1000, 1000, 10)");
            for (std::int64_t id : ids) {
                st->reset();
                must(st->bind_all(po, id), "bind");
                must(st->run(), "line");
            }
            must(tx->commit(), "commit");
        }
        // Removing the drafts is not part of the insert, so it runs off the clock.
        state.PauseTiming();
        drop_drafts(f.shared);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareInsertOf1000PoLines)->Unit(benchmark::kMillisecond);

// The split itself: 1,000 requested lines of 10,000 open ones into one
// draft per supplier, the shortages read inside its transaction.
void BM_SplitOf1000SelectedLinesIntoDrafts(benchmark::State& state) {
    auto& f = fixture();
    const auto& ids = split_ids();
    const Actor buyer{UserRole::Purchasing, "u-buy", "Mua hàng", "kho@example.vn"};
    std::size_t drafts = 0, lines = 0;
    for (auto _ : state) {
        auto r = b2b::split_shortages_into_draft_pos(f.shared, buyer, ids);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        drafts = r->created.size();
        // Starts again in each iteration, so both counters describe the last split and not a
        // running total.
        lines = 0;
        for (const auto& po : r->created) lines += po.items.size();
        // Drafts left in place would pass the status filter of the printed query and count as
        // goods on order, so the next iteration would split a different set of shortages.
        state.PauseTiming();
        drop_drafts(f.shared);
        state.ResumeTiming();
    }
    state.counters["drafts"] = static_cast<double>(drafts);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SplitOf1000SelectedLinesIntoDrafts)->Unit(benchmark::kMillisecond);

}  // namespace
