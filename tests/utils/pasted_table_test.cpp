/*
 * Feeds pasted text to the parser and compares the rows of cells it returns. When a separator is
 * found in the leading lines the text is split as a table; otherwise each line is read as a list
 * item with name, unit and quantity. Further tests pin the caps on rows, cells and bytes, and the
 * entry point where the caller names the separator.
 */
#include "utils/pasted_table.h"

#include <gtest/gtest.h>

namespace zarem {
namespace {
using Rows = std::vector<std::vector<std::string>>;

// A line break inside quotes becomes one blank, and blanks around a cell go. Empty cells are
// dropped at the end of a row but kept between filled ones: "a,b,,\n,,\nc" gives {a, b} and {c},
// the middle line vanishing as it has no filled cell.
TEST(PastedTable, TableModeSplitsAtTheChosenSeparator) {
    struct Case {
        const char* name;
        std::string text;
        Rows expected;
    } cases[] = {
        {"spreadsheet range", "STT\tTên\tSL\r\n1\t\"Ống\r\nPPR\"\t5\r\n", {{"STT", "Tên", "SL"}, {"1", "Ống PPR", "5"}}},
        {"semicolon beats comma", "a;b\nc,d\n", {{"a", "b"}, {"c,d"}}},
        {"quoted comma", "a,\"b,c\",d\n", {{"a", "b,c", "d"}}},
        {"doubled quote", "a,\"say \"\"hi\"\"\",c", {{"a", "say \"hi\"", "c"}}},
        {"quote inside a cell is ordinary", "a,b\"c,d", {{"a", "b\"c", "d"}}},
        {"text after closing quote", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"blank before quote", "x,  \"a,b\"  ,y", {{"x", "a,b", "y"}}},
        {"trailing separators", "a,b,,\n,,\nc", {{"a", "b"}, {"c"}}},
        {"empty middle cells kept", "a\t\tb\t \t", {{"a", "", "b"}}},
        {"blank lines dropped", "\n\n a;b \n   \n\r\nc;d", {{"a", "b"}, {"c", "d"}}},
        {"line break after blank adds nothing", "\"a \nb\",c", {{"a b", "c"}}},
        {"unterminated quote runs to the end", "a,\"b\nc,d", {{"a", "b c,d"}}},
        {"empty text", "", {}},
        {"blank text", " \n\t\n ", {}},
    };
    for (const auto& c : cases) {
        ImportTable t = parse_pasted_table_text(c.text);
        EXPECT_EQ(t.source_name, "Clipboard") << c.name;
        EXPECT_EQ(t.rows, c.expected) << c.name;
    }
}

TEST(PastedTable, SeparatorComesFromTheFirstFortyLines) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Ống nhựa - " + std::to_string(i + 1) + "\n";
    text += "a\tb\n";
    ImportTable t = parse_pasted_table_text(text);
    ASSERT_EQ(t.rows.size(), 41u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"Ống nhựa", "", "1"}));
    EXPECT_EQ(t.rows[40], std::vector<std::string>{"a\tb"});

    // A quote in a started cell still toggles the separator scan.
    ImportTable q = parse_pasted_table_text("5\" ống, loại A\" - 3");
    // The comma lies between the two quote marks, so the scan skips it and finds no separator. The
    // line is then read as a list item with quantity 3.
    EXPECT_EQ(q.rows, (Rows{{"5\" ống, loại A\"", "", "3"}}));
}

TEST(PastedTable, CapsRowsAndCells) {
    std::string wide;
    // Seventy filled cells, c0 to c69; the cap of 64 keeps c0 to c63.
    for (int i = 0; i < 70; ++i) wide += "c" + std::to_string(i) + "\t";
    ImportTable w = parse_pasted_table_text(wide);
    ASSERT_EQ(w.rows.size(), 1u);
    EXPECT_EQ(w.rows[0].size(), 64u);
    EXPECT_EQ(w.rows[0].back(), "c63");

    std::string many;
    for (int i = 0; i < 12'000; ++i) many += std::to_string(i) + ";x\n";
    ImportTable m = parse_pasted_table_text(many);
    ASSERT_EQ(m.rows.size(), 10'000u);
    EXPECT_EQ(m.rows.back()[0], "9999");
}

TEST(PastedTable, ListModeReadsNameQuantityAndUnit) {
    // A row holds name, unit, quantity, although the line has the quantity before the unit. The
    // last dash counts, so "Cáp - loại A - 12" keeps its first dash in the name. A zero quantity
    // or an unknown unit word leaves the line as a single cell. "1.234" is read as 1234 with a
    // thousands dot, while "3.5" stays a decimal.
    struct Case {
        const char* line;
        std::vector<std::string> row;
    } cases[] = {
        {"Ống PPR 20 - 50 cây", {"Ống PPR 20", "cây", "50"}},
        {"Bút bi x 10 hộp", {"Bút bi", "hộp", "10"}},
        {"- Băng keo : 5", {"Băng keo", "", "5"}},
        {"+ Keo dán — 2", {"Keo dán", "", "2"}},
        {"3) Dây điện 2x1.5 – 100 m", {"Dây điện 2x1.5", "m", "100"}},
        {"Cáp - loại A - 12", {"Cáp - loại A", "", "12"}},
        {"Bộ chuyển 5 x 2", {"Bộ chuyển 5", "", "2"}},
        {"Ốc vít × 3.5 kg thêm", {"Ốc vít", "kg", "3.5"}},
        {"Vít M6 - 5 màu xanh", {"Vít M6 - 5 màu xanh"}},
        {"Thép tấm - 1.234", {"Thép tấm", "", "1234"}},
        {"Ống - 0", {"Ống - 0"}},
        {"1. Ống nhựa - 4", {"Ống nhựa", "", "4"}},
        // A decimal number that begins the name is part of it, not a marker.
        {"1.5 m ống PPR - 10", {"1.5 m ống PPR", "", "10"}},
        {"2)Ống - 3", {"2)Ống", "", "3"}},
        {"\"Ghi chú chung\"", {"Ghi chú chung"}},
        {"\"\"\"", {""}},
        {"2. \"Ghi chú\"", {"2. \"Ghi chú"}},
        {"Bơm nước X 2 bộ", {"Bơm nước", "bộ", "2"}},
    };
    for (const auto& c : cases) {
        ImportTable t = parse_pasted_table_text(c.line);
        ASSERT_EQ(t.rows.size(), 1u) << c.line;
        EXPECT_EQ(t.rows[0], c.row) << c.line;
    }
}

TEST(PastedTable, UnitWords) {
    // The lookup wants a whole word already lowered and without accents: "cai" is found, "cái" and
    // "Cai" are not. A caller has to fold the word first.
    for (const char* yes : {"cai", "bo", "m2", "lot", "pcs", "cuon", "ong"}) EXPECT_TRUE(bom_unit_alias(yes)) << yes;
    for (const char* no : {"cái", "pcs.", "2 cai", "", "Cai", "mau"}) EXPECT_FALSE(bom_unit_alias(no)) << no;
}

TEST(PastedTable, DeclaredSeparatorSkipsTheGuess) {
    // Only the comma splits here, so "b;c" stays one cell, and "Ống - 5" is not taken apart as a
    // list item.
    ImportTable t = parse_table_text_with_separator("a,b;c\nỐng - 5", ',');
    EXPECT_EQ(t.rows, (Rows{{"a", "b;c"}, {"Ống - 5"}}));
}

}  // namespace
}  // namespace zarem

#include "support/bounded_run.h"

namespace zarem {
namespace {

// 8 MB of tabs were split into 8 million cells before the cap applied.
TEST(PastedTable, WideLineIsSplitOnlyUpToTheCellCap) {
    // The "b" lies far past the cell cap and the cells before it are empty, so after trailing
    // empty cells are dropped the row is just {"a"}.
    const std::string text = "a" + std::string(8 * 1024 * 1024, '\t') + "b";
    const auto run = test::run_bounded(
        [&] {
            ImportTable t = parse_pasted_table_text(text);
            return t.rows.size() == 1 && t.rows[0] == std::vector<std::string>{"a"};
        },
        60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    EXPECT_LT(run.peak_growth_kib, 100 * 1024) << run.peak_growth_kib;
}

TEST(PastedTable, TextPastTheSizeRuleIsNotRead) {
    std::string text = "a\tb\n";
    // The padding alone is as long as the limit, so together with the first line it pushes "c\td"
    // past it whatever the limit's value. The blanks themselves give no row.
    text += std::string(kPastedMaxBytes, ' ');
    text += "c\td\n";
    ImportTable t = parse_pasted_table_text(text);
    EXPECT_EQ(t.rows, (Rows{{"a", "b"}}));
}

}  // namespace
}  // namespace zarem
