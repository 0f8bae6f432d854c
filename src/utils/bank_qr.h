#pragma once
// VietQR: the built-in table of Vietnamese banks and the EMVCo
// merchant-presented payload (NAPAS account-transfer template) that banking
// apps scan to fill in beneficiary, amount and transfer text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/company_settings.h"

namespace zarem {

struct VietQrBank {
    std::string_view bin;           // six digits
    std::string_view short_name;    // pickers and documents
    std::string_view full_name;     // official Vietnamese name
    std::string_view search_words;  // lower-case, accent-free, blank-separated
    bool operator==(const VietQrBank&) const = default;
};

// All 37 banks in the order the pickers list them.
std::span<const VietQrBank> vietqr_banks();

// The bank whose bin equals the trimmed text; none for a blank or unlisted bin.
std::optional<VietQrBank> find_vietqr_bank_by_bin(std::string_view bin);

// "Vietcombank - 0123456789 (CONG TY ABC) — CN Ha Noi": bank short name,
// account number, holder and the free bank line, each only when present.
std::string company_bank_line_text(const CompanySettings& settings);

// A bank account number as stored: blanks and "-" between digit groups
// dropped, the rest digits only; a blank text gives an empty one. None when
// anything else is left (a letter would reach a transfer or a QR code that
// no bank accepts).
std::optional<std::string> normalize_bank_account_no(std::string_view text);
inline constexpr const char* kBankAccountDigitsOnlyMessage =
    "Số tài khoản ngân hàng chỉ được gồm chữ số (0-9).";

// The payload text, or none when the bin or account is empty, the bin holds
// other than ASCII letters and digits, the account other than digits (blanks
// and "-" in it are dropped first), either is too long, or when the amount
// has 14 digits or more. The amount counts only when `with_amount` and it is
// at least 1.
std::optional<std::string> build_vietqr_payload(std::string_view bin, std::string_view account,
                                                bool with_amount, std::int64_t amount,
                                                std::string_view transfer_text);

// The transfer text as it travels in the payload: accents removed keeping
// capitals, only ASCII letters, digits, blank, "-", "." and "_", at most 25
// characters, trimmed.
std::string vietqr_purpose_text(std::string_view transfer_text);

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
std::uint16_t crc16_ccitt_false(std::string_view bytes);

}  // namespace zarem
