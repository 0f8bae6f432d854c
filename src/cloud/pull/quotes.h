#pragma once
// The quotation pull: the quotations changed since the cursor and their
// lines, as QuoteBundles for the master-data merge. Nothing here touches the
// local database; it runs on the sync run's thread, one request at a time.
//
// Every id in a bundle is a cloud id (the quotation's id and customer_id,
// the lines' id, quote_id and catalog_item_id); only the bundle's customer
// is a local record, the caller's customer with that cloud id.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/pull/documents.h"
#include "cloud/session.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

// One row of `quotes`, as sent.
struct CloudQuoteRow {
    std::int64_t id = 0;
    std::string quote_code;
    std::int32_t version = 1;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::string status;
    std::string issue_date;
    std::string valid_until;
    std::string discount_type;
    std::int64_t discount_value = 0;
    std::int32_t vat_percent = 10;
    std::int64_t subtotal = 0;
    std::int64_t total_amount = 0;
    nlohmann::json column_config;  // null when absent
    std::string image_mode;
    bool inventory_deducted = false;
    std::string notes;
    std::string terms;
    std::optional<std::string> created_by;
    std::string created_by_name;
    std::string sender_name;
    std::string sender_email;
    std::string sender_phone;
    std::string response_deadline;
    std::string lost_reason;
    std::string approved_by;
    std::string approved_at;
    std::string updated_at;
};

// One row of `quote_items_safe`, as sent.
struct CloudQuoteItemRow {
    std::int64_t id = 0;
    std::int64_t quote_id = 0;
    std::int32_t sort_order = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;
    std::int64_t floor_price = 0;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 10;
    std::string sourcing_status;
    std::string price_valid_until;
    nlohmann::json custom_fields;  // null when absent
    std::string image_hash;
    std::string note;
};

// A customer's cloud id → the caller's local record of that customer.
using CustomersByCloudId = std::unordered_map<std::int64_t, Customer>;

// The quotations changed since the cursor (every one without a cursor), one
// bundle each in ascending cloud id, with their lines in server order. No
// header means no line request. With a cursor, blank or not, the lines come
// by groups of the received ids; without one, in one read of every line. The
// first failing request fails the whole fetch. The cursor is an edit time
// or the server's change mark (`key`); the run pulls by the mark, which
// moves also when the server clears a quotation's link on a deletion.
Result<std::vector<QuoteBundle>> fetch_cloud_quotes_and_items(CloudSession& session,
                                                              const CustomersByCloudId& customers,
                                                              const std::optional<std::string>& cursor,
                                                              CloudPullKey key = CloudPullKey::EditTime);
// The quotations of the given cloud ids, whatever their time, the same way
// (lines by groups of the received ids); none asked, no request.
Result<std::vector<QuoteBundle>> fetch_cloud_quotes_by_ids(CloudSession& session,
                                                           const CustomersByCloudId& customers,
                                                           const std::set<std::int64_t>& ids);
// The line rows of one complete path, every page, in the order received.
Result<std::vector<CloudQuoteItemRow>> fetch_cloud_quote_items(CloudSession& session, std::string_view path);

// The strict readers of one page of each.
Result<std::vector<CloudQuoteRow>> parse_cloud_quote_rows_json(std::string_view body);
Result<std::vector<CloudQuoteItemRow>> parse_cloud_quote_item_rows_json(std::string_view body);

// The records the rows stand for; every id stays a cloud id.
Quote quote_from_cloud_row(const CloudQuoteRow& row);
QuoteItem quote_item_from_cloud_row(const CloudQuoteItemRow& row);

// The custom-field values a pulled JSON value stands for. An object gives
// one entry per member (null as "", a string as its text, anything else as
// its compact JSON); a string is read as the stored form, an object of
// strings; anything else, and any text that is not that, gives no values.
// Never fails.
CustomFieldValues parse_custom_fields_value(const nlohmann::json& value);

}  // namespace zarem::cloud
