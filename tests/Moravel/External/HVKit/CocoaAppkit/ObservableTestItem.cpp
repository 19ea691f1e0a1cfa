/*
 * Registers both test models with the platform's class registry during static initialisation,
 * tying each key to its accessors so that it can be reached by name.
 */
#include "ObservableTestItem.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {

const auto observableTestItemRegistration =
    platform::ClassRegistration<ObservableTestItem, HVObservableObject>(QStringLiteral("ObservableTestItem"))
        .property(QStringLiteral("name"), &ObservableTestItem::name, &ObservableTestItem::setName)
        .property(QStringLiteral("altitude"), &ObservableTestItem::altitude, &ObservableTestItem::setAltitude);

// "items" gets a getter but no setter: the list changes through its insert, remove and replace
// methods.
const auto listRegistration =
    platform::ClassRegistration<ObservableTestList, HVObservableObject>(QStringLiteral("ObservableTestList"))
        .property(QStringLiteral("items"), &ObservableTestList::items)
        .property(QStringLiteral("title"), &ObservableTestList::title, &ObservableTestList::setTitle);

} // namespace
