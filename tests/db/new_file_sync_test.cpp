// A new file is switched to WAL without syncing it or its rollback journal,
// while a file that holds data keeps every sync of its switch, and both end
// on NORMAL. The syncs are counted per kind of file by a VFS that wraps
// SQLite's default one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

// Syncs of the database file itself and of its rollback journal (a WAL's
// header is synced once as it is first written, which is not counted).
std::atomic<int> g_syncs{0};
std::mutex g_kinds_mutex;
std::map<const sqlite3_file*, int> g_kinds;  // file -> SQLITE_OPEN_MAIN_DB, _MAIN_JOURNAL, …
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_counting{};
// The default VFS's method tables, and the copies whose xSync counts.
std::array<const sqlite3_io_methods*, 4> g_originals{};
std::array<sqlite3_io_methods, 4> g_copies{};

const sqlite3_io_methods* original_of(const sqlite3_io_methods* copy) {
    for (std::size_t i = 0; i < g_copies.size(); ++i)
        if (&g_copies[i] == copy) return g_originals[i];
    return nullptr;
}

int counting_sync(sqlite3_file* file, int flags) {
    {
        std::lock_guard lock(g_kinds_mutex);
        const auto it = g_kinds.find(file);
        if (it != g_kinds.end() && (it->second & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)))
            g_syncs.fetch_add(1);
    }
    return original_of(file->pMethods)->xSync(file, flags);
}

int counting_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    const int rc = g_real->xOpen(g_real, name, file, flags, out_flags);
    if (rc != SQLITE_OK || !file->pMethods) return rc;
    {
        std::lock_guard lock(g_kinds_mutex);
        g_kinds[file] = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL);
    }
    for (std::size_t i = 0; i < g_originals.size(); ++i) {
        if (!g_originals[i]) {
            g_originals[i] = file->pMethods;
            g_copies[i] = *file->pMethods;
            g_copies[i].xSync = counting_sync;
        }
        if (g_originals[i] == file->pMethods) {
            file->pMethods = &g_copies[i];
            return rc;
        }
    }
    return rc;  // more method tables than expected: left uncounted
}

// The counting VFS is the default one for the fixture's life.
class NewFileSync : public ::testing::Test {
protected:
    void SetUp() override {
        g_real = sqlite3_vfs_find(nullptr);
        ASSERT_NE(g_real, nullptr);
        g_counting = *g_real;
        g_counting.zName = "zarem-counting-syncs";
        g_counting.xOpen = counting_open;
        ASSERT_EQ(sqlite3_vfs_register(&g_counting, 1), SQLITE_OK);
        g_syncs = 0;
    }
    void TearDown() override { sqlite3_vfs_unregister(&g_counting); }

    static std::int64_t pragma(const SharedDatabase& db, const char* sql) {
        auto guard = lock_database(db);
        auto v = (*guard)->query_i64(sql);
        return v && *v ? **v : -1;
    }

    test::TempDataDir dir_;
};

TEST_F(NewFileSync, ANewFileIsMadeWithoutSyncsAndEndsOnNormal) {
    const auto path = dir_.root() / "new.db";
    auto db = open_database_at_path(path, StorageMode::Offline);
    ASSERT_TRUE(db) << db.error().full_text();
    EXPECT_EQ(g_syncs.load(), 0);
    EXPECT_EQ(pragma(*db, "PRAGMA synchronous"), 1);  // NORMAL
    {
        auto guard = lock_database(*db);
        auto mode = (*guard)->query_text("PRAGMA journal_mode");
        ASSERT_TRUE(mode && *mode);
        EXPECT_EQ(**mode, "wal");
    }
    // The schema is whole: the file opens again as current, with its rows.
    db = {};
    auto again = open_database_at_path(path, StorageMode::Offline);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(pragma(*again, "SELECT COUNT(*) FROM company_settings"), 1);
    EXPECT_GT(pragma(*again, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 20);
}

TEST_F(NewFileSync, AFileWithDataKeepsTheSyncsOfItsSwitch) {
    const auto path = dir_.root() / "old.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.string().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE kept(x); INSERT INTO kept VALUES (42);", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    g_syncs = 0;
    auto db = open_database_at_path(path, StorageMode::Offline);
    ASSERT_TRUE(db) << db.error().full_text();
    EXPECT_GT(g_syncs.load(), 0);
    EXPECT_EQ(pragma(*db, "PRAGMA synchronous"), 1);
    EXPECT_EQ(pragma(*db, "SELECT x FROM kept"), 42);
}

}  // namespace
}  // namespace zarem::db
