#pragma once
// The finance view's document exports: the receipt or payment voucher of one
// payment record, as PDF or workbook.
#include "export/payment_voucher_document.h"
#include "models/business_records.h"

namespace zarem::ui::finance {

class FinanceView;

// The right, the save dialog (on the UI thread), then the background write and
// one notification; a cancelled dialog gives none.
void export_payment_voucher_document(FinanceView& view, const PaymentRecord& record, bool as_pdf);

}  // namespace zarem::ui::finance
