#include "Platform/AppKit/ResponderChain.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace ResponderChainItems {

// An item's explicit target as the item keeps it: weakly, whichever kind it is.
struct StoredActionTarget
{
    QPointer<QObject> qobject;
    std::weak_ptr<platform::Object> object;
    // A platform object that no shared pointer owns; its owner keeps it alive for the item.
    platform::Object *unownedObject = nullptr;
};

const char *const ActionProperty = "action";
const char *const TargetProperty = "target";
const char *const ConnectedProperty = "platformResponderChainConnected";

// The focus widget of the window, its parents up to the window, the window's own commands,
// then the window's document.
void appendWindowChain(std::vector<platform::ActionTarget> &chain, QWidget *window)
{
    QWidget *start = window->focusWidget();
    if (!start || start->window() != window)
        start = window;
    for (QWidget *widget = start; widget; widget = widget->parentWidget()) {
        chain.emplace_back(static_cast<QObject *>(widget));
        if (widget->isWindow())
            break;
    }
    if (auto *controller = qobject_cast<platform::WindowController *>(window)) {
        chain.emplace_back(controller->windowCommands());
        if (platform::Document *document = controller->document())
            chain.emplace_back(static_cast<platform::Object *>(document));
    }
}

// The application object's own command, "terminate:" (the normal quit), for the Quit item. A
// child of the application object of the platform's kind; none under a plain QApplication.
class ApplicationCommands : public QObject, public platform::Responder
{
public:
    explicit ApplicationCommands(QObject *application)
        : QObject(application)
    {
        setObjectName(QStringLiteral("applicationCommands"));
    }

    bool respondsToAction(const QString &action) const override { return action == QLatin1String("terminate:"); }

    void performAction(const QString &action, QObject *) override
    {
        if (action == QLatin1String("terminate:"))
            platform::Application::terminate();
    }
};

QObject *applicationCommands()
{
    platform::Application *application = platform::Application::sharedApplication();
    if (!application)
        return nullptr;
    // Goes with the application object, which the pointer then notices.
    static QPointer<ApplicationCommands> commands;
    if (!commands || commands->parent() != application)
        commands = new ApplicationCommands(application);
    return commands;
}

bool currentEnabledState(const QObject *item)
{
    if (auto *action = qobject_cast<const QAction *>(item))
        return action->isEnabled();
    if (auto *widget = qobject_cast<const QWidget *>(item))
        return widget->isEnabled();
    return true;
}

} // namespace ResponderChainItems

Q_DECLARE_METATYPE(ResponderChainItems::StoredActionTarget)

using namespace ResponderChainItems;

namespace platform {

std::vector<ActionTarget> ResponderChain::responders()
{
    std::vector<ActionTarget> chain;
    chain.reserve(12);
    QWidget *keyWindow = QApplication::activeWindow();
    if (keyWindow)
        appendWindowChain(chain, keyWindow);
    QWidget *mainWindow = Application::mainWindow();
    if (mainWindow && mainWindow != keyWindow)
        appendWindowChain(chain, mainWindow);
    // Then the application object, its delegate and the document controller, as the platform
    // orders them: the delegate may take over an action of the application.
    if (QObject *commands = applicationCommands())
        chain.emplace_back(commands);
    if (ObjectPtr delegate = Application::delegate())
        chain.emplace_back(delegate);
    if (const std::shared_ptr<DocumentController> controller = DocumentController::sharedDocumentController())
        chain.emplace_back(std::static_pointer_cast<Object>(controller));
    return chain;
}

ActionTarget ResponderChain::targetInChain(const QString &action, const std::vector<ActionTarget> &chain)
{
    for (const ActionTarget &responder : chain) {
        if (responder.respondsToAction(action))
            return responder;
    }
    return {};
}

ActionTarget ResponderChain::targetForAction(const QString &action, const ActionTarget &target, QObject *)
{
    if (action.isEmpty())
        return {};
    if (target)
        return target.respondsToAction(action) ? target : ActionTarget();
    return targetInChain(action, responders());
}

bool ResponderChain::sendAction(const QString &action, const ActionTarget &target, QObject *sender)
{
    if (Application *application = Application::sharedApplication())
        return application->sendAction(action, target, sender);
    return deliverAction(action, target, sender);
}

bool ResponderChain::deliverAction(const QString &action, const ActionTarget &target, QObject *sender)
{
    // The sender may be destroyed by the action it sends (a menu rebuilt by its own command).
    const QPointer<QObject> guardedSender(sender);
    try {
        const ActionTarget receiver = targetForAction(action, target, sender);
        if (!receiver)
            return false;
        receiver.performAction(action, guardedSender.data());
        return true;
    } catch (...) {
        // Reported here (the application's handler logs it and tells the user); the event loop
        // that delivered the click or key goes on.
        handleUncaughtException(std::current_exception());
        return false;
    }
}

QString ResponderChain::itemAction(const QObject *item)
{
    return item ? item->property(ActionProperty).toString() : QString();
}

void ResponderChain::setItemAction(QObject *item, const QString &action)
{
    if (item)
        item->setProperty(ActionProperty, action.isEmpty() ? QVariant() : QVariant(action));
}

ActionTarget ResponderChain::itemTarget(const QObject *item)
{
    if (!item)
        return {};
    const QVariant value = item->property(TargetProperty);
    if (!value.canConvert<StoredActionTarget>())
        return {};
    const auto stored = value.value<StoredActionTarget>();
    if (stored.qobject)
        return ActionTarget(stored.qobject.data());
    if (ObjectPtr object = stored.object.lock())
        return ActionTarget(object);
    if (stored.unownedObject)
        return ActionTarget(stored.unownedObject);
    return {};
}

void ResponderChain::setItemTarget(QObject *item, const ActionTarget &target)
{
    if (!item)
        return;
    if (!target) {
        item->setProperty(TargetProperty, QVariant());
        return;
    }
    StoredActionTarget stored;
    stored.qobject = target.qobject();
    if (Object *object = target.object()) {
        stored.object = object->weak_from_this();
        if (stored.object.expired())
            stored.unownedObject = object;
    }
    item->setProperty(TargetProperty, QVariant::fromValue(stored));
}

bool ResponderChain::itemPerformsItself(const QObject *item)
{
    return item && itemTarget(item).qobject() == item;
}

void ResponderChain::connectItem(QAction *item)
{
    if (!item || item->property(ConnectedProperty).toBool())
        return;
    item->setProperty(ConnectedProperty, true);
    QObject::connect(item, &QAction::triggered, item, [item] {
        // Read when triggered: the action may be named after the item was connected.
        const QString action = itemAction(item);
        if (action.isEmpty() || itemPerformsItself(item))
            return;
        const ActionTarget target = targetForAction(action, itemTarget(item), item);
        if (!target) {
            Application::beep();
            return;
        }
        sendAction(action, target, item);
    });
}

bool ResponderChain::validateItemInChain(QObject *item, const std::vector<ActionTarget> &chain)
{
    const QString action = itemAction(item);
    if (action.isEmpty() || itemPerformsItself(item))
        return currentEnabledState(item);
    try {
        ActionTarget target = itemTarget(item);
        if (target)
            target = target.respondsToAction(action) ? target : ActionTarget();
        else
            target = targetInChain(action, chain);
        return target && target.validateItem(item);
    } catch (...) {
        handleUncaughtException(std::current_exception());
        return false;
    }
}

bool ResponderChain::validateItem(QObject *item)
{
    if (!item)
        return false;
    const QString action = itemAction(item);
    if (action.isEmpty() || itemPerformsItself(item))
        return currentEnabledState(item);
    return validateItemInChain(item, itemTarget(item) ? std::vector<ActionTarget>() : responders());
}

bool ResponderChain::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const bool enabled = validateItem(item);
    if (item->isEnabled() != enabled)
        item->setEnabled(enabled);
    return enabled;
}

void ResponderChain::validateMenu(QMenu *menu)
{
    if (!menu)
        return;
    // One chain for the whole menu: nothing moves the focus while a menu opens.
    const std::vector<ActionTarget> chain = responders();
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (item->isSeparator() || itemAction(item).isEmpty())
            continue;
        const bool enabled = validateItemInChain(item, chain);
        if (item->isEnabled() != enabled)
            item->setEnabled(enabled);
    }
}

} // namespace platform
