#pragma once
// The delivery note as the price-free handover workbook ("PhieuXuatKho"):
// the same lines and quantities as the PDF, with the column totals as
// formulas and the receiver's name under the last signature.
#include <cstdint>
#include <filesystem>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "export/delivery_note_document.h"
#include "models/result.h"

namespace zarem::excel {

// The workbook of a prepared note, saved at `path` as given.
Status write_delivery_note_xlsx(const DeliveryNoteDocument& doc, const std::filesystem::path& path);

// Reads what the note needs, then writes its workbook. Runs off the UI thread.
Status write_delivery_note_xlsx(const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note,
                                std::int64_t so_id, const std::filesystem::path& path);

}  // namespace zarem::excel
