/*
 * Turns stored codes and stored date texts into the Vietnamese wording that documents print. The
 * label functions normalise a code through one shared key function, compare it exactly with
 * literal lower-case codes, and end in a default label, so an unknown code still prints something.
 * The date functions trim the text, parse a strict shape into a Ymd that must be a real calendar
 * date, and print it again; a text that fails comes back as text or becomes a blank form. Only the
 * zoned time stamp conversion reads the clock, and only the folder helper touches the disk.
 */
#include "export/export_labels.h"

#include <chrono>
#include <system_error>

#include <QString>
#include <fmt/format.h>

#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem {
namespace {

// An empty text is refused, so a true result means that to_number has at least one digit to read.
bool all_ascii_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Expects digits only, which the parsers check first. They pass at most four characters, so the
// value stays within 9999 and cannot overflow.
unsigned to_number(std::string_view s) {
    unsigned v = 0;
    for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
}

struct Ymd {
    unsigned year = 0, month = 0, day = 0;
};

// Year 0 is refused, and the day limit follows the month and leap year: 29/02/2024 passes,
// 29/02/2023 does not.
bool valid_date(const Ymd& d) {
    return d.year != 0 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

// "YYYY-MM-DD" exactly, as a real calendar date.
bool parse_iso_date(std::string_view s, Ymd& out) {
    // The length is tested first, so that indexes 4 and 7 exist when the separators are read.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const auto y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
    if (!all_ascii_digits(y) || !all_ascii_digits(m) || !all_ascii_digits(d)) return false;
    // `out` is written before the calendar check, so after a false result it may hold an
    // impossible date; callers read it only on success.
    out = {to_number(y), to_number(m), to_number(d)};
    return valid_date(out);
}

// "DD/MM/YYYY" exactly, as a real calendar date.
bool parse_dmy_date(std::string_view s, Ymd& out) {
    if (s.size() != 10 || s[2] != '/' || s[5] != '/') return false;
    const auto d = s.substr(0, 2), m = s.substr(3, 2), y = s.substr(6, 4);
    if (!all_ascii_digits(y) || !all_ascii_digits(m) || !all_ascii_digits(d)) return false;
    out = {to_number(y), to_number(m), to_number(d)};
    return valid_date(out);
}

std::string dmy_text(const Ymd& d) { return fmt::format("{:02}/{:02}/{:04}", d.day, d.month, d.year); }

bool is_time_separator(char c) { return c == ' ' || c == 'T' || c == 't'; }

// Lower-cased (full Unicode) trimmed code, for the label tables.
std::string label_key(std::string_view code) {
    // Qt's lower-casing covers accented letters, so "TIỀN MẶT" matches the table entry "tiền mặt";
    // ASCII lowering would leave "Ề" and "Ặ" as they are.
    const std::string t = trim_text(code);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toLower().toStdString();
}

// N is deduced from the table, so adding a code needs no change here. An empty string in a table
// makes a blank code match it.
template <size_t N>
bool is_one_of(const std::string& key, const char* const (&codes)[N]) {
    for (const char* c : codes)
        if (key == c) return true;
    return false;
}

}  // namespace

unsigned days_in_month(std::uint32_t year, std::uint32_t month) {
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        case 4: case 6: case 9: case 11: return 30;
        // 2000 has 29 days by the 400 rule, 1900 has 28 by the 100 rule.
        case 2: return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
        default: return 0;
    }
}

std::string format_iso_date_vn(std::string_view text) {
    Ymd d;
    if (parse_iso_date(trim_text(text), d)) return dmy_text(d);
    return std::string(text);
}

std::string format_timestamp_date_vn(std::string_view text) {
    const std::string t = trim_text(text);
    // A longer text is cut only where a separator follows the tenth character, so "2024-05-011" is
    // not read as 01/05/2024.
    if (t.size() == 10 || (t.size() > 10 && is_time_separator(t[10]))) {
        const std::string head = t.substr(0, 10);
        std::string formatted = format_iso_date_vn(head);
        // A converted date contains slashes and thus differs from its ISO head; equality means
        // that the head was no date, and the whole text is tried below and comes back untouched.
        if (formatted != head) return formatted;
    }
    return format_iso_date_vn(text);
}

std::string format_signature_date_line(std::string_view text) {
    const std::string t = trim_text(text);
    Ymd d;
    bool found = false;
    if (t.size() == 10 || (t.size() > 10 && is_time_separator(t[10]))) {
        found = parse_iso_date(std::string_view(t).substr(0, 10), d);
        // The day-first form is accepted only when it is the entire trimmed text: "01/05/2024
        // 08:30" gives the blank line, while "2024-05-01 08:30" is read.
        if (!found && t.size() == 10) found = parse_dmy_date(t, d);
    }
    if (!found) return "Ngày ..... tháng ..... năm .........";
    return fmt::format("Ngày {:02} tháng {:02} năm {:04}", d.day, d.month, d.year);
}

Status ensure_parent_dir_exists(const std::filesystem::path& output) {
    const auto parent = output.parent_path();
    // A bare file name has no parent part, so there is nothing to create and the result is
    // success.
    if (parent.empty()) return {};
    std::error_code ec;
    // The error_code overload reports failure through `ec` instead of throwing; a folder that
    // already exists is no error.
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(fmt::format("Không tạo được thư mục {}", parent.string()), ec.message());
    return {};
}

std::string rma_kind_label(std::string_view code) {
    const std::string k = label_key(code);
    if (k == "sales_return_good") return "Trả hàng thương mại — Hàng nguyên vẹn";
    if (k == "sales_return_defective") return "Trả hàng thương mại — Hàng lỗi";
    if (k == "warranty_repair") return "Bảo hành sửa chữa (0đ)";
    if (k == "hot_swap") return "Đổi nóng bảo hành (0đ)";
    if (k == "rtv") return "Trả hàng Nhà cung cấp (RTV)";
    return "Khác";
}

std::string so_status_label_for_export(std::string_view code) {
    const std::string k = label_key(code);
    if (k == "confirmed") return "Đã xác nhận";
    if (k == "partially_delivered") return "Giao 1 phần";
    if (k == "delivered") return "Đã giao đủ";
    if (k == "completed") return "Hoàn tất";
    if (k == "cancelled") return "Đã hủy";
    // Blank and unknown codes print as an open order, so a new status needs its own line above.
    return "Đang mở";
}

std::string so_status_label_for_pdf(std::string_view code) {
    // Same table as the workbooks; kept as its own entry point because the
    // two documents are allowed to word a status differently.
    return so_status_label_for_export(code);
}

std::string rma_status_label(std::string_view code) {
    // The empty entry makes a blank status count as received, whereas an unknown one falls through
    // to the last label.
    static const char* const received[] = {"", "open", "pending", "received"};
    static const char* const checking[] = {"processing", "repairing", "inspecting"};
    static const char* const done[] = {"completed", "closed", "resolved"};
    const std::string k = label_key(code);
    if (is_one_of(k, received)) return "Đã tiếp nhận";
    if (is_one_of(k, checking)) return "Đang kiểm tra / Sửa chữa";
    if (k == "sent_vendor") return "Đã gửi NCC/Hãng";
    if (is_one_of(k, done)) return "Đã hoàn tất";
    if (k == "cancelled") return "Đã hủy";
    return "Đang xử lý";
}

std::string payment_method_label(std::string_view code) {
    static const char* const cash[] = {"cash", "tien_mat", "tiền mặt"};
    // A payment stored without a method prints as a bank transfer because of the empty entry.
    static const char* const transfer[] = {"bank_transfer", "transfer", "chuyen_khoan", "chuyển khoản", ""};
    static const char* const card[] = {"card", "pos", "the"};
    static const char* const offset[] = {"offset", "clearing", "bu_tru"};
    const std::string k = label_key(code);
    if (is_one_of(k, cash)) return "Tiền mặt";
    if (is_one_of(k, transfer)) return "Chuyển khoản";
    if (is_one_of(k, card)) return "Thẻ ngân hàng";
    if (is_one_of(k, offset)) return "Bù trừ công nợ";
    // Comparison is by whole key, so "cn_offset" is not caught by "offset" in the table above and
    // gets its own wording.
    if (k == "cn_offset") return "Bù trừ Credit Note (RMA)";
    return "Khác";
}

std::string local_date_of_zoned_timestamp(std::string_view text) {
    std::string t = trim_text(text);
    const auto instant = parse_timestamp_text(t);
    if (!instant) return t;
    const auto tp = std::chrono::system_clock::time_point(std::chrono::seconds(instant->seconds));
    const auto clock = current_clock();
    // The calendar day is taken after the shift to local time: at +07:00, "2025-03-06T17:30:00Z"
    // is 00:30 on 2025-03-07.
    const LocalDateTime local = clock->local_at(tp);
    return fmt::format("{:04}-{:02}-{:02}", local.year, local.month, local.day);
}

std::string format_leading_date_vn(std::string_view text) {
    const std::string t = local_date_of_zoned_timestamp(text);
    if (t.size() >= 10) {
        Ymd d;
        // Only the first ten characters count here and no separator is required after them, unlike
        // in format_timestamp_date_vn.
        if (parse_iso_date(std::string_view(t).substr(0, 10), d)) return dmy_text(d);
    }
    // The original text is passed, not `t`, so a text that is no date keeps its outer spaces.
    return format_iso_date_vn(text);
}

std::string pdf_font_family_or_default(std::string_view font) {
    return trimmed_or_default(font, "Segoe UI");
}

}  // namespace zarem
