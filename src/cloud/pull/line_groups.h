#pragma once
// How the pull reads the lines of the documents it just received. On an
// incremental pull only the lines of the changed documents are asked for, by
// parent id in groups small enough to keep each request path short; a full
// pull reads the whole line table once. Either way the lines are then hung
// under their documents through one hash lookup per line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/result.h"

namespace zarem::cloud {

inline constexpr std::size_t kLineGroupSize = 100;

// Where the lines of one kind of document live on the server.
struct LineTable {
    std::string_view table;          // "sales_order_items_safe"
    std::string_view parent_column;  // "so_id"
};

// "/rest/v1/<table>?select=*&<parent>=in.(<ids>)&order=id.asc" for each
// group of at most kLineGroupSize parent ids, in the order given. The ids are
// written from parsed integers, so nothing foreign reaches the filter. Lines
// come in id order, the key the pages follow; sort_lines_by_place puts them
// back in their documents' order.
std::vector<std::string> line_paths_by_parent(const LineTable& lines, std::span<const std::int64_t> parent_ids);
// "/rest/v1/<table>?select=*&order=id.asc": every line of the table.
std::string full_line_path(const LineTable& lines);

// Lines in their place within a document: by `sort_order`, then by `id`.
// Grouped afterwards, each document's lines keep that order.
template <class Line>
void sort_lines_by_place(std::vector<Line>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.sort_order != b.sort_order ? a.sort_order < b.sort_order : a.id < b.id;
    });
}

// The lines of `parent_ids`: with a cursor one fetch per group of parents
// (none when there is no parent), without one a single fetch of the whole
// table. `fetch` takes a path and returns its rows; the first failure ends
// the read with that failure.
template <class Row, class Fetch>
Result<std::vector<Row>> fetch_lines_by_parent(const LineTable& lines, std::span<const std::int64_t> parent_ids,
                                               bool have_cursor, Fetch&& fetch) {
    if (parent_ids.empty()) return std::vector<Row>{};
    if (!have_cursor) return fetch(full_line_path(lines));
    std::vector<Row> all;
    for (const auto& path : line_paths_by_parent(lines, parent_ids)) {
        Result<std::vector<Row>> group = fetch(path);
        if (!group) return group;
        all.insert(all.end(), std::make_move_iterator(group->begin()), std::make_move_iterator(group->end()));
    }
    return all;
}

// Lines keyed by their parent's id, each group in the order received.
template <class Line, class Key>
std::unordered_map<std::int64_t, std::vector<Line>> group_lines_by_parent(std::vector<Line>&& lines, Key key) {
    std::unordered_map<std::int64_t, std::vector<Line>> groups;
    for (auto& line : lines) {
        const std::int64_t parent = key(line);
        groups[parent].push_back(std::move(line));
    }
    return groups;
}

// The group of `parent`, taken out of the map; empty when it has none. A
// group never taken belongs to no received document and is dropped.
template <class Line>
std::vector<Line> take_lines_of(std::unordered_map<std::int64_t, std::vector<Line>>& groups, std::int64_t parent) {
    const auto it = groups.find(parent);
    if (it == groups.end()) return {};
    std::vector<Line> out = std::move(it->second);
    groups.erase(it);
    return out;
}

}  // namespace zarem::cloud
