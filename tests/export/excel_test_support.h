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

#include "models/company_settings.h"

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
