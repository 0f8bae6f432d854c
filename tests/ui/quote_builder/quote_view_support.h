#pragma once
// Shared pieces of the quotations view tests: waiting for background
// results, a view over a temp database with loaders that answer at once, and
// toasts of the view's window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {

// Set-up of the open quotation as a caller outside the builder does it: a
// copy changed and set back. Beside the builder's own type, so they are found
// from any test's namespace.
template <class Change>
void change_open_quote(QuoteBuilder& builder, Change&& change) {
    Quote quote = builder.quote();
    change(quote);
    builder.set_quote(std::move(quote));
}

template <class Change>
void change_open_lines(QuoteBuilder& builder, Change&& change) {
    std::vector<QuoteItem> lines = builder.lines();
    change(lines);
    builder.set_lines(std::move(lines));
}

}  // namespace zarem::ui::quote_builder

namespace zarem::ui::quote_builder::testing {

template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Lets every queued background result and redraw arrive.
inline void settle(int ms = 20) {
    wait_until([] { return false; }, ms);
    background_pool().waitForDone(2000);
    wait_until([] { return false; }, 20);
}

inline std::vector<std::string> toast_texts(QWidget* view) {
    std::vector<std::string> out;
    for (ToastWidget* t : ToastHost::for_window(view)->toasts()) out.push_back(t->message().toStdString());
    return out;
}

// Loaders that answer at once with nothing, so a test only sets the ones it watches.
inline QuotesLoaders quiet_loaders() {
    QuotesLoaders l;
    l.quote_list = [](const db::SharedDatabase&, UserRole, const std::string&) {
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    l.sales_orders = [](const db::SharedDatabase&, UserRole, const std::string&) {
        return Result<SoListLoad>(SoListLoad{});
    };
    l.sourcing = [](const db::SharedDatabase&, UserRole, const std::string&, bool) {
        return Result<std::vector<SourcingRequest>>(std::vector<SourcingRequest>{});
    };
    l.builder_stock = [](const db::SharedDatabase&) { return AvailableStockMap{}; };
    l.open_quote_refresh = [](const db::SharedDatabase&, UserRole, std::int64_t, bool, bool) {
        return OpenQuoteRefresh{};
    };
    l.new_quote_defaults = [](const db::SharedDatabase&) {
        return NewQuoteDefaults{default_company_settings(), "BG-20250307-001"};
    };
    l.customer_for_new_quote = [](const db::SharedDatabase&, std::int64_t) {
        return std::optional<Customer>{};
    };
    l.customer_credit = [](const db::SharedDatabase&, std::int64_t, UserRole, const std::string&) {
        return std::optional<b2b::CustomerCreditSummary>{};
    };
    l.thumbnails = [](const db::SharedDatabase&, const std::vector<std::string>&) { return ThumbnailMap{}; };
    return l;
}

class QuoteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = test::open_test_database(dir, "quotes.db", StorageMode::Offline);
        view = std::make_unique<QuotesView>(database);
        view->loaders = quiet_loaders();
        view->resize(900, 600);
    }
    void TearDown() override {
        settle(20);
        view.reset();
    }

    QuoteItem line(std::string name, double qty, std::int64_t price) {
        QuoteItem l;
        l.item_name = std::move(name);
        l.quantity = qty;
        l.unit_price = price;
        l.line_total = line_total_for(price, qty);
        return l;
    }
    // A quotation open in the builder with `count` lines, rows built.
    void open_lines(std::size_t count, std::int64_t quote_id = 0) {
        change_open_quote(view->builder(), [&](Quote& q) { q.id = quote_id; });
        std::vector<QuoteItem> lines;
        for (std::size_t i = 0; i < count; ++i)
            lines.push_back(line("Hàng " + std::to_string(i + 1), 1.0 + i, 1000 * (i + 1)));
        renumber_quote_lines(lines);
        view->builder().set_lines(std::move(lines));
        rebuild_line_inputs_for_page(*view);
    }
    QLineEdit* qty_input(std::size_t i) {
        return view->findChild<QLineEdit*>(QString::fromStdString("line-qty-input-" + std::to_string(i)));
    }
    QLineEdit* price_input(std::size_t i) {
        return view->findChild<QLineEdit*>(QString::fromStdString("line-price-input-" + std::to_string(i)));
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database;
    std::unique_ptr<QuotesView> view;
};

}  // namespace zarem::ui::quote_builder::testing
