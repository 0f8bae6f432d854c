/*
 * Builds the user messages after an automatic split of shortage lines into draft purchase orders,
 * and collects the sales-order lines those drafts cover. Both messages read the same three skip
 * counts and pass them through one joiner, each with its own labels and separator. Nothing here
 * changes the split result.
 */
#include "ui/procurement/logic/shortage_split_rules.h"

#include <fmt/format.h>
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

struct SkipPart {
    std::int64_t count;
    const char* label;
};

// Zero and negative counts leave no text and no stray separator, so the result is empty when
// nothing was skipped. Counts 2, 0, 1 give the first and third parts with one separator between
// them.
std::string join_parts(const std::vector<SkipPart>& parts, std::string_view sep) {
    std::string out;
    for (const SkipPart& p : parts) {
        if (p.count <= 0) continue;
        if (!out.empty()) out += sep;
        out += fmt::format("{} {}", format_count(p.count), p.label);
    }
    return out;
}

}  // namespace

std::string shortage_split_nothing_text(const b2b::ShortageSplitResult& r) {
    std::string reasons = join_parts({{r.missing_supplier_count, "thiếu NCC ưu tiên"},
                                      {r.covered_count, "đã có PO nhập tồn phủ đủ"},
                                      {r.blocked_count, "bị chặn Cổng Tài chính"}},
                                     " · ");
    // Without this fallback the parentheses in the message would be empty when all three counts
    // are 0.
    if (reasons.empty()) reasons = "không có dòng đủ điều kiện";
    return fmt::format("Chưa tách được PO nháp nào ({}). Các dòng bỏ qua vẫn được giữ chọn.", reasons);
}

std::string shortage_split_success_text(const b2b::ShortageSplitResult& r) {
    std::string codes;
    for (const auto& po : r.created) {
        if (!codes.empty()) codes += ", ";
        codes += po.order.po_code;
    }
    const std::string kept = join_parts({{r.missing_supplier_count, "thiếu NCC ưu tiên"},
                                         {r.covered_count, "đã có PO phủ"},
                                         {r.blocked_count, "chặn cọc"}},
                                        ", ");
    const std::string suffix = kept.empty() ? std::string() : " · Giữ lại dòng bỏ qua: " + kept;
    return fmt::format("Đã tự động tách {} PO nháp ({}){}.", format_count(r.created.size()), codes, suffix);
}

std::set<std::int64_t> so_item_ids_on_orders(const std::vector<b2b::PurchaseOrderBundle>& orders) {
    std::set<std::int64_t> out;
    for (const auto& po : orders)
        for (const auto& item : po.items)
            if (item.sales_order_item_id) out.insert(*item.sales_order_item_id);
    // Items without a sales-order line are left out, and the set keeps a line once even if several
    // drafts share it.
    return out;
}

}  // namespace zarem::ui::procurement
