/*
 * Adds the landmark fields to a location, ranks and filters landmarks, and holds their perimeter
 * at 100 m when they are made or fetched. Type, activity, toponym and rating are read and written
 * by key, while collection and display zoom level go through the additional properties. A
 * perimeter set beyond 100 m is noticed in didChangeValueForKey, which notes the landmark in a
 * table shared by the whole process. landmarksWiderThanUsualInContext reads that table and prunes
 * it on the way; one mutex guards both.
 */
#include "TNLandmark.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace TNLandmarkFile {

const QString LandmarkTypeKey = QStringLiteral("type");
const QString LandmarkQualifiedForActivitiesKey = QStringLiteral("qualifiedForActivities");
const QString LandmarkToponymKey = QStringLiteral("toponym");
const QString LandmarkRatingKey = QStringLiteral("rating");
const QString LandmarkCollectionKey = QStringLiteral("collection");
const QString LandmarkDisplayZoomLevelKey = QStringLiteral("displayZoomLevel");

const auto registration =
    platform::ClassRegistration<TNLandmark, TNLocation>(QStringLiteral("TNLandmark"))
        .property(QStringLiteral("searchDescription"), &TNLandmark::searchDescription)
        .operation(QStringLiteral("collectionIsAdditionalProperty"), [](TNLandmark &) { return true; })
        .operation(QStringLiteral("displayZoomLevelIsAdditionalProperty"), [](TNLandmark &) { return true; });

const QString PerimeterKey = QStringLiteral("perimeter");

// By context; entries are checked when read, so a landmark that went (or left its context) drops out.
QMutex widerLandmarksMutex;
// The entries are weak, so the table keeps no landmark alive. Hold widerLandmarksMutex for any
// access.
QHash<const void *, QList<std::weak_ptr<TNLandmark>>> widerLandmarks;

// Only a null string becomes "(null)"; an empty one stays empty.
QString describedOrNil(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace TNLandmarkFile

using namespace TNLandmarkFile;

QVariant TNLandmark::type() const
{
    return valueForKey(LandmarkTypeKey);
}

void TNLandmark::setType(const QVariant &type)
{
    setValueForKey(type, LandmarkTypeKey);
}

QVariant TNLandmark::qualifiedForActivities() const
{
    return valueForKey(LandmarkQualifiedForActivitiesKey);
}

void TNLandmark::setQualifiedForActivities(const QVariant &activities)
{
    setValueForKey(activities, LandmarkQualifiedForActivitiesKey);
}

QString TNLandmark::toponym() const
{
    return valueForKey(LandmarkToponymKey).toString();
}

void TNLandmark::setToponym(const QString &toponym)
{
    // A null string clears the value, and toponym() then reads null again; an empty string is
    // stored as text.
    setValueForKey(toponym.isNull() ? QVariant() : QVariant(toponym), LandmarkToponymKey);
}

QVariant TNLandmark::rating() const
{
    return valueForKey(LandmarkRatingKey);
}

void TNLandmark::setRating(const QVariant &rating)
{
    setValueForKey(rating, LandmarkRatingKey);
}

QString TNLandmark::collection() const
{
    return additionalPropertyForKey(LandmarkCollectionKey).toString();
}

void TNLandmark::setCollection(const QString &collection)
{
    setAdditionalProperty(collection.isNull() ? QVariant() : QVariant(collection), LandmarkCollectionKey);
}

QVariant TNLandmark::displayZoomLevel() const
{
    return additionalPropertyForKey(LandmarkDisplayZoomLevelKey);
}

void TNLandmark::setDisplayZoomLevel(const QVariant &level)
{
    setAdditionalProperty(level, LandmarkDisplayZoomLevelKey);
}

QString TNLandmark::searchDescription() const
{
    // The four texts go in with a single arg call, so a title that itself contains "%2" is not
    // filled in again. With only the title "Spring" set, the result is "Spring (null) (null)
    // (null)".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(describedOrNil(title()), describedOrNil(toponym()), describedOrNil(collection()), describedOrNil(comment()));
}

int TNLandmark::compare(const TNLandmark &other) const
{
    // Differences are taken as other minus this, so the larger value comes first: flagged against
    // unflagged gives 0 - 1 = -1.
    const int flags = int(other.isFlagged()) - int(isFlagged());
    if (flags != 0)
        return flags;
    // Whole stars decide: ratings closer than one star count as equal.
    const auto ratings = qint64(std::trunc(other.rating().toDouble() - rating().toDouble()));
    if (ratings != 0)
        return ratings < 0 ? -1 : 1;
    // A level that was never set converts to 0 and ranks with level 0.
    const qint64 levels = other.displayZoomLevel().toLongLong() - displayZoomLevel().toLongLong();
    if (levels != 0)
        return levels < 0 ? -1 : 1;
    const qint64 types = other.type().toLongLong() - type().toLongLong();
    return types < 0 ? -1 : (types > 0 ? 1 : 0);
}

platform::PredicatePtr TNLandmark::predicateMatchingActivityType(unsigned activityType)
{
    if (activityType == 0)
        return platform::Predicate::withValue(true);
    // Must stay in step with matchesActivityType, which makes the same choice in memory. For
    // activity 3, landmarks with 3, 0 or nil match and one with 2 does not.
    return platform::Predicate::withFormat(QStringLiteral("(%K == %d) OR (%K == %d) || (%K == nil)"),
                                           {LandmarkQualifiedForActivitiesKey, qint64(activityType), LandmarkQualifiedForActivitiesKey,
                                            qint64(0), LandmarkQualifiedForActivitiesKey});
}

bool TNLandmark::matchesActivityType(unsigned activityType) const
{
    if (activityType == 0)
        return true;
    const QVariant qualified = qualifiedForActivities();
    if (!qualified.isValid() || qualified.toLongLong() == 0)
        return true;
    return qualified.toULongLong() == activityType;
}

QSet<QString> TNLandmark::keyPathsForValuesNotAffectingModificationDate() const
{
    // Built once, on the first call, and then shared by all landmarks, so the base class's set
    // must not differ between instances.
    static const QSet<QString> keys = [this] {
        QSet<QString> set = TNLocation::keyPathsForValuesNotAffectingModificationDate();
        set.insert(LandmarkToponymKey);
        return set;
    }();
    return keys;
}

void TNLandmark::awakeFromInsert()
{
    // The base class must go first: it sets a perimeter of 3 m, which would otherwise replace the
    // 100 m set here.
    TNLocation::awakeFromInsert();
    setPerimeter(LandmarkPerimeter);
    setDisplayZoomLevel(0);
}

void TNLandmark::awakeFromFetch()
{
    TNLocation::awakeFromFetch();
    setPerimeter(LandmarkPerimeter);
}

void TNLandmark::didChangeValueForKey(const QString &key)
{
    // The base class runs before the mutex is taken, so an observer it calls may ask for the wider
    // landmarks without blocking on a lock this thread holds.
    TNLocation::didChangeValueForKey(key);
    if (key != PerimeterKey || !(perimeter() > LandmarkPerimeter) || !managedObjectContext())
        return;
    // The table needs a weak pointer to this object, which exists only while a shared pointer owns
    // it; without an owner nothing is listed.
    auto self = std::dynamic_pointer_cast<TNLandmark>(weak_from_this().lock());
    if (!self)
        return;
    QMutexLocker locker(&widerLandmarksMutex);
    auto &listed = widerLandmarks[managedObjectContext()];
    // Widening twice, say to 150 m and then 200 m, leaves one entry. An entry also stays when the
    // perimeter shrinks again, so callers must read the current perimeter.
    for (const auto &entry : std::as_const(listed))
        if (entry.lock() == self)
            return;
    listed << self;
}

QList<std::shared_ptr<TNLandmark>> TNLandmark::landmarksWiderThanUsualInContext(const platform::ManagedObjectContext *context)
{
    QList<std::shared_ptr<TNLandmark>> found;
    QMutexLocker locker(&widerLandmarksMutex);
    // The context serves only as a key and for comparison and is not dereferenced here.
    const auto listed = widerLandmarks.find(context);
    if (listed == widerLandmarks.end())
        return found;
    // One pass both prunes and collects: true drops the entry, false keeps it.
    listed->removeIf([&](const std::weak_ptr<TNLandmark> &entry) {
        const auto landmark = entry.lock();
        if (!landmark || landmark->managedObjectContext() != context)
            return true;
        // A deleted one stays listed: undoing the deletion brings it back with its perimeter.
        if (!landmark->isDeleted())
            found << landmark;
        return false;
    });
    if (listed->isEmpty())
        widerLandmarks.erase(listed);
    return found;
}
