#pragma once
// The quotation pull: the quotations changed since the cursor and their
// lines, as QuoteBundles for the master-data merge. Nothing here touches the
// local database; it runs on the sync run's thread, one request at a time.
//
// Every id in a bundle is a cloud id (the quotation's id and customer_id,
// the lines' id, quote_id and catalog_item_id); only the bundle's customer
// is a local record, the caller's customer with that cloud id.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

// The custom-field values a pulled JSON value stands for. An object gives
// one entry per member (null as "", a string as its text, anything else as
// its compact JSON); a string is read as the stored form, an object of
// strings; anything else, and any text that is not that, gives no values.
// Never fails.
CustomFieldValues parse_custom_fields_value(const nlohmann::json& value);

}  // namespace zarem::cloud
