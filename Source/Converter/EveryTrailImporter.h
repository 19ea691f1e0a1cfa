#pragma once

#include "AbstractRouteWebImporter.h"

// The importer of EveryTrail: lists by centre from the portal's API (XML), which takes the
// application's API account in the address; routes as GPX files.
//
// The account goes only to an https base address: with a plain http one, the search is refused
// with a line in the trace log and no request. The account's password is kept in the secret
// store (service "EveryTrailAPI", account the API user name), never in the defaults.
class EveryTrailImporter : public AbstractRouteWebImporter
{
public:
    // User defaults: the API's base address ("https://host"), the web domain shown after
    // comments, and the application's API user name.
    static inline const QString BaseAddressDefaultsKey = QStringLiteral("EveryTrailImporterBaseAddress");
    static inline const QString WebDomainDefaultsKey = QStringLiteral("EveryTrailImporterWebDomain");
    static inline const QString APIUserDefaultsKey = QStringLiteral("EveryTrailImporterAPIUser");
    static inline const QString APISecretService = QStringLiteral("EveryTrailAPI");
    static void registerDefaults();

    EveryTrailImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                       const std::shared_ptr<HVCache> &lookupContext);

    QString className() const override { return QStringLiteral("EveryTrailImporter"); }
    // The secret store is asked on the main thread, so the request starts from there.
    void performLoadList() override;
    // Files that are not XML, or hold no route, are reported.
    void performLoadRoute() override;

    // The list address of the lookup context, without the account; invalid without a centre.
    QUrl listURL() const override;

private:
    void fetchList(const QUrl &url);
};
