/*
 * Turns rows of text cells into one CSV text and writes it to disk in a single step. Lines go
 * through append_line and cells through append_cell, which escape_csv_cell also uses, so a lone
 * cell and a whole file are escaped alike. The text is complete in memory before
 * write_file_atomically runs.
 */
#include "export/csv_io.h"

#include <fmt/format.h>

#include "export/export_labels.h"
#include "utils/app_paths.h"

namespace zarem {
namespace {

// Looks at the first byte only, so the text of a negative number is marked as well: -5 becomes
// '-5.
bool needs_apostrophe(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool needs_quotes(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == ' ' || text.back() == ' ') return true;
    return text.find_first_of(",;\t\"\n\r") != std::string_view::npos;
}

// For example =A1;"x" needs both marks and becomes "'=A1;""x""".
void append_cell(std::string& out, std::string_view text) {
    // The apostrophe comes first, inside the quotes. It never changes whether
    // quotes are needed: a text it goes before does not begin with a blank.
    const bool apostrophe = needs_apostrophe(text);
    const bool quoted = needs_quotes(text);
    if (quoted) out.push_back('"');
    if (apostrophe) out.push_back('\'');
    if (quoted) {
        for (char c : text) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    } else {
        out.append(text);
    }
}

void append_line(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out.push_back(',');
        append_cell(out, cells[i]);
    }
    out.append("\r\n");
}

}  // namespace

std::string escape_csv_cell(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    append_cell(out, text);
    return out;
}

std::string build_csv_text(const std::vector<std::string>& headers,
                           const std::vector<std::vector<std::string>>& rows) {
    // Three bytes for the byte-order mark and two for the CR LF of each line. The extra sixteenth
    // reserved below leaves room for quotes and apostrophes; a low estimate costs only a
    // reallocation.
    std::size_t estimate = 3 + 2 * (rows.size() + 1);
    for (const auto& h : headers) estimate += h.size() + 1;
    for (const auto& row : rows)
        for (const auto& c : row) estimate += c.size() + 1;
    std::string out;
    out.reserve(estimate + estimate / 16);
    out.append("\xEF\xBB\xBF");
    append_line(out, headers);
    for (const auto& row : rows) append_line(out, row);
    return out;
}

Status write_csv_file(const std::filesystem::path& path, const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows) {
    ZTRY(ensure_parent_dir_exists(path));
    const std::string text = build_csv_text(headers, rows);
    if (auto written = write_file_atomically(path, text); !written)
        return fail(fmt::format("Không thể ghi tệp CSV {}", path.string()), written.error().full_text());
    return {};
}

}  // namespace zarem
