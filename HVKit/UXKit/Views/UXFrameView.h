#pragma once

#include "UXBaseView.h"

#include <QMargins>

#include <memory>

class UXShapeFrame;

// A view with a configurable border: width, corner radius, colour and the edges drawn, filled
// with its background colour, all drawn through a shape frame. Setters only store: the owner
// asks for display.
class UXFrameView : public UXBaseView
{
    Q_OBJECT

public:
    // The edge bits of borderEdges: in the default, unflipped view 2 is the top, 4 the bottom, 8
    // the left and 16 the right edge; bit 1 has no effect.
    enum : unsigned { BorderEdgeTop = 2, BorderEdgeBottom = 4, BorderEdgeLeft = 8, BorderEdgeRight = 16 };
    // The shape frame's edges: 1 the edge at the largest y, 2 the smallest x, 4 the smallest y,
    // 8 the largest x.
    enum : unsigned { ShapeEdgeMaxY = 1, ShapeEdgeMinX = 2, ShapeEdgeMinY = 4, ShapeEdgeMaxX = 8 };

    explicit UXFrameView(QWidget *parent = nullptr);
    UXFrameView(const QRectF &frame, QWidget *parent = nullptr);
    ~UXFrameView() override;

    // Design tools build the view without running its constructors' set-up: the same defaults.
    void prepareForInterfaceBuilder();

    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width) { _borderWidth = width; }
    double borderRadius() const { return _borderRadius; }
    void setBorderRadius(double radius) { _borderRadius = radius; }
    unsigned borderEdges() const { return _borderEdges; }
    void setBorderEdges(unsigned edges) { _borderEdges = edges; }
    const QColor &borderColor() const { return _borderColor; }
    void setBorderColor(const QColor &color) { _borderColor = color; }

    // The platform's grid colour at alpha 0.9, made once and shared by all frame views.
    static const QColor &defaultGridColor();
    // The shape-frame edges drawn for the view's edge bits.
    static unsigned shapeEdgesForBorderEdges(unsigned borderEdges);

    QMargins alignmentRectInsets() const;
    // The bounds inset by the border width on every side.
    QRectF drawingRect() const;

    // Makes the shape frame when missing and hands it the view's current border, fill and edges.
    void ensureShapeFrame();
    // Disposes the shape frame, which releases its cached paths; the next drawing makes a new one.
    void invalidatePath();
    // The shape frame the view draws through; null before the first drawing.
    UXShapeFrame *shapeFrame() const { return _shapeFrame.get(); }

protected:
    void drawRect(const QRectF &dirtyRect) override;

private:
    void commonInit();

    std::unique_ptr<UXShapeFrame> _shapeFrame;

    double _borderWidth = 1.0;
    double _borderRadius = 0;
    unsigned _borderEdges = 0;
    QColor _borderColor;
};
