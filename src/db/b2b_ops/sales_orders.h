#pragma once
// Sales orders and delivery notes as the views and the operations read them:
// the two bundles, the single-document loaders that run inside the caller's
// lock, and the list readers that take the lock themselves and keep a Sales
// user to the orders that user owns.
//
// Ownership: an order belongs to a user when its trimmed created_by_id
// equals the user id ignoring ASCII case, or, when created_by_id is blank,
// when the quotation it was converted from was created by that user. A
// delivery note belongs to the user when its order does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::b2b {

struct SalesOrderBundle {
    SalesOrder order{};
    std::optional<Customer> customer{};
    std::vector<SalesOrderItem> items{};  // ascending id
    // What the order's live credit notes (sales returns) take off what it
    // owes; the order's documents read it, the loaders of lists leave it 0.
    std::int64_t credit_notes = 0;
};

// One row of the sales-order list as its table draws it: the order with the
// sums of its lines, and of its customer only the credit limit. Not a whole
// order: an action that needs the lines or the customer reads the order.
struct SalesOrderListRow {
    SalesOrder order{};
    // None when the order has no customer or the customer row is gone.
    std::optional<std::int64_t> customer_credit_limit{};
};

struct DeliveryNoteBundle {
    DeliveryNote note{};
    std::vector<DeliveryNoteItem> items{};  // ascending id
};

// Every order, newest first, each with its customer and lines. For Sales the
// list holds only the user's own orders and every line cost reads 0; a Sales
// user with a blank id gets nothing at all. A fixed number of queries
// whatever the number of orders.
Result<std::vector<SalesOrderBundle>> list_sales_orders_scoped(const db::SharedDatabase& shared,
                                                               UserRole role,
                                                               std::string_view user_id);
// The same orders, scoped the same way and in the same order, as list rows:
// each order with the very line sums `list_sales_orders_scoped` gives it,
// without its lines or a copy of its customer.
Result<std::vector<SalesOrderListRow>> list_sales_order_rows_scoped(const db::SharedDatabase& shared,
                                                                    UserRole role,
                                                                    std::string_view user_id);
// The order code of each of the given order lines that exists, read by the
// lines' keys (a list shows the codes of the few lines it links to, not of
// every order in the file).
Result<std::unordered_map<std::int64_t, std::string>> load_so_codes_of_items(const db::SharedDatabase& shared,
                                                                             const std::vector<std::int64_t>& item_ids);
// Every order with real costs (Admin, no user).
Result<std::vector<SalesOrderBundle>> list_sales_orders_unscoped(const db::SharedDatabase& shared);

// One order with its customer (none when the customer row is gone) and its
// lines, on a connection the caller holds. None when the order does not
// exist. No scoping, no cost masking.
Result<std::optional<SalesOrderBundle>> load_sales_order_with_customer(db::Connection& conn,
                                                                       std::int64_t so_id);

// The same under the lock, inside a read transaction that is rolled back:
// nothing is written and no transaction is left open, whatever happens.
Result<std::optional<SalesOrderBundle>> load_sales_order_with_customer_locked(
    const db::SharedDatabase& shared, std::int64_t so_id);

// One customer's orders, newest first, each with a copy of the customer and
// its lines. No scoping, no cost masking.
Result<std::vector<SalesOrderBundle>> load_customer_order_history(const db::SharedDatabase& shared,
                                                                  std::int64_t customer_id);

// The same scoped as list_sales_orders_scoped scopes orders: for Sales only
// the user's own orders of the customer, line costs 0, nothing with a blank
// id; every other role the whole history.
Result<std::vector<SalesOrderBundle>> load_customer_order_history_for_role(const db::SharedDatabase& shared,
                                                                           std::int64_t customer_id,
                                                                           UserRole role,
                                                                           std::string_view user_id);

// Every delivery note, newest first, with its lines. For Sales only the notes
// of the user's own orders, with every actual unit cost 0; a Sales user with
// a blank id gets nothing.
Result<std::vector<DeliveryNoteBundle>> list_delivery_notes_scoped(const db::SharedDatabase& shared,
                                                                   UserRole role,
                                                                   std::string_view user_id);
// The same notes, scoped the same way and in the same order, without their lines.
Result<std::vector<DeliveryNote>> list_delivery_note_headers_scoped(const db::SharedDatabase& shared, UserRole role,
                                                                    std::string_view user_id);
Result<std::vector<DeliveryNoteBundle>> list_delivery_notes_unscoped(
    const db::SharedDatabase& shared);

// One note with its lines, on a connection the caller holds; none when missing.
Result<std::optional<DeliveryNoteBundle>> load_delivery_note_with_items(db::Connection& conn,
                                                                        std::int64_t dn_id);

// The ownership test as one SQL boolean over the order alias `so`, bound to
// the trimmed user id as ?1, which must not be blank (a Sales reader without
// a user id returns nothing before it gets here). Other readers (receipts of
// a Sales user) use it inside their own statements.
std::string_view sales_order_owned_by_user_sql();

// The shared sales-order select with its line aggregate narrowed to
// `item_filter`, a condition over sales_order_items columns (so_id = ?1).
// Without the narrowing SQLite materialises the sums of every line of every
// order even to read one order.
std::string sales_order_select_with_item_filter(std::string_view item_filter);

}  // namespace zarem::b2b
