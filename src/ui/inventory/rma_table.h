#pragma once
// What a row of the return-ticket table shows and offers: the four rights
// of the role, the type badge, the partner, item and accounting cells, and
// the row's menu and main button. The type compares as stored; the rights
// trim the type and ignore its case.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/codes.h"

namespace zarem::ui::inventory {

struct RmaRowRights {
    bool see_suppliers = false;   // every role but Sales
    bool process_any = false;     // Admin, Manager, Purchasing
    bool process_money = false;   // commercial returns and RTV: Admin, Manager, Accountant
    bool export_voucher = false;  // every role; Sales never for RTV
};
RmaRowRights rma_row_rights(UserRole role, std::string_view ticket_type);

struct RmaTypeBadge {
    std::string_view text;
    BadgeTone tone = BadgeTone::Neutral;
};
RmaTypeBadge rma_type_badge(std::string_view ticket_type);

std::string rma_partner_cell_text(const RmaTicket& ticket, bool see_suppliers);
std::string rma_item_cell_text(const RmaTicket& ticket);

// Not final and the role may work on this type.
bool rma_row_may_process(const RmaTicket& ticket, const RmaRowRights& rights);

enum class RmaRowEntry : std::uint8_t { Detail, CustomerPdf, CustomerExcel, VendorPdf, VendorExcel, OpenOrder, OpenNote };
struct RmaRowMenuItem {
    RmaRowEntry entry;
    std::string label;
};
std::vector<RmaRowMenuItem> rma_row_menu(const RmaTicket& ticket, const RmaRowRights& rights);

// The detail of a ticket. Step states: 0 done, 1 current, 2 to come, 3 and
// 4 the two cancelled marks.
struct RmaDetailStrip {
    std::array<std::uint8_t, 5> states{};
    std::string last_label;
};
RmaDetailStrip rma_detail_strip(std::string_view status);
// The fact lines, blank values left out; the supplier lines and the AP
// credit never for Sales.
std::vector<std::string> rma_detail_fact_lines(const RmaTicket& ticket, const std::optional<std::string>& vendor_name,
                                               UserRole role);
// Quantity × unit refund, rounded half away from zero.
std::int64_t rma_line_amount(double qty, std::int64_t unit_refund_price);
std::string rma_detail_line_text(const RmaTicketItem& line);
// The type badge's colour in the detail.
std::string_view rma_detail_type_tone_name(std::string_view ticket_type);

struct RmaDetailButtons {
    bool advance = false, customer_copy = false, vendor_copy = false, open_order = false, open_note = false;
    bool operator==(const RmaDetailButtons&) const = default;
};
RmaDetailButtons rma_detail_buttons(const RmaTicket& ticket, UserRole role);

}  // namespace zarem::ui::inventory
