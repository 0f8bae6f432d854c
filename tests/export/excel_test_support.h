#pragma once
// Small shared pieces of the workbook tests: a temp folder, pictures made on
// the spot, and a company with a bank account for the QR blocks.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "db/b2b_ops/sales_orders.h"
#include "models/company_settings.h"
#include "models/money.h"
#include "models/quote_records.h"

namespace zarem::test {

// A PNG of the given size (plain colour).
inline std::vector<unsigned char> make_png(int width, int height, unsigned rgb = 0x3366CC) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// The order a quotation became: the conversion's stored figures, each line
// holding its value less its share of the order's discount.
inline b2b::SalesOrderBundle order_converted_from(const QuoteBundle& quote, const QuoteTotals& stored,
                                                  std::string so_code) {
    b2b::SalesOrderBundle order;
    order.order.id = 1;
    order.order.so_code = std::move(so_code);
    order.order.status = "confirmed";
    order.order.subtotal = stored.subtotal;
    order.order.discount_amount = stored.discount_amount;
    order.order.vat_amount = stored.vat_total;
    order.order.total_amount = stored.grand_total;
    std::vector<std::int64_t> values;
    for (const auto& l : quote.items) values.push_back(round_money(l.quantity * static_cast<double>(l.unit_price)));
    const auto shares = apportion_amount_by_weights(values, stored.discount_amount);
    for (std::size_t i = 0; i < quote.items.size(); ++i) {
        SalesOrderItem it;
        it.id = static_cast<std::int64_t>(i + 1);
        it.sku = quote.items[i].sku;
        it.item_name = quote.items[i].item_name;
        it.ordered_qty = quote.items[i].quantity;
        it.unit_price = quote.items[i].unit_price;
        it.vat_percent = quote.items[i].vat_percent;
        it.line_total = values[i] - shares[i];
        order.items.push_back(it);
    }
    return order;
}

inline CompanySettings company_with_bank() {
    CompanySettings s;
    s.name = "CÔNG TY TNHH ZAREM";
    s.tax_code = "0312345678";
    s.phone = "028 1234 5678";
    s.email = "info@zarem.vn";
    s.address = "12 Nguyễn Huệ, Quận 1, TP.HCM";
    s.bank_bin = "970436";
    s.bank_account_no = "0071000123456";
    s.bank_account_holder = "CONG TY TNHH ZAREM";
    return s;
}

// A fresh folder under the system temp folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zarem-excel-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::temp_directory_path();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the files in the folder, for "nothing left behind" checks.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zarem::test
