// The push bodies read by the server: each body of a table the backend has
// goes through jsonb_populate_record of that table, and every key must be a
// column whose type takes the JSON value given.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/records_push.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// Sorts a body value by its JSON kind, then looks up the type name as information_schema spells
// it. The integer test has to come before is_number, which is true for integers too: 1000 fits
// bigint or numeric, while 2.0 parses as a float and bigint refuses it.
bool type_takes(const std::string& pg_type, const json& v) {
    // Null passes for any type, so this says nothing about whether the column may be null.
    if (v.is_null()) return true;
    // A string is judged by type name alone; whether its text reads as a date is left to the query
    // in expect_table_reads.
    if (v.is_string())
        return pg_type == "text" || pg_type == "date" || pg_type.starts_with("timestamp") ||
               pg_type == "uuid" || pg_type == "character varying" || pg_type == "jsonb";
    if (v.is_number_integer()) return pg_type == "bigint" || pg_type == "integer" || pg_type == "smallint" || pg_type == "numeric";
    if (v.is_number()) return pg_type == "numeric" || pg_type == "double precision" || pg_type == "real";
    if (v.is_boolean()) return pg_type == "boolean";
    // What remains is an array or an object, such as column_config or custom_fields.
    return pg_type == "jsonb" || pg_type == "json";
}

class RecordsPushOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project();
        // A fatal failure in SetUp keeps the test body from running, so *p is not read when the
        // project could not be made.
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
    }
    // The table name is joined into the SQL because a relation cannot be a bound parameter, so
    // pass literal names. The ASSERTs here leave this helper, not the calling test, which goes on
    // to its next table.
    void expect_table_reads(const std::string& table, const std::string& body) {
        const json object = json::parse(body);
        // PostgreSQL converts the values here, but jsonb_populate_record ignores keys that match
        // no column; the column query below is what catches those.
        auto populated = project.sql("SELECT to_jsonb(r) AS r FROM jsonb_populate_record(NULL::public." + table +
                                         ", $1::jsonb) AS r",
                                     json::array({body}));
        ASSERT_TRUE(populated) << table << ": " << populated.error().full_text();
        auto columns = project.sql(
            "SELECT column_name AS name, data_type AS type FROM information_schema.columns "
            "WHERE table_schema = 'public' AND table_name = $1",
            json::array({table}));
        ASSERT_TRUE(columns);
        std::map<std::string, std::string> types;
        for (const auto& c : *columns) types[c["name"]] = c["type"];
        for (const auto& [key, value] : object.items()) {
            // Checked before types[key], which would otherwise insert an empty type for an unknown
            // key.
            ASSERT_TRUE(types.contains(key)) << table << " has no column " << key;
            EXPECT_TRUE(type_takes(types[key], value)) << table << "." << key << " is " << types[key]
                                                       << ", body gives " << value.dump();
        }
    }
    // Compares parsed values, not text, because jsonb does not keep key order or spacing. No
    // column is checked.
    void expect_jsonb(const std::string& body) {
        auto parsed = project.sql("SELECT $1::jsonb AS j", json::array({body}));
        ASSERT_TRUE(parsed) << parsed.error().full_text();
        EXPECT_EQ((*parsed)[0]["j"], json::parse(body));
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
};

TEST_F(RecordsPushOnline, BodiesMatchTheServersColumns) {
    CloudCustomerPush customer;
    customer.name = "Hòa Bình";
    customer.credit_limit = 1000;
    // An unset text is sent as "", which PostgreSQL cannot read as a date or timestamp, so times
    // are filled before a table read.
    customer.updated_at = "2025-03-07T10:00:00Z";
    expect_table_reads("customers", *serialize_cloud_customer_push_json(customer));
    CloudCustomerSalesInsert insert;
    insert.updated_at = "2025-03-07T10:00:00Z";
    expect_table_reads("customers", *serialize_cloud_customer_sales_insert_json(insert));

    CloudQuotePush quote;
    quote.quote_code = "BG-1";
    quote.issue_date = "2025-03-07";
    quote.valid_until = "2025-03-17";
    quote.customer_id = 1;
    quote.column_config = {{"bh", "Bảo hành", true}};
    quote.updated_at = "2025-03-07T10:00:00Z";
    expect_table_reads("quotes", *serialize_cloud_quote_push_json(quote));

    CloudQuoteItemPush line;
    line.quote_id = 1;
    line.quantity = 2;
    line.custom_fields = {{"bh", "12 tháng"}};
    // Lines travel inside the RPC payload, so the first one is taken out of p_items and dumped
    // again as a row body.
    const json items = json::parse(*serialize_replace_quote_items_rpc_payload_json({1, {line}}));
    expect_table_reads("quote_items", items["p_items"][0].dump());

    CloudSalesOrderPush so;
    so.so_code = "DH-1";
    so.updated_at = "2025-03-07T10:00:00Z";
    so.reservation_expires_at = "2025-03-10T10:00:00Z";
    expect_table_reads("sales_orders", *serialize_cloud_sales_order_push_json(so));

    CloudPurchaseOrderPush po;
    po.po_code = "PO-1";
    po.order_date = "2025-03-07";
    po.expected_date = "2025-03-09";
    po.ap_due_date = "2025-04-07";
    po.updated_at = "2025-03-07T10:00:00Z";
    expect_table_reads("purchase_orders", *serialize_cloud_purchase_order_push_json(po));

    CloudPurchaseOrderItemPush po_line;
    po_line.sales_order_item_id = 3;
    // The pair covers both shapes of a line, with and without the sales_order_item_id key.
    expect_jsonb(*serialize_cloud_po_item_pushes_json({po_line, CloudPurchaseOrderItemPush{}}));
    expect_jsonb(*serialize_cloud_delivery_note_push_json(CloudDeliveryNotePush{}));
    expect_jsonb(*serialize_cloud_delivery_note_accountant_patch_json(CloudDeliveryNoteAccountantPatch{}));
    expect_jsonb(*serialize_cloud_rma_ticket_push_json(CloudRmaTicketPush{}));
    expect_jsonb(*serialize_cloud_supplier_push_json(CloudSupplierPush{}));
}

}  // namespace
}  // namespace zarem::cloud
