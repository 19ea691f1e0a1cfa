/*
 * Counts nested locks, so two locks need two releases; dragging an element also locks, without
 * touching the count.
 */
#include "MapViewScrollLock.h"

#include "MapView.h"
#include "MapViewEditor.h"

void MapViewScrollLock::setLockScroll(bool lock)
{
    if (lock)
        ++_lockScroll;
    else if (_lockScroll > 0)
        --_lockScroll;
}

bool MapViewScrollLock::isLockedScroll() const
{
    const MapViewEditor &editor = _view.editor();
    return _lockScroll != 0 || (editor.duringDragMouseMode() && editor.mayDragElementMode());
}
