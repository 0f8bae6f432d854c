/*
 * Counts and moves one salesperson's customers and open documents through two parallel sets of
 * fixed SQL, one keyed by owner id and one by owner name. The preview and the hand-over choose
 * their set by the same test, a non-blank trimmed from id, and share the status conditions through
 * macros, so the preview counts the rows the hand-over would change. The hand-over checks role and
 * input before it locks the database, then reads the old name and runs its updates in one
 * transaction.
 */
#include "db/b2b_ops/portfolio_handover.h"

#include <algorithm>
#include <array>

#include "db/sqlite.h"
#include "models/permissions.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// The open states, shared by the counts and the updates.
#define ZAREM_QUOTE_OPEN "status NOT IN ('approved', 'rejected', 'superseded', 'expired')"
#define ZAREM_ORDER_OPEN "status NOT IN ('delivered', 'completed', 'cancelled')"
// The states of ZAREM_ORDER_OPEN again, qualified for the EXISTS subqueries on sales_orders so.
// The two lists must stay equal, or a delivery note could follow an order that itself does not
// move.
#define ZAREM_SO_OPEN "so.status NOT IN ('delivered', 'completed', 'cancelled')"
// This list names the open states, while the ones above name the closed ones. A status that
// appears in none of them therefore counts as closed for a sourcing request but as open for a
// quotation or an order.
#define ZAREM_SOURCING_OPEN "status IN ('pending_sourcing', 'priced')"

// Preview counts, ?1 = the owner id (id mode) or the owner name (name mode).
struct CountSql {
    std::string_view customers, quotations, sales_orders, sourcing_requests, delivery_notes;
};

// The columns are trimmed in SQL but ?1 is not, so the key must arrive trimmed. A pending delivery
// note belongs to an owner in two ways: through its own creator, or through the creator of its
// open order. A note made by W2 for an open order of S1 counts for both S1 and W2.
constexpr CountSql kCountById{
    "SELECT COUNT(*) FROM customers WHERE LOWER(TRIM(owner_sales_id)) = LOWER(?1)",
    "SELECT COUNT(*) FROM quotes WHERE LOWER(TRIM(created_by_id)) = LOWER(?1) AND " ZAREM_QUOTE_OPEN,
    "SELECT COUNT(*) FROM sales_orders WHERE LOWER(TRIM(created_by_id)) = LOWER(?1) AND " ZAREM_ORDER_OPEN,
    "SELECT COUNT(*) FROM sourcing_requests WHERE LOWER(TRIM(requested_by_id)) = LOWER(?1) AND " ZAREM_SOURCING_OPEN,
    "SELECT COUNT(*) FROM delivery_notes dn WHERE dn.status = 'pending_dispatch' AND "
    "(LOWER(TRIM(dn.created_by_id)) = LOWER(?1) OR EXISTS (SELECT 1 FROM sales_orders so WHERE so.id = dn.so_id "
    "AND LOWER(TRIM(so.created_by_id)) = LOWER(?1) AND " ZAREM_SO_OPEN "))",
};

// A row that has an owner id is left out even when its name matches: with the key Lan, a quotation
// with id S1 and name Lan is not counted. Delivery notes are reached through their open order
// alone.
constexpr CountSql kCountByName{
    "SELECT COUNT(*) FROM customers WHERE TRIM(owner_sales_id) = '' AND LOWER(TRIM(owner_sales_name)) = LOWER(?1)",
    "SELECT COUNT(*) FROM quotes WHERE TRIM(created_by_id) = '' AND LOWER(TRIM(created_by_name)) = LOWER(?1) AND "
    ZAREM_QUOTE_OPEN,
    "SELECT COUNT(*) FROM sales_orders WHERE TRIM(created_by_id) = '' AND LOWER(TRIM(created_by_name)) = LOWER(?1) "
    "AND " ZAREM_ORDER_OPEN,
    "SELECT COUNT(*) FROM sourcing_requests WHERE TRIM(requested_by_id) = '' AND LOWER(TRIM(requested_by)) = "
    "LOWER(?1) AND " ZAREM_SOURCING_OPEN,
    "SELECT COUNT(*) FROM delivery_notes dn WHERE dn.status = 'pending_dispatch' AND EXISTS (SELECT 1 FROM "
    "sales_orders so WHERE so.id = dn.so_id AND TRIM(so.created_by_id) = '' AND LOWER(TRIM(so.created_by_name)) = "
    "LOWER(?1) AND " ZAREM_SO_OPEN ")",
};

// The hand-over statements. Parameters: ?1 new id, ?2 new name, ?3 now,
// ?4 old key (owner id or owner name), ?5 old name. A statement binds only
// the numbers it uses.
struct UpdateSql {
    // The order of the members differs from CountSql: delivery_notes comes third here and last
    // there. The tables are filled by position and the members share one type, so a statement in
    // the wrong place would still compile.
    std::string_view customers, quotations, delivery_notes, sales_orders, sourcing_requests;
};

// A quotation's sender follows its owner when the sender is the old owner
// (by the old name, or by the quotation's own creator name); the SET
// expressions all read the row as it was before the update.
#define ZAREM_SENDER_IS_OLD_OWNER                                                             \
    "((TRIM(?5) <> '' AND LOWER(TRIM(sender_name)) = LOWER(TRIM(?5))) OR "                     \
    "(TRIM(created_by_name) <> '' AND LOWER(TRIM(sender_name)) = LOWER(TRIM(created_by_name))))"
// The email and phone are blanked because they went with the old sender, and no contact data of
// the new owner is bound. With creator and sender both Lan and the new name Minh, the sender
// becomes Minh and both contacts go blank. The blank checks in the condition stop an empty old
// name from matching an empty sender.
#define ZAREM_QUOTE_SET                                                                        \
    "UPDATE quotes SET created_by_id = ?1, created_by_name = ?2, "                             \
    "sender_name = CASE WHEN " ZAREM_SENDER_IS_OLD_OWNER " THEN ?2 ELSE sender_name END, "     \
    "sender_email = CASE WHEN " ZAREM_SENDER_IS_OLD_OWNER " THEN '' ELSE sender_email END, "   \
    "sender_phone = CASE WHEN " ZAREM_SENDER_IS_OLD_OWNER " THEN '' ELSE sender_phone END, "   \
    "updated_at = ?3 "

constexpr UpdateSql kUpdateById{
    "UPDATE customers SET owner_sales_id = ?1, owner_sales_name = ?2, updated_at = ?3 "
    "WHERE LOWER(TRIM(owner_sales_id)) = LOWER(?4)",
    ZAREM_QUOTE_SET "WHERE LOWER(TRIM(created_by_id)) = LOWER(?4) AND " ZAREM_QUOTE_OPEN,
    "UPDATE delivery_notes SET created_by_id = ?1, updated_at = ?3 WHERE status = 'pending_dispatch' AND "
    "(LOWER(TRIM(created_by_id)) = LOWER(?4) OR EXISTS (SELECT 1 FROM sales_orders so WHERE so.id = "
    "delivery_notes.so_id AND LOWER(TRIM(so.created_by_id)) = LOWER(?4) AND " ZAREM_SO_OPEN "))",
    "UPDATE sales_orders SET created_by_id = ?1, created_by_name = ?2, updated_at = ?3 "
    "WHERE LOWER(TRIM(created_by_id)) = LOWER(?4) AND " ZAREM_ORDER_OPEN,
    "UPDATE sourcing_requests SET requested_by_id = ?1, requested_by = ?2, updated_at = ?3 "
    "WHERE LOWER(TRIM(requested_by_id)) = LOWER(?4) AND " ZAREM_SOURCING_OPEN,
};

constexpr UpdateSql kUpdateByName{
    "UPDATE customers SET owner_sales_id = ?1, owner_sales_name = ?2, updated_at = ?3 "
    "WHERE TRIM(owner_sales_id) = '' AND LOWER(TRIM(owner_sales_name)) = LOWER(?4)",
    ZAREM_QUOTE_SET "WHERE TRIM(created_by_id) = '' AND LOWER(TRIM(created_by_name)) = LOWER(?4) AND " ZAREM_QUOTE_OPEN,
    "UPDATE delivery_notes SET created_by_id = ?1, updated_at = ?3 WHERE status = 'pending_dispatch' AND "
    "EXISTS (SELECT 1 FROM sales_orders so WHERE so.id = delivery_notes.so_id AND TRIM(so.created_by_id) = '' "
    "AND LOWER(TRIM(so.created_by_name)) = LOWER(?4) AND " ZAREM_SO_OPEN ")",
    "UPDATE sales_orders SET created_by_id = ?1, created_by_name = ?2, updated_at = ?3 "
    "WHERE TRIM(created_by_id) = '' AND LOWER(TRIM(created_by_name)) = LOWER(?4) AND " ZAREM_ORDER_OPEN,
    "UPDATE sourcing_requests SET requested_by_id = ?1, requested_by = ?2, updated_at = ?3 "
    "WHERE TRIM(requested_by_id) = '' AND LOWER(TRIM(requested_by)) = LOWER(?4) AND " ZAREM_SOURCING_OPEN,
};

#undef ZAREM_QUOTE_SET
#undef ZAREM_SENDER_IS_OLD_OWNER
#undef ZAREM_SOURCING_OPEN
#undef ZAREM_SO_OPEN
#undef ZAREM_ORDER_OPEN
#undef ZAREM_QUOTE_OPEN

// Id mode without a from name: the name the old owner's rows carry.
constexpr std::string_view kOldNameByIdSql =
    "SELECT COALESCE("
    "(SELECT TRIM(owner_sales_name) FROM customers WHERE LOWER(TRIM(owner_sales_id)) = LOWER(?1) "
    "AND TRIM(owner_sales_name) <> '' ORDER BY id LIMIT 1), "
    "(SELECT TRIM(created_by_name) FROM quotes WHERE LOWER(TRIM(created_by_id)) = LOWER(?1) "
    "AND TRIM(created_by_name) <> '' ORDER BY id LIMIT 1), "
    "(SELECT TRIM(created_by_name) FROM sales_orders WHERE LOWER(TRIM(created_by_id)) = LOWER(?1) "
    "AND TRIM(created_by_name) <> '' ORDER BY id LIMIT 1), '')";

Result<std::int64_t> count_one(Connection& conn, std::string_view sql, const std::string& key) {
    auto n = ZTRY(conn.query_i64(sql, key));
    return std::max<std::int64_t>(n.value_or(0), 0);
}

using Params = std::array<std::string, 5>;

// Binds ?1 … ?n for the numbers the statement uses and runs it.
Result<std::int64_t> run_update(Connection& conn, std::string_view sql, const Params& params) {
    auto st = ZTRY(conn.prepare(sql));
    // SQLite returns the highest parameter number, not how many are used. The delivery-note
    // statements use ?1, ?3 and ?4, so this is 4: ?2 is bound without effect, and ?5 is left alone
    // because binding it would be a range error.
    const int used = sqlite3_bind_parameter_count(st.raw());
    for (int i = 1; i <= used && i <= static_cast<int>(params.size()); ++i)
        ZTRY(st.bind(i, params[static_cast<std::size_t>(i - 1)]));
    return static_cast<std::int64_t>(ZTRY(st.run()));
}

}  // namespace

Status require_portfolio_handover_permission(const Actor& actor) {
    if (!customer_permissions_for_role(actor.role).can_reassign_owner) return fail(kPortfolioHandoverNotAllowedMessage);
    return {};
}

Result<PortfolioScopeCounts> count_portfolio_scope(const db::SharedDatabase& shared, std::string_view from_id,
                                                   std::string_view from_name, bool include_open_docs) {
    const std::string id = trim_text(from_id);
    const std::string name = trim_text(from_name);
    PortfolioScopeCounts counts;
    // Without this exit the name mode would run with an empty key and match the rows whose id and
    // name are both blank.
    if (id.empty() && name.empty()) return counts;
    const CountSql& sql = id.empty() ? kCountByName : kCountById;
    const std::string& key = id.empty() ? name : id;
    auto db = ZTRY(db::lock_database(shared));
    counts.customers = ZTRY(count_one(*db, sql.customers, key));
    if (!include_open_docs) return counts;
    counts.quotations = ZTRY(count_one(*db, sql.quotations, key));
    counts.sales_orders = ZTRY(count_one(*db, sql.sales_orders, key));
    counts.sourcing_requests = ZTRY(count_one(*db, sql.sourcing_requests, key));
    counts.delivery_notes = ZTRY(count_one(*db, sql.delivery_notes, key));
    return counts;
}

Status validate_portfolio_handover(const PortfolioHandover& h) {
    const std::string from_id = trim_text(h.from_id);
    const std::string from_name = trim_text(h.from_name);
    const std::string to_id = trim_text(h.to_id);
    const std::string to_name = trim_text(h.to_name);
    if (!from_id.empty()) {
        // In id mode the ids alone decide who is the same person: S1 to s1 is refused, while S1 to
        // S2 passes even when both names are equal.
        if (!to_id.empty() && equals_ignore_ascii_case(to_id, from_id)) return fail(kPortfolioSamePersonMessage);
        if (to_id.empty() && to_name.empty()) return fail(kPortfolioIncompleteMessage);
        return {};
    }
    if (from_name.empty()) return fail(kPortfolioIncompleteMessage);
    // A receiver with an id is not compared by name. Rows known as Lan without an id can thus be
    // handed to S1 named Lan, which gives them an id.
    if (to_id.empty()) {
        if (to_name.empty()) return fail(kPortfolioIncompleteMessage);
        if (equals_ignore_ascii_case(to_name, from_name)) return fail(kPortfolioSamePersonMessage);
    }
    return {};
}

Result<PortfolioScopeCounts> reassign_sales_portfolio_locally(const db::SharedDatabase& shared, const Actor& actor,
                                                              const PortfolioHandover& handover) {
    ZTRY(require_portfolio_handover_permission(actor));
    ZTRY(validate_portfolio_handover(handover));
    const std::string from_id = trim_text(handover.from_id);
    const std::string from_name = trim_text(handover.from_name);
    const bool by_id = !from_id.empty();

    auto db = ZTRY(db::lock_database(shared));
    // IMMEDIATE takes SQLite's write lock at the start, so no other connection can write between
    // the read of the old name and the updates.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = tx.connection();
    std::string old_name = from_name;
    // This must run before the updates, which overwrite both the ids it searches by and the names
    // it returns. Customers are asked first, then quotations, then sales orders; if none has a
    // name, the sender is matched by the quotation's own creator name alone.
    if (by_id && old_name.empty()) old_name = ZTRY(conn.query_text(kOldNameByIdSql, from_id)).value_or("");
    const Params params{trim_text(handover.to_id), trim_text(handover.to_name), utc_now_rfc3339(),
                        by_id ? from_id : from_name, old_name};
    const UpdateSql& sql = by_id ? kUpdateById : kUpdateByName;

    PortfolioScopeCounts counts;
    counts.customers = ZTRY(run_update(conn, sql.customers, params));
    if (handover.include_open_docs) {
        counts.quotations = ZTRY(run_update(conn, sql.quotations, params));
        counts.delivery_notes = ZTRY(run_update(conn, sql.delivery_notes, params));
        counts.sales_orders = ZTRY(run_update(conn, sql.sales_orders, params));
        counts.sourcing_requests = ZTRY(run_update(conn, sql.sourcing_requests, params));
    }
    ZTRY(tx.commit());
    return counts;
}

}  // namespace zarem::b2b
