#pragma once
// What the automatic split into draft purchase orders tells the user, and
// which ticked lines its drafts took off the selection.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/shortage_split.h"

namespace zarem::ui::procurement {

inline constexpr const char* kNoLineToSplitMessage =
    "Không có dòng hàng thiếu đủ điều kiện tài chính để tự tách PO nháp.";

// Nothing split: "Chưa tách được PO nháp nào (…). Các dòng bỏ qua vẫn được
// giữ chọn." with the non-zero skip reasons.
std::string shortage_split_nothing_text(const b2b::ShortageSplitResult& result);
// At least one draft: "Đã tự động tách {n} PO nháp ({codes}){suffix}."
std::string shortage_split_success_text(const b2b::ShortageSplitResult& result);
// The sales-order lines the drafts were made for.
std::set<std::int64_t> so_item_ids_on_orders(const std::vector<b2b::PurchaseOrderBundle>& orders);

}  // namespace zarem::ui::procurement
