/*
 * Checks index path parsing, formatting, prefix tests and edits in one set of helpers, and the row
 * and column view of a path in the other. The edits return new paths, so the same source path
 * serves several checks.
 */
#include "IndexPath+HVKitAdditions.h"
#include "IndexPath+TBExtensions.h"

#include "HVRange.h"

#include <gtest/gtest.h>

namespace {

TEST(IndexPathTBExtensions, TextAndEdits)
{
    using namespace TBExtensions;
    const HVIndexPath path{1, 2, 3};
    EXPECT_EQ(indexPathWithString(QStringLiteral("1.2.3")), path);
    EXPECT_EQ(asString(path), QStringLiteral("1.2.3"));
    EXPECT_EQ(indexPathWithString(QStringLiteral("")), HVIndexPath{0});
    // A component that is not a number becomes 0 and keeps its place, so the path still has three
    // entries.
    EXPECT_EQ(indexPathWithString(QStringLiteral("4.x.7")), (HVIndexPath{4, 0, 7}));
    EXPECT_FALSE(indexPathWithString(QString()).has_value());
    EXPECT_EQ(asString({}), QString());

    const struct
    {
        HVIndexPath prefix;
        bool expected;
    } prefixes[] = {{{1, 2}, true}, {{}, true}, {{1, 2, 3, 4}, false}, {{1, 3}, false}};
    for (const auto &c : prefixes)
        EXPECT_EQ(hasPrefix(path, c.prefix), c.expected);

    EXPECT_EQ(lastIndex(path), 3u);
    EXPECT_EQ(lastIndex({}), NSNotFound);
    // The last argument is the position: 9 replaces the 2 at position 1.
    EXPECT_EQ(indexPathWithIndex(path, 9, 1), (HVIndexPath{1, 9, 3}));
    EXPECT_EQ(indexPathByAddingOffset(path, -1, 0), (HVIndexPath{0, 2, 3}));
    EXPECT_EQ(indexPathByAddingToLastCompent(path, 2), (HVIndexPath{1, 2, 5}));
}

TEST(IndexPathHVKitAdditions, RowsColumnsAndFirstIndex)
{
    using namespace HVKitAdditions;
    const HVIndexPath cell = indexPathForRow(4, 7);
    // The column comes first and the row last, the reverse of the argument order.
    EXPECT_EQ(cell, (HVIndexPath{7, 4}));
    EXPECT_EQ(row(cell), 4u);
    EXPECT_EQ(column(cell), 7u);
    EXPECT_TRUE(indexPathByRemovingFirstIndex({5}).isEmpty());
    EXPECT_EQ(indexPathByRemovingFirstIndex({5, 6, 7}), (HVIndexPath{6, 7}));
    EXPECT_EQ(indexPathByPrependingIndex({6}, 5), (HVIndexPath{5, 6}));
    EXPECT_TRUE(indexPath().isEmpty());
    EXPECT_EQ(&indexPath(), &indexPath());
}

} // namespace
