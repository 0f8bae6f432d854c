/*
 * Fills an open connection, whose tables must already exist, with rows computed from loop
 * counters, so two runs give the same data. Remainders of the row number pick statuses, dates,
 * customers and items, and rows refer to each other by recomputing the same formulas instead of
 * reading ids back. `populate` goes first and inserts parents before the rows that name them;
 * `populate_click_extras` then builds on its quotations, items and customers. Both work in one
 * transaction through prepared statements, and a failing statement prints its error and aborts the
 * process.
 */
#pragma once
// The database of realistic size the speed benchmarks share: 20 000
// customers, 100 000 sales orders of 300 000 lines (one in twenty without a
// customer), 100 000 quotations, 100 000 delivery notes of 300 000 lines,
// 200 000 payments (a tenth split over orders by allocations), 20 000
// catalog items, 2 000 suppliers with 10 000 purchase orders and their
// goods receipts, 5 000 sourcing requests and 5 000 return tickets.
// `populate_click_extras` adds what a user clicking through every screen
// also meets: 200 000 quotation lines (one quotation of 30), 100 000 stock
// movements, and 200 customers named "Nguyễn Đức …".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "db/connection.h"

#ifndef BENCH_CHECK
// Evaluates the expression once and keeps its result alive in `r_`, so the error text can still be
// read before the abort. The do-while makes the macro a single statement, and the surrounding
// #ifndef lets an including file supply its own version.
#define BENCH_CHECK(expr)                                                            \
    do {                                                                             \
        auto&& r_ = (expr);                                                          \
        if (!r_) {                                                                   \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str()); \
            std::abort();                                                            \
        }                                                                            \
    } while (0)
#endif

namespace zarem::bench::realistic {

// These counts also serve as divisors in the id formulas below. Order i names quotation i, so
// kQuotes must not fall below kOrders, or some orders would point at a quotation that does not
// exist.
constexpr int kCustomers = 20000;
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kQuotes = 100000;
constexpr int kPayments = 200000;
constexpr int kItems = 20000;
constexpr int kSuppliers = 2000;
constexpr int kPurchaseOrders = 10000;
constexpr int kUsers = 50;


// "2025-MM-DD" for a day number 0..364 of 2025.
inline std::string day_text(int day) {
    // February has 28 days, as 2025 is not a leap year.
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Callers add days to a date without checking for the year's end, so the number wraps: 364 +
    // 20 = 384 becomes 19, which prints as 2025-01-20. The loop then takes off whole months: day
    // 31 leaves day 0 of month index 1, which is 2025-02-01.
    day %= 365;
    while (day >= kMonthDays[month]) day -= kMonthDays[month++];
    return fmt::format("2025-{:02}-{:02}", month + 1, day + 1);
}

// Runs a prepared insert once with new values. The reset must come first, since SQLite rejects new
// bindings on a statement that has been stepped and not reset.
template <class... A>
inline void run(db::Statement& st, A&&... args) {
    st.reset();
    BENCH_CHECK(st.bind_all(std::forward<A>(args)...));
    BENCH_CHECK(st.run());
}

// The check comes before the dereference, so a statement that does not compile stops the process
// here with SQLite's message.
inline db::Statement prepare(db::Connection& c, std::string_view sql) {
    auto st = c.prepare(sql);
    BENCH_CHECK(st);
    return std::move(*st);
}

// Spreads rows over user-0 to user-49; 50 wraps round to user-0.
inline std::string user(int i) { return fmt::format("user-{}", i % kUsers); }

inline void populate(db::Connection& c) {
    // One transaction for all the rows: outside one, SQLite would commit each insert by itself,
    // which is far slower at this size.
    BENCH_CHECK(c.exec("BEGIN"));
    auto customer = prepare(c, "INSERT INTO customers (id, name, payment_terms_days) VALUES (?1, ?2, ?3)");
    // The payment terms cycle through 15, 30, 45 and 0 days.
    for (int i = 1; i <= kCustomers; ++i) run(customer, std::int64_t(i), fmt::format("Khách {}", i), std::int64_t(i % 4 * 15));
    auto item = prepare(c,
                        "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty, min_stock_qty) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Stock, reserved and minimum quantities repeat every 50, 7 and 5 items, so they meet in many
    // combinations. Item 54 has stock 4, reserved 5 and minimum 12, which puts it below its
    // minimum.
    for (int i = 1; i <= kItems; ++i)
        run(item, std::int64_t(i), fmt::format("SKU-{}", i), fmt::format("Vật tư {}", i), double(i % 50),
            double(i % 7), double(i % 5 * 3));
    static const char* kQuoteStatuses[] = {"draft", "sent", "approved", "pending_approval", "negotiating",
                                           "rejected", "superseded", "expired"};
    auto quote = prepare(c,
                         "INSERT INTO quotes (id, quote_code, version, status, issue_date, valid_until, total_amount, "
                         "created_by_id, customer_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Two neighbouring rows form one quotation code with two versions: rows 1 and 2 are BG-1
    // versions 1 and 2, rows 3 and 4 are BG-2.
    for (int i = 1; i <= kQuotes; ++i)
        run(quote, std::int64_t(i), fmt::format("BG-{}", (i + 1) / 2), std::int64_t(2 - i % 2), kQuoteStatuses[i % 8],
            day_text(i % 365), day_text(i % 365 + 20), std::int64_t(1'000'000 + i), user(i),
            std::int64_t(i % kCustomers + 1));
    // "confirmed" stands at both ends, so two orders in five have that status.
    static const char* kOrderStatuses[] = {"confirmed", "partially_delivered", "delivered", "cancelled", "confirmed"};
    auto order = prepare(c,
                         "INSERT INTO sales_orders (id, so_code, customer_id, status, deposit_required, deposit_paid, "
                         "deposit_status, subtotal, total_amount, created_by_id, quote_id, created_at, "
                         "reservation_expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    auto line = prepare(c,
                        "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, "
                        "reserved_qty, delivered_qty, unit_price, net_unit_price, vat_percent, line_total) "
                        "VALUES (?1, ?2, ?3, ?4, 'x', ?5, ?6, ?7, ?8, ?8, 10, ?9)");
    auto note = prepare(c,
                        "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, delivery_date, status, "
                        "einvoice_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto note_line = prepare(c,
                             "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, "
                             "returned_qty, actual_unit_cost) VALUES (?1, ?2, 'x', ?3, ?4, ?5)");
    // Each pass writes one order, its delivery note with the same id, and a note line for every
    // order line. The order and the note share `cust`, so a walk-in order has a walk-in note.
    for (int i = 1; i <= kOrders; ++i) {
        const bool walk_in = i % 20 == 0;
        const std::optional<std::int64_t> cust = walk_in ? std::nullopt : std::optional<std::int64_t>(i % kCustomers + 1);
        const std::int64_t deposit = i % 10 == 0 ? 1'000'000 : 0;
        // The totals agree with the lines below: three lines of 2 × 500 000 make the subtotal of 3
        // 000 000, and 10% VAT brings it to 3 300 000. Orders divisible by 7 get a reservation
        // expiry; the others hold an empty string there, not NULL.
        run(order, std::int64_t(i), fmt::format("SO-{}", i), cust, kOrderStatuses[i % 5], deposit,
            std::int64_t(i % 3 ? 0 : deposit), deposit ? "unpaid" : "not_required", std::int64_t(3'000'000),
            std::int64_t(3'300'000), user(i), std::int64_t(i), day_text(i % 365) + " 09:00:00",
            i % 7 == 0 ? fmt::format("{}T10:00:00Z", day_text(i % 365)) : std::string());
        // The test for 13 comes first, so note 143, divisible by both 11 and 13, is pending and
        // not invoiced.
        const std::string status = i % 13 == 0 ? "pending_dispatch" : i % 11 == 0 ? "invoiced" : "delivered";
        run(note, std::int64_t(i), fmt::format("DN-{}", i), std::int64_t(i), cust, day_text(i % 365 + 2), status,
            i % 2 ? std::string("HD-1") : std::string());
        for (int l = 0; l < kLinesPerOrder; ++l) {
            // Line ids are computed so that other rows can name them without a lookup: order 1
            // owns 3, 4 and 5, order 2 owns 6, 7 and 8. The ranges stay apart as long as `l` is
            // below kLinesPerOrder.
            const std::int64_t id = std::int64_t(i) * kLinesPerOrder + l;
            run(line, id, std::int64_t(i), std::int64_t((i + l) % kItems + 1), fmt::format("SKU-{}", (i + l) % kItems + 1),
                2.0, l == 0 ? 1.0 : 0.0, 1.0, std::int64_t(500'000), std::int64_t(1'000'000));
            // In one note out of nine, the third line has its single delivered unit returned.
            run(note_line, std::int64_t(i), id, 1.0, l == 2 && i % 9 == 0 ? 1.0 : 0.0, std::int64_t(400'000));
        }
    }
    auto payment = prepare(c,
                           "INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, "
                           "payment_date, method, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    auto allocation = prepare(c,
                              "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                              "VALUES (?1, 'so', ?2, ?3)");
    for (int i = 1; i <= kPayments; ++i) {
        const bool ap = i % 8 == 0;
        const int so = i % kOrders + 1;
        // The partner uses the same formula as the customer of order `so`, so a receipt for an
        // order with a customer names that customer.
        run(payment, std::int64_t(i), ap ? "ap" : i % 40 == 1 ? "ar_refund" : "ar", ap ? "po" : i % 10 == 3 ? "customer" : "so",
            std::int64_t(ap ? i % kPurchaseOrders + 1 : so), std::int64_t(so % kCustomers + 1), std::int64_t(500'000),
            day_text(i % 365 + 3), i % 50 == 0 ? "offset" : "bank_transfer", i % 60 == 0 ? "voided" : "posted");
        // Numbers ending in 3 are odd and so never divisible by 8, which makes these exactly a
        // tenth of the payments. The two shares add up to the payment's 500 000. Payment 3 has
        // `so` 4 and is split over orders 4 and 6.
        if (!ap && i % 10 == 3) {
            run(allocation, std::int64_t(i), std::int64_t(so), std::int64_t(300'000));
            run(allocation, std::int64_t(i), std::int64_t((so + 1) % kOrders + 1), std::int64_t(200'000));
        }
    }
    auto supplier = prepare(c, "INSERT INTO suppliers (id, name) VALUES (?1, ?2)");
    for (int i = 1; i <= kSuppliers; ++i) run(supplier, std::int64_t(i), fmt::format("NCC {}", i));
    auto po = prepare(c,
                      "INSERT INTO purchase_orders (id, po_code, supplier_id, status, order_date, ap_due_date, "
                      "total_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto po_line = prepare(c,
                           "INSERT INTO purchase_order_items (po_id, sales_order_item_id, sku, item_name, ordered_qty, "
                           "received_qty, unit_cost, vat_percent, line_total) "
                           "VALUES (?1, ?2, ?3, 'x', 10, ?4, 100000, 10, 1000000)");
    auto receipt = prepare(c,
                           "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
                           "VALUES (?1, ?2, ?3, ?4, '[]')");
    static const char* kPoStatuses[] = {"ordered", "partially_received", "received", "cancelled", "draft"};
    for (int i = 1; i <= kPurchaseOrders; ++i) {
        const std::optional<std::int64_t> sup = i % 25 == 0 ? std::nullopt : std::optional<std::int64_t>(i % kSuppliers + 1);
        run(po, std::int64_t(i), fmt::format("PO-{}", i), sup, kPoStatuses[i % 5], day_text(i % 365),
            day_text(i % 365 + 30), std::int64_t(1'100'000));
        // One purchase line in four is bought for a sales-order line.
        const std::optional<std::int64_t> so_item =
            i % 4 == 0 ? std::optional<std::int64_t>(std::int64_t(i * 7 % kOrders + 1) * kLinesPerOrder) : std::nullopt;
        run(po_line, std::int64_t(i), so_item, fmt::format("SKU-{}", i % kItems + 1), double(i % 3 * 5));
        // Skips the orders whose line above received 0, so a receipt exists only where goods came
        // in.
        if (i % 3) run(receipt, fmt::format("GRN-{}", i), std::int64_t(i), day_text(i % 365 + 5), std::int64_t(500'000));
    }
    auto sourcing = prepare(c, "INSERT INTO sourcing_requests (item_name, status, requested_by_id) VALUES ('x', ?1, ?2)");
    for (int i = 0; i < 5000; ++i) run(sourcing, i % 3 ? "priced" : "pending_sourcing", user(i));
    auto rma = prepare(c,
                       "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, status, credit_note_amount, created_by_id) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    static const char* kRmaTypes[] = {"warranty", "sales_return_good", "hot_swap", "rtv"};
    // Ticket 1 belongs to order 21 and ticket 5000 wraps round to order 1. These order numbers
    // leave remainder 1 when divided by 20, so none of them is a walk-in order. A credit amount
    // goes only with index 1, "sales_return_good".
    for (int i = 1; i <= 5000; ++i)
        run(rma, fmt::format("RMA-{}", i), kRmaTypes[i % 4], std::int64_t(i * 20 % kOrders + 1),
            i % 3 ? "received" : "resolved", std::int64_t(i % 4 == 1 ? 100'000 : 0), user(i));
    BENCH_CHECK(c.exec("COMMIT"));
    // No ANALYZE: the program never runs it, and with statistics of a
    // column that is mostly NULL (purchase lines bought for no order line)
    // SQLite stops using that column's index in the shortage reader.
}

// The quotation lines (two a quotation, but 30 on quotation 1) and the
// stock movements; run after `populate`.
inline void populate_click_extras(db::Connection& c) {
    BENCH_CHECK(c.exec("BEGIN"));
    auto line = prepare(c,
                        "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, quantity, "
                        "unit_price, cost_price, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    auto add = [&](int quote, int n) {
        for (int l = 0; l < n; ++l) {
            const int item = (quote * 7 + l) % kItems + 1;
            run(line, std::int64_t(quote), std::int64_t(l), std::int64_t(item), fmt::format("SKU-{}", item),
                fmt::format("Vật tư {}", item), double(l % 4 + 1), std::int64_t(250'000), std::int64_t(180'000),
                std::int64_t(250'000 * (l % 4 + 1)));
        }
    };
    add(1, 30);
    for (int q = 2; q <= kQuotes; ++q) add(q, 2);
    // One customer in a hundred carries a name a user types without its
    // diacritics ("nguyen duc").
    BENCH_CHECK(c.exec("UPDATE customers SET name = 'Nguyễn Đức ' || name WHERE id % 100 = 0"));
    auto move = prepare(c,
                        "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                        "stock_after, unit_cost, reference_code, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    static const char* kTypes[] = {"in", "out", "adjust", "in"};
    for (int i = 1; i <= 100000; ++i) {
        const int item = i % kItems + 1;
        const char* type = kTypes[i % 4];
        // Only "out" begins with 'o'; it takes 1 away, while "in" and "adjust" add 2.
        const double delta = type[0] == 'o' ? -1.0 : 2.0;
        run(move, std::int64_t(item), fmt::format("SKU-{}", item), fmt::format("Vật tư {}", item), type, delta,
            double(i % 50), std::int64_t(150'000), fmt::format("PN-{}", i), day_text(i % 365) + " 08:00:00");
    }
    BENCH_CHECK(c.exec("COMMIT"));
}

}  // namespace zarem::bench::realistic
