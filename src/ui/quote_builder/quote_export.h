#pragma once
// Exporting the quotation open in the builder: the PDF document (payload,
// line pictures, template, typesetting), the Excel workbook (written by the
// shared quotation workbook), who may export what, the default file name,
// and the two export tasks of the view with their busy flag and toasts.
//
// Both exports print what the builder holds at that moment, saved or not,
// and never write to the database. Payload building is plain functions over
// plain records, so every rule is testable without a window; the view glue
// at the bottom only takes the snapshot, asks for the path and reports.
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
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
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

// ---------------------------------------------------------------------------
// The PDF data file

struct PdfSender {
    std::string name, phone, email;
};

struct PdfColumn {
    std::string key, label;
};

struct PdfItem {
    std::string sku, item_name, unit;
    std::vector<std::string> custom_values;  // one per visible column, in its order
    std::string quantity_fmt, unit_price_fmt, line_total_fmt;
    std::int32_t vat_percent = 0;
    std::string note, image_file;
};

struct PdfTotals {
    std::int64_t discount_amount = 0;
};

struct PdfQuotePayload {
    std::string quote_code;
    std::int32_t version = 1;
    std::string issue_date, valid_until, sign_date_text;
    bool is_landscape = false;
    std::string image_mode;
    bool has_images = false;
    std::string accent_color, font_family, logo_file;
    PdfCompany company;
    PdfSender sender;
    pdf::PdfBank bank;
    pdf::PdfCustomer customer;
    std::vector<PdfColumn> visible_columns;
    std::vector<PdfItem> items;
    PdfTotals totals;
    std::string subtotal_fmt, discount_label, discount_amount_fmt;
    std::vector<pdf::PdfVatLine> vat_breakdown;
    std::string vat_amount_fmt, total_amount_fmt, total_in_words;
    std::string notes, terms;
};

pdf::Json to_json(const PdfSender& s);
pdf::Json to_json(const PdfColumn& c);
pdf::Json to_json(const PdfItem& i);
pdf::Json to_json(const PdfTotals& t);
pdf::Json to_json(const PdfQuotePayload& p);

// Image key (trimmed hash) to its file in the work folder.
using QuoteImageFiles = std::unordered_map<std::string, std::string>;

// Writes each distinct line picture once, in line order, as img_0, img_1...:
// PNG, JPEG, GIF and WebP unchanged, any other readable picture as PNG. A
// picture that is missing, empty, unreadable or unwritable is left out
// without a word (its lines print no picture). Nothing for image mode none.
QuoteImageFiles write_quote_line_images(const QuoteBundle& snapshot, const excel::QuoteMediaLoader& load_media,
                                        const std::filesystem::path& work_dir);

// What the bank block of the quotation asks for: the grand total when the
// company wants amounts in quotation QR codes, the document reference as
// the transfer text.
struct QuoteBankRequest {
    bool include_amount = false;
    std::int64_t amount = 0;
    std::string transfer_text;
};
QuoteBankRequest quote_bank_request(const CompanySettings& settings, const QuoteBundle& snapshot);

// The payload of the snapshot with the files already in the work folder.
PdfQuotePayload build_quote_pdf_payload(const CompanySettings& settings, const QuoteBundle& snapshot,
                                        const std::string& logo_file, const QuoteImageFiles& images,
                                        pdf::PdfBank bank);

// The template as written into the work folder ("default_quote.typ").
std::string_view default_quote_typ();
// The template file as kept in the sources (the part after the prelude).
std::string_view default_quote_typ_source();
inline constexpr const char* kQuotePdfLabel = "Báo giá";

// The whole PDF export with explicit settings, picture store and
// typesetting options.
Status export_quote_pdf_with(const CompanySettings& settings, const QuoteBundle& snapshot,
                             const excel::QuoteMediaLoader& load_media, const std::filesystem::path& output,
                             const pdf::PdfRenderOptions& options);

// The PDF export as the view runs it: the stored settings (the defaults
// when they cannot be read) and the database's picture store.
Status export_quote_pdf(const QuoteBundle& snapshot, const std::filesystem::path& output,
                        const db::SharedDatabase& shared,
                        const pdf::PdfRenderOptions& options = pdf::default_pdf_render_options());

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
            return export_quote_pdf(snapshot, output, shared);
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
    std::string filter_name;  // "PDF Document"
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
