#pragma once
// Texts that show the program's own names for what it stores instead of
// the user's names, found in a dialog or a page. The names are taken from
// the program's code tables, so a kind added later is looked for too.
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "cut_text_faults.h"
#include "models/codes.h"

namespace zarem::test {

// The program's own names for the kinds it stores, as the sources spell
// them: each stored code of more than one word ("quote_release",
// "pending_sourcing") and its enumerator ("QuoteRelease"). A dialog shows
// the user's name for the kind ("Hoàn kho báo giá"), never these.
inline const std::vector<QString>& stored_code_identifiers() {
    static const std::vector<QString> names = [] {
        std::vector<std::string_view> codes;
        for (std::size_t i = 0; i < kMovementKindCount; ++i)
            codes.push_back(movement_kind_code(static_cast<MovementKind>(i)));
        for (std::size_t i = 0; i < kQuoteStatusCount; ++i)
            codes.push_back(quote_status_code(static_cast<QuoteStatus>(i)));
        for (std::size_t i = 0; i < kSourcingStatusCount; ++i)
            codes.push_back(sourcing_status_code(static_cast<SourcingStatus>(i)));
        for (std::size_t i = 0; i < kQuoteImageModeCount; ++i)
            codes.push_back(quote_image_mode_code(static_cast<QuoteImageMode>(i)));
        std::vector<QString> out;
        for (const std::string_view code : codes) {
            const QString snake = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
            if (!snake.contains(u'_')) continue;
            QString camel;
            for (const QString& word : snake.split(u'_', Qt::SkipEmptyParts))
                camel += word.left(1).toUpper() + word.mid(1);
            out.push_back(snake);
            out.push_back(camel);
        }
        return out;
    }();
    return names;
}

inline void identifier_faults(const QWidget& d, std::vector<std::string>& faults) {
    auto look = [&](const QWidget* w, const QString& text) {
        for (const QString& name : stored_code_identifiers())
            if (text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name))))
                faults.push_back(test::widget_name(w) + ": \"" + text.toStdString() + "\" shows the identifier " +
                                 name.toStdString());
    };
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisibleTo(&d)) look(l, l->text());
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&d)) look(b, b->text());
    look(&d, d.windowTitle());
}

}  // namespace zarem::test
