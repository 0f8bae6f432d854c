// Start-up to the first painted window on a large Offline file, beside an
// empty Qt window started the same way in the same run (each iteration
// starts both, one after the other, so machine load hits both alike).
//
// The file: 20 000 customers, 20 000 catalog items, 100 000 confirmed sales
// orders with 300 000 lines. In the first series a third of the lines name
// their item by SKU only, so the file needs the stock-link repair (12-14 s
// before the window when the opening ran it); the second series starts on
// the same file once repaired. Each program is started with
// ZAREM_EXIT_AFTER_SHOWN on the offscreen platform (unless QT_QPA_PLATFORM
// says otherwise); the time runs from the spawn to its "ZAREM_PAINTED"
// line, then the program is killed (the repair running behind the window
// is not waited for: its own benchmark is bench_stock_repair).
//
// The generated files are kept in the build folder
// (bench/startup-large*.db) and copied afresh into a data folder of its
// own for each start.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "db/connection.h"
#include "db/stock_allocation.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zarem;

fs::path generate(const fs::path& path) {
    const fs::path partial = fs::path(path.string() + ".partial");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(partial.string() + suffix));
    {
        auto opened = db::open_database_at_path(partial, StorageMode::Online);
        if (!opened) std::abort();
        auto g = db::lock_database(*opened);
        const char* seed =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO customers (id, name, company_name, tax_code, phone, email, address, note) "
            "SELECT i, 'Nguyễn Văn ' || i, 'Công ty TNHH Minh Phát ' || i, printf('03%08d', i), "
            "printf('09%08d', i), 'kh' || i || '@example.vn', 'Cầu Giấy, Hà Nội', '' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty) "
            "SELECT i, 'SKU-' || i, 'Vật tư ' || i, 'Cái', CASE i % 2 WHEN 0 THEN 50 ELSE 0 END, 0 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO sales_orders (id, so_code, status, created_at) "
            "SELECT i, 'SO-' || i, 'confirmed', printf('2025-%02d-%02d 09:00:00', i % 12 + 1, i % 28 + 1) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, line_total) "
            "SELECT (i - 1) / 3 + 1, CASE WHEN i % 3 = 0 THEN NULL ELSE i % 20000 + 1 END, "
            "'SKU-' || (i % 20000 + 1), 'Vật tư', 2, 200000 FROM n;"
            "COMMIT;";
        if (auto ok = g->connection().exec(seed); !ok) {
            std::fprintf(stderr, "seed: %s\n", ok.error().full_text().c_str());
            std::abort();
        }
        (void)g->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(fs::path(partial.string() + suffix));
    fs::rename(partial, path);
    return path;
}

const fs::path& needing_repair() {
    static const fs::path file = [] {
        const fs::path path = fs::current_path() / "startup-large.db";
        return fs::exists(path) ? path : generate(path);
    }();
    return file;
}

const fs::path& repaired() {
    static const fs::path file = [] {
        const fs::path path = fs::current_path() / "startup-large-repaired.db";
        if (fs::exists(path)) return path;
        const fs::path partial = fs::path(path.string() + ".partial");
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(partial.string() + suffix));
        fs::copy_file(needing_repair(), partial);
        {
            auto opened = db::open_database_at_path(partial, StorageMode::Online);
            if (!opened || !db::repair_open_order_stock_links(*opened)) std::abort();
            auto g = db::lock_database(*opened);
            (void)g->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(fs::path(partial.string() + suffix));
        fs::rename(partial, path);
        return path;
    }();
    return file;
}

// A data folder with Offline chosen and `file` as its offline database.
struct DataFolder {
    fs::path dir;
    explicit DataFolder(const fs::path* file) {
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-startup-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        if (!file) return;
        // The paths as the program computes them, from this folder.
        const std::string previous = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
        ::setenv("APPDATA", dir.c_str(), 1);
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        if (!cloud::save_cloud_session(s)) std::abort();
        auto target = db::database_path_for_mode(StorageMode::Offline);
        if (!target) std::abort();
        fs::copy_file(*file, *target);
        if (previous.empty()) ::unsetenv("APPDATA");
        else ::setenv("APPDATA", previous.c_str(), 1);
    }
    ~DataFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Milliseconds from the spawn of `program` to its "ZAREM_PAINTED" line
// (negative when it never came).
double time_to_painted(const char* program, const fs::path& data_dir) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("APPDATA=") || entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("ZAREM_EXIT_AFTER_SHOWN=") || entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env_text.emplace_back(entry);
    }
    env_text.push_back("APPDATA=" + data_dir.string());
    env_text.push_back("HOME=" + data_dir.string());
    env_text.push_back("ZAREM_EXIT_AFTER_SHOWN=1");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    env_text.push_back(std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"));
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return -1;
    }
    double painted = -1;
    std::string line;
    char buffer[512];
    for (bool done = false; !done;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !done; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line.starts_with("ZAREM_PAINTED")) {
                painted = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                done = true;
            }
            line.clear();
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    return painted;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each iteration: the empty window, then Zarem on a fresh copy of `file`.
void run_startup(benchmark::State& state, const fs::path& file) {
    std::vector<double> empty_ms, zarem_ms, ratios;
    DataFolder empty_dir(nullptr);
    // Page cache warm-up for both programs and the file.
    (void)time_to_painted(ZAREM_EMPTY_QT_WINDOW, empty_dir.dir);
    {
        DataFolder warm(&file);
        (void)time_to_painted(ZAREM_PROGRAM, warm.dir);
    }
    for (auto _ : state) {
        DataFolder data(&file);
        const double empty = time_to_painted(ZAREM_EMPTY_QT_WINDOW, empty_dir.dir);
        const double zarem = time_to_painted(ZAREM_PROGRAM, data.dir);
        if (empty < 0 || zarem < 0) {
            state.SkipWithError("no painted window");
            return;
        }
        state.SetIterationTime(zarem / 1000.0);
        empty_ms.push_back(empty);
        zarem_ms.push_back(zarem);
        ratios.push_back(zarem / empty);
    }
    state.counters["zarem_ms"] = median(zarem_ms);
    state.counters["empty_qt_ms"] = median(empty_ms);
    state.counters["ratio"] = median(ratios);
}

void BM_StartupFileNeedingStockRepair(benchmark::State& state) { run_startup(state, needing_repair()); }
BENCHMARK(BM_StartupFileNeedingStockRepair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_StartupRepairedFile(benchmark::State& state) { run_startup(state, repaired()); }
BENCHMARK(BM_StartupRepairedFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
