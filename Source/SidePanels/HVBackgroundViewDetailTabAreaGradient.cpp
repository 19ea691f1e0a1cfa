/*
 * Configures a background view once, at construction, with a fixed gradient type and a border one
 * unit wide.
 */
#include "HVBackgroundViewDetailTabAreaGradient.h"

#include "HVViewStyle.h"

HVBackgroundViewDetailTabAreaGradient::HVBackgroundViewDetailTabAreaGradient(const QRectF &frame, QWidget *parent)
    : HVBackgroundView(frame, parent)
{
    setGradientType(1);
    setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    setBorderEdges(BorderEdges);
    setBorderWidth(1.0);
}

HVBackgroundView *HVBackgroundViewDetailTabAreaGradient::instanceWithFrame(const QRectF &frame) const
{
    // The new view has no parent, so whoever asks for it must take ownership.
    return new HVBackgroundViewDetailTabAreaGradient(frame);
}
