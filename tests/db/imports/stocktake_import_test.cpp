/*
 * Runs the stocktake import on small CSV and XLSX files and checks the preview it returns. The
 * fixture fills catalog_items with five items whose stock and reserved quantities each set up one
 * case; a test then writes a count file, imports it through preview_ok and compares the lists and
 * counters of the preview. The preview only proposes changes, so the stock in the database must
 * stay as seeded. Tests that expect a refusal call import_stocktake_file directly and compare the
 * error message.
 */
#include "db/imports/stocktake_import.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "db/imports/import_access.h"
#include "db/imports/import_fixtures.h"

namespace zarem::imports {
namespace {

// The quantity reader's words for a text that is no quantity.
std::string kNotAQuantity(std::string_view typed) {
    // The cell text is echoed as typed, so a comparison of the whole message also shows that the
    // right cell was refused.
    return fmt::format("Tồn thực tế kiểm kê không hợp lệ: \"{}\" không phải số lượng (vd: 5 hoặc 4,5).", typed);
}

using test::actor_with_role;

class StocktakeImport : public test::ImportFixture {
protected:
    const zarem::Actor keeper = actor_with_role(UserRole::Purchasing);

    void SetUp() override {
        // B is stored with blanks around its SKU, to prove that matching trims the stored side
        // too. C has all 5 pieces reserved, so a count below 5 conflicts. E is 1e-10 above 2, so a
        // count of 2 must pass as unchanged.
        exec("INSERT INTO catalog_items (sku, name, stock_qty, reserved_qty) VALUES "
             "('A', 'Ống A', 10, 0), (' B ', 'Van B', 3, 0), ('C', 'Co C', 5, 5), "
             "('D', 'Ống D', 2, -1), ('E', 'Tê E', 2.0000000001, 0)");
    }
    // A failed import is recorded and turned into an empty preview, so the test goes on and its
    // later comparisons fail too. The error is read only when the expectation fails, since gtest
    // evaluates the streamed part only then.
    StocktakePreview preview_ok(const std::filesystem::path& path) {
        auto preview = import_stocktake_file(db, keeper, access, path);
        EXPECT_TRUE(preview) << preview.error().message;
        return preview.value_or(StocktakePreview{});
    }
    // TRIM is needed to find B, which is stored as ' B '. The SKU is pasted into the SQL text, so
    // pass plain literals without quotes.
    std::int64_t id_of(std::string_view sku) {
        return count(std::string("SELECT id FROM catalog_items WHERE TRIM(sku) = '") + std::string(sku) + "'");
    }
};

TEST_F(StocktakeImport, HeaderFileComparedWithTheCatalog) {
    // The header is row 1, so the row numbers expected below start at 2 for the first count.
    const auto path = write_csv("kiemke.csv", {"Mã SKU,Tên vật tư,Tồn thực tế kiểm kê,Ghi chú",
                                               "A,,12,đếm lại",       // row 2
                                               "b,,3,",               // equal to the stock
                                               "C,,4,",               // below what orders hold
                                               "D,,-3,",              // row 5
                                               "X,,abc,",             // row 6
                                               "E,,  ,",              // blank count
                                               ",,7,",                // no item named at all
                                               "zzz,,1,",
                                               "a,,15,lần 2",         // repeats A: the later count wins
                                               "NOPE,ống d,1,",       // unknown SKU, known name
                                               "A,,15,lần 3",
                                               "E,,2,"});
    const StocktakePreview p = preview_ok(path);
    EXPECT_EQ(p.file_name, "kiemke.csv");
    // A is counted 12, 15 and 15 against a stock of 10, and the last count gives 15 - 10 = 5. D's
    // own row is refused for -3, but the NOPE row reaches D by name with a count of 1, giving 1 -
    // 2 = -1.
    EXPECT_EQ(p.adjustments, (std::vector<StocktakeAdjustment>{{"A", "Ống A", 10, 15, 5}, {"D", "Ống D", 2, 1, -1}}));
    // An entry carries the cells as the file has them beside the id of the matched item: D's entry
    // keeps the unknown SKU NOPE. The name "ống d" finds "Ống D", so accented capitals fold here.
    // A's note comes from its last row, not from "đếm lại".
    EXPECT_EQ(p.entries_to_apply,
              (std::vector<StocktakeEntry>{{id_of("A"), "A", "", "lần 3", 15}, {id_of("D"), "NOPE", "ống d", "", 1}}));
    EXPECT_EQ(p.not_found, (std::vector<std::string>{"zzz"}));
    // C is counted 4 while orders hold 5, so it is listed here and is neither an adjustment nor an
    // entry to apply.
    EXPECT_EQ(p.reserved_conflicts, (std::vector<StocktakeReservedConflict>{{"C", "Co C", 4, 5}}));
    // Each refusal gives the quantity reader's reason (once a bare "Giá trị
    // số lượng kiểm kê không hợp lệ", which said nothing of why).
    EXPECT_EQ(p.invalid_rows, (std::vector<StocktakeInvalidRow>{
                                  {"D", "-3", "Tồn thực tế kiểm kê không được âm.", 5},
                                  {"X", "abc", kNotAQuantity("abc"), 6}}));
    // A key is listed once however often it repeats, and in lower case. E is absent although it
    // has two rows, because its blank count is no count to repeat.
    EXPECT_EQ(p.repeated_keys, (std::vector<std::string>{"a"}));
    EXPECT_EQ(p.unchanged_count, 2u);  // B, and E within 1e-9
    EXPECT_EQ(p.blank_count, 1u);
    // Nothing was written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items WHERE sku = 'A' AND stock_qty = 10"), 1);
}

TEST_F(StocktakeImport, NameColumnAloneMatchesByName) {
    const StocktakePreview p = preview_ok(write_csv("ten.csv", {"Tên hàng,SL kiểm kê", " VAN B ,7", "Co C,5"}));
    EXPECT_EQ(p.adjustments, (std::vector<StocktakeAdjustment>{{"B", "Van B", 3, 7, 4}}));
    // A count equal to what orders hold is fine; C's stock is already 5.
    EXPECT_EQ(p.unchanged_count, 1u);
    EXPECT_TRUE(p.reserved_conflicts.empty());
}

TEST_F(StocktakeImport, BareListIsReadByPosition) {
    // Without a header the cells are read as SKU, count and note, and the first line is already
    // data. A goes from 10 to 11 and D from 2 to 4.
    const StocktakePreview p = preview_ok(write_csv("bare.csv", {"A,11,ghi chú", "D,4"}));
    EXPECT_EQ(p.adjustments, (std::vector<StocktakeAdjustment>{{"A", "Ống A", 10, 11, 1}, {"D", "Ống D", 2, 4, 2}}));
    EXPECT_EQ(p.entries_to_apply[0].note, "ghi chú");
}

TEST_F(StocktakeImport, FilesThatAreNoStocktakeAreRefused) {
    struct Case {
        const char* name;
        std::string csv;
        const char* message;
    };
    // The two messages separate a file with no recognisable count column from one whose counts are
    // all missing. The bare lists mark the limits of reading by position: the two-row,
    // three-column list of the previous test is accepted, while one row, four columns or a second
    // cell that is no number are not.
    const std::vector<Case> cases = {
        {"a catalog export", test::csv_text({"Mã SKU,Tên vật tư / Dịch vụ,Giá bán", "A,Ống A,100"}),
         kStocktakeNoCountedColumnMessage},
        {"a bare list whose second cell is no number", test::csv_text({"A,mười", "B,2"}),
         kStocktakeNoCountedColumnMessage},
        {"a bare list of one row", test::csv_text({"A,5"}), kStocktakeNoCountedColumnMessage},
        {"a bare list four columns wide", test::csv_text({"A,5,x,y", "B,2"}), kStocktakeNoCountedColumnMessage},
        {"every count blank", test::csv_text({"SKU,Tồn thực tế", "A,", "B, "}), kStocktakeNoCountsMessage},
        {"no rows at all", "", kStocktakeNoCountsMessage},
    };
    for (const auto& c : cases) {
        auto preview = import_stocktake_file(db, keeper, access, write_file("no.csv", c.csv));
        ASSERT_FALSE(preview) << c.name;
        EXPECT_EQ(preview.error().message, c.message) << c.name;
    }
}

TEST_F(StocktakeImport, WorkbookRowNumbersAreTheSheetRows) {
    const auto path = dir.root() / "kiểm kê tháng 3.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "MauKiemKeKho");
    // The writer counts rows from 0, so index 3 below is sheet row 4, the number the refusal must
    // show. A reader that numbered only the filled rows would say 2.
    worksheet_write_string(ws, 0, 0, "SKU", nullptr);
    worksheet_write_string(ws, 0, 1, "Tồn thực tế kiểm kê", nullptr);
    worksheet_write_string(ws, 3, 0, "A", nullptr);  // rows 2 and 3 left empty
    worksheet_write_string(ws, 3, 1, "-2", nullptr);
    worksheet_write_string(ws, 4, 0, "B", nullptr);
    worksheet_write_number(ws, 4, 1, 3, nullptr);
    // Closing is what writes the file, so it has to come before the import opens it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const StocktakePreview p = preview_ok(path);
    EXPECT_EQ(p.file_name, "kiểm kê tháng 3.xlsx");
    EXPECT_EQ(p.invalid_rows, (std::vector<StocktakeInvalidRow>{{"A", "-2", "Tồn thực tế kiểm kê không được âm.", 4}}));
    EXPECT_EQ(p.unchanged_count, 1u);
}

// The preview names the first rows refused and counts the rest: seven
// refused, five named, "… và 2 dòng khác.".
TEST(StocktakeInvalidRowsText, NamesTheFirstRowsAndCountsTheRest) {
    struct Case {
        std::size_t rows;
        std::string tail;  // empty: no count of the rest
    };
    const Case cases[] = {{1, ""}, {5, ""}, {6, " … và 1 dòng khác."}, {7, " … và 2 dòng khác."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<StocktakeInvalidRow> rows;
        // Rows are numbered from 2, so the sixth one is row 7, the first that must not be named.
        for (std::size_t i = 0; i < c.rows; ++i)
            rows.push_back({"SKU-" + std::to_string(i), "1e9", kNotAQuantity("1e9"), i + 2});
        const std::string text = stocktake_invalid_rows_text(rows);
        // The opening gives the total, not the number of rows named: seven rows begin with "Có 7
        // dòng" although five are listed.
        EXPECT_TRUE(text.starts_with(fmt::format("Có {} dòng số liệu không hợp lệ (sẽ bị bỏ qua): Dòng 2 (SKU-0): "
                                                 "\"1e9\" — {}",
                                                 c.rows, kNotAQuantity("1e9"))))
            << text;
        EXPECT_EQ(text.find("Dòng 7 ("), std::string::npos) << text;  // the sixth row is counted, not named
        if (c.tail.empty()) EXPECT_EQ(text.find("dòng khác"), std::string::npos) << text;
        else EXPECT_TRUE(text.ends_with(c.tail)) << text;
    }
}

TEST_F(StocktakeImport, RoleAndSignInAreCheckedBeforeTheFile) {
    for (UserRole role : {UserRole::Sales, UserRole::Accountant}) {
        // This file is never created. Getting the role message instead of a file error shows that
        // the role is checked first.
        auto refused = import_stocktake_file(db, actor_with_role(role), access, dir.root() / "khong_co.csv");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, kStocktakeImportNotAllowedMessage);
    }
    go_online_signed_out();
    auto guarded = import_stocktake_file(db, keeper, access, write_csv("ok.csv", {"SKU,Thực tế", "A,1"}));
    ASSERT_FALSE(guarded);
    EXPECT_EQ(guarded.error().message, std::string(kOnlineGuardPrefix) + "nhập kiểm kê kho Excel.");
}

}  // namespace
}  // namespace zarem::imports

namespace zarem::imports {
namespace {

TEST_F(StocktakeImport, CountsOfCountedUnitsAreWholeAndTheReaderBoundsThem) {
    // CAI-2 has a stock of 2.5 in a unit counted whole, so a count equal to the stock can be told
    // from a new fractional count.
    exec("INSERT INTO catalog_items (sku, name, unit, stock_qty) VALUES ('CAI-1', 'Ổ cắm', 'Cái', 2), "
         "('MET-1', 'Cáp', 'Mét', 2), ('CAI-2', 'Công tắc', 'Cái', 2.5)");
    const auto path = write_csv("whole.csv", {"Mã SKU,Tên vật tư,Tồn thực tế kiểm kê", "CAI-1,,\"4,5\"",
                                              "MET-1,,\"4,5\"", "CAI-2,,\"2,5\"", "A,,1e9", "b,,1000000000000000"});
    const StocktakePreview p = preview_ok(path);
    // The expected order is 5, 6, 2 and not the file order: the refusals of the quantity reader
    // come first, and the whole-unit refusal, which needs the matched item's unit, follows them.
    std::vector<std::pair<std::size_t, std::string>> invalid;
    for (const StocktakeInvalidRow& r : p.invalid_rows) invalid.emplace_back(r.row_number, r.counted_text + " " + r.message);
    // Half a socket is a slip; metres may be cut; a count equal to the stock
    // changes nothing and is left alone; no count beyond the quantity bound.
    EXPECT_EQ(invalid, (std::vector<std::pair<std::size_t, std::string>>{
                           {5, "1e9 " + kNotAQuantity("1e9")},
                           {6, "1000000000000000 Tồn thực tế kiểm kê vượt quá 1.000.000.000.000."},
                           {2, "4,5 Tồn thực tế kiểm kê phải là số nguyên với đơn vị \"Cái\" (vd: 5)."}}));
    // Only 4,5 metres is left to apply. CAI-2's 2,5 equals its stock and is the one unchanged
    // item.
    ASSERT_EQ(p.entries_to_apply.size(), 1u);
    EXPECT_EQ(p.entries_to_apply[0].sku, "MET-1");
    EXPECT_EQ(p.unchanged_count, 1u);
}

}  // namespace
}  // namespace zarem::imports
