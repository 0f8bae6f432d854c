/*
 * Assigns the rows of a supplier's price sheet to sourcing requests and checks what is loaded,
 * what is only counted as unmatched and what is refused with a reason. A row is tied to a request
 * by its code, its SKU or its item name, and by position when the rows name nothing and there are
 * as many of them as requests. Every test parses against the fixture's three requests, and a
 * loaded row carries both the index in that list and the request's id.
 */
#include "utils/sourcing_price_import.h"

#include <gtest/gtest.h>

namespace zarem {
namespace {

// Only these four fields are set. The unit matters because a sheet's unit is reported only when it
// differs from the request's.
SourcingRequest request(std::int64_t id, std::string sku, std::string name, std::string unit = "cái") {
    SourcingRequest q;
    q.id = id;
    q.sku = std::move(sku);
    q.item_name = std::move(name);
    q.unit = std::move(unit);
    return q;
}

class SourcingPriceImportTest : public ::testing::Test {
protected:
    // The order is part of the tests: position matching hands out indices 0, 1, 2, and expected
    // rows name them beside the ids 15, 16, 17. The third request has no SKU, so it has to be
    // reached some other way.
    std::vector<SourcingRequest> requests = {
        request(15, "CB-10", "Cầu dao 10A"),
        request(16, "ONG-20", "Ống PPR 20", "cây"),
        request(17, "", "Băng keo điện"),
    };
};

TEST_F(SourcingPriceImportTest, ReadsAHeaderedSheet) {
    // The title above the header and the total row at the end are neither loaded nor counted as
    // unmatched. Each of the three rows between them names its request in a different way: by
    // code, by SKU and by item name.
    TableRows rows = {
        {"Bảng giá NCC"},
        {"Mã dòng", "Mã SKU", "Tên vật tư", "ĐVT", "Giá chào", "Tiến độ giao hàng"},
        {"SR#15", "", "", "", "1.250.000", "2 tuần"},
        {"", "ong-20", "", "Cây", "30.000", "-"},
        {"", "", "băng keo  ĐIỆN", "cuộn", "", "—"},
        {"Tổng cộng", "", "", "", "1.280.000"},
    };
    SourcingPriceImport r = parse_sourcing_price_import(requests, rows);
    EXPECT_EQ(r.unmatched_count, 0u);
    ASSERT_EQ(r.rows.size(), 3u);
    // In these values the price comes first, the unit third and the lead time fourth, followed by
    // the request's index and id.
    EXPECT_EQ(r.rows[0], (SourcingPriceRow{1'250'000, std::nullopt, std::nullopt, "2 tuần", 0, 15}));
    // "Cây" differs from the stored unit only in case, so no unit is reported, and a lone dash as
    // lead time counts as none.
    EXPECT_EQ(r.rows[1], (SourcingPriceRow{30'000, std::nullopt, std::nullopt, std::nullopt, 1, 16}));
    // The price is blank, yet the differing unit is enough for the row to be loaded.
    EXPECT_EQ(r.rows[2], (SourcingPriceRow{std::nullopt, std::nullopt, "cuộn", std::nullopt, 2, 17}));
}

TEST_F(SourcingPriceImportTest, FixedLayoutsWithoutAHeader) {
    // Position is used only when the rows that count are as many as the requests: three prices
    // fill indices 0 to 2, while two or four leave every row unmatched. Blank and total rows do
    // not count, so 100, blank, total, 200, 300 still makes three. A first row that is no header
    // is treated as data, which is why two cases expect one unmatched row.
    struct Case {
        const char* name;
        TableRows rows;
        std::vector<SourcingPriceRow> expected;
        // Cases that leave this out expect every row to be either matched or skipped.
        std::size_t unmatched = 0;
    } cases[] = {
        {"one heading is no header", {{"Đơn giá", "Ghi chú", "x"}, {"CB-10", "100", "3 ngày"}},
         {{100, std::nullopt, std::nullopt, "3 ngày", 0, 15}}, 1},
        {"sku and price", {{"CB-10", "100"}, {"ONG-20", "200"}},
         {{100, std::nullopt, std::nullopt, std::nullopt, 0, 15}, {200, std::nullopt, std::nullopt, std::nullopt, 1, 16}}},
        {"price and lead time by position", {{"100", "1 tuần"}, {"200", "2 tuần"}, {"300", ""}},
         {{100, std::nullopt, std::nullopt, "1 tuần", 0, 15},
          {200, std::nullopt, std::nullopt, "2 tuần", 1, 16},
          {300, std::nullopt, std::nullopt, std::nullopt, 2, 17}}},
        {"price only", {{"100"}, {"200"}, {"300"}},
         {{100, std::nullopt, std::nullopt, std::nullopt, 0, 15},
          {200, std::nullopt, std::nullopt, std::nullopt, 1, 16},
          {300, std::nullopt, std::nullopt, std::nullopt, 2, 17}}},
        {"one row too many: all unmatched", {{"100"}, {"200"}, {"300"}, {"400"}}, {}, 4},
        {"one row too few: all unmatched", {{"100"}, {"200"}}, {}, 2},
        {"totals and blanks keep positions", {{"100"}, {}, {"Tổng cộng"}, {"200"}, {"300"}},
         {{100, std::nullopt, std::nullopt, std::nullopt, 0, 15},
          {200, std::nullopt, std::nullopt, std::nullopt, 1, 16},
          {300, std::nullopt, std::nullopt, std::nullopt, 2, 17}}},
        {"request ids in column 0", {{"x", "y", "z"}, {"sr#17", "500", "ngay"}},
         {{500, std::nullopt, std::nullopt, "ngay", 2, 17}}, 1},
    };
    for (const auto& c : cases) {
        SourcingPriceImport r = parse_sourcing_price_import(requests, c.rows);
        EXPECT_EQ(r.rows, c.expected) << c.name;
        EXPECT_EQ(r.unmatched_count, c.unmatched) << c.name;
    }
}

TEST_F(SourcingPriceImportTest, RequestIdsSkusAndNames) {
    TableRows header = {{"Mã dòng", "SKU", "Tên vật tư", "ĐVT", "Đơn giá"}};
    struct Case {
        const char* name;
        std::vector<std::string> row;
        // Empty when no row may be loaded; whether the row was refused or merely passed over is
        // not checked in this test.
        std::optional<std::int64_t> id;
        // Set when the sheet's SKU, as written, is neither the request's SKU nor its item name.
        // "ONG20" finds "ONG-20" once separators are ignored, but is still a different spelling,
        // so it comes back as new.
        std::optional<std::string> new_sku = std::nullopt;
    } cases[] = {
        {"SR- prefix", {"SR-0016", "", "", "", "9"}, 16},
        {"hash prefix", {"#15", "", "", "", "9"}, 15},
        {"plain number", {" 17 ", "", "", "", "9"}, 17},
        {"mixed case prefix reads no id", {"Sr-15", "ONG-20", "", "", "9"}, 16},
        {"zero is no id", {"0", "CB-10", "", "", "9"}, 15},
        {"negative is no id", {"-5", "", "", "", "9"}, std::nullopt},
        // A code of no request names no line: it never falls back to its SKU
        // (below, the row is refused by its code).
        {"unknown id is no sku match", {"SR#99", "cb-10", "", "", "9"}, std::nullopt},
        {"compact sku", {"", "ONG20", "", "", "9"}, 16, "ONG20"},
        // Only ASCII case is ignored when telling a new SKU from the name.
        {"sku written as the name", {"", "BĂNG KEO ĐIỆN", "", "", "9"}, 17, "BĂNG KEO ĐIỆN"},
        {"sku written as the name, same letters", {"", "BăNG KEO điệN", "", "", "9"}, 17},
        {"sku equal to item name gives no new sku", {"", "cầu dao 10a", "", "", "9"}, 15},
        {"dash sku is a new sku", {"", "-", "Cầu dao 10A", "", "9"}, 15, "-"},
        {"em dash sku is none", {"", "—", "Cầu dao 10A", "", "9"}, 15},
        {"only a name is passed over", {"", "", "Cầu dao 10A", "", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        // One data row against three requests keeps matching by position out of play, so the
        // result depends on the named cells alone.
        TableRows rows = header;
        rows.push_back(c.row);
        SourcingPriceImport r = parse_sourcing_price_import(requests, rows);
        if (!c.id) {
            EXPECT_TRUE(r.rows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.rows.size(), 1u) << c.name;
        EXPECT_EQ(r.rows[0].request_id, *c.id) << c.name;
        EXPECT_EQ(r.rows[0].new_sku, c.new_sku) << c.name;
    }
}

TEST_F(SourcingPriceImportTest, ARequestIsTakenOnce) {
    TableRows rows = {{"SKU", "Đơn giá"}, {"CB-10", "100"}, {"cb-10", "90"}, {"ZZZ-1", "5"}, {"CB-10", "", }};
    SourcingPriceImport r = parse_sourcing_price_import(requests, rows);
    ASSERT_EQ(r.rows.size(), 1u);
    // The first row wins: 100 is kept and the later 90 does not replace it.
    EXPECT_EQ(r.rows[0].unit_price, 100);
    // The unknown SKU matches nothing; the second and third CB-10 are named
    // as repeats of row 2, not dropped in silence.
    EXPECT_EQ(r.unmatched_count, 1u);
    // Row numbers start at 1 with the header, so the first CB-10 is row 2 and its repeats are rows
    // 3 and 5. The value is quoted as written in the sheet, and the repeat in row 5 is reported
    // although it has no price.
    EXPECT_EQ(r.refused,
              (std::vector<ImportRefusal>{
                  {3, "Mã SKU", "cb-10", "Mã SKU trùng với dòng 2 trong tệp; dòng này không được nạp."},
                  {5, "Mã SKU", "CB-10", "Mã SKU trùng với dòng 2 trong tệp; dòng này không được nạp."}}));
}

TEST_F(SourcingPriceImportTest, LeadTimeWithoutPriceAndEmptyInputs) {
    // A lead time alone is enough to load a row, and the range "3-5 ngày" is kept as text.
    TableRows rows = {{"Mã hàng", "Tiến độ"}, {"ONG-20", "3-5 ngày"}};
    SourcingPriceImport r = parse_sourcing_price_import(requests, rows);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (SourcingPriceRow{std::nullopt, std::nullopt, std::nullopt, "3-5 ngày", 1, 16}));

    // Without requests no row can be loaded, and without rows there is nothing to count as
    // unmatched.
    EXPECT_TRUE(parse_sourcing_price_import({}, rows).rows.empty());
    EXPECT_EQ(parse_sourcing_price_import(requests, {}).unmatched_count, 0u);
}

// A row is matched by the line it names, or refused by name: a code of no
// request never lands on the line its SKU or position would give, and a
// repeat names the row that really answered the line.
TEST_F(SourcingPriceImportTest, ARowNamingNoLineIsRefusedByItsCode) {
    const std::vector<std::string> header = {"Mã dòng", "Mã SKU", "Đơn giá NCC", "Tiến độ giao hàng"};
    // Narrows a loaded row to what the cases below state. The defaulted comparison lets whole
    // vectors be compared, so order and number of rows are checked too.
    struct Loaded {
        std::int64_t request_id;
        std::optional<std::int64_t> price;
        std::optional<std::string> lead;
        bool operator==(const Loaded&) const = default;
    };
    // Leaves out the reason, which is checked separately further down for selected codes.
    struct Refused {
        std::size_t row;
        std::string column;
        std::string value;
        bool operator==(const Refused&) const = default;
    };
    // In the first case row 4 names SR#15 again but is refused for its price, not as a repeat,
    // because row 2 was refused and never answered that line. In the last case three rows face
    // three requests, yet each names a code, so position may not place them.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<Loaded> loaded;
        std::vector<Refused> refused;
    } cases[] = {
        {"a refused price, a code of no line, a negative price",
         {{"SR#15", "CB-10", "5tr", ""}, {"SR#99", "CB-10", "100.000", "3 ngày"}, {"SR#15", "CB-10", "-5", ""}},
         {},
         {{2, "Đơn giá NCC", "5tr"}, {3, "Mã dòng", "SR#99"}, {4, "Đơn giá NCC", "-5"}}},
        {"the named line keeps its own row",
         {{"SR#99", "CB-10", "100.000", "3 ngày"}, {"SR#15", "CB-10", "120.000", "1 tuần"}},
         {{15, 120'000, "1 tuần"}},
         {{2, "Mã dòng", "SR#99"}}},
        {"a repeat names the row that answered",
         {{"SR#15", "", "120.000", ""}, {"SR#99", "", "1", ""}, {"SR#15", "", "130.000", ""}},
         {{15, 120'000, std::nullopt}},
         {{3, "Mã dòng", "SR#99"}, {4, "Mã dòng", "SR#15"}}},
        {"a blank code still matches by SKU",
         {{"", "ONG-20", "30.000", ""}},
         {{16, 30'000, std::nullopt}},
         {}},
        // As many rows as lines: position is the last resort of rows naming nothing.
        {"position never answers for a named row",
         {{"SR#98", "", "1", ""}, {"SR#97", "", "2", ""}, {"SR#96", "", "3", ""}},
         {},
         {{2, "Mã dòng", "SR#98"}, {3, "Mã dòng", "SR#97"}, {4, "Mã dòng", "SR#96"}}},
    };
    for (const auto& c : cases) {
        // The header takes row 1, so the first data row of a case is row 2 in the expected
        // refusals.
        TableRows rows = {header};
        for (const auto& r : c.rows) rows.push_back(r);
        const SourcingPriceImport r = parse_sourcing_price_import(requests, rows);
        std::vector<Loaded> loaded;
        for (const auto& row : r.rows) loaded.push_back({row.request_id, row.unit_price, row.lead_time});
        EXPECT_EQ(loaded, c.loaded) << c.name;
        std::vector<Refused> refused;
        for (const auto& f : r.refused) refused.push_back({f.row_number, f.column, f.value});
        EXPECT_EQ(refused, c.refused) << c.name;
        for (const auto& f : r.refused) {
            if (f.column == "Mã dòng" && f.value == "SR#99") {
                EXPECT_EQ(f.reason, "Mã dòng SR#99 không thuộc yêu cầu nào trong nhóm này; dòng này không được nạp.")
                    << c.name;
            }
            // The text can name row 2 outright: in the one case that refuses SR#15 by its code,
            // the row that answered is the first data row.
            if (f.column == "Mã dòng" && f.value == "SR#15") {
                EXPECT_EQ(f.reason, "Mã dòng trùng với dòng 2 trong tệp; dòng này không được nạp.") << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace zarem
