/*
 * Runs small CSV and workbook files through the catalog import against a test database and
 * compares the returned counts with what ends up stored. A typical test seeds items with raw SQL,
 * writes a file, imports it as an admin and reads the catalog back through db::list_catalog_items.
 * Counts are given by position: inserted, updated, skipped, a flag that is true when rows were
 * written, and refused. Some tests call the preview first, which must leave the tables alone, and
 * then import the same path. An exported list is also fed back in, and a final test checks the
 * cell and header parsers without a database.
 */
#include "db/imports/catalog_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/catalog.h"
#include "db/imports/import_access.h"
#include "db/imports/import_fixtures.h"
#include "export/excel/excel_table_export.h"
#include "models/money.h"
#include "utils/numbers.h"
#include "utils/timestamps.h"

namespace zarem::imports {
namespace {

using test::actor_with_role;

// Adds the catalog helpers to the shared import fixture, which supplies the database, the
// temporary directory, the access object and the SQL and file writers. Tests that need another
// role or a second database call import_catalog_file directly instead of going through import_ok.
class CatalogImport : public test::ImportFixture {
protected:
    const zarem::Actor admin = actor_with_role(UserRole::Admin);

    // Use this where the import must succeed. A failure is recorded but does not stop the test:
    // value_or then yields empty counts, so the caller's comparison normally fails too. The
    // streamed error() is evaluated only when the expectation fails, so it is not read from a
    // successful result.
    CatalogImportCounts import_ok(const std::filesystem::path& path) {
        auto counts = import_catalog_file(db, admin, access, path);
        EXPECT_TRUE(counts) << counts.error().message;
        return counts.value_or(CatalogImportCounts{});
    }
    std::vector<CatalogItem> items() {
        auto list = db::list_catalog_items(db);
        EXPECT_TRUE(list) << list.error().message;
        return list.value_or(std::vector<CatalogItem>{});
    }
    // The item with that exact SKU (and name, when given).
    CatalogItem item(std::string_view sku, std::optional<std::string_view> name = std::nullopt) {
        // SKU and name are compared byte for byte, so "Abc-1" and "abc-1" are different items here
        // even though the import matches them without regard to case. The list runs newest first,
        // so if several items fit, the newest is returned.
        for (const CatalogItem& i : items())
            if (i.sku == sku && (!name || i.name == *name)) return i;
        // The failure is not fatal, and the default item returned next lets the remaining field
        // checks run and report as well.
        ADD_FAILURE() << "no item " << sku;
        return {};
    }
    // Takes one or more parenthesised value tuples in the column order below and pastes them into
    // the statement as they are, so texts need SQL quoting by the caller. Writing straight to the
    // table leaves inventory_movements empty, which lets tests count the movements made by the
    // import alone.
    void insert_item(std::string_view values_sql) {
        exec(fmt::format(
            "INSERT INTO catalog_items (sku, name, category, unit, cost_price, sell_price, floor_price, "
            "cost_updated_at, stock_qty, min_stock_qty, serial_tracked, bin_location, custom_fields, "
            "description, image_hash) VALUES {}",
            values_sql));
    }
};

TEST_F(CatalogImport, HeaderFileInsertsItemsWithOpeningStock) {
    const auto path = write_csv(
        "danh_muc.csv",
        {"Mã SKU,Tên vật tư,Nhóm hàng,ĐVT,Giá vốn,Giá bán,Giá sàn,Tồn ban đầu,Tồn tối thiểu,"
         "Theo dõi Serial,Vị trí kệ kho,Mô tả,Thuộc tính",
         "PLC-1,Bộ PLC S7-1200,PLC,Bộ,120000,150.000,130000,5,2,có,  Kệ A1 ,Mô tả 1,"
         "Điện áp: 220V | Công suất: 2kW",
         "MCB-2,Aptomat,,, ,,,0,,x,,,", "NO-STOCK,Không tồn,,,,,,,,no,,,"});
    // All three rows have a name and no stored match, so all are inserted. The opening stock of 0
    // and the missing one do not make a row invalid.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{3, 0, 0, true, 0}));

    const CatalogItem plc = item("PLC-1");
    EXPECT_EQ(plc.name, "Bộ PLC S7-1200");
    EXPECT_EQ(plc.category, "PLC");
    EXPECT_EQ(plc.unit, "Bộ");
    EXPECT_EQ(plc.cost_price, 120000);
    // The file writes "150.000" here and "120000" for the cost: dots that group thousands are
    // dropped, so both notations read as whole đồng.
    EXPECT_EQ(plc.sell_price, 150000);
    EXPECT_EQ(plc.floor_price, 130000);
    EXPECT_EQ(plc.stock_qty, 5.0);
    EXPECT_EQ(plc.min_stock_qty, 2.0);
    EXPECT_TRUE(plc.serial_tracked);
    EXPECT_EQ(plc.bin_location, "Kệ A1");
    EXPECT_EQ(plc.description, "Mô tả 1");
    // Attribute names become plain keys without accents or spaces, such as "Điện áp" to "dien_ap".
    // The expected pairs are in key order, not in the order of the cell.
    EXPECT_EQ(plc.custom_fields, (CustomFieldValues{{"cong_suat", "2kW"}, {"dien_ap", "220V"}}));
    // Comparing with a fresh timestamp relies on the test clock standing still between the import
    // and this line; the fixed time in the movement query below relies on the same.
    EXPECT_EQ(plc.cost_updated_at, utc_now_rfc3339());
    EXPECT_EQ(plc.updated_at, utc_now_rfc3339());

    const CatalogItem mcb = item("MCB-2");
    // The unit cell is blank, so a new item gets the default "Cái".
    EXPECT_EQ(mcb.unit, "Cái");
    EXPECT_EQ(mcb.cost_price, 0);
    // No cost was given, so no cost stamp is set although the item itself is new.
    EXPECT_EQ(mcb.cost_updated_at, "");
    // "x" in the serial column counts as yes, as "có" does for PLC-1; "no" and a blank do not.
    EXPECT_TRUE(mcb.serial_tracked);
    EXPECT_FALSE(item("NO-STOCK").serial_tracked);

    // One movement: the opening stock of the only item that came with stock.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 1);
    // All the column checks sit in one WHERE clause, so a result of 0 means at least one of them
    // differs from the movement the import wrote.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM inventory_movements WHERE catalog_item_id = {} "
                                "AND sku = 'PLC-1' AND item_name = 'Bộ PLC S7-1200' "
                                "AND movement_type = 'in' AND qty_delta = 5 AND stock_after = 5 "
                                "AND unit_cost = 120000 AND reference_code = '' "
                                "AND note = 'Tồn đầu kỳ CSV' AND actor_email = 'system' "
                                "AND created_at = '2025-03-07 10:00:00' AND event_id <> '' AND synced = 0",
                                plc.id)),
              1);
}

// Decides when the first line is a header. A single recognised column is enough only if it is the
// SKU or the name; otherwise two recognised columns are needed. Without a header the first line is
// imported as an item.
TEST_F(CatalogImport, FileLayouts) {
    struct Case {
        const char* name;
        std::string csv;
        CatalogImportCounts counts;
        std::vector<std::pair<std::string, std::string>> items;  // (sku, name), newest first
    };
    // The skipped count separates two kinds of nameless row. "X1" has a SKU but no name and
    // matches nothing, so it counts as 1, while "A,1" under "Nhóm,Giá bán" has neither SKU nor
    // name and is counted nowhere. A lone cell in a file without header is the name, not the SKU.
    const std::vector<Case> cases = {
        {"header row only", test::csv_text({"SKU,Tên,Giá bán"}), {0, 0, 0, false, 0}, {}},
        // One recognised column that is neither SKU nor name: the header is data.
        {"one price header is no header", test::csv_text({"Giá bán", "Ống PPR"}), {2, 0, 0, true, 0},
         {{"", "Ống PPR"}, {"", "Giá bán"}}},
        {"two recognised columns make a header", test::csv_text({"Nhóm,Giá bán", "A,1"}), {0, 0, 0, false, 0}, {}},
        {"positional SKU and name", test::csv_text({"A1,Ống nhựa", "Chỉ có tên"}), {2, 0, 0, true, 0},
         {{"", "Chỉ có tên"}, {"A1", "Ống nhựa"}}},
        {"SKU column alone names nothing", test::csv_text({"Mã hàng", "X1"}), {0, 0, 1, false, 0}, {}},
    };
    for (const auto& c : cases) {
        // Items left by the previous case would appear in the list and could be matched by name,
        // turning an expected insert into an update.
        exec("DELETE FROM catalog_items");
        auto counts = import_catalog_file(db, admin, access, write_file("layout.csv", c.csv));
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().message;
        EXPECT_EQ(*counts, c.counts) << c.name;
        std::vector<std::pair<std::string, std::string>> got;
        for (const CatalogItem& i : items()) got.emplace_back(i.sku, i.name);
        EXPECT_EQ(got, c.items) << c.name;
    }
}

// Fixes the column order for files without a header: SKU, name, category, unit, cost, sell price,
// description, attributes, floor price, minimum stock, serial flag, bin. Changing that order would
// silently put values in the wrong fields of such files.
TEST_F(CatalogImport, PositionalColumnsInTheirOrder) {
    const auto path = write_csv(
        "pos.csv", {"A1,Ống PPR,Ống nước,Cây,10000,15000,Mô tả,Màu: xanh,12000,3,1,Kệ B", "B2,Van"});
    // "B2,Van" ends after two cells; the missing ones are treated as blank, so the row is still
    // inserted.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{2, 0, 0, true, 0}));
    const CatalogItem a = item("A1");
    EXPECT_EQ(a.category, "Ống nước");
    EXPECT_EQ(a.unit, "Cây");
    EXPECT_EQ(a.cost_price, 10000);
    EXPECT_EQ(a.sell_price, 15000);
    EXPECT_EQ(a.description, "Mô tả");
    EXPECT_EQ(a.custom_fields, (CustomFieldValues{{"mau", "xanh"}}));
    EXPECT_EQ(a.floor_price, 12000);
    EXPECT_EQ(a.min_stock_qty, 3.0);
    EXPECT_TRUE(a.serial_tracked);
    EXPECT_EQ(a.bin_location, "Kệ B");
    EXPECT_EQ(a.stock_qty, 0.0);  // a file without header has no opening stock
    EXPECT_EQ(item("B2").unit, "Cái");
}

TEST_F(CatalogImport, RowsMatchBySkuThenByName) {
    // The insertion order matters: ABC-1 gets a lower id than abc-1, and the test depends on which
    // of the two is older.
    insert_item(
        "('ABC-1', 'Ống A', '', 'Cái', 0, 10, 0, '', 0, 0, 0, '', '{}', '', ''), "
        "('abc-1', 'Ống B', '', 'Cái', 0, 10, 0, '', 0, 0, 0, '', '{}', '', ''), "
        "('', 'Van bi', '', 'Cái', 0, 10, 0, '', 0, 0, 0, '', '{}', '', ''), "
        "('XYZ', 'Ống trùng tên', '', 'Cái', 0, 10, 0, '', 0, 0, 0, '', '{}', '', '')");
    const auto path = write_csv("match.csv", {"SKU,Tên,Giá bán", "Abc-1,Ống A sửa,100",
                                              "NEW-9,Ống trùng tên,200", ",VAN BI ,300",
                                              "GHOST,,50", ",  ,5"});
    // Abc-1 and VAN BI update stored items and NEW-9 is inserted. GHOST has a SKU that matches
    // nothing and no name to create an item with, so it is the one skipped row; the last row has
    // neither and is not counted.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{1, 2, 1, true, 0}));
    // The lower id of the two takes the row, its SKU as the file writes it.
    EXPECT_EQ(item("Abc-1").name, "Ống A sửa");
    EXPECT_EQ(item("abc-1").name, "Ống B");
    EXPECT_EQ(item("abc-1").sell_price, 10);
    // A row without SKU matches by name, trimmed and without regard to case. The stored name then
    // takes the file's spelling, which is why the exact lookup uses "VAN BI".
    EXPECT_EQ(item("", "VAN BI").sell_price, 300);
    EXPECT_EQ(item("XYZ").sell_price, 10);  // a new SKU never takes an item by its name
    EXPECT_EQ(item("NEW-9").sell_price, 200);
    // Four seeded items plus NEW-9.
    EXPECT_EQ(items().size(), 5u);
}

TEST_F(CatalogImport, UpdateChangesOnlyWhatTheFileGives) {
    insert_item(
        "('P1', 'Ống', 'Nhóm cũ', 'Cây', 1000, 5000, 4000, '2024-01-01T00:00:00Z', 7, 2, 1, 'Kệ cũ', "
        "'{\"a\":\"1\"}', 'Mô tả cũ', 'img'), "
        "('P2', 'Van', '', 'Cái', 0, 0, 0, '', 0, 0, 0, '', '{}', '', ''), "
        "('P3', 'Co', 'G', 'Cái', 300, 5000, 100, '2024-01-01T00:00:00Z', 1, 0, 0, 'K', '{}', 'D', '')");
    // There is no name column, so these rows can be imported only because their SKUs match stored
    // items. P1 tests mostly blank cells, P2 cells with new values, and P3 a lone price.
    const auto path = write_csv("update.csv", {"SKU,ĐVT,Giá bán,Giá sàn,Nhóm,Tồn kho,Mô tả,Thuộc tính,Giá vốn",
                                               "P1,,,0,,99,,,1000",
                                               "P2,Bộ,9000,8000,Mới,5,Mô tả mới,x: y,2500",
                                               "P3,,7000,,,,,,"});
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{0, 3, 0, true, 0}));

    const CatalogItem p1 = item("P1");
    EXPECT_EQ(p1.name, "Ống");            // no name column
    EXPECT_EQ(p1.unit, "Cây");            // a blank unit keeps the stored one
    EXPECT_EQ(p1.sell_price, 5000);       // a blank price never erases a positive one
    EXPECT_EQ(p1.floor_price, 4000);      // nor does a zero
    EXPECT_EQ(p1.category, "");           // a present blank category clears it
    // The file says 99 and the item keeps 7. The stock column serves as opening stock for new
    // items only; applying it to a matched item would overwrite quantities that its movements
    // account for.
    EXPECT_EQ(p1.stock_qty, 7.0);         // stock is never changed by the import
    EXPECT_EQ(p1.description, "Mô tả cũ");
    EXPECT_EQ(p1.custom_fields, (CustomFieldValues{{"a", "1"}}));
    EXPECT_EQ(p1.cost_price, 1000);
    EXPECT_EQ(p1.cost_updated_at, "2024-01-01T00:00:00Z");  // same cost: the stamp stays
    // Minimum stock, serial flag, bin and image have no column in this file, so the stored values
    // must survive the update.
    EXPECT_EQ(p1.min_stock_qty, 2.0);
    EXPECT_TRUE(p1.serial_tracked);
    EXPECT_EQ(p1.bin_location, "Kệ cũ");
    EXPECT_EQ(p1.image_hash, "img");
    EXPECT_EQ(p1.updated_at, utc_now_rfc3339());

    const CatalogItem p2 = item("P2");
    EXPECT_EQ(p2.unit, "Bộ");
    EXPECT_EQ(p2.sell_price, 9000);  // a stored 0 takes the file's price
    EXPECT_EQ(p2.floor_price, 8000);
    EXPECT_EQ(p2.category, "Mới");
    // P2 had no stock and the file gives 5, yet it stays 0: being matched is what rules stock out,
    // not the stored quantity.
    EXPECT_EQ(p2.stock_qty, 0.0);
    EXPECT_EQ(p2.description, "Mô tả mới");
    EXPECT_EQ(p2.custom_fields, (CustomFieldValues{{"x", "y"}}));
    EXPECT_EQ(p2.cost_price, 2500);
    // The cost went from 0 to 2500, so the stamp moves, unlike P1, whose file cost equals the
    // stored 1000.
    EXPECT_EQ(p2.cost_updated_at, utc_now_rfc3339());

    const CatalogItem p3 = item("P3");
    EXPECT_EQ(p3.sell_price, 7000);  // positive replaces positive
    EXPECT_EQ(p3.cost_price, 300);   // a blank cost keeps the stored cost and its stamp
    EXPECT_EQ(p3.cost_updated_at, "2024-01-01T00:00:00Z");
    // Two of the rows carried a stock figure, but updates write no movement.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(CatalogImport, SameSkuTwiceKeepsTheFirstRowAndNamesTheLater) {
    // The later row used to overwrite the first one without a word.
    const auto path = write_csv("twice.csv", {"SKU,Tên,Tồn ban đầu,Giá bán,Giá vốn", "N1,Ống,4,100,50",
                                              "n1,Ống sửa,9,200,50", ",Van,1,5,5", ",VAN ,2,6,6"});
    const auto preview = preview_catalog_file(db, admin, access, path);
    ASSERT_TRUE(preview) << preview.error().message;
    EXPECT_EQ(preview->refused,
              (std::vector<ImportRefusal>{
                  {3, "Mã SKU", "n1", "Mã SKU trùng với dòng 2 trong tệp; dòng này không được nhập."},
                  {5, "Tên vật tư", "VAN", "Tên vật tư trùng với dòng 4 trong tệp; dòng này không được nhập."}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items"), 0);  // the preview writes nothing

    // The later rows count as refused, not as updates of the items the earlier rows insert.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{2, 0, 0, true, 2}));
    const CatalogItem n1 = item("N1");
    EXPECT_EQ(n1.name, "Ống");
    EXPECT_EQ(n1.sell_price, 100);
    EXPECT_EQ(n1.stock_qty, 4.0);
    EXPECT_EQ(item("", "Van").stock_qty, 1.0);
    // One movement for each inserted item, with stock 4 and 1; the refused 9 and 2 leave no trace.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 2);
}

// Places each odd cell between two good rows to show that a bad cell costs its own row and nothing
// else. The file lines are GOOD at 2, BAD at 3 and OLD at 4, so the expected refusal is at row 3.
TEST_F(CatalogImport, CellsTheFieldReadersRefuseRefuseTheirRowByName) {
    insert_item("('OLD', 'Ống cũ', '', 'Mét', 100, 200, 0, '', 3, 0, 0, '', '{}', '', '')");
    struct Case {
        const char* column;  // header cell of the file
        std::string cell;
        std::string reason;  // the refusal's reason; empty: the row is accepted
    };
    // The reasons are compared in full, so changing a message, a limit or an example in it breaks
    // the case. A comma is the decimal sign: "4,5" is a readable quantity, refused only because
    // "Cái" is counted in whole pieces, whereas "abc" is not a number at all.
    const std::vector<Case> cases = {
        {"Giá vốn", "abc", "Giá vốn không hợp lệ: \"abc\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"Giá vốn", "5tr", "Giá vốn không hợp lệ: \"5tr\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"Giá vốn", "999999999999999", "Giá vốn vượt quá 1.000.000.000.000 đ."},
        {"Giá bán", "-5", "Giá bán không được âm."},
        {"Giá sàn", "1e9", "Giá sàn không hợp lệ: \"1e9\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"Tồn ban đầu", "-5", "Tồn ban đầu không được âm."},
        {"Tồn ban đầu", "4,5", "Tồn ban đầu phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"Tồn ban đầu", "abc", "Tồn ban đầu không hợp lệ: \"abc\" không phải số lượng (vd: 5 hoặc 4,5)."},
        {"Tồn tối thiểu", "5tr", "Tồn tối thiểu không hợp lệ: \"5tr\" không phải số lượng (vd: 5 hoặc 4,5)."},
        // Groups of thousands with a no-break space read as the form reads them.
        {"Giá vốn", "1\u00A0500\u00A0000", ""},
        {"Tồn ban đầu", "\u00A0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.cell);
        // GOOD must be gone to count as an insert again, while OLD stays so that its row is an
        // update in each round.
        exec("DELETE FROM catalog_items WHERE sku <> 'OLD'; DELETE FROM inventory_movements");
        // The tested cell is written in quotes because a value such as 4,5 would otherwise be
        // split at the comma into two cells.
        const auto path = write_csv("cells.csv", {fmt::format("SKU,Tên,{}", c.column), "GOOD,Ống tốt,1",
                                                  fmt::format("BAD,Ống thử,\"{}\"", c.cell), "OLD,Ống cũ sửa,2"});
        const auto preview = preview_catalog_file(db, admin, access, path);
        ASSERT_TRUE(preview) << preview.error().message;
        // For accepted cells the preview is enough, so the round ends here without importing.
        if (c.reason.empty()) {
            EXPECT_TRUE(preview->refused.empty()) << import_refusal_lines(preview->refused, 5);
            continue;
        }
        // The cases spell their header cells exactly like the field labels, so the same text
        // serves as the expected refusal column.
        const std::string label = std::string(c.column);
        EXPECT_EQ(preview->refused, (std::vector<ImportRefusal>{{3, label, c.cell, c.reason}}));
        // GOOD is still to be inserted and OLD still to be updated: one refusal does not hold back
        // the rest of the file.
        EXPECT_EQ(preview->to_insert, 1u);
        EXPECT_EQ(preview->to_update, 1u);
        const auto counts = import_ok(path);
        EXPECT_EQ(counts.refused, 1u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items WHERE sku = 'BAD'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items WHERE sku = 'GOOD'"), 1);
        EXPECT_EQ(text("SELECT name FROM catalog_items WHERE sku = 'OLD'"), "Ống cũ sửa");
    }
}

TEST_F(CatalogImport, OpeningStockOfACountedUnitIsWhole) {
    insert_item("('M1', 'Cáp', '', 'Mét', 0, 0, 0, '', 0, 0, 0, '', '{}', '', '')");
    // Three rows share the name "Ổ cắm" without being taken for duplicates, because each has its
    // own SKU. C4 shows that the whole-number rule covers opening stock and not minimum stock: its
    // 1,5 passes with "Cái".
    const auto path = write_csv("units.csv", {"SKU,Tên,ĐVT,Tồn ban đầu,Tồn tối thiểu", "C1,Cáp cuộn,Mét,\"4,5\",\"2,5\"",
                                              "C2,Ổ cắm,Bộ,\"4,5\",", "C3,Ổ cắm,,\"4,5\",",
                                              "C4,Ổ cắm,Cái,3,\"1,5\"", "M1,Cáp,,\"4,5\","});
    const auto preview = preview_catalog_file(db, admin, access, path);
    ASSERT_TRUE(preview) << preview.error().message;
    std::vector<std::size_t> rows;
    for (const ImportRefusal& r : preview->refused) rows.push_back(r.row_number);
    // Metres may be cut; "Bộ", and "Cái" for a new item without unit, may not;
    // a matched item keeps its stored unit.
    EXPECT_EQ(rows, (std::vector<std::size_t>{3, 4}));
}

// A price under the floor gives a note and not a refusal. F1 has a blank floor cell, so its 700 is
// compared with the stored floor of 800; N3 has floor 0, which means no floor, so its 100 raises
// nothing.
TEST_F(CatalogImport, SellPriceUnderTheFloorIsNotedByRow) {
    insert_item("('F1', 'Ống', '', 'Cái', 0, 900, 800, '', 0, 0, 0, '', '{}', '', '')");
    const auto path = write_csv("floor.csv", {"SKU,Tên,Giá bán,Giá sàn", "N1,Mới,100,200", "N2,Mới 2,300,200",
                                              "F1,Ống,700,", "N3,Không sàn,100,0"});
    const auto preview = preview_catalog_file(db, admin, access, path);
    ASSERT_TRUE(preview) << preview.error().message;
    std::vector<std::pair<std::size_t, std::string>> notes;
    for (const ImportRefusal& n : preview->notes) notes.emplace_back(n.row_number, import_refusal_text(n));
    EXPECT_EQ(notes, (std::vector<std::pair<std::size_t, std::string>>{
                         {2, "Dòng 2 · Giá bán \"100\": Giá bán niêm yết thấp hơn giá sàn 200 đ (báo giá sẽ cần "
                             "duyệt ngoại lệ)."},
                         {4, "Dòng 4 · Giá bán \"700\": Giá bán niêm yết thấp hơn giá sàn 800 đ (báo giá sẽ cần "
                             "duyệt ngoại lệ)."}}));
    EXPECT_TRUE(preview->refused.empty());
}

TEST_F(CatalogImport, TombstonesOfImportedItemsAreRemoved) {
    // An item without SKU is known in deleted_records by a code derived from its name, in lower
    // case. The test asks the same function for that code instead of spelling it out.
    const std::string auto_key = ascii_lower(catalog_sku_or_auto_code("", "Van bi"));
    exec(fmt::format("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES "
                     "('catalog', 'p1', 'x'), ('catalog', '{}', 'x'), ('catalog', 'other', 'x'), "
                     "('customer', 'p1', 'x')",
                     auto_key));
    // The stored key is "p1" and the file says "P1", so the key must be lowered before the
    // tombstone is looked up.
    EXPECT_EQ(import_ok(write_csv("t.csv", {"SKU,Tên", "P1,Ống", ",Van bi"})).inserted, 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_type = 'catalog'"), 1);
    EXPECT_EQ(text("SELECT entity_key FROM deleted_records WHERE entity_type = 'catalog'"), "other");
    // The customer entry has the same key as the imported item; it survives because the entity
    // type is part of the match.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_type = 'customer'"), 1);
}

TEST_F(CatalogImport, OpeningStockServesWaitingOrderLines) {
    // The order line knows the item only by its SKU, in another case, and has no catalog id yet.
    // Its so_id of 1 assumes that the order above is the first in the table.
    exec("INSERT INTO sales_orders (so_code, status) VALUES ('SO-1', 'confirmed');"
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, 'new-1', 'Ống', 3);");
    EXPECT_EQ(import_ok(write_csv("alloc.csv", {"SKU,Tên,Tồn ban đầu", "NEW-1,Ống,5"})).inserted, 1u);
    const CatalogItem n = item("NEW-1");
    // Reserving does not lower the stock: of the 5 in stock, 3 are held for the order, and the two
    // figures are kept separately.
    EXPECT_EQ(n.stock_qty, 5.0);
    EXPECT_EQ(n.reserved_qty, 3.0);
    // count() fetches an id here, not a tally; it shows that the order line is now linked to the
    // new item.
    EXPECT_EQ(count("SELECT catalog_item_id FROM sales_order_items WHERE id = 1"), n.id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_items WHERE id = 1 AND reserved_qty = 3"), 1);
}

TEST_F(CatalogImport, DatabaseFailureWritesNothing) {
    insert_item("('P0', 'Ống', '', 'Cái', 0, 100, 0, '', 0, 0, 0, '', '{}', '', '')");
    // The tombstone for p1 is there to be lost: if its removal were not undone with the rest, the
    // count below would drop to 0. The trigger makes SQLite refuse the one row named "boom".
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES ('catalog', 'p1', 'x');"
         "CREATE TRIGGER boom BEFORE INSERT ON catalog_items WHEN NEW.name = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    // The failing row follows an update and an insert with opening stock, so the file contains
    // work of each kind that has to be undone.
    const auto path = write_csv("fail.csv", {"SKU,Tên,Giá bán,Tồn ban đầu", "P0,Ống,999,", "P1,Van,5,3",
                                             "P2,boom,1,1"});
    auto counts = import_catalog_file(db, admin, access, path);
    ASSERT_FALSE(counts);
    EXPECT_NE(counts.error().full_text().find("injected failure"), std::string::npos)
        << counts.error().full_text();
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(item("P0").sell_price, 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 1);

    // The connection is left clean: the next import runs.
    exec("DROP TRIGGER boom");
    // The same file now gives two inserts and one update, which also shows that P1 and P2 were not
    // left behind by the failed run.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{2, 1, 0, true, 0}));
}

TEST_F(CatalogImport, SecondImportOfTheSameFileAddsNothing) {
    const auto path = write_csv("again.csv", {"SKU,Tên,Tồn ban đầu,Giá vốn", "A,Ống,5,100", ",Van bi,2,"});
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{2, 0, 0, true, 0}));
    const auto before = items();
    // Matched rows count as updated even when the file brings nothing different, so the counts
    // alone do not show that the data stayed the same. The comparison below does.
    EXPECT_EQ(import_ok(path), (CatalogImportCounts{0, 2, 0, true, 0}));
    const auto after = items();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].stock_qty, before[i].stock_qty);
        EXPECT_EQ(after[i].cost_updated_at, before[i].cost_updated_at);
    }
    // Still the two movements of the first import; a second opening stock for A would make it
    // three and raise its stock from 5 to 10.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 2);
}

TEST_F(CatalogImport, RoleAndSignInAreCheckedBeforeTheFile) {
    // The file does not exist. Getting the role message and not a file error shows that the role
    // is checked first.
    const auto missing = dir.root() / "khong_co.csv";
    for (UserRole role : {UserRole::Sales, UserRole::Accountant}) {
        auto refused = import_catalog_file(db, actor_with_role(role), access, missing);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, kCatalogImportNotAllowedMessage);
    }
    const auto path = write_csv("ok.csv", {"SKU,Tên", "A,Ống"});
    EXPECT_TRUE(import_catalog_file(db, actor_with_role(UserRole::Purchasing), access, path));

    // From here on the fixture is online without a signed-in user, so the import that should
    // succeed has to come before this call.
    go_online_signed_out();
    auto guarded = import_catalog_file(db, admin, access, write_csv("ok2.csv", {"SKU,Tên", "B,Van"}));
    ASSERT_FALSE(guarded);
    EXPECT_EQ(guarded.error().message, std::string(kOnlineGuardPrefix) + "nhập Excel danh mục vật tư.");
    // Only A, from the purchasing import, is stored; B was stopped by the guard.
    EXPECT_EQ(items().size(), 1u);
}

// The catalog list as the catalog view exports it: twelve columns, newest
// item first, attributes as "key: value | key: value".
struct CatalogExport {
    // There is no stock column, so a list imported into an empty catalog brings no opening stock.
    // The seeded items of the round trip all have stock 0 for the comparison to make sense.
    std::vector<std::string> headers = {"Mã SKU",  "Tên vật tư / Dịch vụ", "Nhóm hàng",          "ĐVT",
                                        "Giá vốn", "Giá bán",              "Mô tả",              "Thuộc tính mở rộng",
                                        "Giá sàn", "Tồn tối thiểu",        "Theo dõi Serial",    "Vị trí / Kệ kho"};
    std::vector<excel::ExportColumnKind> kinds;
    std::vector<std::vector<std::string>> rows;

    // Builds headers, kinds and rows as parallel lists: entry n of each describes the same column,
    // so a column added to one must be added at the same place in the others.
    explicit CatalogExport(const std::vector<CatalogItem>& items) {
        using K = excel::ExportColumnKind;
        kinds = {K::Text, K::Text,    K::Text,    K::Text,     K::Integer, K::Integer,
                 K::Text, K::Text,    K::Integer, K::Quantity, K::Integer, K::Text};
        for (const CatalogItem& i : items) {
            std::string attributes;
            for (const auto& [k, v] : i.custom_fields) {
                if (!attributes.empty()) attributes += " | ";
                attributes += k + ": " + v;
            }
            // Flags and numbers are passed as text and the kinds tell the exporter how to treat
            // them. A negative floor price is written as 0, which the import reads as no floor.
            rows.push_back({i.sku, i.name, i.category, i.unit, std::to_string(i.cost_price),
                            std::to_string(i.sell_price), i.description, attributes,
                            std::to_string(std::max<std::int64_t>(i.floor_price, 0)),
                            format_quantity(i.min_stock_qty), i.serial_tracked ? "1" : "0", i.bin_location});
        }
    }
};

TEST_F(CatalogImport, ExportedListImportsBackUnchanged) {
    // The texts are chosen to be hard to carry through a file: quotes, commas and semicolons, and
    // cells starting with =, +, - or @, which spreadsheets may take for formulas. The last item
    // has no SKU and can be found again only by its name.
    insert_item(
        "('6ES7214-1AG40', 'Bộ PLC \"S7-1200\", CPU 1214C', 'PLC & Tự động hóa', 'Bộ', 6200000, 8500000, "
        "7200000, 'c', 0, 2.5, 1, 'Kệ A1-01', '{\"brand\":\"Siemens\",\"warranty\":\"12 tháng\"}', "
        "'- Bảo hành; đổi mới 30 ngày', ''), "
        "('=A1', '+Nguồn tổ ong', '', 'Cái', 0, 650000, 0, '', 0, 0, 0, '', '{}', '@ghi chú', ''), "
        "('', 'Dịch vụ lắp đặt', 'Dịch vụ', 'Gói', 0, 1500000, 0, '', 0, 0, 0, '', '{}', '', '')");
    const std::vector<CatalogItem> original = items();
    const CatalogExport exported(original);

    // Compares what the list carries. Ids, stock, image and timestamps are left out because the
    // exported columns do not contain them.
    auto same_fields = [](const CatalogItem& a, const CatalogItem& b) {
        return a.sku == b.sku && a.name == b.name && a.category == b.category && a.unit == b.unit &&
               a.cost_price == b.cost_price && a.sell_price == b.sell_price &&
               a.floor_price == b.floor_price && a.min_stock_qty == b.min_stock_qty &&
               a.serial_tracked == b.serial_tracked && a.bin_location == b.bin_location &&
               a.custom_fields == b.custom_fields && a.description == b.description;
    };
    int round = 0;
    for (const char* file : {"danh_muc.xlsx", "danh_muc.csv"}) {
        const auto path = dir.root() / file;
        ASSERT_TRUE(excel::export_table_xlsx(path, "DanhMucVatTu", exported.headers, exported.rows,
                                             exported.kinds));
        // Back into the same catalog: every row finds its item and changes nothing.
        EXPECT_EQ(import_ok(path), (CatalogImportCounts{0, 3, 0, true, 0})) << file;
        const auto again = items();
        ASSERT_EQ(again.size(), original.size()) << file;
        // Nothing was inserted, so both lists have the same order and can be compared index by
        // index.
        for (std::size_t i = 0; i < again.size(); ++i)
            EXPECT_TRUE(same_fields(again[i], original[i])) << file << " row " << i << ": " << again[i].name;

        // Into an empty catalog: the same items come back (the file lists
        // the newest first, so they return in the opposite id order).
        auto fresh = test::open_test_database(dir, fmt::format("fresh{}.db", round++), StorageMode::Offline);
        auto counts = import_catalog_file(fresh, admin, access, path);
        ASSERT_TRUE(counts) << counts.error().message;
        EXPECT_EQ(*counts, (CatalogImportCounts{3, 0, 0, true, 0})) << file;
        auto rebuilt = db::list_catalog_items(fresh);
        ASSERT_TRUE(rebuilt);
        ASSERT_EQ(rebuilt->size(), original.size());
        // With three items, original[0] is compared with rebuilt[2], and so on down to original[2]
        // with rebuilt[0].
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_TRUE(same_fields((*rebuilt)[original.size() - 1 - i], original[i]))
                << file << " item " << original[i].name;
    }
}

TEST(CatalogImportCells, CustomFieldCells) {
    struct Case {
        std::string cell;
        CustomFieldValues values;
    };
    const std::vector<Case> cases = {
        {"Điện áp: 220V | Công suất: 2kW", {{"cong_suat", "2kW"}, {"dien_ap", "220V"}}},
        {"brand: Siemens | warranty: 12 tháng", {{"brand", "Siemens"}, {"warranty", "12 tháng"}}},
        {"{\"Hãng SX\":\"Siemens\",\"Xuất xứ\":\"Đức\"}", {{"hang_sx", "Siemens"}, {"xuat_xu", "Đức"}}},
        {"{\"a\": \" x \", \"b\": \"  \", \" \": \"y\"}", {{"a", "x"}}},
        {"{\"A\": \"1\", \"a\": \"2\"}", {{"a", "2"}}},  // a later key replaces an earlier one
        {"Model: X | model: Y", {{"model", "Y"}}},
        {"url: http://x | không có dấu | : v | k:", {{"url", "http://x"}}},
        {"{\"n\": 5}", {{"n", "5}"}}},  // not an object of texts: read as pieces
        {"brand: Velkor\nwarranty: 12 tháng\r\norigin: Đức | model: X1",
         {{"brand", "Velkor"}, {"model", "X1"}, {"origin", "Đức"}, {"warranty", "12 tháng"}}},  // one per line
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_catalog_custom_fields(c.cell), c.values) << c.cell;
    // Header lookup takes the normalised form of a header cell and returns the field it stands
    // for, or 255 when no field is known under that name.
    EXPECT_EQ(catalog_header_field("ma_sku"), kCatalogSku);
    EXPECT_EQ(catalog_header_field("ghi_chu"), kCatalogDescription);
    EXPECT_EQ(catalog_header_field("custom_col"), 255);
    EXPECT_EQ(catalog_header_field(""), 255);
}

}  // namespace
}  // namespace zarem::imports
