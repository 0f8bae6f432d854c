/*
 * Lets the user pick the extra columns of the open quotation by toggling presets, typing a new
 * name or editing the existing rows. The dialog keeps no column list of its own: presets and typed
 * names change a copy of the builder's `column_config`, hand it back through set_columns, then
 * mark the quotation dirty and redraw from the builder. The row controls apply their change
 * themselves and only ask for a redraw, which waits until the current event is over. Key and
 * duplicate rules sit in free functions that work on a plain vector.
 */
#include "ui/quote_builder/dialogs/columns_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "ui/common/retire.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {
namespace {

bool has_key(const std::vector<ColumnDef>& columns, std::string_view key) {
    return std::any_of(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.key == key; });
}

// The view is held through a QPointer and checked before each use after construction, because the
// dialog is opened without blocking and its handlers run later.
class ColumnsDialog final : public QDialog {
public:
    explicit ColumnsDialog(QuotesView& view) : QDialog(view.window()), view_(&view) {
        setObjectName(QString::fromLatin1(kColumnsDialogId));
        // Nobody keeps the pointer made in open_columns_dialog, so the dialog must delete itself
        // on closing.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        setFixedWidth(640);
        setWindowTitle(QStringLiteral("Tùy chỉnh cột động báo giá"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        outer->setSpacing(10);

        outer->addWidget(form_section_heading(QStringLiteral("Chọn nhanh cột mẫu (Preset)")));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        const auto& presets = quote_column_presets();
        for (std::size_t i = 0; i < presets.size(); ++i) {
            auto* chip = make_builder_chip(indexed_id("q-preset", i), qstr(presets[i].label), false, false);
            // Captures the position, which stays valid because the preset list is a constant
            // static. Chip and preset share that position.
            connect(chip, &QPushButton::clicked, this, [this, i] {
                if (!view_) return;
                std::vector<ColumnDef> columns = view_->builder().quote().column_config;
                toggle_quote_column_preset(columns, quote_column_presets()[i]);
                view_->builder().set_columns(std::move(columns));
                changed();
            });
            preset_chips_.push_back(chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        outer->addLayout(chips);

        outer->addWidget(form_section_heading(QStringLiteral("Thêm cột tùy chỉnh mới")));
        input_ = new QLineEdit;
        input_->setObjectName(QStringLiteral("q-new-col-input"));
        input_->setPlaceholderText(QStringLiteral("Tên cột mới (vd: Tiến độ)"));
        connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Blank input does not dismiss a refusal, and neither does the empty text that clear()
            // reports.
            if (!text.trimmed().isEmpty() && error_->isVisible()) show_error(false);
        });
        connect(input_, &QLineEdit::returnPressed, this, [this] { add_typed(); });
        auto* add = make_builder_button(QStringLiteral("q-add-col"), QStringLiteral("+ Thêm"), "outline", "md");
        connect(add, &QPushButton::clicked, this, [this] { add_typed(); });
        auto* add_row = new QHBoxLayout;
        add_row->addWidget(required_label_input_field(QStringLiteral("Tên cột hiển thị"), false, input_), 1);
        add_row->addWidget(add, 0, Qt::AlignBottom);
        outer->addLayout(add_row);

        // The notice box must itself be a QLabel, as the cast result is used at once.
        error_ = qobject_cast<QLabel*>(danger_notice_box(QString()));
        error_->setObjectName(QStringLiteral("cols-dlg-error"));
        // The refusal can quote the typed name, so a name such as <b>X</b> has to show as typed
        // rather than as formatting.
        error_->setTextFormat(Qt::PlainText);
        keep_room_for_two_lines(error_);
        error_->hide();
        outer->addWidget(error_);

        // The heading carries the column count and is replaced on each redraw; a layout of its own
        // keeps its place above the list.
        list_heading_holder_ = new QVBoxLayout;
        outer->addLayout(list_heading_holder_);
        auto* rows_widget = new QWidget;
        rows_ = new QVBoxLayout(rows_widget);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(4);
        // This stretch stays the last item of `rows_`. It keeps few rows at the top, and redraw()
        // counts on it when clearing.
        rows_->addStretch(1);
        auto* scroll = new QScrollArea;
        list_ = scroll;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(rows_widget);
        scroll->setMinimumHeight(kListLeast);
        outer->addWidget(scroll, 1);

        auto* footer = new QHBoxLayout;
        footer->addStretch(1);
        auto* done = make_builder_button(QStringLiteral("cols-dlg-done"), QStringLiteral("Xong"), "primary", "md");
        // Changes were applied as they were made, so closing has nothing left to commit.
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        footer->addWidget(done);
        outer->addLayout(footer);
        // Comes last because it uses the chips, the heading holder and the rows layout built
        // above.
        redraw();
    }

private:
    void add_typed() {
        if (!view_) return;
        std::vector<ColumnDef> columns = view_->builder().quote().column_config;
        // On a refusal the copy is dropped, the builder stays as it was and the typed text remains
        // for correction.
        if (auto refusal = add_custom_quote_column(columns, input_->text().toStdString())) {
            error_->setText(qstr(*refusal));
            show_error(true);
            return;
        }
        view_->builder().set_columns(std::move(columns));
        show_error(false);
        input_->clear();
        changed();
    }

    // A refusal shown takes its room from the list below it: growing the
    // dialog would move "Xong" from under the pointer.
    void show_error(bool shown) {
        int least = kListLeast;
        if (shown) {
            // The width is what the dialog leaves between its two 16 px margins, 640 - 32 = 608.
            // heightForWidth gives -1 for a label without wrapping, hence the sizeHint. The added
            // 10 is the layout spacing that appears along with the notice.
            const int needs =
                std::max(error_->heightForWidth(std::max(1, width() - 2 * 16)), error_->sizeHint().height()) + 10;
            // A notice of 36 px needs 46 with its spacing; a list 300 px tall counts as 220, so
            // its minimum drops to 174. It never goes below 80.
            least = std::max(80, std::min(kListLeast, list_->height()) - needs);
        }
        // The list yields first: showing the box lays the dialog out at once.
        if (shown) list_->setMinimumHeight(least);
        error_->setVisible(shown);
        // Hiding runs the other way round: the notice gives up its room before the list claims its
        // full minimum again, so the two never ask for it together.
        if (!shown) list_->setMinimumHeight(least);
    }

    // Every change leaves the quotation unsaved, even one undone at once.
    void changed() {
        if (!view_) return;
        view_->builder().set_dirty(true);
        view_->request_redraw();
        redraw();
    }

    // Rebuilds chips, heading and rows from the builder's current columns, so it can be run again
    // at any time.
    void redraw() {
        if (!view_) return;
        const std::vector<ColumnDef>& columns = view_->builder().quote().column_config;
        const auto& presets = quote_column_presets();
        for (std::size_t i = 0; i < presets.size(); ++i)
            set_builder_chip_state(preset_chips_[i], has_key(columns, presets[i].key), false);
        // Deleting a layout item does not delete the widget it wraps, so the two are disposed of
        // separately. takeAt returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = list_heading_holder_->takeAt(0)) {
            retire_widget(item->widget());
            delete item;
        }
        list_heading_holder_->addWidget(
            form_section_heading(qstr(fmt::format("Danh sách cột hiện có ({})", format_count(columns.size())))));
        // The row whose button was clicked may still be inside its click:
        // rows are retired, never deleted here.
        while (rows_->count() > 1) {
            // Takes from the front until only the stretch is left.
            QLayoutItem* item = rows_->takeAt(0);
            retire_widget(item->widget());
            delete item;
        }
        QPointer<ColumnsDialog> self(this);
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (QWidget* row = render_column_editor_row(*view_, i, [self] {
                    // The row has already applied its change by now. The guarded pointer covers a
                    // dialog closed before the callback runs.
                    if (self) self->run_redraw_later();
                }))
                rows_->insertWidget(static_cast<int>(i), row);
    }

    // Waits for the click to finish, so the row holding the pressed button is not replaced inside
    // its own handler. The dialog may be gone by then, hence the second guard.
    void run_redraw_later() {
        QPointer<ColumnsDialog> self(this);
        run_after_current_event(this, [self] {
            if (self) self->redraw();
        });
    }

    QPointer<QuotesView> view_;
    // One chip for each preset, in the same order; redraw() indexes both lists with one counter.
    std::vector<QPushButton*> preset_chips_;
    QLineEdit* input_ = nullptr;
    QLabel* error_ = nullptr;
    QScrollArea* list_ = nullptr;
    // Least height of the list while no notice shows, shared by the constructor and show_error().
    static constexpr int kListLeast = 220;
    QVBoxLayout* list_heading_holder_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace

const std::vector<ColumnDef>& quote_column_presets() {
    static const std::vector<ColumnDef> presets = {{"brand", "Hãng SX", true},
                                                   {"origin", "Xuất xứ", true},
                                                   {"model", "Model", true},
                                                   {"warranty", "Bảo hành", true},
                                                   {"lead_time", "Tiến độ", true}};
    return presets;
}

// Returns the refusal to show, or nullopt once the column is added; `columns` changes only in the
// second case. Duplicates are judged by the derived key, so two labels that give the same key
// collide even when spelled differently.
std::optional<std::string> add_custom_quote_column(std::vector<ColumnDef>& columns, std::string_view label) {
    const std::string trimmed = trim_text(label);
    if (trimmed.empty()) return std::string("Vui lòng nhập tên cột muốn thêm.");
    std::string key = custom_column_key_from_label(trimmed);
    if (has_key(columns, key)) return fmt::format("Cột \"{}\" đã tồn tại trong báo giá.", trimmed);
    columns.push_back({std::move(key), trimmed, true});
    return std::nullopt;
}

// Matches by key alone, so a column with another label is removed too. Switching back on appends
// at the end: toggling model twice turns brand, model, origin into brand, origin, model.
void toggle_quote_column_preset(std::vector<ColumnDef>& columns, const ColumnDef& preset) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.key == preset.key; });
    if (it != columns.end())
        columns.erase(it);
    else
        columns.push_back(preset);
}

void open_columns_dialog(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return;
    auto* dialog = new ColumnsDialog(view);
    // open() returns at once, and the dialog lives on after this function.
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
