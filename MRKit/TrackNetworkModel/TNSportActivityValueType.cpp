/*
 * Maps the catalogue's sport numbers to names and back through one table that is built on first
 * use and shared by all instances. The name is the pivot: the localised text and the image name
 * both derive from the number lookup, so a nil value ends up as "other" in either. Enumeration
 * reads a separate list, because the listed order is not the numeric one.
 */
#include "TNSportActivityValueType.h"

#include "MRKitLocalizer.h"

#include "HVDebug.h"
#include "HVMapping.h"

namespace {

struct SportActivityTables
{
    QList<int> enumValues;
    std::shared_ptr<HVMapping> enumValueToString;
};

// Built once, at the first use of the class from any thread, and only read afterwards.
const SportActivityTables &sportActivityTables()
{
    static const SportActivityTables *const built = [] {
        // The numbers 0 to 14 each occur once, and their order here is the order of enumeration. A
        // new sport also needs SportActivityTypeCount raised, or the checks below report.
        const std::pair<int, const char *> listed[] = {
            {12, "hiking"},   {1, "walking"},       {2, "nordicWalking"}, {3, "running"},     {4, "biking"},
            {6, "bikingMTB"}, {5, "bikingRace"},    {7, "skating"},       {8, "swimming"},    {9, "skiing"},
            {13, "snowboarding"}, {10, "skiTouring"}, {14, "motorbiking"}, {11, "driving"},   {0, "other"},
        };
        // Not freed, so the tables stay usable while other static objects are destroyed at exit.
        auto *t = new SportActivityTables;
        t->enumValueToString = HVMapping::mapping();
        for (const auto &[value, name] : listed) {
            t->enumValues.append(value);
            t->enumValueToString->insertLeftValue(value, QString::fromLatin1(name));
        }
        t->enumValueToString->setLeftNilKeyReturnsRightKey(QStringLiteral("other"));
        t->enumValueToString->setRightNilKeyReturnsLeftKey(0);
        t->enumValueToString->setSynchonizedAccess(true);
        t->enumValueToString->setImmutable(true);
        // A table of another size is still used as built.
        HVEnsureEqualInts(t->enumValues.size(), SportActivityTypeCount);
        HVEnsureEqualInts(t->enumValueToString->count(), SportActivityTypeCount);
        return t;
    }();
    return *built;
}

} // namespace

void TNSportActivityValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    for (const int value : sportActivityTables().enumValues)
        block(value);
}

QString TNSportActivityValueType::stringForValue(const QVariant &value) const
{
    // A lookup without a result becomes a null string here, which is what the check below reports.
    const QString string = sportActivityTables().enumValueToString->valueForLeftKey(value).toString();
    HVEnsureNotNil(string);
    return string;
}

QVariant TNSportActivityValueType::valueForString(const QString &string) const
{
    // A null string has to be turned into an invalid variant: QVariant(QString()) counts as valid
    // and would not pass as a nil key. An empty but non-null string is looked up like any other
    // name.
    return sportActivityTables().enumValueToString->valueForRightKey(string.isNull() ? QVariant() : QVariant(string));
}

QString TNSportActivityValueType::localizedStringForValue(const QVariant &value) const
{
    const QString name = stringForValue(value);
    // An unknown number has been reported by stringForValue already; it stays null instead of
    // being looked up as a text key.
    return name.isNull() ? QString() : MRKitLocalizer::localizedStringForKey(name);
}

QString TNSportActivityValueType::imageNameForValue(const QVariant &value) const
{
    return stringForValue(value);
}
