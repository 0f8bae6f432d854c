#pragma once
// The lower part of the quotation editor: the notes and terms, an internal
// profit card for every role but Sales (never printed), the payment line
// with the button that copies a short chat summary of the quotation, and
// the payment summary (subtotal, discount as percent or amount, one VAT rate
// for the whole quotation, VAT per rate, grand total, total in words).
//
// The figures are the view's totals of this frame; the panel only shows
// them and edits the inputs that feed them. Every input and chip is
// disabled when the quotation may not be edited.
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/money.h"
#include "models/quote_records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr std::int32_t kQuoteVatChipRates[] = {0, 5, 8, 10};

// The reference the panel names the quotation by: the trimmed code input
// with "." and the version, else the stored code and version.
std::string builder_quote_reference(const Quote& quote, std::string_view code_input_text);

// The rate every line shares (the quotation's own rate without lines); none
// when the lines differ.
std::optional<std::int32_t> common_vat_rate(std::span<const QuoteItem> lines, std::int32_t quote_vat_percent);

struct ChatSummaryInputs {
    std::string reference;      // builder_quote_reference
    std::string customer_name;  // the picked customer's display name, else the quotation's
    std::int64_t grand_total = 0;
    std::string valid_until_text;  // as typed
    std::string bank_line;         // company_bank_line_text
};
// The lines of the chat summary, in order:
// "BÁO GIÁ: ...", "Khách hàng: ...", "Tổng cộng (đã gồm VAT): ... đ",
// "Hiệu lực đến: ..." (when there is a date), "Thanh toán CK: ..." and
// "Nội dung CK: ..." (when a bank account is set up).
std::vector<std::string> build_chat_summary_lines(const ChatSummaryInputs& in);
std::string build_chat_summary(const ChatSummaryInputs& in);
ChatSummaryInputs chat_summary_inputs_of(const QuotesView& view);

// "Lợi nhuận gộp: 1.250.000 đ (12.5%)".
std::string gross_profit_text(const QuoteTotals& totals);

inline constexpr const char* kCopyPendingApprovalMessage =
    "Báo giá đang ở trạng thái Chờ duyệt giá — chưa thể gửi khách hàng.";

// Handlers.
// Sales may not copy a quotation waiting for price approval (a warning, the
// clipboard untouched); otherwise the text goes to the clipboard and a
// success toast names the reference.
void copy_zalo_summary(QuotesView& view, const std::string& summary, const std::string& reference);
void set_discount_percent_mode(QuotesView& view);
void set_discount_amount_mode(QuotesView& view);
// The rate for the quotation and every line; marks the quotation changed.
void set_quote_vat_rate(QuotesView& view, std::int32_t rate);

class BuilderDocumentPanel : public QWidget {
    Q_OBJECT
public:
    BuilderDocumentPanel(QuotesView& view, QWidget* parent = nullptr);
    void refresh(const QuoteTotals& totals);
    void invalidate();

    // What the copy button holds as of the last refresh.
    const std::string& summary() const { return summary_; }
    const std::string& reference() const { return reference_; }

private:
    QuotesView& view_;
    QWidget* notes_card_ = nullptr;
    QWidget* profit_card_ = nullptr;
    QLabel* profit_cost_ = nullptr;
    QLabel* profit_line_ = nullptr;
    std::optional<bool> profit_negative_;
    QLabel* bank_line_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QLabel* subtotal_ = nullptr;
    QPushButton* disc_pct_ = nullptr;
    QPushButton* disc_amt_ = nullptr;
    QLabel* discount_amount_ = nullptr;
    std::vector<QPushButton*> vat_chips_;
    QLabel* vat_total_ = nullptr;
    QWidget* vat_rows_ = nullptr;
    std::optional<std::vector<std::pair<std::int32_t, std::int64_t>>> vat_rows_key_;
    QLabel* grand_total_ = nullptr;
    QLabel* words_ = nullptr;
    std::string summary_;
    std::string reference_;
};

BuilderDocumentPanel* render_builder_document_panel(QuotesView& view, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
