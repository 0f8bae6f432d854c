#include "cloud/sync/sales_order_push.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/pull/line_keys.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/line_patches.h"
#include "cloud/sync/taken_codes.h"
#include "db/record_cloud_ids.h"
#include "db/sync_local/push_snapshots.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// A new order is a plain insert: a code taken since the list was read is
// refused, never merged into another user's order.
const HttpHeaders kCreateHeaders = {{"Content-Type", "application/json"},
                                    {"Accept", "application/json"},
                                    {"Prefer", "return=representation"}};
const HttpHeaders kMinimalHeaders = {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}};

std::int64_t at_least_zero(std::int64_t v) { return std::max<std::int64_t>(v, 0); }
double held_at_zero(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }

bool sends_whole_row(UserRole role) { return role == UserRole::Admin || role == UserRole::Manager; }

bool ok_status(const CloudHttpResponse& reply) { return reply.status >= 200 && reply.status <= 299; }

std::optional<std::int64_t> mapped(const db::IdMap* map, std::optional<std::int64_t> id) {
    if (!map) return std::nullopt;
    return db::translate(*map, id);
}

class SalesOrderPush {
public:
    SalesOrderPush(CloudSession& session, const db::SharedDatabase& shared, const SalesOrderPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    Result<SalesOrderPushResult> run() {
        auto rows = ZTRY(fetch_cloud_sales_orders(session_, "/rest/v1/sales_orders?select=*&order=id.asc"));
        for (const CloudSalesOrderRow& row : rows) {
            out_.live_ids.insert(row.id);
            const std::string code = trim_text(row.so_code);
            cloud_codes_.insert(code);
            auto [it, fresh] = by_code_.try_emplace(code, &row);
            if (!fresh && row.id > it->second->id) it->second = &row;
        }
        auto orders = ZTRY(b2b::list_sales_orders_unscoped(shared_));
        now_ = utc_now_rfc3339();
        for (b2b::SalesOrderBundle& o : orders) {
            const std::string code = trim_text(o.order.so_code);
            if (code.empty()) continue;
            const auto it = by_code_.find(code);
            if (it == by_code_.end()) {
                ZTRY(create(o, code));
            } else {
                ZTRY(update(o, code, *it->second));
            }
        }
        return std::move(out_);
    }

private:
    std::string effective_updated_at(const SalesOrder& o) const { return trimmed_or_default(o.updated_at, now_); }

    Result<CloudHttpResponse> post_header(const b2b::SalesOrderBundle& o, const std::string& code) {
        CloudSalesOrderPush record = sales_order_push_record(o, in_, effective_updated_at(o.order));
        record.so_code = code;
        const std::string body = ZTRY(serialize_cloud_sales_order_push_json(record));
        return cloud_rest_request(session_, "POST", "/rest/v1/sales_orders", kCreateHeaders, body);
    }

    Status create(b2b::SalesOrderBundle& o, std::string code) {
        if (in_.role == UserRole::Accountant || o.order.cloud_id) return {};
        auto reply = ZTRY(post_header(o, code));
        // A Sales user sees only the orders it may: an order of another user
        // holding the code is not in the list read above. The cloud says
        // which codes of the base are taken; a refusal of a code nobody
        // holds is no collision.
        for (int attempt = 1; refused_as_taken(reply.status) && attempt < kCreationAttempts; ++attempt) {
            const auto taken = ZTRY(fetch_taken_cloud_codes(session_, TakenCodeKind::SalesOrder, code));
            if (std::find(taken.begin(), taken.end(), code) == taken.end()) break;
            cloud_codes_.insert(taken.begin(), taken.end());
            const auto fresh = ZTRY(renumber(o));
            if (!fresh) break;
            code = *fresh;
            reply = ZTRY(post_header(o, code));
        }
        if (!ok_status(reply))
            return std::unexpected(describe_cloud_http_error(
                fmt::format("Không thể đồng bộ đơn hàng {} lên Cloud", code), reply.status, reply.body));
        const auto ids = ZTRY(parse_cloud_id_rows_json(reply.body));
        if (ids.empty()) return {};
        const std::int64_t cloud_id = ids.front().id;
        out_.live_ids.insert(cloud_id);
        // The header is up; the order is linked only once its lines are too.
        ZTRY(post_lines_if_missing(o, cloud_id, code));
        ZTRY(link(o, cloud_id, code));
        ++out_.pushed;
        return {};
    }

    Status update(b2b::SalesOrderBundle& o, const std::string& code, const CloudSalesOrderRow& row) {
        if (!o.order.cloud_id) {
            const SameCodeOnCloud same = in_.same_document
                                             ? in_.same_document(o, row)
                                             : default_same_sales_order_test(o, row, session_, in_.customer_ids);
            if (same == SameCodeOnCloud::AnotherOrder) return take_new_code(o);
            // An interrupted creation: the header reached the cloud, its
            // lines may not have. The Accountant creates no order and posts
            // no line.
            if (in_.role != UserRole::Accountant) ZTRY(post_lines_if_missing(o, row.id, code));
            ZTRY(link(o, row.id, code));
        } else if (*o.order.cloud_id != row.id) {
            ZTRY(link(o, row.id, code));
        } else {
            record_link(o, row.id, code);
        }

        if (in_.role == UserRole::Sales || !is_timestamp_newer(o.order.updated_at, row.updated_at)) return {};
        const std::string upd = effective_updated_at(o.order);
        std::string body;
        switch (in_.role) {
            case UserRole::Accountant:
                body = ZTRY(serialize_cloud_sales_order_accountant_patch_json(
                    sales_order_accountant_patch_record(o.order, row, upd)));
                break;
            case UserRole::Purchasing:
                body = ZTRY(serialize_cloud_sales_order_purchasing_patch_json(
                    sales_order_purchasing_patch_record(o.order, upd)));
                break;
            default: {
                CloudSalesOrderPush record = sales_order_push_record(o, in_, upd);
                record.so_code = code;
                body = ZTRY(serialize_cloud_sales_order_push_json(record));
            }
        }
        auto reply = ZTRY(cloud_rest_request(session_, "PATCH", fmt::format("/rest/v1/sales_orders?id=eq.{}", row.id),
                                             kMinimalHeaders, body));
        if (!ok_status(reply))
            return std::unexpected(describe_cloud_http_error(
                fmt::format("Không thể cập nhật đơn hàng {} lên Cloud", code), reply.status, reply.body));
        if (in_.role != UserRole::Accountant && !o.items.empty()) ZTRY(patch_line_quantities(o, row.id, code));
        ++out_.pushed;
        return {};
    }

    // Another installation's order holds the code: this one goes up under
    // the code it is given, or waits.
    Status take_new_code(b2b::SalesOrderBundle& o) {
        // A role that creates no order would only change the local code.
        if (in_.role == UserRole::Accountant) return {};
        const std::optional<std::string> code = ZTRY(renumber(o));
        if (!code) return {};
        return create(o, *code);
    }

    // The order's new code, written locally with what refers to it; none
    // when there is no renumbering hook or it gave none.
    Result<std::optional<std::string>> renumber(b2b::SalesOrderBundle& o) {
        if (!in_.renumber) return std::optional<std::string>{};
        const std::optional<db::DocumentRenumbering> renamed = ZTRY(in_.renumber(o, cloud_codes_));
        if (!renamed) return std::optional<std::string>{};
        const std::string code = trim_text(renamed->new_code);
        if (code.empty()) return std::optional<std::string>{};
        note_renumbering(out_.renumbered, trim_text(o.order.so_code), code);
        o.order.so_code = code;
        if (!renamed->updated_at.empty()) o.order.updated_at = renamed->updated_at;
        if (!cloud_codes_.insert(code).second) return std::optional<std::string>{};
        return std::optional<std::string>(code);
    }

    Status post_lines_if_missing(const b2b::SalesOrderBundle& o, std::int64_t cloud_id, const std::string& code) {
        const bool has_lines =
            ZTRY(cloud_query_has_rows(session_, cloud_lines_probe_path(CloudLineTable::SalesOrderItems, cloud_id),
                                      "Không thể kiểm tra hạng mục đơn hàng trên Cloud"));
        if (has_lines || o.items.empty()) return {};
        const std::string body = ZTRY(serialize_cloud_so_item_pushes_json(
            sales_order_item_push_records(o, cloud_id, in_.catalog_sku_ids, in_.role)));
        auto reply = ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/sales_order_items", kMinimalHeaders, body));
        if (!ok_status(reply))
            return std::unexpected(describe_cloud_http_error(
                fmt::format("Không thể đẩy chi tiết đơn hàng {} lên Cloud", code), reply.status, reply.body));
        return {};
    }

    Status patch_line_quantities(const b2b::SalesOrderBundle& o, std::int64_t cloud_id, const std::string& code) {
        ZTRY(patch_cloud_lines_by_key(
            session_, CloudLineTable::SalesOrderItems, "sales_order_items", cloud_id, o.items,
            "Không thể tải chi tiết đơn hàng trên Cloud để cập nhật số lượng",
            fmt::format("Không thể cập nhật chi tiết đơn hàng {} lên Cloud", code), [](const SalesOrderItem& line) {
                return serialize_cloud_so_item_qty_patch_json(CloudSoItemQtyPatch{
                    held_at_zero(line.reserved_qty), held_at_zero(line.delivered_qty), held_at_zero(line.invoiced_qty)});
            }));
        return {};
    }

    Status link(const b2b::SalesOrderBundle& o, std::int64_t cloud_id, const std::string& code) {
        ZTRY(db::set_sales_order_cloud_id(shared_, o.order.id, cloud_id));
        record_link(o, cloud_id, code);
        return {};
    }

    void record_link(const b2b::SalesOrderBundle& o, std::int64_t cloud_id, const std::string& code) {
        // The order is on the cloud: its reservations travel with it, so
        // its unsynced reservation movements are done.
        (void)db::mark_quote_reservation_movements_synced(shared_, code);
        out_.so_ids[o.order.id] = cloud_id;
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const SalesOrderPushInput& in_;
    std::unordered_map<std::string, const CloudSalesOrderRow*> by_code_;
    std::unordered_set<std::string> cloud_codes_;  // trimmed, with the codes this run gave out
    std::string now_;
    SalesOrderPushResult out_;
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
    return SalesOrderPush(session, shared, in).run();
}

}  // namespace zarem::cloud
