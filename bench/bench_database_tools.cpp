// Backup and restore of a 200 MB database file, each beside a bare copy of
// the same file (what the disk alone costs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/connection.h"
#include "db/database_tools.h"

namespace {
namespace fs = std::filesystem;
using zarem::StorageMode;

struct Fixture {
    fs::path dir;
    fs::path live_path;
    zarem::db::SharedDatabase live;
    fs::path backup_path;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-tools-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        x.dir = tmpl;
        static const fs::path cleanup = x.dir;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(cleanup, ec);
        });
        // The safety copies of the restore go to this data folder.
        ::setenv("APPDATA", x.dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", x.dir.c_str(), 1);
        ::setenv("HOME", x.dir.c_str(), 1);
        x.live_path = x.dir / "rovuda.db";
        auto opened = zarem::db::open_database_at_path(x.live_path, StorageMode::Offline);
        if (!opened) std::abort();
        x.live = *opened;
        auto db = zarem::db::lock_database(x.live);
        // About 200 MB of customer notes.
        if (!(*db)->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                         "INSERT INTO customers (name, note) SELECT 'Khách ' || i, hex(randomblob(1000)) FROM n;"
                         "PRAGMA wal_checkpoint(TRUNCATE);"))
            std::abort();
        x.backup_path = x.dir / "source_backup.db";
        return x;
    }();
    return f;
}

zarem::Actor admin() {
    zarem::Actor a;
    a.role = zarem::UserRole::Admin;
    return a;
}

void BM_BareFileCopy(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path target = f.dir / "bare_copy.db";
    for (auto _ : state) {
        fs::copy_file(f.live_path, target, fs::copy_options::overwrite_existing);
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(f.live_path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BareFileCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Backup(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto r = zarem::db::backup_database_to_file(f.live, admin(), zarem::db::current_database_path(f.live.path),
                                                    f.backup_path);
        if (!r) {
            state.SkipWithError(r.error().full_text().c_str());
            break;
        }
    }
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Restore(benchmark::State& state) {
    Fixture& f = fixture();
    if (!fs::exists(f.backup_path) &&
        !zarem::db::backup_database_to_file(f.live, admin(), zarem::db::current_database_path(f.live.path),
                                            f.backup_path)) {
        state.SkipWithError("no backup file");
        return;
    }
    for (auto _ : state) {
        auto r = zarem::db::restore_database_from_file(f.live, admin(), zarem::db::current_database_path(f.live.path),
                                                       f.backup_path);
        if (!r) {
            state.SkipWithError(r.error().error.full_text().c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(r->safety_copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
