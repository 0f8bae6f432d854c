/*
 * Builds the builder page's two-column card: the customer with the export image mode on the left,
 * the document facts and the sender on the right. Plain functions first work out the Attn line,
 * the notes text and the dates as strings. The handlers then check that the quotation may be
 * edited, change the view's builder, mark it dirty and ask for a redraw. On the way back,
 * `refresh` derives a `CustomerCardModel` from the view, compares it with the one last shown and
 * touches the widgets only on a difference. The typed inputs belong to the view's builder and are
 * placed here, so the model reads dates from their current text. The customer part is torn down
 * and rebuilt, while the rest is updated in place.
 */
#include "ui/quote_builder/builder_ui/customer_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

// Keeps empty pieces, so the result has at least one element: empty text gives one empty line, and
// "a\n" gives "a" and an empty line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        out.emplace_back(
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

// Starts at line `from` and puts the separator only between lines taken, so `from` = 1 drops the
// first line without leaving a leading newline. When `from` is past the end the result is empty.
std::string join_lines(const std::vector<std::string>& lines, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) out += "\n";
        out += lines[i];
    }
    return out;
}

// An input that does not exist reads as empty text, which the date code below treats like a blank
// field.
std::string input_text(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }

// Equal text is left alone because `setText` would move the cursor to the end and clear the
// field's undo history even when nothing changes.
void write_input(QLineEdit* input, const std::string& text) {
    if (input && input->text() != qstr(text)) input->setText(qstr(text));
}

void write_notes(QuotesView& view, const std::string& notes) {
    {
        // The guard covers only the write into the edit box; its block ends before the quotation
        // itself is changed.
        QuoteBuilder::ProgramWrite guard(view.builder());
        if (view.builder().notes_input() && view.builder().notes_input()->toPlainText() != qstr(notes))
            view.builder().notes_input()->setPlainText(qstr(notes));
    }
    // Set here whether or not the box was written, so the quotation gets the notes even when there
    // is no box or it already showed this text.
    view.builder().set_notes(notes);
    view.builder().set_dirty(true);
    view.request_redraw();
}

// Only the extra contacts stored as JSON on the customer; the customer's own name is not among
// them, which is why the card has a separate chip for the main contact.
std::vector<CustomerContact> contacts_of(const std::optional<Customer>& customer) {
    if (!customer) return {};
    return parse_customer_contacts_json(customer->extra_contacts);
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain rules

std::string attn_line_for_contact(const CustomerContact& contact) {
    // Each field is trimmed first, so one holding only spaces counts as missing and leaves no
    // empty brackets or label behind.
    const std::string name = trim_text(contact.name);
    const std::string role = trim_text(contact.role_title);
    const std::string phone = trim_text(contact.phone);
    const std::string email = trim_text(contact.email);
    std::vector<std::string> parts;
    // Name and role form one part, phone and e-mail one part each. Name N, role R and phone P
    // without an e-mail give "N (R) — ĐT: P" after the prefix; a role alone stands without
    // brackets.
    if (!name.empty() && !role.empty())
        parts.push_back(fmt::format("{} ({})", name, role));
    else if (!name.empty())
        parts.push_back(name);
    else if (!role.empty())
        parts.push_back(role);
    if (!phone.empty()) parts.push_back(fmt::format("ĐT: {}", phone));
    if (!email.empty()) parts.push_back(fmt::format("Email: {}", email));
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += " — ";
        joined += parts[i];
    }
    // A contact with nothing filled in still yields the prefix and a space, so the result is never
    // empty.
    return fmt::format("{} {}", kAttnPrefix, joined);
}

std::string attn_contact_chip_label(const CustomerContact& contact) {
    const std::string name = trim_text(contact.name);
    const std::string role = trim_text(contact.role_title);
    // The role is added in brackets only beside a name; with no name the fallbacks below are tried
    // in order and the first one present is used alone.
    if (!name.empty()) return role.empty() ? name : fmt::format("{} ({})", name, role);
    // A chip must say something: the role, else how to reach the person.
    if (!role.empty()) return role;
    if (!is_blank(contact.phone)) return trim_text(contact.phone);
    if (!is_blank(contact.email)) return trim_text(contact.email);
    // Nothing at all is filled in: the label is the one the shared contact helper gives for an
    // empty name.
    return contact_card_name("");
}

bool notes_have_attn_line(std::string_view notes) {
    // Blank lines above the text are trimmed away before the first line is taken, so an Attn line
    // under them is still found. The same prefix on a later line does not count.
    const std::string trimmed = trim_text(notes);
    const std::vector<std::string> lines = split_lines(trimmed);
    return !lines.empty() && trim_text(lines.front()).starts_with(kAttnPrefix);
}

std::string notes_with_attn(std::string_view notes, std::string_view attn_line) {
    const std::string attn = trim_text(attn_line);
    // A blank Attn line changes nothing, and the notes come back exactly as given, outer spaces
    // included.
    if (attn.empty()) return std::string(notes);
    const std::string trimmed = trim_text(notes);
    if (trimmed.empty()) return attn;
    // Picking a second contact replaces the first line instead of stacking another: "Attn1\nX"
    // with Attn2 becomes "Attn2\nX". This relies on the Attn line staying the very first line of
    // the notes.
    if (notes_have_attn_line(trimmed)) {
        std::vector<std::string> lines = split_lines(trimmed);
        lines.front() = attn;
        return join_lines(lines);
    }
    // No Attn line yet: it goes on top and the existing notes follow whole, which is where
    // `notes_have_attn_line` looks for it next time.
    return fmt::format("{}\n{}", attn, trimmed);
}

std::string notes_without_attn(std::string_view notes) {
    const std::string trimmed = trim_text(notes);
    if (trimmed.empty()) return {};
    // Without an Attn line the caller's text is returned untrimmed, so removing nothing does not
    // alter the notes.
    if (!notes_have_attn_line(trimmed)) return std::string(notes);
    // Joins from the second line on and trims again, so a blank line that separated the Attn line
    // from the rest goes too. Notes that held only the Attn line become empty.
    return trim_text(join_lines(split_lines(trimmed), 1));
}

std::pair<std::string, std::string> date_plus_days_iso(std::string_view text, std::int64_t days) {
    // The base date is tried in order: what the user-date parser accepts, then text already in ISO
    // form, then today. Blank or unreadable text therefore counts from today rather than failing.
    std::string base;
    if (auto iso = parse_user_date_input(text))
        base = *iso;
    else if (const std::string trimmed = trim_text(text); is_iso_date_text(trimmed))
        base = trimmed;
    else
        base = today_date_text();
    // The base is returned with the sum because the caller needs to know which date was really
    // used: 2026-03-01 plus 7 days gives 2026-03-01 and 2026-03-08.
    return {base, add_days_to_date_text(base, days)};
}

// ---------------------------------------------------------------------------
// Handlers

void clear_builder_customer(QuotesView& view) {
    // Checked again in the handler, not only through the button's visibility, since the
    // quotation's state may have changed after the button was drawn.
    if (!can_edit_builder_quote(view)) return;
    // A credit load still running for the customer just removed must not
    // bring its debt back onto a walk-in quotation: the detach drops it.
    view.builder().detach_customer();
    view.builder().set_dirty(true);
    view.request_redraw();
}

void apply_attn_contact(QuotesView& view, const std::string& attn_line) {
    if (!can_edit_builder_quote(view)) return;
    // The text in the edit box comes first and the quotation's copy is only the fallback, so what
    // the box currently shows is what gets the Attn line.
    const std::string notes = view.builder().notes_input()
                                  ? view.builder().notes_input()->toPlainText().toStdString()
                                  : view.builder().quote().notes;
    write_notes(view, notes_with_attn(notes, attn_line));
}

void remove_attn_line(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return;
    // Same source as when a contact is applied: the box if there is one, else the quotation.
    const std::string notes = view.builder().notes_input()
                                  ? view.builder().notes_input()->toPlainText().toStdString()
                                  : view.builder().quote().notes;
    write_notes(view, notes_without_attn(notes));
}

void set_quote_image_mode(QuotesView& view, QuoteImageMode mode) {
    // Choosing the mode already set stops here, so it does not mark the quotation as having
    // unsaved edits.
    if (!can_edit_builder_quote(view) || view.builder().quote().image_mode == mode) return;
    view.builder().set_image_mode(mode);
    view.builder().set_dirty(true);
    view.request_redraw();
}

void apply_validity_days(QuotesView& view, std::int64_t days) {
    if (!can_edit_builder_quote(view)) return;
    // Counted from the issue date as typed in the field, not from the one stored in the quotation.
    const std::string issue = trim_text(input_text(view.builder().issue_date_input()));
    const auto [base, valid_until] = date_plus_days_iso(issue, days);
    {
        // Both date fields are written inside the guard's block; the dirty mark and the redraw
        // come after it.
        QuoteBuilder::ProgramWrite guard(view.builder());
        // A readable issue date is stored but its field keeps the user's own spelling. Otherwise
        // the fallback base is stored and also written into the field, so the issue date on screen
        // is the one the validity was counted from.
        if (auto parsed = parse_user_date_input(issue)) {
            view.builder().set_validity(*parsed, valid_until);
        } else {
            view.builder().set_validity(base, valid_until);
            write_input(view.builder().issue_date_input(), format_date_dmy(base));
        }
        write_input(view.builder().valid_until_input(), format_date_dmy(valid_until));
    }
    view.builder().set_dirty(true);
    view.request_redraw();
}

void fill_sender_from_profile(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return;
    // Goes through the builder first; the fields are then filled from the quotation's sender, so
    // they show what it holds rather than the raw profile values.
    const bool changed = view.builder().take_sender(view.user_name, view.user_phone, view.user_email);
    {
        QuoteBuilder::ProgramWrite guard(view.builder());
        write_input(view.builder().sender_name_input(), view.builder().quote().sender_name);
        write_input(view.builder().sender_phone_input(), view.builder().quote().sender_phone);
        write_input(view.builder().sender_email_input(), view.builder().quote().sender_email);
    }
    // Only a real change counts as an unsaved edit, whereas the redraw is asked for either way.
    if (changed) view.builder().set_dirty(true);
    view.request_redraw();
}

void open_customer_receivables(QuotesView& view) {
    // The same three conditions that decide `show_open_ar` in the model: a customer, a positive
    // id, and a role other than purchasing. Keep the two in step.
    if (!view.builder().customer() || view.builder().customer()->id < 1 || view.role == UserRole::Purchasing)
        return;
    ShellRequest request;
    request.kind = ShellRequest::Kind::OpenCustomerReceivables;
    request.id = view.builder().customer()->id;
    request.flag_second = true;  // open the customer's receivables desk
    emit_shell_event(view, request);
}

// ---------------------------------------------------------------------------
// The model

CustomerCardModel build_customer_card_model(const QuotesView& view) {
    // Every field that `refresh` draws must be set here, since equality of two models is what lets
    // it skip the drawing.
    CustomerCardModel m;
    const bool editable = can_edit_builder_quote(view);
    m.editable = editable;
    const std::optional<Customer>& c = view.builder().customer();
    // Does not depend on editing rights: the receivables stay reachable from a read-only
    // quotation.
    m.show_open_ar = c && c->id >= 1 && view.role != UserRole::Purchasing;
    m.show_pick = editable;
    m.show_clear = editable && c.has_value();
    m.walk_in = !c.has_value();
    if (c) {
        const std::string company = trim_text(c->company_name);
        const std::string person = trim_text(c->name);
        // The company is the headline and the person the fallback. The contact line appears only
        // when both exist and differ, so a customer whose two names are equal is not shown twice.
        m.name = company.empty() ? person : company;
        if (!company.empty() && !person.empty() && company != person)
            m.contact_line = fmt::format("Liên hệ: {}", person);
        const std::string tax = trim_text(c->tax_code);
        const std::string phone = trim_text(c->phone);
        m.tax_phone_line =
            fmt::format("MST: {}  •  SĐT: {}", tax.empty() ? "—" : tax, phone.empty() ? "—" : phone);
        // Each chip carries its label and the ready Attn line together, so a click needs no second
        // look at the customer. In read-only mode the list stays empty, which also hides the row.
        if (editable)
            for (const CustomerContact& contact : contacts_of(c))
                m.attn_chips.emplace_back(attn_contact_chip_label(contact), attn_line_for_contact(contact));
        m.show_attn_row = editable && !m.attn_chips.empty();
    } else {
        m.name = "Khách lẻ (Chưa chọn khách hàng)";
    }
    m.image_mode = view.builder().quote().image_mode;
    m.author_line = fmt::format("Người lập: {}", is_blank(view.builder().quote().created_by_name)
                                                     ? std::string("Nội bộ / Offline")
                                                     : trim_text(view.builder().quote().created_by_name));
    m.version_line = fmt::format("Phiên bản .{}", view.builder().quote().version);
    // Read from the fields as typed, so the chips follow typing that the quotation may not hold
    // yet.
    const std::string issue = input_text(view.builder().issue_date_input());
    const std::string typed_validity = input_text(view.builder().valid_until_input());
    const auto parsed_validity = parse_user_date_input(typed_validity);
    // Text that does not parse is compared as it stands; it matches only if it already reads as
    // the ISO date a chip would produce.
    const std::string validity = parsed_validity ? *parsed_validity : trim_text(typed_validity);
    // A chip is lit when issue date plus its days equals the validity: issued 01/03/2026 and valid
    // until 08/03/2026 lights a 7-day chip. With a blank issue date the count starts from today,
    // as it does when the chip is clicked.
    for (std::size_t i = 0; i < kValidityChipDays.size(); ++i)
        m.validity_selected[i] = date_plus_days_iso(issue, kValidityChipDays[i]).second == validity;
    // One filled profile field is enough to offer the button.
    m.show_fill_sender =
        editable && (!view.user_name.empty() || !view.user_phone.empty() || !view.user_email.empty());
    return m;
}

// ---------------------------------------------------------------------------
// The widget

namespace {

QHBoxLayout* hbox(QWidget* w, int spacing) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* vbox(QWidget* w, int spacing, int margin = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

QFrame* card(QWidget* parent, const char* id) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(id));
    const QString name = QString::fromLatin1(id);
    // The colours are read inside the callback, so each run takes the theme current at that
    // moment. The selector names the object id because QLabel is a QFrame too: a bare QFrame rule
    // would draw this border around every label in the card.
    bind_theme_style(f, [name] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(name, t.card.css(), t.border.css());
    });
    return f;
}

// `takeAt` hands the layout item over, so it is deleted here; deleting it does not delete the
// widget, which is retired on its own. Taking index 0 repeatedly empties the layout without
// skipping items. A stretch has no widget, so null is passed on for it.
void clear_layout(QLayout* l) {
    while (QLayoutItem* item = l->takeAt(0)) {
        retire_widget(item->widget());
        delete item;
    }
}

// Matched by index with `kImageModes` and the three image chips: reorder one and the others must
// follow.
const char* const kImageModeLabels[] = {"Không hiện", "Trong bảng", "Phụ lục cuối trang"};
// Room for a whole date and the input's padding and frame.
int date_input_min_width(const QLineEdit& input) {
    return input.fontMetrics().horizontalAdvance(QStringLiteral("31/12/2026")) + 28;
}

const QuoteImageMode kImageModes[] = {QuoteImageMode::None, QuoteImageMode::InTable,
                                      QuoteImageMode::Appendix};

}  // namespace

BuilderCustomerCard::BuilderCustomerCard(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("builder-customer-card"));
    auto* columns = hbox(this, 12);
    // The slots hold the view through this guarded pointer and do nothing once it has been
    // destroyed.
    QPointer<QuotesView> guard(&view);

    // The customer and the export settings.
    QFrame* cust = card(this, "cust-card");
    auto* cust_col = vbox(cust, 8, 12);
    // The caption on its own line and the customer buttons under it: side by
    // side they would not fit the card at the default window width.
    auto* head = new QWidget(cust);
    auto* head_col = vbox(head, 6);
    head_col->addWidget(builder_elided_label(QStringLiteral("Khách hàng & Cấu hình xuất"), TextTone::Foreground,
                                             14, 600, head));
    auto* buttons_line = new QWidget(head);
    auto* buttons_row = hbox(buttons_line, 6);
    header_buttons_ = new QWidget(buttons_line);
    // The layout is installed on the widget here and not kept; `rebuild_dynamic` fetches it back
    // through `layout()` and fills it.
    hbox(header_buttons_, 6);
    buttons_row->addWidget(header_buttons_);
    buttons_row->addStretch(1);
    head_col->addWidget(buttons_line);
    cust_col->addWidget(head);
    info_ = new QWidget(cust);
    info_->setObjectName(QStringLiteral("cust-card-info"));
    vbox(info_, 2);
    cust_col->addWidget(info_);
    attn_row_ = new QWidget(cust);
    attn_row_->setObjectName(QStringLiteral("cust-card-attn-row"));
    hbox(attn_row_, 6);
    cust_col->addWidget(attn_row_);
    auto* images = new QWidget(cust);
    auto* image_row = hbox(images, 6);
    QLabel* image_caption = builder_label(QStringLiteral("Ảnh xuất"), TextTone::Muted, 12, 500, images);
    image_caption->setFixedWidth(72);
    image_row->addWidget(image_caption);
    for (std::size_t i = 0; i < 3; ++i) {
        image_chips_[i] = make_builder_chip(indexed_id("q-img-mode", i),
                                            QString::fromUtf8(kImageModeLabels[i]), false, false, images);
        const QuoteImageMode mode = kImageModes[i];
        // The click may already have flipped the chip, while the handler can refuse the change or
        // find the mode already set and ask for no redraw. The chip is therefore set back to what
        // the quotation really holds.
        connect(image_chips_[i], &QPushButton::clicked, this, [this, guard, mode, i] {
            if (guard) set_quote_image_mode(*guard, mode);
            image_chips_[i]->setChecked(guard && guard->builder().quote().image_mode == mode);
        });
        image_row->addWidget(image_chips_[i]);
    }
    image_row->addStretch(1);
    cust_col->addWidget(images);
    cust_col->addStretch(1);
    columns->addWidget(cust, 1);

    // The document facts and the sender.
    QFrame* doc = card(this, "doc-info-card");
    auto* doc_col = vbox(doc, 8, 12);
    doc_col->addWidget(
        builder_label(QStringLiteral("Thông tin chứng từ"), TextTone::Foreground, 14, 600, doc));
    auto* meta = new QWidget(doc);
    auto* meta_row = hbox(meta, 12);
    author_ = builder_label(QString(), TextTone::Muted, 12, 400, meta);
    author_->setObjectName(QStringLiteral("doc-author"));
    version_ = builder_label(QString(), TextTone::Muted, 12, 400, meta);
    version_->setObjectName(QStringLiteral("doc-version"));
    meta_row->addWidget(author_);
    meta_row->addWidget(version_);
    meta_row->addStretch(1);
    doc_col->addWidget(meta);
    // Two rows, so that the card fits beside the customer's at the default
    // window width; every date input shows a whole "31/12/2026".
    for (QLineEdit* date : {view.builder().response_deadline_input(), view.builder().issue_date_input(),
                            view.builder().valid_until_input()})
        if (date) date->setMinimumWidth(date_input_min_width(*date));
    auto* facts = new QWidget(doc);
    auto* facts_rows = vbox(facts, 8);
    auto* code_row_host = new QWidget(facts);
    auto* code_row = hbox(code_row_host, 8);
    facts_rows->addWidget(code_row_host);
    auto* dates_host = new QWidget(facts);
    auto* facts_row = hbox(dates_host, 8);
    facts_rows->addWidget(dates_host);
    // Each input may be absent; its block is then left out and the rest of the card is laid out
    // without it.
    if (view.builder().code_input()) {
        view.builder().code_input()->setMinimumWidth(170);
        code_row->addWidget(
            labeled_input_block(QStringLiteral("Mã báo giá"), view.builder().code_input(), code_row_host), 1);
    }
    if (view.builder().response_deadline_input())
        code_row->addWidget(labeled_input_block(QStringLiteral("Hạn phản hồi khách"),
                                                view.builder().response_deadline_input(), code_row_host));
    if (view.builder().issue_date_input())
        facts_row->addWidget(
            labeled_input_block(QStringLiteral("Ngày lập"), view.builder().issue_date_input(), dates_host));
    auto* validity = new QWidget(dates_host);
    // A fixed width keeps this column as wide when the chip row is hidden on a read-only
    // quotation.
    validity->setFixedWidth(210);
    auto* validity_col = vbox(validity, 4);
    validity_col->addWidget(
        builder_label(QStringLiteral("Hiệu lực đến"), TextTone::Foreground, 12, 500, validity));
    validity_chip_row_ = new QWidget(validity);
    auto* chip_row = hbox(validity_chip_row_, 4);
    const char* const ids[] = {"valid-7d", "valid-15d", "valid-30d"};
    const char* const labels[] = {"+7n", "+15n", "+30n"};
    for (std::size_t i = 0; i < 3; ++i) {
        validity_chips_[i] = make_builder_chip(QString::fromLatin1(ids[i]), QString::fromLatin1(labels[i]),
                                               false, false, validity_chip_row_);
        const std::int64_t days = kValidityChipDays[i];
        connect(validity_chips_[i], &QPushButton::clicked, this, [guard, days] {
            if (guard) apply_validity_days(*guard, days);
        });
        chip_row->addWidget(validity_chips_[i]);
    }
    chip_row->addStretch(1);
    validity_col->addWidget(validity_chip_row_);
    if (view.builder().valid_until_input()) {
        // Qt hides a widget when its parent changes, hence the explicit `show()` once it is in the
        // layout.
        view.builder().valid_until_input()->setParent(validity);
        validity_col->addWidget(view.builder().valid_until_input());
        view.builder().valid_until_input()->show();
    }
    facts_row->addWidget(validity);
    facts_row->addStretch(1);
    doc_col->addWidget(facts);

    auto* sender_head = new QWidget(doc);
    auto* sender_head_row = hbox(sender_head, 6);
    sender_head_row->addWidget(builder_label(QStringLiteral("Thông tin người gửi báo giá"),
                                             TextTone::Foreground, 13, 600, sender_head));
    sender_head_row->addStretch(1);
    fill_sender_ = make_builder_button(QStringLiteral("fill-sender-from-profile"),
                                       QStringLiteral("Điền từ hồ sơ"), "ghost", "xs", sender_head);
    connect(fill_sender_, &QPushButton::clicked, this, [guard] {
        if (guard) fill_sender_from_profile(*guard);
    });
    sender_head_row->addWidget(fill_sender_);
    doc_col->addWidget(sender_head);
    // Two rows in the card's narrow column: the name beside the phone, the
    // e-mail under them as wide as the card, so a full name and a usual
    // address read whole instead of scrolled to their last letters.
    auto* sender = new QWidget(doc);
    auto* sender_rows = vbox(sender, 8);
    auto* name_row_host = new QWidget(sender);
    auto* name_row = hbox(name_row_host, 8);
    sender_rows->addWidget(name_row_host);
    // With stretch 0 the width is exact, otherwise it is a minimum: the phone stays at 125 while
    // the name starts at 140 and takes what the row has left. A missing input adds no block.
    auto sender_block = [&](QHBoxLayout* row, QWidget* host, const char* caption, QLineEdit* input, int width,
                            int stretch) {
        if (!input) return;
        QWidget* block = labeled_input_block(QString::fromUtf8(caption), input, host);
        if (stretch == 0) block->setFixedWidth(width);
        else block->setMinimumWidth(width);
        row->addWidget(block, stretch);
    };
    sender_block(name_row, name_row_host, "Người gửi", view.builder().sender_name_input(), 140, 1);
    sender_block(name_row, name_row_host, "SĐT", view.builder().sender_phone_input(), 125, 0);
    auto* email_row_host = new QWidget(sender);
    auto* email_row = hbox(email_row_host, 8);
    sender_rows->addWidget(email_row_host);
    sender_block(email_row, email_row_host, "Email", view.builder().sender_email_input(), 155, 1);
    doc_col->addWidget(sender);
    columns->addWidget(doc, 1);
}

void BuilderCustomerCard::refresh() {
    const CustomerCardModel m = build_customer_card_model(view_);
    // Handled ahead of the early return because this is a different test from the model's
    // `editable` and is not part of the model: a change in it alone would otherwise never reach
    // the inputs.
    const bool inputs_enabled = builder_quote_editable_by_rights(view_);
    for (QLineEdit* input : {view_.builder().code_input(), view_.builder().response_deadline_input(),
                             view_.builder().issue_date_input(), view_.builder().valid_until_input(),
                             view_.builder().sender_name_input(), view_.builder().sender_phone_input(),
                             view_.builder().sender_email_input()})
        if (input && input->isEnabled() != inputs_enabled) input->setEnabled(inputs_enabled);
    // Nothing shown has changed, so the frame leaves the widgets alone. `invalidate` clears
    // `valid_` to get past this.
    if (valid_ && m == shown_) return;
    // Lists exactly the fields `rebuild_dynamic` draws from. A field newly used there must be
    // added here, or its change would not show. It must be computed before `shown_` is
    // overwritten.
    const bool dynamic_changed =
        !valid_ || m.show_open_ar != shown_.show_open_ar || m.show_pick != shown_.show_pick ||
        m.show_clear != shown_.show_clear || m.walk_in != shown_.walk_in || m.name != shown_.name ||
        m.contact_line != shown_.contact_line || m.tax_phone_line != shown_.tax_phone_line ||
        m.attn_chips != shown_.attn_chips || m.show_attn_row != shown_.show_attn_row;
    valid_ = true;
    shown_ = m;
    if (dynamic_changed) rebuild_dynamic(m);
    // At most one chip is lit, the one whose mode equals the quotation's; without editing rights
    // all three are disabled but still show the choice.
    for (std::size_t i = 0; i < 3; ++i)
        set_builder_chip_state(image_chips_[i], m.image_mode == kImageModes[i], !m.editable);
    author_->setText(qstr(m.author_line));
    version_->setText(qstr(m.version_line));
    validity_chip_row_->setVisible(m.editable);
    for (std::size_t i = 0; i < 3; ++i)
        set_builder_chip_state(validity_chips_[i], m.validity_selected[i], !m.editable);
    fill_sender_->setVisible(m.show_fill_sender);
}

// Empties and refills the three parts whose widgets depend on the customer: the buttons, the info
// lines and the Attn row. Their containers and layouts come from the constructor and stay, so the
// casts below depend on the layout kinds chosen there.
void BuilderCustomerCard::rebuild_dynamic(const CustomerCardModel& m) {
    QPointer<QuotesView> guard(&view_);
    clear_layout(header_buttons_->layout());
    auto* buttons = static_cast<QHBoxLayout*>(header_buttons_->layout());
    if (m.show_open_ar) {
        auto* ar = make_builder_button(QStringLiteral("cust-card-open-ar"), QStringLiteral("Công nợ KH"),
                                       "ghost", "xs", header_buttons_);
        connect(ar, &QPushButton::clicked, this, [guard] {
            if (guard) open_customer_receivables(*guard);
        });
        buttons->addWidget(ar);
    }
    if (m.show_pick) {
        auto* pick = make_builder_button(QStringLiteral("pick-cust-btn"), QStringLiteral("Chọn khách hàng"),
                                         "outline", "xs", header_buttons_);
        connect(pick, &QPushButton::clicked, this, [guard] {
            // Rights are tested at click time, as the button may have been drawn for an earlier
            // state. An opener left empty makes the click do nothing.
            if (!guard || !can_edit_builder_quote(*guard)) return;
            if (const auto& open = builder_openers(*guard).open_customer_picker) open(*guard);
        });
        buttons->addWidget(pick);
    }
    if (m.show_clear) {
        auto* clear = make_builder_button(QStringLiteral("clear-cust-btn"), QStringLiteral("× Bỏ chọn"),
                                          "ghost", "xs", header_buttons_);
        connect(clear, &QPushButton::clicked, this, [guard] {
            if (guard) clear_builder_customer(*guard);
        });
        buttons->addWidget(clear);
    }

    clear_layout(info_->layout());
    auto* info = static_cast<QVBoxLayout*>(info_->layout());
    // A walk-in quotation shows its placeholder muted and in normal weight, so it does not read as
    // a customer's name.
    QLabel* name = builder_label(qstr(m.name), m.walk_in ? TextTone::Muted : TextTone::Foreground, 14,
                                 m.walk_in ? 400 : 600, info_);
    name->setObjectName(QStringLiteral("cust-card-name"));
    // Long company names wrap inside the card rather than widen the page.
    name->setWordWrap(true);
    info->addWidget(name);
    if (!m.contact_line.empty()) {
        QLabel* contact = builder_label(qstr(m.contact_line), TextTone::Foreground, 12, 400, info_);
        contact->setObjectName(QStringLiteral("cust-card-contact"));
        contact->setWordWrap(true);
        info->addWidget(contact);
    }
    if (!m.tax_phone_line.empty()) {
        QLabel* tax = builder_label(qstr(m.tax_phone_line), TextTone::Muted, 12, 400, info_);
        tax->setObjectName(QStringLiteral("cust-card-tax-phone"));
        tax->setWordWrap(true);
        info->addWidget(tax);
    }

    clear_layout(attn_row_->layout());
    // Hidden for a walk-in, for a read-only quotation and for a customer without extra contacts;
    // the main-contact chip goes with it.
    attn_row_->setVisible(m.show_attn_row);
    if (m.show_attn_row) {
        auto* row = static_cast<QHBoxLayout*>(attn_row_->layout());
        row->addWidget(
            builder_label(QStringLiteral("Người nhận (Attn):"), TextTone::Muted, 12, 500, attn_row_));
        auto* primary = make_builder_chip(QStringLiteral("attn-primary-contact-chip"),
                                          QStringLiteral("Liên hệ chính"), false, false, attn_row_);
        // Works as a button, not a choice: it is unchecked at once and takes the Attn line out of
        // the notes. The uncheck comes before the handler, so the chip is not touched after a call
        // that asks for a redraw.
        connect(primary, &QPushButton::clicked, this, [guard, primary] {
            primary->setChecked(false);
            if (guard) remove_attn_line(*guard);
        });
        row->addWidget(primary);
        for (std::size_t i = 0; i < m.attn_chips.size(); ++i) {
            const auto& [label, attn] = m.attn_chips[i];
            auto* chip =
                make_builder_chip(indexed_id("attn-contact-chip", i), qstr(label), false, false, attn_row_);
            // Copied into the slot because the model behind `attn` is replaced by later refreshes,
            // while the click may come long after this one.
            const std::string line = attn;
            connect(chip, &QPushButton::clicked, this, [guard, chip, line] {
                chip->setChecked(false);
                if (guard) apply_attn_contact(*guard, line);
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
    }
}

BuilderCustomerCard* render_builder_customer_card(QuotesView& view, QWidget* parent) {
    return new BuilderCustomerCard(view, parent);
}

}  // namespace zarem::ui::quote_builder
