/*
 * Turns a request to ship order lines into a stored delivery note in status pending_dispatch and
 * then, if possible, hands the same note to the cloud. The local half runs under one database lock
 * and one transaction: it loads the order, merges repeated lines, checks quantities, inserts the
 * note with its lines and reads it back. The cloud half starts only after that commit, builds its
 * payload from the stored note rather than from the request, and writes the returned cloud id
 * back. Failures before the commit are returned as errors; cloud failures after it travel in
 * cloud_error beside the stored note.
 */
#include "db/b2b_ops/dispatch_request.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/creation_keys.h"
#include "db/document_codes.h"
#include "utils/numbers.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Only notes still in pending_dispatch count here; quantities already shipped come from the order
// line's own delivered_qty, so the check adds the two. COALESCE turns the sum over no rows into 0.
constexpr std::string_view kPendingQtySql =
    "SELECT COALESCE(SUM(dni.delivered_qty), 0.0) FROM delivery_note_items dni "
    "INNER JOIN delivery_notes dn ON dn.id = dni.dn_id "
    "WHERE dni.so_item_id = ?1 AND dn.status = 'pending_dispatch'";
// created_at (?10) takes local time and updated_at (?11) takes UTC, so the two columns must not be
// swapped or compared as text.
constexpr std::string_view kInsertNoteSql =
    "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
    "delivery_date, receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending_dispatch', '', '', ?8, "
    "?9, ?10, ?11)";
// On a pending note delivered_qty holds the quantity asked for, not goods that have left the
// warehouse.
constexpr std::string_view kInsertNoteItemSql =
    "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, delivered_qty, returned_qty, actual_unit_cost, serial_numbers) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)";
constexpr std::string_view kSetNoteCloudIdSql =
    "UPDATE delivery_notes SET cloud_id = ?1 WHERE id = ?2";

struct MergedLine {
    std::int64_t so_item_id = 0;
    double quantity = 0.0;
    std::vector<std::string> serials;
};

// Blank serials are dropped and the others trimmed, so " A1 " and "" give ["A1"], and no serials
// give []. Duplicates are kept.
std::string serials_json(const std::vector<std::string>& serials) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& s : serials) {
        std::string t = trim_text(s);
        if (!t.empty()) arr.push_back(std::move(t));
    }
    // Serials come from scanners and pasted text: a stray invalid byte is
    // replaced rather than failing the request.
    return arr.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The note's id in the cloud reply: the first of dn_id, delivery_note_id
// and id that the reply carries, as an integer; 0 when unreadable.
std::int64_t cloud_note_id_of(const nlohmann::json& reply) {
    // An empty body arrives as JSON null and ends here as 0, which the caller takes as no id.
    if (!reply.is_object()) return 0;
    for (const char* key : {"dn_id", "delivery_note_id", "id"}) {
        auto it = reply.find(key);
        if (it == reply.end()) continue;
        if (it->is_number_integer()) return it->get<std::int64_t>();
        if (it->is_number_unsigned()) {
            auto v = it->get<std::uint64_t>();
            return v > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(v);
        }
        if (it->is_string()) {
            const std::string text = trim_text(it->get<std::string>());
            return read_stored_integer(text).value_or(0);
        }
        // The first key present decides, even when its value is of no use: {"dn_id": null, "id":
        // 7} gives 0 and never looks at id.
        return 0;
    }
    return 0;
}

// Checks and stores the note in one transaction; the commit comes last, after every check and the
// read-back. The lock ends with this function, so the cloud calls that follow do not hold the
// database, and later steps lock it again for themselves.
Result<DeliveryNoteBundle> write_pending_note(const db::SharedDatabase& shared, const Actor& actor,
                                              const PendingDispatchRequest& request,
                                              const std::string& delivery_date) {
    auto db = ZTRY(db::lock_database(shared));
    // Immediate takes SQLite's write lock at the start, so no other connection can add a pending
    // note between the quantity check and the insert.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;

    // 3: the order.
    auto loaded = ZTRY(load_sales_order_with_customer(conn, request.so_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy đơn hàng (SO ID #{})", request.so_id));
    const SalesOrder& order = loaded->order;
    if (order.status == "cancelled")
        return fail("Không thể tạo phiếu chờ xuất kho cho đơn hàng đã hủy");

    // 4: one line per order line, in order of first appearance.
    std::vector<MergedLine> merged;
    // Maps an order line id to its position in merged. A position stays valid when the vector
    // grows, where a pointer would not.
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const auto& line : request.lines) {
        // Tested on each line before merging, so a negative quantity cannot hide inside a positive
        // total. The finite test is needed for infinity, which would pass the comparison.
        if (!std::isfinite(line.quantity) || !(line.quantity > kZeroQtyEpsilon))
            return fail("Số lượng yêu cầu xuất giao phải lớn hơn 0");
        // merged.size() is the place a new line is about to take; for an id seen before,
        // try_emplace leaves the stored position alone.
        auto [it, fresh] = index.try_emplace(line.so_item_id, merged.size());
        if (fresh) {
            merged.push_back({line.so_item_id, line.quantity, line.serial_numbers});
        } else {
            MergedLine& m = merged[it->second];
            m.quantity += line.quantity;
            m.serials.insert(m.serials.end(), line.serial_numbers.begin(), line.serial_numbers.end());
        }
    }

    // 5: never more than ordered, counting what is delivered and what
    // earlier requests still wait for.
    std::unordered_map<std::int64_t, const SalesOrderItem*> order_lines;
    // The map points into loaded->items, which must not be changed while the map is in use.
    for (const auto& item : loaded->items) order_lines.emplace(item.id, &item);
    for (const auto& m : merged) {
        auto found = order_lines.find(m.so_item_id);
        if (found == order_lines.end())
            return fail(fmt::format("Dòng đơn hàng (SO item #{}) không thuộc đơn hàng {}",
                                    m.so_item_id, order.so_code));
        const SalesOrderItem& item = *found->second;
        // Checked on the merged quantity, so two requests of 0.5 for the same line are judged as
        // 1.
        ZTRY(check_whole_unit_quantity(m.quantity, item.unit,
                                       fmt::format("Số lượng yêu cầu xuất giao của \"{}\"", trim_text(item.item_name))));
        double pending = 0.0;
        {
            auto st = ZTRY(conn.prepare(kPendingQtySql));
            ZTRY(st.bind(1, item.id));
            if (ZTRY(st.step())) pending = ZTRY(st.get_f64(0));
        }
        // With 10 ordered, 4 delivered and 3 pending, a request for 3 makes 10 and passes, while 4
        // makes 11 and exceeds the order. The tolerance absorbs rounding in sums of doubles.
        const double total = pending + item.delivered_qty + m.quantity;
        if (total > item.ordered_qty + kOpenQtyEpsilon)
            return fail(fmt::format("Tổng SL đã giao + chờ xuất ({}) vượt quá SL đặt ({}) cho \"{}\"",
                                    quantity_message_text(total),
                                    quantity_message_text(item.ordered_qty), item.item_name));
    }

    // 6-8: the note.
    const std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::DnPrefix, "DN-");
    // The code is drawn inside the write transaction that also inserts the note, so no other
    // connection can store a note in between.
    const std::string dn_code =
        ZTRY(db::next_document_code(conn, db::DocumentKind::DeliveryNote, prefix));
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    ZTRY(conn.execute(kInsertNoteSql, dn_code, order.id, order.so_code, order.customer_id,
                      order.customer_name, delivery_date, trim_text(request.receiver_name),
                      trim_text(request.note), trim_text(actor.user_id), now_local, now_utc));
    // Must be read before the line inserts below, as each of them changes the last row id.
    const std::int64_t dn_id = conn.last_insert_rowid();

    // 9: its lines.
    for (const auto& m : merged) {
        // at() finds every id, because the check loop above has already refused lines that are not
        // in the order.
        const SalesOrderItem& item = *order_lines.at(m.so_item_id);
        auto catalog_id =
            ZTRY(resolve_catalog_item_id(conn, item.catalog_item_id, item.sku, item.item_name));
        // The order line's estimated cost is stored as the note's actual_unit_cost.
        ZTRY(conn.execute(kInsertNoteItemSql, dn_id, item.id, catalog_id, item.sku, item.item_name,
                          item.unit, item.ordered_qty, m.quantity, item.estimated_cost_price,
                          serials_json(m.serials)));
    }

    // 10: read back and commit.
    auto note = ZTRY(load_delivery_note_with_items(conn, dn_id));
    if (!note) return fail("Không thể đọc lại phiếu chờ xuất kho vừa tạo");
    ZTRY(tx.commit());
    return std::move(*note);
}

// Takes the lock anew, since the note was committed earlier and the cloud call ran in between. No
// row changed means the note is no longer there, which is reported as an error.
Status store_note_cloud_id(const db::SharedDatabase& shared, std::int64_t dn_id,
                           std::int64_t cloud_id) {
    auto db = ZTRY(db::lock_database(shared));
    const int changed = ZTRY(db->execute(kSetNoteCloudIdSql, cloud_id, dn_id));
    if (changed == 0) return fail(fmt::format("Không tìm thấy phiếu xuất kho (ID #{})", dn_id));
    return {};
}

}  // namespace

Result<PendingDispatchResult> request_pending_dispatch_dn(const db::SharedDatabase& shared,
                                                          const Actor& actor, DispatchCloud* cloud,
                                                          const PendingDispatchRequest& request) {
    // Either right is enough: creating sales orders or dispatching from the inventory.
    const bool allowed = quote_builder_permissions_for_role(actor.role).can_create_sales_order ||
                         inventory_permissions_for_role(actor.role).can_dispatch;
    if (!allowed) return fail(kDispatchRequestNotAllowedMessage);
    if (request.lines.empty()) return fail("Phiếu yêu cầu xuất kho phải có ít nhất 1 dòng hàng");
    std::string delivery_date = trim_text(request.delivery_date);
    if (delivery_date.empty()) delivery_date = today_date_text();
    // Stored as it stands, a date in another form would drop the note out of
    // every dated list and be refused by the cloud.
    if (!is_calendar_date_text(delivery_date))
        return fail(fmt::format("Ngày giao hàng không hợp lệ: {}", delivery_date));

    // The last point where an error is returned. From here on the note is stored, so each exit
    // returns it, whatever the cloud does.
    PendingDispatchResult result{ZTRY(write_pending_note(shared, actor, request, delivery_date)),
                                 std::nullopt};
    if (!cloud || !cloud->has_signed_in_user()) return result;

    // 11: the order's cloud id as stored now, else as the dialog knew it.
    std::optional<std::int64_t> so_cloud_id;
    // Read again because the order may have received its cloud id after the dialog opened. A
    // failed read is not an error here; the dialog's id is used instead.
    if (auto reread = load_sales_order_with_customer_locked(shared, request.so_id);
        reread && *reread && (*reread)->order.cloud_id)
        so_cloud_id = (*reread)->order.cloud_id;
    if (!so_cloud_id) so_cloud_id = request.so_cloud_id;
    if (!so_cloud_id || *so_cloud_id < 1) return result;

    // 12: without the line mapping the lines go with null ids; the cloud
    // matches them by SKU and name.
    std::unordered_map<std::int64_t, std::int64_t> line_ids;
    if (auto mapped = cloud->map_so_items_to_cloud_ids(request.so_id, *so_cloud_id))
        line_ids = std::move(*mapped);

    // 13: the request itself.
    const DeliveryNote& note = result.delivery_note.note;
    RequestPendingDispatchDnRpcPayload payload;
    payload.p_dn_code = note.dn_code;
    payload.p_so_id = *so_cloud_id;
    payload.p_delivery_date = note.delivery_date;
    payload.p_receiver_name = note.receiver_name;
    payload.p_note = note.note;
    // Stored before the request leaves: the synchronisation's retry of an
    // answer lost on the way back sends the same key and finds this note.
    if (auto key = db::ensure_creation_key(shared, db::KeyedDocument::DeliveryNote, note.id); key) {
        payload.p_creation_key = std::move(*key);
    } else {
        // Without a stored key a retry could not be matched to this note, so nothing is sent.
        result.cloud_error = key.error().message;
        return result;
    }
    for (const auto& item : result.delivery_note.items) {
        RequestPendingDispatchDnLineRpc line;
        // A line missing from the mapping keeps a null id, and the others still carry theirs.
        if (auto it = line_ids.find(item.so_item_id); it != line_ids.end()) line.so_item_id = it->second;
        line.sku = item.sku;
        line.item_name = item.item_name;
        line.delivered_qty = item.delivered_qty;
        payload.p_lines.push_back(std::move(line));
    }
    auto reply = cloud->call_request_pending_dispatch_dn_rpc(payload);
    // The reply has two layers: an outer error is a failed call and is reported, while an empty
    // inner value means the call declined to run, which leaves the note local with no cloud_error.
    if (!reply) {
        result.cloud_error = reply.error().message;
        return result;
    }
    if (!*reply) return result;
    const std::int64_t cloud_note_id = cloud_note_id_of(**reply);
    if (cloud_note_id < 1) return result;
    // The cloud holds the note now; without its id here the next
    // synchronisation would push it a second time, so a failed store is
    // reported rather than dropped.
    if (auto stored = store_note_cloud_id(shared, note.id, cloud_note_id); !stored)
        result.cloud_error = fmt::format(
            "Cloud đã nhận phiếu {} (mã Cloud #{}) nhưng không lưu được mã Cloud vào dữ liệu máy: {}",
            note.dn_code, cloud_note_id, stored.error().full_text());
    return result;
}

}  // namespace zarem::b2b
