#include "db/b2b_ops/credit_summaries.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/row_reads.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// The statements of one run, with or without the owner condition on every
// sales order `so` they touch (bound to the trimmed owner id as ?1), and
// with or without the condition that keeps one customer (bound as ?2). The
// customer condition sits beside the partner or customer column each query
// groups by, so one customer's run reads through the existing indexes and
// gives exactly that customer's rows of the whole run.
struct SummaryQueries {
    std::string customers, orders, delivered, receipts, refunds, credit_notes, order_receipts;
    // The delivered lines in no order, with only what their amounts need.
    std::string delivered_amounts;
    // Set for the whole run without an owner: replaces `receipts` and `refunds`.
    std::string receipts_and_refunds;
};

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

constexpr std::string_view kCustomersSql =
    "SELECT id, COALESCE(NULLIF(company_name, ''), name), credit_limit, payment_terms_days "
    "FROM customers";

SummaryQueries build_queries(bool with_owner, bool one_customer) {
    const std::string own =
        with_owner ? join({" AND ", sales_order_owned_by_user_sql()}) : std::string();
    const std::string counts(kVoucherCountsSql);
    auto only = [&](std::string_view column) {
        return one_customer ? join({" AND ", column, " = ?2"}) : std::string();
    };
    const std::string partner = only("p.partner_id");
    SummaryQueries q;
    q.customers = join({kCustomersSql, one_customer ? " WHERE id = ?2" : "", " ORDER BY id DESC"});
    // A whole run reads every order: one pass over the table grouped in a
    // sorter, where walking the customer index looks each order up apart
    // (over twice as slow on 100,000 orders). One customer's run keeps the index.
    q.orders = join({"SELECT so.customer_id, COALESCE(SUM(so.total_amount), 0), "
                     "SUM(CASE WHEN so.status IN ('confirmed', 'partially_delivered') THEN 1 ELSE 0 END) "
                     "FROM sales_orders so", one_customer ? "" : " NOT INDEXED", " WHERE so.customer_id IS NOT NULL AND so.status <> 'cancelled'",
                     only("so.customer_id"), own, " GROUP BY so.customer_id"});
    // Note by note, each note's lines together: the notes and their orders
    // are filtered before any line is read, and the run puts the notes in
    // date order itself, where sorting every line in SQL cost a quarter of
    // the statement's time.
    q.delivered = join(
        {"SELECT dn.customer_id, dn.id, dn.so_id, dn.delivery_date, dn.status, dn.einvoice_no, "
         "dni.delivered_qty, soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, "
         "soi.vat_percent, so.subtotal, so.discount_amount "
         "FROM delivery_notes dn", one_customer ? "" : " NOT INDEXED",
         " CROSS JOIN sales_orders so ON so.id = dn.so_id "
         "CROSS JOIN delivery_note_items dni ON dni.dn_id = dn.id "
         "CROSS JOIN sales_order_items soi ON soi.id = dni.so_item_id "
         "WHERE dn.customer_id IS NOT NULL AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
         "AND so.status <> 'cancelled'",
         only("dn.customer_id"), own});
    q.delivered_amounts = join(
        {"SELECT dn.customer_id, dn.id, dn.delivery_date, "
         "dni.delivered_qty, soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, "
         "soi.vat_percent, so.subtotal, so.discount_amount "
         "FROM delivery_note_items dni "
         "JOIN delivery_notes dn ON dn.id = dni.dn_id "
         "JOIN sales_order_items soi ON soi.id = dni.so_item_id "
         "JOIN sales_orders so ON so.id = dn.so_id "
         "WHERE dn.customer_id IS NOT NULL AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
         "AND so.status <> 'cancelled'",
         only("dn.customer_id"), own});
    if (!with_owner && !one_customer) {
        // Receipts and refunds of every customer in one pass over the table
        // (a sum of no row is NULL: that customer has none of that kind).
        q.receipts_and_refunds = join(
            {"SELECT p.partner_id, SUM(CASE WHEN p.direction = 'ar' THEN p.amount END), "
             "SUM(CASE WHEN p.direction = 'ar_refund' THEN p.amount END) FROM payment_records p NOT INDEXED "
             "WHERE p.direction IN ('ar', 'ar_refund') AND p.partner_id IS NOT NULL AND ",
             counts, " GROUP BY p.partner_id"});
    }
    if (!with_owner) {
        q.receipts = join({"SELECT p.partner_id, SUM(p.amount) FROM payment_records p "
                           "WHERE p.direction = 'ar' AND p.partner_id IS NOT NULL AND ",
                           counts, partner, " GROUP BY p.partner_id"});
        q.refunds = join({"SELECT p.partner_id, SUM(p.amount) FROM payment_records p "
                          "WHERE p.direction = 'ar_refund' AND p.partner_id IS NOT NULL AND ",
                          counts, partner, " GROUP BY p.partner_id"});
        q.credit_notes = join(
            {"SELECT r.customer_id, r.dn_id, r.so_id, r.credit_note_amount FROM rma_tickets r "
             "WHERE r.customer_id IS NOT NULL AND r.status <> 'cancelled' "
             "AND r.credit_note_amount > 0 "
             "AND r.ticket_type IN ('sales_return_good', 'sales_return_defective')",
             only("r.customer_id"), " ORDER BY r.id ASC"});
    } else {
        // Only what went to the user's own orders: the allocations to them,
        // and the unallocated receipts that name one of them.
        q.receipts = join(
            {"SELECT partner_id, SUM(amount) FROM ("
             "SELECT p.partner_id AS partner_id, a.allocated_amount AS amount "
             "FROM payment_allocations a JOIN payment_records p ON p.id = a.payment_id "
             "JOIN sales_orders so ON so.id = a.ref_id "
             "WHERE a.ref_type = 'so' AND p.direction = 'ar' AND p.partner_id IS NOT NULL AND ",
             counts, partner, own,
             " UNION ALL "
             "SELECT p.partner_id, p.amount FROM payment_records p "
             "JOIN sales_orders so ON so.id = p.ref_id "
             "WHERE p.direction = 'ar' AND p.partner_id IS NOT NULL AND p.ref_type = 'so' "
             "AND p.ref_id > 0 AND ",
             counts, partner,
             " AND NOT EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id)",
             own, ") GROUP BY partner_id"});
        q.refunds = join(
            {"SELECT p.partner_id, SUM(p.amount) FROM payment_records p "
             "WHERE p.direction = 'ar_refund' AND p.partner_id IS NOT NULL AND ",
             counts, partner,
             " AND ((p.ref_type = 'so' AND p.ref_id > 0 AND EXISTS (SELECT 1 FROM sales_orders so "
             "WHERE so.id = p.ref_id",
             own,
             ")) OR EXISTS (SELECT 1 FROM payment_allocations a JOIN sales_orders so "
             "ON so.id = a.ref_id WHERE a.payment_id = p.id AND a.ref_type = 'so'",
             own, ")) GROUP BY p.partner_id"});
        q.credit_notes = join(
            {"SELECT r.customer_id, r.dn_id, r.so_id, r.credit_note_amount FROM rma_tickets r "
             "WHERE r.customer_id IS NOT NULL AND r.status <> 'cancelled' "
             "AND r.credit_note_amount > 0 "
             "AND r.ticket_type IN ('sales_return_good', 'sales_return_defective') ",
             only("r.customer_id"),
             " AND (r.so_id IN (SELECT so.id FROM sales_orders so WHERE 1 = 1",
             own,
             ") OR (r.so_id IS NULL AND LOWER(TRIM(r.created_by_id)) = LOWER(?1))) "
             "ORDER BY r.id ASC"});
    }
    // A reference to a sales order, told trimmed and without case; the
    // texts the program stores are matched first as they are, which spares
    // the calls on nearly every row of a whole run.
    auto so_ref = [](std::string_view column) {
        return join({"(", column, " IN ('so', 'sales_order') OR LOWER(TRIM(", column,
                     ")) IN ('so', 'sales_order'))"});
    };
    // A whole run asks once for the vouchers that have allocations (a
    // list built once and probed) instead of searching the allocations'
    // index for every voucher. Without its NULLs (which NOT IN would turn
    // into "unknown") the list keeps the same vouchers as NOT EXISTS.
    const std::string_view unallocated =
        one_customer ? " AND NOT EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id)"
                     : " AND p.id NOT IN (SELECT a0.payment_id FROM payment_allocations a0 "
                       "WHERE a0.payment_id IS NOT NULL)";
    // A whole run starts from the allocations and passes once over the
    // vouchers, instead of probing the allocations for every voucher and
    // walking the reference index voucher by voucher; one customer's run
    // goes through that customer's vouchers.
    const std::string_view alloc_join = one_customer ? " JOIN " : " CROSS JOIN ";
    const std::string_view vouchers = one_customer ? "payment_records p" : "payment_records p NOT INDEXED";
    q.order_receipts = join(
        {"SELECT partner_id, so_id, SUM(amount) FROM ("
         "SELECT p.partner_id AS partner_id, a.ref_id AS so_id, a.allocated_amount AS amount "
         "FROM payment_allocations a", alloc_join, "payment_records p ON p.id = a.payment_id "
         "JOIN sales_orders so ON so.id = a.ref_id "
         "WHERE p.direction = 'ar' AND ",
         counts, partner, " AND ", so_ref("a.ref_type"), " AND so.status <> 'cancelled'", own,
         " UNION ALL "
         "SELECT p.partner_id, p.ref_id, p.amount FROM ", vouchers,
         " JOIN sales_orders so ON so.id = p.ref_id "
         "WHERE p.direction = 'ar' AND ",
         counts, partner, " AND ", so_ref("p.ref_type"), " AND p.ref_id > 0", unallocated,
         " AND so.status <> 'cancelled'",
         own,
         " UNION ALL "
         "SELECT p.partner_id, p.ref_id, -p.amount FROM ", vouchers,
         " JOIN sales_orders so ON so.id = p.ref_id "
         "WHERE p.direction = 'ar_refund' AND ",
         counts, partner, " AND ", so_ref("p.ref_type"), " AND p.ref_id > 0 AND so.status <> 'cancelled'", own,
         ") WHERE partner_id IS NOT NULL GROUP BY partner_id, so_id "
         "ORDER BY partner_id ASC, so_id ASC"});
    return q;
}

// A required text column read in place: valid until the next step.
Result<std::string_view> text_view(const db::Statement& st, int column) {
    if (st.column_type(column) != SQLITE_TEXT) return std::unexpected(st.get_text(column).error());
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), column));
    return std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), column)));
}

const SummaryQueries& queries(bool with_owner, bool one_customer) {
    static const SummaryQueries all = build_queries(false, false);
    static const SummaryQueries owned = build_queries(true, false);
    static const SummaryQueries one = build_queries(false, true);
    static const SummaryQueries one_owned = build_queries(true, true);
    if (one_customer) return with_owner ? one_owned : one;
    return with_owner ? owned : all;
}

// The day of a "YYYY-MM-DD" text of exactly ten bytes that is a calendar date.
std::optional<std::chrono::sys_days> date_of_ten(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n, int& out) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        out = v;
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days(ymd);
}

// Days after 1970-01-01 of the first ten bytes of the trimmed `text` when
// they are a calendar date. Stored dates have ASCII edges and are trimmed
// in place; any other text goes through the full trim.
std::optional<std::chrono::sys_days> leading_date(std::string_view text) {
    auto space = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    std::size_t b = 0, e = text.size();
    while (b < e && space(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && space(static_cast<unsigned char>(text[e - 1]))) --e;
    const std::string_view inner = text.substr(b, e - b);
    if (!inner.empty() && (static_cast<unsigned char>(inner.front()) >= 0x80 ||
                           static_cast<unsigned char>(inner.back()) >= 0x80)) {
        const std::string trimmed = trim_text(text);
        if (trimmed.size() < 10) return std::nullopt;
        return date_of_ten(std::string_view(trimmed).substr(0, 10));
    }
    if (inner.size() < 10) return std::nullopt;
    return date_of_ten(inner.substr(0, 10));
}

// Whether the "YYYY-MM-DD" text of `day` sorts before `today` (the dates
// are compared as the texts they are stored as).
bool date_text_before(std::chrono::sys_days day, std::string_view today) {
    const std::chrono::year_month_day ymd{day};
    char buf[32];
    const auto r = fmt::format_to_n(buf, sizeof buf, "{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return std::string_view(buf, std::min(r.size, sizeof buf)) < today;
}

void add_to_bucket(ReceivableAging& a, std::int64_t days, std::int64_t amount) {
    std::int64_t& bucket = days < 31 ? a.bucket_0_30 : days < 61 ? a.bucket_31_60 : a.bucket_over_60;
    bucket = add_money_saturating(bucket, amount);
}

// Entry indexes by a key (the note or the order), each key's indexes in
// entry order: sorted pairs, searched by key.
using KeyedEntries = std::vector<std::pair<std::int64_t, std::size_t>>;

KeyedEntries entries_by(const std::vector<ReceivableEntry>& entries, std::int64_t ReceivableEntry::*key) {
    KeyedEntries out;
    out.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) out.emplace_back(entries[i].*key, i);
    std::sort(out.begin(), out.end());
    return out;
}

std::span<const std::pair<std::int64_t, std::size_t>> entries_with(const KeyedEntries& keyed,
                                                                  std::optional<std::int64_t> key) {
    if (!key) return {};
    auto lo = std::lower_bound(keyed.begin(), keyed.end(), *key,
                               [](const auto& p, std::int64_t k) { return p.first < k; });
    auto hi = lo;
    while (hi != keyed.end() && hi->first == *key) ++hi;
    return {lo, hi};
}

// Reduces the open amounts of `targets` (entry indexes in entry order) by up
// to `amount`; returns what was applied.
std::int64_t apply_to(std::vector<ReceivableEntry>& entries,
                      std::span<const std::pair<std::int64_t, std::size_t>> targets, std::int64_t amount) {
    std::int64_t applied = 0;
    for (const auto& [key, i] : targets) {
        if (applied >= amount) break;
        const std::int64_t take = std::min(amount - applied, entries[i].open_amount);
        if (take <= 0) continue;
        entries[i].open_amount -= take;
        applied += take;
    }
    return applied;
}

// Working data of one customer.
struct CustomerWork {
    std::int64_t receipts = 0;
    std::int64_t refunds = 0;
    std::vector<ReceivableEntry> entries;
    std::vector<bool> invoiced;  // per entry
    std::vector<ReceivableCreditNote> credit_notes;
    std::vector<OrderReceipt> order_receipts;
};

// Puts the entries (and their invoiced marks) in delivery date then note id
// order, the dates compared as the texts they are stored as, as SQLite
// orders them.
void order_entries_by_date(CustomerWork& w) {
    auto before = [](const ReceivableEntry& a, const ReceivableEntry& b) {
        return a.delivery_date != b.delivery_date ? a.delivery_date < b.delivery_date : a.dn_id < b.dn_id;
    };
    if (std::is_sorted(w.entries.begin(), w.entries.end(), before)) return;
    std::vector<std::size_t> order(w.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return before(w.entries[a], w.entries[b]); });
    std::vector<ReceivableEntry> entries;
    std::vector<bool> invoiced;
    entries.reserve(order.size());
    invoiced.reserve(order.size());
    for (const std::size_t i : order) {
        entries.push_back(std::move(w.entries[i]));
        invoiced.push_back(w.invoiced[i]);
    }
    w.entries = std::move(entries);
    w.invoiced = std::move(invoiced);
}

}  // namespace

ReceivableAging age_receivable_entries(std::vector<ReceivableEntry> entries,
                                       const std::vector<ReceivableCreditNote>& credit_notes,
                                       const std::vector<OrderReceipt>& order_receipts,
                                       std::int64_t net_receipts, std::int32_t payment_terms_days,
                                       std::string_view today) {
    ReceivableAging out;
    if (entries.empty()) return out;

    // The indexes are built only when something settles through them.
    const bool receipts_settle = net_receipts > 0 && !order_receipts.empty();
    const KeyedEntries by_note = credit_notes.empty() ? KeyedEntries{} : entries_by(entries, &ReceivableEntry::dn_id);
    const KeyedEntries by_order = credit_notes.empty() && !receipts_settle
                                      ? KeyedEntries{}
                                      : entries_by(entries, &ReceivableEntry::so_id);
    auto targets = [](const KeyedEntries& keyed, std::optional<std::int64_t> key) {
        return entries_with(keyed, key);
    };

    // A credit note settles its own delivery first, then its order; what
    // neither can take is credit for the oldest open deliveries.
    std::int64_t unapplied_credit = 0;
    for (const auto& note : credit_notes) {
        std::int64_t left = std::max<std::int64_t>(note.amount, 0);
        left -= apply_to(entries, targets(by_note, note.dn_id), left);
        left -= apply_to(entries, targets(by_order, note.so_id), left);
        unapplied_credit = add_money_saturating(unapplied_credit, left);
    }

    // Money sent for an order settles that order's deliveries first, as far
    // as the customer's net receipts reach.
    std::int64_t pool = net_receipts;
    if (pool > 0) {
        for (const auto& receipt : order_receipts) {
            if (pool <= 0) break;
            const std::int64_t cap = std::min(receipt.amount, pool);
            if (cap <= 0) continue;
            pool -= apply_to(entries, targets(by_order, receipt.so_id), cap);
        }
    }
    pool = std::max<std::int64_t>(add_money_saturating(pool, unapplied_credit), 0);

    const std::int64_t terms = std::max<std::int32_t>(payment_terms_days, 0);
    const std::optional<std::chrono::sys_days> today_day = leading_date(today);
    for (auto& e : entries) {
        const std::int64_t take = std::min(pool, e.open_amount);
        if (take > 0) {
            e.open_amount -= take;
            pool -= take;
        }
        if (e.open_amount <= 0) continue;
        const std::optional<std::chrono::sys_days> delivered = leading_date(e.delivery_date);
        if (delivered && date_text_before(*delivered + std::chrono::days(terms), today))
            out.overdue = add_money_saturating(out.overdue, e.open_amount);
        const std::int64_t days = delivered && today_day ? (*today_day - *delivered).count() : 0;
        add_to_bucket(out, std::max<std::int64_t>(days, 0), e.open_amount);
    }
    return out;
}

namespace {

// The whole run, or the run of one customer when `only_customer` is given:
// the same statements with one more bound condition, the same settling.
// The amount a delivered line adds to its note, VAT included.
std::int64_t delivered_line_amount(double qty, double ordered, std::int64_t line_total, std::int64_t net_price,
                                   std::int64_t unit_price, std::int64_t vat, std::int64_t subtotal,
                                   std::int64_t discount) {
    // An order discounted to nothing delivers nothing owed.
    const bool excluded = subtotal > 0 && discount >= subtotal;
    const std::int64_t value = line_value_for_qty(ordered, line_total, net_price, unit_price, qty, excluded);
    return add_money_saturating(value, percent_of_amount_rounded(value, std::max<std::int64_t>(vat, 0)));
}

// Statements kept across the runs of many single customers, by their text.
using PreparedStatements = std::unordered_map<const std::string*, db::Statement>;

// `owner_id` is the trimmed owner (not blank) when `with_owner`. With
// `kept`, the statements are prepared once and reused by later runs.
Result<std::vector<CustomerCreditSummary>> compute_summaries_on(Connection& conn, bool with_owner,
                                                                const std::string& owner_id,
                                                                std::optional<std::int64_t> only_customer,
                                                                const std::string& today,
                                                                PreparedStatements* kept = nullptr) {
    const SummaryQueries& q = queries(with_owner, only_customer.has_value());

    PreparedStatements local;
    PreparedStatements& statements = kept ? *kept : local;
    auto statement = [&](const std::string& sql, bool owned) -> Result<db::Statement*> {
        auto it = statements.find(&sql);
        if (it == statements.end()) {
            it = statements.emplace(&sql, ZTRY(conn.prepare(sql))).first;
        } else {
            it->second.reset();
        }
        db::Statement& st = it->second;
        if (owned && with_owner) ZTRY(st.bind(1, owner_id));
        if (only_customer) ZTRY(st.bind(2, *only_customer));
        return &st;
    };
    auto prepare = [&](const std::string& sql) { return statement(sql, true); };

    std::vector<CustomerCreditSummary> out;
    std::vector<CustomerWork> work;
    std::unordered_map<std::int64_t, std::size_t> index;
    {
        // The customers carry no owner condition: every customer is listed.
        db::Statement& st = *ZTRY(statement(q.customers, false));
        while (ZTRY(st.step())) {
            CustomerCreditSummary s;
            s.customer_id = ZTRY(st.get_i64(0));
            s.customer_name = ZTRY(st.get_text(1));
            s.credit_limit = ZTRY(st.get_i64(2));
            s.payment_terms_days = ZTRY(db::get_i32(st, 3));
            index.emplace(s.customer_id, out.size());
            out.push_back(std::move(s));
        }
    }
    work.resize(out.size());
    auto customer = [&](std::int64_t id) -> std::optional<std::size_t> {
        auto it = index.find(id);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };

    {
        db::Statement& st = *ZTRY(prepare(q.orders));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            if (!c) continue;
            out[*c].total_so_value = ZTRY(st.get_i64(1));
            out[*c].open_so_count = ZTRY(st.get_i64(2));
        }
    }

    {
        // Delivery entries by note: a note's lines come together; each
        // customer's entries are put in delivery date then note id order
        // below.
        std::optional<std::int64_t> last_note;
        ReceivableEntry* entry = nullptr;
        db::Statement& st = *ZTRY(prepare(q.delivered));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            const std::int64_t dn_id = ZTRY(st.get_i64(1));
            const std::int64_t so_id = ZTRY(st.get_i64(2));
            const std::string_view delivery_date = ZTRY(text_view(st, 3));
            const std::string_view status = ZTRY(text_view(st, 4));
            const std::string_view einvoice_no = ZTRY(text_view(st, 5));
            const double qty = ZTRY(st.get_f64(6));
            const double ordered = ZTRY(st.get_f64(7));
            const std::int64_t line_total = ZTRY(st.get_i64(8));
            const std::int64_t net_price = ZTRY(st.get_i64(9));
            const std::int64_t unit_price = ZTRY(st.get_i64(10));
            const std::int64_t vat = ZTRY(st.get_i64(11));
            const std::int64_t subtotal = ZTRY(st.get_i64(12));
            const std::int64_t discount = ZTRY(st.get_i64(13));
            if (!c || !(qty > kZeroQtyEpsilon)) continue;
            const std::int64_t amount =
                delivered_line_amount(qty, ordered, line_total, net_price, unit_price, vat, subtotal, discount);
            if (last_note != dn_id) {
                CustomerWork& w = work[*c];
                w.entries.push_back({std::string(delivery_date), dn_id, so_id, 0});
                w.invoiced.push_back(status == "invoiced" || !is_blank(einvoice_no));
                entry = &w.entries.back();
                last_note = dn_id;
            }
            entry->open_amount = add_money_saturating(entry->open_amount, amount);
            auto& by_order = out[*c].delivered_value_by_order[so_id];
            by_order = add_money_saturating(by_order, amount);
        }
    }
    for (CustomerWork& w : work) order_entries_by_date(w);

    auto read_partner_sums = [&](const std::string& sql, auto&& apply) -> Status {
        db::Statement& st = *ZTRY(prepare(sql));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            const std::int64_t sum = ZTRY(st.get_i64(1));
            if (c) apply(work[*c], sum);
        }
        return {};
    };
    if (!q.receipts_and_refunds.empty()) {
        db::Statement& st = *ZTRY(prepare(q.receipts_and_refunds));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            std::optional<std::int64_t> received, refunded;
            if (!st.is_null(1)) received = ZTRY(st.get_i64(1));
            if (!st.is_null(2)) refunded = ZTRY(st.get_i64(2));
            if (!c) continue;
            if (received) work[*c].receipts = *received;
            if (refunded && *refunded > 0) work[*c].refunds = *refunded;
        }
    } else {
        ZTRY(read_partner_sums(q.receipts, [](CustomerWork& w, std::int64_t sum) { w.receipts = sum; }));
        ZTRY(read_partner_sums(q.refunds, [](CustomerWork& w, std::int64_t sum) {
            if (sum > 0) w.refunds = sum;
        }));
    }

    {
        db::Statement& st = *ZTRY(prepare(q.credit_notes));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            ReceivableCreditNote note{ZTRY(st.get_opt_i64(1)), ZTRY(st.get_opt_i64(2)),
                                      ZTRY(st.get_i64(3))};
            if (!c) continue;
            out[*c].total_credit_notes = add_money_saturating(out[*c].total_credit_notes, note.amount);
            work[*c].credit_notes.push_back(note);
        }
    }
    {
        db::Statement& st = *ZTRY(prepare(q.order_receipts));
        while (ZTRY(st.step())) {
            auto c = customer(ZTRY(st.get_i64(0)));
            const std::int64_t so_id = ZTRY(st.get_i64(1));
            const std::int64_t sum = ZTRY(st.get_i64(2));
            if (c && sum >= 1) work[*c].order_receipts.push_back({so_id, sum});
        }
    }

    for (std::size_t i = 0; i < out.size(); ++i) {
        CustomerCreditSummary& s = out[i];
        CustomerWork& w = work[i];
        for (std::size_t e = 0; e < w.entries.size(); ++e) {
            s.total_delivered_value = add_money_saturating(s.total_delivered_value, w.entries[e].open_amount);
            if (w.invoiced[e])
                s.total_invoiced_value = add_money_saturating(s.total_invoiced_value, w.entries[e].open_amount);
        }
        const std::int64_t net = sub_money_saturating(w.receipts, w.refunds);
        const std::int64_t settled = add_money_saturating(net, s.total_credit_notes);
        const std::int64_t delivered = s.total_delivered_value;
        s.total_paid_ar = std::max<std::int64_t>(net, 0);
        s.outstanding_ar = std::max<std::int64_t>(sub_money_saturating(delivered, settled), 0);
        s.undelivered_so_backlog =
            std::max<std::int64_t>(sub_money_saturating(s.total_so_value, delivered), 0);
        s.customer_advance_credit = std::max<std::int64_t>(sub_money_saturating(settled, delivered), 0);
        s.excess_over_orders = std::max<std::int64_t>(
            sub_money_saturating(settled, std::max(s.total_so_value, delivered)), 0);

        const ReceivableAging aging = age_receivable_entries(
            std::move(w.entries), w.credit_notes, w.order_receipts, net, s.payment_terms_days, today);
        s.bucket_0_30 = aging.bucket_0_30;
        s.bucket_31_60 = aging.bucket_31_60;
        s.bucket_over_60 = aging.bucket_over_60;
        s.overdue_ar = std::min(aging.overdue, s.outstanding_ar);
    }
    return out;
}

Result<std::vector<CustomerCreditSummary>> compute_summaries(const db::SharedDatabase& shared,
                                                             std::optional<std::string_view> owner,
                                                             std::optional<std::int64_t> only_customer) {
    std::string owner_id;
    if (owner) {
        owner_id = trim_text(*owner);
        if (owner_id.empty()) return std::vector<CustomerCreditSummary>{};
    }
    auto db = ZTRY(db::lock_database(shared));
    return compute_summaries_on(*db, owner.has_value(), owner_id, only_customer, today_date_text());
}

// Whether a note's stored date, with the customer's terms, is past due today
// (the aging's own test).
bool note_past_due(std::string_view delivery_date, std::int32_t payment_terms_days, std::string_view today) {
    const std::int64_t terms = std::max<std::int32_t>(payment_terms_days, 0);
    const std::optional<std::chrono::sys_days> delivered = leading_date(delivery_date);
    return delivered && date_text_before(*delivered + std::chrono::days(terms), today);
}

// What the count needs of one customer's notes and money.
struct OverdueWork {
    std::int32_t terms = 0;
    std::int64_t delivered = 0;       // every note
    std::int64_t past_due = 0;        // the notes past due
    std::int64_t not_yet_due = 0;     // the others
    std::string latest_past_due;      // the greatest date text of a note past due
    std::string earliest_not_due;     // the least date text of a note not yet due
    bool any_past_due = false;
    bool any_not_due = false;
    std::int64_t receipts = 0;
    std::int64_t refunds = 0;
    std::int64_t credit_notes = 0;
};

// Far below what saturates: sums under it are exact.
constexpr std::int64_t kExactSums = std::int64_t(1) << 60;

}  // namespace

Result<std::int64_t> count_overdue_customers(const db::SharedDatabase& shared, std::optional<std::string_view> owner) {
    // Money not set against a note settles the notes oldest first. When the
    // notes past due all come before the others (by the date order the
    // settling walks), what stays overdue is
    //   past_due - (net receipts + credit notes) + what was set against the later notes,
    // the last part between 0 and the later notes' amount: more past due than
    // money is overdue whatever was set where, and later notes worth no more
    // than what the money leaves after the past-due ones leave nothing
    // overdue. Only the customers in between (money perhaps set against
    // recent notes, refunds above the receipts with credit notes, dates out
    // of order, a note worth less than nothing, sums near overflow) are
    // settled in full, each alone.
    std::string owner_id;
    if (owner) {
        owner_id = trim_text(*owner);
        if (owner_id.empty()) return std::int64_t{0};
    }
    const bool with_owner = owner.has_value();
    const SummaryQueries& q = queries(with_owner, false);
    auto db = ZTRY(db::lock_database(shared));
    // The sums and the customers settled in full from one state of the file,
    // also on a reader, where a write may land between two statements.
    auto tx = ZTRY(db::Transaction::deferred(*db));
    Connection& conn = *db;
    const std::string today = today_date_text();
    auto prepare = [&](const std::string& sql) -> Result<db::Statement> {
        auto st = ZTRY(conn.prepare(sql));
        if (with_owner) ZTRY(st.bind(1, owner_id));
        return st;
    };

    std::vector<std::int64_t> ids;
    std::vector<OverdueWork> work;
    std::unordered_map<std::int64_t, std::size_t> index;
    {
        auto st = ZTRY(conn.prepare("SELECT id, payment_terms_days FROM customers"));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            OverdueWork w;
            w.terms = ZTRY(db::get_i32(st, 1));
            if (!index.emplace(id, ids.size()).second) continue;
            ids.push_back(id);
            work.push_back(std::move(w));
        }
    }
    struct Note {
        std::size_t customer = 0;
        std::string date;
        std::int64_t amount = 0;
    };
    std::unordered_map<std::int64_t, Note> notes;
    {
        auto st = ZTRY(prepare(q.delivered_amounts));
        while (ZTRY(st.step())) {
            const std::int64_t customer_id = ZTRY(st.get_i64(0));
            const std::int64_t dn_id = ZTRY(st.get_i64(1));
            const std::string_view delivery_date = ZTRY(text_view(st, 2));
            const double qty = ZTRY(st.get_f64(3));
            const double ordered = ZTRY(st.get_f64(4));
            const std::int64_t line_total = ZTRY(st.get_i64(5));
            const std::int64_t net_price = ZTRY(st.get_i64(6));
            const std::int64_t unit_price = ZTRY(st.get_i64(7));
            const std::int64_t vat = ZTRY(st.get_i64(8));
            const std::int64_t subtotal = ZTRY(st.get_i64(9));
            const std::int64_t discount = ZTRY(st.get_i64(10));
            auto c = index.find(customer_id);
            if (c == index.end() || !(qty > kZeroQtyEpsilon)) continue;
            const std::int64_t amount =
                delivered_line_amount(qty, ordered, line_total, net_price, unit_price, vat, subtotal, discount);
            auto [it, fresh] = notes.try_emplace(dn_id);
            if (fresh) {
                it->second.customer = c->second;
                it->second.date = std::string(delivery_date);
            }
            it->second.amount = add_money_saturating(it->second.amount, amount);
        }
    }
    std::vector<bool> settle_in_full(ids.size(), false);
    const auto too_large = [](std::int64_t v) { return v >= kExactSums || v <= -kExactSums; };
    for (const auto& [dn_id, note] : notes) {
        OverdueWork& w = work[note.customer];
        // A note that owes nothing back or sums near overflow settles in full.
        if (note.amount < 0 || too_large(note.amount)) settle_in_full[note.customer] = true;
        w.delivered = add_money_saturating(w.delivered, note.amount);
        if (note_past_due(note.date, w.terms, today)) {
            w.past_due = add_money_saturating(w.past_due, note.amount);
            if (!w.any_past_due || note.date > w.latest_past_due) w.latest_past_due = note.date;
            w.any_past_due = true;
        } else {
            w.not_yet_due = add_money_saturating(w.not_yet_due, note.amount);
            if (!w.any_not_due || note.date < w.earliest_not_due) w.earliest_not_due = note.date;
            w.any_not_due = true;
        }
    }
    auto read_sums = [&](const std::string& sql, auto&& apply) -> Status {
        auto st = ZTRY(prepare(sql));
        while (ZTRY(st.step())) {
            auto c = index.find(ZTRY(st.get_i64(0)));
            std::optional<std::int64_t> first, second;
            if (!st.is_null(1)) first = ZTRY(st.get_i64(1));
            if (st.column_count() > 2 && !st.is_null(2)) second = ZTRY(st.get_i64(2));
            if (c != index.end()) apply(work[c->second], first, second);
        }
        return {};
    };
    if (!q.receipts_and_refunds.empty()) {
        ZTRY(read_sums(q.receipts_and_refunds, [](OverdueWork& w, auto received, auto refunded) {
            if (received) w.receipts = *received;
            if (refunded && *refunded > 0) w.refunds = *refunded;
        }));
    } else {
        ZTRY(read_sums(q.receipts, [](OverdueWork& w, auto sum, auto) { w.receipts = sum.value_or(0); }));
        ZTRY(read_sums(q.refunds, [](OverdueWork& w, auto sum, auto) {
            if (sum && *sum > 0) w.refunds = *sum;
        }));
    }
    {
        auto st = ZTRY(prepare(q.credit_notes));
        while (ZTRY(st.step())) {
            auto c = index.find(ZTRY(st.get_i64(0)));
            const std::int64_t amount = ZTRY(st.get_i64(3));
            if (c == index.end()) continue;
            OverdueWork& w = work[c->second];
            if (too_large(amount)) settle_in_full[c->second] = true;
            w.credit_notes = add_money_saturating(w.credit_notes, amount);
        }
    }

    std::int64_t overdue = 0;
    std::vector<std::int64_t> in_full;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const OverdueWork& w = work[i];
        if (!w.any_past_due) continue;  // nothing can be overdue
        const std::int64_t net = sub_money_saturating(w.receipts, w.refunds);
        const std::int64_t money = add_money_saturating(net, w.credit_notes);
        if (settle_in_full[i] || too_large(w.receipts) || too_large(w.refunds) || too_large(money) ||
            too_large(w.delivered) || (w.any_not_due && !(w.latest_past_due < w.earliest_not_due))) {
            in_full.push_back(ids[i]);
            continue;
        }
        if (net < 0) {
            // More refunded than received: no receipt settles anything, and
            // without credit notes every past-due note stays open.
            if (w.credit_notes != 0) {
                in_full.push_back(ids[i]);
            } else if (w.past_due > 0) {
                ++overdue;
            }
            continue;
        }
        if (w.delivered <= money) continue;  // nothing outstanding
        if (w.past_due > money) {
            ++overdue;
        } else if (w.not_yet_due > money - w.past_due) {
            // Whether enough was set against the later notes to leave a
            // past-due one open.
            in_full.push_back(ids[i]);
        }
    }
    PreparedStatements kept;
    for (const std::int64_t id : in_full) {
        const auto one = ZTRY(compute_summaries_on(conn, with_owner, owner_id, id, today, &kept));
        if (!one.empty() && one.front().overdue_ar > 0) ++overdue;
    }
    return overdue;
}

Result<std::int64_t> count_overdue_customers_for_role(const db::SharedDatabase& shared, UserRole role,
                                                      std::string_view user_id) {
    if (role == UserRole::Sales) return count_overdue_customers(shared, user_id);
    return count_overdue_customers(shared, std::nullopt);
}

Result<std::vector<CustomerCreditSummary>> compute_customer_credit_summaries(
    const db::SharedDatabase& shared, std::optional<std::string_view> owner) {
    return compute_summaries(shared, owner, std::nullopt);
}

Result<std::optional<CustomerCreditSummary>> compute_customer_credit_summary(
    const db::SharedDatabase& shared, std::int64_t customer_id, std::optional<std::string_view> owner) {
    auto one = ZTRY(compute_summaries(shared, owner, customer_id));
    if (one.empty()) return std::optional<CustomerCreditSummary>{};
    return std::optional<CustomerCreditSummary>(std::move(one.front()));
}

Result<std::optional<CustomerCreditSummary>> load_customer_credit_summary_for_role(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role, std::string_view user_id) {
    if (role == UserRole::Sales) return compute_customer_credit_summary(shared, customer_id, user_id);
    return compute_customer_credit_summary(shared, customer_id, std::nullopt);
}

Result<std::vector<CustomerCreditSummary>> load_customer_credit_summaries_all(
    const db::SharedDatabase& shared) {
    return compute_customer_credit_summaries(shared, std::nullopt);
}

Result<std::vector<CustomerCreditSummary>> load_customer_credit_summaries_for_role(
    const db::SharedDatabase& shared, UserRole role, std::string_view user_id) {
    if (role == UserRole::Sales) return compute_customer_credit_summaries(shared, user_id);
    return compute_customer_credit_summaries(shared, std::nullopt);
}

}  // namespace zarem::b2b
