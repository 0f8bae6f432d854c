#pragma once
// The catalog table: one model over the shown page (cell texts as the display
// role, tooltips as the tooltip role) and a delegate that paints the cells
// (available and stale-cost badges, margin tones, 24 px thumbnails cached by
// picture hash). Row action buttons live only on the shown page's rows and
// are made by the view.
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/catalog_attributes.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/records.h"
#include "ui/catalog/catalog_load.h"
#include "ui/common/column_sets.h"

namespace zarem::ui::catalog {

// ---------------------------------------------------------------------------
// Texts and tones, free of widgets

struct CatalogMargin {
    std::int64_t amount = 0;
    double percent = 0;
    bool below_cost = false;
};
CatalogMargin catalog_item_margin(const CatalogItem& item);

// The plain text of a cell ("available", "cost", … see the column keys);
// none for a column without text ("actions", cost and margin without the
// right to see costs).
std::optional<std::string> catalog_cell_text(const CatalogItem& item, std::string_view key,
                                             const CatalogPermissions& perms, const CatalogLabelMap& labels);

// What a drawn cell shows.
enum class CellInk : std::uint8_t { Normal, Secondary, Faded, Tone };
struct CatalogCellLook {
    std::string text;  // empty: an empty cell
    CellInk ink = CellInk::Normal;
    BadgeTone tone = BadgeTone::Neutral;  // with Tone ink
    bool badge = false;                   // drawn as a pill in the tone's colours
    int weight = 400;
    std::string tooltip;
    bool thumbnail = false;  // the name column draws a picture box first
    bool operator==(const CatalogCellLook&) const = default;
};
CatalogCellLook catalog_cell_look(const CatalogItem& item, std::string_view key, const CatalogPermissions& perms,
                                  const CatalogLabelMap& labels, std::string_view today);

// "Nhân bản": a new item carrying the row's descriptive fields and prices,
// no stock, no id, "-COPY" after a non-blank SKU.
CatalogItem prepare_catalog_clone(const CatalogItem& item);

// ---------------------------------------------------------------------------
// Model and delegate

class CatalogTableModel : public PageRowsModel<CatalogItem> {
    Q_OBJECT
public:
    // The element id of a drawn cell ("cat-sku-3"), for tests and accessibility.
    static constexpr int kElementIdRole = Qt::UserRole + 1;
    static constexpr int kLookRole = Qt::UserRole + 2;  // index into looks, internal

    explicit CatalogTableModel(QObject* parent = nullptr);

    void set_role(UserRole role);
    UserRole role() const { return role_; }
    // After a load: the page's rows, pictures and labels.
    void set_page(std::vector<CatalogItem> rows, const ImagePathMap* images, CatalogLabelMap labels);
    // After a reset: no rows, no pictures, the built-in labels.
    void clear();

    const CatalogLabelMap& labels() const { return labels_; }
    std::optional<std::filesystem::path> image_path(const std::string& hash) const;
    CatalogCellLook look(int row, int column) const;

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_ = UserRole::Sales;
    CatalogPermissions perms_;
    ImagePathMap images_;
    CatalogLabelMap labels_;
};

class CatalogTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CatalogTableDelegate(CatalogTableModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The 24 px thumbnail of a picture file, decoded once per hash (png,
    // jpeg, webp, gif and bmp only, within the picture store's size caps);
    // a null pixmap for anything else.
    QPixmap thumbnail(const std::string& hash) const;

private:
    CatalogTableModel* model_;
    mutable QHash<QString, QPixmap> thumbnails_;
};

// Decodes a picture file for a thumbnail, refusing other formats and huge
// pictures; null when refused or unreadable.
QPixmap decode_catalog_thumbnail(const std::filesystem::path& path, int side);

}  // namespace zarem::ui::catalog
