#pragma once

#include <QString>

class QObject;

namespace platform {

// Something that performs actions by name ("copy:", "export:") for the responder chain: a widget,
// a window, a document or the application's delegate implements it next to its own base.
// Platform objects that register named operations answer actions without it.
class Responder
{
public:
    virtual ~Responder() = default;

    // Whether the action is performed here now; the chain asks before it sends.
    virtual bool respondsToAction(const QString &action) const = 0;
    // Performs the action for the sender (the menu item, toolbar item or control that sent it).
    virtual void performAction(const QString &action, QObject *sender) = 0;
};

} // namespace platform
