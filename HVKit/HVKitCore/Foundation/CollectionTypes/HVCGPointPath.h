#pragma once

#include "HVCGGeometry.h"
#include "HVGeometry.h"
#include "HVRange.h"
#include "HVStaticDataTypeArray.h"

#include "Platform/Foundation/Coding.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HVFloatRange;
class QPainter;

// Element kinds: a move starts a new stroke, a line joins the previous point.
enum : std::int32_t { HVCGPointPathElementTypeMove = 0, HVCGPointPathElementTypeLine = 1 };

// One element of a point path.
struct HVCGPointPathElement
{
    std::int32_t type = HVCGPointPathElementTypeMove;
    CGPoint point;
    // Part of the geometry, but neither drawn nor counted in the bounds.
    bool hidden = false;
    // Path length from the first element up to this one; the undefined marker until the path
    // is measured.
    double cachedLength_ = HVCGPointUndefinedMarker;
    // The owner's own number for the element (an index into its data); NSNotFound for none.
    std::uint64_t userInfo = NSNotFound;
};

// Where every element built from a point starts.
inline constexpr HVCGPointPathElement HVCGPointPathElementZero{HVCGPointPathElementTypeMove, {0, 0}, false,
                                                               HVCGPointUndefinedMarker, NSNotFound};

// The element with its cached length undefined.
HVCGPointPathElement HVCGPointPathElementClone(const HVCGPointPathElement &element);
// Kind, exact coordinates, hidden flag and user information equal; the cached length does not
// count.
bool HVCGPointPathElementsAreEqual(const HVCGPointPathElement &a, const HVCGPointPathElement &b);
// Whether a length is the undefined-length marker (within 0.00001).
bool HVCGPointPathLengthIsUndefined(double length);

// Result of the point-to-path and path-to-path searches. A range's location is an element
// index; length 1 means the point at that index, 2 the segment from it to the next, {0, 0} a
// single probe point.
struct HVCGPointPathDistanceRange
{
    double distance = 0;
    NSRange firstRange;
    NSRange secondRange;
    CGPoint point;
};

// The no-result value of the searches.
inline constexpr HVCGPointPathDistanceRange HVCGPointPathDistanceRangeVoid{HVCGPointNotFoundMarker, {0, 0}, {0, 0},
                                                                           {0, 0}};

// The "no distance" answer of the point-to-path distance searches (the largest float).
inline constexpr double HVCGPointPathNoDistance = 3.4028234663852886e38;

// The kit's growable polyline: points with a kind (move or line), a hidden flag, a cached
// cumulative length and an integer of user information, kept in one contiguous store that
// grows by half its size. Bounds, length, hidden count and both drawing paths are cached and
// dropped by every change (flush).
//
// All lengths and distances that decide a result go through the distance comparator, Euclidean
// unless the owner installs another (a geodesic metric for map points). The path has no lock
// and is used from one thread at a time; only the two block properties are read and written
// under a lock. Failed expectations are reported through HVDebugBreak and the operation goes
// on; an index outside the path reads as HVCGPointPathElementZero and writes nothing.
class HVCGPointPath : public HVStaticDataTypeArray, public platform::Coding
{
public:
    using DistanceComparator = std::function<double(CGPoint a, CGPoint b)>;
    // May veto a simplification step.
    using CompressionValidator =
        std::function<bool(const HVCGPointPath &path, const HVCGPointPathElement &element, double value)>;
    using ElementBlock = std::function<void(std::size_t index, bool *stop, const HVCGPointPathElement &element)>;
    using LineBlock = std::function<void(std::size_t index, bool *stop, const CGPointLine &line)>;

    // The drawing path of bezierPath with its stroke styles (rounded caps and joins).
    struct BezierPath
    {
        QPainterPath path;
        Qt::PenCapStyle lineCapStyle = Qt::RoundCap;
        Qt::PenJoinStyle lineJoinStyle = Qt::RoundJoin;
    };

    // Euclidean comparator, no store yet (the first append makes one).
    HVCGPointPath();
    // With a store of the capacity.
    explicit HVCGPointPath(std::size_t capacity);
    ~HVCGPointPath() override;

    // ---- Creation ----
    // Room for 50 elements.
    static std::shared_ptr<HVCGPointPath> pointPath();
    // A capacity of 0 is reported.
    static std::shared_ptr<HVCGPointPath> pointPathWithCapacity(std::size_t pointCount);
    // One visible element per boxed point, appended with appendPoint's rules.
    static std::shared_ptr<HVCGPointPath> pointPathWithPoints(const QVariantList &points);
    static std::shared_ptr<HVCGPointPath> pointPathWithPoints(const CGPoint *points, std::size_t count);
    static std::shared_ptr<HVCGPointPath> pointPathWithLineFromPoint(CGPoint a, CGPoint b);
    static std::shared_ptr<HVCGPointPath> pointPathWithLine(const CGPointLine &line);
    // The four corners from (minX, minY) counterclockwise, closed.
    static std::shared_ptr<HVCGPointPath> pointPathWithRect(const CGRect &rect);

    // ---- Store ----
    void initStoreToCapacity(std::size_t num) override;
    // Grows the store to max(newCount, 1.5 × capacity) when it is too small; never shrinks.
    void resizeStoreToCount(std::size_t newCount) override;
    void releaseStore() override;
    // Drops every cache.
    void flush() override;
    // Releases the store and drops the comparator.
    void dispose() override;

    // ---- Elements ----
    HVCGPointPathElement elementAtIndex(std::size_t index) const;
    HVCGPointPathElement lastElement() const;
    void setElement(const HVCGPointPathElement &element, std::size_t index);
    // Stores the element unchanged.
    void appendElement(const HVCGPointPathElement &element);
    void removeLastElement();
    void removeAll();
    CGPoint pointAtIndex(std::size_t index) const;
    void setPoint(CGPoint point, std::size_t index);
    bool hiddenAtIndex(std::size_t index) const;
    void setHidden(bool hidden, std::size_t index);
    std::uint64_t userInfoAtIndex(std::size_t index) const;
    void setUserInfo(std::uint64_t userInfo, std::size_t index);
    std::size_t hiddenCount() const;

    // ---- Appending ----
    // YES for an empty path; otherwise NO for an invalid point (CGPointIsValid) and for a repeat
    // of the last point.
    bool canAppendPoint(CGPoint point) const;
    // The first element is a move, every later one a line; refused points answer NO.
    bool appendPoint(CGPoint point, bool hidden = false);
    // Append without the repeat test.
    void moveToPoint(CGPoint point);
    void addLineToPoint(CGPoint point);
    // A line back to the first point.
    void closePath();
    // Four or more elements whose first and last points are exactly equal.
    bool isClosedPath() const;
    // The other path's acceptable elements with their kind, hidden flag and user information.
    void appendPath(const HVCGPointPath &other);
    // The same from the last element to the first; the other path's first move becomes a line.
    void appendPathReversed(const HVCGPointPath &other);

    // ---- Copies and equality ----
    // Same elements (cached lengths undefined), comparator and validator.
    std::shared_ptr<HVCGPointPath> clone() const;
    std::shared_ptr<HVCGPointPath> copy() const { return clone(); }
    // Another point path (or subclass) with pairwise equal elements.
    bool isEqual(const platform::Object *other) const override;

    // ---- Enumeration (the count is read again before every step) ----
    void enumerateFromIndex(std::size_t start, const ElementBlock &block) const;
    void enumerateUsingBlock(const ElementBlock &block) const;
    void enumerateInRange(NSRange range, const ElementBlock &block) const;
    // The segment from point i − 1 to point i, with index i − 1.
    void enumerateLines(const LineBlock &block) const;

    // ---- Bounds ----
    // The visible points of the range; CGRectNull when there are none.
    CGRect boundsForRange(NSRange range) const;
    CGRect bounds() const;

    // ---- Blocks ----
    DistanceComparator distanceComparator() const;
    void setDistanceComparator(DistanceComparator comparator);
    CompressionValidator compressionValidator() const;
    void setCompressionValidator(CompressionValidator validator);

    // ---- Drawing ----
    // Null for an empty path; hidden elements and the one after them start new strokes.
    std::shared_ptr<const BezierPath> bezierPath() const;
    // The path relative to the origin, leaving out points closer than √2 to the last one kept.
    QPainterPath newPathRefWithOrigin(CGPoint origin) const;
    // newPathRefWithOrigin at (0, 0), cached.
    QPainterPath CGPath() const;
    // Strokes the path: line cap 0 butt, 1 round (with round joins), 2 square (mitred joins).
    static void strokePath(const QPainterPath &path, QPainter *context, double lineWidth, const QColor &color,
                           int lineCap);
    void strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const;
    // Fills with the non-zero winding rule.
    void fillInContext(QPainter *context, const QColor &color) const;

    // ---- Descriptions ----
    // One line per element up to index 101, then the total when there are more than 100.
    QString description() const override;
    // The path stroked in black on an image 1024 points on its longer side.
    QImage debugQuickLookObject() const;
    // The transparent image and the y-up painter transform that debug pictures of the bounds
    // are drawn with: 1024 points on the longer side, the fitting scale × 0.9921875 (in scale),
    // offset by 2 / scale. A null image for bounds without width or height.
    static QImage debugQuickLookCanvas(const CGRect &bounds, QTransform *transform, double *scale);

    // ---- Keyed archive ("version" 1, "encodedElements") ----
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

    // ---- Measuring ----
    // Total length (writing every element's cumulative length), or the undefined marker for a
    // length of 0.
    double length() const;
    std::size_t indexBeforeFraction(double fraction) const;
    HVCGPointPathElement elementAtFraction(double fraction) const;
    HVCGPointPathElement elementAtFraction_linear(double fraction) const;
    CGPoint pointAtFraction(double fraction) const;
    CGPoint pointAtPosition(double position) const;
    // The fraction of the length where the nearest on-path point within the accuracy lies, or
    // the undefined marker.
    double positionOfPoint(CGPoint point, double accuracy) const;
    double linearPositionOfPoint(CGPoint point, double accuracy) const;
    bool getLinearNearestPointToPoint(CGPoint point, double accuracy, CGPoint *result, double *distance) const;
    bool nearestPointToPoint(CGPoint point, double accuracy, CGPoint *result, double *distance) const;
    // (0, 0) when nothing lies within the accuracy.
    CGPoint linearNearestPointToPoint(CGPoint point, double accuracy) const;
    CGPoint nearestPointToPoint(CGPoint point, double accuracy) const;
    bool hitTestWithPoint(CGPoint point, double accuracy) const;
    // Crossing-number test; for closed paths.
    bool containsPoint(CGPoint point) const;
    bool getDistanceToPoint(CGPoint point, double accuracy, HVCGPointPathDistanceRange *result) const;
    // The same answer, found measuring fewer places: the caller vouches that the comparator
    // never gives less than the plane distance divided by planarPerMeasured (less a millionth
    // of its unit, for rounding) for two points within the accuracy of each other, so that a
    // place whose plane distance already rules it out is not measured. 0 measures every place.
    bool getDistanceToPoint(CGPoint point, double accuracy, HVCGPointPathDistanceRange *result,
                            double planarPerMeasured) const;
    // HVCGPointPathNoDistance when nothing is found.
    double distanceToPoint(CGPoint point, double accuracy) const;
    double linearDistanceToPoint(CGPoint point, double accuracy) const;
    HVCGPointPathDistanceRange nearestDistanceRangeToPath(const HVCGPointPath &other) const;
    bool equalsPath(const HVCGPointPath &other, double epsilon) const;
    // The indexes where the other path lies along this one, {0, 0} when nowhere.
    NSRange indexed_rangeOfPath(const HVCGPointPath &other, double accuracy) const;
    // The fractions where the other path lies along this one; the empty range when nowhere.
    std::shared_ptr<HVFloatRange> floating_rangeOfPath(const HVCGPointPath &other, double accuracy) const;
    std::shared_ptr<HVCGPointPath> pointPathWithSubRange(NSRange range) const;
    // The stretch between two fractions of the length; null for a path without length.
    std::shared_ptr<HVCGPointPath> subPointPathWithRange(const HVFloatRange &range) const;

    // ---- Simplification, hull and interpolation (HVCGPointPath+Simplification.cpp) ----
    // Every operation leaves the receiver unchanged.

    // Douglas–Peucker: keeps the first and last element and, stretch by stretch, the element
    // farthest from the line between the stretch's ends (by squared plane distance) while the
    // comparator puts it farther than the accuracy from its foot on that line, or while the
    // compression validator refuses to drop it. Kept elements keep their kind, hidden flag and
    // user information. Null for an empty path; one or two elements give a clone. The result
    // carries the comparator and validator. The validator is handed the receiver itself (the
    // walk works on index ranges of it, not on copies of the stretches).
    std::shared_ptr<HVCGPointPath> pointPathByCompressingPathWithAccuracy(double accuracy) const;
    // Drops every point that lies closer than the accuracy (by the comparator) to the last point
    // kept. Null for an empty path.
    std::shared_ptr<HVCGPointPath> pointPathByRemovingOverlapsWithAccuracy(double accuracy) const;
    // Options bit 1 moves the start forward along the first segment by the trim length, bit 2
    // pulls the end back along the last segment; neither goes past the segment's other end.
    // Fewer than two points give an empty path. The result has the Euclidean comparator.
    std::shared_ptr<HVCGPointPath> pointPathWithTrim(double trim, unsigned options) const;
    // Andrew's monotone chain: the closed hull, counterclockwise (y-up) from the lowest point of
    // the smallest x. Points on one vertical line give that segment (closed, three points) or a
    // single point repeated.
    std::shared_ptr<HVCGPointPath> pointPathForConvexHull() const;
    // Every point boxed (Value+HVKitAdditions.h), sorted by x, then by y (exact comparison).
    QVariantList sortedPointsAsCGPointValues() const;
    // Centripetal Catmull–Rom with about one point per max(width, height) / count; the receiver
    // itself when that is below 3.
    std::shared_ptr<HVCGPointPath> pointPathInterpolatedWithCatmullRom() const;
    // Cubic curves through the points of pointPathInterpolatedWithCatmullRom, three points each.
    QPainterPath bezierPathInterpolatedWithCatmullRom() const;
    // Catmull–Rom spline through the points with n points per segment; type 0 uniform, 1 chordal,
    // 2 centripetal knot times. The receiver itself when n ≤ 2 (and for an empty path).
    std::shared_ptr<HVCGPointPath> interpolateWithPointsPerSegment(int pointsPerSegment, int type) const;
    // The n points of the spline segment between control points index + 1 and index + 2.
    static std::shared_ptr<HVCGPointPath> interpolate(const HVCGPointPath &control, std::size_t index,
                                                      int pointsPerSegment, int type);
    // One coordinate at t of the Catmull–Rom segment through four values with four knot times
    // (the Barry–Goldman pyramid).
    static double interpolate(const std::array<double, 4> &values, const std::array<double, 4> &times, double t);

private:
    // The comparator, reporting its absence (the measuring operations need one).
    DistanceComparator measuringComparator() const;
    // Whether the index lies in the store (after reporting one at or beyond the count).
    bool checkedIndex(std::size_t index) const;
    // The receiver as a shared pointer; a clone when no shared pointer owns it.
    std::shared_ptr<HVCGPointPath> sharedSelf() const;

    // The store: _capacity elements. Measuring writes the cumulative lengths into it, which
    // changes no other cache.
    mutable std::vector<HVCGPointPathElement> _elements;
    mutable CGRect _cachedBounds = CGRectNull;
    mutable double _cachedLength = HVCGPointUndefinedMarker;
    mutable std::size_t _cachedHiddenCount = NSNotFound;
    mutable std::shared_ptr<const BezierPath> _cachedBezierPath;
    mutable std::optional<QPainterPath> _cachedCGPath;

    mutable std::mutex _blocksLock;
    DistanceComparator _distanceComparator;
    CompressionValidator _compressionValidator;
};

// A clone of a with b appended; either path itself when the other is null; null when both are.
std::shared_ptr<HVCGPointPath> HVCGPointPathAppend(const std::shared_ptr<HVCGPointPath> &a,
                                                   const std::shared_ptr<HVCGPointPath> &b);
