#pragma once
// What an import's preview shows, without a widget: the screens' Excel
// tables build it beside their exports, which are measured alone.
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "utils/import_cells.h"

namespace zarem::ui {

struct ImportPreviewContent {
    QString id;          // object name of the dialog; its parts are "{id}-summary", "{id}-refused", "{id}-apply" …
    QString badge;       // "NCC", "KH"
    QString title;
    std::string file_name;
    std::vector<std::pair<std::string, std::string>> facts;  // header chips: label, value
    std::string summary;
    std::vector<ImportRefusal> refused;
    std::size_t writes = 0;  // rows the import would write; none disables "Nhập"
};

// "Có 2 dòng không được nhập (không thay đổi gì cho các dòng này):\nDòng 3 · …"; "" without refusals.
std::string import_refused_rows_text(const std::vector<ImportRefusal>& refused);

}  // namespace zarem::ui
