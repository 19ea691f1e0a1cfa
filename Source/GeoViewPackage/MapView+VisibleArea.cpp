// The map view's bottom bars (toolbar, scale bracket, route slider), the active area above them
// that scrolling into view and zoom-to-fit work in, the welcome message over an empty document,
// and the frame operations the map view adapts from its bases.

#include "MapView.h"

#include "HUDSlider.h"
#include "HVBackgroundView.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace MapViewVisibleAreaFile {
// The panel of the welcome message: its preferred size, the margins it keeps from the map's
// edges and the inset of its text.
constexpr double messageWidth = 640;
constexpr double messageHeight = 200;
constexpr double messageTopMargin = 50;
constexpr double messageSideMargin = 15;
constexpr int messageTextInset = 20;

QString welcomeText()
{
    const QString path = platform::Bundle::named(QStringLiteral("Moravel")).pathForResource(QStringLiteral("Welcome"), QStringLiteral("html"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace MapViewVisibleAreaFile

using namespace MapViewVisibleAreaFile;

// ---- Bars ----

CGRect MapView::rectForToolbar() const
{
    CGRect rect = CGRect::fromQRectF(bounds());
    rect.size.height = ToolbarHeight;
    return rect;
}

CGRect MapView::rectForScaleBracket() const
{
    CGRect rect = GeoView::rectForScaleBracket();
    if (_toolbar)
        rect.origin.y = _toolbar->height();
    return rect;
}

void MapView::installToolbar(QWidget *toolbar)
{
    if (toolbar == _toolbar)
        return;
    if (_toolbar) {
        _toolbar->setParent(nullptr);
        _toolbar->deleteLater();
    }
    _toolbar = toolbar;
    if (toolbar) {
        toolbar->setParent(this);
        setFrameOfSubview(toolbar, rectForToolbar());
        toolbar->show();
    }
    _routeSlider.updateSliderFrame();
    setNeedsDisplay();
}

void MapView::frameDidChange()
{
    GeoView::frameDidChange();
    // The slider spans the view less 20 on each side and the toolbar the whole width.
    _routeSlider.updateSliderWidth();
    if (_toolbar)
        setFrameOfSubview(_toolbar, rectForToolbar());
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

// ---- Welcome message ----

bool MapView::shouldShowEmptyMessageView() const
{
    return _shouldShowEmptyMessageView && !(_modelController && _modelController->containsElements())
           && !previewRoute() && isEditable();
}

void MapView::setShouldShowEmptyMessageView(bool show)
{
    if (show == _shouldShowEmptyMessageView)
        return;
    _shouldShowEmptyMessageView = show;
    setNeedsDisplay();
}

CGRect MapView::rectForEmptyMessageView() const
{
    const CGRect b = CGRect::fromQRectF(bounds());
    return CGRectMake(b.origin.x + (b.size.width - messageWidth) / 2, b.origin.y + (b.size.height - messageHeight) / 2 + 50,
                      messageWidth, messageHeight);
}

void MapView::drawEmptyMessageView(const CGRect &)
{
    if (isZeroGeoRect(_displayGeoRect) || !_updateOnObserve || _isDrawingToPDF)
        return;
    if (!shouldShowEmptyMessageView()) {
        if (_emptyMessageView) {
            _emptyMessageView->hide();
            _emptyMessageView->setParent(nullptr);
            _emptyMessageView->deleteLater();
        }
        _emptyMessageView = nullptr;
        return;
    }
    if (_emptyMessageView)
        return;
    auto *panel = new HVBackgroundView(this);
    panel->setBackgroundColor(_hudColor);
    panel->setCornerRadius(10);
    panel->setBorderColor(Qt::white);
    panel->setBorderWidth(3);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(messageTextInset, messageTextInset, messageTextInset, messageTextInset);
    auto *text = new QLabel(panel);
    text->setObjectName(QStringLiteral("EmptyMessageText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setEnabled(false);
    text->setFocusPolicy(Qt::NoFocus);
    text->setAutoFillBackground(false);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    text->setPalette(palette);
    text->setText(welcomeText());
    layout->addWidget(text);
    _emptyMessageView = panel;
    // Centred horizontally at its preferred size, narrower when the map is, below the top margin.
    const CGRect preferred = rectForEmptyMessageView();
    const double available = std::max(0.0, double(width()) - 2 * messageSideMargin);
    const double panelWidth = std::min(preferred.size.width, available);
    const double panelHeight =
        std::min(preferred.size.height, std::max(0.0, double(height()) - messageTopMargin - messageSideMargin));
    panel->setGeometry(int((width() - panelWidth) / 2), int(messageTopMargin), int(panelWidth), int(panelHeight));
    panel->show();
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
        scheduleDeferredUpdateVisibleElements();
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
