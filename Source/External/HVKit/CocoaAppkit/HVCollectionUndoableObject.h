#pragma once

#include <QString>
#include <QVariantList>

// The inverses of changes of collection-valued undoable key paths. An object that answers these
// (besides HVUndoableObject) has the insertions, removals and replacements of such key paths
// undone by the managed undo controller.
class HVCollectionUndoableObject
{
public:
    virtual ~HVCollectionUndoableObject() = default;

    // The inverse of a removal.
    virtual void insertObjects(const QVariantList &objects, const QString &keyPath) = 0;
    // The inverse of an insertion.
    virtual void removeObjects(const QVariantList &objects, const QString &keyPath) = 0;
    // The inverse of a replacement: puts `withObjects` where `objects` are now.
    virtual void replaceObjects(const QVariantList &objects, const QVariantList &withObjects,
                                const QString &keyPath) = 0;
};
