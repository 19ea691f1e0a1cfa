#include "GPCPolygonClip.h"

#include "HVDebug.h"

#include <polyclipping/clipper.hpp>

#include <cmath>

namespace {

// Clipper computes on 64-bit integers, so coordinates are scaled by 1e9 on the way in and back
// on the way out. A decimal scale turns decimal inputs into exact integers: every coordinate
// with up to nine decimal places comes back unchanged (the 0.00001 shifts that keep path
// coordinates off 0 among them, and far finer than the sub-pixel and sub-millimetre detail of
// view, map and geographic coordinates), and crossings Clipper computes are off by at most
// 5e-10. The largest coordinates the kit clips, map points of a world 2^28 points wide, stay
// about 17 times below Clipper's limit of 2^62 ≈ 4.6e18 scaled units.
constexpr double ClipperScale = 1e9;
// Scaled coordinates must stay below Clipper's range limit (2^62).
constexpr double ScaledLimit = 4611686018427387904.0;

bool toClipperPaths(const gpc_polygon &polygon, ClipperLib::Paths *paths)
{
    paths->reserve(polygon.contour.size());
    for (const gpc_vertex_list &contour : polygon.contour) {
        ClipperLib::Path path;
        path.reserve(contour.vertex.size());
        for (const gpc_vertex &vertex : contour.vertex) {
            const double x = vertex.x * ClipperScale;
            const double y = vertex.y * ClipperScale;
            if (!(std::fabs(x) < ScaledLimit) || !(std::fabs(y) < ScaledLimit)) {
                HVDebugBreak(QStringLiteral("#ensure failed for coordinate within the clipping range (%1, %2)")
                                 .arg(vertex.x)
                                 .arg(vertex.y));
                return false;
            }
            path.emplace_back(ClipperLib::cInt(std::llround(x)), ClipperLib::cInt(std::llround(y)));
        }
        paths->push_back(std::move(path));
    }
    return true;
}

gpc_vertex_list fromClipperPath(const ClipperLib::Path &path)
{
    gpc_vertex_list contour;
    contour.vertex.reserve(path.size());
    for (const ClipperLib::IntPoint &point : path)
        contour.vertex.push_back({double(point.X) / ClipperScale, double(point.Y) / ClipperScale});
    return contour;
}

} // namespace

void gpc_polygon_clip(gpc_op operation, const gpc_polygon *subject_polygon, const gpc_polygon *clip_polygon,
                      gpc_polygon *result_polygon)
{
    if (!HVEnsureParameterNotNil(result_polygon))
        return;
    gpc_free_polygon(result_polygon);
    if (!HVEnsureParameterNotNil(subject_polygon) || !HVEnsureParameterNotNil(clip_polygon))
        return;

    ClipperLib::ClipType type = ClipperLib::ctUnion;
    switch (operation) {
    case GPC_DIFF:
        type = ClipperLib::ctDifference;
        break;
    case GPC_INT:
        type = ClipperLib::ctIntersection;
        break;
    case GPC_XOR:
        type = ClipperLib::ctXor;
        break;
    case GPC_UNION:
        type = ClipperLib::ctUnion;
        break;
    default:
        HVEnsureSwitch(operation);
        return;
    }

    ClipperLib::Paths subject;
    ClipperLib::Paths clip;
    if (!toClipperPaths(*subject_polygon, &subject) || !toClipperPaths(*clip_polygon, &clip))
        return;

    ClipperLib::PolyTree tree;
    try {
        ClipperLib::Clipper clipper;
        // Contours with fewer than three distinct vertices are refused and simply add nothing.
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        if (!clipper.Execute(type, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return;
    } catch (const ClipperLib::clipperException &exception) {
        HVDebugBreak(QStringLiteral("#ensure failed for polygon clipping: %1").arg(QString::fromUtf8(exception.what())));
        return;
    }

    // Depth first: every outer contour precedes the holes inside it.
    for (const ClipperLib::PolyNode *node = tree.GetFirst(); node; node = node->GetNext()) {
        if (node->IsOpen() || node->Contour.empty())
            continue;
        result_polygon->contour.push_back(fromClipperPath(node->Contour));
        result_polygon->hole.push_back(node->IsHole());
    }
}

void gpc_free_polygon(gpc_polygon *polygon)
{
    if (!polygon)
        return;
    // Swapping with empty vectors gives the memory back, which clear() would keep.
    std::vector<bool>().swap(polygon->hole);
    std::vector<gpc_vertex_list>().swap(polygon->contour);
}
