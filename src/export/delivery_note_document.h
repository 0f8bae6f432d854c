#pragma once
// One delivery note as its handover documents (the price-free PDF and the
// workbook) print it: what the writers read from the database, gathered into
// a plain record, and the quantities of each line worked out once so both
// documents agree. Nothing here writes to the database.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem {

// One line of the note as the documents show it.
struct DeliveryNoteDocumentLine {
    std::string sku;        // trimmed
    std::string item_name;  // as stored
    std::string unit;       // as stored
    double ordered = 0;
    double delivered = 0;          // with this note
    double delivered_to_date = 0;  // this note and the earlier ones that count
    double remaining = 0;          // never below 0
    std::string serials;           // "A1, B2", "" when there are none
};

struct DeliveryNoteDocument {
    CompanySettings settings;
    DeliveryNote note;
    SalesOrder order;
    std::optional<Customer> customer;
    // The note's order code, or the order's own when the note has none.
    std::string so_code;
    std::vector<DeliveryNoteDocumentLine> lines;  // in the note's order
    double total_delivered = 0;
};

// The reason the note was cancelled with, as its note keeps it (a note
// cancelled while awaiting dispatch included); empty without one.
std::string delivery_note_void_reason(const DeliveryNote& note);

// What the database gave, before any rule is applied.
struct DeliveryNoteSources {
    CompanySettings settings;
    b2b::DeliveryNoteBundle note;
    b2b::SalesOrderBundle order;
    // Every note of the order, newest first; empty when they could not be read.
    std::vector<b2b::DeliveryNoteWithItems> order_notes;
};

// Sales-order line id -> quantity delivered by the notes that count for
// `note`: not cancelled; not awaiting dispatch unless it is this note; not
// later than this note (by id; by code, ignoring case, while this note has
// no id yet; every note for a negative id).
std::map<std::int64_t, double> cumulative_delivered_by_so_line(const DeliveryNote& note,
                                                               const std::vector<b2b::DeliveryNoteWithItems>& notes);

// The stored serial list as one text: blank or "[]" gives "", a JSON array
// of texts gives its non-blank elements trimmed and joined with ", ",
// anything else comes back trimmed.
std::string delivery_serials_display(std::string_view serial_numbers);

DeliveryNoteDocument build_delivery_note_document(const DeliveryNoteSources& sources);

inline constexpr const char* kDeliveryNoteOrderMissingFormat = "Không tìm thấy Đơn hàng gốc (SO #{})";

// Reads the settings (the defaults when they cannot be read), the order with
// its customer (a database error is returned as it is; a missing order
// fails) and the order's notes (none when they cannot be read).
Result<DeliveryNoteSources> load_delivery_note_sources(const db::SharedDatabase& shared,
                                                       const b2b::DeliveryNoteBundle& note, std::int64_t so_id);

Result<DeliveryNoteDocument> prepare_delivery_note_document(const db::SharedDatabase& shared,
                                                            const b2b::DeliveryNoteBundle& note,
                                                            std::int64_t so_id);

}  // namespace zarem
