#pragma once
// The quick-jump dialog "Chuyển nhanh (Ctrl+K)": one search input, the
// status line, at most 30 result rows and the footer. The document index
// is built on the background pool while the dialog is open; until it
// arrives only the screens can be found. Opening an entry (Enter, a click
// on a row, or "Mở mục đang chọn") closes the dialog and hands the entry's
// route to the shell, which applies its gates.
//
// The index comes in parts (one per kind), a few read at once on the pool;
// each part is searchable as soon as it lands, listed in its own place
// whatever order the parts finish in.
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/quick_jump.h"
#include "ui/common/background_task.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::app {

class QuickJumpDialog : public QDialog {
    Q_OBJECT
public:
    // Runs on the background pool and returns one folded part of the index.
    using IndexLoader = QuickJumpPartLoader;
    // Parts read at the same time: the rest wait for one of them to end, so
    // the index never takes every reader the views load through.
    static constexpr std::size_t kPartsInFlight = 3;

    // No parts, or `signed_out`: nothing is loaded (Online without a sign-in).
    QuickJumpDialog(std::vector<QuickJumpEntry> commands, bool signed_out, std::vector<IndexLoader> parts,
                    QWidget* parent = nullptr);
    // An index of one part; `loader` empty: nothing is loaded.
    QuickJumpDialog(std::vector<QuickJumpEntry> commands, bool signed_out, IndexLoader loader,
                    QWidget* parent = nullptr);
    // The index goes to the pool to be freed: letting go of a large one takes
    // longer than the UI thread may stand still.
    ~QuickJumpDialog() override;

    // A new index load: the older one's reads stop and what it still
    // delivers is dropped.
    void reload_index();
    const QuickJumpState& state() const { return state_; }
    const std::vector<QuickJumpEntry>& commands() const { return commands_; }
    QuickJumpFilter current_filter() const;
    QLineEdit* input() const { return input_; }
    void move_selection(int step);
    // Opens the shown selection; nothing when no row is shown.
    void open_selected();

    ui::LoadGeneration index_generation;

Q_SIGNALS:
    void entry_chosen(const zarem::app::ShellRoute& route);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QFrame* frame = nullptr;
        QLabel* kind = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QWidget* enter = nullptr;
    };
    void render();
    void open_shown(std::size_t position);
    // Starts the next part waiting for the load `generation`, if any.
    void start_next_part(std::uint64_t generation);
    // The filter of the current text, run once per text and per index: the
    // arrow keys, Enter and redraws reuse it.
    const QuickJumpFilter& filtered();

    std::vector<QuickJumpEntry> commands_;
    QuickJumpState state_;
    std::vector<IndexLoader> loaders_;
    std::size_t next_part_ = 0;  // the first part of the current load not started yet
    QLineEdit* input_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* note_holder_ = nullptr;
    QPointer<QWidget> note_;
    QPushButton* open_button_ = nullptr;
    std::array<Row, kQuickJumpMaxRows> rows_;
    bool opened_ = false;
    std::optional<std::string> filtered_query_;
    QuickJumpFilter filtered_;
    // For `list_query_`: the commands' answer first, then each part's,
    // none where that list has not been searched since it changed. A part
    // that lands is then the only list searched again: searching every part
    // each time one lands kept the UI thread busy for tens of milliseconds.
    std::vector<std::optional<QuickJumpFilter>> list_filters_;
    std::string list_query_;
};

}  // namespace zarem::app
