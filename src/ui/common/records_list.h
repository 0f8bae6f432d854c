#pragma once
// What the records screens (catalog, customers) draw alike around the list
// frame: the header's "Excel" menu, the body's centred states (no match;
// empty, with its Excel and add buttons), the filter bar's summary and the
// one dialog a screen keeps open. Each screen keeps only its ids and texts.
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QAction;
class QObject;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zarem::ui {

class ListFrame;

// "Excel" (outline, md) named "<prefix>-csv-menu", its list
// "<prefix>-csv-menu-list": "Nhập Excel (.xlsx)" ("<prefix>-import-xlsx"),
// "Xuất Excel (.xlsx)" ("<prefix>-export-xlsx"), a separator and "File mẫu
// (.xlsx)" ("<prefix>-template-xlsx"). An entry runs its job once the menu
// has closed.
struct ExcelMenu {
    QToolButton* button = nullptr;
    QAction* import_xlsx = nullptr;
    QAction* export_xlsx = nullptr;
    QAction* separator = nullptr;
    QAction* template_xlsx = nullptr;
};
struct ExcelMenuJobs {
    std::function<void()> import_xlsx;
    std::function<void()> export_xlsx;
    std::function<void()> template_xlsx;
};
ExcelMenu make_excel_menu(QWidget* host, const QString& prefix, ExcelMenuJobs jobs);

// A centred state of the body, named `id`: a 15 px title (named `title_id`
// when given; it wraps) over a muted line named `line_id`, both centred.
struct CentredState {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* line = nullptr;
};

// No match: the state with "Xóa lọc" (outline) named `clear_id` under it.
CentredState add_no_match_state(ListFrame& frame, const QString& id, const QString& title, const char* title_id,
                                const char* line_id, const QString& clear_id, std::function<void()> on_clear);

// An empty list: the state with "File mẫu (.xlsx)", "Nhập từ Excel" and the
// add button (primary) in a centred row; each runs on the next turn.
struct EmptyListSpec {
    QString id;
    QString title;
    const char* title_id = nullptr;
    const char* line_id = nullptr;
    QString template_id;
    QString import_id;
    QString add_id;
    QString add_label;
    std::function<void()> on_template;
    std::function<void()> on_import;
    std::function<void()> on_add;
};
struct EmptyListState {
    CentredState state;
    QPushButton* template_xlsx = nullptr;
    QPushButton* import_xlsx = nullptr;
    QPushButton* add = nullptr;
};
EmptyListState add_empty_list_state(ListFrame& frame, EmptyListSpec spec);

// The filter bar's summary: "Đang lọc: shown / total" while filtering,
// "Hiển thị total <noun>" once a load has found rows, else nothing.
QString list_filter_summary(bool filtering, bool loaded, std::size_t shown, std::size_t total,
                            std::string_view noun);

// Shows the summary above in `summary`, as wide from the first frame as the
// widest line it may read for `total` rows: the filter bar flows onto a
// second line when its parts outgrow the page, and a summary that widened as
// the first key's filter landed wrapped the bar and dropped the list under
// the user's pointer.
void show_list_filter_summary(QLabel* summary, bool filtering, bool loaded, std::size_t shown, std::size_t total,
                              std::string_view noun);

// The one dialog a screen keeps open (modeless, deleted on close): showing
// another closes the first; the screen's end deletes what is still open.
class ScreenDialog {
public:
    ScreenDialog() = default;
    ScreenDialog(const ScreenDialog&) = delete;
    ScreenDialog& operator=(const ScreenDialog&) = delete;
    ~ScreenDialog();
    void show(QWidget* dialog);
    QWidget* get() const { return dialog_.data(); }

private:
    QPointer<QWidget> dialog_;
};

// A list's search box as its loads read it. A reset empties the box on the
// next turn (its change event then reloads), and until then the loads read it
// as empty; a text set from outside (a route) changes it without a change
// event.
class ListSearch {
public:
    void attach(QLineEdit* box) { box_ = box; }
    QLineEdit* box() const { return box_; }
    // The text the loads use.
    std::string text() const;
    bool clear_pending() const { return clear_pending_; }
    // The box is emptied on the next turn of `context`'s event loop, unless a
    // text set meanwhile (or `keep`) cancels it.
    void clear_later(QObject* context);
    void keep() { clear_pending_ = false; }
    void set_quietly(const std::string& text);
    // Empties the box now; false when it was empty already (no change event
    // follows, so the list reloads itself).
    bool clear();
    void focus();

private:
    QLineEdit* box_ = nullptr;
    bool clear_pending_ = false;
};

// Runs `fn` on the next turn of the event loop while `context` lives: a
// click's handler has returned before a dialog opens or the list redraws.
void on_next_turn(QObject* context, std::function<void()> fn);

}  // namespace zarem::ui
