/*
 * Checks the import of a bill of materials from a pasted or loaded table.
 * detect_bom_column_mapping gives each column a role, from a heading row if it finds one and from
 * the cell contents otherwise. parse_bom_lines then reads the rows with those roles and sorts them
 * into lines, skipped rows and errors, and matches each line with the catalogue to get its status.
 * The tests take these stages one by one, then run the detected mapping through the parser, and
 * end with a limit on the time spent on a huge cell. Rows, roles and labels go together by column
 * position, so they must stay aligned.
 */
#include "utils/bom_importer.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/bounded_run.h"

namespace zarem {
namespace {
using R = BomColumnRole;

// One digit per column, so a failure prints two short strings to compare; a missing or extra
// column shows as a difference in length.
std::string roles_text(const std::vector<BomColumnRole>& roles) {
    std::string s;
    for (auto r : roles) s += std::to_string(static_cast<int>(r));
    return s;
}

// The row with the most recognised headings wins, and of equals the earlier: in the last case the
// first row has two and the second four, so the header is row 1. The index counts from 0 and
// includes blank rows, which puts the heading under a title and a blank row at 2. A table of two
// columns is content with one heading. Note may be given to several columns, but a second Sku
// column gets Skip.
TEST(BomColumnDetection, FindsTheHeaderRowByItsHeadings) {
    struct Case {
        const char* name;
        TableRows rows;
        std::vector<BomColumnRole> roles;
        std::size_t header_row;
    } cases[] = {
        {"full heading row",
         {{"STT", "Mã hàng", "Tên hàng", "ĐVT", "SL", "Đơn giá", "Thành tiền", "Ghi chú"}, {"1", "A", "B", "cái", "2"}},
         {R::Skip, R::Sku, R::Name, R::Unit, R::Qty, R::UnitPrice, R::Skip, R::Note}, 0},
        {"title above the heading",
         {{"BẢNG KHỐI LƯỢNG VẬT TƯ"}, {}, {"TT", "Tên vật tư", "Khối lượng"}, {"1", "Cáp", "5"}},
         {R::Skip, R::Name, R::Qty}, 2},
        {"equal scores keep the earlier row",
         {{"Tên", "SL", ""}, {"Name", "Qty", ""}, {"x", "1", "y"}}, {R::Name, R::Qty, R::Skip}, 0},
        {"second Sku column stays Skip", {{"Mã hàng", "Model", "x"}, {"a", "b", "c"}}, {R::Sku, R::Skip, R::Skip}, 0},
        {"several notes", {{"Ghi chú", "Hãng SX", "Xuất xứ"}}, {R::Note, R::Note, R::Note}, 0},
        {"two columns need one heading", {{"Tên", "x"}, {"Ống", "5"}}, {R::Name, R::Skip}, 0},
        {"total wins over goods words", {{"Tổng tiền hàng", "Tên hàng", "Số lượng"}}, {R::Skip, R::Name, R::Qty}, 0},
        {"quantity before price", {{"Số lượng x Đơn giá", "Tên"}}, {R::Qty, R::Name}, 0},
        {"model inside a heading is Sku", {{"Model / Tên", "SL"}}, {R::Sku, R::Qty}, 0},
        {"hang alone is a note, ma hang a sku", {{"Hãng", "Mã hàng", "Số lượng"}}, {R::Note, R::Sku, R::Qty}, 0},
        {"later and better row wins",
         {{"Tên", "SL", "", ""}, {"Mã SP", "Tên sản phẩm", "ĐVT", "SL"}}, {R::Sku, R::Name, R::Unit, R::Qty}, 1},
    };
    for (const auto& c : cases) {
        BomColumnMapping m = detect_bom_column_mapping(c.rows);
        EXPECT_TRUE(m.has_header) << c.name;
        EXPECT_EQ(roles_text(m.roles), roles_text(c.roles)) << c.name;
        EXPECT_EQ(m.header_row, c.header_row) << c.name;
        EXPECT_EQ(m.labels.size(), m.roles.size()) << c.name;
    }
    // The heading row is shorter than the widest row, so a label is added, empty, for the third
    // column. Labels are trimmed.
    BomColumnMapping m = detect_bom_column_mapping({{" Tên hàng ", "SL"}, {"a", "b", "c"}});
    EXPECT_EQ(m.labels, (std::vector<std::string>{"Tên hàng", "SL", ""}));
}

// Roles come from what the cells look like. Numbers counting 1, 2, 3 are line numbers and get
// Skip, with or without a dot, while 1, 2, 4 is taken for a quantity. A number column with large
// values such as 150.000 is read as the price even when it stands before the quantity. If all are
// large, position decides, and the first is the quantity. A text column made up of codes becomes
// the Sku, but a lone text column that is not all codes is the Name.
TEST(BomColumnDetection, DecidesFromContentWithoutAHeader) {
    struct Case {
        const char* name;
        TableRows rows;
        std::vector<BomColumnRole> roles;
    } cases[] = {
        {"name qty unit",
         {{"Cáp đồng 2x1.5", "100", "m"}, {"Ống PPR 20", "50", "cây"}, {"Băng keo", "5", "cuộn"}},
         {R::Name, R::Qty, R::Unit}},
        {"price before qty", {{"Van bi", "150.000", "5"}, {"Keo", "150.000", "3"}}, {R::Name, R::UnitPrice, R::Qty}},
        {"qty before price", {{"Van bi", "5", "20"}, {"Keo", "4", "20"}}, {R::Name, R::Qty, R::UnitPrice}},
        {"third numeric column stays Skip", {{"Van bi", "20.000", "50.000", "7"}, {"Keo", "20.000", "50.000", "8"}},
         {R::Name, R::UnitPrice, R::Skip, R::Qty}},
        {"all large", {{"Van bi", "20.000", "50.000"}, {"Keo", "20.000", "50.000"}}, {R::Name, R::Qty, R::UnitPrice}},
        // Ống and cặp are unit words too: a column of them reads as units.
        {"unit words win over names", {{"Ống", "5"}, {"Cáp", "3"}, {"Keo", "2"}}, {R::Unit, R::Qty}},
        {"line numbers", {{"1", "Ống", "2", "x"}, {"2.", "Cáp", "3", "y"}, {"3", "Keo", "4", "z"}, {"4", "Vít", "5", "w"}},
         {R::Skip, R::Name, R::Qty, R::Note}},
        {"broken numbering is numeric", {{"1", "Van", "AB-1"}, {"2", "Keo", "CD-2"}, {"4", "Vít", "EF-3"}},
         {R::Qty, R::Name, R::Sku}},
        {"codes", {{"6ES7-214", "Bộ điều khiển", "2"}, {"A1", "Cảm biến", "3"}}, {R::Sku, R::Name, R::Qty}},
        {"single code column", {{"6ES7-214", "2"}, {"A1", "3"}}, {R::Sku, R::Qty}},
        {"single text column", {{"Ống nhựa", "2"}, {"12345 x", "3"}}, {R::Name, R::Qty}},
        {"code tie goes to the later column", {{"AB-1", "CD-1", "Van bi"}, {"AB-2", "CD-2", "Keo"}}, {R::Name, R::Sku, R::Note}},
        {"blank rows are not sampled", {{}, {"Van bi", "5"}, {}, {"Keo", "7"}}, {R::Name, R::Qty}},
    };
    for (const auto& c : cases) {
        BomColumnMapping m = detect_bom_column_mapping(c.rows);
        EXPECT_FALSE(m.has_header) << c.name;
        // Without a header the index stays 0 and has no meaning, so has_header must be looked at
        // first.
        EXPECT_EQ(m.header_row, 0u) << c.name;
        EXPECT_EQ(roles_text(m.roles), roles_text(c.roles)) << c.name;
    }
    // Columns without a heading are labelled by letter, as in a spreadsheet.
    BomColumnMapping m = detect_bom_column_mapping({{"Ống", "5", "m"}});
    EXPECT_EQ(m.labels, (std::vector<std::string>{"Cột A", "Cột B", "Cột C"}));

    // No rows, or nothing but blank ones, give the default mapping, with no roles at all.
    EXPECT_EQ(detect_bom_column_mapping({}), BomColumnMapping{});
    EXPECT_EQ(detect_bom_column_mapping({{}, {}}), BomColumnMapping{});
}

// One opening word is not enough for a total: "Tổng" alone counts, but "Tổng hợp" and "Total cost"
// are ordinary names, and taking them for totals would lose goods from the import.
TEST(BomLabels, TotalsSectionsAndCompactKeys) {
    for (const char* t : {"Tổng cộng (đã gồm VAT)", "Thuế GTGT 10%", "TỔNG TIỀN THANH TOÁN", "Tổng", "vat", "Grand total",
                          "Cộng tiền hàng"})
        EXPECT_TRUE(is_bom_total_row_label(t)) << t;
    for (const char* t : {"Tổng hợp", "", "  ", "Cộng hòa", "Total cost"}) EXPECT_FALSE(is_bom_total_row_label(t)) << t;

    // A section title starts with a known word, a Roman numeral or a single letter. The numeral
    // must be well formed (XVIII but not XVIIII) and have text after its dot. Arabic numbers do
    // not count, since "1. Cáp" may be a numbered item.
    for (const char* t : {"Phần điện", "HẠNG MỤC 2", "Nhóm A", "II. Thiết bị", "iv. Phụ kiện", "B. Vật tư phụ", "XVIII. x"})
        EXPECT_TRUE(is_bom_section_title(t)) << t;
    for (const char* t : {"1. Cáp", "AB. xx", "II.", "II.  ", "Phan", "", "XVIIII. x", "Ô. x"})
        EXPECT_FALSE(is_bom_section_title(t)) << t;

    // The key keeps ASCII letters and digits, in lower case. Accented letters are dropped, not
    // folded, so "Ống 20" gives "ng20". A blank code gives an empty key.
    struct Case {
        const char* in;
        const char* out;
    } keys[] = {{"SR-0012", "sr0012"}, {"ABC 12/x", "abc12x"}, {"Ống 20", "ng20"}, {"  ", ""}};
    for (const auto& k : keys) EXPECT_EQ(compact_code_key(k.in), k.out) << k.in;
}

// Free stock is stock less reserved, so an item built with the defaults has no price and nothing
// to deliver.
CatalogItem item(std::int64_t id, std::string sku, std::string name, std::int64_t price = 0, double stock = 0,
                 double reserved = 0, std::string unit = "") {
    CatalogItem c;
    c.id = id;
    c.sku = std::move(sku);
    c.name = std::move(name);
    c.sell_price = price;
    c.stock_qty = stock;
    c.reserved_qty = reserved;
    c.unit = std::move(unit);
    return c;
}

// The heading at index 2 and the rows above it are neither read nor counted as skipped. Row
// numbers are those the user sees, from 1: index 3 is row 4. Rows 5, 7, 8 and 9 are skipped, 4 and
// 6 become lines, 10 and 11 are errors. Rows 5 and 6 have the same title, and the quantity 2 is
// what makes the second an item.
TEST(BomLines, SkipsHeadingTotalAndSectionRows) {
    TableRows rows = {
        {"BẢNG BÁO GIÁ"},
        {},
        {"Mã", "Tên", "ĐVT", "SL", "Đơn giá"},
        {"A-1", "Ống PPR", "cây", "5", "10.000"},
        {"", "II. THIẾT BỊ CHÍNH", "bộ", "", "x"},
        {"", "II. THIẾT BỊ CHÍNH", "bộ", "2", ""},
        {"", "Cộng tiền hàng", "", "", "12.500.000"},
        {"Thuế VAT 10%"},
        {"", "Chỉ tên"},
        {"", "Tên", "cái", "—", ""},
        {"", "", "", "3"},
    };
    std::vector<BomColumnRole> roles = {R::Sku, R::Name, R::Unit, R::Qty, R::UnitPrice};
    std::vector<std::string> labels = {"Mã", "Tên", "ĐVT", "SL", "Đơn giá"};
    BomParseResult r = parse_bom_lines(rows, true, 2, roles, labels, {});
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].row_number, 4u);
    EXPECT_EQ(r.lines[0].sku, "A-1");
    // A dot followed by three digits groups thousands, so "10.000" is ten thousand.
    EXPECT_EQ(r.lines[0].unit_price, 10'000);
    // The catalogue is empty, so no line can match.
    EXPECT_EQ(r.lines[0].status, BomLineStatus::NewItem);
    EXPECT_EQ(r.lines[1].row_number, 6u);
    EXPECT_EQ(r.lines[1].name, "II. THIẾT BỊ CHÍNH");
    EXPECT_EQ(r.lines[1].qty, 2.0);
    // section without quantity, two totals, a lone name
    EXPECT_EQ(r.skipped_count, 4u);
    // Errors name the row and quote the cell as typed, so the user can find it in the sheet.
    EXPECT_EQ(r.errors, (std::vector<BomRowError>{{10, "SL không hợp lệ (\"—\")"}, {11, "Thiếu cả Mã SKU và Tên vật tư"}}));
    EXPECT_EQ(r.new_count, 2u);
}

// A bad quantity or price turns the row into an error with no line at all. A price of 0 or a dash
// means no price was given, which is not an error. Cells missing at the end of a row count as
// empty.
TEST(BomLines, ReadsQuantitiesPricesAndNotes) {
    // Note and Name appear twice to check how columns with the same role are joined: names with a
    // blank, notes with " | ". A note from "Hãng" carries its heading in front, one from "Ghi chú"
    // stands bare.
    std::vector<BomColumnRole> roles = {R::Name, R::Qty, R::UnitPrice, R::Note, R::Note, R::Name, R::Unit};
    std::vector<std::string> labels = {"Tên", "SL", "Giá", "Ghi chú", "Hãng", "Quy cách", "Cột G"};
    struct Case {
        const char* name;
        std::vector<std::string> row;
        std::optional<double> qty;
        std::optional<std::int64_t> price;
        std::string error;
        std::string note = {};
        std::string line_name = {};
        // The unit a line gets when neither the row nor the catalogue has one.
        std::string unit = "Cái";
    } cases[] = {
        {"comma decimal", {"Ống", "1,5"}, 1.5, std::nullopt, ""},
        {"grouped decimal", {"Ống", "1.234,5"}, 1234.5, std::nullopt, ""},
        {"zero quantity", {"Ống", "0"}, std::nullopt, std::nullopt, "SL không hợp lệ (\"0\")"},
        {"negative quantity", {"Ống", "-2"}, std::nullopt, std::nullopt, "SL không hợp lệ (\"-2\")"},
        {"price with currency", {"Ống", "2", "1.250.000đ"}, 2.0, 1'250'000, ""},
        {"bad price", {"Ống", "2", "abc"}, std::nullopt, std::nullopt, "Đơn giá không hợp lệ (\"abc\")"},
        {"zero price is none", {"Ống", "2", "0"}, 2.0, std::nullopt, ""},
        {"dash price is none", {"Ống", "2", "-"}, 2.0, std::nullopt, ""},
        {"empty quantity with three cells", {"Ống", "", "", "ghi", "", "", "m"}, std::nullopt, std::nullopt,
         "SL không hợp lệ (\"\")"},
        {"notes and two names", {"Ống", "1", "", "giao gấp", "Tiền Phong", "PN16", "cây"}, 1.0, std::nullopt, "",
         "giao gấp | Hãng: Tiền Phong", "Ống PN16", "cây"},
    };
    for (const auto& c : cases) {
        BomParseResult r = parse_bom_lines({c.row}, false, 0, roles, labels, {});
        if (!c.error.empty()) {
            ASSERT_EQ(r.errors.size(), 1u) << c.name;
            EXPECT_EQ(r.errors[0].message, c.error) << c.name;
            EXPECT_TRUE(r.lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.lines.size(), 1u) << c.name;
        const BomLine& l = r.lines[0];
        // Compared exactly, which works because 1.5, 1234.5 and the whole numbers have exact
        // binary forms.
        EXPECT_EQ(l.qty, *c.qty) << c.name;
        // input_unit_price records whether the row gave a price, while unit_price is the number to
        // use and falls back to 0 when the catalogue has none.
        EXPECT_EQ(l.input_unit_price, c.price) << c.name;
        EXPECT_EQ(l.unit_price, c.price.value_or(0)) << c.name;
        EXPECT_EQ(l.note, c.note) << c.name;
        EXPECT_EQ(l.unit, c.unit) << c.name;
        EXPECT_EQ(l.name, c.line_name.empty() ? c.row[0] : c.line_name) << c.name;
    }

    // Without a quantity column every item row counts once, section titles included.
    BomParseResult r = parse_bom_lines({{"Phần điện"}, {"Ống"}, {"Tổng cộng"}}, false, 0,
                                       std::vector<BomColumnRole>{R::Name}, std::vector<std::string>{"Cột A"}, {});
    // The section title becomes a line because its quantity is taken as 1, but the total is still
    // skipped.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].name, "Phần điện");
    EXPECT_EQ(r.lines[1].qty, 1.0);
    EXPECT_EQ(r.skipped_count, 1u);
}

// A row finds its item by sku ignoring case, by compact key, or by name with accents, case and
// repeated blanks folded. A key or name shared by several items matches none of them, so the
// import does not pick one by chance. A matched line needs attention when free stock is short or
// no price is known, and an unmatched one is a new item.
TEST(BomLines, MatchesTheCatalog) {
    // Item 1 has 10 - 8 = 2 free, so 3 is too many and 2 is enough. Items 4 and 5 fold to the same
    // name, and 6 and 7 share the compact key "ab12". "AB12" therefore needs the name "Nút nhấn"
    // to reach item 6.
    std::vector<CatalogItem> catalog = {
        item(1, "6ES7-214", "Bộ điều khiển S7", 5'000'000, 10, 8, " bộ "),
        item(2, "CB-10", "Cầu dao 10A", 0, 100, 0),
        item(3, "ONG-20", "Ống PPR 20", 20'000, 50, 0),
        item(4, "X-1", "Trùng tên", 1, 1),
        item(5, "X-2", "trung ten", 1, 1),
        item(6, "AB 12", "Nút nhấn", 1, 1),
        item(7, "ab-12", "Nút nhấn đỏ", 1, 1),
    };
    std::vector<BomColumnRole> roles = {R::Sku, R::Name, R::Qty, R::UnitPrice, R::Unit};
    // Empty labels will do here, because no column has the Note role, which prints its heading.
    std::vector<std::string> labels(5);
    struct Case {
        const char* name;
        std::vector<std::string> row;
        std::optional<std::int64_t> id;
        BomLineStatus status;
        std::int64_t unit_price;
        std::string unit;
        std::string line_name;
    } cases[] = {
        {"sku ignoring case, short of stock", {"6es7-214", "", "3"}, 1, BomLineStatus::NeedsAttention, 5'000'000, "bộ",
         "Bộ điều khiển S7"},
        {"enough free stock", {"6es7-214", "", "2"}, 1, BomLineStatus::Ready, 5'000'000, "bộ", "Bộ điều khiển S7"},
        {"compact key", {"6ES7214", "", "1"}, 1, BomLineStatus::Ready, 5'000'000, "bộ", "Bộ điều khiển S7"},
        {"no price anywhere", {"CB-10", "", "1"}, 2, BomLineStatus::NeedsAttention, 0, "Cái", "Cầu dao 10A"},
        {"row price wins", {"CB-10", "", "1", "90.000", "cái"}, 2, BomLineStatus::Ready, 90'000, "cái", "Cầu dao 10A"},
        {"folded name", {"", "ống ppr  20", "5"}, 3, BomLineStatus::Ready, 20'000, "Cái", "Ống PPR 20"},
        {"shared folded name", {"", "Trùng Tên", "1"}, std::nullopt, BomLineStatus::NewItem, 0, "Cái", "Trùng Tên"},
        {"ambiguous compact falls to name", {"AB12", "Nút nhấn", "1"}, 6, BomLineStatus::Ready, 1, "Cái", "Nút nhấn"},
        {"ambiguous compact, no name", {"AB12", "", "1"}, std::nullopt, BomLineStatus::NewItem, 0, "Cái", "AB12"},
        {"new item keeps its price", {"NEW-9", "Hàng mới", "2", "7.000", "hộp"}, std::nullopt, BomLineStatus::NewItem,
         7'000, "hộp", "Hàng mới"},
    };
    // Each row is parsed alone, so its line is at index 0 and no row can affect another.
    for (const auto& c : cases) {
        BomParseResult r = parse_bom_lines({c.row}, false, 0, roles, labels, catalog);
        ASSERT_EQ(r.lines.size(), 1u) << c.name;
        const BomLine& l = r.lines[0];
        EXPECT_EQ(l.catalog_item_id, c.id) << c.name;
        EXPECT_EQ(l.status, c.status) << c.name;
        EXPECT_EQ(l.unit_price, c.unit_price) << c.name;
        EXPECT_EQ(l.unit, c.unit) << c.name;
        EXPECT_EQ(l.name, c.line_name) << c.name;
        if (c.id) {
            // The ids run from 1 in catalogue order, so id 3 is at index 2. An item added to the
            // list must keep this.
            EXPECT_EQ(l.catalog_sku, catalog[static_cast<std::size_t>(*c.id - 1)].sku) << c.name;
            // A match replaces the typed code with the catalogue's spelling: "6ES7214" becomes
            // "6ES7-214". Without a match the line keeps the code as typed.
            EXPECT_EQ(l.sku, catalog[static_cast<std::size_t>(*c.id - 1)].sku) << c.name;
            ASSERT_TRUE(l.available_qty) << c.name;
        } else {
            EXPECT_FALSE(l.catalog_sku) << c.name;
            EXPECT_FALSE(l.available_qty) << c.name;
            EXPECT_EQ(l.sku, c.row[0]) << c.name;
        }
    }
    BomParseResult r = parse_bom_lines({{"6es7-214", "", "3"}}, false, 0, roles, labels, catalog);
    // 10 in stock less 8 reserved; the line asks for 3, which makes it the one that needs
    // attention.
    EXPECT_EQ(r.lines[0].available_qty, 2.0);
    EXPECT_EQ(r.attention_count, 1u);
}

// The lookup built once gives what the per-call index gives, row for row; a
// lookup of another catalog is not trusted.
TEST(BomLines, LookupBuiltOnceMatchesThePerCallParse) {
    std::vector<CatalogItem> catalog = {
        item(1, "6ES7-214", "Bộ điều khiển S7", 5'000'000, 10, 8), item(2, "CB-10", "Cầu dao 10A", 0, 100, 0),
        item(3, "ONG-20", "Ống PPR 20", 20'000, 50, 0),           item(4, "X-1", "Trùng tên", 1, 1),
        item(5, "X-2", "trung ten", 1, 1),
    };
    // The last row has neither code nor name, so it is an error and five lines come from six rows.
    // The errors of both calls are compared as well.
    const TableRows rows = {{"6es7-214", "", "3"}, {"6ES7214", "", "1"}, {"", "ống ppr  20", "5"},
                            {"", "Trùng Tên", "1"}, {"NEW-9", "Hàng mới", "2"}, {"", "", "x"}};
    std::vector<BomColumnRole> roles = {R::Sku, R::Name, R::Qty};
    std::vector<std::string> labels(3);
    // Built from the same catalogue that is passed to the parser, as the call with a ready lookup
    // requires for it to be used.
    const BomCatalogLookup lookup(catalog);
    const BomParseResult once = parse_bom_lines(rows, false, 0, roles, labels, catalog, lookup);
    const BomParseResult each = parse_bom_lines(rows, false, 0, roles, labels, catalog);
    EXPECT_EQ(once.lines, each.lines);
    EXPECT_EQ(once.errors, each.errors);
    EXPECT_EQ(once.ready_count, each.ready_count);
    EXPECT_EQ(once.attention_count, each.attention_count);
    EXPECT_EQ(once.new_count, each.new_count);
    ASSERT_EQ(once.lines.size(), 5u);

    // Holds the same sku under id 9. If the parser used this lookup, the first row would match
    // that item, and the lines would differ from those of the plain call.
    const BomCatalogLookup other(std::vector<CatalogItem>{item(9, "6ES7-214", "Khác", 1, 1)});
    EXPECT_EQ(parse_bom_lines(rows, false, 0, roles, labels, catalog, other).lines, each.lines);
}

TEST(BomLines, DetectedMappingFeedsTheParser) {
    TableRows rows = {{"STT", "Mã hàng", "Tên hàng", "ĐVT", "SL", "Đơn giá", "Thành tiền", "Ghi chú"},
                      {"1", "ONG-20", "Ống", "cây", "10", "", "", "giao sau"},
                      {"", "Tổng cộng", "", "", "", "", "1.000.000"}};
    BomColumnMapping m = detect_bom_column_mapping(rows);
    // The row asks for 10 of the 10 in stock and has no price, so it takes 20'000 from the
    // catalogue. Both conditions for Ready are met.
    BomParseResult r = parse_bom_lines(rows, m, std::vector<CatalogItem>{item(9, "ong-20", "Ống PPR 20", 20'000, 10)});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].row_number, 2u);
    EXPECT_EQ(r.lines[0].note, "giao sau");
    EXPECT_EQ(r.lines[0].status, BomLineStatus::Ready);
    EXPECT_EQ(r.ready_count, 1u);
    // The total is recognised although its label stands in the sku column, not under the name.
    EXPECT_EQ(r.skipped_count, 1u);
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// A pasted bill of materials whose price cell is 240 KB of currency signs:
// refused as a price at once, the cell quoted only in part.
TEST(BomLines, HugePriceCellIsRefusedQuickly) {
    std::string price;
    // Three bytes of UTF-8 each, so 80'000 signs make 240'000 bytes.
    for (int i = 0; i < 80'000; ++i) price += "\xE2\x82\xAB";
    TableRows rows = {{"Mã", "Tên", "ĐVT", "SL", "Đơn giá"}, {"A-1", "Ống PPR", "cây", "5", price}};
    std::vector<BomColumnRole> roles = {BomColumnRole::Sku, BomColumnRole::Name, BomColumnRole::Unit,
                                        BomColumnRole::Qty, BomColumnRole::UnitPrice};
    std::vector<std::string> labels = {"Mã", "Tên", "ĐVT", "SL", "Đơn giá"};
    // The limit is on the CPU time of this thread, so a busy machine does not fail the test. The
    // wall time is just printed with a failure.
    const double cpu_start = test::thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    BomParseResult r = parse_bom_lines(rows, true, 0, roles, labels, {});
    EXPECT_LT(test::thread_cpu_seconds() - cpu_start, 2.0)
        << "wall " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
    ASSERT_EQ(r.errors.size(), 1u);
    // Far below the size of the cell, so the whole of it cannot have been copied into the message.
    // The next check makes sure that the quote still starts with the cell's first sign.
    EXPECT_LT(r.errors[0].message.size(), 400u);
    EXPECT_TRUE(r.errors[0].message.starts_with("Đơn giá không hợp lệ (\"\xE2\x82\xAB")) << r.errors[0].message.substr(0, 80);
}

}  // namespace
}  // namespace zarem
