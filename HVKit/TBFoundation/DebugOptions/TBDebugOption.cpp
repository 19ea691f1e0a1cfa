#include "TBDebugOption.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

const QString TBDebugMenuEnabledKey = QStringLiteral("DebugMenuEnabled");
const QString TBDebugOptionsEnabledKey = QStringLiteral("DebugOptionsEnabled");

namespace {

const auto tbDebugOptionRegistration = platform::ClassRegistration<TBDebugOption>(QStringLiteral("TBDebugOption"));

const char *const AlternateProperty = "TBDebugAlternate";
const char *const PrimaryProperty = "TBDebugPrimary";

// Qt menus have no alternate items; this filter shows either the plain items or their
// " (save state)" alternates, by whether Alt is held while the menu is open.
class AlternateItemsFilter : public QObject
{
public:
    using QObject::QObject;

    static void install(QMenu *menu)
    {
        // One filter per menu, found by name (the class has no meta-object of its own).
        const QString name = QStringLiteral("TBDebugAlternateItems");
        if (!menu->findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) {
            auto *filter = new AlternateItemsFilter(menu);
            filter->setObjectName(name);
            menu->installEventFilter(filter);
        }
        update(menu, false);
    }

    static void update(QMenu *menu, bool alternate)
    {
        for (QAction *action : menu->actions()) {
            if (action->property(AlternateProperty).toBool())
                action->setVisible(alternate);
            else if (action->property(PrimaryProperty).toBool())
                action->setVisible(!alternate);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu)
            return false;
        if (event->type() == QEvent::Show) {
            update(menu, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
                update(menu, event->type() == QEvent::KeyPress);
        }
        return false;
    }
};

} // namespace

TBDebugOption::TBDebugOption(const QString &title, const QString &toolTip)
    : title_(title)
    , toolTip_(toolTip)
{
}

QAction *TBDebugOption::createMenuItemWithAction(QMenu *menu, std::nullptr_t)
{
    auto *item = new QAction(menuItemTitle(), menu);
    if (!toolTip_.isEmpty())
        item->setToolTip(toolTip_);
    menu->addAction(item);
    return item;
}

void TBDebugOption::connectItem(QAction *item, std::function<void(QAction *sender)> action)
{
    QObject::connect(item, &QAction::triggered, item, [item, action = std::move(action)] {
        platform::runGuarded([&] { action(item); });
    });
}

void TBDebugOption::addMenuItemToMenu(QMenu *)
{
    throw platform::InvalidArgumentException(
        QStringLiteral("-[%1 addMenuItemToMenu:]: unrecognized selector sent to instance %2")
            .arg(className(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16)));
}

bool TBDebugOption::validateMenuItem(QAction *)
{
    return true;
}

QString TBDebugOption::defaultsKeyForSuffix(const QString &suffix)
{
    return suffix.isNull() ? QString() : QStringLiteral("DebugOption ") + suffix;
}

void TBDebugOption::makeAlternate(QAction *primary, QAction *alternate)
{
    primary->setProperty(PrimaryProperty, true);
    alternate->setProperty(AlternateProperty, true);
    if (auto *menu = qobject_cast<QMenu *>(alternate->parent()))
        AlternateItemsFilter::install(menu);
}

void TBDebugOption::validateBeforeShowing(QMenu *menu, QAction *item)
{
    std::weak_ptr<TBDebugOption> weak = std::static_pointer_cast<TBDebugOption>(shared_from_this());
    QObject::connect(menu, &QMenu::aboutToShow, item, [weak, item] {
        if (const auto self = weak.lock())
            item->setEnabled(self->validateMenuItem(item));
    });
    if (const auto self = weak.lock())
        item->setEnabled(self->validateMenuItem(item));
}
