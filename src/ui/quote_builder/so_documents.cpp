// The view's export task of a sales-order document.
#include "ui/quote_builder/so_documents.h"

#include <mutex>

#include <QPointer>
#include <QString>

#include <fmt/format.h>

#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/quote_export.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace fs = std::filesystem;

namespace {

// Passes the length explicitly because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Anything other than Pdf gets the Excel texts.
SoDocumentKindTexts so_document_kind_texts(SoDocumentKind kind) {
    if (kind == SoDocumentKind::Pdf) return {"In Đơn hàng bán (SO) ra PDF", kPdfFilterName, "pdf", "PDF"};
    return {"Xuất Đơn hàng bán (SO) ra Excel (.xlsx)", kXlsxFilterName, "xlsx", "Excel"};
}

// ---------------------------------------------------------------------------
// The view

namespace {

// Function-local statics are constructed on first use, so a writer can be installed during static
// initialisation of another source file without depending on the order.
std::mutex& writer_mutex() {
    static std::mutex m;
    return m;
}
// Touch the slot only while holding writer_mutex, as both functions below do.
SoDocumentWriter& writer_slot() {
    static SoDocumentWriter writer;
    return writer;
}

}  // namespace

SoDocumentWriter so_document_writer() {
    std::lock_guard lock(writer_mutex());
    // Hands out a copy, so the export runs without the mutex and a later replacement does not
    // disturb it.
    if (writer_slot()) return writer_slot();
    return [](const db::SharedDatabase& shared, std::int64_t so_id, const fs::path& output, SoDocumentKind kind) {
        return write_so_document(shared, so_id, output, kind);
    };
}

void set_so_document_writer(SoDocumentWriter writer) {
    std::lock_guard lock(writer_mutex());
    writer_slot() = std::move(writer);
}

void start_so_document_export(QuotesView& view, SoDocumentKind kind, std::int64_t so_id, std::string_view so_code) {
    // Stops a second export from starting while the view is busy.
    if (so_id < 1 || view.busy) return;
    const SoDocumentKindTexts texts = so_document_kind_texts(kind);
    const ExportDialogSpec dialog{texts.dialog_title, texts.filter_name, texts.extension,
                                  default_export_file_name(so_code, fmt::format("SO-{}", so_id), texts.extension)};
    const std::uint64_t epoch = view.view_epoch;
    const auto path = begin_export_with_dialog(view, dialog, epoch);
    // Without a chosen path neither the progress toast nor the job is started.
    if (!path) return;
    // Stays null for Excel, and becomes null by itself if the toast is destroyed before the job
    // ends, so the completion handler never holds a dangling pointer.
    QPointer<ToastWidget> progress;
    if (kind == SoDocumentKind::Pdf) progress = push_progress_toast(&view, QString::fromUtf8(kSoPdfStartingMessage));
    // The captures are evaluated here: the writer in force now and a copy of the database handle
    // go to the job, which leaves the view alone. so_code is only a view of the caller's text, so
    // neither closure captures it.
    run_in_background(
        &view,
        [writer = so_document_writer(), shared = view.database, so_id, out = *path, kind] {
            return writer(shared, so_id, out, kind);
        },
        [epoch, out = *path, label = std::string(texts.label), progress](QuotesView& v, Result<std::string> done) {
            // Progress and busy state are ended first, for success and failure alike, so no result
            // toast appears beside a stale progress toast.
            close_progress_toast(progress);
            end_export_busy(v, epoch);
            // On success the writer's returned string is shown as the order's name; on failure the
            // full error text is shown.
            if (!done)
                push_error_toast(&v, qs(fmt::format("Lỗi xuất Đơn hàng SO ({}): {}", label, done.error().full_text())));
            else
                push_file_saved_toast(&v, qs(fmt::format("Đã xuất Đơn hàng {} ({}): {}", *done, label, out.string())),
                                      out);
        });
}

void export_sales_order_pdf(QuotesView& view, std::int64_t so_id, std::string_view so_code) {
    start_so_document_export(view, SoDocumentKind::Pdf, so_id, so_code);
}

void export_sales_order_xlsx(QuotesView& view, std::int64_t so_id, std::string_view so_code) {
    start_so_document_export(view, SoDocumentKind::Xlsx, so_id, so_code);
}

}  // namespace zarem::ui::quote_builder
