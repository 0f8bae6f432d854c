/*
 * Creates or edits a full supplier record in one form. An id below 1 means a new supplier, which
 * changes the title, the header chip and the final toast. Typing in the tax code or phone starts a
 * background search for duplicates, whose notice only informs; submitting checks the names, then
 * the coded fields, builds a fresh record and saves it through the view's action frame.
 * finish_supplier_save then shows the failure in the form, or closes it and reloads the view.
 * Errors, notices, the VAT rate and the saving flag live in state_, and refresh() draws them.
 */
#include "ui/procurement/supplier_form_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/suppliers.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/bank_qr.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string trimmed(const QLineEdit* e) { return trim_text(e->text().toStdString()); }

// Puts two fields side by side. With left_width at 0 they share the width equally; with 170, as
// for the BIN, the left one is fixed and the right one takes the rest. Adding them to the layout
// gives them the row as parent, so callers may pass fields made without one.
QWidget* two_columns(QWidget* left, QWidget* right, QWidget* parent, int left_width = 0) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    if (left_width > 0) {
        left->setFixedWidth(left_width);
        l->addWidget(left);
        l->addWidget(right, 1);
    } else {
        l->addWidget(left, 1);
        l->addWidget(right, 1);
    }
    return row;
}

}  // namespace

SupplierFormDialog::SupplierFormDialog(ProcurementView& view, Supplier supplier, QWidget* parent)
    : QDialog(parent), view_(&view), supplier_(std::move(supplier)) {
    setObjectName(QStringLiteral("sup-form-dialog"));
    // The id alone tells new from existing, here and again in submit_supplier_form; the two tests
    // have to agree, or the title and the toast would contradict each other.
    const bool is_new = supplier_.id < 1;
    setWindowTitle(is_new ? QStringLiteral("Thêm Nhà cung cấp mới") : QStringLiteral("Cập nhật Nhà cung cấp"));
    // A rate outside 0 to 100 is pulled to the nearer end before the chips are drawn, so 150 shows
    // as 100.
    state_.default_vat_percent = std::clamp(supplier_.default_vat_percent, 0, 100);
    const Supplier& s = supplier_;

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // Used as the header's subtitle for an existing supplier; a new one, or one whose display name
    // is empty, gets the general hint instead.
    const std::string name = supplier_display_name(s);
    col->addWidget(dialog_title_header(
        QStringLiteral("NCC"), windowTitle(),
        !is_new && !name.empty()
            ? qs(name)
            : QStringLiteral("Thông tin đầu mối, mã số thuế, tài khoản VietQR và điều khoản công nợ (ẩn với Sales)"),
        {is_new ? HeaderMetaChip{QStringLiteral("Trạng thái"), QStringLiteral("Tạo mới")}
                : HeaderMetaChip{QStringLiteral("Mã NCC"), qs(fmt::format("NCC-{}", s.id))}},
        content));
    auto* notices = new QWidget(content);
    notices_ = new QVBoxLayout(notices);
    notices_->setContentsMargins(0, 0, 0, 0);
    // Both notices keep their room while hidden: the fields under them stay
    // under the pointer when a refusal or a duplicate shows or goes.
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), notices));
    error_box_->setObjectName(QStringLiteral("sup-f-error"));
    // An account's refusal takes two lines at the form's width.
    keep_room_for_two_lines(error_box_);
    error_box_->hide();
    notices_->addWidget(error_box_);
    duplicate_box_ = qobject_cast<QLabel*>(render_procurement_notice(QString(), notices));
    duplicate_box_->setObjectName(QStringLiteral("sup-f-duplicate"));
    keep_room_when_hidden(duplicate_box_);
    duplicate_box_->hide();
    notices_->addWidget(duplicate_box_);
    col->addWidget(notices);

    // Not required: a supplier known only by its company is saved with the
    // company as its contact, so the field carries no required mark.
    contact_ = line_input(s.name, "Họ tên người liên hệ / đầu mối", "sup-f-name", content);
    company_ = line_input(s.company_name, "Tên công ty / Nhà phân phối", "sup-f-company", content);
    tax_ = line_input(s.tax_code, "Mã số thuế NCC", "sup-f-tax", content);
    phone_ = line_input(s.phone, "VD: 0901234567", "sup-f-phone", content);
    email_ = line_input(s.email, "banhang@nhacungcap.vn", "sup-f-email", content);
    terms_ = line_input(s.payment_terms, "VD: Công nợ 30 ngày / TT 100%", "sup-f-terms", content);
    address_ = line_input(s.address, "Địa chỉ kho / trụ sở NCC", "sup-f-address", content);
    bin_ = line_input(s.bank_bin, "Mã BIN (VD: 970436 = Vietcombank)", "sup-f-bin", content);
    account_ = line_input(s.bank_account_no, "Số tài khoản ngân hàng NCC", "sup-f-account", content);
    holder_ = line_input(s.bank_account_holder, "Tên chủ tài khoản (không dấu / hoa)", "sup-f-holder", content);
    brands_ = line_input(s.brands_note, "VD: Hãng An Phát, Hãng Minh Long...", "sup-f-brands", content);
    note_ = new QPlainTextEdit(qs(s.note), content);
    note_->setObjectName(QStringLiteral("sup-f-note"));
    note_->setPlaceholderText(QStringLiteral("Ghi chú chiết khấu hãng, mức MOQ, đánh giá giao hàng..."));
    note_->setFixedHeight(72);

    col->addWidget(form_section_heading(QStringLiteral("Thông tin định danh & Liên hệ"), content));
    col->addWidget(two_columns(required_label_input_field(QStringLiteral("Người liên hệ"), false, contact_),
                               required_label_input_field(QStringLiteral("Tên công ty / Nhà cung cấp"), false, company_),
                               content));
    col->addWidget(two_columns(required_label_input_field(QStringLiteral("Mã số thuế"), false, tax_),
                               required_label_input_field(QStringLiteral("Số điện thoại"), false, phone_), content));
    col->addWidget(two_columns(required_label_input_field(QStringLiteral("Email"), false, email_),
                               required_label_input_field(QStringLiteral("Điều khoản thanh toán"), false, terms_),
                               content));
    auto* vat = new QWidget(content);
    // Filled by refresh(), like bank_slot_ below. Both are emptied on redraw, so they hold chips
    // and nothing else.
    vat_slot_ = new QVBoxLayout(vat);
    vat_slot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(required_label_field(QStringLiteral("Thuế GTGT đầu vào mặc định (%)"), false, vat, content));
    col->addWidget(required_label_input_field(QStringLiteral("Địa chỉ"), false, address_, content));
    col->addWidget(form_section_heading(QStringLiteral("Tài khoản ngân hàng & VietQR thanh toán AP"), content));
    auto* bank = new QWidget(content);
    bank_slot_ = new QVBoxLayout(bank);
    bank_slot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bank);
    col->addWidget(two_columns(required_label_input_field(QStringLiteral("Mã ngân hàng (BIN)"), false, bin_),
                               required_label_input_field(QStringLiteral("Số tài khoản thụ hưởng"), false, account_),
                               content, 170));
    recognised_ = new QLabel(content);
    recognised_->setObjectName(QStringLiteral("sup-f-bank-recognised"));
    recognised_->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    col->addWidget(recognised_);
    col->addWidget(required_label_input_field(QStringLiteral("Tên chủ tài khoản NCC"), false, holder_, content));
    col->addWidget(form_section_heading(QStringLiteral("Năng lực cung ứng & Ghi chú nội bộ"), content));
    col->addWidget(required_label_input_field(QStringLiteral("Hãng / Nhóm vật tư thế mạnh"), false, brands_, content));
    col->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú nội bộ"), false, note_, content));
    col->addStretch(1);
    // No height cap on the body: the dialog is sized to it below.
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    // The scroll area is kept in body because size_dialog_to_content needs it at the end, once
    // everything inside has been built.
    outer->addWidget(body, 1);

    ok_ = new QPushButton(QStringLiteral("Lưu Nhà cung cấp"), this);
    ok_->setObjectName(QStringLiteral("sup-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { submit_supplier_form(); });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("sup-dlg-cancel"), QStringLiteral("Hủy"), false,
                                                       ok_, this));
    // Looked up by the object name given to the footer just above, so a change to one needs the
    // other. refresh() accepts a null here.
    cancel_ = findChild<QPushButton*>(QStringLiteral("sup-dlg-cancel"));

    // Typing a contact takes down whatever error is showing, including one raised by another
    // field. Without an error it returns early and spares a redraw on each key.
    connect(contact_, &QLineEdit::textChanged, this, [this] {
        if (!state_.error) return;
        state_.error.reset();
        schedule_refresh();
    });
    connect(bin_, &QLineEdit::textChanged, this, [this] { schedule_refresh(); });
    // Connected after the inputs received their stored values, so opening an existing supplier
    // starts no check; the first edit of the tax code or phone does.
    connect(tax_, &QLineEdit::textChanged, this, [this] { run_duplicate_check(); });
    connect(phone_, &QLineEdit::textChanged, this, [this] { run_duplicate_check(); });
    // Fills the chip slots before the dialog is measured; in the other order the size would be
    // worked out without the chips' height.
    refresh();
    size_dialog_to_content(*this, *body, 640);
}

// Callbacks of the chips use this and not refresh(), which clears the slot holding the chip that
// is still reporting its click.
void SupplierFormDialog::schedule_refresh() { schedule_redraw(this, refresh_pending_, [this] { refresh(); }); }

// Redraws the notices, chips and buttons from state_ and leaves the text inputs as typed. Both
// boxes are given an empty text when they have nothing to say, so no old message remains in a
// hidden box.
void SupplierFormDialog::refresh() {
    error_box_->setText(state_.error ? qs(*state_.error) : QString());
    error_box_->setVisible(state_.error.has_value());
    duplicate_box_->setText(state_.duplicate_warning ? qs(*state_.duplicate_warning) : QString());
    duplicate_box_->setVisible(state_.duplicate_warning.has_value());
    clear_slot(vat_slot_);
    // The VAT callback may be called when the dialog no longer exists; the guarded pointer turns
    // that into no action.
    QPointer<SupplierFormDialog> self(this);
    vat_slot_->addWidget(chip_row(procurement_vat_chips(ProcurementChip::SupplierFormVat, state_.default_vat_percent, 0,
                                                        [self](int rate) {
                                                            if (!self) return;
                                                            self->state_.default_vat_percent = rate;
                                                            self->schedule_refresh();
                                                        })));
    fill_bank_chip_slot(bank_slot_, ProcurementChip::SupplierFormBank, bin_, recognised_);
    ok_->setEnabled(!state_.saving);
    if (cancel_) cancel_->setEnabled(!state_.saving);
}

// Runs on each change of the tax code or phone and sends both values, so a notice reflects the
// pair as it stood at the last edit. submit_supplier_form does not read the result: a duplicate
// warns but does not stop the save.
void SupplierFormDialog::run_duplicate_check() {
    const std::string tax = trimmed(tax_);
    const std::string phone = trimmed(phone_);
    // Numbers the checks so that a late answer can be told apart. If edits start checks 4 and 5
    // and 4 answers last, 4 no longer equals check_generation and its notice is dropped. The
    // increment comes before the empty test on purpose of order: clearing both fields also
    // outdates a check still running, which could otherwise bring a notice back.
    const std::uint64_t generation = ++state_.check_generation;
    if (tax.empty() && phone.empty()) {
        state_.duplicate_warning.reset();
        schedule_refresh();
        return;
    }
    if (!view_) return;
    run_in_background(
        this,
        [db = view_->database, check = view_->loaders.supplier_duplicate, tax, phone, id = supplier_.id] {
            // A loader installed on the view replaces the database search; both receive the same
            // arguments. It is copied into the lambda, so the work reads neither the view nor the
            // dialog.
            return check ? check(db, tax, phone, id) : find_duplicate_supplier_notice(db, tax, phone, id);
        },
        [generation](SupplierFormDialog& d, std::optional<std::string> notice) {
            if (generation != d.state_.check_generation) return;  // a newer text has been typed since
            // An empty answer clears the earlier warning, so the box disappears once the values no
            // longer match another supplier.
            d.state_.duplicate_warning = std::move(notice);
            d.schedule_refresh();
        });
}

// The checks run from cheapest to last field and stop at the first refusal, with nothing saved.
// Only when all have passed is the record built and saving set.
void SupplierFormDialog::submit_supplier_form() {
    if (state_.saving || !view_) return;
    const std::string contact = trimmed(contact_);
    const std::string company = trimmed(company_);
    // Either name is enough; the record below fills the missing contact from the company. Blanks
    // count as empty because both texts are trimmed.
    if (contact.empty() && company.empty()) {
        state_.error = "Vui lòng nhập tên người liên hệ hoặc tên công ty NCC.";
        refresh();
        reveal_dialog_error(error_box_, contact_);
        return;
    }
    // Each coded field through its reader, in the form's order: the first
    // refusal names the field and takes the user to it.
    struct Coded {
        QLineEdit* input;
        TextFieldKind kind;
        const char* label;
    };
    // The order of this table is the order of checking: with a bad phone and a bad BIN the phone
    // is reported, and the BIN only on the next try. The labels are what the messages call the
    // fields.
    const Coded coded[] = {{tax_, TextFieldKind::TaxCode, "Mã số thuế"},
                           {phone_, TextFieldKind::Phone, "Số điện thoại"},
                           {email_, TextFieldKind::Email, "Email"},
                           {bin_, TextFieldKind::BankBin, "Mã ngân hàng (BIN)"}};
    for (const Coded& c : coded) {
        if (!c.input->isEnabled()) continue;
        // Checks only; the record takes the trimmed input itself further down, not the value read
        // here.
        if (auto read = read_text_field(c.kind, trimmed(c.input), c.label); !read) {
            state_.error = read.error().message;
            // Drawn before the reveal, so the error box already shows its message when it is
            // brought into view with the refused field.
            refresh();
            reveal_dialog_error(error_box_, c.input);
            return;
        }
    }
    // The account as settings reads it: digits only (the same words), then
    // no longer than a bank account runs.
    const auto account = read_bank_account_form_field(trimmed(account_), "Số tài khoản thụ hưởng");
    if (!account) {
        state_.error = account.error().message;
        refresh();
        reveal_dialog_error(error_box_, account_);
        return;
    }
    // The toast prefers the company while the record's name prefers the contact. Contact "X" with
    // company "Y" shows "Y" and stores "X" as name; with "Y" alone both are "Y"; with "X" alone
    // both are "X" and company_name stays empty.
    const std::string display = company.empty() ? contact : company;
    // Built afresh and not from supplier_, so a field that is not assigned below reaches
    // save_supplier with its default value. A new input in the form needs its line here too.
    Supplier record;
    // Ids below 1 are brought to 0, so -3 and 0 both go out as a new supplier.
    record.id = supplier_.id < 1 ? 0 : supplier_.id;
    record.cloud_id = supplier_.cloud_id;
    record.name = contact.empty() ? company : contact;
    record.company_name = company;
    record.tax_code = trimmed(tax_);
    record.phone = trimmed(phone_);
    record.email = trimmed(email_);
    record.address = trimmed(address_);
    record.payment_terms = trimmed(terms_);
    record.brands_note = trimmed(brands_);
    record.note = trim_text(note_->toPlainText().toStdString());
    record.bank_bin = trimmed(bin_);
    // The account as its reader returned it, which is why the result is kept past the check.
    record.bank_account_no = *account;
    // The holder as banks print it, which the field asks for.
    record.bank_account_holder = bank_account_holder_text(trimmed(holder_));
    record.default_vat_percent = std::clamp(state_.default_vat_percent, 0, 100);
    // Blocks a second submit and, through the redraw, disables both buttons until
    // finish_supplier_save clears it.
    state_.saving = true;
    state_.error.reset();
    refresh();
    // Decided now and captured, because the completion receives only an id and that does not tell
    // an insert from an update.
    const bool created = record.id < 1;
    QPointer<SupplierFormDialog> self(this);
    view_->start_procurement_action<std::int64_t>(
        ProcurementAction::SaveSupplier,
        [db = view_->database, record](const ProcurementActionContext& ctx) {
            // Works on captured copies of the handle and the record, so closing the form does not
            // disturb a save under way.
            return db::save_supplier(db, ctx.actor, record);
        },
        [self, created, display](ProcurementView& v, Result<std::int64_t> result) {
            // The guarded pointer tells whether the form is still there; if it is, the form
            // reports the result itself.
            if (self) {
                self->finish_supplier_save(created, display, result);
            } else if (result) {
                // Closed with Esc while saving: the row is stored, the list must show it.
                v.reload_procurement_data();
            }
        });
}

// The name is the display text chosen at submit, so the toast matches what was saved even if the
// inputs have been edited since.
void SupplierFormDialog::finish_supplier_save(bool created, const std::string& name,
                                              const Result<std::int64_t>& result) {
    state_.saving = false;
    // The form stays open with its text and its buttons enabled again, ready for another try. No
    // field is named in the reveal, as a failure of the save is not tied to one input.
    if (!result) {
        const std::string text = "Không thể lưu nhà cung cấp: " + result.error().message;
        state_.error = text;
        refresh();
        reveal_dialog_error(error_box_);
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    state_.error.reset();
    // The view pointer and the toast are prepared before close(), so nothing after it reads the
    // form's members.
    QPointer<ProcurementView> v = view_;
    const QString toast = qs(fmt::format("{} nhà cung cấp \"{}\".", created ? "Đã thêm" : "Đã cập nhật", name));
    close();
    if (v) {
        v->reload_procurement_data();
        if (v->hooks.notify_success) v->hooks.notify_success(toast);
    }
}

// Without a supplier the form starts from default_supplier_record(). It is the id of the record,
// not the missing argument, that makes the form treat it as new.
SupplierFormDialog* open_supplier_form_dialog(ProcurementView& view, const std::optional<Supplier>& supplier) {
    if (!view.permissions().can_edit_suppliers) return nullptr;
    auto* dialog = new SupplierFormDialog(view, supplier ? *supplier : default_supplier_record(), view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
