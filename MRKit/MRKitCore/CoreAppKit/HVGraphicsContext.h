#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

// The view kit's drawing context: one painter (never owned) and a count of flip requests, with
// blocks drawn between a saved and a restored painter state.
//
// Main thread only: the shared context, the nesting depth of aligned drawing and the shadows
// are process-wide.
class HVGraphicsContext
{
public:
    using Block = std::function<void()>;
    using ContextBlock = std::function<void(HVGraphicsContext &)>;

    // A context without a painter (the shared context is one).
    HVGraphicsContext() = default;
    explicit HVGraphicsContext(QPainter *cgContext);
    // A context on the current graphics context's painter.
    static HVGraphicsContext initWithCurrentCGContext();

    // The shared context, made once; it has no painter of its own.
    static HVGraphicsContext &currentContext();

    // A context on the current painter, whose state is saved around the block.
    static void drawInViewWithContextBlock(const ContextBlock &block);
    // The same on the given painter.
    static void drawInCGContext(QPainter *cgContext, const ContextBlock &block);

    // Saves the painter's state, runs the block, restores the state. The rect is not used.
    void drawInCGContext(QPainter *cgContext, const QRectF &rect, const Block &block);
    // Runs the block in the current painter as drawInCGContext does. Layer changes of an
    // animating layer system would be made without implicit animation; Qt paints synchronously
    // and has none, so the transaction this opens on the outermost call is empty.
    void drawAlignedGraphicsContextInRect(const QRectF &rect, const Block &block);
    // How many aligned drawings are running, nested.
    static int alignedDrawingDepth();

    // The block's drawing casts a shadow of the colour that falls `size` points below it
    // (HVCGShadowSetSized). While the block runs, the context's painter and the current graphics
    // context are the shadow's layer; both are back afterwards. Without a painter the
    // failure is reported and nothing is drawn.
    void applyShadowWithSize(double size, const QColor &color, const Block &block);
    // The same with size 0.5.
    void applyShadow(const QColor &color, const Block &block);

    // Requests nest: the context is flipped while more flips than unflips were asked for. An
    // unflip with none pending is reported and changes nothing.
    bool isFlipped() const { return _flippedStack > 0; }
    void setFlipped(bool flipped);

    QPainter *cgContext() const { return _currentCGContext; }
    // The current graphics context's painter at the moment of asking, not the stored one.
    QPainter *graphicsPort() const;

    // A layer a drawing client may attach; the context does nothing with it.
    std::shared_ptr<QObject> layer() const { return _layer; }
    void setLayer(std::shared_ptr<QObject> layer) { _layer = std::move(layer); }

private:
    unsigned _flippedStack = 0;
    QPainter *_currentCGContext = nullptr;
    std::shared_ptr<QObject> _layer;
};
