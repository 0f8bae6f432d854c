#pragma once
// How a goods receipt is priced with VAT against its purchase order's lines:
// one rule for the order's own figures and for the suppliers' payables.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/business_records.h"

namespace zarem::b2b {

// The VAT rates of one order's lines: by line id (above 0) and by trimmed
// lower-case SKU (the first line keeps a SKU twice used). An order of a few
// lines is looked through in line order; a long one through the maps.
struct PoVatRates {
    std::vector<std::pair<std::int64_t, std::int64_t>> few_by_line;
    std::vector<std::pair<std::string, std::int64_t>> few_by_sku;
    std::unordered_map<std::int64_t, std::int64_t> by_line;
    std::unordered_map<std::string, std::int64_t> by_sku;
    // Σ rate × max(line_total, 0) / Σ max(line_total, 0); the first line's
    // rate when the weights add up to nothing; 0 without lines.
    double weighted = 0.0;
    std::int64_t default_rate = 0;  // `weighted` rounded
};
PoVatRates po_vat_rates(std::span<const PurchaseOrderItem> items);

// One receipt, VAT included: its frozen lines (the snapshot, else the stored
// line text) each at its line value (or quantity × unit cost when that is
// below 1) plus the rate of its order line by id, else by SKU, else the
// default; a receipt without a usable line or worth less than 1 counts its
// stored total plus the unrounded weighted rate. Saturating.
std::int64_t goods_receipt_value_with_vat(const PoVatRates& rates, const GoodsReceipt& receipt);

}  // namespace zarem::b2b
