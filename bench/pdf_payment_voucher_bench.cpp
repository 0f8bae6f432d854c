// One payment voucher PDF end to end, and its two parts: building and
// serialising the payload, and compiling the template with the typesetter.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "../tests/export/pdf_samples_test.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/typst_templates/typst_templates.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

fs::path bench_dir() {
    // The folder is made on the first call and later calls get the same path back, because a
    // function-local static is initialised once. The process id in the name keeps two runs at the
    // same time out of each other's files.
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("zarem_pdf_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void BM_PaymentVoucherPayload(benchmark::State& state) {
    // The sample inputs are made before the loop, so the timing covers building the payload,
    // turning it into JSON and writing that as text.
    const auto settings = test::pdf_samples::company();
    const auto payment = test::pdf_samples::receipt_payment();
    const auto allocations = test::pdf_samples::receipt_allocations();
    for (auto _ : state) {
        auto payload = pdf::build_payment_voucher_payload(settings, payment, "0301234567", "Quận 3", allocations, "");
        auto text = pdf::dump_payload(pdf::to_json(payload));
        // Marks the text as used; otherwise the optimiser could drop work whose result nobody
        // reads.
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PaymentVoucherPayload);

// The compile step alone: the template and a prepared data file.
void BM_PaymentVoucherCompile(benchmark::State& state) {
    test::pdf_samples::put_project_typst_on_path();
    // Looked up once, outside the timed loop. Without the tool the benchmark ends with an error
    // instead of reporting a time.
    auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
    if (!tool) {
        state.SkipWithError("no typst command");
        return;
    }
    const fs::path work = bench_dir() / "compile";
    fs::create_directories(work);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a compile reads it. The data file below relies on the same thing.
    std::ofstream(work / "payment_voucher.typ") << pdf::templates::payment_voucher_typ();
    const auto payload = pdf::build_payment_voucher_payload(
        test::pdf_samples::company(), test::pdf_samples::receipt_payment(), "0301234567", "Quận 3",
        test::pdf_samples::receipt_allocations(), "");
    std::ofstream(work / "payment_voucher_data.json") << pdf::dump_payload(pdf::to_json(payload));
    std::vector<std::string> args = {"compile", "--root", work.string()};
    for (const auto& d : pdf::vietnamese_font_dirs()) {
        args.push_back("--font-path");
        args.push_back(d.string());
    }
    args.push_back((work / "payment_voucher.typ").string());
    args.push_back((work / "payment_voucher.pdf").string());
    for (auto _ : state) {
        auto run = pdf::run_process({*tool, args, work, std::chrono::seconds(120)});
        // An empty result and a non-zero exit code both end the benchmark, so a failed compile is
        // not counted as a fast one.
        if (!run || run->exit_code != 0) {
            state.SkipWithError("compile failed");
            return;
        }
    }
}
// Each iteration starts a process, so the count is fixed at 10 rather than grown by the library
// until its minimum time is reached.
BENCHMARK(BM_PaymentVoucherCompile)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole writer: tool check (a PATH probe), work folder, payload, compile,
// move, clean-up.
void BM_PaymentVoucherEndToEnd(benchmark::State& state) {
    test::pdf_samples::put_project_typst_on_path();
    auto options = pdf::default_pdf_render_options();
    options.temp_root = bench_dir() / "work";
    const auto settings = test::pdf_samples::company();
    const auto payment = test::pdf_samples::receipt_payment();
    const auto allocations = test::pdf_samples::receipt_allocations();
    for (auto _ : state) {
        // Each pass names the same target, so from the second one on the writer can meet a PDF
        // that is already there.
        auto done = pdf::export_payment_voucher_pdf_with_allocations(settings, payment, "0301234567", "Quận 3",
                                                                     allocations, bench_dir() / "voucher.pdf", options);
        if (!done) {
            state.SkipWithError(done.error().message.c_str());
            return;
        }
    }
}
BENCHMARK(BM_PaymentVoucherEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
