#pragma once

#include "HVMapTable.h"

#include "HVObject.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

// Set as a nil-key answer: a nil (or null) key answers nil, silently.
extern const QString HVMappingNilToken;

// A one-to-one mapping between left and right values that answers in both directions, with
// configurable answers for nil keys, optional locking and a flag that marks it as immutable
// (changes are then reported, not refused).
class HVMapping : public HVObject
{
public:
    HVMapping();

    static std::shared_ptr<HVMapping> mapping();

    QVariant valueForLeftKey(const QVariant &leftKey) const;
    QVariant valueForRightKey(const QVariant &rightKey) const;

    void insertLeftValue(const QVariant &leftValue, const QVariant &rightValue);
    void insertLeftInteger(qint64 leftValue, qint64 rightValue);
    // Removes the key and its partner in both directions. There is no removal by right key.
    void removeObjectForLeftKey(const QVariant &leftKey);
    void removeAllObjects();

    // The number of left keys.
    std::size_t count() const;
    QList<QVariant> allLeftKeys() const;
    QList<QVariant> allRightKeys() const;

    bool isImmutable() const { return _immutable; }
    void setImmutable(bool immutable) { _immutable = immutable; }
    bool synchonizedAccess() const { return _synchonizedAccess; }
    void setSynchonizedAccess(bool synchronized) { _synchonizedAccess = synchronized; }
    // The answers for a nil or null key (HVMappingNilToken: nil without a report).
    QVariant leftNilKeyReturnsRightKey() const { return _leftNilKeyReturnsRightKey; }
    void setLeftNilKeyReturnsRightKey(const QVariant &value) { _leftNilKeyReturnsRightKey = value; }
    QVariant rightNilKeyReturnsLeftKey() const { return _rightNilKeyReturnsLeftKey; }
    void setRightNilKeyReturnsLeftKey(const QVariant &value) { _rightNilKeyReturnsLeftKey = value; }

    // Runs the block under the mapping's own reentrant lock when synchronised access is on.
    void synchronized(const std::function<void()> &block) const;

    void flush() {}
    void dispose() override;
    QString description() const override;

private:
    QVariant lookUp(const QVariant &key, bool left) const;
    void reportIfImmutable() const;

    std::shared_ptr<HVMapTable<>> _leftTable;
    std::shared_ptr<HVMapTable<>> _rightTable;
    bool _immutable = false;
    bool _synchonizedAccess = false;
    QVariant _leftNilKeyReturnsRightKey;
    QVariant _rightNilKeyReturnsLeftKey;
    mutable std::recursive_mutex _lock;
};
