/*
 * Builds the request paths for reading document lines, one per group of parent ids or a single one
 * over the whole table, and sends nothing itself.
 */
#include "cloud/pull/line_groups.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zarem::cloud {

std::vector<std::string> line_paths_by_parent(const LineTable& lines, std::span<const std::int64_t> parent_ids) {
    std::vector<std::string> paths;
    // Rounds up: 250 ids give (250 + 99) / 100 = 3 paths, and no ids give none.
    paths.reserve((parent_ids.size() + kLineGroupSize - 1) / kLineGroupSize);
    for (std::size_t start = 0; start < parent_ids.size(); start += kLineGroupSize) {
        const auto group = parent_ids.subspan(start, std::min(kLineGroupSize, parent_ids.size() - start));
        paths.push_back(fmt::format("/rest/v1/{}?select=*&{}=in.({})&order=id.asc", lines.table, lines.parent_column,
                                    fmt::join(group, ",")));
    }
    return paths;
}

std::string full_line_path(const LineTable& lines) {
    return fmt::format("/rest/v1/{}?select=*&order=id.asc", lines.table);
}

}  // namespace zarem::cloud
