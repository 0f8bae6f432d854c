#pragma once
// A word-wrapped label that remembers its height for each width it was asked
// about: a layout asks the same widths again and again while it settles, and
// each answer lays the whole text out anew. The answers are the label's own,
// forgotten when its text, font, style or margins change.
#include <QLabel>
#include <QString>

#include <utility>
#include <vector>

namespace zarem::ui {

class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable std::vector<std::pair<int, int>> heights_;
    mutable QString measured_text_;
    mutable int measured_margin_ = 0;
    mutable int measured_indent_ = 0;
};

}  // namespace zarem::ui
