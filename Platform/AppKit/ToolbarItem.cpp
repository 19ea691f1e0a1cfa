#include "Platform/AppKit/ToolbarItem.h"

#include "Platform/AppKit/ResponderChain.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>

namespace platform {

// The parent a view had before any toolbar item took it, kept on the view itself so that every
// item showing the view (one after the other) gives it back to the same place.
static const char *const ViewOwnerProperty = "platform.toolbarViewOwner";

ToolbarItem::ToolbarItem(const QString &identifier, QObject *parent)
    : QWidgetAction(parent)
    , _identifier(identifier)
{
    setObjectName(identifier);
    ResponderChain::connectItem(this);
}

ToolbarItem::~ToolbarItem()
{
    // QWidgetAction deletes the widgets it made when it goes; the view belongs to someone else.
    if (_view)
        releaseWidget(_view);
}

void ToolbarItem::setLabel(const QString &label)
{
    setText(label);
    setIconText(label);
}

void ToolbarItem::setView(QWidget *view)
{
    if (view == _view)
        return;
    if (_view)
        releaseWidget(_view);
    _view = view;
    if (view && !view->property(ViewOwnerProperty).isValid())
        view->setProperty(ViewOwnerProperty, QVariant::fromValue(QPointer<QObject>(view->parentWidget())));
    if (auto *field = qobject_cast<QLineEdit *>(view))
        connect(field, &QLineEdit::returnPressed, this, [this, field] {
            if (field == _view)
                trigger();
        });
    applySizes();
}

void ToolbarItem::setMinSize(const QSize &size)
{
    _minSize = size;
    applySizes();
}

void ToolbarItem::setMaxSize(const QSize &size)
{
    _maxSize = size;
    applySizes();
}

void ToolbarItem::applySizes()
{
    if (!_view)
        return;
    if (_minSize.isValid())
        _view->setMinimumSize(_minSize);
    if (_maxSize.isValid())
        _view->setMaximumSize(_maxSize);
}

QString ToolbarItem::itemAction() const
{
    return ResponderChain::itemAction(this);
}

void ToolbarItem::setItemAction(const QString &action)
{
    ResponderChain::setItemAction(this, action);
}

ActionTarget ToolbarItem::target() const
{
    return ResponderChain::itemTarget(this);
}

void ToolbarItem::setTarget(const ActionTarget &target)
{
    ResponderChain::setItemTarget(this, target);
}

QWidget *ToolbarItem::createWidget(QWidget *parent)
{
    // Without a view the toolbar shows its own button for the item.
    if (!_view)
        return nullptr;
    _view->setParent(parent);
    applySizes();
    _view->show();
    return _view;
}

void ToolbarItem::deleteWidget(QWidget *widget)
{
    if (widget != _view) {
        QWidgetAction::deleteWidget(widget);
        return;
    }
    // The view outlives its place in the toolbar: it goes back, hidden, to where it came from,
    // so that its owner may show it again.
    widget->hide();
    widget->setParent(qobject_cast<QWidget *>(widget->property(ViewOwnerProperty).value<QPointer<QObject>>().data()));
}

} // namespace platform
