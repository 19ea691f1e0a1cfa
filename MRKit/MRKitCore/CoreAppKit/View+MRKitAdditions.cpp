#include "View+MRKitAdditions.h"

#include "HVDebug.h"

#include <QWidget>

namespace ViewMRKitAdditions {

// The direct child widgets in stacking order, the bottom one first (raise() and stackUnder()
// reorder the children list, so it is the order of the subviews).
QList<QWidget *> subviews(const QWidget *view)
{
    return view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

bool insertNextToSibling(QWidget *receiver, QWidget *view, QWidget *sibling, bool above)
{
    if (!HVEnsureParameterNotNil(receiver) || !HVEnsureParameterNotNil(view) || view == receiver)
        return false;
    const bool siblingIsSubview = sibling && sibling != view && sibling->parentWidget() == receiver;
    // A view its owner hid stays hidden in its new place; reparenting alone would hide any.
    const bool keepHidden = view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (view->parentWidget() != receiver)
        view->setParent(receiver);
    if (!HVEnsure(siblingIsSubview)) {
        view->raise();
        view->setHidden(keepHidden);
        return false;
    }
    if (!above) {
        view->stackUnder(sibling);
    } else {
        // Qt places a widget only under another: above the sibling is under the one that
        // follows it, or on top when the sibling is the topmost.
        const QList<QWidget *> children = subviews(receiver);
        const qsizetype index = children.indexOf(sibling);
        QWidget *next = nullptr;
        for (qsizetype i = index + 1; i < children.size(); ++i) {
            if (children.at(i) != view) {
                next = children.at(i);
                break;
            }
        }
        if (next)
            view->stackUnder(next);
        else
            view->raise();
    }
    view->setHidden(keepHidden);
    return true;
}

} // namespace ViewMRKitAdditions

namespace MRKitAdditions {

QString identifier(const QWidget *view)
{
    if (!view)
        return {};
    const QVariant name = view->property("autosaveName");
    if (!name.isValid() || !name.canConvert<QString>())
        return {};
    const QString text = name.toString();
    return text.isEmpty() ? QString() : text;
}

QWidget *subviewWithIdentifier(QWidget *view, const QString &identifier)
{
    if (!view || identifier.isEmpty())
        return nullptr;
    if (MRKitAdditions::identifier(view) == identifier)
        return view;
    for (QWidget *subview : ViewMRKitAdditions::subviews(view)) {
        if (QWidget *found = subviewWithIdentifier(subview, identifier))
            return found;
    }
    return nullptr;
}

void insertSubviewBelowSubview(QWidget *receiver, QWidget *view, QWidget *sibling)
{
    ViewMRKitAdditions::insertNextToSibling(receiver, view, sibling, false);
}

void insertSubviewAboveSubview(QWidget *receiver, QWidget *view, QWidget *sibling)
{
    ViewMRKitAdditions::insertNextToSibling(receiver, view, sibling, true);
}

QSizeF sizeThatFits(const QWidget *view, const QSizeF &size)
{
    Q_UNUSED(size);
    return view ? QSizeF(view->size()) : QSizeF();
}

} // namespace MRKitAdditions
