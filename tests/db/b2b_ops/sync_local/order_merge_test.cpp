// The order groups of the document merge on a real database file: sales
// orders with their lines, purchase orders whose lines keep their ids, and
// goods receipts re-pointed at local lines.
#include "db/b2b_ops/sync_local/order_merge.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "models/json_columns.h"
#include "support/test_support.h"
#include "utils/text.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// A pulled line carries its cloud id in `id`, and the merge keys `so_item_by_cloud_id` by that
// value. The cost and the VAT are set to values that show what happened to them: 700000 must turn
// into 0 in a merge restricted to sales, and 150 must come through on a sales line although the
// purchase order test expects the same 150 to be cut to 100.
SalesOrderItem so_line(std::int64_t cloud_id, std::string sku, std::string name, double ordered = 1) {
    SalesOrderItem l;
    l.id = cloud_id;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.ordered_qty = ordered;
    l.estimated_cost_price = 700000;
    l.vat_percent = 150;
    return l;
}

// Sets only what identifies and dates the order. Status, note, creator and the rest stay as the
// model leaves them, and the tests depend on that: an insert has to fill in defaults, while an
// update has to write the blanks over the local values.
PulledSalesOrder pulled_so(std::int64_t cloud_id, std::string code, std::string updated_at,
                           std::vector<SalesOrderItem> lines = {}) {
    PulledSalesOrder p;
    p.order.id = cloud_id;
    p.order.cloud_id = cloud_id;
    p.order.so_code = std::move(code);
    p.order.updated_at = std::move(updated_at);
    p.items = std::move(lines);
    return p;
}

// Unlike `so_line` it takes no cloud id, since these tests follow purchase lines by SKU, name,
// position and local id. A test that needs a link to a sales line sets `sales_order_item_id` to
// the cloud id of that line itself.
PurchaseOrderItem po_line(std::string sku, std::string name, double ordered = 1) {
    PurchaseOrderItem l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.ordered_qty = ordered;
    return l;
}

// The purchase counterpart of `pulled_so`: `id` and `cloud_id` hold the same number, and fields
// left unset reach the merge as the model's own defaults.
PulledPurchaseOrder pulled_po(std::int64_t cloud_id, std::string code, std::string updated_at,
                              std::vector<PurchaseOrderItem> lines = {}) {
    PulledPurchaseOrder p;
    p.order.id = cloud_id;
    p.order.cloud_id = cloud_id;
    p.order.po_code = std::move(code);
    p.order.updated_at = std::move(updated_at);
    p.items = std::move(lines);
    return p;
}

// GoogleTest builds a new fixture for each test, so each starts with its own database, empty maps
// and no links. A test installs only the link functions whose result it checks, and prepares its
// local rows with plain SQL before it calls `merge`.
class OrderMerge : public ::testing::Test {
protected:
    void SetUp() override { shared = test::open_test_database(dir); }

    // Runs the merge with the fixture's links and collects its id maps in `tables` and its refused
    // rows in `set_aside`. The defaults are the full role, which sees costs and purchasing; the
    // two flags are separate, so a test can hide costs and still let purchase orders through.
    Result<std::uint64_t> merge(const CloudDocumentTables& pulled, bool restrict_to_sales = false,
                                bool include_purchasing = true) {
        // Emptied before each run so that a test which merges several times reads the refusals of
        // the last run only. The loop over two runs further down expects exactly four entries each
        // time.
        set_aside.clear();
        return merge_pulled_orders_into_local(shared, pulled, links, restrict_to_sales, include_purchasing, tables,
                                              &set_aside);
    }
    // The first column of the first row, as text whatever its type.
    std::string q(const std::string& sql) { return text_of(shared, "SELECT CAST((" + sql + ") AS TEXT)"); }

    // Declared before `shared` because members are destroyed in reverse order: the database handle
    // goes first, and the directory that holds its file goes after it.
    test::TempDataDir dir;
    SharedDatabase shared;
    OrderMergeLinks links;
    OrderMergeTables tables;
    SetAsideRows set_aside;
};

// One insert through the sales role. Negative paid and deposit amounts become 0, but a negative
// discount is kept at -3. Texts are trimmed, a blank status becomes `confirmed` and a blank
// deposit status `not_required`. On the lines, the quantity -2 becomes 0 and the blank unit
// becomes `Cái`.
TEST_F(OrderMerge, ANewSalesOrderTakesTheInsertDefaults) {
    exec(shared, "INSERT INTO customers (id, name) VALUES (7, 'Hòa Bình')");
    // Stands in for the customer matching done elsewhere: cloud customer 70 is local customer 7
    // and any other id is unknown. The 7 in the stored row therefore proves that the pulled id
    // went through the link and was not copied.
    links.customer = [](std::optional<std::int64_t> cloud_id, std::string_view) -> std::optional<std::int64_t> {
        if (cloud_id == 70) return 7;
        return std::nullopt;
    };
    CloudDocumentTables pulled;
    auto p = pulled_so(41, " SO-1 ", " 2027-01-02T00:00:00Z ", {so_line(901, " MAY-01 ", "Máy"), so_line(902, "", "Van", -2)});
    p.order.customer_id = 70;
    p.order.paid_amount = -5;
    p.order.discount_amount = -3;
    p.order.deposit_required = -1;
    p.order.created_by_id = " u1 ";
    p.items[1].unit = "  ";
    // The second order has no cloud id and a code of spaces only, so nothing identifies it. It
    // must be passed over without failing the run, which is why the count below is 1 and not 2.
    pulled.sales_orders = {p, pulled_so(0, "  ", "")};
    auto merged = merge(pulled, /*restrict_to_sales=*/true);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 1u);
    // `created_at` was not pulled, so it takes the trimmed `updated_at`. Joining with `||` gives
    // NULL as soon as one part is NULL, so this comparison also shows that none of these columns
    // was left NULL.
    EXPECT_EQ(q("SELECT so_code || '|' || cloud_id || '|' || customer_id || '|' || status || '|' || deposit_status || "
                "'|' || paid_amount || '|' || discount_amount || '|' || deposit_required || '|' || created_by_id || "
                "'|' || created_at || '|' || updated_at FROM sales_orders"),
              "SO-1|41|7|confirmed|not_required|0|-3|0|u1|2027-01-02T00:00:00Z|2027-01-02T00:00:00Z");
    // Sales sees no costs; VAT of a sales-order line is kept as pulled.
    EXPECT_EQ(q("SELECT group_concat(sku || ':' || unit || ':' || ordered_qty || ':' || estimated_cost_price || ':' || "
                "vat_percent, ',') FROM (SELECT * FROM sales_order_items ORDER BY id)"),
              "MAY-01:Cái:1.0:0:150,:Cái:0.0:0:150");
    // The local id is given out by the database, so it is read back and not assumed. The map must
    // lead from cloud id 41 to that row, because later documents find their local order through
    // it.
    const std::string local_order = q("SELECT id FROM sales_orders");
    EXPECT_EQ(tables.so_by_cloud_id.at(41), std::stoll(local_order));
    EXPECT_EQ(tables.so_item_by_cloud_id.size(), 2u);
}

// Traces the pairing order: SKU first, then name, then position, each local line being taken once.
// `z` finds 16 and `b` finds 12 whatever the case. `a` takes 11, the lower id of the two A lines,
// which leaves 13 for the next `A`. The line without a SKU finds 14 by its trimmed name. `NEW` is
// sixth, but the sixth local line, 16, is already taken, so it becomes a new row.
TEST_F(OrderMerge, AnUpdateWritesBlanksAndPairsLinesBySkuNameAndPosition) {
    exec(shared, "INSERT INTO sales_orders (id, so_code, cloud_id, status, deposit_status, note, created_by_id, "
                 "created_by_name, created_at, updated_at) VALUES (1, 'SO-1', 41, 'draft', 'paid', 'cũ', 'u1', 'Minh', "
                 "'2026-12-01', '2027-01-01T00:00:00Z')");
    exec(shared, "INSERT INTO sales_order_items (id, so_id, sku, item_name) VALUES "
                 "(11, 1, 'A', 'Alpha'), (12, 1, 'B', 'Beta'), (13, 1, 'A', 'Alpha 2'), (14, 1, '', 'Gamma'), "
                 "(15, 1, 'X', 'Cũ'), (16, 1, 'Z', 'Giữ lại')");
    CloudDocumentTables pulled;
    // Swapped SKUs, a repeated SKU, a match by name, and a new line whose
    // position holds a line already taken.
    pulled.sales_orders = {pulled_so(41, "SO-1", "2027-01-02T00:00:00Z",
                                     {so_line(900, "z", "?"), so_line(901, "b", "?"), so_line(902, "a", "?"),
                                      so_line(903, "A", "?"), so_line(904, "", " gamma "),
                                      so_line(905, "NEW", "Mới")})};
    // Made blank explicitly, because the creator is an exception to the rule that an update writes
    // blanks: `u1` and `Minh` have to survive while status, deposit status and note are emptied.
    pulled.sales_orders[0].order.created_by_id = "";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(q("SELECT status || '|' || deposit_status || '|' || note || '|' || created_by_id || '|' || "
                "created_by_name || '|' || created_at || '|' || cloud_id FROM sales_orders"),
              "|||u1|Minh|2026-12-01|41")
        << "blanks are written on update, creators and creation time kept";
    const IdMap expected = {{900, 16}, {901, 12}, {902, 11}, {903, 13}, {904, 14}};
    for (const auto& [cloud, local] : expected) EXPECT_EQ(tables.so_item_by_cloud_id.at(cloud), local) << cloud;
    // The SKU is stored with the spelling of the pulled line, lower case `b`. Ignoring case serves
    // the pairing only and does not change what is written.
    EXPECT_EQ(q("SELECT sku || '|' || item_name FROM sales_order_items WHERE id = 12"), "b|?");
    EXPECT_EQ(q("SELECT sku || '|' || item_name FROM sales_order_items WHERE id = 15"), "X|Cũ")
        << "a local line no pulled line took stays";
    EXPECT_GT(tables.so_item_by_cloud_id.at(905), 16);
    // Six local lines plus the one new line. A sales order update removes nothing, unlike a
    // purchase order, where a line left over is deleted.
    EXPECT_EQ(q("SELECT count(*) FROM sales_order_items"), "7");
}

// Two users each added a line to one order in the same second; the other's
// reached the cloud first and sits where this installation's own line is.
// The pulled order is applied (a tie, or newer), and the local line that
// names another item is kept beside the pulled one instead of being written
// over; a line without keys still pairs by its position.
TEST_F(OrderMerge, ALocalLineOfAnotherItemIsNotWrittenOverByPosition) {
    // `local_second` is put into the INSERT as it stands, so it must be two complete SQL literals
    // with their quotes. Each case differs from the others only in the local time, that second
    // line and the pulled lines.
    struct Case {
        const char* name;
        const char* local_updated_at;
        const char* local_second;  // sku, item_name of the local second line
        std::vector<SalesOrderItem> pulled;
        const char* lines;  // local lines after the merge, by id
    };
    const std::vector<Case> cases = {
        {"the same second: both added lines stay", "2027-01-02T00:00:00Z", "'DAY-01', 'Dây điện'",
         {so_line(901, "VAN-01", "Van"), so_line(902, "ONG-01", "Ống")}, "VAN-01:Van,DAY-01:Dây điện,ONG-01:Ống"},
        {"the cloud newer: both added lines stay", "2027-01-01T00:00:00Z", "'DAY-01', 'Dây điện'",
         {so_line(901, "VAN-01", "Van"), so_line(902, "ONG-01", "Ống")}, "VAN-01:Van,DAY-01:Dây điện,ONG-01:Ống"},
        {"another name without SKUs: kept", "2027-01-01T00:00:00Z", "'', 'Dây điện'",
         {so_line(901, "VAN-01", "Van"), so_line(902, "", "Ống")}, "VAN-01:Van,:Dây điện,:Ống"},
        {"a local line without keys pairs by position", "2027-01-01T00:00:00Z", "'', ''",
         {so_line(901, "VAN-01", "Van"), so_line(902, "ONG-01", "Ống")}, "VAN-01:Van,ONG-01:Ống"},
        {"the pulled line without keys pairs by position", "2027-01-01T00:00:00Z", "'DAY-01', 'Dây điện'",
         {so_line(901, "VAN-01", "Van"), so_line(902, "", "")}, "VAN-01:Van,:"},
    };
    for (const Case& c : cases) {
        // The cases reuse the fixed ids 1, 11 and 12, so the rows of the case before have to go
        // first or the inserts would collide.
        exec(shared, "DELETE FROM sales_order_items; DELETE FROM sales_orders");
        exec(shared, std::string("INSERT INTO sales_orders (id, so_code, cloud_id, status, updated_at) VALUES "
                                 "(1, 'SO-1', 41, 'confirmed', '") +
                         c.local_updated_at + "')");
        exec(shared, std::string("INSERT INTO sales_order_items (id, so_id, sku, item_name) VALUES "
                                 "(11, 1, 'VAN-01', 'Van'), (12, 1, ") +
                         c.local_second + ")");
        CloudDocumentTables pulled;
        pulled.sales_orders = {pulled_so(41, "SO-1", "2027-01-02T00:00:00Z", c.pulled)};
        auto merged = merge(pulled);
        ASSERT_TRUE(merged) << c.name << ": " << merged.error().full_text();
        // Sorting by id makes the result show where each line ended up: a kept local line comes
        // before the pulled one, since that one got a later id.
        EXPECT_EQ(q("SELECT group_concat(sku || ':' || item_name, ',') FROM (SELECT * FROM sales_order_items "
                    "ORDER BY id)"),
                  c.lines)
            << c.name;
        EXPECT_EQ(tables.so_item_by_cloud_id.at(901), 11) << c.name;
    }
}

// When the local copy wins, the merge still has work to do: it stores cloud id 41 on the order and
// works out which local line each pulled line stands for. It inserts and changes no lines. That is
// why the order counts as merged although its note stays `mới hơn`.
TEST_F(OrderMerge, ANewerLocalSalesOrderKeepsItsRowsButMapsItsLines) {
    // Made before creation keys: found by its code.
    exec(shared, "INSERT INTO sales_orders (id, so_code, note, updated_at, creation_key) VALUES (1, 'SO-1', 'mới hơn', "
                 "'2027-02-01T00:00:00Z', '')");
    test_sync::mark_edited_here(shared, "sales_orders", "id = 1");  // the newer copy holds an edit made here
    exec(shared, "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
                 "(11, 1, 'A', 'Alpha', 5), (12, 1, 'Q', 'Sửa nơi khác', 2)");
    // 902 may pair with row 12 here although both name an item and the names differ. Where the
    // pulled data is applied such a pair is refused, because the local line would be lost; here
    // the pairing only fills the map, and row 12 keeps its SKU `Q` and quantity 2.
    CloudDocumentTables pulled;
    // The second pulled line's SKU and name both changed elsewhere: it pairs
    // by position.
    pulled.sales_orders = {pulled_so(41, "SO-1", "2027-01-02T00:00:00Z",
                                     {so_line(901, "A", "x", 1), so_line(902, "B", "y"), so_line(903, "C", "z")})};
    pulled.sales_orders[0].order.note = "cũ";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 1u);
    EXPECT_EQ(q("SELECT note || '|' || cloud_id FROM sales_orders"), "mới hơn|41");
    EXPECT_EQ(q("SELECT group_concat(id || ':' || sku || ':' || ordered_qty) FROM sales_order_items"), "11:A:5.0,12:Q:2.0");
    // The whole map is compared, so it also shows that 903 has no entry: there is no third local
    // line, and none is created for an order that keeps its own lines. A later document that
    // refers to 903 finds no local line.
    EXPECT_EQ(tables.so_item_by_cloud_id, (IdMap{{901, 11}, {902, 12}}));
    EXPECT_EQ(tables.so_by_cloud_id.at(41), 1);
}

// Two orders share the code of a pulled order, and the creator decides. For SO-1 `me` meets
// `other`, so the local row keeps its note and gets no cloud id. For SO-2 both are `me`, so the
// local row takes the cloud data and id 42. PO-1 follows the same rule as SO-1.
TEST_F(OrderMerge, AnUnsyncedOrderOfAnotherCreatorUnderTheSameCodeIsLeftAlone) {
    // SO-2 was made before creation keys: its interrupted creation is still
    // known by its creator.
    exec(shared, "INSERT INTO sales_orders (id, so_code, note, created_by_id, updated_at, creation_key) VALUES "
                 "(1, 'SO-1', 'của tôi', 'me', '', ''), (2, 'SO-2', 'của tôi', 'me', '', '')");
    exec(shared, "INSERT INTO purchase_orders (id, po_code, note, created_by_id, updated_at) VALUES "
                 "(1, 'PO-1', 'của tôi', 'me', '')");
    CloudDocumentTables pulled;
    pulled.sales_orders = {pulled_so(41, "SO-1", "2027-01-02T00:00:00Z"), pulled_so(42, "SO-2", "2027-01-02T00:00:00Z")};
    pulled.sales_orders[0].order.created_by_id = "other";
    pulled.sales_orders[1].order.created_by_id = "me";  // an interrupted creation of mine
    pulled.sales_orders[1].order.note = "trên Cloud";
    pulled.purchase_orders = {pulled_po(51, "PO-1", "2027-01-02T00:00:00Z", {po_line("A", "Alpha")})};
    pulled.purchase_orders[0].order.created_by_id = "other";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    // Only SO-2 counts. The two pulled documents that met a foreign row under their code are not
    // counted as merged.
    EXPECT_EQ(*merged, 1u);
    EXPECT_EQ(q("SELECT note || '|' || COALESCE(cloud_id, 'none') FROM sales_orders WHERE id = 1"), "của tôi|none");
    EXPECT_EQ(q("SELECT note || '|' || cloud_id FROM sales_orders WHERE id = 2"), "trên Cloud|42");
    EXPECT_EQ(q("SELECT note || '|' || COALESCE(cloud_id, 'none') FROM purchase_orders"), "của tôi|none");
    EXPECT_EQ(q("SELECT count(*) FROM purchase_order_items"), "0");
    // A pulled order that was not placed must be missing from the maps. If 41 led to local order
    // 1, documents that follow would be attached to someone else's order.
    EXPECT_FALSE(tables.so_by_cloud_id.contains(41));
    EXPECT_FALSE(tables.po_by_cloud_id.contains(51));
}

// A local order not on the cloud yet (one the run did not send: it waits
// for its quotation) meets a pulled order of its code and creator: it is
// taken for that order only by its own creation key, or, both made before
// keys, by its creator. Any other stays apart, to be renumbered when it
// goes up.
TEST_F(OrderMerge, AnUnsentOrderIsTakenForAPulledRowOnlyByItsKeyOrMadeBeforeKeysByItsCreator) {
    // `local_key` is an SQL literal because three states have to be told apart: NULL for an order
    // never sent, an empty string for one made before keys, and a quoted key for one sent with it.
    // On the pulled side an absent value means the cloud row has no key.
    struct Case {
        const char* name;
        const char* local_key;  // SQL literal
        std::optional<std::string> pulled_key;
        bool taken;
    };
    const Case cases[] = {
        {"never sent, a row of the same creator made elsewhere with a key", "NULL", "khoa-may-khac-01", false},
        {"never sent, a row of the same creator made before keys", "NULL", std::nullopt, false},
        {"its own creation, whose reply was lost", "'khoa-may-nay-01'", "khoa-may-nay-01", true},
        {"sent with a key, a row of another key", "'khoa-may-nay-01'", "khoa-may-khac-01", false},
        {"sent with a key, a row made before keys", "'khoa-may-nay-01'", std::nullopt, false},
        {"made before keys, a row made before keys", "''", std::nullopt, true},
        {"made before keys, a row with a key", "''", "khoa-may-khac-01", false},
    };
    // Creator and code are equal in every case, so the outcome depends on the keys alone. A local
    // key must equal the pulled one; an empty local key matches only a pulled row without a key; a
    // NULL matches nothing, even when the pulled key is absent too. Sales and purchase orders must
    // give the same answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(shared, "DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM purchase_order_items; "
                     "DELETE FROM purchase_orders;");
        exec(shared, std::string("INSERT INTO sales_orders (id, so_code, note, created_by_id, updated_at, "
                                 "creation_key) VALUES (1, 'SO-1', 'đơn chờ báo giá', 'me', '', ") +
                         c.local_key + ")");
        exec(shared, std::string("INSERT INTO purchase_orders (id, po_code, note, created_by_id, updated_at, "
                                 "creation_key) VALUES (1, 'PO-1', 'đơn của máy này', 'me', '', ") +
                         c.local_key + ")");
        CloudDocumentTables pulled;
        pulled.sales_orders = {pulled_so(41, "SO-1", "2027-01-02T00:00:00Z", {so_line(901, "B", "Beta")})};
        pulled.sales_orders[0].order.created_by_id = "me";
        pulled.sales_orders[0].order.note = "trên Cloud";
        pulled.sales_orders[0].creation_key = c.pulled_key;
        pulled.purchase_orders = {pulled_po(51, "PO-1", "2027-01-02T00:00:00Z", {po_line("B", "Beta")})};
        pulled.purchase_orders[0].order.created_by_id = "me";
        pulled.purchase_orders[0].order.note = "trên Cloud";
        pulled.purchase_orders[0].creation_key = c.pulled_key;
        auto merged = merge(pulled);
        ASSERT_TRUE(merged) << merged.error().full_text();
        // The subquery counts the lines of the whole table, not those of order 1. A result of 0
        // therefore also shows that the refused pulled order left no line behind under some other
        // order.
        const std::string so = q("SELECT note || '|' || COALESCE(cloud_id, 'none') || '|' || "
                                 "(SELECT count(*) FROM sales_order_items) FROM sales_orders WHERE id = 1");
        const std::string po = q("SELECT note || '|' || COALESCE(cloud_id, 'none') || '|' || "
                                 "(SELECT count(*) FROM purchase_order_items) FROM purchase_orders WHERE id = 1");
        EXPECT_EQ(so, c.taken ? "trên Cloud|41|1" : "đơn chờ báo giá|none|0");
        EXPECT_EQ(po, c.taken ? "trên Cloud|51|1" : "đơn của máy này|none|0");
    }
}

// A re-pull of a purchase order: matched lines keep their ids (a local
// receipt still points at its line), a surplus line goes, a new one comes.
TEST_F(OrderMerge, APurchaseOrderRePullKeepsTheIdsOfMatchedLines) {
    exec(shared, "INSERT INTO sales_orders (id, so_code, cloud_id, updated_at) VALUES (1, 'SO-1', 41, '')");
    exec(shared, "INSERT INTO sales_order_items (id, so_id, sku, item_name) VALUES (11, 1, 'VAN-01', 'Van')");
    exec(shared, "INSERT INTO purchase_orders (id, po_code, cloud_id, status, updated_at) VALUES "
                 "(1, 'PO-1', 51, 'ordered', '2027-01-01T00:00:00Z')");
    exec(shared, "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty) VALUES "
                 "(21, 1, 'VAN-01', 'Van', 1), (22, 1, 'ONG-02', 'Ống', 1), (23, 1, 'CU', 'Đổi tên', 1), "
                 "(24, 1, 'DU', 'Thừa', 1)");
    exec(shared, "INSERT INTO goods_receipts (id, grn_code, po_id, po_code, lines_json, updated_at) VALUES "
                 "(1, 'GRN-PO-1', 1, 'PO-1', '[{\"po_item_id\":22,\"sku\":\"ONG-02\",\"item_name\":\"Ống\","
                 "\"unit\":\"Cái\",\"received_qty\":1,\"rejected_qty\":0,\"unit_cost\":0,\"line_value\":0}]', "
                 "'2027-03-01T00:00:00Z')");
    CloudDocumentTables pulled;
    pulled.sales_orders = {pulled_so(41, "SO-1", "", {so_line(901, "VAN-01", "Van")})};
    auto ong = po_line("ong-02", "Ống", 5);
    ong.vat_percent = 150;
    ong.unit_cost = -4;
    auto van = po_line("VAN-01", "Van", 2);
    van.sales_order_item_id = 901;
    auto kep = po_line("KEP-03", "Kẹp", 3);
    // An id that cannot be translated is stored as NULL. Keeping 999 would mix a cloud id into a
    // column of local ids, where it could meet an unrelated line.
    kep.sales_order_item_id = 999;  // its order was not pulled
    pulled.purchase_orders = {pulled_po(51, "PO-1", "2027-01-02T00:00:00Z", {ong, van, kep})};
    pulled.purchase_orders[0].order.status = " ";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 2u);
    EXPECT_EQ(q("SELECT group_concat(id || ':' || sku || ':' || ordered_qty || ':' || vat_percent || ':' || unit_cost || "
                "':' || COALESCE(sales_order_item_id, '-'), ',') FROM (SELECT * FROM purchase_order_items ORDER BY id)"),
              "21:VAN-01:2.0:0:0:11,22:ong-02:5.0:100:0:-,23:KEP-03:3.0:0:0:-");
    EXPECT_EQ(q("SELECT status FROM purchase_orders"), "") << "an empty status is written empty on update";
    auto lines = parse_goods_receipt_lines_json(q("SELECT lines_json FROM goods_receipts"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].po_item_id, 22);
    // Goes from the id in the receipt's JSON to the line table, so it fails if that line is gone,
    // even when the JSON itself is unchanged.
    EXPECT_EQ(q("SELECT count(*) FROM purchase_order_items WHERE id = (SELECT json_extract(lines_json, '$[0].po_item_id') "
                "FROM goods_receipts)"),
              "1");
}

TEST_F(OrderMerge, ANewerLocalPurchaseOrderKeepsItsLinesAndANewOneTakesTheDefaults) {
    exec(shared, "INSERT INTO suppliers (id, name) VALUES (3, 'Đông Á')");
    links.supplier = [](std::optional<std::int64_t> cloud_id) -> std::optional<std::int64_t> {
        if (cloud_id == 30) return 3;
        return std::nullopt;
    };
    // Made before creation keys: found by its code.
    exec(shared, "INSERT INTO purchase_orders (id, po_code, note, updated_at, creation_key) VALUES "
                 "(1, 'PO-1', 'mới', '2027-05-01T00:00:00Z', '')");
    test_sync::mark_edited_here(shared, "purchase_orders", "id = 1");  // the newer copy holds an edit made here
    exec(shared, "INSERT INTO purchase_order_items (id, po_id, sku, item_name) VALUES (21, 1, 'A', 'Alpha')");
    CloudDocumentTables pulled;
    auto fresh = pulled_po(52, "PO-2", "2027-01-02T00:00:00Z", {po_line("B", "Beta")});
    fresh.order.supplier_id = 30;
    fresh.order.ap_paid_amount = -1;
    fresh.order.created_at = " ";
    pulled.purchase_orders = {pulled_po(51, "PO-1", "2027-01-02T00:00:00Z", {po_line("Z", "Zeta")}), fresh};
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 2u);
    EXPECT_EQ(q("SELECT note || '|' || cloud_id FROM purchase_orders WHERE id = 1"), "mới|51");
    EXPECT_EQ(q("SELECT group_concat(id || sku) FROM purchase_order_items WHERE po_id = 1"), "21A");
    EXPECT_EQ(q("SELECT status || '|' || supplier_id || '|' || ap_paid_amount || '|' || created_at FROM purchase_orders "
                "WHERE po_code = 'PO-2'"),
              "ordered|3|0|2027-01-02T00:00:00Z");
    EXPECT_EQ(tables.po_by_cloud_id.at(51), 1);
}

// The pulled data does hold a purchase order, so the empty table is the work of the flag and not
// of missing input. The run still succeeds, with a count of 0.
TEST_F(OrderMerge, TheSalesRoleMergesNoPurchasingDocument) {
    CloudDocumentTables pulled;
    pulled.purchase_orders = {pulled_po(51, "PO-1", "")};
    auto merged = merge(pulled, true, false);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 0u);
    EXPECT_EQ(q("SELECT count(*) FROM purchase_orders"), "0");
}

// A pulled receipt: lines re-pointed at the local order's lines and catalog
// items; found by the order's cloud id or code; times compared by the
// effective updated_at.
TEST_F(OrderMerge, GoodsReceiptsArePointedAtLocalLines) {
    exec(shared, "INSERT INTO catalog_items (id, sku, name) VALUES (8, 'VAN-01', 'Van')");
    // The comparison with `VAN-01` is exact, so the pulled ` van-01 ` may reach item 8 through
    // cloud id 80 alone. Cloud id 81 is unknown and its line has no SKU, so that line must lose
    // its catalog id and not keep the cloud's number.
    links.catalog_item = [](std::optional<std::int64_t> cloud_id, std::string_view sku,
                            std::string_view) -> std::optional<std::int64_t> {
        if (cloud_id == 80 || sku == "VAN-01") return 8;
        return std::nullopt;
    };
    exec(shared, "INSERT INTO purchase_orders (id, po_code, cloud_id, updated_at) VALUES (1, 'PO-1', 51, '9999'), "
                 "(2, 'PO-2', NULL, '9999')");
    exec(shared, "INSERT INTO purchase_order_items (id, po_id, sku, item_name) VALUES "
                 "(21, 1, 'VAN-01', 'Van'), (22, 1, 'VAN-01', 'Van lặp'), (23, 1, '', 'Ống'), (31, 2, 'KEP', 'Kẹp')");
    // Made before creation keys: found by their code and order.
    exec(shared, "INSERT INTO goods_receipts (id, grn_code, po_id, note, updated_at, creation_key) VALUES "
                 "(5, 'GRN-OLD', 1, 'cục bộ', 'không đọc được', ''), "
                 "(6, 'GRN-KEEP', 1, 'cục bộ', '2027-06-01T00:00:00Z', '')");
    // One line for each way of finding the local line: by SKU after trimming and ignoring case, by
    // name, and not at all. The name pair `ống` and `Ống` differs in a letter outside ASCII, so
    // folding ASCII letters alone would not match it.
    const std::string lines =
        R"([{"po_item_id":901,"catalog_item_id":80,"sku":" van-01 ","item_name":"Van","unit":"Cái","received_qty":2,"rejected_qty":0,"unit_cost":1,"line_value":2},)"
        R"({"po_item_id":902,"catalog_item_id":81,"sku":"","item_name":"ống","unit":"Cái","received_qty":1,"rejected_qty":0,"unit_cost":1,"line_value":1},)"
        R"({"po_item_id":903,"sku":"LA","item_name":"Lạ","unit":"Cái","received_qty":1,"rejected_qty":0,"unit_cost":1,"line_value":1}])";
    // `updated_at` is left unset on purpose. The merge then has to use `created_at` as the time of
    // the receipt, both for comparing and for storing. The negative totals are there to be raised
    // to 0.
    auto receipt = [](std::int64_t id, std::string code, std::int64_t po, std::string po_code, std::string json) {
        CloudGoodsReceiptRow r;
        r.id = id;
        r.grn_code = std::move(code);
        r.po_id = po;
        r.po_code = std::move(po_code);
        r.lines_json = std::move(json);
        r.created_at = "2027-01-05T00:00:00Z";
        r.total_received_qty = -1;
        r.landed_cost = -9;
        return r;
    };
    CloudDocumentTables pulled;
    pulled.goods_receipts = {
        receipt(61, "GRN-1", 51, "", lines),
        receipt(62, "GRN-2", 999, " PO-2 ", "không phải JSON"),  // by code; text kept as pulled
        receipt(63, "GRN-3", 998, "PO-9", "[]"),                // its order is not here: waits
        receipt(64, "GRN-OLD", 51, "", "[]"),                   // both times blank against an unreadable one
        receipt(65, "GRN-KEEP", 51, "", "[]"),
    };
    // Leaves GRN-OLD without any time, against a local time that cannot be read. Neither side can
    // be shown to be newer, and the pulled receipt is applied: the note becomes blank and so does
    // `updated_at`.
    pulled.goods_receipts[3].created_at = "";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 4u);
    auto stored = parse_goods_receipt_lines_json(q("SELECT lines_json FROM goods_receipts WHERE grn_code = 'GRN-1'"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_EQ((*stored)[0].po_item_id, 21) << "the lower id of a repeated SKU";
    EXPECT_EQ((*stored)[0].catalog_item_id, 8);
    EXPECT_EQ((*stored)[1].po_item_id, 23) << "by name";
    EXPECT_FALSE((*stored)[1].catalog_item_id.has_value());
    EXPECT_EQ((*stored)[2].po_item_id, 903) << "no local line: the pulled id stays";
    EXPECT_EQ(q("SELECT po_id || '|' || cloud_id || '|' || total_received_qty || '|' || landed_cost || '|' || "
                "created_at || '|' || updated_at FROM goods_receipts WHERE grn_code = 'GRN-1'"),
              "1|61|0.0|0|2027-01-05T00:00:00Z|2027-01-05T00:00:00Z");
    EXPECT_EQ(q("SELECT po_id || '|' || lines_json FROM goods_receipts WHERE grn_code = 'GRN-2'"), "2|không phải JSON");
    EXPECT_EQ(q("SELECT count(*) FROM goods_receipts WHERE grn_code = 'GRN-3'"), "0");
    EXPECT_EQ(q("SELECT note || '|' || cloud_id || '|' || updated_at FROM goods_receipts WHERE id = 5"), "|64|");
    // The local time in June is later than the pulled receipt's effective time in January, so the
    // local note stays. The cloud id is still recorded, as with orders that are newer here.
    EXPECT_EQ(q("SELECT note || '|' || cloud_id FROM goods_receipts WHERE id = 6"), "cục bộ|65");
}

// Two installations receiving on one order give out the same receipt code.
// A pulled receipt of that code is this installation's unsent receipt only
// when the order and both totals agree; otherwise the local one is another
// receipt and keeps its data (its push gives it a new code). A receipt
// already on the cloud takes the pulled data as before.
TEST_F(OrderMerge, AnUnsentReceiptSharingACodeIsAnotherReceipt) {
    exec(shared, "INSERT INTO purchase_orders (id, po_code, cloud_id, updated_at) VALUES (1, 'PO-1', 51, '9999'), "
                 "(2, 'PO-2', 52, '9999')");
    exec(shared,
         "INSERT INTO goods_receipts (id, cloud_id, grn_code, po_id, note, total_received_qty, total_received_value, "
         "updated_at, creation_key) VALUES "
         "(5, NULL, 'GRN-QTY', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', ''), "
         "(6, NULL, 'GRN-PO', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', ''), "
         "(7, NULL, 'GRN-SAME', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', ''), "
         "(8, 70, 'GRN-UP', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', NULL), "
         "(9, NULL, 'GRN-APART', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', NULL), "
         "(10, NULL, 'GRN-KEY', 1, 'của máy này', 3, 1500, '2026-01-01T00:00:00Z', 'khoa-may-nay-01')");
    auto receipt = [](std::int64_t id, std::string code, std::int64_t po, double qty, std::int64_t value) {
        CloudGoodsReceiptRow r;
        r.id = id;
        r.grn_code = std::move(code);
        r.po_id = po;
        r.note = "của máy kia";
        r.lines_json = "[]";
        r.total_received_qty = qty;
        r.total_received_value = value;
        r.updated_at = "2027-01-05T00:00:00Z";
        return r;
    };
    CloudDocumentTables pulled;
    // Receipts 61 and 62 differ in quantity and in order, so rows 5 and 6 stay. 63 agrees in
    // everything and row 7 takes it. 70 is found by its cloud id, so its different totals do not
    // matter. Row 9 agrees with 71 but has a NULL key, which marks it as never sent. Row 10 takes
    // 72 because the keys are equal.
    pulled.goods_receipts = {
        receipt(61, "GRN-QTY", 51, 4, 1500),   // other quantities
        receipt(62, "GRN-PO", 52, 3, 1500),    // another order
        receipt(63, "GRN-SAME", 51, 3, 1500),  // the same receipt
        receipt(70, "GRN-UP", 51, 9, 9000),    // already linked
        receipt(71, "GRN-APART", 51, 3, 1500),  // alike, but this one was never sent
        receipt(72, "GRN-KEY", 51, 3, 1500),    // its own creation, by its key
    };
    pulled.goods_receipts[4].creation_key = "khoa-may-khac-01";
    pulled.goods_receipts[5].creation_key = "khoa-may-nay-01";
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    // Lists the whole table, so it also shows that the three refused receipts were not added as
    // rows of their own next to the local ones.
    EXPECT_EQ(q("SELECT group_concat(id || ':' || ifnull(cloud_id, '-') || ':' || note || ':' || total_received_qty, "
                "' | ') FROM (SELECT * FROM goods_receipts ORDER BY id)"),
              "5:-:của máy này:3.0 | 6:-:của máy này:3.0 | 7:63:của máy kia:3.0 | 8:70:của máy kia:9.0 | "
              "9:-:của máy này:3.0 | 10:72:của máy kia:3.0");
}

// The sales order could be stored without the missing table, and only the purchase line needs it.
// That no sales order remains shows that all groups share one transaction, and that such an error
// is returned to the caller instead of being put in the set-aside list.
TEST_F(OrderMerge, AFailingStatementRollsEveryGroupBack) {
    // A failure that is no row's fault (here a table the file lacks) ends
    // the merge: nothing of any group stays.
    exec(shared, "DROP TABLE purchase_order_items");
    CloudDocumentTables pulled;
    pulled.sales_orders = {pulled_so(41, "SO-1", "")};
    pulled.purchase_orders = {pulled_po(51, "PO-1", "", {po_line("A", "A")})};
    auto merged = merge(pulled);
    EXPECT_FALSE(merged);
    EXPECT_EQ(q("SELECT count(*) FROM sales_orders"), "0");
    EXPECT_EQ(q("SELECT count(*) FROM purchase_orders"), "0");
}

// A row another user wrote that this file cannot take is set aside alone,
// named with its table, code and why; the rest lands, bystanders stay as
// they were, and the next run tries it again.
TEST_F(OrderMerge, RowsThatCannotBePlacedAreSetAsideAndTheRestLands) {
    exec(shared,
         "INSERT INTO sales_orders (id, so_code, cloud_id, note, updated_at) VALUES "
         "(1, 'SO-LINKED', 41, 'của máy này', '2026-01-01T00:00:00Z'), "
         "(2, 'SO-HELD', 42, 'của máy này', '2026-01-01T00:00:00Z')");
    exec(shared, "INSERT INTO purchase_orders (id, po_code, cloud_id, updated_at) VALUES (1, 'PO-X', 51, '')");
    const std::string bystanders =
        "SELECT group_concat(id || ':' || so_code || ':' || ifnull(cloud_id, '-') || ':' || note, ' | ') FROM "
        "(SELECT * FROM sales_orders WHERE id <= 2 ORDER BY id)";
    // Taken once before any merge and compared after both runs. The pulled orders carry a
    // different note, so writing over a bystander would show even if its code and cloud id were
    // unchanged.
    const std::string before = q(bystanders);
    struct Case {
        const char* name;
        PulledSalesOrder order;
        const char* why;  // part of the reason given
    };
    auto noted = [](PulledSalesOrder p) {
        p.order.note = "của máy kia";
        return p;
    };
    // The first order reuses a code whose local row is linked to cloud row 41, not 77. The second
    // brings cloud id 42, which SO-HELD has. The third clashes with a row stored earlier in the
    // same run, so the check has to see what this merge has already written.
    const Case cases[] = {
        {"the code of a local order linked to another cloud row", noted(pulled_so(77, "SO-LINKED", "2027-01-01T00:00:00Z")),
         "mã chứng từ đã thuộc về chứng từ Cloud #41"},
        {"a cloud id another local code holds", noted(pulled_so(42, "SO-OTHER", "2027-01-01T00:00:00Z")),
         "mã Cloud #42 đã thuộc về một chứng từ khác"},
        {"the second of two pulled orders with one cloud id", noted(pulled_so(60, "SO-TWIN-B", "2027-01-01T00:00:00Z")),
         "mã Cloud #60"},
    };
    CloudDocumentTables pulled;
    pulled.sales_orders.push_back(noted(pulled_so(60, "SO-TWIN-A", "2027-01-01T00:00:00Z", {so_line(600, "A", "A")})));
    for (const Case& c : cases) pulled.sales_orders.push_back(c.order);
    pulled.sales_orders.push_back(noted(pulled_so(61, "SO-NEW", "2027-01-01T00:00:00Z", {so_line(610, "B", "B")})));
    pulled.purchase_orders = {pulled_po(51, "PO-1", "")};
    // In the second run SO-TWIN-A and SO-NEW already exist, so they are updated in place: still
    // two orders, still two lines, still a count of 2. The four refusals are reported again, since
    // nothing in the file has changed to make room for them.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        auto merged = merge(pulled);
        ASSERT_TRUE(merged) << merged.error().full_text();
        EXPECT_EQ(*merged, 2u) << "the two orders that could be placed";
        EXPECT_EQ(q(bystanders), before);
        EXPECT_EQ(q("SELECT group_concat(so_code || ':' || cloud_id, ',') FROM (SELECT * FROM sales_orders WHERE id > 2 "
                    "ORDER BY id)"),
                  "SO-TWIN-A:60,SO-NEW:61");
        EXPECT_EQ(q("SELECT count(*) FROM sales_order_items"), "2");
        EXPECT_EQ(q("SELECT group_concat(po_code || ':' || cloud_id) FROM purchase_orders"), "PO-X:51");
        ASSERT_EQ(set_aside.size(), 4u);
        // Refusals come in the order the rows were pulled, sales orders before purchase orders.
        // The index therefore matches `cases`, and the purchase order is the fourth entry.
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(set_aside[i].table, "Đơn bán hàng");
            EXPECT_EQ(set_aside[i].code, trim_text(cases[i].order.order.so_code));
            EXPECT_NE(set_aside[i].why.find(cases[i].why), std::string::npos) << set_aside[i].why;
        }
        EXPECT_EQ(set_aside[3], (SetAsideRow{"Đơn mua hàng", "PO-1", "mã Cloud #51 đã thuộc về một chứng từ khác trên máy này"}));
        // The maps also know local orders that were linked before the run, although no pulled row
        // was placed on them. Documents that refer to orders 41 and 42 can still be attached.
        EXPECT_EQ(tables.so_by_cloud_id.at(41), 1);
        EXPECT_EQ(tables.so_by_cloud_id.at(42), 2);
    }
}

// A unique key the merge does not look at itself (here one another program
// put on the file) sets the row aside with the table and key in the user's
// words, never SQLite's English; the row's own lines go with it.
TEST_F(OrderMerge, AConstraintFailureSetsTheRowAsideInTheUsersWords) {
    // The index covers filled values only. SO-C has no customer order number and must not be able
    // to clash with other orders that have none.
    exec(shared, "CREATE UNIQUE INDEX one_po_no ON sales_orders(customer_po_no) WHERE customer_po_no != ''");
    exec(shared, "INSERT INTO sales_orders (id, so_code, customer_po_no, updated_at) VALUES (1, 'SO-A', 'PO-KH-1', '')");
    CloudDocumentTables pulled;
    auto clash = pulled_so(41, "SO-B", "2027-01-01T00:00:00Z", {so_line(410, "A", "A")});
    clash.order.customer_po_no = "PO-KH-1";
    pulled.sales_orders = {clash, pulled_so(42, "SO-C", "2027-01-01T00:00:00Z", {so_line(420, "B", "B")})};
    auto merged = merge(pulled);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(*merged, 1u);
    EXPECT_EQ(q("SELECT group_concat(so_code) FROM sales_orders"), "SO-A,SO-C");
    EXPECT_EQ(q("SELECT group_concat(sku) FROM sales_order_items"), "B");
    // A refused row must be undone in memory as well as in the file. Entries left for 41 or 410
    // would lead later documents to local ids that no longer exist.
    EXPECT_FALSE(tables.so_by_cloud_id.contains(41));
    EXPECT_FALSE(tables.so_item_by_cloud_id.contains(410));
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0],
              (SetAsideRow{"Đơn bán hàng", "SO-B", "cột `customer_po_no` của bảng Đơn bán hàng đã thuộc về một dòng khác trên máy này"}));
    EXPECT_EQ(set_aside[0].why.find("UNIQUE"), std::string::npos);
}

}  // namespace
}  // namespace zarem::db
