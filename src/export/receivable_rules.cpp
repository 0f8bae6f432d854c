/*
 * Works out what sales orders still owe, how old that debt is and how a statement's rows lead to
 * its balance. Delivered value less payments and credit notes gives a signed figure per order;
 * ageing adds up the positive ones by days past due and fits them to the customer's balance.
 * Credit notes are indexed once, when OrderCreditNotes is built, and only looked up afterwards.
 * Money is whole int64 amounts, added and subtracted with saturation.
 */
#include "export/receivable_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "models/money.h"
#include "utils/text.h"

namespace zarem {
namespace {


bool status_is(std::string_view status, std::string_view code) {
    return equals_ignore_ascii_case(trim_text(status), code);
}

// Days since 1970-01-01 of a "YYYY-MM-DD" head, when it is a real date.
std::optional<std::int64_t> day_number(std::string_view text) {
    // Only the first ten bytes are read, so a date followed by a time is accepted too.
    if (text.size() < 10) return std::nullopt;
    const std::string_view s = text.substr(0, 10);
    if (s[4] != '-' || s[7] != '-') return std::nullopt;
    int v[3] = {};
    const std::string_view parts[3] = {s.substr(0, 4), s.substr(5, 2), s.substr(8, 2)};
    for (int i = 0; i < 3; ++i) {
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return std::nullopt;
            v[i] = v[i] * 10 + (c - '0');
        }
    }
    using namespace std::chrono;
    const year_month_day ymd{year{v[0]}, month{static_cast<unsigned>(v[1])},
                             day{static_cast<unsigned>(v[2])}};
    // ok() refuses days such as 2023-02-30. Year 0 is tested separately because chrono counts it
    // as a valid year.
    if (v[0] == 0 || !ymd.ok()) return std::nullopt;
    return sys_days(ymd).time_since_epoch().count();
}

}  // namespace

bool counts_as_order_credit_note(const RmaTicket& ticket) {
    return !status_is(ticket.status, "cancelled") && ticket.credit_note_amount >= 1;
}

OrderCreditNotes::OrderCreditNotes(std::span<const RmaTicket> tickets) {
    for (const RmaTicket& t : tickets) {
        if (!counts_as_order_credit_note(t)) continue;
        // A usable id wins even when the ticket also has a code, so each ticket lands in one map
        // at most. Without either, the ticket is dropped.
        if (t.so_id && *t.so_id >= 1) {
            by_id_[*t.so_id] = add_money_saturating(by_id_[*t.so_id], t.credit_note_amount);
        } else if (const std::string code = trim_text(t.so_code); !code.empty()) {
            auto& sum = by_code_[ascii_upper(code)];
            sum = add_money_saturating(sum, t.credit_note_amount);
        }
    }
}

// Adding both maps cannot count a ticket twice. An order with 100 credited by id and 50 by code
// gets 150. Codes are trimmed and upper-cased here exactly as when the map was filled; the two
// must stay alike or lookups miss.
std::int64_t OrderCreditNotes::of(const SalesOrder& order) const {
    std::int64_t credited = 0;
    if (auto it = by_id_.find(order.id); it != by_id_.end()) credited = it->second;
    if (const std::string code = ascii_upper(trim_text(order.so_code)); !code.empty())
        if (auto it = by_code_.find(code); it != by_code_.end()) credited = add_money_saturating(credited, it->second);
    return credited;
}

// A basis of 1000 with 700 paid and 400 credited gives owed -100, hence remaining 0 and excess
// 100. A negative credit counts as 0, while a negative paid amount is kept and raises what is
// owed.
SalesOrderOwed sales_order_owed(std::int64_t basis, std::int64_t paid, std::int64_t credited) {
    SalesOrderOwed o{basis, paid, std::max<std::int64_t>(credited, 0), 0};
    o.owed = sub_money_saturating(sub_money_saturating(basis, paid), o.credited);
    return o;
}

std::int64_t sales_order_delivered_value(const SalesOrder& order) {
    const std::string status = ascii_lower(trim_text(order.status));
    if (status == "cancelled") return 0;
    const std::int64_t total = std::max<std::int64_t>(order.total_amount, 0);
    const double ordered = order.tot_ord;
    // With a total of 1000, 3 delivered of 4 ordered counts 750. Delivering more than ordered is
    // capped at the full total, and a ratio within 1e-6 of 1 returns the total itself, so
    // floating-point noise cannot shift it.
    if (std::isfinite(ordered) && ordered > 1e-9) {
        double delivered = order.tot_del;
        if (!std::isfinite(delivered) || delivered < 0) delivered = 0;
        const double ratio = std::min(delivered / ordered, 1.0);
        if (ratio <= 1e-9) return 0;
        if (std::fabs(ratio - 1.0) <= 1e-6) return total;
        return std::clamp<std::int64_t>(round_money(static_cast<double>(total) * ratio),
                                        0, total);
    }
    // Reached only without a usable ordered quantity, where the status alone decides between
    // nothing and the full total. A status not listed here, blank included, counts in full.
    static const char* const before_delivery[] = {"confirmed", "draft", "pending_deposit", "pending",
                                                  "reserved"};
    for (const char* s : before_delivery)
        if (status == s) return 0;
    return total;
}

std::int64_t sales_order_delivered_value(const ExportCreditSummary& summary, const SalesOrder& order) {
    if (!summary.delivered_value_by_order) return sales_order_delivered_value(order);
    if (ascii_lower(trim_text(order.status)) == "cancelled") return 0;
    // Once the summary has a breakdown, an order absent from it counts 0; there is no return to
    // the quantity-based estimate, which would add value the summary does not hold.
    const auto it = summary.delivered_value_by_order->find(order.id);
    return it == summary.delivered_value_by_order->end() ? 0 : std::max<std::int64_t>(it->second, 0);
}

ArAgingBuckets compute_ar_aging_buckets(const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                        std::int32_t payment_terms_days, std::string_view statement_date,
                                        const OrderCreditNotes& credit_notes) {
    const std::int64_t balance = summary.outstanding_ar;
    if (balance < 1) return {};

    const ArAgingBuckets pre{std::max<std::int64_t>(summary.bucket_0_30, 0),
                             std::max<std::int64_t>(summary.bucket_31_60, 0),
                             std::max<std::int64_t>(summary.bucket_over_60, 0)};
    // Precomputed buckets are returned as they are, without being fitted to the balance.
    if (add_money_saturating(add_money_saturating(pre.days_0_30, pre.days_31_60), pre.over_60) > 0) return pre;

    const auto statement_day = day_number(statement_date);
    const std::int64_t terms = std::max<std::int32_t>(payment_terms_days, 0);
    std::int64_t sum_0_30 = 0, sum_31_60 = 0, sum_over_60 = 0;
    for (const auto& order : orders) {
        if (status_is(order.status, "cancelled")) continue;
        const std::int64_t open =
            sales_order_owed(sales_order_delivered_value(summary, order), order.paid_amount, credit_notes.of(order)).owed;
        if (open <= 0) continue;
        const auto order_day = day_number(order.created_at);
        if (statement_day && order_day) {
            // Age runs from the due date, so an order not yet due has a negative age and falls in
            // the first bucket. Ordered 73 days before the statement on 30-day terms, it is 43
            // days old and goes to 31-60.
            const std::int64_t age = *statement_day - (*order_day + terms);
            if (age <= 30)
                sum_0_30 = add_money_saturating(sum_0_30, open);
            else if (age <= 60)
                sum_31_60 = add_money_saturating(sum_31_60, open);
            else
                sum_over_60 = add_money_saturating(sum_over_60, open);
        } else {
            // Without two readable dates no age can be computed, so the amount stays in the
            // youngest bucket.
            sum_0_30 = add_money_saturating(sum_0_30, open);
        }
    }

    if (add_money_saturating(add_money_saturating(sum_0_30, sum_31_60), sum_over_60) <= 0) return {balance, 0, 0};
    ArAgingBuckets out;
    // Oldest first: a balance of 100 against sums of 50, 40 and 80 gives 80 over 60 days, 20 in
    // 31-60 and 0 in 0-30. When the sums fall short of the balance, the rest goes to 0-30, so the
    // three buckets always add up to the balance.
    out.over_60 = std::min(sum_over_60, balance);
    out.days_31_60 = std::min(sum_31_60, std::max<std::int64_t>(balance - out.over_60, 0));
    out.days_0_30 = std::max<std::int64_t>(balance - out.over_60 - out.days_31_60, 0);
    return out;
}

std::int64_t statement_net_balance(std::int64_t balance, std::int64_t advance) {
    if (balance >= 1) return balance;
    if (balance < 0) return balance;
    // The advance matters only at a zero balance: 0 with an advance of 50 gives -50.
    return advance >= 1 ? sub_money_saturating(0, advance) : 0;
}

StatementOrderReconciliation reconcile_statement_orders(std::int64_t rows_remaining, std::int64_t rows_excess,
                                                        std::int64_t net_balance, std::int64_t printed_balance,
                                                        std::string balance_label) {
    StatementOrderReconciliation r;
    r.lines.push_back({kStatementRowsTotalLabel, rows_remaining});
    // running holds the sum of the lines so far, and each later step adds just the gap to its next
    // target. Rows 300, excess 50 and a net and printed balance of 200 give 300, -50, -50, then
    // 200.
    std::int64_t running = rows_remaining;
    if (rows_excess >= 1) {
        r.lines.push_back({kStatementOverpaidLabel, sub_money_saturating(0, rows_excess)});
        running = sub_money_saturating(running, rows_excess);
    }
    if (const std::int64_t unallocated = sub_money_saturating(net_balance, running); unallocated != 0) {
        // Money in that no order carries takes the balance down; delivered
        // value or a refund no listed order carries takes it up.
        r.lines.push_back({unallocated < 0 ? kStatementUnallocatedLabel : kStatementUnlistedLabel, unallocated});
        running = net_balance;
    }
    // For a customer in credit, net -80 printed as 0 adds a line of +80.
    if (const std::int64_t advance = sub_money_saturating(printed_balance, running); advance != 0) {
        r.lines.push_back({kStatementAdvanceLabel, advance});
    }
    r.lines.push_back({std::move(balance_label), printed_balance});
    return r;
}

}  // namespace zarem
