#pragma once
// "Chốt Đơn hàng (SO)": the open, saved quotation becomes a sales order. The
// user picks the lines and the quantities (what earlier orders took is
// subtracted), the customer's PO number, a deposit and a note; admins and
// managers may take the one-touch flow that delivers at once when every
// line is in stock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/quote_conversion.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "ui/quote_builder/helpers.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kConvertSoDialogId = "so-conv-dialog";

struct ConvertLine {
    QuoteItem item;
    double ordered = 0.0;
    double remaining = 0.0;
    bool blocked = false;  // waiting for purchasing, no source, or an expired supplier price
    bool eligible = false;
};
std::vector<ConvertLine> convert_lines(const std::vector<QuoteItem>& lines, const OrderedQtyMap& ordered,
                                       std::string_view today);

// The refusals of the opening in their order, over freshly read ordered
// quantities; none when the dialog may open. `copy_holds_costs`: this file
// holds the costs (not a Sales user's Online copy), as `convert_refusal`.
std::optional<std::string> convert_opening_refusal(UserRole role, const Quote& quote,
                                                   const std::vector<QuoteItem>& lines,
                                                   const OrderedQtyMap& ordered, bool dirty, std::string_view today,
                                                   bool copy_holds_costs = true);

struct ConvertEstimate {
    std::int64_t total = 0;    // net plus VAT of the counted lines
    std::size_t counted = 0;   // selected lines with a quantity above 0
    bool operator==(const ConvertEstimate&) const = default;
};
// The order's value as the conversion will compute it: the quotation's
// discount spread over the line values, each counted line scaled to its
// typed quantity, VAT per line.
ConvertEstimate convert_estimate(const std::vector<ConvertLine>& lines, const std::vector<bool>& selected,
                                 const std::vector<std::string>& qty_texts, bool discount_is_amount,
                                 std::int64_t discount_value);

// The selected eligible lines with their quantities, or the dialog's error.
Result<std::vector<b2b::QuoteLineSelection>> read_convert_selection(const std::vector<ConvertLine>& lines,
                                                                    const std::vector<bool>& selected,
                                                                    const std::vector<std::string>& qty_texts);

// The builder's convert button lands here (after its own first checks).
void open_convert_so_dialog(QuotesView& view);

}  // namespace zarem::ui::quote_builder
