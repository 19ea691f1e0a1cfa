// The links between road-network nodes and the locations of the road-network store.

#include "OSMNode.h"

#include "OSMErrors.h"
#include "OSMNetworkModelManager.h"
#include "TNLocation.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/XML/XMLElement.h"

namespace OSMNodeTrackNetwork {

// The altitude is read and written by key rather than through a typed accessor, because a null
// value under the key can stand for "no altitude".
const QString AltitudeKey = QStringLiteral("altitude");

// Runs the change on the queue of the object's context: store objects are changed only there.
void performOnContextOf(const TNLocation &location, const std::function<void()> &change)
{
    // The call waits until the change has run, so the callers' lambdas may capture locals by
    // reference. A location without a context has no queue to go to, and its change runs right
    // here.
    if (platform::ManagedObjectContext *context = location.managedObjectContext())
        context->performBlockAndWait(change);
    else
        change();
}

} // namespace OSMNodeTrackNetwork


OSMNodePtr OSMNode::initWithModelLocation(const std::shared_ptr<TNLocation> &location)
{
    if (!HVEnsureNotNil(location))
        return nullptr;
    const QString identifier = OSMNetworkModelManager::osmIdentifierForModelIdentifier(location->identifier());
    OSMNodePtr node = initWithIdentifier(identifier, location->coordinate());
    // Without this test a location that has no altitude would give the node a height of 0 instead
    // of none, since a null QVariant converts to 0.
    if (location->hasAltitude())
        node->_altitude = location->valueForKey(OSMNodeTrackNetwork::AltitudeKey).toDouble();
    // The link is set directly and starts out unmarked: the values have just come from the
    // location, so nothing needs to be written back.
    node->_modelLink = std::make_unique<ModelLink>();
    node->_modelLink->location = location;
    return node;
}

bool OSMNode::updadeFromXMLNode(const platform::XMLElement &element, platform::Error *error)
{
    const CLLocationCoordinate2D coordinate{element.attributeValue(QStringLiteral("lat")).toDouble(),
                                            element.attributeValue(QStringLiteral("lon")).toDouble()};
    // The check comes before any member is assigned, so a refused element cannot leave the node
    // half changed.
    if (!GeoLocationCoordinate2DIsValid(coordinate))
        return platform::setError(error, OSMErrors::createErrorWithReason(QStringLiteral("invalid node coordinate")));
    // The altitude stays: only the position was read.
    _coordinate = coordinate;
    // The cached point belongs to the old position; the void marker makes mapPoint() project the
    // new one.
    _mapPoint = MKMapPointVoid;
    return true;
}

std::shared_ptr<TNLocation> OSMNode::modelLocation() const
{
    return _modelLink ? _modelLink->location : nullptr;
}

bool OSMNode::needsUpdateModelLocation() const
{
    return _modelLink && _modelLink->needsUpdate;
}

void OSMNode::migrateToModelLocation(const std::shared_ptr<TNLocation> &location)
{
    if (!HVEnsureNotNil(location))
        return;
    const std::shared_ptr<TNLocation> linked = modelLocation();
    // Linking again to the same location passes both branches, so only the altitude is copied;
    // identifier and coordinate are written at the first link alone.
    if (linked && linked != location) {
        // A node mirrors one location for good; the one it has is brought up to date below.
        hvdebug::fail(HV_CHECK_SITE(false), "_modelLocation == location");
    } else if (!linked) {
        if (!_modelLink)
            _modelLink = std::make_unique<ModelLink>();
        _modelLink->location = location;
        const QString modelIdentifier = OSMNetworkModelManager::modelIdentifierForOSMObject(this);
        const CLLocationCoordinate2D coordinate = _coordinate;
        OSMNodeTrackNetwork::performOnContextOf(*location, [&] {
            location->setIdentifier(modelIdentifier);
            location->setCoordinate(coordinate);
        });
    }
    updateModelLocation();
}

void OSMNode::setNeedsUpdateModelLocation()
{
    // setAltitude() comes here for linked and unlinked nodes alike. Returning early keeps an
    // unlinked node from being reported as an error by updateModelLocation().
    if (!modelLocation())
        return;
    _modelLink->needsUpdate = true;
    updateModelLocation();
}

void OSMNode::updateModelLocation()
{
    const std::shared_ptr<TNLocation> location = modelLocation();
    if (!HVEnsureNotNil(location))
        return;
    // A missing altitude is written as a null value, which keeps it distinct from a height of 0.
    const QVariant altitude = _altitude ? QVariant(*_altitude) : QVariant();
    OSMNodeTrackNetwork::performOnContextOf(*location, [&] { location->setValueForKey(altitude, OSMNodeTrackNetwork::AltitudeKey); });
    // The mark is cleared only after the blocking write has returned.
    _modelLink->needsUpdate = false;
}
