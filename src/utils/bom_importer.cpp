/*
 * Turns a table of text cells into priced item lines in two stages. detect_bom_column_mapping
 * gives each column a role, from a heading row if one is recognised and otherwise from the cells'
 * contents. The parser then reads the rows by these roles, matches them to the catalog and marks
 * each line as ready, needing attention or new, with bad rows listed as errors and totals or
 * titles counted as skipped. The catalog lookup holds positions in the catalog list, so it has to
 * be built from the same items in the same order as the list given to the parser.
 */
#include "utils/bom_importer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "utils/import_table.h"
#include "utils/field_input.h"
#include "utils/import_cells.h"
#include "utils/numbers.h"
#include "utils/pasted_table.h"
#include "utils/utf8_check.h"
#include "utils/text.h"
#include "utils/unique_key_index.h"

namespace zarem {
namespace {

constexpr std::size_t kHeaderSearchRows = 25;
constexpr std::size_t kContentSampleRows = 20;
// Absorbs floating-point rounding when a quantity is compared with zero or with the available
// stock.
constexpr double kQtyEpsilon = 1e-9;

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

template <std::size_t N>
bool equals_any(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
template <std::size_t N>
bool contains_any(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view n) { return contains(s, n); });
}
template <std::size_t N>
bool starts_with_any(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view n) { return s.starts_with(n); });
}

// ---------------------------------------------------------------------------
// Heading vocabulary

enum class HeadingGroup { LineOrTotal, Sku, Name, Unit, Qty, UnitPrice, Note };

// Expects text already folded by fold_search_text, which is why the words are lower-case and
// without accents. The "_eq" lists must match the whole heading, while the "_has" phrases may
// stand anywhere in it. Short words such as "no" or "gia" belong only in the "_eq" lists, because
// as parts they would also hit "note" and "don gia".
std::optional<HeadingGroup> classify_heading(std::string_view f) {
    static constexpr std::array<std::string_view, 14> line_eq = {
        "stt", "tt", "no", "no.", "#", "so tt", "item no", "line", "ma dong", "amount", "total", "line total",
        "sub total", "subtotal"};
    static constexpr std::array<std::string_view, 2> line_has = {"thanh tien", "tong tien"};
    static constexpr std::array<std::string_view, 23> sku_eq = {
        "sku", "ma sku", "ma hang", "ma vat tu", "ma sp", "ma san pham", "ma hieu", "ma thiet bi",
        "ma chung loai", "model", "part no", "part no.", "part_no", "part number", "cat no", "cat.no",
        "catalog no", "order code", "code", "item code", "material code", "ky hieu"};
    static constexpr std::array<std::string_view, 5> sku_has = {"ma sku", "ma hieu", "part no", "part number", "model"};
    static constexpr std::array<std::string_view, 19> name_eq = {
        "ten", "ten hang", "ten hang hoa", "ten vat tu", "ten san pham", "ten thiet bi", "hang muc", "dien giai",
        "quy cach", "thong so", "thong so ky thuat", "mo ta", "name", "item", "item name", "product",
        "description", "specification", "specs"};
    static constexpr std::array<std::string_view, 7> name_has = {
        "ten vat tu", "ten hang", "ten thiet bi", "ten san pham", "quy cach", "dien giai", "description"};
    static constexpr std::array<std::string_view, 7> unit_eq = {"dvt", "dv", "don vi", "don vi tinh", "unit", "uom", "u/m"};
    static constexpr std::array<std::string_view, 1> unit_has = {"don vi tinh"};
    static constexpr std::array<std::string_view, 10> qty_eq = {
        "sl", "so luong", "khoi luong", "kl", "qty", "q'ty", "quantity", "req qty", "order qty", "sl yeu cau"};
    static constexpr std::array<std::string_view, 3> qty_has = {"so luong", "khoi luong", "quantity"};
    static constexpr std::array<std::string_view, 11> price_eq = {
        "don gia", "gia", "gia ban", "gia chao", "gia ncc", "gia von", "don gia (vnd)", "don gia vnd", "unit price",
        "price", "cost"};
    static constexpr std::array<std::string_view, 4> price_has = {"don gia", "gia chao", "gia ncc", "unit price"};
    static constexpr std::array<std::string_view, 18> note_eq = {
        "ghi chu", "nhan hieu", "hang", "hang sx", "nha san xuat", "xuat xu", "brand", "maker", "manufacturer",
        "origin", "note", "notes", "remark", "remarks", "tien do", "tien do giao hang", "lead time", "delivery"};
    static constexpr std::array<std::string_view, 5> note_has = {"ghi chu", "hang sx", "xuat xu", "tien do", "lead time"};

    // The first group that matches wins, so the order settles headings that fit several: "model
    // description" is a Sku, not a Name, and "don gia / thanh tien" is a LineOrTotal, not a price.
    // Moving a test changes such cases.
    if (equals_any(f, line_eq) || contains_any(f, line_has)) return HeadingGroup::LineOrTotal;
    if (equals_any(f, sku_eq) || contains_any(f, sku_has)) return HeadingGroup::Sku;
    if (equals_any(f, name_eq) || contains_any(f, name_has)) return HeadingGroup::Name;
    if (equals_any(f, unit_eq) || contains_any(f, unit_has)) return HeadingGroup::Unit;
    if (equals_any(f, qty_eq) || contains_any(f, qty_has)) return HeadingGroup::Qty;
    if (equals_any(f, price_eq) || contains_any(f, price_has)) return HeadingGroup::UnitPrice;
    if (equals_any(f, note_eq) || contains_any(f, note_has)) return HeadingGroup::Note;
    return std::nullopt;
}

BomColumnRole role_of(HeadingGroup g) {
    switch (g) {
        case HeadingGroup::Sku: return BomColumnRole::Sku;
        case HeadingGroup::Name: return BomColumnRole::Name;
        case HeadingGroup::Unit: return BomColumnRole::Unit;
        case HeadingGroup::Qty: return BomColumnRole::Qty;
        case HeadingGroup::UnitPrice: return BomColumnRole::UnitPrice;
        case HeadingGroup::Note: return BomColumnRole::Note;
        // Line numbers and totals are not imported, so they end as Skip. Their headings still
        // count as recognised when a heading row is scored.
        case HeadingGroup::LineOrTotal: break;
    }
    return BomColumnRole::Skip;
}

// Rows may be shorter than the table; a missing cell reads as empty. The view points into the row,
// which must outlive it.
std::string_view cell_at(const std::vector<std::string>& row, std::size_t c) {
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

// ---------------------------------------------------------------------------
// Content detection

std::optional<std::uint64_t> unsigned_of(std::string_view s) {
    // Plain digits only: "1.000" is no line number.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return read_stored_unsigned(s);
}

// True when the values run 1, 2, 3 and so on; trailing dots are ignored, so "1." and "2." pass
// too. The caller leaves blank cells out, so gaps between the numbers do no harm. An empty list
// would pass, which is why the caller asks for at least two values first.
bool is_line_number_column(const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string_view v = values[i];
        while (v.ends_with('.')) v.remove_suffix(1);
        auto n = unsigned_of(v);
        if (!n || *n != i + 1) return false;
    }
    return true;
}

std::optional<double> positive_number(std::string_view v) {
    // What the line readers below would take: a quantity, or an amount in đồng.
    if (is_blank(v)) return std::nullopt;
    // Quantity is tried before money. Zero and negative numbers count as no number in either
    // reading.
    if (auto n = quantity_field_value(v); n && *n > 0) return *n;
    if (auto m = money_field_value(v); m && *m > 0) return static_cast<double>(*m);
    return std::nullopt;
}

// Accepts 2 to 40 ASCII bytes without blanks that hold a letter or digit and do not read as a
// number. "AB-12" fits, while a text of several words or with accents does not.
bool is_code_like(std::string_view v) {
    if (v.size() < 2 || v.size() > 40) return false;
    bool alnum = false;
    for (char ch : v) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || c == ' ' || (c >= 9 && c <= 13)) return false;
        alnum |= std::isalnum(c) != 0;
    }
    return alnum && !field_text_is_number(v);
}

// Judges each column by the first 20 rows that are not blank. A column is left out as line
// numbers, taken as the unit, or put on the numeric or text list; the roles of the listed columns
// are given after the loop, because they depend on how many there are of each kind.
BomColumnMapping detect_from_content(const TableRows& rows, std::size_t n) {
    std::vector<const std::vector<std::string>*> sample;
    for (const auto& row : rows) {
        if (sample.size() >= kContentSampleRows) break;
        if (std::any_of(row.begin(), row.end(), [](const std::string& c) { return !is_blank(c); }))
            sample.push_back(&row);
    }
    BomColumnMapping m;
    m.roles.assign(n, BomColumnRole::Skip);
    bool unit_taken = false;
    struct Numeric {
        std::size_t column;
        double median;
    };
    struct TextColumn {
        std::size_t column;
        double code_ratio;
    };
    std::vector<Numeric> numeric;
    std::vector<TextColumn> text;
    for (std::size_t c = 0; c < n; ++c) {
        std::vector<std::string> values;
        for (const auto* row : sample)
            if (std::string v = trim_text(cell_at(*row, c)); !v.empty()) values.push_back(std::move(v));
        const std::size_t k = values.size();
        if (k == 0) continue;
        // Only the first column of a table with three or more can be line numbers; with two
        // columns, 1, 2, 3 may just as well be quantities. A single value "1" is too little to go
        // by.
        if (c == 0 && n > 2 && k >= 2 && is_line_number_column(values)) continue;
        if (!unit_taken) {
            std::size_t hits = std::count_if(values.begin(), values.end(),
                                             [](const std::string& v) { return bom_unit_alias(fold_search_text(v)); });
            // Whole-number form of hits / k >= 0.6: of 5 values, 3 known units suffice (15 >= 15)
            // and 2 do not (10 < 15). The first column to reach this takes the role, and later
            // ones are judged as numbers or text.
            if (5 * hits >= 3 * k) {
                m.roles[c] = BomColumnRole::Unit;
                unit_taken = true;
                continue;
            }
        }
        std::vector<double> numbers;
        for (const auto& v : values)
            if (auto x = positive_number(v)) numbers.push_back(*x);
        if (5 * numbers.size() >= 3 * k) {
            std::sort(numbers.begin(), numbers.end());
            // The median keeps one odd cell from deciding the column's size. For an even count it
            // is the upper middle value: 2, 5, 8, 90 gives index 2, which is 8.
            numeric.push_back({c, numbers[numbers.size() / 2]});
            continue;
        }
        std::size_t codes = std::count_if(values.begin(), values.end(), [](const std::string& v) { return is_code_like(v); });
        // k is not zero here, since columns without values were left out above.
        text.push_back({c, static_cast<double>(codes) / static_cast<double>(k)});
    }

    if (numeric.size() == 1) {
        m.roles[numeric[0].column] = BomColumnRole::Qty;
    } else if (numeric.size() >= 2) {
        // Tells quantities from prices by size: the first column with a median below 10,000 is the
        // quantity. Medians of 250,000 and 12 make the second column Qty and the first UnitPrice.
        // If no median is that low, the first numeric column becomes Qty.
        auto qty = std::find_if(numeric.begin(), numeric.end(), [](const Numeric& x) { return x.median < 10'000; });
        if (qty == numeric.end()) qty = numeric.begin();
        m.roles[qty->column] = BomColumnRole::Qty;
        for (const auto& x : numeric)
            if (x.column != qty->column) {
                m.roles[x.column] = BomColumnRole::UnitPrice;
                // Only one price column is taken; further numeric columns stay Skip.
                break;
            }
    }

    if (text.size() == 1) {
        // A lone text column needs 60 percent codes to count as the Sku, since otherwise the rows
        // would have no name at all.
        m.roles[text[0].column] = text[0].code_ratio >= 0.6 ? BomColumnRole::Sku : BomColumnRole::Name;
    } else if (text.size() >= 2) {
        std::optional<std::size_t> sku;
        // The lowest share accepted when there are several text columns. If none reaches it, there
        // is no Sku, and the first text column still becomes the Name.
        double best = 0.5;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i].code_ratio >= best) {
                best = text[i].code_ratio;
                sku = i;  // a tie goes to the later column
            }
        // After the Sku is set aside, the first text column is the Name and the rest are Notes:
        // code shares of 0.1, 0.9 and 0 give Name, Sku, Note.
        bool name_given = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            BomColumnRole& role = m.roles[text[i].column];
            if (sku && i == *sku)
                role = BomColumnRole::Sku;
            else if (!name_given) {
                role = BomColumnRole::Name;
                name_given = true;
            } else
                role = BomColumnRole::Note;
        }
    }
    // These made-up labels fold to text starting with "cot ", which note_stands_alone recognises,
    // so they are not printed in front of notes.
    for (std::size_t c = 0; c < n; ++c) m.labels.push_back("Cột " + spreadsheet_column_letters(c));
    return m;
}

// ---------------------------------------------------------------------------
// Line parsing

bool is_dash_placeholder(std::string_view s) { return s == "-" || s == "\xE2\x80\x94"; }

// Finds a catalog position by three keys, from strict to loose: the SKU without regard to case,
// the SKU reduced to letters and digits, and the folded name. Items with a blank key are left out
// of that map, so a blank cell can match nothing.
struct CatalogIndex {
    std::unordered_map<std::string, std::size_t> by_sku;  // first item keeps its key
    UniqueKeyIndex by_compact;
    UniqueKeyIndex by_name;

    explicit CatalogIndex(std::span<const CatalogItem> catalog) {
        by_sku.reserve(catalog.size());
        by_compact.reserve(catalog.size());
        by_name.reserve(catalog.size());
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            const CatalogItem& item = catalog[i];
            if (std::string sku = ascii_lower(trim_text(item.sku)); !sku.empty()) by_sku.try_emplace(sku, i);
            // Keys under four characters are too common to trust: "A-1" would be just "a1". match
            // applies the same limit, and the two must stay equal.
            if (std::string compact = compact_code_key(item.sku); compact.size() >= 4)
                by_compact.add(std::move(compact), i);
            if (std::string name = fold_search_text(item.name); !name.empty()) by_name.add(std::move(name), i);
        }
    }

    // Takes the first hit in that order. "ab 12-34" misses "AB-1234" in by_sku, but both reduce to
    // "ab1234". When the SKU finds nothing the name is still tried, so a row with an unknown code
    // and a known name is linked to the catalog. The sku must arrive trimmed, as the stored keys
    // are.
    std::optional<std::size_t> match(const std::string& sku, const std::string& name) const {
        if (!sku.empty())
            if (auto it = by_sku.find(ascii_lower(sku)); it != by_sku.end()) return it->second;
        if (std::string compact = compact_code_key(sku); compact.size() >= 4)
            if (auto hit = by_compact.find(compact)) return hit;
        if (std::string folded = fold_search_text(name); !folded.empty()) return by_name.find(folded);
        return std::nullopt;
    }
};

}  // namespace

// Deriving from the file-local CatalogIndex lets the lookup's index go straight to
// parse_with_index, which takes the base type.
struct BomCatalogLookup::Index : CatalogIndex {
    using CatalogIndex::CatalogIndex;
};

BomCatalogLookup::BomCatalogLookup(std::span<const CatalogItem> catalog)
    : index_(std::make_unique<Index>(catalog)), size_(catalog.size()) {}
// Defaulted here and not earlier, because destroying the held Index needs its complete type, which
// is defined just above.
BomCatalogLookup::~BomCatalogLookup() = default;
BomCatalogLookup::BomCatalogLookup(BomCatalogLookup&&) noexcept = default;
BomCatalogLookup& BomCatalogLookup::operator=(BomCatalogLookup&&) noexcept = default;

namespace {

BomParseResult parse_with_index(const TableRows& rows, bool has_header, std::size_t header_row,
                                std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                                std::span<const CatalogItem> catalog, const CatalogIndex& index);

// Tells whether the column label would add nothing to a note: it is blank, merely says "note", or
// is a generated column letter. Other labels are kept, so a cell "X" under "Brand" becomes "Brand:
// X".
bool note_stands_alone(std::string_view label) {
    std::string trimmed = trim_text(label);
    if (trimmed.empty()) return true;
    std::string folded = fold_search_text(trimmed);
    return folded.starts_with("cot ") || folded == "ghi chu" || folded == "note" || folded == "notes";
}

}  // namespace

BomColumnMapping detect_bom_column_mapping(const TableRows& rows) {
    std::size_t n = 0;
    // Rows may differ in length; the widest one sets the number of roles and labels.
    for (const auto& row : rows) n = std::max(n, row.size());
    if (rows.empty() || n == 0) return {};

    struct Candidate {
        std::size_t row;
        std::vector<BomColumnRole> roles;
        int score;
    };
    std::optional<Candidate> best;
    // Scores each of the first 25 rows as a possible heading row, so a title block above the table
    // does not get in the way.
    for (std::size_t r = 0; r < rows.size() && r < kHeaderSearchRows; ++r) {
        std::vector<BomColumnRole> roles(n, BomColumnRole::Skip);
        std::array<bool, kBomColumnRoleCount> used{};
        int recognised = 0, assigned = 0;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::string folded = fold_search_text(rows[r][c]);
            if (folded.empty()) continue;
            auto group = classify_heading(folded);
            if (!group) continue;
            ++recognised;
            BomColumnRole role = role_of(*group);
            if (role == BomColumnRole::Skip) continue;
            // Note columns may repeat, because the parser collects them all. Any other role goes
            // to the leftmost column that names it, and later columns with the same heading stay
            // Skip.
            if (role == BomColumnRole::Note) {
                roles[c] = role;
                ++assigned;
            } else if (!used[static_cast<std::size_t>(role)]) {
                used[static_cast<std::size_t>(role)] = true;
                roles[c] = role;
                ++assigned;
            }
        }
        // At least one usable role is required, so a row holding only a line number and a total
        // heading does not qualify. In tables wider than two columns a second recognised heading
        // is needed, because a single data cell may happen to read like one.
        bool candidate = assigned >= 1 && (recognised >= 2 || (recognised >= 1 && n <= 2));
        if (!candidate) continue;
        // "STT", "Tên hàng", "SL" scores 3 * 10 + 2 * 5 = 40, as the line number is recognised but
        // gets no role. Only a higher score replaces the best, so the upper row wins a tie.
        int score = 10 * recognised + 5 * assigned;
        if (!best || score > best->score) best = Candidate{r, std::move(roles), score};
    }
    if (best) {
        BomColumnMapping m;
        m.roles = std::move(best->roles);
        for (std::size_t c = 0; c < n; ++c) m.labels.push_back(trim_text(cell_at(rows[best->row], c)));
        m.header_row = best->row;
        m.has_header = true;
        return m;
    }
    // No row looked like a heading, so the roles come from the data itself.
    return detect_from_content(rows, n);
}

// The array is sized by kBomColumnRoleCount: a role added without an entry here would get an empty
// label. The span points at static storage and stays valid.
std::span<const ImportColumnKind> bom_column_kinds() {
    // A skipped column is read as nothing at all.
    static constexpr std::array<ImportColumnKind, kBomColumnRoleCount> kKinds = {{
        {"Bỏ qua", ImportCellKind::Text},
        {"Mã SKU", ImportCellKind::Key},
        {"Tên vật tư", ImportCellKind::Text},
        {"ĐVT", ImportCellKind::Text},
        {"SL", ImportCellKind::Quantity},
        {"Đơn giá", ImportCellKind::Money},
        {"Ghi chú", ImportCellKind::Text},
    }};
    return kKinds;
}

bool is_bom_total_row_label(std::string_view text) {
    static constexpr std::array<std::string_view, 14> exact = {
        "tong", "tong cong", "tong gia tri", "tong thanh tien", "cong", "cong truoc thue", "cong tien hang",
        "thue gtgt", "thue vat", "vat", "subtotal", "sub total", "total", "grand total"};
    static constexpr std::array<std::string_view, 6> prefixes = {
        "tong cong", "tong tien", "tong gia tri", "thue gtgt", "thue vat", "grand total"};
    std::string f = fold_search_text(text);
    if (f.empty()) return false;
    // Short words must fill the whole cell, so an item that merely begins with "vat" or "cong" is
    // not taken for a total. The longer phrases may be followed by more text, as in "Tổng cộng
    // (VND)".
    return equals_any(f, exact) || starts_with_any(f, prefixes);
}

// Recognises a leading group word, or a roman number or single letter before the first dot. "II.
// Tủ điện" and "A. Cable" are titles; "1.5 mm" is not, as "1" is neither.
bool is_bom_section_title(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return false;
    static constexpr std::array<std::string_view, 3> words = {"phan ", "hang muc ", "nhom "};
    if (starts_with_any(fold_search_text(t), words)) return true;
    std::size_t dot = t.find('.');
    if (dot == std::string::npos) return false;
    // Something must follow the dot, so a bare "V." is no title.
    if (trim_text(std::string_view(t).substr(dot + 1)).empty()) return false;
    std::string before = trim_text(std::string_view(t).substr(0, dot));
    // The empty case must leave here, because all_of is true for an empty text and would call it a
    // roman number. Five characters cover numbers up to "XVIII" in length.
    if (before.empty() || before.size() > 5) return false;
    bool roman = std::all_of(before.begin(), before.end(), [](char c) {
        return c == 'I' || c == 'V' || c == 'X' || c == 'i' || c == 'v' || c == 'x';
    });
    bool single_letter = before.size() == 1 && std::isalpha(static_cast<unsigned char>(before[0]));
    return roman || single_letter;
}

// Lets codes match whatever their punctuation: "AB 12/34-X" gives "ab1234x". Characters outside
// ASCII are dropped, not turned into base letters, so a text made only of them gives an empty key.
std::string compact_code_key(std::string_view text) {
    std::string out;
    for (char ch : trim_text(text)) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    }
    return out;
}

// Builds an index for this one call. A caller that parses repeatedly against the same catalog
// saves that work by keeping a BomCatalogLookup for the overload below.
BomParseResult parse_bom_lines(const TableRows& rows, bool has_header, std::size_t header_row,
                               std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                               std::span<const CatalogItem> catalog) {
    return parse_bom_lines(rows, has_header, header_row, roles, labels, catalog, BomCatalogLookup(catalog));
}

BomParseResult parse_bom_lines(const TableRows& rows, bool has_header, std::size_t header_row,
                               std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                               std::span<const CatalogItem> catalog, const BomCatalogLookup& lookup) {
    // With another size, the stored positions could point past the end of catalog, so a fresh
    // lookup is built; its size matches, which ends the recursion. Only the size is compared, so
    // rebuilding the lookup after the items change is up to the caller.
    if (lookup.size() != catalog.size())
        return parse_bom_lines(rows, has_header, header_row, roles, labels, catalog, BomCatalogLookup(catalog));
    return parse_with_index(rows, has_header, header_row, roles, labels, catalog, lookup.index());
}

namespace {

// Each row is passed over as blank, counted as skipped, reported as an error or added as a line.
// The checks run in a fixed order and the first that applies ends the row, so a row yields at most
// one error.
BomParseResult parse_with_index(const TableRows& rows, bool has_header, std::size_t header_row,
                                std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                                std::span<const CatalogItem> catalog, const CatalogIndex& index) {
    BomParseResult result;
    const std::size_t columns = roles.size();
    // Separates a table without quantities, where each row counts as 1, from a row whose quantity
    // cell is empty.
    const bool has_qty_column = std::find(roles.begin(), roles.end(), BomColumnRole::Qty) != roles.end();

    for (std::size_t r = has_header ? header_row + 1 : 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // Counted from 1 over the whole table, heading included, so messages match what the user
        // sees in the sheet.
        const std::size_t row_number = r + 1;
        std::optional<std::string> sku, qty, unit, price;
        std::string name;
        std::vector<std::string> notes;
        bool total = false;
        std::size_t non_blank = 0;
        std::string first_cell;
        for (std::size_t c = 0; c < columns; ++c) {
            std::string cell = trim_text(cell_at(row, c));
            if (cell.empty()) continue;
            // Cells in Skip columns count too, and first_cell may come from one; a title or total
            // label often stands in a column without a role.
            if (++non_blank == 1) first_cell = cell;
            total = total || is_bom_total_row_label(cell);
            switch (roles[c]) {
                case BomColumnRole::Sku:
                    // When two columns share this role, the first filled cell wins. The same holds
                    // for quantity, unit and price, whereas names are joined and notes collected.
                    if (!sku) sku = cell;
                    break;
                case BomColumnRole::Qty:
                    if (!qty) qty = cell;
                    break;
                case BomColumnRole::Unit:
                    if (!unit) unit = cell;
                    break;
                case BomColumnRole::UnitPrice:
                    if (!price) price = cell;
                    break;
                case BomColumnRole::Name:
                    if (!name.empty()) name += ' ';
                    name += cell;
                    break;
                case BomColumnRole::Note: {
                    std::string_view label = c < labels.size() ? std::string_view(labels[c]) : std::string_view();
                    notes.push_back(note_stands_alone(label) ? cell : trim_text(label) + ": " + cell);
                    break;
                }
                case BomColumnRole::Skip: break;
            }
        }
        if (non_blank == 0) continue;
        const std::string sku_text = sku.value_or("");
        // Only consulted when the quantity is missing, so an item whose name looks like a title is
        // kept as long as it has a quantity.
        const bool section = is_bom_section_title(name) || is_bom_section_title(sku_text) ||
                             is_bom_section_title(first_cell);

        if (total) {
            ++result.skipped_count;
            continue;
        }
        const std::string qty_raw = qty.value_or("");
        const bool qty_empty = qty_raw.empty() || is_dash_placeholder(qty_raw);
        bool implicit_one = false;
        // With a quantity column present, a title or a row with fewer than three filled cells is
        // skipped quietly. A fuller row looks like an item whose quantity was forgotten, so it
        // goes on to the reader below, which refuses blank text and makes it a visible error.
        if (qty_empty) {
            if (!has_qty_column) {
                implicit_one = true;
            } else if (non_blank < 3 || section) {
                ++result.skipped_count;
                continue;
            }
        }
        if (sku_text.empty() && name.empty()) {
            result.errors.push_back({row_number, "Thiếu cả Mã SKU và Tên vật tư"});
            continue;
        }
        double quantity = 1.0;
        if (!implicit_one) {
            // The line dialog's quantity reader: no "5tr", no 10^15 pieces.
            auto parsed = read_quantity_field(qty_raw, "SL", BlankField::Refused);
            if (!parsed || !std::isfinite(*parsed) || !(*parsed > kQtyEpsilon)) {
                result.errors.push_back({row_number, fmt::format("SL không hợp lệ (\"{}\")", shown_excerpt(qty_raw))});
                continue;
            }
            // Only a unit given in the row is tested here, since the catalog item is not known
            // yet. A quantity of 2.5 in a unit counted in whole pieces ends as an error.
            if (unit && *parsed != std::floor(*parsed) && unit_counts_whole(*unit)) {
                result.errors.push_back({row_number, fmt::format("SL phải là số nguyên với đơn vị \"{}\" (\"{}\")",
                                                                 *unit, shown_excerpt(qty_raw))});
                continue;
            }
            quantity = *parsed;
        }
        // Stays unset for a blank, a dash or a zero, so that the catalog price can take over. A
        // price that cannot be read rejects the row, as replacing it silently would hide a typing
        // mistake.
        std::optional<std::int64_t> input_price;
        if (price && !is_dash_placeholder(*price)) {
            auto amount = read_money_cell(*price, "Đơn giá");
            if (!amount) {
                result.errors.push_back({row_number, fmt::format("Đơn giá không hợp lệ (\"{}\")", shown_excerpt(*price))});
                continue;
            }
            // A successful read may still hold no amount, so both the result and the optional
            // inside it are checked.
            if (*amount && **amount > 0) input_price = **amount;
        }

        BomLine line;
        line.input_unit_price = input_price;
        line.row_number = row_number;
        line.qty = quantity;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i) line.note += " | ";
            line.note += notes[i];
        }
        if (auto hit = index.match(sku_text, name)) {
            const CatalogItem& item = catalog[*hit];
            // The price in the table goes before the catalog's. A line left at 0 has no known
            // price and is marked for attention below.
            line.unit_price = input_price ? *input_price : (item.sell_price > 0 ? item.sell_price : 0);
            // More may be reserved than is in stock, which counts as 0 available. With 10 in stock
            // and 4 reserved, a priced line of 6 is Ready and one of 7 needs attention.
            double available = std::max(item.stock_qty - item.reserved_qty, 0.0);
            line.available_qty = available;
            line.status = (line.unit_price <= 0 || quantity > available + kQtyEpsilon) ? BomLineStatus::NeedsAttention
                                                                                      : BomLineStatus::Ready;
            std::string item_unit = trim_text(item.unit);
            // The row's unit goes before the catalog's, but for the name it is the reverse: the
            // catalog's name comes first, then the row's, then the SKU.
            line.unit = unit ? *unit : (!item_unit.empty() ? item_unit : "Cái");
            std::string item_name = trim_text(item.name);
            line.name = !item_name.empty() ? item_name : (!name.empty() ? name : item.sku);
            line.sku = item.sku;
            line.catalog_sku = item.sku;
            line.catalog_item_id = item.id;
        } else {
            // A new item keeps price 0 when the table gives none, and its status does not depend
            // on price or stock. The catalog fields are left untouched, as there is no item to
            // refer to.
            line.unit_price = input_price.value_or(0);
            line.status = BomLineStatus::NewItem;
            line.unit = unit.value_or("Cái");
            // One of the two has text, because rows lacking both were reported above.
            line.name = !name.empty() ? name : sku_text;
            line.sku = sku_text;
        }
        // Each line adds to one counter, so the three together equal the number of lines; skipped
        // rows and errors are not in them.
        switch (line.status) {
            case BomLineStatus::Ready: ++result.ready_count; break;
            case BomLineStatus::NeedsAttention: ++result.attention_count; break;
            case BomLineStatus::NewItem: ++result.new_count; break;
        }
        result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace
}  // namespace zarem
