// The finance report workbooks for large lists:
//  - the cash book of 100 000 vouchers (goal: under 15 s), beside the bare
//    writer putting the same cells without formats, merges or heights;
//  - the AR / AP aging workbook of 20 000 customers (goal: under 3 s),
//    beside the bare writer.
// Each reports the peak resident memory of its run ("peak_mb"; the peak is
// reset before each run through /proc/self/clear_refs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "export/excel/excel_finance_reports.h"

namespace {
using namespace zarem;
namespace fs = std::filesystem;

// The folder is made on the first call and the same path handed back afterwards. The process id in
// its name keeps two runs at once from writing over each other's workbooks.
fs::path out_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / fmt::format("zarem-bench-wb-{}", ::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Writing 5 sets the kernel's peak mark (VmHWM) back to what is resident now, not to zero, so
// memory already held, such as the input list, still counts in the next peak. The temporary stream
// closes at the end of the statement, so the reset has been written out before the timed work
// starts.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The kernel gives VmHWM in KiB. substr(6) drops the label "VmHWM:", and stod skips the blanks and
// stops at the unit: "VmHWM:  204800 kB" gives 204800 / 1024 = 200. The result is 0 when the line
// is not found.
double peak_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Built on the first call and kept until exit. Both cash-book benchmarks take it before their
// loops, so building it is not timed and both write the same records.
const std::vector<PaymentRecord>& vouchers() {
    static const std::vector<PaymentRecord> v = [] {
        const char* dirs[] = {"ar", "ap", "expense", "ar_refund"};
        std::vector<PaymentRecord> out;
        out.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            PaymentRecord r;
            r.id = i + 1;
            // The direction turns over every 4 vouchers and the method every 3, so each direction
            // occurs with both methods.
            r.direction = dirs[i % 4];
            r.amount = 1'000'000 + i;
            // The day stays within 1 to 28, so it exists in every month: i = 30 gives month 30 %
            // 12 + 1 = 7 and day 30 % 28 + 1 = 3, "2025-07-03". Every date falls in the year that
            // the workbook benchmark asks for.
            r.payment_date = fmt::format("2025-{:02}-{:02} 09:00:00", i % 12 + 1, i % 28 + 1);
            r.method = i % 3 == 0 ? "cash" : "bank_transfer";
            r.ref_code = fmt::format("SO-2025-{:05}", i % 9000);
            r.partner_name = fmt::format("Công ty TNHH Thương mại Dịch vụ Minh Long {}", i % 3000);
            r.bank_ref = fmt::format("FT25{:08}", i);
            r.note = i % 5 == 0 ? "Thanh toán đợt 2 theo hợp đồng" : "";
            // i = 0, 97, 194 and so on are voided, 1,031 of the 100,000.
            r.status = i % 97 == 0 ? "voided" : "posted";
            out.push_back(std::move(r));
        }
        return out;
    }();
    return v;
}

void BM_CashBookWorkbook100k(benchmark::State& state) {
    const auto& v = vouchers();
    for (auto _ : state) {
        reset_peak();
        auto s = excel::write_cash_book_xlsx(CompanySettings{}, v, "2025-01-01", "2025-12-31", out_dir() / "sq.xlsx");
        if (!s) state.SkipWithError(s.error().message.c_str());
        // Assigned, not added up, so the counter holds the peak of the latest iteration.
        state.counters["peak_mb"] = peak_mb();
    }
}
// A fixed count of one keeps the library from repeating a run that may last seconds.
BENCHMARK(BM_CashBookWorkbook100k)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CashBookBareBaseline100k(benchmark::State& state) {
    const auto& v = vouchers();
    for (auto _ : state) {
        reset_peak();
        const std::string path = (out_dir() / "bare.xlsx").string();
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "SoQuyThuChi");
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Rows count from 0 in libxlsxwriter, so the first voucher lands on sheet row 12 and
            // the rows above stay empty.
            const auto row = static_cast<lxw_row_t>(11 + i);
            const PaymentRecord& r = v[i];
            worksheet_write_number(ws, row, 0, static_cast<double>(i + 1), nullptr);
            worksheet_write_string(ws, row, 1, fmt::format("PT-{}", r.id).c_str(), nullptr);
            worksheet_write_string(ws, row, 2, r.payment_date.c_str(), nullptr);
            worksheet_write_string(ws, row, 3, r.direction.c_str(), nullptr);
            worksheet_write_string(ws, row, 4, r.ref_code.c_str(), nullptr);
            worksheet_write_string(ws, row, 5, r.partner_name.c_str(), nullptr);
            worksheet_write_string(ws, row, 6, r.method.c_str(), nullptr);
            worksheet_write_string(ws, row, 7, r.bank_ref.c_str(), nullptr);
            worksheet_write_number(ws, row, 8, static_cast<double>(r.amount), nullptr);
            worksheet_write_number(ws, row, 9, 0, nullptr);
            // An empty string without a format leaves no cell, so only every fifth voucher gets a
            // note here.
            worksheet_write_string(ws, row, 10, r.note.c_str(), nullptr);
        }
        // Closing is what assembles the file and frees the workbook with its sheet. It belongs
        // inside the timed loop, and the peak is read after it so that the memory of this step
        // counts too.
        workbook_close(wb);
        state.counters["peak_mb"] = peak_mb();
    }
}
BENCHMARK(BM_CashBookBareBaseline100k)->Unit(benchmark::kSecond)->Iterations(1);

const std::vector<b2b::CustomerCreditSummary>& customers() {
    static const std::vector<b2b::CustomerCreditSummary> v = [] {
        std::vector<b2b::CustomerCreditSummary> out;
        for (int i = 0; i < 20000; ++i) {
            b2b::CustomerCreditSummary s;
            s.customer_id = i + 1;
            s.customer_name = fmt::format("Công ty Cổ phần Đầu tư Ánh Dương {}", i);
            s.credit_limit = 50'000'000;
            s.payment_terms_days = 30;
            s.total_so_value = 10'000'000 + i;
            s.total_delivered_value = 9'000'000;
            s.outstanding_ar = 1'000'000 + i;
            // Odd i owe 500,000 overdue and even i nothing, half the customers each. The overdue
            // part stays below outstanding_ar, which is at least 1,000,000.
            s.overdue_ar = i % 2 ? 500'000 : 0;
            s.bucket_0_30 = 400'000;
            out.push_back(std::move(s));
        }
        return out;
    }();
    return v;
}

void BM_ArAgingWorkbook20k(benchmark::State& state) {
    const auto& v = customers();
    for (auto _ : state) {
        reset_peak();
        // The third argument is left empty, so the customers are the only list given to the
        // writer.
        auto s = excel::write_ar_ap_aging_xlsx(CompanySettings{}, v, {}, out_dir() / "cn.xlsx");
        if (!s) state.SkipWithError(s.error().message.c_str());
        state.counters["peak_mb"] = peak_mb();
    }
}
BENCHMARK(BM_ArAgingWorkbook20k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ArAgingBareBaseline20k(benchmark::State& state) {
    const auto& v = customers();
    for (auto _ : state) {
        reset_peak();
        const std::string path = (out_dir() / "bare_cn.xlsx").string();
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "CongNoPhaiThu_AR");
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto row = static_cast<lxw_row_t>(9 + i);
            worksheet_write_number(ws, row, 0, static_cast<double>(i + 1), nullptr);
            worksheet_write_string(ws, row, 1, v[i].customer_name.c_str(), nullptr);
            // Columns 2 to 14 repeat one amount. With the number and the name that makes 15 cells
            // a row, 300,000 over the 20,000 customers.
            for (lxw_col_t c = 2; c < 15; ++c)
                worksheet_write_number(ws, row, c, static_cast<double>(v[i].outstanding_ar), nullptr);
        }
        workbook_close(wb);
        state.counters["peak_mb"] = peak_mb();
    }
}
BENCHMARK(BM_ArAgingBareBaseline20k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
