/*
 * Builds, cuts and joins index ranges, bisects a range with the help of a block, and walks one
 * step by step through continuations. Most builders end in HVMakeRangeWithAbsolute(), which takes
 * two inclusive ends and so cannot express an empty range; empty results are answered with
 * HVZeroRange before it is called. The bisection narrows its range with the same builder.
 */
#include "HVRange.h"

#include "HVDebug.h"

#include <algorithm>

NSRange HVMakeRangeWithAbsolute(std::size_t a, std::size_t b)
{
    HVEnsure(a != NSNotFound && b != NSNotFound);
    const std::size_t low = std::min(a, b);
    const std::size_t high = std::max(a, b);
    // Both ends belong to the range, hence the one: 7 and 3 give location 3 and length 5.
    return {low, high - low + 1};
}

NSRange HVMakeRangeWithShift(NSRange old, std::size_t lshift)
{
    // A shift beyond the length would wrap the unsigned subtraction below. Location 10, length 5,
    // shifted by 2 gives location 12, length 3, with the end still at 15.
    HVEnsure(lshift < old.length);
    const NSRange shifted{old.location + lshift, old.length - lshift};
    if (NSMaxRange(old) != NSMaxRange(shifted))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("NSMaxRange(old) == NSMaxRange(new)")));
    return shifted;
}

NSRange HVMakeRangeFromRight(std::size_t end, std::size_t length)
{
    // At 0 there is no index below the end, and end - 1 would wrap.
    if (end == 0)
        return HVZeroRange;
    const std::size_t n = std::min(end, length);
    return HVMakeRangeWithAbsolute(end - n, end - 1);
}

// A gap between the two is covered as well: indexes 2 to 4 and 8 to 9 give 2 to 9, which is
// location 2 and length 8.
NSRange HVHullRangeOfRanges(NSRange a, NSRange b)
{
    if (a.length == 0 || b.length == 0)
        return HVZeroRange;
    return HVMakeRangeWithAbsolute(std::min(a.location, b.location),
                                   std::max(NSMaxRange(a) - 1, NSMaxRange(b) - 1));
}

NSRange HVLeftRangeFromIndex(NSRange range, std::size_t index)
{
    // Index 0 has nothing before it, and index - 1 would wrap.
    if (range.length == 1 || index == 0)
        return HVZeroRange;
    return HVMakeRangeWithAbsolute(range.location, index - 1);
}

NSRange HVRightRangeFromIndex(NSRange range, std::size_t index)
{
    const std::size_t last = NSMaxRange(range) - 1;
    if (range.length == 1 || index == last)
        return HVZeroRange;
    return HVMakeRangeWithAbsolute(index + 1, last);
}

NSRange HVLeftRangeIncludingIndex(NSRange range, std::size_t index)
{
    return HVMakeRangeWithAbsolute(range.location, index);
}

NSRange HVRightRangeIncludingIndex(NSRange range, std::size_t index)
{
    return HVMakeRangeWithAbsolute(index, NSMaxRange(range) - 1);
}

// An even length gives the upper of the two middle indexes: location 4, length 4 gives 6. From
// length 2 on the middle therefore lies above the location, which NSRangeBinarySearchIndex() needs
// in order to shrink its range on every answer.
std::size_t HVMidIndexForRange(NSRange range)
{
    return range.location + range.length / 2;
}

std::size_t NSRangeBinarySearchIndex(
    NSRange range, const std::function<void(std::size_t, NSRangeBinarySearchDirection *)> &block)
{
    if (range.length == 0)
        return NSNotFound;
    NSRangeBinarySearchDirection direction = 0;
    for (;;) {
        const std::size_t mid = HVMidIndexForRange(range);
        // The last index left is returned without asking the block, so the caller may get an index
        // that was never confirmed.
        if (range.length == 1)
            return mid;
        block(mid, &direction);
        switch (direction) {
        case NSRangeBinarySearchDirectionFound:
            return mid;
        case NSRangeBinarySearchDirectionLeft:
            if (mid == 0)
                return 0;
            range = HVMakeRangeWithAbsolute(range.location, mid - 1);
            break;
        case NSRangeBinarySearchDirectionRight:
            // The probed index stays in the range, because the answer may be that very index.
            // Looking for 5 in 0 to 7: probe 4 goes right to 4 to 7, probe 6 goes left to 4 to 5,
            // probe 5 goes right to 5 alone, which is returned.
            range = HVMakeRangeWithAbsolute(mid, NSMaxRange(range) - 1);
            break;
        default:
            // The block is asked again about the same index.
            HVDebugBreak(QStringLiteral("undefined NSRangeBinarySearchDirection"));
            break;
        }
    }
}

void NSRangeAsynchronouslyEnumerate(NSRange range, NSRangeVisitor visitor, NSRangeCompletion completion)
{
    NSRangeAsynchronouslyVisitObject(range, 0, platform::Error(), std::move(visitor), std::move(completion));
}

void NSRangeAsynchronouslyVisitObject(NSRange range, std::size_t index, platform::Error lastError,
                                      NSRangeVisitor visitor, NSRangeCompletion completion)
{
    if (index >= range.length) {
        if (completion)
            completion(true, lastError);
        return;
    }
    if (!visitor)
        return;
    // The call needs a function of its own: its argument moves visitor into the closure, which
    // would leave nothing to call.
    const NSRangeVisitor visit = visitor;
    visit(index, [range, index, lastError, visitor = std::move(visitor),
                  completion = std::move(completion)](bool stop, const platform::Error &error) {
        if (stop) {
            if (completion)
                completion(false, error);
            return;
        }
        // A later error replaces an earlier one, and a step without an error keeps the last. A
        // visitor that continues at once nests the next visit inside its own call, so the stack
        // grows with the number of such steps.
        NSRangeAsynchronouslyVisitObject(range, index + 1, error ? error : lastError, visitor, completion);
    });
}
