#include "cloud/sync/sync_run.h"

#include <array>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/quotes.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/staff_profile.h"
#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/catalog_push.h"
#include "cloud/sync/document_pull.h"
#include "cloud/sync/image_upload.h"
#include "cloud/sync/quote_pull.h"
#include "cloud/sync/quote_push.h"
#include "cloud/sync/reconcile.h"
#include "cloud/sync/settings_push.h"
#include "cloud/sync/sourcing_push.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/tombstone_exchange.h"
#include "db/company_settings_store.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/sync_local/catalog_sync.h"
#include "db/b2b_ops/sync_local/linked_ids.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/merge_master.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "db/b2b_ops/sync_local/reservation_marks.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

using StepFunction = Status (*)(CloudSyncRunState&);

struct SyncStep {
    int number;
    const char* what;
    // None: this step does nothing yet; its table is not synchronised.
    StepFunction run;
};

Status push_customers_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    s.customers = ZTRY(push_customers_to_cloud(s.session, s.db, s.role, s.window.since));
    s.summary.pushed_customers = s.customers.pushed;
    // Told whatever becomes of the rest of the run: the local copies
    // already took the other user's saves.
    record_unkept_edit_notices(s.session.user_id, s.customers.unkept_edits);
    s.summary.unkept_customer_edits = s.customers.unkept_edits;
    return {};
}

Status pull_master_data_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    if (!s.settings_fetched) s.settings = ZTRY(fetch_cloud_company_settings(s.session));
    s.pulled_customers = customers_for_merge(s.customers, s.window.since);
    return {};
}

Status merge_master_data_step(CloudSyncRunState& s) {
    db::PulledMasterData pulled;
    pulled.settings = s.settings;
    pulled.customers = s.pulled_customers;
    pulled.catalog_items = s.pulled_catalog_items;
    pulled.quotes = std::move(s.pulled_quotes);
    pulled.restrict_to_sales = s.role == UserRole::Sales;
    const db::MasterMergeCounts counts = ZTRY(db::merge_cloud_master_data_into_local(s.db, pulled));
    s.summary.pulled_customers = counts.customers;
    s.summary.pulled_catalog_items = counts.catalog_items;
    s.summary.pulled_quotes = counts.quotes;
    s.summary.set_aside_rows.insert(s.summary.set_aside_rows.end(), counts.set_aside.begin(), counts.set_aside.end());
    return {};
}

// What a Sales user may not hold goes after the pull, so nothing pulled for
// the role before it changed stays behind.
Status sales_purges_step(CloudSyncRunState& s) {
    if (s.role != UserRole::Sales) return {};
    ZTRY(db::scrub_local_cost_and_vendor_data(s.db, s.role));
    ZTRY(db::purge_purchasing_and_ap_rows(s.db));
    const std::string user_id = trim_text(s.session.user_id);
    if (!user_id.empty()) ZTRY(db::purge_rows_outside_sales_scope(s.db, user_id));
    return {};
}

// A row set aside (at reading or at merging) changed before this run's
// clock reading: the stored cursor and change mark stay, so the next run
// fetches it again.
Status commit_cursor_step(CloudSyncRunState& s) {
    if (s.summary.set_aside_rows.empty()) return commit_cloud_pull_cursor(s.db, s.window);
    CloudPullWindow held = s.window;
    held.next_cursor.reset();
    held.next_mark.reset();
    return commit_cloud_pull_cursor(s.db, held);
}

// Tombstones, company settings and suppliers.
Status push_tombstones_step(CloudSyncRunState& s) {
    std::vector<std::string> unkept;
    ZTRY(push_tombstones_to_cloud(s.session, s.db, s.role, &unkept));
    record_unkept_edit_notices(s.session.user_id, unkept);
    // A deletion the cloud did not keep left its row there, saved by another
    // user at a time the stored cursor and change mark may already be past
    // (the pull that brought that save kept this machine's own change):
    // this run fetches everything, so the row comes back now.
    if (!unkept.empty()) {
        s.window.since.reset();
        s.window.since_mark.reset();
    }
    return {};
}

Status pull_tombstones_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    std::vector<std::string> unkept;
    s.summary.tombstones_applied = ZTRY(pull_and_apply_cloud_tombstones(s.session, s.db, &unkept));
    record_unkept_edit_notices(s.session.user_id, unkept);
    return {};
}

Status push_settings_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    const SettingsPushResult pushed = ZTRY(push_company_settings_to_cloud(s.session, s.db, s.role));
    record_unkept_edit_notices(s.session.user_id, pushed.unkept_edits);
    s.settings_fetched = pushed.fetched;
    s.settings = pushed.settings;
    return {};
}

Status push_suppliers_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    s.suppliers = ZTRY(push_suppliers_to_cloud(s.session, s.db, s.role));
    record_unkept_edit_notices(s.session.user_id, s.suppliers.unkept_edits);
    s.supplier_ids = s.suppliers.supplier_ids;
    s.summary.pushed_documents += s.suppliers.pushed;
    return {};
}

// ---- Catalog, stock movements and pictures ----
Status push_catalog_step(CloudSyncRunState& s) {
    if (s.supplier_ids.empty() && s.role != UserRole::Sales) s.supplier_ids = ZTRY(db::load_supplier_cloud_ids(s.db));
    CatalogPushResult pushed = ZTRY(push_catalog_to_cloud(s.session, s.db, s.role, s.supplier_ids));
    record_unkept_edit_notices(s.session.user_id, pushed.unkept_edits);
    s.catalog_sku_map = std::move(pushed.sku_map);
    s.summary.pushed_catalog_items = pushed.pushed;
    return {};
}

Status push_movements_step(CloudSyncRunState& s) { return push_inventory_movements_to_cloud(s.session, s.db, s.role); }

Status upload_images_step(CloudSyncRunState& s) {
    s.summary.uploaded_images = ZTRY(upload_item_images_to_cloud(s.session, s.db, s.role));
    return {};
}

Status pull_catalog_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    s.pulled_catalog_items =
        ZTRY(fetch_cloud_catalog_items(s.session, s.window.since_mark, CloudPullKey::ChangeMark));
    return {};
}

Status download_images_step(CloudSyncRunState& s) {
    ZTRY(download_missing_item_images(s.session, s.db, image_hashes_of(s.pulled_catalog_items, s.pulled_quotes)));
    return {};
}

Status pull_movements_step(CloudSyncRunState& s) {
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    const auto rows = ZTRY(fetch_cloud_inventory_movements(s.session, s.window.since));
    ZTRY(import_cloud_inventory_movements(s.db, rows, s.role));
    return {};
}
// ---- end of catalog, stock movements and pictures ----

// Quotations: the push of step 8 and the pull of step 20.
Status push_quotes_step(CloudSyncRunState& s) {
    // The catalog step left this run's map; the stored one serves a run
    // whose catalog step had nothing to read.
    CloudCatalogSkuMap sku_map = s.catalog_sku_map;
    if (sku_map.empty()) sku_map = ZTRY(read_stored_catalog_sku_map(s.db));
    QuotePushResult pushed = ZTRY(push_quotes_to_cloud(s.session, s.db, s.role, s.customers, sku_map));
    s.quote_ids = std::move(pushed.quote_ids);
    s.cloud_quote_status_rows = std::move(pushed.status_rows);
    s.quote_live_ids = std::move(pushed.live_ids);
    s.summary.pushed_quotes = pushed.pushed;
    for (RenumberedDocumentCode& r : pushed.renumbered) s.summary.renumbered_codes.push_back(std::move(r));
    for (std::string& code : pushed.unsent_edits) s.summary.unsent_quote_edits.push_back(std::move(code));
    record_unkept_edit_notices(s.session.user_id, pushed.unkept_edits);
    s.yielded_quote_ids = std::move(pushed.yielded_ids);
    s.quote_conversions = std::move(pushed.conversions);
    return {};
}

Status pull_quotes_step(CloudSyncRunState& s) {
    const CustomersByCloudId customers = ZTRY(quote_pull_customers(s.db, s.customers));
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    s.pulled_quotes =
        ZTRY(fetch_cloud_quotes_and_items(s.session, customers, s.window.since_mark, CloudPullKey::ChangeMark));
    std::set<std::int64_t> missing = s.yielded_quote_ids;
    for (const QuoteBundle& b : s.pulled_quotes) missing.erase(b.quote.id);
    for (QuoteBundle& b : ZTRY(fetch_cloud_quotes_by_ids(s.session, customers, missing)))
        s.pulled_quotes.push_back(std::move(b));
    return {};
}

// Sourcing requests and the document pull.
Status push_sourcing_requests_step(CloudSyncRunState& s) {
    if (s.role == UserRole::Accountant) return {};
    const db::IdMap supplier_ids = ZTRY(db::linked_supplier_cloud_ids(s.db));
    SourcingPushResult pushed = ZTRY(
        push_sourcing_requests_to_cloud(s.session, s.db, s.role, s.quote_ids, supplier_ids, s.catalog_sku_map));
    record_unkept_edit_notices(s.session.user_id, pushed.unkept_edits);
    s.live_sourcing_request_ids = std::move(pushed.live_ids);
    s.summary.pushed_documents += pushed.pushed;
    return {};
}

// Sales orders and purchase orders.
Status push_sales_orders_step(CloudSyncRunState& s) {
    SalesOrderPushInput in;
    in.role = s.role;
    in.customer_ids = &s.customers.customer_ids;
    in.quote_ids = &s.quote_ids;
    in.catalog_sku_ids = &s.catalog_sku_map;
    in.renumber = [&s](const b2b::SalesOrderBundle& o, const std::unordered_set<std::string>& cloud_codes)
        -> Result<std::optional<db::DocumentRenumbering>> {
        return db::renumber_local_document(s.db, db::CodedDocumentKind::SalesOrder, o.order.id, cloud_codes);
    };
    s.sales_orders = ZTRY(push_sales_orders_to_cloud(s.session, s.db, in));
    record_unkept_edit_notices(s.session.user_id, s.sales_orders.unkept_edits);
    s.summary.pushed_documents += s.sales_orders.pushed;
    for (const RenumberedDocumentCode& r : s.sales_orders.renumbered) s.summary.renumbered_codes.push_back(r);
    // The quotations converted here close on the cloud once their orders
    // are there: the server closes only a quotation an order names.
    ZTRY(close_converted_quotes_on_cloud(s.session, s.db, s.quote_conversions, s.cloud_quote_status_rows,
                                         s.summary.pushed_quotes, s.summary.unsent_quote_edits, s.yielded_quote_ids));
    s.quote_conversions.clear();
    return {};
}

Status push_purchase_orders_step(CloudSyncRunState& s) {
    PurchaseOrderPushInput in;
    in.role = s.role;
    in.supplier_ids = &s.supplier_ids;
    in.so_ids = &s.sales_orders.so_ids;
    in.catalog_sku_ids = &s.catalog_sku_map;
    in.renumber = [&s](const b2b::PurchaseOrderBundle& o, const std::unordered_set<std::string>& cloud_codes)
        -> Result<std::optional<db::DocumentRenumbering>> {
        return db::renumber_local_document(s.db, db::CodedDocumentKind::PurchaseOrder, o.order.id, cloud_codes);
    };
    s.purchase_orders = ZTRY(push_purchase_orders_to_cloud(s.session, s.db, in));
    record_unkept_edit_notices(s.session.user_id, s.purchase_orders.unkept_edits);
    s.summary.pushed_documents += s.purchase_orders.pushed;
    for (const RenumberedDocumentCode& r : s.purchase_orders.renumbered) s.summary.renumbered_codes.push_back(r);
    return {};
}

// Goods receipts (step 13).
Status push_goods_receipts_step(CloudSyncRunState& s) {
    GoodsReceiptPushInput in;
    in.role = s.role;
    in.po_ids = &s.purchase_orders.po_ids;
    // As for quotations: the stored map serves a run whose catalog step had
    // nothing to read.
    CloudCatalogSkuMap sku_map = s.catalog_sku_map;
    if (sku_map.empty()) sku_map = ZTRY(read_stored_catalog_sku_map(s.db));
    in.catalog_sku_ids = &sku_map;
    s.goods_receipts = ZTRY(push_goods_receipts_to_cloud(s.session, s.db, in));
    s.summary.pushed_documents += s.goods_receipts.pushed;
    for (const RenumberedDocumentCode& r : s.goods_receipts.renumbered) s.summary.renumbered_codes.push_back(r);
    return {};
}

// Delivery notes (step 14).
Status push_delivery_notes_step(CloudSyncRunState& s) {
    DeliveryNotePushInput in;
    in.role = s.role;
    in.so_ids = &s.sales_orders.so_ids;
    in.customer_ids = &s.customers.customer_ids;
    in.catalog_sku_ids = &s.catalog_sku_map;
    s.delivery_notes = ZTRY(push_delivery_notes_to_cloud(s.session, s.db, in));
    record_unkept_edit_notices(s.session.user_id, s.delivery_notes.unkept_edits);
    s.summary.pushed_documents += s.delivery_notes.pushed;
    for (const RenumberedDocumentCode& r : s.delivery_notes.renumbered) s.summary.renumbered_codes.push_back(r);
    return {};
}

// Payments (step 15).
Status push_payments_step(CloudSyncRunState& s) {
    PaymentPushInput in;
    in.role = s.role;
    in.so_ids = &s.sales_orders.so_ids;
    in.po_ids = &s.purchase_orders.po_ids;
    in.customer_ids = &s.customers.customer_ids;
    in.supplier_ids = &s.supplier_ids;
    s.payments = ZTRY(push_payment_records_to_cloud(s.session, s.db, in));
    s.summary.pushed_documents += s.payments.pushed;
    for (const RenumberedDocumentCode& r : s.payments.renumbered) s.summary.renumbered_codes.push_back(r);
    return {};
}

// RMA tickets (step 16).
Status push_rma_tickets_step(CloudSyncRunState& s) {
    RmaPushInput in;
    in.role = s.role;
    in.so_ids = &s.sales_orders.so_ids;
    in.dn_ids = &s.delivery_notes.dn_ids;
    in.customer_ids = &s.customers.customer_ids;
    in.supplier_ids = &s.supplier_ids;
    in.catalog_sku_ids = &s.catalog_sku_map;
    s.rma_tickets = ZTRY(push_rma_tickets_to_cloud(s.session, s.db, in));
    record_unkept_edit_notices(s.session.user_id, s.rma_tickets.unkept_edits);
    s.summary.pushed_documents += s.rma_tickets.pushed;
    for (RenumberedDocumentCode& r : s.rma_tickets.renumbered) s.summary.renumbered_codes.push_back(r);
    return {};
}

// First the movements that waited for their documents, now on the cloud
// under their final codes; then the marking, which never fails the run: a
// movement left unsynced is marked by the next one.
Status mark_reservation_movements_step(CloudSyncRunState& s) {
    ZTRY(push_inventory_movements_to_cloud(s.session, s.db, s.role));
    std::string prefix = "so-";
    if (auto settings = load_company_settings(s.db)) {
        const std::string own = ascii_lower(trim_text(settings->so_prefix));
        if (!own.empty()) prefix = own;
    }
    const auto known = db::load_local_so_codes(s.db);
    const std::set<std::string> codes = known ? *known : std::set<std::string>{};
    (void)db::mark_reservation_movements_of_cloud_documents(s.db, [&](const db::InventoryMovement& m) {
        return is_sales_order_reservation_movement(m, codes, prefix);
    });
    return {};
}

constexpr int kLastPushStep = 17;

constexpr std::array<SyncStep, 29> kSyncSteps = {{
    {1, "đẩy phiếu xóa", push_tombstones_step},
    {2, "tải và áp dụng phiếu xóa", pull_tombstones_step},
    {3, "đẩy thông tin công ty", push_settings_step},
    {4, "đẩy khách hàng", push_customers_step},
    {5, "đẩy nhà cung cấp", push_suppliers_step},
    {6, "đẩy danh mục vật tư", push_catalog_step},
    {7, "đẩy biến động kho", push_movements_step},
    {8, "đẩy báo giá", push_quotes_step},
    {9, "tải ảnh vật tư lên", upload_images_step},
    {10, "đẩy yêu cầu tìm nguồn", push_sourcing_requests_step},
    {11, "đẩy đơn bán", push_sales_orders_step},
    {12, "đẩy đơn mua", push_purchase_orders_step},
    {13, "đẩy phiếu nhập kho", push_goods_receipts_step},
    {14, "đẩy phiếu giao hàng", push_delivery_notes_step},
    {15, "đẩy thanh toán", push_payments_step},
    {16, "đẩy phiếu RMA", push_rma_tickets_step},
    {17, "đánh dấu giữ hàng đã đồng bộ", mark_reservation_movements_step},
    {18, "tải thông tin công ty và khách hàng", pull_master_data_step},
    {19, "tải danh mục vật tư", pull_catalog_step},
    {20, "tải báo giá", pull_quotes_step},
    {21, "tải ảnh vật tư", download_images_step},
    {22, "gộp dữ liệu gốc", merge_master_data_step},
    {23, "tải biến động kho", pull_movements_step},
    {24, "tải chứng từ", pull_cloud_documents_step},
    {25, "gộp chứng từ", merge_cloud_documents_step},
    {26, "dọn dữ liệu ngoài phạm vi Kinh doanh", sales_purges_step},
    {27, "đối chiếu và dọn bản ghi đã mất", reconcile_and_prune_step},
    {28, "lưu mốc đồng bộ", commit_cursor_step},
    {29, "tổng kết", nullptr},
}};

// Clears the push-phase flag on every way out of the push phase.
class PushPhase {
public:
    PushPhase() { cloud_sync_in_progress.store(true, std::memory_order_relaxed); }
    ~PushPhase() { end(); }
    PushPhase(const PushPhase&) = delete;
    PushPhase& operator=(const PushPhase&) = delete;
    void end() { cloud_sync_in_progress.store(false, std::memory_order_relaxed); }
};

}  // namespace

// The documents come by the server's change mark, not by their edit time:
// the server keeps that time through changes of its own (paid figures, links
// cleared), and a row so changed must still reach every machine. The mark
// is the one read at the start, so a document changed during the run comes
// again.
Status pull_cloud_documents_step(CloudSyncRunState& s) {
    KnownCustomerNames names;
    for (const CloudCustomerRow& c : s.customers.rows) names.insert_or_assign(c.id, c.name);
    const std::vector<Customer> customers = customers_for_merge(s.customers, std::nullopt);
    PulledRowsSetAside set_aside(s.summary.set_aside_rows);
    CloudDocumentTables tables = ZTRY(fetch_cloud_documents(s.session, s.role, customers, {}, names,
                                                            quote_refs_of(s.cloud_quote_status_rows),
                                                            s.window.since_mark, CloudPullKey::ChangeMark));
    add_catalog_lookups(s.role, s.pulled_catalog_items, s.catalog_sku_map, tables);
    s.pulled_documents = std::move(tables);
    return {};
}

Status merge_cloud_documents_step(CloudSyncRunState& s) {
    const bool sales = s.role == UserRole::Sales;
    s.summary.pulled_documents = ZTRY(
        db::merge_cloud_documents_into_local(s.db, s.pulled_documents, sales, !sales, &s.summary.set_aside_rows));
    return {};
}

std::optional<std::string> cloud_sync_precondition_failure(const CloudSession& session,
                                                           const db::SharedDatabase& database) {
    if (!is_cloud_online_mode(session))
        return "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online trong Cài đặt để đồng bộ "
               "Cloud.";
    // A token without a user id is a broken sign-in rather than none: the
    // user id check below names it.
    if (is_blank(session.access_token)) return "Vui lòng đăng nhập tài khoản Supabase Cloud trước khi đồng bộ.";
    if (db::is_offline_database_attached(database.path))
        return "Không thể đồng bộ Cloud khi đang gắn tệp cơ sở dữ liệu Offline (rovuda.db). Vui lòng chuyển sang "
               "Chế độ Online (cloud_online.db).";
    if (trim_text(session.user_id).empty())
        return "Phiên đăng nhập Cloud không hợp lệ (thiếu user_id). Vui lòng đăng nhập lại.";
    return std::nullopt;
}

Status verify_cloud_sync_profile(CloudSyncRunState& s) {
    const std::string path =
        fmt::format("/rest/v1/user_profiles?id=eq.{}&select=id,email,full_name,phone,role,active&limit=1",
                    percent_encode_url_component(trim_text(s.session.user_id)));
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(s.session, "GET", path, {{"Accept", "application/json"}}));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error("Không thể xác minh phân quyền tài khoản Cloud", reply.status,
                                              reply.body));
    const std::vector<UserProfileRow> rows = ZTRY(parse_user_profile_rows_json(reply.body));
    if (rows.empty())
        return fail(
            "Không tìm thấy hồ sơ phân quyền nhân sự trên Cloud. Vui lòng đăng nhập lại hoặc liên hệ Quản trị viên.");
    const UserProfileRow& profile = rows.front();

    if (!profile.active) {
        const std::string email = trimmed_or_default(profile.email, s.session.user_email);
        (void)clear_cloud_sign_in_and_save(s.session);
        // What the wipe throws away is counted first, so the user is told.
        const bool online_file = !db::is_offline_database_attached(s.db.path);
        const Result<std::uint64_t> unsynced = online_file ? db::count_unsynced_rows(s.db) : Result<std::uint64_t>(0);
        Status wiped;
        if (online_file) wiped = db::wipe_local_business_data(s.db);
        set_realtime_listener(std::nullopt);
        // Saying the cache was cleaned when the wipe failed would leave the
        // manager believing another user's data is gone from this machine.
        if (!wiped) {
            Error e(fmt::format("Tài khoản {} đã bị khóa bởi Quản trị viên hoặc Quản lý. Đã tự động đăng "
                                "xuất nhưng chưa làm sạch "
                                "hết bộ đệm cục bộ: {}",
                                email, wiped.error().message),
                    wiped.error().cause);
            record_account_lock_notice(e.message);
            return fail(std::move(e));
        }
        std::string lost;
        if (!unsynced) lost = " Không đếm được số thay đổi cục bộ chưa đẩy lên Cloud đã bị hủy.";
        else if (*unsynced == 0) lost = " Không có thay đổi cục bộ nào chưa đẩy lên Cloud bị hủy.";
        else lost = fmt::format(" {} thay đổi cục bộ chưa đẩy lên Cloud đã bị hủy.", *unsynced);
        std::string text = fmt::format(
            "Tài khoản {} đã bị khóa bởi Quản trị viên hoặc Quản lý. Đã tự động đăng xuất và làm sạch bộ "
            "đệm trực tuyến.{}",
            email, lost);
        record_account_lock_notice(text);
        return fail(std::move(text));
    }

    const UserRole role = parse_cloud_role(profile.role);
    const bool role_changed = role != s.session.role;
    const bool name_changed = !is_blank(profile.full_name) && profile.full_name != s.session.full_name;
    const bool phone_changed = profile.phone != s.session.phone;
    if (role_changed || name_changed || phone_changed) {
        if (role_changed) s.session.role = role;
        if (name_changed) s.session.full_name = profile.full_name;
        if (phone_changed) s.session.phone = profile.phone;
        // Applied to the file as it is now, so tokens another thread
        // refreshed meanwhile are not overwritten with older ones.
        ZTRY(update_cloud_session([&](CloudSession& stored) {
            if (role_changed) stored.role = role;
            if (name_changed) stored.full_name = profile.full_name;
            if (phone_changed) stored.phone = profile.phone;
        }));
    }
    s.role = effective_cloud_role(s.session);
    return {};
}

std::vector<Customer> customers_for_merge(const CustomerPushResult& pushed, const std::optional<std::string>& since) {
    std::vector<Customer> out;
    out.reserve(pushed.rows.size());
    for (const CloudCustomerRow& r : pushed.rows) {
        if (pushed.rows_complete && !changed_since(r.updated_at, since)) continue;
        Customer c;
        c.id = r.id;
        c.cloud_id = r.id;
        c.name = r.name;
        c.company_name = r.company_name;
        c.tax_code = r.tax_code;
        c.phone = r.phone;
        c.email = r.email;
        c.address = r.address;
        c.note = r.note;
        c.owner_sales_id = r.owner_sales_id;
        c.owner_sales_name = r.owner_sales_name;
        c.credit_limit = r.credit_limit;
        c.payment_terms_days = r.payment_terms_days;
        c.extra_contacts = trimmed_or_default(r.extra_contacts, "[]");
        c.created_at = r.created_at;
        c.updated_at = r.updated_at;
        out.push_back(std::move(c));
    }
    return out;
}

Result<CloudSyncSummary> run_cloud_sync_steps(const db::SharedDatabase& database, const CloudSession& session,
                                              bool force_full_pull) {
    if (auto refused = cloud_sync_precondition_failure(session, database)) return fail(*refused);
    CloudSyncRunState state(database, session, force_full_pull);
    ZTRY(verify_cloud_sync_profile(state));
    state.window = ZTRY(prepare_cloud_pull_window(database, state.session, state.role, force_full_pull));
    // Read once, before anything is pushed or fetched: every change a later
    // fetch could miss happens after it.
    state.window.next_cursor = read_cloud_server_clock(state.session);
    state.window.next_mark = read_cloud_pull_mark(state.session);

    PushPhase push_phase;
    for (const SyncStep& step : kSyncSteps) {
        if (step.run) ZTRY(step.run(state));
        if (step.number == kLastPushStep) push_phase.end();
    }
    return state.summary;
}

void install_cloud_sync_run() { set_run_cloud_sync(run_cloud_sync_steps); }

}  // namespace zarem::cloud
