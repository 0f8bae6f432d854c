#include "cloud/sync/goods_receipt_push.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/pull/documents_fields.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/taken_codes.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/business_records.h"
#include "db/record_cloud_ids.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/goods_receipt_renumber.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// The columns that tell whether a cloud receipt is a local one.
constexpr std::string_view kCloudReceiptsPath =
    "/rest/v1/goods_receipts?select=id,grn_code,po_id,total_received_qty,total_received_value,created_by"
    "&order=id.asc";
constexpr std::string_view kCloudReceiptsLabel = "Không thể tải danh sách phiếu nhập kho (GRN) từ Cloud";

const HttpHeaders kUpsertHeaders = {{"Content-Type", "application/json"},
                                    {"Accept", "application/json"},
                                    {"Prefer", "resolution=merge-duplicates,return=representation"}};

constexpr double kQtyTolerance = 1e-6;

double held_at_zero(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }
std::int64_t amount_at_zero(std::int64_t v) { return v < 1 ? 0 : v; }
bool ok_status(const CloudHttpResponse& reply) { return reply.status >= 200 && reply.status <= 299; }

Result<std::vector<GoodsReceipt>> read_local_receipts(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(fmt::format("SELECT {} FROM goods_receipts ORDER BY id ASC",
                                           db::kSyncGoodsReceiptColumns)));
    std::vector<GoodsReceipt> out;
    while (auto row = ZTRY(db::next_sync_goods_receipt_row(st))) out.push_back(std::move(*row));
    return out;
}

class GoodsReceiptPush {
public:
    GoodsReceiptPush(CloudSession& session, const db::SharedDatabase& shared, const GoodsReceiptPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    Result<GoodsReceiptPushResult> run() {
        if (in_.role != UserRole::Admin && in_.role != UserRole::Manager && in_.role != UserRole::Purchasing)
            return GoodsReceiptPushResult{};
        now_ = utc_now_rfc3339();
        rows_ = ZTRY(fetch_cloud_pulled_rows<kCloudGoodsReceiptRowPulled>(session_, kCloudReceiptsPath,
                                                                          kCloudReceiptsLabel));
        out_.live_ids_complete = true;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            out_.live_ids.insert(rows_[i].id);
            const std::string code = trim_text(rows_[i].grn_code);
            if (!code.empty()) by_code_[code] = i;  // the later row wins
        }
        std::vector<GoodsReceipt> receipts = ZTRY(read_local_receipts(shared_));
        for (GoodsReceipt& g : receipts) ZTRY(push_one(g));
        return std::move(out_);
    }

private:
    Status push_one(GoodsReceipt& g) {
        const std::string code = trim_text(g.grn_code);
        if (code.empty()) return {};
        const auto found = by_code_.find(code);
        if (found != by_code_.end()) {
            const CloudGoodsReceiptRow& row = rows_[found->second];
            if (g.cloud_id || same_receipt(g, row)) return link(g, row.id);
            // Another installation's receipt on the code; ours goes up under
            // a new one, once its order is there.
            if (!cloud_po_id(g)) return {};
            return take_new_code_and_create(g);
        }
        if (g.cloud_id || !cloud_po_id(g)) return {};
        return create(g, code);
    }

    std::optional<std::int64_t> cloud_po_id(const GoodsReceipt& g) const {
        return in_.po_ids ? db::translate(*in_.po_ids, g.po_id) : std::nullopt;
    }

    // The receipt's own interrupted creation: made by this user, for the
    // same order, with the same totals. Two installations receiving the
    // rest of one order make receipts alike in all but their creator.
    bool same_receipt(const GoodsReceipt& g, const CloudGoodsReceiptRow& row) const {
        const auto po = cloud_po_id(g);
        const std::string me = trim_text(session_.user_id);
        const std::string creator = row.created_by ? trim_text(*row.created_by) : std::string();
        return po && *po == row.po_id && !me.empty() && equals_ignore_ascii_case(creator, me) &&
               std::fabs(held_at_zero(g.total_received_qty) - held_at_zero(row.total_received_qty)) <= kQtyTolerance &&
               amount_at_zero(g.total_received_value) == amount_at_zero(row.total_received_value);
    }

    Status link(const GoodsReceipt& g, std::int64_t cloud_id) {
        if (!g.cloud_id || *g.cloud_id != cloud_id) ZTRY(db::set_goods_receipt_cloud_id(shared_, g.id, cloud_id));
        out_.gr_ids[g.id] = cloud_id;
        return {};
    }

    Status create(GoodsReceipt& g, const std::string& code) {
        const std::int64_t po = *cloud_po_id(g);
        CloudGoodsReceiptPush record = goods_receipt_push_record(g, po, in_.catalog_sku_ids, now_);
        record.grn_code = code;
        const std::string body = ZTRY(serialize_cloud_goods_receipt_push_json(record));
        auto reply = ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/goods_receipts?on_conflict=grn_code",
                                             kUpsertHeaders, body));
        if (reply.status == 403 && ++tries_[g.id] < kCreationAttempts) {
            // The server refuses to overwrite a receipt: the code may have
            // been taken since the list was read. Only a receipt now found
            // under it makes this a collision; anything else is a refusal.
            const std::optional<CloudGoodsReceiptRow> taken = ZTRY(read_cloud_receipt(code));
            if (taken) {
                rows_.push_back(*taken);
                by_code_[code] = rows_.size() - 1;
                out_.live_ids.insert(taken->id);
                if (same_receipt(g, *taken)) return link(g, taken->id);
                return take_new_code_and_create(g);
            }
        }
        if (!ok_status(reply))
            return std::unexpected(describe_cloud_http_error(
                fmt::format("Không thể đẩy phiếu nhập kho {} lên Cloud", code), reply.status, reply.body));
        const auto ids = ZTRY(parse_cloud_id_rows_json(reply.body));
        if (ids.empty()) return {};
        const std::int64_t cloud_id = ids.front().id;
        ZTRY(db::set_goods_receipt_cloud_id(shared_, g.id, cloud_id));
        out_.gr_ids[g.id] = cloud_id;
        out_.live_ids.insert(cloud_id);
        CloudGoodsReceiptRow made;
        made.id = cloud_id;
        made.grn_code = code;
        made.po_id = po;
        made.created_by = trim_text(session_.user_id);
        rows_.push_back(std::move(made));
        by_code_[code] = rows_.size() - 1;
        ++out_.pushed;
        return {};
    }

    Status take_new_code_and_create(GoodsReceipt& g) {
        const db::DocumentRenumbering r = ZTRY(db::renumber_local_goods_receipt(
            shared_, g.id, [this](std::string_view po_code, const std::vector<std::string>& local_codes) {
                std::vector<std::string> codes = local_codes;
                codes.reserve(codes.size() + by_code_.size());
                for (const auto& [code, row] : by_code_) codes.push_back(code);
                return b2b::next_goods_receipt_code(po_code, codes);
            }));
        note_renumbering(out_.renumbered, r.old_code, r.new_code);
        g.grn_code = r.new_code;
        g.updated_at = r.updated_at;
        return create(g, r.new_code);
    }

    Result<std::optional<CloudGoodsReceiptRow>> read_cloud_receipt(const std::string& code) {
        const std::string path =
            fmt::format("/rest/v1/goods_receipts?select=id,grn_code,po_id,total_received_qty,total_received_value,"
                        "created_by&grn_code=eq.{}&order=id.asc",
                        percent_encode_url_component(code));
        auto rows = ZTRY(fetch_cloud_pulled_rows<kCloudGoodsReceiptRowPulled>(session_, path, kCloudReceiptsLabel));
        if (rows.empty()) return std::nullopt;
        return rows.back();
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const GoodsReceiptPushInput& in_;
    std::vector<CloudGoodsReceiptRow> rows_;
    std::unordered_map<std::string, std::size_t> by_code_;  // trimmed code -> index in rows_
    std::unordered_map<std::int64_t, int> tries_;          // refused creations per local receipt
    std::string now_;
    GoodsReceiptPushResult out_;
};

}  // namespace

std::string goods_receipt_lines_for_cloud(const GoodsReceipt& g, const CloudCatalogSkuMap* catalog_sku_ids) {
    if (g.lines.empty() && !is_blank(g.lines_json)) return g.lines_json;
    std::vector<GoodsReceiptLineSnapshot> lines = g.lines;
    for (GoodsReceiptLineSnapshot& line : lines) {
        line.catalog_item_id.reset();
        const std::string key = imports::lower_trimmed_key(line.sku);
        if (key.empty() || !catalog_sku_ids) continue;
        const auto it = catalog_sku_ids->find(key);
        if (it != catalog_sku_ids->end()) line.catalog_item_id = it->second;
    }
    std::string text = serialize_goods_receipt_lines_json(lines);
    return is_blank(text) ? std::string("[]") : text;
}

CloudGoodsReceiptPush goods_receipt_push_record(const GoodsReceipt& g, std::int64_t cloud_po_id,
                                                const CloudCatalogSkuMap* catalog_sku_ids, const std::string& now) {
    CloudGoodsReceiptPush r;
    r.grn_code = trim_text(g.grn_code);
    r.po_id = cloud_po_id;
    r.po_code = trim_text(g.po_code);
    r.supplier_name = trim_text(g.supplier_name);
    r.receipt_date = trim_text(g.receipt_date);
    r.note = trim_text(g.note);
    r.received_by = trim_text(g.received_by);
    r.lines_json = goods_receipt_lines_for_cloud(g, catalog_sku_ids);
    r.total_received_qty = held_at_zero(g.total_received_qty);
    r.total_rejected_qty = held_at_zero(g.total_rejected_qty);
    r.total_received_value = amount_at_zero(g.total_received_value);
    r.landed_cost = amount_at_zero(g.landed_cost);
    r.batch_code = trim_text(g.batch_code);
    r.updated_at = trimmed_or_default(g.updated_at, trimmed_or_default(g.created_at, now));
    return r;
}

Result<GoodsReceiptPushResult> push_goods_receipts_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                            const GoodsReceiptPushInput& in) {
    return GoodsReceiptPush(session, shared, in).run();
}

}  // namespace zarem::cloud
