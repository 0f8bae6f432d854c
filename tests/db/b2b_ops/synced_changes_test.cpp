// Every operation that changes a document already on the cloud, its header
// or one of its lines, leaves the document newer than the copy the cloud
// holds: the pushes send a document and its lines only when the local edit
// time is later than the cloud's, so a change that does not move it is never
// sent. Each case runs one operation on a world where everything is synced
// (linked, edit times of the last sync) and compares every document before
// and after.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/delivery_note_actions.h"
#include "db/b2b_ops/delivery_notes.h"
#include "db/b2b_ops/einvoice_lock.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/so_reservation_release.h"
#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::LineRow;
using test_support::OrderRow;

// The cloud's copy of every document is from this time.
constexpr const char* kSynced = "2025-01-01T00:00:00Z";

struct DocumentTable {
    const char* table;
    const char* lines;   // "" for a document without lines
    const char* parent;  // the lines' column naming the document
};
constexpr DocumentTable kDocuments[] = {
    {"quotes", "quote_items", "quote_id"},
    {"sales_orders", "sales_order_items", "so_id"},
    {"delivery_notes", "delivery_note_items", "dn_id"},
    {"purchase_orders", "purchase_order_items", "po_id"},
    {"rma_tickets", "rma_ticket_items", "rma_id"},
    {"sourcing_requests", "", ""},
    {"goods_receipts", "", ""},
    {"customers", "", ""},
};

// Columns that are no edit: the stamps and links themselves, and the paid
// figures, which each installation recomputes from the vouchers (they
// travel on their own).
bool is_edit_column(const std::string& column) {
    static const char* const kNoEdit[] = {"updated_at", "cloud_id",    "paid_amount",   "deposit_paid",
                                          "deposit_status", "ap_paid_amount", "synced"};
    for (const char* c : kNoEdit)
        if (column == c) return false;
    return true;
}

// Any column as text, whatever its storage class.
std::string column_text(const db::Statement& st, int c) {
    const unsigned char* text = sqlite3_column_text(st.raw(), c);
    return text ? reinterpret_cast<const char*>(text) : "NULL";
}

struct DocumentState {
    std::string content;  // header and lines, edit columns only
    std::string updated_at;
};
using Snapshot = std::map<std::string, DocumentState>;  // "table #id"

// What an operation answers is not looked at here, only whether it failed.
template <class T>
Status done(const Result<T>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// The cases below drive the fixture from outside it.
class SyncedChanges : public B2bTest {
public:
    using B2bTest::exec;
    using B2bTest::query_int;
    using B2bTest::shared;

    std::int64_t customer = 0, valve = 0, so = 0, so_line = 0, dn = 0, dn_line = 0, quote = 0, quote_line = 0,
                 request = 0;
    // An open order waiting for two more units, one of them held, and the
    // purchase order that brings them.
    std::int64_t open_so = 0, open_so_line = 0, po = 0, po_line = 0;

    void SetUp() override {
        customer = add_customer("Nguyễn Văn A", 0, "Công ty An Phát");
        valve = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 300000);
        quote = add_quote("BG-1", "u-7");
        quote_line = insert("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity) "
                            "VALUES (?1, 1, 'VAN-1', 'Van điện từ', 'Cái', 2)",
                            quote);
        request = insert("INSERT INTO sourcing_requests (quote_id, quote_item_id, quote_code, sku, item_name, unit, "
                         "requested_qty, status) VALUES (?1, ?2, 'BG-1', 'VAN-1', 'Van điện từ', 'Cái', 2, "
                         "'pending_sourcing')",
                         quote, quote_line);
        OrderRow o;
        o.so_code = "SO-100";
        o.customer_id = customer;
        o.customer_name = "Công ty An Phát";
        o.subtotal = 1000000;
        o.total_amount = 1100000;
        o.status = "delivered";
        so = add_order(o);
        LineRow l;
        l.catalog_item_id = valve;
        l.sku = "VAN-1";
        l.item_name = "Van điện từ";
        l.ordered_qty = 2;
        l.delivered_qty = 2;
        l.unit_price = 500000;
        l.net_unit_price = 500000;
        l.line_total = 1000000;
        so_line = add_line(so, l);
        dn = insert("INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, status) "
                    "VALUES ('DN-100', ?1, 'SO-100', ?2, 'Công ty An Phát', 'delivered')",
                    so, customer);
        dn_line = insert("INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
                         "ordered_qty, delivered_qty) VALUES (?1, ?2, ?3, 'VAN-1', 'Van điện từ', 2, 2)",
                         dn, so_line, valve);
        OrderRow open;
        open.so_code = "SO-200";
        open.customer_id = customer;
        open.customer_name = "Công ty An Phát";
        open.status = "confirmed";
        open_so = add_order(open);
        l.ordered_qty = 3;
        l.delivered_qty = 0;
        l.reserved_qty = 1;
        l.line_total = 1500000;
        open_so_line = add_line(open_so, l);
        exec("UPDATE catalog_items SET reserved_qty = 1");
        const std::int64_t supplier = add_supplier("NCC Đông Á");
        po = insert("INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status) "
                    "VALUES ('PO-1', ?1, 'NCC Đông Á', 'ordered')",
                    supplier);
        po_line = insert("INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, "
                         "item_name, ordered_qty, unit_cost, line_total) VALUES (?1, ?2, ?3, 'VAN-1', 'Van điện từ', "
                         "2, 300000, 600000)",
                         po, valve, open_so_line);
        synced();
    }

    // What a finished synchronisation leaves: every document linked and as
    // old as the cloud's copy.
    void synced() {
        std::int64_t cloud_id = 500;
        for (const DocumentTable& d : kDocuments) {
            exec(std::string("UPDATE ") + d.table + " SET updated_at = '" + kSynced + "'");
            exec(std::string("UPDATE ") + d.table + " SET cloud_id = id + " + std::to_string(cloud_id += 100));
        }
    }

    Snapshot snapshot() {
        Snapshot out;
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        for (const DocumentTable& d : kDocuments) {
            auto st = (*db)->prepare(std::string("SELECT * FROM ") + d.table + " ORDER BY id");
            EXPECT_TRUE(st);
            while (st->step().value_or(false)) {
                DocumentState state;
                std::int64_t id = 0;
                for (int c = 0; c < st->column_count(); ++c) {
                    const std::string name = st->column_name(c);
                    const std::string value = column_text(*st, c);
                    if (name == "id") id = st->i64_or(c, 0);
                    if (name == "updated_at") state.updated_at = value;
                    else if (is_edit_column(name)) state.content += name + "=" + value + ";";
                }
                if (*d.lines) {
                    auto lines = (*db)->prepare(std::string("SELECT * FROM ") + d.lines + " WHERE " + d.parent +
                                                " = ?1 ORDER BY id");
                    EXPECT_TRUE(lines);
                    EXPECT_TRUE(lines->bind(1, id));
                    while (lines->step().value_or(false)) {
                        state.content += "\n  line:";
                        for (int c = 0; c < lines->column_count(); ++c) {
                            const std::string name = lines->column_name(c);
                            if (is_edit_column(name)) state.content += name + "=" + column_text(*lines, c) + ";";
                        }
                    }
                }
                out[std::string(d.table) + " #" + std::to_string(id)] = std::move(state);
            }
        }
        return out;
    }

    // Inside one write transaction, as the callers of the *_in_tx forms do.
    template <class F>
    Status in_tx(F&& f) {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        ZTRY(f(*db));
        return tx.commit();
    }

    Result<RmaTicket> return_one_unit() {
        NewRmaTicket r;
        r.dn_id = dn;
        r.catalog_item_id = valve;
        r.ticket_type = std::string(kRmaSalesReturnGood);
        r.qty = 1;
        return create_rma_ticket(shared, kAdmin, r);
    }
};

TEST_F(SyncedChanges, EveryChangeOfASyncedDocumentMakesItNewerThanTheCloudsCopy) {
    using Operation = std::function<Status(SyncedChanges&)>;
    struct Case {
        const char* name;
        Operation before;  // run and then synced, or none
        Operation operation;
    };
    const Case cases[] = {
        {"a returned unit recorded on a ticket", nullptr,
         [](SyncedChanges& t) -> Status { return done(t.return_one_unit()); }},
        {"a returned unit taken back when its ticket is cancelled",
         [](SyncedChanges& t) -> Status { return done(t.return_one_unit()); },
         [](SyncedChanges& t) -> Status {
             const std::int64_t id = t.query_int("SELECT id FROM rma_tickets");
             return done(advance_rma_ticket(t.shared, kAdmin, RmaAdvanceRequest{id, "cancelled", "nhầm", {}, {}})
                 );
         }},
        {"a multi-line sales return", nullptr,
         [](SyncedChanges& t) -> Status {
             NewSalesReturn r;
             r.dn_id = t.dn;
             NewSalesReturnLine l;
             l.dn_item_id = t.dn_line;
             l.catalog_item_id = t.valve;
             l.sku = "VAN-1";
             l.item_name = "Van điện từ";
             l.qty = 2;
             r.lines.push_back(l);
             return done(create_sales_return_ticket(t.shared, kAdmin, r));
         }},
        {"an e-invoice number locks the note and invoices the order's line", nullptr,
         [](SyncedChanges& t) -> Status {
             return done(record_einvoice_number(t.shared, kAdmin, RecordEinvoiceInput{{t.dn}, "0000123", ""})
                 );
         }},
        {"an e-invoice unlocked",
         [](SyncedChanges& t) -> Status {
             return done(record_einvoice_number(t.shared, kAdmin, RecordEinvoiceInput{{t.dn}, "0000123", ""})
                 );
         },
         [](SyncedChanges& t) -> Status {
             return done(unlock_einvoice(t.shared, kAdmin, t.dn, "sai số"));
         }},
        {"a sourcing request's SKU and unit standardised onto its quotation line", nullptr,
         [](SyncedChanges& t) -> Status {
             return t.in_tx([&](db::Connection& conn) {
                 return update_sourcing_request_sku_unit(conn, kAdmin, t.request, "VAN-9", "Bộ");
             });
         }},
        {"a delivery note made from an open order", nullptr,
         [](SyncedChanges& t) -> Status {
             DeliveryNoteInput in;
             in.so_id = t.open_so;
             in.lines.push_back({t.open_so_line, 1, {}});
             return done(create_delivery_note_from_sales_order_locked(t.shared, kAdmin, in, true));
         }},
        {"an order's held stock released", nullptr,
         [](SyncedChanges& t) -> Status {
             return done(release_sales_order_reservation_local(t.shared, kAdmin, t.open_so, "hết hạn giữ hàng"));
         }},
        {"goods received for a purchase order line that a sales line waits for", nullptr,
         [](SyncedChanges& t) -> Status {
             GoodsReceiptRequest r;
             r.po_id = t.po;
             r.lines.push_back({t.po_line, 2, 0, 0});
             return done(receive_purchase_order_goods(t.shared, kAdmin, r, 0, ""));
         }},
        {"a delivered note cancelled on an open order", nullptr,
         [](SyncedChanges& t) -> Status {
             return t.in_tx([&](db::Connection& conn) {
                 return done(cancel_delivery_note_in_tx(conn, kAdmin, CancelDeliveryNoteRequest{t.dn, "giao nhầm"}));
             });
         }},
        {"a delivered note cancelled on a cancelled order",
         [](SyncedChanges& t) -> Status {
             t.exec("UPDATE sales_orders SET status = 'cancelled'");
             return {};
         },
         [](SyncedChanges& t) -> Status {
             return t.in_tx([&](db::Connection& conn) {
                 return done(cancel_delivery_note_in_tx(conn, kAdmin, CancelDeliveryNoteRequest{t.dn, "khách hủy"})
                     );
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case.
        exec("DELETE FROM rma_ticket_items; DELETE FROM rma_tickets; DELETE FROM inventory_movements");
        exec("DELETE FROM goods_receipts; DELETE FROM purchase_order_items; DELETE FROM purchase_orders; "
             "DELETE FROM suppliers");
        exec("DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders; DELETE FROM sourcing_requests; DELETE FROM quote_items; "
             "DELETE FROM quotes; DELETE FROM customers; DELETE FROM catalog_items");
        SetUp();
        if (c.before) {
            const Status s = c.before(*this);
            ASSERT_TRUE(s) << s.error().full_text();
            synced();
        }
        const Snapshot before = snapshot();
        const Status s = c.operation(*this);
        ASSERT_TRUE(s) << s.error().full_text();
        const Snapshot after = snapshot();
        bool changed_any = false;
        for (const auto& [key, now] : after) {
            const auto was = before.find(key);
            if (was == before.end() || was->second.content == now.content) continue;
            changed_any = true;
            EXPECT_TRUE(is_timestamp_newer(now.updated_at, kSynced))
                << key << " changed but still reads " << now.updated_at << "\nbefore:\n"
                << was->second.content << "\nafter:\n"
                << now.content;
        }
        EXPECT_TRUE(changed_any) << "the operation changed no synced document";
    }
}

// The cloud takes order lines from Admin, Manager and Purchasing only: an
// Accountant's e-invoice lock sends its note, but leaves the order as old as
// the cloud's, so its run does not put the order's header over what others
// changed in it without the figure that moved.
TEST_F(SyncedChanges, AnAccountantsLockLeavesTheOrderAsTheCloudHasIt) {
    const Snapshot before = snapshot();
    auto locked = record_einvoice_number(shared, kAccountant, RecordEinvoiceInput{{dn}, "0000123", ""});
    ASSERT_TRUE(locked) << locked.error().full_text();
    const Snapshot after = snapshot();
    const std::string note = "delivery_notes #" + std::to_string(dn), order = "sales_orders #" + std::to_string(so);
    EXPECT_TRUE(is_timestamp_newer(after.at(note).updated_at, kSynced));
    EXPECT_NE(after.at(order).content, before.at(order).content) << "the line is invoiced here";
    EXPECT_EQ(after.at(order).updated_at, kSynced);
}

}  // namespace
}  // namespace zarem::b2b
