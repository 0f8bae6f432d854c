/*
 * Merges pulled sales orders, purchase orders and goods receipts into the local database, in that
 * order, within one transaction. The order is required: the sales merge records which local line
 * each cloud line became, purchase lines use that to find their sales line, and receipts find
 * their purchase order through the maps the purchase merge fills. For each document the code first
 * decides whether the local row of the same code is the same document, then writes it under a
 * guard that can undo it alone. The in-memory maps change together with the rows and are restored
 * when a write is set aside.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/order_merge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/json_columns.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {
namespace {

std::string key_of(std::string_view text) { return imports::lower_trimmed_key(text); }

// Money below zero is stored as 0: -500 becomes 0 and 1 stays 1.
std::int64_t at_least_zero(std::int64_t v) { return v < 1 ? 0 : v; }
// Quantities that are negative, infinite or not a number become 0, so none of them reaches a
// stored quantity or a comparison of quantities.
double qty_of(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

// An explicit cloud id wins, because `id` may then be the id of another database. cloud_id 40 with
// id 7 gives 40; no cloud_id with id 7 gives 7; id 0 gives no key, and the document is then
// matched by its code alone.
std::optional<std::int64_t> cloud_key_of(std::optional<std::int64_t> cloud_id, std::int64_t id) {
    if (cloud_id) return cloud_id;
    if (id >= 1) return id;
    return std::nullopt;
}

// A lookup the caller did not supply answers like one that found nothing, so the merge runs
// without that link instead of calling an empty function.
template <class F, class... A>
std::optional<std::int64_t> ask(const F& f, A&&... args) {
    if (!f) return std::nullopt;
    return f(std::forward<A>(args)...);
}

// A local order of the code that is not on the cloud and is another
// document than the pulled one, never merged into: only the row its own
// creation left (its key; made before keys, its creator) is taken for it.
// So an order this installation has not sent yet (one waiting for its
// quotation) stays apart from a row of its code and creator made
// elsewhere, and is renumbered when it goes up.
bool is_foreign_unsynced(const LocalOrderRow& local, std::string_view pulled_creator,
                         const std::optional<std::string>& pulled_key) {
    // A linked row is never judged by its creator. Whether it is the right document is decided by
    // its cloud id, in linked_elsewhere, which has to be asked next.
    if (local.cloud_id) return false;
    // The last argument is the answer for rows from before keys. A local row with no creator is
    // not called foreign on that ground. The local creator was trimmed when read, so only the
    // pulled one is trimmed here.
    return pulled_row_is_another(local.creation_key, pulled_key,
                                 !local.created_by_id.empty() && local.created_by_id != trim_text(pulled_creator));
}

// A local order linked to a cloud row stands for that row alone: a pulled
// order whose code a local order linked to another cloud row holds, or
// whose cloud id another local order holds, is another document, which
// cannot be stored beside it. Why, when it is so.
std::optional<std::string> linked_elsewhere(const IdMap& by_cloud_id, const LocalOrderRow* by_code,
                                            std::optional<std::int64_t> cloud_key) {
    // Without a cloud key there is nothing to conflict with, and the code alone decides.
    if (!cloud_key) return std::nullopt;
    // The code is taken: the local order of this code is linked to cloud row 12 and the pulled one
    // is 15.
    if (by_code && by_code->cloud_id && *by_code->cloud_id != *cloud_key)
        return fmt::format("mã chứng từ đã thuộc về chứng từ Cloud #{} trên máy này", *by_code->cloud_id);
    // The cloud id is taken: row 15 is already linked to a local order with another code, so this
    // one could be neither inserted nor linked without two orders claiming 15. The same row found
    // by both code and cloud id is the normal case and passes.
    const auto holder = by_cloud_id.find(*cloud_key);
    if (holder != by_cloud_id.end() && (!by_code || holder->second != by_code->id))
        return fmt::format("mã Cloud #{} đã thuộc về một chứng từ khác trên máy này", *cloud_key);
    return std::nullopt;
}

// Both callers must select id, cloud id, code, time, creator and creation key in this order, as
// the columns are read by position. Rows without a code are left out. When codes are equal after
// trimming, the later row replaces the earlier, so with the callers' ordering the highest id
// stays.
Result<std::unordered_map<std::string, LocalOrderRow>> read_orders_by_code(Connection& db, std::string_view sql) {
    std::unordered_map<std::string, LocalOrderRow> out;
    auto st = ZTRY(db.prepare(sql));
    while (ZTRY(st.step())) {
        LocalOrderRow row;
        row.id = ZTRY(st.get_i64(0));
        row.cloud_id = ZTRY(st.get_opt_i64(1));
        const std::string code = trim_text(ZTRY(st.get_text(2)));
        row.updated_at = ZTRY(st.get_opt_text(3)).value_or("");
        row.created_by_id = trim_text(ZTRY(st.get_opt_text(4)).value_or(""));
        row.creation_key = creation_key_in(st, 5);
        if (!code.empty()) out[code] = std::move(row);
    }
    return out;
}

struct LocalLine {
    std::int64_t id = 0;
    std::string sku_key;
    std::string name_key;
};

// Expects id, SKU and name in that order, with the parent id as the only parameter. The list is
// complete before the caller writes, and its order is what take_line means by position.
Result<std::vector<LocalLine>> read_lines(Connection& db, std::string_view sql, std::int64_t parent) {
    std::vector<LocalLine> out;
    auto st = ZTRY(db.prepare(sql));
    ZTRY(st.bind_all(parent));
    while (ZTRY(st.step())) {
        LocalLine l;
        l.id = ZTRY(st.get_i64(0));
        l.sku_key = key_of(ZTRY(st.get_opt_text(1)).value_or(""));
        l.name_key = key_of(ZTRY(st.get_opt_text(2)).value_or(""));
        out.push_back(std::move(l));
    }
    return out;
}

// Whether a local line names an item other than the pulled line's: a SKU,
// or a name, that both hold and that differ.
bool names_another_item(const LocalLine& local, const std::string& sku_key, const std::string& name_key) {
    // A key missing on either side proves nothing. Local "ab-1"/"valve" against pulled ""/"valve"
    // is not another item; against "ab-2"/"valve" it is, although the names agree.
    const auto differ = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; };
    return differ(local.sku_key, sku_key) || differ(local.name_key, name_key);
}

// The first untaken local line of the SKU key, else of the name key, else
// the untaken one at the pulled line's position. With `keep_other_items`
// the position takes no line that names another item: that line is one
// this installation added (another user's line took its place on the
// cloud), and writing the pulled line over it would lose it without a word.
std::optional<std::int64_t> take_line(const std::vector<LocalLine>& lines, std::set<std::int64_t>& taken,
                                      const std::string& sku_key, const std::string& name_key, std::size_t position,
                                      bool keep_other_items = false) {
    // Goes through the lines in their given order and skips taken ones, so two pulled lines with
    // the same SKU get two different local lines as long as there are enough.
    const auto pick = [&](auto&& matches) -> std::optional<std::int64_t> {
        for (const LocalLine& l : lines)
            if (!taken.contains(l.id) && matches(l)) return l.id;
        return std::nullopt;
    };
    std::optional<std::int64_t> found;
    if (!sku_key.empty()) found = pick([&](const LocalLine& l) { return l.sku_key == sku_key; });
    if (!found && !name_key.empty()) found = pick([&](const LocalLine& l) { return l.name_key == name_key; });
    // Positions count from 0. With keep_other_items, local A, B and pulled A, C: A takes A, C
    // finds B at its position but B names another item, so C gets none and the caller inserts it.
    // Without the flag C would take B's row.
    if (!found && position < lines.size() && !taken.contains(lines[position].id) &&
        !(keep_other_items && names_another_item(lines[position], sku_key, name_key)))
        found = lines[position].id;
    // Marked here and not by the caller, so each call already sees what the earlier ones took.
    if (found) taken.insert(*found);
    return found;
}

// The first time that is not blank, trimmed. The order of the arguments is the preference, and the
// receipts use it both ways round.
std::string created_or_updated(std::string_view created_at, std::string_view updated_at) {
    std::string c = trim_text(created_at);
    return c.empty() ? trim_text(updated_at) : c;
}

}  // namespace

// Fills the three sales maps in `tables` besides writing the rows. Local lines that no pulled line
// took are left in place, unlike in the purchase merge. Orders without a code and foreign local
// ones are skipped without a count or a reason; the rest are either counted or set aside.
Result<std::uint64_t> merge_pulled_sales_orders(Connection& db, const std::vector<PulledSalesOrder>& pulled,
                                                const OrderMergeLinks& links, bool restrict_to_sales,
                                                OrderMergeTables& tables, SetAsideRows* set_aside) {
    SetAsideRows own;
    SetAsideRows& aside = set_aside ? *set_aside : own;
    const std::string_view label = pulled_table_label("sales_orders");
    // Read afresh at each call, inside the caller's transaction, so earlier content of `tables`
    // has no influence. The two cloud id maps must be emptied for the same reason.
    tables.so_by_code = ZTRY(read_orders_by_code(
        db, "SELECT id, cloud_id, so_code, updated_at, created_by_id, creation_key FROM sales_orders ORDER BY id ASC"));
    tables.so_by_cloud_id.clear();
    for (const auto& [code, row] : tables.so_by_code)
        if (row.cloud_id) tables.so_by_cloud_id[*row.cloud_id] = row.id;
    tables.so_item_by_cloud_id.clear();

    std::uint64_t processed = 0;
    for (const PulledSalesOrder& p : pulled) {
        const SalesOrder& o = p.order;
        const std::string code = trim_text(o.so_code);
        if (code.empty()) continue;
        const auto cloud_key = cloud_key_of(o.cloud_id, o.id);
        // The links receive the cloud's id together with the code or name, and their answer is a
        // local id or none. Only that answer is stored as the link, never the pulled id.
        const auto quote_id = ask(links.quote, o.quote_id, trim_text(o.quote_code));
        const auto customer_id = ask(links.customer, o.customer_id, trim_text(o.customer_name));
        const std::string updated_at = trim_text(o.updated_at);

        const auto found = tables.so_by_code.find(code);
        // Points into the map, and being null is what selects the insert below. The entry is not
        // erased before the write is over, so the pointer stays good while the write uses it.
        const LocalOrderRow* by_code = found == tables.so_by_code.end() ? nullptr : &found->second;
        if (by_code && is_foreign_unsynced(*by_code, o.created_by_id, p.creation_key)) continue;
        // Has to run after the check for a foreign order, which only concerns unlinked rows. This
        // one leaves a reason for the user, because the document cannot be stored until the clash
        // is gone.
        if (auto why = linked_elsewhere(tables.so_by_cloud_id, by_code, cloud_key)) {
            aside.push_back({std::string(label), set_aside_code(code, cloud_key), std::move(*why)});
            continue;
        }
        // Three maps change during the write: codes, cloud ids and line ids. Each key is noted
        // before the write, as afterwards its earlier state would be gone. A map the write newly
        // touches must be noted here too.
        RememberedKeys codes(tables.so_by_code);
        RememberedKeys cloud_ids(tables.so_by_cloud_id);
        RememberedKeys line_ids(tables.so_item_by_cloud_id);
        codes.note(code);
        if (cloud_key) cloud_ids.note(*cloud_key);
        // The condition matches the one under which the write records a line, so every line key it
        // can set has been noted.
        for (const SalesOrderItem& l : p.items)
            if (l.id >= 1) line_ids.note(l.id);
        const bool written = ZTRY(write_or_set_aside(db, aside, label, set_aside_code(code, cloud_key), [&]() -> Status {
        std::int64_t local_id = 0;
        // Says whether the pulled version was written. If not, the lines below are still matched,
        // but only to learn their ids.
        bool applied = false;
        if (!by_code) {
            ZTRY(db.execute(
                "INSERT INTO sales_orders (cloud_id, so_code, quote_id, quote_code, customer_id, customer_name, "
                "customer_po_no, status, deposit_required, deposit_paid, deposit_status, paid_amount, "
                "credit_override_by, credit_override_reason, reservation_expires_at, subtotal, discount_amount, "
                "vat_amount, total_amount, note, created_by_id, created_by_name, created_at, updated_at) VALUES "
                "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
                "?22, ?23, ?24)",
                cloud_key, code, quote_id, trim_text(o.quote_code), customer_id, trim_text(o.customer_name),
                trim_text(o.customer_po_no), trimmed_or_default(o.status, "confirmed"),
                at_least_zero(o.deposit_required), at_least_zero(o.deposit_paid),
                trimmed_or_default(o.deposit_status, "not_required"), at_least_zero(o.paid_amount),
                trim_text(o.credit_override_by), trim_text(o.credit_override_reason),
                trim_text(o.reservation_expires_at), o.subtotal, o.discount_amount, o.vat_amount, o.total_amount,
                trim_text(o.note), trim_text(o.created_by_id), trim_text(o.created_by_name),
                created_or_updated(o.created_at, o.updated_at), updated_at));
            local_id = db.last_insert_rowid();
            // Makes the order visible to the rest of this pull: a second document with the same
            // code is then compared with it instead of being inserted again. The creation key is
            // left empty.
            tables.so_by_code[code] = {local_id, cloud_key, trim_text(o.created_by_id), updated_at, CreationKey{}};
            applied = true;
        } else {
            LocalOrderRow& local = found->second;
            local_id = local.id;
            applied = ZTRY(pulled_row_may_replace(db, "sales_orders", local.id));
            if (applied) {
                // Without a pulled time the local one stays, so the row does not lose the value it
                // is compared by.
                const std::string written = updated_at.empty() ? local.updated_at : updated_at;
                ZTRY(db.execute(
                    "UPDATE sales_orders SET cloud_id = COALESCE(?1, cloud_id), quote_id = ?2, quote_code = ?3, "
                    "customer_id = ?4, customer_name = ?5, customer_po_no = ?6, status = ?7, deposit_required = ?8, "
                    "deposit_paid = ?9, deposit_status = ?10, paid_amount = ?11, credit_override_by = ?12, "
                    "credit_override_reason = ?13, reservation_expires_at = ?14, subtotal = ?15, "
                    "discount_amount = ?16, vat_amount = ?17, total_amount = ?18, note = ?19, "
                    "created_by_id = CASE WHEN TRIM(?20) != '' THEN TRIM(?20) ELSE created_by_id END, "
                    "created_by_name = CASE WHEN TRIM(?21) != '' THEN TRIM(?21) ELSE created_by_name END, "
                    "updated_at = ?22 WHERE id = ?23",
                    cloud_key, quote_id, trim_text(o.quote_code), customer_id, trim_text(o.customer_name),
                    trim_text(o.customer_po_no), trim_text(o.status), at_least_zero(o.deposit_required),
                    at_least_zero(o.deposit_paid), trim_text(o.deposit_status), at_least_zero(o.paid_amount),
                    trim_text(o.credit_override_by), trim_text(o.credit_override_reason),
                    trim_text(o.reservation_expires_at), o.subtotal, o.discount_amount, o.vat_amount, o.total_amount,
                    trim_text(o.note), o.created_by_id, o.created_by_name, written, local_id));
                local.updated_at = written;
                // The entry's link can only be filled here, not changed: linked_elsewhere has
                // already turned away a pulled cloud id that differs from the row's own.
                if (!local.cloud_id) local.cloud_id = cloud_key;
            } else if (cloud_key) {
                // The local version is kept, but the row still learns which cloud row it stands
                // for.
                ZTRY(db.execute("UPDATE sales_orders SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2", cloud_key,
                                local_id));
                if (!local.cloud_id) local.cloud_id = cloud_key;
            }
        }
        // Set in both cases, applied or not, since later orders in this pull are checked against
        // this map for a cloud id already in use.
        if (cloud_key) tables.so_by_cloud_id[*cloud_key] = local_id;

        // Read after the order has its local id. For a new order the list is empty and all its
        // lines are inserted.
        const auto local_lines = ZTRY(read_lines(
            db, "SELECT id, sku, item_name FROM sales_order_items WHERE so_id = ?1 ORDER BY id ASC", local_id));
        std::set<std::int64_t> taken;
        for (std::size_t pos = 0; pos < p.items.size(); ++pos) {
            const SalesOrderItem& l = p.items[pos];
            const std::string sku_key = key_of(l.sku);
            const std::string name_key = key_of(l.item_name);
            // `applied` doubles as keep_other_items. When lines are going to be written, a local
            // line naming another item must not be overwritten; when nothing is written, matching
            // by position costs no data.
            const auto line_id = take_line(local_lines, taken, sku_key, name_key, pos, applied);
            // The local order won, so its lines stay as they are. Their ids are still recorded,
            // because purchase lines in the same pull refer to the cloud's sales lines and need
            // the local ones.
            if (!applied) {
                if (line_id && l.id >= 1) tables.so_item_by_cloud_id[l.id] = *line_id;
                continue;
            }
            const auto catalog_id = ask(links.catalog_item, l.catalog_item_id, l.sku, l.item_name);
            // A quotation line is looked for only within a quotation that was found here. If none
            // is found, the update keeps the link the line already has, by COALESCE, while the
            // catalog item is overwritten with whatever was found.
            const auto quote_item_id =
                quote_id ? ask(links.quote_item, *quote_id, l.sku, l.item_name) : std::optional<std::int64_t>{};
            // Under the sales restriction the cost is stored as 0 whatever the pull brought, for
            // updated lines as well as new ones.
            const std::int64_t cost = restrict_to_sales ? 0 : at_least_zero(l.estimated_cost_price);
            if (line_id) {
                ZTRY(db.execute(
                    "UPDATE sales_order_items SET quote_item_id = COALESCE(?1, quote_item_id), catalog_item_id = ?2, "
                    "sku = ?3, item_name = ?4, unit = ?5, ordered_qty = ?6, reserved_qty = ?7, delivered_qty = ?8, "
                    "invoiced_qty = ?9, unit_price = ?10, net_unit_price = ?11, estimated_cost_price = ?12, "
                    "vat_percent = ?13, line_total = ?14 WHERE id = ?15",
                    quote_item_id, catalog_id, trim_text(l.sku), trim_text(l.item_name),
                    trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.reserved_qty),
                    qty_of(l.delivered_qty), qty_of(l.invoiced_qty), l.unit_price, l.net_unit_price, cost,
                    static_cast<std::int64_t>(l.vat_percent), l.line_total, *line_id));
                if (l.id >= 1) tables.so_item_by_cloud_id[l.id] = *line_id;
            } else {
                ZTRY(db.execute(
                    "INSERT INTO sales_order_items (so_id, quote_item_id, catalog_item_id, sku, item_name, unit, "
                    "ordered_qty, reserved_qty, delivered_qty, invoiced_qty, unit_price, net_unit_price, "
                    "estimated_cost_price, vat_percent, line_total) VALUES "
                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                    local_id, quote_item_id, catalog_id, trim_text(l.sku), trim_text(l.item_name),
                    trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.reserved_qty),
                    qty_of(l.delivered_qty), qty_of(l.invoiced_qty), l.unit_price, l.net_unit_price, cost,
                    static_cast<std::int64_t>(l.vat_percent), l.line_total));
                // Must follow its own insert directly, before another insert changes the last row
                // id.
                if (l.id >= 1) tables.so_item_by_cloud_id[l.id] = db.last_insert_rowid();
            }
        }
        return {};
        }));
        // The rows are already undone at this point. Restoring all three maps removes local ids
        // that no longer exist, which purchase orders would otherwise pick up as links.
        if (!written) {
            codes.restore();
            cloud_ids.restore();
            line_ids.restore();
            continue;
        }
        ++processed;
    }
    return processed;
}

// Needs so_item_by_cloud_id from the sales merge of the same run and fills the two purchase maps
// that the receipts read. Here the pulled lines are the whole list: local lines left over are
// deleted when the pulled version wins.
Result<std::uint64_t> merge_pulled_purchase_orders(Connection& db, const std::vector<PulledPurchaseOrder>& pulled,
                                                   const OrderMergeLinks& links, OrderMergeTables& tables,
                                                   SetAsideRows* set_aside) {
    SetAsideRows own;
    SetAsideRows& aside = set_aside ? *set_aside : own;
    const std::string_view label = pulled_table_label("purchase_orders");
    tables.po_by_code = ZTRY(read_orders_by_code(
        db, "SELECT id, cloud_id, po_code, updated_at, created_by_id, creation_key FROM purchase_orders "
            "ORDER BY id ASC"));
    tables.po_by_cloud_id.clear();
    for (const auto& [code, row] : tables.po_by_code)
        if (row.cloud_id) tables.po_by_cloud_id[*row.cloud_id] = row.id;

    std::uint64_t processed = 0;
    for (const PulledPurchaseOrder& p : pulled) {
        const PurchaseOrder& o = p.order;
        const std::string code = trim_text(o.po_code);
        if (code.empty()) continue;
        const auto cloud_key = cloud_key_of(o.cloud_id, o.id);
        // A supplier is linked by id only, with no fallback to the name; the supplier's name is
        // stored beside it in any case.
        const auto supplier_id = o.supplier_id ? ask(links.supplier, o.supplier_id) : std::optional<std::int64_t>{};
        const std::string updated_at = trim_text(o.updated_at);

        const auto found = tables.po_by_code.find(code);
        const LocalOrderRow* by_code = found == tables.po_by_code.end() ? nullptr : &found->second;
        if (by_code && is_foreign_unsynced(*by_code, o.created_by_id, p.creation_key)) continue;
        if (auto why = linked_elsewhere(tables.po_by_cloud_id, by_code, cloud_key)) {
            aside.push_back({std::string(label), set_aside_code(code, cloud_key), std::move(*why)});
            continue;
        }
        RememberedKeys codes(tables.po_by_code);
        RememberedKeys cloud_ids(tables.po_by_cloud_id);
        codes.note(code);
        if (cloud_key) cloud_ids.note(*cloud_key);
        const bool written = ZTRY(write_or_set_aside(db, aside, label, set_aside_code(code, cloud_key), [&]() -> Status {
        std::int64_t local_id = 0;
        // Only a new order gets "ordered" for a blank status, and its creation time falls back to
        // the pulled update time.
        if (!by_code) {
            ZTRY(db.execute(
                "INSERT INTO purchase_orders (cloud_id, po_code, supplier_id, supplier_name, status, order_date, "
                "expected_date, vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, created_by_id, "
                "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                cloud_key, code, supplier_id, trim_text(o.supplier_name), trimmed_or_default(o.status, "ordered"),
                trim_text(o.order_date), trim_text(o.expected_date), trim_text(o.vendor_invoice_no), o.total_amount,
                at_least_zero(o.ap_paid_amount), trim_text(o.ap_due_date), trim_text(o.note),
                trim_text(o.created_by_id), created_or_updated(o.created_at, o.updated_at), updated_at));
            local_id = db.last_insert_rowid();
            tables.po_by_code[code] = {local_id, cloud_key, trim_text(o.created_by_id), updated_at, CreationKey{}};
        } else {
            LocalOrderRow& local = found->second;
            local_id = local.id;
            // The local version wins, so this leaves before any line is touched. The cloud id
            // still goes into the row, the entry and the map, because receipts look up their order
            // by it. Returning success here means the order is counted.
            if (!ZTRY(pulled_row_may_replace(db, "purchase_orders", local.id))) {
                if (cloud_key) {
                    ZTRY(db.execute("UPDATE purchase_orders SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2",
                                    cloud_key, local_id));
                    if (!local.cloud_id) local.cloud_id = cloud_key;
                    tables.po_by_cloud_id[*cloud_key] = local_id;
                }
                return {};
            }
            const std::string written = updated_at.empty() ? local.updated_at : updated_at;
            ZTRY(db.execute(
                "UPDATE purchase_orders SET cloud_id = COALESCE(?1, cloud_id), supplier_id = ?2, supplier_name = ?3, "
                "status = ?4, order_date = ?5, expected_date = ?6, vendor_invoice_no = ?7, total_amount = ?8, "
                "ap_paid_amount = ?9, ap_due_date = ?10, note = ?11, "
                "created_by_id = CASE WHEN TRIM(?12) != '' THEN TRIM(?12) ELSE created_by_id END, "
                "updated_at = ?13 WHERE id = ?14",
                cloud_key, supplier_id, trim_text(o.supplier_name), trim_text(o.status), trim_text(o.order_date),
                trim_text(o.expected_date), trim_text(o.vendor_invoice_no), o.total_amount,
                at_least_zero(o.ap_paid_amount), trim_text(o.ap_due_date), trim_text(o.note), o.created_by_id,
                written, local_id));
            local.updated_at = written;
            if (!local.cloud_id) local.cloud_id = cloud_key;
        }
        // Needed by the receipts, which name their order by cloud id first.
        if (cloud_key) tables.po_by_cloud_id[*cloud_key] = local_id;

        // Lines in place: a matched line keeps its id.
        const auto local_lines = ZTRY(read_lines(
            db, "SELECT id, sku, item_name FROM purchase_order_items WHERE po_id = ?1 ORDER BY id ASC", local_id));
        std::set<std::int64_t> taken;
        for (std::size_t pos = 0; pos < p.items.size(); ++pos) {
            const PurchaseOrderItem& l = p.items[pos];
            // Called without keep_other_items, so an unmatched pulled line may overwrite the line
            // at its position, even one naming another item.
            const auto line_id = take_line(local_lines, taken, key_of(l.sku), key_of(l.item_name), pos);
            const auto catalog_id = ask(links.catalog_item, l.catalog_item_id, l.sku, l.item_name);
            // The pulled value is the cloud's sales line id. It resolves only for lines the sales
            // merge recorded in this run; otherwise the purchase line is stored without that link.
            const auto so_item_id = translate(tables.so_item_by_cloud_id, l.sales_order_item_id);
            // Kept within 0 to 100: -5 becomes 0 and 120 becomes 100.
            const std::int64_t vat = std::clamp<std::int64_t>(l.vat_percent, 0, 100);
            if (line_id) {
                ZTRY(db.execute(
                    "UPDATE purchase_order_items SET catalog_item_id = ?1, sales_order_item_id = ?2, sku = ?3, "
                    "item_name = ?4, unit = ?5, ordered_qty = ?6, received_qty = ?7, rejected_qty = ?8, "
                    "unit_cost = ?9, line_total = ?10, vat_percent = ?11 WHERE id = ?12",
                    catalog_id, so_item_id, trim_text(l.sku), trim_text(l.item_name),
                    trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.received_qty),
                    qty_of(l.rejected_qty), at_least_zero(l.unit_cost), l.line_total, vat, *line_id));
            } else {
                ZTRY(db.execute(
                    "INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, item_name, "
                    "unit, ordered_qty, received_qty, rejected_qty, unit_cost, line_total, vat_percent) VALUES "
                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                    local_id, catalog_id, so_item_id, trim_text(l.sku), trim_text(l.item_name),
                    trimmed_or_default(l.unit, "Cái"), qty_of(l.ordered_qty), qty_of(l.received_qty),
                    qty_of(l.rejected_qty), at_least_zero(l.unit_cost), l.line_total, vat));
            }
        }
        // Runs after all pulled lines have chosen, and `local_lines` was read before the inserts,
        // so the lines just added are never among those deleted.
        for (const LocalLine& l : local_lines)
            if (!taken.contains(l.id)) ZTRY(db.execute("DELETE FROM purchase_order_items WHERE id = ?1", l.id));
        return {};
        }));
        if (!written) {
            codes.restore();
            cloud_ids.restore();
            continue;
        }
        ++processed;
    }
    return processed;
}

// Reads the purchase maps but does not change them, so it must follow the purchase merge. A
// receipt's lines are not rows of their own: they are one JSON text on the receipt, whose ids are
// rewritten to local ones before it is stored.
Result<std::uint64_t> merge_pulled_goods_receipts(Connection& db, const std::vector<CloudGoodsReceiptRow>& pulled,
                                                  const OrderMergeLinks& links, const OrderMergeTables& tables,
                                                  SetAsideRows* set_aside) {
    if (pulled.empty()) return std::uint64_t{0};
    SetAsideRows own;
    SetAsideRows& aside = set_aside ? *set_aside : own;
    const std::string_view label = pulled_table_label("goods_receipts");
    // Besides the time and the link it holds the order, quantity and value, which tell two
    // receipts of one code apart when neither has a creation key.
    struct LocalReceipt {
        std::int64_t id = 0;
        std::string updated_at;
        bool linked = false;  // holds a cloud id
        std::int64_t po_id = 0;
        double received_qty = 0;
        std::int64_t received_value = 0;
        CreationKey creation_key;
    };
    std::unordered_map<std::string, LocalReceipt> grn_by_code;
    {
        auto st = ZTRY(db.prepare("SELECT id, grn_code, updated_at, cloud_id IS NOT NULL, po_id, total_received_qty, "
                                  "total_received_value, creation_key FROM goods_receipts ORDER BY id ASC"));
        while (ZTRY(st.step())) {
            LocalReceipt local;
            local.id = ZTRY(st.get_i64(0));
            const std::string code = trim_text(ZTRY(st.get_text(1)));
            // A time that is not text reads as none.
            if (st.column_type(2) == SQLITE_TEXT) local.updated_at = ZTRY(st.get_text(2));
            local.linked = ZTRY(st.get_i64(3)) != 0;
            local.po_id = ZTRY(st.get_opt_i64(4)).value_or(0);
            // Cleaned the same way as the pulled figures they are compared with; a stored NULL
            // reads as 0 and so equals a pulled 0.
            local.received_qty = qty_of(ZTRY(st.get_opt_f64(5)).value_or(0));
            local.received_value = at_least_zero(ZTRY(st.get_opt_i64(6)).value_or(0));
            local.creation_key = creation_key_in(st, 7);
            if (!code.empty()) grn_by_code[code] = std::move(local);
        }
    }
    // (local order id, key) -> the first local line.
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> po_item_by_sku, po_item_by_name;
    {
        // Read after the purchase merge, so lines it inserted are included and those it deleted
        // are not.
        auto st = ZTRY(db.prepare("SELECT id, po_id, sku, item_name FROM purchase_order_items ORDER BY id ASC"));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t po = ZTRY(st.get_i64(1));
            const std::string sku = key_of(ZTRY(st.get_opt_text(2)).value_or(""));
            const std::string name = key_of(ZTRY(st.get_opt_text(3)).value_or(""));
            // The order id is part of the key, so a SKU is only found within the receipt's own
            // order. The lowest line id wins when an order repeats a SKU.
            if (!sku.empty()) po_item_by_sku.try_emplace({po, sku}, id);
            if (!name.empty()) po_item_by_name.try_emplace({po, name}, id);
        }
    }

    std::uint64_t processed = 0;
    for (const CloudGoodsReceiptRow& r : pulled) {
        const std::string code = trim_text(r.grn_code);
        if (code.empty()) continue;
        // By the order's cloud id first, then by its code, which also reaches a local order that
        // this pull did not bring.
        auto po_id = translate(tables.po_by_cloud_id, r.po_id);
        if (!po_id) {
            const auto by_code = tables.po_by_code.find(trim_text(r.po_code));
            if (by_code != tables.po_by_code.end()) po_id = by_code->second.id;
        }
        // A receipt is not stored without its order. It is passed over without a count or an entry
        // in `aside`.
        if (!po_id) continue;

        // Lines that cannot be parsed are stored exactly as pulled; only a readable list is
        // rewritten.
        std::string lines_text = r.lines_json;
        if (auto lines = parse_goods_receipt_lines_json(r.lines_json)) {
            for (GoodsReceiptLineSnapshot& line : *lines) {
                const std::string sku = key_of(line.sku);
                const std::string name = key_of(line.item_name);
                // The SKU decides before the name, as it does in take_line. Several receipt lines
                // may resolve to the same order line, since nothing is marked as taken here.
                std::optional<std::int64_t> item;
                if (!sku.empty()) {
                    const auto it = po_item_by_sku.find({*po_id, sku});
                    if (it != po_item_by_sku.end()) item = it->second;
                }
                if (!item && !name.empty()) {
                    const auto it = po_item_by_name.find({*po_id, name});
                    if (it != po_item_by_name.end()) item = it->second;
                }
                // Without a local line of its SKU or name the pulled id stays.
                if (item) line.po_item_id = *item;
                // Replaced even when nothing is found, so a cloud catalog id is not left where a
                // local one is expected. The order line id above behaves differently and keeps its
                // pulled value.
                line.catalog_item_id = ask(links.catalog_item, line.catalog_item_id, line.sku, line.item_name);
            }
            lines_text = serialize_goods_receipt_lines_json(*lines);
        }

        const std::optional<std::int64_t> cloud_key = r.id >= 1 ? std::optional<std::int64_t>(r.id) : std::nullopt;
        // The arguments are swapped on purpose of preference: the update time first, the creation
        // time only when that is blank. A receipt with only a creation time can therefore still be
        // compared.
        const std::string effective = created_or_updated(r.updated_at, r.created_at);
        // In the check that follows, quantities are compared with a tolerance of 1e-6, because
        // they are floating-point sums: 10 and 10.0000001 count as equal, 10 and 10.5 do not.
        // Values are whole numbers and must match exactly.
        const auto found = grn_by_code.find(code);
        // A receipt of this installation not sent yet that only shares the
        // code is another receipt: it keeps its data and takes a new code
        // when it is sent. Its own creation carries its key; both made
        // before keys, the same order and quantities.
        if (found != grn_by_code.end() && !found->second.linked &&
            pulled_row_is_another(found->second.creation_key, r.creation_key,
                                  found->second.po_id != *po_id ||
                                      std::fabs(found->second.received_qty - qty_of(r.total_received_qty)) > 1e-6 ||
                                      found->second.received_value != at_least_zero(r.total_received_value)))
            continue;
        // Only one map changes during this write, so one key is enough to undo it.
        RememberedKeys codes(grn_by_code);
        codes.note(code);
        const bool written = ZTRY(write_or_set_aside(db, aside, label, set_aside_code(code, cloud_key), [&]() -> Status {
        if (found == grn_by_code.end()) {
            ZTRY(db.execute(
                "INSERT INTO goods_receipts (cloud_id, grn_code, po_id, po_code, supplier_name, receipt_date, note, "
                "received_by, lines_json, total_received_qty, total_rejected_qty, total_received_value, landed_cost, "
                "batch_code, created_at, updated_at) VALUES "
                "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                cloud_key, code, *po_id, trim_text(r.po_code), trim_text(r.supplier_name), trim_text(r.receipt_date),
                trim_text(r.note), trim_text(r.received_by), lines_text, qty_of(r.total_received_qty),
                qty_of(r.total_rejected_qty), at_least_zero(r.total_received_value), at_least_zero(r.landed_cost),
                trim_text(r.batch_code), created_or_updated(r.created_at, effective), effective));
            // Mirrors the inserted row, cleaned figures included, so a second receipt of the same
            // code in this pull meets the same checks as one that was stored before.
            LocalReceipt inserted;
            inserted.id = db.last_insert_rowid();
            inserted.updated_at = effective;
            inserted.linked = cloud_key.has_value();
            inserted.po_id = *po_id;
            inserted.received_qty = qty_of(r.total_received_qty);
            inserted.received_value = at_least_zero(r.total_received_value);
            grn_by_code[code] = std::move(inserted);
        } else if (is_timestamp_not_newer(found->second.updated_at, effective)) {
            // Which version wins is judged here by the time held in the index, not by a query on
            // the row. That is why the entry's time is set after each write.
            ZTRY(db.execute(
                "UPDATE goods_receipts SET cloud_id = COALESCE(?1, cloud_id), po_id = ?2, po_code = ?3, "
                "supplier_name = ?4, receipt_date = ?5, note = ?6, received_by = ?7, lines_json = ?8, "
                "total_received_qty = ?9, total_rejected_qty = ?10, total_received_value = ?11, landed_cost = ?12, "
                "batch_code = ?13, updated_at = ?14 WHERE id = ?15",
                cloud_key, *po_id, trim_text(r.po_code), trim_text(r.supplier_name), trim_text(r.receipt_date),
                trim_text(r.note), trim_text(r.received_by), lines_text, qty_of(r.total_received_qty),
                qty_of(r.total_rejected_qty), at_least_zero(r.total_received_value), at_least_zero(r.landed_cost),
                trim_text(r.batch_code), effective, found->second.id));
            found->second.updated_at = effective;
            if (cloud_key) found->second.linked = true;
        } else if (cloud_key) {
            // The local receipt is newer and keeps its data, gaining only the link. From then on
            // it counts as linked, and the check for another receipt no longer applies to it.
            ZTRY(db.execute("UPDATE goods_receipts SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2", cloud_key,
                            found->second.id));
            found->second.linked = true;
        }
        return {};
        }));
        // Without this the index could hold the id of an undone insert, and a later receipt of the
        // same code would update nothing.
        if (!written) {
            codes.restore();
            continue;
        }
        ++processed;
    }
    return processed;
}

// The entry point that runs the three merges in their required order. `tables` is filled while
// they run, before the commit, so its ids may be relied on only when this returns success.
Result<std::uint64_t> merge_pulled_orders_into_local(const SharedDatabase& shared, const CloudDocumentTables& pulled,
                                                     const OrderMergeLinks& links, bool restrict_to_sales,
                                                     bool include_purchasing, OrderMergeTables& tables,
                                                     SetAsideRows* set_aside) {
    // The lock is declared before the transaction, so on every way out the transaction is
    // destroyed first, while the database is still held.
    auto db = ZTRY(lock_database_for_sync(shared));
    // An immediate transaction takes SQLite's write lock at the start, so no other connection can
    // write between the reading of the local rows and their update.
    auto tx = ZTRY(Transaction::immediate(*db));
    std::uint64_t processed = 0;
    // The merges run inside a lambda so that ZTRY leaves only the lambda. The error then arrives
    // below, where it can still be put into the user's words with the open connection.
    const auto merged = [&]() -> Status {
        processed = ZTRY(merge_pulled_sales_orders(*db, pulled.sales_orders, links, restrict_to_sales, tables, set_aside));
        // Without purchasing neither purchase orders nor receipts are read, and the purchase maps
        // in `tables` keep whatever the caller passed in.
        if (include_purchasing) {
            processed += ZTRY(merge_pulled_purchase_orders(*db, pulled.purchase_orders, links, tables, set_aside));
            processed += ZTRY(merge_pulled_goods_receipts(*db, pulled.goods_receipts, links, tables, set_aside));
        }
        return {};
    }();
    if (!merged) return fail(merge_error_in_users_words(*db, merged.error()));
    // Reached only when every merge succeeded. Documents set aside one by one do not prevent it;
    // an error does, and then none of the three kinds is committed.
    ZTRY(tx.commit());
    return processed;
}

}  // namespace zarem::db
