/*
 * Searches a view's subtree depth first by identifier, and gives standard controls their preferred
 * size. Both ignore a null view.
 */
#include "View+HVPlattformOSViewAdditions.h"

#include "View+MRKitAdditions.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

namespace HVPlattformOSViewAdditions {

QWidget *anySubviewWithIdentifier(QWidget *view, const QString &identifier)
{
    // Unnamed views have a null identifier, which Qt compares equal to an empty string, so an
    // empty search would match the first of them.
    if (!view || identifier.isEmpty())
        return nullptr;
    // With A holding an X and a later sibling also named X, the one inside A wins.
    for (QWidget *subview : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (MRKitAdditions::identifier(subview) == identifier)
            return subview;
        if (QWidget *found = anySubviewWithIdentifier(subview, identifier))
            return found;
    }
    return nullptr;
}

void sizeToFit(QWidget *view)
{
    if (!view)
        return;
    // The standard controls size themselves; a container keeps the frame its owner gave it.
    const bool isControl = qobject_cast<QAbstractButton *>(view) || qobject_cast<QLineEdit *>(view)
        || qobject_cast<QLabel *>(view) || qobject_cast<QComboBox *>(view) || qobject_cast<QAbstractSlider *>(view)
        || qobject_cast<QAbstractSpinBox *>(view) || qobject_cast<QProgressBar *>(view);
    if (isControl)
        view->adjustSize();
}

} // namespace HVPlattformOSViewAdditions
