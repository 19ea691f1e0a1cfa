/*
 * Finds or creates the network objects that stand for OSM nodes and ways, asking the cache first,
 * then the network, and creating only when an add method is reached. Nodes are matched by
 * distance, ways by an identifier derived from the OSM object. Adding a way first validates its
 * nodes and course, then resolves its two end nodes, then adds the path and its profile, so a
 * rejected course changes nothing in the network. Both caches are keyed by OSM identifier and are
 * filled by look-ups as well as by additions.
 */
#include "OSMTrackNetworkImporter.h"

#include "OSMNetworkModelManager.h"
#include "OSMNode.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TrackNetworkModelManager.h"

#include <functional>

OSMTrackNetworkImporter::OSMTrackNetworkImporter(const std::shared_ptr<TrackNetworkModelManager> &model) : _model(model) {}

OSMTrackNetworkImporter::~OSMTrackNetworkImporter() = default;

// Forgets the pairings without touching the network. The caches own their objects through shared
// pointers, so until this call a location or path stays alive here even if nothing else holds it.
void OSMTrackNetworkImporter::flush()
{
    _osmNodeIDToModelLocation.clear();
    _osmWayIDToModelPath.clear();
}

// The weak pointer is locked once per call, and the shared pointer handed back keeps the manager
// alive while the calling method works with it. A null node is caught before the manager is looked
// at.
std::shared_ptr<TrackNetworkModelManager> OSMTrackNetworkImporter::checkedModel(const OSMNodePtr &osmNode)
{
    if (!HVEnsureNotNil(osmNode))
        return nullptr;
    auto model = _model.lock();
    HVEnsureNotNil(model);
    return model;
}

std::shared_ptr<TrackNetworkModelManager> OSMTrackNetworkImporter::checkedModel(const OSMWayPtr &osmWay)
{
    if (!HVEnsureNotNil(osmWay))
        return nullptr;
    auto model = _model.lock();
    HVEnsureNotNil(model);
    return model;
}

// Each way type sets its own bit independently, so types combine: motorized and foot give 128 | 1
// = 129, bike and foot give 16 | 1 = 17, and a way with none of the three gives 0.
quint64 OSMTrackNetworkImporter::qualifiedActivitiesForWayTypes(OSMWayTypes wayTypes)
{
    quint64 activities = 0;
    if (wayTypes & OSMWayTypeMotorized)
        activities |= 128;
    if (wayTypes & OSMWayTypeBike)
        activities |= 16;
    if (wayTypes & OSMWayTypeFoot)
        activities |= 1;
    return activities;
}

// ---- Nodes ----

std::shared_ptr<TNLocation> OSMTrackNetworkImporter::modelLocationForOSMNode(const OSMNodePtr &osmNode)
{
    const auto model = checkedModel(osmNode);
    if (!model)
        return nullptr;
    // An unknown identifier gives a null pointer and falls through to the search. A hit is
    // returned as it is: neither the distance nor the object's presence in the network is checked
    // again.
    if (auto cached = _osmNodeIDToModelLocation.value(osmNode->identifier()))
        return cached;
    // The network's look-up answers the nearest location of a wider box: only one within the
    // accuracy stands for the node, or distinct nodes would share a location.
    auto location = model->locationAtCoordinate(osmNode->coordinate(), NodeAccuracy);
    // With the accuracy of 3 m, a location 2 m away is taken for the node, while one 5 m away is
    // dropped and the node counts as not found. Nothing is cached in that case, so a later call
    // searches again.
    if (location && GeoLocationCoordinate2DDistance(location->coordinate(), osmNode->coordinate()) > NodeAccuracy)
        location.reset();
    if (location)
        _osmNodeIDToModelLocation.insert(osmNode->identifier(), location);
    return location;
}

std::shared_ptr<TNLocation> OSMTrackNetworkImporter::addModelLocationForOSMNode(const OSMNodePtr &osmNode)
{
    const auto model = checkedModel(osmNode);
    if (!model)
        return nullptr;
    // Tested before anything is added, so a node without a storable position leaves the network
    // and the cache as they were.
    if (!TrackNetworkModelManager::isStorableCoordinate(osmNode->coordinate())) {
        HVDebugBreak(QStringLiteral("OSM node %1 has no position: %2, %3")
                         .arg(osmNode->identifier())
                         .arg(osmNode->coordinate().latitude)
                         .arg(osmNode->coordinate().longitude));
        return nullptr;
    }
    // Callers are expected to have looked first. The outcome of the check is not used: a new
    // location is added even if the look-up finds one, and the insert below then replaces whatever
    // that look-up cached.
    HVEnsureNil(modelLocationForOSMNode(osmNode));
    auto result = model->addLocationAtCoordinate(osmNode->coordinate());
    if (!HVEnsureNotNil(result))
        return nullptr;
    result->setIdentifier(OSMNetworkModelManager::modelIdentifierForType(QStringLiteral("node"), osmNode->identifier()));
    // Cached at once, so the next way that ends at this node gets the same location without a
    // search by distance.
    _osmNodeIDToModelLocation.insert(osmNode->identifier(), result);
    return result;
}

std::shared_ptr<TNLocation> OSMTrackNetworkImporter::modelLocationForOSMNode(const OSMNodePtr &osmNode, bool)
{
    if (!checkedModel(osmNode))
        return nullptr;
    // Looking before adding meets the expectation of addModelLocationForOSMNode, whose own look-up
    // then finds nothing.
    auto result = modelLocationForOSMNode(osmNode);
    if (!result)
        result = addModelLocationForOSMNode(osmNode);
    HVEnsureNotNil(result);
    return result;
}

// ---- Ways ----

std::shared_ptr<TNPath> OSMTrackNetworkImporter::modelPathForOSMWay(const OSMWayPtr &osmWay)
{
    const auto model = checkedModel(osmWay);
    if (!model)
        return nullptr;
    if (auto cached = _osmWayIDToModelPath.value(osmWay->identifier()))
        return cached;
    const QString identifier = OSMNetworkModelManager::modelIdentifierForOSMObject(osmWay.get());
    // A way the network does not know is an ordinary answer here: null is returned without a
    // report, and nothing is cached, so the way can be found once it has been added.
    if (!model->hasPathWithIdentifier(identifier))
        return nullptr;
    auto path = model->pathWithIdentifier(identifier);
    if (path)
        _osmWayIDToModelPath.insert(osmWay->identifier(), path);
    return path;
}

std::shared_ptr<TNPath> OSMTrackNetworkImporter::addModelPathForOSMWay(const OSMWayPtr &osmWay)
{
    const auto model = checkedModel(osmWay);
    if (!model)
        return nullptr;
    const auto &osmNodes = osmWay->nodes();
    if (osmNodes.empty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "osmNodes not empty");
        return nullptr;
    }
    // One node gives no path, since a path needs a first and a last one. All tests on nodes and
    // course come before the end nodes are resolved, because resolving them may add locations to
    // the network.
    if (!hvdebug::compareIntegers(osmNodes.size(), 1, std::greater<long long>(), "osmNodes.count", ">", "1", HV_CHECK_SITE(false)))
        return nullptr;
    const QList<CLLocation> &course = osmWay->course();
    if (course.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "osmWay.course not empty");
        return nullptr;
    }
    if (!hvdebug::compareIntegers(course.size(), 2, std::greater_equal<long long>(), "osmWay.course.count", ">=", "2",
                                  HV_CHECK_SITE(false)))
        return nullptr;
    // A way with a point that is no position becomes no path, and leaves no end node behind:
    // the network's other ways are not touched by it.
    for (const CLLocation &location : course)
        if (!TrackNetworkModelManager::isStorableCoordinate(location.coordinate())) {
            HVDebugBreak(QStringLiteral("OSM way %1 has a point that is no position: %2, %3")
                             .arg(osmWay->identifier())
                             .arg(location.coordinate().latitude)
                             .arg(location.coordinate().longitude));
            return nullptr;
        }
    // The two end locations are made sure of here and are not passed on to the path, which is
    // built from the course alone. For a closed way, whose first and last node are the same, the
    // second call gets the location cached by the first.
    const auto firstModelLocation = modelLocationForOSMNode(osmNodes.front(), true);
    if (!HVEnsureNotNil(firstModelLocation))
        return nullptr;
    const auto lastModelLocation = modelLocationForOSMNode(osmNodes.back(), true);
    if (!HVEnsureNotNil(lastModelLocation))
        return nullptr;
    // Null here means that the course is present already, not that something failed, and it comes
    // without a report. The end locations have been found or added by this point and stay.
    if (model->hasPathWithCourseLocations(course))
        return nullptr;
    auto path = model->addPathWithCourseLocations(course);
    if (!HVEnsureNotNil(path))
        return nullptr;
    // The same derived identifier is what modelPathForOSMWay searches for, so the path can still
    // be found after flush() has emptied the cache.
    path->setIdentifier(OSMNetworkModelManager::modelIdentifierForOSMObject(osmWay.get()));
    appendProfilesToPath(path, osmWay);
    _osmWayIDToModelPath.insert(osmWay->identifier(), path);
    return path;
}

void OSMTrackNetworkImporter::appendProfilesToPath(const std::shared_ptr<TNPath> &path, const OSMWayPtr &osmWay)
{
    if (!HVEnsureNotNil(path) || !checkedModel(osmWay))
        return;
    const auto profile = path->addPathProfileToModel();
    if (!HVEnsureNotNil(profile))
        return;
    profile->setValueForKey(TNPathProfile::TNPathProfileAccessibilityArbitrary(), QStringLiteral("accessibility"));
    // The activities are stored as one combined number: a way for bikes and walkers gets 17.
    profile->setValueForKey(qint64(qualifiedActivitiesForWayTypes(osmWay->wayTypes())), QStringLiteral("qualifiedForActivities"));
}

bool OSMTrackNetworkImporter::hasModelSubPathsForOSMWay(const OSMWayPtr &osmWay, const GeoLocationRegion &coordinateRegion)
{
    const auto model = checkedModel(osmWay);
    if (!model)
        return false;
    // Asks the network each time and leaves the path cache alone. A path whose identifier equals
    // the way's counts as well as one that continues it, and without a way or a manager the answer
    // is false.
    const QString identifier = OSMNetworkModelManager::modelIdentifierForOSMObject(osmWay.get());
    for (const auto &path : model->pathsIntersectingRegion(coordinateRegion))
        if (path && path->identifier().startsWith(identifier))
            return true;
    return false;
}
