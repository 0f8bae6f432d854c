/*
 * Joins the shared ticket column list and one filter into a single SELECT at compile time, then
 * binds the customer and collects the rows under the database lock.
 */
#include "db/b2b_ops/ar_credit_notes.h"

#include "db/business_records.h"
#include "db/sql_text.h"

namespace zarem::b2b {
namespace {

// Starts with a space because it is appended to the column list.
inline constexpr std::string_view kCustomerCreditNotes =
    " FROM rma_tickets WHERE customer_id = ?1 AND status <> 'cancelled' "
    "AND ticket_type IN ('sales_return_good', 'sales_return_defective') AND credit_note_amount > 0 "
    "ORDER BY id DESC";
constexpr std::string_view kCustomerCreditNotesSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketColumns, kCustomerCreditNotes>;

}  // namespace

Result<std::vector<RmaTicket>> list_customer_credit_note_tickets(const db::SharedDatabase& shared,
                                                                 std::int64_t customer_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kCustomerCreditNotesSql));
    ZTRY(st.bind(1, customer_id));
    // The rows are collected before returning, while `db` is still alive; `st`, declared after it,
    // is destroyed first.
    return db::collect_rma_ticket_rows(st);
}

}  // namespace zarem::b2b
