#pragma once

#include "HVObject.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// How a helper delivers. Other values deliver nothing.
enum HVNotificationObserverMode : quint64 {
    // The block runs inside the posting.
    HVNotificationObserverModeImmediate = 0,
    // One delivery at a time, asynchronously on the main queue, with the first notification of
    // each burst.
    HVNotificationObserverModeCoalesced = 1,
};

// One observed notification name (from one sender, or from any) of the default notification
// centre, delivered to a block on the main thread. Registers at creation; dispose() removes the
// registration and the block.
class HVNotificationObserverHelper : public HVObject
{
public:
    using Block = std::function<void(const platform::Notification &note)>;

    // A name from any sender.
    static std::shared_ptr<HVNotificationObserverHelper> observerWitName(const QString &name, quint64 mode,
                                                                         Block block);
    // A name from one sender (null: any), in immediate mode. The helper holds objectRef, when
    // given, until it is disposed; `object` is the identity the sender posts with.
    static std::shared_ptr<HVNotificationObserverHelper> observerWithObject(const void *object, const QString &name,
                                                                            Block block,
                                                                            std::shared_ptr<void> objectRef = {});

    HVNotificationObserverHelper(const QString &name, const void *object, std::shared_ptr<void> objectRef,
                                 quint64 mode, Block block);
    ~HVNotificationObserverHelper() override;

    // Registration with the default centre; on the main thread.
    void observe();
    void unobserve();
    // The delivery, on the posting thread (the main thread).
    void updateForChange(const platform::Notification *note);
    void dispose() override;

    const QString &name() const { return _name; }
    const void *observedObject() const { return _observedObject; }
    const Block &block() const { return _block; }
    quint64 mode() const { return _mode; }

private:
    const QString _name;
    const void *_observedObject;
    std::shared_ptr<void> _observedObjectRef;
    Block _block;
    const quint64 _mode;
    bool _needsUpdate = false;
    platform::NotificationCenter::Token _token = 0;
};
