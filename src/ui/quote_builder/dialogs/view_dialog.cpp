#include "ui/quote_builder/dialogs/view_dialog.h"

#include <QAbstractButton>
#include <QShowEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/dialog_fit.h"
#include "ui/common/header_width.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui::quote_builder {

namespace detail {
bool application_quitting() { return QCoreApplication::closingDown() || !QCoreApplication::instance(); }
}  // namespace detail

namespace {

bool is_control(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
           qobject_cast<QComboBox*>(w);
}

}  // namespace

ViewDialog::ViewDialog(QuotesView& view, const QString& object_name, int width,
                       std::shared_ptr<ViewDialogState> state)
    : QDialog(view.window()), view_(&view), state_(std::move(state)) {
    setObjectName(object_name);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(width);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);
    auto* content = new QWidget();
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(10);
    scroll_ = dialog_scroll_body(view.window(), content, this);
    scroll_->widget()->installEventFilter(this);
    outer->addWidget(scroll_, 1);
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), content));
    error_box_->setObjectName(object_name + QStringLiteral("-error"));
    error_box_->setTextFormat(Qt::PlainText);
    // Room for a message of two lines, kept whether one shows or not: most
    // refusals wrap once at a dialog's width, and one that did pushed every
    // field under it, and the buttons, down under the pointer. Below 640 px
    // the longest, a lapsed Online sign-in that names the write and the way
    // out, takes three lines: three are kept there so that it reads whole.
    keep_room_for_lines(error_box_, width < 640 ? 3 : 2);
    error_box_->hide();
}

ViewDialog::~ViewDialog() = default;

void ViewDialog::set_footer(const ViewDialogFooter& footer) {
    footer_ = footer;
    primary_ = new QPushButton(literal_mnemonic_text(footer.primary_label));
    primary_->setObjectName(footer.primary_id);
    set_button_style(primary_, "primary", "md");
    QWidget* row = dialog_footer_with_dismiss_button(footer.dismiss_id, footer.dismiss_label, false, primary_, this);
    dismiss_ = row->findChild<QPushButton*>(footer.dismiss_id);
    layout()->addWidget(row);
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (!busy()) submit();
    });
    redraw();
}

QWidget* ViewDialog::toast_window() const { return view_ ? view_->window() : parentWidget(); }

bool ViewDialog::view_epoch_unchanged() const { return view_ && view_->view_epoch == task_epoch_; }

void ViewDialog::show_error(std::string message, QWidget* field) {
    if (dismissed_ && !state_->busy) {
        // Out of sight: the failure is told where the user can see it.
        push_error_toast(toast_window(), QString::fromStdString(message));
        QDialog::reject();
        return;
    }
    state_->error = std::move(message);
    redraw();
    reveal_dialog_error(error_box_, field);
}

void ViewDialog::redraw() {
    const bool is_busy = state_->busy;
    error_box_->setVisible(state_->error.has_value());
    error_box_->setText(state_->error ? QString::fromStdString(*state_->error) : QString());
    // Everything enabled first, then the dialog's own rules, then busy over all.
    for (QWidget* w : findChildren<QWidget*>())
        if (is_control(w)) w->setEnabled(true);
    refresh_controls();
    if (primary_) {
        set_literal_text(primary_, is_busy ? busy_label() : primary_label());
        primary_->setEnabled(!is_busy && can_submit());
    }
    if (is_busy) {
        for (QWidget* w : findChildren<QWidget*>())
            if (is_control(w)) w->setEnabled(false);
        if (dismiss_ && dismissable_while_busy()) dismiss_->setEnabled(true);
    }
    fit_height();
}

void ViewDialog::open_with_full_body() {
    full_body_ = true;
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

int ViewDialog::body_least_height() const {
    QWidget* content = scroll_->widget();
    int wanted = content->sizeHint().height() + 4;
    // Wrapped texts (a header's subtitle, a notice) are as tall as the width
    // they get, which the size hint does not know: asked at the body's own
    // width, bar or not, the body shows its content without scrolling.
    const int width = scroll_->width() - 2 * scroll_->frameWidth();
    if (content->hasHeightForWidth() && width > 0) wanted = std::max(wanted, content->heightForWidth(width) + 4);
    // A long body stops at its cap, and there between two rows: a line cut
    // at the fold reads as the last one. The rows have their places only
    // once the body has laid its content out (see eventFilter).
    const int cap = dialog_scroll_body_height_cap(*scroll_);
    if (full_body_) return cap;
    const int least = wanted > cap ? whole_row_fold(*scroll_, cap) : wanted;
    // Once the user works in it, a part a press adds (a form, rows) scrolls
    // inside the body: the footer stays where the next click aims.
    if (isVisible() && dialog_in_use(*this)) return std::min(least, std::max(scroll_->height(), scroll_->minimumHeight()));
    return least;
}

void ViewDialog::fit_height() {
    if (!scroll_ || !scroll_->widget()) return;
    scroll_->setMinimumHeight(body_least_height());
    // Open at the size the content asks; once open only grow, so a closed
    // form or a banner gone never pulls the buttons up from under the pointer.
    if (!isVisible()) adjustSize();
    else if (dialog_in_use(*this)) resize(size().expandedTo(QSize(sizeHint().width(), height())));
    else resize(size().expandedTo(sizeHint()));
}

bool ViewDialog::eventFilter(QObject* watched, QEvent* event) {
    // The body's content laid out anew: its rows moved, so did the fold's
    // place between them. Only the least height follows; the dialog's own
    // size is the keeper's, which shrinks it to the fold while it opens.
    if (scroll_ && watched == scroll_->widget() && event->type() == QEvent::Resize && isVisible())
        scroll_->setMinimumHeight(body_least_height());
    return QDialog::eventFilter(watched, event);
}

void ViewDialog::showEvent(QShowEvent* event) {
    // Its title names the order ("Hủy Đơn hàng (SO) — SO-…"): as wide as the
    // manager needs to draw it whole, the keeper holding it in its room.
    widen_dialog_for_title(*this);
    QDialog::showEvent(event);
    fit_height();
}

bool ViewDialog::begin_task() {
    if (state_->busy) return false;
    state_->busy = true;
    state_->error.reset();
    task_epoch_ = view_ ? view_->view_epoch : 0;
    ++tasks_started_;
    redraw();
    return true;
}

void ViewDialog::reject() {
    // A running task's result must find the dialog: closing waits for it,
    // or, where the dialog allows it, only hides the dialog until then.
    if (state_->busy) {
        if (dismissable_while_busy()) dismiss_while_busy();
        return;
    }
    QDialog::reject();
}

void ViewDialog::done(int result) {
    QDialog::done(result);
    // Closing a window already hidden may not reach the close handling
    // that deletes it.
    if (dismissed_) deleteLater();
}

void ViewDialog::dismiss_while_busy() {
    dismissed_ = true;
    hide();
}

void ViewDialog::closeEvent(QCloseEvent* event) {
    if (state_->busy) {
        event->ignore();
        if (dismissable_while_busy()) dismiss_while_busy();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace zarem::ui::quote_builder
