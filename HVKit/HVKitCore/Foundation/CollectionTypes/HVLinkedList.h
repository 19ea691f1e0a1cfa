#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <deque>
#include <memory>

// A double-ended sequence of values with push and pop at both ends. Nil is not an element: a
// nil value given to either end is not stored.
class HVLinkedList : public platform::Object
{
public:
    HVLinkedList() = default;

    // A new list with the array's elements appended at the back in order.
    static std::shared_ptr<HVLinkedList> linkedListWithArray(const QVariantList &array);

    // A new list holding the same elements in the same order; objects are shared, not copied.
    virtual std::shared_ptr<HVLinkedList> copy() const;

    std::size_t count() const { return _list.size(); }

    void addObjectBack(const QVariant &object);
    void addObjectFront(const QVariant &object);
    // The removed element, or nil when the list is empty.
    QVariant popObjectBack();
    QVariant popObjectFront();

    // The elements front to back.
    QVariantList allObjects() const;

    // The base description and the elements front to back.
    QString description() const override;

private:
    std::deque<QVariant> _list;
};
