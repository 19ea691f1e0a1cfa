#pragma once

#include "TBViewHidingSlave.h"

#include <QSize>
#include <QString>

class QWidget;
class TBHidingSlaveSet;

// Hidden views that give their space back. A view may be the hiding master of other views and
// of layout constraints, its hiding slaves: hiding or showing the master (with setHidden(), or
// through setTBHidden()) hides or shows the slaves at once, a slave constraint's constant is 0
// while it is hidden, and a hidden view may collapse its intrinsic width, height or both to 0.
// The state is kept on the views under the property names below. Main thread only.
namespace TBExtensions {

inline constexpr char kHidingMasterViewKey[] = "net.tamberlo.hidingMasterView";
inline constexpr char kHidingSlavesKey[] = "net.tamberlo.hidingSlaves";
inline constexpr char kAutoCollapseKey[] = "net.tamberlo.autoCollapse";

QWidget *TBHidingMasterView(const QWidget *view);
// Leaves the current master and registers with the new one, which hides or shows the view at
// once to match it. Setting the current master again does nothing.
void setTBHidingMasterView(QWidget *view, QWidget *master);

// nullptr until the first slave registers.
TBHidingSlaveSet *TBHidingSlaves(const QWidget *view);
// Adds the slave and gives it the master's hidden flag at once.
void TBRegisterHidingSlave(QWidget *master, const TBViewHidingSlave &slave);
void TBUnregisterHidingSlave(QWidget *master, const TBViewHidingSlave &slave);

// Which dimensions collapse while the view is hidden: the text names "width", "height" or both.
QString TBAutoCollapse(const QWidget *view);
void setTBAutoCollapse(QWidget *view, const QString &autoCollapse);

// The view's own hidden flag: hidden on purpose, not merely inside a hidden window.
bool isTBHidden(const QWidget *view);
void setTBHidden(QWidget *view, bool hidden);

// Hides or shows the view; its slaves follow and a view taking part in hiding is measured anew.
void TBSwizzled_setHidden(QWidget *view, bool hidden);
// What follows a change of the view's hidden flag: its slaves take the flag, and a view taking
// part in hiding is measured anew. Run by every path that hides or shows a view.
void TBFollowHiddenFlag(QWidget *view);
// The view's intrinsic size for layout: collapsed dimensions are 0, except that a control
// keeps a missing dimension (-1) missing.
QSize TBSwizzled_intrinsicContentSize(const QWidget *view);
// The shared computation: a plain view (base true) collapses each dimension to 0; a control
// (base false) keeps a dimension of -1.
QSize TBIntrinsicContentSizeIsBase(const QWidget *view, bool base);

// The six control kinds that keep their missing dimensions: buttons, text fields and image
// views, matrices, sliders and progress indicators.
bool TBAutoLayout(const QWidget *view);

} // namespace TBExtensions
