/*
 * Builds a dialog with a search box over a list of rows and redraws the whole list each time the
 * search text changes. The caller supplies the data through callbacks: one turns the query into
 * indexes, one describes the row at an index, one takes the choice. A shared state object links
 * the parts; the dialog's destroyed connection holds the strong reference to it, while the
 * handlers hold weak ones, so the state ends with the dialog.
 */
#include "ui/settings/settings_picker.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/theme.h"
#include "ui/settings/settings_blocks.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/counts.h"

namespace zarem::ui::settings {
namespace {

class PickerRowButton : public QAbstractButton {
public:
    explicit PickerRowButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves painting to its subclass. Drawing PE_Widget with the widget's own
    // option lets the style sheet's background, border and hover rule show; the texts are child
    // labels and paint themselves.
    void paintEvent(QPaintEvent*) override {
        QStyleOption opt;
        opt.initFrom(this);
        QPainter p(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    }
};

QLabel* text_label(const QString& text, QWidget* parent, bool muted, int px) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    // A label inside a row must let the mouse through, or a press on the text would not reach the
    // row button beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    bind_theme_style(l, [muted, px] {
        const Theme& t = current_theme();
        return QStringLiteral("font-size: %1px; color: %2;").arg(px).arg((muted ? t.muted_foreground : t.foreground).css());
    });
    return l;
}

// The raw pointers are widgets inside the dialog, which deletes them with itself. `rows` is a
// QPointer because each rebuild replaces that widget while the dialog lives on.
struct PickerState {
    PickerOptions options;
    QPointer<QDialog> dialog;
    QLineEdit* search = nullptr;
    QLabel* count = nullptr;
    QVBoxLayout* list = nullptr;
    QPointer<QWidget> rows;
};

// Retires the current rows and builds new ones from the search text. `matches` and `row` must be
// set, since calling an empty std::function throws; `on_pick` may be empty. The count covers all
// matches although the rows stop at the limit: 45 matches give a count of 45 but 30 rows, and the
// truncation note is asked for with both numbers.
void rebuild(const std::shared_ptr<PickerState>& state) {
    if (state->rows) retire_rows(state->list, state->rows);
    const std::string query = lower_case_text(state->search->text().trimmed().toStdString());
    const std::vector<std::size_t> found = state->options.matches(query);
    state->count->setText(state->options.count_format.arg(QString::fromStdString(format_count(found.size()))));
    auto* host = new QWidget(state->list->parentWidget());
    state->rows = host;
    auto* hl = new QVBoxLayout(host);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    if (found.empty()) {
        hl->addWidget(text_label(state->options.empty_text, host, true, 12));
    } else {
        const std::size_t shown = std::min(found.size(), kPickerRowLimit);
        for (std::size_t n = 0; n < shown; ++n) {
            const std::size_t index = found[n];
            const PickerRow row = state->options.row(index);
            auto* b = new PickerRowButton(host);
            // The name counts positions in the filtered list, while the property keeps the index
            // in the caller's data. If the query finds indexes 4 and 9, the second row's name ends
            // in -1 and its picker_index is 9.
            b->setObjectName(QStringLiteral("%1-%2").arg(state->options.row_prefix).arg(n));
            b->setProperty("picker_index", static_cast<qulonglong>(index));
            const ToneColors tone = theme_tone_colors(BadgeTone::Info);
            const Theme& t = current_theme();
            b->setStyleSheet(
                row.current ? QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                                  .arg(b->objectName(), tone.background.css(), tone.border.css())
                            : QStringLiteral("#%1 { border-top: %2px solid %3; } #%1:hover { background: %4; }")
                                  .arg(b->objectName())
                                  .arg(n == 0 ? 0 : 1)
                                  .arg(t.border.css(), t.muted.css()));
            auto* rl = new QHBoxLayout(b);
            rl->setContentsMargins(10, 6, 10, 6);
            auto* texts = new QWidget(b);
            texts->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* tl = new QVBoxLayout(texts);
            tl->setContentsMargins(0, 0, 0, 0);
            tl->setSpacing(0);
            QLabel* main = text_label((row.current ? QStringLiteral("✓ ") : QString()) + row.main, texts, false, 13);
            if (row.font) main->setFont(*row.font);
            tl->addWidget(main);
            if (!row.sub.isEmpty()) tl->addWidget(text_label(row.sub, texts, true, 11));
            rl->addWidget(texts, 1);
            if (!row.trailing.isEmpty()) rl->addWidget(text_label(row.trailing, b, true, 11));
            std::weak_ptr<PickerState> weak = state;
            QObject::connect(b, &QAbstractButton::clicked, b, [weak, index] {
                auto s = weak.lock();
                if (!s) return;
                // The locked pointer keeps the options alive while the callback runs. The dialog
                // is tested again afterwards, because the callback could itself have ended it.
                if (s->options.on_pick) s->options.on_pick(index);
                if (s->dialog) s->dialog->close();
            });
            hl->addWidget(b);
        }
        if (QWidget* note = list_truncation_note(shown, found.size(), state->options.noun, host)) hl->addWidget(note);
    }
    state->list->addWidget(host);
    // Rows built while the dialog is already visible start hidden, so a rebuild during typing has
    // to show them.
    host->show();
}

}  // namespace

QDialog* open_picker_dialog(QWidget* window, PickerOptions options) {
    auto* dialog = new QDialog(window);
    dialog->setObjectName(options.dialog_id);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(options.title);
    dialog->resize(640, 560);
    dialog->setMinimumWidth(640);
    auto state = std::make_shared<PickerState>();
    state->options = std::move(options);
    state->dialog = dialog;
    // The state lives as long as the dialog.
    QObject::connect(dialog, &QObject::destroyed, [state]() mutable { state.reset(); });

    auto* col = new QVBoxLayout(dialog);
    col->addWidget(dialog_title_header(QString(), state->options.title, QString(), {}, dialog));
    auto* content = new QWidget(dialog);
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(8);
    // Above the scrolling list, not in it: a list filtered shorter than its
    // view drops its scroll bar, and the box being typed into widened with it.
    state->search = new QLineEdit(dialog);
    state->search->setObjectName(state->options.dialog_id + QStringLiteral("-search"));
    state->search->setPlaceholderText(state->options.placeholder);
    col->addWidget(state->search);
    state->count = text_label(QString(), content, true, 12);
    state->count->setObjectName(state->options.dialog_id + QStringLiteral("-count"));
    cl->addWidget(state->count);
    auto* list_parent = new QWidget(content);
    state->list = new QVBoxLayout(list_parent);
    state->list->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(list_parent);
    auto* note = text_label(state->options.note, content, true, 11);
    note->setWordWrap(true);
    cl->addWidget(note);
    cl->addStretch(1);
    col->addWidget(dialog_scroll_body(window ? window->window() : dialog, content, dialog), 1);
    col->addWidget(dialog_footer_close_only(state->options.close_id, dialog));
    std::weak_ptr<PickerState> weak = state;
    QObject::connect(state->search, &QLineEdit::textChanged, dialog, [weak] {
        if (auto s = weak.lock()) rebuild(s);
    });
    // The first fill needs the search box, the count label and the list layout, so it comes after
    // all three. open() returns without waiting for the user, and the returned pointer turns
    // invalid once the dialog has closed and deleted itself.
    rebuild(state);
    dialog->open();
    state->search->setFocus();
    return dialog;
}

}  // namespace zarem::ui::settings
