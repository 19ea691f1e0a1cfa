/*
 * Offers the landmarks of a model manager as values to choose from, with the identifier as value
 * and the title as display text. The instance is shared, so valueTypeInContext has to supply a
 * manager before values can be listed or named. The methods that need landmarks fetch the manager
 * through modelManager(), which turns the weak reference into a strong one for the length of the
 * call. The mutex guards only that reference.
 */
#include "TNLandmarksNearbyValueType.h"

#include "TrackNetworkModelManager+Landmarks.h"

#include "HVDebug.h"

#include "Platform/Foundation/Null.h"

#include <algorithm>

namespace {

QString landmarkTitle(const platform::ManagedObjectPtr &landmark)
{
    return landmark->valueForKey(QStringLiteral("title")).toString();
}

} // namespace

std::shared_ptr<TNLandmarksNearbyValueType> TNLandmarksNearbyValueType::valueTypeInContext(
    const std::shared_ptr<TrackNetworkModelManagerLandmarks> &modelManager)
{
    auto valueType = sharedInstance<TNLandmarksNearbyValueType>();
    std::lock_guard lock(valueType->_lock);
    valueType->_modelManager = modelManager;
    return valueType;
}

std::shared_ptr<TrackNetworkModelManagerLandmarks> TNLandmarksNearbyValueType::modelManager() const
{
    std::lock_guard lock(_lock);
    // The strong pointer keeps the manager alive while the caller works. The lock ends with this
    // method, so a block run by enumerateValues can call valueTypeInContext without a deadlock.
    // Callers still have to test for null.
    std::shared_ptr<TrackNetworkModelManagerLandmarks> manager = _modelManager.lock();
    // A manager that is gone counts as none.
    hvdebug::checkNil(manager, false, "_modelManager", "", HV_CHECK_SITE(false));
    return manager;
}

QMetaType TNLandmarksNearbyValueType::valueClass() const
{
    return QMetaType::fromType<QString>();
}

int TNLandmarksNearbyValueType::editorControlType() const
{
    return 3;
}

QList<unsigned> TNLandmarksNearbyValueType::predicateOperatorTypes() const
{
    return {Contains};
}

void TNLandmarksNearbyValueType::enumerateValues(const std::function<void(const QVariant &)> &block) const
{
    const auto manager = modelManager();
    if (!manager)
        return;
    platform::ManagedObjectList landmarks = manager->allLandmarks();
    // Ascending titles, as a sort descriptor on "title" orders them: no title first, equal
    // titles in the order fetched.
    std::stable_sort(landmarks.begin(), landmarks.end(), [](const auto &a, const auto &b) {
        const QString titleA = landmarkTitle(a);
        const QString titleB = landmarkTitle(b);
        // Two null titles compare as equal, which a strict ordering requires. An empty title is
        // not null and sorts after the null ones.
        if (titleA.isNull() || titleB.isNull())
            return titleA.isNull() && !titleB.isNull();
        // This compares character codes, not the user's language: "Zug" comes before "alm".
        return titleA.compare(titleB) < 0;
    });
    for (const platform::ManagedObjectPtr &landmark : landmarks)
        block(landmark->valueForKey(QStringLiteral("identifier")));
}

QString TNLandmarksNearbyValueType::stringForValue(const QVariant &value) const
{
    // A missing value gives a null string, which valueForString turns back into an invalid value.
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

QVariant TNLandmarksNearbyValueType::valueForString(const QString &string) const
{
    return string.isNull() ? QVariant() : QVariant(string);
}

QString TNLandmarksNearbyValueType::localizedStringForValue(const QVariant &value) const
{
    const auto manager = modelManager();
    if (!manager || platform::isNilOrNull(value))
        return QString();
    const platform::ManagedObjectPtr landmark = manager->landmarkWithIdentifier(value.toString());
    if (!landmark)
        return QString();
    const QString title = landmarkTitle(landmark);
    const QString toponym = landmark->valueForKey(QStringLiteral("toponym")).toString();
    // A landmark titled "Spring" without a toponym shows just "Spring"; with the toponym "Alm" a
    // second line "⋯ Alm" follows.
    if (toponym.isEmpty())
        return title;
    return QStringLiteral("%1\n⋯ %2").arg(title, toponym);
}
