/*
 * Ties each JSON key of a sourcing request to the CloudSourcingRequestRow member it fills, as a
 * compile-time table. The fetch in sourcing_rows.cpp takes the table as a template argument, so
 * the reading rules live here and not in code of their own.
 */
#pragma once
// The keys a sourcing request is read from, in the row's order; only `id`
// is required (see row_reader.h for the rules).
#include <tuple>

#include "cloud/pull/sourcing_rows.h"
#include "cloud/pulled_json_lists.h"
#include "models/record_fields.h"

namespace zarem::cloud {

// A new column needs both a member in the row struct and an entry here; a member without an entry
// would just keep its default. The optional members can tell an absent id from a real one, while
// plain numbers such as cost_price start at 0. vendor_quotes_json is kept as text, but its
// json_list entry names check_vendor_quotes_text, which tests the list's ids and amounts.
inline constexpr auto kCloudSourcingRequestRowPulled = std::tuple{
    pulled("id", &CloudSourcingRequestRow::id).must_be_given(),
    pulled("quote_id", &CloudSourcingRequestRow::quote_id),
    pulled("quote_item_id", &CloudSourcingRequestRow::quote_item_id),
    pulled("quote_code", &CloudSourcingRequestRow::quote_code),
    pulled("catalog_item_id", &CloudSourcingRequestRow::catalog_item_id),
    pulled("sku", &CloudSourcingRequestRow::sku),
    pulled("item_name", &CloudSourcingRequestRow::item_name),
    pulled("unit", &CloudSourcingRequestRow::unit),
    pulled("requested_qty", &CloudSourcingRequestRow::requested_qty),
    pulled("needed_by", &CloudSourcingRequestRow::needed_by),
    pulled("status", &CloudSourcingRequestRow::status),
    pulled("supplier_id", &CloudSourcingRequestRow::supplier_id),
    pulled("supplier_name", &CloudSourcingRequestRow::supplier_name),
    pulled("cost_price", &CloudSourcingRequestRow::cost_price),
    pulled("vendor_quote_ref", &CloudSourcingRequestRow::vendor_quote_ref),
    pulled("vendor_quotes_json", &CloudSourcingRequestRow::vendor_quotes_json).json_list(check_vendor_quotes_text),
    pulled("suggested_sell_price", &CloudSourcingRequestRow::suggested_sell_price),
    pulled("floor_price", &CloudSourcingRequestRow::floor_price),
    pulled("lead_time", &CloudSourcingRequestRow::lead_time),
    pulled("price_valid_until", &CloudSourcingRequestRow::price_valid_until),
    pulled("public_note", &CloudSourcingRequestRow::public_note),
    pulled("requested_by", &CloudSourcingRequestRow::requested_by),
    pulled("requested_by_id", &CloudSourcingRequestRow::requested_by_id),
    pulled("responded_by", &CloudSourcingRequestRow::responded_by),
    pulled("created_at", &CloudSourcingRequestRow::created_at),
    pulled("updated_at", &CloudSourcingRequestRow::updated_at),
};

}  // namespace zarem::cloud
