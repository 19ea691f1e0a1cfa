/*
 * Keeps rectangles in a vector ordered by left edge and uses that order to find overlaps without
 * testing every entry. A query first tests the cached union, then scans from the place a binary
 * search gives, and last looks at the entries before it. Merging takes overlapping entries out and
 * adds the grown rectangle through the same insertion as a plain add, so the cache and the serial
 * numbers are updated in one place.
 */
#include "HVCGRectCollection.h"

#include "HVDebug.h"
#include "Image+UXKit.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

// Registers the class by name while static objects are initialised; the variable itself is not
// read.
static const auto rectCollectionClass =
    platform::ClassRegistration<HVCGRectCollection>(QStringLiteral("HVCGRectCollection"));

namespace {

void report(const char *condition)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(condition)));
}

} // namespace

HVCGRectCollection::HVCGRectCollection()
{
    flush();
}

std::shared_ptr<HVCGRectCollection> HVCGRectCollection::collection()
{
    return std::make_shared<HVCGRectCollection>();
}

// Leaves the stored rectangles in place. The overlap search tests this cache first, so a null
// cache makes it report no hit.
void HVCGRectCollection::flush()
{
    _cachedBounds = CGRectNull;
}

void HVCGRectCollection::dispose()
{
    removeAllRects();
    HVObject::dispose();
}

// The serial counter runs on, so a rectangle added later cannot share a serial with one removed
// here.
void HVCGRectCollection::removeAllRects()
{
    _collection.clear();
    flush();
}

void HVCGRectCollection::addRect(const CGRect &aRect)
{
    // Stored rectangles are never empty or null: the searches below rely on their edges.
    if (CGRectIsEmpty(aRect)) {
        report("!(CGRectIsEmpty(aRect))");
        if (CGRectIsNull(aRect))
            report("!(CGRectIsNull(aRect))");
        return;
    }
    // The serial is taken after the empty check, so a refused rectangle neither uses up a number
    // nor becomes the one added last.
    const Entry entry{aRect, _nextSerial++};
    _lastAdded = entry.serial;
    _cachedBounds = CGRectUnion(_cachedBounds, aRect);
    if (CGRectIsEmpty(_cachedBounds))
        report("!(CGRectIsEmpty(_cachedBounds))");

    if (_collection.empty()) {
        _collection.push_back(entry);
        return;
    }
    // Three cases, for stored spans 0 to 10 and 20 to 30: a left edge of -5 goes to the front, 40
    // goes to the end, and 25 falls inside the second span, so the search gives index 1 and the
    // entry is inserted at 2.
    const double minX = CGRectGetMinX(aRect);
    if (CGRectGetMinX(_collection.front().rect) > minX)
        _collection.insert(_collection.begin(), entry);
    else if (minX > CGRectGetMaxX(_collection.back().rect))
        _collection.push_back(entry);
    else
        _collection.insert(_collection.begin() + static_cast<std::ptrdiff_t>(indexBeforePosition(minX) + 1), entry);
}

void HVCGRectCollection::unionRect(const CGRect &rect)
{
    if (CGRectIsInfinite(rect))
        report("!(CGRectIsInfinite(rect))");
    if (CGRectIsNull(rect))
        report("!(CGRectIsNull(rect))");
    if (CGRectIsEmpty(rect))
        report("!(CGRectIsEmpty(rect))");
    CGRect merged = rect;
    // The search is repeated because the union can reach entries the original missed. With x 8 to
    // 12, y 0 to 20 given, a stored x 0 to 10, y 0 to 5 is merged first; the result, x 0 to 12, y
    // 0 to 20, now also covers a stored x 0 to 5, y 10 to 15. Each round removes an entry, so the
    // loop ends. The cached bounds stay right because the merged rectangle covers what was
    // removed.
    for (;;) {
        const std::size_t index = indexOfIntersectingRectForRect(merged);
        if (index == NSNotFound)
            break;
        merged = CGRectUnion(merged, _collection[index].rect);
        _collection.erase(_collection.begin() + static_cast<std::ptrdiff_t>(index));
    }
    addRect(merged);
}

bool HVCGRectCollection::intersectsRect(const CGRect &rect) const
{
    return indexOfIntersectingRectForRect(rect) != NSNotFound;
}

std::size_t HVCGRectCollection::indexOfIntersectingRectForRect(const CGRect &rect) const
{
    if (_collection.empty() || !CGRectIntersectsRect(_cachedBounds, rect))
        return NSNotFound;
    if (_collection.size() == 1)
        return CGRectIntersectsRect(_collection.front().rect, rect) ? 0 : NSNotFound;

    const std::size_t start = indexBeforePosition(CGRectGetMinX(rect));
    const std::size_t count = _collection.size();
    if (!(count > 1))
        HVDebugBreak(QStringLiteral("self.count > 1 (%1 > 1)").arg(count));
    const double maxX = CGRectGetMaxX(rect);
    const NSRange walk = HVMakeRangeWithAbsolute(start, count - 1);
    for (std::size_t index = walk.location; index < NSMaxRange(walk); ++index) {
        const CGRect &stored = _collection[index].rect;
        if (CGRectIntersectsRect(stored, rect))
            return index;
        // Left edges ascend, so once one lies beyond the right edge of the given rectangle, the
        // later ones do too.
        if (CGRectGetMinX(stored) > maxX)
            break;
    }
    // A wide rectangle before the search's start can still reach into the given one: the
    // binary search only looks at the rectangles around the minimum x.
    for (std::size_t index = 0; index < start; ++index) {
        if (CGRectIntersectsRect(_collection[index].rect, rect))
            return index;
    }
    return NSNotFound;
}

std::size_t HVCGRectCollection::indexBeforePosition(double x) const
{
    return NSRangeBinarySearchIndex(NSMakeRange(0, _collection.size()),
                                    [&](std::size_t index, NSRangeBinarySearchDirection *direction) {
                                        // Both edges count as outside. For a span from 10 to 20,
                                        // 15 is found, 25 goes right, and 5, 10 and 20 go left.
                                        const CGRect &rect = _collection[index].rect;
                                        if (CGRectGetMinX(rect) < x && x < CGRectGetMaxX(rect))
                                            *direction = NSRangeBinarySearchDirectionFound;
                                        else if (x > CGRectGetMaxX(rect))
                                            *direction = NSRangeBinarySearchDirectionRight;
                                        else
                                            *direction = NSRangeBinarySearchDirectionLeft;
                                    });
}

void HVCGRectCollection::enumerateRects(const std::function<void(const CGRect &rect)> &block) const
{
    for (std::size_t index = 0; index < _collection.size(); ++index) {
        // A copy, because the block may add or remove rectangles and so move the vector's storage.
        const CGRect rect = _collection[index].rect;
        block(rect);
    }
}

QIcon HVCGRectCollection::debugQuickLookObject() const
{
    if (_collection.empty())
        return {};
    const CGRect bounds = _cachedBounds;
    // Each axis is enlarged on its own and never reduced: a width of 100 gets the factor 10.24, a
    // width of 2048 keeps 1.
    const double scaleX = std::max(1.0, 1024 / CGRectGetWidth(bounds));
    const double scaleY = std::max(1.0, 640 / CGRectGetHeight(bounds));
    // Copies, because the handler runs when the picture is painted, by which time the collection
    // may have changed or gone.
    const std::vector<Entry> entries = _collection;
    const std::uint64_t lastAdded = _lastAdded;
    const QSizeF size(CGRectGetWidth(bounds) * scaleX, CGRectGetHeight(bounds) * scaleY);
    return UXKit::imageWithSize(size, [=](UXGraphicsContext &context, const QRectF &) {
        QPainter *ctx = context.ctx();
        if (!ctx)
            return;
        ctx->save();
        ctx->translate(2, 2);
        // Shrinks 1024 by 640 to 1020 by 636; with the shift of 2 above, that leaves 2 units free
        // on every side for the outlines.
        ctx->scale(0.99609375, 0.99375);
        QPen pen;
        pen.setWidthF(1);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        for (const Entry &entry : entries) {
            pen.setColor(entry.serial == lastAdded ? Qt::red : Qt::black);
            ctx->setPen(pen);
            ctx->drawRect(QRectF((entry.rect.origin.x - bounds.origin.x) * scaleX,
                                 (entry.rect.origin.y - bounds.origin.y) * scaleY, entry.rect.size.width * scaleX,
                                 entry.rect.size.height * scaleY));
        }
        ctx->restore();
    });
}
