/*
 * Checks the texts of a document window's status line: which text wins, how long it stays, and how
 * the sentences for way points, tracks, routes, check points and activities are built. A test
 * drives the document's messages object, directly or through the model's selection, and then reads
 * back the status label, the last state and in places the icon. The priority rule is shared by
 * these paths, so a test either moves the fixture's clock past five seconds or sets texts in an
 * order that the rule lets through. The last test follows a progress sheet from its start until
 * its closing text reaches the same line.
 */
#include "DocumentWindowFixture.h"

#include "DurationFormatter.h"
#include "LocalizedDistanceFormatter.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "UnitSystemScope.h"

#include "Platform/AppKit/ProgressSheet.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace documentwindowtest;
using modeltest::geoPoint;

namespace {

// A null name, the default, skips setName and leaves the way point unnamed, while an empty but
// non-null name is still set. Both cases are used below, and both must read as "No Name".
// Longitude comes before latitude.
std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, const QString &name = {})
{
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat));
    if (!name.isNull())
        wayPoint->setName(name);
    return wayPoint;
}

// Builds a track of three points. The ends are the given way points themselves, not copies made
// here, so a section and the test share them. Without a comment argument the section gets a null
// comment, which the texts treat as unnamed.
MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to,
                            const QString &comment = {})
{
    const GeoPoint a = from->geoPosition();
    const GeoPoint b = to->geoPosition();
    // The middle point is the plain average of the coordinates: from 8.50/47.30 to 8.51/47.31 it
    // lies at 8.505/47.305. Equal end points therefore give equal lengths, which lets a test reuse
    // one distance for two sections.
    MRTrack::TrackPoints points{from};
    points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint((a.lon + b.lon) / 2, (a.lat + b.lat) / 2)));
    points.append(to);
    auto section = MRSection::sectionWithTrackPoints(points);
    section->setComment(comment);
    return section;
}

} // namespace

class MyDocumentStatusTest : public DocumentWindowTest
{
protected:
    // GoogleTest builds a new fixture object for each test, so the scope covers the whole test
    // body and ends before the base fixture is torn down. Expected distances are formatted inside
    // the same scope as the real ones and need no fixed unit text here.
    UnitSystemScope units{true};
};

// ---- The priority rule ----

TEST_F(MyDocumentStatusTest, AMoreImportantTextStaysFiveSecondsAgainstLessImportantOnes)
{
    document->messages().setStatusText(QStringLiteral("Careful"), MRDocumentMessaging::StatusStateCaution);
    // Two seconds is inside the five that a shown text is protected for, so the less important
    // text that follows must not reach the label, the state or the icon.
    clock.advanceSeconds(2);
    document->messages().setStatusText(QStringLiteral("Just so"), MRDocumentMessaging::StatusStateInformation);
    EXPECT_EQ(statusText->text(), QStringLiteral("Careful"));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCaution);
    EXPECT_TRUE(showsIcon());

    // The dropped text did not renew the caution's time: four seconds later it is over.
    clock.advanceSeconds(4);
    document->messages().setStatusText(QStringLiteral("Just so"), MRDocumentMessaging::StatusStateInformation);
    EXPECT_EQ(statusText->text(), QStringLiteral("Just so"));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateInformation);
}

// What was held back is not lost: the newest such text shows once the more important one has
// had its time (the length of a route found while its hint still showed), unless a text shown
// meanwhile took the line.
TEST_F(MyDocumentStatusTest, AHeldBackTextShowsOnceTheMoreImportantOneHasHadItsTime)
{
    // Held-back texts appear without another call to the messages object, so events have to run
    // after the clock moves. Several rounds let an event that queues further events finish its
    // work as well.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    document->messages().setStatusText(QStringLiteral("Click the start"), MRDocumentMessaging::StatusStateNextStep);
    document->messages().setStatusText(QStringLiteral("Route so far: 1 km"), MRDocumentMessaging::StatusStateInformation);
    clock.advanceSeconds(2);
    settle();
    EXPECT_EQ(statusText->text(), QStringLiteral("Click the start"));
    // Replaces the 1 km text that is still waiting; only the newest one is kept. The hint's time
    // runs from when it was shown, not from this call: 2 + 3.5 = 5.5 seconds, just past the limit.
    document->messages().setStatusText(QStringLiteral("Route so far: 2 km"), MRDocumentMessaging::StatusStateInformation);
    clock.advanceSeconds(3.5);
    settle();
    EXPECT_EQ(statusText->text(), QStringLiteral("Route so far: 2 km"));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateInformation);

    document->messages().setStatusText(QStringLiteral("Careful"), MRDocumentMessaging::StatusStateCaution);
    document->messages().setStatusText(QStringLiteral("Held back"), MRDocumentMessaging::StatusStateInformation);
    // A text of equal importance replaces the shown one at once, and by taking the line it
    // discards what was waiting. That is why the line still reads "Careful again" after six
    // seconds: a text whose time is over stays until something replaces it.
    document->messages().setStatusText(QStringLiteral("Careful again"), MRDocumentMessaging::StatusStateCaution);
    clock.advanceSeconds(6);
    settle();
    EXPECT_EQ(statusText->text(), QStringLiteral("Careful again"));

    // Clearing drops it too.
    document->messages().setStatusText(QStringLiteral("Held back"), MRDocumentMessaging::StatusStateInformation);
    document->messages().setStatusText(QString(), MRDocumentMessaging::StatusStateNone);
    clock.advanceSeconds(6);
    settle();
    EXPECT_EQ(statusText->text(), QString());
}

TEST_F(MyDocumentStatusTest, AMoreImportantTextReplacesAtOnceAndNilAlwaysClears)
{
    document->messages().setStatusText(QStringLiteral("Click the start"), MRDocumentMessaging::StatusStateNextStep);
    document->messages().setStatusText(QStringLiteral("Careful"), MRDocumentMessaging::StatusStateCaution);
    EXPECT_EQ(statusText->text(), QStringLiteral("Careful"));

    // A null string is the clearing signal and skips the priority rule, even though the caution
    // was set a moment ago. The state passed with it is ignored: the last state becomes none, not
    // information.
    document->messages().setStatusText(QString(), MRDocumentMessaging::StatusStateInformation);
    EXPECT_EQ(statusText->text(), QString());
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateNone);
    EXPECT_FALSE(showsIcon());

    // Cleared, the line takes any text at once.
    document->messages().setStatusText(QStringLiteral("Just so"), MRDocumentMessaging::StatusStateInformation);
    EXPECT_EQ(statusText->text(), QStringLiteral("Just so"));

    // An empty text is a text like any other: it does not override the rule.
    document->messages().setStatusText(QStringLiteral("Careful"), MRDocumentMessaging::StatusStateCaution);
    // QStringLiteral("") is empty but not null, so it is ranked like other texts and loses to the
    // fresh caution. Comparing QStrings treats null and empty as equal, so code that must tell
    // them apart has to ask isNull().
    document->messages().setStatusText(QStringLiteral(""), MRDocumentMessaging::StatusStateNone);
    EXPECT_EQ(statusText->text(), QStringLiteral("Careful"));
}

TEST_F(MyDocumentStatusTest, EachStateShowsItsIconAndStatesBeyondCautionNone)
{
    for (unsigned long state : {1ul, 2ul, 3ul, 4ul}) {
        // Clearing first gives each round an empty line. Otherwise the text of the round before
        // could hold the next one back, and the icon seen would belong to the wrong state.
        document->messages().setStatusText(QString(), 0);
        document->messages().setStatusText(QStringLiteral("text"), state);
        EXPECT_TRUE(showsIcon()) << state;
    }
    document->messages().setStatusText(QString(), 0);
    // A state without an icon of its own still shows its text; only the icon is missing.
    document->messages().setStatusText(QStringLiteral("text"), 7);
    EXPECT_FALSE(showsIcon());
    EXPECT_EQ(statusText->text(), QStringLiteral("text"));
}

// ---- Texts for objects ----

TEST_F(MyDocumentStatusTest, TextsOfWayPointsSectionsAndRoutesNameTheUnnamedNoName)
{
    const auto bridge = wayPointAt(8.50, 47.30, QStringLiteral("Bridge"));
    const auto unnamed = wayPointAt(8.51, 47.31);
    document->messages().setStatusTextForWayPoint(bridge);
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: Bridge"));
    document->messages().setStatusTextForWayPoint(unnamed);
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: No Name"));

    const auto forest = sectionBetween(bridge, unnamed, QStringLiteral("Forest"));
    // Holds for both sections below, since they run between the same two way points and differ
    // only in their comment.
    const QString distance = LocalizedDistanceFormatter::stringForDouble(forest->distance());
    document->messages().setStatusTextForSection(forest);
    EXPECT_EQ(statusText->text(), QStringLiteral("Track: Forest, ") + distance);
    document->messages().setStatusTextForSection(sectionBetween(bridge, unnamed));
    EXPECT_EQ(statusText->text(), QStringLiteral("Track: No Name, ") + distance);
    // No section: the line stays.
    document->messages().setStatusTextForSection(nullptr);
    EXPECT_EQ(statusText->text(), QStringLiteral("Track: No Name, ") + distance);

    const auto route = MRRoute::routeWithSection(forest);
    document->messages().setStatusTextForRoute(route);
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Route No Name: "))) << statusText->text().toStdString();
    route->setName(QStringLiteral("Loop One"));
    document->messages().setStatusTextForRoute(route);
    // Route durations are in seconds and are rounded to the nearest minute, not cut off: 100
    // seconds would read as 2 min.
    EXPECT_EQ(statusText->text(), QStringLiteral("Route Loop One: %1, %2 min")
                                      .arg(LocalizedDistanceFormatter::stringForDouble(route->distance()))
                                      .arg(qRound(route->duration() / 60.0)));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateInformation);

    // No route is no text, of no importance: it waits for the route's text to have had its time.
    document->messages().setStatusTextForRoute(nullptr);
    // Unlike a null text given to setStatusText, a null route does not clear a fresh text of
    // higher importance.
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Route Loop One")));
    clock.advanceSeconds(6);
    document->messages().setStatusTextForRoute(nullptr);
    EXPECT_EQ(statusText->text(), QString());
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateNone);
    // Formatting a null object gives a null string, not merely an empty one, hence isNull()
    // instead of a comparison.
    EXPECT_TRUE(document->messages().stringWithFormat(QStringLiteral("%@"), std::shared_ptr<MRRoute>()).isNull());
}

TEST_F(MyDocumentStatusTest, ActivityTextsTakeTitleDistanceAndMinutes)
{
    auto activity = std::make_shared<DiaryActivity>();
    activity->entryTitle = QStringLiteral("Morning Run");
    activity->entryDistance = 12345.0;
    activity->entryDuration = 3000.0;
    document->messages().setStatusTextForActivity(activity);
    // The duration is in seconds: 3000 / 60 = 50 minutes.
    EXPECT_EQ(statusText->text(), QStringLiteral("Activity Morning Run: %1, 50 min")
                                      .arg(LocalizedDistanceFormatter::sharedStringForObjectValue(12345.0)));

    // Without title or duration: "No Name" and no minutes.
    activity->entryTitle.clear();
    // An invalid QVariant stands for a missing value and has to come out as 0 min, with the
    // sentence otherwise complete.
    activity->entryDuration = QVariant();
    document->messages().setStatusTextForActivity(activity);
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Activity No Name: "))) << statusText->text().toStdString();
    EXPECT_TRUE(statusText->text().endsWith(QStringLiteral(", 0 min"))) << statusText->text().toStdString();
}

TEST_F(MyDocumentStatusTest, CheckPointTextsAndSentences)
{
    const auto a = wayPointAt(8.50, 47.30, QStringLiteral("Bridge"));
    const auto b = wayPointAt(8.51, 47.31, QStringLiteral("Mill"));
    // The name is set, but empty. The closing sentence below still says "No Name", so not only a
    // null name counts as unnamed.
    const auto c = wayPointAt(8.52, 47.30, QStringLiteral(""));
    const auto forest = sectionBetween(a, b, QStringLiteral("Forest"));
    const auto plain = sectionBetween(b, c);

    // These check points belong to no route, so the following track, sign, time and distance are
    // set by hand. Whatever is left out keeps its default, and the expected sentences rely on
    // that.
    auto start = MRRouteCheckPoint::checkPointWithWayPoint(a, nullptr);
    start->setFollowingSection(forest);
    start->setDirectionSign(MRRouteCheckPoint::RightSign);
    start->setTime(90);
    auto middle = MRRouteCheckPoint::checkPointWithWayPoint(b, nullptr);
    middle->setFollowingSection(plain);
    middle->setDirectionSign(MRRouteCheckPoint::SharpLeftSign);
    middle->setDistance(forest->distance());
    auto end = MRRouteCheckPoint::checkPointWithWayPoint(c, nullptr);
    end->setTime(600);

    document->messages().setStatusTextForRouteCheckPoint(start);
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point Bridge: turn right into Forest"));
    // A following track without a comment: the way point's own text.
    document->messages().setStatusTextForRouteCheckPoint(middle);
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: Mill"));

    const auto distance = [&](double metres) { return document->messages().localizedDistanceForFloat(metres); };
    // The second distance is the length of the following track, the third the check point's own
    // distance plus that length. The start has no distance set, so both are the length of Forest.
    EXPECT_EQ(document->messages().longStringForCheckPointDescription(start),
              QStringLiteral("At waypoint Bridge (%1), turn right into track Forest and follow the track for about %2 (%3).")
                  .arg(DurationFormatter::stringForSeconds(90), distance(forest->distance()), distance(forest->distance())));
    // Here the two distances differ: the check point already lies one Forest length along, so the
    // total is Forest plus the next track. The time was never set and reads as zero seconds, and a
    // track without a comment is left out of the sentence.
    EXPECT_EQ(document->messages().longStringForCheckPointDescription(middle),
              QStringLiteral("At waypoint Mill (%1), turn sharp left and follow the track for about %2 (%3).")
                  .arg(DurationFormatter::stringForSeconds(0), distance(plain->distance()),
                       distance(forest->distance() + plain->distance())));
    // Without a following track there is nothing to turn into, so the arrival sentence is used,
    // with neither sign nor distances.
    EXPECT_EQ(document->messages().longStringForCheckPointDescription(end),
              QStringLiteral("At waypoint No Name (%1) you have finised the route.").arg(DurationFormatter::stringForSeconds(600)));
}

// ---- The current selection ----

TEST_F(MyDocumentStatusTest, TheSelectionDecidesActivityFirstThenRouteSectionWayPoint)
{
    const auto &model = document->modelController();
    const auto a = wayPointAt(8.50, 47.30, QStringLiteral("Bridge"));
    const auto b = wayPointAt(8.51, 47.31, QStringLiteral("Mill"));
    const auto forest = sectionBetween(a, b, QStringLiteral("Forest"));
    model->addWayPoints({a, b});
    model->addSection(forest);
    const auto route = MRRoute::routeWithSection(forest);
    route->setName(QStringLiteral("Loop One"));
    model->addRoute(route);
    // Starts from an empty selection, whatever adding the objects may have selected. The steps
    // below then go from the weakest kind to the strongest without clearing the earlier ones, so
    // each step shows that the newly selected kind wins.
    model->setSelectedRoutes({});
    model->setSelectedSections({});
    model->setSelectedWayPoints({});

    document->messages().updateStatusText();
    EXPECT_EQ(statusText->text(), QString());

    model->setSelectedWayPoint(a);
    document->messages().updateStatusText();
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: Bridge"));

    model->setSelectedSection(forest);
    document->messages().updateStatusText();
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Track: Forest"))) << statusText->text().toStdString();

    model->setSelectedRoute(route);
    document->sources->showRoute(route);
    document->messages().updateStatusText();
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Route Loop One"))) << statusText->text().toStdString();

    // The check point beats the selected route. It has no following track, so it reads as its way
    // point, and Mill instead of Bridge shows that the text does not come from the way point
    // selected earlier.
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(b, route);
    document->setSelectedRouteCheckPoint(checkPoint);
    document->messages().updateStatusText();
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: Mill"));

    auto activity = std::make_shared<DiaryActivity>();
    activity->entryTitle = QStringLiteral("Morning Run");
    document->setSelectedActivity(activity);
    document->messages().updateStatusText();
    // Only the beginning is compared, because this activity has neither distance nor duration set.
    EXPECT_TRUE(statusText->text().startsWith(QStringLiteral("Activity Morning Run"))) << statusText->text().toStdString();
}

// ---- Route layout and the map view's messages ----

TEST_F(MyDocumentStatusTest, TheRouteBeingLaidOutShowsItsStepOrItsLength)
{
    document->messages().showStatusMessageForRoute(nullptr);
    EXPECT_EQ(statusText->text(), QStringLiteral("Click the way point where the route starts."));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateNextStep);

    const auto a = wayPointAt(8.50, 47.30);
    const auto b = wayPointAt(8.51, 47.31);
    const auto route = MRRoute::routeWithSection(sectionBetween(a, b));
    // The length is information: it waits until the hint has had its time.
    document->messages().showStatusMessageForRoute(route);
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateNextStep);
    clock.advanceSeconds(6);
    // Asking again after the hint's five seconds sets the length directly, so no events need to
    // run here, unlike for a text that was held back.
    document->messages().showStatusMessageForRoute(route);
    EXPECT_EQ(statusText->text(),
              QStringLiteral("Route so far: %1 in 1 tracks").arg(document->messages().localizedDistanceForFloat(route->distance())));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateInformation);

    // Without a layout on the map the line is cleared.
    document->messages().controllerDidChangeInteractiveLookupRoute(nullptr);
    // The length was shown only just before, so the line is cleared at once, without waiting.
    EXPECT_EQ(statusText->text(), QString());

    document->messages().layoutRouteCannotAddWayPoint(nullptr);
    EXPECT_EQ(statusText->text(), QStringLiteral("No track leads from the route's end to that way point."));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCaution);
}

TEST_F(MyDocumentStatusTest, MapWarningsAreTakenBackOnlyByTheirOwnKey)
{
    const auto a = wayPointAt(8.50, 47.30, QStringLiteral("Bridge"));
    document->modelController()->addWayPoint(a);
    document->modelController()->setSelectedWayPoint(a);

    document->messages().showWarningStatusMessage(QStringLiteral("canNotSplitSection"));
    EXPECT_EQ(statusText->text(), QStringLiteral("The track cannot be split here."));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCaution);

    // A key that does not match the warning on show must change nothing, so one warning's end
    // cannot wipe out another.
    document->messages().removeWarningStatusMessage(QStringLiteral("canNotPlaceWayPoint"));
    EXPECT_EQ(statusText->text(), QStringLiteral("The track cannot be split here."));

    // Its own key gives the line back to the selection once the warning has had its time.
    clock.advanceSeconds(6);
    // The way point's text is only information. Without the six seconds the caution would still
    // outrank it and the line would keep the warning.
    document->messages().removeWarningStatusMessage(QStringLiteral("canNotSplitSection"));
    EXPECT_EQ(statusText->text(), QStringLiteral("Way point: Bridge"));

    document->messages().showAssistanceStatusMessage(QStringLiteral("layoutRouteChangedStart"));
    clock.advanceSeconds(6);
    document->messages().showAssistanceStatusMessage(QString());
    // A null key empties the line. The way point is still selected, but its text does not come
    // back here, unlike after a warning is removed.
    EXPECT_EQ(statusText->text(), QString());
}

// ---- Progress sheet ----

TEST_F(MyDocumentStatusTest, TheProgressSheetRunsOnTheWindowAndItsEndGoesToTheStatusLine)
{
    window->show();
    document->messages().showProgressIndication(true, QStringLiteral("layoutRouteChangedStart"));
    platform::ProgressSheet *sheet = document->messages().progressIndicatorWindow();
    // Stops the test when there is no sheet, since the lines below dereference the pointer.
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_TRUE(sheet->isIndeterminate());
    EXPECT_TRUE(sheet->isAnimating());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Click the way point where the route goes next."));

    // The sheet is only hidden: the same pointer is read afterwards for its animation and result,
    // so it must outlive its end. The key is looked up again, and its text goes to the status line
    // with the completed state.
    document->messages().showProgressIndication(false, QStringLiteral("layoutRouteChangedStart"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isAnimating());
    EXPECT_EQ(sheet->result(), 1);
    EXPECT_EQ(statusText->text(), QStringLiteral("Click the way point where the route goes next."));
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCompleted);

    // Ended without a key, the status line stays as it was.
    document->messages().showProgressIndication(true, QString());
    document->messages().showProgressIndication(false, QString());
    EXPECT_EQ(document->messages().lastStatusState(), MRDocumentMessaging::StatusStateCompleted);
}
