// The links between road-network ways and the paths of the road-network store.

#include "OSMWay.h"

#include "OSMNetworkModelManager.h"
#include "OSMNode.h"
#include "TNLocation.h"
#include "TNPath.h"

#include "HVDebug.h"

#include "Platform/Store/ManagedObjectContext.h"

OSMWayPtr OSMWay::initWithModelPath(const std::shared_ptr<TNPath> &path)
{
    if (!HVEnsureNotNil(path))
        return nullptr;
    OSMWayPtr way = initWithIdentifier(OSMNetworkModelManager::osmIdentifierForModelIdentifier(path->identifier()));
    std::vector<OSMNodePtr> nodes;
    // Locations that yield no node are skipped, so the way may have fewer nodes than the path.
    for (const std::shared_ptr<TNLocation> &location : path->nodes())
        if (OSMNodePtr node = OSMNode::initWithModelLocation(location))
            nodes.push_back(std::move(node));
    way->appendNodes(nodes);
    // With the link set here, a later migrateToModelPath() with the same path returns early and
    // leaves the store untouched.
    way->_modelPath = path;
    return way;
}

bool OSMWay::updadeFromXMLNode(const platform::XMLElement &, platform::Error *)
{
    return true;
}

void OSMWay::migrateToModelPath(const std::shared_ptr<TNPath> &modelPath)
{
    if (!HVEnsureNotNil(modelPath))
        return;
    if (_modelPath) {
        if (_modelPath != modelPath)
            hvdebug::fail(HV_CHECK_SITE(false), "_modelPath == modelPath");
        return;
    }
    QList<std::shared_ptr<TNLocation>> locations;
    locations.reserve(qsizetype(_nodes.size()));
    for (const OSMNodePtr &osmNode : _nodes) {
        std::shared_ptr<TNLocation> location = osmNode->modelLocation();
        // A node without a store location is left out and the order of the others stays: a, b, c
        // with none for b gives a, c.
        if (!HVEnsureNotNil(location))
            continue;
        locations.append(std::move(location));
    }
    _modelPath = modelPath;
    const QString modelIdentifier = OSMNetworkModelManager::modelIdentifierForOSMObject(this);
    // Capturing by reference is sound because performBlockAndWait() returns only after the block
    // has run. A path with a context is changed through that context; one without is changed
    // directly.
    const auto link = [&] {
        modelPath->setIdentifier(modelIdentifier);
        modelPath->addPathNodes(locations);
    };
    if (platform::ManagedObjectContext *context = modelPath->managedObjectContext())
        context->performBlockAndWait(link);
    else
        link();
}
