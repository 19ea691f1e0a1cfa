/*
 * Lists the contents of a GPX file and decodes a listed element into workouts, routes and lap
 * points. loadList parses the file, stores its date and laps, and picks one of three listings: the
 * whole file as one activity, one item per track, or one item per route. Each item carries its XML
 * element, which loadContentItem later hands to MRGPXExchange. The file's laps pass between the
 * two steps through a field guarded by a lock, so loadList has to store them before an item can be
 * split by them.
 */
#include "GPXHistoryImporter.h"

#include "HistoryImporterXML.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "Converter/MRGPXExchange.h"

#include "HVDebug.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/FileManager.h"

#include <QFileInfo>

using namespace HistoryImporterXML;

GPXHistoryImporter::GPXHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    // Lower case makes "Tour.GPX" pass as well.
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    if (extension != QLatin1String("gpx"))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [extension isEqualToString:@\"gpx\"]");
    setContext(context);
    setController(controller);
}

// Returns a copy made under the lock, so the caller can walk through the laps without holding it.
QList<std::shared_ptr<MRWorkoutLap>> GPXHistoryImporter::laps() const
{
    std::lock_guard lock(_fieldsLock);
    return _laps;
}

std::optional<platform::Date> GPXHistoryImporter::fileDate() const
{
    std::lock_guard lock(_fieldsLock);
    return _fileDate;
}

void GPXHistoryImporter::loadList()
{
    const QString path = context().toString();
    const platform::XMLDocument document = parseFile(path);
    setXmldocument(document);
    const platform::XMLElement root = document.isNull() ? platform::XMLElement() : document.rootElement();
    // The time written in the file comes first; the file system is asked only when it is missing.
    std::optional<platform::Date> date = root.isNull() ? std::nullopt : dateAt(root, QStringLiteral("/gpx/metadata/time"));

    const QList<platform::XMLElement> gpxNodes = elements(root, QStringLiteral("/gpx"));
    const platform::XMLElement gpx = gpxNodes.isEmpty() ? platform::XMLElement() : gpxNodes.last();
    const QList<platform::XMLElement> tracks = elements(root, QStringLiteral("/gpx/trk"));
    const QList<platform::XMLElement> routes = elements(root, QStringLiteral("/gpx/rte"));
    // The root is the "gpx" element itself: "./gpx/extensions" of the document.
    const QList<platform::XMLElement> extensions = elements(root, QStringLiteral("/gpx/extensions"));
    // An activity file is known by a version text in its last extensions element. The emptiness
    // test has to come first, because last() must not be called on an empty list.
    const bool isActivityFile =
        !extensions.isEmpty()
        && !HVKitCoreAdditions::stringForTagInXPath(extensions.last(), QString(), QStringLiteral("abvio:xmlVersion")).isNull();
    if (!date) {
        // A file that does not say when it was written is dated by the file system; a creation
        // time the file system does not keep falls back to the modification time.
        const QFileInfo info(path);
        const QDateTime birth = info.birthTime();
        const QDateTime when = birth.isValid() ? birth : info.lastModified();
        if (when.isValid())
            date = platform::Date::fromDateTime(when);
    }
    {
        // The date is stored before the listings below, which use it for items without a time of
        // their own. The lock is released at the end of this block, as fileDate() takes it again.
        std::lock_guard lock(_fieldsLock);
        _fileDate = date;
    }

    // Only one listing runs. A file with both tracks and routes gives items for its tracks alone,
    // and routes count only when there are no tracks.
    if (isActivityFile && !gpx.isNull())
        loadActivityListFromGPXNode(gpx);
    else if (!tracks.isEmpty())
        loadTrackListFromTrackNodes(tracks);
    else
        loadTrackListFromRouteNodes(routes);

    if (!document.isNull()) {
        const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
        // Decoded outside the lock, which is then held just for the assignment. loadContentItem
        // reads these laps to split workouts that have none.
        const auto fileLaps = exchange.unarchiveWorkoutLapsFromGPXDocument(document);
        {
            std::lock_guard lock(_fieldsLock);
            _laps = fileLaps;
        }
        // Waypoints belong to the file, not to one item, so they are delivered at once instead of
        // waiting for an item to be loaded.
        MRImportResult wayPoints;
        wayPoints.waypoints = exchange.unarchiveWayPointsFromGPXDocument(document);
        if (!wayPoints.waypoints.isEmpty())
            addImportDict(wayPoints);
    }
}

// Makes a single item for the file, however many tracks it has, with the whole "gpx" element as
// its data. It is dated by a first track point, or else by the metadata.
void GPXHistoryImporter::loadActivityListFromGPXNode(const platform::XMLElement &gpx)
{
    auto item = MRImportItem::importItem();
    std::optional<platform::Date> date = dateAt(gpx, QStringLiteral("./trk/trkseg/trkpt[1]/time"));
    if (!date)
        date = dateAt(gpx, QStringLiteral("./metadata/time"));
    item->setDate(date);
    item->setDecodeData(QVariant::fromValue(gpx));
    item->setDataType(ActivityDataType);
    item->setIdentifier(QFileInfo(context().toString()).fileName());
    // Starts from the items already scheduled and stores the longer list back, so earlier items
    // are kept.
    ItemList items = scheduledItems();
    items.append(item);
    setScheduledItems(items);
    addRouteItems(items);
}

// Gives each track its own item. The date is looked for in three places: the first track point,
// the first data point of the segment's extensions, and last the file date.
void GPXHistoryImporter::loadTrackListFromTrackNodes(const QList<platform::XMLElement> &tracks)
{
    ItemList items = scheduledItems();
    const QString fileName = QFileInfo(context().toString()).fileName();
    int index = 0;
    for (const platform::XMLElement &track : tracks) {
        auto item = MRImportItem::importItem();
        std::optional<platform::Date> date = dateAt(track, QStringLiteral("./trkseg/trkpt[1]/time"));
        if (!date) {
            const platform::XMLElement dataPoint = firstElement(track, QStringLiteral("./trkseg/extensions/gpxdata:dataPt[1]"));
            date = dataPoint.isNull() ? std::nullopt : dateAt(dataPoint, QStringLiteral("./time"));
        }
        if (!date)
            date = fileDate();
        item->setDate(date);
        item->setDecodeData(QVariant::fromValue(track));
        item->setDataType(TrackDataType);
        // The counter is raised before use, so the tracks of "run.gpx" become "run.gpx#1",
        // "run.gpx#2" and so on.
        item->setIdentifier(QStringLiteral("%1#%2").arg(fileName).arg(++index));
        items.append(item);
    }
    setScheduledItems(items);
    addRouteItems(items);
}

void GPXHistoryImporter::loadTrackListFromRouteNodes(const QList<platform::XMLElement> &routes)
{
    ItemList items = scheduledItems();
    const QString fileName = QFileInfo(context().toString()).fileName();
    int index = 0;
    for (const platform::XMLElement &route : routes) {
        auto item = MRImportItem::importItem();
        // Routes are not searched for times of their own, so the items of one file share its date.
        item->setDate(fileDate());
        item->setDecodeData(QVariant::fromValue(route));
        // The "r" keeps route identifiers apart from track identifiers: "run.gpx#r1" against
        // "run.gpx#1". No data type is set, so loadContentItem takes its general path for these
        // items.
        item->setIdentifier(QStringLiteral("%1#r%2").arg(fileName).arg(++index));
        items.append(item);
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> GPXHistoryImporter::loadContentItem(const ItemPtr &item)
{
    if (!item)
        return std::nullopt;
    // value() gives a default element when the item holds some other type, and the null test below
    // turns that into no result.
    const platform::XMLElement node = item->decodeData().value<platform::XMLElement>();
    if (node.isNull())
        return std::nullopt;
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    // An activity is decoded as a whole by the exchange; the splitting by file laps below does not
    // apply to it.
    if (item->dataType() == ActivityDataType)
        return exchange.unarchiveFromGPXActivity(node);

    MRImportResult result;
    // Workouts are tried first. Only when the element yields none is it read as bare tracks in the
    // other branch.
    const QList<std::shared_ptr<MRWorkout>> decoded = exchange.unarchiveWorkoutsFromGPXTrackNode(node);
    if (!decoded.isEmpty()) {
        const auto fileLaps = laps();
        for (const auto &workout : decoded) {
            // A workout's own laps win over those of the file, and without file laps there is
            // nothing to split by.
            if (workout->hasLaps() || fileLaps.isEmpty()) {
                result.workouts.append(workout);
                continue;
            }
            // If no split comes back, the undivided workout is kept, so none is lost.
            const auto splitted = workout->workoutSplittedForLaps(fileLaps);
            result.workouts.append(splitted ? splitted : workout);
        }
        // Routes and lap points are taken from the final list, so this has to follow the loop;
        // otherwise they would belong to workouts from before the split.
        result.routes = exchange.routesForWorkouts(result.workouts);
        result.lappoints = exchange.lapTrackPointsForWorkouts(result.workouts);
    } else {
        for (const auto &track : exchange.unarchiveTracksFromGPXWithNode(node)) {
            if (!track || track->count() == 0)
                continue;
            const auto route = MRRoute::routeWithTrack(track);
            const auto workout = MRWorkout::workoutWithTrack(track.get());
            // A track adds a route and a workout together or neither, so the two lists stay the
            // same length in this branch.
            if (!route || !workout)
                continue;
            route->setWorkout(workout);
            result.routes.append(route);
            result.workouts.append(workout);
        }
    }
    // An element with nothing usable is reported as no result rather than as an empty one.
    if (result.isEmpty())
        return std::nullopt;
    return result;
}
