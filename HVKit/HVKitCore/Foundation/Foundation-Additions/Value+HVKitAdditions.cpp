/*
 * Boxes geometry values into QVariant by way of the matching Qt types and unboxes them again; the
 * coordinate goes in as its own type and comes out only by an exact type match.
 */
#include "Value+HVKitAdditions.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace HVKitAdditions {

QVariant valueWithCGPoint(CGPoint point)
{
    return QVariant::fromValue(point.toQPointF());
}

QVariant valueWithCGSize(CGSize size)
{
    return QVariant::fromValue(size.toQSizeF());
}

QVariant valueWithCGRect(const CGRect &rect)
{
    return QVariant::fromValue(rect.toQRectF());
}

QVariant valueWithCoordinate2D(CLLocationCoordinate2D coordinate)
{
    return QVariant::fromValue(coordinate);
}

QPointF pointValue(const QVariant &value)
{
    // toPointF() also converts an integer QPoint, and gives (0, 0) where it cannot convert.
    return value.toPointF();
}

CGPoint CGPointValue(const QVariant &value)
{
    return CGPoint::fromQPointF(pointValue(value));
}

CGSize CGSizeValue(const QVariant &value)
{
    return CGSize::fromQSizeF(value.toSizeF());
}

CGRect CGRectValue(const QVariant &value)
{
    return CGRect::fromQRectF(value.toRectF());
}

CLLocationCoordinate2D coordinate2DValue(const QVariant &value)
{
    // Another type of box is answered with (0, 0) before value() could attempt a conversion.
    if (value.metaType() != QMetaType::fromType<CLLocationCoordinate2D>())
        return CLLocationCoordinate2DMake(0, 0);
    const auto coordinate = value.value<CLLocationCoordinate2D>();
    return CLLocationCoordinate2DMake(coordinate.latitude, coordinate.longitude);
}

} // namespace HVKitAdditions
