/*
 * Turns customer and catalog lists into blocks of clickable rows for a picker. Both builders take
 * the same path: a margin-free block, then either one muted message or a capped run of flat
 * buttons, whose labels go in first and whose height is set last. The rows of a block share one
 * copy of the caller's callback, and each binds its own index to it. The list height is measured
 * on a real one-customer block, so a change to the row's look carries over to it.
 */
#include "ui/quote_builder/helpers/standalone_so_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/standalone_so_rules.h"
#include "ui/quote_builder/helpers.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

namespace {

// The layout goes back through the reference so that the caller can append to it; its spacing is
// read again when the list height is computed.
QWidget* block(QWidget* parent, QVBoxLayout*& layout) {
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return w;
}

// A flat button holding labels; the labels let the clicks through.
QPushButton* row_button(const QString& id, QWidget* parent, QBoxLayout*& content, bool vertical) {
    auto* b = new QPushButton(parent);
    b->setObjectName(id);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; border-radius: 6px; }"));
    content = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(b)) : static_cast<QBoxLayout*>(new QHBoxLayout(b));
    content->setContentsMargins(8, 4, 8, 4);
    content->setSpacing(vertical ? 0 : 8);
    return b;
}

QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Must run after the labels are added. A push button's own size hint comes from its text and icon
// and ignores a layout inside it, so without this minimum the row could be too low for its labels.
void finish_row(QPushButton* b) {
    b->setMinimumHeight(b->layout()->sizeHint().height());
}

}  // namespace

QWidget* build_standalone_so_customer_rows(const std::vector<Customer>& customers, bool loading,
                                           std::function<void(std::size_t)> on_pick, QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* w = block(parent, layout);
    w->setObjectName(QStringLiteral("sso-cust-rows"));
    if (loading || customers.empty()) {
        QLabel* l = builder_label(loading ? QStringLiteral("Đang tải khách hàng...")
                                          : QStringLiteral("Không tìm thấy khách hàng (để trống = Khách lẻ)."),
                                  TextTone::Muted, 12, 400, w);
        l->setObjectName(QStringLiteral("sso-cust-empty"));
        layout->addWidget(l);
        return w;
    }
    // Held by shared pointer because the click lambdas outlive this call; the callback lives as
    // long as some row's connection holds it.
    auto handler = std::make_shared<std::function<void(std::size_t)>>(std::move(on_pick));
    // The rows are the front of the list, so a row's position is also its index in customers. With
    // a cap of 30, 45 customers give rows 0 to 29.
    const std::size_t shown = std::min(customers.size(), kStandaloneSoPickerRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const Customer& c = customers[i];
        QBoxLayout* content = nullptr;
        // One line a row, all alike: the list's room holds whole rows (see
        // standalone_so_customer_list_height).
        QPushButton* b = row_button(indexed_id("sso-cust-pick", i), w, content, false);
        content->addWidget(passive(builder_elided_label(qstr(customer_display_name(c)), TextTone::Foreground, 13, 500)), 1);
        // A phone of blanks only counts as missing and gives way to the tax code; with both blank
        // the row has just the name.
        std::string second = trim_text(c.phone);
        if (second.empty()) second = trim_text(c.tax_code);
        if (!second.empty()) content->addWidget(passive(builder_label(qstr(second), TextTone::Muted, 11)));
        finish_row(b);
        QObject::connect(b, &QPushButton::clicked, b, [handler, i] {
            // Calling an empty std::function throws, and the height measurement passes one.
            if (*handler) (*handler)(i);
        });
        layout->addWidget(b);
    }
    if (QWidget* note = list_truncation_note(shown, customers.size(), QStringLiteral("khách hàng"), w))
        layout->addWidget(note);
    return w;
}

int standalone_so_customer_list_height() {
    Customer probe;
    probe.name = "X";
    probe.phone = "0";
    // The probe has a phone so that its row carries both labels. The block has no parent, so the
    // unique_ptr is its only owner.
    std::unique_ptr<QWidget> rows(build_standalone_so_customer_rows({probe}, false, {}));
    rows->ensurePolished();
    const auto* row = rows->findChild<QPushButton*>();
    const int one = row ? std::max(row->sizeHint().height(), row->minimumHeight()) : 0;
    const int spacing = rows->layout() ? rows->layout()->spacing() : 0;
    // Spacing lies only between rows: two rows of 34 px with spacing 2 need 2 * 34 + 1 * 2 = 70
    // px.
    return kStandaloneSoCustomerListRows * one + (kStandaloneSoCustomerListRows - 1) * spacing;
}

QWidget* build_standalone_so_catalog_rows(const std::vector<CatalogItem>& items, bool loading,
                                          std::function<void(std::size_t)> on_add, QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* w = block(parent, layout);
    w->setObjectName(QStringLiteral("sso-cat-rows"));
    if (loading || items.empty()) {
        QLabel* l = builder_label(loading ? QStringLiteral("Đang tải kho vật tư...")
                                          : QStringLiteral("Không có vật tư khớp từ khóa."),
                                  TextTone::Muted, 12, 400, w);
        l->setObjectName(QStringLiteral("sso-cat-empty"));
        layout->addWidget(l);
        return w;
    }
    auto handler = std::make_shared<std::function<void(std::size_t)>>(std::move(on_add));
    const std::size_t shown = std::min(items.size(), kStandaloneSoPickerRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const CatalogItem& item = items[i];
        QBoxLayout* content = nullptr;
        QPushButton* b = row_button(indexed_id("sso-cat-pick", i), w, content, false);
        if (std::string sku = trim_text(item.sku); !sku.empty())
            content->addWidget(passive(builder_label(qstr(sku), TextTone::Muted, 12, 600)));
        content->addWidget(passive(builder_elided_label(qstr(item.name))), 1);
        // Free stock is floored at zero: 5 in stock with 8 reserved shows 0, not -3.
        content->addWidget(passive(builder_label(
            qstr(fmt::format("KD: {}", format_quantity(std::max(0.0, item.stock_qty - item.reserved_qty)))),
            TextTone::Info, 12)));
        content->addWidget(
            passive(builder_label(qstr(fmt::format("{} đ", format_thousands_dot(item.sell_price))), TextTone::Foreground, 12, 600)));
        content->addWidget(passive(builder_label(QStringLiteral("+ Thêm"), TextTone::Success, 12, 600)));
        finish_row(b);
        QObject::connect(b, &QPushButton::clicked, b, [handler, i] {
            if (*handler) (*handler)(i);
        });
        layout->addWidget(b);
    }
    if (QWidget* note = list_truncation_note(shown, items.size(), QStringLiteral("vật tư"), w)) layout->addWidget(note);
    return w;
}

}  // namespace zarem::ui::quote_builder
