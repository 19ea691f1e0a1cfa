#include "Platform/AppKit/ViewMenu.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace ViewMenuFile {

// The property under which a widget keeps its menu, guarded so that a deleted menu reads as none.
constexpr const char *MenuProperty = "platform.viewMenu";

} // namespace ViewMenuFile

QMenu *viewMenu(const QWidget *view)
{
    if (!view)
        return nullptr;
    return view->property(ViewMenuFile::MenuProperty).value<QPointer<QMenu>>().data();
}

void setViewMenu(QWidget *view, QMenu *menu)
{
    if (!view)
        return;
    view->setProperty(ViewMenuFile::MenuProperty, QVariant::fromValue(QPointer<QMenu>(menu)));
}

} // namespace platform
