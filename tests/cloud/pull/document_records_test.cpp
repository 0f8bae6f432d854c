// Pulled rows into the records the document merge reads: the defaults, and
// what a Sales user never holds even when the server sends it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cloud/pull/document_records.h"

namespace zarem::cloud {
namespace {

// The same five roles that role_name spells out. The tests loop over this list, so a role missing
// here would go through them unchecked.
constexpr UserRole kRoles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                               UserRole::Accountant};

// The switch has no default, which lets a compiler warn about an enumerator without a case. The
// return after it covers a value outside the enumerators.
const char* role_name(UserRole r) {
    switch (r) {
        case UserRole::Admin: return "admin";
        case UserRole::Manager: return "manager";
        case UserRole::Sales: return "sales";
        case UserRole::Purchasing: return "purchasing";
        case UserRole::Accountant: return "accountant";
    }
    return "?";
}

// The supplier fields all hold something other than their blank value. An empty or zero result for
// Sales can then only come from the conversion, not from a row that had nothing to lose.
CloudSourcingRequestRow full_sourcing_row() {
    CloudSourcingRequestRow row;
    row.id = 31;
    row.quote_id = 5;
    row.supplier_id = 8;
    row.supplier_name = "NCC Hòa Phát";
    row.vendor_quote_ref = "BG-NCC-9";
    row.vendor_quotes_json = R"([{"supplier_name":"NCC Hòa Phát","unit_cost":700}])";
    row.cost_price = 700;
    row.suggested_sell_price = 1000;
    row.floor_price = 900;
    row.unit = "Bộ";
    return row;
}

TEST(DocumentRecords, SourcingRequestsLoseTheSupplierSideForSalesOnly) {
    for (const UserRole role : kRoles) {
        // The expectations below compare against this flag, so one loop proves both directions:
        // Sales loses the field and the other roles keep it.
        const bool sales = role == UserRole::Sales;
        const auto r = sourcing_request_from_cloud_row(full_sourcing_row(), role);
        EXPECT_EQ(r.id, 31) << role_name(role);
        EXPECT_EQ(r.cloud_id, 31) << role_name(role);
        EXPECT_EQ(r.quote_id, std::optional<std::int64_t>(5)) << role_name(role);
        EXPECT_EQ(r.supplier_id.has_value(), !sales) << role_name(role);
        EXPECT_EQ(r.supplier_name.empty(), sales) << role_name(role);
        EXPECT_EQ(r.vendor_quote_ref.empty(), sales) << role_name(role);
        // The removed list becomes "[]" rather than an empty string, so the field still parses as
        // JSON.
        EXPECT_EQ(r.vendor_quotes_json == "[]", sales) << role_name(role);
        EXPECT_EQ(r.cost_price, sales ? 0 : 700) << role_name(role);
        // Sell and floor price stay for Sales; of the three prices only the cost is hidden.
        EXPECT_EQ(r.suggested_sell_price, 1000) << role_name(role);
        EXPECT_EQ(r.floor_price, 900) << role_name(role);
        EXPECT_EQ(r.unit, "Bộ") << role_name(role);
    }
    // Converted as Admin, so that the blanks are filled by the defaults and not by what Sales
    // loses.
    CloudSourcingRequestRow bare;
    bare.id = 2;
    bare.unit = " ";
    bare.vendor_quotes_json = "";
    bare.status = "No_Source";
    const auto r = sourcing_request_from_cloud_row(bare, UserRole::Admin);
    // A missing quote or quote item becomes a filled optional holding 0, while a missing catalog
    // item stays an empty optional. Code that tests has_value must not treat the two alike.
    EXPECT_EQ(r.quote_id, std::optional<std::int64_t>(0));
    EXPECT_EQ(r.quote_item_id, std::optional<std::int64_t>(0));
    EXPECT_FALSE(r.catalog_item_id);
    EXPECT_EQ(r.unit, "Cái");
    EXPECT_EQ(r.vendor_quotes_json, "[]");
    // "No_Source" is recognised despite its capitals.
    EXPECT_EQ(r.status, SourcingStatus::NoSource);
}

TEST(DocumentRecords, LineCostsReadZeroForSales) {
    CloudSalesOrderItemRow so_line;
    so_line.id = 1;
    so_line.so_id = 2;
    so_line.estimated_cost_price = 400;
    // A tab counts as blank, like spaces do, and yields the default unit.
    so_line.unit = "\t";
    CloudDeliveryNoteItemRow dn_line;
    dn_line.id = 3;
    dn_line.dn_id = 4;
    dn_line.actual_unit_cost = 450;
    dn_line.serial_numbers = "  ";
    for (const UserRole role : kRoles) {
        const bool sales = role == UserRole::Sales;
        const auto s = sales_order_item_from_cloud_row(so_line, role);
        EXPECT_EQ(s.estimated_cost_price, sales ? 0 : 400) << role_name(role);
        EXPECT_EQ(s.unit, "Cái") << role_name(role);
        const auto d = delivery_note_item_from_cloud_row(dn_line, role);
        EXPECT_EQ(d.actual_unit_cost, sales ? 0 : 450) << role_name(role);
        EXPECT_EQ(d.serial_numbers, "[]") << role_name(role);
        // No order line was set on the row, which reads as 0 for each role.
        EXPECT_EQ(d.so_item_id, 0) << role_name(role);
    }
}

// The ledger direction decides when it is not blank; otherwise the plain direction does, both
// trimmed and lower-cased. Sales keeps "ar" and "ar_refund". So "  " with " Ar " gives "ar" and
// stays, while ledger "ap" with "ar" gives "ap" and goes.
TEST(DocumentRecords, PaymentsKeptForSalesByTheirFoldedDirection) {
    struct Case {
        const char* name;
        std::string ledger_direction;
        std::string direction;
        bool sales_keeps;
    };
    const Case cases[] = {
        {"ledger AR wins over ap", "AR", "ap", true},
        {"ledger refund", " ar_refund ", "", true},
        {"blank ledger, customer receipt", "  ", " Ar ", true},
        {"blank ledger, supplier payment", "", "ap", false},
        {"ledger ap wins over ar", "ap", "ar", false},
        {"expense", "", "expense", false},
        {"neither", "", "", false},
    };
    for (const auto& c : cases) {
        CloudPaymentRecordRow row;
        row.id = 11;
        row.ledger_direction = c.ledger_direction;
        row.direction = c.direction;
        // A blank ledger reference falls back to ref_type, whose " SO " is then folded to "so".
        row.ledger_ref_type = "";
        row.ref_type = " SO ";
        for (const UserRole role : kRoles) {
            const auto p = payment_record_from_cloud_row(row, role);
            // The direction only matters for Sales; the other roles keep each payment, even one
            // with no direction at all.
            const bool kept = role != UserRole::Sales || c.sales_keeps;
            ASSERT_EQ(p.has_value(), kept) << c.name << " / " << role_name(role);
            // A payment withheld from Sales is an empty optional, so there is nothing further to
            // look at.
            if (!p) continue;
            EXPECT_EQ(p->id, 11) << c.name;
            EXPECT_EQ(p->cloud_id, 11) << c.name;
            EXPECT_EQ(p->ref_type, "so") << c.name;
            // No status was set on the row, which reads as "posted".
            EXPECT_EQ(p->status, "posted") << c.name;
            EXPECT_EQ(p->event_id, "") << c.name;
        }
    }
}

TEST(DocumentRecords, SalesKeepsOnlyAllocationsToSalesOrders) {
    struct Case {
        const char* ref_type;
        bool sales_keeps;
    };
    // The reference must equal "so" once trimmed and lower-cased. A blank or the longer
    // "sales_order" does not count as a sales order.
    const Case cases[] = {{"so", true}, {" SO ", true}, {"So", true}, {"po", false}, {"", false}, {"sales_order", false}};
    for (const auto& c : cases) {
        CloudPaymentAllocationRow row;
        row.ref_type = c.ref_type;
        for (const UserRole role : kRoles)
            EXPECT_EQ(keeps_payment_allocation(row, role), role != UserRole::Sales || c.sales_keeps)
                << "'" << c.ref_type << "' / " << role_name(role);
    }
}

// A withheld ticket comes back as an empty optional; a kept one has its supplier fields blanked.
// The closure outcome is judged by its value: a supplier credit is hidden from Sales, but "refund"
// passes through.
TEST(DocumentRecords, TicketsLoseTheSupplierSideAndReturnsToVendorForSales) {
    struct Case {
        const char* name;
        std::string ticket_type;
        std::string closure;
        bool sales_keeps;
        std::string sales_closure;
    };
    // The ticket type is compared without regard to case but is not trimmed: "RTV" is withheld
    // like "rtv", while " rtv" with its leading space is kept. The closure outcome, by contrast,
    // is recognised with its padding.
    const Case cases[] = {
        {"warranty closed by a supplier credit", "warranty_repair", " Vendor_AP_Credit ", true, ""},
        {"swap with another outcome", "hot_swap", "refund", true, "refund"},
        {"return to vendor", "rtv", "", false, ""},
        {"return to vendor in capitals", "RTV", "", false, ""},
        {"padded type is not a return to vendor", " rtv", "", true, ""},
    };
    for (const auto& c : cases) {
        CloudRmaTicketRow row;
        row.id = 21;
        row.rma_code = "RMA-1";
        row.ticket_type = c.ticket_type;
        row.supplier_id = 8;
        row.vendor_supplier_id = 9;
        row.supplier_name = "NCC Hòa Phát";
        row.vendor_sent_date = "2025-03-01";
        row.vendor_tracking_note = "VN123";
        row.vendor_ap_credit_amount = 90;
        row.closure_outcome = c.closure;
        // The customer's credit note of 50 stays visible to Sales, unlike the supplier credit of
        // 90, which turns into 0.
        row.credit_note_amount = 50;
        row.hold_released = true;
        // With the workflow status blank, the older status column is used, and " Received "
        // becomes "received".
        row.workflow_status = "";
        row.status = " Received ";
        for (const UserRole role : kRoles) {
            const bool sales = role == UserRole::Sales;
            const auto t = rma_ticket_from_cloud_row(row, role);
            ASSERT_EQ(t.has_value(), !sales || c.sales_keeps) << c.name << " / " << role_name(role);
            if (!t) continue;
            EXPECT_EQ(t->cloud_id, 21) << c.name;
            EXPECT_EQ(t->status, "received") << c.name;
            // The flag is a bool in the row and a number in the record.
            EXPECT_EQ(t->hold_released, 1) << c.name;
            EXPECT_EQ(t->credit_note_amount, 50) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->supplier_id.has_value(), !sales) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->vendor_supplier_id.has_value(), !sales) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->supplier_name.empty(), sales) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->vendor_sent_date.empty(), sales) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->vendor_tracking_note.empty(), sales) << c.name << " / " << role_name(role);
            EXPECT_EQ(t->vendor_ap_credit_amount, sales ? 0 : 90) << c.name << " / " << role_name(role);
            // Other roles get the closure outcome as the server sent it, spaces and capitals
            // included; the folding serves only the decision for Sales.
            EXPECT_EQ(t->closure_outcome, sales ? c.sales_closure : c.closure) << c.name << " / " << role_name(role);
        }
    }
}

TEST(DocumentRecords, HeaderDefaultsAndClamps) {
    struct Case {
        std::int32_t given;
        std::int32_t kept;
    };
    // Percentages are held to 0 through 100 with both ends allowed: -5 becomes 0, 150 becomes 100,
    // and 8 is unchanged. Supplier defaults and purchase lines follow the same rule.
    for (const auto& c : {Case{-5, 0}, Case{0, 0}, Case{8, 8}, Case{100, 100}, Case{150, 100}}) {
        CloudSupplierRow supplier;
        supplier.id = 3;
        supplier.default_vat_percent = c.given;
        const auto s = supplier_from_cloud_row(supplier);
        EXPECT_EQ(s.default_vat_percent, c.kept) << c.given;
        EXPECT_EQ(s.cloud_id, 3);
        CloudPurchaseOrderItemRow line;
        line.vat_percent = c.given;
        EXPECT_EQ(purchase_order_item_from_cloud_row(line).vat_percent, c.kept) << c.given;
    }

    CloudSalesOrderRow so;
    so.id = 7;
    // A missing author reads as an empty id, not as an empty optional.
    so.created_by = std::nullopt;
    const auto order = sales_order_from_cloud_row(so);
    EXPECT_EQ(order.id, 7);
    EXPECT_EQ(order.cloud_id, 7);
    EXPECT_EQ(order.created_by_id, "");
    CloudPurchaseOrderRow po;
    po.id = 8;
    po.created_by = "u-1";
    EXPECT_EQ(purchase_order_from_cloud_row(po).created_by_id, "u-1");
    CloudDeliveryNoteRow dn;
    dn.id = 9;
    // "draft" is not kept as the status of a delivery note: with no dispatch state beside it, the
    // note reads as waiting for dispatch.
    dn.status = "draft";
    dn.dispatch_state = "";
    const auto note = delivery_note_from_cloud_row(dn);
    EXPECT_EQ(note.cloud_id, 9);
    EXPECT_EQ(note.status, "pending_dispatch");

    SalesOrder totals;
    // An order without lines must come out with zeros in the four totals.
    set_sales_order_line_totals(totals, {});
    EXPECT_EQ(totals.tot_ord + totals.tot_res + totals.tot_del + totals.tot_inv, 0.0);
    SalesOrderItem a, b;
    a.ordered_qty = 3;
    a.reserved_qty = 2;
    a.delivered_qty = 1;
    a.invoiced_qty = 0.5;
    b.ordered_qty = 2.5;
    b.invoiced_qty = 1;
    // Each total is a sum over the lines, and an unset quantity adds 0: ordered 3 + 2.5 = 5.5,
    // reserved 2 + 0 = 2, delivered 1 + 0 = 1, invoiced 0.5 + 1 = 1.5.
    set_sales_order_line_totals(totals, {a, b});
    EXPECT_DOUBLE_EQ(totals.tot_ord, 5.5);
    EXPECT_DOUBLE_EQ(totals.tot_res, 2.0);
    EXPECT_DOUBLE_EQ(totals.tot_del, 1.0);
    EXPECT_DOUBLE_EQ(totals.tot_inv, 1.5);

    CloudRmaTicketItemRow ticket_line;
    ticket_line.condition = "  ";
    // The defaults are written into the row in place. They fill a blank condition only, so a line
    // marked "defective" is not turned into a good one.
    apply_rma_ticket_item_defaults(ticket_line);
    EXPECT_EQ(ticket_line.condition, "good");
    ticket_line.condition = "defective";
    apply_rma_ticket_item_defaults(ticket_line);
    EXPECT_EQ(ticket_line.condition, "defective");
    for (const char* blank : {"", "  ", "\n"}) {
        CloudGoodsReceiptRow receipt;
        receipt.lines_json = blank;
        apply_goods_receipt_defaults(receipt);
        EXPECT_EQ(receipt.lines_json, "[]") << "'" << blank << "'";
    }
    CloudGoodsReceiptRow receipt;
    // Text that is not blank has to come through unchanged, character for character.
    receipt.lines_json = R"([{"po_item_id":1}])";
    apply_goods_receipt_defaults(receipt);
    EXPECT_EQ(receipt.lines_json, R"([{"po_item_id":1}])");
}

}  // namespace
}  // namespace zarem::cloud
