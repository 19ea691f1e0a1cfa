#pragma once

#include <memory>

class MyDocument;

// The inspector window of the selected model objects, shared by all documents.
class ModelInspectorController
{
public:
    virtual ~ModelInspectorController() = default;

    // The shared inspector; nullptr until the application sets one.
    static std::shared_ptr<ModelInspectorController> sharedController();
    static void setSharedController(const std::shared_ptr<ModelInspectorController> &controller);

    // Shows the inspector for the document's selection.
    virtual void showInspectorForDocument(MyDocument *document) = 0;
};
