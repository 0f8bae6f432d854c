// Test entry for widget tests: one QApplication for the whole binary.
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSet>
#include <QTabBar>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ui/common/background_task.h"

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
        // The layout run under Xvfb keeps its real X screen and fonts.
        if (qgetenv("QT_QPA_PLATFORM").startsWith("xcb")) return;
        std::error_code ec;
        path_ = std::filesystem::temp_directory_path(ec) / ("zarem-ui-tests-screen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(path_) << R"({"screens":[{"name":"test","x":0,"y":0,"width":1920,"height":1080,)"
                                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        const std::string platform = "offscreen:configfile=" + path_.string();
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
    ~ScreenConfig() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::filesystem::path path_;
};

// This program never uses keyboard mnemonics, so a single "&" in a button,
// tab or menu text is always a character Qt would hide ("Thêm & Hỏi giá"
// drawn as "Thêm _Hỏi giá"). Every button, tab and menu item any test
// shows or paints is checked; the text must reach Qt through the helper
// that doubles "&".
bool hides_a_character(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

class MnemonicWatch : public QObject {
public:
    static QSet<QString>& reported() {
        static QSet<QString> seen;
        return seen;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Show && type != QEvent::Paint) return false;
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
            check(button->text(), button->objectName());
        } else if (auto* tabs = qobject_cast<QTabBar*>(watched)) {
            for (int i = 0; i < tabs->count(); ++i) check(tabs->tabText(i), tabs->objectName());
        } else if (auto* menu = qobject_cast<QMenu*>(watched); menu && type == QEvent::Show) {
            for (QAction* action : menu->actions()) check(action->text(), menu->objectName());
        }
        return false;
    }

private:
    static void check(const QString& text, const QString& name) {
        if (!hides_a_character(text) || reported().contains(text)) return;
        reported().insert(text);
        ADD_FAILURE() << "\"" << text.toStdString() << "\" (" << name.toStdString()
                      << ") is drawn with its \"&\" hidden; set it through set_literal_text / literal_mnemonic_text";
    }
};

class ResetMnemonicReports : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { MnemonicWatch::reported().clear(); }
};

}  // namespace

int main(int argc, char** argv) {
    ScreenConfig screen;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    MnemonicWatch watch;
    app.installEventFilter(&watch);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetMnemonicReports);
    const int failed = RUN_ALL_TESTS();
    // As the program does on its way out: a load or a release the last test
    // left on the pool would otherwise still run while the process tears
    // down its statics, and crash it after every test passed.
    zarem::ui::shutdown_background_pool();
    return failed;
}
