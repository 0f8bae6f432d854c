#pragma once
// The field lists of the master data and the quotations
// (models/record_fields.h): customers, suppliers, catalog items, quotation
// headers and lines. The order of each list is the order of its columns in
// every statement that feeds the record's row mapper.
#include <tuple>

#include "models/codes.h"
#include "models/quote_records.h"
#include "models/record_fields.h"
#include "models/records.h"

namespace zarem {

// Columns the owner, credit and contact upgrades added read leniently: an
// older or damaged row still lists; a blank or unreadable contact list reads
// as "[]".
inline constexpr auto kCustomerFields = std::tuple{
    field("id", &Customer::id, FieldKind::Id),
    field("cloud_id", &Customer::cloud_id, FieldKind::Id),
    field("name", &Customer::name, FieldKind::Text),
    field("company_name", &Customer::company_name, FieldKind::Text),
    field("tax_code", &Customer::tax_code, FieldKind::Text),
    field("phone", &Customer::phone, FieldKind::Text),
    field("email", &Customer::email, FieldKind::Text),
    field("address", &Customer::address, FieldKind::Text),
    field("note", &Customer::note, FieldKind::Text),
    field("created_at", &Customer::created_at, FieldKind::TimeStamp),
    field("updated_at", &Customer::updated_at, FieldKind::TimeStamp),
    field("owner_sales_id", &Customer::owner_sales_id, FieldKind::Text).lenient(),
    field("owner_sales_name", &Customer::owner_sales_name, FieldKind::Text).lenient(),
    field("credit_limit", &Customer::credit_limit, FieldKind::Money).lenient(),
    field("payment_terms_days", &Customer::payment_terms_days, FieldKind::Integer).lenient(),
    field("extra_contacts", &Customer::extra_contacts, FieldKind::JsonText).lenient().reads_blank_as("[]"),
};

// The bank columns came late and read as ""; an unreadable VAT rate as 10.
inline constexpr auto kSupplierFields = std::tuple{
    field("id", &Supplier::id, FieldKind::Id),
    field("cloud_id", &Supplier::cloud_id, FieldKind::Id),
    field("name", &Supplier::name, FieldKind::Text),
    field("company_name", &Supplier::company_name, FieldKind::Text),
    field("tax_code", &Supplier::tax_code, FieldKind::Text),
    field("phone", &Supplier::phone, FieldKind::Text),
    field("email", &Supplier::email, FieldKind::Text),
    field("address", &Supplier::address, FieldKind::Text),
    field("payment_terms", &Supplier::payment_terms, FieldKind::Text),
    field("brands_note", &Supplier::brands_note, FieldKind::Text),
    field("note", &Supplier::note, FieldKind::Text),
    field("created_at", &Supplier::created_at, FieldKind::TimeStamp),
    field("updated_at", &Supplier::updated_at, FieldKind::TimeStamp),
    field("bank_bin", &Supplier::bank_bin, FieldKind::Text).lenient(),
    field("bank_account_no", &Supplier::bank_account_no, FieldKind::Text).lenient(),
    field("bank_account_holder", &Supplier::bank_account_holder, FieldKind::Text).lenient(),
    field("default_vat_percent", &Supplier::default_vat_percent, FieldKind::Integer).lenient_or(10),
};

// The first thirteen columns are strict; those of later upgrades fall back
// to 0, "", false or none, so an older or damaged row still lists. Custom
// fields that are not a JSON object of texts read as no custom values.
inline constexpr auto kCatalogItemFields = std::tuple{
    field("id", &CatalogItem::id, FieldKind::Id),
    field("sku", &CatalogItem::sku, FieldKind::Text),
    field("name", &CatalogItem::name, FieldKind::Text),
    field("category", &CatalogItem::category, FieldKind::Text),
    field("unit", &CatalogItem::unit, FieldKind::Text),
    field("cost_price", &CatalogItem::cost_price, FieldKind::Money),
    field("sell_price", &CatalogItem::sell_price, FieldKind::Money),
    field("stock_qty", &CatalogItem::stock_qty, FieldKind::Quantity),
    field("min_stock_qty", &CatalogItem::min_stock_qty, FieldKind::Quantity),
    field("custom_fields", &CatalogItem::custom_fields, FieldKind::JsonText),
    field("description", &CatalogItem::description, FieldKind::Text),
    field("image_hash", &CatalogItem::image_hash, FieldKind::Text),
    field("updated_at", &CatalogItem::updated_at, FieldKind::TimeStamp),
    field("floor_price", &CatalogItem::floor_price, FieldKind::Money).lenient(),
    field("cost_updated_at", &CatalogItem::cost_updated_at, FieldKind::TimeStamp).lenient(),
    field("reserved_qty", &CatalogItem::reserved_qty, FieldKind::Quantity).lenient(),
    field("warranty_hold_qty", &CatalogItem::warranty_hold_qty, FieldKind::Quantity).lenient(),
    field("serial_tracked", &CatalogItem::serial_tracked, FieldKind::Flag).lenient(),
    field("latest_sourcing_cost", &CatalogItem::latest_sourcing_cost, FieldKind::Money).lenient(),
    field("preferred_supplier_id", &CatalogItem::preferred_supplier_id, FieldKind::Id).lenient(),
    field("bin_location", &CatalogItem::bin_location, FieldKind::Text).lenient(),
};

// The header joined to its customer for the display name (alias q for the
// quote, c for the customer). Status, image mode and discount type are text
// codes read leniently; a damaged column layout reads as no custom columns.
inline constexpr auto kQuoteFields = std::tuple{
    field("id", &Quote::id, FieldKind::Id),
    field("quote_code", &Quote::quote_code, FieldKind::Text),
    field("version", &Quote::version, FieldKind::Integer),
    field("customer_id", &Quote::customer_id, FieldKind::Id),
    field("customer_name", &Quote::customer_name, FieldKind::Text)
        .computed("COALESCE(NULLIF(c.company_name, ''), c.name, 'Khách lẻ') AS customer_name")
        .lenient_or_text("Khách lẻ"),
    field("status", &Quote::status, FieldKind::Text).lenient().parsed_by(parse_quote_status),
    field("issue_date", &Quote::issue_date, FieldKind::TimeStamp),
    field("valid_until", &Quote::valid_until, FieldKind::TimeStamp),
    field("discount_type", &Quote::discount_is_amount, FieldKind::Text).lenient().parsed_by(is_amount_discount_type),
    field("discount_value", &Quote::discount_value, FieldKind::Money),
    field("vat_percent", &Quote::vat_percent, FieldKind::Integer),
    field("subtotal", &Quote::subtotal, FieldKind::Money),
    field("total_amount", &Quote::total_amount, FieldKind::Money),
    field("column_config", &Quote::column_config, FieldKind::JsonText),
    field("image_mode", &Quote::image_mode, FieldKind::Text).lenient().parsed_by(parse_quote_image_mode),
    field("inventory_deducted", &Quote::inventory_deducted, FieldKind::Flag),
    field("notes", &Quote::notes, FieldKind::Text),
    field("terms", &Quote::terms, FieldKind::Text),
    field("created_by_id", &Quote::created_by_id, FieldKind::Text),
    field("created_by_name", &Quote::created_by_name, FieldKind::Text),
    field("sender_name", &Quote::sender_name, FieldKind::Text),
    field("sender_email", &Quote::sender_email, FieldKind::Text),
    field("sender_phone", &Quote::sender_phone, FieldKind::Text),
    field("updated_at", &Quote::updated_at, FieldKind::TimeStamp),
    field("response_deadline", &Quote::response_deadline, FieldKind::TimeStamp).lenient(),
    field("lost_reason", &Quote::lost_reason, FieldKind::Text).lenient(),
    field("approved_by", &Quote::approved_by, FieldKind::Text).lenient(),
    field("approved_at", &Quote::approved_at, FieldKind::TimeStamp).lenient(),
    field("internal_review_note", &Quote::internal_review_note, FieldKind::Text).lenient(),
};

// The catalog link, SKU, floor price, sourcing status and price validity
// came late and read leniently (a line without a status is ready).
inline constexpr auto kQuoteItemFields = std::tuple{
    field("id", &QuoteItem::id, FieldKind::Id),
    field("quote_id", &QuoteItem::quote_id, FieldKind::Id),
    field("sort_order", &QuoteItem::sort_order, FieldKind::Integer),
    field("item_name", &QuoteItem::item_name, FieldKind::Text),
    field("unit", &QuoteItem::unit, FieldKind::Text),
    field("quantity", &QuoteItem::quantity, FieldKind::Quantity),
    field("unit_price", &QuoteItem::unit_price, FieldKind::Money),
    field("cost_price", &QuoteItem::cost_price, FieldKind::Money),
    field("line_total", &QuoteItem::line_total, FieldKind::Money),
    field("vat_percent", &QuoteItem::vat_percent, FieldKind::Integer),
    field("image_hash", &QuoteItem::image_hash, FieldKind::Text),
    field("custom_fields", &QuoteItem::custom_fields, FieldKind::JsonText),
    field("note", &QuoteItem::note, FieldKind::Text),
    field("catalog_item_id", &QuoteItem::catalog_item_id, FieldKind::Id).lenient(),
    field("sku", &QuoteItem::sku, FieldKind::Text).lenient(),
    field("floor_price", &QuoteItem::floor_price, FieldKind::Money).lenient(),
    field("sourcing_status", &QuoteItem::sourcing_status, FieldKind::Text)
        .lenient_or_text("ready")
        .parsed_by(parse_sourcing_status),
    field("price_valid_until", &QuoteItem::price_valid_until, FieldKind::TimeStamp).lenient(),
};

}  // namespace zarem
