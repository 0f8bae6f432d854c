#pragma once
// A benchmark's own data folder. It is made fresh under the temp directory and
// the data-folder variables point at it, so settings, media and safety copies
// the measured code writes stay inside, and it is removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "db/connection.h"

namespace zarem::bench {

// The folder of a database the whole run shares: "/tmp/zarem_bench_<tag>_…",
// with APPDATA pointed at it, removed when the run ends (after the static
// database opened in it is closed). One a program: the first call names it.
inline const std::filesystem::path& run_data_folder(const char* tag) {
    static const std::filesystem::path dir = [tag] {
        std::string tmpl = std::string("/tmp/zarem_bench_") + tag + "_XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        ::setenv("APPDATA", tmpl.c_str(), 1);
        return std::filesystem::path(tmpl);
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removed_at_exit;
    return dir;
}

// The database file "bench.db" of one fixture, in a folder of its own that
// goes with the fixture.
struct BenchDataFolder {
    std::filesystem::path dir;
    db::SharedDatabase shared;

    // `tag` names the folder ("zarem-bench-<tag>-XXXXXX").
    explicit BenchDataFolder(const char* tag, StorageMode mode = StorageMode::Offline) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string("zarem-bench-") + tag + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        ::setenv("APPDATA", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ::setenv("HOME", dir.c_str(), 1);
        auto opened = db::open_database_at_path(dir / "bench.db", mode);
        if (!opened) std::abort();
        shared = *opened;
    }
    ~BenchDataFolder() {
        shared = {};  // closed before its file goes
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    BenchDataFolder(const BenchDataFolder&) = delete;
    BenchDataFolder& operator=(const BenchDataFolder&) = delete;
};

}  // namespace zarem::bench
