/*
 * Sends RMA tickets and their lines to the cloud and records locally which of them are there.
 * push_rma_tickets_to_cloud hands an RmaTicketDocument to the generic DocumentPusher, which works
 * through that class's hooks to read both sides, match, create, patch and link. The free functions
 * turn local records into the records sent and keep no state; the class holds what one run shares,
 * namely the stored delivery note ids, the creation keys and a single timestamp. Lines follow
 * their ticket by their own sync marks, so a run that stops between the two leaves them for a
 * later one.
 */
#include "db/change_marks.h"
#include "cloud/sync/rma_push.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/pull/line_keys.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/creation_match.h"
#include "cloud/sync/document_pusher.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/record_cloud_ids.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// "return=representation" makes the reply carry the inserted rows, from which
// push_rma_ticket_items_to_cloud reads the new line ids.
const HttpHeaders kLinesHeaders = {{"Content-Type", "application/json"},
                                   {"Accept", "application/json"},
                                   {"Prefer", "return=representation"}};

// Negative amounts become 0: -500 gives 0, while 1 and above pass unchanged.
std::int64_t at_least_zero(std::int64_t v) { return v < 1 ? 0 : v; }
// Zero, negative, infinite and NaN quantities become 1, while 2.5 stays 2.5. JSON has no form for
// infinity or NaN, so neither may reach the serializer.
double positive_or_one(double v) { return std::isfinite(v) && v > 0 ? v : 1.0; }
bool ok_status(const CloudHttpResponse& reply) { return reply.status >= 200 && reply.status <= 299; }
// Decides both who may create a ticket and who may write its lines. The Accountant is left with
// header patches, and Sales does not run this step at all.
bool creates_tickets(UserRole role) {
    return role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
}

Status http_failure(std::string label, const CloudHttpResponse& reply) {
    return std::unexpected(describe_cloud_http_error(label, reply.status, reply.body));
}

// The map must be keyed with imports::lower_trimmed_key, as the lookup is. No map, a blank SKU or
// an unknown one gives no id, and the record then goes up with the SKU as text alone.
std::optional<std::int64_t> catalog_id_of(const CloudCatalogSkuMap* map, std::string_view sku) {
    if (!map) return std::nullopt;
    const std::string key = imports::lower_trimmed_key(sku);
    if (key.empty()) return std::nullopt;
    const auto it = map->find(key);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

// The cloud ids stored on the local delivery notes, for the notes the run's
// map does not hold (a note linked by an earlier run, or a step that did
// not run).
Result<db::IdMap> stored_delivery_note_cloud_ids(const db::SharedDatabase& shared) {
    // The database handle lives only within this function, which makes no request while holding
    // it.
    auto db = ZTRY(db::lock_database_for_sync(shared));
    // A stored id of zero or below counts as not linked.
    auto st =
        ZTRY(db->prepare("SELECT id, cloud_id FROM delivery_notes WHERE cloud_id IS NOT NULL AND cloud_id >= 1"));
    db::IdMap out;
    while (ZTRY(st.step())) out[ZTRY(st.get_i64(0))] = ZTRY(st.get_i64(1));
    return out;
}

// The RMA ticket for the document pusher. Its lines carry their own sync
// marks: the ticket is linked first, and its unsent lines follow on every
// run that finds it on the cloud.
class RmaTicketDocument {
public:
    using Local = RmaTicket;
    using Row = CloudRmaTicketRow;
    using Out = RmaPushResult;
    static constexpr std::string_view kTable = "rma_tickets";
    // The change marks of kTable are this file's.
    const db::SharedDatabase& marks_shared() const { return shared_; }
    static constexpr std::string_view kCreateFailure = "Không thể đẩy phiếu RMA {} lên Cloud";
    static constexpr std::string_view kUpdateFailure = "Không thể cập nhật phiếu RMA {} lên Cloud";
    static constexpr bool kWaitsWithoutNewCode = false;
    // A member pointer, so the generic pusher can reach this result type's id map without knowing
    // the type.
    static constexpr auto kIds = &Out::rma_ids;
    static constexpr bool kLinksBeforeLines = true;

    // Keeps references to all three arguments, so they must outlive the object;
    // push_rma_tickets_to_cloud keeps it on its stack for the length of one run.
    RmaTicketDocument(CloudSession& session, const db::SharedDatabase& shared, const RmaPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    static const std::string& code_of(const Local& t) { return t.rma_code; }
    static const std::string& row_code_of(const Row& row) { return row.rma_code; }
    static std::optional<std::int64_t> cloud_id_of(const Local& t) { return t.cloud_id; }
    static std::int64_t local_id_of(const Local& t) { return t.id; }
    static const std::string& updated_at_of(const Local& t) { return t.updated_at; }
    // The lines go up by their marks; a ticket's header patch patches none.
    static bool has_lines(const Local&) { return false; }
    // Brings the copy in memory into line with a new code. A blank time leaves the ticket's own
    // edit time in place.
    static void set_code(Local& t, const std::string& code, const std::string& updated_at) {
        t.rma_code = code;
        if (!updated_at.empty()) t.updated_at = updated_at;
    }

    bool runs() const { return in_.role != UserRole::Sales; }
    Result<std::vector<Row>> read_cloud() {
        return fetch_cloud_rma_tickets(session_, kCloudRmaTicketsPath,
                                       "Không thể tải danh sách phiếu bảo hành / trả hàng (RMA) từ Cloud");
    }
    // Also loads what later hooks depend on: the stored note ids for cloud_dn_of and the creation
    // keys for same_ticket and send_new. It has to run before any of them.
    Result<std::vector<Local>> read_local() {
        stored_dn_ids_ = ZTRY(stored_delivery_note_cloud_ids(shared_));
        std::vector<Local> locals = ZTRY(b2b::list_rma_tickets(shared_));
        ZTRY(keys_.load(shared_));
        return locals;
    }
    // Taken once, so all tickets with a blank edit time go up with the same moment.
    void start(const std::vector<Local>&) { now_ = utc_now_rfc3339(); }

    // The Accountant, who opens no ticket on the cloud, leaves a ticket the
    // cloud lacks as it is.
    bool creates(const Local&) const { return creates_tickets(in_.role); }
    bool writes_lines() const { return creates_tickets(in_.role); }
    bool same(const Local& t, const Row& row) const { return same_ticket(t, row); }
    // The next code free here, in the list and among the codes the cloud
    // said are taken; the ticket's unsynced stock movements follow it.
    Result<std::optional<db::DocumentRenumbering>> renumber(const Local& t,
                                                             const std::unordered_set<std::string>& codes) {
        // On success there is always a renumbering in the optional; a failure travels as the
        // error.
        return std::optional<db::DocumentRenumbering>(
            ZTRY(db::renumber_local_document(shared_, db::CodedDocumentKind::RmaTicket, t.id, codes)));
    }

    // `code` replaces the ticket's own code in the record, so the pusher can offer another one
    // without changing `t`.
    Result<NewDocumentSend> send_new(const Local& t, const std::string& code) {
        CloudRmaTicketPush record = rma_ticket_push_record(t, in_, cloud_dn_of(t), upd(t));
        record.rma_code = code;
        // Stored before the request leaves: a retry after a lost reply
        // sends, and finds its row by, the same key.
        record.creation_key = ZTRY(keys_.give(shared_, t.id));
        return post_document_header(session_, kTable, ZTRY(serialize_cloud_rma_ticket_push_json(record)));
    }

    Status post_lines_if_missing(const Local& t, std::int64_t cloud_id, const Row*, const std::string&) {
        // Can be called on every run: the function returns before any request when the ticket has
        // no unsent line.
        return push_rma_ticket_items_to_cloud(shared_, session_, t.id, cloud_id, cloud_dn_of(t), in_.catalog_sku_ids);
    }

    // Answers a body in both branches, never an empty optional.
    Result<std::optional<std::string>> patch_body(const Local& t, const Row&, const std::string&) const {
        const CloudRmaTicketPush whole = rma_ticket_push_record(t, in_, cloud_dn_of(t), upd(t));
        // The Accountant's patch is cut from the whole record, so statuses and amounts are
        // converted the same way for every role.
        if (in_.role == UserRole::Accountant)
            return serialize_cloud_rma_ticket_accountant_patch_json(rma_ticket_accountant_patch_record(whole));
        return serialize_cloud_rma_ticket_push_json(whole);
    }

    // Nothing to do: has_lines answers false, and lines travel through post_lines_if_missing.
    Status patch_lines(const Local&, std::int64_t, const std::string&) { return {}; }

    Status store_cloud_id(const Local& t, std::int64_t cloud_id) {
        return db::set_rma_ticket_cloud_id(shared_, t.id, cloud_id);
    }
    Status take_cloud_edit_time(const Local& t, const std::string& at) {
        return db::take_cloud_edit_time(shared_, db::PatchedDocument::RmaTicket, t.id, t.updated_at, at);
    }

private:
    // A ticket that names no note gets no link. Otherwise the run's map is asked first, and a note
    // it lacks is looked up among the ids stored before the run.
    std::optional<std::int64_t> cloud_dn_of(const RmaTicket& t) const {
        if (!t.dn_id) return std::nullopt;
        if (in_.dn_ids) {
            if (auto id = db::translate(*in_.dn_ids, t.dn_id)) return id;
        }
        return db::translate(stored_dn_ids_, t.dn_id);
    }

    // Relies on `now_`, so start must have run before any record is built.
    std::string upd(const RmaTicket& t) const { return trimmed_or_default(t.updated_at, now_); }

    // The cloud row of the code, when the local ticket has never been
    // linked: the ticket itself after an interrupted creation, when it
    // carries this ticket's key (or, both made before keys, the signed-in
    // user made it for the same partner); otherwise another installation's
    // ticket that happens to carry the same code.
    bool same_ticket(const RmaTicket& t, const CloudRmaTicketRow& row) const {
        // A verdict from the creation keys is final; the comparison of user and partner below
        // serves only pairs the keys cannot decide.
        switch (keys_.judge(t.id, row.creation_key)) {
            case CreationVerdict::ThisDocument: return true;
            case CreationVerdict::AnotherDocument: return false;
            case CreationVerdict::JudgeTheOldWay: break;
        }
        // Without a user id nothing can be attributed, so the row counts as another ticket. The
        // early exit also keeps a blank creator from matching a blank user.
        const std::string me = trim_text(session_.user_id);
        if (me.empty() || !row.created_by || trim_text(*row.created_by) != me) return false;
        const bool rtv = ascii_lower(trim_text(t.ticket_type)) == "rtv";
        // A ticket of type "rtv" is compared by its supplier, every other type by its customer.
        if (rtv) {
            const auto supplier = in_.supplier_ids ? db::translate(*in_.supplier_ids, t.supplier_id) : std::nullopt;
            // When both ids are known they settle it and the names are not looked at: a local
            // supplier translating to 12 against a row with 15 is a different ticket, even under
            // one name. The names decide when either id is missing.
            if (supplier && row.supplier_id) return *supplier == *row.supplier_id;
            return imports::lower_trimmed_key(t.supplier_name) == imports::lower_trimmed_key(row.supplier_name);
        }
        const auto customer = in_.customer_ids ? db::translate(*in_.customer_ids, t.customer_id) : std::nullopt;
        if (customer && row.customer_id) return *customer == *row.customer_id;
        return imports::lower_trimmed_key(t.customer_name) == imports::lower_trimmed_key(row.customer_name);
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    // The maps in the input may be null; each is tested before use, and a missing one just leaves
    // its link empty.
    const RmaPushInput& in_;
    db::IdMap stored_dn_ids_;
    // Loaded in read_local, extended in send_new and consulted in same_ticket.
    RunCreationKeys keys_{db::KeyedDocument::RmaTicket};
    std::string now_;
};

}  // namespace

// Splits one local status into a coarse status and a finer workflow status. "swapped" and
// "repaired" both read "resolved" in the first and keep their own word in the second, while
// "cancelled" becomes "closed" with "cancelled". Case and outer spaces do not matter, and a blank
// or unknown status falls back to "received" in both.
CloudRmaStatus cloud_rma_status(std::string_view local_status) {
    const std::string s = ascii_lower(trim_text(local_status));
    if (s == "inspecting") return {"received", "inspecting"};
    if (s == "cancelled") return {"closed", "cancelled"};
    if (s == "sent_vendor") return {"sent_vendor", "sent_vendor"};
    if (s == "resolved") return {"resolved", "resolved"};
    if (s == "swapped") return {"resolved", "swapped"};
    if (s == "repaired") return {"resolved", "repaired"};
    if (s == "closed") return {"closed", "closed"};
    return {"received", "received"};
}

// Three ticket types carry a credit note: "rtv" with 150000 gives 150000, and any other type gives
// 0 whatever amount is stored. Negative amounts become 0 as well.
std::int64_t cloud_rma_credit_note_amount(std::string_view ticket_type, std::int64_t credit_note_amount) {
    const std::string tt = ascii_lower(trim_text(ticket_type));
    if (tt == "sales_return_good" || tt == "sales_return_defective" || tt == "rtv")
        return at_least_zero(credit_note_amount);
    return 0;
}

// Builds the full header from local data and the run's id maps, without database or network
// access. A local id with no translation is sent as no link, while the code or name beside it
// still goes as text.
CloudRmaTicketPush rma_ticket_push_record(const RmaTicket& t, const RmaPushInput& in,
                                          std::optional<std::int64_t> cloud_dn_id, const std::string& updated_at) {
    const std::string tt = ascii_lower(trim_text(t.ticket_type));
    const bool rtv = tt == "rtv";
    const CloudRmaStatus status = cloud_rma_status(t.status);
    CloudRmaTicketPush r;
    r.rma_code = trim_text(t.rma_code);
    r.ticket_type = tt;
    r.so_id = in.so_ids ? db::translate(*in.so_ids, t.so_id) : std::nullopt;
    r.so_code = trim_text(t.so_code);
    // The note id passed in counts only when the ticket itself names a note.
    r.dn_id = t.dn_id ? cloud_dn_id : std::nullopt;
    r.dn_code = trim_text(t.dn_code);
    r.customer_id = in.customer_ids ? db::translate(*in.customer_ids, t.customer_id) : std::nullopt;
    r.customer_name = trim_text(t.customer_name);
    // The supplier pair is filled for "rtv" tickets alone; the vendor supplier further down is
    // translated for every type.
    if (rtv) {
        r.supplier_id = in.supplier_ids ? db::translate(*in.supplier_ids, t.supplier_id) : std::nullopt;
        r.supplier_name = trim_text(t.supplier_name);
    }
    r.catalog_item_id = catalog_id_of(in.catalog_sku_ids, t.sku);
    r.sku = trim_text(t.sku);
    r.item_name = trim_text(t.item_name);
    r.serial_no = trim_text(t.serial_no);
    r.qty = positive_or_one(t.qty);
    r.swap_serial_no = trim_text(t.swap_serial_no);
    r.status = status.status;
    r.workflow_status = status.workflow_status;
    // Takes the normalised type, so it follows the same value that is sent as ticket_type.
    r.credit_note_amount = cloud_rma_credit_note_amount(tt, t.credit_note_amount);
    r.vendor_ap_credit_amount = at_least_zero(t.vendor_ap_credit_amount);
    r.note = trim_text(t.note);
    r.hold_released = t.hold_released != 0;
    r.closure_outcome = trim_text(t.closure_outcome);
    r.vendor_supplier_id = in.supplier_ids ? db::translate(*in.supplier_ids, t.vendor_supplier_id) : std::nullopt;
    r.vendor_sent_date = trim_text(t.vendor_sent_date);
    r.vendor_tracking_note = trim_text(t.vendor_tracking_note);
    r.updated_at = updated_at;
    return r;
}

// The braces fill the patch by position, so this order has to follow the member order of
// CloudRmaTicketAccountantPatch. The two credit amounts stand side by side, and swapping them
// would still compile.
CloudRmaTicketAccountantPatch rma_ticket_accountant_patch_record(const CloudRmaTicketPush& w) {
    return {w.status,        w.workflow_status, w.credit_note_amount, w.vendor_ap_credit_amount,
            w.note,          w.hold_released,   w.closure_outcome,    w.updated_at};
}

// Applies the same floors as the header: a quantity that is not positive becomes 1, and a negative
// refund price becomes 0. A blank condition is sent as "good". A missing delivery note line leaves
// the link empty and does not hold the line back.
CloudRmaTicketItemPush rma_ticket_item_push_record(const RmaTicketItem& line, std::int64_t cloud_rma_id,
                                                   std::optional<std::int64_t> cloud_dn_item_id,
                                                   const CloudCatalogSkuMap* catalog_sku_ids) {
    CloudRmaTicketItemPush r;
    r.rma_id = cloud_rma_id;
    r.dn_item_id = cloud_dn_item_id;
    r.catalog_item_id = catalog_id_of(catalog_sku_ids, line.sku);
    r.sku = trim_text(line.sku);
    r.item_name = trim_text(line.item_name);
    r.unit = trim_text(line.unit);
    r.qty = positive_or_one(line.qty);
    r.condition = trimmed_or_default(line.condition, "good");
    r.unit_refund_price = at_least_zero(line.unit_refund_price);
    r.serial_text = trim_text(line.serial_text);
    return r;
}

Status push_rma_ticket_items_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                      std::int64_t rma_id, std::int64_t cloud_rma_id,
                                      std::optional<std::int64_t> cloud_dn_id,
                                      const CloudCatalogSkuMap* catalog_sku_ids) {
    // Asked first because it needs no request: a ticket whose lines are all marked as sent ends
    // here.
    if (!ZTRY(db::rma_has_unsynced_items(shared, rma_id))) return {};
    const std::vector<RmaTicketItem> lines = ZTRY(b2b::list_rma_ticket_items(shared, rma_id));
    if (lines.empty()) return {};
    // An earlier attempt may have reached the cloud and lost its reply. Without this look the same
    // lines would be inserted a second time.
    const bool on_cloud =
        ZTRY(cloud_query_has_rows(session, cloud_lines_probe_path(CloudLineTable::RmaTicketItems, cloud_rma_id),
                                  "Không thể kiểm tra chi tiết dòng phiếu RMA trên Cloud"));
    // Another device sent them: the local lines are the same lines, known
    // to be up without their ids.
    if (on_cloud) return db::set_rma_item_cloud_ids(shared, rma_id, {});

    // Without the note's lines the links stay empty; the lines still go.
    std::vector<CloudItemLookupRow> keys;
    if (cloud_dn_id) {
        auto fetched = fetch_cloud_line_keys(session, cloud_line_keys_path(CloudLineTable::DeliveryNoteItems, *cloud_dn_id),
                                             "Không thể tải chi tiết DN trên Cloud để ánh xạ dòng RMA");
        if (fetched) keys = std::move(*fetched);
    }
    std::unordered_set<std::int64_t> used;
    std::vector<CloudRmaTicketItemPush> records;
    records.reserve(lines.size());
    for (std::size_t p = 0; p < lines.size(); ++p) {
        std::optional<std::int64_t> dn_item;
        if (!keys.empty()) {
            // The position goes in along with the SKU and the name. No match leaves this line
            // without a link and the loop goes on.
            dn_item = match_cloud_line_key(keys, used, p, lines[p].sku, lines[p].item_name);
            if (dn_item) used.insert(*dn_item);
        }
        records.push_back(rma_ticket_item_push_record(lines[p], cloud_rma_id, dn_item, catalog_sku_ids));
    }
    // All lines go in one request, which PostgREST inserts as a whole or not at all. That is why
    // the probe above can take any line found on the cloud as proof that the rest are there.
    const std::string body = ZTRY(serialize_cloud_rma_ticket_item_pushes_json(records));
    auto reply = ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rma_ticket_items", kLinesHeaders, body));
    if (!ok_status(reply)) return http_failure("Không thể đẩy chi tiết dòng phiếu RMA lên Cloud", reply);
    // An unreadable reply leaves the list empty and is not a failure, because the insert has
    // already succeeded. The lines are then marked as they are when the probe finds them: up, but
    // without their ids.
    std::vector<std::int64_t> ids;
    if (auto rows = parse_cloud_id_rows_json(reply.body)) {
        ids.reserve(rows->size());
        for (const CloudIdRow& row : *rows) ids.push_back(row.id);
    }
    return db::set_rma_item_cloud_ids(shared, rma_id, ids);
}

// The pusher works on this local object, so the note ids, keys and timestamp it gathers last for
// one run and are read afresh by the next.
Result<RmaPushResult> push_rma_tickets_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                const RmaPushInput& in) {
    RmaTicketDocument tickets(session, shared, in);
    return DocumentPusher(session, in.role, TakenCodeKind::RmaTicket, tickets).run();
}

}  // namespace zarem::cloud
