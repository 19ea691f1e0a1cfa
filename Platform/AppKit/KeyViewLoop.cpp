#include "Platform/AppKit/KeyViewLoop.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace platform {

namespace KeyViewLoopDetail {
// The dynamic property that keeps a view's link.
constexpr const char *NextKeyViewProperty = "platformNextKeyView";
} // namespace KeyViewLoopDetail

QWidget *nextKeyView(const QWidget *view)
{
    if (!view)
        return nullptr;
    return view->property(KeyViewLoopDetail::NextKeyViewProperty).value<QPointer<QWidget>>().data();
}

void setNextKeyView(QWidget *view, QWidget *nextKeyView)
{
    if (!view)
        return;
    view->setProperty(KeyViewLoopDetail::NextKeyViewProperty,
                      nextKeyView ? QVariant::fromValue(QPointer<QWidget>(nextKeyView)) : QVariant());
}

} // namespace platform
