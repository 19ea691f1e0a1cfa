/*
 * Stores a path as a growable array of elements and answers drawing, measuring and search
 * questions about it. Edits end in flush(), which drops the cached bounds, length, hidden count
 * and Qt paths; the next query rebuilds what it needs. length() is the pivot of the fraction-based
 * methods: it writes a running length into the elements, which indexBeforeFraction(),
 * elementAtFraction() and subPointPathWithRange() then read, so it has to run before them.
 * Distances come from a replaceable comparator kept under a lock, though several searches mix it
 * with plain planar geometry. The live elements are those below _count, not all that the vector
 * holds.
 */
#include "HVCGPointPath.h"

#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVMutableFloatRange.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/LargeMemory.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

static const auto pointPathClass = platform::ClassRegistration<HVCGPointPath>(QStringLiteral("HVCGPointPath"));

namespace {

// The keys shared by encodeWithCoder() and initWithCoder(). Renaming one cuts the reader off from
// the values in archives that are already written.
const QString VersionKey = QStringLiteral("version");
const QString EncodedElementsKey = QStringLiteral("encodedElements");
const QString TypeKey = QStringLiteral("type");
const QString PointKey = QStringLiteral("point");
const QString HiddenKey = QStringLiteral("hidden");
const QString UserInfoKey = QStringLiteral("userInfo");

// "a op b (va op vb)", the comparison reports of the checks.
void reportComparison(const char *a, const char *op, const char *b, long long va, long long vb)
{
    HVDebugBreak(hvdebug::comparisonText(a, op, b, va, vb));
}

void reportFailed(const char *expression)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(expression)));
}

// Reports a disposed object and returns false. Some callers give up on false; clone(), bounds()
// and measuringComparator() ignore the result, so they report and carry on.
bool checkNotDisposed(const HVObject &object)
{
    if (!object.isDisposed())
        return true;
    reportFailed("!([self isDisposed])");
    return false;
}

// The point of the rectangle nearest to the point. The searches reject a probe by its distance
// to the bounds, which must never exceed its distance to the path: the border point on the line
// to the bounds' centre can lie far beyond the nearest point of a long, narrow path and would
// turn away probes that lie right beside it.
CGPoint nearestPointOfRect(CGPoint point, const CGRect &rect)
{
    // Clamping each coordinate on its own gives the nearest point: for a rectangle from (0, 0) to
    // (10, 2), the probe (12, 1) maps to (10, 1), and a probe inside maps to itself. Callers keep
    // null rectangles out.
    return {std::clamp(point.x, CGRectGetMinX(rect), CGRectGetMaxX(rect)),
            std::clamp(point.y, CGRectGetMinY(rect), CGRectGetMaxY(rect))};
}

QString describePoint(CGPoint point)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(point.x, 'g', 15), QString::number(point.y, 'g', 15));
}

} // namespace

HVCGPointPathElement HVCGPointPathElementClone(const HVCGPointPathElement &element)
{
    HVCGPointPathElement result = element;
    // The length is cumulative along the source path and would be wrong at another position or in
    // another path, so the copy starts unmeasured.
    result.cachedLength_ = HVCGPointUndefinedMarker;
    return result;
}

bool HVCGPointPathElementsAreEqual(const HVCGPointPathElement &a, const HVCGPointPathElement &b)
{
    // Coordinates are compared exactly, and cachedLength_ is left out, so measuring a path does
    // not make it differ from its unmeasured copy. An element with a NaN coordinate is unequal
    // even to itself.
    return a.type == b.type && a.point.x == b.point.x && a.point.y == b.point.y && a.hidden == b.hidden
           && a.userInfo == b.userInfo;
}

bool HVCGPointPathLengthIsUndefined(double length)
{
    // A NaN length counts as defined, because the comparison is then false.
    return std::fabs(length - HVCGPointUndefinedMarker) < HVCGPointMarkerTolerance;
}

// ---- Creation ----

HVCGPointPath::HVCGPointPath()
    : _distanceComparator(HVCGPointDistanceToPoint)
{
    // Puts the caches into their "not computed" state, so that the first query computes instead of
    // reading a stale value.
    flush();
}

HVCGPointPath::HVCGPointPath(std::size_t capacity)
    : HVCGPointPath()
{
    initStoreToCapacity(capacity);
}

HVCGPointPath::~HVCGPointPath() = default;

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPath()
{
    return std::make_shared<HVCGPointPath>(50);
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithCapacity(std::size_t pointCount)
{
    // Zero is reported here and once more by initStoreToCapacity(), which then sets up no store.
    // The pointPathWithPoints() factories pass at least 1 for that reason.
    if (!(pointCount > 0))
        reportComparison("pointCount", ">", "0", static_cast<long long>(pointCount), 0);
    return std::make_shared<HVCGPointPath>(pointCount);
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithPoints(const QVariantList &points)
{
    auto path = pointPathWithCapacity(std::max<std::size_t>(std::size_t(points.size()), 1));
    // Refused points are dropped silently, so the path can be shorter than the list: (0, 0), (0,
    // 0), (1, 0) gives two elements, and list indexes need not match path indexes.
    for (const QVariant &value : points)
        path->appendPoint(HVKitAdditions::CGPointValue(value), false);
    return path;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithPoints(const CGPoint *points, std::size_t count)
{
    auto path = pointPathWithCapacity(std::max<std::size_t>(count, 1));
    // A null array is answered with an empty path, not with a null pointer.
    if (!HVEnsureParameterNotNil(points))
        return path;
    for (std::size_t index = 0; index < count; ++index)
        path->appendPoint(points[index], false);
    return path;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithLineFromPoint(CGPoint a, CGPoint b)
{
    auto path = pointPathWithCapacity(2);
    // Equal ends collapse: the second append is refused and the path keeps a single element.
    path->appendPoint(a, false);
    path->appendPoint(b, false);
    return path;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithLine(const CGPointLine &line)
{
    return pointPathWithLineFromPoint(line.start, line.end);
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithRect(const CGRect &rect)
{
    // Goes round from (minX, minY) by way of (maxX, minY), and closePath() adds the fifth element.
    // Repeated corners are dropped, so a rectangle of zero width keeps three elements and
    // isClosedPath() then says no.
    auto path = pointPathWithCapacity(5);
    path->appendPoint({CGRectGetMinX(rect), CGRectGetMinY(rect)}, false);
    path->appendPoint({CGRectGetMaxX(rect), CGRectGetMinY(rect)}, false);
    path->appendPoint({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, false);
    path->appendPoint({CGRectGetMinX(rect), CGRectGetMaxY(rect)}, false);
    path->closePath();
    return path;
}

// ---- Store ----

void HVCGPointPath::initStoreToCapacity(std::size_t num)
{
    if (!(num > 0)) {
        reportComparison("num", ">", "0", static_cast<long long>(num), 0);
        return;
    }
    if (!(num < NSNotFound)) {
        reportComparison("num", "<", "NSNotFound", static_cast<long long>(num), static_cast<long long>(NSNotFound));
        return;
    }
    if (!_elements.empty())
        HVDebugBreak(QStringLiteral("_elements == nil"));
    // A path of a long recording is written once, element by element: in huge pages its
    // store takes a few faults instead of one per 4 KiB.
    _elements.reserve(num);
    // Has to stand between reserve() and assign(): the memory exists by now, and assign() is what
    // first writes to its pages.
    platform::LargeMemory::adviseHugePages(_elements.data(), num * sizeof(HVCGPointPathElement));
    // The vector is filled to the full capacity while _count stays 0. Slots at or past _count are
    // blank spares, so loops must stop at _count and not at the vector's size.
    _elements.assign(num, HVCGPointPathElement{});
    _count = 0;
    _capacity = num;
}

void HVCGPointPath::resizeStoreToCount(std::size_t newCount)
{
    // Without a capacity both the count and the store stay as they were. Otherwise the store can
    // only grow here, and growing may move the elements, so no reference into _elements may be
    // kept across an append.
    const std::optional<std::size_t> capacity = capacityForCount(newCount);
    if (!capacity)
        return;
    if (*capacity > _capacity) {
        _elements.resize(*capacity);
        _capacity = *capacity;
    }
    _count = newCount;
}

void HVCGPointPath::releaseStore()
{
    _elements.clear();
    // clear() alone would keep the allocation.
    _elements.shrink_to_fit();
    _count = 0;
    _capacity = 0;
}

void HVCGPointPath::flush()
{
    HVStaticDataTypeArray::flush();
    // Null bounds, the marker length and NSNotFound all mean "not computed". The running lengths
    // inside the elements stay as they are; resetting _cachedLength is what makes length() write
    // them anew, so code that changes elements directly must call flush() before anyone measures.
    _cachedBounds = CGRectNull;
    _cachedLength = HVCGPointUndefinedMarker;
    _cachedHiddenCount = NSNotFound;
    _cachedBezierPath.reset();
    _cachedCGPath.reset();
}

void HVCGPointPath::dispose()
{
    HVStaticDataTypeArray::dispose();
    releaseStore();
    flush();
    std::lock_guard lock(_blocksLock);
    // With the comparator gone, a later measuringComparator() reports it and falls back to planar
    // distance instead of calling an empty function.
    _distanceComparator = nullptr;
}

// ---- Elements ----

bool HVCGPointPath::checkedIndex(std::size_t index) const
{
    validateIndex(index);
    // These tests decide the result, not validateIndex(). The store's size is tested as well as
    // the count, so that a true answer always allows the access.
    return index < _count && index < _elements.size();
}

HVCGPointPathElement HVCGPointPath::elementAtIndex(std::size_t index) const
{
    // An index out of range yields the zero element, which pointAtIndex(), hiddenAtIndex() and
    // userInfoAtIndex() pass on. The value alone does not tell a caller that the index was wrong.
    if (!checkedIndex(index))
        return HVCGPointPathElementZero;
    return _elements[index];
}

HVCGPointPathElement HVCGPointPath::lastElement() const
{
    if (_count == 0) {
        reportComparison("self.count", ">", "0", 0, 0);
        return HVCGPointPathElementZero;
    }
    return elementAtIndex(_count - 1);
}

void HVCGPointPath::setElement(const HVCGPointPathElement &element, std::size_t index)
{
    if (!checkedIndex(index))
        return;
    _elements[index] = element;
    flush();
}

void HVCGPointPath::appendElement(const HVCGPointPathElement &element)
{
    // Stores the element as given, without the repeat and validity tests of appendPoint(). The
    // argument must not refer into this path's own store, because growing the store can move it;
    // appendPath() takes a copy first.
    validateStore();
    resizeStoreToCount(_count + 1);
    if (_count == 0 || _count > _elements.size())
        return;
    _elements[_count - 1] = element;
    flush();
}

void HVCGPointPath::removeLastElement()
{
    if (!checkNotDisposed(*this))
        return;
    if (!(_count > 0)) {
        reportComparison("self.count", ">", "0", 0, 0);
        return;
    }
    // The slot is blanked while it still counts, since setElement() refuses an index at or past
    // _count. That call also drops the caches, so the order of these two lines matters.
    setElement(HVCGPointPathElementZero, _count - 1);
    --_count;
}

void HVCGPointPath::removeAll()
{
    // removeLastElement() returns on a disposed path without lowering the count; the second
    // condition keeps that from looping forever. The capacity is kept for reuse.
    while (_count > 0 && !isDisposed())
        removeLastElement();
}

CGPoint HVCGPointPath::pointAtIndex(std::size_t index) const
{
    return elementAtIndex(index).point;
}

void HVCGPointPath::setPoint(CGPoint point, std::size_t index)
{
    if (!checkNotDisposed(*this) || !checkedIndex(index))
        return;
    _elements[index].point = point;
    flush();
}

bool HVCGPointPath::hiddenAtIndex(std::size_t index) const
{
    return elementAtIndex(index).hidden;
}

void HVCGPointPath::setHidden(bool hidden, std::size_t index)
{
    if (!checkNotDisposed(*this) || !checkedIndex(index))
        return;
    _elements[index].hidden = hidden;
    flush();
}

std::uint64_t HVCGPointPath::userInfoAtIndex(std::size_t index) const
{
    return elementAtIndex(index).userInfo;
}

void HVCGPointPath::setUserInfo(std::uint64_t userInfo, std::size_t index)
{
    if (!checkNotDisposed(*this) || !checkedIndex(index))
        return;
    HVCGPointPathElement element = _elements[index];
    element.userInfo = userInfo;
    setElement(element, index);
}

std::size_t HVCGPointPath::hiddenCount() const
{
    // NSNotFound stands for "not counted", so a count of 0 is cached like any other.
    if (_cachedHiddenCount == NSNotFound) {
        std::size_t hidden = 0;
        for (std::size_t index = 0; index < _count && index < _elements.size(); ++index) {
            if (_elements[index].hidden)
                ++hidden;
        }
        _cachedHiddenCount = hidden;
    }
    return _cachedHiddenCount;
}

// ---- Appending ----

bool HVCGPointPath::canAppendPoint(CGPoint point) const
{
    // An empty path takes any point, even an invalid one. After that, invalid points and exact
    // repeats of the last point are refused; returning to an earlier point is allowed, so (1, 1),
    // (2, 2), (1, 1) keeps all three.
    if (_count == 0)
        return true;
    if (!CGPointIsValid(point))
        return false;
    const CGPoint last = _elements[_count - 1].point;
    return !(last.x == point.x && last.y == point.y);
}

bool HVCGPointPath::appendPoint(CGPoint point, bool hidden)
{
    // False means the path was left unchanged, which loops over many points are free to ignore.
    if (!canAppendPoint(point))
        return false;
    HVCGPointPathElement element = HVCGPointPathElementZero;
    // The type follows from the position: the first point opens the path with a move and later
    // ones are lines. Use moveToPoint() to start a further stretch.
    element.type = _count == 0 ? HVCGPointPathElementTypeMove : HVCGPointPathElementTypeLine;
    element.point = point;
    element.hidden = hidden;
    appendElement(element);
    return true;
}

void HVCGPointPath::moveToPoint(CGPoint point)
{
    // Bypasses canAppendPoint(), so a repeated point is stored too. subPointPathWithRange() builds
    // its result through this method and addLineToPoint().
    HVCGPointPathElement element = HVCGPointPathElementZero;
    element.point = point;
    appendElement(element);
}

void HVCGPointPath::addLineToPoint(CGPoint point)
{
    // A report only: on an empty path the line is still stored, as the first element.
    if (!(_count >= 1))
        HVDebugBreak(QStringLiteral("self.count >= 1 (%1 >= 1)").arg(_count));
    HVCGPointPathElement element = HVCGPointPathElementZero;
    element.type = HVCGPointPathElementTypeLine;
    element.point = point;
    appendElement(element);
}

void HVCGPointPath::closePath()
{
    if (!(_count > 0)) {
        reportComparison("self.count", ">", "0", 0, 0);
        return;
    }
    // The first point is added again even when the path already ends there, because
    // addLineToPoint() does not test for repeats.
    addLineToPoint(_elements[0].point);
}

bool HVCGPointPath::isClosedPath() const
{
    // Three corners and the repeated first point are the least that can enclose an area. The ends
    // are compared exactly, so an end that is off by rounding leaves the path open.
    if (_count < 4)
        return false;
    const CGPoint first = _elements[0].point;
    const CGPoint last = _elements[_count - 1].point;
    return first.x == last.x && first.y == last.y;
}

void HVCGPointPath::appendPath(const HVCGPointPath &other)
{
    const std::size_t otherCount = other._count;
    if (!(otherCount > 0)) {
        reportComparison("other.count", ">", "0", 0, 0);
        return;
    }
    // Read by index, so appending a path to itself stops at its original end.
    for (std::size_t index = 0; index < otherCount; ++index) {
        // Copied by value, because appending a path to itself may move the store that the element
        // lives in.
        const HVCGPointPathElement element = other._elements[index];
        // Drops the joint when the other path starts where this one ends: (0, 0), (1, 0) followed
        // by (1, 0), (2, 0) gives three elements. A first element that is kept retains its type,
        // so a move there leaves the two stretches unconnected when drawn.
        if (canAppendPoint(element.point))
            appendElement(HVCGPointPathElementClone(element));
    }
}

void HVCGPointPath::appendPathReversed(const HVCGPointPath &other)
{
    const std::size_t otherCount = other._count;
    if (!(otherCount > 0)) {
        reportComparison("other.count", ">", "0", 0, 0);
        return;
    }
    for (std::size_t index = otherCount; index-- > 0;) {
        HVCGPointPathElement element = HVCGPointPathElementClone(other._elements[index]);
        // The other path's start comes last here. As a move it would leave the final stretch
        // undrawn, so it becomes a line.
        if (index == 0 && element.type == HVCGPointPathElementTypeMove)
            element.type = HVCGPointPathElementTypeLine;
        if (canAppendPoint(element.point))
            appendElement(element);
    }
}

std::shared_ptr<HVCGPointPath> HVCGPointPathAppend(const std::shared_ptr<HVCGPointPath> &a,
                                                   const std::shared_ptr<HVCGPointPath> &b)
{
    // With two paths the result is new and neither argument changes. With one of them null the
    // other is returned itself, not a copy, so later edits show up on both sides; two nulls give
    // null.
    if (a && b) {
        auto result = a->clone();
        result->appendPath(*b);
        return result;
    }
    return a ? a : b;
}

// ---- Copies and equality ----

std::shared_ptr<HVCGPointPath> HVCGPointPath::clone() const
{
    checkNotDisposed(*this);
    auto result = pointPathWithCapacity(_count);
    result->setDistanceComparator(distanceComparator());
    result->setCompressionValidator(compressionValidator());
    // Uses appendElement() and not appendPoint(), so repeated and invalid points survive and every
    // index means the same in the copy. The running lengths are reset and measured again on
    // demand.
    for (std::size_t index = 0; index < _count && index < _elements.size(); ++index)
        result->appendElement(HVCGPointPathElementClone(_elements[index]));
    if (platform::debugEnabled()) {
        if (result->_count != _count)
            HVDebugBreak(QStringLiteral("self.count == result.count (%1 == %2)").arg(_count).arg(result->_count));
        if (result->hiddenCount() != hiddenCount())
            HVDebugBreak(QStringLiteral("self.hiddenCount == result.hiddenCount (%1 == %2)")
                             .arg(hiddenCount())
                             .arg(result->hiddenCount()));
    }
    return result;
}

bool HVCGPointPath::isEqual(const platform::Object *other) const
{
    // A null or an object of another class ends up as a null pointer here and is unequal.
    // Comparator and validator take no part in the comparison.
    const auto *path = dynamic_cast<const HVCGPointPath *>(other);
    if (!path)
        return false;
    if (path == this)
        return true;
    if (path->_count != _count)
        return false;
    for (std::size_t index = 0; index < _count; ++index) {
        if (!HVCGPointPathElementsAreEqual(_elements[index], path->_elements[index]))
            return false;
    }
    return true;
}

// ---- Enumeration ----

void HVCGPointPath::enumerateFromIndex(std::size_t start, const ElementBlock &block) const
{
    if (!checkNotDisposed(*this))
        return;
    // The count is read again on each pass and the block receives a copy of the element. A block
    // that appends therefore prolongs the walk, and one that empties the path ends it.
    for (std::size_t index = start; index < _count; ++index) {
        bool stop = false;
        block(index, &stop, elementAtIndex(index));
        if (stop)
            break;
    }
}

void HVCGPointPath::enumerateUsingBlock(const ElementBlock &block) const
{
    enumerateFromIndex(0, block);
}

void HVCGPointPath::enumerateInRange(NSRange range, const ElementBlock &block) const
{
    // Handled first because the last index below would wrap around for an empty range at location
    // 0.
    if (range.length == 0)
        return;
    const std::size_t last = range.location + range.length - 1;
    // The stop flag is set after the last index has been delivered: a range at 2 of length 3
    // visits 2, 3 and 4. A range reaching past the end simply stops with the path.
    enumerateFromIndex(range.location, [&](std::size_t index, bool *stop, const HVCGPointPathElement &element) {
        block(index, stop, element);
        if (index >= last)
            *stop = true;
    });
}

void HVCGPointPath::enumerateLines(const LineBlock &block) const
{
    // n points give n - 1 lines, and the block gets the index of the line's first point. Hidden
    // flags are not looked at.
    for (std::size_t index = 1; index < _count; ++index) {
        bool stop = false;
        block(index - 1, &stop, CGPointLine{_elements[index - 1].point, _elements[index].point});
        if (stop)
            break;
    }
}

// ---- Bounds ----

CGRect HVCGPointPath::boundsForRange(NSRange range) const
{
    CGRect bounds = CGRectNull;
    // Cuts the range to the elements that exist. Hidden points do not widen the result, so a range
    // without visible points gives the null rectangle.
    const std::size_t end = std::min(NSMaxRange(range), std::min(_count, _elements.size()));
    for (std::size_t index = range.location; index < end; ++index) {
        if (!_elements[index].hidden)
            bounds = HVCGRectExtendToPoint(bounds, _elements[index].point);
    }
    return bounds;
}

CGRect HVCGPointPath::bounds() const
{
    checkNotDisposed(*this);
    // Null doubles as "not computed", so a path without visible points is scanned again on each
    // call.
    if (CGRectIsNull(_cachedBounds))
        _cachedBounds = boundsForRange(NSMakeRange(0, _count));
    return _cachedBounds;
}

// ---- Blocks ----

HVCGPointPath::DistanceComparator HVCGPointPath::distanceComparator() const
{
    // Returns a copy, so the caller runs the block after the lock is released and a comparator may
    // itself use this path's setters.
    std::lock_guard lock(_blocksLock);
    return _distanceComparator;
}

void HVCGPointPath::setDistanceComparator(DistanceComparator comparator)
{
    std::lock_guard lock(_blocksLock);
    _distanceComparator = std::move(comparator);
}

HVCGPointPath::CompressionValidator HVCGPointPath::compressionValidator() const
{
    std::lock_guard lock(_blocksLock);
    return _compressionValidator;
}

void HVCGPointPath::setCompressionValidator(CompressionValidator validator)
{
    std::lock_guard lock(_blocksLock);
    _compressionValidator = std::move(validator);
}

// ---- Drawing ----

std::shared_ptr<const HVCGPointPath::BezierPath> HVCGPointPath::bezierPath() const
{
    if (_count == 0)
        return nullptr;
    // Built once and shared until the next flush(). That drops only this path's reference, so a
    // caller holding the pointer can go on drawing the old shape.
    if (!_cachedBezierPath) {
        auto bezier = std::make_shared<BezierPath>();
        bezier->path.moveTo(_elements[0].point.toQPointF());
        for (std::size_t index = 1; index < _count; ++index) {
            const HVCGPointPathElement &element = _elements[index];
            // Element 0's hidden flag does not break the first stroke.
            const bool previousHidden = index > 1 && _elements[index - 1].hidden;
            // A hidden element is passed over by moves, so neither the line into it nor the one
            // out of it is drawn: with element 2 of 0 to 4 hidden, only 0-1 and 3-4 are stroked.
            if (element.type == HVCGPointPathElementTypeMove || element.hidden || previousHidden)
                bezier->path.moveTo(element.point.toQPointF());
            else
                bezier->path.lineTo(element.point.toQPointF());
        }
        _cachedBezierPath = std::move(bezier);
    }
    return _cachedBezierPath;
}

QPainterPath HVCGPointPath::newPathRefWithOrigin(CGPoint origin) const
{
    QPainterPath path;
    if (_count < 2)
        return path;
    const auto local = [origin](CGPoint point) { return QPointF(point.x - origin.x, point.y - origin.y); };
    bool started = false;
    std::size_t previous = 0;
    for (std::size_t index = 1; index < _count; ++index) {
        const HVCGPointPathElement &element = _elements[index];
        // Thins out points closer than the square root of 2, about 1.41 units, to the last one
        // kept. Distance is taken from the kept point, not from the neighbour, so small steps add
        // up: x = 0, 1, 2, 3, 4 on a line keeps 0, 2 and 4.
        if (HVCGPointSquareDistanceToPoint(_elements[previous].point, element.point) < 2.0)
            continue;
        // The opening move waits for the first visible element, so a hidden stretch at the start
        // leaves nothing in the path.
        if (!started && !element.hidden) {
            path.moveTo(local(_elements[previous].point));
            started = true;
        }
        const CGPoint thisLocalPoint = CGPoint::fromQPointF(local(element.point));
        if (!CGPointIsValid(thisLocalPoint))
            HVDebugBreak(QStringLiteral("#ensure failed for CGPointIsValid(thisLocalPoint)"));
        if (element.type == HVCGPointPathElementTypeMove) {
            path.moveTo(thisLocalPoint.toQPointF());
            started = true;
        } else if (!element.hidden) {
            // Hidden elements draw nothing but still become the previous point, which turns the
            // line out of them into a move. This holds for element 0 as well, unlike in
            // bezierPath().
            if (_elements[previous].hidden)
                path.moveTo(thisLocalPoint.toQPointF());
            else
                path.lineTo(thisLocalPoint.toQPointF());
            started = true;
        }
        previous = index;
    }
    return path;
}

QPainterPath HVCGPointPath::CGPath() const
{
    // Caches the path for the origin (0, 0) only; newPathRefWithOrigin() builds a new one on each
    // call.
    if (!_cachedCGPath)
        _cachedCGPath = newPathRefWithOrigin({0, 0});
    return *_cachedCGPath;
}

void HVCGPointPath::strokePath(const QPainterPath &path, QPainter *context, double lineWidth, const QColor &color,
                               int lineCap)
{
    if (!HVEnsureParameterNotNil(context))
        return;
    context->save();
    QPen pen(color);
    pen.setWidthF(lineWidth);
    // The numbers are those of Core Graphics line caps: 0 butt, 1 round, 2 square. The cap also
    // picks the join, as callers pass no separate value for it.
    pen.setCapStyle(lineCap == 1 ? Qt::RoundCap : lineCap == 2 ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(lineCap == 1 ? Qt::RoundJoin : Qt::MiterJoin);
    context->strokePath(path, pen);
    context->restore();
}

void HVCGPointPath::strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const
{
    strokePath(CGPath(), context, lineWidth, color, lineCap);
}

void HVCGPointPath::fillInContext(QPainter *context, const QColor &color) const
{
    if (!HVEnsureParameterNotNil(context))
        return;
    context->save();
    // Works on a copy, since the fill rule set next must not reach the cached path that stroking
    // uses. With winding fill, overlaps that run the same way round are filled, whereas
    // containsPoint() counts by the even-odd rule.
    QPainterPath path = CGPath();
    path.setFillRule(Qt::WindingFill);
    context->fillPath(path, color);
    context->restore();
}

// ---- Descriptions ----

QString HVCGPointPath::description() const
{
    if (isDisposed()) {
        if (!_elements.empty())
            HVDebugBreak(QStringLiteral("#ensure failed for _elements == nil"));
        return HVStaticDataTypeArray::description();
    }
    QString text = HVStaticDataTypeArray::description();
    for (std::size_t index = 0; index < _count && index <= 101; ++index) {
        const HVCGPointPathElement &element = _elements[index];
        text += QStringLiteral("\n %1: %2").arg(index).arg(describePoint(element.point));
        text += element.hidden ? QStringLiteral(" H") : QStringLiteral(" V");
        // Shown only for elements that have been measured. It is the running length from the start
        // of the path, not the length of one segment.
        if (!HVCGPointPathLengthIsUndefined(element.cachedLength_))
            text += QString::asprintf("%.3f", element.cachedLength_);
        if (element.userInfo != NSNotFound)
            text += QString::number(element.userInfo);
    }
    if (_count > 100)
        text += QStringLiteral("\n...total %1 elements").arg(_count);
    return text;
}

QImage HVCGPointPath::debugQuickLookCanvas(const CGRect &box, QTransform *transform, double *scale)
{
    const double width = CGRectGetWidth(box);
    const double height = CGRectGetHeight(box);
    // A box without width or height gives a null image, so a perfectly horizontal line has no
    // preview.
    if (CGRectIsNull(box) || !(width > 0) || !(height > 0))
        return {};
    // The longer side becomes 1024 pixels: a box of 200 by 100 gives an image of 1024 by 512. For
    // a very thin box the other side can truncate to 0, which expandedTo() below raises to 1.
    const QSize size = width > height ? QSize(1024, int(1024 * height / width)) : QSize(int(1024 * width / height), 1024);
    QImage image(size.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Slightly under the full scale, leaving 8 of 1024 pixels free on the longer side. The 200 by
    // 100 box gets 5.12 * 0.9921875 = 5.08.
    const double s = std::min(1024 / width, 1024 / height) * 0.9921875;
    // y-up drawing on a y-down image.
    QTransform t(1, 0, 0, -1, 0, image.height());
    // QTransform applies the step added last first: a point is shifted by 2 pixels' worth, scaled,
    // moved by the box's corner and then flipped. The minimum corner of the box therefore lands 2
    // pixels in from the left and 2 up from the bottom.
    t.translate(-CGRectGetMinX(box) * s, -CGRectGetMinY(box) * s);
    t.scale(s, s);
    t.translate(2 / s, 2 / s);
    if (transform)
        *transform = t;
    if (scale)
        *scale = s;
    return image;
}

QImage HVCGPointPath::debugQuickLookObject() const
{
    QTransform transform;
    double scale = 1;
    QImage image = debugQuickLookCanvas(bounds(), &transform, &scale);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    strokeInContext(&painter, 2 / scale, Qt::black, 1);
    return image;
}

// ---- Keyed archive ----

void HVCGPointPath::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    coder.encodeIntegerForKey(1, VersionKey);
    QVariantList encoded;
    encoded.reserve(qsizetype(_count));
    // Type, point, hidden flag and user info are written in path order. The running length is left
    // out, since it can be measured again.
    for (std::size_t index = 0; index < _count && index < _elements.size(); ++index) {
        const HVCGPointPathElement &element = _elements[index];
        QVariantMap dictionary;
        dictionary.insert(TypeKey, QVariant::fromValue<qint32>(element.type));
        dictionary.insert(PointKey, element.point.toQPointF());
        dictionary.insert(HiddenKey, element.hidden);
        dictionary.insert(UserInfoKey, QVariant::fromValue<qulonglong>(element.userInfo));
        encoded.append(dictionary);
    }
    coder.encodeObjectForKey(encoded, EncodedElementsKey);
}

bool HVCGPointPath::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // Any version reads the same layout.
    coder.decodeIntegerForKey(VersionKey);
    const QVariant encoded =
        coder.decodeObjectForKey(EncodedElementsKey, {QStringLiteral("NSArray"), QStringLiteral("NSDictionary"),
                                                      QStringLiteral("NSValue"), QStringLiteral("NSNumber"),
                                                      QStringLiteral("NSString")});
    // A failed decode returns before anything has been appended.
    if (coder.hasFailed())
        return false;
    const QVariantList dictionaries = encoded.toList();
    for (const QVariant &entry : dictionaries) {
        const QVariantMap dictionary = entry.toMap();
        HVCGPointPathElement element = HVCGPointPathElementZero;
        element.type = dictionary.value(TypeKey).toInt();
        element.point = CGPoint::fromQPointF(dictionary.value(PointKey).toPointF());
        element.hidden = dictionary.value(HiddenKey).toBool();
        // A missing entry reads as 0, as every missing archive number does.
        element.userInfo = dictionary.value(UserInfoKey).toULongLong();
        // Appended as stored, so repeated points come back at their old indexes. Nothing is
        // cleared beforehand: the elements are added to whatever the path holds, so decode into a
        // new path.
        appendElement(element);
    }
    return true;
}

// ---- Measuring ----

HVCGPointPath::DistanceComparator HVCGPointPath::measuringComparator() const
{
    checkNotDisposed(*this);
    // Measuring methods take one copy for the whole operation, so a comparator replaced meanwhile
    // on another thread cannot mix two measures in one result.
    DistanceComparator comparator = distanceComparator();
    if (!comparator) {
        reportFailed("_distanceComparator");
        // Measuring goes on in the plane rather than calling an empty block.
        comparator = HVCGPointDistanceToPoint;
    }
    return comparator;
}

double HVCGPointPath::length() const
{
    if (!HVCGPointPathLengthIsUndefined(_cachedLength))
        return _cachedLength;
    // Besides the total, this pass leaves in each element the length from the start up to it: (0,
    // 0), (3, 4), (3, 10) measured in the plane stores 0, 5 and 11. Hidden segments count like
    // visible ones.
    const DistanceComparator comparator = measuringComparator();
    double total = 0;
    const std::size_t count = std::min(_count, _elements.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            total += comparator(_elements[index - 1].point, _elements[index].point);
        _elements[index].cachedLength_ = total;
    }
    // A path without length keeps the marker and measures again next time.
    _cachedLength = total == 0 ? HVCGPointUndefinedMarker : total;
    return _cachedLength;
}

std::size_t HVCGPointPath::indexBeforeFraction(double fraction) const
{
    if (!(fraction >= 0))
        HVDebugBreak(QStringLiteral("fraction >= .0"));
    if (!(fraction <= 1))
        HVDebugBreak(QStringLiteral("fraction <= 1.0"));
    // Called first for its side effect too: the search below reads the running lengths it stores.
    const double total = length();
    if (!(total > 0))
        reportFailed("self.length > 0");
    if (_count == 0)
        return 0;
    const double target = total * fraction;
    // The greatest index whose cumulative length lies below the target, or one that meets it.
    std::size_t low = 0;
    std::size_t high = _count - 1;
    std::size_t result = 0;
    // The binary search relies on running lengths that do not decrease. With lengths 0, 5, 11 and
    // fraction 0.5 the target is 5.5: probe 1 (5) is recorded, probe 2 (11) is too far, and the
    // result is 1, the start of the segment holding the target.
    while (low <= high) {
        const std::size_t probe = low + (high - low) / 2;
        const double probeLength = _elements[probe].cachedLength_;
        if (std::fabs(probeLength - target) < HVCGPointMarkerTolerance)
            return probe;
        if (probeLength < target) {
            result = probe;
            low = probe + 1;
        } else {
            // The indexes are unsigned, so probe 0 has to leave the loop before probe - 1 wraps
            // around.
            if (probe == 0)
                break;
            high = probe - 1;
        }
    }
    return result;
}

HVCGPointPathElement HVCGPointPath::elementAtFraction(double fraction) const
{
    if (!(fraction >= 0) || !(fraction <= 1))
        HVDebugBreak(QStringLiteral("#ensure failed for fraction >= 0.0 && fraction <= 1.0"));
    if (_count == 0) {
        reportComparison("self.count", ">", "0", 0, 0);
        return HVCGPointPathElementZero;
    }
    // Near either end the stored element is returned with its hidden flag and user info. A point
    // interpolated further down carries only its position and length.
    if (_count == 1 || std::fabs(fraction) < HVCGPointMarkerTolerance)
        return _elements[0];
    if (std::fabs(fraction - 1) < HVCGPointMarkerTolerance)
        return _elements[_count - 1];
    const double target = length() * fraction;
    std::size_t index = indexBeforeFraction(fraction);
    // On a very short path the search can meet the last element within its tolerance although the
    // fraction is not 1. Stepping back keeps index + 1 a valid element.
    if (!(index < _count - 1)) {
        reportComparison("index", "<", "self.count-1", static_cast<long long>(index),
                         static_cast<long long>(_count - 1));
        index = _count - 2;
    }
    const HVCGPointPathElement &e0 = _elements[index];
    const HVCGPointPathElement &e1 = _elements[index + 1];
    // The share of the segment that lies before the target: between running lengths 5 and 11, a
    // target of 5.5 gives 0.5 / 6, about 0.083, which on the segment from (3, 4) to (3, 10) is (3,
    // 4.5).
    double factor = (target - e0.cachedLength_) / (e1.cachedLength_ - e0.cachedLength_);
    if (platform::debugEnabled() && !(factor >= 0 && factor <= 1))
        HVDebugBreak(QStringLiteral("#ensure failed for factor >= 0.0 && factor <= 1.0"));
    // Two elements with the same running length divide 0 by 0; the NaN then stands for the first
    // of them. Clamping keeps rounding from leaving the segment.
    factor = std::isnan(factor) ? 0 : std::clamp(factor, 0.0, 1.0);
    HVCGPointPathElement result = HVCGPointPathElementZero;
    result.point = HVCGPointGetInterpolatedPoint(e0.point, e1.point, factor);
    result.cachedLength_ = target;
    return result;
}

HVCGPointPathElement HVCGPointPath::elementAtFraction_linear(double fraction) const
{
    if (!(fraction >= 0) || !(fraction <= 1))
        HVDebugBreak(QStringLiteral("#ensure failed for fraction >= 0.0 && fraction <= 1.0"));
    // Walks the segments in order instead of searching by halves. length() must come first here as
    // well, as the loop reads the running lengths.
    const double target = length() * fraction;
    HVCGPointPathElement result = HVCGPointPathElementZero;
    for (std::size_t index = 1; index < _count; ++index) {
        const HVCGPointPathElement &previous = _elements[index - 1];
        const HVCGPointPathElement &current = _elements[index];
        if (HVCGPointPathLengthIsUndefined(current.cachedLength_))
            reportFailed("!((fabs(element.cachedLength_--9999999.999999) < 0.00001))");
        // An exact hit returns the stored element with all its fields, while an interpolated
        // result carries just the point and leaves its length unset.
        if (target == previous.cachedLength_)
            return previous;
        if (target == current.cachedLength_)
            return current;
        if (current.cachedLength_ > target) {
            const double factor =
                (target - previous.cachedLength_) / (current.cachedLength_ - previous.cachedLength_);
            result.point = HVCGPointGetInterpolatedPoint(previous.point, current.point, factor);
            return result;
        }
    }
    // Reached, for example, by a path of fewer than two points or a fraction above 1; the caller
    // then gets the zero element.
    return result;
}

CGPoint HVCGPointPath::pointAtFraction(double fraction) const
{
    return elementAtFraction(fraction).point;
}

CGPoint HVCGPointPath::pointAtPosition(double position) const
{
    // The position is a length in the comparator's unit: on a path 11 long, position 5.5 becomes
    // fraction 0.5.
    return pointAtFraction(position / length());
}

double HVCGPointPath::positionOfPoint(CGPoint point, double accuracy) const
{
    return linearPositionOfPoint(point, accuracy);
}

double HVCGPointPath::linearPositionOfPoint(CGPoint point, double accuracy) const
{
    const DistanceComparator comparator = measuringComparator();
    if (_count < 2)
        return HVCGPointUndefinedMarker;
    double total = 0;
    double best = HVCGPointPathNoDistance;
    double position = HVCGPointUndefinedMarker;
    bool found = false;
    for (std::size_t index = 1; index < _count; ++index) {
        const CGPoint a = _elements[index - 1].point;
        const CGPoint b = _elements[index].point;
        // Added before the foot is looked for, so the total covers the current segment, and
        // segments without a foot still count towards it.
        total += comparator(a, b);
        CGPoint foot;
        if (!HVCGPointGetNearestPointFromPointOnLine(&foot, point, a, b))
            continue;
        const double distance = comparator(foot, point);
        // Both tests are strict: a point exactly at the accuracy is not found, and of equally near
        // segments the first one wins.
        if (accuracy > distance && best > distance) {
            best = distance;
            // Counts back from the segment's end. For the path (0, 0), (3, 4), (3, 10) and the
            // point (4, 7), the foot on the second segment is (3, 7), 3 short of the total 11, so
            // the position is 8.
            position = std::fabs(total - comparator(b, foot));
            found = true;
        }
    }
    if (!found)
        return HVCGPointUndefinedMarker;
    // Despite the names, the result is a share of the whole length, here 8 / 11 or about 0.727.
    // That makes it fit pointAtFraction() directly, not pointAtPosition().
    const double result = position / total;
    if (platform::debugEnabled() && !(result >= 0))
        HVDebugBreak(QStringLiteral("#ensure failed for result >= 0"));
    return result;
}

bool HVCGPointPath::getLinearNearestPointToPoint(CGPoint point, double accuracy, CGPoint *result,
                                                 double *distance) const
{
    const DistanceComparator comparator = measuringComparator();
    if (_count <= 1)
        return false;
    double best = HVCGPointPathNoDistance;
    CGPoint nearest;
    for (std::size_t index = 1; index < _count; ++index) {
        CGPoint foot;
        if (!HVCGPointGetNearestPointFromPointOnLine(&foot, point, _elements[index - 1].point, _elements[index].point))
            continue;
        const double d = comparator(foot, point);
        if (accuracy > d && best > d) {
            best = d;
            nearest = foot;
        }
    }
    // The start value is still in place, so no segment came nearer than the accuracy. The output
    // parameters are left untouched in that case, and on success either of them may be null.
    if (best == HVCGPointPathNoDistance)
        return false;
    if (result)
        *result = nearest;
    if (distance)
        *distance = best;
    return true;
}

bool HVCGPointPath::nearestPointToPoint(CGPoint point, double accuracy, CGPoint *result, double *distance) const
{
    return getLinearNearestPointToPoint(point, accuracy, result, distance);
}

CGPoint HVCGPointPath::linearNearestPointToPoint(CGPoint point, double accuracy) const
{
    CGPoint result{0, 0};
    // A miss also reads as (0, 0), which cannot be told from a hit at the origin. Where that
    // matters, use the overload that returns a bool.
    if (!getLinearNearestPointToPoint(point, accuracy, &result, nullptr))
        return {0, 0};
    return result;
}

CGPoint HVCGPointPath::nearestPointToPoint(CGPoint point, double accuracy) const
{
    return linearNearestPointToPoint(point, accuracy);
}

bool HVCGPointPath::hitTestWithPoint(CGPoint point, double accuracy) const
{
    // Inside a closed path any point is a hit, however far from the line; the accuracy matters
    // only outside it or on an open path. isClosedPath() is asked first because containsPoint()
    // reports an open path.
    if (isClosedPath() && containsPoint(point))
        return true;
    return getLinearNearestPointToPoint(point, accuracy, nullptr, nullptr);
}

bool HVCGPointPath::containsPoint(CGPoint point) const
{
    // An open path is only reported: the count goes on over its segments, with no closing edge
    // added.
    if (!isClosedPath())
        reportFailed("self.isClosedPath");
    if (_count <= 1)
        return false;
    bool inside = false;
    for (std::size_t index = 0; index + 1 < _count; ++index) {
        const CGPoint a = _elements[index].point;
        const CGPoint b = _elements[index + 1].point;
        // Each edge includes its lower end and excludes its upper one, so a ray through a vertex
        // shared by a rising pair of edges is counted once. Horizontal edges match neither case,
        // which also keeps b.y - a.y from being 0 in the division.
        if ((point.y >= a.y && b.y > point.y) || (a.y > point.y && point.y >= b.y)) {
            const double crossing = (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x;
            // Counts edges to the right of the point; an odd number means inside. In a square from
            // 0 to 2, the point (1, 1) has only the edge at x = 2 on its right. A point on the
            // left edge is inside, one on the right edge is not.
            if (crossing > point.x)
                inside = !inside;
        }
    }
    return inside;
}

bool HVCGPointPath::getDistanceToPoint(CGPoint point, double accuracy, HVCGPointPathDistanceRange *result) const
{
    // A factor of 0 turns the planar shortcut off, so each segment is measured with the
    // comparator.
    return getDistanceToPoint(point, accuracy, result, 0);
}

bool HVCGPointPath::getDistanceToPoint(CGPoint point, double accuracy, HVCGPointPathDistanceRange *result,
                                       double planarPerMeasured) const
{
    const DistanceComparator comparator = measuringComparator();
    if (!HVEnsureParameterNotNil(result))
        return false;
    // The factor says how many planar units one measured unit may span at most. With a factor of
    // 8, places 40 apart in the plane are at least 5 units apart. Passing too small a factor
    // overstates that least distance and can skip the segment that is really nearest.
    const bool bounded = planarPerMeasured > 0;
    // Never more than the comparator measures between the two points: a millionth of its unit
    // is left for its rounding, which measures a point against itself a little above 0.
    const auto leastDistance = [&](CGPoint a, CGPoint b) {
        return bounded ? CGPointGetDistance(a, b) / planarPerMeasured - 1e-6 : 0.0;
    };
    const CGRect box = bounds();
    if (!CGRectIsNull(box) && !CGRectContainsPoint(box, point)) {
        const CGPoint nearest = nearestPointOfRect(point, box);
        // The nearest point of the box stands in for the whole path. The planar estimate comes
        // first, so the comparator is spared when it already rules the path out.
        if (leastDistance(point, nearest) > accuracy || comparator(point, nearest) > accuracy)
            return false;
    }
    if (_count < 2)
        return false;
    // The place of a segment: the foot of the perpendicular, or its first point when the foot
    // falls outside it.
    const auto placeOnSegment = [&](std::size_t index, bool *isFoot) {
        const CGPoint a = _elements[index - 1].point;
        CGPoint foot;
        *isFoot = CGPointLineGetPerpendicularPoint(&foot, point, {a, _elements[index].point});
        return *isFoot ? foot : a;
    };
    // The comparator is the costly part (a geodesic for map paths). The place nearest in the
    // plane is measured first; its distance then rules out, unmeasured, every place that lies
    // farther in the plane than it could if it were as near. The walk below still takes the
    // first segment of the least distance, as measuring every place would.
    double bound = accuracy;
    // Index 0 names no segment, since the walk starts at 1. Without a seed no segment is mistaken
    // for one already measured.
    std::size_t seedIndex = 0;
    double seedDistance = 0;
    if (bounded) {
        double nearestPlanar = HUGE_VAL;
        for (std::size_t index = 1; index < _count; ++index) {
            bool isFoot = false;
            const double planar = CGPointGetDistance(point, placeOnSegment(index, &isFoot));
            if (planar < nearestPlanar) {
                nearestPlanar = planar;
                seedIndex = index;
            }
        }
        bool isFoot = false;
        seedDistance = comparator(point, placeOnSegment(seedIndex, &isFoot));
        bound = std::min(bound, seedDistance);
    }
    double best = accuracy;
    bool found = false;
    for (std::size_t index = 1; index < _count; ++index) {
        bool isFoot = false;
        const CGPoint place = placeOnSegment(index, &isFoot);
        // Skips only what is strictly farther than the bound. A place that may tie with the seed
        // is still measured, so the earliest of equally near segments can win.
        if (bounded && leastDistance(point, place) > std::min(best, bound))
            continue;
        // The seed was measured above and is not measured twice.
        const double d = index == seedIndex ? seedDistance : comparator(point, place);
        // The best starts at the accuracy, so a distance equal to it is no hit, and without a hit
        // the result stays untouched. The range stored in a hit begins at the segment's first
        // point and has length 2 for a foot on the segment, 1 for that point alone.
        if (best > d) {
            best = d;
            found = true;
            *result = {d, {0, 0}, {index - 1, isFoot ? 2u : 1u}, place};
        }
    }
    return found;
}

double HVCGPointPath::distanceToPoint(CGPoint point, double accuracy) const
{
    const CGRect box = bounds();
    // The accuracy serves only for this rejection by the bounds. linearDistanceToPoint() ignores
    // it, so the returned distance can still be larger than the accuracy.
    if (!CGRectIsNull(box) && CGPointGetDistance(point, nearestPointOfRect(point, box)) > accuracy)
        return HVCGPointPathNoDistance;
    return linearDistanceToPoint(point, accuracy);
}

double HVCGPointPath::linearDistanceToPoint(CGPoint point, double /*accuracy*/) const
{
    const DistanceComparator comparator = measuringComparator();
    if (_count < 2)
        return HVCGPointPathNoDistance;
    double best = HVCGPointPathNoDistance;
    for (std::size_t index = 1; index < _count; ++index) {
        const CGPoint a = _elements[index - 1].point;
        const CGPoint b = _elements[index].point;
        double d = HVCGPointDistanceToLine(point, a, b);
        if (d == HVCGPointNotFoundMarker)
            d = comparator(point, a);
        best = std::min(best, d);
    }
    return best;
}

HVCGPointPathDistanceRange HVCGPointPath::nearestDistanceRangeToPath(const HVCGPointPath &other) const
{
    const DistanceComparator comparator = measuringComparator();
    const std::size_t pCount = _count;
    const std::size_t qCount = other._count;
    if (!(pCount > 1))
        reportComparison("self.count", ">", "1", static_cast<long long>(pCount), 1);
    if (!(qCount > 1))
        reportComparison("other.count", ">", "1", static_cast<long long>(qCount), 1);
    if (pCount < 2 || qCount < 2)
        return HVCGPointPathDistanceRangeVoid;

    const std::size_t nP = pCount == 2 ? 2 : pCount - 1;
    const std::size_t nQ = qCount == 2 ? 2 : qCount - 1;
    std::optional<HVCGPointPathDistanceRange> overall;
    for (std::size_t i = 1; i < nP; ++i) {
        const CGPoint p0 = _elements[i - 1].point;
        const CGPoint p1 = _elements[i].point;
        std::optional<HVCGPointPathDistanceRange> perI;
        // Starting at the marker means that a candidate equal to it is turned down by the
        // comparisons below.
        double best = HVCGPointNotFoundMarker;
        const auto replace = [&](const HVCGPointPathDistanceRange &candidate) {
            perI = candidate;
            best = candidate.distance;
        };
        for (std::size_t j = 1; j < nQ; ++j) {
            const CGPoint q0 = other._elements[j - 1].point;
            const CGPoint q1 = other._elements[j].point;
            // In the candidates a range of length 1 names a vertex and one of length 2 a segment:
            // here vertex i of this path against segment j - 1 to j of the other. The next block
            // does the same with the roles exchanged.
            if (i != pCount - 1) {
                CGPoint foot;
                const double d = HVCGPointDistanceToLineWithIntersection(&foot, p1, q0, q1);
                if (d < best)
                    replace({d, {i, 1}, {j - 1, 2}, foot});
            }
            if (j != qCount - 1) {
                CGPoint foot;
                const double d = HVCGPointDistanceToLineWithIntersection(&foot, q1, p0, p1);
                if (d < best)
                    replace({d, {i - 1, 2}, {j, 1}, foot});
            }
            if (i != pCount - 1 && j != qCount - 1) {
                const double d = comparator(p1, q1);
                // On equal distance a pair of vertices replaces a candidate that spans a segment
                // (lengths 1 + 2 = 3), so a foot that falls on a vertex is reported as that
                // vertex. The point given is the middle between the two.
                const bool widerRanges = perI && perI->firstRange.length + perI->secondRange.length > 2;
                if (d < best || (d == best && widerRanges))
                    replace({d, {i, 1}, {j, 1}, {(p1.x + q1.x) / 2, (p1.y + q1.y) / 2}});
            }
            CGPoint crossing;
            // Crossing segments are at distance 0. They are tested only while the best is above 0,
            // so a contact already found at a vertex keeps its narrower ranges.
            if (best > 0 && CGPointLineGetIntersection(&crossing, {p1, p0}, {q1, q0}))
                replace({0, {i - 1, 2}, {j - 1, 2}, crossing});
        }
        // Strictly nearer only: among equal distances the earliest segment of this path stays.
        if (perI && (!overall || overall->distance > perI->distance))
            overall = perI;
    }
    return overall.value_or(HVCGPointPathDistanceRangeVoid);
}

bool HVCGPointPath::equalsPath(const HVCGPointPath &other, double epsilon) const
{
    const DistanceComparator comparator = measuringComparator();
    // Two empty paths are equal, an empty and a filled one are not.
    if (_count == 0 || other._count == 0)
        return _count == other._count;
    // The ends must match in order, so an open path does not equal its own reversal.
    if (comparator(_elements[0].point, other._elements[0].point) > HVCGPointMarkerTolerance)
        return false;
    if (comparator(_elements[_count - 1].point, other._elements[other._count - 1].point) > HVCGPointMarkerTolerance)
        return false;
    const HVCGPointPathDistanceRange d1 = nearestDistanceRangeToPath(other);
    // Asked in both directions, where each path measures with its own comparator.
    const HVCGPointPathDistanceRange d2 = other.nearestDistanceRangeToPath(*this);
    // Strict, so non-empty paths are not equal at an epsilon of 0, however alike they are.
    return epsilon > std::max(d1.distance, d2.distance);
}

NSRange HVCGPointPath::indexed_rangeOfPath(const HVCGPointPath &other, double accuracy) const
{
    // Called only for its reports on a disposed path or a missing comparator; the points
    // themselves are compared in the plane.
    measuringComparator();
    const std::size_t qCount = other._count;
    if (qCount > _count || qCount == 0)
        return {0, 0};
    const double limit = accuracy * accuracy;
    // Tries the other path at each start that leaves room for all its points: two points in a path
    // of four are tried at 0, 1 and 2. The first start where every pair lies within the accuracy
    // wins, and a range of length 0 means no match.
    for (std::size_t i = 0; i + qCount <= _count; ++i) {
        bool matches = true;
        for (std::size_t j = 0; j < qCount && matches; ++j)
            matches = HVCGPointSquareDistanceToPoint(_elements[i + j].point, other._elements[j].point) <= limit;
        if (matches)
            return {i, qCount};
    }
    return {0, 0};
}

std::shared_ptr<HVFloatRange> HVCGPointPath::floating_rangeOfPath(const HVCGPointPath &other, double accuracy) const
{
    measuringComparator();
    if (other._count > _count)
        return HVFloatRange::floatRangeEmpty();
    // The other path's share of this one's length, rounded to five decimals: 5 on a path of 11
    // gives 0.45455.
    const double width = std::round(other.length() / length() / 0.00001) * 0.00001;
    std::shared_ptr<HVFloatRange> found;
    HVFloatRange::floatRangeAll()->enumerateSubRangesBinaryUsingBlock(
        [&](const std::shared_ptr<HVMutableFloatRange> &subRange, bool *stop) {
            // The accuracy has two roles here: the least sub-range length on the scale from 0 to
            // 1, which ends the search, and the distance that equalsPath() allows.
            if (subRange->length() < accuracy) {
                *stop = true;
                return;
            }
            // Centres a window of the wanted width on the sub-range. Windows that stick out of 0
            // to 1 are passed over without ending the search.
            const double location = subRange->midValue() - width / 2;
            if (location < 0 || location + width > 1)
                return;
            const HVFloatRange candidate(location, width);
            const auto stretch = subPointPathWithRange(candidate);
            if (stretch && stretch->equalsPath(other, accuracy)) {
                found = HVFloatRange::floatRangeWithLocation(location, width);
                *stop = true;
            }
        });
    return found ? found : HVFloatRange::floatRangeEmpty();
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithSubRange(NSRange range) const
{
    if (!(range.length != 0))
        reportFailed("range.length != 0");
    if (!(range.location < _count))
        reportComparison("range.location", "<", "self.count", static_cast<long long>(range.location),
                         static_cast<long long>(_count));
    const std::size_t last = range.location + range.length - 1;
    // The length is tested first because the last index means nothing for an empty range.
    if (range.length != 0 && !(last < _count))
        reportComparison("HVLastIndexInRange(range)", "<", "self.count", static_cast<long long>(last),
                         static_cast<long long>(_count));
    auto result = pointPathWithCapacity(std::max<std::size_t>(range.length, 1));
    result->setDistanceComparator(distanceComparator());
    result->setCompressionValidator(compressionValidator());
    // Bad ranges are reported above but still answered: the part past the end is cut off, so
    // location 3 and length 5 on six elements gives elements 3, 4 and 5, and an empty range gives
    // an empty path.
    const std::size_t end = std::min(NSMaxRange(range), _count);
    // Elements keep their type, so the copy may begin with a line instead of a move.
    for (std::size_t index = range.location; index < end; ++index)
        result->appendElement(HVCGPointPathElementClone(_elements[index]));
    return result;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::subPointPathWithRange(const HVFloatRange &range) const
{
    if (!(range.maxValue() <= 1.0))
        HVDebugBreak(QStringLiteral("#ensure failed for range.maxValue <= 1.0"));
    if (!(_count > 1)) {
        reportComparison("self.count", ">", "1", static_cast<long long>(_count), 1);
        return nullptr;
    }
    const double total = length();
    if (total == HVCGPointUndefinedMarker)
        return nullptr;
    // Start and end become lengths along the path. For (0, 0), (3, 4), (3, 10) with running
    // lengths 0, 5, 11, the range 0.25 to 0.75 is 2.75 to 8.25 and gives (1.65, 2.2), (3, 4), (3,
    // 7.25): a cut start, the vertex between, a cut end.
    const double start = range.minValue() * total;
    const double end = range.maxValue() * total;
    auto result = std::make_shared<HVCGPointPath>();
    int counter = 0;
    for (std::size_t index = indexBeforeFraction(range.minValue()); index < _count; ++index) {
        // The last element begins no segment, so there is nothing left to interpolate towards.
        if (!(index < _count - 1)) {
            reportComparison("index", "<", "self.count-1", static_cast<long long>(index),
                             static_cast<long long>(_count - 1));
            break;
        }
        const double li = _elements[index].cachedLength_;
        const CGPoint ai = _elements[index].point;
        const double ln = _elements[index + 1].cachedLength_;
        const CGPoint an = _elements[index + 1].point;
        // Read before the start point is written, so that the element which opens the result is
        // not added a second time below.
        const bool wasDrawing = counter == 1;
        if (counter == 0) {
            if (std::fabs(start - li) < HVCGPointMarkerTolerance)
                result->moveToPoint(ai);
            else
                result->moveToPoint(HVCGPointGetInterpolatedPoint(ai, an, (start - li) / (ln - li)));
            counter = 1;
        }
        // The end falls on this vertex, so the vertex itself closes the result and the next
        // segment is left alone.
        if (std::fabs(end - li) < HVCGPointMarkerTolerance) {
            result->addLineToPoint(ai);
            break;
        }
        if (wasDrawing)
            result->addLineToPoint(ai);
        // The end lies within this segment. Otherwise the walk goes on, and the next pass adds the
        // vertex between the two segments.
        if (ln >= end) {
            if (!(std::fabs(end - li) < HVCGPointMarkerTolerance))
                result->addLineToPoint(HVCGPointGetInterpolatedPoint(ai, an, (end - li) / (ln - li)));
            break;
        }
    }
    return result;
}
