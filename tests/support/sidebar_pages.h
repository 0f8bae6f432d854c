#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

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

}  // namespace zarem::test
