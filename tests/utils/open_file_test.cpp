/*
 * Runs the calls that open a file, or the folder holding it, against real paths on disk and checks
 * what they would start. The fixture makes the folder and file, and a launcher double records each
 * start and answers with a status the test can set, so no desktop program comes up. From the
 * recorded calls the tests read the program and its single path argument; from the returned status
 * they read the error text. The last test uses the system launcher instead, to see a failed start
 * come back as a value.
 */
#include "utils/open_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;

// Notes program and arguments, then answers with `result`. A default `Status` counts as success,
// which the tests expecting success rely on; a test that wants a failure sets `result` before the
// call.
struct RecordingLauncher : ProcessLauncher {
    struct Call {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Call> calls;
    Status result;
    Status start_detached(const std::string& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args});
        return result;
    }
};

class OpenFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.root() / "Báo giá \"mới\"";
        fs::create_directories(folder);
        file = folder / "BG-001.pdf";
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a test body runs.
        std::ofstream(file) << "pdf";
    }
    test::TempDataDir dir;
    fs::path folder, file;
    RecordingLauncher launcher;
};

TEST_F(OpenFile, OpensExistingFileWithOneArgument) {
    ASSERT_TRUE(open_file_with_shell(file, launcher));
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].program, "xdg-open");
    // Quotes and blanks reach the opener unchanged: no command line is built.
    EXPECT_EQ(launcher.calls[0].args, std::vector<std::string>{file.string()});
}

TEST_F(OpenFile, RelativePathNeverLooksLikeAnOption) {
    // The working directory belongs to the whole process. It is put back right after the call and
    // before the assertions, because a failed ASSERT leaves the test at once and later tests would
    // then run inside this folder.
    fs::path cwd = fs::current_path();
    fs::current_path(folder);
    std::ofstream("-h.pdf") << "x";
    auto r = open_file_with_shell("-h.pdf", launcher);
    fs::current_path(cwd);
    ASSERT_TRUE(r);
    ASSERT_EQ(launcher.calls.size(), 1u);
    // The path arrives joined to the working directory, so the argument begins with the folder and
    // not with a dash.
    EXPECT_EQ(launcher.calls[0].args[0], (folder / "-h.pdf").string());
}

TEST_F(OpenFile, RefusesEmptyAndMissingPathsWithoutStarting) {
    // `reveal` picks the function to call. Revealing a missing file is refused when its folder is
    // missing too, and a bare "x.pdf" without a folder part is refused the same way.
    struct Case {
        fs::path path;
        bool reveal;
        std::string message;
    } cases[] = {
        {"", false, "Đường dẫn tệp trống."},
        {"", true, "Đường dẫn tệp trống."},
        {folder / "gone.pdf", false, "Không tìm thấy tệp: " + (folder / "gone.pdf").string()},
        {dir.root() / "no_folder" / "x.pdf", true,
         "Không tìm thấy tệp hoặc thư mục: " + (dir.root() / "no_folder" / "x.pdf").string()},
        {"x.pdf", true, "Không tìm thấy tệp hoặc thư mục: x.pdf"},
    };
    for (const auto& c : cases) {
        auto r = c.reveal ? reveal_file_in_explorer(c.path, launcher) : open_file_with_shell(c.path, launcher);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().message, c.message) << c.path;
    }
    // One launcher serves all the cases, so a start made by any of them would show here.
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(OpenFile, RevealOpensTheFolderAlsoForADeletedFile) {
    ASSERT_TRUE(reveal_file_in_explorer(file, launcher));
    fs::remove(file);
    ASSERT_TRUE(reveal_file_in_explorer(file, launcher));
    ASSERT_EQ(launcher.calls.size(), 2u);
    for (const auto& call : launcher.calls) {
        EXPECT_EQ(call.program, "xdg-open");
        EXPECT_EQ(call.args, std::vector<std::string>{folder.string()});
    }
}

// No opener on the machine: the user reads what is missing and the path to
// open by hand, never the launcher's "execv: No such file or directory".
TEST_F(OpenFile, NoOpenerIsSaidInVietnameseWithThePath) {
    // The two texts come back joined by ": " as the cause, while the message is replaced by one
    // that names the path.
    launcher.result = fail("Không thể khởi chạy xdg-open", "execv: No such file or directory");
    struct Case {
        const char* name;
        Status status;
        std::string message;
    };
    // The three calls run while this list is being built, so it has to stay below the line that
    // sets the failure. The loop afterwards only looks at stored statuses.
    const std::vector<Case> cases = {
        {"file", open_file_with_shell(file, launcher),
         "Không có chương trình nào trên máy này để mở tệp này. Tệp nằm tại: " + file.string()},
        {"reveal", reveal_file_in_explorer(file, launcher),
         "Không có chương trình nào trên máy này để mở thư mục. Thư mục: " + folder.string()},
        {"folder", open_folder_in_file_manager(folder, launcher),
         "Không có chương trình nào trên máy này để mở thư mục. Thư mục: " + folder.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.status);
        EXPECT_EQ(c.status.error().message, c.message);
        EXPECT_EQ(c.status.error().cause, "Không thể khởi chạy xdg-open: execv: No such file or directory");
    }
}

TEST(OpenFileSystem, MissingProgramIsAnErrorNotACrash) {
    auto r = system_process_launcher().start_detached("/nonexistent/zarem-opener", {"x"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Không thể khởi chạy /nonexistent/zarem-opener");
}

}  // namespace
}  // namespace zarem
