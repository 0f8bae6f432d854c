#pragma once
// The goods-receipt note and inspection record of one receiving batch as a
// workbook ("PhieuNhapKho"): received lines with ordered, accepted and
// rejected quantities, and formulas that keep the inventory value (goods
// plus landed cost, account 156) apart from what the supplier is owed
// (goods plus input VAT, account 331).
#include <filesystem>

#include "export/pdf/pdf_goods_receipt.h"
#include "models/result.h"

namespace zarem::excel {

// The batch as the procurement dialog hands it over; the PDF of the same
// batch takes the same input.
using GoodsReceiptBatchInput = pdf::GoodsReceiptPdfInput;

Status export_grn_batch_xlsx(const GoodsReceiptBatchInput& input, const std::filesystem::path& path);

}  // namespace zarem::excel
