#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace zarem::test {

// The pages the sidebar under `root` offers, in the order its rows were made:
// every shown row's object name, without the group heads.
inline QStringList sidebar_pages(const QWidget* root) {
    QStringList pages;
    if (!root) return pages;
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const QString id = b->objectName();
        if (id.startsWith(QStringLiteral("nav-")) && !id.startsWith(QStringLiteral("nav-group-")) &&
            b->property("nav_row").isValid() && !b->isHidden())
            pages << id;
    }
    return pages;
}

// Opens the sidebar's closed groups under `window` as a user does, one click
// at a time, until `nav` shows or no closed group is left; `after_click` runs
// after each click (a settle, where the caller needs one).
inline void unfold_sidebar_to(QWidget& window, const QAbstractButton& nav,
                              const std::function<void()>& after_click = {}) {
    for (QAbstractButton* g : window.findChildren<QAbstractButton*>())
        if (!nav.isVisible() && g->objectName().startsWith(QStringLiteral("nav-group-")) && g->isVisible()) {
            QTest::mouseClick(g, Qt::LeftButton);
            if (after_click) after_click();
        }
}

}  // namespace zarem::test
