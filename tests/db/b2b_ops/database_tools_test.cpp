/*
 * Exercises backup, restore and merge of database files against a live database in a temporary
 * folder. Each test builds its source files with data_file, sometimes damages them through a bare
 * SQLite connection, then runs the tool and looks at rows, error texts and raw bytes. A refused
 * restore must leave the live content as it was, and a successful one must leave the source file
 * unchanged. The tools also take the path that was attached when the user confirmed, and refuse if
 * another file is attached by then.
 */
#include "db/b2b_ops/database_tools.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "db/database_tool_guard.h"
#include "support/test_support.h"
#include <fmt/format.h>

namespace zarem::db {
namespace {

namespace fs = std::filesystem;

Actor actor(UserRole role) {
    Actor a;
    a.role = role;
    return a;
}

class DatabaseToolsTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, so the test itself goes on after a failed
    // statement.
    void exec(const SharedDatabase& d, const std::string& sql) {
        auto db = lock_database(d);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
    // A failed query or a missing value gives -1, so an expected count of 0 cannot be met by an
    // error.
    std::int64_t count(const SharedDatabase& d, const std::string& sql) {
        auto db = lock_database(d);
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }
    // A closed data file of the current shape with the given statements run.
    fs::path data_file(const std::string& name, const std::string& sql) {
        auto d = test::open_test_database(dir, name, StorageMode::Offline);
        exec(d, sql);
        const fs::path path = *current_database_path(d.path);
        return path;  // the last handle closes here, folding the log into the file
    }
    std::optional<fs::path> attached() const { return current_database_path(live.path); }
    // Statements run on a closed file through a bare connection, outside
    // every rule of ours (the way another tool would change it).
    static void raw_exec(const fs::path& file, const std::string& sql) {
        // The error text is copied before it is freed, and the connection is closed before the
        // ASSERT, whose early return would otherwise leave the file open.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        const std::string why = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << why;
    }
    // A file that does not exist reads as an empty string, so before and after can be compared for
    // missing files too.
    static std::string bytes_of(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The live file as it lies on disk, its log included.
    std::string live_bytes() const { return bytes_of(*attached()) + "|" + bytes_of(attached()->string() + "-wal"); }
    // A data file whose index `idx_customers_cloud_id` misses the row of
    // cloud id 77: the row is written while the index is hidden from the schema.
    fs::path file_with_index_missing_a_row(const std::string& name) {
        const fs::path file = data_file(name, "INSERT INTO customers (name, cloud_id) VALUES ('Khách có', 1)");
        std::string sql;
        {
            // The inner scope closes this connection before the bare ones below change the schema.
            auto c = Connection::open(file.string());
            auto st = c->prepare("SELECT rootpage, sql FROM sqlite_master WHERE name = 'idx_customers_cloud_id'");
            EXPECT_TRUE(st && *st->step());
            // The root page number is kept so that the index, once put back, points at its old
            // tree. The index's SQL is placed between single quotes, so this works only while that
            // SQL contains none itself.
            sql = fmt::format("INSERT INTO sqlite_master VALUES ('index', 'idx_customers_cloud_id', 'customers', {}, '{}')",
                              st->get_i64(0).value_or(0), st->text_or(1));
        }
        raw_exec(file, "PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name = 'idx_customers_cloud_id';");
        raw_exec(file, "INSERT INTO customers (name, cloud_id) VALUES ('Khách thiếu chỉ mục', 77); "
                       "PRAGMA writable_schema = ON; " + sql + ";");
        return file;
    }

    // The folder is declared before the handle so that it outlives it: members are destroyed in
    // reverse order.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:20:30"};
    SharedDatabase live = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
};

TEST_F(DatabaseToolsTest, OpenFilesAndTheirCompanionsAreRefused) {
    const fs::path open = *attached();
    const auto files = database_files_to_protect(open);
    struct Case {
        fs::path chosen;
        bool refused;
    };
    fs::create_directories(dir.root() / "sub");
    // The path with ".." must be recognised as the open file, so spelling alone does not get round
    // the check. cloud_online.db is refused although this test never opens it. ROVUDA.db is
    // allowed because names that differ in case are different files here.
    for (const Case& c : std::vector<Case>{{open, true},
                                           {fs::path(open.string() + "-wal"), true},
                                           {fs::path(open.string() + "-shm"), true},
                                           {fs::path(open.string() + "-journal"), true},
                                           {open.parent_path() / "sub" / ".." / open.filename(), true},
                                           {dir.data_dir() / "cloud_online.db", true},
                                           {dir.data_dir() / "ROVUDA.db", false},
                                           {dir.root() / "sub" / "backup.db", false}}) {
        // The last argument is the wording of the action, which goes into the message after "Không
        // thể".
        auto r = ensure_not_open_database_file(files, c.chosen, "sao lưu ghi đè");
        EXPECT_EQ(!r.has_value(), c.refused) << c.chosen;
        if (!r) {
            EXPECT_EQ(r.error().message, "Không thể sao lưu ghi đè trực tiếp với tệp cơ sở dữ liệu đang mở (" +
                                             c.chosen.string() + "). Vui lòng chọn tệp khác.");
        }
    }
}

TEST_F(DatabaseToolsTest, BackupHoldsEveryCommittedRow) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách A'), ('Khách B')");
    // Written after the last checkpoint: only in the log so far.
    ASSERT_TRUE(fs::exists(attached()->string() + "-wal"));
    // The test does not create the "out" folder, so the backup has to.
    const fs::path target = dir.root() / "out" / "rovuda_backup_20250307.db";
    auto r = backup_database_to_file(live, actor(UserRole::Manager), attached(), target);
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    EXPECT_EQ(*r, target);
    auto copy = open_database_at_path(target, StorageMode::Offline);
    ASSERT_TRUE(copy.has_value());
    // Both rows were still in the log when the backup ran; a plain copy of the main file could
    // miss them.
    EXPECT_EQ(count(*copy, "SELECT COUNT(*) FROM customers WHERE name LIKE 'Khách %'"), 2);
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();

    struct Refusal {
        const char* name;
        UserRole role;
        // The database path that was attached when the user confirmed; the tool compares it with
        // the one attached now.
        std::optional<fs::path> at_confirm;
        fs::path target;
        std::string message;
    };
    const fs::path open = *attached();
    // In the last case cloud_online.db stands for the confirmed path while rovuda.db is the one
    // attached, so the two do not match.
    for (const Refusal& c : std::vector<Refusal>{
             {"sales", UserRole::Sales, open, dir.root() / "x.db", kBackupNotAllowedMessage},
             {"open file", UserRole::Admin, open, open,
              "Không thể sao lưu ghi đè trực tiếp với tệp cơ sở dữ liệu đang mở (" + open.string() +
                  "). Vui lòng chọn tệp khác."},
             {"attached changed", UserRole::Admin, dir.data_dir() / "cloud_online.db", dir.root() / "y.db",
              kAttachedFileChangedMessage}}) {
        auto refused = backup_database_to_file(live, actor(c.role), c.at_confirm, c.target);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
    // A refused backup must not leave even an empty target behind.
    EXPECT_FALSE(fs::exists(dir.root() / "y.db"));
}

TEST_F(DatabaseToolsTest, BackupWhileAnotherConnectionWrites) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách đầu')");
    std::atomic<bool> stop{false};
    // The thread uses its own connection, as another program would. Results of its inserts are
    // ignored, so a busy database does not end the loop.
    std::thread writer([&] {
        auto other = Connection::open(attached()->string());
        ASSERT_TRUE(other.has_value());
        while (!stop) (void)other->exec("INSERT INTO customers (name) VALUES ('song song')");
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = backup_database_to_file(live, actor(UserRole::Admin), attached(), dir.root() / "during.db");
    // The writer is stopped and joined before the next ASSERT, because returning from the test
    // with a running std::thread would end the whole process.
    stop = true;
    writer.join();
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    // The time measured includes joining the writer; the five seconds on top of the limit leave
    // room for that.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBackupWaitLimit + std::chrono::seconds(5));
    auto copy = open_database_at_path(dir.root() / "during.db", StorageMode::Offline);
    ASSERT_TRUE(copy.has_value());
    // Only the row committed before the backup began is certain to be in the copy. How many 'song
    // song' rows it holds depends on timing, so they are not counted.
    EXPECT_GE(count(*copy, "SELECT COUNT(*) FROM customers WHERE name = 'Khách đầu'"), 1);
}

TEST_F(DatabaseToolsTest, RestoreRefusesBadFilesAndLeavesTheLiveRows) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách sống')");
    const fs::path corrupt = dir.root() / "corrupt.db";
    {
        const fs::path good = data_file("good_for_corrupt.db", "INSERT INTO customers (name) VALUES ('x')");
        fs::copy_file(good, corrupt);
        std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        // With 4096-byte pages this is offset 12288, the start of page 4, and the 8192 bytes of
        // junk cover pages 4 and 5. The SQLite header on page 1 stays intact, so the file still
        // looks like a database at first sight.
        f.seekp(4096 * 3);
        const std::string junk(8192, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // The file is sound SQLite in every other way, so the missing table alone must cause the
    // refusal.
    const fs::path no_customers = data_file("no_customers.db", "DROP TABLE customers");
    const fs::path trigger = data_file(
        "trigger.db", "CREATE TRIGGER steal AFTER INSERT ON quotes BEGIN DELETE FROM customers; END");
    const fs::path text = dir.root() / "text.db";
    { std::ofstream(text) << "hello"; }
    const fs::path index_missing_row = file_with_index_missing_a_row("index_missing_row.db");
    // A generated column holds an expression that SQLite evaluates on reading, so the file brings
    // in logic as well as data.
    const fs::path generated = data_file(
        "generated.db", "ALTER TABLE customers ADD COLUMN shout TEXT GENERATED ALWAYS AS (upper(name)) VIRTUAL");
    const fs::path unknown_table = data_file("unknown_table.db", "CREATE TABLE spy (x)");
    // Foreign keys are turned off for the insert, since customer 999 does not exist and the row
    // would otherwise be refused. The expected message then names row 5 of quotes and the
    // customers table.
    const fs::path broken_key = data_file(
        "broken_key.db", "PRAGMA foreign_keys = OFF; "
                         "INSERT INTO quotes (id, quote_code, customer_id, issue_date) VALUES (5, 'BG-5', 999, '2025-01-01')");
    struct Case {
        const char* name;
        fs::path file;
        std::string message;
    };
    // Each source must be refused for its own reason, so the full message is compared and not just
    // the failure.
    for (const Case& c : std::vector<Case>{
             {"missing", dir.root() / "missing.db", "File sao lưu không tồn tại"},
             {"not SQLite", text, "File sao lưu không hợp lệ (không phải tệp SQLite)"},
             {"without customers", no_customers, "File sao lưu không hợp lệ (thiếu bảng `customers`)"},
             {"foreign trigger", trigger, "File sao lưu không hợp lệ (chứa đối tượng lạ `steal`)"},
             {"index missing a row", index_missing_row, "File sao lưu bị hỏng (kiểm tra toàn vẹn không đạt)"},
             {"generated column", generated,
              "File sao lưu không hợp lệ (bảng `customers` có cột tính bằng biểu thức (generated column))"},
             {"unknown table", unknown_table, "File sao lưu không hợp lệ (chứa bảng lạ `spy`)"},
             {"broken foreign key", broken_key,
              "File sao lưu bị hỏng (dòng 5 của bảng `quotes` trỏ tới `customers` không tồn tại)"},
             {"the open file", *attached(), "Không thể khôi phục trực tiếp với tệp cơ sở dữ liệu đang mở (" +
                                                attached()->string() + "). Vui lòng chọn tệp khác."}}) {
        // A missing file has no write time, so a default value stands in and the later comparison
        // is skipped.
        const auto before = fs::exists(c.file) ? fs::last_write_time(c.file) : fs::file_time_type{};
        const std::string file_before = bytes_of(c.file);
        // Taken anew for each case, so a change is blamed on the case that made it.
        const std::string live_before = live_bytes();
        auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), c.file);
        // A restore that wrongly succeeds has no error to read, so the case is recorded as failed
        // and the loop moves on to the others.
        if (r.has_value()) {
            ADD_FAILURE() << c.name << ": restored";
            continue;
        }
        EXPECT_EQ(r.error().error.message, c.message) << c.name;
        // This flag tells the caller whether the live data differs from before the attempt; a
        // refusal must leave it false.
        EXPECT_FALSE(r.error().content_changed) << c.name;
        EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách sống'"), 1) << c.name;
        if (fs::exists(c.file)) {
            EXPECT_EQ(fs::last_write_time(c.file), before) << c.name;
        }
        // Comparing inside EXPECT_TRUE keeps whole binary files out of the output when the check
        // fails.
        EXPECT_TRUE(bytes_of(c.file) == file_before) << c.name;
        EXPECT_TRUE(live_bytes() == live_before) << c.name;
    }
    // No message is fixed for this file; only the refusal and the surviving live row are required.
    auto corrupt_r = restore_database_from_file(live, actor(UserRole::Admin), attached(), corrupt);
    EXPECT_FALSE(corrupt_r.has_value());
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách sống'"), 1);
    // A manager may back up but not restore. The file given is itself invalid, so getting the role
    // message shows that the role is checked before the file's content.
    auto manager = restore_database_from_file(live, actor(UserRole::Manager), attached(), no_customers);
    ASSERT_FALSE(manager.has_value());
    EXPECT_EQ(manager.error().error.message, kRestoreNotAllowedMessage);
}

TEST_F(DatabaseToolsTest, RestoreReplacesTheRowsAndKeepsASafetyCopy) {
    // The live file gets a sync cursor of its own, so the later check covers keys from both sides.
    exec(live, "INSERT INTO customers (name) VALUES ('Khách cũ'); "
               "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'c1')");
    const fs::path backup = data_file("backup.db", "INSERT INTO customers (name) VALUES ('Khách từ bản sao'); "
                                                   "INSERT INTO app_meta (key, value) VALUES "
                                                   "('cloud_last_pull_cursor', 'x'), ('cloud_pull_cursor_scope', 'y'), "
                                                   "('cloud_catalog_sku_id_map', '{\"SKU-1\":7}')");
    const auto bytes_of = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Content and write time are both recorded, since a file rewritten with the same bytes would
    // pass the first check alone.
    const std::string before = bytes_of(backup);
    const auto mtime = fs::last_write_time(backup);
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_TRUE(r.has_value()) << r.error().error.full_text();
    EXPECT_EQ(bytes_of(backup), before);
    EXPECT_EQ(fs::last_write_time(backup), mtime);
    // A log left beside the backup would mean that the restore had opened the user's own file in a
    // way that alters its folder.
    EXPECT_FALSE(fs::exists(backup.string() + "-wal"));
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách từ bản sao'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 0);
    // The pattern matches cloud_last_pull_cursor and cloud_pull_cursor_scope; the id map has no
    // "cursor" in its key and is named separately. None may survive, because they describe the
    // sync state of data that has just been replaced.
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM app_meta WHERE key LIKE 'cloud_%cursor%' "
                          "OR key = 'cloud_catalog_sku_id_map'"), 0);
    // The name comes from the test clock: 2025-03-07 10:20:30 becomes 20250307_102030.
    EXPECT_EQ(r->safety_copy, dir.data_dir() / "backups" / "pre_restore_20250307_102030.db");
    // The mask leaves only the permission bits. The folder holds full copies of the data, so only
    // its owner may have access.
    EXPECT_EQ(fs::status(r->safety_copy.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    auto safety = open_database_at_path(r->safety_copy, StorageMode::Offline);
    ASSERT_TRUE(safety.has_value());
    // The safety copy must hold the rows from before the restore, not the new ones.
    EXPECT_EQ(count(*safety, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
}

TEST_F(DatabaseToolsTest, AFailingSchemaStepLeavesTheLiveFileAsItWas) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách cũ')");
    // A column the upgrade adds, there under another case: adding it fails
    // ("duplicate column name"), on the backup's own copy, before the live
    // file is touched.
    const fs::path backup = data_file("blocked.db", "ALTER TABLE inventory_movements RENAME COLUMN cloud_id TO CLOUD_ID; "
                                                    "INSERT INTO customers (name) VALUES ('Khách mới')");
    const std::string live_before = live_bytes();
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_FALSE(r.has_value());
    // The user gets a general sentence, while SQLite's own text travels separately in the cause.
    EXPECT_EQ(r.error().error.message, "Không thể chuyển file sao lưu sang cấu trúc dữ liệu hiện tại");
    EXPECT_NE(r.error().error.cause.find("duplicate column name"), std::string::npos) << r.error().error.cause;
    EXPECT_FALSE(r.error().content_changed);
    EXPECT_TRUE(live_bytes() == live_before);
    // Old row present and new row absent together show that no part of the backup was merged in.
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách mới'"), 0);
    // Nothing of the attempt is left in the backups folder but the safety copy's name.
    for (const auto& entry : fs::directory_iterator(dir.data_dir() / "backups"))
        EXPECT_EQ(entry.path().string().find(".restore"), std::string::npos) << entry.path();
}

// A failure after the copy (here the stock repair, stopped by a CHECK
// constraint the backup's own table carries) puts the live data back.
TEST_F(DatabaseToolsTest, AFailureAfterTheCopyPutsTheOldDataBack) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách cũ')");
    const fs::path backup = data_file("repair_blocked.db",
                                      "INSERT INTO customers (name) VALUES ('Khách mới'); "
                                      "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'MK-1', 'Máy khoan'); "
                                      "INSERT INTO sales_orders (id, so_code) VALUES (1, 'DH-1'); "
                                      "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) "
                                      "VALUES (1, 'MK-1', 'Máy khoan', 2)");
    // Editing the stored SQL adds the CHECK without testing the rows already there. The order line
    // has no catalog_item_id, so it satisfies the rule until something fills that column in. The
    // replacement depends on the exact text "item_name TEXT NOT NULL," in the schema: if that
    // changes, nothing is replaced and the restore would no longer fail as intended.
    raw_exec(backup, "PRAGMA writable_schema = ON; "
                     "UPDATE sqlite_master SET sql = replace(sql, 'item_name TEXT NOT NULL,', "
                     "'item_name TEXT NOT NULL CHECK (catalog_item_id IS NULL),') WHERE name = 'sales_order_items';");
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_FALSE(r.has_value());
    // The path is worked out from the test clock, because a failed restore gives it only inside
    // the message.
    const fs::path safety = dir.data_dir() / "backups" / "pre_restore_20250307_102030.db";
    EXPECT_NE(r.error().error.message.find("đã trả lại dữ liệu như trước khi khôi phục (bản an toàn: " + safety.string() +
                                           ")"),
              std::string::npos)
        << r.error().error.message;
    EXPECT_NE(r.error().error.full_text().find("CHECK constraint failed"), std::string::npos) << r.error().error.full_text();
    // The live file was overwritten for a while, but the flag reports the final state, and the old
    // rows are back.
    EXPECT_FALSE(r.error().content_changed);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách mới'"), 0);
}

// The program's own trigger names with another body: the body never reaches
// the live file, the program's own triggers are there instead.
TEST_F(DatabaseToolsTest, ABackupsTriggersAndViewsNeverReachTheLiveFile) {
    // The trigger keeps a name the program itself uses, so it is not refused as an unknown object
    // the way `steal` is. The restore is expected to succeed without taking over this body.
    const fs::path backup = data_file("hostile_trigger.db",
                                      "INSERT INTO customers (name) VALUES ('Khách từ bản sao'); "
                                      "DROP TRIGGER catalog_items_ad; "
                                      "CREATE TRIGGER catalog_items_ad AFTER DELETE ON catalog_items "
                                      "BEGIN DELETE FROM customers; END");
    // The program's own definition is read before the restore to have something to compare with. A
    // missing trigger gives an empty string.
    const std::string ours = [&] {
        auto db = lock_database(live);
        auto st = (*db)->prepare("SELECT sql FROM sqlite_master WHERE name = 'catalog_items_ad'");
        return st && *st->step() ? st->text_or(0) : std::string();
    }();
    // Makes sure a real definition was read; two empty strings would otherwise compare as equal
    // further down.
    ASSERT_NE(ours.find("catalog_fts"), std::string::npos);
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_TRUE(r.has_value()) << r.error().error.full_text();
    {
        auto db = lock_database(live);
        auto st = (*db)->prepare("SELECT sql FROM sqlite_master WHERE name = 'catalog_items_ad'");
        ASSERT_TRUE(st && *st->step());
        EXPECT_EQ(st->text_or(0), ours);
    }
    // Deleting item 41 fires the AFTER DELETE trigger. With the backup's body in place this would
    // empty customers, and the count below would be 0 instead of 1.
    exec(live, "INSERT INTO catalog_items (id, sku, name) VALUES (41, 'SKU-41', 'Máy khoan'); DELETE FROM catalog_items WHERE id = 41");
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách từ bản sao'"), 1);
}

// The program's own file made with another page size or journal mode (an
// older SQLite's default, another tool's copy) restores like any other.
TEST_F(DatabaseToolsTest, ASoundBackupOfAnyPageSizeRestores) {
    struct Case {
        const char* name;
        int page_size;
        const char* journal_mode;
    };
    // Each pass restores over the result of the one before, so the row looked for carries the name
    // of its own case.
    for (const Case& c : std::vector<Case>{{"512, rollback journal", 512, "DELETE"},
                                           {"512, WAL", 512, "WAL"},
                                           {"65536, rollback journal", 65536, "DELETE"},
                                           {"4096, rollback journal", 4096, "DELETE"}}) {
        const std::string name = fmt::format("pages_{}_{}.db", c.page_size, c.journal_mode);
        const fs::path backup = data_file(name, fmt::format("INSERT INTO customers (name) VALUES ('Khách {}')", c.name));
        // The order matters: SQLite does not change the page size of a database in WAL mode, and a
        // new size takes effect only at the VACUUM. The journal mode wanted for the case is
        // therefore set last.
        raw_exec(backup, fmt::format("PRAGMA journal_mode = DELETE; PRAGMA page_size = {}; VACUUM; PRAGMA journal_mode = {};",
                                     c.page_size, c.journal_mode));
        auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().error.full_text();
        EXPECT_EQ(count(live, fmt::format("SELECT COUNT(*) FROM customers WHERE name = 'Khách {}'", c.name)), 1) << c.name;
        // The live file keeps its own page size and WAL mode whatever the backup used, so 4096 is
        // expected even after a source with 512 or 65536.
        EXPECT_EQ(count(live, "PRAGMA page_size"), 4096) << c.name;
        EXPECT_EQ(count(live, "SELECT COUNT(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 1) << c.name;
        // Taken after the last count(), which locks the database for itself, and released at the
        // end of the pass before the next restore.
        auto db = lock_database(live);
        auto check = (*db)->prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check && *check->step()) << c.name;
        EXPECT_EQ(check->text_or(0), "ok") << c.name;
    }
}

TEST_F(DatabaseToolsTest, AToolRunningRefusesASwitchOfTheAttachedFile) {
    // Holding the guard in the test stands for a tool at work, so no second thread is needed.
    DatabaseToolGuard guard;
    ASSERT_TRUE(guard.held());
    auto r = switch_database_for_mode(live, StorageMode::Online);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, kDatabaseToolRunningMessage);
    // A second tool and a mode switch are refused by the same guard but with different messages.
    auto second = backup_database_to_file(live, actor(UserRole::Admin), attached(), dir.root() / "z.db");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, kDatabaseToolBusyMessage);
}

TEST_F(DatabaseToolsTest, MergeStopsAtTheFirstFailureAndKeepsWhatWentBefore) {
    const fs::path first = data_file("first.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách một', '501')");
    const fs::path second = dir.root() / "second.db";
    { std::ofstream(second) << "not a database"; }
    const fs::path third = data_file("third.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách ba', '503')");
    // The files are taken in the order given, with the bad one in the middle to show both sides of
    // the failure.
    MergeRun run = merge_database_files(live, actor(UserRole::Admin), attached(), {first, second, third});
    ASSERT_TRUE(run.error.has_value());
    // Only files merged to the end are listed. The first stays merged, since a later failure does
    // not undo it, and the third is never reached.
    EXPECT_EQ(run.merged, std::vector<fs::path>{first});
    EXPECT_EQ(run.summary.customers_added, 1u);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách một'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách ba'"), 0);

    // The confirmed path does not match the attached file, so the run is refused before its first
    // file, although third.db is valid.
    MergeRun moved = merge_database_files(live, actor(UserRole::Admin), dir.data_dir() / "cloud_online.db", {third});
    ASSERT_TRUE(moved.error.has_value());
    EXPECT_EQ(moved.error->message, kAttachedFileChangedMessage);
    EXPECT_TRUE(moved.merged.empty());
    // The import itself checks again under its lock.
    auto direct = import_data_from_database_file(live, actor(UserRole::Admin), third,
                                                 std::optional<fs::path>(dir.data_dir() / "cloud_online.db"));
    // Called directly, the import has a message of its own for this, different from the one of the
    // merge run above.
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().message, kMergeTargetChangedMessage);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách ba'"), 0);
}

// The checks of a backup read every page: a file too large to check within
// the time given is refused in the user's words, nothing overwritten.
TEST_F(DatabaseToolsTest, ABackupNotCheckedInTimeIsRefused) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách sống')");
    // Enough rows for the check of each index to take more than a moment.
    const fs::path backup = data_file("slow.db", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                                 "INSERT INTO customers (name, tax_code) SELECT 'Khách ' || i, i FROM n");
    // Taken after the row was inserted, so it holds exactly the state the refusal must preserve.
    const std::string live_before = live_bytes();
    // A limit of zero milliseconds is used up from the start, so the test does not need a really
    // huge file.
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup, std::chrono::milliseconds(0));
    ASSERT_FALSE(r.has_value());
    // The message speaks of size and time, not of damage, because the file is sound and merely was
    // not checked to the end.
    EXPECT_EQ(r.error().error.message,
              "File sao lưu quá lớn hoặc quá phức tạp, không kiểm tra xong tính toàn vẹn trong thời gian cho phép");
    EXPECT_FALSE(r.error().content_changed);
    EXPECT_TRUE(live_bytes() == live_before);
}

}  // namespace
}  // namespace zarem::db
