/*
 * Paints a round badge with a shadow, a gradient fill and a light border, then a symbol in its
 * middle. A paint event sets up the graphics context and calls drawRect(), which first checks the
 * bounds of the location's path in the view and paints nothing when they are too small. The
 * location is looked up through the annotation at each use, so a missing location or path leaves
 * the view empty. The fill and border gradients are made at first use and kept.
 */
#include "MVPathTrackingLocationView.h"

#include "Color+UXLabelColor.h"
#include "Color+UXSystemColors.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "Image+UXKit.h"
#include "MVPathTrackingLocation.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double BadgeInset = 3;
const QString PartnerImageName = QStringLiteral("MVTrackingPartner");

} // namespace

MVPathTrackingLocationView::MVPathTrackingLocationView(platform::AnnotationPtr annotation, QString reuseIdentifier,
                                                       std::uint64_t trackingLocationType, QWidget *parent)
    : MVAnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
    , _trackingLocationType(trackingLocationType)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCenterOffset(QPointF(0, 0));
    sizeToIntrinsicContent();
}

std::shared_ptr<MVPathTrackingLocation> MVPathTrackingLocationView::trackingLocation() const
{
    return std::dynamic_pointer_cast<MVPathTrackingLocation>(annotation());
}

double MVPathTrackingLocationView::headingDirection() const
{
    const auto location = trackingLocation();
    return location ? location->headingDirection() : 0;
}

// The rectangle isn't looked at. Both sides of the path's bounds must reach 26, so a path 200 wide
// and 20 high gets no badge.
bool MVPathTrackingLocationView::canDrawRect(const QRectF &) const
{
    const auto location = trackingLocation();
    const auto path = location ? location->viewPointPath() : nullptr;
    if (!path)
        return false;
    const CGRect bounds = path->bounds();
    return bounds.size.width >= Side && bounds.size.height >= Side;
}

const std::optional<UXGradient> &MVPathTrackingLocationView::fillGradient()
{
    // The outer optional tells whether the choice has been made, the inner one whether the type
    // has a gradient at all. With a single optional, a type without a gradient would go through
    // the switch at each call.
    if (!_fillGradient) {
        switch (_trackingLocationType) {
        case MVPathTrackingLocation::TypePartner:
            _fillGradient = std::optional<UXGradient>(
                UXGradient{{0.0, UXLabelColor::labelColorNormalWithIndex(11)}, {1.0, UXLabelColor::labelColorHiliteWithIndex(11)}});
            break;
        case MVPathTrackingLocation::TypeDirectionArrow:
            _fillGradient = std::optional<UXGradient>(UXGradient{{0.0, QColor(0, 93, 234)}, {1.0, QColor(63, 141, 246)}});
            break;
        default:
            _fillGradient = std::optional<UXGradient>();
            break;
        }
    }
    return *_fillGradient;
}

const UXGradient &MVPathTrackingLocationView::borderGradient()
{
    if (!_borderGradient)
        _borderGradient = UXGradient{{0.0, UXSystemColors::colorWithRGBWhite(1.0, 1.0)},
                                     {1.0, UXSystemColors::colorWithRGBWhite(0.93, 1.0)}};
    return *_borderGradient;
}

void MVPathTrackingLocationView::drawArrowShapeInRect(const QRectF &rect, UXGraphicsContext &context)
{
    QPainter *painter = context.ctx();
    if (!painter) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("context.ctx")));
        return;
    }
    const double w = rect.width();
    const double h = rect.height();
    // The arrow's base takes 19/22 of the width: a width of 22 gives a base of 19 and a margin of
    // 1.5 at either side.
    const double m = (w - w * 19.0 / 22.0) / 2;
    QPainterPath arrow;
    arrow.moveTo(rect.left() + m, rect.bottom());
    arrow.lineTo(rect.center().x(), rect.top());
    arrow.lineTo(rect.right() - m, rect.bottom());
    // This last point lies inside the outline and cuts the notch into the base: at a height of 22
    // it is 15 below the tip and 7 above the base.
    arrow.lineTo(rect.center().x(), rect.top() + h * 15.0 / 22.0);
    arrow.closeSubpath();
    painter->fillPath(arrow, Qt::white);
}

void MVPathTrackingLocationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const platform::GraphicsContext::Scope scope({&painter, true, platform::GraphicsContext::isDrawingToScreen(&painter)});
    drawRect(QRectF(rect()));
}

void MVPathTrackingLocationView::resizeEvent(QResizeEvent *event)
{
    MVAnnotationView::resizeEvent(event);
    update();
}

void MVPathTrackingLocationView::moveEvent(QMoveEvent *event)
{
    MVAnnotationView::moveEvent(event);
    // The heading depends on where the badge stands on the path, so a move must repaint the arrow
    // even when the size stays the same.
    update();
}

void MVPathTrackingLocationView::drawRect(const QRectF &rect)
{
    if (!canDrawRect(rect))
        return;
    // No alignment insets: the badge fills the bounds less a margin for its shadow.
    const QRectF badge = QRectF(this->rect()).adjusted(BadgeInset, BadgeInset, -BadgeInset, -BadgeInset);
    const auto context = UXGraphicsContext::graphicsContextInView(this);
    QPainter *painter = context->ctx();
    if (!painter)
        return;
    painter->save();
    // The black circle is there to cast the shadow; the gradient circle drawn next covers it.
    UXGraphicsContextDrawing::applyShadowWithColor(*context, Qt::black, [&](QPainter *layer) {
        HVCGContextDrawEllipseInRect(layer, QColor(Qt::black), QColor(), 0, badge);
    });
    const std::optional<UXGradient> fill = fillGradient();
    UXGraphicsContextDrawing::drawCircleInRect(*context, badge, fill.value_or(UXGradient()), 1, borderGradient());

    // With the origin at the badge's centre, the rotation below turns the arrow in place. A view
    // of 26 leaves a badge of 20, so the symbol's side is 10 and its rectangle runs from -5 to 5.
    painter->translate(badge.center());
    const double side = badge.width() / 2;
    const QRectF symbol(-side / 2, -side / 2, side, side);
    if (_trackingLocationType == MVPathTrackingLocation::TypePartner) {
        const QIcon partner = UXKit::imageNamed(PartnerImageName, &platform::Bundle::named(QStringLiteral("HVKitGeo")),
                                                symbol.size());
        UXKit::drawInRect(UXKit::imageWithSize(partner, QSizeF(0, 0), Qt::white), symbol, 0, 1.0);
    } else if (_trackingLocationType == MVPathTrackingLocation::TypeDirectionArrow) {
        // Headings turn counterclockwise on the screen, against a y-down painter's rotation.
        painter->rotate(-headingDirection());
        // The unturned arrow points up. A heading of 90 rotates the painter by -90, and the arrow
        // points left.
        drawArrowShapeInRect(symbol, *context);
    }
    painter->restore();
}
