// The procurement view's widgets, built once: who may see it, the header of
// the active tab with its key figures and buttons, the banner of a failed
// load, and the four tabs' bodies; and their update from the view's state.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/buttons.h"
#include "ui/common/list_frame.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/logic/procurement_figures.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/sourcing_tab.h"
#include "ui/procurement/suppliers_tab.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {

// Builds the procurement view's widgets and brings them in line with its state on each render.
// build_frame makes the lasting parts, the header and the four tab pages, and gives the view their
// search fields. render_procurement_view decides on access first, then builds the toolbar or
// banner if needed, sets texts and visibility, and lets the active page update itself. Access
// panel, toolbar and banner take their colours when built, so a theme change retires them and
// schedules a redraw. A null pointer to one of these three means that it has to be built. The view
// owns this struct, and build_frame must run before the first render.
struct ProcurementView::Frame {
    // The parts that stand only while their state holds: the access panel
    // without access, the toolbar with it, the banner while a load failed.
    QWidget* denied = nullptr;
    // A child of denied, usable only while that is set; access_denied_panel assigns it anew with
    // each panel.
    QLabel* denied_text = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* column = nullptr;
    std::unique_ptr<ListFrame> frame;
    ListFrame::TabHeader header;
    // Parent of the labels and buttons below, down to add_supplier. Once it is retired their
    // pointers are stale until build_toolbar sets them again, so the toolbar has to stand before
    // they are touched.
    QWidget* toolbar = nullptr;
    QLabel* ap_badge = nullptr;
    QLabel* kpi_pending = nullptr;
    QLabel* kpi_shortage = nullptr;
    QLabel* kpi_po_open = nullptr;
    QLabel* kpi_ap = nullptr;
    QPushButton* create_po = nullptr;
    QToolButton* excel = nullptr;
    // A bit set: 1 import, 2 export, 4 template. The start value equals no combination of these
    // bits, so the first render fills the menu even when no entry is allowed.
    unsigned excel_entries = ~0u;  // which entries its menu holds
    QPushButton* add_supplier = nullptr;
    QWidget* error_banner = nullptr;
    QLabel* error_text = nullptr;
    QStackedWidget* tabs = nullptr;
    SourcingTabPage* sourcing = nullptr;
    BackordersTabPage* backorders = nullptr;
    PoTabPage* pos = nullptr;
    SuppliersTabPage* suppliers = nullptr;
};

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

struct TabTexts {
    const char* title;
    const char* subtitle;
};
// Sourcing leaves the switch by break and gets the texts after it, which also serve a value
// outside the enum.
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

void set_text(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// Setting a style sheet makes Qt work out the widget's style again even for an equal string.
// Renders come often, so an unchanged one is skipped.
void set_style(QWidget* w, const QString& css) {
    if (w->styleSheet() != css) w->setStyleSheet(css);
}

// Builds the panel in the current theme's colours and hands its text label back through the
// reference, so that a later render can name another role without building the panel again.
QWidget* access_denied_panel(QWidget* parent, QLabel*& text) {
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
    text = new QLabel(block);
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

QString denied_text(UserRole role) {
    return QStringLiteral("Tài khoản hiện tại (%1) không có quyền truy cập thông tin Nhà cung cấp, "
                          "Giá vốn và Đơn mua hàng (PO). Vui lòng gửi yêu cầu hỏi giá ngay trong "
                          "màn hình Báo giá.")
        .arg(qs(user_role_label(role)));
}

QLabel* figure_chip(const char* id, QWidget* parent) {
    auto* chip = new QLabel(parent);
    chip->setObjectName(QString::fromLatin1(id));
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(tabular_figures_font(12));
    return chip;
}

// A key figure: warning colours when `attention`, else the plain panel's.
void show_figure(QLabel* chip, const QString& caption, const QString& value, bool attention) {
    const Theme& theme = current_theme();
    set_text(chip, caption + QLatin1Char(' ') + value);
    QString bg = theme.card.css(), border = theme.border.css(), fg = theme.foreground.css();
    if (attention) {
        const ToneColors tone = theme_tone_colors(BadgeTone::Warning);
        bg = tone.background.css();
        border = tone.border.css();
        fg = tone.text.css();
    }
    // The rule selects the chip by its object name, so every chip needs one. The whole sheet is
    // composed on each call, and set_style applies it only when a colour has changed.
    set_style(chip, QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; color: %4;"
                                   " border-radius: 6px; padding: 3px 8px; font-weight: 600; }")
                        .arg(chip->objectName(), bg, border, fg));
}

// Takes a part out of the view at once; it is deleted once any event of it is over.
void retire_part(QWidget*& part) {
    if (!part) return;
    // Hidden before it loses its parent, because a widget without a parent counts as a window of
    // its own.
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
    // This clears the caller's own pointer, as it is passed by reference; the null tells a later
    // render to build the part again.
    part = nullptr;
}

QString money(std::int64_t v) { return QString::fromStdString(format_thousands_dot(v)) + QStringLiteral(" đ"); }

// The Excel menu's entries for the role and the jobs the host gives; an
// entry the role may not use is left out, not greyed. Built again only when
// that set changes.
void fill_excel_menu(ProcurementView& view, QToolButton* button, unsigned entries) {
    // The job starts after the click has been handled, when the view may be gone; this pointer
    // turns null in that case.
    QPointer<ProcurementView> self(&view);
    auto* menu = new QMenu(button);
    // Adds an entry if its bit is set. The entry keeps the hook's member pointer, not a copy of
    // the function, so the hook in place when the job starts is the one that runs. With entries 2
    // the menu holds the export alone.
    auto add = [&](const char* label, const char* id, unsigned bit, std::function<void()> ProcurementHooks::*member) {
        if (!(entries & bit)) return;
        QAction* a = menu->addAction(literal_mnemonic_text(QString::fromUtf8(label)));
        a->setObjectName(QString::fromLatin1(id));
        // The job starts once the menu has closed.
        QObject::connect(a, &QAction::triggered, &view, [self, member] {
            QTimer::singleShot(0, self.data(), [self, member] {
                // Tested when the call arrives, not when the entry was made: another file job may
                // have begun or the hook may have been emptied in between.
                if (self && !self->file_job_busy && self->hooks.*member) (self->hooks.*member)();
            });
        });
    };
    add("Nhập Excel (.xlsx)", "sup-csv-import", 1u, &ProcurementHooks::start_supplier_excel_import);
    add("Xuất Excel (.xlsx)", "sup-csv-export", 2u, &ProcurementHooks::start_supplier_excel_export);
    if (entries & 4u) menu->addSeparator();
    add("File mẫu (.xlsx)", "sup-csv-template", 4u, &ProcurementHooks::start_supplier_template_export);
    // QToolButton does not take ownership of its menu, so setting a new one would leave the old
    // one behind as a child of the button.
    if (QMenu* old = button->menu()) {
        // Out of the view's tree at once, deleted once any event of it is over.
        old->setParent(nullptr);
        old->deleteLater();
    }
    button->setMenu(menu);
}

}  // namespace

// Frees the struct and the ListFrame it owns. The widgets are not deleted through these pointers;
// they go with their Qt parents.
ProcurementView::~ProcurementView() { delete frame_; }

// Null until build_frame has run.
QWidget* ProcurementView::content() const { return frame_ ? frame_->main : nullptr; }

// To be called once, as it allocates the struct and sets the view's layout. view.po_table must
// exist by then, because PoTabPage creates its table on it in the constructor.
void ProcurementView::build_frame() {
    frame_ = new Frame();
    Frame& f = *frame_;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);

    f.main = new QWidget(this);
    f.main->setObjectName(QStringLiteral("procurement-content"));
    f.column = new QVBoxLayout(f.main);
    f.column->setContentsMargins(0, 0, 0, 0);
    f.column->setSpacing(12);
    // The tab's title over its subtitle, the toolbar on their right.
    f.frame = std::make_unique<ListFrame>(f.main, f.column);
    f.header = f.frame->add_tab_header(QStringLiteral("panel-title"), QStringLiteral("panel-subtitle"));
    // In the order of ProcurementTab.
    f.tabs = new QStackedWidget(f.main);
    f.sourcing = new SourcingTabPage(*this, f.tabs);
    f.backorders = new BackordersTabPage(*this, f.tabs);
    f.pos = new PoTabPage(*this, f.tabs);
    f.suppliers = new SuppliersTabPage(*this, f.tabs);
    // render_procurement_view uses the value of active_tab as the index in this stack. A page
    // added out of turn would appear under another tab's title while the update went to a page
    // that is not shown.
    for (QWidget* page : {static_cast<QWidget*>(f.sourcing), static_cast<QWidget*>(f.backorders),
                          static_cast<QWidget*>(f.pos), static_cast<QWidget*>(f.suppliers)})
        f.tabs->addWidget(page);
    f.column->addWidget(f.tabs, 1);
    root->addWidget(f.main);

    // A new theme: the parts styled from its colours are built again on the next redraw.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](bool) {
        // These parts hold colours fixed when they were built. retire_part accepts null, so it
        // does not matter which of them stand; the redraw builds those that the state calls for.
        retire_part(frame_->toolbar);
        retire_part(frame_->error_banner);
        retire_part(frame_->denied);
        schedule_render();
    });

    // The pages hold the fields and the view keeps plain pointers to them, through which the row
    // rebuild reads the search and clear_po_filters empties it.
    sourcing_search_input = f.sourcing->search();
    backorder_search_input = f.backorders->search();
    po_search_input = f.pos->search();
    supplier_search_input = f.suppliers->search();
}

namespace {

// The toolbar with every tab's figures and buttons, each tab showing its own.
void build_toolbar(ProcurementView& view, ProcurementView::Frame& f) {
    QPointer<ProcurementView> self(&view);
    auto* trailing = new QWidget(f.header.row);
    trailing->setObjectName(QStringLiteral("proc-toolbar"));
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    {
        const Theme& theme = current_theme();
        f.ap_badge = new QLabel(trailing);
        f.ap_badge->setObjectName(QStringLiteral("proc-ap-badge"));
        f.ap_badge->setTextFormat(Qt::PlainText);
        f.ap_badge->setMaximumWidth(500);
        const Hsla bg = theme.card.alpha_times(theme.dark ? 0.45f : 0.72f);
        f.ap_badge->setStyleSheet(QStringLiteral("QLabel#proc-ap-badge { background: %1; border: 1px solid %2; color: %3;"
                                                 " border-radius: 6px; padding: 3px 8px; }")
                                      .arg(bg.css(), theme.border.css(), theme.foreground.css()));
        tl->addWidget(f.ap_badge);
    }
    f.kpi_pending = figure_chip("proc-kpi-pending-sourcing", trailing);
    f.kpi_shortage = figure_chip("proc-kpi-shortage", trailing);
    f.kpi_po_open = figure_chip("proc-kpi-po-open", trailing);
    f.kpi_ap = figure_chip("proc-kpi-ap", trailing);
    for (QLabel* k : {f.kpi_pending, f.kpi_shortage, f.kpi_po_open, f.kpi_ap}) tl->addWidget(k);
    f.create_po = small_button(QStringLiteral("Tạo PO nhập tồn kho"), "po-create-standalone", "primary", trailing);
    QObject::connect(f.create_po, &QPushButton::clicked, &view, [self] {
        // The render hides the button without the right or the hook, but either may change before
        // the click, so both are tested again.
        if (self && self->permissions().can_manage_po && self->hooks.open_standalone_po_dialog)
            self->hooks.open_standalone_po_dialog();
    });
    tl->addWidget(f.create_po);
    f.excel = new QToolButton(trailing);
    f.excel->setObjectName(QStringLiteral("sup-csv-menu"));
    f.excel->setText(QStringLiteral("Excel"));
    f.excel->setPopupMode(QToolButton::InstantPopup);
    set_button_style(f.excel, "outline", "sm");
    // The new button has no menu yet, while the role's entries may be the same as before. Without
    // this reset the render would find no difference after a theme change and leave the button
    // without a menu.
    f.excel_entries = ~0u;
    tl->addWidget(f.excel);
    f.add_supplier = small_button(QStringLiteral("Thêm NCC"), "sup-add-new", "primary", trailing);
    QObject::connect(f.add_supplier, &QPushButton::clicked, &view, [self] {
        if (self && self->permissions().can_edit_suppliers && self->hooks.open_new_supplier_form)
            self->hooks.open_new_supplier_form();
    });
    tl->addWidget(f.add_supplier);
    auto* refresh = small_button(QStringLiteral("Làm mới"), "proc-refresh", "outline", trailing);
    QObject::connect(refresh, &QPushButton::clicked, &view, [self] {
        if (self) self->reload_procurement_data();
    });
    tl->addWidget(refresh);
    f.header.trailing->addWidget(trailing);
    f.toolbar = trailing;
}

// Builds the banner in the danger colours with an empty text. The caller fills it in, so that a
// different error later needs only a new text.
void build_error_banner(ProcurementView& view, ProcurementView::Frame& f) {
    QPointer<ProcurementView> self(&view);
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    f.error_banner = new QWidget(f.main);
    f.error_banner->setObjectName(QStringLiteral("proc-load-error"));
    f.error_banner->setAttribute(Qt::WA_StyledBackground, true);
    f.error_banner->setStyleSheet(QStringLiteral("QWidget#proc-load-error { background: %1; border: 1px solid %2;"
                                                 " border-radius: 8px; }")
                                      .arg(danger.background.css(), danger.border.css()));
    auto* bl = new QHBoxLayout(f.error_banner);
    bl->setContentsMargins(12, 8, 12, 8);
    f.error_text = new QLabel(f.error_banner);
    f.error_text->setObjectName(QStringLiteral("proc-load-error-text"));
    f.error_text->setTextFormat(Qt::PlainText);
    f.error_text->setWordWrap(true);
    f.error_text->setStyleSheet(
        QStringLiteral("color: %1; border: none; background: transparent;").arg(danger.text.css()));
    bl->addWidget(f.error_text, 1);
    auto* retry = small_button(QStringLiteral("Thử lại"), "proc-retry-err", "outline", f.error_banner);
    // The reload can lead to a render that retires this very banner while the button's click is
    // still being handled. That is why retire_part defers the deletion instead of deleting at
    // once.
    QObject::connect(retry, &QPushButton::clicked, &view, [self] {
        if (self) self->reload_procurement_data();
    });
    bl->addWidget(retry);
    // Under the header, over the tab.
    f.column->insertWidget(1, f.error_banner);
}

}  // namespace

// Brings the widgets up to the view's state; it can be repeated freely, since parts that already
// stand are reused. Without access it returns early, with the content hidden and no tab page
// updated.
void ProcurementView::render_procurement_view() {
    Frame& f = *frame_;
    const ProcurementPermissions perms = permissions();
    if (!perms.can_access) {
        if (!f.denied) {
            f.denied = access_denied_panel(this, f.denied_text);
            layout()->addWidget(f.denied);
            // Qt does not show a child at once when it is added to a parent that is already
            // visible. If the view is not visible yet, the panel appears together with it.
            if (isVisible()) f.denied->show();
        }
        set_text(f.denied_text, denied_text(role));
        f.main->hide();
        // Toolbar and banner carry figures and messages meant for a role with access, so they are
        // taken down rather than hidden; a later render with access builds them again.
        retire_part(f.toolbar);
        retire_part(f.error_banner);
        return;
    }
    // The panel goes before the content is shown, so the two are not visible in the layout
    // together.
    retire_part(f.denied);
    f.main->show();
    if (!f.toolbar) build_toolbar(*this, f);
    const TabTexts texts = tab_texts(active_tab);
    ListFrame::set_tab_header_texts(f.header, QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle));

    std::optional<std::string_view> badge;
    if (perms.ap_only_badge) badge = procurement_badge_label(role);
    f.ap_badge->setVisible(badge.has_value());
    if (badge) set_text(f.ap_badge, qs(*badge));
    const bool sourcing = active_tab == ProcurementTab::Sourcing;
    const bool backorders = active_tab == ProcurementTab::Backorders;
    const bool pos = active_tab == ProcurementTab::PurchaseOrders;
    const bool supplier_tab = active_tab == ProcurementTab::Suppliers;
    f.kpi_pending->setVisible(sourcing);
    // A count is taken only for the tab that shows it. The chip turns to the warning colours as
    // soon as one request is pending and is plain at zero.
    if (sourcing) {
        const std::size_t n = count_pending_sourcing(sourcing_requests);
        show_figure(f.kpi_pending, QStringLiteral("Chờ hỏi giá:"), QString::fromStdString(format_count(n)), n > 0);
    }
    f.kpi_shortage->setVisible(backorders);
    if (backorders) {
        const std::size_t n = backorder_lines.size();
        show_figure(f.kpi_shortage, QStringLiteral("Thiếu tồn SO:"), QString::fromStdString(format_count(n)), n > 0);
    }
    f.kpi_po_open->setVisible(pos);
    if (pos)
        show_figure(f.kpi_po_open, QStringLiteral("PO chờ nhập:"),
                    QString::fromStdString(format_count(count_po_awaiting_receipt(purchase_orders))), false);
    // The payable total belongs to both the order and the supplier tab, and is neither computed
    // nor shown without the finance right.
    const bool ap = (pos || supplier_tab) && perms.can_view_finance;
    f.kpi_ap->setVisible(ap);
    if (ap) show_figure(f.kpi_ap, QStringLiteral("Phải trả NCC (AP):"), money(ap_payable_total(ap_by_supplier)), false);
    f.create_po->setVisible(pos && perms.can_manage_po && static_cast<bool>(hooks.open_standalone_po_dialog));
    // Packs the allowed jobs into one number, so that a changed hook or right is found by a single
    // comparison. With all three hooks set, a role that may edit suppliers gets 1 + 2 + 4 = 7 and
    // any other role 2, as the export does not ask for that right.
    const unsigned entries = (hooks.start_supplier_excel_import && perms.can_edit_suppliers ? 1u : 0u) |
                             (hooks.start_supplier_excel_export ? 2u : 0u) |
                             (hooks.start_supplier_template_export && perms.can_edit_suppliers ? 4u : 0u);
    const bool any_job = hooks.start_supplier_excel_export || hooks.start_supplier_excel_import ||
                         hooks.start_supplier_template_export;
    // The menu is replaced only when its entries change; otherwise a render could take away a menu
    // that is open.
    if (entries != f.excel_entries) {
        f.excel_entries = entries;
        fill_excel_menu(*this, f.excel, entries);
    }
    f.excel->setVisible(supplier_tab && any_job);
    // While a file job runs the whole menu is out of reach; a render after its end enables the
    // button again.
    f.excel->setEnabled(!file_job_busy);
    f.add_supplier->setVisible(supplier_tab && perms.can_edit_suppliers &&
                               static_cast<bool>(hooks.open_new_supplier_form));

    // A standing banner is kept and only its text is set, so repeated failures do not pile up
    // banners. Without an error it is taken down.
    if (load_error) {
        if (!f.error_banner) build_error_banner(*this, f);
        set_text(f.error_text, QString::fromStdString(*load_error));
    } else {
        retire_part(f.error_banner);
    }

    f.tabs->setCurrentIndex(static_cast<int>(active_tab));
    // Only the active page is updated. The others keep what they last showed until a render finds
    // them active, so a change of active_tab has to be followed by a render.
    switch (active_tab) {
        case ProcurementTab::Sourcing: f.sourcing->update_from_view(); break;
        case ProcurementTab::Backorders: f.backorders->update_from_view(); break;
        case ProcurementTab::PurchaseOrders: f.pos->update_from_view(); break;
        case ProcurementTab::Suppliers: f.suppliers->update_from_view(); break;
    }
}

}  // namespace zarem::ui::procurement
