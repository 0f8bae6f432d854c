#include "cloud/sync/sales_order_push.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/line_keys.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/actor_identity.h"
#include "cloud/sync/creation_match.h"
#include "cloud/sync/document_pusher.h"
#include "cloud/sync/line_patches.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/creation_keys.h"
#include "db/quotes.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

std::int64_t at_least_zero(std::int64_t v) { return std::max<std::int64_t>(v, 0); }
double held_at_zero(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }

bool sends_whole_row(UserRole role) { return role == UserRole::Admin || role == UserRole::Manager; }

std::optional<std::int64_t> mapped(const db::IdMap* map, std::optional<std::int64_t> id) {
    if (!map) return std::nullopt;
    return db::translate(*map, id);
}

// The sales order for the document pusher.
using SalesOrderFields =
    HeaderWithLines<b2b::SalesOrderBundle, &b2b::SalesOrderBundle::order, &SalesOrder::so_code>;

class SalesOrderDocument : public SalesOrderFields {
public:
    using Row = CloudSalesOrderRow;
    using Out = SalesOrderPushResult;
    static constexpr std::string_view kTable = "sales_orders";
    // The change marks of kTable are this file's.
    const db::SharedDatabase& marks_shared() const { return shared_; }
    static constexpr std::string_view kCreateFailure = "Không thể đồng bộ đơn hàng {} lên Cloud";
    static constexpr std::string_view kUpdateFailure = "Không thể cập nhật đơn hàng {} lên Cloud";
    static constexpr bool kWaitsWithoutNewCode = false;
    static constexpr auto kIds = &Out::so_ids;
    static constexpr bool kLinksBeforeLines = false;

    SalesOrderDocument(CloudSession& session, const db::SharedDatabase& shared, const SalesOrderPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    static const std::string& row_code_of(const Row& row) { return row.so_code; }

    bool runs() const { return true; }
    Result<std::vector<Row>> read_cloud() {
        return fetch_cloud_sales_orders(session_, "/rest/v1/sales_orders?select=*&order=id.asc");
    }
    Result<std::vector<Local>> read_local() {
        std::vector<Local> locals = ZTRY(b2b::list_sales_orders_unscoped(shared_));
        ZTRY(keys_.load(shared_));
        // An order made from a quotation the cloud has never held (made
        // while this run was past its quotation step) would go up naming
        // none, or a code another user's quotation may hold there: it waits
        // for the next run, which sends the quotation first.
        if (in_.quote_ids) {
            for (const Local& o : locals) {
                if (o.order.cloud_id || !o.order.quote_id || mapped(in_.quote_ids, o.order.quote_id)) continue;
                if (ZTRY(db::quote_awaits_cloud(shared_, *o.order.quote_id))) waiting_.insert(o.order.id);
            }
        }
        return locals;
    }
    void start(const std::vector<Local>&) { now_ = utc_now_rfc3339(); }

    // The Accountant creates no order and posts no line.
    bool creates(const Local& o) const { return in_.role != UserRole::Accountant && !waiting_.contains(o.order.id); }
    bool writes_lines() const { return in_.role != UserRole::Accountant; }
    // The row of the code is this order's own creation only when it
    // carries this order's creation key; an order made before keys is
    // still judged by its creator and customer against a row made before
    // keys too.
    bool same(const Local& o, const Row& row) const {
        if (in_.same_document) return in_.same_document(o, row) == SameCodeOnCloud::ThisOrder;
        switch (keys_.judge(o.order.id, row.creation_key)) {
            case CreationVerdict::ThisDocument: return true;
            case CreationVerdict::AnotherDocument: return false;
            case CreationVerdict::JudgeTheOldWay: break;
        }
        return default_same_sales_order_test(o, row, session_, in_.customer_ids) == SameCodeOnCloud::ThisOrder;
    }
    Result<std::optional<db::DocumentRenumbering>> renumber(const Local& o,
                                                             const std::unordered_set<std::string>& codes) {
        return renumber_by_hook(in_.renumber, o, codes);
    }

    Result<NewDocumentSend> send_new(const Local& o, const std::string& code) {
        CloudSalesOrderPush record = sales_order_push_record(o, in_, effective_updated_at(o.order));
        record.so_code = code;
        // Stored before the request leaves: a retry after a lost reply
        // sends, and finds its row by, the same key.
        record.creation_key = ZTRY(keys_.give(shared_, o.order.id));
        // The version of its quotation the order was made from: the cloud
        // refuses it when the quotation's lines changed after that one.
        if (record.quote_id) {
            std::string version = ZTRY(b2b::converted_quote_version(shared_, o.order.id));
            if (!version.empty()) record.quote_version_at = std::move(version);
        }
        NewDocumentSend sent =
            ZTRY(post_document_header(session_, kTable, ZTRY(serialize_cloud_sales_order_push_json(record))));
        if (record.quote_version_at && stale_conversion_refused(sent.reply)) return drop_stale(o, code);
        return sent;
    }

    // What the run tells of the orders the cloud refused as made from an
    // older copy of their quotation.
    std::vector<std::string> take_stale_notices() { return std::move(stale_notices_); }

    Status post_lines_if_missing(const Local& o, std::int64_t cloud_id, const Row*, const std::string& code) {
        const bool has_lines =
            ZTRY(cloud_query_has_rows(session_, cloud_lines_probe_path(CloudLineTable::SalesOrderItems, cloud_id),
                                      "Không thể kiểm tra hạng mục đơn hàng trên Cloud"));
        if (has_lines || o.items.empty()) return {};
        const std::string body = ZTRY(serialize_cloud_so_item_pushes_json(
            sales_order_item_push_records(o, cloud_id, in_.catalog_sku_ids, in_.role)));
        auto reply =
            ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/sales_order_items", kDocumentMinimalHeaders, body));
        if (!document_reply_ok(reply))
            return fail(document_http_failure("Không thể đẩy chi tiết đơn hàng {} lên Cloud", code, reply));
        return {};
    }

    Result<std::optional<std::string>> patch_body(const Local& o, const Row& row, const std::string& code) const {
        const std::string upd = effective_updated_at(o.order);
        switch (in_.role) {
            case UserRole::Accountant:
                return serialize_cloud_sales_order_accountant_patch_json(
                    sales_order_accountant_patch_record(o.order, row, upd));
            case UserRole::Purchasing:
                return serialize_cloud_sales_order_purchasing_patch_json(
                    sales_order_purchasing_patch_record(o.order, upd));
            default: {
                CloudSalesOrderPush record = sales_order_push_record(o, in_, upd);
                record.so_code = code;
                return serialize_cloud_sales_order_push_json(record);
            }
        }
    }

    // The matched lines patched, and the lines the cloud lacks posted. A
    // local line is never matched to another user's line of another item by
    // its position alone: its quantities would land on that line and the
    // line itself never go up.
    Status patch_lines(const Local& o, std::int64_t cloud_id, const std::string& code) {
        const std::vector<std::size_t> unmatched = ZTRY(patch_cloud_lines_by_key(
            session_, CloudLineTable::SalesOrderItems, "sales_order_items", cloud_id, o.items,
            "Không thể tải chi tiết đơn hàng trên Cloud để cập nhật số lượng",
            fmt::format("Không thể cập nhật chi tiết đơn hàng {} lên Cloud", code),
            [](const SalesOrderItem& line) {
                return serialize_cloud_so_item_qty_patch_json(CloudSoItemQtyPatch{
                    held_at_zero(line.reserved_qty), held_at_zero(line.delivered_qty), held_at_zero(line.invoiced_qty)});
            },
            true));
        return post_lines_at(o, cloud_id, unmatched, code);
    }

    // The same lines written in one call onto the version the header's
    // write left, answering the version they leave.
    Result<OrderLinesAnswer> write_lines_onto(const Local& o, std::int64_t cloud_id, const std::string& code,
                                              const std::string& base_at) {
        return write_order_lines_onto(
            session_, CloudLineTable::SalesOrderItems, "so", cloud_id, o.items,
            "Không thể tải chi tiết đơn hàng trên Cloud để cập nhật số lượng",
            fmt::format("Không thể cập nhật chi tiết đơn hàng {} lên Cloud", code),
            [](const SalesOrderItem& line) {
                return serialize_cloud_so_item_qty_patch_json(CloudSoItemQtyPatch{
                    held_at_zero(line.reserved_qty), held_at_zero(line.delivered_qty), held_at_zero(line.invoiced_qty)});
            },
            [&](const std::vector<std::size_t>& positions) {
                const std::vector<CloudSalesOrderItemPush> all =
                    sales_order_item_push_records(o, cloud_id, in_.catalog_sku_ids, in_.role);
                std::vector<CloudSalesOrderItemPush> missing;
                for (const std::size_t i : positions) missing.push_back(all[i]);
                return serialize_cloud_so_item_pushes_json(missing);
            },
            true, base_at);
    }

    // An order whose header the cloud holds newer: its lines the cloud lacks
    // still go up (another user's edit of the header in the same second must
    // not keep a line added here off the cloud), the others stay as the
    // cloud has them. Asked only of an order whose copy differs from the
    // cloud's edit time: after a pull both carry the same one.
    Status post_unsent_lines(const Local& o, const Row& row, const std::string& code) {
        if (!writes_lines() || o.items.empty()) return {};
        const std::string& local = o.order.updated_at;
        if (!is_timestamp_newer(local, row.updated_at) && !is_timestamp_newer(row.updated_at, local)) return {};
        const auto keys = ZTRY(fetch_cloud_line_keys(session_,
                                                     cloud_line_keys_path(CloudLineTable::SalesOrderItems, row.id),
                                                     "Không thể tải chi tiết đơn hàng trên Cloud"));
        std::unordered_set<std::int64_t> used;
        std::vector<std::size_t> unmatched;
        for (std::size_t i = 0; i < o.items.size(); ++i) {
            const auto match = match_cloud_line_key(keys, used, i, o.items[i].sku, o.items[i].item_name, true);
            if (match) used.insert(*match);
            else unmatched.push_back(i);
        }
        return post_lines_at(o, row.id, unmatched, code);
    }

    Status store_cloud_id(const Local& o, std::int64_t cloud_id) {
        return db::set_sales_order_cloud_id(shared_, o.order.id, cloud_id);
    }
    Status take_cloud_edit_time(const Local& o, const std::string& at) {
        return db::take_cloud_edit_time(shared_, db::PatchedDocument::SalesOrder, o.order.id, o.order.updated_at, at);
    }
    // The order is on the cloud: its reservations travel with it, so its
    // unsynced reservation movements are done.
    void on_linked(const Local&, const std::string& code) {
        (void)db::mark_quote_reservation_movements_synced(shared_, code);
    }

private:
    std::string effective_updated_at(const SalesOrder& o) const { return trimmed_or_default(o.updated_at, now_); }

    // The local lines at `positions` posted to the cloud order, each under
    // its local position.
    Status post_lines_at(const Local& o, std::int64_t cloud_id, const std::vector<std::size_t>& positions,
                         const std::string& code) {
        if (positions.empty()) return {};
        const std::vector<CloudSalesOrderItemPush> all =
            sales_order_item_push_records(o, cloud_id, in_.catalog_sku_ids, in_.role);
        std::vector<CloudSalesOrderItemPush> missing;
        missing.reserve(positions.size());
        for (const std::size_t i : positions) missing.push_back(all[i]);
        const std::string body = ZTRY(serialize_cloud_so_item_pushes_json(missing));
        auto reply =
            ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/sales_order_items", kDocumentMinimalHeaders, body));
        if (!document_reply_ok(reply))
            return fail(document_http_failure("Không thể bổ sung dòng chi tiết đơn hàng {} lên Cloud", code, reply));
        return {};
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const SalesOrderPushInput& in_;
    std::string now_;
    static bool stale_conversion_refused(const CloudHttpResponse& reply) {
        if (document_reply_ok(reply)) return false;
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        return body.is_object() && body.value("code", std::string()) == "ZR399";
    }

    // The order follows the cloud, which holds none: its held stock goes
    // back and it leaves this installation, and its user is told by code.
    // One that already has delivery notes or vouchers here waits as it is.
    Result<NewDocumentSend> drop_stale(const Local& o, const std::string& code) {
        const std::string quote = trim_text(o.order.quote_code);
        const bool dropped =
            ZTRY(b2b::drop_stale_conversion(shared_, session_actor_identity(session_, in_.role), o.order.id));
        stale_notices_.push_back(
            dropped ? fmt::format("Đơn hàng {} chốt từ báo giá {} không được lưu lên Cloud: báo giá đã được người "
                                  "khác sửa chi tiết trên Cloud sau bản dùng để chốt đơn, nên đơn hàng đã được gỡ khỏi "
                                  "máy này. Hãy mở báo giá bản mới và chốt lại nếu vẫn cần.",
                                  code, quote)
                    : fmt::format("Đơn hàng {} chốt từ báo giá {} không được lưu lên Cloud: báo giá đã được người "
                                  "khác sửa chi tiết trên Cloud sau bản dùng để chốt đơn. Đơn hàng đã có phiếu giao "
                                  "hoặc chứng từ thu trên máy này nên được giữ lại chờ xử lý.",
                                  code, quote));
        return NewDocumentSend{};
    }

    std::vector<std::string> stale_notices_;
    std::unordered_set<std::int64_t> waiting_;  // orders whose quotation is not on the cloud yet
    RunCreationKeys keys_{db::KeyedDocument::SalesOrder};  // of the orders without a cloud id
};

}  // namespace

CloudSalesOrderPush sales_order_push_record(const b2b::SalesOrderBundle& bundle, const SalesOrderPushInput& in,
                                            const std::string& updated_at) {
    const SalesOrder& o = bundle.order;
    CloudSalesOrderPush r;
    r.so_code = trim_text(o.so_code);
    r.quote_id = mapped(in.quote_ids, o.quote_id);
    r.quote_code = trim_text(o.quote_code);
    r.customer_id = mapped(in.customer_ids, o.customer_id);
    r.customer_name = trim_text(o.customer_name);
    r.customer_po_no = trim_text(o.customer_po_no);
    r.status = trimmed_or_default(o.status, "confirmed");
    r.deposit_required = at_least_zero(o.deposit_required);
    if (sends_whole_row(in.role)) {
        r.deposit_paid = at_least_zero(o.deposit_paid);
        r.deposit_status = trimmed_or_default(o.deposit_status, "not_required");
        r.paid_amount = at_least_zero(o.paid_amount);
        r.credit_override_by = trim_text(o.credit_override_by);
        r.credit_override_reason = trim_text(o.credit_override_reason);
    } else {
        r.deposit_status = r.deposit_required > 0 ? "unpaid" : "not_required";
    }
    r.reservation_expires_at = trim_text(o.reservation_expires_at);
    r.subtotal = o.subtotal;
    r.discount_amount = o.discount_amount;
    r.vat_amount = o.vat_amount;
    r.total_amount = o.total_amount;
    r.note = trim_text(o.note);
    r.created_by_name = trim_text(o.created_by_name);
    r.updated_at = updated_at;
    return r;
}

CloudSalesOrderAccountantPatch sales_order_accountant_patch_record(const SalesOrder& o, const CloudSalesOrderRow& row,
                                                                   const std::string& updated_at) {
    CloudSalesOrderAccountantPatch p;
    p.deposit_paid = at_least_zero(o.deposit_paid);
    const std::string status = trim_text(o.deposit_status);
    // An override is the Manager's decision, recorded on the cloud by its
    // own procedure: the Accountant's copy does not carry it back.
    if (status == "overridden") p.deposit_status = row.deposit_status;
    else if (status.empty()) p.deposit_status = "not_required";
    else p.deposit_status = status;
    p.paid_amount = at_least_zero(o.paid_amount);
    p.note = trim_text(o.note);
    p.updated_at = updated_at;
    return p;
}

CloudSalesOrderPurchasingPatch sales_order_purchasing_patch_record(const SalesOrder& o, const std::string& updated_at) {
    CloudSalesOrderPurchasingPatch p;
    p.status = trimmed_or_default(o.status, "confirmed");
    p.reservation_expires_at = trim_text(o.reservation_expires_at);
    p.note = trim_text(o.note);
    p.updated_at = updated_at;
    return p;
}

std::vector<CloudSalesOrderItemPush> sales_order_item_push_records(const b2b::SalesOrderBundle& o,
                                                                   std::int64_t cloud_so_id,
                                                                   const CloudCatalogSkuMap* sku_ids,
                                                                   UserRole role) {
    std::vector<CloudSalesOrderItemPush> out;
    out.reserve(o.items.size());
    for (std::size_t i = 0; i < o.items.size(); ++i) {
        const SalesOrderItem& line = o.items[i];
        CloudSalesOrderItemPush r;
        r.so_id = cloud_so_id;
        r.sort_order = static_cast<std::int32_t>(i + 1);
        const std::string key = imports::lower_trimmed_key(line.sku);
        if (!key.empty() && sku_ids) {
            const auto it = sku_ids->find(key);
            if (it != sku_ids->end()) r.catalog_item_id = it->second;
        }
        r.sku = trim_text(line.sku);
        r.item_name = trimmed_or_default(line.item_name, "—");
        r.unit = trimmed_or_default(line.unit, "Cái");
        r.ordered_qty = held_at_zero(line.ordered_qty);
        r.reserved_qty = held_at_zero(line.reserved_qty);
        r.delivered_qty = held_at_zero(line.delivered_qty);
        r.invoiced_qty = held_at_zero(line.invoiced_qty);
        r.unit_price = line.unit_price;
        r.net_unit_price = line.net_unit_price;
        // Sales does not know the cost; the server refuses one from it.
        r.estimated_cost_price = role == UserRole::Sales ? 0 : at_least_zero(line.estimated_cost_price);
        r.vat_percent = line.vat_percent;
        r.line_total = line.line_total;
        out.push_back(std::move(r));
    }
    return out;
}

SameCodeOnCloud default_same_sales_order_test(const b2b::SalesOrderBundle& local, const CloudSalesOrderRow& row,
                                              const CloudSession& session, const db::IdMap* customer_ids) {
    const std::string me = trim_text(session.user_id);
    if (me.empty() || !row.created_by || trim_text(*row.created_by) != me) return SameCodeOnCloud::AnotherOrder;
    const auto customer = mapped(customer_ids, local.order.customer_id);
    if (customer && row.customer_id) {
        return *customer == *row.customer_id ? SameCodeOnCloud::ThisOrder : SameCodeOnCloud::AnotherOrder;
    }
    return imports::lower_trimmed_key(local.order.customer_name) == imports::lower_trimmed_key(row.customer_name)
               ? SameCodeOnCloud::ThisOrder
               : SameCodeOnCloud::AnotherOrder;
}

Result<SalesOrderPushResult> push_sales_orders_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                        const SalesOrderPushInput& in) {
    SalesOrderDocument orders(session, shared, in);
    SalesOrderPushResult out = ZTRY(DocumentPusher(session, in.role, TakenCodeKind::SalesOrder, orders).run());
    for (std::string& notice : orders.take_stale_notices()) out.unkept_edits.push_back(std::move(notice));
    return out;
}

}  // namespace zarem::cloud
