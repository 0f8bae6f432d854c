// The voucher dialog works on every key stroke:
//  - a key stroke in the amount box with 500 allocation rows: every row's
//    amount read again, the status line and the VietQR key (goal: under
//    5 ms, and no QR rebuild when the key is unchanged), beside the bare
//    loop that only reads the row amounts;
//  - a key stroke in the partner search over 20 000 customers (goal: under
//    30 ms), folding every row each time and over rows folded once when the
//    dialog opens (what it runs), beside the bare loop that folds and
//    matches the name only.
//
// Benchmarks link the core library only; the finance logic has no widgets,
// so its sources are compiled in here.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/finance/logic/finance_filters.cpp"
#include "ui/finance/logic/open_documents.cpp"
#include "ui/finance/logic/voucher_logic.cpp"
#include "ui/voucher_form/form_utils.cpp"

namespace {
using namespace zarem;
using namespace zarem::ui::finance;

const char* const kWords[] = {"Minh Long", "Ánh Dương", "Phú Thành", "Bảo An", "Hưng Thịnh", "Việt Tiến", "Đại Phát"};

std::vector<std::string> row_texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) texts.push_back(i % 3 == 0 ? std::string() : fmt::format("{}", 100000 + i * 1000));
    return texts;
}

void BM_AmountKeystroke500Rows(benchmark::State& state) {
    const auto texts = row_texts();
    Supplier s;
    s.id = 5;
    s.bank_bin = "970436";
    s.bank_account_no = "0123456789";
    std::string last_key;
    std::int64_t rebuilds = 0;
    // The key seen once before, as after the first key stroke.
    if (auto p = supplier_payment_qr_plan("ap", "bank_transfer", &s, "PO-1", 25000000)) last_key = p->key;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& t : texts) sum += parse_positive_vnd_amount(t);
        const std::int64_t amount = parse_positive_vnd_amount("25000000");
        auto line = allocation_status_line(amount, sum);
        benchmark::DoNotOptimize(line);
        if (auto p = supplier_payment_qr_plan("ap", "bank_transfer", &s, "PO-1", amount); p && p->key != last_key) {
            last_key = p->key;
            ++rebuilds;
        }
    }
    state.counters["qr_rebuilds"] = static_cast<double>(rebuilds);
}
BENCHMARK(BM_AmountKeystroke500Rows)->Unit(benchmark::kMicrosecond);

void BM_AmountKeystroke500Rows_Bare(benchmark::State& state) {
    const auto texts = row_texts();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& t : texts) sum += parse_money_input(t).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AmountKeystroke500Rows_Bare)->Unit(benchmark::kMicrosecond);

std::vector<Customer> customers() {
    std::vector<Customer> out(20000);
    for (int i = 0; i < 20000; ++i) {
        out[i].id = i + 1;
        out[i].name = fmt::format("Anh {} {}", kWords[i % 7], i);
        out[i].company_name = fmt::format("Công ty {} {}", kWords[(i / 7) % 7], i);
        out[i].tax_code = fmt::format("03{:08}", i);
    }
    return out;
}

void BM_PartnerSearch20k(benchmark::State& state) {
    const auto list = customers();
    for (auto _ : state) {
        auto found = filter_customers_by_query(list, "anh duong");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PartnerSearch20k)->Unit(benchmark::kMillisecond);

// What the dialog runs: rows folded once when it opens.
void BM_PartnerSearch20kPrepared(benchmark::State& state) {
    const auto list = customers();
    const auto rows = prepare_partner_search_rows(list);
    for (auto _ : state) {
        auto found = filter_prepared_partners<Customer>(list, rows, "anh duong");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PartnerSearch20kPrepared)->Unit(benchmark::kMillisecond);

void BM_PartnerSearch20k_Bare(benchmark::State& state) {
    const auto list = customers();
    const std::string query = fold_search_text("anh duong");
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& c : list)
            if (fold_search_text(c.name).find(query) != std::string::npos) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PartnerSearch20k_Bare)->Unit(benchmark::kMillisecond);

}  // namespace
