#pragma once

#include "Document/MRDocumentMap.h"

#include <QString>
#include <QStringList>

// The document's map with its zoom commands recorded by name instead of zooming, for tests that
// check which command a menu, the zoom bar or the context menu sends. A test's document answers
// one from makeMap.
class ZoomRecordingMap : public MRDocumentMap
{
public:
    ZoomRecordingMap(MyDocument &document, QStringList &zooms)
        : MRDocumentMap(document)
        , _zooms(zooms)
    {
    }
    void zoomIn(QObject *) override { _zooms << QStringLiteral("zoomIn"); }
    void zoomOut(QObject *) override { _zooms << QStringLiteral("zoomOut"); }
    void zoomToFit(QObject *) override { _zooms << QStringLiteral("zoomToFit"); }
    void zoomToHikingDetail(QObject *) override { _zooms << QStringLiteral("zoomToHikingDetail"); }
    void zoomToNaturalSize(QObject *) override { _zooms << QStringLiteral("zoomToNaturalSize"); }
    void zoomToOverviewSize(QObject *) override { _zooms << QStringLiteral("zoomToOverviewSize"); }
    void zoomToCurrentLocation(QObject *) override { _zooms << QStringLiteral("zoomToCurrentLocation"); }

private:
    QStringList &_zooms;
};
