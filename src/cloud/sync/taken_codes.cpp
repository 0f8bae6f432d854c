/*
 * Asks the cloud which document codes sharing a base are already held, and keeps the list of codes
 * changed during a run. A refused code is cut to its base, the base is posted with the kind of
 * document, and the answer is filtered into a plain list of trimmed codes. The lookup stores
 * nothing between calls; the renumbering list belongs to the caller and is changed in place.
 */
#include "cloud/sync/taken_codes.h"

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kPath = "/rest/v1/rpc/taken_document_codes";
constexpr std::string_view kLabel = "Không thể kiểm tra mã chứng từ đã dùng trên Cloud";
// The server answers at most 10,000 codes of a base; a code is a short text.
constexpr std::size_t kMostCodes = 10000;
constexpr std::size_t kLongestCode = 200;

std::string_view kind_code(TakenCodeKind kind) {
    switch (kind) {
        case TakenCodeKind::Quote: return "quote";
        case TakenCodeKind::SalesOrder: return "sales_order";
        case TakenCodeKind::PurchaseOrder: return "purchase_order";
        case TakenCodeKind::DeliveryNote: return "delivery_note";
        case TakenCodeKind::RmaTicket: return "rma_ticket";
        case TakenCodeKind::GoodsReceipt: return "goods_receipt";
    }
    return "quote";
}

}  // namespace

// Only closing ASCII digits are cut. A code made of digits alone, such as "007", would leave
// nothing, so it stays whole as its own base.
std::string taken_code_base(std::string_view code) {
    std::string base = trim_text(code);
    std::size_t end = base.size();
    while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
    if (end > 0) base.resize(end);
    return base;
}

Result<std::vector<std::string>> fetch_taken_cloud_codes(CloudSession& session, TakenCodeKind kind,
                                                         std::string_view code) {
    const std::string base = taken_code_base(code);
    // Sizes are in bytes, after trimming. A base over 64 bytes sends no request either, so an
    // empty list can also mean that nothing was asked.
    if (base.size() < 2 || base.size() > 64) return std::vector<std::string>{};
    const nlohmann::ordered_json body = {{"p_kind", std::string(kind_code(kind))}, {"p_base", base}};
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(session, "POST", kPath, headers, body.dump()));
    // A backend that predates the procedure: the refused code is all that is
    // known to be taken, and the push renumbers from the codes it can read.
    if (reply.status == 404) return std::vector<std::string>{trim_text(code)};
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(kLabel, reply.status, reply.body));
    // Parsed without exceptions: a body that is not JSON gives a discarded value, neither array
    // nor null, and so ends in the error below. A JSON null counts as no code held.
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (!answer.is_array() && !answer.is_null())
        return fail(std::string(kLabel), "câu trả lời không phải danh sách mã");
    std::vector<std::string> out;
    if (answer.is_null()) return out;
    for (const nlohmann::json& v : answer) {
        if (out.size() >= kMostCodes) break;
        if (!v.is_string()) continue;
        const std::string& text = v.get_ref<const std::string&>();
        if (text.size() > kLongestCode) continue;
        std::string trimmed = trim_text(text);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
}

// The match is on the newest code: after A to B, noting B to C turns that entry into A to C
// instead of adding a second one.
void note_renumbering(std::vector<RenumberedDocumentCode>& renumbered, std::string old_code, std::string new_code) {
    for (RenumberedDocumentCode& r : renumbered) {
        if (r.new_code == old_code) {
            r.new_code = std::move(new_code);
            return;
        }
    }
    renumbered.push_back(RenumberedDocumentCode{std::move(old_code), std::move(new_code)});
}

}  // namespace zarem::cloud
