/*
 * Gives dialog tests a known starting state and ways to look at the result. The fixture clears the
 * cloud hooks, installs the dialogs, stores an offline session and shows the view; a test then
 * acts on the view and checks widgets, toasts or database text. The database helpers report
 * failures through gtest, so callers need not check for errors themselves.
 */
#pragma once
// Shared pieces of the order dialog tests: a view over a seeded temp
// database, the dialogs found by object name, stored sessions and a
// snapshot of the tables a refused write must leave alone.
#include <QApplication>
#include <QPushButton>

#include <sqlite3.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"

namespace zarem::ui::quote_builder::testing {

// Hidden windows are skipped, so a dialog that was closed but not yet deleted counts as gone.
inline QWidget* find_dialog(const char* id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(id) && w->isVisible()) return w;
    return nullptr;
}

// A signed-in session has the Sales role; without sign-in the token and user fields keep their
// defaults.
inline void store_session(bool online, bool signed_in) {
    cloud::CloudSession s;
    s.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
    s.project_url = "https://demo.supabase.co";
    s.publishable_key = "pk";
    if (signed_in) {
        s.access_token = "tok";
        s.refresh_token = "ref";
        s.user_id = "u-1";
        s.user_email = "sales@cty.vn";
        s.role = UserRole::Sales;
    }
    ASSERT_TRUE(cloud::save_cloud_session(s));
}

class OrderDialogTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        // Cleared here and again in TearDown, so hooks set by one test do not reach the next.
        cloud::set_cloud_rpc_calls({});
        install_quote_view_dialogs(*view);
        store_session(false, false);
        view->show();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        cloud::set_cloud_rpc_calls({});
    }
    void exec(std::string_view sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        // ASSERT leaves just this helper. In a test body the test carries on after a failure;
        // during SetUp gtest skips the body.
        ASSERT_TRUE(done) << done.error().full_text() << " in " << sql;
    }
    std::string text(std::string_view sql) {
        auto db = db::lock_database(database);
        // The query is wrapped as a scalar subquery, so it must yield one column and carry no
        // closing semicolon. A REAL 1 reads as "1.0", an INTEGER as "1100000".
        EXPECT_TRUE(db);
        // Any column type reads as its text.
        auto v = (*db)->query_text("SELECT CAST((" + std::string(sql) + ") AS TEXT)");
        EXPECT_TRUE(v) << v.error().message;
        return v && *v ? **v : std::string("<none>");
    }
    // Every row of the tables an order dialog may write.
    std::string snapshot() {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        std::string out;
        for (const char* t : {"sales_orders", "sales_order_items", "delivery_notes", "delivery_note_items",
                              "catalog_items", "inventory_movements", "payment_records"}) {
            out += std::string("#") + t + "\n";
            // A fixed row order lets snapshots from before and after an action be compared as
            // plain strings.
            auto st = (*db)->prepare(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
            EXPECT_TRUE(st);
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    // sqlite3_column_text returns a null pointer for SQL NULL, which must not be
                    // appended to a string.
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
    b2b::SalesOrderBundle bundle(std::int64_t so_id) {
        auto b = b2b::load_sales_order_with_customer_locked(database, so_id);
        EXPECT_TRUE(b && *b);
        // On failure an empty bundle is returned, so the caller has an object to work with while
        // the failure is already recorded.
        return b && *b ? **b : b2b::SalesOrderBundle{};
    }
    QPushButton* next_step_button() {
        // Matches the name by prefix because its ending varies, and returns the first hit among
        // the window's toasts.
        for (ToastWidget* t : ToastHost::for_window(view.get())->toasts())
            for (QPushButton* b : t->findChildren<QPushButton*>())
                if (b->objectName().startsWith(QStringLiteral("toast-next-step-"))) return b;
        return nullptr;
    }
};

}  // namespace zarem::ui::quote_builder::testing
