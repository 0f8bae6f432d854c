// Group 7 of the document merge: RMA tickets with their lines. A ticket is
// tied to a local one by its code; a line to the local line of the same
// cloud id or, for a line sent from here whose id never came back, to the
// first unlinked line of the ticket with the same SKU and condition.
//
// The delivery-note group fills ctx.delivery_notes for the notes it
// pulled; a note it did not pull in this run is found by the cloud id or
// code stored on the local note.
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/change_marks.h"
#include "db/creation_keys.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// Ordered by id so that, when two local rows share a trimmed code or a cloud id, the maps filled
// from this query end up holding the one with the highest id.
constexpr std::string_view kLocalSql =
    "SELECT id, cloud_id, rma_code, updated_at, created_by_id, creation_key FROM rma_tickets ORDER BY id ASC";
// The 29 placeholders follow the column list one by one, so a column added here needs its value at
// the same position in merge_ticket's execute call.
constexpr std::string_view kInsertSql =
    "INSERT INTO rma_tickets (cloud_id, rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
    "customer_name, supplier_id, supplier_name, catalog_item_id, sku, item_name, serial_no, qty, swap_serial_no, "
    "status, credit_note_amount, vendor_ap_credit_amount, note, created_by_id, created_at, updated_at, "
    "hold_released, closure_outcome, vendor_supplier_id, vendor_sent_date, vendor_tracking_note) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, "
    "?26, ?27, ?28, ?29)";
// The pulled cloud id wins over the stored one here, and a pulled ticket without one leaves the
// stored id alone. An 'rtv' ticket pulled with credit 0 keeps the local amount: a stored 500 stays
// 500, while for a sales return the same 0 overwrites it. A blank creator leaves the stored
// creator. The code and created_at are not written, so an update cannot change the key the ticket
// was matched on.
constexpr std::string_view kUpdateSql =
    "UPDATE rma_tickets SET cloud_id = COALESCE(?1, cloud_id), ticket_type = ?2, so_id = ?3, so_code = ?4, "
    "dn_id = ?5, dn_code = ?6, customer_id = ?7, customer_name = ?8, supplier_id = ?9, supplier_name = ?10, "
    "catalog_item_id = ?11, sku = ?12, item_name = ?13, serial_no = ?14, qty = ?15, swap_serial_no = ?16, "
    "status = ?17, credit_note_amount = CASE WHEN ?2 = 'rtv' AND ?18 = 0 THEN credit_note_amount ELSE ?18 END, "
    "vendor_ap_credit_amount = ?19, note = ?20, "
    "created_by_id = CASE WHEN TRIM(?21) != '' THEN TRIM(?21) ELSE created_by_id END, hold_released = ?22, "
    "closure_outcome = ?23, vendor_supplier_id = ?24, vendor_sent_date = ?25, vendor_tracking_note = ?26, "
    "updated_at = ?27 WHERE id = ?28";
// The argument order is the reverse of the full update: a cloud id already stored stays, and ?1
// lands only where the column is NULL.
constexpr std::string_view kFillCloudIdSql = "UPDATE rma_tickets SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2";
// Ordered by id because read_note_lines keeps the first line it meets for each key.
constexpr std::string_view kDnLinesSql = "SELECT id, dn_id, sku, item_name FROM delivery_note_items ORDER BY id ASC";
constexpr std::string_view kTicketDnSql = "SELECT dn_id FROM rma_tickets WHERE id = ?1";
constexpr std::string_view kLineByCloudIdSql = "SELECT id FROM rma_ticket_items WHERE cloud_id = ?1 LIMIT 1";
// Only lines without a positive cloud id qualify, so a line already tied to a cloud line cannot be
// taken by another. The lowest id comes first, which makes the choice repeatable when several
// lines share SKU and condition.
constexpr std::string_view kFreeLineSql =
    "SELECT id FROM rma_ticket_items WHERE rma_id = ?1 AND LOWER(TRIM(sku)) = LOWER(TRIM(?2)) "
    "AND LOWER(TRIM(condition)) = LOWER(TRIM(?3)) AND (cloud_id IS NULL OR cloud_id <= 0) ORDER BY id ASC LIMIT 1";
constexpr std::string_view kInsertLineSql =
    "INSERT INTO rma_ticket_items (cloud_id, rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, "
    "condition, unit_refund_price, serial_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// The two local references keep their stored values when the pulled line resolves to none; the
// text, quantity and price columns are overwritten even by blanks and zeros. A cloud id is written
// only when positive, so a pulled line without one does not unlink the local line.
constexpr std::string_view kUpdateLineSql =
    "UPDATE rma_ticket_items SET cloud_id = CASE WHEN ?1 IS NOT NULL AND ?1 > 0 THEN ?1 ELSE cloud_id END, "
    "dn_item_id = COALESCE(?2, dn_item_id), catalog_item_id = COALESCE(?3, catalog_item_id), sku = ?4, "
    "item_name = ?5, unit = ?6, qty = ?7, condition = ?8, unit_refund_price = ?9, serial_text = ?10 WHERE id = ?11";
// For the notes the delivery-note group did not pull in this run.
constexpr std::string_view kDnByCloudIdSql = "SELECT id FROM delivery_notes WHERE cloud_id = ?1 ORDER BY id LIMIT 1";
// Only the column is trimmed, so the caller must pass a trimmed code. If several notes share the
// code, the newest row is taken.
constexpr std::string_view kDnByCodeSql =
    "SELECT id FROM delivery_notes WHERE TRIM(dn_code) = ?1 ORDER BY id DESC LIMIT 1";

// What the merge must know of a local ticket without querying it again. The entry is kept in step
// with each insert and update, so a second pulled ticket with the same code is compared with the
// row as the first one left it.
struct LocalTicket {
    std::int64_t id = 0;
    // Empty means the ticket is not linked to a cloud row yet, which is what makes merge_ticket
    // ask whether the pulled row is a different document.
    std::optional<std::int64_t> cloud_id;
    std::string updated_at;
    std::string created_by_id;  // trimmed
    // Left empty for tickets inserted during this run; it is read only for tickets without a cloud
    // id.
    CreationKey creation_key;
};

// Amounts pulled as negative are stored as 0: -3 gives 0, 1 gives 1.
std::int64_t at_least_zero(std::int64_t v) { return v < 1 ? 0 : v; }
// NaN and infinities become 0 as well, so the quantity columns receive finite numbers only.
double non_negative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Expects the type already trimmed and in lower case, as merge_ticket prepares it. For other types
// the credit note amount is stored as 0.
bool credit_type(const std::string& tt) {
    return tt == "sales_return_good" || tt == "sales_return_defective" || tt == "rtv";
}

// (local note id, key form) as one key.
std::string note_line_key(std::int64_t dn_id, const std::string& key) {
    // The separator keeps the number and the text apart: without it note 1 with key "2ab" and note
    // 12 with key "ab" would both give "12ab".
    return std::to_string(dn_id) + '\x1f' + key;
}

// Merges the pulled tickets first and their lines second. The ticket pass records in by_cloud_id_
// which local row stands for each cloud ticket, and the line pass finds its parent rows through
// that map alone. Lines are then placed by cloud id, by adopting an unlinked local line, or by
// insertion. The object serves a single run: its maps describe the database as read at the start
// plus what the run itself wrote.
class RmaMerge {
public:
    // Keeps references to the context and its connection, so both must outlive the object.
    explicit RmaMerge(DocumentMergeContext& ctx) : ctx_(ctx), db_(ctx.db) {}

    // The local tickets must be read before the loop, or each pulled ticket would look new and be
    // inserted a second time.
    Status run() {
        ZTRY(read_local_tickets());
        for (const RmaTicket& t : ctx_.pulled.rma_tickets) {
            // A ticket this file cannot take is rolled back alone.
            const std::string code = trim_text(t.rma_code);
            // Worked out with the same call as in merge_ticket, so the entries remembered here are
            // the ones that method changes.
            const auto cloud_key = pulled_cloud_key(t.cloud_id, t.id);
            RememberedKeys codes(by_code_);
            RememberedKeys cloud_ids(by_cloud_id_);
            // Noted before the write because merge_ticket alters both maps while it runs;
            // afterwards the earlier entries would be gone.
            codes.note(code);
            if (cloud_key) cloud_ids.note(*cloud_key);
            const bool written = ZTRY(write_or_set_aside(db_, ctx_.set_aside, pulled_table_label("rma_tickets"),
                                                         set_aside_code(code, cloud_key),
                                                         [&] { return merge_ticket(t); }));
            // The database has dropped the ticket, so the maps must forget it too. Otherwise its
            // lines would be attached to a row id that does not exist, or a later ticket with the
            // same code would update a missing row.
            if (!written) {
                codes.restore();
                cloud_ids.restore();
            }
        }
        // Without pulled lines the whole delivery_note_items table need not be read.
        if (!ctx_.pulled.rma_ticket_items.empty()) ZTRY(merge_lines());
        return {};
    }

private:
    // Fills both maps in one pass over the table. Codes are trimmed on the way in because the
    // pulled codes are trimmed before the lookup.
    Status read_local_tickets() {
        auto st = ZTRY(db_.prepare(kLocalSql));
        while (ZTRY(st.step())) {
            LocalTicket row{ZTRY(st.get_i64(0)), ZTRY(st.get_opt_i64(1)), ZTRY(st.get_text(3)),
                            trim_text(ZTRY(st.get_text(4))), creation_key_in(st, 5)};
            // A ticket without a cloud id is reachable by its code only, until merge_ticket links
            // it.
            if (row.cloud_id) by_cloud_id_[*row.cloud_id] = row.id;
            by_code_[trim_text(ZTRY(st.get_text(2)))] = std::move(row);
        }
        return {};
    }

    // Tries the cloud id first and falls back to the order code when the id is absent or unknown
    // here. No match is not an error: the ticket is stored without a local order id but still with
    // the order code as text.
    Result<std::optional<std::int64_t>> local_so(const RmaTicket& t) const {
        if (t.so_id) {
            if (auto id = translate(ctx_.orders.so_by_cloud_id, *t.so_id)) return id;
        }
        const auto it = ctx_.orders.so_by_code.find(trim_text(t.so_code));
        // A blank code counts as no reference even if the table holds an entry under the empty
        // string.
        if (it == ctx_.orders.so_by_code.end() || trim_text(t.so_code).empty()) return std::optional<std::int64_t>{};
        return std::optional<std::int64_t>{it->second.id};
    }

    // The map covers the notes of this run; the query reaches those stored earlier.
    Result<std::optional<std::int64_t>> local_dn_by_cloud_id(std::int64_t cloud_id) {
        if (auto id = translate(ctx_.delivery_notes.dn_by_cloud_id, cloud_id)) return id;
        return db_.query_i64(kDnByCloudIdSql, cloud_id);
    }

    // Goes from the strongest evidence to the weakest: cloud id in the map, cloud id in the table,
    // code in the map, code in the table. A cloud id that leads nowhere therefore still gives the
    // code a chance.
    Result<std::optional<std::int64_t>> local_dn(const RmaTicket& t) {
        if (t.dn_id) {
            if (auto id = ZTRY(local_dn_by_cloud_id(*t.dn_id))) return id;
        }
        const std::string code = trim_text(t.dn_code);
        // Stops here because a blank code would match any local note whose own code is blank.
        if (code.empty()) return std::optional<std::int64_t>{};
        const auto it = ctx_.delivery_notes.dn_by_code.find(code);
        if (it != ctx_.delivery_notes.dn_by_code.end()) return std::optional<std::int64_t>{it->second};
        return db_.query_i64(kDnByCodeSql, code);
    }

    // Falls back to the key form of the customer name, so a ticket whose customer id is unknown
    // here can still be tied to a customer.
    std::optional<std::int64_t> local_customer(const RmaTicket& t) const {
        if (t.customer_id) {
            if (auto id = translate(ctx_.tables.customer_by_cloud_id, *t.customer_id)) return id;
        }
        return lookup(ctx_.tables.customer_by_name, document_key(t.customer_name));
    }

    // Skips a ticket by returning success without writing: when its code is blank, when it is an
    // rtv ticket on a machine restricted to sales, or when the local ticket of that code is
    // another document. A skipped ticket is not counted and adds nothing to by_cloud_id_, so its
    // lines are passed over too unless a local row already carried that cloud id.
    Status merge_ticket(const RmaTicket& t) {
        const std::string code = trim_text(t.rma_code);
        if (code.empty()) return {};
        const std::string tt = ascii_lower(trim_text(t.ticket_type));
        if (ctx_.restrict_to_sales && tt == "rtv") return {};
        const std::optional<std::int64_t> cloud_key = pulled_cloud_key(t.cloud_id, t.id);

        // The iterator is used again far below to choose between insert and update, so nothing may
        // be added to by_code_ in between: a rehash would invalidate it.
        const auto found_it = by_code_.find(code);
        // A ticket entered here under the same code, not yet sent, that this
        // row is not the creation of (another key; made before keys, another
        // user's): another document, which the push renumbers.
        if (found_it != by_code_.end() && !found_it->second.cloud_id) {
            const LocalTicket& local = found_it->second;
            // Stays empty when the pulled ticket has no cloud id or no creation key was pulled for
            // it; the comparison then has to do without a key.
            std::optional<std::string> row_key;
            if (cloud_key) {
                if (const auto k = ctx_.pulled.rma_ticket_creation_keys.find(*cloud_key);
                    k != ctx_.pulled.rma_ticket_creation_keys.end())
                    row_key = k->second;
            }
            // The last argument is true only when the local creator is known and differs. A local
            // ticket with a blank creator therefore does not count as another user's.
            if (pulled_row_is_another(local.creation_key, row_key,
                                      !local.created_by_id.empty() && local.created_by_id != trim_text(t.created_by_id)))
                return {};
        }

        // The cloud's ids mean nothing in the local tables, so each reference is turned into a
        // local id first. One that cannot be resolved is written as NULL, on an update as well.
        const std::optional<std::int64_t> so = ZTRY(local_so(t));
        const std::optional<std::int64_t> dn = ZTRY(local_dn(t));
        const std::optional<std::int64_t> customer = local_customer(t);
        const std::optional<std::int64_t> catalog = resolve_local_catalog_item_id(ctx_.tables, t.catalog_item_id,
                                                                                   t.sku, t.item_name);

        // A Sales machine holds no supplier side, whatever the pull gave.
        std::optional<std::int64_t> supplier, vendor_supplier;
        // These start empty and stay so on a restricted machine, and the update writes them like
        // any other value, so supplier data already stored on the row is cleared.
        std::string supplier_name, vendor_sent_date, vendor_tracking_note;
        std::int64_t vendor_ap_credit = 0;
        std::string closure = trim_text(t.closure_outcome);
        if (ctx_.restrict_to_sales) {
            // This outcome tells of the supplier side as well, so it is blanked along with the
            // rest; other outcomes are kept.
            if (ascii_lower(closure) == "vendor_ap_credit") closure.clear();
        } else {
            supplier = translate(ctx_.tables.supplier_by_cloud_id, t.supplier_id);
            vendor_supplier = translate(ctx_.tables.supplier_by_cloud_id, t.vendor_supplier_id);
            supplier_name = trim_text(t.supplier_name);
            vendor_sent_date = trim_text(t.vendor_sent_date);
            vendor_tracking_note = trim_text(t.vendor_tracking_note);
            vendor_ap_credit = at_least_zero(t.vendor_ap_credit_amount);
        }
        // An amount of 500 on a type outside credit_type is stored as 0, and -500 on a sales
        // return is stored as 0 too.
        const std::int64_t credit = credit_type(tt) ? at_least_zero(t.credit_note_amount) : 0;
        const std::string status = trimmed_or_default(t.status, "received");
        const std::string pulled_updated_at = trim_text(t.updated_at);
        // Any nonzero value becomes 1, so the column holds only 0 or 1.
        const std::int64_t hold = t.hold_released != 0 ? 1 : 0;

        std::int64_t local_id = 0;
        if (found_it == by_code_.end()) {
            // A ticket pulled without a creation time takes its pulled update time instead.
            ZTRY(db_.execute(kInsertSql, cloud_key, code, tt, so, trim_text(t.so_code), dn, trim_text(t.dn_code),
                             customer, trim_text(t.customer_name), supplier, supplier_name, catalog, trim_text(t.sku),
                             trim_text(t.item_name), trim_text(t.serial_no), non_negative(t.qty),
                             trim_text(t.swap_serial_no), status, credit, vendor_ap_credit, trim_text(t.note),
                             trim_text(t.created_by_id), trimmed_or_default(t.created_at, pulled_updated_at),
                             pulled_updated_at, hold, closure, vendor_supplier, vendor_sent_date,
                             vendor_tracking_note));
            // Must be read before any other insert on this connection, which would replace the
            // value.
            local_id = db_.last_insert_rowid();
            // Registers the new row so that a second pulled ticket with the same code updates it
            // instead of inserting a duplicate.
            by_code_[code] = LocalTicket{local_id, cloud_key, pulled_updated_at, trim_text(t.created_by_id), CreationKey{}};
        } else {
            LocalTicket& local = found_it->second;
            local_id = local.id;
            // Decides between taking the pulled content and keeping the local content. In the
            // second case only the missing cloud id is filled in, so the ticket is linked while
            // its fields stay as they are.
            if (ZTRY(pulled_row_may_replace(db_, "rma_tickets", local.id))) {
                // A pulled ticket without an update time keeps the local one, so the column is not
                // blanked.
                const std::string written = pulled_updated_at.empty() ? local.updated_at : pulled_updated_at;
                // The values go by position, with the local id last as ?28. The statement uses ?2,
                // ?18 and ?21 more than once, so moving a value here changes more than one
                // expression.
                ZTRY(db_.execute(kUpdateSql, cloud_key, tt, so, trim_text(t.so_code), dn, trim_text(t.dn_code),
                                 customer, trim_text(t.customer_name), supplier, supplier_name, catalog,
                                 trim_text(t.sku), trim_text(t.item_name), trim_text(t.serial_no),
                                 non_negative(t.qty), trim_text(t.swap_serial_no), status, credit, vendor_ap_credit,
                                 trim_text(t.note), trim_text(t.created_by_id), hold, closure, vendor_supplier,
                                 vendor_sent_date, vendor_tracking_note, written, local.id));
                local.updated_at = written;
            } else if (cloud_key) {
                ZTRY(db_.execute(kFillCloudIdSql, *cloud_key, local.id));
            }
            // From here on in this run the ticket counts as linked, and the check for another
            // document no longer applies to it.
            if (!local.cloud_id) local.cloud_id = cloud_key;
        }
        // Done after an insert, an update and a mere linking alike, because merge_lines drops the
        // lines of a cloud ticket missing from this map.
        if (cloud_key) by_cloud_id_[*cloud_key] = local_id;
        ++ctx_.processed;
        return {};
    }

    Status read_note_lines() {
        auto st = ZTRY(db_.prepare(kDnLinesSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t dn = ZTRY(st.get_i64(1));
            const std::string sku = document_key(ZTRY(st.get_text(2)));
            const std::string name = document_key(ZTRY(st.get_text(3)));
            if (!sku.empty()) dn_item_by_sku_.try_emplace(note_line_key(dn, sku), id);
            if (!name.empty()) dn_item_by_name_.try_emplace(note_line_key(dn, name), id);
        }
        return {};
    }

    // The name is tried when the SKU is blank and also when it has no match on that note. With
    // both blank there is no match, since blank keys are not indexed.
    std::optional<std::int64_t> note_line(std::int64_t dn, std::string_view sku, std::string_view name) const {
        const std::string sku_key = document_key(sku);
        if (!sku_key.empty()) {
            if (auto id = lookup(dn_item_by_sku_, note_line_key(dn, sku_key))) return id;
        }
        const std::string name_key = document_key(name);
        if (name_key.empty()) return std::nullopt;
        return lookup(dn_item_by_name_, note_line_key(dn, name_key));
    }

    // Resolves the note line in three steps: the mapped cloud line, then the SKU and name pulled
    // for that cloud line, then the ticket line's own SKU and name on the ticket's note. None is a
    // normal result, and on an update it leaves the stored reference in place.
    Result<std::optional<std::int64_t>> local_note_line(const CloudRmaTicketItemRow& line,
                                                        std::optional<std::int64_t> ticket_dn) {
        if (line.dn_item_id) {
            // The line the delivery-note group wrote for that cloud line.
            if (auto id = translate(ctx_.delivery_notes.dn_item_by_cloud_id, *line.dn_item_id)) return id;
            const auto ref = ctx_.pulled.delivery_note_item_refs.find(*line.dn_item_id);
            if (ref != ctx_.pulled.delivery_note_item_refs.end()) {
                // The note named by the referenced line comes before the ticket's own note, which
                // serves only when the former is not found here.
                std::optional<std::int64_t> dn = ZTRY(local_dn_by_cloud_id(ref->second.dn_id));
                if (!dn) dn = ticket_dn;
                // Final even without a match: once the referenced line's own text is known, the
                // ticket line's text is not tried.
                if (dn) return note_line(*dn, ref->second.sku, ref->second.item_name);
            }
        }
        if (ticket_dn) return note_line(*ticket_dn, line.sku, line.item_name);
        return std::optional<std::int64_t>{};
    }

    // A failed lookup counts as no match: the line is then inserted. A
    // pulled line without a cloud id leaves the adopted line unlinked, so
    // it is remembered: two such lines are two lines, not one.
    std::optional<std::int64_t> free_line(std::int64_t rma_id, const CloudRmaTicketItemRow& line) {
        auto found = db_.query_i64(kFreeLineSql, rma_id, trim_text(line.sku), trim_text(line.condition));
        if (!found || !*found || adopted_.contains(**found)) return std::nullopt;
        // Taken before the write is attempted; merge_lines releases it if the write is set aside.
        adopted_.insert(**found);
        return *found;
    }

    // The ticket's local note as step 2 left it; none for NULL.
    Result<std::optional<std::int64_t>> ticket_note(std::int64_t rma_id) {
        auto st = ZTRY(db_.prepare(kTicketDnSql));
        ZTRY(st.bind_all(rma_id));
        if (!ZTRY(st.step())) return std::optional<std::int64_t>{};
        const std::optional<std::int64_t> dn = ZTRY(st.get_opt_i64(0));
        // An id below 1 cannot name a note and is treated like NULL.
        if (dn && *dn < 1) return std::optional<std::int64_t>{};
        return dn;
    }

    // Groups the pulled lines by local ticket, then places each one. The order vector keeps
    // tickets in the order their first line was pulled, because iterating the unordered map would
    // give no defined order and so no defined sequence of new row ids.
    Status merge_lines() {
        ZTRY(read_note_lines());
        std::vector<std::int64_t> order;
        std::unordered_map<std::int64_t, std::vector<const CloudRmaTicketItemRow*>> by_ticket;
        for (const CloudRmaTicketItemRow& line : ctx_.pulled.rma_ticket_items) {
            // line.rma_id is the cloud's ticket id. A line whose ticket has no local row is left
            // out without an error.
            const auto local = translate(by_cloud_id_, line.rma_id);
            if (!local) continue;
            auto [it, fresh] = by_ticket.try_emplace(*local);
            if (fresh) order.push_back(*local);
            // Stores pointers into the pulled vector, which must not grow or shrink until the loop
            // below has finished.
            it->second.push_back(&line);
        }
        // Both statements are prepared once and reused for each line, which is why each use starts
        // with a reset.
        auto insert = ZTRY(db_.prepare(kInsertLineSql));
        auto update = ZTRY(db_.prepare(kUpdateLineSql));
        for (const std::int64_t rma_id : order) {
            // Read from the database rather than taken from the pulled ticket, so a ticket whose
            // local content was kept uses the note stored on it.
            const std::optional<std::int64_t> ticket_dn = ZTRY(ticket_note(rma_id));
            for (const CloudRmaTicketItemRow* line : by_ticket[rma_id]) {
                // An id below 1 is stored as NULL, so the line remains unlinked.
                const std::optional<std::int64_t> cloud_id =
                    line->id >= 1 ? std::optional<std::int64_t>(line->id) : std::nullopt;
                const std::optional<std::int64_t> catalog =
                    resolve_local_catalog_item_id(ctx_.tables, line->catalog_item_id, line->sku, line->item_name);
                const std::optional<std::int64_t> dn_item = ZTRY(local_note_line(*line, ticket_dn));
                std::optional<std::int64_t> local;
                // The cloud id is tried first. Going straight to the free-line search would miss a
                // line already linked, since that search excludes linked lines, and would insert
                // it again.
                if (cloud_id) local = ZTRY(db_.query_i64(kLineByCloudIdSql, *cloud_id));
                bool adopted_here = false;
                if (!local) {
                    local = free_line(rma_id, *line);
                    adopted_here = local.has_value();
                }

                // A blank condition is stored as "good".
                const std::string condition = trimmed_or_default(line->condition, "good");
                const std::int64_t refund = at_least_zero(line->unit_refund_price);
                // A line this file cannot take is rolled back alone; the
                // local line it would have taken is free again.
                const bool written = ZTRY(write_or_set_aside(
                    db_, ctx_.set_aside, pulled_table_label("rma_ticket_items"),
                    set_aside_code(trim_text(line->sku).empty() ? line->item_name : line->sku, cloud_id),
                    [&]() -> Status {
                        if (!local) {
                            insert.reset();
                            ZTRY(insert.bind_all(cloud_id, rma_id, dn_item, catalog, trim_text(line->sku),
                                                 trim_text(line->item_name), trim_text(line->unit),
                                                 non_negative(line->qty), condition, refund,
                                                 trim_text(line->serial_text)));
                            ZTRY(insert.run());
                        } else {
                            update.reset();
                            ZTRY(update.bind_all(cloud_id, dn_item, catalog, trim_text(line->sku),
                                                 trim_text(line->item_name), trim_text(line->unit),
                                                 non_negative(line->qty), condition, refund,
                                                 trim_text(line->serial_text), *local));
                            ZTRY(update.run());
                        }
                        return {};
                    }));
                // Only an adoption made for this very line is undone. A line found by its cloud id
                // may have been adopted earlier in the run, and that record must stay.
                if (!written && adopted_here) adopted_.erase(*local);
            }
        }
        return {};
    }

    DocumentMergeContext& ctx_;
    Connection& db_;
    IdMap by_cloud_id_;                                   // cloud ticket id -> local id
    std::unordered_map<std::string, LocalTicket> by_code_;  // trimmed code -> the row now
    KeyedIds dn_item_by_sku_;                             // first
    KeyedIds dn_item_by_name_;                            // first
    std::unordered_set<std::int64_t> adopted_;            // local lines taken by a pulled one
};

}  // namespace

// The object lives for this one call, so the maps and the record of adopted lines start empty each
// time.
Status merge_pulled_rma_group(DocumentMergeContext& ctx) { return RmaMerge(ctx).run(); }

}  // namespace zarem::db
