/*
 * Changes the header data and lines of purchase orders, cancels them or closes them short, and
 * creates orders for stock. The functions that edit an existing order check the role, lock the
 * database, open an immediate transaction, read the order, test its state, write, and commit last,
 * so a return before the commit leaves the stored order as it was. AP payments set limits: they
 * freeze the supplier, stop a cancellation, and a recomputed total may not fall below them. Totals
 * are built per line, with VAT rounded on each line and sums that saturate.
 */
#include "db/b2b_ops/purchase_order_changes.h"

#include "db/b2b_ops/note_markers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/po_deposit_gate.h"
#include "db/b2b_ops/po_line_completion.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr const char* kExpectedDateFormatMessage =
    "Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.";
constexpr const char* kApDueDateFormatMessage = "Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.";

Status require_manage_po(const Actor& actor) {
    if (!procurement_permissions_for_role(actor.role).can_manage_po)
        return fail(kManagePurchaseOrderNotAllowedMessage);
    return {};
}

std::string missing_order_message(std::int64_t po_id) {
    return fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", po_id);
}

// Clamping before the cast keeps a large 64-bit value from wrapping: 250 becomes 100 and -5
// becomes 0.
std::int32_t clamp_vat(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 100)); }

// The tag and the reason after what was noted before, on its own line.
std::string tagged_note(std::string_view stored, std::string_view tag, std::string_view reason) {
    const std::string r = trim_text(reason);
    // Without a reason no tag is written either, and the stored note comes back untrimmed and
    // unchanged.
    if (r.empty()) return std::string(stored);
    const std::string old = trim_text(stored);
    std::string tagged = std::string(tag) + " " + r;
    return old.empty() ? tagged : old + "\n" + tagged;
}

// A negative cost counts as 0; 2.5 units at 1,000 give 2,500.
std::int64_t quantity_times_cost(double qty, std::int64_t cost) {
    return round_money(qty * static_cast<double>(std::max<std::int64_t>(cost, 0)));
}

}  // namespace

Status update_purchase_order_meta(const db::SharedDatabase& shared, const Actor& actor, const PoMetaChange& change) {
    ZTRY(require_manage_po(actor));
    const std::string expected = trim_text(change.expected_date);
    const std::string due = trim_text(change.ap_due_date);
    // A blank date passes and clears the stored one. A valid date is stored as typed apart from
    // the trimming, so both formats can stand in the column.
    if (!expected.empty() && !is_calendar_date_text(expected)) return fail(kExpectedDateFormatMessage);
    if (!due.empty() && !is_calendar_date_text(due)) return fail(kApDueDateFormatMessage);

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    std::string status, supplier_name;
    std::optional<std::int64_t> supplier_id;
    {
        auto st = ZTRY(db->prepare("SELECT status, supplier_id, supplier_name FROM purchase_orders WHERE id = ?1"));
        ZTRY(st.bind(1, change.po_id));
        if (!ZTRY(st.step())) return fail(missing_order_message(change.po_id));
        status = st.text_or(0);
        supplier_id = ZTRY(st.get_opt_i64(1));
        supplier_name = st.text_or(2);
    }
    if (status == "cancelled") return fail("Không thể chỉnh sửa đơn mua hàng đã hủy");
    const bool has_receipts =
        ZTRY(db->query_i64("SELECT EXISTS(SELECT 1 FROM goods_receipts WHERE po_id = ?1)", change.po_id))
            .value_or(0) != 0;
    const std::int64_t paid = ZTRY(sum_po_ap_payments(*db, change.po_id));

    // An id below 1 means the supplier stays. Sending the stored id again is accepted in any state
    // but cancelled and copies the supplier's current name; a different id needs a draft with no
    // receipts and no payment. An ordered PO of supplier 7 thus accepts 7 and refuses 8.
    if (change.supplier_id >= 1) {
        const bool same = supplier_id && *supplier_id == change.supplier_id;
        if (!same && !(status == "draft" && paid < 1 && !has_receipts))
            return fail(
                "Không thể thay đổi Nhà cung cấp sau khi đơn mua hàng đã xác nhận (ordered), đã nhập kho (GRN) "
                "hoặc đã thanh toán AP");
        auto name = ZTRY(db->query_text("SELECT COALESCE(NULLIF(company_name, ''), name) FROM suppliers WHERE id = ?1",
                                        change.supplier_id));
        if (!name) {
            // query_text gives none both for no row and for a NULL name; tell them apart.
            const bool exists =
                ZTRY(db->query_i64("SELECT COUNT(*) FROM suppliers WHERE id = ?1", change.supplier_id)).value_or(0) > 0;
            if (!exists) return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", change.supplier_id));
        }
        supplier_id = change.supplier_id;
        supplier_name = name.value_or(std::string());
    }
    // The dates and the note are written each time, so a caller must send the values it wants
    // kept; a blank one empties the column.
    ZTRY(db->execute(
        "UPDATE purchase_orders SET supplier_id = ?1, supplier_name = ?2, expected_date = ?3, ap_due_date = ?4, "
        "note = ?5, updated_at = ?6 WHERE id = ?7",
        supplier_id, supplier_name, expected, due, trim_text(change.note), utc_now_rfc3339(), change.po_id));
    ZTRY(tx.commit());
    return {};
}

Result<PurchaseOrderBundle> update_purchase_order_lines(const db::SharedDatabase& shared, const Actor& actor,
                                                        std::int64_t po_id,
                                                        const std::vector<NewPurchaseOrderLine>& lines) {
    ZTRY(require_manage_po(actor));
    if (lines.empty()) return fail("Đơn mua hàng (PO) phải có ít nhất 1 dòng vật tư");
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    std::optional<PurchaseOrderBundle> found = ZTRY(load_purchase_order_with_supplier(*db, po_id));
    if (!found) return fail(missing_order_message(po_id));
    const PurchaseOrder& po = found->order;
    if (po.status != "draft" && po.status != "ordered")
        return fail(fmt::format(
            "Chỉ được sửa dòng vật tư khi PO ở trạng thái Nháp (draft) hoặc Đã đặt (ordered) — hiện tại: {}",
            po.status));
    double history = 0.0;
    // Rejected goods count as history too: 0 received and 2 rejected blocks the edit. The rewrite
    // below deletes the lines, and these quantities would go with them.
    for (const PurchaseOrderItem& l : found->items) history += l.received_qty + l.rejected_qty;
    if (history > kZeroQtyEpsilon)
        return fail(fmt::format(
            "Đơn mua hàng {} đã có lịch sử nhận/từ chối hàng — không thể sửa lại danh sách dòng vật tư.",
            po.po_code));
    // The rate handed to the line completion is the supplier's own, or 10 percent when no supplier
    // was loaded with the order.
    const std::int32_t default_vat = found->supplier ? clamp_vat(found->supplier->default_vat_percent) : 10;
    const SalesPolicy policy = ZTRY(load_sales_policy(*db));
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);

    for (const NewPurchaseOrderLine& line : lines) {
        // The negated comparison refuses NaN as well as zero and negatives; isfinite is needed for
        // positive infinity, which would pass the comparison.
        if (!std::isfinite(line.ordered_qty) || !(line.ordered_qty > kZeroQtyEpsilon))
            return fail("Số lượng đặt mua phải lớn hơn 0");
        // A line bought for stock has no sales order whose deposit could block it.
        if (!line.sales_order_item_id) continue;
        const std::optional<SoDepositRow> row = ZTRY(read_so_deposit_row(*db, *line.sales_order_item_id));
        // The editor judges the money alone: a status marked by hand does
        // not open the gate here.
        if (row && so_deposit_blocks(*row, tolerance, false))
            return fail(fmt::format("Cổng Tài chính chặn cập nhật PO: Đơn hàng {} chưa đủ cọc ({}/{} đ).",
                                    row->so_code, money_message_text(row->deposit_paid), money_message_text(row->deposit_required)));
    }

    // The list is replaced, not merged, so the old line ids cannot be relied on even for lines
    // that look the same. The transaction brings the old lines back if a later step fails.
    ZTRY(db->execute("DELETE FROM purchase_order_items WHERE po_id = ?1", po_id));
    std::int64_t total = 0;
    {
        auto st = ZTRY(db->prepare(kInsertPoLineSql));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const CompletedPoLine l = ZTRY(complete_po_line_from_catalog(*db, lines[i], default_vat, i + 1));
            // VAT is rounded per line before it is added, as in the close-short total, so both
            // give the same sum for the same lines. A line of 1,000,000 at 8 percent adds
            // 1,080,000.
            total = add_money_saturating(
                total, add_money_saturating(l.line_total, percent_of_amount_rounded(l.line_total, l.vat_percent)));
            // SQLite refuses new bindings on a statement that has run until it is reset; on the
            // first pass this changes nothing.
            st.reset();
            ZTRY(st.bind_all(po_id, l.catalog_item_id, l.sales_order_item_id, l.sku, l.item_name, l.unit,
                             l.ordered_qty, l.unit_cost, l.line_total, static_cast<std::int64_t>(l.vat_percent)));
            ZTRY(st.run());
        }
    }
    const std::int64_t paid = ZTRY(sum_po_ap_payments(*db, po_id));
    // This can be judged after the insert because the failed return undoes the transaction. With
    // 5,000,000 paid, a new total of 4,900,000 is refused and 5,000,000 is accepted.
    if (total < paid)
        return fail(fmt::format("Tổng giá trị PO mới ({} đ) nhỏ hơn số tiền đã thanh toán AP ({} đ). Vui lòng hủy "
                                "hoặc điều chỉnh phiếu chi trước.",
                                money_message_text(total), money_message_text(paid)));
    ZTRY(db->execute("UPDATE purchase_orders SET total_amount = ?1, updated_at = ?2 WHERE id = ?3", total,
                     utc_now_rfc3339(), po_id));
    // Read inside the transaction, so the caller gets the lines just inserted with their ids, and
    // a failed read leaves the old lines in place.
    std::optional<PurchaseOrderBundle> reread = ZTRY(load_purchase_order_with_supplier(*db, po_id));
    if (!reread) return fail("Không thể đọc lại đơn mua hàng sau khi cập nhật");
    ZTRY(tx.commit());
    return std::move(*reread);
}

Status close_short_or_cancel_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                            std::int64_t po_id, bool close_short, std::string_view reason) {
    ZTRY(require_manage_po(actor));
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    std::optional<PurchaseOrderBundle> found = ZTRY(load_purchase_order_with_supplier(*db, po_id));
    if (!found) return fail(missing_order_message(po_id));
    const PurchaseOrder& po = found->order;
    if (po.status == "cancelled") return fail(fmt::format("Đơn mua hàng {} đã bị hủy trước đó", po.po_code));
    double received = 0.0;
    // Rejected quantities are left out, so an order whose goods were all rejected counts as not
    // received and can still be cancelled if nothing was paid.
    for (const PurchaseOrderItem& l : found->items) received += l.received_qty;
    const std::string now = utc_now_rfc3339();
    const std::string note = tagged_note(po.note, close_short ? kNoteMarkerPoClosedShort : kNoteMarkerPoCancelled, reason);
    const std::int64_t paid = ZTRY(sum_po_ap_payments(*db, po_id));

    // A full cancellation changes the status and the note but keeps the lines and the total as
    // they were.
    if (!close_short) {
        if (received > kZeroQtyEpsilon)
            return fail(fmt::format("Đơn mua hàng {} đã nhập kho ({}), không thể hủy toàn bộ. Vui lòng chọn Đóng "
                                    "thiếu (Close Short).",
                                    po.po_code, quantity_message_text(received)));
        if (paid >= 1)
            return fail(fmt::format(
                "Đơn mua hàng {} đã có thanh toán AP ({} đ), vui lòng hủy phiếu chi trước khi hủy PO.", po.po_code,
                money_message_text(paid)));
        ZTRY(db->execute("UPDATE purchase_orders SET status = 'cancelled', note = ?1, updated_at = ?2 WHERE id = ?3",
                         note, now, po_id));
        ZTRY(tx.commit());
        return {};
    }

    // Receipts are booked by line id; a snapshot whose line was rewritten
    // since still finds its line by SKU, the first line of that SKU.
    std::unordered_set<std::int64_t> ids;
    std::unordered_map<std::string, std::int64_t> by_sku;
    for (const PurchaseOrderItem& l : found->items) {
        ids.insert(l.id);
        if (std::string sku = trim_text(l.sku); !sku.empty()) by_sku.emplace(std::move(sku), l.id);
    }
    struct Booked {
        std::int64_t value = 0;
        double qty = 0.0;
    };
    std::unordered_map<std::int64_t, Booked> booked;
    {
        auto st = ZTRY(db->prepare("SELECT lines_json FROM goods_receipts WHERE po_id = ?1"));
        ZTRY(st.bind(1, po_id));
        while (ZTRY(st.step())) {
            auto snapshots = parse_goods_receipt_lines_json(st.text_or(0));
            // A snapshot that cannot be read or matched adds nothing to booked. Its quantity is
            // then part of r - b.qty below and is valued at the order line's unit cost instead.
            if (!snapshots) continue;
            for (const GoodsReceiptLineSnapshot& s : *snapshots) {
                if (!(s.received_qty > kZeroQtyEpsilon)) continue;
                std::int64_t target = 0;
                if (ids.contains(s.po_item_id)) {
                    target = s.po_item_id;
                } else if (auto it = by_sku.find(trim_text(s.sku)); it != by_sku.end()) {
                    target = it->second;
                } else {
                    continue;
                }
                // The value stored on the receipt goes first, even if it differs from quantity
                // times cost; the product stands in when that value is below 1.
                const std::int64_t value =
                    s.line_value >= 1 ? s.line_value : quantity_times_cost(s.received_qty, s.unit_cost);
                Booked& b = booked[target];
                b.value = add_money_saturating(b.value, value);
                b.qty += s.received_qty;
            }
        }
    }
    {
        auto st = ZTRY(db->prepare("UPDATE purchase_order_items SET ordered_qty = ?1, line_total = ?2 WHERE id = ?3"));
        for (const PurchaseOrderItem& l : found->items) {
            const Booked b = booked.contains(l.id) ? booked[l.id] : Booked{};
            const double r = l.received_qty;
            // The line shrinks to what arrived, rejected goods included, but not below what was
            // received. Ordered 10, received 6, rejected 1 gives max(6, min(10, 7)) = 7; ordered
            // 10, received 12 gives 12.
            const double qty = std::max(r, std::min(l.ordered_qty, r + l.rejected_qty));
            // The booked value counts first and just the rest is priced at the line's cost;
            // rejected goods add nothing. With 6 received, 4 of them booked for 400,000 and a cost
            // of 110,000, the line is 400,000 + 2 × 110,000 = 620,000. If more was booked than
            // received, the rest is 0.
            const std::int64_t line_total =
                add_money_saturating(b.value, quantity_times_cost(std::max(r - b.qty, 0.0), l.unit_cost));
            st.reset();
            ZTRY(st.bind_all(qty, line_total, l.id));
            ZTRY(st.run());
        }
    }
    std::int64_t total = 0;
    {
        auto st = ZTRY(db->prepare("SELECT line_total, vat_percent FROM purchase_order_items WHERE po_id = ?1"));
        ZTRY(st.bind(1, po_id));
        while (ZTRY(st.step())) {
            const std::int64_t line = st.i64_or(0, 0);
            const std::int32_t vat = clamp_vat(st.i64_or(1, 0));
            total = add_money_saturating(total, add_money_saturating(line, percent_of_amount_rounded(line, vat)));
        }
    }
    if (received <= kZeroQtyEpsilon && paid >= 1)
        return fail(fmt::format("Đơn mua hàng {} chưa nhập kho nhưng đã có thanh toán AP ({} đ) — vui lòng hủy phiếu "
                                "chi trước khi đóng thiếu / hủy PO.",
                                po.po_code, money_message_text(paid)));
    if (total < paid)
        return fail(fmt::format("Tổng giá trị thực nhận sau Đóng thiếu ({} đ) nhỏ hơn số tiền đã thanh toán AP ({} "
                                "đ). Vui lòng hủy/điều chỉnh phiếu chi trước.",
                                money_message_text(total), money_message_text(paid)));
    // Closing short an order that received nothing leaves it cancelled, not closed; its note, when
    // a reason was given, still carries the closed-short marker.
    const char* status = received > kZeroQtyEpsilon ? "closed" : "cancelled";
    ZTRY(db->execute(
        "UPDATE purchase_orders SET status = ?1, total_amount = ?2, note = ?3, updated_at = ?4 WHERE id = ?5",
        std::string(status), total, note, now, po_id));
    ZTRY(tx.commit());
    return {};
}

Result<PurchaseOrderBundle> create_standalone_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                                             const NewPurchaseOrder& order) {
    ZTRY(require_manage_po(actor));
    NewPurchaseOrder stock = order;
    // A stock order serves no sales order, whatever the caller put in.
    for (NewPurchaseOrderLine& l : stock.lines) l.sales_order_item_id.reset();
    // A creator given by the caller is kept; the actor fills in for an empty one.
    if (stock.created_by_id.empty()) stock.created_by_id = actor.user_id;
    return create_and_confirm_purchase_order(shared, actor, stock);
}

}  // namespace zarem::b2b
