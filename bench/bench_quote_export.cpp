// The quotation exports of a 200-line quotation with two custom columns and
// 20 distinct pictures: building and serialising the PDF data file (with
// the pictures written once each into a work folder), and writing the
// workbook with its picture appendix.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <fmt/format.h>

#include "export/pdf/pdf_quote.h"
#include "export/excel/excel_quote.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::pdf;

constexpr int kLines = 200;
constexpr int kPictures = 20;

// A private folder of the run, removed when the program ends.
struct BenchDir {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    fs::path path = fs::temp_directory_path() / fmt::format("zarem_quote_export_bench_{}", static_cast<long>(::getpid()));
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The folder is created on the first call and removed when statics are destroyed at exit, so
// callers may keep the reference for the whole run.
const fs::path& bench_dir() {
    static const BenchDir dir;
    return dir.path;
}

// Encodes a plain 320x240 picture whose colour depends on the seed, so the 20 pictures have
// different bytes. Seed 1 gives red 29 and blue 193, seed 19 gives 191 and 67; the remainders keep
// both channels within 0 to 255.
std::vector<unsigned char> picture(int seed) {
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor(20 + seed * 9 % 200, 80, 200 - seed * 7 % 150));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Odd seeds become JPEG and even ones PNG, so both formats are exercised.
    img.save(&buf, seed % 2 ? "JPEG" : "PNG");
    return {bytes.begin(), bytes.end()};
}

// Holds the one quotation that all the export benchmarks read. It is handed out as const, so no
// benchmark can change the input of the next.
struct Fixture {
    CompanySettings settings;
    QuoteBundle quote;
    std::map<std::string, std::vector<unsigned char>> media;

    Fixture() {
        settings.name = "Công ty TNHH Thiết bị Ánh Dương";
        settings.bank_bin = "970436";
        settings.bank_account_no = "0123456789";
        settings.bank_account_holder = "CONG TY ANH DUONG";
        Quote& q = quote.quote;
        q.quote_code = "BG-20250307-001";
        q.version = 3;
        q.issue_date = "2025-03-07";
        q.valid_until = "2025-03-22";
        q.image_mode = QuoteImageMode::InTable;
        q.discount_value = 5;
        // The keys have to match those in each line's custom_fields below, which supply the values
        // of these columns.
        q.column_config = {{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", true}};
        q.notes = "Kính gửi (Attn): Anh Minh\nGiao hàng tại công trình";
        q.terms = kDefaultQuoteTerms;
        for (int i = 0; i < kPictures; ++i) media[fmt::format("hash-{}", i)] = picture(i);
        for (int i = 0; i < kLines; ++i) {
            QuoteItem l;
            l.sku = fmt::format("SKU-{:05}", i);
            l.item_name = fmt::format("Thiết bị điện công nghiệp loại {} — quy cách {}x{} mm", i, i % 7, i % 13);
            l.unit = "Cái";
            l.quantity = 1 + i % 9;
            l.unit_price = 125'000 + 1'000 * i;
            l.vat_percent = i % 3 == 0 ? 8 : 10;
            l.image_hash = fmt::format("hash-{}", i % kPictures);
            l.custom_fields = {{"brand", "Schneider"}, {"warranty", "12 tháng"}};
            l.note = i % 5 == 0 ? "Hàng đặt trước 2 tuần" : "";
            quote.items.push_back(std::move(l));
        }
    }
    // The returned function captures this, so it must not outlive the fixture; the shared one is
    // static and lasts until exit.
    excel::QuoteMediaLoader loader() const {
        return [this](std::string_view hash) -> Result<std::optional<MediaAsset>> {
            auto it = media.find(std::string(hash));
            // An unknown hash is a success with no picture, not an error.
            if (it == media.end()) return std::optional<MediaAsset>();
            MediaAsset a;
            a.hash = it->first;
            // Copies the bytes on each call, so the caller owns its asset and the media map stays
            // as it was. The copy is part of the measured time.
            a.data = it->second;
            return std::optional<MediaAsset>(a);
        };
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// Payload and data file text over pictures already in the work folder.
void BM_QuotePdfPayload(benchmark::State& state) {
    const Fixture& f = fixture();
    QuoteImageFiles images;
    // Built once before the loop, and only as names: no picture is written in this benchmark.
    for (int i = 0; i < kPictures; ++i) images[fmt::format("hash-{}", i)] = fmt::format("img_{}.png", i);
    for (auto _ : state) {
        auto text = pdf::dump_payload(to_json(build_quote_pdf_payload(f.settings, f.quote, "", images, {})));
        benchmark::DoNotOptimize(text);
    }
    // Counting lines rather than quotations makes the report show lines per second.
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_QuotePdfPayload)->Unit(benchmark::kMillisecond);

// Everything before the typesetter runs: pictures sniffed and written once
// each, the bank QR, the payload and its text.
void BM_QuotePdfWorkFolder(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto loader = f.loader();
    int n = 0;
    for (auto _ : state) {
        // Each iteration gets an empty folder, so the pictures are really written every time. The
        // counter restarts with each call of the benchmark, which works because every folder is
        // removed at the end of its iteration.
        const fs::path work = bench_dir() / fmt::format("work-{}", n++);
        fs::create_directories(work);
        // The order matters: the folder must exist before pictures and QR are written, and both
        // results feed the payload.
        const auto images = write_quote_line_images(f.quote, loader, work);
        const auto request = quote_bank_request(f.settings, f.quote);
        auto bank = pdf::write_bank_qr_asset(f.settings, work, request.include_amount, request.amount,
                                             request.transfer_text, true, pdf::BankQrServices{});
        auto text = pdf::dump_payload(to_json(build_quote_pdf_payload(f.settings, f.quote, "", images, bank)));
        benchmark::DoNotOptimize(text);
        // Deleting the folder is not part of an export, so it is left out of the timing.
        state.PauseTiming();
        fs::remove_all(work);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_QuotePdfWorkFolder)->Unit(benchmark::kMillisecond);

// The quotation workbook (sheet "RovUda" with pictures in the table, and
// the picture appendix).
void BM_QuoteWorkbook(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto loader = f.loader();
    const fs::path path = bench_dir() / "bao-gia.xlsx";
    for (auto _ : state) {
        // Every iteration writes to the same path, so one workbook is left at the end.
        auto done = excel::export_quote_xlsx_with_media(f.settings, f.quote, loader, path);
        if (!done) {
            state.SkipWithError(done.error().full_text().c_str());
            // Returning here also skips the file_size call below, which would throw if no workbook
            // had been written.
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_QuoteWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
