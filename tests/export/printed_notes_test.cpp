// Every document's printed note is what the user wrote: the marker lines the
// program added to the stored note (accepted warnings, cancel reasons, a
// voided voucher) stay in the history and out of the payloads.
#include <gtest/gtest.h>

#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
using namespace test::pdf_samples;
using namespace test::stock_samples;

// Puts a stored note with program-written lines into five kinds of document, builds each payload
// and expects just the user's own line in its note. The documents are filled with little more than
// their builders' samples, since the note is the one field compared. No PDF is compiled: the check
// ends at the payload. The results are gathered in one list first, so a failure names the document
// it belongs to.
TEST(PrintedNotes, PayloadsLeaveOutTheProgramsMarkerLines) {
    test::TestClock clock;
    // The user's line comes first, and each line after it opens with a marker in square brackets.
    // The last one carries more text behind its bracket, which has to go too.
    const std::string stored = "Giao giờ hành chính\n"
                               "[Cảnh báo mềm - Cọc] Xuất giao khi cọc 0/370000000 đ\n"
                               "[Hủy đơn] Khách đổi ý\n"
                               "[Giải phóng giữ chỗ] Hết hạn giữ hàng\n"
                               "[Hủy chứng từ Thu #42 - 15500000 đ] (Kế toán) Nhập trùng";
    // No newline at the end: the break before the first dropped line must go along with it.
    const std::string printed = "Giao giờ hành chính";

    struct Case {
        const char* document;
        std::string note;
    };
    std::vector<Case> cases;

    b2b::SalesOrderBundle order;
    order.order.so_code = "SO-1";
    order.order.note = stored;
    cases.push_back({"sales order", build_sales_order_pdf_payload(company(), order, "", pdf::PdfBank{}).note});

    auto dn = delivery_note_sources();
    dn.note.note.note = stored;
    cases.push_back({"delivery note", pdf::build_delivery_note_payload(build_delivery_note_document(dn), "").note});

    auto rma = rma_sources("sales_return_good");
    rma.ticket.note = stored;
    cases.push_back({"RMA voucher", pdf::build_rma_voucher_payload(build_rma_voucher_document(rma, false), "").note});

    PaymentRecord receipt = receipt_payment();
    receipt.note = stored;
    cases.push_back({"receipt", pdf::build_payment_voucher_payload(company(), receipt, "", "", {}, "").note});

    PurchaseOrderDocumentInput po;
    po.settings = company();
    po.purchase_order.po_code = "PO-1";
    // A purchase order has a marker of its own, so this note is written out here and does not use
    // the shared one.
    po.purchase_order.note = "Giao giờ hành chính\n[Hủy PO] NCC hết hàng";
    cases.push_back({"purchase order", pdf::build_purchase_order_payload(po, "").note});

    // One expected text for the five documents, so they cannot drift apart in what they drop.
    for (const auto& c : cases) EXPECT_EQ(c.note, printed) << c.document;
}

}  // namespace
}  // namespace zarem
