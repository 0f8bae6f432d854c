/*
 * Builds the widgets the list screens share and holds two pieces of per-screen state, the open
 * dialog and the search box. Both body states start from centred_state, which leaves its column
 * open for the caller's buttons, and are then handed to the ListFrame. Menu jobs, the empty
 * state's buttons and the delayed reset of ListSearch go through on_next_turn, so they start after
 * the current event has returned and are dropped if their context object dies first.
 */
#include "ui/common/records_list.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "ui/common/form_labels.h"
#include "ui/common/list_frame.h"
#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/counts.h"

namespace zarem::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* state_title(const QString& text, QWidget* parent, const char* id) {
    auto* l = new QLabel(text, parent);
    // Plain text, so markup characters in a quoted search show as typed instead of being rendered.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (id) l->setObjectName(QString::fromLatin1(id));
    l->setAlignment(Qt::AlignHCenter);
    // The colour is read inside the callback, so each run takes the theme current at that moment.
    bind_theme_style(l, [] {
        return QStringLiteral("font-size: 15px; font-weight: 600; color: %1;").arg(current_theme().foreground.css());
    });
    return l;
}

// The box with its title and line, the buttons to follow in `column`.
CentredState centred_state(ListFrame& frame, const QString& id, const QString& title, const char* title_id,
                           const char* line_id, QVBoxLayout*& column) {
    CentredState s;
    s.box = new QWidget(frame.body());
    s.box->setObjectName(id);
    column = new QVBoxLayout(s.box);
    // One part of stretch above; the callers add two below their buttons. With 300 px to spare the
    // content starts 100 px down, a third of the way rather than the middle.
    column->addStretch(1);
    s.title = state_title(title, s.box, title_id);
    column->addWidget(s.title);
    s.line = muted_label({}, s.box, line_id);
    s.line->setAlignment(Qt::AlignHCenter);
    column->addWidget(s.line);
    // The texts quote what was searched: a pasted run with no blank in it
    // never asks the page for more than the list's width.
    for (QLabel* l : {s.title, s.line}) {
        QSizePolicy policy = l->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        l->setSizePolicy(policy);
    }
    return s;
}

QPushButton* state_button(const QString& label, const QString& id, const char* variant, QWidget* box,
                          std::function<void()> on_click, bool next_turn) {
    auto* b = new QPushButton(label, box);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    // With `next_turn` the handler is queued on `box` and lost if the box is deleted first;
    // without it the handler runs inside the click, so it must not delete the button outright. An
    // empty handler makes the click do nothing.
    QObject::connect(b, &QPushButton::clicked, box, [box, next_turn, on_click = std::move(on_click)] {
        if (!on_click) return;
        if (next_turn)
            on_next_turn(box, on_click);
        else
            on_click();
    });
    return b;
}

}  // namespace

ExcelMenu make_excel_menu(QWidget* host, const QString& prefix, ExcelMenuJobs jobs) {
    ExcelMenu m;
    m.button = new QToolButton(host);
    m.button->setObjectName(prefix + QStringLiteral("-csv-menu"));
    m.button->setText(QStringLiteral("Excel"));
    m.button->setPopupMode(QToolButton::InstantPopup);
    set_button_style(m.button, "outline", "md");
    auto* menu = new QMenu(m.button);
    menu->setObjectName(prefix + QStringLiteral("-csv-menu-list"));
    auto entry = [&](const QString& text, const char* suffix, std::function<void()> job) {
        QAction* a = menu->addAction(text);
        a->setObjectName(prefix + QLatin1String(suffix));
        // Bound to `host`, so neither the connection nor a queued job outlives it. An entry
        // without a job stays in the menu and does nothing.
        QObject::connect(a, &QAction::triggered, host, [host, job = std::move(job)] {
            if (job) on_next_turn(host, job);
        });
        return a;
    };
    m.import_xlsx = entry(QStringLiteral("Nhập Excel (.xlsx)"), "-import-xlsx", std::move(jobs.import_xlsx));
    m.export_xlsx = entry(QStringLiteral("Xuất Excel (.xlsx)"), "-export-xlsx", std::move(jobs.export_xlsx));
    m.separator = menu->addSeparator();
    m.template_xlsx = entry(QStringLiteral("File mẫu (.xlsx)"), "-template-xlsx", std::move(jobs.template_xlsx));
    m.button->setMenu(menu);
    return m;
}

CentredState add_no_match_state(ListFrame& frame, const QString& id, const QString& title, const char* title_id,
                                const char* line_id, const QString& clear_id, std::function<void()> on_clear) {
    QVBoxLayout* column = nullptr;
    CentredState s = centred_state(frame, id, title, title_id, line_id, column);
    // Unlike the empty state's buttons, this one calls `on_clear` directly within the click.
    column->addWidget(state_button(QStringLiteral("Xóa lọc"), clear_id, "outline", s.box, std::move(on_clear), false),
                      0, Qt::AlignHCenter);
    column->addStretch(2);
    frame.add_state(s.box);
    return s;
}

EmptyListState add_empty_list_state(ListFrame& frame, EmptyListSpec spec) {
    QVBoxLayout* column = nullptr;
    EmptyListState e;
    e.state = centred_state(frame, spec.id, spec.title, spec.title_id, spec.line_id, column);
    QWidget* box = e.state.box;
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    e.template_xlsx = state_button(QStringLiteral("File mẫu (.xlsx)"), spec.template_id, "outline", box,
                                   std::move(spec.on_template), true);
    buttons->addWidget(e.template_xlsx);
    e.import_xlsx = state_button(QStringLiteral("Nhập từ Excel"), spec.import_id, "outline", box,
                                 std::move(spec.on_import), true);
    buttons->addWidget(e.import_xlsx);
    e.add = state_button(spec.add_label, spec.add_id, "primary", box, std::move(spec.on_add), true);
    buttons->addWidget(e.add);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(2);
    frame.add_state(box);
    return e;
}

QString list_filter_summary(bool filtering, bool loaded, std::size_t shown, std::size_t total,
                            std::string_view noun) {
    // Filtering wins over `loaded`, so a filter that matches nothing still shows its zero against
    // the total.
    if (filtering) return qs(fmt::format("Đang lọc: {} / {}", format_count(shown), format_count(total)));
    if (loaded && total > 0) return qs(fmt::format("Hiển thị {} {}", format_count(total), noun));
    return {};
}

void show_list_filter_summary(QLabel* summary, bool filtering, bool loaded, std::size_t shown, std::size_t total,
                              std::string_view noun) {
    summary->setText(list_filter_summary(filtering, loaded, shown, total, noun));
    const QFontMetrics metrics(summary->font());
    int widest = 0;
    // Measures both forms with `shown` equal to `total`, the largest count a filter can leave: for
    // 250 rows that is 250 / 250, so going from 9 to 10 matches doesn't move the bar. The minimum
    // is worked out again on each call and follows a changed total.
    for (const bool f : {true, false})
        widest = std::max(widest, metrics.horizontalAdvance(list_filter_summary(f, true, total, total, noun)));
    const QMargins m = summary->contentsMargins();
    summary->setMinimumWidth(widest + m.left() + m.right() + 2 * summary->margin());
}

ScreenDialog::~ScreenDialog() {
    // The QPointer is null once the dialog has closed and deleted itself, so nothing is deleted
    // twice.
    if (dialog_) delete dialog_.data();
}

void ScreenDialog::show(QWidget* dialog) {
    if (dialog_) {
        dialog_->close();
        // close() can be refused by the dialog's close event, so the deletion is also asked for
        // here; a second deleteLater on the same object is harmless.
        dialog_->deleteLater();
    }
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
}

std::string ListSearch::text() const { return clear_pending_ ? std::string() : box_->text().toStdString(); }

void ListSearch::clear_later(QObject* context) {
    // A box already empty leaves nothing pending, since clearing it would send no change event.
    // The queued call holds `this`, so the ListSearch must live until it has run or `context` is
    // gone.
    clear_pending_ = !box_->text().isEmpty();
    if (!clear_pending_) return;
    on_next_turn(context, [this] {
        // keep() or set_quietly() may have cancelled the reset since it was queued.
        if (!clear_pending_) return;
        clear_pending_ = false;
        box_->clear();  // its change event reloads
    });
}

void ListSearch::set_quietly(const std::string& text) {
    // Dropped first, or a reset still queued would wipe the new text a turn later.
    clear_pending_ = false;
    QSignalBlocker block(box_);
    box_->setText(QString::fromStdString(text));
}

bool ListSearch::clear() {
    // A box must have been attached before this or any other method that reads it; none of them
    // checks for null.
    if (box_->text().isEmpty()) return false;
    box_->clear();
    return true;
}

void ListSearch::focus() {
    box_->setFocus(Qt::ShortcutFocusReason);
    // Selects the old search, so the next key typed replaces it.
    box_->selectAll();
}

void on_next_turn(QObject* context, std::function<void()> fn) { QTimer::singleShot(0, context, std::move(fn)); }

}  // namespace zarem::ui
