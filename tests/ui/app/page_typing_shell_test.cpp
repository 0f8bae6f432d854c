// The typing guard of the pages: every page the sidebar opens (every tab of
// it) and the quotation builder, every input of each given the texts of
// tests/cases/field_bad_texts.json key by key as a user types them (the
// 300-character ones as a real Ctrl+V paste). After every key nothing the
// user may aim at next (a button, an input, a list or a row) has moved or
// resized, the window keeps its size and the page stays as narrow as the
// window. A warning, banner or preview that comes with what is typed takes
// room kept for it from the first frame, or shows where it moves nothing.
// An input the table below cannot give a kind fails the guard.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/cloud_notices.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/session.h"
#include "models/codes.h"
#include "program_theme.h"
#include "support/shared_cases.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/stock_link_repair.h"
#include "ui/app/storage_switch.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/common/background_task.h"
#include "ui/voucher_form/tones.h"
#include "../quote_builder/quote_view_support.h"
#include "support/sidebar_pages.h"

namespace zarem::app {
namespace {

using ui::quote_builder::testing::settle;
using ui::quote_builder::testing::wait_until;

// Every input the pages show, by object name, with the kind of text it
// takes: a kind of tests/cases/field_bad_texts.json, "text" for free text,
// "search" for a box that filters a list. A name ending in "*" stands for
// the inputs numbered after it (one per line): the first one is typed.
struct PageField {
    const char* name;
    const char* kind;
};
const PageField kPageFields[] = {
    // The lists' search boxes.
    {"quote-search-input", "search"},
    {"so-search-input", "search"},
    {"src-search", "search"},
    {"sourcing-search-input", "search"},
    {"bo-search", "search"},
    {"po-search", "search"},
    {"sup-search", "search"},
    {"inv-stock-search", "search"},
    {"inv-ledger-search", "search"},
    {"inv-dn-search", "search"},
    {"inv-rma-search", "search"},
    {"fin-cash-search", "search"},
    {"fin-ar-search", "search"},
    {"fin-ap-search", "search"},
    {"fin-einv-search", "search"},
    {"catalog-search", "search"},
    {"customers-search", "search"},
    // The lists' date ranges.
    {"inv-ledger-from", "date"},
    {"inv-ledger-to", "date"},
    {"fin-cash-from", "date"},
    {"fin-cash-to", "date"},
    {"fin-report-from", "date"},
    {"fin-report-to", "date"},
    // The settings.
    {"company_name_input", "text"},
    {"tax_code_input", "tax_code"},
    {"phone_input", "phone"},
    {"fax_input", "phone"},
    {"email_input", "email"},
    {"address_input", "text"},
    {"bank_account_no_input", "account"},
    {"bank_account_holder_input", "text"},
    {"bank_account_input", "text"},
    {"quote_prefix_input", "text"},
    {"so_prefix_input", "text"},
    {"po_prefix_input", "text"},
    {"dn_prefix_input", "text"},
    {"rma_prefix_input", "text"},
    {"default_terms_input", "text"},
    {"min_margin_pct_input", "percent"},
    {"sales_max_discount_pct_input", "percent"},
    {"default_reservation_hours_input", "days"},
    {"bank_fee_tolerance_input", "money"},
    {"accent_color_input", "text"},
    {"new_column_label_input", "text"},
    // The account panel (the sidebar's footer): the project, the sign-in,
    // the profile, the sender's defaults and the staff list.
    {"cloud-project-url-input", "text"},
    {"cloud-publishable-key-input", "text"},
    {"cloud-email-input", "email"},
    {"cloud-password-input", "text"},
    {"cloud-signup-full-name-input", "text"},
    {"cloud-profile-full-name-input", "text"},
    {"cloud-profile-phone-input", "phone"},
    {"cloud-sender-name-input", "text"},
    {"cloud-sender-email-input", "email"},
    {"cloud-sender-phone-input", "phone"},
    {"staff-search-input", "search"},
    // The quotation builder.
    {"quote-code-input", "text"},
    {"quote-response-deadline-input", "date"},
    {"quote-issue-date-input", "date"},
    {"quote-valid-until-input", "date"},
    {"quote-sender-name-input", "text"},
    {"quote-sender-phone-input", "phone"},
    {"quote-sender-email-input", "email"},
    {"line-qty-input-*", "whole_quantity"},
    {"line-price-input-*", "money"},
    {"quote-notes-input", "text"},
    {"quote-terms-input", "text"},
    {"quote-discount-input", "percent"},
};

std::optional<std::string> page_field_kind(const QString& object_name) {
    const std::string n = object_name.toStdString();
    for (const PageField& f : kPageFields) {
        const std::string_view pattern = f.name;
        if (pattern.empty()) continue;
        if (pattern.ends_with('*') ? n.starts_with(pattern.substr(0, pattern.size() - 1)) : n == pattern)
            return std::string(f.kind);
    }
    return std::nullopt;
}

const char* run_pattern(const QString& object_name) {
    const std::string n = object_name.toStdString();
    for (const PageField& f : kPageFields) {
        const std::string_view pattern = f.name;
        if (pattern.ends_with('*') && n.starts_with(pattern.substr(0, pattern.size() - 1))) return f.name;
    }
    return nullptr;
}

// The texts a box of `kind` is given: the one it takes, every one it
// refuses, and the long pastes.
struct TypedText {
    QString text;
    bool pasted = false;
};
std::vector<TypedText> typed_texts(const std::string& kind) {
    static const nlohmann::json table = test::shared_cases("field_bad_texts.json");
    std::vector<TypedText> out;
    const auto accepted = table.value("accepted", nlohmann::json::object());
    EXPECT_TRUE(accepted.contains(kind)) << "no accepted text for \"" << kind << "\" in field_bad_texts.json";
    if (accepted.contains(kind)) out.push_back({QString::fromStdString(accepted[kind].get<std::string>())});
    const auto kinds = table.value("kinds", nlohmann::json::object());
    if (kind != "text" && kind != "search") {
        EXPECT_TRUE(kinds.contains(kind)) << "no refused texts for \"" << kind << "\" in field_bad_texts.json";
        for (const auto& bad : kinds.value(kind, nlohmann::json::array()))
            out.push_back({QString::fromStdString(bad.get<std::string>())});
    }
    const auto long_texts = table.value("long", nlohmann::json::object());
    const int length = long_texts.value("length", 0);
    EXPECT_GT(length, 0) << "no long texts in field_bad_texts.json";
    for (const auto& run : long_texts.value("runs", nlohmann::json::array())) {
        const QString r = QString::fromStdString(run.get<std::string>());
        QString text;
        while (!r.isEmpty() && text.size() < length) text += r;
        out.push_back({text.left(length), true});
    }
    return out;
}

QRect global_rect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

bool owned_by_a_box(const QWidget* w) {
    return qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget());
}

// The boxes of a page a user types into.
std::vector<QPointer<QWidget>> page_inputs(QWidget& page) {
    std::vector<QPointer<QWidget>> out;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || owned_by_a_box(w)) continue;
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isReadOnly()) out.emplace_back(w);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->isReadOnly()) out.emplace_back(w);
        else if (auto* rich = qobject_cast<QTextEdit*>(w); rich && !rich->isReadOnly()) out.emplace_back(w);
    }
    return out;
}

QString input_text(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->toPlainText();
    return {};
}

void set_input_text(QWidget* w, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(w)) rich->setPlainText(text);
}

// Inside a list's own rows (a table's cell widgets): what a filter changes.
bool inside_a_list(const QWidget* w, const QWidget& page) {
    for (const QWidget* p = w->parentWidget(); p && p != &page; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

// Where every button, input, list and row widget of the page lies on the
// screen, keyed by object name (a widget drawn afresh under its name is the
// same target), an unnamed one by its address while it lives.
struct AimedAt {
    QPointer<QWidget> widget;
    QRect at;
};
std::map<std::string, AimedAt> aim_places(QWidget& page, bool filters) {
    std::map<std::string, AimedAt> out;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisible() || owned_by_a_box(w)) continue;
        const bool aimed = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w);
        if (!aimed) continue;
        // Scroll bars come and go with what a list holds; the list's own place is what is aimed at.
        if (qobject_cast<QScrollBar*>(w)) continue;
        if (filters && inside_a_list(w, page)) continue;
        const std::string key = w->objectName().isEmpty()
                                    ? fmt::format("{}@{}", w->metaObject()->className(), static_cast<const void*>(w))
                                    : w->objectName().toStdString();
        out.emplace(key, AimedAt{w, global_rect(w)});
    }
    return out;
}

// How far each scrolling body of the page can scroll sideways: a page wider
// than its view is one the window cuts.
// A body that never scrolls sideways cuts what is wider than its view.
std::map<const QAbstractScrollArea*, int> side_scrolls(QWidget& page) {
    std::map<const QAbstractScrollArea*, int> out;
    for (QScrollArea* area : page.findChildren<QScrollArea*>()) {
        if (!area->isVisible()) continue;
        int past = area->horizontalScrollBar()->maximum();
        if (area->widget() && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            past = std::max(past, area->widget()->minimumSizeHint().width() - area->viewport()->width());
        out[area] = past;
    }
    return out;
}

// The size of every named widget of the page, to say what grew.
std::map<std::string, QSize> named_sizes(QWidget& page) {
    std::map<std::string, QSize> out;
    for (QWidget* w : page.findChildren<QWidget*>())
        if (w->isVisible() && !w->objectName().isEmpty()) out.emplace(w->objectName().toStdString(), w->size());
    return out;
}
std::string resized(const std::map<std::string, QSize>& before, QWidget& page) {
    std::string out;
    int listed = 0;
    for (const auto& [name, size] : named_sizes(page)) {
        const auto it = before.find(name);
        if (it == before.end()) {
            if (listed++ < 12) out += fmt::format(" {} shown {}x{};", name, size.width(), size.height());
        } else if (it->second != size && listed++ < 12) {
            out += fmt::format(" {} {}x{} to {}x{};", name, it->second.width(), it->second.height(), size.width(),
                               size.height());
        }
    }
    return "what changed:" + out;
}

void press_key(QWidget* field, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(field, &up);
}

std::vector<QString> keys_of(const QString& text) {
    std::vector<QString> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            out.push_back(text.mid(i, 2));
            ++i;
        } else {
            out.push_back(text.mid(i, 1));
        }
    }
    return out;
}

// What a key asks arrives: the box's redraw, the page's frame, the layouts
// and the scroll keepers queued after them.
void after_key() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Scrolls `w` into the view of every scrolling body around it, as a user
// does before clicking it.
void scroll_to(QWidget* w, QWidget& page) {
    for (QWidget* p = w->parentWidget(); p && p != &page; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
            area->ensureWidgetVisible(w, 8, 8);
    settle();
}

void picture(QWidget& window, const QString& name) {
    const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QSaveFile file(QString::fromUtf8(dir) + QStringLiteral("/page-typed-%1-%2x%3.png")
                                                .arg(name)
                                                .arg(window.width())
                                                .arg(window.height()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && window.grab().save(&file, "PNG") && file.commit())
        << name.toStdString();
}

void close_dialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    settle();
}

// Who types and where: Offline (where everyone is Admin) and Online signed
// in as each role of the program's own list, since the pages differ by role
// and by mode (banners, cards, hidden columns, read-only forms).
struct Seat {
    StorageMode mode;
    UserRole role;
};
std::vector<Seat> every_seat() {
    std::vector<Seat> out{{StorageMode::Offline, UserRole::Admin}};
    for (std::size_t r = 0; r < kUserRoleCount; ++r)
        out.push_back({StorageMode::Online, static_cast<UserRole>(r)});
    return out;
}
std::string seat_name(const Seat& s) {
    const std::string_view code = user_role_code(s.role);
    std::string role;
    for (char c : code) role += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return (s.mode == StorageMode::Offline ? "Offline_" : "Online_") + role;
}

class PageTypingShellTest : public ::testing::TestWithParam<std::tuple<QSize, Seat>> {
protected:
    QSize window_size() const { return std::get<0>(GetParam()); }
    Seat seat() const { return std::get<1>(GetParam()); }
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO customers (id, name, company_name, phone, tax_code, owner_sales_id) VALUES "
                "  (1, 'Lê Văn Bình', 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', '0281234567', "
                "   '0101234567', 'u-1');"
                "INSERT INTO catalog_items (sku, name, category, unit, sell_price, cost_price, floor_price, "
                "  stock_qty) VALUES "
                "  ('BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Máy bơm', 'Cái', 12500000, 9800000, 11000000, 12),"
                "  ('TU-DK', 'Tủ điều khiển bơm 3 pha', 'Tủ điện', 'Bộ', 14089940, 11200000, 12500000, 4);"
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount, "
                "  valid_until, response_deadline, created_by_id) VALUES "
                "  (1, 'BG-20270101-001', 1, '2027-01-01', 'draft', 1, 51589940, '2027-01-31', '2027-01-20', "
                "   'u-1');"
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  cost_price, floor_price, line_total) VALUES "
                "  (1, 0, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 'Cái', 3, 12500000, 9800000, 11000000, "
                "   37500000),"
                "  (1, 1, 'TU-DK', 'Tủ điều khiển bơm 3 pha', 'Bộ', 1, 14089940, 11200000, 12500000, 14089940);"
                "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Trần Bình', 'Công ty CP Tự động hóa');"
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  subtotal, total_amount, created_by_id) VALUES "
                "  (1, 'SO-20270101-001', 1, 'BG-20270101-001', 1, "
                "   'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát', 'confirmed', 51589940, 51589940, 'u-1');"
                "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
                "  net_unit_price, line_total) VALUES "
                "  (1, 1, 'BOM-3HP', 'Máy bơm ly tâm trục ngang 3HP', 3, 1, 12500000, 12500000, 37500000);"
                // The pricing policy every check of the builder reads: a margin and a discount cap.
                "UPDATE company_settings SET min_margin_pct = 15, sales_max_discount_pct = 5 WHERE id = 1;"));
        }
        cloud::CloudSession s;
        s.storage_mode = seat().mode;
        if (seat().mode == StorageMode::Online) {
            // Signed in to a project on loopback that answers nothing: the
            // pages read the local file, as after a sync.
            s.cloud_bound = true;
            s.project_url = "http://127.0.0.1:9";
            s.publishable_key = "key";
            s.access_token = "tok";
            s.user_id = "u-1";
            s.user_email = "binh@example.com";
            s.role = seat().role;
        }
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = open_main_window(database, seat().mode);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->resize(window_size());
        ASSERT_TRUE(wait_until([&] { return window->size() == window_size(); }));
        settle();
    }
    void TearDown() override {
        close_dialogs();
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void go_to(const QString& id) {
        auto* nav = window->findChild<QAbstractButton*>(id);
        ASSERT_NE(nav, nullptr) << id.toStdString();
        for (auto* g : window->findChildren<QAbstractButton*>())
            if (!nav->isVisible() && g->objectName().startsWith(QStringLiteral("nav-group-")) && g->isVisible()) {
                QTest::mouseClick(g, Qt::LeftButton);
                settle();
            }
        ASSERT_TRUE(nav->isVisible()) << id.toStdString();
        QTest::mouseClick(nav, Qt::LeftButton);
        loaded();
    }
    // Whether the sidebar lets this role reach the entry: its group's
    // header shows (a group the role lacks is hidden whole).
    bool reachable(const QString& id) {
        auto* nav = window->findChild<QAbstractButton*>(id);
        if (!nav || nav->isHidden()) return false;
        for (QWidget* p = nav->parentWidget(); p && p != window.get(); p = p->parentWidget())
            if (const QString body = p->objectName(); body.endsWith(QStringLiteral("-items")))
                if (auto* header = window->findChild<QAbstractButton*>(body.chopped(6)); header && header->isHidden())
                    return false;
        for (auto* g : window->findChildren<QAbstractButton*>())
            if (!nav->isVisible() && g->objectName().startsWith(QStringLiteral("nav-group-")) && g->isVisible()) {
                QTest::mouseClick(g, Qt::LeftButton);
                settle();
            }
        return nav->isVisible();
    }
    // The page's loads and the redraws after them.
    void loaded() {
        for (int i = 0; i < 4; ++i) {
            ui::background_pool().waitForDone(3000);
            settle(60);
        }
    }
    QWidget* page() const { return shell->content()->currentWidget(); }

    // Hands `type` every page of `pages` this seat reaches (those `only`
    // names, when it names any), each of its tabs in turn, then the account
    // panel the sidebar's footer opens (its cards differ by mode and role:
    // the sign-in, the profile, the staff list) and the builder opened on
    // the seeded quotation from its list; each by the name its faults carry.
    void on_every_page(const std::vector<QString>& pages, const QString& only,
                       const std::function<void(const std::string&)>& type) {
        for (const QString& id : pages) {
            if (!only.isEmpty() && !only.split(QLatin1Char(',')).contains(id)) continue;
            SCOPED_TRACE(id.toStdString());
            if (!reachable(id)) continue;
            go_to(id);
            close_dialogs();
            QTabBar* tabs = nullptr;
            for (QTabBar* bar : page()->findChildren<QTabBar*>())
                if (bar->isVisible() && bar->count() > 1) tabs = bar;
            if (!tabs) type(id.toStdString());
            for (int i = 0; tabs && i < tabs->count(); ++i) {
                if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
                tabs->setCurrentIndex(i);
                loaded();
                type(fmt::format("{}#{}", id.toStdString(), i));
            }
            close_dialogs();
        }
        if (only.isEmpty() || only.contains(QStringLiteral("cloud"))) {
            auto* footer = window->findChild<QAbstractButton*>(QStringLiteral("footer-zarem-cloud"));
            ASSERT_NE(footer, nullptr);
            ASSERT_TRUE(footer->isVisible());
            QTest::mouseClick(footer, Qt::LeftButton);
            loaded();
            close_dialogs();
            type("cloud");
            close_dialogs();
        }
        const auto* quotes_nav = window->findChild<QAbstractButton*>(QStringLiteral("nav-sales-quotes"));
        const bool sees_quotes = quotes_nav && !quotes_nav->isHidden();
        if (sees_quotes && (only.isEmpty() || only.contains(QStringLiteral("builder")))) {
            go_to(QStringLiteral("nav-sales-quotes"));
            ASSERT_TRUE(wait_until([&] {
                auto* b = window->findChild<QAbstractButton*>(QStringLiteral("open-q-0"));
                return b && b->isVisible();
            }));
            QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("open-q-0")), Qt::LeftButton);
            ASSERT_TRUE(wait_until([&] {
                QWidget* b = window->findChild<QWidget*>(QStringLiteral("builder-page"));
                return b && b->isVisible();
            }));
            loaded();
            type("builder");
        }
    }

    // Every input of the page now shown (one of each run of like boxes),
    // handed to `type` focused and in view, with its text put back and what
    // it opened closed after; `after_each` then runs, when given. An input
    // of no kind the guard knows goes to `unclassified` instead. What was
    // typed into the settings is put back at the end, so that leaving asks
    // nothing.
    void on_every_input(const std::string& where, std::string& unclassified,
                        const std::function<void(const QPointer<QWidget>& root, const QPointer<QWidget>& field,
                                                 const QString& name, const std::string& kind)>& type,
                        const std::function<void()>& after_each = {},
                        const std::function<void(const QString& name)>& before_each = {}) {
        QPointer<QWidget> root = page();
        ASSERT_TRUE(root);
        std::set<std::string> runs_typed;
        for (const QPointer<QWidget>& field : page_inputs(*root)) {
            if (!root || !root->isVisible()) break;
            if (!field || !field->isVisible() || !field->isEnabled()) continue;
            const QString name = field->objectName();
            const std::optional<std::string> kind = page_field_kind(name);
            if (!kind) {
                QString hint;
                if (auto* line = qobject_cast<QLineEdit*>(field.data())) hint = line->placeholderText();
                unclassified += fmt::format(" {}:\"{}\" ({}, \"{}\")", where, name.toStdString(),
                                            field->metaObject()->className(), hint.toStdString());
                continue;
            }
            if (const char* run = run_pattern(name); run && !runs_typed.insert(run).second) continue;
            if (before_each) before_each(name);
            const QString was = input_text(field);
            scroll_to(field, *root);
            field->setFocus(Qt::MouseFocusReason);
            settle();
            type(root, field, name, *kind);
            close_dialogs();
            if (field) set_input_text(field, was);
            if (after_each) after_each();
            settle();
        }
        if (auto* discard = window->findChild<QAbstractButton*>(QStringLiteral("discard-unsaved-settings"));
            discard && discard->isVisible() && discard->isEnabled()) {
            QTest::mouseClick(discard, Qt::LeftButton);
            settle();
            close_dialogs();
        }
    }

    // Types every text into every box of the page now shown; faults keyed
    // "page box widget", one each.
    void type_into_page(const std::string& where, std::map<std::string, std::string>& faults,
                        std::string& unclassified) {
        on_every_input(where, unclassified,
                       [&](const QPointer<QWidget>& root, const QPointer<QWidget>& field, const QString& name,
                           const std::string& kind) {
            const bool filters = kind == "search";
            const QRect frame = window->frameGeometry();
            const auto before = aim_places(*root, filters);
            const auto sideways = side_scrolls(*root);
            const auto sizes = named_sizes(*root);
            bool pictured = false;
            const auto look = [&](const std::string& what) {
                if (!root) return;
                const std::size_t had = faults.size();
                const auto add = [&](const std::string& widget, const std::string& fault) {
                    faults.emplace(where + " " + name.toStdString() + " " + widget, what + ": " + fault);
                };
                if (window->frameGeometry() != frame)
                    add("window", fmt::format("the window went from {}x{} to {}x{}", frame.width(), frame.height(),
                                              window->frameGeometry().width(), window->frameGeometry().height()));
                if (const int needs = window->minimumSizeHint().width(); needs > window->width())
                    add("window width", fmt::format("the window needs {} px, it is {}", needs, window->width()));
                if (root->width() > window->width())
                    add("width", fmt::format("the page is {} px wide in a window of {}", root->width(),
                                             window->width()));
                for (const auto& [area, max] : side_scrolls(*root)) {
                    const auto it = sideways.find(area);
                    if (max > std::max(0, it == sideways.end() ? 0 : it->second))
                        add(area->objectName().toStdString() + " sideways",
                            fmt::format("the page grew {} px wider than its view", max));
                }
                const auto now = aim_places(*root, filters);
                for (const auto& [key, at] : before) {
                    const auto it = now.find(key);
                    if (it == now.end() || it->second.at == at.at) continue;
                    if (key.find('@') != std::string::npos && at.widget != it->second.widget) continue;
                    const QRect a = at.at;
                    const QRect b = it->second.at;
                    add(key, fmt::format("{} moved from {},{} {}x{} to {},{} {}x{}", key, a.x(), a.y(), a.width(),
                                         a.height(), b.x(), b.y(), b.width(), b.height()));
                }
                if (faults.size() > had && !pictured) {
                    pictured = true;
                    // What grew or shrank to move them, for the reader of the failure.
                    faults.emplace(where + " " + name.toStdString() + " ~", what + ": " + resized(sizes, *root));
                    picture(*window, QString::fromStdString(seat_name(seat()) + "-" + where) + QLatin1Char('-') + name);
                }
            };
            const std::vector<TypedText> texts = typed_texts(kind);
            for (const TypedText& t : texts) {
                if (!root || !field) break;
                press_key(field, Qt::Key_A, Qt::ControlModifier, QString());
                after_key();
                look("the select-all before \"" + t.text.left(40).toStdString() + "\"");
                if (t.pasted) {
                    QApplication::clipboard()->setText(t.text);
                    press_key(field, Qt::Key_V, Qt::ControlModifier, QString());
                    after_key();
                    settle();
                    look(fmt::format("a paste of {} characters \"{}…\"", t.text.size(), t.text.left(20).toStdString()));
                    continue;
                }
                QString typed;
                for (const QString& key : keys_of(t.text)) {
                    if (!root || !field) break;
                    typed += key;
                    const char16_t u = key.size() == 1 ? key[0].toUpper().unicode() : 0;
                    press_key(field, u >= 0x20 && u < 0x7f ? Qt::Key(u) : Qt::Key_unknown, Qt::NoModifier, key);
                    after_key();
                    look("\"" + typed.toStdString() + "\" typed");
                }
                settle();
                look("\"" + t.text.toStdString() + "\" typed and settled");
                // The page as the user sees it with the accepted text typed.
                if (&t == &texts.front()) picture(*window, QString::fromStdString(seat_name(seat()) + "-" + where) + QLatin1Char('-') + name + QStringLiteral("-typed"));
            }
        });
    }

    test::ProgramTheme theme;
    test::TempDataDir dir;
    // A week after the date the table's accepted text gives, so that date
    // is one already past, as last week's date typed by mistake.
    test::TestClock clock{"2027-01-10 10:00:00"};
    db::SharedDatabase database = test::open_test_database(
        dir, std::get<1>(GetParam()).mode == StorageMode::Offline ? "rovuda.db" : "cloud_online.db",
        std::get<1>(GetParam()).mode);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
};

// Found by the guard and not mended yet, as "page box": counted, not
// failed; an entry that no longer fails fails the guard.
const std::set<std::string> kPageMovesNotYetMended = {};

TEST_P(PageTypingShellTest, TypingKeyByKeyIntoEveryInputOfEveryPageMovesNothing) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    const QString only = qEnvironmentVariable("ZAREM_GUARD_ONLY");
    // The sidebar's own entries: every page it opens.
    const QStringList listed = test::sidebar_pages(window.get());
    std::vector<QString> pages(listed.begin(), listed.end());
    // Admin sees every page; a role sees its own share of them.
    const std::size_t least_pages = seat().role == UserRole::Admin ? 15u : 5u;
    ASSERT_GE(pages.size(), least_pages) << "the sidebar's pages";
    std::map<std::string, std::string> faults;
    std::string unclassified;
    int typed_pages = 0;
    on_every_page(pages, only, [&](const std::string& where) {
        type_into_page(where, faults, unclassified);
        ++typed_pages;
    });
    EXPECT_TRUE(unclassified.empty()) << "inputs of no kind:" << unclassified;
    std::set<std::string> still_failing;
    for (const auto& [key, fault] : faults) {
        if (key.ends_with(" ~")) continue;
        const std::string box = key.substr(0, key.find(' ', key.find(' ') + 1));
        if (kPageMovesNotYetMended.contains(box)) {
            still_failing.insert(box);
            continue;
        }
        const std::size_t box_end = key.find(' ', key.find(' ') + 1);
        const auto why = faults.find(key.substr(0, box_end) + " ~");
        ADD_FAILURE() << key << " — " << fault << (why == faults.end() ? "" : "\n    " + why->second);
    }
    if (only.isEmpty()) {
        for (const std::string& k : kPageMovesNotYetMended)
            EXPECT_TRUE(still_failing.contains(k)) << k << " no longer moves anything: take it off the list";
    }
    if (only.isEmpty()) {
        EXPECT_GT(typed_pages, static_cast<int>(least_pages)) << "pages typed into";
    }
}

// What reaches a page while the user types into it without his asking: the
// toasts, what an automatic run or the panel's own run brings (the notices
// of "Thông báo đồng bộ cần đọc", the reload of every view and of the
// company's name and logo, the sidebar's badges), the Realtime channel
// joining and dropping, and the Offline file's stock-link banner. Each kind
// comes from the program: the shell's notice kinds and the panel's event
// kinds are switched over whole (a kind added without a place here stops
// the guard from building), and the sync's own outcomes go through the
// auto-sync store and the shell's status tick as a run leaves them.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
// The toast each kind of notice shows, as long as the longest a sync writes.
const char* arriving_toast_text(ShellNotice kind) {
    switch (kind) {
        case ShellNotice::Info: return "Đã nhận 3 thay đổi từ Cloud: 1 khách hàng, 1 báo giá, 1 mặt hàng.";
        case ShellNotice::Success: return "Đã liên kết tồn kho cho các đơn hàng đang mở.";
        case ShellNotice::Warning:
            return "Đã đổi mã chứng từ trùng trên Cloud: BG-20261231-004 → BG-20261231-005; SO-20261231-007 → "
                   "SO-20261231-008; PO-20261231-002 → PO-20261231-003";
        case ShellNotice::Error: return "Đồng bộ Cloud thất bại: Không kết nối được máy chủ Cloud (hết thời gian chờ).";
    }
    return nullptr;
}
// Whether an event of the panel reaches the shell while the user types on
// another page: the end of a run the user started there and may have left
// behind, the counts; not what the user does on the panel itself. No value
// for what is not a kind.
std::optional<bool> panel_event_arrives_unasked(CloudPanelEvent::Kind kind) {
    using K = CloudPanelEvent::Kind;
    switch (kind) {
        case K::SyncFinished:
        case K::CountsChanged: return true;
        // The panel's own buttons: the user is on the panel, pressing them.
        case K::OpenPanel:
        case K::SwitchStorageMode:
        case K::ModeRequest:
        // A sign-in, a sign-out or a profile saved: the user's own, on the panel.
        case K::NewSession:
        // The user's "reload from Cloud": every view starts afresh, by his asking.
        case K::DataReloaded: return false;
    }
    return std::nullopt;
}
#pragma GCC diagnostic pop

// The values of an enumeration of consecutive kinds from 0, as far as the
// classifier knows them (it is built to know every one).
template <typename Enum, typename Known>
std::vector<Enum> every_kind(Known known) {
    std::vector<Enum> out;
    for (int v = 0; v < 256; ++v) {
        const auto k = static_cast<Enum>(v);
        if (!known(k)) break;
        out.push_back(k);
    }
    return out;
}

int caret_of(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->cursorPosition();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->textCursor().position();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->textCursor().position();
    return -1;
}

struct Arrival {
    std::string name;
    std::function<void()> deliver;
    // It leaves its work running on the pool (the repair under its banner):
    // what lands after it is not waited for there.
    bool holds_the_pool = false;
};

TEST_P(PageTypingShellTest, WhatArrivesBetweenTwoKeysMovesNothingAndKeepsWhatIsTyped) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    cloud::reset_cloud_auto_sync_for_tests();
    cloud::realtime_connected.store(false);
    QApplication::setActiveWindow(window.get());
    const bool online = seat().mode == StorageMode::Online;
    // The shell's status tick, as its poller makes it every 250 ms.
    const auto tick = [&] {
        const CloudSyncHooks hooks = cloud_sync_status_hooks();
        std::uint32_t t = 0;
        shell->controller().apply_cloud_status_tick(hooks.read_cloud_sync_status(), hooks.completed_sync_runs(),
                                                    cloud::realtime_connected.load(), t);
    };
    const auto run_ended = [&](Result<cloud::CloudSyncSummary> outcome) {
        cloud::store_cloud_sync_outcome(outcome, false, false);
        tick();
    };
    std::vector<Arrival> arrivals;
    for (const ShellNotice kind : every_kind<ShellNotice>([](ShellNotice k) { return arriving_toast_text(k); }))
        arrivals.push_back({fmt::format("a toast of kind {}", static_cast<int>(kind)),
                            [&, kind] { shell->notify(kind, arriving_toast_text(kind)); }});
    ASSERT_FALSE(arrivals.empty()) << "the shell's notice kinds";
    const std::vector<CloudPanelEvent::Kind> panel_kinds = every_kind<CloudPanelEvent::Kind>(
        [](CloudPanelEvent::Kind k) { return panel_event_arrives_unasked(k).has_value(); });
    ASSERT_FALSE(panel_kinds.empty()) << "the panel's event kinds";
    for (const CloudPanelEvent::Kind kind : panel_kinds) {
        if (!*panel_event_arrives_unasked(kind)) continue;
        // The panel runs a sync only Online and signed in.
        if (kind == CloudPanelEvent::Kind::SyncFinished && !online) continue;
        arrivals.push_back({fmt::format("the panel's event {}", static_cast<int>(kind)), [&, kind] {
                                CloudPanelEvent e;
                                e.kind = kind;
                                shell->controller().on_cloud_panel_event(e);
                            }});
    }
    // An automatic run's outcomes, each as the run stores it.
    arrivals.push_back({"the first run after the sign-in", [&] { run_ended(cloud::CloudSyncSummary{}); }});
    arrivals.push_back({"a run that pulled what another user changed", [&] {
                            // The rows the pages show, the quotation the builder holds and the company's name.
                            {
                                auto db = db::lock_database(database);
                                ASSERT_TRUE(db);
                                const Status changed = (*db)->exec(
                                "UPDATE customers SET phone = '0281234568' WHERE id = 1;"
                                "UPDATE catalog_items SET stock_qty = stock_qty + 1;"
                                "UPDATE quotes SET notes = 'Giao hàng trong 7 ngày' WHERE id = 1;"
                                "UPDATE company_settings SET name = 'Công ty CP Kỹ thuật Minh Phát' "
                                "  WHERE id = 1;");
                                ASSERT_TRUE(changed) << changed.error().full_text();
                            }
                            cloud::CloudSyncSummary s;
                            s.pulled_customers = 1;
                            s.pulled_catalog_items = 2;
                            s.pulled_quotes = 1;
                            run_ended(s);
                        }});
    arrivals.push_back({"a run that renumbered codes", [&] {
                            cloud::CloudSyncSummary s;
                            s.renumbered_codes = {{"BG-20261231-004", "BG-20261231-005"},
                                                  {"SO-20261231-007", "SO-20261231-008"}};
                            run_ended(s);
                        }});
    arrivals.push_back({"a run that set rows aside", [&] {
                            cloud::CloudSyncSummary s;
                            s.set_aside_rows = {{"Đơn bán hàng", "SO-20261231-009", "thiếu khách hàng"}};
                            run_ended(s);
                        }});
    arrivals.push_back({"a run that could not keep an edit", [&] {
                            cloud::record_unkept_edit_notices(
                                "u-1", {"Không giữ được thay đổi của bạn ở khách hàng \"Công ty TNHH Minh Phát\": "
                                        "Trần Bình đã lưu trước."});
                            cloud::CloudSyncSummary s;
                            s.unkept_customer_edits = {"Công ty TNHH Minh Phát"};
                            run_ended(s);
                        }});
    arrivals.push_back({"a failed run (an outage)", [&] {
                            run_ended(std::unexpected(Error("Không kết nối được máy chủ Cloud (hết thời gian chờ)")));
                        }});
    arrivals.push_back({"the outage resolved", [&] { run_ended(cloud::CloudSyncSummary{}); }});
    arrivals.push_back({"a Realtime change signal", [&] { shell->controller().on_realtime_change(); }});
    arrivals.push_back({"the Realtime channel joined", [&] {
                            cloud::realtime_connected.store(true);
                            tick();
                        }});
    arrivals.push_back({"the Realtime channel dropped", [&] {
                            cloud::realtime_connected.store(false);
                            tick();
                        }});
    // The Offline file's stock-link repair, as start-up runs it: its banner
    // while it works, every view reloaded when it is done.
    std::shared_ptr<std::atomic<bool>> release;
    QPointer<StockLinkRepairRun> repair;
    if (!online) {
        arrivals.push_back({"the stock-link banner", [&] {
                                release = std::make_shared<std::atomic<bool>>(false);
                                StockLinkRepairSteps steps;
                                steps.needed = [] { return Result<bool>(true); };
                                steps.repair = [gate = release](const db::StockRepairProgress& progress) {
                                    progress(1, 3);
                                    for (int i = 0; i < 1000 && !gate->load(); ++i)
                                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                    return Result<double>(0.0);
                                };
                                repair = StockLinkRepairRun::start(*shell, steps);
                                EXPECT_TRUE(wait_until(
                                    [&] { return repair && repair->banner() && repair->banner()->isVisible(); }))
                                    << "the stock-link banner never showed";
                            },
                            true});
        arrivals.push_back({"the stock-link repair done", [&] {
                                if (release) release->store(true);
                                EXPECT_TRUE(wait_until([&] { return !repair || repair->finished(); }, 6000))
                                    << "the stock-link repair never ended";
                            }});
    }

    const QStringList listed = test::sidebar_pages(window.get());
    std::vector<QString> pages(listed.begin(), listed.end());
    const QString only = qEnvironmentVariable("ZAREM_GUARD_ONLY");
    std::vector<std::string> faults;
    // The account panel's list drawn again, as the next run's tick does.
    const auto redraw_notices = [&] {
        if (auto* panel = window->findChild<ui::cloud_panel::CloudPanelView*>()) panel->redraw_cloud_panel();
        settle();
    };
    // "Thông báo đồng bộ cần đọc" as a user who has not read it for a while
    // meets it: as many as it keeps, the oldest failures of an outage (some
    // on one line, some on two, each longer once resolved), then warnings.
    // Every arrival that keeps a notice then meets a full list.
    const auto fill_notices = [&](const std::string& where) {
        const auto path = cloud::cloud_notices_path();
        ASSERT_TRUE(path);
        for (std::size_t i = 0; i < cloud::kCloudNoticesKept; ++i) {
            const bool failure = i < cloud::kCloudNoticesKept / 2;
            // One, two and nearly three lines at the panel's width.
            std::string more;
            for (std::size_t k = 0; k < i % 3; ++k)
                more += " Máy chủ không trả lời yêu cầu đồng bộ báo giá, đơn hàng, khách hàng và mặt hàng của công ty;"
                        " đã thử lại sau 30 giây.";
            const std::string text =
                failure ? failed_sync_notice_text(
                              fmt::format("Không kết nối được máy chủ Cloud lần {} (hết thời gian chờ).{}", i, more))
                        : fmt::format("Đã đổi mã chứng từ trùng trên Cloud: BG-20261231-{:03} → BG-20261231-{:03}{}",
                                      i, i + 100, more);
            ASSERT_TRUE(cloud::keep_cloud_notice(*path, text, failure, {}));
        }
        redraw_notices();
        std::size_t rows = 0;
        for (const cloud::CloudNotice& n : cloud::load_cloud_notices(*path))
            if (auto* b = window->findChild<QWidget*>(QStringLiteral("cloud-notice-dismiss-%1").arg(n.id));
                b && b->isVisible())
                ++rows;
        if (rows != cloud::kCloudNoticesKept)
            faults.push_back(fmt::format("{}: the notices list shows {} of {} kept", where, rows,
                                         cloud::kCloudNoticesKept));
    };
    std::string unclassified;
    int inputs_typed = 0;
    const auto type_with_arrivals = [&](const std::string& where) {
        // The user reads the notices of this round before the next box:
        // each box meets the list as it stands after one outage, not a
        // list the guard's own forty outages have filled.
        const auto read_the_notices = [&] {
            if (const auto path = cloud::cloud_notices_path(); path)
                for (const cloud::CloudNotice& n : cloud::load_cloud_notices(*path))
                    (void)cloud::dismiss_cloud_notice(*path, n.id);
            redraw_notices();
        };
        on_every_input(where, unclassified,
                       [&](const QPointer<QWidget>& root, const QPointer<QWidget>& field, const QString& name,
                           const std::string& kind) {
            press_key(field, Qt::Key_A, Qt::ControlModifier, QString());
            const std::vector<QString> keys = keys_of(typed_texts(kind).front().text);
            std::size_t next_key = 0;
            bool pictured = false;
            ++inputs_typed;
            for (const Arrival& arrival : arrivals) {
                if (!root || !field) break;
                // One key, then what arrives before the next.
                if (next_key < keys.size()) {
                    const QString& key = keys[next_key++];
                    const char16_t u = key.size() == 1 ? key[0].toUpper().unicode() : 0;
                    press_key(field, u >= 0x20 && u < 0x7f ? Qt::Key(u) : Qt::Key_unknown, Qt::NoModifier, key);
                }
                after_key();
                if (!release || release->load()) ui::background_pool().waitForDone(3000);
                after_key();
                if (!root || !field) break;
                const QString typed = input_text(field);
                const int caret = caret_of(field);
                const bool focused = field->hasFocus();
                const QRect frame = window->frameGeometry();
                const auto before = aim_places(*root, false);
                const auto sizes = named_sizes(*root);
                arrival.deliver();
                for (int i = 0; i < 3; ++i) {
                    after_key();
                    if (!arrival.holds_the_pool) ui::background_pool().waitForDone(3000);
                }
                settle();
                // The first box with the banner over its page, as the user sees it.
                if (inputs_typed == 1 && arrival.holds_the_pool)
                    picture(*window, QString::fromStdString(seat_name(seat()) + "-banner-" + where) +
                                         QLatin1Char('-') + name);
                const std::string at = fmt::format("{} {} after \"{}\" typed, {}", where, name.toStdString(),
                                                   typed.toStdString(), arrival.name);
                const std::size_t had = faults.size();
                if (!root || !field) {
                    faults.push_back(at + ": the page or its box was deleted");
                    break;
                }
                if (window->frameGeometry() != frame) faults.push_back(at + ": the window moved or resized");
                if (root->width() > window->width())
                    faults.push_back(at + fmt::format(": the page is {} px wide in a window of {}", root->width(),
                                                      window->width()));
                if (focused && !field->hasFocus()) {
                    const QWidget* now = QApplication::focusWidget();
                    faults.push_back(at + fmt::format(": the focus left the box for \"{}\" ({})",
                                                      now ? now->objectName().toStdString() : std::string("nothing"),
                                                      now ? now->metaObject()->className() : ""));
                }
                if (input_text(field) != typed)
                    faults.push_back(at + fmt::format(": the box now holds \"{}\"", input_text(field).toStdString()));
                else if (caret_of(field) != caret)
                    faults.push_back(at + fmt::format(": the caret went from {} to {}", caret, caret_of(field)));
                const auto now = aim_places(*root, false);
                // A notice the user may be about to mark read stays under
                // the pointer: an arrival takes no row from the list.
                for (const auto& [key, place] : before)
                    if (std::string_view(key).starts_with("cloud-notice-dismiss-") && !now.contains(key))
                        faults.push_back(at + fmt::format(": {} at {},{} was taken from under the pointer", key,
                                                          place.at.x(), place.at.y()));
                int moves = 0;
                for (const auto& [key, place] : before) {
                    const auto it = now.find(key);
                    if (it == now.end() || it->second.at == place.at) continue;
                    if (key.find('@') != std::string::npos && place.widget != it->second.widget) continue;
                    if (moves++ >= 6) continue;
                    const QRect a = place.at;
                    const QRect b = it->second.at;
                    faults.push_back(at + fmt::format(": {} moved from {},{} {}x{} to {},{} {}x{}", key, a.x(), a.y(),
                                                      a.width(), a.height(), b.x(), b.y(), b.width(), b.height()));
                }
                if (faults.size() > had && !pictured) {
                    pictured = true;
                    faults.push_back(at + ": " + resized(sizes, *root));
                    picture(*window, QString::fromStdString(seat_name(seat()) + "-arrival-" + where) +
                                         QLatin1Char('-') + name);
                }
            }
            // The page as the user sees it with what arrived on it mid-typing.
            if (inputs_typed == 1 || where == "cloud")
                picture(*window, QString::fromStdString(seat_name(seat()) + "-arrived-" + where) + QLatin1Char('-') +
                                     name);
            // The full notices list after every arrival, as the user scrolls to it.
            if (QWidget* card = where == "cloud" && root ? root->findChild<QWidget*>("cloud-notices-card") : nullptr;
                card && card->isVisible()) {
                scroll_to(card, *root);
                settle();
                picture(*window, QString::fromStdString(seat_name(seat()) + "-notices-" + where) + QLatin1Char('-') +
                                     name);
            }
        }, read_the_notices, [&](const QString& name) {
            if (where == "cloud") fill_notices(fmt::format("{} {}", where, name.toStdString()));
        });
    };
    on_every_page(pages, only, type_with_arrivals);
    if (release) release->store(true);
    EXPECT_TRUE(unclassified.empty()) << "inputs of no kind:" << unclassified;
    for (const std::string& f : faults) ADD_FAILURE() << f;
    if (only.isEmpty()) {
        EXPECT_GT(inputs_typed, 5) << "inputs typed into";
    }
    cloud::reset_cloud_auto_sync_for_tests();
    cloud::realtime_connected.store(false);
}

// The catalog's search on a catalog of many items, typed at a user's pace:
// each key starts a filter that runs on the pool and lands frames later,
// when the filter bar's counts and its "Đang lọc" line change. Watched at
// every frame (not only once the key has been handled), the list and the
// first row's button stay where the user is about to click.
TEST_P(PageTypingShellTest, TypingIntoTheSearchOfACatalogOfManyItemsMovesTheListInNoFrame) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // 20,000 items in 40 groups, some low on stock: enough that each
        // filter takes longer than a frame.
        ASSERT_TRUE((*db)->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (sku, name, category, unit, sell_price, cost_price, floor_price, stock_qty, "
            "  min_stock_qty) "
            "SELECT printf('VT-%05d', i), printf('Máy bơm ly tâm trục ngang %d HP mẫu %d', i % 9 + 1, i), "
            "  printf('Nhóm thiết bị %02d', i % 40), 'Cái', 1000000 + i * 10, 800000 + i * 7, 900000 + i * 8, "
            "  i % 13, 5 FROM n;"));
    }
    go_to(QStringLiteral("nav-catalog"));
    ASSERT_TRUE(wait_until([&] { return page()->objectName() == QStringLiteral("catalog-view"); }));
    auto* search = page()->findChild<QLineEdit*>(QStringLiteral("catalog-search"));
    auto* table = page()->findChild<QAbstractItemView*>(QStringLiteral("catalog-table"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(wait_until([&] { return table->isVisible() && table->model()->rowCount() > 0; }, 10000));
    loaded();
    // The first row's button: "Sửa" where the role edits, "Xem" where it reads.
    const auto first_button = [&]() -> QWidget* {
        for (const char* id : {"edit-cat-0", "view-cat-0"})
            if (auto* b = page()->findChild<QWidget*>(QString::fromLatin1(id)); b && b->isVisible()) return b;
        return nullptr;
    };
    ASSERT_NE(first_button(), nullptr) << "the first row's button";
    search->setFocus(Qt::MouseFocusReason);
    settle();
    const QRect table_at = global_rect(table);
    const QRect button_at = global_rect(first_button());
    std::vector<std::string> moves;
    int frames = 0;
    int filtering_frames = 0;
    QTimer frame;
    frame.setInterval(8);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        ++frames;
        if (auto* summary = page()->findChild<QLabel*>(QStringLiteral("catalog-filter-summary"));
            summary && summary->text().startsWith(QStringLiteral("Đang lọc")))
            ++filtering_frames;
        if (moves.size() >= 8) return;
        if (table->isVisible() && global_rect(table) != table_at)
            moves.push_back(fmt::format("\"{}\": the list moved from {},{} {}x{} to {},{} {}x{}",
                                        search->text().toStdString(), table_at.x(), table_at.y(), table_at.width(),
                                        table_at.height(), global_rect(table).x(), global_rect(table).y(),
                                        global_rect(table).width(), global_rect(table).height()));
        if (QWidget* b = first_button(); b && global_rect(b).topLeft() != button_at.topLeft())
            moves.push_back(fmt::format("\"{}\": the first row's \"{}\" moved from {},{} to {},{}",
                                        search->text().toStdString(),
                                        qobject_cast<QAbstractButton*>(b) ? qobject_cast<QAbstractButton*>(b)->text().toStdString() : "",
                                        button_at.x(), button_at.y(), global_rect(b).x(), global_rect(b).y()));
    });
    frame.start();
    // Typed at about eight keys a second, then taken back key by key.
    const QString typed = QStringLiteral("ly tâm 1");
    for (const QString& key : keys_of(typed)) {
        const char16_t u = key[0].toUpper().unicode();
        press_key(search, u >= 0x20 && u < 0x7f ? Qt::Key(u) : Qt::Key_unknown, Qt::NoModifier, key);
        QTest::qWait(120);
    }
    QTest::qWait(1500);
    for (int i = 0; i < 3; ++i) {
        press_key(search, Qt::Key_Backspace, Qt::NoModifier, QString());
        QTest::qWait(120);
    }
    ui::background_pool().waitForDone(10000);
    QTest::qWait(1500);
    frame.stop();
    picture(*window, QString::fromStdString(seat_name(seat()) + "-catalog-many-typed"));
    EXPECT_GT(filtering_frames, 0) << "the search never filtered";
    for (const std::string& m : moves) ADD_FAILURE() << m;
    EXPECT_GT(frames, 100) << "frames watched";
}

INSTANTIATE_TEST_SUITE_P(Windows, PageTypingShellTest,
                         ::testing::Combine(::testing::Values(QSize(1280, 820), QSize(1366, 768)),
                                            ::testing::ValuesIn(every_seat())),
                         [](const ::testing::TestParamInfo<std::tuple<QSize, Seat>>& info) {
                             const QSize size = std::get<0>(info.param);
                             return fmt::format("{}x{}_{}", size.width(), size.height(),
                                                seat_name(std::get<1>(info.param)));
                         });

// The shell as a signed-in Manager sees it, for what automatic runs bring
// through the shell's own poller.
class ShellRunsShellTest : public PageTypingShellTest {
protected:
    // The account panel opened from the footer, as the user reads the sync
    // notices, with the automatic run's state of earlier tests gone.
    void open_notices() {
        cloud::reset_cloud_auto_sync_for_tests();
        auto* footer = window->findChild<QAbstractButton*>(QStringLiteral("footer-zarem-cloud"));
        ASSERT_NE(footer, nullptr);
        QTest::mouseClick(footer, Qt::LeftButton);
        loaded();
        const auto path = cloud::cloud_notices_path();
        ASSERT_TRUE(path);
        notices_path = *path;
    }
    std::filesystem::path notices_path;  // the file the panel's notices are kept in
    // A notice's row drawn as a failure not yet resolved.
    static bool reads_red(const QWidget* row) {
        return row && row->styleSheet().contains(ui::theme_tone_colors(BadgeTone::Danger).background.css());
    }
};

// The first automatic run after the sign-in pulled the company's name: the
// sidebar shows it then, not only after a full pull.
TEST_P(ShellRunsShellTest, TheSidebarShowsTheSyncedCompanyNameAfterTheFirstAutomaticRun) {
    cloud::reset_cloud_auto_sync_for_tests();
    auto* company = window->findChild<QLabel*>(QStringLiteral("sidebar-company-name"));
    ASSERT_NE(company, nullptr);
    const QString synced = QStringLiteral("Công ty CP Kỹ thuật Minh Phát");
    ASSERT_NE(company->toolTip(), synced);
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec("UPDATE company_settings SET name = 'Công ty CP Kỹ thuật Minh Phát' WHERE id = 1;"));
    }
    // What the pull of that run told: nothing of the lists, only the settings row.
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{}, false, false);
    EXPECT_TRUE(wait_until([&] { return company->toolTip() == synced; }, 5000))
        << "the sidebar still reads \"" << company->toolTip().toStdString() << "\"";
    cloud::reset_cloud_auto_sync_for_tests();
}

// Five outages in a row are five notices in "Thông báo đồng bộ cần đọc",
// each red; the run that gets through leaves them listed until read, none
// of them red any more and each saying when it was resolved.
TEST_P(ShellRunsShellTest, AResolvedOutageNoLongerReadsAsOneInTheNoticesList) {
    open_notices();
    if (HasFatalFailure()) return;
    const auto rows = [&] {
        std::vector<QWidget*> out;
        for (const cloud::CloudNotice& n : cloud::load_cloud_notices(notices_path))
            if (auto* row = window->findChild<QWidget*>(QStringLiteral("cloud-notice-%1").arg(n.id));
                row && row->isVisible())
                out.push_back(row);
        return out;
    };
    const auto red = [](const QWidget* row) { return reads_red(row); };
    const char* outages[] = {"hết thời gian chờ", "máy chủ trả lời 502", "máy chủ trả lời 503",
                             "không phân giải được tên máy chủ", "kết nối bị từ chối"};
    std::size_t kept = 0;
    for (const char* outage : outages) {
        cloud::store_cloud_sync_outcome(std::unexpected(Error(fmt::format("Không kết nối được Cloud: {}", outage))),
                                        false, false);
        ++kept;
        ASSERT_TRUE(wait_until([&] { return rows().size() == kept; }, 5000)) << outage;
    }
    for (QWidget* row : rows()) EXPECT_TRUE(red(row)) << row->objectName().toStdString() << " before the run";
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{}, false, false);
    ASSERT_TRUE(wait_until(
        [&] {
            const auto now = rows();
            return now.size() == kept && std::none_of(now.begin(), now.end(), red);
        },
        5000))
        << "a resolved outage still reads red";
    for (const cloud::CloudNotice& n : cloud::load_cloud_notices(notices_path)) {
        EXPECT_FALSE(n.error) << n.text;
        auto* text = window->findChild<QLabel*>(QStringLiteral("cloud-notice-text-%1").arg(n.id));
        ASSERT_NE(text, nullptr) << n.text;
        EXPECT_TRUE(text->text().contains(QStringLiteral(" — đã đồng bộ lại thành công lúc "))) << n.text;
    }
    cloud::reset_cloud_auto_sync_for_tests();
}

// An outage long enough to fill the list: the next failure makes the cap
// take out the oldest notice, whose row stays where the user saw it (red,
// as the outage goes on) until he marks it read; the run that gets through
// then turns every row, that one too, into a resolved one.
TEST_P(ShellRunsShellTest, AFullNoticesListKeepsItsRowsInPlaceThroughAnOutageAndItsEnd) {
    open_notices();
    if (HasFatalFailure()) return;
    const QRegularExpression row_name(QStringLiteral("^cloud-notice-\\d+$"));
    const auto rows = [&] {
        std::map<QString, QRect> out;
        for (QWidget* row : window->findChildren<QWidget*>(row_name))
            if (row->isVisible()) out.emplace(row->objectName(), global_rect(row));
        return out;
    };
    const auto red = [&](const QString& name) { return reads_red(window->findChild<QWidget*>(name)); };
    const auto outage = [&](std::size_t i) {
        cloud::store_cloud_sync_outcome(
            std::unexpected(Error(fmt::format("Không kết nối được Cloud: máy chủ trả lời 50{} (lần {})", i % 4, i))),
            false, false);
    };
    for (std::size_t i = 0; i < cloud::kCloudNoticesKept; ++i) {
        outage(i);
        ASSERT_TRUE(wait_until([&] { return rows().size() == i + 1; }, 5000)) << "outage " << i;
    }
    const std::uint64_t oldest = cloud::load_cloud_notices(notices_path).front().id;
    const QString oldest_row = QStringLiteral("cloud-notice-%1").arg(oldest);
    const auto full = rows();
    outage(cloud::kCloudNoticesKept);
    ASSERT_TRUE(wait_until([&] { return rows().size() == full.size() + 1; }, 5000)) << "the outage going on";
    EXPECT_EQ(cloud::load_cloud_notices(notices_path).size(), cloud::kCloudNoticesKept) << "the list keeps its cap";
    EXPECT_NE(cloud::load_cloud_notices(notices_path).front().id, oldest) << "the cap took the oldest out of the file";
    for (const auto& [name, at] : full) {
        const auto now = rows();
        ASSERT_TRUE(now.contains(name)) << name.toStdString() << " was taken from under the pointer";
        EXPECT_EQ(now.at(name), at) << name.toStdString() << " moved";
        EXPECT_TRUE(red(name)) << name.toStdString() << " while the outage goes on";
    }
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{}, false, false);
    ASSERT_TRUE(wait_until(
        [&] {
            const auto now = rows();
            return now.size() == full.size() + 1 &&
                   std::none_of(now.begin(), now.end(), [&](const auto& r) { return red(r.first); });
        },
        5000))
        << "a resolved outage still reads red";
    for (const auto& [name, at] : full) EXPECT_EQ(rows().at(name), at) << name.toStdString() << " moved";
    auto* text = window->findChild<QLabel*>(QStringLiteral("cloud-notice-text-%1").arg(oldest));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral(" — đã đồng bộ lại thành công lúc "))) << "the oldest row";
    // The newest read first (the last row, moving nothing): the list is no
    // longer full, and the row the cap took out still stays where it was.
    const std::uint64_t newest = cloud::load_cloud_notices(notices_path).back().id;
    auto* read_newest = window->findChild<QAbstractButton*>(QStringLiteral("cloud-notice-dismiss-%1").arg(newest));
    ASSERT_NE(read_newest, nullptr);
    QTest::mouseClick(read_newest, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return rows().size() == full.size(); }, 5000)) << "the newest row stays";
    for (const auto& [name, at] : full) {
        const auto now = rows();
        ASSERT_TRUE(now.contains(name)) << name.toStdString() << " went with another row read";
        EXPECT_EQ(now.at(name), at) << name.toStdString() << " moved with another row read";
    }
    // Read: the row the cap no longer kept goes, and nothing else.
    auto* read = window->findChild<QAbstractButton*>(QStringLiteral("cloud-notice-dismiss-%1").arg(oldest));
    ASSERT_NE(read, nullptr);
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !rows().contains(oldest_row); }, 5000)) << "the read row stays";
    EXPECT_EQ(rows().size(), full.size() - 1);
    EXPECT_EQ(cloud::load_cloud_notices(notices_path).size(), cloud::kCloudNoticesKept - 1) << "what is kept";
    cloud::reset_cloud_auto_sync_for_tests();
}

INSTANTIATE_TEST_SUITE_P(Manager, ShellRunsShellTest,
                         ::testing::Values(std::make_tuple(QSize(1280, 820),
                                                           Seat{StorageMode::Online, UserRole::Manager})));

}  // namespace
}  // namespace zarem::app
