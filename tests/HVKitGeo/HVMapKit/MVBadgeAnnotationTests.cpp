/*
 * Checks cluster and landmark badges at two levels: as annotations on a map, where values set on
 * the annotation must reach the view the map holds for it, and as bare views, where drawing,
 * caching and hit testing are tried without a map. The helpers build a cluster from a coordinate
 * and an object count, so its position comes from its region and its number from its set. Drawing
 * is judged by sampled pixels with wide tolerances, and caches by asking which pieces survive a
 * change.
 */
#include "HVMapKit/AnnotationTestSupport.h"

#include "GeoToponym.h"
#include "MKMapRegionPath.h"
#include "MVClusterAnnotation.h"
#include "MVClusterAnnotationView.h"
#include "MVLandmarkAnnotation.h"
#include "MVLandmarkAnnotationView.h"

#include "Color+UXLabelColor.h"

#include "Platform/MapKit/MapGeometry.h"

#include <QPixmap>

#include <gtest/gtest.h>

using namespace annotationtest;

namespace {

// A square region of the side (map points) around the coordinate.
std::shared_ptr<MKMapRegionPath> regionAround(platform::LocationCoordinate2D coordinate, double side)
{
    // A map rect is given by its origin corner, so half the side is taken off on both axes to put
    // the coordinate in the middle: with a side of 1000 the rect starts 500 points before it.
    const platform::MapPoint centre = platform::mapPointForCoordinate(coordinate);
    return MKMapRegionPath::initWithMapRect({{centre.x - side / 2, centre.y - side / 2}, {side, side}});
}

MVClusterAnnotationPtr clusterOf(platform::LocationCoordinate2D coordinate, int objects)
{
    auto cluster = std::make_shared<MVClusterAnnotation>();
    cluster->setRegionPath(regionAround(coordinate, 1000));
    QSet<platform::ObjectPtr> set;
    // A set drops duplicates, so each pass inserts a newly made object; 1234 passes give the count
    // of 1234 that the first test reads back.
    for (int i = 0; i < objects; ++i)
        set.insert(std::make_shared<platform::Object>());
    cluster->setRepresentedObjects(set);
    return cluster;
}

QIcon squareIcon()
{
    // A QPixmap needs a running QGuiApplication. Each call makes a new pixmap, so two icons from
    // here look alike but are not the same image, which the "new image" case below relies on.
    QPixmap pixmap(20, 20);
    // A new pixmap has undefined contents until it is filled. Opaque black also lets a test tell
    // the icon's own colour from a white tint.
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// Geometry is relative to the parent widget, so the answer means something only for two views on
// the same map. Views that merely touch do not overlap.
bool overlaps(const QWidget *a, const QWidget *b)
{
    return a->geometry().intersects(b->geometry());
}

} // namespace

// ---- Clusters ----

TEST(MVClusterAnnotationTests, StandsAtTheCentreOfItsRegionAndCountsItsObjects)
{
    AnnotationMap map;
    const platform::LocationCoordinate2D place{47.01, 8.02};
    auto cluster = clusterOf(place, 1234);
    // The coordinate has been through map points and back, so it is compared within a millionth of
    // a degree, about 0.1 m of latitude, and not exactly.
    EXPECT_NEAR(cluster->coordinate().latitude, place.latitude, 1e-6);
    EXPECT_NEAR(cluster->coordinate().longitude, place.longitude, 1e-6);

    auto toponym = std::make_shared<GeoToponym>();
    toponym->setCity(QStringLiteral("Lucerne"));
    cluster->setToponym(toponym);
    map.view.addAnnotation(cluster);
    // The cast gives null for a view of another class as well as for no view, and the assertion
    // then ends the test before the pointer is used.
    auto *view = qobject_cast<MVClusterAnnotationView *>(map.view.viewForAnnotation(cluster));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->reuseIdentifier(), QStringLiteral("cluster"));
    EXPECT_EQ(view->size(), QSize(66, 74));
    EXPECT_EQ(cluster->mapView(), &map.view);
    // The map view controller fills a view once it is added.
    cluster->updateAnnotationView(view);
    EXPECT_EQ(view->countValue().toDouble(), 1234.0);
    EXPECT_EQ(view->text(), QStringLiteral("Lucerne"));
    EXPECT_EQ(view->color(), UXLabelColor::labelColorNormalWithIndex(1));
    const CGPoint at = map.view.convertCoordinateToViewPoint(cluster->coordinate());
    // The geometry is turned into a QRectF first because QRect::center() rounds down to a whole
    // pixel: a width of 66 from 0 gives 32 there and 33 here. The tolerance of 1 covers a widget
    // standing on whole pixels.
    EXPECT_NEAR(QRectF(view->geometry()).center().x(), at.x, 1);
    EXPECT_NEAR(QRectF(view->geometry()).center().y(), at.y, 1);

    // A new region moves the badge, and the observers of the coordinate hear of it.
    ChangeCounter coordinate(*cluster, QStringLiteral("coordinate"));
    // The counter is created after the badge has been set up, so the one change expected below can
    // only be the new region.
    const platform::LocationCoordinate2D elsewhere{46.99, 7.98};
    cluster->setRegionPath(regionAround(elsewhere, 1000));
    EXPECT_EQ(coordinate.count, 1);
    EXPECT_NEAR(QRectF(view->geometry()).center().x(), map.view.convertCoordinateToViewPoint(elsewhere).x, 1);

    // A toponym without district, city, county or state gives no label.
    cluster->setToponym(std::make_shared<GeoToponym>());
    EXPECT_TRUE(view->text().isEmpty());
}

TEST(MVClusterAnnotationTests, InteractionStateLivesInTheView)
{
    auto loose = clusterOf({47, 8}, 2);
    // Not on a map: reading answers NO and writing changes nothing.
    loose->setHidden(true);
    EXPECT_FALSE(loose->hidden());
    EXPECT_FALSE(loose->selected());
    loose->setHighlighted(true);
    EXPECT_FALSE(loose->highlighted());

    AnnotationMap map;
    auto cluster = clusterOf({47, 8}, 2);
    map.view.addAnnotation(cluster);
    platform::AnnotationView *view = map.view.viewForAnnotation(cluster);
    ASSERT_NE(view, nullptr);
    // Written through the annotation and read on both sides. The state is kept once, in the view,
    // which is why the loose cluster above had nowhere to put it.
    cluster->setHidden(true);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(cluster->hidden());
    cluster->setSelected(true);
    EXPECT_TRUE(view->isSelected());
    cluster->setHighlighted(true);
    EXPECT_TRUE(view->isHighlighted());
    EXPECT_TRUE(cluster->highlighted());
}

TEST(MVClusterAnnotationTests, ClustersGatherWhenZoomedOutAndSplitWhenZoomedIn)
{
    AnnotationMap map;
    // About 1.5 km apart: one spot at zoom 10, far apart at zoom 15.
    auto west = clusterOf({47.0, 7.99}, 3);
    auto east = clusterOf({47.0, 8.01}, 4);
    map.view.addAnnotations({west, east});
    QWidget *westView = map.view.viewForAnnotation(west);
    QWidget *eastView = map.view.viewForAnnotation(east);
    ASSERT_TRUE(westView && eastView);

    map.view.setCenterCoordinate({47.0, 8.0}, 10, false);
    EXPECT_TRUE(overlaps(westView, eastView));
    // Each zoom level doubles distances on screen, so five levels further in spread the two
    // centres by a factor of 32.
    map.view.setCenterCoordinate({47.0, 8.0}, 15, false);
    EXPECT_FALSE(overlaps(westView, eastView));
    EXPECT_LT(westView->geometry().center().x(), eastView->geometry().center().x());
    // Going back shows that the overlap depends on the present zoom and not on the way it was
    // reached.
    map.view.setCenterCoordinate({47.0, 8.0}, 10, false);
    EXPECT_TRUE(overlaps(westView, eastView));
}

TEST(MVClusterAnnotationViewTests, ChangedInputsDropOnlyTheirOwnCachedPieces)
{
    auto cluster = clusterOf({47, 8}, 5);
    MVClusterAnnotationView view(cluster, QStringLiteral("cluster"));
    // A view without a map has nobody to lay it out, so it is given its size by hand before
    // pictures are made from it.
    view.sizeToFit();
    view.setImage(squareIcon());
    view.setColor(Qt::blue);
    view.setText(QStringLiteral("Zug"));
    view.setCountValue(5);
    // The results are thrown away: the calls are made for their side effect of building the four
    // cached pieces. The has... questions further down only look and build nothing.
    auto fill = [&] {
        view.styledImage();
        view.imageForCountLabel();
        view.imageForTextLabel();
        view.fillGradient();
    };
    // The four flags say which pieces must still be cached after the change: true means kept,
    // false means dropped.
    struct Case
    {
        const char *name;
        std::function<void()> change;
        bool styled, count, label, gradient;
    };
    // Taken from the view itself, so that setting it again counts as equal; a fresh squareIcon()
    // would count as new.
    const QIcon icon = view.image();
    // The rows share one view and their changes add up, so the order matters. The equal rows must
    // come while the view still holds blue, "Zug" and 5, and reuse comes last because it drops the
    // image and label pieces, keeping count and gradient.
    const Case cases[] = {
        {"equal image", [&] { view.setImage(icon); }, true, true, true, true},
        {"equal colour", [&] { view.setColor(QColor(Qt::blue)); }, true, true, true, true},
        {"equal text", [&] { view.setText(QStringLiteral("Zug")); }, true, true, true, true},
        {"equal count", [&] { view.setCountValue(5); }, true, true, true, true},
        {"highlight", [&] { view.setHighlighted(!view.isHighlighted()); }, true, true, true, true},
        {"new image", [&] { view.setImage(squareIcon()); }, false, true, true, true},
        {"new colour", [&] { view.setColor(Qt::green); }, true, true, true, false},
        {"new text", [&] { view.setText(QStringLiteral("Baar")); }, true, true, false, true},
        {"new count", [&] { view.setCountValue(6); }, true, false, true, true},
        {"reuse", [&] { view.prepareForReuse(); }, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts with full caches; otherwise a piece dropped by the row before would
        // still be missing and a row expecting true would fail.
        fill();
        c.change();
        EXPECT_EQ(view.hasStyledImage(), c.styled);
        EXPECT_EQ(view.hasImageForCountLabel(), c.count);
        EXPECT_EQ(view.hasImageForTextLabel(), c.label);
        EXPECT_EQ(view.hasFillGradient(), c.gradient);
    }
}

TEST(MVClusterAnnotationViewTests, BadgeIsRedWithoutColourAndTranslucentWhenHighlighted)
{
    auto cluster = clusterOf({47, 8}, 7);
    MVClusterAnnotationView view(cluster, QStringLiteral("cluster"));
    view.sizeToFit();
    view.setCountValue(7);
    // Inside the badge, clear of its border and of the count.
    const QPoint edge(27, 31);
    QImage image = drawn(view);
    EXPECT_EQ(view.color(), QColor(Qt::red));
    QColor badge = image.pixelColor(edge);
    // Pure red would be 255 and 0. The limits leave room for the shading of the fill gradient.
    EXPECT_GT(badge.red(), 200);
    EXPECT_LT(badge.green(), 60);
    EXPECT_EQ(badge.alpha(), 255);
    // Far from the badge: nothing drawn, but the whole view still hits.
    EXPECT_EQ(image.pixelColor(3, 3).alpha(), 0);
    EXPECT_TRUE(view.hitTest(QPointF(3, 3)));
    EXPECT_FALSE(view.hitTest(QPointF(-1, 3)));

    view.setHighlighted(true);
    image = drawn(view);
    badge = image.pixelColor(edge);
    // Half of 255 is about 128, so anything from 108 to 148 passes as translucent.
    EXPECT_NEAR(badge.alpha(), 128, 20);
    EXPECT_GT(badge.red(), 200);

    // The count is drawn in white on the badge's centre line.
    view.setHighlighted(false);
    // A picture shows the view as it was when drawn, so each change of state needs a new one.
    image = drawn(view);
    int white = 0;
    // Seventeen pixels around the middle of the 66 wide view are searched, since the font decides
    // where the strokes of the digit fall. One light pixel is enough: pure red has a lightness of
    // about 127 and cannot pass 200.
    for (int x = 25; x < 42; ++x)
        white += image.pixelColor(x, 36).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 0);
}

// ---- Landmarks ----

TEST(MVLandmarkAnnotationViewTests, AlignmentRectFollowsTheFlippedSense)
{
    auto landmark = std::make_shared<MVLandmarkAnnotation>();
    MVLandmarkAnnotationView view(landmark, QStringLiteral("landmark"));
    view.sizeToFit();
    // Away from the origin, so that a rect given in the view's own coordinates would not pass for
    // one in its parent's.
    view.move(100, 100);
    // Widgets draw with y downwards: flipped unless told otherwise, and telling it so stores
    // nothing.
    EXPECT_TRUE(view.isFlipped());
    view.setFlipped(true);
    EXPECT_FALSE(view.flippedVal().has_value());
    EXPECT_EQ(view.alignmentRect().toQRectF(), QRectF(100, 125, 66, 39));
    // The rect is 39 high with unequal margins of 25 and 10. Reversing the sense swaps them, so
    // its top moves from 125 to 110 while x and size stay.
    view.setFlipped(false);
    EXPECT_EQ(view.flippedVal(), std::optional<bool>(false));
    EXPECT_EQ(view.alignmentRect().toQRectF(), QRectF(100, 110, 66, 39));
}

TEST(MVLandmarkAnnotationViewTests, OnlyBadgeAndLabelHit)
{
    auto landmark = std::make_shared<MVLandmarkAnnotation>();
    MVLandmarkAnnotationView view(landmark, QStringLiteral("landmark"));
    view.sizeToFit();
    // The points fit the flipped alignment rect of the test above, which spans y 25 to 64 inside
    // the view. So 24.5 misses by half a point and 66 lies past the end, while (1, 30) hits at the
    // far left because the full width counts. A cluster view, by contrast, hits over its whole
    // area.
    struct Case
    {
        QPointF point;
        bool hits;
    };
    for (const Case &c : {Case{{33, 10}, false}, Case{{33, 24.5}, false}, Case{{33, 37}, true}, Case{{33, 56}, true},
                          Case{{33, 66}, false}, Case{{33, 72}, false}, Case{{1, 30}, true}}) {
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(c.point.x()).arg(c.point.y()).toStdString());
        EXPECT_EQ(view.hitTest(c.point), c.hits);
    }
}

TEST(MVLandmarkAnnotationTests, EqualValuesNeitherNotifyNorRedraw)
{
    AnnotationMap map;
    auto landmark = std::make_shared<MVLandmarkAnnotation>();
    landmark->setCoordinate({47.0, 8.0});
    map.view.addAnnotation(landmark);
    auto *view = qobject_cast<MVLandmarkAnnotationView *>(map.view.viewForAnnotation(landmark));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->reuseIdentifier(), QStringLiteral("landmark"));

    ChangeCounter text(*landmark, QStringLiteral("text"));
    landmark->setText(QStringLiteral("Trail head"));
    EXPECT_EQ(text.count, 1);
    EXPECT_EQ(view->text(), QStringLiteral("Trail head"));
    // Builds the label picture, so that the equal text set next has something it could wrongly
    // drop.
    view->imageForTextLabel();
    landmark->setText(QStringLiteral("Trail head"));
    EXPECT_EQ(text.count, 1);
    EXPECT_TRUE(view->hasImageForTextLabel());

    ChangeCounter color(*landmark, QStringLiteral("color"));
    // Two separate but equal colours: they are compared by value, so the second call must stay
    // silent.
    landmark->setColor(QColor(20, 120, 40));
    landmark->setColor(QColor(20, 120, 40));
    EXPECT_EQ(color.count, 1);
    EXPECT_EQ(view->color(), QColor(20, 120, 40));
    landmark->setImage(squareIcon());
    EXPECT_FALSE(view->image().isNull());

    // Moving the landmark moves its view.
    landmark->setCoordinate({47.001, 8.001});
    const CGPoint at = map.view.convertCoordinateToViewPoint({47.001, 8.001});
    EXPECT_NEAR(QRectF(view->geometry()).center().x(), at.x, 1);
    EXPECT_NEAR(QRectF(view->geometry()).center().y(), at.y, 1);

    landmark->setHighlighted(true);
    EXPECT_TRUE(landmark->highlighted());
    landmark->setHidden(true);
    EXPECT_TRUE(view->isHidden());
}

TEST(MVLandmarkAnnotationViewTests, DrawsBadgeIconAndLabelOnlyWhenGiven)
{
    auto landmark = std::make_shared<MVLandmarkAnnotation>();
    MVLandmarkAnnotationView view(landmark, QStringLiteral("landmark"));
    view.sizeToFit();
    view.setColor(QColor(20, 60, 200));
    // The label's row, 19 points under the badge centre.
    auto labelInk = [&](const QImage &image) {
        int ink = 0;
        for (int x = 0; x < 66; ++x)
            ink += image.pixelColor(x, 56).alpha() > 0 ? 1 : 0;
        return ink;
    };
    // Drawn before image and text are set, as the bare badge against which the second picture is
    // compared.
    QImage image = drawn(view);
    EXPECT_EQ(labelInk(image), 0);
    // Without an icon the badge's middle is its own fill.
    const QColor middle = image.pixelColor(33, 37);
    EXPECT_GT(middle.blue(), 150);
    EXPECT_LT(middle.red(), 80);

    view.setImage(squareIcon());
    view.setText(QStringLiteral("Signpost"));
    // The icon is solid black, so a light pixel in the middle proves that the tint replaced the
    // icon's own colour.
    image = drawn(view);
    // The icon is tinted white.
    EXPECT_GT(image.pixelColor(33, 37).lightness(), 230);
    // More than 10 of the row's 66 pixels is a loose limit, because the exact number depends on
    // the font.
    EXPECT_GT(labelInk(image), 10);
}
