/*
 * Builds and drives the modal desk where one customer's receivables are looked up, turned into a
 * VietQR code, receipted and exported. What the desk shows is kept in st_: the constructor makes
 * the lasting widgets, start_customer_ar_load() asks for the data, finish_customer_ar_load()
 * stores it, and refresh() redraws the replaceable sections from it. Actions that change st_
 * redraw afterwards, so the sections mirror the state, while the input boxes hold their own typed
 * text. Receipts and document files are written through run_in_background on copied inputs, with
 * st_.saving set meanwhile to hold back other writes. A recorded or voided receipt ends in a fresh
 * load, not in a local correction of the sums.
 */
#include "ui/customers/customer_ar_dialog.h"
#include "ui/common/fitted_figure.h"
#include "ui/common/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/document_payments.h"
#include "db/record_cloud_ids.h"
#include "export/export_labels.h"
#include "models/customer_code.h"
#include "models/permissions.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/file_chooser.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customer_ar_documents.h"
#include "ui/customers/customers_view.h"
#include "ui/customers/void_payment_dialog.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// The plain space before "đ" is a place where a wrapping label may break the line; money_kept()
// below joins the two with a non-breaking space.
std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }
// In a line that wraps: the sum and its "đ" go on to the next line together.
std::string money_kept(std::int64_t v) { return format_thousands_dot(v) + "\u00a0đ"; }

// Guards loader_slot(). Both this and the slot are function statics, made on first use, so setting
// a loader does not depend on the order in which globals of different files are built.
QMutex& loader_mutex() {
    static QMutex m;
    return m;
}
CustomerArLoader& loader_slot() {
    static CustomerArLoader loader;
    return loader;
}
// Hands out a copy taken under the lock, so the load itself runs without holding the mutex, and a
// loader set later does not disturb a load already started. An empty slot means the standard
// load_customer_ar_data.
CustomerArLoader current_loader() {
    QMutexLocker lock(&loader_mutex());
    if (loader_slot()) return loader_slot();
    return load_customer_ar_data;
}

// The base of nearly all text on the desk. Plain text is forced because QLabel otherwise guesses
// the format, and a customer name or note with tags in it would be drawn as markup. Wrapping is on
// from the start; callers that need one line switch it off again, as build_aging() does.
QLabel* text_label(const QString& text, QWidget* parent, const QString& id = {}, const QString& css = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}
// `extra` is appended after the colour and must be complete declarations: "font-weight: 600;"
// gives "color: …; font-weight: 600;". The result has no selector, so it applies to the widget it
// is set on and to that widget's children.
QString color_css(const Hsla& c, const char* extra = "") {
    return QStringLiteral("color: %1; %2").arg(c.css(), QString::fromUtf8(extra));
}
QString muted_css(const char* extra = "") { return color_css(current_theme().muted_foreground, extra); }

QWidget* muted_box(const QString& text, QWidget* parent, const QString& id = {}) {
    auto* l = text_label(text, parent, id);
    const Theme& t = current_theme();
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px dashed %3; border-radius: 8px; padding: 10px;")
                         .arg(t.muted_foreground.css(), t.muted.css(), t.border.css()));
    return l;
}

QPushButton* small_button(const QString& text, const QString& id, const char* variant, QWidget* parent) {
    // QPushButton reads a "&" in its text as a shortcut marker, so the label goes through
    // literal_mnemonic_text first. That matters here since some labels carry order codes or sums
    // made at run time.
    auto* b = new QPushButton(literal_mnemonic_text(text), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// A bounded list that scrolls once its rows pass `max_height`: as tall as
// a few rows need, else ending below the last whole row under the cap.
QWidget* bounded_list(QWidget* rows, int max_height, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // The scroll area takes ownership of `rows`, which is why the callers create that widget with
    // no parent. The rows should be in its layout by now, as the height is worked out from them
    // just below.
    area->setWidget(rows);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    end_on_whole_rows(*area, max_height, true);
    return area;
}

// Gives the first row no line above it, so a list starts directly under its heading.
QString separator_css(std::size_t index) {
    if (index == 0) return {};
    return QStringLiteral("border-top: 1px solid %1;").arg(current_theme().border.alpha_times(0.6f).css());
}

// A section of the desk: `col` gets the heading, named `heading_id`.
QWidget* titled_section(const QString& title, const QString& heading_id, QWidget* parent, QVBoxLayout*& col) {
    // `col` is an output: the caller receives the section's layout with the heading already in it
    // and appends its rows or its empty-state text there. The returned host owns that layout.
    auto* host = new QWidget(parent);
    col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    auto* heading = form_section_heading(title, host);
    heading->setObjectName(heading_id);
    col->addWidget(heading);
    return host;
}

// One row of a list named `id` ("…-row-{index}"), with a separator above all
// but the first; `line` lays out its content.
QFrame* list_row(QWidget* rows, const QString& id, std::size_t index, int vertical_margin, QHBoxLayout*& line) {
    // `line` is an output too, and the row owns it. The row is only a child of `rows` at this
    // point; the caller still has to add it to the layout of `rows`.
    auto* row = new QFrame(rows);
    row->setObjectName(id);
    // The rule names the row by its id because QLabel is itself a QFrame: a plain "QFrame { … }"
    // rule would draw the separator above each label inside the row as well.
    if (index > 0) row->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(id, separator_css(index)));
    line = new QHBoxLayout(row);
    line->setContentsMargins(0, vertical_margin, 0, vertical_margin);
    return row;
}

// Reads the payment's id from the cloud's reply, with 0 standing for "no usable id". A reply that
// is not an object, lacks the key, or holds the id as a string or a fraction gives 0 instead of an
// exception; the caller accepts only ids from 1 up.
std::int64_t cloud_payment_id_of(const nlohmann::json& reply) {
    if (!reply.is_object()) return 0;
    auto it = reply.find("payment_id");
    if (it == reply.end() || !it->is_number_integer()) return 0;
    return it->get<std::int64_t>();
}

}  // namespace

// Takes effect from the next load, since a load in progress works on its own copy. Passing an
// empty loader brings the standard one back, because current_loader() tests the slot before using
// it.
void set_customer_ar_loader(CustomerArLoader loader) {
    QMutexLocker lock(&loader_mutex());
    loader_slot() = std::move(loader);
}

std::string customer_ar_display_name(const Customer& c) {
    // Both names are trimmed first, so a company name of blanks counts as none and the person's
    // name stands alone instead of following an empty prefix.
    const std::string company = trim_text(c.company_name);
    const std::string name = trim_text(c.name);
    if (!company.empty()) return fmt::format("{} ({})", company, name);
    return name;
}

std::string customer_ar_subtitle(const Customer& c) {
    // Only the parts that are filled in are joined, so no stray separators appear: a tax code of
    // 123 with a blank phone and a blank sales name gives just "MST: 123". The general sentence is
    // used only when all three are blank.
    std::vector<std::string> parts;
    if (!is_blank(c.tax_code)) parts.push_back("MST: " + trim_text(c.tax_code));
    if (!is_blank(c.phone)) parts.push_back("SĐT: " + trim_text(c.phone));
    if (!is_blank(c.owner_sales_name)) parts.push_back("Sales: " + trim_text(c.owner_sales_name));
    if (parts.empty()) return "Theo dõi công nợ phải thu, VietQR động và lịch sử thanh toán.";
    return fmt::format("{}", fmt::join(parts, " · "));
}

Result<CustomerReceiptOutcome> record_customer_receipt(const db::SharedDatabase& shared,
                                                       const CustomerReceiptRequest& request) {
    // Comes before any write: if no session allows a local write, the error is returned here and
    // neither the books nor the cloud are touched.
    const cloud::CloudSession session = ZTRY(quote_builder::session_for_local_write("ghi nhận thu tiền"));
    b2b::DocumentPaymentInput input;
    // This path books one kind of payment only, money received against a sales order, so direction
    // and ref_type are fixed here and not taken from the request.
    input.direction = "ar";
    input.ref_type = "so";
    input.payment_date = request.payment_date;
    input.method = request.method;
    input.bank_ref = request.bank_ref;
    input.note = request.note;
    input.confirmed_by = request.confirmed_by;
    // The order's local id. The cloud payload further down carries the order's cloud id in its own
    // ref_id; the two number spaces must not be mixed.
    input.ref_id = request.ref_id;
    input.amount = request.amount;
    CustomerReceiptOutcome out;
    // The point of no return. A failure here leaves the function before any cloud call, so the
    // cloud is not told of a receipt that the local database refused.
    out.payment = ZTRY(b2b::record_document_payment(shared, request.actor, input));

    // From here the receipt is in the books: nothing below turns it into a failure.
    const bool online = cloud::is_cloud_online_mode(session) && cloud::has_cloud_sign_in(session);
    // The direct call needs the order to be known to the cloud. With so_cloud_id missing or below
    // 1, or with the session offline, the call is skipped without a warning and the function goes
    // straight on to scheduling the sync.
    if (online && request.so_cloud_id && *request.so_cloud_id >= 1) {
        cloud::RecordPaymentRpcPayload payload;
        // Filled from the stored record rather than from the request, so the cloud is told what
        // the books actually hold, including the event_id that the request does not have.
        payload.direction = out.payment.direction;
        payload.ref_type = out.payment.ref_type;
        payload.ref_id = *request.so_cloud_id;
        payload.amount = out.payment.amount;
        payload.payment_date = out.payment.payment_date;
        payload.method = out.payment.method;
        payload.bank_ref = trim_text(out.payment.bank_ref);
        payload.note = out.payment.note;
        payload.event_id = out.payment.event_id;
        const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
        // The hook may not be installed. That case is turned into an ordinary failed reply, so it
        // follows the same path as a refused call: the receipt stands and the user gets a warning.
        auto reply = calls.record_payment ? calls.record_payment(session, payload)
                                          : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
        if (!reply) {
            out.cloud_warning = fmt::format("Đã lưu cục bộ, chờ đồng bộ Cloud: {}", reply.error().message);
        } else if (*reply) {
            // Links the local payment to its cloud twin when the reply names one. The result of
            // the link is dropped on purpose: the receipt is already recorded, and failing here
            // would invite the user to enter it a second time.
            if (const std::int64_t id = cloud_payment_id_of(**reply); id >= 1)
                (void)db::set_payment_record_cloud_id(shared, out.payment.id, id);
        }
    }
    // Reached after every receipt that was booked, whether the direct call succeeded, failed or
    // was skipped.
    cloud::schedule_cloud_auto_sync();
    return out;
}

// ---------------------------------------------------------------------------

CustomerArDialog::CustomerArDialog(CustomersView& view, Customer customer, QWidget* parent)
    : QDialog(parent), view_(&view), database_(view.database()) {
    setObjectName(QString::fromLatin1(kCustomerArDialogId));
    const UserRole role = view.role();
    const CustomerPermissions perms = customer_permissions_for_role(role);
    can_record_ = perms.can_record_receipts;
    can_create_ = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Sales;
    // Voiding needs both rights: a role that may void vouchers but may not record receipts gets no
    // void button here.
    can_void_ = can_record_ && finance_permissions_for_role(role).can_void_vouchers;
    // These copies of the acting user are the fallback for submit_customer_receipt() in case the
    // view is gone by then; while the view lives, it is asked afresh.
    actor_ = view.acting_user();
    acting_name_ = view.current_user_display_name();
    actor_.name = acting_name_;
    // Read before `customer` is moved into st_ below. The display name and the request fields are
    // taken from it ahead of the move for the same reason.
    contacts_ = parse_customer_contacts_json(customer.extra_contacts);

    const std::string display = customer_ar_display_name(customer);
    // Signed out gives an empty user id instead of the id that the session object may still hold.
    request_.user_id = view.session_user().signed_out ? std::string() : view.session_user().id;
    request_.customer_name = display;
    request_.customer_id = customer.id;
    request_.credit_limit = customer.credit_limit;
    request_.payment_terms_days = customer.payment_terms_days;
    request_.role = role;

    st_.customer_id = customer.id;
    st_.customer = std::move(customer);
    // Needs request_ filled in. It gives the header, cards and aging section a summary to draw
    // while the first load is still under way.
    st_.summary = empty_ar_summary(request_);
    // With no order chosen yet, the transfer text refers to the customer alone.
    // on_ar_qr_amount_changed() reuses this text, so it has to be there before anything is typed.
    st_.qr.note = ar_transfer_note(std::nullopt, st_.customer_id);

    setModal(true);
    setWindowTitle(qs("Công nợ & Thu tiền (AR) — " + display));
    // As tall as its room lets it (the keeper clamps it there): the lists
    // scroll above the receipt form, which keeps its place below them.
    resize(760, 900);
    setMinimumWidth(760);

    // All inputs start as children of the dialog, whatever the role, because set_both_amounts()
    // writes to amount_ even when there is no receipt form to put it in.
    auto make_input = [this](const char* id, const char* placeholder) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(id));
        e->setPlaceholderText(QString::fromUtf8(placeholder));
        return e;
    };
    qr_amount_ = make_input("ar-qr-amount", "Số tiền VietQR (VNĐ)");
    amount_ = make_input("ar-pay-amount", "Số tiền thu (VNĐ)");
    date_ = make_input("ar-pay-date", "DD/MM/YYYY hoặc YYYY-MM-DD");
    // Today is offered as the date. Emptying the box is allowed: the receipt then goes out with an
    // empty payment_date.
    date_->setText(qs(format_date_dmy(today_date_text())));
    bank_ref_ = make_input("ar-pay-ref", "Số bút toán / Mã UNC ngân hàng");
    note_ = make_input("ar-pay-note", "Ghi chú thu tiền");
    amount_->setFixedWidth(160);
    date_->setFixedWidth(176);
    // Its hint reads whole in its box.
    bank_ref_->ensurePolished();
    // The hint's width plus 28 for the frame and padding, but not under 180: a hint 170 wide gives
    // max(180, 198) = 198, one 140 wide gives 180.
    bank_ref_->setFixedWidth(
        std::max(180, bank_ref_->fontMetrics().horizontalAdvance(bank_ref_->placeholderText()) + 28));
    note_->setFixedWidth(180);
    // Fires for changes made by code as well as by typing, which is why set_both_amounts() blocks
    // this box's signals while it writes.
    connect(qr_amount_, &QLineEdit::textChanged, this, [this] { on_ar_qr_amount_changed(); });

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(10);
    // A slot is an empty layout that marks a place in the body. refresh() swaps the widget inside
    // it, so the sections keep their order however often they are rebuilt.
    auto slot = [&](QVBoxLayout*& s) {
        s = new QVBoxLayout();
        s->setContentsMargins(0, 0, 0, 0);
        col->addLayout(s);
    };
    slot(header_slot_);
    loading_box_ = text_label(QStringLiteral("Đang tải dữ liệu công nợ, đơn hàng, báo giá, RMA và lịch sử thu tiền..."),
                              content, QStringLiteral("cust-ar-loading"), muted_css());
    col->addWidget(loading_box_);
    slot(error_slot_);
    slot(cards_slot_);
    slot(aging_slot_);
    slot(orders_slot_);

    // VietQR: its widgets stay, so typing an amount never loses the focus.
    col->addWidget(form_section_heading(QStringLiteral("Mã VietQR động (Khóa số tiền & nội dung chuyển khoản)"), content));
    auto* qr_row = new QHBoxLayout();
    qr_image_ = new QLabel(content);
    qr_image_->setObjectName(QStringLiteral("ar-qr-image"));
    qr_image_->setFixedSize(142, 142);
    qr_image_->setAlignment(Qt::AlignCenter);
    qr_image_->setWordWrap(true);
    qr_image_->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 8px; %2")
                                 .arg(current_theme().border.css(), muted_css()));
    qr_row->addWidget(qr_image_, 0, Qt::AlignTop);
    auto* qr_col_host = new QWidget(content);
    qr_col_host->setFixedWidth(260);
    auto* qr_col = new QVBoxLayout(qr_col_host);
    qr_col->setContentsMargins(0, 0, 0, 0);
    bank_line_ = text_label({}, qr_col_host, QStringLiteral("ar-qr-bank-line"));
    qr_note_ = text_label({}, qr_col_host, QStringLiteral("ar-qr-note-line"), muted_css());
    // Three lines from the first frame (the transfer's content, then the
    // amount, which wraps in this narrow column): it echoes the amount being
    // typed, and going from three lines to two pulled the amount's box from
    // under the caret.
    qr_note_->ensurePolished();
    qr_note_->setText(QStringLiteral("X\nX\nX"));
    qr_note_->setMinimumHeight(qr_note_->sizeHint().height());
    qr_note_->clear();
    qr_col->addWidget(bank_line_);
    qr_col->addWidget(qr_note_);
    qr_col->addWidget(required_label_input_field(QStringLiteral("Số tiền trên mã VietQR (VNĐ)"), false, qr_amount_, qr_col_host));
    // The presets have a slot of their own inside the QR column, so they can be rebuilt while the
    // amount box above them stays in place.
    presets_slot_ = new QVBoxLayout();
    qr_col->addLayout(presets_slot_);
    qr_row->addWidget(qr_col_host, 0, Qt::AlignTop);
    qr_row->addStretch(1);
    col->addLayout(qr_row);

    // The receipt form stays in view under the body, its button where the
    // pointer left it however far the lists above are scrolled; those who
    // only look get the notice in its place in the body.
    QFrame* form = nullptr;
    if (can_record_) {
        form = new QFrame(this);
        form->setObjectName(QStringLiteral("ar-receipt-form"));
        form->setStyleSheet(QStringLiteral("QFrame#ar-receipt-form { border-top: 1px solid %1; }")
                                .arg(current_theme().border.css()));
        auto* f = new QVBoxLayout(form);
        // In line with the body's content above it.
        const QMargins inset = col->contentsMargins();
        f->setContentsMargins(inset.left(), 8, inset.right() + 6, 0);
        f->setSpacing(6);
        f->addWidget(form_section_heading(QStringLiteral("Xác nhận thu tiền / Gạch nợ (Kế toán & Quản lý)"), form));
        selected_line_ = text_label({}, form, QStringLiteral("ar-selected-so"));
        f->addWidget(selected_line_);
        auto* fields = new QHBoxLayout();
        fields->addWidget(required_label_input_field(QStringLiteral("Số tiền thu (VNĐ)"), true, amount_, form), 0,
                          Qt::AlignTop);
        auto* date_box = new QWidget(form);
        auto* date_col = new QVBoxLayout(date_box);
        date_col->setContentsMargins(0, 0, 0, 0);
        date_col->addWidget(required_label_input_field(QStringLiteral("Ngày thu"), false, date_, date_box));
        auto* chips = new QHBoxLayout();
        // The chips go through set_ar_receipt_date(), which ignores them while a write is running.
        // They are kept in date_chips_ so that refresh() can disable them along with the inputs.
        date_chips_ = quick_date_chips(QStringLiteral("ar-pay-date"),
                                       [this](const QString& dmy) { set_ar_receipt_date(dmy); }, date_box);
        for (QPushButton* b : date_chips_) chips->addWidget(b);
        chips->addStretch(1);
        date_col->addLayout(chips);
        fields->addWidget(date_box, 0, Qt::AlignTop);
        auto* method_box = new QWidget(form);
        auto* method_row = new QHBoxLayout(method_box);
        method_row->setContentsMargins(0, 0, 0, 0);
        method_bank_ = small_button(QStringLiteral("Chuyển khoản"), QStringLiteral("ar-method-bank"), "outline", method_box);
        method_cash_ = small_button(QStringLiteral("Tiền mặt"), QStringLiteral("ar-method-cash"), "outline", method_box);
        connect(method_bank_, &QPushButton::clicked, this, [this] { set_ar_receipt_method("bank_transfer"); });
        connect(method_cash_, &QPushButton::clicked, this, [this] { set_ar_receipt_method("cash"); });
        method_row->addWidget(method_bank_);
        method_row->addWidget(method_cash_);
        method_row->addStretch(1);
        fields->addWidget(required_label_field(QStringLiteral("Hình thức"), false, method_box, form), 0, Qt::AlignTop);
        fields->addStretch(1);
        f->addLayout(fields);
        auto* second = new QHBoxLayout();
        second->addWidget(required_label_input_field(QStringLiteral("Mã giao dịch / Số UNC"), false, bank_ref_, form));
        second->addWidget(required_label_input_field(QStringLiteral("Ghi chú"), false, note_, form));
        confirm_ = new QPushButton(QStringLiteral("Xác nhận thu tiền / Gạch nợ"), form);
        confirm_->setObjectName(QStringLiteral("ar-confirm-payment-btn"));
        set_button_style(confirm_, "primary", "md");
        connect(confirm_, &QPushButton::clicked, this, [this] { submit_customer_receipt(); });
        // Level with the inputs beside it, whatever its busy label.
        second->addWidget(confirm_, 0, Qt::AlignBottom);
        second->addStretch(1);
        f->addLayout(second);
    } else {
        // Without a form these boxes have no layout to place them and would be drawn over the
        // dialog's corner. They are hidden instead of left uncreated because other methods still
        // write to them.
        amount_->hide();
        date_->hide();
        bank_ref_->hide();
        note_->hide();
        col->addWidget(text_label(QStringLiteral("Bạn có thể tra cứu công nợ và gửi mã VietQR động cho khách hàng. Quyền xác "
                                                 "nhận thu tiền / gạch nợ chỉ dành cho Kế toán hoặc Quản lý."),
                                  content, QStringLiteral("ar-receipt-readonly"), muted_css()));
    }
    slot(history_slot_);
    slot(quotes_slot_);
    slot(rma_slot_);
    if (!contacts_.empty()) {
        std::vector<std::string> parts;
        for (const auto& c : contacts_) {
            // Blank parts are left out with their punctuation: a contact with a role and no phone
            // reads "name (role)", one with a phone and no role reads "name - phone".
            std::string p = trim_text(c.name);
            if (!is_blank(c.role_title)) p += fmt::format(" ({})", trim_text(c.role_title));
            if (!is_blank(c.phone)) p += " - " + trim_text(c.phone);
            parts.push_back(std::move(p));
        }
        col->addWidget(text_label(qs(fmt::format("Liên hệ phụ B2B: {}", fmt::join(parts, " · "))), content,
                                  QStringLiteral("cust-ar-contacts"), muted_css()));
    }
    col->addStretch(1);
    // Whatever height the dialog is given, its body ends below a whole row.
    QScrollArea* body = dialog_scroll_body(this, content, this);
    // The body alone takes the stretch, so extra height goes to the scrolled part while the form
    // and the footer keep their natural size.
    outer->addWidget(hold_body_on_whole_rows(*body, this), 1);
    if (form) outer->addWidget(form);

    auto* footer = new QHBoxLayout();
    if (can_create_) {
        auto* quote = small_button(QStringLiteral("Lập Báo giá"), QStringLiteral("cust-ar-new-quote"), "outline", this);
        auto* so = small_button(QStringLiteral("Tạo SO"), QStringLiteral("cust-ar-new-so"), "outline", this);
        // The id is copied out because the handler runs after close(), when it should no longer
        // depend on this dialog.
        const std::int64_t id = st_.customer_id;
        connect(quote, &QPushButton::clicked, this, [this, id] { close_then([id](CustomersView& v) { v.request_new_quote(id); }); });
        connect(so, &QPushButton::clicked, this,
                [this, id] { close_then([id](CustomersView& v) { v.request_new_sales_order(id); }); });
        footer->addWidget(quote);
        footer->addWidget(so);
    }
    footer->addStretch(1);
    export_pdf_ = small_button(QStringLiteral("Đối chiếu CN (PDF)"), QStringLiteral("cust-ar-export-pdf"), "outline", this);
    export_xlsx_ = small_button(QStringLiteral("Đối chiếu CN (Excel)"), QStringLiteral("cust-ar-export-xlsx"), "outline", this);
    connect(export_pdf_, &QPushButton::clicked, this, [this] { start_ar_statement_export(true); });
    connect(export_xlsx_, &QPushButton::clicked, this, [this] { start_ar_statement_export(false); });
    footer->addWidget(export_pdf_);
    footer->addWidget(export_xlsx_);
    auto* close_button = small_button(QStringLiteral("Đóng"), QStringLiteral("cust-ar-close"), "outline", this);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    footer->addWidget(close_button);
    outer->addLayout(footer);

    refresh_qr();
    // Has to come last: it calls refresh(), which writes to nearly every widget made above, down
    // to the two export buttons in the footer.
    start_customer_ar_load();
}

CustomerArDialog::~CustomerArDialog() = default;

// Picks the window on which notices appear: the desk while it is visible, then the view's window,
// then the parent's. With neither view nor parent the result is null.
QWidget* CustomerArDialog::toast_window() const {
    // While open, the desk's notices go where the desk leaves them seen.
    if (isVisible()) return const_cast<CustomerArDialog*>(this);
    if (view_) return view_->window();
    return parentWidget() ? parentWidget()->window() : nullptr;
}

// Closes the desk first and runs `fn` on the view from the next turn of the event loop. Use it for
// actions that leave the desk, such as opening another document.
void CustomerArDialog::close_then(std::function<void(CustomersView&)> fn) {
    QPointer<CustomersView> v = view_;
    close();
    // After the click and the close have run: the view may replace dialogs.
    if (v) QTimer::singleShot(0, v.data(), [v, fn = std::move(fn)] { if (v) fn(*v); });
}

QPushButton* CustomerArDialog::route_button(const QString& text, const QString& id, app::ShellRoute route,
                                           QWidget* parent) {
    auto* b = small_button(text, id, "outline", parent);
    // The route is copied again into the inner function, because this button and its handler may
    // be gone by the time the view emits the signal.
    connect(b, &QPushButton::clicked, this, [this, route = std::move(route)] {
        close_then([route](CustomersView& v) { Q_EMIT v.route_requested(route); });
    });
    return b;
}

// ---------------------------------------------------------------------------
// Load

void CustomerArDialog::start_customer_ar_load() {
    // Loading is set and the old error cleared before the redraw, so the loading line shows, the
    // last error disappears, and the export, print and void buttons are disabled while the request
    // runs.
    st_.loading = true;
    st_.load_error.reset();
    refresh();
    // The work gets copies of the database handle, the request and the loader, and touches no
    // member of the dialog; only the second function, which is handed the dialog, writes to it.
    // ar_load_generation is the counter for this kind of load, so another kind needs a counter of
    // its own.
    run_latest_load(
        this, &CustomerArDialog::ar_load_generation,
        [shared = database_, request = request_, loader = current_loader()] { return loader(shared, request); },
        [](CustomerArDialog& d, Result<CustomerArData> result) { d.finish_customer_ar_load(std::move(result)); });
}

void CustomerArDialog::finish_customer_ar_load(Result<CustomerArData> result) {
    st_.loading = false;
    // On failure the lists and the summary of the previous load stay on screen under the error.
    // The two amounts are emptied so that a sum from before the failure is not receipted by habit.
    if (!result) {
        st_.load_error = "Không thể tải công nợ khách hàng: " + result.error().message;
        set_both_amounts(false, 0);
        refresh();
        return;
    }
    CustomerArData& data = *result;
    st_.load_error.reset();
    // The earlier choice is passed in, so a reload can keep the picked order. This and the default
    // QR read `data` as a whole, so both must come before the moves below empty it.
    st_.selected_so_id = choose_ar_selected_order(data.sales_orders, st_.selected_so_id, data.rma_tickets);
    const ArDefaultQr qr = ar_default_qr(data, st_.selected_so_id, st_.customer_id);
    st_.summary = std::move(data.summary);
    st_.sales_orders = std::move(data.sales_orders);
    st_.payments = std::move(data.payments);
    st_.quotes = std::move(data.quotes);
    st_.rma_tickets = std::move(data.rma_tickets);
    st_.company_settings = std::move(data.company_settings);
    // The cached key and the refusal belong to the previous data. Both are dropped before the
    // preview is worked out again from the company settings just loaded.
    st_.qr.cache_key.clear();
    st_.qr.refusal.reset();
    update_bank_qr_preview(st_.qr, st_.company_settings, qr.has_amount, qr.amount, qr.note);
    // Comes after the preview: it fills the boxes with signals blocked, so the code just made,
    // with its own transfer text, stays as it is.
    set_both_amounts(qr.has_amount, qr.amount);
    refresh();
}

// Puts the same sum into the QR box and the receipt box, or empties both. Typing in the QR box
// does not come through here, so the two may differ afterwards.
void CustomerArDialog::set_both_amounts(bool has_amount, std::int64_t amount) {
    const QString text = has_amount ? QString::fromStdString(format_thousands_dot(amount)) : QString();
    {
        // The VietQR follows from the caller; the typed-amount handler must
        // not rebuild it with the old transfer text.
        QSignalBlocker block(qr_amount_);
        qr_amount_->setText(text);
    }
    // Needs no blocker: the typed-amount handler is connected to the QR box only.
    amount_->setText(text);
}

// ---------------------------------------------------------------------------
// Form actions

void CustomerArDialog::select_ar_sales_order(std::size_t index) {
    // The index comes from a row drawn earlier, so it is checked again here against the current
    // list.
    if (index >= st_.sales_orders.size()) return;
    const SalesOrder& o = st_.sales_orders[index];
    // A cancelled order is still listed and its row can still be clicked, but it cannot be picked:
    // the previous choice, the code and the amounts stay as they were.
    if (ar_order_is_cancelled(o.status)) return;
    st_.selected_so_id = o.id;
    // What is left after payments and the customer's RMA tickets. For an order with nothing left,
    // has_amount is false: the code is left open, both boxes are emptied, and the order is still
    // picked.
    const std::int64_t remaining = sales_order_remaining_receivable(o, st_.rma_tickets);
    update_bank_qr_preview(st_.qr, st_.company_settings, remaining > 0, remaining,
                           ar_transfer_note(std::string_view(o.so_code), st_.customer_id));
    set_both_amounts(remaining > 0, remaining);
    refresh();
}

// Turns one of the preset sums into the locked amount of the code and also into the amount of the
// receipt. The sum is worked out again here from st_, not read from the button's text.
void CustomerArDialog::apply_ar_qr_preset(ArQrPreset preset) {
    const SalesOrder* o = find_ar_selected_order(st_.sales_orders, st_.selected_so_id);
    std::int64_t amount = 0;
    std::string note;
    switch (preset) {
        case ArQrPreset::SoRemaining:
            // The two order presets need a picked order; the customer's total does not, and its
            // note therefore names no order.
            if (!o) return;
            amount = sales_order_remaining_receivable(*o, st_.rma_tickets);
            note = ar_transfer_note(std::string_view(o->so_code), st_.customer_id);
            break;
        case ArQrPreset::SoDeposit:
            if (!o) return;
            amount = sales_order_deposit_shortfall(*o);
            note = ar_deposit_note(o->so_code, st_.customer_id);
            break;
        case ArQrPreset::TotalAr:
            amount = st_.summary.outstanding_ar;
            note = ar_transfer_note(std::nullopt, st_.customer_id);
            break;
    }
    // Nothing to ask for: the code, the note and the boxes are all left as they were, rather than
    // locking a code on zero.
    if (amount < 1) return;
    update_bank_qr_preview(st_.qr, st_.company_settings, true, amount, note);
    set_both_amounts(true, amount);
    refresh();
}

void CustomerArDialog::set_ar_receipt_method(const std::string& method) {
    // Any value other than "cash" becomes "bank_transfer", so the state holds one of exactly two
    // words, the same two that refresh() compares to highlight a button.
    st_.receipt_method = method == "cash" ? "cash" : "bank_transfer";
    refresh();
}

void CustomerArDialog::set_ar_receipt_date(const QString& dmy) {
    // The request was copied when the save began; a new date now would show something other than
    // what is being recorded.
    if (st_.saving) return;
    date_->setText(dmy);
}

// Runs on each change of the typed amount. It redraws the QR part only: no other section depends
// on this amount, and rebuilding the lists at each keystroke would be wasted work.
void CustomerArDialog::on_ar_qr_amount_changed() {
    const Result<std::int64_t> read = read_money_field(qr_amount_->text().toStdString(), "Số tiền khóa trên QR");
    if (!read) {
        // No code at all: a static one would let the payer send any sum.
        st_.qr.refusal = read.error().message;
        st_.qr.image.reset();
        // Cleared together with the image, so that the key does not go on describing a code that
        // is no longer held.
        st_.qr.cache_key.clear();
        refresh_qr();
        // The refusal takes the code's place: scrolled whole into view beside
        // the amount, whose focus and text are left to the typing.
        reveal_dialog_error(qr_image_);
        return;
    }
    st_.qr.refusal.reset();
    const std::int64_t amount = *read;
    // The transfer text stays; the receipt amount is not touched.
    const std::string note = st_.qr.note;
    // Zero is accepted here, unlike in the receipt form: has_amount becomes false and the code is
    // left open for the payer to fill in.
    update_bank_qr_preview(st_.qr, st_.company_settings, amount > 0, amount, note);
    refresh_qr();
}

// The one switch for writes. `recording` only decides whether the confirm button shows its busy
// text, so an export disables the form without claiming that a receipt is being recorded. Each
// call with true must be met by one with false on every way out, or the form stays locked.
void CustomerArDialog::set_saving(bool saving, bool recording) {
    st_.saving = saving;
    st_.recording = saving && recording;
    refresh();
}

void CustomerArDialog::submit_customer_receipt() {
    // Repeats what the disabled button already prevents, so a click that was queued before the
    // redraw cannot record the same receipt twice.
    if (st_.saving || !can_record_) return;
    QWidget* win = toast_window();
    // Points into st_.sales_orders. What is needed from it is copied into the request below,
    // before any work starts that could outlast the list.
    const SalesOrder* order = find_ar_selected_order(st_.sales_orders, st_.selected_so_id);
    if (!order) {
        push_warning_toast_static(win, "Vui lòng chọn một Đơn hàng (SO) hiệu lực trước khi gạch nợ.");
        return;
    }
    const Result<std::int64_t> read = read_money_field(amount_->text().toStdString(), "Số tiền thu");
    // A refusal of a field takes the focus there with the text selected, so
    // what is typed next replaces what was refused.
    if (!read) {
        push_warning_toast(win, qs(read.error().message));
        reveal_dialog_error(amount_, amount_);
        return;
    }
    const std::int64_t amount = *read;
    if (amount <= 0) {
        push_warning_toast_static(win, "Số tiền thu phải lớn hơn 0 đ.");
        reveal_dialog_error(amount_, amount_);
        return;
    }
    std::string payment_date;
    // An empty box skips the check and leaves payment_date empty; text that is there but cannot be
    // read as a date stops the receipt.
    if (const std::string typed = trim_text(date_->text().toStdString()); !typed.empty()) {
        auto parsed = parse_user_date_input(typed);
        if (!parsed) {
            push_warning_toast_static(win, "Ngày thu không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD, vd: 17/12/2026).");
            reveal_dialog_error(date_, date_);
            return;
        }
        payment_date = *parsed;
    }
    CustomerReceiptRequest request;
    // The role as it stands now; the operation checks it again when it runs.
    if (view_) {
        request.actor = view_->acting_user();
        request.actor.name = view_->current_user_display_name();
        request.confirmed_by = view_->current_user_display_name();
    } else {
        request.actor = actor_;
        request.confirmed_by = acting_name_;
    }
    request.so_cloud_id = order->cloud_id;
    request.payment_date = payment_date;
    request.method = st_.receipt_method;
    request.bank_ref = trim_text(bank_ref_->text().toStdString());
    request.note = trim_text(note_->text().toStdString());
    request.ref_id = order->id;
    request.amount = amount;
    // Set before the work starts: the redraw disables the confirm button and the inputs, so what
    // is on screen stays what is being recorded.
    set_saving(true, true);
    // Captured apart from the dialog, so the customer list can be refreshed through a pointer that
    // turns null if the view has gone meanwhile.
    QPointer<CustomersView> v = view_;
    run_in_background(
        this, [shared = database_, request] { return record_customer_receipt(shared, request); },
        [v](CustomerArDialog& d, Result<CustomerReceiptOutcome> done) {
            // First on both outcomes, so the form is usable again. On an error the typed fields
            // are left alone, ready for another try.
            d.set_saving(false);
            QWidget* win = d.toast_window();
            if (!done) {
                push_error_toast(win, qs("Không thể ghi nhận thu tiền: " + done.error().message));
                return;
            }
            // Only the reference and the note are cleared by hand; the amount is set by the reload
            // that follows. The date and the method stay, which suits entering several receipts in
            // a row.
            d.bank_ref_->clear();
            d.note_->clear();
            d.start_customer_ar_load();
            if (v) v->reload_customer_list();
            push_success_toast(win, qs(fmt::format("Đã xác nhận thu {} đ cho đơn {}.",
                                                   format_thousands_dot(done->payment.amount), done->payment.ref_code)));
            // Comes in addition to the success notice, not instead of it: the receipt is booked
            // and only its way to the cloud is still open.
            if (done->cloud_warning) push_warning_toast(win, qs(*done->cloud_warning));
        });
}

// ---------------------------------------------------------------------------
// Documents

void CustomerArDialog::start_ar_statement_export(bool as_pdf) {
    // The statement is built from the data on screen, so it waits until a load has finished, and
    // it does not start beside another write.
    if (st_.loading || st_.saving) return;
    ArStatementExport job;
    job.settings = st_.company_settings;
    job.customer = st_.customer;
    job.summary = st_.summary;
    // The job is a full snapshot of settings, customer and rows, so the file is written without
    // reading st_ from the background work.
    job.rows = collect_ar_statement_rows(st_.sales_orders, st_.payments, st_.rma_tickets);
    job.as_pdf = as_pdf;
    // Set before the file chooser opens, because its event loop keeps the desk alive underneath
    // and another export could otherwise be started meanwhile.
    set_saving(true);
    FileDialogRequest request;
    request.title = as_pdf ? QStringLiteral("Xuất Biên bản đối chiếu công nợ (PDF)")
                           : QStringLiteral("Xuất Biên bản đối chiếu công nợ (Excel)");
    request.suggested_name = qs(ar_statement_file_name(st_.customer, today_compact_date_text(), as_pdf));
    const std::optional<std::filesystem::path> chosen = choose_document_path(request, as_pdf);
    // Nothing may be touched here: either the desk no longer exists, or the user cancelled and
    // choose_document_path() has already ended the saving state.
    if (!chosen) return;
    const std::filesystem::path path = *chosen;
    run_in_background(
        this,
        [job = std::move(job), path]() -> Result<std::filesystem::path> {
            ZTRY(write_customer_ar_statement(job, path));
            return path;
        },
        [as_pdf](CustomerArDialog& d, Result<std::filesystem::path> done) {
            d.set_saving(false);
            const char* kind = statement_kind_label(as_pdf);
            if (!done) {
                push_error_toast(d.toast_window(), qs(fmt::format("Lỗi xuất Biên bản đối chiếu công nợ ({}): {}", kind,
                                                                  done.error().message)));
                return;
            }
            push_file_saved_toast(d.toast_window(), qs(fmt::format("Đã xuất Biên bản đối chiếu công nợ ({}).", kind)),
                                  *done);
        });
}

// Asks where to save, for both kinds of export. The caller must have called set_saving(true); a
// cancelled choice ends that state here, while a chosen path leaves it on for the write that
// follows.
std::optional<std::filesystem::path> CustomerArDialog::choose_document_path(FileDialogRequest request, bool as_pdf) {
    request.filter = as_pdf ? pdf_file_filter() : xlsx_file_filter();
    // The chooser runs its own event loop, in which this dialog may be destroyed. After it
    // returns, no member may be used until the guard has been checked.
    QPointer<CustomerArDialog> guard(this);
    auto chosen = file_chooser()->choose_save_path(this, request);
    if (!guard) return std::nullopt;  // the desk closed while the chooser was open
    if (!chosen) {
        set_saving(false);
        return std::nullopt;
    }
    std::filesystem::path path = *chosen;
    // Only a bare name is completed: "doi-chieu" becomes "doi-chieu.pdf" or "doi-chieu.xlsx",
    // while a name that already has an extension is kept as typed.
    if (!path.has_extension()) path += as_pdf ? ".pdf" : ".xlsx";
    return path;
}

// Writes the voucher of a single payment, in the same steps as the statement export: snapshot,
// saving state, chooser, background write.
void CustomerArDialog::start_payment_voucher_export(const PaymentRecord& record, bool as_pdf) {
    if (st_.loading || st_.saving) return;
    VoucherDocumentJob job;
    job.record = voucher_record_for_customer(record, st_.customer);
    job.settings = st_.company_settings;
    job.partner_tax_code = st_.customer.tax_code;
    job.partner_address = st_.customer.address;
    job.as_pdf = as_pdf;
    set_saving(true);
    const VoucherKind kind = voucher_kind_for_direction(record.direction);
    // The title, the code and the file name are all taken from `record` before the chooser opens.
    // The record lives in the handler of the clicked button, and set_saving() has just replaced
    // that button.
    const std::string code = payment_voucher_code(record.direction, record.id, record.cloud_id);
    const char* label = as_pdf ? "PDF" : "Excel";
    FileDialogRequest request;
    request.title = qs(fmt::format("Xuất {} {} ({})", kind.title, code, label));
    request.suggested_name = qs(voucher_file_name(record, as_pdf));
    const std::optional<std::filesystem::path> chosen = choose_document_path(request, as_pdf);
    if (!chosen) return;
    job.path = *chosen;
    const std::string done_label = fmt::format("{} {} ({})", kind.title, code, label);
    run_in_background(
        this,
        [shared = database_, job]() -> Result<std::filesystem::path> {
            ZTRY(write_payment_voucher_document(shared, job));
            return job.path;
        },
        [done_label](CustomerArDialog& d, Result<std::filesystem::path> done) {
            d.set_saving(false);
            if (!done) {
                push_error_toast(d.toast_window(),
                                 qs(fmt::format("Lỗi xuất {}: {}", done_label, done.error().message)));
                return;
            }
            push_file_saved_toast(d.toast_window(), qs(fmt::format("Đã xuất {}.", done_label)), *done);
        });
}

void CustomerArDialog::open_void_payment_dialog(const PaymentRecord& record) {
    // The button's conditions are checked again because the call arrives one turn of the event
    // loop after the click, when a load or a save may have begun.
    if (!can_void_ || st_.loading || st_.saving || is_voided_status(record.status)) return;
    auto* dialog = new VoidPaymentDialog(*this, record, this);
    // The dialog is shown without waiting for it, so it has to delete itself on closing; otherwise
    // each one opened would live on until the desk goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
}

void CustomerArDialog::after_payment_voided() {
    // Everything is loaded again rather than marking one row as voided: the summary, the orders'
    // remaining sums and the default amounts may all change with a payment. The customer list in
    // the view is refreshed for the same reason.
    start_customer_ar_load();
    if (view_) view_->reload_customer_list();
}

// ---------------------------------------------------------------------------
// Drawing

void CustomerArDialog::replace_slot(QVBoxLayout* slot, QPointer<QWidget>& current, QWidget* next) {
    // A button of the old content may be the one whose click is running.
    if (current) retire_widget(current);
    current = next;
    if (next) slot->addWidget(next);
}

void CustomerArDialog::refresh_qr() {
    // Draws either the code or a text in the same box: the reason an amount was refused, or else
    // the hint that no bank account is set up.
    if (st_.qr.image) {
        show_qr_code(qr_image_, *st_.qr.image, 142);
    } else {
        // Set again each time, so that the box takes the same room with a text as with a code and
        // the column beside it does not shift.
        qr_image_->setFixedSize(142, 142);
        qr_image_->setPixmap(QPixmap());
        // Wrapped in the code's small box: a sum keeps its "đ" on its line.
        qr_image_->setText(st_.qr.refusal ? qs(*st_.qr.refusal).replace(QStringLiteral(" đ"), QStringLiteral("\u00a0đ"))
                                          : QStringLiteral("Chưa cấu hình STK VietQR trong Cài đặt"));
    }
    const std::string bank = company_bank_line_text(st_.company_settings);
    bank_line_->setText(bank.empty() ? QStringLiteral("Tài khoản thụ hưởng: Chưa thiết lập (Admin cấu hình tại Cài đặt)")
                                     : qs("Tài khoản thụ hưởng: " + bank));
    // The wording follows has_amount, not the number: without it the line says "Mở (VietQR tĩnh)",
    // meaning the payer fills in the sum.
    qr_note_->setText(qs(fmt::format("Nội dung CK: {}  ·  Số tiền khóa trên QR: {}", st_.qr.note,
                                     st_.qr.has_amount ? fmt::format("{} đ (VietQR động)", format_thousands_dot(st_.qr.amount))
                                                       : std::string("Mở (VietQR tĩnh)"))));
}

// Redraws the desk from st_ and has to follow every change of loading, saving, the selection or
// the data. The sections in slots are built anew; the inputs, the form and the QR widgets are only
// updated, so typed text and focus survive.
void CustomerArDialog::refresh() {
    replace_slot(header_slot_, header_, build_header());
    loading_box_->setVisible(st_.loading);
    replace_slot(error_slot_, error_, st_.load_error ? danger_notice_box(qs(*st_.load_error), this) : nullptr);
    // The box exists only while there is an error to show; after a clean load error_ is null.
    if (error_) error_->setObjectName(QStringLiteral("cust-ar-load-error"));
    replace_slot(cards_slot_, cards_, build_cards());
    replace_slot(aging_slot_, aging_, build_aging());
    replace_slot(orders_slot_, orders_, build_orders());
    replace_slot(presets_slot_, presets_, build_presets());
    replace_slot(history_slot_, history_, build_history());
    replace_slot(quotes_slot_, quotes_, build_quotes());
    replace_slot(rma_slot_, rma_, build_rma());
    refresh_qr();
    const SalesOrder* selected = find_ar_selected_order(st_.sales_orders, st_.selected_so_id);
    // The selected line, the date chips, the method buttons and the confirm button are created
    // under this same flag, so they must not be touched without it.
    if (can_record_) {
        selected_line_->setText(selected ? qs("Đang chọn đơn: " + selected->so_code)
                                         : QStringLiteral("Chọn một Đơn hàng (SO) hiệu lực phía trên để gạch nợ"));
        for (QLineEdit* e : {amount_, date_, bank_ref_, note_}) e->setEnabled(!st_.saving);
        for (QPushButton* b : date_chips_) b->setEnabled(!st_.saving);
        set_button_style(method_bank_, st_.receipt_method == "bank_transfer" ? "primary" : "outline", "sm");
        set_button_style(method_cash_, st_.receipt_method == "cash" ? "primary" : "outline", "sm");
        confirm_->setText(st_.recording ? QStringLiteral("Đang ghi nhận...") : QStringLiteral("Xác nhận thu tiền / Gạch nợ"));
        // Confirming also needs a picked order, since a receipt is always booked against one.
        confirm_->setEnabled(!st_.saving && selected);
    }
    export_pdf_->setEnabled(!st_.loading && !st_.saving);
    export_xlsx_->setEnabled(!st_.loading && !st_.saving);
}

QWidget* CustomerArDialog::build_header() {
    const CustomerCreditSummary& s = st_.summary;
    std::vector<HeaderMetaChip> chips = {{QStringLiteral("Mã KH"), qs(customer_display_code(st_.customer_id, st_.customer.cloud_id))},
                                         {QStringLiteral("Công nợ AR"), qs(money(s.outstanding_ar))}};
    // The remaining chips appear only when they have something to say, so the header holds from
    // two chips up to six.
    if (s.payment_terms_days >= 1) chips.push_back({QStringLiteral("Kỳ hạn"), qs(fmt::format("{} ngày", s.payment_terms_days))});
    if (s.overdue_ar >= 1) chips.push_back({QStringLiteral("Quá hạn"), qs(money(s.overdue_ar))});
    if (s.undelivered_so_backlog >= 1) chips.push_back({QStringLiteral("Chờ giao (SO)"), qs(money(s.undelivered_so_backlog))});
    if (s.customer_advance_credit >= 1)
        chips.push_back({QStringLiteral("Tiền ứng trước"), qs(money(s.customer_advance_credit))});
    // The chips get a line of their own so the customer's name is never
    // squeezed out by them.
    auto* h = new QWidget(this);
    h->setObjectName(QStringLiteral("cust-ar-header"));
    auto* col = new QVBoxLayout(h);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(dialog_title_header(QStringLiteral("AR"), qs(request_.customer_name),
                                       qs(customer_ar_subtitle(st_.customer)), {}, h));
    // At most three chips a line, so the row never widens the dialog.
    for (std::size_t i = 0; i < chips.size(); i += 3) {
        const std::vector<HeaderMetaChip> part(chips.begin() + static_cast<std::ptrdiff_t>(i),
                                               chips.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, chips.size())));
        auto* chip_row = dialog_title_header({}, {}, {}, part, h);
        chip_row->setObjectName(QStringLiteral("cust-ar-header-chips-%1").arg(i / 3));
        col->addWidget(chip_row);
    }
    return h;
}

QWidget* CustomerArDialog::build_cards() {
    const CustomerCreditSummary& s = st_.summary;
    const Theme& t = current_theme();
    auto* host = new QWidget(this);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    // Builds one card and returns its amount label, so that the caller can mark it further; only
    // the balance card makes use of that.
    auto card = [&](const char* id, const char* title, std::int64_t amount, const Hsla& color,
                    const std::vector<std::string>& lines) -> QLabel* {
        auto* box = new QFrame(host);
        box->setObjectName(QString::fromLatin1(id));
        // Four cards of 152 take 608 of the desk's minimum width of 760, which leaves room for the
        // gaps and margins.
        box->setMinimumWidth(152);
        // The four cards share the row's width instead of asking for their text's.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                               .arg(QString::fromLatin1(id), t.border.css(), t.muted.alpha_times(0.4f).css()));
        auto* c = new QVBoxLayout(box);
        c->addWidget(text_label(QString::fromUtf8(title), box, {}, muted_css("font-size: 11px;")));
        // A sum near 10^12 đ in a quarter of the desk: drawn smaller, never split.
        auto* main = new FittedFigureLabel(15, 11, box);
        main->setObjectName(QString::fromLatin1(id) + QStringLiteral("-amount"));
        main->setFont(tabular_figures_font(15));
        main->set_figure(qs(money(amount)));
        main->setStyleSheet(color_css(color, "font-weight: 700;"));
        c->addWidget(main);
        int i = 0;
        for (const auto& l : lines)
            c->addWidget(text_label(qs(l), box, QString::fromLatin1(id) + QStringLiteral("-line-%1").arg(i++),
                                    muted_css("font-size: 11px;")));
        row->addWidget(box, 1);
        return main;
    };
    card("cust-ar-card-so", "Tổng chốt đơn (SO)", s.total_so_value, t.foreground,
         {fmt::format("{} đơn đang mở", format_count(s.open_so_count)),
          fmt::format("Chờ giao (Backlog): {}", money_kept(s.undelivered_so_backlog))});
    card("cust-ar-card-dn", "Giá trị thực giao (DN)", s.total_delivered_value, t.foreground,
         {fmt::format("Đã xuất HĐĐT: {}", money_kept(s.total_invoiced_value)),
          fmt::format("Giảm trừ CN: {}", money_kept(s.total_credit_notes))});
    std::vector<std::string> paid_lines = {fmt::format("Giảm trừ CN: {}", money_kept(s.total_credit_notes))};
    // Only one of the two is shown on this card, with the advance going first. build_aging() lists
    // both when both are there.
    if (s.customer_advance_credit >= 1) paid_lines.push_back(fmt::format("Tiền ứng trước: {}", money_kept(s.customer_advance_credit)));
    else if (s.excess_over_orders >= 1) paid_lines.push_back(fmt::format("Dư hoàn trả: {}", money_kept(s.excess_over_orders)));
    card("cust-ar-card-paid", "Đã thu (AR)", s.total_paid_ar, theme_tone_colors(BadgeTone::Success).text, paid_lines);
    // Worked out once and used for both the colour and the "tone" property below, so the two
    // cannot disagree.
    const ArBalanceTone tone = ar_balance_tone(s);
    const Hsla balance = tone == ArBalanceTone::Danger    ? t.danger
                         : tone == ArBalanceTone::Warning ? theme_tone_colors(BadgeTone::Warning).text
                                                          : theme_tone_colors(BadgeTone::Success).text;
    std::vector<std::string> balance_lines = {ar_limit_line(s)};
    if (s.overdue_ar >= 1) balance_lines.push_back(fmt::format("Quá hạn: {}", money_kept(s.overdue_ar)));
    QLabel* main = card("cust-ar-card-balance", "Còn phải thu (AR)", s.outstanding_ar, balance, balance_lines);
    main->setProperty("tone", tone == ArBalanceTone::Danger    ? QStringLiteral("danger")
                              : tone == ArBalanceTone::Warning ? QStringLiteral("warning")
                                                               : QStringLiteral("success"));
    return host;
}

QWidget* CustomerArDialog::build_aging() {
    const CustomerCreditSummary& s = st_.summary;
    const Theme& t = current_theme();
    auto* host = new QWidget(this);
    host->setObjectName(QStringLiteral("cust-ar-aging"));
    // Two lines: the three age buckets, then the other balances. Each label
    // keeps its sum beside it on one line, and a pair that does not fit goes
    // on to the next line whole: a sum near 10^12 đ never leaves its "đ" on
    // a line of its own, nor widens the dialog.
    auto* lines = new QVBoxLayout(host);
    lines->setContentsMargins(0, 0, 0, 0);
    QWidget* line = nullptr;
    FlowLayout* flow = nullptr;
    // Starts a new line and points `line` and `flow` at it. chip() adds to whatever these point
    // at, so a line must be started before its first chip.
    auto new_line = [&](const QString& id) {
        line = new QWidget(host);
        line->setObjectName(id);
        flow = new FlowLayout(line, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(line);
    };
    auto one_line = [](QLabel* l) {
        l->setWordWrap(false);
        return l;
    };
    auto chip = [&](const char* label, std::int64_t amount, const Hsla& color) {
        auto* pair = new QWidget(line);
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(one_line(text_label(QString::fromUtf8(label), pair, {}, muted_css())));
        // A sum of zero is drawn in the muted colour, so that the warning and danger colours stand
        // out only where money is really owed.
        h->addWidget(one_line(text_label(qs(money(amount)), pair, {},
                                         color_css(amount > 0 ? color : t.muted_foreground, "font-weight: 600;"))));
        flow->addWidget(pair);
    };
    new_line(QStringLiteral("cust-ar-aging-buckets"));
    flow->addWidget(one_line(text_label(QStringLiteral("Tuổi nợ AR:"), line, {}, muted_css())));
    chip("0–30n:", s.bucket_0_30, t.foreground);
    chip("31–60n:", s.bucket_31_60, theme_tone_colors(BadgeTone::Warning).text);
    chip(">60n:", s.bucket_over_60, t.danger);
    // The second line is created only if at least one of its three sums is there; with backlog 0,
    // advance 500000 and excess 0 it holds a single chip.
    if (s.undelivered_so_backlog >= 1 || s.customer_advance_credit >= 1 || s.excess_over_orders >= 1)
        new_line(QStringLiteral("cust-ar-aging-balances"));
    if (s.undelivered_so_backlog >= 1)
        chip("Chờ giao (Backlog):", s.undelivered_so_backlog, theme_tone_colors(BadgeTone::Warning).text);
    if (s.customer_advance_credit >= 1)
        chip("Tiền ứng trước / cọc thừa:", s.customer_advance_credit, theme_tone_colors(BadgeTone::Success).text);
    if (s.excess_over_orders >= 1)
        chip("Số dư hoàn trả / bù trừ:", s.excess_over_orders, theme_tone_colors(BadgeTone::Success).text);
    return host;
}

QWidget* CustomerArDialog::build_orders() {
    QVBoxLayout* col = nullptr;
    QWidget* host = titled_section(qs(fmt::format("Đơn hàng (SO) của khách ({})", format_count(st_.sales_orders.size()))),
                                   QStringLiteral("cust-ar-orders-heading"), this, col);
    col->addWidget(text_label(QStringLiteral("Chọn 1 đơn hiệu lực để khóa số tiền VietQR & gạch nợ (đơn đã hủy không cho phép "
                                             "thu tiền)"),
                              host, {}, muted_css("font-size: 11px;")));
    if (st_.sales_orders.empty()) {
        col->addWidget(muted_box(QStringLiteral("Khách hàng chưa có Đơn hàng (Sales Order) nào."), host,
                                 QStringLiteral("cust-ar-no-orders")));
        return host;
    }
    const Theme& t = current_theme();
    // Made without a parent, since the scroll area built at the end takes it over.
    auto* rows = new QWidget();
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(4);
    for (std::size_t i = 0; i < st_.sales_orders.size(); ++i) {
        const SalesOrder& o = st_.sales_orders[i];
        const bool cancelled = ar_order_is_cancelled(o.status);
        // A cancelled order is not drawn as selected, even if its id is still the one held in st_.
        const bool selected = !cancelled && st_.selected_so_id && *st_.selected_so_id == o.id;
        auto* row = new QPushButton(rows);
        row->setObjectName(QStringLiteral("ar-so-row-%1").arg(i));
        row->setProperty("selected", selected);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: 1px solid %1; border-radius: 6px; "
                                          "background: %2; }")
                               .arg(selected ? t.primary.css() : t.border.css(),
                                    selected ? t.primary.alpha_times(0.08f).css() : QStringLiteral("transparent")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto* texts = new QVBoxLayout();
        std::string first = fmt::format("{} · {}", o.so_code, ar_so_status_label(o.status));
        if (!cancelled && sales_order_deposit_shortfall(o) >= 1)
            first += fmt::format(" · Thiếu cọc {}", money(sales_order_deposit_shortfall(o)));
        texts->addWidget(text_label(qs(first), row, QStringLiteral("ar-so-row-title-%1").arg(i), QStringLiteral("font-weight: 600;")));
        const Hsla& second_color = selected ? t.primary : cancelled ? t.muted_foreground : t.foreground;
        texts->addWidget(text_label(qs(fmt::format("Tổng {} đ · Đã thu {} đ · Còn {} đ", format_thousands_dot(o.total_amount),
                                                   format_thousands_dot(o.paid_amount),
                                                   format_thousands_dot(sales_order_remaining_receivable(o, st_.rma_tickets)))),
                                    row, QStringLiteral("ar-so-row-figures-%1").arg(i), color_css(second_color, "font-size: 11px;")));
        // The labels cover most of the row and would swallow its clicks; made transparent to the
        // mouse, they let the row's button receive them. The "Mở SO" button is added afterwards
        // and handles its own clicks.
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addLayout(texts, 1);
        line->addWidget(route_button(QStringLiteral("Mở SO"), QStringLiteral("ar-so-open-%1").arg(i),
                                     app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, o.so_code, o.id), row));
        // A QPushButton sizes itself by its own text, which is empty here, and not by a layout
        // inside it; without this the two lines of text would be cut off.
        row->setMinimumHeight(line->sizeHint().height());
        // The index stays valid because a load that replaces the orders redraws these rows in the
        // same call.
        connect(row, &QPushButton::clicked, this, [this, i] { select_ar_sales_order(i); });
        rc->addWidget(row);
    }
    col->addWidget(bounded_list(rows, 164, host));
    return host;
}

QWidget* CustomerArDialog::build_presets() {
    auto* host = new QWidget(this);
    // The presets name their sums, which near 10^12 đ do not fit three to a
    // row: they go on to the next row rather than cut their figures.
    auto* row = new FlowLayout(host, 6);
    row->setContentsMargins(0, 0, 0, 0);
    const SalesOrder* o = find_ar_selected_order(st_.sales_orders, st_.selected_so_id);
    int button_height = 0;
    auto add = [&](const char* id, std::string text, ArQrPreset preset) {
        auto* b = small_button(qs(text), QString::fromLatin1(id), "outline", host);
        connect(b, &QPushButton::clicked, this, [this, preset] { apply_ar_qr_preset(preset); });
        row->addWidget(b);
        // The tallest button seen so far; it is used below to reserve the rows.
        button_height = std::max(button_height, b->sizeHint().height());
    };
    // The customer's own sum first: it is there whichever order is picked,
    // so a pick adds the order's presets after it and never moves it.
    if (st_.summary.outstanding_ar >= 1)
        add("ar-qr-preset-total-ar", fmt::format("Tổng dư nợ AR ({})", money(st_.summary.outstanding_ar)), ArQrPreset::TotalAr);
    if (o) {
        // Each order preset is offered only from 1 đ up, the same limit at which
        // apply_ar_qr_preset() would ignore the click.
        if (const auto rem = sales_order_remaining_receivable(*o, st_.rma_tickets); rem >= 1)
            add("ar-qr-preset-so-rem", fmt::format("Còn lại đơn ({})", money(rem)), ArQrPreset::SoRemaining);
        if (const auto dep = sales_order_deposit_shortfall(*o); dep >= 1)
            add("ar-qr-preset-so-dep", fmt::format("Cọc còn thiếu ({})", money(dep)), ArQrPreset::SoDeposit);
    }
    // A row for each of the three presets kept from the first frame: picking
    // an order that owes both a rest and a deposit wraps the presets onto
    // more rows (one each in a narrow column), which must not push the QR
    // and the buttons under it down.
    if (button_height > 0) host->setMinimumHeight(3 * button_height + 2 * 6);
    return host;
}

QWidget* CustomerArDialog::build_history() {
    QVBoxLayout* col = nullptr;
    QWidget* host =
        titled_section(qs(ar_history_heading(st_.payments)), QStringLiteral("cust-ar-history-heading"), this, col);
    if (st_.payments.empty()) {
        col->addWidget(text_label(QStringLiteral("Chưa có giao dịch thu tiền nào được ghi nhận."), host,
                                  QStringLiteral("cust-ar-no-payments"), muted_css()));
        return host;
    }
    const Theme& t = current_theme();
    const ToneColors accent = theme_tone_colors(BadgeTone::Accent);
    auto* rows = new QWidget();
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    // Fixed at the time of drawing, so the buttons follow loading and saving only because each
    // change of those is followed by refresh().
    const bool busy = st_.loading || st_.saving;
    for (std::size_t i = 0; i < st_.payments.size(); ++i) {
        const PaymentRecord& p = st_.payments[i];
        const bool refund = is_ar_refund(p);
        const bool voided = is_voided_status(p.status);
        QHBoxLayout* line = nullptr;
        QFrame* row = list_row(rows, QStringLiteral("ar-pay-row-%1").arg(i), i, 6, line);
        auto* texts = new QVBoxLayout();
        auto* first = new QHBoxLayout();
        // The order's code alone when the note is blank, else "code — note".
        const std::string title = is_blank(p.note) ? p.ref_code : fmt::format("{} — {}", p.ref_code, trim_text(p.note));
        first->addWidget(text_label(qs(title), row, QStringLiteral("ar-pay-title-%1").arg(i),
                                    color_css(voided ? t.muted_foreground : t.foreground, "font-weight: 500;")));
        if (refund) {
            auto* b = colored_badge(QStringLiteral("Hoàn tiền"), accent, false, row);
            b->setObjectName(QStringLiteral("ar-pay-refund-badge-%1").arg(i));
            first->addWidget(b);
        }
        if (voided) {
            auto* b = tone_badge(QStringLiteral("Đã hủy (Void)"), BadgeTone::Danger, row);
            b->setObjectName(QStringLiteral("ar-pay-void-badge-%1").arg(i));
            first->addWidget(b);
        }
        first->addStretch(1);
        texts->addLayout(first);
        std::vector<std::string> meta = {payment_voucher_code(p.direction, p.id, p.cloud_id), format_date_dmy(p.payment_date),
                                         ar_payment_method_label(p.method)};
        if (!is_blank(p.bank_ref)) meta.push_back("UNC: " + trim_text(p.bank_ref));
        if (!is_blank(p.confirmed_by)) meta.push_back("XN: " + trim_text(p.confirmed_by));
        texts->addWidget(text_label(qs(fmt::format("{}", fmt::join(meta, " · "))), row,
                                    QStringLiteral("ar-pay-meta-%1").arg(i), muted_css("font-size: 11px;")));
        if (voided) {
            std::vector<std::string> parts;
            if (!is_blank(p.void_reason)) parts.push_back("Lý do hủy: " + trim_text(p.void_reason));
            if (!is_blank(p.voided_by)) parts.push_back("Bởi: " + trim_text(p.voided_by));
            if (!is_blank(p.voided_at)) parts.push_back(format_date_dmy(p.voided_at));
            // The row of a voided payment always explains itself: whatever is known of reason,
            // person and date, or a general sentence when none of it was stored.
            const std::string text = parts.empty() ? std::string("Phiếu thu đã bị hủy (không tính vào tổng đã thu)")
                                                   : fmt::format("{}", fmt::join(parts, " · "));
            texts->addWidget(text_label(qs(text), row, QStringLiteral("ar-pay-void-line-%1").arg(i),
                                        color_css(theme_tone_colors(BadgeTone::Danger).text, "font-size: 11px;")));
        }
        line->addLayout(texts, 1);
        // The sign tells what the payment does to the money received: "+" for a receipt, "-" for a
        // refund, and none for a voided one, which no longer counts.
        const std::string amount = voided   ? money(p.amount)
                                   : refund ? "-" + money(p.amount)
                                            : "+" + money(p.amount);
        line->addWidget(text_label(qs(amount), row, QStringLiteral("ar-pay-amount-%1").arg(i),
                                   voided   ? muted_css("font-weight: 500;")
                                   : refund ? color_css(accent.text, "font-weight: 600;")
                                            : color_css(t.foreground, "font-weight: 600;")));
        auto* pdf = small_button(refund ? QStringLiteral("In Phiếu HT (PDF)") : QStringLiteral("In Phiếu thu (PDF)"),
                                 QStringLiteral("ar-pay-pdf-%1").arg(i), "outline", row);
        auto* xlsx = small_button(QStringLiteral("Excel"), QStringLiteral("ar-pay-xlsx-%1").arg(i), "outline", row);
        pdf->setEnabled(!voided && !busy);
        xlsx->setEnabled(!voided && !busy);
        // `p` is captured by value, so the handler owns a copy of the payment; a reference into
        // st_.payments would dangle as soon as a reload replaced the list.
        connect(pdf, &QPushButton::clicked, this, [this, p] { start_payment_voucher_export(p, true); });
        connect(xlsx, &QPushButton::clicked, this, [this, p] { start_payment_voucher_export(p, false); });
        line->addWidget(pdf);
        line->addWidget(xlsx);
        // A voided payment keeps its row and its disabled print buttons but gets no void button,
        // as does each row for a role without that right.
        if (can_void_ && !voided) {
            auto* v = small_button(refund ? QStringLiteral("Hủy phiếu HT") : QStringLiteral("Hủy phiếu thu"),
                                   QStringLiteral("ar-pay-void-%1").arg(i), "danger", row);
            v->setEnabled(!busy);
            connect(v, &QPushButton::clicked, this, [this, p] {
                // After the click: the void dialog's success redraws this list.
                QTimer::singleShot(0, this, [this, p] { open_void_payment_dialog(p); });
            });
            line->addWidget(v);
        }
        rc->addWidget(row);
    }
    col->addWidget(bounded_list(rows, 160, host));
    return host;
}

QWidget* CustomerArDialog::build_quotes() {
    QVBoxLayout* col = nullptr;
    QWidget* host = titled_section(qs(fmt::format("Báo giá liên kết ({})", format_count(st_.quotes.size()))),
                                   QStringLiteral("cust-ar-quotes-heading"), this, col);
    if (st_.quotes.empty()) {
        col->addWidget(text_label(QStringLiteral("Chưa có báo giá nào gắn với khách hàng này."), host,
                                  QStringLiteral("cust-ar-no-quotes"), muted_css()));
        return host;
    }
    auto* rows = new QWidget();
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < st_.quotes.size(); ++i) {
        const Quote& q = st_.quotes[i];
        QHBoxLayout* line = nullptr;
        QFrame* row = list_row(rows, QStringLiteral("cust-ar-quote-row-%1").arg(i), i, 4, line);
        auto* texts = new QVBoxLayout();
        auto* first = new QHBoxLayout();
        first->addWidget(text_label(qs(fmt::format("{}.{}", q.quote_code, q.version)), row, {}, QStringLiteral("font-weight: 600;")));
        first->addWidget(tone_badge(qs(std::string(quote_status_label(q.status))), quote_status_badge_tone(q.status), row));
        first->addStretch(1);
        texts->addLayout(first);
        // The date line hangs on the issue date alone; without one, the validity date is left out
        // too.
        if (!is_blank(q.issue_date))
            texts->addWidget(text_label(qs(fmt::format("Ngày {} · HL {}", format_date_dmy(q.issue_date), format_date_dmy(q.valid_until))),
                                        row, {}, muted_css("font-size: 11px;")));
        line->addLayout(texts, 1);
        line->addWidget(text_label(qs(money(q.total_amount)), row, {}, QStringLiteral("font-weight: 600;")));
        // Opens the quote by its id with an empty code, while the routes for orders and RMA
        // tickets carry both.
        line->addWidget(route_button(QStringLiteral("Mở BG"), QStringLiteral("cust-ar-open-q-%1").arg(i),
                                     app::ShellRoute::of(app::ShellRoute::Kind::OpenQuote, {}, q.id), row));
        rc->addWidget(row);
    }
    col->addWidget(bounded_list(rows, 124, host));
    return host;
}

QWidget* CustomerArDialog::build_rma() {
    QVBoxLayout* col = nullptr;
    QWidget* host =
        titled_section(qs(fmt::format("Phiếu RMA & Giảm trừ công nợ (Credit Note) ({})", format_count(st_.rma_tickets.size()))),
                       QStringLiteral("cust-ar-rma-heading"), this, col);
    if (st_.rma_tickets.empty()) {
        col->addWidget(text_label(QStringLiteral("Chưa có phiếu trả hàng / bảo hành (RMA) nào cho khách hàng này."), host,
                                  QStringLiteral("cust-ar-no-rma"), muted_css()));
        return host;
    }
    const Theme& t = current_theme();
    auto* rows = new QWidget();
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    // Keeps the places in the line when a field is blank, so "SO: — · DN: —" still shows which
    // part is missing.
    auto dash = [](const std::string& s) { return trimmed_or_default(s, "—"); };
    for (std::size_t i = 0; i < st_.rma_tickets.size(); ++i) {
        const RmaTicket& r = st_.rma_tickets[i];
        QHBoxLayout* line = nullptr;
        QFrame* row = list_row(rows, QStringLiteral("cust-ar-rma-row-%1").arg(i), i, 4, line);
        auto* texts = new QVBoxLayout();
        texts->addWidget(text_label(qs(fmt::format("{} · {} ({})", r.rma_code, ar_rma_type_label(r.ticket_type),
                                                   rma_status_label(r.status))),
                                    row, QStringLiteral("cust-ar-rma-title-%1").arg(i), color_css(t.foreground, "font-weight: 500;")));
        texts->addWidget(text_label(qs(fmt::format("{} {} · SO: {} · DN: {}", dash(r.sku), trim_text(r.item_name),
                                                   dash(r.so_code), dash(r.dn_code))),
                                    row, QStringLiteral("cust-ar-rma-meta-%1").arg(i), muted_css("font-size: 11px;")));
        line->addLayout(texts, 1);
        const bool credit = r.credit_note_amount >= 1;
        // A cancelled ticket still shows its credit amount, but muted: red is kept for credits
        // from tickets that are not cancelled. The status is compared without regard to case or
        // outer blanks.
        const bool live = !equals_ignore_ascii_case(trim_text(r.status), "cancelled");
        // A ticket with a credit from 1 đ up shows it with a minus sign, as it lowers the debt;
        // without one the text is the fixed "0 đ (BH)".
        line->addWidget(text_label(qs(credit ? fmt::format("-{} CN", money(r.credit_note_amount)) : std::string("0 đ (BH)")),
                                   row, QStringLiteral("cust-ar-rma-amount-%1").arg(i),
                                   live && credit ? color_css(t.danger, "font-weight: 600;") : muted_css("font-weight: 600;")));
        line->addWidget(route_button(QStringLiteral("Mở RMA"), QStringLiteral("cust-ar-open-rma-%1").arg(i),
                                     app::ShellRoute::of(app::ShellRoute::Kind::RmaTicket, r.rma_code, r.id), row));
        rc->addWidget(row);
    }
    col->addWidget(bounded_list(rows, 124, host));
    return host;
}

CustomerArDialog* open_customer_ar_desk(CustomersView& view, const Customer& customer) {
    // Returns null, with no notice to the user, when the role may not see receivables, so the
    // caller has to check the result. Otherwise the desk is created and already loading but not
    // yet visible: showing it is left to the caller.
    if (!view.permissions().can_view_receivables) return nullptr;
    return new CustomerArDialog(view, customer, view.window());
}

}  // namespace zarem::ui::customers
