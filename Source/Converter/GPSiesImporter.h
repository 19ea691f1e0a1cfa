#pragma once

#include "AbstractRouteWebImporter.h"

// The importer of GPSies: lists by centre or bounding box from the portal's web API (XML),
// routes as KML files.
class GPSiesImporter : public AbstractRouteWebImporter
{
public:
    // User defaults: the web API's base address ("https://host"), the web domain shown after
    // comments, and the application's API key.
    static inline const QString BaseAddressDefaultsKey = QStringLiteral("GPSiesImporterBaseAddress");
    static inline const QString WebDomainDefaultsKey = QStringLiteral("GPSiesImporterWebDomain");
    static inline const QString APIKeyDefaultsKey = QStringLiteral("GPSiesImporterAPIKey");
    static void registerDefaults();

    GPSiesImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                   const std::shared_ptr<HVCache> &lookupContext);

    QString className() const override { return QStringLiteral("GPSiesImporter"); }
    void performLoadList() override;
    // A file that is not XML is reported with the parser's error; one without route is not.
    void performLoadRoute() override;

    // The list address of the lookup context; invalid when the context has neither a centre
    // nor a bounding box.
    QUrl listURL() const override;
};
