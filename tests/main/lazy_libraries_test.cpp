// The program's lazily loaded libraries, through the entry points the build
// writes for them (this test is linked the way the program is): nothing is
// loaded before its first call, each library works through them, arguments
// in every register class arrive intact, and first calls racing each other
// all bind. Each case runs in a child of its own, so that it starts with
// nothing loaded.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cloud/realtime/realtime_socket.h"
#include "cloud/secret_protect.h"
#include "export/excel/excel_table_export.h"
#include "support/bounded_run.h"
#include "utils/image_media.h"
#include "utils/import_table.h"

namespace zarem {
namespace {

constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

bool mapped(const char* soname) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(std::string("/") + soname) != std::string::npos) return true;
    return false;
}

std::string sha256_of(const std::string& text) {
    return sha256_hex({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// A folder of the child's own, removed with it.
struct ChildDir {
    std::filesystem::path path;
    ChildDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zarem-lazy-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~ChildDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

void expect_in_child(const std::function<bool()>& work) {
    const test::BoundedRun run = test::run_bounded(work, 60);
    EXPECT_TRUE(run.finished) << "the child crashed or overran";
    EXPECT_TRUE(run.work_ok);
}

constexpr std::array<const char*, 4> kLazy = {"libcrypto.so.3", "libssl.so.3", "libxlsxwriter.so.4",
                                              "libminizip.so.1"};

TEST(LazyLibraries, NothingIsLoadedBeforeItsFirstCallAndOnlyWhatItNeeds) {
    expect_in_child([] {
        bool ok = true;
        for (const char* soname : kLazy) ok &= check(!mapped(soname), soname);
        ok &= check(sha256_of("abc") == kAbcSha256, "SHA-256 of abc");
        ok &= check(mapped("libcrypto.so.3"), "libcrypto loaded by its first call");
        ok &= check(!mapped("libxlsxwriter.so.4") && !mapped("libminizip.so.1"), "workbook libraries left alone");
        return ok;
    });
}

TEST(LazyLibraries, EachLibraryWorksThroughItsEntryPoints) {
    // A workbook written (libxlsxwriter: texts, integers and fractional
    // quantities, the last passed in vector registers) and read back
    // (libminizip).
    expect_in_child([] {
        ChildDir dir;
        const auto path = dir.path / "list.xlsx";
        const std::vector<std::string> headers = {"Mã", "Số lượng", "Đơn giá"};
        const std::vector<std::vector<std::string>> rows = {
            {"VT-001", "2.5", "1250000"}, {"Bơm ly tâm", "0.125", "-7"}, {"đ", "1000000.75", "0"}};
        using K = excel::ExportColumnKind;
        Status written = excel::export_table_xlsx(path, "Danh sách", headers, rows, {K::Text, K::Quantity, K::Integer});
        if (!check(written.has_value(), "workbook written")) return false;
        auto sheets = read_xlsx_sheets(path);
        if (!check(sheets.has_value() && sheets->size() == 1, "workbook read")) return false;
        const auto& got = sheets->front().rows;
        bool ok = check(got.size() == rows.size() + 1 && got[0] == headers, "header row");
        for (std::size_t i = 0; ok && i < rows.size(); ++i) ok &= check(got[i + 1] == rows[i], "data row");
        ok &= check(mapped("libxlsxwriter.so.4") && mapped("libminizip.so.1"), "workbook libraries loaded");
        return ok;
    });
    // A secret protected and read back (libcrypto's cipher and random bytes).
    expect_in_child([] {
        ChildDir dir;
        auto sealed = cloud::protect_secret_bytes(dir.path, "mã truy cập bí mật");
        if (!check(sealed.has_value(), "secret protected")) return false;
        auto opened = cloud::unprotect_secret_bytes(dir.path, *sealed);
        return check(opened.has_value() && *opened == "mã truy cập bí mật", "secret read back");
    });
    // The cloud's TLS set-up (libssl).
    expect_in_child([] {
        auto config = cloud::build_realtime_tls_config();
        bool ok = check(config.has_value() && *config != nullptr, "TLS client set-up");
        return ok && check(mapped("libssl.so.3"), "libssl loaded");
    });
}

TEST(LazyLibraries, FirstCallsRacingEachOtherAllBind) {
    expect_in_child([] {
        constexpr int kThreads = 16;
        std::atomic<int> waiting{kThreads};
        std::atomic<int> right{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                if (sha256_of("abc") == kAbcSha256) right.fetch_add(1);
            });
        for (auto& t : threads) t.join();
        return check(right.load() == kThreads, "every racing first call");
    });
}

}  // namespace
}  // namespace zarem
