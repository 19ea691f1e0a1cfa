#pragma once

#include "TNLocation.h"

#include "Platform/Store/Predicate.h"

#include <QList>
#include <QVariant>

#include <memory>

// A point of interest of the track network (trail head, signpost, water source ...): a location
// with a landmark type (0 ... 10), the one activity it is meant for, a place name, a rating and the
// zoom range it is shown at. Every landmark has a perimeter of 100 m, whatever an older store
// kept. The collection name and the display zoom level live in the additional properties.
class TNLandmark : public TNLocation
{
public:
    static QString entityName() { return QStringLiteral("TNLandmark"); }
    // Every landmark covers this many metres around its coordinate.
    static constexpr double LandmarkPerimeter = 100.0;

    // Landmark type (names in TNValueTypesDisplay); nil reads as 0.
    QVariant type() const;
    void setType(const QVariant &type);
    // The one activity the landmark is meant for; 0 or nil means every activity.
    QVariant qualifiedForActivities() const;
    void setQualifiedForActivities(const QVariant &activities);
    QString toponym() const;
    void setToponym(const QString &toponym);
    QVariant rating() const;
    void setRating(const QVariant &rating);
    QString collection() const;
    void setCollection(const QString &collection);
    // 0 street, 1 overview, 2 country; nil when never set.
    QVariant displayZoomLevel() const;
    void setDisplayZoomLevel(const QVariant &level);

    // Filled in by whoever lists landmarks around a place; never stored.
    double distanceToContextLocation() const { return _distanceToContextLocation; }
    void setDistanceToContextLocation(double distance) { _distanceToContextLocation = distance; }

    // "title toponym collection comment".
    QString searchDescription() const;
    // List order: flagged first, then higher rating (whole stars), larger display zoom level,
    // larger type. Negative when this landmark comes first; only the sign counts.
    int compare(const TNLandmark &other) const;

    // The landmarks meant for the activity (or for every activity); type 0 matches all.
    static platform::PredicatePtr predicateMatchingActivityType(unsigned activityType);
    bool matchesActivityType(unsigned activityType) const;

    // The landmarks of the context given a perimeter beyond LandmarkPerimeter since they were
    // read or made (a fetched or new landmark has that one): a look-up through the tiles around a
    // place reaches landmarks of the usual perimeter only, and takes these from here.
    static QList<std::shared_ptr<TNLandmark>> landmarksWiderThanUsualInContext(const platform::ManagedObjectContext *context);

    QSet<QString> keyPathsForValuesNotAffectingModificationDate() const override;
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didChangeValueForKey(const QString &key) override;

private:
    double _distanceToContextLocation = 0.0;
};
