#include "models/records.h"

#include <algorithm>

#include <fmt/format.h>

#include "models/quote_records.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

namespace zarem {

Customer new_empty_customer() {
    Customer c;
    c.extra_contacts = "[]";
    return c;
}

CustomFieldValues parse_custom_field_values_json(std::string_view text) {
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    CustomFieldValues out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // One member of another type makes the whole text unreadable.
        if (!it.value().is_string()) return {};
        out.emplace(it.key(), it.value().get<std::string>());
    }
    return out;
}

std::string serialize_custom_field_values_json(const CustomFieldValues& values) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values) doc[key] = value;
    // Replacement of invalid UTF-8 keeps a damaged value from failing a save.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quote_tombstone_key(std::string_view quote_code, std::int32_t version) {
    return fmt::format("{}:{}", trim_text(quote_code), std::max<std::int32_t>(version, 1));
}

}  // namespace zarem
