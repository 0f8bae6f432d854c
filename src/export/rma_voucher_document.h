#pragma once
// The voucher of one return or warranty ticket, in the form its type, its
// closure and the copy asked for call for: the credit note given to the
// customer, the zero-value warranty receipt, or the vendor voucher of what
// the supplier refunds or offsets against payables. One record feeds both
// the PDF and the workbook so the two always agree. Nothing here writes to
// the database.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem {

enum class RmaVoucherForm { CustomerCredit, ZeroValueWarranty, Vendor };

// The words of a ticket type on the voucher.
struct RmaTypeTexts {
    std::string label, subtitle, policy_note;
};
RmaTypeTexts rma_voucher_type_texts(std::string_view ticket_type);
// The words of a warranty claim (repair or hot swap) on its vendor copy when
// the vendor offset the claim against payables.
RmaTypeTexts rma_vendor_credit_claim_texts(std::string_view ticket_type);

struct RmaVoucherSources {
    CompanySettings settings;
    RmaTicket ticket;
    std::optional<Customer> customer;
    std::vector<RmaTicketItem> items;  // empty when they could not be read
};

// One item row as the voucher prices it: its unit price (none when the
// voucher prints no unit) and its value, the figure its total adds up from.
struct RmaVoucherLine {
    std::optional<std::int64_t> unit;
    std::int64_t value = 0;
};

struct RmaVoucherDocument {
    CompanySettings settings;
    RmaTicket ticket;
    std::optional<Customer> customer;
    std::vector<RmaTicketItem> items;
    bool vendor_copy = false;

    bool is_rtv = false;
    bool is_claim = false;  // warranty repair or hot swap
    bool is_cancelled = false;
    RmaVoucherForm form = RmaVoucherForm::CustomerCredit;
    // What the supplier owes back for the ticket (0 when nothing).
    std::int64_t vendor_amount = 0;
    // The amount this voucher is for.
    std::int64_t voucher_amount = 0;
    // Per item row, in order. The customer's refund price is what the
    // customer is credited, not what the supplier owes: on the vendor
    // voucher the vendor amount is shared over the rows (in proportion to
    // their refund values) and no unit price is printed, so the lines add up
    // to the total whatever the two amounts are.
    std::vector<RmaVoucherLine> lines;

    RmaTypeTexts type_texts;
    // One title and one status for both formats: a ticket printed as PDF and
    // as workbook reads as the same document.
    std::string title;
    std::string pdf_credit_column, xlsx_credit_column;
    std::string pdf_credit_summary, xlsx_credit_summary;
    std::string left_signature_title, right_signature_title;

    bool zero_value() const { return form == RmaVoucherForm::ZeroValueWarranty; }
    bool vendor_voucher() const { return form == RmaVoucherForm::Vendor; }
};

RmaVoucherDocument build_rma_voucher_document(RmaVoucherSources sources, bool vendor_copy);

inline constexpr const char* kRmaVoucherPdfRtvRefusal =
    "Không có quyền xuất Phiếu trả hàng NCC (RTV) khi chế độ bảo mật ẩn thông tin nhà cung cấp đang bật.";
inline constexpr const char* kRmaVoucherXlsxRtvRefusal = "Không có quyền xuất phiếu Trả hàng Nhà cung cấp (RTV)";

// A return to the vendor shows supplier details on every line, so it is
// only ever printed as the vendor copy: the refusal of the format, or none.
Status check_rma_voucher_copy(const RmaTicket& ticket, bool as_pdf, bool vendor_copy);

// The settings (the defaults when unreadable), the ticket's customer from
// the full customer list (none when the list cannot be read or lacks it)
// and its item rows (none when they cannot be read). Never fails.
RmaVoucherSources load_rma_voucher_sources(const db::SharedDatabase& shared, const RmaTicket& ticket);

// Writes the voucher as a PDF (`as_pdf`) or a workbook at `path`. An RTV
// ticket without the vendor copy is refused before anything is read or
// written. Runs off the UI thread.
Status write_rma_voucher(const db::SharedDatabase& shared, const RmaTicket& ticket,
                         const std::filesystem::path& path, bool as_pdf, bool vendor_copy);

}  // namespace zarem
