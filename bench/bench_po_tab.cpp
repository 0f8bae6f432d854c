// The purchase-order list over 100,000 orders, 300,000 lines and 100,000
// receipts: a data change (each order's figures, haystack and the chip
// counts, once), a search key stroke over the kept haystacks, and the bare
// pass over the same orders as the baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/procurement/logic/po_tab_logic.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;

// Orders are held in a plain list, while receipts are looked up by the order's id, not by its
// position: the order at position 0 has id 1.
struct Fixture {
    std::vector<b2b::PurchaseOrderBundle> orders;
    ReceiptsByPo receipts;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture out;
        const char* statuses[] = {"draft", "ordered", "partially_received", "received", "cancelled"};
        out.orders.reserve(100'000);
        for (int i = 0; i < 100'000; ++i) {
            b2b::PurchaseOrderBundle b;
            b.order.id = i + 1;
            b.order.po_code = "PO-2025-" + std::to_string(i);
            b.order.supplier_name = "Công ty Thiết bị số " + std::to_string(i % 500);
            // The five statuses take turns, so each is held by 20,000 orders.
            b.order.status = statuses[i % 5];
            // Odd positions fall due before the 2025-06-10 that the benches pass as today; even
            // ones have no due date.
            b.order.ap_due_date = i % 2 ? "2025-01-01" : "";
            b.order.note = "Giao hàng tại kho Bình Dương";
            for (int k = 0; k < 3; ++k) {
                PurchaseOrderItem l;
                l.id = i * 3 + k;
                l.sku = "SKU-" + std::to_string(i * 3 + k);
                l.item_name = "Van điện từ cỡ " + std::to_string(k);
                l.ordered_qty = 10;
                // Statuses from the third on, cancelled included, have 5 of 10 received; drafts
                // and ordered ones have none.
                l.received_qty = i % 5 >= 2 ? 5 : 0;
                l.unit_cost = 100'000;
                l.line_total = 1'000'000;
                l.vat_percent = 10;
                b.items.push_back(l);
            }
            GoodsReceipt r;
            r.po_id = b.order.id;
            r.total_received_value = 1'500'000;
            // Must come before the next line, which moves b away.
            out.receipts[b.order.id].push_back(r);
            out.orders.push_back(std::move(b));
        }
        return out;
    }();
    return f;
}

void BM_BarePassOverOrders(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::size_t n = 0;
        // The comparison adds 1 or 0, so n ends at 20,000.
        for (const auto& o : f.orders) n += o.order.status == "draft";
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BarePassOverOrders)->Unit(benchmark::kMillisecond);

void BM_DataChangeFiguresAndChipCounts(benchmark::State& state) {
    const Fixture& f = fixture();
    std::uint64_t version = 0;
    for (auto _ : state) {
        // A new cache and a new version for each pass, so no figures or haystacks of the previous
        // pass can be reused.
        PoListCache cache;
        refresh_po_list_cache(cache, ++version, f.orders, f.receipts, PoStatusFilter::All, "", "2025-06-10");
        benchmark::DoNotOptimize(cache.counts);
    }
}
BENCHMARK(BM_DataChangeFiguresAndChipCounts)->Unit(benchmark::kMillisecond);

// What is left on the UI thread once the load prepared the figures and
// counts on the pool: taking them over and the matching pass.
void BM_DataChangeAdoptPrepared(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto prepared = prepare_po_list_cache(f.orders, f.receipts, "2025-06-10");
    std::uint64_t version = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Adopting takes the pointer over, so each pass needs a copy of its own, made with the
        // clock stopped.
        auto copy = std::make_shared<PoListCache>(*prepared);
        PoListCache cache;
        state.ResumeTiming();
        // Adoption comes first, and the refresh gets the same version, so it meets a cache already
        // prepared for this data.
        adopt_po_list_cache(cache, std::move(copy), ++version, f.orders.size());
        refresh_po_list_cache(cache, version, f.orders, f.receipts, PoStatusFilter::All, "", "2025-06-10");
        benchmark::DoNotOptimize(cache.counts);
        // The block below takes the cache's contents and frees them while the clock stands still;
        // otherwise they would be freed at the end of the timed pass.
        state.PauseTiming();
        { PoListCache freed = std::move(cache); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DataChangeAdoptPrepared)->Unit(benchmark::kMillisecond);

void BM_SearchKeyStroke(benchmark::State& state) {
    const Fixture& f = fixture();
    PoListCache cache;
    // Fills the figures and haystacks before timing. The loop repeats version 1 over the same
    // orders, so only the filter and the search text change.
    refresh_po_list_cache(cache, 1, f.orders, f.receipts, PoStatusFilter::All, "", "2025-06-10");
    const char* queries[] = {"van", "van điện", "sku-2999", "thiết bị số 42"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The four queries rotate, so no pass repeats the text of the one before, and the reported
        // time is an average over them.
        refresh_po_list_cache(cache, 1, f.orders, f.receipts, PoStatusFilter::Open, queries[i++ % 4], "2025-06-10");
        benchmark::DoNotOptimize(cache.matching.size());
    }
}
BENCHMARK(BM_SearchKeyStroke)->Unit(benchmark::kMillisecond);

}  // namespace
