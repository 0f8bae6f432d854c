/*
 * Builds the customer form (add, clone, edit, credit terms alone), the read-only contact profile
 * and the delete confirmation, together with the text rules the form applies. In the form the
 * widgets hold what is typed, and refresh() redraws chips, hints, notices and buttons from them
 * and from the form's state. submit() turns the widgets into a record through build_record(),
 * saves it on a background task and closes the form when the save succeeds. Duplicate checks and
 * the staff list also run in the background and come back through refresh(). The delete dialog
 * closes itself first and leaves the delete to the view, which outlives it.
 */
#include "ui/common/dialog_fit.h"
#include "ui/customers/customer_dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/customers.h"
#include "models/customer_code.h"
#include "ui/common/flow_layout.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customers_table.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

// The length is passed along, so a view into the middle of a longer string converts correctly
// without a terminating zero.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }
std::string trimmed(const QLineEdit* e) { return trim_text(str(e->text())); }

// The style is handed over as a function, so its colours are read from the theme that is current
// when it is called, not frozen at construction.
QLabel* meta_chip(QWidget* parent, const char* id) {
    auto* l = plain_label({}, parent, id);
    l->setWordWrap(false);
    bind_theme_style(l, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 2px 8px; "
                              "font-size: 11px; color: %3; }")
            .arg(t.muted.css(), t.border.css(), t.foreground.css());
    });
    return l;
}

// The chips that echo what is typed keep one width from the first frame,
// as wide as the longest text they are meant to show: a longer one (a
// pasted paragraph in the tax code) is cut with "…" and carried whole as
// the tooltip, and the header beside them never wraps or widens the form.
constexpr int kMetaChipFrame = 2 * 8 + 2 * 1 + 4;  // padding, border, slack
// Measures in the chip's own font, hence ensurePolished() first: before the style sheet is applied
// the metrics would be those of another font size. The frame constant is 16 + 2 + 4 = 22, so a
// longest text of 120 px gives a chip 142 px wide.
void fix_chip_width(QLabel* chip, std::initializer_list<const char*> widest) {
    chip->ensurePolished();
    int most = 0;
    for (const char* t : widest) most = std::max(most, chip->fontMetrics().horizontalAdvance(QString::fromUtf8(t)));
    chip->setFixedWidth(most + kMetaChipFrame);
    chip->setAlignment(Qt::AlignCenter);
}
// Needs fix_chip_width() to have run, since the room for the text is the chip's width less the
// same 22 px. When the whole text fits, the tooltip is set to an empty string, which also removes
// the one left by an earlier, longer text.
void set_chip_text(QLabel* chip, const QString& text) {
    chip->ensurePolished();
    const QString shown = chip->fontMetrics().elidedText(text, Qt::ElideRight, chip->width() - kMetaChipFrame);
    chip->setText(shown);
    chip->setToolTip(shown == text ? QString() : text);
}

// Called on the UI thread at the moment of a save or a delete; the value is then copied into the
// background job, so the job works with the access that held at the click.
OnlineAccess current_access() { return cloud::online_access_of(cloud::load_cloud_session()); }

// Copies the role and the user's id, name and e-mail out of the view, so that a background job can
// carry the acting user without touching the widget from another thread.
Actor actor_of(const CustomersView& view) {
    Actor a;
    a.role = view.role();
    a.user_id = view.session_user().id;
    a.name = view.session_user().name;
    a.email = view.session_user().email;
    return a;
}

// Counts '0' to '9' and skips everything else, so separators cost nothing: "090 123-4567" gives
// 10.
std::size_t ascii_digit_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

std::string customer_form_title(CustomerFormMode mode) {
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a mode is added. The empty string at the end is for a value outside the
    // enumerators.
    switch (mode) {
        case CustomerFormMode::Add: return "Thêm khách hàng mới";
        case CustomerFormMode::Clone: return "Nhân bản khách hàng";
        case CustomerFormMode::Edit: return "Cập nhật khách hàng";
        case CustomerFormMode::CreditOnly: return "Cập nhật hạn mức & điều khoản công nợ";
    }
    return {};
}

namespace {
constexpr const char* kCustomerTaxCodeLabel = "Mã số thuế";
constexpr const char* kCustomerPhoneLabel = "Số điện thoại";
constexpr const char* kCustomerEmailLabel = "Email";

// An extra contact's phone and e-mail are read by the same readers as the
// main ones, the refusal naming the contact by its number on the form.
std::string extra_contact_label(const char* what, std::size_t index) {
    // The index counts from zero while the form numbers its cards from one: index 0 is named "#1",
    // the same number refresh() writes on the card.
    return fmt::format("{} của liên hệ phụ #{}", what, index + 1);
}
// The two hint texts serve twice: the rules below return them, and the form's hint labels carry
// them permanently and are merely shown or hidden. A longer text therefore also changes the room
// kept under the fields.
constexpr const char* kTaxCodeHint =
    "Gợi ý MST: Mã số thuế thường gồm 10 số (hoặc 13 số cho chi nhánh, vd: 0101234567-001).";
constexpr const char* kPhoneHint = "Gợi ý SĐT: Số điện thoại thường gồm 10–11 chữ số (8–15 chữ số mới lưu được).";
}  // namespace

// Advice while typing; it does not decide whether the record can be saved. Blank gives no hint,
// nor do 10, 12 or 13 digits mixed with nothing but spaces and hyphens. "0101234567-001" has 13
// digits and passes, while "0101234567A" has ten digits but the letter sets `other`, so the hint
// is returned.
std::optional<std::string> customer_tax_code_hint(std::string_view tax_code) {
    const std::string t = trim_text(tax_code);
    if (t.empty()) return std::nullopt;
    bool other = false;
    for (char c : t)
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '-') other = true;
    const std::size_t digits = ascii_digit_count(t);
    if (!other && (digits == 10 || digits == 12 || digits == 13)) return std::nullopt;
    return kTaxCodeHint;
}

// Looks at the number of digits alone: "0901 234 567 (Lan)" has ten and gives no hint, "12345" has
// five and does. The saving path reads the phone with read_phone_field() instead, so a text
// without a hint can still be refused there.
std::optional<std::string> customer_phone_hint(std::string_view phone) {
    const std::string t = trim_text(phone);
    if (t.empty()) return std::nullopt;
    const std::size_t digits = ascii_digit_count(t);
    if (digits >= 8 && digits <= 15) return std::nullopt;
    return kPhoneHint;
}

// Gives a text for whatever stands in the box, because refresh() calls it while the user is still
// typing. Blank and 0 both read as no ceiling, a text that is not an amount as invalid, and
// 5000000 as "5.000.000 đ".
std::string customer_limit_chip_text(std::string_view limit_text) {
    const std::string t = trim_text(limit_text);
    if (t.empty()) return "Không áp trần";
    const Result<std::int64_t> v = read_money_field(t, "Hạn mức nợ");
    if (!v) return "Không hợp lệ";
    if (*v < 1) return "Không áp trần";
    return format_thousands_dot(*v) + " đ";
}

// Each text is optional: a blank one leaves its field at the value CustomerCreditInputs starts
// with and is no error. refused_field() relies on this to test one box while passing nothing for
// the other. The limit is read first, so when both are wrong its message is the one returned.
Result<CustomerCreditInputs> parse_customer_credit_inputs(std::string_view limit_text, std::string_view terms_text) {
    CustomerCreditInputs out;
    const std::string limit = trim_field_text(limit_text);
    if (!limit.empty()) {
        // Only a number with a minus in front is a negative limit; any other
        // text is one that does not read ("abc-5000000").
        if (limit.starts_with('-') && read_money_field(std::string_view(limit).substr(1), "Hạn mức nợ"))
            return fail("Hạn mức nợ không được âm (nhập 0 = không áp trần hạn mức).");
        const Result<std::int64_t> read = read_money_field(limit, "Hạn mức nợ");
        if (!read) {
            // Two kinds of refusal: a text that is a number keeps the reader's own message, which
            // tells what is wrong with it, and any other text gets the general sentence about
            // whole, non-negative amounts.
            if (field_text_is_number(limit)) return fail(read.error());  // a number, but too large or a fraction
            return fail("Hạn mức nợ phải là số nguyên không âm (VNĐ, 0 = không áp trần hạn mức).");
        }
        out.credit_limit = *read;
    }
    const std::string terms = trim_field_text(terms_text);
    if (!terms.empty()) {
        // One leading plus is allowed, so "+30" is read as 30. front() is valid because the blank
        // text was turned away above.
        std::string_view digits = terms;
        if (digits.front() == '+') digits.remove_prefix(1);
        // A lone "+" leaves nothing to read at this point, and BlankField::Refused turns that into
        // an error instead of zero days.
        const Result<std::int64_t> days = read_whole_number_field(digits, "Số ngày công nợ", 3650, BlankField::Refused);
        if (!days) return fail("Số ngày công nợ phải là số nguyên từ 0 đến 3650.");
        // The narrowing is lossless, since the reader was given 3650 as its ceiling.
        out.payment_terms_days = static_cast<std::int32_t>(*days);
    }
    return out;
}

// Finds the id behind the typed owner name: first the owner last chosen by button, then the
// record's stored owner, then the staff list. The choice comes first so that a clicked person wins
// over a stored owner of the same name. Having chosen "Lan" with id "u7", leaving the box alone
// gives "u7"; typing "Minh" over it makes the choice stop matching and the search goes on. An
// unknown name, or one known without an id, gives an empty id.
std::string resolve_customer_owner_id(std::string_view typed, std::string_view chosen_id, std::string_view chosen_name,
                                      const Customer& base, const std::vector<SalesOwnerOption>& staff) {
    const std::string t = trim_text(typed);
    if (t.empty()) return {};
    const std::string cid = trim_text(chosen_id);
    if (!cid.empty() && equals_ignore_ascii_case(t, trim_text(chosen_name))) return cid;
    const std::string bid = trim_text(base.owner_sales_id);
    if (!bid.empty() && equals_ignore_ascii_case(t, trim_text(base.owner_sales_name))) return bid;
    for (const SalesOwnerOption& o : staff) {
        const std::string oid = trim_text(o.id);
        if (!oid.empty() && equals_ignore_ascii_case(trim_text(o.name), t)) return oid;
    }
    return {};
}

// Keeps one option for each name, in the order of first appearance and with the first id met:
// ("u1", "Lan") followed by ("u2", " lan ") leaves "Lan" with "u1". Pairs with a blank name are
// dropped. The role label stays empty until merge_staff_profiles() supplies one.
std::vector<SalesOwnerOption> staff_options_from_owners(const std::vector<SalesOwnerPair>& owners) {
    std::vector<SalesOwnerOption> out;
    for (const SalesOwnerPair& p : owners) {
        const std::string name = trim_text(p.name);
        if (name.empty()) continue;
        bool known = false;
        for (const auto& o : out)
            if (equals_ignore_ascii_case(o.name, name)) known = true;
        if (!known) out.push_back({p.id, name, {}});
    }
    return out;
}

// Adds the staff profiles to the names already taken from the customer list. The match is by name,
// or by e-mail when the profile has no name. Inactive profiles are skipped, but an option that
// came from the customer list is not removed because its profile is inactive.
void merge_staff_profiles(std::vector<SalesOwnerOption>& options, const std::vector<CustomerStaffProfile>& profiles) {
    for (const CustomerStaffProfile& p : profiles) {
        if (!p.active) continue;
        std::string name = trim_text(p.full_name);
        if (name.empty()) name = trim_text(p.email);
        if (name.empty()) continue;
        const std::string label(user_role_label(p.role));
        bool found = false;
        for (SalesOwnerOption& o : options) {
            if (!equals_ignore_ascii_case(o.name, name)) continue;
            // An id that is already there stays, so the button keeps pointing at the owner the
            // customer records use; only a missing one is filled in. The role label is replaced in
            // either case.
            if (o.id.empty()) o.id = p.id;
            o.role_label = label;
            found = true;
            break;
        }
        if (!found) options.push_back({p.id, name, label});
    }
}

// The mode for credit terms is tested before the id, since it also works on a stored customer and
// would otherwise be reported as a general update. An id of 1 or more means an existing record:
// Edit with id 12 and "An" gives "Đã cập nhật khách hàng \"An\".".
std::string customer_save_success_text(CustomerFormMode mode, std::int64_t id, std::string_view name) {
    const char* prefix = "Đã thêm khách hàng ";
    if (mode == CustomerFormMode::CreditOnly) prefix = "Đã cập nhật hạn mức công nợ cho ";
    else if (id >= 1) prefix = "Đã cập nhật khách hàng ";
    else if (mode == CustomerFormMode::Clone) prefix = "Đã nhân bản khách hàng ";
    return fmt::format("{}\"{}\".", prefix, name);
}

QWidget* next_ar_payment_terms_chip(const std::vector<int>& day_counts, std::function<void(int)> on_pick,
                                    QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The callback is moved into one shared object that each button's handler holds, so it lives
    // as long as a handler needs it and is not copied for each button.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(on_pick));
    for (int days : day_counts) {
        // Zero days is shown as immediate payment, other counts as "Net" and the number. The
        // object name carries the count, so two equal counts in the list would give two buttons of
        // the same name.
        auto* b = new QPushButton(literal_mnemonic_text(days == 0 ? QStringLiteral("TT ngay") : QStringLiteral("Net %1").arg(days)), host);
        b->setObjectName(QStringLiteral("ar-terms-chip-%1").arg(days));
        set_button_style(b, "outline", "xs");
        QObject::connect(b, &QPushButton::clicked, host, [shared, days] {
            if (*shared) (*shared)(days);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    return host;
}

// ---------------------------------------------------------------------------
// Customer form

CustomerForm::CustomerForm(CustomersView& view, CustomerFormMode mode, Customer base, QWidget* parent)
    : QDialog(parent), view_(&view), mode_(mode), base_(std::move(base)), perms_(view.permissions()),
      role_(view.role()), my_user_id_(view.session_user().id), my_display_name_(view.current_user_display_name()) {
    // The order of construction matters. Widgets come first, then the stored contacts, then the
    // signal connections, then one refresh(). refresh() touches nearly every widget, down to the
    // footer buttons, so a textChanged signal connected earlier could reach pointers that are not
    // set yet.
    setObjectName(QStringLiteral("customer-form"));
    const bool credit_only = mode_ == CustomerFormMode::CreditOnly;
    // These two flags come from the user's permissions, not from the mode. They disable the boxes
    // here, and build_record() obeys them as well by taking the stored values in place of the box
    // texts.
    credit_read_only_ = !perms_.can_edit_credit_terms;
    owner_read_only_ = !perms_.can_reassign_owner;
    // A new record without an owner goes to the signed-in user, named by e-mail when the session
    // has no name. This is written into base_ so that it also holds for a user who may not change
    // the owner, whose record takes the owner from base_. A clone that already has an owner keeps
    // it.
    if (mode_ == CustomerFormMode::Add || mode_ == CustomerFormMode::Clone) {
        if (is_blank(base_.owner_sales_name)) {
            base_.owner_sales_id = my_user_id_;
            base_.owner_sales_name = !view.session_user().name.empty() ? view.session_user().name
                                                                       : view.session_user().email;
        }
    }
    // The chosen owner starts as the stored one and afterwards changes in assign_owner() alone.
    // Typing in the box leaves the pair as it is; resolve_customer_owner_id() finds out at saving
    // whether it still fits the text.
    owner_sales_id_ = base_.owner_sales_id;
    owner_sales_name_ = trim_text(base_.owner_sales_name);
    // The owners known to the view give a usable list at once; load_staff() extends it later for
    // users who may reassign.
    staff_options_ = staff_options_from_owners(view.owner_options());
    const std::string title = customer_form_title(mode_);
    setWindowTitle(qs(title));

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(8);

    // Header.
    auto* head = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* t = plain_label(qs(title), content, "cust-dlg-title");
    bind_theme_style(t, [] { return QStringLiteral("font-size: 16px; font-weight: 700;"); });
    titles->addWidget(t);
    const char* subtitle = "Cập nhật thông tin liên hệ, đầu mối phụ, pháp nhân, hạn mức công nợ và ghi chú.";
    if (credit_only) subtitle = "Vai trò Kế toán chỉ chỉnh sửa hạn mức nợ và số ngày công nợ.";
    else if (mode_ == CustomerFormMode::Clone) subtitle = "Tạo đầu mối liên hệ mới từ hồ sơ công ty có sẵn.";
    else if (mode_ == CustomerFormMode::Add)
        subtitle = "Khai báo thông tin người liên hệ, doanh nghiệp, MST và hạn mức công nợ.";
    titles->addWidget(muted_label(QString::fromUtf8(subtitle), content, "cust-dlg-subtitle"));
    head->addLayout(titles, 1);
    chip_tax_ = meta_chip(content, "cust-chip-tax");
    chip_limit_ = meta_chip(content, "cust-chip-limit");
    fix_chip_width(chip_tax_, {"MST: 0101234567-001", "MST: Chưa có"});
    fix_chip_width(chip_limit_, {"Hạn mức: 999.999.999.999 đ", "Hạn mức: Không áp trần", "Hạn mức: Không hợp lệ"});
    head->addWidget(chip_tax_, 0, Qt::AlignTop);
    head->addWidget(chip_limit_, 0, Qt::AlignTop);
    // Shown for a stored customer only, since a new one has no id to display. Its text never
    // changes while the form is open, so it needs no fixed width.
    if (base_.id >= 1) {
        auto* code = meta_chip(content, "cust-chip-code");
        code->setText(qs("Mã KH: " + customer_display_code(base_.id, base_.cloud_id)));
        head->addWidget(code, 0, Qt::AlignTop);
    }
    col->addLayout(head);

    // Notices keep their room while hidden: the form never moves under the
    // pointer when a refusal, a duplicate or a hint shows or goes. The
    // refusal is a band above the scrolling body: it shows beside the field
    // at fault wherever that lies in a long form (extra contacts and all).
    error_box_ = kept_room_notice(BadgeTone::Danger, this, "cust-dlg-error");
    // A tax code's or a phone's refusal takes two lines at the form's width.
    keep_room_for_two_lines(error_box_);
    if (mode_ == CustomerFormMode::Clone) {
        auto* b = tone_notice(BadgeTone::Info, content, "cust-clone-banner");
        b->setText(QStringLiteral("Đang tạo đầu mối liên hệ mới từ hồ sơ công ty có sẵn — vui lòng cập nhật họ tên, "
                                  "SĐT hoặc email người phụ trách."));
        b->show();
        col->addWidget(b);
    }
    if (credit_only) {
        auto* b = tone_notice(BadgeTone::Info, content, "cust-credit-only-banner");
        b->setText(QStringLiteral("Vai trò Kế toán chỉ chỉnh sửa Hạn mức nợ và Số ngày công nợ; thông tin liên hệ "
                                  "hiển thị ở chế độ chỉ xem."));
        b->show();
        col->addWidget(b);
    }

    // Contact and legal entity.
    col->addWidget(form_section_heading(QStringLiteral("Thông tin người liên hệ & pháp nhân"), content));
    name_ = text_input(content, "cust-name", QStringLiteral("Họ tên người liên hệ *"), base_.name);
    company_ = text_input(content, "cust-company", QStringLiteral("Tên công ty / đơn vị mua hàng"), base_.company_name);
    tax_ = text_input(content, "cust-tax-code", QStringLiteral("10 hoặc 13 chữ số"), base_.tax_code);
    phone_ = text_input(content, "cust-phone", QStringLiteral("VD: 0901234567"), base_.phone);
    col->addWidget(required_label_input_field(QStringLiteral("Họ tên người liên hệ"), true, name_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Tên công ty / Đơn vị"), false, company_, content));
    // Each live hint under its own field as a small caption, its one text
    // set once so its room is the room it takes when shown.
    tax_hint_ = plain_label(QString::fromUtf8(kTaxCodeHint), content, "cust-tax-hint");
    phone_hint_ = plain_label(QString::fromUtf8(kPhoneHint), content, "cust-phone-hint");
    for (QLabel* hint : {tax_hint_, phone_hint_}) {
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        bind_theme_style(hint, [] {
            return QStringLiteral("QLabel { font-size: 11px; color: %1; }")
                .arg(theme_tone_colors(BadgeTone::Warning).text.css());
        });
        keep_room_when_hidden(hint);
        hint->hide();
    }
    {
        auto* pair = new QHBoxLayout();
        pair->addWidget(required_label_input_field(QStringLiteral("Mã số thuế"), false, tax_, content), 1);
        pair->addWidget(required_label_input_field(QStringLiteral("Số điện thoại"), false, phone_, content), 1);
        col->addLayout(pair);
    }
    // In the mode for credit terms these boxes are for reading. build_record() skips them there,
    // so the stored contact data goes back unchanged.
    for (QLineEdit* e : {name_, company_, tax_, phone_}) e->setEnabled(!credit_only);
    duplicate_box_ = kept_room_notice(BadgeTone::Danger, content, "cust-dup-warning");
    // A duplicate names the other customer and its owner: two lines at the
    // form's width, kept from the first frame so that typing a tax code that
    // matches one moves nothing under it.
    keep_room_for_two_lines(duplicate_box_);
    // The two hints, each a line at the form's width, and the duplicate
    // share one band under the pair: the duplicate, when there is one, is
    // drawn over the hints in the same place. The band is as tall as the
    // taller of the two, not as the three stacked.
    {
        auto* hints = new QWidget(content);
        auto* lines = new QVBoxLayout(hints);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(tax_hint_);
        lines->addWidget(phone_hint_);
        auto* band = new QGridLayout();
        band->setContentsMargins(0, 0, 0, 0);
        band->addWidget(hints, 0, 0, Qt::AlignTop);
        band->addWidget(duplicate_box_, 0, 0);
        col->addLayout(band);
    }

    // Extra contacts.
    contacts_heading_ = plain_label({}, content, "cust-contacts-heading");
    if (!credit_only) {
        auto* add = new QPushButton(QStringLiteral("Thêm liên hệ phụ"), content);
        add->setObjectName(QStringLiteral("cust-add-extra-contact"));
        set_button_style(add, "outline", "xs");
        // refresh() runs before the focus moves because it numbers the new card and shrinks or
        // hides the empty part of the band; the scroll position is then worked out for the final
        // layout. rows_.back() is valid, as add_contact_row() has just appended to it.
        connect(add, &QPushButton::clicked, this, [this] {
            add_contact_row();
            refresh();
            rows_.back().name->setFocus();
            reveal_row_in_area(contacts_area_, rows_.back().card);
        });
        auto* bar = new QHBoxLayout();
        bar->addWidget(contacts_heading_, 1);
        bar->addWidget(add);
        col->addLayout(bar);
    } else {
        col->addWidget(contacts_heading_);
    }
    bind_theme_style(contacts_heading_, [] {
        return QStringLiteral("font-size: 11px; font-weight: 600; color: %1;").arg(current_theme().muted_foreground.css());
    });
    // The contacts scroll inside a band two cards tall, kept from the first
    // frame: adding or taking one away moves nothing under it (the credit
    // terms, the address, the buttons). With none, the band says what it is for.
    auto* contacts = new QWidget(content);
    contacts->setObjectName(QStringLiteral("cust-contacts"));
    contacts_col_ = new QVBoxLayout(contacts);
    contacts_col_->setContentsMargins(0, 0, 0, 0);
    contacts_col_->setSpacing(8);
    contacts_empty_ = muted_label(QStringLiteral("Lưu thêm các đầu mối mua hàng, kỹ thuật hoặc kế toán của cùng một doanh "
                                           "nghiệp mà không cần tạo trùng hồ sơ."),
                            contacts, "cust-contacts-empty");
    contacts_empty_->setAlignment(Qt::AlignCenter);
    contacts_empty_->setContentsMargins(12, 0, 12, 0);
    bind_theme_style(contacts_empty_, [] {
        return QStringLiteral("QLabel#cust-contacts-empty { border: 1px dashed %1; border-radius: 8px; color: %2; }")
            .arg(current_theme().border.css(), current_theme().muted_foreground.css());
    });
    contacts_col_->addWidget(contacts_empty_);
    // The height of a card is measured on a real one, made for this and deleted at once. It never
    // enters rows_ or the layout. This has to come after contacts_col_ is set, because
    // make_contact_row() takes the card's parent from it.
    int card_height = 0;
    {
        ContactRow probe = make_contact_row({});
        probe.card->ensurePolished();
        card_height = probe.card->sizeHint().height();
        delete probe.card;
    }
    // Kept for refresh(), which sizes the band's empty part from it.
    contact_card_height_ = card_height;
    // Two cards and the gap between them: a card of 70 px with the spacing of 8 gives 148 px.
    const int band = 2 * card_height + contacts_col_->spacing();
    // The stretch takes up any spare height, so the cards stay at the top of the band at their
    // natural size.
    contacts_col_->addStretch(1);
    contacts_area_ = fixed_rows_area(contacts, band, content);
    contacts_area_->setObjectName(QStringLiteral("cust-contacts-area"));
    col->addWidget(contacts_area_);

    // Owner and credit terms.
    col->addWidget(form_section_heading(QStringLiteral("Phụ trách kinh doanh & Hạn mức công nợ"), content));
    owner_ = text_input(content, "cust-owner", QStringLiteral("Họ tên Sales phụ trách"), base_.owner_sales_name);
    // The box opens with the grouped form, such as "5.000.000", so that is what the money reader
    // gets when the user leaves the limit untouched.
    limit_ = text_input(content, "cust-credit-limit", QStringLiteral("0 = không áp trần hạn mức"),
                        format_thousands_dot(base_.credit_limit));
    terms_ = text_input(content, "cust-payment-terms", QStringLiteral("0 (thanh toán ngay)"),
                        std::to_string(base_.payment_terms_days));
    {
        auto* trio = new QHBoxLayout();
        trio->addWidget(required_label_input_field(QStringLiteral("Sales phụ trách"), false, owner_, content), 1);
        trio->addWidget(required_label_input_field(QStringLiteral("Hạn mức nợ (VNĐ)"), false, limit_, content), 1);
        auto* days = required_label_input_field(QStringLiteral("Số ngày công nợ"), false, terms_, content);
        days->setFixedWidth(130);
        trio->addWidget(days);
        col->addLayout(trio);
    }
    owner_->setEnabled(!owner_read_only_);
    limit_->setEnabled(!credit_read_only_);
    terms_->setEnabled(!credit_read_only_);
    owner_pick_ = new QWidget(content);
    owner_pick_->setObjectName(QStringLiteral("cust-owner-pick"));
    // Several Sales staff wrap onto further lines instead of widening the
    // dialog past the screen.
    owner_pick_row_ = new FlowLayout(owner_pick_, 4);
    owner_pick_row_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(owner_pick_);
    const char* note = "Hạn mức nợ: 0 = không áp trần hạn mức tự động; nhập số tiền > 0 để cảnh báo vượt hạn mức AR.";
    // One note is shown even when both restrictions hold; the one about credit terms comes first.
    if (credit_read_only_)
        note = "Chỉ Quản lý hoặc Kế toán được thay đổi hạn mức nợ và số ngày công nợ (0 = không áp trần hạn mức).";
    else if (owner_read_only_)
        note = "Quyền chuyển đổi Sales phụ trách dành cho Quản lý / Admin. Hạn mức nợ 0 = không áp trần hạn mức.";
    col->addWidget(muted_label(QString::fromUtf8(note), content, "cust-owner-note"));

    // Address and notes.
    col->addWidget(form_section_heading(QStringLiteral("Địa chỉ xuất hóa đơn & ghi chú"), content));
    email_ = text_input(content, "cust-email", QStringLiteral("VD: muahang@congty.vn"), base_.email);
    address_ = text_input(content, "cust-address", QStringLiteral("Địa chỉ xuất hóa đơn / giao hàng"), base_.address);
    note_ = new QPlainTextEdit(content);
    note_->setObjectName(QStringLiteral("cust-note"));
    note_->setPlaceholderText(QStringLiteral("Phòng ban phụ trách, điều khoản thanh toán ưu tiên..."));
    note_->setPlainText(qs(base_.note));
    note_->setFixedHeight(82);
    col->addWidget(required_label_input_field(QStringLiteral("Email liên hệ"), false, email_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Địa chỉ giao dịch / giao hàng"), false, address_, content));
    col->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú nội bộ"), false, note_, content));
    email_->setEnabled(!credit_only);
    address_->setEnabled(!credit_only);
    note_->setEnabled(!credit_only);
    col->addStretch(1);
    // No height cap on the body: the form is sized to it below.
    outer->addWidget(error_box_);
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    outer->addWidget(body, 1);

    // Footer.
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("cust-dlg-cancel"));
    set_button_style(cancel_, "outline", "md");
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(cancel_);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("cust-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    // As the dialog's default button it is also pressed by Enter in a line edit. The notes box
    // keeps Enter for a new line.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { submit(); });
    footer->addWidget(ok_);
    outer->addLayout(footer);

    // add_contact_row() does not refresh, so many stored contacts cost no repeated redraws; the
    // refresh() further down numbers them together.
    for (const CustomerContact& c : parse_customer_contacts_json(base_.extra_contacts)) add_contact_row(c);

    // A refusal is taken down as soon as the name is no longer blank. While the name is blank it
    // stays, because the missing name may be what it is about.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!is_blank(str(text))) error_.reset();
        refresh();
    });
    // Each change of the tax code or the phone starts a new duplicate check, which outdates the
    // ones still running. The refresh updates the chip and the hints right away without waiting
    // for the answer.
    connect(tax_, &QLineEdit::textChanged, this, [this] {
        request_duplicate_check();
        refresh();
    });
    connect(phone_, &QLineEdit::textChanged, this, [this] {
        request_duplicate_check();
        refresh();
    });
    connect(limit_, &QLineEdit::textChanged, this, [this] {
        error_.reset();
        refresh();
    });
    connect(terms_, &QLineEdit::textChanged, this, [this] {
        error_.reset();
        refresh();
    });
    // The owner's name appears in no chip or hint, so typing it redraws the quick-pick buttons
    // alone, to mark the one that matches.
    connect(owner_, &QLineEdit::textChanged, this, [this] { render_owner_pick(); });

    // Comes before the sizing: the headings, chips and owner buttons get their texts here, and the
    // dialog is then fitted to the content as it will be shown.
    refresh();
    size_dialog_to_content(*this, *body, 640);
    if (perms_.can_reassign_owner) load_staff();
    // A form that opens with a tax code or phone is checked at once, since no textChanged signal
    // fires for texts set before the connections were made.
    if (!is_blank(base_.tax_code) || !is_blank(base_.phone)) request_duplicate_check();
}

// Shows the refusal, or removes it when given none. refresh() goes first so that the band is
// visible before reveal_dialog_error() works with it and the field. The field may be null, as when
// refused_field() finds no box.
void CustomerForm::set_error(std::optional<std::string> error, QWidget* field) {
    error_ = std::move(error);
    refresh();
    if (error_) reveal_dialog_error(error_box_, field);
}

// Runs the form's readers over the boxes again, one at a time, and returns the first box that is
// refused, or null. A new check in build_record() needs its counterpart here, or its message will
// have no box to lead the user to.
QWidget* CustomerForm::refused_field() const {
    if (mode_ != CustomerFormMode::CreditOnly && is_blank(trimmed(name_))) return name_;
    if (mode_ != CustomerFormMode::CreditOnly) {
        if (!read_tax_code_field(trimmed(tax_), kCustomerTaxCodeLabel)) return tax_;
        if (!read_phone_field(trimmed(phone_), kCustomerPhoneLabel)) return phone_;
        if (!read_email_field(trimmed(email_), kCustomerEmailLabel)) return email_;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!read_phone_field(trimmed(rows_[i].phone), extra_contact_label(kCustomerPhoneLabel, i))) return rows_[i].phone;
            if (!read_email_field(trimmed(rows_[i].email), extra_contact_label(kCustomerEmailLabel, i))) return rows_[i].email;
        }
    }
    // Read-only credit boxes are not read by build_record(), so they cannot be the cause of a
    // refusal.
    if (credit_read_only_) return nullptr;
    // The other box is passed as blank, which always reads, so a failure here can come from the
    // limit alone; the next line does the same for the days.
    if (!parse_customer_credit_inputs(str(limit_->text()), {})) return limit_;
    if (!parse_customer_credit_inputs({}, str(terms_->text()))) return terms_;
    return nullptr;
}

// Builds a card and its inputs but places it nowhere: it has a parent, yet is neither in the
// layout nor in rows_. add_contact_row() does both, and the constructor uses a loose card to
// measure the height.
CustomerForm::ContactRow CustomerForm::make_contact_row(const CustomerContact& contact) {
    const bool credit_only = mode_ == CustomerFormMode::CreditOnly;
    ContactRow row;
    row.card = new QFrame(contacts_col_->parentWidget());
    row.card->setObjectName(QStringLiteral("cust-extra-contact-card"));
    // Two lines, each box named by its hint and its tooltip: a card takes
    // half the contacts' band.
    auto* g = new QGridLayout(row.card);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(6);
    row.title = plain_label({}, row.card);
    row.title->setFixedWidth(22);
    g->addWidget(row.title, 0, 0);
    // The inputs get no object name here, since the name depends on the card's position; refresh()
    // assigns it.
    row.name = text_input(row.card, nullptr, QStringLiteral("Họ tên liên hệ"), contact.name);
    row.role_title = text_input(row.card, nullptr, QStringLiteral("Chức vụ / Bộ phận"), contact.role_title);
    row.phone = text_input(row.card, nullptr, QStringLiteral("Số điện thoại"), contact.phone);
    row.email = text_input(row.card, nullptr, QStringLiteral("Email"), contact.email);
    row.name->setToolTip(QStringLiteral("Họ tên"));
    row.role_title->setToolTip(QStringLiteral("Chức vụ / Bộ phận"));
    row.phone->setToolTip(QStringLiteral("SĐT"));
    row.email->setToolTip(QStringLiteral("Email"));
    g->addWidget(row.name, 0, 1);
    g->addWidget(row.role_title, 0, 2);
    g->addWidget(row.phone, 1, 1);
    g->addWidget(row.email, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    // A form for credit terms alone has no remove button on its cards, which is why refresh()
    // tests the pointer before naming it.
    if (!credit_only) {
        row.remove = new QPushButton(QStringLiteral("Xóa"), row.card);
        set_button_style(row.remove, "ghost", "xs");
        row.remove->setToolTip(QStringLiteral("Xóa liên hệ phụ"));
        // The handler remembers the card, not its index, because indexes shift: once the first of
        // three contacts is removed, the one that was at index 1 is at index 0.
        QWidget* card = row.card;
        connect(row.remove, &QPushButton::clicked, this, [this, card] {
            // The row goes after the click has been handled.
            QTimer::singleShot(0, this, [this, card] {
                // The pointer is only compared here, never followed. If the card has already left
                // rows_, for instance after two quick clicks, nothing matches and nothing is
                // removed.
                for (std::size_t i = 0; i < rows_.size(); ++i)
                    if (rows_[i].card == card) {
                        remove_contact_row(i);
                        break;
                    }
            });
        });
        g->addWidget(row.remove, 0, 3);
    }
    for (QLineEdit* e : {row.name, row.role_title, row.phone, row.email}) e->setEnabled(!credit_only);
    bind_theme_style(row.card, [] {
        return QStringLiteral("QFrame#cust-extra-contact-card { border: 1px solid %1; border-radius: 8px; }")
            .arg(current_theme().border.css());
    });
    return row;
}

// Keeps the order in rows_ the same as the order on screen, on which the numbering and the saved
// list depend. The caller has to call refresh() afterwards.
void CustomerForm::add_contact_row(const CustomerContact& contact) {
    ContactRow row = make_contact_row(contact);
    // Above the band's empty part, which says what it is for.
    contacts_col_->insertWidget(contacts_col_->indexOf(contacts_empty_), row.card);
    rows_.push_back(row);
}

// An index past the end is ignored. The entry leaves rows_ before the refresh, so the remaining
// cards are renumbered and a save no longer includes it. The card is hidden at once and destroyed
// when control is back in the event loop.
void CustomerForm::remove_contact_row(std::size_t index) {
    if (index >= rows_.size()) return;
    QWidget* card = rows_[index].card;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    card->hide();
    card->deleteLater();
    refresh();
}

// Called by the quick-pick buttons. The box's signal is blocked while the name is set, because
// textChanged would redraw the buttons once and refresh() does so again below. The id may be
// empty; the owner is then looked up by name at saving.
void CustomerForm::assign_owner(const std::string& id, const std::string& name) {
    {
        QSignalBlocker block(owner_);
        owner_->setText(qs(name));
    }
    owner_sales_id_ = id;
    owner_sales_name_ = name;
    refresh();
}

void CustomerForm::render_owner_pick() {
    const std::string me = trim_text(my_display_name_);
    // Hidden for a user who may not reassign owners, and when there is neither an own name nor a
    // staff option to offer.
    const bool show = !owner_read_only_ && (!me.empty() || !staff_options_.empty());
    owner_pick_->setVisible(show);
    const std::string typed = trimmed(owner_);
    struct Pick {
        QString id;
        QString label;
        std::string assigns;  // whom its click assigns, as the key of the chip
        bool selected;
        std::function<void()> on_pick;
    };
    std::vector<Pick> picks;
    if (show) {
        if (!me.empty())
            picks.push_back({QStringLiteral("cust-owner-assign-me"), QStringLiteral("Gán cho tôi"), me,
                             equals_ignore_ascii_case(typed, me), [this, me] { assign_owner(trim_text(my_user_id_), me); }});
        // At most 24 staff buttons are drawn. A colleague beyond those can still be typed by name,
        // as the lookup at saving goes through the whole list.
        const std::size_t n = std::min<std::size_t>(staff_options_.size(), 24);
        for (std::size_t i = 0; i < n; ++i) {
            const SalesOwnerOption o = staff_options_[i];
            const std::string label = o.role_label.empty() ? o.name : fmt::format("{} ({})", o.name, o.role_label);
            // The id is part of the key although it is not visible. When the staff load fills in
            // an id that was blank, the label may stay the same but the key changes, so the button
            // is rebuilt and its click assigns the new id.
            picks.push_back({QStringLiteral("cust-owner-staff-chip-%1").arg(i), qs(label), o.id + '\n' + o.name,
                             equals_ignore_ascii_case(typed, o.name), [this, o] { assign_owner(trim_text(o.id), o.name); }});
        }
    }
    // Every keystroke in the form redraws it. The same chips as drawn only
    // change their selection: taken down and made again, the row would be
    // laid out once without them (Qt shows a widget added to a shown layout
    // only on a later turn) and everything under it jump up and back.
    QStringList keys;
    for (const Pick& p : picks) keys << p.id + QLatin1Char('\n') + p.label + QLatin1Char('\n') + qs(p.assigns);
    // The drawn widgets are the caption plus one button for each pick: two picks mean three
    // widgets, no picks mean none. The check for null pointers covers widgets that were destroyed
    // in the meantime.
    const bool same = keys == owner_pick_keys_ && owner_pick_widgets_.size() == picks.size() + (picks.empty() ? 0 : 1) &&
                      std::all_of(owner_pick_widgets_.begin(), owner_pick_widgets_.end(),
                                  [](const QPointer<QWidget>& w) { return !w.isNull(); });
    if (same) {
        for (std::size_t i = 0; i < picks.size(); ++i) {
            // Index 0 is the caption, so the button of pick i is at i + 1.
            QWidget* b = owner_pick_widgets_[i + 1];
            // A button whose state has not changed is left alone, which spares a new style on each
            // keystroke.
            if (b->property("selected").toBool() == picks[i].selected) continue;
            set_button_style(b, picks[i].selected ? "primary" : "outline", "xs");
            b->setProperty("selected", picks[i].selected);
        }
        return;
    }
    // The old buttons live on until the event loop deletes them. Clearing their object names keeps
    // a lookup by name from finding an old one beside its replacement, and hiding them takes them
    // off the screen now.
    for (const QPointer<QWidget>& w : owner_pick_widgets_) {
        if (!w) continue;
        w->setObjectName(QString());
        w->hide();
        w->deleteLater();
    }
    owner_pick_widgets_.clear();
    owner_pick_keys_ = keys;
    // Leaves the widget list empty along with the keys, which is the state the comparison above
    // expects for no picks.
    if (picks.empty()) return;
    auto* caption = muted_label(QStringLiteral("Chọn nhanh Sales:"), owner_pick_);
    caption->setWordWrap(false);
    owner_pick_row_->addWidget(caption);
    owner_pick_widgets_.emplace_back(caption);
    for (Pick& p : picks) {
        auto* b = new QPushButton(literal_mnemonic_text(p.label), owner_pick_);
        b->setObjectName(p.id);
        set_button_style(b, p.selected ? "primary" : "outline", "xs");
        // This property is what a later redraw compares with to decide whether the button needs
        // another style.
        b->setProperty("selected", p.selected);
        // Choosing redraws the chips: the choice runs after the click.
        connect(b, &QPushButton::clicked, this,
                [this, fn = std::move(p.on_pick)] { QTimer::singleShot(0, this, fn); });
        owner_pick_row_->addWidget(b);
        owner_pick_widgets_.emplace_back(b);
    }
}

// Brings the display in line with the inputs, error_, duplicate_warning_, rows_ and saving_, so it
// has to be called after a change to any of them. It writes to labels and buttons and never to an
// input box, so it can run inside a textChanged handler without setting off another.
void CustomerForm::refresh() {
    const std::string tax = trimmed(tax_);
    set_chip_text(chip_tax_, qs("MST: " + (tax.empty() ? std::string("Chưa có") : tax)));
    set_chip_text(chip_limit_, qs("Hạn mức: " + customer_limit_chip_text(str(limit_->text()))));
    show_kept_notice(error_box_, error_);
    show_kept_notice(duplicate_box_, duplicate_warning_);
    // The duplicate covers the hints' band while it shows.
    tax_hint_->setVisible(!duplicate_warning_ && customer_tax_code_hint(str(tax_->text())).has_value());
    phone_hint_->setVisible(!duplicate_warning_ && customer_phone_hint(str(phone_->text())).has_value());
    contacts_heading_->setText(qs(fmt::format("Danh sách người liên hệ phụ B2B ({})", format_count(rows_.size()))));
    // The band's part no card takes says what it is for: the whole band, or
    // the second card's room.
    contacts_empty_->setVisible(rows_.size() < 2);
    // With a card height of 70 and a spacing of 8, the empty part is 148 px when there are no
    // contacts and 70 px with one. Card, gap and empty part then add up to the same 148 px, so the
    // content's height stays equal to the band's.
    contacts_empty_->setFixedHeight(rows_.empty() ? 2 * contact_card_height_ + contacts_col_->spacing()
                                                  : contact_card_height_);
    // Numbers and object names follow the current position. After the middle one of three contacts
    // is removed, the last becomes "#2" and its name box "cust-extra-name-1".
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].title->setText(qs(fmt::format("#{}", i + 1)));
        rows_[i].title->setToolTip(qs(fmt::format("Liên hệ phụ #{}", i + 1)));
        if (rows_[i].remove) rows_[i].remove->setObjectName(QStringLiteral("cust-rm-extra-contact-%1").arg(i));
        rows_[i].name->setObjectName(QStringLiteral("cust-extra-name-%1").arg(i));
        rows_[i].role_title->setObjectName(QStringLiteral("cust-extra-role-%1").arg(i));
        rows_[i].phone->setObjectName(QStringLiteral("cust-extra-phone-%1").arg(i));
        rows_[i].email->setObjectName(QStringLiteral("cust-extra-email-%1").arg(i));
    }
    // Cancel is switched off together with the save button, so neither can be pressed while a save
    // is on its way.
    cancel_->setEnabled(!saving_);
    ok_->setEnabled(!saving_);
    ok_->setText(saving_ ? QStringLiteral("Đang lưu...")
                         : (mode_ == CustomerFormMode::CreditOnly ? QStringLiteral("Lưu hạn mức")
                                                                  : QStringLiteral("Lưu khách hàng")));
    render_owner_pick();
}

// Looks for another customer with the typed tax code or phone, without holding up the typing. The
// result is a warning on the form; submit() does not consult it.
void CustomerForm::request_duplicate_check() {
    if (!view_) return;
    // Numbers the checks so that late answers can be told apart. If checks 5 and 6 are running and
    // 5 answers last, its number no longer equals the counter and the answer is dropped.
    const std::uint64_t mine = ++duplicate_check_generation_;
    // Editing the credit terms counts as editing too: in both modes the form works on a stored
    // customer, and the lookup is told so along with that customer's id.
    const bool edit = mode_ == CustomerFormMode::Edit || mode_ == CustomerFormMode::CreditOnly;
    db::SharedDatabase shared = view_->database();
    ++checks_running_;
    run_in_background(
        this,
        [shared, edit, id = base_.id, tax = str(tax_->text()), phone = str(phone_->text())] {
            // A lookup that fails is treated like one that finds nothing: the form shows no
            // warning and no error.
            auto found = db::find_customer_duplicate_warning(shared, edit, id, tax, phone);
            return found ? *found : std::optional<std::string>();
        },
        [mine](CustomerForm& form, std::optional<std::string> warning) {
            // Counted down before the number is compared, so that an outdated answer also ends its
            // check in the count.
            --form.checks_running_;
            if (form.duplicate_check_generation_ != mine) return;
            form.duplicate_warning_ = std::move(warning);
            form.refresh();
        });
}

void CustomerForm::load_staff() {
    if (!view_ || !view_->staff_source()) return;
    // The source is copied while the view is known to exist, so the background job calls its own
    // copy and never reaches into the view.
    CustomerStaffSource source = view_->staff_source();
    ++checks_running_;
    run_in_background(
        this, [source] { return source(); },
        [](CustomerForm& form, std::vector<CustomerStaffProfile> profiles) {
            --form.checks_running_;
            // Extends the list in place. The refresh that follows redraws the quick-pick buttons
            // if the new names, roles or ids changed any of them.
            merge_staff_profiles(form.staff_options_, profiles);
            form.refresh();
        });
}

// Turns the boxes into a record, or returns the first refusal as an error without changing the
// form. ZTRY leaves the function as soon as a reader refuses, so later fields are not read.
Result<Customer> CustomerForm::build_record() const {
    const bool credit_only = mode_ == CustomerFormMode::CreditOnly;
    // The name box is disabled in the mode for credit terms, so the stored name is used there.
    const std::string name = credit_only ? base_.name : trimmed(name_);
    if (is_blank(name)) return fail("Vui lòng nhập họ tên người liên hệ.");
    // Starts from the stored limit and days; the boxes replace them only when the user may edit
    // credit terms.
    CustomerCreditInputs credit{base_.credit_limit, base_.payment_terms_days};
    if (!credit_read_only_) credit = ZTRY(parse_customer_credit_inputs(str(limit_->text()), str(terms_->text())));
    // Starting from a copy of base_ carries over what the form has no box for, such as the id that
    // tells an update from a new record.
    Customer r = base_;
    r.name = name;
    if (owner_read_only_) {
        r.owner_sales_id = base_.owner_sales_id;
        r.owner_sales_name = base_.owner_sales_name;
    } else {
        // The name is saved as typed even when nobody is known by it; the id is then empty. This
        // way an owner without an account can still be recorded.
        const std::string typed = trimmed(owner_);
        r.owner_sales_name = typed;
        r.owner_sales_id = resolve_customer_owner_id(typed, owner_sales_id_, owner_sales_name_, base_, staff_options_);
    }
    // Skipped as a whole in the mode for credit terms, so the contact data and the stored list of
    // extra contacts stay exactly as they were.
    if (!credit_only) {
        r.company_name = trimmed(company_);
        // The tax code and phone print on the quotation: a text they cannot
        // be read as is refused here, not merely hinted at.
        r.tax_code = ZTRY(read_tax_code_field(trimmed(tax_), kCustomerTaxCodeLabel));
        r.phone = ZTRY(read_phone_field(trimmed(phone_), kCustomerPhoneLabel));
        r.email = ZTRY(read_email_field(trimmed(email_), kCustomerEmailLabel));
        std::vector<CustomerContact> contacts;
        // The index is what lets a refusal name the contact at fault: a bad phone in the second
        // card is reported for "#2".
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const ContactRow& row = rows_[i];
            contacts.push_back({trimmed(row.name), trimmed(row.role_title),
                                ZTRY(read_phone_field(trimmed(row.phone), extra_contact_label(kCustomerPhoneLabel, i))),
                                ZTRY(read_email_field(trimmed(row.email), extra_contact_label(kCustomerEmailLabel, i)))});
        }
        r.extra_contacts = serialize_customer_contacts_json(contacts);
        r.address = trimmed(address_);
        r.note = trim_text(str(note_->toPlainText()));
    }
    // The time stamp copied from base_ belongs to the stored version, so it is not handed on with
    // the changed record.
    r.updated_at.clear();
    r.credit_limit = credit.credit_limit;
    r.payment_terms_days = credit.payment_terms_days;
    return r;
}

// Does nothing while a save is running, which also covers Enter and not just the disabled button,
// or once the view is gone.
void CustomerForm::submit() {
    if (saving_ || !view_) return;
    auto built = build_record();
    if (!built) {
        set_error(built.error().message, refused_field());
        return;
    }
    // Set before the job starts and cleared in its callback. The refresh in between switches the
    // buttons off and shows the text for a running save.
    saving_ = true;
    error_.reset();
    refresh();
    db::SharedDatabase shared = view_->database();
    // The acting user and the access are read here on the UI thread; the background job gets
    // copies.
    const Actor actor = actor_of(*view_);
    const OnlineAccess access = current_access();
    // Has to be made before the record is moved into the job below, because its id and name must
    // not be read from `built` after that.
    const std::string success = customer_save_success_text(mode_, built->id, built->name);
    run_in_background(
        this,
        [shared, actor, access, record = std::move(*built)]() -> Result<std::int64_t> {
            // A save that fails returns here, so a sync is scheduled only once the record is
            // stored.
            auto id = ZTRY(db::save_customer(shared, actor, access, record));
            cloud::schedule_cloud_auto_sync();
            return id;
        },
        [success](CustomerForm& form, Result<std::int64_t> id) {
            // Cleared before anything else, so that the refresh inside set_error() switches the
            // buttons on again and the user can correct the input and retry.
            form.saving_ = false;
            if (!id) {
                // No box is passed, as the input had already been accepted when the save failed.
                form.set_error("Không thể lưu khách hàng: " + id.error().message);
                return;
            }
            // Fetched while the form is still open, because the toast comes after close() and
            // needs a window that remains on screen.
            QWidget* window = notice_window(&form);
            if (form.view_) form.view_->reload_customer_list();
            form.close();
            push_success_toast(window, qs(success));
        });
}

// ---------------------------------------------------------------------------
// Detail

CustomerDetailDialog::CustomerDetailDialog(CustomersView& view, const Customer& c, QWidget* parent)
    : QDialog(parent), view_(&view), id_(c.id) {
    // The dialog is filled once from the customer it is given and does not follow later changes;
    // only the id is kept. Its title is the company name, or the contact's name when there is no
    // company.
    setObjectName(QStringLiteral("customer-detail"));
    const std::string company = trim_text(c.company_name);
    const std::string name = trim_text(c.name);
    const std::string title = company.empty() ? name : company;
    setWindowTitle(qs("Hồ sơ liên hệ — " + title));
    resize(640, 640);
    const UserRole role = view.role();
    // Decides whether the two buttons that start a quotation or a sales order exist at all; other
    // roles see just the close button.
    const bool may_start = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Sales;

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // The customer code is always among the facts in the header, the tax code and the owner only
    // when they are not blank.
    std::vector<HeaderMetaChip> facts = {{QStringLiteral("Mã KH"), qs(customer_display_code(c.id, c.cloud_id))}};
    if (!is_blank(c.tax_code)) facts.push_back({QStringLiteral("MST"), qs(trim_text(c.tax_code))});
    if (!is_blank(c.owner_sales_name)) facts.push_back({QStringLiteral("Sales"), qs(trim_text(c.owner_sales_name))});
    auto* header = dialog_title_header(
        QStringLiteral("LH"), qs(title),
        qs(fmt::format("Người liên hệ chính: {} — Chế độ chỉ xem hồ sơ liên hệ", name.empty() ? "—" : name)), facts,
        content);
    header->setObjectName(QStringLiteral("cust-detail-header"));
    col->addWidget(header);
    col->addWidget(form_section_heading(QStringLiteral("Thông tin pháp nhân & liên hệ chính"), content));
    // The table points into the caller's customer instead of copying it. That holds because it is
    // used up within this constructor; no handler may capture it.
    const std::pair<const char*, const std::string*> rows[] = {
        {"Họ tên liên hệ:", &c.name},   {"Tên công ty:", &c.company_name}, {"Mã số thuế:", &c.tax_code},
        {"Điện thoại:", &c.phone},      {"Email:", &c.email},              {"Địa chỉ:", &c.address},
        {"Sales phụ trách:", &c.owner_sales_name}, {"Ghi chú:", &c.note}};
    int i = 0;
    for (const auto& [label, value] : rows) {
        auto* line = new QHBoxLayout();
        auto* l = muted_label(QString::fromUtf8(label), content);
        l->setFixedWidth(140);
        line->addWidget(l);
        // A blank value is shown as a dash, so each row keeps its place, and the values are named
        // "cust-detail-value-0" to "cust-detail-value-7" whatever is filled in.
        auto* v = plain_label(qs(trimmed_or_default(*value, "—")), content);
        v->setObjectName(QStringLiteral("cust-detail-value-%1").arg(i++));
        v->setStyleSheet(QStringLiteral("font-weight: 500;"));
        line->addWidget(v, 1);
        col->addLayout(line);
    }
    const std::vector<CustomerContact> contacts = parse_customer_contacts_json(c.extra_contacts);
    auto* heading = form_section_heading(qs(fmt::format("Người liên hệ phụ B2B ({})", format_count(contacts.size()))), content);
    heading->setObjectName(QStringLiteral("cust-detail-contacts-heading"));
    col->addWidget(heading);
    if (contacts.empty()) {
        col->addWidget(muted_label(QStringLiteral("Chưa khai báo người liên hệ phụ cho doanh nghiệp này."), content,
                             "cust-detail-no-contacts"));
    } else {
        // The colours are read once while the dialog is being built and passed by value to the
        // contact rows.
        const Theme& t = current_theme();
        CardColors colors{t.card, t.border, t.foreground, t.muted_foreground};
        for (QWidget* w : party_list_rows(contacts, colors, content)) col->addWidget(w);
    }
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(this, content, this), 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    // A local copy for the click handlers, since the reference to the customer may no longer be
    // valid when a button is pressed.
    const std::int64_t id = c.id;
    if (may_start) {
        auto* quote = new QPushButton(QStringLiteral("Lập Báo giá"), this);
        quote->setObjectName(QStringLiteral("cust-det-new-quote"));
        set_button_style(quote, "outline", "md");
        // The view pointer is copied first because the dialog may not survive close(). The request
        // then runs from the event loop with the view as its context, after the dialog has
        // finished closing, and is dropped if the view is gone by then.
        connect(quote, &QPushButton::clicked, this, [this, id] {
            QPointer<CustomersView> v = view_;
            close();
            if (v) QTimer::singleShot(0, v.data(), [v, id] { if (v) v->request_new_quote(id); });
        });
        footer->addWidget(quote);
        auto* so = new QPushButton(QStringLiteral("Tạo SO"), this);
        so->setObjectName(QStringLiteral("cust-det-new-so"));
        set_button_style(so, "outline", "md");
        // Goes the same way as the quotation button: close first, then ask the view on a later
        // turn.
        connect(so, &QPushButton::clicked, this, [this, id] {
            QPointer<CustomersView> v = view_;
            close();
            if (v) QTimer::singleShot(0, v.data(), [v, id] { if (v) v->request_new_sales_order(id); });
        });
        footer->addWidget(so);
    }
    auto* close_button = new QPushButton(QStringLiteral("Đóng"), this);
    close_button->setObjectName(QStringLiteral("cust-detail-close"));
    set_button_style(close_button, "primary", "md");
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(close_button);
    outer->addLayout(footer);
}

// ---------------------------------------------------------------------------
// Delete

CustomerDeleteDialog::CustomerDeleteDialog(CustomersView& view, std::int64_t id, std::string name, QWidget* parent)
    : QDialog(parent), view_(&view), id_(id), name_(std::move(name)) {
    setObjectName(QStringLiteral("customer-delete-dialog"));
    setWindowTitle(QStringLiteral("Xác nhận xóa khách hàng"));
    resize(460, 200);
    // Nothing is deleted by this dialog itself: the cancel button just closes it, and the other
    // one leads to confirm().
    auto* col = new QVBoxLayout(this);
    col->addWidget(plain_label(qs(fmt::format("Bạn có chắc chắn muốn xóa khách hàng \"{}\"?", name_)), this,
                               "cust-del-question"));
    col->addStretch(1);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), this);
    cancel->setObjectName(QStringLiteral("cust-del-cancel"));
    set_button_style(cancel, "outline", "md");
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(cancel);
    auto* ok = new QPushButton(QStringLiteral("Xóa khách hàng"), this);
    ok->setObjectName(QStringLiteral("cust-del-ok"));
    set_button_style(ok, "danger", "md");
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    footer->addWidget(ok);
    col->addLayout(footer);
}

void CustomerDeleteDialog::confirm() {
    // The flag lets one confirmation through, so a second click before the dialog has gone cannot
    // start another delete.
    if (confirmed_ || !view_) return;
    confirmed_ = true;
    // The view, id and name are copied to locals because close() may end the dialog's life, after
    // which its members must not be read.
    CustomersView* view = view_.data();
    const std::int64_t id = id_;
    const std::string name = name_;
    close();
    view->delete_customer(id, name);
}

// The delete itself, started by the confirmation.
void CustomersView::delete_customer(std::int64_t id, const std::string& name) {
    // The permission is tested here again, so the rule also holds for a caller that does not come
    // through the dialog. Without it the call ends silently.
    if (!permissions().can_delete_customers) return;
    db::SharedDatabase shared = database_;
    const Actor actor = actor_of(*this);
    const OnlineAccess access = current_access();
    run_in_background(
        this,
        [shared, actor, access, id]() -> Result<bool> {
            // A refused or failed delete returns at this point with its error, and no sync is
            // scheduled.
            ZTRY(db::delete_customer(shared, actor, access, id));
            cloud::schedule_cloud_auto_sync();
            return true;
        },
        [name](CustomersView& v, Result<bool> done) {
            // On failure the list is left as it is, since nothing was deleted. The message goes to
            // the view's window because the dialog has already closed.
            if (!done) {
                push_error_toast(v.window(), qs("Không thể xóa khách hàng: " + done.error().message));
                return;
            }
            // Read again from the database instead of taking out one row, so the list shows what
            // is stored after the delete.
            v.reload_customer_list();
            push_success_toast(v.window(), qs(fmt::format("Đã xóa khách hàng \"{}\".", name)));
        });
}

}  // namespace zarem::ui::customers
