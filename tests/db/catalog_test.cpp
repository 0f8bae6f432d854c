#include "db/catalog.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

class Catalog : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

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
    std::vector<std::int64_t> search_ids(std::string_view text) {
        auto found = search_catalog_items(shared, text);
        EXPECT_TRUE(found) << found.error().message;
        std::vector<std::int64_t> ids;
        for (const auto& c : found.value_or(std::vector<CatalogItem>{})) ids.push_back(c.id);
        return ids;
    }
};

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
    exec("UPDATE catalog_items SET floor_price = 'x', reserved_qty = X'00', "
         "warranty_hold_qty = 'y', latest_sourcing_cost = 1.5, serial_tracked = 'z', "
         "bin_location = X'01' WHERE id = " + std::to_string(id));
    auto items = list_catalog_items(shared);
    ASSERT_TRUE(items) << items.error().message;
    const CatalogItem& c = items->front();
    EXPECT_EQ(c.floor_price, 0);
    EXPECT_EQ(c.reserved_qty, 0.0);
    EXPECT_EQ(c.warranty_hold_qty, 0.0);
    EXPECT_EQ(c.latest_sourcing_cost, 0);
    EXPECT_FALSE(c.serial_tracked);
    EXPECT_EQ(c.bin_location, "");
    EXPECT_EQ(c.unit, "Cái");

    exec("UPDATE catalog_items SET sku = X'00' WHERE id = " + std::to_string(id));
    EXPECT_FALSE(list_catalog_items(shared));
}

TEST_F(Catalog, ScanFindsBinLocationAndCustomValues) {
    std::int64_t by_bin = add("A-1", "Van bi", "{}", "Kệ B3");
    std::int64_t by_custom = add("A-2", "Van cổng", R"({"brand":"Shinyi"})");
    std::int64_t by_name = add("ABC-123", "Đồng hồ áp suất");
    add("A-4", "Khác");
    EXPECT_EQ(search_ids("ke b3"), (std::vector<std::int64_t>{by_bin}));
    EXPECT_EQ(search_ids("shinyi"), (std::vector<std::int64_t>{by_custom}));
    EXPECT_EQ(search_ids("dong ho"), (std::vector<std::int64_t>{by_name}));
    // A part number typed without punctuation still finds it.
    EXPECT_EQ(search_ids("abc123"), (std::vector<std::int64_t>{by_name}));
    EXPECT_EQ(search_ids("  ").size(), 4u);
}

TEST_F(Catalog, ExpressionRejectedByFullTextFallsBackToTheScan) {
    const std::string text("a\0b", 3);
    std::int64_t id = add("x" + text, "Item");
    EXPECT_EQ(search_ids(text), (std::vector<std::int64_t>{id}));
}

TEST_F(Catalog, MediaAssetsAreStoredOncePerHash) {
    auto none = load_media_asset_by_hash(shared, "");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    MediaAsset first{"h1", "image/png", 10, 20, {1, 2, 3}};
    MediaAsset second{"h1", "image/jpeg", 1, 1, {9}};
    ASSERT_TRUE(insert_media_asset(shared, first));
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
    EXPECT_EQ((*path)->filename(), "abc_1.png");
    EXPECT_EQ((*path)->parent_path(), dir.data_dir() / "cache" / "media");
    EXPECT_EQ(std::filesystem::file_size(**path), 2u);

    ASSERT_TRUE(insert_media_asset(shared, MediaAsset{"../x", "image/png", 1, 1, {1}}));
    auto refused = load_media_asset_as_cached_file(shared, "../x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Mã hash ảnh không hợp lệ.");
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
    PdfCompany p = build_pdf_company(s);
    EXPECT_EQ(p.phone, "028 3822 1234");
    EXPECT_EQ(p.name, "Cty");
    EXPECT_EQ(p.bank_account, "123 - VCB");
}

}  // namespace
}  // namespace zarem::db
