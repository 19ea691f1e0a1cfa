#pragma once

#include <vector>

// The polygon form in which the point-path collections hand polygons to the clipper, and the
// clipping operations on it.
//
// A polygon is a list of contours, each a list of vertices, and a list of hole flags, one per
// contour where the clipper made the polygon. Which areas a polygon covers follows the
// even-odd rule over all its contours: the hole flags are only read out of a result, never into
// an operation, so a polygon built from a path may leave them empty. Contours are implicitly
// closed; a repeated first vertex at the end does no harm.

struct gpc_vertex
{
    double x = 0;
    double y = 0;
};

struct gpc_vertex_list
{
    std::vector<gpc_vertex> vertex;

    int num_vertices() const { return int(vertex.size()); }
};

struct gpc_polygon
{
    std::vector<bool> hole;
    std::vector<gpc_vertex_list> contour;

    int num_contours() const { return int(contour.size()); }
};

// The operation codes of gpc_polygon_clip.
enum gpc_op : int {
    GPC_DIFF = 0,  // subject minus clip
    GPC_INT = 1,   // subject and clip
    GPC_XOR = 2,   // subject or clip but not both
    GPC_UNION = 3, // subject or clip
};

// Fills the result polygon (emptied first) with "subject operation clip". Each result contour
// is a simple ring; outer contours run counter-clockwise in a y-up plane and come before the
// holes inside them, which run clockwise and carry a set hole flag, so the signed areas of the
// contours add up to the covered area. An unknown operation code, or a coordinate that is not
// a finite number within ±4.6e9, is reported and leaves the result empty.
void gpc_polygon_clip(gpc_op operation, const gpc_polygon *subject_polygon, const gpc_polygon *clip_polygon,
                      gpc_polygon *result_polygon);

// Frees the contours, vertices and hole flags of the polygon; its contour count becomes 0.
void gpc_free_polygon(gpc_polygon *polygon);
