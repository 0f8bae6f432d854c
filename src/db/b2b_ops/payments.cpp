/*
 * Records payment vouchers and lists them for the customer and voucher views. A voucher's input is
 * first checked without the database into a CheckedVoucher, which is then passed by reference
 * through one immediate transaction, where a missing partner can still be filled in from an order.
 * Expenses and customer refunds take one path, receipts and supplier payments the other, which
 * settles named orders or spreads the amount over the oldest open ones. Both paths insert the
 * voucher first, then bring the paid figures of the orders it touches up to date, and read the
 * stored rows back before the commit. The list functions take the same database lock but only
 * read.
 */
#include "db/b2b_ops/payments.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "models/money.h"
#include "models/voucher_limits.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {

// Matches the marker that reference_of stores when a voucher settles no order; surrounding spaces
// and letter case do not matter.
bool is_advance_voucher_ref(std::string_view ref_code) {
    return equals_ignore_ascii_case(trim_text(ref_code), kAdvanceVoucherRef);
}

// The advance marker is an internal value, so it comes out as an empty string; every other
// reference is printed trimmed.
std::string printed_voucher_ref(std::string_view ref_code) {
    return is_advance_voucher_ref(ref_code) ? std::string() : trim_text(ref_code);
}

std::string printed_voucher_ref_or_dash(std::string_view ref_code) {
    std::string ref = printed_voucher_ref(ref_code);
    return ref.empty() ? std::string("—") : ref;
}

// Only "ar" and "ap" have a text. Any other direction gives an empty string, as reference_of is
// the one place that sets the advance marker and it serves those two directions.
std::string advance_voucher_description(std::string_view direction) {
    const std::string d = ascii_lower(trim_text(direction));
    if (d == "ar") return "Thu tiền tạm ứng / trả trước của khách hàng (chưa phân bổ vào đơn hàng)";
    if (d == "ap") return "Chi tạm ứng / trả trước cho nhà cung cấp (chưa phân bổ vào đơn mua hàng)";
    return {};
}
namespace {

using db::Connection;

// An empty or NULL company name falls back to the personal name.
constexpr std::string_view kCustomerNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM customers WHERE id = ?1";
constexpr std::string_view kSupplierNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM suppliers WHERE id = ?1";
constexpr std::string_view kRefundOrderSql =
    "SELECT so_code, customer_id, customer_name FROM sales_orders WHERE id = ?1";
// Both sums come back in one row, 0 and 0 when the customer has no records. A missing status
// counts as posted. Offset methods are left out on both sides, so only cash and bank receipts
// raise what can be refunded.
constexpr std::string_view kRefundableSql =
    "SELECT "
    "COALESCE(SUM(CASE WHEN direction = 'ar' THEN amount ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN direction = 'ar_refund' THEN amount ELSE 0 END), 0) "
    "FROM payment_records WHERE direction IN ('ar', 'ar_refund') AND partner_id = ?1 "
    "AND LOWER(TRIM(COALESCE(status, 'posted'))) <> 'voided' "
    "AND LOWER(COALESCE(method, '')) NOT IN ('offset', 'cn_offset')";
// A new voucher starts as posted, with empty void fields and synced 0. The parameters follow the
// argument order in insert_voucher: ?14 is the local time for created_at, ?15 the UTC time for
// updated_at.
constexpr std::string_view kInsertVoucherSql =
    "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
    "partner_name, amount, payment_date, method, bank_ref, note, confirmed_by, event_id, "
    "created_at, updated_at, status, void_reason, voided_by, voided_at, expense_category, synced) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'posted', '', '', "
    "'', ?16, 0)";
constexpr std::string_view kSoForAllocationSql =
    "SELECT so_code, customer_id, customer_name, status, total_amount FROM sales_orders WHERE id = ?1";
constexpr std::string_view kPoForAllocationSql =
    "SELECT po_code, supplier_id, supplier_name, status, total_amount FROM purchase_orders "
    "WHERE id = ?1";
constexpr std::string_view kSoCreditNotesSql =
    "SELECT COALESCE(SUM(credit_note_amount), 0) FROM rma_tickets WHERE so_id = ?1 "
    "AND status <> 'cancelled' AND ticket_type IN ('sales_return_good', 'sales_return_defective')";
// The sort order is the FIFO order of allocate_fifo; the id breaks ties between orders created at
// the same time, so the same data gives the same split.
constexpr std::string_view kOpenSalesOrdersSql =
    "SELECT id, so_code, total_amount FROM sales_orders WHERE customer_id = ?1 "
    "AND status <> 'cancelled' ORDER BY created_at ASC, id ASC";
// Leaves out drafts as well as cancelled orders, the same two states check_allocation refuses for
// a purchase order, so automatic and manual allocation accept the same orders.
constexpr std::string_view kOpenPurchaseOrdersSql =
    "SELECT id, po_code, total_amount FROM purchase_orders WHERE supplier_id = ?1 "
    "AND status NOT IN ('draft', 'cancelled') ORDER BY order_date ASC, id ASC";
constexpr std::string_view kInsertAllocationSql =
    "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
// ap_paid_amount is overwritten with a fresh sum, not increased, so repeating the update cannot
// count a payment twice.
constexpr std::string_view kWritePoPaidSql =
    "UPDATE purchase_orders SET ap_paid_amount = ?1, updated_at = ?2 WHERE id = ?3";

const std::string& voucher_by_id_sql() {
    // Built once, on first use. The shared column list keeps the columns in the order the payment
    // record reader expects.
    static const std::string s =
        std::string("SELECT ") + std::string(db::kPaymentRecordColumns) +
        " FROM payment_records WHERE id = ?1";
    return s;
}
const std::string& allocations_of_voucher_sql() {
    static const std::string s = std::string("SELECT ") +
                                 std::string(db::kPaymentAllocationColumns) +
                                 " FROM payment_allocations WHERE payment_id = ?1 ORDER BY id ASC";
    return s;
}
const std::string& customer_payments_sql() {
    static const std::string s =
        std::string("SELECT ") + db::qualified_columns("p", db::kPaymentRecordColumns) +
        " FROM payment_records p WHERE p.direction IN ('ar', 'ar_refund') AND p.partner_id = ?1 "
        "ORDER BY p.id DESC";
    return s;
}

// The receipts of one customer that touch a Sales user's own orders, shown
// as far as they concern those orders. ?1 is the user id, ?2 the customer.
const std::string& own_customer_payments_sql() {
    // A receipt can cover orders of several Sales users, so its code and amount are rebuilt from
    // this user's allocations. With 10,000,000 split as 6,000,000 on his order and 4,000,000 on a
    // colleague's, he sees 6,000,000 and his own order code. A voucher without allocation rows,
    // such as a refund tied to one order, keeps its stored code and amount and is found through
    // ref_id.
    static const std::string s = [] {
        std::string own(sales_order_owned_by_user_sql());
        std::string own_allocs =
            "FROM payment_allocations a JOIN sales_orders so ON so.id = a.ref_id "
            "WHERE a.payment_id = p.id AND a.ref_type = 'so' AND " + own;
        std::string has_allocs =
            "EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id)";
        // The columns are written out by hand because two of them are computed. They go to the
        // same row reader as customer_payments_sql, so their number and order must stay in step
        // with db::kPaymentRecordColumns.
        return "SELECT p.id, p.cloud_id, p.direction, p.ref_type, p.ref_id, "
               "CASE WHEN " + has_allocs + " THEN COALESCE((SELECT GROUP_CONCAT(so.so_code, ', ') " +
               own_allocs + "), '') ELSE p.ref_code END, "
               "p.partner_id, p.partner_name, "
               "CASE WHEN " + has_allocs + " THEN COALESCE((SELECT SUM(a.allocated_amount) " +
               own_allocs + "), 0) ELSE p.amount END, "
               "p.payment_date, p.method, p.bank_ref, p.note, p.confirmed_by, p.event_id, "
               "p.created_at, p.updated_at, p.status, p.void_reason, p.voided_by, p.voided_at, "
               "p.expense_category "
               "FROM payment_records p WHERE p.direction IN ('ar', 'ar_refund') AND p.partner_id = ?2 "
               "AND ((p.ref_type = 'so' AND p.ref_id > 0 AND EXISTS (SELECT 1 FROM sales_orders so "
               "WHERE so.id = p.ref_id AND " + own + ")) OR EXISTS (SELECT 1 " + own_allocs + ")) "
               "ORDER BY p.id DESC";
    }();
    return s;
}

// Sales and purchase orders have separate ids that can be equal, so each join also tests ref_type.
// The outer joins keep an allocation whose order is not found or has a blank code: sales order 12
// then shows as "SO#12".
constexpr std::string_view kAllocationRefsSql =
    "SELECT a.ref_type, "
    "CASE WHEN a.ref_type = 'so' THEN COALESCE(NULLIF(TRIM(so.so_code), ''), 'SO#' || a.ref_id) "
    "WHEN a.ref_type = 'po' THEN COALESCE(NULLIF(TRIM(po.po_code), ''), 'PO#' || a.ref_id) "
    "ELSE '#' || a.ref_id END, "
    "a.allocated_amount "
    "FROM payment_allocations a "
    "LEFT JOIN sales_orders so ON a.ref_type = 'so' AND so.id = a.ref_id "
    "LEFT JOIN purchase_orders po ON a.ref_type = 'po' AND po.id = a.ref_id "
    "WHERE a.payment_id = ?1 ORDER BY a.id ASC";

std::string normalized(std::string_view text) { return ascii_lower(trim_text(text)); }

// Compares exactly, so the method must already have gone through normalized().
bool is_offset_method(std::string_view method) {
    return method == "offset" || method == "cn_offset";
}

// An allocation that passed its checks.
struct Allocation {
    std::string ref_type;
    std::string code;
    std::int64_t ref_id = 0;
    std::int64_t amount = 0;
};

// The checked input: what is known before the database is opened.
struct CheckedVoucher {
    std::string direction;
    std::string method;
    std::string payment_date;
    // Empty unless the input gave an id above 0; fill_partner may set it later from an order.
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
    std::string expense_category;
    std::string expected_type;            // "so" / "po" for receipts and supplier payments
    std::vector<Allocation> requested;    // merged, in first-appearance order, codes still empty
};

// Needs no database, so bad input is refused before the lock is taken. What depends on stored
// orders, such as open amounts and order partners, is left to check_allocation and
// record_money_out.
Result<CheckedVoucher> check_voucher_input(const PaymentVoucherInput& input) {
    CheckedVoucher v;
    if (input.amount < 1) return fail("Số tiền thanh toán phải lớn hơn 0");
    v.direction = normalized(input.direction);
    if (v.direction != "ar" && v.direction != "ap" && v.direction != "expense" &&
        v.direction != "ar_refund")
        return fail(fmt::format(
            "Loại chứng từ thanh toán không hợp lệ: {} (chỉ hỗ trợ ar, ap, expense, ar_refund)",
            v.direction));
    // A blank method means a bank transfer; an unknown one is an error.
    v.method = is_blank(input.method) ? std::string("bank_transfer") : normalized(input.method);
    if (v.method != "bank_transfer" && v.method != "cash" && !is_offset_method(v.method))
        return fail(fmt::format(
            "Phương thức thanh toán không hợp lệ: {} (chỉ hỗ trợ bank_transfer, cash, offset, "
            "cn_offset)",
            v.method));
    const bool money_out_only = v.direction == "expense" || v.direction == "ar_refund";
    // kRefundableSql does not count offset methods, so a refund stored with one would not lower
    // what can still be refunded.
    if (money_out_only && is_offset_method(v.method))
        return fail(
            "Phiếu chi phí và hoàn tiền khách hàng chỉ chấp nhận tiền mặt (cash) hoặc chuyển khoản "
            "(bank_transfer)");
    v.payment_date = trim_text(input.payment_date);
    if (v.payment_date.empty()) {
        v.payment_date = today_date_text();
    } else if (!is_calendar_date_text(v.payment_date)) {
        // The cash book, aging and the statement all read this date.
        return fail(fmt::format("Ngày chứng từ không hợp lệ: {}", v.payment_date));
    }
    // Zero and negative ids count as no partner given.
    if (input.partner_id && *input.partner_id > 0) v.partner_id = input.partner_id;
    v.partner_name = trim_text(input.partner_name);
    v.expense_category = trim_text(input.expense_category);
    // Allocations of an expense or refund are not checked here. record_money_out looks at them
    // only to link a refund to its order, and does not use their amounts.
    if (money_out_only) return v;

    v.expected_type = v.direction == "ar" ? "so" : "po";
    std::int64_t running = 0;
    for (const auto& a : input.allocations) {
        if (a.amount < 1) return fail("Số tiền phân bổ cho mỗi chứng từ phải lớn hơn 0");
        std::string type = is_blank(a.ref_type) ? v.expected_type : normalized(a.ref_type);
        if (type != v.expected_type)
            return fail(fmt::format("Loại chứng từ phân bổ '{}' không khớp với hướng thanh toán '{}'",
                                    type, v.direction));
        // The total is checked after each line, so a voucher of 5,000,000 with lines of 3,000,000
        // and 2,500,000 fails on the second at 5,500,000. The saturating sum keeps huge amounts
        // from wrapping around to a small or negative total. A total below the voucher amount is
        // accepted.
        running = add_money_saturating(running, a.amount);
        if (running > input.amount)
            return fail(fmt::format("Tổng số tiền phân bổ ({} đ) vượt quá tổng số tiền chứng từ ({} đ)",
                                    money_message_text(running), money_message_text(input.amount)));
        // Lines for the same order must be merged, because check_allocation compares each entry
        // with the open amount before any allocation is stored. With 100 open, two lines of 60
        // would each pass alone; merged to 120 they are refused.
        auto same = std::find_if(v.requested.begin(), v.requested.end(), [&](const Allocation& r) {
            return r.ref_type == type && r.ref_id == a.ref_id;
        });
        if (same != v.requested.end())
            same->amount = add_money_saturating(same->amount, a.amount);
        else
            v.requested.push_back({type, "", a.ref_id, a.amount});
    }
    // No allocations means automatic FIFO, which finds the orders through the partner.
    // allocate_fifo relies on this check when it dereferences partner_id.
    if (v.requested.empty() && !v.partner_id)
        return fail("Phân bổ tự động FIFO bắt buộc chọn đối tác (khách hàng / nhà cung cấp)");
    return v;
}

Result<std::int64_t> so_credit_notes(Connection& conn, std::int64_t so_id) {
    return ZTRY(conn.query_i64(kSoCreditNotesSql, so_id)).value_or(0);
}

// What is still to be received on a sales order: its total less the net
// receipts and the credit notes of its returns; never below 0.
Result<std::int64_t> so_open_amount(Connection& conn, std::int64_t so_id, std::int64_t total) {
    std::int64_t received = ZTRY(sum_so_ar_receipts(conn, so_id));
    std::int64_t credits = ZTRY(so_credit_notes(conn, so_id));
    // An order of 10,000,000 with 7,000,000 received and 4,000,000 in credit notes comes to
    // -1,000,000 and so reads as 0 open.
    return std::max<std::int64_t>(0, sub_money_saturating(sub_money_saturating(total, received), credits));
}

// The order total less its supplier payments, never below 0. Unlike so_open_amount it has no
// separate term for credits.
Result<std::int64_t> po_open_amount(Connection& conn, std::int64_t po_id, std::int64_t total) {
    std::int64_t paid = ZTRY(sum_po_ap_payments(conn, po_id));
    return std::max<std::int64_t>(0, sub_money_saturating(total, paid));
}

// A voucher must not carry one partner and pay another partner's order: the
// money would count for the one and the order would read paid for the other.
Status require_same_partner(const CheckedVoucher& v, std::optional<std::int64_t> doc_partner,
                            std::string_view code) {
    // There is a mismatch only when both sides name a partner; a voucher or an order without one
    // passes.
    if (!v.partner_id || !doc_partner || *v.partner_id == *doc_partner) return {};
    if (v.expected_type == "po")
        return fail(fmt::format(
            "Đơn mua hàng {} thuộc nhà cung cấp khác với đối tác của phiếu chi", code));
    return fail(fmt::format("Đơn hàng {} thuộc khách hàng khác với đối tác của phiếu", code));
}

// Fills gaps and never replaces what is already set. On a voucher without a partner, the first
// order checked that has one decides it, and require_same_partner then holds the later orders to
// the same partner.
void fill_partner(CheckedVoucher& v, std::optional<std::int64_t> id, const std::string& name) {
    if (!v.partner_id && id) v.partner_id = id;
    if (v.partner_name.empty()) v.partner_name = trim_text(name);
}

// Checks one requested allocation against its stored order and returns it with the order code
// filled in. It can also complete the partner on v, so the order in which allocations are checked
// matters.
Result<Allocation> check_allocation(Connection& conn, CheckedVoucher& v, Allocation a) {
    const bool is_so = a.ref_type == "so";
    auto st = ZTRY(conn.prepare(is_so ? kSoForAllocationSql : kPoForAllocationSql));
    ZTRY(st.bind(1, a.ref_id));
    if (!ZTRY(st.step()))
        return fail(is_so ? fmt::format("Không tìm thấy đơn hàng (SO ID #{})", a.ref_id)
                          : fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", a.ref_id));
    std::string code = ZTRY(st.get_text(0));
    auto partner = ZTRY(st.get_opt_i64(1));
    std::string partner_name = ZTRY(st.get_text(2));
    std::string status = ZTRY(st.get_text(3));
    std::int64_t total = ZTRY(st.get_i64(4));
    // The row's values have been copied out, so the statement is let go before further queries run
    // on the same connection.
    st = db::Statement{};
    if (is_so) {
        if (status == "cancelled")
            return fail(fmt::format("Không thể phân bổ thu tiền cho đơn hàng {} đã hủy", code));
        std::int64_t open = ZTRY(so_open_amount(conn, a.ref_id, total));
        if (open < a.amount)
            return fail(fmt::format("Số tiền phân bổ ({} đ) vượt quá số dư còn phải thu của {} ({} đ)",
                                    money_message_text(a.amount), code, money_message_text(open)));
    } else {
        // A draft purchase order takes no payment, whereas for a sales order only the cancelled
        // state is refused.
        if (status == "draft" || status == "cancelled")
            return fail(fmt::format(
                "Không thể phân bổ chi AP cho đơn mua hàng {} ở trạng thái '{}' (cần xác nhận đặt "
                "hàng trước)",
                code, status));
        std::int64_t open = ZTRY(po_open_amount(conn, a.ref_id, total));
        if (open < a.amount)
            return fail(fmt::format("Số tiền phân bổ ({} đ) vượt quá công nợ còn lại của {} ({} đ)",
                                    money_message_text(a.amount), code, money_message_text(open)));
    }
    ZTRY(require_same_partner(v, partner, code));
    fill_partner(v, partner, partner_name);
    a.code = std::move(code);
    return a;
}

// Oldest open orders of the partner first, until the amount is used up.
Result<std::vector<Allocation>> allocate_fifo(Connection& conn, const CheckedVoucher& v,
                                              std::int64_t amount) {
    struct Candidate {
        std::int64_t id;
        std::string code;
        std::int64_t total;
    };
    const bool is_so = v.expected_type == "so";
    std::vector<Candidate> candidates;
    {
        // The list is read to the end and its statement closed with this block before the open
        // amounts are queried.
        auto st = ZTRY(conn.prepare(is_so ? kOpenSalesOrdersSql : kOpenPurchaseOrdersSql));
        ZTRY(st.bind(1, *v.partner_id));
        while (ZTRY(st.step()))
            candidates.push_back({ZTRY(st.get_i64(0)), ZTRY(st.get_text(1)), ZTRY(st.get_i64(2))});
    }
    std::vector<Allocation> out;
    std::int64_t remainder = amount;
    for (const auto& c : candidates) {
        if (remainder < 1) break;
        std::int64_t open = is_so ? ZTRY(so_open_amount(conn, c.id, c.total))
                                  : ZTRY(po_open_amount(conn, c.id, c.total));
        // Settled orders are skipped here because the candidate query looks at the status, not at
        // what is still open.
        if (open < 1) continue;
        // With 10,000,000 to spread and orders open for 4,000,000, 0 and 9,000,000, the shares are
        // 4,000,000 and 6,000,000 and the second order gets no entry.
        std::int64_t share = std::min(remainder, open);
        out.push_back({v.expected_type, c.code, c.id, share});
        remainder -= share;
    }
    // A remainder after the last order gets no entry; the voucher still carries the full amount.
    // An empty list means the partner had nothing open, and reference_of then marks the voucher as
    // an advance.
    return out;
}

struct VoucherRef {
    std::string ref_type;
    std::int64_t ref_id = 0;
    std::string ref_code;
};

// Chooses what the voucher row points to: the partner when nothing was allocated, the order when
// there is just one, otherwise "multi" with id 0, where the allocation rows hold the real links.
VoucherRef reference_of(const CheckedVoucher& v, const std::vector<Allocation>& allocs) {
    if (allocs.empty())
        return {v.direction == "ar" ? "customer" : "supplier", v.partner_id.value_or(0), std::string(kAdvanceVoucherRef)};
    if (allocs.size() == 1) return {allocs[0].ref_type, allocs[0].ref_id, allocs[0].code};
    if (allocs.size() <= 3) {
        std::string codes;
        for (const auto& a : allocs) {
            if (!codes.empty()) codes += ", ";
            codes += a.code;
        }
        return {"multi", 0, codes};
    }
    // Keeps the code short for four or more orders: five of them give the first two codes and
    // "(+3)".
    return {"multi", 0,
            fmt::format("{}, {} (+{})", allocs[0].code, allocs[1].code, allocs.size() - 2)};
}

// Taken once per voucher, so the voucher, its allocations and the order updates share the same
// times.
struct Stamps {
    std::string utc;
    std::string local;
    std::string event_id;
};

Result<std::int64_t> insert_voucher(Connection& conn, const CheckedVoucher& v,
                                    const PaymentVoucherInput& input, const VoucherRef& ref,
                                    const Stamps& stamps) {
    // Stores the whole voucher amount, which can be more than the sum of its allocations.
    ZTRY(conn.execute(kInsertVoucherSql, v.direction, ref.ref_type, ref.ref_id, ref.ref_code,
                      v.partner_id, v.partner_name, input.amount, v.payment_date, v.method,
                      trim_text(input.bank_ref), trim_text(input.note),
                      trim_text(input.confirmed_by), stamps.event_id, stamps.local, stamps.utc,
                      v.expense_category));
    // Must be read right after the insert, since adding allocation rows would change the last row
    // id.
    return conn.last_insert_rowid();
}

// Runs inside the open transaction, so it sees the rows just written, and the caller gets what the
// database holds rather than the input. Expenses and refunds have no allocation rows, so their
// list is empty.
Result<RecordedPaymentVoucher> read_back(Connection& conn, std::int64_t id) {
    RecordedPaymentVoucher out;
    out.record = ZTRY(db::query_row_payment_record(conn, voucher_by_id_sql(), id));
    auto st = ZTRY(conn.prepare(allocations_of_voucher_sql()));
    ZTRY(st.bind(1, id));
    out.allocations = ZTRY(db::collect_payment_allocation_rows(st));
    return out;
}

Result<RecordedPaymentVoucher> record_money_out(Connection& conn, CheckedVoucher& v,
                                                const PaymentVoucherInput& input,
                                                const Stamps& stamps) {
    // A refund names its order only when exactly one order was chosen.
    std::optional<std::int64_t> linked_so;
    std::string linked_code;
    // With no allocation, or with several, the refund is booked on the customer and not on an
    // order.
    if (v.direction == "ar_refund" && input.allocations.size() == 1 &&
        input.allocations[0].ref_id > 0) {
        std::string type = normalized(input.allocations[0].ref_type);
        // A blank type is taken as a sales order, as for receipts.
        if (type.empty() || type == "so") {
            std::int64_t so_id = input.allocations[0].ref_id;
            auto st = ZTRY(conn.prepare(kRefundOrderSql));
            ZTRY(st.bind(1, so_id));
            if (ZTRY(st.step())) {
                linked_code = ZTRY(st.get_text(0));
                auto customer = ZTRY(st.get_opt_i64(1));
                std::string customer_name = ZTRY(st.get_text(2));
                v.expected_type = "so";
                // Comes before linked_so is set, so a refund is never tied to an order of a
                // different known customer.
                ZTRY(require_same_partner(v, customer, linked_code));
                fill_partner(v, customer, customer_name);
                linked_so = so_id;
            }
        }
    }
    if (v.direction == "ar_refund") {
        // Checked after the order lookup, because the order may have supplied the customer.
        if (!v.partner_id)
            return fail("Hoàn tiền dư cho khách hàng (ar_refund) bắt buộc chọn khách hàng");
        auto st = ZTRY(conn.prepare(kRefundableSql));
        ZTRY(st.bind(1, *v.partner_id));
        std::int64_t receipts = 0, refunds = 0;
        if (ZTRY(st.step())) {
            receipts = ZTRY(st.get_i64(0));
            refunds = ZTRY(st.get_i64(1));
        }
        // The limit is for the customer as a whole, not for the linked order: 8,000,000 received
        // and 3,000,000 already refunded leave 5,000,000, so a refund of 6,000,000 is refused. The
        // floor of 0 applies only to the figure in the message.
        std::int64_t refundable = sub_money_saturating(receipts, refunds);
        if (refundable < input.amount)
            return fail(fmt::format(
                "Số tiền hoàn khách ({} đ) vượt quá số tiền đã thu còn có thể hoàn ({} đ)",
                money_message_text(input.amount), money_message_text(std::max<std::int64_t>(refundable, 0))));
    }

    VoucherRef ref;
    if (v.direction == "expense")
        ref = {"expense", 0, v.expense_category.empty() ? std::string("CHI-PHI") : v.expense_category};
    else if (linked_so)
        ref = {"so", *linked_so, linked_code};
    else
        ref = {"customer", v.partner_id.value_or(0),
               fmt::format("HOAN-KH-{}", v.partner_id.value_or(0))};

    std::int64_t id = ZTRY(insert_voucher(conn, v, input, ref, stamps));
    // Runs after the insert so that the new refund is in the table when the order is settled
    // again.
    if (linked_so) ZTRY(recompute_sales_order_settlement(conn, *linked_so, std::nullopt, stamps.utc));
    return read_back(conn, id);
}

Result<RecordedPaymentVoucher> record_money_in_or_ap(Connection& conn, CheckedVoucher& v,
                                                     const PaymentVoucherInput& input,
                                                     const Stamps& stamps) {
    std::vector<Allocation> accepted;
    if (!v.requested.empty()) {
        // Every allocation is checked before the first row is written. check_allocation may set
        // the partner on v, which insert_voucher then stores.
        for (auto& a : v.requested) accepted.push_back(ZTRY(check_allocation(conn, v, a)));
    } else {
        accepted = ZTRY(allocate_fifo(conn, v, input.amount));
    }
    // Applies to FIFO results too: a payment that would reach too many orders is refused as a
    // whole, not cut off at the limit.
    if (accepted.size() > kVoucherAllocationsMax)
        return fail(fmt::format("Một chứng từ thu/chi phân bổ được cho tối đa {} chứng từ; chứng từ này cần {}. "
                                "Hãy tách thành nhiều chứng từ.",
                                kVoucherAllocationsMax, accepted.size()));

    VoucherRef ref = reference_of(v, accepted);
    // The voucher row goes in first because each allocation row needs its id.
    std::int64_t id = ZTRY(insert_voucher(conn, v, input, ref, stamps));
    for (const auto& a : accepted)
        ZTRY(conn.execute(kInsertAllocationSql, id, a.ref_type, a.ref_id, a.amount, stamps.local));

    std::vector<std::int64_t> orders;
    std::unordered_set<std::int64_t> seen;
    // The id alone is enough to tell orders apart, since all allocations of one voucher have the
    // same type.
    for (const auto& a : accepted)
        if (seen.insert(a.ref_id).second) orders.push_back(a.ref_id);
    for (std::int64_t order_id : orders) {
        if (v.expected_type == "so") {
            ZTRY(recompute_sales_order_settlement(conn, order_id, std::nullopt, stamps.utc));
        } else {
            // Summed again after the allocation rows are stored, so the new payment is part of the
            // figure written to the order.
            std::int64_t paid = ZTRY(sum_po_ap_payments(conn, order_id));
            ZTRY(conn.execute(kWritePoPaidSql, paid, stamps.utc, order_id));
        }
    }
    return read_back(conn, id);
}

}  // namespace

Result<RecordedPaymentVoucher> record_payment_voucher_with_allocations(
    const db::SharedDatabase& shared, const Actor& actor, const PaymentVoucherInput& input) {
    // Permission is settled first, before the input is read or the database locked.
    ZTRY(require_record_voucher_permission(actor));
    CheckedVoucher v = ZTRY(check_voucher_input(input));

    auto db = ZTRY(db::lock_database(shared));
    // An immediate transaction takes the write lock at the start, so no other writer can change
    // the open amounts or the refundable sum between the check and the insert.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Stamps stamps{utc_now_rfc3339(), now_local_datetime_text(), new_event_id()};

    // The stored name is looked up before the branches, so it takes precedence over the name on an
    // order. An expense keeps its partner name as given, and an id that finds no name leaves it
    // empty.
    if (v.partner_id && v.partner_name.empty() && v.direction != "expense") {
        auto name = ZTRY(db->query_text(v.direction == "ap" ? kSupplierNameSql : kCustomerNameSql,
                                        *v.partner_id));
        if (name) v.partner_name = trim_text(*name);
    }

    const bool money_out_only = v.direction == "expense" || v.direction == "ar_refund";
    auto recorded = money_out_only ? ZTRY(record_money_out(*db, v, input, stamps))
                                   : ZTRY(record_money_in_or_ap(*db, v, input, stamps));
    // The only commit; an error in any step above returns before it.
    ZTRY(tx.commit());
    return recorded;
}

Result<std::vector<PaymentRecord>> list_customer_ar_payments_for_role(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role,
    std::string_view user_id) {
    auto db = ZTRY(db::lock_database(shared));
    std::string uid = trim_text(user_id);
    // Every role but Sales gets all receipts and refunds of the customer with their full amounts.
    if (role != UserRole::Sales) {
        auto st = ZTRY(db->prepare(customer_payments_sql()));
        ZTRY(st.bind(1, customer_id));
        return db::collect_payment_record_rows(st);
    }
    // Without a user id a Sales list cannot tell whose orders are whose.
    if (uid.empty()) return std::vector<PaymentRecord>{};
    auto st = ZTRY(db->prepare(own_customer_payments_sql()));
    // The binding order follows the SQL: ?1 is the user id, ?2 the customer.
    ZTRY(st.bind_all(uid, customer_id));
    return db::collect_payment_record_rows(st);
}

// Gives each allocation of a voucher with a readable order code, in the order the rows were
// stored. A voucher without allocations gives an empty list.
Result<std::vector<PaymentAllocationRef>> list_payment_allocations_with_refs(
    const db::SharedDatabase& shared, std::int64_t payment_id) {
    auto db = ZTRY(db::lock_database(shared));
    return db->query_list<PaymentAllocationRef>(
        kAllocationRefsSql,
        [](const db::Statement& r) -> Result<PaymentAllocationRef> {
            return PaymentAllocationRef{ZTRY(r.get_text(0)), ZTRY(r.get_text(1)), ZTRY(r.get_i64(2))};
        },
        payment_id);
}

}  // namespace zarem::b2b
