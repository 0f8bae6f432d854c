#include "ui/finance/voucher_modal.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/imports/import_access.h"
#include "ui/common/background_task.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string text_of(const QLineEdit* input) { return input->text().toStdString(); }

QLabel* plain_label(const QString& text, QWidget* parent, bool muted = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted) label->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    return label;
}

QPushButton* chip_button(const VoucherChip& chip, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(qs(chip.label)), parent);
    b->setObjectName(qs(chip.id));
    set_button_style(b, chip.highlighted ? "primary" : "outline", "sm");
    return b;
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

}  // namespace

Result<b2b::RecordedPaymentVoucher> record_payment_voucher_task(const db::SharedDatabase& shared, UserRole role,
                                                                const std::string& user_id,
                                                                const b2b::PaymentVoucherInput& request) {
    ZTRY(imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                              "ghi nhận chứng từ thu/chi"));
    Actor actor;
    actor.role = role;
    actor.user_id = user_id;
    actor.name = request.confirmed_by;
    auto recorded = b2b::record_payment_voucher_with_allocations(shared, actor, request);
    if (!recorded) return std::unexpected(recorded.error());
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
        else rebuild_partner_list();
    });
    connect(date_, &QLineEdit::textChanged, this, [this] {
        if (state_.error) clear_error_and_redraw();
    });

    const UserRole role = view.role;
    const std::string user_id = view.actor_id;
    action = [shared = view.database, role, user_id](const b2b::PaymentVoucherInput& request) {
        return record_payment_voucher_task(shared, role, user_id, request);
    };
    body_ = new QVBoxLayout(this);
    refresh_supplier_payment_qr();
    render_voucher_modal();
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

void VoucherModal::set_rows(std::vector<OpenDocumentRow> documents) {
    for (auto& r : state_.rows) r.amount_input->deleteLater();
    state_.rows.clear();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        auto* input = new QLineEdit(this);
        input->setObjectName(QStringLiteral("ma-row-amount-%1").arg(i));
        input->setPlaceholderText(QStringLiteral("0"));
        input->hide();
        connect(input, &QLineEdit::textChanged, this, [this] {
            if (state_.error) clear_error_and_redraw();
            else update_live_parts();
        });
        state_.rows.push_back({std::move(documents[i]), input});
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
}

void VoucherModal::choose_supplier(const Supplier& supplier) {
    state_.partner = supplier.id;
    state_.partner_name = partner_display_name(supplier);
    if (view_) set_rows(collect_open_po_rows(view_->purchase_orders, supplier.id, view_->goods_receipts_by_po));
    state_.error.reset();
    refresh_supplier_payment_qr();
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
}

void VoucherModal::choose_method(const std::string& code) {
    state_.method = code;
    refresh_supplier_payment_qr();
}

void VoucherModal::set_auto_fifo(bool on) { state_.auto_fifo = on; }

void VoucherModal::fill_row(std::size_t index) {
    if (state_.busy || index >= state_.rows.size()) return;
    const OpenDocumentRow& doc = state_.rows[index].document;
    if (doc.fill_amount < 1) return;
    const std::int64_t amount = parse_positive_vnd_amount(text_of(amount_));
    std::int64_t others = 0;
    for (std::size_t i = 0; i < state_.rows.size(); ++i)
        if (i != index) others += parse_positive_vnd_amount(text_of(state_.rows[i].amount_input));
    others = std::max<std::int64_t>(others, 0);
    const std::int64_t fill = fill_remaining_amount(doc.fill_amount, amount, others);
    state_.rows[index].amount_input->setText(QString::number(fill));
    if (amount == 0) amount_->setText(QString::number(fill + others));
}

void VoucherModal::fill_open_total_clicked() {
    if (state_.busy) return;
    std::vector<OpenDocumentRow> docs;
    for (const auto& r : state_.rows) docs.push_back(r.document);
    if (auto fill = fill_open_total(state_.direction, docs)) amount_->setText(QString::number(fill->amount));
}

void VoucherModal::refresh_supplier_payment_qr() {
    const std::string first = state_.rows.empty() ? std::string() : state_.rows.front().document.code;
    auto plan = supplier_payment_qr_plan(state_.direction, state_.method, chosen_supplier(), first,
                                         parse_positive_vnd_amount(amount_ ? text_of(amount_) : std::string()));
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
    if (qr_label_) {
        if (state_.qr_image) show_qr_code(qr_label_, *state_.qr_image, 88);
        else qr_label_->clear();
        qr_label_->setVisible(state_.qr_image.has_value());
    }
}

void VoucherModal::clear_error_and_redraw() {
    state_.error.reset();
    render_voucher_modal();
}

void VoucherModal::update_live_parts() {
    std::int64_t sum = 0;
    for (const auto& r : state_.rows) sum += parse_positive_vnd_amount(text_of(r.amount_input));
    const std::int64_t amount = parse_positive_vnd_amount(text_of(amount_));
    if (status_text_) {
        const AllocationStatusLine line = allocation_status_line(amount, sum);
        status_text_->setText(QStringLiteral("Đã phân bổ: %1 đ / Tổng phiếu: %2 đ · %3")
                                  .arg(qs(format_thousands_dot(sum)), qs(format_thousands_dot(amount)), qs(line.text)));
        status_text_->setProperty("tone", static_cast<int>(line.tone));
        status_text_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(tone_css(line.tone)));
    }
    if (advance_note_) {
        std::vector<OpenDocumentRow> rows;
        for (const auto& r : state_.rows) rows.push_back(r.document);
        const auto notice = state_.partner ? voucher_advance_notice(state_.direction, state_.auto_fifo, amount, rows, sum)
                                           : std::nullopt;
        advance_note_->setText(notice ? qs(*notice) : QString());
        advance_note_->setVisible(notice.has_value());
    }
}

void VoucherModal::rebuild_partner_list() {
    if (!partner_holder_) return;
    auto* layout = partner_holder_->layout();
    clear_slot(layout);  // deleted later: a partner row may still be inside its click
    auto* list = new QWidget(partner_holder_);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const bool ap = state_.direction == "ap";
    const std::string query = text_of(search_);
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
                                                                   matching, total)),
                                list, true);
    caption->setObjectName(QStringLiteral("ma-partner-caption"));
    col->addWidget(caption);
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("ma-partner-list"));
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(110);
    auto* rows = new QWidget(scroll);
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    for (const auto& [id, name] : shown) {
        auto* b = new QPushButton(literal_mnemonic_text(qs(name)), rows);
        b->setObjectName(QStringLiteral("%1-%2").arg(ap ? "ma-sup" : "ma-cust").arg(partner_chip_number(id)));
        set_button_style(b, state_.partner && *state_.partner == id ? "primary" : "ghost", "sm");
        b->setEnabled(!state_.busy);
        connect(b, &QPushButton::clicked, this, [this, id, ap] {
            QMetaObject::invokeMethod(
                this,
                [this, id, ap] {
                    if (ap) {
                        for (const auto& s : suppliers_)
                            if (s.id == id) choose_supplier(s);
                    } else {
                        for (const auto& c : customers_)
                            if (c.id == id) choose_customer(c);
                    }
                    render_voucher_modal();
                },
                Qt::QueuedConnection);
        });
        rl->addWidget(b);
    }
    rl->addStretch(1);
    scroll->setWidget(rows);
    col->addWidget(scroll);
    if (auto* note = list_truncation_note(shown.size(), matching,
                                          ap ? QStringLiteral("NCC") : QStringLiteral("khách hàng"), list)) {
        note->setObjectName(QStringLiteral("ma-partner-truncation"));
        col->addWidget(note);
    }
    layout->addWidget(list);
    if (partner_holder_->isVisible()) list->show();
}

void VoucherModal::render_voucher_modal() {
    QWidget* focused = focusWidget();
    const VoucherDirectionTexts& texts = voucher_direction_of(state_.direction);
    setWindowTitle(qs(texts.title));
    const bool busy = state_.busy;
    // Queued so that a redraw never deletes the button being clicked.
    auto later = [this](auto fn) {
        return [this, fn] {
            QMetaObject::invokeMethod(
                this,
                [this, fn] {
                    fn();
                    render_voucher_modal();
                },
                Qt::QueuedConnection);
        };
    };
    for (QLineEdit* input : {search_, payee_, amount_, date_, bank_ref_, category_, note_}) {
        input->setParent(this);
        input->hide();
    }
    for (auto& r : state_.rows) {
        r.amount_input->setParent(this);
        r.amount_input->hide();
    }

    auto* next = new QWidget(this);
    auto* outer = new QVBoxLayout(next);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialog_title_header(qs(texts.badge), qs(texts.title),
                                         state_.partner_name.empty() ? qs(texts.subtitle) : qs(state_.partner_name),
                                         {}, next));

    auto* form = new QWidget(next);
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(10);

    // Direction.
    auto* pills = new QWidget(form);
    auto* pl = new QHBoxLayout(pills);
    pl->setContentsMargins(0, 0, 0, 0);
    for (const auto& chip : voucher_direction_pills(state_.direction)) {
        auto* b = chip_button(chip, pills);
        b->setEnabled(!busy);
        connect(b, &QPushButton::clicked, this, later([this, code = chip.code] { choose_direction(code); }));
        pl->addWidget(b);
    }
    pl->addStretch(1);
    col->addWidget(required_label_field(QStringLiteral("Loại chứng từ *"), true, pills, form));

    if (state_.error) {
        auto* box = danger_notice_box(qs(*state_.error), form);
        box->setObjectName(QStringLiteral("ma-error"));
        col->addWidget(box);
    }

    // Partner.
    if (state_.direction != "expense") {
        search_->show();
        col->addWidget(search_);
        partner_holder_ = new QWidget(form);
        auto* hl = new QVBoxLayout(partner_holder_);
        hl->setContentsMargins(0, 0, 0, 0);
        col->addWidget(partner_holder_);
        rebuild_partner_list();
    } else {
        partner_holder_ = nullptr;
    }

    if (state_.direction == "ar_refund" && state_.partner && view_) {
        for (const auto& s : view_->customer_summaries) {
            if (s.customer_id != *state_.partner) continue;
            auto* line = plain_label(
                qs(fmt::format("Dư có thể hoàn trả: {} đ · Tiền ứng trước: {} đ · Credit Notes: {} đ",
                               format_thousands_dot(s.excess_over_orders),
                               format_thousands_dot(s.customer_advance_credit),
                               format_thousands_dot(s.total_credit_notes))),
                form);
            line->setObjectName(QStringLiteral("ma-refund-line"));
            col->addWidget(line);
            break;
        }
    }

    if (state_.direction == "expense") {
        auto* cats = new QWidget(form);
        auto* cl = new QHBoxLayout(cats);
        cl->setContentsMargins(0, 0, 0, 0);
        for (const auto& chip : expense_category_chips()) {
            auto* b = chip_button(chip, cats);
            connect(b, &QPushButton::clicked, this,
                    [this, label = chip.label] { category_->setText(qs(label)); });
            cl->addWidget(b);
        }
        cl->addStretch(1);
        auto* block = new QWidget(form);
        auto* bl = new QVBoxLayout(block);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(cats);
        category_->show();
        bl->addWidget(category_);
        col->addWidget(required_label_field(QStringLiteral("Nhóm chi phí vận hành"), false, block, form));
        payee_->show();
        col->addWidget(required_label_input_field(QStringLiteral("Đơn vị / Người nhận tiền"), false, payee_, form));
    }

    // Amount and date.
    std::vector<OpenDocumentRow> docs;
    for (const auto& r : state_.rows) docs.push_back(r.document);
    auto* money_row = new QWidget(form);
    auto* mr = new QHBoxLayout(money_row);
    mr->setContentsMargins(0, 0, 0, 0);
    auto* amount_block = new QWidget(money_row);
    auto* ab = new QVBoxLayout(amount_block);
    ab->setContentsMargins(0, 0, 0, 0);
    amount_->show();
    ab->addWidget(amount_);
    auto* preview = amount_preview_hint(amount_, amount_block);
    ab->addWidget(preview);
    preview->setVisible(!trim_text(text_of(amount_)).empty());
    connect(amount_, &QLineEdit::textChanged, preview,
            [preview](const QString& t) { preview->setVisible(!t.trimmed().isEmpty()); });
    if (auto fill = fill_open_total(state_.direction, docs)) {
        fill_total_ = new QPushButton(literal_mnemonic_text(qs(fill->label)), amount_block);
        fill_total_->setObjectName(QStringLiteral("ma-fill-open-total"));
        set_button_style(fill_total_, "ghost", "xs");
        fill_total_->setEnabled(!busy);
        connect(fill_total_, &QPushButton::clicked, this, [this] { fill_open_total_clicked(); });
        ab->addWidget(fill_total_);
    } else {
        fill_total_ = nullptr;
    }
    mr->addWidget(required_label_field(QStringLiteral("Số tiền (VNĐ) *"), true, amount_block, money_row), 1,
                  Qt::AlignTop);
    auto* date_block = new QWidget(money_row);
    auto* db = new QHBoxLayout(date_block);
    db->setContentsMargins(0, 0, 0, 0);
    date_->show();
    db->addWidget(date_, 1);
    for (const auto& chip : date_shortcut_chips("fin-ma")) {
        auto* b = chip_button(chip, date_block);
        set_button_style(b, "outline", "xs");
        connect(b, &QPushButton::clicked, this, [this, value = chip.code] { date_->setText(qs(value)); });
        db->addWidget(b);
    }
    mr->addWidget(required_label_field(QStringLiteral("Ngày chứng từ *"), true, date_block, money_row), 1,
                  Qt::AlignTop);
    col->addWidget(money_row);

    // Method.
    auto* methods = new QWidget(form);
    auto* ml = new QHBoxLayout(methods);
    ml->setContentsMargins(0, 0, 0, 0);
    for (const auto& chip : payment_method_chips(state_.method)) {
        auto* b = chip_button(chip, methods);
        b->setEnabled(!busy);
        connect(b, &QPushButton::clicked, this, later([this, code = chip.code] { choose_method(code); }));
        ml->addWidget(b);
    }
    ml->addStretch(1);
    col->addWidget(required_label_field(QStringLiteral("Hình thức thanh toán"), false, methods, form));

    // Supplier account.
    qr_label_ = nullptr;
    const Supplier* supplier = chosen_supplier();
    if (supplier && ascii_lower(state_.method) == "bank_transfer" && supplier_has_bank_data(*supplier)) {
        auto* panel = new QFrame(form);
        panel->setObjectName(QStringLiteral("ma-supplier-qr-panel"));
        panel->setFrameShape(QFrame::StyledPanel);
        auto* pr = new QHBoxLayout(panel);
        qr_label_ = new QLabel(panel);
        qr_label_->setObjectName(QStringLiteral("ma-supplier-qr"));
        qr_label_->setFixedSize(88, 88);
        pr->addWidget(qr_label_);
        auto* lines = new QWidget(panel);
        auto* ll = new QVBoxLayout(lines);
        ll->setContentsMargins(0, 0, 0, 0);
        auto* heading = plain_label(QStringLiteral("Tài khoản thụ hưởng Nhà cung cấp (VietQR)"), lines);
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
        ll->addWidget(heading);
        auto add_line = [&](const char* id, const char* format, const std::string& value) {
            if (trim_text(value).empty()) return;
            auto* l = plain_label(qs(fmt::format(fmt::runtime(format), trim_text(value))), lines);
            l->setObjectName(QString::fromLatin1(id));
            ll->addWidget(l);
        };
        add_line("ma-supplier-bank", "Ngân hàng: {}", supplier_bank_label(supplier->bank_bin));
        add_line("ma-supplier-account", "STK: {}", supplier->bank_account_no);
        add_line("ma-supplier-holder", "Chủ TK: {}", supplier->bank_account_holder);
        ll->addStretch(1);
        pr->addWidget(lines, 1);
        col->addWidget(panel);
    }

    // Allocation.
    status_text_ = nullptr;
    if ((state_.direction == "ar" || state_.direction == "ap") && state_.partner) {
        col->addWidget(form_section_heading(
            qs(fmt::format("Phân bổ đa chứng từ ({} đơn đang mở)", state_.rows.size())), form));
        auto* fifo = new QCheckBox(QStringLiteral("Tự động phân bổ FIFO theo tuổi nợ"), form);
        fifo->setObjectName(QStringLiteral("ma-auto-fifo"));
        fifo->setChecked(state_.auto_fifo);
        fifo->setEnabled(!busy);
        connect(fifo, &QCheckBox::toggled, this, [this](bool on) {
            QMetaObject::invokeMethod(
                this,
                [this, on] {
                    set_auto_fifo(on);
                    render_voucher_modal();
                },
                Qt::QueuedConnection);
        });
        col->addWidget(fifo);
        if (state_.auto_fifo) {
            auto* note = plain_label(QStringLiteral("Hệ thống sẽ tự động chia số tiền UNC này theo thứ tự FIFO cho các "
                                                    "đơn hàng còn nợ lâu nhất."),
                                     form, true);
            note->setObjectName(QStringLiteral("ma-fifo-note"));
            col->addWidget(note);
        } else if (state_.rows.empty()) {
            auto* none = plain_label(QStringLiteral("Đối tác này hiện không có đơn hàng nào còn công nợ mở."), form, true);
            none->setObjectName(QStringLiteral("ma-no-open-docs"));
            col->addWidget(none);
        } else {
            status_text_ = plain_label(QString(), form);
            status_text_->setObjectName(QStringLiteral("ma-alloc-status"));
            col->addWidget(status_text_);
            auto* scroll = new QScrollArea(form);
            scroll->setObjectName(QStringLiteral("ma-alloc-rows"));
            scroll->setWidgetResizable(true);
            scroll->setFixedHeight(180);
            auto* rows = new QWidget(scroll);
            auto* rl = new QVBoxLayout(rows);
            rl->setContentsMargins(0, 0, 0, 0);
            for (std::size_t i = 0; i < state_.rows.size(); ++i) {
                const auto& r = state_.rows[i];
                auto* line = new QWidget(rows);
                auto* lh = new QHBoxLayout(line);
                lh->setContentsMargins(0, 0, 0, 0);
                auto* texts_col = new QWidget(line);
                auto* tl = new QVBoxLayout(texts_col);
                tl->setContentsMargins(0, 0, 0, 0);
                auto* code = plain_label(qs(r.document.code), texts_col);
                code->setStyleSheet(QStringLiteral("font-weight: 600;"));
                tl->addWidget(code);
                tl->addWidget(plain_label(qs(r.document.detail), texts_col, true));
                lh->addWidget(texts_col, 1);
                r.amount_input->setParent(line);
                r.amount_input->setFixedWidth(140);
                r.amount_input->show();
                lh->addWidget(r.amount_input);
                auto* fill = new QPushButton(QStringLiteral("Trả đủ"), line);
                fill->setObjectName(QStringLiteral("ma-fill-rem-%1").arg(i));
                set_button_style(fill, "outline", "xs");
                fill->setEnabled(r.document.fill_amount >= 1 && !busy);
                connect(fill, &QPushButton::clicked, this, [this, i] { fill_row(i); });
                lh->addWidget(fill);
                rl->addWidget(line);
            }
            rl->addStretch(1);
            scroll->setWidget(rows);
            col->addWidget(scroll);
        }
    }

    bank_ref_->show();
    col->addWidget(required_label_input_field(QStringLiteral("Số UNC / Mã giao dịch ngân hàng"), false, bank_ref_, form));
    note_->show();
    col->addWidget(required_label_input_field(QStringLiteral("Diễn giải / Ghi chú"), false, note_, form));
    col->addStretch(1);
    // The body follows the height of the main window, not of the dialog that
    // it sizes itself.
    QWidget* host = parentWidget() ? parentWidget()->window() : this;
    auto* scroll_body = dialog_scroll_body(host, form, next);
    // Open as tall as the form needs, up to the body's own limit.
    scroll_body->setMinimumHeight(std::min(scroll_body->maximumHeight(), form->sizeHint().height()));
    outer->addWidget(scroll_body, 1);

    // Where the money goes, said next to the confirm button while the amount is typed.
    advance_note_ = plain_label(QString(), next);
    advance_note_->setObjectName(QStringLiteral("ma-advance-note"));
    advance_note_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(tone_css(BadgeTone::Warning)));
    advance_note_->hide();
    outer->addWidget(advance_note_);

    auto* ok = new QPushButton(literal_mnemonic_text(qs(texts.confirm)), next);
    ok->setObjectName(QStringLiteral("fin-ma-ok"));
    set_button_style(ok, "primary", "md");
    ok->setEnabled(!busy);
    connect(ok, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, &VoucherModal::confirm_voucher_modal, Qt::QueuedConnection);
    });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("fin-ma-cancel"), QStringLiteral("Hủy"), busy, ok,
                                                       next));

    // The old content leaves the layout first: for a moment holding both, the
    // layout would stretch the dialog to their sum and leave it that tall.
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    body_->addWidget(next);
    if (isVisible()) next->show();
    content_ = next;
    refresh_supplier_payment_qr();
    update_live_parts();
    if (focused && focused->isVisible()) focused->setFocus();
}

void VoucherModal::confirm_voucher_modal() {
    if (state_.busy) return;
    auto request = build_voucher_request(entries(), view_ ? view_->finance_actor_label() : std::string());
    if (!request) {
        state_.error = request.error();
        render_voucher_modal();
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
    const std::string text = fmt::format("Đã ghi nhận {} ({} đ){}.", payment_voucher_code(record.direction, record.id),
                                         format_thousands_dot(record.amount), suffix);
    QPointer<FinanceView> view = view_;
    push_next_step_toast(window, qs(text), QStringLiteral("In Phiếu Thu/Chi (PDF)"),
                         std::make_shared<const std::function<void(QWidget*)>>([view, record](QWidget*) {
                             if (view && view->hooks.export_payment_voucher_document)
                                 view->hooks.export_payment_voucher_document(record, true);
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
