#pragma once
// One row per stored and synchronised record: its field list, the column-order
// constant built from it, and what its push body and its pull reader say of
// those fields. The completeness tests (offline against SQLite, online
// against the server's schema) walk this one table.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/records_push_fields.h"
#include "db/business_records.h"
#include "models/business_record_fields.h"
#include "models/record_fields.h"

namespace zarem::test {

struct RecordFieldCase {
    std::string_view record;
    std::size_t members = 0;                 // members of the record struct
    std::vector<std::string_view> fields;    // the list's names, in order
    std::vector<std::string_view> computed;  // those computed by the select
    std::string_view columns;                // the column-order constant
    std::string_view alias;                  // the alias the constant qualifies columns with
    std::string_view local_table;
    std::string_view server_table;           // empty: lines the server keeps inside a procedure
    bool pushed = false;                     // the record has a push body of its own
    std::vector<std::string_view> sent;      // keys of the push body, in order
    std::vector<LeftOut> left_out;
    std::vector<std::string_view> derived;   // sent keys the body computes from other fields
    std::vector<std::string_view> pulled;    // keys the pulled-row reader reads
};

template <const auto& Fields>
std::vector<std::string_view> names_of() {
    std::vector<std::string_view> out;
    for_each_entry(Fields, [&](const auto& f) { out.push_back(f.name); });
    return out;
}

template <const auto& Fields>
std::vector<std::string_view> computed_of() {
    std::vector<std::string_view> out;
    for_each_entry(Fields, [&](const auto& f) {
        if (f.is_computed()) out.push_back(f.name);
    });
    return out;
}

template <const auto& List>
std::vector<std::string_view> keys_of() {
    std::vector<std::string_view> out;
    for_each_entry(List, [&](const auto& s) { out.push_back(s.key); });
    return out;
}

template <class Record, const auto& Fields>
RecordFieldCase record_case(std::string_view record, std::string_view columns, std::string_view local_table,
                            std::string_view server_table, std::string_view alias = {}) {
    RecordFieldCase c;
    c.record = record;
    c.members = member_count<Record>();
    c.fields = names_of<Fields>();
    c.computed = computed_of<Fields>();
    c.columns = columns;
    c.alias = alias;
    c.local_table = local_table;
    c.server_table = server_table;
    return c;
}

inline std::vector<RecordFieldCase> record_field_cases() {
    using namespace cloud;
    std::vector<RecordFieldCase> cases;

    auto so = record_case<SalesOrder, kSalesOrderFields>("SalesOrder", db::kSalesOrderSelect, "sales_orders",
                                                         "sales_orders", "so");
    so.pushed = true;
    so.sent = keys_of<kCloudSalesOrderPushSent>();
    so.left_out = {kCloudSalesOrderPushLeavesOut.begin(), kCloudSalesOrderPushLeavesOut.end()};
    cases.push_back(so);

    cases.push_back(record_case<SalesOrderItem, kSalesOrderItemFields>(
        "SalesOrderItem", db::kSalesOrderItemColumns, "sales_order_items", "sales_order_items"));

    return cases;
}

}  // namespace zarem::test
