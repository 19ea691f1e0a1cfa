#pragma once

// Disposing many objects at once. The category shares its name with the HVDisposing class, so
// its functions live in HVDisposingAdditions.

#include "HVDisposing.h"
#include "HVObject.h"
#include "HVObjectDisposing.h"

#include "Platform/Foundation/Object.h"

#include <QList>

#include <memory>

namespace HVDisposingAdditions {

// Sends dispose() to the object when its class has one (a disposable, a kit object or a
// queue item); answers whether it did.
inline bool disposeIfResponding(platform::Object *object)
{
    if (auto *disposing = dynamic_cast<HVDisposing *>(object)) {
        disposing->dispose();
        return true;
    }
    if (auto *kitObject = dynamic_cast<HVObject *>(object)) {
        kitObject->dispose();
        return true;
    }
    if (auto *item = dynamic_cast<HVObjectDisposing *>(object)) {
        item->dispose();
        return true;
    }
    return false;
}

// In list order, disposes every element that can be disposed; the others are skipped. A
// dispose must not change the list (the walk is over the list itself).
template<typename T>
void disposeAllObjects(const QList<std::shared_ptr<T>> &list)
{
    for (const auto &element : list)
        disposeIfResponding(element.get());
}

template<typename T>
void removeAllObjectsAndDispose(QList<std::shared_ptr<T>> &list)
{
    disposeAllObjects(list);
    list.clear();
}

} // namespace HVDisposingAdditions
