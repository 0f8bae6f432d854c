// Backup and restore of a 200 MB database file, each beside a bare copy of
// the same file (what the disk alone costs); the media clean-up over 20,000
// media rows and 20,000 cache files, half of them orphans, beside a bare
// listing of the folder that removes the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/b2b_ops/database_tools.h"

namespace {
namespace fs = std::filesystem;
using zarem::StorageMode;

// State the file benchmarks share. The live handle keeps the database open, so backup and restore
// work on an open database while the bare copy reads the same file by its path.
struct Fixture {
    fs::path dir;
    fs::path live_path;
    zarem::db::SharedDatabase live;
    fs::path backup_path;
};

// Built on the first call, before the caller's timed loop, then reused.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-tools-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        x.dir = tmpl;
        // std::atexit takes a plain function pointer, so the lambda cannot capture and the path
        // has to be static. Exit works in reverse order: f finished construction last, so it is
        // destroyed first and drops its handle, then the handler deletes the folder, and only then
        // does this path go.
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
        // Each note is 1000 random bytes spelled as 2000 hex digits. The truncating checkpoint at
        // the end moves rows still in a write-ahead log into the main file, the only one the bare
        // copy reads.
        auto db = zarem::db::lock_database(x.live);
        // About 200 MB of customer notes.
        if (!(*db)->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                         "INSERT INTO customers (name, note) SELECT 'Khách ' || i, hex(randomblob(1000)) FROM n;"
                         "PRAGMA wal_checkpoint(TRUNCATE);"))
            std::abort();
        // Only a name so far: the file appears with the first backup.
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
        // The later rounds find the first round's file, so without overwrite_existing copy_file
        // would throw.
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
    // A filtered run may get here without BM_Backup, so a missing source is made first, outside
    // the timing. An existing backup is used as it is.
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
        // Each restore hands back the path of a safety copy. It is deleted off the clock, so
        // copies of a large database do not pile up between rounds.
        state.PauseTiming();
        fs::remove(r->safety_copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// Media clean-up

constexpr int kMediaRows = 20'000;

struct MediaFixture {
    fs::path dir;
    fs::path cache;
    zarem::db::SharedDatabase db;
};

// The environment belongs to the whole process and both fixtures write it, so the last one set
// wins. BM_MediaCleanup therefore calls this again: the clean-up it measures is handed a
// connection but no folder.
void point_data_folder_at(const fs::path& dir) {
    ::setenv("APPDATA", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
}

// Adds `n` unreferenced media rows and their cache files.
void add_orphans(MediaFixture& f, int n) {
    // Held until return; callers take their own lock only afterwards.
    auto db = zarem::db::lock_database(f.db);
    if (!db) std::abort();
    // The temp table holds just this call's hashes, 64 lower-case hex digits each, so files are
    // written for the new rows and not for older ones. It is dropped first because a temp table
    // outlives the call on an open connection.
    if (!(*db)->exec("DROP TABLE IF EXISTS temp.fresh; CREATE TEMP TABLE fresh (hash TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(n) +
                     ") INSERT INTO temp.fresh SELECT lower(hex(randomblob(32))) FROM n;"
                     "INSERT INTO media_assets (hash, mime, data) SELECT hash, 'image/jpeg', x'00' FROM temp.fresh;"))
        std::abort();
    auto st = (*db)->prepare("SELECT hash FROM temp.fresh");
    if (!st) std::abort();
    while (st->step().value_or(false)) std::ofstream(f.cache / (st->text_or(0) + ".jpg")) << 'x';
}

MediaFixture& media_fixture() {
    static MediaFixture f = [] {
        MediaFixture x;
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-media-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        x.dir = tmpl;
        static const fs::path cleanup = x.dir;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(cleanup, ec);
        });
        point_data_folder_at(x.dir);
        x.cache = x.dir / "Zarem" / "cache" / "media";
        fs::create_directories(x.cache);
        auto opened = zarem::db::open_database_at_path(x.dir / "media.db", StorageMode::Offline);
        if (!opened) std::abort();
        x.db = *opened;
        // These 10,000 rows are all there are when the insert below refers to the whole table, so
        // orphans added later stay unreferenced.
        add_orphans(x, kMediaRows / 2);
        // The first half becomes referenced by catalog items (with blanks around, as typed data may have).
        auto db = zarem::db::lock_database(x.db);
        if (!(*db)->exec("INSERT INTO catalog_items (name, image_hash) SELECT 'Vật tư ' || rowid, ' ' || hash || ' ' "
                         "FROM media_assets"))
            std::abort();
        return x;
    }();
    return f;
}

void BM_MediaCleanup(benchmark::State& state) {
    MediaFixture& f = media_fixture();
    point_data_folder_at(f.dir);
    for (auto _ : state) {
        state.PauseTiming();
        // Puts back what the last round deleted: 10,000 kept plus 10,000 new makes 20,000 rows and
        // files again.
        add_orphans(f, kMediaRows / 2);
        state.ResumeTiming();
        auto db = zarem::db::lock_database(f.db);
        auto r = zarem::db::clean_unreferenced_media(db->connection());
        // Exactly 10,000 of each must go. More would mean referenced ones were lost, for example
        // by comparing hashes without trimming the blanks; fewer would leave extra work for the
        // next round.
        if (!r || r->media_assets_deleted != kMediaRows / 2 || r->cache_files_deleted != kMediaRows / 2) {
            state.SkipWithError(r ? "wrong counts" : r.error().full_text().c_str());
            break;
        }
    }
    state.counters["rows"] = kMediaRows;
    state.counters["files"] = kMediaRows;
}
BENCHMARK(BM_MediaCleanup)->Unit(benchmark::kMillisecond)->Iterations(3);

// What listing the folder and removing the orphans' files costs alone.
void BM_BareFolderCleanup(benchmark::State& state) {
    MediaFixture& f = media_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<fs::path> orphans;
        for (int i = 0; i < kMediaRows / 2; ++i) {
            // No hash name can start with "bare_", since "r" is not a hex digit, so the loop below
            // lists the referenced files but leaves them in place.
            orphans.push_back(f.cache / ("bare_" + std::to_string(i) + ".jpg"));
            std::ofstream(orphans.back()) << 'x';
        }
        state.ResumeTiming();
        std::size_t removed = 0;
        for (const auto& e : fs::directory_iterator(f.cache))
            if (e.path().filename().string().starts_with("bare_") && fs::remove(e.path())) ++removed;
        benchmark::DoNotOptimize(removed);
    }
}
BENCHMARK(BM_BareFolderCleanup)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
