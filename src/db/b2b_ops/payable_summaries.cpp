#include "db/b2b_ops/payable_summaries.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <sqlite3.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/po_vat_rates.h"
#include "db/sql_text.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

using db::joined_sql;

constexpr std::string_view kSuppliersSql =
    "SELECT id, name, company_name, payment_terms, bank_bin, bank_account_no, "
    "bank_account_holder FROM suppliers ORDER BY id DESC";
// Every order once: the counted ones (a supplier, not cancelled) with their
// figures, the others only for what the payments need to know of them
// (whether money set against them counts).
constexpr std::string_view kOrdersSql =
    "SELECT id, supplier_id, status, total_amount, order_date, ap_due_date FROM purchase_orders";
// The lines once, in the table's order (line id order within an order), for
// the receipts' rates and for the orders received without a receipt (the
// last three columns; the test of the quantity is the database's own).
constexpr std::string_view kOrderLinesSql =
    "SELECT id, po_id, sku, line_total, vat_percent, received_qty > 1e-9, received_qty, unit_cost "
    "FROM purchase_order_items ORDER BY id";
// The receipts alone, in the table's order: their order's supplier and dates
// are already known, and receipts of one order on one date age alike, so the
// order they are met in changes no figure.
constexpr std::string_view kReceiptsSql =
    "SELECT po_id, receipt_date, total_received_value, lines_json FROM goods_receipts";
// The counting vouchers to suppliers once, and every allocation once; what
// is paid and what is set against each order are put together in memory.
constexpr std::string_view kVouchersPart =
    "SELECT p.id, p.partner_id, p.amount, p.ref_type, p.ref_id "
    "FROM payment_records p WHERE p.direction = 'ap' AND p.partner_id IS NOT NULL AND ";
constexpr std::string_view kVouchersSql = joined_sql<kVouchersPart, kVoucherCountsSql>;
constexpr std::string_view kAllocationsSql =
    "SELECT payment_id, ref_type, ref_id, allocated_amount FROM payment_allocations";
constexpr std::string_view kVendorCreditsSql =
    "SELECT COALESCE(vendor_supplier_id, supplier_id), "
    "SUM(CASE WHEN ticket_type = 'rtv' THEN credit_note_amount "
    "WHEN vendor_ap_credit_amount > 0 THEN vendor_ap_credit_amount "
    "WHEN ticket_type IN ('warranty_repair', 'hot_swap') THEN credit_note_amount "
    "ELSE 0 END) "
    "FROM rma_tickets WHERE status <> 'cancelled' "
    "AND (ticket_type = 'rtv' OR closure_outcome = 'vendor_ap_credit') "
    "AND COALESCE(vendor_supplier_id, supplier_id) IS NOT NULL "
    "GROUP BY COALESCE(vendor_supplier_id, supplier_id)";

// The database's own sums, for vouchers whose amounts are not plain whole
// numbers (or so large that their sum could overflow): there the figures
// and the errors are exactly what SQLite's arithmetic gives.
// Money given to a cancelled order does not pay the supplier's other debts:
// a voucher naming one counts nothing, and allocations to one are taken off.
constexpr std::string_view kPaymentsPart =
    "SELECT p.partner_id, SUM(MAX(p.amount - COALESCE((SELECT SUM(a.allocated_amount) "
    "FROM payment_allocations a JOIN purchase_orders po ON po.id = a.ref_id "
    "WHERE a.payment_id = p.id AND a.ref_type = 'po' AND po.status = 'cancelled'), 0), 0)) "
    "FROM payment_records p "
    "WHERE p.direction = 'ap' AND p.partner_id IS NOT NULL AND ";
constexpr std::string_view kPaymentsEndPart =
    " AND NOT (p.ref_type = 'po' AND EXISTS (SELECT 1 FROM purchase_orders po "
    "WHERE po.id = p.ref_id AND po.status = 'cancelled')) "
    "GROUP BY p.partner_id";
constexpr std::string_view kPaymentsSql = joined_sql<kPaymentsPart, kVoucherCountsSql, kPaymentsEndPart>;
constexpr std::string_view kOrderAllocationsPart =
    "SELECT partner_id, po_id, SUM(amount) FROM ("
    "SELECT p.partner_id AS partner_id, a.ref_id AS po_id, a.allocated_amount AS amount "
    "FROM payment_allocations a JOIN payment_records p ON p.id = a.payment_id "
    "JOIN purchase_orders po ON po.id = a.ref_id "
    "WHERE p.direction = 'ap' AND ";
constexpr std::string_view kOrderDirectPart =
    " AND LOWER(TRIM(a.ref_type)) IN ('po', 'purchase_order') AND po.status <> 'cancelled' "
    "UNION ALL "
    "SELECT p.partner_id, p.ref_id, p.amount FROM payment_records p "
    "JOIN purchase_orders po ON po.id = p.ref_id "
    "WHERE p.direction = 'ap' AND ";
constexpr std::string_view kOrderPaymentsEndPart =
    " AND LOWER(TRIM(p.ref_type)) IN ('po', 'purchase_order') AND p.ref_id > 0 "
    "AND NOT EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id) "
    "AND po.status <> 'cancelled'"
    ") WHERE partner_id IS NOT NULL GROUP BY partner_id, po_id "
    "ORDER BY partner_id ASC, po_id ASC";
constexpr std::string_view kOrderPaymentsSql =
    joined_sql<kOrderAllocationsPart, kVoucherCountsSql, kOrderDirectPart, kVoucherCountsSql, kOrderPaymentsEndPart>;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The place of a row by its id: a plain table when the ids are close
// together, as rowids usually are, else a hash map. The first place given
// for an id is kept.
class IdIndex {
public:
    static constexpr std::uint32_t kMissing = static_cast<std::uint32_t>(-1);

    void add(std::int64_t id, std::uint32_t place) { pending_.emplace_back(id, place); }
    void build() {
        if (pending_.empty()) return;
        std::int64_t lo = pending_.front().first, hi = lo;
        for (const auto& [id, place] : pending_) {
            lo = std::min(lo, id);
            hi = std::max(hi, id);
        }
        const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
        if (span < 8 * static_cast<std::uint64_t>(pending_.size()) + 4096) {
            base_ = lo;
            dense_.assign(static_cast<std::size_t>(span) + 1, kMissing);
            for (const auto& [id, place] : pending_) {
                std::uint32_t& slot = dense_[static_cast<std::size_t>(static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(lo))];
                if (slot == kMissing) slot = place;
            }
        } else {
            sparse_.reserve(pending_.size());
            for (const auto& [id, place] : pending_) sparse_.emplace(id, place);
        }
        pending_ = {};
    }
    std::uint32_t find(std::int64_t id) const {
        if (!dense_.empty()) {
            const std::uint64_t at = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(base_);
            return at < dense_.size() ? dense_[static_cast<std::size_t>(at)] : kMissing;
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? kMissing : it->second;
    }

private:
    std::vector<std::pair<std::int64_t, std::uint32_t>> pending_;
    std::int64_t base_ = 0;
    std::vector<std::uint32_t> dense_;
    std::unordered_map<std::int64_t, std::uint32_t> sparse_;
};

// What the payments need to know of any order.
struct OrderState {
    bool cancelled = false;  // status = 'cancelled'
    bool live = false;       // status <> 'cancelled'
    std::uint32_t slot = 0;  // in `orders` + 1 when the order is counted, else 0
};

// A counted order: a supplier, not cancelled.
struct CountedOrder {
    std::int64_t id = 0;
    std::size_t supplier = kNone;  // place in the output, kNone when not on file
    std::string order_date;
    std::string ap_due_date;
    bool past_due = false;  // its due date, trimmed, is set and before today
    bool has_receipt = false;
    std::int64_t received_without_receipt = 0;
    std::uint32_t first_line = 0;  // in `lines` once they are grouped
    std::uint32_t line_count = 0;
    std::int32_t rates = -1;  // in `rates_store` once built
};

struct LineRates {
    std::int64_t id = 0;
    std::uint32_t slot = 0;  // the counted order's slot + 1
    std::string sku;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 0;
};

struct PayableEntry {
    std::string date;
    std::int64_t po_id = 0;
    std::int64_t open_amount = 0;
    bool past_due = false;
};

struct OrderPayment {
    std::int64_t po_id = 0;
    std::int64_t amount = 0;
};

struct SupplierWork {
    std::vector<PayableEntry> entries;
    std::vector<OrderPayment> order_payments;
};

struct Voucher {
    std::int64_t partner_id = 0;
    std::int64_t amount = 0;
    std::int64_t to_cancelled = 0;  // allocated to cancelled orders
    const OrderState* ref_order = nullptr;
    std::int64_t ref_id = 0;
    bool ref_is_po = false;       // ref_type is exactly 'po'
    bool ref_names_order = false;  // a purchase-order reference of an id above 0
    bool has_allocations = false;
};

struct SetAgainstOrder {
    std::int64_t partner_id = 0;
    std::int64_t po_id = 0;
    std::int64_t amount = 0;
};

std::int32_t clamp_percent(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 100));
}

std::int64_t with_vat(std::int64_t value, std::int32_t percent) {
    return add_money_saturating(value, percent_of_amount_rounded(value, percent));
}

std::string date_or(std::string_view primary, std::string_view secondary, std::string_view today) {
    std::string a = trim_text(primary);
    if (!a.empty()) return a;
    std::string b = trim_text(secondary);
    if (!b.empty()) return b;
    return std::string(today);
}

void add_to_bucket(SupplierApSummary& s, std::int64_t days, std::int64_t amount) {
    std::int64_t& bucket = days < 31 ? s.bucket_0_30 : days < 61 ? s.bucket_31_60 : s.bucket_over_60;
    bucket = add_money_saturating(bucket, amount);
}

// Payments made for an order settle that order's receipts first, oldest
// first, as far as the supplier's payments reach; what is left of them and
// the vendor credits then settle the oldest open receipts. What stays open
// is aged by its receipt date and is overdue past its AP due date.
void age_payables(SupplierApSummary& s, SupplierWork& w, std::string_view today,
                  std::vector<std::uint32_t>& by_order) {
    if (w.entries.empty()) return;
    std::stable_sort(w.entries.begin(), w.entries.end(),
                     [](const PayableEntry& a, const PayableEntry& b) {
                         if (a.date != b.date) return a.date < b.date;
                         return a.po_id < b.po_id;
                     });

    std::int64_t pool = 0;
    if (s.total_paid_ap > 0) {
        pool = s.total_paid_ap;
        if (!w.order_payments.empty()) {
            // The entries of each order, in their sorted order.
            by_order.resize(w.entries.size());
            for (std::uint32_t i = 0; i < by_order.size(); ++i) by_order[i] = i;
            std::stable_sort(by_order.begin(), by_order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return w.entries[a].po_id < w.entries[b].po_id;
            });
            for (const auto& payment : w.order_payments) {
                if (pool <= 0) break;
                auto it = std::lower_bound(by_order.begin(), by_order.end(), payment.po_id,
                                           [&](std::uint32_t i, std::int64_t po) { return w.entries[i].po_id < po; });
                std::int64_t left = std::min(payment.amount, pool);
                for (; it != by_order.end() && w.entries[*it].po_id == payment.po_id; ++it) {
                    if (left <= 0) break;
                    PayableEntry& e = w.entries[*it];
                    const std::int64_t take = std::min(left, e.open_amount);
                    if (take <= 0) continue;
                    e.open_amount -= take;
                    left -= take;
                    pool -= take;
                }
            }
        }
    }
    pool = add_money_saturating(pool, std::max<std::int64_t>(s.total_vendor_credits, 0));

    std::int64_t overdue = 0;
    for (auto& e : w.entries) {
        const std::int64_t take = std::min(pool, e.open_amount);
        if (take > 0) {
            e.open_amount -= take;
            pool -= take;
        }
        if (e.open_amount <= 0) continue;
        if (e.past_due) overdue = add_money_saturating(overdue, e.open_amount);
        const std::int64_t days = days_between_date_texts(e.date, today).value_or(0);
        add_to_bucket(s, std::max<std::int64_t>(days, 0), e.open_amount);
        s.open_by_po.push_back({e.po_id, e.open_amount});
    }
    s.overdue_ap = std::min(overdue, s.outstanding_ap);
    // One row per order, in order id order, for the order screens to look up.
    std::sort(s.open_by_po.begin(), s.open_by_po.end(),
              [](const PoLedgerOpen& a, const PoLedgerOpen& b) { return a.po_id < b.po_id; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.open_by_po.size(); ++i) {
        if (kept > 0 && s.open_by_po[kept - 1].po_id == s.open_by_po[i].po_id)
            s.open_by_po[kept - 1].open = add_money_saturating(s.open_by_po[kept - 1].open, s.open_by_po[i].open);
        else
            s.open_by_po[kept++] = s.open_by_po[i];
    }
    s.open_by_po.resize(kept);
}

std::string_view column_text(const db::Statement& st, int i) {
    sqlite3_stmt* raw = st.raw();
    if (sqlite3_column_type(raw, i) != SQLITE_TEXT) return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(raw, i))) : std::string_view();
}

bool is_integer(const db::Statement& st, int i) { return sqlite3_column_type(st.raw(), i) == SQLITE_INTEGER; }

// The database's comparisons, made here so that no row pays for a text
// function: `x = 'po'` holds for that exact text only, and
// `LOWER(TRIM(x)) IN ('po', 'purchase_order')` trims spaces (nothing else)
// and folds ASCII letters (nothing else), as SQLite's own functions do.
bool is_exactly(const db::Statement& st, int i, std::string_view text) {
    return sqlite3_column_type(st.raw(), i) == SQLITE_TEXT && column_text(st, i) == text;
}
bool names_purchase_order(const db::Statement& st, int i) {
    if (sqlite3_column_type(st.raw(), i) != SQLITE_TEXT) return false;
    std::string_view t = column_text(st, i);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    auto folds_to = [&](std::string_view lower) {
        if (t.size() != lower.size()) return false;
        for (std::size_t k = 0; k < t.size(); ++k) {
            const char c = t[k] >= 'A' && t[k] <= 'Z' ? static_cast<char>(t[k] - 'A' + 'a') : t[k];
            if (c != lower[k]) return false;
        }
        return true;
    };
    return folds_to("po") || folds_to("purchase_order");
}

}  // namespace

std::int64_t ledger_open_on_po(const SupplierApSummary& s, std::int64_t po_id) {
    auto it = std::lower_bound(s.open_by_po.begin(), s.open_by_po.end(), po_id,
                               [](const PoLedgerOpen& e, std::int64_t id) { return e.po_id < id; });
    return it != s.open_by_po.end() && it->po_id == po_id ? it->open : 0;
}

Result<std::vector<SupplierApSummary>> compute_supplier_ap_summaries(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    const std::string today = today_date_text();

    std::vector<SupplierApSummary> out;
    IdIndex index;
    {
        auto st = ZTRY(conn.prepare(kSuppliersSql));
        while (ZTRY(st.step())) {
            SupplierApSummary s;
            s.supplier_id = ZTRY(st.get_i64(0));
            s.name = ZTRY(st.get_text(1));
            s.company_name = ZTRY(st.get_text(2));
            s.payment_terms = ZTRY(st.get_text(3));
            s.bank_bin = st.text_or(4);
            s.bank_account_no = st.text_or(5);
            s.bank_account_holder = st.text_or(6);
            index.add(s.supplier_id, static_cast<std::uint32_t>(out.size()));
            out.push_back(std::move(s));
        }
    }
    index.build();
    std::vector<SupplierWork> work(out.size());
    auto supplier = [&](std::int64_t id) -> std::size_t {
        const std::uint32_t at = index.find(id);
        return at == IdIndex::kMissing ? kNone : at;
    };

    std::vector<OrderState> order_states;
    IdIndex order_index;
    std::vector<CountedOrder> orders;
    {
        auto st = ZTRY(conn.prepare(kOrdersSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            OrderState state;
            // status = 'cancelled' and status <> 'cancelled', a NULL status being neither.
            state.cancelled = is_exactly(st, 2, "cancelled");
            state.live = !st.is_null(2) && !state.cancelled;
            if (state.live && !st.is_null(1)) {
                const std::int64_t supplier_id = ZTRY(st.get_i64(1));
                const std::string status = ZTRY(st.get_text(2));
                const std::int64_t total = ZTRY(st.get_i64(3));
                CountedOrder o;
                o.id = id;
                o.order_date = ZTRY(st.get_text(4));
                o.ap_due_date = ZTRY(st.get_text(5));
                const std::string due = trim_text(o.ap_due_date);
                o.past_due = !due.empty() && due < today;
                o.supplier = supplier(supplier_id);
                if (o.supplier != kNone) {
                    SupplierApSummary& sum = out[o.supplier];
                    sum.po_count += 1;
                    if (status == "draft" || status == "ordered" || status == "partially_received")
                        sum.open_po_count += 1;
                    sum.total_po_value = add_money_saturating(sum.total_po_value, total);
                }
                orders.push_back(std::move(o));
                state.slot = static_cast<std::uint32_t>(orders.size());
            }
            order_index.add(id, static_cast<std::uint32_t>(order_states.size()));
            order_states.push_back(state);
        }
    }
    order_index.build();
    auto order_state = [&](std::int64_t id) -> const OrderState* {
        const std::uint32_t at = order_index.find(id);
        return at == IdIndex::kMissing ? nullptr : &order_states[at];
    };
    auto counted_slot = [&](std::int64_t po_id) -> std::uint32_t {
        const OrderState* state = order_state(po_id);
        return state ? state->slot : 0;
    };

    // Only the counted orders' lines matter: their rates price the receipts
    // and their received quantities the orders received without a receipt.
    std::vector<LineRates> lines;
    {
        auto st = ZTRY(conn.prepare(kOrderLinesSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t po_id = ZTRY(st.get_i64(1));
            const std::uint32_t slot = counted_slot(po_id);
            if (slot == 0) continue;
            const std::int32_t percent = clamp_percent(st.i64_or(4, 0));
            if (st.i64_or(5, 0) != 0) {
                // Read as strictly as ever.
                const double qty = ZTRY(st.get_f64(6));
                const std::int64_t cost = ZTRY(st.get_i64(7));
                const std::int64_t value = round_money(qty * static_cast<double>(cost < 1 ? 0 : cost));
                const std::int64_t amount = with_vat(value, percent);
                if (amount > 0) {
                    std::int64_t& total = orders[slot - 1].received_without_receipt;
                    total = add_money_saturating(total, amount);
                }
            }
            LineRates line;
            line.id = id;
            line.slot = slot;
            line.sku = column_text(st, 2);
            line.line_total = st.i64_or(3, 0);
            line.vat_percent = percent;
            orders[slot - 1].line_count += 1;
            lines.push_back(std::move(line));
        }
    }
    {
        // Grouped by order, each order's lines keeping the table's order.
        std::uint32_t next = 0;
        for (auto& o : orders) {
            o.first_line = next;
            next += o.line_count;
        }
        std::vector<std::uint32_t> fill(orders.size(), 0);
        std::vector<LineRates> grouped(lines.size());
        for (auto& line : lines) {
            CountedOrder& o = orders[line.slot - 1];
            grouped[o.first_line + fill[line.slot - 1]++] = std::move(line);
        }
        lines = std::move(grouped);
    }

    // A receipt is priced with its order's line rates exactly as the order's
    // own figures price it; the rates are built once per order with receipts.
    std::vector<PoVatRates> rates_store;
    std::vector<PurchaseOrderItem> scratch_items;
    auto rates_of = [&](CountedOrder& o) -> const PoVatRates& {
        if (o.rates >= 0) return rates_store[static_cast<std::size_t>(o.rates)];
        scratch_items.resize(o.line_count);
        for (std::uint32_t i = 0; i < o.line_count; ++i) {
            const LineRates& l = lines[o.first_line + i];
            PurchaseOrderItem& item = scratch_items[i];
            item.id = l.id;
            item.po_id = o.id;
            item.sku = l.sku;
            item.line_total = l.line_total;
            item.vat_percent = l.vat_percent;
        }
        o.rates = static_cast<std::int32_t>(rates_store.size());
        rates_store.push_back(po_vat_rates(scratch_items));
        return rates_store.back();
    };

    {
        GoodsReceipt receipt;
        auto st = ZTRY(conn.prepare(kReceiptsSql));
        while (ZTRY(st.step())) {
            if (!is_integer(st, 0)) continue;  // names no order
            const std::uint32_t slot = counted_slot(sqlite3_column_int64(st.raw(), 0));
            if (slot == 0) continue;
            CountedOrder& o = orders[slot - 1];
            const std::string receipt_date = ZTRY(st.get_text(1));
            const std::int64_t total_value = ZTRY(st.get_i64(2));
            o.has_receipt = true;
            if (o.supplier == kNone) continue;
            receipt.lines_json.assign(column_text(st, 3));
            receipt.total_received_value = total_value;
            const std::int64_t amount = goods_receipt_value_with_vat(rates_of(o), receipt);
            if (amount <= 0) continue;
            out[o.supplier].total_received_value = add_money_saturating(out[o.supplier].total_received_value, amount);
            work[o.supplier].entries.push_back({date_or(receipt_date, o.order_date, today), o.id, amount, o.past_due});
        }
    }

    // Orders received without any goods receipt (older data, imports): their
    // received lines at cost with VAT, dated with the order.
    for (const CountedOrder& o : orders) {
        if (o.has_receipt || o.received_without_receipt <= 0 || o.supplier == kNone) continue;
        out[o.supplier].total_received_value =
            add_money_saturating(out[o.supplier].total_received_value, o.received_without_receipt);
        work[o.supplier].entries.push_back({date_or(o.order_date, "", today), o.id, o.received_without_receipt,
                                           o.past_due});
    }

    // Payments. Whole amounts whose sum cannot overflow are summed here;
    // anything else is left to the database's own sums below.
    bool plain = true;
    std::vector<Voucher> vouchers;
    IdIndex voucher_index;
    std::uint64_t magnitude = 0;  // Σ |amount|
    bool huge = false;
    auto add_magnitude = [&](std::int64_t v) {
        const std::uint64_t m = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        if (__builtin_add_overflow(magnitude, m, &magnitude)) huge = true;
    };
    {
        auto st = ZTRY(conn.prepare(kVouchersSql));
        while (ZTRY(st.step())) {
            if (!is_integer(st, 1) || !is_integer(st, 2)) {
                plain = false;
                break;
            }
            Voucher v;
            v.partner_id = sqlite3_column_int64(st.raw(), 1);
            v.amount = sqlite3_column_int64(st.raw(), 2);
            add_magnitude(v.amount);
            v.ref_is_po = is_exactly(st, 3, "po");
            if (is_integer(st, 4)) {
                v.ref_id = sqlite3_column_int64(st.raw(), 4);
                v.ref_order = order_state(v.ref_id);
                v.ref_names_order = v.ref_id > 0 && names_purchase_order(st, 3);
            }
            voucher_index.add(sqlite3_column_int64(st.raw(), 0), static_cast<std::uint32_t>(vouchers.size()));
            vouchers.push_back(v);
        }
    }
    voucher_index.build();
    std::vector<SetAgainstOrder> set_against;
    if (plain) {
        auto st = ZTRY(conn.prepare(kAllocationsSql));
        while (ZTRY(st.step())) {
            if (!is_integer(st, 0)) continue;  // belongs to no voucher
            const std::uint32_t at = voucher_index.find(sqlite3_column_int64(st.raw(), 0));
            if (at == IdIndex::kMissing) continue;
            Voucher& v = vouchers[at];
            v.has_allocations = true;
            if (!is_integer(st, 2)) continue;  // names no order
            const OrderState* order = order_state(sqlite3_column_int64(st.raw(), 2));
            if (!order) continue;
            const bool to_cancelled = order->cancelled && is_exactly(st, 1, "po");
            const bool to_order = order->live && names_purchase_order(st, 1);
            if (!to_cancelled && !to_order) continue;
            if (!is_integer(st, 3)) {
                plain = false;
                break;
            }
            const std::int64_t amount = sqlite3_column_int64(st.raw(), 3);
            if (to_cancelled) {
                add_magnitude(amount);
                if (__builtin_add_overflow(v.to_cancelled, amount, &v.to_cancelled)) {
                    plain = false;
                    break;
                }
            }
            if (to_order) {
                add_magnitude(amount);
                set_against.push_back({v.partner_id, sqlite3_column_int64(st.raw(), 2), amount});
            }
        }
    }
    // Below 2^63 in all, no sum or difference of these amounts overflows,
    // in whatever order it is taken.
    if (huge || magnitude >= (std::uint64_t{1} << 63)) plain = false;
    {
        auto st = ZTRY(conn.prepare(kVendorCreditsSql));
        while (ZTRY(st.step())) {
            const std::size_t s = supplier(ZTRY(st.get_i64(0)));
            const std::int64_t sum = ZTRY(st.get_i64(1));
            if (s != kNone) out[s].total_vendor_credits = sum;
        }
    }
    if (plain) {
        std::unordered_map<std::int64_t, std::int64_t> paid;
        for (const Voucher& v : vouchers) {
            if (!(v.ref_is_po && v.ref_order && v.ref_order->cancelled)) {
                std::int64_t& sum = paid[v.partner_id];
                sum += std::max<std::int64_t>(v.amount - v.to_cancelled, 0);
            }
            if (!v.has_allocations && v.ref_names_order && v.ref_order && v.ref_order->live)
                set_against.push_back({v.partner_id, v.ref_id, v.amount});
        }
        for (const auto& [partner, sum] : paid) {
            const std::size_t s = supplier(partner);
            if (s != kNone) out[s].total_paid_ap = sum;
        }
        std::sort(set_against.begin(), set_against.end(), [](const SetAgainstOrder& a, const SetAgainstOrder& b) {
            return a.partner_id != b.partner_id ? a.partner_id < b.partner_id : a.po_id < b.po_id;
        });
        for (std::size_t i = 0; i < set_against.size();) {
            std::size_t j = i;
            std::int64_t sum = 0;
            for (; j < set_against.size() && set_against[j].partner_id == set_against[i].partner_id &&
                   set_against[j].po_id == set_against[i].po_id;
                 ++j)
                sum += set_against[j].amount;
            const std::size_t s = supplier(set_against[i].partner_id);
            if (s != kNone && sum > 0) work[s].order_payments.push_back({set_against[i].po_id, sum});
            i = j;
        }
    } else {
        {
            auto st = ZTRY(conn.prepare(kPaymentsSql));
            while (ZTRY(st.step())) {
                const std::size_t s = supplier(ZTRY(st.get_i64(0)));
                const std::int64_t sum = ZTRY(st.get_i64(1));
                if (s != kNone) out[s].total_paid_ap = sum;
            }
        }
        auto st = ZTRY(conn.prepare(kOrderPaymentsSql));
        while (ZTRY(st.step())) {
            const std::size_t s = supplier(ZTRY(st.get_i64(0)));
            const std::int64_t po_id = ZTRY(st.get_i64(1));
            const std::int64_t sum = ZTRY(st.get_i64(2));
            if (s != kNone && sum > 0) work[s].order_payments.push_back({po_id, sum});
        }
    }

    std::vector<std::uint32_t> by_order;
    for (std::size_t i = 0; i < out.size(); ++i) {
        SupplierApSummary& s = out[i];
        const std::int64_t balance = sub_money_saturating(
            sub_money_saturating(s.total_received_value, s.total_paid_ap), s.total_vendor_credits);
        s.outstanding_ap = std::max<std::int64_t>(balance, 0);
        // Below 0 the supplier owes us: his credit, shown as such rather
        // than lost in a 0 owed.
        s.credit_balance = balance < 0 ? sub_money_saturating(0, balance) : 0;
        age_payables(s, work[i], today, by_order);
    }
    return out;
}

}  // namespace zarem::b2b
