/*
 * Sends the pictures that local catalog items and quotes refer to into one storage bucket, leaving
 * out those it already holds. The upload gathers the wanted content hashes from the database,
 * lists the names in the bucket, and posts the difference one picture at a time. A hash doubles as
 * the object name, so a set lookup decides what to send. No progress is kept locally: after a
 * failed run, the next one lists the bucket again and goes on from what arrived.
 */
#include "cloud/sync/image_upload.h"

#include <fmt/format.h>

#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/row_reader.h"
#include "cloud/sync/catalog_pull.h"
#include "db/catalog.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kBucket = "product-media";

struct StorageObjectEntry {
    std::string name;
};
inline constexpr auto kStorageObjectEntryPulled = std::tuple{
    pulled("name", &StorageObjectEntry::name),
};

// The database handle and statement end with this function and the items are returned as values,
// so the later network requests do not hold either.
Result<std::vector<CatalogItem>> load_local_items(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY((*db).prepare(db::kCatalogSyncSql));
    std::vector<CatalogItem> out;
    while (auto row = ZTRY(db::next_sync_catalog_item_row(st))) out.push_back(std::move(row->item));
    return out;
}

}  // namespace

std::string_view storage_content_type_for_mime(std::string_view mime) {
    // " Image/JPG " becomes image/jpeg here, while image/svg+xml or a blank falls through to the
    // generic byte type and is still uploaded.
    const std::string m = ascii_lower(trim_text(mime));
    if (m == "image/png") return "image/png";
    if (m == "image/jpeg" || m == "image/jpg") return "image/jpeg";
    if (m == "image/webp") return "image/webp";
    if (m == "image/gif") return "image/gif";
    if (m == "image/bmp") return "image/bmp";
    return "application/octet-stream";
}

Result<std::set<std::string>> list_stored_item_images(CloudSession& session) {
    std::set<std::string> names;
    const std::string path = fmt::format("/storage/v1/object/list/{}", kBucket);
    // With pages of 500, 1200 objects arrive as 500, 500 and 200, and the short page ends the
    // loop; exactly 1000 need a third, empty page.
    for (std::size_t offset = 0;;) {
        const std::string body =
            fmt::format(R"({{"prefix":"","limit":{},"offset":{}}})", kStorageListPageSize, offset);
        const CloudHttpResponse reply = ZTRY(cloud_rest_request(
            session, "POST", path, {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body));
        if (reply.status < 200 || reply.status > 299)
            return fail(describe_cloud_http_error("Không thể liệt kê danh sách ảnh trên Cloud Storage", reply.status,
                                                  reply.body));
        auto page = read_pulled_rows<kStorageObjectEntryPulled>(reply.body);
        if (!page) return fail(cloud_json_reply_error(reply.status, page.error()));
        for (const StorageObjectEntry& e : *page) {
            std::string name = trim_text(e.name);
            if (!name.empty()) names.insert(std::move(name));
        }
        if (page->size() < kStorageListPageSize) break;
        // Advances by the rows received, not the names kept, so a blank or repeated name does not
        // shift the next page.
        offset += page->size();
        // A bucket that answers full pages forever would hold the run.
        if (offset >= kCloudMaxFetchedRows) break;
    }
    return names;
}

Result<std::uint64_t> upload_item_images_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                  UserRole role) {
    // Other roles get a successful zero before any database read or request.
    if (role != UserRole::Admin && role != UserRole::Manager && role != UserRole::Purchasing)
        return std::uint64_t{0};
    const std::vector<CatalogItem> items = ZTRY(load_local_items(shared));
    const std::vector<QuoteBundle> quotes = ZTRY(db::load_quote_push_snapshot(shared));
    const std::set<std::string> wanted = image_hashes_of(items, quotes);
    if (wanted.empty()) return std::uint64_t{0};

    const std::set<std::string> stored = ZTRY(list_stored_item_images(session));
    std::uint64_t uploaded = 0;
    for (const std::string& hash : wanted) {
        if (stored.contains(hash)) continue;
        const std::optional<MediaAsset> asset = ZTRY(db::load_media_asset_by_hash(shared, hash));
        if (!asset || asset->data.empty()) continue;  // nothing here to send
        const std::string path = fmt::format("/storage/v1/object/{}/{}", kBucket, percent_encode_url_component(hash));
        std::string body(asset->data.begin(), asset->data.end());
        // The upsert header lets a post replace an object of the same name, so a picture absent
        // from a listing cut at the row cap can be sent again.
        const CloudHttpResponse reply = ZTRY(cloud_rest_request(
            session, "POST", path,
            {{"Content-Type", std::string(storage_content_type_for_mime(asset->mime))}, {"x-upsert", "true"}},
            std::move(body)));
        // The first refusal ends the run; pictures posted before it stay in the bucket.
        if (reply.status < 200 || reply.status > 299)
            return fail(describe_cloud_http_error(fmt::format("Không thể tải ảnh {} lên Cloud Storage", hash),
                                                  reply.status, reply.body));
        ++uploaded;
    }
    return uploaded;
}

}  // namespace zarem::cloud
