#pragma once
// Master-data records: customers, suppliers, catalog items, media assets and
// the company block of PDF exports. Fields follow the column order of their
// SELECTs; money is whole đồng in 64 bits, quantities are doubles.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarem {

// Custom-field values of a catalog item or quote line, keyed by the custom
// column key and ordered by key (the stored JSON object is written in that
// order too).
using CustomFieldValues = std::map<std::string, std::string>;

struct Customer {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string note;
    std::string created_at;
    std::string updated_at;
    std::string owner_sales_id;
    std::string owner_sales_name;
    std::int64_t credit_limit = 0;        // whole đồng
    std::int32_t payment_terms_days = 0;  // days
    std::string extra_contacts = "[]";    // JSON list of CustomerContact
};

// The blank customer every new customer record starts from.
Customer new_empty_customer();

struct Supplier {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string payment_terms;
    std::string brands_note;
    std::string note;
    std::string created_at;
    std::string updated_at;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::int32_t default_vat_percent = 10;
};

struct CustomerPickerRow {
    std::int64_t id = 0;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string owner_sales_name;
};

struct SupplierPickerRow {
    std::int64_t id = 0;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
};

struct CatalogItem {
    std::int64_t id = 0;
    std::string sku;
    std::string name;
    std::string category;
    std::string unit;
    std::int64_t cost_price = 0;
    std::int64_t sell_price = 0;
    double stock_qty = 0.0;
    double min_stock_qty = 0.0;
    CustomFieldValues custom_fields;
    std::string description;
    std::string image_hash;
    std::string updated_at;
    std::int64_t floor_price = 0;
    std::string cost_updated_at;
    double reserved_qty = 0.0;
    double warranty_hold_qty = 0.0;
    bool serial_tracked = false;
    std::int64_t latest_sourcing_cost = 0;
    std::optional<std::int64_t> preferred_supplier_id;
    std::string bin_location;
};

struct MediaAsset {
    std::string hash;  // the content key that image_hash columns hold
    std::string mime;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> data;
};

// The company block of every PDF export payload ("company").
struct PdfCompany {
    std::string name;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account;
    bool operator==(const PdfCompany&) const = default;
};

// The stored JSON object of custom-field values: a map when every member is
// a string, an empty map for anything else (not JSON, not an object, a member
// of another type).
CustomFieldValues parse_custom_field_values_json(std::string_view text);
// Compact JSON object, keys in ascending order.
std::string serialize_custom_field_values_json(const CustomFieldValues& values);

}  // namespace zarem
