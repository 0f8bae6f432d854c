/*
 * Builds the delivery note PDF in three stages: a prepared document becomes a payload of display
 * strings, the payload becomes JSON, and render_pdf_document combines that JSON with the Typst
 * template. The overload that takes the database prepares the document and then hands over to the
 * overload that renders one. Quantities, dates and fallback names are settled in
 * build_delivery_note_payload, so the to_json functions make no decisions of their own.
 */
#include "export/pdf/pdf_delivery_note.h"

#include "db/b2b_ops/note_markers.h"
#include "db/catalog.h"
#include "export/export_labels.h"
#include "export/typst_templates/typst_templates.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::pdf {

Json to_json(const PdfDeliveryNoteItem& it) {
    Json j = Json::object();
    j["sku"] = it.sku;
    j["item_name"] = it.item_name;
    j["unit"] = it.unit;
    j["ordered_qty_fmt"] = it.ordered_qty_fmt;
    j["delivered_qty_fmt"] = it.delivered_qty_fmt;
    j["remaining_qty_fmt"] = it.remaining_qty_fmt;
    j["note_display"] = it.note_display;
    j["serials_display"] = it.serials_display;
    return j;
}

Json to_json(const PdfDeliveryNotePayload& p) {
    Json j = Json::object();
    j["dn_code"] = p.dn_code;
    j["so_code"] = p.so_code;
    j["customer_po_no"] = p.customer_po_no;
    j["delivery_date"] = p.delivery_date;
    j["sign_date_text"] = p.sign_date_text;
    j["is_pending_dispatch"] = p.is_pending_dispatch;
    j["is_cancelled"] = p.is_cancelled;
    j["void_reason"] = p.void_reason;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    j["customer"] = to_json(p.customer);
    j["receiver_name"] = p.receiver_name;
    Json items = Json::array();
    for (const auto& it : p.items) items.push_back(to_json(it));
    j["items"] = std::move(items);
    j["total_lines"] = p.total_lines;
    j["total_delivered_qty_fmt"] = p.total_delivered_qty_fmt;
    j["note"] = p.note;
    return j;
}

PdfDeliveryNotePayload build_delivery_note_payload(const DeliveryNoteDocument& doc, std::string logo_file) {
    const DeliveryNote& note = doc.note;
    // Trimmed and lower-cased once, so a stored " Cancelled " still matches the literals compared
    // below.
    const std::string status = ascii_lower(trim_text(note.status));
    PdfDeliveryNotePayload p;
    p.dn_code = trim_text(note.dn_code);
    p.so_code = doc.so_code;
    p.customer_po_no = trim_text(doc.order.customer_po_no);
    p.delivery_date = format_leading_date_vn(note.delivery_date);
    p.sign_date_text = format_signature_date_line(note.delivery_date);
    p.is_pending_dispatch = status == "pending_dispatch";
    p.is_cancelled = status == "cancelled";
    // A reason is looked up only for a cancelled note; otherwise void_reason stays empty in the
    // JSON.
    if (p.is_cancelled) p.void_reason = delivery_note_void_reason(note);
    p.accent_color = normalize_hex_color(doc.settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(doc.settings.export_font_family);
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(doc.settings);
    // Without a customer record the tax code, phone and address stay empty, and the steps below
    // supply just a name.
    if (doc.customer) p.customer = build_pdf_customer(*doc.customer);
    // The first name that is not blank wins: the customer record, then the note, then the order.
    // The break keeps a later source from replacing a better one. It also matters because the
    // first view points into p.customer.name, the very string being assigned.
    for (std::string_view name : {std::string_view(p.customer.name), std::string_view(note.customer_name),
                                  std::string_view(doc.order.customer_name)}) {
        if (!is_blank(name)) {
            p.customer.name = trim_text(name);
            break;
        }
    }
    if (p.customer.name.empty()) p.customer.name = "Khách lẻ";
    p.receiver_name = trim_text(note.receiver_name);
    for (const auto& line : doc.lines) {
        // The values follow the field order of PdfDeliveryNoteItem. Serials go in twice:
        // note_display gets a dash when there are none, while serials_display stays empty, so the
        // template can tell the two cases apart.
        p.items.push_back({line.sku, line.item_name, line.unit, format_quantity(line.ordered),
                           format_quantity(line.delivered), format_quantity(line.remaining),
                           line.serials.empty() ? std::string("—") : line.serials, line.serials});
    }
    p.total_lines = static_cast<std::int64_t>(doc.lines.size());
    p.total_delivered_qty_fmt = format_quantity(doc.total_delivered);
    p.note = b2b::printable_note(note.note);
    return p;
}

Status write_delivery_note_pdf(const DeliveryNoteDocument& doc, const std::filesystem::path& output,
                               const PdfRenderOptions& options) {
    const PdfDocumentSpec spec{"dn_pdf", "delivery_note", std::string(kDeliveryNoteLabel),
                               templates::delivery_note_typ()};
    return render_pdf_document(
        spec, doc.settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            return to_json(build_delivery_note_payload(doc, logo_file));
        },
        options);
}

Status write_delivery_note_pdf(const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note,
                               std::int64_t so_id, const std::filesystem::path& output,
                               const PdfRenderOptions& options) {
    const DeliveryNoteDocument doc = ZTRY(prepare_delivery_note_document(shared, note, so_id));
    // Three arguments select the overload for a prepared document, so both entry points share one
    // rendering path.
    return write_delivery_note_pdf(doc, output, options);
}

}  // namespace zarem::pdf
