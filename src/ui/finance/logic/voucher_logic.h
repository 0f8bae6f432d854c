#pragma once
// The rules of the receipt and payment voucher dialog, free of widgets: the
// four voucher kinds and their texts, the chips, the partner search, the
// allocation status line, the "Trả đủ" and fill-total amounts, the VietQR
// key and the checks that turn the typed entries into one voucher input.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/payments.h"
#include "models/codes.h"
#include "models/records.h"
#include "utils/search.h"
#include "ui/finance/logic/open_documents.h"

namespace zarem::ui::finance {

struct VoucherDirectionTexts {
    std::string_view code;
    std::string_view pill;
    std::string_view badge;
    std::string_view title;
    std::string_view subtitle;
    std::string_view confirm;
};
// "ar", "ap", "expense", "ar_refund", in pill order.
std::span<const VoucherDirectionTexts> voucher_direction_texts();
// The texts of a code; "ar"'s for an unknown one.
const VoucherDirectionTexts& voucher_direction_of(std::string_view code);

struct VoucherChip {
    std::string id;  // object name
    std::string label;
    std::string code;  // direction or method code, the category, or the date
    bool highlighted = false;
};
std::vector<VoucherChip> voucher_direction_pills(std::string_view direction);
std::vector<VoucherChip> payment_method_chips(std::string_view method);
std::vector<VoucherChip> expense_category_chips();
// Today and yesterday, each written DD/MM/YYYY, ids "{input_id}-date-{suffix}".
std::vector<VoucherChip> date_shortcut_chips(std::string_view input_id);

// Company name when not blank, else the name.
std::string partner_display_name(const Customer& customer);
std::string partner_display_name(const Supplier& supplier);
// Negative ids are shown as 0.
std::int64_t partner_chip_number(std::int64_t id);

// In list order: everyone for a blank query, else those whose name, company
// name or tax code match.
std::vector<const Customer*> filter_customers_by_query(std::span<const Customer> customers, std::string_view query);
std::vector<const Supplier*> filter_suppliers_by_query(std::span<const Supplier> suppliers, std::string_view query);
// The same over rows folded once when the dialog opens (one per partner, in
// list order), so a key stroke costs only the substring tests.
std::vector<PreparedSearchRow> prepare_partner_search_rows(std::span<const Customer> customers);
std::vector<PreparedSearchRow> prepare_partner_search_rows(std::span<const Supplier> suppliers);
template <class Partner>
std::vector<const Partner*> filter_prepared_partners(std::span<const Partner> partners,
                                                     std::span<const PreparedSearchRow> rows, std::string_view query) {
    std::vector<const Partner*> out;
    const PreparedSearchQuery prepared = prepare_search_query(query);
    for (std::size_t i = 0; i < partners.size() && i < rows.size(); ++i)
        if (prepared.words.empty() || prepared_row_matches(rows[i], prepared)) out.push_back(&partners[i]);
    return out;
}
inline constexpr std::size_t kVoucherPartnerListLimit = 30;

struct AllocationStatusLine {
    BadgeTone tone = BadgeTone::Neutral;
    std::string text;
    bool operator==(const AllocationStatusLine&) const = default;
};
AllocationStatusLine allocation_status_line(std::int64_t amount, std::int64_t allocated);

// What "Trả đủ" puts in a row: the row's open amount, capped by what the
// voucher has left after the other rows when a voucher amount is typed.
std::int64_t fill_remaining_amount(std::int64_t open_amount, std::int64_t voucher_amount, std::int64_t others);

// Said before confirming a receipt or a supplier payment worth more than it
// settles: by how much the amount exceeds the partner's open balance (the
// automatic split settles at most that) or the typed allocations, and that
// the difference stays with the partner as an advance. None when nothing is
// left over, for the other kinds, and for a manual split with nothing typed
// (which the checks refuse anyway).
std::optional<std::string> voucher_advance_notice(std::string_view direction, bool auto_fifo, std::int64_t amount,
                                                  std::span<const OpenDocumentRow> rows, std::int64_t allocated);

struct FillOpenTotal {
    std::string label;
    std::int64_t amount = 0;
    bool operator==(const FillOpenTotal&) const = default;
};
// The fill button of "ar" and "ap": the due total when at least 1, else the
// open total when at least 1, else none.
std::optional<FillOpenTotal> fill_open_total(std::string_view direction, std::span<const OpenDocumentRow> rows);

// The VietQR of a supplier payment, or none when no code is due. The key
// decides a rebuild; the payload is built only when the key changed.
struct SupplierQrPlan {
    std::string key;
    std::string bin;
    std::string account;
    std::int64_t amount = 0;  // 0: no amount in the code
    std::string content;
};
std::optional<SupplierQrPlan> supplier_payment_qr_plan(std::string_view direction, std::string_view method,
                                                       const Supplier* supplier, std::string_view first_doc_code,
                                                       std::int64_t amount);
// None when the bank data cannot make a payload.
std::optional<std::string> supplier_payment_qr_payload(const SupplierQrPlan& plan);
// The panel shows when any bank field is filled.
bool supplier_has_bank_data(const Supplier& supplier);
// "Short (BIN)", or the bare BIN when it is not in the table.
std::string supplier_bank_label(std::string_view bin);

// Everything typed in the dialog, as text.
struct VoucherEntries {
    std::string direction = "ar";
    std::optional<std::int64_t> partner;
    std::string partner_name;
    std::string method = "bank_transfer";
    bool auto_fifo = true;
    std::string amount;
    std::string date;
    std::string category;
    std::string payee;
    std::string bank_ref;
    std::string note;
    std::vector<OpenDocumentRow> rows;
    std::vector<std::string> row_amounts;  // one per row
};

// The checks in the order the user sees them; the first refusal's message.
std::expected<b2b::PaymentVoucherInput, std::string> build_voucher_request(const VoucherEntries& entries,
                                                                           const std::string& confirmed_by);

// The entry a refusal is about, so that it takes the focus with the error:
// the amount, the partner search, the date, or the first allocation row.
enum class VoucherField : std::uint8_t { Amount, Partner, Date, Allocations };
struct VoucherRefusal {
    VoucherField field = VoucherField::Amount;
    std::string message;
};
// The same checks, each refusal with its entry.
std::expected<b2b::PaymentVoucherInput, VoucherRefusal> check_voucher_request(const VoucherEntries& entries,
                                                                             const std::string& confirmed_by);

}  // namespace zarem::ui::finance
