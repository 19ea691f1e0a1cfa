/*
 * Passes a view's hidden flag on to its slaves and gives the layout a collapsed size for hidden
 * views. Masters, slave sets and collapse texts are kept as dynamic properties on the widgets
 * themselves. A change arrives through setTBHidden() or through the event filter of
 * TBHiddenStateWatcher, and both lead to TBFollowHiddenFlag(), which updates the slaves first and
 * then measures the view. A slave that is a view takes the same path in turn, so a chain of
 * masters is followed down to its end.
 */
#include "View+TBExtensions.h"

#include "TBHiddenStateWatcher.h"
#include "TBHidingSlaveSet.h"

#include <QLayout>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace TBExtensions {

namespace ViewTBExtensionsDetail {

// What the constraint layout reads in place of a view's size hint.
constexpr char kIntrinsicContentSizeProperty[] = "intrinsicContentSize";

bool takesPartInHiding(const QWidget *view)
{
    return TBHidingMasterView(view) || (TBHidingSlaves(view) && !TBHidingSlaves(view)->isEmpty())
        || !TBAutoCollapse(view).isNull();
}

// Measures the view anew: a hidden view that collapses gives the layout its collapsed size.
void invalidateIntrinsicContentSize(QWidget *view)
{
    const QSize hint = view->sizeHint();
    const QSize intrinsic = TBSwizzled_intrinsicContentSize(view);
    // Setting an invalid QVariant removes a dynamic property. A hidden view with hint 80 x 20 that
    // collapses its width stores 0 x 20; once shown, its size equals the hint again and the
    // property goes away.
    view->setProperty(kIntrinsicContentSizeProperty, intrinsic == hint ? QVariant() : QVariant(intrinsic));
    view->updateGeometry();
    // A hidden view does not tell its parent's layout itself.
    if (QWidget *parent = view->parentWidget()) {
        if (QLayout *layout = parent->layout())
            layout->invalidate();
    }
}

} // namespace ViewTBExtensionsDetail

using namespace ViewTBExtensionsDetail;

QWidget *TBHidingMasterView(const QWidget *view)
{
    if (!view)
        return nullptr;
    return view->property(kHidingMasterViewKey).value<QPointer<QWidget>>();
}

void setTBHidingMasterView(QWidget *view, QWidget *master)
{
    if (!view)
        return;
    QWidget *current = TBHidingMasterView(view);
    if (current == master)
        return;
    if (current)
        TBUnregisterHidingSlave(current, view);
    // The QPointer makes a deleted master read as nullptr. The property has to be set before
    // registering, because registering hides or shows the view and measures it, and the
    // measurement looks for the master.
    view->setProperty(kHidingMasterViewKey, master ? QVariant::fromValue(QPointer<QWidget>(master)) : QVariant());
    TBHiddenStateWatcher::watch(view);
    // Registering already measures the view through setTBHidden(). Without a new master nothing
    // else would, and a hidden view would keep the size it had collapsed to for the old one; its
    // hidden flag stays as it is.
    if (master)
        TBRegisterHidingSlave(master, view);
    else
        invalidateIntrinsicContentSize(view);
}

TBHidingSlaveSet *TBHidingSlaves(const QWidget *view)
{
    if (!view)
        return nullptr;
    return qobject_cast<TBHidingSlaveSet *>(view->property(kHidingSlavesKey).value<QObject *>());
}

void TBRegisterHidingSlave(QWidget *master, const TBViewHidingSlave &slave)
{
    if (!master || slave.isGone())
        return;
    TBHidingSlaveSet *slaves = TBHidingSlaves(master);
    if (!slaves) {
        slaves = new TBHidingSlaveSet(master);
        // Stored as QObject * because TBHidingSlaves() reads it back under that type. The set is a
        // child of the master, which therefore owns it.
        master->setProperty(kHidingSlavesKey, QVariant::fromValue(static_cast<QObject *>(slaves)));
        TBHiddenStateWatcher::watch(master);
    }
    slaves->addSlave(slave);
    // The master's flag wins over the slave's own: a view hidden on purpose is shown here if its
    // new master is not hidden.
    slave.setTBHidden(isTBHidden(master));
}

void TBUnregisterHidingSlave(QWidget *master, const TBViewHidingSlave &slave)
{
    if (TBHidingSlaveSet *slaves = TBHidingSlaves(master))
        slaves->removeSlave(slave);
}

QString TBAutoCollapse(const QWidget *view)
{
    if (!view)
        return QString();
    const QVariant value = view->property(kAutoCollapseKey);
    return value.isValid() ? value.toString() : QString();
}

void setTBAutoCollapse(QWidget *view, const QString &autoCollapse)
{
    if (!view)
        return;
    view->setProperty(kAutoCollapseKey, autoCollapse.isNull() ? QVariant() : QVariant(autoCollapse));
    TBHiddenStateWatcher::watch(view);
    invalidateIntrinsicContentSize(view);
}

bool isTBHidden(const QWidget *view)
{
    // A widget not shown yet counts as hidden to Qt until its window shows; only a widget
    // hidden on purpose is hidden here.
    return view && view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void setTBHidden(QWidget *view, bool hidden)
{
    TBSwizzled_setHidden(view, hidden);
}

void TBSwizzled_setHidden(QWidget *view, bool hidden)
{
    if (!view)
        return;
    view->setHidden(hidden);
    // The watcher of a view taking part in hiding has followed already; following again
    // changes nothing, and covers views hidden before they took part.
    TBFollowHiddenFlag(view);
}

void TBFollowHiddenFlag(QWidget *view)
{
    if (!view)
        return;
    // The flag is read back from the widget, so the watcher and TBSwizzled_setHidden() can both
    // call this without passing a state that might differ.
    const bool hidden = isTBHidden(view);
    if (TBHidingSlaveSet *slaves = TBHidingSlaves(view)) {
        // slaves() returns a new list, so a slave registered or removed while the flag is passed
        // on does not disturb the loop.
        for (const TBViewHidingSlave &slave : slaves->slaves())
            slave.setTBHidden(hidden);
    }
    if (takesPartInHiding(view))
        invalidateIntrinsicContentSize(view);
}

QSize TBIntrinsicContentSizeIsBase(const QWidget *view, bool base)
{
    if (!view)
        return QSize(-1, -1);
    bool collapseWidth = false;
    bool collapseHeight = false;
    if (isTBHidden(view)) {
        const QString autoCollapse = TBAutoCollapse(view);
        // A null text means that nothing was set, and the master and slave relations decide. An
        // empty but non-null text counts as set and collapses neither dimension, even for a view
        // with a master.
        if (!autoCollapse.isNull()) {
            collapseWidth = autoCollapse.contains(QLatin1String("width"));
            collapseHeight = autoCollapse.contains(QLatin1String("height"));
        } else if (TBHidingMasterView(view) || (TBHidingSlaves(view) && !TBHidingSlaves(view)->isEmpty())) {
            collapseWidth = collapseHeight = true;
        }
    }
    // For a hint of (-1, 20) with both dimensions collapsing, a control (base false) gets (-1, 0)
    // and a plain view (base true) gets (0, 0).
    QSize size = view->sizeHint();
    // -1 is the platform's "no intrinsic metric", which a control keeps.
    if (collapseWidth && (base || size.width() != -1))
        size.setWidth(0);
    if (collapseHeight && (base || size.height() != -1))
        size.setHeight(0);
    return size;
}

bool TBAutoLayout(const QWidget *view)
{
    if (!view)
        return false;
    static const char *const kControlClasses[] = {"QAbstractButton", "QLineEdit", "QLabel", "platform::Matrix",
        "QSlider", "QProgressBar"};
    for (const char *className : kControlClasses) {
        // inherits() also matches base classes, so a QPushButton counts through QAbstractButton.
        if (view->inherits(className))
            return true;
    }
    return false;
}

QSize TBSwizzled_intrinsicContentSize(const QWidget *view)
{
    return TBIntrinsicContentSizeIsBase(view, !TBAutoLayout(view));
}

} // namespace TBExtensions
