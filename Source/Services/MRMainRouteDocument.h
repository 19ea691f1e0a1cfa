#pragma once

#include "Platform/AppKit/Document.h"

#include <functional>
#include <memory>

namespace platform {
class Document;
}

// The route document of the application's main window, for the windows that serve whichever
// document is in front (the track editor, the model inspector, the diary, the workout graph).
// nullptr when no route document is in front. The route document installs the lookup (it stands
// above every window that asks); until then there is none. as<>() finds only what the document
// itself implements (the sources pane, the workout import panes); its model, messages, map and
// panels come through MRRouteDocumentInterfaces(MRMainRouteDocument::document()).
class MRMainRouteDocument
{
public:
    using Lookup = std::function<std::shared_ptr<platform::Document>()>;

    static std::shared_ptr<platform::Document> document();
    static void setLookup(Lookup lookup);

    template<class Interface>
    static std::shared_ptr<Interface> as()
    {
        return std::dynamic_pointer_cast<Interface>(document());
    }
};
