// The quantity check of manual stock movements, one table over every kind.
#include <gtest/gtest.h>

#include "ui/inventory/stock_movement_rules.h"

namespace zarem::ui::inventory {
namespace {

// Each row is either a refusal, compared word for word, or an accepted quantity with its effect on
// the stock. The texts go to the user as they are, so a changed wording must be changed here too.
TEST(StockMovementRules, QuantityCheckPerKind) {
    struct Case {
        const char* name;
        const char* text;
        MovementKind kind;
        double stock, reserved;
        const char* unit;
        std::string refusal;  // empty: accepted
        // Quantity, signed change and stock afterwards, in that order. It is compared only when
        // refusal is empty; refused rows leave it at its defaults.
        StockMovementCheck check;
    };
    // Receipts add: 2,5 on 5 gives 7.5. Issues subtract: 4 from 10 gives -4 and 6. A stocktake
    // takes the quantity as the new stock, so 8 against 10 is a change of -2. Defective goods
    // leave the stock at 3. The edges allow for rounding: 5.000000001 out of 5 passes and ends at
    // exactly 0, not below, while a release of 0.0000000001 counts as nothing. An issue of 4 from
    // 10 with 7 reserved is refused for Out but accepted for QuoteReserve.
    const std::vector<Case> cases = {
        {"unreadable", "abc", MovementKind::In, 5, 0, "Cái", "Vui lòng nhập số lượng hợp lệ (ví dụ: 10 hoặc 2,5).", {}},
        {"blank", "  ", MovementKind::Adjust, 5, 0, "Cái", "Vui lòng nhập số lượng hợp lệ (ví dụ: 10 hoặc 2,5).", {}},
        {"receipt", " 2,5 ", MovementKind::In, 5, 0, "m", "", {2.5, 2.5, 7.5}},
        // Half a counted piece used to be taken into stock.
        {"receipt of half a piece", " 2,5 ", MovementKind::In, 5, 0, "Cái",
         "Số lượng phải là số nguyên với đơn vị \"Cái\" (vd: 5).", {}},
        {"count of half a piece", "4,5", MovementKind::Adjust, 5, 0, "bộ",
         "Số lượng tồn kho kiểm kê phải là số nguyên với đơn vị \"bộ\" (vd: 5).", {}},
        {"receipt of nothing", "0", MovementKind::In, 5, 0, "Cái", "Số lượng nhập kho phải lớn hơn 0.", {}},
        {"po receipt", "3", MovementKind::PoReceipt, 1, 0, "Bộ", "", {3, 3, 4}},
        {"good return", "1", MovementKind::ReturnGood, 0, 0, "", "", {1, 1, 1}},
        {"release of nothing", "0.0000000001", MovementKind::QuoteRelease, 0, 0, "", "Số lượng nhập kho phải lớn hơn 0.", {}},
        {"issue", "4", MovementKind::Out, 10, 2, "Cái", "", {4, -4, 6}},
        {"issue of the whole stock plus 1e-9", "5.000000001", MovementKind::Out, 5, 0, "Cái", "", {5.000000001, -5.000000001, 0}},
        {"issue over the stock", "5.1", MovementKind::Out, 5, 0, "m",
         "Số lượng xuất (5,1) vượt quá tồn kho hiện tại (5 m).", {}},
        {"issue over the stock, no unit", "6", MovementKind::DeliveryOut, 5, 0, " ",
         "Số lượng xuất (6) vượt quá tồn kho hiện tại (5 đơn vị).", {}},
        {"issue below the reservation", "4", MovementKind::Out, 10, 7, "Cái",
         "Không thể giảm tồn kho xuống 6 Cái thấp hơn SL đang giữ cho SO (7 Cái). Vui lòng giải phóng giữ chỗ SO trước.",
         {}},
        {"reserve ignores reservations", "4", MovementKind::QuoteReserve, 10, 7, "Cái", "", {4, -4, 6}},
        {"swap out", "0", MovementKind::RmaSwapOut, 10, 0, "Cái", "Số lượng xuất kho phải lớn hơn 0.", {}},
        {"stocktake down", "8", MovementKind::Adjust, 10, 3, "Cái", "", {8, -2, 8}},
        {"stocktake opening with the stock", "10", MovementKind::Adjust, 10, 0, "Cái", "", {10, 0, 10}},
        {"stocktake to zero", "0", MovementKind::Adjust, 4, 0, "Cái", "", {0, -4, 0}},
        // The shared number reader takes no minus sign: a negative count never reads.
        {"negative count", "-1", MovementKind::Adjust, 4, 0, "Cái", "Vui lòng nhập số lượng hợp lệ (ví dụ: 10 hoặc 2,5).", {}},
        {"count below the reservation", "2", MovementKind::Adjust, 10, 2.5, "Cái",
         "Không thể giảm tồn kho xuống 2 Cái thấp hơn SL đang giữ cho SO (2,5 Cái). Vui lòng giải phóng giữ chỗ SO trước.",
         {}},
        {"defective", "2", MovementKind::ReturnDefective, 3, 0, "Cái", "", {2, 0, 3}},
        {"defective of nothing", "0", MovementKind::ReturnDefective, 3, 0, "Cái",
         "Số lượng hàng lỗi cách ly phải lớn hơn 0.", {}},
    };
    for (const Case& c : cases) {
        // The result holds one of two things, the computed check or the message of the refusal, so
        // each branch first asserts which one it is.
        const auto r = validate_stock_movement_quantity(c.text, c.kind, c.stock, c.reserved, c.unit);
        if (c.refusal.empty()) {
            // The text after the assertion is evaluated only when it fails, so fetching the
            // message there does not throw for an accepted row.
            ASSERT_TRUE(std::holds_alternative<StockMovementCheck>(r)) << c.name << ": " << std::get<std::string>(r);
            const auto& got = std::get<StockMovementCheck>(r);
            // Compared within a few units in the last place, since values such as 5.000000001 have
            // no exact binary form.
            EXPECT_DOUBLE_EQ(got.quantity, c.check.quantity) << c.name;
            EXPECT_DOUBLE_EQ(got.delta, c.check.delta) << c.name;
            EXPECT_DOUBLE_EQ(got.stock_after, c.check.stock_after) << c.name;
        } else {
            // Stops here on an accepted quantity, because reading the string out of the wrong
            // alternative would throw.
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.name;
            EXPECT_EQ(std::get<std::string>(r), c.refusal) << c.name;
        }
    }
}

}  // namespace
}  // namespace zarem::ui::inventory
