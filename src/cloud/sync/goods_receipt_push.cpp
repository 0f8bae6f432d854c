#include "db/change_marks.h"
#include "cloud/sync/goods_receipt_push.h"

#include <cmath>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "cloud/pull/documents_fields.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/creation_match.h"
#include "cloud/sync/document_pusher.h"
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
    "/rest/v1/goods_receipts?select=id,grn_code,po_id,total_received_qty,total_received_value,created_by,"
    "creation_key&order=id.asc";
constexpr std::string_view kCloudReceiptsLabel = "Không thể tải danh sách phiếu nhập kho (GRN) từ Cloud";

const HttpHeaders kUpsertHeaders = {{"Content-Type", "application/json"},
                                    {"Accept", "application/json"},
                                    {"Prefer", "resolution=merge-duplicates,return=representation"}};

constexpr double kQtyTolerance = 1e-6;

double held_at_zero(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }
std::int64_t amount_at_zero(std::int64_t v) { return v < 1 ? 0 : v; }

Result<std::vector<GoodsReceipt>> read_local_receipts(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare(fmt::format("SELECT {} FROM goods_receipts ORDER BY id ASC",
                                           db::kSyncGoodsReceiptColumns)));
    std::vector<GoodsReceipt> out;
    while (auto row = ZTRY(db::next_sync_goods_receipt_row(st))) out.push_back(std::move(*row));
    return out;
}

// The goods receipt for the document pusher. Its lines travel in the header
// and the cloud takes no change of a receipt once it is there. The creation
// is an upsert on the code that the server refuses (403) for a code already
// held, so a refusal is answered by reading the receipt under the code: this
// receipt made before, or another installation's, whose code makes ours
// take the next free number after the order's code.
class GoodsReceiptDocument {
public:
    using Local = GoodsReceipt;
    using Row = CloudGoodsReceiptRow;
    using Out = GoodsReceiptPushResult;
    static constexpr std::string_view kTable = "goods_receipts";
    static constexpr std::string_view kCreateFailure = "Không thể đẩy phiếu nhập kho {} lên Cloud";
    // The renumbering always finds a code or fails.
    static constexpr bool kWaitsWithoutNewCode = false;
    static constexpr bool kLinksBeforeLines = false;
    static constexpr auto kIds = &Out::gr_ids;

    GoodsReceiptDocument(CloudSession& session, const db::SharedDatabase& shared, const GoodsReceiptPushInput& in)
        : session_(session), shared_(shared), in_(in) {}

    static const std::string& code_of(const Local& g) { return g.grn_code; }
    static const std::string& row_code_of(const Row& row) { return row.grn_code; }
    static std::optional<std::int64_t> cloud_id_of(const Local& g) { return g.cloud_id; }
    static std::int64_t local_id_of(const Local& g) { return g.id; }
    static const std::string& updated_at_of(const Local& g) { return g.updated_at; }
    static void set_code(Local& g, const std::string& code, const std::string& updated_at) {
        g.grn_code = code;
        g.updated_at = updated_at;
    }

    // Only the roles that receive goods send receipts.
    bool runs() const {
        return in_.role == UserRole::Admin || in_.role == UserRole::Manager || in_.role == UserRole::Purchasing;
    }
    Result<std::vector<Row>> read_cloud() {
        now_ = utc_now_rfc3339();
        return fetch_cloud_pulled_rows<kCloudGoodsReceiptRowPulled>(session_, kCloudReceiptsPath,
                                                                   kCloudReceiptsLabel);
    }
    Result<std::vector<Local>> read_local() {
        std::vector<Local> locals = ZTRY(read_local_receipts(shared_));
        ZTRY(keys_.load(shared_));
        return locals;
    }
    void start(const std::vector<Local>&) {}

    // A receipt goes up once its order is there.
    bool creates(const Local& g) const { return cloud_po_id(g).has_value(); }

    // The receipt's own interrupted creation: the row carries this
    // receipt's key. Both made before keys: made by this user, for the same
    // order, with the same totals (two installations receiving the rest of
    // one order make receipts alike in all but their creator).
    bool same(const Local& g, const Row& row) const {
        switch (keys_.judge(g.id, row.creation_key)) {
            case CreationVerdict::ThisDocument: return true;
            case CreationVerdict::AnotherDocument: return false;
            case CreationVerdict::JudgeTheOldWay: break;
        }
        const auto po = cloud_po_id(g);
        const std::string me = trim_text(session_.user_id);
        const std::string creator = row.created_by ? trim_text(*row.created_by) : std::string();
        return po && *po == row.po_id && !me.empty() && equals_ignore_ascii_case(creator, me) &&
               std::fabs(held_at_zero(g.total_received_qty) - held_at_zero(row.total_received_qty)) <= kQtyTolerance &&
               amount_at_zero(g.total_received_value) == amount_at_zero(row.total_received_value);
    }

    // The next number after the order's code above every local code and
    // every code the cloud is known to hold.
    Result<std::optional<db::DocumentRenumbering>> renumber(const Local& g,
                                                             const std::unordered_set<std::string>& cloud_codes) {
        return std::optional<db::DocumentRenumbering>(ZTRY(db::renumber_local_goods_receipt(
            shared_, g.id, [&cloud_codes](std::string_view po_code, const std::vector<std::string>& local_codes) {
                std::vector<std::string> codes = local_codes;
                codes.insert(codes.end(), cloud_codes.begin(), cloud_codes.end());
                return b2b::next_goods_receipt_code(po_code, codes);
            })));
    }

    Result<NewDocumentSend> send_new(const Local& g, const std::string& code) {
        CloudGoodsReceiptPush record = goods_receipt_push_record(g, *cloud_po_id(g), in_.catalog_sku_ids, now_);
        record.grn_code = code;
        // Stored before the request leaves: a retry after a lost reply
        // sends, and finds its row by, the same key.
        record.creation_key = ZTRY(keys_.give(shared_, g.id));
        const std::string body = ZTRY(serialize_cloud_goods_receipt_push_json(record));
        NewDocumentSend sent;
        sent.outcome = NewDocumentSend::Outcome::Posted;
        sent.reply = ZTRY(cloud_rest_request(session_, "POST", "/rest/v1/goods_receipts?on_conflict=grn_code",
                                             kUpsertHeaders, body));
        return sent;
    }

    // The server refuses to overwrite a receipt (403), or to give its row
    // another key (409): the code may have been taken since the list was
    // read. Only a receipt now found under it makes this a collision;
    // anything else is a refusal.
    Result<RefusedCodeHolder> holder_of_refused(const Local& g, const std::string& code, const NewDocumentSend& sent) {
        RefusedCodeHolder found;
        if (sent.reply.status != 403 && sent.reply.status != 409) return found;
        const std::optional<Row> taken = ZTRY(read_cloud_receipt(code));
        if (!taken) return found;
        found.cloud_id = taken->id;
        found.holder =
            same(g, *taken) ? RefusedCodeHolder::Holder::ThisDocument : RefusedCodeHolder::Holder::Another;
        return found;
    }

    Status store_cloud_id(const Local& g, std::int64_t cloud_id) {
        return db::set_goods_receipt_cloud_id(shared_, g.id, cloud_id);
    }

private:
    std::optional<std::int64_t> cloud_po_id(const GoodsReceipt& g) const {
        return in_.po_ids ? db::translate(*in_.po_ids, g.po_id) : std::nullopt;
    }

    Result<std::optional<Row>> read_cloud_receipt(const std::string& code) {
        const std::string path =
            fmt::format("/rest/v1/goods_receipts?select=id,grn_code,po_id,total_received_qty,total_received_value,"
                        "created_by,creation_key&grn_code=eq.{}&order=id.asc",
                        percent_encode_url_component(code));
        auto rows = ZTRY(fetch_cloud_pulled_rows<kCloudGoodsReceiptRowPulled>(session_, path, kCloudReceiptsLabel));
        if (rows.empty()) return std::nullopt;
        return rows.back();
    }

    CloudSession& session_;
    const db::SharedDatabase& shared_;
    const GoodsReceiptPushInput& in_;
    RunCreationKeys keys_{db::KeyedDocument::GoodsReceipt};
    std::string now_;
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
    GoodsReceiptDocument receipts(session, shared, in);
    return DocumentPusher(session, in.role, TakenCodeKind::GoodsReceipt, receipts).run();
}

}  // namespace zarem::cloud
