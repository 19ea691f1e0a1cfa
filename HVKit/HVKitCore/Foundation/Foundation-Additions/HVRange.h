#pragma once

#include "Platform/Foundation/Error.h"

#include <cstddef>
#include <functional>

// An index range: an unsigned location and an unsigned length; its last index is
// location + length − 1. A plain value, as the platform's range.
struct NSRange
{
    std::size_t location = 0;
    std::size_t length = 0;

    friend constexpr bool operator==(const NSRange &, const NSRange &) = default;
};

// "No index".
inline constexpr std::size_t NSNotFound = 9223372036854775807ull;

constexpr NSRange NSMakeRange(std::size_t location, std::size_t length)
{
    return {location, length};
}

// The index just past the range.
constexpr std::size_t NSMaxRange(const NSRange &range)
{
    return range.location + range.length;
}

constexpr bool NSLocationInRange(std::size_t index, const NSRange &range)
{
    return index >= range.location && index - range.location < range.length;
}

// The empty range at 0, and "no range".
inline constexpr NSRange HVZeroRange{0, 0};
inline constexpr NSRange HVRangeVoid{NSNotFound, 0};

// The inclusive range between two indexes in either order (never empty).
NSRange HVMakeRangeWithAbsolute(std::size_t a, std::size_t b);
// The range with its first lshift indexes cut off and its end unchanged.
NSRange HVMakeRangeWithShift(NSRange old, std::size_t lshift);
// The last min(end, length) indexes below end; (0, 0) when end is 0.
NSRange HVMakeRangeFromRight(std::size_t end, std::size_t length);
// The smallest range holding both; (0, 0) when either is empty.
NSRange HVHullRangeOfRanges(NSRange a, NSRange b);
// The indexes of the range before, or after, the index; (0, 0) for a one-index range or an
// index at the start (the end).
NSRange HVLeftRangeFromIndex(NSRange range, std::size_t index);
NSRange HVRightRangeFromIndex(NSRange range, std::size_t index);
// The indexes of the range up to, or from, the index, the index included.
NSRange HVLeftRangeIncludingIndex(NSRange range, std::size_t index);
NSRange HVRightRangeIncludingIndex(NSRange range, std::size_t index);
// location + floor(length / 2).
std::size_t HVMidIndexForRange(NSRange range);

// Directions a binary-search block answers: the answer lies below the probed index, at or
// above it, or is the probed index.
using NSRangeBinarySearchDirection = long;
inline constexpr NSRangeBinarySearchDirection NSRangeBinarySearchDirectionLeft = -1;
inline constexpr NSRangeBinarySearchDirection NSRangeBinarySearchDirectionRight = 1;
inline constexpr NSRangeBinarySearchDirection NSRangeBinarySearchDirectionFound = 2;

// Bisects the range, asking the block about the middle index each turn; the direction word
// keeps the block's last answer between calls. NSNotFound for an empty range.
std::size_t NSRangeBinarySearchIndex(
    NSRange range, const std::function<void(std::size_t index, NSRangeBinarySearchDirection *direction)> &block);

// The continuation a visitor calls exactly once per index, at once or later from any queue.
using NSRangeContinuation = std::function<void(bool stop, const platform::Error &error)>;
using NSRangeVisitor = std::function<void(std::size_t index, const NSRangeContinuation &next)>;
using NSRangeCompletion = std::function<void(bool finished, const platform::Error &lastError)>;

// Visits the indexes 0 … length − 1 one after another, each once the previous visitor called
// its continuation; the completion (may be empty) gets (true, last error of any step) after
// the last index, or (false, the stopping step's error).
void NSRangeAsynchronouslyEnumerate(NSRange range, NSRangeVisitor visitor, NSRangeCompletion completion);
void NSRangeAsynchronouslyVisitObject(NSRange range, std::size_t index, platform::Error lastError,
                                      NSRangeVisitor visitor, NSRangeCompletion completion);
