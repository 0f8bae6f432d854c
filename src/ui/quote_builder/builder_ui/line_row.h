#pragma once
// One row of the builder's line table: everything that decides whether a
// line can be quoted unchanged (item and picture, sourcing state and
// purchasing's answer, free stock, the floor price against the line's net
// value, the supplier price date against the quotation's validity, the lead
// time, a price below cost for the roles that see costs) and, with the edit
// right, the quantity and price inputs, the VAT picker and the line actions.
//
// What a row shows is a plain value (`LineRowModel`, built by
// `build_line_row_model`); the row widget repaints from it and is rebuilt
// only when its structure changes. The texts and badges are painted, not
// made of styled labels, so a page of rows is cheap to build.
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/business_records.h"
#include "models/catalog_attributes.h"
#include "models/codes.h"
#include "models/json_columns.h"
#include "models/quote_records.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/voucher_form/form_utils.h"

class QLineEdit;
class QPushButton;
class QToolButton;
class QAction;
class QHBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;
struct RemovedLine;

// ---------------------------------------------------------------------------
// Widths

// The number ("#999"), the unit price (up to 999.999.999.999) and the line
// total (up to "9.999.999.999.999 đ") measured in the fonts they are drawn
// in: a fixed guess cut "#12", "124.000.00…" with a wider screen font, and a
// price near 10^12 đ. Never narrower than these.
inline constexpr int kNumberColumnWidth = 24;
inline constexpr int kTotalColumnWidth = 104;
// The price input's frame, text margins and a little air around its digits.
inline constexpr int kPriceInputChrome = 26;
int line_number_column_width();
int line_total_column_width();
int line_price_column_width(bool editable);
inline constexpr int kActionColumnWidth = 96;
// From this many lines on the quantity cell drops its minus and plus buttons.
inline constexpr std::size_t kStepperLineLimit = 21;

struct LineColumnWidths {
    int qty = 0;
    int price = 0;
    int vat = 0;
    bool operator==(const LineColumnWidths&) const = default;
};
// Quantity and VAT: editable below 21 lines 122 and 56, editable from 21
// lines 74 and 56, read-only 96 and 44; the price as above.
LineColumnWidths line_column_widths(bool editable, std::size_t line_count);

// ---------------------------------------------------------------------------
// What a row shows

struct RowBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool dot = false;
    bool operator==(const RowBadge&) const = default;
};

struct RowCallout {
    BadgeTone tone = BadgeTone::Info;
    std::string text;
    bool icon = false;
    bool operator==(const RowCallout&) const = default;
};

struct LineRowInputs {
    std::size_t index = 0;
    const QuoteItem* line = nullptr;
    std::int64_t discount_share = 0;
    std::span<const ColumnDef> columns;
    bool sees_internal_cost = false;
    bool may_send_for_sourcing = false;
    bool editable = false;
    std::string valid_until;  // the quotation's validity, ISO when it parses
    std::size_t line_count = 0;
    const SourcingRequest* sourcing = nullptr;  // the line's newest request
    // The attribute labels a note's stored keys are shown under; none
    // leaves the notes as stored.
    const CatalogLabelMap* labels = nullptr;
    double available_stock = 0;                 // of its catalog item, 0 when unknown
    std::string picture;                        // cached picture file, empty for none
    bool has_inputs = false;                    // its quantity and price inputs exist
    bool qty_invalid = false;
    bool price_invalid = false;
    std::string today;  // YYYY-MM-DD
};

struct LineRowModel {
    std::size_t index = 0;
    std::string number;  // "#3"
    std::string picture;
    std::string sku;
    std::string name;  // "(Chưa đặt tên hạng mục)" when empty
    bool name_missing = false;
    std::string unit;  // "(Cái)", empty without a unit
    std::vector<RowBadge> badges;
    std::optional<RowCallout> callout;
    std::string custom_values;     // "Hãng SX: ABB | Xuất xứ: Đức"
    std::string note;              // "Ghi chú: ..."
    std::string internal_warning;  // below cost, for the roles that see costs
    // The warning's line is kept while the price is typed over a line with a
    // cost: a price going under the cost and back moves no row below.
    bool internal_warning_room = false;
    bool below_floor = false;
    // Cells.
    bool editable = false;
    bool has_inputs = false;
    bool steppers = false;
    bool dec_disabled = false;
    bool qty_invalid = false;
    bool price_invalid = false;
    std::string qty_text;    // shown without an input
    std::string price_text;  // shown without an input
    bool price_danger = false;
    std::string vat_text;    // "10%"
    std::string total_text;  // "1.250.000 đ"
    std::int32_t vat_percent = 0;
    bool may_send_for_sourcing = false;
    bool first = false;
    bool last = false;  // of the quotation: "Xuống" disabled
    LineColumnWidths widths;
    bool operator==(const LineRowModel&) const = default;
};

LineRowModel build_line_row_model(const LineRowInputs& in);

// From column position `pos` on, the next "label: value" of a column whose
// key has a non-empty value on the line; `pos` moves past that column.
std::optional<std::string> next_custom_column_text(std::span<const ColumnDef> columns, const QuoteItem& line,
                                                   std::size_t& pos);

// The line's VAT menu: 0, 5, 8 and 10 % in this order, then the line's own
// rate at the end when it is none of them; the current one "(đang chọn)".
std::vector<VatMenuEntry> vat_rate_menu(std::int32_t current_percent);

// ---------------------------------------------------------------------------
// Row actions (each re-checks the edit right and the index)

void move_line_up(QuotesView& view, std::size_t index);
void move_line_down(QuotesView& view, std::size_t index);
void set_line_vat_rate(QuotesView& view, std::size_t index, std::int32_t rate);
// The send-for-sourcing dialog for the whole quotation or one line: only for
// the roles that may send and an editable quotation; without lines the
// error "Báo giá chưa có hạng mục nào để gửi hỏi giá.".
void open_quote_sourcing(QuotesView& view, bool single_line, std::size_t index);
void send_line_for_sourcing(QuotesView& view, std::size_t index);
// Removes the line and pushes 'Đã xóa "<name>"' with the undo button "undo-del".
void delete_line_with_undo(QuotesView& view, std::size_t index);
// Puts the line back when the same quotation is still open under the same
// code and may be edited; otherwise drops it.
void undo_line_delete(QuotesView& view, const RemovedLine& removed);
inline constexpr const char* kNoLinesToSourceMessage = "Báo giá chưa có hạng mục nào để gửi hỏi giá.";

// ---------------------------------------------------------------------------
// Painted pieces

// A one-line text painted in a theme colour, cut with an ellipsis.
class PaintedText : public QWidget {
    Q_OBJECT
public:
    PaintedText(const QString& text, TextTone tone, int px, int weight, Qt::Alignment align,
                QWidget* parent = nullptr);
    void set(const QString& text, TextTone tone, int weight);
    QString text() const { return text_; }
    TextTone tone() const { return tone_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont text_font() const;
    QString text_;
    TextTone tone_;
    int px_;
    int weight_;
    Qt::Alignment align_;
};

struct CellMetrics;

// The item cell: picture, name line, badges, purchasing's callout, custom
// values, note and the internal warning, laid out for its width.
class LineItemCell : public QWidget {
    Q_OBJECT
public:
    explicit LineItemCell(QWidget* parent = nullptr);
    void set_model(const LineRowModel& model);
    const LineRowModel& model() const { return model_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the item's name shows whole (not cut to "…") at the cell's width.
    bool name_whole() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int layout_height(int width, class QPainter* painter) const;
    LineRowModel model_;
    // Layouts ask the height for the same few widths over and over; text
    // measuring is the costly part, so each answer is kept until the model changes.
    mutable std::vector<std::pair<int, int>> heights_;
    mutable std::shared_ptr<const CellMetrics> metrics_;
};

// ---------------------------------------------------------------------------
// The row widget ("item-row-<index>")

class LineRowWidget : public QWidget {
    Q_OBJECT
public:
    LineRowWidget(QuotesView& view, const LineRowModel& model, QLineEdit* qty_input, QLineEdit* price_input,
                  QWidget* parent = nullptr);
    ~LineRowWidget() override;

    // Whether the row's controls suit the model (a row is reused for
    // another line of the same kind when the page changes).
    bool fits(const LineRowModel& model) const;
    // Shows the model, taking over the line's inputs when they changed.
    void update_model(const LineRowModel& model, QLineEdit* qty_input, QLineEdit* price_input);
    const LineRowModel& model() const { return model_; }
    // Hands the view's inputs back to the view's holder before the row goes.
    void release_inputs();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bind(const LineRowModel& model, QLineEdit* qty_input, QLineEdit* price_input, bool fresh);
    int item_width_for(int width) const;
    void do_layout();
    void apply_input_marks();
    QuotesView& view_;
    bool qty_marked_ = false;    // the quantity input is drawn invalid
    bool price_marked_ = false;  // the price input is drawn invalid
    LineRowModel model_;
    QPointer<QLineEdit> qty_input_;
    QPointer<QLineEdit> price_input_;
    QPointer<QWidget> holder_;  // where the view keeps inputs no row shows
    PaintedText* number_ = nullptr;
    LineItemCell* item_ = nullptr;
    QPushButton* dec_ = nullptr;
    QPushButton* inc_ = nullptr;
    QPushButton* edit_ = nullptr;
    QToolButton* more_ = nullptr;
    QAction* up_action_ = nullptr;
    QAction* down_action_ = nullptr;
    PaintedText* qty_text_ = nullptr;
    PaintedText* price_text_ = nullptr;
    QToolButton* vat_pill_ = nullptr;
    PaintedText* vat_text_ = nullptr;
    PaintedText* total_ = nullptr;
};

LineRowWidget* render_builder_item_row(QuotesView& view, const LineRowModel& model, QLineEdit* qty_input,
                                       QLineEdit* price_input, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
