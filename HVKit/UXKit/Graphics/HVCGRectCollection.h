#pragma once

#include "CGGeometry.h"
#include "HVObject.h"
#include "HVRange.h"

#include <QIcon>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A collection of rectangles kept in ascending order of their minimum x, with the union of all
// of them cached, that answers whether a new rectangle overlaps one already placed and can merge
// overlapping rectangles into one (thinning out labels and markers, remembering covered map
// regions). Not thread-safe: each owner uses it on one thread.
class HVCGRectCollection : public HVObject
{
public:
    HVCGRectCollection();

    static std::shared_ptr<HVCGRectCollection> collection();

    // Forgets the cached bounds (the null rectangle).
    void flush();
    void dispose() override;
    void removeAllRects();

    std::size_t count() const { return _collection.size(); }
    // The union of the rectangles added since the last flush; the null rectangle while empty.
    const CGRect &bounds() const { return _cachedBounds; }

    // Inserts the rectangle at its place. Empty and null rectangles are reported and not stored.
    void addRect(const CGRect &rect);
    // Merges the rectangle with every stored one it overlaps, over and over, and adds the result.
    void unionRect(const CGRect &rect);
    bool intersectsRect(const CGRect &rect) const;
    // The index of a stored rectangle that intersects the given one, or NSNotFound.
    std::size_t indexOfIntersectingRectForRect(const CGRect &rect) const;
    // Binary search for the rectangle around the x position (or the index the search narrowed
    // to); NSNotFound while empty.
    std::size_t indexBeforePosition(double x) const;
    // Each stored rectangle from index 0 up; the count is read again after every call.
    void enumerateRects(const std::function<void(const CGRect &rect)> &block) const;

    // A picture of the rectangles for debugging (the one added last in red); null while empty.
    QIcon debugQuickLookObject() const;

private:
    struct Entry
    {
        CGRect rect;
        std::uint64_t serial; // tells the rectangle added last from equal ones
    };

    std::vector<Entry> _collection;
    CGRect _cachedBounds = CGRectNull;
    std::uint64_t _lastAdded = 0; // serial of the rectangle added last, 0 for none
    std::uint64_t _nextSerial = 1;
};
