/*
 * Translates the two route creation values between their int, their name and a localized text.
 * Lookups in both directions go through one shared mapping, and the localized text is built on the
 * name, so a value without a name has no text either.
 */
#include "TNRouteCreationValueType.h"

#include "MRKitLocalizer.h"

#include "HVDebug.h"
#include "HVMapping.h"

namespace {

struct RouteCreationTables
{
    QList<int> enumValues;
    std::shared_ptr<HVMapping> enumValueToString;
};

// Built once, at the first use of the class from any thread, and only read afterwards.
const RouteCreationTables &routeCreationTables()
{
    // The tables are never deleted, so a lookup made while other statics are being destroyed still
    // finds them.
    static const RouteCreationTables *const built = [] {
        auto *t = new RouteCreationTables;
        t->enumValues = {TNRouteCreationValueType::Planned, TNRouteCreationValueType::Recording};
        t->enumValueToString = HVMapping::mapping();
        t->enumValueToString->insertLeftValue(int(TNRouteCreationValueType::Planned), QStringLiteral("planned"));
        t->enumValueToString->insertLeftValue(int(TNRouteCreationValueType::Recording), QStringLiteral("recording"));
        t->enumValueToString->setLeftNilKeyReturnsRightKey(QStringLiteral("planned"));
        t->enumValueToString->setRightNilKeyReturnsLeftKey(int(TNRouteCreationValueType::Planned));
        t->enumValueToString->setSynchonizedAccess(true);
        // Comes last: the entries and the nil defaults have to be in place before the mapping is
        // closed to changes.
        t->enumValueToString->setImmutable(true);
        // A table of another size is still used as built.
        HVEnsureEqualInts(t->enumValues.size(), 2);
        HVEnsureEqualInts(t->enumValueToString->count(), 2);
        return t;
    }();
    return *built;
}

} // namespace

void TNRouteCreationValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    for (const int value : routeCreationTables().enumValues)
        block(value);
}

QString TNRouteCreationValueType::stringForValue(const QVariant &value) const
{
    const QString string = routeCreationTables().enumValueToString->valueForLeftKey(value).toString();
    HVEnsureNotNil(string);
    return string;
}

QVariant TNRouteCreationValueType::valueForString(const QString &string) const
{
    // A null string becomes an invalid variant so that it takes the nil default; an empty string
    // that is not null is looked up like any other name.
    return routeCreationTables().enumValueToString->valueForRightKey(string.isNull() ? QVariant() : QVariant(string));
}

QString TNRouteCreationValueType::localizedStringForValue(const QVariant &value) const
{
    const QString name = stringForValue(value);
    // Without this an unknown value would be looked up under the bare key "creationType."; the
    // value 1 gives "creationType.recording".
    if (name.isNull())
        return QString();
    return MRKitLocalizer::localizedStringForKey(QStringLiteral("%1.%2").arg(QStringLiteral("creationType"), name));
}
