#include "ui/finance/voucher_modal.h"

#include <algorithm>
#include <initializer_list>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/imports/import_access.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string text_of(const QLineEdit* input) { return input->text().toStdString(); }

QLabel* plain_label(const QString& text, QWidget* parent, bool muted = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted)
        bind_theme_style(label, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    return label;
}

// A button of the form. Enter in a text field never presses it: the dialog
// has no default button (the first one would otherwise become it on show, a
// direction pill, and Enter in the amount would switch the voucher's kind).
QPushButton* form_button(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setAutoDefault(false);
    return b;
}

QPushButton* chip_button(const VoucherChip& chip, QWidget* parent) {
    auto* b = form_button(literal_mnemonic_text(qs(chip.label)), qs(chip.id), parent);
    set_button_style(b, chip.highlighted ? "primary" : "outline", "sm");
    return b;
}

// Polishing again costs a style pass: only when the look changes.
void restyle(QWidget* button, const char* variant, const char* size) {
    if (button->property("variant").toString() == QLatin1String(variant) &&
        button->property("buttonSize").toString() == QLatin1String(size))
        return;
    set_button_style(button, variant, size);
}

void set_style_sheet(QWidget* widget, const QString& css) {
    if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

QString tone_css(BadgeTone tone) {
    const Theme& t = current_theme();
    switch (tone) {
        case BadgeTone::Danger: return t.danger.css();
        case BadgeTone::Success: return t.success.css();
        case BadgeTone::Warning: return t.warning.css();
        default: return t.muted_foreground.css();
    }
}

QString tone_text_css(BadgeTone tone) {
    return QStringLiteral("color: %1; font-weight: 600;").arg(tone_css(tone));
}

// Brings the layouts under `root` up to date now, innermost first: a block
// shown or hidden inside a nested one changes its parent's size only on Qt's
// next layout pass, and the body is sized from the form's size right away.
void refresh_layouts(QWidget* root) {
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) refresh_layouts(child);
    if (QLayout* layout = root->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// The QR modules drawn one pixel each with the quiet zone; the label scales
// them by whole pixels.
std::optional<QImage> qr_image_of(const QrMatrix& matrix) {
    if (matrix.size <= 0) return std::nullopt;
    const int quiet = 4;
    const int side = matrix.size + 2 * quiet;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x)
            if (matrix.is_dark(x, y)) image.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
    return image;
}

// Pages taking turns in one room as tall as the tallest page at the width
// it is given, whichever shows: a stack of its own asks the shown page's
// height for a width, and a page of wrapped texts was taller there than
// the other page's plain height.
class EvenRoom : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    QSize sizeHint() const override {
        QSize s(0, 0);
        for (int i = 0; i < count(); ++i) s = s.expandedTo(widget(i)->sizeHint());
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s(0, 0);
        for (int i = 0; i < count(); ++i) s = s.expandedTo(widget(i)->minimumSizeHint());
        return QSize(s.width(), sizeHint().height());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int h = sizeHint().height();
        for (int i = 0; i < count(); ++i)
            if (QWidget* page = widget(i); page->hasHeightForWidth()) h = std::max(h, page->heightForWidth(width));
        return h;
    }
};

}  // namespace

Result<b2b::RecordedPaymentVoucher> record_payment_voucher_task(const db::SharedDatabase& shared, UserRole role,
                                                                const std::string& user_id,
                                                                const b2b::PaymentVoucherInput& request) {
    const OnlineAccess access = cloud::online_access_of(cloud::load_cloud_session());
    ZTRY(imports::ensure_signed_in_for_import(access, "ghi nhận chứng từ thu/chi"));
    Actor actor;
    actor.role = role;
    actor.user_id = user_id;
    actor.name = request.confirmed_by;
    auto recorded = b2b::record_payment_voucher_with_allocations(shared, actor, request);
    if (!recorded) return std::unexpected(recorded.error());
    recorded->number_provisional = access.online && !recorded->record.cloud_id;
    cloud::schedule_cloud_auto_sync();
    return recorded;
}

QLineEdit* VoucherModal::make_input(const char* id, const char* placeholder) {
    auto* input = new QLineEdit(this);
    input->setObjectName(QString::fromLatin1(id));
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    return input;
}

VoucherModal::VoucherModal(FinanceView& view, const std::string& direction, std::optional<std::int64_t> partner_id,
                           QWidget* parent)
    : QDialog(parent), view_(&view) {
    setObjectName(QStringLiteral("voucher-modal"));
    setFixedWidth(760);
    for (const auto& [id, c] : view.customers_by_id) customers_.push_back(c);
    for (const auto& [id, s] : view.suppliers_by_id) suppliers_.push_back(s);
    customer_search_ = prepare_partner_search_rows(customers_);
    supplier_search_ = prepare_partner_search_rows(suppliers_);
    state_.direction = direction == "ap" ? "ap" : "ar";

    search_ = make_input("ma-search", "Tìm đối tác theo tên, công ty, MST...");
    payee_ = make_input("ma-payee", "VD: Đơn vị vận chuyển / Điện lực / Nhân sự...");
    amount_ = make_input("ma-amount", "VD: 25000000");
    date_ = make_input("ma-date", "dd/mm/yyyy hoặc YYYY-MM-DD");
    date_->setText(qs(format_date_dmy(today_date_text())));
    bank_ref_ = make_input("ma-bank-ref", "Số UNC / Mã giao dịch ngân hàng (nếu có)");
    category_ = make_input("ma-exp-category", "VD: Vận chuyển, Tiếp khách, Thuê kho...");
    note_ = make_input("ma-note", "Diễn giải ngắn cho phiếu thu / chi...");

    const UserRole role = view.role;
    const std::string user_id = view.actor_id;
    action = [shared = view.database, role, user_id](const b2b::PaymentVoucherInput& request) {
        return record_payment_voucher_task(shared, role, user_id, request);
    };
    body_ = new QVBoxLayout(this);
    build_form();

    if (partner_id) {
        if (state_.direction == "ap") {
            auto it = view.suppliers_by_id.find(*partner_id);
            if (it != view.suppliers_by_id.end()) choose_supplier(it->second);
        } else {
            auto it = view.customers_by_id.find(*partner_id);
            if (it != view.customers_by_id.end()) choose_customer(it->second);
        }
    }

    connect(amount_, &QLineEdit::textChanged, this, [this] {
        refresh_supplier_payment_qr();
        if (state_.error) clear_error_and_redraw();
        else update_live_parts();
    });
    connect(search_, &QLineEdit::textChanged, this, [this] {
        if (state_.error) clear_error_and_redraw();
        else sync_partner_list();
    });
    connect(date_, &QLineEdit::textChanged, this, [this] {
        if (state_.error) clear_error_and_redraw();
    });
    refresh_supplier_payment_qr();
    render_voucher_modal();
    fit_width_to_partner_names();
    {
        const QMargins m = body_->contentsMargins();
        advance_note_->setFixedHeight(advance_band_height(width() - m.left() - m.right()));
        // The keeper may still narrow the dialog into a small window.
        reserve_height_for_width(advance_note_, [this](int w) {
            const int h = advance_band_height(w);
            advance_note_->setMaximumHeight(h);
            return h;
        });
    }
}

// The tallest note the band above the buttons may show at `width`: every
// note the voucher writes, for either side and split, with the largest
// amounts a box takes and the longest order code this partner list holds.
int VoucherModal::advance_band_height(int width) const {
    std::string code;
    if (view_) {
        for (const auto& b : view_->sales_orders)
            if (b.order.so_code.size() > code.size()) code = b.order.so_code;
        for (const auto& b : view_->purchase_orders)
            if (b.order.po_code.size() > code.size()) code = b.order.po_code;
    }
    const std::int64_t most = kMoneyFieldMax;
    std::vector<std::string> notes;
    // Which digits a figure takes changes its width: a few splits of the most.
    for (const std::int64_t part : {most / 9, most / 2, most / 9 * 8, most - 1}) {
        OpenDocumentRow row;
        row.code = code;
        row.balance = part;
        const std::vector<std::vector<OpenDocumentRow>> splits{{}, {row}, {row, row}};
        for (const char* side : {"ar", "ap"}) {
            for (const auto& rows : splits)
                if (auto n = voucher_advance_notice(side, true, most, rows, 0)) notes.push_back(std::move(*n));
            if (auto n = voucher_advance_notice(side, false, most, {}, part)) notes.push_back(std::move(*n));
        }
    }
    // Measured on the band itself, with its own style and font.
    advance_note_->ensurePolished();
    const QString shown = advance_note_->text();
    int tallest = 0;
    for (const std::string& n : notes) {
        advance_note_->setText(qs(n));
        tallest = std::max(tallest, advance_note_->heightForWidth(width));
    }
    advance_note_->setText(shown);
    return tallest;
}

// As wide as the longest partner name's row needs, from 760 px up to the
// room over the window, fixed once as it opens: a search that shows a
// longer name never moves the buttons. Only the longest names by length are
// measured (a file of 100,000 customers would cost a measure each).
void VoucherModal::fit_width_to_partner_names() {
    constexpr std::size_t kMeasured = 40;
    std::vector<std::string> names;
    for (const Customer& c : customers_) names.push_back(partner_display_name(c));
    for (const Supplier& s : suppliers_) names.push_back(partner_display_name(s));
    const auto longer = [](const std::string& a, const std::string& b) { return a.size() > b.size(); };
    if (names.size() > kMeasured) {
        std::nth_element(names.begin(), names.begin() + kMeasured, names.end(), longer);
        names.resize(kMeasured);
    }
    if (names.empty()) return;
    QPushButton probe;
    set_button_style(&probe, "ghost", "sm");
    probe.ensurePolished();
    int widest = 0;
    for (const std::string& name : names) {
        probe.setText(literal_mnemonic_text(qs(name)));
        widest = std::max(widest, probe.sizeHint().width());
    }
    // The dialog's and the form's margins and the bars of the body and the list.
    const QMargins m = body_->contentsMargins();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int needs = widest + m.left() + m.right() + 2 * bar + 8;
    const QRect room = dialog_room(*this);
    const int most = room.isValid() ? room.width() : needs;
    setFixedWidth(std::max(760, std::min(needs, most)));
}

void VoucherModal::build_form() {
    const VoucherDirectionTexts& texts = voucher_direction_of(state_.direction);
    auto* content = new QWidget(this);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    header_ = dialog_title_header(qs(texts.badge), qs(texts.title), qs(texts.subtitle), {}, content);
    outer->addWidget(header_);

    form_ = new QWidget(content);
    auto* col = new QVBoxLayout(form_);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(10);

    // Direction.
    auto* pills = new QWidget(form_);
    auto* pl = new QHBoxLayout(pills);
    pl->setContentsMargins(0, 0, 0, 0);
    for (const auto& chip : voucher_direction_pills(state_.direction)) {
        auto* b = chip_button(chip, pills);
        connect(b, &QPushButton::clicked, this, [this, code = chip.code] { choose_direction(code); });
        pl->addWidget(b);
        direction_pills_.push_back(b);
    }
    pl->addStretch(1);
    col->addWidget(required_label_field(QStringLiteral("Loại chứng từ *"), true, pills, form_));

    error_ = qobject_cast<QLabel*>(danger_notice_box(QString(), form_));
    error_->setObjectName(QStringLiteral("ma-error"));
    // Its room is kept while there is no error: the fields under it stay put
    // when a refusal shows and when typing clears it.
    // A long refusal (an amount over the ceiling, a date that does not
    // read) wraps.
    keep_room_for_two_lines(error_);
    error_->hide();

    // Whom the money goes to or comes from: a partner picked from the list,
    // or for an operating cost its group and payee. The two take turns in
    // one room as tall as the taller from the first frame, so picking a kind
    // moves nothing under the pills.
    who_room_ = new EvenRoom(form_);
    who_room_->setObjectName(QStringLiteral("ma-who-room"));
    auto* partner_page = new QWidget(who_room_);
    auto* pp = new QVBoxLayout(partner_page);
    pp->setContentsMargins(0, 0, 0, 0);
    pp->setSpacing(col->spacing());
    build_partner_section(partner_page, pp);
    refund_line_ = plain_label(QString(), partner_page);
    refund_line_->setObjectName(QStringLiteral("ma-refund-line"));
    // One line tall whether empty or filled, so its kept room is its room;
    // kept for every kind, so the page is as tall for each.
    refund_line_->ensurePolished();
    refund_line_->setText(QStringLiteral("X"));
    refund_line_->setMinimumHeight(refund_line_->sizeHint().height());
    refund_line_->clear();
    keep_room_when_hidden(refund_line_);
    refund_line_->hide();
    pp->addWidget(refund_line_);
    pp->addStretch(1);
    who_room_->addWidget(partner_page);
    auto* expense_page = new QWidget(who_room_);
    auto* ep = new QVBoxLayout(expense_page);
    ep->setContentsMargins(0, 0, 0, 0);
    ep->setSpacing(col->spacing());
    ep->addWidget(build_expense_section(expense_page));
    ep->addWidget(payee_field_ = required_label_input_field(QStringLiteral("Đơn vị / Người nhận tiền"), false, payee_,
                                                            expense_page));
    ep->addStretch(1);
    who_room_->addWidget(expense_page);
    col->addWidget(who_room_);
    // Between the partner above and the amounts and the split below, so a
    // refusal shows in one view with the entry it is about.
    col->addWidget(error_);
    col->addWidget(build_money_row(form_));

    // Method.
    auto* methods = new QWidget(form_);
    auto* ml = new QHBoxLayout(methods);
    ml->setContentsMargins(0, 0, 0, 0);
    for (const auto& chip : payment_method_chips(state_.method)) {
        auto* b = chip_button(chip, methods);
        connect(b, &QPushButton::clicked, this, [this, code = chip.code] { choose_method(code); });
        ml->addWidget(b);
        method_chips_.push_back(b);
    }
    ml->addStretch(1);
    col->addWidget(required_label_field(QStringLiteral("Hình thức thanh toán"), false, methods, form_));
    // What every kind has comes before what a partner or a method brings
    // in: the supplier's account and the split open at the end of the form,
    // where they shift nothing the user may click next.
    // Side by side, so that a refusal about a line of the split below shows
    // in one view with that line.
    {
        auto* refs = new QWidget(form_);
        auto* rl = new QHBoxLayout(refs);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->addWidget(required_label_input_field(QStringLiteral("Số UNC / Mã giao dịch ngân hàng"), false, bank_ref_, refs),
                      1, Qt::AlignTop);
        rl->addWidget(required_label_input_field(QStringLiteral("Diễn giải / Ghi chú"), false, note_, refs), 1,
                      Qt::AlignTop);
        col->addWidget(refs);
    }

    col->addWidget(build_supplier_panel(form_));
    build_allocation_section(form_, col);
    col->addStretch(1);
    // The body follows the height of the main window, not of the dialog that
    // it sizes itself.
    QWidget* host = parentWidget() ? parentWidget()->window() : this;
    body_scroll_ = dialog_scroll_body(host, form_, content);
    // Its bar always there: a kind or a partner that makes the form shorter
    // than the body would otherwise widen every field by the bar's width.
    body_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(body_scroll_, 1);

    // Where the money goes, said next to the confirm button while the amount is typed.
    advance_note_ = plain_label(QString(), content);
    advance_note_->setObjectName(QStringLiteral("ma-advance-note"));
    bind_theme_style(advance_note_, [] { return tone_text_css(BadgeTone::Warning); });
    // Room kept from the first frame: an overpayment's note runs to two
    // lines at the dialog's width, and growing for it moved the buttons
    // under it. Fixed at the longest note's height at the width it gets (a
    // wrapped label's wanted height is measured at a narrower guess than
    // that width, and the dialog grew by a line for that guess as it
    // appeared), set once the dialog's width is known.
    advance_note_->setWordWrap(true);
    keep_room_when_hidden(advance_note_);
    advance_note_->hide();
    outer->addWidget(advance_note_);

    ok_ = form_button(literal_mnemonic_text(qs(texts.confirm)), QStringLiteral("fin-ma-ok"), content);
    set_button_style(ok_, "primary", "md");
    // The confirm label follows the kind picked in the pills: as wide as the
    // widest from the first frame, so "Hủy" beside it stays put on a pick.
    {
        int widest = 0;
        for (const VoucherDirectionTexts& t : voucher_direction_texts()) {
            ok_->setText(literal_mnemonic_text(qs(t.confirm)));
            widest = std::max(widest, ok_->sizeHint().width());
        }
        ok_->setMinimumWidth(widest);
        ok_->setText(literal_mnemonic_text(qs(texts.confirm)));
    }
    connect(ok_, &QPushButton::clicked, this, [this] { confirm_voucher_modal(); });
    QWidget* footer =
        dialog_footer_with_dismiss_button(QStringLiteral("fin-ma-cancel"), QStringLiteral("Hủy"), false, ok_, content);
    cancel_ = footer->findChild<QAbstractButton*>(QStringLiteral("fin-ma-cancel"));
    if (auto* cancel = qobject_cast<QPushButton*>(cancel_)) cancel->setAutoDefault(false);
    outer->addWidget(footer);
    body_->addWidget(content);
}

void VoucherModal::build_partner_section(QWidget* form, QVBoxLayout* col) {
    col->addWidget(search_);
    partner_holder_ = new QWidget(form);
    auto* hl = new QVBoxLayout(partner_holder_);
    hl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(partner_holder_);
}

QWidget* VoucherModal::build_expense_section(QWidget* form) {
    auto* cats = new QWidget(form);
    auto* cl = new QHBoxLayout(cats);
    cl->setContentsMargins(0, 0, 0, 0);
    for (const auto& chip : expense_category_chips()) {
        auto* b = chip_button(chip, cats);
        connect(b, &QPushButton::clicked, this, [this, label = chip.label] { category_->setText(qs(label)); });
        cl->addWidget(b);
        category_chips_.push_back(b);
    }
    cl->addStretch(1);
    auto* block = new QWidget(form);
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(cats);
    bl->addWidget(category_);
    category_field_ = required_label_field(QStringLiteral("Nhóm chi phí vận hành"), false, block, form);
    return category_field_;
}

QWidget* VoucherModal::build_money_row(QWidget* form) {
    auto* money_row = new QWidget(form);
    auto* mr = new QHBoxLayout(money_row);
    mr->setContentsMargins(0, 0, 0, 0);
    auto* amount_block = new QWidget(money_row);
    auto* ab = new QVBoxLayout(amount_block);
    ab->setContentsMargins(0, 0, 0, 0);
    ab->addWidget(amount_);
    amount_preview_ = amount_preview_hint(amount_, amount_block);
    ab->addWidget(amount_preview_);
    amount_preview_->setVisible(!trim_text(text_of(amount_)).empty());
    connect(amount_, &QLineEdit::textChanged, amount_preview_,
            [preview = amount_preview_](const QString& t) { preview->setVisible(!t.trimmed().isEmpty()); });
    fill_total_ = form_button(QString(), QStringLiteral("ma-fill-open-total"), amount_block);
    set_button_style(fill_total_, "ghost", "xs");
    // Its room kept for every kind and partner: the methods under it stay put.
    keep_room_when_hidden(fill_total_);
    fill_total_->hide();
    connect(fill_total_, &QPushButton::clicked, this, [this] { fill_open_total_clicked(); });
    ab->addWidget(fill_total_);
    mr->addWidget(required_label_field(QStringLiteral("Số tiền (VNĐ) *"), true, amount_block, money_row), 1,
                  Qt::AlignTop);
    auto* date_block = new QWidget(money_row);
    auto* db = new QHBoxLayout(date_block);
    db->setContentsMargins(0, 0, 0, 0);
    db->addWidget(date_, 1);
    for (const auto& chip : date_shortcut_chips("fin-ma")) {
        auto* b = chip_button(chip, date_block);
        set_button_style(b, "outline", "xs");
        // The date is today's when pressed, not when the dialog opened.
        connect(b, &QPushButton::clicked, this, [this, id = chip.id] {
            for (const auto& now : date_shortcut_chips("fin-ma"))
                if (now.id == id) date_->setText(qs(now.code));
        });
        db->addWidget(b);
        date_chips_.push_back(b);
    }
    mr->addWidget(required_label_field(QStringLiteral("Ngày chứng từ *"), true, date_block, money_row), 1,
                  Qt::AlignTop);
    return money_row;
}

QWidget* VoucherModal::build_supplier_panel(QWidget* form) {
    supplier_panel_ = new QFrame(form);
    supplier_panel_->setObjectName(QStringLiteral("ma-supplier-qr-panel"));
    supplier_panel_->setFrameShape(QFrame::StyledPanel);
    auto* pr = new QHBoxLayout(supplier_panel_);
    qr_label_ = new QLabel(supplier_panel_);
    qr_label_->setObjectName(QStringLiteral("ma-supplier-qr"));
    qr_label_->setFixedSize(88, 88);
    pr->addWidget(qr_label_);
    auto* lines = new QWidget(supplier_panel_);
    auto* ll = new QVBoxLayout(lines);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* heading = plain_label(QStringLiteral("Tài khoản thụ hưởng Nhà cung cấp (VietQR)"), lines);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    ll->addWidget(heading);
    auto add_line = [&](const char* id) {
        auto* l = plain_label(QString(), lines);
        l->setObjectName(QString::fromLatin1(id));
        ll->addWidget(l);
        return l;
    };
    supplier_bank_ = add_line("ma-supplier-bank");
    supplier_account_ = add_line("ma-supplier-account");
    supplier_holder_ = add_line("ma-supplier-holder");
    ll->addStretch(1);
    pr->addWidget(lines, 1);
    supplier_panel_->hide();
    return supplier_panel_;
}

void VoucherModal::build_allocation_section(QWidget* form, QVBoxLayout* col) {
    allocation_heading_ = qobject_cast<QLabel*>(form_section_heading(QString(), form));
    col->addWidget(allocation_heading_);
    fifo_ = new QCheckBox(QStringLiteral("Tự động phân bổ FIFO theo tuổi nợ"), form);
    fifo_->setObjectName(QStringLiteral("ma-auto-fifo"));
    fifo_->setChecked(state_.auto_fifo);
    connect(fifo_, &QCheckBox::toggled, this, [this](bool on) { set_auto_fifo(on); });
    col->addWidget(fifo_);
    fifo_note_ = plain_label(QStringLiteral("Hệ thống sẽ tự động chia số tiền UNC này theo thứ tự FIFO cho các "
                                            "đơn hàng còn nợ lâu nhất."),
                             form, true);
    fifo_note_->setObjectName(QStringLiteral("ma-fifo-note"));
    col->addWidget(fifo_note_);
    no_open_docs_ = plain_label(QStringLiteral("Đối tác này hiện không có đơn hàng nào còn công nợ mở."), form, true);
    no_open_docs_->setObjectName(QStringLiteral("ma-no-open-docs"));
    col->addWidget(no_open_docs_);
    status_text_ = plain_label(QString(), form);
    status_text_->setObjectName(QStringLiteral("ma-alloc-status"));
    col->addWidget(status_text_);
    rows_scroll_ = new QScrollArea(form);
    rows_scroll_->setObjectName(QStringLiteral("ma-alloc-rows"));
    rows_scroll_->setWidgetResizable(true);
    rows_scroll_->setFixedHeight(180);
    auto* rows = new QWidget(rows_scroll_);
    rows_layout_ = new QVBoxLayout(rows);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->addStretch(1);
    rows_scroll_->setWidget(rows);
    col->addWidget(rows_scroll_);
    for (QWidget* w : std::initializer_list<QWidget*>{allocation_heading_, fifo_, fifo_note_, no_open_docs_,
                                                      status_text_, rows_scroll_})
        w->hide();
}

// The line at `index`, made the first time a partner has that many rows and
// kept for every later one.
VoucherModal::RowLine& VoucherModal::row_line(std::size_t index) {
    while (row_lines_.size() <= index) {
        const std::size_t i = row_lines_.size();
        QWidget* host = rows_scroll_->widget();
        RowLine r;
        r.line = new QWidget(host);
        auto* lh = new QHBoxLayout(r.line);
        lh->setContentsMargins(0, 0, 0, 0);
        auto* texts_col = new QWidget(r.line);
        auto* tl = new QVBoxLayout(texts_col);
        tl->setContentsMargins(0, 0, 0, 0);
        r.code = plain_label(QString(), texts_col);
        r.code->setStyleSheet(QStringLiteral("font-weight: 600;"));
        tl->addWidget(r.code);
        r.detail = plain_label(QString(), texts_col, true);
        tl->addWidget(r.detail);
        lh->addWidget(texts_col, 1);
        r.amount = new QLineEdit(r.line);
        r.amount->setObjectName(QStringLiteral("ma-row-amount-%1").arg(i));
        r.amount->setPlaceholderText(QStringLiteral("0"));
        r.amount->setFixedWidth(140);
        connect(r.amount, &QLineEdit::textChanged, this, [this] {
            if (state_.error) clear_error_and_redraw();
            else update_live_parts();
        });
        lh->addWidget(r.amount);
        r.fill = form_button(QStringLiteral("Trả đủ"), QStringLiteral("ma-fill-rem-%1").arg(i), r.line);
        set_button_style(r.fill, "outline", "xs");
        connect(r.fill, &QPushButton::clicked, this, [this, i] { fill_row(i); });
        lh->addWidget(r.fill);
        r.line->hide();
        rows_layout_->insertWidget(rows_layout_->count() - 1, r.line);  // before the stretch
        row_lines_.push_back(r);
    }
    return row_lines_[index];
}

const Supplier* VoucherModal::chosen_supplier() const {
    if (state_.direction != "ap" || !state_.partner) return nullptr;
    for (const auto& s : suppliers_)
        if (s.id == *state_.partner) return &s;
    return nullptr;
}

VoucherEntries VoucherModal::entries() const {
    VoucherEntries e;
    e.direction = state_.direction;
    e.partner = state_.partner;
    e.partner_name = state_.partner_name;
    e.method = state_.method;
    e.auto_fifo = state_.auto_fifo;
    e.amount = text_of(amount_);
    e.date = text_of(date_);
    e.category = text_of(category_);
    e.payee = text_of(payee_);
    e.bank_ref = text_of(bank_ref_);
    e.note = text_of(note_);
    for (const auto& r : state_.rows) {
        e.rows.push_back(r.document);
        e.row_amounts.push_back(text_of(r.amount_input));
    }
    return e;
}

// A new partner's rows take the lines from the top, each amount empty.
void VoucherModal::set_rows(std::vector<OpenDocumentRow> documents) {
    state_.rows.clear();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        RowLine& line = row_line(i);
        line.code->setText(qs(documents[i].code));
        line.detail->setText(qs(documents[i].detail));
        state_.rows.push_back({std::move(documents[i]), line.amount});
    }
    for (auto& line : row_lines_) {
        const QSignalBlocker quiet(line.amount);
        line.amount->clear();
    }
}

void VoucherModal::choose_customer(const Customer& customer) {
    state_.partner = customer.id;
    state_.partner_name = partner_display_name(customer);
    // A refund never settles orders, so it carries no rows.
    if (state_.direction == "ar" && view_)
        set_rows(collect_open_so_rows(view_->sales_orders, customer.id, view_->rma_tickets));
    else
        set_rows({});
    state_.error.reset();
    refresh_supplier_payment_qr();
    render_voucher_modal();
}

void VoucherModal::choose_supplier(const Supplier& supplier) {
    state_.partner = supplier.id;
    state_.partner_name = partner_display_name(supplier);
    if (view_) set_rows(collect_open_po_rows(view_->purchase_orders, supplier.id, view_->goods_receipts_by_po));
    state_.error.reset();
    refresh_supplier_payment_qr();
    render_voucher_modal();
}

void VoucherModal::pick_partner(std::int64_t id, bool supplier) {
    if (state_.busy) return;
    if (supplier) {
        for (const auto& s : suppliers_)
            if (s.id == id) return choose_supplier(s);
    } else {
        for (const auto& c : customers_)
            if (c.id == id) return choose_customer(c);
    }
}

void VoucherModal::choose_direction(const std::string& code) {
    if (code == state_.direction || state_.busy) return;
    search_->clear();
    if (code == "expense" && trim_text(text_of(category_)).empty()) category_->setText(QStringLiteral("Vận chuyển"));
    state_.direction = code;
    state_.partner.reset();
    state_.partner_name.clear();
    set_rows({});
    state_.error.reset();
    refresh_supplier_payment_qr();
    render_voucher_modal();
}

void VoucherModal::choose_method(const std::string& code) {
    if (state_.busy) return;
    state_.method = code;
    refresh_supplier_payment_qr();
    render_voucher_modal();
}

void VoucherModal::set_auto_fifo(bool on) {
    state_.auto_fifo = on;
    render_voucher_modal();
}

void VoucherModal::fill_row(std::size_t index) {
    if (state_.busy || index >= state_.rows.size()) return;
    const OpenDocumentRow& doc = state_.rows[index].document;
    if (doc.fill_amount < 1) return;
    const std::int64_t amount = money_field_value(text_of(amount_)).value_or(0);
    std::int64_t others = 0;
    for (std::size_t i = 0; i < state_.rows.size(); ++i)
        if (i != index) others += money_field_value(text_of(state_.rows[i].amount_input)).value_or(0);
    others = std::max<std::int64_t>(others, 0);
    const std::int64_t fill = fill_remaining_amount(doc.fill_amount, amount, others);
    state_.rows[index].amount_input->setText(QString::fromStdString(format_thousands_dot(fill)));
    if (amount == 0) amount_->setText(QString::fromStdString(format_thousands_dot(fill + others)));
}

void VoucherModal::fill_open_total_clicked() {
    if (state_.busy) return;
    std::vector<OpenDocumentRow> docs;
    for (const auto& r : state_.rows) docs.push_back(r.document);
    if (auto fill = fill_open_total(state_.direction, docs)) amount_->setText(QString::fromStdString(format_thousands_dot(fill->amount)));
}

void VoucherModal::refresh_supplier_payment_qr() {
    const std::string first = state_.rows.empty() ? std::string() : state_.rows.front().document.code;
    auto plan = supplier_payment_qr_plan(state_.direction, state_.method, chosen_supplier(), first,
                                         money_field_value(amount_ ? text_of(amount_) : std::string()).value_or(0));
    if (!plan) {
        state_.qr_image.reset();
        state_.qr_key.clear();
    } else if (plan->key != state_.qr_key) {
        state_.qr_key = plan->key;
        state_.qr_image.reset();
        if (auto payload = supplier_payment_qr_payload(*plan)) {
            ++qr_encodes_;
            if (auto matrix = qr_encoder(*payload)) state_.qr_image = qr_image_of(*matrix);
        }
    }
    if (!qr_label_) return;
    if (!state_.qr_image) {
        qr_label_->clear();
        shown_qr_key_.clear();
    } else if (shown_qr_key_ != state_.qr_key || qr_label_->pixmap().isNull()) {
        show_qr_code(qr_label_, *state_.qr_image, 88);
        shown_qr_key_ = state_.qr_key;
    }
    qr_label_->setVisible(state_.qr_image.has_value());
}

void VoucherModal::clear_error_and_redraw() {
    state_.error.reset();
    render_voucher_modal();
}

void VoucherModal::update_live_parts() {
    std::int64_t sum = 0;
    for (const auto& r : state_.rows) sum += money_field_value(text_of(r.amount_input)).value_or(0);
    const std::int64_t amount = money_field_value(text_of(amount_)).value_or(0);
    if (status_text_->isVisibleTo(this)) {
        const AllocationStatusLine line = allocation_status_line(amount, sum);
        status_text_->setText(QStringLiteral("Đã phân bổ: %1 đ / Tổng phiếu: %2 đ · %3")
                                  .arg(qs(format_thousands_dot(sum)), qs(format_thousands_dot(amount)), qs(line.text)));
        status_text_->setProperty("tone", static_cast<int>(line.tone));
        set_style_sheet(status_text_, tone_text_css(line.tone));
    }
    std::vector<OpenDocumentRow> rows;
    for (const auto& r : state_.rows) rows.push_back(r.document);
    const auto notice =
        state_.partner ? voucher_advance_notice(state_.direction, state_.auto_fifo, amount, rows, sum) : std::nullopt;
    advance_note_->setText(notice ? qs(*notice) : QString());
    advance_note_->setVisible(notice.has_value());
}

void VoucherModal::sync_header() {
    const VoucherDirectionTexts& texts = voucher_direction_of(state_.direction);
    setWindowTitle(qs(texts.title));
    if (auto* pill = header_->findChild<QLabel*>(QStringLiteral("header-code-pill")))
        pill->setText(qs(texts.badge).trimmed());
    if (auto* title = header_->findChild<ElidedLabel*>(QStringLiteral("header-title")))
        title->set_full_text(qs(texts.title));
    if (auto* subtitle = header_->findChild<QLabel*>(QStringLiteral("header-subtitle"))) {
        const QString text = (state_.partner_name.empty() ? qs(texts.subtitle) : qs(state_.partner_name)).trimmed();
        subtitle->setText(text);
        subtitle->setVisible(!text.isEmpty());
    }
}

void VoucherModal::sync_partner_list() {
    // The list is kept built for an operating cost too: the room is as tall
    // as the page holding it.
    who_room_->setCurrentIndex(state_.direction == "expense" ? 1 : 0);
    const std::pair<bool, std::string> key{state_.direction == "ap", text_of(search_)};
    if (partner_list_key_ != key) rebuild_partner_list();
    for (const auto& [id, button] : partner_buttons_) {
        if (!button) continue;
        restyle(button, state_.partner && *state_.partner == id ? "primary" : "ghost", "sm");
        button->setEnabled(!state_.busy);
    }
}

// The rows follow the search; the old ones may still be inside their own
// click, so they are hidden now and deleted once control is back in the
// event loop.
void VoucherModal::rebuild_partner_list() {
    auto* layout = partner_holder_->layout();
    clear_slot(layout);
    partner_buttons_.clear();
    auto* list = new QWidget(partner_holder_);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const bool ap = state_.direction == "ap";
    const std::string query = text_of(search_);
    partner_list_key_ = std::pair{ap, query};
    std::size_t matching = 0;
    std::size_t total = 0;
    std::vector<std::pair<std::int64_t, std::string>> shown;
    if (ap) {
        auto found = filter_prepared_partners<Supplier>(suppliers_, supplier_search_, query);
        matching = found.size();
        total = suppliers_.size();
        for (std::size_t i = 0; i < found.size() && i < kVoucherPartnerListLimit; ++i)
            shown.emplace_back(found[i]->id, partner_display_name(*found[i]));
    } else {
        auto found = filter_prepared_partners<Customer>(customers_, customer_search_, query);
        matching = found.size();
        total = customers_.size();
        for (std::size_t i = 0; i < found.size() && i < kVoucherPartnerListLimit; ++i)
            shown.emplace_back(found[i]->id, partner_display_name(*found[i]));
    }
    auto* caption = plain_label(QString::fromStdString(fmt::format(fmt::runtime(ap ? "Chọn Nhà cung cấp ({} / {})"
                                                                                   : "Chọn Khách hàng ({} / {})"),
                                                                   format_count(matching), format_count(total))),
                                list, true);
    caption->setObjectName(QStringLiteral("ma-partner-caption"));
    col->addWidget(caption);
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("ma-partner-list"));
    scroll->setWidgetResizable(true);
    // Never sideways: a long company name widens the dialog (within its
    // room) rather than hiding its end behind a bar under the list.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    for (const auto& [id, name] : shown) {
        auto* b = form_button(literal_mnemonic_text(qs(name)),
                              QStringLiteral("%1-%2").arg(ap ? "ma-sup" : "ma-cust").arg(partner_chip_number(id)), rows);
        set_button_style(b, state_.partner && *state_.partner == id ? "primary" : "ghost", "sm");
        b->setEnabled(!state_.busy);
        connect(b, &QPushButton::clicked, this, [this, id = id, ap] { pick_partner(id, ap); });
        rl->addWidget(b);
        partner_buttons_.push_back({id, b});
    }
    rl->addStretch(1);
    scroll->setWidget(rows);
    // The list ends below a whole name, never through one.
    end_on_whole_rows(*scroll, 110);
    col->addWidget(scroll);
    partner_list_ = scroll;
    if (auto* note = list_truncation_note(shown.size(), matching,
                                          ap ? QStringLiteral("NCC") : QStringLiteral("khách hàng"), list)) {
        note->setObjectName(QStringLiteral("ma-partner-truncation"));
        col->addWidget(note);
    }
    layout->addWidget(list);
    list->show();
}

void VoucherModal::sync_supplier_panel() {
    const Supplier* supplier = chosen_supplier();
    const bool shown =
        supplier && ascii_lower(state_.method) == "bank_transfer" && supplier_has_bank_data(*supplier);
    supplier_panel_->setVisible(shown);
    if (!shown) return;
    auto set_line = [](QLabel* label, const char* format, const std::string& value) {
        const std::string trimmed = trim_text(value);
        label->setVisible(!trimmed.empty());
        if (!trimmed.empty()) label->setText(qs(fmt::format(fmt::runtime(format), trimmed)));
    };
    set_line(supplier_bank_, "Ngân hàng: {}", supplier_bank_label(supplier->bank_bin));
    set_line(supplier_account_, "STK: {}", supplier->bank_account_no);
    set_line(supplier_holder_, "Chủ TK: {}", supplier->bank_account_holder);
}

void VoucherModal::sync_allocation() {
    const bool busy = state_.busy;
    const bool section = (state_.direction == "ar" || state_.direction == "ap") && state_.partner.has_value();
    const bool manual = section && !state_.auto_fifo;
    allocation_heading_->setVisible(section);
    allocation_heading_->setText(qs(fmt::format("Phân bổ đa chứng từ ({} đơn đang mở)", format_count(state_.rows.size()))));
    fifo_->setVisible(section);
    {
        const QSignalBlocker quiet(fifo_);
        fifo_->setChecked(state_.auto_fifo);
    }
    fifo_->setEnabled(!busy);
    fifo_note_->setVisible(section && state_.auto_fifo);
    no_open_docs_->setVisible(manual && state_.rows.empty());
    const bool rows_shown = manual && !state_.rows.empty();
    status_text_->setVisible(rows_shown);
    rows_scroll_->setVisible(rows_shown);
    for (std::size_t i = 0; i < row_lines_.size(); ++i) {
        const bool used = i < state_.rows.size();
        row_lines_[i].line->setVisible(used);
        if (used) row_lines_[i].fill->setEnabled(state_.rows[i].document.fill_amount >= 1 && !busy);
    }
}

void VoucherModal::fit_body() {
    refresh_layouts(form_);
    // Open as tall as the form needs, up to the body's own limit, and keep
    // that height once shown: a partner picked brings in the split under the
    // form, and a body growing for it pushed the buttons down under the
    // pointer (the split scrolls into the body instead).
    if (isVisible() && body_scroll_->minimumHeight() > 0) return;
    body_scroll_->setMinimumHeight(std::min(dialog_scroll_body_height_cap(*body_scroll_), form_->sizeHint().height()));
}

void VoucherModal::render_voucher_modal() {
    const VoucherDirectionTexts& texts = voucher_direction_of(state_.direction);
    const bool busy = state_.busy;
    sync_header();

    const auto pills = voucher_direction_pills(state_.direction);
    for (std::size_t i = 0; i < direction_pills_.size() && i < pills.size(); ++i) {
        restyle(direction_pills_[i], pills[i].highlighted ? "primary" : "outline", "sm");
        direction_pills_[i]->setEnabled(!busy);
    }
    error_->setText(state_.error ? qs(*state_.error) : QString());
    error_->setVisible(state_.error.has_value());

    sync_partner_list();

    const CustomerCreditSummary* refund = nullptr;
    if (state_.direction == "ar_refund" && state_.partner && view_)
        for (const auto& s : view_->customer_summaries)
            if (s.customer_id == *state_.partner) {
                refund = &s;
                break;
            }
    if (refund)
        refund_line_->setText(qs(fmt::format("Dư có thể hoàn trả: {} đ · Tiền ứng trước: {} đ · Credit Notes: {} đ",
                                             format_thousands_dot(refund->excess_over_orders),
                                             format_thousands_dot(refund->customer_advance_credit),
                                             format_thousands_dot(refund->total_credit_notes))));
    // Its room is kept while no customer is picked: picking one fills it
    // and moves nothing under the pointer.
    refund_line_->setVisible(refund != nullptr);

    std::vector<OpenDocumentRow> docs;
    for (const auto& r : state_.rows) docs.push_back(r.document);
    const auto fill = fill_open_total(state_.direction, docs);
    if (fill) fill_total_->setText(literal_mnemonic_text(qs(fill->label)));
    fill_total_->setVisible(fill.has_value());
    fill_total_->setEnabled(!busy);

    const auto methods = payment_method_chips(state_.method);
    for (std::size_t i = 0; i < method_chips_.size() && i < methods.size(); ++i) {
        restyle(method_chips_[i], methods[i].highlighted ? "primary" : "outline", "sm");
        method_chips_[i]->setEnabled(!busy);
    }

    sync_supplier_panel();
    sync_allocation();

    ok_->setText(literal_mnemonic_text(qs(texts.confirm)));
    ok_->setEnabled(!busy);
    if (cancel_) cancel_->setEnabled(!busy);
    refresh_supplier_payment_qr();
    update_live_parts();
    fit_body();
}

// The form's own order, top to bottom and each row left to right: the
// partner list after its search, a row's amount before its fill button. The
// partner buttons are made later than the rest, so Qt's creation order
// would send Tab elsewhere.
std::vector<QWidget*> VoucherModal::tab_chain() const {
    std::vector<QWidget*> chain{body_scroll_};
    chain.insert(chain.end(), direction_pills_.begin(), direction_pills_.end());
    chain.push_back(search_);
    if (partner_list_) chain.push_back(partner_list_);
    for (const auto& p : partner_buttons_)
        if (p.button) chain.push_back(p.button);
    chain.insert(chain.end(), category_chips_.begin(), category_chips_.end());
    chain.push_back(category_);
    chain.push_back(payee_);
    chain.push_back(amount_);
    chain.push_back(fill_total_);
    chain.push_back(date_);
    chain.insert(chain.end(), date_chips_.begin(), date_chips_.end());
    chain.insert(chain.end(), method_chips_.begin(), method_chips_.end());
    chain.push_back(bank_ref_);
    chain.push_back(note_);
    chain.push_back(fifo_);
    chain.push_back(rows_scroll_);
    for (const auto& r : row_lines_) {
        chain.push_back(r.amount);
        chain.push_back(r.fill);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ok_, cancel_}) chain.push_back(w);
    return chain;
}

QWidget* VoucherModal::field_of(VoucherField field) const {
    switch (field) {
        case VoucherField::Amount:
            return amount_;
        case VoucherField::Partner:
            return search_;
        case VoucherField::Date:
            return date_;
        case VoucherField::Allocations:
            for (const auto& r : row_lines_)
                if (r.amount->isVisibleTo(const_cast<VoucherModal*>(this))) return r.amount;
            return amount_;
    }
    return amount_;
}

bool VoucherModal::focusNextPrevChild(bool next) {
    const std::vector<QWidget*> chain = tab_chain();
    QWidget* current = focusWidget();
    const auto at = std::find(chain.begin(), chain.end(), current);
    if (current && at == chain.end()) return QDialog::focusNextPrevChild(next);
    const std::size_t n = chain.size();
    const std::size_t from = at == chain.end() ? (next ? n - 1 : 0) : static_cast<std::size_t>(at - chain.begin());
    for (std::size_t step = 1; step <= n; ++step) {
        QWidget* w = chain[next ? (from + step) % n : (from + n - step) % n];
        if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void VoucherModal::confirm_voucher_modal() {
    if (state_.busy) return;
    auto request = check_voucher_request(entries(), view_ ? view_->finance_actor_label() : std::string());
    if (!request) {
        state_.error = request.error().message;
        render_voucher_modal();
        // What is typed next goes to the entry at fault, not the button.
        reveal_dialog_error(error_, field_of(request.error().field));
        return;
    }
    state_.busy = true;
    state_.error.reset();
    render_voucher_modal();
    run_in_background(this, [work = action, input = std::move(*request)] { return work(input); },
                      [](VoucherModal& modal, Result<b2b::RecordedPaymentVoucher> result) {
                          modal.finish(std::move(result));
                      });
}
void VoucherModal::finish(Result<b2b::RecordedPaymentVoucher> result) {
    state_.busy = false;
    if (!result) {
        state_.error = fmt::format("Không thể ghi nhận chứng từ: {}", result.error().message);
        render_voucher_modal();
        return;
    }
    const PaymentRecord record = result->record;
    const std::size_t allocations = result->allocations.size();
    QWidget* window = view_ ? view_->window() : parentWidget();
    if (view_) view_->reload_finance_data();
    const std::string suffix = allocations > 0 ? fmt::format(" (phân bổ vào {} chứng từ)", allocations) : std::string();
    std::string text = fmt::format("Đã ghi nhận {} ({} đ){}.", payment_voucher_code(record.direction, record.id, record.cloud_id),
                                   format_thousands_dot(record.amount), suffix);
    // Another installation may save a voucher in the same second: the
    // number is the cloud's to give, and a different one is announced by the
    // sync's renumbering notice.
    if (result->number_provisional) text += " " + std::string(kProvisionalVoucherNumberText);
    QPointer<FinanceView> view = view_;
    push_next_step_toast(window, qs(text), QStringLiteral("In Phiếu Thu/Chi (PDF)"),
                         std::make_shared<const std::function<void(QWidget*)>>([view, record](QWidget*) {
                             if (!view || !view->hooks.export_payment_voucher_document) return;
                             // A sync since the save may have renumbered it: name the file as the list does.
                             const auto now = std::find_if(view->cash_entries.begin(), view->cash_entries.end(),
                                                           [&](const PaymentRecord& e) { return e.id == record.id; });
                             view->hooks.export_payment_voucher_document(
                                 now != view->cash_entries.end() ? *now : record, true);
                         }));
    accept();
    deleteLater();
}

VoucherModal* open_multi_alloc_voucher_modal(FinanceView& view, const std::string& direction,
                                             std::optional<std::int64_t> partner_id) {
    if (!view.permissions().can_record) return nullptr;
    auto* dialog = new VoucherModal(view, direction, partner_id, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::finance
