// Each new screen drawn offscreen and checked for content; with
// ZAREM_SCREENSHOT_DIR set the pictures are kept for a reviewer.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/pickers/catalog_picker.h"
#include "ui/quote_builder/pickers/customer_picker.h"

namespace zarem::ui::quote_builder {
namespace {

// Runs the event loop for the whole time given rather than returning at the first idle moment, so
// that work posted late, such as a load result or a follow-up repaint, is handled too.
void settle(int ms = 120) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shows the widget, lets layout and painting finish, then grabs it. Blankness is judged by colour
// count: every fifth pixel in both directions is sampled, and more than four distinct colours are
// required, which an empty background does not reach.
void check_and_keep(QWidget& w, const char* name) {
    // A widget narrower than 400 is widened to 1100 so that its columns have room; a wider one,
    // such as a dialog with its own size, keeps its width. The height is 640 in either case.
    w.resize(w.width() < 400 ? 1100 : w.width(), 640);
    w.show();
    settle();
    const QImage shot = w.grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 5)
        for (int x = 0; x < shot.width(); x += 5) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4u) << name << " looks blank";
    // An empty variable counts as unset. The name becomes the file name, so two screens with the
    // same name would overwrite each other's picture.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        shot.save(QString::fromUtf8(out) + "/" + name + ".png");
}

// Feeds each screen made-up rows and fakes in place of storage, so no database is needed. The
// check is an EXPECT, so one blank screen does not stop the others from being drawn.
TEST(ListScreens, EveryNewScreenDrawsSomething) {
    std::vector<Quote> quotes;
    for (int i = 0; i < 8; ++i) {
        Quote q;
        q.id = 8 - i;
        q.quote_code = "BG-2026030" + std::to_string(i + 1) + "-001";
        q.customer_name = i % 2 ? "Công ty TNHH Hòa Phát" : "Công ty CP Minh Long";
        // Eight rows over five values: the statuses run 0 to 4 and then 0 to 2, so each of the
        // five is drawn at least once.
        q.status = static_cast<QuoteStatus>(i % 5);
        q.issue_date = "2026-03-0" + std::to_string(i + 1);
        q.total_amount = 12'500'000 + i * 1'000'000;
        q.sender_name = "Lan";
        quotes.push_back(q);
    }
    QuoteListPanel quote_panel({{}, {}, {}, [] { return false; }});
    quote_panel.set_user(UserRole::Manager, "u1");
    quote_panel.set_rows(quotes, "2026-03-10");
    check_and_keep(quote_panel, "quote-list");

    std::vector<b2b::SalesOrderListRow> orders(4);
    const char* statuses[] = {"confirmed", "partially_delivered", "delivered", "cancelled"};
    for (int i = 0; i < 4; ++i) {
        orders[i].order.id = 4 - i;
        orders[i].order.so_code = "SO-2026031" + std::to_string(i);
        orders[i].order.customer_name = "Công ty TNHH Hòa Phát";
        orders[i].order.status = statuses[i];
        orders[i].order.total_amount = 30'000'000;
        orders[i].order.tot_ord = 10;
        // Delivered amounts of 0, 3, 6 and 9 out of 10 give every row a different progress to
        // draw.
        orders[i].order.tot_del = i * 3;
        orders[i].order.created_at = "2026-03-10T08:00:00Z";
    }
    SoListPanel so_panel({{}, {}, {}, [] { return false; }});
    so_panel.set_role(UserRole::Sales);
    so_panel.set_rows(orders, {});
    check_and_keep(so_panel, "so-list");

    CustomerPickerStorage customers;
    // The picker gets its rows from these functions, so the default-constructed database handle is
    // never read by them. The search fake finds nothing; the rows in the picture come from the
    // list function.
    customers.list = [](const db::SharedDatabase&) -> Result<std::vector<Customer>> {
        std::vector<Customer> out(3, new_empty_customer());
        for (int i = 0; i < 3; ++i) {
            out[i].id = i + 1;
            out[i].name = "Nguyễn Văn " + std::string(1, char('A' + i));
            out[i].company_name = "Công ty Minh Long";
            out[i].address = "12 Lê Lợi, Quận 1";
        }
        return out;
    };
    customers.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<Customer>> {
        return std::vector<Customer>{};
    };
    CustomerPickerDialog customer_picker(db::SharedDatabase{}, "", "", {}, customers);
    check_and_keep(customer_picker, "customer-picker");

    CatalogPickerStorage catalog;
    catalog.list = [](const db::SharedDatabase&) -> Result<std::vector<CatalogItem>> {
        CatalogItem c;
        c.id = 1;
        c.sku = "VAN-24V";
        c.name = "Van điện từ 24V";
        c.unit = "Cái";
        c.sell_price = 450'000;
        c.stock_qty = 12;
        return std::vector<CatalogItem>{c};
    };
    catalog.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<CatalogItem>> {
        return std::vector<CatalogItem>{};
    };
    catalog.last_prices = [](const db::SharedDatabase&) { return LastSoldPriceMap{}; };
    CatalogPickerDialog catalog_picker(db::SharedDatabase{}, catalog, {});
    check_and_keep(catalog_picker, "catalog-picker");

    // Built without a parent, so no other widget will delete it and the test has to do so after
    // the picture is taken.
    ConfirmDialog* confirm = build_delete_quote_dialog(nullptr, "BG-7.2", {});
    check_and_keep(*confirm, "confirm-delete-quote");
    delete confirm;
}

}  // namespace
}  // namespace zarem::ui::quote_builder
