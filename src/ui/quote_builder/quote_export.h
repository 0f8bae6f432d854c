#pragma once
// Exporting the quotation open in the builder: who may export what, the
// default file name, the Excel export's job and the two export tasks of the
// view with their busy flag and toasts. The PDF document itself (payload,
// line pictures, template, typesetting) is export/pdf/pdf_quote.h.
//
// Both exports print what the builder holds at that moment, saved or not,
// and never write to the database; the view glue only takes the snapshot,
// asks for the path and reports.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "export/excel/excel_quote.h"
#include "export/pdf/pdf_pipeline.h"
#include "export/pdf/pdf_quote.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

class QMenu;
class QToolButton;
class QWidget;

namespace zarem::ui::quote_builder {

class QuotesView;

enum class QuoteExportKind : std::uint8_t { Pdf = 0, Xlsx = 1 };

// ---------------------------------------------------------------------------
// File names

// The trimmed text with each of / \ : * ? " < > | replaced by "-" (the
// fallback when the text is blank), a full stop and the extension:
// "BG-001.2" gives "BG-001.2.pdf".
std::string default_export_file_name(std::string_view text, std::string_view fallback,
                                     std::string_view extension);

// A chosen path without any extension gets `extension`; one with an
// extension is kept as typed.
std::filesystem::path with_extension_if_missing(std::filesystem::path path, std::string_view extension);

// ---------------------------------------------------------------------------
// Who may export

inline constexpr const char* kExportOtherSalesQuoteMessage =
    "Bạn không có quyền xuất báo giá của nhân viên Kinh doanh khác.";
inline constexpr const char* kExportPendingPdfMessage =
    "Báo giá đang ở trạng thái Chờ duyệt giá — Kinh doanh không được xuất PDF gửi khách hàng cho đến khi "
    "Quản lý / Admin phê duyệt.";
inline constexpr const char* kExportPendingXlsxMessage =
    "Báo giá đang ở trạng thái Chờ duyệt giá — Kinh doanh không được xuất Excel gửi khách hàng cho đến khi "
    "Quản lý / Admin phê duyệt.";

// The warning that refuses the export, or none. Another Sales user's
// quotation is refused first; a Sales user may not send out a quotation
// that waits for price approval. No other role or status is refused.
std::optional<std::string_view> quote_export_refusal(UserRole role, std::string_view created_by_id,
                                                     std::string_view user_id, QuoteStatus status,
                                                     QuoteExportKind kind);

// The Excel export as the view runs it: the stored settings (or the
// defaults) and the shared quotation workbook. Gives the saved path.
Result<std::filesystem::path> export_quote_xlsx_job(const db::SharedDatabase& shared, const QuoteBundle& snapshot,
                                                    const std::filesystem::path& output);

// ---------------------------------------------------------------------------
// The view's export tasks

// The writers the tasks run; tests replace them.
struct QuoteExportWriters {
    std::function<Status(const QuoteBundle&, const std::filesystem::path&, const db::SharedDatabase&)> pdf =
        [](const QuoteBundle& snapshot, const std::filesystem::path& output, const db::SharedDatabase& shared) {
            return pdf::export_quote_pdf(snapshot, output, shared);
        };
    std::function<Result<std::filesystem::path>(const db::SharedDatabase&, const QuoteBundle&,
                                                const std::filesystem::path&)>
        xlsx = export_quote_xlsx_job;
};
const QuoteExportWriters& quote_export_writers();
// Installs writers (a default-constructed set restores the real ones).
void set_quote_export_writers(QuoteExportWriters writers);

inline constexpr const char* kQuotePdfDialogTitle = "Xuất báo giá ra PDF";
inline constexpr const char* kQuoteXlsxDialogTitle = "Xuất báo giá ra Excel (.xlsx)";
inline constexpr const char* kQuotePdfStartingMessage = "Đang kết xuất PDF (lần đầu có thể tự tải Typst CLI)...";

// The two items of the export dropdown ("export-quote-pdf",
// "export-quote-xlsx"), disabled while the view is busy.
void render_quote_export_menu(QuotesView& view, QMenu& menu);
// The dropdown button "export-quote-dropdown" ("Xuất") of the builder's
// header; its menu is rebuilt each time it opens.
QToolButton* make_quote_export_dropdown(QuotesView& view, QWidget* parent);

// Rights, snapshot, busy flag, save dialog, writer, toasts.
void start_quote_pdf_export(QuotesView& view);
void start_quote_xlsx_export(QuotesView& view);

// The save dialog of an export (the quotation's and the sales order's).
struct ExportDialogSpec {
    std::string title;
    std::string filter_name;  // "Tài liệu PDF"
    std::string extension;    // "pdf"
    std::string default_name;
};
// Sets the view's busy flag and asks for the path on the UI thread. A
// cancelled dialog clears the flag again (while the view's epoch is still
// `epoch`) and gives none, with no message; so does a view destroyed while
// the dialog was open, which is then left alone. A chosen name without an
// extension gets the default extension of `spec`.
std::optional<std::filesystem::path> begin_export_with_dialog(QuotesView& view, const ExportDialogSpec& spec,
                                                              std::uint64_t epoch);
// Clears the busy flag when the epoch still holds, and redraws.
void end_export_busy(QuotesView& view, std::uint64_t epoch);

}  // namespace zarem::ui::quote_builder
