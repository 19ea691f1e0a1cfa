/*
 * Reads workouts into plain structures first and turns them into routes afterwards. The reading
 * half keeps texts and optional numbers without judging them; the judging half combines start time
 * and offsets, drops unusable samples and builds the locations. Because the document is read to
 * its end before conversion starts, input that is not well-formed yields no routes at all, not a
 * shortened one.
 */
#include "PWXDocumentImporter.h"

#include "Date+GMTDateScanners.h"
#include "DocumentImporterSupport.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <mutex>

using platform::Date;
using platform::Location;

namespace PWXDocumentImporterFile {

const auto registration = platform::ClassRegistration<PWXDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("PWXDocumentImporter"));

} // namespace PWXDocumentImporterFile


// The first call builds the instance; callers arriving at the same time on other threads wait for
// it and then get the same object.
std::shared_ptr<PWXDocumentImporter> PWXDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<PWXDocumentImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<PWXDocumentImporter>(); });
    return shared;
}

// Looks at the direct children only, in whatever order they come. A repeated element overwrites
// the earlier value, even with nothing: a second "lat" that is no number clears the first.
PWXDocumentImporter::Sample PWXDocumentImporter::readSample(DocumentImporterEventReader &reader)
{
    Sample sample;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("lat")) {
            // Kept apart from the value so that a sample without the element can be told from one
            // whose text is no number; locationsForWorkout treats the two differently.
            sample.hasLatitudeElement = true;
            sample.latitude = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("lon")) {
            sample.longitude = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("alt")) {
            sample.altitude = DocumentImporterEventReader::numberOfText(reader.readText());
        } else if (reader.isStep("timeoffset")) {
            sample.timeOffset = DocumentImporterEventReader::numberOfText(reader.readText());
        }
    }
    return sample;
}

PWXDocumentImporter::Workout PWXDocumentImporter::readWorkout(DocumentImporterEventReader &reader)
{
    Workout workout;
    // The sample reader consumes its element's children before this loop goes on, so the loop sees
    // "time" and "sample" of the workout itself and not the values inside a sample.
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("time"))
            workout.startTime = reader.readText();
        else if (reader.isStep("sample"))
            workout.samples << readSample(reader);
    }
    return workout;
}

PWXDocumentImporter::Document PWXDocumentImporter::readDocument(const QByteArray &data)
{
    Document document;
    DocumentImporterEventReader reader(data);
    if (reader.toFirstElement() && reader.isStep("pwx")) {
        while (reader.toNextChild(0))
            if (reader.isStep("workout"))
                document.workouts << readWorkout(reader);
    }
    // A parsed tree would hold nothing of bytes that break off anywhere.
    if (!reader.readToEnd())
        return Document{{}, false};
    return document;
}

QList<Location> PWXDocumentImporter::locationsForWorkout(const Workout &workout)
{
    // Seconds since the reference date; a missing or unreadable start counts from it.
    const std::optional<Date> start = workout.startTime.isNull()
                                          ? std::nullopt
                                          : GMTDateScanners::dateWithISO8601DateString(workout.startTime);
    // A start of 10:00:00 and an offset of 90 put a sample at 10:01:30. Without a readable start
    // the same sample lies 90 seconds after the reference date, so the spacing between samples
    // survives although the date means nothing.
    const double startTime = start ? start->timeIntervalSinceReferenceDate() : 0;
    QList<Location> locations;
    for (const Sample &sample : workout.samples) {
        // A sample without any latitude element is passed over silently, whereas one with a
        // latitude element but no usable coordinate is reported below.
        if (!sample.hasLatitudeElement)
            continue;
        // Also guards the dereferences further down: both numbers must be present to get past this
        // test.
        if (!DocumentImporterSupport::isUsableCoordinate(sample.latitude, sample.longitude)) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(coordinate)")));
            continue;
        }
        // A sample without an offset gets the start time itself, so several such samples share one
        // time.
        const Date time(startTime + sample.timeOffset.value_or(0));
        // An offset no clock reaches is garbage, not a time.
        if (time < Date::distantPast() || time > Date::distantFuture())
            continue;
        locations << Location({*sample.latitude, *sample.longitude}, DocumentImporterSupport::altitudeOrNoValue(sample.altitude),
                              0, 0, time);
    }
    return locations;
}

void PWXDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    TNImportRouteList routes;
    const Document document = readDocument(data);
    const TNImportRoutePtr metadata = DocumentImporterSupport::templateRoute(identifierPrefix, creationDate);
    for (const Workout &workout : document.workouts) {
        // Title and dates come from the template, that is from the file; the workout's start time
        // affects only the times of its locations.
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
        const QList<Location> locations = locationsForWorkout(workout);
        if (locations.isEmpty())
            continue;
        // Ordering happens here, since locationsForWorkout keeps the order of the document.
        route->setCourseLocations(sortedLocationsForLocations(locations));
        routes << route;
    }
    // Called with an empty list as well, so a caller that waits for the result is answered for
    // unreadable input too.
    if (block)
        block(routes, platform::Error());
}

std::optional<platform::XMLDocument> PWXDocumentImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                   const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    return std::nullopt;
}
