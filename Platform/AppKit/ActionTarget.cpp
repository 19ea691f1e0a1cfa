#include "Platform/AppKit/ActionTarget.h"

#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/Object.h"

#include <QAction>
#include <QObject>

namespace platform {

ActionTarget::ActionTarget(QObject *object)
    : _qobject(object)
    , _responder(dynamic_cast<Responder *>(object))
{
}

ActionTarget::ActionTarget(Object *object)
    : _object(object)
    , _responder(dynamic_cast<Responder *>(object))
{
    // Kept while the value lives, so that an action cannot release its own receiver under it.
    if (object)
        _keptObject = object->weak_from_this().lock();
}

ActionTarget::ActionTarget(const std::shared_ptr<Object> &object)
    : _object(object.get())
    , _keptObject(object)
    , _responder(dynamic_cast<Responder *>(object.get()))
{
}

template<typename Interface>
Interface *ActionTarget::as() const
{
    if (_object)
        return dynamic_cast<Interface *>(_object);
    return dynamic_cast<Interface *>(_qobject.data());
}

bool ActionTarget::respondsToAction(const QString &action) const
{
    if (action.isEmpty() || isNull())
        return false;
    // A QObject target that went away answers nothing, though its responder pointer remains.
    if (!_object && !_qobject)
        return false;
    if (_responder && _responder->respondsToAction(action))
        return true;
    return _object && _object->respondsToOperation(action);
}

void ActionTarget::performAction(const QString &action, QObject *sender) const
{
    if (!_object && !_qobject)
        return;
    if (_responder && _responder->respondsToAction(action)) {
        _responder->performAction(action, sender);
        return;
    }
    if (_object)
        _object->performOperation(action, {QVariant::fromValue<QObject *>(sender)});
}

bool ActionTarget::validateItem(QObject *item) const
{
    if (isNull() || (!_object && !_qobject))
        return false;
    // A toolbar item is an action too, but it is validated as a toolbar item.
    if (qobject_cast<ToolbarItem *>(item)) {
        if (auto *validation = as<ToolbarItemValidation>())
            return validation->validateToolbarItem(item);
    } else if (auto *action = qobject_cast<QAction *>(item)) {
        if (auto *validation = as<MenuItemValidation>())
            return validation->validateMenuItem(action);
    } else if (auto *validation = as<ToolbarItemValidation>()) {
        return validation->validateToolbarItem(item);
    }
    if (auto *validation = as<UserInterfaceValidations>())
        return validation->validateUserInterfaceItem(item);
    // A document without rules of its own still enables Undo only with something to undo.
    if (auto *document = as<Document>())
        return document->validateDocumentAction(item->property("action").toString());
    return true;
}

} // namespace platform
