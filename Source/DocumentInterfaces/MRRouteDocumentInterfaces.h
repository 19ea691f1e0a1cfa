#pragma once

#include "MRDocumentMapDisplay.h"
#include "MRDocumentMessaging.h"
#include "MRDocumentModelAccess.h"
#include "MRDocumentWindowPanels.h"
#include "MRProgressIndicating.h"
#include "MRRouteDocumentInterfaceSource.h"

#include "Platform/AppKit/Document.h"

#include <memory>

// The route document as the windows below it see it: the platform document (saving, errors,
// undo, change count) and the narrow interfaces of the route document, each answered by the
// object the document names for it. A plain value made from the document a window was given; it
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
    // Empty unless the document is a route document; the document says which of its objects
    // answers each interface.
    explicit MRRouteDocumentInterfaces(platform::Document *routeDocument)
    {
        if (auto *source = dynamic_cast<MRRouteDocumentInterfaceSource *>(routeDocument))
            *this = source->routeDocumentInterfaces();
    }
    explicit MRRouteDocumentInterfaces(const std::shared_ptr<platform::Document> &routeDocument)
        : MRRouteDocumentInterfaces(routeDocument.get())
    {
    }

    explicit operator bool() const { return document != nullptr; }
    bool operator==(const MRRouteDocumentInterfaces &other) const { return document == other.document; }
};
