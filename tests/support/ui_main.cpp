// Test entry for widget tests: one QApplication for the whole binary.
#include <unistd.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Qt, fontconfig and the platform plugin keep caches until exit; the
// sanitized run looks for memory errors, not for those.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

// The offscreen platform's own screen is 800 by 800; windows are clamped to
// the screen they open on, so the tests get a 1920 by 1080 one (programs
// the tests start inherit it through the environment).
class ScreenConfig {
public:
    ScreenConfig() {
        std::error_code ec;
        path_ = std::filesystem::temp_directory_path(ec) / ("zarem-ui-tests-screen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(path_) << R"({"screens":[{"name":"test","x":0,"y":0,"width":1920,"height":1080,)"
                                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        const std::string platform = "offscreen:configfile=" + path_.string();
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
    ~ScreenConfig() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::filesystem::path path_;
};

}  // namespace

int main(int argc, char** argv) {
    ScreenConfig screen;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
