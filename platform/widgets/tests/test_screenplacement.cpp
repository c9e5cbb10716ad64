// Stored window places put back inside the screen's free area, and a path field that
// keeps both ends of a long path in sight.
#include "platform/widgets/elidedpathfield.h"
#include "platform/widgets/screenplacement.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(ScreenPlacement, AStoredPlaceIsMovedInsideTheAreaAsFarAsItsSizeLets)
{
    const QRect area(0, 0, 1024, 738);   // 1024 x 768 less a panel of 30 below
    const struct {
        const char *name;
        QRect stored, placed;
    } cases[] = {
        {"inside: kept", {100, 50, 400, 300}, {100, 50, 400, 300}},
        {"off right and bottom (a wider screen's place)", {800, 680, 470, 300}, {554, 438, 470, 300}},
        {"off left and top", {-200, -40, 400, 300}, {0, 0, 400, 300}},
        {"wholly elsewhere", {3000, 2000, 400, 300}, {624, 438, 400, 300}},
        {"exactly at the edges", {624, 438, 400, 300}, {624, 438, 400, 300}},
        {"wider than the area: at its corner, its size kept", {300, 100, 1280, 600}, {0, 100, 1280, 600}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placement::insideArea(c.stored, area), c.placed) << c.name;
    // An area elsewhere on a desktop of two screens.
    EXPECT_EQ(placement::insideArea({1000, 10, 400, 300}, {1024, 0, 1280, 1024}), QRect(1024, 10, 400, 300));
    // No screen known: the stored place stands.
    EXPECT_EQ(placement::insideArea({800, 680, 470, 300}, QRect()), QRect(800, 680, 470, 300));
}

TEST(ElidedPathField, ALongPathKeepsBothEndsAndTheWholePathIsTheTooltip)
{
    const QString path = QStringLiteral("/home/dispatcher/Veltrano/Signal/Очень длинное имя папки со звуками/тревога.wav");
    ElidedPathField field;
    field.resize(220, field.sizeHint().height());
    field.show();   // resizes reach a shown field at once
    field.setPath(path);
    EXPECT_EQ(field.path(), path);
    EXPECT_EQ(field.toolTip(), path);
    EXPECT_TRUE(field.isReadOnly());
    const QString shown = field.text();
    ASSERT_NE(shown, path);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/ho"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".wav"))) << shown.toStdString();
    EXPECT_LE(field.fontMetrics().horizontalAdvance(shown), field.width());

    // Wide enough: the whole path; narrower again: elided again.
    field.resize(field.fontMetrics().horizontalAdvance(path) + 40, field.height());
    EXPECT_EQ(field.text(), path);
    field.resize(220, field.height());
    EXPECT_EQ(field.text(), shown);
    // A short path stands as it is.
    field.setPath(QStringLiteral("C:/a.wav"));
    EXPECT_EQ(field.text(), QStringLiteral("C:/a.wav"));
    EXPECT_EQ(field.path(), QStringLiteral("C:/a.wav"));
}
