#include "UXFrameView.h"

#include "UXGraphicsContext.h"
#include "UXShapeFrame.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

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

UXFrameView::~UXFrameView()
{
    invalidatePath();
}

void UXFrameView::prepareForInterfaceBuilder()
{
    commonInit();
}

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

void UXFrameView::ensureShapeFrame()
{
    if (!_shapeFrame)
        _shapeFrame = std::make_unique<UXShapeFrame>();
    _shapeFrame->setBorderWidth(_borderWidth);
    _shapeFrame->setBorderRadius(_borderRadius);
    _shapeFrame->setBorderColor(_borderColor);
    // The background colour reaches the shape frame as its fill; the base view's own fill is
    // not drawn.
    _shapeFrame->setFillColor(backgroundColor());
    _shapeFrame->setBorderEdges(shapeEdgesForBorderEdges(_borderEdges));
}

void UXFrameView::invalidatePath()
{
    if (!_shapeFrame)
        return;
    _shapeFrame->dispose();
    _shapeFrame.reset();
}

void UXFrameView::drawRect(const QRectF &)
{
    ensureShapeFrame();
    // The shape frame draws in the view's own space: y grows upwards unless the view is flipped,
    // so its edge at the largest y is the top one on screen.
    const auto context = UXGraphicsContext::graphicsContextInView(this);
    _shapeFrame->drawInRect(drawingRect(), *context);
}
