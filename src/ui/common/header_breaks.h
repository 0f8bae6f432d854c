#pragma once
// Headers a list's column fitter may put on two lines where the list is short
// of room. A list model takes this beside its Qt base and shows
// `shown_header` as its header text.
#include <QString>

#include <vector>

class QAbstractItemModel;

namespace zarem::ui {

// A header on two lines: after its " / ", else at the blank nearest its
// middle; a header of one word stays as it is.
QString broken_header(const QString& header);

class HeaderBreaks {
public:
    virtual ~HeaderBreaks() = default;
    // Shows the header of `section` on two lines (or back on one).
    void set_header_broken(int section, bool broken);
    bool header_broken(int section) const;

protected:
    explicit HeaderBreaks(QAbstractItemModel* model) : model_(model) {}
    QString shown_header(int section, const QString& header) const {
        return header_broken(section) ? broken_header(header) : header;
    }
    // New columns: every header back on one line.
    void clear_header_breaks() { broken_.clear(); }

private:
    QAbstractItemModel* model_;
    std::vector<bool> broken_;
};

}  // namespace zarem::ui
