#pragma once

#include "HVNotificationObserverHelper.h"
#include "HVObject.h"

#include <QList>
#include <QStringList>

#include <memory>

// The main-thread owner of block observations of the notifications of one object (or of any
// object for one name), disposed together with its owner: dispose() disposes every helper.
class HVNotificationObserver : public HVObject
{
public:
    using Block = HVNotificationObserverHelper::Block;

    // An observer of one sender, immediate mode, no helpers yet. `object` is the identity the
    // sender posts with; objectRef, when given, is held until the observer is disposed.
    static std::shared_ptr<HVNotificationObserver> observerWithObject(const void *object,
                                                                      std::shared_ptr<void> objectRef = {});
    template<typename T>
    static std::shared_ptr<HVNotificationObserver> observerWithObject(const std::shared_ptr<T> &object)
    {
        return observerWithObject(static_cast<const void *>(object.get()), object);
    }
    // A name from any sender, with one helper.
    static std::shared_ptr<HVNotificationObserver> observerWitName(const QString &name, Block block);
    static std::shared_ptr<HVNotificationObserver> observerWitName(const QString &name, quint64 mode, Block block);

    HVNotificationObserver(const void *observedObject, std::shared_ptr<void> observedObjectRef, quint64 mode);
    ~HVNotificationObserver() override;

    // A helper for the name from this observer's sender, in immediate mode.
    void observeName(const QString &name, Block block);
    void observeNames(const QStringList &names, const Block &block);
    void addObserverHelper(const std::shared_ptr<HVNotificationObserverHelper> &helper);
    void dispose() override;

    const void *observedObject() const { return _observedObject; }
    quint64 mode() const { return _mode; }
    const QList<std::shared_ptr<HVNotificationObserverHelper>> &observations() const { return _observations; }

private:
    const void *_observedObject;
    std::shared_ptr<void> _observedObjectRef;
    QList<std::shared_ptr<HVNotificationObserverHelper>> _observations;
    const quint64 _mode;
};
