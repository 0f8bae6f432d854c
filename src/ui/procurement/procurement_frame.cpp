// The procurement view's render: who may see it, the header of the active
// tab with its key figures and buttons, the banner of a failed load, and the
// tab's body.
#include <QHBoxLayout>
#include "ui/common/widget_text.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/buttons.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/logic/procurement_figures.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/sourcing_tab.h"
#include "ui/procurement/suppliers_tab.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

struct TabTexts {
    const char* title;
    const char* subtitle;
};
TabTexts tab_texts(ProcurementTab tab) {
    switch (tab) {
        case ProcurementTab::Backorders:
            return {"Hàng thiếu cần mua",
                    "Nhu cầu thiếu tồn từ Đơn hàng (SO) sau trừ tồn khả dụng FIFO — Gom chọn phát hành PO"};
        case ProcurementTab::PurchaseOrders:
            return {"Đơn mua hàng (PO)",
                    "Theo dõi đặt hàng NCC, nhập kho từng đợt (GRN), đối chiếu 3 chiều & công nợ AP"};
        case ProcurementTab::Suppliers:
            return {"Nhà cung cấp", "Danh bạ nhà cung cấp, điều khoản thanh toán, tài khoản VietQR và sổ công nợ AP"};
        case ProcurementTab::Sourcing: break;
    }
    return {"Xử lý Hỏi giá",
            "Hộp thư hỏi giá từ Báo giá & Hỏi giá sản phẩm mới — Trả giá 2 lớp (Mật & Thương mại)"};
}

QWidget* access_denied_panel(UserRole role, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("proc-access-denied"));
    auto* ol = new QVBoxLayout(outer);
    ol->addStretch(1);
    auto* block = new QWidget(outer);
    block->setMaximumWidth(700);
    auto* bl = new QVBoxLayout(block);
    auto* title = new QLabel(QStringLiteral("Khu vực Mua hàng bị giới hạn quyền truy cập"), block);
    title->setObjectName(QStringLiteral("proc-access-denied-title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(theme.foreground.css()));
    auto* text = new QLabel(QStringLiteral("Tài khoản hiện tại (%1) không có quyền truy cập thông tin Nhà cung cấp, "
                                           "Giá vốn và Đơn mua hàng (PO). Vui lòng gửi yêu cầu hỏi giá ngay trong "
                                           "màn hình Báo giá.")
                                .arg(qs(user_role_label(role))),
                            block);
    text->setObjectName(QStringLiteral("proc-access-denied-text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
    bl->addWidget(title);
    bl->addWidget(text);
    ol->addWidget(block, 0, Qt::AlignHCenter);
    ol->addStretch(2);
    return outer;
}

// A key figure: warning colours when `attention`, else the plain panel's.
QWidget* figure_chip(const QString& caption, const QString& value, bool attention, const char* id, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* chip = new QLabel(caption + QLatin1Char(' ') + value, parent);
    chip->setObjectName(QString::fromLatin1(id));
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(tabular_figures_font(12));
    QString bg = theme.card.css(), border = theme.border.css(), fg = theme.foreground.css();
    if (attention) {
        const ToneColors tone = theme_tone_colors(BadgeTone::Warning);
        bg = tone.background.css();
        border = tone.border.css();
        fg = tone.text.css();
    }
    chip->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; color: %4;"
                                       " border-radius: 6px; padding: 3px 8px; font-weight: 600; }")
                            .arg(chip->objectName(), bg, border, fg));
    return chip;
}

QWidget* ap_only_badge(std::string_view text, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* badge = new QLabel(qs(text), parent);
    badge->setObjectName(QStringLiteral("proc-ap-badge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setMaximumWidth(500);
    const Hsla bg = theme.card.alpha_times(theme.dark ? 0.45f : 0.72f);
    badge->setStyleSheet(QStringLiteral("QLabel#proc-ap-badge { background: %1; border: 1px solid %2; color: %3;"
                                        " border-radius: 6px; padding: 3px 8px; }")
                             .arg(bg.css(), theme.border.css(), theme.foreground.css()));
    return badge;
}

QString money(std::int64_t v) { return QString::fromStdString(format_thousands_dot(v)) + QStringLiteral(" đ"); }

// Runs a menu entry's action after the menu has closed.
void queued(QObject* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, std::move(fn));
}

QWidget* supplier_excel_menu(ProcurementView& view, const ProcurementPermissions& perms, QWidget* parent) {
    const ProcurementHooks& h = view.hooks;
    if (!h.start_supplier_excel_export && !h.start_supplier_excel_import && !h.start_supplier_template_export)
        return nullptr;
    QPointer<ProcurementView> self(&view);
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("sup-csv-menu"));
    button->setText(QStringLiteral("Excel"));
    button->setPopupMode(QToolButton::InstantPopup);
    set_button_style(button, "outline", "sm");
    button->setEnabled(!view.file_job_busy);
    auto* menu = new QMenu(button);
    // An entry the role may not use is left out, not greyed.
    auto add = [&](const char* label, const char* id, bool allowed, std::function<void()> ProcurementHooks::*member) {
        if (!(h.*member) || !allowed) return;
        QAction* a = menu->addAction(literal_mnemonic_text(QString::fromUtf8(label)));
        a->setObjectName(QString::fromLatin1(id));
        QObject::connect(a, &QAction::triggered, &view, [self, member] {
            queued(self.data(), [self, member] {
                if (self && !self->file_job_busy && self->hooks.*member) (self->hooks.*member)();
            });
        });
    };
    add("Nhập Excel (.xlsx)", "sup-csv-import", perms.can_edit_suppliers, &ProcurementHooks::start_supplier_excel_import);
    add("Xuất Excel (.xlsx)", "sup-csv-export", true, &ProcurementHooks::start_supplier_excel_export);
    if (perms.can_edit_suppliers && h.start_supplier_template_export) menu->addSeparator();
    add("File mẫu (.xlsx)", "sup-csv-template", perms.can_edit_suppliers,
        &ProcurementHooks::start_supplier_template_export);
    button->setMenu(menu);
    return button;
}

QWidget* toolbar_actions(ProcurementView& view, const ProcurementPermissions& perms, QWidget* parent) {
    QPointer<ProcurementView> self(&view);
    auto* trailing = new QWidget(parent);
    trailing->setObjectName(QStringLiteral("proc-toolbar"));
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    if (perms.ap_only_badge)
        if (auto label = procurement_badge_label(view.role)) tl->addWidget(ap_only_badge(*label, trailing));
    auto ap_chip = [&] {
        tl->addWidget(figure_chip(QStringLiteral("Phải trả NCC (AP):"), money(ap_payable_total(view.ap_by_supplier)),
                                  false, "proc-kpi-ap", trailing));
    };
    switch (view.active_tab) {
        case ProcurementTab::Sourcing: {
            const std::size_t n = count_pending_sourcing(view.sourcing_requests);
            tl->addWidget(figure_chip(QStringLiteral("Chờ hỏi giá:"), QString::number(n), n > 0,
                                      "proc-kpi-pending-sourcing", trailing));
            break;
        }
        case ProcurementTab::Backorders: {
            const std::size_t n = view.backorder_lines.size();
            tl->addWidget(figure_chip(QStringLiteral("Thiếu tồn SO:"), QString::number(n), n > 0, "proc-kpi-shortage",
                                      trailing));
            break;
        }
        case ProcurementTab::PurchaseOrders: {
            tl->addWidget(figure_chip(QStringLiteral("PO chờ nhập:"),
                                      QString::number(count_po_awaiting_receipt(view.purchase_orders)), false,
                                      "proc-kpi-po-open", trailing));
            if (perms.can_view_finance) ap_chip();
            if (perms.can_manage_po && view.hooks.open_standalone_po_dialog) {
                auto* add = small_button(QStringLiteral("Tạo PO nhập tồn kho"), "po-create-standalone", "primary",
                                          trailing);
                QObject::connect(add, &QPushButton::clicked, add, [self] {
                    if (self && self->permissions().can_manage_po && self->hooks.open_standalone_po_dialog)
                        self->hooks.open_standalone_po_dialog();
                });
                tl->addWidget(add);
            }
            break;
        }
        case ProcurementTab::Suppliers: {
            if (perms.can_view_finance) ap_chip();
            if (QWidget* menu = supplier_excel_menu(view, perms, trailing)) tl->addWidget(menu);
            if (perms.can_edit_suppliers && view.hooks.open_new_supplier_form) {
                auto* add = small_button(QStringLiteral("Thêm NCC"), "sup-add-new", "primary", trailing);
                QObject::connect(add, &QPushButton::clicked, add, [self] {
                    if (self && self->permissions().can_edit_suppliers && self->hooks.open_new_supplier_form)
                        self->hooks.open_new_supplier_form();
                });
                tl->addWidget(add);
            }
            break;
        }
    }
    auto* refresh = small_button(QStringLiteral("Làm mới"), "proc-refresh", "outline", trailing);
    QObject::connect(refresh, &QPushButton::clicked, refresh, [self] {
        if (self) self->reload_procurement_data();
    });
    tl->addWidget(refresh);
    return trailing;
}

// The frame of a tab: its search input and, over a non-empty list, its
// pager. The rows come with the tab itself.
QWidget* tab_body(ProcurementView& view, QWidget* parent) {
    if (view.active_tab == ProcurementTab::PurchaseOrders) return render_purchase_orders_tab(view, parent);
    if (view.active_tab == ProcurementTab::Sourcing) {
        const ProcurementPermissions perms = view.permissions();
        return render_sourcing_requests_tab(view, perms.can_view_finance, perms.can_price_sourcing, parent);
    }
    if (view.active_tab == ProcurementTab::Backorders)
        return render_backorders_tab(view, view.permissions().can_manage_po, parent);
    QPointer<ProcurementView> self(&view);
    const char* id = "proc-tab-sourcing";
    QLineEdit* search = view.sourcing_search_input;
    const char* prefix = "proc-sourcing";
    ListPager pager = view.sourcing_pager;
    std::size_t count = view.sourcing_requests.size();
    void (ProcurementView::*set_page)(ListPager) = &ProcurementView::set_sourcing_page;
    switch (view.active_tab) {
        case ProcurementTab::Sourcing: break;
        case ProcurementTab::Backorders:
            id = "proc-tab-backorders";
            search = view.backorder_search_input;
            prefix = "proc-backorders";
            pager = view.backorder_pager;
            count = view.backorder_lines.size();
            set_page = &ProcurementView::set_backorder_page;
            break;
        case ProcurementTab::PurchaseOrders:
            id = "proc-tab-pos";
            search = view.po_search_input;
            prefix = "proc-pos";
            pager = view.po_pager;
            count = view.purchase_orders.size();
            set_page = &ProcurementView::set_po_page;
            break;
        case ProcurementTab::Suppliers:
            id = "proc-tab-suppliers";
            search = view.supplier_search_input;
            prefix = "proc-suppliers";
            pager = view.supplier_pager;
            count = view.suppliers.size();
            set_page = &ProcurementView::set_supplier_page;
            break;
    }
    auto* body = new QWidget(parent);
    body->setObjectName(QString::fromLatin1(id));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    search->setParent(body);
    search->setMinimumWidth(260);
    search->show();
    col->addWidget(search);
    col->addStretch(1);
    if (count > 0) {
        auto* bar = new ListPagerBar(
            QString::fromLatin1(prefix),
            [self, set_page](std::size_t page, std::size_t size) {
                if (self) ((*self).*set_page)(ListPager{page, size});
            },
            body, true);
        bar->render(pager.page, pager.page_size, count);
        col->addWidget(bar);
    }
    return body;
}

}  // namespace

void ProcurementView::render_procurement_view() {
    // The inputs outlive every render: take them back before the old content
    // goes, and give the one being typed in its focus back afterwards.
    QPointer<QLineEdit> typing;
    for (QLineEdit* input : {sourcing_search_input, backorder_search_input, po_search_input, supplier_search_input}) {
        if (input->hasFocus()) typing = input;
        input->setParent(this);
        input->hide();
    }
    auto* next = new QWidget(this);
    next->setObjectName(QStringLiteral("procurement-content"));
    auto* col = new QVBoxLayout(next);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const ProcurementPermissions perms = permissions();
    if (!perms.can_access) {
        col->addWidget(access_denied_panel(role, next));
    } else {
        const TabTexts texts = tab_texts(active_tab);
        col->addWidget(panel_title_header(QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle),
                                          toolbar_actions(*this, perms, next), next));
        if (load_error) {
            QPointer<ProcurementView> self(this);
            const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
            auto* banner = new QWidget(next);
            banner->setObjectName(QStringLiteral("proc-load-error"));
            banner->setAttribute(Qt::WA_StyledBackground, true);
            banner->setStyleSheet(QStringLiteral("QWidget#proc-load-error { background: %1; border: 1px solid %2;"
                                                 " border-radius: 8px; }")
                                      .arg(danger.background.css(), danger.border.css()));
            auto* bl = new QHBoxLayout(banner);
            bl->setContentsMargins(12, 8, 12, 8);
            auto* message = new QLabel(QString::fromStdString(*load_error), banner);
            message->setObjectName(QStringLiteral("proc-load-error-text"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            message->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                       .arg(danger.text.css()));
            bl->addWidget(message, 1);
            auto* retry = small_button(QStringLiteral("Thử lại"), "proc-retry-err", "outline", banner);
            QObject::connect(retry, &QPushButton::clicked, retry, [self] {
                if (self) self->reload_procurement_data();
            });
            bl->addWidget(retry);
            col->addWidget(banner);
        }
        if (active_tab == ProcurementTab::Suppliers)
            col->addWidget(render_suppliers_tab(*this, perms.can_edit_suppliers, next), 1);
        else
            col->addWidget(tab_body(*this, next), 1);
    }
    root_->addWidget(next);
    // Shown now rather than on the layout's next turn, so the input being
    // typed in can take its focus back at once.
    if (isVisible()) next->show();
    if (content_) {
        root_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    if (typing && typing->isVisible()) typing->setFocus(Qt::OtherFocusReason);
}

}  // namespace zarem::ui::procurement
