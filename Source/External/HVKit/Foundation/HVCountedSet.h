#pragma once

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <memory>

// A bag that counts how often each object was added, keyed by the object's identity (its
// address), not by equality: two equal but distinct objects count separately. Not
// synchronised; used on the main thread.
class HVCountedSet : public platform::Object
{
public:
    static std::shared_ptr<HVCountedSet> countedSet();
    HVCountedSet() = default;

    // The key of an object: the text of its address ("%p").
    QString keyForObject(const platform::Object *object) const;

    // Adding nil raises "attempt to add nil object" through the assertion handler.
    void addObject(const platform::ObjectPtr &object);
    // Below a count of 2 the object leaves the set; otherwise its count goes down by one. An
    // object that was never added changes nothing.
    void removeObject(const platform::ObjectPtr &object);
    void removeAllObjects();

    // 0 for an object that was never added.
    std::size_t countForObject(const platform::ObjectPtr &object) const;
    // Sets the count under the object's key without storing the object itself, so the object
    // then counts as contained but is neither counted by count() nor enumerated.
    void setCount(std::size_t count, const platform::ObjectPtr &object);
    bool containsObject(const platform::ObjectPtr &object) const;

    // The number of distinct objects held.
    std::size_t count() const;
    // The distinct objects held, in the store's order.
    platform::ObjectList objectEnumerator() const;
    // The object with the highest count, the first met among equal counts; nil when empty.
    platform::ObjectPtr objectForMaxCount() const;

    // The object's own description, " objects:" and one line per object with its class,
    // address and count.
    QString description() const override;

private:
    // Each distinct object once, holding it strongly, and how often each key was added.
    QHash<QString, platform::ObjectPtr> _objectStore;
    QHash<QString, std::size_t> _objectCount;
};
