#include "Document/KTRatingsView.h"

#include "Image+UXKit.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/SelectionMarkers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace KTRatingsViewTests {

// A model with a rating key that counts what the view writes into it.
class RatedThing : public platform::Object
{
public:
    QVariant rating() const { return _rating; }
    void setRating(const QVariant &rating)
    {
        writes.append(rating);
        changeValueForKey("rating", _rating, rating);
    }
    // A change made by someone else than the view.
    void changeRating(const QVariant &rating) { changeValueForKey("rating", _rating, rating); }

    QVariantList writes;

private:
    QVariant _rating;
};

const auto ratedThingClass = platform::ClassRegistration<RatedThing>(QStringLiteral("KTRatingsViewTestsRatedThing"))
                                 .property(QStringLiteral("rating"), &RatedThing::rating, &RatedThing::setRating);

struct RatingsFixture
{
    KTRatingsView view;
    RatingsFixture() { view.resize(7 * starWidth(), 16); }

    int starWidth() { return int(UXKit::imageSize(view.starImage()).width()); }

    // The row as drawn, one character per position: '*' a star, 'o' a dot, ' ' nothing.
    QString row()
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QString shown;
        const int width = starWidth();
        for (int x = width / 2; x < image.width(); x += width) {
            const QColor colour = image.pixelColor(x, 8);
            if (colour.alpha() < 128)
                shown += QLatin1Char(' ');
            else if (colour.red() > colour.blue() + 60)
                shown += QLatin1Char('*');
            else
                shown += QLatin1Char('o');
        }
        return shown.trimmed();
    }

    void clickAt(int x) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 8)); }
};

TEST(KTRatingsViewTests, TheRowShowsStarsThenDotsAndTheRatingIsCappedOnlyAbove)
{
    RatingsFixture fixture;
    ASSERT_GT(fixture.starWidth(), 0) << "the star image is missing";
    struct Case
    {
        int set;
        int rating;
        const char *row;
    };
    const Case cases[] = {
        {0, 0, "ooooo"},
        {3, 3, "***oo"},
        {7, 5, "*****"},
        {-1, -1, "oooooo"}, // no lower bound: one dot more than the maximum
    };
    EXPECT_EQ(fixture.view.rating(), 0);
    EXPECT_EQ(fixture.view.maximumRating(), 5);
    EXPECT_EQ(fixture.row(), QStringLiteral("ooooo")) << "a new view";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        fixture.view.setRating(c.set);
        EXPECT_EQ(fixture.view.rating(), c.rating);
        EXPECT_EQ(fixture.row(), QString::fromLatin1(c.row));
    }
    fixture.view.setRating(2);
    fixture.view.setDrawDots(false);
    EXPECT_EQ(fixture.row(), QStringLiteral("**"));
    // A smaller maximum leaves the rating; the next rating is capped by it.
    fixture.view.setMaximumRating(1);
    EXPECT_EQ(fixture.view.rating(), 2);
    fixture.view.setRating(4);
    EXPECT_EQ(fixture.view.rating(), 1);
}

TEST(KTRatingsViewTests, ClicksChooseTheStarUnderThePointerEvenBeforeTheFirstDrawing)
{
    RatingsFixture fixture;
    const int width = fixture.starWidth();
    KTRatingsView fresh; // never drawn: its star width comes from the image with the click
    QTest::mouseClick(&fresh, Qt::LeftButton, Qt::NoModifier, QPoint(2 * width + width / 2, 4));
    EXPECT_EQ(fresh.rating(), 3);

    struct Case
    {
        int x;
        int rating;
    };
    const Case cases[] = {
        {0, 0},                       // the first point of the row clears the rating
        {2, 1},                       // the first star's span
        {2 * width + width / 2, 3},   // inside the third star
        {3 * width, 4},               // the fourth star's first point
        {20 * width, 5},              // past the last star: the maximum
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        fixture.clickAt(c.x);
        EXPECT_EQ(fixture.view.rating(), c.rating);
    }
    // Dragging across the row follows the pointer.
    QTest::mousePress(&fixture.view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
    QMouseEvent drag(QEvent::MouseMove, QPointF(width + 2, 8), fixture.view.mapToGlobal(QPointF(width + 2, 8)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.view, &drag);
    EXPECT_EQ(fixture.view.rating(), 2);
}

TEST(KTRatingsViewTests, TheBindingShowsLaterModelValuesAndWritesClicksCappedAtTheMaximum)
{
    RatingsFixture fixture;
    const int width = fixture.starWidth();
    auto thing = std::make_shared<RatedThing>();
    thing->changeRating(4);
    fixture.view.bind(QStringLiteral("rating"), thing, QStringLiteral("rating"));
    EXPECT_EQ(fixture.view.rating(), 0) << "the value at binding time is not read";

    thing->changeRating(2);
    EXPECT_EQ(fixture.view.rating(), 2);
    thing->changeRating(QVariant());
    EXPECT_EQ(fixture.view.rating(), 0);
    thing->changeRating(9);
    EXPECT_EQ(fixture.view.rating(), 5) << "shown capped";

    thing->changeRating(1);
    fixture.clickAt(2 * width + 1);
    EXPECT_EQ(thing->writes, QVariantList{3});
    EXPECT_EQ(fixture.view.rating(), 3);
    // A click past the last star writes the maximum, never more.
    fixture.clickAt(40 * width);
    EXPECT_EQ(thing->writes, (QVariantList{3, 5}));
    EXPECT_EQ(thing->rating().toInt(), 5);
    // The current rating again writes nothing.
    fixture.clickAt(4 * width + 2);
    EXPECT_EQ(thing->writes.size(), 2);

    fixture.view.unbind(QStringLiteral("rating"));
    EXPECT_EQ(fixture.view.observedObjectForRating(), nullptr);
    thing->changeRating(1);
    EXPECT_EQ(fixture.view.rating(), 5);
    fixture.clickAt(2);
    EXPECT_EQ(thing->writes.size(), 2) << "an unbound view keeps its rating to itself";
    EXPECT_EQ(fixture.view.rating(), 1);
}

TEST(KTRatingsViewTests, SelectionMarkersShowNoStarsAndIgnoreThePointer)
{
    RatingsFixture fixture;
    auto thing = std::make_shared<RatedThing>();
    fixture.view.bind(QStringLiteral("rating"), thing, QStringLiteral("rating"));
    for (const QString &marker : {platform::NoSelectionMarker, platform::MultipleValuesMarker, platform::NotApplicableMarker}) {
        SCOPED_TRACE(marker.toStdString());
        thing->changeRating(4);
        thing->changeRating(marker);
        EXPECT_EQ(fixture.view.rating(), 0);
        EXPECT_EQ(fixture.row(), QStringLiteral("ooooo"));
        fixture.clickAt(30);
        fixture.clickAt(0);
        EXPECT_TRUE(thing->writes.isEmpty());
        EXPECT_EQ(fixture.view.rating(), 0);
    }
    // A real value takes clicks again.
    thing->changeRating(2);
    fixture.clickAt(2);
    EXPECT_EQ(thing->writes, QVariantList{1});
}

} // namespace KTRatingsViewTests
