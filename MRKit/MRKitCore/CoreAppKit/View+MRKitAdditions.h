#pragma once

#include <QSizeF>
#include <QString>

class QWidget;

// Finding views by the name set in the layout files, placing a subview next to a sibling, and
// the size-to-fit question the handheld interface asks of every view. Main thread only.
namespace MRKitAdditions {

// The name a view saves its state under ("autosaveName", a Qt property or a dynamic property
// set by a layout file); a null string for views without one (and for an empty name), which are
// never found by identifier.
QString identifier(const QWidget *view);
// The view itself when its identifier is the string, otherwise the first view found searching
// its subviews in order, each itself first and then its own subviews; nullptr when none.
QWidget *subviewWithIdentifier(QWidget *view, const QString &identifier);

// Makes the view a subview of the receiver, placed just below (or above) the sibling. A sibling
// that is no subview of the receiver is reported; the view is then added on top.
void insertSubviewBelowSubview(QWidget *receiver, QWidget *view, QWidget *sibling);
void insertSubviewAboveSubview(QWidget *receiver, QWidget *view, QWidget *sibling);

// The view's current size; the proposed size is not used.
QSizeF sizeThatFits(const QWidget *view, const QSizeF &size);

} // namespace MRKitAdditions
