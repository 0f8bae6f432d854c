/*
 * Turns a procurement option chip into data and into the number a click on it yields.
 * procurement_chip_spec gives a row its id prefix and kind; line_chip_number and
 * supplier_chip_number supply the number that completes an element id. Markup prices go through
 * scaled_rounded, which does the rounding and the overflow check for preset_markup_price and
 * batch_markup_prices. The functions keep no state, so they can be called in any order.
 */
#include "ui/procurement/logic/option_chip_rules.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace zarem::ui::procurement {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// round(cost x (100 + percent) / 100 / unit) x unit, half up, saturating.
std::int64_t scaled_rounded(std::int64_t cost, int percent, std::int64_t unit) {
    const std::int64_t factor = 100 + std::max(percent, 0);
    // The product and the half divisor added below must both fit in 64 bits, so the limit is
    // tested by division before anything is multiplied.
    if (cost > (kMax - 100 * unit) / factor) return kMax;
    const std::int64_t divisor = 100 * unit;
    // Adding half the divisor rounds half up: 12345 at 15 percent with unit 1 is (1419675 + 50) /
    // 100, so 14197.
    return (cost * factor + divisor / 2) / divisor * unit;
}

}  // namespace

ProcurementChipSpec procurement_chip_spec(ProcurementChip chip) {
    using C = ProcurementChip;
    using K = ChipKind;
    switch (chip) {
        case C::ApDueDate: return {"ap-due", K::QuickDate};
        case C::ApPaymentDate: return {"ap-pdate", K::QuickDate};
        case C::PoEditExpectedDate: return {"po-edit-exp", K::QuickDate};
        case C::PoEditDueDate: return {"po-edit-due", K::QuickDate};
        case C::StockPoExpectedDate: return {"spo-exp", K::QuickDate};
        case C::StockPoDueDate: return {"spo-due", K::QuickDate};
        case C::PoExpectedDate: return {"po-exp", K::QuickDate};
        case C::PoDueDate: return {"po-due", K::QuickDate};
        case C::BatchSourcingValidity: return {"bsrc-valid", K::QuickDate};
        case C::SourcingValidity: return {"src-valid", K::QuickDate};
        case C::SupplierFormVat: return {"sup-def-vat", K::VatRate};
        case C::SupplierFinanceVat: return {"sup-fin-vat", K::VatRate};
        case C::PoEditLineVat: return {"edpo-vat", K::VatRate, true};
        case C::PoLineVat: return {"po-line-vat", K::VatRate, true};
        case C::StockPoLineVat: return {"spo-line-vat", K::VatRate, true};
        case C::BatchSourcingLineMarkup: return {"bsrc-mk", K::Markup, true};
        case C::BatchSourcingAllMarkup: return {"bsrc-all-mk", K::Markup};
        case C::SourcingMarkupPreset: return {"src-mk-preset", K::Markup};
        case C::PoEditSupplier: return {"po-edit-sup", K::Supplier};
        case C::StockPoSupplier: return {"spo-pick-sup", K::Supplier};
        case C::PoSupplier: return {"po-pick-sup", K::Supplier};
        case C::BatchSourcingSupplier: return {"bsrc-sup", K::Supplier};
        case C::SourcingSupplier: return {"src-sup-pick", K::Supplier};
        case C::SupplierFormBank: return {"sup-bank-preset", K::BankPreset};
        case C::SupplierFinanceBank: return {"sup-fin-bank", K::BankPreset};
    }
    return {"", K::QuickDate};
}

std::string vat_chip_label(int rate) { return fmt::format("{}%", rate); }
std::string markup_chip_label(int markup) { return fmt::format("+{}%", markup); }

std::int64_t line_chip_number(std::int64_t line_key, int option) {
    // Key 7 with option 15 gives 715. Ids stay distinct while options are below 100; keys too
    // large to scale share the maximum.
    if (line_key > (kMax - option) / 100) return kMax;
    return line_key * 100 + option;
}

std::int64_t supplier_chip_number(std::int64_t supplier_id) { return supplier_id > 0 ? supplier_id : 0; }

std::int32_t clamp_vat_percent(std::int64_t percent) {
    // Clamped while still 64 bits wide, so a huge value becomes 100 and does not wrap in the cast.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, 0, 100));
}

std::int64_t preset_markup_price(std::int64_t cost, int markup) {
    if (cost <= 0) return 0;
    const std::int64_t dong = scaled_rounded(cost, markup, 1);
    if (dong < 1000) return dong;
    if (dong > kMax - 500) return kMax;
    // This second rounding works on the already rounded đồng, so it can differ from
    // batch_markup_prices: 12083 at 20 percent is 14499.6, then 14500, then 15000, while one
    // rounding to the thousand gives 14000.
    return (dong + 500) / 1000 * 1000;
}

int floor_markup_of(int markup) { return markup >= 11 ? markup - 5 : 5; }

std::pair<std::int64_t, std::int64_t> batch_markup_prices(std::int64_t cost, int markup) {
    if (cost <= 0) return {0, 0};
    return {scaled_rounded(cost, markup, 1000), scaled_rounded(cost, floor_markup_of(markup), 1000)};
}

std::span<const VietQrBank> bank_preset_options() {
    const auto all = vietqr_banks();
    // first() must not ask for more than the table holds, hence the smaller of the two sizes.
    return all.first(std::min<std::size_t>(all.size(), 10));
}

bool bank_chip_selected(std::string_view bin_input_text, const VietQrBank& bank) {
    return bin_input_text == bank.bin;
}

}  // namespace zarem::ui::procurement
