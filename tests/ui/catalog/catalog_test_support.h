/*
 * Fills catalog_items for the tests, with one given item or a run of generated rows, by locking
 * the shared database and running SQL on it directly. ASSERT_TRUE must be defined before this
 * header is read, so the test files include gtest first.
 */
#pragma once
// A few catalog rows written straight into a test database.
#include <string>

#include <fmt/format.h>

#include "db/connection.h"
#include "models/records.h"

namespace zarem::test {

// A failed ASSERT leaves this helper but not the test that called it. The id is not written, nor
// are warranty_hold_qty, serial_tracked or preferred_supplier_id, so setting those on the item has
// no effect on the row.
inline void insert_catalog_row(const db::SharedDatabase& shared, const CatalogItem& c) {
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    auto done = (*db)->execute(
        "INSERT INTO catalog_items (sku, name, category, unit, cost_price, sell_price, floor_price, stock_qty, "
        "reserved_qty, min_stock_qty, custom_fields, cost_updated_at, image_hash, bin_location, description) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        c.sku, c.name, c.category, c.unit, c.cost_price, c.sell_price, c.floor_price, c.stock_qty, c.reserved_qty,
        c.min_stock_qty, serialize_custom_field_values_json(c.custom_fields), c.cost_updated_at, c.image_hash,
        c.bin_location, c.description);
    ASSERT_TRUE(done) << done.error().message;
}

// `n` items SP-001 … named "Vật tư n", groups cycling over three names.
inline void insert_generated_catalog(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("BEGIN"));
    const char* groups[] = {"PLC", "Aptomat", "Nguồn"};
    // i % 3 gives row 1 Aptomat, row 2 Nguồn and row 3 PLC; i % 7 leaves rows 7, 14, 21 and so on
    // without stock.
    for (int i = 1; i <= n; ++i) {
        auto done = (*db)->execute(
            "INSERT INTO catalog_items (sku, name, category, unit, cost_price, sell_price, stock_qty, "
            "cost_updated_at) VALUES (?1, ?2, ?3, 'Cái', ?4, ?5, ?6, '2025-03-01')",
            fmt::format("SP-{:03}", i), fmt::format("Vật tư {}", i), std::string(groups[i % 3]),
            std::int64_t{100000 + i}, std::int64_t{150000 + i}, double(i % 7));
        ASSERT_TRUE(done) << done.error().message;
    }
    ASSERT_TRUE((*db)->exec("COMMIT"));
}

}  // namespace zarem::test
