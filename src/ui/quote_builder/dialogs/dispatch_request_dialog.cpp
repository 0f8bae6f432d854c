/*
 * Builds and sends a request asking the warehouse to dispatch part of a sales order. Opening
 * checks the role and the order, adds up the quantities already waiting in other notes and freezes
 * them with the order's open lines in a snapshot. The dialog is drawn from that snapshot and
 * submit checks the typed texts against it, so the snapshot's lines, the input boxes and the line
 * numbers in messages share one order. A task then runs the database handler, with a cloud side
 * when online, and its result comes back to the dialog for the list reload and the toasts.
 */
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include <cstdlib>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/price_history.h"
#include "models/permissions.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/list/so_list.h"
#include "ui/quote_builder/list/so_table_model.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

constexpr double kZeroQty = 1e-9;
// Wider slack for comparing a typed quantity with a computed ceiling, so that a difference due to
// rounding is not refused.
constexpr double kQtyTolerance = 1e-6;

// NaN and infinity become 0, so that one bad figure cannot spread through a sum or a comparison.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// An over-delivered line gives a negative difference and so counts as delivered.
bool has_undelivered_quantity(const SalesOrderItem& item) {
    return item.ordered_qty - item.delivered_qty > kZeroQty;
}

}  // namespace

// Pending requests are already taken off `requestable`: with 10 ordered, 4 delivered and 6 pending
// the line is fully requested, though 6 units have yet to go out.
bool OfferedDispatchLine::fully_requested() const { return requestable <= kZeroQty; }

// Limited to lines with a catalog id of at least 1 and something left to request, so a row shows
// either this badge or the fully requested one, not both.
bool OfferedDispatchLine::not_reserved() const {
    return item.catalog_item_id && *item.catalog_item_id >= 1 && finite_or_zero(item.reserved_qty) <= kZeroQty &&
           !fully_requested();
}

// Keyed by order line id. Waiting notes for the same line add up: 3 in one and 2 in another give
// 5. Lines without a positive id are skipped, and a line with nothing waiting may be absent from
// the map.
PendingDispatchMap pending_dispatch_quantities(const std::vector<b2b::DeliveryNoteBundle>& notes) {
    PendingDispatchMap out;
    for (const auto& n : notes) {
        // A note waiting for dispatch holds each requested quantity in its line's delivered_qty.
        if (!equals_ignore_ascii_case(n.note.status, "pending_dispatch")) continue;
        // Negative or non-finite quantities add 0, so they cannot raise what may still be
        // requested.
        for (const auto& line : n.items)
            if (line.so_item_id > 0) out[line.so_item_id] += std::max(finite_or_zero(line.delivered_qty), 0.0);
    }
    return out;
}

// The silent refusals come before the spoken one: a cancelled order that is also fully delivered
// gives Silent, not FullyDelivered.
DispatchOpening dispatch_request_opening(UserRole role, const b2b::SalesOrderBundle& bundle) {
    if (!quote_builder_permissions_for_role(role).can_create_sales_order) return DispatchOpening::Silent;
    if (bundle.order.status == "cancelled") return DispatchOpening::Silent;
    // none_of is true for an empty list, so an order without lines also counts as fully delivered.
    if (std::none_of(bundle.items.begin(), bundle.items.end(), has_undelivered_quantity))
        return DispatchOpening::FullyDelivered;
    return DispatchOpening::Open;
}

std::string dispatch_receiver_text(std::string_view name, std::string_view phone) {
    std::string n = trim_text(name);
    std::string p = trim_text(phone);
    return p.empty() ? n : fmt::format("{} ({})", n, p);
}

// Copies what the dialog needs, so later changes to the order do not reach an open form. With 10
// ordered, 2 delivered and 3 pending, 8 are still to deliver and 5 can be requested; a catalog
// line with 4 reserved then proposes 4.
DispatchRequestSnapshot build_dispatch_request_snapshot(const b2b::SalesOrderBundle& bundle,
                                                        const PendingDispatchMap& pending,
                                                        const std::optional<b2b::CustomerCreditSummary>& credit) {
    DispatchRequestSnapshot s;
    s.so_id = bundle.order.id;
    s.so_cloud_id = bundle.order.cloud_id;
    s.so_code = bundle.order.so_code;
    s.customer_name = bundle.order.customer_name;
    for (const auto& item : bundle.items) {
        // Delivered lines are dropped, so positions in s.lines can differ from those in the order.
        // The "dòng #N" numbers in later messages count the kept lines.
        if (!has_undelivered_quantity(item)) continue;
        OfferedDispatchLine line;
        line.item = item;
        if (auto it = pending.find(item.id); it != pending.end()) line.pending = it->second;
        line.still_to_deliver = std::max(item.ordered_qty - item.delivered_qty, 0.0);
        line.requestable = std::max(item.ordered_qty - item.delivered_qty - line.pending, 0.0);
        // The proposal works on a copy, so trimming it to the reserved stock leaves `requestable`
        // untouched as the ceiling for what may be typed.
        double r = line.requestable;
        if (!std::isfinite(r) || r <= kZeroQty) r = 0.0;
        // A catalog line is proposed with what stock already holds for it.
        if (item.catalog_item_id && *item.catalog_item_id >= 1)
            r = std::min(r, std::max(finite_or_zero(item.reserved_qty), 0.0));
        // A line without a catalog id proposes the whole requestable amount. A catalog line with
        // nothing reserved proposes 0, and the user may still type up to the ceiling.
        line.proposal = format_quantity_box(r);
        // One open line is enough to enable the form; while there is none, can_submit() stays
        // false.
        if (item.ordered_qty - item.delivered_qty - line.pending > kZeroQty) s.any_line_requestable = true;
        s.lines.push_back(std::move(line));
    }
    // Without a loaded customer the receiver starts blank and the contact chips are not built.
    if (bundle.customer) {
        s.default_receiver = dispatch_receiver_text(bundle.customer->name, bundle.customer->phone);
        s.contacts = parse_customer_contacts_json(bundle.customer->extra_contacts);
    }
    s.needs_deposit_warning = so_row_needs_attention(bundle.order, credit);
    return s;
}

// Checks the lines in snapshot order, then the date, and returns at the first refusal, so the user
// gets one message at a time and no partial request.
Result<b2b::PendingDispatchRequest> read_dispatch_request(const DispatchRequestSnapshot& snapshot,
                                                          const std::vector<std::string>& qty_texts,
                                                          std::string_view date_text, std::string_view receiver,
                                                          std::string_view note) {
    b2b::PendingDispatchRequest request;
    request.so_id = snapshot.so_id;
    request.so_cloud_id = snapshot.so_cloud_id;
    for (std::size_t i = 0; i < snapshot.lines.size(); ++i) {
        const OfferedDispatchLine& line = snapshot.lines[i];
        // Texts are matched to lines by position; a missing one is treated as an empty string.
        const std::string text = i < qty_texts.size() ? trim_text(qty_texts[i]) : std::string();
        // A line that does not read is refused, never left out of the request.
        const double value = ZTRY(read_quantity_field(text, fmt::format("SL đề nghị dòng #{}", i + 1)));
        // Uses the line's own unit, and is labelled with the same line number as the other
        // quantity checks.
        ZTRY(check_whole_unit_quantity(value, line.item.unit, fmt::format("SL đề nghị dòng #{}", i + 1)));
        // With 5 requestable, 5.0000005 still passes and 5.1 is refused.
        if (value > line.requestable + kQtyTolerance)
            return fail(fmt::format("SL đề nghị dòng #{} ({}) vượt SL còn có thể yêu cầu ({}).", i + 1,
                                    format_quantity(value), format_quantity(line.requestable)));
        // A quantity of 0 is valid but adds no line, so a partial request needs no row removed. If
        // that leaves nothing, the check below refuses the request.
        if (value > kZeroQty) request.lines.push_back({line.item.id, value, {}});
    }
    if (request.lines.empty()) return fail("Vui lòng nhập ít nhất 1 dòng có số lượng > 0.");
    auto date = parse_optional_date_input(trim_text(date_text));
    // submit() recognises a date error by the word this message starts with, so the two texts must
    // change together.
    if (!date) return fail(fmt::format("Ngày giao: {}", date.error().message));
    request.delivery_date = *date;
    // The views are copied into strings, so the request owns its text and can move to a task that
    // outlives the caller's buffers.
    request.receiver_name = std::string(receiver);
    request.note = std::string(note);
    return request;
}

Result<b2b::PendingDispatchResult> run_dispatch_request_task(const db::SharedDatabase& shared,
                                                             const zarem::Actor& actor,
                                                             const b2b::PendingDispatchRequest& request) {
    const cloud::CloudSession session = ZTRY(session_for_local_write(kDispatchRequestActionLabel));
    // Stays null when the session is not online or no hook is installed; the handler is then
    // called with a null cloud side.
    std::unique_ptr<b2b::DispatchCloud> cloud_side;
    if (cloud_signed_in_online(session)) {
        const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
        if (calls.dispatch_cloud) cloud_side = calls.dispatch_cloud(session);
    }
    // The handler borrows the cloud side; the unique_ptr here keeps it alive until the call has
    // returned.
    auto result = b2b::request_pending_dispatch_dn(shared, actor, cloud_side.get(), request);
    // Scheduled after a success, including one that carries a cloud_error, which submit() reports
    // as saved locally.
    if (result) cloud::schedule_cloud_auto_sync();
    return result;
}

namespace {

QLabel* warning_notice(const QString& text, const QString& id) {
    auto* label = new QLabel(text);
    label->setObjectName(id);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The colours are looked up inside the function when it runs, not fixed when the label is
    // created.
    bind_theme_style(label, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Warning);
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; }")
            .arg(c.border.css(), c.background.css(), c.text.css());
    });
    return label;
}

QPushButton* chip_button(const QString& label, const QString& id) {
    // Contact names end up here, and a button reads "&" as a shortcut mark, so the label is first
    // made literal.
    auto* b = new QPushButton(literal_mnemonic_text(label));
    b->setObjectName(id);
    set_button_style(b, "outline", "xs");
    return b;
}

struct RequestDispatchDialogState : ViewDialogState {};

// Shows the snapshot as a form. The snapshot does not change after construction, so a dialog that
// opens with nothing requestable stays disabled until it is closed.
class RequestDispatchDialog final : public ViewDialog {
public:
    RequestDispatchDialog(QuotesView& view, DispatchRequestSnapshot snapshot)
        : ViewDialog(view, QString::fromLatin1(kRequestDispatchDialogId), 640,
                     std::make_shared<RequestDispatchDialogState>()),
          snap_(std::move(snapshot)) {
        setWindowTitle(qstr(fmt::format("Yêu cầu xuất kho — {}", snap_.so_code)));
        body()->addWidget(dialog_title_header(
            QStringLiteral("YC"), qstr(fmt::format("Yêu cầu xuất kho — {}", snap_.so_code)),
            qstr(fmt::format("Khách hàng: {}. Phiếu sẽ ở trạng thái Chờ xuất kho (chưa trừ tồn thực tế) cho đến khi "
                             "Thủ kho xác nhận.",
                             snap_.customer_name)),
            {{QStringLiteral("Hạng mục còn giao"), qstr(fmt::format("{} dòng", format_count(snap_.lines.size())))}}));
        if (snap_.needs_deposit_warning)
            body()->addWidget(warning_notice(
                QStringLiteral("Cảnh báo cọc / công nợ: Đơn hàng chưa đủ cọc hoặc chưa được duyệt ngoại lệ — Thủ "
                               "kho có thể chặn xuất kho thực tế cho đến khi Kế toán xác nhận cọc hoặc Quản lý "
                               "duyệt ngoại lệ."),
                QStringLiteral("req-dn-deposit-warning")));
        // The form still opens in this case, so the pending figures can be seen;
        // refresh_controls() turns its inputs off.
        if (!snap_.any_line_requestable)
            body()->addWidget(warning_notice(
                QStringLiteral("Toàn bộ số lượng còn giao của đơn này đã được gửi Yêu cầu xuất kho (đang chờ Thủ "
                               "kho xác nhận)."),
                QStringLiteral("req-dn-all-requested")));
        body()->addWidget(error_box());

        // Date with its quick chips.
        date_ = new QLineEdit(qstr(format_date_dmy(today_date_text())));
        date_->setObjectName(QStringLiteral("req-dn-date-input"));
        date_->setPlaceholderText(QStringLiteral("DD/MM/YYYY"));
        auto* date_row = new QWidget();
        auto* dl = new QHBoxLayout(date_row);
        dl->setContentsMargins(0, 0, 0, 0);
        dl->setSpacing(6);
        dl->addWidget(date_, 1);
        // The chips' callback holds a guarded pointer, so a call after the field is gone does
        // nothing.
        QPointer<QLineEdit> date_guard(date_);
        for (QPushButton* chip : quick_date_chips(QStringLiteral("req-dn-date"), [date_guard](const QString& text) {
                 if (date_guard) date_guard->setText(text);
             }))
            dl->addWidget(chip);
        body()->addWidget(required_label_field(QStringLiteral("Ngày giao dự kiến (DD/MM/YYYY)"), false, date_row));

        // Receiver with the customer's contacts.
        receiver_ = new QLineEdit(qstr(snap_.default_receiver));
        receiver_->setObjectName(QStringLiteral("req-dn-receiver"));
        receiver_->setPlaceholderText(QStringLiteral("Họ tên người nhận hàng"));
        auto* receiver_block = new QWidget();
        auto* rl = new QVBoxLayout(receiver_block);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(4);
        rl->addWidget(receiver_);
        if (!snap_.contacts.empty()) {
            auto* chips = new QWidget();
            auto* cl = new QHBoxLayout(chips);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(6);
            // Makes a click handler that owns its text, because the text built for a contact is a
            // temporary. The connections below use the dialog as their context, so `this` is still
            // valid when a handler runs.
            auto put = [this](std::string text) {
                return [this, text = std::move(text)] { receiver_->setText(qstr(text)); };
            };
            // Puts the default receiver back after another contact was picked or a name was typed.
            QPushButton* primary = chip_button(QStringLiteral("Liên hệ chính"), QStringLiteral("req-dn-rec-primary"));
            connect(primary, &QPushButton::clicked, this, put(snap_.default_receiver));
            cl->addWidget(primary);
            for (std::size_t i = 0; i < snap_.contacts.size(); ++i) {
                const CustomerContact& c = snap_.contacts[i];
                // The chip is labelled with the name alone, while a click fills in the name
                // together with the phone.
                QPushButton* b = chip_button(qstr(trim_text(c.name)), indexed_id("req-dn-rec-chip", i));
                connect(b, &QPushButton::clicked, this, put(dispatch_receiver_text(c.name, c.phone)));
                cl->addWidget(b);
            }
            cl->addStretch(1);
            rl->addWidget(chips);
        }
        body()->addWidget(required_label_field(QStringLiteral("Người nhận hàng"), false, receiver_block));

        note_ = new QLineEdit();
        note_->setObjectName(QStringLiteral("req-dn-note"));
        note_->setPlaceholderText(QStringLiteral("Ghi chú yêu cầu giao hàng gửi Thủ kho..."));
        body()->addWidget(required_label_input_field(QStringLiteral("Ghi chú gửi Thủ kho"), false, note_));

        body()->addWidget(form_section_heading(QStringLiteral("Số lượng đề nghị xuất kho")));
        // line_row() appends to qty_inputs_, so the rows must be built once and in snapshot order;
        // the shared index ties a box to its line.
        for (std::size_t i = 0; i < snap_.lines.size(); ++i) body()->addWidget(line_row(i));
        body()->addStretch(1);

        set_footer({QStringLiteral("req-dn-cancel"), QStringLiteral("Hủy"), QStringLiteral("req-dn-submit"),
                    QStringLiteral("Gửi yêu cầu xuất kho"), QStringLiteral("Đang gửi yêu cầu...")});
    }

protected:
    QString primary_label() const override {
        return snap_.any_line_requestable ? QStringLiteral("Gửi yêu cầu xuất kho") : QStringLiteral("Đã gửi YC xuất");
    }
    bool can_submit() const override { return snap_.any_line_requestable; }

    void refresh_controls() override {
        const bool open = snap_.any_line_requestable;
        date_->setEnabled(open);
        receiver_->setEnabled(open);
        note_->setEnabled(open);
        // Chips are found by the prefix of their object name, so a new chip needs one of these two
        // prefixes to be switched with the form.
        for (QPushButton* chip : findChildren<QPushButton*>())
            if (chip->objectName().startsWith(QStringLiteral("req-dn-date-")) ||
                chip->objectName().startsWith(QStringLiteral("req-dn-rec-")))
                chip->setEnabled(open);
        // Quantity boxes follow their own line: one exhausted line is locked while the others stay
        // editable.
        for (std::size_t i = 0; i < qty_inputs_.size(); ++i)
            qty_inputs_[i]->setEnabled(!snap_.lines[i].fully_requested());
    }

    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        std::vector<std::string> texts;
        // Disabled boxes are read too, so that positions still match the snapshot's lines.
        for (QLineEdit* input : qty_inputs_) texts.push_back(input->text().trimmed().toStdString());
        auto request = read_dispatch_request(snap_, texts, date_->text().trimmed().toStdString(),
                                             receiver_->text().trimmed().toStdString(),
                                             note_->text().trimmed().toStdString());
        if (!request) {
            // A refused quantity names its line ("dòng #2"); a refused date its caption.
            const std::string& message = request.error().message;
            // Stays null when the message names neither a line nor the date; the error is then
            // shown with no field singled out.
            QWidget* at_fault = nullptr;
            if (const std::optional<std::size_t> line = read_line_number_in_message(message)) {
                // Messages count from 1 and boxes from 0: "dòng #2" points at qty_inputs_[1]. A
                // number past the last box selects none.
                if (*line <= qty_inputs_.size()) at_fault = qty_inputs_[*line - 1];
            } else if (message.starts_with("Ngày")) {
                at_fault = date_;
            }
            show_error(message, at_fault);
            return;
        }
        const zarem::Actor actor = quotes_view_actor(*v);
        // The job owns copies of the database handle and the actor, and the request is moved into
        // it, so it does not touch the dialog's fields while it runs.
        start_task(
            this,
            [db = v->database, actor, req = std::move(*request)] { return run_dispatch_request_task(db, actor, req); },
            [so_code = snap_.so_code](RequestDispatchDialog& d, Result<b2b::PendingDispatchResult> result) {
                if (!result) {
                    // The dialog stays open with the typed values for another try; the toast
                    // repeats the message with its context.
                    d.show_error(result.error().message);
                    push_error_toast(d.toast_window(),
                                     qstr(fmt::format("Không thể tạo yêu cầu xuất kho: {}", result.error().message)));
                    return;
                }
                // A guarded pointer, because the toast's action below may be clicked after the
                // view has been closed.
                QPointer<QuotesView> view = d.view();
                if (view) reload_sales_order_list(*view);
                // Taken before accept(), as the toasts are shown once the dialog has closed.
                QWidget* window = d.toast_window();
                d.accept();
                // Refers into `result`, so it is good until this callback returns; the follow-up
                // copies the id and the code out of it.
                const DeliveryNote& note = result->delivery_note.note;
                // Shown in addition to the toast below and not instead of it, since the request is
                // stored locally either way.
                if (result->cloud_error)
                    push_warning_toast(window, qstr(fmt::format("Đã lưu yêu cầu xuất kho {} cục bộ, nhưng gửi Cloud "
                                                                "RPC gặp lỗi (sẽ tự đồng bộ lại): {}",
                                                                note.dn_code, *result->cloud_error)));
                // The follow-up keeps its own copies: it runs long after this dialog is gone.
                auto follow_up = std::make_shared<const std::function<void(QWidget*)>>(
                    [view, id = note.id, code = note.dn_code](QWidget*) {
                        // With the view gone there is nothing to receive the event, so the click
                        // does nothing.
                        if (!view) return;
                        ShellRequest r;
                        r.kind = ShellRequest::Kind::OpenDeliveryNote;
                        r.id = id;
                        r.code = code;
                        emit_shell_event(*view, r);
                    });
                push_next_step_toast(
                    window,
                    qstr(fmt::format("Đã gửi yêu cầu xuất kho {} cho đơn {} (Chờ Thủ kho xác nhận).", note.dn_code,
                                     so_code)),
                    QStringLiteral("Mở Phiếu xuất kho"), std::move(follow_up));
            });
    }

private:
    // Builds one row from the snapshot line and registers its quantity box. Object names carry the
    // index, which keeps the repeated widgets distinct.
    QWidget* line_row(std::size_t i) {
        const OfferedDispatchLine& line = snap_.lines[i];
        auto* row = new QWidget();
        row->setObjectName(indexed_id("req-dn-line", i));
        auto* l = new QVBoxLayout(row);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(4);
        auto* head = new QHBoxLayout();
        head->setSpacing(6);
        auto* name = new QLabel(qstr(line.item.item_name));
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        // A long name wraps beside its badges instead of widening the form past its window.
        name->setWordWrap(true);
        head->addWidget(name, 1);
        if (line.fully_requested()) {
            QWidget* b = tone_badge_static("Đã gửi YC xuất", BadgeTone::Warning);
            b->setObjectName(indexed_id("req-dn-line-requested", i));
            head->addWidget(b);
        }
        if (line.not_reserved()) {
            QWidget* b = tone_badge_static("Chưa giữ kho", BadgeTone::Warning);
            b->setObjectName(indexed_id("req-dn-line-unreserved", i));
            head->addWidget(b);
        }
        l->addLayout(head);
        // Added when something is waiting, so the figures can be followed: 8 still to deliver with
        // 3 waiting leaves 5 to request.
        const std::string pending_part =
            line.pending > kZeroQty ? fmt::format(" • Đang chờ xuất: {}", format_quantity(line.pending)) : "";
        auto* figures = new QLabel(qstr(fmt::format("Còn có thể YC: {} {} (Còn giao: {}{}) • Đã giữ kho: {}",
                                                    format_quantity(line.requestable), line.item.unit,
                                                    format_quantity(line.still_to_deliver), pending_part,
                                                    format_quantity(line.item.reserved_qty))));
        figures->setObjectName(indexed_id("req-dn-line-figures", i));
        figures->setTextFormat(Qt::PlainText);
        l->addWidget(figures);
        // The proposal is a starting value; whatever stands in the box at submit is checked again.
        auto* qty = new QLineEdit(qstr(line.proposal));
        qty->setObjectName(indexed_id("req-dn-qty", i));
        qty->setPlaceholderText(QStringLiteral("SL yêu cầu"));
        l->addWidget(qty);
        qty_inputs_.push_back(qty);
        return row;
    }

    DispatchRequestSnapshot snap_;
    QLineEdit* date_ = nullptr;
    QLineEdit* receiver_ = nullptr;
    QLineEdit* note_ = nullptr;
    // Runs parallel to snap_.lines: box i belongs to line i. The pointers are borrowed, since the
    // rows own the boxes.
    std::vector<QLineEdit*> qty_inputs_;
};

}  // namespace

void open_request_dispatch_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle) {
    switch (dispatch_request_opening(view.role, bundle)) {
        case DispatchOpening::Silent: return;
        case DispatchOpening::FullyDelivered:
            push_warning_toast(view.window(),
                               qstr(fmt::format("Đơn hàng {} đã giao đủ toàn bộ số lượng.", bundle.order.so_code)));
            return;
        case DispatchOpening::Open: break;
    }
    // The snapshot's deposit warning depends on the credit figures. While they are pending and
    // this order needs them, the bundle is handed to the list to hold and no dialog is made.
    if (view.sales_orders().credit_pending() && so_actions_wait_for_credit(bundle)) {
        view.sales_orders().hold_dispatch_until_credit(bundle);
        return;
    }
    // One order's notes: a short read, made here so the dialog opens with them.
    PendingDispatchMap pending;
    // When the read fails the map stays empty, and the dialog opens with no pending quantities
    // shown.
    if (auto notes = b2b::list_delivery_notes_for_sales_order(view.database, bundle.order.id))
        pending = pending_dispatch_quantities(*notes);
    // Stays empty for an order without a customer id or a customer without a credit entry; the
    // warning is then worked out without credit figures.
    std::optional<b2b::CustomerCreditSummary> credit;
    const CreditMap& by_customer = view.sales_orders().extras().credit_by_customer;
    if (bundle.order.customer_id)
        if (auto it = by_customer.find(*bundle.order.customer_id); it != by_customer.end())
            credit = it->second;
    auto* dialog = new RequestDispatchDialog(view, build_dispatch_request_snapshot(bundle, pending, credit));
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
