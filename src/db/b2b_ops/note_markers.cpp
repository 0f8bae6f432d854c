#include "db/b2b_ops/note_markers.h"

#include "utils/text.h"

namespace zarem::b2b {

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
