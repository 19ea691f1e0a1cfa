#include "HVShape.h"

#include <gtest/gtest.h>

namespace {

void expectRect(const CGRect &actual, double x, double y, double width, double height)
{
    EXPECT_EQ(actual.origin.x, x);
    EXPECT_EQ(actual.origin.y, y);
    EXPECT_EQ(actual.size.width, width);
    EXPECT_EQ(actual.size.height, height);
}

} // namespace

TEST(HVShapeRectFunctions, RectsAreNormalisedWhicheverCornerComesFirst)
{
    expectRect(HVMakeRectWithValues(5, 8, 1, 2), 1, 2, 4, 6);
    expectRect(HVMakeRectWithValues(1, 2, 5, 8), 1, 2, 4, 6);
    expectRect(HVMakeRectWithValues(1, 8, 5, 2), 1, 2, 4, 6);
    expectRect(HVMakeRectWithValues(-3, 4, -3, 4), -3, 4, 0, 0);
    expectRect(HVMakeRectWithCornerPoints({5, 8}, {1, 2}), 1, 2, 4, 6);
    expectRect(HVMakeRectWithCornerPoints({-1, 2}, {3, -4}), -1, -4, 4, 6);
    EXPECT_EQ(HVNotFoundPoint, (CGPoint{9999999.999999, 9999999.999999}));
}
