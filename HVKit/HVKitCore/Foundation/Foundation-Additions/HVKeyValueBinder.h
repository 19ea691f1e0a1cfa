#pragma once

#include "HVKeyValueBinderHelper.h"
#include "HVObject.h"

#include <QList>

#include <memory>

// Keeps one key path on each of several objects equal: whichever bound value changes, the binder
// takes the new value and copies it to every other bound object, calling each binding's block
// when it writes. Main thread only.
class HVKeyValueBinder : public HVObject
{
public:
    using Block = HVKeyValueObserverHelper::Block;

    static std::shared_ptr<HVKeyValueBinder> binder();
    ~HVKeyValueBinder() override;

    // Trigger 3 and no block.
    void bindToObject(const platform::ObjectPtr &object, const QString &keyPath);
    void bindToObject(const platform::ObjectPtr &object, const QString &keyPath, quint64 trigger, Block block);

    const QVariant &value() const { return _value; }
    // A value that differs from the current one is stored and written to every binding.
    void setValue(const QVariant &value);

    // The check of every binding after a change.
    void updateBoundValues();
    // Brings one binding to the binder's value; a new binding (event 1) always calls its block.
    void callbackObservationFor(const std::shared_ptr<HVKeyValueBinderHelper> &binding, quint64 event);
    // The check of every binding but one.
    void callbackObservationsExcept(const std::shared_ptr<HVKeyValueBinderHelper> &binding);

    void dispose() override;

    const QList<std::shared_ptr<HVKeyValueBinderHelper>> &observations() const { return _observations; }

private:
    QList<std::shared_ptr<HVKeyValueBinderHelper>> _observations;
    QVariant _value;
};
