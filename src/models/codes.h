#pragma once
// The small closed vocabularies stored as text in the database and in JSON
// files: each value has its stored code, its Vietnamese label and a tolerant
// parser. A damaged or newer stored code reads as the parser's fallback, so a
// single odd row never stops a list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/result.h"
#include "utils/text.h"

namespace zarem {

// ---------------------------------------------------------------------------
// Enumerations (one byte each, numbered in table order)

enum class UserRole : std::uint8_t { Admin = 0, Manager = 1, Sales = 2, Purchasing = 3, Accountant = 4 };

enum class QuoteStatus : std::uint8_t {
    Draft = 0,
    PendingApproval = 1,
    Sent = 2,
    Negotiating = 3,
    Approved = 4,
    Rejected = 5,
    Expired = 6,
    Superseded = 7,
};

enum class SourcingStatus : std::uint8_t { Ready = 0, PendingSourcing = 1, Priced = 2, NoSource = 3 };

enum class MovementKind : std::uint8_t {
    In = 0,
    Out = 1,
    Adjust = 2,
    QuoteReserve = 3,
    QuoteRelease = 4,
    PoReceipt = 5,
    DeliveryOut = 6,
    ReturnGood = 7,
    ReturnDefective = 8,
    RmaSwapOut = 9,
};

enum class QuoteImageMode : std::uint8_t { None = 0, InTable = 1, Appendix = 2 };

// Type filter of the inventory ledger (not stored).
enum class LedgerTypeFilter : std::uint8_t { All = 0, In = 1, Out = 2, Adjust = 3, Rma = 4 };

// Method filter of payment lists (not stored; its code is a payment_records.method).
enum class PaymentMethodFilter : std::uint8_t { All = 0, BankTransfer = 1, Cash = 2, Offset = 3 };

// What a column of a pasted or imported bill of materials means (not stored).
enum class BomColumnRole : std::uint8_t { Skip = 0, Sku = 1, Name = 2, Unit = 3, Qty = 4, UnitPrice = 5, Note = 6 };

// Colour tone of a status badge. The badge widget itself lives with the UI;
// the tone of each status is plain data and belongs here.
enum class BadgeTone : std::uint8_t { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4, Accent = 5 };

inline constexpr std::size_t kUserRoleCount = 5;
inline constexpr std::size_t kQuoteStatusCount = 8;
inline constexpr std::size_t kSourcingStatusCount = 4;
inline constexpr std::size_t kMovementKindCount = 10;
inline constexpr std::size_t kQuoteImageModeCount = 3;
inline constexpr std::size_t kLedgerTypeFilterCount = 5;
inline constexpr std::size_t kPaymentMethodFilterCount = 4;
inline constexpr std::size_t kBomColumnRoleCount = 7;

// ---------------------------------------------------------------------------
// Code and label lookups: static texts, never fail.

std::string_view user_role_code(UserRole role);
std::string_view user_role_label(UserRole role);
std::string_view quote_status_code(QuoteStatus status);
std::string_view quote_status_label(QuoteStatus status);
BadgeTone quote_status_badge_tone(QuoteStatus status);
std::string_view sourcing_status_code(SourcingStatus status);
std::string_view sourcing_status_label(SourcingStatus status);
std::string_view movement_kind_code(MovementKind kind);
std::string_view movement_kind_label(MovementKind kind);
std::string_view quote_image_mode_code(QuoteImageMode mode);
std::string_view quote_image_mode_label(QuoteImageMode mode);
std::string_view ledger_filter_label(LedgerTypeFilter filter);
std::string_view payment_method_filter_label(PaymentMethodFilter filter);
std::string_view bom_column_role_label(BomColumnRole role);

// The payment method code of a filter; none for All (no filtering).
std::optional<std::string> payment_method_filter_code(PaymentMethodFilter filter);

// ---------------------------------------------------------------------------
// Parsers from stored text: never fail, the fallback is part of the contract.

// Trimmed, ASCII letters lower-cased; anything else is Draft.
QuoteStatus parse_quote_status(std::string_view text);
// Trimmed, ASCII letters lower-cased; anything else is Ready.
SourcingStatus parse_sourcing_status(std::string_view text);
// Trimmed, ASCII letters lower-cased; anything else is In.
MovementKind parse_movement_kind(std::string_view text);
// Exact comparison: only "none" and "appendix" leave the default InTable.
QuoteImageMode parse_quote_image_mode(std::string_view text);

// Role as written in JSON documents (the cloud session file): exactly one of
// ADMIN/Admin/admin, MANAGER/Manager/manager, SALES/Sales/sales,
// PURCHASING/Purchasing/purchasing, ACCOUNTANT/Accountant/accountant. Any
// other text fails, and the caller fails the read of the whole document.
// A role is always written back as its lower-case code.
Result<UserRole> parse_user_role(std::string_view text);

// ---------------------------------------------------------------------------
// Predicates over stored texts.

// quotes.discount_type: exactly "amount"; everything else is a percentage.
bool is_amount_discount_type(std::string_view text);
// payment_records.status: trimmed "voided", ASCII case ignored.
bool is_voided_status(std::string_view text);
// Theme of the UI preferences: trimmed "dark", ASCII case ignored.
bool is_dark_theme_mode(std::string_view text);
// company_settings.credit_control_mode: trimmed "strict", ASCII case ignored.
bool is_strict_credit_control(std::string_view text);
// rma_tickets.ticket_type: exactly "warranty_repair" or "hot_swap".
bool is_warranty_claim_ticket_type(std::string_view text);

// Whether a movement kind is listed under a ledger filter. The caller tests
// All itself; a value outside In..Rma behaves as In.
bool movement_kind_matches_filter(LedgerTypeFilter filter, MovementKind kind);

// The stored theme after one load or save is exactly "dark" or "light".
inline std::string normalized_theme_mode(std::string_view theme_mode) {
    return is_dark_theme_mode(theme_mode) ? "dark" : "light";
}

// The UI preferences as they are written and read: theme exactly "dark" or
// "light", sender name, e-mail and phone trimmed. Works on the preferences
// record of the utilities (any record with these four text fields).
template <class Prefs>
    requires requires(Prefs p) {
        p.theme_mode;
        p.default_sender_name;
        p.default_sender_email;
        p.default_sender_phone;
    }
Prefs normalized_ui_prefs(Prefs prefs) {
    prefs.theme_mode = normalized_theme_mode(prefs.theme_mode);
    prefs.default_sender_name = trim_text(prefs.default_sender_name);
    prefs.default_sender_email = trim_text(prefs.default_sender_email);
    prefs.default_sender_phone = trim_text(prefs.default_sender_phone);
    return prefs;
}

}  // namespace zarem
