// The return-ticket table's rows: a page of 100 tickets out of 20,000 built
// with its badges and actions (what a page or filter change costs), beside
// the bare copy of the same 100 tickets; and the creation dialog opened over
// 20,000 returnable delivery notes and 5,000 catalog items (source options
// built once), with one keystroke of its source search, bare and as the
// open dialog redraws for it on each track.
#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "inventory_bench_loaders.h"
#include "db/connection.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_create_rules.h"
#include "ui/inventory/rma_dialogs.h"

namespace {

using namespace zarem;
using namespace zarem::ui::inventory;

void ensure_app() { bench::ensure_offscreen_app("bench_rma_rows"); }

// The database is opened on the first call and kept for the whole run. Without it no view can be
// built, so a failed open ends the program.
db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened =
            db::open_database_at_path(bench::run_data_folder("rma_rows") / "kho.db", StorageMode::Offline);
        if (!opened) std::abort();
        return *opened;
    }();
    return shared;
}

// The tickets follow from the index alone, so each run sees the same mix: 4,000 of each type, a
// closed one at each multiple of 7, and no credit amount at each multiple of 3.
std::vector<RmaTicket> tickets() {
    const char* types[] = {"sales_return_good", "sales_return_defective", "warranty_repair", "hot_swap", "rtv"};
    std::vector<RmaTicket> out;
    out.reserve(20000);
    for (int i = 1; i <= 20000; ++i) {
        RmaTicket t;
        t.id = i;
        t.rma_code = "RMA-" + std::to_string(i);
        t.ticket_type = types[i % 5];
        t.status = i % 7 ? "received" : "closed";
        t.customer_name = "Công ty Ánh Dương " + std::to_string(i % 3000);
        t.so_code = "SO-" + std::to_string(i);
        t.dn_code = "DN-" + std::to_string(i);
        t.item_name = "Máy bơm ly tâm";
        t.sku = "BOM-" + std::to_string(i % 500);
        t.qty = 1;
        t.credit_note_amount = i % 3 ? 1500000 : 0;
        out.push_back(std::move(t));
    }
    return out;
}

void BM_RmaPageOf100Rows(benchmark::State& s) {
    ensure_app();
    // The view is given the address of dialogs, so dialogs is declared first and outlives it.
    InventoryViewDialogs dialogs;
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing(), &dialogs);
    view.rma_tickets = tickets();
    view.set_rma_page(0, 100);
    std::size_t page = 0;
    for (auto _ : s) {
        // 20,000 tickets at 100 a page make 200 pages. Stepping by 37 gives pages 0, 37, 74, 111,
        // 148, 185, 22 and so on; 37 shares no factor with 200, so all pages come up before one
        // repeats.
        view.rma_pager.page = (page++ * 37) % 200;  // another page each time
        view.refresh_rma_table();
    }
}
BENCHMARK(BM_RmaPageOf100Rows)->Unit(benchmark::kMillisecond);

void BM_RmaBareCopyOf100(benchmark::State& s) {
    const std::vector<RmaTicket> all = tickets();
    std::size_t page = 0;
    for (auto _ : s) {
        // This takes the same page order as the table benchmark, so the two compare like with
        // like. Page 37 starts at row 3700; the last page starts at 19900 and ends exactly at the
        // end of the list.
        const std::size_t start = ((page++ * 37) % 200) * 100;
        std::vector<RmaTicket> rows(all.begin() + static_cast<std::ptrdiff_t>(start),
                                    all.begin() + static_cast<std::ptrdiff_t>(start + 100));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RmaBareCopyOf100)->Unit(benchmark::kMillisecond);

struct CreationData {
    std::vector<b2b::DeliveryNoteBundle> notes;
    std::vector<CatalogItem> items;
};
const CreationData& creation_data() {
    // Built once, on first use. The benchmarks call this before their loops, so generating the
    // data is not part of their timed passes.
    static const CreationData d = [] {
        CreationData d;
        for (int i = 1; i <= 20000; ++i) {
            b2b::DeliveryNoteBundle b;
            b.note.id = i;
            b.note.dn_code = "DN-" + std::to_string(i);
            b.note.so_id = i;
            b.note.customer_name = "Công ty Ánh Dương " + std::to_string(i % 900);
            b.note.status = "delivered";
            DeliveryNoteItem it;
            it.id = i;
            // SKUs repeat every 5,000 notes: notes 1, 5001, 10001 and 15001 all carry VT-1. The
            // serial numbers are stored as JSON array text, so note 7 holds ["SN-7"].
            it.sku = "VT-" + std::to_string(i % 5000);
            it.item_name = "Van bướm inox DN50";
            it.delivered_qty = 2;
            it.serial_numbers = "[\"SN-" + std::to_string(i) + "\"]";
            b.items.push_back(it);
            d.notes.push_back(std::move(b));
        }
        for (int i = 1; i <= 5000; ++i) {
            CatalogItem c;
            c.id = i;
            c.sku = "VT-" + std::to_string(i);
            c.name = "Máy bơm ly tâm " + std::to_string(i);
            // Every tenth item has one unit on warranty hold, 500 of the 5,000.
            c.warranty_hold_qty = i % 10 == 0 ? 1 : 0;
            d.items.push_back(c);
        }
        return d;
    }();
    return d;
}

void BM_CreateRmaDialogOpen(benchmark::State& s) {
    ensure_app();
    InventoryViewDialogs dialogs;
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing(), &dialogs);
    // The dialog is handed nothing but the view, so the notes and items must be in place before it
    // is constructed.
    view.delivery_notes = creation_data().notes;
    view.stock_items = creation_data().items;
    for (auto _ : s) {
        // The dialog lives for one pass, so its destruction is timed along with its construction.
        CreateRmaDialog dialog(view, nullptr);
        benchmark::DoNotOptimize(dialog.sources().size());
    }
}
BENCHMARK(BM_CreateRmaDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: only the source options themselves.
void BM_RmaSourceOptionsOnly(benchmark::State& s) {
    // The notes are filtered before the loop, which leaves only the building of the options in the
    // timing.
    const auto notes = returnable_delivery_notes(creation_data().notes);
    for (auto _ : s) benchmark::DoNotOptimize(rma_source_options(notes, creation_data().items));
}
BENCHMARK(BM_RmaSourceOptionsOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RmaSourceSearchKeystroke(benchmark::State& s) {
    const auto notes = returnable_delivery_notes(creation_data().notes);
    // The options are built once here, as in an open dialog, so a pass pays for the search alone.
    // The query is typed without accents, while the item names hold "Máy bơm".
    const auto sources = rma_source_options(notes, creation_data().items);
    for (auto _ : s) benchmark::DoNotOptimize(rma_source_order(sources, "may bom 12", "rtv"));
}
BENCHMARK(BM_RmaSourceSearchKeystroke)->Unit(benchmark::kMillisecond);

// A keystroke in the open dialog's search: the redraw it asks for, with
// whatever it leaves to the event loop (a body dropped for deletion).
void run_dialog_keystrokes(benchmark::State& s, bool warranty) {
    ensure_app();
    InventoryViewDialogs dialogs;
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing(), &dialogs);
    view.delivery_notes = creation_data().notes;
    view.stock_items = creation_data().items;
    CreateRmaDialog dialog(view, nullptr);
    if (warranty) dialog.set_track(kRmaTrackWarranty);
    // The box is found by its object name. If that name changes in the dialog, the benchmark
    // reports an error here instead of using a null pointer.
    auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("rma-create-search"));
    if (!search) {
        s.SkipWithError("no search box");
        return;
    }
    int n = 0;
    for (auto _ : s) {
        // A QLineEdit reports a change only when its text differs from the old one, so the number
        // at the end moves on with each pass, from 0 to 89 and round again. The warranty query
        // uses words of the item names, the other one words of the customer names.
        search->setText(warranty ? QStringLiteral("may bom %1").arg(n++ % 90) : QStringLiteral("anh duong %1").arg(n++ % 90));
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests, so they are flushed by hand.
        // Otherwise dropped widgets would pile up from pass to pass and their deletion would go
        // untimed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
void BM_CreateRmaDialogNoteSearchKeystroke(benchmark::State& s) { run_dialog_keystrokes(s, false); }
BENCHMARK(BM_CreateRmaDialogNoteSearchKeystroke)->Unit(benchmark::kMillisecond);
void BM_CreateRmaDialogSourceSearchKeystroke(benchmark::State& s) { run_dialog_keystrokes(s, true); }
BENCHMARK(BM_CreateRmaDialogSourceSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
