/*
 * Reads the internal price enquiries at the given path through the shared row fetch, with the key
 * table choosing the fields and the label serving for errors.
 */
#include "cloud/pull/sourcing_rows.h"

#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/pull/paged_fetch.h"

namespace zarem::cloud {

Result<std::vector<CloudSourcingRequestRow>> fetch_cloud_sourcing_requests(CloudSession& session,
                                                                           std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudSourcingRequestRowPulled>(session, path,
                                                                   "Không thể tải danh sách hỏi giá nội bộ từ Cloud");
}

}  // namespace zarem::cloud
