#pragma once
// The cash book's figures and the look of one row, apart from the widgets so
// that the rules can be read and tested alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/business_records.h"
#include "models/codes.h"
#include "ui/finance/logic/finance_filters.h"

namespace zarem::ui::finance {

// Over every loaded entry, not only the shown page. Voided vouchers are only
// counted as voided; offsets move no money and are skipped; a negative amount
// counts as 0.
struct CashBookTotals {
    std::int64_t total_in = 0;
    std::int64_t total_out = 0;
    std::int64_t cash_in = 0;
    std::int64_t bank_in = 0;
    std::int64_t cash_out = 0;
    std::int64_t bank_out = 0;
    std::int64_t net = 0;
    std::int64_t cash_net = 0;
    std::int64_t bank_net = 0;
    std::int64_t live_count = 0;
    std::int64_t voided_count = 0;
    bool operator==(const CashBookTotals&) const = default;
};
CashBookTotals compute_cash_book_totals(std::span<const PaymentRecord> entries);

// "+" before an amount of at least 1; a negative amount carries its own sign.
std::string signed_money_text(std::int64_t amount);

bool cash_book_filters_active(CashBookDirectionFilter direction, PaymentMethodFilter method,
                              std::string_view search, std::string_view from, std::string_view to);

// "PT-", "PC-", "CP-" or "HT-" with the voucher number (the cloud id once on
// the cloud, the same on every installation).
std::string payment_record_voucher_code(const PaymentRecord& record);

// What one row shows.
struct CashBookRowLook {
    bool outflow = false;
    bool voided = false;
    bool offset = false;
    bool not_counted = false;  // voided or offset: listed, but moves no money
    std::string code;
    std::string_view kind_label;  // "Thu AR", "Chi AP", "Chi phí", "Hoàn tiền", "Đã hủy"
    BadgeTone kind_tone = BadgeTone::Neutral;
    std::string amount_text;                   // "+1.500.000 đ", "-200.000 đ" or unsigned
    std::optional<BadgeTone> amount_tone;      // success or danger; none for a row not counted
    std::string details;                       // "Nhóm: … · GD: … · note · XN: …"
    std::string void_line;                     // only on voided rows
};
CashBookRowLook cash_book_row_look(const PaymentRecord& record);

// The void dialog's title by direction.
std::string_view payment_voucher_title(std::string_view direction);

}  // namespace zarem::ui::finance
