// What each purchase order owes its supplier, over 100,000 orders with
// 300,000 lines and 100,000 receipts as the loader hands them over (three
// quarters with their line snapshots, one line of each found by its SKU; a
// quarter whose stored lines were empty, valued by their total), beside the
// bare pass that adds the same receipts' line values. A last case times
// receipts whose snapshot must still be read from the stored text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "db/b2b_ops/po_figures.h"
#include "models/json_columns.h"

namespace {

using namespace zarem;

struct Fixture {
    std::vector<b2b::PurchaseOrderBundle> orders;
    std::vector<std::vector<GoodsReceipt>> receipts;  // by position of the order
};

Fixture make_fixture(bool text_only) {
    Fixture out;
    out.orders.reserve(100'000);
    out.receipts.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        b2b::PurchaseOrderBundle b;
        b.order.id = i + 1;
        b.order.status = i % 7 ? "partially_received" : "cancelled";
        b.order.total_amount = 3'300'000;
        b.order.ap_paid_amount = 500'000;
        for (int k = 0; k < 3; ++k) {
            PurchaseOrderItem l;
            l.id = i * 3 + k + 1;
            l.sku = " SKU-" + std::to_string(i * 3 + k) + " ";
            l.ordered_qty = 10;
            l.received_qty = 5;
            l.unit_cost = 100'000;
            l.line_total = 1'000'000;
            l.vat_percent = k == 2 ? 8 : 10;
            b.items.push_back(l);
        }
        GoodsReceipt r;
        r.po_id = b.order.id;
        r.total_received_value = 1'500'000;
        std::vector<GoodsReceiptLineSnapshot> lines;
        for (int k = 0; k < 3; ++k) {
            GoodsReceiptLineSnapshot s;
            // Every third line lost its id and is found by its SKU.
            s.po_item_id = k == 1 ? 0 : b.items[k].id;
            s.sku = "sku-" + std::to_string(i * 3 + k);
            s.received_qty = 5;
            s.unit_cost = 100'000;
            s.line_value = 500'000;
            lines.push_back(s);
        }
        if (text_only) r.lines_json = serialize_goods_receipt_lines_json(lines);
        else if (i % 4 < 3) r.lines = lines;
        else r.lines_json = "[]";
        out.receipts.push_back({r});
        out.orders.push_back(std::move(b));
    }
    return out;
}

const Fixture& fixture() {
    static const Fixture f = make_fixture(false);
    return f;
}

void BM_BarePassOverReceipts(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < f.orders.size(); ++i)
            for (const GoodsReceipt& r : f.receipts[i]) {
                for (const auto& l : r.lines) sum += l.line_value;
                sum += r.total_received_value;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BarePassOverReceipts)->Unit(benchmark::kMillisecond);

void BM_ComputePoReceivedValueWithVat(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::int64_t owed = 0;
        for (std::size_t i = 0; i < f.orders.size(); ++i)
            owed += b2b::compute_po_received_value_with_vat(f.orders[i], f.receipts[i]).ap_remaining;
        benchmark::DoNotOptimize(owed);
    }
}
BENCHMARK(BM_ComputePoReceivedValueWithVat)->Unit(benchmark::kMillisecond);

void BM_ComputeWithSnapshotsReadFromText(benchmark::State& state) {
    static const Fixture f = make_fixture(true);
    for (auto _ : state) {
        std::int64_t owed = 0;
        for (std::size_t i = 0; i < f.orders.size(); ++i)
            owed += b2b::compute_po_received_value_with_vat(f.orders[i], f.receipts[i]).ap_remaining;
        benchmark::DoNotOptimize(owed);
    }
}
BENCHMARK(BM_ComputeWithSnapshotsReadFromText)->Unit(benchmark::kMillisecond);

}  // namespace
