// The statistics pass reads its figures through index seeks, merged scans
// and a one-scan pick of the active quotations. Here each figure is also
// worked out by a plain statement written the way the figure is defined
// (LOWER/TRIM on every code, the first ten characters of every date), on
// randomised documents full of odd spellings, blank dates and links to
// cancelled documents, and the two must agree.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/b2b_ops/dashboard_stats.h"
#include "finance_fixture.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using test_support::DeliveryNoteRow;
using test_support::FinanceTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::VoucherRow;

// The period test of a date column with its fallback, since as ?2.
std::string period(const std::string& date, const std::string& fallback = "") {
    // With a fallback, a blank date is replaced by the other column before the test. A note
    // without a delivery date is thus dated by its created_at.
    const std::string e =
        fallback.empty() ? date : fmt::format("CASE WHEN TRIM({0}) <> '' THEN {0} ELSE {1} END", date, fallback);
    // An empty ?2 switches the test off. Otherwise year-month-day texts compare in date order, so
    // " 2025-03-01" and "2025-03-01T08:30:00" both count as 2025-03-01. A date still blank after
    // the fallback sorts before any since, so that row counts in the all-time figures and in no
    // dated one.
    return fmt::format("(?2 = '' OR substr(TRIM({}), 1, 10) >= ?2)", e);
}

// An order belongs to its creator, or, if that is blank, to the creator of its quotation. Needs
// the alias so and the user as ?1. The stored ids are trimmed but ?1 is not, so the caller must
// trim the user first.
const std::string kOwned =
    "(CASE WHEN TRIM(so.created_by_id) <> '' THEN LOWER(TRIM(so.created_by_id)) = LOWER(?1) "
    "ELSE so.quote_id IN (SELECT q.id FROM quotes q WHERE LOWER(TRIM(q.created_by_id)) = LOWER(?1)) END)";
// A blank status counts as posted, and the two offset methods are left out whatever the status.
// Needs the alias p for the payment.
const std::string kPosted =
    "LOWER(TRIM(CASE WHEN TRIM(p.status) = '' THEN 'posted' ELSE p.status END)) <> 'voided' "
    "AND LOWER(TRIM(p.method)) NOT IN ('offset', 'cn_offset')";
const std::string kReceipt = "LOWER(TRIM(p.direction)) IN ('ar', 'ar_refund')";
// Meant to stand beside kReceipt: any direction other than ar_refund gets +1, so without that
// filter supplier payments would be added as receipts.
const std::string kSign = "(CASE WHEN LOWER(TRIM(p.direction)) = 'ar_refund' THEN -1 ELSE 1 END)";

// fill() inserts random documents and reference() works out the first-half figures from them. It
// uses ref() for single numbers, lines() for delivered values that need the money functions, and
// per_id() for sums by order. The id lists and the code counter live as long as the test, so
// repeated fills add to one growing set of documents.
class DashboardStatsReferenceTest : public FinanceTest {
protected:
    // A fixed seed makes a failure repeatable in the same build. Adding, removing or reordering a
    // draw changes the documents drawn after it.
    std::mt19937 rng{7};
    // Gives 0 to n - 1; n must be above zero, as the remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // The list must not be empty. The result refers into the list, so when a temporary list is
    // passed the value has to be copied or used within the same statement, as the callers do.
    template <class T>
    const T& one_of(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }
    // A code as users and imports store it: any case, sometimes padded.
    std::string spelled(const std::string& code) {
        // One code in three becomes upper case and one in four is padded, independently of each
        // other, so "ar" may be stored as " AR  ". The cast to unsigned char is needed because
        // toupper is undefined for negative values.
        std::string out = code;
        if (pick(3) == 0)
            for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (pick(4) == 0) out = " " + out + "  ";
        return out;
    }
    // Dates run from January to April 2025, on both sides of the since dates the tests use. Days
    // stop at 28 so that each month has them. Of eight draws one is blank, one has a leading
    // space, one carries a time and five are plain.
    std::string date() {
        const int month = 1 + pick(4);
        const std::string d = fmt::format("2025-{:02}-{:02}", month, 1 + pick(28));
        switch (pick(8)) {
            case 0: return "";
            case 1: return " " + d;
            case 2: return d + "T08:30:00";
            default: return d;
        }
    }

    // Goes on counting across fills. Restarting it would add new versions to the codes of an
    // earlier seed instead of making new quotations.
    int quote_codes = 0;
    // Later documents pick their links from these ids, including those of earlier fills.
    std::vector<std::int64_t> customers, orders, walk_in_orders, pos, walk_in_pos, quotes;

    // The order of the blocks matters: orders refer to customers and quotations, tickets to
    // orders, and payments to orders and purchase orders, so the lists must be filled before they
    // are drawn from.
    void fill() {
        // Three of the five spell the same user, and the blank one leads to the rule that takes
        // the owner from the quotation.
        const std::vector<std::string> users{"u-7", "U-7", " u-7 ", "u-8", ""};
        for (int i = 0; i < 4; ++i) customers.push_back(add_customer(fmt::format("Khách {}", i)));
        // Quotations: codes with several versions, some superseded.
        for (int code = 0; code < 30; ++code) {
            const int versions = 1 + pick(4);
            const std::string owner = one_of(users);
            ++quote_codes;
            for (int v = 1; v <= versions; ++v) {
                const std::string status = spelled(one_of<std::string>(
                    {"draft", "pending_approval", "sent", "negotiating", "approved", "rejected", "superseded"}));
                // Two in three get a date from 1 to 20 March, before, inside and after the window
                // of 7 to 14 March that counts as expiring.
                std::string until = pick(3) ? fmt::format("2025-03-{:02}", 1 + pick(20)) : "";
                if (!until.empty() && pick(5) == 0) until = " " + until + "  ";  // padded as imports leave it
                // Now and then a version stored as a fraction or as a text
                // (after every number), as a hand-edited file may hold it.
                const int odd = pick(12);
                // For version 2 this stores "2.5", "r2" or "2". It matters because the active
                // version is found with MAX(version), where a text such as "r1" beats the number
                // 4.
                const std::string version = odd == 0 ? fmt::format("{}.5", v) : odd == 1 ? fmt::format("r{}", v)
                                                                                         : fmt::format("{}", v);
                // Four in five versions keep the code's owner and the rest draw a user again. One
                // code can therefore hold versions of different users, and the newest for a Sales
                // user need not be the newest of all.
                quotes.push_back(insert(
                    "INSERT INTO quotes (quote_code, version, status, issue_date, valid_until, total_amount, "
                    "created_by_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    fmt::format("BG-{}", quote_codes), version, status, date(), until,
                    std::int64_t(1000 * (1 + pick(900))), pick(5) ? owner : one_of(users)));
            }
        }
        // Sales orders with lines, notes and returns.
        for (int i = 0; i < 50; ++i) {
            OrderRow o;
            o.so_code = fresh_code("SO-R-");
            // One order in four has no customer; these make up the walk-in balance.
            const bool walk_in = pick(4) == 0;
            if (!walk_in) o.customer_id = one_of(customers);
            o.status = spelled(one_of<std::string>({"confirmed", "partially_delivered", "delivered", "cancelled"}));
            o.created_by_id = one_of(users);
            // Half the orders without a creator are tied to a quotation and owned through it; the
            // others belong to nobody.
            if (o.created_by_id.empty() && pick(2)) o.quote_id = one_of(quotes);
            o.created_at = date();
            o.subtotal = 1'000'000;
            // One order in six is discounted by its whole subtotal, which sets the excluded flag
            // in lines().
            o.discount_amount = pick(6) == 0 ? 1'000'000 : 0;
            o.total_amount = 1'100'000;
            // When a deposit is asked for, 460'000 paid leaves it 40'000 short, within the default
            // tolerance of 50'000, while nothing paid leaves it 500'000 short. Both sides of the
            // tolerance are thus met.
            o.deposit_required = pick(3) == 0 ? 500'000 : 0;
            o.deposit_paid = pick(2) ? 460'000 : 0;
            o.deposit_status = one_of<std::string>({"unpaid", "paid", " Overridden", "partial"});
            // Half the orders expire between 6 and 9 March at 00, 01 or 02 o'clock. Those of the
            // 9th lie after the cutoff of 2025-03-08T03:00:00Z used in reference(), the others
            // before it.
            o.reservation_expires_at = pick(2) ? fmt::format("2025-03-0{}T0{}:00:00Z", 6 + pick(4), pick(3)) : "";
            const std::int64_t so = add_order(o);
            orders.push_back(so);
            if (walk_in) walk_in_orders.push_back(so);
            std::vector<std::int64_t> lines;
            // The bound is drawn again on each round. The first line is certain, a second needs a
            // draw of 1 or 2 and a third a draw of 2, so an order has one to three lines.
            for (int l = 0; l < 1 + pick(3); ++l) {
                LineRow line;
                line.ordered_qty = 1 + pick(4);
                line.line_total = 100'000 * (1 + pick(9));
                // The cast drops the fraction: 100'000 over 3 gives 33'333, and three of those are
                // not the line total. Values worked out from the price and from the total can
                // therefore differ.
                line.unit_price = line.net_unit_price = static_cast<std::int64_t>(line.line_total / line.ordered_qty);
                line.reserved_qty = pick(2);
                line.vat_percent = pick(3) ? 10 : 8;
                lines.push_back(add_line(so, line));
            }
            // Also drawn on each round, so an order has no note, one or two.
            for (int n = 0; n < pick(3); ++n) {
                DeliveryNoteRow note;
                note.so_id = so;
                note.customer_id = o.customer_id;
                note.delivery_date = date();
                note.status = spelled(one_of<std::string>({"delivered", "pending_dispatch", "cancelled", "invoiced"}));
                // A number made of one space must count as no invoice, just like an empty one.
                note.einvoice_no = pick(3) == 0 ? "HD-9" : pick(2) ? " " : "";
                const std::int64_t dn = add_note(note);
                // The creation date stands in when the delivery date is blank. It may be blank
                // itself, and then the note belongs to no dated period.
                insert("UPDATE delivery_notes SET created_at = ?1 WHERE id = ?2", date(), dn);
                for (std::int64_t line : lines) {
                    const std::int64_t dni = add_note_line(dn, line, 1 + pick(2));
                    // Up to two are returned while one or two were delivered, so a return can
                    // exceed the delivery and the net quantity has to stop at zero. Costs go from
                    // 0 to 200'000 and may exceed the selling price.
                    insert("UPDATE delivery_note_items SET returned_qty = ?1, actual_unit_cost = ?2 WHERE id = ?3",
                           double(pick(4) == 0 ? pick(3) : 0), std::int64_t(50'000 * pick(5)), dni);
                }
            }
            // The cancelled credits and the warranty ones must not lower a walk-in balance, and
            // the draw mixes them with those that do.
            if (pick(3) == 0)
                add_credit_note(so, o.customer_id, 50'000 * (1 + pick(4)),
                                one_of<std::string>({"sales_return_good", "sales_return_defective", "warranty"}),
                                one_of<std::string>({"received", "cancelled"}));
        }
        // Tickets on orders and without one, sourcing requests on quotations.
        for (int i = 0; i < 30; ++i) {
            // A ticket on an order is owned through the order and one without through its own
            // creator, so both kinds are needed.
            const std::optional<std::int64_t> so = pick(3) ? std::optional<std::int64_t>(one_of(orders)) : std::nullopt;
            const std::int64_t t = add_ticket(spelled(one_of<std::string>({"warranty", "hot_swap", "rtv", "sales_return_good"})),
                                              spelled(one_of<std::string>({"received", "resolved", "closed", "cancelled"})),
                                              so, std::nullopt, std::nullopt, 0, one_of(users));
            // Matters for a resolved hot_swap ticket, which stays open until its hold is released.
            if (pick(2)) insert("UPDATE rma_tickets SET hold_released = 1 WHERE id = ?1", t);
            // Half the requests hang on a quotation, whose creator may then see them even when
            // somebody else asked.
            insert("INSERT INTO sourcing_requests (item_name, status, requested_by_id, quote_id) VALUES ('Van', ?1, ?2, ?3)",
                   spelled(one_of<std::string>({"pending_sourcing", "priced"})), one_of(users),
                   pick(2) ? std::optional<std::int64_t>(one_of(quotes)) : std::nullopt);
        }
        // Purchase orders, some without supplier, received by their lines.
        const std::int64_t supplier = add_supplier("NCC R");
        for (int i = 0; i < 15; ++i) {
            PurchaseOrderRow po;
            po.po_code = fresh_code("PO-R-");
            const bool walk_in = pick(3) == 0;
            if (!walk_in) po.supplier_id = supplier;
            po.status = spelled(one_of<std::string>({"ordered", "partially_received", "cancelled", "received"}));
            const std::int64_t id = add_po(po);
            pos.push_back(id);
            const bool cancelled = po.status.find("ancel") != std::string::npos ||
                                   po.status.find("ANCEL") != std::string::npos;
            if (walk_in && !cancelled) walk_in_pos.push_back(id);
            PurchaseLineRow line;
            line.ordered_qty = 4;
            // Between none and two of the four ordered have arrived; a line with none received
            // adds nothing to what is owed.
            line.received_qty = pick(3);
            line.unit_cost = 100'000 * (1 + pick(5));
            line.vat_percent = pick(2) ? 10 : 0;
            add_po_line(id, line);
        }
        // Payments of every direction, spelling and state, some split.
        for (int i = 0; i < 160; ++i) {
            VoucherRow v;
            const bool supplier_side = pick(3) == 0;
            v.direction = spelled(supplier_side ? "ap" : pick(5) == 0 ? "ar_refund" : "ar");
            // One receipt in six refers to a customer, though its number is drawn from the orders.
            // It counts in the collection of the whole company but must not reach an order that
            // happens to have the same id.
            v.ref_type = spelled(supplier_side ? "po" : pick(6) == 0 ? "customer" : "so");
            v.ref_id = supplier_side ? one_of(pos) : one_of(orders);
            v.amount = 10'000 * (1 + pick(50));
            v.payment_date = date();
            v.method = spelled(one_of<std::string>({"bank_transfer", "cash", "offset", "cn_offset"}));
            // The blank status must be read as posted and " Voided" as voided; posted is listed
            // twice to make it more frequent.
            v.status = one_of<std::string>({"posted", "posted", "", " Voided", "voided"});
            const std::int64_t id = add_voucher(v);
            // Used as the payment's date when payment_date is blank.
            insert("UPDATE payment_records SET created_at = ?1 WHERE id = ?2", date(), id);
            // One voucher in four is split into one or two parts. The parts are drawn apart from
            // the amount, so they can add up to less or more than the voucher: 10'000 may carry a
            // part of 100'000.
            if (pick(4) == 0)
                for (int a = 0; a < 1 + pick(2); ++a)
                    add_allocation(id, spelled(supplier_side ? "po" : "so"),
                                   supplier_side ? one_of(pos) : one_of(orders), 5'000 * (1 + pick(20)));
        }
    }

    // Runs a statement that yields one number. No row or a null gives 0, while a statement that
    // cannot be prepared gives -1 and a failed check. The database stays locked until the function
    // returns.
    std::int64_t ref(const std::string& sql, const std::string& user, const std::string& since) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << st.error().message << " in " << sql;
        if (!st) return -1;
        // SQLite reports the highest parameter number, not how many are used. A statement with ?2
        // alone gives 2, and both values are bound, which is allowed for the unused ?1. A
        // statement without parameters must get none, as binding out of range is an error.
        const int n = sqlite3_bind_parameter_count(st->raw());
        if (n >= 1) {
            EXPECT_TRUE(st->bind(1, user));
        }
        if (n >= 2) {
            EXPECT_TRUE(st->bind(2, since));
        }
        auto row = st->step();
        EXPECT_TRUE(row);
        return row && *row && !st->is_null(0) ? st->get_i64(0).value_or(-1) : 0;
    }
    // Rows with the same id are added up, so the callers can join direct payments and split parts
    // with UNION ALL and get one sum per order.
    std::map<std::int64_t, std::int64_t> per_id(const std::string& sql) {
        std::map<std::int64_t, std::int64_t> out;
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << st.error().message << " in " << sql;
        while (st && st->step().value_or(false)) out[st->get_i64(0).value_or(0)] += st->get_i64(1).value_or(0);
        return out;
    }

    // The first-half figures as plain statements define them.
    DashboardFirstHalf reference(UserRole role, const std::string& user, const std::string& since) {
        // Figures a role does not get are left at zero or set back to zero, because the comparison
        // covers the whole structure. Only the dated statements use since; balances and open
        // counts are of the present.
        DashboardFirstHalf out;
        DashboardStats& s = out.stats;
        const bool owner = role == UserRole::Sales;
        const std::string own_q = owner ? " AND LOWER(TRIM(q.created_by_id)) = LOWER(?1)" : "";
        // The same owner test as above, for the inner query that looks for the highest version.
        const std::string own_h = owner ? " AND LOWER(TRIM(h.created_by_id)) = LOWER(?1)" : "";
        const std::string own = owner ? " AND " + kOwned : "";
        // Picks, for each code, the highest version not superseded among those the user may see.
        // If u-7 has version 2 and u-8 has version 3, u-7 gets version 2. Without the owner test
        // inside the inner query, version 3 would be the maximum and the code would vanish for
        // u-7.
        const std::string active =
            "FROM quotes q WHERE LOWER(TRIM(q.status)) <> 'superseded'" + own_q +
            " AND q.version = (SELECT MAX(h.version) FROM quotes h WHERE h.quote_code = q.quote_code "
            "AND LOWER(TRIM(h.status)) <> 'superseded'" + own_h + ")";
        const std::string st = "LOWER(TRIM(q.status))";
        const std::string open = st + " IN ('draft', 'pending_approval', 'sent', 'negotiating')";
        s.total_quotes = ref("SELECT COUNT(*) " + active + " AND " + period("q.issue_date"), user, since);
        s.approved_quotes =
            ref("SELECT COUNT(*) " + active + " AND " + st + " = 'approved' AND " + period("q.issue_date"), user, since);
        // Not tied to the period: a quotation still open counts however old it is.
        s.pending_quotes = ref("SELECT COUNT(*) " + active + " AND " + open, user, since);
        s.approved_revenue = ref("SELECT COALESCE(SUM(q.total_amount), 0) " + active + " AND " + st +
                                     " = 'approved' AND " + period("q.issue_date"),
                                 user, since);
        s.pending_approval_count = ref("SELECT COUNT(*) " + active + " AND " + st + " = 'pending_approval'", user, since);
        // The fixed clock's today is 2025-03-07.
        s.expiring_quotes_count = ref("SELECT COUNT(*) " + active + " AND " + open +
                                          " AND TRIM(q.valid_until) BETWEEN '2025-03-07' AND '2025-03-14'",
                                      user, since);
        s.customer_count = ref("SELECT COUNT(*) FROM customers", user, since);
        s.catalog_item_count = ref("SELECT COUNT(*) FROM catalog_items", user, since);
        // Shared by the count and the value, so that both speak of the same orders.
        const std::string placed = "LOWER(TRIM(so.status)) <> 'cancelled' AND " + period("so.created_at") + own;
        s.sales_order_count = ref("SELECT COUNT(*) FROM sales_orders so WHERE " + placed, user, since);
        s.sales_order_value =
            ref("SELECT COALESCE(SUM(so.total_amount), 0) FROM sales_orders so WHERE " + placed, user, since);
        if (role != UserRole::Purchasing) {
            delivered(s, user, since, own);
            // delivered() adds up the profit for whoever asks, so it is cleared afterwards for
            // Sales.
            if (role == UserRole::Sales) s.gross_profit = 0;
            const std::string dated = period("p.payment_date", "p.created_at");
            if (owner) {
                const std::string owned_ids = "(SELECT so.id FROM sales_orders so WHERE " + kOwned + ")";
                // A Sales user's collection has two parts: vouchers without a split that pay an
                // own order, and the split parts that go to own orders. A voucher of 100'000 with
                // 40'000 on an own order and 60'000 on another counts as 40'000. The NOT EXISTS
                // test keeps a split voucher out of the first part, where it would count a second
                // time.
                s.ar_collected = ref(
                    "SELECT (SELECT COALESCE(SUM(" + kSign + " * p.amount), 0) FROM payment_records p WHERE " +
                        kReceipt + " AND " + kPosted + " AND " + dated +
                        " AND LOWER(TRIM(p.ref_type)) = 'so' AND p.ref_id IN " + owned_ids +
                        " AND NOT EXISTS (SELECT 1 FROM payment_allocations x WHERE x.payment_id = p.id)) + "
                        "(SELECT COALESCE(SUM(" + kSign + " * a.allocated_amount), 0) FROM payment_allocations a "
                        "JOIN payment_records p ON p.id = a.payment_id WHERE LOWER(TRIM(a.ref_type)) = 'so' "
                        "AND a.ref_id IN " + owned_ids + " AND " + kReceipt + " AND " + kPosted + " AND " + dated + ")",
                    user, since);
            } else {
                // Without an owner the split does not matter, so the full amount is taken whatever
                // the voucher refers to.
                s.ar_collected = ref("SELECT COALESCE(SUM(" + kSign + " * p.amount), 0) FROM payment_records p WHERE " +
                                         kReceipt + " AND " + kPosted + " AND " + dated,
                                     user, since);
            }
            // Refunds can outweigh receipts; the figure then stops at zero.
            s.ar_collected = std::max<std::int64_t>(s.ar_collected, 0);
            out.walk_in_receivable = walk_in_receivable(user, owner);
        } else {
            // Purchasing sees no sales money. Both sums were worked out above without regard to
            // the role, so they are cleared here, while the counts stay.
            s.approved_revenue = s.sales_order_value = 0;
        }
        if (role != UserRole::Sales) {
            // A payment loses what was allotted to cancelled purchase orders: 100'000 with 30'000
            // on a cancelled one counts as 70'000. MAX with two arguments works row by row in
            // SQLite, so one payment with too much allotted cannot lower the others. A payment
            // made directly to a cancelled order is left out entirely, and the COALESCE keeps one
            // whose order is not found.
            s.ap_paid = ref(
                "SELECT COALESCE(SUM(MAX(p.amount - (SELECT COALESCE(SUM(a.allocated_amount), 0) FROM "
                "payment_allocations a JOIN purchase_orders x ON x.id = a.ref_id WHERE a.payment_id = p.id "
                "AND LOWER(TRIM(a.ref_type)) = 'po' AND LOWER(TRIM(x.status)) = 'cancelled'), 0)), 0) "
                "FROM payment_records p WHERE LOWER(TRIM(p.direction)) = 'ap' AND " + kPosted + " AND " +
                    period("p.payment_date", "p.created_at") +
                    " AND NOT (LOWER(TRIM(p.ref_type)) = 'po' AND COALESCE((SELECT LOWER(TRIM(po.status)) FROM "
                    "purchase_orders po WHERE po.id = p.ref_id), '') = 'cancelled')",
                user, since);
            out.walk_in_payable = walk_in_payable();
            s.open_purchase_order_count = ref(
                "SELECT COUNT(*) FROM purchase_orders WHERE LOWER(TRIM(status)) NOT IN "
                "('cancelled', 'received', 'closed', 'completed')",
                user, since);
        }
        // A Sales user sees the requests made by that user and those on a quotation created by
        // that user.
        s.pending_sourcing_count = ref(
            "SELECT COUNT(*) FROM sourcing_requests sr WHERE LOWER(TRIM(sr.status)) = 'pending_sourcing'" +
                std::string(owner ? " AND (LOWER(TRIM(sr.requested_by_id)) = LOWER(?1) OR sr.quote_id IN (SELECT q.id "
                                    "FROM quotes q WHERE LOWER(TRIM(q.created_by_id)) = LOWER(?1)))"
                                  : ""),
            user, since);
        // A resolved ticket is normally done, but a resolved hot_swap still counts while its hold
        // is not released. Sales does not see rtv tickets. For Sales the order decides the
        // ownership if there is one, even if the user created the ticket.
        s.open_rma_count = ref(
            "SELECT COUNT(*) FROM rma_tickets t WHERE LOWER(TRIM(t.status)) NOT IN ('closed', 'cancelled') "
            "AND (LOWER(TRIM(t.status)) <> 'resolved' OR (LOWER(TRIM(t.ticket_type)) = 'hot_swap' "
            "AND COALESCE(t.hold_released, 0) = 0))" +
                std::string(role == UserRole::Sales ? " AND LOWER(TRIM(t.ticket_type)) <> 'rtv'" : "") +
                std::string(owner ? " AND CASE WHEN t.so_id IS NULL THEN LOWER(TRIM(t.created_by_id)) = LOWER(?1) "
                                    "ELSE t.so_id IN (SELECT so.id FROM sales_orders so WHERE " + kOwned + ") END"
                                  : ""),
            user, since);
        // The cutoff is compared as text, which works because the stored times have the same
        // layout. It is a fixed instant and goes with the fixture's clock. An order without lines
        // has no maximum reserved quantity, and the null comparison leaves it out.
        s.expiring_reservation_count = ref(
            "SELECT COUNT(*) FROM sales_orders so WHERE LOWER(TRIM(so.status)) IN ('confirmed', 'partially_delivered') "
            "AND TRIM(so.reservation_expires_at) <> '' AND TRIM(so.reservation_expires_at) <= '2025-03-08T03:00:00Z' "
            "AND (SELECT MAX(i.reserved_qty) FROM sales_order_items i WHERE i.so_id = so.id) > 1e-9" + own,
            user, since);
        // The constant condition lets the callers append their tests with AND. Sales needs the
        // join because ownership is read from the order.
        const std::string note_from = owner ? "FROM delivery_notes dn JOIN sales_orders so ON so.id = dn.so_id WHERE 1" + own
                                            : std::string("FROM delivery_notes dn WHERE 1");
        // One line with something left after returns is enough. A note that was returned
        // completely has nothing to invoice and does not count.
        s.uninvoiced_delivery_count =
            ref("SELECT COUNT(*) " + note_from +
                    " AND LOWER(TRIM(dn.status)) NOT IN ('cancelled', 'pending_dispatch', 'invoiced') "
                    "AND TRIM(dn.einvoice_no) = '' AND (SELECT MAX(i.delivered_qty - i.returned_qty) FROM "
                    "delivery_note_items i WHERE i.dn_id = dn.id) > 1e-6",
                user, since);
        s.pending_dispatch_count =
            ref("SELECT COUNT(*) " + note_from + " AND LOWER(TRIM(dn.status)) = 'pending_dispatch'", user, since);
        // No settings row changes the tolerance here: 50000 unless set.
        const std::int64_t tolerance =
            std::max<std::int64_t>(ref("SELECT COALESCE((SELECT bank_fee_tolerance_vnd FROM company_settings WHERE id = 1), 50000)", user, since), 0);
        // With the default tolerance, 460'000 + 50'000 is not below 500'000, so that order is not
        // pending, while 0 + 50'000 is. The tolerance is written into the text because ref() binds
        // nothing but the user and the date.
        s.pending_deposit_order_count = ref(
            fmt::format("SELECT COUNT(*) FROM sales_orders so WHERE LOWER(TRIM(so.status)) <> 'cancelled' "
                        "AND so.deposit_required > 0 AND so.deposit_paid + {} < so.deposit_required "
                        "AND TRIM(so.credit_override_by) = '' "
                        "AND LOWER(TRIM(COALESCE(so.deposit_status, ''))) NOT IN ('paid', 'overridden')",
                        tolerance) +
                own,
            user, since);
        return out;
    }

    // One delivered line with what is needed to value it: the amounts of its order line, its VAT
    // rate and the order it belongs to.
    struct Line {
        double delivered, returned;
        std::int64_t cost;
        SoLineAmounts amounts;
        std::int64_t vat;
        bool excluded;
        std::int64_t so;
    };
    // The condition is appended to the statement, so it can use the aliases dn, dni, soi and so,
    // with ?1 for the user and ?2 for the date. Notes that are cancelled or waiting for dispatch
    // are dropped for all callers.
    std::vector<Line> lines(const std::string& where, const std::string& user, const std::string& since) {
        std::vector<Line> out;
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT dni.delivered_qty, dni.returned_qty, dni.actual_unit_cost, soi.ordered_qty, soi.line_total, "
            "soi.net_unit_price, soi.unit_price, soi.vat_percent, so.subtotal, so.discount_amount, so.id "
            "FROM delivery_note_items dni JOIN delivery_notes dn ON dn.id = dni.dn_id "
            "JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so ON so.id = dn.so_id "
            "WHERE LOWER(TRIM(dn.status)) NOT IN ('cancelled', 'pending_dispatch') AND " + where);
        EXPECT_TRUE(st) << st.error().message;
        const int n = sqlite3_bind_parameter_count(st->raw());
        if (n >= 1) {
            EXPECT_TRUE(st->bind(1, user));
        }
        if (n >= 2) {
            EXPECT_TRUE(st->bind(2, since));
        }
        while (st->step().value_or(false)) {
            Line l{};
            l.delivered = *st->get_f64(0);
            l.returned = *st->get_f64(1);
            l.cost = *st->get_i64(2);
            l.amounts.ordered_qty = *st->get_f64(3);
            l.amounts.line_total = *st->get_i64(4);
            l.amounts.net_unit_price = *st->get_i64(5);
            l.amounts.unit_price = *st->get_i64(6);
            l.vat = *st->get_i64(7);
            // True when the discount takes up the whole subtotal, as with 1'000'000 off 1'000'000.
            // A subtotal of zero does not count as such.
            l.excluded = *st->get_i64(8) > 0 && *st->get_i64(9) >= *st->get_i64(8);
            l.so = *st->get_i64(10);
            out.push_back(l);
        }
        return out;
    }
    // Adds to the three figures in s, so they must be zero on entry.
    void delivered(DashboardStats& s, const std::string& user, const std::string& since, const std::string& own) {
        for (const Line& l : lines(period("dn.delivery_date", "dn.created_at") + own, user, since)) {
            // With one delivered and two returned the net is 0, not -1, and the line is skipped.
            const double net = std::max(l.delivered - l.returned, 0.0);
            if (!(net > 1e-9)) continue;
            const std::int64_t value = so_item_value_for_qty(l.amounts, net, l.excluded);
            s.delivered_value_excl_vat += value;
            // VAT is rounded for each line and then summed. Rounding once on the total could
            // differ by some units.
            s.delivered_value_incl_vat += value + percent_of_amount_rounded(value, l.vat);
            // The cost is rounded after the multiplication, and a line sold below cost lowers the
            // sum.
            s.gross_profit += value - round_money(static_cast<double>(l.cost) * net);
        }
    }
    // What orders without a customer still owe, on all deliveries up to now. The date is passed
    // empty and the condition does not use it.
    std::int64_t walk_in_receivable(const std::string& user, bool owner) {
        std::map<std::int64_t, std::int64_t> value;
        const std::string where = "so.customer_id IS NULL AND LOWER(TRIM(so.status)) <> 'cancelled'" +
                                  std::string(owner ? " AND " + kOwned : "");
        for (const Line& l : lines(where, user, "")) {
            // Takes the full delivered quantity, not the net one. Returns are taken off below
            // through their credit notes, so subtracting them here as well would count them twice.
            if (!(l.delivered > 1e-9)) continue;
            const std::int64_t v = so_item_value_for_qty(l.amounts, l.delivered, l.excluded);
            value[l.so] += v + percent_of_amount_rounded(v, std::max<std::int64_t>(l.vat, 0));
        }
        // Again a voucher counts either directly or through its parts, not both. Refunds are
        // negative here and raise what is still owed.
        auto paid = per_id(
            "SELECT p.ref_id, " + kSign + " * p.amount FROM payment_records p WHERE " + kReceipt + " AND " + kPosted +
            " AND LOWER(TRIM(p.ref_type)) = 'so' AND NOT EXISTS (SELECT 1 FROM payment_allocations x WHERE "
            "x.payment_id = p.id) UNION ALL SELECT a.ref_id, " + kSign + " * a.allocated_amount FROM "
            "payment_allocations a JOIN payment_records p ON p.id = a.payment_id WHERE LOWER(TRIM(a.ref_type)) = 'so' AND " +
            kReceipt + " AND " + kPosted);
        auto credits = per_id(
            "SELECT so_id, credit_note_amount FROM rma_tickets WHERE so_id IS NOT NULL AND LOWER(TRIM(ticket_type)) IN "
            "('sales_return_good', 'sales_return_defective') AND LOWER(TRIM(status)) <> 'cancelled'");
        std::int64_t total = 0;
        // The floor is set for each order. If one order of 100 has 150 paid and another of 100 has
        // nothing paid, the total is 100 and not 50. An order missing from either map reads as
        // zero.
        for (const auto& [so, v] : value)
            if (v > 0) total += std::max<std::int64_t>(v - paid[so] - credits[so], 0);
        return total;
    }
    // The counterpart for purchase orders without a supplier. It takes no user, and it has no
    // credit notes to subtract.
    std::int64_t walk_in_payable() {
        // The cast comes first, so VAT is added in whole numbers and the division drops the
        // fraction: 2 at 100'000 with 10 percent is 200'000 * 110 / 100 = 220'000. A negative unit
        // cost counts as zero.
        auto received = per_id(
            "SELECT po.id, CAST(ROUND(poi.received_qty * MAX(poi.unit_cost, 0)) AS INTEGER) * (100 + poi.vat_percent) / 100 "
            "FROM purchase_orders po JOIN purchase_order_items poi ON poi.po_id = po.id WHERE po.supplier_id IS NULL "
            "AND LOWER(TRIM(po.status)) <> 'cancelled' AND poi.received_qty > 1e-9");
        // No date limit applies, since the balance is what is open now.
        auto paid = per_id(
            "SELECT p.ref_id, p.amount FROM payment_records p WHERE LOWER(TRIM(p.direction)) = 'ap' AND " + kPosted +
            " AND LOWER(TRIM(p.ref_type)) = 'po' AND NOT EXISTS (SELECT 1 FROM payment_allocations x WHERE "
            "x.payment_id = p.id) UNION ALL SELECT a.ref_id, a.allocated_amount FROM payment_allocations a "
            "JOIN payment_records p ON p.id = a.payment_id WHERE LOWER(TRIM(a.ref_type)) = 'po' AND "
            "LOWER(TRIM(p.direction)) = 'ap' AND " + kPosted);
        std::int64_t total = 0;
        for (const auto& [po, v] : received)
            if (v > 0) total += std::max<std::int64_t>(v - paid[po], 0);
        return total;
    }
};

// Compares the loader with reference() for three roles and four dates, then checks that its
// reduced modes agree with the full one.
TEST_F(DashboardStatsReferenceTest, EveryFigureAgreesWithItsPlainStatement) {
    for (unsigned seed : {7u, 11u, 23u, 42u}) {
        // Each seed adds its documents to those of the seeds before.
        rng.seed(seed);
        fill();
        struct Case {
            UserRole role;
            std::string user;
        };
        // The user " U-8" is passed padded and in upper case, so the loader has to tidy the id by
        // itself.
        for (const Case& c : std::vector<Case>{{UserRole::Admin, ""}, {UserRole::Sales, "u-7"},
                                               {UserRole::Sales, " U-8"}, {UserRole::Purchasing, ""}}) {
            // The empty date takes in everything, and the last one leaves just the second half of
            // April.
            for (const std::string since : {"", "2025-02-10", "2025-03-01", "2025-04-15"}) {
                const std::string label =
                    fmt::format("seed {} role {} user '{}' since '{}'", seed, user_role_code(c.role), c.user, since);
                auto got = load_dashboard_stats_first_half(shared, c.role, c.user, since);
                ASSERT_TRUE(got) << label << ": " << got.error().message;
                // The user is trimmed here because the plain statements compare ?1 as it is, apart
                // from its case.
                DashboardFirstHalf want = reference(c.role, trim_text(c.user), since);
                // The whole structure is compared, so a figure that reference() does not set must
                // also be left at its default by the loader.
                EXPECT_EQ(got->stats, want.stats) << label;
                EXPECT_EQ(got->walk_in_receivable, want.walk_in_receivable) << label;
                EXPECT_EQ(got->walk_in_payable, want.walk_in_payable) << label;
                // Without the walk-in balances the figures are the same, and
                // the balances read on their own are those of the whole pass.
                auto shown_first = load_dashboard_stats_first_half(shared, c.role, c.user, since,
                                                                   DashboardFigures::WithoutWalkInBalances);
                ASSERT_TRUE(shown_first) << label;
                EXPECT_EQ(shown_first->stats, want.stats) << label;
                EXPECT_EQ(shown_first->walk_in_receivable, 0) << label;
                EXPECT_EQ(shown_first->walk_in_payable, 0) << label;
                // Takes no date, so the same balances are expected for each since.
                auto balances = load_dashboard_walk_in_balances(shared, c.role, c.user);
                ASSERT_TRUE(balances) << label;
                EXPECT_EQ(balances->receivable, want.walk_in_receivable) << label;
                EXPECT_EQ(balances->payable, want.walk_in_payable) << label;
                // The period-only pass agrees on its figures.
                auto period_only =
                    load_dashboard_stats_first_half(shared, c.role, c.user, since, DashboardFigures::PeriodOnly);
                ASSERT_TRUE(period_only) << label;
                // These are the figures that depend on since. The others are not compared, as this
                // mode need not fill them in.
                for (std::int64_t DashboardStats::*f :
                     {&DashboardStats::total_quotes, &DashboardStats::approved_quotes,
                      &DashboardStats::approved_revenue, &DashboardStats::sales_order_count,
                      &DashboardStats::sales_order_value, &DashboardStats::delivered_value_incl_vat,
                      &DashboardStats::delivered_value_excl_vat, &DashboardStats::ar_collected,
                      &DashboardStats::ap_paid, &DashboardStats::gross_profit})
                    EXPECT_EQ(period_only->stats.*f, want.stats.*f) << label;
            }
        }
    }
}

// A period that ended is read in one pass whose period statements sum since
// both dates at once; it must give what two passes give (the figures since
// the start less those since the end, each side clamped before the
// subtraction), across the month boundaries of the randomised documents.
TEST_F(DashboardStatsReferenceTest, AnEndedPeriodInOnePassEqualsTwoPasses) {
    for (unsigned seed : {5u, 13u, 29u}) {
        rng.seed(seed);
        fill();
        struct Case {
            UserRole role;
            std::string user;
        };
        struct Range {
            std::string start, end;
        };
        for (const Case& c : std::vector<Case>{{UserRole::Admin, ""}, {UserRole::Accountant, ""},
                                               {UserRole::Sales, "u-7"}, {UserRole::Sales, ""},
                                               {UserRole::Purchasing, ""}}) {
            // The end is exclusive. The fourth range starts and ends on the same day, so its
            // period figures must come to zero, and the last has no start and takes in everything
            // before March.
            for (const Range& r : std::vector<Range>{{"2025-02-01", "2025-03-01"},
                                                     {"2025-01-01", "2025-02-01"},
                                                     {"2025-03-01", "2025-04-01"},
                                                     {"2025-02-10", "2025-02-10"},
                                                     {"", "2025-03-01"}}) {
                const std::string label = fmt::format("seed {} role {} user '{}' from '{}' to '{}'", seed,
                                                      user_role_code(c.role), c.user, r.start, r.end);
                auto one = load_dashboard_stats_first_half_ended(shared, c.role, c.user, r.start, r.end);
                ASSERT_TRUE(one) << label << ": " << one.error().message;
                auto a = load_dashboard_stats_first_half(shared, c.role, c.user, r.start, DashboardFigures::PeriodOnly);
                // Loaded in full, unlike the pass before it, because the figures that are not of
                // the period and the walk-in balances are taken from it.
                auto b = load_dashboard_stats_first_half(shared, c.role, c.user, r.end);
                ASSERT_TRUE(a && b) << label;
                DashboardFirstHalf want = *b;
                // Replaces the period figures in want with the difference of the two passes and
                // leaves the rest as copied. The copy above must therefore come first.
                keep_dashboard_period_difference(want.stats, a->stats, b->stats);
                EXPECT_EQ(one->stats, want.stats) << label;
                EXPECT_EQ(one->walk_in_receivable, want.walk_in_receivable) << label;
                EXPECT_EQ(one->walk_in_payable, want.walk_in_payable) << label;
                auto shown_first = load_dashboard_stats_first_half_ended(shared, c.role, c.user, r.start, r.end,
                                                                         DashboardFigures::WithoutWalkInBalances);
                ASSERT_TRUE(shown_first) << label;
                EXPECT_EQ(shown_first->stats, want.stats) << label;
                // The call above leaves out the walk-in balances, so they are read on their own
                // and must match those of the two passes.
                auto balances = load_dashboard_walk_in_balances(shared, c.role, c.user);
                ASSERT_TRUE(balances) << label;
                EXPECT_EQ(balances->receivable, want.walk_in_receivable) << label;
                EXPECT_EQ(balances->payable, want.walk_in_payable) << label;
            }
        }
    }
}

// The sidebar's badges read each count by a small statement of its own; on
// the randomised documents every one must be the dashboard's figure.
TEST_F(DashboardStatsReferenceTest, EachBadgeCountEqualsTheDashboardFigure) {
    for (unsigned seed : {3u, 17u, 31u}) {
        rng.seed(seed);
        fill();
        struct Case {
            UserRole role;
            std::string user;
        };
        // Sales appears with a plain id, with a padded upper-case one and with none, since the
        // small statements have to treat the user just as the dashboard does.
        for (const Case& c : std::vector<Case>{{UserRole::Admin, ""}, {UserRole::Accountant, ""},
                                               {UserRole::Sales, "u-7"}, {UserRole::Sales, " U-8"},
                                               {UserRole::Sales, ""}, {UserRole::Purchasing, ""}}) {
            const std::string label = fmt::format("seed {} role {} user '{}'", seed, user_role_code(c.role), c.user);
            // Uses the complete figures, as the overdue and backorder counts are not among those
            // reference() works out.
            auto stats = load_dashboard_stats_unscoped(shared, c.role, c.user);
            auto counts = load_dashboard_badge_counts(shared, c.role, c.user);
            ASSERT_TRUE(stats && counts) << label;
            // The badge counts are compared as a whole, so a count added to the structure also
            // needs its line here.
            DashboardBadgeCounts want;
            want.pending_approval = stats->pending_approval_count;
            want.pending_deposit = stats->pending_deposit_order_count;
            want.pending_sourcing = stats->pending_sourcing_count;
            want.backorder_demand = stats->backorder_demand_count;
            want.pending_dispatch = stats->pending_dispatch_count;
            want.open_rma = stats->open_rma_count;
            want.overdue_customer = stats->overdue_customer_count;
            want.overdue_supplier = stats->overdue_supplier_count;
            want.uninvoiced_delivery = stats->uninvoiced_delivery_count;
            EXPECT_EQ(*counts, want) << label;
        }
    }
}

}  // namespace
}  // namespace zarem::b2b
