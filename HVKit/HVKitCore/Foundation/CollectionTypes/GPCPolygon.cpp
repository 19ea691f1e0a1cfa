/*
 * Carries a point path into the clipper's contour form and back. The constructor clones the path,
 * derives a tiny translation from its bounds and stores one shifted contour; asPointPathArray()
 * undoes that translation for whatever contours the polygon holds at the time. asPointPath()
 * prefers the path it already has, so contours are converted there only when the polygon was built
 * empty.
 */
#include "GPCPolygon.h"

#include "HVCGPointPath.h"
#include "HVDebug.h"

namespace {

// The shift that moves a path whose bounds start at exactly 0 off that axis.
constexpr double AxisOffset = 0.00001;

void reportZeroCoordinate(const char *coordinate)
{
    HVDebugBreak(QStringLiteral("%1 != 0 (0 != 0)").arg(QString::fromUtf8(coordinate)));
}

} // namespace

GPCPolygon::GPCPolygon() = default;

GPCPolygon::GPCPolygon(const HVCGPointPath &pointPath)
    : _pointPath(pointPath.clone())
{
    const CGRect bounds = _pointPath->bounds();
    double dx = 0;
    double dy = 0;
    // Null bounds leave the translation at identity. A path whose bounds start at (0, 5) is moved
    // by (0.00001, 0).
    if (!CGRectIsNull(bounds)) {
        if (bounds.origin.x == 0)
            dx += AxisOffset;
        if (bounds.origin.y == 0)
            dy += AxisOffset;
    }
    _offsetTransform = QTransform::fromTranslate(dx, dy);

    gpc_vertex_list contour;
    const std::size_t count = _pointPath->count();
    contour.vertex.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const QPointF p = _offsetTransform.map(_pointPath->pointAtIndex(index).toQPointF());
        // The shift looks at the minimum edges only, so a path from -5 to 5 can still have a
        // vertex on 0.
        if (p.x() == 0)
            reportZeroCoordinate("p.x");
        if (p.y() == 0)
            reportZeroCoordinate("p.y");
        contour.vertex.push_back({p.x(), p.y()});
    }
    _poly.contour.push_back(std::move(contour));
}

GPCPolygon::~GPCPolygon()
{
    gpc_free_polygon(&_poly);
}

QList<std::shared_ptr<HVCGPointPath>> GPCPolygon::asPointPathArray() const
{
    const QTransform inverse = _offsetTransform.inverted();
    QList<std::shared_ptr<HVCGPointPath>> paths;
    paths.reserve(_poly.num_contours());
    for (const gpc_vertex_list &contour : _poly.contour) {
        // The extra slot takes the point that closePath() adds.
        auto path = HVCGPointPath::pointPathWithCapacity(std::max<std::size_t>(contour.vertex.size() + 1, 1));
        for (const gpc_vertex &vertex : contour.vertex)
            path->appendPoint(CGPoint::fromQPointF(inverse.map(QPointF(vertex.x, vertex.y))));
        path->closePath();
        paths.append(path);
    }
    return paths;
}

std::shared_ptr<HVCGPointPath> GPCPolygon::asPointPath()
{
    if (_pointPath)
        return _pointPath;
    const long polyCount = _poly.num_contours();
    HVEnsureLess(polyCount, 2);
    const QList<std::shared_ptr<HVCGPointPath>> paths = asPointPathArray();
    if (!paths.isEmpty())
        _pointPath = paths.first();
    return _pointPath;
}
