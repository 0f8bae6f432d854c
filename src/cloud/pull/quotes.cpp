#include "cloud/pull/quotes.h"

#include <algorithm>

#include "models/codes.h"
#include "models/json_columns.h"

namespace zarem::cloud {

Quote quote_from_cloud_row(const CloudQuoteRow& row) {
    Quote q;
    q.id = row.id;
    q.quote_code = row.quote_code;
    q.version = std::max<std::int32_t>(row.version, 1);
    q.customer_id = row.customer_id;
    q.customer_name = row.customer_name;
    q.status = parse_quote_status(row.status);
    q.issue_date = row.issue_date;
    q.valid_until = row.valid_until;
    q.discount_is_amount = is_amount_discount_type(row.discount_type);
    q.discount_value = row.discount_value;
    q.vat_percent = row.vat_percent;
    q.subtotal = row.subtotal;
    q.total_amount = row.total_amount;
    q.column_config = column_defs_from_json_value(row.column_config);
    q.image_mode = parse_quote_image_mode(row.image_mode);
    q.inventory_deducted = row.inventory_deducted;
    q.notes = row.notes;
    q.terms = row.terms;
    q.created_by_id = row.created_by.value_or(std::string());
    q.created_by_name = row.created_by_name;
    q.sender_name = row.sender_name;
    q.sender_email = row.sender_email;
    q.sender_phone = row.sender_phone;
    q.updated_at = row.updated_at;
    q.response_deadline = row.response_deadline;
    q.lost_reason = row.lost_reason;
    q.approved_by = row.approved_by;
    q.approved_at = row.approved_at;
    // Review notes stay on the server: the pull never brings one down.
    q.internal_review_note.clear();
    return q;
}

QuoteItem quote_item_from_cloud_row(const CloudQuoteItemRow& row) {
    QuoteItem item;
    item.id = row.id;
    item.quote_id = row.quote_id;
    item.sort_order = row.sort_order;
    item.item_name = row.item_name;
    item.unit = row.unit;
    item.quantity = row.quantity;
    item.unit_price = row.unit_price;
    item.cost_price = row.cost_price;
    item.line_total = row.line_total;
    item.vat_percent = row.vat_percent;
    item.image_hash = row.image_hash;
    item.custom_fields = parse_custom_fields_value(row.custom_fields);
    item.note = row.note;
    item.catalog_item_id = row.catalog_item_id;
    item.sku = row.sku;
    item.floor_price = row.floor_price;
    item.sourcing_status = parse_sourcing_status(row.sourcing_status);
    item.price_valid_until = row.price_valid_until;
    return item;
}

CustomFieldValues parse_custom_fields_value(const nlohmann::json& value) {
    if (value.is_string()) return parse_custom_field_values_json(value.get_ref<const std::string&>());
    CustomFieldValues out;
    if (!value.is_object()) return out;
    for (const auto& [key, member] : value.items()) {
        if (member.is_null()) out[key] = std::string();
        else if (member.is_string()) out[key] = member.get<std::string>();
        else out[key] = dump_compact(nlohmann::ordered_json(member));
    }
    return out;
}

}  // namespace zarem::cloud
