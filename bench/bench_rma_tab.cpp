// The return-ticket tab over 100,000 tickets with 200,000 lines: a key
// stroke of its search (haystacks folded once at load) beside the bare scan
// of the same haystacks, and the redraw that recounts the type chips.
#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_app.h"
#include "inventory_bench_loaders.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_codes.h"
#include "utils/search.h"

namespace {

using namespace zarem;
using namespace zarem::ui::inventory;

void ensure_app() { bench::ensure_offscreen_app("bench_rma_tab"); }

// Built once and shared by the benchmarks, which read it through a const reference; the views work
// on copies of it.
const InventoryViewData& data() {
    static InventoryViewData d = [] {
        InventoryViewData d;
        const char* types[] = {"sales_return_good", "sales_return_defective", "warranty_repair", "hot_swap", "rtv"};
        d.rma_tickets.reserve(100000);
        for (int i = 1; i <= 100000; ++i) {
            RmaTicket t;
            t.id = i;
            t.rma_code = "RMA-" + std::to_string(i);
            t.ticket_type = types[i % 5];
            t.status = "received";
            t.dn_code = "DN-" + std::to_string(i % 20000);
            t.so_code = "SO-" + std::to_string(i % 20000);
            t.customer_name = "Công ty Ánh Dương " + std::to_string(i % 3000);
            t.item_name = "Máy bơm ly tâm";
            // Two lines per ticket, with SKUs that never repeat: ticket 1 gets VT-2 and VT-3,
            // ticket 2 gets VT-4 and VT-5.
            auto& lines = d.rma_items_by_ticket[i];
            for (int k = 0; k < 2; ++k) {
                RmaTicketItem it;
                it.rma_id = i;
                it.sku = "VT-" + std::to_string(i * 2 + k);
                it.item_name = "Van bướm inox DN" + std::to_string(k * 40);
                it.qty = 1;
                lines.push_back(it);
            }
            d.rma_tickets.push_back(std::move(t));
        }
        // The haystacks are appended in ticket order, so haystack n belongs to ticket n. Sorting
        // or filtering one list without the other would break that pairing.
        for (const RmaTicket& t : d.rma_tickets)
            d.rma_haystacks.push_back(fold_vietnamese_letters(rma_ticket_search_haystack(t, d.rma_items_by_ticket[t.id])));
        return d;
    }();
    return d;
}

void BM_BareHaystackScan(benchmark::State& s) {
    const auto& d = data();
    // The query is split and folded once, outside the loop, so a pass costs only the comparisons.
    const auto words = folded_query_words("anh duong 12");
    for (auto _ : s) {
        std::size_t n = 0;
        // The match result is added as 0 or 1, so n ends as the number of matching tickets. It is
        // reported as "rows", the same counter the keystroke benchmark fills from its shown
        // tickets.
        for (const std::string& h : d.rma_haystacks) n += folded_haystack_contains_words(h, words);
        benchmark::DoNotOptimize(n);
        s.counters["rows"] = static_cast<double>(n);
    }
}
BENCHMARK(BM_BareHaystackScan)->Unit(benchmark::kMillisecond);

void BM_RmaSearchKeystroke(benchmark::State& s) {
    ensure_app();
    // The view gets an empty database handle and loaders that read nothing; its data is put in by
    // hand below.
    InventoryView view(db::SharedDatabase{}, UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing());
    view.rma_tickets = data().rma_tickets;
    // Tickets and haystacks are copied from the same source, which keeps their positions matched.
    view.rma_haystacks = data().rma_haystacks;
    view.rma_items_by_ticket = data().rma_items_by_ticket;
    // With the signals blocked, setting the text does not set off the box's own change handling;
    // the loop calls the redraw directly. The query is the one the bare scan uses.
    const QSignalBlocker block(view.rma_search_input);
    view.rma_search_input->setText(QStringLiteral("anh duong 12"));
    for (auto _ : s) {
        view.refresh_rma_table();
        s.counters["rows"] = static_cast<double>(view.shown_rma_tickets.size());
    }
}
BENCHMARK(BM_RmaSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_RmaTabRedraw(benchmark::State& s) {
    ensure_app();
    InventoryView view(db::SharedDatabase{}, UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing());
    view.rma_tickets = data().rma_tickets;
    view.rma_haystacks = data().rma_haystacks;
    view.rma_items_by_ticket = data().rma_items_by_ticket;
    // The tab is switched before the loop, so that render() draws this tab and the switch itself
    // is not timed.
    view.switch_inventory_tab(static_cast<std::uint8_t>(InventoryTab::Rma));
    for (auto _ : s) view.render();
}
BENCHMARK(BM_RmaTabRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
