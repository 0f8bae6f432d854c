// A backup file given to the restore: any bytes, most of them behind a valid
// SQLite header so that SQLite's own reader is reached. Each input goes into
// a fresh live file. A restore that is accepted leaves a live file that
// passes the integrity and foreign key checks and holds exactly the
// program's own triggers and views; one that is refused leaves the live file
// byte for byte as it was. The backup is never written either way.
#include <set>
#include <utility>

#include "db/connection.h"
#include "db/b2b_ops/database_tools.h"
#include "fuzz_support.h"
#include "models/actor.h"
#include "utils/app_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void remove_database_files(const fs::path& p) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(fs::path(p.string() + suffix), ec);
}

using SchemaObjects = std::set<std::pair<std::string, std::string>>;

SchemaObjects triggers_and_views(db::Connection& c) {
    SchemaObjects out;
    auto st = c.prepare("SELECT name, COALESCE(sql, '') FROM sqlite_master WHERE type IN ('trigger', 'view')");
    if (!st) fuzz::contract_broken("schema read", st.error().full_text());
    while (st->step().value_or(false)) out.emplace(st->text_or(0), st->text_or(1));
    return out;
}

std::string single_text(db::Connection& c, const char* sql) {
    auto st = c.prepare(sql);
    if (!st) fuzz::contract_broken("check", st.error().full_text());
    auto row = st->step();
    if (!row) fuzz::contract_broken("check", row.error().full_text());
    return *row ? st->text_or(0, "(value)") : std::string("(none)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path live_path = fuzz::scratch_dir() / "live" / "zarem_live.db";
    const auto data_dir = app_data_dir();
    if (!data_dir) fuzz::contract_broken("data folder", data_dir.error().full_text());
    const fs::path backups = *data_dir / "backups";
    std::error_code ec;
    fs::create_directories(live_path.parent_path(), ec);
    remove_database_files(live_path);
    // The program's own fresh file, made once: each input starts from a copy.
    static const fs::path fresh = [] {
        const fs::path p = fuzz::scratch_dir() / "fresh" / "zarem_fresh.db";
        std::error_code e;
        fs::create_directories(p.parent_path(), e);
        remove_database_files(p);
        { auto made = db::open_database_at_path(p, StorageMode::Offline);
          if (!made) fuzz::contract_broken("fresh database", made.error().full_text()); }
        return p;
    }();
    fs::copy_file(fresh, live_path, fs::copy_options::overwrite_existing, ec);
    if (ec) fuzz::contract_broken("fresh copy", ec.message());
    const std::string input(fuzz::bytes_of(data, size));
    const fs::path backup = fuzz::write_scratch("backup.db", input);

    Actor admin;
    admin.role = UserRole::Admin;
    admin.user_id = "fuzz";
    admin.name = "Fuzz";
    {
        auto live = db::open_database_at_path(live_path, StorageMode::Offline);
        if (!live) fuzz::contract_broken("live database", live.error().full_text());
        SchemaObjects ours;
        {
            auto c = db::lock_database(*live);
            if (!c) fuzz::contract_broken("lock", c.error().full_text());
            ours = triggers_and_views(c->connection());
        }
        const std::string before = file_bytes(live_path) + "|" + file_bytes(live_path.string() + "-wal");
        auto restored = db::restore_database_from_file(*live, admin, live_path, backup, std::chrono::seconds(1));
        if (file_bytes(backup) != input) fuzz::contract_broken("the backup was written", "");
        if (!restored) {
            fuzz::check_error_text(restored.error().error);
            if (restored.error().content_changed) fuzz::contract_broken("content changed", restored.error().error.message);
            const std::string after = file_bytes(live_path) + "|" + file_bytes(live_path.string() + "-wal");
            if (after != before) fuzz::contract_broken("a refused restore changed the live file", restored.error().error.message);
        } else {
            auto c = db::lock_database(*live);
            if (!c) fuzz::contract_broken("lock", c.error().full_text());
            const std::string integrity = single_text(c->connection(), "PRAGMA integrity_check");
            if (integrity != "ok") fuzz::contract_broken("integrity_check after a restore", integrity);
            const std::string keys = single_text(c->connection(), "PRAGMA foreign_key_check");
            if (keys != "(none)") fuzz::contract_broken("foreign_key_check after a restore", keys);
            if (triggers_and_views(c->connection()) != ours)
                fuzz::contract_broken("triggers or views after a restore are not the program's", "");
        }
    }
    remove_database_files(live_path);
    fs::remove_all(backups, ec);
    return 0;
}
