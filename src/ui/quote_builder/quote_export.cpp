// The quotation's export flow: rights, default file name, the view's two
// export tasks and their toasts, and the Excel export's job.
#include "ui/quote_builder/quote_export.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <mutex>

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/retire.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace fs = std::filesystem;

namespace {

// The length is passed on because a string_view need not end in a null byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A function-local static is built on its first use, and C++ makes that first use thread-safe, so
// code running during static initialisation can already lock it.
std::mutex& writers_mutex() {
    static std::mutex m;
    return m;
}
// The slot starts with the member initialisers of QuoteExportWriters, so the real writers are in
// force before anything is installed. Callers take writers_mutex() first, since this function does
// not lock.
QuoteExportWriters& writers_slot() {
    static QuoteExportWriters writers;
    return writers;
}

}  // namespace

std::string default_export_file_name(std::string_view text, std::string_view fallback, std::string_view extension) {
    // The extension is appended without a look at the name, because a reference may hold a full
    // stop of its own, as "BG-001.2" does.
    return fmt::format("{}.{}", safe_file_name_part(text, fallback), extension);
}

fs::path with_extension_if_missing(fs::path path, std::string_view extension) {
    // `+=` joins the text to the last component, so "offer" becomes "offer.pdf"; `/=` would make
    // ".pdf" a child of "offer". A name such as "offer.txt" is left as it is.
    if (!path.has_extension()) path += fmt::format(".{}", extension);
    return path;
}

std::optional<std::string_view> quote_export_refusal(UserRole role, std::string_view created_by_id,
                                                     std::string_view user_id, QuoteStatus status,
                                                     QuoteExportKind kind) {
    // With this test first, a Sales user who opens a colleague's pending quotation reads about
    // ownership, not about the approval, which would not give them the right either.
    if (quote_owned_by_other_sales(role, created_by_id, user_id)) return kExportOtherSalesQuoteMessage;
    // The kind picks the wording only: a pending quotation is held back from Sales in both
    // formats, while any other role passes on to the empty result.
    if (role == UserRole::Sales && status == QuoteStatus::PendingApproval)
        return kind == QuoteExportKind::Pdf ? kExportPendingPdfMessage : kExportPendingXlsxMessage;
    return std::nullopt;
}

Result<fs::path> export_quote_xlsx_job(const db::SharedDatabase& shared, const QuoteBundle& snapshot,
                                       const fs::path& output) {
    // Settings that cannot be loaded do not stop the export. The defaults take their place and the
    // reason is not reported.
    const CompanySettings settings = load_company_settings(shared).value_or(default_company_settings());
    ZTRY(excel::export_quote_xlsx(shared, settings, snapshot, output));
    return output;
}

const QuoteExportWriters& quote_export_writers() {
    std::lock_guard lock(writers_mutex());
    return writers_slot();
}

void set_quote_export_writers(QuoteExportWriters writers) {
    std::lock_guard lock(writers_mutex());
    writers_slot() = std::move(writers);
}

// ---------------------------------------------------------------------------
// The view

void render_quote_export_menu(QuotesView& view, QMenu& menu) {
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // fills do not pile up handlers.
    menu.clear();
    // The click is handled in a later event, by which time the view may have been destroyed. The
    // QPointer then reads null and the export does not start.
    QPointer<QuotesView> guard(&view);
    QAction* pdf = menu.addAction(QStringLiteral("Xuất PDF (A4)"));
    pdf->setObjectName(QStringLiteral("export-quote-pdf"));
    pdf->setEnabled(!view.busy);
    // The save dialog runs an event loop of its own; it starts once the
    // menu has closed and its click has returned, so that the redraws it
    // lets through never run under the menu's own handler.
    QObject::connect(pdf, &QAction::triggered, &view, [guard] {
        run_after_current_event(guard, [guard] {
            if (guard) start_quote_pdf_export(*guard);
        });
    });
    QAction* xlsx = menu.addAction(QStringLiteral("Xuất Excel (.xlsx)"));
    xlsx->setObjectName(QStringLiteral("export-quote-xlsx"));
    xlsx->setEnabled(!view.busy);
    QObject::connect(xlsx, &QAction::triggered, &view, [guard] {
        run_after_current_event(guard, [guard] {
            if (guard) start_quote_xlsx_export(*guard);
        });
    });
}

QToolButton* make_quote_export_dropdown(QuotesView& view, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("export-quote-dropdown"));
    button->setText(QStringLiteral("Xuất"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    QPointer<QuotesView> guard(&view);
    // Filling the menu at each opening lets the enabled state follow `busy` at that moment. The
    // menu is the connection's context, so the handler ends with it, and the guard covers a view
    // that goes first.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [guard, menu] {
        if (guard) render_quote_export_menu(*guard, *menu);
    });
    // This first fill lets the actions be found by object name before the menu has ever been
    // opened.
    render_quote_export_menu(view, *menu);
    return button;
}

namespace {

void start_quote_export(QuotesView& view, QuoteExportKind kind) {
    // The item's enabled state dates from the menu's opening and the click runs deferred, so other
    // work may have started since.
    if (view.busy) return;
    if (const auto refusal = quote_export_refusal(view.role, view.builder().quote().created_by_id,
                                                  view.user_id, view.builder().quote().status, kind)) {
        push_warning_toast(&view, qs(*refusal));
        return;
    }
    // Text still in the input widgets reaches the quotation here, so this has to come before the
    // snapshot. A quotation the user may not edit is exported as held.
    if (can_edit_builder_quote(view)) read_builder_inputs_into_quote(view);

    const bool is_pdf = kind == QuoteExportKind::Pdf;
    // These are copies, taken before the dialog runs its event loop. The file shows the quotation
    // as it stood at the click, and the worker never reads the builder.
    QuoteBundle snapshot{view.builder().quote(), view.builder().customer(), view.builder().lines()};
    const ExportDialogSpec dialog{
        is_pdf ? kQuotePdfDialogTitle : kQuoteXlsxDialogTitle,
        is_pdf ? kPdfFilterName : kXlsxFilterName,
        is_pdf ? "pdf" : "xlsx",
        default_export_file_name(quote_document_reference(view.builder().quote()), "RovUda",
                                 is_pdf ? "pdf" : "xlsx"),
    };
    const std::uint64_t epoch = view.view_epoch;
    const auto path = begin_export_with_dialog(view, dialog, epoch);
    if (!path) return;  // cancelled (busy cleared) or the view went away

    // The task captures its own copy of the one function it runs, so writers installed later do
    // not change an export under way.
    const QuoteExportWriters writers = quote_export_writers();
    const db::SharedDatabase shared = view.database;
    if (is_pdf) {
        const auto progress = push_progress_toast(&view, QString::fromUtf8(kQuotePdfStartingMessage));
        run_in_background(
            &view, [writer = writers.pdf, snapshot = std::move(snapshot), out = *path, shared] {
                return writer(snapshot, out, shared);
            },
            [epoch, out = *path, progress](QuotesView& v, Status done) {
                // The progress toast closes whatever the epoch, before the outcome appears. The
                // outcome is also shown after a reset, since the file was written or failed all
                // the same; only the busy flag depends on the epoch.
                close_progress_toast(progress);
                end_export_busy(v, epoch);
                if (!done)
                    push_error_toast(&v, qs(fmt::format("Lỗi xuất PDF: {}", done.error().full_text())));
                else
                    push_file_saved_toast(&v, qs(fmt::format("Đã xuất PDF: {}", out.string())), out);
            });
    } else {
        run_in_background(
            &view, [writer = writers.xlsx, snapshot = std::move(snapshot), out = *path, shared] {
                return writer(shared, snapshot, out);
            },
            [epoch](QuotesView& v, Result<fs::path> done) {
                // The Excel writer returns the path it saved to, and the toast uses that one. The
                // PDF writer returns a bare Status, so its branch keeps the requested path.
                end_export_busy(v, epoch);
                if (!done)
                    push_error_toast(&v, qs(fmt::format("Lỗi xuất Excel: {}", done.error().full_text())));
                else
                    push_file_saved_toast(&v, qs(fmt::format("Đã xuất Excel: {}", done->string())), *done);
            });
    }
}

}  // namespace

void start_quote_pdf_export(QuotesView& view) { start_quote_export(view, QuoteExportKind::Pdf); }
void start_quote_xlsx_export(QuotesView& view) { start_quote_export(view, QuoteExportKind::Xlsx); }

// ---------------------------------------------------------------------------
// Shared by the quotation and sales-order exports

std::optional<fs::path> begin_export_with_dialog(QuotesView& view, const ExportDialogSpec& spec,
                                                 std::uint64_t epoch) {
    // The flag goes up before the dialog, whose event loop lets other clicks through; a second
    // export then stops at its own busy test.
    view.busy = true;
    view.request_redraw();
    QPointer<QuotesView> guard(&view);
    // The filter combines name and pattern: "Tài liệu PDF" with "pdf" gives "Tài liệu PDF
    // (*.pdf)".
    const FileDialogRequest request{qs(spec.title), qs(spec.default_name),
                                    qs(fmt::format("{} (*.{})", spec.filter_name, spec.extension))};
    const auto chosen = file_chooser()->choose_save_path(&view, request);
    // The dialog runs the event loop: the view may be gone when it returns.
    if (!guard) return std::nullopt;
    if (!chosen || chosen->empty()) {
        end_export_busy(*guard, epoch);
        return std::nullopt;
    }
    // On this path `busy` stays set. The caller now owes a call to end_export_busy once its writer
    // has finished.
    return with_extension_if_missing(*chosen, spec.extension);
}

// For example, an export started at epoch 4 that ends after a reset to epoch 5 leaves `busy`
// alone, as the flag may now belong to newer work.
void end_export_busy(QuotesView& view, std::uint64_t epoch) {
    // A reset meanwhile cleared the flag itself and may have started other work.
    if (view.view_epoch == epoch) view.busy = false;
    view.request_redraw();
}

}  // namespace zarem::ui::quote_builder
