// The purchase-order documents: suggested names, save dialogs, the jobs
// that read what a document needs and pick its writer, and the view's flow
// with its one file-job lock and notifications.
#include "ui/procurement/po_documents.h"

#include <mutex>

#include <QPointer>
#include <QString>

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "db/suppliers.h"
#include "export/excel/excel_goods_receipt.h"
#include "export/excel/excel_purchase_order.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_purchase_order.h"
#include "models/money.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/procurement/procurement_view.h"
#include "ui/quote_builder/quote_export.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace fs = std::filesystem;

namespace {

// The view need not end in a null character, so its length is passed along instead of being
// searched for.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* kind_label(bool pdf) { return pdf ? "PDF" : "Excel"; }
// The suggested name, the dialog filter and the extension added after the dialog all take their
// ending from here, so the three agree.
const char* extension_of(bool pdf) { return pdf ? "pdf" : "xlsx"; }

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so the lock is ready however early a caller needs it.
std::mutex& writers_mutex() {
    static std::mutex m;
    return m;
}
// Hands out a bare reference to the shared writers. Callers hold writers_mutex() for as long as
// they use it.
PoDocumentWriters& writers_slot() {
    static PoDocumentWriters writers;
    return writers;
}

// Shows the save dialog for one format. A dismissed dialog and an empty path both come back as
// nullopt, so callers have a single "nothing chosen" case to test.
std::optional<fs::path> choose_path(QWidget* parent, std::string title, bool pdf, const std::string& proposed) {
    const FileDialogRequest request{
        qs(title), qs(proposed),
        qs(fmt::format("{} (*.{})", pdf ? kPdfFilterName : kXlsxFilterName, extension_of(pdf)))};
    auto chosen = file_chooser()->choose_save_path(parent, request);
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen;
}

// The file buttons of the view watch the lock; the tab redraws queued.
void redraw(ProcurementView& view) {
    // Listeners of changed() are told first. The full render waits for the event loop, so it does
    // not run inside the handler that called redraw, and it checks the pointer again because the
    // view can be destroyed in between.
    Q_EMIT view.changed();
    QPointer<ProcurementView> self(&view);
    QMetaObject::invokeMethod(
        &view,
        [self] {
            if (self) self->render_procurement_view();
        },
        Qt::QueuedConnection);
}

// The supplier printed on the document: the bundle's, else the view's
// loaded record of the order's supplier.
std::optional<Supplier> supplier_for_export(const ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    if (po.supplier) return po.supplier;
    if (po.order.supplier_id)
        for (const auto& s : view.all_suppliers)
            if (s.id == *po.order.supplier_id) return s;
    // Not final: read_po_document_input tries the database next, then falls back to a supplier
    // derived from the order.
    return std::nullopt;
}

// What differs between the exports; run_document_export supplies the rest. The callbacks run after
// the starting function has returned, and work runs in the background, so they must own what they
// use and capture no reference to the view or the order.
struct DocumentExport {
    std::function<std::optional<fs::path>(QWidget*)> choose;
    bool pdf = true;
    // Left unset when no progress toast is wanted.
    std::optional<std::string> progress;
    std::function<std::string(const std::string& path)> success;
    std::function<std::string(const std::string& error)> failure;
    std::function<Status(const fs::path& output)> work;
};

// The steps every export shares once its refusals are passed.
void run_document_export(ProcurementView& view, DocumentExport e) {
    // Taken before the dialog opens, because the dialog's event loop still delivers clicks. A
    // second export started meanwhile is refused by may_start.
    view.file_job_busy = true;
    redraw(view);
    // From here on the view is reached through the guard, since the reference may dangle once
    // choose returns.
    QPointer<ProcurementView> guard(&view);
    const auto chosen = e.choose(view.window());
    // The dialog runs the event loop: the view may be gone when it returns.
    if (!guard) return;
    // No background job will run to release the lock, so it is released here.
    if (!chosen) {
        cancel_document_export(*guard);
        return;
    }
    const fs::path output = quote_builder::with_extension_if_missing(*chosen, extension_of(e.pdf));
    // Stays null for an export without progress text, and is passed to the completion either way.
    // As a QPointer it also turns null if the toast is destroyed while the work runs.
    QPointer<ToastWidget> progress;
    if (e.progress) progress = push_progress_toast(guard->window(), qs(*e.progress));
    // The work gets only its own captures and the path. Everything that touches widgets is left to
    // the completion, which is handed the view.
    run_in_background(
        guard.data(), [work = std::move(e.work), output] { return work(output); },
        [output, success = std::move(e.success), failure = std::move(e.failure), progress](ProcurementView& v,
                                                                                          Status done) {
            close_progress_toast(progress);
            // Released on failure as well as success, and before the redraw below so that the file
            // buttons are drawn enabled again.
            v.file_job_busy = false;
            if (!done)
                push_error_toast(v.window(), qs(failure(done.error().full_text())));
            else
                push_file_saved_toast(v.window(), qs(success(output.string())), output);
            redraw(v);
        });
}

// Every start function asks this first: the user needs the export permission, and one file job at
// a time may run per view.
bool may_start(const ProcurementView& view) { return view.permissions().can_export_documents && !view.file_job_busy; }

}  // namespace

// ---------------------------------------------------------------------------

std::string po_code_file_part(std::string_view code) {
    // Replaces path separators and control characters with '-', so a code cannot add folders to
    // the suggested name: "PO/24\7" becomes "PO-24-7". Other characters stay, spaces and accented
    // letters included.
    std::string out;
    out.reserve(code.size());
    for (const char c : code) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass the "below
        // 0x20" test. Unsigned, they are 0x80 or more and are kept, so Vietnamese text survives.
        const auto u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) ? '-' : c;
    }
    return out;
}

// Stricter than po_code_file_part: only ASCII letters, digits and '-' remain. "A/1 b" becomes
// "A_1_b". Different keys can therefore give the same name.
std::string file_safe_batch_key(std::string_view batch_key) {
    std::string out;
    std::size_t pos = 0;
    while (pos < batch_key.size()) {
        // Decoding moves pos past the whole character, which is what ends the loop. It also makes
        // a multi-byte letter one '_' rather than one per byte.
        const char32_t c = decode_utf8_at(batch_key, pos);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        // The cast loses nothing, as every kept character is ASCII.
        out += keep ? static_cast<char>(c) : '_';
    }
    return out;
}

std::string purchase_order_export_file_name(std::string_view po_code, bool pdf) {
    return fmt::format("{}.{}", po_code_file_part(po_code), extension_of(pdf));
}

// The code is trimmed before cleaning, so " PO/7 " gives "GRN-PO-7.pdf".
std::string goods_receipt_export_file_name(std::string_view po_code, bool pdf) {
    return fmt::format("GRN-{}.{}", po_code_file_part(trim_text(po_code)), extension_of(pdf));
}

// Underscores separate the parts here: order "PO/7" with batch "L 1" gives "GRN_PO-7_L_1.pdf".
std::string grn_batch_export_file_name(std::string_view po_code, std::string_view batch_key, bool pdf) {
    return fmt::format("GRN_{}_{}.{}", po_code_file_part(po_code), file_safe_batch_key(batch_key), extension_of(pdf));
}

std::optional<fs::path> choose_purchase_order_export_path(QWidget* parent, bool pdf, const std::string& proposed) {
    return choose_path(parent, fmt::format("Xuất Đơn mua hàng (PO) ra {}", kind_label(pdf)), pdf, proposed);
}

std::optional<fs::path> choose_goods_receipt_export_path(QWidget* parent, bool pdf, const std::string& proposed) {
    return choose_path(parent, fmt::format("Xuất Phiếu nhập kho (GRN) ra {}", kind_label(pdf)), pdf, proposed);
}

std::optional<fs::path> choose_goods_receipt_batch_export_path(QWidget* parent, bool pdf,
                                                               std::string_view batch_label,
                                                               const std::string& proposed) {
    return choose_path(parent, fmt::format("Xuất Phiếu nhập kho đợt {} ra {}", batch_label, kind_label(pdf)), pdf,
                       proposed);
}

// ---------------------------------------------------------------------------

PurchaseOrderDocumentInput read_po_document_input(const PoDocumentJob& job) {
    PurchaseOrderDocumentInput input;
    // Settings that cannot be loaded do not stop the document; it is written with the defaults.
    input.settings = load_company_settings(job.database).value_or(default_company_settings());
    input.purchase_order = job.po.order;
    input.items = job.po.items;
    std::optional<Supplier> supplier = job.supplier;
    // Queried only when the job brought no supplier and the order has an id of at least 1. A
    // failed query counts as "not found" and leads to the fallback below.
    if (!supplier && job.po.order.supplier_id && *job.po.order.supplier_id >= 1)
        supplier = db::get_supplier_by_id(job.database, *job.po.order.supplier_id).value_or(std::nullopt);
    input.supplier = po_document_supplier_or_default(supplier, job.po.order);
    return input;
}

// job.output must be filled in by now. The render options apply to the PDF only.
Status export_purchase_order_document(const PoDocumentJob& job, const pdf::PdfRenderOptions& options) {
    const PurchaseOrderDocumentInput input = read_po_document_input(job);
    return job.pdf ? pdf::export_purchase_order_pdf(input, job.output, options)
                   : excel::export_purchase_order_xlsx(input, job.output);
}

namespace {

// Combines the order's data with one batch. document_code and batches keep their defaults; only
// the merged document sets them.
pdf::GoodsReceiptPdfInput batch_input(const PurchaseOrderDocumentInput& input, const b2b::GoodsReceiptBatch& batch) {
    pdf::GoodsReceiptPdfInput g;
    g.settings = input.settings;
    g.supplier = input.supplier;
    g.purchase_order = input.purchase_order;
    g.items = input.items;
    g.batch_code = batch.batch_key;
    g.receipt_date = batch.receipt_date;
    g.landed_cost = batch.landed_cost_total;
    g.receipts = batch.receipts;
    return g;
}

Status write_batch(const pdf::GoodsReceiptPdfInput& g, const PoDocumentJob& job, const pdf::PdfRenderOptions& options) {
    return job.pdf ? pdf::export_grn_batch_pdf(g, job.output, options) : excel::export_grn_batch_xlsx(g, job.output);
}

}  // namespace

// Reads the batches afresh and picks one of three layouts: order lines when there are no batches,
// the plain batch document for one, and a merged document for several.
Status export_goods_receipt_document(const PoDocumentJob& job, const pdf::PdfRenderOptions& options) {
    const PurchaseOrderDocumentInput input = read_po_document_input(job);
    // A failed read becomes an empty list and so takes the order-lines path below.
    const auto groups = b2b::group_goods_receipts_by_batch(job.database, job.po.order.id)
                            .value_or(std::vector<b2b::GoodsReceiptBatch>{});
    if (groups.empty())
        return job.pdf ? pdf::export_po_lines_goods_receipt_pdf(input, job.output, options)
                       : excel::export_po_lines_goods_receipt_xlsx(input, job.output);
    if (groups.size() == 1) return write_batch(batch_input(input, groups.front()), job, options);

    // Several batches are folded into one that carries the last group's key and date. Batches of 2
    // and 3 receipts give 5 receipts, in group order.
    b2b::GoodsReceiptBatch all;
    all.batch_key = groups.back().batch_key;
    all.receipt_date = groups.back().receipt_date;
    for (const auto& g : groups) {
        // The sum stops at the limit of the money type instead of overflowing.
        all.landed_cost_total = add_money_saturating(all.landed_cost_total, g.landed_cost_total);
        all.receipts.insert(all.receipts.end(), g.receipts.begin(), g.receipts.end());
    }
    pdf::GoodsReceiptPdfInput g = batch_input(input, all);
    // Three batches of PO-7 are headed "GRN-PO-7 (3 đợt)".
    g.document_code = fmt::format("GRN-{} ({} đợt)", trim_text(input.purchase_order.po_code), format_count(groups.size()));
    // Folding loses each batch's own share of the landed cost, so key and cost are listed
    // separately here.
    for (const auto& group : groups) g.batches.push_back({group.batch_key, group.landed_cost_total});
    return write_batch(g, job, options);
}

// Prints the batch as the caller passed it, without regrouping receipts from the database.
Status export_goods_receipt_batch(const PoBatchDocumentJob& job, const pdf::PdfRenderOptions& options) {
    const PurchaseOrderDocumentInput input = read_po_document_input(job.job);
    return write_batch(batch_input(input, job.batch), job.job, options);
}

// Returns a copy made under the lock, so a writer is called without holding it.
PoDocumentWriters po_document_writers() {
    std::lock_guard lock(writers_mutex());
    return writers_slot();
}

// Affects exports started afterwards. One already started keeps the writer it captured.
void set_po_document_writers(PoDocumentWriters writers) {
    std::lock_guard lock(writers_mutex());
    writers_slot() = std::move(writers);
}

// ---------------------------------------------------------------------------

void cancel_document_export(ProcurementView& view) {
    view.file_job_busy = false;
    redraw(view);
}

void start_purchase_order_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po, bool pdf) {
    if (!may_start(view)) return;
    // Copied out because the toast callbacks run long after the caller's order reference may have
    // gone.
    const std::string code = po.order.po_code;
    const std::string proposed = purchase_order_export_file_name(code, pdf);
    // A snapshot of the order, so later changes in the view do not reach the document. The output
    // path stays empty until the dialog has answered.
    PoDocumentJob job{po, supplier_for_export(view, po), {}, pdf, view.database};
    DocumentExport e;
    e.pdf = pdf;
    e.choose = [pdf, proposed](QWidget* parent) { return choose_purchase_order_export_path(parent, pdf, proposed); };
    if (pdf) e.progress = fmt::format("Đang kết xuất PDF Đơn mua hàng {}...", code);
    e.success = [pdf, code](const std::string& path) {
        return fmt::format("Đã xuất {} Đơn mua hàng {}: {}", kind_label(pdf), code, path);
    };
    e.failure = [code](const std::string& error) { return fmt::format("Lỗi xuất chứng từ PO {}: {}", code, error); };
    // The writer is fetched now, not when the work runs. The lambda is mutable because it stores
    // the chosen path in its own job.
    e.work = [writer = po_document_writers().purchase_order, job = std::move(job)](const fs::path& out) mutable {
        job.output = out;
        return writer(job);
    };
    run_document_export(view, std::move(e));
}

void start_goods_receipt_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po, bool pdf) {
    // An order whose lines show no receipts is refused silently, before the lock is taken.
    if (!may_start(view) || !po_lines_have_receipts(po.items)) return;
    // This prefixed code is for the messages; the file name is built from the bare order code,
    // which gets its own prefix.
    const std::string code = fmt::format("GRN-{}", po.order.po_code);
    const std::string proposed = goods_receipt_export_file_name(po.order.po_code, pdf);
    PoDocumentJob job{po, supplier_for_export(view, po), {}, pdf, view.database};
    DocumentExport e;
    e.pdf = pdf;
    e.choose = [pdf, proposed](QWidget* parent) { return choose_goods_receipt_export_path(parent, pdf, proposed); };
    if (pdf) e.progress = fmt::format("Đang kết xuất PDF Phiếu nhập kho {}...", code);
    e.success = [pdf, code](const std::string& path) {
        return fmt::format("Đã xuất {} Phiếu nhập kho {}: {}", kind_label(pdf), code, path);
    };
    e.failure = [code](const std::string& error) { return fmt::format("Lỗi xuất Phiếu nhập kho {}: {}", code, error); };
    e.work = [writer = po_document_writers().goods_receipt, job = std::move(job)](const fs::path& out) mutable {
        job.output = out;
        return writer(job);
    };
    run_document_export(view, std::move(e));
}

void start_grn_batch_export(ProcurementView& view, const b2b::PurchaseOrderBundle& po,
                            const b2b::GoodsReceiptBatch& batch, bool pdf) {
    // A batch without receipts has nothing to print and is refused silently.
    if (!may_start(view) || batch.receipts.empty()) return;
    const std::string key = batch.batch_key;
    const std::string po_code = po.order.po_code;
    const std::string proposed = grn_batch_export_file_name(po_code, key, pdf);
    // The inner braces build the ordinary document job; the batch is copied beside it.
    PoBatchDocumentJob job{{po, supplier_for_export(view, po), {}, pdf, view.database}, batch};
    DocumentExport e;
    e.pdf = pdf;
    e.choose = [pdf, key, proposed](QWidget* parent) {
        return choose_goods_receipt_batch_export_path(parent, pdf, key, proposed);
    };
    // Set for Excel too, while the other two exports show progress for PDF only.
    e.progress = fmt::format("Đang kết xuất {} Phiếu nhập {} ({})...", kind_label(pdf), key, po_code);
    e.success = [pdf, key, po_code](const std::string& path) {
        return fmt::format("Đã xuất {} Phiếu nhập {} ({}): {}", kind_label(pdf), key, po_code, path);
    };
    e.failure = [key](const std::string& error) { return fmt::format("Lỗi xuất Phiếu nhập {}: {}", key, error); };
    e.work = [writer = po_document_writers().grn_batch, job = std::move(job)](const fs::path& out) mutable {
        job.job.output = out;
        return writer(job);
    };
    run_document_export(view, std::move(e));
}

void install_po_document_hooks(ProcurementView& view) {
    // The hooks are stored in the view they point to, so the plain pointer stays valid for as long
    // as they are called through that view.
    ProcurementView* v = &view;
    view.po_hooks.start_purchase_order_export = [v](const b2b::PurchaseOrderBundle& po, bool pdf) {
        start_purchase_order_export(*v, po, pdf);
    };
    view.po_hooks.start_goods_receipt_export = [v](const b2b::PurchaseOrderBundle& po, bool pdf) {
        start_goods_receipt_export(*v, po, pdf);
    };
    view.po_hooks.start_grn_batch_export = [v](const b2b::PurchaseOrderBundle& po, const b2b::GoodsReceiptBatch& batch,
                                               bool pdf) { start_grn_batch_export(*v, po, batch, pdf); };
}

}  // namespace zarem::ui::procurement
