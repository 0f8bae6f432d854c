#pragma once
// The figures the sales-order detail draws, as plain functions of the order
// and its linked documents: money left to collect, the five steps of the
// document flow, the status badges, the role gates and the line cells.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/price_history.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {

struct SoDetailFigures {
    bool cancelled = false;
    std::int64_t returns_credit = 0;        // credit notes of live customer returns
    std::int64_t receivable_remainder = 0;  // "Còn phải thu"
    std::int64_t deposit_remainder = 0;
    double left_to_deliver = 0.0;
    bool something_to_deliver = false;
    bool whole_order_discount = false;  // the discount takes the whole subtotal
    bool operator==(const SoDetailFigures&) const = default;
};
SoDetailFigures so_detail_figures(const SalesOrder& order, const std::vector<RmaTicket>& tickets);

struct SoFlowStep {
    std::string text;
    FlowStepState state = FlowStepState::Pending;
    bool operator==(const SoFlowStep&) const = default;
};
SoFlowStep so_quote_step(const SalesOrder& order);
SoFlowStep so_order_step(const SalesOrder& order);
SoFlowStep so_purchase_step(const SalesOrder& order, const std::vector<b2b::PurchaseOrderWithItems>& pos);
SoFlowStep so_delivery_step(const SalesOrder& order, const std::vector<b2b::DeliveryNoteWithItems>& notes);
SoFlowStep so_receivable_step(const SalesOrder& order);

struct SoBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const SoBadge&) const = default;
};
SoBadge so_deposit_badge(std::string_view deposit_status);
// None for a cancelled order, nothing held or no end stored.
std::optional<SoBadge> so_reservation_badge(const SalesOrder& order, Instant now);

// Who sees and may do what in the detail.
struct SoDetailRights {
    bool not_sales = false;        // purchase-order step and "Mở PO"
    bool not_purchasing = false;   // receivables step and "Công nợ KH"
    bool view_cost = false;        // cost column, supplier and total on PO cards, "rtv" tickets
    bool warehouse = false;        // "Lập Phiếu xuất (DN)"
    bool edit_order = false;       // "Sửa SO"
    bool extend = false;           // "Gia hạn giữ kho (+72h)"
    bool record_receipt = false;   // the receipt form
    bool request_dispatch = false; // "Yêu cầu xuất kho": Sales only
    bool operator==(const SoDetailRights&) const = default;
};
SoDetailRights so_detail_rights(UserRole role);

struct SoDetailLineCells {
    std::int64_t net_price = 0;  // "Giá sau CK"
    std::int64_t value = 0;      // "Thành tiền"
    bool operator==(const SoDetailLineCells&) const = default;
};
SoDetailLineCells so_detail_line_cells(const SalesOrderItem& line, bool whole_order_discount);

// Labels of the linked-document cards.
SoBadge so_delivery_note_badge(const DeliveryNote& note);
SoBadge so_purchase_order_badge(std::string_view status);
BadgeTone so_rma_status_tone(std::string_view status);

}  // namespace zarem::ui::quote_builder
