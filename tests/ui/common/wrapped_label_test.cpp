/*
 * Puts a WrappedLabel and a plain word-wrapping QLabel through the same changes, one kind at a
 * time, and after each change requires both to give the same heightForWidth, so a height
 * remembered from an earlier state shows up as a mismatch.
 */
#include "ui/common/wrapped_label.h"

#include <QFont>

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {

// The remembered heights are the plain label's, asked in any order and again,
// and follow the text, font, sheet and margins when they change.
TEST(WrappedLabel, HeightForEachWidthIsThePlainLabels) {
    const QString texts[] = {
        QString::fromUtf8("Dành cho đội ngũ dùng chung dữ liệu, phân quyền theo vai trò và đồng bộ thời gian thực."),
        QString::fromUtf8("✓  Lưu trữ 100% trên tệp rovuda.db cục bộ, tắt hoàn toàn kết nối và đồng bộ Cloud."),
        QStringLiteral("short"),
        QString(),
    };
    // 40, 182 and 218 come twice with other widths between them, so a height is asked for again
    // after others were stored.
    const int widths[] = {0, 40, 182, 218, 256, 259, 502, 619, 182, 40, 10000, 218};
    QLabel plain;
    // Only the plain label is told to wrap; equal heights therefore rely on WrappedLabel wrapping
    // by itself.
    plain.setWordWrap(true);
    WrappedLabel wrapped;
    auto expect_same = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int round = 0; round < 2; ++round)
            for (int w : widths) EXPECT_EQ(wrapped.heightForWidth(w), plain.heightForWidth(w)) << w;
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        plain.setText(text);
        wrapped.setText(text);
        expect_same("text");
        QFont big = plain.font();
        big.setPixelSize(19);
        plain.setFont(big);
        wrapped.setFont(big);
        expect_same("font");
        const QString sheet = QStringLiteral("QLabel { font-size: 11px; padding: 3px 7px; }");
        plain.setStyleSheet(sheet);
        wrapped.setStyleSheet(sheet);
        expect_same("sheet");
        plain.setMargin(5);
        wrapped.setMargin(5);
        plain.setIndent(9);
        wrapped.setIndent(9);
        expect_same("margins");
        plain.setContentsMargins(4, 2, 6, 1);
        wrapped.setContentsMargins(4, 2, 6, 1);
        expect_same("contents margins");
        // Both labels serve the next text too. Without this reset its sheet and margin steps would
        // set values already in place and change nothing. An indent of -1 is QLabel's default.
        for (QLabel* l : {&plain, static_cast<QLabel*>(&wrapped)}) {
            l->setStyleSheet(QString());
            l->setFont(QFont());
            l->setMargin(0);
            l->setIndent(-1);
            l->setContentsMargins(0, 0, 0, 0);
        }
        expect_same("back");
    }
}

}  // namespace
}  // namespace zarem::ui
