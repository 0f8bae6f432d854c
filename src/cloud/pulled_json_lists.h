#pragma once
// The JSON lists that pulled rows carry as text (a receipt's lines, a
// customer's contacts, a supplier's price replies, a delivery line's serial
// numbers). The row keeps the text and the program reads it again later, so
// a text another user wrote must read now, by the program's own reader, and
// every number in it must lie within the bounds the program's own input
// keeps: a quantity from 0 to kQuantityMax, an amount from 0, a row id from
// 1. A text that does not is the row's fault: the row is set aside.
#include <string_view>

#include "models/result.h"

namespace zarem::cloud {

Status check_goods_receipt_lines_text(std::string_view text);
Status check_customer_contacts_text(std::string_view text);
Status check_vendor_quotes_text(std::string_view text);
// A list of texts, nothing else.
Status check_text_list_text(std::string_view text);

}  // namespace zarem::cloud
