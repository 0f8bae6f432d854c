#include "ui/common/file_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace zarem::ui {
namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
std::shared_ptr<FileChooser> g_chooser;

std::optional<fs::path> to_path(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return fs::path(chosen.toStdString());
}

// "Excel (*.xlsx)" -> ".xlsx"; empty when the filter names no single extension.
QString filter_extension(const QString& filter) {
    static const QRegularExpression re(QStringLiteral("\\*(\\.[A-Za-z0-9]+)"));
    auto m = re.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}
}  // namespace

std::shared_ptr<FileChooser> file_chooser() {
    std::lock_guard lock(g_mutex);
    if (!g_chooser) g_chooser = std::make_shared<QtFileChooser>();
    return g_chooser;
}

void set_file_chooser(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(g_mutex);
    g_chooser = std::move(chooser);
}

std::optional<fs::path> QtFileChooser::choose_save_path(QWidget* parent,
                                                        const FileDialogRequest& request) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    QString start = request.suggested_name.isEmpty() ? dir : QDir(dir).filePath(request.suggested_name);
    QString chosen = QFileDialog::getSaveFileName(parent, request.title, start, request.filter);
    if (chosen.isEmpty()) return std::nullopt;
    const QString ext = filter_extension(request.filter);
    if (!ext.isEmpty() && !chosen.endsWith(ext, Qt::CaseInsensitive)) chosen += ext;
    return to_path(chosen);
}

std::optional<fs::path> QtFileChooser::choose_open_path(QWidget* parent,
                                                        const FileDialogRequest& request) {
    return to_path(QFileDialog::getOpenFileName(parent, request.title, QString(), request.filter));
}

std::vector<fs::path> QtFileChooser::choose_open_paths(QWidget* parent, const FileDialogRequest& request) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    std::vector<fs::path> out;
    for (const QString& name : QFileDialog::getOpenFileNames(parent, request.title, QString(), request.filter))
        if (auto p = to_path(name)) out.push_back(*p);
    return out;
}

std::optional<fs::path> QtFileChooser::choose_folder(QWidget* parent,
                                                     const FileDialogRequest& request) {
    return to_path(QFileDialog::getExistingDirectory(parent, request.title));
}

}  // namespace zarem::ui
