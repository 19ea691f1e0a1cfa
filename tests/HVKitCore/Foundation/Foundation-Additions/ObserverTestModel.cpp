/*
 * Registers the item class during static initialisation, tying the names "count", "title" and
 * "weight" to its getters and setters, so that the values can be reached by property name.
 */
#include "ObserverTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace observertest {

namespace {

const auto itemClass = platform::ClassRegistration<ObservedItem>(QStringLiteral("ObservedItem"))
                           .property(QStringLiteral("count"), &ObservedItem::count, &ObservedItem::setCount)
                           .property(QStringLiteral("title"), &ObservedItem::title, &ObservedItem::setTitle)
                           .property(QStringLiteral("weight"), &ObservedItem::weight, &ObservedItem::setWeight);

} // namespace

} // namespace observertest
