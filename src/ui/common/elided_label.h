#pragma once
// A one-line label that gives way to its layout: when its text does not fit,
// it shows the text cut with "…" at a character boundary and carries the
// whole text as its tooltip.
#include <QLabel>
#include <QString>

namespace zarem::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    // Whether the shown text is cut.
    bool elided() const { return text() != full_; }
    // Goes on to further lines instead of cutting (a subtitle beside cards
    // that take its room): as tall as its lines at the width it gets.
    void set_wraps(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    QString full_;
    bool wraps_ = false;
};

}  // namespace zarem::ui
