#pragma once
// The company logo read from the path the company settings hold. That path
// is shared with every installation through the cloud, so it may name any
// file: only a regular PNG, JPEG or SVG file of bounded size is read.
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace zarem::ui {

inline constexpr std::uintmax_t kCompanyLogoMaxBytes = 10u * 1024u * 1024u;

// The logo, at most `max_side` pixels a side when that is above 0 (the
// shape kept), or none.
std::optional<QImage> read_company_logo(const std::string& path, int max_side = 0);

}  // namespace zarem::ui
