#pragma once
// File dialogs open on the UI thread only, behind this small interface: a
// view asks the chooser for a path and hands the path to its background
// task. Tests install a fake that answers without any dialog.
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace zarem::ui {

struct FileDialogRequest {
    QString title;
    QString suggested_name;  // save dialogs: the proposed file name
    QString filter;          // e.g. "Excel (*.xlsx)"
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // nullopt when the user cancelled.
    virtual std::optional<std::filesystem::path> choose_save_path(QWidget* parent,
                                                                  const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> choose_open_path(QWidget* parent,
                                                                  const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> choose_folder(QWidget* parent,
                                                               const FileDialogRequest& request) = 0;
    // Several files at once, in the order the dialog gives them; empty when
    // cancelled. A chooser without its own multi-select dialog offers one file.
    virtual std::vector<std::filesystem::path> choose_open_paths(QWidget* parent, const FileDialogRequest& request) {
        if (auto one = choose_open_path(parent, request)) return {*one};
        return {};
    }
};

// The file types the program's dialogs offer, named in Vietnamese.
inline constexpr const char* kXlsxFilterName = "Sổ tính Excel";
inline constexpr const char* kPdfFilterName = "Tài liệu PDF";
QString xlsx_file_filter();  // "Sổ tính Excel (*.xlsx)"
QString pdf_file_filter();   // "Tài liệu PDF (*.pdf)"

// The chooser in use: Qt's file dialogs unless a test installed another.
std::shared_ptr<FileChooser> file_chooser();
// Installs a chooser (nullptr restores Qt's dialogs).
void set_file_chooser(std::shared_ptr<FileChooser> chooser);

// A chosen path without an extension gets ".xlsx"; any other extension is
// kept as chosen.
std::filesystem::path xlsx_path_with_extension(std::filesystem::path path);

// Where a save dialog starts: the suggested name in the folder of the last
// file saved through a dialog in this run, else in the user's documents
// folder (else the home folder) — never the program's working folder.
QString save_dialog_start_path(const QString& suggested_name);
// Remembers the folder of a path the user chose to save to.
void remember_save_folder(const std::filesystem::path& chosen);
// Forgets it again (tests).
void forget_save_folder();

// Vietnamese texts for the parts of Qt's own file dialog that it would
// otherwise show in English: folder, file name, file type, accept and
// reject. The desktop's native dialog, where there is one, speaks the
// desktop's language and ignores them.
void apply_vietnamese_dialog_labels(QFileDialog& dialog);

// The desktop's dialogs where it offers them, else Qt's own with Vietnamese
// labels. An answer without the filter's extension gets it appended.
class QtFileChooser : public FileChooser {
public:
    std::optional<std::filesystem::path> choose_save_path(QWidget* parent,
                                                          const FileDialogRequest& request) override;
    std::optional<std::filesystem::path> choose_open_path(QWidget* parent,
                                                          const FileDialogRequest& request) override;
    std::optional<std::filesystem::path> choose_folder(QWidget* parent,
                                                       const FileDialogRequest& request) override;
    std::vector<std::filesystem::path> choose_open_paths(QWidget* parent, const FileDialogRequest& request) override;
};

}  // namespace zarem::ui
