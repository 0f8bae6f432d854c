#pragma once
// The delivery note as the price-free handover PDF ("Phiếu xuất kho / Biên
// bản bàn giao"): per line the quantity ordered, handed over with this note
// and still to come, with the serial numbers as the line's note.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "export/delivery_note_document.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfDeliveryNoteItem {
    std::string sku, item_name, unit, ordered_qty_fmt, delivered_qty_fmt, remaining_qty_fmt, note_display,
        serials_display;
};

struct PdfDeliveryNotePayload {
    std::string dn_code, so_code, customer_po_no, delivery_date, sign_date_text;
    bool is_pending_dispatch = false;
    bool is_cancelled = false;
    std::string void_reason;  // the reason the note was cancelled with
    std::string accent_color, font_family, logo_file;
    PdfCompany company;
    PdfCustomer customer;
    std::string receiver_name;
    std::vector<PdfDeliveryNoteItem> items;
    std::int64_t total_lines = 0;
    std::string total_delivered_qty_fmt, note;
};

Json to_json(const PdfDeliveryNoteItem& item);
Json to_json(const PdfDeliveryNotePayload& payload);

PdfDeliveryNotePayload build_delivery_note_payload(const DeliveryNoteDocument& doc, std::string logo_file);

inline constexpr std::string_view kDeliveryNoteLabel = "Phiếu xuất kho";

// The PDF of a prepared note.
Status write_delivery_note_pdf(const DeliveryNoteDocument& doc, const std::filesystem::path& output,
                               const PdfRenderOptions& options = default_pdf_render_options());

// Reads what the note needs, then writes its PDF at `output` (a relative
// path is taken from the program's current folder). Runs off the UI thread.
Status write_delivery_note_pdf(const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note,
                               std::int64_t so_id, const std::filesystem::path& output,
                               const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
