// Drawing the map's background: the fill, the tile layers in their fixed order, the fading
// towards white, and the legend strip with the scale bracket and the service's attribution.

#include "GeoBackgroundView.h"

#include "AttributedString+MRKitAdditions.h"
#include "Font+UXFont.h"
#include "HVApplicationLocalizer.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "MapViewTilesServer.h"
#include "WMSService.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocumentFragment>

#include <cmath>

namespace GeoBackgroundViewDrawing {

bool rectsIntersect(const CGRect &a, const CGRect &b)
{
    const CGRect r = CGRectStandardize(a);
    const CGRect s = CGRectStandardize(b);
    return CGRectGetMinX(r) < CGRectGetMaxX(s) && CGRectGetMinX(s) < CGRectGetMaxX(r)
           && CGRectGetMinY(r) < CGRectGetMaxY(s) && CGRectGetMinY(s) < CGRectGetMaxY(r);
}

// The rect with its corners on whole view points. Neighbouring tiles share their corners, which
// round alike, so no seam opens between them; a tile whose size stays its pixel size is then
// copied as it is instead of being resampled, which is several times faster.
CGRect pixelAlignedRect(const CGRect &rect)
{
    const CGRect r = CGRectStandardize(rect);
    const double minX = std::round(r.origin.x);
    const double minY = std::round(r.origin.y);
    return CGRectMake(minX, minY, std::round(r.origin.x + r.size.width) - minX,
                      std::round(r.origin.y + r.size.height) - minY);
}

// The terms text as a web address; invalid for any other text. The text comes from a service
// list, and a click opens it: an address of another scheme (a local file, a program's own
// scheme) is not followed.
QUrl webURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return QUrl();
    return url;
}

// The attribution of a service: its name, " - " and a link to its terms of use when it has a
// terms text (the link only when that text is a URL), then its copyright.
platform::AttributedString attributionForService(const WMSService &service, const QColor &color)
{
    platform::AttributedString text;
    NSMutableAttributedStringAdditions::appendString(text, service.name());
    const QString terms = service.termsAndConditionsURL();
    if (!terms.isEmpty()) {
        NSMutableAttributedStringAdditions::appendString(text, QStringLiteral(" - "));
        const QUrl url = webURL(terms);
        if (url.isValid()) {
            text.appendAttributedString(NSMutableAttributedStringAdditions::attributedStringWithURL(
                HVApplicationLocalizer::localize(QStringLiteral("termsAndConditions")), url));
            NSMutableAttributedStringAdditions::appendString(text, QStringLiteral(" "));
        }
    }
    NSMutableAttributedStringAdditions::appendString(text, service.copyright());
    const platform::AttributedString::Range all{0, text.length()};
    text.addAttribute(platform::AttributedString::ForegroundColorAttributeName, color, all);
    text.addAttribute(platform::AttributedString::FontAttributeName,
                      UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1)), all);
    return text;
}

} // namespace GeoBackgroundViewDrawing

using namespace GeoBackgroundViewDrawing;

void GeoBackgroundView::drawRect(const QRectF &dirtyRect)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const CGRect dirty = CGRect::fromQRectF(dirtyRect);
    painter->fillRect(bounds(), _mapBackgroundColor.isValid() ? _mapBackgroundColor : QColor(Qt::white));
    const GeoRect geoBounds = boundsGeoRect();
    if (!isZeroGeoRect(geoBounds) && HVIsValidWGSGeoPoint(geoBounds.botLeft) && HVIsValidWGSGeoPoint(geoBounds.topRight)) {
        drawBackgroundMaps(dirty);
        if (_backgroundHilite < 1.0) {
            QColor cover(Qt::white);
            cover.setAlphaF(float(1.0 - _backgroundHilite));
            painter->fillRect(bounds().adjusted(-1000, -1000, 1000, 1000), cover);
        }
    }
    // Subclasses draw their own layers first and the legend above them.
    if (metaObject() == &GeoBackgroundView::staticMetaObject)
        drawOverlaysRect(dirty);
}

void GeoBackgroundView::drawBackgroundMaps(const CGRect &dirtyRect)
{
    if (HVUserDefaults::standardUserDefaults()->integerForKey(MapDownloadQualityKey) == MRMapNoQuality)
        return;
    // Low-res tiles fill the gaps of the base layer until its tiles arrive.
    if (!_showsOnlyOwnLevelTiles)
        drawMapImages(_lowresImages, dirtyRect);
    drawMapImages(_backgroundImages, dirtyRect);
    if (shouldDisplayContourOverlays())
        drawMapImages(_contourImages, dirtyRect);
    if (shouldDisplayHillshadingOverlays())
        drawMapImages(_hillshadingImages, dirtyRect);
    if (shouldDisplayStreetOverlays())
        drawMapImages(_overlayImages, dirtyRect);
}

void GeoBackgroundView::drawMapImages(const ImageLayer &images, const CGRect &dirtyRect)
{
    if (!images || images->isEmpty())
        return;
    const GeoRect visible = visibleGeoRect();
    const bool dissolve = _zoomLevel < 9 && isDrawingToScreen();
    const auto server = _showsOnlyOwnLevelTiles ? MapViewTilesServer::sharedServer() : nullptr;
    for (const GeoImagePtr &image : *images) {
        if (!image || !GeoUtils::intersectsGeoRect(image->geoBounds(), visible))
            continue;
        if (server && server->isPlaceholderGeoImage(image))
            continue;
        // Each tile is stretched to its view rect, so tiles of another level line up.
        const CGRect rect = pixelAlignedRect(screenRectForGeoRect(image->geoBounds()));
        if (rectsIntersect(rect, dirtyRect))
            image->drawWithOpacity(1.0, rect, dissolve);
    }
}

void GeoBackgroundView::drawOverlaysRect(const CGRect &dirtyRect)
{
    drawScaleBracket(dirtyRect);
}

CGRect GeoBackgroundView::rectForScaleBracket() const
{
    CGRect strip = _isDrawingToPDF ? _visiblePDFRect : CGRect::fromQRectF(bounds());
    strip.size.height = 20;
    return strip;
}

double GeoBackgroundView::integralDistanceforScaleBracket(double distance)
{
    const bool metric = HVUserDefaults::standardUserDefaults()->stringForKey(MeasurementUnitsKey)
                        == QLatin1String("Centimeters");
    const double step = metric && distance >= 1000 ? 1000 : 10;
    return std::round(distance / step) * step;
}

void GeoBackgroundView::drawScaleBracket(const CGRect &dirtyRect)
{
    if (_mapLegendStyle == 2)
        return;
    const GeoRect geoBounds = boundsGeoRect();
    if (!HVIsValidGeoRect(geoBounds))
        return;
    const CGRect strip = rectForScaleBracket();
    if (!_isDrawingToPDF && !rectsIntersect(strip, dirtyRect))
        return;
    if (_isDrawingToBuffer)
        return;
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;

    const double d = GeoUtils::distanceBetweenPoint(strip.origin, {strip.origin.x + 100, strip.origin.y}, geoBounds);
    // 100 points that measure nothing (or cannot be measured) give no scale to show.
    if (!(d > 0) || !std::isfinite(d))
        return;
    const double m = integralDistanceforScaleBracket(d);
    const double length = 100 / d * m;
    if (length < 10)
        return;
    const CGRect bracket = CGRectMake(strip.origin.x + 11, strip.origin.y + 3, length, 14);
    const CGRect background = _isDrawingToPDF
                                  ? CGRectMake(bracket.origin.x - 16, bracket.origin.y - 8, length + 32, 30)
                                  : strip;
    const QColor lineColor = _mapLegendStyle == 0 ? QColor(Qt::white) : QColor(Qt::black);
    if (_mapLegendStyle == 0)
        painter->fillRect(background.toQRectF(), _hudColor);

    QPainterPath path;
    path.moveTo(bracket.origin.x, bracket.origin.y + bracket.size.height - 4);
    path.lineTo(bracket.origin.x, bracket.origin.y);
    path.lineTo(bracket.origin.x + length, bracket.origin.y);
    path.lineTo(bracket.origin.x + length, bracket.origin.y + bracket.size.height - 4);
    painter->save();
    painter->setPen(QPen(lineColor, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();

    if (_bracketScaleField) {
        setFrameOfSubview(_bracketScaleField, bracket);
        QPalette palette = _bracketScaleField->palette();
        palette.setColor(QPalette::WindowText, lineColor);
        _bracketScaleField->setPalette(palette);
        _bracketScaleField->setText(LocalizedDistanceFormatter::stringForDouble(m));
    }

    if (_isDrawingToPDF || !_serviceInfoField)
        return;
    const auto service = bestServiceAtCenter();
    QString html;
    if (service)
        html = attributionForService(*service, lineColor).toTextDocumentFragment().toHtml();
    setFrameOfSubview(_serviceInfoField, CGRectMake(strip.origin.x + length + 20, strip.origin.y,
                                                    strip.size.width - (length + 20), strip.size.height - 3));
    if (_serviceInfoField->text() != html)
        _serviceInfoField->setText(html);
}

QByteArray GeoBackgroundView::dataWithPDFInsideRect(const CGRect &rect)
{
    const CGRect r = CGRectStandardize(rect);
    _isDrawingToPDF = true;
    _visiblePDFRect = r;
    updateBackgroundMap(true);

    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(r.size.width, r.size.height), QPageSize::Point));
        QPainter painter(&writer);
        // The y-up rect in the widget's y-down space.
        const QRect source = QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height)
                                 .toAlignedRect();
        render(&painter, QPoint(), QRegion(source), QWidget::DrawChildren);
    }

    _visiblePDFRect = CGRectZero;
    _isDrawingToPDF = false;
    return data;
}

// ---- Mouse ----

void GeoBackgroundView::mousePressEvent(QMouseEvent *event)
{
    userDidTakeOverMap();
    mouseDown(event);
    event->accept();
}

void GeoBackgroundView::mouseDown(QMouseEvent *event)
{
    cancelAnimation();
    const CGPoint point = viewPointFromWidgetPoint(event->position());
    const auto server = MapViewTilesServer::sharedServer();
    if (_serviceInfoField) {
        const CGRect frame = frameOfSubview(_serviceInfoField);
        const bool inside = point.x >= CGRectGetMinX(frame) && point.x < CGRectGetMaxX(frame)
                            && point.y >= CGRectGetMinY(frame) && point.y < CGRectGetMaxY(frame);
        if (inside) {
            const auto service = bestServiceAtCenter();
            if (!service)
                return;
            if (const QUrl url = webURL(service->termsAndConditionsURL()); url.isValid())
                QDesktopServices::openUrl(url);
            return;
        }
    }
    if (platform::debugEnabled() && (platform::modifierFlagsFromQt(event->modifiers()) & platform::ModifierFlagCommand) && server) {
        server->debugRequestContextForLocation(GeoUtils::transformPointToGeoPointUsingGeoRect(point, boundsGeoRect()),
                                               _zoomLevel);
        setNeedsDisplay();
    }
}
