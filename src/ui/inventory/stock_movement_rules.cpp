#include "ui/inventory/stock_movement_rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

std::variant<StockMovementCheck, std::string> validate_stock_movement_quantity(std::string_view text,
                                                                               MovementKind kind, double s, double r,
                                                                               std::string_view unit_text) {
    const auto read = is_blank(text) ? std::nullopt : quantity_field_value(text);
    if (!read) return std::string("Vui lòng nhập số lượng hợp lệ (ví dụ: 10 hoặc 2,5).");
    const double q = *read;
    const std::string trimmed = trim_text(unit_text);
    const std::string unit = trimmed.empty() ? "đơn vị" : trimmed;
    if (auto whole = check_whole_unit_quantity(q, trimmed, kind == MovementKind::Adjust ? "Số lượng tồn kho kiểm kê"
                                                                                          : "Số lượng");
        !whole)
        return whole.error().message;
    StockMovementCheck c;
    c.quantity = q;
    switch (kind) {
        case MovementKind::In:
        case MovementKind::QuoteRelease:
        case MovementKind::PoReceipt:
        case MovementKind::ReturnGood:
            if (q <= 1e-9) return std::string("Số lượng nhập kho phải lớn hơn 0.");
            c.delta = q;
            c.stock_after = s + q;
            break;
        case MovementKind::Out:
        case MovementKind::QuoteReserve:
        case MovementKind::DeliveryOut:
        case MovementKind::RmaSwapOut:
            if (q <= 1e-9) return std::string("Số lượng xuất kho phải lớn hơn 0.");
            if (q > s + 1e-9)
                return fmt::format("Số lượng xuất ({}) vượt quá tồn kho hiện tại ({} {}).", format_quantity(q),
                                   format_quantity(s), unit);
            c.delta = -q;
            c.stock_after = std::max(s - q, 0.0);
            break;
        case MovementKind::Adjust:
            if (q < -1e-9) return std::string("Tồn kho thực tế kiểm kê không được âm.");
            c.quantity = std::max(q, 0.0);
            c.delta = c.quantity - s;
            c.stock_after = c.quantity;
            break;
        case MovementKind::ReturnDefective:
            if (q <= 1e-9) return std::string("Số lượng hàng lỗi cách ly phải lớn hơn 0.");
            c.delta = 0.0;
            c.stock_after = s;
            break;
    }
    // Stock promised to sales orders may not be issued or counted away.
    const double held = std::max(r, 0.0);
    if ((kind == MovementKind::Out || kind == MovementKind::Adjust) && held > c.stock_after + 1e-9)
        return fmt::format(
            "Không thể giảm tồn kho xuống {} {} thấp hơn SL đang giữ cho SO ({} {}). Vui lòng giải phóng giữ chỗ SO "
            "trước.",
            format_quantity(c.stock_after), unit, format_quantity(held), unit);
    return c;
}

}  // namespace zarem::ui::inventory
