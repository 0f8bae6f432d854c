/*
 * Lets the user edit one quotation line or add a new one, from the opening permission check to the
 * write into the quote builder. The inputs stay raw text: every refresh turns them into lenient
 * figures for the previews and badges, while saving reads the same text strictly and stops at the
 * first refusal. A save carries the line id and view epoch noted at opening, so it is dropped if
 * the view has moved on. Pictures are decoded and stored in the background, and only their hash
 * goes into the line. Floor price and internal cost depend on role rights fixed at opening.
 */
#include "ui/quote_builder/dialogs/edit_row_dialog.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "db/catalog.h"
#include "models/catalog_attributes.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/image_media.h"
#include "utils/media_pins.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

// ---------------------------------------------------------------------------
// Plain rules

CustomFieldValues merge_custom_field_inputs(const CustomFieldValues& fields,
                                            const std::vector<std::pair<std::string, std::string>>& entries) {
    // Starts from the existing fields, so keys without an entry survive. A blank text deletes its
    // key instead of storing an empty value: fields {a: 1, b: 2} with entries a = "  " and c = " 3
    // " give {b: 2, c: 3}.
    CustomFieldValues out = fields;
    for (const auto& [key, text] : entries) {
        std::string value = trim_text(text);
        if (value.empty())
            out.erase(key);
        else
            out.insert_or_assign(key, std::move(value));
    }
    return out;
}

// The right to approve price exceptions doubles as the right to edit the floor price. Cost
// visibility is a separate permission, so a role may hold either one alone.
EditRowRights edit_row_rights_for_role(UserRole role) {
    const auto perms = quote_builder_permissions_for_role(role);
    return {perms.can_approve_price_exception, perms.can_view_internal_cost};
}

namespace {

// For the live figures only: text that is half typed, unreadable, negative or not finite counts as
// 0, so the preview never has to report an error. Saving goes through read_edit_row_inputs, which
// refuses such text.
double lenient_quantity(std::string_view text) {
    auto q = quantity_field_value(text);
    if (!q || !std::isfinite(*q) || *q < 0.0) return 0.0;
    return *q;
}

std::string money(std::int64_t amount) { return format_thousands_dot(amount); }

}  // namespace

// Computes what the header, badges and previews show while the user types. Unreadable money counts
// as 0. Without the floor right the floor is the one the dialog opened with, and without the cost
// right the cost is 0, whatever the texts hold.
EditRowFigures edit_row_figures(const EditRowTexts& texts, const EditRowRights& rights,
                                std::int64_t opening_floor_price) {
    EditRowFigures f;
    f.quantity = lenient_quantity(texts.qty);
    f.price = money_field_value(texts.price).value_or(0);
    f.floor = rights.floor_price_editable ? money_field_value(texts.floor_price).value_or(0) : opening_floor_price;
    f.cost = rights.cost_visible ? money_field_value(texts.cost).value_or(0) : 0;
    f.total = line_total_for(f.price, f.quantity);
    // A floor of 0 means there is none, so it never warns. The comparison is strict: with a floor
    // of 100.000, a price of 99.999 is below it and 100.000 is not.
    f.below_floor = f.floor >= 1 && f.price < f.floor;
    f.below_cost = f.cost != 0 && rights.cost_visible && f.price < f.cost;
    return f;
}

// The floor warning takes the place of the line total, which the user can still read in the header
// chip.
std::string edit_row_price_preview(const EditRowFigures& f) {
    if (f.below_floor) return fmt::format("= {} đ — Thấp hơn giá sàn ({} đ)!", money(f.price), money(f.floor));
    return fmt::format("= {} đ (Thành tiền: {} đ)", money(f.price), money(f.total));
}

// The order of the cases matters. A price under a known cost leaves in the first one, so the fixed
// "+" before the margin is right in the second, where the non-zero price also keeps the division
// defined. Price 120.000 and cost 90.000 give a margin of 30.000, or 25% of the price.
std::string edit_row_cost_preview(const EditRowFigures& f) {
    if (f.below_cost) return fmt::format("= {} đ — Cảnh báo: Đơn giá bán thấp hơn giá vốn!", money(f.cost));
    if (f.price != 0 && f.cost != 0) {
        const std::int64_t margin = f.price - f.cost;
        const double percent = static_cast<double>(margin) / static_cast<double>(f.price) * 100.0;
        return fmt::format("= {} đ • Lãi/ĐV: +{} đ ({})", money(f.cost), money(margin), format_percent(percent, 1));
    }
    return fmt::format("= {} đ", money(f.cost));
}

// The strict reading used on saving. Each failed check returns at once, so the user sees one
// refusal at a time: name, quantity, VAT, price, floor, cost. The labels passed here matter beyond
// the message, because field_at_fault finds the input to focus by them.
Result<EditRowValues> read_edit_row_inputs(const EditRowTexts& texts, const EditRowRights& rights,
                                           std::int64_t opening_floor_price, std::int32_t opening_vat) {
    EditRowValues v;
    v.sku = trim_text(texts.sku);
    v.name = trim_text(texts.name);
    v.note = trim_text(texts.note);
    v.unit = trim_text(texts.unit);
    // Filled in before the quantity is read, because the quantity rule depends on the unit.
    if (v.unit.empty()) v.unit = "Cái";
    if (v.name.empty()) return fail(kEditRowNameMissingMessage);
    // The inline cell's rule: a line of 0 would stand in the quotation at
    // 0 đ, and a counted unit takes whole pieces.
    if (!parse_positive_amount(texts.qty)) return fail(kEditRowQtyInvalidMessage);
    v.quantity = ZTRY(read_line_quantity(texts.qty, v.unit));
    // A cleared VAT box means "leave it as it was", not 0%: a line opened at 8% stays at 8%. To
    // get 0% the user has to type 0.
    v.vat_percent = is_blank(texts.vat) ? opening_vat : ZTRY(read_whole_percent_field(texts.vat, "VAT (%)"));
    v.unit_price = ZTRY(read_money_field(texts.price, "Đơn giá bán"));
    // Without the right the opening floor passes through unread, so a role that has no floor input
    // can never be refused over it.
    v.floor_price = rights.floor_price_editable ? ZTRY(read_money_field(texts.floor_price, "Giá sàn"))
                                                : opening_floor_price;
    // The 0 given to a role without the cost right is a placeholder, not a value to store;
    // apply_edited_quote_line checks the right before writing it over an existing cost.
    v.cost_price = rights.cost_visible ? ZTRY(read_money_field(texts.cost, "Giá vốn nội bộ")) : 0;
    v.custom = texts.custom;
    return v;
}

// The two values have opposite precedence. For the lead time the sourcing request wins and the
// line's "lead_time" custom field is the fallback; for the price validity the line's own date wins
// and the request is the fallback. A null request leaves the note and the responder empty.
EditRowSourcingContext edit_row_sourcing_context(const QuoteItem& line, const SourcingRequest* request) {
    EditRowSourcingContext c;
    if (request && !is_blank(request->lead_time))
        c.lead_time = trim_text(request->lead_time);
    else if (auto it = line.custom_fields.find("lead_time"); it != line.custom_fields.end())
        c.lead_time = trim_text(it->second);
    if (!is_blank(line.price_valid_until))
        c.price_valid_until = trim_text(line.price_valid_until);
    else if (request)
        c.price_valid_until = trim_text(request->price_valid_until);
    if (request) {
        c.purchasing_note = trim_text(request->public_note);
        c.responded_by = trim_text(request->responded_by);
    }
    return c;
}

// Returns false, with nothing changed, when the view has moved to another epoch, the quote is no
// longer editable, or the line is gone or has been replaced. The caller has to tell the user,
// since the typed values are lost then.
bool apply_edited_quote_line(QuotesView& view, const EditedLine& e) {
    if (view.view_epoch != e.opening_epoch || !can_edit_builder_quote(view)) return false;
    const EditRowValues& v = e.values;
    if (e.edit_index) {
        const std::size_t i = *e.edit_index;
        // The line the dialog opened on, not whatever now sits at its place.
        if (i >= view.builder().lines().size() || view.builder().lines()[i].id != e.edited_line_id)
            return false;
        // Works on a copy of the current line, so whatever the dialog does not offer, such as
        // sourcing status and sort order, is kept as it is now.
        QuoteItem line = view.builder().lines()[i];
        line.sku = v.sku;
        line.item_name = v.name;
        line.unit = v.unit;
        line.quantity = v.quantity;
        line.unit_price = v.unit_price;
        line.vat_percent = v.vat_percent;
        line.image_hash = e.image_hash;
        line.note = v.note;
        // Written only with the matching right. Otherwise the line keeps its current floor and
        // cost; writing the cost unconditionally would wipe it with the 0 that stands for "not
        // visible".
        if (e.rights.floor_price_editable) line.floor_price = v.floor_price;
        if (e.rights.cost_visible) line.cost_price = v.cost_price;
        // Merged into the line's own fields, so values whose column is not in the quote's
        // configuration survive the edit.
        line.custom_fields = merge_custom_field_inputs(line.custom_fields, v.custom);
        // The total is stored, not derived on reading, so it has to be recomputed with every
        // change of price or quantity.
        line.line_total = line_total_for(v.unit_price, v.quantity);
        view.builder().replace_line(i, std::move(line));
        // The typed quantity or price the row rejected is replaced by the dialog's.
        forget_line_marks(view, i);
    } else {
        // A new line has no earlier state to preserve. Without the floor right its floor is the
        // one the dialog's blank line started with, and its custom fields hold only the non-blank
        // inputs.
        QuoteItem line;
        line.sku = v.sku;
        line.item_name = v.name;
        line.unit = v.unit;
        line.quantity = v.quantity;
        line.unit_price = v.unit_price;
        line.floor_price = v.floor_price;
        line.cost_price = e.rights.cost_visible ? v.cost_price : 0;
        line.vat_percent = v.vat_percent;
        line.image_hash = e.image_hash;
        line.note = v.note;
        line.custom_fields = merge_custom_field_inputs({}, v.custom);
        line.line_total = line_total_for(v.unit_price, v.quantity);
        line.sourcing_status = SourcingStatus::Ready;
        // One past the current count, taken before the append: with 4 lines the new one gets 5.
        line.sort_order = static_cast<std::int32_t>(view.builder().lines().size() + 1);
        view.builder().append_line(std::move(line));
        // Comes after the append, so that the last page is the one holding the new line.
        jump_to_last_line_page(view);
    }
    // Registers the picture under its hash, so the next opening of this line finds the file
    // without a database read. After "Xóa ảnh" both the hash and the path are empty and nothing is
    // added.
    if (e.image_path && !e.image_hash.empty())
        view.builder().add_thumbnail(e.image_hash, std::filesystem::path(*e.image_path));
    view.builder().set_lines_changed(true);
    view.builder().set_dirty(true);
    view.request_redraw();
    return true;
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

QLineEdit* make_input(const char* id, const QString& placeholder, const QString& text) {
    auto* input = new QLineEdit;
    input->setObjectName(QString::fromLatin1(id));
    input->setPlaceholderText(placeholder);
    input->setText(text);
    return input;
}

QString str_q(const std::string& s) { return QString::fromStdString(s); }
std::string q_str(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }

QString plain_amount(std::int64_t amount) { return QString::fromStdString(format_thousands_dot(amount)); }

// takeAt(0) shifts the remaining items down, so the loop empties the layout and ends on null.
// Deleting a layout item does not delete its widget, which is why the widget is handed over
// separately. A stretch has no widget, so retire_widget also receives null.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        retire_widget(item->widget());
        delete item;
    }
}

// What the background task hands back to the dialog. The pin travels with the hash, so the picture
// stays pinned between being stored and being taken over by the dialog.
struct PickedImage {
    std::string hash;
    std::filesystem::path cached;
    MediaPin pin;
};

class EditRowDialog final : public ViewDialog {
public:
    // Creates the shared state first and delegates, so that the base class and own_state_ end up
    // holding the same object.
    EditRowDialog(QuotesView& view, std::optional<std::size_t> edit_index, QuoteItem line)
        : EditRowDialog(view, edit_index, std::move(line), std::make_shared<ViewDialogState>()) {}

    // The base gets its copy of the state before the move into own_state_, since bases are
    // initialised before members. Likewise image_hash_ reads line_, which relies on line_ being
    // declared earlier in the class.
    EditRowDialog(QuotesView& view, std::optional<std::size_t> edit_index, QuoteItem line,
                  std::shared_ptr<ViewDialogState> state)
        : ViewDialog(view, QString::fromLatin1(kEditRowDialogId), 640, state),
          own_state_(std::move(state)),
          edit_index_(edit_index),
          line_(std::move(line)),
          rights_(edit_row_rights_for_role(view.role)),
          opening_epoch_(view.view_epoch),
          image_hash_(line_.image_hash) {
        const SourcingRequest* request = nullptr;
        // Only a line with a positive id is looked up among the sourcing requests, which are keyed
        // by line id. Other lines get their context from their own fields alone.
        if (line_.id > 0)
            if (auto it = view.builder().sourcing_by_line().find(line_.id);
                it != view.builder().sourcing_by_line().end())
                request = &it->second;
        context_ = edit_row_sourcing_context(line_, request);
        // Notes written with attribute keys ("bao_hanh: 12 tháng") read as the catalog labels them.
        labels_ = build_catalog_label_map(db::default_catalog_custom_fields(),
                                          view.builder().settings().default_custom_columns);
        context_.purchasing_note = attribute_note_with_labels(context_.purchasing_note, labels_);
        setWindowTitle(edit_index_ ? qstr(fmt::format("Chỉnh sửa dòng #{}", *edit_index_ + 1))
                                   : QStringLiteral("Thêm dòng hạng mục mới"));
        // Uses the thumbnail file if the builder already has one. If not, image_path_ stays empty
        // and the end of the constructor starts a background load.
        if (!image_hash_.empty())
            if (auto it = view.builder().thumbnails().find(image_hash_);
                it != view.builder().thumbnails().end())
                image_path_ = it->second.string();

        header_slot_ = new QWidget;
        new QVBoxLayout(header_slot_);
        header_slot_->layout()->setContentsMargins(0, 0, 0, 0);
        body()->addWidget(header_slot_);
        // Keeps the header's height steady while figures change. A throwaway header with 15-digit
        // amounts, and therefore both chips, is measured at the given width. It is parented and
        // polished first so that it is measured with the style it would really have, and the
        // unique_ptr deletes it afterwards.
        reserve_height_for_width(header_slot_, [this](int width) {
            EditRowFigures widest;
            widest.total = 999'999'999'999'999;
            widest.floor = 999'999'999'999'999;
            std::unique_ptr<QWidget> probe(header_for(widest));
            probe->setParent(header_slot_);
            probe->hide();
            probe->ensurePolished();
            return probe->hasHeightForWidth() ? probe->heightForWidth(width) : probe->sizeHint().height();
        });
        badges_ = new QWidget;
        badges_->setObjectName(QStringLiteral("edit-row-badges"));
        auto* badge_row = new QHBoxLayout(badges_);
        badge_row->setContentsMargins(0, 0, 0, 0);
        badge_row->setSpacing(6);
        body()->addWidget(badges_);
        add_purchasing_answer();
        // The image's refusal shares the form's band: a refused file moves
        // nothing under it, and a refusal of the form covers it while it stands.
        image_error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString()));
        image_error_box_->setObjectName(QStringLiteral("edit-row-image-error"));
        image_error_box_->setTextFormat(Qt::PlainText);
        keep_room_for_two_lines(image_error_box_);
        image_error_box_->hide();
        {
            // Both boxes sit in the same grid cell, so the band takes the room of one.
            // refresh_controls keeps the image's box hidden while the form has an error.
            auto* band = new QGridLayout();
            band->setContentsMargins(0, 0, 0, 0);
            band->addWidget(image_error_box_, 0, 0);
            band->addWidget(error_box(), 0, 0);
            body()->addLayout(band);
        }

        build_identity_section();
        build_pricing_section(view);
        build_custom_section(view);
        body()->addStretch(1);
        // A new line is added, an existing one updated: the button says which.
        const QString confirm = edit_index_ ? QStringLiteral("Cập nhật") : QStringLiteral("Thêm dòng");
        set_footer({QStringLiteral("edit-row-cancel"), QStringLiteral("Hủy"), QStringLiteral("edit-row-ok"), confirm,
                    confirm});
        // Enter in any input saves, never picks a picture.
        for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
        // Set after the loop, which has just switched autoDefault off on every button including
        // the footer's. This is the one button left for Enter.
        primary_button()->setDefault(true);
        if (!image_hash_.empty() && !image_path_) load_opening_image(view);
        // Taken last, once all inputs hold their starting text. Taken earlier, reject() would see
        // a difference and ask about discarding even when nothing was typed.
        opened_typed_ = typed_inputs_state(*this);
    }

    ~EditRowDialog() override = default;

    // Hủy, Esc and the title bar's close all come here: what was typed is
    // thrown away only when the user says so.
    void reject() override {
        if (!busy() && !discard_confirmed_ && typed_inputs_state(*this) != opened_typed_) {
            // The question is answered later, and the dialog may be gone by then, so both the
            // answer and the queued call check this pointer.
            QPointer<EditRowDialog> self(this);
            ConfirmDialog* ask = build_discard_typed_dialog(this, "dòng hạng mục", [self] {
                if (!self) return;
                // Lets the second reject() through; the typed text still differs from the opening
                // state, so without the flag the question would come up again.
                self->discard_confirmed_ = true;
                // After the question has closed, never inside its click.
                QMetaObject::invokeMethod(self.data(), [self] { if (self) self->reject(); }, Qt::QueuedConnection);
            });
            // open() returns at once, so this call of reject() ends with the dialog still
            // standing.
            ask->open();
            return;
        }
        ViewDialog::reject();
    }

protected:
    void submit() override {
        QuotesView* v = view();
        // The floor and VAT of the opening line are the fallbacks for a missing right and a blank
        // box. On a refusal the dialog stays open with everything typed intact.
        auto values = read_edit_row_inputs(texts(), rights_, line_.floor_price, line_.vat_percent);
        if (!values) {
            show_error(values.error().message, field_at_fault(values.error().message));
            return;
        }
        // The id, epoch and rights are those noted at opening, not looked up again now;
        // apply_edited_quote_line needs the old ones to notice that the view or the line has
        // changed.
        EditedLine edited;
        edited.edit_index = edit_index_;
        edited.edited_line_id = line_.id;
        edited.opening_epoch = opening_epoch_;
        edited.rights = rights_;
        edited.values = std::move(*values);
        edited.image_hash = image_hash_;
        edited.image_path = image_path_;
        // Fetched while the dialog is still open, because the warning is shown after accept().
        QWidget* window = toast_window();
        const bool applied = v && apply_edited_quote_line(*v, edited);
        // The builder takes over the pin, so the picture stays pinned after the dialog is gone.
        // This happens only if the pin belongs to the hash just saved; any other pin stays with
        // the dialog.
        if (applied && pin_.held() && pin_.hash() == image_hash_)
            v->builder().hold_image_pin(std::move(pin_));
        // Closes even when the edit was dropped: the line it was meant for can no longer take it,
        // so the user gets a warning instead of another try.
        accept();
        if (!applied) push_warning_toast(window, QString::fromUtf8(kEditRowDroppedMessage));
    }

    // Recomputes everything from the current texts, so it can run any number of times and in any
    // state. The header, badges and picture skip their rebuild when nothing they show has changed.
    void refresh_controls() override {
        const EditRowFigures f = edit_row_figures(texts(), rights_, line_.floor_price);
        refresh_header(f);
        refresh_badges(f);
        image_error_box_->setVisible(image_error_.has_value() && !error());
        image_error_box_->setText(image_error_ ? str_q(*image_error_) : QString());
        refresh_image();
        price_preview_->setText(qstr(edit_row_price_preview(f)));
        // Also red when only the cost is undercut, though the text then shows the ordinary total;
        // the reason stands in the cost preview. Without the cost right below_cost is always
        // false, so the colour gives nothing away.
        price_preview_->setStyleSheet(preview_css(f.below_floor || f.below_cost));
        if (cost_preview_) {
            cost_preview_->setText(qstr(edit_row_cost_preview(f)));
            cost_preview_->setStyleSheet(preview_css(f.below_cost));
        }
    }

private:
    // The input a refusal is about, by the name it starts with: the focus
    // goes there with its text selected, so what is typed next replaces it.
    QWidget* field_at_fault(const std::string& message) const {
        if (message == kEditRowNameMissingMessage) return name_;
        if (message == kEditRowQtyInvalidMessage) return qty_;
        // These prefixes have to match the labels used in read_edit_row_inputs. If one is reworded
        // on one side only, the message still shows but no input gets the focus. The floor and
        // cost inputs are null without their rights and are skipped.
        const std::pair<std::string_view, QLineEdit*> by_label[] = {
            {"VAT (%)", vat_}, {"Đơn giá bán", price_}, {"Giá sàn", floor_}, {"Giá vốn nội bộ", cost_},
            {"Số lượng", qty_}};
        for (const auto& [label, input] : by_label)
            if (input && message.starts_with(label)) return input;
        return nullptr;
    }

    // Inputs that were not built for this role read as empty text. That is harmless, because the
    // readers look at the rights before using the floor or cost text.
    EditRowTexts texts() const {
        EditRowTexts t;
        t.sku = q_str(sku_);
        t.name = q_str(name_);
        t.unit = q_str(unit_);
        t.qty = q_str(qty_);
        t.vat = q_str(vat_);
        t.price = q_str(price_);
        t.floor_price = q_str(floor_);
        t.cost = q_str(cost_);
        t.note = q_str(note_);
        for (const auto& [key, input] : custom_) t.custom.emplace_back(key, q_str(input));
        return t;
    }

    static QString preview_css(bool danger) {
        const Hsla c = text_tone_colour(danger ? TextTone::Danger : TextTone::Muted);
        return QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(c.css());
    }

    void watch(QLineEdit* input) {
        connect(input, &QLineEdit::textChanged, this, [this] { redraw(); });
    }

    // "No source" comes first and is shown even without a note, with a default advice. Any other
    // status needs a note from purchasing, otherwise no callout is added. Built once, as it
    // depends only on the line as it opened.
    void add_purchasing_answer() {
        CalloutSpec spec;
        QString text;
        if (line_.sourcing_status == SourcingStatus::NoSource) {
            spec.tone = BadgeTone::Danger;
            text = context_.purchasing_note.empty()
                       ? QStringLiteral("Mua hàng báo Không nguồn — vui lòng liên hệ Mua hàng hoặc đổi mã thay thế.")
                       : qstr(fmt::format("Mua hàng báo Không nguồn: {}", context_.purchasing_note));
        } else if (!context_.purchasing_note.empty()) {
            spec.tone = BadgeTone::Info;
            const std::string by =
                context_.responded_by.empty() ? std::string() : fmt::format(" ({})", context_.responded_by);
            text = qstr(fmt::format("Phản hồi Mua hàng{}: {}", by, context_.purchasing_note));
        } else {
            return;
        }
        spec.text = text;
        body()->addWidget(make_callout(QStringLiteral("edit-row-purchasing-note"), spec));
    }

    void build_identity_section() {
        body()->addWidget(form_section_heading(QStringLiteral("Hình ảnh & Nhận diện hàng hóa")));
        auto* image_row = new QWidget;
        auto* row = new QHBoxLayout(image_row);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        image_box_ = new QLabel;
        image_box_->setObjectName(QStringLiteral("row-img-box"));
        image_box_->setFixedSize(64, 64);
        image_box_->setAlignment(Qt::AlignCenter);
        image_box_->setStyleSheet(QStringLiteral("QLabel { border: 1px dashed palette(mid); border-radius: 6px; "
                                                 "font-size: 11px; }"));
        row->addWidget(image_box_);
        auto* side = new QVBoxLayout;
        side->setSpacing(6);
        side->addWidget(builder_label(QStringLiteral("Hình ảnh sản phẩm (giữ tỷ lệ gốc, tối đa 900px)"),
                                      TextTone::Muted, 12));
        auto* buttons = new QHBoxLayout;
        pick_ = make_builder_button(QStringLiteral("row-pick-img"), QStringLiteral("Chọn ảnh..."), "outline", "sm");
        clear_ = make_builder_button(QStringLiteral("row-clear-img"), QStringLiteral("Xóa ảnh"), "ghost", "sm");
        connect(pick_, &QPushButton::clicked, this, [this] { pick_image(); });
        connect(clear_, &QPushButton::clicked, this, [this] { clear_image(); });
        buttons->addWidget(pick_);
        buttons->addWidget(clear_);
        buttons->addStretch(1);
        side->addLayout(buttons);
        row->addLayout(side, 1);
        body()->addWidget(image_row);

        auto* ids = new QWidget;
        auto* id_row = new QHBoxLayout(ids);
        id_row->setContentsMargins(0, 0, 0, 0);
        id_row->setSpacing(8);
        sku_ = make_input("row-sku", QStringLiteral("Mã SKU (tùy chọn)"), str_q(line_.sku));
        name_ = make_input("row-name", QStringLiteral("Tên hàng hóa / dịch vụ"), str_q(line_.item_name));
        // The first non-blank name removes the standing refusal, whichever field it was about.
        // Blanks alone do not, since the name is trimmed on saving.
        connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!text.trimmed().isEmpty() && error()) show_error_cleared();
        });
        QWidget* sku_field = required_label_input_field(QStringLiteral("Mã SKU"), false, sku_);
        // As wide as the line's own code (up to half the row), set once as it
        // opens: a 40-character SKU reads whole, and typing moves nothing.
        sku_->ensurePolished();
        const int sku_needs = sku_->fontMetrics().horizontalAdvance(sku_->text()) + 44;
        // The extra 44 pixels leave room around the text. A code 200 pixels wide gives a field of
        // 244; an empty one would give 44 and is raised to 140, and a very long one stops at 340.
        sku_field->setFixedWidth(std::clamp(sku_needs, 140, 340));
        id_row->addWidget(sku_field);
        id_row->addWidget(required_label_input_field(QStringLiteral("Tên hàng hóa / dịch vụ"), true, name_), 1);
        body()->addWidget(ids);
    }

    void build_pricing_section(const QuotesView&) {
        body()->addWidget(form_section_heading(rights_.cost_visible
                                                   ? QStringLiteral("Số lượng, Định giá & Giá vốn nội bộ")
                                                   : QStringLiteral("Số lượng & Định giá bán")));
        auto* figures = new QWidget;
        auto* row = new QHBoxLayout(figures);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        unit_ = make_input("row-unit", QStringLiteral("ĐVT"), str_q(line_.unit));
        qty_ = make_input("row-qty", QStringLiteral("Số lượng"), str_q(format_quantity_box(line_.quantity)));
        vat_ = make_input("row-vat", QStringLiteral("0, 5, 8, 10..."), QString::number(line_.vat_percent));
        price_ = make_input("row-price", QStringLiteral("Đơn giá bán (VNĐ)"), plain_amount(line_.unit_price));
        auto fixed = [&](const QString& caption, QLineEdit* input, int width) {
            QWidget* field = required_label_input_field(caption, false, input);
            field->setFixedWidth(width);
            row->addWidget(field, 0, Qt::AlignTop);
        };
        fixed(QStringLiteral("ĐVT"), unit_, 90);
        fixed(QStringLiteral("Số lượng"), qty_, 90);
        fixed(QStringLiteral("VAT (%)"), vat_, 76);
        auto* price_box = new QWidget;
        auto* price_col = new QVBoxLayout(price_box);
        price_col->setContentsMargins(0, 0, 0, 0);
        price_col->setSpacing(2);
        price_col->addWidget(required_label_input_field(QStringLiteral("Đơn giá bán (VNĐ)"), false, price_));
        price_preview_ = new QLabel;
        price_preview_->setObjectName(QStringLiteral("row-price-preview"));
        price_preview_->setTextFormat(Qt::PlainText);
        // Wrapped within its column, with its two lines kept from the first
        // frame: a long price or a floor warning never widens the dialog nor
        // pushes the rows below from under the pointer.
        price_preview_->setWordWrap(true);
        price_preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        price_preview_->setMinimumHeight(2 * price_preview_->fontMetrics().lineSpacing());
        price_col->addWidget(price_preview_);
        row->addWidget(price_box, 1, Qt::AlignTop);
        body()->addWidget(figures);
        for (QLineEdit* input : {qty_, vat_, price_}) watch(input);

        // Without the right floor_ stays null, and so do cost_ and cost_preview_ further down.
        // Code using these three has to check for null.
        if (rights_.floor_price_editable) {
            floor_ = make_input("row-floor", QStringLiteral("Giá sàn (VNĐ)"), plain_amount(line_.floor_price));
            body()->addWidget(required_label_input_field(
                QStringLiteral("Giá sàn quy định (VNĐ — chỉ Quản lý/Admin sửa)"), false, floor_));
            watch(floor_);
        }
        if (rights_.cost_visible) {
            cost_ = make_input("row-cost", QStringLiteral("Giá vốn nội bộ (VNĐ)"), plain_amount(line_.cost_price));
            body()->addWidget(required_label_input_field(QStringLiteral("Giá vốn nội bộ (VNĐ)"), false, cost_));
            cost_preview_ = new QLabel;
            cost_preview_->setObjectName(QStringLiteral("row-cost-preview"));
            cost_preview_->setTextFormat(Qt::PlainText);
            body()->addWidget(cost_preview_);
            watch(cost_);
        }
        // The note is shown with the catalog's labels in place of attribute keys, and the input's
        // text is what gets saved, so saving stores the labelled form.
        note_ = make_input("row-note", QStringLiteral("Ghi chú dòng"),
                           str_q(attribute_note_with_labels(line_.note, labels_)));
        body()->addWidget(required_label_input_field(QStringLiteral("Ghi chú dòng"), false, note_));
    }

    // One input per column configured on the quote, prefilled from the line where it has a value.
    // A box left empty removes its key on saving.
    void build_custom_section(const QuotesView& view) {
        const std::vector<ColumnDef>& columns = view.builder().quote().column_config;
        if (columns.empty()) return;
        body()->addWidget(form_section_heading(QStringLiteral("Thuộc tính / Cột tùy chỉnh")));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ColumnDef& c = columns[i];
            QString value;
            if (auto it = line_.custom_fields.find(c.key); it != line_.custom_fields.end()) value = str_q(it->second);
            auto* input = new QLineEdit;
            input->setObjectName(indexed_id("row-cf", i));
            input->setPlaceholderText(str_q(c.label));
            input->setText(value);
            // The key is kept beside its input, so values find their way back by key and not by
            // position or label.
            custom_.emplace_back(c.key, input);
            body()->addWidget(required_label_input_field(str_q(c.label), false, input));
        }
    }

    // Clears the error in the state shared with the base class, then redraws so that the form's
    // box and a waiting image error can change places.
    void show_error_cleared() {
        own_state_->error.reset();
        redraw();
    }

    // The header depends on the total and the floor alone, so these two form the key and other
    // keystrokes leave the widgets alone. The key starts unset, so the first call always builds.
    void refresh_header(const EditRowFigures& f) {
        const std::string key = fmt::format("{}|{}", f.total, f.floor);
        if (header_key_ == key) return;
        header_key_ = key;
        clear_layout(header_slot_->layout());
        header_slot_->layout()->addWidget(header_for(f));
    }

    // Serves both the visible header and the measuring probe, so the reserved height follows any
    // change made here. The caller takes charge of the returned widget.
    QWidget* header_for(const EditRowFigures& f) const {
        std::vector<HeaderMetaChip> meta{{QStringLiteral("Thành tiền"), qstr(fmt::format("{} đ", money(f.total)))}};
        if (f.floor >= 1) meta.push_back({QStringLiteral("Giá sàn"), qstr(fmt::format("{} đ", money(f.floor)))});
        return dialog_title_header(
            QStringLiteral("BG"),
            edit_index_ ? qstr(fmt::format("Chỉnh sửa dòng #{}", *edit_index_ + 1))
                        : QStringLiteral("Thêm dòng hạng mục mới"),
            edit_index_ ? QStringLiteral("Cập nhật thông số, định giá và hình ảnh hạng mục")
                        : QStringLiteral("Thêm hạng mục hàng hóa / dịch vụ mới vào báo giá"),
            meta);
    }

    void refresh_badges(const EditRowFigures& f) {
        struct Badge {
            std::string text;
            BadgeTone tone;
        };
        std::vector<Badge> badges;
        if (f.floor >= 1)
            badges.push_back({fmt::format("Giá sàn: {} đ", money(f.floor)),
                              f.price < f.floor ? BadgeTone::Danger : BadgeTone::Info});
        if (!context_.lead_time.empty()) badges.push_back({fmt::format("Tiến độ: {}", context_.lead_time), BadgeTone::Info});
        if (!context_.price_valid_until.empty()) {
            const std::string date = format_date_dmy(context_.price_valid_until);
            // The price still holds on its last day: a date equal to today is not before today and
            // shows as neutral, yesterday's shows as expired.
            if (date_text_is_before_day(context_.price_valid_until, today_date_text()))
                badges.push_back({fmt::format("Hết hạn giá NCC: {}", date), BadgeTone::Danger});
            else
                badges.push_back({fmt::format("Hạn giá NCC: {}", date), BadgeTone::Neutral});
        }
        std::string key;
        // The tone is part of the key because it can change while the text does not: with a floor
        // of 100.000, lowering the price from 100.000 to 90.000 only turns the badge red.
        for (const Badge& b : badges) key += fmt::format("{}:{}|", b.text, static_cast<int>(b.tone));
        if (badges_key_ == key) return;
        badges_key_ = key;
        auto* row = static_cast<QHBoxLayout*>(badges_->layout());
        clear_layout(row);
        // Not part of the key, since the status of line_ never changes while the dialog is open.
        // It appears even with no other badge, because an empty key still differs from the unset
        // one on the first call.
        row->addWidget(render_sourcing_status_badge(line_.sourcing_status));
        for (std::size_t i = 0; i < badges.size(); ++i) {
            QWidget* w = tone_badge(qstr(badges[i].text), badges[i].tone);
            w->setObjectName(indexed_id("edit-row-badge", i));
            row->addWidget(w);
        }
        row->addStretch(1);
    }

    void refresh_image() {
        pick_->setText(image_busy_ ? QStringLiteral("Đang xử lý...") : QStringLiteral("Chọn ảnh..."));
        clear_->setVisible(!image_hash_.empty());
        const QString path = image_path_ ? str_q(*image_path_) : QString();
        // Avoids loading and scaling the file again on every keystroke.
        if (path == shown_image_) return;
        shown_image_ = path;
        QPixmap picture;
        if (!path.isEmpty()) picture.load(path);
        // A file that cannot be loaded gives a null pixmap and looks the same as no picture.
        if (picture.isNull()) {
            image_box_->setPixmap(QPixmap());
            image_box_->setText(QStringLiteral("No Img"));
        } else {
            image_box_->setText(QString());
            // 62 is the box's 64 pixels less the 1-pixel border on each side.
            image_box_->setPixmap(picture.scaled(62, 62, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }

    // Used when the line has a picture but the builder has no file for it yet. The worker captures
    // the database handle and the hash by value and never touches the dialog; the result is
    // applied in the second callback.
    void load_opening_image(QuotesView& view) {
        const std::string hash = image_hash_;
        run_in_background(
            this, [shared = view.database, hash] { return db::load_media_asset_as_cached_file(shared, hash); },
            [hash](EditRowDialog& d, Result<std::optional<std::filesystem::path>> file) {
                // A failure leaves the box empty; a picture picked meanwhile wins.
                if (!file || !*file || d.image_hash_ != hash || d.image_path_) return;
                d.image_path_ = (*file)->string();
                if (QuotesView* v = d.view()) v->builder().add_thumbnail(hash, **file);
                d.redraw();
            });
    }

    void pick_image() {
        // The chooser opens on the UI thread; the decoding, the store and
        // the cache file run in the background.
        const FileDialogRequest request{QStringLiteral("Chọn hình ảnh sản phẩm"), {},
                                        QStringLiteral("Hình ảnh (*.png *.jpg *.jpeg *.webp *.bmp)")};
        auto path = file_chooser()->choose_open_path(this, request);
        QuotesView* v = view();
        // A cancelled chooser leaves the current picture and any earlier error as they were. The
        // view is checked after the chooser, since it may have gone while the chooser was open.
        if (!path || !v) return;
        image_busy_ = true;
        image_error_.reset();
        // Numbers this pick. If pick 1 is still decoding when pick 2 starts, the counter stands at
        // 2 and the result of pick 1 is ignored, even if it arrives last.
        const std::uint64_t mine = ++pick_generation_;
        redraw();
        run_in_background(
            this,
            [shared = v->database, path = *path]() -> Result<PickedImage> {
                MediaAsset asset = ZTRY(prepare_image_for_media_store(path));
                // Pinned before it is stored, so a clean-up running meanwhile
                // never takes the new picture for an orphan.
                MediaPin pin(asset.hash);
                ZTRY(db::insert_media_asset(shared, asset));
                auto cached = ZTRY(
                    media_cache_path(asset.hash, asset.mime, std::span<const unsigned char>(asset.data)));
                return PickedImage{asset.hash, std::move(cached), std::move(pin)};
            },
            [mine](EditRowDialog& d, Result<PickedImage> picked) {
                // Only the newest pick counts when several were started.
                if (mine != d.pick_generation_) return;
                d.image_busy_ = false;
                if (!picked) {
                    // Only the error is set, so the picture shown before the failed pick stays in
                    // place and is still the one saved.
                    d.image_error_ = fmt::format("Lỗi ảnh: {}", picked.error().message);
                } else {
                    // Hash, path and pin change together. submit() compares the pin's hash with
                    // image_hash_ before handing the pin to the builder.
                    d.image_hash_ = picked->hash;
                    d.image_path_ = picked->cached.string();
                    d.pin_ = std::move(picked->pin);
                }
                d.redraw();
            });
    }

    // Drops all three parts of the picture. Saving then writes an empty hash into the line, and
    // the pin is released because the line no longer needs that picture.
    void clear_image() {
        image_hash_.clear();
        image_path_.reset();
        pin_.release();
        redraw();
    }

    std::shared_ptr<ViewDialogState> own_state_;
    std::optional<std::size_t> edit_index_;
    // The line as it was at opening, never changed afterwards. It supplies the starting texts and
    // the fallbacks for floor and VAT; the edit itself is applied to the builder's current line.
    QuoteItem line_;
    EditRowRights rights_;
    std::uint64_t opening_epoch_ = 0;
    EditRowSourcingContext context_;
    CatalogLabelMap labels_;

    // The hash is what gets saved, the path only what gets displayed. The hash can be set while
    // the path is still empty, until the opening picture has loaded or if that load fails.
    std::string image_hash_;
    std::optional<std::string> image_path_;
    std::optional<std::string> image_error_;
    bool image_busy_ = false;
    QString opened_typed_;           // the inputs as the dialog opened
    bool discard_confirmed_ = false;  // the user agreed to lose what was typed
    std::uint64_t pick_generation_ = 0;
    MediaPin pin_;

    QWidget* header_slot_ = nullptr;
    std::optional<std::string> header_key_;
    QWidget* badges_ = nullptr;
    std::optional<std::string> badges_key_;
    QLabel* image_error_box_ = nullptr;
    QLabel* image_box_ = nullptr;
    // A value that no image path equals, so the first refresh always fills the box, even when
    // there is no picture and the path is empty.
    QString shown_image_ = QStringLiteral("\x01");
    QPushButton* pick_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLineEdit* sku_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* unit_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* vat_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* floor_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* price_preview_ = nullptr;
    QLabel* cost_preview_ = nullptr;
    std::vector<std::pair<std::string, QLineEdit*>> custom_;
};

}  // namespace

// Does nothing if the quote cannot be edited or the index is out of range. When adding, the index
// is ignored.
void open_edit_row_dialog(QuotesView& view, bool edit, std::size_t index) {
    if (!can_edit_builder_quote(view)) return;
    if (edit && index >= view.builder().lines().size()) return;
    QuoteItem line;
    if (edit) {
        // A copy, so blanking the cost below does not touch the builder's line. The stored cost
        // also survives the save, because without the cost right it is not written back.
        line = view.builder().lines()[index];
        // Sales never sees a cost, not even as the input's starting text.
        if (!edit_row_rights_for_role(view.role).cost_visible) line.cost_price = 0;
    } else {
        line.unit = "Cái";
        line.quantity = 1.0;
        // A new line starts at the quote's own VAT rate, which is also what a cleared VAT box
        // falls back to.
        line.vat_percent = view.builder().quote().vat_percent;
        line.sourcing_status = SourcingStatus::Ready;
    }
    auto* dialog = new EditRowDialog(view, edit ? std::optional(index) : std::nullopt, std::move(line));
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
