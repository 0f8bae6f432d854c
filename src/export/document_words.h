#pragma once
// The words a document prints about itself, kept in one place so its PDF and
// its workbook read alike: the title, who signs and under which caption, the
// description of a voucher's line. A recipient who holds both files must
// never wonder whether they are two documents.
#include <string>
#include <string_view>
#include <vector>

namespace zarem {

// One signature column: the role in capitals and the caption under it.
struct DocumentSigner {
    std::string title;
    std::string hint;
};

// The goods receipt of a batch or of a whole order.
inline constexpr std::string_view kGoodsReceiptTitle = "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA";
std::vector<DocumentSigner> goods_receipt_signers();

// The sales order: the customer's confirmation and the seller's signature.
std::vector<DocumentSigner> sales_order_signers();

// The two captions of a return or warranty ticket's signers (left, right).
inline constexpr std::string_view kRmaLeftSignerHint = "(Ký, ghi rõ họ tên)";
inline constexpr std::string_view kRmaRightSignerHint = "(Ký, ghi rõ họ tên & đóng dấu)";

// The detail line of a receipt or payment voucher, from its direction
// ("ap", "expense", "ar_refund", anything else a receipt), the printed
// reference and the expense category. The payment's note never enters it:
// it has its own place on the voucher.
std::string payment_voucher_description(std::string_view direction, std::string_view ref, std::string_view category);

}  // namespace zarem
