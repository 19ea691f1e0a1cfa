#pragma once

class QMenu;
class QWidget;

namespace platform {

// The context menu of a view, in the role of the platform's view menu: any widget may carry one,
// which the view (or a transparent view over it) shows on the menu gesture. The view does not own
// the menu; a menu that is destroyed leaves the view without one.
QMenu *viewMenu(const QWidget *view);
void setViewMenu(QWidget *view, QMenu *menu);

} // namespace platform
