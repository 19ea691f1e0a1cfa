#pragma once

class QWidget;

// The platform's key-view loop: each view may name the view that takes the keyboard focus after
// it (its next key view). Qt keeps one focus chain per window instead, in which every widget has
// a successor; forms need to say "none" (a gap in a form's loop) and to close a loop back to its
// first control, which that chain cannot say. The link is kept here, weakly: a next key view that
// is deleted reads as none. Whoever sets the links also orders Qt's chain (QWidget::setTabOrder)
// where Tab shall follow them. Main thread only.
namespace platform {

// The view's next key view; nullptr when it has none or that view is gone.
QWidget *nextKeyView(const QWidget *view);
// Sets or (with nullptr) clears the link; nothing for no view.
void setNextKeyView(QWidget *view, QWidget *nextKeyView);

} // namespace platform
