// The catalog import on large files: 100,000 new items (each with opening
// stock, so each writes a movement and asks for allocation) into an empty
// database, and 10,000 rows (half updates, half new items) against a
// catalog of 100,000. Peak memory of one import is measured in a forked
// child, so that earlier benchmarks do not raise it.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "db/connection.h"
#include "db/imports/catalog_import.h"

namespace fs = std::filesystem;
using namespace zarem;

namespace {

// A private data folder for the whole run (the import reads the cloud
// session from it), removed at exit.
struct BenchDir {
    fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-catalog-import-{}", ::getpid());
    BenchDir() {
        fs::create_directories(path);
        ::setenv("APPDATA", path.c_str(), 1);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        ::setenv("HOME", path.c_str(), 1);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
} g_bench_dir;

const fs::path& bench_dir() { return g_bench_dir.path; }

zarem::Actor admin() {
    zarem::Actor a;
    a.role = UserRole::Admin;
    return a;
}

// Rows numbered from `first`: SKU-000123 and the like, every cell filled.
fs::path catalog_csv(const std::string& name, std::size_t first, std::size_t rows) {
    fs::path p = bench_dir() / name;
    if (fs::exists(p)) return p;
    std::ofstream out(p, std::ios::binary);
    out << "\xEF\xBB\xBF"
           "Mã SKU,Tên vật tư,Nhóm hàng,ĐVT,Giá vốn,Giá bán,Giá sàn,Tồn ban đầu,Tồn tối thiểu,"
           "Theo dõi Serial,Vị trí kệ kho,Mô tả,Thuộc tính\r\n";
    for (std::size_t i = first; i < first + rows; ++i)
        out << fmt::format(
            "SKU-{:06},\"Ống nhựa PPR {} loại {}, PN20\",Ống nước,Cây,{},{},{},{},{},{},Kệ {}-{},"
            "Mô tả kỹ thuật {},Hãng SX: Tiền Phong | Xuất xứ: Việt Nam\r\n",
            i, i % 997, i, 10'000 + i % 5'000, 15'000 + i % 7'000, 12'000, 1 + i % 40, i % 5, i % 2,
            static_cast<char>('A' + i % 6), i % 50, i);
    return p;
}

fs::path fresh_database_path(const std::string& name) {
    fs::path p = bench_dir() / name;
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix, ec);
    return p;
}

db::SharedDatabase open_or_die(const fs::path& path) {
    auto shared = db::open_database_at_path(path, StorageMode::Offline);
    if (!shared) {
        fmt::print(stderr, "cannot open {}: {}\n", path.string(), shared.error().full_text());
        std::abort();
    }
    return *shared;
}

// The 100,000-item catalog every "against existing items" run starts from.
const fs::path& seeded_catalog() {
    static const fs::path seeded = [] {
        fs::path p = fresh_database_path("seeded.db");
        auto shared = open_or_die(p);
        auto counts = imports::import_catalog_file(shared, admin(), OnlineAccess{}, catalog_csv("seed_100k.csv", 0, 100'000));
        if (!counts) std::abort();
        auto guard = db::lock_database(shared);
        if (!guard || !(*guard)->exec("PRAGMA wal_checkpoint(TRUNCATE)")) std::abort();
        return p;
    }();
    return seeded;
}

// VmRSS or VmHWM of this process from /proc, in KiB.
long proc_status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

struct Peak {
    double peak_mib = 0;   // the child's high-water mark
    double extra_mib = 0;  // above what it held when it started (pages shared with the parent)
};

// Memory of a child that runs `work` once. The parent gives its free heap
// back first, so that earlier benchmarks raise the figures as little as
// possible; the "extra" figure does not depend on them at all.
template <class Work>
Peak peak_of(Work&& work) {
    ::malloc_trim(0);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const long start = proc_status_kib("VmRSS:");
        const bool ok = work();
        const long high = proc_status_kib("VmHWM:");
        const long figures[2] = {high, high - start};
        (void)!::write(fds[1], figures, sizeof figures);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    long figures[2] = {0, 0};
    (void)!::read(fds[0], figures, sizeof figures);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {static_cast<double>(figures[0]) / 1024.0, static_cast<double>(figures[1]) / 1024.0};
}

void report(benchmark::State& state, const imports::CatalogImportCounts& counts, Peak peak) {
    state.counters["inserted"] = static_cast<double>(counts.inserted);
    state.counters["updated"] = static_cast<double>(counts.updated);
    state.counters["peak_MiB"] = peak.peak_mib;
    state.counters["import_MiB"] = peak.extra_mib;
}

void BM_CatalogImport_100kRows_EmptyDatabase(benchmark::State& state) {
    const fs::path csv = catalog_csv("new_100k.csv", 0, 100'000);
    imports::CatalogImportCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        auto shared = open_or_die(fresh_database_path("empty.db"));
        state.ResumeTiming();
        auto result = imports::import_catalog_file(shared, admin(), OnlineAccess{}, csv);
        if (!result) {
            state.SkipWithError(result.error().full_text().c_str());
            return;
        }
        counts = *result;
    }
    const Peak peak = peak_of([&] {
        auto shared = open_or_die(fresh_database_path("empty_child.db"));
        return imports::import_catalog_file(shared, admin(), OnlineAccess{}, csv).has_value();
    });
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(csv)) / (1024.0 * 1024.0);
    report(state, counts, peak);
}
BENCHMARK(BM_CatalogImport_100kRows_EmptyDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CatalogImport_10kRows_Against100kItems(benchmark::State& state) {
    // Rows 95,000 to 104,999: 5,000 updates of existing SKUs, 5,000 new items.
    const fs::path csv = catalog_csv("mixed_10k.csv", 95'000, 10'000);
    const fs::path& seeded = seeded_catalog();
    imports::CatalogImportCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path work = fresh_database_path("work.db");
        fs::copy_file(seeded, work);
        auto shared = open_or_die(work);
        state.ResumeTiming();
        auto result = imports::import_catalog_file(shared, admin(), OnlineAccess{}, csv);
        if (!result) {
            state.SkipWithError(result.error().full_text().c_str());
            return;
        }
        counts = *result;
    }
    const Peak peak = peak_of([&] {
        const fs::path work = fresh_database_path("work_child.db");
        fs::copy_file(seeded, work);
        auto shared = open_or_die(work);
        return imports::import_catalog_file(shared, admin(), OnlineAccess{}, csv).has_value();
    });
    report(state, counts, peak);
}
BENCHMARK(BM_CatalogImport_10kRows_Against100kItems)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
