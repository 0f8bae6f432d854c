/*
 * Runs the database optimizer against a temporary data folder and checks which picture rows and
 * cached files survive. The fixture opens one live database. The tests fill its tables and the
 * cache folder, call the optimizer, then compare the returned counts with what is left in both
 * places. Other cases cover refusals by role, by a tool already running and by a mode switch
 * during a run. The pins that protect pictures still in use are also tested on their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "db/database_tool_guard.h"
#include "db/b2b_ops/database_tools.h"
#include "support/test_support.h"
#include "utils/byte_size.h"
#include "utils/media_pins.h"

namespace zarem::db {
namespace {

namespace fs = std::filesystem;

Actor actor(UserRole role) {
    Actor a;
    a.role = role;
    return a;
}

// The parent folders come first because std::ofstream does not create them. The temporary stream
// closes at the end of the statement, so the one-byte file is complete on return.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

class DatabaseOptimizeTest : public ::testing::Test {
protected:
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void exec(const std::string& sql) {
        auto db = lock_database(live);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
    // Sorted by hash so a test can compare against a fixed list. A failed query gives an empty
    // list.
    std::vector<std::string> media_hashes() {
        auto db = lock_database(live);
        auto rows = (*db)->template query_list<std::string>("SELECT hash FROM media_assets ORDER BY hash",
                                      [](const Statement& st) -> Result<std::string> { return st.text_or(0); });
        return rows.value_or(std::vector<std::string>{});
    }
    // Looks at the top level only and keeps bare names, so a subfolder and a link each count as
    // one entry.
    std::set<std::string> cache_entries() {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(cache())) out.insert(e.path().filename().string());
        return out;
    }
    fs::path cache() const { return dir.data_dir() / "cache" / "media"; }

    // Members are destroyed in reverse order, so the database handle closes before the folder
    // under it goes away.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:20:30"};
    SharedDatabase live = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
};

TEST_F(DatabaseOptimizeTest, KeepsWhatIsReferencedOrPinnedAndRemovesTheRest) {
    // The references carry stray spaces on purpose: '  cat1  ' and ' quote1' must still protect
    // cat1 and quote1, while blank and empty values protect nothing.
    exec("INSERT INTO media_assets (hash, mime, data) VALUES ('cat1', 'image/png', x'00'), ('quote1', 'image/jpeg', x'00'),"
         " ('orphan', 'image/jpeg', x'00'), ('pinned1', 'image/webp', x'00'), ('orphan2', 'image/png', x'00');"
         "INSERT INTO catalog_items (name, image_hash) VALUES ('Máy bơm', '  cat1  '), ('Không ảnh', '   '), ('Rỗng', '');"
         "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-1', '2025-03-07');"
         "INSERT INTO quote_items (quote_id, item_name, image_hash) VALUES (1, 'Dòng', ' quote1');");
    // The names probe how a hash is read from a file name. Letter case is ignored in the hash and
    // the extension, but the img_ prefix counts only in lower case, so IMG_quote1.jpg matches no
    // picture and goes. To std::filesystem, ".png" is a name without an extension, so it stays.
    for (const char* name : {"CAT1.png", "cat1.PNG", "orphan.JPEG", "img_quote1.jpg", "IMG_quote1.jpg", "junk.tmp",
                             "notes.json", "pinned1.webp", "orphan3.svg", "noext", ".png", "img_.png"})
        touch(cache() / name);
    // orphan2 has no reference, yet this file must survive because subfolders are not searched.
    touch(cache() / "sub" / "orphan2.png");
    touch(dir.root() / "outside" / "target.png");
    fs::create_symlink(dir.root() / "outside" / "target.png", cache() / "link.png");

    // Spaces and capitals are dropped from a pin, so this one protects the stored pinned1.
    MediaPin pin("  PINNED1 ");
    auto r = optimize_database_and_clean_media(live, actor(UserRole::Manager));
    ASSERT_TRUE(r.has_value()) << r.error().full_text();

    EXPECT_EQ(media_hashes(), (std::vector<std::string>{"cat1", "pinned1", "quote1"}));
    // Five rows went in and three are kept, so orphan and orphan2 make the two.
    EXPECT_EQ(r->media_assets_deleted, 2u);
    EXPECT_EQ(cache_entries(), (std::set<std::string>{"CAT1.png", "cat1.PNG", "img_quote1.jpg", "junk.tmp", "notes.json",
                                                      "pinned1.webp", "noext", ".png", "sub", "link.png"}));
    // orphan.JPEG, IMG_quote1.jpg, orphan3.svg, img_.png
    EXPECT_EQ(r->cache_files_deleted, 4u);
    EXPECT_TRUE(fs::exists(cache() / "sub" / "orphan2.png"));
    EXPECT_TRUE(fs::exists(dir.root() / "outside" / "target.png"));

    const fs::path file = *current_database_path(live.path);
    std::error_code ec;
    // With an error code, file_size gives the largest value for a missing file, so this holds only
    // if the log exists and is empty.
    EXPECT_EQ(fs::file_size(file.string() + "-wal", ec), 0u);
    EXPECT_GT(r->size_before_bytes, 0u);
    EXPECT_EQ(r->size_after_bytes, database_files_size_bytes(file));
    EXPECT_EQ(database_optimize_summary_text(*r),
              fmt::format("Đã tối ưu DB: xóa 2 ảnh thừa, dọn 4 file cache, dung lượng {} → {}.",
                          format_byte_size(r->size_before_bytes), format_byte_size(r->size_after_bytes)));

    // Once the editor lets go, the next run removes its picture.
    pin.release();
    r = optimize_database_and_clean_media(live, actor(UserRole::Admin));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->media_assets_deleted, 1u);
    EXPECT_EQ(r->cache_files_deleted, 1u);
    EXPECT_FALSE(fs::exists(cache() / "pinned1.webp"));
}

TEST_F(DatabaseOptimizeTest, ACacheFolderThatIsALinkOrMissingDeletesNothing) {
    // Missing.
    auto r = optimize_database_and_clean_media(live, actor(UserRole::Admin));
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    EXPECT_EQ(r->cache_files_deleted, 0u);

    // A link to a folder elsewhere.
    touch(dir.root() / "elsewhere" / "orphan.png");
    fs::create_directories(cache().parent_path());
    // Iterating the cache path would follow this link and reach orphan.png in the other folder.
    fs::create_directory_symlink(dir.root() / "elsewhere", cache());
    r = optimize_database_and_clean_media(live, actor(UserRole::Admin));
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
    EXPECT_EQ(r->cache_files_deleted, 0u);
    EXPECT_TRUE(fs::exists(dir.root() / "elsewhere" / "orphan.png"));

    // A folder outside the data folder is refused even when asked directly.
    auto direct = clean_media_cache_folder(dir.data_dir(), dir.root() / "elsewhere", {});
    // The set of hashes to keep is empty, so only the folder check can have spared orphan.png.
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*direct, 0u);
    EXPECT_TRUE(fs::exists(dir.root() / "elsewhere" / "orphan.png"));
}

TEST_F(DatabaseOptimizeTest, RoleAndBusyRefusals) {
    for (UserRole role : {UserRole::Sales, UserRole::Accountant, UserRole::Purchasing}) {
        auto r = optimize_database_and_clean_media(live, actor(role));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, kOptimizeNotAllowedMessage);
    }
    DatabaseToolGuard other;
    ASSERT_TRUE(other.held());
    auto r = optimize_database_and_clean_media(live, actor(UserRole::Admin));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, kDatabaseToolBusyMessage);
}

TEST_F(DatabaseOptimizeTest, AModeSwitchDuringTheRunIsRefused) {
    // The optional lets the lock be dropped halfway through the test by reset().
    std::optional<Result<DbGuard>> held{lock_database(live)};
    ASSERT_TRUE(held->has_value());
    auto run = std::async(std::launch::async, [this] {
        return optimize_database_and_clean_media(live, actor(UserRole::Admin));
    });
    // The run takes the tool guard, then waits for the connection.
    while (!database_tool_running()) std::this_thread::yield();
    // The refusal has to come back while this thread still holds the connection and the run is
    // waiting for it.
    auto switched = switch_database_for_mode(live, StorageMode::Online);
    ASSERT_FALSE(switched.has_value());
    EXPECT_EQ(switched.error().message, kDatabaseToolRunningMessage);
    held.reset();
    // get() waits for the run to end; only then can the tool guard be expected to be free.
    EXPECT_TRUE(run.get().has_value());
    EXPECT_FALSE(database_tool_running());
}

TEST(MediaPinTest, CountsHandlesAndReleasesOnMoveAndDestruction) {
    EXPECT_EQ(media_pin_count("abc"), 0u);
    {
        MediaPin a(" ABC ");
        MediaPin b("abc");
        EXPECT_EQ(media_pin_count("abc"), 2u);
        EXPECT_TRUE(pinned_media_hashes().contains("abc"));
        // A move hands the pin over: the source holds nothing and the count stays at 2.
        MediaPin c = std::move(a);
        EXPECT_FALSE(a.held());
        EXPECT_EQ(media_pin_count("abc"), 2u);
        // Assigning over b first gives up its "abc", which takes that count from 2 to 1.
        b = MediaPin("def");
        EXPECT_EQ(media_pin_count("abc"), 1u);
        EXPECT_EQ(media_pin_count("def"), 1u);
        MediaPin blank("   ");
        EXPECT_FALSE(blank.held());
    }
    EXPECT_EQ(media_pin_count("abc"), 0u);
    EXPECT_EQ(media_pin_count("def"), 0u);
    EXPECT_FALSE(pinned_media_hashes().contains("abc"));
}

}  // namespace
}  // namespace zarem::db
