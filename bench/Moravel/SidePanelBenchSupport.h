#pragma once

// What the side-panel benchmarks share: a route document with a map view, as the document window
// gives its panels, and the panel's view shown at a side panel's size, so that its table lays out
// and paints its rows as on screen.

#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "GeoViewPackage/MapView.h"

#include "Platform/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace sidepanelbench {

class PanelDocument
{
public:
    PanelDocument()
    {
        // The panels' texts come from the application's tables.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        map.resize(800, 600);
        document->setMapView(&map);
    }
    ~PanelDocument()
    {
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        platform::Bundle::setMainBundleName({});
    }
    PanelDocument(const PanelDocument &) = delete;
    PanelDocument &operator=(const PanelDocument &) = delete;

    MapView map;
    std::shared_ptr<MyDocument> document = MyDocument::create();
};

// Shows the panel's view on its own at the width of the document window's left column.
inline void showPanelView(QWidget *view)
{
    if (!view)
        return;
    view->resize(320, 700);
    view->show();
    QCoreApplication::processEvents();
}

// Lets the panel's table paint what the measured work changed, outside the timing.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace sidepanelbench
