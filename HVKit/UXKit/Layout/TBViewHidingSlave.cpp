/*
 * Forwards hidden-state calls to a widget or to a layout constraint, whichever the constructor
 * recorded; a target that has died reads as not hidden and ignores being set.
 */
#include "TBViewHidingSlave.h"

#include "LayoutConstraint+TBExtensions.h"
#include "View+TBExtensions.h"

TBViewHidingSlave::TBViewHidingSlave(QWidget *view)
    : _view(view)
{
}

TBViewHidingSlave::TBViewHidingSlave(const platform::LayoutConstraintRef &constraint)
    : _constraint(constraint)
    , _isConstraint(true)
{
}

bool TBViewHidingSlave::isGone() const
{
    return _isConstraint ? _constraint.expired() : _view.isNull();
}

bool TBViewHidingSlave::isTBHidden() const
{
    if (_isConstraint) {
        const auto constraint = _constraint.lock();
        return constraint && TBExtensions::isTBHidden(constraint.get());
    }
    return _view && TBExtensions::isTBHidden(_view);
}

void TBViewHidingSlave::setTBHidden(bool hidden) const
{
    if (_isConstraint) {
        if (const auto constraint = _constraint.lock())
            TBExtensions::setTBHidden(constraint.get(), hidden);
    } else if (_view) {
        TBExtensions::setTBHidden(_view, hidden);
    }
}

bool TBViewHidingSlave::operator==(const TBViewHidingSlave &other) const
{
    if (_isConstraint != other._isConstraint)
        return false;
    // lock() gives null for each expired constraint, so comparing locked pointers would make two
    // different dead ones equal. owner_before() compares ownership instead, which still tells them
    // apart after expiry.
    if (_isConstraint)
        return !_constraint.owner_before(other._constraint) && !other._constraint.owner_before(_constraint);
    return _view == other._view;
}
