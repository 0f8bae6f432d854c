// The e-invoice tab recomputes its list and its four key figures whenever
// the loaded lists, the chip, the period or the search change:
//  - after a chip change over 20 000 delivery notes with 100 000 lines
//    (goal: under 200 ms), beside the bare loop that only sums each line's
//    cost;
//  - after a search key stroke (goal: under 100 ms), beside the bare loop
//    that only looks for the text in each note's code;
//  - the order index, built once per load of 100 000 order lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/finance/logic/einvoice_profit.h"

namespace {
using namespace zarem;
using namespace zarem::ui::finance;

// Notes point at orders through so_id and at order lines through so_item_id. Both are computed
// from the loop counters, so the id schemes of the two lists must change together.
struct Data {
    std::vector<SalesOrderBundle> orders;
    std::vector<DeliveryNoteWithItems> notes;
};

// Built once and handed out as const, so all the benchmarks read the same lists and building them
// stays outside the timing.
const Data& data() {
    static const Data d = [] {
        Data d;
        const char* names[] = {"Minh Long", "Ánh Dương", "Phú Thành", "Bảo An", "Hưng Thịnh"};
        // Runs on across orders, giving order k the lines (k - 1) * 20 + 1 to k * 20.
        std::int64_t line_id = 1;
        for (int o = 0; o < 5000; ++o) {
            SalesOrderBundle b;
            b.order.id = o + 1;
            b.order.so_code = fmt::format("SO-2025-{:05}", o + 1);
            b.order.subtotal = 20 * 1'000'000;
            // Every 50th order has a discount equal to its whole subtotal of 20,000,000, which
            // brings in orders with nothing left to earn.
            b.order.discount_amount = o % 50 == 0 ? b.order.subtotal : 0;
            for (int l = 0; l < 20; ++l) {
                SalesOrderItem i;
                i.id = line_id++;
                i.so_id = b.order.id;
                i.ordered_qty = 10;
                i.unit_price = 100000;
                i.net_unit_price = 100000;
                i.line_total = 1'000'000;
                i.vat_percent = l % 3 == 0 ? 8 : 10;
                b.items.push_back(i);
            }
            d.orders.push_back(std::move(b));
        }
        for (int n = 0; n < 20000; ++n) {
            DeliveryNoteWithItems dn;
            dn.note.id = n + 1;
            dn.note.so_id = n % 5000 + 1;
            dn.note.dn_code = fmt::format("DN-2025-{:05}", n + 1);
            dn.note.so_code = fmt::format("SO-2025-{:05}", dn.note.so_id);
            dn.note.customer_name = fmt::format("Công ty {} {}", names[n % 5], n % 700);
            // Days stop at 28, so the date exists in every month.
            dn.note.delivery_date = fmt::format("2025-{:02}-{:02}", n % 12 + 1, n % 28 + 1);
            // Status and invoice number share one condition, so a note has a number exactly when
            // it is invoiced. As 5,000 is divisible by 4, the four notes of an order are either
            // all invoiced or all not.
            dn.note.status = n % 4 == 0 ? "invoiced" : "delivered";
            dn.note.einvoice_no = n % 4 == 0 ? fmt::format("{:07}", n) : "";
            for (int l = 0; l < 5; ++l) {
                DeliveryNoteItem i;
                i.so_item_id = (dn.note.so_id - 1) * 20 + (n / 5000) * 5 + l + 1;
                i.delivered_qty = 2;
                // The last line of each note has one of its two pieces returned, so delivered and
                // kept quantities differ.
                i.returned_qty = l == 4 ? 1 : 0;
                i.actual_unit_cost = 70000;
                dn.items.push_back(i);
            }
            d.notes.push_back(std::move(dn));
        }
        return d;
    }();
    return d;
}

void BM_ChipChangeListAndCards(benchmark::State& state) {
    const Data& d = data();
    // Built before the loop because the index depends on the orders alone; its own cost is
    // measured in BM_OrderIndexBuild.
    const EinvoiceOrderIndex index = build_einvoice_order_index(d.orders);
    std::uint8_t chip = 0;
    for (auto _ : state) {
        // Moves to another chip on every pass, in the order 1, 2, 0, so no two passes in a row ask
        // for the same list.
        chip = static_cast<std::uint8_t>((chip + 1) % 3);
        auto rows = einvoice_profit_rows(d.notes, chip, "2025-01-01", "2025-12-31", "", index);
        auto cards = einvoice_kpi_cards(einvoice_profit_totals(rows), ProfitReportData{1, 2, 3});
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_ChipChangeListAndCards)->Unit(benchmark::kMillisecond);

void BM_ChipChangeBareBaseline(benchmark::State& state) {
    const Data& d = data();
    for (auto _ : state) {
        // Needs 64 bits: 100,000 lines of 2 pieces at 70,000 come to 14,000,000,000.
        std::int64_t cost = 0;
        for (const auto& n : d.notes)
            for (const auto& l : n.items) cost += static_cast<std::int64_t>(l.delivered_qty) * l.actual_unit_cost;
        benchmark::DoNotOptimize(cost);
    }
}
BENCHMARK(BM_ChipChangeBareBaseline)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeListAndCards(benchmark::State& state) {
    const Data& d = data();
    const EinvoiceOrderIndex index = build_einvoice_order_index(d.orders);
    // The same search as it grows while being typed, starting over after the fifth text. The
    // reported time is thus an average over short and long texts.
    const char* queries[] = {"a", "an", "anh", "anh d", "anh du"};
    std::size_t k = 0;
    for (auto _ : state) {
        auto rows = einvoice_profit_rows(d.notes, kEinvoiceAll, "", "", queries[k++ % 5], index);
        auto cards = einvoice_kpi_cards(einvoice_profit_totals(rows), ProfitReportData{});
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_SearchKeystrokeListAndCards)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeBareBaseline(benchmark::State& state) {
    const Data& d = data();
    for (auto _ : state) {
        std::size_t hits = 0;
        // Matches the codes numbered 10000 to 19999, which is half of the notes.
        for (const auto& n : d.notes) hits += n.note.dn_code.find("DN-2025-1") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchKeystrokeBareBaseline)->Unit(benchmark::kMillisecond);

void BM_OrderIndexBuild(benchmark::State& state) {
    const Data& d = data();
    for (auto _ : state) {
        // The index is also destroyed within the pass, so freeing it is part of the measured time.
        auto index = build_einvoice_order_index(d.orders);
        benchmark::DoNotOptimize(index.lines_by_id.size());
    }
}
BENCHMARK(BM_OrderIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
