/*
 * Supplies the fixed Vietnamese wording for signature columns and voucher lines. The functions
 * keep no state and return fresh values, so callers may change what they receive.
 */
#include "export/document_words.h"

#include <fmt/format.h>

namespace zarem {

std::vector<DocumentSigner> goods_receipt_signers() {
    // The manager stamps the receipt: the value it books is the company's.
    return {{"NGƯỜI GIAO HÀNG", "(Ký, ghi rõ họ tên)"},
            {"THỦ KHO KIỂM NHẬN", "(Ký, ghi rõ họ tên)"},
            {"KẾ TOÁN / QUẢN LÝ", "(Ký, đóng dấu)"}};
}

std::vector<DocumentSigner> sales_order_signers() {
    return {{"XÁC NHẬN CỦA KHÁCH HÀNG", "(Ký, ghi rõ họ tên & đóng dấu)"},
            {"ĐẠI DIỆN BÊN BÁN", "(Ký, ghi rõ họ tên & đóng dấu)"}};
}

// Directions are compared exactly, case included, and an unknown one falls through to the customer
// receipt text. The reference is ignored for "expense" and the category for the others; an empty
// one selects the general wording, so no empty brackets are printed.
std::string payment_voucher_description(std::string_view direction, std::string_view ref, std::string_view category) {
    if (direction == "ap")
        return ref.empty() ? "Chi thanh toán công nợ nhà cung cấp (AP)"
                           : fmt::format("Chi thanh toán công nợ đơn mua hàng {}", ref);
    if (direction == "expense")
        return category.empty() ? "Chi phí vận hành doanh nghiệp" : fmt::format("Chi phí vận hành ({})", category);
    if (direction == "ar_refund")
        return ref.empty() ? "Chi hoàn tiền cho khách hàng (AR Refund)"
                           : fmt::format("Chi hoàn tiền thừa / trả hàng cho khách hàng ({})", ref);
    return ref.empty() ? "Thu tiền thanh toán công nợ khách hàng (AR)"
                       : fmt::format("Thu tiền thanh toán đơn hàng / công nợ {}", ref);
}

}  // namespace zarem
