#pragma once

#include "SidePanelTestSupport.h"
#include "Document/MRDocumentMap.h"
#include "Document/DocumentMessagesDouble.h"

#include "GeoViewPackage/ColourTilesServer.h"

#include "HVDownloadManager3.h"
#include "HVExtendedArrayController.h"
#include "HVNetworkMonitor.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Net/NetworkReachability.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A route document with a map view for the route editor tests, on the real clock: the download
// manager, the route finder and the elevation service answer through the main loop, which the
// tests run until the answers are in.
namespace routeeditortest {

// The route document with presented errors and assistance messages recorded instead of shown.
class EditorDocument : public sidepaneltest::PanelDocument
{
public:
    static std::shared_ptr<EditorDocument> make()
    {
        auto document = std::make_shared<EditorDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAssistanceMessage = [this](const QString &key) { assistanceMessages << key; };
        recording->onAssistanceMessageWithOption = [this](const QString &key, bool) { assistanceMessages << key; };
        return recording;
    }

    QStringList assistanceMessages;
};

class EditorDocumentFixture
{
public:
    EditorDocumentFixture()
    {
        // The panels' texts and images come from the application's bundle.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        document->panelHost().setPaneController(stack);
        map.setFrame(QRectF(0, 0, 800, 600));
        document->setMapView(&map);
        for (const auto &controller : {document->wayPointsController(), document->sectionsController()}) {
            controller->setAvoidsEmptySelection(false);
            controller->setSelectsInsertedObjects(false);
        }
    }
    ~EditorDocumentFixture()
    {
        HVDownloadManager3::mainManager()->cancel();
        moraveltest::runMainLoopFor(50);
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        platform::Bundle::setMainBundleName({});
    }

    // About 2.4 m a point around the centre: a route of a few hundred metres spans a hundred
    // points.
    void centerMap(const GeoPoint &center)
    {
        map.setZoomLevelCenterGeoPoint(2, center);
        map.updateDisplayGeoRect();
    }
    bool networkReachable() const
    {
        return moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; });
    }
    HVUndoManager *undoManager() const { return document->hvUndoManager().get(); }

    // The map's geometry comes from the installed tiles pipeline.
    ColourTilesServerScope tiles;
    MapView map;
    std::shared_ptr<sidepaneldoubles::PaneStackDouble> stack = std::make_shared<sidepaneldoubles::PaneStackDouble>();
    std::shared_ptr<EditorDocument> document = EditorDocument::make();
};

} // namespace routeeditortest
