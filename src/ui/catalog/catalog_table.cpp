/*
 * Decides how catalog items appear in a table and draws them. catalog_cell_look turns an item and
 * a column key into text, ink, weight, badge and tooltip, following the viewer's permissions; the
 * model supplies the item, labels and date for it, and the delegate measures and paints the
 * result. catalog_cell_text gives the plainer value that the model hands out as cell data.
 * sizeHint and paint rely on the same paddings and must be changed together. Thumbnails are
 * decoded when first painted and kept in the delegate by hash.
 */
#include "ui/catalog/catalog_table.h"

#include "ui/common/cell_text.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include <cmath>

#include <fmt/format.h>

#include "db/catalog.h"
#include "ui/common/theme.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/image_media.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::catalog {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Returns the text and sets the ink with it, so that a dash standing for an empty value is drawn
// fainter than a real one.
std::string trimmed_or_dash(std::string_view text, CellInk& ink) {
    std::string t = trim_text(text);
    if (t.empty()) {
        ink = CellInk::Faded;
        return "—";
    }
    ink = CellInk::Secondary;
    return t;
}

std::string margin_text(const CatalogItem& item) {
    return format_percent(catalog_item_margin(item).percent, 1);
}

bool has_margin(const CatalogItem& item, const CatalogPermissions& perms) {
    // With both prices at 0 there is no margin to speak of, and the cell stays empty instead of
    // showing 0 percent.
    return perms.show_cost && (item.cost_price != 0 || item.sell_price != 0);
}

}  // namespace

CatalogMargin catalog_item_margin(const CatalogItem& item) {
    CatalogMargin m;
    m.amount = item.sell_price - item.cost_price;
    // The margin is a share of the sell price, not a markup on cost: selling at 120 what cost 90
    // gives 30 / 120 = 25 percent. Without a sell price the result is 0, which also avoids the
    // division by zero.
    m.percent = item.sell_price > 0 ? static_cast<double>(m.amount) / static_cast<double>(item.sell_price) * 100.0
                                    : 0.0;
    // An item with no sell price yet is not reported as sold at a loss, although its amount is
    // negative.
    m.below_cost = item.sell_price > 0 && item.sell_price < item.cost_price;
    return m;
}

std::optional<std::string> catalog_cell_text(const CatalogItem& item, std::string_view key,
                                             const CatalogPermissions& perms, const CatalogLabelMap& labels) {
    if (key == "sku") return item.sku;
    if (key == "name") return item.name;
    if (key == "category") return item.category;
    if (key == "unit") return item.unit;
    if (key == "available") return format_quantity(catalog_available_qty(item));
    if (key == "cost") {
        // No value is different from an empty text: cell() turns it into an invalid QVariant, so a
        // cost that may not be seen leaves no trace in the cell.
        if (!perms.show_cost) return std::nullopt;
        return format_thousands_dot(item.cost_price);
    }
    if (key == "floor") return format_thousands_dot(item.floor_price);
    if (key == "sell") return format_thousands_dot(item.sell_price);
    if (key == "margin") {
        if (!has_margin(item, perms)) return std::nullopt;
        return margin_text(item);
    }
    if (key == "custom") return catalog_attribute_summary(item.custom_fields, labels);
    // A key that is not handled above has no value either.
    return std::nullopt;
}

CatalogCellLook catalog_cell_look(const CatalogItem& item, std::string_view key, const CatalogPermissions& perms,
                                  const CatalogLabelMap& labels, std::string_view today) {
    CatalogCellLook look;
    if (key == "sku") {
        look.text = trimmed_or_dash(item.sku, look.ink);
        std::string bin = trim_text(item.bin_location);
        if (!bin.empty()) look.tooltip = fmt::format("Vị trí kho (Kệ): {}", bin);
    } else if (key == "name") {
        look.text = item.name;
        look.weight = 500;
        // Set even when the item has no picture; paint then draws an empty frame, so the names
        // stay aligned down the column.
        look.thumbnail = true;
    } else if (key == "category" || key == "unit") {
        look.text = trimmed_or_dash(key == "category" ? item.category : item.unit, look.ink);
    } else if (key == "available") {
        const double available = catalog_available_qty(item);
        // The reserved part is shown beside the available one: 5 in stock with 2 reserved gives an
        // available 3 followed by (G:2).
        look.text = item.reserved_qty > kQtyEpsilon
                        ? fmt::format("{} (G:{})", format_quantity(available), format_quantity(item.reserved_qty))
                        : format_quantity(available);
        // Narrower than is_low_stock_item: the badge needs a minimum to be set. An item at 0
        // without a minimum passes the low-stock chip but only gets the quieter ink here.
        const bool marked = item.min_stock_qty > kQtyEpsilon && available <= item.min_stock_qty + kQtyEpsilon;
        if (marked) {
            // With a minimum of 4, an available 3 is a warning and 0 is a danger.
            const bool out = available <= kQtyEpsilon;
            look.ink = CellInk::Tone;
            look.badge = true;
            look.tone = out ? BadgeTone::Danger : BadgeTone::Warning;
            look.weight = 600;
            look.tooltip = fmt::format(fmt::runtime(out ? "Hết hàng khả dụng (định mức tối thiểu: {})"
                                                        : "Tồn khả dụng thấp (định mức tối thiểu: {})"),
                                       format_quantity(item.min_stock_qty));
        } else {
            look.weight = 500;
            look.ink = available <= kQtyEpsilon ? CellInk::Secondary : CellInk::Normal;
        }
    } else if (key == "cost") {
        // Returns the untouched look, so neither a text nor a tooltip gives the hidden cost away.
        if (!perms.show_cost) return look;
        look.text = format_thousands_dot(item.cost_price);
        if (perms.check_cost_age && is_stale_cost(item.cost_updated_at, item.cost_price, today)) {
            look.ink = CellInk::Tone;
            look.badge = true;
            look.tone = BadgeTone::Warning;
            const std::string stamp = trim_text(item.cost_updated_at);
            // The stamp may carry a time after the date; only the first ten characters are shown.
            const std::string head = stamp.substr(0, std::min<std::size_t>(10, stamp.size()));
            // A stale cost may have a missing or malformed date, so the shape is checked before it
            // is formatted; otherwise the tooltip says it was never updated.
            const bool dated = head.size() == 10 && head[4] == '-' && head[7] == '-' &&
                               std::all_of(head.begin(), head.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
            look.tooltip = fmt::format("Giá vốn quá 30 ngày chưa cập nhật (gần nhất: {})",
                                       dated ? format_date_dmy(head) : std::string("Chưa cập nhật"));
        }
    } else if (key == "floor") {
        // A floor below 1 counts as not set, and the cell stays blank.
        if (perms.show_floor_price && item.floor_price >= 1) {
            look.text = format_thousands_dot(item.floor_price);
            look.ink = CellInk::Tone;
            look.tone = BadgeTone::Info;
            look.weight = 500;
        }
    } else if (key == "sell") {
        look.text = format_thousands_dot(item.sell_price);
        look.weight = 600;
    } else if (key == "margin") {
        if (!has_margin(item, perms)) return look;
        const CatalogMargin m = catalog_item_margin(item);
        look.text = margin_text(item);
        // Tested first, because a loss also has a non-zero amount and would otherwise take the
        // success colour of the next branch.
        if (m.below_cost) {
            look.ink = CellInk::Tone;
            look.tone = BadgeTone::Danger;
            look.weight = 600;
        } else if (item.sell_price != 0 && m.amount != 0) {
            look.ink = CellInk::Tone;
            look.tone = BadgeTone::Success;
            look.weight = 500;
        } else {
            // Reached at break-even, or when there is a cost but no sell price; neither is marked
            // as good or bad.
            look.ink = CellInk::Secondary;
            look.weight = 500;
        }
    } else if (key == "custom") {
        look.text = catalog_attribute_summary(item.custom_fields, labels);
        look.ink = CellInk::Secondary;
        // No attributes to summarise: the cell gets the same faded dash as an empty SKU or unit.
        if (look.text.empty()) {
            look.text = "—";
            look.ink = CellInk::Faded;
        }
    }
    return look;
}

CatalogItem prepare_catalog_clone(const CatalogItem& item) {
    // Starts from a blank item and copies chosen fields. Stock, reserved quantity and the cost's
    // date are left at their defaults, so the copy does not claim goods that belong to the
    // original. A field added to CatalogItem is not cloned until it is listed here.
    CatalogItem c;
    c.preferred_supplier_id = item.preferred_supplier_id;
    c.name = item.name;
    c.category = item.category;
    c.unit = item.unit;
    c.bin_location = item.bin_location;
    c.description = item.description;
    c.image_hash = item.image_hash;
    c.cost_price = item.cost_price;
    c.latest_sourcing_cost = item.latest_sourcing_cost;
    c.sell_price = item.sell_price;
    c.floor_price = item.floor_price;
    c.min_stock_qty = item.min_stock_qty;
    c.custom_fields = item.custom_fields;
    c.serial_tracked = item.serial_tracked;
    const std::string sku = trim_text(item.sku);
    // A blank SKU stays blank instead of becoming a bare "-COPY".
    c.sku = sku.empty() ? std::string() : sku + "-COPY";
    return c;
}

// ---------------------------------------------------------------------------

CatalogTableModel::CatalogTableModel(QObject* parent)
    : PageRowsModel(catalog_columns(UserRole::Sales), parent),
      perms_(catalog_permissions_for_role(UserRole::Sales)),
      labels_(build_catalog_label_map(db::default_catalog_custom_fields(), {})) {}

void CatalogTableModel::set_role(UserRole role) {
    role_ = role;
    // The permissions change before the columns, so a cell read while the columns are being
    // replaced already follows the new role.
    perms_ = catalog_permissions_for_role(role);
    set_columns(catalog_columns(role));
}

void CatalogTableModel::set_page(std::vector<CatalogItem> rows, const ImagePathMap* images,
                                 CatalogLabelMap labels) {
    // Rows, pictures and labels change inside one model reset, so an attached view does not
    // combine new rows with old labels.
    beginResetModel();
    rows_ = std::move(rows);
    // A null pointer keeps the pictures already known; an empty map would drop them.
    if (images) images_ = *images;
    labels_ = std::move(labels);
    endResetModel();
}

void CatalogTableModel::clear() {
    beginResetModel();
    rows_.clear();
    // Unlike set_page with a null map, clearing forgets the picture paths as well. Role,
    // permissions and columns stay.
    images_.clear();
    labels_ = build_catalog_label_map(db::default_catalog_custom_fields(), {});
    endResetModel();
}

std::optional<std::filesystem::path> CatalogTableModel::image_path(const std::string& hash) const {
    if (hash.empty()) return std::nullopt;
    auto it = images_.find(hash);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

CatalogCellLook CatalogTableModel::look(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    // The date is read on every call, so a cost can turn stale at midnight without a reload.
    return catalog_cell_look(rows_[static_cast<std::size_t>(row)], columns()[static_cast<std::size_t>(column)].key,
                             perms_, labels_, today_date_text());
}

QVariant CatalogTableModel::cell(int row, const TableColumn& column) const {
    if (row < 0 || row >= rowCount()) return {};
    auto text = catalog_cell_text(rows_[static_cast<std::size_t>(row)], column.key, perms_, labels_);
    if (!text) return {};
    return qs(*text);
}

QVariant CatalogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const std::string& key = columns()[static_cast<std::size_t>(index.column())].key;
    if (role == Qt::ToolTipRole) {
        const std::string tip = look(index.row(), index.column()).tooltip;
        // An empty tip becomes an invalid value, so no tooltip is offered.
        return tip.empty() ? QVariant() : QVariant(qs(tip));
    }
    if (role == kElementIdRole) {
        // Three columns carry an element id made of a prefix and the row number: the SKU cell in
        // row 3 is "cat-sku-3".
        static const std::pair<const char*, const char*> ids[] = {
            {"sku", "cat-sku"}, {"available", "cat-avail"}, {"cost", "cat-cost"}};
        for (const auto& [k, id] : ids)
            if (key == k) {
                // A hidden cost gets no id either, in line with its empty cell.
                if (key == "cost" && !perms_.show_cost) return {};
                return QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(index.row());
            }
        return {};
    }
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------

QPixmap decode_catalog_thumbnail(const std::filesystem::path& path, int side) {
    QImageReader reader(QString::fromStdString(path.string()));
    // A missing or unrecognised file reports an empty format, which is not in the list, so the
    // result is a null pixmap.
    const QByteArray format = reader.format().toLower();
    static const QList<QByteArray> allowed = {"png", "jpeg", "jpg", "webp", "gif", "bmp"};
    if (!allowed.contains(format)) return {};
    // The size is asked for before anything is decoded, so a picture over the pixel limit is
    // turned away without its pixels being read. The product is taken in 64 bits: 70000 by 70000
    // is 4.9 billion, too much for a 32-bit int.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) > kMediaMaxSourcePixels)
        return {};
    reader.setAutoTransform(true);
    // Twice the side, for sharp drawing on dense screens, and expanding so the square is fully
    // covered: with side 24, a 400 by 200 picture becomes 96 by 48.
    const QSize scaled = size.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Brings the image to the wanted size if the reader returned another one; the crop below
    // relies on both sides being at least side * 2.
    image = image.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the centred square: from 96 by 48 it takes 48 pixels starting at x = 24.
    const QRect crop((image.width() - side * 2) / 2, (image.height() - side * 2) / 2, side * 2, side * 2);
    QPixmap pix = QPixmap::fromImage(image.copy(crop));
    // The 48 pixels count as 24 logical ones, the size of the box in paint().
    pix.setDevicePixelRatio(2.0);
    return pix;
}

CatalogTableDelegate::CatalogTableDelegate(CatalogTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QPixmap CatalogTableDelegate::thumbnail(const std::string& hash) const {
    const QString key = QString::fromStdString(hash);
    // Rows with the same hash share one decoded picture, so scrolling does not read the file
    // again.
    if (auto it = thumbnails_.find(key); it != thumbnails_.end()) return *it;
    QPixmap pix;
    if (auto path = model_->image_path(hash)) pix = decode_catalog_thumbnail(*path, 24);
    // Only a real picture is kept: a file that comes later is tried again.
    if (!pix.isNull()) thumbnails_.insert(key, pix);
    return pix;
}

QSize CatalogTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The width paint() needs, so that a list fitting its columns to their
    // content never gets "51.589.…": the padding, the thumbnail, the text in
    // its own weight and a badge's pill.
    const CatalogCellLook look = model_->look(index.row(), index.column());
    // 12 is the 6 pixels that paint() leaves free on either side; 32 is the 24-pixel thumbnail and
    // its gap.
    int width = 12 + (look.thumbnail ? 32 : 0);
    if (!look.text.empty()) {
        QFont font = option.font;
        font.setWeight(static_cast<QFont::Weight>(look.weight));
        // 14 is the badge's extra width in paint(). A plain text of 60 pixels beside a thumbnail
        // asks for 12 + 32 + 60 + 1 = 105.
        width += QFontMetrics(font).horizontalAdvance(QString::fromStdString(look.text)) + (look.badge ? 14 : 0) + 1;
        // Wrapped, as tall as paint() lays the text out at the cell's width.
        if ((option.features & QStyleOptionViewItem::WrapText) && option.rect.width() > 0 && !look.badge)
            s.setHeight(wrapped_cell_text_height(font, QString::fromStdString(look.text),
                                                 option.rect.width() - 12 - (look.thumbnail ? 32 : 0)) + 12);
    }
    // The style's own hint is a lower bound, and rows are at least 32 pixels high, which leaves
    // room for the thumbnail.
    return {std::max(s.width(), width), std::max(s.height(), 32)};
}

void CatalogTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const CatalogCellLook look = model_->look(index.row(), index.column());
    // Background and selection as the style draws them, without the text.
    opt.text.clear();
    // Without a widget there is no widget style to ask, so the base delegate draws the emptied
    // option.
    opt.widget ? opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget)
               : QStyledItemDelegate::paint(painter, opt, index);

    const Theme& theme = current_theme();
    // Pen, brush, font, clip and antialiasing change below; the restore at the end keeps them from
    // leaking into the next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QRect rect = option.rect.adjusted(6, 0, -6, 0);
    if (look.thumbnail) {
        // In a 32-pixel row the centre is at 15, so the box runs from 4 to 27 with 4 pixels free
        // above and below.
        const QRect box(rect.left(), rect.center().y() - 11, 24, 24);
        QPainterPath clip;
        clip.addRoundedRect(box, 5, 5);
        const std::string& hash = model_->rows()[static_cast<std::size_t>(index.row())].image_hash;
        QPixmap pix = hash.empty() ? QPixmap() : thumbnail(hash);
        if (!pix.isNull()) {
            painter->setClipPath(clip);
            painter->drawPixmap(box, pix);
            // Without this the text would be clipped to the rounded picture frame.
            painter->setClipping(false);
        } else {
            // Covers both an item without a picture and one whose file is absent or can't be
            // decoded.
            painter->fillPath(clip, theme.muted.to_qcolor());
            painter->setPen(theme.border.to_qcolor());
            painter->drawPath(clip);
        }
        // QRect::right() is left + width - 1, so the text starts 31 pixels in, within the 32 that
        // sizeHint counts.
        rect.setLeft(box.right() + 8);
    }
    if (!look.text.empty()) {
        QFont font = opt.font;
        font.setWeight(static_cast<QFont::Weight>(look.weight));
        painter->setFont(font);
        QColor ink = theme.foreground.to_qcolor();
        switch (look.ink) {
            case CellInk::Normal: break;
            case CellInk::Secondary: ink = theme.muted_foreground.to_qcolor(); break;
            case CellInk::Faded: ink = theme.muted_foreground.alpha_times(0.45f).to_qcolor(); break;
            case CellInk::Tone: ink = theme_tone_colors(look.tone).text.to_qcolor(); break;
        }
        const QVariant align_v = index.data(Qt::TextAlignmentRole);
        // A model that gives no alignment gets left-aligned, vertically centred text.
        const Qt::Alignment align = align_v.isValid() ? Qt::Alignment(align_v.value<int>()) : Qt::AlignLeft | Qt::AlignVCenter;
        const QString text = QString::fromStdString(look.text);
        if (look.badge) {
            const ToneColors tone = theme_tone_colors(look.tone);
            QFontMetrics fm(font);
            // The pill never outgrows the cell; in a narrow column it shrinks and the text is cut
            // instead.
            const int w = std::min(rect.width(), fm.horizontalAdvance(text) + 14);
            const int h = fm.height() + 4;
            int x = rect.left();
            // The + 1 follows from the inclusive right edge: with the edge at 105 and a width of
            // 40, the pill covers 66 to 105.
            if (align & Qt::AlignRight) x = rect.right() - w + 1;
            else if (align & Qt::AlignHCenter) x = rect.center().x() - w / 2;
            const QRect pill(x, rect.center().y() - h / 2, w, h);
            painter->setPen(tone.border.to_qcolor());
            painter->setBrush(tone.background.to_qcolor());
            // A radius of half the height makes the ends fully round.
            painter->drawRoundedRect(pill, h / 2.0, h / 2.0);
            painter->setPen(tone.text.to_qcolor());
            // The text may use the pill less 8 pixels. At full width that always fits: a text of
            // 50 has a pill of 64 and 56 to use. In a cell of 40 it gets 32 and ends in an
            // ellipsis.
            painter->drawText(pill, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, pill.width() - 8));
        } else {
            painter->setPen(ink);
            // Only plain text can wrap; a badge stays on one line, which is why sizeHint leaves
            // badges out of its wrapped height.
            draw_cell_text(*painter, rect, align, text, opt.features & QStyleOptionViewItem::WrapText);
        }
    }
    painter->restore();
}

}  // namespace zarem::ui::catalog
