#pragma once
// fold_search_text (utils/text.h) into a caller's buffer, for loops that
// fold many texts: the buffer's old contents are replaced and its storage
// kept.
#include <string>
#include <string_view>

namespace zarem {

void fold_search_text_into(std::string_view text, std::string& out);
// compact_search_text (utils/search.h) into a caller's buffer, the same way.
void compact_search_text_into(std::string_view folded, std::string& out);

}  // namespace zarem
