#include "UXFrameView.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

UXFrameView::UXFrameView(QWidget *parent)
    : UXBaseView(parent)
{
    commonInit();
}

UXFrameView::UXFrameView(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
    commonInit();
}

UXFrameView::~UXFrameView() = default;

void UXFrameView::commonInit()
{
    _borderColor = defaultGridColor();
    _borderWidth = 1.0;
}

const QColor &UXFrameView::defaultGridColor()
{
    static const QColor color = [] {
        QColor grid = QGuiApplication::palette().color(QPalette::Active, QPalette::Mid);
        grid.setAlphaF(0.9f);
        return grid;
    }();
    return color;
}

unsigned UXFrameView::shapeEdgesForBorderEdges(unsigned borderEdges)
{
    unsigned edges = 0;
    if (borderEdges & BorderEdgeLeft)
        edges |= ShapeEdgeMinX;
    if (borderEdges & BorderEdgeRight)
        edges |= ShapeEdgeMaxX;
    if (borderEdges & BorderEdgeTop)
        edges |= ShapeEdgeMaxY;
    if (borderEdges & BorderEdgeBottom)
        edges |= ShapeEdgeMinY;
    return edges;
}

QMargins UXFrameView::alignmentRectInsets() const
{
    const int width = int(std::ceil(_borderWidth));
    return QMargins(width, width, width, width);
}

QRectF UXFrameView::drawingRect() const
{
    return bounds().adjusted(_borderWidth, _borderWidth, -_borderWidth, -_borderWidth);
}

void UXFrameView::drawRect(const QRectF &)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    const QRectF rect = drawingRect();
    if (!painter || rect.isEmpty())
        return;
    // The fill and border of the drawing rectangle, in the view's space: y grows upwards unless
    // the view is flipped, so the edge at the largest y is the top one on screen.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double radius = std::clamp(_borderRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (backgroundColor().isValid()) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter->fillPath(path, backgroundColor());
    }
    const unsigned edges = shapeEdgesForBorderEdges(_borderEdges);
    if (edges && _borderColor.isValid() && _borderWidth > 0) {
        QPen pen(_borderColor, _borderWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        const double half = _borderWidth / 2;
        const QRectF line = rect.adjusted(-half, -half, half, half);
        if (edges == (ShapeEdgeMaxY | ShapeEdgeMinX | ShapeEdgeMinY | ShapeEdgeMaxX) && radius > 0) {
            painter->drawRoundedRect(line, radius, radius);
        } else {
            // Numbers, not screen sides: the painter's transform puts the largest y at the top of
            // an unflipped view and at the bottom of a flipped one.
            const double maxY = line.bottom();
            const double minY = line.top();
            if (edges & ShapeEdgeMaxY)
                painter->drawLine(QPointF(line.left(), maxY), QPointF(line.right(), maxY));
            if (edges & ShapeEdgeMinY)
                painter->drawLine(QPointF(line.left(), minY), QPointF(line.right(), minY));
            if (edges & ShapeEdgeMinX)
                painter->drawLine(QPointF(line.left(), line.top()), QPointF(line.left(), line.bottom()));
            if (edges & ShapeEdgeMaxX)
                painter->drawLine(QPointF(line.right(), line.top()), QPointF(line.right(), line.bottom()));
        }
    }
    painter->restore();
}
