#pragma once
// The purchase order made from ticked shortage lines, without widgets: the
// opener's refusals and proposals (supplier, VAT, unit costs), one line's
// amounts as the dialog shows them, and the validation of the dialog's
// inputs into the order handed to the database.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/shortages.h"
#include "models/business_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::procurement {

struct ShortagePoProposal {
    std::vector<b2b::StockShortageLine> lines;  // the ticked lines in list order
    std::optional<std::int64_t> supplier_id;
    bool supplier_from_sourcing = false;        // a ready or priced request chose it
    std::int32_t vat_percent = 10;
    std::vector<std::int64_t> unit_costs;       // by line, 0 when none is known
};

// Refuses (in this order) no ticked line, a ticked line whose order fails the
// deposit gate (each order named once) and an empty supplier list.
Result<ShortagePoProposal> propose_po_from_shortage(const std::vector<b2b::StockShortageLine>& lines,
                                                    const std::set<std::int64_t>& selected,
                                                    std::int64_t tolerance_vnd,
                                                    const std::vector<SourcingRequest>& requests,
                                                    const std::vector<CatalogItem>& catalog,
                                                    const std::vector<Supplier>& suppliers);

// The supplier's default input VAT (clamped), 10 for one not in the list.
std::int32_t proposed_vat_percent(std::optional<std::int64_t> supplier_id, const std::vector<Supplier>& suppliers);

struct ShortagePoLineAmounts {
    double qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int64_t net = 0;
    std::int64_t vat = 0;
    std::int64_t gross = 0;
};
// Unreadable or negative quantities count as 0; the net is rounded half away
// from zero and saturates.
ShortagePoLineAmounts shortage_po_line_amounts(std::string_view qty_text, std::string_view cost_text,
                                               std::int32_t vat_percent);
// "Thành tiền: {} đ", or "Gồm VAT: {} đ (Net {})" with a VAT.
std::string shortage_po_amount_text(const ShortagePoLineAmounts& amounts, std::int32_t vat_percent);

struct ShortagePoLineInput {
    std::string qty_text;
    std::string cost_text;
};

// The dialog's totals over its lines; a VAT list shorter than the lines
// gives the rest 0 %. Every sum saturates.
struct ShortagePoTotals {
    std::int64_t net = 0;
    std::int64_t vat = 0;
    std::int64_t gross = 0;
};
ShortagePoTotals shortage_po_totals(const std::vector<ShortagePoLineInput>& inputs,
                                    const std::vector<std::int32_t>& vat_percents);
// "NCC: {name}", with " (Tự động chọn từ kết quả hỏi giá)" while the chosen
// supplier is the one a sourcing answer proposed; "NCC: Chọn Nhà cung cấp
// bên dưới" while none (or one not in the list) is chosen.
std::string shortage_po_supplier_subtitle(std::optional<std::int64_t> chosen_id,
                                          std::optional<std::int64_t> auto_chosen_id,
                                          const std::vector<Supplier>& suppliers);
struct ShortagePoForm {
    std::optional<std::int64_t> supplier_id;
    std::string expected_date;
    std::string due_date;
    std::string note;
    std::vector<ShortagePoLineInput> inputs;  // by line
    std::vector<std::int32_t> vat_percents;   // by line; missing entries count as 0
};
// The order to create, or the first refusal's text. On a refusal
// `at_fault`, when given, gets the object name of the input it is about
// ("po-create-expected", "po-line-qty-0"...; empty for the supplier).
Result<b2b::NewPurchaseOrder> validate_shortage_po_form(const ShortagePoForm& form,
                                                        const std::vector<b2b::StockShortageLine>& lines,
                                                        std::string* at_fault = nullptr);

}  // namespace zarem::ui::procurement
