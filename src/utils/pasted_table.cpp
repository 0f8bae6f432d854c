/*
 * Turns pasted text into an ImportTable. The text is first cut into logical lines, with quote
 * marks and doubled quotes left as they were, because both the separator guess and the cell
 * splitter read the quoting again. If a separator turns up outside quotes in the sampled first
 * lines, the whole text goes through table mode; otherwise each line is read alone as a name,
 * quantity and unit. The entry point with a known separator skips the guess and goes straight to
 * table mode. Nothing is kept between calls.
 */
#include "utils/pasted_table.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem {
namespace {

// Lines are cut before the separator is chosen, so all three candidates count as the start of a
// new cell there.
bool is_cell_separator(char c) { return c == '\t' || c == ',' || c == ';'; }

// Cuts the text into logical lines: a line break inside a quoted cell (a
// spreadsheet cell holding several lines) becomes one blank and the line
// goes on. Blank lines are dropped; at most `max_lines` lines are kept.
std::vector<std::string> logical_lines(std::string_view text, std::size_t max_lines) {
    std::vector<std::string> lines;
    std::string line;
    // A quote opens a quoted cell only as the first non-blank character of the cell. In `Pipe 2"
    // steel` the cell has already started, so the inch mark is plain text and the line break after
    // it still ends the line.
    bool in_quotes = false, cell_started = false;
    auto finish_line = [&] {
        if (!is_blank(line)) lines.push_back(std::move(line));
        // The string may just have been moved from; clearing it gives it a known empty state
        // before it is filled again.
        line.clear();
        cell_started = false;
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n && lines.size() < max_lines; ++i) {
        char c = text[i];
        if (!in_quotes) {
            if (is_cell_separator(c)) {
                line.push_back(c);
                cell_started = false;
            } else if (c == '\n') {
                finish_line();
            } else if (c == '\r') {
                if (i + 1 < n && text[i + 1] == '\n') ++i;
                finish_line();
            } else if (c == ' ' && !cell_started) {
                line.push_back(c);
            } else if (c == '"' && !cell_started) {
                line.push_back(c);
                cell_started = true;
                in_quotes = true;
            } else {
                line.push_back(c);
                cell_started = true;
            }
        } else {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    // Both quotes are kept, since split_cells later turns the pair into one.
                    // Dropping one here would make the other look like the closing quote.
                    line += "\"\"";
                    ++i;
                } else {
                    line.push_back(c);
                    in_quotes = false;
                }
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
                // Several breaks in a row give one blank, and a break right after the opening
                // quote gives none: "a", two breaks, "b" becomes "a b".
                if (!line.empty() && line.back() != ' ' && line.back() != '"') line.push_back(' ');
            } else {
                line.push_back(c);
            }
        }
    }
    // The last line may end without a break, or inside a quote that was never closed; it is still
    // kept.
    if (lines.size() < max_lines) finish_line();
    return lines;
}

// Separator of the whole text from its first lines: a tab wins over ";",
// which wins over ","; 0 when none occurs outside quotes.
char choose_separator(const std::vector<std::string>& lines) {
    bool tab = false, semicolon = false, comma = false;
    std::size_t count = std::min(lines.size(), kPastedSeparatorSampleLines);
    for (std::size_t l = 0; l < count; ++l) {
        const std::string& line = lines[l];
        bool in_quotes = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                if (in_quotes && i + 1 < line.size() && line[i + 1] == '"')
                    ++i;
                else
                    in_quotes = !in_quotes;
            } else if (!in_quotes) {
                tab |= c == '\t';
                semicolon |= c == ';';
                comma |= c == ',';
            }
        }
    }
    return tab ? '\t' : semicolon ? ';' : comma ? ',' : 0;
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// At most kPastedMaxCells cells: the rest of the line is not looked at.
std::vector<std::string> split_cells(std::string_view line, char sep) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // A separator at the very end leaves one more pass that adds an empty cell, so "a;b;" gives
    // "a", "b" and "". A quoted cell may contain the separator, and text between its closing quote
    // and the next separator is appended to the cell.
    while (cells.size() < kPastedMaxCells) {
        while (i < n && line[i] != sep && is_space_byte(line[i])) ++i;
        std::string cell;
        if (i < n && line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        cell.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.push_back(line[i++]);
            }
        }
        while (i < n && line[i] != sep) cell.push_back(line[i++]);
        cells.push_back(std::move(cell));
        if (i >= n) break;
        ++i;  // the separator
    }
    return cells;
}

ImportTable table_mode(const std::vector<std::string>& lines, char sep) {
    ImportTable table{"Clipboard", {}};
    for (const auto& line : lines) {
        std::vector<std::string> cells = split_cells(line, sep);
        // Empty cells are removed only from the end of the row. One in the middle stays, so that
        // the cells after it keep their column.
        for (auto& c : cells) c = trim_text(c);
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (!cells.empty()) table.rows.push_back(std::move(cells));
    }
    return table;
}

// The words are views into `s`, so the text behind it must outlive them.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space_byte(s[i])) ++i;
        std::size_t b = i;
        while (i < s.size() && !is_space_byte(s[i])) ++i;
        if (i > b) words.push_back(s.substr(b, i - b));
    }
    return words;
}

// "- ", "+ " or a numbered marker ("3. ", "2) "). A number glued to the text
// ("1.5 m ống") is part of the item name, not a marker.
std::string_view strip_list_marker(std::string_view s) {
    if (s.starts_with("- ") || s.starts_with("+ ")) return s.substr(2);
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i > 0 && i < s.size() && (s[i] == '.' || s[i] == ')') &&
        (i + 1 == s.size() || is_space_byte(s[i + 1])))
        return s.substr(i + 1);
    return s;
}

// Each separator is tried in the array's order, at its last occurrence, until the text to its
// right starts with a quantity. "Ống PPR 20 - 50 cây" splits into "Ống PPR 20" and "50 cây",
// giving the unit "cây" and quantity 50. In "Ống 20 x 2 - 5 cây" the dash is tried before " x ",
// so the quantity is 5 and the "x 2" stays in the name.
std::vector<std::string> list_row(const std::string& raw_line) {
    std::string line = trim_text(raw_line);
    std::string item = trim_text(strip_list_marker(line));
    static constexpr std::array<std::string_view, 7> separators = {
        " - ", " \xE2\x80\x94 ", " \xE2\x80\x93 ", " : ", " x ", " X ", " \xC3\x97 "};
    for (std::string_view sep : separators) {
        std::size_t at = item.rfind(sep);
        if (at == std::string::npos) continue;
        std::string left = trim_text(std::string_view(item).substr(0, at));
        std::string right = trim_text(std::string_view(item).substr(at + sep.size()));
        if (left.empty() || right.empty()) continue;
        auto words = words_of(right);
        if (words.empty()) continue;
        auto qty = quantity_field_value(words[0]);
        // Zero and negative quantities do not count; the next separator is tried instead.
        if (!qty || !(*qty > 1e-9)) continue;
        // A second word must be a known unit. This keeps "A - 20 mau" from being read as 20 of
        // "A". The check uses the folded word, but the row keeps the unit as it was typed.
        if (words.size() >= 2 && !bom_unit_alias(fold_search_text(words[1]))) continue;
        std::string unit = words.size() >= 2 ? std::string(words[1]) : std::string();
        return {std::move(left), std::move(unit), normalize_number_cell_text(fmt::format("{}", *qty))};
    }
    // No split worked, so the row has a single cell. It is taken from the raw line, so a list
    // marker such as "3." is still in it.
    std::string_view whole(raw_line);
    while (whole.starts_with('"')) whole.remove_prefix(1);
    while (whole.ends_with('"')) whole.remove_suffix(1);
    return {trim_text(whole)};
}

}  // namespace

bool bom_unit_alias(std::string_view folded) {
    static constexpr std::array<std::string_view, 39> units = {
        "cai", "bo",  "chiec", "met",  "m",    "m2",   "m3",  "cuon", "hop",  "thung",
        "kg",  "g",   "lit",   "l",    "cay",  "tam",  "goi", "soi",  "cap",  "lo",
        "he",  "tu",  "thanh", "ong",  "vien", "tui",  "can", "binh", "chai", "pc",
        "pcs", "ea",  "set",   "unit", "box",  "roll", "pack", "pair", "lot"};
    for (std::string_view u : units)
        if (u == folded) return true;
    return false;
}

// One separator outside quotes in the sampled lines is enough to put every line into table mode.
// In list mode each kept line gives exactly one row.
ImportTable parse_pasted_table_text(std::string_view text) {
    text = text.substr(0, kPastedMaxBytes);
    std::vector<std::string> lines = logical_lines(text, kPastedMaxLines);
    if (char sep = choose_separator(lines)) return table_mode(lines, sep);
    ImportTable table{"Clipboard", {}};
    table.rows.reserve(lines.size());
    for (const auto& line : lines) table.rows.push_back(list_row(line));
    return table;
}

ImportTable parse_table_text_with_separator(std::string_view text, char separator) {
    text = text.substr(0, kPastedMaxBytes);
    return table_mode(logical_lines(text, kPastedMaxLines), separator);
}

}  // namespace zarem
