#pragma once
// Small records kept as JSON lists inside TEXT columns (quote column layouts,
// customer contacts, goods-receipt line snapshots, supplier price replies),
// and the exact JSON form that the database and the cloud share.
//
// The readers are strict on purpose: an integer field takes only a JSON
// integer in the signed 64-bit range (1.0 is a type error), a text field only
// a string (null is a type error), a field given twice is an error, and
// nothing but white space may follow the closing bracket. An element may be
// an object or an array of its values in field order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/result.h"

namespace zarem {

// One configurable column of a quote's line table (quotes.column_config,
// company_settings.default_custom_columns). All three fields are required.
struct ColumnDef {
    std::string key;
    std::string label;
    bool visible_in_export = false;
    bool operator==(const ColumnDef&) const = default;
};

// One extra contact person of a customer (customers.extra_contacts).
struct CustomerContact {
    std::string name;
    std::string role_title;
    std::string phone;
    std::string email;
    bool operator==(const CustomerContact&) const = default;
};

// One received purchase-order line, frozen at the time of the goods receipt
// (goods_receipts.lines_json). po_item_id is required.
struct GoodsReceiptLineSnapshot {
    std::int64_t po_item_id = 0;
    std::optional<std::int64_t> catalog_item_id;  // absent for a free-text line
    std::string sku;
    std::string item_name;
    std::string unit;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    std::int64_t unit_cost = 0;   // VND
    std::int64_t line_value = 0;  // VND
    bool operator==(const GoodsReceiptLineSnapshot&) const = default;
};

// One supplier's price reply to a sourcing request
// (sourcing_requests.vendor_quotes_json).
struct VendorQuoteOption {
    std::optional<std::int64_t> supplier_id;  // absent for a supplier outside the list
    std::string supplier_name;
    std::int64_t unit_cost = 0;  // VND
    std::string lead_time;
    std::string quote_ref;
    std::string note;
    bool operator==(const VendorQuoteOption&) const = default;
};

// Column layouts: the whole list or the reader's error (an empty text is an
// error too). Callers that have no better choice take an error as no columns.
Result<std::vector<ColumnDef>> parse_column_defs_json(std::string_view text);
// A column list carried by a cloud row either as the JSON text of the array
// or as the array itself; anything else, and any error, gives no columns.
std::vector<ColumnDef> column_defs_from_json_value(const nlohmann::json& value);
std::string serialize_column_defs_json(const std::vector<ColumnDef>& columns);
// The same list as a JSON value, for bodies that embed it.
nlohmann::ordered_json column_defs_to_json(const std::vector<ColumnDef>& columns);

// The one compact form of every JSON we write: UTF-8 unescaped, no white
// space, keys in insertion order, shortest round-trip numbers ("5.0"),
// non-finite numbers as null, invalid UTF-8 replaced rather than thrown.
std::string dump_compact(const nlohmann::ordered_json& j);

// Contacts: never fails; a damaged column reads as no contacts.
std::vector<CustomerContact> parse_customer_contacts_json(std::string_view text);
// The same, strict: the whole list or the reader's error.
Result<std::vector<CustomerContact>> read_customer_contacts_json(std::string_view text);
// Drops contacts whose four fields are all blank and trims the fields of the
// others; "[]" when nothing is left.
std::string serialize_customer_contacts_json(const std::vector<CustomerContact>& contacts);

// Goods-receipt lines: the whole list or the reader's error.
Result<std::vector<GoodsReceiptLineSnapshot>> parse_goods_receipt_lines_json(std::string_view text);
std::string serialize_goods_receipt_lines_json(const std::vector<GoodsReceiptLineSnapshot>& lines);

// Supplier replies: never fails; a damaged column reads as no replies.
std::vector<VendorQuoteOption> parse_vendor_quote_options_json(std::string_view text);
// The same, strict: the whole list or the reader's error.
Result<std::vector<VendorQuoteOption>> read_vendor_quote_options_json(std::string_view text);
// Compact form in field order; "[]" when the list cannot be written.
std::string serialize_vendor_quote_options_json(const std::vector<VendorQuoteOption>& options);

// A list of texts stored in a text column (the serial numbers of delivery
// and RMA lines): trimmed elements, blank ones dropped, order kept. Never
// fails: blank, "[]" or anything but an array of strings is no list.
std::vector<std::string> parse_json_text_list(std::string_view text);

}  // namespace zarem
