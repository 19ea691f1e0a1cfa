/*
 * Registers the document class by name and runs one clean-up routine for both explicit disposal
 * and destruction.
 */
#include "HVDocument.h"

#include "HVApplicationLocalizer.h"

#include "Platform/Foundation/ClassRegistration.h"

static const auto hvDocumentRegistration = platform::ClassRegistration<HVDocument, platform::Document>(QStringLiteral("HVDocument"));

HVDocument::HVDocument()
{
    flush();
}

HVDocument::~HVDocument()
{
    // Inside a destructor this virtual call reaches this class's dispose(), never an override in a
    // derived class.
    dispose();
}

void HVDocument::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), hasUndoManager() ? undoManager() : nullptr);
}

QString HVDocument::localizedStringForKey(const QString &key)
{
    return HVApplicationLocalizer::localize(key, windowNibName());
}
