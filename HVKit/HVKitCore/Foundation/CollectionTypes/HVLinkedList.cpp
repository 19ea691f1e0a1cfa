/*
 * Wraps a deque of QVariant values whose pushes skip invalid ones, so an invalid result from a pop
 * can only mean that the list was empty. Building from an array uses the same push, so the new
 * list can be shorter than the array.
 */
#include "HVLinkedList.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QStringList>

namespace {

const auto hvLinkedListRegistration = platform::ClassRegistration<HVLinkedList, platform::Object>(QStringLiteral("HVLinkedList"));

} // namespace

std::shared_ptr<HVLinkedList> HVLinkedList::linkedListWithArray(const QVariantList &array)
{
    auto list = std::make_shared<HVLinkedList>();
    for (const QVariant &object : array)
        list->addObjectBack(object);
    return list;
}

std::shared_ptr<HVLinkedList> HVLinkedList::copy() const
{
    auto list = std::make_shared<HVLinkedList>();
    // The deque itself is copied, so later pushes and pops on one list don't show in the other.
    list->_list = _list;
    return list;
}

void HVLinkedList::addObjectBack(const QVariant &object)
{
    if (object.isValid())
        _list.push_back(object);
}

void HVLinkedList::addObjectFront(const QVariant &object)
{
    if (object.isValid())
        _list.push_front(object);
}

QVariant HVLinkedList::popObjectBack()
{
    if (_list.empty())
        return {};
    // The value is taken out first, since pop_back() destroys the element and returns nothing.
    QVariant object = std::move(_list.back());
    _list.pop_back();
    return object;
}

QVariant HVLinkedList::popObjectFront()
{
    if (_list.empty())
        return {};
    QVariant object = std::move(_list.front());
    _list.pop_front();
    return object;
}

QVariantList HVLinkedList::allObjects() const
{
    return QVariantList(_list.begin(), _list.end());
}

QString HVLinkedList::description() const
{
    QStringList elements;
    for (const QVariant &object : _list)
        elements << QStringLiteral("    ") + hvdebug::describeValue(object);
    // Each element gets its own indented line, with a comma after all but the last; an empty list
    // gives only the two brackets.
    const QString array = elements.isEmpty() ? QStringLiteral("(\n)")
                                             : QStringLiteral("(\n%1\n)").arg(elements.join(QStringLiteral(",\n")));
    return platform::Object::description() + QLatin1Char(' ') + array;
}
