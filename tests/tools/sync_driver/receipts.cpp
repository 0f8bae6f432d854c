// Goods receipts in the sync driver, received as the program receives them
// (stock, movements and the order's quantities move too), as the signed-in
// user:
//   {"goods_receipts": [{"po_code", "note", "lines": [{"sku", "received_qty", "unit_cost"}]}]}
// A receipt's code is the next one of its order on this installation, so
// two installations receiving on one order give out the same code.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/sqlite.h"
#include "tables.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

Result<b2b::GoodsReceiptRequest> request_of(const db::SharedDatabase& shared, const nlohmann::json& r) {
    const std::string po_code = r.value("po_code", std::string());
    auto db = ZTRY(db::lock_database(shared));
    const auto po = ZTRY(db->query_i64("SELECT id FROM purchase_orders WHERE po_code = ?1", po_code));
    if (!po) return fail("seed: no purchase order " + po_code);
    b2b::GoodsReceiptRequest request;
    request.po_id = *po;
    request.note = r.value("note", std::string());
    for (const auto& l : r.value("lines", nlohmann::json::array())) {
        const std::string sku = l.value("sku", std::string());
        const auto item = ZTRY(db->query_i64(
            "SELECT id FROM purchase_order_items WHERE po_id = ?1 AND sku = ?2 ORDER BY id LIMIT 1", *po, sku));
        if (!item) return fail("seed: no line " + sku + " on " + po_code);
        request.lines.push_back({*item, l.value("received_qty", 1.0), 0.0, l.value("unit_cost", std::int64_t{0})});
    }
    return request;
}

Status seed_receipts(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    const Actor actor{session.role, session.user_id, session.full_name, session.user_email};
    for (const auto& r : in.value("goods_receipts", nlohmann::json::array())) {
        const b2b::GoodsReceiptRequest request = ZTRY(request_of(shared, r));
        ZTRY(b2b::receive_purchase_order_goods(shared, actor, request, 0, ""));
    }
    return {};
}

// Receipts by code; who received them and when they changed are each
// installation's own and left out.
Result<ordered_json> dump_receipts(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare("SELECT cloud_id, grn_code, po_code, note, total_received_qty, total_received_value, "
                               "lines_json FROM goods_receipts ORDER BY grn_code"));
    ordered_json receipts = ordered_json::array();
    while (ZTRY(st.step())) {
        const auto cloud_id = ZTRY(st.get_opt_i64(0));
        ordered_json lines = ordered_json::array();
        for (const auto& l : ordered_json::parse(ZTRY(st.get_text(6)), nullptr, false))
            if (l.is_object()) lines.push_back(ordered_json{{"sku", l.value("sku", "")}, {"received_qty", l.value("received_qty", 0.0)}});
        receipts.push_back(ordered_json{{"cloud_id", cloud_id ? ordered_json(*cloud_id) : ordered_json(nullptr)},
                                        {"grn_code", ZTRY(st.get_text(1))},
                                        {"po_code", ZTRY(st.get_text(2))},
                                        {"note", ZTRY(st.get_text(3))},
                                        {"total_received_qty", ZTRY(st.get_f64(4))},
                                        {"total_received_value", ZTRY(st.get_i64(5))},
                                        {"lines", std::move(lines)}});
    }
    ordered_json out;
    out["goods_receipts"] = std::move(receipts);
    return out;
}

const RegisterDriverTables kReceipts{{15, seed_receipts, dump_receipts}};

}  // namespace

}  // namespace zarem::sync_driver
