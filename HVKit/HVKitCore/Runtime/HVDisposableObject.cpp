/*
 * Runs the shared clean-up at both ends of an object's life: dispose() uses the full handler,
 * while the destructor uses the shorter one that leaves the main task queue alone.
 */
#include "HVDisposableObject.h"

#include "HVDebug.h"

HVDisposableObject::HVDisposableObject()
{
    // A call from a constructor does not reach a subclass's override of flush().
    flush();
}

HVDisposableObject::~HVDisposableObject()
{
    // The last reference may go on any queue; see HVDisposingDisposeDyingObject.
    const bool dataObject = isDisposableDataObject();
    _disposingState = HVDisposingStateDisposed;
    flush();
    if (!dataObject)
        HVDisposingDisposeDyingObject(this);
}

void HVDisposableObject::dispose()
{
    const bool dataObject = isDisposableDataObject();
    _disposingState = HVDisposingStateDisposed;
    flush();
    if (!dataObject)
        _HVDisposingDisposeControllerHandler(this);
}

std::shared_ptr<HVDisposableObject> HVDisposableObject::clone()
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return nullptr;
}
