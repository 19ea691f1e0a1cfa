#pragma once

#include "AbstractRouteWebImporter.h"

struct GeoPoint;
struct GeoRect;

// The importer of MyTrails: lists by bounding box (centre and radius) from the portal's web
// site (XML), routes as GPX files.
class MyTrailsImporter : public AbstractRouteWebImporter
{
public:
    // User defaults: the web site's base address ("https://host"), the web domain shown after
    // comments, and the application's API key.
    static inline const QString BaseAddressDefaultsKey = QStringLiteral("MyTrailsImporterBaseAddress");
    static inline const QString WebDomainDefaultsKey = QStringLiteral("MyTrailsImporterWebDomain");
    static inline const QString APIKeyDefaultsKey = QStringLiteral("MyTrailsImporterAPIKey");
    static void registerDefaults();

    MyTrailsImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                     const std::shared_ptr<HVCache> &lookupContext);

    QString className() const override { return QStringLiteral("MyTrailsImporter"); }
    void performLoadList() override;
    // Files that are not XML are reported, files without route are not.
    void performLoadRoute() override;

    // The centre of the box, and the larger of its width and height in kilometres; the missing
    // point and 0 for an empty or impossible box.
    static GeoPoint centerOfBox(const GeoRect &box, double *radiusKilometres);
    // The list address of the lookup context; invalid without a bounding box or with a centre.
    QUrl listURL() const override;
};
