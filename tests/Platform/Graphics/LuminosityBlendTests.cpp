#include "Platform/Graphics/LuminosityBlend.h"

#include <gtest/gtest.h>

namespace LuminosityBlendTestsHelpers {

QColor rgb(int r, int g, int b, int a = 255)
{
    return QColor(r, g, b, a);
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 1)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance && std::abs(a.alpha() - e.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.name(QColor::HexArgb).toStdString() << " is not near "
                                         << e.name(QColor::HexArgb).toStdString();
}

QImage filled(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace LuminosityBlendTestsHelpers

using namespace LuminosityBlendTestsHelpers;

TEST(LuminosityBlendTest, KeepsTheBackdropsHueWithTheSourcesLuminosity)
{
    struct Case
    {
        QColor backdrop;
        QColor source;
        QColor expected;
    };
    const Case cases[] = {
        {rgb(128, 128, 128), rgb(255, 0, 0), rgb(77, 77, 77)},   // grey backdrop: grey of red's luminosity
        {rgb(255, 0, 0), rgb(255, 255, 255), rgb(255, 255, 255)}, // full luminosity is white
        {rgb(255, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0)},           // none is black
        {rgb(0, 0, 255), rgb(128, 128, 128), rgb(112, 112, 255)}, // lifted above 1: clipped about the grey
        {rgb(0, 255, 0), rgb(0, 0, 255), rgb(0, 48, 0)},        // pushed below 0: clipped about the grey
    };
    for (const Case &c : cases) {
        const QColor blended = platform::LuminosityBlend::blendColor(c.backdrop, c.source);
        EXPECT_TRUE(near(blended, c.expected)) << c.backdrop.name().toStdString() << " / "
                                               << c.source.name().toStdString();
        // The result has the source's luminosity, whatever clipping did.
        EXPECT_NEAR(platform::LuminosityBlend::luminosity(blended.redF(), blended.greenF(), blended.blueF()),
                    platform::LuminosityBlend::luminosity(c.source.redF(), c.source.greenF(), c.source.blueF()),
                    0.01);
    }
}

TEST(LuminosityBlendTest, ImagesCompositeSourceOverWithTheBlend)
{
    // Opaque over opaque: the blend itself; at half opacity halfway between backdrop and blend.
    QImage destination = filled(4, 2, rgb(0, 0, 255));
    QImage source = filled(4, 2, rgb(128, 128, 128));
    source.setPixelColor(3, 0, Qt::transparent);
    platform::LuminosityBlend::drawImage(destination, source);
    EXPECT_TRUE(near(destination.pixelColor(0, 0), rgb(112, 112, 255)));
    EXPECT_EQ(destination.pixelColor(3, 0), rgb(0, 0, 255)); // a transparent source leaves it
    EXPECT_EQ(destination.format(), QImage::Format_ARGB32);

    QImage half = filled(2, 2, rgb(0, 0, 255));
    platform::LuminosityBlend::drawImage(half, source, 0.5);
    EXPECT_TRUE(near(half.pixelColor(0, 0), rgb(56, 56, 255)));

    // Over a transparent destination the source shows as it is.
    QImage empty(2, 2, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    platform::LuminosityBlend::drawImage(empty, filled(2, 2, rgb(200, 40, 10, 255)));
    EXPECT_TRUE(near(empty.pixelColor(1, 1), rgb(200, 40, 10)));
    EXPECT_EQ(empty.format(), QImage::Format_ARGB32_Premultiplied);

    // A smaller source covers only the destination's top left corner.
    QImage large = filled(4, 4, rgb(128, 128, 128));
    platform::LuminosityBlend::drawImage(large, filled(2, 2, rgb(255, 255, 255)));
    EXPECT_EQ(large.pixelColor(1, 1), rgb(255, 255, 255));
    EXPECT_EQ(large.pixelColor(2, 2), rgb(128, 128, 128));
}
