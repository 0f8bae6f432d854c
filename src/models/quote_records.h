#pragma once
// Quotation records: the header joined to its customer, its lines, and the
// bundle the quote builder and the exports load. A quotation is identified by
// quote_code and version together.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/codes.h"
#include "models/json_columns.h"
#include "models/records.h"

namespace zarem {

struct Quote {
    std::int64_t id = 0;  // 0 or below: not stored yet
    std::string quote_code;
    std::int32_t version = 1;
    std::optional<std::int64_t> customer_id;  // none for a walk-in customer
    std::string customer_name;                // display only, never written
    QuoteStatus status = QuoteStatus::Draft;
    std::string issue_date;
    std::string valid_until;
    bool discount_is_amount = false;  // discount_type "amount", else percent
    std::int64_t discount_value = 0;  // whole đồng or whole percent
    std::int32_t vat_percent = 10;
    std::int64_t subtotal = 0;
    std::int64_t total_amount = 0;
    std::vector<ColumnDef> column_config;
    QuoteImageMode image_mode = QuoteImageMode::InTable;
    bool inventory_deducted = false;
    std::string notes;
    std::string terms;
    std::string created_by_id;
    std::string created_by_name;
    std::string sender_name;
    std::string sender_email;
    std::string sender_phone;
    std::string updated_at;
    std::string response_deadline;
    std::string lost_reason;
    std::string approved_by;
    std::string approved_at;
    std::string internal_review_note;
};

struct QuoteItem {
    std::int64_t id = 0;  // 0 or below: not stored yet
    std::int64_t quote_id = 0;
    std::int32_t sort_order = 0;  // 1-based position
    std::string item_name;
    std::string unit;
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 10;
    std::string image_hash;
    CustomFieldValues custom_fields;
    std::string note;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::int64_t floor_price = 0;
    SourcingStatus sourcing_status = SourcingStatus::Ready;
    std::string price_valid_until;
};

struct QuoteBundle {
    Quote quote;
    std::optional<Customer> customer;  // none for a walk-in or vanished customer
    std::vector<QuoteItem> items;      // stored order
};

// "BG-20250307-001.2": code, a full stop, the version.
std::string quote_document_reference(std::string_view quote_code, std::int32_t version);
inline std::string quote_document_reference(const Quote& quote) {
    return quote_document_reference(quote.quote_code, quote.version);
}

// The tombstone key of a quotation: trimmed code, ":", the version (at least 1).
std::string quote_tombstone_key(std::string_view quote_code, std::int32_t version);

}  // namespace zarem
