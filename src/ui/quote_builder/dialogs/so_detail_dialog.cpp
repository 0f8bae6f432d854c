/*
 * Shows one sales order with its figures, flow steps, lines and linked documents, and lets the
 * user record a receipt or extend the stock hold. The dialog opens on the bundle it was handed,
 * then reads the order and its documents in the background and draws again. Both actions run as
 * free task functions, and their callbacks update the shared state before anything is redrawn.
 * rebuild swaps the summary and details widgets for new ones, while refresh_controls only adjusts
 * the controls that exist. Each task checks the session, writes locally and then reloads, and a
 * failure after the write comes back as a warning beside the result.
 */
#include "ui/quote_builder/dialogs/so_detail_dialog.h"

#include "db/reader_pool.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/settlement.h"
#include "export/export_labels.h"
#include "models/records.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_figures.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/list/so_list.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/quote_builder/so_documents.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// Both reads must succeed, so a caller never gets documents beside a failed order read. The order
// itself is optional: it can come back empty without an error, and callers then keep the order
// they already hold.
Result<SoDetailLoad> load_so_detail_documents(const db::SharedDatabase& shared, std::int64_t so_id) {
    SoDetailLoad load;
    load.order = ZTRY(b2b::load_sales_order_with_customer_locked(shared, so_id));
    load.documents = ZTRY(b2b::load_sales_order_linked_documents(shared, so_id));
    return load;
}

namespace {

// The receipt's id in the cloud's reply: "payment_id", else "id".
std::int64_t cloud_payment_id_of(const nlohmann::json& reply) {
    // Returns 0 for "no usable id", which the caller filters with a test for at least 1. A reply
    // of {"payment_id": "42"} gives 42, and a reply that is not an object gives 0.
    if (!reply.is_object()) return 0;
    for (const char* key : {"payment_id", "id"}) {
        auto it = reply.find(key);
        if (it == reply.end()) continue;
        if (it->is_number_integer()) return it->get<std::int64_t>();
        if (it->is_string()) {
            return read_stored_integer(trim_text(it->get<std::string>())).value_or(0);
        }
        // The first key present decides, even when its value is of no use: {"payment_id": null,
        // "id": 7} gives 0 and does not go on to "id".
        return 0;
    }
    return 0;
}

}  // namespace

Result<SoReceiptOutcome> record_so_receipt_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                const b2b::DocumentPaymentInput& input,
                                                std::optional<std::int64_t> so_cloud_id) {
    // Checked before the write, so a refusal here leaves nothing stored. The same session is used
    // for the cloud call further down.
    const cloud::CloudSession session = ZTRY(session_for_local_write("ghi nhận thu tiền"));
    SoReceiptOutcome out;
    // The last step that may return an error to the caller. It also yields the local record whose
    // id and event_id the cloud step needs.
    out.payment = ZTRY(b2b::record_document_payment(shared, actor, input));

    // From here the receipt is in the books: nothing below may turn it into a failure.
    auto reread = b2b::load_sales_order_with_customer_locked(shared, input.ref_id);
    // The order may have gained a cloud id since the dialog read it, so the stored one wins. The
    // id passed in stays as the fallback when the reread fails, finds no order or finds one
    // without a cloud id.
    if (reread && *reread && (*reread)->order.cloud_id) so_cloud_id = (*reread)->order.cloud_id;
    // Without an online session or a cloud id of at least 1 the call is skipped, and no warning is
    // raised for that.
    if (cloud_signed_in_online(session) && so_cloud_id && *so_cloud_id >= 1) {
        cloud::RecordPaymentRpcPayload payload;
        payload.direction = "ar";
        payload.ref_type = "so";
        // The cloud is given its own id of the order, whereas input.ref_id is the local one;
        // mixing them up would book the receipt on another order.
        payload.ref_id = *so_cloud_id;
        payload.amount = input.amount;
        payload.payment_date = input.payment_date;
        payload.method = input.method;
        payload.bank_ref = input.bank_ref;
        payload.note = input.note;
        // The event id made by the local write travels with the call, so both records of this
        // receipt carry the same one.
        payload.event_id = out.payment.event_id;
        const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
        // The hook can be empty. That case is turned into a failed result, so it takes the same
        // warning path as a call that was refused.
        auto reply = calls.record_payment ? calls.record_payment(session, payload)
                                          : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
        if (!reply) {
            out.cloud_warning = reply.error().message;
        } else if (*reply) {
            // A reply without a usable id stores nothing and gives no warning. When the id was
            // found but could not be saved, the receipt still counts and only the warning is set.
            if (const std::int64_t id = cloud_payment_id_of(**reply); id >= 1)
                if (auto stored = db::set_payment_record_cloud_id(shared, out.payment.id, id); !stored)
                    out.cloud_warning = stored.error().message;
        }
    }
    // Asked for whether or not the direct call was made or succeeded, so a receipt recorded
    // offline gets its sync request too.
    cloud::schedule_cloud_auto_sync();
    // Exactly one of reload and reload_error is set, which is how the dialog knows whether it has
    // new figures to show.
    if (auto load = load_so_detail_documents(shared, input.ref_id)) out.reload = std::move(*load);
    else out.reload_error = load.error().message;
    return out;
}

// Only the refusal of the session check matters here; the session itself is not used. After that
// the extension job is the one step that can fail the task.
Result<SoExtensionOutcome> extend_so_reservation_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                      std::int64_t so_id) {
    ZTRY(session_for_local_write("gia hạn giữ kho"));
    SoExtensionOutcome out;
    // Taken from the job's own result and not from the reread, so the success message can name the
    // new end even when the order cannot be loaded again.
    out.new_end = ZTRY(extend_reservation_job(shared, actor, so_id)).new_end;
    if (auto reread = b2b::load_sales_order_with_customer_locked(shared, so_id)) out.order = std::move(*reread);
    else out.reload_error = reread.error().message;
    return out;
}

namespace {

// Quantities are doubles, and sums can leave a trace: 0.1 + 0.2 - 0.3 gives about 5.6e-17, which
// must count as nothing held. A plain comparison with 0 would offer an extension for it.
constexpr double kZeroQty = 1e-9;

// Amounts are whole đồng, so there is no decimal part: 8500000 becomes "8.500.000 đ".
QString money(std::int64_t v) { return qstr(format_thousands_dot(v) + " đ"); }

// Plain text is forced because QLabel otherwise guesses the format, and a customer name or note
// containing "<b>" would be read as markup. Labels wrap by default; callers showing figures or
// codes that must stay on one line turn that off on the returned label.
QLabel* text_label(const QString& text, const QString& id = {}, const char* css = nullptr) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    if (css) l->setStyleSheet(QString::fromUtf8(css));
    return l;
}

QLabel* muted(const QString& text, const QString& id = {}) { return text_label(text, id, "color: palette(mid);"); }

// The style is handed over as a function and not as finished text, so the colours are looked up
// from the tone each time it is called.
QWidget* tone_box(const QString& text, BadgeTone tone, const QString& id) {
    auto* label = text_label(text, id);
    bind_theme_style(label, [tone] {
        const ToneColors c = theme_tone_colors(tone);
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; }")
            .arg(c.border.css(), c.background.css(), c.text.css());
    });
    return label;
}

// The object name is set only when an id is given, so badges without one keep whatever name the
// badge builder gave them.
QWidget* badge(const SoBadge& b, bool dot = false, const QString& id = {}) {
    QWidget* w = dot ? tone_dot_badge(qstr(b.text), b.tone) : tone_badge(qstr(b.text), b.tone);
    if (!id.isEmpty()) w->setObjectName(id);
    return w;
}

QFrame* card() {
    auto* f = new QFrame();
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// QPushButton reads "&" in its text as a shortcut marker. Labels can contain stored codes, as the
// quotation button does, so the text is converted before it is set.
QPushButton* small_button(const QString& label, const QString& id, const char* variant = "outline") {
    auto* b = new QPushButton(literal_mnemonic_text(label));
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// What has to outlive a rebuild is kept here, since the widgets drawn from it are thrown away. The
// base dialog holds the same object, so its error and the fields below are seen by both.
struct SoDetailDialogState : ViewDialogState {
    b2b::SalesOrderBundle order;
    b2b::SalesOrderLinkedDocuments documents;
    // Set when the background load fails; the order and documents then stay as they were. A load
    // that succeeds clears it.
    std::optional<std::string> load_error;
    // Starts true so that the first drawing shows the loading line. With false, the user would
    // read "no delivery notes" before anything had been looked up.
    bool loading_documents = true;
    bool receipt_form_open = false;
    // Goes unchanged into the payment input as its method; the two method buttons set it to
    // "bank_transfer" or "cash".
    std::string receipt_method = "bank_transfer";
    // Kept apart from the base's busy state, because the extension is run with run_in_background
    // and not with start_task.
    bool extending_reservation = false;
};

class SoDetailDialog final : public ViewDialog {
public:
    // The state pointer is copied to the base and only then moved into st_, since bases are
    // initialised first. Rights and the confirming name are read from the view once, so they stay
    // fixed while the dialog is open, even if the view goes away.
    SoDetailDialog(QuotesView& view, const b2b::SalesOrderBundle& bundle,
                   std::shared_ptr<SoDetailDialogState> state)
        : ViewDialog(view, QString::fromLatin1(kSoDetailDialogId), 760, state),
          st_(std::move(state)),
          rights_(so_detail_rights(view.role)),
          confirmed_by_(current_user_display_name(view.user_name, view.user_email, view.role)) {
        st_->order = bundle;
        setWindowTitle(qstr(fmt::format("Chi tiết Đơn hàng {}", bundle.order.so_code)));
        summary_slot_ = new QVBoxLayout();
        details_slot_ = new QVBoxLayout();
        body()->addLayout(summary_slot_);
        // The receipt form takes the details' place under the actions, in a
        // part as tall as the taller of the two from the first frame: opening
        // it moves nothing (the documents' buttons, the footer), and it shows
        // right under the button that opened it.
        auto* lower = new QWidget();
        lower->setObjectName(QStringLiteral("so-det-lower"));
        // Page 0 holds the details and page 1 the receipt form; refresh_controls picks the page by
        // these numbers, so the order in which they are added matters.
        lower_ = new QStackedLayout(lower);
        auto* details_page = new QWidget();
        details_slot_->setContentsMargins(0, 0, 0, 0);
        details_page->setLayout(details_slot_);
        lower_->addWidget(details_page);
        auto* form_page = new QWidget();
        auto* form_column = new QVBoxLayout(form_page);
        form_column->setContentsMargins(0, 0, 0, 0);
        form_column->addWidget(build_receipt_form());
        form_column->addStretch(1);
        lower_->addWidget(form_page);
        body()->addWidget(lower);
        body()->addStretch(1);
        layout()->addWidget(build_footer());
        // Has to come last. refresh_controls uses lower_, the method buttons, the submit button
        // and close_ without null checks, so the form and the footer must exist before the first
        // drawing.
        rebuild();
    }

    // The job captures the database handle and the order id by value and never touches the dialog.
    // The callback receives the dialog as an argument and does all changes to the state.
    void start_load() {
        QuotesView* v = view();
        if (!v) return;
        run_in_background(
            this,
            [db = v->database, id = st_->order.order.id] {
                // A reader of its own: the writer may be held by a long load.
                return db::read_on_reader(db, [&](const db::SharedDatabase& d) { return load_so_detail_documents(d, id); });
            },
            [](SoDetailDialog& d, Result<SoDetailLoad> r) {
                // Cleared on success and on failure alike; otherwise a failed load would leave the
                // loading line standing for good.
                d.st_->loading_documents = false;
                if (!r) {
                    d.st_->load_error = r.error().message;
                } else {
                    // An empty order leaves the bundle from the opening in place, while the
                    // documents are replaced as a whole.
                    if (r->order) d.st_->order = std::move(*r->order);
                    d.st_->documents = std::move(r->documents);
                    d.st_->load_error.reset();
                }
                d.rebuild();
            });
    }

protected:
    // Brings the controls in line with the state without building any. It can run at any time,
    // because the buttons of the summary are looked up by name and each lookup may find nothing.
    void refresh_controls() override {
        // Worked out afresh from the order and its tickets instead of being stored, so the
        // controls cannot lag behind a reload.
        const SoDetailFigures f = so_detail_figures(st_->order.order, st_->documents.rma_tickets);
        const bool view_busy = view() && view()->busy;
        // Some of these buttons exist only for certain roles or order states, and a rebuild makes
        // new ones. Looking them up by object name avoids holding pointers to retired widgets, but
        // it means the names here and in the builders must match.
        for (const char* id : {"so-det-create-dn", "so-det-req-dispatch", "so-det-edit-meta", "so-detail-export-pdf",
                               "so-detail-export-excel"})
            if (auto* b = findChild<QPushButton*>(QString::fromLatin1(id))) b->setEnabled(!view_busy);
        if (auto* b = findChild<QPushButton*>(QStringLiteral("so-det-extend-72h"))) {
            // The cloud takes no extension from a Sales user's copy of an
            // order it holds: the button says so instead of extending here only.
            const bool stays_local =
                view() && b2b::sales_order_edit_stays_local(view()->database, view()->role, st_->order.order.cloud_id);
            // Three separate reasons disable the button: the view is at work, an extension is
            // already running, or the change would stay local. Only the last one has a tooltip to
            // explain it.
            b->setEnabled(!view_busy && !st_->extending_reservation && !stays_local);
            b->setToolTip(stays_local ? QString::fromUtf8(b2b::kSalesOrderExtendStaysLocalMessage) : QString());
            b->setText(st_->extending_reservation ? QStringLiteral("Đang gia hạn...")
                                                  : QStringLiteral("Gia hạn giữ kho (+72h)"));
        }
        if (auto* b = findChild<QPushButton*>(QStringLiteral("so-det-toggle-ar"))) {
            // With nothing left to receive the form cannot be opened: an order of 5.000.000 that
            // is paid in full has a remainder of 0.
            b->setEnabled(f.receivable_remainder > 0);
            b->setText(st_->receipt_form_open ? QStringLiteral("Đóng form Thu AR")
                                              : QStringLiteral("Ghi nhận Thu cọc / AR"));
        }
        set_button_style(method_ck_, st_->receipt_method == "bank_transfer" ? "primary" : "outline", "sm");
        set_button_style(method_cash_, st_->receipt_method == "cash" ? "primary" : "outline", "sm");
        receipt_submit_->setText(busy() ? QStringLiteral("Đang ghi nhận...") : QStringLiteral("Xác nhận Thu AR"));
        // All three conditions are needed for page 1. If a reload brings back an order that was
        // cancelled meanwhile, the details return even though receipt_form_open is still true.
        lower_->setCurrentIndex(st_->receipt_form_open && rights_.record_receipt && !f.cancelled ? 1 : 0);
        // The close button stays usable between tasks even though it is no primary.
        close_->setEnabled(!busy());
    }

    // "so-ar-submit-btn".
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        const Result<std::int64_t> read = read_money_field(amount_->text().toStdString(), "Số tiền thu");
        if (!read) {
            show_error(read.error().message, amount_);
            return;
        }
        const std::int64_t amount = *read;
        // A field can parse correctly and still hold 0, which would store a receipt of no value,
        // so the amount is tested again after reading.
        if (amount <= 0) {
            show_error("Số tiền thu phải lớn hơn 0.", amount_);
            return;
        }
        auto date = parse_optional_date_input(date_->text().trimmed().toStdString());
        if (!date) {
            show_error(fmt::format("Ngày thu: {}", date.error().message), date_);
            return;
        }
        // Filled completely from the widgets before the task starts, because the job must not read
        // them. ref_id is the local order id; the cloud id travels beside it and is looked up
        // again by the task.
        b2b::DocumentPaymentInput input;
        input.direction = "ar";
        input.ref_type = "so";
        input.ref_id = st_->order.order.id;
        input.amount = amount;
        input.payment_date = *date;
        input.method = st_->receipt_method;
        input.bank_ref = reference_->text().trimmed().toStdString();
        input.note = note_->text().trimmed().toStdString();
        input.confirmed_by = confirmed_by_;
        const zarem::Actor actor = quotes_view_actor(*v);
        // The amount is also captured for the callback, so the message names what was posted and
        // not what the field holds by then.
        start_task(
            this,
            [db = v->database, actor, input, cloud_id = st_->order.order.cloud_id] {
                return record_so_receipt_task(db, actor, input, cloud_id);
            },
            [amount](SoDetailDialog& d, Result<SoReceiptOutcome> r) {
                // On failure the form stays open with everything typed still in it, so the user
                // can correct the entry and confirm again.
                if (!r) {
                    d.show_error(r.error().message);
                    return;
                }
                // Stored: the form closes and empties, so another press cannot post it twice.
                d.st_->receipt_form_open = false;
                d.st_->error.reset();
                // toggle_receipt_form fills these two again from the new figures when the form is
                // next opened.
                d.amount_->clear();
                d.reference_->clear();
                // Without a reload the old order and documents remain on screen; the separate
                // warning further down tells the user why the figures did not move.
                if (r->reload) {
                    if (r->reload->order) d.st_->order = std::move(*r->reload->order);
                    d.st_->documents = std::move(r->reload->documents);
                }
                // The list behind the dialog shows this order too and reads its own data, so it is
                // asked to load again. The view may be gone by now, hence the test.
                if (QuotesView* view = d.view()) reload_sales_order_list(*view);
                std::string text = fmt::format("Đã ghi nhận thu {} đ cho đơn hàng.", format_thousands_dot(amount));
                // A cloud warning changes the toast from success to warning, but the text still
                // begins by saying that the receipt was recorded, because it was.
                if (r->cloud_warning) text = fmt::format("{} (Cloud RPC: {})", text, *r->cloud_warning);
                if (r->cloud_warning) push_warning_toast(d.toast_window(), qstr(text));
                else push_success_toast(d.toast_window(), qstr(text));
                if (r->reload_error)
                    push_warning_toast(d.toast_window(),
                                       qstr(fmt::format("Đã ghi nhận thu tiền nhưng không tải lại được đơn hàng: {}",
                                                        *r->reload_error)));
                d.rebuild();
            });
    }

private:
    // ------------------------------------------------------------------
    // Drawing: the summary and the details are built again from the state;
    // the receipt inputs are made once and only shown or hidden.

    void rebuild() {
        // New content is built first and redraw comes last, since fresh buttons start with their
        // resting label and enabled. A button built during a running extension gets its "in
        // progress" label and its disabled state from that final step.
        replace(summary_slot_, summary_, build_summary());
        replace(details_slot_, details_, build_details());
        redraw();
    }

    // Room for content `width` px wide beside the dialog's margins and the
    // body's scroll bar, within the window.
    void widen_for(int width) {
        // Comes to 56 px, so content of 800 px asks for 856. In a window with room for 820 the
        // result is 820, and without a valid room there is no upper limit. The minimum width only
        // ever grows here, so a later rebuild with narrower content does not shrink the dialog.
        constexpr int kBeside = 2 * 16 + 24;
        const QRect room = dialog_room(*this);
        const int wanted = room.isValid() ? std::min(width + kBeside, room.width()) : width + kBeside;
        if (wanted > minimumWidth()) setMinimumWidth(wanted);
    }

    // The member pointer is passed by reference so that it follows the swap. It is null on the
    // first call, and as a QPointer it also turns null if the old widget was destroyed some other
    // way.
    static void replace(QVBoxLayout* slot, QPointer<QWidget>& current, QWidget* next) {
        // A button of the old content may be the one whose click is running.
        if (current) retire_widget(current);
        current = next;
        slot->addWidget(next);
    }

    // Closes the dialog and then runs the action on the view. The action must capture values and
    // not the dialog, which may no longer exist when the queued call runs.
    void close_then(std::function<void(QuotesView&)> action) {
        // Taken before accept, while the dialog is still sure to be there to ask. The pointer is
        // tested now and once more in the queued call, because the view can go away in between.
        QPointer<QuotesView> v = view();
        accept();
        if (!v) return;
        // After this dialog's own click has returned.
        QMetaObject::invokeMethod(
            v.data(), [v, action = std::move(action)] {
                if (v) action(*v);
            },
            Qt::QueuedConnection);
    }

    void close_and_ask(ShellRequest request) {
        close_then([request](QuotesView& v) { emit_shell_event(v, request); });
    }

    // Makes the whole upper part from the current state each time. Click handlers capture ids by
    // value, so they do not depend on an order that a reload may replace.
    QWidget* build_summary() {
        const SalesOrder& o = st_->order.order;
        // Before the documents arrive the ticket list is empty, so a remainder that depends on
        // returns can change at the rebuild that follows the load.
        const SoDetailFigures f = so_detail_figures(o, st_->documents.rma_tickets);
        auto* w = new QWidget();
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        l->addWidget(dialog_title_header(QStringLiteral("SO"), qstr(o.so_code),
                                         qstr(fmt::format("Khách hàng: {}", o.customer_name)), {}));
        // The four figures get a row of their own: beside the title they do not fit 760 px.
        auto* figures = new QHBoxLayout();
        figures->setSpacing(8);
        auto figure = [&](const char* label, const QString& value, const char* id) {
            auto* box = new QFrame();
            box->setFrameShape(QFrame::StyledPanel);
            auto* bl = new QVBoxLayout(box);
            bl->setContentsMargins(8, 4, 8, 4);
            bl->addWidget(muted(QString::fromUtf8(label)));
            bl->addWidget(text_label(value, QString::fromLatin1(id), "font-weight: 700;"));
            figures->addWidget(box, 1);
        };
        figure("Tổng đơn", money(o.total_amount), "so-det-fig-total");
        // Paid first, required second: "1.000.000 / 3.000.000 đ" means that one of three million
        // has come in.
        figure("Tiền cọc",
               qstr(fmt::format("{} / {} đ", format_thousands_dot(o.deposit_paid), format_thousands_dot(o.deposit_required))),
               "so-det-fig-deposit");
        figure("Đã thu", money(o.paid_amount), "so-det-fig-paid");
        figure("Còn phải thu", money(f.receivable_remainder), "so-det-fig-remainder");
        l->addLayout(figures);
        // The dialog widens (within the window) until the five steps show
        // whole; only a window too narrow for them leaves them scrolling
        // sideways on their own.
        auto* flow = new QScrollArea();
        flow->setObjectName(QStringLiteral("so-det-flow"));
        flow->setFrameShape(QFrame::NoFrame);
        flow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        flow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Lets the stepper stretch when the dialog is wider than it needs; below its minimum width
        // the horizontal bar appears.
        flow->setWidgetResizable(true);
        QWidget* stepper = build_flow(o);
        flow->setWidget(stepper);
        // The vertical bar is switched off, so the height has to cover the stepper's own hint. A
        // smaller value would cut the steps off with no way to scroll to the rest.
        flow->setFixedHeight(stepper->sizeHint().height() + 14);
        l->addWidget(flow);
        widen_for(stepper->sizeHint().width());

        l->addWidget(form_section_heading(QStringLiteral("Trạng thái & Thông tin đơn hàng")));
        auto* badges = new QHBoxLayout();
        badges->setSpacing(6);
        badges->addWidget(badge({std::string(so_status_label(o.status)), so_status_tone(o.status)}, true,
                                QStringLiteral("so-det-status")));
        badges->addWidget(badge(so_deposit_badge(o.deposit_status), false, QStringLiteral("so-det-deposit")));
        const std::string quote_code = trim_text(o.quote_code);
        if (!quote_code.empty()) {
            const QString text = qstr(fmt::format("BG gốc: {}", quote_code));
            // Only a quotation id of at least 1 can be opened. An order that carries just the code
            // shows it as a badge, so the reference is still readable.
            if (o.quote_id && *o.quote_id >= 1) {
                QPushButton* b = small_button(text, QStringLiteral("so-det-jump-bg"), "ghost");
                connect(b, &QPushButton::clicked, this, [this, id = *o.quote_id] {
                    ShellRequest r;
                    r.kind = ShellRequest::Kind::OpenQuote;
                    r.id = id;
                    close_and_ask(r);
                });
                badges->addWidget(b);
            } else {
                badges->addWidget(badge({fmt::format("BG gốc: {}", quote_code), BadgeTone::Neutral}, false,
                                        QStringLiteral("so-det-quote-badge")));
            }
        }
        // The receivables button needs a role outside purchasing and a customer id of at least 1;
        // the last flow step uses the same rule, and the two should change together.
        if (rights_.not_purchasing && o.customer_id && *o.customer_id >= 1) {
            QPushButton* b = small_button(QStringLiteral("Công nợ KH"), QStringLiteral("so-det-jump-cust"), "ghost");
            connect(b, &QPushButton::clicked, this, [this, id = *o.customer_id] { close_and_ask(receivables(id)); });
            badges->addWidget(b);
        }
        if (!is_blank(o.credit_override_by))
            badges->addWidget(badge({fmt::format("Ngoại lệ CN ({})", trim_text(o.credit_override_by)), BadgeTone::Info},
                                    false, QStringLiteral("so-det-override")));
        // Judged against the clock at the moment of drawing. The badge does not tick, so it
        // changes only when the summary is built again.
        if (auto held = so_reservation_badge(o, clock_now_instant()))
            badges->addWidget(badge(*held, false, QStringLiteral("so-det-reservation")));
        badges->addStretch(1);
        l->addLayout(badges);

        // A cancelled order gets no action row at all. refresh_controls copes with that because it
        // tests each lookup before using it.
        if (!f.cancelled) l->addWidget(build_actions(f));
        // The badge above needs only the name, whereas this box appears only when a reason was
        // stored as well.
        if (!is_blank(o.credit_override_by) && !is_blank(o.credit_override_reason))
            l->addWidget(tone_box(qstr(fmt::format("Ngoại lệ công nợ / cọc (duyệt bởi {}): {}",
                                                   trim_text(o.credit_override_by),
                                                   trim_text(o.credit_override_reason))),
                                  BadgeTone::Info, QStringLiteral("so-det-override-note")));
        return w;
    }

    // Goes through the text form to reach the Instant type that the hold badge compares with. If
    // the text could not be parsed, a default Instant is used instead of failing.
    static Instant clock_now_instant() { return parse_timestamp_text(utc_now_rfc3339()).value_or(Instant{}); }

    // Shared by the button in the badge row and the last flow step, so both send the same request.
    ShellRequest receivables(std::int64_t customer_id) const {
        ShellRequest r;
        r.kind = ShellRequest::Kind::OpenCustomerReceivables;
        r.id = customer_id;
        return r;
    }

    // Each step's hint and state come from its so_..._step function; this method adds what a click
    // does. A handler goes onto steps.back(), so it must directly follow the push of its own step.
    // The order's own step gets none, since its target is already open.
    QWidget* build_flow(const SalesOrder& o) {
        const auto& docs = st_->documents;
        auto step = [](const char* id, const char* label, const SoFlowStep& s) {
            FlowStep f;
            f.id = QString::fromLatin1(id);
            f.label = QString::fromUtf8(label);
            f.hint = qstr(s.text);
            f.state = s.state;
            return f;
        };
        std::vector<FlowStep> steps;
        steps.push_back(step("so-step-bg", "BG", so_quote_step(o)));
        if (o.quote_id && *o.quote_id >= 1)
            steps.back().on_click = [this, id = *o.quote_id] {
                ShellRequest r;
                r.kind = ShellRequest::Kind::OpenQuote;
                r.id = id;
                close_and_ask(r);
            };
        steps.push_back(step("so-step-so", "SO", so_order_step(o)));
        steps.push_back(step("so-step-po", "PO/GRN", so_purchase_step(o, docs.purchase_orders)));
        // Of several purchase orders the step opens the first. The order is copied into the
        // handler, so a later load may replace the document list without affecting it.
        if (rights_.not_sales && !docs.purchase_orders.empty())
            steps.back().on_click = [this, po = docs.purchase_orders.front().order] {
                ShellRequest r;
                r.kind = ShellRequest::Kind::OpenPurchaseOrder;
                r.id = po.id;
                r.code = po.po_code;
                close_and_ask(r);
            };
        steps.push_back(step("so-step-dn", "DN", so_delivery_step(o, docs.delivery_notes)));
        {
            // This step can be clicked in every case. With delivery notes the request carries the
            // id of the first; without one it carries the order's id in secondary_id. The code is
            // that of the sales order both times.
            ShellRequest r;
            r.kind = ShellRequest::Kind::OpenDeliveryNote;
            r.code = o.so_code;
            if (!docs.delivery_notes.empty()) r.id = docs.delivery_notes.front().note.id;
            else r.secondary_id = o.id;
            steps.back().on_click = [this, r] { close_and_ask(r); };
        }
        steps.push_back(step("so-step-ar", "AR/HĐĐT", so_receivable_step(o)));
        if (rights_.not_purchasing && o.customer_id && *o.customer_id >= 1)
            steps.back().on_click = [this, id = *o.customer_id] { close_and_ask(receivables(id)); };
        return document_flow_stepper(steps);
    }

    // Which buttons exist depends on role and order state, both known when drawing; whether they
    // are enabled or busy is left to refresh_controls. Called only for an order that is not
    // cancelled.
    QWidget* build_actions(const SoDetailFigures& f) {
        const SalesOrder& o = st_->order.order;
        auto* w = new QWidget();
        w->setObjectName(QStringLiteral("so-det-actions"));
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        // Creating the note and asking for dispatch are tested separately, so a role holding both
        // rights sees both buttons. Neither appears once there is nothing left to deliver.
        if (f.something_to_deliver && rights_.warehouse) {
            QPushButton* b = small_button(QStringLiteral("Lập Phiếu xuất (DN)"), QStringLiteral("so-det-create-dn"),
                                          "primary");
            connect(b, &QPushButton::clicked, this, [this, id = o.id, code = o.so_code] {
                ShellRequest r;
                r.kind = ShellRequest::Kind::CreateDeliveryNoteForOrder;
                r.id = id;
                r.code = code;
                close_and_ask(r);
            });
            l->addWidget(b);
        }
        if (f.something_to_deliver && rights_.request_dispatch) {
            QPushButton* b =
                small_button(QStringLiteral("Yêu cầu xuất kho"), QStringLiteral("so-det-req-dispatch"), "primary");
            connect(b, &QPushButton::clicked, this, [this] {
                // The bundle is copied at the click and moves into the queued action, because the
                // next dialog is opened after this one has been accepted. It therefore works on
                // the order as it was shown here.
                close_then([bundle = st_->order](QuotesView& v) { open_request_dispatch_dialog(v, bundle); });
            });
            l->addWidget(b);
        }
        if (rights_.edit_order) {
            QPushButton* b = small_button(QStringLiteral("Sửa SO"), QStringLiteral("so-det-edit-meta"));
            connect(b, &QPushButton::clicked, this, [this] {
                close_then([bundle = st_->order](QuotesView& v) { open_edit_so_meta_dialog(v, bundle); });
            });
            l->addWidget(b);
        }
        // Extending makes sense only while stock is held, so an order with tot_res at or near zero
        // has no such button.
        if (o.tot_res > kZeroQty && rights_.extend) {
            QPushButton* b = small_button(QStringLiteral("Gia hạn giữ kho (+72h)"), QStringLiteral("so-det-extend-72h"));
            connect(b, &QPushButton::clicked, this, [this] { start_extension(); });
            l->addWidget(b);
        }
        if (rights_.record_receipt) {
            QPushButton* b =
                small_button(QStringLiteral("Ghi nhận Thu cọc / AR"), QStringLiteral("so-det-toggle-ar"), "primary");
            // As wide as its wider label: the press that changes it moves nothing beside it.
            b->ensurePolished();
            // Read after ensurePolished, so that the style's font and padding are part of both
            // measurements. Measuring earlier could give a width too small for the styled label.
            int widest = b->sizeHint().width();
            b->setText(QStringLiteral("Đóng form Thu AR"));
            widest = std::max(widest, b->sizeHint().width());
            b->setText(literal_mnemonic_text(QStringLiteral("Ghi nhận Thu cọc / AR")));
            b->setMinimumWidth(widest);
            connect(b, &QPushButton::clicked, this, [this] { toggle_receipt_form(); });
            l->addWidget(b);
        }
        l->addStretch(1);
        return w;
    }

    // Builds the lower part from the state: customer line, note, order lines, totals and then the
    // documents. It has no controls that hold typed input, so throwing it away at each rebuild
    // loses nothing.
    QWidget* build_details() {
        const SalesOrder& o = st_->order.order;
        const SoDetailFigures f = so_detail_figures(o, st_->documents.rma_tickets);
        auto* w = new QWidget();
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        // Blank and whitespace-only values become a dash, so each label in the line is followed by
        // something.
        auto dash = [](std::string_view s) { return is_blank(s) ? std::string("—") : trim_text(s); };
        l->addWidget(text_label(qstr(fmt::format("Khách hàng: {}  •  Số PO KH: {}  •  Người lập: {}",
                                                 dash(o.customer_name), dash(o.customer_po_no),
                                                 dash(o.created_by_name))),
                                QStringLiteral("so-det-info")));
        if (!is_blank(o.note))
            l->addWidget(muted(qstr(fmt::format("Ghi chú: {}", trim_text(o.note))), QStringLiteral("so-det-note")));

        l->addWidget(form_section_heading(
            qstr(fmt::format("Danh sách hạng mục ({} dòng)", format_count(st_->order.items.size())))));
        l->addWidget(build_lines(f.whole_order_discount));
        l->addWidget(build_totals(o, f));

        // Placed above the documents because the sections below are then drawn from whatever the
        // state held before the failed load.
        if (st_->load_error) l->addWidget(danger_notice_box(qstr(*st_->load_error)));
        build_documents(l);
        return w;
    }

    // One heading row and then one row for each order line. Cells are placed by a running column
    // counter, so they must be added in the same order as the headings.
    QWidget* build_lines(bool whole_discount) {
        auto* grid_holder = new QWidget();
        grid_holder->setObjectName(QStringLiteral("so-det-lines"));
        auto* g = new QGridLayout(grid_holder);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(10);
        std::vector<QString> heads = {"#", "Hàng hóa", "ĐVT", "Đơn giá", "Giá sau CK", "VAT%", "Đặt/Giữ/Giao/HĐ"};
        // The cost column is present only for roles that may see costs. The row loop tests the
        // same right at the same position; if the two differed, every later cell would sit under
        // the wrong heading.
        if (rights_.view_cost) heads.push_back(QStringLiteral("Giá vốn"));
        heads.push_back(QStringLiteral("Thành tiền"));
        for (std::size_t c = 0; c < heads.size(); ++c) {
            auto* h = text_label(heads[c], heads[c] == QStringLiteral("Giá vốn") ? QStringLiteral("so-det-col-cost") : QString(),
                                 "font-weight: 600;");
            h->setWordWrap(false);
            g->addWidget(h, 0, static_cast<int>(c));
        }
        // The item's name takes the room; units, prices, quantities and
        // amounts are read on one line ("8.500.000", never "8." over "500.000").
        g->setColumnStretch(1, 1);
        // Right-aligned, so digits of equal place value line up down the column.
        const auto figure = [](const QString& text, const QString& id = {}) {
            QLabel* l = text_label(text, id);
            l->setWordWrap(false);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return l;
        };
        int row = 1;
        for (const SalesOrderItem& line : st_->order.items) {
            const SoDetailLineCells cells = so_detail_line_cells(line, whole_discount);
            int c = 0;
            g->addWidget(text_label(QString::number(row)), row, c++);
            QString name = qstr(line.item_name);
            const QString sku_line = is_blank(line.sku) ? QString() : qstr(fmt::format("SKU: {}", trim_text(line.sku)));
            if (!sku_line.isEmpty()) name += QLatin1Char('\n') + sku_line;
            QLabel* name_label = text_label(name);
            // The name wraps; the code is one word and never splits: the
            // column keeps the room its SKU line needs.
            if (!sku_line.isEmpty()) {
                name_label->ensurePolished();
                // Measured with the polished font, because the style can change it. The 2 px keep
                // a small reserve beyond the measured text.
                name_label->setMinimumWidth(name_label->fontMetrics().horizontalAdvance(sku_line) + 2);
            }
            g->addWidget(name_label, row, c++);
            QLabel* unit = text_label(is_blank(line.unit) ? QStringLiteral("—") : qstr(trim_text(line.unit)));
            unit->setWordWrap(false);
            g->addWidget(unit, row, c++);
            g->addWidget(figure(qstr(format_thousands_dot(line.unit_price))), row, c++);
            // Grid row 0 is the heading, so lines start at row 1 while their ids count from 0: the
            // first line's net price is index 0.
            g->addWidget(figure(qstr(format_thousands_dot(cells.net_price)), indexed_id("so-det-net", row - 1)), row,
                         c++);
            g->addWidget(figure(qstr(fmt::format("{}%", line.vat_percent))), row, c++);
            // The order is ordered, reserved, delivered, invoiced, matching the heading.
            // "10/4/6/0" means ten ordered, four held, six delivered and none invoiced.
            g->addWidget(figure(qstr(fmt::format("{}/{}/{}/{}", format_quantity(line.ordered_qty),
                                                 format_quantity(line.reserved_qty), format_quantity(line.delivered_qty),
                                                 format_quantity(line.invoiced_qty)))),
                         row, c++);
            if (rights_.view_cost) g->addWidget(figure(qstr(format_thousands_dot(line.estimated_cost_price))), row, c++);
            g->addWidget(figure(qstr(format_thousands_dot(cells.value)), indexed_id("so-det-value", row - 1)), row,
                         c++);
            ++row;
        }
        return grid_holder;
    }

    QWidget* build_totals(const SalesOrder& o, const SoDetailFigures& f) {
        auto* w = new QWidget();
        w->setObjectName(QStringLiteral("so-det-totals"));
        auto* g = new QGridLayout(w);
        g->setContentsMargins(0, 0, 0, 0);
        g->setColumnStretch(0, 1);
        int row = 0;
        // Writes one label and value pair and moves row on by one, so a line that is left out,
        // such as the return credit, leaves no gap.
        auto add = [&](const char* label, const QString& value, const char* id, const char* css = nullptr) {
            g->addWidget(text_label(QString::fromUtf8(label)), row, 0);
            auto* v = text_label(value, QString::fromLatin1(id), css);
            v->setWordWrap(false);
            v->setAlignment(Qt::AlignRight);
            g->addWidget(v, row, 1);
            ++row;
        };
        add("Tạm tính", money(o.subtotal), "so-det-subtotal");
        add("Chiết khấu", qstr(format_deduction_dot(o.discount_amount) + " đ"), "so-det-discount");
        add("Thuế VAT", money(o.vat_amount), "so-det-vat");
        add("Tổng cộng", money(o.total_amount), "so-det-total", "font-weight: 700;");
        add("Đã thu", money(o.paid_amount), "so-det-paid", "color: #16a34a;");
        // The return credit appears only from 1 đ upwards. The minus sign is put in by the text,
        // so the value itself is expected as a positive amount.
        if (f.returns_credit >= 1)
            add("Giảm trừ RMA (Trả hàng)", qstr(fmt::format("-{} đ", format_thousands_dot(f.returns_credit))),
                "so-det-returns", "color: #d97706;");
        // Orange while something is still owed; at 0 or below the line turns green.
        add("Còn phải thu", money(f.receivable_remainder), "so-det-remainder",
            f.receivable_remainder > 0 ? "color: #d97706; font-weight: 600;" : "color: #16a34a; font-weight: 600;");
        return w;
    }

    // Appends four numbered sections straight to the details column. While the load runs, the
    // loops over the documents do not start and the "none" lines are held back, so an unfinished
    // load is not shown as an order without documents.
    void build_documents(QVBoxLayout* l) {
        const auto& docs = st_->documents;
        const bool loading = st_->loading_documents;
        // 1. Delivery notes.
        l->addWidget(form_section_heading(qstr(fmt::format("1. Phiếu xuất kho (DN) ({})", format_count(docs.delivery_notes.size())))));
        if (loading) {
            l->addWidget(muted(QStringLiteral("Đang tải chứng từ liên kết..."), QStringLiteral("so-det-loading")));
        } else if (docs.delivery_notes.empty()) {
            l->addWidget(muted(QStringLiteral("Chưa có phiếu xuất kho (DN) nào cho đơn hàng này.")));
        }
        for (std::size_t i = 0; !loading && i < docs.delivery_notes.size(); ++i) {
            const auto& n = docs.delivery_notes[i];
            double qty = 0;
            // Adds up all lines of the note, whatever the goods: lines of 3 and 2 show as 5.
            for (const auto& item : n.items) qty += item.delivered_qty;
            QFrame* c = card();
            c->setObjectName(indexed_id("so-det-dn-card", i));
            auto* cl = new QVBoxLayout(c);
            auto* head = new QHBoxLayout();
            head->addWidget(text_label(qstr(n.note.dn_code), {}, "font-weight: 600;"));
            head->addWidget(badge(so_delivery_note_badge(n.note), true, indexed_id("so-det-dn-status", i)));
            head->addStretch(1);
            QPushButton* open = small_button(QStringLiteral("Mở DN"), indexed_id("so-det-open-dn", i));
            // Sends both ids: the note's own in id and the sales order's in secondary_id. They are
            // copied, since n refers into a list that a later load replaces.
            connect(open, &QPushButton::clicked, this, [this, id = n.note.id, so = st_->order.order.id, code = n.note.dn_code] {
                ShellRequest r;
                r.kind = ShellRequest::Kind::OpenDeliveryNote;
                r.secondary_id = so;
                r.id = id;
                r.code = code;
                close_and_ask(r);
            });
            head->addWidget(open);
            cl->addLayout(head);
            cl->addWidget(muted(qstr(fmt::format(
                "Ngày giao: {} • SL: {}",
                is_blank(n.note.delivery_date) ? std::string("—") : format_date_dmy(n.note.delivery_date),
                format_quantity(qty)))));
            if (!is_blank(n.note.receiver_name))
                cl->addWidget(muted(qstr(fmt::format("Nhận: {}", trim_text(n.note.receiver_name)))));
            // An invoice number decides between the two badges; the date is added only when there
            // is one, so a number without a date still counts as invoiced.
            if (!is_blank(n.note.einvoice_no)) {
                std::string t = fmt::format("HĐĐT: {}", trim_text(n.note.einvoice_no));
                if (!is_blank(n.note.einvoice_date)) t += fmt::format(" ({})", format_date_dmy(n.note.einvoice_date));
                cl->addWidget(badge({t, BadgeTone::Success}));
            } else {
                cl->addWidget(badge({"Chưa gắn HĐĐT", BadgeTone::Neutral}));
            }
            l->addWidget(c);
        }

        // 2. Purchase orders.
        l->addWidget(form_section_heading(
            qstr(fmt::format("2. Đơn mua Backorder (PO) ({})", format_count(loading ? 0 : docs.purchase_orders.size())))));
        if (!loading && docs.purchase_orders.empty())
            l->addWidget(muted(QStringLiteral("Không có đơn mua Backorder (PO) liên kết.")));
        for (std::size_t i = 0; !loading && i < docs.purchase_orders.size(); ++i) {
            const auto& p = docs.purchase_orders[i];
            // Summed over all lines of the purchase order: 10 and 5 ordered with 10 and 2 received
            // is shown as "12/15".
            double ordered = 0, received = 0;
            for (const auto& item : p.items) {
                ordered += item.ordered_qty;
                received += item.received_qty;
            }
            QFrame* c = card();
            c->setObjectName(indexed_id("so-det-po-card", i));
            auto* cl = new QVBoxLayout(c);
            auto* head = new QHBoxLayout();
            head->addWidget(text_label(qstr(p.order.po_code), {}, "font-weight: 600;"));
            head->addWidget(badge(so_purchase_order_badge(p.order.status), true));
            head->addStretch(1);
            // The card is shown to every role that reaches it, but opening the purchase order is
            // kept from sales, the same rule as for the flow step.
            if (rights_.not_sales) {
                QPushButton* open = small_button(QStringLiteral("Mở PO"), indexed_id("so-det-open-po", i));
                connect(open, &QPushButton::clicked, this, [this, id = p.order.id, code = p.order.po_code] {
                    ShellRequest r;
                    r.kind = ShellRequest::Kind::OpenPurchaseOrder;
                    r.id = id;
                    r.code = code;
                    close_and_ask(r);
                });
                head->addWidget(open);
            }
            cl->addLayout(head);
            // Supplier and order total reveal purchasing terms, so both follow the right to see
            // costs; the expected date and the received quantities do not.
            if (rights_.view_cost && !is_blank(p.order.supplier_name))
                cl->addWidget(muted(qstr(fmt::format("NCC: {}", trim_text(p.order.supplier_name))),
                                    indexed_id("so-det-po-supplier", i)));
            if (!is_blank(p.order.expected_date))
                cl->addWidget(muted(qstr(fmt::format("Dự kiến về: {}", format_date_dmy(p.order.expected_date)))));
            cl->addWidget(muted(qstr(fmt::format("Nhận: {}/{}", format_quantity(received), format_quantity(ordered)))));
            if (rights_.view_cost)
                cl->addWidget(text_label(money(p.order.total_amount), indexed_id("so-det-po-total", i)));
            l->addWidget(c);
        }

        // 3. Return and warranty tickets; supplier returns only for those who see costs.
        std::vector<const RmaTicket*> tickets;
        // Collects pointers into the state's list instead of copies. They are used only within
        // this call, during which the list does not change. The heading counts this filtered list,
        // so it does not hint at a ticket the role cannot see.
        for (const auto& t : docs.rma_tickets)
            if (rights_.view_cost || t.ticket_type != "rtv") tickets.push_back(&t);
        l->addWidget(form_section_heading(
            qstr(fmt::format("3. Phiếu bảo hành / Trả hàng (RMA) ({})", format_count(loading ? 0 : tickets.size())))));
        if (!loading && tickets.empty()) l->addWidget(muted(QStringLiteral("Không có phiếu RMA / bảo hành liên kết.")));
        for (std::size_t i = 0; !loading && i < tickets.size(); ++i) {
            const RmaTicket& t = *tickets[i];
            QFrame* c = card();
            c->setObjectName(indexed_id("so-det-rma-card", i));
            auto* cl = new QVBoxLayout(c);
            auto* head = new QHBoxLayout();
            head->addWidget(text_label(qstr(t.rma_code), {}, "font-weight: 600;"));
            head->addWidget(badge({rma_status_label(t.status), so_rma_status_tone(t.status)}));
            head->addStretch(1);
            QPushButton* open = small_button(QStringLiteral("Mở RMA"), indexed_id("so-det-open-rma", i));
            // Captures the id and code by value and not the ticket reference, which would dangle
            // once the documents are replaced.
            connect(open, &QPushButton::clicked, this, [this, id = t.id, code = t.rma_code] {
                ShellRequest r;
                r.kind = ShellRequest::Kind::OpenRmaTicket;
                r.id = id;
                r.code = code;
                close_and_ask(r);
            });
            head->addWidget(open);
            cl->addLayout(head);
            cl->addWidget(muted(qstr(
                fmt::format("{} • {} (SL: {})", rma_kind_label(t.ticket_type), t.item_name, format_quantity(t.qty)))));
            if (!is_blank(t.serial_no)) cl->addWidget(muted(qstr(fmt::format("SN: {}", trim_text(t.serial_no)))));
            if (t.credit_note_amount >= 1)
                cl->addWidget(text_label(qstr(fmt::format("Giảm trừ: -{} đ", format_thousands_dot(t.credit_note_amount))),
                                         {}, "color: #d97706;"));
            l->addWidget(c);
        }

        // 4. Receipts.
        const auto& pays = docs.payments;
        // Voided receipts stay in the list and are counted apart. Five records with two voided
        // read "3 hiệu lực · 2 đã hủy"; with none voided the heading shows the plain count.
        const std::size_t voided = static_cast<std::size_t>(
            std::count_if(pays.begin(), pays.end(), [](const PaymentRecord& p) { return is_voided_status(p.status); }));
        const std::size_t n = loading ? 0 : pays.size();
        const std::string heading =
            voided == 0 || loading ? fmt::format("4. Lịch sử Thu tiền (AR) ({})", format_count(n))
                                   : fmt::format("4. Lịch sử Thu tiền (AR) ({} hiệu lực · {} đã hủy)", n - voided, voided);
        QWidget* h = form_section_heading(qstr(heading));
        h->setObjectName(QStringLiteral("so-det-receipts-heading"));
        l->addWidget(h);
        if (!loading && pays.empty()) l->addWidget(muted(QStringLiteral("Chưa có lịch sử thu tiền (AR) cho đơn hàng này.")));
        for (std::size_t i = 0; !loading && i < pays.size(); ++i) {
            const PaymentRecord& p = pays[i];
            const bool is_void = is_voided_status(p.status);
            // Direction is compared without regard to case or surrounding spaces. Everything else
            // in this list is treated as money received.
            const bool refund = equals_ignore_ascii_case(trim_text(p.direction), "ar_refund");
            QFrame* c = card();
            c->setObjectName(indexed_id("so-det-pay-card", i));
            auto* cl = new QHBoxLayout(c);
            auto* left = new QVBoxLayout();
            auto* head = new QHBoxLayout();
            head->addWidget(text_label(is_blank(p.payment_date) ? QStringLiteral("—") : qstr(format_date_dmy(p.payment_date))));
            head->addWidget(badge({payment_method_label(p.method), BadgeTone::Neutral}));
            if (refund) head->addWidget(badge({"Hoàn tiền", BadgeTone::Warning}));
            if (is_void) head->addWidget(badge({"Đã hủy (Void)", BadgeTone::Danger}));
            head->addStretch(1);
            left->addLayout(head);
            // Only the parts that hold text are collected, so a receipt with few details makes a
            // shorter card without blank lines.
            std::vector<std::string> parts;
            if (!is_blank(p.bank_ref)) parts.push_back(fmt::format("Ref: {}", trim_text(p.bank_ref)));
            if (!is_blank(p.confirmed_by)) parts.push_back(fmt::format("XN: {}", trim_text(p.confirmed_by)));
            if (!is_blank(p.note)) parts.push_back(trim_text(p.note));
            for (const auto& part : parts) left->addWidget(muted(qstr(part)));
            if (is_void) {
                // Covers the four combinations of reason and person: both, either one alone, or
                // neither, in which case no line is added.
                const std::string reason = trim_text(p.void_reason), by = trim_text(p.voided_by);
                std::string t;
                if (!reason.empty() && !by.empty()) t = fmt::format("Lý do hủy: {} ({})", reason, by);
                else if (!reason.empty()) t = fmt::format("Lý do hủy: {}", reason);
                else if (!by.empty()) t = fmt::format("Hủy bởi: {}", by);
                if (!t.empty()) left->addWidget(muted(qstr(t), indexed_id("so-det-pay-void", i)));
            }
            cl->addLayout(left, 1);
            QLabel* amount = nullptr;
            // Void is tested before refund, so a voided refund is grey and without a sign: it no
            // longer moves money either way. Refunds get a minus in red and receipts a plus in
            // green.
            if (is_void) amount = text_label(money(p.amount), indexed_id("so-det-pay-amount", i), "color: palette(mid);");
            else if (refund)
                amount = text_label(qstr(fmt::format("-{} đ", format_thousands_dot(p.amount))),
                                    indexed_id("so-det-pay-amount", i), "color: #dc2626; font-weight: 700;");
            else
                amount = text_label(qstr(fmt::format("+{} đ", format_thousands_dot(p.amount))),
                                    indexed_id("so-det-pay-amount", i), "color: #16a34a; font-weight: 700;");
            amount->setWordWrap(false);
            cl->addWidget(amount);
            l->addWidget(c);
        }
    }

    // ------------------------------------------------------------------
    // The receipt form and the stock-hold extension

    QWidget* build_receipt_form() {
        // Called once, from the constructor. Because rebuild leaves this page alone, text being
        // typed survives a reload that finishes meanwhile.
        receipt_form_ = new QFrame();
        receipt_form_->setObjectName(QStringLiteral("so-ar-form"));
        receipt_form_->setFrameShape(QFrame::StyledPanel);
        auto* l = new QVBoxLayout(receipt_form_);
        l->setContentsMargins(8, 6, 8, 6);
        l->setSpacing(6);
        // The title beside the methods, two fields a row, the confirm button
        // at the end of the second and the refusal under them: every input
        // and the button show in the room the details leave under the actions.
        auto* methods = new QHBoxLayout();
        QLabel* title = text_label(QStringLiteral("Ghi nhận Thu cọc / Thanh toán AR cho SO"), {}, "font-weight: 600;");
        title->setWordWrap(false);
        methods->addWidget(title);
        methods->addSpacing(8);
        method_ck_ = small_button(QStringLiteral("Chuyển khoản"), QStringLiteral("so-ar-m-ck"));
        method_cash_ = small_button(QStringLiteral("Tiền mặt"), QStringLiteral("so-ar-m-cash"));
        connect(method_ck_, &QPushButton::clicked, this, [this] {
            // The choice is stored in the state, and redraw then restyles both buttons from it, so
            // exactly one of them looks chosen.
            st_->receipt_method = "bank_transfer";
            redraw();
        });
        connect(method_cash_, &QPushButton::clicked, this, [this] {
            st_->receipt_method = "cash";
            redraw();
        });
        methods->addWidget(method_ck_);
        methods->addWidget(method_cash_);
        methods->addStretch(1);
        l->addLayout(methods);

        amount_ = new QLineEdit();
        amount_->setObjectName(QStringLiteral("so-ar-amount"));
        amount_->setPlaceholderText(QStringLiteral("Số tiền thu (VNĐ)"));
        // Today's date is filled in when the dialog is made. Opening and closing the form does not
        // set it again, so a date chosen by the user stays.
        date_ = new QLineEdit(qstr(format_date_dmy(today_date_text())));
        date_->setObjectName(QStringLiteral("so-ar-date"));
        date_->setPlaceholderText(QStringLiteral("DD/MM/YYYY"));
        reference_ = new QLineEdit();
        reference_->setObjectName(QStringLiteral("so-ar-ref"));
        reference_->setPlaceholderText(QStringLiteral("Mã GD ngân hàng / Nội dung CK"));
        note_ = new QLineEdit();
        note_->setObjectName(QStringLiteral("so-ar-note"));
        note_->setPlaceholderText(QStringLiteral("Ghi chú phiếu thu..."));
        // Typing a new amount or date clears the last message.
        for (QLineEdit* input : {amount_, date_})
            connect(input, &QLineEdit::textEdited, this, [this] {
                // textEdited fires for typing and not for setText or clear, so values filled in by
                // code do not come through here. With no message showing there is nothing to
                // redraw.
                if (!error()) return;
                st_->error.reset();
                redraw();
            });
        auto* fields = new QGridLayout();
        fields->setHorizontalSpacing(10);
        fields->setVerticalSpacing(6);
        fields->setColumnStretch(0, 1);
        fields->setColumnStretch(1, 1);
        fields->addWidget(required_label_input_field(QStringLiteral("Số tiền thu (VNĐ)"), true, amount_), 0, 0);
        auto* date_row = new QWidget();
        auto* dl = new QHBoxLayout(date_row);
        dl->setContentsMargins(0, 0, 0, 0);
        dl->addWidget(date_, 1);
        // The chips' callback keeps a guarded pointer, so a call arriving after the field is gone
        // does nothing.
        QPointer<QLineEdit> date_guard(date_);
        for (QPushButton* chip : quick_date_chips(QStringLiteral("so-ar-date"), [date_guard](const QString& t) {
                 if (date_guard) date_guard->setText(t);
             }))
            dl->addWidget(chip);
        fields->addWidget(required_label_field(QStringLiteral("Ngày thu (DD/MM/YYYY)"), false, date_row), 0, 1);
        fields->addWidget(required_label_input_field(QStringLiteral("Mã giao dịch / Nội dung CK"), false, reference_), 1, 0);
        receipt_submit_ = small_button(QStringLiteral("Xác nhận Thu AR"), QStringLiteral("so-ar-submit-btn"), "primary");
        connect(receipt_submit_, &QPushButton::clicked, this, [this] {
            // A second press while a receipt is being posted is ignored here; otherwise it would
            // start another posting of the same amount.
            if (!busy()) submit();
        });
        // As wide as its busy label, which it shows while the receipt is posted.
        {
            receipt_submit_->ensurePolished();
            int widest = receipt_submit_->sizeHint().width();
            receipt_submit_->setText(QStringLiteral("Đang ghi nhận..."));
            widest = std::max(widest, receipt_submit_->sizeHint().width());
            receipt_submit_->setText(QStringLiteral("Xác nhận Thu AR"));
            receipt_submit_->setMinimumWidth(widest);
        }
        auto* note_row = new QWidget();
        auto* nl = new QHBoxLayout(note_row);
        nl->setContentsMargins(0, 0, 0, 0);
        nl->setSpacing(8);
        nl->addWidget(required_label_input_field(QStringLiteral("Ghi chú"), false, note_), 1);
        nl->addWidget(receipt_submit_, 0, Qt::AlignBottom);
        fields->addWidget(note_row, 1, 1);
        l->addLayout(fields);
        // The base dialog's error box is placed on this page, so a message set while the details
        // are showing would not be seen. The extension reports through toasts for that reason.
        l->addWidget(error_box());
        return receipt_form_;
    }

    // Switches the state and leaves the change of page to the drawing step. The amount and the
    // reference are filled only on opening and replace whatever was in the fields.
    void toggle_receipt_form() {
        if (!st_->receipt_form_open) {
            const SoDetailFigures f = so_detail_figures(st_->order.order, st_->documents.rma_tickets);
            // An open deposit comes first. With 2.000.000 of the deposit outstanding and 9.000.000
            // receivable the field starts at 2.000.000; once the deposit is covered it starts at
            // the full remainder.
            const std::int64_t prefill = f.deposit_remainder > 0 ? f.deposit_remainder : f.receivable_remainder;
            amount_->setText(QString::fromStdString(format_thousands_dot(prefill)));
            reference_->setText(qstr(format_receipt_transfer_note(st_->order.order.so_code, f.deposit_remainder)));
        }
        st_->receipt_form_open = !st_->receipt_form_open;
        // Cleared in both directions, so a message from an earlier attempt does not greet the user
        // at the next opening.
        st_->error.reset();
        // Queued: the toggle button is redrawn, never deleted under its own click.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

    void start_extension() {
        QuotesView* v = view();
        // The flag stops a second start while one is running. This matters because each successful
        // run adds another 72 hours.
        if (!v || st_->extending_reservation) return;
        // Set before redraw, so the button is disabled and shows its running label before the job
        // begins.
        st_->extending_reservation = true;
        redraw();
        const zarem::Actor actor = quotes_view_actor(*v);
        run_in_background(
            this,
            [db = v->database, actor, id = st_->order.order.id] { return extend_so_reservation_task(db, actor, id); },
            [code = st_->order.order.so_code](SoDetailDialog& d, Result<SoExtensionOutcome> r) {
                // Reset first, for both outcomes, so that the button can be used again after an
                // error.
                d.st_->extending_reservation = false;
                if (!r) {
                    push_warning_toast(d.toast_window(), qstr(fmt::format("Lỗi gia hạn giữ kho: {}", r.error().message)));
                    // Nothing of the order has changed, so updating the controls is enough and the
                    // content is not rebuilt.
                    d.redraw();
                    return;
                }
                if (r->order) d.st_->order = std::move(*r->order);
                if (QuotesView* view = d.view()) reload_sales_order_list(*view);
                // If the stored end cannot be turned into a local time, its raw text is shown, so
                // the message still names an end.
                const auto shown = format_timestamp_vn(r->new_end);
                std::string text = fmt::format("Đã gia hạn giữ kho +72h cho {} đến {}.", code,
                                               shown ? shown->text : r->new_end);
                push_success_toast(d.toast_window(), qstr(text));
                // The new end is stored: a failed reload only warns, a retry would add 72 more hours.
                if (r->reload_error)
                    push_warning_toast(d.toast_window(),
                                       qstr(fmt::format("Đã gia hạn giữ kho nhưng không tải lại được đơn hàng: {}",
                                                        *r->reload_error)));
                d.rebuild();
            });
    }

    // Added to the dialog's own layout and not to its body, so it is made once and is not touched
    // by a rebuild. refresh_controls finds the export buttons by name and reaches the close button
    // through close_.
    QWidget* build_footer() {
        auto* row = new QWidget();
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        QPushButton* pdf = small_button(QStringLiteral("In SO (PDF)"), QStringLiteral("so-detail-export-pdf"));
        QPushButton* xlsx = small_button(QStringLiteral("Xuất SO (Excel)"), QStringLiteral("so-detail-export-excel"));
        close_ = small_button(QStringLiteral("Đóng"), QStringLiteral("so-detail-close"));
        connect(pdf, &QPushButton::clicked, this, [this] {
            // The export gets the order's id and code, not the bundle shown here. Both are read
            // from the state at the click.
            if (QuotesView* v = view()) export_sales_order_pdf(*v, st_->order.order.id, st_->order.order.so_code);
        });
        connect(xlsx, &QPushButton::clicked, this, [this] {
            if (QuotesView* v = view()) export_sales_order_xlsx(*v, st_->order.order.id, st_->order.order.so_code);
        });
        connect(close_, &QPushButton::clicked, this, &SoDetailDialog::reject);
        l->addWidget(pdf);
        l->addWidget(xlsx);
        l->addStretch(1);
        l->addWidget(close_);
        return row;
    }

    std::shared_ptr<SoDetailDialogState> st_;
    // Decides which buttons, columns and tickets are built at all, so a change of role would show
    // only in a newly opened dialog.
    SoDetailRights rights_;
    std::string confirmed_by_;
    // The two slots last as long as the dialog; only the widget inside each is exchanged.
    QVBoxLayout* summary_slot_ = nullptr;
    QVBoxLayout* details_slot_ = nullptr;
    QPointer<QWidget> summary_;
    QPointer<QWidget> details_;
    // These raw pointers stay valid because the form and footer are built once in the constructor
    // and no rebuild replaces them, unlike the guarded pointers above.
    QFrame* receipt_form_ = nullptr;
    QStackedLayout* lower_ = nullptr;
    QPushButton* method_ck_ = nullptr;
    QPushButton* method_cash_ = nullptr;
    QPushButton* receipt_submit_ = nullptr;
    QPushButton* close_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QLineEdit* note_ = nullptr;
};

}  // namespace

// QDialog::open returns at once, so the dialog appears with the bundle it was given and the load
// starts right after. The state is made new for each opening, so no typed value or error carries
// over from an earlier one.
void open_so_detail_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle) {
    auto* dialog = new SoDetailDialog(view, bundle, std::make_shared<SoDetailDialogState>());
    dialog->open();
    dialog->start_load();
}

}  // namespace zarem::ui::quote_builder
