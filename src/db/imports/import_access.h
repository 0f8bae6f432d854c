#pragma once
// What every import checks before it reads a file or touches the database:
// the acting role may run it, and in Online mode someone is signed in (a
// file imported into the Online copy without a user would be written under
// no one and pushed by the next sync).
#include <string_view>

#include "models/online_access.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::imports {

inline constexpr const char* kCatalogImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh mục vật tư từ Excel.";
inline constexpr const char* kSupplierImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh sách nhà cung cấp từ Excel.";
inline constexpr const char* kCustomerImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh sách khách hàng từ Excel.";
inline constexpr const char* kStocktakeImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập kết quả kiểm kê kho.";

// Operation labels of the Online guard's message.
inline constexpr const char* kCatalogImportLabel = "nhập Excel danh mục vật tư";
inline constexpr const char* kSupplierImportLabel = "nhập Excel nhà cung cấp";
inline constexpr const char* kCustomerImportLabel = "nhập Excel khách hàng";
inline constexpr const char* kStocktakeImportLabel = "nhập kiểm kê kho Excel";

// Labels of the other local writes that pass the same guard.
inline constexpr const char* kSaveCatalogItemLabel = "lưu vật tư";
inline constexpr const char* kDeleteCatalogItemLabel = "xóa vật tư";
inline constexpr const char* kSaveSupplierLabel = "lưu nhà cung cấp";
inline constexpr const char* kDeleteSupplierLabel = "xóa nhà cung cấp";
inline constexpr const char* kSupplierFinanceLabel = "cập nhật tài chính & VietQR NCC";
inline constexpr const char* kVendorInvoiceApPaymentLabel = "lưu HĐ đầu vào & chi trả AP";
inline constexpr const char* kUpdateVendorInvoiceLabel = "cập nhật hóa đơn nhà cung cấp";
inline constexpr const char* kGoodsReceiptLabel = "nhập kho theo PO (GRN)";
inline constexpr const char* kPoHeaderLabel = "cập nhật thông tin PO";
inline constexpr const char* kStockReplenishmentPoLabel = "tạo PO nhập tồn kho";
inline constexpr const char* kOrderingExceptionLabel = "duyệt ngoại lệ đặt hàng";
inline constexpr const char* kCreatePoLabel = "tạo Đơn mua hàng (PO)";
inline constexpr const char* kConfirmPoLabel = "xác nhận Đơn mua hàng (PO)";
inline constexpr const char* kCloseCancelPoLabel = "đóng/hủy Đơn mua hàng (PO)";
inline constexpr const char* kPoLinesLabel = "cập nhật dòng hàng PO";
inline constexpr const char* kSplitDraftPosLabel = "tách PO nháp theo NCC ưu tiên";
inline constexpr const char* kSourcingResponseLabel = "trả giá 2 lớp";
inline constexpr const char* kBatchSourcingResponseLabel = "trả giá hàng loạt";
inline constexpr const char* kRecordVoucherLabel = "ghi nhận chứng từ thu/chi";
inline constexpr const char* kVoidVoucherLabel = "hủy chứng từ thu/chi";
inline constexpr const char* kRecordEinvoiceLabel = "ghi nhận số hóa đơn điện tử";
inline constexpr const char* kUnlockEinvoiceLabel = "mở khóa hóa đơn điện tử";
inline constexpr const char* kCustomerCreditLimitLabel = "cập nhật hạn mức công nợ khách hàng";
inline constexpr const char* kManualStockMovementLabel = "ghi nhận giao dịch kho";
inline constexpr const char* kCreateDeliveryNoteLabel = "lập Phiếu xuất kho";
inline constexpr const char* kConfirmDispatchLabel = "xác nhận xuất kho phiếu DN";
inline constexpr const char* kCancelDeliveryNoteLabel = "hủy Phiếu xuất kho";
inline constexpr const char* kCommercialReturnLabel = "tạo phiếu trả hàng thương mại";
inline constexpr const char* kCreateRmaLabel = "tạo phiếu RMA";
inline constexpr const char* kSendWarrantyToVendorLabel = "gửi phiếu bảo hành cho hãng";
inline constexpr const char* kAdvanceRmaLabel = "cập nhật tiến độ RMA";
inline constexpr const char* kApplyStocktakeLabel = "áp dụng kiểm kê kho Excel";
inline constexpr const char* kSaveSystemSettingsLabel = "lưu cài đặt hệ thống";

// How an import runs: for real, or as its preview, which reads the file and
// the stored records exactly as the write would and reports the same counts
// and refusals, but writes nothing.
enum class ImportRun : unsigned char { Write, Preview };

// Succeeds Offline and Online with a signed-in user; Online without one
// fails with "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. ..."
// naming the operation.
Status ensure_signed_in_for_import(const OnlineAccess& access, std::string_view operation_label);

// Role gates: catalog edit_items, supplier editing, customer import and
// clone, stocktake.
Status require_catalog_import_permission(const zarem::Actor& actor);
Status require_supplier_import_permission(const zarem::Actor& actor);
Status require_customer_import_permission(const zarem::Actor& actor);
Status require_stocktake_import_permission(const zarem::Actor& actor);

}  // namespace zarem::imports
