/*
 * Lists a document's routes as sync items and, on the way, makes their identifiers unique. The
 * model controller is set before awake, which checks for it, and is dropped again in dispose. A
 * listing walks a snapshot of the routes, renames repeats in the model itself, and hands the
 * finished items to the completion before returning.
 */
#include "MRRouteSyncClient.h"

#include "HVDebug.h"
#include "HVSyncMetadata.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include <QSet>

MRRouteSyncClient::MRRouteSyncClient() = default;
MRRouteSyncClient::~MRRouteSyncClient() = default;

void MRRouteSyncClient::awake()
{
    HVSyncAbstractClient::awake();
    hvdebug::checkNil(modelController(), false, "self.modelController", "", HV_CHECK_SITE(true));
}

void MRRouteSyncClient::dispose()
{
    HVSyncAbstractClient::dispose();
    _modelController.reset();
}

void MRRouteSyncClient::metadataItemsForSynchronization(const ItemsCompletion &completion)
{
    if (!isAwake())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.isAwake");
    // The local shared pointer keeps the controller alive through the walk; if it has already
    // expired, the completion still runs, with an empty list.
    const std::shared_ptr<MRModelController> controller = modelController();
    // A copy: renaming a route below must not disturb the walk over the model's list.
    const MRModelController::Routes routes = controller ? controller->routes() : MRModelController::Routes();
    const std::weak_ptr<HVSyncDataSource> source = selfDataSource();
    QSet<QString> listed;
    Items items;
    items.reserve(routes.size());
    for (const std::shared_ptr<MRRoute> &route : routes) {
        if (!route)
            continue;
        // The first route of an identifier keeps it; each later one gets a fresh one.
        while (listed.contains(route->identifier()))
            route->setDefaultIdentifier();
        const QString identifier = route->identifier();
        listed.insert(identifier);
        auto item = std::make_shared<HVSyncMetadata>();
        item->configureForAwake([&] {
            item->setSignature(identifier);
            // Read after any renaming, so signature and date describe the same state of the route.
            item->setModificationDate(route->lastModifiedDate());
            item->setSource(source);
            item->setPath(QStringLiteral("mrv://%1").arg(identifier));
            item->setRepresentedObject(route);
        });
        items.append(item);
    }
    if (completion)
        completion(items, platform::Error());
}
