#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"
#include "HVNilValue.h"

#include "HVDebug.h"
#include "HVObject.h"

#include <QDebug>
#include <QList>

#include <functional>
#include <memory>

// An ordered set of distinct elements that reports every change, as the set of added and the
// set of removed elements, to one change block. Each change computes both sets before it
// changes the elements and reports afterwards (empty sets, never nil). A disposed collection
// holds nothing and ignores changes.
template<typename T>
class HVOrderedCollection : public HVObject
{
public:
    using Set = HVSet<T>;
    using ChangeBlock = std::function<void(HVOrderedCollection &collection, const Set &added, const Set &removed)>;

    HVOrderedCollection() = default;

    static std::shared_ptr<HVOrderedCollection> create() { return std::make_shared<HVOrderedCollection>(); }

    const ChangeBlock &callbackForChangeBlock() const { return _callbackForChangeBlock; }
    void setCallbackForChangeBlock(ChangeBlock block) { _callbackForChangeBlock = std::move(block); }

    void dispose() override
    {
        HVObject::dispose();
        _collection.clear();
        _members.clear();
        _dropped = true;
    }

    QString description() const override
    {
        // The base description directly followed by the elements.
        QString elements;
        QDebug stream(&elements);
        stream.nospace();
        if constexpr (requires(QDebug d, const QList<T> &list) { d << list; })
            stream << _collection;
        else
            stream << "(" << _collection.size() << " elements)";
        return HVObject::description() + elements;
    }

    std::size_t count() const { return std::size_t(_collection.size()); }
    bool containsObject(const T &object) const { return _members.count(object) != 0; }
    // The elements in order (each once).
    QList<T> orderedSet() const { return _collection; }
    Set set() const { return _members; }
    QList<T> array() const { return _collection; }

    // The one element of the class (or a subclass); nil when none or more than one.
    T singleObjectOfClass(const QString &className) const
    {
        T found{};
        int hits = 0;
        for (const T &element : _collection) {
            const platform::ObjectPtr object = HVObjectOfElement(element);
            if (object && object->isKindOfClass(className)) {
                found = element;
                ++hits;
            }
        }
        return hits == 1 ? found : T{};
    }

    std::shared_ptr<HVOrderedCollection> collectionWithObjectsKindOfClass(const QString &className) const
    {
        auto result = create();
        for (const T &element : _collection) {
            const platform::ObjectPtr object = HVObjectOfElement(element);
            if (object && object->isKindOfClass(className))
                result->appendElement(element);
        }
        return result;
    }
    QList<T> objectsWithKindOfClass(const QString &className) const { return collectionWithObjectsKindOfClass(className)->array(); }
    QList<T> orderedSetWithKindOfClass(const QString &className) const { return objectsWithKindOfClass(className); }

    void callbackForChangeWithAdded(const Set &added, const Set &removed)
    {
        if (_callbackForChangeBlock)
            _callbackForChangeBlock(*this, added, removed);
    }

    // ---- Changes ----

    // Just the object; empty for nil.
    void setObject(const T &object)
    {
        QList<T> content;
        if (!HVIsNilValue(object))
            content.append(object);
        replaceContent(content);
    }

    void setObjects(const QList<T> &objects) { replaceContent(objects); }
    void setSet(const Set &objects) { replaceContent(QList<T>(objects.begin(), objects.end())); }
    void setOrderedSet(const QList<T> &objects) { replaceContent(objects); }

    // Former elements the other holds keep their places; the other's new elements follow in
    // the other's order.
    void setCollection(const HVOrderedCollection &other)
    {
        if (_dropped)
            return;
        Set added, removed;
        for (const T &element : other._collection)
            if (!containsObject(element))
                added.insert(element);
        for (const T &element : _collection)
            if (!other.containsObject(element))
                removed.insert(element);
        QList<T> content;
        for (const T &element : _collection)
            if (other.containsObject(element))
                content.append(element);
        for (const T &element : other._collection)
            if (added.count(element))
                content.append(element);
        assign(content);
        callbackForChangeWithAdded(added, removed);
    }

    void addObject(const T &object)
    {
        if (HVIsNilValue(object)) {
            HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("element")));
            return;
        }
        if (_dropped)
            return;
        Set added;
        if (!containsObject(object)) {
            added.insert(object);
            appendElement(object);
        }
        callbackForChangeWithAdded(added, Set());
    }

    void removeObject(const T &object)
    {
        if (HVIsNilValue(object)) {
            HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("object")));
            return;
        }
        if (_dropped)
            return;
        Set removed;
        if (containsObject(object)) {
            removed.insert(object);
            _members.erase(object);
            _collection.removeIf([&](const T &e) { return HVKeyEqual<T>()(e, object); });
        }
        callbackForChangeWithAdded(Set(), removed);
    }

    void addObjects(const QList<T> &objects) { unionElements(objects); }
    void unionSet(const Set &objects) { unionElements(QList<T>(objects.begin(), objects.end())); }
    void unionOrderedSet(const QList<T> &objects) { unionElements(objects); }
    void unionCollection(const HVOrderedCollection &other) { unionElements(other._collection); }

    // Removes the shared elements; reports only when something was removed.
    void minusObjects(const Set &objects)
    {
        if (_dropped)
            return;
        Set removed;
        for (const T &element : _collection)
            if (objects.count(element))
                removed.insert(element);
        if (removed.empty())
            return;
        _collection.removeIf([&](const T &e) { return removed.count(e) != 0; });
        for (const T &element : removed)
            _members.erase(element);
        callbackForChangeWithAdded(Set(), removed);
    }
    void removeObjects(const QList<T> &objects) { minusObjects(Set(objects.begin(), objects.end())); }
    void minusOrderedSet(const QList<T> &objects)
    {
        if (!objects.isEmpty())
            minusObjects(Set(objects.begin(), objects.end()));
    }

    void removeAllObjects()
    {
        if (_dropped)
            return;
        const Set removed = _members;
        assign({});
        callbackForChangeWithAdded(Set(), removed);
    }

    // The other collection takes the receiver's elements, then the receiver is emptied.
    void migrateTo(HVOrderedCollection &other)
    {
        other.setCollection(*this);
        removeAllObjects();
    }

private:
    void appendElement(const T &element)
    {
        if (_members.insert(element).second)
            _collection.append(element);
    }

    void assign(const QList<T> &content)
    {
        _collection.clear();
        _members.clear();
        for (const T &element : content)
            appendElement(element);
    }

    void replaceContent(const QList<T> &content)
    {
        if (_dropped)
            return;
        const Set incoming(content.begin(), content.end());
        Set added, removed;
        for (const T &element : incoming)
            if (!containsObject(element))
                added.insert(element);
        for (const T &element : _collection)
            if (!incoming.count(element))
                removed.insert(element);
        assign(content);
        callbackForChangeWithAdded(added, removed);
    }

    void unionElements(const QList<T> &objects)
    {
        if (_dropped)
            return;
        Set added;
        for (const T &element : objects)
            if (!containsObject(element))
                added.insert(element);
        // Appended in the order of the set of new elements.
        for (const T &element : added)
            appendElement(element);
        callbackForChangeWithAdded(added, Set());
    }

    QList<T> _collection;
    Set _members;
    bool _dropped = false;
    ChangeBlock _callbackForChangeBlock;
};
