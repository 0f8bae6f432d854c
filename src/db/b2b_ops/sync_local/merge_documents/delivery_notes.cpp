// Group 5 of the document merge: delivery notes with their lines.
//
// A note is tied to the local note of its code and to its local sales
// order; a note whose order is not held here is not taken. A written note
// keeps the ids of the lines it still has: RMA lines name delivery-note
// lines by local id without a foreign key, so lines deleted and inserted
// anew would leave every return pointing at nothing, or at another line.
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "db/change_marks.h"
#include "db/creation_keys.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// One local note as read before the merge. The copy in by_code_ is kept in step with the writes
// below, so a second pulled note of the same code is judged by what the first one left.
struct LocalNote {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string updated_at;
    std::string created_by_id;  // trimmed
    CreationKey creation_key;
};

// One stored line of the note being merged. Both keys are in document_key form, as are the pulled
// ones, so take_line compares them as plain strings; so_item_id is 0 where the column is null.
struct LocalNoteLine {
    std::int64_t id = 0;
    std::int64_t so_item_id = 0;
    std::string sku_key;
    std::string name_key;
};

using OrderLineKey = std::pair<std::int64_t, std::string>;  // (local sales order, key form)

// NaN, infinite and negative quantities are stored as 0: -2.5 gives 0, while 3.5 stays 3.5.
double qty_of(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }
std::int64_t at_least_zero(std::int64_t v) { return v < 1 ? 0 : v; }

// The order id is part of the key, so a SKU that two orders share is only found within the order
// asked for.
std::optional<std::int64_t> find_in(const std::map<OrderLineKey, std::int64_t>& table, std::int64_t so_id,
                                    const std::string& key) {
    if (key.empty()) return std::nullopt;
    const auto it = table.find({so_id, key});
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// The first untaken local line of the same order line, else SKU, else
// name, else the untaken one at the pulled line's position.
std::optional<std::int64_t> take_line(const std::vector<LocalNoteLine>& lines, std::set<std::int64_t>& taken,
                                      std::int64_t so_item_id, const std::string& sku_key,
                                      const std::string& name_key, std::size_t position) {
    // Runs through the lines in the order they were read, ascending id, so the lowest untaken id
    // wins among equal matches.
    const auto pick = [&](auto&& matches) -> std::optional<std::int64_t> {
        for (const LocalNoteLine& l : lines)
            if (!taken.contains(l.id) && matches(l)) return l.id;
        return std::nullopt;
    };
    std::optional<std::int64_t> found = pick([&](const LocalNoteLine& l) { return l.so_item_id == so_item_id; });
    if (!found && !sku_key.empty()) found = pick([&](const LocalNoteLine& l) { return l.sku_key == sku_key; });
    if (!found && !name_key.empty()) found = pick([&](const LocalNoteLine& l) { return l.name_key == name_key; });
    // The position is the index in the pulled list, held against the local lines in id order. It
    // lets a line whose order line, SKU and name all changed keep its local id, unless an earlier
    // pulled line took that row.
    if (!found && position < lines.size() && !taken.contains(lines[position].id)) found = lines[position].id;
    if (found) taken.insert(*found);
    return found;
}

// Takes each pulled note through merge_or_set_aside, merge and merge_lines. The order, customer
// and catalog tables in the context must be filled before run(), because cloud ids are turned into
// local ones through them. What is learnt about notes and lines goes to ctx.delivery_notes, where
// the RMA group finds its local ids.
class DeliveryNoteMerge {
public:
    explicit DeliveryNoteMerge(DocumentMergeContext& ctx) : ctx_(ctx), out_(ctx.delivery_notes) {}

    Status run() {
        // Comes before the empty check because it also fills the shared code and cloud id lookups,
        // which have to cover the local notes even when none were pulled. The order lines serve
        // only the pulled notes, so they are read after it.
        ZTRY(read_local_notes());
        if (ctx_.pulled.delivery_notes.empty()) return {};
        ZTRY(read_order_lines());
        for (const PulledDeliveryNote& p : ctx_.pulled.delivery_notes) ZTRY(merge_or_set_aside(p));
        return {};
    }

    // A note this file cannot take is rolled back alone, its lookups with it.
    Status merge_or_set_aside(const PulledDeliveryNote& p) {
        const std::string code = trim_text(p.note.dn_code);
        const auto cloud_key = pulled_cloud_key(p.note.cloud_id, p.note.id);
        // One guard for each lookup that merge() changes. A rollback in the database does not
        // touch these maps, so without the guards a note set aside would leave local ids of rows
        // that are gone.
        RememberedKeys local_codes(by_code_);
        RememberedKeys codes(out_.dn_by_code);
        RememberedKeys cloud_ids(out_.dn_by_cloud_id);
        RememberedKeys line_ids(out_.dn_item_by_cloud_id);
        // The keys are noted before merge() runs, while the maps still hold the old entries, and
        // are formed as merge() forms them: trimmed code, same cloud key, line ids from 1 up. A
        // new lookup written in merge() needs its keys noted here too.
        local_codes.note(code);
        codes.note(code);
        if (cloud_key) cloud_ids.note(*cloud_key);
        for (const DeliveryNoteItem& l : p.items)
            if (l.id >= 1) line_ids.note(l.id);
        const bool written = ZTRY(write_or_set_aside(ctx_.db, ctx_.set_aside, pulled_table_label("delivery_notes"),
                                                     set_aside_code(code, cloud_key), [&] { return merge(p); }));
        if (!written) {
            local_codes.restore();
            codes.restore();
            cloud_ids.restore();
            line_ids.restore();
        }
        return {};
    }

private:
    Status read_local_notes() {
        auto st = ZTRY(ctx_.db.prepare(
            "SELECT id, cloud_id, dn_code, updated_at, created_by_id, creation_key FROM delivery_notes "
            "ORDER BY id ASC"));
        while (ZTRY(st.step())) {
            LocalNote n;
            n.id = ZTRY(st.get_i64(0));
            n.cloud_id = ZTRY(st.get_opt_i64(1));
            const std::string code = trim_text(ZTRY(st.get_opt_text(2)).value_or(""));
            n.updated_at = ZTRY(st.get_opt_text(3)).value_or("");
            n.created_by_id = trim_text(ZTRY(st.get_opt_text(4)).value_or(""));
            n.creation_key = creation_key_in(st, 5);
            // Entered before the blank code check, so a note without a code can still be found by
            // its cloud id, though no pulled note is matched to it.
            if (n.cloud_id) out_.dn_by_cloud_id[*n.cloud_id] = n.id;
            if (code.empty()) continue;
            // Plain assignment over ascending ids: if two rows trim to the same code, the one with
            // the higher id stands for it in both maps.
            out_.dn_by_code[code] = n.id;
            by_code_[code] = std::move(n);
        }
        return {};
    }

    Status read_order_lines() {
        auto st = ZTRY(ctx_.db.prepare("SELECT id, so_id, sku, item_name FROM sales_order_items ORDER BY id ASC"));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t so = ZTRY(st.get_i64(1));
            const std::string sku = document_key(ZTRY(st.get_opt_text(2)).value_or(""));
            const std::string name = document_key(ZTRY(st.get_opt_text(3)).value_or(""));
            if (!sku.empty()) so_item_by_sku_.try_emplace({so, sku}, id);
            if (!name.empty()) so_item_by_name_.try_emplace({so, name}, id);
        }
        return {};
    }

    // The pulled so_id is a cloud id, so it is never used as a local one: it is translated, and
    // failing that the order is looked up by its trimmed code.
    std::optional<std::int64_t> local_order(const DeliveryNote& n) const {
        if (auto hit = translate(ctx_.orders.so_by_cloud_id, n.so_id)) return hit;
        const auto it = ctx_.orders.so_by_code.find(trim_text(n.so_code));
        if (it == ctx_.orders.so_by_code.end()) return std::nullopt;
        return it->second.id;
    }

    // Without a match the result is empty and the note is stored with a null customer_id; unlike a
    // missing order, this does not keep the note out.
    std::optional<std::int64_t> local_customer(const DeliveryNote& n) const {
        if (n.customer_id) {
            if (auto hit = translate(ctx_.tables.customer_by_cloud_id, *n.customer_id)) return hit;
        }
        return lookup(ctx_.tables.customer_by_name, document_key(n.customer_name));
    }

    // A known cloud line id decides alone. The SKU and name fallbacks look only inside so_id, so
    // they cannot tie the line to another order's line.
    std::optional<std::int64_t> local_order_line(std::int64_t so_id, const DeliveryNoteItem& l) const {
        if (l.so_item_id >= 1) {
            if (auto hit = translate(ctx_.orders.so_item_by_cloud_id, l.so_item_id)) return hit;
        }
        if (auto hit = find_in(so_item_by_sku_, so_id, document_key(l.sku))) return hit;
        return find_in(so_item_by_name_, so_id, document_key(l.item_name));
    }

    // Returns success without writing for a blank code, an order not held here or a code used by a
    // different document. Those notes are not counted and get no lookup entry, and they are not
    // set aside either.
    Status merge(const PulledDeliveryNote& p) {
        const DeliveryNote& n = p.note;
        const std::string code = trim_text(n.dn_code);
        if (code.empty()) return {};
        const auto so_id = local_order(n);
        if (!so_id) return {};
        const auto customer_id = local_customer(n);
        const auto cloud_key = pulled_cloud_key(n.cloud_id, n.id);
        const std::string updated_at = trim_text(n.updated_at);

        std::int64_t local_id = 0;
        // Stays true for an inserted note, so that merge_lines writes its lines as well.
        bool written = true;
        const auto found = by_code_.find(code);
        if (found == by_code_.end()) {
            const std::string created = trim_text(n.created_at);
            ZTRY(ctx_.db.execute(
                "INSERT INTO delivery_notes (cloud_id, dn_code, so_id, so_code, customer_id, customer_name, "
                "delivery_date, receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, created_at, "
                "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                cloud_key, code, *so_id, trim_text(n.so_code), customer_id, trim_text(n.customer_name),
                trim_text(n.delivery_date), trim_text(n.receiver_name), trimmed_or_default(n.status, "delivered"),
                trim_text(n.einvoice_no), trim_text(n.einvoice_date), trim_text(n.note), trim_text(n.created_by_id),
                created.empty() ? updated_at : created, updated_at));
            // Read straight after the insert, since the next INSERT on this connection would
            // change it. The id then serves the lines, the lookups and the entry in by_code_.
            local_id = ctx_.db.last_insert_rowid();
            by_code_[code] = {local_id, cloud_key, updated_at, trim_text(n.created_by_id), CreationKey{}};
        } else {
            LocalNote& local = found->second;
            // A note under a code given here too, not on the cloud yet, that
            // this row is not the creation of (another key; made before keys,
            // another user's): a different document, which the push renumbers.
            if (!local.cloud_id &&
                pulled_row_is_another(local.creation_key, p.creation_key,
                                      !local.created_by_id.empty() &&
                                          local.created_by_id != trim_text(n.created_by_id)))
                return {};
            local_id = local.id;
            // When the local row is to stay, its fields are left alone, but the flow goes on so
            // that the missing link, the lookups and the line ties are still filled in.
            written = ZTRY(pulled_row_may_replace(ctx_.db, "delivery_notes", local.id));
            if (written) {
                // A pulled note without a time keeps the local stamp, so the update does not blank
                // updated_at.
                const std::string stamp = updated_at.empty() ? local.updated_at : updated_at;
                // A pulled note without a cloud key leaves the stored link as it is, and a blank
                // creator leaves the stored creator. created_at is not among the columns set, so
                // the local value stays.
                ZTRY(ctx_.db.execute(
                    "UPDATE delivery_notes SET cloud_id = COALESCE(?1, cloud_id), so_id = ?2, so_code = ?3, "
                    "customer_id = ?4, customer_name = ?5, delivery_date = ?6, receiver_name = ?7, status = ?8, "
                    "einvoice_no = ?9, einvoice_date = ?10, note = ?11, "
                    "created_by_id = CASE WHEN TRIM(?12) != '' THEN TRIM(?12) ELSE created_by_id END, "
                    "updated_at = ?13 WHERE id = ?14",
                    cloud_key, *so_id, trim_text(n.so_code), customer_id, trim_text(n.customer_name),
                    trim_text(n.delivery_date), trim_text(n.receiver_name), trim_text(n.status),
                    trim_text(n.einvoice_no), trim_text(n.einvoice_date), trim_text(n.note), n.created_by_id, stamp,
                    local_id));
                local.updated_at = stamp;
                if (cloud_key) local.cloud_id = cloud_key;
            } else if (cloud_key) {
                // COALESCE runs the other way round than in the full update: a link the row
                // already has wins, and the pulled key only fills an empty one. The line below
                // does the same to the copy in memory.
                ZTRY(ctx_.db.execute("UPDATE delivery_notes SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2",
                                     cloud_key, local_id));
                if (!local.cloud_id) local.cloud_id = cloud_key;
            }
        }
        out_.dn_by_code[code] = local_id;
        if (cloud_key) out_.dn_by_cloud_id[*cloud_key] = local_id;
        ZTRY(merge_lines(p, local_id, *so_id, written));
        // Counted last, after the lines, so a note whose write fails part way does not enter the
        // count.
        ++ctx_.processed;
        return {};
    }

    // A note kept as the newer local copy only has its lines tied to the
    // pulled ones, for the RMA group; a written note gets the pulled lines.
    Status merge_lines(const PulledDeliveryNote& p, std::int64_t local_id, std::int64_t so_id, bool written) {
        std::vector<LocalNoteLine> lines;
        {
            // All lines are read into memory, and the block closes the statement before the loop
            // below changes the same table. For a note just inserted the list is empty, so every
            // line that can be stored is inserted.
            auto st = ZTRY(ctx_.db.prepare(
                "SELECT id, so_item_id, sku, item_name FROM delivery_note_items WHERE dn_id = ?1 ORDER BY id ASC"));
            ZTRY(st.bind(1, local_id));
            while (ZTRY(st.step())) {
                LocalNoteLine l;
                l.id = ZTRY(st.get_i64(0));
                l.so_item_id = ZTRY(st.get_opt_i64(1)).value_or(0);
                l.sku_key = document_key(ZTRY(st.get_opt_text(2)).value_or(""));
                l.name_key = document_key(ZTRY(st.get_opt_text(3)).value_or(""));
                lines.push_back(std::move(l));
            }
        }
        std::set<std::int64_t> taken;
        for (std::size_t pos = 0; pos < p.items.size(); ++pos) {
            const DeliveryNoteItem& l = p.items[pos];
            // A line without its order line here cannot be stored.
            const auto so_item = local_order_line(so_id, l);
            if (!so_item) continue;
            const std::string sku_key = document_key(l.sku);
            const std::string name_key = document_key(l.item_name);
            // Also called for a note that is not written, since finding the local line is all that
            // the tie for the RMA group needs.
            auto line_id = take_line(lines, taken, *so_item, sku_key, name_key, pos);
            if (written) {
                const auto catalog_id =
                    resolve_local_catalog_item_id(ctx_.tables, l.catalog_item_id, l.sku, l.item_name);
                // A Sales merge stores 0 whatever cost was pulled, on updated lines as well as new
                // ones.
                const std::int64_t cost = ctx_.restrict_to_sales ? 0 : at_least_zero(l.actual_unit_cost);
                const std::string serials = trimmed_or_default(l.serial_numbers, "[]");
                if (line_id) {
                    ZTRY(ctx_.db.execute(
                        "UPDATE delivery_note_items SET so_item_id = ?1, catalog_item_id = ?2, sku = ?3, "
                        "item_name = ?4, unit = ?5, ordered_qty = ?6, delivered_qty = ?7, returned_qty = ?8, "
                        "actual_unit_cost = ?9, serial_numbers = ?10 WHERE id = ?11",
                        *so_item, catalog_id, trim_text(l.sku), trim_text(l.item_name),
                        trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.delivered_qty),
                        qty_of(l.returned_qty), cost, serials, *line_id));
                } else {
                    ZTRY(ctx_.db.execute(
                        "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
                        "ordered_qty, delivered_qty, returned_qty, actual_unit_cost, serial_numbers) VALUES "
                        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                        local_id, *so_item, catalog_id, trim_text(l.sku), trim_text(l.item_name),
                        trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.delivered_qty),
                        qty_of(l.returned_qty), cost, serials));
                    // The new id goes into the lookup below but not into `lines`, so later pulled
                    // lines cannot take this row and the deletion at the end does not see it.
                    line_id = ctx_.db.last_insert_rowid();
                }
            }
            // line_id is empty when the note is kept and no local line matched; the pulled line
            // then gets no entry. A pulled id below 1 is not a cloud id and is not entered.
            if (line_id && l.id >= 1) out_.dn_item_by_cloud_id[l.id] = *line_id;
        }
        // Must come before the deletion: in a kept note, local lines without a pulled counterpart
        // are part of the newer copy and have to stay.
        if (!written) return {};
        for (const LocalNoteLine& l : lines) {
            if (taken.contains(l.id)) continue;
            // A return that named the line no longer does; the column has no
            // foreign key to clear it.
            ZTRY(ctx_.db.execute("UPDATE rma_ticket_items SET dn_item_id = NULL WHERE dn_item_id = ?1", l.id));
            ZTRY(ctx_.db.execute("DELETE FROM delivery_note_items WHERE id = ?1", l.id));
        }
        return {};
    }

    DocumentMergeContext& ctx_;
    DeliveryNoteMergeTables& out_;
    // Trimmed code to local note. It serves the matching in this class only, while out_ carries
    // plain ids for the groups that follow.
    std::unordered_map<std::string, LocalNote> by_code_;
    std::map<OrderLineKey, std::int64_t> so_item_by_sku_;   // the first line wins
    std::map<OrderLineKey, std::int64_t> so_item_by_name_;  // the first line wins
};

}  // namespace

// The merge object lives for this one call, so its maps are read anew from the database each time.
Status merge_pulled_delivery_note_group(DocumentMergeContext& ctx) { return DeliveryNoteMerge(ctx).run(); }

}  // namespace zarem::db
