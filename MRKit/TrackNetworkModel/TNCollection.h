#pragma once

#include "HVAbstractManagedObject.h"

#include "Platform/Store/Predicate.h"

#include <QColor>
#include <QList>

#include <memory>

class TNRoute;

// A group of routes: a user collection whose members the user picks, a dynamic user collection
// whose members are the routes matching its stored predicate, or one of the system collections
// the model manager keeps (imported, unassigned, flagged, region). Members keep the user's order;
// both sides of the relationship (the collection's "routes", the route's "collections") are
// kept in step. Used on the manager's queue only.
class TNCollection : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("TNCollection"); }

    QList<std::shared_ptr<TNRoute>> routes() const;
    // Sets the members only when they differ (an equal list changes nothing, order included).
    void setRoutes(const QList<std::shared_ptr<TNRoute>> &routes);
    QVariant isSystem() const;
    void setIsSystem(const QVariant &flag);
    QVariant isDynamic() const;
    void setIsDynamic(const QVariant &flag);
    platform::PredicatePtr predicate_i() const;
    void setPredicate_i(const platform::PredicatePtr &predicate);
    QVariant flagged() const;
    void setFlagged(const QVariant &flag);
    QColor color() const;
    void setColor(const QColor &color);
    QVariant sortDescriptor() const;
    void setSortDescriptor(const QVariant &sortDescriptor);

    bool isDynamicUserCollection() const;
    // The predicate in force: the one set on this object, else the stored one of a dynamic user
    // collection or the contained-in predicate of a plain one. A system collection has none until
    // the manager sets one after loading.
    platform::PredicatePtr predicate() const;
    // Nothing for the predicate in force (or an equal one); else caches it, stores it unless this
    // is a system collection, and recomputes the members.
    void setPredicate(const platform::PredicatePtr &predicate);
    // The same, but the members stay as they are: they follow the predicate route by route,
    // through updateWithRoute, as a caller visits every route.
    void setPredicateLeavingRoutes(const platform::PredicatePtr &predicate);
    // "ANY collections.identifier == <identifier>".
    platform::PredicatePtr createContainedInCollectionPredicate() const;
    // Recomputes the members once in the life of the object.
    void updateRoutesFromPredicateIfNeeded();
    // The routes of the manager's allRoutes matching the predicate, in the manager's order; the
    // members change only when they differ as a set.
    void updateRoutesFromPredicate();
    // Brings one route's membership up to date (see the collections of the manager).
    void updateWithRoute(const std::shared_ptr<TNRoute> &route);
    // The number of members, after the first recomputation.
    qsizetype count();
    void addRoutesFromArray(const QList<std::shared_ptr<TNRoute>> &routes);
    void removeRoutesInArray(const QList<std::shared_ptr<TNRoute>> &routes);
    // The title and each member's search text; empty without a title.
    QString searchDescription() const;

    // Identifiers of collections named in files: "TNCollection_" and the title's djb2-64 hash in
    // base 24, so the same title always gives the same identifier.
    static QString identifierFromTitleString(const QString &title);

    void awakeFromFetch() override;

private:
    void routeMembershipDidChange(const std::shared_ptr<TNRoute> &route);

    mutable platform::PredicatePtr _predicate;
    bool _didUpdateRoutesFromPredicate = false;
};
