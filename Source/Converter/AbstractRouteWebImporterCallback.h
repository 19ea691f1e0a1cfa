#pragma once

#include <QList>

#include <memory>

class AbstractRouteWebImporter;
class MRImportItem;

namespace platform {
class Error;
}

// What a route portal importer tells the panel that started it. The importers call these on
// the main thread only, each on a later turn of the main run loop than the one that produced the
// result.
class AbstractRouteWebImporterCallback
{
public:
    virtual ~AbstractRouteWebImporterCallback() = default;

    // A list answer has arrived; an empty list stands for an answer without routes.
    virtual void addImportElements(const QList<std::shared_ptr<MRImportItem>> &elements) = 0;
    // A route has been downloaded: the element holds the requested address (urlString) and the
    // route, and for some portals a comment.
    virtual void updateRouteForElement(const std::shared_ptr<MRImportItem> &element) = 0;
    // The importer's operation body has ended (its download usually still runs).
    virtual void finalizePerformOperation(const std::shared_ptr<AbstractRouteWebImporter> &importer) = 0;
    // Shows the error to the user; answers whether it was shown.
    virtual bool presentError(const platform::Error &error) = 0;
};
