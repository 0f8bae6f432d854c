// RMA tickets and their lines in the sync driver.
//   {"rma_tickets": [{"rma_code", "ticket_type", "so_code", "dn_code", "customer_name", "supplier_name",
//                     "status", "credit_note_amount", "note", "sku", "item_name", "qty",
//                     "lines": [{"sku", "item_name", "unit", "qty", "condition", "unit_refund_price"}]}]}
//   {"rma_ticket_edits": [{"rma_code", "note", "status"}]}
//   {"rma_returns": [{"dn_code", "sku", "qty"}]}  a good unit returned on the note's line of that SKU,
//                                                  through the program's own operation
// Written as the signed-in user under the current time; the order, delivery
// note, customer and supplier are the local rows of that code or name, a
// line's delivery-note line the note's line of the same SKU.
#include <cstdint>
#include <string>

#include "cloud/actor_identity.h"
#include "cloud/session.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/sqlite.h"
#include "tables.h"
#include "utils/timestamps.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

// Turns each rma_returns row into one ticket handed to create_rma_ticket, so the ticket is written
// by the program's operation and not by SQL here. Rows are handled one after another with no
// transaction around them in this function; the first failing row ends the run and later rows are
// not tried.
Status seed_rma_returns(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    const Actor actor = cloud::session_actor_identity(session, cloud::effective_cloud_role(session));
    for (const auto& r : in.value("rma_returns", nlohmann::json::array())) {
        b2b::NewRmaTicket ticket;
        {
            // The lock lives only in this inner block. It must be released before
            // create_rma_ticket, which is given the shared handle and not this locked connection.
            auto db = ZTRY(db::lock_database(shared));
            ticket.dn_id = ZTRY(db->query_i64("SELECT id FROM delivery_notes WHERE dn_code = ?1",
                                              r.value("dn_code", std::string())));
            // An unknown SKU leaves catalog_item_id empty and the row still goes on with its SKU
            // text; only a missing delivery note is refused below.
            ticket.catalog_item_id =
                ZTRY(db->query_i64("SELECT id FROM catalog_items WHERE sku = ?1", r.value("sku", std::string())));
        }
        if (!ticket.dn_id) return fail("sync_driver: không có phiếu xuất " + r.value("dn_code", std::string()));
        ticket.ticket_type = std::string(b2b::kRmaSalesReturnGood);
        ticket.sku = r.value("sku", std::string());
        // A row without qty returns one unit.
        ticket.qty = r.value("qty", 1.0);
        ZTRY(b2b::create_rma_ticket(shared, actor, ticket));
    }
    return {};
}

Status seed_rma(const db::SharedDatabase& shared, const nlohmann::json& in) {
    // The presence of the key decides, even with an empty array: such an input goes wholly to the
    // returns path, and its rma_tickets and rma_ticket_edits are not read. The branch comes before
    // the lock below because seed_rma_returns takes the lock itself for each row.
    if (in.contains("rma_returns")) return seed_rma_returns(shared, in);
    const cloud::CloudSession session = cloud::load_cloud_session();
    auto db = ZTRY(db::lock_database(shared));
    // Tickets, lines and edits share one transaction, and commit is reached only when every
    // statement has succeeded. An immediate transaction takes SQLite's write lock at the start
    // instead of at the first insert.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& t : in.value("rma_tickets", nlohmann::json::array())) {
        const std::string dn_code = t.value("dn_code", std::string());
        // Each link is looked up from the same parameter that is stored as text, so the two can
        // differ: so_code "SO-9" with no such order stores the text "SO-9" and a NULL so_id. The
        // != '' tests keep an absent code or name from matching a row whose own is blank, and the
        // lowest id wins among duplicates. ?14 fills both created_at and updated_at, from the
        // row's updated_at when given, else the current time.
        ZTRY(db->execute(
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
            "customer_name, supplier_id, supplier_name, sku, item_name, qty, status, credit_note_amount, note, "
            "created_by_id, created_at, updated_at) VALUES (?1, ?2, (SELECT id FROM sales_orders WHERE so_code = ?3 "
            "AND ?3 != '' ORDER BY id LIMIT 1), ?3, (SELECT id FROM delivery_notes WHERE dn_code = ?4 AND ?4 != '' "
            "ORDER BY id LIMIT 1), ?4, (SELECT id FROM customers WHERE name = ?5 AND ?5 != '' ORDER BY id LIMIT 1), "
            "?5, (SELECT id FROM suppliers WHERE name = ?6 AND ?6 != '' ORDER BY id LIMIT 1), ?6, ?7, ?8, ?9, ?10, "
            "?11, ?12, ?13, ?14, ?14)",
            t.value("rma_code", std::string()), t.value("ticket_type", std::string("warranty_repair")),
            t.value("so_code", std::string()), dn_code, t.value("customer_name", std::string()),
            t.value("supplier_name", std::string()), t.value("sku", std::string()),
            t.value("item_name", std::string()), t.value("qty", 1.0), t.value("status", std::string("received")),
            t.value("credit_note_amount", std::int64_t{0}), t.value("note", std::string()), session.user_id,
            t.value("updated_at", utc_now_rfc3339())));
        // Must be read before the lines are inserted, since each line insert changes the
        // connection's last rowid.
        const std::int64_t id = db->last_insert_rowid();
        for (const auto& l : t.value("lines", nlohmann::json::array()))
            ZTRY(db->execute(
                "INSERT INTO rma_ticket_items (rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, "
                "condition, unit_refund_price) VALUES (?1, (SELECT i.id FROM delivery_note_items i JOIN "
                "delivery_notes n ON n.id = i.dn_id WHERE n.dn_code = ?2 AND i.sku = ?3 ORDER BY i.id LIMIT 1), "
                "(SELECT id FROM catalog_items WHERE sku = ?3 ORDER BY id LIMIT 1), ?3, ?4, ?5, ?6, ?7, ?8)",
                id, dn_code, l.value("sku", std::string()), l.value("item_name", std::string()),
                l.value("unit", std::string("Cái")), l.value("qty", 1.0), l.value("condition", std::string("good")),
                l.value("unit_refund_price", std::int64_t{0})));
    }
    // Edits run after the inserts, so they can change a ticket created by the same input. Only
    // keys that are present are written: "note": "" clears the note, while a missing note leaves
    // it alone. A code that matches no ticket updates nothing and raises no error.
    for (const auto& e : in.value("rma_ticket_edits", nlohmann::json::array())) {
        if (e.contains("note"))
            ZTRY(db->execute("UPDATE rma_tickets SET note = ?1, updated_at = ?2 WHERE rma_code = ?3",
                             e.value("note", std::string()), utc_now_rfc3339(), e.value("rma_code", std::string())));
        if (e.contains("status"))
            ZTRY(db->execute("UPDATE rma_tickets SET status = ?1, updated_at = ?2 WHERE rma_code = ?3",
                             e.value("status", std::string()), utc_now_rfc3339(),
                             e.value("rma_code", std::string())));
    }
    return tx.commit();
}

ordered_json id_json(std::optional<std::int64_t> id) { return id ? ordered_json(*id) : ordered_json(nullptr); }

// Tickets by code with their lines in order. Links are shown by what they
// point at (codes, names, SKUs): local ids differ between installations;
// so do the creator, the times and the lines' placeholder ids.
Result<ordered_json> dump_rma(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    // The joined columns show whether a link resolved, not the text stored on the ticket. A ticket
    // with supplier_name "X" and no supplier_id dumps supplier "" and supplier_name "X". Column 0,
    // the local id, serves only to fetch the lines.
    auto st = ZTRY(db->prepare(
        "SELECT t.id, t.cloud_id, t.rma_code, t.ticket_type, COALESCE(so.so_code, ''), COALESCE(dn.dn_code, ''), "
        "COALESCE(c.name, ''), COALESCE(s.name, ''), t.supplier_name, t.status, t.credit_note_amount, "
        "t.vendor_ap_credit_amount, t.closure_outcome, t.note, t.sku, t.qty FROM rma_tickets t "
        "LEFT JOIN sales_orders so ON so.id = t.so_id LEFT JOIN delivery_notes dn ON dn.id = t.dn_id "
        "LEFT JOIN customers c ON c.id = t.customer_id LEFT JOIN suppliers s ON s.id = t.supplier_id "
        "ORDER BY t.rma_code"));
    // Prepared once and run again for each ticket with a new rma_id.
    auto lines = ZTRY(db->prepare(
        "SELECT i.sku, i.item_name, i.unit, i.qty, i.condition, i.unit_refund_price, COALESCE(d.sku, ''), "
        "i.cloud_id IS NULL FROM rma_ticket_items i LEFT JOIN delivery_note_items d ON d.id = i.dn_item_id "
        "WHERE i.rma_id = ?1 ORDER BY i.id"));
    ordered_json tickets = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json t;
        t["cloud_id"] = id_json(ZTRY(st.get_opt_i64(1)));
        t["rma_code"] = ZTRY(st.get_text(2));
        t["ticket_type"] = ZTRY(st.get_text(3));
        t["order"] = ZTRY(st.get_text(4));
        t["delivery_note"] = ZTRY(st.get_text(5));
        t["customer"] = ZTRY(st.get_text(6));
        t["supplier"] = ZTRY(st.get_text(7));
        t["supplier_name"] = ZTRY(st.get_text(8));
        t["status"] = ZTRY(st.get_text(9));
        t["credit_note_amount"] = ZTRY(st.get_i64(10));
        t["vendor_ap_credit_amount"] = ZTRY(st.get_i64(11));
        t["closure_outcome"] = ZTRY(st.get_text(12));
        t["note"] = ZTRY(st.get_text(13));
        t["sku"] = ZTRY(st.get_text(14));
        t["qty"] = ZTRY(st.get_f64(15));
        ordered_json items = ordered_json::array();
        // SQLite refuses to bind a statement that has been stepped and not reset, so the reset has
        // to come before the bind.
        lines.reset();
        ZTRY(lines.bind(1, ZTRY(st.get_i64(0))));
        while (ZTRY(lines.step()))
            items.push_back(ordered_json{{"sku", ZTRY(lines.get_text(0))},
                                         {"item_name", ZTRY(lines.get_text(1))},
                                         {"unit", ZTRY(lines.get_text(2))},
                                         {"qty", ZTRY(lines.get_f64(3))},
                                         {"condition", ZTRY(lines.get_text(4))},
                                         {"unit_refund_price", ZTRY(lines.get_i64(5))},
                                         {"delivery_note_line", ZTRY(lines.get_text(6))},
                                         {"unsent", ZTRY(lines.get_i64(7)) != 0}});
        t["lines"] = std::move(items);
        tickets.push_back(std::move(t));
    }
    ordered_json out;
    out["rma_tickets"] = std::move(tickets);
    return out;
}

// Constructing this constant registers the pair. With order 40 its seed runs after the receipts
// (15) and the payments (30).
const RegisterDriverTables kRma{{40, seed_rma, dump_rma}};

}  // namespace

}  // namespace zarem::sync_driver
