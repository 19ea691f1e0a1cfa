// The map view's bottom bars (scale bracket, route slider, and the toolbar, MapViewToolbar), the
// active area above them that scrolling into view and zoom-to-fit work in, and the frame
// operations the map view adapts from its bases. The welcome message over an empty document is
// MapViewEmptyMessage.

#include "MapView.h"

#include "HUDSlider.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"

#include "Platform/Foundation/UserDefaults.h"

// ---- Bars ----

CGRect MapView::rectForScaleBracket() const
{
    CGRect rect = GeoView::rectForScaleBracket();
    if (const QWidget *toolbar = _toolbar.toolbar())
        rect.origin.y = toolbar->height();
    return rect;
}

void MapView::frameDidChange()
{
    GeoView::frameDidChange();
    // The slider spans the view less 20 on each side and the toolbar the whole width.
    _routeSlider.updateSliderWidth();
    if (QWidget *toolbar = _toolbar.toolbar())
        setFrameOfSubview(toolbar, _toolbar.rectForToolbar());
    _routeSlider.updateSliderFrame();
}

// ---- Active area ----

CGRect MapView::activeVisibleRect() const
{
    CGRect rect = visibleRect();
    const CGRect bracket = rectForScaleBracket();
    double bottom = bracket.origin.y + bracket.size.height;
    if (const HUDSlider *routeSlider = _routeSlider.slider(); routeSlider && !routeSlider->isHidden()) {
        const CGRect slider = frameOfSubview(routeSlider);
        const double sliderTop = slider.origin.y + slider.size.height;
        if (bottom <= sliderTop)
            bottom = sliderTop;
    }
    rect.origin.y += bottom;
    rect.size.height -= bottom;
    return CGRectInset(rect, ActiveVisibleInset, ActiveVisibleInset);
}

CGRect MapView::activeViewRect() const
{
    CGRect rect = CGRectInset(activeVisibleRect(), ActiveViewInset, ActiveViewInset);
    rect.size.width = std::max(0.0, rect.size.width);
    rect.size.height = std::max(0.0, rect.size.height);
    if (rect.size.width == 0 || rect.size.height == 0)
        return CGRectZero;
    return rect;
}

// ---- Frame operations ----

GeoRect MapView::boundsGeoRect() const
{
    if (hasCoordinates())
        return GeoView::boundsGeoRect();
    const CGRect b = CGRect::fromQRectF(bounds());
    GeoRect rect;
    rect.botLeft = GeoPoint{};
    rect.topRight = GeoPoint{};
    rect.botLeft.x = b.origin.x;
    rect.botLeft.y = b.origin.y;
    rect.topRight.x = b.origin.x + b.size.width;
    rect.topRight.y = b.origin.y + b.size.height;
    rect.botLeft.lon = rect.topRight.lon = HVGeoZeroLongitude;
    rect.botLeft.lat = rect.topRight.lat = HVGeoZeroLatitude;
    return rect;
}

void MapView::setLastGeoPoint(const GeoPoint &geoPoint)
{
    GeoView::setLastGeoPoint(geoPoint);
    if (_modelController)
        _modelController->setOriginGeoPoint(geoPoint);
}

void MapView::setLastGeoPointWithScroll(const GeoPoint &geoPoint, bool scroll)
{
    setLastGeoPoint(geoPoint);
    if (!scroll)
        return;
    const CGPoint point = screenPointForGeoPoint(geoPoint);
    if (!CGRectContainsPoint(activeViewRect(), point))
        scrollPointToVisible(point, true);
}

void MapView::setLastPoint(CGPoint point)
{
    if (hasCoordinates()) {
        GeoView::setLastPoint(point);
        return;
    }
    GeoPoint geoPoint = HVZeroGeoPoint;
    geoPoint.x = point.x;
    geoPoint.y = point.y;
    // The base ignores a point without position; the model's origin is not touched.
    GeoView::setLastGeoPoint(geoPoint);
}

void MapView::updateBackgroundMap(bool force)
{
    if (!HVIsValidGeoRect(_displayGeoRect))
        return;
    if (force)
        _visibleElements.scheduleDeferredUpdateVisibleElements();
    GeoView::updateBackgroundMap(force);
    if (HVIsZeroGeoPoint(_centerGeoPoint))
        setCenterGeoPoint(HVGeoRectGetCenter(_displayGeoRect));
}

void MapView::reloadData()
{
    if (isDisposed())
        return;
    GeoView::reloadData();
    clearDirectionsMapImageCache();
    QString category;
    switch (platform::UserDefaults::standard().integerForKey(MapDownloadQualityKey)) {
    case 2:
        category = QStringLiteral("BS");
        break;
    case 3:
        category = QStringLiteral("BD");
        break;
    case 4:
        category = QStringLiteral("BT");
        break;
    case 5:
        category = QStringLiteral("BO");
        break;
    default:
        return;
    }
    HVUsageStatistic::sharedInstance()->addCountForCategory(category);
}
