#include "HVGraphicsContext.h"

#include "HVCGFunctions.h"
#include "HVDebug.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShadowLayer.h"

#include <QPainter>

namespace HVGraphicsContextState {

int alignedDepth = 0;

} // namespace HVGraphicsContextState

HVGraphicsContext::HVGraphicsContext(QPainter *cgContext)
    : _currentCGContext(cgContext)
{
}

HVGraphicsContext HVGraphicsContext::initWithCurrentCGContext()
{
    return HVGraphicsContext(HVCGContextGetCurrent());
}

HVGraphicsContext &HVGraphicsContext::currentContext()
{
    static HVGraphicsContext shared;
    return shared;
}

namespace HVGraphicsContextFile {

// Runs the drawing with the painter's state saved before and restored after it.
template <typename Drawing>
void drawBetweenSaveAndRestore(QPainter *painter, const Drawing &drawing)
{
    if (painter)
        painter->save();
    drawing();
    if (painter)
        painter->restore();
}

} // namespace HVGraphicsContextFile

void HVGraphicsContext::drawInViewWithContextBlock(const ContextBlock &block)
{
    HVGraphicsContext context = initWithCurrentCGContext();
    HVGraphicsContextFile::drawBetweenSaveAndRestore(context.cgContext(), [&] {
        if (block)
            block(context);
    });
}

void HVGraphicsContext::drawInCGContext(QPainter *cgContext, const ContextBlock &block)
{
    HVGraphicsContext context(cgContext);
    HVEnsureEqual(cgContext, context.cgContext());
    HVGraphicsContextFile::drawBetweenSaveAndRestore(cgContext, [&] {
        if (block)
            block(context);
    });
}

void HVGraphicsContext::drawInCGContext(QPainter *cgContext, const QRectF &, const Block &block)
{
    HVGraphicsContextFile::drawBetweenSaveAndRestore(cgContext, [&] {
        if (block)
            block();
    });
}

void HVGraphicsContext::drawAlignedGraphicsContextInRect(const QRectF &rect, const Block &block)
{
    // The outermost call would open a transaction without implicit animations and the last
    // one to return commit it; Qt paints synchronously, so only the nesting is kept.
    ++HVGraphicsContextState::alignedDepth;
    drawInCGContext(currentContext().graphicsPort(), rect, block);
    --HVGraphicsContextState::alignedDepth;
}

int HVGraphicsContext::alignedDrawingDepth()
{
    return HVGraphicsContextState::alignedDepth;
}

void HVGraphicsContext::applyShadowWithSize(double size, const QColor &color, const Block &block)
{
    if (!HVEnsureNotNil(_currentCGContext))
        return;
    QPainter *target = _currentCGContext;
    target->save();
    // However the block ends, the context points back at its own painter (the shadow layer is
    // gone afterwards), the shadow is cleared and the painter's state restored.
    struct EndShadow {
        QPainter *&current;
        QPainter *target;
        ~EndShadow()
        {
            current = target;
            HVCGShadowClear(target);
            target->restore();
        }
    } endShadow{_currentCGContext, target};
    HVCGShadowSetSized(color, target, size);
    const HVCGShadow shadow = HVCGContextGetShadow(target);
    // The shadow layer's device space grows downwards: the kit's offset points upwards.
    const platform::ShadowState state{QPointF(shadow.offset.x(), -shadow.offset.y()), shadow.blur, shadow.color};
    const platform::GraphicsPort current = platform::GraphicsContext::current();
    platform::drawWithShadow(target, state, [&](QPainter *layer) {
        // Drawing of the block, whether through this context or the current one, goes to the
        // layer that casts the shadow.
        _currentCGContext = layer;
        const platform::GraphicsContext::Scope scope({layer, current.flipped, current.drawingToScreen});
        if (block)
            block();
        _currentCGContext = target;
    });
}

void HVGraphicsContext::applyShadow(const QColor &color, const Block &block)
{
    applyShadowWithSize(0.5, color, block);
}

void HVGraphicsContext::setFlipped(bool flipped)
{
    if (flipped) {
        ++_flippedStack;
        return;
    }
    if (_flippedStack > 0) {
        --_flippedStack;
        return;
    }
    HVEnsureGreater(_flippedStack, 0);
}

QPainter *HVGraphicsContext::graphicsPort() const
{
    return HVCGContextGetCurrent();
}
