/*
 * Maps the program's enumerations to their codes and display labels and parses codes back. Each
 * table is indexed by the enumerator's numeric value: entry goes from value to row, and find_code
 * searches for a code and casts the row index back. Parsers of stored statuses and kinds tolerate
 * case and outer spaces and fall back to a default, whereas the role parser accepts fixed
 * spellings and reports an error otherwise. The remaining functions are yes-or-no tests on stored
 * text and the ledger filter.
 */
#include "models/codes.h"

#include "utils/utf8_check.h"

#include <array>

#include <fmt/format.h>

namespace zarem {
namespace {

// Both views point at string literals, so the accessors can hand them out without copying and
// callers may keep them.
struct CodeLabel {
    std::string_view code;
    std::string_view label;
};

// Row i must describe the enumerator with value i, here and in the tables below. An extra row does
// not compile, but a missing one silently leaves an empty code and label at the end.
constexpr std::array<CodeLabel, kUserRoleCount> kUserRoles{{
    {"admin", "Quản trị viên (Admin)"},
    {"manager", "Quản lý"},
    {"sales", "Kinh doanh"},
    {"purchasing", "Mua hàng & Kho"},
    {"accountant", "Kế toán & Công nợ"},
}};

constexpr std::array<CodeLabel, kQuoteStatusCount> kQuoteStatuses{{
    {"draft", "Nháp"},
    {"pending_approval", "Chờ duyệt giá"},
    {"sent", "Đã gửi"},
    {"negotiating", "Đang thương lượng"},
    {"approved", "Đã duyệt"},
    {"rejected", "Từ chối"},
    {"expired", "Hết hiệu lực"},
    {"superseded", "Đã thay thế"},
}};

// Runs parallel to kQuoteStatuses, so reordering one means reordering the other: the fifth entry,
// Success, belongs to "approved", and both "rejected" and "expired" get Danger.
constexpr std::array<BadgeTone, kQuoteStatusCount> kQuoteStatusTones{
    BadgeTone::Neutral, BadgeTone::Accent, BadgeTone::Info,   BadgeTone::Warning,
    BadgeTone::Success, BadgeTone::Danger, BadgeTone::Danger, BadgeTone::Neutral,
};

constexpr std::array<CodeLabel, kSourcingStatusCount> kSourcingStatuses{{
    {"ready", "Sẵn sàng"},
    {"pending_sourcing", "Chờ Mua hàng"},
    {"priced", "Đã có giá"},
    {"no_source", "Không nguồn"},
}};

// The codes are what parse_movement_kind looks for. Rewording a label is harmless, but changing a
// code makes rows stored under the old one read as In.
constexpr std::array<CodeLabel, kMovementKindCount> kMovementKinds{{
    {"in", "Nhập kho"},
    {"out", "Xuất kho"},
    {"adjust", "Kiểm kê"},
    {"quote_reserve", "Xuất theo báo giá"},
    {"quote_release", "Hoàn kho báo giá"},
    {"po_receipt", "Nhập theo PO"},
    {"delivery_out", "Xuất giao DN"},
    {"return_good", "Hoàn hàng tốt"},
    {"return_defective", "Nhận hàng lỗi cách ly"},
    {"rma_swap_out", "Xuất đổi nóng BH 0đ"},
}};

constexpr std::array<CodeLabel, kQuoteImageModeCount> kQuoteImageModes{{
    {"none", "Không hiện"},
    {"in_table", "Trong bảng"},
    {"appendix", "Phụ lục cuối trang"},
}};

constexpr std::array<std::string_view, kLedgerTypeFilterCount> kLedgerFilterLabels{
    "Tất cả", "Nhập", "Xuất", "Kiểm kê", "RMA",
};

// The empty code in the first row means no restriction; payment_method_filter_code turns it into
// nullopt.
constexpr std::array<CodeLabel, kPaymentMethodFilterCount> kPaymentMethodFilters{{
    {"", "Mọi hình thức"},
    {"bank_transfer", "Chuyển khoản"},
    {"cash", "Tiền mặt"},
    {"offset", "Bù trừ (lịch sử)"},
}};

constexpr std::array<std::string_view, kBomColumnRoleCount> kBomColumnRoleLabels{
    "Bỏ qua", "Mã SKU / Model", "Tên hàng / Quy cách", "ĐVT", "Số lượng", "Đơn giá", "Ghi chú / Hãng",
};

// An enumeration value read from memory that is out of range (it can only
// come from a cast) shows as the first entry instead of reading past the table.
template <class Table, class E>
const auto& entry(const Table& table, E value) {
    // A negative value converts to a huge unsigned one, so the single comparison covers both ends.
    // With the eight quote statuses, 8 and -1 both give the "draft" row.
    auto i = static_cast<std::size_t>(value);
    return table[i < table.size() ? i : 0];
}

// Trimmed, ASCII-lower-cased stored text, as every tolerant parser compares it.
std::string stored_code_key(std::string_view text) { return ascii_lower(trim_text(text)); }

// Compares exactly, so callers pass text through stored_code_key first. It returns nullopt on no
// match and leaves the default to each parser; E cannot be deduced and has to be named in the
// call.
template <class E, std::size_t N>
std::optional<E> find_code(const std::array<CodeLabel, N>& table, std::string_view code) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].code == code) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::string_view user_role_code(UserRole role) { return entry(kUserRoles, role).code; }
std::string_view user_role_label(UserRole role) { return entry(kUserRoles, role).label; }
std::string_view quote_status_code(QuoteStatus status) { return entry(kQuoteStatuses, status).code; }
std::string_view quote_status_label(QuoteStatus status) { return entry(kQuoteStatuses, status).label; }
BadgeTone quote_status_badge_tone(QuoteStatus status) { return entry(kQuoteStatusTones, status); }
std::string_view sourcing_status_code(SourcingStatus status) {
    return entry(kSourcingStatuses, status).code;
}
std::string_view sourcing_status_label(SourcingStatus status) {
    return entry(kSourcingStatuses, status).label;
}
std::string_view movement_kind_code(MovementKind kind) { return entry(kMovementKinds, kind).code; }
std::string_view movement_kind_label(MovementKind kind) { return entry(kMovementKinds, kind).label; }
std::string_view quote_image_mode_code(QuoteImageMode mode) {
    return entry(kQuoteImageModes, mode).code;
}
std::string_view quote_image_mode_label(QuoteImageMode mode) {
    return entry(kQuoteImageModes, mode).label;
}
std::string_view ledger_filter_label(LedgerTypeFilter filter) {
    return entry(kLedgerFilterLabels, filter);
}
std::string_view payment_method_filter_label(PaymentMethodFilter filter) {
    return entry(kPaymentMethodFilters, filter).label;
}
std::string_view bom_column_role_label(BomColumnRole role) {
    return entry(kBomColumnRoleLabels, role);
}

std::optional<std::string> payment_method_filter_code(PaymentMethodFilter filter) {
    if (filter == PaymentMethodFilter::All) return std::nullopt;
    // An out-of-range value lands on the first row, whose code is empty, so the check below
    // returns nullopt for it just as for All.
    auto code = entry(kPaymentMethodFilters, filter).code;
    if (code.empty()) return std::nullopt;
    return std::string(code);
}

// " Sent " is read as "sent" and matches. Blank or unknown text becomes Draft without any signal,
// so writing the result back would replace the unknown code with "draft".
QuoteStatus parse_quote_status(std::string_view text) {
    return find_code<QuoteStatus>(kQuoteStatuses, stored_code_key(text)).value_or(QuoteStatus::Draft);
}

SourcingStatus parse_sourcing_status(std::string_view text) {
    return find_code<SourcingStatus>(kSourcingStatuses, stored_code_key(text))
        .value_or(SourcingStatus::Ready);
}

// "PO_RECEIPT" gives PoReceipt; unknown text becomes In and therefore also passes the In filter of
// movement_kind_matches_filter.
MovementKind parse_movement_kind(std::string_view text) {
    return find_code<MovementKind>(kMovementKinds, stored_code_key(text)).value_or(MovementKind::In);
}

// Compares exactly, without trimming or folding case: "None" or " none" gives InTable. The default
// is InTable and not the first table row, so find_code with a first-entry fallback would behave
// differently.
QuoteImageMode parse_quote_image_mode(std::string_view text) {
    if (text == "none") return QuoteImageMode::None;
    if (text == "appendix") return QuoteImageMode::Appendix;
    return QuoteImageMode::InTable;
}

// Accepts three spellings for each of the five roles and nothing between them: "aDmin" and "
// admin" both fail. There is no default role, so callers have to handle the error.
Result<UserRole> parse_user_role(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, UserRole>, 15> kAccepted{{
        {"ADMIN", UserRole::Admin},
        {"Admin", UserRole::Admin},
        {"admin", UserRole::Admin},
        {"MANAGER", UserRole::Manager},
        {"Manager", UserRole::Manager},
        {"manager", UserRole::Manager},
        {"SALES", UserRole::Sales},
        {"Sales", UserRole::Sales},
        {"sales", UserRole::Sales},
        {"PURCHASING", UserRole::Purchasing},
        {"Purchasing", UserRole::Purchasing},
        {"purchasing", UserRole::Purchasing},
        {"ACCOUNTANT", UserRole::Accountant},
        {"Accountant", UserRole::Accountant},
        {"accountant", UserRole::Accountant},
    }};
    for (const auto& [t, role] : kAccepted)
        if (t == text) return role;
    // Built only after the search has failed. The list comes from the same table as the test, so a
    // spelling added there appears in the message too.
    std::string expected;
    for (const auto& [t, role] : kAccepted) {
        if (!expected.empty()) expected += ", ";
        expected += fmt::format("`{}`", t);
    }
    // The text comes from a file on disk: only a short, valid part of it is
    // quoted back.
    return fail(fmt::format("Vai trò không hợp lệ: `{}` (chỉ chấp nhận {})", shown_excerpt(text), expected));
}

// An exact test: "Amount" or " amount" is false and is treated like any other type.
bool is_amount_discount_type(std::string_view text) { return text == "amount"; }

// Tolerates outer spaces and ASCII case, so " VOIDED " counts; blank text does not.
bool is_voided_status(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "voided");
}

bool is_dark_theme_mode(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "dark");
}

// Any text other than "strict", blank included, means not strict.
bool is_strict_credit_control(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "strict");
}

// Exact and case-sensitive, unlike the three tests above.
bool is_warranty_claim_ticket_type(std::string_view text) {
    return text == "warranty_repair" || text == "hot_swap";
}

// Each kind passes at most one of the four filters. A hot-swap issue counts under Rma, not Out,
// and the kinds coded "quote_reserve" and "quote_release" pass none, so they appear only when the
// caller handles All itself and skips this test.
bool movement_kind_matches_filter(LedgerTypeFilter filter, MovementKind kind) {
    switch (filter) {
        case LedgerTypeFilter::Out:
            return kind == MovementKind::Out || kind == MovementKind::DeliveryOut;
        case LedgerTypeFilter::Adjust:
            return kind == MovementKind::Adjust;
        case LedgerTypeFilter::Rma:
            return kind == MovementKind::ReturnGood || kind == MovementKind::ReturnDefective ||
                   kind == MovementKind::RmaSwapOut;
        case LedgerTypeFilter::In:
        default:
            // All is the caller's own case; anything unexpected behaves as In.
            return kind == MovementKind::In || kind == MovementKind::PoReceipt;
    }
}

}  // namespace zarem
