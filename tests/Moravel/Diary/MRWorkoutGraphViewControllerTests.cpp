/*
 * Drives the workout graph pane with made-up tracks and checks its rows, scaling, label texts,
 * showing and hiding, and drawing. A test builds points with samples(), wraps them in a plain
 * track or a workout, and hands that to a Pane, which puts controller, owner, split view and graph
 * together and loads the graph once. After that the tests change the owner's answers, the
 * controller's content or selection, or the user defaults, and look at the graph's rows. Changes
 * to the owner's sport or overlays and to the resolution setting need another reloadData() before
 * the rows are read. User defaults are shared by the whole process, so DefaultsScope sets known
 * values and puts the earlier ones back.
 */
#include "Diary/MRWorkoutGraphDisplayPoint.h"
#include "Diary/MRWorkoutGraphViewController.h"
#include "Diary/MRWorkoutGraphViewControllerDelegate.h"
#include "Model/MRTrack.h"
#include "Model/MRTrackController.h"
#include "SidePanels/MRVSplitView.h"
#include "Model/MRWorkout.h"
#include "Model/MRWorkoutPoint.h"

#include "HVGraph2Row.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"
#include "ManualClockScope.h"
#include "SpeedFormatter.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using TrackPoints = MRTrack::TrackPoints;

// The owner a test plays: its answers are set by the test.
class Owner : public MRWorkoutGraphViewControllerDelegate
{
public:
    std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *) override
    {
        return sportKind;
    }
    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *, const QString &keyPath) override
    {
        // A key the test has not set gives an invalid QVariant, so the owner then has no aggregate
        // to offer.
        return values.value(keyPath);
    }
    platform::UndoManager *undoManager() override { return nullptr; }
    std::optional<QList<std::shared_ptr<MRWorkout>>> workoutsToDisplayInWorkoutGraphViewController(
        MRWorkoutGraphViewControlling *) override
    {
        return overlays;
    }

    // Read when the pane reloads: PaceForRunningAndTheZonesWithTheMostTime expects a pace label
    // for 3 and a speed label for 4.
    std::uint64_t sportKind = 0;
    QVariantMap values;
    // Empty by default, which differs from an engaged optional holding an empty list.
    std::optional<QList<std::shared_ptr<MRWorkout>>> overlays;
};

// The values of one point that vary between tests; position, distance and time come from
// samples(). An altitude of 0 at every point stands for a track without elevation, for which the
// first test expects a "distance" base row in place of "altitude".
struct Sample
{
    double altitude = 0;
    std::uint64_t heartRate = 0;
    std::uint64_t cadence = 0;
};

// n samples evenly spread over the distance, a little north of Zurich, at a speed between 2.7
// and 3.9 m/s, with the altitudes and values the function gives.
TrackPoints samples(int n, double length, const std::function<Sample(int)> &sample)
{
    // n must be at least 2, because the spacing divides by n - 1. With n = 60 and 3000 m the
    // points lie about 50.8 m apart, the first at 0 and the last at exactly 3000.
    TrackPoints points;
    double time = 599616000.0;
    for (int i = 0; i < n; ++i) {
        const double distance = length * i / (n - 1);
        // Time grows by spacing over speed, and the speed cycles through 2.7, 3.0, 3.3, 3.6 and
        // 3.9 m/s with i % 5. The first point has no step before it, so the first step, at i = 1,
        // is done at 3.0 m/s.
        if (i > 0)
            time += (length / (n - 1)) / (2.7 + 0.3 * (i % 5));
        auto point = MRWorkoutPoint::workoutPointWithDistance(distance, time);
        // A degree of latitude is about 111 km, so the positions move north by roughly the stated
        // distance: 3000 m adds about 0.027 degrees. This keeps the coordinates in step with the
        // distances.
        point->setLatitude(47.37 + distance / 111000.0);
        point->setLongitude(8.54);
        const Sample values = sample(i);
        point->setAltitude(values.altitude);
        point->setHeartRate(values.heartRate);
        point->setCadence(values.cadence);
        points.append(point);
    }
    return points;
}

// Altitudes swing between 50 and 150, heart rates run from 130 to 149 and repeat every 20 points,
// and cadence stays 0.
Sample hilly(int i)
{
    return {100 + 50 * std::sin(i / 10.0), std::uint64_t(130 + i % 20), 0};
}

// Keeps the user defaults the pane reads as the test found them.
struct DefaultsScope
{
    // The old values must be read before the known ones are written, or the destructor would
    // restore the test's own settings. Scopes may be nested: an inner one saves and later restores
    // what the outer one left in place.
    DefaultsScope()
    {
        for (const QString &key : keys)
            saved.insert(key, platform::UserDefaults::standard().objectForKey(key));
        platform::UserDefaults::standard().setBool(true, MRWorkoutGraphViewController::ConditionallyShowsKey);
        platform::UserDefaults::standard().setDouble(1.0, MRWorkoutGraphViewController::HorizontalIntervalResolutionKey);
        platform::UserDefaults::standard().setDouble(0.5, MRWorkoutGraphViewController::VerticalIntervalResolutionKey);
    }
    ~DefaultsScope()
    {
        for (const QString &key : keys) {
            // An invalid value means the key was absent at the start, so it is removed again
            // rather than stored as an empty entry.
            if (saved.value(key).isValid())
                platform::UserDefaults::standard().setObject(saved.value(key), key);
            else
                platform::UserDefaults::standard().removeObjectForKey(key);
        }
    }
    const QStringList keys = {MRWorkoutGraphViewController::ConditionallyShowsKey,
                              MRWorkoutGraphViewController::HorizontalIntervalResolutionKey,
                              MRWorkoutGraphViewController::VerticalIntervalResolutionKey};
    QVariantMap saved;
};

// A pane under a map-like first pane of a split view, as the document window holds it.
struct Pane
{
    // Wires everything up in the order the tests rely on and ends with a loaded graph. A test that
    // needs other answers from the owner has to set them afterwards, since the owner is created
    // here, and then reload.
    explicit Pane(const std::shared_ptr<MRTrack> &track)
        : controller(std::make_shared<MRTrackController>(track))
    {
        window.resize(900, 500);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        split = new MRVSplitView(Qt::Vertical, &window);
        layout->addWidget(split);
        split->addWidget(new QWidget);
        holder = new QWidget;
        holder->setLayout(new QVBoxLayout);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        split->addWidget(holder);
        split->setSizes({260, 240});
        pane->setTrackController(controller);
        pane->setDelegate(owner);
        // Adding the pane to the layout makes holder its Qt parent, while the shared pointer in
        // this struct still holds it too. See the member order below for why that works out.
        holder->layout()->addWidget(pane.get());
        pane->setSplitView(split);
        window.show();
        pane->view();
        // The vertical exaggeration depends on the graph's size, so the size is fixed before the
        // reload. The figures in ALongTrackIsExaggeratedLessAndCompressedCoarser are worked out
        // for 900 × 240.
        pane->graphView()->resize(900, 240);
        pane->reloadData();
    }
    ~Pane()
    {
        // The pane is disposed of before the track controller it was given, and both before any
        // member is destroyed.
        pane->dispose();
        controller->dispose();
    }

    HVGraph2View *graph() const { return pane->graphView(); }
    QStringList rowIdentifiers() const
    {
        QStringList identifiers;
        for (const auto &row : graph()->rows())
            identifiers.append(row->identifier());
        return identifiers;
    }
    std::shared_ptr<HVGraph2Row> row(const QString &identifier) const { return graph()->rowWithIdentifier(identifier); }

    // Member order matters here. The defaults come first, so they are set before the pane is
    // created and restored after everything else is gone. The pane comes after the window, so its
    // reference is dropped while the window still exists; the other way round, the window would
    // delete its child widget while the shared pointer still held it.
    DefaultsScope defaults;
    QWidget window;
    MRVSplitView *split = nullptr;
    QWidget *holder = nullptr;
    std::shared_ptr<MRTrackController> controller;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<MRWorkoutGraphViewController> pane = MRWorkoutGraphViewController::create();
};

// A workout rather than a bare track; both kinds of content are used, as the rows a pane shows can
// differ between them.
std::shared_ptr<MRWorkout> workout(int n, double length, const std::function<Sample(int)> &sample = hilly)
{
    return MRWorkout::workoutWithWorkoutPoints(samples(n, length, sample));
}

} // namespace

TEST(MRWorkoutGraphViewController, ATrackGetsTheRowsItsDataCallsFor)
{
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<MRTrack>()> track;
        QStringList rows;
        QStringList hidden;
    };
    // Each track is given as a function, so it is built inside the loop, just before its pane.
    const QList<Case> cases = {
        {"a plain track with elevation: base, grid and maxima only",
         [] { return MRTrack::trackWithTrackPoints(samples(60, 3000, hilly)); },
         {"altitude", "horizontalGrid", "elevationMaximum"},
         {}},
        {"a workout without elevation: the hidden distance base, no maxima, speed and heart rate",
         [] { return workout(60, 3000, [](int i) { return Sample{0, std::uint64_t(120 + i % 30), 0}; }); },
         {"distance", "horizontalGrid", "speed", "heartRate"},
         {"distance"}},
        {"cadence present: its own row",
         [] { return MRTrack::trackWithTrackPoints(samples(60, 3000, [](int i) { return Sample{0, 0, std::uint64_t(80 + i % 5)}; })); },
         {"distance", "horizontalGrid", "cadence"},
         {"distance"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pane pane(c.track());
        QStringList rows = pane.rowIdentifiers();
        // Speed zones and heart-rate zones depend on the athlete; only the main rows are asked for.
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const QString &id) { return !c.rows.contains(id); }),
                   rows.end());
        // Rows outside the expected list are already filtered out, so this compares the presence
        // and order of the expected ones.
        EXPECT_EQ(rows, c.rows);
        for (const QString &hidden : c.hidden)
            EXPECT_FALSE(pane.row(hidden)->visibleFlag()) << hidden.toStdString();
        // The filter above would also drop an unexpected altitude row, so its absence is asked of
        // the graph directly.
        EXPECT_EQ(pane.row("altitude") == nullptr, !c.rows.contains("altitude"));
    }
}

TEST(MRWorkoutGraphViewController, EmptyOrDistancelessContentLeavesTheGraphWithoutRows)
{
    Pane empty(MRTrack::trackWithTrackPoints({}));
    EXPECT_TRUE(empty.graph()->rows().isEmpty());

    // These points have times but are given no distance, so there is nothing to spread along the
    // horizontal axis.
    TrackPoints still;
    for (int i = 0; i < 5; ++i) {
        auto point = MRWorkoutPoint::workoutPoint();
        point->setTime(599616000.0 + i);
        still.append(point);
    }
    Pane without(MRTrack::trackWithTrackPoints(still));
    EXPECT_TRUE(without.graph()->rows().isEmpty());
}

TEST(MRWorkoutGraphViewController, ALongTrackIsExaggeratedLessAndCompressedCoarser)
{
    struct Case
    {
        double length;
        double climb;
        double resolution;
        double factor;
        double unit;
    };
    // Graph 900 × 240: H = 160. A flat-ish 60 km track: p = climb × 900/60000 × 25.
    const QList<Case> cases = {
        {60000, 10, 1.0, 25.0, 5000},          // p = 3.75: no cap
        {60000, 1000, 1.0, 25.0 * 160 / 375, 5000}, // p = 375 > H: capped
        {15000, 10, 1.0, 5.0, 500},
        {10000, 10, 1.0, 5.0, 250},            // exactly 10 km still uses 250 m
        {25000, 10, 2.0, 5.0, 2000},
        {15000, 10, 0.0, 5.0, 50},             // resolution 0 counts as a tenth
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        SCOPED_TRACE(c.resolution);
        // This outer scope puts back the value found before the case. The pane has a scope of its
        // own, which on destruction merely returns to the resolution set on the next line.
        DefaultsScope scope;
        platform::UserDefaults::standard().setDouble(c.resolution, MRWorkoutGraphViewController::HorizontalIntervalResolutionKey);
        // With 101 samples, i / 100.0 reaches exactly 1 at the last point, so the altitude range
        // equals the climb the factor is computed from.
        auto track = MRTrack::trackWithTrackPoints(
            samples(101, c.length, [&](int i) { return Sample{100 + c.climb * i / 100.0, 0, 0}; }));
        Pane pane(track);
        // The pane's own DefaultsScope has just reset the resolution to 1.0, so it must be written
        // again before the reload that is measured.
        platform::UserDefaults::standard().setDouble(c.resolution, MRWorkoutGraphViewController::HorizontalIntervalResolutionKey);
        pane.pane->reloadData();
        EXPECT_NEAR(pane.pane->scaleFactorForY(), c.factor, 1e-6);
        EXPECT_DOUBLE_EQ(pane.pane->horizontalCompressionUnit(), c.unit);
        EXPECT_DOUBLE_EQ(pane.row("horizontalGrid")->primaryGridRange(), c.unit);
        EXPECT_NEAR(pane.row("altitude")->verticalExtendValue(), c.factor, 1e-6);
    }
}

TEST(MRWorkoutGraphViewController, LabelTextsFollowTheSelectionAndTheOwnersAggregates)
{
    // Altitude 0 throughout leaves no ascent to report, while heart rate and cadence are present
    // so that their labels have something to answer with.
    auto flat = workout(60, 3000, [](int i) { return Sample{0, std::uint64_t(100 + i), std::uint64_t(i % 2 ? 80 : 90)}; });
    Pane pane(flat);
    MRWorkoutGraphViewController &p = *pane.pane;
    const platform::ObjectList all = *pane.controller->content();
    HVGraph2View *graph = pane.graph();

    // An empty range of a known key gives a dash, whereas an unknown key gives a null string.
    EXPECT_EQ(p.graphViewStringForObjectsRange(graph, {}, "distanceRange"), "-");
    EXPECT_EQ(p.graphViewStringForObjectsRange(graph, all, "ascent"), "-") << "a flat track has no ascent";
    EXPECT_TRUE(p.graphViewStringForObjectsRange(graph, all, "unknownKey").isNull());

    // A single selected point (not the whole content): cadence needs two, heart rate does not.
    pane.controller->setSelectionIndexes({5});
    const platform::ObjectList one = {all.at(5)};
    EXPECT_TRUE(p.graphViewStringForObjectsRange(graph, one, "cadence").isNull());
    EXPECT_FALSE(p.graphViewStringForObjectsRange(graph, one, "heartRateAvgMax").isNull());

    // The whole content takes the owner's aggregate, a part the track's own.
    pane.owner->values.insert("avgSpeed", 10.0);
    const QString whole = p.graphViewStringForObjectsRange(graph, all, "avgSpeed");
    EXPECT_EQ(whole, p.speedFormatter()->stringForDoubleValue(10.0));
    pane.controller->setSelectionIndexes({1, 2, 3, 4});
    // mid(1, 4) takes the points at indexes 1 to 4, the same four that are selected, so this
    // counts as a part of the content and the owner's 10.0 is not used.
    const QString part = p.graphViewStringForObjectsRange(graph, all.mid(1, 4), "avgSpeed");
    EXPECT_NE(part, whole);

    // A display point stands for no measured track.
    const auto display = p.graphRowDisplayDataPointsForObjects(*graph->rows().first(), all, "avgSpeed");
    ASSERT_TRUE(display.has_value());
    EXPECT_TRUE(p.graphViewStringForObjectsRange(graph, *display, "avgSpeed").isNull());
}

TEST(MRWorkoutGraphViewController, WithoutAMeasuredTrackOnlyTimeAnswers)
{
    auto track = workout(30, 900);
    Pane pane(track);
    // Takes away the track that measurements come from while leaving the content in the
    // controller.
    pane.controller->setSelectionTrack(nullptr);
    const platform::ObjectList some = pane.controller->content()->mid(0, 3);
    // The three points span about 20 s (31 m at 3.0 m/s, then 31 m at 3.3 m/s), yet the text is
    // zero: without a track the time label has a fixed answer, and the duration label has none.
    EXPECT_EQ(pane.pane->graphViewStringForObjectsRange(pane.graph(), some, "time"), "00:00:00");
    EXPECT_TRUE(pane.pane->graphViewStringForObjectsRange(pane.graph(), some, "durationRange").isNull());
}

TEST(MRWorkoutGraphViewController, DisplayPointsCarryPointToPointSpeeds)
{
    // Ten points over 90 m lie 10 m apart, with a different speed on neighbouring steps.
    auto track = workout(10, 90);
    Pane pane(track);
    const platform::ObjectList points = *pane.controller->content();
    HVGraph2Row &row = *pane.graph()->rows().first();

    // A speed needs two points, so a single one gives no result at all rather than an empty list.
    EXPECT_FALSE(pane.pane->graphRowDisplayDataPointsForObjects(row, points.mid(0, 1), "avgSpeed").has_value());
    const auto speeds = pane.pane->graphRowDisplayDataPointsForObjects(row, points, "avgSpeed");
    ASSERT_TRUE(speeds.has_value());
    ASSERT_EQ(speeds->size(), points.size());
    const double first = speeds->at(0)->valueForKey("avgSpeed").toDouble();
    EXPECT_GT(first, 0);
    // The first point has no predecessor and takes the speed of the step to the second, which
    // keeps the result as long as the input.
    EXPECT_DOUBLE_EQ(first, speeds->at(1)->valueForKey("avgSpeed").toDouble());
    // A display point leads back to the point it was made from and repeats its distance, so it
    // lands at the same place on the graph.
    EXPECT_EQ(platform::objectFromVariant(speeds->at(3)->valueForKey("baseObject")), points.at(3));
    EXPECT_EQ(speeds->at(3)->valueForKey("distance"), points.at(3)->valueForKey("distance"));

    const auto others = pane.pane->graphRowDisplayDataPointsForObjects(row, points, "heartRate");
    ASSERT_TRUE(others.has_value());
    // Speeds are the values worked out here. Another key still gives one display point per input,
    // but reading 0, although these samples have heart rates from 130 to 139.
    for (const auto &point : *others)
        EXPECT_EQ(point->valueForKey("heartRate").toDouble(), 0.0);
}

TEST(MRWorkoutGraphViewController, ConditionalShowingFollowsTheSettingAndTheLock)
{
    auto track = workout(30, 900);
    Pane pane(track);
    MRWorkoutGraphViewController &p = *pane.pane;

    p.conditionallyShowSplitView();
    EXPECT_FALSE(pane.split->isCollapsed()) << "content with distance shows the pane";

    platform::UserDefaults::standard().setBool(false, MRWorkoutGraphViewController::ConditionallyShowsKey);
    // The lock is set before the call that would otherwise collapse the pane. The same call after
    // unlocking does collapse it, which shows that the lock alone held it open.
    p.setLockViewUpdate(true);
    p.conditionallyShowSplitView();
    EXPECT_FALSE(pane.split->isCollapsed()) << "a locked pane stays as it is";
    p.setLockViewUpdate(false);
    p.conditionallyShowSplitView();
    EXPECT_TRUE(pane.split->isCollapsed());
    EXPECT_TRUE(pane.graph()->rows().isEmpty()) << "a collapsed pane drops its rows";
    EXPECT_FALSE(p.isVisible());

    // Showing it directly does not rebuild what collapsing removed.
    p.showSplitView(true);
    EXPECT_FALSE(pane.split->isCollapsed());
    EXPECT_TRUE(pane.graph()->rows().isEmpty());
}

TEST(MRWorkoutGraphViewController, ABurstOfContentChangesRebuildsOnceASecondAfterTheLast)
{
    // Declared before the pane so that the pane lives entirely under the manual clock.
    ManualClockScope manual;
    auto first = workout(30, 900);
    Pane pane(first);
    ASSERT_FALSE(pane.graph()->rows().isEmpty());
    // Moving the clock only makes a delayed rebuild due; the main loop must then run for it to be
    // carried out.
    const auto step = [&](double seconds) {
        manual.advanceSeconds(seconds);
        moraveltest::runMainLoopFor(30);
    };
    const auto secondWorkout = workout(40, 1200);
    const TrackPoints second = secondWorkout->workoutPoints();
    pane.controller->setContent(platform::ObjectList(second.begin(), second.end()));
    EXPECT_TRUE(pane.graph()->rows().isEmpty()) << "no stale curve while the change settles";
    step(0.6);
    const auto thirdWorkout = workout(50, 1500);
    const TrackPoints third = thirdWorkout->workoutPoints();
    pane.controller->setContent(platform::ObjectList(third.begin(), third.end()));
    // Now 1.2 s have passed since the first change but only 0.6 s since the second, so a rebuild
    // here would mean the delay had not been restarted. The next step brings it to 1.1 s after the
    // second change.
    step(0.6);
    EXPECT_TRUE(pane.graph()->rows().isEmpty()) << "the second change restarts the delay";
    step(0.5);
    ASSERT_FALSE(pane.graph()->rows().isEmpty());
    // Fifty points belong to the third workout; the one it replaced had forty.
    EXPECT_EQ(pane.graph()->sortedDataPoints().size(), 50);
}

TEST(MRWorkoutGraphViewController, OverlaysLeaveOutTheContentWorkout)
{
    auto content = workout(60, 3000);
    content->setIdentifier("content");
    // Both workouts have the same samples, so the two can be told apart by identity or identifier
    // but not by their data.
    auto other = workout(60, 3000);
    other->setIdentifier("other");
    Pane pane(content);
    // The list deliberately includes the content workout, which the pane has to leave out itself.
    // Overlay rows are named after the workout's identifier and the row they lie over, as in
    // "other.altitude".
    pane.owner->overlays = QList<std::shared_ptr<MRWorkout>>{content, other};
    pane.pane->reloadData();
    const QStringList rows = pane.rowIdentifiers();
    EXPECT_TRUE(rows.contains("other.altitude"));
    EXPECT_FALSE(rows.contains("content.altitude"));
    const auto overlay = pane.row("other.altitude");
    EXPECT_TRUE(overlay->isOverlayRow());
    EXPECT_EQ(overlay->baseRow(), pane.row("altitude"));
    EXPECT_EQ(overlay->dataPoints().size(), 60);
}

TEST(MRWorkoutGraphViewController, PaceForRunningAndTheZonesWithTheMostTime)
{
    // Between 2.7 and 3.9 m/s: for running the zones around 3 m/s hold time, the others none.
    auto run = workout(120, 357, [](int i) { return Sample{0, std::uint64_t(140 + i % 10), 0}; });
    Pane pane(run);
    pane.owner->sportKind = 3;
    pane.pane->reloadData();
    ASSERT_TRUE(pane.row("speed"));
    EXPECT_EQ(pane.row("speed")->labelTitle(), "paceAbbr");
    EXPECT_EQ(pane.pane->speedFormatter()->baseType(), 2u);
    QStringList zones;
    // The graph can hold zones of other rows as well; asking for the base row keeps those that
    // belong to speed.
    for (const auto &row : pane.graph()->rows())
        if (row->type() == HVGraph2RowTypeVerticalRange && row->baseRow() == pane.row("speed"))
            zones.append(row->identifier());
    EXPECT_GE(zones.size(), 1) << zones.join(',').toStdString();
    EXPECT_LE(zones.size(), 3) << zones.join(',').toStdString();

    // The same pane is switched to another sport, so label and formatter must be updated by a
    // reload and not just set up once.
    pane.owner->sportKind = 4;
    pane.pane->reloadData();
    EXPECT_EQ(pane.row("speed")->labelTitle(), "speedAbbr");
    EXPECT_EQ(pane.pane->speedFormatter()->baseType(), 1u);
}

TEST(MRWorkoutGraphViewController, DeleteWithoutARepresentedObjectChangesNothing)
{
    auto track = workout(30, 900);
    Pane pane(track);
    EXPECT_FALSE(pane.pane->graphViewDeleteSelection(pane.graph(), nullptr));
    EXPECT_EQ(pane.controller->content()->size(), 30);
}

TEST(MRWorkoutGraphViewController, TheAltitudeAreaIsDrawnInItsGrey)
{
    auto track = MRTrack::trackWithTrackPoints(samples(60, 3000, hilly));
    Pane pane(track);
    // Brings the rows up to date before the widget is painted into the image.
    pane.graph()->updateData();
    QImage image(pane.graph()->size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels. White has a red value of 255 and fails the test below, so
    // places left unpainted are not counted as grey.
    image.fill(Qt::white);
    pane.graph()->render(&image);
    // Below the curve near the bottom of the rows, left of the legend: the area's grey 102.
    int greys = 0;
    // Takes 22 pixels, from x = 50 to 575, and needs more than 10 of them to be grey. Red and blue
    // nearly equal means no tint, and a red below 200 excludes the light background; the tolerance
    // leaves room for lines and blending.
    for (int x = 50; x < 600; x += 25) {
        const QColor c = image.pixelColor(x, image.height() - 40);
        if (std::abs(c.red() - c.blue()) < 12 && c.red() < 200)
            ++greys;
    }
    EXPECT_GT(greys, 10);
}

TEST(MRWorkoutGraphViewController, ARowTheUserHidesStaysHiddenForTheNextWorkout)
{
    const QString key = QStringLiteral("HVGraph2View Hidden Rows WorkoutGraphView");
    // DefaultsScope does not cover this key, so the test clears it itself, here for a known start
    // and again at the end.
    platform::UserDefaults::standard().removeObjectForKey(key);
    auto first = workout(60, 3000);
    Pane pane(first);
    pane.graph()->updateData();
    HVGraph2RowsView *rows = pane.graph()->rowsView();
    ASSERT_NE(rows, nullptr);
    // The menu is filled on request, so it has to be updated before its actions are searched.
    rows->updateContextMenu();
    ASSERT_NE(rows->menu(), nullptr);
    QAction *heartRate = nullptr;
    for (QAction *item : rows->menu()->actions())
        if (item->text() == pane.pane->localizedStringForKey("heartRate") || item->text() == "heartRate")
            heartRate = item;
    ASSERT_NE(heartRate, nullptr) << "the optional heart-rate row is offered";
    heartRate->trigger();
    EXPECT_FALSE(pane.row("heartRate")->visibleFlag());

    // The next workout's rows come up with it hidden.
    auto second = workout(80, 4000);
    const TrackPoints points = second->workoutPoints();
    pane.controller->setContent(platform::ObjectList(points.begin(), points.end()));
    // Reloads at once instead of waiting out the delay that follows a change of content. The rows
    // are then those of the second workout, so the hidden state has to come from the stored list.
    pane.pane->reloadData();
    pane.graph()->updateData();
    ASSERT_TRUE(pane.row("heartRate"));
    EXPECT_FALSE(pane.row("heartRate")->visibleFlag());
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(key).toStringList(), QStringList{"heartRate"});
    platform::UserDefaults::standard().removeObjectForKey(key);
}
