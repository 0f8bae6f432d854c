// The finance view filters its lists in memory on every key stroke and pill
// click, and builds a partner's open documents when a voucher opens:
//  - filter_ar_summaries with a two-word search over 20 000 customer
//    summaries (goal: under 20 ms), folding every row each time and over
//    rows folded once on load, beside the bare loop that folds and matches
//    one field per row;
//  - collect_open_so_rows for a customer with 2 000 orders among 100 000
//    (goal: under 20 ms), beside the bare loop that only picks the
//    customer's orders.
//
// Benchmarks link the core library only; the finance logic has no widgets,
// so its sources are compiled in here.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/finance/logic/finance_filters.cpp"
#include "ui/finance/logic/open_documents.cpp"
#include "ui/voucher_form/form_utils.cpp"

namespace {
using namespace zarem;
using namespace zarem::ui::finance;

const char* const kWords[] = {"Minh Long", "Ánh Dương", "Phú Thành", "Bảo An", "Hưng Thịnh", "Việt Tiến", "Đại Phát"};

struct ArData {
    std::vector<CustomerCreditSummary> summaries;
    CustomersById customers;
};

const ArData& ar_data() {
    static const ArData data = [] {
        ArData d;
        for (int i = 0; i < 20000; ++i) {
            CustomerCreditSummary s;
            s.customer_id = i + 1;
            s.customer_name = fmt::format("Công ty {} {}", kWords[i % 7], i);
            s.outstanding_ar = (i % 3) * 1'000'000;
            s.open_so_count = i % 2;
            d.summaries.push_back(s);
            Customer c;
            c.id = i + 1;
            c.name = fmt::format("Anh {}", kWords[(i + 3) % 7]);
            c.company_name = s.customer_name;
            c.tax_code = fmt::format("03{:08}", i);
            c.phone = fmt::format("09{:08}", i * 7);
            d.customers.emplace(c.id, std::move(c));
        }
        return d;
    }();
    return data;
}

void BM_FilterArSummaries(benchmark::State& state) {
    const auto& d = ar_data();
    for (auto _ : state) {
        auto rows = filter_ar_summaries(d.summaries, d.customers, ArAgingFilter::All, "anh duong");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FilterArSummaries)->Unit(benchmark::kMillisecond);

// What a key stroke costs once the list's texts were folded on load.
void BM_FilterArSummariesPrepared(benchmark::State& state) {
    const auto& d = ar_data();
    static const auto prepared = prepare_ar_search_rows(d.summaries, d.customers);
    for (auto _ : state) {
        auto rows = filter_ar_summaries(d.summaries, prepared, ArAgingFilter::All, "anh duong");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FilterArSummariesPrepared)->Unit(benchmark::kMillisecond);

void BM_PrepareArSearchRowsOnLoad(benchmark::State& state) {
    const auto& d = ar_data();
    for (auto _ : state) {
        auto prepared = prepare_ar_search_rows(d.summaries, d.customers);
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_PrepareArSearchRowsOnLoad)->Unit(benchmark::kMillisecond);

void BM_FilterArSummariesBareOneField(benchmark::State& state) {
    const auto& d = ar_data();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& s : d.summaries) n += search_text_matches({std::string_view(s.customer_name)}, "anh duong");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FilterArSummariesBareOneField)->Unit(benchmark::kMillisecond);

struct SoData {
    std::vector<SalesOrderBundle> orders;
    std::vector<RmaTicket> tickets;
};

const SoData& so_data() {
    static const SoData data = [] {
        SoData d;
        d.orders.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            SalesOrderBundle b;
            b.order.id = i + 1;
            b.order.so_code = fmt::format("SO-{:06}", i);
            b.order.customer_id = i % 50 == 0 ? 1 : 2 + i % 997;  // customer 1 holds 2 000 orders
            b.order.status = i % 7 == 0 ? "delivered" : "confirmed";
            b.order.total_amount = 11'000'000;
            b.order.subtotal = 10'000'000;
            b.order.paid_amount = (i % 4) * 2'000'000;
            for (int k = 0; k < 3; ++k) {
                SalesOrderItem item;
                item.ordered_qty = 10;
                item.delivered_qty = (i + k) % 11;
                item.unit_price = item.net_unit_price = 333'333;
                item.line_total = 3'333'330;
                item.vat_percent = 10;
                b.items.push_back(item);
            }
            d.orders.push_back(std::move(b));
        }
        for (int i = 0; i < 200; ++i) {
            RmaTicket t;
            t.so_id = 1 + i * 50;
            t.ticket_type = "sales_return_good";
            t.status = "completed";
            t.credit_note_amount = 100'000;
            d.tickets.push_back(t);
        }
        return d;
    }();
    return data;
}

void BM_CollectOpenSoRows(benchmark::State& state) {
    const auto& d = so_data();
    for (auto _ : state) {
        auto rows = collect_open_so_rows(d.orders, 1, d.tickets);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CollectOpenSoRows)->Unit(benchmark::kMillisecond);

void BM_CollectOpenSoRowsBarePick(benchmark::State& state) {
    const auto& d = so_data();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& b : d.orders) n += b.order.customer_id && *b.order.customer_id == 1;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CollectOpenSoRowsBarePick)->Unit(benchmark::kMillisecond);

}  // namespace
