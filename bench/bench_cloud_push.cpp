// Serialising 10,000 quotation lines in one replace_quote_items payload,
// beside the bare baseline: the same values put into a plain nlohmann::json
// and dumped.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "cloud/records_push.h"

namespace {

using namespace zarem::cloud;

// Both benchmarks call this before their timed loop, so they serialise identical rows and the cost
// of building them is not measured.
ReplaceQuoteItemsRpcPayload make_payload() {
    ReplaceQuoteItemsRpcPayload p;
    p.p_quote_id = 42;
    for (int i = 0; i < 10'000; ++i) {
        CloudQuoteItemPush l;
        l.quote_id = 42;
        l.sort_order = i;
        // Rows whose index divides by 3 leave the optional id empty: row 0 has none, row 1 gets
        // 1001, row 3 has none. That makes 3,334 of the 10,000 rows take the empty path.
        if (i % 3) l.catalog_item_id = 1000 + i;
        l.sku = "SKU-" + std::to_string(i);
        l.item_name = "Máy đo độ ẩm công nghiệp " + std::to_string(i);
        l.unit = "cái";
        // Cycles through 1.5 to 7.5; row 8 gives 1.5 + 1 = 2.5. The line total below stays fixed
        // rather than following it.
        l.quantity = 1.5 + i % 7;
        l.unit_price = 1'250'000 + i;
        l.cost_price = 900'000;
        l.floor_price = 1'000'000;
        l.line_total = 1'875'000;
        l.vat_percent = 10;
        l.sourcing_status = "available";
        l.price_valid_until = "2025-12-31";
        l.custom_fields = {{"bh", "12 tháng"}, {"xx", "Nhật Bản"}};
        l.image_hash = "a3f5c1d2e4b6a7c8d9e0f1a2b3c4d5e6";
        l.note = "Giao tại kho";
        p.p_items.push_back(std::move(l));
    }
    return p;
}

void BM_ReplaceQuoteItemsPayload(benchmark::State& state) {
    const auto payload = make_payload();
    for (auto _ : state) {
        auto bytes = serialize_replace_quote_items_rpc_payload_json(payload);
        benchmark::DoNotOptimize(bytes->data());
    }
}

// Times building the JSON tree as well as dumping it, since the tree is recreated from the structs
// on each iteration.
void BM_BareJsonDump(benchmark::State& state) {
    const auto payload = make_payload();
    for (auto _ : state) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& l : payload.p_items) {
            nlohmann::json o;
            o["quote_id"] = l.quote_id;
            o["sort_order"] = l.sort_order;
            // Both arms are spelled as json so the conditional has one type. An empty id becomes
            // an explicit null, so the key is present in every row.
            o["catalog_item_id"] = l.catalog_item_id ? nlohmann::json(*l.catalog_item_id) : nlohmann::json();
            o["sku"] = l.sku;
            o["item_name"] = l.item_name;
            o["unit"] = l.unit;
            o["quantity"] = l.quantity;
            o["unit_price"] = l.unit_price;
            o["cost_price"] = l.cost_price;
            o["floor_price"] = l.floor_price;
            o["line_total"] = l.line_total;
            o["vat_percent"] = l.vat_percent;
            o["sourcing_status"] = l.sourcing_status;
            o["price_valid_until"] = l.price_valid_until;
            o["custom_fields"] = l.custom_fields;
            o["image_hash"] = l.image_hash;
            o["note"] = l.note;
            // Moving hands the finished object to the array without a deep copy, which would
            // otherwise inflate the baseline.
            items.push_back(std::move(o));
        }
        // nlohmann::json reads a list of string-keyed pairs as an object, giving two top-level
        // keys. Moving items is fine because the next iteration starts a new array.
        const std::string bytes = nlohmann::json{{"p_quote_id", payload.p_quote_id}, {"p_items", std::move(items)}}.dump();
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(BM_BareJsonDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceQuoteItemsPayload)->Unit(benchmark::kMillisecond);

}  // namespace
