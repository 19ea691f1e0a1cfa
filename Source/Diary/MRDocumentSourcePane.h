#pragma once

#include <memory>

class DocumentSourceController;

// The sources pane of the route document's window, for the diary and the pane itself: the pane
// lives here, above the route document's other interfaces, which therefore cannot name it. The
// route document implements it; the parts find it on the platform document (dynamic_cast), as
// they find the route document's other interfaces.
class MRDocumentSourcePane
{
public:
    virtual ~MRDocumentSourcePane() = default;

    virtual const std::shared_ptr<DocumentSourceController> &sourceController() const = 0;
};
