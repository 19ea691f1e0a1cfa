#pragma once

#include "HVObject.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPainter;

// The context of one drawing pass: the painter drawn into, the widget drawn for, whether its
// user space is flipped (y growing downwards) and whether the output goes to the screen. A
// context never changes after it is made and must not be kept beyond its drawing pass: it does
// not own the painter.
class UXGraphicsContext : public HVObject
{
public:
    UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen);

    // Wraps the calling thread's current painter (platform::GraphicsContext) without a view; its
    // flip state is the current port's. The painter is null outside a drawing.
    static std::shared_ptr<UXGraphicsContext> graphicsContextWithCurrentGraphicPort();

    QPainter *ctx() const { return _ctx; }
    QWidget *view() const { return _view; }
    bool isFlipped() const { return _flipped; }
    bool isDrawingToScreen() const { return _drawingToScreen; }

private:
    UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen, bool flipped);

    QPainter *_ctx;
    QPointer<QWidget> _view;
    bool _flipped;
    bool _drawingToScreen;
};
