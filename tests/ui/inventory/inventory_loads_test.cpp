// The read-only loads of the warehouse view over a real database file.
#include <optional>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/catalog.h"
#include "ui/inventory/inventory_loads.h"
#include "ui/inventory/stock_search_rows.h"

namespace zarem::ui::inventory {
namespace {

// Seeds a fresh offline database with two items and the movements, orders and tickets around them,
// then runs the loads and checks what comes back. The full load returns lists with parallel search
// texts, plus index lists of the rows that pass a filter, so the checks reach rows through those
// indexes. Some tests compare the full load with the single reads it has to agree with; others
// drop a table to see whether the load fails or goes on and names the read in failed_reads.
// googletest builds a new fixture for each test, so dropped tables don't reach the next one.
class InventoryLoadsTest : public ::testing::Test {
protected:
    // Runs one or more SQL statements and fails with the database's own error text. The lock is a
    // local, so it is given up on return and the loads can take it afterwards. A failed ASSERT
    // leaves only this function: called from SetUp it keeps the test body from running, called
    // from a test body it does not stop that body.
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        auto r = (*db)->exec(sql);
        ASSERT_TRUE(r) << r.error().full_text();
    }
    // The rows are chosen for their edge cases, and the counts below depend on them. One status
    // and one linkless SKU carry blanks and a different case, one order line has the item's name
    // but another SKU, and one has nothing reserved. The lines of ticket 1 are split by a line of
    // ticket 2, so grouping by ticket cannot rely on neighbouring rows.
    void SetUp() override {
        exec("INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty, min_stock_qty, cost_price) VALUES "
             "(1, 'VAN-01', 'Van bướm', 10, 4, 0, 1000), (2, 'BOM-02', 'Máy bơm', 0, 0, 0, 500);"
             "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
             "reference_code, note, created_at, event_id) VALUES "
             "(1, 'VAN-01', 'Van bướm', 'po_receipt', 5, 5, 'PO-0001', 'NCC Minh Phát', '2025-03-01 08:00:00', 'e1'),"
             "(1, 'VAN-01', 'Van bướm', 'adjust', 5, 10, 'KK-1', 'Kiểm kê', '2025-03-05 08:00:00', 'e2'),"
             "(2, 'BOM-02', 'Máy bơm', 'out', -1, 0, 'X-1', 'Xuất lẻ', '2025-03-06 08:00:00', 'e3');"
             "INSERT INTO sales_orders (id, so_code, customer_name, status, created_by_id, reservation_expires_at) VALUES "
             "(1, 'SO-1', 'Ánh Dương', 'confirmed', 'u-1', '2025-03-20'),"
             "(2, 'SO-2', 'Minh An', ' COMPLETED ', 'u-1', ''),"
             "(3, 'SO-3', 'Hải Nam', 'confirmed', 'u-2', '');"
             "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty, "
             "delivered_qty) VALUES "
             "(1, 1, 'VAN-01', 'Van', 5, 3, 1), (1, NULL, ' van-01 ', 'x', 2, 1, 0), (1, NULL, 'OTHER', 'Van bướm', 2, 2, 0),"
             "(1, 1, 'VAN-01', 'Van', 4, 0, 0), (2, 1, 'VAN-01', 'Van', 1, 1, 0), (3, 1, 'VAN-01', 'Van', 6, 2, 0);"
             "INSERT INTO rma_tickets (id, rma_code, ticket_type, status, customer_name) VALUES "
             "(1, 'RMA-1', 'warranty_repair', 'received', 'Ánh Dương'), (2, 'RMA-2', 'rtv', 'received', '');"
             "INSERT INTO rma_ticket_items (rma_id, sku, item_name, qty) VALUES "
             "(1, 'PLC-7', 'Bộ điều khiển', 1), (2, 'X', 'Y', 1), (1, 'PLC-8', 'Cảm biến', 2);");
    }

    // Must stay above the database: members are destroyed in reverse order, so the database goes
    // first and its directory after it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
};

TEST_F(InventoryLoadsTest, FullLoadFiltersMasksAndGroupsTheTicketLines) {
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    // Low keeps BOM-02, which has no stock. VAN-01 has 10 - 4 = 6 available against a minimum of 0
    // and is left out.
    r.stock_filter = StockPillFilter::Low;
    r.ledger_limit = 2;
    // Typed without accents; it has to find the note "Kiểm kê" of the movement KK-1.
    r.ledger_search = "kiem ke";
    r.load_suppliers = true;
    auto data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data) << data.error().full_text();
    EXPECT_EQ(data->stock.items.size(), 2u);
    ASSERT_EQ(data->stock.filtered.size(), 1u);
    EXPECT_EQ(data->stock.items[data->stock.filtered[0]].sku, "BOM-02");
    // The figures cover both items although the filter shows one: 10 * 1000 + 0 * 500 = 10000.
    EXPECT_EQ(data->stock.kpis.stock_value, 10000);
    EXPECT_EQ(data->ledger.movements.size(), 2u);  // the limit
    ASSERT_EQ(data->ledger.filtered.size(), 1u);
    // The filtered entries are positions in the movement list, and the masked rows use the same
    // positions.
    EXPECT_EQ(data->ledger.prepared.masked[data->ledger.filtered[0]].reference_code, "KK-1");
    EXPECT_EQ(data->rma_tickets.size(), 2u);
    ASSERT_EQ(data->rma_items_by_ticket.at(1).size(), 2u);
    EXPECT_EQ(data->rma_items_by_ticket.at(1)[1].sku, "PLC-8");
    EXPECT_EQ(data->rma_haystacks.size(), 2u);
    EXPECT_EQ(data->rma_tickets[1].id, 1);  // newest first
    // The search texts run parallel to the tickets, so position 1 belongs to ticket 1. The words
    // come from its second line, "Cảm biến", in folded form.
    EXPECT_NE(data->rma_haystacks[1].find("cam bien"), std::string::npos);
    EXPECT_TRUE(data->failed_reads.empty());
    EXPECT_EQ(data->credit_control_mode, "soft");

    // Sales: masked ledger, own orders only, nothing for a blank user.
    r.role = UserRole::Sales;
    r.user_id = "u-1";
    r.ledger_search = "";
    // Without the limit all three movements come back, the receipt PO-0001 among them, so the
    // masking check below has a row to work on. The cleared search keeps that row in the filtered
    // list too.
    r.ledger_limit.reset();
    r.load_suppliers = false;
    data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data);
    // SO-1 and SO-2 were created by u-1; SO-3 belongs to u-2.
    EXPECT_EQ(data->sales_orders.size(), 2u);
    for (std::size_t i : data->ledger.filtered) {
        EXPECT_NE(data->ledger.prepared.masked[i].reference_code, "PO-0001");
        EXPECT_EQ(data->ledger.prepared.masked[i].unit_cost, 0);
    }
    // A user id of blanks counts as no user: a Sales role without an id gets empty lists, not
    // everybody's orders and tickets.
    r.user_id = "  ";
    data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->sales_orders.empty());
    EXPECT_TRUE(data->rma_tickets.empty());
}

TEST_F(InventoryLoadsTest, AFailedSecondaryReadIsNamedAndTheTicketsStay) {
    // Only the lines are gone, so the ticket headers can still be read. The load succeeds, keeps
    // both tickets and reports the missing part by its display name, which is compared word for
    // word.
    exec("DROP TABLE rma_ticket_items");
    InventoryLoadRequest r;
    r.role = UserRole::Manager;
    auto data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data) << data.error().full_text();
    EXPECT_EQ(data->rma_tickets.size(), 2u);
    EXPECT_TRUE(data->rma_items_by_ticket.empty());
    EXPECT_EQ(data->failed_reads, std::vector<std::string>{"dòng hàng RMA"});
}

TEST_F(InventoryLoadsTest, FullLoadGivesWhatItsReadsGiveOneByOne) {
    exec("INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date, status) VALUES "
         "(1, 'DN-1', 1, 'SO-1', 'Ánh Dương', '2025-03-07', 'delivered'), "
         "(2, 'DN-2', 3, 'SO-3', 'Hải Nam', '2025-03-08', 'pending_dispatch');"
         "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty, serial_numbers) VALUES "
         "(2, 6, 'VAN-01', 'Van bướm', 1, '[\"SN-77\"]'), (1, 1, 'VAN-01', 'Van', 1, '[]');");
    // No search, a plain word, and a query with a blank where the SKU BOM-02 has a dash.
    for (const char* search : {"", "van", "bom 02"}) {
        SCOPED_TRACE(search);
        InventoryLoadRequest r;
        r.role = UserRole::Admin;
        r.stock_search = search;
        auto data = load_inventory_view_data_task(database, r);
        ASSERT_TRUE(data) << data.error().full_text();
        auto stock = load_stock_list(database, StockPillFilter::All, search);
        ASSERT_TRUE(stock);
        EXPECT_EQ(data->stock.filtered, stock->filtered);
        ASSERT_EQ(data->stock.search_rows.size(), stock->search_rows.size());
        for (std::size_t i = 0; i < stock->search_rows.size(); ++i) {
            // Both forms of the search text are compared, the joined one and the compact one,
            // since a difference in either could change later searches without showing in the
            // filtered list of this query.
            EXPECT_EQ(data->stock.search_rows[i].joined, stock->search_rows[i].joined);
            EXPECT_EQ(data->stock.search_rows[i].compact_joined, stock->search_rows[i].compact_joined);
        }
        EXPECT_EQ(data->stock.kpis.item_count, stock->kpis.item_count);
        EXPECT_EQ(data->stock.kpis.stock_value, stock->kpis.stock_value);
        auto notes = b2b::list_delivery_notes_scoped(database, UserRole::Admin, "");
        ASSERT_TRUE(notes);
        ASSERT_EQ(data->delivery_notes.size(), notes->size());
        ASSERT_EQ(data->delivery_note_haystacks.size(), notes->size());
        for (std::size_t i = 0; i < notes->size(); ++i) {
            EXPECT_EQ(data->delivery_notes[i].note.dn_code, (*notes)[i].note.dn_code);
            EXPECT_EQ(data->delivery_note_haystacks[i],
                      fold_vietnamese_letters(delivery_note_search_haystack((*notes)[i])));
        }
        // The serial number is only on the line of DN-2, so this also fixes that DN-2 comes first
        // in the list.
        EXPECT_NE(data->delivery_note_haystacks[0].find("sn-77"), std::string::npos);
        EXPECT_EQ(data->sales_orders.size(), 3u);
    }
}

TEST_F(InventoryLoadsTest, TheOpenTabsListIsHandedOverBeforeTheOtherTabsAreRead) {
    struct Case {
        const char* name;
        bool stock;  // the stock tab open, else the ledger
    };
    for (const Case c : {Case{"stock tab", true}, Case{"ledger tab", false}}) {
        InventoryLoadRequest r;
        r.role = UserRole::Admin;
        // Narrows the stock list to VAN-01, so the filtered list handed over early differs from
        // the full one and comparing it means something.
        r.stock_search = "van";
        std::optional<StockListData> early_stock;
        std::optional<LedgerData> early_ledger;
        // The orders are among the later reads: when the list is handed
        // over, a write to them is not yet seen by the load.
        int orders_when_handed = -1;
        auto count_orders = [&] {
            auto orders = b2b::list_sales_orders_scoped(database, UserRole::Admin, "");
            return orders ? static_cast<int>(orders->size()) : -2;
        };
        if (c.stock)
            r.stock_ready = [&](const StockListData& d) {
                // The list arrives by reference, so it is copied here to be compared after the
                // load has returned.
                early_stock = d;
                orders_when_handed = count_orders();
            };
        else
            r.ledger_ready = [&](const LedgerData& d) {
                early_ledger = d;
                orders_when_handed = count_orders();
            };
        auto data = load_inventory_view_data_task(database, r);
        ASSERT_TRUE(data) << c.name << ": " << data.error().full_text();
        EXPECT_EQ(orders_when_handed, 3) << c.name;
        if (c.stock) {
            ASSERT_TRUE(early_stock) << c.name;
            // Only the callback that was set may fire; the other list stays empty.
            EXPECT_FALSE(early_ledger) << c.name;
            EXPECT_EQ(early_stock->items.size(), data->stock.items.size()) << c.name;
            EXPECT_EQ(early_stock->filtered, data->stock.filtered) << c.name;
            EXPECT_EQ(early_stock->kpis.stock_value, data->stock.kpis.stock_value) << c.name;
        } else {
            ASSERT_TRUE(early_ledger) << c.name;
            EXPECT_FALSE(early_stock) << c.name;
            EXPECT_EQ(early_ledger->movements.size(), data->ledger.movements.size()) << c.name;
            EXPECT_EQ(early_ledger->filtered, data->ledger.filtered) << c.name;
        }
        EXPECT_EQ(data->sales_orders.size(), 3u) << c.name;
    }
}

// Enough items that the records are built and folded in several runs on
// threads: the stock list's rows and filter are those of one run over the
// catalog as the record reader lists it.
TEST_F(InventoryLoadsTest, StockListBuiltInRunsIsTheListFoldedInOneRun) {
    // Adds the ids 3 to 20002, which with the two fixture items makes 20002. Stock is i % 9
    // against a minimum of 5, so the Low filter takes some rows and leaves others. The categories
    // change in blocks of hundreds of rows, while the brands are scattered, so neighbouring rows
    // and runs differ in their text.
    exec("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 20002) "
         "INSERT INTO catalog_items (id, sku, name, category, min_stock_qty, stock_qty, bin_location, description, "
         "custom_fields) SELECT i, printf('VT-%05d', i), 'Van bướm inox DN' || (i % 7), "
         "CASE WHEN i % 1000 < 600 THEN 'Van công nghiệp' ELSE 'Đồng hồ' END, 5, i % 9, 'Kệ A' || (i / 300), "
         "CASE WHEN i % 3 = 0 THEN 'Hàng nhập khẩu' ELSE '' END, "
         "CASE WHEN i % 11 = 0 THEN '{\"brand\":\"Omron ' || (i % 4) || '\"}' ELSE '{}' END FROM n");
    // The second query needs words from the category and from the brand, which is set only where i
    // divides by 11. The third leaves out the dash of the SKU: it fits VT-01230 to VT-01239, and
    // of these 01233 to 01238 have a stock of 0 to 5 and pass the Low filter.
    for (const char* search : {"", "dong ho omron 3", "vt0123"}) {
        SCOPED_TRACE(search);
        auto stock = load_stock_list(database, StockPillFilter::Low, search);
        ASSERT_TRUE(stock) << stock.error().full_text();
        auto items = db::list_catalog_items(database);
        ASSERT_TRUE(items);
        ASSERT_EQ(stock->items.size(), 20002u);
        ASSERT_EQ(stock->items.size(), items->size());
        const auto one_run = prepare_stock_search_rows(*items, items->size());
        ASSERT_EQ(stock->search_rows.size(), one_run.size());
        for (std::size_t i = 0; i < one_run.size(); ++i) {
            // ASSERT and not EXPECT, so that one shifted row ends the test at once and does not
            // print thousands of failures.
            ASSERT_EQ(stock->items[i].id, (*items)[i].id);
            ASSERT_EQ(stock->search_rows[i].joined, one_run[i].joined) << i;
            ASSERT_EQ(stock->search_rows[i].compact_joined, one_run[i].compact_joined) << i;
        }
        EXPECT_EQ(stock->filtered, filter_stock_rows(*items, one_run, StockPillFilter::Low, search));
        // Two empty lists would also be equal, so each query has to find something.
        EXPECT_FALSE(stock->filtered.empty());
    }
}

TEST_F(InventoryLoadsTest, FailedOrderAndNoteReadsAreNamedInTheirOrder) {
    // The note gives the read a header whose lines can no longer be fetched. Unlike the tickets,
    // which survive the loss of their lines, the notes are then left out altogether, search texts
    // included.
    exec("INSERT INTO delivery_notes (id, dn_code, so_id) VALUES (1, 'DN-1', 1);"
         "DROP TABLE delivery_note_items; DROP TABLE sales_order_items;");
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    auto data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data) << data.error().full_text();
    // The comparison is by position as well: orders are named before delivery notes.
    EXPECT_EQ(data->failed_reads, (std::vector<std::string>{"đơn hàng", "phiếu xuất kho"}));
    EXPECT_TRUE(data->delivery_notes.empty());
    EXPECT_TRUE(data->delivery_note_haystacks.empty());
    EXPECT_EQ(data->stock.items.size(), 2u);
}

TEST_F(InventoryLoadsTest, ACatalogOrLedgerFailureFailsTheLoad) {
    // The movements are a primary read: their loss is an error of the whole load and not an entry
    // in failed_reads. The stock list alone does not need them and still loads.
    exec("DROP TABLE inventory_movements");
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    EXPECT_FALSE(load_inventory_view_data_task(database, r));
    EXPECT_TRUE(load_stock_list(database, StockPillFilter::All, ""));
    EXPECT_FALSE(load_stock_ledger(database, "", "", std::nullopt, LedgerTypeFilter::All, UserRole::Admin, ""));
}

TEST_F(InventoryLoadsTest, LedgerLoadAppliesDatesAndTheStocktakeQuery) {
    auto l = load_stock_ledger(database, "2025-03-02", "2025-03-06", std::nullopt, LedgerTypeFilter::All,
                               UserRole::Admin, "");
    ASSERT_TRUE(l);
    // Both end dates count. The movement of 6 March is stamped 08:00, so the end date has to cover
    // that whole day; the receipt of 1 March falls before the range.
    EXPECT_EQ(l->movements.size(), 2u);
    // The type query is given in capitals and still has to find the stored "adjust".
    l = load_stock_ledger(database, "", "", std::string("ADJUST"), LedgerTypeFilter::Adjust, UserRole::Admin, "");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->movements.size(), 1u);
    EXPECT_EQ(l->movements[0].reference_code, "KK-1");
}

TEST_F(InventoryLoadsTest, StockCardReservationsByLinkOrSkuOnOpenOrders) {
    // The four fields are item id, SKU, role and user id.
    StockCardRequest r{1, "VAN-01", UserRole::Admin, ""};
    auto card = load_stock_card_task(database, r);
    ASSERT_TRUE(card) << card.error().full_text();
    EXPECT_EQ(card->movements.size(), 2u);
    ASSERT_EQ(card->reservations.size(), 2u);  // SO-2 is completed
    // SO-1: the linked line and the unlinked line with the same SKU; the line
    // without a reservation and the one matching only by name are left out.
    EXPECT_EQ(card->reservations[0].so_code, "SO-3");
    EXPECT_EQ(card->reservations[1].so_code, "SO-1");
    // Reserved 3 + 1 = 4, ordered 5 + 2 = 7, delivered 1 + 0 = 1. Counting the line without a
    // reservation would raise ordered to 11, and the line with the SKU OTHER would add 2 to both.
    EXPECT_DOUBLE_EQ(card->reservations[1].reserved_qty, 4.0);
    EXPECT_DOUBLE_EQ(card->reservations[1].ordered_qty, 7.0);
    EXPECT_DOUBLE_EQ(card->reservations[1].delivered_qty, 1.0);
    EXPECT_EQ(card->reservations[1].reservation_expires_at, "2025-03-20");

    r.role = UserRole::Sales;
    r.user_id = "u-2";
    card = load_stock_card_task(database, r);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->reservations.size(), 1u);
    EXPECT_EQ(card->reservations[0].so_code, "SO-3");
    // A blank SKU must not act as a match for unlinked lines. The user id is still u-2, yet SO-1
    // is back, so the id does not narrow an Admin's list.
    r.sku = "  ";
    r.role = UserRole::Admin;
    card = load_stock_card_task(database, r);
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->reservations[1].reserved_qty, 3.0);  // no SKU: links only
}

TEST_F(InventoryLoadsTest, SettingsFallbackAndWhatEndsEachLoad) {
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    // The first statement makes sure that row 1 exists, otherwise the update would change nothing.
    exec("INSERT OR IGNORE INTO company_settings (id) VALUES (1);"
         "UPDATE company_settings SET bank_fee_tolerance_vnd = -5, credit_control_mode = 'strict' WHERE id = 1");
    auto data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->credit_control_mode, "strict");
    EXPECT_EQ(data->bank_fee_tolerance_vnd, 0);  // a negative tolerance reads 0
    // With no settings row the load still succeeds and falls back to fixed defaults.
    exec("DELETE FROM company_settings");
    data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->credit_control_mode, "soft");
    EXPECT_EQ(data->bank_fee_tolerance_vnd, 50000);

    // The stock card: the orders degrade, the movements end it.
    exec("PRAGMA foreign_keys = OFF; DROP TABLE sales_order_items");
    auto card = load_stock_card_task(database, {1, "VAN-01", UserRole::Admin, ""});
    ASSERT_TRUE(card) << card.error().full_text();
    EXPECT_EQ(card->movements.size(), 2u);
    EXPECT_TRUE(card->reservations.empty());
    data = load_inventory_view_data_task(database, r);
    ASSERT_TRUE(data);  // the orders degrade the full load too, and are named
    EXPECT_FALSE(data->failed_reads.empty());
    // Without the catalog there is no stock list, and the full load ends with an error instead of
    // degrading.
    exec("DROP TABLE catalog_items");
    EXPECT_FALSE(load_inventory_view_data_task(database, r));
    exec("DROP TABLE inventory_movements");
    EXPECT_FALSE(load_stock_card_task(database, {1, "VAN-01", UserRole::Admin, ""}));
}

}  // namespace
}  // namespace zarem::ui::inventory
