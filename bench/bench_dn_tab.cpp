// The delivery-note tab over 20,000 notes of 5 lines each, in memory: one
// search keystroke through the view (filter, folded search, page rows and
// the row widgets), the chip and waiting-order counts done once per load,
// and the folded haystacks built once per load, beside the bare loop that
// only looks the query's words up in the already folded haystacks.
#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "inventory_bench_loaders.h"
#include "db/connection.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_view.h"

namespace {

using namespace zarem;
using namespace zarem::ui::inventory;

void ensure_app() { bench::ensure_offscreen_app("bench_dn_tab"); }

const std::vector<b2b::DeliveryNoteBundle>& notes() {
    static const std::vector<b2b::DeliveryNoteBundle> all = [] {
        std::vector<b2b::DeliveryNoteBundle> out;
        out.reserve(20000);
        for (int i = 1; i <= 20000; ++i) {
            b2b::DeliveryNoteBundle b;
            b.note.id = i;
            b.note.dn_code = "DN-" + std::to_string(100000 + i);
            b.note.so_code = "SO-" + std::to_string(50000 + i / 2);
            b.note.customer_name = "Công ty Ánh Dương số " + std::to_string(i % 900);
            b.note.receiver_name = "Anh Bảy";
            b.note.status = i % 3 == 0 ? "pending_dispatch" : i % 7 == 0 ? "cancelled" : "delivered";
            b.note.einvoice_no = i % 5 == 0 ? "HD-" + std::to_string(i) : "";
            b.note.delivery_date = "2025-03-" + std::to_string(10 + i % 18);
            b.note.note = "Giao hàng đợt " + std::to_string(i % 4);
            for (int k = 0; k < 5; ++k) {
                DeliveryNoteItem it;
                it.sku = "VT-" + std::to_string(i % 3000) + "-" + std::to_string(k);
                it.item_name = "Van bướm inox DN" + std::to_string(50 + k * 10);
                it.serial_numbers = "[\"SN-" + std::to_string(i * 10 + k) + "\"]";
                it.delivered_qty = 2;
                b.items.push_back(it);
            }
            out.push_back(std::move(b));
        }
        return out;
    }();
    return all;
}

std::vector<std::string> haystacks() {
    std::vector<std::string> out;
    out.reserve(notes().size());
    for (const auto& n : notes()) out.push_back(fold_vietnamese_letters(delivery_note_search_haystack(n)));
    return out;
}

db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened =
            db::open_database_at_path(bench::run_data_folder("dn_tab") / "kho.db", StorageMode::Offline);
        if (!opened) std::abort();
        return *opened;
    }();
    return shared;
}

// What a keystroke does: the filter, the folded words over the haystacks,
// the page of rows and its row widgets.
void BM_DnSearchKeystroke(benchmark::State& s) {
    ensure_app();
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing(), nullptr);
    view.delivery_notes = notes();
    view.delivery_note_haystacks = haystacks();
    view.dn_filter = static_cast<DnListFilter>(s.range(0));
    const QSignalBlocker block(view.dn_search_input);
    view.dn_search_input->setText(QStringLiteral("anh duong 1"));
    for (auto _ : s) {
        view.refresh_delivery_note_table();
        s.counters["rows"] = static_cast<double>(view.shown_delivery_notes.size());
    }
}
BENCHMARK(BM_DnSearchKeystroke)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Baseline: the words looked up in the folded haystacks, nothing else.
void BM_DnBareWordLookup(benchmark::State& s) {
    const std::vector<std::string> hay = haystacks();
    const std::vector<std::string> words = {"anh", "duong", "1"};
    for (auto _ : s) {
        std::size_t hits = 0;
        for (const std::string& h : hay) {
            bool all = true;
            for (const std::string& w : words) all = all && h.find(w) != std::string::npos;
            hits += all;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_DnBareWordLookup)->Unit(benchmark::kMillisecond);

// Once per load: the four chip counts and the orders waiting for a note.
void BM_DnRecountPerLoad(benchmark::State& s) {
    ensure_app();
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing(), nullptr);
    view.delivery_notes = notes();
    for (auto _ : s) {
        view.recount_delivery_notes();
        benchmark::DoNotOptimize(view.dn_chip_counts);
    }
}
BENCHMARK(BM_DnRecountPerLoad)->Unit(benchmark::kMillisecond);

// Once per load: the folded haystacks.
void BM_DnHaystacksPerLoad(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(haystacks());
}
BENCHMARK(BM_DnHaystacksPerLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
