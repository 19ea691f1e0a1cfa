/*
 * Checks a controller that keeps a track, a selected range and a single value in step and
 * announces changes by key. Setting the value makes the range a point; setting a range publishes
 * one of its ends as the value. A new track empties the selection, and disposing the controller
 * drops it. ChangeLog records the announced keys, so the tests can check their order and notice a
 * call that changes nothing.
 */
#include "GeoLocationTrackTestSupport.h"

#include "GeoLocationTrackController.h"
#include "OutputCapture.h"

#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

namespace {

using namespace GeoTrackTestSupport;

// Records every change of the controller's published keys, in order.
struct ChangeLog
{
    // The callbacks hold this, so the log has to stay at its address while they can run. The tests
    // declare it after the controller, so it is destroyed first.
    explicit ChangeLog(GeoLocationTrackController &controller)
    {
        for (const QString &key : {QStringLiteral("selectionRange"), QStringLiteral("value"), QStringLiteral("track"),
                                  QStringLiteral("representedObject")})
            tokens.push_back(controller.observe(key, 0, [this, key](platform::Object *, const platform::KeyValueChange &) {
                keys.append(key);
            }));
    }
    QStringList keys;
    // Declared after keys and so destroyed before it: the callbacks append to keys.
    std::vector<std::unique_ptr<platform::ObservationToken>> tokens;
};

std::shared_ptr<HVFloatRange> range(double location, double length)
{
    return std::make_shared<HVFloatRange>(location, length);
}

TEST(GeoLocationTrackControllerTests, ValueAndRangeFollowEachOther)
{
    GeoLocationTrackController controller;
    ChangeLog log(controller);
    controller.setValue(3);
    ASSERT_TRUE(controller.selectionRange());
    EXPECT_EQ(controller.selectionRange()->location(), 3);
    EXPECT_EQ(controller.selectionRange()->length(), 0);
    // The property being set is announced first and the one derived from it second; setting a
    // range, as at the end of this test, reverses the order.
    EXPECT_EQ(log.keys, (QStringList{QStringLiteral("value"), QStringLiteral("selectionRange")}));

    struct Step
    {
        double location;
        double length;
        double value;
    };
    // Dragged from the anchor 3: the moving end is published.
    for (const Step step : {Step{3, 2, 5}, Step{1, 2, 1}, Step{2.5, 0, 2.5}, Step{2.5, 4, 6.5}, Step{0.1, 1, 0.1}}) {
        // 3 to 5 keeps the start, so the end 5 has moved; 1 to 3 keeps the end, so the start 1 has
        // moved. The last range, 0.1 to 1.1, lies wholly below the previous 2.5 to 6.5 and gives
        // its start.
        controller.setSelectionRange(range(step.location, step.length));
        // The value goes through single precision: 0.1 comes back as about 0.1000000015, so the
        // expected number is rounded the same way.
        EXPECT_EQ(controller.value(), double(float(step.value))) << step.location << "+" << step.length;
    }

    log.keys.clear();
    controller.setSelectionRange(range(0.1, 1));
    // Writing the current value back must not collapse the range to a point, the way a new value
    // does.
    controller.setValue(controller.value());
    EXPECT_TRUE(log.keys.isEmpty());

    controller.setSelectionRange(HVFloatRange::floatRangeEmpty());
    EXPECT_FALSE(controller.value());
    EXPECT_EQ(log.keys, (QStringList{QStringLiteral("selectionRange"), QStringLiteral("value")}));
}

TEST(GeoLocationTrackControllerTests, ChangesInsideAChangeAreIgnored)
{
    GeoLocationTrackController controller;
    int calls = 0;
    // The observer writes to the controller while setValue(7) is still announcing. If those writes
    // took effect, 42 would replace 7 and the observer would be called again.
    const auto token = controller.observe(QStringLiteral("value"), 0, [&](platform::Object *, const platform::KeyValueChange &) {
        ++calls;
        controller.setValue(42);
        controller.setSelectionRange(range(40, 1));
    });
    controller.setValue(7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(controller.value(), 7);
    EXPECT_EQ(controller.selectionRange()->location(), 7);
}

TEST(GeoLocationTrackControllerTests, TrackChangesClearTheSelection)
{
    const GeoLocationTrackPtr first = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100), {});
    const GeoLocationTrackPtr second = GeoLocationTrack::trackWithLocations(locationsNorthwards(3, 100), {});
    GeoLocationTrackController controller;
    EXPECT_TRUE(controller.isEmpty());
    controller.setTrack(first);
    controller.setSelectionRange(range(10, 5));
    ChangeLog log(controller);
    controller.setTrack(first);
    EXPECT_TRUE(log.keys.isEmpty());
    // 10 + 5: the selection survives setting the same track again.
    EXPECT_EQ(controller.value(), 15);

    controller.setRepresentedObject(second);
    EXPECT_EQ(controller.track(), second);
    EXPECT_EQ(controller.representedObject(), second);
    EXPECT_FALSE(controller.value());
    // A new track leaves an empty range object, whereas dispose leaves none.
    EXPECT_TRUE(controller.selectionRange()->isEmpty());
    EXPECT_TRUE(log.keys.contains(QStringLiteral("representedObject")));
    EXPECT_TRUE(log.keys.contains(QStringLiteral("track")));

    EXPECT_FALSE(controller.isEmpty());
    // Disposing the track is enough to make the controller empty; nothing is called on the
    // controller itself.
    second->dispose();
    EXPECT_TRUE(controller.isEmpty());
}

TEST(GeoLocationTrackControllerTests, DisposeDropsTrackAndSelection)
{
    GeoLocationTrackController controller;
    EXPECT_FALSE(controller.isInitialized());
    controller.setTrack(GeoLocationTrack::trackWithLocations(locationsNorthwards(2, 100), {}));
    controller.setValue(4);
    controller.dispose();
    EXPECT_TRUE(controller.isDisposed());
    EXPECT_FALSE(controller.track());
    EXPECT_FALSE(controller.selectionRange());
    EXPECT_FALSE(controller.value());
}

TEST(GeoLocationTrackControllerTests, UnusableRangesAreReported)
{
    GeoLocationTrackController controller;
    OutputCapture capture;
    controller.setSelectionRange(nullptr);
    controller.setSelectionRange(range(NAN, 1));
    controller.setSelectionRange(range(1, INFINITY));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for aRange != nil")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !isnan(aRange.location)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !isinf(aRange.length)")) << log.constData();
    // Not even the null argument may leave the controller without a range object.
    EXPECT_FALSE(controller.selectionRange() == nullptr);
}

} // namespace
