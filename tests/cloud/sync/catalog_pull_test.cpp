/*
 * Checks how cloud catalog data becomes local data: pictures are typed and measured from their raw
 * bytes, image hashes are gathered into one set, and stock movements are imported into a test
 * database. The import cases share one row builder and read the stored table back as text, so ids,
 * order and costs are compared together. Repeating an import and making one fail show that it adds
 * no duplicates and leaves no partial result.
 */
#include "cloud/sync/catalog_pull.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using Bytes = std::vector<unsigned char>;

// Qt writes the picture into memory through the buffer. A failed save is reported without stopping
// the test, so the case then runs on whatever bytes were written.
Bytes encoded(const char* format, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, format)) << format;
    return Bytes(out.begin(), out.end());
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(CatalogPull, DownloadedPicturesAreTypedAndSizedFromTheirBytes) {
    Bytes gif = text("GIF87a");
    // Width and height follow the signature as 16-bit little-endian values: 0x20 0x00 is 32 and
    // 0x10 0x00 is 16.
    gif.insert(gif.end(), {0x20, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00});
    Bytes webp = text("RIFF");
    webp.insert(webp.end(), {0x30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0x10, 0, 0, 0, 0x2F});
    // Lossless WebP packs width minus 1 and height minus 1 into 14 bits each, lowest bits first.
    // 63 | 47 << 14 is 0xBC03F, appended below as 3F C0 0B 00.
    const std::uint32_t bits = (64 - 1) | (48 - 1) << 14;
    for (int i = 0; i < 4; ++i) webp.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    Bytes png = encoded("PNG", 30, 20);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* mime;
        std::uint32_t width, height;
    };
    // The cut PNG keeps its 8-byte signature, the chunk length and type, and 2 of the 4 width
    // bytes: enough for the type, not for a size, hence 0 by 0.
    const Case cases[] = {
        {"png", png, "image/png", 30, 20},
        {"jpeg", encoded("JPG", 31, 21), "image/jpeg", 31, 21},
        {"gif", gif, "image/gif", 32, 16},
        {"webp", webp, "image/webp", 64, 48},
        {"bmp", encoded("BMP", 5, 3), "image/bmp", 5, 3},
        {"svg: stored as jpeg, no size", text("<svg xmlns='http://www.w3.org/2000/svg' width='9'/>"), "image/jpeg",
         0, 0},
        {"png with its header cut", Bytes(png.begin(), png.begin() + 18), "image/png", 0, 0},
    };
    for (const Case& c : cases) {
        const MediaAsset a = media_asset_from_download("h", c.bytes);
        EXPECT_EQ(a.mime, c.mime) << c.name;
        EXPECT_EQ(a.width, c.width) << c.name;
        EXPECT_EQ(a.height, c.height) << c.name;
        EXPECT_EQ(a.data, c.bytes) << c.name;
    }
}

// Hashes are trimmed before they are compared, so " h1 " on an item and "h1" on a quotation line
// count once, and a blank hash is left out.
TEST(CatalogPull, ImageHashesOfItemsAndLinesOnce) {
    CatalogItem a, b;
    a.image_hash = " h1 ";
    b.image_hash = "  ";
    QuoteBundle q;
    q.items.resize(2);
    q.items[0].image_hash = "h1";
    q.items[1].image_hash = "h2";
    EXPECT_EQ(image_hashes_of({a, b}, {q}), (std::set<std::string>{"h1", "h2"}));
}

}  // namespace
}  // namespace zarem::cloud

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;

// The id doubles as the day of the month, so it must stay within 1 to 9 for a valid date, and a
// higher id means a later movement.
CloudInventoryMovementRow cloud_movement(std::int64_t id, std::string event_id, double qty) {
    CloudInventoryMovementRow r;
    r.id = id;
    r.catalog_item_id = 70;
    r.sku = "MK";
    r.item_name = "Máy";
    r.movement_type = "in";
    r.qty_delta = qty;
    r.stock_after = qty;
    r.unit_cost = 500;
    r.created_at = "2026-01-0" + std::to_string(id) + "T00:00:00+00:00";
    if (!event_id.empty()) r.event_id = std::move(event_id);
    return r;
}

TEST(CatalogPull, MovementsAreImportedOldestFirstAndNeverTwice) {
    for (const UserRole role : {UserRole::Manager, UserRole::Sales}) {
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir);
        exec(shared,
             "INSERT INTO catalog_items (id, cloud_id, sku, name) VALUES (4, 70, 'MK', 'Máy');"
             // Pushed from here through the procedure: its event id, no cloud id yet.
             "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
             "stock_after, created_at, event_id, synced) VALUES (4, 'MK', 'Máy', 'in', 2, 2, '2026-01-01', "
             "'ev-here', 1)");
        // As the pages bring them: newest first.
        const std::vector<CloudInventoryMovementRow> rows = {cloud_movement(3, "", 5), cloud_movement(2, "ev-here", 2),
                                                             cloud_movement(1, "ev-other", 1)};
        auto inserted = import_cloud_inventory_movements(shared, rows, role);
        ASSERT_TRUE(inserted) << inserted.error().full_text();
        EXPECT_EQ(*inserted, 2u);
        // Row 2 matches the local movement by event id, so that row only gains its cloud id, keeps
        // cost 0 and is not counted. Rows 1 and 3 are inserted in that order, with cloud item 70
        // mapped to local item 4.
        EXPECT_EQ(text_of(shared, "SELECT group_concat(cloud_id || ':' || event_id || ':' || catalog_item_id || ':' || "
                                  "unit_cost, ' | ') FROM (SELECT * FROM inventory_movements ORDER BY id)"),
                  role == UserRole::Sales ? "2:ev-here:4:0 | 1:ev-other:4:0 | 3::4:0"
                                          : "2:ev-here:4:0 | 1:ev-other:4:500 | 3::4:500");
        // The same pull again adds nothing.
        auto again = import_cloud_inventory_movements(shared, rows, role);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, 0u);
    }
}

TEST(CatalogPull, AFailingImportStoresNoneOfTheMovements) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "CREATE TRIGGER refuse BEFORE INSERT ON inventory_movements WHEN NEW.qty_delta = 9 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Oldest first, the row with quantity 1 goes in before the trigger refuses quantity 9, so a
    // count of 0 shows that the earlier insert was rolled back too.
    EXPECT_FALSE(import_cloud_inventory_movements(shared, {cloud_movement(2, "", 9), cloud_movement(1, "", 1)},
                                                  UserRole::Admin));
    EXPECT_EQ(text_of(shared, "SELECT COUNT(*) || '' FROM inventory_movements"), "0");
}

}  // namespace
}  // namespace zarem::cloud
