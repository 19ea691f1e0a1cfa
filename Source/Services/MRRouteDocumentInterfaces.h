#pragma once

#include "MRDocumentMapDisplay.h"
#include "MRDocumentMessaging.h"
#include "MRDocumentModelAccess.h"
#include "MRDocumentWindowPanels.h"
#include "MRProgressIndicating.h"

#include "Platform/AppKit/Document.h"

#include <memory>

// The route document as the windows below it see it: the platform document (saving, errors,
// undo, change count) and the narrow interfaces of the route document, each nullptr when the
// document does not implement it. A plain value made from the document a window was given; it
// keeps nothing alive, so a window holds the document weakly as before.
struct MRRouteDocumentInterfaces
{
    platform::Document *document = nullptr;
    MRDocumentModelAccess *model = nullptr;
    MRDocumentMessaging *messages = nullptr;
    MRDocumentMapDisplay *map = nullptr;
    MRDocumentWindowPanels *window = nullptr;
    MRProgressIndicating *progress = nullptr;

    MRRouteDocumentInterfaces() = default;
    // Empty unless the document is a route document (implements the model access).
    explicit MRRouteDocumentInterfaces(platform::Document *routeDocument)
    {
        model = dynamic_cast<MRDocumentModelAccess *>(routeDocument);
        if (!model)
            return;
        document = routeDocument;
        messages = dynamic_cast<MRDocumentMessaging *>(routeDocument);
        map = dynamic_cast<MRDocumentMapDisplay *>(routeDocument);
        window = dynamic_cast<MRDocumentWindowPanels *>(routeDocument);
        progress = dynamic_cast<MRProgressIndicating *>(routeDocument);
    }
    explicit MRRouteDocumentInterfaces(const std::shared_ptr<platform::Document> &routeDocument)
        : MRRouteDocumentInterfaces(routeDocument.get())
    {
    }

    explicit operator bool() const { return document != nullptr; }
    bool operator==(const MRRouteDocumentInterfaces &other) const { return document == other.document; }
};
