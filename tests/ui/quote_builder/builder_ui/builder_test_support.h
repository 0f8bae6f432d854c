#pragma once
// The builder page's tests: a quotations view with quiet loaders, the page
// installed and the builder tab showing, lines made to order, one frame on
// demand, widgets found by their element ids, and pictures of the page for
// a reviewer when ZAREM_SCREENSHOT_DIR is set.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/common/theme.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/quote_view_support.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder::testing {

class BuilderUiTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        page = install_builder_page(*view);
        ASSERT_NE(page, nullptr);
        view->resize(1360, 900);
        view->tab = kBuilderTab;
        view->tab_stack->setCurrentIndex(kBuilderTab);
        view->show();
        settle();
        frame();
    }
    void TearDown() override {
        if (QApplication::clipboard()) QApplication::clipboard()->clear();
        QuoteViewTest::TearDown();
    }

    // One frame now (the queued one, if any, follows harmlessly).
    void frame() { render_quotes_view(*view); }

    QuoteItem make_line(const std::string& name, double qty, std::int64_t price) {
        QuoteItem l;
        l.item_name = name;
        l.unit = "Cái";
        l.quantity = qty;
        l.unit_price = price;
        l.line_total = line_total_for(price, qty);
        l.vat_percent = 10;
        return l;
    }
    // `count` lines on the open quotation, its rows rebuilt at the next frame.
    void set_lines(std::size_t count, std::int64_t quote_id = 0) {
        change_open_quote(view->builder(), [&](Quote& q) { q.id = quote_id; });
        std::vector<QuoteItem> lines;
        for (std::size_t i = 0; i < count; ++i)
            lines.push_back(make_line("Hàng " + std::to_string(i + 1), 1.0 + static_cast<double>(i % 5),
                                      1000 * static_cast<std::int64_t>(i + 1)));
        renumber_quote_lines(lines);
        view->builder().set_lines(std::move(lines));
        view->builder().set_lines_changed(true);
        frame();
    }
    // A saved quotation in a status, as stored.
    void saved_quote(QuoteStatus status, std::int64_t id = 7) {
        change_open_quote(view->builder(), [&](Quote& q) {
            q.id = id;
            q.status = status;
            q.quote_code = "BG-20250307-001";
            q.created_by_id = view->user_id;
        });
        view->builder().set_saved_status(status);
    }
    void sign_in(UserRole role, const std::string& id = "u-1", const std::string& name = "Nguyễn An") {
        set_quotes_view_role(*view, role);
        set_quotes_view_current_user(*view, id, name, "an@example.vn", "0901000000");
        settle();
    }

    template <class W = QWidget>
    W* find(const std::string& name) const {
        return view->findChild<W*>(QString::fromStdString(name));
    }
    QString label_text(const std::string& name) const {
        if (auto* l = find<QLabel>(name)) return l->text();
        return QStringLiteral("<missing %1>").arg(QString::fromStdString(name));
    }
    // The text of a tone badge found by name.
    QString badge_text(const std::string& name) const {
        QWidget* badge = find(name);
        if (!badge) return QStringLiteral("<missing %1>").arg(QString::fromStdString(name));
        auto* l = badge->findChild<QLabel*>(QStringLiteral("badge-text"));
        return l ? l->text() : QString();
    }
    bool shown(const std::string& name) const {
        QWidget* w = find(name);
        return w && w->isVisible();
    }
    std::size_t count_named(const QString& prefix) const {
        std::size_t n = 0;
        for (QObject* o : view->findChildren<QObject*>())
            if (o->objectName().startsWith(prefix)) ++n;
        return n;
    }

    // Saves a picture of the view as <dir>/<name>.png when ZAREM_SCREENSHOT_DIR is set.
    void screenshot(const std::string& name) {
        const char* dir = std::getenv("ZAREM_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromUtf8(dir));
        QApplication::processEvents();
        QWidget* content = view->findChild<QWidget*>(QStringLiteral("builder-content"));
        QWidget* target = content ? content : view.get();
        target->adjustSize();
        const QPixmap picture = target->grab();
        picture.save(QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(name + ".png")));
    }

    BuilderPage* page = nullptr;
};

}  // namespace zarem::ui::quote_builder::testing
