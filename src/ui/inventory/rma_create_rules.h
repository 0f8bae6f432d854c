#pragma once
// The ticket creation dialog's rules that need no widget: the source
// options of the warranty track (delivery-note lines, the warranty-hold
// store, the plain catalog) and the confirm of both tracks, which turns what
// was typed into the request of the operation or the first refusal.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"
#include "ui/inventory/rma_dialogs.h"

namespace zarem::ui::inventory {

// Delivery-note lines with something left to return, then the items held
// in warranty, then every other catalog item.
std::vector<RmaSourceEntry> rma_source_options(std::span<const ReturnableDeliveryNote> notes,
                                               std::span<const CatalogItem> items);

// The refund per unit of a taken line, VAT included: from its order line
// when there is one, else the line's own price.
std::int64_t commercial_return_unit_refund(const CommercialReturnLine& line, double qty);

Result<b2b::NewSalesReturn> check_commercial_return(std::optional<std::size_t> selected_dn_index,
                                                    std::span<const ReturnableDeliveryNote> notes,
                                                    std::span<const CommercialReturnLine> lines,
                                                    const std::string& note);

struct WarrantyTicketInput {
    std::string ticket_type;
    std::string sku, item_name, qty_text, serial, swap_serial, note;
    std::optional<std::size_t> source_index;
    std::optional<std::int64_t> supplier_id;
};
Result<b2b::NewRmaTicket> check_warranty_ticket(const WarrantyTicketInput& input, std::span<const RmaSourceEntry> sources);

// The progress dialog's amount as handed on: 0 for an empty box, whole đồng
// up to the money limit; anything else refused with the box's caption.
inline constexpr const char* kRmaAmountLabel = "Giá trị Credit Note / đối trừ (VNĐ)";
Result<std::int64_t> rma_amount_to_hand_on(std::string_view text);

}  // namespace zarem::ui::inventory
