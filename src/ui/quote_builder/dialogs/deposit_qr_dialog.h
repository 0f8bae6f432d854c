#pragma once
// "VietQR động thanh toán cọc / đợt": a bank-transfer code for the deposit or
// the rest of one sales order, rebuilt as the amount or the transfer text is
// typed. It writes nothing; the company settings are the copy the view held
// when it opened.
#include <QDialog>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/b2b_ops/sales_orders.h"
#include "models/company_settings.h"
#include "models/result.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zarem::ui {
class ElidedLabel;
}

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kDepositQrDialogId = "so-qr-dialog";

// The amount and text the dialog opens with: the deposit still due with
// "COC {code}", else what is left to pay (never below 0) with "TT {code}".
struct DepositQrDefaults {
    std::int64_t amount = 0;
    std::string text;
    bool operator==(const DepositQrDefaults&) const = default;
};
DepositQrDefaults deposit_qr_defaults(const SalesOrder& order);

// The most a code may ask for: what is left to pay on the order, or the
// deposit still due when that is more (never below 0).
std::int64_t deposit_qr_amount_cap(const SalesOrder& order);
// The typed amount, refused when it does not read or is above `cap`: a code
// for a sum the user did not mean must never reach a customer's phone.
Result<std::int64_t> read_deposit_qr_amount(std::string_view text, std::int64_t cap);

// The cached code: rebuilt only when the text or the amount changed.
struct DepositQrImageCache {
    std::string key;
    std::optional<QImage> image;
    std::uint64_t builds = 0;
};
const std::optional<QImage>& refresh_deposit_qr_image(DepositQrImageCache& cache, const CompanySettings& settings,
                                                      std::int64_t amount, const std::string& text);

class DepositQrDialog : public QDialog {
    Q_OBJECT
public:
    DepositQrDialog(const b2b::SalesOrderBundle& bundle, CompanySettings settings, QWidget* parent);
    const DepositQrImageCache& cache() const { return cache_; }

private:
    void render();

    std::string so_code_;
    std::string customer_name_;
    CompanySettings settings_;
    std::string bank_line_;
    std::string holder_;
    std::int64_t amount_cap_ = 0;
    DepositQrImageCache cache_;
    QLineEdit* amount_ = nullptr;
    QLineEdit* text_ = nullptr;
    QVBoxLayout* header_slot_ = nullptr;
    QPointer<QWidget> header_;
    QLabel* image_ = nullptr;
    QLabel* amount_line_ = nullptr;
    ElidedLabel* note_line_ = nullptr;
};

// Every role may show the code.
void open_deposit_qr_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle);

}  // namespace zarem::ui::quote_builder
