/*
 * Builds a table of test rows that put each record's field list side by side with its column
 * constant, its local and server tables, and the keys its push and pull code uses. Small templates
 * turn the compile-time lists into vectors of names, so a test can compare them in a plain loop
 * without knowing the record type. Each row starts in record_case, which fills the part common to
 * the record. with_pull and with_push then add the pulled and sent sides where a record has them,
 * and the row is copied into the result. A struct with several push bodies gets several rows, told
 * apart by the label in record.
 */
#pragma once
// One row per stored and synchronised record: its field list, the column-order
// constant built from it, and what its push body and its pull reader say of
// those fields. The completeness tests (offline against SQLite, online
// against the server's schema) walk this one table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "cloud/records_pull_fields.h"
#include "cloud/records_push_fields.h"
#include "db/business_records.h"
#include "db/catalog.h"
#include "db/customers.h"
#include "db/quotes.h"
#include "db/suppliers.h"
#include "models/business_record_fields.h"
#include "models/master_record_fields.h"
#include "models/record_fields.h"

namespace zarem::test {

// One row of the table, holding plain data with the record type already erased. The string views
// own nothing, so the names, keys and column constants they refer to must outlive the row, as
// literals and namespace-scope constants do. The defaults describe a record that is neither pushed
// nor pulled.
struct RecordFieldCase {
    // A label for the row, not always the bare struct name: a write with its own push body adds a
    // note in brackets, as in "Customer (Sales patch)".
    std::string_view record;
    std::size_t members = 0;                 // members of the record struct
    std::vector<std::string_view> fields;    // the list's names, in order
    std::vector<std::string_view> computed;  // those computed by the select
    std::vector<std::string_view> misfits;   // fields whose kind their member cannot hold
    std::string_view columns;                // the column-order constant
    std::string_view alias;                  // the alias the constant qualifies columns with
    // Kept apart from server_table so the two may differ, although every row built below gives
    // both the same name.
    std::string_view local_table;
    std::string_view server_table;           // empty: lines the server keeps inside a procedure
    bool pushed = false;                     // the record has a push body of its own
    std::size_t push_members = 0;            // members of the push type
    // Stays 0, with pulled empty, for a row that never went through with_pull.
    std::size_t pull_members = 0;            // members of the pulled-row type
    std::vector<std::string_view> sent;      // keys of the push body, in order
    std::vector<LeftOut> left_out;
    std::vector<std::string_view> derived;   // sent keys the body computes from other fields
    std::vector<std::string_view> pulled;    // keys the pulled-row reader reads
    // Sent keys the server's procedure reads and stores in no column (the
    // version an edit was made on); each must be sent.
    std::vector<std::string_view> read_by_procedure;
};

// Fields is a reference template parameter, so the list must be an object with static storage
// duration, not a local or a temporary. The entries differ in type, which is why the visitor is a
// generic lambda; the names come out in the order it visits them.
template <const auto& Fields>
std::vector<std::string_view> names_of() {
    std::vector<std::string_view> out;
    for_each_entry(Fields, [&](const auto& f) { out.push_back(f.name); });
    return out;
}

// The member types a kind may be held in.
template <class M>
constexpr bool kind_fits(FieldKind kind) {
    using Id = std::optional<std::int64_t>;
    // The switch has no default, so a kind added to FieldKind without a case here falls through to
    // the final return and its fields show up as misfits.
    switch (kind) {
        // Matching is by exact type, without conversions: an enum or a bool passes as text, but a
        // std::string_view or an optional string would not.
        case FieldKind::Text: return std::is_same_v<M, std::string> || std::is_enum_v<M> || std::is_same_v<M, bool>;
        case FieldKind::Integer: return std::is_same_v<M, std::int32_t> || std::is_same_v<M, std::int64_t>;
        // An id may be optional, unlike an Integer or Money field. A 32-bit member is refused here
        // though Integer accepts it.
        case FieldKind::Id: return std::is_same_v<M, std::int64_t> || std::is_same_v<M, Id>;
        // Whole 64-bit amounts only. A double is refused, so a Money field held in one is listed
        // as a misfit, while the same member would pass as Quantity.
        case FieldKind::Money: return std::is_same_v<M, std::int64_t>;
        case FieldKind::Quantity: return std::is_same_v<M, double>;
        // A 64-bit integer also counts as a flag, but a 32-bit one does not.
        case FieldKind::Flag: return std::is_same_v<M, bool> || std::is_same_v<M, std::int64_t>;
        case FieldKind::JsonText:
            return std::is_same_v<M, std::string> || std::is_same_v<M, CustomFieldValues> ||
                   std::is_same_v<M, std::vector<ColumnDef>>;
        case FieldKind::TimeStamp: return std::is_same_v<M, std::string>;
    }
    return false;
}

// Checks each entry's declared kind against the type of the struct member it refers to. The
// visitor receives f by const reference, so the reference and const must be stripped before
// member_type can be looked up. For example, a Text field on a double member makes kind_fits
// return false and its name is collected; an empty result means every field fits.
template <const auto& Fields>
std::vector<std::string_view> misfits_of() {
    std::vector<std::string_view> out;
    for_each_entry(Fields, [&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (!kind_fits<M>(f.kind)) out.push_back(f.name);
    });
    return out;
}

// Picks out the fields whose entry reports itself as computed, in list order. They still appear in
// names_of as well, so computed is a subset of fields.
template <const auto& Fields>
std::vector<std::string_view> computed_of() {
    std::vector<std::string_view> out;
    for_each_entry(Fields, [&](const auto& f) {
        if (f.is_computed()) out.push_back(f.name);
    });
    return out;
}

// The counterpart of names_of for push lists, whose entries carry a key rather than a name. Order
// is kept because sent is documented as being in body order.
template <const auto& List>
std::vector<std::string_view> keys_of() {
    std::vector<std::string_view> out;
    for_each_entry(List, [&](const auto& s) { out.push_back(s.key); });
    return out;
}

template <const auto& List>
std::vector<std::string_view> pulled_keys_of() {
    std::vector<std::string_view> out;
    for_each_entry(List, [&](const auto& p) { out.push_back(p.key); });
    return out;
}

// Fills the pull side of an existing row. The row type is read from the first entry alone, so the
// list must not be empty, which would fail to compile, and its entries should all belong to one
// pulled-row type.
template <const auto& List>
void with_pull(RecordFieldCase& c) {
    using Row = typename std::tuple_element_t<0, std::remove_cvref_t<decltype(List)>>::row_type;
    // Counted on the struct itself, while pulled comes from the list. A member added to the struct
    // but not to the list therefore makes the two counts drift apart.
    c.pull_members = member_count<Row>();
    c.pulled = pulled_keys_of<List>();
}

// Fills what every row needs and leaves the push side, the pull side and read_by_procedure at
// their defaults. Record must be named by the caller and serves only for the member count;
// everything about the fields comes from Fields, so the two must be given as a matching pair.
template <class Record, const auto& Fields>
RecordFieldCase record_case(std::string_view record, std::string_view columns, std::string_view local_table,
                            std::string_view server_table, std::string_view alias = {}) {
    RecordFieldCase c;
    c.record = record;
    c.members = member_count<Record>();
    c.fields = names_of<Fields>();
    c.computed = computed_of<Fields>();
    c.misfits = misfits_of<Fields>();
    c.columns = columns;
    c.alias = alias;
    c.local_table = local_table;
    c.server_table = server_table;
    return c;
}

// Fills the push side. N and D are deduced from the arrays; when derived is left out, D falls back
// to 0 and the row gets an empty list. As in with_pull, the push type is taken from the first
// entry, so an empty list does not compile. Every push field is overwritten, leaving nothing from
// an earlier call, but read_by_procedure is not touched.
template <const auto& Sent, std::size_t N, std::size_t D = 0>
void with_push(RecordFieldCase& c, const std::array<LeftOut, N>& left_out,
               const std::array<std::string_view, D>& derived = {}) {
    using Push = typename std::tuple_element_t<0, std::remove_cvref_t<decltype(Sent)>>::push_type;
    c.pushed = true;
    c.push_members = member_count<Push>();
    c.sent = keys_of<Sent>();
    c.left_out.assign(left_out.begin(), left_out.end());
    c.derived.assign(derived.begin(), derived.end());
}

// Builds a fresh table on each call and returns it by value. push_back copies a named row, so
// anything a row needs must be set before it is pushed; later changes to the local variable do not
// reach the table.
inline std::vector<RecordFieldCase> record_field_cases() {
    using namespace cloud;
    std::vector<RecordFieldCase> cases;

    auto customer = record_case<Customer, kCustomerFields>("Customer", db::kCustomerColumns, "customers",
                                                           "customers");
    with_pull<kCloudCustomerRowPulled>(customer);
    // The copies are taken after with_pull and before with_push, so all four customer rows share
    // the fields and the pulled keys, and each receives its own sent and left-out lists below.
    auto sales_insert = customer;
    auto sales_patch = customer;
    auto accountant_patch = customer;
    with_push<kCloudCustomerPushSent>(customer, kCloudCustomerPushLeavesOut);
    cases.push_back(customer);
    sales_insert.record = "Customer (Sales insert)";
    with_push<kCloudCustomerSalesInsertSent>(sales_insert, kCloudCustomerSalesInsertLeavesOut);
    cases.push_back(sales_insert);
    sales_patch.record = "Customer (Sales patch)";
    with_push<kCloudCustomerSalesPatchSent>(sales_patch, kCloudCustomerSalesPatchLeavesOut);
    cases.push_back(sales_patch);
    accountant_patch.record = "Customer (Accountant patch)";
    with_push<kCloudCustomerAccountantPatchSent>(accountant_patch, kCloudCustomerAccountantPatchLeavesOut);
    cases.push_back(accountant_patch);

    auto supplier = record_case<Supplier, kSupplierFields>("Supplier", db::kSupplierColumns, "suppliers",
                                                           "suppliers");
    with_pull<kCloudSupplierRowPulled>(supplier);
    with_push<kCloudSupplierPushSent>(supplier, kCloudSupplierPushLeavesOut);
    cases.push_back(supplier);

    // ---- Catalog batches ----
    auto catalog = record_case<CatalogItem, kCatalogItemFields>("CatalogItem", db::kCatalogItemColumns,
                                                                "catalog_items", "catalog_items");
    with_push<kCloudCatalogPushSent>(catalog, kCloudCatalogPushLeavesOut, kCloudCatalogPushDerives);
    // Set by hand because neither helper fills it. Both keys must also be in
    // kCloudCatalogPushSent, since the procedure can only read what the body sends.
    catalog.read_by_procedure = {"base_updated_at", "cost_base_updated_at"};
    cases.push_back(catalog);
    // ---- end of catalog batches ----

    auto quote = record_case<Quote, kQuoteFields>("Quote", db::kQuoteHeaderSelect, "quotes", "quotes", "q");
    with_push<kCloudQuotePushSent>(quote, kCloudQuotePushLeavesOut, kCloudQuotePushDerives);
    cases.push_back(quote);
    auto quote_item =
        record_case<QuoteItem, kQuoteItemFields>("QuoteItem", db::kQuoteItemColumns, "quote_items", "quote_items");
    with_push<kCloudQuoteItemPushSent>(quote_item, kCloudQuoteItemPushLeavesOut);
    cases.push_back(quote_item);

    // The last argument is the alias that qualifies the columns in this select, as "q" does for
    // quotes. Rows that omit it have an empty alias.
    auto so = record_case<SalesOrder, kSalesOrderFields>("SalesOrder", db::kSalesOrderSelect, "sales_orders",
                                                         "sales_orders", "so");
    with_push<kCloudSalesOrderPushSent>(so, kCloudSalesOrderPushLeavesOut, kCloudSalesOrderPushDerives);
    cases.push_back(so);
    // No with_push here, so pushed stays false and sent stays empty. The same struct comes back
    // further down with the push bodies that write its lines.
    cases.push_back(record_case<SalesOrderItem, kSalesOrderItemFields>(
        "SalesOrderItem", db::kSalesOrderItemColumns, "sales_order_items", "sales_order_items"));

    auto dn = record_case<DeliveryNote, kDeliveryNoteFields>("DeliveryNote", db::kDeliveryNoteColumns,
                                                             "delivery_notes", "delivery_notes");
    with_push<kCloudDeliveryNotePushSent>(dn, kCloudDeliveryNotePushLeavesOut, kCloudDeliveryNotePushDerives);
    cases.push_back(dn);
    cases.push_back(record_case<DeliveryNoteItem, kDeliveryNoteItemFields>(
        "DeliveryNoteItem", db::kDeliveryNoteItemColumns, "delivery_note_items", "delivery_note_items"));

    auto po = record_case<PurchaseOrder, kPurchaseOrderFields>("PurchaseOrder", db::kPurchaseOrderColumns,
                                                               "purchase_orders", "purchase_orders");
    with_push<kCloudPurchaseOrderPushSent>(po, kCloudPurchaseOrderPushLeavesOut, kCloudPurchaseOrderPushDerives);
    cases.push_back(po);
    auto po_item = record_case<PurchaseOrderItem, kPurchaseOrderItemFields>(
        "PurchaseOrderItem", db::kPurchaseOrderItemColumns, "purchase_order_items", "purchase_order_items");
    with_push<kCloudPurchaseOrderItemPushSent>(po_item, kCloudPurchaseOrderItemPushLeavesOut,
                                               kCloudPurchaseOrderItemPushDerives);
    cases.push_back(po_item);

    // Payments and their allocations are listed for their fields and columns only, without a push
    // or pull side.
    cases.push_back(record_case<PaymentRecord, kPaymentRecordFields>(
        "PaymentRecord", db::kPaymentRecordColumns, "payment_records", "payment_records"));
    cases.push_back(record_case<PaymentAllocation, kPaymentAllocationFields>(
        "PaymentAllocation", db::kPaymentAllocationColumns, "payment_allocations", "payment_allocations"));

    auto rma = record_case<RmaTicket, kRmaTicketFields>("RmaTicket", db::kRmaTicketColumns, "rma_tickets",
                                                        "rma_tickets");
    with_push<kCloudRmaTicketPushSent>(rma, kCloudRmaTicketPushLeavesOut, kCloudRmaTicketPushDerives);
    cases.push_back(rma);
    cases.push_back(record_case<RmaTicketItem, kRmaTicketItemFields>(
        "RmaTicketItem", db::kRmaTicketItemColumns, "rma_ticket_items", "rma_ticket_items"));

    // Sales-order and purchase-order writes of the synchronisation.
    const auto role_case = [&](RecordFieldCase c, std::string_view record) {
        // c is the lambda's own copy, so the base row passed in keeps its label and can be used
        // again for the next role.
        c.record = record;
        return c;
    };
    // A template for the role rows and never pushed itself; the plain SalesOrder row is already in
    // the table. Each role row takes the common part from here and adds its own push body.
    auto so_base = record_case<SalesOrder, kSalesOrderFields>("SalesOrder", db::kSalesOrderSelect, "sales_orders",
                                                              "sales_orders", "so");
    auto so_accountant = role_case(so_base, "SalesOrder (Accountant patch)");
    with_push<kCloudSalesOrderAccountantPatchSent>(so_accountant, kCloudSalesOrderAccountantPatchLeavesOut);
    cases.push_back(so_accountant);
    auto so_purchasing = role_case(so_base, "SalesOrder (Purchasing patch)");
    with_push<kCloudSalesOrderPurchasingPatchSent>(so_purchasing, kCloudSalesOrderPurchasingPatchLeavesOut);
    cases.push_back(so_purchasing);
    // Serves two rows: one for the body that creates a line and one for the patch that changes its
    // quantities.
    auto so_line_base = record_case<SalesOrderItem, kSalesOrderItemFields>(
        "SalesOrderItem", db::kSalesOrderItemColumns, "sales_order_items", "sales_order_items");
    auto so_line = role_case(so_line_base, "SalesOrderItem (created)");
    with_push<kCloudSalesOrderItemPushSent>(so_line, kCloudSalesOrderItemPushLeavesOut,
                                            kCloudSalesOrderItemPushDerives);
    cases.push_back(so_line);
    auto so_line_qty = role_case(so_line_base, "SalesOrderItem (quantities)");
    with_push<kCloudSoItemQtyPatchSent>(so_line_qty, kCloudSoItemQtyPatchLeavesOut);
    cases.push_back(so_line_qty);
    auto po_base = record_case<PurchaseOrder, kPurchaseOrderFields>("PurchaseOrder", db::kPurchaseOrderColumns,
                                                                    "purchase_orders", "purchase_orders");
    auto po_purchasing = role_case(po_base, "PurchaseOrder (Purchasing patch)");
    with_push<kCloudPurchaseOrderPurchasingPatchSent>(po_purchasing, kCloudPurchaseOrderPurchasingPatchLeavesOut);
    cases.push_back(po_purchasing);
    auto po_accountant = role_case(po_base, "PurchaseOrder (Accountant patch)");
    with_push<kCloudPurchaseOrderAccountantPatchSent>(po_accountant, kCloudPurchaseOrderAccountantPatchLeavesOut);
    cases.push_back(po_accountant);
    // The base is built in place because only one row is made from it.
    auto po_line_qty = role_case(
        record_case<PurchaseOrderItem, kPurchaseOrderItemFields>("PurchaseOrderItem", db::kPurchaseOrderItemColumns,
                                                                 "purchase_order_items", "purchase_order_items"),
        "PurchaseOrderItem (quantities)");
    with_push<kCloudPoItemQtyPatchSent>(po_line_qty, kCloudPoItemQtyPatchLeavesOut);
    cases.push_back(po_line_qty);

    return cases;
}

}  // namespace zarem::test
