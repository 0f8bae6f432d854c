/*
 * Checks how catalogue items are listed and searched and how pictures are stored by hash and
 * written out as cache files. Rows go in through bound inserts or raw SQL, which can also plant
 * values of the wrong type, and come back through the public read functions. The largest test
 * compares the list function with a plain record reader over the same SQL on 25,600 rows, for both
 * values and error messages. A last test covers two builders that need no database.
 */
#include "db/catalog.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/test_support.h"

namespace zarem::db {
namespace {

// As members are built in order and destroyed in reverse, the database opens inside an existing
// folder and is released before that folder.
class Catalog : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // Values are bound, not pasted into the SQL, so quotes, accents and zero bytes need no
    // escaping. The new id is read under the same lock as the insert, so no other insert can slip
    // in between.
    std::int64_t add(const std::string& sku, const std::string& name,
                     const std::string& custom = "{}", const std::string& bin = "") {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto r = (*db)->execute(
            "INSERT INTO catalog_items (sku, name, custom_fields, bin_location) "
            "VALUES (?1, ?2, ?3, ?4)",
            sku, name, custom, bin);
        EXPECT_TRUE(r) << r.error().message;
        return (*db)->last_insert_rowid();
    }
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    // Keeps the order the search returned. If the search fails, the failure is recorded and an
    // empty list is used, so the caller's comparison can still run.
    std::vector<std::int64_t> search_ids(std::string_view text) {
        auto found = search_catalog_items(shared, text);
        EXPECT_TRUE(found) << found.error().message;
        std::vector<std::int64_t> ids;
        for (const auto& c : found.value_or(std::vector<CatalogItem>{})) ids.push_back(c.id);
        return ids;
    }
};

// Reading is all or nothing: a number among the texts, as in the warranty case, drops the brand
// beside it too. The value that itself contains {} guards against taking such text for an empty
// object, and {}x against ignoring what follows one.
TEST_F(Catalog, CustomFieldsReadOnlyAsAnObjectOfTexts) {
    struct Case {
        const char* stored;
        CustomFieldValues expected;
    };
    const Case cases[] = {
        {R"({"origin":"Nhật","brand":"Omron"})", {{"brand", "Omron"}, {"origin", "Nhật"}}},
        {"{}", {}},
        {" { } ", {}},
        {"{}x", {}},
        {"", {}},
        {R"({"a":"{}"})", {{"a", "{}"}}},
        {"not json", {}},
        {R"({"brand":"Omron","warranty":12})", {}},
        {R"(["brand"])", {}},
    };
    for (const auto& c : cases) {
        // The table is emptied each round, so the single row listed is the one just added.
        exec("DELETE FROM catalog_items");
        add("S1", "Item", c.stored);
        auto items = list_catalog_items(shared);
        ASSERT_TRUE(items) << items.error().message;
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(items->front().custom_fields, c.expected) << c.stored;
    }
}

TEST_F(Catalog, LaterColumnsAreLenientEarlyOnesStrict) {
    std::int64_t id = add("S1", "Item");
    // Plants values of the wrong storage class, which SQLite's flexible typing lets the columns
    // hold.
    exec("UPDATE catalog_items SET floor_price = 'x', reserved_qty = X'00', "
         "warranty_hold_qty = 'y', latest_sourcing_cost = 1.5, serial_tracked = 'z', "
         "bin_location = X'01' WHERE id = " + std::to_string(id));
    auto items = list_catalog_items(shared);
    ASSERT_TRUE(items) << items.error().message;
    const CatalogItem& c = items->front();
    // Each bad value falls back to zero, false or empty text. The cost of 1.5 also becomes 0
    // instead of being cut to 1.
    EXPECT_EQ(c.floor_price, 0);
    EXPECT_EQ(c.reserved_qty, 0.0);
    EXPECT_EQ(c.warranty_hold_qty, 0.0);
    EXPECT_EQ(c.latest_sourcing_cost, 0);
    EXPECT_FALSE(c.serial_tracked);
    EXPECT_EQ(c.bin_location, "");
    // The insert helper names no unit, so this one is a default.
    EXPECT_EQ(c.unit, "Cái");

    // The sku is strict: a blob there fails the list as a whole instead of leaving the row out.
    exec("UPDATE catalog_items SET sku = X'00' WHERE id = " + std::to_string(id));
    EXPECT_FALSE(list_catalog_items(shared));
}

// Queries are typed without accents or capitals, so "ke b3" has to match "Kệ B3" and "dong ho" has
// to match "Đồng hồ", with đ folded to d.
TEST_F(Catalog, ScanFindsBinLocationAndCustomValues) {
    std::int64_t by_bin = add("A-1", "Van bi", "{}", "Kệ B3");
    std::int64_t by_custom = add("A-2", "Van cổng", R"({"brand":"Shinyi"})");
    std::int64_t by_name = add("ABC-123", "Đồng hồ áp suất");
    // Matches none of the queries; it shows that they filter, and it is the fourth row counted by
    // the blank search.
    add("A-4", "Khác");
    EXPECT_EQ(search_ids("ke b3"), (std::vector<std::int64_t>{by_bin}));
    EXPECT_EQ(search_ids("shinyi"), (std::vector<std::int64_t>{by_custom}));
    EXPECT_EQ(search_ids("dong ho"), (std::vector<std::int64_t>{by_name}));
    // A part number typed without punctuation still finds it.
    EXPECT_EQ(search_ids("abc123"), (std::vector<std::int64_t>{by_name}));
    // A query of blanks means no filter, so all four items come back.
    EXPECT_EQ(search_ids("  ").size(), 4u);
}

TEST_F(Catalog, ExpressionRejectedByFullTextFallsBackToTheScan) {
    // The explicit length 3 keeps the zero byte. Built from the literal alone, the string would
    // end after "a".
    const std::string text("a\0b", 3);
    // The sku has an extra character in front, so the text must be found inside a value and not
    // just at its start.
    std::int64_t id = add("x" + text, "Item");
    EXPECT_EQ(search_ids(text), (std::vector<std::int64_t>{id}));
}

TEST_F(Catalog, MediaAssetsAreStoredOncePerHash) {
    // An empty hash is a successful read without a picture, not an error.
    auto none = load_media_asset_by_hash(shared, "");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    MediaAsset first{"h1", "image/png", 10, 20, {1, 2, 3}};
    MediaAsset second{"h1", "image/jpeg", 1, 1, {9}};
    ASSERT_TRUE(insert_media_asset(shared, first));
    // The second insert under the same hash reports success but changes nothing: the checks below
    // still find the first picture's type, 10 by 20 size and three bytes.
    ASSERT_TRUE(insert_media_asset(shared, second));
    auto loaded = load_media_asset_by_hash(shared, "h1");
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->mime, "image/png");
    EXPECT_EQ((*loaded)->width, 10u);
    EXPECT_EQ((*loaded)->height, 20u);
    EXPECT_EQ((*loaded)->data, (std::vector<unsigned char>{1, 2, 3}));

    auto missing = load_media_asset_by_hash(shared, "nope");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    // A negative width does not fit the unsigned field, so the load must fail and not wrap to a
    // huge number.
    exec("UPDATE media_assets SET width = -1 WHERE hash = 'h1'");
    EXPECT_FALSE(load_media_asset_by_hash(shared, "h1"));
}

TEST_F(Catalog, CachedFileIsWrittenOnceUnderTheDataFolder) {
    auto none = load_media_asset_as_cached_file(shared, "absent");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(insert_media_asset(shared, MediaAsset{"abc_1", "image/png", 1, 1, {7, 8}}));
    auto path = load_media_asset_as_cached_file(shared, "abc_1");
    ASSERT_TRUE(path) << path.error().message;
    ASSERT_TRUE(path->has_value());
    // The name is the hash plus an extension that follows from the type: abc_1 and image/png give
    // abc_1.png. The size of 2 below matches the two stored bytes.
    EXPECT_EQ((*path)->filename(), "abc_1.png");
    EXPECT_EQ((*path)->parent_path(), dir.data_dir() / "cache" / "media");
    EXPECT_EQ(std::filesystem::file_size(**path), 2u);

    // The table accepts this hash, but as a file name it would climb out of the cache folder, so
    // the step that writes the file has to refuse it.
    ASSERT_TRUE(insert_media_asset(shared, MediaAsset{"../x", "image/png", 1, 1, {1}}));
    auto refused = load_media_asset_as_cached_file(shared, "../x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Mã hash ảnh không hợp lệ.");
}

// The list read in two steps (values copied under the lock, records built on
// threads) against the record reader over the same statement, on rows whose
// every column varies, lenient columns holding any class, and enough rows
// that the records are built in several runs.
TEST_F(Catalog, TwoStepListIsTheRecordReadersListOnRandomRows) {
    // The supplier values used below point at no stored supplier, so foreign keys would reject the
    // rows.
    exec("PRAGMA foreign_keys = OFF");
    // The CAST gives text with a zero byte in the middle, which shows up any copy that stops at a
    // terminator instead of using the length.
    const std::vector<std::string> texts = {"''", "'VT-1'", "'Van bướm inox DN50'", "'Kệ  A12'", "'ĐỒNG HỒ ÁP SUẤT'",
                                            "CAST(X'610062' AS TEXT)", "'a much longer description of the item'"};
    const std::vector<std::string> customs = {"'{}'", "' { } '", "'{\"brand\":\"Omron\",\"origin\":\"Nhật\"}'",
                                              "'not json'", "'{\"a\":1}'", "''", "'{\"a\":\"{}\"}'"};
    // The last value is 2 to the power 53 plus 1, which a double cannot hold. If a copy went
    // through a double, it would end in 2 instead of 3.
    const std::vector<std::string> integers = {"0", "7", "-3", "9007199254740993"};
    const std::vector<std::string> reals = {"0", "1.5", "-2.25", "12"};
    const std::vector<std::string> anything = {"5", "1.5", "'x'", "X'00'", "''", "2"};
    const std::vector<std::string> suppliers = {"NULL", "3", "'abc'", "2.5", "NULL"};
    // A fixed seed makes a failing run repeatable with the same build. The test does not depend on
    // which rows come out, as both readers see the same ones.
    std::mt19937 rng(4701);
    const auto one_of = [&rng](const std::vector<std::string>& v) {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    };
    // Strict columns get only values of their own kind; lenient ones draw from the mixed list. The
    // bin location takes a mixed value in each fifth row and text otherwise.
    for (int n = 0; n < 400; ++n) {
        exec("INSERT INTO catalog_items (sku, name, category, unit, cost_price, sell_price, stock_qty, min_stock_qty, "
             "custom_fields, description, image_hash, updated_at, floor_price, cost_updated_at, reserved_qty, "
             "warranty_hold_qty, serial_tracked, latest_sourcing_cost, preferred_supplier_id, bin_location) VALUES (" +
             one_of(texts) + ", " + one_of(texts) + ", " + one_of(texts) + ", " + one_of(texts) + ", " +
             one_of(integers) + ", " + one_of(integers) + ", " + one_of(reals) + ", " + one_of(reals) + ", " +
             one_of(customs) + ", " + one_of(texts) + ", " + one_of(texts) + ", " + one_of(texts) + ", " +
             one_of(anything) + ", " + one_of(anything) + ", " + one_of(anything) + ", " + one_of(anything) + ", " +
             one_of(anything) + ", " + one_of(anything) + ", " + one_of(suppliers) + ", " +
             (n % 5 == 0 ? one_of(anything) : one_of(texts)) + ")");
    }
    // 400 rows doubled six times: 25,600, several runs of records.
    for (int k = 0; k < 6; ++k)
        exec("INSERT INTO catalog_items (sku, name, category, unit, cost_price, sell_price, stock_qty, min_stock_qty, "
             "custom_fields, description, image_hash, updated_at, floor_price, cost_updated_at, reserved_qty, "
             "warranty_hold_qty, serial_tracked, latest_sourcing_cost, preferred_supplier_id, bin_location) "
             "SELECT sku, name || id, category, unit, cost_price, sell_price, stock_qty, min_stock_qty, "
             "custom_fields, description, image_hash, updated_at, floor_price, cost_updated_at, reserved_qty, "
             "warranty_hold_qty, serial_tracked, latest_sourcing_cost, preferred_supplier_id, bin_location "
             "FROM catalog_items");
    // The reference result: one statement, read record by record under the lock. ZTRY returns
    // early with the error, so the lambda has to spell out its result type.
    const auto by_record_reader = [this]() -> Result<std::vector<CatalogItem>> {
        auto db = ZTRY(lock_database(shared));
        auto st = ZTRY(db->prepare(kCatalogListSql));
        return collect_catalog_item_rows(st);
    };
    const auto expected = by_record_reader();
    ASSERT_TRUE(expected) << expected.error().message;
    const auto listed = list_catalog_items(shared);
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->size(), 25600u);
    ASSERT_EQ(listed->size(), expected->size());
    // Ties references to the fields, so a pair of rows is compared without copying. A field added
    // to the item is compared only once it is listed here too.
    const auto fields = [](const CatalogItem& c) {
        return std::tie(c.id, c.sku, c.name, c.category, c.unit, c.cost_price, c.sell_price, c.stock_qty,
                        c.min_stock_qty, c.custom_fields, c.description, c.image_hash, c.updated_at, c.floor_price,
                        c.cost_updated_at, c.reserved_qty, c.warranty_hold_qty, c.serial_tracked,
                        c.latest_sourcing_cost, c.preferred_supplier_id, c.bin_location);
    };
    for (std::size_t i = 0; i < listed->size(); ++i)
        ASSERT_TRUE(fields((*listed)[i]) == fields((*expected)[i])) << "row " << i << ", id " << (*expected)[i].id;

    // A strict column of the wrong class fails both with the same error.
    for (const char* fault : {"sku = X'00'", "stock_qty = 'abc'", "cost_price = 1.5", "custom_fields = X'7B7D'"}) {
        // The savepoint confines the damage to one round. Both readers use the same shared
        // database, so they see the update although it is not committed.
        exec("SAVEPOINT fault");
        // One damaged row among 25,600 must fail the whole list, even when records are built on
        // several threads.
        exec(std::string("UPDATE catalog_items SET ") + fault + " WHERE id = 12345");
        const auto old_error = by_record_reader();
        const auto new_error = list_catalog_items(shared);
        ASSERT_FALSE(old_error) << fault;
        ASSERT_FALSE(new_error) << fault;
        EXPECT_EQ(new_error.error().message, old_error.error().message) << fault;
        // ROLLBACK TO undoes the update but leaves the savepoint open; RELEASE closes it, so the
        // next round starts from intact rows.
        exec("ROLLBACK TO fault; RELEASE fault");
    }
}

TEST(CatalogFixedBuilders, CustomFieldsAndPdfCompany) {
    auto fields = default_catalog_custom_fields();
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], (ColumnDef{"brand", "Hãng SX", true}));
    EXPECT_EQ(fields[1], (ColumnDef{"origin", "Xuất xứ", true}));
    EXPECT_EQ(fields[4], (ColumnDef{"lead_time", "Tiến độ", true}));

    CompanySettings s;
    s.phone = "  028 3822 1234 ";
    s.name = " Cty ";
    s.bank_account = "\t123 - VCB\n";
    // Blanks, tabs and line ends are trimmed at both ends only; the spaces inside the phone and
    // account texts stay.
    PdfCompany p = build_pdf_company(s);
    EXPECT_EQ(p.phone, "028 3822 1234");
    EXPECT_EQ(p.name, "Cty");
    EXPECT_EQ(p.bank_account, "123 - VCB");
}

}  // namespace
}  // namespace zarem::db
