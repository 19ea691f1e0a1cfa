#pragma once

#include "UXGraphicsContext+Drawing.h"

#include <QColor>
#include <QIcon>
#include <QPointF>

#include <functional>
#include <memory>

class UXTextFrame;

// The badge the cluster and landmark annotation views share: a small rounded square in the
// annotation's colour, a white icon or a count on it, and a haloed label underneath. The views
// keep the pieces these functions make and compose them on every redraw.
namespace MVBadgeDrawing {

// The views' size, and the box their count and label images take.
inline constexpr QSizeF ViewSize{66, 74};
inline constexpr QSizeF LabelSize{66, 18};
inline constexpr QSizeF IconSize{13, 13};
// Points the label sits below the badge centre, and the count above it.
inline constexpr double LabelOffset = 19;
inline constexpr double CountOffset = 1;

// Images drawn by these functions are composed at half strength while the view is highlighted.
inline double imageAlpha(bool highlighted)
{
    return highlighted ? 0.5 : 1.0;
}

// The white-to-light-grey border every badge shares.
const UXGradient &iconGradient();
// The colour 10 % darker to 10 % lighter.
UXGradient fillGradientForColor(const QColor &color);
// The icon fitted into 13 × 13 points and tinted white.
QIcon styledImage(const QIcon &image);
// A one-line text frame of the system font of size 9, centred, truncated in the middle.
std::shared_ptr<UXTextFrame> makeTextFrame(bool bold);

// The 22-point badge, inset by 1, around the centre: translucent while highlighted, otherwise
// gradient-filled over its own shadow.
void drawBadge(UXGraphicsContext &context, QPointF center, const QColor &color, const UXGradient &fillGradient,
               bool highlighted);
// The image at its own size centred on the point, at the highlight alpha.
void drawImageCenteredAt(const QIcon &image, QPointF center, bool highlighted);
// The count in white, in a 66 × 18 image.
QIcon countImage(const std::shared_ptr<UXTextFrame> &textFrame, double countValue);
// The label in the colour darkened to at least 0.7 over a white halo; the highlight state and
// the colour are asked for when the image is drawn.
QIcon labelImage(const std::shared_ptr<UXTextFrame> &textFrame, const QString &text,
                 std::function<bool()> highlighted, std::function<QColor()> color);

} // namespace MVBadgeDrawing
