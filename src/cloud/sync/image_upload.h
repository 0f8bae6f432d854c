#pragma once
// The picture step of the synchronisation run: every picture a local
// catalog item or quotation line shows that the cloud bucket does not hold
// yet is uploaded once, named by its content hash. Admin, Manager and
// Purchasing upload; the other roles only read pictures.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr std::size_t kStorageListPageSize = 500;

// The type a stored picture is uploaded as, by its recorded mime.
std::string_view storage_content_type_for_mime(std::string_view mime);

// Every name in the bucket, page by page.
Result<std::set<std::string>> list_stored_item_images(CloudSession& session);

// The number of pictures uploaded.
Result<std::uint64_t> upload_item_images_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                  UserRole role);

}  // namespace zarem::cloud
