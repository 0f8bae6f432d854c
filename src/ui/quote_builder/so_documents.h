#pragma once
// The sales-order documents as the view starts them from the sales-order
// list for one order id: the save dialog, the writer on the pool and the
// toasts. The documents themselves are export/sales_order_document.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "export/sales_order_document.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

struct SoDocumentKindTexts {
    const char* dialog_title;
    const char* filter_name;
    const char* extension;
    const char* label;  // in the toasts
};
SoDocumentKindTexts so_document_kind_texts(SoDocumentKind kind);

// ---------------------------------------------------------------------------
// The view's export task

using SoDocumentWriter = std::function<Result<std::string>(const db::SharedDatabase&, std::int64_t,
                                                           const std::filesystem::path&, SoDocumentKind)>;
SoDocumentWriter so_document_writer();
// Installs the writer the view runs (empty restores the real one).
void set_so_document_writer(SoDocumentWriter writer);

inline constexpr const char* kSoPdfStartingMessage =
    "Đang kết xuất Đơn hàng SO ra PDF (lần đầu có thể tự tải Typst CLI)...";

// Nothing for an order id below 1 or a busy view; otherwise busy flag,
// save dialog, writer, toasts.
void start_so_document_export(QuotesView& view, SoDocumentKind kind, std::int64_t so_id, std::string_view so_code);
void export_sales_order_pdf(QuotesView& view, std::int64_t so_id, std::string_view so_code);
void export_sales_order_xlsx(QuotesView& view, std::int64_t so_id, std::string_view so_code);

}  // namespace zarem::ui::quote_builder
