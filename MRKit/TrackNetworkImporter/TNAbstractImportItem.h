#pragma once

#include "HVObject.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class HVAbstractManagedObject;

// An object of the track network carried outside the store: what an importer read from a file,
// what the own GPX dialect reads and writes, and what the cloud synchronisation archives. It holds
// the identity, the two dates and the two texts every stored entity has; the subclasses (route,
// collection, landmark) add their own values. Items are made on any queue without a store; they
// become stored entities (migrateTo) or are merged into existing ones (mergeTo) only on the queue
// of the entity's context.
//
// Absent values are kept apart from empty ones throughout (a null string, no date, an invalid
// QVariant), because merging writes absent values too: the item's values win.
class TNAbstractImportItem : public HVObject, public platform::Coding
{
public:
    TNAbstractImportItem();
    ~TNAbstractImportItem() override;

    QString identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    std::optional<platform::Date> creationDate() const { return _creationDate; }
    void setCreationDate(std::optional<platform::Date> date) { _creationDate = date; }
    std::optional<platform::Date> modificationDate() const { return _modificationDate; }
    void setModificationDate(std::optional<platform::Date> date) { _modificationDate = date; }
    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QString comment() const { return _comment; }
    void setComment(const QString &comment) { _comment = comment; }

    // copyWithZone: a clone.
    std::shared_ptr<TNAbstractImportItem> copy() const { return clone(); }
    // A new item of the receiver's own class, made plainly (so its defaults apply), with the five
    // base values; subclasses that copy more call this first.
    virtual std::shared_ptr<TNAbstractImportItem> clone() const;

    // Takes identifier, creation and modification date, title and comment from a stored entity
    // or another item; a missing one is reported and clears the five values.
    virtual void migrateFrom(platform::Object *other);
    // For an entity just made for the item: gives it the item's identifier and creation date,
    // then the user values (migrateUserPropertiesTo).
    void migrateTo(HVAbstractManagedObject *other) const;
    // For an entity that exists already: the user values only; it keeps identity and creation.
    void mergeTo(HVAbstractManagedObject *other) const;
    // Title, comment and modification date, absent ones included.
    virtual void migrateUserPropertiesTo(HVAbstractManagedObject *other) const;

    // The text form of a value, for the extension elements of the GPX dialect: strings as they
    // are, numbers in plain decimals, dates as ISO 8601 UTC text, colours as
    // "%.3f,%.3f,%.3f,%.3f"; nil for an absent value and (reported as "invalid type") for any
    // other kind.
    virtual QString stringValueForKey(const QString &key) const;

    // The five base values of both: texts exactly, dates within 0.1 s, two absent values equal.
    // A mismatch is traced for both sides before NO.
    bool isEqualToAbstractManagedObject(const platform::Object *other) const;

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // A key the item does not know reads as nil (reported) instead of raising: the dialect
    // writer asks keys by name.
    QVariant valueForUndefinedKey(const QString &key) const override;

protected:
    // Trace lines "%s %p %@" of a mismatch, one per side.
    static void traceMismatch(const char *selfExpression, const char *otherExpression, const QVariant &selfValue,
                              const QVariant &otherValue);

private:
    QString _identifier;
    std::optional<platform::Date> _creationDate;
    std::optional<platform::Date> _modificationDate;
    QString _title;
    QString _comment;
};

using TNAbstractImportItemPtr = std::shared_ptr<TNAbstractImportItem>;
