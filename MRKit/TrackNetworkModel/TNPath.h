#pragma once

#include "TNAbstractPath.h"

#include "HVCollectionValues.h"

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/Predicate.h"

#include <optional>
#include <utility>

class TNLocation;

// An edge of the track network: a course between the network locations it links as its ordered
// nodes (two, or one for a path returning to its start) with per-activity profiles. The start
// node is the one named by startLocationIdentifier; start and end are resolved once and cached
// until the nodes change.
class TNPath : public TNAbstractPath
{
public:
    static QString entityName() { return QStringLiteral("TNPath"); }

    QString entityNameForRelation(const QString &relation) const override;
    QString propertyNameForRelation(const QString &relation) const override;
    QString propertyNameForInverseRelation(const QString &relation) const override;

    QString feature() const;
    void setFeature(const QString &feature);
    QVariant perimeter() const;
    void setPerimeter(const QVariant &perimeter);
    QString startLocationIdentifier() const;
    void setStartLocationIdentifier(const QString &identifier);
    QList<std::shared_ptr<TNLocation>> nodes() const;
    platform::ManagedObjectList profiles() const;

    // ---- Nodes ----
    std::shared_ptr<TNLocation> startNode();
    void setStartNode(const std::shared_ptr<TNLocation> &location);
    std::shared_ptr<TNLocation> endNode();
    std::shared_ptr<TNLocation> nodesMinusNode(const std::shared_ptr<TNLocation> &node);
    bool isStartNode(const std::shared_ptr<TNLocation> &location);
    bool isEndNode(const std::shared_ptr<TNLocation> &location);
    std::shared_ptr<TNLocation> opositeNode(const std::shared_ptr<TNLocation> &node);
    // The current nodes first, in their order, then the new ones not yet there.
    void addPathNodes(const QList<std::shared_ptr<TNLocation>> &nodes);

    // ---- Course ----
    // The course beginning at the start node.
    std::shared_ptr<GeoLocationTrack> track() override;
    // The course oriented to begin at the node; nil for a node that is neither start nor end.
    std::shared_ptr<GeoLocationTrack> trackBeginningAtNode(const std::shared_ptr<TNLocation> &node);
    std::optional<HVIndexSet> courseLocationIndexesAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const;
    bool isIndexForNode(std::size_t index) const;
    // The first and the last point of the course as stored with the path; none for a path stored
    // before they were kept whose course did not read, or for a path without a course.
    std::optional<std::pair<CLLocationCoordinate2D, CLLocationCoordinate2D>> storedCourseEnds() const;
    // Paths whose stored course ends lie apart are told apart by them, so that finding duplicates
    // among the paths of a node reads no course there.
    bool isEqualCourseToPath(const std::shared_ptr<TNPath> &other, double accuracy);
    // Either direction.
    bool isEqualCourseToTrack(const std::shared_ptr<GeoLocationTrack> &otherTrack, double accuracy);
    bool isContainingCourseOfTrack(const std::shared_ptr<GeoLocationTrack> &otherTrack, double accuracy);

    // ---- Profiles ----
    platform::ManagedObjectPtr pathProfileForActivityTypeMask(quint64 mask) const;
    bool hasPathProfileForActivityTypeMask(quint64 mask) const { return pathProfileForActivityTypeMask(mask) != nullptr; }
    void appendPathProfileForActivityType(quint64 activityType);
    platform::ManagedObjectPtr addPathProfileToModel();
    void removePathProfile(const platform::ManagedObjectPtr &profile);
    void removeAllPathProfiles();

    // Paths whose stored box intersects the region, in latitude and in longitude alike.
    static platform::PredicatePtr predicateForIntersectingGeoLocationRegion(const GeoLocationRegion &region);
    static QString predicateFormatForIntersectingGeoLocationRegion(const GeoLocationRegion &region);

    void updateBeforeDelete() override;
    void dispose() override;
    void copyAdditionalProperties(const HVAbstractManagedObject &object) override;
    void didChangeValueForKey(const QString &key) override;

protected:
    void courseLocationsDidChange(const QList<platform::Location> &locations) override;

private:
    // The stored ends are rounded to the location unit, about a centimetre each way: ends compared
    // by their stored values are taken as equal within this many metres more than the accuracy
    // asked for. (They are measured as courses are compared, on the ellipsoid.)
    static constexpr double StoredEndSlack = 0.05;
    // Whether the courses could be equal within the accuracy, in the same or in opposite
    // directions, by what is stored of their ends; YES where the ends are not known.
    bool canHaveEqualCourse(TNPath &other, double accuracy);

    std::shared_ptr<TNLocation> _cachedStartNode;
    std::shared_ptr<TNLocation> _cachedEndNode;
};
