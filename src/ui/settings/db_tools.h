#pragma once
// The settings screen's side of backup, restore, the merge of other data
// files, the optimise and the data folder: the clicks, the file dialogs, the checks repeated after every wait
// for the user, the two confirmation dialogs, the background runs and their
// notifications. Installs itself as the actions of the database block.
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <vector>

class QDialog;

namespace zarem {
class ProcessLauncher;
}
namespace zarem::db {
struct RestoreFileContents;
}

namespace zarem::ui::settings {

class SettingsView;

class DatabaseTools : public QObject {
    Q_OBJECT
public:
    explicit DatabaseTools(SettingsView& view);

    void start_database_backup();
    void start_database_restore();
    void start_database_merge();
    void start_database_optimize();
    void open_database_folder();
    // What starts the file manager (tests put a fake here).
    void set_process_launcher(ProcessLauncher* launcher) { launcher_ = launcher; }
    // The confirmation dialog now open, if any (tests).
    QDialog* confirmation() const;

private:
    // The question, once the chosen file has been read and passed the checks.
    void ask_database_restore(const std::filesystem::path& file,
                              const std::optional<std::filesystem::path>& path_at_click,
                              const db::RestoreFileContents& contents);
    void confirm_database_restore(const std::filesystem::path& file,
                                  const std::optional<std::filesystem::path>& path_at_click);
    void confirm_database_merge(const std::vector<std::filesystem::path>& files,
                                const std::optional<std::filesystem::path>& path_at_click);

    SettingsView& view_;
    QPointer<QDialog> confirmation_;
    ProcessLauncher* launcher_ = nullptr;
};

// "a.db, b.db": the file names of the paths, those without a name left out.
QString merge_file_names_text(const std::vector<std::filesystem::path>& files);

}  // namespace zarem::ui::settings
