#pragma once
// A list screen's Excel jobs. The file dialog opens on the UI thread; the
// job itself is made after it, from the screen's state as the dialog left it
// (a role may change while the dialog is open), and runs on the pool; a
// toast tells its outcome. `busy` marks the screen's Excel buttons busy at
// the start and free again at the end, whatever the outcome.
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "models/online_access.h"
#include "models/result.h"
#include "ui/common/file_chooser.h"
#include "ui/common/import_preview_dialog.h"

class QWidget;

namespace zarem::ui {

// Writes a workbook at the chosen path (".xlsx" added when it has no
// extension) and returns the saved toast's text.
using ExcelWrite = std::function<Result<std::string>(const std::filesystem::path& path)>;

struct ExcelSaveJob {
    FileDialogRequest dialog;
    std::string error_prefix;  // before the failure's message, e.g. "Lỗi xuất Excel vật tư: "
    std::function<ExcelWrite()> writer;  // called after the dialog
};

// Asks for the path and writes; nothing happens when the dialog is cancelled.
void start_excel_save(QWidget* screen, std::function<void(bool busy)> busy, ExcelSaveJob job);

// What an import tells the screen.
struct ExcelImportOutcome {
    bool success = false;  // a success toast; an information toast otherwise
    std::string text;
    bool sync_requested = false;
    bool reload = false;
};
// Imports the chosen file with the Online state as it is after the dialog.
using ExcelImport = std::function<Result<ExcelImportOutcome>(const std::filesystem::path& path, const OnlineAccess&)>;

// Reads the chosen file as the import would, writing nothing; the preview
// dialog shows what it gives.
using ExcelPreview = std::function<Result<ImportPreviewContent>(const std::filesystem::path& path, const OnlineAccess&)>;

struct ExcelImportJob {
    std::string_view guard_label;  // the Online guard's operation label
    FileDialogRequest dialog;
    std::string error_prefix;
    std::function<ExcelImport()> importer;  // called after the dialog
    std::function<void()> reload;  // when the outcome asks for it
    // When set, the file is previewed first and imported only once the
    // user confirms the preview.
    std::function<ExcelPreview()> previewer;
};

// The Online guard first (no file is asked for in vain), then the dialog,
// then the preview (when the job has one) and the import, each checking the
// guard again with the state as it is when it starts.
void start_excel_import(QWidget* screen, std::function<void(bool busy)> busy, ExcelImportJob job);

}  // namespace zarem::ui
