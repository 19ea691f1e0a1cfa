// The PWX importer: workouts into routes, sample times, the rules of sample positions, and
// files it cannot read.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "PWXDocumentImporter.h"

#include <gtest/gtest.h>

namespace PWXDocumentImporterTests {

using namespace DocumentImporterTestSupport;
using platform::Location;

// The altitude a location carries when its sample gives none. The tests compare it exactly, so it
// has to be the same double as the importer's.
constexpr double NoAltitude = -9999999.999999;

// Wraps samples in a document with one workout. The default start times the samples; an empty
// second argument leaves the workout without a start.
QByteArray workout(const QByteArray &samples, const QByteArray &start = "<time>2010-05-01T10:00:00Z</time>")
{
    return "<pwx xmlns=\"http://www.peaksware.com/PWX/1/0\"><workout>" + start + samples + "</workout></pwx>";
}

QByteArray sample(const QByteArray &inside)
{
    return "<sample>" + inside + "</sample>";
}

TEST(PWXDocumentImporterTest, workoutsGiveTimedRoutes)
{
    PWXDocumentImporter importer;
    const ParseResult result = parse(importer, fixture(QStringLiteral("ride.pwx")), QStringLiteral("ride.pwx"));
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.error.isNull());
    ASSERT_EQ(result.routes.size(), 2);
    for (const TNImportRoutePtr &route : result.routes) {
        // Titled and dated as the file; the workout's start only times the samples.
        EXPECT_EQ(route->title(), QStringLiteral("ride.pwx"));
        EXPECT_EQ(route->creationDate(), FileDate);
        EXPECT_EQ(route->modificationDate(), FileDate);
        // Holds for an unset type as well as for 0, since an invalid QVariant also converts to 0.
        EXPECT_FALSE(route->activityType().toInt());
    }
    const QList<Location> first = result.routes.at(0)->courseLocations().value();
    ASSERT_EQ(first.size(), 3);
    // The three samples are one second apart, so their times are the start, the start + 1 and the
    // start + 2.
    const double start = utc("2010-05-01T10:00:00Z");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first.at(i).timestamp()->timeIntervalSince1970(), start + i) << i;
    EXPECT_DOUBLE_EQ(first.at(0).coordinate().latitude, 46.9480012);
    EXPECT_DOUBLE_EQ(first.at(0).coordinate().longitude, 7.4474021);
    EXPECT_DOUBLE_EQ(first.at(0).altitude(), 540.4);
    EXPECT_EQ(first.at(1).altitude(), NoAltitude);
    EXPECT_EQ(first.at(0).horizontalAccuracy(), 0);

    // Near the equator: the latitude as given.
    const QList<Location> second = result.routes.at(1)->courseLocations().value();
    ASSERT_EQ(second.size(), 2);
    // A latitude this close to zero must not be rounded to 0 or taken for a missing value.
    EXPECT_DOUBLE_EQ(second.at(0).coordinate().latitude, 0.000005);
    EXPECT_EQ(second.at(1).timestamp()->timeIntervalSince1970(), utc("2010-05-02T07:30:10Z"));
}

TEST(PWXDocumentImporterTest, samplesNeedAUsablePosition)
{
    // Kept and reported are separate, because a sample can be left out without a report.
    struct Case
    {
        const char *name;
        QByteArray sample;
        bool kept;
        bool reported;
    };
    // Zero is refused just where both coordinates are 0: greenwich, with longitude 0 and a real
    // latitude, is kept. The offset of 1e300 has a good position, so its sample is dropped without
    // the coordinate report.
    const QList<Case> cases = {
        {"plain", "<lat>47</lat><lon>8</lon>", true, false},
        {"greenwich", "<lat>51.4779</lat><lon>0</lon>", true, false},
        // No latitude element: passed over quietly.
        {"no lat", "<lon>8</lon>", false, false},
        // A latitude without longitude is reported and left out, not kept at the marker.
        {"no lon", "<lat>47</lat>", false, true},
        {"null island", "<lat>0</lat><lon>0</lon>", false, true},
        {"not a number", "<lat>x</lat><lon>8</lon>", false, true},
        {"out of range", "<lat>47</lat><lon>181</lon>", false, true},
        {"offset beyond any clock", "<lat>47</lat><lon>8</lon><timeoffset>1e300</timeoffset>", false, false},
    };
    PWXDocumentImporter importer;
    for (const Case &c : cases) {
        OutputCapture capture;
        // The first sample is good, so there is a route to look at even when the case's sample is
        // dropped: one location then, two otherwise. The offset 5 puts the case's sample after the
        // first, so that the rule of time order does not remove it.
        const ParseResult result = parse(importer, workout(sample("<lat>46</lat><lon>7</lon>") + sample("<timeoffset>5</timeoffset>" + c.sample)));
        const QByteArray reports = capture.standardError();
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        EXPECT_EQ(result.routes.first()->courseLocations()->size(), c.kept ? 2 : 1) << c.name;
        // Looks for this one check by its text, so that another message on standard error does not
        // count as a report of the position.
        EXPECT_EQ(reports.contains("#ensure failed for GeoLocationCoordinate2DIsValid(coordinate)"), c.reported) << c.name;
    }
}

TEST(PWXDocumentImporterTest, samplesKeepTimeOrderWhenTheTimesAllow)
{
    PWXDocumentImporter importer;
    // Offsets 0, 2, 1: the sample that goes back in time is dropped.
    ParseResult result = parse(importer, workout(sample("<timeoffset>0</timeoffset><lat>47</lat><lon>8</lon>")
                                                 + sample("<timeoffset>2</timeoffset><lat>47.2</lat><lon>8</lon>")
                                                 + sample("<timeoffset>1</timeoffset><lat>47.1</lat><lon>8</lon>")));
    ASSERT_EQ(result.routes.size(), 1);
    QList<Location> locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 2);
    // The sample at offset 2 stays and the later one at offset 1 goes: samples are not sorted by
    // time, which would have put 47.1 here.
    EXPECT_DOUBLE_EQ(locations.at(1).coordinate().latitude, 47.2);

    // Without a start and without offsets every sample has the same time: all kept, untimed.
    result = parse(importer, workout(sample("<lat>47</lat><lon>8</lon>") + sample("<lat>47.1</lat><lon>8</lon>")
                                         + sample("<lat>47.2</lat><lon>8</lon>"),
                                     ""));
    ASSERT_EQ(result.routes.size(), 1);
    locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 3);
    // Dropping samples that do not advance would leave one of the three. The times are given up
    // instead, and the course keeps its points.
    EXPECT_FALSE(locations.first().timestamp());

    // A single sample without start counts from the reference date.
    result = parse(importer, workout(sample("<timeoffset>3</timeoffset><lat>47</lat><lon>8</lon>"), ""));
    ASSERT_EQ(result.routes.size(), 1);
    // One sample has no other time to clash with, so it keeps its own: offset 3 is three seconds
    // after the reference date.
    EXPECT_EQ(result.routes.first()->courseLocations()->first().timestamp()->timeIntervalSinceReferenceDate(), 3);
}

TEST(PWXDocumentImporterTest, filesWithoutWorkoutsGiveNoRoutesAndNoError)
{
    PWXDocumentImporter importer;
    const QByteArray complete = workout(sample("<lat>47</lat><lon>8</lon>"));
    // Cutting six bytes removes exactly the closing </pwx>, so a complete workout in a document
    // that is not well-formed gives no route either. The later inputs are well-formed but have
    // another root, no samples, or no sample with a latitude.
    const QList<QByteArray> inputs = {
        QByteArray(""), QByteArray("not xml"), complete.left(complete.size() - 6), QByteArray("<pwx/>"),
        QByteArray("<other><workout>") + sample("<lat>47</lat><lon>8</lon>") + "</workout></other>",
        workout(""), workout(sample("<lon>8</lon>")),
    };
    for (const QByteArray &data : inputs) {
        const ParseResult result = parse(importer, data);
        // The handler is called once even when there is nothing to hand over, so a caller waiting
        // for the answer gets one.
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty()) << data.constData();
        EXPECT_TRUE(result.error.isNull()) << data.constData();
    }
    // Without a namespace it reads as with one.
    EXPECT_EQ(parse(importer, QByteArray(complete).replace(" xmlns=\"http://www.peaksware.com/PWX/1/0\"", "")).routes.size(), 1);

    OutputCapture capture;
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    // One call lacks several arguments, and the loop below expects a report for each of three: the
    // checks do not stop at the first failure.
    importer.parseRoutesFromData(QByteArray(), QString(), std::nullopt, nullptr);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("NOT YET IMPLEMENTED"));
    for (const char *name : {"data", "identifierPrefix", "creationDate"})
        EXPECT_TRUE(reports.contains(QByteArray("#ensure failed for ") + name + " != nil")) << name;
    // Both calls must answer the same instance.
    EXPECT_EQ(PWXDocumentImporter::sharedDocumentImporter(), PWXDocumentImporter::sharedDocumentImporter());
}

} // namespace PWXDocumentImporterTests
