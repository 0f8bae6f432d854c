#pragma once
// The cloud side of a dispatch request (the dialog's task reaches it through
// CloudRpcCalls::dispatch_cloud): the order lines' cloud ids read from the
// cloud by matching the local lines, and the request posted as one compact
// body. Bound to the program's one database handle, which a mode switch
// re-points to the other file.
#include <memory>

#include "cloud/session.h"
#include "db/b2b_ops/dispatch_cloud.h"
#include "db/connection.h"

namespace zarem::cloud {

std::unique_ptr<b2b::DispatchCloud> make_dispatch_cloud(const CloudSession& session,
                                                        const db::SharedDatabase& database);

// CloudRpcCalls::dispatch_cloud = make_dispatch_cloud on `database`.
void install_dispatch_cloud(const db::SharedDatabase& database);

}  // namespace zarem::cloud
