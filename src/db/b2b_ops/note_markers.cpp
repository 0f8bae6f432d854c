#include "db/b2b_ops/note_markers.h"

#include <fmt/format.h>

#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::b2b {

namespace {

bool breaks_a_line(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// A line is read for its marker after its plain spaces only: the server
// judges the lines it keeps the same way, so a line that one side takes for
// a marker line the other never takes for ordinary text.
std::string_view marker_line_body(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

}  // namespace

std::string one_line_note_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8_at(text, pos);
        if (breaks_a_line(c)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.append(text.substr(start, pos - start));
    }
    return trim_text(out);
}

std::string voided_voucher_note_line(std::string_view direction, std::int64_t voucher_number, std::int64_t amount,
                                     std::string_view actor_name, std::string_view reason) {
    // The reason and the name are the user's text: a line break in either
    // would start a line of its own in the note, and one reading
    // "[Hủy chứng từ ...]" would pass for another void.
    return trim_text(fmt::format("{}{} - {} đ] ({}) {}", kNoteMarkerVoucherVoided,
                                 payment_voucher_code(direction, voucher_number),
                                 format_thousands_dot(amount), trimmed_or_default(one_line_note_text(actor_name), "system"),
                                 one_line_note_text(reason)));
}

std::string marker_line_reason(std::string_view stored, std::string_view marker) {
    std::string reason;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find('\n', start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view line = marker_line_body(stored.substr(start, end - start));
        if (line.starts_with(marker)) reason = trim_text(line.substr(marker.size()));
        start = end + 1;
    }
    return reason;
}

bool is_system_note_line(std::string_view line) {
    const std::string_view body = marker_line_body(line);
    for (std::string_view marker : kSystemNoteMarkers)
        if (body.starts_with(marker)) return true;
    return false;
}

std::string printable_note(std::string_view stored) {
    std::string kept;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find('\n', start);
        if (end == std::string_view::npos) end = stored.size();
        std::string_view line = stored.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!is_system_note_line(line)) {
            if (!kept.empty() || !is_blank(line)) kept.append(line).push_back('\n');
        }
        start = end + 1;
    }
    return trim_text(kept);
}

}  // namespace zarem::b2b
