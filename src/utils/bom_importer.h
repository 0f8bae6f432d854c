#pragma once
// Bills of materials that customers send as spreadsheets or pasted text:
// which column means what, and the quotation lines the rows give.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/codes.h"
#include "models/records.h"
#include "utils/import_cells.h"

namespace zarem {

using TableRows = std::vector<std::vector<std::string>>;

// A proposal the paste dialog shows and lets the user correct; nothing is stored.
struct BomColumnMapping {
    std::vector<BomColumnRole> roles;  // one per column (the longest row's length)
    std::vector<std::string> labels;   // heading text, or "Cột A", "Cột B" ... without a header
    std::size_t header_row = 0;
    bool has_header = false;

    bool operator==(const BomColumnMapping&) const = default;
};

// Looks for a heading row among the first 25 rows through a vocabulary of
// Vietnamese and English heading aliases; without one, decides from the
// content of the first 20 non-blank rows.
BomColumnMapping detect_bom_column_mapping(const TableRows& rows);

enum class BomLineStatus : std::uint8_t {
    Ready = 0,           // catalog item matched, priced, enough free stock
    NeedsAttention = 1,  // matched, but no price or short of free stock
    NewItem = 2,         // nothing in the catalog: purchasing has to price it
};

struct BomLine {
    std::optional<std::int64_t> input_unit_price;  // the row's own price, when above 0
    std::optional<std::int64_t> catalog_item_id;
    std::optional<double> available_qty;  // free stock of the matched item, never below 0
    std::string sku;
    std::string name;
    std::string unit;  // never empty
    std::string note;  // the row's notes joined by " | "
    std::optional<std::string> catalog_sku;
    std::size_t row_number = 0;  // 1-based position in the table
    double qty = 0.0;
    std::int64_t unit_price = 0;
    BomLineStatus status = BomLineStatus::NewItem;

    bool operator==(const BomLine&) const = default;
};

struct BomRowError {
    std::size_t row_number = 0;
    std::string message;
    bool operator==(const BomRowError&) const = default;
};

struct BomParseResult {
    std::vector<BomLine> lines;
    std::vector<BomRowError> errors;
    std::size_t ready_count = 0;
    std::size_t attention_count = 0;
    std::size_t new_count = 0;
    // Rows dropped as totals, section titles or rows without a quantity.
    std::size_t skipped_count = 0;
};

// Turns the rows into quotation lines under the given column roles, matching
// each line against the catalog by SKU, compact code or folded name. No row
// aborts the parse: a row that cannot be read adds one error.
BomParseResult parse_bom_lines(const TableRows& rows, bool has_header, std::size_t header_row,
                               std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                               std::span<const CatalogItem> catalog);

// The catalog's match keys (SKU, compact code, folded name), built once per
// catalog load so a preview redrawn at every keystroke does not index the
// whole catalog again. It refers to the catalog by position: pass it only
// with the very list it was built from.
class BomCatalogLookup {
public:
    explicit BomCatalogLookup(std::span<const CatalogItem> catalog);
    ~BomCatalogLookup();
    BomCatalogLookup(BomCatalogLookup&&) noexcept;
    BomCatalogLookup& operator=(BomCatalogLookup&&) noexcept;
    std::size_t size() const { return size_; }
    struct Index;
    const Index& index() const { return *index_; }

private:
    std::unique_ptr<Index> index_;
    std::size_t size_ = 0;
};

// The same parse with a lookup built from `catalog`; a lookup of another size
// is ignored and the catalog indexed for this call.
BomParseResult parse_bom_lines(const TableRows& rows, bool has_header, std::size_t header_row,
                               std::span<const BomColumnRole> roles, std::span<const std::string> labels,
                               std::span<const CatalogItem> catalog, const BomCatalogLookup& lookup);

inline BomParseResult parse_bom_lines(const TableRows& rows, const BomColumnMapping& mapping,
                                      std::span<const CatalogItem> catalog) {
    return parse_bom_lines(rows, mapping.has_header, mapping.header_row, mapping.roles, mapping.labels, catalog);
}

// What a column of each role holds, indexed by BomColumnRole.
std::span<const ImportColumnKind> bom_column_kinds();

// Subtotal, tax and grand-total rows: "Tổng cộng (đã gồm VAT)", "Thuế GTGT 10%".
bool is_bom_total_row_label(std::string_view text);
// Section headings inside a sheet: "Phần điện", "II. Thiết bị", "B. Vật tư phụ".
bool is_bom_section_title(std::string_view text);
// ASCII letters and digits only, lowered: "SR-0012" -> "sr0012".
std::string compact_code_key(std::string_view text);

}  // namespace zarem
