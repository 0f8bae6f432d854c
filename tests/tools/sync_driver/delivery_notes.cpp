// Delivery notes in the sync driver.
//   {"delivery_notes": [{"dn_code", "so_code", "status", "receiver_name", "note", "einvoice_no",
//                        "lines": [{"sku", "item_name", "delivered_qty"}]}]}
// Each written as the signed-in user under the current time, on the local
// order of that code; a line is tied to the order's line of its SKU.
#include <cstdint>
#include <string>

#include "cloud/session.h"
#include "db/sqlite.h"
#include "tables.h"
#include "utils/timestamps.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

// Runs as one transaction: the commit is reached only after every statement succeeded, and an
// unknown so_code ends the call with an error before it.
Status seed_delivery_notes(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& n : in.value("delivery_notes", nlohmann::json::array())) {
        const std::string so_code = n.value("so_code", std::string());
        // Should several local orders share a code, the lowest id is taken, so the choice is
        // predictable.
        const std::optional<std::int64_t> so_id =
            ZTRY(db->query_i64("SELECT id FROM sales_orders WHERE so_code = ?1 ORDER BY id LIMIT 1", so_code));
        if (!so_id) return fail("sync_driver: không có đơn bán " + so_code);
        // The SELECT copies the order's code and customer, so the JSON cannot contradict them. An
        // `updated_at` in the JSON replaces the current time, and a missing status becomes
        // "delivered".
        ZTRY(db->execute(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
            "receiver_name, status, einvoice_no, note, created_by_id, updated_at) "
            "SELECT ?1, so.id, so.so_code, so.customer_id, so.customer_name, '2026-03-01', ?2, ?3, ?4, ?5, ?6, ?7 "
            "FROM sales_orders so WHERE so.id = ?8",
            n.value("dn_code", std::string()), n.value("receiver_name", std::string()),
            n.value("status", std::string("delivered")), n.value("einvoice_no", std::string()),
            n.value("note", std::string()), session.user_id, n.value("updated_at", utc_now_rfc3339()), *so_id));
        // Read before the line inserts, since each row they add changes last_insert_rowid.
        const std::int64_t id = db->last_insert_rowid();
        for (const auto& l : n.value("lines", nlohmann::json::array())) {
            const std::string sku = l.value("sku", std::string());
            ZTRY(db->execute(
                "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
                "ordered_qty, delivered_qty) SELECT ?1, i.id, i.catalog_item_id, ?2, ?3, i.unit, i.ordered_qty, ?4 "
                "FROM sales_order_items i WHERE i.so_id = ?5 AND i.sku = ?2 ORDER BY i.id LIMIT 1",
                id, sku, l.value("item_name", std::string()), l.value("delivered_qty", 1.0), *so_id));
        }
    }
    return tx.commit();
}

// A missing id is written as JSON null, so the key is present in every dumped note.
ordered_json cloud_id_json(std::optional<std::int64_t> id) { return id ? ordered_json(*id) : ordered_json(nullptr); }

// Notes by code with their lines in order and the code of their order; who
// created them and when they changed differ between installations.
Result<ordered_json> dump_delivery_notes(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    // so_code is read from the joined order, not from the note's own copy, so it follows the order
    // if its code changes. The LEFT JOIN keeps notes whose order is gone; they show an empty
    // so_code.
    auto st = ZTRY(db->prepare("SELECT dn.id, dn.cloud_id, dn.dn_code, so.so_code, dn.customer_name, dn.status, "
                               "dn.receiver_name, dn.einvoice_no, dn.note FROM delivery_notes dn "
                               "LEFT JOIN sales_orders so ON so.id = dn.so_id ORDER BY dn.dn_code"));
    auto lines = ZTRY(db->prepare("SELECT sku, item_name, delivered_qty, returned_qty FROM delivery_note_items "
                                  "WHERE dn_id = ?1 ORDER BY id"));
    ordered_json notes = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json n;
        n["cloud_id"] = cloud_id_json(ZTRY(st.get_opt_i64(1)));
        n["dn_code"] = ZTRY(st.get_text(2));
        n["so_code"] = ZTRY(st.get_opt_text(3)).value_or("");
        n["customer_name"] = ZTRY(st.get_text(4));
        n["status"] = ZTRY(st.get_text(5));
        n["receiver_name"] = ZTRY(st.get_text(6));
        n["einvoice_no"] = ZTRY(st.get_text(7));
        n["note"] = ZTRY(st.get_text(8));
        ordered_json items = ordered_json::array();
        // SQLite refuses new bindings on a statement that was stepped and not reset, so this comes
        // before the bind for each note. Parameters count from 1 but columns from 0: get_i64(0) is
        // dn.id.
        lines.reset();
        ZTRY(lines.bind(1, ZTRY(st.get_i64(0))));
        while (ZTRY(lines.step()))
            items.push_back(ordered_json{{"sku", ZTRY(lines.get_text(0))},
                                         {"item_name", ZTRY(lines.get_text(1))},
                                         {"delivered_qty", ZTRY(lines.get_f64(2))},
                                         {"returned_qty", ZTRY(lines.get_f64(3))}});
        n["lines"] = std::move(items);
        notes.push_back(std::move(n));
    }
    ordered_json out;
    out["delivery_notes"] = std::move(notes);
    return out;
}

// main seeds the registered tables in ascending order, after its own customers and catalog. 20
// therefore has to stay above the number under which sales orders are seeded, or a note whose
// order comes in the same file would not find it.
const RegisterDriverTables kDeliveryNotes{{20, seed_delivery_notes, dump_delivery_notes}};

}  // namespace

}  // namespace zarem::sync_driver
