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
    return launcher.start_detached(kOpener, {launch_argument(path)});
}

Status reveal_file_in_explorer(const fs::path& path, ProcessLauncher& launcher) {
    if (path.empty()) return fail("Đường dẫn tệp trống.");
    // The desktop has no portable "select this file" request, so the
    // file's folder is opened; for a file already deleted, the folder it was in.
    fs::path target = exists_no_throw(path) ? fs::path(launch_argument(path)).parent_path()
                                            : path.parent_path();
    if (target.empty() || !exists_no_throw(target))
        return fail("Không tìm thấy tệp hoặc thư mục: " + path.string());
    return launcher.start_detached(kOpener, {launch_argument(target)});
}

Status open_folder_in_file_manager(const fs::path& folder, ProcessLauncher& launcher) {
    if (folder.empty()) return fail("Đường dẫn thư mục trống.");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("Không tìm thấy thư mục: " + folder.string());
    return launcher.start_detached(kOpener, {launch_argument(folder)});
}

}  // namespace zarem
