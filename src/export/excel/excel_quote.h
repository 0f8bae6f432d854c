#pragma once
// The quotation as an Excel workbook for the customer: the sheet "RovUda"
// laid out like the printed quotation with live totals as formulas, and,
// when the lines carry pictures, the appendix "PhuLucHinhAnh".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::excel {

// The picture store behind the quotation's image hashes (the media store in
// the program, a map in tests); none for a hash it does not hold.
using QuoteMediaLoader = std::function<Result<std::optional<MediaAsset>>(std::string_view hash)>;

// What the sheet's formulas read of one line, as written into its cells.
struct QuoteSheetLine {
    double quantity = 0;
    std::int64_t unit_price = 0;  // below 1 is written as 0
    std::int32_t vat_percent = 0;  // written within 0..100
};

// The figures the sheet's formulas compute, worked out with the same
// arithmetic as the stored quotation: line totals rounded one by one, the
// discount capped at the subtotal and spread over the lines by their totals
// (the shares are written beside each line), the VAT of each line rounded on
// its discounted total. So the "TỔNG CỘNG" cell, the PDF and the stored row
// give one figure to the đồng, and the amount in words spelt from
// `grand_total` agrees with all three.
struct QuoteSheetTotals {
    std::vector<std::int64_t> line_totals;
    std::vector<std::int64_t> discount_shares;  // of `discount`, by line
    // What the share of each line is worked from: its value times the
    // discount, modulo the sum of the values.
    std::vector<std::int64_t> discount_remainders;
    std::vector<std::int64_t> line_vats;        // ROUND((total - share) x rate / 100, 0)
    std::int64_t subtotal = 0;
    std::int64_t discount_before_cap = 0;
    std::int64_t discount = 0;
    std::vector<std::pair<std::int32_t, std::int64_t>> vat_by_rate;  // rates above 0, ascending
    std::int64_t vat_total = 0;
    std::int64_t grand_total = 0;
};

QuoteSheetTotals compute_quote_sheet_totals(std::span<const QuoteSheetLine> lines, bool discount_is_amount,
                                            std::int64_t discount_value);

// The quotation's lines as the sheet writes them.
std::vector<QuoteSheetLine> quote_sheet_lines(const QuoteBundle& bundle);

// Writes the workbook; pictures come from the database's media store.
Status export_quote_xlsx(const db::SharedDatabase& shared, const CompanySettings& settings,
                         const QuoteBundle& bundle, const std::filesystem::path& path);

Status export_quote_xlsx_with_media(const CompanySettings& settings, const QuoteBundle& bundle,
                                    const QuoteMediaLoader& load_media, const std::filesystem::path& path);

}  // namespace zarem::excel
