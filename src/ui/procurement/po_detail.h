#pragma once
// The detail dialog of one purchase order: what its render reads, free of
// widgets, so that the flow steps and the flags can be checked alone.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/vat_reports.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui::procurement {

// The receipt batches of the opened order, loaded once per opening.
struct PoDetailBatchState {
    std::vector<b2b::GoodsReceiptBatch> batches;
    std::optional<std::string> load_error;
    bool loading = true;
};
void apply_po_grn_batches(PoDetailBatchState& state, Result<std::vector<b2b::GoodsReceiptBatch>> result);

// Every receipt of the batches, batch after batch.
std::vector<GoodsReceipt> next_flattened_goods_receipt(const std::vector<b2b::GoodsReceiptBatch>& batches);
// Whether any line of any order was bought for a sales-order line.
bool any_po_line_linked_to_so_item(const std::vector<b2b::PurchaseOrderBundle>& orders);

struct PoDetailFlags {
    b2b::PoApFigures ap;
    double ordered = 0.0;
    double received = 0.0;
    double rejected = 0.0;
    bool cancelled = false;
    bool has_receipts = false;
    bool late = false;
    bool ap_overdue = false;
    bool ap_settled = false;
};
// The figures from the loaded batches' receipts, else from the cached ones.
PoDetailFlags compute_po_detail_flags(const b2b::PurchaseOrderBundle& po, const PoDetailBatchState& state,
                                      const std::vector<GoodsReceipt>& cached_receipts, std::string_view today);
// Shortage, order, receipt, invoice, payment.
std::array<FlowStepState, 5> po_detail_flow_states(const b2b::PurchaseOrderBundle& po, const PoDetailFlags& flags);

}  // namespace zarem::ui::procurement
