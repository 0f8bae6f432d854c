#pragma once
// VND amounts as the documents show them: "1.250.000" in every list and the
// amount spelt out in Vietnamese words on printed vouchers and statements.
#include <cstdint>
#include <string>

#include "utils/text.h"

namespace zarem {

// format_thousands_dot (dots between groups of three digits): utils/text.h,
// where the records' own messages can reach it too.

// An amount shown as taken off (a discount, a payment on a statement):
// "-1.250.000" (whatever the stored sign), but "0" for nothing, since zero
// never carries a sign.
std::string format_deduction_dot(std::int64_t amount);

// "Một triệu năm trăm nghìn đồng chẵn.", "Âm một nghìn năm trăm đồng.",
// "Không đồng chẵn." — " đồng chẵn." for multiples of 1000, " đồng." else.
std::string amount_in_vietnamese_words(std::int64_t amount);

}  // namespace zarem
