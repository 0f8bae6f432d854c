#pragma once
// The technical attributes of a catalog item (maker, origin, voltage …): the
// labels users see for their keys, the one-line forms of the table and the
// workbook, and how the item form's typed entries become keys. The map is
// `CatalogItem::custom_fields`, always in byte order of its keys.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_columns.h"
#include "models/records.h"

namespace zarem {

// key → label: the built-in attributes first, then the company's columns by
// key (a company column with a built-in key replaces the built-in label).
using CatalogLabelMap = std::map<std::string, std::string>;

CatalogLabelMap build_catalog_label_map(const std::vector<ColumnDef>& builtin,
                                        const std::vector<ColumnDef>& company_columns);

// The label shown for a key: the map (as typed, then normalised), the alias
// table, else the key's own words with the first letter capitalised;
// "Thuộc tính" for a key with no words.
std::string catalog_attribute_label(std::string_view key, const CatalogLabelMap& labels);

// "Hãng SX: Siemens · Xuất xứ: Đức" (values as stored); empty for no attributes.
std::string catalog_attribute_summary(const CustomFieldValues& values, const CatalogLabelMap& labels);

// A note of " | "-joined pieces with each "key: value" piece whose key is a
// stored attribute key (`bao_hanh`, `warranty`, a company column's key)
// under its label: "Bảo hành: 12 tháng | Gấp". Any other piece — the user's
// own words, "Gấp: 2 ngày" — stays as written. Notes written before the
// labels were used, or by another copy of the program, read like new ones.
std::string attribute_note_with_labels(std::string_view note, const CatalogLabelMap& labels);

// "brand: Siemens | origin: Đức" (keys, not labels; trimmed; blank keys or
// values skipped): the workbook's attribute cell, read back by the import.
std::string catalog_attribute_export_text(const CustomFieldValues& values);

// (label, value as stored) in map order, for the item detail.
std::vector<std::pair<std::string, std::string>> catalog_attribute_detail_rows(
    const CustomFieldValues& values, const CatalogLabelMap& labels);

// The stored key of a typed attribute name that no form input claims: one
// of the five canonical keys for their aliases, else the normalised name.
std::string catalog_attribute_key_for_name(std::string_view name);

// One attribute input of the item form.
struct CatalogAttributeInput {
    std::string key;
    std::string label;
    std::string text;
};

// The attribute map of a save: each input's trimmed text under its key
// (empty leaves it out), then the free text "Hãng: Siemens, Bảo hành: 12
// tháng" split at "," and each piece at its first ":"; a piece without ":"
// or with an empty value adds nothing; later entries win.
CustomFieldValues catalog_attributes_from_entries(const std::vector<CatalogAttributeInput>& inputs,
                                                  std::string_view free_text);

}  // namespace zarem
