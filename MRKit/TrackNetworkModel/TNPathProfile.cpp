/*
 * Stores in a managed object's keyed values how a path may be used, and answers from them whether
 * a path can be entered at a given node. Direction questions are passed on to the owning TNPath,
 * which knows its start and end node, so a profile without a path permits nothing. The time of the
 * last counted visit and the disposed flag are plain members beside the stored values and are not
 * written to the store here.
 */
#include "TNPathProfile.h"

#include "TNLocation.h"
#include "TNPath.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Null.h"

namespace TNPathProfileFile {

const QString AccessibilityKey = QStringLiteral("accessibility");
const QString ActivitiesKey = QStringLiteral("qualifiedForActivities");
const QString RatingKey = QStringLiteral("rating");
const QString VisitsKey = QStringLiteral("visits");
const QString PathKey = QStringLiteral("path");

const auto registration = platform::ClassRegistration<TNPathProfile, HVAbstractManagedObject>(QStringLiteral("TNPathProfile"));

} // namespace TNPathProfileFile

using namespace TNPathProfileFile;

QVariant TNPathProfile::accessibility() const
{
    return valueForKey(AccessibilityKey);
}

void TNPathProfile::setAccessibility(const QVariant &accessibility)
{
    // A nil or null value clears the attribute; other values are stored as a 64-bit integer, so
    // reads compare as integers.
    setValueForKey(platform::isNilOrNull(accessibility) ? QVariant() : QVariant(accessibility.toLongLong()), AccessibilityKey);
}

QVariant TNPathProfile::qualifiedForActivities() const
{
    return valueForKey(ActivitiesKey);
}

void TNPathProfile::setQualifiedForActivities(const QVariant &mask)
{
    setValueForKey(platform::isNilOrNull(mask) ? QVariant() : QVariant(mask.toLongLong()), ActivitiesKey);
}

QVariant TNPathProfile::rating() const
{
    return valueForKey(RatingKey);
}

void TNPathProfile::setRating(const QVariant &rating)
{
    setValueForKey(platform::isNilOrNull(rating) ? QVariant() : QVariant(rating.toDouble()), RatingKey);
}

qint64 TNPathProfile::visits() const
{
    // An unset count reads as 0, so the first counted visit stores 1.
    return valueForKey(VisitsKey).toLongLong();
}

std::shared_ptr<TNPath> TNPathProfile::path() const
{
    return platform::objectFromVariant<TNPath>(valueForKey(PathKey));
}

std::shared_ptr<TNLocation> TNPathProfile::opositeNode(const std::shared_ptr<TNLocation> &node) const
{
    const auto owner = path();
    return owner ? owner->opositeNode(node) : nullptr;
}

bool TNPathProfile::canVisitFromNode(const std::shared_ptr<TNLocation> &node) const
{
    const auto owner = path();
    const QVariant value = accessibility();
    // An unset accessibility blocks travel just as 0 does.
    if (!owner || !node || platform::isNilOrNull(value))
        return false;
    const qint64 access = value.toLongLong();
    // Nodes are compared by object identity. With access 1 the start node passes and the end node
    // fails, with -1 it is the reverse, and 2 passes both. The tests are independent, so a node
    // that is both start and end passes with either direction.
    if (node == owner->startNode() && (access == 2 || access == 1))
        return true;
    if (node == owner->endNode() && (access == 2 || access == -1))
        return true;
    return false;
}

bool TNPathProfile::isEqualPathProfile(const std::shared_ptr<TNPathProfile> &other) const
{
    if (!other)
        return false;
    const QVariant access = accessibility();
    const QVariant otherAccess = other->accessibility();
    const QVariant mask = qualifiedForActivities();
    const QVariant otherMask = other->qualifiedForActivities();
    // An unset value equals nothing, so two profiles that both lack a mask are not equal.
    if (platform::isNilOrNull(access) || platform::isNilOrNull(otherAccess) || platform::isNilOrNull(mask)
        || platform::isNilOrNull(otherMask))
        return false;
    return access.toLongLong() == otherAccess.toLongLong() && mask.toLongLong() == otherMask.toLongLong();
}

bool TNPathProfile::touchVisited()
{
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // Zero means no visit counted yet. After a visit at 1000 s, a call at 40000 s is refused
    // (39000 < 43200), and one at 44200 s counts again.
    if (_lastVisitTime != 0 && now - _lastVisitTime < VisitInterval)
        return false;
    setValueForKey(visits() + 1, VisitsKey);
    _lastVisitTime = now;
    return true;
}

void TNPathProfile::copyAdditionalProperties(const HVAbstractManagedObject &object)
{
    HVAbstractManagedObject::copyAdditionalProperties(object);
    // Visits and path are not copied at this level; an object of another class gets the base copy
    // alone.
    if (const auto *other = dynamic_cast<const TNPathProfile *>(&object)) {
        setAccessibility(other->accessibility());
        setQualifiedForActivities(other->qualifiedForActivities());
        setRating(other->rating());
    }
}

void TNPathProfile::dispose()
{
    if (_profileDisposed)
        return;
    // Set before the path is cleared, so a dispose call arriving during that change returns at
    // once.
    _profileDisposed = true;
    if (managedObjectContext())
        setValueForKey(QVariant(), PathKey);
    HVAbstractManagedObject::dispose();
}
