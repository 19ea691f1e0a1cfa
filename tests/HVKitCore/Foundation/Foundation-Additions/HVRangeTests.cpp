/*
 * Checks helpers on ranges of a location and a length, a binary search steered by a callback, and
 * a walk over indexes that moves on when its visitor calls a continuation. The range helpers are
 * compared by result in a table. The search is also judged by the indexes it probes, and the walk
 * by the indexes it visits and the finished flag and error its completion receives.
 */
#include "HVRange.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RangeCase
{
    const char *name;
    NSRange actual;
    NSRange expected;
};

TEST(HVRange, FunctionsOverRanges)
{
    // HVMakeRangeWithAbsolute includes both ends, so 7 and 3 give 3 to 7, length 5. A shift moves
    // the start and keeps the end: {5, 10} ends at 15, so starting at 8 leaves 7. A hull also
    // spans the gap: {2, 3} and {10, 2} reach from 2 to 12, length 10. An empty input makes the
    // hull {0, 0}, not the other range.
    const RangeCase cases[] = {
        {"absolute reversed", HVMakeRangeWithAbsolute(7, 3), {3, 5}},
        {"absolute single", HVMakeRangeWithAbsolute(4, 4), {4, 1}},
        {"shift", HVMakeRangeWithShift({5, 10}, 3), {8, 7}},
        {"from right", HVMakeRangeFromRight(10, 3), {7, 3}},
        {"from right short", HVMakeRangeFromRight(2, 5), {0, 2}},
        {"from right at 0", HVMakeRangeFromRight(0, 4), {0, 0}},
        {"hull", HVHullRangeOfRanges({2, 3}, {10, 2}), {2, 10}},
        {"hull reversed", HVHullRangeOfRanges({10, 2}, {2, 3}), {2, 10}},
        {"hull with empty", HVHullRangeOfRanges({4, 0}, {10, 2}), {0, 0}},
        {"left from index", HVLeftRangeFromIndex({0, 10}, 4), {0, 4}},
        {"left from index 0", HVLeftRangeFromIndex({0, 10}, 0), {0, 0}},
        {"left of one-index range", HVLeftRangeFromIndex({3, 1}, 3), {0, 0}},
        {"right from index", HVRightRangeFromIndex({0, 10}, 4), {5, 5}},
        {"right from last index", HVRightRangeFromIndex({0, 10}, 9), {0, 0}},
        {"left including", HVLeftRangeIncludingIndex({0, 10}, 4), {0, 5}},
        {"right including", HVRightRangeIncludingIndex({0, 10}, 4), {4, 6}},
    };
    // The left and right helpers leave the index itself out, so index 4 splits {0, 10} into {0, 4}
    // and {5, 5}; the including variants keep it. The case name goes into the message because
    // every row fails at the same line.
    for (const RangeCase &c : cases) {
        EXPECT_EQ(c.actual.location, c.expected.location) << c.name;
        EXPECT_EQ(c.actual.length, c.expected.length) << c.name;
    }
    // Half the length is rounded down: 2 + 5 / 2 = 4.
    EXPECT_EQ(HVMidIndexForRange({2, 5}), 4u);
    EXPECT_EQ(HVMidIndexForRange({0, 1}), 0u);
    EXPECT_EQ(HVMidIndexForRange({0, 0}), 0u);
    EXPECT_EQ(HVRangeVoid.location, NSNotFound);
    EXPECT_EQ(HVZeroRange, NSMakeRange(0, 0));
}

TEST(HVRange, BinarySearchProbes)
{
    struct Case
    {
        NSRangeBinarySearchDirection answer;
        std::size_t result;
        std::vector<std::size_t> probes;
    };
    // Going right keeps the probed index in the range and going left excludes it. From {0, 8} the
    // answer right leaves 4 to 7, then 6 to 7, then 7 alone; the answer left leaves 0 to 3, then 0
    // to 1, then 0. The last index left is returned without a probe.
    const Case cases[] = {
        {NSRangeBinarySearchDirectionRight, 7, {4, 6, 7}},
        {NSRangeBinarySearchDirectionLeft, 0, {4, 2, 1}},
        {NSRangeBinarySearchDirectionFound, 4, {4}},
    };
    for (const Case &c : cases) {
        std::vector<std::size_t> probes;
        const std::size_t found = NSRangeBinarySearchIndex({0, 8}, [&](std::size_t index, NSRangeBinarySearchDirection *direction) {
            probes.push_back(index);
            *direction = c.answer;
        });
        EXPECT_EQ(found, c.result);
        EXPECT_EQ(probes, c.probes);
    }
    // Searching for 11 in the values 0, 2, 4, …, 18 at indexes 0 … 9: the last index whose
    // value is at most 11.
    const std::size_t index = NSRangeBinarySearchIndex({0, 10}, [](std::size_t i, NSRangeBinarySearchDirection *direction) {
        *direction = 2 * i <= 11 ? NSRangeBinarySearchDirectionRight : NSRangeBinarySearchDirectionLeft;
    });
    // Index 5 holds 10 and sends the search right, 7 holds 14 and 6 holds 12 and both send it
    // left, which leaves 5.
    EXPECT_EQ(index, 5u);

    int calls = 0;
    const auto counting = [&](std::size_t, NSRangeBinarySearchDirection *direction) {
        ++calls;
        *direction = NSRangeBinarySearchDirectionRight;
    };
    // An empty range has no index to return. A range of one index returns that index without
    // calling the block, so a caller cannot take the result as confirmed by its callback.
    EXPECT_EQ(NSRangeBinarySearchIndex({0, 0}, counting), NSNotFound);
    EXPECT_EQ(NSRangeBinarySearchIndex({5, 1}, counting), 5u);
    EXPECT_EQ(calls, 0);
}

TEST(HVRange, AsynchronousWalk)
{
    // Empty range: completion at once with finished and no error.
    int completions = 0;
    NSRangeAsynchronouslyEnumerate({0, 0}, [](std::size_t, const NSRangeContinuation &) { FAIL(); },
                                   [&](bool finished, const platform::Error &error) {
                                       ++completions;
                                       EXPECT_TRUE(finished);
                                       EXPECT_TRUE(error.isNull());
                                   });
    // The completion has already run when the call returns.
    EXPECT_EQ(completions, 1);

    // A stop at index 1 with an error: completion (false, E), index 2 never visited.
    const platform::Error stopError(QStringLiteral("Test"), 7);
    std::vector<std::size_t> visited;
    bool finishedFlag = true;
    platform::Error received;
    NSRangeAsynchronouslyEnumerate(
        {0, 3},
        [&](std::size_t index, const NSRangeContinuation &next) {
            visited.push_back(index);
            // The continuation takes a stop flag and an error. Called from inside the visitor, it
            // carries the walk on at once, so the checks below can follow without waiting.
            next(index == 1, index == 1 ? stopError : platform::Error());
        },
        [&](bool finished, const platform::Error &error) {
            finishedFlag = finished;
            received = error;
        });
    EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(finishedFlag);
    EXPECT_EQ(received.code(), 7);

    // An error that does not stop is carried to the end; a later success does not clear it.
    NSRangeContinuation pending;
    std::size_t pendingIndex = 0;
    bool done = false;
    NSRangeAsynchronouslyEnumerate(
        {0, 3},
        [&](std::size_t index, const NSRangeContinuation &next) {
            pendingIndex = index;
            // Keeps a copy of the continuation so that the walk rests until the loop below answers
            // it.
            pending = next;
        },
        [&](bool finished, const platform::Error &error) {
            done = true;
            EXPECT_TRUE(finished);
            EXPECT_EQ(error.code(), 7);
        });
    // The visitor answers later, one index at a time.
    for (std::size_t expected = 0; expected < 3; ++expected) {
        ASSERT_EQ(pendingIndex, expected);
        // Copied out first, because the call visits the next index and the visitor then assigns to
        // pending. Calling pending itself would replace the function while it is running.
        const NSRangeContinuation next = pending;
        next(false, expected == 0 ? stopError : platform::Error());
    }
    EXPECT_TRUE(done);
}

} // namespace
