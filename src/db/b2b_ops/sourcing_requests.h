#pragma once
// Sourcing requests: sales sends quotation lines to purchasing for supplier
// prices, purchasing answers each request in two layers. The confidential
// layer (supplier, cost, reference, the compared vendor quotes) stays with
// purchasing; the commercial layer (suggested and floor price, lead time,
// validity, public note) goes back to the quotation line, to the quotation's
// totals and, when asked, to the catalog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "models/business_records.h"
#include "models/catalog_attributes.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kRespondSourcingNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền trả giá hỏi hàng nội bộ.";
inline constexpr const char* kStandardizeSourcingNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền chuẩn hóa SKU/ĐVT hỏi hàng nội bộ.";
inline constexpr const char* kInvalidVendorQuotesMessage =
    "Bảng so sánh báo giá nhà cung cấp không hợp lệ: cần một danh sách các báo giá "
    "(nhà cung cấp, đơn giá, tiến độ, số báo giá, ghi chú).";

// One answer of purchasing to one request. Texts are as typed; the operation
// trims them.
struct SourcingResponse {
    std::int64_t request_id = 0;
    // NoSource: no supplier found; any other value is a priced answer.
    SourcingStatus status = SourcingStatus::Priced;
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::int64_t cost_price = 0;  // values below 1 count as 0
    std::int64_t suggested_sell_price = 0;
    std::int64_t floor_price = 0;
    std::string vendor_quote_ref;
    std::string vendor_quotes_json;  // a JSON list of VendorQuoteOption; blank is "[]"
    std::string lead_time;
    std::string price_valid_until;
    std::string public_note;
    std::string responded_by;
    // Also write the prices to the catalog, creating the item when the
    // product is not in the catalog yet.
    bool apply_to_catalog = false;
};

// Sends the chosen lines of a quotation for sourcing, in one transaction of
// its own: each line becomes `pending_sourcing` and gets a new request, or
// its newest pending request is refreshed. Lines of another quotation are
// passed over silently; when none is left nothing is stored. Returns the
// requests in the order of the line ids (a repeated id counts once).
// Admin, Manager and Sales only.
Result<std::vector<SourcingRequest>> create_sourcing_requests_from_quote(
    const db::SharedDatabase& shared, const Actor& actor, std::int64_t quote_id,
    const std::vector<std::int64_t>& quote_item_ids, std::string_view needed_by,
    std::string_view requested_by, std::string_view requested_by_id);

// One product of a new-product sourcing request: no quotation behind it.
// Texts as typed; the operation trims them.
struct StandaloneSourcingLine {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;  // required
    std::string unit;       // blank: the catalog item's unit, else "Cái"
    std::string needed_by;  // "" or YYYY-MM-DD
    std::string public_note;
    std::string requested_by;
    std::string requested_by_id;
    double requested_qty = 0.0;  // finite, above 1e-9
};

inline constexpr const char* kStandaloneSourcingEmptyMessage =
    "Vui lòng nhập ít nhất 1 sản phẩm cần hỏi giá";
inline constexpr const char* kStandaloneSourcingNameMessage = "Tên vật tư cần hỏi giá không được để trống";
inline constexpr const char* kStandaloneSourcingQtyMessage = "Số lượng yêu cầu hỏi giá phải lớn hơn 0";

// Files one pending request per line, all in one immediate transaction:
// either every line of the submission is stored or none, so a retry after a
// failure cannot file a product twice. A line whose SKU (else name) matches
// a catalog item ignoring case is linked to it, and takes its SKU and unit
// where the line has none. Returns the stored requests in line order.
// Admin, Manager and Sales only.
Result<std::vector<SourcingRequest>> create_standalone_sourcing_requests(
    const db::SharedDatabase& shared, const Actor& actor, const std::vector<StandaloneSourcingLine>& lines);

// Answers one request inside the caller's lock and transaction (the caller
// commits, or rolls back on an error): the request, its quotation line and
// the quotation's totals, and for a priced answer the catalog item (created
// when `apply_to_catalog` is set and the product is unknown). The vendor
// quotes must read as a list of VendorQuoteOption and are stored in their
// re-written form. Returns the request as stored. Admin, Manager and
// Purchasing only.
Result<SourcingRequest> respond_sourcing_requests(db::Connection& conn, const Actor& actor,
                                                  const SourcingResponse& response);

// Corrects the SKU and unit of a request (and of its quotation line) inside
// the caller's transaction. A blank new text keeps the stored one; nothing
// is written when both stay the same or the request does not exist.
// Admin, Manager and Purchasing only.
Status update_sourcing_request_sku_unit(db::Connection& conn, const Actor& actor,
                                        std::int64_t request_id, std::string_view sku,
                                        std::string_view unit);

// Purchasing's answer to one request from the two-layer dialog, in one
// immediate transaction of its own: the SKU/unit correction first (only
// when the trimmed SKU or unit is given), then the answer. Either both are
// stored or neither. Returns the request as stored. Admin, Manager and
// Purchasing only (each step checks again). Without `keep` the same runs
// and is rolled back: the request as it would be stored, nothing written
// (for an answer the cloud must take first).
Result<SourcingRequest> save_two_layer_sourcing_response(const db::SharedDatabase& shared, const Actor& actor,
                                                         const SourcingResponse& response, std::string_view sku,
                                                         std::string_view unit, bool keep = true);

// One answer of a batch: the answer and, when given, the SKU/unit
// correction made just before it.
struct BatchSourcingAnswer {
    SourcingResponse response;
    bool standardise = false;
    std::string sku;
    std::string unit;
};

// Every answer of a group in one immediate transaction of its own, in
// order; either all are stored or none. Returns the stored requests in the
// answers' order. An empty list is refused. Admin, Manager and Purchasing
// only (each answer checks again).
Result<std::vector<SourcingRequest>> save_batch_sourcing_responses(const db::SharedDatabase& shared,
                                                                   const Actor& actor,
                                                                   const std::vector<BatchSourcingAnswer>& answers);

// The requests with their confidential layer blanked: no supplier id, empty
// supplier name and reference, cost 0, vendor quotes "[]".
std::vector<SourcingRequest> redact_sourcing_requests(std::vector<SourcingRequest> requests);

// Whether a reader must blank the confidential layer: always for Sales,
// whatever the caller asked; for other roles when the caller asks.
bool sourcing_redaction_required(UserRole role, bool requested);

// Every request, newest first, redacted as `sourcing_redaction_required` says.
Result<std::vector<SourcingRequest>> list_sourcing_requests_redactable(
    const db::SharedDatabase& shared, UserRole role, bool redact);

// The requests of one quotation, newest first, redacted likewise.
Result<std::vector<SourcingRequest>> list_sourcing_requests_for_quote(
    const db::SharedDatabase& shared, UserRole role, std::int64_t quote_id, bool redact);

// The public note sent to purchasing for a quotation line: "label: value" for
// each custom field whose trimmed key and value are both non-empty (key
// order; the label as the catalog shows it, "Bảo hành" for `bao_hanh`),
// then the trimmed line note, joined by " | ". The inbox and the RFQ
// workbook show this note as it is, so a raw key never reaches a supplier.
std::string sourcing_public_note(std::string_view custom_fields_json, std::string_view note,
                                 const CatalogLabelMap& labels);

}  // namespace zarem::b2b
