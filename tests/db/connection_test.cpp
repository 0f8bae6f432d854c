// The shared connection: its lock and poisoned mark, app_meta, the paths of
// the two database files, switching between them, the size figures, and what
// a killed writer leaves behind.
#include "db/connection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "db/schema.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reaches the connection without taking the lock, so it suits only moments when no other thread
// uses the handle. It also works on a poisoned handle, which lock_database() refuses.
Connection& conn(SharedDatabase& s) { return s.connection->connection; }

// The stream closes on return, so the file has its full n bytes by the time the caller measures
// it.
void write_bytes(const fs::path& p, std::size_t n) {
    std::ofstream out(p, std::ios::binary);
    out << std::string(n, 'x');
}

// Runs `f` on another thread and tells whether it finished within `limit`;
// a lock left held would otherwise hang the test.
bool finishes_within(std::function<void()> f, std::chrono::milliseconds limit) {
    // A future made by std::async waits for its thread when it is destroyed. Returning false with
    // the thread still stuck would hang right here, which is why the process is ended instead.
    auto done = std::async(std::launch::async, std::move(f));
    bool ok = done.wait_for(limit) == std::future_status::ready;
    if (!ok) std::quick_exit(1);  // the thread is stuck on a lock; nothing else can run
    return ok;
}

// ---- the wrapper ----

TEST(SqliteWrapper, PrepareTakesExactlyOneStatement) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    Connection& c = conn(shared);
    // This row is the bait: if the DELETE hidden behind a first statement ever ran, the count at
    // the end would no longer be 1.
    ASSERT_TRUE(c.exec("INSERT INTO app_meta (key, value) VALUES ('k', 'v')").has_value());
    struct Case {
        const char* sql;
        bool accepted;
    };
    // What may follow the first statement is a semicolon, blanks or a comment. Anything else is
    // refused, whether it is valid SQL or not.
    const Case cases[] = {
        {"SELECT 1", true},
        {"SELECT 1;", true},
        {"SELECT 1;  \n", true},
        {"SELECT 1; -- trailing note", true},
        {"SELECT 1; DELETE FROM app_meta", false},
        {"SELECT 1; garbage", false},
    };
    for (const auto& k : cases) {
        auto st = c.prepare(k.sql);
        EXPECT_EQ(st.has_value(), k.accepted) << k.sql;
        if (st) {
            // A true step means a row is ready, so the accepted text was really compiled as the
            // SELECT and not as an empty statement.
            EXPECT_TRUE(st->step().value()) << k.sql;
        }
    }
    // The one-call form refuses a second statement too, and does so before running the first,
    // since the row is still there afterwards.
    EXPECT_FALSE(c.execute("DELETE FROM app_meta; DELETE FROM app_meta").has_value());
    EXPECT_EQ(c.query_i64("SELECT COUNT(*) FROM app_meta").value(), 1);
}

TEST(SqliteWrapper, TransactionRollsBackUnlessCommitted) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    Connection& c = conn(shared);
    {
        // No commit follows, so the end of this block destroys the transaction object and that
        // alone must roll the insert back.
        auto tx = Transaction::immediate(c);
        ASSERT_TRUE(tx.has_value());
        ASSERT_TRUE(c.exec("INSERT INTO app_meta (key, value) VALUES ('dropped', '')").has_value());
    }
    EXPECT_FALSE(c.in_transaction());
    {
        // The same insert with a commit. The destructor that runs afterwards must leave the
        // committed row alone.
        auto tx = Transaction::deferred(c);
        ASSERT_TRUE(tx.has_value());
        ASSERT_TRUE(c.exec("INSERT INTO app_meta (key, value) VALUES ('kept', '')").has_value());
        ASSERT_TRUE(tx->commit().has_value());
    }
    // The query joins all keys in the table, so the single word kept proves both that this row
    // stayed and that the other one went.
    EXPECT_EQ(c.query_text("SELECT group_concat(key) FROM app_meta").value(),
              std::optional<std::string>("kept"));
}

// ---- lock and poisoned mark ----

TEST(DbLock, FaultEscapingTheGuardPoisonsItForGood) {
    // The holder does something while it has, or has just had, the lock; poisons tells whether
    // later locks must then fail.
    struct Case {
        const char* name;
        std::function<void(SharedDatabase&)> holder;
        bool poisons;
    };
    const Case cases[] = {
        {"holder returns normally",
         [](SharedDatabase& s) {
             auto db = lock_database(s);
             ASSERT_TRUE(db.has_value());
             ASSERT_TRUE((*db)->exec("SELECT 1").has_value());
         },
         false},
        {"holder returns an error",
         [](SharedDatabase& s) {
             auto work = [&]() -> Status {
                 // A failing ZTRY returns from the lambda while the guard is alive. That is an
                 // ordinary return with no exception in flight, so an SQL error must not mark the
                 // connection.
                 auto db = ZTRY(lock_database(s));
                 ZTRY(db->exec("SELECT * FROM no_such_table"));
                 return {};
             };
             EXPECT_FALSE(work().has_value());
         },
         false},
        {"exception escapes the locked section",
         [](SharedDatabase& s) {
             try {
                 // The guard is destroyed by the unwinding of an exception thrown during its own
                 // life. Work under the lock may have stopped halfway, so this is what the mark is
                 // for.
                 auto db = lock_database(s);
                 throw std::runtime_error("fault while holding the lock");
             } catch (const std::runtime_error&) {
             }
         },
         true},
        {"exception caught inside the locked section",
         [](SharedDatabase& s) {
             // The guard is declared outside the try block, so the exception is handled and over
             // before the guard goes.
             auto db = lock_database(s);
             try {
                 throw std::runtime_error("handled");
             } catch (const std::runtime_error&) {
             }
         },
         false},
        {"exception after the guard is gone",
         [](SharedDatabase& s) {
             try {
                 { auto db = lock_database(s); }
                 throw std::runtime_error("no lock held");
             } catch (const std::runtime_error&) {
             }
         },
         false},
        {"lock taken and released during another fault's unwinding",
         [](SharedDatabase& s) {
             // Its destructor runs while an earlier exception is still unwinding, so the guard is
             // both made and destroyed with one in flight. A guard that merely asked whether any
             // exception is active would poison here; it has to tell one that began after the lock
             // was taken from one already under way.
             struct LocksInDestructor {
                 SharedDatabase& s;
                 ~LocksInDestructor() { auto db = lock_database(s); }
             };
             try {
                 LocksInDestructor d{s};
                 throw std::runtime_error("unrelated fault");
             } catch (const std::runtime_error&) {
             }
         },
         false},
        {"explicit poison",
         [](SharedDatabase& s) {
             auto db = lock_database(s);
             ASSERT_TRUE(db.has_value());
             // Sets the mark by hand, for a holder that finds the state unusable without throwing.
             db->poison();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark lasts as long as the handle, so each case needs a database of its own.
        test::TempDataDir dir;
        auto shared = test::open_test_database(dir);
        c.holder(shared);

        for (int attempt = 0; attempt < 2; ++attempt) {  // the failed lock is released again
            // Filled on the other thread and read here. There is no race, because
            // finishes_within() returns only after that thread's work has ended.
            std::optional<Error> error;
            finishes_within(
                [&] {
                    auto again = lock_database(shared);
                    if (!again) error = again.error();
                },
                5s);
            if (c.poisons) {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->message, "Lỗi khóa kết nối SQLite");
            } else {
                EXPECT_FALSE(error.has_value()) << error->message;
            }
        }
        auto copy = shared;  // every holder shares the mark
        // Reads, writes and the schema step all go through the same lock, so a poisoned handle
        // must refuse each of them, also when reached through a copy.
        EXPECT_EQ(get_app_meta_value(copy, "k").has_value(), !c.poisons);
        EXPECT_EQ(set_app_meta_value(copy, "k", "v").has_value(), !c.poisons);
        EXPECT_EQ(ensure_database_schema(copy.connection).has_value(), !c.poisons);
        if (c.poisons) {
            EXPECT_EQ(set_app_meta_value(copy, "k", "v").error().message,
                      "Lỗi khóa kết nối SQLite");
        }
    }
}

// ---- app_meta ----

TEST(AppMeta, KeysAreTrimmedValuesKeptAsGiven) {
    // One step to run before the lookup. A Delete ignores its value, which is why the cases pass
    // an empty one.
    struct Op {
        enum Kind { Set, Delete } kind;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        const char* lookup;
        std::optional<std::string> found;
        std::int64_t rows;
    };
    // Keys are trimmed on set, lookup and delete alike, the wide blanks U+3000 and U+00A0
    // included, while the value "  v  " keeps its spaces. Case counts: Cursor is stored as one
    // row, yet a lookup of cursor finds nothing.
    const Case cases[] = {
        {"plain key", {{Op::Set, "cursor", "2025-03-07"}}, "cursor", "2025-03-07", 1},
        {"blanks around key and value",
         {{Op::Set, "  cursor\t", "  v  "}}, "cursor", "  v  ", 1},
        {"lookup with blanks", {{Op::Set, "cursor", "v"}}, " \ncursor ", "v", 1},
        {"unicode blanks around key", {{Op::Set, "\u3000cursor\u00a0", "v"}}, "cursor", "v", 1},
        {"replace keeps one row",
         {{Op::Set, "cursor", "a"}, {Op::Set, " cursor", "b"}}, "cursor", "b", 1},
        {"empty value is a value", {{Op::Set, "cursor", ""}}, "cursor", "", 1},
        {"blank key set does nothing", {{Op::Set, "   ", "v"}}, "   ", std::nullopt, 0},
        {"empty key set does nothing", {{Op::Set, "", "v"}}, "", std::nullopt, 0},
        {"absent key", {}, "cursor", std::nullopt, 0},
        {"delete with blanks",
         {{Op::Set, "cursor", "v"}, {Op::Delete, " cursor ", ""}}, "cursor", std::nullopt, 0},
        {"delete absent key", {{Op::Delete, "cursor", ""}}, "cursor", std::nullopt, 0},
        {"delete blank key leaves others",
         {{Op::Set, "cursor", "v"}, {Op::Delete, "  ", ""}}, "cursor", "v", 1},
        {"keys differ by case", {{Op::Set, "Cursor", "v"}}, "cursor", std::nullopt, 1},
    };
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(conn(shared).exec("DELETE FROM app_meta").has_value());
        for (const auto& op : c.ops) {
            auto st = op.kind == Op::Set ? set_app_meta_value(shared, op.key, op.value)
                                         : delete_app_meta_value(shared, op.key);
            // Setting or deleting a blank key is a success that does nothing, not an error, so
            // every step in the table must report success.
            ASSERT_TRUE(st.has_value()) << st.error().message;
        }
        auto got = get_app_meta_value(shared, c.lookup);
        // A missing key is also a successful read, with an empty optional inside; an error is kept
        // for a read that could not be done.
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(*got, c.found);
        // The number of rows shows what the lookup cannot: that a second set replaced the row
        // instead of adding another under an untrimmed key.
        EXPECT_EQ(conn(shared).query_i64("SELECT COUNT(*) FROM app_meta").value(), c.rows);
    }
}

// ---- paths ----

TEST(DatabasePaths, FilesOfEachModeLiveInTheDataFolder) {
    test::TempDataDir dir;
    // The temporary folder object directs the data folder to its own directory, so the paths asked
    // for here lie inside it.
    EXPECT_EQ(database_path_for_mode(StorageMode::Offline).value(), dir.data_dir() / "rovuda.db");
    EXPECT_EQ(database_path_for_mode(StorageMode::Online).value(),
              dir.data_dir() / "cloud_online.db");
    EXPECT_EQ(offline_database_path().value(), dir.data_dir() / "rovuda.db");

    // Without any folder variable the data folder's own error comes through.
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    auto none = database_path_for_mode(StorageMode::Online);
    ASSERT_FALSE(none.has_value());
    EXPECT_NE(none.error().message.find("Không xác định được thư mục dữ liệu ứng dụng"),
              std::string::npos);
}

TEST(DatabasePaths, OfflineTestByPathOrFileName) {
    test::TempDataDir dir;
    struct Case {
        const char* name;
        fs::path path;
        bool offline;
    };
    // The last path component alone decides, whatever its letter case and folder. So a backup copy
    // named rovuda.db counts as Offline, while rovuda.db.bak, a file inside a folder of that name,
    // and a name that is not valid UTF-8 do not.
    const Case cases[] = {
        {"the Offline file", dir.data_dir() / "rovuda.db", true},
        {"rovuda.db in another folder", dir.root() / "backup" / "rovuda.db", true},
        {"upper case name", dir.root() / "ROVUDA.DB", true},
        {"mixed case name", "Rovuda.Db", true},
        {"the Online file", dir.data_dir() / "cloud_online.db", false},
        {"a longer name", dir.root() / "rovuda.db.bak", false},
        {"a folder named rovuda.db", dir.root() / "rovuda.db" / "x.db", false},
        {"name that is not UTF-8", dir.root() / "rovuda\xff.db", false},
        {"no path", fs::path(), false},
    };
    // Both functions need nothing but the path cell, so no database is opened and the paths need
    // not exist.
    auto cell = std::make_shared<PathCell>();
    for (const auto& c : cases) {
        cell->path = c.path;
        EXPECT_EQ(is_offline_database_attached(cell), c.offline) << c.name;
        // Even the empty path comes back as a present value. An absent optional is kept for the
        // poisoned cell tested below.
        EXPECT_EQ(current_database_path(cell), std::optional<fs::path>(c.path)) << c.name;
    }
    cell->path = dir.data_dir() / "rovuda.db";
    // The path still names the Offline file, yet a poisoned cell must not be believed: the path is
    // absent and the Offline question is answered with no.
    cell->poisoned = true;
    EXPECT_FALSE(current_database_path(cell).has_value());
    EXPECT_FALSE(is_offline_database_attached(cell));
}

// ---- size figures ----

TEST(DatabaseSize, FilesSizeAddsTheLogCompanions) {
    test::TempDataDir dir;
    fs::create_directories(dir.root() / "f");
    struct Case {
        const char* name;
        std::size_t main, wal, shm;  // 0: file absent
        std::uint64_t expected;
    };
    // Every file that exists adds its size and an absent one adds nothing, so 1000 + 200 + 30
    // gives 1230 and a lone log of 200 bytes still gives 200.
    const Case cases[] = {
        {"missing file", 0, 0, 0, 0},
        {"main file only", 1000, 0, 0, 1000},
        {"with both companions", 1000, 200, 30, 1230},
        {"companion without main file", 0, 200, 0, 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case keeps the companions of the case before from being counted
        // again.
        fs::path p = dir.root() / "f" / ("db" + std::to_string(n++) + ".db");
        if (c.main) write_bytes(p, c.main);
        // The suffix goes after the full file name, extension included, as in db2.db-wal; that is
        // where SQLite puts its companions.
        if (c.wal) write_bytes(fs::path(p.string() + "-wal"), c.wal);
        if (c.shm) write_bytes(fs::path(p.string() + "-shm"), c.shm);
        EXPECT_EQ(database_files_size_bytes(p), c.expected) << c.name;
    }
    // A folder has no size of its own here and gives 0 instead of an error.
    EXPECT_EQ(database_files_size_bytes(dir.root() / "f"), 0u) << "a folder";
}

TEST(DatabaseSize, PageBytesOfTheConnection) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    // The first value() unwraps the query result and the second the optional that would be empty
    // for NULL.
    auto pages = conn(shared).query_i64("PRAGMA page_count").value().value();
    auto size = conn(shared).query_i64("PRAGMA page_size").value().value();
    ASSERT_GT(pages, 0);
    // Pages times page size is the database as the connection sees it, unlike the file sizes
    // above, which also count the log companions.
    EXPECT_EQ(database_page_bytes(conn(shared)), static_cast<std::uint64_t>(pages * size));

    struct Case {
        const char* name;
        std::string content;  // of the file opened
        // False leaves the file absent, so opening it makes a new database with no pages yet.
        bool create;
    };
    const Case cases[] = {
        {"new empty database has no page", "", false},
        {"file that is not a database", std::string(4096, 'z'), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        fs::path p = dir.root() / ("other" + std::to_string(n++) + ".db");
        if (c.create) {
            std::ofstream(p, std::ios::binary) << c.content;
        }
        auto other = Connection::open(p.string());
        // Opening succeeds even for 4096 bytes of rubbish, because SQLite reads the file header
        // only when first asked for content. The size query is the first to fail, and it must turn
        // that failure into 0.
        ASSERT_TRUE(other.has_value()) << c.name;
        EXPECT_EQ(database_page_bytes(*other), 0u) << c.name;
    }
}

// ---- opening and switching ----

class DatabaseSwitch : public ::testing::Test {
protected:
    // Every switching test starts attached to the Offline file, opened through the same function
    // the program uses and therefore already migrated.
    void SetUp() override {
        auto opened = open_database_at_path(offline_database_path().value(), StorageMode::Offline);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        shared_ = *opened;
    }
    // Asks SQLite which file the connection has open instead of trusting the path cell, so that
    // tests can check the two against each other.
    fs::path attached_file(SharedDatabase& s) {
        auto db = lock_database(s);
        EXPECT_TRUE(db.has_value());
        auto file = (*db)->query_text("SELECT file FROM pragma_database_list WHERE name = 'main'");
        EXPECT_TRUE(file && *file);
        return (file && *file) ? fs::path(**file) : fs::path();
    }
    // Must be constructed before SetUp() asks for the Offline path, which lies in this folder;
    // being declared first, it also outlives the handles.
    test::TempDataDir dir_;
    SharedDatabase shared_;
};

TEST_F(DatabaseSwitch, ToTheAttachedFileDoesNothing) {
    // Leaves a committed row in the write-ahead log, so that an unwanted checkpoint or reopening
    // would change the log's size.
    ASSERT_TRUE(set_app_meta_value(shared_, "k", "in the log").has_value());
    fs::path wal = offline_database_path().value().string() + "-wal";
    auto wal_before = fs::file_size(wal);
    ASSERT_GT(wal_before, 0u);
    // The raw handle and its count of changed rows serve as fingerprints: another pointer would
    // mean a reopened file, and a higher count a migration that wrote rows.
    sqlite3* before = conn(shared_).raw();
    auto changes = sqlite3_total_changes(before);

    auto switched = switch_database_for_mode(shared_, StorageMode::Offline);
    ASSERT_TRUE(switched.has_value()) << switched.error().message;
    EXPECT_EQ(*switched, dir_.data_dir() / "rovuda.db");
    EXPECT_EQ(conn(shared_).raw(), before);                // not reopened
    EXPECT_EQ(fs::file_size(wal), wal_before);              // not checkpointed
    EXPECT_EQ(sqlite3_total_changes(before), changes);      // not migrated
    EXPECT_FALSE(fs::exists(dir_.data_dir() / "cloud_online.db"));
}

TEST_F(DatabaseSwitch, EveryHolderSeesTheNewFile) {
    SharedDatabase holder = shared_;  // a view's copy of the handles
    ASSERT_TRUE(set_app_meta_value(shared_, "where", "offline").has_value());

    // Uses the overload that takes the two cells separately, while the way back below uses the one
    // taking the whole handle.
    auto online = switch_database_for_mode(shared_.connection, shared_.path, StorageMode::Online);
    ASSERT_TRUE(online.has_value()) << online.error().message;
    EXPECT_EQ(*online, dir_.data_dir() / "cloud_online.db");
    EXPECT_EQ(current_database_path(holder.path), std::optional<fs::path>(*online));
    EXPECT_EQ(attached_file(holder), *online);
    EXPECT_FALSE(is_offline_database_attached(holder.path));
    // The row written before the switch belongs to the other file, so the same key must be unknown
    // here.
    EXPECT_EQ(get_app_meta_value(holder, "where").value(), std::nullopt);
    ASSERT_TRUE(set_app_meta_value(holder, "where", "online").has_value());
    // The new file was migrated before it was attached.
    EXPECT_TRUE(table_exists(conn(holder), "goods_receipts").value());
    // The old file's log was folded back and truncated when it was let go.
    fs::path old_wal = dir_.data_dir() / "rovuda.db-wal";
    // Closing the last connection may delete the log or leave it behind empty; either shows that
    // its content went into the main file.
    EXPECT_TRUE(!fs::exists(old_wal) || fs::file_size(old_wal) == 0);

    // Switches through the copy and checks through the original, the reverse of the first switch,
    // so sharing is proved both ways.
    auto back = switch_database_for_mode(holder, StorageMode::Offline);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_TRUE(is_offline_database_attached(shared_.path));
    // The Offline value has survived, and the write of online to the same key went only to the
    // other file.
    EXPECT_EQ(get_app_meta_value(shared_, "where").value(), std::optional<std::string>("offline"));
}

// Each case makes the target fail at a different step: making the folder, opening the file,
// reading it. At all three the old connection must remain in use, not merely a fresh one to the
// same file.
TEST_F(DatabaseSwitch, FailedSwitchKeepsWorkingOnTheOldFile) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDataDir&)> break_target;
        const char* expected_text;  // in the message or the cause
    };
    const Case cases[] = {
        {"data folder cannot be created",
         [](const test::TempDataDir& d) {
             // A plain file now stands where APPDATA expects a folder, so no directory can be made
             // below it.
             write_bytes(d.root() / "plain_file", 10);
             ::setenv("APPDATA", (d.root() / "plain_file").c_str(), 1);
         },
         "Not a directory"},
        {"target file cannot be opened",
         [](const test::TempDataDir& d) { fs::create_directories(d.data_dir() / "cloud_online.db"); },
         "unable to open database file"},
        {"target file is not a database",
         [](const test::TempDataDir& d) {
             std::ofstream(d.data_dir() / "cloud_online.db", std::ios::binary)
                 << std::string(8192, 'z');
         },
         "file is not a database"},
    };
    const fs::path offline = dir_.data_dir() / "rovuda.db";
    // Copied into a string at once, because the pointer from getenv may no longer hold once setenv
    // has changed the variable.
    const std::string appdata = std::getenv("APPDATA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("APPDATA", appdata.c_str(), 1);
        // The case before may have left a folder or a file under this name; remove_all clears
        // either and accepts that there is nothing.
        fs::remove_all(dir_.data_dir() / "cloud_online.db");
        c.break_target(dir_);
        sqlite3* before = conn(shared_).raw();

        auto switched = switch_database_for_mode(shared_, StorageMode::Online);
        ASSERT_FALSE(switched.has_value());
        // The searched text may sit in the message or in its cause, so the combined text is used.
        EXPECT_NE(switched.error().full_text().find(c.expected_text), std::string::npos)
            << switched.error().full_text();

        EXPECT_EQ(conn(shared_).raw(), before);
        EXPECT_EQ(current_database_path(shared_.path), std::optional<fs::path>(offline));
        // A write and a read after the failure show that the lock was released without a mark and
        // that the old file still takes changes.
        ASSERT_TRUE(set_app_meta_value(shared_, "after", c.name).has_value());
        EXPECT_EQ(get_app_meta_value(shared_, "after").value(), std::optional<std::string>(c.name));
        EXPECT_EQ(attached_file(shared_), offline);
    }
}

// The switch must not pull the connection away from a holder. The worker keeps the lock until told
// to go on, then still writes through it.
TEST_F(DatabaseSwitch, WaitsForTheWorkInProgress) {
    std::promise<void> locked, release;
    std::thread worker([&] {
        auto db = lock_database(shared_);
        ASSERT_TRUE(db.has_value());
        locked.set_value();
        release.get_future().wait();
        ASSERT_TRUE((*db)->exec("INSERT INTO app_meta (key, value) VALUES ('late', 'x')")
                        .has_value());
    });
    // Makes sure the worker has the lock before the switch starts; otherwise the switch might win
    // the race and finish first.
    locked.get_future().wait();
    auto switching = std::async(std::launch::async,
                                [&] { return switch_database_for_mode(shared_, StorageMode::Online); });
    // The new file is opened and migrated meanwhile, but not swapped in.
    EXPECT_EQ(switching.wait_for(300ms), std::future_status::timeout);
    release.set_value();
    worker.join();
    auto switched = switching.get();
    ASSERT_TRUE(switched.has_value()) << switched.error().message;

    // Opens the old file separately, since the shared handle now points at the new one. The late
    // row being there proves that it went into the file its writer had locked.
    auto old_file = Connection::open((dir_.data_dir() / "rovuda.db").string()).value();
    EXPECT_EQ(old_file.query_text("SELECT value FROM app_meta WHERE key = 'late'").value(),
              std::optional<std::string>("x"));
}

TEST(DatabaseOpen, FolderThatCannotBeCreatedGivesTheSystemError) {
    test::TempDataDir dir;
    write_bytes(dir.root() / "plain_file", 10);
    auto opened =
        open_database_at_path(dir.root() / "plain_file" / "sub" / "x.db", StorageMode::Online);
    ASSERT_FALSE(opened.has_value());
    // The expected text is taken from the standard error code, so the test does not depend on how
    // the system words it.
    EXPECT_EQ(opened.error().message, std::make_error_code(std::errc::not_a_directory).message());
}

TEST(DatabaseOpen, FileWithoutFolderOpensInTheWorkingFolder) {
    test::TempDataDir dir;
    auto cwd = fs::current_path();
    // The working folder belongs to the whole process. It is set back before the first assertion,
    // so a failure here cannot leave later tests inside a temporary folder.
    fs::current_path(dir.root());
    auto opened = open_database_at_path("bare.db", StorageMode::Online);
    fs::current_path(cwd);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_TRUE(fs::exists(dir.root() / "bare.db"));
    // The path is kept as it was given, not turned into an absolute one.
    EXPECT_EQ(current_database_path(opened->path), std::optional<fs::path>("bare.db"));
}

// ---- a writer killed mid-transaction ----

// In the child: commits batches of `rows` customers, one transaction each,
// with a tiny page cache so each transaction spills into the log long before
// its commit. Tells the parent once the first batch is half written.
[[noreturn]] void write_batches_until_killed(const fs::path& path, int signal_fd, int rows) {
    // The child opens its own connection after the fork, as an SQLite connection must not be
    // carried from one process into another.
    auto c = Connection::open(path.string());
    // Failures leave through _exit, which skips the exit handlers and static destructors inherited
    // from the test process. Each step has its own code, and the parent prints the wait status
    // that contains it.
    if (!c || !c->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                       "PRAGMA foreign_keys = ON; PRAGMA cache_size = 16;"))
        ::_exit(2);
    const std::string note(300, 'n');
    for (int batch = 0;; ++batch) {
        if (!c->exec("BEGIN IMMEDIATE")) ::_exit(3);
        auto st = c->prepare("INSERT INTO customers (name, note) VALUES (?1, ?2)");
        if (!st) ::_exit(4);
        for (int i = 0; i < rows; ++i) {
            // A statement that has run must be reset before new values can be bound to it, so this
            // comes first in every turn.
            st->reset();
            if (!st->bind_all("Khách " + std::to_string(batch) + "-" + std::to_string(i), note) ||
                !st->run())
                ::_exit(5);
            // With 20000 rows the byte goes out after row index 10000 of the first batch, so 10001
            // rows are written and none of them committed.
            if (batch == 0 && i == rows / 2) {
                char b = 'h';
                if (::write(signal_fd, &b, 1) != 1) ::_exit(6);
            }
        }
        if (!c->exec("COMMIT")) ::_exit(7);
    }
}

TEST(DatabaseCrash, KilledWriterLeavesAllOrNoneOfItsTransaction) {
    test::TempDataDir dir;
    const fs::path path = dir.data_dir() / "crash.db";
    // Creates the schema the child relies on. The returned handle is a temporary and is gone at
    // the end of the statement, so the parent holds no connection when it forks.
    ASSERT_TRUE(open_database_at_path(path, StorageMode::Online).has_value());
    constexpr int kRows = 20000;

    // Round 0 kills in the middle of the first transaction; later rounds let
    // the writer run on for a while, so the kill lands at other points:
    // between statements, mid-commit, mid-checkpoint.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this branch, because the writer loops until killed or exits; it
        // cannot go on to run the parent's assertions.
        if (pid == 0) {
            ::close(fds[0]);
            write_batches_until_killed(path, fds[1], kRows);
        }
        ::close(fds[1]);
        char b = 0;
        // Blocks until the first batch is half written. The parent has closed its own writing end,
        // so a child that dies early ends the pipe and read returns 0 instead of waiting for ever.
        ASSERT_EQ(::read(fds[0], &b, 1), 1) << "the writer failed before writing";
        ::close(fds[0]);
        // Rounds 1 to 3 wait 40, 80 and 120 ms, spreading the kill over different stages of the
        // writing.
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(round * 40));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        // Once the child has been collected its file locks are gone too, so opening the file again
        // cannot collide with it.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // An exit by the writer itself would mean that nothing was interrupted, and the checks
        // below would pass without proving anything.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "writer ended on its own with " << status;

        // The first use of the file after the kill is where SQLite recovers from the log, keeping
        // committed transactions and ignoring the unfinished one.
        auto reopened = open_database_at_path(path, StorageMode::Online);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
        Connection& c = conn(*reopened);
        auto rows = c.query_i64("SELECT COUNT(*) FROM customers").value().value();
        // Rows add up over the rounds, so the total may be any multiple of 20000, such as 60000
        // after three commits; a remainder would be a piece of a torn batch.
        EXPECT_EQ(rows % kRows, 0) << rows << " rows: part of a transaction survived";
        if (round == 0) {
            EXPECT_EQ(rows, 0);
        }
        EXPECT_EQ(c.query_text("PRAGMA integrity_check").value(),
                  std::optional<std::string>("ok"));
        // The search index has its own check, run by this special insert. It fails if the index
        // was left damaged, which the row count cannot show.
        EXPECT_TRUE(c.exec("INSERT INTO customers_fts(customers_fts) VALUES('integrity-check')")
                        .has_value());
        // Each committed batch is whole: its first and last rows are there.
        auto batches = c.query_i64("SELECT COUNT(*) FROM customers WHERE name LIKE 'Khách %-0'")
                           .value()
                           .value();
        // Only the first row of a batch has a name ending in -0, as row 10 ends in -10. Batch
        // numbers start again in each round, but the count is of rows, not distinct names, so
        // three such rows must mean 60000 in all.
        EXPECT_EQ(batches * kRows, rows);
    }
}

}  // namespace
}  // namespace zarem::db
