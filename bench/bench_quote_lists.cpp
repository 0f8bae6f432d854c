// Key-stroke re-filtering of the quotation and sales-order lists over
// 100,000 loaded rows each: haystacks folded and chips counted once per
// load, so a key stroke costs only the preset bits and substring tests.
// The list rules live in the UI library, which benchmarks do not link; their
// sources use no widget and compile in directly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "../src/ui/quote_builder/helpers.cpp"
#include "../src/ui/quote_builder/list/quote_list.cpp"
#include "../src/ui/quote_builder/list/so_list.cpp"
#include "../src/ui/voucher_form/form_utils.cpp"

namespace {

using namespace zarem;
using namespace zarem::ui::quote_builder;

constexpr std::size_t kRows = 100'000;
// A fixed day keeps the results independent of when the benchmark runs. The validity dates below
// run from 2026-03-01 to 2026-03-28, so some lie before it and some after.
constexpr const char* kToday = "2026-03-10";

const char* kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Đặng", "Bùi", "Đỗ"};
const char* kNotes[] = {"Giao hàng trước 17h", "Khách hẹn thanh toán cuối tháng", "",
                        "Bảo hành 12 tháng tại kho Hà Nội", "Đã xuất hoá đơn"};

// Makes the same rows on every run. Ids count down from 100,000 to 1, so the first row has the
// highest id.
std::vector<Quote> quotes() {
    std::vector<Quote> out;
    out.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        Quote q;
        q.id = static_cast<std::int64_t>(kRows - i);
        // Day and number repeat together every 7,000 rows, so codes are not unique: rows 0 and
        // 7000 are both BG-20260301-000. The id is what tells rows apart.
        q.quote_code = fmt::format("BG-202603{:02}-{:03}", i % 28 + 1, i % 1000);
        q.version = static_cast<std::int32_t>(i % 3 + 1);
        // Eight family names and 97 numbers combine to 776 different customers.
        q.customer_name = fmt::format("Công ty TNHH {} {}", kFamily[i % 8], i % 97);
        q.status = static_cast<QuoteStatus>(i % kQuoteStatusCount);
        q.issue_date = fmt::format("2026-02-{:02}", i % 28 + 1);
        q.valid_until = fmt::format("2026-03-{:02}", i % 28 + 1);
        // Twenty creators share the rows evenly, so the user-3 passed to the index has 5,000 of
        // them.
        q.created_by_id = fmt::format("user-{}", i % 20);
        q.created_by_name = fmt::format("Nhân viên {}", i % 20);
        q.sender_email = fmt::format("nv{}@congty.vn", i % 20);
        // Padding to eight digits gives each row its own ten-digit number: row 123 gets
        // 0900000123.
        q.sender_phone = fmt::format("09{:08}", i);
        q.notes = kNotes[i % 5];
        out.push_back(std::move(q));
    }
    return out;
}

std::vector<b2b::SalesOrderListRow> orders() {
    const char* statuses[] = {"confirmed", "partially_delivered", "delivered", "completed", "cancelled"};
    // The rows are default-constructed in place and filled through a reference, so fields not set
    // below keep their defaults.
    std::vector<b2b::SalesOrderListRow> out(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        SalesOrder& o = out[i].order;
        o.id = static_cast<std::int64_t>(kRows - i);
        o.so_code = fmt::format("SO-202603{:02}-{:03}", i % 28 + 1, i % 1000);
        o.quote_code = fmt::format("BG-202603{:02}-{:03}", i % 28 + 1, i % 1000);
        o.customer_name = fmt::format("Công ty TNHH {} {}", kFamily[i % 8], i % 97);
        o.customer_po_no = fmt::format("PO-{}", i);
        o.status = statuses[i % 5];
        // Required deposit and deposit status cycle with different periods, so they mix: row 0
        // requires nothing, row 1 has 1,000,000 partly paid, row 2 has 2,000,000 paid.
        o.deposit_required = (i % 3) * 1'000'000;
        o.deposit_status = i % 2 ? "partial" : "paid";
        o.created_by_name = fmt::format("Nhân viên {}", i % 20);
        o.note = kNotes[i % 5];
    }
    return out;
}

void BM_QuoteListKeystroke(benchmark::State& state) {
    QuoteListIndex index;
    // Loading happens before the loop, so only the filter call is timed.
    index.load(quotes(), "user-3", kToday);
    QuoteListFilter filter;
    filter.preset = static_cast<std::uint8_t>(state.range(0));
    // Typed without diacritics, while the stored names have them; one row in eight has the family
    // name Lê.
    filter.search = "cong ty le";
    for (auto _ : state) {
        auto rows = index.filter(filter);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_QuoteListKeystroke)->Arg(kListPresetAll)->Arg(kListPresetFollowUp)->Unit(benchmark::kMillisecond);

void BM_QuoteListLoad(benchmark::State& state) {
    auto rows = quotes();
    for (auto _ : state) {
        // A new index per iteration makes each load start from nothing; the source rows are made
        // once, outside the timing.
        QuoteListIndex index;
        index.load(rows, "user-3", kToday);
        benchmark::DoNotOptimize(index.counts().all);
    }
}
BENCHMARK(BM_QuoteListLoad)->Unit(benchmark::kMillisecond);

void BM_SoListKeystroke(benchmark::State& state) {
    SoListIndex index;
    index.load(orders());
    std::optional<std::string> chip;
    // Argument 0 leaves the chip unset and argument 1 selects one, so the two runs compare the
    // text search alone with search and chip together.
    if (state.range(0)) chip = "awaiting_deposit";
    for (auto _ : state) {
        // Lower case against stored numbers such as PO-12, PO-120 and PO-12999; 1,111 of the
        // customer order numbers begin with these characters.
        auto rows = index.filter(chip, "po-12");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SoListKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
