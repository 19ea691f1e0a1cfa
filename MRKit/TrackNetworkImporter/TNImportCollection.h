#pragma once

#include "TNAbstractImportItem.h"

#include "Platform/Store/Predicate.h"

#include <QVariant>

#include <memory>

class TNCollection;

// The import item of one user collection of routes: whether it is dynamic and, for a dynamic one,
// the predicate that selects its routes. Member routes are not part of it: membership travels
// with the routes. System collections are never carried as items; passing one is reported and
// processed all the same.
class TNImportCollection : public TNAbstractImportItem
{
public:
    static std::shared_ptr<TNImportCollection> importCollectionWithCollection(TNCollection *collection);

    platform::PredicatePtr predicate() const { return _predicate; }
    void setPredicate(const platform::PredicatePtr &predicate) { _predicate = predicate; }
    // A flag, or absent.
    QVariant isDynamic() const { return _isDynamic; }
    void setIsDynamic(const QVariant &isDynamic) { _isDynamic = isDynamic; }

    // From a stored collection: the base values, isDynamic and, only for a dynamic one, the
    // predicate; the modification date once more at the end.
    void migrateFrom(platform::Object *other) override;
    // Into a stored collection: the base values and isDynamic; the predicate only from a dynamic
    // item (a static item leaves the stored predicate alone); the modification date last.
    void migrateUserPropertiesTo(HVAbstractManagedObject *other) const override;
    // The base values, isDynamic and, for a dynamic receiver, the predicate.
    bool isEqualToCollection(const platform::Object *collection) const;

    // The predicate travels as its text form ("predicate"), and only for a dynamic item.
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    platform::PredicatePtr _predicate;
    QVariant _isDynamic;
};

using TNImportCollectionPtr = std::shared_ptr<TNImportCollection>;
using TNImportCollectionList = QList<TNImportCollectionPtr>;
