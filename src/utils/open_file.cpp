#include "utils/open_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zarem {
namespace fs = std::filesystem;

namespace {

class QtProcessLauncher final : public ProcessLauncher {
public:
    Status start_detached(const std::string& program, const std::vector<std::string>& args) override {
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        QStringList list;
        for (const auto& a : args) list << QString::fromStdString(a);
        process.setArguments(list);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!process.startDetached())
            return fail("Không thể khởi chạy " + program, process.errorString().toStdString());
        return {};
    }
};

constexpr const char* kOpener = "xdg-open";

// xdg-open reads a leading "-" as an option; an absolute path never has one.
std::string launch_argument(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    return (ec ? path : abs).string();
}

// The launcher's own words ("execv: No such file or directory") mean nothing
// to a user; they stay as the cause for the log, and the user is told what
// is missing and which path to open by hand.
Status launch(ProcessLauncher& launcher, const std::string& argument, const std::string& refusal) {
    auto started = launcher.start_detached(kOpener, {argument});
    if (!started) return fail(refusal, started.error().full_text());
    return {};
}

bool exists_no_throw(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

ProcessLauncher& system_process_launcher() {
    static QtProcessLauncher launcher;
    return launcher;
}

Status open_file_with_shell(const fs::path& path, ProcessLauncher& launcher) {
    if (path.empty()) return fail("Đường dẫn tệp trống.");
    if (!exists_no_throw(path)) return fail("Không tìm thấy tệp: " + path.string());
    const std::string argument = launch_argument(path);
    return launch(launcher, argument,
                  "Không có chương trình nào trên máy này để mở tệp này. Tệp nằm tại: " + argument);
}

Status reveal_file_in_explorer(const fs::path& path, ProcessLauncher& launcher) {
    if (path.empty()) return fail("Đường dẫn tệp trống.");
    // The desktop has no portable "select this file" request, so the
    // file's folder is opened; for a file already deleted, the folder it was in.
    fs::path target = exists_no_throw(path) ? fs::path(launch_argument(path)).parent_path()
                                            : path.parent_path();
    if (target.empty() || !exists_no_throw(target))
        return fail("Không tìm thấy tệp hoặc thư mục: " + path.string());
    const std::string argument = launch_argument(target);
    return launch(launcher, argument,
                  "Không có chương trình nào trên máy này để mở thư mục. Thư mục: " + argument);
}

Status open_folder_in_file_manager(const fs::path& folder, ProcessLauncher& launcher) {
    if (folder.empty()) return fail("Đường dẫn thư mục trống.");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("Không tìm thấy thư mục: " + folder.string());
    const std::string argument = launch_argument(folder);
    return launch(launcher, argument,
                  "Không có chương trình nào trên máy này để mở thư mục. Thư mục: " + argument);
}

}  // namespace zarem
