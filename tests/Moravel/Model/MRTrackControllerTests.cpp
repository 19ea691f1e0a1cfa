/*
 * Drives a controller that holds a list of track points and keeps a content track, selected
 * indexes, a selection percent and a selection track in step with it. Most tests use a fixture
 * with eleven points over 1000 m, so index 5 stands for 0.5. They change the content, the indexes
 * or the percent and then check what followed, counting announcements with observers where these
 * matter. The selection depends on the content, so content is set first. After dispose() the
 * controller takes no more changes.
 */
#include "MRTrackController.h"

#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "ModelTestSupport.h"

#include "GeoUtils.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace MRTrackControllerTestsFile {

using modeltest::geoPoint;

// The percent that stands for an emptied selection. It is not the same as 0, which belongs to the
// first point and to a controller on which nothing was selected yet.
constexpr double Marker = MRTrackController::NoSelectionPercent;

// A track of count points heading north, one every 100 m, carrying their distances 0, 100, ...
std::shared_ptr<MRTrack> trackOf(int count, double metresApart = 100, double lat = 50)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i) {
        auto point = MRTrackPoint::trackPointWithGeoPosition(
            geoPoint(10, lat + HVGeoLatitudeDegreesPerMeter * metresApart * i));
        // The distance is stored with each point, so the percents rest on round numbers: eleven
        // points end at 1000. With metresApart 0 the points coincide and the track has no length.
        point->setDistance(metresApart * i);
        points.append(point);
    }
    // Points without an owner become owned by this track; points that already have one keep it,
    // which lapOf() relies on.
    return MRTrack::trackWithTrackPoints(points);
}

// Turns the typed list into the general one the controller takes. The order and the point objects
// stay the same, so the lists can be compared with the controller's content.
platform::ObjectList objectsOf(const MRTrack::TrackPoints &points)
{
    return platform::ObjectList(points.begin(), points.end());
}

// A track of some of the points of another track; the points keep their owner.
std::shared_ptr<MRTrack> lapOf(const std::shared_ptr<MRTrack> &track, int first, int last)
{
    // Both ends are included, hence the + 1: first 2 and last 6 take five points, from index 2 to
    // index 6.
    auto lap = MRTrack::trackWithTrackPoints(track->trackPoints().mid(first, last - first + 1));
    EXPECT_EQ(track->trackPoints().at(first)->owner(), track) << "the lap must not take the points";
    return lap;
}

// Counts the announcements of some keys of an object.
struct KeyCounter
{
    KeyCounter(platform::Object *object, const QStringList &keys)
    {
        // The callback keeps a pointer to this counter, so the counter has to stay where it was
        // built while it observes. Create it just before the step to be counted, as earlier
        // announcements are not seen.
        for (const QString &key : keys)
            tokens.push_back(object->observe(key, 0, [this, key](platform::Object *, const platform::KeyValueChange &) {
                ++counts[key];
            }));
    }
    // Reads 0 for a key that was not announced and does not insert it.
    int operator[](const QString &key) const { return counts.value(key); }

    QHash<QString, int> counts;
    // Declared after the counts, so the tokens are destroyed first, while the counts that the
    // callbacks write to still exist.
    std::vector<std::unique_ptr<platform::ObservationToken>> tokens;
};

// Gives each test its own track and a controller already filled with that track's points.
class MRTrackControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        track = trackOf(11);
        // The expected percents rest on this length: ten gaps of 100 m make 1000 m, so the point
        // at index i lies at i / 10.
        ASSERT_EQ(track->distance(), 1000);
        controller = MRTrackController::controllerWithTrack(track);
    }
    // Also runs after a test that has disposed the controller itself, so dispose() has to bear a
    // second call.
    void TearDown() override { controller->dispose(); }

    std::shared_ptr<MRTrack> track;
    std::shared_ptr<MRTrackController> controller;
};

// ---- Content and content track ----

TEST_F(MRTrackControllerTest, ATracksPointsMakeThatTrackTheContentTrack)
{
    // The content track is found through the owner of the points and is that very track, not a
    // copy.
    EXPECT_EQ(controller->contentTrack(), track);
    ASSERT_TRUE(controller->content());
    EXPECT_EQ(*controller->content(), objectsOf(track->trackPoints()));
    EXPECT_EQ(controller->selectionPercent(), 0) << "no selection yet";
    EXPECT_EQ(controller->selectionTrack(), nullptr);
}

// Points that belong to no track cannot lead to one, so the controller makes a track and gives it
// the points.
TEST(MRTrackController, PointsWithoutOwnerGetANewContentTrackOwningThem)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 3; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50 + 0.001 * i)));
    auto controller = std::make_shared<MRTrackController>();
    KeyCounter counter(controller.get(), {QStringLiteral("contentTrack")});

    controller->setContent(objectsOf(points));

    ASSERT_NE(controller->contentTrack(), nullptr);
    EXPECT_EQ(controller->contentTrack()->trackPoints(), points);
    EXPECT_EQ(points[1]->owner(), controller->contentTrack());
    // Exactly one announcement, although the change creates a track and sets the owners of the
    // points as well.
    EXPECT_EQ(counter[QStringLiteral("contentTrack")], 1);
    controller->dispose();
}

TEST_F(MRTrackControllerTest, EditsInsideOneTrackKeepTheContentAndTheSelectionTrack)
{
    controller->setSelectionIndexes({5});
    const auto selectionTrack = controller->selectionTrack();
    ASSERT_NE(selectionTrack, nullptr);
    // A copy, so that the comparison at the end does not follow later changes of the content.
    const platform::ObjectList shown = *controller->content();

    // The same points after one moved: nothing to take.
    track->trackPoints().at(3)->setGeoPosition(geoPoint(10.0001, 50.0027));
    controller->setContent(objectsOf(track->trackPoints()));
    // Same count, one other point, the same owner in the middle: still no new track.
    MRTrack::TrackPoints edited = track->trackPoints();
    // The new first point has no owner, but the count is still 11 and the middle point at index 5
    // belongs to the track. That is enough to count as the same track.
    edited[0] = MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 49.999));
    EXPECT_FALSE(controller->hasChangedTrackForContent(objectsOf(edited)));
    controller->setContent(objectsOf(edited));

    EXPECT_EQ(controller->contentTrack(), track);
    EXPECT_EQ(controller->selectionTrack(), selectionTrack);
    // The replacement for the first point is therefore not in the content: the setter left the
    // list as it was.
    EXPECT_EQ(*controller->content(), shown) << "the earlier array is still shown";
}

TEST_F(MRTrackControllerTest, ACountChangeOrAnotherTrackReplacesTheContent)
{
    controller->setSelectionIndexes({5});
    MRTrack::TrackPoints inserted = track->trackPoints();
    // Inserting near the start changes the count from 11 to 12 but leaves a point of the old track
    // in the middle. The content is replaced while the content track stays.
    inserted.insert(1, MRTrackPoint::trackPointWithGeoPosition(geoPoint(10, 50.0004)));
    ASSERT_TRUE(controller->hasChangedTrackForContent(objectsOf(inserted)));

    controller->setContent(objectsOf(inserted));
    EXPECT_EQ(*controller->content(), objectsOf(inserted));
    EXPECT_EQ(controller->contentTrack(), track) << "the middle point still belongs to the track";
    // The selection track does not survive a new content, even though the content track is the
    // same.
    EXPECT_EQ(controller->selectionTrack(), nullptr);

    // Has the same number of points as the first track, though not as the list with the insertion.
    // It lies one degree further north and owns its points.
    auto other = trackOf(11, 100, 51);
    // Created after the first replacement, so the counts belong to the change of track alone.
    KeyCounter counter(controller.get(), {QStringLiteral("contentTrack"), QStringLiteral("selectedObjects")});
    controller->setContent(objectsOf(other->trackPoints()));
    EXPECT_EQ(controller->contentTrack(), other);
    EXPECT_EQ(counter[QStringLiteral("contentTrack")], 1);
    EXPECT_EQ(counter[QStringLiteral("selectedObjects")], 1);

    // An empty content leaves no content track.
    controller->setContent(platform::ObjectList());
    EXPECT_EQ(controller->contentTrack(), nullptr);
}

TEST(MRTrackController, ChangedTrackForContent)
{
    auto track = trackOf(4);
    auto controller = MRTrackController::controllerWithTrack(track);
    auto sameOwner = track->trackPoints();
    // Replaces the last of four points by one without an owner; the middle is untouched.
    sameOwner[3] = MRTrackPoint::trackPointWithGeoPosition(geoPoint(11, 50));
    auto otherOwner = trackOf(4, 100, 52)->trackPoints();
    // Covers each way a content can differ. An empty list and no list at all both count as a
    // change while the controller has points.
    const struct
    {
        const char *what;
        std::optional<platform::ObjectList> content;
        bool changed;
    } cases[] = {
        {"the same points", objectsOf(track->trackPoints()), false},
        {"one other point, middle owner the same", objectsOf(sameOwner), false},
        {"another track's points", objectsOf(otherOwner), true},
        {"fewer points", objectsOf(track->trackPoints().mid(1)), true},
        {"empty", platform::ObjectList(), true},
        {"nil", std::nullopt, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controller->hasChangedTrackForContent(c.content), c.changed) << c.what;

    // Without content of its own, the controller sees no change in a missing list, but does in a
    // filled one.
    auto empty = std::make_shared<MRTrackController>();
    EXPECT_FALSE(empty->hasChangedTrackForContent(std::nullopt)) << "both empty";
    EXPECT_TRUE(empty->hasChangedTrackForContent(objectsOf(track->trackPoints())));
    controller->dispose();
    empty->dispose();
}

// ---- Selection and percent ----

TEST_F(MRTrackControllerTest, SelectingAPointSetsThePercentAndTheSelectionTrack)
{
    KeyCounter counter(controller.get(), {QStringLiteral("selectionTrack"), QStringLiteral("selectionIndex"),
                                          QStringLiteral("selectedObjects")});
    EXPECT_TRUE(controller->setSelectionIndexes({5}));
    // The point at index 5 lies at 500 m of 1000 m.
    EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.5);
    ASSERT_NE(controller->selectionTrack(), nullptr);
    // The selection track holds just the selected point and shares it with the content track.
    EXPECT_EQ(controller->selectionTrack()->trackPoints(), MRTrack::TrackPoints{track->trackPoints().at(5)});
    EXPECT_EQ(track->trackPoints().at(5)->owner(), track) << "the selection track does not take the point";
    EXPECT_EQ(counter[QStringLiteral("selectionIndex")], 1);
    EXPECT_EQ(counter[QStringLiteral("selectedObjects")], 1);
    // A lower limit, because setting the percent announces this key too.
    EXPECT_GE(counter[QStringLiteral("selectionTrack")], 1);

    // The same selection again: YES, nothing happens.
    const auto selectionTrack = controller->selectionTrack();
    // The return value tells whether the selection is in place, not whether it changed.
    EXPECT_TRUE(controller->setSelectionIndexes({5}));
    // The same object as before shows that the track was not rebuilt.
    EXPECT_EQ(controller->selectionTrack(), selectionTrack);
}

TEST_F(MRTrackControllerTest, APercentSelectsThePointBeforeItAndIsKept)
{
    // 0.53 of 1000 m is 530 m, between the points at 500 m and 600 m, so index 5 is selected. The
    // percent is not pulled back to that point's 0.5.
    controller->setSelectionPercent(0.53);
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{5});
    EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.53);

    // Observers of the selection track also hear the percent.
    KeyCounter counter(controller.get(), {QStringLiteral("selectionTrack")});
    // 570 m is nearer to the point at 600 m, yet index 5 stays selected: the percent is cut down
    // to the point before it, not rounded.
    controller->setSelectionPercent(0.57);
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{5}) << "already selected";
    EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.57);
    EXPECT_EQ(counter[QStringLiteral("selectionTrack")], 1);

    // The end of the track falls on the last point itself, index 10.
    controller->setSelectionPercent(1.0);
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{10});

    // NaN fails the controller's check instead of selecting something.
    EXPECT_TRUE(modeltest::failureText([&] { controller->setSelectionPercent(std::nan("")); }).contains("ensure failed"));
}

TEST_F(MRTrackControllerTest, TheMarkerEmptiesTheSelection)
{
    // Makes a real selection first, so that the marker has something to empty.
    controller->setSelectionIndexes({5});
    controller->setSelectionPercent(Marker);

    EXPECT_TRUE(controller->selectedObjects().isEmpty());
    EXPECT_EQ(controller->selectionTrack(), nullptr);
    EXPECT_EQ(controller->selectionPercent(), Marker);
    // Index 0 is thus ambiguous: it can mean the first point or nothing. Ask selectedObjects() to
    // tell the two apart.
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{0}) << "an empty selection reads as index 0";

    // Selecting the first point afterwards really selects it.
    EXPECT_TRUE(controller->setSelectionIndexes({0}));
    // Looks at the objects because the indexes read 0 before the call as well. A shortcut that
    // compared indexes alone would skip the selection and be caught here.
    EXPECT_EQ(controller->selectedObjects(), platform::ObjectList{track->trackPoints().at(0)});
    EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.0);
}

TEST_F(MRTrackControllerTest, SelectionsBeyondTheTrackOrEmptyAreRefused)
{
    controller->setSelectionIndexes({4});
    const struct
    {
        const char *what;
        platform::IndexList indexes;
    } cases[] = {{"past the last point", {11}}, {"partly past", {9, 10, 11}}, {"empty", {}}};
    // A list is taken whole or not at all: {9, 10, 11} is not cut down to 9 and 10, although the
    // last point has index 10. After a refusal the indexes and the percent stand as before.
    for (const auto &c : cases) {
        EXPECT_FALSE(controller->setSelectionIndexes(c.indexes)) << c.what;
        EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{4}) << c.what;
        EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.4) << c.what;
    }
}

TEST_F(MRTrackControllerTest, ARangeOfPercents)
{
    // 0.2 and 0.6 are 200 m and 600 m, and the points at both ends belong to the range, which
    // makes five.
    controller->setSelectionPercentFrom(0.2, 0.6);
    EXPECT_EQ(controller->selectionIndexes(), (platform::IndexList{2, 3, 4, 5, 6}));
    // Start at -1, a value no result here has, to show that both were really written.
    double from = -1;
    double to = -1;
    controller->selectionPercentFrom(&from, &to);
    EXPECT_DOUBLE_EQ(from, 0.2);
    EXPECT_DOUBLE_EQ(to, 0.6);
    controller->selectionPercentFrom(nullptr, &to); // either out-value may be missing
    EXPECT_DOUBLE_EQ(to, 0.6);

    // The order checks compare the fractions themselves, not their whole parts.
    const QString reversed = modeltest::failureText([&] { controller->setSelectionPercentFrom(0.6, 0.2); });
    // The failure text prints the values cut to whole numbers, so 0.6 and 0.2 both appear as 0.
    // The message seems to hold, but the check did fail on the fractions.
    EXPECT_TRUE(reversed.contains(QStringLiteral("fromValue <= toValue (0 <= 0)"))) << reversed.toStdString();
    // 1.5 is likewise printed as 1, and in the next check -0.5 is printed as 0.
    EXPECT_TRUE(modeltest::failureText([&] { controller->setSelectionPercentFrom(0.5, 1.5); })
                    .contains(QStringLiteral("toValue <= 1.0 (1 <= 1)")));
    EXPECT_TRUE(modeltest::failureText([&] { controller->setSelectionPercentFrom(-0.5, 0.5); })
                    .contains(QStringLiteral(".0 <= fromValue (0 <= 0)")));
}

TEST_F(MRTrackControllerTest, ALapBecomesTheSelectionTrack)
{
    const struct
    {
        // Index of the lap's last point; the laps start at index 2.
        int last;
        platform::IndexList selected;
    } cases[] = {{6, {2, 3, 4, 5, 6}}, {10, {2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto &c : cases) {
        auto lap = lapOf(track, 2, c.last);
        // The lap's length gives the end of the range: from 200 m to 600 m it is 400 m, or 0.4 of
        // the track, and 0.2 + 0.4 reaches index 6. The longer lap has 800 m and ends at 1.0,
        // index 10.
        controller->setSelectionPercentFromWithTrack(0.2, lap);
        EXPECT_EQ(controller->selectionIndexes(), c.selected) << c.last;
        // Selecting indexes normally builds a new selection track. Here the given lap itself has
        // to remain.
        EXPECT_EQ(controller->selectionTrack(), lap) << "the lap survives a selection of its points";
    }

    // A lap of 90 % from 20 % reaches only to the end.
    auto longLap = trackOf(10);
    // 0.2 + 0.9 would be 1.1, beyond the track. The end is limited to 1.0 instead of the call
    // being refused.
    controller->setSelectionPercentFromWithTrack(0.2, longLap);
    EXPECT_EQ(controller->selectionIndexes().last(), 10);
}

TEST(MRTrackController, PercentsWithoutSelectionOrDistanceAreZero)
{
    auto controller = std::make_shared<MRTrackController>();
    double from = -1;
    double to = -1;
    // Without content or selection both values are still written, as 0.
    controller->selectionPercentFrom(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);

    // All points lie on one spot, so there is no length to divide by.
    auto flat = trackOf(5, 0);
    ASSERT_EQ(flat->distance(), 0);
    controller->setContent(objectsOf(flat->trackPoints()));
    controller->setSelectionIndexes({1, 2});
    // Set back to -1, because the zeros of the first call would otherwise hide a call that writes
    // nothing.
    from = to = -1;
    controller->selectionPercentFrom(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    // The single percent answers differently from the pair above: it gives the marker, not 0.
    EXPECT_EQ(controller->selectionPercent(), Marker) << "no usable content track";
    controller->dispose();
}

TEST_F(MRTrackControllerTest, RestoringKeepsWhatWasAskedFor)
{
    // Restoring indexes sets the selection alone. The point at index 3 lies at 0.3, but the
    // percent keeps its initial 0.
    controller->restoreSelectionIndexes({3});
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{3});
    EXPECT_EQ(controller->selectionPercent(), 0) << "the percent does not follow a restored selection";

    // Restoring a percent sets both: 720 m lies after the point at 700 m, so index 7 is selected
    // and 0.72 is kept.
    controller->restoreSelectionPercent(0.72);
    EXPECT_DOUBLE_EQ(controller->selectionPercent(), 0.72);
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{7});
}

// ---- Geometry of the content track ----

TEST_F(MRTrackControllerTest, MovingTheTracksPointsTellsContentAndSelectionTrackObservers)
{
    controller->setSelectionIndexes({5});
    KeyCounter counter(controller.get(), {QStringLiteral("content"), QStringLiteral("selectionTrack"),
                                          QStringLiteral("selectedObjects")});

    track->trackPoints().last()->setGeoPosition(geoPoint(10.01, 50.02));
    // The point moves first, then the track is told that its aggregate values need an update. The
    // counters are read after both steps, so the test does not tie the announcements to one of
    // them.
    track->setNeedsUpdateAggregateValues(true);

    EXPECT_GE(counter[QStringLiteral("content")], 1);
    EXPECT_GE(counter[QStringLiteral("selectionTrack")], 1);
    // Moving points changes the geometry, not the choice: the selection stays.
    EXPECT_EQ(controller->selectionIndexes(), platform::IndexList{5});
}

// ---- Life cycle ----

TEST_F(MRTrackControllerTest, ADisposedControllerRefusesChanges)
{
    controller->setSelectionIndexes({5});
    controller->dispose();

    EXPECT_EQ(controller->contentTrack(), nullptr);
    EXPECT_EQ(controller->selectionTrack(), nullptr);
    // A selection is refused with false and new content is ignored in silence, while announcing a
    // change by hand fails with an error.
    EXPECT_FALSE(controller->setSelectionIndexes({3}));
    controller->setContent(objectsOf(trackOf(3)->trackPoints()));
    EXPECT_EQ(controller->contentTrack(), nullptr);
    EXPECT_TRUE(modeltest::failureText([&] { controller->willChangeValueForKey(QStringLiteral("content")); })
                    .contains(QStringLiteral("!(self.isDisposed)")));
    EXPECT_TRUE(modeltest::failureText([&] { controller->didChangeValueForKey(QStringLiteral("content")); })
                    .contains(QStringLiteral("!(self.isDisposed)")));
}

TEST_F(MRTrackControllerTest, ADisposedContentTrackResetsTheController)
{
    controller->setSelectionIndexes({5});
    KeyCounter counter(controller.get(), {QStringLiteral("selectionTrack")});
    // The track goes while the controller still uses it, and the controller itself is not
    // disposed.
    track->dispose();

    controller->setSelectionTrack(nullptr); // any announced change
    // Exactly one announcement reaches the observer: the reset does not add another for this key.
    EXPECT_EQ(counter[QStringLiteral("selectionTrack")], 1) << "still passed on, after the reset";
    EXPECT_EQ(controller->contentTrack(), nullptr);
    EXPECT_EQ(controller->selectionTrack(), nullptr);
    // Must be harmless without a content track and may not bring the old one back.
    controller->restoreSelectionPercent(0.3); // nothing to select on
    EXPECT_EQ(controller->contentTrack(), nullptr);
}

TEST(MRTrackController, BindingsGoToThePlatformBecauseTheControllerNamesNoContext)
{
    auto source = std::make_shared<MRTrackController>();
    auto target = std::make_shared<MRTrackController>();
    const auto first = trackOf(3);
    // The source has its value before the binding is made, so the test can see whether the target
    // fetches it.
    source->setSelectionTrack(first);

    target->bind(QStringLiteral("selectionTrack"), source, QStringLiteral("selectionTrack"));
    EXPECT_TRUE(target->bindingInfoContainer()->isEmpty()) << "the kit took the binding";
    const auto info = target->infoForBinding(QStringLiteral("selectionTrack"));
    ASSERT_TRUE(info.has_value());
    // The stored information names the source object and the key path, which is what a caller can
    // look up about a binding.
    EXPECT_EQ(platform::objectFromVariant(info->value(platform::ObservedObjectKey)), source);
    EXPECT_EQ(info->value(platform::ObservedKeyPathKey).toString(), QStringLiteral("selectionTrack"));
    EXPECT_EQ(target->selectionTrack(), first) << "the current value is taken at once";

    const auto second = trackOf(4);
    // A later change at the source reaches the target without another call.
    source->setSelectionTrack(second);
    EXPECT_EQ(target->selectionTrack(), second);

    target->unbind(QStringLiteral("selectionTrack"));
    EXPECT_FALSE(target->infoForBinding(QStringLiteral("selectionTrack")).has_value());
    // The source changes once more after unbinding. The target keeps the second track: it neither
    // follows the source nor loses its last value.
    source->setSelectionTrack(first);
    EXPECT_EQ(target->selectionTrack(), second);
}

} // namespace MRTrackControllerTestsFile
