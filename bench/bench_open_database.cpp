// Cost of opening a database file: a new file (created and given the whole
// schema) and a current one (every upgrade step finds nothing to do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/connection.h"

namespace {
namespace fs = std::filesystem;
using zarem::StorageMode;

fs::path make_temp_dir() {
    // mkdtemp overwrites the XXXXXX in place, so it needs this writable string; afterwards tmpl
    // holds the name of the folder it made.
    std::string tmpl = (fs::temp_directory_path() / "zarem-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

void remove_database(const fs::path& p) {
    // SQLite may keep a write-ahead log and a shared-memory file beside the database. All go
    // together, so the next file at this path starts without them; fs::remove merely returns false
    // for a missing one.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
}

void BM_OpenNewFile(benchmark::State& state) {
    fs::path dir = make_temp_dir();
    fs::path path = dir / "new.db";
    for (auto _ : state) {
        auto db = zarem::db::open_database_at_path(path, StorageMode::Online);
        if (!db) {
            state.SkipWithError(db.error().message.c_str());
            break;
        }
        state.PauseTiming();
        // The handle is dropped before its files are deleted, and both happen with the clock
        // stopped.
        db = {};
        remove_database(path);
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);

void BM_ReopenCurrentFile(benchmark::State& state) {
    fs::path dir = make_temp_dir();
    fs::path path = dir / "current.db";
    if (!zarem::db::open_database_at_path(path, StorageMode::Online)) {
        state.SkipWithError("could not create the file");
        return;
    }
    for (auto _ : state) {
        auto db = zarem::db::open_database_at_path(path, StorageMode::Online);
        if (!db) {
            state.SkipWithError(db.error().message.c_str());
            break;
        }
        state.PauseTiming();
        // Dropped untimed, so each pass starts without a handle kept from the one before.
        db = {};
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ReopenCurrentFile)->Unit(benchmark::kMillisecond);

}  // namespace
