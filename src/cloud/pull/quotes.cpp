#include "cloud/pull/quotes.h"

#include "models/json_columns.h"

namespace zarem::cloud {

CustomFieldValues parse_custom_fields_value(const nlohmann::json& value) {
    if (value.is_string()) return parse_custom_field_values_json(value.get_ref<const std::string&>());
    CustomFieldValues out;
    if (!value.is_object()) return out;
    for (const auto& [key, member] : value.items()) {
        if (member.is_null()) out[key] = std::string();
        else if (member.is_string()) out[key] = member.get<std::string>();
        else out[key] = dump_compact(nlohmann::ordered_json(member));
    }
    return out;
}

}  // namespace zarem::cloud
