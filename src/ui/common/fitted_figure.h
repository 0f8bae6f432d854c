#pragma once
// A key figure on one line ("216.428.500.000 đ") that is never cut: where
// its card is narrower than the figure at its set size, the figure is drawn
// smaller, down to a floor, instead of losing its "đ". Its height is that of
// its set size whatever the figure, so a card keeps the height of its first
// frame when the totals arrive.
#include <QLabel>
#include <QString>

namespace zarem::ui {

class FittedFigureLabel : public QLabel {
    Q_OBJECT
public:
    // `pixel_size` is the figure's size where it fits; `floor_pixel_size` the least it is drawn at.
    FittedFigureLabel(int pixel_size, int floor_pixel_size, QWidget* parent = nullptr);

    void set_figure(const QString& text);
    // The size the figure is drawn at in the width it has now.
    int shown_pixel_size() const { return shown_px_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int width_at(int pixel_size) const;
    void refit();
    int base_px_;
    int floor_px_;
    int shown_px_;
    bool fitting_ = false;
};

}  // namespace zarem::ui
