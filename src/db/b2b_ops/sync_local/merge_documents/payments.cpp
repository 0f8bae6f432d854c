// Group 6 of the document merge: payments with their allocations, then the
// paid amounts of every order they touched. A voucher is matched by its
// cloud id, then by its event id, so one recorded here and created on the
// cloud by a lost-answer retry stays one row. A void is final both ways: a
// pulled void always lands, and a local void is never brought back by a
// posted copy, whatever the clocks say. A voucher linked to a cloud row is
// that row alone: an event id match under another cloud id is another
// voucher, set aside like any row this database cannot take.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "db/b2b_ops/allocation_rule.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/codes.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// Rows come in ascending id, and the loading loop overwrites map entries, so when local rows share
// a cloud id or an event id the one with the highest id stands for it. A NULL status reads as
// posted.
constexpr std::string_view kLocalPaymentsSql =
    "SELECT id, cloud_id, event_id, updated_at, COALESCE(status, 'posted') FROM payment_records ORDER BY id ASC";
constexpr std::string_view kInsertSql =
    "INSERT INTO payment_records (cloud_id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
    "payment_date, method, bank_ref, note, confirmed_by, event_id, created_at, updated_at, status, void_reason, "
    "voided_by, voided_at, expense_category, synced) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, 1)";
// A pulled row without a cloud key keeps the link the local row has, and a blank event id keeps
// the local one. The three void columns change only when the new status is voided, so a posted
// copy can't blank them. created_at is left as it was; ?20 is the new updated_at and ?21 the local
// row.
constexpr std::string_view kUpdateSql =
    "UPDATE payment_records SET cloud_id = COALESCE(?1, cloud_id), direction = ?2, ref_type = ?3, ref_id = ?4, "
    "ref_code = ?5, partner_id = ?6, partner_name = ?7, amount = ?8, payment_date = ?9, method = ?10, "
    "bank_ref = ?11, note = ?12, confirmed_by = ?13, "
    "event_id = CASE WHEN TRIM(COALESCE(?14, '')) <> '' THEN TRIM(?14) ELSE event_id END, status = ?15, "
    "void_reason = CASE WHEN ?15 = 'voided' THEN ?16 ELSE void_reason END, "
    "voided_by = CASE WHEN ?15 = 'voided' THEN ?17 ELSE voided_by END, "
    "voided_at = CASE WHEN ?15 = 'voided' THEN ?18 ELSE voided_at END, expense_category = ?19, synced = 1, "
    "updated_at = ?20 WHERE id = ?21";
// The argument order is the reverse of the update's COALESCE: a link already stored stays, and the
// pulled id goes in only where there is none. Neither updated_at nor synced changes, since the
// local content was kept.
constexpr std::string_view kFillCloudIdSql =
    "UPDATE payment_records SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2";
// The type is folded in SQL because the result is compared with the bare words so and po.
constexpr std::string_view kAllocationsOfPaymentSql =
    "SELECT LOWER(TRIM(ref_type)), ref_id FROM payment_allocations WHERE payment_id = ?1";
// An allocation is identified by its voucher, order type and local order, not by its cloud id, so
// a second pulled row for the same three values updates the first instead of adding to it.
constexpr std::string_view kFindAllocationSql =
    "SELECT id FROM payment_allocations WHERE payment_id = ?1 AND ref_type = ?2 AND ref_id = ?3 LIMIT 1";
// A NULL or non-positive cloud id leaves the stored link alone; the amount is replaced, not
// summed.
constexpr std::string_view kUpdateAllocationSql =
    "UPDATE payment_allocations SET cloud_id = CASE WHEN ?1 IS NOT NULL AND ?1 > 0 THEN ?1 ELSE cloud_id END, "
    "allocated_amount = ?2 WHERE id = ?3";
constexpr std::string_view kInsertAllocationSql =
    "INSERT INTO payment_allocations (cloud_id, payment_id, ref_type, ref_id, allocated_amount, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// What the merge needs to know of a local voucher to choose between insert, update and link only.
// Both lookup maps hold their own copy of it.
struct PaymentMatch {
    std::int64_t local_id = 0;
    std::string updated_at;
    std::string status;
    std::optional<std::int64_t> cloud_id;
};

// Ids kept once, in the order first added.
struct TouchedIds {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    void add(std::int64_t id) {
        // Adding 7, 3, 7, 0 leaves 7, 3: the repeat is refused by the set, and 0, which stands for
        // no single order, is never a row to refresh.
        if (id >= 1 && seen.insert(id).second) ids.push_back(id);
    }
};

// ASCII folding is enough here, because the results are only matched against ASCII words such as
// ar, po or multi.
std::string folded(std::string_view text) { return ascii_lower(trim_text(text)); }

std::optional<std::int64_t> lookup_id(const IdMap& map, std::optional<std::int64_t> key) {
    if (!key) return std::nullopt;
    const auto it = map.find(*key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The cloud id decides first; the code is tried only when that id finds nothing. The code is
// trimmed but keeps its case, so SO-7 and so-7 are different orders.
std::optional<std::int64_t> lookup_order(const IdMap& by_cloud_id,
                                         const std::unordered_map<std::string, LocalOrderRow>& by_code,
                                         std::int64_t cloud_id, std::string_view code) {
    if (auto found = lookup_id(by_cloud_id, cloud_id)) return found;
    const std::string key = trim_text(code);
    if (key.empty()) return std::nullopt;
    const auto it = by_code.find(key);
    if (it == by_code.end()) return std::nullopt;
    return it->second.id;
}

// The 21 written values of a pulled payment (the update's ?1..?19 and the
// insert's columns).
struct PaymentValues {
    std::optional<std::int64_t> cloud_key;
    std::string direction, ref_type;
    // A local id, never the cloud's: the order for so and po, the partner for customer and
    // supplier, and 0 where there is no single target or the partner is unknown here.
    std::int64_t ref_id = 0;
    std::string ref_code;
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
    std::int64_t amount = 0;
    std::string payment_date, method, bank_ref, note, confirmed_by, event_id, created_at, updated_at, status,
        void_reason, voided_by, voided_at, expense_category;
};

// A voucher has no code of its own on the cloud: the user finds a voucher
// set aside by its date, amount, partner and the document it pays.
std::string voucher_name(const PaymentValues& v) {
    return set_aside_name(v.cloud_key, {v.payment_date, set_aside_amount(v.amount), v.partner_name, v.ref_code,
                                        v.bank_ref});
}

}  // namespace

// Local vouchers are loaded into two maps, pulled vouchers are written, then their allocations,
// and last the paid amounts of the collected orders are recomputed. The supplier and order groups
// must have run before, since partners and orders are resolved through the tables they fill.
// Everything runs on the caller's connection and transaction, so an error returned here ends the
// whole merge.
Status merge_pulled_payment_group(DocumentMergeContext& ctx) {
    Connection& db = ctx.db;
    std::unordered_map<std::int64_t, PaymentMatch> by_cloud_id;
    std::unordered_map<std::string, PaymentMatch> by_event_id;
    {
        auto st = ZTRY(db.prepare(kLocalPaymentsSql));
        while (ZTRY(st.step())) {
            const auto cloud_id = ZTRY(st.get_opt_i64(1));
            PaymentMatch m{ZTRY(st.get_i64(0)), ZTRY(st.get_opt_text(3)).value_or(""),
                           ZTRY(st.get_opt_text(4)).value_or("posted"), cloud_id};
            const std::string ev = trim_text(ZTRY(st.get_opt_text(2)).value_or(""));
            if (cloud_id) by_cloud_id[*cloud_id] = m;
            if (!ev.empty()) by_event_id[ev] = m;
        }
    }
    // Sales and purchase orders are collected apart because their ids come from different tables:
    // sales order 5 and purchase order 5 are unrelated.
    TouchedIds touched_so, touched_po;
    const OrderMergeTables& orders = ctx.orders;
    const DocumentMatchTables& tables = ctx.tables;

    auto insert = ZTRY(db.prepare(kInsertSql));
    auto update = ZTRY(db.prepare(kUpdateSql));
    auto fill_cloud_id = ZTRY(db.prepare(kFillCloudIdSql));
    auto allocations_of = ZTRY(db.prepare(kAllocationsOfPaymentSql));
    const std::string_view label = pulled_table_label("payment_records");

    for (const PaymentRecord& p : ctx.pulled.payment_records) {
        PaymentValues v;
        v.direction = folded(p.direction);
        // Without purchasing, supplier payments and expenses are passed over silently: neither
        // counted nor set aside.
        if (!ctx.include_purchasing && (v.direction == "ap" || v.direction == "expense")) continue;

        // Stays empty for any direction not named below, such as expense, and is then stored as
        // NULL.
        std::optional<std::int64_t> partner;
        if (v.direction == "ar" || v.direction == "ar_refund") {
            partner = lookup_id(tables.customer_by_cloud_id, p.partner_id);
            if (!partner) partner = lookup(tables.customer_by_name, document_key(p.partner_name));
        } else if (v.direction == "ap") {
            // Suppliers are matched by cloud id alone; there is no fallback by name as there is
            // for customers.
            partner = lookup_id(tables.supplier_by_cloud_id, p.partner_id);
        }

        v.ref_type = folded(p.ref_type);
        if (v.ref_type == "so") {
            const auto so = lookup_order(orders.so_by_cloud_id, orders.so_by_code, p.ref_id, p.ref_code);
            // An order not held here yet skips the voucher without a set-aside entry, so a later
            // pull can still bring it in.
            if (!so) continue;
            v.ref_id = *so;
        } else if (v.ref_type == "po") {
            const auto po = lookup_order(orders.po_by_cloud_id, orders.po_by_code, p.ref_id, p.ref_code);
            if (!po) continue;
            v.ref_id = *po;
        } else if (v.ref_type == "multi" || v.ref_type == "expense") {
            // No single order is named. The orders behind a multi voucher are reached through its
            // allocations.
            v.ref_id = 0;
        } else if (v.ref_type == "customer" || v.ref_type == "supplier") {
            // An unknown partner doesn't stop the voucher: it is written with ref_id 0 and keeps
            // the partner's name as text.
            v.ref_id = partner.value_or(0);
        } else {
            // A reference type outside the known ones is not written at all.
            continue;
        }

        // With no cloud id the row's own id serves when it is 1 or more: an id of 12 gives key 12,
        // an id of 0 gives none.
        v.cloud_key = pulled_cloud_key(p.cloud_id, p.id);
        v.ref_code = trim_text(p.ref_code);
        v.partner_id = partner;
        v.partner_name = trim_text(p.partner_name);
        // Negative amounts become 0, so -50 is stored as 0.
        v.amount = p.amount < 1 ? 0 : p.amount;
        v.payment_date = trim_text(p.payment_date);
        v.method = trimmed_or_default(p.method, "bank_transfer");
        v.bank_ref = trim_text(p.bank_ref);
        v.note = trim_text(p.note);
        v.confirmed_by = trim_text(p.confirmed_by);
        v.event_id = trim_text(p.event_id);
        v.updated_at = trim_text(p.updated_at);
        // Must follow the updated_at assignment, which is the fallback for a missing creation
        // time.
        v.created_at = trimmed_or_default(p.created_at, v.updated_at);
        // Any status not recognised as voided becomes posted; the void checks below rely on there
        // being just these two values.
        v.status = is_voided_status(p.status) ? "voided" : "posted";
        v.void_reason = trim_text(p.void_reason);
        v.voided_by = trim_text(p.voided_by);
        v.voided_at = trim_text(p.voided_at);
        v.expense_category = trim_text(p.expense_category);

        std::optional<PaymentMatch> found;
        if (v.cloud_key) {
            if (const auto it = by_cloud_id.find(*v.cloud_key); it != by_cloud_id.end()) found = it->second;
        }
        // The event id is consulted only when the cloud key found nothing, so a cloud link
        // outranks it.
        if (!found && !v.event_id.empty()) {
            if (const auto it = by_event_id.find(v.event_id); it != by_event_id.end()) {
                // A conflict needs both cloud ids present and different: a local voucher linked to
                // 40 refuses a pulled 52 with the same event id. If either side has no cloud id,
                // the event id match is accepted. The message tells the user that the event id
                // already belongs to that cloud voucher on this machine.
                if (it->second.cloud_id && v.cloud_key && *it->second.cloud_id != *v.cloud_key) {
                    ctx.set_aside.push_back(
                        {std::string(label), voucher_name(v),
                         fmt::format("mã sự kiện đã thuộc về phiếu Cloud #{} trên máy này", *it->second.cloud_id)});
                    continue;
                }
                found = it->second;
            }
        }

        // Types other than so and po have no paid amount to refresh and are ignored.
        const auto touch = [&](std::string_view type, std::int64_t id) {
            if (type == "so") touched_so.add(id);
            else if (type == "po") touched_po.add(id);
        };

        // The keys this row may add to the maps are noted before the write, and the touched lists
        // copied, so a row that ends up set aside can be undone in memory too. Otherwise later
        // rows could match a voucher that was never stored.
        RememberedKeys cloud_ids(by_cloud_id);
        RememberedKeys event_ids(by_event_id);
        if (v.cloud_key) cloud_ids.note(*v.cloud_key);
        if (!v.event_id.empty()) event_ids.note(v.event_id);
        const TouchedIds touched_so_before = touched_so, touched_po_before = touched_po;
        const bool written = ZTRY(write_or_set_aside(db, ctx.set_aside, label, voucher_name(v),
                                                     [&]() -> Status {
        if (!found) {
            insert.reset();
            ZTRY(insert.bind_all(v.cloud_key, v.direction, v.ref_type, v.ref_id, v.ref_code, v.partner_id,
                                 v.partner_name, v.amount, v.payment_date, v.method, v.bank_ref, v.note,
                                 v.confirmed_by, v.event_id, v.created_at, v.updated_at, v.status, v.void_reason,
                                 v.voided_by, v.voided_at, v.expense_category));
            ZTRY(insert.run());
            // The new id is read right after the insert, before another insert can replace it.
            // Entering the voucher in the maps lets a repeat in the same pull match it and lets
            // its allocations find it.
            const PaymentMatch added{db.last_insert_rowid(), v.updated_at, v.status, v.cloud_key};
            if (v.cloud_key) by_cloud_id[*v.cloud_key] = added;
            if (!v.event_id.empty()) by_event_id[v.event_id] = added;
            touch(v.ref_type, v.ref_id);
        } else {
            const bool local_voided = is_voided_status(found->status);
            const bool pulled_voided = v.status == "voided";
            // A local void gives way only to a pulled void; a local posted row gives way to a void
            // of any age, or to a copy that is not older. So a void from 09:00 replaces a posted
            // row from 12:00, while a posted copy from 12:00 leaves a void from 09:00 alone.
            const bool write = local_voided ? pulled_voided
                                            : (pulled_voided || pulled_row_wins(found->updated_at, p.updated_at));
            if (write) {
                update.reset();
                ZTRY(update.bind_all(v.cloud_key, v.direction, v.ref_type, v.ref_id, v.ref_code, v.partner_id,
                                     v.partner_name, v.amount, v.payment_date, v.method, v.bank_ref, v.note,
                                     v.confirmed_by, v.event_id, v.status, v.void_reason, v.voided_by, v.voided_at,
                                     v.expense_category, v.updated_at.empty() ? found->updated_at : v.updated_at,
                                     found->local_id));
                ZTRY(update.run());
                // When a posted voucher becomes void, each order it was allocated to loses that
                // payment, so the local allocations are read as well. For a multi voucher they are
                // the only source, its own ref_id being 0.
                if (!local_voided && pulled_voided) {
                    touch(v.ref_type, v.ref_id);
                    allocations_of.reset();
                    ZTRY(allocations_of.bind(1, found->local_id));
                    while (ZTRY(allocations_of.step()))
                        touch(ZTRY(allocations_of.get_opt_text(0)).value_or(""), ZTRY(allocations_of.get_i64(1)));
                } else {
                    // A newer copy may move the amount or the order it pays.
                    touch(v.ref_type, v.ref_id);
                }
            } else if (v.cloud_key) {
                // The local content won, but the row still takes the cloud key if it has none, so
                // later pulls can match it by that key.
                fill_cloud_id.reset();
                ZTRY(fill_cloud_id.bind_all(*v.cloud_key, found->local_id));
                ZTRY(fill_cloud_id.run());
            }
        }
        return {};
        }));
        if (!written) {
            cloud_ids.restore();
            event_ids.restore();
            touched_so = touched_so_before;
            touched_po = touched_po_before;
            continue;
        }
        // Also reached when the local row was kept; only skipped and set-aside vouchers are left
        // out of the count.
        ++ctx.processed;
    }

    auto find_allocation = ZTRY(db.prepare(kFindAllocationSql));
    auto update_allocation = ZTRY(db.prepare(kUpdateAllocationSql));
    auto insert_allocation = ZTRY(db.prepare(kInsertAllocationSql));
    // Runs after all vouchers, because an allocation may belong to one inserted by the loop above.
    for (const CloudPaymentAllocationRow& a : ctx.pulled.payment_allocations) {
        // payment_id is the cloud's voucher id, hence the map by cloud id; its entry supplies the
        // local id the allocation is stored under.
        const auto payment = by_cloud_id.find(a.payment_id);
        if (payment == by_cloud_id.end()) continue;
        const std::string type = folded(a.ref_type);
        std::optional<std::int64_t> order;
        if (type == "so") order = lookup_id(orders.so_by_cloud_id, a.ref_id);
        else if (type == "po" && ctx.include_purchasing) order = lookup_id(orders.po_by_cloud_id, a.ref_id);
        // Covers an order not known here, purchase allocations without purchasing, and any other
        // type.
        if (!order) continue;
        const std::optional<std::int64_t> cloud_id = a.id >= 1 ? std::optional<std::int64_t>(a.id) : std::nullopt;
        const std::int64_t amount = a.allocated_amount < 1 ? 0 : a.allocated_amount;
        // The cloud's rows are another user's writes: one that would make an
        // order read paid beyond its voucher is not taken.
        if (!ZTRY(b2b::allocation_fits_voucher(db, payment->second.local_id, type, *order, amount))) continue;

        const bool written = ZTRY(write_or_set_aside(
            db, ctx.set_aside, pulled_table_label("payment_allocations"),
            set_aside_name(cloud_id, {set_aside_voucher(a.payment_id), set_aside_amount(amount), a.created_at}),
            [&]() -> Status {
                find_allocation.reset();
                ZTRY(find_allocation.bind_all(payment->second.local_id, type, *order));
                if (ZTRY(find_allocation.step())) {
                    const std::int64_t local_id = ZTRY(find_allocation.get_i64(0));
                    // The local id is already copied out, so the search can be reset before the
                    // row it stood on is updated.
                    find_allocation.reset();
                    update_allocation.reset();
                    ZTRY(update_allocation.bind_all(cloud_id, amount, local_id));
                    ZTRY(update_allocation.run());
                } else {
                    insert_allocation.reset();
                    ZTRY(insert_allocation.bind_all(cloud_id, payment->second.local_id, type, *order, amount,
                                                    trim_text(a.created_at)));
                    ZTRY(insert_allocation.run());
                }
                return {};
            }));
        if (!written) continue;
        // Recorded only after a successful write, so unlike the voucher loop there is nothing to
        // roll back when a row is set aside.
        if (type == "so") touched_so.add(*order);
        else touched_po.add(*order);
    }

    // The one paid-amount rule of the program (status and updated_at stay).
    return b2b::refresh_order_paid_amounts(db, touched_so.ids, touched_po.ids);
}

}  // namespace zarem::db
