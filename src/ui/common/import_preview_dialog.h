#pragma once
// The preview an import shows before it writes: what the file would add and
// update, and every row it refuses with the reason, read by the same import
// run without writing. "Nhập" hands over to the screen's real import; the
// dialog closes then, and "Hủy" closes it with nothing written.
#include <QDialog>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "utils/import_cells.h"

class QPushButton;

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

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ImportPreviewDialog(QWidget* window, ImportPreviewContent content, std::function<void()> confirm);

private:
    std::function<void()> confirm_;
};

// Opens the dialog on `window` (deleted when closed).
ImportPreviewDialog* open_import_preview(QWidget* window, ImportPreviewContent content, std::function<void()> confirm);

}  // namespace zarem::ui
