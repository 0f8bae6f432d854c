#pragma once
// "Đơn hàng trực tiếp (SO)": a confirmed sales order entered without a
// quotation. Lines come from the catalog or are typed by hand; the order
// discount is spread over the lines by value, VAT is computed per line, the
// price policy holds a Sales user back, and free stock is reserved for the
// catalog lines, all in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

struct DirectSalesOrderLine {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;  // blank: the catalog item's name
    std::string unit;       // blank: the catalog item's unit, else "Cái"
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;   // below 1: the catalog's cost, else its latest sourcing cost
    std::int32_t vat_percent = -1;  // negative: the order's rate
};

// The acting user's id and name become the order's creator.
struct DirectSalesOrderRequest {
    std::optional<std::int64_t> customer_id;  // none: walk-in customer
    std::string customer_name;                // blank: the customer's name, else "Khách lẻ"
    std::string customer_po_no;
    std::string note;
    std::vector<DirectSalesOrderLine> lines;
    std::int64_t deposit_amount = 0;  // below 1: none
    std::int64_t discount_value = 0;  // đồng or percent
    bool discount_is_amount = false;
    std::int32_t vat_percent = 10;  // the order's rate
};

inline constexpr const char* kDirectOrderNotAllowedMessage =
    "Vai trò hiện tại không có quyền tạo Đơn hàng (SO).";
// A Sales user's Online copy holds no costs, and no server procedure
// reviews a direct order's prices: its prices go to the review of a
// quotation instead ("Chuyển sang Báo giá chờ duyệt").
inline constexpr const char* kDirectOrderNeedsReviewMessage =
    "Đơn hàng trực tiếp của tài khoản Kinh doanh trên Cloud chưa được kiểm tra chính sách giá (giá vốn chỉ có "
    "trên Cloud). Vui lòng bấm \"Chuyển sang Báo giá chờ duyệt\" để Quản lý/Admin duyệt giá, rồi chốt Đơn hàng "
    "(SO) từ báo giá.";

Result<SalesOrderBundle> create_direct_sales_order(const db::SharedDatabase& shared,
                                                   const Actor& actor,
                                                   const DirectSalesOrderRequest& request);

}  // namespace zarem::b2b
