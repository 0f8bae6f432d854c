// The quotation PDF: its data file, its line pictures and its template.
#include "export/pdf/pdf_quote.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "export/export_labels.h"
#include "export/typst_templates/typst_templates.h"
#include "models/catalog_attributes.h"
#include "models/money.h"
#include "utils/app_paths.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::pdf {
namespace fs = std::filesystem;

namespace {

// The template file between its two embedding lines (see the file's head).
constexpr std::string_view kEmbeddedQuoteTemplate =
#include "export/pdf/default_quote.typ"
    ;

// To the C++ compiler the first five characters are a complete comment and the rest opens a raw
// string, so the included literal holds only the text between the two markers.
// default_quote_typ_source() puts both markers back to give the whole file again, so a change to
// the template's first or last line has to be repeated here.
constexpr std::string_view kEmbedHead = "/*/*/ R\"TYPST(";
constexpr std::string_view kEmbedTail = ")TYPST\"\n";

// A picture from the store as the typesetter takes it: the bytes unchanged
// for the formats it reads, PNG for any other picture we can decode.
struct LineImageFile {
    // Extension without the dot. It goes straight into the file name, so it has to agree with what
    // the bytes really are.
    std::string extension;
    QByteArray bytes;
};

// The picture is decoded in full even when its bytes are then passed on unchanged. A file with a
// good header and a broken body therefore gives no picture here, instead of reaching the
// typesetter.
std::optional<LineImageFile> image_file_for(const std::vector<unsigned char>& data) {
    if (data.empty()) return std::nullopt;
    // Pointer and length are both given, so zero bytes inside the picture do not end it early. The
    // array is a copy of its own, and the result does not depend on the caller's vector.
    QByteArray raw(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The stored bytes come with no file name, so the format is worked out from the content alone.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    // An empty format means that no installed Qt image reader recognises the bytes.
    if (format.isEmpty()) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    if (format == "png") return LineImageFile{"png", raw};
    if (format == "jpeg" || format == "jpg") return LineImageFile{"jpg", raw};
    if (format == "gif") return LineImageFile{"gif", raw};
    if (format == "webp") return LineImageFile{"webp", raw};
    // Any other format Qt could decode, a BMP for example, is encoded again from the decoded
    // image. This is the one path where the written bytes differ from the stored ones.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG") || png.isEmpty()) return std::nullopt;
    return LineImageFile{"png", png};
}

// round(q x p) for a printed line: never negative, 0 for NaN, saturated.
std::int64_t printed_line_total(double quantity, std::int64_t price) {
    // The payload builder passes factors already floored at 0, so the outer floor matters only for
    // a caller with raw values. For example 2.5 x 1000 gives 2500, and -1 x 1000 gives 0.
    return std::max<std::int64_t>(round_money(quantity * static_cast<double>(price)), 0);
}

// Used both for the printed lines and for the totals, which keeps the two in step. The finite test
// is there for infinity, which would pass the comparison with 0; NaN fails either test.
double printed_quantity(double quantity) { return std::isfinite(quantity) && quantity > 0 ? quantity : 0.0; }

// The money rules run over the lines as they are printed: a quantity that
// is no number, infinite or negative counts 0 and a negative price 0, so the
// totals block never disagrees with the line totals above it.
QuoteTotals document_totals(const QuoteBundle& snapshot) {
    // The clamping works on a separate list of pricing lines, so the snapshot keeps the values the
    // user entered.
    std::vector<PricingLine> lines = pricing_lines_of(snapshot.items);
    for (PricingLine& l : lines) {
        l.quantity = printed_quantity(l.quantity);
        // Without this a line of 2 at -50.000 would print 0 but still take 100.000 off the
        // subtotal.
        l.unit_price = std::max<std::int64_t>(l.unit_price, 0);
    }
    return compute_quote_totals(std::span<const PricingLine>(lines), snapshot.quote.discount_is_amount,
                                snapshot.quote.discount_value);
}

std::string discount_label_for(const Quote& quote) {
    // For a fixed discount the label is only the currency; the amount itself is printed from
    // discount_amount_fmt.
    if (quote.discount_is_amount) return "VNĐ";
    // The printed percentage stays within 0 to 100: a stored 150 reads "100%" and a stored -5
    // reads "0%".
    return fmt::format("{}%", std::clamp<std::int64_t>(quote.discount_value, 0, 100));
}

}  // namespace

// ---------------------------------------------------------------------------
// JSON, in the order the data file lists its keys

Json to_json(const PdfSender& s) {
    Json j = Json::object();
    j["name"] = s.name;
    j["phone"] = s.phone;
    j["email"] = s.email;
    return j;
}

Json to_json(const PdfColumn& c) {
    Json j = Json::object();
    j["key"] = c.key;
    j["label"] = c.label;
    return j;
}

Json to_json(const PdfItem& i) {
    Json j = Json::object();
    j["sku"] = i.sku;
    j["item_name"] = i.item_name;
    j["unit"] = i.unit;
    // A plain array without keys: entry n belongs to entry n of visible_columns, so both must keep
    // the same order.
    j["custom_values"] = i.custom_values;
    j["quantity_fmt"] = i.quantity_fmt;
    j["unit_price_fmt"] = i.unit_price_fmt;
    j["line_total_fmt"] = i.line_total_fmt;
    j["vat_percent"] = i.vat_percent;
    j["note"] = i.note;
    // A file name inside the work folder, not a path or a hash. It is empty when the line has no
    // picture.
    j["image_file"] = i.image_file;
    return j;
}

Json to_json(const PdfTotals& t) {
    Json j = Json::object();
    // The raw number, next to the formatted discount_amount_fmt at the top level, so a reader of
    // the data can compare it without parsing text.
    j["discount_amount"] = t.discount_amount;
    return j;
}

Json to_json(const PdfQuotePayload& p) {
    Json j = Json::object();
    j["quote_code"] = p.quote_code;
    j["version"] = p.version;
    j["issue_date"] = p.issue_date;
    j["valid_until"] = p.valid_until;
    j["sign_date_text"] = p.sign_date_text;
    j["is_landscape"] = p.is_landscape;
    j["image_mode"] = p.image_mode;
    j["has_images"] = p.has_images;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = pdf::to_json(p.company);
    j["sender"] = to_json(p.sender);
    j["bank"] = pdf::to_json(p.bank);
    j["customer"] = pdf::to_json(p.customer);
    Json columns = Json::array();
    for (const auto& c : p.visible_columns) columns.push_back(to_json(c));
    j["visible_columns"] = std::move(columns);
    Json items = Json::array();
    for (const auto& i : p.items) items.push_back(to_json(i));
    j["items"] = std::move(items);
    j["totals"] = to_json(p.totals);
    j["subtotal_fmt"] = p.subtotal_fmt;
    j["discount_label"] = p.discount_label;
    j["discount_amount_fmt"] = p.discount_amount_fmt;
    Json vat = Json::array();
    for (const auto& v : p.vat_breakdown) vat.push_back(pdf::to_json(v));
    j["vat_breakdown"] = std::move(vat);
    j["vat_amount_fmt"] = p.vat_amount_fmt;
    j["total_amount_fmt"] = p.total_amount_fmt;
    j["total_in_words"] = p.total_in_words;
    j["notes"] = p.notes;
    j["terms"] = p.terms;
    return j;
}

// ---------------------------------------------------------------------------

QuoteImageFiles write_quote_line_images(const QuoteBundle& snapshot, const excel::QuoteMediaLoader& load_media,
                                        const fs::path& work_dir) {
    QuoteImageFiles files;
    // Without a loader the export still goes on, only without pictures.
    if (snapshot.quote.image_mode == QuoteImageMode::None || !load_media) return files;
    // Keys already tried, written or not: each picture is loaded and decoded
    // once however many lines show it.
    std::unordered_set<std::string> tried;
    std::size_t counter = 0;
    for (const QuoteItem& line : snapshot.items) {
        const std::string key = trim_text(line.image_hash);
        // insert() reports false for a key seen before, so a picture that failed once is not tried
        // again for later lines. Lines without a hash are passed over.
        if (key.empty() || !tried.insert(key).second) continue;
        auto asset = load_media(key);
        // Three cases end the same way: the load failed, nothing is stored under the key, or the
        // stored picture has no bytes.
        if (!asset || !*asset || (*asset)->data.empty()) continue;
        const auto file = image_file_for((*asset)->data);
        if (!file) continue;
        const std::string name = fmt::format("img_{}.{}", counter, file->extension);
        // The view borrows the bytes held by file, which lives until the end of this pass and so
        // outlasts the write.
        const std::string_view bytes(file->bytes.constData(), static_cast<std::size_t>(file->bytes.size()));
        if (!write_file_atomically(work_dir / name, bytes)) continue;
        // The key is recorded only after the write succeeded, so the payload never names a file
        // that was not written.
        files.emplace(key, name);
        // Counted up only for written files, so the numbers have no gaps: if the first picture is
        // unreadable, the second becomes img_0.
        ++counter;
    }
    return files;
}

QuoteBankRequest quote_bank_request(const CompanySettings& settings, const QuoteBundle& snapshot) {
    // The same totals as in the payload, so the amount asked for by the bank block equals the
    // printed grand total.
    const QuoteTotals totals = document_totals(snapshot);
    QuoteBankRequest request;
    request.amount = totals.grand_total;
    // A total of 0 leaves the amount out even when the setting asks for it. The amount field is
    // filled either way, and include_amount tells whether it counts.
    request.include_amount = totals.grand_total >= 1 && settings.quote_qr_include_amount;
    request.transfer_text = quote_document_reference(snapshot.quote);
    return request;
}

// Works only on values handed in. The pictures and the bank block's files have to be written
// first, because their names are copied into the payload here.
PdfQuotePayload build_quote_pdf_payload(const CompanySettings& settings, const QuoteBundle& snapshot,
                                        const std::string& logo_file, const QuoteImageFiles& images,
                                        pdf::PdfBank bank) {
    const Quote& quote = snapshot.quote;
    PdfQuotePayload p;
    p.quote_code = quote.quote_code;
    p.version = quote.version;
    p.issue_date = format_iso_date_vn(quote.issue_date);
    p.valid_until = format_iso_date_vn(quote.valid_until);
    p.sign_date_text = format_signature_date_line(quote.issue_date);
    p.image_mode = std::string(quote_image_mode_code(quote.image_mode));
    // Follows the files really written, not the image mode: a quotation set to show pictures whose
    // pictures all failed counts as having none.
    p.has_images = !images.empty();
    p.accent_color = normalize_hex_color(settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(settings.export_font_family);
    p.logo_file = logo_file;
    p.company = db::build_pdf_company(settings);

    // A quotation without a sender name is signed with the name of the user who created it.
    p.sender.name = trimmed_or_default(quote.sender_name, trim_text(quote.created_by_name));
    p.sender.phone = trim_text(quote.sender_phone);
    p.sender.email = trim_text(quote.sender_email);

    p.bank = std::move(bank);

    // The name is looked for in the customer record, then in the quotation's own copy, then
    // replaced by a walk-in label. Without a record only the name is filled, and the other
    // customer fields stay empty.
    if (snapshot.customer) {
        p.customer = pdf::build_pdf_customer(*snapshot.customer);
        if (p.customer.name.empty()) p.customer.name = trim_text(quote.customer_name);
    } else {
        p.customer.name = trim_text(quote.customer_name);
    }
    if (p.customer.name.empty()) p.customer.name = "Khách lẻ";

    for (const ColumnDef& c : quote.column_config)
        if (c.visible_in_export) p.visible_columns.push_back({c.key, c.label});
    // Pictures inside the table or two extra columns turn the page. One extra column with the
    // pictures placed elsewhere stays upright. This needs has_images and visible_columns to be set
    // already.
    p.is_landscape = (p.has_images && quote.image_mode == QuoteImageMode::InTable) || p.visible_columns.size() >= 2;

    // A note may carry purchasing's attributes under their stored keys.
    const CatalogLabelMap labels =
        build_catalog_label_map(db::default_catalog_custom_fields(), settings.default_custom_columns);
    for (const QuoteItem& line : snapshot.items) {
        PdfItem item;
        item.sku = trim_text(line.sku);
        item.item_name = line.item_name;
        item.unit = line.unit;
        for (const PdfColumn& c : p.visible_columns) {
            const auto found = line.custom_fields.find(c.key);
            // A missing field still adds an empty text. With columns A and B and a line that only
            // has B, the values are "" and B's text; skipping A would print B's text under A.
            item.custom_values.push_back(found == line.custom_fields.end() ? std::string() : found->second);
        }
        // Quantity and price are cleaned before formatting, so the three printed texts agree: a
        // quantity of -3 prints as 0 with a line total of 0.
        const double q = printed_quantity(line.quantity);
        const std::int64_t price = std::max<std::int64_t>(line.unit_price, 0);
        item.quantity_fmt = format_quantity(q);
        item.unit_price_fmt = format_thousands_dot(price);
        item.line_total_fmt = format_thousands_dot(printed_line_total(q, price));
        item.vat_percent = std::max<std::int32_t>(line.vat_percent, 0);
        item.note = attribute_note_with_labels(line.note, labels);
        // The hash is trimmed the same way as when the pictures were written, or the lookup would
        // miss. Lines with the same hash share one file.
        if (const auto found = images.find(trim_text(line.image_hash)); found != images.end())
            item.image_file = found->second;
        p.items.push_back(std::move(item));
    }

    // The totals block follows the money rules of the quotation (discount
    // spread over the lines, VAT per rate), not a sum of the texts above.
    const QuoteTotals totals = document_totals(snapshot);
    p.totals.discount_amount = totals.discount_amount;
    p.subtotal_fmt = format_thousands_dot(totals.subtotal);
    p.discount_label = discount_label_for(quote);
    p.discount_amount_fmt = format_thousands_dot(totals.discount_amount);
    // One entry per VAT rate, in the order the totals calculation lists them.
    for (const auto& [rate, amount] : totals.vat_lines) p.vat_breakdown.push_back({rate, format_thousands_dot(amount)});
    p.vat_amount_fmt = format_thousands_dot(totals.vat_total);
    p.total_amount_fmt = format_thousands_dot(totals.grand_total);
    p.total_in_words = amount_in_vietnamese_words(totals.grand_total);
    p.notes = quote.notes;
    p.terms = quote.terms;
    return p;
}

std::string_view default_quote_typ_source() {
    // Built once and kept for the life of the program, so the returned view stays valid.
    static const std::string text =
        std::string(kEmbedHead) + std::string(kEmbeddedQuoteTemplate) + std::string(kEmbedTail);
    return text;
}

std::string_view default_quote_typ() {
    // The data has to be loaded and the prelude defined ahead of the template body, since Typst
    // names can be used only after their definition. The JSON name here must match the data file
    // written beside the template.
    static const std::string text = std::string("#let data = json(\"default_quote_data.json\")\n") +
                                    std::string(pdf::templates::prelude()) + std::string(default_quote_typ_source());
    return text;
}

Status export_quote_pdf_with(const CompanySettings& settings, const QuoteBundle& snapshot,
                             const excel::QuoteMediaLoader& load_media, const fs::path& output,
                             const pdf::PdfRenderOptions& options) {
    const pdf::PdfDocumentSpec spec{"pdf", "default_quote", kQuotePdfLabel, default_quote_typ()};
    // The callback borrows the settings, snapshot and loader by reference, so it is good only
    // while this call runs.
    return pdf::render_pdf_document(
        spec, settings.logo_path, output,
        [&](const fs::path& work_dir, const std::string& logo_file) -> Result<Json> {
            // Pictures and bank files go into the work folder before the payload is built, as the
            // payload refers to them by name.
            const QuoteImageFiles images = write_quote_line_images(snapshot, load_media, work_dir);
            const QuoteBankRequest request = quote_bank_request(settings, snapshot);
            pdf::PdfBank bank = pdf::write_bank_qr_asset(settings, work_dir, request.include_amount, request.amount,
                                                         request.transfer_text, true, options.bank);
            return to_json(build_quote_pdf_payload(settings, snapshot, logo_file, images, std::move(bank)));
        },
        options);
}

Status export_quote_pdf(const QuoteBundle& snapshot, const fs::path& output, const db::SharedDatabase& shared,
                        const pdf::PdfRenderOptions& options) {
    // Settings that cannot be read do not stop the export; the document is then printed with the
    // default company settings.
    const CompanySettings settings = load_company_settings(shared).value_or(default_company_settings());
    return export_quote_pdf_with(
        settings, snapshot, [&shared](std::string_view hash) { return db::load_media_asset_by_hash(shared, hash); },
        output, options);
}

}  // namespace zarem::pdf
