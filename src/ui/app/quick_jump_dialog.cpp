/*
 * Runs the Ctrl+K dialog: a fixed set of row widgets is built once and refilled by render(), while
 * the document index lands in parts from the background pool. Typing, arrow keys and landing parts
 * all lead to render(), which takes its rows from filtered(). That cache keeps one answer per
 * list, the commands in slot 0 and part n in slot n + 1. The answers hold raw pointers into
 * commands_ and state_.parts, so whoever replaces entries must drop the matching answers with
 * them. A generation number tells the parts of the latest reload from late ones of an earlier
 * reload.
 */
#include "ui/app/quick_jump_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "ui/app/crash_log.h"
#include "ui/app/shortcuts.h"
#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"

namespace zarem::app {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Destroys a list on the pool, so that the strings of a large index are not freed on the calling
// thread. The shared box means that a copy of the task copies a pointer and not the entries.
void release_in_background(std::vector<QuickJumpEntry> entries) {
    // Moved-from lists end here as well, so dropping them queues no task.
    if (entries.empty()) return;
    auto box = std::make_shared<std::vector<QuickJumpEntry>>(std::move(entries));
    // The only owner is the task: the entries are freed on the pool.
    ui::background_pool().start([box = std::move(box)]() mutable { box.reset(); });
}
// A finished index on its way to the UI thread. Whoever lets go of it last
// (the dialog that takes it, or nobody because the dialog closed meanwhile)
// hands the entries to the pool instead of freeing them there.
struct IndexDelivery {
    std::vector<QuickJumpEntry> entries;
    IndexDelivery() = default;
    explicit IndexDelivery(std::vector<QuickJumpEntry> e) : entries(std::move(e)) {}
    // The destructor below suppresses the implicit moves, so they are asked for by name. A
    // moved-from delivery has an empty list, which leaves just the last holder with entries to
    // release.
    IndexDelivery(IndexDelivery&&) noexcept = default;
    IndexDelivery& operator=(IndexDelivery&&) noexcept = default;
    ~IndexDelivery() { release_in_background(std::move(entries)); }
};
}  // namespace

// An empty loader becomes an empty list of parts, so the dialog searches the commands alone and
// never counts as loading.
QuickJumpDialog::QuickJumpDialog(std::vector<QuickJumpEntry> commands, bool signed_out, IndexLoader loader,
                                 QWidget* parent)
    : QuickJumpDialog(std::move(commands), signed_out,
                      loader ? std::vector<IndexLoader>{std::move(loader)} : std::vector<IndexLoader>{}, parent) {}

QuickJumpDialog::QuickJumpDialog(std::vector<QuickJumpEntry> commands, bool signed_out,
                                 std::vector<IndexLoader> parts, QWidget* parent)
    : QDialog(parent), commands_(std::move(commands)) {
    // Signed out, loaders_ stays empty: reload_index() returns at once and no document is read.
    if (!signed_out) {
        // Empty loaders go before anything is counted, because every remaining one must land for
        // parts_pending to reach 0. Positions in loaders_ and state_.parts are those after this
        // removal.
        std::erase_if(parts, [](const IndexLoader& part) { return !part; });
        loaders_ = std::move(parts);
    }
    setObjectName(QStringLiteral("quick-jump-dialog"));
    setWindowTitle(QStringLiteral("Chuyển nhanh (Ctrl+K)"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedWidth(640);
    state_.loading = !loaders_.empty();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 14);
    col->setSpacing(10);

    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("quick-jump-input"));
    input_->setPlaceholderText(QString::fromUtf8(signed_out ? kQuickJumpSignedOutPlaceholder : kQuickJumpPlaceholder));
    input_->setClearButtonEnabled(true);
    input_->installEventFilter(this);
    col->addWidget(input_);

    auto* status_row = new QHBoxLayout();
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("quick-jump-status"));
    status_->setFont(ui::tabular_figures_font(12));
    auto* hint = new QLabel(QStringLiteral("Lên/Xuống chọn · Enter mở"), this);
    hint->setObjectName(QStringLiteral("quick-jump-hint"));
    status_row->addWidget(status_, 1);
    status_row->addWidget(hint);
    col->addLayout(status_row);

    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("quick-jump-list"));
    auto* list_col = new QVBoxLayout(list);
    list_col->setContentsMargins(0, 0, 0, 0);
    list_col->setSpacing(0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        r.frame = new QFrame(list);
        r.frame->setObjectName(QStringLiteral("quick-jump-row-%1").arg(i));
        // eventFilter() reads this number back to turn a click into a position in the shown list,
        // so it must stay equal to the index in rows_.
        r.frame->setProperty("row_index", static_cast<int>(i));
        r.frame->setProperty("first_row", i == 0);
        r.frame->setProperty("selected_row", false);
        r.frame->setAttribute(Qt::WA_Hover);
        r.frame->setCursor(Qt::PointingHandCursor);
        r.frame->installEventFilter(this);
        auto* row = new QHBoxLayout(r.frame);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(10);
        r.kind = new QLabel(r.frame);
        r.kind->setObjectName(QStringLiteral("quick-jump-kind"));
        r.kind->setAlignment(Qt::AlignCenter);
        row->addWidget(r.kind, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        r.title = new QLabel(r.frame);
        r.title->setObjectName(QStringLiteral("quick-jump-title"));
        // Titles and subtitles carry text from records. Qt's automatic format would render
        // something like "<b>" in a name as markup instead of showing it.
        r.title->setTextFormat(Qt::PlainText);
        r.subtitle = new QLabel(r.frame);
        r.subtitle->setObjectName(QStringLiteral("quick-jump-subtitle"));
        r.subtitle->setTextFormat(Qt::PlainText);
        texts->addWidget(r.title);
        texts->addWidget(r.subtitle);
        row->addLayout(texts, 1);
        r.enter = ui::tone_badge_static("Enter", BadgeTone::Info, r.frame);
        r.enter->setObjectName(QStringLiteral("quick-jump-enter"));
        row->addWidget(r.enter, 0, Qt::AlignVCenter);
        // The mouse passes through the labels to the frame, which is the widget with the row
        // number, the hover style and the event filter.
        for (QWidget* w : {static_cast<QWidget*>(r.kind), static_cast<QWidget*>(r.title),
                           static_cast<QWidget*>(r.subtitle), r.enter})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        r.frame->hide();
        list_col->addWidget(r.frame);
    }
    empty_ = new QLabel(QStringLiteral("Không tìm thấy màn hình hoặc chứng từ phù hợp."), list);
    empty_->setObjectName(QStringLiteral("quick-jump-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
    list_col->addWidget(empty_);
    note_holder_ = new QWidget(list);
    auto* note_col = new QVBoxLayout(note_holder_);
    note_col->setContentsMargins(0, 8, 0, 0);
    list_col->addWidget(note_holder_);
    list_col->addStretch(1);
    QWidget* window = parent ? parent->window() : this;
    QScrollArea* body = ui::dialog_scroll_body(window, list, this);
    col->addWidget(body, 1);

    open_button_ = new QPushButton(QStringLiteral("Mở mục đang chọn"), this);
    open_button_->setObjectName(QStringLiteral("quick-jump-open-first"));
    ui::set_button_style(open_button_, "primary", "md");
    connect(open_button_, &QPushButton::clicked, this, &QuickJumpDialog::open_selected);
    col->addWidget(ui::dialog_footer_with_cancel_button(QStringLiteral("quick-jump-close"), QStringLiteral("Đóng"),
                                                        open_button_, this));

    // A position in the old results means nothing in the new ones, so each change of the text
    // starts again at the first row.
    connect(input_, &QLineEdit::textChanged, this, [this] {
        state_.selected = 0;
        render();
    });
    connect(input_, &QLineEdit::returnPressed, this, &QuickJumpDialog::open_selected);

    // Must be set before the rows are measured below, since these font sizes decide their height.
    // The selected_row rules follow the property that render() flips.
    ui::bind_theme_style(this, [] {
        const ui::Theme& t = ui::current_theme();
        const ui::ToneColors info = ui::theme_tone_colors(BadgeTone::Info);
        const ui::Hsla hover = t.secondary.alpha_times(t.dark ? 0.45f : 0.65f);
        return QStringLiteral(
                   "QLabel#quick-jump-status, QLabel#quick-jump-hint, QLabel#quick-jump-empty,"
                   " QLabel#quick-jump-subtitle { color: %1; font-size: 12px; }"
                   "QLabel#quick-jump-title { color: %2; font-size: 13px; }"
                   "QFrame[selected_row=\"false\"] { background: transparent; border: none;"
                   "  border-top: 1px solid %3; border-radius: 0px; }"
                   "QFrame[selected_row=\"false\"][first_row=\"true\"] { border-top: none; }"
                   "QFrame[selected_row=\"false\"]:hover { background: %4; }"
                   "QFrame[selected_row=\"true\"] { background: %5; border: 1px solid %6; border-radius: 8px; }")
            .arg(t.muted_foreground.css(), t.foreground.css(), t.border.alpha_times(0.6f).css(), hover.css(),
                 info.background.css(), info.border.css());
    });

    // Every row as tall as one showing both its lines and its Enter badge,
    // and the body as tall as a whole number of rows within its height
    // limit: the fold never runs through a result (one cut in half reads as
    // the last), and the rows the index brings later never move it.
    const int row_height = [&r = rows_[0]] {
        // Measured in the fonts the style sheet gives the row's labels.
        r.kind->setText(QStringLiteral("BG"));
        // Sample text with an accent above a capital and a letter below the baseline. The
        // measuring has to come before render(), which hides blank subtitles and the Enter badge
        // of unselected rows: a layout gives hidden widgets no room.
        r.title->setText(QStringLiteral("Ág"));
        r.subtitle->setText(QStringLiteral("Ág"));
        // Widgets that were never shown have not been given the style sheet yet; without
        // polishing, the hints would be those of the default font. The layout is then invalidated
        // to discard sizes it may have cached earlier.
        r.frame->ensurePolished();
        for (QWidget* w : r.frame->findChildren<QWidget*>()) w->ensurePolished();
        r.frame->layout()->invalidate();
        return std::max(r.frame->sizeHint().height(), r.frame->minimumSizeHint().height());
    }();
    for (Row& r : rows_) r.frame->setFixedHeight(row_height);
    // A window 700 high leaves 460, within the limits of 260 and 520. With rows 50 high that makes
    // 9 whole rows, so the body is 450 high. At least one row is kept even if a row is taller than
    // the room.
    const int room = std::clamp(window->height() - 240, 260, 520);
    body->setFixedHeight(std::max(1, room / row_height) * row_height);

    // Shows the commands before any part has landed. Without loaders this is the only render of
    // the constructor, as reload_index() then returns early.
    render();
    reload_index();
    input_->setFocus();
}

// The filters are cleared first because they point into the parts, which are then handed to the
// pool instead of being freed with the dialog.
QuickJumpDialog::~QuickJumpDialog() {
    filtered_ = {};
    list_filters_.clear();
    for (auto& part : state_.parts) release_in_background(std::move(part));
}

// Starts a new generation, which makes the results of a reload still under way stale: they are
// discarded on arrival and start no further part.
void QuickJumpDialog::reload_index() {
    if (loaders_.empty()) return;
    const std::uint64_t mine = index_generation.begin();
    // The entries shown until now stay searchable until their kind's new part lands.
    state_.parts.resize(loaders_.size());
    state_.parts_pending = loaders_.size();
    state_.loading = true;
    next_part_ = 0;
    // Each call starts one chain, and each landing part starts the next, so one generation has at
    // most kPartsInFlight parts running. With fewer loaders than that, the surplus calls return at
    // the bounds check.
    for (std::size_t i = 0; i < kPartsInFlight; ++i) start_next_part(mine);
    render();
}

// Hands out the positions in listed order. Parts may land in another order, so each result carries
// its own position.
void QuickJumpDialog::start_next_part(std::uint64_t generation) {
    if (!index_generation.is_current(generation) || next_part_ >= loaders_.size()) return;
    const std::size_t position = next_part_++;
    // The task holds a copy of its loader and does not touch the dialog, which may be closed while
    // the loader runs.
    ui::run_in_background(
        this, index_generation.cancellable([loader = loaders_[position]] {
            // A part that fails is left out: the others still arrive, and the
            // dialog does not stay "loading" for ever.
            try {
                return IndexDelivery(loader());
            } catch (...) {
                log_panic(std::current_exception());
                return IndexDelivery();
            }
        }),
        [generation, position](QuickJumpDialog& self, IndexDelivery&& delivery) {
            if (!self.index_generation.is_current(generation)) return;  // freed by the delivery, on the pool
            // Only this part is searched again; the others' answers stand.
            self.filtered_query_.reset();
            // Its pointers lead into the part replaced below, so it is emptied before the
            // exchange.
            self.filtered_ = {};
            // The slot may not exist yet. If eight parts were requested and the text has not
            // changed since the first render, list_filters_ still has one slot, for the commands.
            // Nothing is dropped here then, and filtered() sees one slot against nine lists and
            // searches them all.
            if (position + 1 < self.list_filters_.size()) self.list_filters_[position + 1].reset();
            // The old entries of this kind go to the pool. The delivery is left empty, so its
            // destructor has nothing to release.
            release_in_background(std::exchange(self.state_.parts[position], std::move(delivery.entries)));
            if (self.state_.parts_pending > 0) --self.state_.parts_pending;
            self.state_.loading = self.state_.parts_pending > 0;
            self.start_next_part(generation);
            self.render();
        });
}

// Searches everything afresh without reading or filling the cache. The result points into the
// entries and is valid only until one of those lists is replaced.
QuickJumpFilter QuickJumpDialog::current_filter() const {
    return filter_quick_jump_parts(commands_, state_.parts, input_->text().toStdString());
}

// Answers at three costs: the same query with no landing returns the combined filter, a landing
// searches the emptied slot alone, and a new query searches every list. The reference and its
// pointers hold until the query changes or a part lands.
const QuickJumpFilter& QuickJumpDialog::filtered() {
    std::string query = input_->text().toStdString();
    // A reset filtered_query_ equals no text, not even a blank one, so a blank query is also
    // computed after a landing.
    if (filtered_query_ == query) return filtered_;
    // Another query, or another count of parts (a reload): every list is
    // searched again; else only the lists whose answer a landing dropped.
    if (list_query_ != query || list_filters_.size() != state_.parts.size() + 1) {
        list_filters_.assign(state_.parts.size() + 1, std::nullopt);
        list_query_ = query;
    }
    std::vector<const QuickJumpFilter*> each;
    each.reserve(list_filters_.size());
    for (std::size_t i = 0; i < list_filters_.size(); ++i) {
        if (!list_filters_[i]) list_filters_[i] = filter_quick_jump_list(i == 0 ? commands_ : state_.parts[i - 1], query);
        each.push_back(&*list_filters_[i]);
    }
    // The order of the lists decides who gets the rows: 20 matching commands and 30 matches in the
    // first part give 20 commands and 10 documents, while the total counts all 50 and those of
    // later parts.
    filtered_ = combine_quick_jump_filters(each);
    filtered_query_ = std::move(query);
    return filtered_;
}

void QuickJumpDialog::render() {
    const std::string query = input_->text().toStdString();
    const QuickJumpFilter& f = filtered();
    // The stored selection may lie past the end of a shorter list, so a clamped copy is
    // highlighted and state_.selected is left as it is.
    const std::size_t selected = quick_jump_shown_selection(state_.selected, f.shown.size());
    status_->setText(qs(quick_jump_status_text(state_.loading, query, f.total)));

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        if (i >= f.shown.size()) {
            r.frame->hide();
            continue;
        }
        const QuickJumpEntry& e = *f.shown[i];
        const bool is_selected = i == selected;
        const ui::ToneColors c = ui::theme_tone_colors(quick_jump_kind_tone(e.kind));
        r.kind->setText(qs(e.kind));
        r.kind->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3;"
                                             " font-size: 10.5px; font-weight: 600; border-radius: 6px;"
                                             " padding: 1px 6px; }")
                                  .arg(c.background.css(), c.border.css(), c.text.css()));
        r.title->setText(qs(e.title));
        QFont title_font = r.title->font();
        title_font.setWeight(is_selected ? QFont::DemiBold : QFont::Medium);
        r.title->setFont(title_font);
        r.subtitle->setText(qs(e.subtitle));
        r.subtitle->setVisible(!is_blank(e.subtitle));
        r.enter->setVisible(is_selected);
        // Repolishing is limited to rows whose state changed: a move from row 2 to row 3 restyles
        // those two and no others.
        if (r.frame->property("selected_row").toBool() != is_selected) {
            r.frame->setProperty("selected_row", is_selected);
            r.frame->style()->unpolish(r.frame);  // the property selectors are read again
            r.frame->style()->polish(r.frame);
        }
        r.frame->show();
    }
    empty_->setVisible(f.shown.empty());
    open_button_->setEnabled(!f.shown.empty());

    // The note depends on the counts, so each render replaces it. There may be none, hence the
    // test before it is added to the layout.
    if (note_) note_->deleteLater();
    note_ = ui::list_truncation_note(f.shown.size(), f.total, QStringLiteral("kết quả"), note_holder_);
    if (note_) note_holder_->layout()->addWidget(note_);
}

// Moves among the shown rows, not all matches: with 200 matches and 30 shown, one step down from
// row 29 wraps to row 0.
void QuickJumpDialog::move_selection(int step) {
    const QuickJumpFilter& f = filtered();
    if (f.shown.empty()) return;
    state_.selected = quick_jump_move(f.shown.size(), state_.selected, step);
    render();
}

void QuickJumpDialog::open_selected() {
    const QuickJumpFilter& f = filtered();
    if (f.shown.empty()) return;
    // The same clamp as in render(), so Enter and the button open the row that is highlighted.
    open_shown(quick_jump_shown_selection(state_.selected, f.shown.size()));
}

// The common end of Enter, the button and a row click. opened_ lets a route be sent once, however
// many of these arrive before the dialog is deleted.
void QuickJumpDialog::open_shown(std::size_t position) {
    if (opened_) return;
    const QuickJumpFilter& f = filtered();
    if (position >= f.shown.size()) return;
    // The route is copied before the dialog (and the entries) go away.
    const ShellRoute route = f.shown[position]->target;
    opened_ = true;
    // The dialog is closed before the signal, so receivers act on the route with it already out of
    // the way. Deletion on close is deferred to the event loop, which keeps the object alive for
    // the emit.
    accept();
    Q_EMIT entry_chosen(route);
}

// Watches the input and the row frames. Arrow steps are consumed here so the focus and the typed
// text stay in the input; its other keys go on to the line edit.
bool QuickJumpDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto step = quick_jump_arrow_step(shell_key_event(*static_cast<QKeyEvent*>(event)));
        if (step) {
            move_selection(*step);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The input passes through here too, but it has no row_index, so its value is invalid and
        // its clicks are handled as usual.
        const QVariant index = watched->property("row_index");
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            open_shown(static_cast<std::size_t>(index.value<int>()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zarem::app
