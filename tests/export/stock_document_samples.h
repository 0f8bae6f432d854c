/*
 * Builds filled-in source structs in memory for delivery note and return voucher documents. Small
 * builders make one line, ticket or customer, and delivery_note_sources and rma_sources assemble
 * them with the company settings from pdf_samples. The parts are tied together by ids, so a note
 * line's so_item_id has to match an order item's id, and the ticket's customer_id the customer's
 * id. The large note starts from the small one and swaps its lines.
 */
#pragma once
// Sample delivery notes and return tickets for the tests and benchmarks of
// their documents.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "export/delivery_note_document.h"
#include "pdf_samples_test.h"
#include "export/rma_voucher_document.h"

namespace zarem::test::stock_samples {

// ordered comes before delivered and both are doubles, so swapped arguments still compile. serials
// is the text of a JSON array, with "[]" for a line without serial numbers.
inline DeliveryNoteItem dn_item(std::int64_t so_item_id, std::string sku, std::string name, double ordered,
                                double delivered, std::string serials = "[]") {
    DeliveryNoteItem it;
    it.so_item_id = so_item_id;
    it.sku = std::move(sku);
    it.item_name = std::move(name);
    it.unit = "Cái";
    it.ordered_qty = ordered;
    it.delivered_qty = delivered;
    it.serial_numbers = std::move(serials);
    return it;
}

// Note 3 of an order, pending, with an earlier delivered note 2 of 3 units.
inline DeliveryNoteSources delivery_note_sources() {
    DeliveryNoteSources s;
    s.settings = pdf_samples::company();
    // n refers into s, so filling it fills the result. The copy into self further down has to come
    // after the last change to n and to the items, or the two would differ.
    DeliveryNote& n = s.note.note;
    n.id = 3;
    n.dn_code = " DN-20250307-003 ";
    n.so_id = 1;
    n.so_code = "";
    n.customer_name = " Nhà máy Bình Minh ";
    n.delivery_date = "2025-03-07";
    n.receiver_name = " Lê Văn Nhận ";
    n.status = " Pending_Dispatch ";
    n.note = " Giao cổng số 2 ";
    s.note.items = {dn_item(1, " BOM-01 ", "Máy bơm 2.5 HP", 10, 4, R"(["SN-01", " SN-02 "])"),
                    dn_item(2, "", "Ống nhựa PVC D90", 0, 1.25)};
    s.order.order.id = 1;
    s.order.order.so_code = "SO-20250301-007";
    s.order.order.customer_po_no = " PO-KH-01 ";
    s.order.order.customer_name = "Bình Minh";
    Customer c;
    c.id = 9;
    c.name = "Nhà máy Bình Minh";
    c.company_name = "Công ty CP Bình Minh";
    c.tax_code = "0301112223";
    c.phone = "0903 111 222";
    c.address = "Lô C2, KCN Tân Bình, TP. Hồ Chí Minh";
    s.order.customer = c;
    SalesOrderItem a;
    a.id = 1;
    a.ordered_qty = 10;
    SalesOrderItem b;
    b.id = 2;
    b.ordered_qty = 3.5;
    s.order.items = {a, b};
    b2b::DeliveryNoteWithItems earlier;
    earlier.note.id = 2;
    earlier.note.dn_code = "DN-20250305-002";
    earlier.note.status = "delivered";
    earlier.items = {dn_item(1, "BOM-01", "Máy bơm 2.5 HP", 10, 3)};
    b2b::DeliveryNoteWithItems self;
    self.note = n;
    self.items = s.note.items;
    // The order's notes include the note being printed, and they stand out of id order: 3, then 2.
    s.order_notes = {self, earlier};
    return s;
}

// A note of `lines` lines with long names and serial lists.
inline DeliveryNoteSources large_delivery_note_sources(std::size_t lines) {
    DeliveryNoteSources s = delivery_note_sources();
    s.note.items.clear();
    s.order.items.clear();
    s.order_notes.clear();
    for (std::size_t i = 0; i < lines; ++i) {
        // One id from 1 upwards serves both the note line and its order item, which keeps the pair
        // matched.
        const auto id = static_cast<std::int64_t>(i + 1);
        // Delivered runs from 1 to 5, below the 12 ordered; i = 7 gives SKU-MAY-BOM-00007, 3
        // delivered, serials SN-7-A and SN-7-B. There are two serials whatever the quantity.
        s.note.items.push_back(dn_item(id, fmt::format("SKU-MAY-BOM-{:05}", i),
                                       fmt::format("Máy bơm ly tâm trục ngang model {} công suất 2.5 kW", i), 12,
                                       i % 5 + 1, fmt::format(R"(["SN-{0}-A", "SN-{0}-B"])", i)));
        SalesOrderItem so;
        so.id = id;
        so.ordered_qty = 12;
        s.order.items.push_back(so);
    }
    return s;
}

inline RmaTicket rma_ticket(std::string type) {
    RmaTicket t;
    t.id = 7;
    t.rma_code = " RMA-20250307-001 ";
    t.ticket_type = std::move(type);
    t.so_code = "SO-20250301-007";
    t.dn_code = "DN-20250305-002";
    t.customer_id = 9;
    t.customer_name = "Bình Minh";
    t.supplier_name = " Công ty TNHH Minh Phát ";
    t.sku = " BOM-01 ";
    t.item_name = " Máy bơm 2.5 HP ";
    t.serial_no = " SN-01 ";
    t.qty = 1;
    t.swap_serial_no = "";
    t.status = "received";
    t.credit_note_amount = 2'500'000;
    t.note = " Kẹt cánh bơm ";
    t.created_at = "2025-03-07 09:30:00";
    return t;
}

// Has the id that rma_ticket puts in customer_id. The company name differs from the name by letter
// case alone.
inline Customer rma_customer() {
    Customer c;
    c.id = 9;
    c.name = "Nhà máy Bình Minh";
    c.company_name = "NHÀ MÁY BÌNH MINH";
    c.tax_code = "0301112223";
    c.phone = "0903 111 222";
    c.address = "KCN Tân Bình";
    return c;
}

inline RmaTicketItem rma_item(std::string sku, double qty, std::string condition, std::int64_t unit,
                              std::string serials) {
    RmaTicketItem it;
    it.sku = std::move(sku);
    it.item_name = "Máy bơm 2.5 HP";
    it.qty = qty;
    it.condition = std::move(condition);
    it.unit_refund_price = unit;
    it.serial_text = std::move(serials);
    return it;
}

// With no items, the goods are described by the ticket's own SKU, name and quantity. The ticket's
// credit of 2.500.000 is fixed and does not follow the items passed in.
inline RmaVoucherSources rma_sources(std::string type, std::vector<RmaTicketItem> items = {}) {
    RmaVoucherSources s;
    s.settings = pdf_samples::company();
    s.ticket = rma_ticket(std::move(type));
    s.customer = rma_customer();
    s.items = std::move(items);
    return s;
}

}  // namespace zarem::test::stock_samples
