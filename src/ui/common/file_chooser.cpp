#include "ui/common/file_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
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

std::filesystem::path xlsx_path_with_extension(std::filesystem::path path) {
    if (!path.has_extension()) path += ".xlsx";
    return path;
}

std::shared_ptr<FileChooser> file_chooser() {
    std::lock_guard lock(g_mutex);
    if (!g_chooser) g_chooser = std::make_shared<QtFileChooser>();
    return g_chooser;
}

void set_file_chooser(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(g_mutex);
    g_chooser = std::move(chooser);
}

namespace {
std::mutex g_folder_mutex;
QString g_last_save_folder;

// Qt names ~/Documents whether or not it exists; a dialog started in a
// folder that is not there falls back to the working folder and keeps the
// rest of the path as a relative name, so "Lưu" would write the file where
// nobody looks. Only a folder that exists, and an absolute one, is offered.
bool usable_folder(const QString& dir) {
    if (dir.isEmpty()) return false;
    const QFileInfo info(dir);
    return info.isAbsolute() && info.isDir();
}

QString documents_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (usable_folder(documents)) return QDir::cleanPath(documents);
    const QString home = QDir::homePath();
    if (usable_folder(home)) return QDir::cleanPath(home);
    return QDir::rootPath();
}

// Runs the dialog; empty when cancelled. Always Qt's own dialog: a desktop's
// native one would speak its own language and ignore our labels.
QStringList run_dialog_for_files(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    apply_vietnamese_dialog_labels(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString run_dialog(QFileDialog& dialog) {
    const QStringList files = run_dialog_for_files(dialog);
    return files.isEmpty() ? QString() : files.constFirst();
}

// Qt's file model writes a file's size, type and date for the system's
// locale and the desktop's English type names ("1.46 KiB", "Microsoft Excel
// Worksheet", "2 Jan 2027 20:29:17"); the user reads them as the rest of the
// program writes: "1,46 KB", "Bảng tính Excel", "02/01/2027 20:29". Folders
// and drives keep Qt's size and type (and our translation of them).
class VietnameseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        const QModelIndex source = mapToSource(index);
        if (!files || !source.isValid()) return QIdentityProxyModel::data(index, role);
        // A folder's date reads as a file's; its size and type stay Qt's ("Thư mục").
        if (files->isDir(source) && index.column() != 3) return QIdentityProxyModel::data(index, role);
        const QLocale vi(QLocale::Vietnamese, QLocale::Vietnam);
        switch (index.column()) {
            case 1: return vi.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
            case 2: return type_name(files->fileInfo(source).suffix());
            default: {
                const QDateTime modified = files->lastModified(source);
                return modified.isValid() ? modified.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
            }
        }
    }

private:
    static QString type_name(const QString& suffix) {
        const QString lower = suffix.toLower();
        if (lower == u"xlsx" || lower == u"xls") return QStringLiteral("Bảng tính Excel");
        if (lower == u"pdf") return QStringLiteral("Tài liệu PDF");
        if (lower == u"docx" || lower == u"doc") return QStringLiteral("Văn bản Word");
        if (lower.isEmpty()) return QStringLiteral("Tệp");
        return QStringLiteral("Tệp ") + suffix.toUpper();
    }
};

// The side bar opens at Qt's width for its English places (or at the
// width a dialog of an earlier run was left with); "Máy tính" and a
// folder's name would be cut to "Máy tí…". Its places' texts and the
// program's font reach it only as it shows, so it is measured then too.
void widen_sidebar_for_places(QFileDialog& dialog) {
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!sidebar || !sidebar->model()) return;
    const QFontMetrics fm = sidebar->fontMetrics();
    const int margin = sidebar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sidebar) + 1;
    int widest = 0;
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        widest = std::max(widest, fm.horizontalAdvance(sidebar->model()->index(row, 0).data().toString()));
    // The view's own measure counts its style's paddings; the sum, the parts a plain style draws.
    const int item = std::max(widest + sidebar->iconSize().width() + 4 * margin,
                              static_cast<const QAbstractItemView*>(sidebar)->sizeHintForColumn(0));
    const int needs = item + 2 * sidebar->frameWidth() +
                      sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
    sidebar->setMinimumWidth(std::max(sidebar->minimumWidth(), needs));
    if (auto* splitter = qobject_cast<QSplitter*>(sidebar->parentWidget())) {
        QList<int> sizes = splitter->sizes();
        const int at = splitter->indexOf(sidebar);
        if (at >= 0 && at + 1 < sizes.size() && sizes[at] < needs) {
            sizes[at + 1] = std::max(0, sizes[at + 1] - (needs - sizes[at]));
            sizes[at] = needs;
            splitter->setSizes(sizes);
        }
    }
}

class SidebarWidener : public QObject {
public:
    explicit SidebarWidener(QFileDialog& dialog) : QObject(&dialog), dialog_(&dialog) {
        setObjectName(QStringLiteral("sidebar-widener"));
        dialog.installEventFilter(this);
        if (auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar")); sidebar && sidebar->model()) {
            connect(sidebar->model(), &QAbstractItemModel::dataChanged, this, [this] { later(); });
            connect(sidebar->model(), &QAbstractItemModel::rowsInserted, this, [this] { later(); });
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && (event->type() == QEvent::Show || event->type() == QEvent::StyleChange)) later();
        return false;
    }

private:
    void later() {
        QTimer::singleShot(0, this, [this] {
            if (dialog_) widen_sidebar_for_places(*dialog_);
        });
    }
    QPointer<QFileDialog> dialog_;
};
}  // namespace

QString xlsx_file_filter() { return QString::fromUtf8(kXlsxFilterName) + QStringLiteral(" (*.xlsx)"); }
QString pdf_file_filter() { return QString::fromUtf8(kPdfFilterName) + QStringLiteral(" (*.pdf)"); }

QString save_dialog_start_path(const QString& suggested_name) {
    QString dir;
    {
        std::lock_guard lock(g_folder_mutex);
        dir = g_last_save_folder;
    }
    if (!usable_folder(dir)) dir = documents_folder();
    return suggested_name.isEmpty() ? dir : QDir(dir).filePath(suggested_name);
}

void remember_save_folder(const fs::path& chosen) {
    const QString folder = QString::fromStdString(chosen.parent_path().string());
    if (folder.isEmpty()) return;
    std::lock_guard lock(g_folder_mutex);
    g_last_save_folder = folder;
}

void forget_save_folder() {
    std::lock_guard lock(g_folder_mutex);
    g_last_save_folder.clear();
}

void apply_vietnamese_dialog_labels(QFileDialog& dialog) {
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Thư mục:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Tên tệp:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Loại tệp:"));
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave
                                                 ? QStringLiteral("Lưu")
                                                 : QStringLiteral("Chọn"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Hủy"));
    const QLocale vi(QLocale::Vietnamese, QLocale::Vietnam);
    dialog.setLocale(vi);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) view->setLocale(vi);
    if (!dynamic_cast<VietnameseFileColumns*>(dialog.proxyModel())) dialog.setProxyModel(new VietnameseFileColumns(&dialog));
    widen_sidebar_for_places(dialog);
    if (!dialog.findChild<QObject*>(QStringLiteral("sidebar-widener"), Qt::FindDirectChildrenOnly))
        new SidebarWidener(dialog);
    // Qt sizes the detail view's columns for its English headers ("Size");
    // the Vietnamese ones ("Kích thước") are longer and would be cut. The
    // size, type and date follow their longest cell as the folder loads
    // ("Microsoft Excel Worksheet", "2 Jan 2027 17:15:52"); the name takes
    // the rest.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        for (int i = 0; i < header->count(); ++i)
            header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
        header->setStretchLastSection(false);
        for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
        if (header->count() > 0) header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // Qt opens it at 630 px, too narrow for a name beside those columns.
    const QSize wanted(960, 600);
    if (dialog.width() < wanted.width() || dialog.height() < wanted.height())
        dialog.resize(std::max(dialog.width(), wanted.width()), std::max(dialog.height(), wanted.height()));
}

std::optional<fs::path> QtFileChooser::choose_save_path(QWidget* parent, const FileDialogRequest& request) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QFileDialog dialog(parent, request.title, save_dialog_start_path(request.suggested_name), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.filter.isEmpty()) dialog.selectNameFilter(request.filter);
    if (!request.suggested_name.isEmpty()) dialog.selectFile(save_dialog_start_path(request.suggested_name));
    QString chosen = run_dialog(dialog);
    if (chosen.isEmpty()) return std::nullopt;
    const QString ext = filter_extension(request.filter);
    if (!ext.isEmpty() && !chosen.endsWith(ext, Qt::CaseInsensitive)) chosen += ext;
    auto path = to_path(chosen);
    if (path) remember_save_folder(*path);
    return path;
}

std::optional<fs::path> QtFileChooser::choose_open_path(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, documents_folder(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return to_path(run_dialog(dialog));
}

std::optional<fs::path> QtFileChooser::choose_folder(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, documents_folder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return to_path(run_dialog(dialog));
}

std::vector<fs::path> QtFileChooser::choose_open_paths(QWidget* parent, const FileDialogRequest& request) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QFileDialog dialog(parent, request.title, documents_folder(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    std::vector<fs::path> out;
    for (const QString& name : run_dialog_for_files(dialog))
        if (auto p = to_path(name)) out.push_back(*p);
    return out;
}

}  // namespace zarem::ui
