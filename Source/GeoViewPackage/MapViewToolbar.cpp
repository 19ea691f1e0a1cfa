/*
 * Swaps the bar at the bottom of the map view, where null just removes it, then updates the route
 * slider and redraws.
 */
#include "MapViewToolbar.h"

#include "MapView.h"

CGRect MapViewToolbar::rectForToolbar() const
{
    CGRect rect = CGRect::fromQRectF(_view.bounds());
    rect.size.height = MapView::ToolbarHeight;
    return rect;
}

void MapViewToolbar::installToolbar(QWidget *toolbar)
{
    // Without this return, installing the current bar again would schedule it for deletion while
    // it stays in use.
    if (toolbar == _toolbar)
        return;
    if (_toolbar) {
        _toolbar->setParent(nullptr);
        _toolbar->deleteLater();
    }
    _toolbar = toolbar;
    if (toolbar) {
        toolbar->setParent(&_view);
        _view.setFrameOfSubview(toolbar, rectForToolbar());
        toolbar->show();
    }
    _view.routeSlider().updateSliderFrame();
    _view.setNeedsDisplay();
}
