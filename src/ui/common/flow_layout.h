#pragma once
// A row of chips (filters, steps, choices) that wraps onto a next line when
// the row is narrower than its chips, instead of cutting the outer chips or
// sliding them under the widget beside them. Items keep their size hints;
// the layout's height follows its width.
#include <QLayout>
#include <QList>

class QLayoutItem;

namespace zarem::ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures, when `apply` is false)
    // and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

// Two parts side by side, the first at the left edge and the second at the
// right, while both fit on one line; else the second goes under the first,
// still at the right. A part that flows its own items (a FlowLayout) takes
// more lines when it is narrower than they are, so no item is ever cut: the
// row grows taller instead (a header's code beside its actions, a caption
// beside its buttons).
class SideBySideLayout : public QLayout {
public:
    SideBySideLayout(QWidget* parent, QWidget* left, QWidget* right, int spacing);
    ~SideBySideLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

}  // namespace zarem::ui
