#include "HVMapKit/AnnotationTestSupport.h"

#include "Color+UXLabelColor.h"
#include "MVPathFlagView.h"
#include "MVPathMarker.h"
#include "MVPathMarkerView.h"

#include <gtest/gtest.h>

#include <memory>

using namespace annotationtest;

namespace {

std::shared_ptr<MVPathMarker> markerOfType(std::uint64_t type, const QString &text = QStringLiteral("2"))
{
    auto marker = std::make_shared<MVPathMarker>();
    marker->setCoordinate({47.0, 8.0});
    marker->setMarkerType(type);
    marker->setText(text);
    return marker;
}

// The balloon's box, below its top edge and above the pointer: where the fill shows and the
// label is not.
QColor boxFill(QWidget &view)
{
    return drawn(view).pixelColor(3, 5);
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(MVPathMarkerTests, EachMarkerTypeMakesItsView)
{
    AnnotationMap map;
    struct Case
    {
        std::uint64_t type;
        const char *reuseIdentifier; // null: no view of its own
    };
    for (const Case &c : {Case{0, "marker"}, Case{1, "marker"}, Case{2, "flag"}, Case{3, "flag"}, Case{4, nullptr}}) {
        SCOPED_TRACE(c.type);
        auto marker = markerOfType(c.type);
        std::unique_ptr<platform::AnnotationView> view(marker->createAnnotationViewForMapView(&map.view));
        EXPECT_EQ(marker->mapView(), &map.view);
        if (!c.reuseIdentifier) {
            EXPECT_EQ(view, nullptr);
            continue;
        }
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->reuseIdentifier(), QString::fromLatin1(c.reuseIdentifier));
    }
}

TEST(MVPathMarkerTests, BalloonTakesTheMarkersColourOrItsTypesOne)
{
    AnnotationMap map;
    auto orange = markerOfType(1);
    map.view.addAnnotation(orange);
    auto *view = qobject_cast<MVPathMarkerView *>(map.view.viewForAnnotation(orange));
    ASSERT_NE(view, nullptr);
    orange->updateAnnotationView(view);
    view->sizeToFit();
    EXPECT_EQ(view->size(), QSize(28, 22));
    EXPECT_EQ(view->markerColor(), 1u);
    EXPECT_TRUE(near(boxFill(*view), QColor(255, 207, 0)));

    // A marker's own colour wins: the balloon is the highlight of the label colour nearest to it.
    orange->setColor(UXLabelColor::labelColorNormalWithIndex(9));
    orange->setNeedsUpdateAnnotationView();
    view->sizeToFit();
    EXPECT_TRUE(near(boxFill(*view), UXLabelColor::labelColorHiliteWithIndex(9)));

    auto gray = markerOfType(0);
    map.view.addAnnotation(gray);
    auto *grayView = qobject_cast<MVPathMarkerView *>(map.view.viewForAnnotation(gray));
    ASSERT_NE(grayView, nullptr);
    gray->updateAnnotationView(grayView);
    grayView->sizeToFit();
    EXPECT_EQ(grayView->markerColor(), 0u);
    EXPECT_TRUE(near(boxFill(*grayView), QColor(230, 230, 230)));

    // Neither grey nor orange, and no colour: no balloon at all.
    grayView->setMarkerColor(2);
    EXPECT_EQ(grayView->intrinsicContentSize(), QSizeF(0, 0));
}

TEST(MVPathMarkerTests, ImageIsRebuiltOnlyAfterAChange)
{
    AnnotationMap map;
    auto marker = markerOfType(0, QStringLiteral("12"));
    std::unique_ptr<platform::AnnotationView> made(marker->createAnnotationViewForMapView(&map.view));
    auto *view = qobject_cast<MVPathMarkerView *>(made.get());
    ASSERT_NE(view, nullptr);
    view->setText(QStringLiteral("12"));
    view->updateImageIfNeeded();
    EXPECT_FALSE(view->needsUpdateImage());
    // The same text again, and the same grey balloon, leave the image as it is.
    view->setText(QStringLiteral("12"));
    view->setMarkerColor(0);
    EXPECT_FALSE(view->needsUpdateImage());
    // The display style alone waits for the next invalidation.
    view->setDisplayStyle(1);
    EXPECT_FALSE(view->needsUpdateImage());
    EXPECT_EQ(view->strokeColor(), QColor(155, 155, 155));
    view->setText(QStringLiteral("14"));
    EXPECT_TRUE(view->needsUpdateImage());
    view->setDisplayStyle(7);
    EXPECT_FALSE(view->strokeColor().isValid());

    // A long label stays on one line inside the box: the balloon does not grow.
    view->setDisplayStyle(0);
    view->setText(QStringLiteral("12345.67 and a good deal more"));
    EXPECT_EQ(view->intrinsicContentSize(), QSizeF(28, 22));
}

TEST(MVPathMarkerTests, LabelIsDrawnInTheBoxInItsColour)
{
    AnnotationMap map;
    auto marker = markerOfType(0, QStringLiteral("88"));
    map.view.addAnnotation(marker);
    auto *view = qobject_cast<MVPathMarkerView *>(map.view.viewForAnnotation(marker));
    ASSERT_NE(view, nullptr);
    marker->updateAnnotationView(view);
    view->sizeToFit();
    const QImage image = drawn(*view);
    // Dark label pixels inside the box (y 0.5 … 12.3 from the top), none in the pointer's corners.
    int dark = 0;
    for (int y = 1; y < 12; ++y) {
        for (int x = 2; x < 26; ++x)
            dark += image.pixelColor(x, y).lightness() < 120 && image.pixelColor(x, y).alpha() > 200 ? 1 : 0;
    }
    EXPECT_GT(dark, 5);
    EXPECT_EQ(image.pixelColor(2, 20).alpha(), 0);
    // The balloon is kept between paints: a new label must still show at the next one.
    view->setText(QStringLiteral("1"));
    EXPECT_NE(drawn(*view), image);
    view->setText(QStringLiteral("88"));
    EXPECT_EQ(drawn(*view), image);
    // The pointer's tip marks the coordinate: 5 points above the centre, the tip 17.5 below the top.
    EXPECT_EQ(view->centerOffset(), QPointF(0, -5));
}

TEST(MVPathMarkerTests, FlagsShowTheirPictures)
{
    AnnotationMap map;
    auto start = markerOfType(2);
    auto finish = markerOfType(3);
    map.view.addAnnotation(start);
    map.view.addAnnotation(finish);
    auto *startView = qobject_cast<MVPathFlagView *>(map.view.viewForAnnotation(start));
    auto *finishView = qobject_cast<MVPathFlagView *>(map.view.viewForAnnotation(finish));
    ASSERT_NE(startView, nullptr);
    ASSERT_NE(finishView, nullptr);
    start->updateAnnotationView(startView);
    finish->updateAnnotationView(finishView);
    EXPECT_EQ(startView->flagSymbol(), 0u);
    EXPECT_EQ(finishView->flagSymbol(), 1u);
    EXPECT_FALSE(startView->flagImage().isNull());
    EXPECT_FALSE(finishView->flagImage().isNull());
    EXPECT_EQ(startView->size(), QSize(28, 32));
    // The flipped container: 12 right of and 14 above the coordinate, so the pole stands on it.
    EXPECT_EQ(startView->centerOffset(), QPointF(12, -14));
    const QImage startImage = drawn(*startView);
    const QImage finishImage = drawn(*finishView);
    EXPECT_NE(startImage, finishImage);
    // The pole's foot lies on the coordinate.
    const QPointF coordinate = map.view.convertCoordinateToPoint(start->coordinate(), startView);
    EXPECT_NEAR(coordinate.x(), 2, 1.5);
    EXPECT_NEAR(coordinate.y(), 30, 1.5);
    EXPECT_GT(startImage.pixelColor(2, 20).alpha(), 200);
}
