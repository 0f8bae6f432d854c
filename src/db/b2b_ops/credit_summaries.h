#pragma once
// Customer receivables, computed on demand from the documents and never
// stored: what was ordered, what was delivered (VAT included), what came in
// and went back, what the sales returns credited, and how old the unpaid
// deliveries are. Six queries for all customers at once, seven for some of
// them, whatever their number; all the rest is done in memory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

// One customer's figures, whole đồng.
struct CustomerCreditSummary {
    std::int64_t customer_id = 0;
    std::string customer_name;  // company name, else the name
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::int64_t total_so_value = 0;         // orders not cancelled
    std::int64_t open_so_count = 0;          // confirmed or partially delivered
    std::int64_t total_delivered_value = 0;  // VAT included
    std::int64_t total_invoiced_value = 0;   // the part on invoiced notes
    std::int64_t total_paid_ar = 0;          // receipts less refunds, at least 0
    std::int64_t total_credit_notes = 0;
    std::int64_t outstanding_ar = 0;
    std::int64_t undelivered_so_backlog = 0;
    std::int64_t customer_advance_credit = 0;
    std::int64_t overdue_ar = 0;  // past due date (delivery + terms), at most outstanding_ar
    std::int64_t bucket_0_30 = 0;
    std::int64_t bucket_31_60 = 0;
    std::int64_t bucket_over_60 = 0;
    std::int64_t excess_over_orders = 0;
    // total_delivered_value split by sales order id: the delivered lines of
    // each order, so a document's order table adds up to its summary.
    std::map<std::int64_t, std::int64_t> delivered_value_by_order{};
    bool operator==(const CustomerCreditSummary&) const = default;
};

// One summary per customer, newest customer first. With an owner (a user
// id) every figure counts only the documents of that user's own sales
// orders, but every customer is still listed; an owner that is blank after
// trimming owns nothing and gets an empty list. Holds the lock for the whole
// run so every query sees one state of the database.
Result<std::vector<CustomerCreditSummary>> compute_customer_credit_summaries(
    const db::SharedDatabase& shared, std::optional<std::string_view> owner);

// Without an owner.
Result<std::vector<CustomerCreditSummary>> load_customer_credit_summaries_all(
    const db::SharedDatabase& shared);

// A Sales user gets the figures of his own orders, and nothing at all when
// his id is blank (an unidentified Sales session must not see every
// receivable); every other role gets those of all orders.
Result<std::vector<CustomerCreditSummary>> load_customer_credit_summaries_for_role(
    const db::SharedDatabase& shared, UserRole role, std::string_view user_id);

// One customer's summary, equal to that customer's entry of the whole run
// with the same owner, read through that customer's rows only; none when
// the customer does not exist or the owner is blank.
Result<std::optional<CustomerCreditSummary>> compute_customer_credit_summary(
    const db::SharedDatabase& shared, std::int64_t customer_id, std::optional<std::string_view> owner);

// The one-customer form of load_customer_credit_summaries_for_role.
Result<std::optional<CustomerCreditSummary>> load_customer_credit_summary_for_role(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role, std::string_view user_id);

// How many customers of the run above with the same owner have an overdue
// amount above 0, without working out every summary.
Result<std::int64_t> count_overdue_customers(const db::SharedDatabase& shared, std::optional<std::string_view> owner);
// With the owner load_customer_credit_summaries_for_role gives the role.
Result<std::int64_t> count_overdue_customers_for_role(const db::SharedDatabase& shared, UserRole role,
                                                      std::string_view user_id);

// The aging of open delivered amounts, on its own so that its rules can be
// read and tested apart from the queries.
struct ReceivableEntry {
    std::string delivery_date;  // as stored
    std::int64_t dn_id = 0;
    std::int64_t so_id = 0;
    std::int64_t open_amount = 0;
};
struct ReceivableCreditNote {
    std::optional<std::int64_t> dn_id;
    std::optional<std::int64_t> so_id;
    std::int64_t amount = 0;
};
struct OrderReceipt {
    std::int64_t so_id = 0;
    std::int64_t amount = 0;
};
struct ReceivableAging {
    std::int64_t overdue = 0;  // before the cap at the outstanding amount
    std::int64_t bucket_0_30 = 0;
    std::int64_t bucket_31_60 = 0;
    std::int64_t bucket_over_60 = 0;
    bool operator==(const ReceivableAging&) const = default;
};

// Settles the entries (in delivery order) with the credit notes (their
// delivery note first, then their order, the rest into the pool), then the
// receipts tied to orders out of `net_receipts`, then the pool oldest entry
// first, and ages what stays open: overdue once delivery date + terms is
// before today, bucketed by days since delivery (an unreadable date counts
// as 0 days and never overdue).
ReceivableAging age_receivable_entries(std::vector<ReceivableEntry> entries,
                                       const std::vector<ReceivableCreditNote>& credit_notes,
                                       const std::vector<OrderReceipt>& order_receipts,
                                       std::int64_t net_receipts, std::int32_t payment_terms_days,
                                       std::string_view today);

}  // namespace zarem::b2b
