/*
 * Passes a frame on only when, rounded to whole pixels, it differs from the current geometry.
 */
#include "HVSplitViewContainerView.h"

void HVSplitViewContainerView::setFrame(const QRectF &frame)
{
    if (frame.toRect() == geometry())
        return;
    HVBackgroundView::setFrame(frame);
}
