#pragma once
// The purchase-order documents of the procurement view: the order itself,
// the goods receipt of the whole order and that of one delivery batch, each
// as PDF or workbook. The starters check the right and the view's one file
// job lock, ask for the path, and run the document job on the pool; the
// completions report through the view's notifications.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/vat_reports.h"
#include "db/connection.h"
#include "export/pdf/pdf_pipeline.h"
#include "export/purchase_order_document.h"
#include "models/result.h"

class QWidget;

namespace zarem::ui::procurement {

class ProcurementView;

// What a document job gets: copies taken when the export started.
struct PoDocumentJob {
    b2b::PurchaseOrderBundle po;
    std::optional<Supplier> supplier;  // as the view knew it; none: read or defaulted by the job
    std::filesystem::path output;
    bool pdf = true;
    db::SharedDatabase database;
};

struct PoBatchDocumentJob {
    PoDocumentJob job;
    b2b::GoodsReceiptBatch batch;
};

// ---------------------------------------------------------------------------
// Suggested file names

// The order code as part of a suggested name: path separators and control
// characters become "-", everything else (blanks, case) is kept.
std::string po_code_file_part(std::string_view code);
// Every character that is not an ASCII letter, digit or "-" becomes "_".
std::string file_safe_batch_key(std::string_view batch_key);

std::string purchase_order_export_file_name(std::string_view po_code, bool pdf);
std::string goods_receipt_export_file_name(std::string_view po_code, bool pdf);
std::string grn_batch_export_file_name(std::string_view po_code, std::string_view batch_key, bool pdf);

// ---------------------------------------------------------------------------
// Save dialogs (through the installed file chooser); none when cancelled.

std::optional<std::filesystem::path> choose_purchase_order_export_path(QWidget* parent, bool pdf,
                                                                       const std::string& proposed);
std::optional<std::filesystem::path> choose_goods_receipt_export_path(QWidget* parent, bool pdf,
                                                                      const std::string& proposed);
std::optional<std::filesystem::path> choose_goods_receipt_batch_export_path(QWidget* parent, bool pdf,
                                                                            std::string_view batch_label,
                                                                            const std::string& proposed);

// ---------------------------------------------------------------------------
// Document jobs (off the UI thread)

// The stored settings (the defaults when they cannot be read) and the
// supplier: the one handed over, else the order's supplier read by id (a
// read error counts as none), else one made from the order's supplier name.
PurchaseOrderDocumentInput read_po_document_input(const PoDocumentJob& job);

Status export_purchase_order_document(const PoDocumentJob& job,
                                      const pdf::PdfRenderOptions& options = pdf::default_pdf_render_options());
// One receipt batch prints under its own code, several as one note
// "GRN-{po} ({n} đợt)"; an order without receipt records (or whose
// receipts cannot be read) prints from its own lines.
Status export_goods_receipt_document(const PoDocumentJob& job,
                                     const pdf::PdfRenderOptions& options = pdf::default_pdf_render_options());
Status export_goods_receipt_batch(const PoBatchDocumentJob& job,
                                  const pdf::PdfRenderOptions& options = pdf::default_pdf_render_options());

// The jobs the starters run; tests replace them (a default-constructed set
// restores the real ones).
struct PoDocumentWriters {
    std::function<Status(const PoDocumentJob&)> purchase_order = [](const PoDocumentJob& j) {
        return export_purchase_order_document(j);
    };
    std::function<Status(const PoDocumentJob&)> goods_receipt = [](const PoDocumentJob& j) {
        return export_goods_receipt_document(j);
    };
    std::function<Status(const PoBatchDocumentJob&)> grn_batch = [](const PoBatchDocumentJob& j) {
        return export_goods_receipt_batch(j);
    };
};
PoDocumentWriters po_document_writers();
void set_po_document_writers(PoDocumentWriters writers);

// ---------------------------------------------------------------------------
// The view's flow

void start_purchase_order_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po, bool pdf);
void start_goods_receipt_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po, bool pdf);
void start_grn_batch_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po,
                            const b2b::GoodsReceiptBatch& batch, bool pdf);
// The save dialog closed without a path: the lock is released, nothing said.
void cancel_document_export(ProcurementView& view);

// Fills the view's three document entries of its purchase-order actions.
void install_po_document_hooks(ProcurementView& view);

}  // namespace zarem::ui::procurement
