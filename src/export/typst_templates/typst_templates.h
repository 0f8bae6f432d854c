#pragma once
// The Typst templates of the PDF documents, compiled into the program. Each
// is a fixed text: everything it prints comes from the JSON data file beside
// it, so no user text is ever part of template source.
#include <string_view>

namespace zarem::pdf::templates {

// The definitions every document template starts with (after its data
// line): colours, fonts, line-break helpers for codes and prose, the page
// frame and the company header.
std::string_view prelude();

std::string_view goods_receipt_typ();    // reads goods_receipt_data.json
std::string_view payment_voucher_typ();  // reads payment_voucher_data.json
std::string_view ar_statement_typ();     // reads ar_statement_data.json
std::string_view delivery_note_typ();    // reads delivery_note_data.json
std::string_view rma_voucher_typ();      // reads rma_voucher_data.json
std::string_view purchase_order_typ();   // reads purchase_order_data.json

}  // namespace zarem::pdf::templates
