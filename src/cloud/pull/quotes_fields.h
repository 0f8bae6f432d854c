#pragma once
// The keys the quotation and line rows are read from, as data (the readers
// in quotes.cpp and the tests that hold them against the server's columns).
#include <tuple>

#include "cloud/pull/quotes.h"
#include "models/record_fields.h"

namespace zarem::cloud {

// Declared in row order; the "any" fields sit between the two halves, as
// in the row, so the first problem reported is the first in the row.
inline constexpr auto kQuoteHead = std::tuple{
    pulled("id", &CloudQuoteRow::id).must_be_given(),
    pulled("quote_code", &CloudQuoteRow::quote_code).must_be_given(),
    pulled("version", &CloudQuoteRow::version),
    pulled("customer_id", &CloudQuoteRow::customer_id),
    pulled("customer_name", &CloudQuoteRow::customer_name),
    pulled("status", &CloudQuoteRow::status),
    pulled("issue_date", &CloudQuoteRow::issue_date),
    pulled("valid_until", &CloudQuoteRow::valid_until),
    pulled("discount_type", &CloudQuoteRow::discount_type),
    pulled("discount_value", &CloudQuoteRow::discount_value),
    pulled("vat_percent", &CloudQuoteRow::vat_percent),
    pulled("subtotal", &CloudQuoteRow::subtotal),
    pulled("total_amount", &CloudQuoteRow::total_amount),
};
inline constexpr auto kQuoteTail = std::tuple{
    pulled("image_mode", &CloudQuoteRow::image_mode),
    pulled("inventory_deducted", &CloudQuoteRow::inventory_deducted),
    pulled("notes", &CloudQuoteRow::notes),
    pulled("terms", &CloudQuoteRow::terms),
    pulled("created_by", &CloudQuoteRow::created_by),
    pulled("created_by_name", &CloudQuoteRow::created_by_name),
    pulled("sender_name", &CloudQuoteRow::sender_name),
    pulled("sender_email", &CloudQuoteRow::sender_email),
    pulled("sender_phone", &CloudQuoteRow::sender_phone),
    pulled("response_deadline", &CloudQuoteRow::response_deadline),
    pulled("lost_reason", &CloudQuoteRow::lost_reason),
    pulled("approved_by", &CloudQuoteRow::approved_by),
    pulled("approved_at", &CloudQuoteRow::approved_at),
    pulled("updated_at", &CloudQuoteRow::updated_at),
};
inline constexpr auto kQuoteItemHead = std::tuple{
    pulled("id", &CloudQuoteItemRow::id).must_be_given(),
    pulled("quote_id", &CloudQuoteItemRow::quote_id).must_be_given(),
    pulled("sort_order", &CloudQuoteItemRow::sort_order),
    pulled("catalog_item_id", &CloudQuoteItemRow::catalog_item_id),
    pulled("sku", &CloudQuoteItemRow::sku),
    pulled("item_name", &CloudQuoteItemRow::item_name),
    pulled("unit", &CloudQuoteItemRow::unit),
    pulled("quantity", &CloudQuoteItemRow::quantity),
    pulled("unit_price", &CloudQuoteItemRow::unit_price),
    pulled("cost_price", &CloudQuoteItemRow::cost_price),
    pulled("floor_price", &CloudQuoteItemRow::floor_price),
    pulled("line_total", &CloudQuoteItemRow::line_total),
    pulled("vat_percent", &CloudQuoteItemRow::vat_percent),
    pulled("sourcing_status", &CloudQuoteItemRow::sourcing_status),
    pulled("price_valid_until", &CloudQuoteItemRow::price_valid_until),
};
inline constexpr auto kQuoteItemTail = std::tuple{
    pulled("image_hash", &CloudQuoteItemRow::image_hash),
    pulled("note", &CloudQuoteItemRow::note),
};

// The keys read whole, as any JSON value, between the two halves.
inline constexpr const char* kQuoteAnyKey = "column_config";
inline constexpr const char* kQuoteItemAnyKey = "custom_fields";

}  // namespace zarem::cloud
