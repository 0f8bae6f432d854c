#pragma once
// The one rule every synchronised row's edit goes up by: onto the cloud
// version it was made on. A save another user made since leaves no row of
// that version, so the write changes nothing and the first save stays; the
// later user is told by the record's name or code what of his was not kept.
#include <string>
#include <string_view>
#include <vector>

namespace zarem::cloud {

// `path` with the filter that keeps the write to the version `base_at` (the
// cloud's `updated_at` the edit was made on); unchanged when the base is
// unknown (an edit of a row the cloud never stamped here goes up as it is).
std::string onto_version(std::string path, std::string_view base_at);

// Whether the cloud row, last stamped `cloud_updated_at`, stands on a later
// version than `base_at`, the one the edit was made on (for a write that
// cannot carry the filter, such as a procedure's: it is judged on the row as
// the run read it). An unknown base moved nothing.
bool version_moved_on(std::string_view base_at, std::string_view cloud_updated_at);

// The notice of an edit that gave way: `record` names it as the user knows
// it ("Nhà cung cấp \"NCC A\"", "Chứng từ SO-1"), `open` is what he opens to
// type it again ("nhà cung cấp"), `fields` the labels of what he changed,
// when they are known.
std::string unkept_edit_text(std::string_view record, std::string_view open,
                             const std::vector<std::string>& fields = {});

}  // namespace zarem::cloud
