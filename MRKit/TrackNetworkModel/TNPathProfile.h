#pragma once

#include "HVAbstractManagedObject.h"

#include <QVariant>

class TNLocation;
class TNPath;

// Says for which activities a path may be used, in which direction, with which rating and how
// often it was travelled. Route search walks profiles, not paths.
class TNPathProfile : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("TNPathProfile"); }
    // Travel directions: from the path's start node, from its end node, none, either.
    static QVariant TNPathProfileAccessibilityForward() { return qint64(1); }
    static QVariant TNPathProfileAccessibilityBackward() { return qint64(-1); }
    static QVariant TNPathProfileAccessibilityBlocked() { return qint64(0); }
    static QVariant TNPathProfileAccessibilityArbitrary() { return qint64(2); }
    // A visit counts at most once in this many seconds.
    static constexpr double VisitInterval = 43200;

    QVariant accessibility() const;
    void setAccessibility(const QVariant &accessibility);
    QVariant qualifiedForActivities() const;
    void setQualifiedForActivities(const QVariant &mask);
    QVariant rating() const;
    void setRating(const QVariant &rating);
    qint64 visits() const;
    std::shared_ptr<TNPath> path() const;

    std::shared_ptr<TNLocation> opositeNode(const std::shared_ptr<TNLocation> &node) const;
    bool canVisitFromNode(const std::shared_ptr<TNLocation> &node) const;
    // Accessibility and activity mask both present and equal; rating and visits are not compared.
    bool isEqualPathProfile(const std::shared_ptr<TNPathProfile> &other) const;
    // Counts a visit unless one was counted less than 12 hours ago in this process.
    bool touchVisited();

    void copyAdditionalProperties(const HVAbstractManagedObject &object) override;
    // Leaves its path once.
    void dispose() override;

private:
    double _lastVisitTime = 0;
    bool _profileDisposed = false;
};
