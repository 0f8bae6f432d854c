/*
 * Runs the backup, restore and merge tools on database files in a temporary folder and checks both
 * what they produce and what stays untouched when they refuse. The fixture supplies a live
 * database and a fixed clock; source files are built with the same schema, closed, and handed to a
 * tool by path. The tools also take the attached path as the caller last saw it, so a test passes
 * either the real path or another one to provoke the refusal for a changed file. Outcomes are
 * mostly read back as row counts by customer name, through the live handle or a freshly opened
 * copy.
 */
#include "db/database_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "db/database_tool_guard.h"
#include "support/test_support.h"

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
    // A failed ASSERT here returns from this helper only; the calling test keeps running, with the
    // failure recorded.
    void exec(const SharedDatabase& d, const std::string& sql) {
        auto db = lock_database(d);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
    // Gives -1 when the query fails or yields no value, so an expected count of 0 cannot be met by
    // a query that never worked, such as one on a dropped table.
    std::int64_t count(const SharedDatabase& d, const std::string& sql) {
        auto db = lock_database(d);
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }
    // A closed data file of the current shape with the given statements run.
    fs::path data_file(const std::string& name, const std::string& sql) {
        auto d = test::open_test_database(dir, name, StorageMode::Offline);
        exec(d, sql);
        // The path is copied out while d is still alive; after the return the caller holds a plain
        // path and no connection to the file.
        const fs::path path = *current_database_path(d.path);
        return path;  // the last handle closes here, folding the log into the file
    }
    // Read afresh on each call. Tests pass it as the path the user confirmed, which the tools
    // compare with the file really attached.
    std::optional<fs::path> attached() const { return current_database_path(live.path); }

    // Members are built from top to bottom and destroyed in reverse, so the live handle goes
    // before the folder that holds its file. Keep this order.
    test::TempDataDir dir;
    // The safety copy's file name is derived from this time: 10:20:30 on 2025-03-07 becomes
    // pre_restore_20250307_102030.db.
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
    // The path through sub/.. names the open file in another spelling, which a plain text
    // comparison would let through. cloud_online.db is refused although the live database was
    // opened as rovuda.db, while ROVUDA.db, differing only in case, counts as another file.
    for (const Case& c : std::vector<Case>{{open, true},
                                           {fs::path(open.string() + "-wal"), true},
                                           {fs::path(open.string() + "-shm"), true},
                                           {fs::path(open.string() + "-journal"), true},
                                           {open.parent_path() / "sub" / ".." / open.filename(), true},
                                           {dir.data_dir() / "cloud_online.db", true},
                                           {dir.data_dir() / "ROVUDA.db", false},
                                           {dir.root() / "sub" / "backup.db", false}}) {
        // The last argument is the action phrase that goes into the message after "Không thể". The
        // chosen path is echoed as given, so the sub/.. case must show its dots and not the
        // resolved path.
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
    // The out folder is not created here, so the backup has to make the missing parent folder
    // itself.
    const fs::path target = dir.root() / "out" / "rovuda_backup_20250307.db";
    // A manager may back up, although the restore test below shows the same role being refused
    // there.
    auto r = backup_database_to_file(live, actor(UserRole::Manager), attached(), target);
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    EXPECT_EQ(*r, target);
    auto copy = open_database_at_path(target, StorageMode::Offline);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(count(*copy, "SELECT COUNT(*) FROM customers WHERE name LIKE 'Khách %'"), 2);
    // No work file with .tmp- in its name may stay beside the finished backup.
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();

    struct Refusal {
        const char* name;
        UserRole role;
        std::optional<fs::path> at_confirm;
        fs::path target;
        std::string message;
    };
    const fs::path open = *attached();
    // Each row breaks one condition and keeps the others valid, so the message shows which check
    // refused: the role, the target, or an attached path that no longer matches the confirmed one.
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
    // The refusal for a changed attached file must come before anything is created at the target.
    EXPECT_FALSE(fs::exists(dir.root() / "y.db"));
}

TEST_F(DatabaseToolsTest, BackupWhileAnotherConnectionWrites) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách đầu')");
    std::atomic<bool> stop{false};
    // The writer has its own connection, so the lock on the shared handle does not hold it back
    // and its inserts really compete with the backup. Results of single inserts are ignored, since
    // one may fail while the file is busy.
    std::thread writer([&] {
        auto other = Connection::open(attached()->string());
        ASSERT_TRUE(other.has_value());
        while (!stop) (void)other->exec("INSERT INTO customers (name) VALUES ('song song')");
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = backup_database_to_file(live, actor(UserRole::Admin), attached(), dir.root() / "during.db");
    // The writer is stopped and joined before any ASSERT on the result. An early return with the
    // thread still joinable would call std::terminate and end the whole test program.
    stop = true;
    writer.join();
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    // The five extra seconds leave room for the join and a slow machine on top of the backup's own
    // waiting limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBackupWaitLimit + std::chrono::seconds(5));
    auto copy = open_database_at_path(dir.root() / "during.db", StorageMode::Offline);
    ASSERT_TRUE(copy.has_value());
    // Only the row committed before the backup began is certain to be in the copy; how many
    // concurrent rows get in depends on timing.
    EXPECT_GE(count(*copy, "SELECT COUNT(*) FROM customers WHERE name = 'Khách đầu'"), 1);
}

TEST_F(DatabaseToolsTest, RestoreRefusesBadFilesAndLeavesTheLiveRows) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách sống')");
    const fs::path corrupt = dir.root() / "corrupt.db";
    {
        const fs::path good = data_file("good_for_corrupt.db", "INSERT INTO customers (name) VALUES ('x')");
        fs::copy_file(good, corrupt);
        // Opening for both reading and writing keeps the existing content; output mode alone would
        // truncate the file.
        std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        // Junk covers bytes 12288 to 20479 (4096 * 3, then 8192 bytes). The start of the file
        // stays intact, so a look at the SQLite header alone would not reveal the damage.
        f.seekp(4096 * 3);
        const std::string junk(8192, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const fs::path no_customers = data_file("no_customers.db", "DROP TABLE customers");
    // If this trigger came along with a restore, the next quote inserted would delete every
    // customer. The file must be refused with the trigger's name in the message.
    const fs::path trigger = data_file(
        "trigger.db", "CREATE TRIGGER steal AFTER INSERT ON quotes BEGIN DELETE FROM customers; END");
    const fs::path text = dir.root() / "text.db";
    { std::ofstream(text) << "hello"; }
    struct Case {
        const char* name;
        fs::path file;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"missing", dir.root() / "missing.db", "File sao lưu không tồn tại"},
             {"not SQLite", text, "File sao lưu không hợp lệ (không phải tệp SQLite)"},
             {"without customers", no_customers, "File sao lưu không hợp lệ (thiếu bảng `customers`)"},
             {"foreign trigger", trigger, "File sao lưu không hợp lệ (chứa đối tượng lạ `steal`)"},
             {"the open file", *attached(), "Không thể khôi phục trực tiếp với tệp cơ sở dữ liệu đang mở (" +
                                                attached()->string() + "). Vui lòng chọn tệp khác."}}) {
        // A missing file has no write time, so a default value stands in and the comparison after
        // the call is skipped for it.
        const auto before = fs::exists(c.file) ? fs::last_write_time(c.file) : fs::file_time_type{};
        auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), c.file);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().error.message, c.message) << c.name;
        // A refusal must report that the live content was not changed, and the row count that
        // follows confirms it.
        EXPECT_FALSE(r.error().content_changed) << c.name;
        EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách sống'"), 1) << c.name;
        if (fs::exists(c.file)) {
            EXPECT_EQ(fs::last_write_time(c.file), before) << c.name;
        }
    }
    // Kept out of the table because only the failure itself is checked here, not its wording.
    auto corrupt_r = restore_database_from_file(live, actor(UserRole::Admin), attached(), corrupt);
    EXPECT_FALSE(corrupt_r.has_value());
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách sống'"), 1);
    // This file would be refused for its content anyway, so getting the role message shows that
    // the role is checked first.
    auto manager = restore_database_from_file(live, actor(UserRole::Manager), attached(), no_customers);
    ASSERT_FALSE(manager.has_value());
    EXPECT_EQ(manager.error().error.message, kRestoreNotAllowedMessage);
}

TEST_F(DatabaseToolsTest, RestoreReplacesTheRowsAndKeepsASafetyCopy) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách cũ'); "
               "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'c1')");
    const fs::path backup = data_file("backup.db", "INSERT INTO customers (name) VALUES ('Khách từ bản sao'); "
                                                   "INSERT INTO app_meta (key, value) VALUES "
                                                   "('cloud_last_pull_cursor', 'x'), ('cloud_pull_cursor_scope', 'y')");
    const auto bytes_of = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Content and write time are recorded before the restore to prove that the source is only
    // read, never converted or upgraded in place.
    const std::string before = bytes_of(backup);
    const auto mtime = fs::last_write_time(backup);
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_TRUE(r.has_value()) << r.error().error.full_text();
    EXPECT_EQ(bytes_of(backup), before);
    EXPECT_EQ(fs::last_write_time(backup), mtime);
    // Reading the backup must not leave a log file beside it either.
    EXPECT_FALSE(fs::exists(backup.string() + "-wal"));
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách từ bản sao'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 0);
    // The pattern covers both cursor keys. Neither the live value c1 nor the backup's x and y may
    // survive, so the restored data does not carry on from an old pull position.
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM app_meta WHERE key LIKE 'cloud_%cursor%'"), 0);
    EXPECT_EQ(r->safety_copy, dir.data_dir() / "backups" / "pre_restore_20250307_102030.db");
    // Masking with perms::all keeps the group, other and special bits in the comparison, so a
    // single one of them set fails the check.
    EXPECT_EQ(fs::status(r->safety_copy.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    auto safety = open_database_at_path(r->safety_copy, StorageMode::Offline);
    ASSERT_TRUE(safety.has_value());
    EXPECT_EQ(count(*safety, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
}

TEST_F(DatabaseToolsTest, AFailingSchemaStepPutsTheOldDataBack) {
    exec(live, "INSERT INTO customers (name) VALUES ('Khách cũ')");
    // A table holding the name of one of the program's indexes: the upgrade
    // after the copy cannot create that index.
    const fs::path backup = data_file("blocked.db", "DROP INDEX idx_quotes_customer; "
                                                    "CREATE TABLE idx_quotes_customer (x); "
                                                    "INSERT INTO customers (name) VALUES ('Khách mới')");
    auto r = restore_database_from_file(live, actor(UserRole::Admin), attached(), backup);
    ASSERT_FALSE(r.has_value());
    const fs::path safety = dir.data_dir() / "backups" / "pre_restore_20250307_102030.db";
    // Searches for a part of the message, since other text may surround it; the part must name the
    // safety copy's full path.
    EXPECT_NE(r.error().error.message.find("đã trả lại dữ liệu như trước khi khôi phục (bản an toàn: " + safety.string() +
                                           ")"),
              std::string::npos)
        << r.error().error.message;
    // False even though the failure came after the copy, because the old rows were put back; the
    // two counts below check that.
    EXPECT_FALSE(r.error().content_changed);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách mới'"), 0);
}

TEST_F(DatabaseToolsTest, AToolRunningRefusesASwitchOfTheAttachedFile) {
    // Held until the test ends, so both calls below meet a running tool. Each has its own message:
    // one for switching the file, one for starting a second tool.
    DatabaseToolGuard guard;
    ASSERT_TRUE(guard.held());
    auto r = switch_database_for_mode(live, StorageMode::Online);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, kDatabaseToolRunningMessage);
    auto second = backup_database_to_file(live, actor(UserRole::Admin), attached(), dir.root() / "z.db");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, kDatabaseToolBusyMessage);
}

TEST_F(DatabaseToolsTest, MergeStopsAtTheFirstFailureAndKeepsWhatWentBefore) {
    const fs::path first = data_file("first.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách một', '501')");
    const fs::path second = dir.root() / "second.db";
    { std::ofstream(second) << "not a database"; }
    const fs::path third = data_file("third.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách ba', '503')");
    // The order matters: third.db is valid but stands behind the unreadable file, so its missing
    // row shows that the run stopped and did not skip ahead.
    MergeRun run = merge_database_files(live, actor(UserRole::Admin), attached(), {first, second, third});
    ASSERT_TRUE(run.error.has_value());
    EXPECT_EQ(run.merged, std::vector<fs::path>{first});
    EXPECT_EQ(run.summary.customers_added, 1u);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách một'"), 1);
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách ba'"), 0);

    // Only the confirmed path is wrong here, so the refusal cannot come from the file to be
    // merged.
    MergeRun moved = merge_database_files(live, actor(UserRole::Admin), dir.data_dir() / "cloud_online.db", {third});
    ASSERT_TRUE(moved.error.has_value());
    EXPECT_EQ(moved.error->message, kAttachedFileChangedMessage);
    EXPECT_TRUE(moved.merged.empty());
    // The import itself checks again under its lock.
    auto direct = import_data_from_database_file(live, actor(UserRole::Admin), third,
                                                 std::optional<fs::path>(dir.data_dir() / "cloud_online.db"));
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().message, kMergeTargetChangedMessage);
    // Covers all three attempts above: the stopped run and both refusals must have left this row
    // out.
    EXPECT_EQ(count(live, "SELECT COUNT(*) FROM customers WHERE name = 'Khách ba'"), 0);
}

}  // namespace
}  // namespace zarem::db
