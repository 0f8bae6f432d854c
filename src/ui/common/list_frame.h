#pragma once
// The frame of a list screen, built once and updated from the list's state:
// a header (title, subtitle, the screen's buttons), the filter bar (search
// box and chips in a wrapping FlowLayout), the body (the table and the
// states that stand in for it: load failure, no match, empty) and the pager.
// `ListLoad` is the load behind it. A list declares only what is its own:
// its columns (the model), its filters (the chips and what they mean), its
// loader, its row actions and its texts; a screen that draws more (figures
// over the table, a card grid) adds its widgets to the frame's layouts.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/reader_pool.h"
#include "models/result.h"
#include "ui/common/background_task.h"
#include "ui/common/list_states.h"
#include "ui/common/stepped_apply.h"

class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace zarem::ui {

class ElidedLabel;
class FlowLayout;
class ListPagerBar;
enum class ListPagerLook : std::uint8_t;

// How a list's table looks: `Compact` (34 px rows, single selection, no
// wrapping: the records screens) or `Wrapped` (40 px rows whose long cells
// wrap: the warehouse lists).
enum class ListTableLook : std::uint8_t { Compact, Wrapped };

// How a list's header looks: `Screen` (a 20 px themed title over a muted
// subtitle: the module screens) or `Panel` (an 18 px title over a plain
// subtitle: the quotation screen's panels).
enum class ListHeaderLook : std::uint8_t { Screen, Panel };

// The frame's parts, for a screen that lays out some of them itself.
QLineEdit* make_search_input(const QString& id, const QString& placeholder, QWidget* parent);
// A filter chip: outline, small, its label as written.
QPushButton* make_chip(const QString& id, const QString& label, QWidget* parent, bool pointing_hand = true);
QTableView* make_list_table(const QString& id, QAbstractItemModel* model, ListTableLook look, QWidget* parent);
// The warehouse screens' failure panel: a danger panel with its title, the
// error text and "Thử lại" named `retry_id`.
struct ErrorPanel {
    QWidget* box = nullptr;
    QLabel* text = nullptr;
    QPushButton* retry = nullptr;
};
ErrorPanel make_error_panel(QWidget* parent, const QString& title, const QString& retry_id);
// A centred empty state: a title, an optional wrapped line under it and
// "Xóa lọc" named `clear_id`.
struct EmptyState {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* line = nullptr;
    QPushButton* clear = nullptr;
};
EmptyState make_empty_state(QWidget* parent, const QString& clear_id, bool with_line);

class ListFrame {
public:
    // Builds into `column`, a layout of `host`; the parts go in the order they
    // are added.
    ListFrame(QWidget* host, QVBoxLayout* column);
    ListFrame(const ListFrame&) = delete;
    ListFrame& operator=(const ListFrame&) = delete;

    QWidget* host() const { return host_; }

    // Header: the title (named `title_id` when given) over the subtitle, the
    // screen's buttons to be added on the right of the returned row.
    QHBoxLayout* add_header(const QString& title_id, const QString& title, const char* subtitle_id,
                            ListHeaderLook look = ListHeaderLook::Screen);
    QLabel* subtitle() const { return subtitle_; }

    // The filter bar, added on first use: its chips wrap under the search box
    // in a narrow window.
    FlowLayout* bar();
    // A search box (the list connects its edits).
    QLineEdit* add_search(const QString& id, const QString& placeholder, int min_width);
    QLineEdit* search() const { return search_; }
    // A filter chip that runs `on_click`.
    QPushButton* add_chip(const QString& id, const QString& label, std::function<void()> on_click,
                          bool pointing_hand = true);
    const std::vector<QPushButton*>& chips() const { return chips_; }
    // Marks chip `selected` chosen and the others not.
    void select_chip(std::size_t selected) const;
    // "Xóa lọc" named `id` in the bar, in `variant` ("outline" with a
    // pointing hand, or "ghost").
    QPushButton* add_clear(const QString& id, const char* variant, std::function<void()> on_click);

    // The body, added on first use (named `id` when given).
    QStackedWidget* body(const QString& id = {});
    QTableView* add_table(const QString& id, QAbstractItemModel* model, ListTableLook look);
    QTableView* table() const { return table_; }
    // The load-failure callout of the records screens (see list_states.h).
    LoadErrorCallout add_error_callout(const QString& id, const QString& title, const QString& retry_id,
                                       std::function<void()> retry);
    // The warehouse screens' failure panel; returns its text label.
    QLabel* add_error_panel(const QString& title, const QString& retry_id, std::function<void()> retry);
    EmptyState add_empty_state(const QString& clear_id, bool with_line, std::function<void()> on_clear);
    // Any other state the body can show.
    void add_state(QWidget* state);
    void show(QWidget* state) const;

    // The pager under the body, named from `prefix`.
    ListPagerBar* add_pager(const QString& prefix, std::function<void(std::size_t page, std::size_t size)> on_change,
                            bool page_buttons = true);
    ListPagerBar* pager() const { return pager_; }

    // Search row: the search box in a row of its own (spacing 6) for a list
    // that puts its summary and "Xóa lọc" beside it and its chips under it in
    // bar(); the list adds the rest of the row (it ends with a stretch).
    QHBoxLayout* add_search_row(const QString& id, const QString& placeholder, int min_width);

    // For lists built once whose parts come and go with their state (the
    // finance lists): the pager in a given look, and a part shown or hidden
    // that carries its name only while shown, so a finder never meets a
    // hidden one.
    ListPagerBar* add_pager(const QString& prefix, std::function<void(std::size_t page, std::size_t size)> on_change,
                            ListPagerLook look);
    static void set_present(QWidget* part, const QString& id, bool present);

    // Panel parts: the quotation screen's list panels and the cloud panel's
    // staff card lay these out in the frame's column.
    QVBoxLayout* column() const { return column_; }
    // `input` (kept by the list's owner) as the bar's search box, or, when
    // null, a plain box of the frame's named `id`; between `min_width` and
    // `max_width` wide.
    QLineEdit* adopt_search(QLineEdit* input, const QString& id, const QString& placeholder, int min_width,
                            int max_width);
    // A chip whose look comes from the style sheet through its "variant"
    // property (mark_variant_chip_selected); its text is set at each draw.
    QPushButton* add_variant_chip(const QString& id, std::function<void()> on_click);
    // A plain "Xóa lọc" in the bar, in the style sheet's own look.
    QPushButton* add_plain_clear(const QString& id, std::function<void()> on_click);
    // A table straight in the column (stretched), without row numbers; the
    // list gives it its delegate, column set and selection.
    QTableView* add_column_table(const QString& id, QAbstractItemModel* model);
    // The panel's message in the column: plain text, wrapped, hidden while
    // it says nothing (set_panel_message).
    QLabel* add_message(const QString& id);
    // A button under the message, on the left.
    QPushButton* add_column_button(QPushButton* button);
    // A card's header (the cloud panel's cards): the title, plain text in
    // `title_weight`, over the muted, wrapped subtitle; the
    // returned row takes the card's controls on the right, title_line()
    // what stands beside the title.
    QHBoxLayout* add_card_header(const QString& title, int title_weight);
    QHBoxLayout* title_line() const { return title_line_; }
    // `input` (kept by the list's owner) as the search box at the top right
    // of `header`, between `min_width` and `max_width` wide.
    QLineEdit* adopt_header_search(QHBoxLayout* header, QLineEdit* input, int min_width, int max_width);

    // Added for a screen whose header follows its open tab (procurement): a
    // 20 px title over a 12 px muted subtitle, both cut with "…" where the
    // row is narrow (they never ask it for room), named `title_id` and
    // `subtitle_id`, their texts set again with `set_tab_header_texts`. The
    // screen's buttons go in the row's right-hand layout.
    struct TabHeader {
        QWidget* row = nullptr;
        ElidedLabel* title = nullptr;
        ElidedLabel* subtitle = nullptr;
        QHBoxLayout* trailing = nullptr;
    };
    TabHeader add_tab_header(const QString& title_id, const QString& subtitle_id);
    static void set_tab_header_texts(const TabHeader& header, const QString& title, const QString& subtitle);

private:
    QWidget* host_;
    QVBoxLayout* column_;
    QLabel* subtitle_ = nullptr;
    FlowLayout* bar_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<QPushButton*> chips_;
    QStackedWidget* body_ = nullptr;
    QTableView* table_ = nullptr;
    ListPagerBar* pager_ = nullptr;
    QHBoxLayout* title_line_ = nullptr;
};

// Shows `text` in a panel message (add_message), hidden when it is empty.
void set_panel_message(QLabel* message, const QString& text);

// A list's load. Reads run on a reader of their own, so a list never queues
// behind another view's load or a write; only the newest request's result is
// applied; a superseded read stops at its next step. At most one read runs:
// a request made meanwhile waits, and only the newest waiting one runs, with
// the filters as they are when it starts, so fast typing never queues full
// reads behind the connection lock.
template <class Data>
class ListLoad {
public:
    using Read = std::function<Result<Data>(const db::SharedDatabase&)>;
    // `prepare` runs on the UI thread as a read starts and returns the read
    // with the filters of that moment; `apply` receives the newest result.
    ListLoad(QObject* owner, std::function<db::SharedDatabase()> database, std::function<Read()> prepare,
             std::function<void(Result<Data>)> apply)
        : owner_(owner),
          database_(std::move(database)),
          prepare_(std::move(prepare)),
          apply_(std::move(apply)),
          stepped_(owner) {}
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;

    void request() {
        generation_.begin();
        if (in_flight_) {
            waiting_ = true;
            return;
        }
        start();
    }

    // Drops the read under way and any waiting request: nothing is applied
    // until the next request (a reset, or a wider load that supersedes it).
    void cancel() {
        generation_.begin();
        waiting_ = false;
        stepped_.cancel();
    }

    bool running() const { return in_flight_; }
    std::uint64_t generation() const { return generation_.value(); }
    std::uint64_t applied() const { return applied_; }

    // A big result goes in over several turns of the event loop; a newer
    // result drops the steps still pending.
    void apply_in_steps(std::vector<SteppedApply::Step> steps) { stepped_.start(std::move(steps)); }
    // What an apply replaced (the old rows) is freed on the pool, once the
    // stepped apply using it is done.
    template <class T>
    void retire(T&& value) {
        stepped_.retire(std::forward<T>(value));
    }

private:
    void start() {
        const std::uint64_t mine = generation_.value();
        in_flight_ = true;
        Read read = prepare_();
        auto work = generation_.cancellable([shared = database_(), read = std::move(read)] {
            return db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return read(d); });
        });
        run_in_background(owner_.data(), std::move(work), [this, mine](QObject&, Result<Data> result) {
            in_flight_ = false;
            if (generation_.is_current(mine)) {
                ++applied_;
                stepped_.cancel();
                apply_(std::move(result));
            } else {
                // A stale read's rows are as big as a fresh one's.
                stepped_.retire(std::move(result));
            }
            if (waiting_) {
                waiting_ = false;
                start();
            }
        });
    }

    QPointer<QObject> owner_;
    std::function<db::SharedDatabase()> database_;
    std::function<Read()> prepare_;
    std::function<void(Result<Data>)> apply_;
    LoadGeneration generation_;
    SteppedApply stepped_;
    bool in_flight_ = false;
    bool waiting_ = false;
    std::uint64_t applied_ = 0;
};

}  // namespace zarem::ui
