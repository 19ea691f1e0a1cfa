// libFuzzer target for the TCX parser and both readers built on it, the exchange converter's
// workouts and the track network's routes: any input must give values, workouts, routes,
// nothing or the parser's error, never a crash, a failed assertion, a hang or unbounded
// memory. TCX files come from devices and other programs, and the history importers read them
// on background threads, where a failure would take the application down. The saved inputs
// in corpus/TCXReader are replayed by the normal test suite too.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "DocumentImporterSupport.h"
#include "TCXDocumentImporter.h"
#include "TCXParser.h"
#include "TNImportRoute.h"

#include "Platform/Location/Location.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Sport names and the trace log look for the application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

namespace {

void checkWorkouts(const std::optional<MRImportResult> &result)
{
    if (!result)
        return;
    // A result is never empty.
    if (result->isEmpty())
        std::abort();
    for (const auto &workout : result->workouts)
        if (!std::isfinite(workout->distance()) || !std::isfinite(workout->duration()))
            std::abort();
    // A workout and its route hold each other until their owner disposes of them, as the
    // document does with what it imported.
    for (const auto &workout : result->workouts)
        workout->dispose();
    for (const auto &route : result->routes)
        route->dispose();
}

void checkRoutes(const TNImportRouteList &routes)
{
    // A route has a course, and only of usable positions.
    for (const auto &route : routes) {
        const auto locations = route->courseLocations();
        if (!locations || locations->isEmpty())
            std::abort();
        for (const platform::Location &location : *locations)
            if (!platform::locationCoordinate2DIsValid(location.coordinate()))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::XMLStreamReader events(input);
    TCXParser parser(events);
    TCXDocument document;
    if (!parser.readDocument(document)) {
        // What the parser drops, the converter reports as the same error.
        platform::Error error;
        if (MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(input, &error) || error.isNull())
            std::abort();
        return 0;
    }

    // The track network's routes of what stands where the schema puts it, then the
    // converter's workouts of everything (which uses the points up).
    TCXDocumentImporter importer;
    const auto metadata = DocumentImporterSupport::templateRoute(QStringLiteral("fuzz.tcx"), std::nullopt);
    QList<TCXActivity> activities;
    QList<TCXCourse> courses;
    for (const TCXActivity &activity : document.activities)
        if (activity.atSchemaPath)
            activities << activity;
    for (const TCXCourse &course : document.courses)
        if (course.atSchemaPath)
            courses << course;
    platform::Error error;
    checkRoutes(importer.routesForActivities(activities, *metadata, &error));
    checkRoutes(importer.routesForCourses(courses, *metadata, &error));
    checkWorkouts(MRGPXExchange::sharedInstance().unarchiveFromTCXDocument(std::move(document)));
    return 0;
}
