// The gauge's percentage: centred, light on the filled part and dark on the empty part.
#include "platform/widgets/percentgauge.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct TextPixels {
    QRect box;       // every pixel of the text
    int light = 0;   // text pixels on the filled part
    int dark = 0;    // text pixels on the empty part
};

// Text pixels are those that differ from the part they stand on: light on navy, dark on white.
TextPixels textPixels(const QImage &image, int filledRight)
{
    TextPixels out;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            const int gray = qGray(image.pixel(x, y));
            const bool onFill = x < filledRight;
            if (onFill ? gray > 160 : gray < 90) {
                out.box |= QRect(x, y, 1, 1);
                ++(onFill ? out.light : out.dark);
            }
        }
    }
    return out;
}

} // namespace

TEST(PercentGauge, ThePercentageIsCentredAndReadsOnBothParts)
{
    struct Case {
        int value;
        bool lightText, darkText;
    } cases[] = {{0, false, true}, {48, true, true}, {100, true, false}};
    for (const Case &c : cases) {
        PercentGauge gauge;
        gauge.setRange(0, 100);
        gauge.setValue(c.value);
        gauge.resize(200, 22);
        const QImage image = gauge.grab().toImage();
        const int filledRight = 1 + int(198 * c.value / 100.0);
        const TextPixels text = textPixels(image, filledRight);
        ASSERT_FALSE(text.box.isEmpty()) << c.value;
        EXPECT_NEAR(text.box.center().x(), 100, 3) << c.value;
        EXPECT_NEAR(text.box.center().y(), 11, 3) << c.value;
        EXPECT_EQ(text.light > 10, c.lightText) << c.value;
        EXPECT_EQ(text.dark > 10, c.darkText) << c.value;
        // The filled part is the gauge colour where no text stands.
        if (c.value > 0) {
            EXPECT_EQ(image.pixelColor(4, 4), QColor(0, 0, 128)) << c.value;
        }
    }
}
