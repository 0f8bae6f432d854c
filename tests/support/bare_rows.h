#pragma once

#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarem::test {

// The widest run of screen rows between the bottom of `above` and the top of
// `below` that no shown text of `root` covers: a kept room that reads as
// spacing is a few rows, one left bare reads as a part that failed to load.
inline int bare_rows_between(const QWidget& root, const QWidget& above, const QWidget& below) {
    const auto rows_of = [](const QWidget& w) {
        const int top = w.mapToGlobal(QPoint(0, 0)).y();
        return std::pair{top, top + w.height()};
    };
    const int from = rows_of(above).second;
    const int to = rows_of(below).first;
    std::vector<std::pair<int, int>> covered;
    for (const QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().trimmed().isEmpty()) covered.push_back(rows_of(*l));
    std::sort(covered.begin(), covered.end());
    int widest = 0;
    int at = from;
    for (const auto& [top, bottom] : covered) {
        if (bottom <= at) continue;
        if (top >= to) break;
        widest = std::max(widest, std::min(top, to) - at);
        at = std::max(at, bottom);
    }
    return std::max(widest, to - at);
}

}  // namespace zarem::test
