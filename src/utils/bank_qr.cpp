/*
 * Looks up banks in a fixed table, composes the company's bank line, and builds the VietQR text
 * from nested id-length-value fields closed by a checksum. The payload builder passes the account
 * through normalize_bank_account_no and the transfer text through vietqr_purpose_text, so its
 * values are plain ASCII and byte counts equal character counts. No function keeps state, so calls
 * may come in any order.
 */
#include "utils/bank_qr.h"

#include <QChar>
#include <fmt/format.h>

#include <array>

#include "utils/text.h"

namespace zarem {
namespace {

// The views point at string literals, so a copied entry stays valid for the whole run. The size is
// written out: a 38th entry does not compile until it is raised, while a size larger than the list
// would leave blank entries at the end.
constexpr std::array<VietQrBank, 37> kBanks = {{
    {"970436", "Vietcombank", "Ngân hàng TMCP Ngoại thương Việt Nam", "vcb vietcombank ngoai thuong"},
    {"970415", "VietinBank", "Ngân hàng TMCP Công thương Việt Nam", "ctg vietinbank cong thuong"},
    {"970418", "BIDV", "Ngân hàng TMCP Đầu tư và Phát triển Việt Nam", "bidv dau tu phat trien"},
    {"970405", "Agribank", "Ngân hàng Nông nghiệp và Phát triển Nông thôn Việt Nam", "agribank vba nong nghiep"},
    {"970407", "Techcombank", "Ngân hàng TMCP Kỹ thương Việt Nam", "tcb techcombank ky thuong"},
    {"970422", "MB", "Ngân hàng TMCP Quân đội", "mb mbbank quan doi"},
    {"970416", "ACB", "Ngân hàng TMCP Á Châu", "acb a chau"},
    {"970432", "VPBank", "Ngân hàng TMCP Việt Nam Thịnh Vượng", "vpb vpbank thinh vuong"},
    {"970423", "TPBank", "Ngân hàng TMCP Tiên Phong", "tpb tpbank tien phong"},
    {"970403", "Sacombank", "Ngân hàng TMCP Sài Gòn Thương Tín", "stb sacombank sai gon thuong tin"},
    {"970437", "HDBank", "Ngân hàng TMCP Phát triển TP. Hồ Chí Minh", "hdb hdbank phat trien hcm"},
    {"970441", "VIB", "Ngân hàng TMCP Quốc tế Việt Nam", "vib quoc te"},
    {"970443", "SHB", "Ngân hàng TMCP Sài Gòn - Hà Nội", "shb sai gon ha noi"},
    {"970431", "Eximbank", "Ngân hàng TMCP Xuất Nhập khẩu Việt Nam", "eib eximbank xuat nhap khau"},
    {"970426", "MSB", "Ngân hàng TMCP Hàng Hải Việt Nam", "msb maritime hang hai"},
    {"970448", "OCB", "Ngân hàng TMCP Phương Đông", "ocb phuong dong"},
    {"970440", "SeABank", "Ngân hàng TMCP Đông Nam Á", "ssb seabank dong nam a"},
    {"970449", "LPBank", "Ngân hàng TMCP Lộc Phát Việt Nam", "lpb lpbank lienvietpostbank loc phat"},
    {"970428", "NamABank", "Ngân hàng TMCP Nam Á", "nab namabank nam a"},
    {"970409", "BacABank", "Ngân hàng TMCP Bắc Á", "bab bacabank bac a"},
    {"970412", "PVcomBank", "Ngân hàng TMCP Đại Chúng Việt Nam", "pvcb pvcombank dai chung"},
    {"970425", "ABBank", "Ngân hàng TMCP An Bình", "abb abbank an binh"},
    {"970454", "BVBank", "Ngân hàng TMCP Bản Việt", "bvb bvbank vietcapital ban viet"},
    {"970452", "KienlongBank", "Ngân hàng TMCP Kiên Long", "klb kienlongbank kien long"},
    {"970400", "SaigonBank", "Ngân hàng TMCP Sài Gòn Công Thương", "sgb saigonbank sai gon cong thuong"},
    {"970433", "VietBank", "Ngân hàng TMCP Việt Nam Thương Tín", "vbb vietbank viet nam thuong tin"},
    {"970419", "NCB", "Ngân hàng TMCP Quốc Dân", "ncb quoc dan"},
    {"970414", "MBV", "Ngân hàng TNHH MTV Việt Nam Hiện Đại (OceanBank)", "mbv oceanbank dai duong hien dai"},
    {"970408", "GPBank", "Ngân hàng Thương mại TNHH MTV Dầu Khí Toàn Cầu", "gpb gpbank dau khi toan cau"},
    {"970430", "PGBank", "Ngân hàng TMCP Thịnh vượng và Phát triển", "pgb pgbank xang dau petrolimex"},
    {"970438", "BaoVietBank", "Ngân hàng TMCP Bảo Việt", "bvb baovietbank bao viet"},
    {"970424", "Shinhan", "Ngân hàng TNHH MTV Shinhan Việt Nam", "shbv shinhan han quoc"},
    {"458761", "HSBC", "Ngân hàng TNHH MTV HSBC (Việt Nam)", "hsbc"},
    {"970410", "StandardChartered", "Ngân hàng TNHH MTV Standard Chartered (Việt Nam)", "scvn standard chartered"},
    {"963388", "Timo", "Ngân hàng số Timo by BVBank", "timo ban viet"},
    {"546034", "Cake", "Ngân hàng số CAKE by VPBank", "cake vpbank"},
    {"546035", "Ubank", "Ngân hàng số Ubank by VPBank", "ubank vpbank"},
}};

constexpr size_t kMaxFieldValue = 99;  // a length must fit in two digits
constexpr size_t kMaxPurposeChars = 25;

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// data_object checks neither length nor characters, so a bin or account has to pass here first.
bool usable_code(std::string_view s) {
    if (s.empty() || s.size() > kMaxFieldValue) return false;
    for (char c : s)
        if (!is_ascii_alnum(c)) return false;
    return true;
}

// One EMVCo data object: two-digit id, two-digit length, value.
std::string data_object(std::string_view id, std::string_view value) {
    // The width of 2 pads but does not cut. Id "00" with "970436" gives "0006970436", while a
    // value of 100 bytes would write a three-digit length and shift everything a reader takes
    // after it. Callers therefore keep values to 99 bytes.
    return fmt::format("{}{:02}{}", id, value.size(), value);
}

}  // namespace

std::span<const VietQrBank> vietqr_banks() { return kBanks; }

std::optional<VietQrBank> find_vietqr_bank_by_bin(std::string_view bin) {
    const std::string trimmed = trim_text(bin);
    if (trimmed.empty()) return std::nullopt;
    for (const auto& bank : kBanks)
        if (bank.bin == trimmed) return bank;
    return std::nullopt;
}

namespace {

// The branch note as it follows the bank's name: users often begin it with
// the bank again ("Vietcombank — CN Kỳ Đồng"), which the line would then
// print twice. Only the whole name followed by a separator (or nothing) is
// taken off; a longer word that merely begins like it stays.
std::string without_leading_bank_name(const std::string& note, const VietQrBank& bank) {
    for (std::string_view name : {bank.short_name, bank.full_name}) {
        if (name.empty() || !starts_with_ignore_ascii_case(note, name)) continue;
        std::string_view rest = std::string_view(note).substr(name.size());
        if (!rest.empty() && rest.front() != ' ' && rest.front() != ',' && rest.front() != '-' &&
            !rest.starts_with("\u2014") && !rest.starts_with("\u2013"))
            continue;
        // Separators and blanks between the name and the branch, and the
        // bank's other name in brackets after its official one ("Ngân hàng
        // TMCP Ngoại thương Việt Nam (Vietcombank) — CN Tân Bình"): the line
        // already starts with it.
        const auto skip_separators = [&rest] {
            // Both dashes take three bytes in UTF-8, hence the removal by 3.
            while (!rest.empty()) {
                if (rest.front() == ' ' || rest.front() == ',' || rest.front() == '-' || rest.front() == ':')
                    rest.remove_prefix(1);
                else if (rest.starts_with("\u2014") || rest.starts_with("\u2013"))
                    rest.remove_prefix(3);
                else
                    break;
            }
        };
        skip_separators();
        for (std::string_view other : {bank.short_name, bank.full_name}) {
            // The 2 stands for the brackets. With a ten-byte name, "(" is at index 0, the name at
            // 1 to 10 and ")" at 11, so at least 12 bytes must remain before index 11 may be read.
            if (other.empty() || rest.size() < other.size() + 2 || rest.front() != '(') continue;
            if (!starts_with_ignore_ascii_case(rest.substr(1), other) || rest[other.size() + 1] != ')') continue;
            rest.remove_prefix(other.size() + 2);
            skip_separators();
            break;
        }
        // A note that held only the bank's name becomes empty here, and the caller then adds no
        // branch part.
        return trim_text(rest);
    }
    return note;
}

}  // namespace

std::string company_bank_line_text(const CompanySettings& settings) {
    const std::string bin = trim_text(settings.bank_bin);
    const std::string account = trim_text(settings.bank_account_no);
    const std::string holder = trim_text(settings.bank_account_holder);
    const std::string free_text = trim_text(settings.bank_account);
    std::string free_text_shown = free_text;
    std::string line;
    // With a blank or unlisted bin the line starts at the account number, and the free text stays
    // whole because no bank name precedes it.
    if (const auto bank = find_vietqr_bank_by_bin(bin)) {
        line = bank->short_name;
        if (!account.empty()) line += " - " + account;
        free_text_shown = without_leading_bank_name(free_text, *bank);
    } else {
        line = account;
    }
    // Each part adds its separator only when something stands before it: a holder alone is written
    // without brackets, a free text alone without a dash.
    if (!holder.empty()) line = line.empty() ? holder : line + " (" + holder + ")";
    if (!free_text_shown.empty()) line = line.empty() ? free_text_shown : line + " — " + free_text_shown;
    return line;
}

std::string vietqr_purpose_text(std::string_view transfer_text) {
    const std::string trimmed = trim_text(transfer_text);
    std::string out;
    size_t count = 0;
    // The loop has no step of its own; decode_utf8_at moves pos on. The limit counts kept
    // characters, so dropped ones use up none of the 25.
    for (size_t pos = 0; pos < trimmed.size() && count < kMaxPurposeChars;) {
        const char32_t c = decode_utf8_at(trimmed, pos);
        char kept = 0;
        if (c < 0x80) {
            const char a = static_cast<char>(c);
            if (is_ascii_alnum(a) || a == ' ' || a == '-' || a == '.' || a == '_') kept = a;
        } else if (char base = vietnamese_base_letter(c)) {
            // The base letter is lower case, so a capital is rebuilt by its offset: base 'e'
            // becomes 'e' - 'a' + 'A' = 'E'.
            kept = QChar::isUpper(c) ? static_cast<char>(base - 'a' + 'A') : base;
        }
        if (kept) {
            out += kept;
            ++count;
        }
    }
    // Trimmed again, because dropping characters or stopping at the limit can leave a blank at an
    // end: "# 12" is first reduced to " 12".
    return trim_text(out);
}

// Works bit by bit from the high end: each byte is XORed into the upper half, then eight shifts
// apply the polynomial whenever a 1 leaves the top. Empty input returns the start value 0xFFFF,
// and "123456789" gives the customary check value 0x29B1.
std::uint16_t crc16_ccitt_false(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (unsigned char b : bytes) {
        crc ^= static_cast<std::uint16_t>(b) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// "0123-456 789" gives "0123456789" and "0123.456" gives none. Blank input succeeds with an empty
// string, so a caller that needs an account must test for that as well.
std::optional<std::string> normalize_bank_account_no(std::string_view text) {
    std::string account;
    account.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '-') continue;
        if (c < '0' || c > '9') return std::nullopt;
        account += c;
    }
    return account;
}

std::optional<std::string> build_vietqr_payload(std::string_view bin_text, std::string_view account_text,
                                                bool with_amount, std::int64_t amount,
                                                std::string_view transfer_text) {
    const std::string bin = trim_text(bin_text);
    const std::optional<std::string> normalized = normalize_bank_account_no(account_text);
    if (!normalized) return std::nullopt;
    const std::string& account = *normalized;
    // Also stops a blank account, which the normalizer lets through as an empty string.
    if (!usable_code(bin) || !usable_code(account)) return std::nullopt;

    // Each wrapper adds four bytes, and an outer length counts the whole inner text. A 6-digit bin
    // and a 10-digit account give 4 + 6 + 4 + 10 = 24 bytes here and 14 + 28 + 12 = 54 in
    // merchant. The limit on merchant is the tighter one: beside a 6-digit bin it leaves room for
    // 55 account digits.
    const std::string beneficiary = data_object("00", bin) + data_object("01", account);
    if (beneficiary.size() > kMaxFieldValue) return std::nullopt;
    const std::string merchant =
        data_object("00", "A000000727") + data_object("01", beneficiary) + data_object("02", "QRIBFTTA");
    if (merchant.size() > kMaxFieldValue) return std::nullopt;

    std::string amount_field;
    std::string_view initiation = "010211";  // static code, the payer types the amount
    // Zero, a negative amount or with_amount off is no failure; the payload is then built without
    // field 54.
    if (with_amount && amount >= 1) {
        const std::string digits = std::to_string(amount);
        // The largest amount that passes has 13 digits, 9999999999999.
        if (digits.size() >= 14) return std::nullopt;
        amount_field = data_object("54", digits);
        initiation = "010212";
    }

    const std::string purpose = vietqr_purpose_text(transfer_text);
    std::string text = "000201";
    text += initiation;
    text += data_object("38", merchant);
    text += "5303704";
    text += amount_field;
    text += "5802VN";
    if (!purpose.empty()) text += data_object("62", data_object("08", purpose));
    // The checksum covers its own id and length, so "6304" must be in the text before the CRC is
    // taken, and nothing may be added or changed afterwards. It is padded to four capital hex
    // digits: 0x1F is written "001F".
    text += "6304";
    text += fmt::format("{:04X}", crc16_ccitt_false(text));
    return text;
}

}  // namespace zarem
