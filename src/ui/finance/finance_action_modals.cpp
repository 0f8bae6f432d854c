/*
 * Builds the finance view's action dialogs on one shared frame and carries what is typed in them
 * to a background write. An opener checks the role, fills a FinanceModalFrame, adds its inputs,
 * sets `prepare` and shows the modal, then returns while it is still open. On confirm, `prepare`
 * reads and checks the inputs and gives back a closure holding plain copies, which runs in the
 * background; its result comes back to `finish`. The state shared by these steps is `busy_` and
 * `error_`, which `render` turns into what the user sees. Fields have to be added before the modal
 * is shown, because the body's height is fitted at that moment.
 */
#include "ui/finance/finance_action_modals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/header_width.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customer_dialogs.h"
#include "ui/finance/finance_actions.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

// The view went away while its modal stayed open (the window closing).
constexpr const char* kFinanceViewGone = "Màn hình Tài chính đã đóng.";

// The length is passed along, so the view need not end in a null character; the bytes are read as
// UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string trimmed(const QLineEdit* e) { return trim_text(e->text().toStdString()); }

// Copies what a write needs to know about the user out of the view, so the background work can
// carry it without touching a widget. The `prepare` functions call it on confirm, so it gives the
// role and name the view holds then, not those it held when the modal opened.
Actor actor_of(const FinanceView& view) {
    Actor a;
    a.role = view.role;
    a.user_id = view.actor_id;
    a.name = view.finance_actor_label();
    return a;
}

// `id` becomes the object name and is read as Latin-1, so keep it to plain ASCII; the visible
// texts come in as QString.
QLineEdit* input(QWidget* parent, const char* id, const QString& placeholder, const QString& value = {}) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setPlaceholderText(placeholder);
    e->setText(value);
    return e;
}

// Chips under a date input: today plus each chip's days, written DD/MM/YYYY.
QWidget* date_chips(const QString& prefix, const std::vector<std::pair<QString, std::pair<QString, int>>>& chips,
                    QLineEdit* target, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // The chip's callback may outlive the input. QPointer turns null when the input is destroyed,
    // and the click then does nothing.
    QPointer<QLineEdit> guard(target);
    for (const auto& [label, key_days] : chips) {
        // Worked out once, when the row is built: a chip with -1 days holds the date of the day
        // before that moment, one with 7 the date a week after it.
        const QString value = qs(format_date_dmy(add_days_to_date_text(today_date_text(), key_days.second)));
        l->addWidget(option_chip_button({label, value, key_days.first}, prefix, "outline",
                                        [guard](const QString& v) {
                                            if (guard) guard->setText(v);
                                        },
                                        row));
    }
    // The stretch takes the spare width, so the chips stay together on the left at their own size.
    l->addStretch(1);
    return row;
}

// A typed date: valid gives YYYY-MM-DD, empty gives `when_empty`.
Result<std::string> read_date(const QLineEdit* e, const char* refusal, const std::string& when_empty) {
    // Spaces alone count as empty. This is settled before parsing, so a blank box gives
    // `when_empty` instead of the refusal: the e-invoice date passes today, the AP due date passes
    // an empty string.
    const std::string text = trimmed(e);
    if (text.empty()) return when_empty;
    auto parsed = parse_user_date_input(text);
    if (!parsed) return fail(refusal);
    return *parsed;
}

// `read` as it is, naming `field` in `at_fault` when it refuses.
template <class T>
Result<T> about(QLineEdit* field, QLineEdit*& at_fault, Result<T> read) {
    // `at_fault` is left alone on success. The callers wrap this in ZTRY and stop at the first
    // refusal, so the field named is the one whose message is shown.
    if (!read) at_fault = field;
    return read;
}

// A hook set on the view takes the message in place of the toast, so one warning is not shown
// twice.
void warn(FinanceView& view, const char* text) {
    if (view.hooks.warn)
        view.hooks.warn(QString::fromUtf8(text));
    else
        push_warning_toast(view.window(), QString::fromUtf8(text));
}

// open() returns at once, with no event loop of its own, so the openers can hand back a modal that
// is still on screen. With WA_DeleteOnClose the dialog frees itself once closed; a caller that
// keeps the pointer should hold it in a QPointer.
FinanceActionModal* show(FinanceActionModal* modal) {
    modal->setAttribute(Qt::WA_DeleteOnClose);
    modal->open();
    return modal;
}

}  // namespace

// Takes the trimmed text of the box. Of the two refusals, the reader's own message is kept for a
// number it turns down, while text such as "abc" gets the fixed sentence at the end.
Result<std::int64_t> parse_credit_limit_input(std::string_view text) {
    const Result<std::int64_t> read = read_money_field(text, "Hạn mức công nợ");
    if (read) return *read;
    // A number, but above any limit, says so; anything else does not read.
    if (field_text_is_number(text)) return fail(read.error());
    return fail("Hạn mức công nợ không hợp lệ.");
}

// Whatever the reader's reason, the user gets one sentence that states the range: "400" and "abc"
// are refused with the same words.
Result<std::int32_t> parse_payment_terms_input(std::string_view text) {
    const Result<std::int64_t> days = read_whole_number_field(text, "Kỳ hạn thanh toán", 365);
    if (!days) return fail("Kỳ hạn thanh toán phải từ 0 đến 365 ngày.");
    // Nothing is lost in the narrowing, since the reader was given 365 as its upper limit.
    return static_cast<std::int32_t>(*days);
}

// ---------------------------------------------------------------------------
// Frame

FinanceActionModal::FinanceActionModal(FinanceView& view, FinanceModalFrame frame, QWidget* parent)
    : QDialog(parent), view_(&view), frame_(std::move(frame)) {
    // Read from `frame_`, not `frame`: the parameter was moved from in the initializer list.
    setObjectName(frame_.object_name);
    setWindowTitle(frame_.window_title);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QWidget* header = dialog_title_header(frame_.badge, frame_.title, frame_.subtitle, frame_.rows, content);
    col->addWidget(header);
    // 460 px, wider for a title that names a long code or partner.
    widen_dialog_for_header(*this, *header, 460);
    // The box has to be a QLabel. The cast gives null for another widget type, and the next line
    // uses the pointer at once.
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), content));
    error_box_->setObjectName(frame_.object_name + QStringLiteral("-error"));
    // Its room is kept while there is no error: the fields under it stay
    // where the user is about to click when a refusal shows or goes.
    // A date refusal wraps at this width; a lapsed Online sign-in (the
    // prefix, the write named and the way out) takes three lines at 460 px,
    // so a dialog that stays narrow keeps three and that one reads whole.
    keep_room_for_lines(error_box_, minimumWidth() < 640 ? 3 : 2);
    error_box_->hide();
    col->addWidget(error_box_);
    if (!frame_.notice.isEmpty()) {
        auto* notice = new QLabel(frame_.notice, content);
        notice->setObjectName(frame_.object_name + QStringLiteral("-notice"));
        notice->setWordWrap(true);
        // Plain text keeps Qt from guessing at markup, so a notice is shown letter for letter.
        notice->setTextFormat(Qt::PlainText);
        col->addWidget(notice);
    }
    // Starts empty and is placed now, so fields added later by add_field still land under the
    // error line and the notice.
    fields_ = new QVBoxLayout();
    fields_->setSpacing(8);
    col->addLayout(fields_);
    content_ = content;
    // No height cap on the body: the dialog is sized to it below.
    scroll_ = dialog_scroll_body(nullptr, content, this);
    // The body has the stretch and the footer stands outside it, so the buttons stay in view when
    // the fields have to scroll.
    outer->addWidget(scroll_, 1);
    // Labels here contain "&", as in "Ghi nhận & Khóa HĐĐT". Qt buttons take a bare "&" as the
    // mark of a shortcut key and do not draw it, so the text is made literal first.
    ok_ = new QPushButton(literal_mnemonic_text(frame_.ok_label), this);
    ok_->setObjectName(frame_.ok_id);
    set_button_style(ok_, "primary", "md");
    // Queued: the confirm may redraw the footer the click came from.
    connect(ok_, &QPushButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, &FinanceActionModal::confirm, Qt::QueuedConnection); });
    QWidget* footer = dialog_footer_with_dismiss_button(frame_.cancel_id, frame_.cancel_label, false, ok_, this);
    // Looked up by object name, so `cancel_id` must be the name the footer gives its button. When
    // none is found this stays null, which render() allows for.
    cancel_ = footer->findChild<QPushButton*>(frame_.cancel_id);
    outer->addWidget(footer);
    // Comes after the error line and both buttons are in place, because render() writes to them.
    render();
    // Sized on showing to its content at its width, wrapped header and
    // notice lines and all: the field at fault of a refusal is never under
    // the fold of a body that had room to show it.
    size_dialog_to_content(*this, *scroll_, 460);
}

// `required` is handed to the label and refuses nothing by itself; what may be left empty is
// decided in each `prepare`. The e-invoice date, for one, is marked required yet reads as today
// when blank. A field added after the modal is shown needs a further call to fit_to_fields().
void FinanceActionModal::add_field(const QString& caption, bool required, QLineEdit* input, QWidget* below) {
    auto* block = new QWidget(content_);
    auto* l = new QVBoxLayout(block);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(required_label_input_field(caption, required, input, block));
    if (below) l->addWidget(below);
    fields_->addWidget(block);
}

void FinanceActionModal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The children are shown now, so the body's wanted height counts them.
    fit_to_fields();
}

void FinanceActionModal::fit_to_fields() {
    // The body shows every field without scrolling, up to the frame's cap.
    const int wanted = content_->sizeHint().height() + 8;
    // The minimum is the smaller of the wanted height and the cap, with the cap taken as at least
    // 260. A content hint of 300 makes 308 wanted: under a cap of 500 the body gets 308 and shows
    // everything, under a cap of 200 it gets 260 and scrolls.
    scroll_->setMinimumHeight(std::min(wanted, std::max(dialog_scroll_body_height_cap(*scroll_), 260)));
}

// Escape and the window's close button end up here too. Refusing while busy keeps the dialog,
// which deletes itself on closing, alive to receive the result and show a failure.
void FinanceActionModal::reject() {
    if (busy_) return;
    QDialog::reject();
}

// Brings the widgets in line with `busy_` and `error_`. Code that changes either one has to call
// this afterwards, or the screen keeps the old state.
void FinanceActionModal::render() {
    error_box_->setVisible(error_.has_value());
    error_box_->setText(error_.value_or(QString()));
    ok_->setEnabled(!busy_);
    // A frame without a busy label keeps its normal text while the work runs, and the button is
    // merely disabled.
    set_literal_text(ok_, busy_ && !frame_.ok_busy_label.isEmpty() ? frame_.ok_busy_label : frame_.ok_label);
    if (cancel_) cancel_->setEnabled(!busy_);
}

void FinanceActionModal::confirm() {
    // The click is queued, so a second one may arrive after the first has started the work; it is
    // dropped here and the write is not started twice. Calling an empty `prepare` would throw, so
    // a modal without one does nothing.
    if (busy_ || !prepare) return;
    // Stays null for a refusal that concerns no input, such as the view being gone.
    QLineEdit* at_fault = nullptr;
    auto work = prepare(at_fault);
    if (!work) {
        // A refused check is shown in its own words. `error_prefix` is kept for a write that was
        // started and failed, see finish().
        error_ = qs(work.error().message);
        render();
        reveal_dialog_error(error_box_, at_fault);
        return;
    }
    // Set before the work starts, so that a further confirm or a reject is already turned away.
    // The old refusal goes too, since the inputs have just passed the checks.
    busy_ = true;
    error_.reset();
    render();
    // The work is moved into the task and runs away from the UI thread. It must therefore hold
    // values of its own and not read the inputs or the view.
    run_in_background(this, [run = std::move(*work)] { return run(); },
                      [](FinanceActionModal& m, Result<std::string> result) { m.finish(std::move(result)); });
}

// Clears `busy_` on both outcomes, so that after a failure the buttons work again and the same
// input can be confirmed once more.
void FinanceActionModal::finish(Result<std::string> result) {
    busy_ = false;
    if (!result) {
        // The prefix names the action and the task's message gives the reason, for example "Không
        // thể mở khóa HĐĐT: " followed by the error.
        error_ = frame_.error_prefix + qs(result.error().message);
        render();
        return;
    }
    // Chosen before the dialog closes, so the toast goes to a window that stays. If the view is
    // gone, the dialog's parent stands in for it.
    QWidget* window = view_ ? view_->window() : parentWidget();
    if (view_) {
        // Goes before the reload so that the view is redrawn with the changes made here, such as a
        // cleared selection. Neither step runs when the view no longer exists, though the write
        // itself has succeeded.
        if (on_success) on_success(*view_);
        view_->reload_finance_data();
    }
    render();
    // Closing sets off the dialog's deletion, so what follows uses just the local `window` and
    // `result`.
    accept();
    push_success_toast(window, qs(*result));
}

// ---------------------------------------------------------------------------
// The four modals

FinanceActionModal* open_einvoice_number_modal(FinanceView& view, const std::vector<std::int64_t>& dn_ids) {
    if (!view.permissions().can_record || dn_ids.empty()) return nullptr;
    FinanceModalFrame frame;
    // Also the stem for other names: the constructor adds "-error" and "-notice" to it for the two
    // labels.
    frame.object_name = QStringLiteral("einv-mark-modal");
    frame.window_title = QStringLiteral("Ghi số HĐĐT (%1 DN)").arg(QString::fromStdString(format_count(dn_ids.size())));
    frame.badge = QStringLiteral("HĐĐT");
    frame.title = QStringLiteral("Ghi nhận & Khóa số Hóa đơn điện tử");
    frame.subtitle = QStringLiteral("Áp dụng cho %1 phiếu xuất kho (DN) đã chọn").arg(QString::fromStdString(format_count(dn_ids.size())));
    frame.cancel_id = QStringLiteral("einv-mark-cancel");
    frame.cancel_label = QStringLiteral("Hủy");
    frame.ok_id = QStringLiteral("einv-mark-ok");
    frame.ok_label = QStringLiteral("Ghi nhận & Khóa HĐĐT");
    frame.error_prefix = QStringLiteral("Không thể ghi nhận HĐĐT: ");
    auto* modal = new FinanceActionModal(view, std::move(frame), view.window());
    auto* number = input(modal, "einv-mark-number", QStringLiteral("VD: 1C26TAA-0000123"));
    auto* date = input(modal, "einv-mark-date-input", QStringLiteral("dd/mm/yyyy hoặc YYYY-MM-DD"),
                       qs(format_date_dmy(today_date_text())));
    modal->add_field(QStringLiteral("Số & Ký hiệu Hóa đơn điện tử"), true, number);
    modal->add_field(QStringLiteral("Ngày phát hành HĐĐT"), true, date,
                     date_chips(QStringLiteral("einv-mark-date"),
                                {{QStringLiteral("Hôm nay"), {QStringLiteral("0d"), 0}},
                                 {QStringLiteral("Hôm qua"), {QStringLiteral("m1d"), -1}}},
                                date, modal));
    // The raw input pointers are fine here because the inputs are children of the modal that owns
    // this function. The view is not, so it is held by QPointer and tested first. The ids are
    // copied, as the caller's vector may change while the modal is open.
    modal->prepare = [number, date, ids = dn_ids, shared = view.database,
                      owner = QPointer<FinanceView>(&view)](QLineEdit*& at_fault) -> Result<FinanceModalWork> {
        if (!owner) return fail(kFinanceViewGone);
        const Actor actor = actor_of(*owner);
        const std::string no = trimmed(number);
        if (no.empty()) {
            at_fault = number;
            return fail("Vui lòng nhập số Hóa đơn điện tử.");
        }
        // An emptied date is accepted and becomes today's date. Text that does not parse is
        // refused, with the focus sent to the date box.
        const std::string day = ZTRY(about(
            date, at_fault,
            read_date(date, "Ngày hóa đơn phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", today_date_text())));
        RecordEinvoiceRequest request{ids, no, day};
        return FinanceModalWork([shared, actor, request]() -> Result<std::string> {
            // The notice counts what the task reports back, not the number of ids that were
            // chosen.
            const std::size_t n = ZTRY(record_einvoice_number_task(shared, actor, request));
            return fmt::format("Đã ghi nhận & khóa số HĐĐT {} cho {} phiếu xuất (DN).", request.einvoice_no, format_count(n));
        });
    };
    // Empties the whole selection, and on success alone: after a refusal or a failed write the
    // ticks remain for another try.
    modal->on_success = [](FinanceView& v) { v.einvoice_selection.clear(); };
    return show(modal);
}

FinanceActionModal* open_unlock_einvoice_modal(FinanceView& view, const DeliveryNote& note) {
    if (!view.permissions().can_unlock_einvoice) {
        warn(view, "Tài khoản hiện tại không có quyền mở khóa hóa đơn điện tử.");
        return nullptr;
    }
    FinanceModalFrame frame;
    frame.object_name = QStringLiteral("unlock-einvoice-modal");
    frame.window_title = QStringLiteral("Mở khóa Hóa đơn điện tử — %1").arg(qs(note.dn_code));
    frame.badge = QStringLiteral("MỞ KHÓA HĐĐT");
    frame.title = qs(note.dn_code);
    frame.subtitle = qs(note.customer_name);
    // Both values are shown as the note holds them; the date is not passed through format_date_dmy
    // as the dates in the input boxes are.
    frame.rows = {{QStringLiteral("Số HĐĐT hiện tại"), qs(note.einvoice_no)},
                 {QStringLiteral("Ngày HĐĐT"), qs(note.einvoice_date)}};
    frame.notice = QStringLiteral("Mở khóa sẽ xóa số/ngày HĐĐT trên phiếu xuất kho này, giảm lại SL đã xuất HĐ trên đơn "
                                 "hàng (SO) để cho phép lập lại hóa đơn điều chỉnh, và lưu vết kiểm toán vào ghi chú DN.");
    frame.cancel_id = QStringLiteral("unlock-einvoice-cancel-btn");
    frame.cancel_label = QStringLiteral("Đóng");
    frame.ok_id = QStringLiteral("unlock-einvoice-confirm-btn");
    frame.ok_label = QStringLiteral("Xác nhận mở khóa HĐĐT");
    // The only one of these dialogs whose confirm button changes its text while the work runs.
    frame.ok_busy_label = QStringLiteral("Đang mở khóa...");
    frame.error_prefix = QStringLiteral("Không thể mở khóa HĐĐT: ");
    auto* modal = new FinanceActionModal(view, std::move(frame), view.window());
    auto* reason = input(modal, "unlock-einvoice-reason",
                         QStringLiteral("Nhập lý do mở khóa HĐĐT (vd: Xuất lại hóa đơn điều chỉnh sai sót)"));
    modal->add_field(QStringLiteral("Lý do mở khóa HĐĐT *"), true, reason);
    // The id and code are copied out of `note`, so the reference need not outlive the call that
    // opens the modal.
    modal->prepare = [reason, id = note.id, code = note.dn_code, shared = view.database,
                      owner = QPointer<FinanceView>(&view)](QLineEdit*& at_fault) -> Result<FinanceModalWork> {
        if (!owner) return fail(kFinanceViewGone);
        const Actor actor = actor_of(*owner);
        const std::string why = trimmed(reason);
        // The text is already trimmed, so a reason made of spaces is refused like an empty one.
        if (why.empty()) {
            at_fault = reason;
            return fail("Vui lòng nhập lý do mở khóa HĐĐT.");
        }
        return FinanceModalWork([shared, actor, id, why, code]() -> Result<std::string> {
            ZTRY(unlock_einvoice_task(shared, actor, {id, why}));
            return fmt::format("Đã mở khóa HĐĐT cho {} (trả về trạng thái chờ xuất HĐĐT).", code);
        });
    };
    return show(modal);
}

FinanceActionModal* open_supplier_invoice_modal(FinanceView& view, const PurchaseOrder& order) {
    if (!view.permissions().can_record) return nullptr;
    FinanceModalFrame frame;
    frame.object_name = QStringLiteral("ap-inv-modal");
    frame.window_title = QStringLiteral("Số Hóa đơn NCC — %1").arg(qs(order.po_code));
    frame.badge = QStringLiteral("HĐ NCC");
    frame.title = QStringLiteral("Ghi nhận Hóa đơn đầu vào — %1").arg(qs(order.po_code));
    frame.subtitle = qs(order.supplier_name);
    frame.cancel_id = QStringLiteral("ap-inv-cancel");
    frame.cancel_label = QStringLiteral("Hủy");
    frame.ok_id = QStringLiteral("ap-inv-ok");
    frame.ok_label = QStringLiteral("Lưu số HĐ NCC");
    frame.error_prefix = QStringLiteral("Không thể lưu số HĐ NCC: ");
    auto* modal = new FinanceActionModal(view, std::move(frame), view.window());
    auto* number = input(modal, "ap-inv-number", QStringLiteral("VD: HD-NCC-0012345"), qs(order.vendor_invoice_no));
    // A blank due date leaves the box empty and is not sent to the formatter; trimming makes a
    // date of spaces count as blank.
    const std::string due = trim_text(order.ap_due_date);
    auto* date = input(modal, "ap-inv-due-input", QStringLiteral("dd/mm/yyyy hoặc YYYY-MM-DD"),
                       due.empty() ? QString() : qs(format_date_dmy(due)));
    modal->add_field(QStringLiteral("Số hóa đơn VAT đầu vào của NCC"), false, number);
    modal->add_field(QStringLiteral("Hạn thanh toán AP"), false, date,
                     date_chips(QStringLiteral("ap-inv-due"),
                                {{QStringLiteral("Hôm nay"), {QStringLiteral("0d"), 0}},
                                 {QStringLiteral("+7n"), {QStringLiteral("7d"), 7}},
                                 {QStringLiteral("+15n"), {QStringLiteral("15d"), 15}},
                                 {QStringLiteral("+30n"), {QStringLiteral("30d"), 30}}},
                                date, modal));
    modal->prepare = [number, date, id = order.id, code = order.po_code, shared = view.database,
                      owner = QPointer<FinanceView>(&view)](QLineEdit*& at_fault) -> Result<FinanceModalWork> {
        if (!owner) return fail(kFinanceViewGone);
        const Actor actor = actor_of(*owner);
        // No check for empty: the number is optional here, and a cleared box puts an empty string
        // in the request.
        const std::string no = trimmed(number);
        // Unlike the e-invoice date, an empty box stays an empty string and does not turn into
        // today.
        const std::string day =
            ZTRY(about(date, at_fault,
                       read_date(date, "Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", std::string())));
        return FinanceModalWork([shared, actor, request = SupplierInvoiceRequest{id, no, day}, code]()
                                    -> Result<std::string> {
            ZTRY(update_supplier_invoice_task(shared, actor, request));
            return fmt::format("Đã lưu số hóa đơn NCC & hạn thanh toán cho {}.", code);
        });
    };
    return show(modal);
}

FinanceActionModal* open_credit_terms_modal(FinanceView& view, const Customer& customer) {
    if (!view.permissions().can_record) return nullptr;
    // The company name wins unless it is blank, and then the customer's own name is used. The same
    // text goes into the window title and the success notice.
    const std::string display = is_blank(customer.company_name) ? trim_text(customer.name) : trim_text(customer.company_name);
    FinanceModalFrame frame;
    frame.object_name = QStringLiteral("ar-lim-modal");
    frame.window_title = QStringLiteral("Sửa hạn mức — %1").arg(qs(display));
    frame.badge = QStringLiteral("HẠN MỨC");
    frame.title = QStringLiteral("Điều chỉnh Hạn mức & Kỳ hạn công nợ KH");
    frame.cancel_id = QStringLiteral("ar-lim-cancel");
    frame.cancel_label = QStringLiteral("Hủy");
    frame.ok_id = QStringLiteral("ar-lim-ok");
    frame.ok_label = QStringLiteral("Lưu hạn mức");
    frame.error_prefix = QStringLiteral("Không thể lưu hạn mức: ");
    auto* modal = new FinanceActionModal(view, std::move(frame), view.window());
    // A limit of 0 leaves the box empty so that the placeholder explains what 0 means. An empty
    // box reads back as 0, so confirming it untouched sends the same limit.
    auto* limit = input(modal, "ar-lim-limit", QStringLiteral("0 = Không áp trần"),
                        customer.credit_limit > 0 ? QString::fromStdString(format_thousands_dot(customer.credit_limit)) : QString());
    // The terms are always filled in, 0 included, so paying at once appears as "0" and not as a
    // blank.
    auto* terms = input(modal, "ar-lim-terms", QStringLiteral("VD: 30 (0 = Thanh toán ngay)"),
                        QString::number(customer.payment_terms_days));
    modal->add_field(QStringLiteral("Hạn mức công nợ tối đa (VNĐ, 0 = Không áp trần)"), false, limit,
                     amount_preview_hint(limit, modal));
    // Guards the chip callback in the same way as in date_chips: with the input gone, a click does
    // nothing.
    QPointer<QLineEdit> terms_guard(terms);
    modal->add_field(QStringLiteral("Kỳ hạn thanh toán (Số ngày)"), false, terms,
                     customers::next_ar_payment_terms_chip({0, 15, 30, 45, 60},
                                                           [terms_guard](int days) {
                                                               if (terms_guard) terms_guard->setText(QString::number(days));
                                                           },
                                                           modal));
    modal->prepare = [limit, terms, id = customer.id, display, shared = view.database,
                      owner = QPointer<FinanceView>(&view)](QLineEdit*& at_fault) -> Result<FinanceModalWork> {
        if (!owner) return fail(kFinanceViewGone);
        const Actor actor = actor_of(*owner);
        // The limit is read before the terms and the first refusal ends the check. With "abc" as
        // limit and "400" as terms, the user is told about the limit, and about the terms on the
        // next confirm.
        const std::int64_t cap = ZTRY(about(limit, at_fault, parse_credit_limit_input(trimmed(limit))));
        const std::int32_t days = ZTRY(about(terms, at_fault, parse_payment_terms_input(trimmed(terms))));
        // `display` travels along for the notice alone; the request identifies the customer by id.
        return FinanceModalWork([shared, actor, request = CreditTermsRequest{id, cap, days}, display]()
                                    -> Result<std::string> {
            ZTRY(update_customer_credit_terms_task(shared, actor, request));
            return fmt::format("Đã cập nhật hạn mức công nợ cho \"{}\".", display);
        });
    };
    return show(modal);
}

}  // namespace zarem::ui::finance
