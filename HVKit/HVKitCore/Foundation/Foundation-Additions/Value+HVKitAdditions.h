#pragma once

#include "CGGeometry.h"
#include "CLLocationCoordinate2D.h"

#include <QVariant>

// Boxing of geometry values. Points, sizes and rectangles are boxed as the platform boxes them
// (QPointF, QSizeF, QRectF), so archives and property lists read them like any other point;
// a coordinate is boxed as its own type.
namespace HVKitAdditions {

QVariant valueWithCGPoint(CGPoint point);
QVariant valueWithCGSize(CGSize size);
QVariant valueWithCGRect(const CGRect &rect);
QVariant valueWithCoordinate2D(CLLocationCoordinate2D coordinate);

// The boxed value; zero for a box of another kind or nil. pointValue is the platform's own
// unboxing of a point, CGPointValue its handheld name.
QPointF pointValue(const QVariant &value);
CGPoint CGPointValue(const QVariant &value);
CGSize CGSizeValue(const QVariant &value);
CGRect CGRectValue(const QVariant &value);
CLLocationCoordinate2D coordinate2DValue(const QVariant &value);

} // namespace HVKitAdditions
