/*
 * Lets the user edit the columns that new quotations start with, directly in the settings model's
 * list. User actions check read_only(), change the list, mark the settings dirty and ask the view
 * to render; the render hook registered in the constructor then brings the card up to date. Rows
 * are rebuilt only when the list or the read-only state differs from the last built snapshot.
 * Removing a column also offers an undo, which works through the view and not through the card.
 * Nothing is saved here: the edits wait for the settings to be saved.
 */
#include "ui/settings/custom_columns_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/catalog.h"
#include "ui/common/theme.h"
#include "ui/settings/settings_blocks.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/settings/settings_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::settings {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Plain text format keeps user-typed column keys from being read as markup. The style is a
// function that looks up the current theme each time it is called, not a fixed string.
QLabel* muted(const QString& text, QWidget* parent, int px = 12) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    bind_theme_style(l, [px] {
        return QStringLiteral("font-size: %1px; color: %2;").arg(px).arg(current_theme().muted_foreground.css());
    });
    return l;
}

// Returns a pointer into the list itself, so it must not be used after the list is changed.
const ColumnDef* find_key(const std::vector<ColumnDef>& list, const std::string& key) {
    for (const ColumnDef& c : list)
        if (c.key == key) return &c;
    return nullptr;
}

}  // namespace

CustomColumnsCard::CustomColumnsCard(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("settings-columns-section"));
    // Presets are copies with export switched on, so a column added from a chip starts out
    // visible. The list must not change after this constructor, because each chip refers to its
    // preset by index.
    for (ColumnDef c : db::default_catalog_custom_fields()) {
        c.visible_in_export = true;
        presets_.push_back(std::move(c));
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = settings_card(QStringLiteral("settings-columns-card"), this);
    outer->addWidget(card);
    // Relies on settings_card giving the card a QVBoxLayout; the static_cast does not check it.
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(settings_section_header(
        QStringLiteral("Cột động mặc định cho báo giá mới"),
        QStringLiteral("Tự động tạo sẵn các cột thông số (Hãng SX, Xuất xứ, Bảo hành...) mỗi khi khởi tạo báo giá mới."),
        card));
    count_ = muted(QString(), card);
    count_->setObjectName(QStringLiteral("default-columns-count"));
    l->addWidget(count_);

    auto* chips = new QWidget(card);
    auto* cl = new QHBoxLayout(chips);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(6);
    cl->addWidget(muted(QStringLiteral("Gợi ý nhanh:"), chips));
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        // The label goes through literal_mnemonic_text because a button would otherwise take "&"
        // as a shortcut marker.
        auto* chip = new QPushButton(literal_mnemonic_text(qs(presets_[i].label)), chips);
        chip->setObjectName(QStringLiteral("preset-%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { toggle_column_preset(i); });
        chips_.push_back(chip);
        cl->addWidget(chip);
    }
    cl->addStretch(1);
    l->addWidget(chips);

    auto* add = new QWidget(card);
    auto* al = new QHBoxLayout(add);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(8);
    // The field comes from the view, which looks it up by member pointer, and is only placed here.
    // render() and add_default_custom_column() fetch the same field again in this way.
    QLineEdit* input = view_.line_input(&SettingsInputs::new_column_label);
    input->setParent(add);
    // QWidget::setParent hides the widget, so it has to be shown again.
    input->show();
    input->setMinimumWidth(220);
    input->setMaximumWidth(320);
    connect(input, &QLineEdit::returnPressed, this, [this] { add_default_custom_column(); });
    add_button_ = new QPushButton(QStringLiteral("+ Thêm cột"), add);
    add_button_->setObjectName(QStringLiteral("add-default-col"));
    set_button_style(add_button_, "outline", "sm");
    connect(add_button_, &QPushButton::clicked, this, [this] { add_default_custom_column(); });
    al->addWidget(input, 1);
    al->addWidget(add_button_);
    al->addStretch(1);
    l->addWidget(add);

    empty_ = muted(QStringLiteral("Chưa có cột động mặc định nào. Bấm chọn gợi ý nhanh phía trên hoặc gõ tên cột mới rồi "
                                  "nhấn Enter."),
                   card);
    empty_->setObjectName(QStringLiteral("default-columns-empty"));
    l->addWidget(empty_);
    auto* rows_parent = new QWidget(card);
    rows_ = new QVBoxLayout(rows_parent);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    l->addWidget(rows_parent);
    // From here on, each render of the view also refreshes this card, which is how the handlers'
    // changes reach the screen.
    view_.add_render_hook([this] { render(); });
}

// Every editing handler asks this again, because the view can turn busy between two renders while
// a button still looks enabled.
bool CustomColumnsCard::read_only() const {
    return view_.model().busy || !view_.model().permissions().edit_document_format;
}

// The common end of an edit. The view's render comes back to this card through the hook, so
// handlers do not call render() themselves.
void CustomColumnsCard::changed() {
    view_.mark_settings_dirty();
    view_.render();
}

void CustomColumnsCard::render() {
    const auto& list = view_.model().default_custom_columns;
    const bool ro = read_only();
    std::size_t visible = 0;
    // Three columns of which one is hidden in exports give "3 cột (2 cột hiển thị khi xuất)".
    for (const ColumnDef& c : list) visible += c.visible_in_export ? 1 : 0;
    count_->setText(QStringLiteral("%1 cột (%2 cột hiển thị khi xuất)").arg(QString::fromStdString(format_count(list.size()))).arg(visible));
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // Matched by key, so a chip also shows as selected when the user typed a column that
        // received the same key.
        const bool present = find_key(list, presets_[i].key) != nullptr;
        chips_[i]->setText((present ? QStringLiteral("✓ ") : QStringLiteral("+ ")) + qs(presets_[i].label));
        set_button_style(chips_[i], present ? "primary" : "outline", "xs");
        chips_[i]->setProperty("selected", present);
        chips_[i]->setEnabled(!ro);
    }
    view_.line_input(&SettingsInputs::new_column_label)->setEnabled(!ro);
    add_button_->setEnabled(!ro);
    empty_->setVisible(list.empty());
    // Skipping needless rebuilds keeps the row widgets, and the focus in them, across unrelated
    // renders. built_ forces the first build, as an empty list would equal the initial snapshot.
    if (!built_ || list != shown_ || ro != shown_read_only_) rebuild_rows();
}

void CustomColumnsCard::rebuild_rows() {
    // The old rows may hold the button being clicked: they go later.
    if (rows_host_) retire_rows(rows_, rows_host_);
    built_ = true;
    // The snapshot is taken before the rows are built, and the loop below reads it, so the rows
    // and the next comparison in render() refer to the same state.
    shown_ = view_.model().default_custom_columns;
    shown_read_only_ = read_only();
    auto* host = new QWidget(rows_->parentWidget());
    rows_host_ = host;
    auto* hl = new QVBoxLayout(host);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const ColumnDef& c = shown_[i];
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("default-col-row-%1").arg(i));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 6, 0, 6);
        rl->setSpacing(8);
        auto* number = muted(QStringLiteral("%1.").arg(i + 1), row);
        number->setFixedWidth(24);
        rl->addWidget(number);
        auto* texts = new QWidget(row);
        auto* tl = new QVBoxLayout(texts);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(0);
        auto* label = new QLabel(qs(c.label), texts);
        label->setTextFormat(Qt::PlainText);
        tl->addWidget(label);
        tl->addWidget(muted(qs(c.key), texts, 11));
        rl->addWidget(texts, 1);
        auto* vis = new QCheckBox(QStringLiteral("In trên PDF/Excel"), row);
        vis->setObjectName(QStringLiteral("col-vis-%1").arg(i));
        // Set before the signal is connected; the other way round, building a visible column's row
        // would call toggle_column_export.
        vis->setChecked(c.visible_in_export);
        vis->setEnabled(!shown_read_only_);
        // The handlers carry the row's index, not its key. That holds because any change of order
        // or length makes render() rebuild the rows.
        connect(vis, &QCheckBox::toggled, this, [this, i](bool on) { toggle_column_export(i, on); });
        rl->addWidget(vis);
        auto* up = new QPushButton(QStringLiteral("↑"), row);
        up->setObjectName(QStringLiteral("up-default-col-%1").arg(i));
        up->setToolTip(QStringLiteral("Chuyển cột lên"));
        // The first row cannot move up and, by the test further down, the last cannot move down; a
        // single row has both arrows disabled.
        up->setEnabled(!shown_read_only_ && i > 0);
        set_button_style(up, "ghost", "xs");
        connect(up, &QPushButton::clicked, this, [this, i] { move_column_up(i); });
        rl->addWidget(up);
        auto* dn = new QPushButton(QStringLiteral("↓"), row);
        dn->setObjectName(QStringLiteral("dn-default-col-%1").arg(i));
        dn->setToolTip(QStringLiteral("Chuyển cột xuống"));
        dn->setEnabled(!shown_read_only_ && i + 1 < shown_.size());
        set_button_style(dn, "ghost", "xs");
        connect(dn, &QPushButton::clicked, this, [this, i] { move_column_down(i); });
        rl->addWidget(dn);
        auto* del = new QPushButton(QStringLiteral("Xóa"), row);
        del->setObjectName(QStringLiteral("del-col-%1").arg(i));
        del->setEnabled(!shown_read_only_);
        set_button_style(del, "danger", "xs");
        connect(del, &QPushButton::clicked, this, [this, i] { remove_column(i); });
        rl->addWidget(del);
        hl->addWidget(row);
    }
    rows_->addWidget(host);
    // A child created under a parent that is already visible stays hidden until it is shown.
    host->show();
}

void CustomColumnsCard::add_default_custom_column() {
    if (read_only()) return;
    QLineEdit* input = view_.line_input(&SettingsInputs::new_column_label);
    // Trimmed first, so a label of blanks only is refused like an empty one.
    const std::string label = trim_text(input->text().toStdString());
    if (label.empty()) {
        push_warning_toast_static(view_.window(), "Vui lòng nhập tên cột động trước khi bấm \"+ Thêm cột\".");
        return;
    }
    // Columns are identified by this key, so two different labels that produce the same key
    // collide, and the second is refused with the name of the first.
    const std::string key = custom_column_key_from_label(label);
    auto& list = view_.model().default_custom_columns;
    if (const ColumnDef* existing = find_key(list, key)) {
        push_warning_toast(view_.window(),
                           qs(fmt::format("Cột động với mã \"{}\" đã tồn tại (\"{}\"). Vui lòng đặt tên khác.", key,
                                          existing->label)));
        return;
    }
    // The third value switches on visibility in exports, the same start as for a preset.
    list.push_back(ColumnDef{key, label, true});
    // Cleared only after success, so a refused label stays in the field to be corrected.
    input->clear();
    changed();
    push_success_toast(view_.window(),
                       qs(fmt::format("Đã thêm cột động mặc định \"{}\". Nhấn \"Lưu cài đặt\" để áp dụng.", label)));
}

void CustomColumnsCard::toggle_column_preset(std::size_t preset_index) {
    if (read_only() || preset_index >= presets_.size()) return;
    auto& list = view_.model().default_custom_columns;
    const ColumnDef& preset = presets_[preset_index];
    // Found by key alone, so switching a chip off also removes a column whose visibility was
    // changed since. Switching it on again appends the preset at the end, not at its former place.
    auto it = std::find_if(list.begin(), list.end(), [&](const ColumnDef& c) { return c.key == preset.key; });
    if (it != list.end())
        list.erase(it);
    else
        list.push_back(preset);
    changed();
}

void CustomColumnsCard::toggle_column_export(std::size_t index, bool visible) {
    if (read_only()) return;
    auto& list = view_.model().default_custom_columns;
    // Marks the settings dirty only for a real change; a repeated value or an index past the end
    // leads to a render and nothing else.
    if (index < list.size() && list[index].visible_in_export != visible) {
        list[index].visible_in_export = visible;
        view_.mark_settings_dirty();
    }
    view_.render();
}

void CustomColumnsCard::move_column_up(std::size_t index) {
    auto& list = view_.model().default_custom_columns;
    // The index is checked against the current list because it was captured when the row was
    // built. Moving index 2 of A, B, C gives A, C, B.
    if (read_only() || index == 0 || index >= list.size()) return;
    std::swap(list[index - 1], list[index]);
    changed();
}

void CustomColumnsCard::move_column_down(std::size_t index) {
    auto& list = view_.model().default_custom_columns;
    // Written as index + 1 because size() - 1 would wrap around for an empty list.
    if (read_only() || index + 1 >= list.size()) return;
    std::swap(list[index], list[index + 1]);
    changed();
}

void CustomColumnsCard::remove_column(std::size_t index) {
    auto& list = view_.model().default_custom_columns;
    if (read_only() || index >= list.size()) return;
    // A copy, because the undo needs the column after the erase has destroyed the original. The
    // storage mode is remembered too, so the undo can tell whether the settings still belong to
    // the same place.
    const ColumnDef removed = list[index];
    const std::uint8_t mode = view_.model().storage_mode;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    changed();

    auto* toast = new ToastWidget(ToastKind::Info, qs(fmt::format("Đã xóa cột mặc định \"{}\".", removed.label)));
    auto* undo = new QPushButton(QStringLiteral("Hoàn tác"), toast);
    undo->setObjectName(QStringLiteral("undo-remove-default-col"));
    set_button_style(undo, "outline", "xs");
    toast->set_action(undo);
    // The toast can outlive the settings view, so the handler holds guarded pointers and does not
    // capture this. It is tied to the toast, so it disappears together with it.
    QPointer<SettingsView> view(&view_);
    QPointer<ToastWidget> owner(toast);
    connect(undo, &QPushButton::clicked, toast, [view, owner, removed, index, mode] {
        if (view) {
            SettingsModel& m = view->model();
            auto& cols = m.default_custom_columns;
            // Dropped when anything that makes the column belong elsewhere changed meanwhile.
            if (!m.busy && m.storage_mode == mode && m.permissions().edit_document_format &&
                !find_key(cols, removed.key)) {
                // The old position is limited to the present length: a column removed from index 4
                // goes to the end if only two columns are left.
                cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(std::min(index, cols.size())), removed);
                view->mark_settings_dirty();
                view->render();
            }
        }
        // Runs whether or not the column was restored, so an undo that no longer applies closes
        // the toast without changing anything.
        if (owner) owner->close_toast();
    });
    ToastHost::for_window(view_.window())->push(toast);
}

}  // namespace zarem::ui::settings
