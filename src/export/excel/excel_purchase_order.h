#pragma once
// The workbooks printed from a purchase order's own lines: the order for
// the supplier ("DonMuaHang"), each line valued at what is still owed, and
// the whole-order goods receipt ("PhieuNhapKho") of an order that has no
// receipt records yet. Amounts are formulas over the sheet's own cells.
#include <filesystem>

#include "export/purchase_order_document.h"
#include "models/result.h"

namespace zarem::excel {

Status export_purchase_order_xlsx(const PurchaseOrderDocumentInput& input, const std::filesystem::path& path);

Status export_po_lines_goods_receipt_xlsx(const PurchaseOrderDocumentInput& input,
                                          const std::filesystem::path& path);

}  // namespace zarem::excel
