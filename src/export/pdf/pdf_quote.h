#pragma once
// The quotation as a PDF document: its data file (built from a snapshot of
// the quotation, saved or not), its line pictures, its template and the
// typesetting. Payload building is plain functions over plain records, so
// every rule is testable without a window; nothing here writes to the
// database.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "export/excel/excel_quote.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::pdf {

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
    PdfBank bank;
    PdfCustomer customer;
    std::vector<PdfColumn> visible_columns;
    std::vector<PdfItem> items;
    PdfTotals totals;
    std::string subtotal_fmt, discount_label, discount_amount_fmt;
    std::vector<PdfVatLine> vat_breakdown;
    std::string vat_amount_fmt, total_amount_fmt, total_in_words;
    std::string notes, terms;
};

Json to_json(const PdfSender& s);
Json to_json(const PdfColumn& c);
Json to_json(const PdfItem& i);
Json to_json(const PdfTotals& t);
Json to_json(const PdfQuotePayload& p);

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
                                        PdfBank bank);

// The template as written into the work folder ("default_quote.typ").
std::string_view default_quote_typ();
// The template file as kept in the sources (the part after the prelude).
std::string_view default_quote_typ_source();
inline constexpr const char* kQuotePdfLabel = "Báo giá";

// The whole PDF export with explicit settings, picture store and
// typesetting options.
Status export_quote_pdf_with(const CompanySettings& settings, const QuoteBundle& snapshot,
                             const excel::QuoteMediaLoader& load_media, const std::filesystem::path& output,
                             const PdfRenderOptions& options);

// The PDF export as the view runs it: the stored settings (the defaults
// when they cannot be read) and the database's picture store.
Status export_quote_pdf(const QuoteBundle& snapshot, const std::filesystem::path& output,
                        const db::SharedDatabase& shared,
                        const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
