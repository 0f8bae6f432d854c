// The catalog, stock-movement and picture steps of the synchronisation
// against the loopback double: one project per case, a real database file
// in a temp folder, the session written by sign_in.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/catalog_push.h"
#include "cloud/sync/image_upload.h"
#include "cloud/sync/sync_run.h"
#include "db/catalog.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "models/money.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/image_media.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Shared ground for the cases below. A test signs in first, because sign_in_as fills the session
// that the steps take. It then writes local rows with exec, runs one step, and compares three
// views of the outcome: the local file through text_of, the cloud tables through cloud_rows, and
// the HTTP calls through logged.
class CatalogSyncOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The project has to keep its request log, since logged() and the checks on
        // project.requests() read it.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The old handle is let go before the folder holding its file, and the new folder exists
        // before a database is opened in it.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds one user whose address is built from the role code, signs in as that user and reads
    // the stored session back into the fixture. The role given here is the one the cloud sees. The
    // role passed to a step is a separate argument, and ASalesUploadIsRefusedByTheProjectsPolicies
    // makes the two differ on purpose.
    void sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = fmt::format("{}@zarem.test", user_role_code(role));
        u.role = role;
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], role, "Người dùng"));
        session = load_cloud_session();
        // Clears what seeding and signing in may have logged, so that call counts in a test start
        // from zero.
        ASSERT_TRUE(project.hook("DELETE", "requests"));
    }

    // Log entries whose path (after the project prefix) starts with `prefix`.
    std::vector<json> logged(const std::string& prefix) {
        std::vector<json> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        for (const auto& e : *log) {
            std::string path = e["path"];
            // The search starts at index 3 to step over the slashes that open the project prefix.
            // With a prefix shaped like "/p/x1", the path "/p/x1/rest/v1/rpc/f" is cut to
            // "/rest/v1/rpc/f". A path needs a slash at index 3 or later, because substr throws
            // when find returns npos.
            path = path.substr(path.find('/', 3));
            // Entries keep the order of the log, which lets tests compare calls by index.
            if (path.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

    // Runs SQL directly on the project's database. A failed query is recorded as a test failure
    // and gives an empty array. Indexing that temporary with [0]["n"] then yields null, so the
    // caller's comparison fails too instead of crashing.
    json cloud_rows(const std::string& sql) {
        auto rows = project.sql(sql);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text());
        return rows ? *rows : json::array();
    }

    // Declared before project, and therefore destroyed after it.
    test::CloudDouble cloud;
    test::CloudProject project;
    CloudSession session;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
};

// Covers batching, ordering and the unchanged second run with 430 items, enough for two full
// batches and a short one.
TEST_F(CatalogSyncOnline, ChangedItemsGoInBatchesOf200InKeyOrder) {
    sign_in_as(UserRole::Admin);
    // Inserted in reverse so that id order is not key order.
    std::string values;
    // The comma is skipped for 429 because that tuple comes first in the list. Padding to three
    // digits makes text order follow number order, so the lowest key is SKU-000.
    for (int i = 429; i >= 0; --i) values += fmt::format("{}('SKU-{:03}', 'Vật tư {}', 1, '')", i == 429 ? "" : ",", i, i);
    exec(database, "INSERT INTO catalog_items (sku, name, stock_qty, updated_at) VALUES " + values);
    auto pushed = push_catalog_to_cloud(session, database, UserRole::Admin, {});
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, 430u);
    EXPECT_EQ(pushed->sku_map.size(), 430u);

    const auto batches = logged("/rest/v1/rpc/upsert_catalog_items_metadata");
    ASSERT_EQ(batches.size(), 3u);
    std::vector<std::size_t> sizes;
    // Keys from the batches go into one list, so the sort check below also covers the borders
    // between batches, not just the inside of each.
    std::vector<std::string> keys;
    for (const auto& b : batches) {
        EXPECT_EQ(b["headers"]["content-type"], "application/json");
        EXPECT_EQ(b["headers"]["accept"], "application/json");
        // The log holds the body as a string, so it is parsed a second time to reach p_items.
        const json body = json::parse(std::string(b["body"]));
        sizes.push_back(body["p_items"].size());
        for (const auto& item : body["p_items"]) keys.push_back(item["sku"]);
    }
    // 430 items split as 200 + 200 + 30; the last batch carries the remainder.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 30}));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "SKU-000");
    EXPECT_EQ(cloud_rows("SELECT count(*)::int AS n FROM public.catalog_items")[0]["n"], 430);
    // Appending '' turns the count into text, the form the expected value has. Each local row must
    // have received its cloud id.
    EXPECT_EQ(text_of(database, "SELECT COUNT(*) || '' FROM catalog_items WHERE cloud_id IS NOT NULL"), "430");
    // The map is also stored in app_meta, where a later run can find it without asking the cloud.
    EXPECT_EQ(db::parse_catalog_sku_id_map_json(
                  text_of(database, "SELECT value FROM app_meta WHERE key = 'cloud_catalog_sku_id_map'"))
                  .size(),
              430u);

    // Nothing changed since: the list is read, nothing is sent.
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    auto again = push_catalog_to_cloud(session, database, UserRole::Admin, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pushed, 0u);
    // The map comes back complete even when nothing was pushed, so it does not depend on the
    // replies to an upload.
    EXPECT_EQ(again->sku_map, pushed->sku_map);
    EXPECT_TRUE(logged("/rest/v1/rpc/").empty());
}

// A new item goes up with the stock it had before its unsent movements, because posting those
// later changes the cloud stock again. IN-5 holds 12 with 5 still to post, so it starts at 7 and
// reaches 12 once the movement is posted.
TEST_F(CatalogSyncOnline, NewItemsStartAtTheirOpeningStock) {
    sign_in_as(UserRole::Purchasing);
    // Each row is one case. 'in-5' must match IN-5 despite its letter case. ADJ has a pending
    // adjust and starts at 0, as an adjust is posted as an absolute stock. NHO would be 2 - 6 = -4
    // and is held at 0. GIU keeps 10, since a release for an order is not subtracted.
    exec(database,
         "INSERT INTO sales_orders (so_code, status) VALUES ('SO-7', 'confirmed');"
         "INSERT INTO catalog_items (sku, name, stock_qty, updated_at) VALUES "
         "('IN-5', 'Có nhập chờ', 12, ''), ('ADJ', 'Có kiểm kê chờ', 12, ''), ('NHO', 'Tồn nhỏ', 2, ''), "
         "('GIU', 'Giải phóng giữ đơn', 10, ''), ('', 'Không mã', 4, ''), ('Hoa-1', 'Chữ thường', 1, ''), "
         "('HOA-1', 'Chữ hoa', 1, '');"
         "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, created_at, "
         "reference_code, synced) VALUES "
         "('in-5', 'x', 'in', 5, 12, '2026-01-01', '', 0), ('ADJ', 'x', 'adjust', 2, 12, '2026-01-01', '', 0), "
         "('NHO', 'x', 'in', 6, 2, '2026-01-01', '', 0), "
         "('GIU', 'x', 'quote_release', 3, 10, '2026-01-01', 'SO-7', 0)");
    auto pushed = push_catalog_to_cloud(session, database, UserRole::Purchasing, {});
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // The expected code comes from the same function the program offers, so the test follows its
    // rule for items without a SKU instead of repeating a literal.
    const std::string auto_code = catalog_sku_or_auto_code("", "Không mã");
    const json rows = cloud_rows("SELECT sku, stock_qty FROM public.catalog_items ORDER BY sku");
    std::map<std::string, double> stock;
    for (const auto& r : rows) stock[r["sku"]] = r["stock_qty"];
    // Seven local rows give six cloud items: Hoa-1 and HOA-1 share one, which keeps the spelling
    // Hoa-1.
    EXPECT_EQ(stock, (std::map<std::string, double>{
                         {"ADJ", 0}, {"GIU", 10}, {"IN-5", 7}, {"NHO", 0}, {auto_code, 4}, {"Hoa-1", 1}}))
        << rows.dump();
    // Both letter cases reached the one item; both local rows link to it.
    EXPECT_EQ(text_of(database, "SELECT COUNT(DISTINCT cloud_id) || '/' || COUNT(*) FROM catalog_items "
                                "WHERE lower(sku) = 'hoa-1'"),
              "1/2");
}

TEST_F(CatalogSyncOnline, TheAccountantBuildsTheMapAndSalesReadsTheStoredOne) {
    sign_in_as(UserRole::Accountant);
    auto seeded = project.seed({}, {{"catalog_items", json::array({{{"sku", "MK-1"}, {"name", "Máy"}}})}});
    ASSERT_TRUE(seeded);
    const std::int64_t cloud_id = seeded->rows["catalog_items"][0];
    // The 2030 stamp makes the local copy look newer than the cloud's, and still nothing may be
    // sent for an Accountant. The blanks and lower case in ' mk-1 ' test the matching against
    // MK-1, while MOI has no counterpart on the cloud.
    exec(database, "INSERT INTO catalog_items (sku, name, updated_at) VALUES (' mk-1 ', 'Máy', '2030-01-01'), "
                   "('MOI', 'Mới', '')");
    auto built = push_catalog_to_cloud(session, database, UserRole::Accountant, {});
    ASSERT_TRUE(built) << built.error().full_text();
    EXPECT_EQ(built->pushed, 0u);
    // Map keys are trimmed and in lower case, so the cloud's MK-1 is found under "mk-1". MOI gets
    // no entry.
    EXPECT_EQ(built->sku_map, (CloudCatalogSkuMap{{"mk-1", cloud_id}}));
    EXPECT_TRUE(logged("/rest/v1/rpc/").empty());
    // The lowest id belongs to ' mk-1 ', so this reads the link written to that row; an unlinked
    // row would show '-'.
    EXPECT_EQ(text_of(database, "SELECT COALESCE(cloud_id, '-') || '' FROM catalog_items ORDER BY id"),
              std::to_string(cloud_id));

    ASSERT_TRUE(project.hook("DELETE", "requests"));
    auto sales = push_catalog_to_cloud(session, database, UserRole::Sales, {});
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->sku_map, built->sku_map);
    // The whole log is empty, not just its rpc part: for Sales even the item list is not read, and
    // the map comes from the local file.
    EXPECT_TRUE(project.requests()->empty());
}

// Eight local movements, four calls. The zero quantity and the blank SKU are marked as synced
// without being sent, and the two quotation rows stay unsynced.
TEST_F(CatalogSyncOnline, MovementValuesPerKindAndTheInvalidOnesMarkedWithoutACall) {
    sign_in_as(UserRole::Manager);
    ASSERT_TRUE(project.seed({}, {{"catalog_items", json::array({{{"sku", "MK"}, {"name", "Máy"},
                                                                  {"stock_qty", 20}}})}}));
    // Later checks rely on the ids 1 to 8 that a new database gives these rows in insertion order.
    exec(database,
         "INSERT INTO sales_orders (so_code, status) VALUES ('SO-9', 'confirmed');"
         "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, created_at, "
         "reference_code, event_id, unit_cost, synced) VALUES "
         "('MK', 'x', 'in', 4, 24, '2026-01-01', 'PN-1', 'ev-in', 900, 0),"
         "('MK', 'x', 'out', -3, 21, '2026-01-01', '', '', -5, 0),"
         "('MK', 'x', 'adjust', -1, 20, '2026-01-01', '', 'ev-adj', 0, 0),"
         "('MK', 'x', 'return_defective', -2, 20, '2026-01-01', '', 'ev-def', 0, 0),"
         "('MK', 'x', 'out', 0, 20, '2026-01-01', '', 'ev-zero', 0, 0),"
         "('  ', 'x', 'in', 1, 1, '2026-01-01', '', '', 0, 0),"
         "('MK', 'x', 'quote_reserve', -1, 20, '2026-01-01', 'BG-1.1', '', 0, 0),"
         "('MK', 'x', 'quote_release', 1, 20, '2026-01-01', 'SO-9', '', 0, 0)");
    ASSERT_TRUE(push_inventory_movements_to_cloud(session, database, UserRole::Manager));

    std::vector<json> sent;
    for (const auto& e : logged("/rest/v1/rpc/record_inventory_movement")) sent.push_back(json::parse(std::string(e["body"])));
    // This must stop the test on a wrong count, because the loop below uses the same index into
    // the four expected entries.
    ASSERT_EQ(sent.size(), 4u);
    // Row 2 was inserted without an event id. The step has to create one and save it locally, and
    // the value sent must be that saved one.
    const std::string out_event = text_of(database, "SELECT event_id FROM inventory_movements WHERE id = 2");
    EXPECT_FALSE(out_event.empty());
    struct Expected {
        const char* kind;
        double qty;
        json event;
        json unit_cost;
    };
    // The quantity depends on the kind: in sends its delta 4, out drops the sign so -3 becomes 3,
    // adjust sends stock_after 20 rather than the delta -1, and return_defective keeps -2. The
    // negative unit cost -5 is sent as 0.
    const Expected expected[] = {
        {"in", 4, "ev-in", 900}, {"out", 3, out_event, 0}, {"adjust", 20, "ev-adj", 0}, {"return_defective", -2, "ev-def", 0}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["p_movement_type"], expected[i].kind) << i;
        EXPECT_EQ(sent[i]["p_qty"].get<double>(), expected[i].qty) << i;
        EXPECT_EQ(sent[i]["p_event_id"], expected[i].event) << i;
        EXPECT_EQ(sent[i]["p_unit_cost"], expected[i].unit_cost) << i;
    }
    // Posted and invalid ones marked; reservations left for their documents.
    EXPECT_EQ(text_of(database, "SELECT group_concat(id || ':' || synced, ' ') FROM "
                                "(SELECT id, synced FROM inventory_movements ORDER BY id)"),
              "1:1 2:1 3:1 4:1 5:1 6:1 7:0 8:0");
}

// The cloud stores the movement but the client sees an error, so the client has to send it again
// and the cloud has to recognise the repeat.
TEST_F(CatalogSyncOnline, AReplyLostAfterTheCloudStoredAMovementPostsItOnce) {
    sign_in_as(UserRole::Admin);
    ASSERT_TRUE(project.seed({}, {{"catalog_items", json::array({{{"sku", "MK"}, {"name", "Máy"},
                                                                  {"stock_qty", 10}}})}}));
    exec(database, "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, "
                   "created_at, event_id, synced) VALUES ('MK', 'x', 'out', -4, 6, '2026-01-01', '', 0)");
    // With "after" set, the connection is cut once the request has been handled, so the row is
    // already on the cloud when the push fails.
    ASSERT_TRUE(project.hook("POST", "drop",
                             json{{"match", {{"path_prefix", "/rest/v1/rpc/record_inventory_movement"}}},
                                  {"kind", "tcp"},
                                  {"after", true}}));
    EXPECT_FALSE(push_inventory_movements_to_cloud(session, database, UserRole::Admin));
    // An unanswered call leaves the row unsynced, which is what makes the next run send it again.
    EXPECT_EQ(text_of(database, "SELECT synced || '' FROM inventory_movements"), "0");
    ASSERT_TRUE(push_inventory_movements_to_cloud(session, database, UserRole::Admin));
    EXPECT_EQ(cloud_rows("SELECT count(*)::int AS n FROM public.inventory_movements")[0]["n"], 1);
    // 10 - 4 = 6; a movement applied twice would leave 2.
    EXPECT_EQ(cloud_rows("SELECT stock_qty FROM public.catalog_items")[0]["stock_qty"], 6);
    const auto calls = logged("/rest/v1/rpc/record_inventory_movement");
    // Two calls but one stored row: the equal event ids checked next are what ties the retry to
    // the first attempt.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(json::parse(std::string(calls[0]["body"]))["p_event_id"],
              json::parse(std::string(calls[1]["body"]))["p_event_id"]);
}

std::vector<unsigned char> png_bytes(int seed) {
    // A tiny valid header is enough for the listing and the upload.
    std::vector<unsigned char> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 3, 0, 0, 0, 2};
    // The seed ends the data, so pictures made with different seeds differ in content. The cast
    // keeps the low eight bits, so 257 would give the same bytes as 1.
    b.push_back(static_cast<unsigned char>(seed));
    return b;
}

// Files a picture under a hash chosen by the test and not computed from the data, which allows
// keys such as "h 1". Width and height are left unset.
Status store_asset(const db::SharedDatabase& shared, const std::string& hash, const std::string& mime,
                   std::vector<unsigned char> data) {
    MediaAsset a;
    a.hash = hash;
    a.mime = mime;
    a.data = std::move(data);
    return db::insert_media_asset(shared, a);
}

TEST_F(CatalogSyncOnline, PicturesAreUploadedOncePerHashAfterAPagedListing) {
    sign_in_as(UserRole::Manager);
    // 1,200 pictures already there: three listing pages.
    ASSERT_TRUE(project.sql("INSERT INTO storage.objects (bucket_id, name) SELECT 'product-media', 'co-' || g "
                            "FROM generate_series(1, 1200) g"));
    // The inner blank tests the encoding of the hash in the URL, and the untidy type must be
    // trimmed, put in lower case and sent as image/jpeg.
    ASSERT_TRUE(store_asset(database, "h 1", " IMAGE/JPG ", png_bytes(1)));
    ASSERT_TRUE(store_asset(database, "co-7", "image/png", png_bytes(2)));
    // Of four items one picture goes up: A and B name the same hash once trimmed, co-7 is already
    // listed on the cloud, and khong-co has no local data to send.
    exec(database, "INSERT INTO catalog_items (sku, name, image_hash) VALUES ('A', 'A', ' h 1 '), ('B', 'B', 'h 1'), "
                   "('C', 'C', 'co-7'), ('D', 'D', 'khong-co')");
    auto uploaded = upload_item_images_to_cloud(session, database, UserRole::Manager);
    ASSERT_TRUE(uploaded) << uploaded.error().full_text();
    EXPECT_EQ(*uploaded, 1u);
    std::vector<int> offsets;
    for (const auto& e : logged("/storage/v1/object/list/product-media"))
        offsets.push_back(json::parse(std::string(e["body"]))["offset"]);
    // Pages hold 500 names, so 1,200 objects need offsets 0, 500 and 1000; the third page is short
    // and ends the listing.
    EXPECT_EQ(offsets, (std::vector<int>{0, 500, 1000}));
    // The listing path has "list/" before the bucket name, so this prefix leaves the listing calls
    // out.
    const auto uploads = logged("/storage/v1/object/product-media/");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["path"].get<std::string>().substr(uploads[0]["path"].get<std::string>().rfind('/')), "/h%201");
    EXPECT_EQ(uploads[0]["headers"]["content-type"], "image/jpeg");
    EXPECT_FALSE(uploads[0]["headers"].contains("accept"));

    // Sales uploads nothing; the double's policies refuse it anyway.
    EXPECT_EQ(*upload_item_images_to_cloud(session, database, UserRole::Sales), 0u);
}

TEST_F(CatalogSyncOnline, ASalesUploadIsRefusedByTheProjectsPolicies) {
    sign_in_as(UserRole::Sales);
    // The picture exists here and not on the cloud, so the step really reaches an upload that can
    // be refused.
    ASSERT_TRUE(store_asset(database, "h2", "image/png", png_bytes(3)));
    exec(database, "INSERT INTO catalog_items (sku, name, image_hash) VALUES ('A', 'A', 'h2')");
    // The step itself never lets Sales upload; asked as an uploading role, the
    // project still says no to a Sales session.
    auto refused = upload_item_images_to_cloud(session, database, UserRole::Manager);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("Không thể tải ảnh h2 lên Cloud Storage (HTTP 403)"), std::string::npos)
        << refused.error().message;
}

TEST_F(CatalogSyncOnline, MissingPicturesAreDownloadedOnce) {
    sign_in_as(UserRole::Admin);
    const std::vector<unsigned char> png = png_bytes(9);
    ASSERT_TRUE(store_asset(database, "p1", "image/png", png));
    exec(database, "INSERT INTO catalog_items (sku, name, image_hash) VALUES ('A', 'A', 'p1')");
    ASSERT_EQ(*upload_item_images_to_cloud(session, database, UserRole::Admin), 1u);
    // A second installation in a folder of its own: it shares the project but starts without the
    // picture.
    test::TempDataDir other_dir;
    db::SharedDatabase other = test::open_test_database(other_dir, "cloud_online.db", StorageMode::Online);
    // Uploads and downloads share a path prefix, so the upload above must leave the log before
    // downloads are counted.
    ASSERT_TRUE(project.hook("DELETE", "requests"));

    CatalogItem a, b;
    a.image_hash = "p1";
    b.image_hash = " p1 ";
    // "p1" and " p1 " are one picture after trimming, hence a single request and a single stored
    // asset.
    auto stored = download_missing_item_images(session, other, image_hashes_of({a, b}, {}));
    ASSERT_TRUE(stored) << stored.error().full_text();
    EXPECT_EQ(*stored, 1u);
    EXPECT_EQ(logged("/storage/v1/object/product-media/").size(), 1u);
    auto asset = db::load_media_asset_by_hash(other, "p1");
    // Two checks in one: the query worked, and it found a row.
    ASSERT_TRUE(asset && *asset);
    EXPECT_EQ(((**asset).mime), "image/png");
    // The size is not given by store_asset; 3 and 2 come from the header in the picture's own
    // bytes.
    EXPECT_EQ((**asset).width, 3u);
    EXPECT_EQ((**asset).height, 2u);
    EXPECT_EQ((**asset).data, png);
    // Already here: never fetched again.
    ASSERT_TRUE(download_missing_item_images(session, other, {"p1"}));
    // The log was not cleared since the first download, so a count still at 1 means the second
    // call sent nothing.
    EXPECT_EQ(logged("/storage/v1/object/product-media/").size(), 1u);

    // An empty answer stores nothing; a missing object ends with its hash named.
    ASSERT_TRUE(project.hook("POST", "fail", json{{"match", {{"path_prefix", "/storage/v1/object/product-media/rong"}}},
                                                  {"status", 200},
                                                  {"body", ""}}));
    ASSERT_TRUE(download_missing_item_images(session, other, {"rong"}));
    // The star unwraps the query result; what must be false is the optional asset inside it.
    EXPECT_FALSE(*db::load_media_asset_by_hash(other, "rong"));
    auto missing = download_missing_item_images(session, other, {"khong-co"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind("Không thể tải ảnh khong-co từ Cloud Storage (HTTP 404)", 0), 0u)
        << missing.error().message;
}

TEST_F(CatalogSyncOnline, CatalogPullFiltersBySinceAndFillsTheUnit) {
    sign_in_as(UserRole::Sales);
    auto seeded = project.seed({}, {{"catalog_items", json::array({{{"sku", "CU"}, {"name", "Cũ"}},
                                                                   {{"sku", "MOI"}, {"name", "Mới"}, {"unit", " "},
                                                                    {"cost_price", 700}}})}});
    ASSERT_TRUE(seeded);
    // The stamp trigger keeps these times only when told to, within one statement.
    ASSERT_TRUE(project.sql("DO $$ BEGIN PERFORM set_config('app.keep_client_timestamps', 'on', true); "
                            "UPDATE public.catalog_items SET updated_at = CASE WHEN sku = 'CU' "
                            "THEN '2026-01-01T00:00:00Z'::timestamptz ELSE '2026-03-01T00:00:00Z'::timestamptz END; "
                            "END $$"));
    auto all = fetch_cloud_catalog_items(session, std::nullopt);
    ASSERT_TRUE(all) << all.error().full_text();
    EXPECT_EQ(all->size(), 2u);
    // The cursor lies between the two stamps, January for CU and March for MOI, so just MOI comes
    // back.
    auto changed = fetch_cloud_catalog_items(session, std::string("2026-02-01T00:00:00Z"));
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ((*changed)[0].sku, "MOI");
    // The unit was seeded as a single blank, which the pull replaces with the default.
    EXPECT_EQ((*changed)[0].unit, "Cái");
    EXPECT_EQ((*changed)[0].cost_price, 0);  // the view masks costs for Sales
}

// The window is the server's own insert time: a movement is pulled when it
// was created after the cursor, whatever its item's edits.
TEST_F(CatalogSyncOnline, MovementPullTakesThoseCreatedAfterTheCursorAndImportsThemOnce) {
    sign_in_as(UserRole::Sales);
    ASSERT_TRUE(project.sql(
        "DO $$ BEGIN PERFORM set_config('app.keep_client_timestamps', 'on', true); "
        "INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ('MK', 'Máy', 6); "
        "INSERT INTO public.inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
        "stock_after, unit_cost, event_id, created_at) SELECT c.id, 'MK', 'Máy', 'in', m.q, m.q, 800, m.ev, "
        "m.at::timestamptz FROM public.catalog_items c, (VALUES (1, 'ev-cu', '2026-01-01T00:00:00Z'), "
        "(2, 'ev-moi', '2026-03-01T00:00:00Z'), (3, NULL, '2026-03-02T00:00:00Z')) AS m(q, ev, at); END $$"));
    // The padded lower-case SKU must still be matched to the cloud's MK, so that the imported
    // movements point at this local item.
    exec(database, "INSERT INTO catalog_items (sku, name, stock_qty) VALUES (' mk ', 'Máy', 6)");

    auto rows = fetch_cloud_inventory_movements(session, std::string("2026-02-01T00:00:00Z"));
    ASSERT_TRUE(rows) << rows.error().full_text();
    // The January movement ev-cu lies before the cursor and is left out.
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].qty_delta, 3);  // newest first, as paged
    EXPECT_EQ((*rows)[1].event_id, "ev-moi");
    auto inserted = import_cloud_inventory_movements(database, *rows, UserRole::Sales);
    ASSERT_TRUE(inserted) << inserted.error().full_text();
    EXPECT_EQ(*inserted, 2u);
    // Each group reads quantity:item:cost. The rows arrive newest first but are stored oldest
    // first, 2 before 3, and the cost of 800 reads 0 for Sales.
    EXPECT_EQ(text_of(database, "SELECT group_concat(qty_delta || ':' || catalog_item_id || ':' || unit_cost, ' ') "
                                "FROM (SELECT * FROM inventory_movements ORDER BY id)"),
              "2.0:1:0 3.0:1:0");
    // Pulled again in full, the two already here are not added twice.
    auto all = fetch_cloud_inventory_movements(session, std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    // Three rows are offered and just ev-cu is new. The movement of quantity 3 has no event id, so
    // it has to be recognised as present by something else.
    EXPECT_EQ(*import_cloud_inventory_movements(database, *all, UserRole::Sales), 1u);
}

}  // namespace
}  // namespace zarem::cloud
