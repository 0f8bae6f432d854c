#pragma once
// Every synchronised table as the sync driver writes and reads it, for the
// tests that run one scenario over all of them.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarem::test {

using nlohmann::json;

// One synchronised table: its row made on installation A, an edit of it to a
// value, and where that value reads locally and on the cloud.
struct Table {
    const char* name;
    json seed;
    std::function<json(const std::string&)> edit;
    std::function<std::string(const json& dump)> local;
    const char* cloud_sql;
    // Whether a second save of one version gives way to the first (a write
    // onto the version it was made on) and is told to its user.
    bool yields;
    // The request that carries the edit of an Admin up.
    const char* write_method;
    const char* write_path;
    // What names the row in the notice its user is given when his edit gave
    // way.
    const char* told;
    // Another user's write of the row's value $1, made on the server itself.
    const char* cloud_write_sql;
    // Whether the write itself carries the version, so that a save landing
    // on the server between the run's read and its write still wins.
    bool write_holds_version = true;
    // The label of the edited field the notice names, for a table whose
    // notice lists what the user changed.
    const char* told_field = nullptr;
    // Whether the push takes the row's version from its writes' own answers,
    // so that a save landing on the server just after them is never taken
    // for this copy's base.
    bool version_from_write = true;
    // The write of the row's lines that follows its header's, when they go
    // up apart.
    const char* lines_path = nullptr;
};

inline std::string text_of(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

inline std::string field_of(const json& rows, const char* key, const std::string& value, const char* field) {
    if (!rows.is_array()) return "(no list)";
    for (const auto& r : rows)
        if (r.value(key, std::string()) == value) return text_of(r[field]);
    return "(missing)";
}

inline std::vector<Table> synced_tables() {
    const json line = {{"sku", "VT-1"}, {"item_name", "Vật tư 1"}, {"quantity", 1}, {"unit_price", 200000}};
    return {
        {"customers", {{"customers", json::array({{{"name", "Khách K1"}, {"tax_code", "0101"}, {"note", "cũ"}}})}},
         [](const std::string& v) { return json{{"customer_edits", json::array({{{"name", "Khách K1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["customers"], "name", "Khách K1", "note"); },
         "SELECT note AS v FROM public.customers WHERE name = 'Khách K1'", true, "PATCH", "/rest/v1/customers", "Khách K1",
         "UPDATE public.customers SET note = $1 WHERE name = 'Khách K1'", true, "Ghi chú nội bộ"},
        {"suppliers", {{"suppliers", json::array({{{"name", "NCC S1"}, {"tax_code", "0202"}, {"note", "cũ"}}})}},
         [](const std::string& v) { return json{{"supplier_edits", json::array({{{"name", "NCC S1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["suppliers"], "name", "NCC S1", "note"); },
         "SELECT note AS v FROM public.suppliers WHERE name = 'NCC S1'", true, "PATCH", "/rest/v1/suppliers", "NCC S1",
         "UPDATE public.suppliers SET note = $1 WHERE name = 'NCC S1'"},
        {"catalog_items",
         {{"catalog_items", json::array({{{"sku", "VT-1"}, {"name", "Vật tư 1"}, {"sell_price", 200000}}})}},
         [](const std::string& v) {
             return json{{"catalog_edits", json::array({{{"sku", "VT-1"}, {"sell_price", std::stoll(v)}}})}};
         },
         [](const json& d) { return field_of(d["catalog_items"], "sku", "VT-1", "sell_price"); },
         "SELECT sell_price::text AS v FROM public.catalog_items WHERE sku = 'VT-1'", true, "POST",
         "/rest/v1/rpc/upsert_catalog_items_metadata", "VT-1",
         "UPDATE public.catalog_items SET sell_price = $1::bigint WHERE sku = 'VT-1'", true, "Giá bán"},
        {"quotes", {{"quotes", json::array({{{"quote_code", "BG-1"}, {"notes", "cũ"}, {"lines", json::array({line})}}})}},
         [](const std::string& v) { return json{{"quote_edits", json::array({{{"quote_code", "BG-1"}, {"notes", v}}})}}; },
         [](const json& d) { return field_of(d["quotes"], "quote_code", "BG-1", "notes"); },
         "SELECT notes AS v FROM public.quotes WHERE quote_code = 'BG-1'", true, "PATCH", "/rest/v1/quotes", "BG-1",
         "UPDATE public.quotes SET notes = $1 WHERE quote_code = 'BG-1'", true, "Ghi chú"},
        {"sales_orders",
         {{"sales_orders", json::array({{{"so_code", "SO-1"}, {"customer_name", "Khách K1"}, {"note", "cũ"},
                                         {"lines", json::array({line})}}})}},
         [](const std::string& v) { return json{{"sales_order_edits", json::array({{{"so_code", "SO-1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["sales_orders"], "so_code", "SO-1", "note"); },
         "SELECT note AS v FROM public.sales_orders WHERE so_code = 'SO-1'", true, "PATCH", "/rest/v1/sales_orders",
         "SO-1", "UPDATE public.sales_orders SET note = $1 WHERE so_code = 'SO-1'", true, nullptr, true,
         "/rest/v1/rpc/write_order_lines"},
        {"purchase_orders",
         {{"purchase_orders",
           json::array({{{"po_code", "PO-1"}, {"supplier_name", "NCC S1"}, {"note", "cũ"},
                         {"lines", json::array({{{"sku", "VT-1"}, {"item_name", "Vật tư 1"}, {"quantity", 1},
                                                 {"unit_cost", 150000}}})}}})}},
         [](const std::string& v) { return json{{"purchase_order_edits", json::array({{{"po_code", "PO-1"}, {"note", v}}})}}; },
         [](const json& d) { return field_of(d["purchase_orders"], "po_code", "PO-1", "note"); },
         "SELECT note AS v FROM public.purchase_orders WHERE po_code = 'PO-1'", true, "PATCH",
         "/rest/v1/purchase_orders", "PO-1", "UPDATE public.purchase_orders SET note = $1 WHERE po_code = 'PO-1'", true,
         nullptr, true, "/rest/v1/rpc/write_order_lines"},
        {"company_settings", {{"settings", {{"name", "Công ty"}, {"so_prefix", "cũ"}}}},
         [](const std::string& v) { return json{{"settings", {{"name", "Công ty"}, {"so_prefix", v}}}}; },
         [](const json& d) {
             return d["company_settings"].is_object() ? text_of(d["company_settings"]["so_prefix"]) : "(none)";
         },
         "SELECT so_prefix AS v FROM public.company_settings WHERE id = 1", true, "PATCH",
         "/rest/v1/company_settings", "Cài đặt doanh nghiệp",
         "UPDATE public.company_settings SET so_prefix = $1 WHERE id = 1", true, "Tiền tố đơn hàng"},
        {"sourcing_requests",
         {{"sourcing_requests", json::array({{{"sku", "YC-1"}, {"item_name", "Hỏi giá 1"}, {"requested_qty", 1}}})},
          {"sourcing_answers", json::array({{{"sku", "YC-1"}, {"supplier_name", "cũ"}, {"cost_price", 100000}}})}},
         [](const std::string& v) {
             return json{{"sourcing_answers", json::array({{{"sku", "YC-1"}, {"supplier_name", v}, {"cost_price", 100000}}})}};
         },
         [](const json& d) { return field_of(d["sourcing_requests"], "sku", "YC-1", "supplier_name"); },
         "SELECT supplier_name AS v FROM public.sourcing_requests WHERE sku = 'YC-1'", true, "POST",
         "/rest/v1/rpc/respond_sourcing_request", "YC-1",
         "UPDATE public.sourcing_requests SET supplier_name = $1 WHERE sku = 'YC-1'", true, "Nhà cung cấp"},
    };
}

// The value an edit gives a table's row: a price for the catalog, a text
// for the others.
inline std::string value_for(const Table& t, const char* text, const char* price) {
    return std::string(t.name) == "catalog_items" ? price : text;
}

}  // namespace zarem::test
