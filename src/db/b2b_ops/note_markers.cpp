#include "db/b2b_ops/note_markers.h"

#include <fmt/format.h>

#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::b2b {

std::string voided_voucher_note_line(std::string_view kind, std::int64_t payment_id, std::int64_t amount,
                                     std::string_view actor_name, std::string_view reason) {
    return trim_text(fmt::format("{}{} #{} - {} đ] ({}) {}", kNoteMarkerVoucherVoided, kind, payment_id,
                                 format_thousands_dot(amount), actor_name, reason));
}

std::string marker_line_reason(std::string_view stored, std::string_view marker) {
    std::string reason;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find('\n', start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string line = trim_text(stored.substr(start, end - start));
        if (std::string_view(line).starts_with(marker)) reason = trim_text(std::string_view(line).substr(marker.size()));
        start = end + 1;
    }
    return reason;
}

bool is_system_note_line(std::string_view line) {
    const std::string t = trim_text(line);
    for (std::string_view marker : kSystemNoteMarkers)
        if (std::string_view(t).starts_with(marker)) return true;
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
