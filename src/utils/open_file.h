#pragma once
// Opening an exported file with its application, or showing its folder, for
// the "Mở file" and "Mở thư mục" actions of the export notification.
#include <filesystem>
#include <string>
#include <vector>

#include "models/result.h"

namespace zarem {

// Starts a program without waiting for it. The arguments go to the program
// as a vector, never through a shell, so no path can be read as a command.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual Status start_detached(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Starts real processes through QProcess::startDetached.
//
// When the opener cannot be started (no xdg-open on the machine), the
// three calls below fail with a Vietnamese message that says so and names
// the path, the launcher's own text kept as the cause.
ProcessLauncher& system_process_launcher();

// Opens the file with the desktop's associated application (xdg-open).
// Fails with "Đường dẫn tệp trống." or "Không tìm thấy tệp: <path>" before
// starting anything.
Status open_file_with_shell(const std::filesystem::path& path,
                            ProcessLauncher& launcher = system_process_launcher());

// Opens the folder holding the file in the file manager; for a file that is
// gone, its folder when that still exists. Fails with "Đường dẫn tệp trống."
// or "Không tìm thấy tệp hoặc thư mục: <path>".
Status reveal_file_in_explorer(const std::filesystem::path& path,
                               ProcessLauncher& launcher = system_process_launcher());

// Opens the folder itself in the file manager. Fails with "Đường dẫn thư
// mục trống." or "Không tìm thấy thư mục: <path>" before starting anything.
Status open_folder_in_file_manager(const std::filesystem::path& folder,
                                   ProcessLauncher& launcher = system_process_launcher());

}  // namespace zarem
