// Receipt and payment vouchers in the sync driver, written through the
// program's own operations as the signed-in user (so the order's paid
// figures move here as they do in the program):
//   {"payments": [{"so_code" | "po_code", "amount", "method", "note"}]}
//   {"payment_voids": [{"so_code" | "po_code", "reason", "amount"}]}  every posted voucher of the order
//   {"expenses": [{"amount", "category", "note"}]}       operating expenses, through the voucher dialog's operation
//                                                       (of that amount, when one is given)
// With "if_held": true a row naming an order this installation does not
// hold is passed over instead of refused.
// Its dump adds "payment_records": the vouchers by code, direction, amount.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/actor_identity.h"
#include "cloud/session.h"
#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/payments.h"
#include "db/sqlite.h"
#include "tables.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

struct OrderRef {
    std::string direction, ref_type, table, code_column, code;
};

OrderRef order_of(const nlohmann::json& row) {
    if (row.contains("po_code")) return {"ap", "po", "purchase_orders", "po_code", row.value("po_code", "")};
    return {"ar", "so", "sales_orders", "so_code", row.value("so_code", "")};
}

Result<bool> holds(const db::SharedDatabase& shared, const OrderRef& ref) {
    auto db = ZTRY(db::lock_database(shared));
    return ZTRY(db->query_i64("SELECT id FROM " + ref.table + " WHERE " + ref.code_column + " = ?1", ref.code))
        .has_value();
}

Result<std::int64_t> order_id(const db::SharedDatabase& shared, const OrderRef& ref) {
    auto db = ZTRY(db::lock_database(shared));
    const auto id = ZTRY(db->query_i64("SELECT id FROM " + ref.table + " WHERE " + ref.code_column + " = ?1", ref.code));
    if (!id) return fail("sync_driver: không có đơn " + ref.code);
    return *id;
}

Status seed_payments(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    const Actor actor = cloud::session_actor_identity(session, cloud::effective_cloud_role(session));
    for (const auto& p : in.value("payments", nlohmann::json::array())) {
        const OrderRef ref = order_of(p);
        if (p.value("if_held", false) && !ZTRY(holds(shared, ref))) continue;
        b2b::DocumentPaymentInput input;
        input.direction = ref.direction;
        input.ref_type = ref.ref_type;
        input.ref_id = ZTRY(order_id(shared, ref));
        input.amount = p.value("amount", std::int64_t{0});
        input.method = p.value("method", std::string());
        input.note = p.value("note", std::string());
        input.payment_date = "2026-03-01";
        ZTRY(b2b::record_document_payment(shared, actor, input));
    }
    for (const auto& e : in.value("expenses", nlohmann::json::array())) {
        b2b::PaymentVoucherInput input;
        input.direction = "expense";
        input.amount = e.value("amount", std::int64_t{0});
        input.expense_category = e.value("category", std::string("Chi phí khác"));
        input.note = e.value("note", std::string());
        input.payment_date = "2026-03-01";
        input.confirmed_by = actor.name;
        ZTRY(b2b::record_payment_voucher_with_allocations(shared, actor, input));
    }
    for (const auto& v : in.value("payment_voids", nlohmann::json::array())) {
        const OrderRef ref = order_of(v);
        if (v.value("if_held", false) && !ZTRY(holds(shared, ref))) continue;
        const std::int64_t id = ZTRY(order_id(shared, ref));
        std::vector<std::int64_t> vouchers;
        {
            auto db = ZTRY(db::lock_database(shared));
            auto st = ZTRY(db->prepare("SELECT id FROM payment_records WHERE ref_type = ?1 AND ref_id = ?2 AND "
                                       "status <> 'voided' AND (?3 < 1 OR amount = ?3) ORDER BY id"));
            ZTRY(st.bind_all(ref.ref_type, id, v.value("amount", std::int64_t{0})));
            while (ZTRY(st.step())) vouchers.push_back(ZTRY(st.get_i64(0)));
        }
        for (const std::int64_t voucher : vouchers)
            ZTRY(b2b::void_payment_record_local(shared, actor, voucher, v.value("reason", std::string("hủy"))));
    }
    return {};
}

// Who recorded or voided a voucher and when differ between installations
// and are left out; the void's reason is the user's and stays.
Result<ordered_json> dump_payments(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(
        "SELECT p.ref_code, p.direction, p.ref_type, p.amount, p.method, p.status, p.void_reason, "
        "p.cloud_id IS NOT NULL, (SELECT COUNT(*) FROM payment_allocations a WHERE a.payment_id = p.id), "
        "TRIM(p.event_id) <> '' FROM payment_records p ORDER BY p.ref_code, p.direction, p.amount, p.status"));
    ordered_json rows = ordered_json::array();
    while (ZTRY(st.step())) {
        rows.push_back(ordered_json{{"ref_code", ZTRY(st.get_text(0))},
                                    {"direction", ZTRY(st.get_text(1))},
                                    {"ref_type", ZTRY(st.get_text(2))},
                                    {"amount", ZTRY(st.get_i64(3))},
                                    {"method", ZTRY(st.get_text(4))},
                                    {"status", ZTRY(st.get_text(5))},
                                    {"void_reason", ZTRY(st.get_text(6))},
                                    {"linked", ZTRY(st.get_bool(7))},
                                    {"allocations", ZTRY(st.get_i64(8))},
                                    {"has_event_id", ZTRY(st.get_bool(9))}});
    }
    ordered_json out;
    out["payment_records"] = std::move(rows);
    return out;
}

const RegisterDriverTables kPayments{{30, seed_payments, dump_payments}};

}  // namespace

}  // namespace zarem::sync_driver
