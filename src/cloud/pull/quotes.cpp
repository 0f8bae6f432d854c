/*
 * Downloads quotation headers and their line rows and joins them into QuoteBundles. Both public
 * fetches only build a headers path and hand it to quote_bundles_of, which reads the headers first
 * because their ids can decide which lines are requested. JSON rows pass through readers driven by
 * the key tables into plain row structs, and the *_from_cloud_row functions then turn those into
 * records, converting codes and JSON columns on the way. No state is kept here between calls, and
 * a failed read ends the fetch with its error and no partial bundles.
 */
#include "cloud/pull/quotes.h"

#include <algorithm>

#include "cloud/pull/line_groups.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/quotes_fields.h"
#include "cloud/row_reader.h"
#include "models/codes.h"
#include "models/json_columns.h"

namespace zarem::cloud {
namespace {

// The query string is already open here, so further filters are joined with & and not with ?. The
// order clause is what puts the headers, and so the bundles, in ascending id.
constexpr std::string_view kQuotesPath = "/rest/v1/quotes?select=*&order=id.asc";
// Names the parent column of a line; its values are matched with the ids collected from the
// headers.
constexpr LineTable kQuoteLines{"quote_items_safe", "quote_id"};
constexpr const char* kQuotesLabel = "Không thể tải danh sách báo giá từ Cloud";
constexpr const char* kQuoteItemsLabel = "Không thể tải chi tiết hạng mục báo giá từ Cloud";

// column_config takes any JSON value, so it is read by its own call between the two typed halves.
// Moving that call would change which problem is met first in a row that has several.
void read_quote_row(Fields& f, CloudQuoteRow& row) {
    read_pulled_row<kQuoteHead>(f, row);
    f.any(kQuoteAnyKey, row.column_config);
    read_pulled_row<kQuoteTail>(f, row);
}

Result<std::vector<CloudQuoteRow>> fetch_cloud_quote_headers(CloudSession& session, std::string_view path) {
    return fetch_cloud_read_rows<CloudQuoteRow>(session, path, kQuotesLabel, read_quote_row);
}

}  // namespace

Result<std::vector<CloudQuoteRow>> parse_cloud_quote_rows_json(std::string_view body) {
    return read_rows<CloudQuoteRow>(body, read_quote_row);
}

Result<std::vector<CloudQuoteItemRow>> parse_cloud_quote_item_rows_json(std::string_view body) {
    return read_rows<CloudQuoteItemRow>(body, [](Fields& f, CloudQuoteItemRow& row) {
        read_pulled_row<kQuoteItemHead>(f, row);
        f.any(kQuoteItemAnyKey, row.custom_fields);
        read_pulled_row<kQuoteItemTail>(f, row);
    });
}

Result<std::vector<CloudQuoteItemRow>> fetch_cloud_quote_items(CloudSession& session, std::string_view path) {
    return fetch_cloud_rows<CloudQuoteItemRow>(session, path, kQuoteItemsLabel, parse_cloud_quote_item_rows_json);
}

// Copies the totals as sent: subtotal and total_amount are not recomputed from the lines or the
// discount.
Quote quote_from_cloud_row(const CloudQuoteRow& row) {
    Quote q;
    q.id = row.id;
    q.quote_code = row.quote_code;
    // The version never falls below 1: a row sent with 0 becomes 1, while 4 stays 4.
    q.version = std::max<std::int32_t>(row.version, 1);
    q.customer_id = row.customer_id;
    q.customer_name = row.customer_name;
    q.status = parse_quote_status(row.status);
    q.issue_date = row.issue_date;
    q.valid_until = row.valid_until;
    // The type text shrinks to a flag that tells how discount_value is to be read, so the two must
    // be carried over together.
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
    // An absent creator and an empty one look the same in the record.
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

// line_total is taken as sent, not worked out again from quantity and unit_price.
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

namespace {

// The bundles of the headers `headers_path` answers; `by_parent`: their
// lines by groups of the received ids, else in one read of every line.
Result<std::vector<QuoteBundle>> quote_bundles_of(CloudSession& session, const CustomersByCloudId& customers,
                                                  const std::string& headers_path, bool by_parent) {
    auto headers = fetch_cloud_quote_headers(session, headers_path);
    if (!headers) return fail(headers.error());
    if (headers->empty()) return std::vector<QuoteBundle>{};

    // Filled from every header received, before the held documents are dealt with below.
    std::vector<std::int64_t> ids;
    ids.reserve(headers->size());
    for (const auto& h : *headers) ids.push_back(h.id);
    // The helper picks the paths and the lambda reads one complete path per call, so how the ids
    // are split into groups is not known here.
    auto lines = fetch_lines_by_parent<CloudQuoteItemRow>(
        kQuoteLines, ids, by_parent,
        [&](const std::string& path) { return fetch_cloud_quote_items(session, path); });
    if (!lines) return fail(lines.error());
    // Must run before the loop below: a header taken out of the list here gets no bundle, even
    // though its lines were already requested.
    leave_out_held_documents(*headers, "quote_items", "quotes", [](const CloudQuoteRow& r) { return r.quote_code; });
    sort_lines_by_place(*lines);
    // Moves the rows out of lines, so the sort has to come before this and lines must not be read
    // after it.
    auto groups = group_lines_by_parent(std::move(*lines), [](const CloudQuoteItemRow& l) { return l.quote_id; });

    std::vector<QuoteBundle> bundles;
    bundles.reserve(headers->size());
    for (const auto& header : *headers) {
        QuoteBundle bundle;
        bundle.quote = quote_from_cloud_row(header);
        // With no customer_id, or one the caller's map lacks, bundle.customer keeps its default
        // value; the quotation itself still carries the id and name from the row.
        if (header.customer_id) {
            if (const auto it = customers.find(*header.customer_id); it != customers.end()) bundle.customer = it->second;
        }
        // Lines are matched by header.id, so a line whose quote_id belongs to no remaining header
        // ends up in no bundle.
        for (const auto& line : take_lines_of(groups, header.id)) bundle.items.push_back(quote_item_from_cloud_row(line));
        bundles.push_back(std::move(bundle));
    }
    return bundles;
}

}  // namespace

Result<std::vector<QuoteBundle>> fetch_cloud_quotes_and_items(CloudSession& session,
                                                              const CustomersByCloudId& customers,
                                                              const std::optional<std::string>& cursor,
                                                              CloudPullKey key) {
    // The cursor is compared with this column only, so key must say which kind of value the cursor
    // holds; any key other than ChangeMark selects updated_at.
    const std::string_view column = key == CloudPullKey::ChangeMark ? "pull_mark" : "updated_at";
    return quote_bundles_of(session, customers, append_query_param(kQuotesPath, column, cursor),
                            cursor.has_value());
}

Result<std::vector<QuoteBundle>> fetch_cloud_quotes_by_ids(CloudSession& session,
                                                           const CustomersByCloudId& customers,
                                                           const std::set<std::int64_t>& ids) {
    // Without this return an empty set would build the filter "id=in.()"; it counts as success
    // with no bundles.
    if (ids.empty()) return std::vector<QuoteBundle>{};
    // Written from integers, so nothing foreign reaches the filter.
    std::string list;
    // The set gives the ids ascending and without duplicates: 17 and 3 become "3,17", and the path
    // then ends in "&id=in.(3,17)".
    for (const std::int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return quote_bundles_of(session, customers, std::string(kQuotesPath) + "&id=in.(" + list + ")", true);
}

CustomFieldValues parse_custom_fields_value(const nlohmann::json& value) {
    if (value.is_string()) return parse_custom_field_values_json(value.get_ref<const std::string&>());
    CustomFieldValues out;
    // A column that was absent arrives as null and leaves here with no values, as do numbers,
    // booleans and arrays.
    if (!value.is_object()) return out;
    for (const auto& [key, member] : value.items()) {
        // For example {"a":null,"b":"x","c":5} gives "" for a, "x" for b and "5" for c; a string
        // is copied without its JSON quotes.
        if (member.is_null()) out[key] = std::string();
        else if (member.is_string()) out[key] = member.get<std::string>();
        else out[key] = dump_compact(nlohmann::ordered_json(member));
    }
    return out;
}

}  // namespace zarem::cloud
