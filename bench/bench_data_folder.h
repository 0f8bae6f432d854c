#pragma once
// A benchmark's own data folder and database. The folder is made fresh under
// the temp directory and the data-folder variables point at it, so settings,
// media and safety copies the measured code writes stay inside; the database
// file "bench.db" is opened in it. Both go when the fixture does.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "db/connection.h"

namespace zarem::bench {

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
