/*
 * Shows a path's start or finish picture as a map annotation. Choosing a symbol loads the matching
 * image, resizes the widget to the image's own size and asks for a repaint; painting then draws it
 * centred. The image drives everything: while it is null the intrinsic size is zero and nothing is
 * painted.
 */
#include "MVPathFlagView.h"

#include "HVDebug.h"
#include "Image+UXKit.h"

#include "Platform/Foundation/Bundle.h"

#include "Platform/MapKit/MapView.h"

#include <QPainter>

MVPathFlagView::MVPathFlagView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : MVAnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The pictures put the pole's foot 12 points left of and 14 below the centre.
    setCenterOffset(QPointF(12, isFlipped() ? -14 : 14));
}

void MVPathFlagView::setFlagSymbol(std::uint64_t flagSymbol)
{
    // The symbol starts out as FlagSymbolStart, so comparing values alone would make a first call
    // with that symbol return without loading a picture. The null test lets it through.
    if (!_flagImage.isNull() && flagSymbol == _flagSymbol)
        return;
    _flagSymbol = flagSymbol;
    QString name;
    if (flagSymbol == FlagSymbolFinish)
        name = QStringLiteral("MVFlag-finish");
    else if (flagSymbol == FlagSymbolStart)
        name = QStringLiteral("MVFlag-start");
    if (!name.isEmpty())
        _flagImage = UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("HVKitGeo")));
    if (_flagImage.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.image")));
    updateGeometry();
    // This must follow the image change, since the new frame is taken from the image's size.
    sizeToFit();
    update();
}

QSizeF MVPathFlagView::intrinsicContentSize() const
{
    return _flagImage.isNull() ? QSizeF(0, 0) : UXKit::imageSize(_flagImage);
}

void MVPathFlagView::sizeToFit()
{
    // The top left corner is kept here; the map view then moves the widget to its proper place.
    const QRect frame(geometry().topLeft(), intrinsicContentSize().toSize());
    if (frame == geometry())
        return;
    setGeometry(frame);
    // The map view places a mark by its centre: a new size needs a new place.
    if (platform::MapView *map = mapView())
        map->layoutAnnotationView(this);
}

void MVPathFlagView::paintEvent(QPaintEvent *)
{
    const QSizeF size = intrinsicContentSize();
    if (size.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QRectF target(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                        size.height());
    _flagImage.paint(&painter, target.toAlignedRect());
}
