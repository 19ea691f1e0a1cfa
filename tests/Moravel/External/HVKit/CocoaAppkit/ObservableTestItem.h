/*
 * Supplies two observable models and an observer that logs what they announce. Plain values change
 * through changeValueForKey, while list edits stand between a willChange and a didChange call with
 * the same kind, index and key. The undo hooks write back by key path or through the same item
 * methods, so a list edit made by undo is announced just as a direct one is.
 */
#pragma once

#include "HVCollectionUndoableObject.h"
#include "HVObservableObject.h"
#include "HVUndoableObject.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QString>

#include <memory>
#include <vector>

// A small observable model object with a name and an altitude, observable through key-value
// coding as model objects are, whose two keys are undoable.
class ObservableTestItem : public HVObservableObject, public HVUndoableObject
{
public:
    // Called here, while _name and _altitude still exist; by the time a base destructor runs they
    // are already destroyed.
    ~ObservableTestItem() override { dispose(); }

    QStringList undoableKeys() const override { return {QStringLiteral("altitude"), QStringLiteral("name")}; }
    void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath) override
    {
        setValueForKeyPath(value, keyPath);
    }
    // Counts the calls only, so that a test can see whether and how often the notice came; the
    // controller is not touched.
    void undoControllerWillUnregister(HVManagedUndoController *) override { ++toldWillUnregister; }
    int toldWillUnregister = 0;

    const QString &name() const { return _name; }
    // The field is handed over instead of being assigned here, so the store happens inside the
    // notifying call. The key must be spelled as in the registration.
    void setName(const QString &name) { changeValueForKey("name", _name, name); }
    double altitude() const { return _altitude; }
    void setAltitude(double altitude) { changeValueForKey("altitude", _altitude, altitude); }

    void flush() override { ++flushCount; }
    int flushCount = 0;

private:
    QString _name;
    double _altitude = 0;
};

// An observable list of texts under "items" whose insertions, removals and replacements are
// undoable; "title" is an undoable plain value.
class ObservableTestList : public HVObservableObject, public HVUndoableObject, public HVCollectionUndoableObject
{
public:
    ~ObservableTestList() override { dispose(); }

    const QVariantList &items() const { return _items; }
    const QString &title() const { return _title; }
    void setTitle(const QString &title) { changeValueForKey("title", _title, title); }

    // The index runs from 0 to the size of the list; the size itself appends.
    void insertItem(const QVariant &item, qsizetype index)
    {
        // Comes while the list still has its old contents; didChange follows once the new ones are
        // in place.
        willChange(platform::KeyValueChangeKind::Insertion, {index}, QStringLiteral("items"));
        _items.insert(index, item);
        didChange(platform::KeyValueChangeKind::Insertion, {index}, QStringLiteral("items"));
    }
    void removeItemAt(qsizetype index)
    {
        // The item can still be read at this index now; after removeAt the index belongs to its
        // successor.
        willChange(platform::KeyValueChangeKind::Removal, {index}, QStringLiteral("items"));
        _items.removeAt(index);
        didChange(platform::KeyValueChangeKind::Removal, {index}, QStringLiteral("items"));
    }
    void replaceItemAt(qsizetype index, const QVariant &item)
    {
        willChange(platform::KeyValueChangeKind::Replacement, {index}, QStringLiteral("items"));
        _items[index] = item;
        didChange(platform::KeyValueChangeKind::Replacement, {index}, QStringLiteral("items"));
    }

    QStringList undoableKeys() const override { return {QStringLiteral("items"), QStringLiteral("title")}; }
    void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath) override
    {
        setValueForKeyPath(value, keyPath);
    }
    // Appends at the end, not at a former position. The size is read anew for each object, which
    // keeps their order: adding B and C to a list holding A puts them at 1 and 2.
    void insertObjects(const QVariantList &objects, const QString &) override
    {
        for (const QVariant &object : objects)
            insertItem(object, _items.size());
    }
    // Looks objects up by equality and takes out the first match for each, so removing A from A,
    // B, A leaves B, A. Objects not in the list are skipped.
    void removeObjects(const QVariantList &objects, const QString &) override
    {
        for (const QVariant &object : objects)
            if (const qsizetype index = _items.indexOf(object); index >= 0)
                removeItemAt(index);
    }
    // Pairs the two lists by position, so withObjects must be at least as long as objects. An
    // object that is not in the list is skipped.
    void replaceObjects(const QVariantList &objects, const QVariantList &withObjects, const QString &) override
    {
        for (qsizetype i = 0; i < objects.size(); ++i)
            if (const qsizetype index = _items.indexOf(objects[i]); index >= 0)
                replaceItemAt(index, withObjects[i]);
    }

private:
    QVariantList _items;
    QString _title;
};

// Records every notification it hears, with the thread it came on.
class RecordingObserver : public platform::KeyValueObserver
{
public:
    struct Heard
    {
        QString keyPath;
        platform::KeyValueChange change;
        bool onMainThread;
    };

    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &change,
                                void *) override
    {
        // The thread has to be asked during the callback; it could not be told from the record
        // later.
        heard.push_back({keyPath, change, platform::DispatchQueue::isMainThread()});
    }

    std::vector<Heard> heard;
};
