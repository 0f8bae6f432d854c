/*
 * Edits a supplier's payment terms, default VAT and bank account, and saves them locally before
 * any cloud call. The dialog checks the coded fields, then gives a SupplierFinanceUpdate to
 * update_supplier_finance_action through the view's action frame. That action writes the database
 * and, when a push is allowed, sends the stored row to the cloud; a cloud failure travels inside a
 * successful result. finish_supplier_finance_save turns the result into an error in the open
 * dialog, or closes it, reloads the view and shows a toast or warning. What is drawn follows
 * state_ and the BIN input, through refresh().
 */
#include "ui/procurement/supplier_finance_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/sync/rpc_calls.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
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

}  // namespace

// The local update comes first and decides success: if it fails, its error is returned and no
// cloud call is made. Past that point the function returns a value whatever the cloud answers.
Result<SupplierFinanceResult> update_supplier_finance_action(const db::SharedDatabase& shared,
                                                             const ProcurementActionContext& ctx,
                                                             const b2b::SupplierFinanceUpdate& update,
                                                             std::optional<std::int64_t> cloud_id,
                                                             const cloud::CloudRpcCalls& calls) {
    // The row as the database returned it, not the update asked for, feeds the cloud payload, so
    // values and updated_at come from the same stored record.
    const Supplier row = ZTRY(b2b::update_supplier_finance_fields(shared, ctx.actor, update));
    SupplierFinanceResult out;
    // The caller's cloud id wins when it is positive, otherwise the stored row's is used. A
    // caller's 0 with 41 in the row gives 41; with neither the id is 0, and
    // cloud_push_ref_if_online decides what becomes of it.
    const std::int64_t id = cloud_id && *cloud_id > 0 ? *cloud_id : row.cloud_id.value_or(0);
    const auto [push, ref] = cloud_push_ref_if_online(ctx.session, true, id);
    // Not pushing is no error: both cloud fields stay unset, and the saved message simply leaves
    // out the cloud part.
    if (!push) return out;
    cloud::UpdateSupplierFinanceFieldsRpcPayload finance;
    finance.supplier_id = ref;
    finance.payment_terms = row.payment_terms;
    finance.bank_bin = row.bank_bin;
    finance.bank_account_no = row.bank_account_no;
    finance.bank_account_holder = row.bank_account_holder;
    finance.updated_at = row.updated_at;
    finance.default_vat_percent = row.default_vat_percent;
    const nlohmann::ordered_json payload = cloud::update_supplier_finance_fields_payload(finance);
    // An unset call is turned into a failed reply, so it takes the same warning path as a call
    // that was made and failed.
    auto reply = calls.update_supplier_finance_fields_rpc
                     ? calls.update_supplier_finance_fields_rpc(ctx.session, payload)
                     : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
    // Three outcomes: a failure fills cloud_error, a reply holding a value counts as synced, and
    // an empty reply leaves both unset, so the user sees the plain saved message without a
    // warning.
    if (!reply) out.cloud_error = reply.error().message;
    else out.cloud_synced = reply->has_value();
    return out;
}

// The ending is the only part that varies: " · Đã đồng bộ Cloud." after a synced push, a bare full
// stop otherwise.
std::string supplier_finance_saved_text(const std::string& display_name, const SupplierFinanceResult& result) {
    return fmt::format("Đã cập nhật tài khoản ngân hàng & điều khoản thanh toán cho NCC \"{}\"{}", display_name,
                       result.cloud_synced ? " · Đã đồng bộ Cloud." : ".");
}

// display_name_ is computed from the member supplier_, not from the parameter already moved from.
// That depends on supplier_ being declared before display_name_ in the class, since members are
// initialised in declaration order.
SupplierFinanceDialog::SupplierFinanceDialog(ProcurementView& view, Supplier supplier, QWidget* parent)
    : QDialog(parent), view_(&view), supplier_(std::move(supplier)), display_name_(supplier_display_name(supplier_)) {
    setObjectName(QStringLiteral("sup-fin-dialog"));
    setWindowTitle(qs(fmt::format("Tài chính & TK ngân hàng — {}", display_name_)));
    resize(640, 600);
    // Brings a stored rate into 0 to 100 before the chips see it: 120 becomes 100 and -5 becomes
    // 0.
    state_.default_vat_percent = std::clamp<int>(supplier_.default_vat_percent, 0, 100);
    const Supplier& s = supplier_;

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->addWidget(dialog_title_header(QStringLiteral("TK/AP"), qs(display_name_),
                                       QStringLiteral("Cập nhật Tài chính & VietQR NCC"),
                                       {HeaderMetaChip{QStringLiteral("Mã NCC"), qs(fmt::format("NCC-{}", s.id))}},
                                       content));
    // The error keeps its room while hidden: the fields under it stay under
    // the pointer when a refusal shows or goes.
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), content));
    error_box_->setObjectName(QStringLiteral("sup-fin-error"));
    keep_room_for_two_lines(error_box_);
    error_box_->hide();
    col->addWidget(error_box_);

    terms_ = line_input(s.payment_terms, "VD: Công nợ 30 ngày / TT 100%", "sup-fin-terms", content);
    bin_ = line_input(s.bank_bin, "Mã BIN (VD: 970436 = Vietcombank)", "sup-fin-bin", content);
    account_ = line_input(s.bank_account_no, "Số tài khoản ngân hàng NCC", "sup-fin-account", content);
    holder_ = line_input(s.bank_account_holder, "Tên chủ tài khoản (không dấu / hoa)", "sup-fin-holder", content);
    col->addWidget(required_label_input_field(QStringLiteral("Điều khoản thanh toán"), false, terms_, content));
    // An empty host for the VAT chips, as is the bank one further down; refresh() fills both, and
    // again on each redraw, so nothing else should be placed in them.
    auto* vat = new QWidget(content);
    vat_slot_ = new QVBoxLayout(vat);
    vat_slot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(required_label_field(QStringLiteral("Thuế GTGT đầu vào mặc định (%)"), false, vat, content));
    col->addWidget(form_section_heading(QStringLiteral("Tài khoản VietQR thanh toán AP"), content));
    auto* bank = new QWidget(content);
    bank_slot_ = new QVBoxLayout(bank);
    bank_slot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bank);
    auto* pair = new QWidget(content);
    auto* pl = new QHBoxLayout(pair);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(12);
    auto* bin_field = required_label_input_field(QStringLiteral("Mã ngân hàng (BIN)"), false, bin_, pair);
    // As wide as its example needs, so the BIN hint is read whole.
    bin_field->setFixedWidth(std::max(170, placeholder_width(*bin_)));
    pl->addWidget(bin_field);
    pl->addWidget(required_label_input_field(QStringLiteral("Số tài khoản thụ hưởng"), false, account_, pair), 1);
    col->addWidget(pair);
    recognised_ = new QLabel(content);
    recognised_->setObjectName(QStringLiteral("sup-fin-bank-recognised"));
    recognised_->setTextFormat(Qt::PlainText);
    recognised_->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    col->addWidget(recognised_);
    col->addWidget(required_label_input_field(QStringLiteral("Tên chủ tài khoản NCC"), false, holder_, content));
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(view.window(), content, this), 1);

    ok_ = new QPushButton(QStringLiteral("Lưu thông tin tài chính"), this);
    ok_->setObjectName(QStringLiteral("sup-fin-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { submit_supplier_finance_form(); });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("sup-fin-cancel"), QStringLiteral("Hủy"), false,
                                                       ok_, this));
    // The footer builder creates the button, so it is fetched by its object name. The two names
    // have to stay equal; if they differ cancel_ is null, and refresh() then leaves the button
    // alone.
    cancel_ = findChild<QPushButton*>(QStringLiteral("sup-fin-cancel"));
    // The bank chips and the recognised bank follow the BIN as it is typed.
    connect(bin_, &QLineEdit::textChanged, this, [this] { schedule_refresh(); });
    refresh();
}

// Chip callbacks and BIN edits come through here instead of calling refresh() directly, because
// refresh() clears the very slots that hold the chip being clicked.
void SupplierFinanceDialog::schedule_refresh() { schedule_redraw(this, refresh_pending_, [this] { refresh(); }); }

// Draws the error, chips and button states from state_. The text inputs are not reset from
// supplier_, so what the user has typed survives a redraw.
void SupplierFinanceDialog::refresh() {
    error_box_->setText(state_.error ? qs(*state_.error) : QString());
    error_box_->setVisible(state_.error.has_value());
    clear_slot(vat_slot_);
    // The chip callbacks hold this guarded pointer in place of a bare this, and do nothing once
    // the dialog is gone.
    QPointer<SupplierFinanceDialog> self(this);
    vat_slot_->addWidget(chip_row(procurement_vat_chips(ProcurementChip::SupplierFinanceVat,
                                                        state_.default_vat_percent, 0, [self](int rate) {
                                                            if (!self) return;
                                                            self->state_.default_vat_percent = rate;
                                                            self->schedule_refresh();
                                                        })));
    // Takes the BIN input and the recognised label together, so the chips and the bank shown are
    // worked out from the same text.
    fill_bank_chip_slot(bank_slot_, ProcurementChip::SupplierFinanceBank, bin_, recognised_);
    ok_->setEnabled(!state_.saving);
    if (cancel_) cancel_->setEnabled(!state_.saving);
}

void SupplierFinanceDialog::submit_supplier_finance_form() {
    // A second submit during a save is dropped here as well as by the disabled button, since the
    // method is public.
    if (state_.saving || !view_) return;
    // Each coded field through the reader the full supplier form and the
    // settings use, in the form's order: the first refusal names the field
    // and takes the user to it. The terms are the free text the full form
    // keeps ("Công nợ 30 ngày / TT 100%"), and the holder is written as
    // banks print it, so neither refuses.
    const auto refuse = [this](const std::string& message, QLineEdit* field) {
        // The redraw comes before the reveal, so the error box is visible and has its text by the
        // time it is brought into view.
        state_.error = message;
        refresh();
        reveal_dialog_error(error_box_, field);
    };
    // The reader serves only as a check here; the trimmed text itself is stored below. An empty
    // result of the check, not an empty BIN, is what refuses.
    if (auto bin = read_bank_bin_field(trimmed(bin_), "Mã ngân hàng (BIN)"); !bin) {
        refuse(bin.error().message, bin_);
        return;
    }
    const auto account = read_bank_account_form_field(trimmed(account_), "Số tài khoản thụ hưởng");
    if (!account) {
        refuse(account.error().message, account_);
        return;
    }
    b2b::SupplierFinanceUpdate update;
    update.supplier_id = supplier_.id;
    update.payment_terms = trimmed(terms_);
    update.bank_bin = trimmed(bin_);
    // Unlike the BIN, the account is stored as its reader returned it and not as typed.
    update.bank_account_no = *account;
    // The holder as banks print it, which the field asks for.
    update.bank_account_holder = bank_account_holder_text(trimmed(holder_));
    update.default_vat_percent = std::clamp(state_.default_vat_percent, 0, 100);
    // Set before the action starts, and cleared only in finish_supplier_finance_save. The redraw
    // after it disables both buttons for the time of the save.
    state_.saving = true;
    state_.error.reset();
    refresh();
    QPointer<SupplierFinanceDialog> self(this);
    view_->start_procurement_action<SupplierFinanceResult>(
        ProcurementAction::SupplierFinance,
        [db = view_->database, update, cloud_id = supplier_.cloud_id](const ProcurementActionContext& ctx) {
            // Works on captured copies of the database handle, the update and the cloud id, so the
            // save does not depend on the dialog staying open.
            return update_supplier_finance_action(db, ctx, update, cloud_id, cloud::installed_cloud_rpc_calls());
        },
        [self, name = display_name_](ProcurementView& v, Result<SupplierFinanceResult> result) {
            // The dialog can be closed while the save runs. If it is still there it handles the
            // result itself; if not, a successful save still reloads the view and shows the toast,
            // using the name captured at submit.
            if (self) {
                self->finish_supplier_finance_save(result);
            } else if (result) {
                v.reload_procurement_data();
                if (v.hooks.notify_success) v.hooks.notify_success(qs(supplier_finance_saved_text(name, *result)));
            }
        });
}

void SupplierFinanceDialog::finish_supplier_finance_save(const Result<SupplierFinanceResult>& result) {
    state_.saving = false;
    // The dialog stays open with the typed text and enabled buttons, so the user can correct it
    // and save again. The same message goes to the box and to the view's toast.
    if (!result) {
        const std::string text = "Không thể cập nhật thông tin tài chính NCC: " + result.error().message;
        state_.error = text;
        refresh();
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    state_.error.reset();
    // The view pointer, the message and the cloud error are copied before close(), so the lines
    // after it read no member of a closing dialog.
    QPointer<ProcurementView> v = view_;
    const std::string message = supplier_finance_saved_text(display_name_, *result);
    const std::optional<std::string> cloud_error = result->cloud_error;
    close();
    if (!v) return;
    v->reload_procurement_data();
    // The local save stands, so this is a warning and not an error. The saved message comes first
    // and the cloud's reason follows in brackets.
    if (cloud_error) {
        if (v->hooks.warn) v->hooks.warn(qs(fmt::format("{} (Đồng bộ Cloud sau: {})", message, *cloud_error)));
    } else if (v->hooks.notify_success) {
        v->hooks.notify_success(qs(message));
    }
}

SupplierFinanceDialog* open_supplier_finance_dialog(ProcurementView& view, const Supplier& supplier) {
    if (!view.permissions().can_edit_supplier_finance) return nullptr;
    // The dialog works on its own copy of the supplier; a reload of the view while it is open does
    // not change its fields.
    auto* dialog = new SupplierFinanceDialog(view, supplier, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
