#pragma once

class QMenu;

namespace platform {

// The delegate of a menu, told before the menu shows so that it can bring the items up to date.
// A menu has at most one delegate; the menu does not own it. Main thread only.
class MenuDelegate
{
public:
    virtual ~MenuDelegate();

    virtual void menuWillOpen(QMenu *menu) = 0;

    // Makes the delegate the menu's (nullptr: none), replacing an earlier one. The delegate must
    // outlive the menu or be replaced before it goes.
    static void setDelegate(QMenu *menu, MenuDelegate *delegate);
    static MenuDelegate *delegate(const QMenu *menu);
};

} // namespace platform
