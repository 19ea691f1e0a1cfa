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
    // The view's flip state is copied at creation: its "flipped" property when it has one (the
    // y-up views of this kit), otherwise flipped, the sense of Qt's plain widgets. Without a view
    // the context is not flipped.
    UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen);

    // The designated way to make one: the painter, the view drawn for (or none) and whether the
    // output goes to the screen.
    static std::shared_ptr<UXGraphicsContext> initWithCGContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen);

    // Wraps the painter the view is drawing with: the thread's current port, which the view's
    // paint event makes current (UXBaseView does) before it draws. Call it inside the view's
    // drawing; outside any drawing the context has no painter and draws nothing.
    static std::shared_ptr<UXGraphicsContext> graphicsContextInView(QWidget *view);
    // Wraps the painter the window is being drawn with (platform::GraphicsContext::
    // graphicsContextWithWindow) with the window as the view: Qt lets a window be painted only
    // during its own paint pass, so outside one the context has no painter.
    static std::shared_ptr<UXGraphicsContext> graphicsContextInWindow(QWidget *window);

    // Wraps the calling thread's current painter (platform::GraphicsContext) without a view; its
    // flip state is the current port's. The painter is null outside a drawing.
    static std::shared_ptr<UXGraphicsContext> graphicsContextWithCurrentGraphicPort();

    QPainter *ctx() const { return _ctx; }
    QWidget *view() const { return _view; }
    bool isFlipped() const { return _flipped; }
    bool isDrawingToScreen() const { return _drawingToScreen; }

private:
    UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen, bool flipped);
    // Copies the view's flip state.
    void setup();

    QPainter *_ctx;
    QPointer<QWidget> _view;
    bool _flipped;
    bool _drawingToScreen;
};
