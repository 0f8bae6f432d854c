/*
 * Checks that Qt's own texts read Vietnamese, first by direct lookup and then in the file dialog
 * that the program's chooser opens. The dialog tests share one pattern: a zero timer is queued,
 * the chooser then blocks in the dialog's event loop, and the timer's callback inspects the open
 * dialog from inside that loop and rejects it so the chooser returns. Each test holds its
 * translation in a scope object, and two of them also apply the program's theme before the dialog
 * is built, since they measure widths.
 */
#include "ui/common/qt_translation.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include "ui/common/file_chooser.h"
#include "../app/program_theme.h"

namespace zarem::ui {
namespace {

// The translation is installed for one test only: the other tests see Qt's
// English, as they always have.
class InstalledTranslation {
public:
    // The installer hands back a null pointer when it fails, and the tests assert on that before
    // they check any text.
    InstalledTranslation() : translator_(install_qt_vietnamese(*QCoreApplication::instance())) {}
    ~InstalledTranslation() {
        if (!translator_) return;
        // This object owns the translator. It is taken off the application before it is deleted,
        // so the texts fall back to English for the next test.
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
    }
    explicit operator bool() const { return translator_ != nullptr; }

private:
    QTranslator* translator_;
};

// The exact sources and contexts Qt looks up: one character off and the
// English stays.
TEST(QtTranslation, QtsOwnTextsAreVietnamese) {
    InstalledTranslation installed;
    ASSERT_TRUE(installed) << "the translation compiled into the program could not be loaded";
    // Context, source and disambiguation together form the key of a lookup. "Type", for one, is
    // looked up with the disambiguation "All other platforms".
    struct Case {
        const char* context;
        const char* source;
        const char* disambiguation;
        const char* expected;
    };
    // Expected texts carry no ampersand even where the source has one, as with "File &name:". The
    // %1 stays in the translation because Qt puts the file name in after the lookup.
    const Case cases[] = {
        {"QFileSystemModel", "Name", nullptr, "Tên"},
        {"QFileSystemModel", "Size", nullptr, "Kích thước"},
        {"QFileSystemModel", "Type", "All other platforms", "Loại"},
        {"QFileSystemModel", "Date Modified", nullptr, "Ngày sửa đổi"},
        {"QFileSystemModel", "Computer", nullptr, "Máy tính"},
        {"QAbstractFileIconProvider", "Folder", "All other platforms", "Thư mục"},
        {"QAbstractFileIconProvider", "Drive", nullptr, "Ổ đĩa"},
        {"QFileDialog", "Look in:", nullptr, "Thư mục:"},
        {"QFileDialog", "File &name:", nullptr, "Tên tệp:"},
        {"QFileDialog", "Files of type:", nullptr, "Loại tệp:"},
        {"QFileDialog", "Back", nullptr, "Quay lại"},
        {"QFileDialog", "Forward", nullptr, "Tiến tới"},
        {"QFileDialog", "Parent Directory", nullptr, "Thư mục cha"},
        {"QFileDialog", "Create New Folder", nullptr, "Tạo thư mục mới"},
        {"QFileDialog", "List View", nullptr, "Dạng danh sách"},
        {"QFileDialog", "Detail View", nullptr, "Dạng chi tiết"},
        {"QFileDialog", "All Files (*)", nullptr, "Tất cả tệp (*)"},
        {"QFileDialog", "New Folder", nullptr, "Thư mục mới"},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?", nullptr,
         "%1 đã có.\nBạn có muốn ghi đè lên tệp này không?"},
        {"QPlatformTheme", "Cancel", nullptr, "Hủy"},
        {"QPlatformTheme", "&Yes", nullptr, "Có"},
        {"QPlatformTheme", "&No", nullptr, "Không"},
        {"QLineEdit", "&Paste", nullptr, "Dán"},
    };
    for (const Case& c : cases) {
        // translate() returns the source text when it finds no entry, so a missing translation
        // fails here with the English shown beside the expected words.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation).toStdString(), c.expected)
            << c.context << " / " << c.source;
    }
}

// The program's own chooser, with the translation installed as the program
// installs it at start: the detail view's column headers, the side bar, the
// tool buttons, the type of a folder and the default filter read Vietnamese.
TEST(QtTranslation, FileDialogShowsVietnameseColumnsAndSideBar) {
    InstalledTranslation installed;
    ASSERT_TRUE(installed);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Bao gia")));

    bool seen = false;
    // Queued before the chooser opens, because choose_open_path does not return until the dialog
    // closes. The timer fires once the dialog's own event loop runs.
    QTimer::singleShot(0, [&] {
        // The chooser gives no access to its dialog, so it is looked up among the visible
        // top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            dialog->setDirectory(folder.path());
            // These object names belong to the dialog Qt draws with its own widgets; a native
            // platform dialog would have no such children.
            auto* detail = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
            ASSERT_NE(detail, nullptr);
            // The tree with its columns is the detail view's, so that view has to be switched on
            // before visibility and column widths are checked.
            detail->click();
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(tree, nullptr);
            EXPECT_TRUE(tree->isVisible());
            QAbstractItemModel* model = tree->model();
            // The order is that of the file system model's columns: name, size, type, date
            // modified.
            const char* headers[] = {"Tên", "Kích thước", "Loại", "Ngày sửa đổi"};
            for (int column = 0; column < 4; ++column) {
                EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString().toStdString(), headers[column])
                    << "column " << column;
            }
            // Each Vietnamese header whole in its column, as Qt measures it.
            QHeaderView* columns = tree->header();
            for (int column = 0; column < 4; ++column) {
                EXPECT_GE(columns->sectionSize(column), columns->sectionSizeHint(column))
                    << "\"" << headers[column] << "\" is cut";
            }
            EXPECT_EQ(detail->toolTip().toStdString(), "Dạng chi tiết");
            auto* back = dialog->findChild<QToolButton*>(QStringLiteral("backButton"));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->toolTip().toStdString(), "Quay lại");
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            EXPECT_EQ(types->itemText(0).toStdString(), "Tất cả tệp (*)");

            auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(sidebar, nullptr);
            // Which places the side bar lists depends on the machine, so the test asks only that
            // the translated "Computer" is among them.
            QStringList places;
            for (int row = 0; row < sidebar->model()->rowCount(); ++row)
                places << sidebar->model()->index(row, 0).data().toString();
            EXPECT_TRUE(places.contains(QStringLiteral("Máy tính"))) << places.join(u", ").toStdString();

            // The folder's row comes from the file system's gatherer thread.
            QString folder_type;
            // Waits 3 seconds at most, 300 rounds of 10 ms, and stops as soon as the type is
            // filled in. qWait() keeps events running, without which the gathered rows would never
            // enter the model.
            for (int i = 0; i < 300 && folder_type.isEmpty(); ++i) {
                QTest::qWait(10);
                // Fetched anew in each round, since a plain model index must not be kept while the
                // model changes.
                const QModelIndex root = tree->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row) {
                    if (model->index(row, 0, root).data().toString() == QStringLiteral("Bao gia"))
                        folder_type = model->index(row, 2, root).data().toString();
                }
            }
            EXPECT_EQ(folder_type.toStdString(), "Thư mục");
            // With ZAREM_SCREENSHOT_DIR set the dialog is kept for a reviewer.
            if (const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR"); !out.isEmpty()) {
                dialog->resize(1000, 600);
                // Lets the resize be laid out before the picture is taken.
                QTest::qWait(20);
                EXPECT_TRUE(dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/file-dialog-vi.png")));
            }
            // Ends the dialog's event loop, so choose_open_path returns. It comes last because the
            // checks above need the dialog open.
            dialog->reject();
        }
    });
    QtFileChooser chooser;
    chooser.choose_open_path(nullptr, {QStringLiteral("Chọn tệp"), QString(), QString()});
    // If the callback had found no dialog, none of its checks would have run; this keeps such a
    // run from passing.
    EXPECT_TRUE(seen);
}

// The chooser in the program's own look, at the size it opens: its six
// tool buttons are whole buttons with their icons in view (the program's
// button padding must not squeeze them to dots), and in the detail view
// every column shows its header and its cells whole.
TEST(QtTranslation, FileDialogInTheProgramLookShowsItsButtonsAndWholeColumns) {
    InstalledTranslation installed;
    ASSERT_TRUE(installed);
    // Kept in scope for the whole test, so the dialog is both built and measured under it.
    test::ProgramTheme theme;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Bao gia thang 01")));
    {
        // The inner block closes the file, so its one byte is written before the dialog lists the
        // folder.
        QFile file(QDir(folder.path()).filePath(QStringLiteral("kiem_ke_kho_thang_01.xlsx")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            dialog->setDirectory(folder.path());
            for (const char* id : {"backButton", "forwardButton", "toParentButton", "newFolderButton", "listModeButton",
                                   "detailModeButton"}) {
                auto* b = dialog->findChild<QToolButton*>(QString::fromLatin1(id));
                ASSERT_NE(b, nullptr) << id;
                EXPECT_TRUE(b->isVisible()) << id;
                // The icon and a pixel of air on each side.
                EXPECT_GE(b->width(), b->iconSize().width() + 2) << id << " is " << b->width() << " px wide";
                EXPECT_GE(b->height(), b->iconSize().height() + 2) << id << " is " << b->height() << " px high";
                // A button can hold its icon and still be narrower than its style asks for, so the
                // size hint is checked as well.
                EXPECT_GE(b->width(), b->sizeHint().width()) << id << " is squeezed";
            }
            dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"))->click();
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(tree, nullptr);
            QAbstractItemModel* model = tree->model();
            // The rows come from the file system's gatherer thread.
            for (int i = 0; i < 300 && model->rowCount(tree->rootIndex()) < 2; ++i) QTest::qWait(10);
            // The rows are in the model by now; this gives the view time to handle the events they
            // set off before widths are measured.
            QTest::qWait(50);
            ASSERT_GE(model->rowCount(tree->rootIndex()), 2);
            QHeaderView* header = tree->header();
            for (int column = 0; column < header->count(); ++column) {
                // A hidden section reports size 0 and would fail the width check for no reason.
                if (header->isSectionHidden(column)) continue;
                const QString title = model->headerData(column, Qt::Horizontal).toString();
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                    << "the header \"" << title.toStdString() << "\" is cut";
                const QFontMetrics fm = tree->fontMetrics();
                for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                    const QModelIndex index = model->index(row, column, tree->rootIndex());
                    const QString text = index.data().toString();
                    // The style elides a cell's text once it is wider than the cell
                    // less a margin on each side (and the icon of a name).
                    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
                    // Only the name column draws an icon, and the icon brings one more margin
                    // between itself and the text.
                    const int icon = column == 0 ? tree->iconSize().width() + margin : 0;
                    // With a text of 100 px, a 16 px icon and a margin of 3, a name needs 100 + 19
                    // + 6 = 125 px; the same text in another column needs 106.
                    const int needs = fm.horizontalAdvance(text) + icon + 2 * margin;
                    EXPECT_GE(tree->columnWidth(column), needs)
                        << "\"" << text.toStdString() << "\" (" << title.toStdString() << ") is cut";
                }
            }
            if (const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR"); !out.isEmpty()) {
                EXPECT_TRUE(dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/file-dialog-program-look.png")));
            }
            dialog->reject();
        }
    });
    QtFileChooser chooser;
    chooser.choose_open_path(nullptr, {QStringLiteral("Chọn tệp"), QString(), QString()});
    EXPECT_TRUE(seen);
}

// A file listed in the chooser: its date in the Vietnamese day/month form,
// its size in Vietnamese figures without the binary "KiB", its type in
// Vietnamese; and every place of the side bar reads whole ("Máy tính", not
// "Máy…").
TEST(QtTranslation, FileDialogListsAFileInVietnameseAndItsSideBarWhole) {
    InstalledTranslation installed;
    ASSERT_TRUE(installed);
    test::ProgramTheme theme;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Day and month differ, so a swapped order would show as 01/02. The evening hour tells a
    // 24-hour clock from a 12-hour one, and the 17 seconds must not appear in the cell.
    const QDateTime modified(QDate(2027, 1, 2), QTime(20, 29, 17));
    struct Case {
        const char* name;
        int bytes;
        const char* size;
        const char* type;
    };
    // Sizes are divided by 1024 though the unit reads kB: 1500 / 1024 = 1.4648, shown as "1,46 kB"
    // with a decimal comma. Three times 1024 * 1024 gives "3,00 MB", and 10 bytes stay a whole
    // number. The .db file covers a type named after its extension alone.
    const Case cases[] = {
        {"kiem_ke_kho.xlsx", 1500, "1,46 kB", "Bảng tính Excel"},
        {"bao_gia.pdf", 3 * 1024 * 1024, "3,00 MB", "Tài liệu PDF"},
        {"zarem.db", 10, "10 byte", "Tệp DB"},
    };
    for (const Case& c : cases) {
        QFile file(QDir(folder.path()).filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.bytes, 'x'));
        // The bytes must reach the disk before the time is set; a buffered write made later, on
        // close, would replace the modification time with the present one.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            dialog->setDirectory(folder.path());
            dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"))->click();
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(tree, nullptr);
            QAbstractItemModel* model = tree->model();
            // All three files must be listed before any is looked up; the wait ends after about 3
            // seconds even if they are not.
            for (int i = 0; i < 300 && model->rowCount(tree->rootIndex()) < 3; ++i) QTest::qWait(10);
            QTest::qWait(50);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                // Rows are found by name, so the checks do not depend on how the dialog sorts
                // them.
                QModelIndex name;
                for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                    const QModelIndex i = model->index(row, 0, tree->rootIndex());
                    if (i.data().toString() == QString::fromUtf8(c.name)) name = i;
                }
                ASSERT_TRUE(name.isValid());
                // The sibling cells of the found row hold its size, type and date in columns 1, 2
                // and 3.
                EXPECT_EQ(name.siblingAtColumn(1).data().toString().toStdString(), c.size);
                EXPECT_EQ(name.siblingAtColumn(2).data().toString().toStdString(), c.type);
                EXPECT_EQ(name.siblingAtColumn(3).data().toString().toStdString(), "02/01/2027 20:29");
            }
            auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(sidebar, nullptr);
            const QFontMetrics fm = sidebar->fontMetrics();
            const int margin = sidebar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sidebar) + 1;
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QString place = sidebar->model()->index(row, 0).data().toString();
                // One margin goes before the icon, one between icon and text and one after the
                // text: a 60 px name with a 16 px icon and a margin of 3 needs 60 + 16 + 9 = 85
                // px.
                const int needs = fm.horizontalAdvance(place) + sidebar->iconSize().width() + 3 * margin;
                // The viewport's width is what counts, as it leaves out the frame and any scroll
                // bar that takes room from the text.
                EXPECT_GE(sidebar->viewport()->width(), needs) << "\"" << place.toStdString() << "\" is cut";
            }
            dialog->reject();
        }
    });
    QtFileChooser chooser;
    chooser.choose_open_path(nullptr, {QStringLiteral("Chọn tệp"), QString(), QString()});
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zarem::ui
