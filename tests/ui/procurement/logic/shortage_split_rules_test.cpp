// The split's two outcome texts by skip counts, and the lines its drafts
// take off the selection.
#include <gtest/gtest.h>

#include "ui/procurement/logic/shortage_split_rules.h"

namespace zarem::ui::procurement {
namespace {

// Fills in only the order code and each line's sales order item id, the two things the tests below
// look at; nullopt stands for a line that no sales order item is behind.
b2b::PurchaseOrderBundle draft(std::string code, std::vector<std::optional<std::int64_t>> so_items) {
    b2b::PurchaseOrderBundle po;
    po.order.po_code = std::move(code);
    for (auto id : so_items) {
        PurchaseOrderItem item;
        item.sales_order_item_id = id;
        po.items.push_back(item);
    }
    return po;
}

// Each case reads both texts from one result, so the same three counts are checked in two
// wordings. A count of 0 drops its reason, and with no reason left the first text falls back to
// "không có dòng đủ điều kiện" while the second adds nothing.
TEST(ShortageSplitRules, OutcomeTextsBySkipCounts) {
    struct Case {
        const char* name;
        std::int64_t missing, covered, blocked;
        const char* nothing;
        // What follows the closing bracket of the order codes, without the final full stop.
        const char* suffix;  // of the success text
    };
    // The reasons keep the order missing, covered, blocked. The first text joins them with " · ",
    // the second with ", " and in shorter words.
    const Case cases[] = {
        {"no skip", 0, 0, 0, "Chưa tách được PO nháp nào (không có dòng đủ điều kiện). Các dòng bỏ qua vẫn được giữ chọn.",
         ""},
        {"only missing", 3, 0, 0, "Chưa tách được PO nháp nào (3 thiếu NCC ưu tiên). Các dòng bỏ qua vẫn được giữ chọn.",
         " · Giữ lại dòng bỏ qua: 3 thiếu NCC ưu tiên"},
        {"only blocked", 0, 0, 1,
         "Chưa tách được PO nháp nào (1 bị chặn Cổng Tài chính). Các dòng bỏ qua vẫn được giữ chọn.",
         " · Giữ lại dòng bỏ qua: 1 chặn cọc"},
        {"all three in order", 1, 2, 4,
         "Chưa tách được PO nháp nào (1 thiếu NCC ưu tiên · 2 đã có PO nhập tồn phủ đủ · 4 bị chặn Cổng Tài chính). "
         "Các dòng bỏ qua vẫn được giữ chọn.",
         " · Giữ lại dòng bỏ qua: 1 thiếu NCC ưu tiên, 2 đã có PO phủ, 4 chặn cọc"},
        {"covered and blocked", 0, 5, 6,
         "Chưa tách được PO nháp nào (5 đã có PO nhập tồn phủ đủ · 6 bị chặn Cổng Tài chính). Các dòng bỏ qua vẫn được "
         "giữ chọn.",
         " · Giữ lại dòng bỏ qua: 5 đã có PO phủ, 6 chặn cọc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2b::ShortageSplitResult r;
        r.missing_supplier_count = c.missing;
        r.covered_count = c.covered;
        r.blocked_count = c.blocked;
        EXPECT_EQ(shortage_split_nothing_text(r), c.nothing);
        // Two drafts with three lines between them: the text must say 2, as it counts orders and
        // not lines.
        r.created = {draft("PO-2025-0003", {11}), draft("PO-2025-0004", {12, 13})};
        EXPECT_EQ(shortage_split_success_text(r),
                  std::string("Đã tự động tách 2 PO nháp (PO-2025-0003, PO-2025-0004)") + c.suffix + ".");
    }
}

TEST(ShortageSplitRules, LinesTakenByTheDrafts) {
    // Five lines give three ids: 7 stands on both drafts and counts once, and the line without an
    // id is passed over.
    const std::vector<b2b::PurchaseOrderBundle> drafts = {draft("A", {12, std::nullopt, 7}), draft("B", {7, 30})};
    EXPECT_EQ(so_item_ids_on_orders(drafts), (std::set<std::int64_t>{7, 12, 30}));
    // A line without an id must not turn up as some default id such as 0.
    EXPECT_TRUE(so_item_ids_on_orders({draft("C", {std::nullopt})}).empty());
}

}  // namespace
}  // namespace zarem::ui::procurement
