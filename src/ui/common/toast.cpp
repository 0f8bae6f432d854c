#include "ui/common/toast.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "utils/open_file.h"

namespace zarem::ui {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_file_saved_counter{1};
std::atomic<std::uint64_t> g_next_step_counter{1};
std::atomic<std::uint64_t> g_toast_identity{1};
std::atomic<int> g_auto_hide_ms{5000};
constexpr int kToastWidth = 360;
// The height a notice or two take in the window's corner.
constexpr int kToastRoomHeight = 120;
// The order toasts were pushed in, across the columns of a window and its dialogs.
constexpr const char* kOrderProperty = "zarem-toast-order";

std::mutex g_actions_mutex;
ToastFileActions g_actions;

Status run_open_file(const fs::path& p) {
    std::function<Status(const fs::path&)> fn;
    {
        std::lock_guard lock(g_actions_mutex);
        fn = g_actions.open_file;
    }
    return fn ? fn(p) : open_file_with_shell(p);
}
Status run_reveal_file(const fs::path& p) {
    std::function<Status(const fs::path&)> fn;
    {
        std::lock_guard lock(g_actions_mutex);
        fn = g_actions.reveal_file;
    }
    return fn ? fn(p) : reveal_file_in_explorer(p);
}

struct KindLook {
    const char* glyph;
    Hsla Theme::*colour;
};
KindLook kind_look(ToastKind kind) {
    switch (kind) {
        case ToastKind::Info: return {"ℹ", &Theme::info};
        case ToastKind::Success: return {"✔", &Theme::success};
        case ToastKind::Warning: return {"⚠", &Theme::warning};
        case ToastKind::Error: return {"✖", &Theme::danger};
    }
    return {"ℹ", &Theme::info};
}

const char* kind_name(ToastKind kind) {
    switch (kind) {
        case ToastKind::Info: return "info";
        case ToastKind::Success: return "success";
        case ToastKind::Warning: return "warning";
        case ToastKind::Error: return "error";
    }
    return "info";
}

ToastWidget* push_kind(QWidget* window, ToastKind kind, const QString& text) {
    ToastHost* host = ToastHost::for_window(window);
    auto* toast = new ToastWidget(kind, text);
    if (!host) {
        toast->deleteLater();
        return nullptr;
    }
    host->push(toast);
    return toast;
}

}  // namespace

// ---------------------------------------------------------------------------
// ToastWidget

ToastWidget::ToastWidget(ToastKind kind, const QString& message, QWidget* parent)
    : QFrame(parent), kind_(kind), message_(message) {
    setObjectName(QStringLiteral("toast-%1").arg(g_toast_identity.fetch_add(1)));
    setProperty("toast", true);
    setProperty("toastKind", QString::fromLatin1(kind_name(kind)));
    setFixedWidth(kToastWidth);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 10, 8, 10);
    outer->setSpacing(10);

    const KindLook look = kind_look(kind);
    auto* icon = new QLabel(QString::fromUtf8(look.glyph), this);
    icon->setObjectName(QStringLiteral("toast-icon"));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(18);
    auto paint_icon = [icon, colour = look.colour] {
        icon->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;")
                                .arg((current_theme().*colour).css()));
    };
    paint_icon();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, icon, paint_icon);
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto* body_widget = new QWidget(this);
    body_ = new QVBoxLayout(body_widget);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    auto* text = new QLabel(message, body_widget);
    text->setObjectName(QStringLiteral("toast-message"));
    text->setProperty("toastMessage", true);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(text);
    outer->addWidget(body_widget, 1);

    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("toast-close"));
    close->setToolTip(QStringLiteral("Đóng"));
    set_button_style(close, "ghost", "xs");
    close->setFixedSize(22, 22);
    connect(close, &QPushButton::clicked, this, &ToastWidget::close_toast);
    outer->addWidget(close, 0, Qt::AlignTop);
}

void ToastWidget::set_content(QWidget* content) {
    if (!content) return;
    content->setParent(this);
    body_->addWidget(content);
}

void ToastWidget::set_action(QPushButton* action) {
    if (!action) return;
    has_action_ = true;
    auto* row = new QWidget(this);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 8, 0, 0);
    l->addWidget(action);
    l->addStretch(1);
    body_->addWidget(row);
}

void ToastWidget::close_toast() {
    if (closing_) return;
    closing_ = true;
    hide();
    Q_EMIT dismissed();
    deleteLater();
}

// ---------------------------------------------------------------------------
// ToastHost

ToastHost::ToastHost(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("toast-host"));
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    column_->setSizeConstraint(QLayout::SetFixedSize);
    window->installEventFilter(this);
    hide();
}

namespace {

constexpr int kHostMargin = 16;

// Whether an open dialog lies over the corner of its opener where the
// opener's notices show (a desk as tall as the window, wider than half of it).
bool covers_notice_corner(const QWidget& dialog, const QWidget& opener) {
    if (!dialog.isVisible()) return false;
    const QRect corner(opener.mapToGlobal(QPoint(opener.width() - kToastWidth - kHostMargin,
                                                 opener.height() - kToastRoomHeight - kHostMargin)),
                       QSize(kToastWidth, kToastRoomHeight));
    return dialog.frameGeometry().intersects(corner);
}

bool is_opened_dialog(const QWidget* window) {
    return qobject_cast<const QDialog*>(window) && window->parentWidget();
}

// A window and the dialogs it was opened from, innermost first.
QList<QWidget*> opener_chain(QWidget* window) {
    QList<QWidget*> chain{window};
    while (is_opened_dialog(chain.back())) chain.push_back(chain.back()->parentWidget()->window());
    return chain;
}

}  // namespace

ToastHost* ToastHost::for_window(QWidget* widget) {
    if (!widget) return nullptr;
    // A dialog's notice belongs to the window that opened it: a column kept
    // in the dialog's own corner would lie over its buttons, where the next
    // click is about to land. A dialog lying over that window's corner would
    // hide the notice, so it shows its own, along its top edge instead.
    QList<QWidget*> chain = opener_chain(widget->window());
    // A notice raised on a window (work that ends in the background, a dialog
    // reporting on the window that opened it) while a dialog of that window
    // is open over it would be drawn under the dialog: it is judged from that
    // dialog instead, by the same rule. The modal one first, then the one the
    // user works in, then any other shown.
    QList<QWidget*> over_it{QApplication::activeModalWidget(), QApplication::activeWindow()};
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(top)) over_it.append(top);
    for (QWidget* top : over_it) {
        if (!top || top->isHidden() || !top->isVisible() || chain.contains(top)) continue;
        QList<QWidget*> over = opener_chain(top);
        if (over.size() > chain.size() && over.back() == chain.back() && over.contains(chain.front())) {
            chain = std::move(over);
            break;
        }
    }
    QWidget* window = chain.back();
    // The outermost dialog over that corner; the notices of the dialogs it opens show on it too.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        if (covers_notice_corner(**it, *chain.back())) {
            window = *it;
            break;
        }
    if (auto* existing = window->findChild<ToastHost*>(QStringLiteral("toast-host"), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastHost(window);
}

void ToastHost::set_auto_hide_delay_ms(int ms) { g_auto_hide_ms.store(ms); }
int ToastHost::auto_hide_delay_ms() { return g_auto_hide_ms.load(); }

void ToastHost::adopt(ToastWidget* toast) {
    toast->setParent(this);
    column_->addWidget(toast);
    toasts_.append(toast);
    connect(toast, &ToastWidget::dismissed, this, [this, toast] {
        toasts_.removeAll(toast);
        column_->removeWidget(toast);
        relayout();
    });
}

void ToastHost::hand_over_to_opener() {
    if (!is_opened_dialog(window_.data())) return;
    QList<ToastWidget*> live;
    for (const auto& t : toasts_)
        if (t) live.append(t.data());
    if (live.isEmpty()) return;
    // Taken out of the dialog now (it may be on its way to deletion), shown
    // on the opener from the event queue: the opener may itself be going,
    // and no widget is made inside a window that is being torn down.
    QPointer<QWidget> opener(window_->parentWidget());
    toasts_.clear();
    for (ToastWidget* t : live) {
        disconnect(t, nullptr, this, nullptr);
        column_->removeWidget(t);
        t->hide();
        t->setParent(nullptr);
        QPointer<ToastWidget> toast(t);
        QMetaObject::invokeMethod(
            t,
            [toast, opener] {
                if (!toast) return;
                ToastHost* next = opener ? for_window(opener) : nullptr;
                if (!next) {
                    toast->deleteLater();
                    return;
                }
                next->adopt(toast);
                toast->show();
                next->relayout();
            },
            Qt::QueuedConnection);
    }
    relayout();
}

void ToastHost::push(ToastWidget* toast) {
    static quint64 pushed = 0;
    toast->setProperty(kOrderProperty, ++pushed);
    adopt(toast);
    // One offer at a time: the newer one replaces the older.
    if (toast->single_offer())
        for (ToastWidget* other : toasts())
            if (other != toast && other->single_offer()) other->close_toast();
    toast->show();
    if (toast->auto_hide()) {
        QPointer<ToastWidget> guard(toast);
        const int delay = toast->has_action() ? auto_hide_delay_ms() * kActionDelayFactor : auto_hide_delay_ms();
        QTimer::singleShot(delay, toast, [guard] {
            if (guard && guard->auto_hide()) guard->close_toast();
        });
    }
    // The oldest leave first when the column is full.
    QList<ToastWidget*> live = toasts();
    for (int i = 0; i + kMaxVisible < live.size(); ++i) live[i]->close_toast();
    relayout();
}

QList<ToastWidget*> ToastHost::toasts() const {
    QList<ToastWidget*> live;
    for (const auto& t : toasts_)
        if (t) live.append(t.data());
    // What the window's own dialogs show over it counts as the window's.
    if (!is_opened_dialog(window_.data()) && window_) {
        for (const ToastHost* inner : window_->findChildren<ToastHost*>(QStringLiteral("toast-host")))
            if (inner != this)
                for (const auto& t : inner->toasts_)
                    if (t) live.append(t.data());
        std::stable_sort(live.begin(), live.end(), [](const ToastWidget* a, const ToastWidget* b) {
            return a->property(kOrderProperty).value<qulonglong>() <
                   b->property(kOrderProperty).value<qulonglong>();
        });
    }
    return live;
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        relayout();
    // A dialog that closes takes no notice with it: what it still shows (a
    // notice raised just before it closed, the saved file's "Mở file") moves
    // to the window that opened it, its time left unchanged.
    if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous()) hand_over_to_opener();
    return QWidget::eventFilter(watched, event);
}

void ToastHost::relayout() {
    if (!window_) return;
    if (toasts().isEmpty()) {
        hide();
        return;
    }
    column_->activate();
    adjustSize();
    constexpr int kMargin = kHostMargin;
    // Over a dialog, along its top edge: its buttons sit at the bottom.
    if (is_opened_dialog(window_.data()))
        move(window_->width() - width() - kMargin, kMargin);
    else
        move(window_->width() - width() - kMargin, window_->height() - height() - kMargin);
    show();
    raise();
}

// ---------------------------------------------------------------------------
// Push operations

ToastWidget* push_info_toast(QWidget* w, const QString& t) { return push_kind(w, ToastKind::Info, t); }
ToastWidget* push_info_toast_static(QWidget* w, const char* t) {
    return push_kind(w, ToastKind::Info, QString::fromUtf8(t));
}
ToastWidget* push_success_toast(QWidget* w, const QString& t) { return push_kind(w, ToastKind::Success, t); }
ToastWidget* push_success_toast_static(QWidget* w, const char* t) {
    return push_kind(w, ToastKind::Success, QString::fromUtf8(t));
}
ToastWidget* push_warning_toast(QWidget* w, const QString& t) { return push_kind(w, ToastKind::Warning, t); }
ToastWidget* push_warning_toast_static(QWidget* w, const char* t) {
    return push_kind(w, ToastKind::Warning, QString::fromUtf8(t));
}
ToastWidget* push_error_toast(QWidget* w, const QString& t) { return push_kind(w, ToastKind::Error, t); }
ToastWidget* push_error_toast_static(QWidget* w, const char* t) {
    return push_kind(w, ToastKind::Error, QString::fromUtf8(t));
}
ToastWidget* push_error_toast(QWidget* w, const Error& error) {
    return push_kind(w, ToastKind::Error, QString::fromStdString(error.full_text()));
}

std::uint64_t next_file_saved_toast_number() { return g_file_saved_counter.fetch_add(1); }
std::uint64_t next_step_toast_number() { return g_next_step_counter.fetch_add(1); }

QWidget* file_saved_toast_actions(const fs::path& path_for_file, const fs::path& path_for_folder,
                                  std::uint64_t number, ToastWidget* toast) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("toast-file-actions-%1").arg(number));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(6);

    // The style's own pictures, not symbol characters: a folder emoji drew
    // an empty box where no emoji font is installed.
    auto* open = new QPushButton(row->style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Mở file"), row);
    open->setObjectName(QStringLiteral("toast-open-file-%1").arg(number));
    set_button_style(open, "primary", "xs");
    auto* folder =
        new QPushButton(row->style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Mở thư mục"), row);
    folder->setObjectName(QStringLiteral("toast-open-folder-%1").arg(number));
    set_button_style(folder, "outline", "xs");
    l->addWidget(open);
    l->addWidget(folder);
    l->addStretch(1);

    QPointer<ToastWidget> guard(toast);
    QObject::connect(open, &QPushButton::clicked, row, [guard, path_for_file] {
        QWidget* window = guard ? guard->window() : nullptr;
        if (auto st = run_open_file(path_for_file); !st && window)
            push_error_toast(window, QStringLiteral("Không thể mở tệp đã xuất: %1")
                                         .arg(QString::fromStdString(st.error().message)));
        if (guard) guard->close_toast();
    });
    QObject::connect(folder, &QPushButton::clicked, row, [guard, path_for_folder] {
        QWidget* window = guard ? guard->window() : nullptr;
        if (auto st = run_reveal_file(path_for_folder); !st && window)
            push_error_toast(window, QStringLiteral("Không thể mở thư mục tệp: %1")
                                         .arg(QString::fromStdString(st.error().message)));
        if (guard) guard->close_toast();
    });
    return row;
}

QPointer<ToastWidget> push_progress_toast(QWidget* window, const QString& text) {
    return QPointer<ToastWidget>(push_info_toast(window, text));
}

void close_progress_toast(const QPointer<ToastWidget>& toast) {
    if (toast) toast->close_toast();
}

ToastWidget* push_file_saved_toast(QWidget* window, const QString& text, const fs::path& path) {
    const std::uint64_t n = next_file_saved_toast_number();
    ToastHost* host = ToastHost::for_window(window);
    if (!host) return nullptr;
    auto* toast = new ToastWidget(ToastKind::Success, text);
    const fs::path second_copy = path;
    toast->set_content(file_saved_toast_actions(path, second_copy, n, toast));
    host->push(toast);
    return toast;
}

ToastWidget* push_file_saved_toast_static(QWidget* window, const char* text, const fs::path& path) {
    return push_file_saved_toast(window, QString::fromUtf8(text), path);
}

QPushButton* next_step_toast_action(const QString& label, std::uint64_t number, NextStepCallback follow_up) {
    auto* button = new QPushButton(literal_mnemonic_text(label + QStringLiteral("  ›")));
    button->setObjectName(QStringLiteral("toast-next-step-%1").arg(number));
    set_button_style(button, "primary", "xs");
    QObject::connect(button, &QPushButton::clicked, button, [button, follow_up] {
        ToastWidget* toast = nullptr;
        for (QWidget* w = button->parentWidget(); w && !toast; w = w->parentWidget())
            toast = qobject_cast<ToastWidget*>(w);
        QPointer<QWidget> window = toast ? toast->window() : button->window();
        button->setEnabled(false);  // a second click before the close cannot run it twice
        // The notice is done with once clicked. The follow-up often opens a
        // modal dialog (a save dialog, a form), whose event loop would run the
        // notice's timer or a newer notice and delete this toast and button
        // while this handler still stands on them: it runs from the window's
        // queue instead, after the click has returned, holding its own copy.
        if (toast) toast->close_toast();
        if (!follow_up || !*follow_up || !window) return;
        QTimer::singleShot(0, window.data(), [window, follow_up] {
            if (window) (*follow_up)(window.data());
        });
    });
    return button;
}

ToastWidget* push_next_step_toast(QWidget* window, const QString& text, const QString& label,
                                  NextStepCallback follow_up) {
    ToastHost* host = ToastHost::for_window(window);
    if (!host) return nullptr;
    auto* toast = new ToastWidget(ToastKind::Success, text);
    toast->set_action(next_step_toast_action(label, next_step_toast_number(), std::move(follow_up)));
    toast->set_single_offer(true);
    host->push(toast);
    return toast;
}

void set_toast_file_actions(ToastFileActions actions) {
    std::lock_guard lock(g_actions_mutex);
    g_actions = std::move(actions);
}

}  // namespace zarem::ui
