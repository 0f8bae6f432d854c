/*
 * Checks the stock movement ledger: the filtered stock card, the list of movements waiting for
 * their documents, the import that skips duplicates, and the marks that set movements as synced.
 * Row builds ledger rows that add_movement inserts by plain SQL, so tests can store contents the
 * import itself would trim or reject; Q builds stock card queries. The import recognises a
 * movement by cloud id, then by event id, then by its content. Content matching is run both call
 * by call and through a MovementContentIndex, and the two must agree.
 */
#include "db/inventory_movements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "db/b2b_ops/b2b_fixture.h"
#include "utils/search.h"

namespace zarem::db {
namespace {

using b2b::test_support::B2bTest;
using b2b::test_support::StatementCounter;

// A ledger row with usable defaults, so a test names only the fields it is about. The setters
// return the row itself and can be chained. On a temporary Row that reference is good only until
// the end of the full expression, so a chain must be passed on or copied at once, as `const Row
// base = ...` does.
struct Row {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku = "SKU-1";
    std::string item_name = "Cảm biến";
    std::string movement_type = "in";
    double qty_delta = 1;
    double stock_after = 1;
    std::string reference_code;
    std::string note;
    std::string actor_email = "kho@example.vn";
    std::string created_at = "2025-03-01 08:00:00";
    std::string event_id;
    // Rows are synced unless unsynced() is called, so a forgotten call keeps a row out of the
    // unsynced lists.
    int synced = 1;
    std::optional<std::int64_t> cloud_id;

    Row& item(std::int64_t v) { catalog_item_id = v; return *this; }
    Row& named(std::string s, std::string n) { sku = std::move(s); item_name = std::move(n); return *this; }
    Row& kind(std::string v) { movement_type = std::move(v); return *this; }
    Row& qty(double delta, double after) { qty_delta = delta; stock_after = after; return *this; }
    Row& ref(std::string v) { reference_code = std::move(v); return *this; }
    Row& with_note(std::string v) { note = std::move(v); return *this; }
    Row& by(std::string v) { actor_email = std::move(v); return *this; }
    Row& at(std::string v) { created_at = std::move(v); return *this; }
    Row& event(std::string v) { event_id = std::move(v); return *this; }
    Row& unsynced() { synced = 0; return *this; }
};

// A stock card query, field by field.
struct Q {
    // The setters chain, and .q at the end hands the finished query over. As with Row, a query
    // that must outlive the statement has to be copied, which the case tables do.
    StockCardQuery q;
    Q& item(std::int64_t v) { q.catalog_item_id = v; return *this; }
    Q& limit(std::size_t v) { q.limit = v; return *this; }
    Q& search(std::string v) { q.search = std::move(v); return *this; }
    Q& from(std::string v) { q.date_from = std::move(v); return *this; }
    Q& to(std::string v) { q.date_to = std::move(v); return *this; }
    Q& kind(std::string v) { q.movement_type = std::move(v); return *this; }
};

class InventoryMovementsTest : public B2bTest {
protected:
    // The values are bound by position, so the arguments must stay in the order of the column
    // list. Nothing is trimmed or compared on the way in, which lets tests store near-duplicates
    // and odd spellings. Returns the id of the new row.
    std::int64_t add_movement(const Row& r) {
        return insert(
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, "
            "qty_delta, stock_after, reference_code, note, actor_email, created_at, event_id, "
            "synced, cloud_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
            r.catalog_item_id, r.sku, r.item_name, r.movement_type, r.qty_delta, r.stock_after,
            r.reference_code, r.note, r.actor_email, r.created_at, r.event_id, r.synced, r.cloud_id);
    }

    // Keeps the order in which the query returned the rows, so comparisons also check newest
    // first. A failed query gives an empty list, but the expectation has already failed then, so a
    // case that expects no rows cannot pass by accident.
    std::vector<std::int64_t> card_ids(const StockCardQuery& q) {
        auto list = query_stock_card_movements(shared, q);
        EXPECT_TRUE(list) << list.error().message;
        std::vector<std::int64_t> ids;
        if (list)
            for (const auto& m : *list) ids.push_back(m.id);
        return ids;
    }

    // Runs one import in its own transaction. It commits whether the movement was written (true)
    // or recognised (false); on an error the transaction goes out of scope without a commit and is
    // rolled back.
    Result<bool> import(const InventoryMovement& m) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto tx = Transaction::immediate(**db);
        EXPECT_TRUE(tx);
        auto r = import_inventory_movement_deduplicated(**db, m);
        if (r) {
            EXPECT_TRUE(tx->commit());
        }
        return r;
    }
};

// The movements that wait for their document: unsynced ones naming, by its
// code, a document without a cloud id, each document kind only through the
// movement kinds a renumbering of it rewrites.
TEST_F(InventoryMovementsTest, MovementsWaitingForTheirDocuments) {
    insert("INSERT INTO sales_orders (so_code, customer_name, status) VALUES ('SO-NEW', 'A', 'confirmed')");
    const std::int64_t up = insert(
        "INSERT INTO sales_orders (so_code, customer_name, status, cloud_id) VALUES ('SO-UP', 'A', 'confirmed', 5)");
    insert("INSERT INTO purchase_orders (po_code, supplier_name, status) VALUES ('PO-NEW', 'N', 'draft')");
    // This note belongs to an order that has a cloud id but has none itself, so its movements must
    // still wait: what counts is the document named, not its parent.
    insert("INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_name) VALUES ('DN-NEW', ?1, 'SO-UP', 'A')",
           up);
    insert("INSERT INTO rma_tickets (rma_code, ticket_type, status) VALUES ('RMA-NEW', 'warranty_repair', 'received')");
    struct Case {
        const char* kind;
        const char* ref;
        bool unsynced;
        bool waits;
    };
    // The reference is trimmed before the lookup, so " SO-NEW " waits as well. PO-NEW holds back a
    // po_receipt but not an out, and DN-NEW holds back delivery_out and in but not adjust. An
    // empty or unknown code names no document, so there is nothing to wait for.
    const Case cases[] = {
        {"out", "SO-NEW", true, true},          {"out", " SO-NEW ", true, true},
        {"out", "SO-NEW", false, false},        {"out", "SO-UP", true, false},
        {"po_receipt", "PO-NEW", true, true},   {"out", "PO-NEW", true, false},
        {"delivery_out", "DN-NEW", true, true}, {"in", "DN-NEW", true, true},
        {"adjust", "DN-NEW", true, false},      {"rma_in", "RMA-NEW", true, true},
        {"in", "", true, false},                {"in", "KHONG-CO", true, false},
    };
    // The result is a set, so the order of the rows does not matter here.
    std::set<std::int64_t> expected;
    for (const Case& c : cases) {
        Row r;
        r.kind(c.kind).ref(c.ref);
        if (c.unsynced) r.unsynced();
        const std::int64_t id = add_movement(r);
        if (c.waits) expected.insert(id);
    }
    auto waiting = list_movements_waiting_for_their_documents(shared);
    ASSERT_TRUE(waiting) << waiting.error().message;
    EXPECT_EQ(*waiting, expected);
}

TEST_F(InventoryMovementsTest, StockCardFilters) {
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 10);
    // m1 is one second before midnight and m2 exactly at midnight in the RFC 3339 form, so the two
    // sit on either side of a day bound and also mix the two ways of writing a time. m3 has no
    // catalog item and must drop out of the item filter.
    const std::int64_t m1 =
        add_movement(Row().item(item).kind("po_receipt").ref("PO-1").at("2025-02-28 23:59:59"));
    const std::int64_t m2 = add_movement(Row().item(item).kind("delivery_out")
                                             .with_note("Xuất giao phiếu DN-7 theo đơn SO-3")
                                             .at("2025-03-01T00:00:00Z"));
    const std::int64_t m3 = add_movement(Row().named("ZZ", "Ống đồng").kind("po_receipt")
                                             .with_note("Phiếu nhập").at("2025-03-01 18:30:00"));
    const std::int64_t m4 = add_movement(
        Row().item(item).kind("adjust").with_note("kiểm kê").at("2025-03-02 07:00:00"));

    struct Case {
        const char* name;
        StockCardQuery query;
        std::vector<std::int64_t> expected;
    };
    // Words may come in any order: "phieu xuat" finds "Xuất giao phiếu" in m2, while m3 has only
    // the first word. For "phieu kiem" m2 and m3 have one word and m4 the other, so no row
    // matches. With limit 1 and "phieu", the newest row m4 does not match and must not use up the
    // limit, so m3 is returned.
    const std::vector<Case> cases = {
        {"no filter, newest first", Q().q, {m4, m3, m2, m1}},
        {"one item", Q().item(item).q, {m4, m2, m1}},
        {"kind in capitals with blanks", Q().kind("  PO_RECEIPT ").q, {m3, m1}},
        {"blank kind is no filter", Q().kind("  ").q, {m4, m3, m2, m1}},
        {"day from an RFC 3339 bound", Q().from("2025-03-01T00:00:00Z").to("2025-03-01").q, {m3, m2}},
        {"date_to includes the whole day", Q().to("2025-03-01T00:00:00Z").q, {m3, m2, m1}},
        {"search without accents", Q().search("phieu xuat").q, {m2}},
        {"every word must occur", Q().search("phieu kiem").q, {}},
        {"search over sku and reference", Q().search("po-1").q, {m1}},
        {"limit without search", Q().limit(2).q, {m4, m3}},
        {"limit counts matches only", Q().limit(1).search("phieu").q, {m3}},
        {"limit 0", Q().limit(0).q, {}},
        {"limit 0 with search", Q().limit(0).search("phieu").q, {}},
        {"filters combine", Q().item(item).kind("po_receipt").q, {m1}},
    };
    for (const auto& c : cases) EXPECT_EQ(card_ids(c.query), c.expected) << c.name;
}

TEST_F(InventoryMovementsTest, LimitWithSearchKeepsTheNewestMatches) {
    std::vector<std::int64_t> matching;
    for (int i = 0; i < 120; ++i) {
        // Every second row matches, 60 in all, and the newest row does not. Cutting to the 50
        // newest rows before searching would leave 25 matches; the right answer has to reach back
        // to i = 20.
        const bool hit = i % 2 == 0;
        const std::int64_t id = add_movement(Row().with_note(hit ? "Nhập kho bổ sung" : "khác"));
        if (hit) matching.push_back(id);
    }
    auto ids = card_ids(Q().limit(50).search("nhap kho").q);
    ASSERT_EQ(ids.size(), 50u);
    // The ids were collected oldest first, so the reverse iterators pick the newest 50 in the
    // order the card returns them.
    std::vector<std::int64_t> newest(matching.rbegin(), matching.rbegin() + 50);
    EXPECT_EQ(ids, newest);
}

// The card's search gives the answers of the shared list search over the
// same five fields, the letters-and-digits second chance included.
TEST_F(InventoryMovementsTest, SearchAgreesWithTheListSearch) {
    struct Fields {
        const char* sku;
        const char* name;
        const char* ref;
        const char* note;
        const char* actor;
    };
    const Fields rows[] = {
        {"ABC-123", "Van bi", "PO-2025/07", "Nhập kho", "kho@example.vn"},
        {"A-B", "Ống Đồng Φ12", "DN-7", "Xuất giao  phiếu", ""},
        {"", "Đầu nối 3/4\"", "BG-01.3", "giữ chỗ báo giá", "sales@example.vn"},
        {"X1", "Ốc vít M8x20", "", "kiểm kê, điều chỉnh", "ke.toan@example.vn"},
    };
    // Many of these leave out punctuation or join text that is separated in the row, such as
    // "po202507" for "PO-2025/07". No answers are written down here: the shared search decides
    // below, so a change of its rules changes the expectation too.
    const char* queries[] = {"abc123", "abc 123", "ab", "a-b", "dn7", "dn 7", "po202507", "phieu xuat",
                             "dong phi12", "phi12", "34 dau", "bg013", "m8x20", "oc vit",
                             "kiem ke dieu", "toanexample", "khoexample", "VN KHO", "bi ong",
                             "giu cho bao", "examplevn", "123van", "vanbi", "xuat giao phieu"};
    std::vector<std::int64_t> ids;
    for (const auto& r : rows)
        ids.push_back(add_movement(Row().named(r.sku, r.name).ref(r.ref).with_note(r.note).by(r.actor)));
    for (const char* query : queries) {
        std::vector<std::int64_t> expected;
        const auto words = search_query_words(query);
        // Walks from the last row to the first to match the card's newest-first order. The test
        // happens before the decrement, so the unsigned index runs 3, 2, 1, 0 and ends without
        // wrapping inside the body.
        for (std::size_t i = std::size(rows); i-- > 0;) {
            const auto& r = rows[i];
            if (search_tokens_match_fields({r.sku, r.name, r.ref, r.note, r.actor}, words))
                expected.push_back(ids[i]);
        }
        EXPECT_EQ(card_ids(Q().search(query).q), expected) << query;
    }
}

TEST_F(InventoryMovementsTest, LimitZeroRunsNoStatement) {
    add_movement(Row());
    StatementCounter counter(shared);
    // The count starts here, so only statements of the query below are seen. The row added before
    // makes sure that the empty answer comes from the limit and not from an empty table.
    counter.reset();
    EXPECT_TRUE(card_ids(Q().limit(0).q).empty());
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(InventoryMovementsTest, AnItemsCardUsesTheItemIndex) {
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    // The statement is spelled out here, so it has to be kept in step with the card's real query
    // for the plan to mean anything.
    auto st = (*db)->prepare("EXPLAIN QUERY PLAN SELECT " + std::string(kInventoryMovementColumns) +
                             " FROM inventory_movements WHERE catalog_item_id = ?1 "
                             "ORDER BY id DESC LIMIT 200");
    ASSERT_TRUE(st);
    // Column 3 of the plan is its readable detail text. A temporary B-tree there would mean a
    // separate sort; an index on the item already yields the rows of one item in id order, so the
    // newest 200 can be read without sorting.
    std::string plan;
    while (st->step().value_or(false)) plan += st->text_or(3) + "\n";
    EXPECT_NE(plan.find("idx_inventory_movements_item"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(InventoryMovementsTest, RowsReadEveryColumn) {
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 10);
    const std::int64_t id = add_movement(Row().item(item).kind("quote_reserve").qty(-2.5, 7.5)
                                             .ref("BG-01.3").with_note("giữ chỗ").event("ev-1")
                                             .unsynced());
    // There is no WHERE, so this must run before the second row is added: it gives 1200 to the
    // first row only.
    exec("UPDATE inventory_movements SET unit_cost = 1200");
    // This row carries two unreadable values, an unknown kind and a text unit cost. Both fall back
    // to a default instead of failing the list.
    const std::int64_t odd = add_movement(Row().kind("teleport").unsynced());
    exec(("UPDATE inventory_movements SET unit_cost = 'n/a' WHERE id = " + std::to_string(odd)).c_str());

    auto list = list_unsynced_inventory_movements(shared);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 2u);
    // The members are given in declaration order, so a field added to InventoryMovement in the
    // middle would shift the values here.
    const InventoryMovement expected{id,     item,         "SKU-1",        "Cảm biến",
                                     MovementKind::QuoteReserve, -2.5, 7.5, "BG-01.3",
                                     "giữ chỗ", "kho@example.vn", "2025-03-01 08:00:00", "ev-1",
                                     1200};
    EXPECT_EQ((*list)[0], expected);
    EXPECT_EQ((*list)[1].movement_type, MovementKind::In) << "unknown code reads as in";
    EXPECT_EQ((*list)[1].unit_cost, 0) << "unreadable unit cost reads as 0";
}

TEST_F(InventoryMovementsTest, AnUnreadableRowFailsTheWholeList) {
    add_movement(Row().with_note("tốt"));
    const std::int64_t bad = add_movement(Row());
    // A blob in the text column makes the row unreadable. Unlike an unknown kind it has no
    // fallback, and the query reports an error rather than leaving the row out.
    exec(("UPDATE inventory_movements SET note = X'00FF' WHERE id = " + std::to_string(bad)).c_str());
    EXPECT_FALSE(query_stock_card_movements(shared, Q().q));
    // Only the good row would match "tot", yet the search fails too: an unreadable row is not
    // taken for one that does not match.
    EXPECT_FALSE(query_stock_card_movements(shared, Q().search("tot").q));
}

TEST_F(InventoryMovementsTest, ImportSkipsWhatIsAlreadyHere) {
    const std::int64_t local = add_movement(Row().named("AB-01", "Van bi").event("ev-local").unsynced());
    InventoryMovement cloud{};
    // The id of an incoming movement is its id in the cloud. The import stores it as cloud_id and
    // gives the row a local id of its own.
    cloud.id = 901;
    cloud.sku = "AB-01";
    cloud.item_name = "Van bi";
    cloud.event_id = "  ev-cloud ";
    cloud.qty_delta = 3;
    cloud.stock_after = 3;
    cloud.created_at = "2025-03-02 09:00:00";

    // First key: the cloud id.
    EXPECT_EQ(import(cloud), true);
    // False means recognised and not written; it is a normal result, not an error.
    EXPECT_EQ(import(cloud), false);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE cloud_id = 901"), 1);
    EXPECT_EQ(query_string("SELECT event_id FROM inventory_movements WHERE cloud_id = 901"), "ev-cloud");
    EXPECT_EQ(query_int("SELECT synced FROM inventory_movements WHERE cloud_id = 901"), 1);

    // Second key: our own pushed movement comes back and learns its cloud id...
    InventoryMovement echo = cloud;
    echo.id = 902;
    echo.event_id = "ev-local";
    EXPECT_EQ(import(echo), false);
    EXPECT_EQ(query_int(("SELECT cloud_id FROM inventory_movements WHERE id = " + std::to_string(local)).c_str()), 902);
    // ...and keeps it when another copy claims a different one.
    echo.id = 903;
    EXPECT_EQ(import(echo), false);
    EXPECT_EQ(query_int(("SELECT cloud_id FROM inventory_movements WHERE id = " + std::to_string(local)).c_str()), 902);
    // The local row and the one imported as 901 are all there is; neither echo added a row.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 2);
}

TEST_F(InventoryMovementsTest, ImportRecognisesTheSameContent) {
    add_movement(Row().named("AB-01", "Van bi").kind("po_receipt").qty(5, 12).ref("PO-9")
                     .with_note("cũ").by("kho@example.vn").at("2025-03-01 08:00:00"));
    // Apart from the note and the unit cost, this is the stored row in another spelling: blanks
    // around the text, the other letter case in SKU and name, and a quantity 1e-12 off, well
    // within the 1e-9 tolerance.
    InventoryMovement base{};
    base.sku = "  ab-01 ";
    base.item_name = "VAN BI";
    base.movement_type = MovementKind::PoReceipt;
    base.qty_delta = 5 + 1e-12;
    base.stock_after = 12;
    base.reference_code = " PO-9 ";
    base.note = "ghi chú khác";
    base.actor_email = "kho@example.vn ";
    base.created_at = "2025-03-01 08:00:00";
    base.unit_cost = 777;

    struct Case {
        const char* name;
        void (*change)(InventoryMovement&);
        bool inserted;
    };
    // The first case shows that note and cost do not belong to the content. Each other case
    // changes one field that does, and that alone makes the movement new. References compare with
    // case, unlike SKU and name.
    const Case cases[] = {
        {"same content, other note and cost", [](InventoryMovement&) {}, false},
        {"other kind", [](InventoryMovement& m) { m.movement_type = MovementKind::In; }, true},
        {"quantity beyond 1e-9", [](InventoryMovement& m) { m.qty_delta = 5.001; }, true},
        {"reference differs in case", [](InventoryMovement& m) { m.reference_code = "po-9"; }, true},
        {"other time", [](InventoryMovement& m) { m.created_at = "2025-03-01 08:00:01"; }, true},
        {"other actor", [](InventoryMovement& m) { m.actor_email = "ke@example.vn"; }, true},
    };
    for (const auto& c : cases) {
        InventoryMovement m = base;
        c.change(m);
        auto r = import(m);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(*r, c.inserted) << c.name;
        // The row stored at the start has id 1 in the fresh table. Removing what a case inserted
        // lets the next case meet that row alone.
        exec("DELETE FROM inventory_movements WHERE id > 1");
    }
}

// A ledger of near-duplicates (each row differs from a probe in one field,
// or holds the same content in another spelling or storage class) and a run
// of probes imported in one transaction, once call by call and once through
// a content index: both find the same duplicates, in the order they occur,
// including those the run itself has just written.
TEST_F(InventoryMovementsTest, TheIndexedImportFindsTheSameDuplicatesAsTheFullComparison) {
    // Groups keep apart by time, so a probe meets only its own group's rows.
    const std::string a = "2025-03-01 08:00:00";
    const Row base = Row().named("AB-01", "Van bi").kind("po_receipt").qty(5, 12).ref("PO-9")
                         .by("kho@example.vn").at(a);
    // Row(base) copies, so each setter changes only its own entry. The first eight rows differ
    // from the probe m0 in a single field, so a comparison that left out one of those fields would
    // wrongly take m0 for a duplicate.
    const Row ledger[] = {
        Row(base).named("AB-02", "Van bi"),
        Row(base).named("AB-01", "Van bi lớn"),
        Row(base).kind("in"),
        Row(base).qty(5.001, 12),
        Row(base).qty(5, 12.5),
        Row(base).ref("po-9"),
        Row(base).at("2025-03-01 08:00:01"),
        Row(base).by("KHO@example.vn"),
        // Stored with blanks and ASCII capitals: the test trims and folds
        // only those.
        Row(base).named("  ÔNG-1  ", "Ống Đồng").at("2025-03-02 09:00:00"),
        Row(base).named("\tTB-1", "Tab").at("2025-03-03 09:00:00"),
        Row(base).named("DD-1", "Blob").at("2025-03-04 09:00:00"),
        Row(base).named("QX-1", "Chữ").qty(0, 0).at("2025-03-04 10:00:00  "),
        Row(base).named("MB-1", "Blob").kind("in").at("2025-03-04 11:00:00"),
    };
    for (const Row& r : ledger) add_movement(r);
    // Values of other storage classes, as an older file or a hand edit may
    // leave them: a text quantity counts as 0 in the subtraction, a blob
    // sku trims and folds as its bytes, a blob kind equals no code.
    exec("UPDATE inventory_movements SET qty_delta = 'x' WHERE sku = 'QX-1'");
    exec("UPDATE inventory_movements SET sku = X'44442D31' WHERE sku = 'DD-1'");
    exec("UPDATE inventory_movements SET movement_type = X'696E' WHERE sku = 'MB-1'");
    // Checks the set-up itself. Had an UPDATE matched no row, or the column type converted a
    // value, the cases on storage classes would pass without testing them.
    ASSERT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE typeof(qty_delta) = 'text' "
                        "OR typeof(sku) = 'blob' OR typeof(movement_type) = 'blob'"), 3);

    InventoryMovement m0{};
    m0.sku = "AB-01";
    m0.item_name = "Van bi";
    m0.movement_type = MovementKind::PoReceipt;
    m0.qty_delta = 5;
    m0.stock_after = 12;
    m0.reference_code = "PO-9";
    m0.actor_email = "kho@example.vn";
    m0.created_at = a;
    // Gives a changed copy of m0, so the cases share nothing but their starting values.
    auto with = [&](auto change) {
        InventoryMovement m = m0;
        change(m);
        return m;
    };
    struct Case {
        const char* name;
        InventoryMovement m;
        bool inserted;
    };
    // The order of the cases matters, as all of them run in one transaction. The first one writes
    // m0, and the two after it are duplicates only because of that row. Inserting a case in
    // between can change the result of those behind it.
    const Case cases[] = {
        {"differs from every row in one field", m0, true},
        {"the run's own movement again", m0, false},
        {"same content in another spelling", with([](auto& m) {
             // The fields that make up the content are only respelled here. Note, cost and event
             // id differ for real but take no part in the comparison, and the new event id matches
             // no stored one.
             m.sku = "  ab-01 ";
             m.item_name = "VAN BI";
             m.reference_code = " PO-9 ";
             m.actor_email = "kho@example.vn ";
             m.created_at = " 2025-03-01 08:00:00";
             m.qty_delta = 5 + 1e-12;
             m.note = "ghi chú khác";
             m.unit_cost = 777;
             m.event_id = "ev-new";
         }), false},
        {"a reference stored in lower case", with([](auto& m) { m.reference_code = "po-9"; }), false},
        {"a reference in a third case", with([](auto& m) { m.reference_code = "Po-9"; }), true},
        {"within 1e-9 of a stored quantity", with([](auto& m) { m.qty_delta = 5.001 + 5e-10; }), false},
        {"beyond 1e-9 of it", with([](auto& m) { m.qty_delta = 5.001 + 3e-9; }), true},
        {"the stored other kind", with([](auto& m) { m.movement_type = MovementKind::In; }), false},
        {"a kind nobody has", with([](auto& m) { m.movement_type = MovementKind::Adjust; }), true},
        {"an actor in capitals", with([](auto& m) { m.actor_email = "KHO@example.vn"; }), false},
        {"non-ASCII capitals stay", with([](auto& m) {
             // The stored SKU is "  ÔNG-1  ". After trimming, NG folds to ng, and the Ô is the
             // same character on both sides, so the two are equal.
             m.sku = "Ông-1";
             m.item_name = "Ống Đồng";
             m.created_at = "2025-03-02 09:00:00";
         }), false},
        {"non-ASCII letters do not fold", with([](auto& m) {
             // Here ô meets the stored Ô. Folding covers only ASCII letters, so they stay
             // different and the movement is written.
             m.sku = "ông-1";
             m.item_name = "Ống Đồng";
             m.created_at = "2025-03-02 09:00:00";
         }), true},
        {"a tab is not trimmed", with([](auto& m) {
             // Trimming removes blanks only. The stored SKU keeps its leading tab and so differs
             // from this one.
             m.sku = "TB-1";
             m.item_name = "Tab";
             m.created_at = "2025-03-03 09:00:00";
         }), true},
        {"a tab on both sides", with([](auto& m) {
             // With the tab on both sides the rest differs only in ASCII case, which folds.
             m.sku = "\ttb-1";
             m.item_name = "TAB";
             m.created_at = "2025-03-03 09:00:00";
         }), false},
        // Stored trimmed of its tab, the first copy no longer compares equal
        // to the movement as received, so the second copy is written too.
        {"new with a tab", with([](auto& m) {
             m.sku = "\tNT-1";
             m.created_at = "2025-03-03 10:00:00";
         }), true},
        {"the same again", with([](auto& m) {
             m.sku = "\tNT-1";
             m.created_at = "2025-03-03 10:00:00";
         }), true},
        {"as the first copy was stored", with([](auto& m) {
             // The index finds this one only if it files a new row under the SKU as stored. Filed
             // under the text as received, with its tab, the row would be missed and the two ways
             // of importing would disagree.
             m.sku = "nt-1";
             m.created_at = "2025-03-03 10:00:00";
         }), false},
        {"a blob sku", with([](auto& m) {
             m.sku = "dd-1";
             m.item_name = "blob";
             m.created_at = "2025-03-04 09:00:00";
         }), false},
        {"a text quantity counts as 0", with([](auto& m) {
             // The stored quantity is the text 'x', which SQLite takes as 0 in arithmetic, so the
             // difference from 0 is within the tolerance. An index that keeps quantities as
             // numbers has to treat it the same way.
             m.sku = "qx-1";
             m.item_name = "Chữ";
             m.qty_delta = 0;
             m.stock_after = 0;
             m.created_at = "2025-03-04 10:00:00";
         }), false},
        {"a blob kind", with([](auto& m) {
             // In SQLite a blob never equals a text value, so this kind does not match although
             // the rest of the row does.
             m.sku = "MB-1";
             m.item_name = "Blob";
             m.movement_type = MovementKind::In;
             m.created_at = "2025-03-04 11:00:00";
         }), true},
    };

    const std::int64_t rows_before = query_int("SELECT COUNT(*) FROM inventory_movements");
    // Each pass takes its own lock and transaction and never commits, so the second pass starts
    // from the same ledger as the first. The index is new for each pass as well, since it
    // describes rows that disappear with the transaction.
    for (const bool indexed : {false, true}) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto tx = Transaction::immediate(**db);  // rolled back after the run
        ASSERT_TRUE(tx);
        MovementContentIndex index;
        for (const auto& c : cases) {
            auto r = indexed ? import_inventory_movement_deduplicated(**db, c.m, index)
                             : import_inventory_movement_deduplicated(**db, c.m);
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(*r, c.inserted) << c.name << (indexed ? " (indexed)" : " (call by call)");
        }
    }
    // Confirms that both passes were rolled back, which is what made their starting points equal.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), rows_before);
}

// Movements known by their cloud or event id never need the content test,
// and then the index never reads the ledger.
TEST_F(InventoryMovementsTest, TheIndexReadsTheLedgerOnlyWhenContentDecides) {
    add_movement(Row().event("ev-1"));
    add_movement(Row().event("ev-2"));
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    auto tx = Transaction::immediate(**db);
    ASSERT_TRUE(tx);
    std::vector<std::string> statements;
    // SQLite calls back when a statement starts and passes the statement as the third argument.
    // The lambda has to become a plain function pointer, so it can capture nothing and gets the
    // list through the context pointer.
    sqlite3_trace_v2(
        (*db)->raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
        },
        &statements);
    // A read of the whole ledger is told by its text: it selects from the table and has no WHERE.
    // Lookups by cloud or event id have one, and an INSERT does not contain "FROM
    // inventory_movements".
    auto full_reads = [&] {
        return std::count_if(statements.begin(), statements.end(), [](const std::string& sql) {
            return sql.find("FROM inventory_movements") != std::string::npos &&
                   sql.find("WHERE") == std::string::npos;
        });
    };
    MovementContentIndex index;
    // The SKU is empty and the date is new, so the content matches neither stored row. False in
    // the loop below can only come from the event id, which is trimmed first, as " ev-1 " shows.
    InventoryMovement m{};
    m.item_name = "Cảm biến";
    m.created_at = "2025-03-09";
    for (const char* ev : {"ev-1", "ev-2", " ev-1 "}) {
        m.event_id = ev;
        EXPECT_EQ(import_inventory_movement_deduplicated(**db, m, index), false) << ev;
    }
    EXPECT_EQ(full_reads(), 0);
    // An unknown event id leaves the decision to the content, so the index now reads the ledger,
    // finds no match, and the movement is written.
    m.event_id = "ev-3";
    EXPECT_EQ(import_inventory_movement_deduplicated(**db, m, index), true);
    // Another event id with the same content: the duplicate is the row written just before. It
    // must be found in the index without a further read, which keeps the count of full reads at 1.
    m.event_id = "ev-4";
    EXPECT_EQ(import_inventory_movement_deduplicated(**db, m, index), false) << "same content";
    EXPECT_EQ(full_reads(), 1);
    // Tracing must end before the function returns. Locals are destroyed in reverse order, so the
    // list goes before the transaction, and the rollback would otherwise be traced into a
    // destroyed vector.
    sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
}

TEST_F(InventoryMovementsTest, ImportSkipsNonFiniteQuantities) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // Each value is tried in both quantities. NaN compares false with everything, so a tolerance
    // test could never recognise such a row again, and repeated imports would keep adding it.
    for (double v : bad) {
        InventoryMovement m{};
        m.item_name = "X";
        m.qty_delta = v;
        EXPECT_EQ(import(m), false);
        // Puts the first quantity back to a finite value, so that the second refusal is due to
        // stock_after alone.
        m.qty_delta = 1;
        m.stock_after = v;
        EXPECT_EQ(import(m), false);
    }
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(InventoryMovementsTest, ImportLinksTheLocalItemBySkuThenName) {
    // Both items start with a stock of 0. The last check of this test relies on that to show that
    // importing a movement records it without changing the stock.
    const std::int64_t by_sku = add_catalog_item("AB-01", "Van bi", 0);
    const std::int64_t by_name = add_catalog_item("", "Ống Đồng", 0);
    struct Case {
        std::string sku, name;
        std::optional<std::int64_t> item;
    };
    // In the first case the SKU matches and decides although the name is unknown. The name is
    // tried when the SKU is empty or finds nothing, trimmed but with its accented letters compared
    // as they are.
    const Case cases[] = {
        {" ab-01 ", "tên khác", by_sku},
        {"NOPE", "ống đồng", std::nullopt},  // SQLite folds ASCII only
        {"NOPE", "  Ống Đồng ", by_name},
        {"", "Ống Đồng", by_name},
        {"NOPE", "Không có", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        InventoryMovement m{};
        m.sku = c.sku;
        m.item_name = c.name;
        m.catalog_item_id = 424242;  // an id of the other database, never used
        // Gives each case its own day, 01 to 05, so the content test cannot take one case for
        // another. The date built this way holds for up to nine cases.
        m.created_at = "2025-03-0" + std::to_string(++n);
        auto r = import(m);
        ASSERT_TRUE(r && *r) << c.sku << "/" << c.name;
        auto db = lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT catalog_item_id FROM inventory_movements ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(st && st->step().value_or(false));
        // A failed read turns into -1, which equals neither a real id nor the empty value expected
        // for an unlinked movement. An unlinked row therefore cannot be confused with an error.
        EXPECT_EQ(st->get_opt_i64(0).value_or(-1), c.item) << c.sku << "/" << c.name;
    }
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM catalog_items WHERE stock_qty <> 0"), 0);
}

TEST_F(InventoryMovementsTest, Marks) {
    add_movement(Row().event("ev-9").unsynced());
    const std::int64_t by_id = add_movement(Row().unsynced());
    // The three quote rows differ from each other in kind or in the number after the dot, so the
    // mark for quote reservations has to check both.
    add_movement(Row().kind("quote_reserve").ref("BG-01.3").unsynced());
    const std::int64_t release = add_movement(Row().kind("quote_release").ref("BG-01.3").unsynced());
    const std::int64_t other = add_movement(Row().kind("quote_reserve").ref("BG-01.2").unsynced());

    // Blank or zero keys succeed and mark nothing, so all five rows stay unsynced. The blank event
    // id matters most: four of the rows have an empty event id and would all be marked if it were
    // looked up as it is.
    ASSERT_TRUE(mark_movement_synced_by_event_id(shared, "   "));
    ASSERT_TRUE(mark_movement_synced_by_id(shared, 0));
    ASSERT_TRUE(mark_quote_reserve_movements_synced(shared, "  ", 3));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE synced = 0"), 5);

    ASSERT_TRUE(mark_movement_synced_by_event_id(shared, " ev-9 "));
    ASSERT_TRUE(mark_movement_synced_by_id(shared, by_id));
    // The code is trimmed and joined with the number to "BG-01.3". Only the reservation under that
    // reference is marked; the release with the same reference and the reservation under "BG-01.2"
    // stay unsynced.
    ASSERT_TRUE(mark_quote_reserve_movements_synced(shared, " BG-01 ", 3));
    ASSERT_TRUE(mark_movement_synced_by_id(shared, 999));  // absent: no error

    auto unsynced = list_unsynced_inventory_movements(shared);
    ASSERT_TRUE(unsynced);
    std::vector<std::int64_t> ids;
    for (const auto& m : *unsynced) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{release, other}));
}

}  // namespace
}  // namespace zarem::db
