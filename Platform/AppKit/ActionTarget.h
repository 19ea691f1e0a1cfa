#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class QObject;

namespace platform {

class Object;
class Responder;

// The receiver of an action: a QObject (a widget, a window) or a platform object (a document,
// the application's delegate). A plain value that compares by identity. A QObject target is held
// weakly; a platform object owned by a shared pointer is kept alive while the value lives.
class ActionTarget
{
public:
    ActionTarget() = default;
    ActionTarget(QObject *object);
    ActionTarget(Object *object);
    ActionTarget(const std::shared_ptr<Object> &object);

    bool isNull() const { return !_qobject && !_object; }
    explicit operator bool() const { return !isNull(); }

    // The target as the kind it was made from; nullptr for the other kind.
    QObject *qobject() const { return _qobject.data(); }
    Object *object() const { return _object; }

    // Whether the target performs the action: as a Responder, or (a platform object) by a
    // registered operation of that name.
    bool respondsToAction(const QString &action) const;
    // Performs the action with the sender; what the action throws is passed on to the caller.
    void performAction(const QString &action, QObject *sender) const;

    // Whether the target enables the item that sends one of its actions: a QAction asks
    // validateMenuItem, any other item validateToolbarItem, both falling back on
    // validateUserInterfaceItem; without any of them the item is enabled.
    bool validateItem(QObject *item) const;

    friend bool operator==(const ActionTarget &a, const ActionTarget &b)
    {
        return a._qobject.data() == b._qobject.data() && a._object == b._object;
    }

private:
    // The target's interfaces, looked for once, whatever kind the target is.
    template<typename Interface>
    Interface *as() const;

    QPointer<QObject> _qobject;
    Object *_object = nullptr;
    std::shared_ptr<Object> _keptObject;
    Responder *_responder = nullptr;
};

} // namespace platform
