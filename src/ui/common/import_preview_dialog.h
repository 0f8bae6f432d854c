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

#include "ui/common/import_preview_content.h"

class QPushButton;

namespace zarem::ui {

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
