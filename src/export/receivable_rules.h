#pragma once
// Receivable rules shared by the AR statement and the AR reconciliation
// workbook: how much of a sales order counts as delivered, and how old the
// open balance is.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_records.h"
#include "models/business_records.h"

namespace zarem {

// The part of the order's total that counts as delivered (whole đồng), from
// the sums of ordered and delivered quantities of its lines. Cancelled
// orders count 0; otherwise the total scaled by delivered/ordered; an order
// without quantities counts 0 while it is still before delivery (confirmed,
// draft, pending_deposit, pending, reserved) and in full afterwards.
std::int64_t sales_order_delivered_value(const SalesOrder& order);

// The order's delivered value as the customer's summary counts it: its
// delivered lines when the summary breaks its total down by order (so the
// rows add up to the summary), else sales_order_delivered_value. Cancelled
// orders count 0.
std::int64_t sales_order_delivered_value(const ExportCreditSummary& summary, const SalesOrder& order);

// The credit notes set against each sales order, from tickets that are
// credit notes (the loaders keep only live sales returns): a ticket counts
// when it is not cancelled and credits at least 1 đồng, on the order of its
// id, else on the order of its code (never both).
class OrderCreditNotes {
public:
    OrderCreditNotes() = default;
    explicit OrderCreditNotes(std::span<const RmaTicket> tickets);
    std::int64_t of(const SalesOrder& order) const;

private:
    std::map<std::int64_t, std::int64_t> by_id_;
    std::map<std::string, std::int64_t> by_code_;
};

bool counts_as_order_credit_note(const RmaTicket& ticket);

// What one order still owes against a basis (the delivered value on the
// statement, the ageing and the reconciliation; the order total on the
// order's own documents): the basis less what was received on the order
// (net of refunds) less its credit notes. Every figure a document states
// about what an order owes comes from here, so the order's PDF, workbook and
// VietQR never ask for what the statement says was credited back.
struct SalesOrderOwed {
    std::int64_t basis = 0, paid = 0, credited = 0;
    std::int64_t owed = 0;  // signed: below 0 when paid or credited beyond the basis
    std::int64_t remaining() const { return owed > 0 ? owed : 0; }
    std::int64_t excess() const { return owed < 0 ? -owed : 0; }
};
SalesOrderOwed sales_order_owed(std::int64_t basis, std::int64_t paid, std::int64_t credited);

struct ArAgingBuckets {
    std::int64_t days_0_30 = 0, days_31_60 = 0, over_60 = 0;
    bool operator==(const ArAgingBuckets&) const = default;
};

// The AR balance split by age. Precomputed amounts of the summary win; else
// the open delivered value of each order is aged from its due date (order
// date + terms) to the statement date, and the buckets are fitted to the
// balance oldest first.
// Each order's open value is what sales_order_owed leaves of its delivered
// value with its credit notes taken off.
ArAgingBuckets compute_ar_aging_buckets(const ExportCreditSummary& summary, std::span<const SalesOrder> orders,
                                        std::int32_t payment_terms_days, std::string_view statement_date,
                                        const OrderCreditNotes& credit_notes = {});

// The lines under a statement's order table that carry its rows to the
// balance it prints. Each row is floored at 0, so an order paid or credited
// beyond what was delivered drops its excess from the column: that excess
// is a line of its own, as is money the orders do not account for (receipts
// not allocated to an order, credit notes of no listed order) and, when the
// customer is in credit, the advance that brings the balance to what is
// printed. The lines add up: rows total + every adjustment = printed balance.
struct StatementBalanceLine {
    std::string label;
    std::int64_t amount = 0;  // signed as it adds
};
struct StatementOrderReconciliation {
    std::vector<StatementBalanceLine> lines;  // first the rows' total, last the balance
    // Whether anything stands between the rows' total and the balance.
    bool has_adjustments() const { return lines.size() > 2; }
};

// rows_remaining: the sum of the printed (floored) rows; rows_excess: what
// those rows lost to the floor; net_balance: delivered less settled, signed
// (negative when the customer has paid ahead); printed_balance: the balance
// figure the document prints; balance_label its caption.
StatementOrderReconciliation reconcile_statement_orders(std::int64_t rows_remaining, std::int64_t rows_excess,
                                                        std::int64_t net_balance, std::int64_t printed_balance,
                                                        std::string balance_label);

// Delivered less settled, signed, from a summary whose balance is floored
// at 0 with the customer's credit kept apart as an advance.
std::int64_t statement_net_balance(std::int64_t balance, std::int64_t advance);

inline constexpr const char* kStatementRowsTotalLabel = "Cộng còn nợ theo đơn hàng:";
inline constexpr const char* kStatementOverpaidLabel = "Trả thừa trên đơn hàng (ứng trước, trừ vào dư nợ):";
inline constexpr const char* kStatementUnallocatedLabel = "Thu / bù trừ chưa phân bổ vào đơn hàng:";
inline constexpr const char* kStatementUnlistedLabel = "Phát sinh chưa gắn đơn hàng trong bảng:";
inline constexpr const char* kStatementOtherLabel = "Hoàn tiền vượt số đã thu:";
inline constexpr const char* kStatementAdvanceLabel = "Dư có khách hàng (tiền ứng trước):";

}  // namespace zarem
