/*
 * Sends local purchase orders to the cloud by giving the generic DocumentPusher an adapter that
 * holds the role rules, request bodies and line records. A full header record is built first and
 * the narrower role patches are cut from it, so trimming and clamping happen in one place. The
 * adapter depends on state filled early in the run: creation keys when the local orders are read,
 * then the fallback time and the sales-order line owners in start(). Each bought line finds its
 * sales-order line's cloud id by going from local line to local order to cloud order to cloud
 * line, with the lines of an order fetched once and cached.
 */
#include "db/change_marks.h"
#include "cloud/sync/purchase_order_push.h"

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
#include "cloud/sync/line_patches.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/record_cloud_ids.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kLineOwnerSql = "SELECT so_id FROM sales_order_items WHERE id = ?1 LIMIT 1";

std::int64_t clamped(std::int64_t v) { return std::max<std::int64_t>(v, 0); }
// NaN needs its own test: it compares false with 0, so the sign check alone would let it through
// into the request.
double held_at_zero(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }
// A rate of 110 goes up as 100 and -5 as 0.
std::int32_t percent(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 100); }

// Which local sales order each referenced sales-order line is on, read in
// one locked batch. A database failure leaves the map empty: the lines then
// go up without their sales-order link, which the next run can still add.
std::unordered_map<std::int64_t, std::int64_t> read_line_owners(const db::SharedDatabase& shared,
                                                                const std::vector<b2b::PurchaseOrderBundle>& orders) {
    std::unordered_map<std::int64_t, std::int64_t> owners;
    // May hold the same id several times, as several purchase lines can be bought for one
    // sales-order line; the loop below skips ids already resolved.
    std::vector<std::int64_t> wanted;
    for (const auto& o : orders)
        for (const auto& line : o.items)
            if (line.sales_order_item_id && *line.sales_order_item_id >= 1) wanted.push_back(*line.sales_order_item_id);
    // Leaves before the lock is taken, so a run without sales-order links does not touch the
    // database here.
    if (wanted.empty()) return owners;
    auto db = db::lock_database_for_sync(shared);
    if (!db) return owners;
    auto st = (*db)->prepare(kLineOwnerSql);
    if (!st) return owners;
    for (const std::int64_t id : wanted) {
        if (owners.contains(id)) continue;
        // The one prepared statement serves every id, and has to be reset after a step before the
        // next id is bound.
        st->reset();
        // A failure midway also drops the owners already found, so the caller gets either the
        // whole batch or nothing.
        if (!st->bind(1, id)) return {};
        auto found = st->step();
        if (!found) return {};
        // An id whose sales-order line no longer exists is left out of the map, and the later
        // lookup then answers none for it.
        if (!*found) continue;
        auto so_id = st->get_i64(0);
        if (!so_id) return {};
        owners.emplace(id, *so_id);
    }
    return owners;
}

// The purchase order for the document pusher.
using PurchaseOrderFields =
    HeaderWithLines<b2b::PurchaseOrderBundle, &b2b::PurchaseOrderBundle::order, &PurchaseOrder::po_code>;

// The rules DocumentPusher is run with for purchase orders. It keeps references to the session,
// database and input and owns none of them, so all three must outlive it. One instance serves one
// run, because the keys, fallback time and line cache it gathers belong to that run.
class PurchaseOrderDocument : public PurchaseOrderFields {
public:
    using Row = CloudPurchaseOrderRow;
    using Out = PurchaseOrderPushResult;
    static constexpr std::string_view kTable = "purchase_orders";
    // The change marks of kTable are this file's.
    const db::SharedDatabase& marks_shared() const { return shared_; }
    static constexpr std::string_view kCreateFailure = "Không thể đẩy đơn mua {} lên Cloud";
    static constexpr std::string_view kUpdateFailure = "Không thể cập nhật PO {} lên Cloud";
    static constexpr bool kWaitsWithoutNewCode = true;
    static constexpr auto kIds = &Out::po_ids;
    // A header whose lines failed to go up must stay unlinked, so that a later run can still meet
    // it through same() and complete it with post_lines_if_missing().
    static constexpr bool kLinksBeforeLines = false;

    PurchaseOrderDocument(CloudSession& session, const db::SharedDatabase& shared, const PurchaseOrderPushInput& in)
        : session_(session), shared_(shared), in_(in) {
        // The lookup keeps pointers to the caller's data rather than copies; its owner map stays
        // empty until start() fills it.
        lookup_.shared = &shared;
        lookup_.so_ids = in.so_ids;
    }

    static const std::string& row_code_of(const Row& row) { return row.po_code; }

    // Sales neither reads nor writes purchase orders.
    bool runs() const { return in_.role != UserRole::Sales; }
    Result<std::vector<Row>> read_cloud() {
        return fetch_cloud_purchase_orders(session_, "/rest/v1/purchase_orders?select=*&order=id.asc");
    }
    Result<std::vector<Local>> read_local() {
        // same() and send_new() both consult these keys, so failing to load them fails the whole
        // read rather than letting orders be judged without them.
        ZTRY(keys_.load(shared_));
        return b2b::list_purchase_orders_with_items(shared_);
    }
    // Must come before any header or line record is built: whole() reads now_, and line_record()
    // reads the owners. Taking the time once gives every order without an edit time the same stamp
    // within the run.
    void start(const std::vector<Local>& orders) {
        now_ = utc_now_rfc3339();
        lookup_.owner = read_line_owners(shared_, orders);
    }

    bool creates(const Local&) const { return in_.role != UserRole::Accountant; }
    // An accountant's changes are confined to the header fields in the accountant patch;
    // quantities and costs are left to the other roles.
    bool writes_lines() const { return in_.role != UserRole::Accountant; }
    // The row of the code is this order's own creation only when it
    // carries this order's creation key; an order made before keys is
    // still judged by its creator and supplier against a row made before
    // keys too.
    bool same(const Local& o, const Row& row) const {
        // A test supplied by the caller decides alone; neither the creation keys nor the creator
        // and supplier are then looked at.
        if (in_.same_document) return in_.same_document(o, row) == SameCodeOnCloud::ThisOrder;
        switch (keys_.judge(o.order.id, row.creation_key)) {
            case CreationVerdict::ThisDocument: return true;
            case CreationVerdict::AnotherDocument: return false;
            case CreationVerdict::JudgeTheOldWay: break;
        }
        return default_same(o, row) == SameCodeOnCloud::ThisOrder;
    }
    Result<std::optional<db::DocumentRenumbering>> renumber(const Local& o,
                                                             const std::unordered_set<std::string>& codes) {
        return renumber_by_hook(in_.renumber, o, codes);
    }

    Result<NewDocumentSend> send_new(const Local& o, const std::string& code) {
        CloudPurchaseOrderPush record = whole(o, code);
        // What was paid is the server's to count; a purchaser's copy says nothing of it.
        if (in_.role == UserRole::Purchasing) record.ap_paid_amount = 0;
        // Stored before the request leaves: a retry after a lost reply
        // sends, and finds its row by, the same key.
        record.creation_key = ZTRY(keys_.give(shared_, o.order.id));
        // Only the header goes here. The lines need the id the cloud gives it as their po_id, so
        // they follow in a request of their own.
        return post_document_header(session_, kTable, ZTRY(serialize_cloud_purchase_order_push_json(record)));
    }

    // Asks the cloud first, so that retrying a creation whose lines did arrive does not post them
    // twice. The lines go up in one request, and a single line found on the cloud counts as all of
    // them being there.
    Status post_lines_if_missing(const Local& o, std::int64_t cloud_id, const Row*, const std::string& code) {
        const bool has_lines =
            ZTRY(cloud_query_has_rows(session_, cloud_lines_probe_path(CloudLineTable::PurchaseOrderItems, cloud_id),
                                      "Không thể kiểm tra chi tiết PO trên Cloud"));
        if (has_lines || o.items.empty()) return {};
        std::vector<CloudPurchaseOrderItemPush> lines;
        lines.reserve(o.items.size());
        // The index travels with the line because it becomes its sort order.
        for (std::size_t i = 0; i < o.items.size(); ++i) lines.push_back(line_record(o.items[i], cloud_id, i));
        const std::string body = ZTRY(serialize_cloud_po_item_pushes_json(lines));
        auto reply =
            ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/purchase_order_items", kDocumentMinimalHeaders, body));
        // ZTRY above covers a request that failed outright; a reply carrying an error status still
        // has to be turned into a failure here.
        if (!document_reply_ok(reply))
            return fail(document_http_failure("Không thể đẩy chi tiết PO {} lên Cloud", code, reply));
        return {};
    }

    // Purchasing leaves out the code and the paid amount; an accountant sends the invoice number,
    // paid amount, due date, note and edit time. Other roles send the whole record.
    Result<std::optional<std::string>> patch_body(const Local& o, const Row&, const std::string& code) const {
        const CloudPurchaseOrderPush full = whole(o, code);
        switch (in_.role) {
            case UserRole::Purchasing:
                return serialize_cloud_purchase_order_purchasing_patch_json(
                    purchase_order_purchasing_patch_record(full));
            case UserRole::Accountant:
                return serialize_cloud_purchase_order_accountant_patch_json(
                    purchase_order_accountant_patch_record(full));
            default: return serialize_cloud_purchase_order_push_json(full);
        }
    }

    // The matched lines patched, and the lines the cloud lacks posted.
    Status patch_lines(const Local& o, std::int64_t cloud_id, const std::string& code) {
        // The answer holds positions in o.items, not line ids, of the lines with no match on the
        // cloud.
        const std::vector<std::size_t> unmatched = ZTRY(patch_cloud_lines_by_key(
            session_, CloudLineTable::PurchaseOrderItems, "purchase_order_items", cloud_id, o.items,
            "Không thể tải chi tiết PO trên Cloud để cập nhật số lượng",
            fmt::format("Không thể cập nhật chi tiết PO {} lên Cloud", code), [](const PurchaseOrderItem& line) {
                return serialize_cloud_po_item_qty_patch_json(po_item_qty_patch_record(line));
            }));
        if (unmatched.empty()) return {};
        std::vector<CloudPurchaseOrderItemPush> missing;
        // A missing line keeps its place in the whole order: if the second of three lines is
        // missing, it is posted with sort order 2, not 1.
        for (const std::size_t i : unmatched) missing.push_back(line_record(o.items[i], cloud_id, i));
        const std::string body = ZTRY(serialize_cloud_po_item_pushes_json(missing));
        auto reply =
            ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/purchase_order_items", kDocumentMinimalHeaders, body));
        if (!document_reply_ok(reply))
            return fail(document_http_failure("Không thể bổ sung dòng chi tiết PO {} lên Cloud", code, reply));
        return {};
    }

    // The same lines written in one call onto the version the header's
    // write left, answering the version they leave.
    Result<OrderLinesAnswer> write_lines_onto(const Local& o, std::int64_t cloud_id, const std::string& code,
                                              const std::string& base_at) {
        // The first callback builds the patch of a matched line, the second the body of the lines
        // the cloud lacks. They send the same records as patch_lines(), so a change to what a line
        // carries applies to both routes.
        return write_order_lines_onto(
            session_, CloudLineTable::PurchaseOrderItems, "po", cloud_id, o.items,
            "Không thể tải chi tiết PO trên Cloud để cập nhật số lượng",
            fmt::format("Không thể cập nhật chi tiết PO {} lên Cloud", code),
            [](const PurchaseOrderItem& line) {
                return serialize_cloud_po_item_qty_patch_json(po_item_qty_patch_record(line));
            },
            [&](const std::vector<std::size_t>& positions) {
                std::vector<CloudPurchaseOrderItemPush> missing;
                // line_record() may itself fetch a sales order's cloud lines, so building this
                // body can make requests.
                for (const std::size_t i : positions) missing.push_back(line_record(o.items[i], cloud_id, i));
                return serialize_cloud_po_item_pushes_json(missing);
            },
            false, base_at);
    }

    Status store_cloud_id(const Local& o, std::int64_t cloud_id) {
        return db::set_purchase_order_cloud_id(shared_, o.order.id, cloud_id);
    }
    Status take_cloud_edit_time(const Local& o, const std::string& at) {
        return db::take_cloud_edit_time(shared_, db::PatchedDocument::PurchaseOrder, o.order.id, o.order.updated_at,
                                        at);
    }

private:
    // Every header body starts here, for creations and edits alike. A blank edit time falls back
    // to now_.
    CloudPurchaseOrderPush whole(const b2b::PurchaseOrderBundle& o, const std::string& code) const {
        CloudPurchaseOrderPush r =
            purchase_order_push_record(o, in_.supplier_ids, trimmed_or_default(o.order.updated_at, now_));
        // Replaces the bundle's own code with the one passed in, so that the order goes up under
        // the code its caller settled on.
        r.po_code = code;
        return r;
    }

    // Not const, since resolving the sales-order link can add to the lookup's cache.
    CloudPurchaseOrderItemPush line_record(const PurchaseOrderItem& line, std::int64_t cloud_id, std::size_t i) {
        CloudPurchaseOrderItemPush r;
        r.po_id = cloud_id;
        r.sort_order = static_cast<std::int32_t>(i + 1);
        // The normalised SKU serves only to search the catalog map; the line sends its SKU trimmed
        // but otherwise as typed. A blank or unknown SKU leaves the catalog id unset.
        const std::string key = imports::lower_trimmed_key(line.sku);
        if (!key.empty() && in_.catalog_sku_ids) {
            const auto it = in_.catalog_sku_ids->find(key);
            if (it != in_.catalog_sku_ids->end()) r.catalog_item_id = it->second;
        }
        r.sales_order_item_id = lookup_cloud_so_item_id_cached(lookup_, session_, line.sales_order_item_id);
        r.sku = trim_text(line.sku);
        r.item_name = trimmed_or_default(line.item_name, "—");
        r.unit = trimmed_or_default(line.unit, "Cái");
        r.ordered_qty = held_at_zero(line.ordered_qty);
        r.received_qty = held_at_zero(line.received_qty);
        r.rejected_qty = held_at_zero(line.rejected_qty);
        r.unit_cost = clamped(line.unit_cost);
        r.vat_percent = percent(line.vat_percent);
        // Sent as stored, not recomputed from the clamped quantities and cost above.
        r.line_total = line.line_total;
        return r;
    }

    SameCodeOnCloud default_same(const b2b::PurchaseOrderBundle& o, const CloudPurchaseOrderRow& row) const {
        const std::string me = trim_text(session_.user_id);
        // Both the signed-in user and the row's creator must be known and equal. A matching
        // supplier alone never makes the row this order's.
        if (me.empty() || !row.created_by || trim_text(*row.created_by) != me) return SameCodeOnCloud::AnotherOrder;
        const auto supplier = in_.supplier_ids ? db::translate(*in_.supplier_ids, o.order.supplier_id) : std::nullopt;
        // When both supplier ids are known they settle it, whatever the names say: 7 against 7 is
        // the same order even if the supplier was renamed on one side.
        if (supplier && row.supplier_id)
            return *supplier == *row.supplier_id ? SameCodeOnCloud::ThisOrder : SameCodeOnCloud::AnotherOrder;
        // With either id missing the names decide, in normalised form, so spaces around a name
        // make no difference.
        return imports::lower_trimmed_key(o.order.supplier_name) == imports::lower_trimmed_key(row.supplier_name)
                   ? SameCodeOnCloud::ThisOrder
                   : SameCodeOnCloud::AnotherOrder;
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const PurchaseOrderPushInput& in_;
    // Empty until start(); used for orders without an edit time.
    std::string now_;
    SoLineLookup lookup_;
    RunCreationKeys keys_{db::KeyedDocument::PurchaseOrder};  // of the orders without a cloud id
};

}  // namespace

Result<SoLineCloudIds> map_so_items_to_cloud_ids(const db::SharedDatabase& shared, CloudSession& session,
                                                 std::int64_t so_id, std::int64_t so_cloud_id) {
    SoLineCloudIds out;
    if (!is_cloud_online_mode(session) || !has_cloud_sign_in(session) || so_id < 1 || so_cloud_id < 1) return out;
    const auto keys =
        ZTRY(fetch_cloud_line_keys(session, cloud_line_keys_path(CloudLineTable::SalesOrderItems, so_cloud_id),
                                   "Không thể tải chi tiết đơn hàng trên Cloud để ánh xạ dòng hàng"));
    const auto order = ZTRY(b2b::load_sales_order_with_customer_locked(shared, so_id));
    if (!order) return out;
    // Cloud lines already given out. Passing them to each match lets two local lines with the same
    // SKU be paired with two different cloud lines.
    std::unordered_set<std::int64_t> used;
    for (std::size_t j = 0; j < order->items.size(); ++j) {
        const SalesOrderItem& line = order->items[j];
        const auto match = match_cloud_line_key(keys, used, j, line.sku, line.item_name);
        // An unmatched line is left out rather than failing the order, so the other lines keep
        // their links.
        if (!match) continue;
        used.insert(*match);
        out.emplace(line.id, *match);
    }
    return out;
}

std::optional<std::int64_t> lookup_cloud_so_item_id_cached(SoLineLookup& lookup, CloudSession& session,
                                                           std::optional<std::int64_t> sales_order_item_id) {
    if (!sales_order_item_id || *sales_order_item_id < 1) return std::nullopt;
    const auto owner = lookup.owner.find(*sales_order_item_id);
    if (owner == lookup.owner.end()) return std::nullopt;
    const auto cloud_so = lookup.so_ids ? db::translate(*lookup.so_ids, owner->second) : std::nullopt;
    // Nothing is cached for an order without a cloud id, as nothing was fetched for it.
    if (!cloud_so) return std::nullopt;
    auto cached = lookup.cache.find(owner->second);
    if (cached == lookup.cache.end()) {
        // A failed fetch is remembered as empty: the order is not asked again.
        auto lines = lookup.shared ? map_so_items_to_cloud_ids(*lookup.shared, session, owner->second, *cloud_so)
                                   : Result<SoLineCloudIds>(SoLineCloudIds{});
        cached = lookup.cache.emplace(owner->second, lines ? std::move(*lines) : SoLineCloudIds{}).first;
    }
    const auto line = cached->second.find(*sales_order_item_id);
    if (line == cached->second.end()) return std::nullopt;
    return line->second;
}

CloudPurchaseOrderPush purchase_order_push_record(const b2b::PurchaseOrderBundle& bundle, const db::IdMap* supplier_ids,
                                                  const std::string& updated_at) {
    const PurchaseOrder& o = bundle.order;
    CloudPurchaseOrderPush r;
    r.po_code = trim_text(o.po_code);
    // Without a mapped id the order still names its supplier through the text field below.
    r.supplier_id = supplier_ids ? db::translate(*supplier_ids, o.supplier_id) : std::nullopt;
    r.supplier_name = trim_text(o.supplier_name);
    r.status = trimmed_or_default(o.status, "ordered");
    r.order_date = trim_text(o.order_date);
    r.expected_date = trim_text(o.expected_date);
    r.vendor_invoice_no = trim_text(o.vendor_invoice_no);
    r.total_amount = o.total_amount;
    // A negative paid amount becomes 0, while total_amount above goes up unchanged.
    r.ap_paid_amount = clamped(o.ap_paid_amount);
    r.ap_due_date = trim_text(o.ap_due_date);
    r.note = trim_text(o.note);
    r.updated_at = updated_at;
    return r;
}

CloudPurchaseOrderPurchasingPatch purchase_order_purchasing_patch_record(const CloudPurchaseOrderPush& w) {
    // Filled by position, so this list must follow the order in which the struct declares its
    // fields. Two neighbours of the same type put the wrong way round would still compile.
    return {w.supplier_id, w.supplier_name, w.status,       w.order_date, w.expected_date,
            w.vendor_invoice_no, w.total_amount, w.ap_due_date, w.note,       w.updated_at};
}

CloudPurchaseOrderAccountantPatch purchase_order_accountant_patch_record(const CloudPurchaseOrderPush& w) {
    return {w.vendor_invoice_no, w.ap_paid_amount, w.ap_due_date, w.note, w.updated_at};
}

CloudPoItemQtyPatch po_item_qty_patch_record(const PurchaseOrderItem& line) {
    // The same limits as in line_record(), so a line gets equal numbers whether patched or newly
    // posted. SKU, name, unit and links are not part of the patch.
    return {held_at_zero(line.ordered_qty), held_at_zero(line.received_qty), held_at_zero(line.rejected_qty),
            clamped(line.unit_cost),        percent(line.vat_percent),       line.line_total};
}

Result<PurchaseOrderPushResult> push_purchase_orders_to_cloud(CloudSession& session,
                                                              const db::SharedDatabase& shared,
                                                              const PurchaseOrderPushInput& in) {
    // A named local, so that the adapter and the state it gathers last for the whole of run().
    PurchaseOrderDocument orders(session, shared, in);
    return DocumentPusher(session, in.role, TakenCodeKind::PurchaseOrder, orders).run();
}

}  // namespace zarem::cloud
