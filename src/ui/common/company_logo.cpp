#include "ui/common/company_logo.h"

#include <QImageReader>
#include <QString>

#include <filesystem>
#include <system_error>

#include "utils/text.h"

namespace zarem::ui {

std::optional<QImage> read_company_logo(const std::string& path, int max_side) {
    namespace fs = std::filesystem;
    if (trim_text(path).empty()) return std::nullopt;
    const fs::path p(path);
    std::error_code ec;
    // Not a device, a pipe or a folder: opening one could wait for ever.
    if (!fs::is_regular_file(p, ec) || ec) return std::nullopt;
    const std::string ext = ascii_lower(p.extension().string());
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".svg") return std::nullopt;
    const std::uintmax_t bytes = fs::file_size(p, ec);
    if (ec || bytes > kCompanyLogoMaxBytes) return std::nullopt;
    QImageReader reader(QString::fromStdString(p.string()));
    reader.setDecideFormatFromContent(true);
    // What the content is, whatever the name says: a decoder of another
    // format (MNG) may size its buffers outside the allocation limit.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "svg") return std::nullopt;
    reader.setAllocationLimit(64);  // MB
    const QSize size = reader.size();
    if (max_side > 0 && size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(max_side, max_side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (max_side > 0 && (image.width() > max_side || image.height() > max_side))
        image = image.scaled(max_side, max_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace zarem::ui
