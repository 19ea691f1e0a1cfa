/*
 * Checks the alignment filter that decides for itself when no system filter exists: a movement
 * snaps when both its previous and its aligned position lie closer than five points to the default
 * position. The answer is one of three shared tokens, for free, horizontal and vertical movement,
 * or null. The process methods hand the same decision to a block, with a flag that suppresses the
 * token. Tokens are compared by identity, so the tests depend on the filter giving out the same
 * objects each time.
 */
#include "HVAlignmentFeedbackFilter.h"
#include "HVAlignmentFeedbackToken.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <optional>
#include <vector>

using Token = std::shared_ptr<HVAlignmentFeedbackToken>;

TEST(HVAlignmentFeedbackFilter, WithoutASystemFilterMovementsSnapCloserThanFivePoints)
{
    EXPECT_FALSE(HVAlignmentFeedbackFilter::systemImplementsFeedback());
    EXPECT_EQ(HVAlignmentFeedbackFilter::snapThreshold(), 5.0);
    QWidget view;
    const auto filter = HVAlignmentFeedbackFilter::initWithView(&view);
    const QPointF origin(100, 100);

    // Point movements: straight-line distances to the default point.
    struct PointCase
    {
        QPointF previous;
        QPointF aligned;
        bool snaps;
    };
    // An offset of d on both axes is a straight-line distance of 4.9, just under the limit,
    // although the two offsets add up to about 6.9.
    const double d = 4.9 / std::sqrt(2.0);
    for (const PointCase &c : std::vector<PointCase>{
             {{100, 104.9}, {104.9, 100}, true},
             {{100 + d, 100 - d}, {100 - d, 100 + d}, true},
             {{100, 104.9}, {105, 100}, false}, // exactly 5 does not snap
             {{103, 104}, {100, 100}, false},    // the previous point lies 5 away
             {{100, 100}, {103, 104.1}, false},
         }) {
        // The order is previous, aligned, default. Either of the first two being 5 or more away is
        // enough to refuse: (103, 104) is offset by 3 and 4, which makes exactly 5.
        const Token token = filter->alignmentFeedbackTokenForMovementInView(&view, c.previous, c.aligned, origin);
        EXPECT_EQ(token ? token.get() : nullptr, c.snaps ? HVAlignmentFeedbackFilter::movementToken().get() : nullptr)
            << c.previous.x() << "," << c.previous.y() << " → " << c.aligned.x() << "," << c.aligned.y();
    }
    // One shared token for every snap.
    EXPECT_EQ(filter->alignmentFeedbackTokenForMovementInView(nullptr, {101, 101}, {99, 99}, origin),
              filter->alignmentFeedbackTokenForMovementInView(&view, {100, 102}, {102, 100}, origin));

    struct AxisCase
    {
        double previous;
        double aligned;
        bool snaps;
    };
    // The default position is 10 in all cases. 14.9 and 5.1 are 4.9 away and snap, 15 and 5 are
    // exactly 5 away and do not, and -20 is far off on the previous side.
    for (const AxisCase &c : std::vector<AxisCase>{
             {10, 14.9, true}, {5.1, 10, true}, {10, 15, false}, {5, 10, false}, {-20, 10, false}}) {
        // Both axes follow the same rule and differ only in the token they return.
        const Token horizontal = filter->alignmentFeedbackTokenForHorizontalMovementInView(&view, c.previous, c.aligned, 10);
        const Token vertical = filter->alignmentFeedbackTokenForVerticalMovementInView(&view, c.previous, c.aligned, 10);
        EXPECT_EQ(horizontal, c.snaps ? HVAlignmentFeedbackFilter::horizontalToken() : nullptr) << c.previous << " " << c.aligned;
        EXPECT_EQ(vertical, c.snaps ? HVAlignmentFeedbackFilter::verticalToken() : nullptr) << c.previous << " " << c.aligned;
    }
    // The three tokens are distinct objects.
    EXPECT_NE(HVAlignmentFeedbackFilter::movementToken(), HVAlignmentFeedbackFilter::horizontalToken());
    EXPECT_NE(HVAlignmentFeedbackFilter::horizontalToken(), HVAlignmentFeedbackFilter::verticalToken());
}

TEST(HVAlignmentFeedbackFilter, ProcessCallsTheBlockWithTheTokenOrNullWhenFiltered)
{
    QWidget view;
    const auto filter = HVAlignmentFeedbackFilter::initWithView(&view);
    std::vector<Token> tokens;
    // Collects null tokens as well, so the list shows that the block runs on each call, with or
    // without a snap.
    const auto collect = [&](const Token &token) { tokens.push_back(token); };

    filter->processMovementWithFilter(false, {0, 1}, {1, 0}, {0, 0}, collect);
    // The same movement as before, one point from the default, but the flag turns its token into
    // null.
    filter->processMovementWithFilter(true, {0, 1}, {1, 0}, {0, 0}, collect);
    filter->processHorizontalMovementWithFilter(false, 1, 2, 0, collect);
    filter->processHorizontalMovementWithFilter(true, 1, 2, 0, collect);
    filter->processVerticalMovementWithFilter(false, 1, 2, 0, collect);
    filter->processVerticalMovementWithFilter(true, 1, 2, 0, collect);
    // Not suppressed by the flag, yet 20 is too far from 0, so the block gets null for this reason
    // too.
    filter->processVerticalMovementWithFilter(false, 1, 20, 0, collect);
    const std::vector<Token> expected = {HVAlignmentFeedbackFilter::movementToken(), nullptr,
                                         HVAlignmentFeedbackFilter::horizontalToken(), nullptr,
                                         HVAlignmentFeedbackFilter::verticalToken(), nullptr, nullptr};
    EXPECT_EQ(tokens, expected);

    // Nothing is performed, and events go nowhere.
    QMouseEvent drag(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    filter->updateWithEvent(&drag);
    filter->performFeedback({tokens[0], tokens[2]}, HVHapticFeedbackPerformanceTimeNow);
}

TEST(HVAlignmentFeedbackFilter, AMissingBlockOrAGoneViewIsReported)
{
    auto view = std::make_unique<QWidget>();
    const auto filter = HVAlignmentFeedbackFilter::initWithView(view.get());
    EXPECT_EQ(filter->view(), view.get());

    OutputCapture capture;
    // Without a block there is nobody to give the token to; the call is reported and returns.
    filter->processHorizontalMovementWithFilter(false, 1, 1, 1, nullptr);
    // The filter does not own its view: once the view is destroyed, the accessor gives null and
    // not a dangling pointer.
    view.reset();
    EXPECT_EQ(filter->view(), nullptr);
    // The optional tells a block that never ran from one that was called with a null token.
    std::optional<Token> seen;
    filter->processMovementWithFilter(false, {1, 1}, {1, 1}, {1, 1}, [&](const Token &token) { seen = token; });
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for handler != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for _view != nil")) << reports.constData();
    // The decision does not need the view.
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, HVAlignmentFeedbackFilter::movementToken());
}
