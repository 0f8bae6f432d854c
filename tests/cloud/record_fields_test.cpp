// Every field of every stored and synchronised record has its place: in the
// record's field list (so in its columns and its row mapper), and either in
// its push body or named as left out with the reason. A field added to a
// record struct and forgotten in its list fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cloud/record_field_cases.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using test::RecordFieldCase;

// Matching is by the characters of the name, case included, so "ID" would not find "id". The scan
// is linear, which suits lists of a few dozen names.
bool contains(const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The result serves as both answer and data: null means the field is not named as left out,
// otherwise it leads to the reason. It points into the list of the case passed in, so it is good
// only while that case lives. With duplicate names the first entry is returned.
const LeftOut* left_out_entry(const RecordFieldCase& c, std::string_view name) {
    for (const auto& l : c.left_out)
        if (l.name == name) return &l;
    return nullptr;
}

// The column-order constant names the list's fields, in order: "so.id" or
// the computed expression, between commas.
std::vector<std::string> listed_columns(const RecordFieldCase& c) {
    // Two shapes of text come in here: a bare column list, which passes the next two cuts
    // unchanged, and a whole select, of which only the part between SELECT and FROM is kept.
    std::string_view text = c.columns;
    // Seven is the length of "SELECT " with its space.
    if (text.starts_with("SELECT ")) text.remove_prefix(7);
    // The search takes the first " FROM ", which ends the outer column list. The sales order
    // select has a second one inside its subquery, but that comes later and is cut away with the
    // rest. A computed column with its own FROM would end the list too early.
    const auto from = text.find(" FROM ");
    if (from != std::string_view::npos) text = text.substr(0, from);
    std::vector<std::string> out;
    // Depth counts the open parentheses, so that a comma between function arguments does not split
    // a column. In COALESCE(NULLIF(c.company_name, ''), c.name, 'Khách lẻ') the commas are met at
    // depth 2, 1 and 1, and the whole expression stays one entry. Only parentheses protect a
    // comma, so a computed expression must keep its commas inside them.
    int depth = 0;
    std::string cur;
    for (const char ch : text) {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        // Only spaces at the start of an entry are dropped. Inner ones stay, so "... AS
        // customer_name" is kept as one text.
        if (ch == ' ' && cur.empty()) continue;
        cur += ch;
    }
    // No comma follows the last column, so it is added here. Empty text gives an empty list, not a
    // list with one empty name.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Each record's case is checked in stages: the field list against the struct, the columns against
// the field list and the local table, then the push and pull keys against the field list. Most
// checks are EXPECT, so one run can report several gaps, but a failed ASSERT ends the test and
// leaves the records after it unchecked.
TEST(RecordFields, EveryFieldHasItsPlace) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    auto conn = db::lock_database(shared);
    ASSERT_TRUE(conn);
    for (const RecordFieldCase& c : test::record_field_cases()) {
        SCOPED_TRACE(std::string(c.record));
        // A member the list does not name is read by no mapper and sent by
        // no body: decide where it goes.
        EXPECT_EQ(c.members, c.fields.size())
            << c.record << " has " << c.members << " members but its field list names " << c.fields.size();
        for (const std::string_view name : c.misfits)
            ADD_FAILURE() << c.record << "." << name << ": its kind is not what its member holds";
        // The count check alone can be fooled: with members a, b, c and the list a, b, b both
        // counts are 3. The set shrinks to 2 and shows the repeated name, and with it that another
        // is missing.
        const std::set<std::string_view> unique(c.fields.begin(), c.fields.end());
        EXPECT_EQ(unique.size(), c.fields.size()) << c.record << " names a field twice";

        // The columns: one per field, in the list's order, each a column of
        // the local table unless the select computes it.
        const auto columns = listed_columns(c);
        // This has to stop the test, because the loop below reads columns[i] for every index of
        // the field list and would run past the end of a shorter one.
        ASSERT_EQ(columns.size(), c.fields.size()) << c.columns;
        std::set<std::string> local;
        auto info = (*conn)->prepare("SELECT name FROM pragma_table_info(?1)");
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->bind(1, c.local_table));
        while (*info->step()) local.insert(info->text_or(0));
        // SQLite answers an unknown table with no rows and no error, so an empty set is the only
        // sign of a wrong table name.
        ASSERT_FALSE(local.empty()) << "no local table " << c.local_table;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            const std::string_view name = c.fields[i];
            // A computed field is an expression in the select, so its text cannot be compared with
            // the name. It still takes up its position i, which keeps the later fields in step
            // with their columns. If the table also had a column of that name, the field would
            // belong among the stored ones.
            if (contains(c.computed, name)) {
                EXPECT_FALSE(local.contains(std::string(name))) << name << " is stored, not computed";
                continue;
            }
            // With alias "so" the field "id" must appear as "so.id"; without an alias the bare
            // name is expected. Comparing at the same index makes two swapped columns fail even
            // though both exist in the table.
            const std::string qualified =
                c.alias.empty() ? std::string(name) : std::string(c.alias) + "." + std::string(name);
            EXPECT_EQ(columns[i], qualified) << "column " << i;
            EXPECT_TRUE(local.contains(std::string(name))) << c.local_table << " has no column " << name;
        }

        // The push: every member of the push type in its body, and every
        // field sent or left out with its reason, never both.
        if (c.pushed) {
            // As with the stored record, the count finds a member added to the push type and
            // forgotten in its body.
            EXPECT_EQ(c.push_members, c.sent.size())
                << c.record << "'s push type has " << c.push_members << " members but its body sends "
                << c.sent.size();
            for (const std::string_view name : c.fields) {
                // The two checks that follow together demand exactly one place for each field:
                // sent, or left out.
                const bool is_sent = contains(c.sent, name);
                const LeftOut* out = left_out_entry(c, name);
                EXPECT_TRUE(is_sent || out) << name << " is neither sent nor named as left out";
                EXPECT_FALSE(is_sent && out) << name << " is sent and named as left out";
                if (out) {
                    // The reason must also have a wording, so an entry whose reason yields empty
                    // text does not count as explained.
                    EXPECT_FALSE(not_sent_word(out->why).empty()) << name;
                }
            }
            // This is the opposite direction: an entry that outlives a renamed or removed field
            // would otherwise stay in the list unnoticed.
            for (const auto& l : c.left_out)
                EXPECT_TRUE(contains(c.fields, l.name)) << "left out " << l.name << " is no field";
            // A body may carry keys that no field holds, but each must be declared as derived, so
            // a misspelt key is not taken for a new one.
            for (const std::string_view key : c.sent)
                EXPECT_TRUE(contains(c.fields, key) || contains(c.derived, key))
                    << "sent " << key << " is neither a field nor derived by the body";
            // Fields and derived keys must not overlap, or a key could pass the check above under
            // either heading.
            for (const std::string_view key : c.derived)
                EXPECT_FALSE(contains(c.fields, key)) << key << " is a field, not derived";
        } else {
            // A record that is not pushed has no body, so filled lists would contradict the flag.
            EXPECT_TRUE(c.sent.empty() && c.left_out.empty());
        }

        // The pull reads every member of its row, and fields only.
        if (!c.pulled.empty()) {
            // An empty pulled list stands for a record without a pull reader, and then the member
            // count has nothing to be compared with.
            EXPECT_EQ(c.pull_members, c.pulled.size())
                << c.record << "'s pulled row has " << c.pull_members << " members but its reader reads "
                << c.pulled.size();
        }
        // A pull may read fewer keys than there are fields, but no key outside them.
        for (const std::string_view key : c.pulled)
            EXPECT_TRUE(contains(c.fields, key)) << "pulled " << key << " is no field";
    }
}

// The generated texts are the ones the statements were written with: the
// statements SQLite prepares are the same strings as before.
TEST(RecordFields, ColumnTextsAreUnchanged) {
    // The name only labels a failure; the comparison is between the other two.
    struct Case {
        std::string_view name;
        std::string_view generated;
        std::string_view written;
    };
    // Adjacent literals are joined without a separator, so each piece that continues must end in
    // its own space. Changing a column list on purpose means changing its literal here as well, in
    // the same order.
    const Case cases[] = {
        {"kCustomerColumns", db::kCustomerColumns,
         "id, cloud_id, name, company_name, tax_code, phone, email, address, note, created_at, "
         "updated_at, owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, "
         "extra_contacts"},
        {"kSupplierColumns", db::kSupplierColumns,
         "id, cloud_id, name, company_name, tax_code, phone, email, address, payment_terms, "
         "brands_note, note, created_at, updated_at, bank_bin, bank_account_no, "
         "bank_account_holder, default_vat_percent"},
        {"kCatalogItemColumns", db::kCatalogItemColumns,
         "id, sku, name, category, unit, cost_price, sell_price, stock_qty, min_stock_qty, "
         "custom_fields, description, image_hash, updated_at, floor_price, cost_updated_at, "
         "reserved_qty, warranty_hold_qty, serial_tracked, latest_sourcing_cost, "
         "preferred_supplier_id, bin_location"},
        {"kQuoteHeaderSelect", db::kQuoteHeaderSelect,
         "SELECT q.id, q.quote_code, q.version, q.customer_id, "
         "COALESCE(NULLIF(c.company_name, ''), c.name, 'Khách lẻ') AS customer_name, q.status, "
         "q.issue_date, q.valid_until, q.discount_type, q.discount_value, q.vat_percent, "
         "q.subtotal, q.total_amount, q.column_config, q.image_mode, q.inventory_deducted, "
         "q.notes, q.terms, q.created_by_id, q.created_by_name, q.sender_name, q.sender_email, "
         "q.sender_phone, q.updated_at, q.response_deadline, q.lost_reason, q.approved_by, "
         "q.approved_at, q.internal_review_note "
         "FROM quotes q LEFT JOIN customers c ON c.id = q.customer_id"},
        {"kQuoteItemColumns", db::kQuoteItemColumns,
         "id, quote_id, sort_order, item_name, unit, quantity, unit_price, cost_price, line_total, "
         "vat_percent, image_hash, custom_fields, note, catalog_item_id, sku, floor_price, "
         "sourcing_status, price_valid_until"},
        {"kSalesOrderSelect", db::kSalesOrderSelect,
         "SELECT so.id, so.cloud_id, so.so_code, so.quote_id, so.quote_code, so.customer_id, "
         "so.customer_name, so.customer_po_no, so.status, so.deposit_required, so.deposit_paid, "
         "so.deposit_status, so.paid_amount, so.credit_override_by, so.credit_override_reason, "
         "so.reservation_expires_at, so.subtotal, so.discount_amount, so.vat_amount, "
         "so.total_amount, so.note, so.created_by_id, so.created_by_name, so.created_at, "
         "so.updated_at, COALESCE(agg.tot_ord, 0.0), COALESCE(agg.tot_res, 0.0), "
         "COALESCE(agg.tot_del, 0.0), COALESCE(agg.tot_inv, 0.0) "
         "FROM sales_orders so LEFT JOIN (SELECT so_id, SUM(ordered_qty) AS tot_ord, "
         "SUM(reserved_qty) AS tot_res, SUM(delivered_qty) AS tot_del, "
         "SUM(invoiced_qty) AS tot_inv FROM sales_order_items GROUP BY so_id) agg "
         "ON agg.so_id = so.id"},
        {"kSalesOrderItemColumns", db::kSalesOrderItemColumns,
         "id, so_id, quote_item_id, catalog_item_id, sku, item_name, unit, ordered_qty, "
         "reserved_qty, delivered_qty, invoiced_qty, unit_price, net_unit_price, "
         "estimated_cost_price, vat_percent, line_total"},
        {"kDeliveryNoteColumns", db::kDeliveryNoteColumns,
         "id, cloud_id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
         "receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, created_at, "
         "updated_at"},
        {"kDeliveryNoteItemColumns", db::kDeliveryNoteItemColumns,
         "id, dn_id, so_item_id, catalog_item_id, sku, item_name, unit, ordered_qty, "
         "delivered_qty, returned_qty, actual_unit_cost, serial_numbers"},
        {"kPurchaseOrderColumns", db::kPurchaseOrderColumns,
         "id, cloud_id, po_code, supplier_id, supplier_name, status, order_date, expected_date, "
         "vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, created_by_id, "
         "created_at, updated_at"},
        {"kPurchaseOrderItemColumns", db::kPurchaseOrderItemColumns,
         "id, po_id, catalog_item_id, sales_order_item_id, sku, item_name, unit, ordered_qty, "
         "received_qty, rejected_qty, unit_cost, line_total, vat_percent"},
        {"kPaymentRecordColumns", db::kPaymentRecordColumns,
         "id, cloud_id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
         "payment_date, method, bank_ref, note, confirmed_by, event_id, created_at, updated_at, "
         "status, void_reason, voided_by, voided_at, expense_category"},
        {"kPaymentAllocationColumns", db::kPaymentAllocationColumns,
         "id, payment_id, ref_type, ref_id, allocated_amount, created_at"},
        {"kRmaTicketColumns", db::kRmaTicketColumns,
         "id, cloud_id, rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
         "customer_name, supplier_id, supplier_name, catalog_item_id, sku, item_name, serial_no, "
         "qty, swap_serial_no, status, credit_note_amount, note, created_by_id, created_at, "
         "updated_at, hold_released, closure_outcome, vendor_supplier_id, vendor_sent_date, "
         "vendor_tracking_note, vendor_ap_credit_amount"},
        {"kRmaTicketItemColumns", db::kRmaTicketItemColumns,
         "id, rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, condition, "
         "unit_refund_price, serial_text"},
    };
    // Views compare by content, so one space or one swapped column is enough to fail. EXPECT lets
    // the remaining texts be compared too.
    for (const Case& c : cases) EXPECT_EQ(c.generated, c.written) << c.name;
}

}  // namespace
}  // namespace zarem::cloud
