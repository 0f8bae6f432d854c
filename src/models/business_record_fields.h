#pragma once
// The field lists of the business documents (models/record_fields.h): the
// order of each list is the order of its columns in every statement that
// feeds the record's row mapper.
#include <tuple>

#include "models/business_records.h"
#include "models/record_fields.h"

namespace zarem {

inline constexpr auto kSalesOrderFields = std::tuple{
    field("id", &SalesOrder::id, FieldKind::Id),
    field("cloud_id", &SalesOrder::cloud_id, FieldKind::Id),
    field("so_code", &SalesOrder::so_code, FieldKind::Text),
    field("quote_id", &SalesOrder::quote_id, FieldKind::Id),
    field("quote_code", &SalesOrder::quote_code, FieldKind::Text),
    field("customer_id", &SalesOrder::customer_id, FieldKind::Id),
    field("customer_name", &SalesOrder::customer_name, FieldKind::Text),
    field("customer_po_no", &SalesOrder::customer_po_no, FieldKind::Text),
    field("status", &SalesOrder::status, FieldKind::Text),
    field("deposit_required", &SalesOrder::deposit_required, FieldKind::Money),
    field("deposit_paid", &SalesOrder::deposit_paid, FieldKind::Money),
    field("deposit_status", &SalesOrder::deposit_status, FieldKind::Text),
    field("paid_amount", &SalesOrder::paid_amount, FieldKind::Money),
    field("credit_override_by", &SalesOrder::credit_override_by, FieldKind::Text),
    field("credit_override_reason", &SalesOrder::credit_override_reason, FieldKind::Text),
    field("reservation_expires_at", &SalesOrder::reservation_expires_at, FieldKind::TimeStamp),
    field("subtotal", &SalesOrder::subtotal, FieldKind::Money),
    field("discount_amount", &SalesOrder::discount_amount, FieldKind::Money),
    field("vat_amount", &SalesOrder::vat_amount, FieldKind::Money),
    field("total_amount", &SalesOrder::total_amount, FieldKind::Money),
    field("note", &SalesOrder::note, FieldKind::Text),
    field("created_by_id", &SalesOrder::created_by_id, FieldKind::Text),
    field("created_by_name", &SalesOrder::created_by_name, FieldKind::Text),
    field("created_at", &SalesOrder::created_at, FieldKind::TimeStamp),
    field("updated_at", &SalesOrder::updated_at, FieldKind::TimeStamp),
    field("tot_ord", &SalesOrder::tot_ord, FieldKind::Quantity).computed("COALESCE(agg.tot_ord, 0.0)"),
    field("tot_res", &SalesOrder::tot_res, FieldKind::Quantity).computed("COALESCE(agg.tot_res, 0.0)"),
    field("tot_del", &SalesOrder::tot_del, FieldKind::Quantity).computed("COALESCE(agg.tot_del, 0.0)"),
    field("tot_inv", &SalesOrder::tot_inv, FieldKind::Quantity).computed("COALESCE(agg.tot_inv, 0.0)"),
};

inline constexpr auto kSalesOrderItemFields = std::tuple{
    field("id", &SalesOrderItem::id, FieldKind::Id),
    field("so_id", &SalesOrderItem::so_id, FieldKind::Id),
    field("quote_item_id", &SalesOrderItem::quote_item_id, FieldKind::Id),
    field("catalog_item_id", &SalesOrderItem::catalog_item_id, FieldKind::Id),
    field("sku", &SalesOrderItem::sku, FieldKind::Text),
    field("item_name", &SalesOrderItem::item_name, FieldKind::Text),
    field("unit", &SalesOrderItem::unit, FieldKind::Text),
    field("ordered_qty", &SalesOrderItem::ordered_qty, FieldKind::Quantity),
    field("reserved_qty", &SalesOrderItem::reserved_qty, FieldKind::Quantity),
    field("delivered_qty", &SalesOrderItem::delivered_qty, FieldKind::Quantity),
    field("invoiced_qty", &SalesOrderItem::invoiced_qty, FieldKind::Quantity),
    field("unit_price", &SalesOrderItem::unit_price, FieldKind::Money),
    field("net_unit_price", &SalesOrderItem::net_unit_price, FieldKind::Money),
    field("estimated_cost_price", &SalesOrderItem::estimated_cost_price, FieldKind::Money),
    field("vat_percent", &SalesOrderItem::vat_percent, FieldKind::Integer),
    field("line_total", &SalesOrderItem::line_total, FieldKind::Money),
};

}  // namespace zarem
