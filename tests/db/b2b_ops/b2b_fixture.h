/*
 * Opens one database per test and wraps it in helpers that take the lock, run one statement and
 * let go of the lock on return. A test seeds rows through the add functions, calls an operation on
 * the same shared handle and reads the outcome with the query helpers. The ids returned by the add
 * functions link the rows, so parents come first: customer, then order, then line or payment.
 * Comparing two snapshots shows whether a call wrote anything, and StatementCounter shows how many
 * statements it ran.
 */
#pragma once
// Fixture of the sales-document tests: a fresh database in a temp folder, a
// fixed clock (2025-03-07 10:00:00 at UTC+7) and small builders for the rows
// the operations read. Builders write raw SQL so a test states exactly the
// row it needs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "models/actor.h"
#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::b2b::test_support {

// The actors have distinct roles and user ids, so a test can pass one as the caller and store its
// user_id in created_by_id to make that caller the owner of a row.
inline const Actor kAdmin{UserRole::Admin, "u-admin", "Quản trị", "admin@example.vn"};
inline const Actor kManager{UserRole::Manager, "u-man", "Quản lý", "manager@example.vn"};
inline const Actor kSales{UserRole::Sales, "u-7", "Kinh doanh", "sales@example.vn"};
inline const Actor kPurchasing{UserRole::Purchasing, "u-buy", "Mua hàng", "kho@example.vn"};
inline const Actor kAccountant{UserRole::Accountant, "u-acc", "Kế toán", "ketoan@example.vn"};

// The defaults give a confirmed order without customer id, deposit or money. Totals are stored as
// given: add_line does not raise them, so a test that needs them to agree with its lines sets
// both.
struct OrderRow {
    std::string so_code = "SO-1";
    std::optional<std::int64_t> customer_id{};
    std::string customer_name = "Khách A";
    std::string status = "confirmed";
    std::int64_t deposit_required = 0;
    std::int64_t deposit_paid = 0;
    std::string deposit_status = "not_required";
    std::string credit_override_by{};
    std::int64_t subtotal = 0;
    std::int64_t discount_amount = 0;
    std::int64_t total_amount = 0;
    std::string note{};
    std::string created_by_id{};
    std::optional<std::int64_t> quote_id{};
    std::string created_at = "2025-03-01 09:00:00";
    std::string reservation_expires_at{};
};

// line_total is not worked out from quantity and price: ordered_qty 10 at unit_price 1000 still
// stores 0 unless it is set. There is no unit here, so a test that needs a particular one updates
// the row after add_line.
struct LineRow {
    std::optional<std::int64_t> catalog_item_id{};
    std::string sku = "SKU-1";
    std::string item_name = "Cảm biến";
    double ordered_qty = 1;
    double reserved_qty = 0;
    double delivered_qty = 0;
    std::int64_t unit_price = 0;
    std::int64_t net_unit_price = 0;
    std::int64_t estimated_cost_price = 0;
    std::int32_t vat_percent = 10;
    std::int64_t line_total = 0;
};

// ref_id has no usable default: a test sets it to the id of the order the payment belongs to.
struct PaymentRow {
    std::string direction = "ar";
    std::string ref_type = "so";
    std::int64_t ref_id = 0;
    std::optional<std::int64_t> partner_id{};
    std::int64_t amount = 0;
    std::string method = "bank_transfer";
    std::string status = "posted";
};

class B2bTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // database is opened in it, and the fixture's handle is released before the folder goes.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase shared = test::open_test_database(dir);

    // A failed ASSERT leaves only this helper, not the test that called it, so the test body runs
    // on with the failure recorded.
    void exec(std::string_view sql) {
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message << " in " << sql;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The row id is
    // read under the same lock as the statement, so no insert by another holder of the lock can
    // come between. After a failed insert the returned id is not that of a new row.
    template <class... A>
    std::int64_t insert(std::string_view sql, A&&... args) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto r = (*db)->execute(sql, std::forward<A>(args)...);
        EXPECT_TRUE(r) << r.error().message << " in " << sql;
        return (*db)->last_insert_rowid();
    }

    // The outer result tells of failure, the inner one of a missing value. Either gives -1, but
    // only a failure is also recorded against the test.
    std::int64_t query_int(std::string_view sql) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto v = (*db)->query_i64(sql);
        EXPECT_TRUE(v) << v.error().message << " in " << sql;
        return v && *v ? **v : -1;
    }
    template <class... A>
    std::string query_string(std::string_view sql, A&&... args) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto v = (*db)->query_text(sql, std::forward<A>(args)...);
        EXPECT_TRUE(v) << v.error().message << " in " << sql;
        return v && *v ? **v : std::string("<none>");
    }

    // The credit limit comes before the company in the parameters but after it in the column list;
    // the bind order follows the columns.
    std::int64_t add_customer(const std::string& name, std::int64_t credit_limit = 0,
                              const std::string& company = "") {
        return insert("INSERT INTO customers (name, company_name, credit_limit) VALUES (?1, ?2, ?3)",
                      name, company, credit_limit);
    }
    std::int64_t add_supplier(const std::string& name) {
        return insert("INSERT INTO suppliers (name) VALUES (?1)", name);
    }
    // Stock and reservation are set directly on the item, without an inventory_movements row to
    // account for them.
    std::int64_t add_catalog_item(const std::string& sku, const std::string& name, double stock,
                                  double reserved = 0, std::int64_t cost = 0) {
        return insert(
            "INSERT INTO catalog_items (sku, name, stock_qty, reserved_qty, cost_price) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            sku, name, stock, reserved, cost);
    }
    std::int64_t add_quote(const std::string& code, const std::string& created_by_id) {
        return insert(
            "INSERT INTO quotes (quote_code, issue_date, created_by_id) VALUES (?1, '2025-03-01', ?2)",
            code, created_by_id);
    }
    // Values are bound by position: the sixteen arguments must stay in the order of the column
    // list, and a new column has to be added in both places.
    std::int64_t add_order(const OrderRow& o) {
        return insert(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, "
            "deposit_required, deposit_paid, deposit_status, credit_override_by, subtotal, "
            "discount_amount, total_amount, note, created_by_id, quote_id, created_at, "
            "reservation_expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
            "?13, ?14, ?15, ?16)",
            o.so_code, o.customer_id, o.customer_name, o.status, o.deposit_required, o.deposit_paid,
            o.deposit_status, o.credit_override_by, o.subtotal, o.discount_amount, o.total_amount,
            o.note, o.created_by_id, o.quote_id, o.created_at, o.reservation_expires_at);
    }
    std::int64_t add_line(std::int64_t so_id, const LineRow& l) {
        return insert(
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
            "reserved_qty, delivered_qty, unit_price, net_unit_price, estimated_cost_price, "
            "vat_percent, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
            so_id, l.catalog_item_id, l.sku, l.item_name, l.ordered_qty, l.reserved_qty,
            l.delivered_qty, l.unit_price, l.net_unit_price, l.estimated_cost_price, l.vat_percent,
            l.line_total);
    }
    // The payment date is fixed at six days before the fixture's clock. No allocation is written;
    // add_allocation does that separately.
    std::int64_t add_payment(const PaymentRow& p) {
        return insert(
            "INSERT INTO payment_records (direction, ref_type, ref_id, partner_id, amount, method, "
            "status, payment_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '2025-03-01')",
            p.direction, p.ref_type, p.ref_id, p.partner_id, p.amount, p.method, p.status);
    }
    void add_allocation(std::int64_t payment_id, const std::string& ref_type, std::int64_t ref_id,
                        std::int64_t amount) {
        insert(
            "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
            "VALUES (?1, ?2, ?3, ?4)",
            payment_id, ref_type, ref_id, amount);
    }
    std::int64_t add_credit_note(std::int64_t so_id, std::optional<std::int64_t> customer_id,
                                 std::int64_t amount, const std::string& type = "sales_return_good",
                                 const std::string& status = "received") {
        // Static, so ticket codes keep counting across the tests of one run. The number a ticket
        // gets depends on what ran before, so a test should not expect a particular code.
        static int n = 0;
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, customer_id, status, "
            "credit_note_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            "RMA-T-" + std::to_string(++n), type, so_id, customer_id, status, amount);
    }
    // Changes the settings row with id 1. If a test has deleted that row, the update succeeds and
    // changes nothing.
    void set_policy(const std::string& mode, std::int64_t tolerance) {
        insert("UPDATE company_settings SET credit_control_mode = ?1, bank_fee_tolerance_vnd = ?2 "
               "WHERE id = 1",
               mode, tolerance);
    }

    // Every row of the tables the operations write, as text: equal
    // snapshots mean nothing was written.
    std::string snapshot() {
        // A write to a table outside this list goes unseen, for example one to quotes or
        // rma_tickets.
        static constexpr const char* kTables[] = {
            "sales_orders",      "sales_order_items", "delivery_notes",   "delivery_note_items",
            "catalog_items",     "inventory_movements", "payment_records", "payment_allocations",
            "purchase_orders",   "company_settings"};
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        std::string out;
        for (const char* t : kTables) {
            out += std::string("#") + t + "\n";
            // A table name cannot be bound as a parameter, so it is joined into the text. Ordering
            // by rowid keeps two snapshots of the same rows identical.
            auto st = (*db)->prepare(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
            EXPECT_TRUE(st);
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    // SQLite returns a null pointer for NULL, which must not be appended to a
                    // string. A row of 7, 'A' and NULL becomes 7|A|NULL|.
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
};

// Counts the statements a connection starts while it lives.
class StatementCounter {
public:
    // SQLite keeps the raw pointer to this object, so the counter has to stay at one address until
    // its destructor runs. A connection has one trace callback, so a second counter on it would
    // replace the first.
    explicit StatementCounter(const db::SharedDatabase& shared) : shared_(shared) {
        auto db = db::lock_database(shared_);
        sqlite3_trace_v2((*db)->raw(), SQLITE_TRACE_STMT, &StatementCounter::on_trace, this);
    }
    // Tracing is switched off here so that the connection does not call back into a destroyed
    // object.
    ~StatementCounter() {
        auto db = db::lock_database(shared_);
        sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
    }
    int count() const { return count_; }
    // Lets a test leave its own seeding statements out of the count.
    void reset() { count_ = 0; }

private:
    // SQLite calls this when a statement starts to run, not when it is prepared, so one prepared
    // statement that is run twice counts twice.
    static int on_trace(unsigned, void* self, void*, void*) {
        ++static_cast<StatementCounter*>(self)->count_;
        return 0;
    }
    db::SharedDatabase shared_;
    int count_ = 0;
};

}  // namespace zarem::b2b::test_support
