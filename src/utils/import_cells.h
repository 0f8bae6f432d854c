#pragma once
// Reading the cells of an imported table with the same field readers the
// forms use, so a file can no more store "abc" as 0 or "5tr" as 5 đ than a
// form can. A cell that cannot be read refuses its whole row; the refusal
// names the row, the column, the cell and the reason, and the importer
// changes nothing for that row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem {

// What a column of an import holds. Every column of every importer has one
// (the import guard test fails on a column without).
enum class ImportCellKind : std::uint8_t {
    Unclassified = 0,
    Text,            // free text: names, notes, categories, addresses
    Key,             // what a row is matched by: SKU, request id
    Money,           // whole đồng, 0 .. 10^12
    Quantity,        // 0 .. kQuantityMax; whole where the unit is counted
    Threshold,       // a quantity 0 .. kQuantityMax that may hold a fraction whatever the unit
    WholePercent,    // a VAT rate, whole 0 .. 100
    Days,            // whole days
    TaxCode,
    Phone,
    BankAccount,
    BankBin,         // a bank's six-digit VietQR code
    Email,
    Flag,            // yes / no
    Attributes,      // "key: value" pieces or a JSON object
};

struct ImportColumnKind {
    std::string_view label;  // the column's name in the template and in refusals
    ImportCellKind kind = ImportCellKind::Unclassified;
};

// One refused row (or one refused cell of it).
struct ImportRefusal {
    std::size_t row_number = 0;  // as the spreadsheet shows it, first row 1
    std::string column;
    std::string value;  // the cell as written
    std::string reason;
    bool operator==(const ImportRefusal&) const = default;
};

// "Dòng 5 · Giá vốn "5tr": Giá vốn không hợp lệ: ..." (the value shortened).
std::string import_refusal_text(const ImportRefusal& refusal);
// The first `limit` refusals one per line, then "… và {} dòng khác." for the rest.
std::string import_refusal_lines(std::span<const ImportRefusal> refusals, std::size_t limit);

// How many refusals a notification lists before "… và {} dòng khác.".
inline constexpr std::size_t kImportRefusalsShown = 8;
// Distinct rows among the refusals (a row may be refused for two cells).
std::size_t import_refused_row_count(std::span<const ImportRefusal> refusals);

// Whether a unit counts whole pieces is `unit_counts_whole` of the field
// readers: one list for forms and imports.

// Readers of one cell; an error's message is the reason of the refusal.
// A blank cell (every Unicode blank) gives none: the column's own blank rule
// then applies.
Result<std::optional<std::int64_t>> read_money_cell(std::string_view cell, std::string_view label);

// A number a workbook stores in its cell, in the C notation the table reader
// gives it ("12.5", "0.001", "1000000000001"; never three decimals after a
// non-zero whole part), written the way the program writes numbers for its
// users ("12,5", "0,001", "1.000.000.000.001"), so a reader's refusal quotes
// what the user recognises. Any other text comes back as it is.
std::string vietnamese_number_cell_text(std::string_view cell);
Result<std::optional<double>> read_quantity_cell(std::string_view cell, std::string_view label,
                                                 std::string_view unit);
Result<std::optional<std::int32_t>> read_whole_percent_cell(std::string_view cell, std::string_view label);
// A phone as the form reads it, and refused where the cell is a bare run of
// digits without its leading 0 (nor a country code): a workbook that holds
// 0903111239 as a number gives 903111239, which no one can call back.
Result<std::string> read_phone_cell(std::string_view cell, std::string_view label);
// Six digits, or "" for a blank cell.
Result<std::string> read_bank_bin_cell(std::string_view cell, std::string_view label);
Result<std::optional<std::int64_t>> read_days_cell(std::string_view cell, std::string_view label,
                                                   std::int64_t max_days);

// Collects the refusals of one row while its cells are read.
class ImportRowCheck {
public:
    ImportRowCheck(std::vector<ImportRefusal>& out, std::size_t row_number) : out_(&out), row_(row_number) {}
    // The value, or none after recording the refusal.
    template <class T>
    std::optional<T> take(Result<T> read, std::string_view column, std::string_view cell) {
        if (read) return std::move(*read);
        refuse(column, cell, read.error().message);
        return std::nullopt;
    }
    void refuse(std::string_view column, std::string_view cell, std::string reason);
    bool refused() const { return refused_; }

private:
    std::vector<ImportRefusal>* out_;
    std::size_t row_;
    bool refused_ = false;
};

}  // namespace zarem
