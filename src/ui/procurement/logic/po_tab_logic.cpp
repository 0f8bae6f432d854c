/*
 * Works out what the purchase-order list shows: per-order figures, chip counts, filter results,
 * cell texts and the actions a row offers. compute_po_figures sums an order and
 * apply_supplier_ledger may then replace its open amount; counts and filters read the result.
 * refresh_po_list_cache keeps this in a PoListCache, rebuilt when the data version changes, while
 * prepare_po_list_cache builds the same figures ahead and adopt_po_list_cache installs them.
 * Figures are matched to orders by position, so both must come from the same order list. Rights
 * derived by po_row_rights feed po_main_action and po_row_menu.
 */
#include "ui/procurement/logic/po_tab_logic.h"

#include <fmt/format.h>

#include "ui/procurement/logic/procurement_helpers.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

constexpr double kQtyEpsilon = 1e-9;

// Drafts are included, so a draft appears under the Open chip and can be late in po_is_late.
bool awaiting(std::string_view s) { return s == "draft" || s == "ordered" || s == "partially_received"; }
bool received_status(std::string_view s) { return s == "received" || s == "closed" || s == "closed_short"; }

}  // namespace

PoFigures compute_po_figures(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts) {
    PoFigures f;
    if (receipts) {
        f.ap = b2b::compute_po_received_value_with_vat(po, *receipts);
        f.receipt_count = receipts->size();
    } else {
        f.ap = b2b::compute_po_received_value_with_vat(po, {});
    }
    std::vector<std::string_view> fields{po.order.po_code, po.order.supplier_name, po.order.vendor_invoice_no,
                                         po.order.note};
    fields.reserve(4 + 2 * po.items.size());
    for (const PurchaseOrderItem& line : po.items) {
        f.ordered += line.ordered_qty;
        f.received += line.received_qty;
        f.rejected += line.rejected_qty;
        fields.push_back(line.sku);
        fields.push_back(line.item_name);
    }
    f.haystack = prepare_search_row(std::span<const std::string_view>(fields));
    return f;
}

// Replaces ap_remaining with the part the supplier's ledger leaves open on this order. The figure
// from compute_po_figures stands when there is no ledger, no supplier, no entry for it, or the
// order is cancelled. Must run before the chips are counted, because the ApUnpaid and ApOverdue
// tests read ap_remaining.
void apply_supplier_ledger(b2b::PoApFigures& ap, const PurchaseOrder& po, const ApBySupplier* ledger) {
    if (!ledger || !po.supplier_id || po.status == "cancelled") return;
    const auto it = ledger->find(*po.supplier_id);
    if (it == ledger->end()) return;
    ap.ap_remaining = b2b::ledger_open_on_po(it->second, po.id);
}

// Filters overlap, so chip counts need not add up to All: an ordered purchase with 500 đ open and
// a due date before today passes Open, ApUnpaid and ApOverdue. An open amount of 0 or less counts
// as settled.
bool po_passes_status_filter(PoStatusFilter filter, const PurchaseOrder& po, const b2b::PoApFigures& ap,
                             std::string_view today) {
    const std::string_view s = po.status;
    switch (filter) {
        case PoStatusFilter::All: return true;
        case PoStatusFilter::Draft: return s == "draft";
        case PoStatusFilter::Open: return awaiting(s);
        case PoStatusFilter::Received: return received_status(s);
        case PoStatusFilter::ApUnpaid: return s != "cancelled" && ap.ap_remaining >= 1;
        case PoStatusFilter::ApOverdue:
            return s != "cancelled" && ap.ap_remaining >= 1 && trimmed_text_before(po.ap_due_date, today);
        case PoStatusFilter::Cancelled: return s == "cancelled";
    }
    return false;
}

// Computes the figures anew for a single order and takes no supplier ledger, so the AP filters
// here test the amount from compute_po_received_value_with_vat.
bool purchase_order_matches_filter(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts,
                                   PoStatusFilter filter, std::string_view query, std::string_view today) {
    const PoFigures f = compute_po_figures(po, receipts);
    if (!po_passes_status_filter(filter, po.order, f.ap, today)) return false;
    return prepared_row_matches(f.haystack, prepare_search_query(query));
}

PoChipCounts count_po_chips(const std::vector<b2b::PurchaseOrderBundle>& orders,
                            const std::vector<PoFigures>& figures, std::string_view today) {
    PoChipCounts counts{};
    // The inner index is cast to a filter, which relies on PoStatusFilter running from 0 without
    // gaps up to kPoStatusFilterCount. Stopping at the shorter list keeps both lookups in range.
    for (std::size_t i = 0; i < orders.size() && i < figures.size(); ++i)
        for (std::size_t c = 0; c < kPoStatusFilterCount; ++c)
            if (po_passes_status_filter(static_cast<PoStatusFilter>(c), orders[i].order, figures[i].ap, today))
                ++counts[c];
    return counts;
}

std::string_view po_status_filter_chip_id(PoStatusFilter filter) {
    switch (filter) {
        case PoStatusFilter::All: return "po-f-all";
        case PoStatusFilter::Draft: return "po-f-draft";
        case PoStatusFilter::Open: return "po-f-open";
        case PoStatusFilter::Received: return "po-f-recv";
        case PoStatusFilter::ApUnpaid: return "po-f-ap-unpaid";
        case PoStatusFilter::ApOverdue: return "po-f-ap-overdue";
        case PoStatusFilter::Cancelled: return "po-f-cancelled";
    }
    return "po-f-all";
}

std::string po_status_filter_chip_label(PoStatusFilter filter, std::size_t count) {
    const char* t = "Tất cả ({})";
    switch (filter) {
        case PoStatusFilter::All: break;
        case PoStatusFilter::Draft: t = "Nháp ({})"; break;
        case PoStatusFilter::Open: t = "Đang chờ nhập ({})"; break;
        case PoStatusFilter::Received: t = "Đã nhập đủ ({})"; break;
        case PoStatusFilter::ApUnpaid: t = "Còn nợ AP ({})"; break;
        case PoStatusFilter::ApOverdue: t = "Quá hạn AP ({})"; break;
        case PoStatusFilter::Cancelled: t = "Đã hủy ({})"; break;
    }
    return fmt::format(fmt::runtime(t), format_count(count));
}

std::string_view po_status_label(std::string_view status) {
    if (status == "draft") return "Nháp";
    if (status == "ordered") return "Đã đặt NCC";
    if (status == "partially_received") return "Nhập một phần";
    if (status == "received") return "Đã nhập đủ";
    if (status == "closed" || status == "closed_short") return "Đóng thiếu";
    if (status == "cancelled") return "Đã hủy";
    return "Đang xử lý";
}

// Rejected goods count too: a delivery refused in full, with received 0 and rejected 5, still
// makes this true.
bool po_lines_have_receipts(const std::vector<PurchaseOrderItem>& items) {
    for (const PurchaseOrderItem& l : items)
        if (l.received_qty > 0 || l.rejected_qty > 0) return true;
    return false;
}

bool po_is_late(const PurchaseOrder& po, std::string_view today) {
    return awaiting(po.status) && trimmed_text_before(po.expected_date, today);
}

bool po_ap_overdue(const PurchaseOrder& po, const b2b::PoApFigures& ap, std::string_view today) {
    // Has to stay the same test as ApOverdue in po_passes_status_filter, or a row could be marked
    // overdue and be absent from that filter.
    return ap.ap_remaining >= 1 && po.status != "cancelled" && trimmed_text_before(po.ap_due_date, today);
}

std::string po_grn_progress_text(const PoFigures& f) {
    // 3 of 10 in two receipts reads "3/10 (2 đợt)"; with one receipt or none it is "3/10".
    if (f.receipt_count >= 2)
        return fmt::format("{}/{} ({} đợt)", format_quantity(f.received), format_quantity(f.ordered), format_count(f.receipt_count));
    return fmt::format("{}/{}", format_quantity(f.received), format_quantity(f.ordered));
}

std::string po_cell_text(const b2b::PurchaseOrderBundle& po, const PoFigures& figures, std::string_view key) {
    const PurchaseOrder& o = po.order;
    if (key == "po_code") return o.po_code;
    if (key == "supplier") return o.supplier_name;
    if (key == "dates") return format_date_dmy(is_blank(o.expected_date) ? o.order_date : o.expected_date);
    if (key == "grn_progress") return po_grn_progress_text(figures);
    if (key == "total") return format_thousands_dot(o.total_amount) + " đ";
    if (key == "ap_rem") return format_thousands_dot(figures.ap.ap_remaining) + " đ";
    if (key == "status") return std::string(po_status_label(o.status));
    return {};
}

PoRowRights po_row_rights(const PurchaseOrder& po, const PoFigures& f, const ProcurementPermissions& perms) {
    PoRowRights r;
    r.is_draft = po.status == "draft";
    // Received and rejected quantities both block line edits, while cancelling looks at received
    // goods and payments alone: with 0 received and 5 rejected, an unpaid ordered PO can be
    // cancelled but not have its lines edited.
    r.lines_editable = perms.can_manage_po && (po.status == "draft" || po.status == "ordered") &&
                       f.received <= kQtyEpsilon && f.rejected <= kQtyEpsilon;
    r.cancellable = perms.can_manage_po && po.status != "cancelled" && po.ap_paid_amount <= 0 &&
                    f.received <= kQtyEpsilon;
    r.closable_short = perms.can_manage_po && po.status == "partially_received";
    r.receivable = perms.can_receive_goods && (po.status == "ordered" || po.status == "partially_received");
    return r;
}

PoMainAction po_main_action(const PoRowRights& rights, const ProcurementPermissions& perms) {
    // po_row_rights never sets is_draft and receivable together, so the order of these two tests
    // does not matter; a draft without can_manage_po falls through to View.
    if (rights.is_draft && perms.can_manage_po) return PoMainAction::Confirm;
    if (rights.receivable) return PoMainAction::Receive;
    return PoMainAction::View;
}

std::vector<PoMenuItem> po_row_menu(const b2b::PurchaseOrderBundle& po, const PoRowRights& rights,
                                    const ProcurementPermissions& perms) {
    std::vector<PoMenuItem> out;
    const bool cancelled = po.order.status == "cancelled";
    // A draft lists line editing first, an ordered PO after the header entry below; the opposite
    // is_draft tests keep it from appearing twice.
    if (rights.is_draft && rights.lines_editable) out.push_back(PoMenuItem::EditLines);
    // Added without a condition, so no later separator can open the menu.
    out.push_back(PoMenuItem::Detail);
    if (perms.can_manage_po && !cancelled) out.push_back(PoMenuItem::EditHeader);
    if (rights.lines_editable && !rights.is_draft) out.push_back(PoMenuItem::EditLines);
    if (perms.can_record_ap && !cancelled) out.push_back(PoMenuItem::ApInvoicePayment);
    if (perms.can_export_documents) {
        out.push_back(PoMenuItem::Separator);
        out.push_back(PoMenuItem::ExportPdf);
        out.push_back(PoMenuItem::ExportXlsx);
        if (po_lines_have_receipts(po.items)) {
            out.push_back(PoMenuItem::GoodsReceiptPdf);
            out.push_back(PoMenuItem::GoodsReceiptXlsx);
        }
    }
    // The separator is added only when an entry follows it, so the menu does not end on one.
    if (rights.closable_short || rights.cancellable) {
        out.push_back(PoMenuItem::Separator);
        if (rights.closable_short) out.push_back(PoMenuItem::CloseShort);
        if (rights.cancellable) out.push_back(PoMenuItem::Cancel);
    }
    return out;
}

std::string_view po_menu_item_label(PoMenuItem item) {
    switch (item) {
        case PoMenuItem::EditLines: return "Sửa dòng hàng PO";
        case PoMenuItem::Detail: return "Chi tiết PO & Lô GRN";
        case PoMenuItem::EditHeader: return "Sửa thông tin PO";
        case PoMenuItem::ApInvoicePayment: return "HĐ đầu vào & TT NCC (AP)";
        case PoMenuItem::Separator: return "";
        case PoMenuItem::ExportPdf: return "Xuất PDF PO";
        case PoMenuItem::ExportXlsx: return "Xuất Excel PO";
        case PoMenuItem::GoodsReceiptPdf: return "In Phiếu nhập tổng (PDF)";
        case PoMenuItem::GoodsReceiptXlsx: return "Phiếu nhập (Excel)";
        case PoMenuItem::CloseShort: return "Đóng thiếu PO";
        case PoMenuItem::Cancel: return "Hủy PO";
    }
    return "";
}

// Runs the same steps as the rebuild in refresh_po_list_cache, but into an object of its own. It
// leaves data_version and matching alone; adopt_po_list_cache sets the version and the next
// refresh fills the matches.
std::shared_ptr<PoListCache> prepare_po_list_cache(const std::vector<b2b::PurchaseOrderBundle>& orders,
                                                   const ReceiptsByPo& receipts, std::string_view today,
                                                   const ApBySupplier* ledger) {
    auto prepared = std::make_shared<PoListCache>();
    prepared->figures.reserve(orders.size());
    for (const auto& po : orders) {
        const auto it = receipts.find(po.order.id);
        prepared->figures.push_back(compute_po_figures(po, it == receipts.end() ? nullptr : &it->second));
        apply_supplier_ledger(prepared->figures.back().ap, po.order, ledger);
    }
    prepared->today = std::string(today);
    prepared->counts = count_po_chips(orders, prepared->figures, today);
    return prepared;
}

bool adopt_po_list_cache(PoListCache& cache, std::shared_ptr<PoListCache> prepared, std::uint64_t data_version,
                         std::size_t order_count) {
    // A different row count means the figures belong to another list; the cache is then left as it
    // was.
    if (!prepared || prepared->figures.size() != order_count) return false;
    // Moves the contents out, so another holder of prepared must not rely on them afterwards.
    cache = std::move(*prepared);
    cache.data_version = data_version;
    cache.matching.clear();
    return true;
}

// Works in three stages with their own triggers: figures when the version or the row count
// changes, counts when the day changes, matches on each call. The caller has to change
// data_version when orders, receipts or the ledger change, because nothing else about the data is
// compared.
void refresh_po_list_cache(PoListCache& cache, std::uint64_t data_version,
                           const std::vector<b2b::PurchaseOrderBundle>& orders, const ReceiptsByPo& receipts,
                           PoStatusFilter filter, std::string_view query, std::string_view today,
                           const ApBySupplier* ledger) {
    if (cache.data_version != data_version || cache.figures.size() != orders.size()) {
        cache.figures.clear();
        cache.figures.reserve(orders.size());
        for (const auto& po : orders) {
            const auto it = receipts.find(po.order.id);
            cache.figures.push_back(compute_po_figures(po, it == receipts.end() ? nullptr : &it->second));
            apply_supplier_ledger(cache.figures.back().ap, po.order, ledger);
        }
        cache.data_version = data_version;
        // Empties the day so that the test below sees a difference and recounts the chips even on
        // the same date.
        cache.today.clear();
    }
    if (cache.today != today) {
        cache.today = std::string(today);
        cache.counts = count_po_chips(orders, cache.figures, today);
    }
    const PreparedSearchQuery q = prepare_search_query(query);
    cache.matching.clear();
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (!po_passes_status_filter(filter, orders[i].order, cache.figures[i].ap, today)) continue;
        if (!q.words.empty() && !prepared_row_matches(cache.figures[i].haystack, q)) continue;
        // Positions into orders, in ascending order, so the filtered list keeps the sequence it
        // was given.
        cache.matching.push_back(i);
    }
}

}  // namespace zarem::ui::procurement
