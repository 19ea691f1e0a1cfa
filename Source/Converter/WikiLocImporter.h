#pragma once

#include "AbstractRouteWebImporter.h"

// The importer of Wikiloc: the list is read out of the site's search page (text of
// "key":value pairs), routes are the site's KML downloads, whose description holds a short
// text that becomes the comment.
class WikiLocImporter : public AbstractRouteWebImporter
{
public:
    // User defaults: the web site's base address ("https://host") and the web domain shown
    // after comments.
    static inline const QString BaseAddressDefaultsKey = QStringLiteral("WikiLocImporterBaseAddress");
    static inline const QString WebDomainDefaultsKey = QStringLiteral("WikiLocImporterWebDomain");
    static void registerDefaults();

    WikiLocImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                    const std::shared_ptr<HVCache> &lookupContext);

    QString className() const override { return QStringLiteral("WikiLocImporter"); }
    void performLoadList() override;
    // Failures show nothing.
    void performLoadRoute() override;

    // The search address of the lookup context; invalid without a bounding box.
    QUrl listURL() const override;
    // The items of a search page; *filtered tells whether an entry fell outside the distance
    // limits (metres; a missing limit does not limit).
    QList<std::shared_ptr<MRImportItem>> itemsOfPage(const QString &page, double lowerLimit, double upperLimit,
                                                     bool *filtered) const;
    // The first non-empty text of a table cell spanning two columns in the route's HTML
    // description; empty when there is none.
    static QString shortDescription(const QString &html);
};
