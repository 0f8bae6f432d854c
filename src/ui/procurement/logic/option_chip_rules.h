#pragma once
// The option chips of the procurement dialogs as data: the members with
// their id prefixes and kinds, the option tables, the id numbers and what a
// click computes. The widgets that draw them are in option_chips.h.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "utils/bank_qr.h"

namespace zarem::ui::procurement {

enum class ChipKind : std::uint8_t { QuickDate, VatRate, Markup, Supplier, BankPreset };

// Every chip row of the procurement dialogs.
enum class ProcurementChip : std::uint8_t {
    ApDueDate = 0,
    ApPaymentDate,
    PoEditExpectedDate,
    PoEditDueDate,
    StockPoExpectedDate,
    StockPoDueDate,
    PoExpectedDate,
    PoDueDate,
    BatchSourcingValidity,
    SourcingValidity,
    SupplierFormVat,
    SupplierFinanceVat,
    PoEditLineVat,
    PoLineVat,
    StockPoLineVat,
    BatchSourcingLineMarkup,
    BatchSourcingAllMarkup,
    SourcingMarkupPreset,
    PoEditSupplier,
    StockPoSupplier,
    PoSupplier,
    BatchSourcingSupplier,
    SourcingSupplier,
    SupplierFormBank,
    SupplierFinanceBank,
};
inline constexpr std::size_t kProcurementChipCount = 25;

struct ProcurementChipSpec {
    std::string_view prefix;
    ChipKind kind;
    // Per-line rows: the id number is key (or position) x 100 + the option.
    bool per_line = false;
};
ProcurementChipSpec procurement_chip_spec(ProcurementChip chip);

inline constexpr std::array<int, 4> kVatRateOptions{0, 5, 8, 10};
inline constexpr std::array<int, 3> kMarkupOptions{15, 20, 25};

std::string vat_chip_label(int rate);      // "10%"
std::string markup_chip_label(int markup);  // "+15%"

// The number of a chip's element id "{prefix}-{number}".
std::int64_t line_chip_number(std::int64_t line_key, int option);
std::int64_t supplier_chip_number(std::int64_t supplier_id);  // 0 unless above 0

// A supplier's default VAT as a line VAT.
std::int32_t clamp_vat_percent(std::int64_t percent);

// The suggested price of the two-layer answer: cost plus markup rounded to
// the đồng, then to the thousand from 1.000 đ up. 0 for a cost of 0.
std::int64_t preset_markup_price(std::int64_t cost, int markup);
// The two prices of a batch line: cost plus markup and cost plus the floor
// markup (markup - 5 from 11 up, else 5), each rounded to the thousand.
std::pair<std::int64_t, std::int64_t> batch_markup_prices(std::int64_t cost, int markup);
int floor_markup_of(int markup);

// The first ten banks of the bank table.
std::span<const VietQrBank> bank_preset_options();
// Selected only when the input holds exactly the bank's BIN.
bool bank_chip_selected(std::string_view bin_input_text, const VietQrBank& bank);

}  // namespace zarem::ui::procurement
