/*
 * Follows the two-pass importer scheme for KML files. loadList parses the file, keeps the document
 * and queues an item for each dated workout node; loadContentItem decodes an item's node and
 * derives routes and lap points from the workout. With the present paths and decoder neither pass
 * yields a workout.
 */
#include "KMLHistoryImporter.h"

#include "HistoryImporterXML.h"
#include "MRImportItem.h"
#include "MRWorkout.h"

#include "Converter/MRGPXExchange.h"

#include "HVDebug.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include <QFileInfo>

using namespace HistoryImporterXML;

namespace KMLHistoryImporterFile {
// Placeholders: no KML element has these names, so nothing is listed.
const QString WorkoutPath = QStringLiteral("./NOT_YET_IMPLEMENTED");
const QString DatePath = QStringLiteral("./NOT_YET_IMPLEMENZED");
// In seconds; a workout of exactly 60 is kept.
constexpr double MinimumDuration = 60;
} // namespace KMLHistoryImporterFile

KMLHistoryImporter::KMLHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    // Lower-casing the suffix lets "Ride.KML" pass as well.
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    if (extension != QLatin1String("kml"))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [extension isEqualToString:@\"kml\"]");
    setContext(context);
    setController(controller);
}

void KMLHistoryImporter::loadList()
{
    using namespace KMLHistoryImporterFile;
    const platform::XMLDocument document = parseFile(context().toString());
    setXmldocument(document);
    // A file that gives no document leaves a null root, whose search is meant to list nothing.
    const platform::XMLElement root = document.isNull() ? platform::XMLElement() : document.rootElement();
    // New items are added to those already scheduled, and the whole list is stored back after the
    // loop.
    ItemList items = scheduledItems();
    for (const platform::XMLElement &placemark : elements(root, QStringLiteral(".//Placemark"))) {
        for (const platform::XMLElement &node : elements(placemark, WorkoutPath)) {
            const QList<platform::XMLElement> dates = elements(node, DatePath);
            if (dates.isEmpty())
                continue;
            auto item = MRImportItem::importItem();
            // The path "." reads the date node itself; when a node has several dates, the first
            // one counts.
            item->setDate(HVKitCoreAdditions::dateForXPath(dates.first(), QStringLiteral(".")));
            // The item carries its XML node, which loadContentItem takes out again to decode.
            item->setDecodeData(QVariant::fromValue(node));
            items.append(item);
        }
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> KMLHistoryImporter::loadContentItem(const ItemPtr &item)
{
    if (!item) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for importItem");
        return std::nullopt;
    }
    std::shared_ptr<MRWorkout> workout;
    platform::Error error;
    // The order matters: the duration may be read only after decoding has succeeded and the
    // workout is known not to be null.
    if (!getWorkout(&workout, item->decodeData().value<platform::XMLElement>(), &error) || !workout
        || workout->duration() < KMLHistoryImporterFile::MinimumDuration)
        return std::nullopt;
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    MRImportResult result;
    result.workouts.append(workout);
    result.routes = exchange.routesForWorkouts(result.workouts);
    result.lappoints = exchange.lapTrackPointsForWorkouts(result.workouts);
    return result;
}

bool KMLHistoryImporter::getWorkout(std::shared_ptr<MRWorkout> *, const platform::XMLElement &, platform::Error *)
{
    hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for NOT_YET_IMPLEMENTED");
    return false;
}

void KMLHistoryImporter::dispose()
{
    // The parsed document is released before the base class clears its own state.
    setXmldocument(platform::XMLDocument());
    AbstractHistoryImporter::dispose();
}
