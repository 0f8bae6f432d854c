/*
 * Seeds purchase, delivery, receipt, payment and ticket rows for database tests, one INSERT per
 * helper. Each helper binds the struct or arguments it is given and returns the id that the next
 * helper takes as its parent key, so parents go in before children. Amounts, totals and statuses
 * are stored as passed: no helper works out one from another, apart from the order total in
 * delivered_order. Codes the caller doesn't choose come from one counter held by the fixture.
 */
#pragma once
// Builders for the purchase, delivery, receipt and ticket rows that the
// payment, purchase-order and summary tests need, on top of the sales
// fixture. Raw SQL, so each test states exactly the rows it reads.
#include <cstdint>
#include <optional>
#include <string>

#include "b2b_fixture.h"

namespace zarem::b2b::test_support {

// Defaults give an ordered purchase with no supplier id and a total of 0. Neither add_po nor
// add_po_line sums the lines, so a test that reads total_amount sets it here.
struct PurchaseOrderRow {
    std::string po_code;  // blank: a fresh one
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name = "NCC A";
    std::string status = "ordered";
    std::string order_date = "2025-03-01";
    std::string ap_due_date;
    std::int64_t total_amount = 0;
    std::string note;
};

// line_total is independent of ordered_qty and unit_cost; a test that needs the three to agree
// fills in all of them. vat_percent is 10 unless changed, which shows up in any total that
// includes VAT.
struct PurchaseLineRow {
    // Left empty for goods or services that have no stock item behind them.
    std::optional<std::int64_t> catalog_item_id;
    std::optional<std::int64_t> sales_order_item_id;
    std::string sku = "SKU-1";
    std::string item_name = "Vật tư";
    double ordered_qty = 1;
    double received_qty = 0;
    double rejected_qty = 0;
    std::int64_t unit_cost = 0;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 10;
};

struct DeliveryNoteRow {
    std::int64_t so_id = 0;
    std::optional<std::int64_t> customer_id;
    std::string delivery_date = "2025-03-01";
    std::string status = "delivered";
    std::string einvoice_no;
};

// direction, ref_type and ref_id are bound as given, without relating them to each other, so a
// test that changes one of them also sets the others it needs.
struct VoucherRow {
    std::string direction = "ar";
    std::string ref_type = "so";
    std::int64_t ref_id = 0;
    std::string ref_code{};
    std::optional<std::int64_t> partner_id{};
    std::string partner_name{};
    std::int64_t amount = 0;
    std::string payment_date = "2025-03-01";
    std::string method = "bank_transfer";
    std::string status = "posted";
    std::string bank_ref{};
    std::string note{};
    std::string confirmed_by{};
};

class FinanceTest : public B2bTest {
protected:
    // Shared by all prefixes, so the numbers under one prefix can have gaps: the first
    // delivered_order of a test uses SO-T-1 and then DN-T-2. GoogleTest builds a new fixture
    // object for each test, so counting restarts there.
    int codes_ = 0;
    std::string fresh_code(const char* prefix) { return prefix + std::to_string(++codes_); }

    // The counter moves only when po_code is blank; a code given by the test is stored unchanged.
    std::int64_t add_po(const PurchaseOrderRow& o) {
        return insert(
            "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, "
            "ap_due_date, total_amount, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            o.po_code.empty() ? fresh_code("PO-T-") : o.po_code, o.supplier_id, o.supplier_name,
            o.status, o.order_date, o.ap_due_date, o.total_amount, o.note);
    }
    std::int64_t add_po_line(std::int64_t po_id, const PurchaseLineRow& l) {
        return insert(
            "INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, "
            "item_name, ordered_qty, received_qty, rejected_qty, unit_cost, line_total, vat_percent) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
            po_id, l.catalog_item_id, l.sales_order_item_id, l.sku, l.item_name, l.ordered_qty,
            l.received_qty, l.rejected_qty, l.unit_cost, l.line_total, l.vat_percent);
    }
    std::int64_t add_note(const DeliveryNoteRow& n) {
        return insert(
            "INSERT INTO delivery_notes (dn_code, so_id, customer_id, delivery_date, status, "
            "einvoice_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            fresh_code("DN-T-"), n.so_id, n.customer_id, n.delivery_date, n.status, n.einvoice_no);
    }
    // The item name is a fixed text, not read from the order line, and the quantity isn't compared
    // with what was ordered.
    std::int64_t add_note_line(std::int64_t dn_id, std::int64_t so_item_id, double delivered_qty) {
        return insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) "
            "VALUES (?1, ?2, 'Hàng', ?3)",
            dn_id, so_item_id, delivered_qty);
    }
    // lines_json is stored verbatim and total_received_value isn't derived from it, so a test
    // keeps the two consistent itself. "[]" stands for a receipt without lines.
    std::int64_t add_receipt(std::int64_t po_id, const std::string& receipt_date,
                             std::int64_t total_received_value, const std::string& lines_json) {
        return insert(
            "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, "
            "lines_json) VALUES (?1, ?2, ?3, ?4, ?5)",
            fresh_code("GRN-T-"), po_id, receipt_date, total_received_value, lines_json);
    }
    std::int64_t add_voucher(const VoucherRow& v) {
        return insert(
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
            "partner_name, amount, payment_date, method, status, bank_ref, note, confirmed_by) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
            v.direction, v.ref_type, v.ref_id, v.ref_code, v.partner_id, v.partner_name, v.amount,
            v.payment_date, v.method, v.status, v.bank_ref, v.note, v.confirmed_by);
    }
    // The three optional ids sit side by side with the same type, so swapping so_id and dn_id
    // still compiles.
    std::int64_t add_ticket(const std::string& type, const std::string& status,
                            std::optional<std::int64_t> so_id, std::optional<std::int64_t> dn_id,
                            std::optional<std::int64_t> customer_id, std::int64_t credit_note_amount,
                            const std::string& created_by_id = "") {
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, status, so_id, dn_id, customer_id, "
            "credit_note_amount, created_by_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            fresh_code("RMA-F-"), type, status, so_id, dn_id, customer_id, credit_note_amount,
            created_by_id);
    }
    // One order of one line worth `line_total` before VAT, delivered in full
    // on one note dated `delivery_date`; returns (order, note).
    std::pair<std::int64_t, std::int64_t> delivered_order(std::int64_t customer_id,
                                                          std::int64_t line_total,
                                                          const std::string& delivery_date,
                                                          std::int32_t vat = 0,
                                                          const std::string& created_by_id = "") {
        OrderRow o;
        o.so_code = fresh_code("SO-T-");
        o.customer_id = customer_id;
        o.subtotal = line_total;
        // Multiplies before dividing, and integer division drops the remainder: 1005 at 10 percent
        // gives 10050 / 100 = 100, so a total of 1105.
        o.total_amount = line_total + line_total * vat / 100;
        o.created_by_id = created_by_id;
        const std::int64_t so = add_order(o);
        LineRow l;
        // With a quantity of 1, unit price and line total are the same number, so no rounding can
        // separate them.
        l.ordered_qty = 1;
        l.line_total = line_total;
        l.unit_price = line_total;
        l.net_unit_price = line_total;
        l.vat_percent = vat;
        const std::int64_t line = add_line(so, l);
        DeliveryNoteRow n;
        // add_note copies nothing from the order, so the customer is repeated here.
        n.so_id = so;
        n.customer_id = customer_id;
        n.delivery_date = delivery_date;
        const std::int64_t dn = add_note(n);
        // Matches the ordered quantity of 1, which is what makes the delivery full. The order's
        // own status isn't set in this helper and keeps the OrderRow default.
        add_note_line(dn, line, 1);
        return {so, dn};
    }
};

}  // namespace zarem::b2b::test_support
