/*
 * Builds model elements, writes them to dictionary forms with serialize() and reads those forms
 * back with initWithDictionary(). Helper functions make the points, way points, tracks and
 * sections, and tables of cases run the same checks over several classes. Control goes from an
 * original to its form, then to a blank element filled from that form, whose own form or getters
 * are compared with the original. The state shared between reads is the mapping from ids to
 * rebuilt elements. Way points have to be entered there before a section that names them is read,
 * because the section looks its ends up by id.
 */
#include "MRSection.h"
#include "MRSerializable.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkoutPoint.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/PropertyList.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace MRSerializationTestsFile {

using modeltest::geoPoint;

using TrackPoints = MRTrack::TrackPoints;

// A track's id is made from its address, so a rebuilt track has another one: forms are
// compared with the "id" of every track form (the one under "track" included) taken out.
QVariantMap withoutTrackIDs(QVariantMap form, bool isTrack)
{
    // The flag speaks for the outermost form, since a form does not tell whether it belongs to a
    // track. The ids of points, way points and sections stay in and are compared.
    if (isTrack)
        form.remove(QStringLiteral("id"));
    // Without this test a form that has no track would gain an empty "track" entry. The nested
    // call passes true, so a section's form loses the id inside "track" but keeps its own.
    if (form.contains(QStringLiteral("track")))
        form.insert(QStringLiteral("track"), withoutTrackIDs(form.value(QStringLiteral("track")).toMap(), true));
    return form;
}

// Longitude comes before latitude, as in geoPoint(). Passing MRTrackPoint::NoDistance as the
// distance gives a point that has none.
std::shared_ptr<MRTrackPoint> timedPoint(double lon, double lat, double alt, double time, double distance)
{
    auto point = MRTrackPoint::trackPointWithGeoPosition(geoPoint(lon, lat, alt));
    point->setTime(time);
    point->setDistance(distance);
    return point;
}

// The altitude is fixed at 412.5, which differs from the default of 0, so a lost altitude shows up
// when forms are compared. A null name makes an unnamed way point.
std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, const QString &name)
{
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat, 412.5));
    wayPoint->setName(name);
    return wayPoint;
}

std::shared_ptr<MRTrack> trackOf(const TrackPoints &points)
{
    // The points are set before updateOwner(), so that call finds them already in the track. The
    // track is held by a shared pointer from the start.
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(points);
    track->updateOwner();
    return track;
}

// A section from `start` to `end` with a point in between.
MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &start, const std::shared_ptr<MRWayPoint> &end,
                            const QString &comment)
{
    // The track's ends are new track points at the way points' positions, not the way points
    // themselves. The track and the section's ends therefore share no objects and have separate
    // ids. From (8.5, 47.2) to (8.6, 47.3) the middle point lies at about (8.55, 47.25).
    const GeoPoint a = start->geoPosition();
    const GeoPoint b = end->geoPosition();
    auto section = std::make_shared<MRSection>();
    section->setTrack(trackOf({
        MRTrackPoint::trackPointWithGeoPosition(a),
        timedPoint((a.lon + b.lon) / 2, (a.lat + b.lat) / 2, 430, 60, MRTrackPoint::NoDistance),
        MRTrackPoint::trackPointWithGeoPosition(b),
    }));
    section->setStartWayPoint(start);
    section->setEndWayPoint(end);
    section->setComment(comment);
    return section;
}

// Holds functions instead of elements, because the table below is built at program start: the
// model objects are then made when the test calls the functions, new ones for each call.
struct RoundTripCase
{
    const char *name;
    std::function<std::shared_ptr<MRSerializable>()> original;
    std::function<std::shared_ptr<MRSerializable>()> blank;
    // Passed on to withoutTrackIDs(). It is false for a section even though a section contains a
    // track, because the helper finds the nested form by itself.
    bool isTrack;
};

// Gives the extra workout fields values other than their defaults of 0. The numbers are exact in
// binary, so plain equality works on them. Each call makes a new point with its own identifier.
std::shared_ptr<MRWorkoutPoint> sample()
{
    auto point = MRWorkoutPoint::workoutPointWithDistance(1234.5, 700123.25);
    point->setLatitude(47.25);
    point->setLongitude(8.5);
    point->setHeartRate(152);
    point->setSpeed(3.25);
    return point;
}

// Pairs full elements with their sparse variants: a point without a distance, a way point without
// a name, a track without points and a section whose end is unnamed. In each row the blank
// function has to make the same class as the original, since a form does not name its class.
const RoundTripCase roundTripCases[] = {
    {"track point", [] { return timedPoint(8.5, 47.25, 512.75, 700000.5, 1500.25); },
     [] { return std::make_shared<MRTrackPoint>(); }, false},
    {"track point without distance", [] { return timedPoint(8.5, 47.25, 0, 0, MRTrackPoint::NoDistance); },
     [] { return std::make_shared<MRTrackPoint>(); }, false},
    {"named way point", [] { return wayPointAt(8.5, 47.25, QStringLiteral("Col du Pillon")); },
     [] { return std::make_shared<MRWayPoint>(); }, false},
    {"unnamed way point", [] { return wayPointAt(8.5, 47.25, QString()); },
     [] { return std::make_shared<MRWayPoint>(); }, false},
    {"workout point", [] { return sample(); }, [] { return std::make_shared<MRWorkoutPoint>(); }, false},
    {"track", [] { return trackOf({timedPoint(8.5, 47.25, 500, 10, 0), timedPoint(8.51, 47.26, 520, 20, 1330)}); },
     [] { return std::make_shared<MRTrack>(); }, true},
    {"track without points", [] { return std::make_shared<MRTrack>(); }, [] { return std::make_shared<MRTrack>(); },
     true},
    {"section", [] { return sectionBetween(wayPointAt(8.5, 47.2, QStringLiteral("A")), wayPointAt(8.6, 47.3, QString()),
                                           QStringLiteral("Along the lake")); },
     [] { return std::make_shared<MRSection>(); }, false},
};

// Compares form with form, so a field that serialize() leaves out would go unnoticed here; the
// test of the exact keys covers that. A rebuilt track is entered in the mapping under the id in
// its form, although its own serializedObjectID() is a different one.
TEST(MRSerializationTests, FormsSurviveARoundTrip)
{
    for (const auto &c : roundTripCases) {
        SCOPED_TRACE(c.name);
        const auto original = c.original();
        const QVariantMap form = original->serialize();
        // A new mapping for each case keeps an element of an earlier row from answering the lookup
        // at the end.
        MRSerializationMapping mapping;
        // A section refers to its way points, which a reader rebuilds first.
        if (const auto section = std::dynamic_pointer_cast<MRSection>(original)) {
            // The original way points stand in for rebuilt ones. If they were not entered, the
            // section would still be read, but with empty ends, and its second form would differ.
            for (const auto &wayPoint : section->arrangedWayPoints())
                mapping.insert(wayPoint->serializedObjectID(), wayPoint);
        }
        const auto rebuilt = c.blank();
        ASSERT_TRUE(rebuilt->initWithDictionary(form, mapping));
        EXPECT_EQ(withoutTrackIDs(rebuilt->serialize(), c.isTrack), withoutTrackIDs(form, c.isTrack));
        // The rebuilt element is in the mapping under the id its form names.
        EXPECT_EQ(dynamic_cast<MRSerializable *>(mapping.value(form.value(QStringLiteral("id")).toString()).get()),
                  rebuilt.get());
    }
}

// A QVariantMap returns its keys sorted, so the expected lists have to be in alphabetical order. A
// new key in a form must be added here at its sorted place.
TEST(MRSerializationTests, FormsHoldExactlyTheirKeys)
{
    using Keys = QStringList;
    const Keys pointKeys{"altitude", "distance", "id", "latitude", "longitude", "time"};
    EXPECT_EQ(timedPoint(1, 2, 3, 4, 5)->serialize().keys(), pointKeys);
    EXPECT_EQ(wayPointAt(1, 2, QString())->serialize().keys(),
              (Keys{"altitude", "distance", "id", "latitude", "longitude", "name", "time"}));
    // An unnamed way point still writes the key, with empty text as its value.
    EXPECT_EQ(wayPointAt(1, 2, QString())->serialize().value("name"), QVariant(QStringLiteral("")));
    EXPECT_EQ(sample()->serialize().keys(),
              (Keys{"altitude", "distance", "heartRate", "id", "latitude", "longitude", "speed", "time"}));
    // The list of points is left out when it would be empty, so the id is the one key that
    // remains.
    EXPECT_EQ(std::make_shared<MRTrack>()->serialize().keys(), Keys{"id"});

    // A track writes each point in its own class's form.
    const QVariantMap track = trackOf({sample(), wayPointAt(1, 2, QStringLiteral("W"))})->serialize();
    const QVariantList points = track.value("trackPoints").toList();
    // An assertion, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(points.size(), 2);
    EXPECT_TRUE(points.at(0).toMap().contains("heartRate"));
    EXPECT_EQ(points.at(1).toMap().value("name"), QVariant(QStringLiteral("W")));

    // A new section writes its track even without points, but has no "start" or "end" while its
    // way points are unset. Its comment is stored under "name".
    const auto section = std::make_shared<MRSection>();
    EXPECT_EQ(section->serialize().keys(), (Keys{"id", "name", "track"}));
    EXPECT_EQ(section->serialize().value("id").toString(), section->identifier());
}

TEST(MRSerializationTests, MissingKeysGiveTheDefaults)
{
    MRSerializationMapping mapping;
    const auto point = std::make_shared<MRWorkoutPoint>();
    // Set beforehand to show that reading replaces old values: the missing key must bring 99 back
    // to 0.
    point->setHeartRate(99);
    // An empty dictionary is enough for a point. A track is stricter and refuses a form that has
    // no id.
    ASSERT_TRUE(point->initWithDictionary({}, mapping));
    const GeoPoint position = point->geoPosition();
    // The default latitude and longitude lie outside the ranges of real coordinates (±90 and
    // ±180), so a missing position cannot be mistaken for a place.
    EXPECT_EQ(position.lat, -188);
    EXPECT_EQ(position.lon, -366);
    EXPECT_EQ(position.alt, 0);
    EXPECT_EQ(position.time, 0);
    EXPECT_EQ(position.distance, -9999999.999999);
    EXPECT_EQ(position.course, -1);
    EXPECT_EQ(position.weightCount, 1u);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
    EXPECT_EQ(point->heartRate(), 0u);
    // A workout point reads a missing speed as 0, unlike the plain track point below.
    EXPECT_EQ(point->speed(), 0);
    // Without "id" the point keeps its own identifier and is entered under it.
    EXPECT_FALSE(point->identifier().isEmpty());
    EXPECT_EQ(mapping.value(point->identifier()).get(), point.get());

    // A plain track point's speed is −1, as the zero position has it.
    const auto plain = std::make_shared<MRTrackPoint>();
    // Keys are read independently of each other: the latitude is taken although the longitude is
    // missing and falls back to its default.
    ASSERT_TRUE(plain->initWithDictionary({{"latitude", 46.5}}, mapping));
    EXPECT_EQ(plain->speed(), -1);
    EXPECT_EQ(plain->latitude(), 46.5);
    EXPECT_EQ(plain->longitude(), -366);

    const auto wayPoint = std::make_shared<MRWayPoint>();
    ASSERT_TRUE(wayPoint->initWithDictionary({{"id", "w1"}}, mapping));
    EXPECT_TRUE(wayPoint->isUnnamed());
    // The id from the form replaces the identifier that the new way point had.
    EXPECT_EQ(wayPoint->identifier(), QStringLiteral("w1"));

    const auto section = std::make_shared<MRSection>();
    // Missing ends and a missing track are no errors. The section is accepted and entered under
    // the id it was given.
    ASSERT_TRUE(section->initWithDictionary({{"id", "s1"}}, mapping));
    EXPECT_FALSE(section->startWayPoint());
    EXPECT_FALSE(section->endWayPoint());
    EXPECT_TRUE(section->comment().isEmpty());
    EXPECT_EQ(section->trackPointCount(), 0u);
    EXPECT_EQ(mapping.value("s1").get(), section.get());
}

// Writing keeps the class of each point but reading does not: workout points and way points come
// back as plain track points, without heart rate or name. Their ids, positions and order remain.
TEST(MRSerializationTests, TrackFormRebuildsOwnedPlainPoints)
{
    const auto original = trackOf({sample(), wayPointAt(8.6, 47.3, QStringLiteral("W")), timedPoint(8.7, 47.4, 0, 9, 2)});
    MRSerializationMapping mapping;
    const auto track = std::make_shared<MRTrack>();
    ASSERT_TRUE(track->initWithDictionary(original->serialize(), mapping));
    ASSERT_EQ(track->count(), 3u);
    for (std::size_t i = 0; i < track->count(); ++i) {
        const auto point = track->trackPointAtIndex(i);
        EXPECT_TRUE(point->isMemberOfClass(QStringLiteral("MRTrackPoint"))) << i;
        // The rebuilt track must own its points, not merely list them.
        EXPECT_EQ(point->owner().get(), track.get()) << i;
        EXPECT_EQ(point->identifier(), original->trackPointAtIndex(i)->identifier()) << i;
        // Points inside a track are entered in the mapping one by one, next to the track itself.
        EXPECT_EQ(mapping.value(point->identifier()).get(), point.get()) << i;
        EXPECT_EQ(point->geoPosition().lat, original->trackPointAtIndex(i)->geoPosition().lat) << i;
    }
    // The lookup uses the original's id, because that is the one in the form. The rebuilt track
    // would generate another for itself.
    EXPECT_EQ(mapping.value(original->serializedObjectID()).get(), track.get());

    // Elements that are no dictionaries, and points whose forms are refused, are left out.
    const QVariantMap damaged{
        {"id", "t"},
        {"trackPoints", QVariantList{QVariantMap{{"id", "p1"}}, QStringLiteral("not a point"), 7,
                                     QVariantMap{{"id", "p2"}, {"latitude", "47"}}, QVariantMap{{"id", "p3"}}}},
    };
    // A second mapping, so that the closing check can compare its complete set of keys without
    // entries from the first track.
    MRSerializationMapping second;
    const auto partial = std::make_shared<MRTrack>();
    ASSERT_TRUE(partial->initWithDictionary(damaged, second));
    // Of five entries two remain: the text and the number 7 are no dictionaries, and "p2" is
    // refused because its latitude is the text "47". The track itself is still accepted.
    ASSERT_EQ(partial->count(), 2u);
    EXPECT_EQ(partial->trackPointAtIndex(0)->identifier(), QStringLiteral("p1"));
    EXPECT_EQ(partial->trackPointAtIndex(1)->identifier(), QStringLiteral("p3"));
    // "p2" must be missing here too, since a refused point may not leave an entry behind. A set is
    // compared because the order of entry does not matter.
    EXPECT_EQ(QSet<QString>(second.keyBegin(), second.keyEnd()), (QSet<QString>{"p1", "p3", "t"}));
}

// One form that must be refused, with a function that makes the blank element meant to read it.
struct RefusedCase
{
    const char *name;
    std::function<std::shared_ptr<MRSerializable>()> blank;
    QVariantMap form;
};

// A refusal has to leave no trace: the mapping and the element must both be as they were before
// the call.
TEST(MRSerializationTests, DamagedFormsAreRefusedWithoutEnteringTheMapping)
{
    const auto point = [] { return std::make_shared<MRTrackPoint>(); };
    const auto wayPoint = [] { return std::make_shared<MRWayPoint>(); };
    const auto workoutPoint = [] { return std::make_shared<MRWorkoutPoint>(); };
    const auto track = [] { return std::make_shared<MRTrack>(); };
    const auto section = [] { return std::make_shared<MRSection>(); };
    const double infinity = std::numeric_limits<double>::infinity();
    // Valid on its own, so the cases that contain it fail because of what surrounds it. In a
    // refused track it must not reach the mapping either.
    const QVariantMap goodPoint{{"id", "p"}, {"latitude", 47.0}, {"longitude", 8.0}};
    // Wrong types are refused, not converted: the text "47.0" is no latitude and true is no
    // altitude. A "trackPoints" value that is no list refuses the whole track, whereas a bad entry
    // within a list is merely skipped. A refused track also makes its section fail.
    const RefusedCase cases[] = {
        {"text latitude", point, {{"id", "p"}, {"latitude", "47.0"}}},
        {"boolean altitude", point, {{"id", "p"}, {"altitude", true}}},
        {"infinite distance", point, {{"id", "p"}, {"distance", infinity}}},
        {"negative infinite distance", point, {{"id", "p"}, {"distance", -infinity}}},
        {"NaN distance", point, {{"id", "p"}, {"distance", std::nan("")}}},
        {"numeric id", point, {{"id", 12}}},
        {"numeric name", wayPoint, {{"id", "p"}, {"name", 5}}},
        {"negative heart rate", workoutPoint, {{"id", "p"}, {"heartRate", -1}}},
        {"text heart rate", workoutPoint, {{"id", "p"}, {"heartRate", "150"}}},
        {"text speed", workoutPoint, {{"id", "p"}, {"speed", "fast"}}},
        {"track without id", track, {{"trackPoints", QVariantList{goodPoint}}}},
        {"track with empty id", track, {{"id", ""}, {"trackPoints", QVariantList{goodPoint}}}},
        {"track points not a list", track, {{"id", "t"}, {"trackPoints", "p"}}},
        {"numeric start", section, {{"id", "s"}, {"start", 3}}},
        {"list comment", section, {{"id", "s"}, {"name", QVariantList{}}}},
        {"track not a dictionary", section, {{"id", "s"}, {"track", QVariantList{goodPoint}}}},
        {"refused track", section, {{"id", "s"}, {"track", QVariantMap{{"trackPoints", QVariantList{goodPoint}}}}}},
    };
    const auto known = std::make_shared<MRWayPoint>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one foreign entry, so that the checks notice a lost or replaced entry as
        // well as an added one.
        MRSerializationMapping mapping{{QStringLiteral("known"), known}};
        const auto element = c.blank();
        // Taken from the same object that is compared later, so even a track's address-based id
        // matches and need not be removed.
        const QVariantMap before = element->serialize();
        EXPECT_FALSE(element->initWithDictionary(c.form, mapping));
        EXPECT_EQ(mapping.size(), 1);
        EXPECT_EQ(mapping.value("known").get(), known.get());
        EXPECT_EQ(element->serialize(), before);
    }
}

TEST(MRSerializationTests, ElementsOutsideASharedPointerAreRefused)
{
    // Lives on the stack, so no shared pointer owns it. The mapping stores shared pointers and
    // could not hold this point, and the read has to fail although the form is valid.
    MRTrackPoint point;
    MRSerializationMapping mapping;
    EXPECT_FALSE(point.initWithDictionary({{"id", "p"}}, mapping));
    EXPECT_TRUE(mapping.isEmpty());
}

TEST(MRSerializationTests, SectionsResolveTheirWayPointsThroughTheMapping)
{
    // The way point b ends the first section and starts the second, which is what the test of
    // shared objects rests on.
    const auto a = wayPointAt(8.50, 47.20, QStringLiteral("A"));
    const auto b = wayPointAt(8.55, 47.25, QStringLiteral("B"));
    const auto c = wayPointAt(8.60, 47.30, QString());
    const auto ab = sectionBetween(a, b, QStringLiteral("first"));
    const auto bc = sectionBetween(b, c, QString());

    // Way points first, as a snapshot reads them, then the sections.
    MRSerializationMapping mapping;
    // Keeps the rebuilt way points in the order a, b, c, so that indexes 0 to 2 can be compared
    // with the sections' ends.
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    for (const auto &wayPoint : {a, b, c}) {
        auto rebuilt = std::make_shared<MRWayPoint>();
        ASSERT_TRUE(rebuilt->initWithDictionary(wayPoint->serialize(), mapping));
        wayPoints.append(rebuilt);
    }
    const auto first = std::make_shared<MRSection>();
    const auto second = std::make_shared<MRSection>();
    // Both sections read from the mapping that the way points were entered in. With separate
    // mappings b would become two objects.
    ASSERT_TRUE(first->initWithDictionary(ab->serialize(), mapping));
    ASSERT_TRUE(second->initWithDictionary(bc->serialize(), mapping));

    // Shared pointers compare by address, so this demands the rebuilt way point itself and not an
    // equal one such as a.
    EXPECT_EQ(first->startWayPoint(), wayPoints.at(0));
    EXPECT_EQ(first->endWayPoint(), wayPoints.at(1));
    EXPECT_EQ(second->startWayPoint(), wayPoints.at(1));
    EXPECT_EQ(second->endWayPoint(), wayPoints.at(2));
    // The shared way point is one object for both sections.
    EXPECT_EQ(first->endWayPoint().get(), second->startWayPoint().get());
    EXPECT_EQ(first->identifier(), ab->identifier());
    EXPECT_EQ(mapping.value(ab->identifier()).get(), first.get());
    EXPECT_EQ(first->comment(), QStringLiteral("first"));
    EXPECT_EQ(second->comment(), QStringLiteral(""));
    // The three points are the two ends and the middle one that sectionBetween() adds.
    EXPECT_EQ(first->trackPointCount(), 3u);
    EXPECT_EQ(first->track()->trackPointAtIndex(0)->owner().get(), first->track().get());

    // Unknown ids, and ids of elements that are no way points, leave the end empty.
    const auto orphan = std::make_shared<MRSection>();
    QVariantMap form = ab->serialize();
    form.insert("start", "nowhere");
    // This id is in the mapping, but it leads to a section. The lookup must check the class of
    // what it finds, not just whether something is there.
    form.insert("end", ab->identifier());
    // An end that cannot be resolved does not refuse the section. That differs from a "start" of
    // the wrong type, such as a number, which does.
    ASSERT_TRUE(orphan->initWithDictionary(form, mapping));
    EXPECT_FALSE(orphan->startWayPoint());
    EXPECT_FALSE(orphan->endWayPoint());
}

TEST(MRSerializationTests, GeneratedIDsAreStableWhileTheObjectLives)
{
    // The suffix alphabet has 24 characters and no underscore, so the greedy first group ends at
    // the last underscore: "MRTrack_A3C" would give "MRTrack".
    const QRegularExpression base24Suffix(QStringLiteral("^(\\w+)_[ACDEFGHJKLMNPQRTWXY34679]+$"));

    // Both tracks are alive at the same time, so their addresses are sure to differ. An id from a
    // track already destroyed could turn up again.
    const auto track = std::make_shared<MRTrack>();
    const auto other = std::make_shared<MRTrack>();
    const QString id = track->serializedObjectID();
    const auto match = base24Suffix.match(id);
    ASSERT_TRUE(match.hasMatch()) << id.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("MRTrack"));
    EXPECT_EQ(track->serializedObjectID(), id);
    EXPECT_EQ(track->serialize().value("id").toString(), id);
    EXPECT_NE(other->serializedObjectID(), id);
    // The id is the class name and the base-24 hash of the address text.
    EXPECT_EQ(id, MRSerializable::generatedSerializedObjectID(track.get()));

    // Elements with an identifier use it; without one they get a generated id of their class.
    const auto wayPoint = wayPointAt(1, 2, QString());
    EXPECT_EQ(wayPoint->serializedObjectID(), wayPoint->identifier());
    // Clearing the identifier is what switches the way point to a generated id.
    wayPoint->setIdentifier(QString());
    const QString generated = wayPoint->serializedObjectID();
    EXPECT_EQ(base24Suffix.match(generated).captured(1), QStringLiteral("MRWayPoint"));
    EXPECT_EQ(wayPoint->serializedObjectID(), generated);
    const auto section = std::make_shared<MRSection>();
    // A new section has an identifier of its own, so it has to be cleared before a generated id
    // appears.
    section->setIdentifier(QString());
    EXPECT_EQ(base24Suffix.match(section->serializedObjectID()).captured(1), QStringLiteral("MRSection"));
    EXPECT_NE(section->serializedObjectID(), generated);
}

TEST(MRSerializationTests, FormsAreValidPropertyLists)
{
    const auto start = wayPointAt(8.5, 47.2, QStringLiteral("Start"));
    const auto end = wayPointAt(8.6, 47.3, QString());
    // The comment contains a letter outside ASCII, so both formats have to keep the text encoding
    // intact.
    const auto section = sectionBetween(start, end, QStringLiteral("Über den Pass"));
    const auto workout = trackOf({sample(), timedPoint(8.7, 47.4, 600, 12.5, MRTrackPoint::NoDistance)});
    // The positions in this list matter: the reads below fetch the start, end, section, track and
    // single workout point by the indexes 0 to 4.
    const QVariantList forms{start->serialize(), end->serialize(), section->serialize(), workout->serialize(),
                             sample()->serialize()};

    // Runs the same steps for the XML and the binary format, since forms have to survive either.
    for (const auto format : {platform::PropertyList::Format::Xml, platform::PropertyList::Format::Binary}) {
        SCOPED_TRACE(int(format));
        platform::Error error;
        const QByteArray data = platform::PropertyList::write(forms, format, &error);
        ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
        const QVariantList read = platform::PropertyList::read(data, &error).toList();
        // Ends the test if reading failed, because a failed read would give a shorter list and the
        // indexes below would be out of range.
        ASSERT_EQ(read.size(), forms.size());
        for (qsizetype i = 0; i < forms.size(); ++i)
            EXPECT_EQ(read.at(i).toMap(), forms.at(i).toMap()) << i;

        // What was read back rebuilds the same elements.
        MRSerializationMapping mapping;
        const auto rebuiltStart = std::make_shared<MRWayPoint>();
        const auto rebuiltEnd = std::make_shared<MRWayPoint>();
        const auto rebuiltSection = std::make_shared<MRSection>();
        const auto rebuiltTrack = std::make_shared<MRTrack>();
        ASSERT_TRUE(rebuiltStart->initWithDictionary(read.at(0).toMap(), mapping));
        ASSERT_TRUE(rebuiltEnd->initWithDictionary(read.at(1).toMap(), mapping));
        // Read after both way points, whose entries in the mapping it needs for its ends.
        ASSERT_TRUE(rebuiltSection->initWithDictionary(read.at(2).toMap(), mapping));
        ASSERT_TRUE(rebuiltTrack->initWithDictionary(read.at(3).toMap(), mapping));
        EXPECT_EQ(withoutTrackIDs(rebuiltSection->serialize(), false), withoutTrackIDs(section->serialize(), false));
        EXPECT_EQ(rebuiltSection->endWayPoint(), rebuiltEnd);
        // The mark for a missing distance has to come back exactly, or the point would seem to
        // have a real one.
        EXPECT_EQ(rebuiltTrack->trackPointAtIndex(1)->storedDistance(), MRTrackPoint::NoDistance);
        const auto rebuiltSample = std::make_shared<MRWorkoutPoint>();
        // The workout point is read from its own form at index 4. The one inside the track comes
        // back as a plain point and could not show a heart rate or this speed.
        ASSERT_TRUE(rebuiltSample->initWithDictionary(read.at(4).toMap(), mapping));
        EXPECT_EQ(rebuiltSample->heartRate(), 152u);
        EXPECT_EQ(rebuiltSample->speed(), 3.25);
    }
}

} // namespace MRSerializationTestsFile
