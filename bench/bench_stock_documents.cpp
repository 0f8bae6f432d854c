// The handover documents of a 500-line delivery note and the voucher of a
// 200-row return ticket, end to end from a real database file, with the
// split of the PDF into reading, data file and compile, each beside its bare
// baseline (the plain SELECTs; a workbook of the same cells written straight
// with libxlsxwriter).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "../tests/export/stock_document_samples.h"
#include "db/connection.h"
#include "export/excel/excel_delivery_note.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/rma_voucher_document.h"
#include "export/typst_templates/typst_templates.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Times the stages that turn a 500-line delivery note and a 200-row return ticket into a PDF or an
// Excel file, next to plain SELECTs and plain workbooks. The benchmarks share one database, seeded
// when one of them first asks for the fixture. Rows become a document, the document a payload, the
// payload JSON text, and typst compiles that text with a template into the PDF. The payload and
// compile benchmarks do the earlier stages before their timed loop; the end-to-end ones repeat the
// chain in each iteration. Without a typst command the PDF benchmarks are skipped.
constexpr int kNoteLines = 500;
constexpr int kRmaItems = 200;

// Ends the program at the first failed setup step, because timings over a half-filled database
// would mean nothing. Unlike assert it also works when NDEBUG is set. abort runs no destructors,
// so the fixture's folder stays on disk after a failure.
void must(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "setup failed: %s\n", what);
        std::abort();
    }
}

// Holds the database and the two in-memory inputs, which must agree on their ids: note 2 of order
// 1, and ticket 7 of customer 9. An id changed in the SQL has to change in the structs and in the
// literal so_id and rma_id of the bare SELECTs too.
struct Fixture {
    fs::path dir;
    db::SharedDatabase shared;
    b2b::DeliveryNoteBundle note;
    RmaTicket ticket;

    Fixture() {
        dir = fs::temp_directory_path() / fmt::format("zarem_stock_docs_bench_{}", ::getpid());
        // A folder left behind under the same process id would still hold docs.db, and the inserts
        // with fixed ids would collide with its rows.
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        auto opened = db::open_database_at_path(dir / "docs.db", StorageMode::Offline);
        must(opened.has_value(), "open");
        shared = *opened;
        auto g = db::lock_database(shared);
        must(g.has_value(), "lock");
        db::Connection& c = **g;
        // One transaction covers the 1,700 item rows (500 order lines, 2 x 500 note lines, 200
        // return rows), so SQLite commits once and not once per insert.
        auto tx = db::Transaction::immediate(c);
        must(tx.has_value(), "transaction");
        must(c.exec("INSERT INTO customers (id, name, company_name, tax_code, phone, address) VALUES "
                    "(9, 'Nhà máy Bình Minh', 'Công ty CP Bình Minh', '0301112223', '0903 111 222', 'KCN Tân Bình');"
                    "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, customer_po_no, status) VALUES "
                    "(1, 'SO-20250301-007', 9, 'Bình Minh', 'PO-KH-01', 'partially_delivered');"
                    "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, status, delivery_date) VALUES "
                    "(1, 'DN-1', 1, 'SO-20250301-007', 'delivered', '2025-03-05'),"
                    "(2, 'DN-2', 1, 'SO-20250301-007', 'pending_dispatch', '2025-03-07');"
                    "INSERT INTO rma_tickets (id, rma_code, ticket_type, status, customer_id) VALUES "
                    "(7, 'RMA-7', 'sales_return_good', 'received', 9);")
                 .has_value(),
             "rows");
        auto so_item = c.prepare(
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty) "
            "VALUES (?1, 1, ?2, ?3, 12, 3)");
        auto dn_item = c.prepare(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, ordered_qty, delivered_qty, "
            "serial_numbers) VALUES (?1, ?2, ?3, ?4, 12, ?5, ?6)");
        must(so_item.has_value() && dn_item.has_value(), "prepare");
        const auto sample = test::stock_samples::large_delivery_note_sources(kNoteLines);
        for (int i = 0; i < kNoteLines; ++i) {
            const auto& line = sample.note.items[static_cast<size_t>(i)];
            // SQLite refuses new bindings on a statement that has been stepped and not reset; on
            // the first pass the reset changes nothing.
            so_item->reset();
            must(so_item->bind_all(line.so_item_id, line.sku, line.item_name).has_value(), "bind");
            must(so_item->run().has_value(), "so item");
            // Each order line goes on both notes. DN-1, already delivered, carries 3 of the 12
            // ordered, matching the delivered_qty of 3 stored on the order line; DN-2, not yet
            // dispatched, takes the sample's quantity.
            for (int dn = 1; dn <= 2; ++dn) {
                dn_item->reset();
                must(dn_item->bind_all(std::int64_t{dn}, line.so_item_id, line.sku, line.item_name,
                                       dn == 1 ? 3.0 : line.delivered_qty, line.serial_numbers)
                         .has_value(),
                     "bind");
                must(dn_item->run().has_value(), "dn item");
            }
        }
        auto rma_item = c.prepare(
            "INSERT INTO rma_ticket_items (rma_id, sku, item_name, qty, condition, unit_refund_price, serial_text) "
            "VALUES (7, ?1, ?2, ?3, ?4, ?5, ?6)");
        must(rma_item.has_value(), "prepare rma");
        for (int i = 0; i < kRmaItems; ++i) {
            rma_item->reset();
            // The remainders vary the rows in a repeatable way. Row 41 gets VAN-0041, size 15 + 1
            // = 16, quantity 1 + 2 = 3, condition good, price 125,000 + 41,000 = 166,000 and
            // SN-00041. One row in four is defective, 50 of the 200.
            must(rma_item->bind_all(fmt::format("VAN-{:04}", i), fmt::format("Van điện từ DN{} thân inox", 15 + i % 40),
                                    static_cast<double>(1 + i % 3), i % 4 == 0 ? "defective" : "good",
                                    std::int64_t{125'000 + i * 1'000}, fmt::format("SN-{:05}", i))
                     .has_value(),
                 "bind rma");
            must(rma_item->run().has_value(), "rma item");
        }
        must(tx->commit().has_value(), "commit");

        note = sample.note;
        note.note.id = 2;
        note.note.dn_code = "DN-2";
        ticket = test::stock_samples::rma_ticket("sales_return_good");
        ticket.id = 7;
        ticket.credit_note_amount = 0;
    }
    // Runs at normal program exit, since the fixture is a function static. The error_code overload
    // keeps a failed removal from throwing out of the destructor. The database member is still
    // alive here, which works because POSIX lets open files be unlinked.
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on the first call and reused afterwards. Calling it before the timed loop keeps the
// seeding out of the measurement.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The static keeps the first outcome for the whole process, a failure included, so the tool is
// looked for once. Callers turn nullopt into a skipped benchmark.
std::optional<std::string> typst() {
    test::pdf_samples::put_project_typst_on_path();
    static const auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
    if (!tool) return std::nullopt;
    return *tool;
}

pdf::PdfRenderOptions render_options(const std::string& tool) {
    auto options = pdf::default_pdf_render_options();
    // Hands back the path already found, so rendering does not time the provisioning again. The
    // path is captured by value because the options outlive this call's parameter.
    options.ensure_tool = [tool]() -> Result<std::string> { return tool; };
    options.temp_root = fixture().dir / "work";
    return options;
}

// ---- delivery note ------------------------------------------------------------

void BM_DeliveryNoteBareReads(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto g = db::lock_database(f.shared);
        std::size_t rows = 0;
        // Expected rows per iteration: 500 order lines, then 2 notes x 500 lines = 1,000 from the
        // join, 1,500 in total. Preparing both statements is part of the time.
        for (const char* sql : {"SELECT id, ordered_qty, delivered_qty FROM sales_order_items WHERE so_id = 1",
                                "SELECT n.id, n.status, i.so_item_id, i.delivered_qty FROM delivery_notes n "
                                "JOIN delivery_note_items i ON i.dn_id = n.id WHERE n.so_id = 1"}) {
            auto st = (*g)->prepare(sql);
            while (st->step().value_or(false)) ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DeliveryNoteBareReads)->Unit(benchmark::kMillisecond);

void BM_DeliveryNotePreparation(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto doc = prepare_delivery_note_document(f.shared, f.note, 1);
        // SkipWithError does not leave a range-based loop by itself, so the return is needed.
        if (!doc) return state.SkipWithError(doc.error().message.c_str());
        benchmark::DoNotOptimize(doc->lines.size());
    }
}
BENCHMARK(BM_DeliveryNotePreparation)->Unit(benchmark::kMillisecond);

void BM_DeliveryNotePayload(benchmark::State& state) {
    const auto doc = *prepare_delivery_note_document(fixture().shared, fixture().note, 1);
    for (auto _ : state) {
        auto text = pdf::dump_payload(pdf::to_json(pdf::build_delivery_note_payload(doc, "")));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DeliveryNotePayload)->Unit(benchmark::kMillisecond);

void BM_DeliveryNoteCompile(benchmark::State& state) {
    const auto tool = typst();
    if (!tool) return state.SkipWithError("no typst command");
    const fs::path work = fixture().dir / "compile";
    fs::create_directories(work);
    // The temporary stream is closed at the end of this statement, so the template is fully on
    // disk before typst starts. The data file below relies on the same thing.
    std::ofstream(work / "delivery_note.typ") << pdf::templates::delivery_note_typ();
    const auto doc = *prepare_delivery_note_document(fixture().shared, fixture().note, 1);
    std::ofstream(work / "delivery_note_data.json") << pdf::dump_payload(pdf::to_json(pdf::build_delivery_note_payload(doc, "")));
    // Typst reads files only below its root, so the template and its data file share this folder.
    std::vector<std::string> args = {"compile", "--root", work.string()};
    for (const auto& d : pdf::vietnamese_font_dirs()) {
        args.push_back("--font-path");
        args.push_back(d.string());
    }
    args.push_back((work / "delivery_note.typ").string());
    args.push_back((work / "delivery_note.pdf").string());
    for (auto _ : state) {
        auto run = pdf::run_process({*tool, args, work, std::chrono::seconds(120)});
        if (!run || run->exit_code != 0) return state.SkipWithError("compile failed");
    }
}
// The count is fixed because the library otherwise derives it from this process's CPU time, which
// hardly grows while a child process does the compiling. For the same reason the wall time is the
// figure to read, not the CPU column.
BENCHMARK(BM_DeliveryNoteCompile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeliveryNotePdfEndToEnd(benchmark::State& state) {
    const auto tool = typst();
    if (!tool) return state.SkipWithError("no typst command");
    const auto options = render_options(*tool);
    for (auto _ : state) {
        auto done = pdf::write_delivery_note_pdf(fixture().shared, fixture().note, 1, fixture().dir / "pxk.pdf", options);
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_DeliveryNotePdfEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

// The cells of a 500-line note written straight, without formats or blocks.
void bare_workbook(const fs::path& path, int rows) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "PhieuXuatKho");
    for (int r = 0; r < rows; ++r) {
        // Eight cells a row: the running number, four texts (columns 1, 2, 3 and 7) and three
        // numbers (4 to 6). 500 rows make 4,000 cells. Rows are zero-based, so the first lands on
        // Excel row 11.
        worksheet_write_number(ws, static_cast<lxw_row_t>(r + 10), 0, r + 1, nullptr);
        for (lxw_col_t c : {1, 2, 3, 7}) worksheet_write_string(ws, static_cast<lxw_row_t>(r + 10), c, "SKU-MAY-BOM-00001", nullptr);
        for (lxw_col_t c : {4, 5, 6}) worksheet_write_number(ws, static_cast<lxw_row_t>(r + 10), c, 12, nullptr);
    }
    // Writes the file and frees the workbook with its sheets; neither pointer may be used
    // afterwards.
    workbook_close(wb);
}

void BM_BareWorkbook500(benchmark::State& state) {
    for (auto _ : state) bare_workbook(fixture().dir / "bare.xlsx", kNoteLines);
}
BENCHMARK(BM_BareWorkbook500)->Unit(benchmark::kMillisecond);

void BM_DeliveryNoteWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto done = excel::write_delivery_note_xlsx(fixture().shared, fixture().note, 1, fixture().dir / "pxk.xlsx");
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_DeliveryNoteWorkbook)->Unit(benchmark::kMillisecond);

// ---- RMA voucher --------------------------------------------------------------

void BM_RmaVoucherBareReads(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto g = db::lock_database(f.shared);
        std::size_t rows = 0;
        for (const char* sql : {"SELECT id, name, company_name FROM customers",
                                "SELECT sku, item_name, qty, condition, unit_refund_price, serial_text FROM "
                                "rma_ticket_items WHERE rma_id = 7"}) {
            auto st = (*g)->prepare(sql);
            while (st->step().value_or(false)) ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RmaVoucherBareReads)->Unit(benchmark::kMillisecond);

void BM_RmaVoucherPreparationAndPayload(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = build_rma_voucher_document(load_rma_voucher_sources(fixture().shared, fixture().ticket), false);
        auto text = pdf::dump_payload(pdf::to_json(pdf::build_rma_voucher_payload(doc, "")));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RmaVoucherPreparationAndPayload)->Unit(benchmark::kMillisecond);

void BM_RmaVoucherPdfEndToEnd(benchmark::State& state) {
    const auto tool = typst();
    if (!tool) return state.SkipWithError("no typst command");
    const auto options = render_options(*tool);
    for (auto _ : state) {
        // The sources are loaded again in each iteration, so the database reads count towards the
        // end-to-end time.
        auto doc = build_rma_voucher_document(load_rma_voucher_sources(fixture().shared, fixture().ticket), false);
        auto done = pdf::write_rma_voucher_pdf(doc, fixture().dir / "rma.pdf", options);
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_RmaVoucherPdfEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareWorkbook200(benchmark::State& state) {
    // Uses the note's eight-column layout with 200 rows, 1,600 cells, so it is a baseline by size
    // and not by the voucher's own columns.
    for (auto _ : state) bare_workbook(fixture().dir / "bare_rma.xlsx", kRmaItems);
}
BENCHMARK(BM_BareWorkbook200)->Unit(benchmark::kMillisecond);

void BM_RmaVoucherWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto done = write_rma_voucher(fixture().shared, fixture().ticket, fixture().dir / "rma.xlsx", false, false);
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_RmaVoucherWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
