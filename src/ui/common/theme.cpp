#include "ui/common/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zarem::ui {

namespace {
float clamp01(float v) {
    if (std::isnan(v)) return 0.f;
    return std::clamp(v, 0.f, 1.f);
}

Theme make_light() {
    Theme t;
    t.dark = false;
    t.background = Hsla::deg(0, 0, 1, 1);
    t.foreground = Hsla::deg(222, 0.47f, 0.11f, 1);
    t.muted = Hsla::deg(210, 0.40f, 0.96f, 1);
    t.muted_foreground = Hsla::deg(215, 0.16f, 0.47f, 1);
    t.border = Hsla::deg(214, 0.32f, 0.89f, 1);
    t.primary = Hsla::deg(221, 0.83f, 0.53f, 1);
    t.primary_foreground = Hsla::deg(0, 0, 1, 1);
    t.secondary = Hsla::deg(210, 0.40f, 0.96f, 1);
    t.secondary_foreground = Hsla::deg(222, 0.47f, 0.11f, 1);
    t.card = Hsla::deg(0, 0, 1, 1);
    t.sidebar = Hsla::deg(210, 0.40f, 0.98f, 1);
    t.info = Hsla::deg(214, 0.88f, 0.48f, 1);
    t.success = Hsla::deg(148, 0.76f, 0.36f, 1);
    t.warning = Hsla::deg(34, 0.92f, 0.44f, 1);
    t.danger = Hsla::deg(0, 0.78f, 0.48f, 1);
    return t;
}

Theme make_dark() {
    Theme t;
    t.dark = true;
    t.background = Hsla::deg(222, 0.47f, 0.07f, 1);
    t.foreground = Hsla::deg(210, 0.40f, 0.96f, 1);
    t.muted = Hsla::deg(217, 0.33f, 0.15f, 1);
    t.muted_foreground = Hsla::deg(215, 0.20f, 0.65f, 1);
    t.border = Hsla::deg(217, 0.30f, 0.22f, 1);
    t.primary = Hsla::deg(217, 0.91f, 0.60f, 1);
    t.primary_foreground = Hsla::deg(222, 0.47f, 0.08f, 1);
    t.secondary = Hsla::deg(217, 0.33f, 0.17f, 1);
    t.secondary_foreground = Hsla::deg(210, 0.40f, 0.96f, 1);
    t.card = Hsla::deg(222, 0.45f, 0.09f, 1);
    t.sidebar = Hsla::deg(222, 0.47f, 0.08f, 1);
    t.info = Hsla::deg(213, 0.90f, 0.64f, 1);
    t.success = Hsla::deg(148, 0.74f, 0.54f, 1);
    t.warning = Hsla::deg(36, 0.92f, 0.58f, 1);
    t.danger = Hsla::deg(0, 0.82f, 0.62f, 1);
    return t;
}

std::atomic<bool> g_dark{false};
}  // namespace

Hsla::Hsla(float hue, float sat, float light, float alpha)
    : h(clamp01(hue)), s(clamp01(sat)), l(clamp01(light)), a(clamp01(alpha)) {}

Hsla Hsla::deg(float hue_degrees, float sat, float light, float alpha) {
    return Hsla(hue_degrees / 360.f, sat, light, alpha);
}

Hsla Hsla::alpha_times(float factor) const {
    Hsla c = *this;
    c.a = clamp01(a * clamp01(factor));
    return c;
}

QColor Hsla::to_qcolor() const {
    // Qt's HSL takes the hue in 0..1 too; a hue of exactly one turn is red again.
    float hue = h >= 1.f ? 0.f : h;
    return QColor::fromHslF(hue, s, l, a);
}

QString Hsla::css() const {
    QColor c = to_qcolor();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

const Theme& light_theme() {
    static const Theme t = make_light();
    return t;
}
const Theme& dark_theme() {
    static const Theme t = make_dark();
    return t;
}
const Theme& current_theme() { return g_dark.load() ? dark_theme() : light_theme(); }
bool is_dark_theme_active() { return g_dark.load(); }

namespace {
QString ui_font_family() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"Noto Sans", "DejaVu Sans"})
            if (families.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        return QApplication::font().family();
    }();
    return family;
}
}  // namespace

QFont ui_font(int pixel_size) {
    QFont f(ui_font_family());
    f.setPixelSize(pixel_size);
    return f;
}

QFont tabular_figures_font(int pixel_size) {
    // Qt 6.4 cannot switch on the "tnum" feature; both families above draw
    // every digit with the same advance, which is what the feature is for.
    return ui_font(pixel_size);
}

QString theme_style_sheet(const Theme& t) {
    const QString bg = t.background.css(), fg = t.foreground.css(), border = t.border.css(),
                  muted_fg = t.muted_foreground.css(), primary = t.primary.css(),
                  primary_fg = t.primary_foreground.css(), secondary = t.secondary.css(),
                  card = t.card.css(), danger = t.danger.css(),
                  hover = t.secondary.alpha_times(0.72f).css(),
                  selection = t.primary.alpha_times(t.dark ? 0.35f : 0.18f).css();
    QString css;
    css += QStringLiteral(
               "QWidget { color: %1; }\n"
               "QMainWindow, QDialog, #app-root { background: %2; }\n"
               "QToolTip { color: %1; background: %3; border: 1px solid %4; padding: 4px; }\n")
               .arg(fg, bg, card, border);
    css += QStringLiteral(
               "QPushButton, QToolButton { border-radius: 6px; padding: 5px 12px; "
               "border: 1px solid %1; background: %2; color: %3; }\n"
               "QPushButton:hover, QToolButton:hover { background: %4; }\n"
               "QPushButton:disabled, QToolButton:disabled { color: %5; }\n"
               "QPushButton[variant=\"primary\"] { background: %6; color: %7; border-color: %6; }\n"
               "QPushButton[variant=\"primary\"]:hover { background: %8; }\n"
               "QPushButton[variant=\"danger\"] { background: %9; color: white; border-color: %9; }\n"
               "QPushButton[variant=\"ghost\"], QToolButton[variant=\"ghost\"] { border-color: transparent; "
               "background: transparent; }\n"
               "QPushButton[buttonSize=\"xs\"], QToolButton[buttonSize=\"xs\"] { padding: 2px 6px; "
               "font-size: 12px; border-radius: 5px; }\n"
               "QPushButton[buttonSize=\"sm\"], QToolButton[buttonSize=\"sm\"] { padding: 3px 10px; "
               "font-size: 12px; }\n"
               // A one-glyph button ("…"): Qt already leaves a space's width on each side of a tool
               // button's text, and the glyph says it opens a menu, so no arrow covers it.
               "QToolButton[glyph=\"true\"] { padding-left: 3px; padding-right: 3px; }\n"
               "QToolButton[glyph=\"true\"]::menu-indicator { image: none; width: 0px; }\n"
               // Qt's file chooser lays out its six icon buttons at their
               // natural size: the text padding above would leave no room for
               // the icons and draw them as dots.
               "QFileDialog QToolButton { padding: 2px; }\n")
               .arg(border, bg, fg, hover, muted_fg, primary, primary_fg,
                    t.primary.alpha_times(0.88f).css(), danger);
    // Every variant has a disabled look: a washed-out fill and muted text,
    // so an inert button never reads as the one to press.
    css += QStringLiteral(
               "QPushButton:disabled, QToolButton:disabled { background: %1; color: %2; border-color: %3; }\n"
               "QPushButton[variant=\"primary\"]:disabled { background: %4; color: %5; border-color: %4; }\n"
               "QPushButton[variant=\"danger\"]:disabled { background: %6; color: %5; border-color: %6; }\n"
               "QPushButton[variant=\"ghost\"]:disabled, QToolButton[variant=\"ghost\"]:disabled { "
               "background: transparent; border-color: transparent; color: %2; }\n")
               .arg(secondary, muted_fg, t.border.alpha_times(0.6f).css(),
                    t.primary.alpha_times(0.4f).css(), t.primary_foreground.alpha_times(0.75f).css(),
                    t.danger.alpha_times(0.4f).css());
    css += QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateEdit { "
               "border: 1px solid %1; border-radius: 6px; padding: 4px 8px; background: %2; "
               "selection-background-color: %3; }\n"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: %4; }\n")
               .arg(border, bg, selection, primary);
    // A header's size hint adds the style's own margin beside the title on
    // top of the padding: a small padding still leaves air on both sides,
    // and columns whose header is their widest text stay narrow.
    css += QStringLiteral(
               "QTableView { border: 1px solid %1; border-radius: 6px; background: %2; "
               "gridline-color: %3; selection-background-color: %4; selection-color: %5; "
               "alternate-background-color: %6; }\n"
               "QHeaderView::section { background: %6; color: %7; border: none; "
               "border-bottom: 1px solid %1; border-right: 1px solid %3; padding: 6px 4px; "
               "font-weight: 600; }\n")
               .arg(border, bg, t.border.alpha_times(0.5f).css(), selection, fg,
                    t.secondary.alpha_times(0.6f).css(), muted_fg);
    css += QStringLiteral(
               "QMenu { background: %1; border: 1px solid %2; padding: 4px; }\n"
               "QMenu::item { padding: 5px 18px; border-radius: 4px; }\n"
               "QMenu::item:selected { background: %3; }\n"
               "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }\n"
               "QScrollArea { background: transparent; border: none; }\n")
               .arg(card, border, hover);
    css += QStringLiteral(
               "#toast-host { background: transparent; }\n"
               "QFrame[toast=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }\n"
               "QLabel[toastMessage=\"true\"] { font-size: 13px; }\n"
               "QPushButton#toast-close { font-size: 16px; padding: 0; }\n")
               .arg(card, border);
    return css;
}

void apply_theme(QApplication& app, bool dark) {
    g_dark.store(dark);
    const Theme& t = current_theme();
    QPalette p;
    p.setColor(QPalette::Window, t.background.to_qcolor());
    p.setColor(QPalette::WindowText, t.foreground.to_qcolor());
    p.setColor(QPalette::Base, t.background.to_qcolor());
    p.setColor(QPalette::AlternateBase, t.secondary.to_qcolor());
    p.setColor(QPalette::Text, t.foreground.to_qcolor());
    p.setColor(QPalette::Button, t.background.to_qcolor());
    p.setColor(QPalette::ButtonText, t.foreground.to_qcolor());
    p.setColor(QPalette::Highlight, t.primary.to_qcolor());
    p.setColor(QPalette::HighlightedText, t.primary_foreground.to_qcolor());
    p.setColor(QPalette::ToolTipBase, t.card.to_qcolor());
    p.setColor(QPalette::ToolTipText, t.foreground.to_qcolor());
    p.setColor(QPalette::PlaceholderText, t.muted_foreground.to_qcolor());
    p.setColor(QPalette::Disabled, QPalette::Text, t.muted_foreground.to_qcolor());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.muted_foreground.to_qcolor());
    app.setPalette(p);
    app.setFont(ui_font(13));
    app.setStyleSheet(theme_style_sheet(t));
    Q_EMIT ThemeNotifier::instance().theme_changed(dark);
}

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier* notifier = new ThemeNotifier();  // lives for the whole process
    return *notifier;
}

void set_button_style(QWidget* button, const char* variant, const char* size) {
    button->setProperty("variant", QString::fromLatin1(variant));
    // Not "size": that is QWidget's own geometry property, which a text
    // cannot be written into, so the style sheet would never see it.
    button->setProperty("buttonSize", QString::fromLatin1(size));
    // Property selectors are evaluated when the style is applied; a widget
    // not polished yet takes them when it is first shown.
    if (!button->testAttribute(Qt::WA_WState_Polished)) return;
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace zarem::ui
